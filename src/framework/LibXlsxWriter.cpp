/*
 * Opens the spreadsheet library at run time and hands out one shared table of its functions.
 * Carica fills the table through the loader, and Funzioni wraps Carica for callers that want an
 * error raised instead of a null pointer. ImpostaFileLibreria acts on the same loader object, so a
 * change of file reaches the next load.
 */
#include "framework/LibXlsxWriter.h"

#include "framework/LibEccezioni.h"
#include "framework/LibLibreriaDinamica.h"

namespace XlsxWriter {

namespace {

// Built on first call and shared by Carica and ImpostaFileLibreria, which must act on the same
// loader.
TLibreriaDinamica& Libreria() {
    static TLibreriaDinamica libreria(QStringLiteral("per la scrittura dei fogli di calcolo"),
                                      QByteArrayLiteral("libxlsxwriter.so.4"));
    return libreria;
}

} // namespace

const TFunzioni* Carica(QString* errore) {
    // Static because callers receive its address and keep using it after the return.
    static TFunzioni t;
    const QString motivo = Libreria().Carica([](TLibreriaDinamica& l) {
        l.Risolvi(t.workbook_new, "workbook_new");
        l.Risolvi(t.workbook_new_opt, "workbook_new_opt");
        l.Risolvi(t.workbook_add_worksheet, "workbook_add_worksheet");
        l.Risolvi(t.workbook_add_format, "workbook_add_format");
        l.Risolvi(t.workbook_close, "workbook_close");
        l.Risolvi(t.worksheet_activate, "worksheet_activate");
        l.Risolvi(t.worksheet_write_string, "worksheet_write_string");
        l.Risolvi(t.worksheet_write_number, "worksheet_write_number");
        l.Risolvi(t.worksheet_write_boolean, "worksheet_write_boolean");
        l.Risolvi(t.worksheet_write_formula, "worksheet_write_formula");
        l.Risolvi(t.worksheet_write_blank, "worksheet_write_blank");
        l.Risolvi(t.worksheet_set_column, "worksheet_set_column");
        l.Risolvi(t.worksheet_set_footer, "worksheet_set_footer");
        l.Risolvi(t.format_set_bold, "format_set_bold");
        l.Risolvi(t.format_set_align, "format_set_align");
        l.Risolvi(t.format_set_pattern, "format_set_pattern");
        l.Risolvi(t.format_set_bg_color, "format_set_bg_color");
        l.Risolvi(t.format_set_num_format, "format_set_num_format");
        l.Risolvi(t.lxw_strerror, "lxw_strerror");
    });
    if (!motivo.isEmpty()) {
        if (errore) *errore = motivo;
        return nullptr;
    }
    return &t;
}

// Dereferencing the table relies on GeneraEccezione not returning when Carica gave nullptr.
const TFunzioni& Funzioni() {
    QString errore;
    const TFunzioni* t = Carica(&errore);
    if (!t) GeneraEccezione(errore, QString());
    return *t;
}

void ImpostaFileLibreria(const QByteArray& file) {
    Libreria().ImpostaFile(file);
}

} // namespace XlsxWriter
