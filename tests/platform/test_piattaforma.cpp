// The stand-ins for Windows-only services: on this system every one answers
// that it is not supported, in Italian and without touching anything; a fake
// installed in its place receives the calls, and the system's own comes back
// when the fake goes.

#include "support/PiattaformaFinta.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Checks the platform services from two sides. A table of rows calls the unsupported
// implementations directly: each row wraps one call in a lambda that returns a TEsitoServizio, and
// one parameterised body judges the answer. Two plain tests go through the accessors, such as
// UnitaRete() and AutomazioneTrasmissione(), and find out by dynamic_cast which implementation
// they give. An accessor gives whatever is installed at that moment, so a fake must be gone before
// a later check looks for the system's own.
struct TCasoNonSupportato {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores only.
    const char* Nome;
    // Held as a function so that the call runs inside the test body and not while the table is
    // being built; a row can also prepare its arguments and inspect them afterwards.
    std::function<TEsitoServizio()> Chiamata;
    const char* Testo; // what the answer's message says
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// the type. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const TCasoNonSupportato& c, std::ostream* os) {
    *os << c.Nome;
}

// Carries no state: it ties the row type to the parameterised body, which reads its row with
// GetParam().
class NonSupportati : public ::testing::TestWithParam<TCasoNonSupportato> {};

} // namespace

// Judges the answer alone, since that is all a lambda can hand back. A row whose call also has an
// out-parameter empties Messaggio when that parameter is wrong, so such an error appears here as a
// failed text check with a right code.
TEST_P(NonSupportati, RispondeCheNonESupportato) {
    const TEsitoServizio e = GetParam().Chiamata();
    EXPECT_FALSE(e.Riuscito);
    EXPECT_EQ(e.Codice, CODICE_NON_SUPPORTATO);
    EXPECT_TRUE(e.Messaggio.contains(QString::fromUtf8(GetParam().Testo))) << e.Messaggio.toStdString();
    EXPECT_TRUE(e.Messaggio.contains(QStringLiteral("su questo sistema"))) << e.Messaggio.toStdString();
}

// Rows build their own temporary objects and do not use the accessors, so an installed fake could
// not change their result. The last argument turns Nome into the test name, for example
// Piattaforma/NonSupportati.RispondeCheNonESupportato/MappaUnita.
INSTANTIATE_TEST_SUITE_P(
    Piattaforma, NonSupportati,
    ::testing::Values(
        TCasoNonSupportato{"MappaUnita",
                           [] { return TUnitaReteNonSupportata().MappaUnita("//server/dati", "Z:"); },
                           "il collegamento di unità di rete non è supportato su questo sistema "
                           "(//server/dati -> Z:)"},
        TCasoNonSupportato{"AbilitaLinkedConnections",
                           [] { return TUnitaReteNonSupportata().AbilitaLinkedConnections(); },
                           "impostazione di Windows non disponibile"},
        TCasoNonSupportato{"MinimizzaFinestra",
                           [] { return TFinestreEsterneNonSupportate().MinimizzaFinestra(4242); },
                           "l'accesso alle finestre di altri programmi non è supportato"},
        TCasoNonSupportato{
            "PostaMessaggio",
            [] { return TFinestreEsterneNonSupportate().PostaMessaggio(4242, 0x0112, 0xF020, 0); },
            "l'accesso alle finestre di altri programmi non è supportato"},
        TCasoNonSupportato{"CreaTrasmissione",
                           [] {
                               // Starts with a text in it, because an empty string could not show
                               // whether Crea() had cleared it or left it alone.
                               QString localPath = QStringLiteral("vecchio");
                               TEsitoServizio e = TAutomazioneTrasmissioneNonSupportata().Crea(localPath);
                               // Passes the error on through the message: an empty text contains
                               // neither of the phrases that the test body looks for.
                               if (!localPath.isEmpty()) e.Messaggio.clear();
                               return e;
                           },
                           "L'interfaccia di automazione di Corrivo Suite non è supportata"},
        TCasoNonSupportato{
            "InizializzaTrasmissione",
            [] { return TAutomazioneTrasmissioneNonSupportata().Inizializza("", "utente", "pw"); },
            "Corrivo Suite"},
        TCasoNonSupportato{
            "ImportaForniture",
            [] { return TAutomazioneTrasmissioneNonSupportata().ImportaForniture("/tmp/x.tel"); },
            "Corrivo Suite"},
        TCasoNonSupportato{"InviaForniture",
                           [] {
                               return TAutomazioneTrasmissioneNonSupportata().InviaForniture("I", "Iva", "x",
                                                                                             "Controllo ok");
                           },
                           "Corrivo Suite"},
        TCasoNonSupportato{"ScaricaRicevute",
                           [] {
                               return TAutomazioneTrasmissioneNonSupportata().ScaricaRicevute(
                                   "I", "Iva", "x;", QDate(2025, 1, 1), QDate(2025, 2, 1));
                           },
                           "Corrivo Suite"},
        TCasoNonSupportato{"DateInvioForniture",
                           [] {
                               // Filled beforehand as in CreaTrasmissione: an answer from before
                               // must not survive a call that was refused.
                               QString risposta = QStringLiteral("vecchia");
                               TEsitoServizio e =
                                   TAutomazioneTrasmissioneNonSupportata().DateInvioForniture("x;", risposta);
                               if (!risposta.isEmpty()) e.Messaggio.clear();
                               return e;
                           },
                           "Corrivo Suite"},
        TCasoNonSupportato{"AvviaCompagno", [] { return TProgrammaCompagnoNonSupportato().Avvia(); },
                           "Il collegamento con il programma DuridaZE non è supportato"},
        TCasoNonSupportato{
            "InviaCompagno",
            [] {
                TIntestazioneVezire h;
                TEsitoServizio e = TProgrammaCompagnoNonSupportato().Invia(h, TVezireIn{11000, 1, 0, {}});
                // The header says the command was not accepted.
                if (h.Risultato == 0) e.Messaggio.clear();
                return e;
            },
            "DuridaZE"},
        TCasoNonSupportato{"LeggiRispostaCompagno",
                           [] {
                               // Built with old values in it. After the refused read Valore must
                               // be 0 and ValoreStr empty, or a caller could take leftovers for a
                               // reply.
                               TVezireOut r{0, 5, QStringLiteral("/dati"), 1};
                               TEsitoServizio e = TProgrammaCompagnoNonSupportato().LeggiRisposta(r);
                               if (!r.ValoreStr.isEmpty() || r.Valore != 0) e.Messaggio.clear();
                               return e;
                           },
                           "DuridaZE"},
        TCasoNonSupportato{"ApriModelloWord",
                           [] { return TAutomazioneWordNonSupportata().ApriModello("/tmp/scheda.doc"); },
                           "L'automazione del programma di videoscrittura non è supportata"},
        TCasoNonSupportato{"SostituisciTestoWord",
                           [] { return TAutomazioneWordNonSupportata().SostituisciTesto("<REA>", "123"); },
                           "programma di videoscrittura"},
        TCasoNonSupportato{"SalvaComeWord",
                           [] { return TAutomazioneWordNonSupportata().SalvaCome("/tmp/scheda.doc"); },
                           "programma di videoscrittura"},
        TCasoNonSupportato{"MostraWord", [] { return TAutomazioneWordNonSupportata().Mostra(); },
                           "programma di videoscrittura"}),
    [](const ::testing::TestParamInfo<TCasoNonSupportato>& i) { return std::string(i.param.Nome); });

// Needs a moment when no fake is installed. The casts work on addresses, so a wrong type gives
// null and a readable failure where a cast of the reference would throw. The methods that follow
// return no TEsitoServizio to compare, so they have no row in the table above.
TEST(Piattaforma, SenzaInstallazioneServeQuelloDelSistema) {
    EXPECT_NE(dynamic_cast<TUnitaReteNonSupportata*>(&UnitaRete()), nullptr);
    EXPECT_NE(dynamic_cast<TFinestreEsterneNonSupportate*>(&FinestreEsterne()), nullptr);
    EXPECT_NE(dynamic_cast<TAutomazioneTrasmissioneNonSupportata*>(&AutomazioneTrasmissione()), nullptr);
    EXPECT_NE(dynamic_cast<TProgrammaCompagnoNonSupportato*>(&ProgrammaCompagno()), nullptr);
    EXPECT_NE(dynamic_cast<TAutomazioneWordNonSupportata*>(&AutomazioneWord()), nullptr);
    // No drive letters, no other program's windows, nothing for the companion's header.
    EXPECT_EQ(UnitaRete().LettereDrive(), QString());
    EXPECT_EQ(FinestreEsterne().TrovaFinestraDaExe(QStringLiteral("DuridaZE.exe")), 0u);
    EXPECT_EQ(ProgrammaCompagno().NomeEseguibile(), QString());
    EXPECT_EQ(ProgrammaCompagno().MessaggioRisposta(), 0u);
    // There is no result to compare: it is enough that closing returns normally when no model was
    // opened.
    AutomazioneWord().Chiudi();
}

// The inner block sets the life of the three fakes: each is installed when its Prova object is
// built and taken out when that object is destroyed. Chiamate keeps the calls as text in order of
// arrival, so one comparison covers methods, arguments and sequence.
TEST(Piattaforma, UnFintoRiceveLeChiamateEPoiTornaQuelloDelSistema) {
    {
        TAutomazioneTrasmissioneProva trasmissione;
        QString localPath;
        EXPECT_TRUE(AutomazioneTrasmissione().Crea(localPath).Riuscito);
        EXPECT_EQ(localPath, trasmissione.Finto().LocalPath);
        // Set only after Crea() has succeeded, so the refusal first shows at Inizializza(). A
        // refused call is recorded like the others.
        trasmissione.Finto().Esito = TEsitoServizio{false, QStringLiteral("utente sconosciuto"), 5};
        const TEsitoServizio e = AutomazioneTrasmissione().Inizializza(localPath, "mario", "segreta");
        EXPECT_FALSE(e.Riuscito);
        EXPECT_EQ(e.Messaggio, QStringLiteral("utente sconosciuto"));
        AutomazioneTrasmissione().ScaricaRicevute("INT", "Iva", "a;b;", QDate(2025, 3, 1), QDate(2025, 3, 9));
        EXPECT_EQ(trasmissione.Finto().Chiamate,
                  (QStringList{"Crea()", "Inizializza(C:\\Corrivo\\Archivio\\, mario, segreta)",
                               "ScaricaRicevute(INT, Iva, a;b;, 2025-03-01, 2025-03-09)"}));

        TProgrammaCompagnoProva compagno;
        // The outcome of the call and the result in the header are separate: Invia() returns
        // success here, while the header comes back with this 3.
        compagno.Finto().RisultatoInvio = 3;
        // In the record the 7 comes from NumeroIntestazione() and the 99 from the header; the four
        // values of the TVezireIn follow, and the last, an empty string, leaves nothing after the
        // final comma.
        TIntestazioneVezire h{ProgrammaCompagno().NumeroIntestazione(), 99, 0};
        EXPECT_TRUE(ProgrammaCompagno().Invia(h, TVezireIn{11000, 1, 0, QString()}).Riuscito);
        EXPECT_EQ(h.Risultato, 3);
        EXPECT_EQ(compagno.Finto().Chiamate, QStringList{"Invia(7, 99, 11000, 1, 0, )"});

        TAutomazioneWordProva word;
        AutomazioneWord().ApriModello("scheda.doc");
        AutomazioneWord().SostituisciTesto("<REA>", "RM-1");
        AutomazioneWord().Chiudi();
        EXPECT_EQ(word.Finto().Chiamate,
                  (QStringList{"ApriModello(scheda.doc)", "SostituisciTesto(<REA>, RM-1)", "Chiudi()"}));
    }
    // The Prova objects are destroyed by now. If one had left its fake installed, the cast would
    // give null.
    EXPECT_NE(dynamic_cast<TAutomazioneTrasmissioneNonSupportata*>(&AutomazioneTrasmissione()), nullptr);
    EXPECT_NE(dynamic_cast<TProgrammaCompagnoNonSupportato*>(&ProgrammaCompagno()), nullptr);
    EXPECT_NE(dynamic_cast<TAutomazioneWordNonSupportata*>(&AutomazioneWord()), nullptr);
}
