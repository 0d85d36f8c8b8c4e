// The rows of a block of the supply's returns, read by one statement per
// table: the tables waiting for the same block, the keys outside the list
// and those the block's rows name go in the same message; the next block is
// read ahead where the engine gains by it.

#include "filing/CreaTelematico.h"

#include "database/LibDB.h"
#include "database/LibDBDialetto.h"
#include "database/LibDBLetturaAnticipata.h"
#include "database/LibDBTabelle.h"
#include "framework/LibEccezioni.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The rows of each key in ascending key2, as the engines sort a numeric
// column; rows of the same key2 keep the order they came in. False when a
// key2 of a return with more rows is null or not a number: the engines place
// a null apart from one another, and may compare a text stored in a numeric
// column in ways of their own.
bool OrdinaPerKey2(QHash<QString, std::vector<QVariantList>>& blocco, int posto) {
    std::vector<std::pair<double, qsizetype>> ordine;
    std::vector<QVariantList> ordinate;
    for (std::vector<QVariantList>& righe : blocco) {
        if (righe.size() < 2) continue;
        ordine.clear();
        for (size_t i = 0; i < righe.size(); ++i) {
            const QVariant& v = righe[i].at(posto);
            // A null read by its column's kind is still a null.
            if (v.isNull()) return false;
            bool numero = false;
            double d = 0;
            switch (v.typeId()) {
            case QMetaType::Short:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Double:
                d = v.toDouble(&numero);
                break;
            case QMetaType::QString:
                d = v.toString().toDouble(&numero);
                break;
            default:
                break;
            }
            if (!numero || !std::isfinite(d)) return false;
            ordine.emplace_back(d, static_cast<qsizetype>(i));
        }
        std::stable_sort(ordine.begin(), ordine.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        ordinate.clear();
        ordinate.reserve(righe.size());
        for (const auto& [chiave, i] : ordine)
            ordinate.push_back(std::move(righe[static_cast<size_t>(i)]));
        righe.swap(ordinate);
    }
    return true;
}

} // namespace

QString TCreaTelematico::SqlBlocco(const QString& tabella, const TRigheTabella& righe, bool ordinate) {
    // Every block of the table by the same statement, kept prepared: the
    // last key stands again in the places a short block leaves.
    QString sql = QStringLiteral("select ") + righe.Colonne + QStringLiteral(" from ") + tabella +
                  QStringLiteral(" where key1 in (?");
    for (int i = 1; i < CHIAVI_PER_BLOCCO; ++i)
        sql += QStringLiteral(", ?");
    sql += ordinate && !OrdinaNelProgramma(righe, ordinate) ? QStringLiteral(") order by key2")
                                                            : QStringLiteral(")");
    return sql;
}

QString TCreaTelematico::SqlNominate(const QString& tabella, const TRigheTabella& righe,
                                     const TNominante& n) const {
    const auto descritta = m_descritte.constFind(n.Tabella);
    if (descritta == m_descritte.cend() || !TDialettoDB::IsNomeColonnaValido(n.Colonna) ||
        std::none_of(descritta->Colonne.cbegin(), descritta->Colonne.cend(),
                     [&](const auto& c) { return c.first.compare(n.Colonna, Qt::CaseInsensitive) == 0; }))
        return QString();
    QString colonne;
    if (righe.Colonne == QStringLiteral("*")) {
        colonne = QStringLiteral("a.*");
    } else {
        for (const int c : righe.Scelte)
            colonne += (colonne.isEmpty() ? QStringLiteral("a.") : QStringLiteral(", a.")) +
                       righe.Nomi[static_cast<size_t>(c)];
    }
    // Each code once, whether or not the table has a row of it: a code
    // with none comes with nulls, and is known to have none.
    QString sql = QStringLiteral("select ") + colonne +
                  QStringLiteral(", n.iva_nominato from (select distinct ") + n.Colonna +
                  QStringLiteral(" as iva_nominato from ") + n.Tabella + QStringLiteral(" where key1 in (?");
    for (int i = 1; i < CHIAVI_PER_BLOCCO; ++i)
        sql += QStringLiteral(", ?");
    sql += QStringLiteral(") and ") + n.Colonna + QStringLiteral(" <> '') n left join ") + tabella +
           QStringLiteral(" a on a.key1 = n.iva_nominato");
    return sql;
}

bool TCreaTelematico::OrdinaNelProgramma(const TRigheTabella& righe, bool ordinate) {
    // The engine would sort the block's rows whole, every column of a wide
    // table carried through its sort: the few rows of one return, put in
    // order by their numeric key2 once read, cost next to nothing.
    if (!ordinate || righe.ColonnaKey2 < 0) return false;
    const auto c = static_cast<size_t>(righe.ColonnaKey2);
    if (c >= righe.NellaRiga.size() || righe.NellaRiga[c] < 0) return false;
    switch (righe.Tipi[c]) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

QVariantList TCreaTelematico::ChiaviBlocco(int inizio) const {
    QVariantList chiavi;
    for (qsizetype i = inizio; i < m_chiaviFornitura.size() && chiavi.size() < CHIAVI_PER_BLOCCO; ++i)
        chiavi << m_chiaviFornitura.at(i);
    while (!chiavi.isEmpty() && chiavi.size() < CHIAVI_PER_BLOCCO)
        chiavi << chiavi.back();
    return chiavi;
}

// The read of one block: each table's rows by key in lower case, checked for
// the shape the table was described with, and the rows outside the list the
// same message brings.
class TCreaTelematico::TLetturaBlocco {
public:
    TLetturaBlocco(TCreaTelematico& w, QVariantList chiavi) : m_w(w), m_chiavi(std::move(chiavi)) {}
    // A table to read with the block; false when it has no key1.
    bool Aggiungi(const QString& tabella, TRigheTabella& righe, bool ordinate);
    // The first table's rows from the read made ahead; false when it did not
    // read this block.
    bool DaAnticipata(TLetturaAnticipata& anticipata);
    // The other tables read by blocks in the run that need this block too.
    void AggiungiAltreTabelle(const TRigheTabella& prima, int inizio);
    // The keys outside the list and those the rows name, for each table.
    void AggiungiFuori();
    // Reads everything asked in one message (once more from scratch on a
    // retry); with soloFuori the keys outside the list alone, the first
    // table's rows having come read ahead.
    void Leggi(bool soloFuori);
    bool HaNominate() const { return !m_nominate.empty(); }
    // Clears the tables made ready ahead; whether one besides the first was.
    bool SpegniPreviste();
    // Hands each table its block; false when the first table's could not
    // be taken (the other tables' blocks are handed out whichever way).
    bool Consegna();
    const QString& SqlPrima() const { return m_parti.front().Sql; }
    bool FuoriLette = false;

private:
    struct TParte {
        QString Tabella;
        TRigheTabella* Righe = nullptr;
        bool Ordinate = false;
        int ColonnaKey1 = -1;
        QString Sql;
        QHash<QString, std::vector<QVariantList>> Blocco;
        bool Forma = true;
        bool Estranea = false;
    };
    // A table's keys outside the list each table keeps (the signatory's card
    // that many returns share), read again with each block: in the block's
    // message, rather than one exchange each when a return asks for them.
    struct TFuori {
        size_t Parte = 0;
        QString Chiave;
        QString Sql;
        std::vector<QVariantList> Righe;
        bool Forma = true;
    };
    // The keys the block's own rows name (ChiaviNominate), by code.
    struct TNominata {
        size_t Parte = 0;
        QString Sql;
        QHash<QString, std::vector<QVariantList>> Righe;
        bool Forma = true;
    };
    static bool Prendi(TParte& p, const QVariantList& r);
    // The reads of the tables, one for each statement: a table read both as
    // it comes and in key2 order, sorted by the writer, reads the same rows
    // by the same statement, once for both.
    void LettureDelleParti(std::vector<TUniDB::TLetturaPreparata>& letture);
    void LettureFuori(std::vector<TUniDB::TLetturaPreparata>& letture);
    QHash<QString, std::vector<QVariantList>> FuoriDi(size_t posto);
    static bool Pronta(TParte& p);
    TCreaTelematico& m_w;
    QVariantList m_chiavi;
    std::vector<TParte> m_parti;
    std::vector<TFuori> m_fuori;
    std::vector<TNominata> m_nominate;
    std::vector<std::vector<TParte*>> m_gruppi;
};

bool TCreaTelematico::TLetturaBlocco::Aggiungi(const QString& tabella, TRigheTabella& righe, bool ordinate) {
    const int key1 = righe.Posizioni.value(QStringLiteral("key1"), -1);
    if (key1 < 0) return false;
    TParte p;
    p.Tabella = tabella;
    p.Righe = &righe;
    p.Ordinate = ordinate;
    p.ColonnaKey1 = PostoNellaRiga(righe, key1);
    p.Sql = SqlBlocco(tabella, righe, ordinate);
    // The padding repeats the last key, which the hash holds once.
    for (const QVariant& c : m_chiavi)
        p.Blocco.insert(c.toString().toLower(), {});
    m_parti.push_back(std::move(p));
    return true;
}

bool TCreaTelematico::TLetturaBlocco::Prendi(TParte& p, const QVariantList& r) {
    p.Forma = r.size() == static_cast<qsizetype>(p.Righe->Scelte.size());
    if (!p.Forma) return false;
    // A row the engine matched to a key in a way other than ignoring
    // case cannot be told whose it is: the keys are then read one by
    // one, as the engine matches them.
    const auto di = p.Blocco.find(ChiaveSemplice(r.at(p.ColonnaKey1).toString()));
    p.Estranea = di == p.Blocco.end();
    if (p.Estranea) return false;
    di->push_back(r);
    return true;
}

bool TCreaTelematico::TLetturaBlocco::DaAnticipata(TLetturaAnticipata& anticipata) {
    std::vector<QVariantList> anticipate;
    if (!anticipata.Prendi(m_parti.front().Sql, m_chiavi, anticipate)) return false;
    for (const QVariantList& r : anticipate)
        if (!Prendi(m_parti.front(), r)) break;
    return true;
}

void TCreaTelematico::TLetturaBlocco::AggiungiAltreTabelle(const TRigheTabella& prima, int inizio) {
    const QString chiave = ChiaveSemplice(m_w.m_chiaviFornitura.value(inizio));
    m_parti.reserve(size_t(m_w.m_righe.size()));
    for (auto it = m_w.m_righe.begin(); it != m_w.m_righe.end(); ++it) {
        TRigheTabella& r = it.value();
        if (&r == &prima || !(r.ABlocchi || r.Prevista) || r.SenzaBlocchi || r.Tipi.empty() ||
            chiave.isEmpty() || r.Blocco.contains(chiave))
            continue;
        const bool o = it.key().endsWith(QStringLiteral("|o"));
        Aggiungi(o ? it.key().chopped(2) : it.key(), r, o);
    }
}

void TCreaTelematico::TLetturaBlocco::AggiungiFuori() {
    for (size_t i = 0; i < m_parti.size(); ++i) {
        const TParte& p = m_parti[i];
        if (p.Ordinate) continue;
        QStringList chiaviFuori = p.Righe->FuoriPrima;
        for (auto f = p.Righe->Fuori.cbegin(); f != p.Righe->Fuori.cend(); ++f)
            if (!chiaviFuori.contains(f.key())) chiaviFuori << f.key();
        // A key the list now holds comes with the block itself.
        for (const QString& c : std::as_const(chiaviFuori))
            if (!m_w.m_postoChiave.contains(c))
                m_fuori.push_back({i,
                                   c,
                                   QStringLiteral("select ") + p.Righe->Colonne + QStringLiteral(" from ") +
                                       p.Tabella + QStringLiteral(" where key1 = ?"),
                                   {},
                                   true});
        for (const TNominante& n :
             m_w.m_nominateSpente ? QList<TNominante>() : m_w.m_nominate.value(p.Tabella)) {
            QString sql = m_w.SqlNominate(p.Tabella, *p.Righe, n);
            if (!sql.isEmpty()) m_nominate.push_back({i, std::move(sql), {}, true});
        }
    }
}

void TCreaTelematico::TLetturaBlocco::LettureDelleParti(std::vector<TUniDB::TLetturaPreparata>& letture) {
    m_gruppi.clear();
    QHash<QString, size_t> perSql;
    for (TParte& p : m_parti) {
        for (auto& r : p.Blocco)
            r.clear();
        p.Forma = true;
        p.Estranea = false;
        const auto g = perSql.constFind(p.Sql);
        if (g != perSql.cend()) {
            m_gruppi[*g].push_back(&p);
            continue;
        }
        perSql.insert(p.Sql, m_gruppi.size());
        m_gruppi.push_back({&p});
    }
    for (const std::vector<TParte*>& g : m_gruppi)
        letture.push_back({g.front()->Sql, m_chiavi, [&g](const QVariantList& r) {
                               for (TParte* p : g) {
                                   if (Prendi(*p, r)) continue;
                                   // A read stopped short leaves every
                                   // table of it unread.
                                   for (TParte* q : g)
                                       q->Forma = false;
                                   return false;
                               }
                               return true;
                           }});
}

void TCreaTelematico::TLetturaBlocco::LettureFuori(std::vector<TUniDB::TLetturaPreparata>& letture) {
    for (TNominata& n : m_nominate) {
        n.Righe.clear();
        n.Forma = true;
        const qsizetype colonne = qsizetype(m_parti[n.Parte].Righe->Scelte.size());
        const int key1 = m_parti[n.Parte].ColonnaKey1;
        letture.push_back({n.Sql, m_chiavi, [&n, colonne, key1](const QVariantList& r) {
                               n.Forma = r.size() == colonne + 1;
                               if (!n.Forma) return false;
                               const QString codice = ChiaveSemplice(r.at(colonne).toString());
                               if (codice.isEmpty()) return true;
                               std::vector<QVariantList>& della = n.Righe[codice];
                               if (!r.at(key1).isNull()) della.push_back(r.mid(0, colonne));
                               return true;
                           }});
    }
    for (TFuori& f : m_fuori) {
        f.Righe.clear();
        f.Forma = true;
        const size_t colonne = m_parti[f.Parte].Righe->Scelte.size();
        letture.push_back({f.Sql, {f.Chiave}, [&f, colonne](const QVariantList& r) {
                               f.Forma = r.size() == static_cast<qsizetype>(colonne);
                               if (f.Forma) f.Righe.push_back(r);
                               return f.Forma;
                           }});
    }
}

void TCreaTelematico::TLetturaBlocco::Leggi(bool soloFuori) {
    std::vector<TUniDB::TLetturaPreparata> letture;
    if (!soloFuori) LettureDelleParti(letture);
    LettureFuori(letture);
    if (letture.empty()) return;
    if (letture.size() == 1)
        UniDB->LeggiRighePreparate(letture[0].Sql, letture[0].Valori, letture[0].Riga);
    else
        UniDB->LeggiRighePreparateInsieme(letture);
}

bool TCreaTelematico::TLetturaBlocco::SpegniPreviste() {
    bool previste = false;
    for (const TParte& p : m_parti)
        if (std::exchange(p.Righe->Prevista, false) && p.Righe != m_parti.front().Righe) previste = true;
    return previste;
}

QHash<QString, std::vector<QVariantList>> TCreaTelematico::TLetturaBlocco::FuoriDi(size_t posto) {
    // A table's keys outside the list as read with this block; none when they
    // were not (each is then read on its own when asked).
    QHash<QString, std::vector<QVariantList>> lette;
    if (!FuoriLette) return lette;
    for (TFuori& f : m_fuori)
        if (f.Parte == posto && f.Forma) lette.insert(f.Chiave, std::move(f.Righe));
    for (TNominata& n : m_nominate) {
        if (n.Parte != posto || !n.Forma) continue;
        for (auto r = n.Righe.begin(); r != n.Righe.end(); ++r)
            if (!m_w.m_postoChiave.contains(r.key())) lette.insert(r.key(), std::move(r.value()));
    }
    return lette;
}

bool TCreaTelematico::TLetturaBlocco::Pronta(TParte& p) {
    // Each table's block as read, in key2 order where the writer sorts it.
    if (!p.Forma || p.Estranea) return false;
    return !OrdinaNelProgramma(*p.Righe, p.Ordinate) ||
           OrdinaPerKey2(p.Blocco, PostoNellaRiga(*p.Righe, p.Righe->ColonnaKey2));
}

bool TCreaTelematico::TLetturaBlocco::Consegna() {
    // A table made ready ahead is read with one block at most: after it,
    // only when the writer has used its rows.
    for (TParte& p : m_parti) {
        p.Righe->Prevista = false;
    }
    for (size_t i = 1; i < m_parti.size(); ++i) {
        TParte& p = m_parti[i];
        if (!Pronta(p)) continue;
        p.Righe->Blocco = std::move(p.Blocco);
        p.Righe->Fuori = FuoriDi(i);
        p.Righe->FuoriPrima.clear();
        ++p.Righe->BlocchiLetti;
        p.Righe->Servite = 0;
    }
    TParte& prima = m_parti.front();
    if (!Pronta(prima)) return false;
    prima.Righe->Blocco = std::move(prima.Blocco);
    // Keys outside the list are read again with each block: none is kept
    // longer than the block's own rows.
    prima.Righe->Fuori = FuoriDi(0);
    prima.Righe->FuoriPrima.clear();
    return true;
}

bool TCreaTelematico::LeggiBlocco(const QString& tabella, TRigheTabella& righe, bool ordinate, int inizio) {
    // A list that fits in one block is read whole, whichever of its keys
    // was asked first: the tables that join the read serve its every key,
    // the ones before that too (the registry cards, asked by another key
    // than the return's).
    if (m_chiaviFornitura.size() <= CHIAVI_PER_BLOCCO) inizio = 0;
    TLetturaBlocco lettura(*this, ChiaviBlocco(inizio));
    if (!lettura.Aggiungi(tabella, righe, ordinate)) return false;
    // The server reads the next block while this one is written out: a
    // temporary table is the session's alone, and is read by the session.
    if (!m_anticipataChiesta && m_chiaviFornitura.size() > CHIAVI_PER_BLOCCO) {
        m_anticipataChiesta = true;
        m_anticipata = UniDB->CreaLetturaAnticipata();
    }
    const bool anticipabile = m_anticipata && !TUniDB::IsTabellaTemporanea(tabella);
    // The other tables read by blocks in the run need this block too, each
    // when its turn comes: their reads go in the same message.
    if (!m_anticipata) lettura.AggiungiAltreTabelle(righe, inizio);
    // The keys outside the list and the cards the block's rows name come
    // with every block, the ones read ahead too: else each return after the
    // first block would ask for its signatory's card in exchanges of its own.
    lettura.AggiungiFuori();
    if (anticipabile && lettura.DaAnticipata(*m_anticipata)) {
        try {
            UniDB->EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"),
                                        [&] { lettura.Leggi(true); });
            lettura.FuoriLette = true;
        } catch (const EErroreDB&) {
            // The block's own rows are there: the cards are read each on its
            // own when asked, and the named ones no longer with the blocks.
            if (lettura.HaNominate()) m_nominateSpente = true;
        }
    } else {
        try {
            UniDB->EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"),
                                        [&] { lettura.Leggi(false); });
            lettura.FuoriLette = true;
        } catch (const EErroreDB&) {
            // Nor the keys the rows name: once more without them, for the
            // rest of the run.
            if (lettura.HaNominate()) {
                m_nominateSpente = true;
                return LeggiBlocco(tabella, righe, ordinate, inizio);
            }
            // A table made ready ahead must not cost the block of the one
            // asked: once more without them, each read when asked.
            if (lettura.SpegniPreviste()) return LeggiBlocco(tabella, righe, ordinate, inizio);
            // The key's own read tells the failure, or reads what this could not.
            return false;
        }
    }
    if (!lettura.Consegna()) return false;
    if (anticipabile && inizio + CHIAVI_PER_BLOCCO < m_chiaviFornitura.size()) {
        // The values come converted as the records read them, in the
        // reading thread.
        std::vector<QMetaType::Type> tipi;
        tipi.reserve(righe.Scelte.size());
        for (const int c : righe.Scelte)
            tipi.push_back(righe.Tipi[static_cast<size_t>(c)]);
        m_anticipata->Avvia(lettura.SqlPrima(), ChiaviBlocco(inizio + CHIAVI_PER_BLOCCO), std::move(tipi));
    }
    return true;
}
