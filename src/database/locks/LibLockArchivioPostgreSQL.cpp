// The lock store of a PostgreSQL server: a table in the data database, its
// writes under an advisory lock, its rows kept alive by a lease.

#include "database/LibLockArchivio.h"

#include "database/LibDBDriverLibpq.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBLibpq.h"
#include "database/LibDBLimiteRisposta.h"
#include "database/LibDBMotori.h"
#include "database/LibDBPostgreSQL.h"
#include "database/LibDBRifiutiServer.h"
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

// The store's first message (its settings and the first try for a token),
// sent by the thread of the early open as soon as the connection is there:
// the server answers it while the start opens the data connection.
struct TPrimoMessaggio {
    QString Tabella; // the lock table the start expects, as the catalogue knows it
    qint32 Classe = 0;
    qint32 Token = 0;
    bool Inviato = false; // answered without an error
    bool Preso = false;   // the token's advisory lock is this session's
    bool Pronta = false;  // the tables are already as this version makes them
};

void InviaPrimoMessaggio(const QSqlDatabase& db, TPrimoMessaggio& primo);

// The connection opened ahead for the next store (PreapriConnessioneLocks).
// Used from the program's main thread only; the open itself runs on the
// thread, which hands the driver to the main thread when done.
struct TPreapertura {
    std::thread Filo;
    TDBParams Parametri;
    QString Nome;
    bool Aperta = false;   // written by the thread, read after the join
    TPrimoMessaggio Primo; // the same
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
// its open failed. The caller owns its name from here on; primo, when
// given, receives what the first message sent on it found.
QSqlDatabase AttendiPreapertura(TPrimoMessaggio* primo = nullptr) {
    TPreapertura* p = std::exchange(Preapertura(), nullptr);
    if (!p) return QSqlDatabase();
    p->Filo.join();
    QSqlDatabase db;
    if (p->Aperta) db = QSqlDatabase::database(p->Nome, false);
    if (!db.isValid() || !db.isOpen()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(p->Nome);
    } else if (primo) {
        *primo = p->Primo;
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
    // The store the start opens next is the one of these settings' database.
    if (TDialettoDB::IsNomeValido(params.Database))
        p->Primo.Tabella = QStringLiteral("locks_") + params.Database.toLower();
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
            if (p->Aperta && !p->Primo.Tabella.isEmpty()) {
                try {
                    InviaPrimoMessaggio(db, p->Primo);
                } catch (...) {
                    p->Primo.Inviato = false;
                }
                // A message that failed may have left the token's lock
                // taken, which would count as a manager present: the store
                // opens a connection of its own, whose first message says
                // what is wrong.
                if (!p->Primo.Inviato) {
                    db.close();
                    p->Aperta = false;
                }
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
                  Sql(QStringLiteral("update $T set contatto = now() where titolare = ? returning sezione"),
                      m_tabella),
                  m_avvisi, m_durata) {
        m_chiaveSemaforo = qFromBigEndian<qint64>(Impronta(tabella).constData());
        m_classeTitolari = ClasseTitolari(tabella);
    }
    ~TArchivioLocksPostgreSQL() override { Chiudi(); }

    void Apri() override {
        ChiudiConnessione();
        TPrimoMessaggio primo;
        if (PrendiPreaperta(primo)) {
            // Opened meanwhile by the start (PreapriConnessioneLocks).
        } else {
            m_nomeConnessione = NuovoNomeConnessione();
            m_db = NuovaConnessione(m_nomeConnessione);
        }
        // A log-in the server refused is not tried again until the user
        // gives another (AccessiRifiutati).
        QString rifiuto;
        const bool rifiutato = !m_db.isOpen() && AccessiRifiutati::GiaRifiutato(m_db, &rifiuto);
        if (rifiutato || (!m_db.isOpen() && !m_db.open())) {
            if (!rifiutato) AccessiRifiutati::NotaAperturaFallita(m_db);
            const QString errore = rifiutato ? rifiuto : m_db.lastError().text();
            ChiudiConnessione();
            const TRifiutoServer causa = rifiutato ? TRifiutoServer::Accesso : RifiutoDaTesto(errore);
            m_accessoRifiutato = causa == TRifiutoServer::Accesso ? errore : QString();
            if (causa == TRifiutoServer::Accesso || causa == TRifiutoServer::Connessioni)
                throw EErroreDB(SpiegaRifiuto(causa, m_utente).join(QStringLiteral("\r\n")) +
                                QStringLiteral("\r\n\r\nDettaglio:\r\n") + errore);
            throw EErroreDB(QStringLiteral("Impossibile aprire la connessione dei lock: ") + errore);
        }
        m_accessoRifiutato.clear();
        // The first message sent ahead serves a store of that table only
        // opened for the first time; a token it took for another goes back,
        // or it would count as a manager present.
        const bool primoServe = primo.Inviato && primo.Tabella == m_nomeSemplice && m_titolare.isEmpty();
        if (primo.Preso && !primoServe)
            Seleziona(QStringLiteral("select pg_advisory_unlock(?, ?)"), {primo.Classe, primo.Token});
        if (m_titolare.isEmpty()) {
            if (primoServe) {
                if (primo.Preso) m_titolare = QString::number(primo.Token);
                m_tabellaPronta = primo.Pronta;
            }
            // A token no live manager has: the session advisory lock on it marks
            // this manager's presence for as long as the connection lasts.
            for (int i = primoServe ? 1 : 0; i < 100 && m_titolare.isEmpty(); ++i) {
                const qint32 token = NuovoToken();
                bool preso = false;
                if (i == 0) {
                    QSqlQuery q;
                    EseguiMessaggio(
                        PrimoMessaggio(m_nomeSemplice, m_avvisi, m_classeTitolari, token, *m_db.driver()), q);
                    preso = q.next() && q.value(0).toBool();
                    m_tabellaPronta = q.isValid() && q.value(1).toBool();
                    q.finish();
                } else {
                    // Both numbers are the program's own, never a user's text.
                    const QString prova = QStringLiteral("select pg_try_advisory_lock(%1, %2)")
                                              .arg(m_classeTitolari)
                                              .arg(token);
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
            Esegui(Impostazioni().join(QStringLiteral("; ")));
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

public:
    // No statement may wait without end on a catalogue lock. The server's
    // notes ("already exists, skipping") say nothing to a user and would go
    // to the program's output at every start.
    static QStringList Impostazioni() {
        return {QStringLiteral("set lock_timeout = 5000"), QStringLiteral("set client_encoding = 'UTF8'"),
                QStringLiteral("set client_min_messages = warning")};
    }

    static qint32 NuovoToken() {
        return static_cast<qint32>(QRandomGenerator::system()->bounded(1, 0x7FFFFFFF));
    }

    static qint32 ClasseTitolari(const QString& tabella) {
        return qFromBigEndian<qint32>(Impronta(tabella).constData() + 8) & 0x7FFFFFFF;
    }

    // The settings with the first try for the token, in one message; with
    // it, whether the tables are already as this version makes them: then
    // the start makes nothing. Its one row: taken, ready.
    static QStringList PrimoMessaggio(const QString& nomeSemplice, const QString& avvisi, qint32 classe,
                                      qint32 token, const QSqlDriver& driver) {
        // Both numbers are the program's own, never a user's text.
        return Impostazioni()
               << QStringLiteral("select pg_try_advisory_lock(%1, %2), ").arg(classe).arg(token) +
                      SqlTabellePronte(nomeSemplice, avvisi, driver);
    }

    static QString NomeAvvisiTabella(const QString& tabella) {
        return NomeAvvisi(QStringLiteral("public.") + tabella);
    }

private:
    // Whether the lock table has every column of this version and survives
    // a crash, and the notices' table is there: an expression of literals.
    static QString SqlTabellePronte(const QString& nomeSemplice, const QString& avvisi,
                                    const QSqlDriver& driver) {
        QVariantList valori{nomeSemplice};
        QStringList segnaposti;
        for (const QString& c : ColonneTabellaLocks()) {
            valori << c;
            segnaposti << QStringLiteral("?");
        }
        valori << avvisi;
        const QString testo =
            QStringLiteral("(select count(distinct a.attname) from pg_attribute a join pg_class c on c.oid = "
                           "a.attrelid where c.relnamespace = 'public'::regnamespace and c.relname = ? and "
                           "c.relkind in ('r', 'p') and c.relpersistence = 'p' and a.attnum > 0 and not "
                           "a.attisdropped and a.attname::text in (") +
            segnaposti.join(QStringLiteral(", ")) +
            QStringLiteral(")) = %1 and to_regclass(?) is not null").arg(ColonneTabellaLocks().size());
        int n = 0;
        return TDialettoDB::ConValoriLetterali(TDialettoDB::SegnapostiNumerati(testo, n), valori, driver);
    }

    // The connection opened ahead, when it logs in as this store would;
    // primo receives what its first message found.
    bool PrendiPreaperta(TPrimoMessaggio& primo) {
        QSqlDatabase db = AttendiPreapertura(&primo);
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

    bool LeaseForseScaduto(const QStringList& tenute,
                           std::chrono::steady_clock::time_point scritteDal) const override {
        return m_lease.ForseScaduto(tenute, scritteDal);
    }

    void RinnovaContatto() override {
        const auto inviato = std::chrono::steady_clock::now();
        const auto righe = Seleziona(
            Sql(QStringLiteral("update $T set contatto = now() where titolare = ? returning sezione"),
                m_tabella),
            {m_titolare});
        QStringList sezioni;
        for (const QVariantList& r : righe)
            sezioni << r.value(0).toString();
        m_lease.Rinnovato(inviato, sezioni);
    }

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

void InviaPrimoMessaggio(const QSqlDatabase& db, TPrimoMessaggio& primo) {
    using TArchivio = TArchivioLocksPostgreSQL;
    primo.Classe = TArchivio::ClasseTitolari(primo.Tabella);
    primo.Token = TArchivio::NuovoToken();
    const QStringList istruzioni = TArchivio::PrimoMessaggio(
        primo.Tabella, TArchivio::NomeAvvisiTabella(primo.Tabella), primo.Classe, primo.Token, *db.driver());
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const TLimiteRisposta limite(db, LimiteRispostaServer());
    bool ok = q.exec(istruzioni.join(QStringLiteral("; ")));
    for (qsizetype i = 1; ok && i < istruzioni.size(); ++i)
        ok = q.nextResult();
    if (!ok || !q.next()) return;
    primo.Preso = q.value(0).toBool();
    primo.Pronta = q.value(1).toBool();
    primo.Inviato = true;
}

} // namespace

std::unique_ptr<TArchivioLocks> CreaArchivioLocksPostgreSQL(const QSqlDatabase& sessione,
                                                            const QString& tabella) {
    return std::make_unique<TArchivioLocksPostgreSQL>(sessione, tabella);
}
