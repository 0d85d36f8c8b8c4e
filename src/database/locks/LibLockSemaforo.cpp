// The semaphore of the lock store and the writes made under it: on a server
// the transaction, the semaphore and a read told beforehand go in one
// message, the writes with the commit in another.
#include "database/LibLockArchivio.h"

#include "database/LibDBDialetto.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBLimiteRisposta.h"

#include <QSqlDriver>
#include <QSqlError>

#include <utility>

bool TArchivioLocks::TentaSemaforoServer(qint64 chiave) {
    if (m_inSemaforo) return true;
    // On a network every exchange costs the workstation's round trip:
    // the transaction, the semaphore and the read told beforehand go to
    // the server in one message, the writes with the commit in another.
    if (m_preannuncio && m_db.isOpen()) {
        bool lettura = false;
        m_inSemaforo = true;
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        try {
            const QString messaggio =
                QStringLiteral("begin; select pg_try_advisory_xact_lock(%1); ").arg(chiave) +
                SqlLeggi(*m_preannuncio, true);
            const TLimiteRisposta limite(m_db, LimiteRispostaServer());
            if (!q.exec(messaggio) || !q.nextResult()) throw EErroreDB(q.lastError().text());
            const bool preso = q.next() && q.value(0).toBool();
            lettura = preso;
            if (!preso) {
                q = QSqlQuery();
                Annulla();
                return false;
            }
            if (!q.nextResult()) throw EErroreDB(q.lastError().text());
            std::vector<TSezioneLock> righe;
            while (q.next())
                righe.push_back(SezioneDaRiga(q));
            m_prelette = std::move(righe);
            m_sezioniPrelette = *m_preannuncio;
            return true;
        } catch (...) {
            q = QSqlQuery();
            Annulla();
            // A table missing or damaged is the plain read's to report
            // and mend: the semaphore is taken again without it.
            if (!lettura) throw;
        }
    }
    // The transaction and the semaphore in one message.
    m_inSemaforo = true;
    try {
        QSqlQuery q;
        EseguiMessaggio(
            {QStringLiteral("begin"), QStringLiteral("select pg_try_advisory_xact_lock(%1)").arg(chiave)}, q);
        const bool preso = q.next() && q.value(0).toBool();
        q = QSqlQuery();
        if (!preso) Annulla();
        return preso;
    } catch (...) {
        Annulla();
        throw;
    }
}

void TArchivioLocks::Scrivi(const QString& sql, const QVariantList& valori) {
    // Outside the semaphore no commit follows to carry the write.
    if (!RinviaScritture() || !m_inSemaforo) {
        Esegui(sql, valori);
        return;
    }
    if (!m_db.isOpen()) throw EErroreDB(QStringLiteral("Connessione della tabella dei lock non aperta"));
    // The values go into the text as the driver writes them into its own
    // executions: each "?" in one pass, so that no value is read again.
    int segnaposti = 0;
    const QString numerato = TDialettoDB::SegnapostiNumerati(sql, segnaposti);
    if (numerato.isEmpty() || segnaposti != valori.size()) {
        Esegui(sql, valori);
        return;
    }
    const QString testo = TDialettoDB::ConValoriLetterali(numerato, valori, *m_db.driver());
    m_prelette.reset();
    m_sospese << testo;
    m_sospeseTesti << sql;
}

void TArchivioLocks::EseguiMessaggio(const QStringList& istruzioni, QSqlQuery& q) {
    q = QSqlQuery(m_db);
    q.setForwardOnly(true);
    const auto errore = [&](const QSqlError& e) {
        return EErroreDB(e.text() + QStringLiteral("\r\nSQL: ") + istruzioni.join(QStringLiteral("; ")),
                         edGenerico, e.nativeErrorCode());
    };
    const TLimiteRisposta limite(m_db, LimiteRispostaServer());
    if (!q.exec(istruzioni.join(QStringLiteral("; ")))) throw errore(q.lastError());
    for (qsizetype i = 1; i < istruzioni.size(); ++i)
        if (!q.nextResult()) throw errore(q.lastError());
}

void TArchivioLocks::InviaSospese(const QStringList& coda, QList<QVariantList>* righe) {
    QStringList messaggio;
    messaggio.swap(m_sospese);
    QStringList testi;
    testi.swap(m_sospeseTesti);
    messaggio << coda;
    testi << coda;
    QSqlQuery q;
    try {
        EseguiMessaggio(messaggio, q);
        if (righe) *righe = LeggiRighe(q);
    } catch (const EErroreDB& e) {
        // The report names the statements, never the values written into them.
        q = QSqlQuery();
        const qsizetype sql = e.Messaggio().indexOf(QStringLiteral("\r\nSQL: "));
        throw EErroreDB((sql < 0 ? e.Messaggio() : e.Messaggio().left(sql)) + QStringLiteral("\r\nSQL: ") +
                            testi.join(QStringLiteral("; ")),
                        e.Tipo(), e.CodiceNativo());
    }
}

void TArchivioLocks::Conferma() {
    if (!m_inSemaforo) return;
    try {
        m_prelette.reset();
        // The notices' read told beforehand follows the commit, outside the
        // semaphore, in the same message.
        const QString avvisi = std::exchange(m_avvisiConConferma, false) ? SqlAvvisiConConferma() : QString();
        if (!avvisi.isEmpty()) {
            QList<QVariantList> righe;
            InviaSospese({QStringLiteral("commit"), avvisi}, &righe);
            m_avvisiLetti = std::move(righe);
        } else if (m_sospese.isEmpty()) {
            Esegui(QStringLiteral("commit"));
        } else {
            InviaSospese({QStringLiteral("commit")});
        }
        m_inSemaforo = false;
    } catch (...) {
        Annulla();
        throw;
    }
}

void TArchivioLocks::Annulla() noexcept {
    m_sospese.clear();
    m_sospeseTesti.clear();
    m_prelette.reset();
    m_avvisiConConferma = false;
    if (!m_inSemaforo) return;
    m_inSemaforo = false;
    if (!m_db.isOpen()) return;
    QSqlQuery q(m_db);
    const TLimiteRisposta limite(m_db, LimiteRispostaServer());
    q.exec(QStringLiteral("rollback"));
}
