/*
 * Builds the commands for the companion program, sends them and turns its numeric answers into
 * text for the user. Each sender has a command function fill a TVezireIn from its parameter record
 * and hands it to Invia, which adds the header and then checks first whether the client delivered
 * the command and next the result code in the header. A sender's true means that the command was
 * accepted, not that it was carried out: the reply comes later and is judged by
 * ControllaEsitoVezire. No state is kept here between calls, and an exception inside a sender ends
 * as a report and false.
 */
#include "imports/zirodi/LibVezireZirOdiUI.h"

#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"

#include <QStringList>

namespace {

// Sends the command through the client; a refusal of the client itself (the
// companion not supported, not reachable) is shown with its reason.
bool Invia(uint32_t finestra, const TVezireIn& comando, const QString& funzione) {
    TProgrammaCompagno& client = ProgrammaCompagno();
    TIntestazioneVezire intestazione;
    intestazione.Numero = client.NumeroIntestazione();
    intestazione.Finestra = finestra;
    // Starts from the success code: whatever stands in this field after the send decides the
    // outcome below.
    intestazione.Risultato = 0;
    const TEsitoServizio esito = client.Invia(intestazione, comando);
    const QString primaRiga = QStringLiteral("Funzione: ") + funzione;
    // The client's own message comes first and the text of the header code stands in when it is
    // empty. If that code is still 0 the user reads "Errore sconosciuto", because 0 has no case in
    // TestoRisultatoVezire.
    if (!esito.Riuscito) {
        ViewMessaggio({primaRiga, esito.Messaggio.isEmpty() ? TestoRisultatoVezire(intestazione.Risultato)
                                                            : esito.Messaggio},
                      QString(), tmInformazione);
        return false;
    }
    return ControllaRisultatoVezire(intestazione.Risultato, primaRiga);
}

} // namespace

// Has a text for every number, 0 included, so success must be ruled out before the call.
QString TestoRisultatoVezire(int32_t codice) {
    switch (codice) {
    case 10:
        return QStringLiteral("(SYN_UI_RST) Errore non gestito durante l’esecuzione del comando");
    case 20:
        return QStringLiteral("(SYN_UI_RST) Comando LParam non gestito");
    case 21:
        return QStringLiteral("(SYN_UI_RST) Versione VezireMessage obsoleta");
    case 22:
        return QStringLiteral("(SYN_UI_RST) Versione VezireMessage più recente");
    case 30:
        return QStringLiteral("(SYN_UI_RST) Lettura dell’oggetto VezireMessage non riuscita");
    case 31:
        return QStringLiteral("(SYN_UI_RST) Scrittura dell’oggetto VezireMessage non riuscita");
    default:
        return QStringLiteral("Vezire UI result: Errore sconosciuto");
    }
}

// The numbers overlap with those of TestoRisultatoVezire but differ in meaning: 30 is invalid
// parameters here and a failed read of the message there. A code must go to the function of its
// own kind.
QString TestoEsitoVezire(int32_t esito) {
    switch (esito) {
    case 10:
        return QStringLiteral("(SYN_UI_ESITO) Errore non gestito durante l’esecuzione del comando");
    case 20:
        return QStringLiteral("(SYN_UI_ESITO) Comando VezireMessage non gestito");
    case 21:
        return QStringLiteral("(SYN_UI_ESITO) Versione obsoleta del comando chiamante");
    case 22:
        return QStringLiteral("(SYN_UI_ESITO) Versione più recente del comando chiamante");
    case 30:
        return QStringLiteral("(SYN_UI_ESITO) Parametri VezireMessage non validi");
    case 40:
        return QStringLiteral("(SYN_UI_ESITO) Lettura del file di input non riuscita");
    case 41:
        return QStringLiteral("(SYN_UI_ESITO) Struttura del file di input non compatibile");
    case 50:
        return QStringLiteral("(SYN_UI_ESITO) Scrittura del file di output non riuscita");
    default:
        return QString();
    }
}

bool ControllaRisultatoVezire(int32_t codice, const QString& primaRiga) {
    if (codice == 0) return true;
    ViewMessaggio({primaRiga, TestoRisultatoVezire(codice)}, QString(), tmInformazione);
    return false;
}

// An unknown code, say 99, leaves nothing after "Esito: ", so the "Valore: " line is then the only
// detail the user gets.
bool ControllaEsitoVezire(const TVezireOut& risposta) {
    if (risposta.Esito == 0) return true;
    ViewMessaggio({QString(), QStringLiteral("Esito: ") + TestoEsitoVezire(risposta.Esito),
                   QStringLiteral("Valore: ") + risposta.ValoreStr},
                  QString(), tmInformazione);
    return false;
}

TVezireIn ComandoAnagrafica(const TZirOdiUIAnagParam& param) {
    TVezireIn c;
    c.Comando = VEZIRE_APRI_FORM_ANAGRAFICA;
    c.Versione = VEZIRE_VERSIONE;
    // The id travels as a number and the text stays unset when there is one. With id 0, person
    // type F, code type P and code X, ValoreStr becomes "#TPER=F#TCF=P#CF=X". Nome and Cognome are
    // not sent.
    c.Valore = param.IdAnagrafica;
    // Without a registry id the companion finds the card by its code.
    if (param.IdAnagrafica == 0 && !param.CodiceFiscale.isEmpty())
        c.ValoreStr = QStringLiteral("#TPER=") + param.TipoPersona + QStringLiteral("#TCF=") +
                      param.TipoCodiceFiscale + QStringLiteral("#CF=") + param.CodiceFiscale;
    return c;
}

bool ComandoCredenziali(const TZirOdiUICredParam& param, TVezireIn& comando) {
    // Emptied first, so nothing of an earlier command survives in the caller's record. After a
    // false return it holds the command, version and caption but no valid selection, and must not
    // be sent.
    comando = TVezireIn{};
    comando.Comando = VEZIRE_APRI_FORM_CREDENZIALI;
    comando.Versione = VEZIRE_VERSIONE;
    comando.ValoreStr = param.Caption;
    switch (param.Selezione) {
    case scdcCredenziali:
        comando.Valore = 100;
        break;
    case scdcCredenziali_Conto:
        comando.Valore = 200;
        break;
    case scdcCredenziali_Conto_Telemaco:
        comando.Valore = 210;
        break;
    case scdcCredenziali_Conto_Bilancio_XBRL:
        comando.Valore = 220;
        // The command has one text field, so for this selection the identifier takes the place of
        // the caption set above.
        comando.ValoreStr = param.Identificativo;
        break;
    default:
        return false;
    }
    return true;
}

// The parameter has no name because nothing of it is sent: Path is filled from the reply, in
// TZirOdiUIForm::Chiudi.
TVezireIn ComandoImportazioneDaTelematico(const TZirOdiUITelemParam&) {
    TVezireIn c;
    c.Comando = VEZIRE_APRI_FORM_IMPORTAZIONE_DA_TELEMATICO;
    c.Versione = VEZIRE_VERSIONE;
    c.Valore = 0;
    return c;
}

bool ApriFormAnagrafica(uint32_t finestra, const TZirOdiUIAnagParam& param) {
    // Declared outside the try so that the handler can still report its ValoreStr, which is unset
    // if building the command was what threw.
    TVezireIn comando;
    try {
        comando = ComandoAnagrafica(param);
        return Invia(finestra, comando, QStringLiteral("ApriFormAnagrafica"));
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ApriFormAnagrafica"),
                              {QStringLiteral("IdAnagrafica: ") + QString::number(param.IdAnagrafica),
                               QStringLiteral("Valore str: ") + comando.ValoreStr});
        return false;
    }
}

bool ApriFormCredenziali(uint32_t finestra, const TZirOdiUICredParam& param) {
    try {
        TVezireIn comando;
        // A selection without a code stops here with a message, before any header number is asked
        // for.
        if (!ComandoCredenziali(param, comando)) {
            ViewMessaggio({QStringLiteral("Funzione: ApriFormCredenziali"),
                           QStringLiteral("Parametro credenziali non valido")},
                          QString(), tmInformazione);
            return false;
        }
        return Invia(finestra, comando, QStringLiteral("ApriFormCredenziali"));
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ApriFormApriFormCredenziali"), {});
        return false;
    }
}

bool ApriFormImportazioneDaTelematico(uint32_t finestra, const TZirOdiUITelemParam& param) {
    try {
        return Invia(finestra, ComandoImportazioneDaTelematico(param),
                     QStringLiteral("ApriFormImportazioneDaTelematico"));
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ApriFormImportazioneDaTelematico"), {});
        return false;
    }
}
