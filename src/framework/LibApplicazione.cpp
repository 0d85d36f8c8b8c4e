#include "framework/LibApplicazione.h"

#include "framework/LibAmbiente.h"
#include "framework/LibAppHandleEvent.h"
#include "framework/LibCommandLine.h"
#include "framework/LibConfigurazione.h"
#include "framework/LibDirectory.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibSplashForm.h"

#include <QApplication>
#include <QLocale>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QWidget>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

THandleEventCallBack g_handlerProgramma;
int g_codiceUscita = 0;

// The family's update server, news page, information mailbox and assistance
// page. No such service exists for this build yet: the addresses stay empty,
// which leaves the features that use them (the training videos among them) off.
const QString IndirizzoTabellePredefinito;
const QString IndirizzoNewsPredefinito;
const QString EMailInformazioniPredefinita;
const QString IndirizzoAssistenzaPredefinito;
const QString IndirizzoTrascoPredefinito;

// Raises an event straight to the program (through HandleEventGlobale).
int32_t EventoDiretto(uint32_t msg) {
    THandleEventParams params{};
    return HandleEventGlobale ? HandleEventGlobale(msg, 0, 0, params) : 0;
}

// An empty hook is a step that no layer provides yet: it succeeds.
bool Passo(const std::function<bool()>& f) {
    return !f || f();
}
void Passo(const std::function<void()>& f) {
    if (f) f();
}

void Progresso(const QString& caption, int posizione) {
    SetProgressSplashForm(caption, posizione, 100);
}

void BackupDiAvvio() {
    const TAgganciApplicazione& h = AgganciApplicazione;
    SuggerisciPercorsiBackup(h.GetDirectoryBackup ? h.GetDirectoryBackup() : QString());
    if (h.EseguiBackupGiornaliero) h.EseguiBackupGiornaliero(0);
}

// The format settings of the whole run: the program's texts are Italian
// whatever the workstation's regional settings are.
void ImpostaFormati() {
    QLocale it(QLocale::Italian, QLocale::Italy);
    it.setNumberOptions(QLocale::DefaultNumberOptions);
    QLocale::setDefault(it);
}

// The mandatory identity of the program, in the order it is checked.
void ControllaIdentita() {
    const TPrgConfAppInfo& a = PrgConf.AppInfo;
    const QString nome = QStringLiteral("InitApplication");
    if (a.RootBase.isEmpty()) GeneraEccezione(QStringLiteral("RootBase non assegnato"), nome);
    if (a.RootApp.isEmpty()) GeneraEccezione(QStringLiteral("RootApp non assegnato"), nome);
    if (a.Sigla.isEmpty()) GeneraEccezione(QStringLiteral("Sigla non assegnata"), nome);
    if (a.Titolo.isEmpty()) GeneraEccezione(QStringLiteral("Titolo non assegnato"), nome);
    if (PrgConf.NomeFileRes.isEmpty()) GeneraEccezione(QStringLiteral("Nome file res non assegnato"), nome);
    if (PrgConf.NomeFileSQ.isEmpty()) GeneraEccezione(QStringLiteral("Nome file sq non assegnato"), nome);
    if (a.Sigla.size() != 3) GeneraEccezione(QStringLiteral("Lunghezza sigla <> 3"), nome);
}

void ControllaSelettori() {
    const TPrgConfSelDich& d = PrgConf.SelDich;
    const TPrgConfSelGruppo& g = PrgConf.SelGruppo;
    const auto manca = [](const char* campo) {
        throw Exception(QStringLiteral("PrgConf.") + QString::fromLatin1(campo) +
                        QStringLiteral(": non assegnato"));
    };
    if (d.LabelCaption.isEmpty()) manca("SelDich.LabelCaption");
    if (d.IdRes == 0) manca("SelDich.IdRes");
    if (g.Visibile) {
        if (g.LabelCaption.isEmpty()) manca("SelGruppo.LabelCaption");
        if (g.NomeCampoLinkFRD.isEmpty()) manca("SelGruppo.NomeCampoLinkFRD");
        if (g.IdRes == 0) manca("SelGruppo.IdRes");
    }
    if (d.View.ListaNomeCampi.isEmpty()) manca("SelDich.View.ListaNomeCampi");
    if (d.View.NomeCampoIndice.isEmpty()) manca("SelDich.View.NomeCampoIndice");
    if (d.FiltroCF == tlNone) manca("SelDich.FiltroCF");
    if (d.View.Filtro == 0) manca("SelDich.View.Filtro");
}

bool SalvaImpostazioniTutte() {
    const TAgganciApplicazione& h = AgganciApplicazione;
    const bool a = Passo(h.SalvaImpostazioni);
    const bool b = Passo(h.SalvaImpostazioniSuDisco);
    return a && b;
}

bool EseguiInit() {
    TAgganciApplicazione& h = AgganciApplicazione;

    // Before the splash.
    AzzeraPrgConf();
    Q_UNUSED(QRandomGenerator::global()->generate());
    ImpostaFormati();
    Passo(h.AvviaDBMonitor);
    CheckSchermoEFont();
    if (!CreaContenitoreImmagini()) return false;
    TraduciRisorse();
    FrameworkAvviato = true;
    ImpostaCopyrightPredefinito();
    LeggiInfoAmbiente();

    PrgConf.UpgradeInfo.Build = PrgConf.AppInfo.Build;
    PrgConf.UpgradeInfo.UrlFileTab = IndirizzoTabellePredefinito;
    PrgConf.Web.UrlNews = IndirizzoNewsPredefinito;
    PrgConf.Support.EMailMarketing = EMailInformazioniPredefinita;
    PrgConf.Support.URLTicket = IndirizzoAssistenzaPredefinito;
    PrgConf.UpgradeInfo.UrlFileTrasco = IndirizzoTrascoPredefinito;
    PrgConf.ElencoVariazioniImmobili.IdResTerreni = -1;
    PrgConf.ElencoVariazioniImmobili.IdResFabbricati = -1;
    PrgConf.RintraccioImmobili.IdResTerreni = -1;
    PrgConf.RintraccioImmobili.IdResFabbricati = -1;

    if (EventoDiretto(MSG_INIT_APP) == -1) return false;
    if (h.GetIdApplicazione) PrgConf.AppInfo.IdApplicazione = h.GetIdApplicazione(PrgConf.AppInfo.Sigla);
    if (h.GetIdApplicazioneCaf)
        PrgConf.AppInfo.IdApplicazioneCaf = h.GetIdApplicazioneCaf(PrgConf.AppInfo.Sigla);
    CaricaConfigurazione();
    if (!CheckRootBase()) return false;
    PrgConf.AppInfo.RootInst = GetRootInst();
    if (CheckIstanzaUnica()) return false;
    ControllaIdentita();
    CreaDirectoryApplicazione();
    try {
        ImpostaDirectoryTemp();
    } catch (Exception& e) {
        // A temporary folder the program may not use is the user's to mend:
        // said in plain words, the start ends with an error code.
        ViewMessaggio(e.Messaggio().split(CRLF), QString(), tmErrore);
        e.Comunicata = true;
        throw;
    }
    ImpostaNomiFileConfigurazione();
    Passo(h.PreapriConnessioni);
    MostraSplash();

    // With the splash.
    Progresso(QStringLiteral("Check sistema operativo in corso..."), 0);
    if (!CheckSistemaOperativo()) return false;
    Progresso(QStringLiteral("Attendere chiusura applicazione RWT"), 5);
    ChiudiProgrammaCompagno();
    CheckRisoluzioneSchermo();
    Progresso(QStringLiteral("Caricamento opzioni in corso..."), 20);
    if (!Passo(h.CaricaImpostazioniDaDisco) || !Passo(h.CaricaParametriDatabase)) return false;
    Progresso(QStringLiteral("Check connessione al server in corso..."), 30);
    if (!Passo(h.CheckConnessioneAlServer)) return false;
    Progresso(QStringLiteral("Connessione al server ") + PrgConf.DBParams.Server +
                  QStringLiteral(" in corso..."),
              40);
    if (!Passo(h.CreaConnessioneDatabase)) return false;
    Progresso(QStringLiteral("Creazione tabella locks"), 50);
    if (!Passo(h.InitLocks)) return false;
    Progresso(QStringLiteral("Verifica database: ") + PrgConf.DBParams.Database, 60);
    // Without a database layer there is nothing to create: count it as existing.
    const bool esisteva = !h.EsisteDatabase || h.EsisteDatabase();
    if (!Passo(h.CreaDatabase)) return false;
    Progresso(QStringLiteral("Connessione al database: ") + PrgConf.DBParams.Database, 70);
    if (!Passo(h.ConnettiDatabase) || !Passo(h.CreaTabellaImpostazioni) || !Passo(h.CaricaImpostazioni) ||
        !SalvaImpostazioniTutte())
        return false;
    if (esisteva) {
        Progresso(QStringLiteral("Backup database in corso..."), 75);
        BackupDiAvvio();
    }
    Progresso(QStringLiteral("Creazione tabella versione applicazione in corso..."), 78);
    if (!Passo(h.CreaTabellaVersioneApplicazione) || !Passo(h.VerificaVersioneApplicazione)) return false;
    Progresso(QStringLiteral("Creazione tabelle di sistema in corso..."), 80);
    if (!Passo(h.AggiornaTabelleDiSistema)) return false;
    Progresso(QStringLiteral("Lettura file inf: ") + PrgConf.NomeFileRes, 85);
    if (EventoDiretto(MSG_PRIMA_LETTURA_INF) == -1) return false;
    if (h.CreaResInfoList && !h.CreaResInfoList(PrgConf.NomeFileRes)) return false;
    EventoDiretto(MSG_INIT_VIEW_LISTA_NOME_CAMPI);
    Progresso(QStringLiteral("Creazione tabelle speciali in corso..."), 90);
    if (!Passo(h.CreaTabelleSpeciali)) return false;
    if (h.CreaTabellaInfoPC) h.CreaTabellaInfoPC();
    if (EventoDiretto(MSG_INIT_APP_BEFORE_BDE_START) == -1) return false;
    Progresso(QStringLiteral("Creazione tabelle di partenza in corso..."), 95);
    if (!Passo(h.CreaTabelleDiPartenza)) return false;
    Progresso(QStringLiteral("Verifica tabelle da importare in corso....."), 96);
    Passo(h.AggiornaAnagraficaUnica);
    Progresso(QStringLiteral("Verifica tabelle da importare in corso....."), 98);
    Passo(h.AggiornaTabelleDaImportaDati);
    Passo(h.AggiornaTabellaLookupAnagraficaUnica);
    Progresso(QStringLiteral("Aggiorna tabelle da internet..."), 100);
    Passo(h.AggiornaFileMenuApp);
    if (!esisteva) {
        Progresso(QStringLiteral("Backup database in corso..."), 75);
        BackupDiAvvio();
    }

    if (h.AggiornaInfoPC) h.AggiornaInfoPC();
    FreeSplashForm();
    QCoreApplication::processEvents();
    return true;
}

bool EseguiRun() {
    TAgganciApplicazione& h = AgganciApplicazione;
    if (EventoDiretto(MSG_RUN_APP) == -1) return false;
    if (h.CreaMainForm) ImpostaMainForm(h.CreaMainForm());
    if (h.SetSkinGlb) h.SetSkinGlb(PrgConf.Impostazioni.Utente.CurrentSkin);
    if (EventoDiretto(MSG_INIT_PRG) == -1) return false;
    if (EventoDiretto(MSG_INIT_PRG_DATABASE) == -1) return false;
    ControllaSelettori();
    if (GetMainForm()) GetMainForm()->SetHandleEvent(&AppHandleEvent);
    InizializzaMainForm();
    // Which store this workstation works on must be visible: offices run
    // the embedded file and a shared server side by side.
    FormattaCaptionMainForm(PrgConf.DBParams.Database);
    if (GetMainForm() && h.DescrizioneDatabase) GetMainForm()->SetDatabaseInUso(h.DescrizioneDatabase());
    if (h.AggiornaInfoApplicazioni) h.AggiornaInfoApplicazioni();
    CreaMenuStrumenti();
    AddMenuVideo();
    QWidget* finestra = GetMainForm() ? GetMainForm()->Finestra() : nullptr;
    if (finestra) {
        finestra->show();
        finestra->repaint();
        finestra->raise();
        finestra->activateWindow();
    }
    LeggiParametriCommandLine();
    if (!PrgConf.CommandLine.ExpoQuilvo) {
        TPrgConfImpostazioniApplicazioneUtente& u = PrgConf.Impostazioni.ApplicazioneUtente;
        if (PrgConf.SelDich.EditTextValue.isEmpty()) {
            PrgConf.SelDich.EditTextValue = u.UltimoCF;
            if (GetMainForm()) GetMainForm()->SetTestoDichiarante(u.UltimoCF);
        }
        if (PrgConf.SelGruppo.EditTextValue.isEmpty()) {
            PrgConf.SelGruppo.EditTextValue = u.UltimoGruppo;
            if (GetMainForm()) GetMainForm()->SetTestoGruppo(u.UltimoGruppo);
        }
    }
    if (InviaEventoApp(MSG_BEFORE_RUN_PRG, 0, 0) == -1) return false;
    InviaEventoApp(MSG_INIT_SQ_FORM, 0, 0);
    InviaEventoApp(MSG_RUN_PRG, 0, 0);
    if (PrgConf.SelDich.DisabilitaListaCampi && GetMainForm()) GetMainForm()->NascondiSelezionaDichiarante();
    if (PrgConf.CommandLine.ExpoQuilvo) {
        InviaEventoApp(MSG_ESPORTAZIONE_BATCH, 0, 0);
    } else {
        Passo(h.CheckAggiornamentoControlliTelematici);
        ApriDichiaranteDaCommandLine();
        // The loop ends when the last window closes; without a main window there is nothing to wait for.
        if (finestra && finestra->isVisible()) {
#ifdef __GLIBC__
            // What the start read and let go of (definitions, tables, the
            // pages of the checks) would otherwise stay with the process
            // for as long as it waits for the user.
            malloc_trim(0);
#endif
            QApplication::exec();
        }
    }
    SalvaImpostazioniTutte();
    RunTerminato = true;
    InviaEventoApp(MSG_DONE_PRG, 0, 0);
    return true;
}

void BackupInUscita() {
    const TAgganciApplicazione& h = AgganciApplicazione;
    if (ApplicazioneTerminata || !PrgConf.Impostazioni.Globale.BackupUscita) return;
    if (!h.GetNumeroUtentiConnessi || !h.EseguiBackupGiornaliero) return;
    if (h.GetNumeroUtentiConnessi() == 1) h.EseguiBackupGiornaliero(2);
}

} // namespace

int32_t HandleEventProgramma(uint32_t Msg, int32_t WParam, int32_t LParam, THandleEventParams& Params) {
    UltimoEvento.Msg = Msg;
    UltimoEvento.WParam = WParam;
    UltimoEvento.LParam = LParam;
    UltimoEvento.InEvento = true;
    struct TFineEvento {
        ~TFineEvento() { UltimoEvento.InEvento = false; }
    } fine;
    return g_handlerProgramma ? g_handlerProgramma(Msg, WParam, LParam, Params) : 0;
}

void ImpostaHandlerProgramma(THandleEventCallBack handler) {
    g_handlerProgramma = std::move(handler);
    HandleEventGlobale = &HandleEventProgramma;
}

bool InitApplication() {
    bool risultato = false;
    try {
        risultato = EseguiInit();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("InitApplication"));
        risultato = false;
        g_codiceUscita = 1;
    }
    if (!risultato) FreeSplashForm();
    return risultato;
}

bool RunApplication() {
    try {
        return EseguiRun();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("RunApplication"));
        return false;
    }
}

bool DoneApplication() {
    TAgganciApplicazione& h = AgganciApplicazione;
    bool risultato = true;
    bool lockLiberati = false;
    try {
        RilasciaSemaforo();
        BackupInUscita();
        RunTerminato = true;
        InviaEventoApp(MSG_FREE_SQ_FORM, 0, 0);
        InviaEventoApp(MSG_DONE_APP, 0, 0);
        FreeSplashForm();
        Passo(h.LiberaResInfoList);
        if (!ApplicazioneTerminata) {
            Passo(h.FreeMainForm);
            ImpostaMainForm(nullptr);
        }
        lockLiberati = true;
        Passo(h.FreeLocks);
        Passo(h.ChiudiConnessioneDatabase);
        Passo(h.FreeDBMonitor);
        FrameworkAvviato = false;
        if (!ApplicazioneTerminata) LiberaContenitoreImmagini();
        EliminaDirectoryTemp();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("DoneApplication"));
        risultato = false;
    }
    if (!lockLiberati) {
        try {
            Passo(h.FreeLocks);
        } catch (...) {
            SegnalaEccezione(QStringLiteral("DoneApplication"));
        }
    }
    ChiudiIstanzaUnica();
    return risultato;
}

int CodiceUscitaApplicazione() {
    return g_codiceUscita;
}

void EseguiApplicazione(THandleEventCallBack handler) {
    if (!handler) return;
    // A run begins as a fresh process does, even after an earlier run in the
    // same process (the in-process tests start the program twice): messages
    // go to the program's windows again, not to the plain boxes of an ended run.
    RunTerminato = false;
    ApplicazioneTerminata = false;
    g_codiceUscita = 0;
    // Qt's raster engine hands a large enough fill (the splash's busy bar, a
    // gradient) to the threads of the global pool, one per core started the
    // first time, and every one of them is waited for at exit. The program's
    // windows are small and it queues nothing of its own there: one worker
    // spares those starts and ends, which cost more than the fills.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    ImpostaHandlerProgramma(std::move(handler));
    if (InitApplication()) RunApplication();
    DoneApplication();
    if (!PrgConf.LastCommandBeforeExit.isEmpty() && AgganciApplicazione.RunPrg)
        AgganciApplicazione.RunPrg(PrgConf.LastCommandBeforeExit);
}
