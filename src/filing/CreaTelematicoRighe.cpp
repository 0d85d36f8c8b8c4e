// The rows a return's detail records are made from: the columns of a table,
// the rows of the current key, taken from the block of the supply's returns
// that holds it (read in CreaTelematicoBlocco.cpp).

#include "filing/CreaTelematico.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBConverti.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBDialetto.h"
#include "database/LibDBLetturaAnticipata.h"
#include "database/LibDBSistema.h"
#include "database/LibDBSql.h"
#include "database/LibDBTabelle.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibStringUtils.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <algorithm>
#include <utility>

QString TCreaTelematico::ChiaveSemplice(const QString& chiave) {
    if (chiave.isEmpty()) return QString();
    for (const QChar c : chiave) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_'))
            return QString();
    }
    return chiave.toLower();
}

void TCreaTelematico::DescriviTabella(const QString& tabella, TRigheTabella& righe) {
    righe.Tipi.clear();
    righe.Nomi.clear();
    righe.Blocco.clear();
    righe.Fuori.clear();
    righe.Posizioni.clear();
    righe.Scelte.clear();
    righe.NellaRiga.clear();
    righe.Tutte = false;
    righe.Allargata = false;
    righe.ChiesteTutte = false;
    righe.Chieste.clear();
    righe.Colonne = QStringLiteral("*");
    righe.ColonnaKey2 = -1;
    const auto colonna = [&righe](int i, const QString& nomeColonna, QMetaType::Type tipo) {
        righe.Tipi.push_back(tipo);
        righe.Nomi.push_back(nomeColonna);
        const QString nome = nomeColonna.toLower();
        if (!righe.Posizioni.contains(nome)) righe.Posizioni.insert(nome, i);
        if (righe.ColonnaKey2 < 0 && nomeColonna.compare(QStringLiteral("key2"), Qt::CaseInsensitive) == 0)
            righe.ColonnaKey2 = i;
    };
    const auto descritta = m_descritte.constFind(tabella);
    if (descritta != m_descritte.cend() && descritta->Info && descritta->Info == righe.Info) {
        // Described with the others before the run, the table as it is now.
        for (size_t i = 0; i < descritta->Colonne.size(); ++i)
            colonna(int(i), descritta->Colonne[i].first, descritta->Colonne[i].second);
    } else {
        // The description of a wide table is costly to build: once per table
        // for the whole supply, from a select that reads no row.
        TQueryGuardia d(EseguiQuery(SQLSelect({}) + SQLFrom(tabella) + SQLWhere(QStringLiteral("1 = 0")),
                                    false, QString(), true));
        if (!d) return;
        for (int i = 0; i < d->FieldCount(); ++i)
            colonna(i, d->Fields(i)->FieldName(), d->Fields(i)->DataType());
    }
    righe.NellaRiga.assign(righe.Tipi.size(), -1);
    // Columns are chosen by name: a name a statement cannot carry leaves
    // the rows whole, read by "*".
    if (righe.Nomi.empty() ||
        !std::all_of(righe.Nomi.cbegin(), righe.Nomi.cend(), TDialettoDB::IsNomeColonnaValido)) {
        Estendi(righe, nullptr);
        return;
    }
    // A block's rows go to their return by key1, and the modules by key2.
    std::vector<int> chiavi;
    for (const QString& c : {QStringLiteral("key1"), QStringLiteral("key2")})
        if (const int p = righe.Posizioni.value(c, -1); p >= 0) chiavi.push_back(p);
    // A table without either: its first column, so that no select is empty.
    if (chiavi.empty()) chiavi.push_back(0);
    Estendi(righe, &chiavi);
}

bool TCreaTelematico::DescriviTabelle(const QStringList& tabelle, QSet<QString>* trovate,
                                      bool intermediario) {
    m_intermediarioLetto.reset();
    if (!UniDB || !UniDB->Connesso()) return false;
    QHash<QString, std::shared_ptr<const TInfoTabella>> info;
    try {
        info = UniDB->InfoTabelle(tabelle);
    } catch (...) {
        // Each table is described on its own when first read, its error
        // shown then.
        return false;
    }
    QStringList nomi;
    QStringList selezioni;
    for (const QString& t : tabelle) {
        const auto i = info.constFind(t);
        if (i == info.cend() || !*i) continue;
        if (trovate) trovate->insert(t);
        if (nomi.contains(t)) continue;
        const auto d = m_descritte.constFind(t);
        if (d != m_descritte.cend() && d->Info == *i) continue;
        nomi << t;
        selezioni << SQLSelect({}) + SQLFrom(t) + SQLWhere(QStringLiteral("1 = 0"));
    }
    const QString codice = IntermediarioAttivoCF;
    const bool conIntermediario = intermediario && Target == TELEMATICO && !codice.isEmpty();
    // Its text as the program's reads write it, turned as they turn it.
    if (conIntermediario) selezioni << ConvertiApiciSQL(SelezioneIntermediario(codice));
    if (selezioni.isEmpty()) return true;
    try {
        std::vector<std::vector<QVariantList>> righe;
        // The sort table, not yet made, goes in the same message.
        TUniDB::TDominiCreduti creduti(*UniDB);
        const QStringList sort = m_sortDaCreare
                                     ? IstruzioniTabellaTemporanea(TABELLA_SORT_TELEMATICO, CampiSort())
                                     : QStringList();
        bool sortFatto = false;
        const auto descrizioni =
            UniDB->DescriviSelezioni(selezioni, conIntermediario ? &righe : nullptr, sort, &sortFatto);
        if (sortFatto) {
            TabellaTemporaneaCreata(TABELLA_SORT_TELEMATICO, CampiSort());
            m_sortDaCreare = false;
        }
        for (qsizetype k = 0; k < nomi.size() && size_t(k) < descrizioni.size(); ++k)
            m_descritte.insert(nomi[k], {info.value(nomi[k]), descrizioni[size_t(k)]});
        const size_t ultima = size_t(selezioni.size()) - 1;
        if (conIntermediario && descrizioni.size() == size_t(selezioni.size()) &&
            righe.size() == size_t(selezioni.size())) {
            TIntermediarioLetto letto{codice, {}};
            const auto& colonne = descrizioni[ultima];
            if (!righe[ultima].empty()) {
                const QVariantList& riga = righe[ultima].front();
                for (size_t c = 0; c < colonne.size() && qsizetype(c) < riga.size(); ++c)
                    letto.Valori.insert(colonne[c].first.toLower(),
                                        ValoreLetto(riga.at(qsizetype(c)), colonne[c].second,
                                                    TOpzioniLettura{QString(), false, TV_STRING})
                                            .toString());
            }
            m_intermediarioLetto = std::move(letto);
        }
    } catch (...) {
        // As above: described one by one when read; record A reads its row.
        m_intermediarioLetto.reset();
    }
    return true;
}

bool TCreaTelematico::Copre(const TRigheTabella& righe, const std::vector<int>* colonne) {
    if (righe.Tutte) return true;
    if (!colonne) return false;
    const auto n = static_cast<int>(righe.NellaRiga.size());
    return std::all_of(colonne->cbegin(), colonne->cend(), [&](int c) {
        return c < 0 || c >= n || righe.NellaRiga[static_cast<size_t>(c)] >= 0;
    });
}

bool TCreaTelematico::Estendi(TRigheTabella& righe, const std::vector<int>* colonne) {
    if (Copre(righe, colonne)) return false;
    const auto n = static_cast<int>(righe.Tipi.size());
    if (!colonne) {
        righe.Tutte = true;
    } else {
        for (const int c : *colonne)
            if (c >= 0 && c < n && righe.NellaRiga[static_cast<size_t>(c)] < 0)
                righe.NellaRiga[static_cast<size_t>(c)] = 0;
    }
    righe.Scelte.clear();
    QStringList nomi;
    for (int c = 0; c < n; ++c) {
        int& posto = righe.NellaRiga[static_cast<size_t>(c)];
        if (!righe.Tutte && posto < 0) continue;
        posto = static_cast<int>(righe.Scelte.size());
        righe.Scelte.push_back(c);
        nomi << righe.Nomi[static_cast<size_t>(c)];
    }
    if (!righe.Tutte)
        righe.Colonne = nomi.join(QStringLiteral(", "));
    else if (std::all_of(righe.Nomi.cbegin(), righe.Nomi.cend(), TDialettoDB::IsNomeColonnaValido))
        // The columns by name: a statement whose result has a fixed shape is
        // kept prepared by the connection, one of "*" is prepared at each read.
        righe.Colonne = nomi.join(QStringLiteral(", "));
    else
        righe.Colonne = QStringLiteral("*");
    // The rows read so far lack the new columns. The set only grows, so a
    // block read again for it does not count against reading by blocks.
    righe.Blocco.clear();
    righe.Fuori.clear();
    righe.Righe.clear();
    righe.PerKey2.clear();
    righe.Lette = false;
    righe.BlocchiLetti = 0;
    righe.Servite = 0;
    return true;
}

int TCreaTelematico::ColonnaNonLetta(int colonna) {
    throw Exception(QStringLiteral("La colonna %1 non è stata letta dalla tabella").arg(colonna + 1));
}

const TCreaTelematico::TRigheTabella&
TCreaTelematico::RigheContribuente(const QString& tabella, bool ordinate, const std::vector<int>* colonne) {
    return RigheChiave(tabella, ordinate, PrgConf.CurrDich.CodFiscEsteso, colonne);
}

bool TCreaTelematico::RigaDellaChiave(const QString& tabella, const QString& chiave, QVariantList& valori) {
    valori.clear();
    // The caller reads the row by its places in the table: every column.
    const TRigheTabella& righe = RigheChiave(tabella, false, chiave, nullptr);
    if (righe.Righe.empty()) return false;
    const QVariantList& riga = righe.Righe.front();
    valori.reserve(static_cast<qsizetype>(righe.Tipi.size()));
    for (size_t i = 0; i < righe.Tipi.size(); ++i)
        valori << ConvertiComeDataSet(riga.at(PostoNellaRiga(righe, static_cast<int>(i))), righe.Tipi[i]);
    return true;
}

std::vector<QVariantList> TCreaTelematico::ColonneModuli(const QString& tabella, const QStringList& nomi) {
    const TRigheTabella& righe = RigheChiave(tabella, true, PrgConf.CurrDich.CodFiscEsteso, nullptr, &nomi);
    // A table that could not be described has been reported; its rows are
    // not there to be read.
    if (righe.Tipi.empty()) throw EErroreDB(QStringLiteral("Tabella non leggibile: ") + tabella);
    std::vector<int> colonne;
    std::vector<int> posizioni;
    for (const QString& n : nomi) {
        const int c = righe.Posizioni.value(n.toLower(), -1);
        colonne.push_back(c);
        posizioni.push_back(c < 0 ? -1 : PostoNellaRiga(righe, c));
    }
    std::vector<QVariantList> valori;
    valori.reserve(righe.Righe.size());
    for (const QVariantList& riga : righe.Righe) {
        QVariantList v;
        for (size_t i = 0; i < posizioni.size(); ++i)
            v << (posizioni[i] < 0 ? QVariant()
                                   : ConvertiComeDataSet(riga.at(posizioni[i]),
                                                         righe.Tipi[static_cast<size_t>(colonne[i])]));
        valori.push_back(v);
    }
    return valori;
}

int TCreaTelematico::PosizioneColonna(const QString& tabella, const QString& nome) const {
    const auto righe = m_righe.constFind(tabella);
    return righe == m_righe.cend() ? -1 : righe->Posizioni.value(nome.toLower(), -1);
}

void TCreaTelematico::ChiaviFornitura(const QStringList& chiavi) {
    m_chiaviFornitura.clear();
    m_postoChiave.clear();
    m_riscritte.clear();
    // A new list starts the count of the returns each block serves anew.
    for (TRigheTabella& r : m_righe) {
        r.Blocco.clear();
        for (auto f = r.Fuori.cbegin(); f != r.Fuori.cend(); ++f)
            if (!r.FuoriPrima.contains(f.key())) r.FuoriPrima << f.key();
        r.Fuori.clear();
        r.BlocchiLetti = 0;
        r.Servite = 0;
        // A table widened ahead holds from now on the columns the writer
        // asked of it, as it would had it not been widened.
        if (std::exchange(r.Allargata, false) && !r.ChiesteTutte) {
            std::vector<int> chieste;
            for (size_t c = 0; c < r.Chieste.size(); ++c)
                if (r.Chieste[c]) chieste.push_back(static_cast<int>(c));
            r.Tutte = false;
            r.NellaRiga.assign(r.Tipi.size(), -1);
            Estendi(r, &chieste);
        }
    }
    for (const QString& c : chiavi) {
        const QString semplice = ChiaveSemplice(c);
        if (semplice.isEmpty() || m_postoChiave.contains(semplice)) continue;
        m_postoChiave.insert(semplice, static_cast<int>(m_chiaviFornitura.size()));
        m_chiaviFornitura << c;
    }
}

void TCreaTelematico::RigheRiscritte(const QString& chiave, quint64 prima) {
    for (TRigheTabella& r : m_righe)
        if (r.Chiave == chiave) {
            r.Lette = false;
            r.Righe.clear();
            r.PerKey2.clear();
        }
    // The blocks' rows of the key no longer are what the tables hold: a
    // later question reads them on its own. A key that is not simple is
    // never in a block, nor is it equal to one that is.
    const QString semplice = ChiaveSemplice(chiave);
    if (semplice.isEmpty() || m_generazioneBlocchi != prima) return;
    m_riscritte.insert(semplice);
    m_generazioneBlocchi = TUniDB::GenerazioneDati();
}

int TCreaTelematico::ContaRigheChiave(const QString& tabella, const QString& chiave) {
    // The keys alone: the rows are counted, not read.
    const QStringList nomi{QStringLiteral("key1")};
    const TRigheTabella& righe = RigheChiave(tabella, false, chiave, nullptr, &nomi);
    if (righe.Tipi.empty()) throw EErroreDB(QStringLiteral("Tabella non leggibile: ") + tabella);
    return static_cast<int>(righe.Righe.size());
}

bool TCreaTelematico::PrendiDalBlocco(const QString& tabella, TRigheTabella& righe, bool ordinate,
                                      const QString& chiave) {
    if (righe.SenzaBlocchi || m_chiaviFornitura.isEmpty()) return false;
    const QString semplice = ChiaveSemplice(chiave);
    if (semplice.isEmpty()) return false;
    // A change through the database layer since the blocks were read: they
    // may no longer be what the tables hold.
    const quint64 generazione = TUniDB::GenerazioneDati();
    if (generazione != m_generazioneBlocchi) {
        for (TRigheTabella& r : m_righe) {
            r.Blocco.clear();
            r.Fuori.clear();
        }
        m_riscritte.clear();
        m_generazioneBlocchi = generazione;
    }
    if (m_riscritte.contains(semplice)) return false;
    const auto posto = m_postoChiave.constFind(semplice);
    if (posto == m_postoChiave.cend()) {
        // A key outside the list that many of its returns ask for (the
        // card of the signatory they share), as read on its own since the
        // list was given.
        const auto fuori = ordinate ? righe.Fuori.cend() : righe.Fuori.constFind(semplice);
        if (fuori == righe.Fuori.cend()) return false;
        righe.Righe = *fuori;
        return true;
    }
    auto trovata = righe.Blocco.constFind(semplice);
    if (trovata == righe.Blocco.cend()) {
        // A block that served few returns before another was needed (the
        // returns come in another order than the list, or the tables keep
        // changing under the run) would be read over and over: each key on
        // its own from now on.
        if (righe.BlocchiLetti > 0 && righe.Servite < CHIAVI_PER_BLOCCO / 4) {
            righe.Blocco.clear();
            righe.SenzaBlocchi = true;
            return false;
        }
        righe.Blocco.clear();
        if (!LeggiBlocco(tabella, righe, ordinate, *posto)) {
            righe.Blocco.clear();
            righe.SenzaBlocchi = true;
            return false;
        }
        ++righe.BlocchiLetti;
        righe.Servite = 0;
        righe.ABlocchi = true;
        trovata = righe.Blocco.constFind(semplice);
        if (trovata == righe.Blocco.cend()) return false;
    }
    ++righe.Servite;
    // A table made ready ahead joins the later blocks once the writer has
    // used its rows, not before.
    righe.ABlocchi = true;
    righe.Righe = *trovata;
    return true;
}

void TCreaTelematico::PreparaPreviste() {
    if (m_previste.size() >= m_descritte.size()) return;
    for (auto d = m_descritte.cbegin(); d != m_descritte.cend(); ++d) {
        if (m_previste.contains(d.key())) continue;
        m_previste.insert(d.key());
        if (!d->Info) continue;
        // A table without key2 is never read in its order.
        const bool conKey2 = std::any_of(d->Colonne.cbegin(), d->Colonne.cend(), [](const auto& c) {
            return c.first.compare(QStringLiteral("key2"), Qt::CaseInsensitive) == 0;
        });
        for (const QString& chiave : {d.key(), d.key() + QStringLiteral("|o")}) {
            if (m_righe.contains(chiave) || (!conKey2 && chiave != d.key())) continue;
            TRigheTabella& righe = m_righe[chiave];
            righe.Info = d->Info;
            DescriviTabella(d.key(), righe);
            if (righe.Tipi.empty()) continue;
            // The columns the writer will ask are not known before it asks:
            // every one, so that no later question reads the block again.
            if (!righe.Tutte) {
                righe.Chieste.assign(righe.Tipi.size(), 0);
                for (size_t c = 0; c < righe.NellaRiga.size(); ++c)
                    if (righe.NellaRiga[c] >= 0) righe.Chieste[c] = 1;
                righe.Allargata = true;
            }
            Estendi(righe, nullptr);
            righe.Prevista = true;
        }
    }
}

void TCreaTelematico::ChiaviNominate(const QString& tabella, const QString& tabellaNominante,
                                     const QString& colonna) {
    QList<TNominante>& nominanti = m_nominate[tabella];
    for (const TNominante& n : std::as_const(nominanti))
        if (n.Tabella == tabellaNominante && n.Colonna.compare(colonna, Qt::CaseInsensitive) == 0) return;
    nominanti.push_back({tabellaNominante, colonna});
}

const TCreaTelematico::TRigheTabella& TCreaTelematico::RigheChiave(const QString& tabella, bool ordinate,
                                                                   const QString& chiave,
                                                                   const std::vector<int>* colonne,
                                                                   const QStringList* nomi) {
    // Before the reference below is taken: entries made later would move it.
    if (!m_chiaviFornitura.isEmpty()) PreparaPreviste();
    TRigheTabella& righe = m_righe[ordinate ? tabella + QStringLiteral("|o") : tabella];
    // Columns asked by name take their places from the table's description,
    // made anew when the table changes.
    std::vector<int> perNome;
    const auto posti = [&] {
        if (!nomi) return;
        perNome.clear();
        for (const QString& n : *nomi)
            perNome.push_back(righe.Posizioni.value(n.toLower(), -1));
        colonne = &perNome;
    };
    // What the writer asks of a table widened ahead of it.
    const auto nota = [&] {
        if (!righe.Allargata) return;
        if (!colonne) {
            righe.ChiesteTutte = true;
            return;
        }
        for (const int c : *colonne)
            if (c >= 0 && c < static_cast<int>(righe.Chieste.size()))
                righe.Chieste[static_cast<size_t>(c)] = 1;
    };
    posti();
    nota();
    // The rows sorted by key2 serve every module of the taxpayer; the others
    // are read at each call, as the caller may have written them since.
    if (ordinate && righe.Lette && righe.Chiave == chiave && Copre(righe, colonne)) return righe;
    righe.Lette = false;
    righe.Righe.clear();
    righe.PerKey2.clear();
    // A definition statement of the program since the table was described
    // gives its columns anew: described again.
    const std::shared_ptr<const TInfoTabella> info = UniDB->InfoTabella(tabella);
    if (info != righe.Info) righe.Tipi.clear();
    righe.Info = info;
    for (int tentativo = 0;; ++tentativo) {
        if (righe.Tipi.empty()) {
            DescriviTabella(tabella, righe);
            posti();
            nota();
        }
        // A table that cannot be described has been reported: it gives no rows.
        if (righe.Tipi.empty()) return righe;
        Estendi(righe, colonne);
        if (tentativo == 0 && PrendiDalBlocco(tabella, righe, ordinate, chiave)) break;
        const QString sql = QStringLiteral("select ") + righe.Colonne + QStringLiteral(" from ") + tabella +
                            QStringLiteral(" where key1 = ?") +
                            (ordinate ? QStringLiteral(" order by key2") : QString());
        bool forma = true;
        try {
            UniDB->EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
                righe.Righe.clear();
                UniDB->LeggiRighePreparate(sql, {chiave}, [&](const QVariantList& r) {
                    forma = r.size() == static_cast<qsizetype>(righe.Scelte.size());
                    if (forma) righe.Righe.push_back(r);
                    return forma;
                });
            });
        } catch (const EErroreDB&) {
            // A column named in the statement may have gone since the table
            // was described: once more from its new description.
            if (tentativo > 0 || righe.Colonne == QStringLiteral("*")) throw;
            forma = false;
        }
        if (forma) break;
        // The table has changed its columns since it was described: once
        // more, from its new description.
        righe.Tipi.clear();
        righe.Righe.clear();
        if (tentativo > 0)
            throw Exception(
                QStringLiteral("Le colonne della tabella %1 sono cambiate durante la lettura").arg(tabella));
    }
    // A key outside the run's list is kept, as read now, until the list or
    // the data change.
    if (!ordinate && !righe.SenzaBlocchi && !m_chiaviFornitura.isEmpty() &&
        m_generazioneBlocchi == TUniDB::GenerazioneDati()) {
        const QString semplice = ChiaveSemplice(chiave);
        if (!semplice.isEmpty() && !m_postoChiave.contains(semplice) && !m_riscritte.contains(semplice))
            righe.Fuori.insert(semplice, righe.Righe);
    }
    if (righe.ColonnaKey2 >= 0) {
        const int posto = PostoNellaRiga(righe, righe.ColonnaKey2);
        for (size_t i = 0; i < righe.Righe.size(); ++i) {
            const QVariant k = ConvertiComeDataSet(righe.Righe[i].at(posto),
                                                   righe.Tipi[static_cast<size_t>(righe.ColonnaKey2)]);
            // The first row of a key2, as a scan in key2 order would find it.
            if (!righe.PerKey2.contains(k.toInt())) righe.PerKey2.insert(k.toInt(), static_cast<int>(i));
        }
    }
    righe.Chiave = chiave;
    righe.Lette = true;
    return righe;
}
