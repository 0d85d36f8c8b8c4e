// The mask's tools without a window: the instructions and the model opened
// at a page (a recorded opener stands for the desktop's viewer), the
// developer's view and fill, the property-search routing, and the hints a
// field builds.

#include "CampiProva.h"

#include "framework/LibPrgConf.h"
#include "masks/LibMaschera.h"
#include "masks/LibMaskBuilder.h"
#include "masks/LibMaskComandi.h"
#include "masks/LibMaskControlli.h"
#include "masks/LibMaskLookup.h"
#include "support/ScriptedUiPort.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// One recorded call of the opener: the file and the page it was asked for. Page 0 is what the
// tests expect when the fallback instructions are opened without a page of their own.
struct TPdfAperto {
    QString File;
    int Pagina;
    // Equality lets a test compare the whole vector of recorded openings, so a missing, extra or
    // reordered opening fails as surely as a wrong page.
    bool operator==(const TPdfAperto& o) const { return File == o.File && Pagina == o.Pagina; }
};

// GoogleTest finds this operator through the argument's namespace and uses it in failure messages,
// so a wrong opening reads as "/iva/app/PdfManuali/istruzioni_va.pdf@2" instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const TPdfAperto& p) {
    return os << p.File.toStdString() << "@" << p.Pagina;
}

// A mask whose first two pages have their layout group, as in the window.
class TMascheraConSezioni : public TMaschera {
public:
    // Section 3 is refused although the fixture's layout does have a third page. That gap is what
    // lets a test tell "no group" apart from "no file named".
    bool HaGruppoSezione(int sezione) const override { return sezione == 1 || sezione == 2; }
};

// Fixture for the PDF commands. It replaces the global opener with one that appends to Aperti, so
// the path and page a command works out can be checked without starting a viewer. Configuration
// and opener are global, hence the restoring in TearDown.
class Istruzioni : public ::testing::Test {
protected:
    void SetUp() override {
        m_ui = std::make_unique<TUiScriptata>(true);
        AzzeraPrgConf();
        PrgConf.Dirs.Base = QStringLiteral("/iva/");
        PrgConf.Dirs.PdfManuali = QStringLiteral("/iva/app/PdfManuali/");
        // The lambda holds the fixture's address, so it must not stay in the global after the
        // test; TearDown puts the saved opener back while the fixture is still alive.
        ApriPdfAPagina = [this](const QString& file, int pagina) { Aperti.push_back({file, pagina}); };
        // The pages differ on purpose. Page 1 names both files with their pages, page 2 gives a
        // model page but no file, and page 3 names instructions alone. The columns go to the label
        // markers in order, so "uno", "due" and "tre" land in sections 1, 2 and 3; "key1" has mask
        // id 0 and takes no marker.
        ASSERT_NO_THROW(m_maschera.CostruisciModello(
            {Colonna("key1", 0, 0), Colonna("uno", 1, 301), Colonna("due", 1, 302), Colonna("tre", 1, 303)},
            QStringLiteral(
                "[Pagina 1]\nFilePDF=istruzioni_va.pdf\nPaginaPDF=2\nFilePDFModello=modello_va.pdf\n"
                "PaginaPDFModello=4\n###\nUno:\n"
                "[Pagina 2]\nPaginaPDFModello=7\n###\nDue:\n"
                "[Pagina 3]\nFilePDF=terza.pdf\n###\nTre:\n"),
            QStringLiteral("istruzioni.msk")));
        // These two are the fallbacks for a section that names no file. Their names differ from
        // those in the layout, so the recorded path shows which source was used.
        m_maschera.NomeFileIstruzioni = QStringLiteral("/iva/app/PdfManuali/IVA2025.pdf");
        m_maschera.NomeFileModello = QStringLiteral("/iva/app/PdfManuali/ModelloIVA2025.pdf");
        // An enabled button is a precondition of ApriIstruzioni: with it off nothing is opened, as
        // the consultation test checks.
        m_maschera.SetBottoneAbilitato(bmfIstruzioni, true);
    }
    void TearDown() override {
        ApriPdfAPagina = m_predefinito;
        m_ui.reset();
        AzzeraPrgConf();
    }
    TMaskObj* Campo(const char* nome) {
        return m_maschera.MaskObjList().PerNomeCampo(QString::fromLatin1(nome));
    }

    std::vector<TPdfAperto> Aperti;
    // The initializer runs when the fixture is constructed, before SetUp replaces the opener, so
    // this holds the opener that was in place before the test.
    TApriPdf m_predefinito = ApriPdfAPagina;
    std::unique_ptr<TUiScriptata> m_ui;
    TMascheraConSezioni m_maschera;
};

// The instructions follow the section of the field in focus, while the model follows the section
// number passed in. Both commands fall back to the mask's own files, and both need the section to
// have its group.
TEST_F(Istruzioni, IstruzioniEModelloSiApronoAllaPaginaDellaSezione) {
    // The expected files below rest on this placement; if the layout put the fields elsewhere, the
    // later failures would point at the wrong cause.
    ASSERT_EQ(Campo("uno")->Sezione, 1);
    ASSERT_EQ(Campo("tre")->Sezione, 3);
    struct {
        const char* Fuoco; // the focused field, none when null
        TPdfAperto Atteso;
    } casi[] = {
        // The section's instructions at their page, from the manuals folder.
        {"uno", {"/iva/app/PdfManuali/istruzioni_va.pdf", 2}},
        // A section that names no file: the quadro's instructions from the start.
        {"due", {"/iva/app/PdfManuali/IVA2025.pdf", 0}},
        // No field in focus: the same.
        {nullptr, {"/iva/app/PdfManuali/IVA2025.pdf", 0}},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.Fuoco ? c.Fuoco : "nessuno");
        Aperti.clear();
        m_maschera.CurrMaskObj = c.Fuoco ? Campo(c.Fuoco) : nullptr;
        ApriIstruzioni(m_maschera);
        // Exactly one opening is expected for each case, so a command that opened both the
        // section's file and the fallback would fail here.
        EXPECT_EQ(Aperti, std::vector<TPdfAperto>{c.Atteso});
    }

    // The builder puts the base folder before the layout's name: the
    // manuals folder goes before the name, not before that path.
    m_maschera.Modello()->Pagine[0].Info.NomeFilePDF =
        PrgConf.Dirs.Base + QStringLiteral("istruzioni_va.pdf");
    Aperti.clear();
    m_maschera.CurrMaskObj = Campo("uno");
    ApriIstruzioni(m_maschera);
    // With base "/iva/" the stored name is "/iva/istruzioni_va.pdf". The base is taken off before
    // the manuals folder goes on, giving "/iva/app/PdfManuali/istruzioni_va.pdf" and not a path
    // with "/iva/" in it twice.
    EXPECT_EQ(Aperti, (std::vector<TPdfAperto>{{"/iva/app/PdfManuali/istruzioni_va.pdf", 2}}));

    // The model of a section at its model page; the quadro's model when the
    // section names none.
    Aperti.clear();
    ApriModelloSezione(m_maschera, 1);
    ApriModelloSezione(m_maschera, 2);
    // File and page fall back separately for the model: section 2 names no file but keeps its own
    // page 7 on the mask's model. The focus is still on "uno" during the second call, so the
    // argument decides the section.
    EXPECT_EQ(Aperti, (std::vector<TPdfAperto>{{"/iva/app/PdfManuali/modello_va.pdf", 4},
                                               {"/iva/app/PdfManuali/ModelloIVA2025.pdf", 7}}));

    // A section without its group: nothing, for either command.
    Aperti.clear();
    // Page 3 names "terza.pdf" and the mask has fallback files, so an empty record can come only
    // from the missing group.
    ApriModelloSezione(m_maschera, 3);
    m_maschera.CurrMaskObj = Campo("tre");
    ApriIstruzioni(m_maschera);
    EXPECT_TRUE(Aperti.empty());
}

TEST_F(Istruzioni, SolaConsultazioneEBottoneDisabilitatoNonAprono) {
    m_maschera.CurrMaskObj = Campo("uno");
    m_maschera.SetBottoneAbilitato(bmfIstruzioni, false);
    ApriIstruzioni(m_maschera);
    EXPECT_TRUE(Aperti.empty());
    // The button is enabled again so that the consultation flag alone has to stop both commands;
    // left off, it would hide a failure of the flag.
    m_maschera.SetBottoneAbilitato(bmfIstruzioni, true);
    m_maschera.SetQuadroSolaConsultazione(true);
    ApriIstruzioni(m_maschera);
    ApriModelloSezione(m_maschera, 1);
    EXPECT_TRUE(Aperti.empty());
}

// The viewer is recognised by its file name, with or without a folder and whatever the case, as
// "/usr/bin/Evince" shows. Page 4 is passed as an option before the file, as a "#4" suffix on it,
// or as a separate argument after it. An empty list means no page form is known for that program.
TEST(PdfAPagina, LOpzioneDellaPaginaDipendeDalVisualizzatore) {
    const QString f = QStringLiteral("/m/istr.pdf");
    struct {
        const char* Programma;
        QStringList Attesi;
    } casi[] = {
        {"/usr/bin/evince", {"--page-index=4", f}},
        {"okular", {"--page=4", f}},
        {"/usr/bin/zathura", {"--page=4", f}},
        {"qpdfview", {f + "#4"}},
        {"/usr/bin/mupdf", {f, "4"}},
        {"/usr/bin/Evince", {"--page-index=4", f}},
#ifndef Q_OS_WIN
        // A viewer that cannot be told a page opens the file plainly.
        {"/usr/bin/firefox", {}},
#endif
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.Programma);
        EXPECT_EQ(ArgomentiPdfAPagina(QString::fromLatin1(c.Programma), f, 4), c.Attesi);
    }
}

// ---------------------------------------------------------------------------
// Developer tools

TResInfoData ColonnaDefinita(const char* nome, int tipo, int idMask, QChar lettera, int posizione) {
    // Adds to a fixture column of length 12 the database details that the developer's view prints.
    // Each value is distinct per column or easy to spot, so a line taken from the wrong field
    // shows up.
    TResInfoData d = Colonna(nome, tipo, idMask, 12);
    d.TipoCampo = lettera;
    d.Posizione = posizione;
    d.Descrizione = QStringLiteral("Descrizione di ") + QString::fromLatin1(nome);
    d.Contabilita = QStringLiteral("VA1");
    return d;
}

// Follows the developer's view from the definition lines to the mask's information list and the
// clipboard, then through the flag that makes entering a field show the same lines.
TEST(Sviluppatore, LaVistaDelCampoElencaLaDefinizioneECopiaIlNome) {
    TUiScriptata ui(true);
    TMaschera m;
    ASSERT_NO_THROW(m.CostruisciModello(
        {ColonnaDefinita("key1", 0, 0, u'A', 1), ColonnaDefinita("va001", 1, 301, u'A', 2),
         ColonnaDefinita("va002", 66, 302, u'N', 3), ColonnaDefinita("va003", 9, 303, u'S', 4)},
        QStringLiteral("[Pagina 1]\n###\nUno:\nDue:\nTre:\n"), QStringLiteral("v.msk")));
    m.CurrIdRes = 12;
    m.CurrNomeTabella = QStringLiteral("iva_2025_va");
    TMaskObj* campo = m.MaskObjList().PerNomeCampo(QStringLiteral("va001"));
    // Done before the expected list is compared, because the state of the field is part of the
    // view: it is what gives "Disabilitato = 1".
    campo->SetEnabled(false);
    m.CurrMaskObj = campo;
    const QStringList attese{"Posizione = 2",
                             "IdMask = 301",
                             "Tipo campo DB = A",
                             "Len campo DB = 12",
                             "Nome campo DB = va001",
                             "Contabilità = VA1",
                             "Disabilitato = 1",
                             "Disabilita dopo il primo = 0",
                             "Min = ",
                             "Max = ",
                             "Tipo input = A : STRINGA",
                             "Link anagr. unica: False",
                             "IdRes = 12",
                             "Tipo campo SQL: varchar",
                             "Nome file: iva_2025_va",
                             "Descrizione: Descrizione di va001",
                             "MaxViewChar: 0"};
    // This both stores the lines in the mask and copies the column name. RigheInfoCampo, used
    // further down, returns the lines directly, so those checks do not depend on the stored list.
    VisualizzaInfoCampo(m);
    EXPECT_EQ(m.RigheInfo(), attese);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("va001"));
    // An integer shows its range.
    TMaskObj* intero = m.MaskObjList().PerNomeCampo(QStringLiteral("va003"));
    intero->SetIntRange(1, 50);
    m.CurrMaskObj = intero;
    EXPECT_TRUE(RigheInfoCampo(m).contains(QStringLiteral("Min = 1")));
    EXPECT_TRUE(RigheInfoCampo(m).contains(QStringLiteral("Max = 50")));
    // The column is declared 12 long, yet the SQL type reads 6 digits: for this integer the size
    // does not come from the column length.
    EXPECT_TRUE(RigheInfoCampo(m).contains(QStringLiteral("Tipo campo SQL: decimal(6,0)")));
    // A button reads "BUTTON" as its input type.
    m.CurrMaskObj = m.MaskObjList().PerNomeCampo(QStringLiteral("va002"));
    // The two halves of the line have different sources: "N" is the letter of the database column,
    // "BUTTON" comes from input type 66.
    EXPECT_TRUE(RigheInfoCampo(m).contains(QStringLiteral("Tipo input = N : BUTTON")));
    // No field in focus: the list is emptied.
    m.CurrMaskObj = nullptr;
    VisualizzaInfoCampo(m);
    EXPECT_TRUE(m.RigheInfo().isEmpty());

    // While the view is on, entering a field shows its definition instead of
    // its information text.
    m.HandleEvent = [](uint32_t, int32_t, int32_t, THandleEventParams&) { return 0; };
    m.SetFlagCtrlF2(true);
    // The current field was null just before, so the lines must come from the field being entered.
    // The handler installed above returns 0 and adds nothing of its own.
    m.MaskObjEnter(*campo);
    EXPECT_EQ(m.RigheInfo(), attese);
    m.SetFlagCtrlF2(false);
    m.MaskObjEnter(*campo);
    // With the flag off the field's information text is shown again. This field has none, so the
    // definition lines left by the previous entry must be cleared.
    EXPECT_TRUE(m.RigheInfo().isEmpty());
}

// The layout has nine markers for ten columns after the key, so "fuori" is left without a control.
// The other columns each have a different input type, and the lengths check how the sample values
// are cut.
TEST(Sviluppatore, IlRiempimentoDaUnValorePerTipoECalcoliSpenti) {
    TUiScriptata ui(true);
    TMaschera m;
    ASSERT_NO_THROW(m.CostruisciModello(
        {Colonna("key1", 0, 0), Colonna("testo", 1, 301, 5), Colonna("importo", 4, 302, 12),
         Colonna("data", 7, 303), Colonna("intero", 9, 304), Colonna("casella", 12, 305, 1),
         Colonna("lista", 23, 306, 2), Colonna("numerica", 8, 307, 6), Colonna("ggmm", 19, 308, 4),
         Colonna("nota", 60, 309, 200), Colonna("fuori", 1, 310)},
        QStringLiteral("[Pagina 1]\n###\nA:\nB:\nC:\nD:\nE:\nF:\nG:\nH:\nI:\n"), QStringLiteral("f.msk")));
    // The option has to exist before the fill, which takes the list's value from its options; "XA"
    // is the sole choice here.
    m.MaskObjList().PerNomeCampo(QStringLiteral("lista"))->AddItemComboBox(QStringLiteral("XA"), QString());
    FillMaskObjs(m);
    // The fill leaves the mask in manual calculation, so the sample values are not followed by
    // automatic calculations.
    EXPECT_TRUE(m.CalcoloManuale());
    const auto valore = [&](const char* nome) {
        return m.MaskObjList().PerNomeCampo(QString::fromLatin1(nome))->AsString();
    };
    EXPECT_EQ(valore("testo").size(), 5) << "cut to the column";
    EXPECT_NE(m.MaskObjList().PerNomeCampo(QStringLiteral("importo"))->AsFloat(), 0);
    EXPECT_FALSE(valore("data").isEmpty());
    EXPECT_NE(m.MaskObjList().PerNomeCampo(QStringLiteral("intero"))->AsInteger(), 0);
    EXPECT_EQ(valore("casella"), QStringLiteral("X"));
    EXPECT_EQ(valore("lista"), QStringLiteral("XA"));
    // The sample digits are fitted to the column: length 6 gives "123456".
    EXPECT_EQ(valore("numerica"), QStringLiteral("123456"));
    EXPECT_EQ(valore("ggmm"), QStringLiteral("3112"));
    EXPECT_EQ(valore("nota"), QStringLiteral("Testo di prova"));
    EXPECT_TRUE(valore("fuori").isEmpty()) << "a field the layout does not place has no input";
}

// The table's resource id picks the routine: 40 is configured as land and 41 as buildings. Each
// stub logs its name and arguments, so one list checks the routing, the keys passed and the order
// of the calls.
TEST(Rintraccio, IComandiVannoAllaRoutineDellaTabella) {
    TUiScriptata ui(true);
    AzzeraPrgConf();
    PrgConf.RintraccioImmobili.IdResTerreni = 40;
    PrgConf.RintraccioImmobili.IdResFabbricati = 41;
    QStringList chiamate;
    ServiziRintraccioImmobili.AggiornaElencoImmobili = [&](const QString& cf) {
        chiamate << "elenco " + cf;
        return true;
    };
    const auto aggiorna = [&](const char* nome) {
        return [&chiamate, nome](const QString& cf, int key2, int idRes) {
            // The two-string arg() fills %1 and %2 in one pass, then each number takes the lowest
            // marker left. For example "terreno", the code, 3 and 40 give "terreno
            // RSSMRA80A01H501U 3 40".
            chiamate << QStringLiteral("%1 %2 %3 %4").arg(QString::fromLatin1(nome), cf).arg(key2).arg(idRes);
            return false;
        };
    };
    const auto aggiungi = [&](const char* nome) {
        return [&chiamate, nome](const QString& cf, int key2, int idRes, bool& modificato) {
            chiamate << QStringLiteral("%1 %2 %3 %4").arg(QString::fromLatin1(nome), cf).arg(key2).arg(idRes);
            // The routine reports success but no change. Together with the false returned by the
            // update stubs, this is what makes the test expect no reload request.
            modificato = false;
            return true;
        };
    };
    ServiziRintraccioImmobili.AggiornaTerreno = aggiorna("terreno");
    ServiziRintraccioImmobili.AggiornaFabbricato = aggiorna("fabbricato");
    ServiziRintraccioImmobili.AggiungiTerreni = aggiungi("terreni");
    ServiziRintraccioImmobili.AggiungiFabbricati = aggiungi("fabbricati");
    TMaschera m;
    m.CurrKey1 = QStringLiteral("RSSMRA80A01H501U");
    m.CurrKey2 = 3;
    for (const int idRes : {40, 41}) {
        m.CurrIdRes = idRes;
        RintraccioNuovaRichiesta(m);
        RintraccioAggiorna(m);
        RintraccioAggiungi(m);
    }
    EXPECT_EQ(chiamate,
              (QStringList{"elenco RSSMRA80A01H501U", "terreno RSSMRA80A01H501U 3 40",
                           "terreni RSSMRA80A01H501U 3 40", "elenco RSSMRA80A01H501U",
                           "fabbricato RSSMRA80A01H501U 3 41", "fabbricati RSSMRA80A01H501U 3 41"}));
    EXPECT_TRUE(ui.Port().Richieste.empty()) << "nothing was written: no reload";
    // Clearing the global routines does two jobs: it sets up the unset case below, and it drops
    // lambdas that refer to locals of this test.
    ServiziRintraccioImmobili = TServiziRintraccioImmobili();
    // Unset routines do nothing.
    RintraccioNuovaRichiesta(m);
    RintraccioAggiorna(m);
    RintraccioAggiungi(m);
    AzzeraPrgConf();
}

// A code can be created for types 100 and 121 when the field is enabled and not read-only. The
// other rows change one condition at a time, so each refusal has a single cause.
TEST(CreaCodiceFiscale, SoloNeiCampiDiCodiceAnagraficoModificabili) {
    QString proposto = QStringLiteral("RSSMRA80A01H501U");
    int aperture = 0;
    // The stub reads the test's variable by reference, so clearing that variable later turns the
    // same stub into a window closed without a code.
    InputCodiceFiscaleMaschera = [&](QString& codice) {
        ++aperture;
        codice = proposto;
    };
    struct {
        int Tipo;
        bool SolaLettura;
        bool Abilitato;
        bool Scritto;
    } casi[] = {
        {100, false, true, true}, {121, false, true, true}, {101, false, true, false},
        {1, false, true, false},  {100, true, true, false}, {100, false, false, false},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.Tipo);
        auto campo = CampoProva(c.Tipo, 16);
        campo->SetReadOnly(c.SolaLettura);
        campo->SetEnabled(c.Abilitato);
        aperture = 0;
        EXPECT_EQ(CreaCodiceFiscaleCampo(*campo), c.Scritto);
        // Zero openings on refused fields shows that type and state are checked before the window
        // is called, not when its result is written.
        EXPECT_EQ(aperture, c.Scritto ? 1 : 0) << "the window opens only where a code can be written";
        EXPECT_EQ(campo->AsString(), c.Scritto ? proposto : QString());
    }
    // The window closed without a code: the field stays as it was.
    auto campo = CampoProva(100, 16);
    campo->SetAsString(QStringLiteral("PRIMA"));
    proposto.clear();
    EXPECT_FALSE(CreaCodiceFiscaleCampo(*campo));
    EXPECT_EQ(campo->AsString(), QStringLiteral("PRIMA"));
    // An unset window routine must give false and not be called. The assignment also removes the
    // lambda that refers to this test's locals.
    InputCodiceFiscaleMaschera = nullptr;
    EXPECT_FALSE(CreaCodiceFiscaleCampo(*campo));
}

// ---------------------------------------------------------------------------
// Hints

struct TAttesoHint {
    // The two parts of a hint as they stand after the field has rewritten the record.
    QString Caption;
    QString Testo;
};

// Runs one hint request. The field's own text goes in through the record, HandleShowHint changes
// that record in place and returns the display time, and the caller gets the time when it passes a
// pointer.
TAttesoHint Hint(TMaskObj& campo, const QString& proprio = QStringLiteral("Suggerimento"),
                 int* durata = nullptr) {
    TUserHint h;
    h.HintInfo.Testo = proprio;
    const int d = HandleShowHint(campo, h);
    if (durata) *durata = d;
    return {h.Caption, h.HintInfo.Testo};
}

// The steps share the same field objects, so their order matters: the list gains a value and then
// becomes read-only, and the mandatory field is filled before its help text is set.
TEST(HintCampo, OgniTipoDiceCosaOffre) {
    const QString crlf = QStringLiteral("\r\n");
    // Dates: how to open the calendar.
    auto data = CampoProva(7);
    EXPECT_EQ(Hint(*data).Caption, QString());
    EXPECT_EQ(Hint(*data).Testo, QStringLiteral("F8 Calendario"));

    // Lists: with 20 options and no value, 13 values then "Altro..".
    auto lista = CampoProva(23, 3);
    // Only V2 gets a description, so the same list can show both outcomes for a value that is
    // among its options.
    for (int i = 1; i <= 20; ++i)
        lista->AddItemComboBox(QStringLiteral("V%1").arg(i), i == 2 ? QStringLiteral("Secondo") : QString());
    QStringList tredici;
    for (int i = 1; i <= 13; ++i)
        tredici << QStringLiteral("V%1").arg(i);
    EXPECT_EQ(Hint(*lista).Caption, QStringLiteral("F8 Elenco valori"));
    EXPECT_EQ(Hint(*lista).Testo, tredici.join(crlf) + crlf + QStringLiteral("Altro.."));
    // A value with a description shows it; case ignored.
    lista->SetAsString(QStringLiteral("v2"));
    EXPECT_EQ(Hint(*lista).Caption, QStringLiteral("Descrizione valore"));
    // The comparison ignores case, but the hint prints the value as it stands in the field: "v2",
    // not the option's "V2".
    EXPECT_EQ(Hint(*lista).Testo, QStringLiteral("v2: Secondo"));
    // A value without a description: the list again.
    lista->SetAsString(QStringLiteral("V3"));
    EXPECT_EQ(Hint(*lista).Caption, QStringLiteral("F8 Elenco valori"));
    // A value that is no option: the field's own hint.
    lista->SetAsString(QStringLiteral("ZZ"));
    EXPECT_EQ(Hint(*lista).Caption, QString());
    EXPECT_EQ(Hint(*lista).Testo, QStringLiteral("Suggerimento"));
    // A list without options.
    auto vuota = CampoProva(23, 3);
    EXPECT_EQ(Hint(*vuota).Caption, QString());
    EXPECT_EQ(Hint(*vuota).Testo, QStringLiteral("F8 Elenco valori"));

    // Read-only: the caption joins the text below the warning.
    lista->SetAsString(QStringLiteral("V2"));
    lista->SetReadOnly(true);
    EXPECT_EQ(Hint(*lista).Caption, QStringLiteral("Informazione"));
    // The warning takes over the caption, so the caption the hint would have had moves into the
    // text, after an empty line and above the description.
    EXPECT_EQ(Hint(*lista).Testo, QStringLiteral("Campo di sola lettura") + crlf + crlf +
                                      QStringLiteral("Descrizione valore") + crlf +
                                      QStringLiteral("V2: Secondo"));
    // Mandatory and empty; once filled the field's own hint.
    auto obbligatorio = CampoProva(1);
    obbligatorio->SetObbligatorio(true);
    EXPECT_EQ(Hint(*obbligatorio).Caption, QStringLiteral("Informazione"));
    EXPECT_EQ(Hint(*obbligatorio).Testo,
              QStringLiteral("Campo obbligatorio") + crlf + crlf + QStringLiteral("Suggerimento"));
    // With no hint of its own the field shows the bare warning, without the two line breaks that
    // would otherwise separate the texts.
    EXPECT_EQ(Hint(*obbligatorio, QString()).Testo, QStringLiteral("Campo obbligatorio"));
    obbligatorio->SetAsString(QStringLiteral("PIENO"));
    EXPECT_EQ(Hint(*obbligatorio).Caption, QString());
    EXPECT_EQ(Hint(*obbligatorio).Testo, QStringLiteral("Suggerimento"));

    // A help text replaces everything and stays a second longer per blank.
    obbligatorio->HelpCaption = QStringLiteral("Denominazione");
    obbligatorio->HelpText = QStringLiteral("La ragione sociale completa");
    int durata = 0;
    const TAttesoHint h = Hint(*obbligatorio, QStringLiteral("Suggerimento"), &durata);
    EXPECT_EQ(h.Caption, QStringLiteral("Denominazione"));
    EXPECT_EQ(h.Testo, QStringLiteral("La ragione sociale completa"));
    int base = 0;
    obbligatorio->HelpText = QStringLiteral("Breve");
    Hint(*obbligatorio, QString(), &base);
    // "La ragione sociale completa" has three blanks and "Breve" has none, so the times differ by
    // 3 x 1000 milliseconds. Comparing the difference keeps the test free of the base duration.
    EXPECT_EQ(durata - base, 3000);

    // An open popup leaves the record of a date as it came.
    QWidget popup(nullptr, Qt::Popup);
    popup.show();
    // Confirms that the popup is really registered as active; without that, the next check would
    // be testing the ordinary date hint, "F8 Calendario".
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(Hint(*data).Testo, QStringLiteral("Suggerimento"));
    popup.hide();
}

// This one needs built widgets, because whether a description fits depends on the width of the
// label beside the control, which the builder names after the field plus "_Descrizione".
TEST(HintCampo, LaDescrizioneTroppoLungaSiLeggeNelSuggerimento) {
    TUiScriptata ui(true);
    TMaskPagine pagine;
    BuildMaskPagine(pagine, {Colonna("key1", 0, 0), Colonna("paese", 105, 301, 3)},
                    QStringLiteral("[Pagina 1]\n###\nPaese:\n"), QStringLiteral("p.msk"), QString(), 600);
    TMaskObj& campo = *pagine.Modello.Campi.PerNomeCampo(QStringLiteral("paese"));
    auto* label = pagine.Pannelli[0]->findChild<TMaskLabelInput*>(QStringLiteral("paese_Descrizione"));
    ASSERT_NE(label, nullptr);
    label->setText(QStringLiteral("Breve"));
    // The field's own "Suggerimento" does not come back either: for this field a description that
    // fits leaves the text empty.
    EXPECT_EQ(Hint(campo).Testo, QString()) << "a description that fits is not repeated";
    const QString lunga = QStringLiteral("Paese dal nome lunghissimo ").repeated(12).trimmed();
    label->setText(lunga);
    // Guards the premise: the long text has to be wider than the label in the label's own font, or
    // the hint would rightly stay empty.
    ASSERT_LT(label->width(), QFontMetrics(label->font()).horizontalAdvance(lunga));
    EXPECT_EQ(Hint(campo).Caption, QString());
    EXPECT_EQ(Hint(campo).Testo, lunga);

    // The control's tool-tip request shows the hint the field built.
    auto* edit = pagine.Pannelli[0]->findChild<QWidget*>(QStringLiteral("paese"));
    ASSERT_NE(edit, nullptr);
    // Read-only gives the hint a caption and a warning, so the tool tip has both a heading and a
    // body to look for.
    campo.SetReadOnly(true);
    // The event is built by hand and passed straight to the function, so no mouse movement or
    // hover delay is involved. It carries the same point in the control's coordinates and in
    // screen coordinates.
    QHelpEvent evento(QEvent::ToolTip, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
    EXPECT_TRUE(MostraHintCampo(edit, &evento));
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("<b>Informazione</b>")));
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Campo di sola lettura")));
    QToolTip::hideText();
    QWidget altro;
    // False tells the caller that the request was not handled, here because the widget belongs to
    // no field.
    EXPECT_FALSE(MostraHintCampo(&altro, &evento)) << "not a field's control";
}

} // namespace
