// The mask layout read into pages, lines and runs, and where each field of a
// table lands on it, without any widget.

#include "CampiProva.h"
#include "masks/LibMaskLayout.h"

#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"

#include "support/StampaQt.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using R = TRunMaschera;
constexpr TTipoRun S = TTipoRun::Semplice;
constexpr TTipoRun T = TTipoRun::Tilde;
constexpr TTipoRun D = TTipoRun::Dollaro;

// One line of layout text and the runs it must split into, compared in order, kind and text alike.
struct TCasoRun {
    QString Riga;
    std::vector<R> Attesi;
};

TEST(DividiRiga, TableOfLines) {
    // The split looks for "~" before "$": in "a $b$ ~c~" the dollars stay inside the plain text
    // ahead of the "~", while "a $b$ c", with no "~" at all, does give a Dollaro run. A marker
    // that is never closed yields an empty run of its kind and the text after it is lost, as in
    // "prima ~aperta senza chiusura". An empty line still gives one empty plain run, so the result
    // has an element to read even then.
    const std::vector<TCasoRun> casi = {
        {"", {{S, ""}}},
        {"Importo: ~(euro)~", {{S, "Importo: "}, {T, "(euro)"}}},
        {"~Titolo~", {{T, "Titolo"}}},
        {"$nota$ testo", {{D, "nota"}, {S, " testo"}}},
        {"a $b$ ~c~", {{S, "a $b$ "}, {T, "c"}}},
        {"a $b$ c", {{S, "a "}, {D, "b"}, {S, " c"}}},
        {"prima ~aperta senza chiusura", {{S, "prima "}, {T, ""}}},
        {"$aperto", {{D, ""}}},
        {"~~", {{T, ""}}},
        {"x~1~~2~$3$", {{S, "x"}, {T, "1"}, {T, "2"}, {D, "3"}}},
    };
    for (const auto& c : casi)
        EXPECT_EQ(DividiRiga(c.Riga), c.Attesi) << c.Riga.toStdString();
}

TEST(DividiRiga, RunsPastTheTenthAreDropped) {
    QString riga;
    // Fifteen closed pairs would give fifteen runs, which is beyond the limit; the surplus is cut
    // without an error.
    for (int i = 0; i < 15; ++i)
        riga += QStringLiteral("~t~");
    EXPECT_EQ(int(DividiRiga(riga).size()), MAX_RUN_RIGA);
}

TEST(PreparaRigaTesto, TableOfLines) {
    // A final "_" makes the line grow by its own length: "a_" is 2 long and gains 2 more, giving
    // "a___". With "~" or "$" pairs the growth is larger by two: "~x~_" is 4 long and gains 4 + 1
    // + 1 = 6. " ab" grows by 3 blanks instead, and "<>" stands for an empty line.
    const std::vector<std::pair<QString, QString>> casi = {
        {"<>", ""},
        {"testo", "testo"},
        {" ab", " ab   "},
        {"____", "________"},
        {"a_", "a___"},
        {"~x~_", "~x~_" + QString(4 + 1 + 1, u'_')},         // first "~", one more after it
        {"$x$ ~y~_", "$x$ ~y~_" + QString(8 + 1 + 1, u'_')}, // "~" first, then one "~" after
        {"$x$_", "$x$_" + QString(4 + 1 + 1, u'_')},
    };
    for (const auto& [riga, attesa] : casi)
        EXPECT_EQ(PreparaRigaTesto(riga), attesa) << riga.toStdString();
    // A rule is recognised on the prepared text and must be underscores throughout: the letter in
    // "a___" spoils it, and an empty string does not count as one.
    EXPECT_TRUE(IsRigaRegola(PreparaRigaTesto("____")));
    EXPECT_FALSE(IsRigaRegola(PreparaRigaTesto("a_")));
    EXPECT_FALSE(IsRigaRegola(QString()));
}

TEST(TMaskLayout, ReadingRules) {
    TMaskLayout l;
    // The text mixes CR LF, LF and a lone CR on purpose. The CR after "; commento" must end that
    // line, otherwise the comment would swallow the Titolo line behind it.
    l.Carica(QStringLiteral("prima=ignorata\r\n"
                            "[ Pagina 1 ]\n"
                            "; commento\r"
                            "Titolo  =  Quadro VA \n"
                            "\n"
                            "###\r\n"
                            "   rientrata: senza chiave\n"
                            "A  = B = C\n"
                            "[pagina 1]\n"
                            "Titolo=Seconda\n"));
    ASSERT_EQ(l.Sezioni().size(), 2u);
    EXPECT_EQ(l.Sezioni()[0].Nome, "Pagina 1");
    // Text before the first section, comments and blank lines are gone. Blanks are trimmed around
    // the first "=" alone, so "A  = B = C" becomes "A=B = C", while a line without "=" keeps its
    // indentation, which matters for printed text.
    EXPECT_EQ(l.Sezioni()[0].Righe,
              QStringList({"Titolo=Quadro VA", "###", "   rientrata: senza chiave", "A=B = C"}));
    // The first section of a repeated name answers.
    EXPECT_EQ(l.ReadString("PAGINA 1", "titolo", ""), "Quadro VA");
    EXPECT_EQ(l.ReadString("Pagina 1", "A", "def"), "def"); // page text is no key
    EXPECT_EQ(l.ReadString("nessuna", "Titolo", "def"), "def");
    // The repeated "[pagina 1]" is kept as a section of its own but does not count as a second
    // page.
    EXPECT_EQ(l.NumeroPagine(), 1);
}

TEST(TMaskLayout, PagesStopAtTheFirstGap) {
    TMaskLayout l;
    // Pages are counted upwards from 1 until a number is missing, so Pagina 4 is not reached once
    // 3 is absent.
    l.Carica("[Pagina 1]\n###\n[Pagina 2]\n###\n[Pagina 4]\n###\n");
    EXPECT_EQ(l.NumeroPagine(), 2);
    QString tante;
    // Seventy consecutive pages leave no gap, so it is the limit that stops the count.
    for (int i = 1; i <= 70; ++i)
        tante += QStringLiteral("[Pagina %1]\n###\n").arg(i);
    l.Carica(tante);
    EXPECT_EQ(l.NumeroPagine(), MAX_PAGINE_MASCHERA);
}

// The order matters: ":" markers take the columns in this sequence, and the display test changes
// va5 through index 6. The IdMask values matter too: 101 is reused to provoke a duplicate and 104
// is the number in the layout's [I104] section.
std::vector<TResInfoData> ColonneProva() {
    return {Colonna("key1", 0, 0),
            Colonna("key2", TIPO_INPUT_STRINGA, 5),
            Colonna("va1", TIPO_INPUT_STRINGA, 101),
            Colonna("va2", TIPO_INPUT_NONE, 102), // no input: passed over
            Colonna("va3", TIPO_INPUT_STRINGA, 103),
            Colonna("va4", TIPO_INPUT_MEMO, 104),
            Colonna("va5", TIPO_INPUT_STRINGA, 105)};
}

// Page 1 has three ":" markers, for va1, va3 and va4. Page 2 has "#12", then a ":" for va5, and
// one more ":" that finds no column left. Changing the text before a marker shifts the columns
// expected by the placement test.
const char* kLayoutProva = "[Pagina 1]\n"
                           "Titolo=Quadro VA\n"
                           "FilePDFModello=modello.pdf\n"
                           "PaginaPDFModello=3\n"
                           "###\n"
                           "~VA1~ Codice:      fine\n"
                           "____\n"
                           "Importo: ~(euro)~ Altro:\n"
                           "[Pagina 2]\n"
                           "###\n"
                           "<>\n"
                           "Extra #12   e memo:\n"
                           "Ancora: niente\n"
                           "[#12]\n"
                           "TipoInput=1\n"
                           "IdMask=900\n"
                           "LenCampo=4\n"
                           "[I104]\n"
                           "NumRighe=3\n"
                           "NumCol=20\n";

// Pagina counts from 1, Riga and Run from 0. Colonna is the marker's offset inside its run, not
// inside the line: in " Altro:", the third run of its line, the ":" is at 6.
struct TPosto {
    QString Campo;
    int Pagina, Riga, Run, Colonna;
};

TEST(CostruisciModelloMaschera, PlacesEachFieldAtItsMarker) {
    TMaskLayout l;
    l.Carica(kLayoutProva);
    TModelloMaschera m;
    CostruisciModelloMaschera(m, ColonneProva(), l, "prova.msk");
    ASSERT_EQ(m.Pagine.size(), 2u);
    EXPECT_EQ(m.Pagine[0].Titolo, "Quadro VA");
    // Page 2 has no Titolo key, so its section name serves as the title.
    EXPECT_EQ(m.Pagine[1].Titolo, "Pagina 2");
    EXPECT_EQ(m.Pagine[0].Info.NomeFilePDFModello, "modello.pdf");
    EXPECT_EQ(m.Pagine[0].Info.PaginaPDFModello, 3);
    EXPECT_EQ(m.Pagine[0].Info.PaginaPDF, 1);
    EXPECT_TRUE(m.Pagine[0].Righe[1].Regola);
    // The seven columns come first, whether placed or not, and the extra field #12 follows them at
    // index 7.
    ASSERT_EQ(m.Campi.Count(), 8);
    EXPECT_EQ(m.Campi[7].ResInfoData().Section, "#12");
    EXPECT_TRUE(m.Campi[7].NomeCampo().isEmpty());

    // Fields are listed in reading order, so #12 at column 6 comes before va5 at column 18 of the
    // same line.
    const std::vector<TPosto> attesi = {
        {"va1", 1, 0, 1, 7},                    // key2 is never placed
        {"va3", 1, 2, 0, 7},                    // va2 has no input
        {"va4", 1, 2, 2, 6},  {"", 2, 1, 0, 6}, // #12
        {"va5", 2, 1, 0, 18},
    };
    std::vector<TPosto> trovati;
    for (const auto& p : m.Pagine)
        for (const auto& c : p.Campi)
            trovati.push_back({c.Campo->NomeCampo(), p.Numero, c.Riga, c.Run, c.Colonna});
    // This has to stop the test on a mismatch, because the loop below indexes both lists with the
    // same counter.
    ASSERT_EQ(trovati.size(), attesi.size());
    for (size_t i = 0; i < attesi.size(); ++i) {
        EXPECT_EQ(trovati[i].Campo, attesi[i].Campo) << i;
        EXPECT_EQ(trovati[i].Pagina, attesi[i].Pagina) << i;
        EXPECT_EQ(trovati[i].Riga, attesi[i].Riga) << i;
        EXPECT_EQ(trovati[i].Run, attesi[i].Run) << i;
        EXPECT_EQ(trovati[i].Colonna, attesi[i].Colonna) << i;
    }
    const TPosizioneCampo& va1 = m.Pagine[0].Campi[0];
    EXPECT_EQ(va1.TestoFinoAlMarker, " Codice ");
    // The ":" itself counts as free space: one blank in its place plus the six typed after it make
    // 7.
    EXPECT_EQ(va1.Spazio, QString(7, u' '));
    EXPECT_TRUE(va1.TestoDopo);
    // va4's marker ends its run, so no text follows it, unlike "fine" after va1.
    EXPECT_FALSE(m.Pagine[0].Campi[2].TestoDopo);
    EXPECT_EQ(m.Campi.PerNomeCampo("va4")->Sezione, 1);
    EXPECT_EQ(m.Campi.PerIdMask(900)->Sezione, 2);

    // ":" becomes a blank in the shown text, a "#" marker stays under its control.
    EXPECT_EQ(m.Pagine[0].Righe[0].Run[1].Testo, " Codice       fine");
    EXPECT_EQ(m.Pagine[1].Righe[1].Run[0].Testo, "Extra #12   e memo ");
    // Every column field is placed: the last ":" changes only its display
    // (the extra field after the columns is never taken a second time).
    EXPECT_EQ(m.Pagine[1].Righe[2].Run[0].Testo, "Ancora  niente");
    // The "<>" line is kept as a row holding one default run, so the rows below it keep their
    // position.
    EXPECT_EQ(m.Pagine[1].Righe[0].Run, std::vector<R>{R{}});
}

TEST(ApplicaSezioniVisualizzazione, DisplaySectionOrDefaults) {
    TMaskLayout l;
    l.Carica(kLayoutProva);
    auto colonne = ColonneProva();
    colonne[6].NumRighe = 9; // the definition's values never count
    colonne[6].TipoInput = TIPO_INPUT_MEMO;
    TModelloMaschera m;
    CostruisciModelloMaschera(m, colonne, l, "prova.msk");
    // The display values are written onto fields already in the model, so the build must come
    // first.
    ApplicaSezioniVisualizzazione(m, l);
    EXPECT_EQ(m.Campi.PerNomeCampo("va4")->ResInfoData().NumRighe, 3);
    EXPECT_EQ(m.Campi.PerNomeCampo("va4")->ResInfoData().NumCol, 20);
    // The layout has no section for va5, so the 9 rows set above give way to a single one.
    EXPECT_EQ(m.Campi.PerNomeCampo("va5")->ResInfoData().NumRighe, 1);
    EXPECT_EQ(m.Campi.PerNomeCampo("va5")->ResInfoData().NumCol, 5);
}

struct TCasoErrore {
    const char* Layout;
    QStringList Righe;
};

TEST(CostruisciModelloMaschera, BuildErrorsCarryTheirLines) {
    // A duplicate is reported on the later field: of two extras with 500, #2 is named, and #1 with
    // 101 clashes with column va1. A "#" without digits is still a marker, looked up as section
    // "#".
    const std::vector<TCasoErrore> casi = {
        {"[Pagina 1]\nTitolo=x\nriga\n",
         {"Nome file: prova.msk", "Sezione: Pagina 1", "Campo ### non trovato"}},
        {"[Pagina 1]\n###\n[#1]\nIdMask=500\n[#2]\nIdMask=500\n",
         {"IdMask duplicato!!!", "IdMask: 500", "Section: #2"}},
        {"[Pagina 1]\n###\n[#1]\nIdMask=101\n", {"IdMask duplicato!!!", "IdMask: 101", "Section: #1"}},
        {"[Pagina 1]\n###\nCampo #7\n", {"Sezione non trovata nel file Msk!!!.", "Sezione: #7"}},
        {"[Pagina 1]\n###\nCampo # vuoto\n", {"Sezione non trovata nel file Msk!!!.", "Sezione: #"}},
    };
    for (const auto& c : casi) {
        TMaskLayout l;
        l.Carica(c.Layout);
        TModelloMaschera m;
        try {
            CostruisciModelloMaschera(m, ColonneProva(), l, "prova.msk");
            // Reached when the build raised nothing, which would otherwise pass unnoticed.
            ADD_FAILURE() << c.Layout;
        } catch (const Exception& e) {
            // Just the end of the message is compared, since the builder puts heading lines of its
            // own in front.
            EXPECT_TRUE(e.Messaggio().endsWith(c.Righe.join(CRLF))) << e.Messaggio().toStdString();
        }
    }
}

// A line far beyond any printed form, NUL and other control characters,
// and a help file naming a field the table does not have: built without
// error, the limits kept.
TEST(CostruisciModelloMaschera, HugeLinesAndControlCharactersAreOnlyText) {
    QString enorme;
    for (int i = 0; i < 20000; ++i)
        enorme += QStringLiteral("Rigo %1:          ~x~ ").arg(i);
    // QStringLiteral takes its length from the literal, so the embedded NUL survives; a conversion
    // from a plain C string would stop there.
    const QString testo =
        QStringLiteral("[Pagina 1]\r\n###\r\n") + enorme + QStringLiteral("\r\nA\u0000B:\u0001\u007f\r\n");
    TMaskLayout l;
    l.Carica(testo);
    TModelloMaschera m;
    CostruisciModelloMaschera(m, ColonneProva(), l, "prova.msk");
    ASSERT_EQ(m.Pagine.size(), 1u);
    ASSERT_EQ(m.Pagine[0].Righe.size(), 2u);
    EXPECT_EQ(int(m.Pagine[0].Righe[0].Run.size()), MAX_RUN_RIGA);
    EXPECT_EQ(m.Pagine[0].Righe[1].Run[0].Testo, QStringLiteral("A\u0000B \u0001\u007f"));
}

TEST(CostruisciModelloMaschera, EmptyLayoutGivesNoPages) {
    TMaskLayout l;
    l.Carica(QString());
    TModelloMaschera m;
    CostruisciModelloMaschera(m, ColonneProva(), l, "vuoto.msk");
    EXPECT_TRUE(m.Pagine.empty());
    // The fields come from the table's columns, so they exist even when there is no page to hold
    // them.
    EXPECT_EQ(m.Campi.Count(), 7);
}

// Malformed layouts: unterminated markers, huge lines, mixed line ends, bad
// bytes, unknown markers. Only the build's own exceptions may come out.
TEST(CostruisciModelloMaschera, MutatedLayoutsNeverCrash) {
    const QString base = QString::fromLatin1(kLayoutProva);
    // Mostly characters with a meaning in the layout syntax, so that a mutation is likely to open,
    // close or break a marker, section or key.
    const QString alfabeto = QStringLiteral("~$#:_<>[]=;\r\n 0123456789abcI\u00e8\u0000\ufffd");
    // The fixed seed lets a failing layout be met again on the next run.
    std::mt19937 rng(15);
    int eccezioni = 0;
    for (int i = 0; i < 3000; ++i) {
        QString t = base;
        const int mutazioni = 1 + int(rng() % 8);
        for (int k = 0; k < mutazioni; ++k) {
            // The + 1 allows a position just past the end, valid for insertion, and avoids a
            // division by zero on an empty text. Removal and replacement therefore check the
            // position first.
            const qsizetype pos = qsizetype(rng() % uint32_t(t.size() + 1));
            switch (rng() % 4) {
            case 0:
                t.insert(pos, alfabeto[qsizetype(rng() % uint32_t(alfabeto.size()))]);
                break;
            case 1:
                if (pos < t.size()) t.remove(pos, 1 + qsizetype(rng() % 5));
                break;
            case 2:
                if (pos < t.size()) t[pos] = alfabeto[qsizetype(rng() % uint32_t(alfabeto.size()))];
                break;
            default:
                t.insert(pos, QString(qsizetype(rng() % 5000), rng() % 2 ? u' ' : u'_'));
                break;
            }
        }
        TMaskLayout l;
        l.Carica(t);
        TModelloMaschera m;
        try {
            CostruisciModelloMaschera(m, ColonneProva(), l, "prova.msk");
            ApplicaSezioniVisualizzazione(m, l);
            for (const auto& p : m.Pagine)
                for (const auto& r : p.Righe)
                    EXPECT_LE(int(r.Run.size()), MAX_RUN_RIGA);
        } catch (const Exception&) {
            ++eccezioni;
        }
    }
    // Both outcomes must occur: without errors the mutations would be too mild, and with nothing
    // but errors the run limit above would never be checked.
    EXPECT_GT(eccezioni, 0);
    EXPECT_LT(eccezioni, 3000);
}

} // namespace
