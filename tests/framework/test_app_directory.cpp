// The folder tree, the file names, the run's private temporary folder and the override file.

#include "support/StampaQt.h"

#include "framework/LibAmbiente.h"
#include "framework/LibDirectory.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "test_app_supporto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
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
    // Ends with a slash, like the paths in PrgConf.Dirs, so the tests append names without a
    // separator.
    QString App() const { return Ambiente.Radice() + "/Castelmora/Dudadiz/"; }
};

TEST_F(Cartelle, IPercorsiStannoSottoLaRadiceScelta) {
    const TPrgConfDirs& d = PrgConf.Dirs;
    const QString app = App();
    // Each row holds the real value, then the expected one. Some folders take the whole title,
    // others only the year, and XBRL2025 stands beside Dudadiz, not inside it. The user's
    // temporary folder ends with the user id, so id 1000 gives IVA2025-1000/, which keeps two
    // users of the same temporary folder apart.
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
        {GetDirectoryTempUtente(), Ambiente.Temp() + "/IVA2025-" + QString::number(::getuid()) + "/"},
    };
    // EXPECT rather than ASSERT, so one wrong path does not hide the rows after it.
    for (const auto& [reale, atteso] : casi)
        EXPECT_EQ(reale, atteso);
}

TEST_F(Cartelle, INomiDeiFileDiConfigurazione) {
    const QString c = App() + "Configs/";
    // The previous year's settings are 2024 against 2025. The semaphore file is in the application
    // folder itself, while the logs are in Configs.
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
    // Defaults that hold after SetUp alone, before any settings file is read.
    EXPECT_TRUE(PrgConf.ShowSplashForm);
    EXPECT_TRUE(PrgConf.CheckCFInStatoQuadri);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, -1);
}

TEST_F(Cartelle, SiCreanoLeCartelleDiOgniCorsaEUnaTempPrivata) {
    ImpostaDirectoryTemp();
    const TPrgConfDirs& d = PrgConf.Dirs;
    // ImpostaDirectoryTemp makes these besides the temporary folder; SetUp has only to supply
    // their names.
    for (const QString& c :
         {d.App, PrgConf.OldDirs.Dati, d.Documenti, d.DocumentiImmobili, d.TelematiciTemp, d.Gerico,
          d.Pendrago, d.Velmarino, d.Configs.UserConfig, d.Aggiornamenti, d.Documentale.EDoc.Ricevute,
          d.Cli2Prof, d.ImportaDati, d.Porting, d.ControlliTelematici, d.Temp, d.ISA})
        EXPECT_TRUE(QFileInfo(c).isDir()) << c.toStdString();
    // Folders that come with the installation are not made here.
    EXPECT_FALSE(QFileInfo::exists(d.PdfManuali));
    EXPECT_FALSE(QFileInfo::exists(d.XBRL));
    // The run's folder is its own, inside the user's; both closed to others,
    // as are the folders of the settings and the data.
    EXPECT_TRUE(d.Temp.startsWith(GetDirectoryTempUtente() + QString::number(::getpid()) + "-"))
        << d.Temp.toStdString();
    // The parents are listed as well as the leaves: a closed UserConfig would not protect the rest
    // of an open Configs.
    for (const QString& c : {d.Temp, GetDirectoryTempUtente(), d.App, PrgConf.OldDirs.Dati, d.Configs.Configs,
                             d.Configs.UserConfig, Ambiente.Radice() + "/Castelmora"}) {
        struct stat st {};
        // lstat does not follow links, so a link standing in a folder's place would be judged by
        // its own mode and not by its target's.
        ASSERT_EQ(::lstat(QFile::encodeName(c).constData(), &st), 0) << c.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.toStdString();
        EXPECT_EQ(st.st_uid, ::getuid());
    }
}

// The mode of a file or folder; -1 when it is missing.
int Permessi(const QString& nome) {
    struct stat st {};
    // No real mode is negative, so -1 makes any comparison with an expected mode fail.
    if (::lstat(QFile::encodeName(nome).constData(), &st) != 0) return -1;
    // The mask keeps the set-id and sticky bits too, so equality with 0700 also requires those to
    // be off.
    return int(st.st_mode & 07777);
}

// ASSERT leaves only this function, not the test, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
// The file is closed, and its bytes written out, when f goes out of scope.
void Scrivi(const QString& nome, const QByteArray& testo = "x") {
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << nome.toStdString();
    f.write(testo);
}

TEST_F(Cartelle, UnaInstallazioneGiaApertaAGliAltriSiChiudeAllAvvio) {
    const TPrgConfDirs& d = PrgConf.Dirs;
    const QString dati = PrgConf.OldDirs.Dati;
    // mkpath also makes the folders in between, Configs and Configs/IVA, which is why the next
    // loop can change the mode of five folders.
    for (const QString& c : {d.App, dati, d.Configs.UserConfig})
        ASSERT_TRUE(QDir().mkpath(c));
    // The mode is set explicitly because the one mkpath gives depends on the umask of whoever runs
    // the tests.
    for (const QString& c : {d.App, dati, d.Configs.Configs, d.Configs.AppConfig, d.Configs.UserConfig})
        ASSERT_EQ(::chmod(QFile::encodeName(c).constData(), 0755), 0);
    const QString impostazioni = d.Configs.Configs + "Impostazioni_2025.txt";
    const QString db = dati + "dudadiz.db";
    const QString altrove = Ambiente.Radice() + "/altrove.txt";
    // The database's "-wal" companion holds data as well, so it has to be closed along with the
    // database. The file outside the tree gets the same 0644 to show later that it was left alone.
    for (const QString& f : {impostazioni, db, db + "-wal", altrove}) {
        ASSERT_NO_FATAL_FAILURE(Scrivi(f));
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0644), 0);
    }
    // A read-only file stays read-only: only the others' bits go.
    ASSERT_NO_FATAL_FAILURE(Scrivi(d.Configs.Configs + "sola-lettura.txt"));
    // Clearing the bits of group and others turns 0444 into 0400; writing a fixed 0600 would make
    // the file writable.
    ASSERT_EQ(::chmod(QFile::encodeName(d.Configs.Configs + "sola-lettura.txt").constData(), 0444), 0);
    // A link in the settings folder is not followed to a file outside it.
    ASSERT_TRUE(QFile::link(altrove, d.Configs.Configs + "collegamento.txt"));

    ImpostaDirectoryTemp();
    for (const QString& c : {d.App, dati, d.Configs.Configs, d.Configs.AppConfig, d.Configs.UserConfig})
        EXPECT_EQ(Permessi(c), 0700) << c.toStdString();
    // 0644 without the bits of group and others is 0600.
    for (const QString& f : {impostazioni, db, db + "-wal"})
        EXPECT_EQ(Permessi(f), 0600) << f.toStdString();
    EXPECT_EQ(Permessi(d.Configs.Configs + "sola-lettura.txt"), 0400);
    // chmod follows links, so closing the link by its name would have turned this into 0600.
    EXPECT_EQ(Permessi(altrove), 0644);
}

// The process id is the same for both runs, so the part of the name after it must make the
// difference.
TEST_F(Cartelle, UnaNuovaCorsaNelloStessoProcessoHaUnaTempNuovaEVuota) {
    ImpostaDirectoryTemp();
    const QString prima = PrgConf.Dirs.Temp;
    QDir().mkpath(prima + "sotto");
    ASSERT_NO_FATAL_FAILURE(Scrivi(prima + "sotto/vecchio.txt"));
    ImpostaDirectoryTemp();
    EXPECT_NE(PrgConf.Dirs.Temp, prima);
    // The first folder's content must be gone, not merely left behind under another name.
    EXPECT_FALSE(QFileInfo::exists(prima + "sotto/vecchio.txt"));
    EXPECT_TRUE(QFileInfo(PrgConf.Dirs.Temp).isDir());
    // Without QDir::Hidden, names starting with a dot are not listed, so a lock file such as
    // .in-uso does not count as content.
    EXPECT_EQ(QDir(PrgConf.Dirs.Temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

// What copies of the same user leave in the user's folder: a copy still
// running holds the lock of its folder (here a descriptor of this process
// plays it), one that ended, was killed or never got to take it does not.
TEST_F(Cartelle, AllAvvioSiTolgonoLeTempDelleCorseFiniteENonQuelleDiChiCorre) {
    const QString utente = GetDirectoryTempUtente();
    ASSERT_TRUE(QDir().mkpath(utente));
    // A user's folder open to others is refused at start, so the mode cannot be left to the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(utente).constData(), 0700), 0);
    struct TCaso {
        const char* Nome;
        bool Blocco; // the folder has its lock file
        bool Tenuto; // and its lock is held
        bool Resta;
    };
    // The numbers only imitate process ids. What decides is the lock: 4242 has a lock file nobody
    // holds and goes, 4243 has none and goes, 4244 is held and stays.
    const std::vector<TCaso> casi = {
        {"4242-finita", true, false, false},
        {"4243-senzablocco", false, false, false},
        {"4244-viva", true, true, true},
    };
    // These descriptors must stay open until the second half of the test, since closing one
    // releases its lock.
    std::vector<int> tenuti;
    for (const TCaso& c : casi) {
        const QString cartella = utente + c.Nome;
        ASSERT_TRUE(QDir().mkpath(cartella + "/sotto"));
        ASSERT_NO_FATAL_FAILURE(Scrivi(cartella + "/sotto/FIL.TEL"));
        if (!c.Blocco) continue;
        const int fd = ::open(QFile::encodeName(cartella + "/.in-uso").constData(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        if (c.Tenuto) {
            // A flock lock belongs to the open file, not to the process, so a second open of
            // .in-uso conflicts with it even here. That is what lets this process play another
            // copy.
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            tenuti.push_back(fd);
        } else {
            ::close(fd);
        }
    }
    // A loose file of the single shared folder of earlier releases.
    ASSERT_NO_FATAL_FAILURE(Scrivi(utente + "Controlli.PDF"));

    ImpostaDirectoryTemp();
    // The file looked for is one level down, so the clearing has to go into subfolders.
    for (const TCaso& c : casi)
        EXPECT_EQ(QFileInfo::exists(utente + c.Nome + "/sotto/FIL.TEL"), c.Resta) << c.Nome;
    EXPECT_FALSE(QFileInfo::exists(utente + "Controlli.PDF"));
    EXPECT_TRUE(QFileInfo(PrgConf.Dirs.Temp).isDir());

    // At the end the run's own folder goes, the running copy's stays, and
    // with it the user's folder.
    const QString propria = PrgConf.Dirs.Temp;
    EliminaDirectoryTemp();
    EXPECT_FALSE(QFileInfo::exists(propria));
    // The user's folder still has this content, so it cannot be removed yet.
    EXPECT_TRUE(QFileInfo::exists(utente + "4244-viva/sotto/FIL.TEL"));
    for (int fd : tenuti)
        ::close(fd);
    // Once that copy is gone too, the next start clears it and the last end the user's folder.
    ImpostaDirectoryTemp();
    // The lock went with the descriptor, so the same folder that was spared before is now cleared.
    EXPECT_FALSE(QFileInfo::exists(utente + "4244-viva"));
    EliminaDirectoryTemp();
    EXPECT_FALSE(QFileInfo::exists(utente));
}

// What may stand at the user's folder's name in the shared temporary folder,
// put there by someone else: the start is refused with a message that says
// what is wrong, and nothing is deleted or followed.
TEST_F(Cartelle, UnaTempUtenteCheNonESoloNostraSiRifiutaSenzaToccarla) {
    // Without the final slash: a link has to be created at the plain name, and a path ending in a
    // slash would lead through it to the target.
    const QString temp = GetDirectoryTempUtente().chopped(1);
    const QString vittima = Ambiente.Radice() + "/vittima";
    struct TCaso {
        const char* Nome;
        // Returns void because the ASSERT macros inside can only be used in such functions.
        std::function<void()> Prepara;
        const char* Messaggio;
    };
    std::vector<TCaso> casi = {
        {"collegamento", [&] { ASSERT_TRUE(QFile::link(vittima, temp)); }, "collegamento simbolico"},
        {"file", [&] { ASSERT_NO_FATAL_FAILURE(Scrivi(temp)); }, "c'è un file"},
        {"aperta",
         [&] {
             ASSERT_TRUE(QDir().mkpath(temp));
             // The umask usually strips write permission from new folders, so 0777 needs its own
             // chmod.
             ASSERT_EQ(::chmod(QFile::encodeName(temp).constData(), 0777), 0);
         },
         "accessibile ad altri utenti (permessi 0777)"},
    };
    // Only the superuser can give a folder away.
    if (::geteuid() == 0)
        casi.push_back({"altrui",
                        [&] {
                            ASSERT_TRUE(QDir().mkpath(temp));
                            // The mode is made right first, so that the owner is the only thing
                            // wrong in this case.
                            ASSERT_EQ(::chmod(QFile::encodeName(temp).constData(), 0700), 0);
                            ASSERT_EQ(::chown(QFile::encodeName(temp).constData(), 65534, 65534), 0);
                        },
                        "appartiene a un altro utente"});
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        ASSERT_TRUE(QDir().mkpath(vittima));
        ASSERT_NO_FATAL_FAILURE(Scrivi(vittima + "/prezioso.txt"));
        ASSERT_NO_FATAL_FAILURE(c.Prepara());
        const QFileInfo prima(temp);
        try {
            ImpostaDirectoryTemp();
            // Not FAIL, which would leave the test before the name is freed for the next case.
            ADD_FAILURE() << "nessuna eccezione";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Messaggio().contains(c.Messaggio)) << e.Messaggio().toStdString();
            EXPECT_TRUE(e.Messaggio().contains(temp)) << e.Messaggio().toStdString();
        }
        // With no folder recorded, the rest of the run has no refused folder to take for its own.
        EXPECT_TRUE(PrgConf.Dirs.Temp.isEmpty());
        // The end of the run leaves it as it found it.
        EliminaDirectoryTemp();
        const QFileInfo dopo(temp);
        EXPECT_EQ(dopo.isSymLink(), prima.isSymLink());
        EXPECT_EQ(dopo.isDir(), prima.isDir());
        // exists() follows links, so in the link case this also requires the target to be there
        // still.
        EXPECT_EQ(dopo.exists(), true);
        EXPECT_TRUE(QFileInfo::exists(vittima + "/prezioso.txt"));
        EXPECT_TRUE(QDir(vittima).entryList(QDir::Files) == QStringList{"prezioso.txt"});
        // The link is tested first and removed as a file: removeRecursively through it would empty
        // vittima. The name must be free again before the next case prepares it.
        if (QFileInfo(temp).isSymLink() || QFileInfo(temp).isFile())
            ASSERT_TRUE(QFile::remove(temp));
        else
            ASSERT_TRUE(QDir(temp).removeRecursively());
    }
}

TEST_F(Cartelle, AllaChiusuraLaTempVaViaInteraSenzaSeguireICollegamenti) {
    ImpostaDirectoryTemp();
    // Kept apart so that the checks after the closing do not depend on what PrgConf then holds.
    const QString temp = PrgConf.Dirs.Temp;
    // Outside the copy's folder, reached from inside it only through links.
    const QString fuori = Ambiente.Radice() + "/fuori/";
    ASSERT_TRUE(QDir().mkpath(fuori + "sotto"));
    ASSERT_TRUE(QDir().mkpath(temp + "lavoro/annidata"));
    for (const QString& n : {temp + "a.txt", temp + "lavoro/c.txt", temp + "lavoro/annidata/d.txt",
                             PrgConf.Dirs.ISA + "b.txt", fuori + "e.txt", fuori + "sotto/f.txt"}) {
        QFile f(n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << n.toStdString();
    }
    // One link to a folder at the top and one to a file further down, so both kinds and both
    // depths are met while deleting.
    ASSERT_TRUE(QFile::link(fuori + "sotto", temp + "collegamento-cartella"));
    ASSERT_TRUE(QFile::link(fuori + "e.txt", temp + "lavoro/collegamento-file"));
    EliminaDirectoryTemp();
    EXPECT_FALSE(QFileInfo::exists(temp + "a.txt"));
    EXPECT_FALSE(QFileInfo::exists(temp + "lavoro"));
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_FALSE(QFileInfo::exists(GetDirectoryTempUtente()));
    // What the links pointed to is untouched.
    EXPECT_TRUE(QFileInfo::exists(fuori + "e.txt"));
    // This one would be lost if the deletion entered the linked folder.
    EXPECT_TRUE(QFileInfo::exists(fuori + "sotto/f.txt"));
    EXPECT_TRUE(QFileInfo::exists(PrgConf.Dirs.ISA + "b.txt")); // a folder that is not empty stays
}

TEST_F(Cartelle, UnaTempTroppoCortaSiRifiuta) {
    // Three characters, slashes included, are too few to be accepted as a temporary folder.
    ImpostaDirectoryTempUtente("/t/");
    try {
        ImpostaDirectoryTemp();
        FAIL() << "nessuna eccezione";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Messaggio().contains("Directory temporanea di windows, non valida."));
    }
}

TEST_F(Cartelle, UnPercorsoTelematiciNonCreabileTornaAlPredefinitoEDiceQuale) {
    ImpostaDirectoryTemp();
    // A plain file in the parent's place makes the creation fail for every user, the superuser
    // included, which missing permissions would not.
    QFile blocco(Ambiente.Radice() + "/file");
    ASSERT_TRUE(blocco.open(QIODevice::WriteOnly));
    blocco.close();
    ImpostaPathTelematici(Ambiente.Radice() + "/file/sotto");
    EXPECT_EQ(PrgConf.Dirs.Telematici, GetPathTelematiciPredefinito());
    // ASSERT, because last() on an empty list is not allowed.
    ASSERT_FALSE(Ambiente.Port->Richieste.empty());
    const QString testo = Ambiente.Port->Testi().last();
    EXPECT_TRUE(testo.contains("Impossibile creare la directory telematici"));
    EXPECT_TRUE(testo.trimmed().endsWith(GetPathTelematiciPredefinito()));
}

TEST_F(Cartelle, UnaCartellaDocumentiSceltaPortaConSeGliImmobili) {
    const QString scelta = Ambiente.Radice() + "/Doc";
    ImpostaPathDocumenti(scelta);
    EXPECT_EQ(PrgConf.Dirs.Documenti, scelta + "/");
    // The property folder hangs under the chosen one with its own Documenti level: Doc gives
    // Doc/Documenti/Immobili/2025/.
    EXPECT_EQ(PrgConf.Dirs.DocumentiImmobili, scelta + "/Documenti/Immobili/2025/");
    EXPECT_TRUE(QFileInfo(PrgConf.Dirs.DocumentiImmobili).isDir());
}

// The override file.
class FileCfg : public Cartelle {
protected:
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The file is
    // closed on return, so the loader reads it complete.
    QString Scrivi(const QByteArray& testo) {
        const QString nome = Ambiente.Radice() + "/prova.cfg";
        QFile f(nome);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testo);
        return nome;
    }
};

TEST_F(FileCfg, ConLaSolaSezioneAppLeRigheDellaSoftwareHouseSiSvuotanoEGliAggiornamentiSiSpengono) {
    // Fills in the default lines first, so that finding them empty afterwards is the work of the
    // load.
    ImpostaCopyrightPredefinito();
    CaricaConfigurazioneDaFile(Scrivi("[App]\r\nBaseDir=Studio\r\nAppDir=Dichiarazioni\r\n"));
    // The base gains a final slash, the application folder's name does not.
    EXPECT_EQ(PrgConf.AppInfo.RootBase, "Studio/");
    EXPECT_EQ(PrgConf.AppInfo.RootApp, "Dichiarazioni");
    EXPECT_TRUE(PrgConf.Copyright.CompanyName.isEmpty());
    EXPECT_TRUE(PrgConf.Copyright.Sito.isEmpty());
    EXPECT_TRUE(PrgConf.UpgradeInfo.Disabled);
    EXPECT_TRUE(CheckRootBase());
    // SetUp built the paths from the default names, so they must be built again to follow the
    // file.
    CreaDirectoryApplicazione();
    EXPECT_EQ(PrgConf.Dirs.App, Ambiente.Radice() + "/Studio/Dichiarazioni/");
}

TEST_F(FileCfg, LeRigheDiCopyrightEUrlSiLeggono) {
    CaricaConfigurazioneDaFile(Scrivi("[Copyright]\r\nAzienda=Studio Rossi\r\nCitta=Pisa\r\n"
                                      "[Upgrade]\r\nUrl=http://127.0.0.1/uptxt/set-iva-25-zr.txt\r\n"));
    EXPECT_EQ(PrgConf.Copyright.Azienda, "Studio Rossi");
    EXPECT_EQ(PrgConf.Copyright.Citta, "Pisa");
    // A key absent from a section that is present reads as empty, while the missing [App] section
    // leaves the base at its default.
    EXPECT_TRUE(PrgConf.Copyright.CodFiscProduttore.isEmpty());
    EXPECT_EQ(PrgConf.UpgradeInfo.UrlFileIni, "http://127.0.0.1/uptxt/set-iva-25-zr.txt");
    EXPECT_FALSE(PrgConf.UpgradeInfo.Disabled);
    EXPECT_EQ(PrgConf.AppInfo.RootBase, "Castelmora/");
}

TEST_F(FileCfg, IlProduttoreDelSoftwareVieneDallaConfigurazione) {
    ImpostaCopyrightPredefinito();
    EXPECT_TRUE(PrgConf.Copyright.CodFiscProduttore.isEmpty());
    EXPECT_TRUE(PrgConf.Copyright.NomeProduttore.isEmpty());
    // The spaces around the number are deliberate: the value must come out trimmed.
    CaricaConfigurazioneDaFile(Scrivi("[Copyright]\r\nCodiceFiscaleProduttore= 01234567890 \r\n"
                                      "NomeProduttore=Studio Software S.r.l.\r\n"));
    EXPECT_EQ(PrgConf.Copyright.CodFiscProduttore, "01234567890");
    EXPECT_EQ(PrgConf.Copyright.NomeProduttore, "Studio Software S.r.l.");
}

TEST_F(FileCfg, UnaBaseAssolutaEIlTuttoDellaBase) {
    // An absolute base replaces the root too, so it is placed inside the test's root to keep the
    // folders there.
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
        // The message ends with the file's name, so the user knows which file to correct.
        EXPECT_TRUE(e.Messaggio().contains("[RootBase] non valida: " + nome));
    }
}

TEST_F(FileCfg, SenzaFileNullaCambia) {
    ImpostaCopyrightPredefinito();
    const QString azienda = PrgConf.Copyright.Azienda;
    // A missing file is a normal case: no exception, and updates stay enabled.
    CaricaConfigurazioneDaFile(Ambiente.Radice() + "/manca.cfg");
    EXPECT_EQ(PrgConf.Copyright.Azienda, azienda);
    EXPECT_FALSE(PrgConf.UpgradeInfo.Disabled);
}

TEST_F(FileCfg, UnaCartellaApplicazioneConSottocartelleNonEValida) {
    // Set directly, without a file. Here the refusal is a false result and a message through the
    // UI port, not an exception.
    PrgConf.AppInfo.RootApp = "a/b";
    EXPECT_FALSE(CheckRootBase());
    EXPECT_TRUE(Ambiente.Port->Contiene("[RootBase] non valida: "));
    EXPECT_TRUE(Ambiente.Port->Contiene("CheckRootBase"));
}

} // namespace
