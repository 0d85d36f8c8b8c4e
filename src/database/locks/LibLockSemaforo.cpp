// The semaphore of the lock store and the writes made under it: on a server
// the transaction, the semaphore and a read told beforehand go in one
// message, the writes with the commit in another.
#include "database/LibLockArchivio.h"

#include "database/LibDBDialetto.h"
#include "database/LibDBDriverLibpq.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBLimiteRisposta.h"
#include "database/LibLockNomi.h"

#include <QSqlDriver>
#include <QSqlError>

#include <algorithm>
#include <utility>

bool TArchivioLocks::TentaSemaforoServer(qint64 chiave) {
    if (m_inSemaforo) return true;
    if (m_piano && m_preannuncio && !m_preannuncio->isEmpty() && m_db.isOpen()) {
        switch (ScriviInUnInvio(chiave)) {
        case TEsitoInvio::Scritto:
            return true;
        case TEsitoInvio::Occupato:
            return false;
        case TEsitoInvio::NonScritto:
            break;
        }
    }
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

// Why the writes made on the server's word are the ordinary road's own.
// They run only when the semaphore was taken and the sections read hold no
// entry but this manager's, written under this workstation's user, computer
// and program, with every entry it holds there in place. The ordinary road
// (TLocks) would then have read only such entries, so:
// - no other holder: nothing to sweep (SpazzaMorti looks at others' only);
// - every held entry in place: Riprendi writes nothing and reports nothing;
// - each entry is the same user's and program's: FullAltrui is false, no
//   key or table is refused (InConflitto), and the entries the change
//   removes "whoever holds them" are this manager's, the same rows as the
//   delete below; the new entries follow in the same order.
// Every statement of the message takes its own snapshot once the semaphore
// is held, and every version adds or removes entries only under it (the
// lease's renewal outside it changes only their time), so the read, the
// check and the writes see the same entries. When the check fails nothing
// is written, the message's commit leaves the semaphore, and the change
// takes the ordinary road from the start: one exchange more than before.
TArchivioLocks::TEsitoInvio TArchivioLocks::ScriviInUnInvio(qint64 chiave) {
    const TPianoLocks piano = *m_piano;
    const QSqlDriver& driver = *m_db.driver();
    const auto tabella = [this](QString testo) { return testo.replace(QStringLiteral("$T"), m_tabella); };
    const auto letterali = [&driver](const QString& testo, const QVariantList& valori) {
        int segnaposti = 0;
        return TDialettoDB::ConValoriLetterali(TDialettoDB::SegnapostiNumerati(testo, segnaposti), valori,
                                               driver);
    };
    // A text not given is stored as the empty text (Inserisci).
    const auto testo = [](const QString& t) { return t.isNull() ? QStringLiteral("") : t; };
    const auto nome = [](const QString& t) { return NomeMostrabile(t); };
    const auto elenco = [&](const QStringList& sezioni, QVariantList& valori) {
        QStringList segnaposti;
        for (const QString& s : sezioni) {
            segnaposti << QStringLiteral("?");
            valori << s;
        }
        return segnaposti.join(QStringLiteral(", "));
    };
    const QString via = QStringLiteral("current_setting('iva_lock.via')::boolean");

    QStringList istruzioni{
        QStringLiteral("begin"),
        QStringLiteral("select set_config('iva_lock.semaforo', pg_try_advisory_xact_lock(%1)::text, "
                       "true)::boolean")
            .arg(chiave),
        SqlLeggi(*m_preannuncio, true)};
    {
        QVariantList valori;
        QString condizione = QStringLiteral("current_setting('iva_lock.semaforo')::boolean and not exists "
                                            "(select 1 from $T where sezione in (") +
                             elenco(*m_preannuncio, valori) +
                             QStringLiteral(") and (titolare <> ? or nomeutente <> ? or computer <> ? or "
                                            "sigla <> ?))");
        valori << m_titolare << nome(piano.NomeUtente) << nome(piano.Computer) << testo(piano.Sigla);
        if (!piano.Tenute.empty()) {
            QStringList tenute;
            for (const auto& [sezione, condivisa] : piano.Tenute) {
                tenute << QStringLiteral("(?, ?)");
                valori << sezione << (condivisa ? 1 : 0);
            }
            condizione += QStringLiteral(" and not exists (select 1 from (values ") +
                          tenute.join(QStringLiteral(", ")) +
                          QStringLiteral(") h(sezione, shared) where not exists (select 1 from $T t where "
                                         "t.titolare = ? and t.sezione = h.sezione and (t.shared <> 0) = "
                                         "(h.shared <> 0)))");
            valori << m_titolare;
        }
        istruzioni << letterali(tabella(QStringLiteral("select set_config('iva_lock.via', (") + condizione +
                                        QStringLiteral(")::text, true)::boolean")),
                                valori);
    }
    const bool elimina = !piano.SoloNonCondivise.isEmpty() || !piano.Intere.isEmpty();
    if (elimina) {
        QVariantList valori{m_titolare};
        QStringList quali;
        if (!piano.SoloNonCondivise.isEmpty())
            quali << QStringLiteral("(sezione in (") + elenco(piano.SoloNonCondivise, valori) +
                         QStringLiteral(") and shared = 0)");
        if (!piano.Intere.isEmpty())
            quali << QStringLiteral("sezione in (") + elenco(piano.Intere, valori) + u')';
        istruzioni << letterali(tabella(QStringLiteral("delete from $T where ") + via +
                                        QStringLiteral(" and titolare = ? and (") +
                                        quali.join(QStringLiteral(" or ")) +
                                        QStringLiteral(") returning id")),
                                valori);
    }
    const QString inserisci = tabella(
        QStringLiteral("insert into $T (sezione, nomeutente, computer, sigla, applicazione, anno, info, "
                       "shared, titolare, pid, host, utente, contatto) select ?, ?, ?, ?, ?, ?, ?, ?, "
                       "?, ?, ?, ?, ") +
        SqlAdesso() + QStringLiteral(" where ") + via + QStringLiteral(" returning id"));
    for (const TSezioneLock& nuova : piano.Nuove) {
        const TSezioneLock s = SezioneMostrabile(nuova);
        istruzioni << letterali(inserisci,
                                {testo(s.Sezione), testo(s.NomeUtente), testo(s.Computer), testo(s.Sigla),
                                 testo(s.Applicazione), testo(s.Anno), testo(s.Info), s.Shared ? 1 : 0,
                                 m_titolare, m_pid, m_hostProcesso, testo(s.Utente)});
    }
    istruzioni << QStringLiteral("commit");

    // A release told it need not wait, of entries this manager holds (no
    // share of its own left behind in those sections), needs nothing back
    // from the server to go on: it is sent and its answer looked at later
    // (RilascioNonRiuscito), before the next change on this connection.
    // The server frees the entries when it reads the message, as it would
    // if the program waited; only the program's knowing it comes later.
    const auto tenuta = [&](const QString& sezione) {
        return std::any_of(piano.Tenute.begin(), piano.Tenute.end(),
                           [&](const auto& t) { return t.first == sezione && !t.second; });
    };
    const bool soloRilascio =
        piano.SenzaAttendere && elimina && piano.Nuove.empty() &&
        std::none_of(piano.Tenute.begin(), piano.Tenute.end(), [](const auto& t) { return t.second; }) &&
        std::all_of(piano.SoloNonCondivise.begin(), piano.SoloNonCondivise.end(), tenuta) &&
        std::all_of(piano.Intere.begin(), piano.Intere.end(), tenuta);
    if (soloRilascio && !m_rilascioInviato &&
        InviaSenzaAttendere(m_db, istruzioni.join(QStringLiteral("; ")))) {
        m_rilascioInviato = TRilascioInviato{piano, size_t(istruzioni.size())};
        m_piano.reset();
        // The sections read hold no entry of this manager's once it is through.
        m_eseguito = TPianoEseguito{};
        return TEsitoInvio::Scritto;
    }

    m_inSemaforo = true;
    bool preso = false;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    try {
        const TLimiteRisposta limite(m_db, LimiteRispostaServer());
        const auto avanti = [&q] {
            if (!q.nextResult()) throw EErroreDB(q.lastError().text());
        };
        if (!q.exec(istruzioni.join(QStringLiteral("; ")))) throw EErroreDB(q.lastError().text());
        avanti();
        preso = q.next() && q.value(0).toBool();
        avanti();
        std::vector<TSezioneLock> lette;
        while (q.next())
            lette.push_back(SezioneDaRiga(q));
        avanti();
        const bool scritte = q.next() && q.value(0).toBool();
        QList<qint64> eliminate;
        if (elimina) {
            avanti();
            while (q.next())
                eliminate << q.value(0).toLongLong();
        }
        for (size_t i = 0; i < piano.Nuove.size(); ++i)
            avanti();
        avanti(); // the commit
        q = QSqlQuery();
        // The message's commit ended the transaction, and the semaphore with it.
        m_inSemaforo = false;
        if (!preso) return TEsitoInvio::Occupato;
        m_piano.reset();
        if (!scritte) return TEsitoInvio::NonScritto;
        m_eseguito = TPianoEseguito{std::move(lette), std::move(eliminate)};
        return TEsitoInvio::Scritto;
    } catch (...) {
        q = QSqlQuery();
        m_piano.reset();
        Annulla();
        // As with the read told beforehand: a table missing or damaged is
        // the ordinary road's to report and mend.
        if (!preso) throw;
        return TEsitoInvio::NonScritto;
    }
}

bool TArchivioLocks::RilascioRisposto() {
    return !m_rilascioInviato || RisposteArrivate(m_db);
}

std::optional<TPianoLocks> TArchivioLocks::RilascioNonRiuscito() noexcept {
    if (!m_rilascioInviato) return std::nullopt;
    const TRilascioInviato inviato = *std::exchange(m_rilascioInviato, std::nullopt);
    std::optional<std::vector<TRispostaInviata>> risposte;
    try {
        const TLimiteRisposta limite(m_db, LimiteRispostaServer());
        risposte = RisposteInviate(m_db);
    } catch (...) {
        risposte.reset();
    }
    // The text's answers: begin, the semaphore, the read, whether the
    // entries were as told, the delete, the commit.
    const auto vero = [&](size_t i) {
        const TRispostaInviata& r = (*risposte)[i];
        return r.Riuscita && !r.PrimaColonna.isEmpty() && r.PrimaColonna.first() == "t";
    };
    const bool risposto =
        risposte && risposte->size() == inviato.Istruzioni &&
        std::all_of(risposte->begin(), risposte->end(), [](const TRispostaInviata& r) { return r.Riuscita; });
    if (risposto && vero(1) && vero(3)) return std::nullopt;
    // A statement that failed left its transaction open and aborted.
    if (risposte && !risposto) {
        m_inSemaforo = true;
        Annulla();
    }
    return inviato.Piano;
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
