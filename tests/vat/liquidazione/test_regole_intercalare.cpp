// The field rules of the intercalare on the mask without a window: the
// result of entering a field (1: read-only), the ranges, option lists and
// information lines it sets, the messages shown on leaving, the buttons and
// the clicks on the quadro flags, each read back from the recorded port.

#include "ModuloProva.h"

#include "framework/LibGlobals.h"
#include "framework/LibResQuadri.h"
#include "masks/LibMaskObj.h"
#include "masks/LibMaskValori.h"

#include <QLabel>
#include <QMap>
#include <QSet>

#include <functional>
#include <optional>

namespace {

// The text a ticked box holds; an empty string is the same box unticked. The cases write it with
// Scrivi and compare it with what T reads back.
const QString X = QStringLiteral("X");

// The third argument of EventiCampiIntercalare selects the event: 0 enters the field, 1 leaves it,
// 3 presses a button and 4 clicks. Entering is the one event whose return value these helpers pass
// on, because it tells whether the field may be typed in.
int Entra(int id) {
    return EventiCampiIntercalare(id, 0, 0);
}
void Esci(int id) {
    EventiCampiIntercalare(id, 0, 1);
}
void Clicca(int id) {
    EventiCampiIntercalare(id, 0, 4);
}
// The button number travels in the second argument, which the other three helpers fix at 0.
void Premi(int id, int bottone = 0) {
    EventiCampiIntercalare(id, bottone, 3);
}

// Reads the limits currently stored on the mask object, without computing them. The rules set them
// while the field is being entered, so Entra has to run first or the pair shows whatever range was
// there before.
std::pair<double, double> Range(int id) {
    double minimo = 0, massimo = 0;
    GetMaskObj(id, 1)->GetFloatRange(minimo, massimo);
    return {minimo, massimo};
}

// Collects the option codes in list order. Positions run from 1 to the count included, so a loop
// from 0 would miss the last entry. As with the ranges, the list is filled by the enter event and
// Entra must come before.
QStringList Valori(int id) {
    QStringList v;
    const TMaskObj* c = GetMaskObj(id, 1);
    for (int i = 1; i <= c->GetCountComboBox(); ++i)
        v << c->GetValoreComboBox(i, QString());
    return v;
}
// Same walk as Valori, but for the texts shown to the user. Both keep the list order, so index n
// of one belongs to index n of the other: in the month list, index 11 is code 12 and "Dicembre".
QStringList Descrizioni(int id) {
    QStringList v;
    const TMaskObj* c = GetMaskObj(id, 1);
    for (int i = 1; i <= c->GetCountComboBox(); ++i)
        v << c->GetDescrizioneComboBox(i, QString());
    return v;
}

using RegoleIntercalare = ModuloProva;

// No value is written first, so being read-only here cannot depend on what other fields contain.
// Fields whose answer does depend on them are covered by the next test.
TEST_F(RegoleIntercalare, ICampiCalcolatiNonSiScrivono) {
    for (int id : {203,  301,  303,  305,  307,  309,  311,  313,  319,  321,  324,  325,  327,  338,  339,
                   401,  403,  405,  407,  409,  411,  413,  415,  419,  421,  430,  432,  3056, 3132, 3134,
                   3136, 3320, 4068, 4192, 4198, 4333, 5100, 5106, 5107, 5108, 5121, 5122, 5123, 5124, 5129,
                   5130, 5131, 5325, 6003, 6004, 6007, 6008, 6051, 6052, 6110, 6111, 6113, 6114, 6115, 40642})
        EXPECT_EQ(Entra(id), 1) << id;
    // The counterpart of the loop above: ordinary fields must answer 0, otherwise a rule that made
    // every field read-only would pass.
    for (int id : {300, 400, 5109, 5125, 6005, 1357})
        EXPECT_EQ(Entra(id), 0) << id;
    // Entering a field must not open a message or a question; the port records each request, so an
    // empty list proves it.
    EXPECT_TRUE(Ui().Richieste.empty());
}

// Each row sets up a module, enters one field and checks two effects together: the answer to
// entering and what entering did to the value. A field can become read-only and keep its value
// (814), drop to 0 (1132) or be emptied (1130).
TEST_F(RegoleIntercalare, SolaLetturaEValoriSecondoGliAltriCampi) {
    struct TCaso {
        const char* Nome;
        TTesti Testi;
        TValori Valori;
        std::function<void(TContestoIntercalare&)> Contesto;
        int Campo;
        int Risultato;
        std::optional<double> Dopo; // the field's value afterwards; none: emptied
    };
    // The two context switches used by the rows. They are functions, not values, so that the loop
    // can apply them once the new module exists.
    const auto mensile = [](TContestoIntercalare& c) { c.LiqMensileOAnnuale = true; };
    const auto altriModuli = [](TContestoIntercalare& c) { c.AltriModuliConAttivita = true; };
    // Rows come in groups that change one condition at a time. For 1133, the tick on 2111 opens
    // the field and keeps 30, but adding 2106 closes it again and zeroes it. For 51120, VL31,
    // other modules with activity or a previous partita IVA are each enough on their own to close
    // it and turn 6 into 0.
    const std::vector<TCaso> casi = {
        {"814 senza percentuale manuale", {}, {{814, 10}}, nullptr, 814, 1, 10},
        {"814 con percentuale manuale", {{813, X}}, {{814, 10}}, nullptr, 814, 0, 10},
        {"1130 con pro-rata", {{2107, X}}, {{1130, 50}}, nullptr, 1130, 1, std::nullopt},
        {"1130 con enoturismo", {{3111, X}}, {{1130, 50}}, nullptr, 1130, 1, std::nullopt},
        {"1130 senza regime", {}, {{1130, 50}}, nullptr, 1130, 0, 50},
        {"1132 senza agricolo misto", {}, {{1132, 30}}, nullptr, 1132, 1, 0},
        {"1133 con agricolo misto", {{2111, X}}, {{1133, 30}}, nullptr, 1133, 0, 30},
        {"1133 con agricolo misto e agricoli", {{2111, X}, {2106, X}}, {{1133, 30}}, nullptr, 1133, 1, 0},
        {"1137 calcolato", {}, {}, nullptr, 1137, 1, std::nullopt},
        {"1137 manuale", {{1136, X}}, {}, nullptr, 1137, 0, std::nullopt},
        {"1202 senza VF22", {}, {{1202, 8}}, nullptr, 1202, 1, std::nullopt},
        {"1202 con VF22", {{1201, X}}, {{1202, 8}}, nullptr, 1202, 0, 8},
        {"1328 mensile", {}, {{1328, 4}}, mensile, 1328, 1, 0},
        {"1328 trimestrale", {}, {{1328, 4}}, nullptr, 1328, 0, 4},
        {"5126 senza VD", {}, {{5126, 9}}, nullptr, 5126, 1, 0},
        {"5126 con VD", {{2119, X}}, {{5126, 9}}, nullptr, 5126, 0, 9},
        {"5127 con credito", {}, {{5123, 1}, {5127, 3}}, nullptr, 5127, 1, 3},
        {"5127 senza credito", {}, {{5127, 3}}, nullptr, 5127, 0, 3},
        {"51120 primo modulo", {}, {{51120, 6}}, nullptr, 51120, 0, 6},
        {"51120 con VL31", {}, {{5119, 1}, {51120, 6}}, nullptr, 51120, 1, 0},
        {"51120 con altri moduli", {}, {{51120, 6}}, altriModuli, 51120, 1, 0},
        {"51120 con partita IVA precedente",
         {{200, QStringLiteral("01234567897")}},
         {{51120, 6}},
         nullptr,
         51120,
         1,
         0},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        // A fresh module per row, so that ticks and amounts of one row cannot decide the next. A
        // fatal assertion inside a called function only leaves that function; the macro is what
        // stops the whole test when the module cannot be prepared.
        ASSERT_NO_FATAL_FAILURE(NuovoModulo(1));
        // Context and fields are set after the module is created and before Entra, because the
        // rule reads them at the moment of entering.
        if (c.Contesto) c.Contesto(ContestoIntercalare);
        Scrivi(c.Testi);
        Scrivi(c.Valori);
        EXPECT_EQ(Entra(c.Campo), c.Risultato);
        // Zero and empty are different results: with an expected number the value is compared
        // through F, without one the text itself must be empty.
        if (c.Dopo)
            EXPECT_EQ(F(c.Campo), *c.Dopo);
        else
            EXPECT_EQ(T(c.Campo), QString());
    }
    EXPECT_TRUE(Ui().Richieste.empty());
}

TEST_F(RegoleIntercalare, IRangeSeguonoICampiDiRiferimento) {
    // 5115 is VL8, last year's credit: VL9 (5111) cannot offset more of it,
    // and VL8 cannot drop below the 300 VL9 already offset.
    Scrivi({{422, -50},
            {324, 1000},
            {327, 220},
            {1101, 120},
            {5117, 70},
            {6003, 900},
            {6004, 90},
            {5115, 1000},
            {5111, 300}});
    struct TCaso {
        int Campo;
        double Minimo;
        double Massimo;
    };
    // The upper limit is the content of another field: 327 holds 220, so 1101 may go up to 220;
    // 1101 holds 120, so 1120 stops at 120. Field 810 follows the sign of 422: with -50 the range
    // is from -50 to 0. Fields without an upper reference get MAX_DECIMALE_DEFAULT.
    for (const TCaso& c : {TCaso{810, -50, 0}, TCaso{1100, 0, 1000}, TCaso{1101, 0, 220}, TCaso{1120, 0, 120},
                           TCaso{51179, 0, 70}, TCaso{5111, 0, 1000}, TCaso{6005, 0, 900}, TCaso{6006, 0, 90},
                           TCaso{5112, 0, MAX_DECIMALE_DEFAULT}, TCaso{1324, 103, MAX_DECIMALE_DEFAULT},
                           TCaso{5115, 300, MAX_DECIMALE_DEFAULT}}) {
        // This check also performs the entering that sets the range read on the next line, so the
        // two cannot be swapped.
        EXPECT_EQ(Entra(c.Campo), 0) << c.Campo;
        EXPECT_EQ(Range(c.Campo), std::make_pair(c.Minimo, c.Massimo)) << c.Campo;
    }
    // With 422 positive the range of 810 turns over and becomes 0 to 75. It is entered again
    // because changing 422 alone is not expected to move the stored limits.
    Scrivi({{422, 75}});
    Entra(810);
    EXPECT_EQ(Range(810), std::make_pair(0.0, 75.0));
    // On leaving, VT's column 2 cannot pass column 1.
    Scrivi({{6005, 1200}, {6006, 50}});
    // 6005 holds 1200 against the 900 of 6003 and is cut to 900; 6006 holds 50 against the 90 of
    // 6004 and stays as typed.
    Esci(6005);
    Esci(6006);
    EXPECT_EQ(F(6005), 900);
    EXPECT_EQ(F(6006), 50);
    // Date fields share the numeric range mechanism, so the limits are dates converted to numbers.
    // The last accepted day is 31/12/2024.
    for (int id : {95550, 95553, 95559, 95565, 95571, 95578, 95585}) {
        Entra(id);
        EXPECT_EQ(Range(id), std::make_pair(MaskValori::NumeroDaData(QStringLiteral("01/01/1900")),
                                            MaskValori::NumeroDaData(QStringLiteral("31/12/2024"))))
            << id;
    }
}

TEST_F(RegoleIntercalare, LeRigheInformativeAllIngresso) {
    struct TCaso {
        int Campo;
        QString Testo;
    };
    // The texts are compared character by character, so the double spaces inside them are part of
    // what is expected and must not be tidied on one side only.
    const std::vector<TCaso> casi = {
        {1324,
         QStringLiteral("Attenzione nel caso che l'acconto non è stato versato  o è stato versato in parte "
                        "verificare ed eventualmente  modificare l'importo del rigo \"Ammontare dei "
                        "versamenti periodici\"  del quadro VL")},
        {12998, QStringLiteral(
                    "Barrare la casella per considerare il quadro, oltre che per i calcoli, anche ai fini "
                    "della stampa e del telematico")},
        {30220, QStringLiteral("Barrare per abilitare il riporto automatico dell'iva periodica dovuta")},
        {51109, QStringLiteral("Barrare per il riporto automatico dal quadro VH")},
        {51199, QStringLiteral("Barrare per il riporto automatico dal quadro VH")},
        {51139, QStringLiteral("Barrare per disabilitare il riporto automatico")},
    };
    for (const TCaso& c : casi) {
        // The area is cleared and then given two lines of its own. Finding exactly one line after
        // entering proves that the rule replaces the old information; on an empty area, adding and
        // replacing would look the same.
        m_maschera->PulisciInfo();
        m_maschera->AggiungiInfo(QStringLiteral("riga precedente"));
        m_maschera->AggiungiInfo(QStringLiteral("altra"));
        Entra(c.Campo);
        EXPECT_EQ(m_maschera->RigheInfo(), QStringList{c.Testo}) << c.Campo;
    }
}

TEST_F(RegoleIntercalare, IRighiDelQuadroVH) {
    const std::vector<int> crediti = {13000, 13006, 13012, 13026, 13032, 13038,
                                      13052, 13058, 13064, 13078, 13084, 13090};
    const std::vector<int> debiti = {13002, 13008, 13014, 13028, 13034, 13040,
                                     13054, 13060, 13066, 13080, 13086, 13092};
    // A quarterly taxpayer: the monthly lines are not typed.
    for (int id : crediti)
        EXPECT_EQ(Entra(id), 1) << id;
    for (int id : debiti)
        EXPECT_EQ(Entra(id), 1) << id;
    // The same fields are entered twice, changing only this switch, so the passage from 1 to 0 can
    // come from nothing else. It stays on for the rest of the test, which means the quarterly
    // lines below are checked with a monthly context.
    ContestoIntercalare.LiqMensileOAnnuale = true;
    for (int id : crediti)
        EXPECT_EQ(Entra(id), 0) << id;
    for (int id : debiti) {
        // A deliberately wrong range, so that the check two lines below proves that entering sets
        // the limits instead of finding them already right.
        GetMaskObj(id, 1)->SetFloatRange(-5, 5);
        EXPECT_EQ(Entra(id), 0) << id;
        EXPECT_EQ(Range(id), std::make_pair(0.0, MAX_DECIMALE_DEFAULT)) << id;
    }
    // The quarterly lines, with and without their box "senza importi".
    struct TTrimestre {
        int Casella, Credito, Debito, Nota;
    };
    // For each quarter the three fields start writable, are filled, and then the box is ticked and
    // clicked. The click clears what was typed, and from then on entering any of the three answers
    // 1.
    for (const TTrimestre& t :
         {TTrimestre{13024, 13018, 13020, 13022}, TTrimestre{13050, 13044, 13046, 13048},
          TTrimestre{13076, 13070, 13072, 13074}, TTrimestre{13102, 13096, 13098, 13100}}) {
        EXPECT_EQ(Entra(t.Credito), 0) << t.Credito;
        EXPECT_EQ(Entra(t.Debito), 0) << t.Debito;
        EXPECT_EQ(Entra(t.Nota), 0) << t.Nota;
        // Amounts and texts go in separate calls because Scrivi takes a list of one kind or of the
        // other.
        Scrivi({{t.Credito, 10}, {t.Debito, 20}});
        Scrivi({{t.Nota, QStringLiteral("nota")}, {t.Casella, X}});
        Clicca(t.Casella);
        // The amounts go to 0 while the note becomes an empty text, hence the two kinds of check.
        EXPECT_EQ(F(t.Credito), 0);
        EXPECT_EQ(F(t.Debito), 0);
        EXPECT_EQ(T(t.Nota), QString());
        EXPECT_EQ(Entra(t.Credito), 1) << t.Credito;
        EXPECT_EQ(Entra(t.Debito), 1) << t.Debito;
        EXPECT_EQ(Entra(t.Nota), 1) << t.Nota;
        // Removing the tick leaves the amounts as they are.
        Scrivi({{t.Casella, QString()}});
        // The credit is typed again because the tick had zeroed it; finding 10 after the click
        // shows that clearing happens with the box ticked, not on any click.
        Scrivi({{t.Credito, 10}});
        Clicca(t.Casella);
        EXPECT_EQ(F(t.Credito), 10);
    }
    EXPECT_TRUE(Ui().Richieste.empty());
}

TEST_F(RegoleIntercalare, IlMinimoDeiDebitiDelQuadroVH) {
    struct TCaso {
        int Campo;
        double Valore;
        bool Avviso;
    };
    // 2024's minimum is 100 euros: 25,82 (the old one, 26 in whole euros) is
    // under it; 99,99 is 100 in whole euros, so it is not.
    const std::vector<TCaso> casi = {{13002, 10, true},     {13002, 0, false},    {13002, 100, false},
                                     {13002, 99.99, false}, {13002, 99.49, true}, {13002, 25.82, true},
                                     {13092, 0.49, false},  {13020, 12, true},    {13046, 130, false},
                                     {13072, 1, true},      {13098, 10, false},   {13000, 10, false},
                                     {13008, -5, false}};
    for (const TCaso& c : casi) {
        // The module and the recorded requests are kept from row to row, so a warning shows as
        // growth by exactly one over this count.
        const size_t prima = Ui().Richieste.size();
        Scrivi({{c.Campo, c.Valore}});
        Esci(c.Campo);
        const auto m = Messaggi();
        if (!c.Avviso) {
            EXPECT_EQ(Ui().Richieste.size(), prima) << c.Campo << " " << c.Valore;
            continue;
        }
        // Fatal on purpose: the lines below read the last element, which must be the one this row
        // has just produced.
        ASSERT_EQ(Ui().Richieste.size(), prima + 1) << c.Campo << " " << c.Valore;
        EXPECT_EQ(m.back(),
                  std::make_pair(tmInformazione, QStringLiteral("Importo inferiore al minimo 100,00")));
        EXPECT_EQ(Ui().Richieste.back().Richiesta.Caption, QStringLiteral("Dichiarazione IVA - 2025"));
    }
}

// Each row writes its fields, leaves one of them and compares the complete list of messages, kinds
// and order included. An empty list therefore means that leaving the field must say nothing.
TEST_F(RegoleIntercalare, IControlliConMessaggioAllUscita) {
    const QString colonne =
        QStringLiteral("Le colonne 1 e 2 devono risultare contemporaneamente assenti o presenti Il controllo "
                       "non determina lo "
                       "scarto della dichiarazione ma una semplice segnalazione di warning");
    struct TCaso {
        const char* Nome;
        TTesti Testi;
        TValori Valori;
        int Campo;
        std::vector<std::pair<TTipoMessaggio, QString>> Messaggi;
    };
    const QString pi = QStringLiteral("01234567897"); // the taxpayer's own code
    const QString flagVJ = QStringLiteral("Compilare il flag del quadro VJ");
    const QString campo2 = QStringLiteral("Campo 2 Maggiore del campo 1, verificare");
    // The limits are inclusive. With VK23 at 10, VK24 and VK25 at 4 and 7 make 11 and warn, while
    // 4 and 6 make 10 and pass. Columns of 5, 4 and 2 make 11: too much for 10 in VE33, accepted
    // with 11. For 1237, 8 + 5 = 13 exceeds a VF19 of 10, and without the VJ flag a second error
    // follows the first.
    const std::vector<TCaso> casi = {
        {"200 uguale al dichiarante",
         {{200, pi}},
         {},
         200,
         {{tmAttenzione, "Indicare la Partita IVA precedente!"}}},
        {"200 diverso", {{200, QStringLiteral("07643520567")}}, {}, 200, {}},
        {"1357 uguale al dichiarante",
         {{1357, pi}},
         {},
         1357,
         {{tmAttenzione, "Indicare la Partita IVA precedente!"}}},
        {"233 senza VJ", {}, {{233, 5}}, 233, {{tmErrore, flagVJ}}},
        {"235 con VJ", {{2113, X}}, {{235, 5}}, 235, {}},
        {"234 oltre 233", {}, {{233, 5}, {234, 6}}, 234, {{tmInformazione, campo2}}},
        {"236 entro 235", {}, {{235, 6}, {236, 6}}, 236, {}},
        {"1133 oltre 1132", {}, {{1132, 5}, {1133, 6}}, 1133, {{tmInformazione, campo2}}},
        {"1132 sotto 1133", {}, {{1132, 5}, {1133, 6}}, 1132, {{tmInformazione, campo2}}},
        {"246 senza 245", {}, {{246, 1}}, 246, {{tmAttenzione, colonne}}},
        {"246 con 245", {{245, QStringLiteral("2020")}}, {{246, 1}}, 246, {}},
        {"327 con VE25 negativo", {}, {{326, -1}}, 327, {{tmInformazione, "Rigo VE25 negativo "}}},
        {"331 senza pro-rata",
         {},
         {{331, 10}},
         331,
         {{tmInformazione,
           "Valutare se trattasi di operazioni esenti occasionali da indicare nella Sez. 3-C oppure "
           "se occorre abilitare la Sez. 3-A per il calcolo del pro-rata."}}},
        {"331 con pro-rata", {{2107, X}}, {{331, 10}}, 331, {}},
        {"1226 senza numero",
         {{1225, QStringLiteral("FONDO")}},
         {},
         1226,
         {{tmErrore, "Numero obbligatorio in presenza di denominazione fondo"}}},
        {"1237 oltre VF19",
         {},
         {{430, 10}, {1237, 8}, {1238, 5}},
         1237,
         {{tmErrore, "VF24 col.5 e VF24 col.6 > VF19"}, {tmErrore, flagVJ}}},
        {"1237 entro VF19 con VJ", {{2113, X}}, {{430, 20}, {1237, 8}, {1238, 5}}, 1237, {}},
        {"1324 a zero", {}, {}, 1324, {{tmInformazione, "Attenzione non è stato compilato il rigo VH17"}}},
        {"1364 oltre VK23", {}, {{1363, 10}, {1364, 11}}, 1364, {{tmAttenzione, "Importo superiore a VK23"}}},
        {"1365 oltre il residuo",
         {},
         {{1363, 10}, {1364, 4}, {1365, 7}},
         1365,
         {{tmAttenzione, "VK24 + VK25 > VK23"}}},
        {"1365 entro il residuo", {}, {{1363, 10}, {1364, 4}, {1365, 6}}, 1365, {}},
        {"1378 senza novembre",
         {{1358, QStringLiteral("10")}},
         {{1378, 1}},
         1378,
         {{tmAttenzione,
           "Il campo può essere presente solo se il campo VK001002 è uguale a 11.\r\nIl controllo non "
           "comporta lo scarto della dichiarazione ma una semplice segnalazione di warning."}}},
        {"1378 con novembre", {{1358, QStringLiteral("11")}}, {{1378, 1}}, 1378, {}},
        {"1230 oltre 1229", {}, {{1229, 0}, {1230, 5}}, 1230, {}},
        {"1230 vuoto con 1229", {}, {{1229, 7}}, 1230, {{tmAttenzione, colonne}}},
        {"1232 vuoto con 1231", {}, {{1231, 7}}, 1232, {{tmAttenzione, colonne}}},
        {"422 con VC",
         {},
         {{422, 1}},
         422,
         {{tmAttenzione,
           "Se compilato il campo,  il quadro VC deve essere presente nella dichiarazione IVA"}}},
        {"806 oltre VE33",
         {{2103, QStringLiteral("X")}, {2107, QStringLiteral("X")}},
         {{331, 10}, {806, 5}, {807, 4}, {808, 2}},
         806,
         {{tmErrore, "La somma delle colonne da 1 a 3 > da VE033"}}},
        {"1810 entro VE33",
         {{2103, QStringLiteral("X")}, {2107, QStringLiteral("X")}},
         {{331, 11}, {806, 5}, {807, 4}, {808, 2}},
         1810,
         {}},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        ASSERT_NO_FATAL_FAILURE(NuovoModulo(1));
        // Emptied after the module is ready and before the fields are written, so that the
        // comparison sees just the messages of this row.
        Ui().Richieste.clear();
        Scrivi(c.Testi);
        Scrivi(c.Valori);
        Esci(c.Campo);
        EXPECT_EQ(Messaggi(), c.Messaggi);
        for (const TRichiestaRegistrata& r : Ui().Richieste)
            EXPECT_EQ(r.Richiesta.Caption, QStringLiteral("Dichiarazione IVA - 2025"));
    }
}

TEST_F(RegoleIntercalare, ValoriCorrettiAllUscita) {
    // VF: column 2 never above column 1; 9429 follows 428.
    Scrivi({{1229, 7}, {1230, 9}, {428, 50}, {9429, 20}});
    // 1230 holds 9 against the 7 of 1229 and is cut to 7. Leaving 428 copies its 50 over the 20
    // already in 9429.
    Esci(1230);
    Esci(428);
    EXPECT_EQ(F(1230), 7);
    EXPECT_EQ(F(9429), 50);
    // 422 ticks quadro VC.
    Scrivi({{422, 1}});
    // The tick on 2118 is set by the rule itself; nothing here writes it.
    Esci(422);
    EXPECT_EQ(T(2118), X);
    // 245 at 0 is emptied.
    Scrivi({{245, QStringLiteral("0")}});
    Esci(245);
    EXPECT_EQ(T(245), QString());
    // VE27: the parts make the total when it is not above them.
    Scrivi({{9327, 10}, {9328, 20}, {328, 5}});
    // The parts give 10 + 20 = 30, more than the total of 5, so leaving a part raises 328 to 30
    // without a question.
    Esci(9328);
    EXPECT_EQ(F(328), 30);
    Scrivi({{328, 100}});
    // Now the total of 100 is above the same 30, and leaving a part must not lower it. That
    // correction is offered only on leaving the total, as the next steps show.
    Esci(9327);
    EXPECT_EQ(F(328), 100);
    // The total above the parts: asked; No keeps it, Yes takes the sum.
    Ui().PremiBottone(1);
    Esci(328);
    EXPECT_EQ(F(328), 100);
    // Answers are given by button index, 0 for Yes and 1 for No, and must be prepared before the
    // event, because the question is asked and answered inside Esci.
    Ui().PremiBottone(0);
    Esci(328);
    EXPECT_EQ(F(328), 30);
    const TRichiestaRegistrata& d = Ui().Ultima(TTipoRichiesta::Domanda);
    EXPECT_EQ(d.Richiesta.Testo,
              QStringLiteral("La somma dei campi 2/3/4/5 è inferiore al campo 1\r\nLa vuoi riportare?"));
    // The "of which" checks of the mask engine: 9336 of 335, 75116 and 51152 of 5115.
    Scrivi({{335, 10}, {9336, 15}, {5115, 10}, {75116, 8}, {51152, 4}});
    Ui().PremiBottone(0);
    // The check works from both sides. Leaving the whole finds 15 in 9336 against 10 in 335 and
    // takes 15; leaving a part adds 75116 and 51152, 8 + 4 = 12, and takes 12 in place of the 10
    // in 5115.
    Esci(335);
    EXPECT_EQ(F(335), 15);
    Ui().PremiBottone(0);
    Esci(75116);
    EXPECT_EQ(F(5115), 12);
    EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Domanda).Richiesta.Testo,
              QStringLiteral("Il campo di cui è superiore\r\nLo vuoi riportare?"));
}

TEST_F(RegoleIntercalare, LeListeDiOpzioni) {
    Entra(1358);
    // Module 1 offers the twelve months plus 13. In module 2, below, code 12 is missing while 13
    // remains, so a position in the list cannot be used as the code.
    EXPECT_EQ(Valori(1358),
              QStringList({"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13"}));
    EXPECT_EQ(Descrizioni(1358).first(), QStringLiteral("Gennaio"));
    EXPECT_EQ(Descrizioni(1358)[11], QStringLiteral("Dicembre"));
    EXPECT_EQ(Descrizioni(1358).last(), QStringLiteral("Per società incorporante"));
    ASSERT_NO_FATAL_FAILURE(NuovoModulo(2));
    Entra(1358);
    Entra(1358); // emptied and refilled, never doubled
    EXPECT_EQ(Valori(1358),
              QStringList({"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "13"}));

    // The three lists of years start from different points: 2024 for 245, 2023 for 7140 and 2022
    // for 991385, from the newest to the oldest.
    Entra(245);
    EXPECT_EQ(Valori(245),
              QStringList({"2024", "2023", "2022", "2021", "2020", "2019", "2018", "2017", "2016", "2015"}));
    Entra(7140);
    EXPECT_EQ(Valori(7140), QStringList({"2023", "2022", "2021", "2020", "2019", "2018"}));
    Entra(991385);
    EXPECT_EQ(Valori(991385), QStringList({"2022", "2021", "2020", "2019", "2018"}));
    Entra(6510);
    EXPECT_EQ(Valori(6510), QStringList({"10", "11", "12"}));
    Entra(6512);
    EXPECT_EQ(Valori(6512), QStringList({"4", "5"}));
    Entra(264);
    EXPECT_EQ(Valori(264).size(), 24);
    EXPECT_EQ(Descrizioni(264)[6], QStringLiteral("Certificati di deposito  e buoni fruttiferi"));
    EXPECT_EQ(Descrizioni(264).last(), QStringLiteral("Altro rapporto"));
    Entra(237);
    EXPECT_EQ(Descrizioni(237), QStringList({"Vittime di richieste estorsive e dell’usura",
                                             "Soggetti colpiti da altri eventi eccezionali"}));
    Entra(250);
    EXPECT_EQ(Valori(250), QStringList({"1", "2", "3", "4"}));
    EXPECT_TRUE(
        Descrizioni(250)[3].startsWith(QStringLiteral("società di comodo per l’anno oggetto della "
                                                      "dichiarazione e per i due precedenti e che  non ha")));
    // Two separate lists with nearly the same wording: the third entry differs only in its capital
    // letter, so one cannot be replaced by the other without failing here.
    Entra(1341);
    Entra(6542);
    EXPECT_EQ(Descrizioni(1341)[2], QStringLiteral("analitico - effettivo"));
    EXPECT_EQ(Descrizioni(6542)[2], QStringLiteral("Analitico - effettivo"));
    EXPECT_EQ(Descrizioni(6542)[3].left(20), QStringLiteral("Soggetti operanti ne"));
    // The unusual capitals are compared exactly as written.
    Entra(1402);
    EXPECT_EQ(Descrizioni(1402), QStringList({"rInuncia", "rEvoca"}));
    Entra(11438);
    EXPECT_EQ(Valori(11438), QStringList({"O", "R", "3"}));
    for (int id : {1400, 1403, 1427, 1431, 1441, 11403, 11426, 22000, 22024, 22054, 61438}) {
        Entra(id);
        EXPECT_EQ(Valori(id), QStringList({"O", "R"})) << id;
        EXPECT_EQ(Descrizioni(id), QStringList({"Opzione", "Revoca"})) << id;
    }
    Entra(22056);
    EXPECT_EQ(Valori(22056), QStringList({"O"}));
    // 1428 to 1430 exclude each other.
    EXPECT_EQ(Entra(1429), 0);
    EXPECT_EQ(Valori(1429), QStringList({"O", "R"}));
    // Only the middle field is filled, and both its neighbours become read-only. Once it is
    // emptied, 1430 opens again and offers just "O", while 1429 offered "O" and "R".
    Scrivi({{1429, QStringLiteral("O")}});
    EXPECT_EQ(Entra(1428), 1);
    EXPECT_EQ(Entra(1430), 1);
    Scrivi({{1429, QString()}});
    EXPECT_EQ(Entra(1430), 0);
    EXPECT_EQ(Valori(1430), QStringList({"O"}));
    EXPECT_TRUE(Ui().Richieste.empty());
}

TEST_F(RegoleIntercalare, TogliereIlFlagSvuotaTuttoIlQuadroDopoLaDomanda) {
    // Every field of VE and of VF filled (the flag list of the catalogue),
    // and a few of other quadri.
    const auto campiVE = CampiDelQuadro(90, QStringLiteral("VE"));
    const auto campiVF = CampiDelQuadro(90, QStringLiteral("VF"));
    // Guards the loops below: with a short or empty catalogue list they would compare little or
    // nothing and still pass.
    ASSERT_GT(campiVE.size(), 40u);
    // Brings the module to a full and stable state. The bulk fill comes first, then the flags are
    // set one by one, since the fill may have ticked them too, and the calculation runs last. The
    // reference must be taken after it, or changes made by the calculation would look like data
    // lost by the click.
    const auto riempi = [&] {
        for (const auto* lista : {&campiVE, &campiVF})
            for (const TCampoQuadro& c : *lista)
                if (GetMaskObj(c.IdMask, 1)->TipoInput == 12)
                    SetMaskObjAsString(c.IdMask, X, 1);
                else
                    SetMaskObjAsFloat(c.IdMask, 1, 1);
        // The pro-rata section's fields are VF's too: its flag keeps them,
        // and it is the only special regime ticked (the first ticked wins).
        for (int regime : {2105, 2106, 2108, 2109, 2110, 3111, 2111, 2112, 2132})
            Scrivi({{regime, QString()}});
        Scrivi({{2103, X},
                {2104, X},
                {2107, X},
                {2116, X},
                {2120, X},
                {202, QStringLiteral("451101")},
                {2101, X}});
        Scrivi({{5109, 9.0}, {6003, 8.0}});
        // The module as the calculation leaves it: the quadri's own rules
        // empty what contradicts them (804 empties the pro-rata columns).
        CalcoloIntercalare();
    };
    // Keeps the text of each field by its id, so that a zero and an empty field remain distinct
    // and two states can be compared with a single check.
    const auto fotografia = [&](const std::vector<TCampoQuadro>& campi) {
        QMap<int, QString> testi;
        for (const TCampoQuadro& c : campi)
            testi.insert(c.IdMask, T(c.IdMask));
        return testi;
    };
    riempi();
    const QMap<int, QString> primaVE = fotografia(campiVE);
    const QMap<int, QString> primaVF = fotografia(campiVF);
    const QString vl = T(5109);
    // Unticked, then No: the flag comes back and nothing is lost.
    Scrivi({{2103, QString()}});
    // No is prepared before the click. The flag was already emptied by Scrivi, as the event finds
    // it when the user has removed the tick, so seeing X afterwards means the rule put it back.
    Ui().PremiBottone(1);
    Clicca(2103);
    EXPECT_EQ(T(2103), X);
    EXPECT_EQ(fotografia(campiVE), primaVE);
    const TRichiestaRegistrata& d = Ui().Ultima(TTipoRichiesta::Domanda);
    EXPECT_EQ(d.Richiesta.Testo,
              QStringLiteral("E' stato tolto il flag al quadro\r\ngli eventuali dati contenuti "
                             "verranno cancellati\r\nVuoi continuare?"));
    EXPECT_EQ(d.Richiesta.Caption, QStringLiteral("Dichiarazione IVA - 2025"));
    // Enter answers No: the data are never lost by a key pressed too soon.
    ASSERT_EQ(d.Richiesta.Bottoni.size(), 2u);
    // Index 1 is the No button, the same index used above to refuse.
    EXPECT_EQ(d.Richiesta.BottoneDefault, 1);

    // Yes: every VE field is emptied, also those outside 300 to 339.
    Scrivi({{2103, QString()}});
    Ui().PremiBottone(0);
    Clicca(2103);
    EXPECT_EQ(T(2103), QString());
    // Gathers the VE ids outside the 300 to 339 block. The three checks after the loop prove that
    // the list really contains such fields, so their being empty has been tested and not skipped.
    QSet<int> fuoriRange;
    for (const TCampoQuadro& c : campiVE) {
        EXPECT_EQ(T(c.IdMask), QString()) << c.IdMask;
        if (c.IdMask < 300 || c.IdMask > 339) fuoriRange.insert(c.IdMask);
    }
    EXPECT_TRUE(fuoriRange.contains(3054));
    EXPECT_TRUE(fuoriRange.contains(9327));
    EXPECT_TRUE(fuoriRange.contains(5324));
    // Nothing else is touched.
    EXPECT_EQ(fotografia(campiVF), primaVF);
    EXPECT_EQ(T(202), QStringLiteral("451101"));
    EXPECT_EQ(T(5109), vl);
    EXPECT_EQ(T(2104), X);
}

TEST_F(RegoleIntercalare, IRegimiSvuotanoSoloLaLoroSezione) {
    // Amounts only: tick fields, those with TipoInput 12, are left alone here and skipped in the
    // comparison below.
    const auto campiVF = CampiDelQuadro(90, QStringLiteral("VF"));
    for (const TCampoQuadro& c : campiVF)
        // 100, not 1: the tax of 1 euro at any rate is 0 in whole euros.
        if (GetMaskObj(c.IdMask, 1)->TipoInput != 12) SetMaskObjAsFloat(c.IdMask, 100, 1);
    // 2111 waits behind 2107 (the first ticked regime wins): once 2107 is
    // gone its section is the one kept.
    Scrivi({{2104, X}, {2111, X}, {2107, QString()}});
    Ui().PremiBottone(0);
    Clicca(2107);
    for (const TCampoQuadro& c : campiVF) {
        if (GetMaskObj(c.IdMask, 1)->TipoInput == 12) continue;
        // The pro-rata section is made of two blocks of ids, 803 to 814 and 1807 to 1811. The
        // check works both ways: inside them a field must be empty, outside them it must still
        // have a value.
        const bool proRata = (c.IdMask >= 803 && c.IdMask <= 814) || (c.IdMask >= 1807 && c.IdMask <= 1811);
        EXPECT_EQ(T(c.IdMask).isEmpty(), proRata) << c.IdMask;
    }
    // 2111 now loses its own tick: 1100, 11163 and 1123 are emptied, while 400, a VF field outside
    // the section, keeps its 100.
    Scrivi({{2111, QString()}});
    Ui().PremiBottone(0);
    Clicca(2111);
    EXPECT_EQ(T(1100), QString());
    EXPECT_EQ(T(11163), QString());
    EXPECT_EQ(T(1123), QString());
    // The deductible VAT is computed again, not emptied.
    EXPECT_FALSE(T(1137).isEmpty());
    EXPECT_EQ(F(400), 100);
    // A regime without a section of its own asks and keeps every value.
    Scrivi({{2108, QString()}});
    Ui().PremiBottone(0);
    Clicca(2108);
    EXPECT_EQ(F(1130), 100);
    // One question for each flag removed, 2107, 2111 and 2108. The count must still be 3 after
    // 2108 is ticked again.
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Domanda), 3u);
    // Ticking a flag asks nothing.
    Scrivi({{2108, X}});
    Clicca(2108);
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Domanda), 3u);
}

TEST_F(RegoleIntercalare, QuadriNonCompilabiliConContabilitaSeparata) {
    ContestoIntercalare.ContabilitaSeparata = X;
    ASSERT_NO_FATAL_FAILURE(NuovoModulo(2));
    // Set on both sides of NuovoModulo, so the value is in place while the module is prepared and
    // also when the field is left.
    ContestoIntercalare.ContabilitaSeparata = X;
    Scrivi({{2114, X}, {2115, X}, {2117, X}, {2118, X}});
    // Leaving one of the four flags is enough: a single error appears and the other three are
    // emptied, while the flag being left keeps its X.
    Esci(2117);
    EXPECT_EQ(Messaggi(), (std::vector<std::pair<TTipoMessaggio, QString>>{
                              {tmErrore, "Quadro non compilabile per tipo contribuente (Flag-Anagrafica)"}}));
    EXPECT_EQ(T(2114), QString());
    EXPECT_EQ(T(2115), QString());
    EXPECT_EQ(T(2118), QString());
    EXPECT_EQ(T(2117), X);
    // Module 1, or a flag left empty, is not refused.
    Ui().Richieste.clear();
    Esci(2114);
    ASSERT_NO_FATAL_FAILURE(NuovoModulo(1));
    ContestoIntercalare.ContabilitaSeparata = X;
    Scrivi({{2114, X}});
    Esci(2114);
    EXPECT_TRUE(Ui().Richieste.empty());
    EXPECT_EQ(T(2114), X);
}

TEST_F(RegoleIntercalare, CaselleEsclusiveDelQuadroVG) {
    for (const auto& [a, b] : {std::pair{95555, 95556}, std::pair{95561, 95562}, std::pair{95567, 95568}}) {
        // Both boxes are ticked on purpose, so the outcome depends only on which one is clicked:
        // that one stays and its partner is emptied. The second half ticks the partner again and
        // clicks it, to show that the rule works in both directions.
        Scrivi({{a, X}, {b, X}});
        Clicca(a);
        EXPECT_EQ(T(a), X);
        EXPECT_EQ(T(b), QString());
        Scrivi({{b, X}});
        Clicca(b);
        EXPECT_EQ(T(a), QString());
        EXPECT_EQ(T(b), X);
    }
}

TEST_F(RegoleIntercalare, IBottoniDiCalcolo) {
    // VL36: 1% of what is due, for a quarterly taxpayer only.
    Scrivi({{5124, 10000}, {5125, 500}, {5126, 1500}});
    // The base is 10,000 - 500 - 1,500 = 8,000, and 1% of it is 80. A small tolerance is used
    // because the percentage is computed in floating point.
    Premi(5127);
    EXPECT_NEAR(F(5127), 80, 0.001);
    // VL38 shows the interest at once: 10,000 - 500 - 1,500 + 80.
    EXPECT_NEAR(F(5129), 8080, 0.001);
    // With 5124 at 100 the same deductions bring the base below zero, and the interest is 0, not a
    // negative amount.
    Scrivi({{5124, 100}});
    Premi(5127);
    EXPECT_EQ(F(5127), 0);
    Scrivi({{5124, 10000}, {5127, 3}});
    // For a monthly taxpayer the button leaves the field alone: the 3 typed before it must
    // survive.
    ContestoIntercalare.LiqMensileOAnnuale = true;
    Premi(5127);
    EXPECT_EQ(F(5127), 3);
    // VK20 and VK21 from the VH lines (no VX row without an archive); VH and
    // VK ticked, or the calculation after the button empties them, and each
    // line with either a credit or a debit, or VH's own rule zeroes the debit.
    Scrivi({{2114, X}, {2115, X}});
    Scrivi({{13000, 10}, {13006, 5}, {13014, 100}, {13098, 7}, {13092, 1}});
    // Credits go to 1360, 10 + 5 = 15, and debits to 1361, 100 + 7 + 1 = 108. The debits include
    // 13098, a quarterly line, next to the monthly ones.
    Premi(1360);
    Premi(1361);
    EXPECT_EQ(F(1360), 15);
    EXPECT_EQ(F(1361), 108);
    // The F24 look-up answers 0 without an archive.
    Scrivi({{5111, 44}});
    // The 44 is there so that the 0 read afterwards must come from the button and not from a field
    // that was empty already.
    Premi(5111);
    EXPECT_EQ(F(5111), 0);
    EXPECT_TRUE(Ui().Richieste.empty());
}

} // namespace

namespace {

// Follows the label through two events: entering with the box not set leaves it empty, leaving
// with the box set writes the notice. Being a widget, the label needs the Qt application object to
// exist already.
TEST_F(RegoleIntercalare, LAvvisoDellaContabilitaSeparataAOgniEvento) {
    QLabel etichetta;
    ContestoIntercalare.LabelContabilitaSeparata = &etichetta;
    Entra(300);
    EXPECT_EQ(etichetta.text(), QString());
    ContestoIntercalare.ContabilitaSeparata = X;
    Esci(300);
    EXPECT_EQ(
        etichetta.text(),
        QStringLiteral("E' stata barrata la casella \"Cont.Separata\" negli altri dati (Anagrafica Unica)"));
    // The label is a local object destroyed at the end of this test, while the context outlives
    // it; without this line the next event would write through a pointer to a dead widget.
    ContestoIntercalare.LabelContabilitaSeparata = nullptr;
}

} // namespace
