#include "database/LibDBTransazioni.h"
#include "database/LibDBTransazioneDifferita.h"

#include "database/LibDB.h"
#include "database/LibDBCampiInterni.h"
#include "database/LibDBDialetto.h"
#include "database/LibDBGanci.h"
#include "framework/LibEccezioni.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <utility>
#include <vector>

std::function<void()> PrimaDellaConfermaTransazione;

namespace {

int ConfermeSenzaRisposta = 0;

const QString SAVEPOINT_PARZIALE = QStringLiteral("iva_parziale");

// The transaction opened by InizioTransazioneDifferita whose start has not
// been sent, with the writes waiting for it.
struct TScritturaAccodata {
    QString Sql;
    QVariantList Valori;
    bool UnaRiga = true;
};
struct TTransazioneInAttesa {
    TUniDB* Sessione = nullptr;
    bool Attesa = false;
    QList<TScritturaAccodata> Accodate;
};
TTransazioneInAttesa InAttesa;
quint64 AvviiDifferiti = 0;

bool InAttesaPer(const TUniDB* sessione) {
    return sessione && InAttesa.Attesa && InAttesa.Sessione == sessione;
}

// The session asks before each statement and read; registered by the first
// unit of work that may need it.
void RegistraGanci() {
    TGanciSessione& g = GanciSessione();
    if (!g.PrimaDiUnIstruzione) g.PrimaDiUnIstruzione = AvviaTransazioneDifferita;
    if (!g.RighePrestate) g.RighePrestate = RighePrestate;
}

// Rows lent by PrestaRighe.
struct TPrestito {
    TUniDB* Sessione = nullptr;
    QString Sql;
    QVariantList Valori;
    std::vector<QVariantList> Righe;
    quint64 Generazione = 0;
    bool Valido = false;
};
TPrestito Prestito;

// On the connection itself: the session runs its own statements under a
// savepoint of theirs, whose release would take this one with it.
void IstruzioneSavepoint(const QString& sql) {
    AvviaTransazioneDifferita(UniDB);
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
    // A start never sent has nothing on the server to undo.
    if (InAttesa.Sessione == UniDB) InAttesa = TTransazioneInAttesa();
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

// The names the connection keeps prepared, forgotten when the session, the
// connection or the server's process under it is another one.
TNomiPreparati& NomiDellaConnessione(const QSqlDatabase& db) {
    TNomiPreparati& nomi = NomiTransazioni;
    if (nomi.Sessione != UniDB || nomi.Connessione != db.connectionName() || nomi.Spid != UniDB->SPID()) {
        nomi.Nomi.clear();
        nomi.Sessione = UniDB;
        nomi.Connessione = db.connectionName();
        nomi.Spid = UniDB->SPID();
    }
    return nomi;
}

TMessaggioTransazione TransazioneInUnMessaggio(const QList<QPair<QString, QVariantList>>& istruzioni) {
    const TDialettoDB& dialetto = UniDB->Dialetto();
    const QSqlDatabase db = UniDB->Connessione();
    TMessaggioTransazione m;
    if (!db.driver()) return m;
    TNomiPreparati& nomi = NomiDellaConnessione(db);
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
    // A waiting start goes now: the part runs under its savepoint as always.
    try {
        AvviaTransazioneDifferita(UniDB);
    } catch (...) {
        SegnalaEccezione(funzione);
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

bool InizioTransazioneDifferita() {
    if (!UniDB || !UniDB->Connesso()) return false;
    auto& livelli = UniDB->LivelliTransazione();
    if (!livelli.empty() || UniDB->InTransazione() || UniDB->TransazionePersa() ||
        !UniDB->Dialetto().SavepointNelloStessoMessaggio() || !UniDB->Connessione().driver())
        return InizioTransazione();
    RegistraGanci();
    UniDB->TransazioneCompromessa = false;
    InAttesa = TTransazioneInAttesa();
    InAttesa.Sessione = UniDB;
    InAttesa.Attesa = true;
    livelli.push_back(false);
    UniDB->StatoTransazione = stInizioTransazione;
    return true;
}

bool AccodaScritturaDifferita(const QString& sql, const QVariantList& valori, bool unaRiga) {
    if (!InAttesaPer(UniDB) || valori.isEmpty() || UniDB->TransazioneCompromessa) return false;
    const QString testo = TDialettoDB::PreparaTesto(sql);
    const QStringView t = QStringView(testo).trimmed();
    const QStringView verbo = t.left(7);
    const bool diRighe = verbo.startsWith(QLatin1StringView("insert "), Qt::CaseInsensitive) ||
                         verbo.startsWith(QLatin1StringView("update "), Qt::CaseInsensitive) ||
                         verbo.startsWith(QLatin1StringView("delete "), Qt::CaseInsensitive);
    // What the ordinary road refuses, it refuses in its own words.
    bool nullo = testo.contains(QChar(u'\0'));
    for (const QVariant& v : valori)
        if (!nullo && v.typeId() == QMetaType::QString) nullo = v.toString().contains(QChar(u'\0'));
    if (!diRighe || nullo || testo.contains(u'$') ||
        testo.contains(QLatin1StringView("returning"), Qt::CaseInsensitive) || t.endsWith(u';'))
        return false;
    int segnaposti = 0;
    if (TDialettoDB::SegnapostiNumerati(testo, segnaposti).isEmpty() || segnaposti != valori.size())
        return false;
    InAttesa.Accodate.push_back({sql, valori, unaRiga});
    // Rows lent before no longer stand for the tables.
    Prestito = TPrestito();
    return true;
}

void AvviaTransazioneDifferita(TUniDB* sessione) {
    if (!InAttesaPer(sessione)) return;
    const QList<TScritturaAccodata> accodate = std::exchange(InAttesa.Accodate, {});
    InAttesa.Attesa = false;
    ++AvviiDifferiti;
    sessione->ApriTransazioneConnessione();
    // The writes queued, in their order, each with its count of rows checked
    // as the message at the commit would have.
    for (const TScritturaAccodata& a : accodate) {
        int righe = -1;
        sessione->EseguiPreparata(a.Sql, a.Valori, [&](QSqlQuery& q) { righe = q.numRowsAffected(); });
        if (a.UnaRiga ? righe != 1 : righe < 1) {
            sessione->TransazioneCompromessa = true;
            throw EErroreDB(QStringLiteral("Righe scritte: ") + QString::number(righe) +
                            QStringLiteral("\r\nIstruzione: ") + a.Sql);
        }
    }
}

quint64 AvviiTransazioniDifferite() {
    return AvviiDifferiti;
}

namespace {

// Refused by the server: rolled back, nothing stored.
class ERifiutata : public EErroreDB {
public:
    using EErroreDB::EErroreDB;
};

// The start, the writes and the commit in one message. Each write by a name
// prepared in the message the first time, its values written as the
// driver's literals; its count of rows checked by the server itself, a
// division by zero failing it (and with it the transaction) when the count
// is not the one expected.
void InviaConConferma(const QList<TScritturaAccodata>& accodate) {
    const TDialettoDB& dialetto = UniDB->Dialetto();
    const QSqlDatabase db = UniDB->Connessione();
    TNomiPreparati& nomi = NomiDellaConnessione(db);
    QStringList messaggio{dialetto.InizioTransazione()};
    // For each answer of the message, the write it belongs to (-1: none).
    std::vector<int> diScrittura{-1};
    QHash<QString, QString> nuovi;
    QStringList libera;
    for (qsizetype i = 0; i < accodate.size(); ++i) {
        const TScritturaAccodata& a = accodate[i];
        const QString controllata = QStringLiteral("with iva_scritta as (") +
                                    TDialettoDB::PreparaTesto(a.Sql) +
                                    QStringLiteral(" returning 1) select 1 / (count(*) ") +
                                    (a.UnaRiga ? QStringLiteral("= 1") : QStringLiteral("> 0")) +
                                    QStringLiteral(")::int from iva_scritta");
        int segnaposti = 0;
        const QString numerato = TDialettoDB::SegnapostiNumerati(controllata, segnaposti);
        QString nome = nomi.Nomi.value(controllata, nuovi.value(controllata));
        if (nome.isEmpty()) {
            nome = QStringLiteral("iva_tr_") + QString::number(++nomi.Ultimo);
            messaggio << QStringLiteral("prepare ") + nome + QStringLiteral(" as ") + numerato;
            diScrittura.push_back(int(i));
            if (nomi.Nomi.size() + nuovi.size() >= MASSIMO_NOMI_TRANSAZIONI)
                libera << QStringLiteral("deallocate ") + nome;
            else
                nuovi.insert(controllata, nome);
        }
        QStringList valori;
        valori.reserve(a.Valori.size());
        for (const QVariant& v : a.Valori)
            valori << TDialettoDB::ValoreLetterale(*db.driver(), v);
        messaggio << QStringLiteral("execute ") + nome + QStringLiteral(" (") +
                         valori.join(QStringLiteral(", ")) + u')';
        diScrittura.push_back(int(i));
    }
    messaggio << QStringLiteral("commit") << libera;
    diScrittura.push_back(-1);
    const QString testo = messaggio.join(QStringLiteral("; "));
    if (PrimaDellaConfermaTransazione) PrimaDellaConfermaTransazione();
    // The answers come in the order of the statements; the first that failed
    // is the last one there is.
    qsizetype risposte = 0;
    try {
        QSqlQuery q = UniDB->EseguiDiretto(testo);
        for (risposte = 1; risposte < messaggio.size(); ++risposte)
            if (!q.nextResult()) ErroreMessaggio(q.lastError(), testo);
        q.finish();
    } catch (const EErroreDB& e) {
        // Whichever of the message's names the server made before the failure
        // stay there, never used again.
        nomi.Nomi.clear();
        if (e.Tipo() == edConnessionePersa) {
            // Sent, but no answer came: the server may have stored it.
            throw EConfermaIncerta(MESSAGGIO_CONFERMA_INCERTA + QStringLiteral("\r\n") + e.Messaggio(),
                                   edConnessionePersa, e.CodiceNativo());
        }
        const int scrittura = risposte < qsizetype(diScrittura.size()) ? diScrittura[size_t(risposte)] : -1;
        QString spiegazione = e.Messaggio();
        if (scrittura >= 0) {
            if (e.CodiceNativo() == QLatin1String("22012"))
                spiegazione = accodate[scrittura].UnaRiga
                                  ? QStringLiteral("L'istruzione non ha trovato esattamente una riga")
                                  : QStringLiteral("L'istruzione non ha trovato nessuna riga");
            spiegazione += QStringLiteral("\r\nIstruzione: ") + accodate[scrittura].Sql;
        }
        // The engine skipped the rest of the message, the commit with it.
        try {
            UniDB->EseguiDiretto(QStringLiteral("rollback"));
        } catch (const EErroreDB&) {
            // Nothing of the transaction was stored either way.
        }
        throw ERifiutata(spiegazione, e.Tipo(), e.CodiceNativo());
    }
    for (auto it = nuovi.cbegin(); it != nuovi.cend(); ++it)
        nomi.Nomi.insert(it.key(), it.value());
}

} // namespace

bool ConsolidaTransazioneDifferita(QString& rifiuto) {
    rifiuto.clear();
    if (!UniDB || !InAttesaPer(UniDB)) return ConsolidaTransazione();
    auto& livelli = UniDB->LivelliTransazione();
    if (livelli.empty() || livelli.back()) return false;
    if (livelli.size() > 1 || UniDB->TransazioneCompromessa) return ConsolidaTransazione();
    const QList<TScritturaAccodata> accodate = std::exchange(InAttesa.Accodate, {});
    InAttesa = TTransazioneInAttesa();
    try {
        if (!accodate.isEmpty()) InviaConConferma(accodate);
        livelli.back() = true;
        UniDB->StatoTransazione = stTransazioneCompletata;
        return true;
    } catch (const EConfermaIncerta&) {
        ++ConfermeSenzaRisposta;
        SegnalaEccezione(QStringLiteral("ConsolidaTransazione"));
        return false;
    } catch (const ERifiutata& e) {
        rifiuto =
            e.Messaggio().isEmpty() ? QStringLiteral("Transazione rifiutata dal server") : e.Messaggio();
        return false;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ConsolidaTransazione"));
        return false;
    }
}

namespace {

// The transactions SospendiTransazioneDifferita kept, in their order.
struct TSospesa {
    QString Chiave;
    QList<TScritturaAccodata> Accodate;
};
std::vector<TSospesa> Sospese;

// Why the server refused a write, as the message at the commit says it.
QString SpiegazioneRifiuto(const TScritturaAccodata& a, const QString& messaggio, const QString& codice) {
    QString spiegazione = messaggio;
    if (codice == QLatin1String("22012"))
        spiegazione = a.UnaRiga ? QStringLiteral("L'istruzione non ha trovato esattamente una riga")
                                : QStringLiteral("L'istruzione non ha trovato nessuna riga");
    return spiegazione + QStringLiteral("\r\nIstruzione: ") + a.Sql;
}

void SegnalaIncerta(const QString& chiave, const QString& perso) {
    ++ConfermeSenzaRisposta;
    try {
        throw EConfermaIncerta(MESSAGGIO_CONFERMA_INCERTA + QStringLiteral("\r\n") + perso,
                               edConnessionePersa);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ConsolidaTransazione"), QStringLiteral("Key1: ") + chiave);
    }
}

} // namespace

bool TransazioniSospendibili() {
    return UniDB && InAttesaPer(UniDB) && !UniDB->TransazioneCompromessa &&
           UniDB->LivelliTransazione().size() == 1 && !UniDB->LivelliTransazione().back() &&
           UniDB->Dialetto().TransazioniInSerie(UniDB->Connessione());
}

bool SospendiTransazioneDifferita(const QString& chiave) {
    if (!TransazioniSospendibili()) return false;
    QList<TScritturaAccodata> accodate = std::exchange(InAttesa.Accodate, {});
    InAttesa = TTransazioneInAttesa();
    if (!accodate.isEmpty()) Sospese.push_back({chiave, std::move(accodate)});
    UniDB->LivelliTransazione().back() = true;
    UniDB->StatoTransazione = stTransazioneCompletata;
    return true;
}

bool CiSonoTransazioniSospese() {
    return !Sospese.empty();
}

std::vector<TEsitoSospesa> InviaTransazioniSospese() {
    using TEsito = TEsitoSospesa::TEsito;
    const std::vector<TSospesa> sospese = std::exchange(Sospese, {});
    std::vector<TEsitoSospesa> esiti(sospese.size());
    for (size_t i = 0; i < sospese.size(); ++i) {
        esiti[i].Chiave = sospese[i].Chiave;
        esiti[i].Messaggio = QStringLiteral("Transazione non inviata");
    }
    if (sospese.empty() || !UniDB || !UniDB->Connesso()) return esiti;
    std::vector<TTransazioneInSerie> serie(sospese.size());
    for (size_t i = 0; i < sospese.size(); ++i)
        for (const TScritturaAccodata& a : sospese[i].Accodate)
            serie[i].Istruzioni.push_back({a.Sql, a.Valori, a.UnaRiga});
    bool inSerie = false;
    try {
        if (UniDB->Dialetto().TransazioniInSerie(UniDB->Connessione())) {
            if (PrimaDellaConfermaTransazione) PrimaDellaConfermaTransazione();
            QSqlDatabase db = UniDB->Connessione();
            inSerie = UniDB->Dialetto().EseguiTransazioniInSerie(db, serie);
        }
    } catch (...) {
        inSerie = false;
    }
    if (inSerie) NotaDatiScritti();
    if (!inSerie) {
        // Each in its own message, as its commit would have sent it.
        for (size_t i = 0; i < sospese.size(); ++i) {
            try {
                InviaConConferma(sospese[i].Accodate);
                esiti[i].Esito = TEsito::Registrata;
            } catch (const EConfermaIncerta& e) {
                esiti[i].Esito = TEsito::Incerta;
                esiti[i].Messaggio = e.Messaggio();
                ++ConfermeSenzaRisposta;
                SegnalaEccezione(QStringLiteral("ConsolidaTransazione"),
                                 QStringLiteral("Key1: ") + sospese[i].Chiave);
            } catch (const ERifiutata& e) {
                esiti[i].Messaggio = e.Messaggio().isEmpty()
                                         ? QStringLiteral("Transazione rifiutata dal server")
                                         : e.Messaggio();
            } catch (const EErroreDB& e) {
                esiti[i].Messaggio = e.Messaggio();
            }
        }
        return esiti;
    }
    for (size_t i = 0; i < sospese.size(); ++i) {
        const TTransazioneInSerie& t = serie[i];
        switch (t.Esito) {
        case TTransazioneInSerie::TEsito::Confermata:
            esiti[i].Esito = TEsito::Registrata;
            break;
        case TTransazioneInSerie::TEsito::Incerta:
            esiti[i].Esito = TEsito::Incerta;
            esiti[i].Messaggio = t.Messaggio;
            SegnalaIncerta(sospese[i].Chiave, t.Messaggio);
            break;
        case TTransazioneInSerie::TEsito::Rifiutata:
            esiti[i].Messaggio =
                t.Istruzione >= 0 && t.Istruzione < sospese[i].Accodate.size()
                    ? SpiegazioneRifiuto(sospese[i].Accodate[t.Istruzione], t.Messaggio, t.Codice)
                    : t.Messaggio;
            break;
        case TTransazioneInSerie::TEsito::NonInviata:
            break;
        }
    }
    return esiti;
}

void PrestaRighe(TUniDB* sessione, const QString& sql, const QVariantList& valori,
                 std::vector<QVariantList> righe) {
    RegistraGanci();
    Prestito = TPrestito{sessione, sql, valori, std::move(righe), TUniDB::GenerazioneDati(), true};
}

bool RighePrestate(TUniDB* sessione, const QString& sql, const QVariantList& valori,
                   const std::function<bool(const QVariantList&)>& riga) {
    if (!Prestito.Valido || Prestito.Sessione != sessione || Prestito.Sql != sql || Prestito.Valori != valori)
        return false;
    const TPrestito p = std::exchange(Prestito, TPrestito());
    if (p.Generazione != TUniDB::GenerazioneDati()) return false;
    for (const QVariantList& r : p.Righe)
        if (!riga(r)) break;
    return true;
}
