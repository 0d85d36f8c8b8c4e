#pragma once
// What the VAT program calls that lives in other rooms of the system: the
// print run, the filing writers, the masks' callbacks, the archive
// administration, the imports and the carry-over. Each entry is a slot that
// the layer owning the routine fills at start-up (or a test fills with a
// fake). A command whose slot is empty reaches FunzioneNonDisponibile, the
// one place that tells the user the function is not in this version yet; a
// step the program runs by itself (start-up import, carry-over) whose slot is
// empty is skipped without a word, so that nothing is lost and nobody is
// bothered at every start.

#include "framework/LibGlobals.h"

#include <QString>

#include <functional>
#include <vector>

struct TServiziIva {
    // Program commands.
    std::function<void()> StampaModelloIva;             // 305, print run of the official form
    std::function<void()> createlematicoiva;            // 307, filing file of the supply "IVA25"
    std::function<void()> RicalcoloIntercalare;         // 311, recalculation of the modules
    std::function<void()> verificatramitetelematicoiva; // 1305, test filing file checked by the agency
    std::function<void()> createlematicoiva_26;         // 1309, IVA 26 filing file
    std::function<void()> StampaModelloIva26;           // 1310, print run of model IVA 26
    std::function<void()> VerificaAcconti;              // 1314, VAT advances in the F24 archive

    // The callbacks the quadro openers hand to the mask engine; an empty one
    // opens the mask with the engine's own behaviour only.
    THandleEventCallBack CallbackFrontespizio;
    THandleEventCallBack CallbackIntercalare;
    THandleEventCallBack CallbackVX;
    THandleEventCallBack CallbackProspetto;
    THandleEventCallBack CallbackIva74bis;
    THandleEventCallBack CallbackVD;

    // The event handler's own calls.
    std::function<void(const QString& codice)> ModificaAnagraficaUnica; // 95
    // The four carry-over steps of a new table (151, 180), in order.
    std::function<void(int idRes)> TrascoAnagraficaAltro;
    std::function<void(int idRes)> ripresadati;
    std::function<void(int idRes)> RicostuisciStatusCompletoByIdFile;
    std::function<void(int idRes, const std::vector<int>& idResVuoti)> ConvertiStatoSQAnnoPrecedente;
    // The family's generic start-up import from the accounting programs.
    std::function<void()> ImportazioneFromContabilitaGenerica;
    // The ASCII interchange import of one file: the return data (kind 2) and
    // the registry data (kinds 0 and 500). True when the file was imported.
    std::function<bool(const QString& nomeFile, int tipo)> RipresaDaAscii;
    std::function<bool(const QString& nomeFile, int tipo)> RipresaDaAsciiPerAU;

    // Common commands.
    std::function<void(const QString& tabella, const QString& campoChiave)> ViewEditDBGridForm; // 9009, 9350
    std::function<void(int modo)> ElencoAnagraficheInserite;                                    // 9100, 9102
    std::function<void()> ControlloElementi;                                                    // 9204
    std::function<void()> RenameDichForm;                                                       // 9205
    std::function<void()> CambiaDatabase;                                                       // 9206
    std::function<void()> ApriAnagraficaUnica;                                                  // 9300
    std::function<void()> ApriAnagraficaUnicaAltro;                                             // 9301
    std::function<void()> SchedaSocieta;                                                        // 9302
    std::function<void()> CreateDeleteDichForm;                                                 // 9303
    std::function<void()> CreateDeleteAnagUnicaForm;                                            // 9304
    std::function<void()> OpenEsportaDichForm;                                                  // 9406
    std::function<void()> CreateImportDichForm;                                                 // 9407
    std::function<void()> OpenFormAscii;                                                        // 9600
    std::function<void()> RegistroTelematico;                                                   // 9702
    std::function<void()> ApriStatoInvii;                                                       // 9712
    std::function<void()> ElaboraRicevuteEntratel;                                              // 9715
    std::function<void()> PrelevaRicevute;                                                      // 9728
    std::function<void()> ConnettiCorrivoSuite;                                                 // 9729
    std::function<void()> AvviaCorrivoSuite;                                                    // 9730
    std::function<void()> OpenStampePersForm;                                                   // 19906
    // The transmission program: its installation folder (empty: not
    // installed) and the edition text of its version file.
    std::function<QString()> GetPathCorrivoSuite;
    std::function<QString()> GetVersioneCorrivoSuite;
};

// The slots, with the routines this build has already filled in.
extern TServiziIva ServiziIva;
// Puts every slot back as the build fills it (tests).
void AzzeraServiziIva();

// The message of a function not in this version yet: "Funzione non ancora
// disponibile in questa versione", the function's name beneath, kind
// "Attenzione", the program title as caption.
inline const QString MSG_FUNZIONE_NON_DISPONIBILE =
    QStringLiteral("Funzione non ancora disponibile in questa versione");
void FunzioneNonDisponibile(const QString& funzione);

// A quadro whose table or mask is not among this version's definitions:
// "Il quadro non è ancora disponibile in questa versione.",
// then the quadro's name and its table id, kind "Attenzione".
void QuadroNonDisponibile(int idRes, const QString& nomeQuadro);

// Runs the slot, or tells the user the function is not available.
void EseguiServizio(const std::function<void()>& servizio, const QString& funzione);
