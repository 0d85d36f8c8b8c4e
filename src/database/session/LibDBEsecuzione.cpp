// The execution core of the session (declared in LibDB.h): statements run
// directly or through the cache of prepared statements, under a savepoint
// inside a transaction, the retry on a lock held elsewhere and the
// reconnection, the columns of tables and the transactions of the
// connection. It builds on nothing of LibDB.cpp, which builds on it.

#include "database/LibDB.h"
#include "database/LibDBGanci.h"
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

namespace {
const QString SAVEPOINT_ISTRUZIONE = QStringLiteral("iva_istruzione");

// Moves on whenever any session of the program may have changed the schema;
// a session whose copy differs forgets the columns and statements it keeps.
std::atomic<quint64> GenerazioneSchema{1};

// Moves on before every statement of any session that is not a select.
std::atomic<quint64> GenerazioneDatiSessioni{1};

void NotaIstruzione(const QString& testo) {
    const QStringView t = QStringView(testo).trimmed();
    const QLatin1StringView select("select");
    if (t.size() > select.size() && t.left(select.size()).compare(select, Qt::CaseInsensitive) == 0 &&
        t.at(select.size()).isSpace())
        return;
    GenerazioneDatiSessioni.fetch_add(1, std::memory_order_relaxed);
}

// PostgreSQL refuses to run a prepared select whose result columns another
// session has changed since the prepare ("cached plan must not change
// result type"); the statement did not run, so preparing it again is safe.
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

// A plain select, insert, update or delete: a statement on rows, which may
// share its message with the savepoint around it.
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

// What the units above the session keep on its connection goes first.
void PrimaDiUnIstruzione(TUniDB* sessione) {
    if (const auto& gancio = GanciSessione().PrimaDiUnIstruzione) gancio(sessione);
}

// Waits keeping the windows alive: the retry runs on the user-interface thread.
void Attendi(int ms) {
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    } else {
        QThread::msleep(static_cast<unsigned long>(ms));
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Execution core

void TUniDB::ControllaConnessione() {
    if (!m_connesso || !m_db.isValid()) throw EErroreDB(QStringLiteral("Sessione non connessa"));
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

QString TUniDB::SoloTemporanea(const QString& testo) {
    // One table, named as the program names its temporary ones ("#..."),
    // quoted; a drop of that table alone, with nothing after it.
    static const QRegularExpression crea(
        QStringLiteral(
            R"re(^\s*create\s+(?:temporary|temp)\s+table\s+(?:if\s+not\s+exists\s+)?"(#[^"]+)"[\s(])re"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression indice(
        QStringLiteral(
            R"re(^\s*create\s+(?:unique\s+)?index\s+(?:if\s+not\s+exists\s+)?"#[^"]+"\s+on\s+"(#[^"]+)"[\s(])re"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression elimina(
        QStringLiteral(R"re(^\s*drop\s+table\s+(?:if\s+exists\s+)?"(#[^"]+)"\s*;?\s*$)re"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpression* re : {&crea, &indice, &elimina}) {
        const QRegularExpressionMatch m = re->match(testo);
        if (m.hasMatch()) return m.captured(1);
    }
    return QString();
}

namespace TemporaneeNote {
namespace {
struct TStato {
    // Names (lower case) with what the session knows of them; with Tutte, a
    // name missing is a table that is not there.
    QHash<QString, bool> Note;
    bool Tutte = false;
    // Names made or dropped inside a transaction, which its end or a
    // savepoint may undo: asked of the server, even with Tutte.
    QSet<QString> Incerte;
};
// Sessions may live on other threads than the user interface's.
QMutex Guardia;
QHash<const TUniDB*, TStato> Stati;

bool Seguibili(const TUniDB& s) {
    return s.Connesso() && s.Dialetto().TemporaneeSoloDellaSessione();
}

// The name under which the session follows a temporary table: "#" and a
// plain identifier in lower case, as PreparaTesto writes it quoted and
// EsisteTabella looks for it. Empty for any other name.
QString Chiave(const QString& nome) {
    const QString n = nome.trimmed();
    if (n.size() < 2 || n.at(0) != u'#' || !TDialettoDB::IsNomeValido(n.mid(1))) return QString();
    return n.toLower();
}

void Segna(const TUniDB& s, const QString& chiave, bool esiste) {
    const QMutexLocker blocco(&Guardia);
    TStato& stato = Stati[&s];
    stato.Note.insert(chiave, esiste);
    stato.Incerte.remove(chiave);
}

// The one temporary table a single statement makes, drops or indexes, by
// the name the session follows it under; empty for anything else (several
// statements, another table, a name it does not follow).
QString UnicaTemporanea(const QString& testo) {
    QString t = testo.trimmed();
    while (t.endsWith(u';'))
        t.chop(1);
    if (t.contains(u';')) return QString();
    const QString tabella = TUniDB::SoloTemporanea(t);
    const QString chiave = Chiave(tabella);
    return chiave == tabella ? chiave : QString();
}
} // namespace

std::optional<bool> Nota(const TUniDB& sessione, const QString& nome) {
    if (!Seguibili(sessione)) return std::nullopt;
    const QString chiave = Chiave(nome);
    if (chiave.isEmpty()) return std::nullopt;
    const QMutexLocker blocco(&Guardia);
    const auto stato = Stati.constFind(&sessione);
    if (stato == Stati.cend()) return std::nullopt;
    if (stato->Incerte.contains(chiave)) return std::nullopt;
    const auto it = stato->Note.constFind(chiave);
    if (it != stato->Note.cend()) return *it;
    if (stato->Tutte) return false;
    return std::nullopt;
}

bool EsisteTabella(const TUniDB& sessione, const QString& nome, const std::function<bool()>& chiedi) {
    if (const auto nota = Nota(sessione, nome)) return *nota;
    const bool esiste = chiedi();
    const QString chiave = Chiave(nome);
    if (!sessione.InTransazione() && Seguibili(sessione) && !chiave.isEmpty())
        Segna(sessione, chiave, esiste);
    return esiste;
}

void PrimaDi(const TUniDB& sessione, const QString& testo, bool soloTemporanea) {
    if (soloTemporanea || !testo.contains(u'#')) return;
    static const QRegularExpression definizione(QStringLiteral(R"(\b(?:create|drop|alter)\b)"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (!definizione.match(testo).hasMatch()) return;
    // The plain making, dropping or indexing of one temporary table inside
    // a transaction (the import's list of taxpayers) leaves that table
    // alone unsure: what the session knows of the others still holds.
    if (const QString chiave = UnicaTemporanea(testo); !chiave.isEmpty()) {
        const QMutexLocker blocco(&Guardia);
        TStato& stato = Stati[&sessione];
        stato.Note.remove(chiave);
        stato.Incerte.insert(chiave);
        return;
    }
    DaCapo(sessione, false);
}

void Eseguita(const TUniDB& sessione, const QString& testo, const QString& tabella) {
    if (!Seguibili(sessione)) return;
    // A quoted name in capitals is another table than the one asked for by
    // that name: it changes nothing the session follows.
    const QString chiave = Chiave(tabella);
    if (chiave.isEmpty() || chiave != tabella) return;
    static const QRegularExpression crea(QStringLiteral(R"(^\s*create\s+(?:temporary|temp)\s+table\s)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression elimina(QStringLiteral(R"(^\s*drop\s+table\s)"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (crea.match(testo).hasMatch())
        Segna(sessione, chiave, true);
    else if (elimina.match(testo).hasMatch())
        Segna(sessione, chiave, false);
}

void DaCapo(const TUniDB& sessione, bool nuova) {
    const QMutexLocker blocco(&Guardia);
    TStato& stato = Stati[&sessione];
    stato.Note.clear();
    stato.Incerte.clear();
    stato.Tutte = nuova && Seguibili(sessione);
}

void Dimentica(const TUniDB& sessione) {
    const QMutexLocker blocco(&Guardia);
    Stati.remove(&sessione);
}
} // namespace TemporaneeNote

void TUniDB::DimenticaTemporanea(const QString& nome) {
    ControllaSchema();
    m_infoTabelle.remove(nome.toLower());
    m_catalogoTabelle.reset();
    const auto nomina = [&nome](const QString& testo) { return testo.contains(nome, Qt::CaseInsensitive); };
    for (auto it = m_esecuzioniLetterali.begin(); it != m_esecuzioniLetterali.end();)
        it = nomina(it.key()) ? m_esecuzioniLetterali.erase(it) : std::next(it);
    QStringList libera;
    for (auto it = m_nomiInMessaggio.begin(); it != m_nomiInMessaggio.end();) {
        if (!nomina(it.key())) {
            ++it;
            continue;
        }
        libera << QStringLiteral("deallocate ") + it.value();
        it = m_nomiInMessaggio.erase(it);
    }
    if (!libera.isEmpty() && m_connesso && m_db.isOpen()) {
        QSqlQuery q(m_db);
        q.exec(libera.join(QStringLiteral("; ")));
    }
    for (auto it = m_lettori.begin(); it != m_lettori.end();)
        it = nomina(it.key()) ? m_lettori.erase(it) : std::next(it);
    for (auto it = m_colonneLette.begin(); it != m_colonneLette.end();)
        it = nomina(it.key()) ? m_colonneLette.erase(it) : std::next(it);
    for (auto it = m_preparate.begin(); it != m_preparate.end();) {
        if (!nomina(it->Testo)) {
            ++it;
            continue;
        }
        const auto indice = m_indicePreparate.constFind(it->Testo);
        if (indice != m_indicePreparate.cend() && *indice == it) m_indicePreparate.remove(it->Testo);
        it = it->InUso ? std::next(it) : m_preparate.erase(it);
    }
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

void TUniDB::TieniCatalogo(bool tieni) {
    // The start is over: other starts may make what they miss.
    if (!tieni) LasciaTurno();
    static std::atomic<quint64> turni{0};
    m_tieniCatalogo = tieni && m_dialetto && m_dialetto->CatalogoInMemoria();
    m_turnoCatalogo = m_tieniCatalogo ? turni.fetch_add(1, std::memory_order_relaxed) + 1 : 0;
    // The domains the start knew outlive it, for the callers that check them
    // (TDominiCreduti); a start reads them afresh.
    std::optional<QSet<QString>> domini = std::exchange(m_catalogoDomini, std::nullopt);
    DimenticaCatalogo();
    if (!tieni && m_dialetto && m_dialetto->CatalogoInMemoria()) m_catalogoDomini = std::move(domini);
    m_databaseEsistenti.clear();
    // The opening's answer serves only the start that follows it.
    if (!m_tieniCatalogo) m_databaseAllApertura.clear();
}

const QSet<QString>* TUniDB::CatalogoTabelle(const std::function<QSet<QString>()>& leggi) {
    if (!m_tieniCatalogo || !m_connesso) return nullptr;
    ControllaSchema();
    if (!m_catalogoTabelle) {
        m_catalogoTabelle = leggi();
        // Read inside a transaction, it may tell what a rollback undoes.
        if (m_inTransazione) m_catalogoDaTransazione = true;
    }
    return &*m_catalogoTabelle;
}

void TUniDB::NotaTestiStruttura(QHash<QString, QString> testi, QString commento) {
    m_testiStruttura.reset();
    if (!TieneCatalogo()) return;
    m_testiStruttura =
        TTestiStruttura{m_database,       m_turnoCatalogo,    GenerazioneDati(), GenerazioneSchema.load(),
                        std::move(testi), std::move(commento)};
}

bool TUniDB::PrendiTestiStruttura(QHash<QString, QString>& testi, QString& commento) {
    std::optional<TTestiStruttura> t = std::exchange(m_testiStruttura, std::nullopt);
    if (!t || !TieneCatalogo() || t->Database != m_database || t->Turno != m_turnoCatalogo ||
        t->Generazione != GenerazioneDati() || t->Schema != GenerazioneSchema.load())
        return false;
    testi = std::move(t->Testi);
    commento = std::move(t->Commento);
    return true;
}

const QSet<QString>* TUniDB::CatalogoDomini(const std::function<QSet<QString>()>& leggi) {
    if (!m_connesso) return nullptr;
    if (!m_tieniCatalogo && !(m_dominiCreduti > 0 && m_dialetto && m_dialetto->CatalogoInMemoria()))
        return nullptr;
    ControllaSchema();
    if (!m_catalogoDomini) {
        m_catalogoDomini = leggi();
        if (m_inTransazione) m_catalogoDaTransazione = true;
    }
    return &*m_catalogoDomini;
}

bool TUniDB::DominioMancante(const EErroreDB& e) {
    return e.CodiceNativo() == QLatin1String("42704");
}

void TUniDB::DimenticaCatalogo() {
    m_catalogoTabelle.reset();
    m_catalogoDomini.reset();
}

bool TUniDB::SeguiDefinizioni(const QStringList& testi) {
    if (!m_catalogoTabelle && !m_catalogoDomini) return true;
    QSet<QString> tabelle = m_catalogoTabelle.value_or(QSet<QString>());
    QSet<QString> domini = m_catalogoDomini.value_or(QSet<QString>());
    for (const QString& testo : testi)
        if (!m_dialetto || !m_dialetto->SeguiDefinizione(testo, m_database, tabelle, domini)) return false;
    if (m_catalogoTabelle) m_catalogoTabelle = std::move(tabelle);
    if (m_catalogoDomini) m_catalogoDomini = std::move(domini);
    ++m_passiCatalogo;
    if (m_inTransazione) m_catalogoDaTransazione = true;
    return true;
}

void TUniDB::DefinizioniRiuscite(const QStringList& testi) {
    const quint64 prima = GenerazioneSchema.fetch_add(1, std::memory_order_relaxed);
    // Another session's change came between: what it did is not known here.
    if (prima == m_generazioneSeguita && SeguiDefinizioni(testi))
        m_generazioneSeguita = prima + 1;
    else
        DimenticaCatalogo();
}

QString TUniDB::TestoConValoriLetterali(const QString& testo, const QVariantList& parametri) {
    if (!m_dialetto || !m_dialetto->ValoriLetteraliPerIstruzioniSingole()) return QString();
    // A text that keeps coming back (a loop) is worth its prepare: the
    // engine plans it once.
    if (m_esecuzioniLetterali.size() > 4096) m_esecuzioniLetterali.clear();
    if (++m_esecuzioniLetterali[testo] > ESECUZIONI_LETTERALI) return QString();
    if (parametri.isEmpty()) return testo;
    int segnaposti = 0;
    const QString numerato = TDialettoDB::SegnapostiNumerati(testo, segnaposti);
    if (numerato.isEmpty() || segnaposti != parametri.size()) return QString();
    return TDialettoDB::ConValoriLetterali(numerato, parametri, *m_db.driver());
}

void TUniDB::SchemaCambiato() {
    GenerazioneSchema.fetch_add(1, std::memory_order_relaxed);
}

quint64 TUniDB::GenerazioneDati() {
    return GenerazioneDatiSessioni.load(std::memory_order_relaxed);
}

void TUniDB::ControllaSchema() {
    const quint64 g = GenerazioneSchema.load(std::memory_order_relaxed);
    if (g == m_generazioneSchema) return;
    // Changed since by this session's own definitions alone, the names kept
    // already follow them.
    const bool seguito = g == m_generazioneSeguita;
    std::optional<QSet<QString>> tabelle = std::exchange(m_catalogoTabelle, std::nullopt);
    std::optional<QSet<QString>> domini = std::exchange(m_catalogoDomini, std::nullopt);
    DimenticaSchema();
    if (seguito) {
        m_catalogoTabelle = std::move(tabelle);
        m_catalogoDomini = std::move(domini);
    }
    m_generazioneSchema = g;
    m_generazioneSeguita = g;
}

void TUniDB::RestringiPreparate() {
    while (int(m_preparate.size()) > MASSIMO_PREPARATE && !m_preparate.back().InUso) {
        m_indicePreparate.remove(m_preparate.back().Testo);
        m_preparate.pop_back();
    }
    if (m_nomiInMessaggio.size() <= MASSIMO_PREPARATE) return;
    QStringList libera;
    QStringList testi;
    for (auto it = m_nomiInMessaggio.cbegin(); it != m_nomiInMessaggio.cend(); ++it) {
        if (m_nomiInMessaggio.size() - testi.size() <= MASSIMO_PREPARATE) break;
        libera << QStringLiteral("deallocate ") + it.value();
        testi << it.key();
    }
    // In a transaction already spoilt the engine would refuse; on a lost
    // session they went with it. Either way they are not counted as kept.
    if (m_connesso && m_db.isOpen() && !(m_inTransazione && TransazioneCompromessa)) {
        QSqlQuery q(m_db);
        if (!q.exec(libera.join(QStringLiteral("; "))) && m_inTransazione) TransazioneCompromessa = true;
    }
    for (const QString& t : std::as_const(testi))
        m_nomiInMessaggio.remove(t);
}

TPreparateLarghe::TPreparateLarghe(TUniDB* sessione) : m_sessione(sessione) {
    if (m_sessione) ++m_sessione->m_preparateLarghe;
}

TPreparateLarghe::~TPreparateLarghe() {
    // A session closed meanwhile took its statements with it.
    if (!m_sessione || m_sessione != UniDB) return;
    try {
        if (--m_sessione->m_preparateLarghe == 0) m_sessione->RestringiPreparate();
    } catch (...) {
        // What could not be freed goes with the session.
    }
}

void TUniDB::DimenticaSchema() {
    m_infoTabelle.clear();
    DimenticaCatalogo();
    m_esecuzioniLetterali.clear();
    if (!m_nomiInMessaggio.isEmpty()) {
        // A changed table may give them another result; on a session that is
        // closing or lost they go with it. In a transaction already spoilt
        // the engine would refuse: they stay on the server, unused.
        if (m_connesso && m_db.isOpen() && !(m_inTransazione && TransazioneCompromessa)) {
            QStringList libera;
            for (const QString& nome : std::as_const(m_nomiInMessaggio))
                libera << QStringLiteral("deallocate ") + nome;
            QSqlQuery q(m_db);
            if (!q.exec(libera.join(QStringLiteral("; "))) && m_inTransazione) TransazioneCompromessa = true;
        }
        m_nomiInMessaggio.clear();
    }
    // The engine's own statements go before the connection may be closed.
    m_lettori.clear();
    m_colonneLette.clear();
    m_indicePreparate.clear();
    // A statement still in use (a reader that called back into the session)
    // is dropped when its use ends.
    for (auto it = m_preparate.begin(); it != m_preparate.end();)
        it = it->InUso ? std::next(it) : m_preparate.erase(it);
}

TTipoCampo TInfoTabella::Tipo(const QString& nome) const {
    const auto it = Posizioni.constFind(nome.toLower());
    return it == Posizioni.cend() ? tcUnknown : Colonne[size_t(*it)].Tipo;
}

std::shared_ptr<const TInfoTabella> TUniDB::InfoTabella(const QString& nomeTabella, bool rileggi) {
    if (!m_connesso) throw EErroreDB(QStringLiteral("Sessione non connessa"));
    ControllaSchema();
    const QString chiave = nomeTabella.trimmed().toLower();
    if (!rileggi) {
        const auto it = m_infoTabelle.constFind(chiave);
        if (it != m_infoTabelle.cend()) return *it;
    }
    TListaCampiDef lista;
    EseguiConRitentativi(QStringLiteral("TUniMetaData"), QStringLiteral("Open"),
                         [&] { lista = m_dialetto->ColonneTabella(*this, nomeTabella.trimmed()); });
    if (lista.empty()) {
        m_infoTabelle.remove(chiave);
        return nullptr;
    }
    auto info = std::make_shared<TInfoTabella>();
    info->Colonne = std::move(lista);
    info->Posizioni.reserve(qsizetype(info->Colonne.size()));
    for (size_t i = 0; i < info->Colonne.size(); ++i)
        info->Posizioni.insert(info->Colonne[i].Nome.toLower(), int(i));
    m_infoTabelle.insert(chiave, info);
    return info;
}

void TUniDB::NotaColonneTemporanea(const QString& nomeTabella, TListaCampiDef colonne) {
    if (!m_connesso || colonne.empty() || !IsTabellaTemporanea(nomeTabella)) return;
    ControllaSchema();
    auto info = std::make_shared<TInfoTabella>();
    info->Colonne = std::move(colonne);
    info->Posizioni.reserve(qsizetype(info->Colonne.size()));
    for (size_t i = 0; i < info->Colonne.size(); ++i)
        info->Posizioni.insert(info->Colonne[i].Nome.toLower(), int(i));
    m_infoTabelle.insert(nomeTabella.trimmed().toLower(), info);
}

QHash<QString, std::shared_ptr<const TInfoTabella>> TUniDB::InfoTabelle(const QStringList& nomiTabelle) {
    if (!m_connesso) throw EErroreDB(QStringLiteral("Sessione non connessa"));
    ControllaSchema();
    QHash<QString, std::shared_ptr<const TInfoTabella>> trovate;
    QStringList daLeggere;
    for (const QString& nome : nomiTabelle) {
        const auto it = m_infoTabelle.constFind(nome.trimmed().toLower());
        if (it != m_infoTabelle.cend())
            trovate.insert(nome, *it);
        else if (!daLeggere.contains(nome.trimmed()))
            daLeggere << nome.trimmed();
    }
    if (daLeggere.isEmpty()) return trovate;
    QHash<QString, TListaCampiDef> liste;
    EseguiConRitentativi(QStringLiteral("TUniMetaData"), QStringLiteral("Open"),
                         [&] { liste = m_dialetto->ColonneTabelle(*this, daLeggere); });
    for (auto l = liste.begin(); l != liste.end(); ++l) {
        if (l->empty()) continue;
        auto info = std::make_shared<TInfoTabella>();
        info->Colonne = std::move(*l);
        info->Posizioni.reserve(qsizetype(info->Colonne.size()));
        for (size_t i = 0; i < info->Colonne.size(); ++i)
            info->Posizioni.insert(info->Colonne[i].Nome.toLower(), int(i));
        m_infoTabelle.insert(l.key().toLower(), info);
    }
    for (const QString& nome : nomiTabelle) {
        const auto it = m_infoTabelle.constFind(nome.trimmed().toLower());
        if (it != m_infoTabelle.cend()) trovate.insert(nome, *it);
    }
    return trovate;
}

std::vector<TUniDB::TDescrizioneRighe>
TUniDB::DescriviSelezioni(const QStringList& selezioni, std::vector<std::vector<QVariantList>>* righe,
                          const QStringList& definizioni, bool* definite) {
    if (definite) *definite = false;
    ControllaConnessione();
    std::vector<TDescrizioneRighe> descrizioni;
    if (righe) righe->clear();
    const auto descrivi = [&](QSqlQuery& q) {
        const QSqlRecord rec = m_dialetto->RecordRisultato(q);
        TDescrizioneRighe d;
        d.reserve(size_t(rec.count()));
        for (int i = 0; i < rec.count(); ++i)
            d.emplace_back(rec.fieldName(i),
                           m_dialetto->TipoColonnaRisultato(
                               q, i, static_cast<QMetaType::Type>(rec.field(i).metaType().id())));
        descrizioni.push_back(std::move(d));
        if (!righe) return;
        std::vector<QVariantList> lette;
        while (q.next()) {
            QVariantList r;
            r.reserve(rec.count());
            for (int i = 0; i < rec.count(); ++i)
                r << q.value(i);
            lette.push_back(std::move(r));
        }
        righe->push_back(std::move(lette));
    };
    const bool unMessaggio =
        selezioni.size() > 1 && !m_inTransazione && m_dialetto && m_dialetto->SavepointNelloStessoMessaggio();
    if (!unMessaggio) {
        for (const QString& sql : selezioni) {
            QSqlQuery q = EseguiDiretto(sql);
            descrivi(q);
        }
        return descrizioni;
    }
    // Outside a transaction the message is one transaction of the engine's:
    // the definitions are made with the selects or not at all.
    std::optional<TDefinizioniInviate> d;
    if (!definizioni.isEmpty() && DefinizioniInUnMessaggio()) {
        PrimaDiUnIstruzione(this);
        d = PreparaDefinizioni(definizioni);
    }
    QStringList testi = d ? d->Testi : QStringList();
    const qsizetype primaSelezione = testi.size();
    for (const QString& sql : selezioni) {
        RifiutaCarattereNullo(sql, {});
        QString testo = TDialettoDB::PreparaTesto(sql).trimmed();
        while (testo.endsWith(u';'))
            testo.chop(1);
        NotaIstruzione(testo);
        testi << testo;
    }
    const QString messaggio = testi.join(QStringLiteral("; "));
    EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
        descrizioni.clear();
        if (righe) righe->clear();
        RifiutaSeTransazionePersa();
        QSqlQuery q(m_db);
        bool ok = q.exec(messaggio);
        for (qsizetype i = 0; ok && i < testi.size(); ++i) {
            if (i > 0) ok = q.nextResult();
            if (ok && i >= primaSelezione) descrivi(q);
        }
        if (!ok) {
            const QSqlError e = q.lastError();
            q = QSqlQuery();
            descrizioni.clear();
            if (righe) righe->clear();
            // As a failed message of definitions alone.
            if (d) {
                SchemaCambiato();
                DimenticaCatalogo();
            }
            Errore(e, messaggio);
        }
    });
    if (d) {
        DefinizioniInviateRiuscite(*d);
        if (definite) *definite = true;
    }
    return descrizioni;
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

namespace {

void LeggiTutte(QSqlQuery& q, int colonne, const std::function<bool(const QVariantList&)>& riga) {
    QVariantList r;
    while (q.next()) {
        r.clear();
        r.reserve(colonne);
        for (int i = 0; i < colonne; ++i)
            r << q.value(i);
        if (!riga(r)) break;
    }
}

} // namespace

void TUniDB::LeggiRighePreparate(const QString& sql, const QVariantList& parametri,
                                 const std::function<bool(const QVariantList&)>& riga) {
    ControllaConnessione();
    RifiutaSeTransazionePersa();
    if (const auto& prestate = GanciSessione().RighePrestate;
        prestate && prestate(this, sql, parametri, riga))
        return;
    PrimaDiUnIstruzione(this);
    ControllaSchema();
    const QString testo = TDialettoDB::PreparaTesto(sql);
    const auto perDriver = [&] {
        // The dialect reads through the driver.
        EseguiPreparata(sql, parametri, [&](QSqlQuery& q) {
            // The driver may build the description of every column on
            // asking: the count is asked once per text.
            // A "*" changes shape with the table: counted every time.
            auto conteggio = m_colonneLette.constFind(testo);
            if (conteggio == m_colonneLette.cend()) {
                const int n = m_dialetto->RecordRisultato(q).count();
                if (HaRisultatoAStella(testo)) return LeggiTutte(q, n, riga);
                conteggio = m_colonneLette.insert(testo, n);
            }
            LeggiTutte(q, *conteggio, riga);
        });
    };
    for (int tentativo = 1;; ++tentativo) {
        std::shared_ptr<TLettore> voce = m_lettori.value(testo);
        if (!voce) {
            auto lettore = m_dialetto->CreaLettoreRighe(m_db, testo);
            if (!lettore) {
                // Outside a transaction the engine has no reader of its own
                // for this text: the driver reads it from now on, without
                // asking again at every run.
                if (!m_inTransazione) m_lettori.insert(testo, std::make_shared<TLettore>());
                return perDriver();
            }
            voce = std::make_shared<TLettore>();
            voce->Lettore = std::move(lettore);
            m_lettori.insert(testo, voce);
        }
        if (!voce->Lettore) return perDriver();
        // A reader that calls back into the session with the same text gets
        // a statement of its own.
        std::unique_ptr<TLettoreRighe> proprio;
        TLettoreRighe* lettore = voce->Lettore.get();
        if (voce->InUso) {
            proprio = m_dialetto->CreaLettoreRighe(m_db, testo);
            if (!proprio) return perDriver();
            lettore = proprio.get();
        }
        // This run, or these values, the engine's own reader leaves to the
        // driver (PostgreSQL inside a transaction).
        if (!lettore->Disponibile(parametri)) return perDriver();
        NotaIstruzione(testo);
        const bool occupa = !proprio;
        if (occupa) voce->InUso = true;
        struct TLibera {
            std::shared_ptr<TLettore> v;
            bool attivo;
            ~TLibera() {
                if (attivo) v->InUso = false;
            }
        } libera{voce, occupa};
        try {
            lettore->Leggi(parametri, riga);
            if (!lettore->PerDriver()) return;
        } catch (const EErroreDB& e) {
            // A failed statement is prepared again next time; one whose
            // table another session changed since the prepare did not run,
            // and is prepared again at once.
            if (occupa) m_lettori.remove(testo);
            if (tentativo == 1 && e.CodiceNativo() == SQLSTATE_PIANO_CAMBIATO) continue;
            throw;
        }
        // The engine's reader cannot take the text: the driver reads it from
        // now on, as when no reader could be made for it.
        if (occupa) voce->Lettore.reset();
        return perDriver();
    }
}

void TUniDB::LeggiRighePreparateInsieme(const std::vector<TLetturaPreparata>& letture) {
    ControllaConnessione();
    RifiutaSeTransazionePersa();
    ControllaSchema();
    // The reads the engine's readers can take together: each text once, by
    // a reader free for these values.
    std::vector<TLetturaInsieme> insieme;
    std::vector<std::shared_ptr<TLettore>> voci;
    std::vector<size_t> indici;
    QSet<QString> testi;
    for (size_t i = 0; i < letture.size(); ++i) {
        const TLetturaPreparata& l = letture[i];
        const QString testo = TDialettoDB::PreparaTesto(l.Sql);
        if (l.Valori.isEmpty() || testi.contains(testo)) continue;
        std::shared_ptr<TLettore> voce = m_lettori.value(testo);
        if (!voce) {
            auto lettore = m_dialetto->CreaLettoreRighe(m_db, testo);
            // Left to the read on its own, which knows what to keep of it.
            if (!lettore) continue;
            voce = std::make_shared<TLettore>();
            voce->Lettore = std::move(lettore);
            m_lettori.insert(testo, voce);
        }
        if (!voce->Lettore || voce->InUso || !voce->Lettore->Disponibile(l.Valori)) continue;
        testi.insert(testo);
        insieme.push_back({voce->Lettore.get(), &l.Valori, &l.Riga});
        voci.push_back(voce);
        indici.push_back(i);
    }
    std::vector<bool> fatte(letture.size(), false);
    if (insieme.size() >= 2) {
        for (size_t k = 0; k < voci.size(); ++k) {
            voci[k]->InUso = true;
            NotaIstruzione(TDialettoDB::PreparaTesto(letture[indici[k]].Sql));
        }
        struct TLibera {
            std::vector<std::shared_ptr<TLettore>>& v;
            ~TLibera() {
                for (auto& x : v)
                    x->InUso = false;
            }
        } libera{voci};
        m_dialetto->LeggiInsieme(insieme);
        for (size_t k = 0; k < insieme.size(); ++k)
            fatte[indici[k]] = insieme[k].Fatta;
    }
    for (size_t i = 0; i < letture.size(); ++i)
        if (!fatte[i]) LeggiRighePreparate(letture[i].Sql, letture[i].Valori, letture[i].Riga);
}

bool TUniDB::InserisciPerColonne(const QString& tabella, const QStringList& colonne,
                                 const std::vector<TTipoCampo>& tipi,
                                 const std::vector<QVariantList>& valori) {
    if (!m_dialetto || valori.size() != tipi.size()) return false;
    const QString sql = m_dialetto->InserimentoPerColonne(tabella, colonne, tipi);
    if (sql.isEmpty()) return false;
    QVariantList parametri;
    parametri.reserve(static_cast<qsizetype>(tipi.size()));
    for (size_t c = 0; c < tipi.size(); ++c) {
        // Columns of different lengths would pad the shorter with nulls.
        if (valori[c].size() != valori.front().size()) return false;
        QVariant p = m_dialetto->ColonnaComeParametro(valori[c], tipi[c]);
        if (!p.isValid()) return false;
        parametri << std::move(p);
    }
    EseguiPreparata(sql, parametri);
    return true;
}

bool TUniDB::CopiaPerColonne(const QString& tabella, const QStringList& colonne,
                             const std::vector<TTipoCampo>& tipi, const std::vector<QVariantList>& valori) {
    // Only inside the caller's transaction, which the engine's side must
    // hold too: the rows are then stored with the rest of it or not at all.
    if (!m_dialetto || valori.size() != tipi.size() || !m_inTransazione) return false;
    RifiutaSeTransazionePersa();
    ControllaConnessione();
    PrimaDiUnIstruzione(this);
    NotaIstruzione(QStringLiteral("insert into ") + tabella);
    try {
        return m_dialetto->CopiaPerColonne(m_db, tabella, colonne, tipi, valori);
    } catch (const EErroreDB& e) {
        // The engine has ended the transaction's work: nothing of it may be
        // committed (a copy has no savepoint of its own).
        if (e.Tipo() != edConnessionePersa) {
            TransazioneCompromessa = true;
            if (e.Tipo() == edLockTimeout) throw EErroreDB(e.Messaggio(), edGenerico, e.CodiceNativo());
        }
        throw;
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

TUniDB::TDefinizioniInviate TUniDB::PreparaDefinizioni(const QStringList& istruzioni) {
    TDefinizioniInviate d;
    d.Testi.reserve(istruzioni.size());
    for (const QString& sql : istruzioni) {
        RifiutaCarattereNullo(sql, {});
        // A statement's own closing ";" would leave an empty one between two.
        QString testo = TDialettoDB::PreparaTesto(sql).trimmed();
        while (testo.endsWith(u';'))
            testo.chop(1);
        NotaIstruzione(testo);
        // Outside a transaction the message is stored whole or not at all:
        // the temporary tables it makes or drops are followed once it is.
        const QString diSessione = SoloTemporanea(testo);
        const QString temporanea = m_inTransazione ? QString() : diSessione;
        TemporaneeNote::PrimaDi(*this, testo, !temporanea.isEmpty());
        if (!temporanea.isEmpty()) d.Temporanee.push_back({testo, temporanea});
        // Where temporary tables are the session's alone, no catalogue the
        // sessions keep holds them, made in a transaction or not.
        if (diSessione.isEmpty() || !m_dialetto->TemporaneeSoloDellaSessione()) d.Altre << sql;
        d.Testi << testo;
    }
    return d;
}

void TUniDB::DefinizioniInviateRiuscite(const TDefinizioniInviate& d) {
    if (!d.Altre.isEmpty()) DefinizioniRiuscite(d.Altre);
    // The session's own temporary tables are, as one statement of them
    // alone, no other session's concern nor that of the statements kept on
    // the other tables: only the rest (the domains they need) was told.
    const bool soloDellaSessione = !d.Temporanee.empty() && m_dialetto->TemporaneeSoloDellaSessione();
    // Outside a transaction the message was stored whole: the temporary
    // tables it made or dropped are followed.
    for (const auto& [testo, tabella] : d.Temporanee) {
        if (soloDellaSessione) DimenticaTemporanea(tabella);
        TemporaneeNote::Eseguita(*this, testo, tabella);
    }
}

void TUniDB::EseguiDefinizioni(const QStringList& istruzioni) {
    if (istruzioni.isEmpty()) return;
    ControllaConnessione();
    RifiutaSeTransazionePersa();
    PrimaDiUnIstruzione(this);
    if (!DefinizioniInUnMessaggio()) {
        for (const QString& sql : istruzioni)
            EseguiDiretto(sql);
        return;
    }
    const TDefinizioniInviate d = PreparaDefinizioni(istruzioni);
    QStringList messaggio = d.Testi;
    if (m_inTransazione) {
        messaggio.prepend(QStringLiteral("savepoint ") + SAVEPOINT_ISTRUZIONE);
        messaggio << QStringLiteral("release savepoint ") + SAVEPOINT_ISTRUZIONE;
    }
    QSqlQuery q(m_db);
    bool ok = q.exec(messaggio.join(QStringLiteral("; ")));
    // Every answer is read: a statement that failed past the first is told
    // only by its own.
    for (qsizetype i = 1; ok && i < messaggio.size(); ++i)
        ok = q.nextResult();
    if (m_inTransazione) m_ddlInTransazione = true;
    if (ok) {
        DefinizioniInviateRiuscite(d);
        return;
    }
    SchemaCambiato();
    DimenticaCatalogo();
    const QSqlError errore = q.lastError();
    q = QSqlQuery();
    try {
        Errore(errore, istruzioni.join(QStringLiteral("; ")));
    } catch (const EErroreDB& e) {
        // Outside a transaction the engine undid the whole message itself;
        // inside, the savepoint gives the transaction back without it.
        if (m_inTransazione && e.Tipo() != edConnessionePersa) {
            QSqlQuery r(m_db);
            if (!r.exec(QStringLiteral("rollback to savepoint ") + SAVEPOINT_ISTRUZIONE +
                        QStringLiteral("; release savepoint ") + SAVEPOINT_ISTRUZIONE))
                TransazioneCompromessa = true;
        }
        throw;
    }
}

void TUniDB::EseguiInSequenza(const QList<QPair<QString, QVariantList>>& istruzioni) {
    ControllaConnessione();
    RifiutaSeTransazionePersa();
    PrimaDiUnIstruzione(this);
    const bool unMessaggio =
        m_inTransazione && m_dialetto && m_dialetto->SavepointNelloStessoMessaggio() && istruzioni.size() > 1;
    // Each statement by a name of the session, prepared in the message the
    // first time, its values written the driver's way.
    QStringList messaggio, testi;
    QHash<QString, QString> nuovi;
    QStringList libera;
    if (unMessaggio) ControllaSchema();
    for (const auto& [sql, parametri] : istruzioni) {
        RifiutaCarattereNullo(sql, parametri);
        if (!unMessaggio) break;
        const QString testo = TDialettoDB::PreparaTesto(sql);
        int segnaposti = 0;
        const QString numerato = TDialettoDB::SegnapostiNumerati(testo, segnaposti);
        // A text the message cannot carry: the statements run one by one.
        if (!IsIstruzioneDiRighe(testo) || HaRisultatoAStella(testo) || numerato.isEmpty() ||
            segnaposti != parametri.size() || parametri.isEmpty()) {
            messaggio.clear();
            break;
        }
        testi << testo;
        QString nome = m_nomiInMessaggio.value(testo, nuovi.value(testo));
        if (nome.isEmpty()) {
            nome = QStringLiteral("iva_msg_") + QString::number(++m_ultimoNomeInMessaggio);
            messaggio << QStringLiteral("prepare ") + nome + QStringLiteral(" as ") + numerato;
            nuovi.insert(testo, nome);
            if (m_nomiInMessaggio.size() + nuovi.size() > MassimoPreparate())
                libera << QStringLiteral("deallocate ") + nome;
        }
        QStringList valori;
        valori.reserve(parametri.size());
        for (const QVariant& v : parametri)
            valori << TDialettoDB::ValoreLetterale(*m_db.driver(), v);
        messaggio << QStringLiteral("execute ") + nome + QStringLiteral(" (") +
                         valori.join(QStringLiteral(", ")) + u')';
    }
    if (messaggio.isEmpty()) {
        try {
            for (const auto& [sql, parametri] : istruzioni)
                EseguiPreparata(sql, parametri);
        } catch (const EErroreDB& e) {
            // Doomed on every engine alike, also where a failed statement
            // would leave the transaction usable.
            if (m_inTransazione && e.Tipo() != edConnessionePersa) TransazioneCompromessa = true;
            throw;
        }
        return;
    }
    messaggio << libera;
    for (const QString& testo : std::as_const(testi))
        NotaIstruzione(testo);
    const QString testo = messaggio.join(QStringLiteral("; "));
    QSqlQuery q(m_db);
    bool ok = q.exec(testo);
    for (qsizetype i = 1; ok && i < messaggio.size(); ++i)
        ok = q.nextResult();
    if (!ok) {
        // The engine has ended the transaction's work: nothing of it may be
        // committed, and a lock wait cannot be retried inside it. What the
        // message prepared before the failure stays on the server under
        // names never used again.
        const QSqlError e = q.lastError();
        TransazioneCompromessa = true;
        try {
            Errore(e, testo);
        } catch (const EErroreDB& errore) {
            if (errore.Tipo() != edLockTimeout) throw;
            throw EErroreDB(errore.Messaggio(), edGenerico, errore.CodiceNativo());
        }
    }
    q.finish();
    for (auto it = nuovi.cbegin(); it != nuovi.cend(); ++it)
        if (!libera.contains(QStringLiteral("deallocate ") + it.value()))
            m_nomiInMessaggio.insert(it.key(), it.value());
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

std::vector<QList<QVariantList>> TUniDB::SelezionaInsieme(const QList<QPair<QString, QVariantList>>& letture,
                                                          const QStringList& definizioni, bool* definite) {
    if (definite) *definite = false;
    std::vector<QList<QVariantList>> risultati;
    bool unMessaggio = letture.size() > 1 && m_connesso && m_db.isValid() && !m_inTransazione && m_dialetto &&
                       m_dialetto->SavepointNelloStessoMessaggio();
    QStringList testi;
    for (const auto& [sql, parametri] : letture) {
        if (!unMessaggio) break;
        RifiutaCarattereNullo(sql, parametri);
        const QString testo = TDialettoDB::PreparaTesto(sql);
        int segnaposti = 0;
        const QString numerato = TDialettoDB::SegnapostiNumerati(testo, segnaposti);
        // Only plain selects whose columns the text names: anything else
        // runs as it would alone.
        if (!IsIstruzioneDiRighe(testo) ||
            !QStringView(testo).trimmed().startsWith(QLatin1StringView("select"), Qt::CaseInsensitive) ||
            HaRisultatoAStella(testo) || numerato.isEmpty() || segnaposti != parametri.size()) {
            unMessaggio = false;
            break;
        }
        testi << (parametri.isEmpty() ? testo
                                      : TDialettoDB::ConValoriLetterali(numerato, parametri, *m_db.driver()));
    }
    if (!unMessaggio) {
        for (const auto& [sql, parametri] : letture)
            risultati.push_back(Seleziona(sql, parametri));
        return risultati;
    }
    // As DescriviSelezioni: the definitions first, made with the selects or
    // not at all.
    std::optional<TDefinizioniInviate> d;
    if (!definizioni.isEmpty()) {
        PrimaDiUnIstruzione(this);
        d = PreparaDefinizioni(definizioni);
        testi = d->Testi + testi;
    }
    const qsizetype primaSelezione = d ? d->Testi.size() : 0;
    const QString messaggio = testi.join(QStringLiteral("; "));
    EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
        risultati.clear();
        RifiutaSeTransazionePersa();
        QSqlQuery q(m_db);
        bool ok = q.exec(messaggio);
        for (qsizetype i = 0; ok && i < testi.size(); ++i) {
            if (i > 0) ok = q.nextResult();
            if (!ok) break;
            if (i < primaSelezione) continue;
            const int colonne = m_dialetto->RecordRisultato(q).count();
            QList<QVariantList> righe;
            while (q.next()) {
                QVariantList r;
                r.reserve(colonne);
                for (int c = 0; c < colonne; ++c)
                    r << q.value(c);
                righe << r;
            }
            risultati.push_back(std::move(righe));
        }
        if (!ok) {
            const QSqlError e = q.lastError();
            q = QSqlQuery();
            risultati.clear();
            if (d) {
                SchemaCambiato();
                DimenticaCatalogo();
            }
            Errore(e, messaggio);
        }
    });
    if (d) {
        DefinizioniInviateRiuscite(*d);
        if (definite) *definite = true;
    }
    return risultati;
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
                Attendi(INTERVALLO_TENTATIVI_MS);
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
    // A session the server ended (a restart, a cut connection) is opened again
    // once without asking: only a server that does not answer is reported.
    if (Riconnetti()) return ripetibile;
    for (;;) {
        // What happened and what to do in the user's words; the server's own
        // (often English) words only under "Dettaglio", and the database as
        // the user configured it, not the schema that holds this year's data.
        const QStringList righe{
            QStringLiteral("Impossibile connettersi al server."),
            QString(),
            QStringLiteral(
                "Il collegamento con il server del database si è interrotto e non è stato possibile "
                "riaprirlo. I dati già salvati non vanno persi; l'operazione in corso non è stata "
                "completata."),
            QStringLiteral("Controllare che il server sia acceso e raggiungibile da questa postazione (rete, "
                           "cavo, Wi-Fi o VPN), poi premere \"Riprova\". \"Annulla\" interrompe "
                           "l'operazione."),
            QString(),
            QStringLiteral("Database: ") + m_dialetto->DescrizioneConnessione(m_params, m_database),
            QString(),
            QStringLiteral("Dettaglio:"),
            m_erroreRiconnessione};
        const int risposta =
            ViewQueryMessaggioRigheCaption(righe, QString(), tmErrore, {tbSi, tbNo}, tbSi,
                                           {QStringLiteral("Riprova"), QStringLiteral("Annulla")});
        if (risposta != mrYes) {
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
    m_db.close();
    m_erroreRiconnessione.clear();
    if (!m_db.open()) {
        // The server's own words; the driver's name and its generic text say
        // nothing to the user.
        const QSqlError errore = m_db.lastError();
        QString testo = errore.databaseText().trimmed();
        if (testo.isEmpty()) testo = errore.driverText().trimmed();
        static const QRegularExpression driver(QStringLiteral("^Q[A-Z0-9]+:\\s*"));
        m_erroreRiconnessione = testo.remove(driver);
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
