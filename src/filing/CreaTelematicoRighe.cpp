// The rows a return's detail records are made from: the columns of a table,
// the rows of the current key, and the rows of a block of the supply's
// returns read by one statement per table.

#include "filing/CreaTelematico.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBConverti.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBDialetto.h"
#include "database/LibDBSistema.h"
#include "database/LibDBSql.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibStringUtils.h"

#include <algorithm>

namespace {

// Returns read by one statement per table: few enough that the rows of a
// wide table stay small in memory, many enough that the round trips to the
// server no longer count.
constexpr int CHIAVI_PER_BLOCCO = 200;

// The key in lower case when it is made of ASCII letters, digits and "_"
// alone, whose equality on both engines is equality ignoring case; empty
// otherwise.
QString ChiaveSemplice(const QString& chiave) {
    if (chiave.isEmpty()) return QString();
    for (const QChar c : chiave) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_'))
            return QString();
    }
    return chiave.toLower();
}

} // namespace

void TCreaTelematico::DescriviTabella(const QString& tabella, TRigheTabella& righe) {
    righe.Tipi.clear();
    righe.Blocco.clear();
    righe.Posizioni.clear();
    righe.Colonne = QStringLiteral("*");
    righe.ColonnaKey2 = -1;
    // The description of a wide table is costly to build: once per table
    // for the whole supply, from a select that reads no row.
    TQueryGuardia d(EseguiQuery(SQLSelect({}) + SQLFrom(tabella) + SQLWhere(QStringLiteral("1 = 0")), false,
                                QString(), true));
    if (!d) return;
    // The columns by name: a statement whose result has a fixed shape is
    // kept prepared by the connection, one of "*" is prepared at each read.
    QStringList nomi;
    for (int i = 0; i < d->FieldCount(); ++i)
        nomi << d->Fields(i)->FieldName();
    if (!nomi.isEmpty() && std::all_of(nomi.cbegin(), nomi.cend(), TDialettoDB::IsNomeColonnaValido))
        righe.Colonne = nomi.join(QStringLiteral(", "));
    for (int i = 0; i < d->FieldCount(); ++i) {
        const TField* f = d->Fields(i);
        righe.Tipi.push_back(f->DataType());
        const QString nome = f->FieldName().toLower();
        if (!righe.Posizioni.contains(nome)) righe.Posizioni.insert(nome, i);
        if (righe.ColonnaKey2 < 0 && f->FieldName().compare(QStringLiteral("key2"), Qt::CaseInsensitive) == 0)
            righe.ColonnaKey2 = i;
    }
}

const TCreaTelematico::TRigheTabella& TCreaTelematico::RigheContribuente(const QString& tabella,
                                                                         bool ordinate) {
    return RigheChiave(tabella, ordinate, PrgConf.CurrDich.CodFiscEsteso);
}

bool TCreaTelematico::RigaDellaChiave(const QString& tabella, const QString& chiave, QVariantList& valori) {
    valori.clear();
    const TRigheTabella& righe = RigheChiave(tabella, false, chiave);
    if (righe.Righe.empty()) return false;
    const QVariantList& riga = righe.Righe.front();
    valori.reserve(riga.size());
    for (qsizetype i = 0; i < riga.size(); ++i)
        valori << ConvertiComeDataSet(riga.at(i), righe.Tipi[static_cast<size_t>(i)]);
    return true;
}

std::vector<QVariantList> TCreaTelematico::ColonneModuli(const QString& tabella, const QStringList& nomi) {
    const TRigheTabella& righe = RigheContribuente(tabella, true);
    // A table that could not be described has been reported; its rows are
    // not there to be read.
    if (righe.Tipi.empty()) throw EErroreDB(QStringLiteral("Tabella non leggibile: ") + tabella);
    std::vector<int> posizioni;
    for (const QString& n : nomi)
        posizioni.push_back(righe.Posizioni.value(n.toLower(), -1));
    std::vector<QVariantList> valori;
    valori.reserve(righe.Righe.size());
    for (const QVariantList& riga : righe.Righe) {
        QVariantList v;
        for (const int p : posizioni)
            v << (p < 0 ? QVariant() : ConvertiComeDataSet(riga.at(p), righe.Tipi[static_cast<size_t>(p)]));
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
    for (TRigheTabella& r : m_righe)
        r.Blocco.clear();
    for (const QString& c : chiavi) {
        const QString semplice = ChiaveSemplice(c);
        if (semplice.isEmpty() || m_postoChiave.contains(semplice)) continue;
        m_postoChiave.insert(semplice, static_cast<int>(m_chiaviFornitura.size()));
        m_chiaviFornitura << c;
    }
}

bool TCreaTelematico::PrendiDalBlocco(const QString& tabella, TRigheTabella& righe, bool ordinate,
                                      const QString& chiave) {
    if (righe.SenzaBlocchi || m_chiaviFornitura.isEmpty()) return false;
    const QString semplice = ChiaveSemplice(chiave);
    const auto posto = semplice.isEmpty() ? m_postoChiave.cend() : m_postoChiave.constFind(semplice);
    if (posto == m_postoChiave.cend()) return false;
    // A change through the database layer since the blocks were read: they
    // may no longer be what the tables hold.
    const quint64 generazione = TUniDB::GenerazioneDati();
    if (generazione != m_generazioneBlocchi) {
        for (TRigheTabella& r : m_righe)
            r.Blocco.clear();
        m_generazioneBlocchi = generazione;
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
        trovata = righe.Blocco.constFind(semplice);
        if (trovata == righe.Blocco.cend()) return false;
    }
    ++righe.Servite;
    righe.Righe = *trovata;
    return true;
}

bool TCreaTelematico::LeggiBlocco(const QString& tabella, TRigheTabella& righe, bool ordinate, int inizio) {
    const int colonnaKey1 = righe.Posizioni.value(QStringLiteral("key1"), -1);
    if (colonnaKey1 < 0) return false;
    QVariantList chiavi;
    QHash<QString, std::vector<QVariantList>> blocco;
    for (qsizetype i = inizio; i < m_chiaviFornitura.size() && chiavi.size() < CHIAVI_PER_BLOCCO; ++i) {
        chiavi << m_chiaviFornitura.at(i);
        blocco.insert(m_chiaviFornitura.at(i).toLower(), {});
    }
    // Every block of the table by the same statement, kept prepared: the
    // last key stands again in the places a short block leaves.
    while (chiavi.size() < CHIAVI_PER_BLOCCO)
        chiavi << chiavi.back();
    QString sql = QStringLiteral("select ") + righe.Colonne + QStringLiteral(" from ") + tabella +
                  QStringLiteral(" where key1 in (?");
    for (int i = 1; i < CHIAVI_PER_BLOCCO; ++i)
        sql += QStringLiteral(", ?");
    sql += ordinate ? QStringLiteral(") order by key2") : QStringLiteral(")");
    bool forma = true;
    bool estranea = false;
    try {
        UniDB->EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
            for (auto& r : blocco)
                r.clear();
            UniDB->LeggiRighePreparate(sql, chiavi, [&](const QVariantList& r) {
                forma = r.size() == static_cast<qsizetype>(righe.Tipi.size());
                if (!forma) return false;
                // A row the engine matched to a key in a way other than
                // ignoring case cannot be told whose it is: the keys are
                // then read one by one, as the engine matches them.
                const auto di = blocco.find(ChiaveSemplice(r.at(colonnaKey1).toString()));
                estranea = di == blocco.end();
                if (estranea) return false;
                di->push_back(r);
                return true;
            });
        });
    } catch (const EErroreDB&) {
        // The key's own read tells the failure, or reads what this could not.
        return false;
    }
    if (!forma || estranea) return false;
    righe.Blocco = std::move(blocco);
    return true;
}

const TCreaTelematico::TRigheTabella& TCreaTelematico::RigheChiave(const QString& tabella, bool ordinate,
                                                                   const QString& chiave) {
    TRigheTabella& righe = m_righe[ordinate ? tabella + QStringLiteral("|o") : tabella];
    // The rows sorted by key2 serve every module of the taxpayer; the others
    // are read at each call, as the caller may have written them since.
    if (ordinate && righe.Lette && righe.Chiave == chiave) return righe;
    righe.Lette = false;
    righe.Righe.clear();
    righe.PerKey2.clear();
    // A definition statement of the program since the table was described
    // gives its columns anew: described again.
    const std::shared_ptr<const TInfoTabella> info = UniDB->InfoTabella(tabella);
    if (info != righe.Info) righe.Tipi.clear();
    righe.Info = info;
    for (int tentativo = 0;; ++tentativo) {
        if (righe.Tipi.empty()) DescriviTabella(tabella, righe);
        // A table that cannot be described has been reported: it gives no rows.
        if (righe.Tipi.empty()) return righe;
        if (tentativo == 0 && PrendiDalBlocco(tabella, righe, ordinate, chiave)) break;
        const QString sql = QStringLiteral("select ") + righe.Colonne + QStringLiteral(" from ") + tabella +
                            QStringLiteral(" where key1 = ?") +
                            (ordinate ? QStringLiteral(" order by key2") : QString());
        bool forma = true;
        try {
            UniDB->EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
                righe.Righe.clear();
                UniDB->LeggiRighePreparate(sql, {chiave}, [&](const QVariantList& r) {
                    forma = r.size() == static_cast<qsizetype>(righe.Tipi.size());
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
    if (righe.ColonnaKey2 >= 0)
        for (size_t i = 0; i < righe.Righe.size(); ++i) {
            const QVariant k = ConvertiComeDataSet(righe.Righe[i].at(righe.ColonnaKey2),
                                                   righe.Tipi[static_cast<size_t>(righe.ColonnaKey2)]);
            // The first row of a key2, as a scan in key2 order would find it.
            if (!righe.PerKey2.contains(k.toInt())) righe.PerKey2.insert(k.toInt(), static_cast<int>(i));
        }
    righe.Chiave = chiave;
    righe.Lette = true;
    return righe;
}
