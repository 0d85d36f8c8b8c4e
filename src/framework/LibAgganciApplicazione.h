#pragma once
// What the runner and the framework's commands share with the layers above:
// the main window as the framework sees it, the record of hooks each layer
// fills at start-up, and the main window in use. It sits beneath the runner
// (LibApplicazione) and the units the runner calls (the dispatcher, the
// command line), so that these reach the hooks and the window without
// including the runner back.

#include "framework/LibGlobals.h"

#include <QString>

#include <functional>

class QWidget;
class TRibbon;

// What the framework needs of the main window (which a layer above provides).
class TInterfacciaMainForm {
public:
    virtual ~TInterfacciaMainForm() = default;
    // The window itself; it belongs to the main window's owner.
    virtual QWidget* Finestra() = 0;
    // The handler through which the window raises its events (AppHandleEvent).
    virtual void SetHandleEvent(THandleEventCallBack handler) = 0;
    // The ribbon on which the framework adds its "Strumenti" tab; may be nullptr.
    virtual TRibbon* Ribbon() = 0;
    // The maximum length of the taxpayer box EditDichiarante (0: none).
    virtual int MaxLunghezzaDichiarante() const = 0;
    virtual void SetTestoDichiarante(const QString& testo) = 0; // EditDichiarante
    virtual void SetTestoGruppo(const QString& testo) = 0;      // EditGruppo
    // Hides ButtonSelezionaDichiarante.
    virtual void NascondiSelezionaDichiarante() = 0;
    // Checks and opens the taxpayer in the taxpayer box as if the user typed it.
    virtual void ApriDichiaranteDaBox() = 0;
    // The text of the header label LabelHeader.
    virtual QString TestoIntestazione() const = 0;
    // The print-screen hot key on or off.
    virtual void SetPrintScreen(bool attivo) = 0;
    // The status bar's text that names the data database in use and where it lives.
    virtual void SetDatabaseInUso(const QString& testo) = 0;
};

// The routines of other units and layers that start-up, the main phase,
// shutdown and the framework's commands call, named as their owners name them.
// Boolean hooks stop the sequence when they answer false.
struct TAgganciApplicazione {
    // before the splash
    std::function<void()> AvviaDBMonitor;
    std::function<int32_t(const QString& sigla)> GetIdApplicazione;
    std::function<int32_t(const QString& sigla)> GetIdApplicazioneCaf;
    // Once the settings' file is known: a server's connections may open
    // while the splash is being built; the start takes them over later.
    std::function<void()> PreapriConnessioni;
    // with the splash, in the order of start-up
    std::function<bool()> CaricaImpostazioniDaDisco;
    std::function<bool()> CaricaParametriDatabase;
    std::function<bool()> CheckConnessioneAlServer;
    // The session on PrgConf.DBParams, its existence and the server version check.
    std::function<bool()> CreaConnessioneDatabase;
    std::function<bool()> InitLocks;
    std::function<bool()> EsisteDatabase;
    std::function<bool()> CreaDatabase;
    std::function<bool()> ConnettiDatabase;
    std::function<bool()> CreaTabellaImpostazioni;
    std::function<bool()> CaricaImpostazioni;
    std::function<bool()> SalvaImpostazioni;
    std::function<bool()> SalvaImpostazioniSuDisco;
    std::function<QString()> GetDirectoryBackup;
    std::function<void(int modo)> EseguiBackupGiornaliero;
    std::function<bool()> CreaTabellaVersioneApplicazione;
    std::function<bool()> VerificaVersioneApplicazione;
    std::function<bool()> AggiornaTabelleDiSistema;
    std::function<bool(const QString& nomeFileRes)> CreaResInfoList;
    std::function<bool()> CreaTabelleSpeciali;
    std::function<bool()> CreaTabellaInfoPC;
    std::function<bool()> CreaTabelleDiPartenza;
    std::function<void()> AggiornaAnagraficaUnica;
    std::function<void()> AggiornaTabelleDaImportaDati;
    std::function<void()> AggiornaTabellaLookupAnagraficaUnica;
    std::function<void()> AggiornaFileMenuApp;
    std::function<bool()> AggiornaInfoPC;
    // main phase
    std::function<TInterfacciaMainForm*()> CreaMainForm;
    std::function<void(int skin)> SetSkinGlb;
    std::function<bool()> AggiornaInfoApplicazioni;
    // The data database in use with its engine and server or file, for the
    // main window's status bar.
    std::function<QString()> DescrizioneDatabase;
    std::function<void()> CheckAggiornamentoControlliTelematici;
    // shutdown
    std::function<int()> GetNumeroUtentiConnessi;
    std::function<void()> LiberaResInfoList;
    std::function<void()> FreeMainForm;
    std::function<void()> FreeLocks;
    std::function<void()> ChiudiConnessioneDatabase;
    std::function<void()> FreeDBMonitor;
    // framework commands of the ribbon
    std::function<void(int tag)> OpenConfigForm;
    std::function<void(int modo)> CheckUpgrade;
    std::function<void(int modo)> CreaResponsabilitaForm;
    std::function<void()> OpenSuggForm;
    std::function<void()> AggiornaMenuSkin;
    std::function<bool(const QString& a, const QString& oggetto, const QString& testo)> MakeEmail;
    // Starts a command line without waiting (the setup program an update left ready).
    std::function<bool(const QString& comando)> RunPrg;
};

extern TAgganciApplicazione AgganciApplicazione;

// The main window while it exists, else nullptr.
TInterfacciaMainForm* GetMainForm();
// Set by the runner when the main window is created and cleared when it is freed.
void ImpostaMainForm(TInterfacciaMainForm* mainForm);
