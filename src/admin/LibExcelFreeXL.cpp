/*
 * Loads libfreexl at run time and hands out one table of its functions. The library object and the
 * table are function-local statics, so ImpostaFileLibreria and Funzioni act on the same object.
 */
#include "admin/LibExcelFreeXL.h"

#include "framework/LibEccezioni.h"
#include "framework/LibLibreriaDinamica.h"

namespace FreeXL {

namespace {

TLibreriaDinamica& Libreria() {
    static TLibreriaDinamica libreria(QStringLiteral("per la lettura dei fogli di calcolo .xls"),
                                      QByteArrayLiteral("libfreexl.so.1"));
    return libreria;
}

} // namespace

const TFunzioni& Funzioni() {
    static TFunzioni t;
    // Carica reports a failure as text, empty on success; throwing on a non-empty text keeps
    // callers from using a table with null pointers.
    const QString errore = Libreria().Carica([](TLibreriaDinamica& l) {
        l.Risolvi(t.freexl_open, "freexl_open");
        l.Risolvi(t.freexl_close, "freexl_close");
        l.Risolvi(t.freexl_get_info, "freexl_get_info");
        l.Risolvi(t.freexl_get_worksheet_name, "freexl_get_worksheet_name");
        l.Risolvi(t.freexl_select_active_worksheet, "freexl_select_active_worksheet");
        l.Risolvi(t.freexl_worksheet_dimensions, "freexl_worksheet_dimensions");
        l.Risolvi(t.freexl_get_cell_value, "freexl_get_cell_value");
    });
    if (!errore.isEmpty()) GeneraEccezione(errore, QString());
    return t;
}

void ImpostaFileLibreria(const QByteArray& file) {
    Libreria().ImpostaFile(file);
}

} // namespace FreeXL
