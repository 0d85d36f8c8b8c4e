// The execution core of the session (declared in LibDB.h): statements run
// directly or through the cache of prepared statements, under a savepoint
// inside a transaction, the retry on a lock held elsewhere and the
// reconnection, the columns of tables and the transactions of the
// connection. It builds on nothing of LibDB.cpp, which builds on it.

#include "database/LibDB.h"
#include "database/LibDBEsecuzioneComune.h"
#include "database/LibDBGanci.h"
#include "database/LibDBLimiteRisposta.h"
#include "database/LibDBRifiutiServer.h"
#include "database/LibDBSql.h"
#include "database/LibDBTemporaneeNote.h"

#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <utility>

const QString MESSAGGIO_CARATTERE_NULLO =
    QStringLiteral("Il testo contiene un carattere nullo (codice 0), che i campi di testo non ammettono");

const QString MESSAGGIO_TRANSAZIONE_PERSA = QStringLiteral(
    "La connessione al server si è interrotta durante la transazione in corso, che è stata "
    "annullata per intero: nessuna delle sue modifiche è stata registrata. Ripetere l'operazione.");

const QString MESSAGGIO_CONFERMA_INCERTA = QStringLiteral(
    "La connessione con il server si è interrotta mentre le modifiche venivano confermate: non è "
    "possibile sapere se sono state registrate oppure no.\r\n"
    "Riaprire l'elenco o il quadro interessato e controllare se le modifiche sono presenti prima di "
    "ripetere l'operazione, per non registrarle due volte.");

namespace {

// The session is being opened again after the server ended it: its own
// statements are not retried (a failure there is the reconnection's).
bool RiconnessioneInCorso = false;

} // namespace

namespace EsecuzioneSessione {

const QString SAVEPOINT_ISTRUZIONE = QStringLiteral("iva_istruzione");

std::atomic<quint64> GenerazioneDatiSessioni{1};

void NotaIstruzione(const QString& testo) {
    const QStringView t = QStringView(testo).trimmed();
    const QLatin1StringView select("select");
    if (t.size() > select.size() && t.left(select.size()).compare(select, Qt::CaseInsensitive) == 0 &&
        t.at(select.size()).isSpace())
        return;
    GenerazioneDatiSessioni.fetch_add(1, std::memory_order_relaxed);
}

const QString SQLSTATE_PIANO_CAMBIATO = QStringLiteral("0A000");

// Text fields never hold the character of code 0: SQLite would store it and
// PostgreSQL refuse it with a driver error, so it is refused here, on both
// engines alike, before the statement reaches the database (and before it
// could spoil an open transaction). Binary values (QByteArray) may hold it.
void RifiutaCarattereNullo(const QString& sql, const QVariantList& parametri) {
    bool nullo = sql.contains(QChar(u'\0'));
    for (const QVariant& p : parametri)
        if (!nullo && p.typeId() == QMetaType::QString) nullo = p.toString().contains(QChar(u'\0'));
    if (nullo) throw EErroreDB(MESSAGGIO_CARATTERE_NULLO);
}

bool IsIstruzioneDiRighe(const QString& sql) {
    const QStringView testo = QStringView(sql).trimmed();
    for (const QLatin1StringView verbo : {QLatin1StringView("select"), QLatin1StringView("insert"),
                                          QLatin1StringView("update"), QLatin1StringView("delete")})
        if (testo.size() > verbo.size() &&
            testo.left(verbo.size()).compare(verbo, Qt::CaseInsensitive) == 0 &&
            testo.at(verbo.size()).isSpace())
            return true;
    return false;
}

void PrimaDiUnIstruzione(TUniDB* sessione) {
    if (const auto& gancio = GanciSessione().PrimaDiUnIstruzione) gancio(sessione);
}

} // namespace EsecuzioneSessione

using namespace EsecuzioneSessione;

namespace {
// True for a statement that defines or changes tables or indexes.
bool IsDefinizione(const QString& sql) {
    qsizetype i = 0;
    while (i < sql.size() && sql[i].isSpace())
        ++i;
    const QStringView resto = QStringView(sql).mid(i);
    for (const QLatin1StringView parola :
         {QLatin1StringView("create"), QLatin1StringView("alter"), QLatin1StringView("drop")}) {
        if (resto.size() > parola.size() &&
            resto.left(parola.size()).compare(parola, Qt::CaseInsensitive) == 0 &&
            !resto[parola.size()].isLetterOrNumber())
            return true;
    }
    return false;
}

// True for an anonymous block of code ("do ..."), which may define anything.
bool IsBloccoDiCodice(const QString& sql) {
    const QString testo = sql.trimmed();
    return testo.size() > 2 && testo.startsWith(QStringLiteral("do"), Qt::CaseInsensitive) &&
           testo[2].isSpace();
}

// Whether this is the thread of the program's windows, which the user waits on.
bool SulFiloFinestre() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// The retries run on the user-interface thread: the windows stay alive.
void AttendiConFinestre(int ms) {
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    } else {
        QThread::msleep(static_cast<unsigned long>(ms));
    }
}

// ---------------------------------------------------------------------------
// Execution core

void TUniDB::SorvegliaAttesa() {
    // The windows wait only on the sessions of their own thread.
    if (!SulFiloFinestre()) return;
    AttesaServer::AvviaBattito();
    AttesaServer::RegistraSocket(this, SocketConnessione(m_db));
}

bool TUniDB::RinunciaPerSilenzio() const {
    return m_rinunciaSilenzio && AttesaServer::ServerMuto();
}

bool TUniDB::AttendiServer() {
    if (!SulFiloFinestre()) return true;
    // The user gave the operation up: its next statements end at once,
    // unasked, while the server stays silent.
    if (m_rinunciaSilenzio && AttesaServer::ServerMuto()) return false;
    m_rinunciaSilenzio = false;
    for (;;) {
        if (!AttesaServer::ServerMuto()) return true;
        const QStringList righe{
            QStringLiteral("Il server non risponde da %1 secondi.").arg(AttesaServer::SecondiServerMuto()),
            QString(),
            QStringLiteral("La rete o il server sono fermi: l'operazione in corso è stata interrotta e non "
                           "è stata completata. Nulla di quanto era già salvato va perso."),
            QStringLiteral("Riprova: riprende l'operazione quando il server torna a rispondere. Annulla: "
                           "rinuncia all'operazione."),
            QString(),
            QStringLiteral("Database: ") + m_dialetto->DescrizioneConnessione(m_params, m_database)};
        const int risposta =
            ViewQueryMessaggioRigheCaption(righe, QString(), tmAttenzione, {tbSi, tbNo}, tbSi,
                                           {QStringLiteral("Riprova"), QStringLiteral("Annulla")});
        if (risposta != mrYes) {
            m_rinunciaSilenzio = true;
            return false;
        }
        // A look at the server comes every few seconds: a server that answers
        // again is seen within that time.
        QElapsedTimer attesa;
        attesa.start();
        while (AttesaServer::ServerMuto() && attesa.elapsed() < 4000)
            AttendiConFinestre(100);
    }
}

void TUniDB::ControllaConnessione() {
    if (!m_connesso || !m_db.isValid()) throw EErroreDB(QStringLiteral("Sessione non connessa"));
    // Something the windows ran while a statement of this session waits for
    // the server's answer: sent now, it would land in the middle of that
    // exchange. The program queues its own work after such a wait
    // (FinestreInAttesa::Rinvia), so this is a fault, refused with its words.
    if (ConnessioneInAttesa(m_db))
        throw EErroreDB(QStringLiteral("Il database sta ancora attendendo la risposta del server a un'altra "
                                       "operazione: riprovare al termine di quella in corso."));
    SorvegliaAttesa();
    // A connection the server ended after the last statement (a run whose
    // last exchange lost it, a restart meanwhile) is opened again before the
    // next one: outside a transaction nothing of the old session is owed.
    // Inside one the failure goes to the transaction's own handling.
    if (RiconnessioneInCorso || m_inTransazione || m_transazionePersa || !m_dialetto ||
        !m_dialetto->ConnessioneCaduta(m_db))
        return;
    if (ConnectionLost(QStringLiteral("TUniConnection"), QStringLiteral("Connect"))) return;
    if (!m_rinunciaUtente)
        throw EErroreDB(QStringLiteral("La connessione al server si è interrotta e non è stato possibile "
                                       "riaprirla."),
                        edConnessionePersa);
    EErroreDB annullata(QStringLiteral("Connessione al server interrotta: operazione annullata."),
                        edConnessionePersa);
    annullata.Comunicata = true;
    throw annullata;
}

void TUniDB::RifiutaSeTransazionePersa() const {
    if (m_transazionePersa && !RiconnessioneInCorso) throw EErroreDB(MESSAGGIO_TRANSAZIONE_PERSA);
}

void TUniDB::Errore(const QSqlError& e, const QString& sql) {
    const TTipoErroreDB tipo = m_dialetto->ClassificaErrore(e, m_db);
    QString testo = m_dialetto->TestoErrore(e);
    if (testo.isEmpty()) testo = QStringLiteral("Errore nell'esecuzione di: ") + sql;
    throw EErroreDB(testo, tipo, e.nativeErrorCode());
}

QSqlQuery TUniDB::EseguiSenzaSavepoint(const QString& sql, const QVariantList& parametri) {
    ControllaConnessione();
    RifiutaSeTransazionePersa();
    PrimaDiUnIstruzione(this);
    const QString testo = TDialettoDB::PreparaTesto(sql);
    NotaIstruzione(testo);
    if (HaRisultatoAStella(testo)) m_dialetto->RinfrescaSchema(m_db);
    // A definition naming a temporary table that is not the plain making or
    // dropping of one, outside a transaction, leaves the session unsure of
    // its temporary tables: it asks the server again.
    TemporaneeNote::PrimaDi(*this, testo, !m_inTransazione && !SoloTemporanea(testo).isEmpty());
    QSqlQuery q(m_db);
    bool ok = false;
    const QString letterale = parametri.isEmpty() ? QString() : TestoConValoriLetterali(testo, parametri);
    if (parametri.isEmpty()) {
        ok = q.exec(testo);
    } else if (!letterale.isEmpty()) {
        // Run once: one message instead of a prepare, a run and a release.
        ok = q.exec(letterale);
    } else {
        ok = q.prepare(testo);
        if (ok) {
            for (const QVariant& p : parametri)
                q.addBindValue(p);
            ok = q.exec();
        }
    }
    if (!ok) Errore(q.lastError(), testo);
    if (IsDefinizione(testo)) {
        // Outside a transaction a temporary table of the session is no
        // other session's concern, nor that of the statements kept on the
        // other tables (which a server would otherwise free one exchange
        // each).
        const QString temporanea =
            m_inTransazione || !m_dialetto->TemporaneeSoloDellaSessione() ? QString() : SoloTemporanea(testo);
        if (!temporanea.isEmpty()) {
            DimenticaTemporanea(temporanea);
            TemporaneeNote::Eseguita(*this, testo, temporanea);
            return q;
        }
        // Another session may read the catalogue before this transaction
        // ends: the end tells everybody once more.
        if (m_inTransazione) m_ddlInTransazione = true;
        DefinizioniRiuscite({testo});
    } else if (m_catalogoDomini || m_catalogoTabelle) {
        // A block of code may make what the kept names tell (a domain): it
        // changes no generation, only what this session keeps.
        if (IsBloccoDiCodice(testo) && !SeguiDefinizioni({testo})) DimenticaCatalogo();
    }
    return q;
}

QSqlQuery TUniDB::EseguiDiretto(const QString& sql, const QVariantList& parametri) {
    RifiutaSeTransazionePersa();
    PrimaDiUnIstruzione(this);
    RifiutaCarattereNullo(sql, parametri);
    if (!(m_inTransazione && m_dialetto && m_dialetto->SavepointPerIstruzione()))
        return EseguiSenzaSavepoint(sql, parametri);
    ControllaConnessione();
    QSqlQuery q;
    const QString testo = TDialettoDB::PreparaTesto(sql);
    if (SottoSavepointInUnMessaggio(testo, parametri, q)) return q;
    // A statement that makes or changes a table travels with its savepoint
    // too: one exchange instead of three. It has no rows to hand back.
    if (parametri.isEmpty() && DefinizioniInUnMessaggio() && IsDefinizione(testo)) {
        int segnaposti = 0;
        if (!TDialettoDB::SegnapostiNumerati(
                 QString(testo).trimmed().remove(QRegularExpression(QStringLiteral(";+$"))), segnaposti)
                 .isEmpty() &&
            segnaposti == 0) {
            EseguiDefinizioni({sql});
            return QSqlQuery(m_db);
        }
    }
    SottoSavepoint([&] { q = EseguiSenzaSavepoint(sql, parametri); });
    return q;
}

bool TUniDB::SottoSavepointInUnMessaggio(const QString& testo, const QVariantList& parametri, QSqlQuery& q) {
    if (!m_dialetto->SavepointNelloStessoMessaggio() || !IsIstruzioneDiRighe(testo)) return false;
    int segnaposti = 0;
    const QString numerato = TDialettoDB::SegnapostiNumerati(testo, segnaposti);
    if (numerato.isEmpty() || segnaposti != parametri.size()) return false;
    NotaIstruzione(testo);
    ControllaSchema();
    // A result of "*" takes the table's columns of now: never kept.
    const bool stella = HaRisultatoAStella(testo);
    if (stella) m_dialetto->RinfrescaSchema(m_db);
    QString messaggio = QStringLiteral("savepoint ") + SAVEPOINT_ISTRUZIONE + QStringLiteral("; ");
    QString nome;
    bool preparaOra = false;
    bool tieni = false;
    if (parametri.isEmpty()) {
        messaggio += testo;
    } else {
        // The statement is prepared once by a name of the session and
        // executed by it; the values are written the driver's way.
        nome = stella ? QString() : m_nomiInMessaggio.value(testo);
        if (nome.isEmpty()) {
            nome = QStringLiteral("iva_msg_") + QString::number(++m_ultimoNomeInMessaggio);
            preparaOra = true;
            tieni = !stella && m_nomiInMessaggio.size() < MassimoPreparate();
            messaggio +=
                QStringLiteral("prepare ") + nome + QStringLiteral(" as ") + numerato + QStringLiteral("; ");
        }
        QStringList valori;
        valori.reserve(parametri.size());
        for (const QVariant& v : parametri)
            valori << TDialettoDB::ValoreLetterale(*m_db.driver(), v);
        messaggio += QStringLiteral("execute ") + nome + QStringLiteral(" (") +
                     valori.join(QStringLiteral(", ")) + u')';
        if (preparaOra && !tieni) messaggio += QStringLiteral("; deallocate ") + nome;
    }
    messaggio += QStringLiteral("; release savepoint ") + SAVEPOINT_ISTRUZIONE;
    q = QSqlQuery(m_db);
    // The first result is the savepoint's: when it failed nothing else ran
    // and there is nothing to undo.
    if (!q.exec(messaggio)) Errore(q.lastError(), testo);
    bool preparata = !preparaOra;
    bool ok = true;
    if (preparaOra) {
        ok = preparata = q.nextResult();
        if (preparata && tieni) m_nomiInMessaggio.insert(testo, nome);
    }
    if (ok) ok = q.nextResult();
    if (ok) return true;
    const QSqlError errore = q.lastError();
    q = QSqlQuery();
    try {
        Errore(errore, testo);
    } catch (const EErroreDB& e) {
        if (e.Tipo() == edConnessionePersa) throw;
        // The failed statement alone is undone; a statement that failed is
        // prepared anew next time, as the driver's own would be.
        QString annulla = QStringLiteral("rollback to savepoint ") + SAVEPOINT_ISTRUZIONE +
                          QStringLiteral("; release savepoint ") + SAVEPOINT_ISTRUZIONE;
        if (preparata && !nome.isEmpty()) {
            annulla += QStringLiteral("; deallocate ") + nome;
            m_nomiInMessaggio.remove(testo);
        }
        QSqlQuery r(m_db);
        if (!r.exec(annulla)) TransazioneCompromessa = true;
        throw;
    }
    return true;
}

void TUniDB::SottoSavepoint(const std::function<void()>& op) {
    // A failed statement must not spoil the open transaction (it would on
    // PostgreSQL): it runs under a savepoint and is undone alone.
    EseguiSenzaSavepoint(QStringLiteral("savepoint ") + SAVEPOINT_ISTRUZIONE, {});
    const quint64 passi = m_passiCatalogo;
    try {
        op();
        EseguiSenzaSavepoint(QStringLiteral("release savepoint ") + SAVEPOINT_ISTRUZIONE, {});
    } catch (const EErroreDB& e) {
        // What the undone statement carried into the kept names goes too.
        if (m_passiCatalogo != passi) DimenticaCatalogo();
        if (e.Tipo() != edConnessionePersa) {
            try {
                EseguiSenzaSavepoint(QStringLiteral("rollback to savepoint ") + SAVEPOINT_ISTRUZIONE, {});
                EseguiSenzaSavepoint(QStringLiteral("release savepoint ") + SAVEPOINT_ISTRUZIONE, {});
            } catch (const EErroreDB&) {
                TransazioneCompromessa = true;
            }
        }
        throw;
    }
}

void TUniDB::EseguiPreparataSenzaSavepoint(const QString& sql, const QVariantList& parametri,
                                           const std::function<void(QSqlQuery&)>& lettore) {
    ControllaConnessione();
    RifiutaSeTransazionePersa();
    ControllaSchema();
    const QString testo = TDialettoDB::PreparaTesto(sql);
    NotaIstruzione(testo);
    // The first runs of a text whose statement is not kept yet go as one
    // message with their values as literals: a prepare, a run and a release
    // would cost three round trips to a server.
    if (!m_indicePreparate.contains(testo)) {
        const QString letterale = TestoConValoriLetterali(testo, parametri);
        if (!letterale.isEmpty()) {
            if (HaRisultatoAStella(testo)) m_dialetto->RinfrescaSchema(m_db);
            QSqlQuery q(m_db);
            if (!q.exec(letterale)) Errore(q.lastError(), testo);
            try {
                if (lettore) lettore(q);
            } catch (...) {
                q.finish();
                throw;
            }
            q.finish();
            return;
        }
    }
    for (int tentativo = 1;; ++tentativo) {
        // The cached statement, or a new one; a statement already in use by
        // an outer call is never shared: this call gets one of its own.
        std::unique_ptr<QSqlQuery> propria;
        QSqlQuery* q = nullptr;
        auto voce = m_preparate.end();
        // A result of "*" changes shape when another program changes the
        // table, and the SQLite driver does not survive a kept statement
        // whose columns changed under it: such texts are never kept.
        const bool daTenere = !HaRisultatoAStella(testo);
        const auto trovata = daTenere ? m_indicePreparate.constFind(testo) : m_indicePreparate.cend();
        if (trovata != m_indicePreparate.cend() && !(*trovata)->InUso) {
            voce = *trovata;
            m_preparate.splice(m_preparate.begin(), m_preparate, voce);
            q = voce->Query.get();
        } else {
            if (!daTenere) m_dialetto->RinfrescaSchema(m_db);
            propria = std::make_unique<QSqlQuery>(m_db);
            if (!propria->prepare(testo)) Errore(propria->lastError(), testo);
            if (daTenere && trovata == m_indicePreparate.cend()) {
                m_preparate.push_front({testo, std::move(propria), false});
                voce = m_preparate.begin();
                m_indicePreparate.insert(testo, voce);
                while (int(m_preparate.size()) > MassimoPreparate() && !m_preparate.back().InUso) {
                    m_indicePreparate.remove(m_preparate.back().Testo);
                    m_preparate.pop_back();
                }
                q = voce->Query.get();
            } else {
                q = propria.get();
            }
        }
        if (voce != m_preparate.end()) voce->InUso = true;
        bool scarta = false;
        // Frees the result (SQLite keeps a read open until then) and gives
        // the statement back, or drops it when it failed or was forgotten.
        auto rilascia = [&] {
            q->finish();
            if (voce == m_preparate.end()) return;
            voce->InUso = false;
            const auto indice = m_indicePreparate.constFind(voce->Testo);
            const bool indicizzata = indice != m_indicePreparate.cend() && *indice == voce;
            if (scarta && indicizzata) m_indicePreparate.remove(voce->Testo);
            if (scarta || !indicizzata) m_preparate.erase(voce);
        };
        for (qsizetype i = 0; i < parametri.size(); ++i)
            q->bindValue(int(i), parametri[i]);
        if (!q->exec()) {
            const QSqlError e = q->lastError();
            scarta = true;
            rilascia();
            const bool spoilata = m_inTransazione && m_dialetto->SavepointPerIstruzione();
            if (tentativo == 1 && !spoilata && e.nativeErrorCode() == SQLSTATE_PIANO_CAMBIATO) continue;
            Errore(e, testo);
        }
        try {
            if (lettore) lettore(*q);
        } catch (...) {
            rilascia();
            throw;
        }
        rilascia();
        return;
    }
}

void TUniDB::EseguiPreparata(const QString& sql, const QVariantList& parametri,
                             const std::function<void(QSqlQuery&)>& lettore, bool savepoint) {
    RifiutaSeTransazionePersa();
    PrimaDiUnIstruzione(this);
    RifiutaCarattereNullo(sql, parametri);
    if (!(m_inTransazione && m_dialetto && m_dialetto->SavepointPerIstruzione()))
        return EseguiPreparataSenzaSavepoint(sql, parametri, lettore);
    if (savepoint) {
        ControllaConnessione();
        // The reader runs once the statement's savepoint is released: it
        // reads the result only (every caller's reader does).
        QSqlQuery q;
        if (SottoSavepointInUnMessaggio(TDialettoDB::PreparaTesto(sql), parametri, q)) {
            if (lettore) lettore(q);
            q.finish();
            return;
        }
    }
    if (!savepoint) {
        try {
            EseguiPreparataSenzaSavepoint(sql, parametri, lettore);
        } catch (const EErroreDB& e) {
            if (e.Tipo() == edConnessionePersa) throw;
            // The engine has ended the transaction's work: nothing of it may
            // be committed, and a lock wait cannot be retried inside it.
            TransazioneCompromessa = true;
            if (e.Tipo() == edLockTimeout) throw EErroreDB(e.Messaggio(), edGenerico, e.CodiceNativo());
            throw;
        }
        return;
    }
    SottoSavepoint([&] { EseguiPreparataSenzaSavepoint(sql, parametri, lettore); });
}

void TUniDB::Esegui(const QString& sql, const QVariantList& parametri) {
    EseguiDiretto(sql, parametri);
}

QList<QVariantList> TUniDB::Seleziona(const QString& sql, const QVariantList& parametri) {
    QList<QVariantList> righe;
    const auto prendi = [&](QSqlQuery& q) {
        // The record is built anew at each call: once per result, not per value.
        const int colonne = m_dialetto->RecordRisultato(q).count();
        while (q.next()) {
            QVariantList r;
            r.reserve(colonne);
            for (int i = 0; i < colonne; ++i)
                r << q.value(i);
            righe << r;
        }
    };
    const auto leggi = [&] {
        righe.clear();
        // A read with values (whether a table exists, its columns) comes back
        // many times with other values: kept prepared, as the program's own
        // selects are, but never while the session is being opened again.
        if (!RiconnessioneInCorso && !parametri.isEmpty() && IsIstruzioneDiRighe(sql) &&
            QStringView(sql).trimmed().startsWith(QLatin1StringView("select"), Qt::CaseInsensitive)) {
            EseguiPreparata(sql, parametri, prendi, true);
            return;
        }
        QSqlQuery q = EseguiDiretto(sql, parametri);
        prendi(q);
    };
    // The dialect's reads of the catalogue (a table's existence, the
    // session's number) find a session the server ended like any other read,
    // except while that session is being opened again.
    if (RiconnessioneInCorso)
        leggi();
    else
        EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), leggi);
    return righe;
}

void TUniDB::EseguiConRitentativi(const QString& classe, const QString& causa,
                                  const std::function<void()>& op) {
    int tentativo = 0;
    TWaitForm* attesa = nullptr;
    QElapsedTimer tempo;
    for (;;) {
        try {
            op();
            FreeWaitForm(attesa);
            return;
        } catch (const EErroreDB& e) {
            if (e.Tipo() == edLockTimeout) {
                if (!attesa) {
                    attesa = CreateWaitForm(QStringLiteral("Attendere completamento operazioni"));
                    SetStepWaitForm(
                        attesa, 1,
                        QStringLiteral("Timeout della richiesta di blocco: Transazione in corso da "
                                       "un'altra applicazione"));
                    SetStepWaitForm(
                        attesa, 2,
                        QStringLiteral("Numero transazioni in corso: %1").arg(LivelloTransazione()));
                    tempo.start();
                }
                ++tentativo;
                SetStepWaitForm(attesa, 3, QStringLiteral("Tentativo numero: %1").arg(tentativo));
                bool continua = !(AttesaMassimaLockMs > 0 && tempo.elapsed() >= AttesaMassimaLockMs);
                if (continua && ContinuaAttesaLock) continua = ContinuaAttesaLock(tentativo);
                if (!continua) {
                    FreeWaitForm(attesa);
                    throw;
                }
                AttendiConFinestre(INTERVALLO_TENTATIVI_MS);
                continue;
            }
            FreeWaitForm(attesa);
            if (e.Tipo() != edConnessionePersa) throw;
            if (ConnectionLost(classe, causa)) continue;
            if (!m_rinunciaUtente) {
                // Opened again, but what ran in the lost session cannot be run
                // again by itself: the caller reports it.
                throw EErroreDB(
                    QStringLiteral("La connessione al server si è interrotta durante l'operazione, "
                                   "che non è stata completata. Ripeterla.\r\n") +
                        e.Messaggio(),
                    edConnessionePersa, e.CodiceNativo());
            }
            // The user saw the server's answer in the reconnect question and
            // gave up: the caller stops without showing the raw text again.
            EErroreDB annullata(
                QStringLiteral("Connessione al server interrotta: operazione annullata.\r\n") + e.Messaggio(),
                edConnessionePersa, e.CodiceNativo());
            annullata.Comunicata = true;
            throw annullata;
        } catch (...) {
            FreeWaitForm(attesa);
            throw;
        }
    }
}

bool TUniDB::ConnectionLost(const QString& classe, const QString& causa) {
    // The component and the operation go to the log, not to the user's window.
    Q_UNUSED(classe);
    // The server has ended the transaction with the connection: nothing of it
    // may be committed later, and nothing may run again as if it still existed.
    const bool eraInTransazione = m_inTransazione || m_transazionePersa;
    if (eraInTransazione) {
        m_inTransazione = false;
        TransazioneCompromessa = true;
        m_transazionePersa = true;
    }
    if (m_ddlInTransazione) SchemaCambiato();
    m_ddlInTransazione = false;
    if (std::exchange(m_catalogoDaTransazione, false)) DimenticaCatalogo();
    m_rinunciaUtente = false;
    const bool ripetibile =
        !eraInTransazione && causa != QStringLiteral("Execute") && causa != QStringLiteral("Unknown");
    // A server that stopped answering is waited for with its user, never
    // by an open that would hang on it.
    if ((AttesaServer::InterrottaPerSilenzio(this) || AttesaServer::ServerMuto()) && !AttendiServer()) {
        m_rinunciaUtente = true;
        return false;
    }
    // A session the server ended (a restart, a cut connection) is opened again
    // once without asking: only a server that does not answer is reported.
    if (Riconnetti()) return ripetibile;
    for (;;) {
        if (!ChiediRiconnessione(m_dialetto->DescrizioneConnessione(m_params, m_database),
                                 m_erroreRiconnessione, m_params, m_db)) {
            m_rinunciaUtente = true;
            return false;
        }
        if (Riconnetti()) return ripetibile;
    }
}

bool TUniDB::Riconnetti() {
    RiconnessioneInCorso = true;
    struct TFine {
        ~TFine() { RiconnessioneInCorso = false; }
    } fine;
    DimenticaSchema();
    AttesaServer::RegistraSocket(this, -1);
    m_db.close();
    m_erroreRiconnessione.clear();
    // A log-in the server refused is not tried again until the user gives
    // another: where the server locks accounts out, each try counts.
    const bool rifiutato = AccessiRifiutati::GiaRifiutato(m_db, &m_erroreRiconnessione);
    m_params.Username = m_db.userName();
    m_params.Password = m_db.password();
    if (rifiutato || !m_db.open()) {
        if (!rifiutato) {
            AccessiRifiutati::NotaAperturaFallita(m_db);
            // The server's own words; the driver's name and its generic text
            // say nothing to the user.
            const QSqlError errore = m_db.lastError();
            QString testo = errore.databaseText().trimmed();
            if (testo.isEmpty()) testo = errore.driverText().trimmed();
            static const QRegularExpression driver(QStringLiteral("^Q[A-Z0-9]+:\\s*"));
            m_erroreRiconnessione = testo.remove(driver);
        }
        if (m_erroreRiconnessione.isEmpty()) m_erroreRiconnessione = QStringLiteral("nessuna risposta");
        return false;
    }
    try {
        m_dialetto->PreparaSessione(m_db, *this);
        // A start's turn went with the old connection.
        m_turnoCondiviso = false;
        m_turnoEsclusivo = false;
        m_dialetto->ChiudiTurni();
        if (m_turnoDiAvvio && !m_databaseDelTurno.isEmpty()) AttendiTurno(TDialettoDB::TTurno::Condiviso);
        if (!m_database.isEmpty()) m_dialetto->ApriDatabase(m_db, *this, m_database);
        m_spid = m_dialetto->SPID(*this);
        if (m_transazionePersa) {
            // Whatever is written on the connection while the lost
            // transaction is still open goes with the rollback of its end.
            EseguiSenzaSavepoint(m_dialetto->InizioTransazione(), {});
            m_inTransazione = true;
        }
    } catch (const EErroreDB& e) {
        m_erroreRiconnessione = e.Messaggio();
        return false;
    }
    // A new connection has none of the old one's temporary tables.
    TemporaneeNote::DaCapo(*this, true);
    if (DopoRiconnessione) DopoRiconnessione();
    return true;
}

void TUniDB::ApriTransazioneConnessione(const QString& insieme, const QVariantList& valori,
                                        QVariant* risposta) {
    // The select with its values written the driver's way, as the engine
    // would run it prepared.
    const bool tutte = risposta && risposta->typeId() == QMetaType::QVariantList;
    if (tutte) *risposta = QVariant();
    QString unita;
    if (!insieme.isEmpty() && risposta && m_dialetto->SavepointNelloStessoMessaggio() &&
        !insieme.contains(u'$')) {
        RifiutaCarattereNullo(insieme, valori);
        int segnaposti = 0;
        unita = TDialettoDB::SegnapostiNumerati(TDialettoDB::PreparaTesto(insieme), segnaposti);
        if (segnaposti != valori.size() || !unita.trimmed().startsWith(QStringLiteral("select ")))
            unita.clear();
        if (!unita.isEmpty()) unita = TDialettoDB::ConValoriLetterali(unita, valori, *m_db.driver());
    }
    if (unita.isEmpty()) {
        EseguiConRitentativi(QStringLiteral("TUniConnection"), QStringLiteral("TransStart"),
                             [this] { EseguiSenzaSavepoint(m_dialetto->InizioTransazione(), {}); });
        m_inTransazione = true;
        return;
    }
    const QString messaggio = m_dialetto->InizioTransazione() + QStringLiteral("; ") + unita;
    EseguiConRitentativi(QStringLiteral("TUniConnection"), QStringLiteral("TransStart"), [&] {
        ControllaConnessione();
        NotaIstruzione(messaggio);
        QSqlQuery q(m_db);
        // When the start itself failed nothing is open.
        if (!q.exec(messaggio)) Errore(q.lastError(), messaggio);
        if (tutte && q.nextResult()) {
            const int colonne = m_dialetto->RecordRisultato(q).count();
            QVariantList righe;
            while (q.next()) {
                QVariantList r;
                r.reserve(colonne);
                for (int i = 0; i < colonne; ++i)
                    r << q.value(i);
                righe << QVariant(r);
            }
            if (!q.lastError().isValid()) {
                *risposta = righe;
                return;
            }
        } else if (!tutte && q.nextResult() && q.next()) {
            *risposta = q.value(0);
            return;
        }
        // A transaction the engine has already ended the work of: closed
        // again, so that the start fails with nothing open.
        const QSqlError e = q.lastError();
        q = QSqlQuery();
        QSqlQuery annulla(m_db);
        annulla.exec(QStringLiteral("rollback"));
        Errore(e, messaggio);
    });
    m_inTransazione = true;
}

void TUniDB::ConfermaTransazioneConnessione() {
    try {
        EseguiSenzaSavepoint(QStringLiteral("commit"), {});
    } catch (const EErroreDB& e) {
        if (e.Tipo() != edConnessionePersa) throw;
        // Sent, but no answer came: the server may have stored it. Nothing is
        // left to roll back on this connection, and the next statement opens
        // the session again.
        m_inTransazione = false;
        if (m_ddlInTransazione) SchemaCambiato();
        m_ddlInTransazione = false;
        if (std::exchange(m_catalogoDaTransazione, false)) DimenticaCatalogo();
        throw EConfermaIncerta(MESSAGGIO_CONFERMA_INCERTA + QStringLiteral("\r\n") + e.Messaggio(),
                               edConnessionePersa, e.CodiceNativo());
    }
    m_inTransazione = false;
    // Stored: what the transaction carried into the kept names stands.
    if (m_ddlInTransazione) DefinizioniRiuscite({});
    m_ddlInTransazione = false;
    m_catalogoDaTransazione = false;
}

void TUniDB::AnnullaTransazioneConnessione() {
    m_inTransazione = false;
    m_transazionePersa = false;
    // What was read of the catalogue inside the transaction may be undone.
    if (m_ddlInTransazione) SchemaCambiato();
    m_ddlInTransazione = false;
    // And so may what its definitions carried into the kept names.
    if (std::exchange(m_catalogoDaTransazione, false)) DimenticaCatalogo();
    EseguiSenzaSavepoint(QStringLiteral("rollback"), {});
}

void NotaDatiScritti() {
    GenerazioneDatiSessioni.fetch_add(1, std::memory_order_relaxed);
}
