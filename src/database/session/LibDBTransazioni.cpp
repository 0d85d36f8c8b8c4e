#include "database/LibDBTransazioni.h"

#include "database/LibDB.h"
#include "database/LibDBCampiInterni.h"
#include "database/LibDBDialetto.h"
#include "framework/LibEccezioni.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

std::function<void()> PrimaDellaConfermaTransazione;

namespace {

int ConfermeSenzaRisposta = 0;

const QString SAVEPOINT_PARZIALE = QStringLiteral("iva_parziale");

// On the connection itself: the session runs its own statements under a
// savepoint of theirs, whose release would take this one with it.
void IstruzioneSavepoint(const QString& sql) {
    QSqlQuery q(UniDB->Connessione());
    if (!q.exec(sql)) ErroreQuery(q);
}

bool Inizio(const QString& insieme, const QVariantList& valori, QVariant* risposta) {
    if (!UniDB || !UniDB->Connesso()) return false;
    try {
        auto& livelli = UniDB->LivelliTransazione();
        if (!livelli.empty()) {
            // Joined: insieme does not run.
            if (risposta) *risposta = QVariant();
            livelli.push_back(false);
            return true;
        }
        UniDB->StatoTransazione = stNessunaTransazione;
        UniDB->TransazioneCompromessa = false;
        UniDB->ApriTransazioneConnessione(insieme, valori, risposta);
        livelli.push_back(false);
        UniDB->StatoTransazione = stInizioTransazione;
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("InizioTransazione"));
        return false;
    }
}

} // namespace

bool InizioTransazione() {
    return Inizio(QString(), {}, nullptr);
}

bool InizioTransazione(const QString& insieme, const QVariantList& valori, QVariant& risposta) {
    // A list asks the connection for every row.
    if (risposta.typeId() != QMetaType::QVariantList) risposta = QVariant();
    return Inizio(insieme, valori, &risposta);
}

bool ConsolidaTransazione() {
    if (!UniDB) return false;
    auto& livelli = UniDB->LivelliTransazione();
    if (livelli.empty() || livelli.back()) return false;
    try {
        if (UniDB->TransazionePersa()) throw EErroreDB(MESSAGGIO_TRANSAZIONE_PERSA);
        if (UniDB->TransazioneCompromessa)
            throw EErroreDB(QStringLiteral("Transazione annullata: un'operazione interna non è stata "
                                           "completata o la connessione è stata persa"));
        if (livelli.size() > 1) {
            livelli.back() = true;
            return true;
        }
        if (PrimaDellaConfermaTransazione) PrimaDellaConfermaTransazione();
        UniDB->ConfermaTransazioneConnessione();
        livelli.back() = true;
        UniDB->StatoTransazione = stTransazioneCompletata;
        return true;
    } catch (const EConfermaIncerta&) {
        ++ConfermeSenzaRisposta;
        SegnalaEccezione(QStringLiteral("ConsolidaTransazione"));
        return false;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ConsolidaTransazione"));
        return false;
    }
}

int ConfermeIncerte() {
    return ConfermeSenzaRisposta;
}

bool FineTransazione() {
    if (!UniDB) return true;
    auto& livelli = UniDB->LivelliTransazione();
    if (livelli.empty()) {
        UniDB->StatoTransazione = stNessunaTransazione;
        return true;
    }
    const bool consolidato = livelli.back();
    livelli.pop_back();
    if (!consolidato) UniDB->TransazioneCompromessa = true;
    if (!livelli.empty()) return true;
    bool ok = true;
    try {
        if (!consolidato && UniDB->InTransazione()) UniDB->AnnullaTransazioneConnessione();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("FineTransazione"));
        ok = false;
    }
    UniDB->ChiudiTransazionePersa();
    UniDB->TransazioneCompromessa = false;
    UniDB->StatoTransazione = stNessunaTransazione;
    return ok;
}

namespace {

// The statements this unit prepared by name on the session's connection, by
// text: each is planned once for the connection instead of at every run. A
// session, or a connection opened again, starts without any.
struct TNomiPreparati {
    const TUniDB* Sessione = nullptr;
    QString Connessione;
    int Spid = 0;
    QHash<QString, QString> Nomi;
    quint64 Ultimo = 0;
};
TNomiPreparati NomiTransazioni;
// Beyond these the texts prepared last are freed in their own message: a
// statement kept prepared on a wide table holds much of the server's memory.
constexpr qsizetype MASSIMO_NOMI_TRANSAZIONI = 256;

struct TMessaggioTransazione {
    QString Testo;
    int Istruzioni = 0;
    QHash<QString, QString> Nuovi; // text -> name prepared by the message
};

// The statements as one message that opens a transaction, runs them and
// commits, each by a name prepared in the message the first time, its values
// written as the driver's literals; empty when a text cannot go so.
// Whether a text may go in such a message: a statement of rows, its
// placeholders numbered as many as its values.
bool TestoInUnMessaggio(const QString& testo, const QString& numerato, int segnaposti,
                        const QVariantList& parametri) {
    const QStringView verbo = QStringView(testo).trimmed().left(7);
    const bool diRighe = verbo.startsWith(QLatin1StringView("insert "), Qt::CaseInsensitive) ||
                         verbo.startsWith(QLatin1StringView("update "), Qt::CaseInsensitive) ||
                         verbo.startsWith(QLatin1StringView("delete "), Qt::CaseInsensitive);
    return diRighe && !testo.contains(u'$') && !numerato.isEmpty() && segnaposti == parametri.size() &&
           !parametri.isEmpty();
}

bool IstruzioniInUnMessaggio(const QList<QPair<QString, QVariantList>>& istruzioni) {
    for (const auto& [sql, parametri] : istruzioni) {
        const QString testo = TDialettoDB::PreparaTesto(sql);
        int segnaposti = 0;
        const QString numerato = TDialettoDB::SegnapostiNumerati(testo, segnaposti);
        if (!TestoInUnMessaggio(testo, numerato, segnaposti, parametri)) return false;
    }
    return true;
}

TMessaggioTransazione TransazioneInUnMessaggio(const QList<QPair<QString, QVariantList>>& istruzioni) {
    const TDialettoDB& dialetto = UniDB->Dialetto();
    const QSqlDatabase db = UniDB->Connessione();
    TMessaggioTransazione m;
    if (!db.driver()) return m;
    TNomiPreparati& nomi = NomiTransazioni;
    if (nomi.Sessione != UniDB || nomi.Connessione != db.connectionName() || nomi.Spid != UniDB->SPID()) {
        nomi.Nomi.clear();
        nomi.Sessione = UniDB;
        nomi.Connessione = db.connectionName();
        nomi.Spid = UniDB->SPID();
    }
    QStringList messaggio{dialetto.InizioTransazione()};
    QStringList libera;
    for (const auto& [sql, parametri] : istruzioni) {
        const QString testo = TDialettoDB::PreparaTesto(sql);
        int segnaposti = 0;
        const QString numerato = TDialettoDB::SegnapostiNumerati(testo, segnaposti);
        if (!TestoInUnMessaggio(testo, numerato, segnaposti, parametri)) return {};
        QString nome = nomi.Nomi.value(testo, m.Nuovi.value(testo));
        if (nome.isEmpty()) {
            nome = QStringLiteral("iva_tr_") + QString::number(++nomi.Ultimo);
            messaggio << QStringLiteral("prepare ") + nome + QStringLiteral(" as ") + numerato;
            if (nomi.Nomi.size() + m.Nuovi.size() >= MASSIMO_NOMI_TRANSAZIONI)
                libera << QStringLiteral("deallocate ") + nome;
            else
                m.Nuovi.insert(testo, nome);
        }
        QStringList valori;
        valori.reserve(parametri.size());
        for (const QVariant& v : parametri)
            valori << TDialettoDB::ValoreLetterale(*db.driver(), v);
        messaggio << QStringLiteral("execute ") + nome + QStringLiteral(" (") +
                         valori.join(QStringLiteral(", ")) + u')';
    }
    messaggio << QStringLiteral("commit") << libera;
    m.Istruzioni = int(messaggio.size());
    m.Testo = messaggio.join(QStringLiteral("; "));
    return m;
}

[[noreturn]] void ErroreMessaggio(const QSqlError& e, const QString& testo) {
    const TDialettoDB& dialetto = UniDB->Dialetto();
    QString spiegazione = dialetto.TestoErrore(e);
    if (spiegazione.isEmpty()) spiegazione = QStringLiteral("Errore nell'esecuzione di: ") + testo;
    throw EErroreDB(spiegazione, dialetto.ClassificaErrore(e, UniDB->Connessione()), e.nativeErrorCode());
}

} // namespace

void EseguiInUnaTransazione(const QList<QPair<QString, QVariantList>>& istruzioni) {
    if (!UniDB || !UniDB->Connesso()) throw EErroreDB(QStringLiteral("Sessione non connessa"));
    // The message's text is written only when the engine cannot bind the
    // values itself: writing the values as literals is most of the work.
    TMessaggioTransazione m;
    const bool inUnMessaggio = UniDB->LivelliTransazione().empty() && !istruzioni.isEmpty() &&
                               UniDB->Dialetto().SavepointNelloStessoMessaggio() &&
                               IstruzioniInUnMessaggio(istruzioni);
    if (!inUnMessaggio) {
        if (!InizioTransazione()) throw EErroreDB(QStringLiteral("Transazione non disponibile"));
        TTransazione t(true);
        UniDB->EseguiInSequenza(istruzioni);
        if (!t.Consolida()) throw EErroreDB(QStringLiteral("Conferma della transazione non riuscita"));
        return;
    }
    // Once the message has gone without an answer, whether the server stored
    // it cannot be known: it is never sent again. The session is opened
    // again (the layer's retry) for the statements that follow.
    bool inviato = false;
    QString perso;
    const auto invia = [&] {
        if (inviato)
            throw EConfermaIncerta(MESSAGGIO_CONFERMA_INCERTA + QStringLiteral("\r\n") + perso, edGenerico);
        if (PrimaDellaConfermaTransazione) PrimaDellaConfermaTransazione();
        inviato = true;
        try {
            QSqlDatabase db = UniDB->Connessione();
            if (UniDB->Dialetto().EseguiTransazioneLegata(db, istruzioni)) return;
            // Run again after a wait for a lock held elsewhere: under new
            // names, the ones its first run prepared being still on the server.
            if (m.Testo.isEmpty()) m = TransazioneInUnMessaggio(istruzioni);
            if (m.Testo.isEmpty()) throw EErroreDB(QStringLiteral("Transazione non disponibile"));
            QSqlQuery q = UniDB->EseguiDiretto(m.Testo);
            for (int i = 1; i < m.Istruzioni; ++i)
                if (!q.nextResult()) ErroreMessaggio(q.lastError(), m.Testo);
            q.finish();
            for (auto it = m.Nuovi.cbegin(); it != m.Nuovi.cend(); ++it)
                NomiTransazioni.Nomi.insert(it.key(), it.value());
        } catch (const EErroreDB& e) {
            // Whichever of the message's names the server made before the
            // failure stay there, never used again; the ones kept before are
            // not trusted either (a table may have changed under them).
            NomiTransazioni.Nomi.clear();
            m = TMessaggioTransazione();
            if (e.Tipo() == edConnessionePersa) {
                perso = e.Messaggio();
                throw;
            }
            // The engine skipped the rest of the message, the commit with it:
            // the transaction it opened is rolled back, and nothing of it was
            // stored. A wait for a lock held elsewhere may run the whole of it again.
            inviato = false;
            try {
                UniDB->EseguiDiretto(QStringLiteral("rollback"));
            } catch (const EErroreDB& annullamento) {
                if (annullamento.Tipo() == edConnessionePersa) throw;
            }
            throw;
        }
    };
    try {
        UniDB->EseguiConRitentativi(QStringLiteral("TUniConnection"), QStringLiteral("TransStart"), invia);
        UniDB->StatoTransazione = stTransazioneCompletata;
    } catch (const EConfermaIncerta&) {
        ++ConfermeSenzaRisposta;
        throw;
    } catch (const EErroreDB& e) {
        if (!inviato || perso.isEmpty()) throw;
        // The session could not be opened again: the answer is still unknown.
        ++ConfermeSenzaRisposta;
        throw EConfermaIncerta(MESSAGGIO_CONFERMA_INCERTA + QStringLiteral("\r\n") + perso, e.Tipo(),
                               e.CodiceNativo());
    }
}

bool EseguiSottoSavepoint(const std::function<bool()>& lavoro) {
    const QString funzione = QStringLiteral("EseguiSottoSavepoint");
    if (UniDB && UniDB->TransazionePersa()) {
        // Nothing of a lost transaction runs, with or without a savepoint.
        try {
            throw EErroreDB(MESSAGGIO_TRANSAZIONE_PERSA);
        } catch (...) {
            SegnalaEccezione(funzione);
        }
        return false;
    }
    if (!UniDB || !UniDB->InTransazione()) {
        try {
            return lavoro();
        } catch (...) {
            SegnalaEccezione(funzione);
            return false;
        }
    }
    const bool compromessa = UniDB->TransazioneCompromessa;
    try {
        IstruzioneSavepoint(QStringLiteral("savepoint ") + SAVEPOINT_PARZIALE);
    } catch (...) {
        SegnalaEccezione(funzione);
        return false;
    }
    bool ok = false;
    try {
        ok = lavoro();
    } catch (...) {
        SegnalaEccezione(funzione);
        ok = false;
    }
    // Lost meanwhile: the savepoint went with the old session, and the
    // transaction stays doomed whatever lavoro answered.
    if (UniDB->TransazionePersa()) return false;
    try {
        if (ok && UniDB->TransazioneCompromessa == compromessa) {
            IstruzioneSavepoint(QStringLiteral("release savepoint ") + SAVEPOINT_PARZIALE);
            return true;
        }
        IstruzioneSavepoint(QStringLiteral("rollback to savepoint ") + SAVEPOINT_PARZIALE);
        IstruzioneSavepoint(QStringLiteral("release savepoint ") + SAVEPOINT_PARZIALE);
        // What the session read of the catalogue meanwhile may be undone too.
        TUniDB::SchemaCambiato();
        UniDB->TransazioneCompromessa = compromessa;
    } catch (...) {
        UniDB->TransazioneCompromessa = true;
        SegnalaEccezione(funzione);
    }
    return false;
}
