#include "admin/LibExcelScrittura.h"
#include "admin/LibExcelCartella.h"
#include "admin/LibExcelCelle.h"

#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibXlsxWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <vector>

using namespace CelleXls;

void ScriviXlsx(const TCartellaXls& cartella, const QString& destinazione) {
    const XlsxWriter::TFunzioni& xl = XlsxWriter::Funzioni();
    lxw_workbook* wb = nullptr;
    // Written beside the destination and moved over it at the end, so that
    // a failed save leaves the old file as it was.
    TFileIntero file(destinazione);
    try {
        if (destinazione.isEmpty()) GeneraEccezione(QStringLiteral("Nome file vuoto"), QString());
        if (!file.Apri()) GeneraEccezione(file.Errore(), QString());
        lxw_workbook_options opzioni{};
        opzioni.constant_memory = LXW_TRUE; // rows go to disk as they are written
        const QByteArray percorso = QFile::encodeName(file.NomeTemporaneo());
        wb = xl.workbook_new_opt(percorso.constData(), &opzioni);
        if (!wb) GeneraEccezione(QStringLiteral("Impossibile creare la cartella di lavoro"), QString());
        auto verifica = [&xl, &file](lxw_error rc) {
            // The library's own text of a write cut short says nothing of a full disk.
            if (rc != LXW_NO_ERROR)
                GeneraEccezione(DiscoPienoPer(file.NomeFinale()) ? ErroreScrittura(file.NomeFinale(), ENOSPC)
                                                                 : QString::fromUtf8(xl.lxw_strerror(rc)),
                                QString());
        };
        for (size_t s = 0; s < cartella.fogli.size(); ++s) {
            const TFoglioXls& foglio = cartella.fogli[s];
            const QByteArray nome = foglio.nome.toUtf8();
            lxw_worksheet* ws = xl.workbook_add_worksheet(wb, nome.constData());
            if (!ws) GeneraEccezione(QStringLiteral("Nome di foglio non valido: ") + foglio.nome, QString());
            if (static_cast<int>(s) + 1 == cartella.attivo) xl.worksheet_activate(ws);
            // The formulas by row, so that a sparse row is written by its
            // stored cells only, never column by column.
            QHash<int, std::vector<int>> formulePerRiga;
            for (auto it = foglio.formule.cbegin(); it != foglio.formule.cend(); ++it)
                formulePerRiga[int(it.key() >> 32)].push_back(int(it.key() & 0xffffffffu));
            for (const auto& [numero, riga] : foglio.righe) {
                const auto rr = static_cast<lxw_row_t>(numero - 1);
                std::vector<int> colonne;
                colonne.reserve(riga.Celle());
                for (const uint32_t c : riga.col)
                    colonne.push_back(int(c));
                const auto f = formulePerRiga.constFind(numero);
                if (f != formulePerRiga.cend()) {
                    // A formula is written as far as its row holds values, as before.
                    for (const int c : *f)
                        if (c <= riga.Colonne()) colonne.push_back(c);
                    std::sort(colonne.begin(), colonne.end());
                    colonne.erase(std::unique(colonne.begin(), colonne.end()), colonne.end());
                }
                for (const int c : colonne) {
                    const auto cc = static_cast<lxw_col_t>(c - 1);
                    const QString formula = f == formulePerRiga.cend()
                                                ? QString()
                                                : foglio.formule.value(TFoglioXls::Chiave(numero, c));
                    const QByteArray cella = riga.Cella(c).toByteArray();
                    if (!formula.isEmpty()) {
                        const QByteArray testoFormula =
                            (formula.startsWith(u'=') ? formula : u'=' + formula).toUtf8();
                        verifica(xl.worksheet_write_formula(ws, rr, cc, testoFormula.constData(), nullptr));
                        continue;
                    }
                    if (cella.isEmpty()) continue;
                    const QByteArray testo = cella.mid(1);
                    if (cella.at(0) == ckNumero) {
                        double v = 0;
                        if (LeggiNumero(QString::fromUtf8(testo), &v)) {
                            verifica(xl.worksheet_write_number(ws, rr, cc, v, nullptr));
                            continue;
                        }
                    } else if (cella.at(0) == ckBooleano) {
                        verifica(xl.worksheet_write_boolean(ws, rr, cc, testo == "true", nullptr));
                        continue;
                    }
                    const QByteArray pulito = TestoPerXml(QString::fromUtf8(testo)).toUtf8();
                    verifica(xl.worksheet_write_string(ws, rr, cc, pulito.constData(), nullptr));
                }
            }
        }
        const lxw_error rc = xl.workbook_close(wb);
        wb = nullptr;
        // The library's own text of a write cut short says nothing of a full disk.
        if (rc != LXW_NO_ERROR)
            GeneraEccezione(DiscoPienoPer(file.NomeFinale()) ? ErroreScrittura(file.NomeFinale(), ENOSPC)
                                                             : QString::fromUtf8(xl.lxw_strerror(rc)),
                            QString());
        if (!file.Consolida()) GeneraEccezione(QStringLiteral("Impossibile scrivere il file"), file.Errore());
    } catch (...) {
        // Closing writes the temporary, which goes with file.
        if (wb) xl.workbook_close(wb);
        throw;
    }
}
