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
#include "database/LibLockNomi.h"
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
    // Whatever another workstation or an earlier version wrote, it is
    // shown on one line and bounded.
    s.NomeUtente = NomeMostrabile(q.value(2).toString());
    s.Computer = NomeMostrabile(q.value(3).toString());
    s.Sigla = q.value(4).toString();
    s.Applicazione = NomeMostrabile(q.value(5).toString());
    s.Anno = NomeMostrabile(q.value(6).toString());
    s.Info = q.value(7).toString();
    s.Shared = q.value(8).toInt() != 0;
    s.Titolare = q.value(9).toString();
    s.Pid = q.value(10).toLongLong();
    s.Host = q.value(11).toString();
    s.Utente = NomeMostrabile(q.value(12).toString());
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
    const TSezioneLock n = SezioneMostrabile(s);
    Scrivi(
        Sql(QStringLiteral("insert into $T (sezione, nomeutente, computer, sigla, applicazione, anno, "
                           "info, shared, titolare, pid, host, utente, contatto) values (?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?, ?, ") +
                SqlAdesso() + QStringLiteral(")"),
            m_tabella),
        {testo(n.Sezione), testo(n.NomeUtente), testo(n.Computer), testo(n.Sigla), testo(n.Applicazione),
         testo(n.Anno), testo(n.Info), n.Shared ? 1 : 0, m_titolare, m_pid, m_hostProcesso, testo(n.Utente)});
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
