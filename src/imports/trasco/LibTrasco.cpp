/*
 * Moves the transfer tables of the session out to text files or an Excel workbook, and turns a
 * filled-in workbook back into a text file. The group routines delete the old text files, then
 * export their tables one after another and stop at the first one left incomplete. For land and
 * buildings a filter first deletes from the database the rows of the tax codes the user did not
 * keep, so it must run before the export. The context object carries progress messages and the
 * stop flag through every step; row counts come back in TEsitoTabellaTrasco.
 */
#include "imports/trasco/LibTrasco.h"

#include "imports/trasco/LibTrascoTabelle.h"

#include "admin/LibExcel.h"
#include "database/LibDB.h"
#include "database/dialects/LibDBDialetto.h"
#include "database/tables/LibDBTabelle.h"
#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibMessaggi.h"
#include "framework/LibUtils.h"
#include "framework/LibXlsxWriter.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <vector>

namespace {

constexpr int kOgniRighe = 50;            // rows between two looks at the stop flag
constexpr qint64 kRighePerFoglio = 50000; // a new sheet at every multiple
const QString kDataNascita = QStringLiteral("DataNascita");

// A forward-only statement on the session: the rows are read as they come
// instead of being loaded all at once, so a large table costs one row.
class TLetturaFlusso {
public:
    // The statement runs in the constructor and a failure throws, so an object that exists has an
    // open result placed before its first row. The error shows the SQL as it was before
    // PreparaTesto.
    explicit TLetturaFlusso(const QString& sql) : m_q(UniDB->Connessione()) {
        // Has to come before exec: the mode chosen here decides how the driver fetches the result.
        m_q.setForwardOnly(true);
        if (!m_q.exec(TDialettoDB::PreparaTesto(sql)))
            GeneraEccezione(m_q.lastError().text(), QStringLiteral("SQL: ") + sql);
    }
    QSqlQuery& Q() { return m_q; }

private:
    QSqlQuery m_q;
};

// The total shown beside the running row number; 0 if the count returns no row.
qint64 ContaRighe(const QString& nomeTabella) {
    TLetturaFlusso l(QStringLiteral("select count(*) from ") + nomeTabella);
    return l.Q().next() ? l.Q().value(0).toLongLong() : 0;
}

bool EsisteTabellaTrasco(const QString& nomeTabella) {
    // The order matters: the pointer is tested before it is used, and the table is looked up only
    // on an open connection.
    return UniDB && UniDB->Connesso() && UniDB->EsisteTabella(nomeTabella, false);
}

// The width of every column of the table: the declared length of a text
// column, 0 (value left whole) for the others.
std::vector<int> LarghezzeTabella(const QString& nomeTabella) {
    // Widths are matched to columns by position, so the field list must follow the column order of
    // "select *". A text field of size 16 gives 16, a numeric field gives 0.
    std::vector<int> larghezze;
    for (const TCampoDef& campo : GetListaCampiTabella(nomeTabella))
        larghezze.push_back(campo.Tipo == tcText ? campo.Size : 0);
    return larghezze;
}

// An existing file is freed of its attributes and deleted; false when the
// user gave up while it was in use, or it could not be deleted.
bool LiberaFile(const QString& nomeFile) {
    if (!QFileInfo::exists(nomeFile)) return true;
    if (CheckFileInUso(nomeFile, {QStringLiteral("Nome file: ") + nomeFile}, false)) return false;
    // Write permission is given back first, because a read-only file cannot be deleted on Windows.
    QFile::setPermissions(nomeFile, QFile::ReadOwner | QFile::WriteOwner);
    if (QFile::remove(nomeFile)) return true;
    ViewMessaggio({QStringLiteral("Impossibile eliminare il file:"), nomeFile}, QString(), tmAttenzione);
    return false;
}

// A workbook written row by row straight to disk (only the row being written
// is in memory), under a temporary name that becomes the file only at Chiudi.
class TCartellaFlusso {
public:
    explicit TCartellaFlusso(const QString& nomeFile)
        : m_xl(XlsxWriter::Funzioni()), m_nomeFile(nomeFile), m_file(nomeFile) {
        if (!m_file.Apri()) GeneraEccezione(m_file.Errore(), nomeFile);
        lxw_workbook_options opzioni{};
        // In this mode libxlsxwriter flushes a row once a later one is started, so rows must be
        // written from top to bottom and a finished row cannot be changed.
        opzioni.constant_memory = LXW_TRUE;
        const QByteArray percorso = QFile::encodeName(m_file.NomeTemporaneo());
        m_wb = m_xl.workbook_new_opt(percorso.constData(), &opzioni);
        if (!m_wb) GeneraEccezione(QStringLiteral("Impossibile creare la cartella di lavoro"), nomeFile);
    }
    // Runs after a successful Chiudi too; m_wb is null by then, so the workbook is not closed
    // twice.
    ~TCartellaFlusso() { Abbandona(); }
    TCartellaFlusso(const TCartellaFlusso&) = delete;
    TCartellaFlusso& operator=(const TCartellaFlusso&) = delete;

    // Must be called before the first ScriviRiga, which writes to m_foglio. The null name lets the
    // library number the sheets, and the row counter starts again from 0.
    void NuovoFoglio() {
        m_foglio = m_xl.workbook_add_worksheet(m_wb, nullptr);
        if (!m_foglio) GeneraEccezione(QStringLiteral("Impossibile aggiungere un foglio"), m_nomeFile);
        if (!m_primo) m_primo = m_foglio;
        m_riga = 0;
    }
    void ScriviRiga(const QStringList& valori) {
        for (int c = 0; c < valori.size(); ++c) {
            // An empty cell is skipped but still counts as a column, so the values after it keep
            // their place.
            if (valori[c].isEmpty()) continue;
            const QByteArray testo = TestoPerXml(valori[c]).toUtf8();
            // Values are written as strings even when they look like numbers, which keeps leading
            // zeros: "00123" stays "00123".
            const lxw_error rc = m_xl.worksheet_write_string(m_foglio, m_riga, static_cast<lxw_col_t>(c),
                                                             testo.constData(), nullptr);
            if (rc != LXW_NO_ERROR) GeneraEccezione(QString::fromUtf8(m_xl.lxw_strerror(rc)), m_nomeFile);
        }
        ++m_riga;
    }
    void Chiudi() {
        // The workbook opens on its first sheet, whatever number of sheets followed.
        if (m_primo) m_xl.worksheet_activate(m_primo);
        const lxw_error rc = m_xl.workbook_close(m_wb);
        // workbook_close frees the workbook even when it returns an error, so the pointer is
        // cleared before the result is looked at; otherwise Abbandona would close it again.
        m_wb = nullptr;
        if (rc != LXW_NO_ERROR) {
            m_file.Abbandona();
            GeneraEccezione(QString::fromUtf8(m_xl.lxw_strerror(rc)), m_nomeFile);
        }
        // The temporary file is complete only after workbook_close has written it, so it takes its
        // final name last.
        if (!m_file.Consolida()) GeneraEccezione(m_file.Errore(), m_nomeFile);
    }
    // Nothing is kept of an unfinished workbook.
    void Abbandona() {
        // Closing is also how libxlsxwriter frees its memory. The result is ignored because the
        // temporary file is dropped right after, and in that order since closing still writes to
        // it.
        if (m_wb) m_xl.workbook_close(m_wb);
        m_wb = nullptr;
        m_file.Abbandona();
    }

private:
    const XlsxWriter::TFunzioni& m_xl;
    QString m_nomeFile;
    TFileIntero m_file;
    lxw_workbook* m_wb = nullptr;
    lxw_worksheet* m_foglio = nullptr;
    lxw_worksheet* m_primo = nullptr;
    lxw_row_t m_riga = 0;
};

// Writes the tables to their text files; the common body of the group routines.
bool EsportaGruppo(TContestoTrasco& contesto, const QStringList& tabelle, const QString& separatore,
                   qint64& righe) {
    for (const QString& tabella : tabelle) {
        const TEsitoTabellaTrasco esito = EsportaTabellaTrascoQuilvoToFile(contesto, tabella, separatore);
        // Added to the caller's total and not reset, so a routine can export two groups and judge
        // the sum.
        righe += esito.Righe;
        // The tables after this one are not exported; files already written stay on disk.
        if (!esito.Completata || contesto.Interrotto()) return false;
    }
    return true;
}

// True means that nothing was exported and the user has been told, so callers return its opposite.
bool NessunDato(qint64 righe) {
    if (righe > 0) return false;
    ViewMessaggioTesto(QStringLiteral("Nessun dato da esportare"), QString(), tmAttenzione);
    return true;
}

// Lists the distinct tax codes of the positions table, lets the user choose which to keep, and
// deletes the others: first the rows of the data table for each of their property codes, then
// their positions. The deletions are made in the database itself, so later reads of the two tables
// see the reduced content. Returns false when the positions table is missing, the choice is not
// confirmed or an error was reported.
bool Filtro(TContestoTrasco& contesto, const QString& tabellaPosizioni, const QString& tabellaDati,
            const QString& descrizione, const QString& nomeRoutine) {
    try {
        if (!EsisteTabellaTrasco(tabellaPosizioni)) {
            contesto.Pannello(0, QString());
            contesto.Pannello(1, QString());
            return false;
        }
        QStringList codici;
        {
            // The block ends the streaming read before the deletes start on the same connection.
            TLetturaFlusso l(QStringLiteral("select distinct CodiceFiscale from ") + tabellaPosizioni +
                             QStringLiteral(" order by codicefiscale asc"));
            while (l.Q().next())
                codici << l.Q().value(0).toString();
        }
        QStringList scelti;
        // Nothing has been deleted yet when the choice is given up.
        if (!contesto.SelezionaCodici(QStringLiteral("Nome tabella: ") + tabellaPosizioni, codici, scelti))
            return false;
        contesto.Pannello(0, descrizione);
        const QSet<QString> tenuti(scelti.begin(), scelti.end());
        // The names are prepared on their own because the statements below go straight to
        // QSqlQuery and not through TLetturaFlusso.
        const QString posizioni = TDialettoDB::PreparaTesto(tabellaPosizioni);
        const QString dati = TDialettoDB::PreparaTesto(tabellaDati);
        // Binds the values by position and runs a prepared statement again; a failure throws with
        // the text of the query.
        auto esegui = [](QSqlQuery& q, const QVariantList& valori) {
            for (int i = 0; i < valori.size(); ++i)
                q.bindValue(i, valori[i]);
            if (!q.exec()) GeneraEccezione(q.lastError().text(), q.lastQuery());
        };
        // Prepared once and run again for each discarded code, with new values in the
        // placeholders.
        QSqlQuery immobili(UniDB->Connessione()), cancellaDati(UniDB->Connessione()),
            cancellaPosizioni(UniDB->Connessione());
        immobili.prepare(QStringLiteral("select codimmobile from ") + posizioni +
                         QStringLiteral(" where codicefiscale = ? order by codimmobile asc"));
        cancellaDati.prepare(QStringLiteral("delete from ") + dati +
                             QStringLiteral(" where codimmobile = ?"));
        cancellaPosizioni.prepare(QStringLiteral("delete from ") + posizioni +
                                  QStringLiteral(" where codicefiscale = ?"));
        for (int i = 0; i < codici.size(); ++i) {
            if (tenuti.contains(codici[i])) continue;
            esegui(immobili, {codici[i]});
            // The property codes are copied out before any delete runs, so the deletes do not
            // depend on a result still being read.
            QStringList codImmobili;
            while (immobili.next())
                codImmobili << immobili.value(0).toString();
            for (const QString& codImmobile : codImmobili) {
                // The numbering follows the whole list, kept codes included: with i = 2 of 10
                // codes the panel reads "3 di 10".
                contesto.Pannello(
                    1, QStringLiteral("%1 di %2 (%3)").arg(i + 1).arg(codici.size()).arg(codImmobile));
                esegui(cancellaDati, {codImmobile});
            }
            // Positions go last because they link a tax code to its property codes; after a
            // failure halfway they are still there for another run to find the rest.
            esegui(cancellaPosizioni, {codici[i]});
        }
        contesto.Pannello(0, QString());
        contesto.Pannello(1, QString());
        return true;
    } catch (...) {
        contesto.Pannello(0, QString());
        contesto.Pannello(1, QString());
        SegnalaEccezione(nomeRoutine);
        return false;
    }
}

} // namespace

namespace {

// One value cut to its width (a longer one would push every later column out
// of its place) and padded with blanks to it; a width of 0 keeps it whole.
void AppendiCampo(QString& riga, QStringView valore, int larghezza) {
    // With width 5, "AB" becomes "AB" and three blanks, and "ABCDEFG" becomes "ABCDE". Lengths are
    // counted in UTF-16 units, not in bytes of the written file.
    if (larghezza <= 0) {
        riga.append(valore);
        return;
    }
    const qsizetype n = std::min<qsizetype>(valore.size(), larghezza);
    riga.append(valore.first(n));
    // The difference cannot be negative, since n was limited to the width just above.
    riga.resize(riga.size() + (larghezza - n), u' ');
}

int Larghezza(const std::vector<int>& larghezze, int i) {
    // A column beyond the end of the list gets 0 and is therefore left whole.
    return i < static_cast<int>(larghezze.size()) ? larghezze[static_cast<size_t>(i)] : 0;
}

} // namespace

// Builds one line of a text file. The separator follows every value, the last included: "A" and
// "B" with width 1 and separator ";" give "A;B;". An empty separator gives plain fixed-width
// fields.
QString RigaTrasco(const QStringList& valori, const std::vector<int>& larghezze, const QString& separatore) {
    QString riga;
    for (int i = 0; i < valori.size(); ++i) {
        AppendiCampo(riga, valori[i], Larghezza(larghezze, i));
        riga.append(separatore);
    }
    return riga;
}

// "19800105" becomes "05/01/1980". Anything that is not eight characters forming a real date is
// returned exactly as received, so an odd value stays visible in the sheet.
QString DataNascitaPerFoglio(const QString& valore) {
    const QDate data = QDate::fromString(valore.trimmed(), QStringLiteral("yyyyMMdd"));
    if (valore.trimmed().size() != 8 || !data.isValid()) return valore;
    return data.toString(QStringLiteral("dd/MM/yyyy"));
}

// The way back from the sheet, more tolerant than the way out: "5/1/1980", "05.01.1980",
// "1980-1-5" and "19800105" all give "19800105". A two-digit year, an impossible day such as
// 31/02/1980 or other text gives an empty string.
QString DataNascitaDaFoglio(const QString& valore) {
    const QString testo = valore.trimmed();
    if (testo.isEmpty()) return QString();
    static const QRegularExpression giornoMeseAnno(
        QStringLiteral(R"(^(\d{1,2})[/.\-](\d{1,2})[/.\-](\d{4})$)"));
    static const QRegularExpression annoMeseGiorno(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})$)"));
    QDate data;
    // The two patterns cannot both match, since one starts with at most two digits and the other
    // with four. The last branch asks for a positive number, which rules out "00000000" and plain
    // words.
    if (const auto m = giornoMeseAnno.match(testo); m.hasMatch())
        data = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    else if (const auto a = annoMeseGiorno.match(testo); a.hasMatch())
        data = QDate(a.captured(1).toInt(), a.captured(2).toInt(), a.captured(3).toInt());
    else if (testo.size() == 8 && testo.toLongLong() > 0)
        data = QDate::fromString(testo, QStringLiteral("yyyyMMdd"));
    return data.isValid() ? data.toString(QStringLiteral("yyyyMMdd")) : QString();
}

void CancellaFileTrasco() {
    // The result of remove is ignored: a file that is not there is normal, and one that resists
    // meets LiberaFile if its table is exported.
    for (const QString& tabella : TabelleTrasco())
        QFile::remove(FileTrasco(tabella));
}

// Writes one table to its text file, a line per row with fields padded to their declared width.
// Completata stays false after a stop or an error, which makes EsportaGruppo end the group.
TEsitoTabellaTrasco EsportaTabellaTrascoQuilvoToFile(TContestoTrasco& contesto, const QString& nomeTabella,
                                                     const QString& separatore) {
    TEsitoTabellaTrasco esito;
    const QString nomeFile = FileTrasco(nomeTabella);
    TFileTesto file;
    try {
        if (!LiberaFile(nomeFile)) {
            // Counts as completed with 0 rows, so the group goes on to the next table.
            esito.Completata = true;
            return esito;
        }
        const QString inCorso =
            QStringLiteral("Esportazione ") + nomeTabella + QStringLiteral(" in corso...");
        contesto.Pannello(1, inCorso);
        if (contesto.Interrotto()) return esito;
        // Created before looking for the table, so a missing table still produces an empty file.
        CreaFileTesto(file, nomeFile);
        if (EsisteTabellaTrasco(nomeTabella)) {
            const qint64 totale = ContaRighe(nomeTabella);
            const std::vector<int> larghezze = LarghezzeTabella(nomeTabella);
            TLetturaFlusso lettura(QStringLiteral("select * from ") + nomeTabella);
            QSqlQuery& q = lettura.Q();
            const int colonne = q.record().count();
            QString riga;
            while (q.next()) {
                ++esito.Righe;
                if (esito.Righe % kOgniRighe == 0) {
                    contesto.Pannello(1, inCorso + QStringLiteral("%1 di %2").arg(esito.Righe).arg(totale));
                    if (contesto.Interrotto()) {
                        // The current row was counted but not yet written: a stop seen at row 50
                        // leaves 49 lines in the file and 49 in the result.
                        --esito.Righe;
                        ChiudiFileTesto(file);
                        contesto.Pannello(1, QString());
                        return esito;
                    }
                }
                // Unlike clear, this keeps the memory already allocated, so the same buffer serves
                // the next row.
                riga.resize(0);
                for (int c = 0; c < colonne; ++c) {
                    AppendiCampo(riga, q.value(c).toString(), Larghezza(larghezze, c));
                    riga.append(separatore);
                }
                file.ScriviRiga(riga);
            }
        }
        // Closed inside the try and before the table is declared complete, so a failure while
        // closing is reported as a failed export.
        ChiudiFileTesto(file);
        contesto.Pannello(1, QStringLiteral("Esportazione ") + nomeTabella + QStringLiteral(" completata"));
        esito.Completata = true;
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("EsportaTabellaTrascoQuilvoToFile"),
            {QStringLiteral("Nome tabella: ") + nomeTabella, QStringLiteral("Nome file: ") + nomeFile});
        // Closing may throw again after the first error; the inner try keeps that from leaving the
        // function.
        try {
            ChiudiFileTesto(file);
        } catch (...) {
        }
    }
    contesto.Pannello(1, QString());
    return esito;
}

// Writes one table to a workbook sorted by tax code, so the table must have a codicefiscale
// column. The file gets its final name only in Chiudi; on a stop or an error no partial workbook
// is left under that name.
TEsitoTabellaTrasco EsportaTabellaTrascoQuilvoToExcel(TContestoTrasco& contesto, const QString& nomeTabella) {
    TEsitoTabellaTrasco esito;
    const QString nomeFile = NomeFileXlsx(FileTrascoXls(nomeTabella));
    try {
        // Here a file that cannot be replaced leaves Completata false, unlike in the text export.
        if (!LiberaFile(nomeFile)) return esito;
        const QString inCorso =
            QStringLiteral("Esportazione ") + nomeTabella + QStringLiteral(" in corso...");
        contesto.Pannello(1, inCorso);
        if (!EsisteTabellaTrasco(nomeTabella)) {
            ViewMessaggioTesto(QStringLiteral("Tabella non trovata: ") + nomeTabella);
            contesto.Pannello(1, QString());
            return esito;
        }
        const qint64 totale = ContaRighe(nomeTabella);
        TCartellaFlusso cartella(nomeFile);
        TLetturaFlusso lettura(QStringLiteral("select * from ") + nomeTabella +
                               QStringLiteral(" order by codicefiscale asc"));
        QSqlQuery& q = lettura.Q();
        const QSqlRecord record = q.record();
        QStringList intestazione;
        int colonnaData = -1;
        // Column 0 of the table is left out of the sheet, so every sheet position is one less than
        // the table position: column 5 lands at index 4.
        for (int c = 1; c < record.count(); ++c) {
            // The catalogue may give the names in lower case: the layout's own are shown.
            QString nome = record.fieldName(c);
            // The layout name is taken only when the entry at the same position matches apart from
            // case, so a table with other columns keeps its own names.
            if (nomeTabella.compare(QStringLiteral("#OMN_ANA"), Qt::CaseInsensitive) == 0 &&
                c < static_cast<int>(CampiOmnAna().size()) &&
                CampiOmnAna()[static_cast<size_t>(c)].Nome.compare(nome, Qt::CaseInsensitive) == 0)
                nome = CampiOmnAna()[static_cast<size_t>(c)].Nome;
            if (nome.compare(kDataNascita, Qt::CaseInsensitive) == 0) colonnaData = c - 1;
            intestazione << nome;
        }
        cartella.NuovoFoglio();
        cartella.ScriviRiga(intestazione);
        QStringList valori;
        while (q.next()) {
            ++esito.Righe;
            // Checked before the row is written, so row 50000 opens the second sheet: the first
            // holds the heading and 49999 rows, the following ones up to 50000. The heading is
            // repeated because ExcelToTrascoQuilvo checks it on every sheet.
            if (esito.Righe % kRighePerFoglio == 0) {
                cartella.NuovoFoglio();
                cartella.ScriviRiga(intestazione);
            }
            valori.clear();
            for (int c = 1; c < record.count(); ++c)
                valori << q.value(c).toString();
            if (colonnaData >= 0) valori[colonnaData] = DataNascitaPerFoglio(valori[colonnaData]);
            cartella.ScriviRiga(valori);
            if (esito.Righe % kOgniRighe == 0) {
                contesto.Pannello(1, inCorso + QStringLiteral("%1 di %2").arg(esito.Righe).arg(totale));
                if (contesto.Interrotto()) {
                    // The unfinished workbook is dropped at once; Righe still holds the number of
                    // rows read.
                    cartella.Abbandona();
                    contesto.Pannello(1, QString());
                    return esito;
                }
            }
        }
        contesto.Pannello(1, QStringLiteral("Creazione file ") + nomeFile + QStringLiteral(" in corso..."));
        // A failure here throws, so Completata is set only for a workbook that has its final name.
        cartella.Chiudi();
        contesto.Pannello(1, QStringLiteral("Esportazione ") + nomeTabella + QStringLiteral(" completata"));
        esito.Completata = true;
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("EsportaTabellaTrascoQuilvoToExcel"),
            {QStringLiteral("Nome tabella: ") + nomeTabella, QStringLiteral("Nome file: ") + nomeFile});
    }
    contesto.Pannello(1, QString());
    return esito;
}

// Converts a workbook laid out like the Excel export into the fixed-width text file. The headings
// of all sheets are checked before the text file is created, then the rows are read sheet by
// sheet. The layout is that of CampiOmnAna whatever table name is passed; the name serves for the
// file paths and the messages.
bool ExcelToTrascoQuilvo(TContestoTrasco& contesto, const QString& nomeTabella) {
    const QString nomeXls = FileTrascoXls(nomeTabella);
    const QString nomeFile = FileTrasco(nomeTabella);
    bool riuscito = false;
    bool fileCreato = false;
    TFileTesto file;
    try {
        // The name as given is tried first, then its xlsx form.
        const QString esistente = QFileInfo::exists(nomeXls) ? nomeXls : NomeFileXlsx(nomeXls);
        if (!QFileInfo::exists(esistente)) {
            ViewMessaggio({QStringLiteral("File non trovato."), nomeXls});
            return false;
        }
        if (!LiberaFile(nomeFile)) return false;
        if (CheckFileInUso(esistente, {QStringLiteral("Nome file: ") + esistente}, false)) return false;
        contesto.Pannello(1, QStringLiteral("Conversione ") + esistente + QStringLiteral(" in corso..."));
        TFileXLS xls(esistente);
        if (!xls.ErroreCaricamento().isEmpty()) {
            ViewMessaggio(
                {QStringLiteral("Impossibile leggere il file:"), esistente, xls.ErroreCaricamento()},
                QString(), tmErrore);
            contesto.Pannello(1, QString());
            return false;
        }
        const auto& campi = CampiOmnAna();
        const int fogli = xls.GetSheetCount();
        qint64 totale = 0;
        for (int foglio = 1; foglio <= fogli; ++foglio) {
            xls.SetActiveSheet(foglio);
            // Field 0 is not in the sheet, so sheet column n must carry the name of field n. The
            // loop goes one column further, where the heading must be blank: with 4 fields,
            // columns 1 to 3 are compared and column 4 has to be empty, which refuses a sheet with
            // an extra column.
            for (int n = 1; n <= static_cast<int>(campi.size()); ++n) {
                const QString atteso =
                    n < static_cast<int>(campi.size()) ? campi[static_cast<size_t>(n)].Nome : QString();
                if (xls.ReadText(1, n).trimmed().compare(atteso, Qt::CaseInsensitive) == 0) continue;
                ViewMessaggio({QStringLiteral("Formato file xls non valido."),
                               QStringLiteral("Il nome dei campi non corrisponde al formato tabella."),
                               QStringLiteral("Nome tabella: ") + nomeTabella,
                               QStringLiteral("Nome campo: ") + atteso,
                               QStringLiteral("Posizione campo: %1").arg(n),
                               QStringLiteral("Numero foglio: %1").arg(foglio)});
                contesto.Pannello(1, QString());
                return false;
            }
            // Heading lines and skipped rows are part of this total, so the running number can
            // finish below it.
            totale += xls.GetRowCount();
        }
        CreaFileTesto(file, nomeFile);
        fileCreato = true;
        std::vector<int> larghezze;
        int colonnaData = -1;
        for (size_t i = 0; i < campi.size(); ++i) {
            larghezze.push_back(campi[i].Size);
            // The position in campi is also the position in valori, because valori starts with a
            // filler for field 0. The layout must contain this field, as the index is used
            // unchecked for each row.
            if (campi[i].Nome == kDataNascita) colonnaData = static_cast<int>(i);
        }
        qint64 numero = 0;
        bool interrotto = false;
        QStringList valori;
        for (int foglio = 1; foglio <= fogli && !interrotto; ++foglio) {
            xls.SetActiveSheet(foglio);
            const int ultima = xls.GetRowCount();
            // Row 1 is the heading.
            for (int riga = 2; riga <= ultima; ++riga) {
                // A row with a blank first column is taken as empty and skipped; it does not end
                // the sheet.
                if (xls.ReadText(riga, 1).trimmed().isEmpty()) continue;
                valori.clear();
                // Stands for field 0, which the sheet lacks; it is padded to its width so the
                // later fields fall in their place.
                valori << QString();
                for (int c = 1; c < static_cast<int>(campi.size()); ++c)
                    valori << xls.ReadText(riga, c);
                valori[colonnaData] = DataNascitaDaFoglio(valori[colonnaData]);
                file.ScriviRiga(RigaTrasco(valori, larghezze, QString()));
                ++numero;
                if (numero % kOgniRighe == 0) {
                    contesto.Pannello(1, QStringLiteral("Conversione ") + nomeTabella +
                                             QStringLiteral("Pagina: %1 di %2 - %3 di %4 in corso... - ")
                                                 .arg(foglio)
                                                 .arg(fogli)
                                                 .arg(numero)
                                                 .arg(totale));
                    if (contesto.Interrotto()) {
                        // The break leaves the row loop alone; the flag ends the sheet loop and
                        // keeps riuscito false.
                        interrotto = true;
                        break;
                    }
                }
            }
        }
        // Closed before the removal further down, since an open file cannot be deleted on Windows.
        ChiudiFileTesto(file);
        if (!interrotto) {
            contesto.Pannello(1,
                              QStringLiteral("Conversione ") + nomeTabella + QStringLiteral(" completata"));
            riuscito = true;
        }
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("ExcelToTrascoQuilvo"),
            {QStringLiteral("Nome tabella: ") + nomeTabella, QStringLiteral("Nome file: ") + nomeFile});
        try {
            ChiudiFileTesto(file);
        } catch (...) {
        }
    }
    // A half-converted file must not reach the porting program.
    if (!riuscito && fileCreato) QFile::remove(nomeFile);
    contesto.Pannello(1, QString());
    return riuscito;
}

// True when every table of the group was exported and at least one row came out. The old text
// files are deleted first, so that none from an earlier run is taken for part of this one.
bool EsportaTrascoAnagraficaQuilvoToFile(TContestoTrasco& contesto) {
    try {
        CancellaFileTrasco();
        qint64 righe = 0;
        if (!EsportaGruppo(contesto, TabelleTrascoAnagrafica(), QString(), righe)) return false;
        return !NessunDato(righe);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EsportaTrascoAnagraficaQuilvoToFile"));
        return false;
    }
}

// Same steps and same result as the registry export, on the F24 tables.
bool EsportaTrascoF24QuilvoToFile(TContestoTrasco& contesto) {
    try {
        CancellaFileTrasco();
        qint64 righe = 0;
        if (!EsportaGruppo(contesto, TabelleTrascoF24(), QString(), righe)) return false;
        return !NessunDato(righe);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EsportaTrascoF24QuilvoToFile"));
        return false;
    }
}

// Works in two rounds, land then buildings, each filtering the database before exporting its pair
// of tables. Giving up the second choice returns false with the land files already written.
bool EsportaTrascoImmobiliQuilvoToFile(TContestoTrasco& contesto) {
    try {
        CancellaFileTrasco();
        qint64 righe = 0;
        if (!FiltroTerreni(contesto)) return false;
        if (!EsportaGruppo(contesto, {QStringLiteral("#TER"), QStringLiteral("#POSTER")}, SEPARATORE_IMMOBILI,
                           righe))
            return false;
        if (!FiltroImmobili(contesto)) return false;
        if (!EsportaGruppo(contesto, {QStringLiteral("#FAB"), QStringLiteral("#POSFAB")}, SEPARATORE_IMMOBILI,
                           righe))
            return false;
        // The total covers both rounds, so the warning appears only when neither gave a row.
        return !NessunDato(righe);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EsportaTrascoF24QuilvoToFile"));
        return false;
    }
}

bool EsportaTrascoAnagraficaQuilvoToExcel(TContestoTrasco& contesto) {
    try {
        const TEsitoTabellaTrasco esito =
            EsportaTabellaTrascoQuilvoToExcel(contesto, QStringLiteral("#OMN_ANA"));
        // The flag is read once more because the export looks at it every 50 rows; a stop asked
        // after the last look still gives false, although the workbook is complete.
        return esito.Completata && !contesto.Interrotto();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EsportaTrascoAnagraficaQuilvoToExcel"));
        return false;
    }
}

bool ExcelToAnagraficaGestionaleQuilvo(TContestoTrasco& contesto) {
    try {
        // As in the export, a late stop gives false even though the converted file is already in
        // place.
        return ExcelToTrascoQuilvo(contesto, QStringLiteral("#OMN_ANA")) && !contesto.Interrotto();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ExcelToAnagraficaGestionaleQuilvo"));
        return false;
    }
}

// The positions table comes first and the data table second; swapping them would offer codes from
// the wrong table.
bool FiltroTerreni(TContestoTrasco& contesto) {
    return Filtro(contesto, QStringLiteral("#POSTER"), QStringLiteral("#TER"),
                  QStringLiteral("Filtro terreni in corso..."), QStringLiteral("FiltroTerreni"));
}

bool FiltroImmobili(TContestoTrasco& contesto) {
    return Filtro(contesto, QStringLiteral("#POSFAB"), QStringLiteral("#FAB"),
                  QStringLiteral("Filtro fabbricati in corso..."), QStringLiteral("FiltroImmobili"));
}
