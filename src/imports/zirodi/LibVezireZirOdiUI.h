#pragma once
// The calling side of the companion desktop program DuridaZE: the records of
// its commands, the three command senders and the checks of its answers.
// Commands travel through the platform's client (ProgrammaCompagno()), which
// on this system answers that the program is not supported: the senders then
// return false after telling the user so.

#include "platform/LibProgrammaCompagno.h"

#include <QChar>
#include <QString>

#include <cstdint>

// The commands the companion understands, and the version every sender uses.
constexpr int32_t VEZIRE_ELENCO_OPERAZIONI = 10100;
constexpr int32_t VEZIRE_APRI_FORM_ANAGRAFICA = 10400;
constexpr int32_t VEZIRE_APRI_FORM_CREDENZIALI = 10700;
constexpr int32_t VEZIRE_APRI_FORM_IMPORTAZIONE_DA_TELEMATICO = 11000;
constexpr int32_t VEZIRE_VERSIONE = 1;

enum TSelezioneCredenzialiZirOdi : int {
    scdcCredenziali,
    scdcCredenziali_Conto,
    scdcCredenziali_Conto_Telemaco,
    scdcCredenziali_Conto_Bilancio_XBRL,
};

struct TZirOdiUIAnagParam {
    int32_t IdAnagrafica = 0;
    QChar TipoPersona;
    QChar TipoCodiceFiscale;
    QString CodiceFiscale;
    QString Nome;
    QString Cognome;
};

struct TZirOdiUICredParam {
    TSelezioneCredenzialiZirOdi Selezione = scdcCredenziali;
    QString CodCliente;
    QString Caption;
    QString Identificativo;
    QString Esito;
};

struct TZirOdiUITelemParam {
    QString Path;
};

// The text of a result code (of a send, or of a reply message's WParam);
// "Vezire UI result: Errore sconosciuto" for a code the companion does not define.
QString TestoRisultatoVezire(int32_t codice);
// The text of a reply's Esito; empty for a code the companion does not define.
QString TestoEsitoVezire(int32_t esito);

// 0 is success; any other code shows primaRiga and the code's text (kind
// "Informazione") and is a failure.
bool ControllaRisultatoVezire(int32_t codice, const QString& primaRiga);
// Esito 0 is success; any other shows "", "Esito: " + its text and
// "Valore: " + ValoreStr (kind "Informazione") and is a failure.
bool ControllaEsitoVezire(const TVezireOut& risposta);

// The commands as they are sent (tests and the senders build them here).
TVezireIn ComandoAnagrafica(const TZirOdiUIAnagParam& param);
// False for a Selezione outside the enumeration.
bool ComandoCredenziali(const TZirOdiUICredParam& param, TVezireIn& comando);
TVezireIn ComandoImportazioneDaTelematico(const TZirOdiUITelemParam& param);

// The senders: the command goes out with a header naming the window that is
// to receive the reply. True only when the client sent it and accepted it
// (result code 0); a refusal is shown to the user, an exception reported
// under the sender's name.
bool ApriFormAnagrafica(uint32_t finestra, const TZirOdiUIAnagParam& param);
bool ApriFormCredenziali(uint32_t finestra, const TZirOdiUICredParam& param);
bool ApriFormImportazioneDaTelematico(uint32_t finestra, const TZirOdiUITelemParam& param);
