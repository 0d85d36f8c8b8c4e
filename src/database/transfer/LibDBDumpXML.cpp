/*
 * Writes the current database as one XML file per table and loads such a folder back, either in
 * place of the whole database or as an addition to it. The file name carries database, moment and
 * table: NomeFileDumpXML builds it, IsFileDumpXML takes it apart, and FileDump uses it to accept
 * only a folder holding a single dump. CaricaDump does both kinds of load under a full lock: it
 * checks, asks, loads in one transaction, then compresses and rebuilds indexes outside it.
 * Failures inside travel as exceptions to one handler, which reports and gives false. The
 * overloads without arguments ask for the folder first.
 */
#include "database/LibDBDumpXML.h"

#include "database/LibDB.h"
#include "database/LibDBBackup.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBXML.h"
#include "database/LibLockUtils.h"
#include "database/LibNumerazioneVL.h"
#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibNomeFile.h"
#include "framework/LibUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

bool Connesso() {
    return UniDB && UniDB->Connesso();
}

// Gives exactly 14 digits, the length IsFileDumpXML expects between the two "@"; the two must
// change together.
const QString FORMATO_STAMP = QStringLiteral("yyyyMMddHHmmss");

// The wait window of a run, freed on every path.
class TAttesa {
public:
    explicit TAttesa(const QString& testo) : m_form(CreateWaitForm(testo)) {}
    ~TAttesa() { FreeWaitForm(m_form); }
    // A copy would free the same window twice.
    TAttesa(const TAttesa&) = delete;
    TAttesa& operator=(const TAttesa&) = delete;
    void Riga(int riga, const QString& testo) { SetStepWaitForm(m_form, riga, testo); }
    // processEvents lets the window repaint during a long loop, but it delivers the other waiting
    // events too, so other code of the program may run at this point.
    void Messaggi() {
        if (m_form) m_form->Aggiorna();
        QCoreApplication::processEvents();
    }

private:
    TWaitForm* m_form;
};

// The progress of the loads on line 5, passed on to the caller's callback.
TProgressCallBack ProgressoCaricamento(TAttesa& attesa, const TProgressCallBack& progress) {
    // The window is held by reference, so the callback must not outlive it; the caller's callback
    // is held by copy.
    return [&attesa, progress](const QString& testo, int posizione, int massimo) -> int32_t {
        QString riga = testo;
        // Position 50 of 200 adds " 25%". A maximum of -1 means the total is not known, and only
        // the count is shown, as in " 120 elementi ". Any other maximum leaves the text alone.
        if (massimo > 0)
            riga += QStringLiteral(" %1%").arg(std::lround(100.0 * posizione / massimo));
        else if (massimo == -1)
            riga += QStringLiteral(" %1 elementi ").arg(posizione);
        attesa.Riga(5, riga);
        // The caller's answer goes back unchanged, so its -1 reaches the load; without a callback
        // the answer is 0.
        return progress ? progress(testo, posizione, massimo) : 0;
    };
}

// Adds a final slash to the caller's string if there is none. An empty folder gives false without
// a message, a missing one gives false after it.
bool CartellaValida(QString& cartella) {
    if (cartella.isEmpty()) return false;
    if (!cartella.endsWith(u'/') && !cartella.endsWith(QDir::separator())) cartella += u'/';
    if (QFileInfo(cartella).isDir()) return true;
    ViewMessaggio({QStringLiteral("Percorso non trovato"), cartella}, QString(), tmErrore);
    return false;
}

struct TFileDump {
    QString File;
    QString Tabella;
};

// The files of the dump in the folder; false after the message when the
// folder mixes dumps of different databases or moments.
bool FileDump(const QString& cartella, TAttesa& attesa, std::vector<TFileDump>& files, QString& database,
              QString& stamp) {
    const QStringList tutti = QDir(cartella).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    for (const QString& nome : tutti) {
        attesa.Riga(3, QStringLiteral("File xml: ") + nome);
        QString db, st, tabella;
        // Other xml files in the folder are passed over without a word.
        if (!IsFileDumpXML(nome, &db, &st, &tabella)) continue;
        // The table name comes from the file's name and reaches the DDL: a
        // name that is not a plain identifier refuses the whole folder before
        // anything is dropped.
        if (!TDialettoDB::IsNomeValido(tabella)) {
            ViewMessaggio({QStringLiteral("Il formato dei file xml non è valido"), nome,
                           QStringLiteral("Nome tabella non valido: ") + tabella},
                          QString(), tmErrore);
            return false;
        }
        // The first dump file sets database and moment for the rest. The database is compared
        // without regard to case, the moment exactly.
        if (database.isEmpty()) {
            database = db;
            stamp = st;
        } else if (db.compare(database, Qt::CaseInsensitive) != 0 || st != stamp) {
            ViewMessaggio({QStringLiteral("Il formato dei file xml non è valido"), nome}, QString(),
                          tmErrore);
            return false;
        }
        files.push_back({QDir(cartella).filePath(nome), tabella});
    }
    // A folder without dump files also ends here, with an empty list that the caller must check.
    return true;
}

// IsFileDumpXML checks only that the stamp is made of digits; digits that form no real date give
// an empty text here.
QString DataStamp(const QString& stamp) {
    return QDateTime::fromString(stamp, FORMATO_STAMP).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// The columns rows of a dump are matched on.
QStringList ColonneChiave(const QString& tabella) {
    // Takes key1 and key2 together when both exist, then key1 alone, then the first column
    // whatever its name. An empty answer means the table's columns could not be listed, and the
    // caller stops.
    const TListaCampiDef lista = GetListaCampiTabella(tabella);
    if (lista.empty()) return {};
    if (EsisteCampo(lista, {QStringLiteral("key1")}) && EsisteCampo(lista, {QStringLiteral("key2")}))
        return {QStringLiteral("key1"), QStringLiteral("key2")};
    if (EsisteCampo(lista, {QStringLiteral("key1")})) return {QStringLiteral("key1")};
    return {lista.front().Nome};
}

// A dump written before the VL lines were renumbered: its rows of the
// modules' table are moved, in the temporary table that holds them, into the
// lines that hold their amounts now, by the statement that moves a stored
// table of that layout. A destination of that layout itself takes them as
// they are.
void RiportaNumerazioneVL(const QString& temporanea, const QString& tabella, const QString& funzione) {
    const QString moduli = TabellaNumerazioneVL();
    // Every other table leaves here untouched, as does a program without such a table.
    if (moduli.isEmpty() || tabella.compare(moduli, Qt::CaseInsensitive) != 0) return;
    const TListaCampiDef destinazione = GetListaCampiTabella(tabella);
    // The marker column tells the two layouts apart. Rows are moved only when the destination has
    // it and the loaded table does not.
    if (!EsisteCampo(destinazione, {MarcatoreNumerazioneVL()})) return;
    const TListaCampiDef caricate = GetListaCampiTabella(temporanea);
    if (EsisteCampo(caricate, {MarcatoreNumerazioneVL()})) return;
    for (const TRigoRinumeratoVL& r : RighiRinumeratiVL()) {
        // The statement run at the end writes to the new columns, which an older dump lacks, so
        // they are added first with the type and size they have in the destination. A column the
        // destination lacks too is skipped.
        if (EsisteCampo(caricate, {r.ColonnaNuova})) continue;
        const auto campo = std::find_if(destinazione.begin(), destinazione.end(), [&r](const TCampoDef& c) {
            return c.Nome.compare(r.ColonnaNuova, Qt::CaseInsensitive) == 0;
        });
        if (campo == destinazione.end()) continue;
        if (!UniDB->EseguiSQL(QStringLiteral("alter table ") + temporanea + QStringLiteral(" add column ") +
                                  r.ColonnaNuova + u' ' +
                                  UniDB->Dialetto().TipoColonna(campo->Tipo, campo->Size),
                              funzione, true))
            throw EAbort(QString());
    }
    // The statement is a template whose placeholder takes the table's name, here the temporary
    // one, so the destination's rows are not moved.
    if (!UniDB->EseguiSQL(IstruzioneNumerazioneVL().arg(temporanea), funzione, true)) throw EAbort(QString());
}

// mdRestore drops the existing tables before loading; mdImporta keeps them and adds only rows with
// new keys.
enum TModoDump { mdRestore, mdImporta };

bool CaricaDump(const QString& cartellaScelta, TModoDump modo, const TProgressCallBack& progress) {
    const bool restore = modo == mdRestore;
    const QString funzione =
        restore ? QStringLiteral("RestoreDatabaseInXML") : QStringLiteral("ImportaDatabaseInXML");
    if (!Connesso()) return false;
    // A copy, because CartellaValida may add the final slash.
    QString cartella = cartellaScelta;
    if (!CartellaValida(cartella)) return false;
    const QString database = UniDB->GetNomeDatabase();
    // From here to EndLock the code must leave by exception and not by return: the handler below
    // swallows the exception, so the lock is released on both paths.
    if (!StartLock(QString(), ltFull,
                   restore ? QStringLiteral("Restore database xml in corso...")
                           : QStringLiteral("Importazione database xml in corso..."),
                   true))
        return false;
    bool fatto = false;
    try {
        // Declared inside the try, so the window is closed before an error is reported.
        TAttesa attesa((restore ? QStringLiteral("Ripristino del database: ")
                                : QStringLiteral("Importazione database: ")) +
                       database + QStringLiteral(" in corso..."));
        const TProgressCallBack caricamento = ProgressoCaricamento(attesa, progress);
        QString dumpDb, stamp;
        QStringList nonImportati;
        {
            TTransazione transazione;
            if (!transazione.Aperta()) throw EAbort(QString());
            attesa.Riga(2, QStringLiteral("Verifica formato file xml in corso..."));
            std::vector<TFileDump> files;
            if (!FileDump(cartella, attesa, files, dumpDb, stamp)) throw EAbort(QString());
            if (files.empty()) {
                ViewMessaggio({QStringLiteral("Nessun file xml presente")}, QString(), tmInformazione);
                throw EAbort(QString());
            }
            const QString domanda = (restore ? QStringLiteral("Continuare con il restore del database ")
                                             : QStringLiteral("Importare il database ")) +
                                    dumpDb + QStringLiteral(" del ") + DataStamp(stamp);
            // Asked after the folder has been checked and before anything is dropped; any answer
            // but yes ends the run with the tables as they were.
            if (ViewQueryMessaggio(domanda, QString(), tmConferma, {tbSi, tbNo}, tbSi) != mrYes)
                throw EAbort(QString());
            if (restore) {
                attesa.Riga(2, QStringLiteral("Eliminazione tabelle in corso..."));
                // Takes the tables of the current database and not those of the dump, so a table
                // the dump lacks does not survive a restore.
                const std::unique_ptr<QStringList> tabelle = GetListaTabelle(QString(), false);
                if (!tabelle) throw EAbort(QString());
                for (qsizetype i = 0; i < tabelle->size(); ++i) {
                    attesa.Riga(3, QStringLiteral("Tabella: ") + tabelle->at(i));
                    attesa.Riga(4, QStringLiteral("%1 di %2").arg(i + 1).arg(tabelle->size()));
                    if (!EliminaTabella(tabelle->at(i))) throw EAbort(QString());
                }
            }
            attesa.Riga(2, QStringLiteral("Importazione file xml in corso..."));
            for (size_t i = 0; i < files.size(); ++i) {
                const TFileDump& f = files[i];
                if (i % 10 == 0) attesa.Messaggi();
                attesa.Riga(3, QStringLiteral("Caricamento file xml: ") + QFileInfo(f.File).fileName());
                attesa.Riga(4, QStringLiteral("%1 di %2").arg(i + 1).arg(files.size()));
                attesa.Riga(5, QString());
                // After the drops of a restore, or for a table this database lacks, there is
                // nothing to match against, so the file is loaded straight under its final name.
                if (restore || !UniDB->EsisteTabella(f.Tabella, false)) {
                    if (!XMLToTabella(f.File, f.Tabella, caricamento)) throw EAbort(QString());
                    continue;
                }
                // Into an existing table: the file goes to a temporary table,
                // the rows whose key the table holds are left out, the rest added.
                const QString temporanea = QStringLiteral("#_") + f.Tabella;
                // A temporary table of this name may be left from an earlier load; its rows must
                // not mix with those of the file.
                if (UniDB->EsisteTabella(temporanea, false) && !EliminaTabella(temporanea))
                    throw EAbort(QString());
                if (!XMLToTabella(f.File, temporanea, caricamento)) throw EAbort(QString());
                // Must come before the copy, while the rows of the file are still apart from those
                // of the table.
                RiportaNumerazioneVL(temporanea, f.Tabella, funzione);
                const QStringList chiavi = ColonneChiave(f.Tabella);
                if (chiavi.isEmpty()) throw EAbort(QString());
                const QString lista = chiavi.join(QStringLiteral(", "));
                // The rows already stored win. With key1, key2 pairs (1,1) in the table and (1,1),
                // (1,2) in the file, (1,1) leaves the temporary table and only (1,2) is added.
                const QString sql = QStringLiteral("delete from ") + temporanea + QStringLiteral(" where (") +
                                    lista + QStringLiteral(") in (select ") + lista +
                                    QStringLiteral(" from ") + f.Tabella + QStringLiteral(")");
                if (!UniDB->EseguiSQL(sql, funzione, true)) throw EAbort(QString());
                attesa.Riga(5, QStringLiteral("Aggiorna tabella: ") + f.Tabella);
                // A failed copy does not stop the import: the file is noted, the others go on, and
                // the list is shown at the end.
                if (!CopiaTabella(temporanea, f.Tabella)) nonImportati << QFileInfo(f.File).fileName();
                EliminaTabella(temporanea);
            }
            VerificaIndici();
            VerificaVincoliTabelle();
            // Nothing is confirmed before this line. From here on the loaded rows stay, so a later
            // failure in compression or index work gives false with the new data in place.
            if (!transazione.Consolida()) throw EAbort(QString());
        }
        attesa.Riga(2, QStringLiteral("Compressione database ") + database + QStringLiteral(" in corso.."));
        for (int r = 3; r <= 5; ++r)
            attesa.Riga(r, QString());
        if (!ComprimiDatabase()) throw EAbort(QString());
        attesa.Riga(2, QStringLiteral("Ricostruzione indici database ") + database +
                           QStringLiteral(" in corso.."));
        // Read again, because the load may have created tables that an earlier list would not
        // hold.
        const std::unique_ptr<QStringList> tabelle = GetListaTabelle(QString(), false);
        if (!tabelle) throw EAbort(QString());
        for (qsizetype i = 0; i < tabelle->size(); ++i) {
            attesa.Riga(3, QStringLiteral("Tabella: ") + tabelle->at(i));
            attesa.Riga(4, QStringLiteral("%1 di %2").arg(i + 1).arg(tabelle->size()));
            // Tables without an index are passed over; a failed rebuild stops the loop.
            if (EsisteIndice(tabelle->at(i)) && !RebuildIndice(tabelle->at(i))) throw EAbort(QString());
        }
        const QString riavvio = QStringLiteral("Per rendere effettive le impostazioni, è necessario uscire e "
                                               "rientrare nel programma");
        // The restore names the current database, the import the one written in the file names;
        // the two can differ, as a dump may be loaded into another database.
        if (restore) {
            ViewMessaggio({QStringLiteral("Ripristino del database ") + database +
                               QStringLiteral(" in formato XML completato"),
                           QString(), riavvio},
                          QString(), tmInformazione);
        } else {
            ViewMessaggio({QStringLiteral("Importazione database ") + dumpDb + QStringLiteral(" del ") +
                               DataStamp(stamp) + QStringLiteral(" in formato XML completato"),
                           QString(), riavvio},
                          QString(), tmInformazione);
            if (!nonImportati.isEmpty()) {
                QStringList righe{QStringLiteral("Lista file xml non importati"), QString()};
                righe << nonImportati;
                ViewMessaggio(righe, QStringLiteral("Lista file xml non importati"), tmInformazione, true);
            }
        }
        // An import that left out even one file gives false, although the rest has been stored.
        fatto = nonImportati.isEmpty();
    } catch (...) {
        SegnalaEccezione(funzione);
        fatto = false;
    }
    EndLock(QString(), ltFull);
    return fatto;
}

QString ChiediCartella() {
    return GetSelDirectory(QString(), QStringLiteral("Cartella dei file xml"));
}

} // namespace

// This getter and the three after it test only that UniDB exists, not that it is connected, and
// give an empty text without it.
QString GetServer() {
    return UniDB ? UniDB->Server() : QString();
}
QString GetAuthentication() {
    return UniDB ? UniDB->Parametri().Authentication : QString();
}
QString GetUtente() {
    return UniDB ? UniDB->Utente() : QString();
}
QString GetPassword() {
    return UniDB ? UniDB->Parametri().Password : QString();
}

QString NomeFileDumpXML(const QString& nomeDatabase, const QString& stamp, const QString& nomeTabella) {
    // The database's name is the user's, the table's whatever a restored
    // file made it: each stays one name in the folder.
    const QString database = NomeFileDaTesto(nomeDatabase, 100);
    const QString tabella = NomeFileDaTesto(nomeTabella, 60);
    // An empty answer means that one of the names leaves nothing usable for a file;
    // BackupDatabaseInXML then stops instead of skipping the table.
    if (database.isEmpty() || tabella.isEmpty()) return QString();
    return NomeFileDaTesto(database + u'@' + stamp + u'@' + tabella + QStringLiteral(".xml"));
}

// Works on the name alone, without opening the file, and drops any folder in front of it. The
// outputs may be null and are written only when the whole name is accepted.
bool IsFileDumpXML(const QString& nomeFile, QString* nomeDatabase, QString* stamp, QString* nomeTabella) {
    const QString nome = QFileInfo(nomeFile).fileName();
    const qsizetype primo = nome.indexOf(u'@');
    if (primo < 0) return false;
    const qsizetype secondo = nome.indexOf(u'@', primo + 1);
    // With the first "@" at 5 the second must be at 20, leaving 14 characters between them. A
    // missing second "@" gives -1 and is refused by the same test.
    if (secondo != primo + 15) return false;
    const QString st = nome.mid(primo + 1, 14);
    // The range is written out because QChar's isDigit would also accept the digits of other
    // scripts.
    for (const QChar c : st)
        if (c < u'0' || c > u'9') return false;
    // Everything after the second "@" is the table, further "@" included. The extension is removed
    // if present but not required, and a name made of the extension alone is refused.
    QString tabella = nome.mid(secondo + 1);
    if (tabella.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive)) tabella.chop(4);
    if (tabella.isEmpty()) return false;
    if (nomeDatabase) *nomeDatabase = nome.left(primo);
    if (stamp) *stamp = st;
    if (nomeTabella) *nomeTabella = tabella;
    return true;
}

bool BackupDatabaseInXML(const QString& cartellaScelta, const TProgressCallBack& progress) {
    if (!Connesso()) return false;
    QString cartella = cartellaScelta;
    if (!CartellaValida(cartella)) return false;
    const QString database = UniDB->GetNomeDatabase();
    // Full paths of the files finished so far. They serve to notice two tables that give the same
    // file name, and to remove the files after a failure.
    QStringList scritti;
    try {
        TAttesa attesa(QStringLiteral("Backup database: ") + database + QStringLiteral(" in corso..."));
        const std::unique_ptr<QStringList> tabelle = GetListaTabelle(QString(), false);
        if (!tabelle) return false;
        // Taken once for the whole run: FileDump refuses a folder whose files carry different
        // stamps, so a stamp per table could make the dump unreadable.
        const QString stamp = QDateTime::currentDateTime().toString(FORMATO_STAMP);
        for (qsizetype i = 0; i < tabelle->size(); ++i) {
            if (i % 10 == 0) attesa.Messaggi();
            attesa.Riga(2, QStringLiteral("Tabella: ") + tabelle->at(i));
            attesa.Riga(3, QStringLiteral("%1 di %2").arg(i + 1).arg(tabelle->size()));
            // A table whose name gives no file name, or the file name of
            // another table, would leave a dump without it.
            const QString nome = NomeFileDumpXML(database, stamp, tabelle->at(i));
            const QString file = nome.isEmpty() ? QString() : QDir(cartella).filePath(nome);
            if (file.isEmpty() || scritti.contains(file))
                throw Exception(
                    QStringLiteral("Il nome della tabella non può diventare il nome di un file: ") +
                    tabelle->at(i).left(80));
            // Positions start from 0 here, so the first of 20 tables is heard as 0 of 20. An
            // answer of -1 ends the run and removes the files already listed.
            if (progress &&
                progress(QStringLiteral("Tabella: ") + tabelle->at(i), int(i), int(tabelle->size())) == -1)
                throw EAbort(QString());
            if (!TabellaToXML(tabelle->at(i), file, true, progress)) throw EAbort(QString());
            // Added only after the table was written, so the check for equal names compares with
            // finished files.
            scritti << file;
        }
    } catch (...) {
        // Half a dump would restore as a database without some tables.
        for (const QString& f : scritti)
            QFile::remove(f);
        SegnalaEccezione(QStringLiteral("BackupDatabaseInXML"));
        return false;
    }
    ViewMessaggio(
        {QStringLiteral("Backup del database ") + database + QStringLiteral(" in formato XML completato")},
        QString(), tmInformazione);
    return true;
}

bool RestoreDatabaseInXML(const QString& cartella, const TProgressCallBack& progress) {
    return CaricaDump(cartella, mdRestore, progress);
}

bool ImportaDatabaseInXML(const QString& cartella, const TProgressCallBack& progress) {
    return CaricaDump(cartella, mdImporta, progress);
}

// An empty choice gives false at once, with no message, and the backup is not started; the two
// overloads below work the same way.
bool BackupDatabaseInXML() {
    const QString cartella = ChiediCartella();
    return !cartella.isEmpty() && BackupDatabaseInXML(cartella);
}

bool RestoreDatabaseInXML() {
    const QString cartella = ChiediCartella();
    return !cartella.isEmpty() && RestoreDatabaseInXML(cartella);
}

bool ImportaDatabaseInXML() {
    const QString cartella = ChiediCartella();
    return !cartella.isEmpty() && ImportaDatabaseInXML(cartella);
}
