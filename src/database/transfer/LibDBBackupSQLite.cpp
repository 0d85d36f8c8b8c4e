#include "database/LibDBBackupSQLite.h"

#include "database/LibDBAccessoDiretto.h"
#include "database/LibDBBackupComune.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPermessi.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <QUuid>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace BackupComune;

namespace {

// Waits until the file's content is on the disk.
void SalvaSuDisco(const QString& file) {
    QFile f(file);
#ifdef Q_OS_UNIX
    if (!f.open(QIODevice::ReadWrite) || ::fsync(f.handle()) != 0)
#else
    if (!f.open(QIODevice::ReadWrite) || !f.flush())
#endif
        throw EInOutError(QStringLiteral("Impossibile scrivere il file: ") + file);
}

void Rimuovi(const QString& file) {
    for (const QString& f : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm"),
                             file + QStringLiteral("-journal")})
        QFile::remove(f);
}

// Copies src into dst page by page; the destination's write transaction stays
// open from the first step to the last, so that it changes all at once or
// not at all. Progress after every group of pages.
void CopiaPagine(sqlite3* dst, sqlite3* src, const TProgressCallBack& cb, const QString& testo) {
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b) throw EErroreDB(QString::fromUtf8(sqlite3_errmsg(dst)));
    int rc = SQLITE_OK;
    QElapsedTimer attesa;
    try {
        while (true) {
            rc = sqlite3_backup_step(b, 128);
            if (rc == SQLITE_DONE) break;
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                // Another connection is writing: wait for it, within limits.
                if (!attesa.isValid()) attesa.start();
                if (attesa.elapsed() > 60000) break;
                QThread::msleep(50);
                continue;
            }
            if (rc != SQLITE_OK) break;
            attesa.invalidate();
            const int totale = sqlite3_backup_pagecount(b);
            Avanza(cb, testo, totale - sqlite3_backup_remaining(b), totale);
        }
    } catch (...) {
        sqlite3_backup_finish(b);
        throw;
    }
    const int fine = sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE || fine != SQLITE_OK) {
        const int codice = rc == SQLITE_DONE ? fine : rc;
        const int primario = codice & 0xff;
        throw EErroreDB(QStringLiteral("Copia del database non riuscita: ") +
                        (primario == SQLITE_BUSY || primario == SQLITE_LOCKED
                             ? QStringLiteral("il database è rimasto in uso da un'altra connessione.")
                         : primario == SQLITE_FULL ? QStringLiteral("il disco è pieno.")
                         : primario == SQLITE_CORRUPT || primario == SQLITE_NOTADB
                             ? QStringLiteral("il file di origine è danneggiato.")
                             : QStringLiteral("errore di lettura o scrittura (codice %1).").arg(codice)));
    }
}

QString Danneggiato(const QString& nome) {
    return QStringLiteral("Il file di backup ") + nome +
           QStringLiteral(" è danneggiato o incompleto: non contiene un database leggibile.");
}

// The file is a whole database of the engine: its header, and as many
// pages as the header counts. An empty file would open as an empty database.
// nome: the file as the messages name it.
void ControllaIntestazioneSQLite(const QString& file, const QString& nome) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Impossibile leggere il file: ") + nome);
    const QByteArray h = f.read(100);
    auto intero = [&](int posizione, int byte) {
        quint32 v = 0;
        for (int i = 0; i < byte; ++i)
            v = (v << 8) | quint8(h[posizione + i]);
        return v;
    };
    if (h.size() < 100 || !h.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        throw EInOutError(QStringLiteral("Il file ") + nome +
                          QStringLiteral(" non è un backup di un database."));
    const quint32 pagina = intero(16, 2) == 1 ? 65536 : intero(16, 2);
    const quint32 pagine = intero(28, 4);
    // The count is valid when the header's change counter says so.
    if (pagine > 0 && intero(24, 4) == intero(92, 4) && qint64(pagina) * pagine != f.size())
        throw EInOutError(QStringLiteral("Il file di backup ") + nome +
                          QStringLiteral(" è danneggiato o incompleto."));
}

// The types a column of a table of the office's own may have, as the
// catalogue declares them, for the columns whose kind the program does not
// know: the restore writes them as they are.
bool TipoAmmesso(const QString& tipo) {
    static const QRegularExpression re(
        QStringLiteral(R"(^(integer|int|bigint|smallint|boolean|blob|real|double|float|text|date|datetime|)"
                       R"(timestamp|numeric|decimal|varchar|(numeric|decimal)\(\d{1,2}(,\s*\d{1,2})?\)|)"
                       R"(n?varchar\(\d{1,5}\)|n?char\(\d{1,5}\))?$)"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(tipo.trimmed()).hasMatch();
}

// What a SQLite backup holds of the program's database, read from its
// catalogue on a connection that runs nothing of it.
struct TContenutoSQLite {
    TStrutturaBackup Struttura;             // keyed by the name the file gives each table
    QHash<QString, TListaCampiDef> Tabelle; // the same, keyed by lower-case name
    QList<TVersioneBackup> Versioni;
    qint32 Contrassegno = 0; // the number the program keeps inside the database
};

// The tables, columns and indexes of the file: names the program gives,
// columns of a type the program makes (a generated column is no column of
// the catalogue's list, and stays behind), indexes on plain columns made by
// a statement of their own. An index on an expression or on part of a table
// is not the program's: refused, never computed. The empty text when the
// file is the program's, the reason otherwise.
QString LeggiStruttura(TEsecutoreSQL& ex, TStrutturaBackup& s) {
    for (const QVariantList& r :
         ex.Seleziona(QStringLiteral("select m.name, p.name, p.type from sqlite_master m join "
                                     "pragma_table_info(m.name) p where m.type = 'table' and m.name not "
                                     "like 'sqlite!_%' escape '!' order by m.name, p.cid"),
                      {})) {
        const QString tabella = r.value(0).toString();
        const QString colonna = r.value(1).toString();
        const QString tipo = r.value(2).toString();
        if (!NomeProprio(tabella.toLower()))
            return QStringLiteral("la tabella ") + tabella + QStringLiteral(" non è prevista.");
        const TCampoDef campo = TDialettoSQLite::CampoDaCatalogo(colonna, tipo);
        if (!NomeProprio(colonna.toLower()) || (campo.Tipo == tcUnknown && !TipoAmmesso(tipo)))
            return QStringLiteral("la colonna ") + colonna + QStringLiteral(" della tabella ") + tabella +
                   QStringLiteral(" non è prevista.");
        s.Campi[tabella].push_back(campo);
        s.Tipi[tabella] << tipo.trimmed();
    }
    // Indexes behind a constraint of the table's statement are left out with
    // the constraint.
    QHash<QString, qsizetype> posti;
    for (const QVariantList& r : ex.Seleziona(
             QStringLiteral("select m.name, m.tbl_name, l.\"unique\", l.partial from sqlite_master m join "
                            "pragma_index_list(m.tbl_name) l on l.name = m.name where m.type = 'index' and "
                            "l.origin = 'c' order by m.name"),
             {})) {
        const QString nome = r.value(0).toString();
        if (!NomeProprio(nome.toLower()) || r.value(3).toInt() != 0)
            return QStringLiteral("l'indice ") + nome + QStringLiteral(" non è previsto.");
        posti.insert(nome, s.Indici.size());
        s.Indici.append({nome, r.value(1).toString(), QString(), {}, r.value(2).toInt() != 0});
    }
    for (const QVariantList& r :
         ex.Seleziona(QStringLiteral("select m.name, x.cid, x.name from sqlite_master m join "
                                     "pragma_index_xinfo(m.name) x where m.type = 'index' and x.key = 1 "
                                     "order by m.name, x.seqno"),
                      {})) {
        const auto posto = posti.constFind(r.value(0).toString());
        if (posto == posti.constEnd()) continue;
        // A negative column is an expression (or the row's own number).
        if (r.value(1).toInt() < 0)
            return QStringLiteral("l'indice ") + r.value(0).toString() + QStringLiteral(" non è previsto.");
        s.Indici[*posto].Colonne << r.value(2).toString();
    }
    // On columns the restore makes: a generated column is not one of them.
    for (const TIndiceBackup& i : std::as_const(s.Indici)) {
        bool buono = s.Campi.contains(i.Tabella) && !i.Colonne.isEmpty();
        for (const QString& c : i.Colonne)
            buono = buono && EsisteCampo(s.Campi.value(i.Tabella), {c});
        if (!buono) return QStringLiteral("l'indice ") + i.Nome + QStringLiteral(" non è previsto.");
    }
    return QString();
}

// "pragma integrity_check" on a file, on a connection that knows the
// program's collations. What the engine finds is not for the user: a file
// that fails is damaged, named as nome. With contenuto, what the file holds
// of the program's database is read on the same connection, and checked
// before the engine computes anything of it.
void VerificaFileSQLite(const QString& file, const QString& nome, TContenutoSQLite* contenuto = nullptr) {
    ControllaIntestazioneSQLite(file, nome);
    const QString connessione =
        QStringLiteral("iva_verifica_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool integro = false;
    QStringList estranei;
    QString rifiuto;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connessione);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            TEsecutoreConnessione ex(db);
            try {
                // The collations only; the journal mode of a read-only file stays as it is.
                DialettoSQLite().PreparaSessione(db, ex);
            } catch (const EErroreDB&) {
                // journal_mode cannot change on a read-only connection: the collations are in place.
            }
            try {
                // The checks of the file's tables are not the program's: the
                // verification does not run them.
                ex.Seleziona(QStringLiteral("pragma ignore_check_constraints = on"), {});
                ex.Seleziona(QStringLiteral("select count(*) from sqlite_master"), {});
                // The program makes tables and their indexes, nothing else: a
                // trigger or a view would act inside the restored database
                // at the program's next saves and reads.
                for (const QVariantList& r : ex.Seleziona(
                         QStringLiteral("select type, name from sqlite_master where type not in ('table', "
                                        "'index') or (type = 'table' and sql like 'create virtual %')"),
                         {}))
                    estranei << r.value(0).toString() + u' ' + r.value(1).toString();
                if (estranei.isEmpty() && contenuto) rifiuto = LeggiStruttura(ex, contenuto->Struttura);
                QStringList esito;
                if (estranei.isEmpty() && rifiuto.isEmpty())
                    for (const QVariantList& r : ex.Seleziona(QStringLiteral("pragma integrity_check"), {}))
                        esito << r.value(0).toString();
                integro =
                    !estranei.isEmpty() || !rifiuto.isEmpty() || esito == QStringList{QStringLiteral("ok")};
                if (integro && contenuto && estranei.isEmpty() && rifiuto.isEmpty()) {
                    const TStrutturaBackup& s = contenuto->Struttura;
                    for (auto t = s.Campi.constBegin(); t != s.Campi.constEnd(); ++t)
                        contenuto->Tabelle.insert(t.key().toLower(), *t);
                    const auto versioni = contenuto->Tabelle.constFind(TBL_APP_VERSION);
                    if (versioni != contenuto->Tabelle.constEnd() &&
                        EsisteCampo(*versioni, {QStringLiteral("key1"), QStringLiteral("anno"),
                                                QStringLiteral("build")}))
                        for (const QVariantList& r : ex.Seleziona(
                                 QStringLiteral("select key1, anno, build from tbl_app_version"), {}))
                            contenuto->Versioni.append(
                                {r.value(0).toString(), r.value(1).toString(), r.value(2).toString()});
                    contenuto->Contrassegno = DialettoSQLite().ContrassegnoDatabase(ex);
                }
            } catch (const EErroreDB&) {
                integro = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connessione);
    if (!integro) throw EErroreDB(Danneggiato(nome));
    if (!estranei.isEmpty()) {
        QStringList elenco = estranei.mid(0, 5);
        if (estranei.size() > 5) elenco << QStringLiteral("...");
        throw EErroreDB(QStringLiteral("Il file ") + nome +
                        QStringLiteral(" contiene oggetti estranei al database: non è un backup di questo "
                                       "programma e non viene ripristinato.") +
                        CRLF + QStringLiteral("Oggetti estranei: ") + elenco.join(QStringLiteral("; ")));
    }
    if (!rifiuto.isEmpty())
        throw EErroreDB(QStringLiteral("Il file ") + nome +
                        QStringLiteral(" non è un backup di un database di questo programma: ") + rifiuto);
}

// A new database file, made by the program's own statements from the
// structure of the verified copy of a backup, and filled with the copy's rows
// only: nothing the copy's catalogue says (a default, a check, an index on
// an expression) is made or run, in one transaction. nome: the user's file,
// as the messages name it.
void CostruisciDatabase(const QString& copia, const QString& nuovo, const TContenutoSQLite& contenuto,
                        const QString& nome, const TProgressCallBack& cb) {
    const TStrutturaBackup& s = contenuto.Struttura;
    const QStringList tabelle = IstruzioniTabelle(DialettoSQLite(), QString(), s);
    const QStringList indici = IstruzioniIndici(QString(), s);
    const QString connessione =
        QStringLiteral("iva_ripristino_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString errore;
    QString tabellaInCorso;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connessione);
        db.setDatabaseName(nuovo);
        const auto esegui = [&](const QString& sql, const QVariantList& valori = {}) {
            QSqlQuery q(db);
            bool ok = q.prepare(sql);
            for (const QVariant& v : valori)
                q.addBindValue(v);
            ok = ok && q.exec();
            if (!ok) throw EErroreDB(q.lastError().text());
        };
        try {
            if (!db.open()) throw EErroreDB(db.lastError().text());
            TEsecutoreConnessione ex(db);
            DialettoSQLite().PreparaSessione(db, ex);
            // The file takes the data's place only once whole: no journal of its own.
            ex.Seleziona(QStringLiteral("pragma journal_mode = off"), {});
            esegui(QStringLiteral("pragma synchronous = off"));
            esegui(QStringLiteral("attach database ? as backup"), {copia});
            esegui(QStringLiteral("begin"));
            for (const QString& sql : tabelle)
                esegui(sql);
            int fatte = 0;
            for (auto t = s.Campi.constBegin(); t != s.Campi.constEnd(); ++t) {
                Avanza(cb, QStringLiteral("Ripristino tabelle in corso..."), fatte++, int(s.Campi.size()));
                QStringList colonne;
                for (const TCampoDef& c : *t)
                    colonne << c.Nome;
                const QString elenco = colonne.join(QStringLiteral(", "));
                tabellaInCorso = t.key();
                esegui(QStringLiteral("insert into main.") + t.key() + QStringLiteral(" (") + elenco +
                       QStringLiteral(") select ") + elenco + QStringLiteral(" from backup.") + t.key());
            }
            tabellaInCorso.clear();
            for (const QString& sql : indici)
                esegui(sql);
            DialettoSQLite().ScriviContrassegnoDatabase(ex, contenuto.Contrassegno);
            esegui(QStringLiteral("commit"));
            esegui(QStringLiteral("detach database backup"));
        } catch (const EErroreDB& e) {
            errore = e.Messaggio();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connessione);
    if (errore.isEmpty()) return;
    throw EErroreDB(QStringLiteral("Il backup ") + nome + QStringLiteral(" non può essere ripristinato: ") +
                    (tabellaInCorso.isEmpty()
                         ? QStringLiteral("il database non si ricostruisce con le tabelle del programma.")
                         : QStringLiteral("i dati della tabella ") + tabellaInCorso +
                               QStringLiteral(" non rispettano le colonne previste dal programma.")) +
                    CRLF + QStringLiteral("Dettaglio: ") + errore);
}

} // namespace

void BackupSQLite(const QString& nomeDatabase, const QString& file, bool verifica,
                  const TProgressCallBack& cb) {
    const QString dati = DialettoSQLite().NomeFile(nomeDatabase);
    if (!QFileInfo::exists(dati)) throw EErroreDB(QStringLiteral("Database non trovato: ") + nomeDatabase);
    const QString parziale = file + QStringLiteral(".parziale");
    Rimuovi(parziale);
    try {
        // The copy is its owner's only while it is filled, as afterwards, and
        // never written through a link that appears at its name.
        ::close(CreaFileDiLavoro(parziale));
        {
            TFileSQLite src(dati, SQLITE_OPEN_READWRITE);
            TFileSQLite dst(parziale, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
            // The new file takes its name only once whole and verified: it
            // needs no journal of its own, and one flush at the end.
            dst.Esegui("pragma journal_mode = off");
            dst.Esegui("pragma synchronous = off");
            // One read transaction for the whole copy: the other connections
            // keep writing and the copy is the database as it was now.
            src.Esegui("begin");
            src.Esegui("select count(*) from sqlite_master");
            CopiaPagine(dst.H(), src.H(), cb,
                        QStringLiteral("Backup database: ") + nomeDatabase + QStringLiteral(" in corso..."));
            src.Esegui("commit");
        }
        SalvaSuDisco(parziale);
        if (verifica) {
            Avanza(cb, QStringLiteral("Verifica backup in corso..."), 0, 0);
            VerificaFileSQLite(parziale, file);
        }
        QFile::remove(parziale + QStringLiteral("-wal"));
        QFile::remove(parziale + QStringLiteral("-shm"));
        Pubblica(parziale, file);
    } catch (...) {
        Rimuovi(parziale);
        throw;
    }
}

void RestoreSQLite(const QString& nomeDatabase, const QString& file, const TProgressCallBack& cb) {
    const QString dati = DialettoSQLite().NomeFile(nomeDatabase);
    // The work files, beside the data file: the copy of the backup, which is
    // what is checked and read, so that a file changed meanwhile cannot slip
    // past the checks, and the database made from it. Those left by a restore
    // that was killed are of no use to anybody: they go before anything else.
    const QString copia = dati + QStringLiteral(".ripristino");
    const QString nuovo = dati + QStringLiteral(".ripristino-nuovo");
    Rimuovi(copia);
    Rimuovi(nuovo);
    Avanza(cb, QStringLiteral("Verifica file di backup in corso..."), 0, 0);
    ControllaImpronta(file);
    ControllaIntestazioneSQLite(file, file);
    try {
        {
            QFile destinazione;
            const int fd = CreaFileDiLavoro(copia);
            if (!destinazione.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                throw EInOutError(QStringLiteral("Impossibile copiare il file: ") + file);
            }
            QFile origine(file);
            if (!origine.open(QIODevice::ReadOnly))
                throw EInOutError(QStringLiteral("Impossibile copiare il file: ") + file);
            QByteArray blocco(1 << 20, Qt::Uninitialized);
            for (qint64 n; (n = origine.read(blocco.data(), blocco.size())) != 0;)
                if (n < 0 || destinazione.write(blocco.constData(), n) != n)
                    throw EInOutError(QStringLiteral("Impossibile copiare il file: ") + file);
        }
        // The messages name the user's file.
        TContenutoSQLite contenuto;
        VerificaFileSQLite(copia, file, &contenuto);
        ControllaDatabaseProgramma(contenuto.Tabelle, contenuto.Versioni, file);
        ::close(CreaFileDiLavoro(nuovo));
        CostruisciDatabase(copia, nuovo, contenuto, file, cb);
        Rimuovi(copia);
        // The new database replaces the current one in one transaction of the
        // engine: a failure or a killed process leaves it as it was.
        {
            TFileSQLite src(nuovo, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
            const bool nuovoDatabase = !QFileInfo::exists(dati);
            if (nuovoDatabase && !CreaFilePrivato(dati))
                throw EInOutError(QStringLiteral("Impossibile creare il file: ") + dati);
            TFileSQLite dst(dati, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            if (nuovoDatabase) dst.Esegui("pragma journal_mode = wal");
            CopiaPagine(dst.H(), src.H(), cb,
                        QStringLiteral("Sostituzione database: ") + nomeDatabase +
                            QStringLiteral(" in corso..."));
        }
        Rimuovi(nuovo);
    } catch (...) {
        Rimuovi(copia);
        Rimuovi(nuovo);
        throw;
    }
}
