// The session's caches (declared in LibDB.h): the temporary tables it knows
// of, the catalogue of tables and domains kept during the start, the texts of
// the structure, the generations of schema and data, the prepared statements
// it keeps and the columns of tables.

#include "database/LibDB.h"
#include "database/LibDBEsecuzioneComune.h"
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

using namespace EsecuzioneSessione;

namespace {
// Moves on whenever any session of the program may have changed the schema;
// a session whose copy differs forgets the columns and statements it keeps.
std::atomic<quint64> GenerazioneSchema{1};
} // namespace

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
