// The folder tree, the file names, the run's private temporary folder and the override file.

#include "support/StampaQt.h"

#include "framework/LibAmbiente.h"
#include "framework/LibDirectory.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "test_app_supporto.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class Cartelle : public ::testing::Test {
protected:
    void SetUp() override {
        AzzeraPrgConf();
        LeggiInfoAmbiente();
        PrgConf.AppInfo.Sigla = "IVA";
        PrgConf.AppInfo.Titolo = "Dichiarazione IVA - 2025";
        PrgConf.AppInfo.UserName = "mario";
        CreaDirectoryApplicazione();
        ImpostaNomiFileConfigurazione();
    }
    TAmbienteProva Ambiente;
    QString App() const { return Ambiente.Radice() + "/Castelmora/Dudadiz/"; }
};

TEST_F(Cartelle, IPercorsiStannoSottoLaRadiceScelta) {
    const TPrgConfDirs& d = PrgConf.Dirs;
    const QString app = App();
    const std::vector<std::pair<QString, QString>> casi = {
        {d.Base, Ambiente.Radice() + "/Castelmora/"},
        {d.App, app},
        {d.PdfManuali, app + "PdfManuali/"},
        {d.Gerico, app + "Extra/Gerico/"},
        {PrgConf.OldDirs.Dati, app + "Dati/"},
        {d.Documenti, app + "Documenti/Dichiarazione IVA - 2025/"},
        {d.DocumentiImmobili, app + "Documenti/Immobili/2025/"},
        {d.Telematici, app + "Telematici/Dichiarazione IVA - 2025/"},
        {d.TelematiciTemp, app + "Telematici/Dichiarazione IVA - 2025/Telematici Non controllati/"},
        {d.Pendrago, app + "Pendrago/2025/"},
        {d.Velmarino, app + "Velmarino/2025/"},
        {d.Configs.Configs, app + "Configs/"},
        {d.Configs.AppConfig, app + "Configs/IVA/"},
        {d.Configs.UserConfig, app + "Configs/IVA/mario/"},
        {d.Documentale.EDoc.Ricevute, app + "Documentale/EDoc/Telematici/Ricevute/"},
        {d.DatiPredefinita, app + "Dati/"},
        {d.XBRL, Ambiente.Radice() + "/Castelmora/XBRL2025/"},
        {d.ISA, app + "ISA/"},
        {d.Temp, Ambiente.Temp() + "/IVA2025-" + QString::number(::getuid()) + "/"},
    };
    for (const auto& [reale, atteso] : casi)
        EXPECT_EQ(reale, atteso);
}

TEST_F(Cartelle, INomiDeiFileDiConfigurazione) {
    const QString c = App() + "Configs/";
    const std::vector<std::pair<QString, QString>> casi = {
        {PrgConf.Impostazioni.NomeFileSuDisco, c + "Impostazioni_2025.txt"},
        {PrgConf.Impostazioni.NomeFileSuDiscoAnnoPrecedente, c + "Impostazioni_2024.txt"},
        {PrgConf.AppOptions.FileName, c + "IVA/test_framework_app.txt"},
        {PrgConf.UserOptions.FileName, c + "IVA/mario/mario-2025.txt"},
        {PrgConf.Suggerimenti.FileName, c + "Sugg-2025.txt"},
        {PrgConf.Apps.FileName, c + "Apps-2025.txt"},
        {PrgConf.Apps.FileNameMenu, c + "MenuApps-2025.txt"},
        {PrgConf.Apps.FileNameVersioni, c + "Versioni-2025.txt"},
        {PrgConf.NomeFileLogServer, c + "LogSrv.txt"},
        {PrgConf.NomeFileLogEccezioni, c + "ErrorLog_IVA_2025.txt"},
        {PrgConf.NomeFileLog, c + "Log_IVA_2025.txt"},
        {PrgConf.NomeFileConfigs, c + "Config-2025.txt"},
        {PrgConf.FileSemaforo.NomeFile, App() + "semaforo.txt"},
        {PrgConf.AppInfo.RootRegistry, "\\Software\\Castelmora\\"},
    };
    for (const auto& [reale, atteso] : casi)
        EXPECT_EQ(reale, atteso);
    EXPECT_TRUE(PrgConf.ShowSplashForm);
    EXPECT_TRUE(PrgConf.CheckCFInStatoQuadri);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, -1);
}

TEST_F(Cartelle, SiCreanoLeCartelleDiOgniCorsaEUnaTempPrivata) {
    ImpostaDirectoryTemp();
    const TPrgConfDirs& d = PrgConf.Dirs;
    for (const QString& c :
         {d.App, PrgConf.OldDirs.Dati, d.Documenti, d.DocumentiImmobili, d.TelematiciTemp, d.Gerico,
          d.Pendrago, d.Velmarino, d.Configs.UserConfig, d.Aggiornamenti, d.Documentale.EDoc.Ricevute,
          d.Cli2Prof, d.ImportaDati, d.Porting, d.ControlliTelematici, d.Temp, d.ISA})
        EXPECT_TRUE(QFileInfo(c).isDir()) << c.toStdString();
    // Folders that come with the installation are not made here.
    EXPECT_FALSE(QFileInfo::exists(d.PdfManuali));
    EXPECT_FALSE(QFileInfo::exists(d.XBRL));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(d.Temp).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

TEST_F(Cartelle, UnaTempLasciataDaUnaCorsaCadutaSiSvuota) {
    ImpostaDirectoryTemp();
    QDir().mkpath(PrgConf.Dirs.Temp + "sotto");
    QFile f(PrgConf.Dirs.Temp + "sotto/vecchio.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ImpostaDirectoryTemp();
    EXPECT_FALSE(QFileInfo::exists(PrgConf.Dirs.Temp + "sotto/vecchio.txt"));
    EXPECT_TRUE(QFileInfo(PrgConf.Dirs.Temp).isDir());
}

TEST_F(Cartelle, UnCollegamentoAlPostoDellaTempNonPortaACancellareAltro) {
    // Another user plants a link where our temporary folder goes: our deletion must not follow it.
    const QString vittima = Ambiente.Radice() + "/vittima";
    QDir().mkpath(vittima);
    QFile f(vittima + "/prezioso.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString temp = PrgConf.Dirs.Temp.chopped(1);
    ASSERT_TRUE(QFile::link(vittima, temp));
    ImpostaDirectoryTemp();
    EXPECT_TRUE(QFileInfo::exists(vittima + "/prezioso.txt"));
    const QFileInfo info(temp);
    EXPECT_FALSE(info.isSymLink());
    EXPECT_TRUE(info.isDir());

    // And at the end of the run the same: the link goes, its target stays.
    ASSERT_TRUE(QDir(temp).removeRecursively());
    ASSERT_TRUE(QFile::link(vittima, temp));
    EliminaDirectoryTemp();
    EXPECT_FALSE(QFileInfo(temp).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(vittima + "/prezioso.txt"));
}

TEST_F(Cartelle, AllaChiusuraSiTolgonoSoloIFileDirettiDellaTemp) {
    ImpostaDirectoryTemp();
    for (const QString& n : {PrgConf.Dirs.Temp + "a.txt", PrgConf.Dirs.ISA + "b.txt"}) {
        QFile f(n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EliminaDirectoryTemp();
    EXPECT_FALSE(QFileInfo::exists(PrgConf.Dirs.Temp + "a.txt"));
    EXPECT_TRUE(QFileInfo::exists(PrgConf.Dirs.ISA + "b.txt")); // a folder that is not empty stays
}

TEST_F(Cartelle, UnaTempTroppoCortaSiRifiuta) {
    PrgConf.Dirs.Temp = "/t/";
    try {
        ImpostaDirectoryTemp();
        FAIL() << "nessuna eccezione";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Messaggio().contains("Directory temporanea di windows, non valida."));
    }
}

TEST_F(Cartelle, UnPercorsoTelematiciNonCreabileTornaAlPredefinitoEDiceQuale) {
    ImpostaDirectoryTemp();
    QFile blocco(Ambiente.Radice() + "/file");
    ASSERT_TRUE(blocco.open(QIODevice::WriteOnly));
    blocco.close();
    ImpostaPathTelematici(Ambiente.Radice() + "/file/sotto");
    EXPECT_EQ(PrgConf.Dirs.Telematici, GetPathTelematiciPredefinito());
    ASSERT_FALSE(Ambiente.Port->Richieste.empty());
    const QString testo = Ambiente.Port->Testi().last();
    EXPECT_TRUE(testo.contains("Impossibile creare la directory telematici"));
    EXPECT_TRUE(testo.trimmed().endsWith(GetPathTelematiciPredefinito()));
}

TEST_F(Cartelle, UnaCartellaDocumentiSceltaPortaConSeGliImmobili) {
    const QString scelta = Ambiente.Radice() + "/Doc";
    ImpostaPathDocumenti(scelta);
    EXPECT_EQ(PrgConf.Dirs.Documenti, scelta + "/");
    EXPECT_EQ(PrgConf.Dirs.DocumentiImmobili, scelta + "/Documenti/Immobili/2025/");
    EXPECT_TRUE(QFileInfo(PrgConf.Dirs.DocumentiImmobili).isDir());
}

// The override file.
class FileCfg : public Cartelle {
protected:
    QString Scrivi(const QByteArray& testo) {
        const QString nome = Ambiente.Radice() + "/prova.cfg";
        QFile f(nome);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testo);
        return nome;
    }
};

TEST_F(FileCfg, ConLaSolaSezioneAppLeRigheDellaSoftwareHouseSiSvuotanoEGliAggiornamentiSiSpengono) {
    ImpostaCopyrightPredefinito();
    CaricaConfigurazioneDaFile(Scrivi("[App]\r\nBaseDir=Studio\r\nAppDir=Dichiarazioni\r\n"));
    EXPECT_EQ(PrgConf.AppInfo.RootBase, "Studio/");
    EXPECT_EQ(PrgConf.AppInfo.RootApp, "Dichiarazioni");
    EXPECT_TRUE(PrgConf.Copyright.CompanyName.isEmpty());
    EXPECT_TRUE(PrgConf.Copyright.Sito.isEmpty());
    EXPECT_TRUE(PrgConf.UpgradeInfo.Disabled);
    EXPECT_TRUE(CheckRootBase());
    CreaDirectoryApplicazione();
    EXPECT_EQ(PrgConf.Dirs.App, Ambiente.Radice() + "/Studio/Dichiarazioni/");
}

TEST_F(FileCfg, LeRigheDiCopyrightEUrlSiLeggono) {
    CaricaConfigurazioneDaFile(Scrivi("[Copyright]\r\nAzienda=Studio Rossi\r\nCitta=Pisa\r\n"
                                      "[Upgrade]\r\nUrl=http://127.0.0.1/uptxt/set-iva-25-zr.txt\r\n"));
    EXPECT_EQ(PrgConf.Copyright.Azienda, "Studio Rossi");
    EXPECT_EQ(PrgConf.Copyright.Citta, "Pisa");
    EXPECT_TRUE(PrgConf.Copyright.CodFiscProduttore.isEmpty());
    EXPECT_EQ(PrgConf.UpgradeInfo.UrlFileIni, "http://127.0.0.1/uptxt/set-iva-25-zr.txt");
    EXPECT_FALSE(PrgConf.UpgradeInfo.Disabled);
    EXPECT_EQ(PrgConf.AppInfo.RootBase, "Castelmora/");
}

TEST_F(FileCfg, IlProduttoreDelSoftwareVieneDallaConfigurazione) {
    ImpostaCopyrightPredefinito();
    EXPECT_TRUE(PrgConf.Copyright.CodFiscProduttore.isEmpty());
    EXPECT_TRUE(PrgConf.Copyright.NomeProduttore.isEmpty());
    CaricaConfigurazioneDaFile(Scrivi("[Copyright]\r\nCodiceFiscaleProduttore= 01234567890 \r\n"
                                      "NomeProduttore=Studio Software S.r.l.\r\n"));
    EXPECT_EQ(PrgConf.Copyright.CodFiscProduttore, "01234567890");
    EXPECT_EQ(PrgConf.Copyright.NomeProduttore, "Studio Software S.r.l.");
}

TEST_F(FileCfg, UnaBaseAssolutaEIlTuttoDellaBase) {
    CaricaConfigurazioneDaFile(Scrivi(("[App]\r\nBaseDir=" + Ambiente.Radice() + "/altrove\r\n").toUtf8()));
    CreaDirectoryApplicazione();
    EXPECT_EQ(PrgConf.Dirs.Base, Ambiente.Radice() + "/altrove/");
    EXPECT_EQ(PrgConf.Dirs.App, Ambiente.Radice() + "/altrove/Dudadiz/");
}

TEST_F(FileCfg, UnaBaseCheEsceDallaRadiceSiRifiuta) {
    const QString nome = Scrivi("[App]\r\nBaseDir=../fuori\r\n");
    try {
        CaricaConfigurazioneDaFile(nome);
        FAIL() << "nessuna eccezione";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Messaggio().contains("[RootBase] non valida: " + nome));
    }
}

TEST_F(FileCfg, SenzaFileNullaCambia) {
    ImpostaCopyrightPredefinito();
    const QString azienda = PrgConf.Copyright.Azienda;
    CaricaConfigurazioneDaFile(Ambiente.Radice() + "/manca.cfg");
    EXPECT_EQ(PrgConf.Copyright.Azienda, azienda);
    EXPECT_FALSE(PrgConf.UpgradeInfo.Disabled);
}

TEST_F(FileCfg, UnaCartellaApplicazioneConSottocartelleNonEValida) {
    PrgConf.AppInfo.RootApp = "a/b";
    EXPECT_FALSE(CheckRootBase());
    EXPECT_TRUE(Ambiente.Port->Contiene("[RootBase] non valida: "));
    EXPECT_TRUE(Ambiente.Port->Contiene("CheckRootBase"));
}

} // namespace
