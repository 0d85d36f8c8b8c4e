// The runner: the order of start-up, main phase and shutdown as the program's
// handler and the registered steps see it, refusals, failing steps, the splash.

#include "support/StampaQt.h"

#include "framework/LibAppHandleEvent.h"
#include "framework/LibApplicazione.h"
#include "framework/LibDirectory.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibRibbon.h"
#include "framework/LibSplashForm.h"
#include "support/FinestreProva.h"
#include "test_app_supporto.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

class TMainFormProva : public QWidget, public TInterfacciaMainForm {
public:
    // The ribbon gets the window as its constructor argument and nothing here deletes it: its
    // lifetime rests on Qt's parent ownership, and m_ribbon is a plain pointer to it.
    TMainFormProva() { m_ribbon = new TRibbon(this); }
    QWidget* Finestra() override { return this; }
    void SetHandleEvent(THandleEventCallBack h) override { Handler = std::move(h); }
    TRibbon* Ribbon() override { return m_ribbon; }
    int MaxLunghezzaDichiarante() const override { return 16; }
    void SetTestoDichiarante(const QString& t) override { Dichiarante = t; }
    void SetTestoGruppo(const QString&) override {}
    void NascondiSelezionaDichiarante() override {}
    void ApriDichiaranteDaBox() override {}
    QString TestoIntestazione() const override { return QString(); }
    void SetPrintScreen(bool) override {}
    // Kept so that the DatabaseInUso test can compare it with the text its DescrizioneDatabase
    // hook returned.
    void SetDatabaseInUso(const QString& t) override { DatabaseInUso = t; }
    THandleEventCallBack Handler;
    QString Dichiarante;
    QString DatabaseInUso;

private:
    TRibbon* m_ribbon;
};

// Records the events the program sees and the steps the runner calls, in one list.
struct TRegistro {
    // Events enter as "E" plus their number and steps by name, in the order they happen. It is not
    // cleared between two runs of the same test.
    QStringList Voci;
    std::vector<std::pair<QString, int>> Splash; // caption and bar position at each step
    std::map<uint32_t, int32_t> Risposte;        // events answered other than 0
    // Copied into PrgConf when event 1 arrives, so a test must change it before the run starts.
    QString Sigla = "IVA";
    // The answer of the EsisteDatabase step; false moves the daily backup to a later point of
    // start-up.
    bool EsisteDatabase = true;
    // Owns the window: null until the CreaMainForm step and again after FreeMainForm. If shutdown
    // skips that step, the window goes with the record.
    std::unique_ptr<TMainFormProva> Main;

    // Logs a step and, only while a splash form exists, what the form shows at that moment. Splash
    // is therefore shorter than Voci: events do not pass through here, and steps before or after
    // the splash add no pair.
    void Nota(const QString& voce) {
        Voci << voce;
        if (TSplashForm* s = GetSplashForm())
            Splash.emplace_back(Controllo<QLabel>(s, "LabelCaption")->text(),
                                Controllo<QProgressBar>(s, "ProgressBar")->value());
    }

    // Builds the program's event handler. It logs the event before anything else, checks that
    // UltimoEvento already describes it, fills PrgConf on two of the events and answers from
    // Risposte. The callback holds a pointer to this record, which must outlive it.
    THandleEventCallBack Handler() {
        return [this](uint32_t msg, int32_t, int32_t, THandleEventParams&) -> int32_t {
            Voci << QString("E%1").arg(msg);
            EXPECT_TRUE(UltimoEvento.InEvento);
            EXPECT_EQ(UltimoEvento.Msg, msg);
            // Start-up depends on these values: it refuses a Sigla that is not three letters long
            // and later hands NomeFileRes to CreaResInfoList, which is why the log expects
            // "CreaResInfoList IVA-2025.INF".
            if (msg == MSG_INIT_APP) {
                PrgConf.AppInfo.Sigla = Sigla;
                PrgConf.AppInfo.Titolo = "Dichiarazione IVA - 2025";
                PrgConf.NomeFileRes = "IVA-2025.INF";
                PrgConf.NomeFileSQ = "IVA-2025-SQ.MSK";
                PrgConf.SelDich.FiltroCF = tlAll;
            }
            // The selector must have a table id by the end of this event: with IdRes at 0
            // RunApplication reports an error and stops before event 13.
            if (msg == MSG_INIT_PRG) {
                PrgConf.SelDich.IdRes = 3;
                PrgConf.SelDich.LabelCaption = "Dichiarante";
                PrgConf.SelDich.View.ListaNomeCampi = "cognome,nome,key1";
                PrgConf.SelDich.View.NomeCampoIndice = "key1";
                PrgConf.SelDich.View.Filtro = 63;
            }
            // An event without an entry answers 0, which lets the run go on; -1 is the refusal the
            // tests use. Looking up with find leaves the map as the test filled it.
            const auto r = Risposte.find(msg);
            return r == Risposte.end() ? 0 : r->second;
        };
    }

    // Makes a step that logs its name and succeeds. The lambda keeps the pointer, not a copy of
    // the text, so the name must be a string literal or live as long as the hook.
    std::function<bool()> Vero(const char* nome) {
        return [this, nome] {
            Nota(nome);
            return true;
        };
    }
    // The same for steps that return nothing; the name has the same lifetime rule.
    std::function<void()> Vuoto(const char* nome) {
        return [this, nome] { Nota(nome); };
    }

    // Fills the global hooks with steps that write to this record. A test that replaces a hook
    // afterwards also takes that step out of the log, unless its own function calls Nota. The
    // lambdas point to this object, so the hooks must be emptied before it is destroyed.
    void Registra() {
        TAgganciApplicazione& h = AgganciApplicazione;
        // Starting from an empty set drops any hook left from before, including those not assigned
        // below, such as DescrizioneDatabase.
        h = TAgganciApplicazione{};
        h.AvviaDBMonitor = Vuoto("AvviaDBMonitor");
        h.CaricaImpostazioniDaDisco = Vero("CaricaImpostazioniDaDisco");
        h.CaricaParametriDatabase = Vero("CaricaParametriDatabase");
        h.CheckConnessioneAlServer = Vero("CheckConnessioneAlServer");
        h.CreaConnessioneDatabase = Vero("CreaConnessioneDatabase");
        h.InitLocks = Vero("InitLocks");
        // Reads the field when the step runs, not when it is registered, so a test can still
        // change the answer after SetUp.
        h.EsisteDatabase = [this] {
            Nota("EsisteDatabase");
            return EsisteDatabase;
        };
        h.CreaDatabase = Vero("CreaDatabase");
        h.ConnettiDatabase = Vero("ConnettiDatabase");
        h.CreaTabellaImpostazioni = Vero("CreaTabellaImpostazioni");
        h.CaricaImpostazioni = Vero("CaricaImpostazioni");
        h.SalvaImpostazioni = Vero("SalvaImpostazioni");
        h.SalvaImpostazioniSuDisco = Vero("SalvaImpostazioniSuDisco");
        // The mode becomes part of the entry: a call with 0 is logged as
        // "EseguiBackupGiornaliero0", so a different mode makes the comparison fail.
        h.EseguiBackupGiornaliero = [this](int modo) {
            Nota(QString("EseguiBackupGiornaliero%1").arg(modo));
        };
        h.CreaTabellaVersioneApplicazione = Vero("CreaTabellaVersioneApplicazione");
        h.VerificaVersioneApplicazione = Vero("VerificaVersioneApplicazione");
        h.AggiornaTabelleDiSistema = Vero("AggiornaTabelleDiSistema");
        h.CreaResInfoList = [this](const QString& nome) {
            Nota("CreaResInfoList " + nome);
            return true;
        };
        h.CreaTabelleSpeciali = Vero("CreaTabelleSpeciali");
        h.CreaTabellaInfoPC = Vero("CreaTabellaInfoPC");
        h.CreaTabelleDiPartenza = Vero("CreaTabelleDiPartenza");
        h.AggiornaAnagraficaUnica = Vuoto("AggiornaAnagraficaUnica");
        h.AggiornaTabelleDaImportaDati = Vuoto("AggiornaTabelleDaImportaDati");
        h.AggiornaTabellaLookupAnagraficaUnica = Vuoto("AggiornaTabellaLookupAnagraficaUnica");
        h.AggiornaFileMenuApp = Vuoto("AggiornaFileMenuApp");
        h.AggiornaInfoPC = Vero("AggiornaInfoPC");
        h.CreaMainForm = [this]() -> TInterfacciaMainForm* {
            Nota("CreaMainForm");
            Main = std::make_unique<TMainFormProva>();
            Main->setWindowTitle("prova");
            // The user closes the window once the loop runs; the limit keeps the test from hanging.
            QTimer::singleShot(100, Main.get(), &QWidget::close);
            // The runner gets a plain pointer while Main keeps ownership; the window is given back
            // through FreeMainForm and must not be deleted by the caller.
            return Main.get();
        };
        h.SetSkinGlb = [this](int) { Nota("SetSkinGlb"); };
        h.AggiornaInfoApplicazioni = Vero("AggiornaInfoApplicazioni");
        h.CheckAggiornamentoControlliTelematici = Vuoto("CheckAggiornamentoControlliTelematici");
        h.LiberaResInfoList = Vuoto("LiberaResInfoList");
        h.FreeMainForm = [this] {
            Nota("FreeMainForm");
            Main.reset();
        };
        h.FreeLocks = Vuoto("FreeLocks");
        h.ChiudiConnessioneDatabase = Vuoto("ChiudiConnessioneDatabase");
        h.FreeDBMonitor = Vuoto("FreeDBMonitor");
    }
};

// Gives each test a private folder tree, a recording port and a full set of logging steps. Tests
// adjust Registro or single hooks, then either call EseguiApplicazione or drive InitApplication,
// RunApplication and DoneApplication one by one to see each result.
class Applicazione : public ::testing::Test {
protected:
    void SetUp() override { Registro.Registra(); }
    // The hooks point into Registro, which is destroyed right after this, and the flags are
    // globals that a run can leave set: a complete run ends with RunTerminato true. Without the
    // reset the next test would start from them.
    void TearDown() override {
        AgganciApplicazione = TAgganciApplicazione{};
        FrameworkAvviato = RunTerminato = ApplicazioneTerminata = false;
    }
    // Declared before Registro, so the private folders and the port exist first and are destroyed
    // last.
    TAmbienteProva Ambiente;
    TRegistro Registro;
};

// The log of a start-up in which every step is registered and succeeds on a database that exists.
// CreaDatabase is called in that case too, and the backup comes before the version table.
const QStringList Avvio = {"AvviaDBMonitor",
                           "E1",
                           "CaricaImpostazioniDaDisco",
                           "CaricaParametriDatabase",
                           "CheckConnessioneAlServer",
                           "CreaConnessioneDatabase",
                           "InitLocks",
                           "EsisteDatabase",
                           "CreaDatabase",
                           "ConnettiDatabase",
                           "CreaTabellaImpostazioni",
                           "CaricaImpostazioni",
                           "SalvaImpostazioni",
                           "SalvaImpostazioniSuDisco",
                           "EseguiBackupGiornaliero0",
                           "CreaTabellaVersioneApplicazione",
                           "VerificaVersioneApplicazione",
                           "AggiornaTabelleDiSistema",
                           "E6",
                           "CreaResInfoList IVA-2025.INF",
                           "E5",
                           "CreaTabelleSpeciali",
                           "CreaTabellaInfoPC",
                           "E4",
                           "CreaTabelleDiPartenza",
                           "AggiornaAnagraficaUnica",
                           "AggiornaTabelleDaImportaDati",
                           "AggiornaTabellaLookupAnagraficaUnica",
                           "AggiornaFileMenuApp",
                           "AggiornaInfoPC"};
// The main phase, from event 2 to event 12. The two saving steps appear here for the second time,
// so searching a complete log for them finds the start-up pair first.
const QStringList Corsa = {"E2",
                           "CreaMainForm",
                           "SetSkinGlb",
                           "E10",
                           "E20",
                           "AggiornaInfoApplicazioni",
                           "E13",
                           "E50",
                           "E11",
                           "CheckAggiornamentoControlliTelematici",
                           "SalvaImpostazioni",
                           "SalvaImpostazioniSuDisco",
                           "E12"};
// Shutdown runs whole even when start-up stopped early: FreeLocks is expected although InitLocks
// may never have been reached. Several tests therefore compare the end of the log with this list.
const QStringList Chiusura = {"E51",          "E3",        "LiberaResInfoList",
                              "FreeMainForm", "FreeLocks", "ChiudiConnessioneDatabase",
                              "FreeDBMonitor"};

// The whole log must match, so an extra step, a missing one or a swap of two makes the test fail.
TEST_F(Applicazione, UnaCorsaCompletaSegueLOrdineDiAvvioCorsaEChiusura) {
    EseguiApplicazione(Registro.Handler());
    EXPECT_EQ(Registro.Voci, Avvio + Corsa + Chiusura);
    EXPECT_FALSE(UltimoEvento.InEvento);
    EXPECT_FALSE(FrameworkAvviato);
    EXPECT_TRUE(RunTerminato);
    EXPECT_FALSE(IsSplashFormAttiva());
    // The run's temporary folder is gone at the end, with the user's that held it; the tree stays.
    EXPECT_FALSE(PrgConf.Dirs.Temp.isEmpty());
    // The path string outlives the folder. The check that it is not empty comes first, because
    // exists() on an empty path is false and would prove nothing.
    EXPECT_FALSE(QFileInfo::exists(PrgConf.Dirs.Temp));
    EXPECT_FALSE(QFileInfo::exists(GetDirectoryTempUtente()));
    EXPECT_EQ(CodiceUscitaApplicazione(), 0);
    EXPECT_TRUE(QFileInfo(PrgConf.Dirs.Configs.UserConfig).isDir());
}

// A whole run, splash and busy bar painted, starts at most one thread of its
// own: the painting does not spread over one thread per core.
TEST_F(Applicazione, UnaCorsaCompletaAvviaAlPiuUnThread) {
    // Linux lists one folder per thread of the process under /proc/self/task, so the number of
    // entries is the number of live threads.
    auto thread = [] {
        return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    // Threads that earlier tests or the toolkit already started belong to this baseline: with 3
    // before the run, up to 4 are accepted after it.
    const qsizetype prima = thread();
    EseguiApplicazione(Registro.Handler());
    EXPECT_EQ(Registro.Voci, Avvio + Corsa + Chiusura);
    EXPECT_LE(thread(), prima + 1);
    // Checks the limit of the shared pool itself, which holds whether or not the run gave it work.
    EXPECT_LE(QThreadPool::globalInstance()->maxThreadCount(), 1);
}

TEST_F(Applicazione, UnDatabaseAppenaCreatoFaIlBackupDopoIlPassoCento) {
    Registro.EsisteDatabase = false;
    // The comma expression installs the handler and then yields the result of InitApplication;
    // start-up raises events, so the handler must be in place first.
    ASSERT_TRUE((ImpostaHandlerProgramma(Registro.Handler()), InitApplication()));
    DoneApplication();
    // Derives the expected order from the usual one. Without the backup entry AggiornaFileMenuApp
    // stands at index 27, so the backup goes in at 28, just before AggiornaInfoPC, and the list is
    // 30 entries long again.
    QStringList atteso = Avvio;
    atteso.removeAll("EseguiBackupGiornaliero0");
    atteso.insert(atteso.indexOf("AggiornaFileMenuApp") + 1, "EseguiBackupGiornaliero0");
    // Only the start-up part is compared, since DoneApplication has already added the shutdown
    // entries.
    EXPECT_EQ(Registro.Voci.mid(0, atteso.size()), atteso);
}

TEST_F(Applicazione, LoSplashMostraOgniPassoConLaSuaPosizione) {
    ImpostaHandlerProgramma(Registro.Handler());
    ASSERT_TRUE(InitApplication());
    DoneApplication();
    // One pair for each step of Avvio after AvviaDBMonitor, which runs before the splash exists:
    // 26 steps less one give 25 pairs. A repeated pair is a step that brings no new caption, as
    // the five at 70 from ConnettiDatabase to SalvaImpostazioniSuDisco. Captions must match to the
    // character, double spaces included.
    const std::vector<std::pair<QString, int>> atteso = {
        {"Caricamento opzioni in corso...", 20},
        {"Caricamento opzioni in corso...", 20},
        {"Check connessione al server in corso...", 30},
        {"Connessione al server  in corso...", 40},
        {"Creazione tabella locks", 50},
        {"Verifica database: ", 60},
        {"Verifica database: ", 60},
        {"Connessione al database: ", 70},
        {"Connessione al database: ", 70},
        {"Connessione al database: ", 70},
        {"Connessione al database: ", 70},
        {"Connessione al database: ", 70},
        {"Backup database in corso...", 75},
        {"Creazione tabella versione applicazione in corso...", 78},
        {"Creazione tabella versione applicazione in corso...", 78},
        {"Creazione tabelle di sistema in corso...", 80},
        {"Lettura file inf: IVA-2025.INF", 85},
        {"Creazione tabelle speciali in corso...", 90},
        {"Creazione tabelle speciali in corso...", 90},
        {"Creazione tabelle di partenza in corso...", 95},
        {"Verifica tabelle da importare in corso.....", 96},
        {"Verifica tabelle da importare in corso.....", 98},
        {"Verifica tabelle da importare in corso.....", 98},
        {"Aggiorna tabelle da internet...", 100},
        {"Aggiorna tabelle da internet...", 100},
    };
    // The loop indexes both lists with the same i, so a difference in length has to stop the test
    // here.
    ASSERT_EQ(Registro.Splash.size(), atteso.size());
    for (size_t i = 0; i < atteso.size(); ++i) {
        EXPECT_EQ(Registro.Splash[i].first, atteso[i].first) << i;
        EXPECT_EQ(Registro.Splash[i].second, atteso[i].second) << i;
    }
}

TEST_F(Applicazione, MenoUnoAlMessaggioUnoFermaLAvvioMaLaChiusuraCorre) {
    // The handler still fills in valid settings on this event, so the -1 alone is what stops
    // start-up.
    Registro.Risposte[MSG_INIT_APP] = -1;
    EseguiApplicazione(Registro.Handler());
    EXPECT_EQ(Registro.Voci, QStringList({"AvviaDBMonitor", "E1"}) + Chiusura);
    // No folder was built and no splash was shown.
    EXPECT_FALSE(QFileInfo::exists(Ambiente.Radice() + "/Castelmora"));
    // The shutdown steps also look for a splash when they are logged, so an empty list shows that
    // none existed then either.
    EXPECT_TRUE(Registro.Splash.empty());
}

// A refusal ends the run where it was raised; shutdown runs in every case.
struct TCasoRifiuto {
    uint32_t Msg;
    QStringList Attese; // what follows the refusal up to shutdown
};

// GoogleTest finds this function through the parameter's type, so it must stay in the same
// namespace; the failure text then names the event instead of dumping the bytes of the struct.
void PrintTo(const TCasoRifiuto& c, std::ostream* os) {
    *os << "evento " << c.Msg;
}

// Applicazione already derives from ::testing::Test, so only the parameter interface is added;
// SetUp and TearDown of the fixture run for each refused event.
class RifiutoEvento : public Applicazione, public ::testing::WithParamInterface<TCasoRifiuto> {};

TEST_P(RifiutoEvento, FermaLaCorsaEPassaPerLaChiusura) {
    const TCasoRifiuto& c = GetParam();
    Registro.Risposte[c.Msg] = -1;
    EseguiApplicazione(Registro.Handler());
    const QString evento = QString("E%1").arg(c.Msg);
    // indexOf gives -1 for an event that was never raised; the assertion below stops there, since
    // mid(0) would otherwise compare the whole log.
    const int pos = static_cast<int>(Registro.Voci.indexOf(evento));
    ASSERT_GE(pos, 0);
    EXPECT_EQ(Registro.Voci.mid(pos + 1), c.Attese + Chiusura);
    // A refusal is an ordinary answer: messages may appear, but none may report it as an
    // exception.
    EXPECT_TRUE(Ambiente.Port->Richieste.empty() || !Ambiente.Port->Contiene("Eccezione"));
}

// Refusals both in start-up and in the main phase. In every case Attese is empty, so shutdown must
// follow the refused event directly. Event 1 has a test of its own, which also checks the folders
// and the splash.
INSTANTIATE_TEST_SUITE_P(Eventi, RifiutoEvento,
                         ::testing::Values(TCasoRifiuto{MSG_PRIMA_LETTURA_INF, {}},
                                           TCasoRifiuto{MSG_INIT_APP_BEFORE_BDE_START, {}},
                                           TCasoRifiuto{MSG_RUN_APP, {}}, TCasoRifiuto{MSG_INIT_PRG, {}},
                                           TCasoRifiuto{MSG_INIT_PRG_DATABASE, {}},
                                           // 13 ends at once: no loop, no saving, no event 12.
                                           TCasoRifiuto{MSG_BEFORE_RUN_PRG, {}}));

TEST_F(Applicazione, UnaSiglaDiDueLettereSiSegnalaSottoInitApplication) {
    // One letter short of the required three: the error is reported under InitApplication, the
    // main phase never begins and event 3 of shutdown still arrives.
    Registro.Sigla = "IV";
    EseguiApplicazione(Registro.Handler());
    EXPECT_TRUE(Ambiente.Port->Contiene("InitApplication"));
    EXPECT_TRUE(Ambiente.Port->Contiene("Lunghezza sigla <> 3"));
    EXPECT_FALSE(Registro.Voci.contains("E2"));
    EXPECT_TRUE(Registro.Voci.contains("E3"));
}

TEST_F(Applicazione, UnPassoCheSollevaFermaLAvvioELoSegnalaSottoInitApplication) {
    // Takes the place of the logging step, so InitLocks itself is absent from the log. The
    // exception must not leave EseguiApplicazione: the runner turns it into a message and an exit
    // code.
    AgganciApplicazione.InitLocks = []() -> bool { throw Exception("tabella locks non creata"); };
    EseguiApplicazione(Registro.Handler());
    EXPECT_TRUE(Ambiente.Port->Contiene("InitApplication"));
    EXPECT_TRUE(Ambiente.Port->Contiene("tabella locks non creata"));
    EXPECT_FALSE(Registro.Voci.contains("EsisteDatabase"));
    EXPECT_FALSE(Registro.Voci.contains("E2"));
    EXPECT_FALSE(IsSplashFormAttiva());
    // Compares the last seven entries, as many as Chiusura has, whatever start-up logged before
    // the failure.
    EXPECT_EQ(Registro.Voci.mid(Registro.Voci.size() - Chiusura.size()), Chiusura);
    // The process ends with an error code; the next run starts from a clean one.
    EXPECT_EQ(CodiceUscitaApplicazione(), 1);
    // An empty hook is passed over, so the second run in this process gets through the step; it
    // must bring the exit code back from 1 to 0.
    AgganciApplicazione.InitLocks = nullptr;
    EseguiApplicazione(Registro.Handler());
    EXPECT_EQ(CodiceUscitaApplicazione(), 0);
}

TEST_F(Applicazione, UnPassoCheRispondeFalsoFermaLAvvioSenzaAltriMessaggi) {
    // False is a quiet stop, unlike an exception: no message under InitApplication and exit code
    // 0, but the same complete shutdown.
    AgganciApplicazione.CheckConnessioneAlServer = [] { return false; };
    EseguiApplicazione(Registro.Handler());
    EXPECT_EQ(CodiceUscitaApplicazione(), 0);
    EXPECT_FALSE(Registro.Voci.contains("CreaConnessioneDatabase"));
    EXPECT_FALSE(Ambiente.Port->Contiene("InitApplication"));
    EXPECT_EQ(Registro.Voci.mid(Registro.Voci.size() - Chiusura.size()), Chiusura);
}

TEST_F(Applicazione, UnSelettoreMancanteSiSegnalaSottoRunApplication) {
    // The program forgets the selector's table id on event 10.
    ImpostaHandlerProgramma([this](uint32_t m, int32_t w, int32_t l, THandleEventParams& p) {
        // The recording handler has to go first: on this event it sets IdRes to 3, and the next
        // line puts it back to 0.
        const int32_t r = Registro.Handler()(m, w, l, p);
        if (m == MSG_INIT_PRG) PrgConf.SelDich.IdRes = 0;
        return r;
    });
    ASSERT_TRUE(InitApplication());
    // The error is reported and turned into false instead of being thrown, so the test can go on
    // to shutdown, which is still due after a failed main phase.
    EXPECT_FALSE(RunApplication());
    DoneApplication();
    EXPECT_TRUE(Ambiente.Port->Contiene("RunApplication"));
    EXPECT_TRUE(Ambiente.Port->Contiene("PrgConf.SelDich.IdRes: non assegnato"));
    EXPECT_FALSE(Registro.Voci.contains("E13"));
}

TEST_F(Applicazione, SenzaPassiRegistratiLAvvioProsegue) {
    // Empties the hooks that SetUp has just filled, so the log can hold only events.
    AgganciApplicazione = TAgganciApplicazione{};
    ImpostaHandlerProgramma(Registro.Handler());
    EXPECT_TRUE(InitApplication());
    EXPECT_TRUE(RunApplication()); // no main window: no loop
    EXPECT_TRUE(DoneApplication());
    // These are exactly the "E" entries of Avvio, Corsa and Chiusura in the same order: events do
    // not depend on which steps are registered.
    EXPECT_EQ(Registro.Voci, QStringList({"E1", "E6", "E5", "E4", "E2", "E10", "E20", "E13", "E50", "E11",
                                          "E12", "E51", "E3"}));
}

TEST_F(Applicazione, LaChiusuraDopoTerminaApplicazioneNonToccaLaFinestraPrincipale) {
    ImpostaHandlerProgramma(Registro.Handler());
    ASSERT_TRUE(InitApplication());
    // Set by hand between start-up and shutdown. DoneApplication must then leave the main window
    // alone but still free the locks, raise event 3 and remove the temporary folders.
    ApplicazioneTerminata = true;
    EXPECT_TRUE(DoneApplication());
    EXPECT_FALSE(Registro.Voci.contains("FreeMainForm"));
    EXPECT_TRUE(Registro.Voci.contains("FreeLocks"));
    EXPECT_TRUE(Registro.Voci.contains("E3"));
    EXPECT_FALSE(PrgConf.Dirs.Temp.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(PrgConf.Dirs.Temp));
    EXPECT_FALSE(QFileInfo::exists(GetDirectoryTempUtente()));
}

TEST_F(Applicazione, IlGestoreRegistraLEventoEPuliscePureQuandoSolleva) {
    ImpostaHandlerProgramma([](uint32_t, int32_t, int32_t, THandleEventParams&) -> int32_t {
        EXPECT_TRUE(UltimoEvento.InEvento);
        throw Exception("guasto");
    });
    THandleEventParams p{};
    // Three different numbers, so that a swap of message and parameters would show. After the
    // throw InEvento is false again, while the message and its parameters remain readable.
    EXPECT_THROW(HandleEventGlobale(94, 7, 3, p), Exception);
    EXPECT_FALSE(UltimoEvento.InEvento);
    EXPECT_EQ(UltimoEvento.Msg, 94u);
    EXPECT_EQ(UltimoEvento.WParam, 7);
    EXPECT_EQ(UltimoEvento.LParam, 3);
}

// Uses no fixture, so there are no hooks and no private folders: without a handler the call must
// return and leave HandleEventGlobale empty.
TEST(ApplicazioneSenzaGestore, NonFaNulla) {
    HandleEventGlobale = nullptr;
    EseguiApplicazione(nullptr);
    EXPECT_FALSE(HandleEventGlobale);
}

} // namespace

// ---------------------------------------------------------------------------
// What the main window shows of the run, and the toolkit's own texts

struct TCasoDatabaseInUso {
    const char* Database;
    const char* Caption;
};

// Runs on the same fixture, once for each database name and the title expected for it.
class DatabaseInUso : public Applicazione, public ::testing::WithParamInterface<TCasoDatabaseInUso> {};

TEST_P(DatabaseInUso, IlTitoloELaBarraDiStatoNominanoIlDatabase) {
    const TCasoDatabaseInUso& c = GetParam();
    // Capturing c by reference works because the parameter outlives the test body. The name is set
    // during start-up, before the title and the status text are made from it.
    AgganciApplicazione.CaricaParametriDatabase = [&c] {
        PrgConf.DBParams.Database = c.Database;
        return true;
    };
    // Reads the name when the runner calls it, so the text carries the database set by the hook
    // above.
    AgganciApplicazione.DescrizioneDatabase = [] {
        return QString("Database in uso: %1 (SQLite, file /dati/x.db)").arg(PrgConf.DBParams.Database);
    };
    ImpostaHandlerProgramma(Registro.Handler());
    ASSERT_TRUE(InitApplication());
    ASSERT_TRUE(RunApplication());
    // RunApplication has returned because the timer closed the window, but the object lives until
    // FreeMainForm; the title and the text must be read before DoneApplication.
    ASSERT_NE(Registro.Main, nullptr);
    EXPECT_EQ(Registro.Main->windowTitle(), c.Caption);
    EXPECT_EQ(Registro.Main->DatabaseInUso,
              QString("Database in uso: %1 (SQLite, file /dati/x.db)").arg(c.Database));
    DoneApplication();
}

// With "Dudadiz" the title stays bare, while another name is added in brackets. The last argument
// uses the database name as the test's name, which GoogleTest accepts only if made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Casi, DatabaseInUso,
    ::testing::Values(TCasoDatabaseInUso{"Dudadiz", "Dichiarazione IVA - 2025"},
                      TCasoDatabaseInUso{"Archivio2",
                                         "Dichiarazione IVA - 2025 [ Database selezionato: Archivio2 ]"}),
    [](const ::testing::TestParamInfo<TCasoDatabaseInUso>& i) { return std::string(i.param.Database); });

TEST_F(Applicazione, DopoLAvvioITestiDelToolkitSonoInItaliano) {
    ImpostaHandlerProgramma(Registro.Handler());
    ASSERT_TRUE(InitApplication());
    // Built after start-up, so its labels come from the translations that InitApplication has put
    // in force.
    QDialogButtonBox bottoni(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close);
    EXPECT_EQ(bottoni.button(QDialogButtonBox::Cancel)->text(), "Annulla");
    EXPECT_EQ(bottoni.button(QDialogButtonBox::Close)->text(), "Chiudi");
    DoneApplication();
}

TEST_F(Applicazione, IlPromemoriaDeiBackupEIntegroSuLinux) {
    // A first start: the settings still ask for the reminder.
    AgganciApplicazione.CaricaImpostazioni = [] {
        PrgConf.Impostazioni.ApplicazioneUtente.RicordaInfoBackup = true;
        return true;
    };
    ImpostaHandlerProgramma(Registro.Handler());
    ASSERT_TRUE(InitApplication());
    DoneApplication();
    ASSERT_TRUE(Ambiente.Port->Contiene("percorsi supplementari di backup"));
    // Start-up may show other requests, so the loop picks the reminder by its text and counts it:
    // it must appear exactly once.
    int promemoria = 0;
    for (const TRichiestaUi& r : Ambiente.Port->Richieste) {
        if (!r.Testo.contains("percorsi supplementari")) continue;
        ++promemoria;
        // Where to act, no sentence left hanging on a colon, and the folder
        // whose disk the copies should avoid.
        EXPECT_TRUE(r.Testo.contains("Strumenti → Impostazioni → Modifica, scheda \"Backup/Ripristino\""))
            << r.Testo.toStdString();
        // Splits on both kinds of line end, so a carriage return does not stay attached to the
        // line; trimming also uncovers a colon followed by spaces.
        for (const QString& riga : r.Testo.split(QRegularExpression("\r?\n")))
            EXPECT_FALSE(riga.trimmed().endsWith(':')) << riga.toStdString();
        // cleanPath drops a trailing slash, so "/x/app/" is looked for as "/x/app." with the full
        // stop right after the name.
        EXPECT_TRUE(r.Testo.contains(QDir::cleanPath(PrgConf.Dirs.App) + ".")) << r.Testo.toStdString();
    }
    EXPECT_EQ(promemoria, 1);
    // The way it names is the one the ribbon offers.
    TRibbon ribbon;
    // Builds the real menu on an empty ribbon and follows the path quoted in the reminder, so
    // renaming the tab, the group or the command without changing the message fails here.
    CreaMenuStrumentiSu(&ribbon);
    TRibbonTab* strumenti = ribbon.GetRibbonTab("Strumenti");
    ASSERT_NE(strumenti, nullptr);
    ASSERT_NE(strumenti->GetGroup("Impostazioni"), nullptr);
    const TBarItem* modifica = ribbon.GetBarItemById(CMD_IMPOSTAZIONI);
    ASSERT_NE(modifica, nullptr);
    EXPECT_EQ(modifica->Caption, "Modifica");
}

namespace {
// Counts the paintings of the watched window and of its children.
struct TContaDisegni : QObject {
    int Disegni = 0;
    // Returning false lets the event go on to the widget: the filter counts paintings without
    // preventing them.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++Disegni;
        return false;
    }
};
} // namespace

// Start-up paints the splash by hand: a call that changes nothing shown paints
// nothing, a change within 50 ms of the last painting waits, and the next call
// after that paints it even when it brings nothing new; a new text leaves the
// progress bar as it was painted.
TEST(SplashAvvio, DipingeSoloICambiamentiEAlPiuOgniCinquantaMillisecondi) {
    CreaSplashForm();
    TSplashForm* splash = GetSplashForm();
    ASSERT_NE(splash, nullptr);
    // Two counters, because a filter receives only the events of the object it is installed on:
    // one for the form, one for the bar.
    TContaDisegni conta, barra;
    splash->installEventFilter(&conta);
    Controllo<QProgressBar>(splash, "ProgressBar")->installEventFilter(&barra);
    // Whether the call painted the window.
    auto dipinge = [&](const std::function<void()>& chiamata) {
        const int prima = conta.Disegni;
        chiamata();
        return conta.Disegni > prima;
    };
    // The pace is set by the test, not left to the machine's speed: with no
    // interval every change paints at once.
    ImpostaIntervalloDisegnoSplash(0);
    EXPECT_TRUE(dipinge([] { SetProgressSplashForm(QStringLiteral("Verifica"), 10, 100); }));
    // Four calls in one measurement: the same caption and value, two texts that are already empty,
    // and 150 out of 100. A painting caused by any of them makes the check fail.
    EXPECT_FALSE(dipinge([] {
        SetProgressSplashForm(QStringLiteral("Verifica"), 10, 100);
        SetDescrSplashForm(QString());
        SetFooterSplashForm(QString());
        // A value outside the range is not shown either.
        SetProgressSplashForm(QStringLiteral("Verifica"), 150, 100);
    }));
    // Taken after the bar has been painted at 10, so the check below shows that the new
    // description did not repaint it.
    const int disegniBarra = barra.Disegni;
    EXPECT_TRUE(dipinge([] { SetDescrSplashForm(QStringLiteral("Tabella 1")); }));
    EXPECT_EQ(barra.Disegni, disegniBarra);
    // Within the interval of that painting, a change waits.
    ImpostaIntervalloDisegnoSplash(3600 * 1000);
    // The interval is 3600 * 1000 ms, one hour, so it cannot run out between two calls even on a
    // slow machine.
    EXPECT_FALSE(dipinge([] { SetDescrSplashForm(QStringLiteral("Tabella 2")); }));
    // Once the interval has passed, the change left unpainted is painted.
    ImpostaIntervalloDisegnoSplash(0);
    // The text is the same as in the previous call, so what gets painted is the change that was
    // left waiting; a comparison with the last text alone would skip it.
    EXPECT_TRUE(dipinge([] { SetDescrSplashForm(QStringLiteral("Tabella 2")); }));
    EXPECT_EQ(Controllo<QLabel>(splash, "LabelDescr")->text(), u"Tabella 2");
    // The interval is set by a free function and not on the form, so the test does not leave its
    // own 0 in force for whatever runs next.
    ImpostaIntervalloDisegnoSplash(-1);
    FreeSplashForm();
}
