// The VL lines as the model numbers them, worked through the modules'
// calculation on both engines and read back from the filing file: VL25 is
// last year's credit left after its use in F24 (VL8 - VL9), VL12 the credits
// of VQ, VL21 and VL31 a group member's credits and debts transferred to the
// group (from VH). Stored rows of the earlier numbering are moved once by
// the start-up pass, and a filing file of that numbering is imported into the
// lines that now hold its amounts.

#include "FixtureIvaTel.h"

#include "vat/intercalare/Intercalare.h"

#include "admin/LibExportDich.h"
#include "admin/LibImportDich.h"
#include "database/LibDB.h"
#include "database/LibDBDumpXML.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBTabelle.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "imports/KRipresaTelematico.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <vector>

namespace {

const QString CF_VL = QStringLiteral("03456789019");
const QString CONTROLLANTE = QStringLiteral("05678901231");

// The items of the records D of module 1 of the return, in file order.
std::map<QString, QString> Voci(const TLettoreTelematico& l, const QString& cf) {
    std::map<QString, QString> voci;
    for (const TRecordLetto& r : l.Record())
        if (r.Tipo() == 'D' && r.CodiceFiscale().trimmed() == cf && r.Modulo() == 1)
            for (const TItemLetto& i : r.Item())
                voci[i.Codice] += i.Valore.trimmed();
    return voci;
}

struct TCaso {
    const char* Nome;
    TValori Modulo;                    // the stored module, before the calculation
    std::map<QString, QString> Attesi; // items of the file
    std::vector<QString> Assenti;      // items the file must not have
};

class RighiVL : public IvaTel {
protected:
    void SetUp() override {
        IvaTel::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(CreaSeManca(500));
        Anagrafica(CF_VL, QStringLiteral("BETA SRL"), QString(), {{"part_iva", CF_VL}});
        Frontespizio(CF_VL, {{"cognome", "BETA SRL"}});
        // A monthly taxpayer: no interest of quarterly settlements in VL.
        UniDB->EseguiDiretto(QStringLiteral("insert into %1 (key1, liquidaz, cod_att_) values (?, ?, ?)")
                                 .arg(GetNomeTabellaRes(500, 0)),
                             {CF_VL, QStringLiteral("M"), QStringLiteral("620100")});
    }
    void TearDown() override {
        ContestoIntercalare = TContestoIntercalare();
        IvaTel::TearDown();
    }

    // The module stored, calculated as command 311 does and saved.
    void Calcola(const TValori& valori) {
        TValori v = valori;
        v[QStringLiteral("q_va")] = QStringLiteral("X");
        v[QStringLiteral("q_vl")] = QStringLiteral("X");
        v[QStringLiteral("va002001")] = QStringLiteral("620100");
        Modulo(CF_VL, 1, v);
        TSessioneRicalcoloIntercalare sessione;
        ASSERT_EQ(RicalcoloIntercalareCallback(CF_VL, false, false), 0);
    }

    static void CreaSeManca(int idRes) {
        if (EsisteTabella(GetNomeTabellaRes(idRes, 0), false)) return;
        ASSERT_TRUE(CreaTabella(idRes, TOpzioniCreaTabella{QString(), QString(), false, true})) << idRes;
    }

    double Colonna(const QString& colonna) {
        const auto r = SelezionaRighe(QStringLiteral("select %1 from %2 where key1 = ? and key2 = 1")
                                          .arg(colonna, GetNomeTabellaRes(90, 0)),
                                      {CF_VL});
        return r.isEmpty() ? -1 : r.first().value(0).toDouble();
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, RighiVL, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

const std::vector<TCaso>& Casi() {
    static const std::vector<TCaso> casi{
        // Last year's credit partly used in F24: VL8 5.000 - VL9 1.800 =
        // VL25 3.200, in the credits of the balance. Debits: VL20 1.000
        // (refunds asked in the year). VL33 = 3.200 - 1.000 = 2.200 = VL39.
        // VL12 is not last year's credit: absent.
        {"credito dell'anno precedente",
         {{"l26", 5000.0}, {"vl009001", 1800.0}, {"vl020001", 1000.0}},
         {{"VL008001", "5000"},
          {"VL009001", "1800"},
          {"VL020001", "1000"},
          {"VL025001", "3200"},
          {"VL033001", "2200"},
          {"VL039001", "2200"}},
         {"VL012", "VL031", "VL010"}},
        // Credits of VQ: line 1 (2021) due 1.000, paid 200, paid late 1.000:
        // unpaid 1.000 - 200 = 800, credit 1.000 - 800 = 200; line 2 (2022)
        // due 500, paid late 500 and 300 more: credit 500 + 300 - 500 = 300.
        // VL12 = 200 + 300 = 500 against VL20 800: VL32 = 800 - 500 = 300 =
        // VL38. No last year's credit: VL25 absent.
        {"crediti del quadro VQ",
         {{"q_vq", "X"},
          {"vq001001", "2021"},
          {"vq001002", 1000.0},
          {"vq001003", 200.0},
          {"vq001005", 1000.0},
          {"vq002001", "2022"},
          {"vq002002", 500.0},
          {"vq002005", 500.0},
          {"vq002007", 300.0},
          {"vl020001", 800.0}},
         {{"VQ001008", "200"},
          {"VQ002008", "300"},
          {"VL012001", "500"},
          {"VL032001", "300"},
          {"VL038001", "300"}},
         {"VL025", "VL031", "VL012002"}},
        // A member of a group for the whole year (VK1 month 12): VH debits
        // (column 1) 400 (January) + 600 (February) transferred to the group
        // = VL31 1.000, the credit (column 2) of March 150 = VL21. Last year's credit 2.000 -
        // 500 used = 1.500 stays with the member as VL10, out of the
        // balance: credits VL31 1.000 against debits VL21 150, VL33 = 850 =
        // VL39. VL25 absent.
        {"debiti trasferiti al gruppo",
         {{"q_vh", "X"},
          {"q_vk", "X"},
          {"vh001001", 400.0},
          {"vh002001", 600.0},
          {"vh003002", 150.0},
          {"vk001001", CONTROLLANTE},
          {"vk001002", "12"},
          {"vl_riportovh", "X"},
          {"vl_riportovh2", "X"},
          {"l26", 2000.0},
          {"vl009001", 500.0}},
         {{"VL008001", "2000"},
          {"VL009001", "500"},
          {"VL010001", "1500"},
          {"VL021001", "150"},
          {"VL031001", "1000"},
          {"VL033001", "850"},
          {"VL039001", "850"}},
         {"VL025", "VL012"}},
        // A member of a group for the whole year with VL11 1.000, of which
        // column 2 400 cannot be transferred to the group: the member keeps
        // those 400 (VX2), and transfers VL33 = 1.000 - 400 = 600 = VL39, not
        // the whole 1.000 on top of the 400.
        {"VL11 colonna 2 di un componente del gruppo",
         {{"q_vk", "X"},
          {"vk001001", CONTROLLANTE},
          {"vk001002", "12"},
          {"q_vn", "X"},
          {"vn1_3", 1000.0},
          {"l11_2", 400.0}},
         {{"VL011001", "1000"}, {"VL011002", "400"}, {"VL033001", "600"}, {"VL039001", "600"}},
         {"VL025", "VL032"}},
        // The credits of VN: VN1 700 without the "Gruppo" box goes into VL11;
        // VN2 300, ticked, is the controlling company's (VW28), not this
        // return's. VL11 700 against VL20 100: VL33 = 600 = VL39. No VL26.
        {"crediti del quadro VN in VL11",
         {{"q_vn", "X"},
          {"vn001001", "2022"},
          {"vn1_3", 700.0},
          {"vn002001", "2023"},
          {"vn2_2", "X"},
          {"vn2_3", 300.0},
          {"vl020001", 100.0}},
         {{"VN001003", "700"},
          {"VN002003", "300"},
          {"VL011001", "700"},
          {"VL033001", "600"},
          {"VL039001", "600"}},
         {"VL026", "VL011002"}},
    };
    return casi;
}

TEST_P(RighiVL, IRighiDelModelloNelFileTelematico) {
    for (const TCaso& c : Casi()) {
        SCOPED_TRACE(c.Nome);
        UniDB->EseguiDiretto(QStringLiteral("delete from ") + GetNomeTabellaRes(90, 0));
        ASSERT_NO_FATAL_FAILURE(Calcola(c.Modulo));
        ASSERT_TRUE(ScriviFile({CF_VL}));
        EXPECT_TRUE(Scartate.isEmpty()) << Scartate.join(u'\n').toStdString();
        const std::map<QString, QString> voci = Voci(Leggi(), CF_VL);
        for (const auto& [codice, valore] : c.Attesi) {
            const auto it = voci.find(codice);
            EXPECT_TRUE(it != voci.end() && it->second == valore)
                << codice.toStdString() << " = " << (it == voci.end() ? "assente" : it->second.toStdString())
                << ", atteso " << valore.toStdString();
        }
        for (const QString& prefisso : c.Assenti)
            for (const auto& [codice, valore] : voci)
                EXPECT_FALSE(codice.startsWith(prefisso))
                    << codice.toStdString() << " = " << valore.toStdString();
    }
}

// A quarterly taxpayer whose 1% interest (VL36) was computed on an earlier
// VL32 of 2.300 (23) and whose VL32 is now 100 (VL20 100): the interest
// follows, 1% of 100 = 1, and VL38 = 100 + 1 = 101, not 123.
TEST_P(RighiVL, GliInteressiTrimestraliSeguonoLIvaDovuta) {
    UniDB->EseguiDiretto(
        QStringLiteral("update %1 set liquidaz = ? where key1 = ?").arg(GetNomeTabellaRes(500, 0)),
        {QStringLiteral("T"), CF_VL});
    UniDB->EseguiDiretto(QStringLiteral("delete from ") + GetNomeTabellaRes(90, 0));
    ASSERT_NO_FATAL_FAILURE(Calcola({{"vl020001", 100.0}, {"vl036001", 23.0}}));
    EXPECT_EQ(Colonna("vl036001"), 1);
    EXPECT_EQ(Colonna("totdebito"), 101);
    ASSERT_TRUE(ScriviFile({CF_VL}));
    const std::map<QString, QString> voci = Voci(Leggi(), CF_VL);
    for (const auto& [codice, valore] : std::map<QString, QString>{
             {"VL020001", "100"}, {"VL032001", "100"}, {"VL036001", "1"}, {"VL038001", "101"}})
        EXPECT_TRUE(voci.count(codice) && voci.at(codice) == valore)
            << codice.toStdString() << " = "
            << (voci.count(codice) ? voci.at(codice).toStdString() : "assente");
}

// A database of the earlier numbering: the modules' table without VL31, last
// year's credit left after F24 in vl012001 (VL12), a group member's debts in
// vl025001 (VL25), a member's credit in l12_2 (VL12 column 2). The start-up
// pass rebuilds the table and moves the values in the same transaction; a
// second pass, and a rebuild of the new layout, change nothing.
TEST_P(RighiVL, LaMigrazioneSpostaIValoriUnaVolta) {
    const QString tabella = GetNomeTabellaRes(90, 0);
    ASSERT_TRUE(
        UniDB->EseguiSQL(QStringLiteral("alter table ") + tabella + QStringLiteral(" drop column vl031001"),
                         QStringLiteral("test"), true));
    Modulo(CF_VL, 1, {{"l26", 5000.0}, {"vl009001", 1800.0}, {"vl012001", 3200.0}, {"vl025001", 700.0}});
    Modulo(CF_VL, 2, {{"l26", 900.0}, {"l12_2", 900.0}, {"l10_08", 0.0}});
    RegistraMigrazioniIntercalare();
    // Registered twice, it still runs once.
    RegistraMigrazioniIntercalare();
    const auto righe = [&] {
        return SelezionaRighe(
            QStringLiteral("select key2, vl012001, vl025001, vl031001, l10_08, l12_2 from ") + tabella +
            QStringLiteral(" order by key2"));
    };
    // Module 1: VL25 = VL8 5.000 - VL9 1.800 = 3.200, VL31 700, VL12 0.
    // Module 2: the member's 900 in VL10, VL12 column 2 empty.
    const QList<QVariantList> attese{{1, 0, 3200, 700, 0, 0}, {2, 0, 0, 0, 900, 0}};
    const auto uguali = [&](const QList<QVariantList>& r) {
        if (r.size() != attese.size()) return false;
        for (qsizetype i = 0; i < r.size(); ++i)
            for (qsizetype j = 0; j < attese[i].size(); ++j)
                if (r[i].value(j).toDouble() != attese[i][j].toDouble()) return false;
        return true;
    };
    ASSERT_EQ(VerificaStruttura(90), 1);
    ASSERT_TRUE(CreaTabellaDiPartenza(90, false, {}, 0));
    EXPECT_TRUE(uguali(righe()));
    EXPECT_EQ(VerificaStruttura(90), 0);
    ASSERT_TRUE(CreaTabellaDiPartenza(90, false, {}, 0));
    ASSERT_TRUE(RistrutturaTabella(90, false, {}));
    EXPECT_TRUE(uguali(righe()));
}

// A database of the layout with VL26: VN's credits stored in vl026001, a
// typed credit in VL11 (400, of which column 2 500 above the new VL11). The
// start-up pass moves VN1's 700 (VN2 300 has the "Gruppo" box) into VL11,
// the typed 400 into VL27 beside its 50, and VL11 column 2 down to 700; a
// second pass changes nothing.
TEST_P(RighiVL, IlPassaggioPortaICreditiVNInVL11UnaVolta) {
    const QString tabella = GetNomeTabellaRes(90, 0);
    ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("alter table ") + tabella +
                                     QStringLiteral(" add column vl026001 numeric(15, 2)"),
                                 QStringLiteral("test"), true));
    Modulo(CF_VL, 1,
           {{"vn1_3", 700.0},
            {"vn2_2", "X"},
            {"vn2_3", 300.0},
            {"vl026001", 700.0},
            {"vl011001", 400.0},
            {"l11_2", 900.0},
            {"vl027001", 50.0}});
    RegistraMigrazioniIntercalare();
    ASSERT_EQ(VerificaStruttura(90), 1);
    ASSERT_TRUE(CreaTabellaDiPartenza(90, false, {}, 0));
    EXPECT_EQ(Colonna("vl011001"), 700);
    EXPECT_EQ(Colonna("vl027001"), 450);
    EXPECT_EQ(Colonna("l11_2"), 700);
    EXPECT_EQ(VerificaStruttura(90), 0);
    ASSERT_TRUE(RistrutturaTabella(90, false, {}));
    EXPECT_EQ(Colonna("vl011001"), 700);
    EXPECT_EQ(Colonna("vl027001"), 450);
}

// A failing rewrite leaves the table of the earlier layout whole: no table
// rebuilt without the new meaning of its rows.
TEST_P(RighiVL, UnaMigrazioneFallitaLasciaLaTabellaComEra) {
    const QString tabella = GetNomeTabellaRes(90, 0);
    ASSERT_TRUE(
        UniDB->EseguiSQL(QStringLiteral("alter table ") + tabella + QStringLiteral(" drop column vl031001"),
                         QStringLiteral("test"), true));
    Modulo(CF_VL, 1, {{"vl012001", 3200.0}, {"vl025001", 700.0}});
    TMigrazioneDati guasta = MigrazioneNumerazioneVL();
    guasta.Istruzioni << QStringLiteral("update %1 set colonna_che_non_esiste = 0");
    RegistraMigrazioneDati(guasta);
    // The broken rewrite must not outlive this test in the process.
    struct Togli {
        const TMigrazioneDati& m;
        ~Togli() { TogliMigrazioneDati(m); }
    } togli{guasta};
    EXPECT_FALSE(RistrutturaTabella(90, false, {}));
    EXPECT_EQ(VerificaStruttura(90), 1);
    EXPECT_EQ(Colonna("vl012001"), 3200);
    EXPECT_EQ(Colonna("vl025001"), 700);
}

// A filing file of the earlier numbering (VL12 for last year's credit, VL25
// for a group member's debts, VL12 column 2 for a member's credit) is
// imported into VL25, VL31 and VL10; a file of the model's numbering is
// imported as it stands.
TEST_P(RighiVL, UnFileDellaNumerazionePrecedenteSiImportaNeiRighiGiusti) {
    const auto importa = [&](const TValori& modulo, const std::map<QByteArray, QByteArray>& vecchi) {
        UniDB->EseguiDiretto(QStringLiteral("delete from ") + GetNomeTabellaRes(90, 0));
        Calcola(modulo);
        ASSERT_TRUE(ScriviFile({CF_VL}));
        QFile f(Risultato());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray dati = f.readAll();
        f.close();
        // The earlier writer put the same amounts under the earlier codes.
        for (const auto& [nuovo, vecchio] : vecchi)
            dati.replace(nuovo, vecchio);
        UniDB->EseguiDiretto(QStringLiteral("delete from ") + GetNomeTabellaRes(90, 0));
        const QString nome = PrgConf.Dirs.Temp + QStringLiteral("ripresa.iva");
        QFile g(nome);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
        g.write(dati);
        g.close();
        ASSERT_TRUE(RipresaDaVelmarino(nome, QStringLiteral("IVA"), QString()));
    };
    // Outside the group: VL8 5.000 - VL9 1.800 = 3.200, written as VL12.
    ASSERT_NO_FATAL_FAILURE(importa(Casi()[0].Modulo, {{"VL025001", "VL012001"}}));
    EXPECT_EQ(Colonna("vl025001"), 3200);
    EXPECT_EQ(Colonna("vl012001"), 0);
    // The same file as this program writes it.
    ASSERT_NO_FATAL_FAILURE(importa(Casi()[0].Modulo, {}));
    EXPECT_EQ(Colonna("vl025001"), 3200);
    EXPECT_EQ(Colonna("vl012001"), 0);
    // A group member: debts 1.000 written as VL25, its credit 1.500 as VL12
    // column 2.
    ASSERT_NO_FATAL_FAILURE(importa(Casi()[2].Modulo, {{"VL031001", "VL025001"}, {"VL010001", "VL012002"}}));
    EXPECT_EQ(Colonna("vl031001"), 1000);
    EXPECT_EQ(Colonna("l10_08"), 1500);
    EXPECT_EQ(Colonna("vl025001"), 0);
    EXPECT_EQ(Colonna("l12_2"), 0);
    // A file that carried VN's credits (700) as VL26: VL11 takes them.
    ASSERT_NO_FATAL_FAILURE(importa(Casi()[4].Modulo, {{"VL011001", "VL026001"}}));
    EXPECT_EQ(Colonna("vl011001"), 700);
    EXPECT_EQ(Colonna("vl027001"), 0);
    // Credits of VQ as this program writes them stay in VL12.
    ASSERT_NO_FATAL_FAILURE(importa(Casi()[1].Modulo, {}));
    EXPECT_EQ(Colonna("vl012001"), 500);
    EXPECT_EQ(Colonna("vl025001"), 0);
}

// An export folder of returns and an XML dump written by the earlier
// numbering (the modules' table without VL31): imported into a table of the
// model's numbering, last year's credit lands in VL25 and a group member's
// debts in VL31, as the start-up pass moves a stored table.
TEST_P(RighiVL, CartellaEDumpDellaNumerazionePrecedenteNeiRighiGiusti) {
    const QString tabella = GetNomeTabellaRes(90, 0);
    ASSERT_TRUE(
        UniDB->EseguiSQL(QStringLiteral("alter table ") + tabella + QStringLiteral(" drop column vl031001"),
                         QStringLiteral("test"), true));
    TUniDB::SchemaCambiato();
    Modulo(CF_VL, 1, {{"l26", 5000.0}, {"vl009001", 1800.0}, {"vl012001", 3200.0}, {"vl025001", 700.0}});
    QTemporaryDir radice;
    const QString cartella = radice.filePath(QStringLiteral("export/"));
    const QString dump = radice.filePath(QStringLiteral("dump/"));
    ASSERT_TRUE(QDir().mkpath(cartella) && QDir().mkpath(dump));
    ASSERT_EQ(EsportaDichiaranti({CF_VL}, cartella), eoCompletata);
    ASSERT_TRUE(InitLocks(m_params.Database));
    ASSERT_TRUE(BackupDatabaseInXML(dump));
    // The table of the model's numbering, empty.
    UniDB->EseguiDiretto(QStringLiteral("delete from ") + tabella);
    ASSERT_TRUE(RistrutturaTabella(90, false, {}));
    ASSERT_EQ(VerificaStruttura(90), 0);
    const auto righi = [&] {
        return QStringList{QString::number(Colonna("vl012001")), QString::number(Colonna("vl025001")),
                           QString::number(Colonna("vl031001"))};
    };
    const QStringList attesi{QStringLiteral("0"), QStringLiteral("3200"), QStringLiteral("700")};
    {
        TImportazioneDich imp(cartella);
        ASSERT_TRUE(imp.CaricaTabelleXml());
        ASSERT_TRUE(imp.ImportaDichiarante(CF_VL, CF_VL, true));
    }
    EXPECT_EQ(righi(), attesi);
    UniDB->EseguiDiretto(QStringLiteral("delete from ") + tabella);
    ASSERT_TRUE(ImportaDatabaseInXML(dump));
    EXPECT_EQ(righi(), attesi);
    FreeLocks();
}

} // namespace
