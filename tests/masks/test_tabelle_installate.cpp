// A fresh installation's lookup tables, on both engines: every table a shipped
// definition names through a field's input type is there with rows, or its
// fields say once that it is missing; the shipped tables carry the real
// codes, install once and again only when the program ships a newer copy.

#include "database/LibDB.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "framework/LibIniFile.h"
#include "framework/LibPrgConf.h"
#include "masks/LibMaskEditButton.h"
#include "masks/LibMaskStrumenti.h"
#include "support/DatabaseProva.h"
#include "support/MotoreProva.h"
#include "support/ScriptedUiPort.h"
#include "taxpayers/LibComuni.h"
#include "taxpayers/LibTabelleGenerali.h"

#include <QDir>
#include <QSqlQuery>

#include <map>
#include <set>

#include <gtest/gtest.h>

namespace {

class TabelleInstallate : public TProvaMotore {
protected:
    void SetUp() override {
        AvviaUi();
        AzzeraPrgConf();
        ASSERT_TRUE(m_cartella.isValid());
        ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_tabelle")));
        DimenticaTabelleGenerali();
        // What the program does at its first start on an empty store.
        ASSERT_TRUE(AggiornaTabellaComuniSeServe());
        ASSERT_TRUE(AggiornaTabelleGeneraliSeServe());
        Ui().Richieste.clear();
    }
    void TearDown() override {
        ChiudiSessione();
        m_ui.reset();
        AzzeraPrgConf();
    }

    QStringList Colonna(const QString& sql, const QVariantList& valori = {}) {
        QStringList r;
        UniDB->EseguiPreparata(sql, valori, [&](QSqlQuery& q) {
            while (q.next())
                r << q.value(0).toString();
        });
        return r;
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, TabelleInstallate, ::testing::Values("SQLITE", "POSTGRESQL"),
                         NomeMotoreProva);

// Every lookup table named by a field of a shipped definition, with the
// fields that name it.
std::map<QString, QStringList> TabelleDelleDefinizioni() {
    std::map<QString, QStringList> tabelle;
    const QDir cartella(QStringLiteral(IVA_DEFINIZIONI_DIR));
    for (const QString& nome : cartella.entryList({QStringLiteral("*.res")}, QDir::Files)) {
        TMemIniFile ini(cartella.filePath(nome));
        if (!ini.CaricaFile()) {
            ADD_FAILURE() << nome.toStdString();
            continue;
        }
        for (const QString& sezione : ini.ReadSections()) {
            const int tipo = ini.ReadInteger(sezione, QStringLiteral("TipoInput"), 0);
            const std::optional<TLookupInput> lookup = GetLookupInput(tipo);
            if (lookup && !lookup->Tabella.isEmpty()) tabelle[lookup->Tabella] << nome + u':' + sezione;
        }
    }
    return tabelle;
}

TEST_P(TabelleInstallate, OgniTabellaDelleDefinizioniCeOppureLoDiceChiaramente) {
    const std::map<QString, QStringList> tabelle = TabelleDelleDefinizioni();
    // The definitions do name tables: regions, provinces, municipalities, tax codes...
    ASSERT_GE(tabelle.size(), 5u);
    std::set<QString> mancanti;
    for (const auto& [tabella, campi] : tabelle) {
        SCOPED_TRACE(tabella.toStdString() + " (" + campi.join(u' ').toStdString() + ")");
        Ui().Richieste.clear();
        if (TabellaGeneraleDisponibile(tabella)) {
            EXPECT_TRUE(Ui().Richieste.empty());
            continue;
        }
        mancanti.insert(tabella);
        ASSERT_EQ(Ui().Richieste.size(), 1u);
        EXPECT_EQ(Ui().Richieste.back().Richiesta.Testo,
                  QStringLiteral("Tabella \"") + TitoloTabellaGenerale(tabella) +
                      QStringLiteral("\" non disponibile in questa installazione.\r\n"
                                     "Il valore digitato viene accettato senza controllo."));
        EXPECT_NE(TitoloTabellaGenerale(tabella), tabella) << "una didascalia per l'utente";
    }
    // No open source holds the VAT offices or the legal-nature codes.
    EXPECT_EQ(mancanti,
              (std::set<QString>{QStringLiteral("tbgen_coiva"), QStringLiteral("tbgen_giuridica_2005")}));
}

TEST_P(TabelleInstallate, LeTabelleSpediteHannoICodiciVeri) {
    struct Caso {
        int Tipo;
        const char* Codice;
        const char* Descrizione;
    } casi[] = {
        {116, "BO", "Bologna"},
        {116, "SU", "Sud sardegna"},
        {116, "EE", "Stato estero"},
        {102, "08", "Emilia-romagna"},
        {103, "620100", "Produzione di software non connesso all'edizione"},
        {122, "621000", "Attività di programmazione informatica"},
        {105, "110", "Francia"},
        {107, "6099", "Versamento iva sulla base della dichiarazione annuale"},
        {120, "A944", "Bologna - Bo"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.Codice);
        EXPECT_EQ(GetDescrInput(c.Tipo, QString::fromUtf8(c.Codice), QStringLiteral("???")),
                  QString::fromUtf8(c.Descrizione));
    }
    EXPECT_EQ(GetDescrInput(116, QStringLiteral("XX"), QStringLiteral("???")), QStringLiteral("???"));
    EXPECT_TRUE(Ui().Richieste.empty());
    // Counts of the sources: ISTAT's sub-categories, 107 provinces and "EE", 20 regions.
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from tbgen_2007_atecofin")), QStringList{"1241"});
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from tbgen_ateco2025")), QStringList{"1290"});
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from tbgen_2009_prov2reg")), QStringList{"108"});
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from tbgen_regioni")), QStringList{"20"});
    // The return takes the six digits without dots.
    for (const char* t : {"tbgen_2007_atecofin", "tbgen_ateco2025"})
        EXPECT_EQ(Colonna(QStringLiteral("select count(*) from ") + QLatin1String(t) +
                          QStringLiteral(" where length(key1) <> 6 or key1 like '%.%'")),
                  QStringList{"0"})
            << t;
    EXPECT_EQ(Colonna(QStringLiteral("select regione from tbgen_2009_prov2reg where key1 = ?"), {"BO"}),
              QStringList{"08"});
}

TEST_P(TabelleInstallate, SiReinstallanoSoloQuandoIlProgrammaNeSpedisceUnaCopiaNuova) {
    // A row of the user's stays while the shipped copy is current.
    UniDB->EseguiPreparata(QStringLiteral("insert into tbgen_regioni (key1, regione) values (?, ?)"),
                           {QStringLiteral("99"), QStringLiteral("PROVA")});
    ASSERT_TRUE(AggiornaTabelleGeneraliSeServe());
    EXPECT_EQ(Colonna(QStringLiteral("select regione from tbgen_regioni where key1 = ?"), {"99"}),
              QStringList{"PROVA"});
    // An older copy (another signature) is replaced; the other tables stay.
    UniDB->EseguiPreparata(QStringLiteral("insert into tbgen_2009_prov2reg (key1, descrizion) values (?, ?)"),
                           {QStringLiteral("QQ"), QStringLiteral("PROVA")});
    UniDB->EseguiPreparata(QStringLiteral("update tbgen_versioni set firma = ? where key1 = ?"),
                           {QStringLiteral("vecchia"), QStringLiteral("tbgen_regioni")});
    ASSERT_TRUE(AggiornaTabelleGeneraliSeServe());
    EXPECT_TRUE(
        Colonna(QStringLiteral("select regione from tbgen_regioni where key1 = ?"), {"99"}).isEmpty());
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from tbgen_regioni")), QStringList{"20"});
    EXPECT_EQ(Colonna(QStringLiteral("select descrizion from tbgen_2009_prov2reg where key1 = ?"), {"QQ"}),
              QStringList{"PROVA"});
    // A table dropped by hand comes back at the next start.
    ASSERT_TRUE(EliminaTabella(QStringLiteral("tbgen_ateco2025")));
    ASSERT_TRUE(AggiornaTabelleGeneraliSeServe());
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from tbgen_ateco2025")), QStringList{"1290"});
    EXPECT_TRUE(Ui().Richieste.empty());
}

TEST_P(TabelleInstallate, UnaTabellaPersaMentreIlProgrammaGiraSiDiceSenzaErroriDelDatabase) {
    EXPECT_TRUE(TabellaGeneraleDisponibile(QStringLiteral("tbgen_regioni")));
    ASSERT_TRUE(EliminaTabella(QStringLiteral("tbgen_regioni")));
    EXPECT_EQ(GetDescrInput(102, QStringLiteral("08"), QStringLiteral("???")), QStringLiteral("???"));
    ASSERT_EQ(Ui().Richieste.size(), 1u);
    EXPECT_TRUE(Ui().Richieste.back().Richiesta.Testo.startsWith(
        QStringLiteral("Tabella \"Regioni\" non disponibile in questa installazione.")));
    // An explicit request (a list button) is answered every time.
    EXPECT_FALSE(TabellaGeneraleDisponibile(QStringLiteral("tbgen_regioni"), true));
    EXPECT_EQ(Ui().Richieste.size(), 2u);
}

} // namespace
