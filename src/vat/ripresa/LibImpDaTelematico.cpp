/*
 * Carries last year's data from a folder of Excel workbooks into this year's tables.
 * ImportazioneDaTelematico runs the steps in a fixed order under one full lock and one
 * transaction: last year's tables are copied and emptied, filled from the workbooks, and
 * renumbered; this year's are then copied and emptied, and application events let each resource do
 * its carry-over. Afterwards the backups put back the rows the porting displaced, and the
 * transaction is consolidated only if the chain succeeded. The steps share the list of last year's
 * tables, which decides which workbooks are accepted and what is restored, and the set of refused
 * codes, which applies across all the workbooks.
 */
#include "vat/ripresa/LibImpDaTelematico.h"

#include "admin/LibExcel.h"
#include "database/LibDB.h"
#include "database/LibDBTabelle.h"
#include "database/locks/LibLockUtils.h"
#include "database/session/LibDBTransazioni.h"
#include "database/system/LibDBSistema.h"
#include "database/system/LibStatoCompilazione.h"
#include "database/tables/LibDBRecord.h"
#include "database/tables/LibDBTemporanee.h"
#include "framework/LibAppHandleEvent.h"
#include "framework/LibEccezioni.h"
#include "framework/LibIniFile.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"
#include "framework/LibUtils.h"
#include "imports/zirodi/LibZirOdiUIForm.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cmath>
#include <vector>

namespace {

// The two years drive both the name substitution and the backup prefixes, so they have to change
// together.
const QString ANNO_CORRENTE_PORTING = QStringLiteral("2025");
const QString ANNO_PRECEDENTE_PORTING = QStringLiteral("2024");
// The loops over this year's resources start here; ids 0 to 2 are never backed up, announced or
// restored.
constexpr int PRIMO_ID_RES = 3;
constexpr int ID_RES_ALTRI_DATI_ANAGRAFICA = 500;
constexpr int RIGHE_PER_AGGIORNAMENTO = 25;

// The full lock of the run, released on every path.
class TLockCompleto {
public:
    // The result of StartLock is kept so that the destructor ends only a lock that was really
    // obtained. Callers must ask Preso() before going on.
    TLockCompleto() : m_preso(StartLock(QString(), ltFull, QStringLiteral("Porting in corso..."), true)) {}
    ~TLockCompleto() {
        if (m_preso) EndLock(QString(), ltFull);
    }
    TLockCompleto(const TLockCompleto&) = delete;
    TLockCompleto& operator=(const TLockCompleto&) = delete;
    bool Preso() const { return m_preso; }

private:
    bool m_preso;
};

// The registry table the companion works on is not used while the porting
// runs; it is put back on every path.
class TSospendiTabellaAU {
public:
    // The name is saved in the initializer, before the body clears it; the other way round the
    // destructor would put back an empty name.
    TSospendiTabellaAU() : m_salvata(PrgConf.NomeTabellaAUPerZirOdi) {
        PrgConf.NomeTabellaAUPerZirOdi.clear();
    }
    ~TSospendiTabellaAU() { PrgConf.NomeTabellaAUPerZirOdi = m_salvata; }
    TSospendiTabellaAU(const TSospendiTabellaAU&) = delete;
    TSospendiTabellaAU& operator=(const TSospendiTabellaAU&) = delete;

private:
    QString m_salvata;
};

// A table of ApriTabella (locked, not opened) given back at the end.
class TTabellaBloccata {
public:
    // When ApriTabella returns null the object is still built, but converts to false and unlocks
    // nothing, so the caller has to test it before writing rows.
    explicit TTabellaBloccata(const QString& nome)
        : m_t(ApriTabella(nome, QString(), false, false, true, true)) {}
    ~TTabellaBloccata() {
        if (m_t) UnlockTabella(m_t);
    }
    TTabellaBloccata(const TTabellaBloccata&) = delete;
    TTabellaBloccata& operator=(const TTabellaBloccata&) = delete;
    explicit operator bool() const { return m_t != nullptr; }

private:
    TUniTable* m_t;
};

// Without a resource list this gives -1, which is below PRIMO_ID_RES, so the loops over the ids
// make no pass at all.
int UltimoIdRes() {
    return ResInfoList ? ResInfoList->Count() - 1 : -1;
}

// A date of a spreadsheet cell: "dd/mm/yyyy" (a time after a blank is
// ignored), ISO "yyyy-mm-dd", or the workbook's serial day number.
QDate LeggiData(const QString& testo) {
    QString s = testo.trimmed();
    const qsizetype spazio = s.indexOf(u' ');
    if (spazio >= 0) s = s.left(spazio);
    // Only a T at position 10 is a time separator: "2024-03-15T08:00" becomes "2024-03-15", while
    // a T elsewhere stays and makes the parse fail.
    const qsizetype t = s.indexOf(u'T');
    if (t == 10) s = s.left(t);
    QDate d;
    // The separator chooses the single format that is tried. A text that fails it falls through to
    // the exception at the end and is not tried in another format.
    if (s.contains(u'/')) {
        if (StrToData(s, &d)) return d;
    } else if (s.contains(u'-')) {
        d = QDate::fromString(s, Qt::ISODate);
        if (d.isValid()) return d;
    } else {
        bool ok = false;
        // Counting from 30 December 1899 makes serial 2 the first of January 1900. The fraction is
        // the time of day and is dropped: 45000.75 becomes 45000, which is 15 March 2023. The
        // upper bound is 31 December 9999.
        const double seriale = s.toDouble(&ok);
        if (ok && seriale >= 1 && seriale <= 2958465)
            return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(seriale)));
    }
    GeneraEccezione(QStringLiteral("'") + testo + QStringLiteral("' non è una data valida"), QString());
}

// A number of a spreadsheet cell: "1234.56" as the workbook gives it, or
// the Italian "1.234,56".
double LeggiNumeroCella(const QString& testo) {
    QString s = testo.trimmed();
    // A comma marks the Italian form, and only then are dots thousands separators: "1.234,56"
    // becomes "1234.56". Without a comma a dot is read as the decimal point. The dots must go
    // before the comma is turned into one.
    if (s.contains(u',')) {
        s.remove(u'.');
        s.replace(u',', u'.');
    }
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        GeneraEccezione(QStringLiteral("'") + testo + QStringLiteral("' non è un numero valido"), QString());
    return v;
}

// Decides which columns enter the insert of ImportaDatiXLS. ValoreColonna relies on it: whatever
// is not text, memo or date is converted there as a number, so a type added here needs a matching
// case there.
bool Scrivibile(TTipoCampo tipo) {
    switch (tipo) {
    case tcText:
    case tcMemo:
    case tcDate:
    case tcFloat:
    case tcInteger:
    case tcPercent:
    case tcExtended:
        return true;
    default:
        return false;
    }
}

// Converts a cell's text to the parameter bound for its column. An empty cell becomes a typed null
// for dates and numbers but stays an empty string for text; a text that cannot be converted raises
// an exception, which ends the import.
QVariant ValoreColonna(TTipoCampo tipo, const QString& testo) {
    switch (tipo) {
    case tcText:
    case tcMemo:
        return testo;
    case tcDate:
        return testo.isEmpty() ? QVariant(QMetaType(QMetaType::QDate)) : QVariant(LeggiData(testo));
    default:
        return testo.isEmpty() ? QVariant(QMetaType(QMetaType::Double)) : QVariant(LeggiNumeroCella(testo));
    }
}

// Runs one statement under the run's transaction; reported under funzione.
bool Esegui(const QString& sql, const QString& funzione) {
    return UniDB && UniDB->EseguiSQL(sql, funzione, true);
}

} // namespace

QString NomeAnnoPrecedente(const QString& nomeAnnoCorrente) {
    QString n = nomeAnnoCorrente;
    // Each occurrence of the year is replaced, and a name that does not contain it comes back
    // unchanged: "tab2025.res" gives "tab2024.res", "tab.res" stays "tab.res".
    return n.replace(ANNO_CORRENTE_PORTING, ANNO_PRECEDENTE_PORTING);
}

QString NomeBackupAnnoPrecedente(const QString& tabella) {
    // For a table "tab" this gives "_2024_tab". Backup and restore both build the name here, which
    // is how the restore finds the copy again.
    return u'_' + ANNO_PRECEDENTE_PORTING + u'_' + tabella;
}

QString NomeBackupAnnoCorrente(const QString& tabella) {
    return u'_' + ANNO_CORRENTE_PORTING + u'_' + tabella;
}

// The folder must already end with a separator, because the pattern is appended directly to it;
// ImportazioneDaTelematico adds one when needed.
TImportaDaTelematico::TImportaDaTelematico(const QString& cartella)
    : PathXLS(cartella + QStringLiteral("*.xls")), m_cartella(cartella) {
    WaitForm = CreateWaitForm(QStringLiteral("Importazione da telematico"));
}

TImportaDaTelematico::~TImportaDaTelematico() {
    FreeWaitForm(WaitForm);
}

// The list holds lower-case names, while a workbook may be called "TAB.xls"; ignoring case lets
// both meet.
bool TImportaDaTelematico::TabellaAnnoPrecedente(const QString& nome) const {
    return ListaTabelleAnnoPrecedente.contains(nome, Qt::CaseInsensitive);
}

// Collects the resource files named by the sections of last year's index, adds the registry's
// other data, and prepares their tables one by one. The first failure stops the step, and with it
// the whole porting.
bool TImportaDaTelematico::BackupTabelleAnnoPrecedente() {
    SetStepWaitForm(WaitForm, 2, QStringLiteral("Backup tabelle anno precedente in corso..."));
    const QString nomeInf = NomeAnnoPrecedente(PrgConf.NomeFileRes);
    if (!EsisteFileTabella(nomeInf)) {
        ViewMessaggio({QStringLiteral("File tabella non trovata: ") + nomeInf}, QString(), tmInformazione);
        return false;
    }
    const std::unique_ptr<TMemIniFile> inf = FileTabellaToMemIni(nomeInf);
    if (!inf) return false;
    QStringList daSalvare;
    const QString resAnagrafica = GetNomeFileRes(ID_RES_ALTRI_DATI_ANAGRAFICA, 1);
    // This name comes from this year's resources and so has to be moved back a year; the names
    // read from the index below are used as they stand.
    if (!resAnagrafica.isEmpty()) daSalvare << NomeAnnoPrecedente(resAnagrafica);
    for (const QString& sezione : inf->ReadSections()) {
        const QString res = inf->ReadString(sezione, QStringLiteral("FileRes"), QString()).trimmed();
        if (!res.isEmpty()) daSalvare << res;
    }
    for (const QString& res : daSalvare)
        if (!BackupTabellaAnnoPrecedente(res)) return false;
    SetStepWaitForm(WaitForm, 2, QStringLiteral("Backup tabelle anno precedente completato"));
    return true;
}

// Leaves the table empty and ready for the workbooks. An existing table is first copied to its
// backup, while one that does not exist is created from the resource's field list.
// RestoreTabelleAnnoPrecedente later tells the two cases apart by whether a backup exists.
bool TImportaDaTelematico::BackupTabellaAnnoPrecedente(const QString& nomeFileRes) {
    QString tabella;
    try {
        const std::unique_ptr<TMemIniFile> res = FileTabellaToMemIni(nomeFileRes);
        if (!res) return false;
        tabella = res->ReadString(QStringLiteral("globale"), QStringLiteral("FileDBF"), QString())
                      .trimmed()
                      .toLower();
        // A resource without a table name has nothing to prepare and counts as done, so it does
        // not stop the porting.
        if (tabella.isEmpty()) return true;
        // The same table named twice (the registry's other data also listed
        // in the ".INF") is made ready once.
        if (TabellaAnnoPrecedente(tabella)) return true;
        SetStepWaitForm(WaitForm, 2, QStringLiteral("Backup tabelle anno precedente: ") + tabella);
        if (EsisteTabella(tabella, false)) {
            const QString backup = NomeBackupAnnoPrecedente(tabella);
            // A backup already present under this name is dropped first, so that the copy holds
            // just the rows the table has now.
            if (EsisteTabella(backup, false) && !EliminaTabella(backup)) return false;
            if (!CopiaTabella(tabella, backup)) return false;
            if (!SvuotaTabella(tabella, 0)) return false;
        } else {
            const TListaCampiDef campi = GetListaCampiTabella(*res);
            if (campi.empty()) {
                ViewMessaggio(
                    {QStringLiteral("Lista campi vuota!"), QStringLiteral("Nome file res: ") + nomeFileRes},
                    QString(), tmErrore);
                return false;
            }
            if (!CreaTabella(tabella, campi)) return false;
            if (!CreaIndice(tabella)) return false;
        }
        // The name is listed only once the table is ready. LeggiFileXls accepts workbooks by this
        // list, and the restore goes through it.
        ListaTabelleAnnoPrecedente << tabella;
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("BackupTabellaAnnoPrecedente"),
            {QStringLiteral("Nome file res: ") + nomeFileRes, QStringLiteral("Nome tabella: ") + tabella});
        return false;
    }
}

// Imports each workbook whose base name is one of last year's tables, in file name order, and then
// removes the refused codes from all those tables. It fails when a workbook fails or when none
// could be used.
bool TImportaDaTelematico::LeggiFileXls() {
    SetStepWaitForm(WaitForm, 3, QStringLiteral("Importazione file XLS in corso..."));
    const QDir cartella(m_cartella);
    const QFileInfoList file =
        cartella.entryInfoList({QStringLiteral("*.xls"), QStringLiteral("*.xlsx")}, QDir::Files, QDir::Name);
    for (const QFileInfo& f : file) {
        // Only the last extension is removed, so "tab.old.xls" is looked up as "tab.old" and does
        // not match the table "tab".
        const QString tabella = f.completeBaseName();
        if (!TabellaAnnoPrecedente(tabella)) {
            // A workbook the porting cannot use is the user's: it stays where
            // it is, and the user is told about it.
            FileNonUtilizzati << f.fileName();
            continue;
        }
        const QString waitMsg = QStringLiteral("Importazione file XLS: ") + f.fileName();
        SetStepWaitForm(WaitForm, 3, waitMsg);
        if (!ImportaDatiXLS(f.absoluteFilePath(), tabella.toLower(), waitMsg)) return false;
        FileImportati << f.fileName();
    }
    // A code refused in one workbook takes with it the rows an earlier one
    // brought: the tables of last year hold only what the workbooks brought.
    for (const QString& codice : std::as_const(m_rifiutati))
        for (const QString& tabella : std::as_const(ListaTabelleAnnoPrecedente)) {
            // The codes in m_rifiutati are stored in lower case, hence lower(key1) in the delete.
            // A table without a key1 column has no rows to match by code and is skipped.
            const std::shared_ptr<const TInfoTabella> info = UniDB->InfoTabella(tabella);
            if (!info || !info->Contiene(QStringLiteral("key1"))) continue;
            UniDB->EseguiPreparata(QStringLiteral("delete from ") + tabella +
                                       QStringLiteral(" where lower(key1) = ?"),
                                   {codice});
        }
    // Without a single imported workbook the run stops here, before this year's tables are
    // touched.
    if (FileImportati.isEmpty()) {
        QStringList righe{QStringLiteral("Nessun file xls valido per il porting")};
        if (!FileNonUtilizzati.isEmpty()) {
            righe << QString()
                  << QStringLiteral("File che non corrispondono a tabelle dell'anno precedente:");
            righe << FileNonUtilizzati;
        }
        ViewMessaggio(righe, QString(), tmInformazione);
        return false;
    }
    SetStepWaitForm(WaitForm, 3, QStringLiteral("Importazione file XLS completato"));
    return true;
}

// Row 1 gives the column names and each later row becomes at most one insert. Rows may be skipped
// without failing, but a missing key, an unknown column on a row to be written, or a value that
// cannot be converted returns false and ends the porting.
bool TImportaDaTelematico::ImportaDatiXLS(const QString& nomeFileXLS, const QString& nomeTabella,
                                          const QString& waitMsg) {
    QString campoCorrente;
    try {
        TFileXLS xls(nomeFileXLS);
        if (!xls.ErroreCaricamento().isEmpty()) {
            // An unreadable workbook is not an empty one: nothing of it would
            // reach the tables.
            ViewMessaggio({QStringLiteral("File XLS non leggibile."),
                           QStringLiteral("Nome file XLS: ") + nomeFileXLS, xls.ErroreCaricamento()},
                          QString(), tmErrore);
            return false;
        }
        const int colonne = xls.GetColCount();
        const int righe = xls.GetRowCount();
        QStringList nomi;
        for (int c = 1; c <= colonne; ++c)
            nomi << xls.ReadText(1, c);

        TTabellaBloccata tabella(nomeTabella);
        if (!tabella) return false;
        const std::shared_ptr<const TInfoTabella> info = UniDB->InfoTabella(nomeTabella);
        if (!info) return false;
        // A table with key2 may hold several rows for one code, so the check for duplicate codes
        // applies only to tables without it.
        const bool conKey2 = info->Contiene(QStringLiteral("key2"));

        SetStepWaitForm(WaitForm, 3, waitMsg + QStringLiteral(" Riga 0 di ") + QString::number(righe));
        // A sheet with no more than its heading is a success that brings no rows; its heading is
        // not checked either.
        if (righe < 2) return true;

        // This index counts from 0, like nomi and valori, while ReadText counts rows and columns
        // from 1.
        int colonnaKey1 = -1;
        for (int c = 0; c < nomi.size(); ++c)
            if (nomi[c].compare(QStringLiteral("key1"), Qt::CaseInsensitive) == 0) {
                colonnaKey1 = c;
                break;
            }
        // The columns whose codes are checked as the masks check them.
        std::vector<int> colonneCodice;
        for (int c = 0; c < nomi.size(); ++c)
            if (IsColonnaCodiceDaFile(nomi[c])) colonneCodice.push_back(c);
        // The statement is made once: the columns the spreadsheet names, in
        // its order; a name the table lacks fails the first row written.
        QStringList colonneSql;
        std::vector<int> scritte; // spreadsheet columns written, in statement order
        std::vector<TTipoCampo> tipi;
        // colonneSql, scritte and tipi grow together and must stay aligned, since the parameters
        // are bound by position. With columns key1, a type that is not written, and importo,
        // scritte becomes {0, 2}. The SQL takes the table's own spelling of each name.
        for (int c = 0; c < nomi.size(); ++c) {
            if (!info->Contiene(nomi[c])) continue;
            const TTipoCampo tipo = info->Tipo(nomi[c]);
            if (!Scrivibile(tipo)) continue;
            colonneSql << info->Colonne[size_t(info->Posizioni.value(nomi[c].toLower()))].Nome;
            scritte.push_back(c);
            tipi.push_back(tipo);
        }
        // The first unknown name is only remembered here. It becomes an error when a row actually
        // has to be written, so a sheet whose rows are all skipped still passes.
        bool mancaColonna = false;
        QString colonnaMancante;
        for (const QString& n : nomi)
            if (!info->Contiene(n)) {
                mancaColonna = true;
                colonnaMancante = n;
                break;
            }
        // One placeholder goes with each written column: two columns give "insert into tab (key1,
        // importo) values (?, ?)".
        const QString sql = QStringLiteral("insert into ") + nomeTabella + QStringLiteral(" (") +
                            colonneSql.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                            QStringList(colonneSql.size(), QStringLiteral("?")).join(QStringLiteral(", ")) +
                            u')';

        // Codes already in a table of one row per taxpayer, compared without
        // regard to case.
        QSet<QString> codici;
        // The table may already hold rows from an earlier workbook: "tab.xls" and "tab.xlsx" both
        // feed "tab", and the codes read from the first are not inserted again from the second.
        if (!conKey2 && info->Contiene(QStringLiteral("key1")))
            UniDB->LeggiRighePreparate(QStringLiteral("select key1 from ") + nomeTabella, {},
                                       [&](const QVariantList& r) {
                                           codici.insert(r.value(0).toString().toLower());
                                           return true;
                                       });

        QStringList valori;
        valori.reserve(nomi.size());
        QVariantList parametri;
        for (int r = 2; r <= righe; ++r) {
            if (r % RIGHE_PER_AGGIORNAMENTO == 0)
                SetStepWaitForm(WaitForm, 3,
                                waitMsg + QStringLiteral(" Riga ") + QString::number(r) +
                                    QStringLiteral(" di ") + QString::number(righe));
            campoCorrente.clear();
            valori.clear();
            for (int c = 1; c <= colonne; ++c)
                valori << xls.ReadText(r, c);
            const QStringList righeErrore{QStringLiteral("Nome file XLS: ") + nomeFileXLS,
                                          QStringLiteral("Nome tabella: ") + nomeTabella,
                                          QStringLiteral("Riga: ") + QString::number(r)};
            if (colonnaKey1 < 0) {
                ViewMessaggio(QStringList{QStringLiteral("Nome campo Key1 non presente.")} + righeErrore,
                              QString(), tmErrore);
                return false;
            }
            const QString key1 = valori[colonnaKey1];
            // This test comes before the one for otherwise empty rows, so a blank row within the
            // sheet's row count also stops the import with this message.
            if (key1.isEmpty()) {
                ViewMessaggio(QStringList{QStringLiteral("Valore campo Key1 non presente.")} + righeErrore,
                              QString(), tmErrore);
                return false;
            }
            // A code refused earlier, in this workbook or a previous one, is skipped without
            // another entry in Rifiutati, so each code is reported once, with its first reason.
            if (m_rifiutati.contains(key1.toLower())) continue;
            QString motivo;
            // One invalid code column refuses the taxpayer as a whole, not just the row. Rows of
            // that code already inserted are deleted by LeggiFileXls once the workbooks have been
            // read.
            for (const int c : colonneCodice) {
                motivo = MotivoColonnaDaFile(nomi[c], valori.value(c));
                if (motivo.isEmpty()) continue;
                m_rifiutati.insert(key1.toLower());
                Rifiutati << QStringLiteral("Codice fiscale \"") + CodiceDaMostrare(key1) +
                                 QStringLiteral("\", file ") + QFileInfo(nomeFileXLS).fileName() +
                                 QStringLiteral(", riga ") + QString::number(r) + QStringLiteral(", campo ") +
                                 CodiceDaMostrare(nomi[c]) + QStringLiteral(", valore \"") +
                                 CodiceDaMostrare(valori.value(c)) + QStringLiteral("\": ") + motivo;
                break;
            }
            if (!motivo.isEmpty()) continue;
            // In a table of one row per taxpayer the first row written wins, and later ones with
            // the same code are dropped silently.
            if (!conKey2 && codici.contains(key1.toLower())) continue;
            // A row holding nothing but its key is not written. Its code is not added to codici
            // either, so a fuller row for the same code further down is still accepted.
            bool altriValori = false;
            for (int c = 0; c < valori.size() && !altriValori; ++c)
                altriValori = c != colonnaKey1 && !valori[c].isEmpty();
            if (!altriValori) continue;
            if (mancaColonna) {
                ViewMessaggio(QStringList{QStringLiteral("Campo non trovato in tabella."),
                                          QStringLiteral("Nome campo: ") + colonnaMancante} +
                                  righeErrore,
                              QString(), tmErrore);
                return false;
            }
            parametri.clear();
            for (size_t i = 0; i < scritte.size(); ++i) {
                // Names the column being converted, so that the handler below can report it when
                // the conversion throws.
                campoCorrente = nomi[scritte[i]];
                parametri << ValoreColonna(tipi[i], valori[scritte[i]]);
            }
            // Cleared before the insert, otherwise a database error would be blamed on the last
            // column converted.
            campoCorrente.clear();
            UniDB->EseguiPreparata(sql, parametri);
            if (!conKey2) codici.insert(key1.toLower());
        }
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ImportaDatiXLS"),
                              {QStringLiteral("Nome file XLS: ") + nomeFileXLS,
                               QStringLiteral("Nome tabella: ") + nomeTabella,
                               QStringLiteral("Nome campo: ") + campoCorrente});
        return false;
    }
}

// Closes gaps in the key2 numbering of each code, since refused or skipped rows may leave some.
// Tables lacking key1 or key2 are passed over. An exception is reported and ends this step, but
// the porting still goes on.
void TImportaDaTelematico::RicompattaElementiTabelleAnnoPrecedente() {
    SetStepWaitForm(WaitForm, 4, QStringLiteral("Ricompatta elementi in corso..."));
    for (const QString& tabella : ListaTabelleAnnoPrecedente) {
        try {
            const std::shared_ptr<const TInfoTabella> info = UniDB->InfoTabella(tabella);
            if (!info || !info->Contiene(QStringLiteral("key2")) || !info->Contiene(QStringLiteral("key1")))
                continue;
            SetStepWaitForm(WaitForm, 4, QStringLiteral("Ricompatta elementi: ") + tabella);
            // One read of the whole table finds the codes whose elements are
            // not numbered 1 to n already; only those are renumbered.
            QStringList daRicompattare;
            // Codes to renumber are collected first and handled after the read, so the table is
            // not changed while its rows are being read.
            QString codice;
            int atteso = 0;
            bool inOrdine = true;
            auto chiudi = [&] {
                if (!codice.isEmpty() && !inOrdine) daRicompattare << codice;
            };
            // The sort keeps a code's rows together and in key2 order, which the single pass
            // depends on. For key2 values 1, 2, 4 the third row expects 3, finds 4, and marks the
            // code for renumbering.
            UniDB->LeggiRighePreparate(QStringLiteral("select key1, key2 from ") + tabella +
                                           QStringLiteral(" order by key1, key2"),
                                       {}, [&](const QVariantList& r) {
                                           const QString k = r.value(0).toString();
                                           if (k != codice) {
                                               chiudi();
                                               codice = k;
                                               atteso = 0;
                                               inOrdine = true;
                                           }
                                           ++atteso;
                                           bool ok = false;
                                           const double key2 = r.value(1).toDouble(&ok);
                                           // A key2 that is not a number also counts as out of
                                           // order.
                                           if (!ok || key2 != atteso) inOrdine = false;
                                           return true;
                                       });
            // A code is closed when the next one begins; the last has no successor and must be
            // closed here.
            chiudi();
            for (const QString& k : daRicompattare) {
                SetStepWaitForm(WaitForm, 4,
                                QStringLiteral("Ricompatta elementi: ") + tabella + QStringLiteral(" (") + k +
                                    u')');
                RicompattaElementi(tabella, k);
            }
        } catch (...) {
            SegnalaEccezione(QStringLiteral("RicompattaElementiInterno"),
                             QStringLiteral("Nome tabella: ") + tabella);
            return;
        }
    }
    SetStepWaitForm(WaitForm, 4, QStringLiteral("Ricompatta elementi completato"));
}

// Copies and empties each table of this year. Starting from empty tables is what later lets
// RestoreTabelleAnnoCorrente recognise the carried-over taxpayers: whatever code it finds there
// came from the porting.
bool TImportaDaTelematico::BackupTabelleAnnoCorrente() {
    SetStepWaitForm(WaitForm, 5, QStringLiteral("Backup tabelle anno corrente in corso..."));
    for (int id = PRIMO_ID_RES; id <= UltimoIdRes(); ++id) {
        if (!EsisteIdRes(id)) continue;
        const QString tabella = GetNomeTabellaRes(id, 1);
        if (tabella.isEmpty()) return false;
        const QString backup = NomeBackupAnnoCorrente(tabella);
        if (EsisteTabella(backup, false) && !EliminaTabella(backup)) return false;
        SetStepWaitForm(WaitForm, 5, QStringLiteral("Backup tabelle anno corrente: ") + tabella);
        // A table of this year not made yet is made empty now: the carry-over
        // fills it like any other.
        if (!EsisteTabella(tabella, false)) {
            TOpzioniCreaTabella opzioni;
            opzioni.GeneraMessaggio = false;
            if (!CreaTabella(id, opzioni)) return false;
        }
        if (!CopiaTabella(tabella, backup)) return false;
        if (!SvuotaTabella(tabella, 0)) return false;
        ListaTabelleAnnoCorrente << tabella;
    }
    SetStepWaitForm(WaitForm, 5, QStringLiteral("Backup tabelle anno corrente completato"));
    return true;
}

// Sends an opening event, one event per resource id in ascending order, and a closing event; the
// opening and closing ones carry -1 in place of an id. The results of the events are not looked
// at: a handler makes the step fail by throwing.
bool TImportaDaTelematico::Importa() {
    SetStepWaitForm(WaitForm, 6, QStringLiteral("Porting in corso..."));
    try {
        InviaEventoApp(MSG_INIZIO_IMPORTA_DA_TELEMATICO, -1, 0);
        for (int id = PRIMO_ID_RES; id <= UltimoIdRes(); ++id) {
            if (!EsisteIdRes(id)) continue;
            const QString tabella = GetNomeTabellaRes(id, 1);
            if (tabella.isEmpty()) return false;
            SetStepWaitForm(WaitForm, 6, QStringLiteral("Porting: ") + tabella);
            InviaEventoApp(MSG_IMPORTA_DA_TELEMATICO, id, 0);
        }
        InviaEventoApp(MSG_FINE_IMPORTA_DA_TELEMATICO, -1, 0);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("Importa"));
        return false;
    }
    SetStepWaitForm(WaitForm, 6, QStringLiteral("Porting completato"));
    return true;
}

// Merges the saved rows with those the porting wrote. If the backup holds codes A and B and the
// table now holds A and C, A is deleted from the backup, B is copied back, and the table ends with
// the new A, C and the old B.
bool TImportaDaTelematico::RestoreTabelleAnnoCorrente() {
    SetStepWaitForm(WaitForm, 7, QStringLiteral("Ripristino tabelle anno corrente in corso..."));
    for (int id = PRIMO_ID_RES; id <= UltimoIdRes(); ++id) {
        if (!EsisteIdRes(id)) continue;
        const QString tabella = GetNomeTabellaRes(id, 1);
        if (tabella.isEmpty()) return false;
        SetStepWaitForm(WaitForm, 7, QStringLiteral("Ripristino tabelle anno corrente: ") + tabella);
        const QString backup = NomeBackupAnnoCorrente(tabella);
        // Without a backup there is nothing to give back, and the table keeps what it holds.
        if (!EsisteTabella(backup, false)) continue;
        // A taxpayer the porting carried over keeps the new rows; every
        // other one gets back the rows it had. Codes compare without regard
        // to case, as everywhere in the archive.
        if (!Esegui(QStringLiteral("delete from ") + backup +
                        QStringLiteral(" where lower(key1) in (select lower(key1) from ") + tabella + u')',
                    QStringLiteral("RestoreTabelleAnnoCorrente")))
            return false;
        if (!CopiaTabella(backup, tabella)) return false;
        // A backup left behind would outlive the run: the step fails instead.
        if (!EliminaTabella(backup)) return false;
    }
    SetStepWaitForm(WaitForm, 7, QStringLiteral("Ripristino tabelle anno corrente completato"));
    return true;
}

// Removes the workbooks' rows from last year's tables, which served only as a source for the
// carry-over. It must come after Importa.
bool TImportaDaTelematico::RestoreTabelleAnnoPrecedente() {
    SetStepWaitForm(WaitForm, 8, QStringLiteral("Ripristino tabelle anno precedente in corso..."));
    for (const QString& tabella : ListaTabelleAnnoPrecedente) {
        SetStepWaitForm(WaitForm, 8, QStringLiteral("Ripristino tabelle anno precedente: ") + tabella);
        const QString backup = NomeBackupAnnoPrecedente(tabella);
        // A backup means the table existed before the run: its rows replace the imported ones.
        // Otherwise the table was created for the run and is dropped.
        if (EsisteTabella(backup, false)) {
            if (!SvuotaTabella(tabella, 0)) return false;
            if (!CopiaTabella(backup, tabella)) return false;
            if (!EliminaTabella(backup)) return false;
        } else if (!EliminaTabella(tabella)) {
            return false;
        }
    }
    SetStepWaitForm(WaitForm, 8, QStringLiteral("Ripristino tabelle anno precedente completato"));
    return true;
}

// Returns true only when the porting was consolidated. risultato is filled once the steps have
// run, or after an exception; the early exits for no folder, no lock or no transaction leave it
// untouched.
bool ImportazioneDaTelematico(const QString& path, TRisultatoPortingXls* risultato) {
    TRisultatoPortingXls esito;
    QString cartella = path.trimmed();
    try {
        if (cartella.isEmpty()) {
            // An empty path asks the user through the form; closing it without a choice ends the
            // call quietly with false.
            TZirOdiUITelemParam param;
            if (ApriZirOdiUIFormImportazioneDaTelematico(param)) cartella = param.Path.trimmed();
            if (cartella.isEmpty()) return false;
        }
        if (!cartella.endsWith(u'/') && !cartella.endsWith(QDir::separator())) cartella += u'/';
        if (!QFileInfo(cartella).isDir()) {
            ViewMessaggio({QStringLiteral("Percorso non trovato: ") + cartella}, QString(), tmInformazione);
            return false;
        }
        // Declared outside the inner block, so the lock outlasts the transaction and is still held
        // while the final message is shown. It goes when the try block ends.
        TLockCompleto lock;
        if (!lock.Preso()) return false;
        {
            // Destruction runs in reverse order: first the transaction, then the porting with its
            // wait form, and last the table name is put back.
            TSospendiTabellaAU sospendi;
            TImportaDaTelematico porting(cartella);
            TTransazione transazione;
            if (!transazione.Aperta()) return false;
            // The chain stops at the first step that returns false. The renumbering returns
            // nothing, so the comma operator supplies true and lets the chain continue.
            const bool riuscito = porting.BackupTabelleAnnoPrecedente() && porting.LeggiFileXls() &&
                                  (porting.RicompattaElementiTabelleAnnoPrecedente(), true) &&
                                  porting.BackupTabelleAnnoCorrente() && porting.Importa() &&
                                  porting.RestoreTabelleAnnoCorrente() &&
                                  porting.RestoreTabelleAnnoPrecedente();
            // The lists are copied on failure too, so the caller can see which files were read or
            // refused; porting no longer exists after this block.
            esito.FileImportati = porting.FileImportati;
            esito.FileNonUtilizzati = porting.FileNonUtilizzati;
            esito.Rifiutati = porting.Rifiutati;
            // Consolida is attempted only when every step succeeded.
            esito.Consolidato = riuscito && transazione.Consolida();
        }
        if (risultato) *risultato = esito;
        if (!esito.Consolidato) return false;
        QStringList righe{QStringLiteral("Operazione di porting completata")};
        if (!esito.FileNonUtilizzati.isEmpty()) {
            righe << QString() << QStringLiteral("File non utilizzati (lasciati nella cartella):");
            righe << esito.FileNonUtilizzati;
        }
        if (!esito.Rifiutati.isEmpty()) {
            righe << QString() << QStringLiteral("Dati non importati: codici non validi nei file:");
            righe << esito.Rifiutati;
        }
        ViewMessaggio(righe, QString(), tmInformazione);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ImportazioneDaTelematico"), QStringLiteral("Path XLS: ") + cartella);
        if (risultato) *risultato = esito;
        return false;
    }
    // Reached only after a consolidated run, with the lock released and the registry table name
    // back in place.
    AggiornaTabellaLookupAnagraficaUnica();
    return true;
}

void PortingDaXls(QWidget*) {
    const QString cartella = GetSelDirectory(QString(), QStringLiteral("Selezione percorso file XLS"));
    // Cancelling has to stop here: an empty path passed on would make ImportazioneDaTelematico
    // open its own form.
    if (cartella.isEmpty()) return;
    ImportazioneDaTelematico(cartella);
}
