/*
 * Turns messages, questions and input prompts into a TRichiestaUi, hands it to UiPort().Mostra and
 * translates the reply for the caller. Button kinds become captions and results through one table;
 * the reply's id is turned back into a result by the button's position in the request. The
 * variants taking text or lines only reshape their arguments and end in ViewMessaggio or
 * ViewQueryMessaggio. Plain messages use a message box when the framework is not running, while
 * questions and inputs go to the port in either case. Error reporting and program termination at
 * the end are built on these same calls.
 */
#include "framework/LibMessaggi.h"

#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUiPort.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

bool FrameworkInEsecuzione() {
    return FrameworkAvviato && !RunTerminato;
}

// A null caption marks a kind that gets no button. CaptionInput is the wording used by input
// prompts; it differs from Caption only for Ok.
struct TDatiBottone {
    const char16_t* Caption;
    const char16_t* CaptionInput;
    int Risultato;
};

// Indexed by TTipoBottone; help and close have no button.
constexpr TDatiBottone DatiBottoni[12] = {
    {u"&Si", u"&Si", mrYes},
    {u"&No", u"&No", mrNo},
    {u"&Ok", u"&OK", mrOk},
    {u"&Annulla", u"&Annulla", mrCancel},
    {u"A&bort", u"A&bort", mrAbort},
    {u"&Riprova", u"&Riprova", mrRetry},
    {u"&Ignora", u"&Ignora", mrIgnore},
    {u"&Tutti", u"&Tutti", mrAll},
    {u"No a tutti", u"No a tutti", mrNoToAll},
    {u"Si a tutti", u"Si a tutti", mrYesToAll},
    {nullptr, nullptr, 0},
    {nullptr, nullptr, 0},
};

// The custom buttons of a question, the default among them and the caption
// replacements. The default is the index of the button actually added, so a
// help or close kind earlier in the array cannot shift it onto another button.
void AggiungiBottoni(TRichiestaUi& r, const TArrayBottoni& bottoni, TTipoBottone bottoneDefault,
                     const QStringList& captions, bool inInput) {
    // The size taken before push_back is the index the button is about to get: with help, tbSi,
    // tbNo and default tbNo, help is skipped, tbSi gets 0 and tbNo gets 1, so BottoneDefault is 1.
    // A default that is not among the added buttons leaves BottoneDefault as the request had it.
    for (TTipoBottone b : bottoni) {
        const QString caption = CaptionBottone(b, inInput);
        if (caption.isEmpty()) continue;
        if (b == bottoneDefault) r.BottoneDefault = static_cast<int>(r.Bottoni.size());
        r.Bottoni.push_back(TBottoneUi{caption, RisultatoBottone(b)});
    }
    // Replacements go by position among the buttons added, not by position in bottoni, so a
    // skipped kind uses up no caption. Surplus captions are ignored and buttons beyond the list
    // keep the table's wording.
    for (qsizetype i = 0; i < captions.size() && i < static_cast<qsizetype>(r.Bottoni.size()); ++i)
        r.Bottoni[static_cast<size_t>(i)].Caption = captions.at(i);
}

// Button ids run upwards from ID_PRIMO_BOTTONE in the order of r.Bottoni: ID_PRIMO_BOTTONE + 2 is
// the third button. An id outside that range gives mrNone, so r must be the same request that was
// shown.
int RisultatoDaId(const TRichiestaUi& r, int id) {
    const int indice = id - ID_PRIMO_BOTTONE;
    if (indice < 0 || indice >= static_cast<int>(r.Bottoni.size())) return mrNone;
    return r.Bottoni[static_cast<size_t>(indice)].Risultato;
}

} // namespace

QString HeadingMessaggio(TTipoMessaggio tipo) {
    switch (tipo) {
    case tmAttenzione:
        return QStringLiteral("Attenzione");
    case tmErrore:
        return QStringLiteral("Errore");
    case tmInformazione:
        return QStringLiteral("Informazione");
    case tmConferma:
        return QStringLiteral("Conferma");
    default:
        return QString();
    }
}

uint32_t FlagIconaMessaggio(TTipoMessaggio tipo) {
    switch (tipo) {
    case tmAttenzione:
        return MB_ICONEXCLAMATION;
    case tmErrore:
        return MB_ICONSTOP;
    case tmInformazione:
        return MB_ICONINFORMATION;
    case tmConferma:
        return MB_ICONQUESTION;
    default:
        return 0;
    }
}

QString CaptionBottone(TTipoBottone bottone, bool inInput) {
    // Checked before the table is indexed. The empty string is also what makes AggiungiBottoni
    // skip a kind.
    if (bottone > tbChiudi) return QString();
    const TDatiBottone& d = DatiBottoni[bottone];
    const char16_t* c = inInput ? d.CaptionInput : d.Caption;
    return c ? QString::fromUtf16(c) : QString();
}

int RisultatoBottone(TTipoBottone bottone) {
    return bottone > tbChiudi ? 0 : DatiBottoni[bottone].Risultato;
}

// Returns the state of the check box, and false when none was asked for, when the message box
// stands in for the port, or when showing fails.
bool ViewMessaggio(const QStringList& righe, const QString& caption, TTipoMessaggio tipo, bool dettaglio,
                   const QString& footer, const QString& checkBox) {
    const QString testo = righe.join(CRLF);
    QString titolo = caption;
    if (titolo.isEmpty()) titolo = PrgConf.AppInfo.Titolo;
    if (titolo.isEmpty()) titolo = NomeEseguibile();

    if (!FrameworkInEsecuzione()) {
        // The message box carries only text, title and icon: the detail button, footer and check
        // box are dropped.
        MostraMessageBox(testo, titolo, FlagIconaMessaggio(tipo) | MB_TOPMOST);
        return false;
    }
    try {
        TRichiestaUi r;
        r.Tipo = TTipoRichiesta::Messaggio;
        r.Caption = titolo;
        r.Testo = testo;
        r.Heading = HeadingMessaggio(tipo);
        r.Icona = tipo;
        r.BottoneOk = true;
        // The only custom button of the request, hence its id is ID_PRIMO_BOTTONE. It is
        // recognised below by that id, so its result of 0 is never used.
        if (dettaglio) r.Bottoni.push_back(TBottoneUi{QStringLiteral("Dettaglio"), 0});
        r.CentraSuMainForm = true;
        r.Footer = footer;
        r.CheckBox = checkBox;
        r.InPrimoPiano = true;
        const TRispostaUi risposta = UiPort().Mostra(r);
        if (dettaglio && risposta.Id == ID_PRIMO_BOTTONE) MostraDettaglio(righe, r.Heading);
        return !checkBox.isEmpty() && risposta.CheckBox;
    } catch (...) {
        // The text is repeated here so that a failure in the port or in the detail view does not
        // lose the message. No exception caught here is passed on to the caller.
        MostraMessageBox(QStringLiteral("Eccezione in ViewMessaggio") + CRLF + testo, titolo,
                         MB_ICONSTOP | MB_TOPMOST);
        return false;
    }
}

bool ViewMessaggioTesto(const QString& testo, const QString& caption, TTipoMessaggio tipo, bool dettaglio,
                        const QString& footer, const QString& checkBox) {
    return ViewMessaggio(QStringList{testo}, caption, tipo, dettaglio, footer, checkBox);
}

int ViewQueryMessaggio(const QString& testo, const QString& caption, TTipoMessaggio tipo,
                       const TArrayBottoni& bottoni, TTipoBottone bottoneDefault, const QStringList& captions,
                       const QString& footer) {
    try {
        TRichiestaUi r;
        r.Tipo = TTipoRichiesta::Domanda;
        r.Caption = caption.isEmpty() ? PrgConf.AppInfo.Titolo : caption;
        r.Testo = testo;
        r.Heading = HeadingMessaggio(tipo);
        r.Icona = tipo;
        r.CommandLink = true;
        AggiungiBottoni(r, bottoni, bottoneDefault, captions, false);
        r.Footer = footer;
        r.InPrimoPiano = true;
        // mrNone stands both for a reply that matches no button and, from the handler below, for
        // an exception; callers cannot tell them apart.
        return RisultatoDaId(r, UiPort().Mostra(r).Id);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ViewQueryMessaggio"), QString());
        return mrNone;
    }
}

int ViewQueryMessaggioTesto(const QString& testo, const QString& caption, TTipoMessaggio tipo,
                            const TArrayBottoni& bottoni, TTipoBottone bottoneDefault,
                            const QString& footer) {
    return ViewQueryMessaggio(testo, caption, tipo, bottoni, bottoneDefault, QStringList(), footer);
}

int ViewQueryMessaggioRighe(const QStringList& righe, const QString& caption, TTipoMessaggio tipo,
                            const TArrayBottoni& bottoni, TTipoBottone bottoneDefault,
                            const QString& footer) {
    return ViewQueryMessaggio(righe.join(CRLF), caption, tipo, bottoni, bottoneDefault, QStringList(),
                              footer);
}

int ViewQueryMessaggioRigheCaption(const QStringList& righe, const QString& caption, TTipoMessaggio tipo,
                                   const TArrayBottoni& bottoni, TTipoBottone bottoneDefault,
                                   const QStringList& captions, const QString& footer) {
    return ViewQueryMessaggio(righe.join(CRLF), caption, tipo, bottoni, bottoneDefault, captions, footer);
}

// valore is both the initial content and the result.
int ViewInputMessaggio(const QString& testo, const QString& caption, QString& valore, TInputType tipoInput,
                       const QStringList& elementi, TTipoMessaggio tipo, const TArrayBottoni& bottoni,
                       TTipoBottone bottoneDefault, const QStringList& captions, const QString& footer) {
    try {
        TRichiestaUi r;
        r.Tipo = TTipoRichiesta::Input;
        r.Caption = caption.isEmpty() ? PrgConf.AppInfo.Titolo : caption;
        r.Testo = testo;
        r.Valore = valore;
        r.TipoInput = tipoInput;
        r.Elementi = elementi;
        r.Heading = HeadingMessaggio(tipo);
        r.Icona = tipo;
        AggiungiBottoni(r, bottoni, bottoneDefault, captions, true);
        r.Footer = footer;
        const TRispostaUi risposta = UiPort().Mostra(r);
        const int risultato = RisultatoDaId(r, risposta.Id);
        // Any button of the request stores the typed value, Annulla included, so the caller has to
        // look at the result before using it. A reply matching no button leaves valore unchanged.
        if (risultato != mrNone) valore = risposta.Valore;
        return risultato;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ViewInputMessaggio"), QStringList{QString()});
        return mrNone;
    }
}

// ---------------------------------------------------------------------------
// Errors without an exception, and the end of the run

void SegnalaErrore(uint8_t modo, const QStringList& righe, const QString& nomeFunzione) {
    // modo 0 ignores the error, 1 shows it and returns, and any other value goes to
    // GeneraEccezioneRighe.
    if (modo == 0) return;
    if (modo == 1) {
        const QString testo = nomeFunzione.isEmpty() ? righe.join(CRLF)
                                                     : QStringLiteral("Nome funzione : ") + nomeFunzione +
                                                           CRLF + righe.join(CRLF);
        ViewMessaggioTesto(testo, QString(), tmErrore);
        return;
    }
    GeneraEccezioneRighe(righe, nomeFunzione);
}

void TerminaApplicazione(bool chiedi, const QString& domanda) {
    // A repeated call returns quietly instead of throwing again.
    if (ApplicazioneTerminata) return;
    if (chiedi) {
        // Only an explicit No keeps the program running: mrNone goes on to terminate, as Si does.
        if (ViewQueryMessaggioTesto(domanda, QString(), tmConferma, {tbSi, tbNo}, tbSi) == mrNo) return;
    } else {
        ViewMessaggioTesto(QStringLiteral("Applicazione terminata"), QString(), tmInformazione);
    }
    // Every running event loop returns; the runner's shutdown reads the flag.
    if (QCoreApplication::instance()) QCoreApplication::exit(0);
    // Set before the throw, so that code run while the exception unwinds already sees the program
    // as terminated.
    ApplicazioneTerminata = true;
    // Leaves the caller's work at once, since asking the event loop to exit does not interrupt the
    // function now running.
    throw EAbort(QStringLiteral("Applicazione terminata"));
}
