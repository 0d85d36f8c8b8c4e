#include "database/LibLockArchivio.h"

#include "database/LibDBDriverLibpq.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBLibpq.h"
#include "database/LibDBLimiteRisposta.h"
#include "database/LibDBMotori.h"
#include "database/LibDBPostgreSQL.h"
#include "database/LibDBSQLite.h"
#include "database/LibLockAvvisi.h"
#include "database/LibLockLease.h"
#include "framework/LibAttesa.h"
#include "framework/LibPermessi.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sqlite3.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

QString Sql(const QString& testo, const QString& tabella) {
    return QString(testo).replace(QStringLiteral("$T"), tabella);
}

// The columns of a row as Leggi reads them, after the row identity.
const QString COLONNE_LETTE = QStringLiteral(
    "sezione, nomeutente, computer, sigla, applicazione, anno, info, shared, titolare, pid, host, utente, "
    "contatto");

} // namespace

const QStringList& ColonneTabellaLocks() {
    static const QStringList colonne{
        QStringLiteral("id"),       QStringLiteral("sezione"), QStringLiteral("nomeutente"),
        QStringLiteral("computer"), QStringLiteral("sigla"),   QStringLiteral("applicazione"),
        QStringLiteral("anno"),     QStringLiteral("info"),    QStringLiteral("shared"),
        QStringLiteral("titolare"), QStringLiteral("pid"),     QStringLiteral("host"),
        QStringLiteral("utente"),   QStringLiteral("contatto")};
    return colonne;
}

int DurataLeaseLocks() {
    constexpr int predefinita = 120;
    bool ok = false;
    const int secondi = qEnvironmentVariableIntValue("IVA_DURATA_LOCK", &ok);
    if (!ok) return predefinita;
    return std::clamp(secondi, 2, 86400);
}

TArchivioLocks::~TArchivioLocks() = default;

QString TArchivioLocks::NuovoNomeConnessione() {
    static std::atomic<int> contatore{0};
    return QStringLiteral("iva_locks_%1").arg(++contatore);
}

// Statements with values are prepared once for the life of the connection:
// each lock operation runs the same few of them, and on the server a prepare
// per call would triple the round trips.
QSqlQuery& TArchivioLocks::Lancia(const QString& sql, const QVariantList& valori, QSqlQuery& temporanea) {
    if (!m_db.isOpen()) throw EErroreDB(QStringLiteral("Connessione della tabella dei lock non aperta"));
    // What was written before goes first, in the order written.
    if (!m_sospese.isEmpty()) InviaSospese({});
    m_prelette.reset();
    m_avvisiLetti.reset();
    auto errore = [&](const QSqlError& e) {
        return EErroreDB(e.text() + QStringLiteral("\r\nSQL: ") + sql, edGenerico, e.nativeErrorCode());
    };
    if (valori.isEmpty()) {
        temporanea = QSqlQuery(m_db);
        temporanea.setForwardOnly(true);
        const TLimiteRisposta limite(m_db, LimiteRispostaServer());
        if (!temporanea.exec(sql)) throw errore(temporanea.lastError());
        return temporanea;
    }
    auto it = m_preparate.find(sql);
    if (it == m_preparate.end() && m_db.driver()->dbmsType() == QSqlDriver::PostgreSQL &&
        ++m_esecuzioniLetterali[sql] <= ESECUZIONI_LETTERALI) {
        // The first runs of a text go as one message with the values written
        // by the driver's own quoting: its prepare and release would cost two
        // more round trips to the server. A text that keeps coming back is
        // prepared.
        int segnaposti = 0;
        const QString numerato = TDialettoDB::SegnapostiNumerati(sql, segnaposti);
        if (!numerato.isEmpty() && segnaposti == valori.size()) {
            temporanea = QSqlQuery(m_db);
            temporanea.setForwardOnly(true);
            const TLimiteRisposta limite(m_db, LimiteRispostaServer());
            if (!temporanea.exec(TDialettoDB::ConValoriLetterali(numerato, valori, *m_db.driver())))
                throw errore(temporanea.lastError());
            return temporanea;
        }
    }
    if (it == m_preparate.end()) {
        auto q = std::make_unique<QSqlQuery>(m_db);
        q->setForwardOnly(true);
        if (!q->prepare(sql)) throw errore(q->lastError());
        it = m_preparate.emplace(sql, std::move(q)).first;
    }
    QSqlQuery& q = *it->second;
    for (int i = 0; i < valori.size(); ++i)
        q.bindValue(i, valori[i]);
    const TLimiteRisposta limite(m_db, LimiteRispostaServer());
    if (!q.exec()) {
        const QSqlError e = q.lastError();
        q.finish();
        throw errore(e);
    }
    return q;
}

void TArchivioLocks::Esegui(const QString& sql, const QVariantList& valori) {
    QSqlQuery temporanea;
    Lancia(sql, valori, temporanea).finish();
}

QList<QVariantList> TArchivioLocks::Seleziona(const QString& sql, const QVariantList& valori) {
    QSqlQuery temporanea;
    QSqlQuery& q = Lancia(sql, valori, temporanea);
    const QList<QVariantList> righe = LeggiRighe(q);
    // A statement left open would keep the engine's read snapshot.
    q.finish();
    return righe;
}

QStringList TArchivioLocks::ColonneEsistenti() {
    QStringList colonne;
    for (const QVariantList& r : Seleziona(SqlColonne(), {m_nomeSemplice}))
        colonne << r.value(0).toString().toLower();
    return colonne;
}

bool TArchivioLocks::ConnessioneValida() noexcept {
    if (!m_db.isOpen()) return false;
    QSqlQuery q(m_db);
    const TLimiteRisposta limite(m_db, LimiteRispostaServer());
    return q.exec(QStringLiteral("select 1"));
}

bool TArchivioLocks::EsisteTabella() {
    return !ColonneEsistenti().isEmpty();
}

void TArchivioLocks::CreaTabella() {
    QStringList esistenti;
    if (RinviaScritture()) {
        // On a server one message: the columns as they are before, then
        // both tables made where missing.
        int segnaposti = 0;
        const QString colonne = TDialettoDB::ConValoriLetterali(
            TDialettoDB::SegnapostiNumerati(SqlColonne(), segnaposti), {m_nomeSemplice}, *m_db.driver());
        const QStringList istruzioni{colonne,
                                     QString(SqlCreaAvvisi()).replace(QStringLiteral("$A"), m_avvisi),
                                     Sql(SqlCreaTabella(), m_tabella)};
        if (!m_sospese.isEmpty()) InviaSospese({});
        m_prelette.reset();
        m_avvisiLetti.reset();
        QSqlQuery q(m_db);
        const TLimiteRisposta limite(m_db, LimiteRispostaServer());
        bool ok = q.exec(istruzioni.join(QStringLiteral("; ")));
        while (ok && q.next())
            esistenti << q.value(0).toString().toLower();
        for (qsizetype i = 1; ok && i < istruzioni.size(); ++i)
            ok = q.nextResult();
        if (!ok)
            throw EErroreDB(q.lastError().text() + QStringLiteral("\r\nSQL: ") +
                                istruzioni.join(QStringLiteral("; ")),
                            edGenerico, q.lastError().nativeErrorCode());
        q.finish();
        if (esistenti.isEmpty()) return;
    } else {
        Esegui(QString(SqlCreaAvvisi()).replace(QStringLiteral("$A"), m_avvisi));
        esistenti = ColonneEsistenti();
        if (esistenti.isEmpty()) {
            Esegui(Sql(SqlCreaTabella(), m_tabella));
            return;
        }
    }
    // A damaged table, or one made by an earlier version, gains what it
    // lacks in place: the rows it holds are other workstations' locks.
    for (const QString& c : ColonneTabellaLocks())
        if (!esistenti.contains(c)) {
            const QString tipo = TipoColonna(c);
            if (!tipo.isEmpty())
                Esegui(Sql(QStringLiteral("alter table $T add column %1 %2").arg(c, tipo), m_tabella));
        }
    AggiornaTabella();
}

QString TArchivioLocks::SqlLeggi(const QStringList& sezioni, bool letterali) const {
    QString condizione;
    if (!sezioni.isEmpty()) {
        QStringList valori;
        for (const QString& s : sezioni)
            valori << (letterali ? TDialettoDB::ValoreLetterale(*m_db.driver(), s) : QStringLiteral("?"));
        condizione = QStringLiteral(" where sezione in (") + valori.join(QStringLiteral(", ")) + u')';
    }
    return QStringLiteral("select %1, %2 from %3%4 order by %1")
        .arg(IdRiga(), COLONNE_LETTE, m_tabella, condizione);
}

TSezioneLock TArchivioLocks::SezioneDaRiga(const QSqlQuery& q) {
    TSezioneLock s;
    s.Id = q.value(0).toLongLong();
    s.Sezione = q.value(1).toString();
    s.NomeUtente = q.value(2).toString();
    s.Computer = q.value(3).toString();
    s.Sigla = q.value(4).toString();
    s.Applicazione = q.value(5).toString();
    s.Anno = q.value(6).toString();
    s.Info = q.value(7).toString();
    s.Shared = q.value(8).toInt() != 0;
    s.Titolare = q.value(9).toString();
    s.Pid = q.value(10).toLongLong();
    s.Host = q.value(11).toString();
    s.Utente = q.value(12).toString();
    s.Contatto = q.value(13).toDateTime();
    return s;
}

std::vector<TSezioneLock> TArchivioLocks::Leggi(const QStringList& soloSezioni) {
    // Read with the semaphore, and nothing written since.
    if (m_prelette && m_inSemaforo && m_sospese.isEmpty() && soloSezioni == m_sezioniPrelette) {
        std::vector<TSezioneLock> lette = std::move(*m_prelette);
        m_prelette.reset();
        return lette;
    }
    QVariantList valori;
    for (const QString& s : soloSezioni)
        valori << s;
    QSqlQuery temporanea;
    QSqlQuery& q = Lancia(SqlLeggi(soloSezioni, false), valori, temporanea);
    std::vector<TSezioneLock> sezioni;
    while (q.next())
        sezioni.push_back(SezioneDaRiga(q));
    // A statement left open would keep the engine's read snapshot.
    q.finish();
    return sezioni;
}

void TArchivioLocks::Inserisci(const TSezioneLock& s) {
    // A text not given (a lock taken with no information) is bound as NULL
    // by the drivers, which the table's NOT NULL columns refuse: it is
    // stored as the empty text it stands for.
    const auto testo = [](const QString& t) { return t.isNull() ? QStringLiteral("") : t; };
    Scrivi(
        Sql(QStringLiteral("insert into $T (sezione, nomeutente, computer, sigla, applicazione, anno, "
                           "info, shared, titolare, pid, host, utente, contatto) values (?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?, ?, ") +
                SqlAdesso() + QStringLiteral(")"),
            m_tabella),
        {testo(s.Sezione), testo(s.NomeUtente), testo(s.Computer), testo(s.Sigla), testo(s.Applicazione),
         testo(s.Anno), testo(s.Info), s.Shared ? 1 : 0, m_titolare, m_pid, m_hostProcesso, testo(s.Utente)});
}

void TArchivioLocks::EliminaRighe(const QList<qint64>& ids) {
    const QString sql = Sql(QStringLiteral("delete from $T where %1 = ?").arg(IdRiga()), m_tabella);
    for (qint64 id : ids)
        Scrivi(sql, {id});
}

int TArchivioLocks::ContaRighe() {
    const auto righe = Seleziona(Sql(QStringLiteral("select count(*) from $T"), m_tabella));
    return righe.isEmpty() ? 0 : righe.first().value(0).toInt();
}

void TArchivioLocks::ChiudiConnessione() noexcept {
    Annulla();
    m_tabellaPronta = false;
    m_preparate.clear();
    if (m_nomeConnessione.isEmpty()) return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_nomeConnessione);
    m_nomeConnessione.clear();
}

// ---------------------------------------------------------------------------
// SQLite

namespace {

class TArchivioLocksSQLite final : public TArchivioLocks {
public:
    TArchivioLocksSQLite(QString file, const QString& tabella)
        : TArchivioLocks(tabella, tabella), m_file(std::move(file)),
          m_cartellaProcessi(m_file + QStringLiteral(".d")) {}
    ~TArchivioLocksSQLite() override { Chiudi(); }

    void Apri() override {
        Chiudi();
        // The lock file and the processes' tokens live beside the data database
        // and, like it, are their owner's only from their creation.
        if (!CreaCartellaPrivata(m_cartellaProcessi))
            throw EErroreDB(QStringLiteral("Impossibile creare la cartella: ") + m_cartellaProcessi);
        SpazzaFileProcessi(QString());
        // The token file is locked under a provisional name and only then
        // renamed (the lock follows the file), so nobody ever finds a live
        // manager's token file unlocked and sweeps it away as a dead one's.
        const QString token =
            QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QChar(u'0'));
        const QString provvisorio = QDir(m_cartellaProcessi).filePath(PREFISSO_PROVVISORIO + token);
        m_fileProcesso = QDir(m_cartellaProcessi).filePath(token);
        if (!m_blocco.Blocca(provvisorio, false, true) || !QFile::rename(provvisorio, m_fileProcesso)) {
            m_blocco.Rilascia();
            QFile::remove(provvisorio);
            m_fileProcesso.clear();
            throw EErroreDB(QStringLiteral("Impossibile bloccare il file: ") + provvisorio);
        }
        m_titolare = token;
        m_pid = static_cast<qint64>(QCoreApplication::applicationPid());
        m_hostProcesso = QSysInfo::machineHostName();

        // Creating the file and switching it to WAL are done by one workstation
        // at a time: a peer that opens the new file while it is being switched
        // would otherwise make the switch fail. The first one makes and
        // switches it; the others find it in WAL already.
        TBloccoFile apertura;
        if (!BloccaApertura(apertura)) {
            Chiudi();
            throw EErroreDB(QStringLiteral("Impossibile aprire il file dei lock: ") + m_file +
                            QStringLiteral(" - un'altra postazione lo sta aprendo da troppo tempo"));
        }
        if (!CreaFilePrivato(m_file)) {
            Chiudi();
            throw EErroreDB(QStringLiteral("Impossibile creare il file dei lock: ") + m_file);
        }
        m_nomeConnessione = NuovoNomeConnessione();
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_nomeConnessione);
        m_db.setDatabaseName(m_file);
        // No wait inside the engine: the semaphore loop decides how long to wait.
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (!m_db.open()) {
            const QString errore = m_db.lastError().text();
            Chiudi();
            throw EErroreDB(QStringLiteral("Impossibile aprire il file dei lock: ") + m_file +
                            QStringLiteral(" - ") + errore);
        }
        // Locks die with their processes: losing the last commits to a power
        // failure loses nothing that would still be valid.
        // The switch to WAL needs the file to itself for a moment: it waits for
        // a workstation opening the file at the same time. Left in the old
        // journal mode, a commit would fail whenever another one is reading.
        bool wal = false;
        QString errore;
        {
            QSqlQuery q(m_db);
            q.exec(QStringLiteral("pragma busy_timeout = 10000"));
            // Some busy answers (another connection recovering or switching the
            // journal at that very moment) come back without the engine's busy
            // handler ever being called: those are retried here, in the same window.
            QElapsedTimer attesa;
            attesa.start();
            for (;;) {
                wal = q.exec(QStringLiteral("pragma journal_mode = wal")) && q.next() &&
                      q.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) == 0;
                errore = q.lastError().text();
                q.finish();
                if (wal || attesa.elapsed() > 10000) break;
                QThread::msleep(20);
            }
            q.exec(QStringLiteral("pragma busy_timeout = 0"));
            q.exec(QStringLiteral("pragma synchronous = normal"));
            // Every session adds its row at the start and takes it away at the
            // end: copying the log back into the file at every close, and
            // starting a new log at the next start, are the only writes the
            // disk has to confirm, twice per session for a few pages. The log
            // stays when the connection closes and is copied back once it
            // has grown to a hundred pages (the next opener reads it whole,
            // so it is kept short).
            q.exec(QStringLiteral("pragma wal_autocheckpoint = 100"));
        }
        if (wal) {
            const QVariant h = m_db.driver()->handle();
            if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
                if (sqlite3* db = *static_cast<sqlite3* const*>(h.data()))
                    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
        if (!wal) {
            Chiudi();
            throw EErroreDB(QStringLiteral("Impossibile aprire il file dei lock: ") + m_file +
                            QStringLiteral(" - ") + errore);
        }
    }

    void Chiudi() noexcept override {
        ChiudiConnessione();
        if (!m_fileProcesso.isEmpty()) {
            QFile::remove(m_fileProcesso);
            m_blocco.Rilascia();
            m_fileProcesso.clear();
        }
        m_titolare.clear();
    }

    bool TentaSemaforo() override {
        if (m_inSemaforo) return true;
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("begin immediate"))) {
            const QSqlError e = q.lastError();
            bool ok = false;
            const int codice = e.nativeErrorCode().toInt(&ok) & 0xFF;
            if (ok && (codice == 5 || codice == 6)) return false; // SQLITE_BUSY, SQLITE_LOCKED
            throw EErroreDB(e.text() + QStringLiteral("\r\nSQL: begin immediate"), edGenerico,
                            e.nativeErrorCode());
        }
        m_inSemaforo = true;
        return true;
    }

    bool SpazzaMorti(const QStringList& titolari) override {
        bool spazzati = false;
        const QString sql = Sql(QStringLiteral("delete from $T where titolare = ?"), m_tabella);
        for (const QString& t : titolari)
            if (t != m_titolare && !ProcessoVivo(t)) {
                Esegui(sql, {t});
                spazzati = true;
            }
        return spazzati;
    }

    bool EliminaTabellaSeUltimo() override {
        if (ContaRighe() != 0) return false;
        if (SpazzaFileProcessi(m_titolare) > 0) return false;
        Esegui(Sql(QStringLiteral("drop table if exists $T"), m_tabella));
        Esegui(QStringLiteral("drop table if exists ") + m_avvisi);
        return true;
    }

    QStringList TitolariVivi(const QStringList& titolari) override {
        QStringList vivi;
        for (const QString& t : titolari)
            if (ProcessoVivo(t)) vivi << t;
        return vivi;
    }

protected:
    QString SqlCreaTabella() const override {
        return QStringLiteral("create table if not exists $T (id integer primary key autoincrement, "
                              "sezione text not null default '', nomeutente text not null default '', "
                              "computer text not null default '', sigla text not null default '', "
                              "applicazione text not null default '', anno text not null default '', "
                              "info text not null default '', shared integer not null default 0, "
                              "titolare text not null default '', pid integer not null default 0, "
                              "host text not null default '', utente text not null default '', "
                              "contatto text not null default '')");
    }
    QString TipoColonna(const QString& colonna) const override {
        // The row identity is the rowid, which no table loses.
        if (colonna == QStringLiteral("id")) return QString();
        if (colonna == QStringLiteral("shared") || colonna == QStringLiteral("pid"))
            return QStringLiteral("integer not null default 0");
        return QStringLiteral("text not null default ''");
    }
    QString SqlCreaAvvisi() const override {
        return QStringLiteral(
            "create table if not exists $A (id integer primary key autoincrement, tipo text "
            "not null default '', titolare text not null default '', computer text not "
            "null default '', nomeutente text not null default '', utente text not null "
            "default '', applicazione text not null default '', momento text not null "
            "default '')");
    }
    QString SqlUltimoId() const override { return QStringLiteral("select last_insert_rowid()"); }
    QString SqlColonne() const override { return QStringLiteral("select name from pragma_table_info(?)"); }
    QString IdRiga() const override { return QStringLiteral("rowid"); }
    QString SqlAdesso() const override { return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"); }

private:
    // The exclusive lock under which a workstation opens the file, waited for
    // as long as a switch may take.
    bool BloccaApertura(TBloccoFile& blocco) const {
        const QString file = QDir(m_cartellaProcessi).filePath(NOME_APERTURA);
        QElapsedTimer attesa;
        attesa.start();
        while (!blocco.Blocca(file, false, true)) {
            if (attesa.elapsed() > ATTESA_APERTURA_MS) return false;
            QThread::msleep(5);
        }
        return true;
    }

    // Proof of life of a token: its file exists and somebody else holds its lock.
    bool ProcessoVivo(const QString& token) const {
        static const QRegularExpression valido(QStringLiteral("^[0-9a-f]{16}$"));
        if (!valido.match(token).hasMatch()) return false;
        if (token == m_titolare) return true;
        const QString file = QDir(m_cartellaProcessi).filePath(token);
        if (!QFileInfo::exists(file)) return false;
        TBloccoFile prova;
        if (!prova.Blocca(file, false, false)) return true;
        QFile::remove(file);
        return false;
    }

    // Removes the files of dead processes; answers how many other live ones remain.
    int SpazzaFileProcessi(const QString& proprio) const {
        int vivi = 0;
        const QDir cartella(m_cartellaProcessi);
        const QStringList files = cartella.entryList(QDir::Files);
        for (const QString& f : files) {
            if (f == proprio) continue;
            if (f.startsWith(PREFISSO_PROVVISORIO)) {
                // Left by a process that died between creating and renaming it;
                // a young one may still be on its way to its lock.
                const QString file = cartella.filePath(f);
                TBloccoFile prova;
                if (QFileInfo(file).lastModified().secsTo(QDateTime::currentDateTime()) > 60 &&
                    prova.Blocca(file, false, false))
                    QFile::remove(file);
                continue;
            }
            if (ProcessoVivo(f)) ++vivi;
        }
        return vivi;
    }

    static inline const QString PREFISSO_PROVVISORIO = QStringLiteral("nuovo-");
    // Not a token (tokens are 16 hexadecimal digits): never swept as a dead one's.
    static inline const QString NOME_APERTURA = QStringLiteral("apertura");
    static constexpr qint64 ATTESA_APERTURA_MS = 30000;

    QString m_file;
    QString m_cartellaProcessi;
    QString m_fileProcesso;
    TBloccoFile m_blocco;
};

// ---------------------------------------------------------------------------
// PostgreSQL

// The connection opened ahead for the next store (PreapriConnessioneLocks).
// Used from the program's main thread only; the open itself runs on the
// thread, which hands the driver to the main thread when done.
struct TPreapertura {
    std::thread Filo;
    TDBParams Parametri;
    QString Nome;
    bool Aperta = false; // written by the thread, read after the join
};

TPreapertura*& Preapertura() {
    // Never destroyed: a start that ends early must not meet a joinable
    // thread in a static's destructor.
    static TPreapertura* p = nullptr;
    return p;
}

QString NuovoNomePreapertura() {
    static std::atomic<int> contatore{0};
    return QStringLiteral("iva_locks_preaperta_%1").arg(++contatore);
}

// The opened connection, waited for; an invalid one when there is none or
// its open failed. The caller owns its name from here on.
QSqlDatabase AttendiPreapertura() {
    TPreapertura* p = std::exchange(Preapertura(), nullptr);
    if (!p) return QSqlDatabase();
    p->Filo.join();
    QSqlDatabase db;
    if (p->Aperta) db = QSqlDatabase::database(p->Nome, false);
    if (!db.isValid() || !db.isOpen()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(p->Nome);
    }
    delete p;
    return db;
}

} // namespace

void PreapriConnessioneLocks(const TDBParams& params) {
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    // The start opens it ahead as soon as it knows the settings, and asks
    // again once it has read them the ordinary way: the same settings keep
    // the connection already on its way.
    if (Preapertura() && Preapertura()->Parametri == params) return;
    ScartaConnessioneLocksPreaperta();
    std::shared_ptr<TDialettoDB> dialetto;
    try {
        dialetto = CreaDialettoDB(params.Motore);
        if (!dialetto || dialetto->DriverQt() != QStringLiteral("QPSQL")) return;
    } catch (...) {
        return;
    }
    // The client library is loaded on the thread (the driver's creation):
    // the start goes on meanwhile.
    auto* p = new TPreapertura;
    p->Parametri = params;
    p->Nome = NuovoNomePreapertura();
    QThread* principale = QThread::currentThread();
    p->Filo = std::thread([p, params, dialetto, principale] {
        {
            QSqlDatabase db;
            try {
                db = QSqlDatabase::addDatabase(CreaDriverLibpq(), p->Nome);
                dialetto->ConfiguraConnessione(db, params);
                p->Aperta = db.open();
            } catch (...) {
                p->Aperta = false;
            }
            if (db.driver()) db.driver()->moveToThread(principale);
        }
    });
    Preapertura() = p;
    // A start that ends before taking it waits for its thread on the way
    // out, rather than leaving it to meet the connections' registry gone.
    static const bool registrata = [] {
        qAddPostRoutine(&ScartaConnessioneLocksPreaperta);
        return true;
    }();
    Q_UNUSED(registrata);
}

void ScartaConnessioneLocksPreaperta() {
    QSqlDatabase db = AttendiPreapertura();
    if (!db.isValid()) return;
    const QString nome = db.connectionName();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(nome);
}

namespace {

// Advisory-lock keys derived from the table name with a hash that every
// workstation computes the same way, whatever its build.
QByteArray Impronta(const QString& tabella) {
    return QCryptographicHash::hash(QStringLiteral("locks:").append(tabella).toUtf8(),
                                    QCryptographicHash::Md5);
}

class TArchivioLocksPostgreSQL final : public TArchivioLocks {
public:
    // Only the session's parameters are kept: a handle on its connection would
    // outlive the session's own close.
    TArchivioLocksPostgreSQL(const QSqlDatabase& sessione, const QString& tabella)
        : TArchivioLocks(QStringLiteral("public.") + tabella, tabella), m_host(sessione.hostName()),
          m_porta(sessione.port()), m_database(sessione.databaseName()), m_utente(sessione.userName()),
          m_password(sessione.password()), m_opzioni(sessione.connectOptions()), m_durata(DurataLeaseLocks()),
          m_lease([this](const QString& nome) { return NuovaConnessione(nome); }, m_opzioni,
                  Sql(QStringLiteral("update $T set contatto = now() where titolare = ?"), m_tabella),
                  m_avvisi, m_durata) {
        const QByteArray h = Impronta(tabella);
        m_chiaveSemaforo = qFromBigEndian<qint64>(h.constData());
        m_classeTitolari = qFromBigEndian<qint32>(h.constData() + 8) & 0x7FFFFFFF;
    }
    ~TArchivioLocksPostgreSQL() override { Chiudi(); }

    void Apri() override {
        ChiudiConnessione();
        if (PrendiPreaperta()) {
            // Opened meanwhile by the start (PreapriConnessioneLocks).
        } else {
            m_nomeConnessione = NuovoNomeConnessione();
            m_db = NuovaConnessione(m_nomeConnessione);
        }
        if (!m_db.isOpen() && !m_db.open()) {
            const QString errore = m_db.lastError().text();
            ChiudiConnessione();
            throw EErroreDB(QStringLiteral("Impossibile aprire la connessione dei lock: ") + errore);
        }
        // No statement may wait without end on a catalogue lock. The
        // server's notes ("already exists, skipping") say nothing to a user
        // and would go to the program's output at every start. The settings
        // go with the first try for the token, in one message.
        const QString impostazioni = QStringLiteral(
            "set lock_timeout = 5000; set client_encoding = 'UTF8'; set client_min_messages = warning");
        if (m_titolare.isEmpty()) {
            // A token no live manager has: the session advisory lock on it marks
            // this manager's presence for as long as the connection lasts.
            for (int i = 0; i < 100 && m_titolare.isEmpty(); ++i) {
                const qint32 token = static_cast<qint32>(QRandomGenerator::system()->bounded(1, 0x7FFFFFFF));
                // Both numbers are the program's own, never a user's text.
                const QString prova =
                    QStringLiteral("select pg_try_advisory_lock(%1, %2)").arg(m_classeTitolari).arg(token);
                bool preso = false;
                if (i == 0) {
                    // With the first try, whether the tables are already as
                    // this version makes them: then the start makes nothing.
                    QSqlQuery q;
                    EseguiMessaggio(impostazioni.split(QStringLiteral("; "))
                                        << prova + QStringLiteral(", ") + SqlTabellePronte(),
                                    q);
                    preso = q.next() && q.value(0).toBool();
                    m_tabellaPronta = q.isValid() && q.value(1).toBool();
                    q.finish();
                } else {
                    const auto r = Seleziona(prova);
                    preso = !r.isEmpty() && r.first().value(0).toBool();
                }
                if (preso) m_titolare = QString::number(token);
            }
            if (m_titolare.isEmpty()) {
                ChiudiConnessione();
                throw EErroreDB(
                    QStringLiteral("Impossibile ottenere un identificativo di sessione per i lock"));
            }
        } else {
            // Opened again after the connection broke: the entries are still
            // this manager's, and its presence comes back with the token.
            Esegui(impostazioni);
            Seleziona(QStringLiteral("select pg_try_advisory_lock(?, ?)"),
                      {m_classeTitolari, m_titolare.toInt()});
        }
        // The client learnt the session's number when the connection opened.
        m_pid = 0;
        if (const Libpq::TFunzioni* pq = Libpq::SeCaricata(); pq && m_db.driver()) {
            const QVariant v = m_db.driver()->handle();
            if (v.isValid() &&
                (qstrcmp(v.typeName(), "PGconn*") == 0 || qstrcmp(v.typeName(), "pg_conn*") == 0))
                if (PGconn* c = *static_cast<PGconn* const*>(v.data())) m_pid = pq->PQbackendPID(c);
        }
        if (m_pid <= 0) {
            const auto r = Seleziona(QStringLiteral("select pg_backend_pid()"));
            m_pid = r.isEmpty() ? 0 : r.first().value(0).toLongLong();
        }
        m_hostProcesso = QSysInfo::machineHostName();
        m_lease.Avvia(m_titolare);
    }

    void Chiudi() noexcept override {
        // A server that has left the renewals without an answer would hold
        // every statement of the close (each prepared one is freed on the
        // server): the connection is cut, and the server ends the session
        // when it answers again.
        if (SecondiSenzaRisposta() >= SECONDI_SILENZIO_CHIUSURA) InterrompiSocket(SocketConnessione(m_db));
        m_lease.Ferma();
        // Closing the session gives back its advisory locks.
        ChiudiConnessione();
        m_titolare.clear();
    }

    void Scollega() noexcept override { ChiudiConnessione(); }

    int DurataLease() const override { return m_durata; }

    bool TentaSemaforo() override { return TentaSemaforoServer(m_chiaveSemaforo); }

    bool RinviaScritture() const override { return true; }

    bool SpazzaMorti(const QStringList& titolari) override {
        if (titolari.isEmpty()) return false;
        // A holder is alive while its newest renewal is younger than the
        // lease, judged on the server's clock, the same for every
        // workstation; a server that started again lately leaves every
        // holder the whole lease to come back. The delete looks at each
        // entry's lease again as it removes it: a renewal that came in
        // meanwhile keeps its entries.
        const auto r = Seleziona(
            Sql(QStringLiteral(
                    "delete from $T where titolare <> ? and greatest(contatto, pg_postmaster_start_time()) < "
                    "now() - cast(? as integer) * interval '1 second' and titolare in (select titolare from "
                    "$T group by titolare having greatest(max(contatto), pg_postmaster_start_time()) < now() "
                    "- cast(? as integer) * interval '1 second') returning id"),
                m_tabella),
            {m_titolare, m_durata, m_durata});
        return !r.isEmpty();
    }

    bool EliminaTabellaSeUltimo() override {
        // The entries left and the managers present, in one read.
        const auto r = Seleziona(
            Sql(QStringLiteral("select (select count(*) from $T), (") +
                    SqlTitolariPresenti(QStringLiteral("string_agg(objid::bigint::text, ' ')")) + u')',
                m_tabella),
            {static_cast<qint64>(m_classeTitolari)});
        if (r.isEmpty() || r.first().value(0).toLongLong() != 0) return false;
        for (const QString& t : r.first().value(1).toString().split(u' ', Qt::SkipEmptyParts))
            if (t != m_titolare) return false;
        // The notices' table stays: the next start reads only what comes
        // after its newest row, and making it again costs every start.
        // The drop goes with the commit.
        Scrivi(Sql(QStringLiteral("drop table if exists $T"), m_tabella), {});
        return true;
    }

    bool TabellaTenuta() const override { return true; }

    std::vector<TAvvisoLocks> AvvisiEPresenzeVive(QStringList& vivi) override {
        std::optional<QList<QVariantList>> righe = PrendiAvvisiLetti();
        if (!righe) righe = Seleziona(SqlAvvisiEPresenze(), ValoriAvvisiEPresenze());
        std::vector<TAvvisoLocks> avvisi;
        vivi.clear();
        for (const QVariantList& r : *righe) {
            avvisi.push_back(AvvisoDaRiga(r));
            if (r.value(8).toBool() && avvisi.back().Tipo == AVVISO_POSTAZIONE &&
                !vivi.contains(avvisi.back().Titolare))
                vivi << avvisi.back().Titolare;
        }
        return avvisi;
    }

    QStringList TitolariVivi(const QStringList& titolari) override {
        const QStringList presenti = TitolariPresenti();
        QStringList vivi;
        for (const QString& t : titolari)
            if (t == m_titolare || presenti.contains(t)) vivi << t;
        return vivi;
    }

protected:
    QString SqlAvvisiConConferma() const override {
        int segnaposti = 0;
        return TDialettoDB::ConValoriLetterali(
            TDialettoDB::SegnapostiNumerati(SqlAvvisiEPresenze(), segnaposti), ValoriAvvisiEPresenze(),
            *m_db.driver());
    }
    QString SqlCreaAvvisi() const override {
        return QStringLiteral(
            "create table if not exists $A (id bigint generated by default as identity primary "
            "key, tipo text not null default '', titolare text not null default '', computer "
            "text not null default '', nomeutente text not null default '', utente text not "
            "null default '', applicazione text not null default '', momento timestamptz "
            "not null default now())");
    }
    QString SqlUltimoId() const override { return QStringLiteral("select lastval()"); }
    QString SqlCreaTabella() const override {
        return QStringLiteral(
            "create table if not exists $T (id bigint generated by default as "
            "identity primary key, sezione text not null default '', nomeutente text not null "
            "default '', computer text not null default '', sigla text not null default '', "
            "applicazione text not null default '', anno text not null default '', info text "
            "not null default '', shared integer not null default 0, titolare text not null "
            "default '', pid bigint not null default 0, host text not null default '', utente text not "
            "null default '', contatto timestamptz not null default now())");
    }
    QString TipoColonna(const QString& colonna) const override {
        if (colonna == QStringLiteral("id")) return QStringLiteral("bigint generated by default as identity");
        if (colonna == QStringLiteral("shared")) return QStringLiteral("integer not null default 0");
        if (colonna == QStringLiteral("pid")) return QStringLiteral("bigint not null default 0");
        // The entries of an earlier version start their lease now.
        if (colonna == QStringLiteral("contatto"))
            return QStringLiteral("timestamptz not null default now()");
        return QStringLiteral("text not null default ''");
    }
    QString SqlColonne() const override {
        return QStringLiteral(
            "select a.attname::text from pg_attribute a join pg_class c on c.oid = "
            "a.attrelid where c.relnamespace = 'public'::regnamespace and c.relname = ? and "
            "c.relkind in ('r', 'p') and a.attnum > 0 and not a.attisdropped");
    }
    QString IdRiga() const override { return QStringLiteral("id"); }
    QString SqlAdesso() const override { return QStringLiteral("now()"); }
    // An earlier version made the table unlogged, which a server crash empties.
    void AggiornaTabella() override {
        const auto r = Seleziona(QStringLiteral("select c.relpersistence::text from pg_class c join "
                                                "pg_namespace n on n.oid = c.relnamespace where n.nspname = "
                                                "'public' and c.relname = ?"),
                                 {m_nomeSemplice});
        if (!r.isEmpty() && r.first().value(0).toString() == QStringLiteral("u"))
            Esegui(Sql(QStringLiteral("alter table $T set logged"), m_tabella));
    }

private:
    // Every notice, each row saying whether its writer's manager is present now.
    QString SqlAvvisiEPresenze() const {
        return SqlLeggiAvvisi(m_avvisi).replace(
            QStringLiteral(" from "), QStringLiteral(", titolare = ? or titolare in (") +
                                          SqlTitolariPresenti(QStringLiteral("objid::bigint::text")) +
                                          QStringLiteral(") from "));
    }
    QVariantList ValoriAvvisiEPresenze() const {
        return {m_titolare, static_cast<qint64>(m_classeTitolari), qint64(0)};
    }
    // Whether the lock table has every column of this version and survives
    // a crash, and the notices' table is there: an expression of literals.
    QString SqlTabellePronte() const {
        QVariantList valori{m_nomeSemplice};
        QStringList segnaposti;
        for (const QString& c : ColonneTabellaLocks()) {
            valori << c;
            segnaposti << QStringLiteral("?");
        }
        valori << m_avvisi;
        const QString testo =
            QStringLiteral("(select count(distinct a.attname) from pg_attribute a join pg_class c on c.oid = "
                           "a.attrelid where c.relnamespace = 'public'::regnamespace and c.relname = ? and "
                           "c.relkind in ('r', 'p') and c.relpersistence = 'p' and a.attnum > 0 and not "
                           "a.attisdropped and a.attname::text in (") +
            segnaposti.join(QStringLiteral(", ")) +
            QStringLiteral(")) = %1 and to_regclass(?) is not null").arg(ColonneTabellaLocks().size());
        int n = 0;
        return TDialettoDB::ConValoriLetterali(TDialettoDB::SegnapostiNumerati(testo, n), valori,
                                               *m_db.driver());
    }

    // The connection opened ahead, when it logs in as this store would.
    bool PrendiPreaperta() {
        QSqlDatabase db = AttendiPreapertura();
        if (!db.isValid()) return false;
        const QString nome = db.connectionName();
        if (db.hostName() != m_host || db.port() != m_porta || db.databaseName() != m_database ||
            db.userName() != m_utente || db.password() != m_password || db.connectOptions() != m_opzioni) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(nome);
            return false;
        }
        m_nomeConnessione = nome;
        m_db = db;
        return true;
    }

    // The client library's own connection: the Qt driver's open would cost
    // five more round trips, at every start and every reopening.
    QSqlDatabase NuovaConnessione(const QString& nome) const {
        QSqlDatabase db = QSqlDatabase::addDatabase(CreaDriverLibpq(), nome);
        db.setHostName(m_host);
        db.setPort(m_porta);
        db.setDatabaseName(m_database);
        db.setUserName(m_utente);
        db.setPassword(m_password);
        db.setConnectOptions(m_opzioni);
        return db;
    }

    // Tokens of the managers whose lock connection is open now: the
    // advisory locks the server holds for them.
    // A select of what over the advisory locks held for the managers, its
    // class of lock bound to its one "?".
    static QString SqlTitolariPresenti(const QString& cosa) {
        return QStringLiteral("select ") + cosa +
               QStringLiteral(" from pg_locks where locktype = 'advisory' and "
                              "objsubid = 2 and granted and classid::bigint = ? and database = "
                              "(select oid from pg_database where datname = current_database())");
    }

    QStringList TitolariPresenti() {
        QStringList vivi;
        const auto righe = Seleziona(SqlTitolariPresenti(QStringLiteral("objid::bigint")),
                                     {static_cast<qint64>(m_classeTitolari)});
        for (const QVariantList& r : righe)
            vivi << QString::number(r.value(0).toLongLong());
        return vivi;
    }

public:
    bool AvvisiLettiAParte(qint64 dopo, std::vector<TAvvisoLocks>& avvisi) override {
        return m_lease.AvvisiLettiAParte(dopo, avvisi);
    }

    int SecondiSenzaRisposta() const override { return m_lease.SecondiSenzaRisposta(); }

private:
    static constexpr int SECONDI_SILENZIO_CHIUSURA = 5;

    const QString m_host;
    const int m_porta;
    const QString m_database;
    const QString m_utente;
    const QString m_password;
    const QString m_opzioni;
    const int m_durata;
    qint64 m_chiaveSemaforo = 0;
    qint32 m_classeTitolari = 0;
    // The lease's renewals; the last member, so that it stops first.
    TRinnovoLease m_lease;
};

} // namespace

std::unique_ptr<TArchivioLocks> CreaArchivioLocksSQLite(const QString& fileLocks, const QString& tabella) {
    return std::make_unique<TArchivioLocksSQLite>(fileLocks, tabella);
}

std::unique_ptr<TArchivioLocks> CreaArchivioLocksPostgreSQL(const QSqlDatabase& sessione,
                                                            const QString& tabella) {
    return std::make_unique<TArchivioLocksPostgreSQL>(sessione, tabella);
}

// The dialects choose the store: the lock file lives beside the data file on
// SQLite, the table in the server database on PostgreSQL.
std::unique_ptr<TArchivioLocks> TDialettoSQLite::CreaArchivioLocks(const QSqlDatabase&,
                                                                   const QString& nomeDatabase) const {
    const QFileInfo dati(NomeFile(nomeDatabase));
    const QString nome = nomeDatabase.toLower();
    return CreaArchivioLocksSQLite(dati.dir().filePath(nome + QStringLiteral(".locks")),
                                   QStringLiteral("locks_") + nome);
}

std::unique_ptr<TArchivioLocks> TDialettoPostgreSQL::CreaArchivioLocks(const QSqlDatabase& sessione,
                                                                       const QString& nomeDatabase) const {
    return CreaArchivioLocksPostgreSQL(sessione, QStringLiteral("locks_") + Schema(nomeDatabase));
}
