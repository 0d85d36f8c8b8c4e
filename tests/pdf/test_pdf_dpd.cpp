// A form page filled from the filing work files through its ".DPD" page map:
// the print kinds, the three value sources, pages without data dropped and
// their numbers given back, and a missing map reported.
#include "support/StampaQt.h"

#include "filing/pdf/LibFastPDF.h"
#include "filing/pdf/LibPdfDaTelematico.h"
#include "framework/LibPrgConf.h"
#include "support/ScriptedUiPort.h"

#include "SupportoPdf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Both the taxpayer's code expected on the page and the stem of the work files, as in Chiave +
// ".D".
const QString Chiave = QStringLiteral("RSSMRA80A01H501U");

// Gives each test a temporary folder of its own and resets the global state the engine works on:
// the configuration and the page counter.
class PdfDpd : public ::testing::Test {
protected:
    void SetUp() override {
        AzzeraPrgConf();
        ASSERT_TRUE(m_dir.isValid());
        // The slash at the end is needed: T() joins folder and name with nothing between them.
        PrgConf.Dirs.Temp = m_dir.path() + QStringLiteral("/");
        PrgConf.AppInfo.RootBase = QStringLiteral("Castelmora\\");
        // The counter is global and outlives a test; the expected page counts hold only if it
        // starts from 0.
        ContatorePaginePdf = 0;
    }
    void TearDown() override {
        // Runs after tests that never called InitPdfTotale too, and before the configuration is
        // cleared.
        DonePdfTotale(false);
        AzzeraPrgConf();
    }
    static QString T(const QString& nome) { return PrgConf.Dirs.Temp + nome; }
    // Replaces the whole file, and the bytes are on disk on return because f closes at the end of
    // the scope. A failed ASSERT leaves only this function, not the test that called it.
    static void Scrivi(const QString& nome, const QByteArray& dati) {
        QFile f(T(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dati);
    }
    QTemporaryDir m_dir;
};

// The B record with text at the given columns (from 1).
QByteArray RecordB(const QList<QPair<int, QByteArray>>& campi) {
    // Each text replaces as many blanks as it is long, so the record stays at 1900 as long as no
    // text runs past the end: "ZZ" at column 1899 takes the last two.
    QByteArray r(1900, ' ');
    for (const auto& c : campi)
        r.replace(c.first - 1, c.second.size(), c.second);
    return r;
}

// One value given to StampaValoreDpd under a field type, with the text expected back from the
// page.
struct CasoTipo {
    int tipo;
    const char* valore;
    const char* stampato; // empty: nothing written
};

// Row i is printed in its own box at y 100 + 30 * i, so the 17 rows end at 600, where the choice
// boxes begin; a further row would overlap them unless they are moved. Types 2 and 5 differ on a
// text that is not a full date: "2025" is printed as it is by type 2 and dropped by type 5.
const CasoTipo CasiTipo[] = {
    {0, "000150,00", "150,00"},
    {0, "00,50", "0,50"},
    {0, "0", ""},
    {1, "VIA ROMA<12", "VIA ROMA 12"},
    {1, "000", ""},
    {6, "AB", "AB"},
    {2, "01032025", "01 03 2025"},
    {2, "00000000", ""},
    {2, "2025", "2025"},
    {5, "  01032025", "01 03 2025"},
    {5, "00000000", ""},
    {5, "2025", ""},
    {7, "01032025", "01/03/2025"},
    {4, " 2 ", "X"},
    {4, "5", ""},
    // Whole euros with the form's thousands points.
    {8, "           20000", "20.000"},
    {8, "-1234567", "-1.234.567"},
};

} // namespace

// Prints every case on one page in the order the engine needs (print, document, page, values, end
// of page, end of document), then finds each value again by its place on the finished page.
TEST_F(PdfDpd, OgniTipoDiCampoStampaComeDeve) {
    TUiScriptata ui;
    QByteArray ini = "[Pagina]\r\n";
    const int n = sizeof(CasiTipo) / sizeof(CasiTipo[0]);
    // Boxes are x;y;width;height; from the top left: C2 becomes 100;160;300;20; and covers x 100
    // to 400, y 160 to 180.
    for (int i = 0; i < n; ++i)
        ini += QStringLiteral("C%1=100;%2;300;20;\r\n").arg(i).arg(100 + 30 * i).toLatin1();
    ini += "Scelta1=100;600;100;20;\r\nScelta2=300;600;100;20;\r\n";
    ASSERT_TRUE(CreaPdfProva(T("MODELLO.PDF"), 1, "Modello"));
    Scrivi("MODELLO.ini", ini);

    InitPdfTotale();
    QString out;
    FastInizializzaPdf("IVA", Chiave, "Tipi", false, false, out);
    fastInitpagepdf("MODELLO.PDF", "Piede", 1, true);
    for (int i = 0; i < n; ++i) {
        TFilpdf f;
        f.TipoCampo = CasiTipo[i].tipo;
        f.NomeCampoPdf = QStringLiteral("C%1").arg(i);
        // The returned flag must agree with the page: true when something is printed, false when
        // the value is dropped.
        EXPECT_EQ(StampaValoreDpd(f, CasiTipo[i].valore), QString(CasiTipo[i].stampato) != "") << i;
    }
    // A choice field compares the value with its list and marks the box of the entry that matches:
    // "B" is entry 2, so the X goes to Scelta2 and Scelta1 stays empty.
    TFilpdf scelta;
    scelta.TipoCampo = 3;
    scelta.Confronto.Valore[1] = "A";
    scelta.Confronto.Valore[2] = "B";
    scelta.Confronto.NomeCampoPdf[1] = "Scelta1";
    scelta.Confronto.NomeCampoPdf[2] = "Scelta2";
    EXPECT_TRUE(StampaValoreDpd(scelta, "B"));
    // The value still matches entry 2, but type 9 must print nothing: the type decides first.
    scelta.TipoCampo = 9;
    EXPECT_FALSE(StampaValoreDpd(scelta, "B"));
    FastDonePagePdf(out, 1, false);
    FastGeneraMostraPdf(out, Chiave + "|||");
    EXPECT_EQ(ControlloQpdf(out), QString());

    const std::vector<TBoxTesto> box = BoxTesto(out, 0);
    // Joins the words whose centre lies in a band 20 points high. A date such as "01 03 2025" may
    // come back as separate words, and the x limits keep the two choice boxes of one row apart.
    const auto riga = [&](double y, double xMin, double xMax) {
        QStringList parole;
        for (const TBoxTesto& b : box)
            if (b.Box.center().y() > y && b.Box.center().y() < y + 20 && b.Box.center().x() > xMin &&
                b.Box.center().x() < xMax)
                parole << b.Testo;
        return parole.join(u' ');
    };
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(riga(100 + 30 * i, 90, 410), QString(CasiTipo[i].stampato))
            << i << " " << CasiTipo[i].valore;
    EXPECT_EQ(riga(600, 90, 210), QString());
    EXPECT_EQ(riga(600, 290, 410), "X");
}

// Covers the three sources in turn: lines of the ".D" file by code and module, columns of the ".B"
// record, and values built from a name.
TEST_F(PdfDpd, LeFontiDeiValori) {
    TUiScriptata ui;
    const QByteArray quaranta = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
    // The 40 characters are split after 16; the line with "+" after the code continues the one
    // before. Modules 2 and 12 and a last line of module 1 test the choice of module.
    Scrivi(Chiave + ".D", "1|VA001001" + quaranta.left(16) + "|\r\n" + "1|VA001001+" + quaranta.mid(16) +
                              "|\r\n" + "2|VA001001XYZ|\r\n" + "12|VA001002ABC|\r\n" + "1|VA001002DEF|\r\n");
    QString v;
    LeggiID(Chiave, "D", "VA001001", 1, v);
    EXPECT_EQ(v, QString::fromLatin1(quaranta));
    LeggiID(Chiave, "D", "VA001001", 2, v);
    EXPECT_EQ(v, "XYZ");
    // v still holds "XYZ" here, so the empty result shows that a code not found clears it.
    LeggiID(Chiave, "D", "VA001003", 1, v);
    EXPECT_EQ(v, "");
    LeggiID(Chiave, "X", "VA001001", 1, v);
    EXPECT_EQ(v, "");
    // The highest module is found by number: as text "2" would come after "12", and the last line
    // belongs to module 1.
    EXPECT_EQ(MaxModello(Chiave, "D"), 12);
    EXPECT_EQ(MaxModello(Chiave, "Q"), 0);

    Scrivi(Chiave + ".B",
           RecordB({{94, "ROSSI"}, {118, "MARIO"}, {138, "ALFA SRL"}, {315, "ITA"}, {1899, "ZZ"}}));
    // Columns 94 to 117 end just before the first name at 118; the blanks that fill the field are
    // cut.
    LeggiPosizionale(Chiave, "B", 94, 24, v);
    EXPECT_EQ(v, "ROSSI");
    // Ten characters from column 1899 run past the record, and the two that exist are given.
    LeggiPosizionale(Chiave, "B", 1899, 10, v);
    EXPECT_EQ(v, "ZZ");
    LeggiPosizionale(Chiave, "B", 1901, 2, v);
    EXPECT_EQ(v, "");

    // Names are matched in either case, and one digit may follow ("cf3") but not two ("CF10"). A
    // module number takes at least two digits: 3 gives "03".
    struct Caso {
        const char* nome;
        int modulo;
        QString atteso;
    } casi[] = {{"CF", 1, Chiave},
                {"cf3", 1, Chiave},
                {"NMOD", 3, "03"},
                {"NMOD2", 12, "12"},
                {"COGNOMEIVA", 1, "ROSSI MARIO"},
                {"CF10", 1, ""},
                {"ALTRO", 1, ""},
                {"BENI_SOCI_CODICE_STATO_ESTERO_DICHIARANTE_PF", 1, "ITA"},
                {"BENI_SOCI_CODICE_STATO_ESTERO_DICHIARANTE_PNF", 1, ""}};
    for (const Caso& c : casi) {
        FiltroCostruzione(Chiave, c.nome, c.modulo, v);
        EXPECT_EQ(v, c.atteso) << c.nome;
    }
    // Without a first name: the company name and one blank.
    Scrivi(Chiave + ".B", RecordB({{138, "ALFA SRL"}}));
    // The rewritten record is read at once because no TLettureFileDiComodo is alive in this test.
    FiltroCostruzione(Chiave, "CognomeIva", 1, v);
    EXPECT_EQ(v, "ALFA SRL ");
    // A record shorter than 1900 characters gives nothing.
    Scrivi(Chiave + ".B", "ROSSI");
    LeggiPosizionale(Chiave, "B", 1, 5, v);
    EXPECT_EQ(v, "");
    FiltroCostruzione(Chiave, "COGNOMEIVA", 1, v);
    EXPECT_EQ(v, "");

    // The writers name their work files with an upper-case letter ("B",
    // "D"): those are emptied too.
    Scrivi(Chiave + ".D", "1|VA001001000150,00|\r\n");
    EliminaFilediComodo(Chiave);
    // Both cases of each letter are tried, since on a case-sensitive disk ".d" and ".D" are two
    // files.
    for (char c = 'a'; c <= 'z'; ++c) {
        EXPECT_FALSE(QFileInfo::exists(T(Chiave + "." + c))) << c;
        EXPECT_FALSE(QFileInfo::exists(T(Chiave + "." + QChar(c).toUpper()))) << c;
    }
    EXPECT_EQ(ui->Richieste.size(), 0u);
}

// A print keeps a return's work files as read for all its pages; once it
// lets them go, the files written since are read afresh.
TEST_F(PdfDpd, LettureTenuteFinoAllaFineDellaDichiarazione) {
    Scrivi(Chiave + ".D", "1|VA001001PRIMA|\r\n");
    Scrivi(Chiave + ".B", RecordB({{94, "ROSSI"}}));
    QString v;
    // Reads one value through each reader, so that the ".D" and ".B" files are both tested for
    // being kept.
    const auto valori = [&] {
        QString b;
        LeggiID(Chiave, "D", "VA001001", 1, v);
        LeggiPosizionale(Chiave, "B", 94, 24, b);
        return v + u'/' + b;
    };
    {
        // It must have a name: an unnamed temporary would end with its own statement and hold
        // nothing for the reads below.
        const TLettureFileDiComodo dichiarazione;
        EXPECT_EQ(valori(), "PRIMA/ROSSI");
        Scrivi(Chiave + ".D", "1|VA001001DOPO|\r\n");
        Scrivi(Chiave + ".B", RecordB({{94, "VERDI"}}));
        {
            const TLettureFileDiComodo pagina;
            EXPECT_EQ(valori(), "PRIMA/ROSSI");
        }
        // The page's end leaves the return's reads in place.
        EXPECT_EQ(valori(), "PRIMA/ROSSI");
    }
    EXPECT_EQ(valori(), "DOPO/VERDI");
    // With no holder left, a file changed between two reads shows its new content at once.
    Scrivi(Chiave + ".D", "1|VA001001ANCORA|\r\n");
    EXPECT_EQ(valori(), "ANCORA/VERDI");
}

TEST_F(PdfDpd, PagineSenzaDatiScartateENumeriRestituiti) {
    TUiScriptata ui;
    ASSERT_TRUE(CreaPdfProva(T("QUADRO.PDF"), 1, "Quadro"));
    Scrivi("QUADRO.ini",
           "[P]\r\nCodiceFiscale=300;40;200;20;\r\nImporto=300;100;200;20;\r\nModulo=300;160;50;20;\r\n");
    // The code and the module number are on every page, so they must not count as data; only the
    // amount from the ".D" file decides whether a page is kept.
    Scrivi("QUADRO.DPD",
           "[CF]\r\nTipo Record=2\r\nTipo Campo=1\r\nNome Campo PDF=CodiceFiscale\r\nTest=1\r\n"
           "[NMOD]\r\nTipo Record=2\r\nTipo Campo=1\r\nNome Campo PDF=Modulo\r\nTest=1\r\n"
           "[VA001001]\r\nTipo Record=0\r\nPos Tipo=D\r\nTipo Campo=0\r\nNome Campo PDF=Importo\r\n"
           "Filtro=F\r\n");
    // Modules 1 and 3 have an amount and module 2 has none.
    Scrivi(Chiave + ".D", "1|VA001001000150,00|\r\n3|VA001001000070,00|\r\n");
    InitPdfTotale();
    QString out;
    FastInizializzaPdf("IVA", Chiave, "Dpd", false, false, out);
    for (int modulo = 1; modulo <= 3; ++modulo)
        GeneraPaginaPdfDaTelematico(Chiave, "QUADRO", "QUADRO", out, "Piede", modulo);
    // Module 2 had only items that do not count: dropped, its number given back.
    EXPECT_EQ(ContatorePaginePdf, 2);
    FastGeneraMostraPdf(out, Chiave + "|||");
    const QStringList pagine = TestoPagine(out);
    ASSERT_EQ(pagine.size(), 2);
    EXPECT_TRUE(pagine[0].contains("150,00"));
    EXPECT_TRUE(pagine[0].contains(Chiave));
    EXPECT_TRUE(pagine[0].contains("01"));
    EXPECT_TRUE(pagine[1].contains("70,00"));
    // The second page kept shows module 3: module numbers do not close up when a page is dropped,
    // while page numbers do.
    EXPECT_TRUE(pagine[1].contains("03"));
    EXPECT_EQ(ControlloQpdf(out), QString());
    EXPECT_EQ(ui->Richieste.size(), 0u);

    // A missing map and a map without sections end the page before it starts.
    GeneraPaginaPdfDaTelematico(Chiave, "MANCA", "QUADRO", out, "Piede", 1);
    ASSERT_EQ(ui->Conta(TTipoRichiesta::Eccezione), 1u);
    // The message may be in either text of the request, so both are searched.
    EXPECT_TRUE(ui->Ultima(TTipoRichiesta::Eccezione)
                    .Richiesta.TestoEspanso.contains("File non trovato... " + T("MANCA.DPD")) ||
                ui->Ultima(TTipoRichiesta::Eccezione)
                    .Richiesta.Testo.contains("File non trovato... " + T("MANCA.DPD")));
    Scrivi("VUOTA.DPD", "; nessuna voce\r\n");
    GeneraPaginaPdfDaTelematico(Chiave, "VUOTA", "QUADRO", out, "Piede", 1);
    EXPECT_EQ(ui->Conta(TTipoRichiesta::Eccezione), 2u);
    // Neither failed call took a page number: the counter is still at the two pages printed above.
    EXPECT_EQ(ContatorePaginePdf, 2);
}
