// A transaction's statements sent to the server in one exchange through the
// client library's pipeline: the start, every statement by a name the
// connection keeps prepared with its values bound, the commit, one
// synchronisation. The server reads no literal: it takes each value by its
// column's input routine instead of parsing it and evaluating it as an
// expression, which for the wide tables of the returns is most of its work.
//
// A value bound to a domain (the text columns' "iva_a<length>") would have
// the server set up the domain's checks again for every single value; so a
// statement whose values go to domains is prepared again, from its second
// run on, with the domains' base types: the column's own conversion makes
// the same checks, once per statement.
//
// Bytes (the stored files, up to a megabyte each) go as the text the
// driver's literal holds, the hexadecimal form, which the server reads with
// the input routine of whatever column takes it, as it reads that literal;
// the message is then the bytes' digits, not a statement the server must
// scan for the end of a string of two megabytes.
#include "database/LibDBLibpq.h"
#include "database/LibDBPostgreSQL.h"
#include "database/LibDBRifiutiServer.h"
#include "database/LibDBTipi.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlDriver>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QString SQLSTATE_LOCK_NON_DISPONIBILE = QStringLiteral("55P03");

// Beyond these the texts are sent without a name, parsed each time: a
// statement kept prepared on a wide table holds much of the server's memory.
constexpr qsizetype MASSIMO_NOMI = 256;

// The names this unit prepared on a connection, by text. A connection
// opened again (another handle or server process) starts without any.
struct TNomiLegati {
    PGconn* Connessione = nullptr;
    int Processo = 0;
    QHash<QByteArray, QByteArray> Nomi;
    // The texts to prepare again with these types of their values.
    QHash<QByteArray, std::vector<Oid>> Tipi;
    // Domain -> its base type, read once in an exchange of a transaction.
    QHash<Oid, Oid> Basi;
    bool BasiLette = false;
    quint64 Ultimo = 0;
    void Dimentica() {
        Nomi.clear();
        Tipi.clear();
        Basi.clear();
        BasiLette = false;
    }
};

// The names kept for conn: none when it is another connection, or the same
// handle on another server process.
TNomiLegati& NomiLegati(const Libpq::TFunzioni& pq, PGconn* conn) {
    static TNomiLegati nomi;
    const int processo = pq.PQbackendPID(conn);
    if (nomi.Connessione != conn || nomi.Processo != processo) {
        nomi.Dimentica();
        nomi.Connessione = conn;
        nomi.Processo = processo;
    }
    return nomi;
}

// A value as the engine's input routine takes it, the same value the
// driver's literal gives; false for a kind left to the driver (numbers
// stored in binary, times, byte strings).
bool TestoLegato(const QVariant& v, QByteArray& testo, bool& nullo) {
    nullo = false;
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString& t = *static_cast<const QString*>(v.constData());
        // The character of code 0 is refused by the driver's way, with its message.
        if (t.contains(QChar(u'\0'))) return false;
        nullo = t.isNull();
        testo = t.toUtf8();
        return true;
    }
    case QMetaType::QDate: {
        const QDate d = *static_cast<const QDate*>(v.constData());
        nullo = !d.isValid();
        if (nullo) return true;
        // The years the driver writes as they are.
        if (d.year() < 1 || d.year() > 9999) return false;
        testo = d.toString(Qt::ISODate).toLatin1();
        return true;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
        nullo = v.isNull();
        testo = QByteArray::number(v.toLongLong());
        return true;
    default:
        // A null of any other kind is NULL as the driver writes it.
        nullo = !v.isValid() || v.isNull();
        return nullo;
    }
}

// Bytes as the driver's literal writes them, without its quotes: "\x" and
// two lower-case hexadecimal digits a byte.
bool TestoDeiByte(const QVariant& v, QByteArray& testo, bool& nullo) {
    if (v.typeId() != QMetaType::QByteArray) return false;
    const QByteArray& b = *static_cast<const QByteArray*>(v.constData());
    nullo = b.isNull();
    if (nullo) return true;
    testo = QByteArrayLiteral("\\x") + b.toHex();
    return true;
}

// One statement as it goes: its text numbered, its name (empty: sent
// unnamed), whether the name is prepared in this exchange, its values.
struct TIstruzioneLegata {
    QByteArray Testo;
    QByteArray Nome;
    bool Nuovo = false;
    bool Descrivi = false; // the types the server gives its values are asked
    std::vector<Oid> Tipi; // the types it is prepared with; empty: the server's
    QByteArray Sostituito; // the name prepared before without those types, freed
    std::vector<QByteArray> Valori;
    std::vector<const char*> Puntatori;
    std::vector<int> Lunghezze;
};

bool DiRighe(const QString& testo) {
    const QStringView verbo = QStringView(testo).trimmed().left(7);
    return verbo.startsWith(QLatin1StringView("insert "), Qt::CaseInsensitive) ||
           verbo.startsWith(QLatin1StringView("update "), Qt::CaseInsensitive) ||
           verbo.startsWith(QLatin1StringView("delete "), Qt::CaseInsensitive);
}

// The statements of a bound transaction made ready, each by the name it
// is (or will be) prepared under; false when one of them cannot go this way.
bool PreparaLegate(const QList<QPair<QString, QVariantList>>& istruzioni, TNomiLegati& nomi,
                   std::vector<TIstruzioneLegata>& lista, QHash<QByteArray, QByteArray>& nuovi) {
    for (qsizetype i = 0; i < istruzioni.size(); ++i) {
        const auto& [sql, parametri] = istruzioni[i];
        TIstruzioneLegata& l = lista[size_t(i)];
        const QString testo = TDialettoDB::PreparaTesto(sql);
        int segnaposti = 0;
        const QString numerato = TDialettoDB::SegnapostiNumerati(testo, segnaposti);
        if (!DiRighe(testo) || testo.contains(u'$') || numerato.isEmpty() || segnaposti != parametri.size() ||
            parametri.isEmpty())
            return false;
        l.Testo = numerato.toUtf8();
        l.Valori.resize(size_t(parametri.size()));
        l.Puntatori.assign(l.Valori.size(), nullptr);
        l.Lunghezze.assign(l.Valori.size(), 0);
        for (size_t p = 0; p < l.Valori.size(); ++p) {
            bool nullo = false;
            if (!TestoLegato(parametri[qsizetype(p)], l.Valori[p], nullo) &&
                !TestoDeiByte(parametri[qsizetype(p)], l.Valori[p], nullo))
                return false;
            if (nullo) continue;
            l.Puntatori[p] = l.Valori[p].constData();
            l.Lunghezze[p] = int(l.Valori[p].size());
        }
        l.Nome = nuovi.value(l.Testo);
        if (!l.Nome.isEmpty()) continue;
        const auto tipi = nomi.Tipi.constFind(l.Testo);
        if (tipi == nomi.Tipi.cend()) l.Nome = nomi.Nomi.value(l.Testo);
        if (l.Nome.isEmpty() && nomi.Nomi.size() + nuovi.size() < MASSIMO_NOMI) {
            l.Nome = "iva_legata_" + QByteArray::number(++nomi.Ultimo);
            l.Nuovo = true;
            if (tipi != nomi.Tipi.cend()) {
                l.Tipi = *tipi;
                l.Sostituito = nomi.Nomi.value(l.Testo);
            } else {
                l.Descrivi = true;
            }
            nuovi.insert(l.Testo, l.Nome);
        }
    }
    return true;
}

// What a bound transaction that went through taught of the names it
// prepared and of the types of their values.
void NotaNomiLegati(TNomiLegati& nomi, const QHash<QByteArray, QByteArray>& nuovi,
                    const QHash<Oid, Oid>& basi, std::vector<std::pair<size_t, std::vector<Oid>>>& descritte,
                    const std::vector<TIstruzioneLegata>& lista) {
    for (auto it = nuovi.cbegin(); it != nuovi.cend(); ++it) {
        nomi.Nomi.insert(it.key(), it.value());
        nomi.Tipi.remove(it.key());
    }
    if (!nomi.BasiLette) {
        nomi.Basi = basi;
        nomi.BasiLette = true;
    }
    for (auto& [i, tipi] : descritte) {
        bool dominio = false;
        for (Oid& t : tipi)
            // A domain over a domain: down to the type under both.
            for (int livello = 0; livello < 8 && nomi.Basi.contains(t); ++livello) {
                t = nomi.Basi.value(t);
                dominio = true;
            }
        if (dominio) nomi.Tipi.insert(lista[i].Testo, std::move(tipi));
    }
}

} // namespace

bool TDialettoPostgreSQL::EseguiTransazioneLegata(
    QSqlDatabase& db, const QList<QPair<QString, QVariantList>>& istruzioni) const {
    const Libpq::TFunzioni* pq = Libpq::SeCaricata();
    PGconn* conn = Libpq::ConnessioneDelDriver(db.driver());
    if (!pq || !pq->PQenterPipelineMode || !conn || istruzioni.isEmpty() ||
        pq->PQstatus(conn) != CONNECTION_OK || pq->PQtransactionStatus(conn) != PQTRANS_IDLE)
        return false;
    TNomiLegati& nomi = NomiLegati(*pq, conn);
    // Everything is made ready first: a text or value this way does not take
    // leaves the connection untouched.
    std::vector<TIstruzioneLegata> lista(size_t(istruzioni.size()));
    QHash<QByteArray, QByteArray> nuovi;
    if (!PreparaLegate(istruzioni, nomi, lista, nuovi)) return false;
    if (!pq->PQenterPipelineMode(conn)) return false;
    QString errore;
    QString stato;
    bool persa = false;
    const auto annota = [&](const PGresult* r) {
        if (!errore.isEmpty()) return;
        const char* primario = r ? pq->PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        errore = primario ? QString::fromUtf8(primario).trimmed()
                          : QString::fromUtf8(pq->PQerrorMessage(conn)).trimmed();
        if (errore.isEmpty()) errore = QStringLiteral("Errore nell'esecuzione della transazione");
        if (r)
            if (const char* s = pq->PQresultErrorField(r, PG_DIAG_SQLSTATE)) stato = QString::fromLatin1(s);
    };
    // The answers expected, one per command sent, in order: a command's,
    // the domains' base types, the types of a statement's values.
    enum class TRisposta { Comando, Basi, Tipi };
    std::vector<std::pair<TRisposta, size_t>> attese;
    bool inviato = pq->PQsendQueryParams(conn, "begin", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    if (inviato) attese.push_back({TRisposta::Comando, 0});
    if (inviato && !nomi.BasiLette) {
        inviato =
            pq->PQsendQueryParams(conn, "select oid, typbasetype from pg_catalog.pg_type where typtype = 'd'",
                                  0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        if (inviato) attese.push_back({TRisposta::Basi, 0});
    }
    for (size_t i = 0; inviato && i < lista.size(); ++i) {
        const TIstruzioneLegata& l = lista[i];
        const int n = int(l.Valori.size());
        if (l.Nuovo) {
            inviato = pq->PQsendPrepare(conn, l.Nome.constData(), l.Testo.constData(), n,
                                        l.Tipi.empty() ? nullptr : l.Tipi.data()) == 1;
            if (!inviato) break;
            attese.push_back({TRisposta::Comando, i});
            if (!l.Sostituito.isEmpty()) {
                inviato = pq->PQsendQueryParams(conn, ("deallocate " + l.Sostituito).constData(), 0, nullptr,
                                                nullptr, nullptr, nullptr, 0) == 1;
                if (!inviato) break;
                attese.push_back({TRisposta::Comando, i});
            }
            if (l.Descrivi) {
                inviato = pq->PQsendDescribePrepared(conn, l.Nome.constData()) == 1;
                if (!inviato) break;
                attese.push_back({TRisposta::Tipi, i});
            }
        }
        inviato = l.Nome.isEmpty()
                      ? pq->PQsendQueryParams(conn, l.Testo.constData(), n, nullptr, l.Puntatori.data(),
                                              l.Lunghezze.data(), nullptr, 0) == 1
                      : pq->PQsendQueryPrepared(conn, l.Nome.constData(), n, l.Puntatori.data(),
                                                l.Lunghezze.data(), nullptr, 0) == 1;
        if (inviato) attese.push_back({TRisposta::Comando, i});
    }
    if (inviato) {
        inviato = pq->PQsendQueryParams(conn, "commit", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        if (inviato) attese.push_back({TRisposta::Comando, 0});
    }
    const bool sincronizzato = pq->PQpipelineSync(conn) == 1;
    if (!inviato || !sincronizzato) annota(nullptr);
    // Without its synchronisation the server never answers; what it ran of
    // the commands that reached it, the commit included, cannot be known.
    if (!sincronizzato) persa = true;
    // Every answer is read, up to the synchronisation's, whatever failed:
    // the connection leaves the pipeline with nothing pending.
    QHash<Oid, Oid> basi;
    std::vector<std::pair<size_t, std::vector<Oid>>> descritte;
    for (size_t a = 0; !persa && a < attese.size(); ++a) {
        PGresult* r = Libpq::Risultato(*pq, conn);
        if (!r) {
            // The connection ended: no more answers come.
            annota(nullptr);
            persa = true;
            break;
        }
        const ExecStatusType s = pq->PQresultStatus(r);
        // After a failure the server skips the rest: those answers come
        // aborted, the failure's own first.
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
            annota(r);
        } else if (attese[a].first == TRisposta::Basi) {
            for (int riga = 0; riga < pq->PQntuples(r); ++riga)
                basi.insert(Oid(QByteArray(pq->PQgetvalue(r, riga, 0)).toUInt()),
                            Oid(QByteArray(pq->PQgetvalue(r, riga, 1)).toUInt()));
        } else if (attese[a].first == TRisposta::Tipi) {
            std::vector<Oid> tipi(size_t(std::max(pq->PQnparams(r), 0)));
            for (size_t p = 0; p < tipi.size(); ++p)
                tipi[p] = pq->PQparamtype(r, int(p));
            descritte.push_back({attese[a].second, std::move(tipi)});
        }
        pq->PQclear(r);
        // The end of this command's answers.
        while (PGresult* resto = Libpq::Risultato(*pq, conn))
            pq->PQclear(resto);
    }
    if (!persa && sincronizzato) {
        while (PGresult* r = Libpq::Risultato(*pq, conn)) {
            const ExecStatusType s = pq->PQresultStatus(r);
            if (s != PGRES_PIPELINE_SYNC) annota(r);
            pq->PQclear(r);
            if (s == PGRES_PIPELINE_SYNC) break;
        }
    }
    pq->PQexitPipelineMode(conn);
    if (pq->PQstatus(conn) == CONNECTION_BAD) persa = true;
    if (errore.isEmpty()) {
        NotaNomiLegati(nomi, nuovi, basi, descritte, lista);
        return true;
    }
    // Whichever names were prepared before the failure stay on the server,
    // never used again; the ones kept before are not trusted either (a table
    // may have changed under them).
    nomi.Dimentica();
    if (!stato.isEmpty()) errore += QStringLiteral("(") + stato + QStringLiteral(")");
    TTipoErroreDB tipo = edGenerico;
    if (stato == SQLSTATE_LOCK_NON_DISPONIBILE)
        tipo = edLockTimeout;
    else if (persa || stato.startsWith(QStringLiteral("08")) || stato == QStringLiteral("57P01") ||
             stato == QStringLiteral("57P02") || stato == QStringLiteral("57P03"))
        tipo = edConnessionePersa;
    throw EErroreDB(TestoErroreServer(errore, stato), tipo, stato);
}

namespace {

// A value the driver writes as a plain number or truth value is bound as
// that very text: the server then stores what the driver's literal would.
bool TestoDelValore(const QSqlDriver& driver, const QVariant& v, QByteArray& testo, bool& nullo) {
    if (TestoLegato(v, testo, nullo)) return true;
    nullo = false;
    const QString letterale = TDialettoDB::ValoreLetterale(driver, v);
    static const QRegularExpression numero(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?$"));
    if (!numero.match(letterale).hasMatch() &&
        letterale.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0 &&
        letterale.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0)
        return false;
    testo = letterale.toLatin1();
    return true;
}

// A statement of a transaction of the series as it goes: by the name the
// connection keeps it prepared under, with its values bound.
struct TIstruzioneInSerie {
    QByteArray Nome;
    std::vector<QByteArray> Valori;
    std::vector<const char*> Puntatori;
    std::vector<int> Lunghezze;
};

// The statements of the series made ready, each by the name it is (or will
// be) prepared under; false when one of them cannot go this way.
bool PreparaSerie(const QSqlDriver& driver, TNomiLegati& nomi, std::vector<TTransazioneInSerie>& transazioni,
                  std::vector<std::vector<TIstruzioneInSerie>>& pronte,
                  std::vector<std::pair<QByteArray, QByteArray>>& daPreparare) {
    using TEsito = TTransazioneInSerie::TEsito;
    QHash<QByteArray, QByteArray> nuovi;
    for (size_t t = 0; t < transazioni.size(); ++t) {
        transazioni[t].Esito = TEsito::NonInviata;
        for (const TTransazioneInSerie::TIstruzione& i : transazioni[t].Istruzioni) {
            const QString testo = TDialettoDB::PreparaTesto(i.Sql);
            if (!DiRighe(testo) || testo.contains(u'$') || i.Valori.isEmpty()) return false;
            const QString controllata = QStringLiteral("with iva_scritta as (") + testo +
                                        QStringLiteral(" returning 1) select 1 / (count(*) ") +
                                        (i.UnaRiga ? QStringLiteral("= 1") : QStringLiteral("> 0")) +
                                        QStringLiteral(")::int from iva_scritta");
            int segnaposti = 0;
            const QString numerato = TDialettoDB::SegnapostiNumerati(controllata, segnaposti);
            if (numerato.isEmpty() || segnaposti != i.Valori.size()) return false;
            TIstruzioneInSerie p;
            p.Valori.resize(size_t(i.Valori.size()));
            p.Puntatori.assign(p.Valori.size(), nullptr);
            p.Lunghezze.assign(p.Valori.size(), 0);
            for (size_t v = 0; v < p.Valori.size(); ++v) {
                bool nullo = false;
                if (!TestoDelValore(driver, i.Valori[qsizetype(v)], p.Valori[v], nullo)) return false;
                if (nullo) continue;
                p.Puntatori[v] = p.Valori[v].constData();
                p.Lunghezze[v] = int(p.Valori[v].size());
            }
            const QByteArray chiave = numerato.toUtf8();
            p.Nome = nomi.Nomi.value(chiave, nuovi.value(chiave));
            if (p.Nome.isEmpty()) {
                if (nomi.Nomi.size() + nuovi.size() >= MASSIMO_NOMI) return false;
                p.Nome = "iva_serie_" + QByteArray::number(++nomi.Ultimo);
                nuovi.insert(chiave, p.Nome);
                daPreparare.push_back({p.Nome, chiave});
            }
            pronte[t].push_back(std::move(p));
        }
    }
    return true;
}

// The answers expected of a round of the series, in order: each command's,
// then each synchronisation's.
enum class TRispostaSerie { Annulla, Prepara, Inizio, Istruzione, Conferma, Sincronia };
struct TAttesaSerie {
    TRispostaSerie Tipo;
    size_t Transazione = 0;
    int Istruzione = -1;
};

bool Invia(const Libpq::TFunzioni& pq, PGconn* conn, const char* comando) {
    return pq.PQsendQueryParams(conn, comando, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
}

// Sends a round of the series in one message: the rollback a refused
// transaction left, the names still to prepare, and every transaction not
// sent yet, each synchronised on its own. False when it could not all be sent.
bool InviaGiroSerie(const Libpq::TFunzioni& pq, PGconn* conn,
                    const std::vector<TTransazioneInSerie>& transazioni,
                    const std::vector<std::vector<TIstruzioneInSerie>>& pronte,
                    const std::vector<std::pair<QByteArray, QByteArray>>& daPreparare, bool annullare,
                    bool nomiPronti, std::vector<TAttesaSerie>& attese, std::vector<size_t>& inviate) {
    using TEsito = TTransazioneInSerie::TEsito;
    Libpq::TInvioUnico invio(pq, conn);
    bool inviato = true;
    const auto sincronizza = [&](size_t t) {
        inviato = inviato && pq.PQpipelineSync(conn) == 1;
        if (inviato) attese.push_back({TRispostaSerie::Sincronia, t});
    };
    if (annullare) {
        inviato = Invia(pq, conn, "rollback");
        if (inviato) attese.push_back({TRispostaSerie::Annulla});
        sincronizza(0);
    }
    if (!nomiPronti) {
        for (size_t n = 0; n < daPreparare.size(); ++n) {
            const auto& [nome, testo] = daPreparare[n];
            inviato = inviato && pq.PQsendPrepare(conn, nome.constData(), testo.constData(), 0, nullptr) == 1;
            if (inviato) attese.push_back({TRispostaSerie::Prepara, 0, int(n)});
        }
        sincronizza(0);
    }
    for (size_t t = 0; inviato && t < transazioni.size(); ++t) {
        if (transazioni[t].Esito != TEsito::NonInviata) continue;
        inviate.push_back(t);
        inviato = Invia(pq, conn, "begin");
        if (inviato) attese.push_back({TRispostaSerie::Inizio, t});
        for (size_t i = 0; inviato && i < pronte[t].size(); ++i) {
            const TIstruzioneInSerie& p = pronte[t][i];
            inviato = pq.PQsendQueryPrepared(conn, p.Nome.constData(), int(p.Valori.size()),
                                             p.Puntatori.data(), p.Lunghezze.data(), nullptr, 0) == 1;
            if (inviato) attese.push_back({TRispostaSerie::Istruzione, t, int(i)});
        }
        inviato = inviato && Invia(pq, conn, "commit");
        if (inviato) attese.push_back({TRispostaSerie::Conferma, t});
        sincronizza(t);
    }
    invio.Invia();
    return inviato;
}

} // namespace

bool TDialettoPostgreSQL::TransazioniInSerie(const QSqlDatabase& db) const {
    const Libpq::TFunzioni* pq = Libpq::SeCaricata();
    return pq && pq->PQenterPipelineMode && Libpq::ConnessioneDelDriver(db.driver());
}

bool TDialettoPostgreSQL::EseguiTransazioniInSerie(QSqlDatabase& db,
                                                   std::vector<TTransazioneInSerie>& transazioni) const {
    using TEsito = TTransazioneInSerie::TEsito;
    const Libpq::TFunzioni* pq = Libpq::SeCaricata();
    PGconn* conn = Libpq::ConnessioneDelDriver(db.driver());
    if (!pq || !pq->PQenterPipelineMode || !conn || !db.driver() || transazioni.empty() ||
        pq->PQstatus(conn) != CONNECTION_OK || pq->PQtransactionStatus(conn) != PQTRANS_IDLE)
        return false;
    TNomiLegati& nomi = NomiLegati(*pq, conn);
    // Everything is made ready first: a text or value this way does not take
    // leaves the connection untouched. Each write is checked by the server:
    // a count of rows other than the one expected divides by zero, which
    // fails it and its transaction before the commit.
    std::vector<std::vector<TIstruzioneInSerie>> pronte(transazioni.size());
    std::vector<std::pair<QByteArray, QByteArray>> daPreparare; // name, text
    if (!PreparaSerie(*db.driver(), nomi, transazioni, pronte, daPreparare)) return false;
    if (!pq->PQenterPipelineMode(conn)) return false;
    const auto messaggio = [&](const PGresult* r) {
        const char* primario = r ? pq->PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        QString m = primario ? QString::fromUtf8(primario).trimmed()
                             : QString::fromUtf8(pq->PQerrorMessage(conn)).trimmed();
        if (m.isEmpty()) m = QStringLiteral("Errore nell'esecuzione della transazione");
        return m;
    };
    bool rifiuti = false;
    bool persa = false;
    // A transaction refused leaves the connection's transaction aborted: the
    // ones sent after it are refused at their start, before doing anything,
    // and go again in the next exchange, after a rollback.
    bool annullare = false;
    bool nomiPronti = daPreparare.empty();
    for (size_t giro = 0; !persa && giro <= transazioni.size() + 1; ++giro) {
        std::vector<TAttesaSerie> attese;
        std::vector<size_t> inviate;
        const bool inviato = InviaGiroSerie(*pq, conn, transazioni, pronte, daPreparare, annullare,
                                            nomiPronti, attese, inviate);
        // Nothing left to send, and the connection's transaction ended.
        if (attese.empty()) break;
        annullare = false;
        // Without its synchronisation the server never answers; what it ran
        // of the commands that reached it cannot be known.
        if (!inviato) persa = true;
        // The first failure of the transaction being read: only its first
        // answer counts, the rest come aborted.
        std::vector<bool> fallita(transazioni.size(), false);
        for (size_t a = 0; !persa && a < attese.size(); ++a) {
            const TAttesaSerie& attesa = attese[a];
            PGresult* r = Libpq::Risultato(*pq, conn);
            if (!r) {
                persa = true;
                break;
            }
            const ExecStatusType s = pq->PQresultStatus(r);
            if (attesa.Tipo == TRispostaSerie::Sincronia) {
                if (s != PGRES_PIPELINE_SYNC) persa = true;
                pq->PQclear(r);
                continue;
            }
            const bool ok = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
            const char* codice = ok ? nullptr : pq->PQresultErrorField(r, PG_DIAG_SQLSTATE);
            const QString stato = codice ? QString::fromLatin1(codice) : QString();
            // The server ending the connection, or the client library finding
            // it gone (a failure without the server's code): no answer to
            // come is known.
            if (stato.startsWith(QLatin1String("08")) || stato == QLatin1String("57P01") ||
                stato == QLatin1String("57P02") || stato == QLatin1String("57P03") ||
                (!ok && s != PGRES_PIPELINE_ABORTED && stato.isEmpty()) ||
                pq->PQstatus(conn) == CONNECTION_BAD) {
                pq->PQclear(r);
                persa = true;
                break;
            }
            TTransazioneInSerie& t = transazioni[attesa.Transazione];
            if (attesa.Tipo == TRispostaSerie::Prepara && ok)
                nomi.Nomi.insert(daPreparare[size_t(attesa.Istruzione)].second,
                                 daPreparare[size_t(attesa.Istruzione)].first);
            if (attesa.Tipo == TRispostaSerie::Inizio || attesa.Tipo == TRispostaSerie::Istruzione ||
                attesa.Tipo == TRispostaSerie::Conferma) {
                if (!ok && !fallita[attesa.Transazione]) {
                    fallita[attesa.Transazione] = true;
                    if (attesa.Tipo == TRispostaSerie::Inizio && stato == QLatin1String("25P02")) {
                        // Left by a refused one before it: not run, sent again.
                        t.Esito = TEsito::NonInviata;
                        annullare = true;
                    } else if (s == PGRES_PIPELINE_ABORTED) {
                        t.Esito = TEsito::NonInviata;
                        annullare = true;
                    } else {
                        t.Esito = TEsito::Rifiutata;
                        t.Messaggio = messaggio(r);
                        t.Codice = stato;
                        t.Istruzione = attesa.Istruzione;
                        rifiuti = true;
                        // A commit refused ends its transaction; any other
                        // failure leaves it aborted.
                        if (attesa.Tipo != TRispostaSerie::Conferma) annullare = true;
                    }
                } else if (ok && attesa.Tipo == TRispostaSerie::Conferma && !fallita[attesa.Transazione]) {
                    t.Esito = TEsito::Confermata;
                }
            }
            pq->PQclear(r);
            // The end of this command's answers.
            while (PGresult* resto = Libpq::Risultato(*pq, conn))
                pq->PQclear(resto);
        }
        if (!persa) nomiPronti = true;
        if (persa || pq->PQstatus(conn) == CONNECTION_BAD) {
            persa = true;
            const QString perso = messaggio(nullptr);
            // Sent, and its commit not answered: whether the server stored it
            // cannot be known.
            for (size_t t : inviate)
                if (transazioni[t].Esito == TEsito::NonInviata && !fallita[t]) {
                    transazioni[t].Esito = TEsito::Incerta;
                    transazioni[t].Messaggio = perso;
                }
        }
    }
    // A connection lost leaves answers never to come: what the library
    // still holds is read, up to its finding the connection gone, so that
    // the session's next statement meets a closed connection, not a
    // pipeline.
    for (int resto = 0; persa && resto < 100000 && pq->PQstatus(conn) != CONNECTION_BAD; ++resto) {
        PGresult* r = Libpq::Risultato(*pq, conn);
        if (r) {
            pq->PQclear(r);
        } else if (pq->PQexitPipelineMode(conn) == 1) {
            break;
        }
    }
    pq->PQexitPipelineMode(conn);
    // Whichever names were prepared before a failure stay on the server,
    // never used again; the ones kept before are not trusted either.
    if (rifiuti || persa) nomi.Dimentica();
    return true;
}
