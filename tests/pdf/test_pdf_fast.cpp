// The fast engine for official-form pages: values in their boxes read back
// with poppler for each alignment and fitting rule, the watermark of an
// unverified return, form fields named per page, dropped pages and documents,
// a model that cannot be read, models written from the file tables, the
// print list, and the documents written straight from prepared models read
// back as those the PDF library writes. Every file written passes
// "qpdf --check"; one filled page is rendered with pdftoppm and kept in the
// build tree.
#include "support/StampaQt.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "filing/pdf/LibFastPDF.h"
#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibUtils.h"
#include "support/DatabaseProva.h"
#include "support/DiscoPienoProva.h"
#include "support/ScriptedUiPort.h"

#include "SupportoPdf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

const QString Chiave = QStringLiteral("RSSMRA80A01H501U");

// The position file of the one-page model: one box per case below, and the
// code field on page 1 only.
const char* const PosizioniModello = "[Pagina1]\r\n"
                                     "Sinistra=100;100;200;20;\r\n"
                                     "Centro=100;150;200;20;\r\n"
                                     "Destra=100;200;200;20;\r\n"
                                     "Negativo=100;300;-50;-10;\r\n"
                                     "Stretto=100;350;30;12;\r\n"
                                     "Largo=100;400;30;12;\r\n"
                                     "Anno=100;450;200;20;\r\n"
                                     "Basso=100;500;200;40;\r\n"
                                     "Mezzo=100;560;200;40;\r\n"
                                     "Decimali=100,5;620;200;20;\r\n"
                                     "Vuoto=\r\n";

// Two pages: "CF" on both, "Solo2" on the second only.
const char* const PosizioniDuePagine = "[Uno]\r\nCF=300;100;200;20;\r\n"
                                       "[Due]\r\nCF=300;100;200;20;\r\nSolo2=300;200;200;20;\r\n";

class FastPdf : public ::testing::Test {
protected:
    void SetUp() override {
        AzzeraPrgConf();
        ASSERT_TRUE(m_dir.isValid());
        PrgConf.Dirs.Temp = m_dir.path() + QStringLiteral("/tmp/");
        PrgConf.Dirs.Documenti = m_dir.path() + QStringLiteral("/doc/");
        ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Temp));
        ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Documenti));
        PrgConf.AppInfo.RootBase = QStringLiteral("Castelmora\\");
        ASSERT_TRUE(CreaModelloConCampi(T("MOD-PROVA.pdf"), {"CodiceFiscale", "Anno"}));
        Scrivi(T("MOD-PROVA.ini"), PosizioniModello);
        ASSERT_TRUE(CreaPdfProva(T("MOD-DUE.pdf"), 2, "Foglio"));
        Scrivi(T("MOD-DUE.ini"), PosizioniDuePagine);
    }
    void TearDown() override {
        DonePdfTotale(false);
        AzzeraPrgConf();
    }
    static QString T(const QString& nome) { return PrgConf.Dirs.Temp + nome; }
    static void Scrivi(const QString& nome, const QByteArray& dati) {
        QFile f(nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dati);
    }
    // Every page file and document written must be sound.
    static void ControllaFile(const QStringList& nomi) {
        for (const QString& n : nomi)
            EXPECT_EQ(ControlloQpdf(n), QString()) << n.toStdString();
    }
    // A document of one page of the model, the value (if any) at the left of
    // the box "Sinistra"; returns the document's name.
    struct TPagina {
        QString Modello = QStringLiteral("MOD-PROVA.pdf");
        QString Piede = QStringLiteral("Piede");
        QString Chiave = ::Chiave;
        bool Verificata = true;
        bool DocuWare = false;
        QString Intestazione; // default: the key and three bars
    };
    static QString UnaPagina(const QString& descrizione, const QString& valore) {
        return UnaPagina(descrizione, valore, TPagina());
    }
    static QString UnaPagina(const QString& descrizione, const QString& valore, const TPagina& p) {
        QString out;
        FastInizializzaPdf("IVA", p.Chiave, descrizione, false, p.DocuWare, out);
        fastInitpagepdf(p.Modello, p.Piede, 1, p.Verificata);
        FastScrivodatopdf("Sinistra", valore, false, 0, 10, false, 0);
        FastDonePagePdf(out, 1, false);
        FastGeneraMostraPdf(out, p.Intestazione.isEmpty() ? p.Chiave + "|||" : p.Intestazione);
        return out;
    }
    QTemporaryDir m_dir;
};

struct CasoBox {
    const char* campo;
    const char* valore;
    bool spaziato;
    int allineamento;
    int dimensione;
    bool fit;
    int verticale;
    // Expected: the words' left, right or centre (whichever is not NAN), and
    // the box the text must stay within vertically.
    double sinistra, destra, centro;
    double alto, basso;
    double altezzaMin, altezzaMax; // of the text, which shows its size
};

constexpr double NA = -1;

const CasoBox CasiBox[] = {
    // left: 2 points in from x
    {"Sinistra", "SINISTRA", false, 0, 10, false, 0, 102, NA, NA, 100, 120, 7, 11},
    // centre: unchanged
    {"Centro", "CENTRO", false, 1, 10, false, 0, NA, NA, 200, 150, 170, 7, 11},
    // right: 2 points in from the right edge
    {"Destra", "DESTRA", false, 2, 10, false, 0, NA, 298, NA, 200, 220, 7, 11},
    // negative width and height: box from x 50 to 100, y 290 to 300
    {"Negativo", "NEG", false, 1, 10, false, 0, NA, NA, 75, 290, 300, 7, 11},
    // wider than the box and fitted: shrunk into 98..128
    {"Stretto", "1234567890", false, 2, 10, true, 0, 98, 128, NA, 350, 362, 3, 6},
    // wider than the box, not fitted: kept at its size from the left edge
    {"Largo", "1234567890", false, 0, 10, false, 0, 102, 162, NA, 400, 412, 7, 11},
    // letter-spaced: size 12 whatever was asked
    {"Anno", "2025", true, 0, 8, false, 0, 102, NA, NA, 450, 470, 9, 13},
    // vertical option 2: against the bottom of the box
    {"Basso", "BASSO", false, 0, 10, false, 2, 102, NA, NA, 528, 540, 7, 11},
    // vertical option 1: in the middle of the box
    {"Mezzo", "MEZZO", false, 0, 10, false, 1, 102, NA, NA, 573, 587, 7, 11},
    // decimal comma in the position file
    {"Decimali", "DEC", false, 0, 10, false, 0, 102.5, NA, NA, 620, 640, 7, 11},
};

// The bounding box of the words poppler finds that make up the value.
QRectF BoxValore(const std::vector<TBoxTesto>& box, const QString& valore, double yMin, double yMax) {
    QRectF r;
    for (const TBoxTesto& b : box) {
        const double cy = b.Box.center().y();
        if (cy < yMin - 15 || cy > yMax + 15) continue;
        if (!valore.contains(b.Testo)) continue;
        r = r.isNull() ? b.Box : r.united(b.Box);
    }
    return r;
}

} // namespace

TEST_F(FastPdf, OgniValoreNelSuoBoxConAllineamentoEAdattamento) {
    TUiScriptata ui;
    InitPdfTotale();
    QString out;
    FastInizializzaPdf("IVA", Chiave, "Modello di prova", false, false, out);
    fastInitpagepdf("MOD-PROVA.pdf", "Piede", 1, true);
    for (const CasoBox& c : CasiBox)
        FastScrivodatopdf(c.campo, c.valore, c.spaziato, c.allineamento, c.dimensione, c.fit, c.verticale);
    // Not listed, or empty: nothing is written.
    FastScrivodatopdf("Manca", "NIENTE", false, 0, 10, false, 0);
    FastScrivodatopdf("Vuoto", "VUOTO", false, 0, 10, false, 0);
    FastScrivodatopdf("Sinistra", "", false, 0, 10, false, 0);
    FastDonePagePdf(out, 1, false);
    FastGeneraMostraPdf(out, Chiave + "|||");
    EXPECT_EQ(ui->Richieste.size(), 0u);
    ASSERT_TRUE(QFileInfo::exists(out));
    ControllaFile({out});
    // The page goes straight into the document: no file of its own.
    EXPECT_FALSE(QFileInfo::exists(T("1.PDF")));

    const std::vector<TBoxTesto> box = BoxTesto(out, 0);
    const QString testo = TestoPagine(out).value(0);
    EXPECT_FALSE(testo.contains("NIENTE"));
    EXPECT_FALSE(testo.contains("VUOTO"));
    for (const CasoBox& c : CasiBox) {
        SCOPED_TRACE(c.campo);
        const QRectF r = BoxValore(box, c.valore, c.alto, c.basso);
        ASSERT_FALSE(r.isNull());
        if (c.sinistra != NA) {
            EXPECT_NEAR(r.left(), c.sinistra, 1.0);
        }
        if (c.destra != NA) {
            EXPECT_NEAR(r.right(), c.destra, 1.0);
        }
        if (c.centro != NA) {
            EXPECT_NEAR(r.center().x(), c.centro, 1.0);
        }
        EXPECT_GE(r.top(), c.alto - 0.5);
        EXPECT_LE(r.bottom(), c.basso + 0.5);
        EXPECT_GE(r.height(), c.altezzaMin);
        EXPECT_LE(r.height(), c.altezzaMax);
    }
    // Letter-spaced: one word per character, each at size 12 (a Courier
    // advance of 7.2 points per character and blank).
    std::vector<QRectF> cifre;
    for (const TBoxTesto& b : box)
        if (b.Box.center().y() > 450 && b.Box.center().y() < 470) cifre.push_back(b.Box);
    ASSERT_EQ(cifre.size(), 4u);
    EXPECT_NEAR(cifre[1].left() - cifre[0].left(), 14.4, 0.3);
    EXPECT_NEAR(cifre[0].width(), 7.2, 0.3);

    // The filled page as an image, kept in the build tree for a look.
    const QString png = QStringLiteral(IVA_PNG_DIR) + QStringLiteral("/pagina_compilata");
    QFile::remove(png + ".png");
    QProcess p;
    p.start(QStringLiteral(IVA_PDFTOPPM), {"-png", "-r", "100", "-singlefile", out, png});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_GT(QFileInfo(png + ".png").size(), 1000);
}

TEST_F(FastPdf, LeggeLeCaselleDelFileDiPosizione) {
    struct Caso {
        const char* valore;
        TBoxPdf atteso;
    } casi[] = {
        {"10;20;30;40;", {10, 20, 30, 40}}, {"10,5;20;", {10.5, 20, 0, 0}},
        {"10;20;30;40", {10, 20, 30, 0}},   {"x;20;-30;-40;", {0, 20, -30, -40}},
        {"1;2;3;4;5;", {1, 2, 3, 4}},       {"", {0, 0, 0, 0}},
    };
    for (const Caso& c : casi) {
        const TBoxPdf b = LeggiBoxPdf(c.valore);
        EXPECT_DOUBLE_EQ(b.X, c.atteso.X) << c.valore;
        EXPECT_DOUBLE_EQ(b.Y, c.atteso.Y) << c.valore;
        EXPECT_DOUBLE_EQ(b.Larghezza, c.atteso.Larghezza) << c.valore;
        EXPECT_DOUBLE_EQ(b.Altezza, c.atteso.Altezza) << c.valore;
    }
    const TPosizioniPdf pos = LeggiPosizioniPdf(QString::fromLatin1(PosizioniDuePagine));
    ASSERT_EQ(pos.size(), 2u);
    EXPECT_TRUE(pos[0].contains("cf"));
    EXPECT_FALSE(pos[0].contains("solo2"));
    EXPECT_TRUE(pos[1].contains("solo2"));
}

TEST_F(FastPdf, UnNomeInPiuSezioniVaSuOgniPagina) {
    TUiScriptata ui;
    InitPdfTotale();
    QString out;
    FastInizializzaPdf("IVA", Chiave, "", false, false, out);
    EXPECT_EQ(out, T(Chiave + "-IVA.PDF"));
    fastInitpagepdf("MOD-DUE.pdf", "Piede", 1, true);
    FastScrivodatopdf("cf", Chiave, false, 0, 10, false, 0);
    FastScrivodatopdf("SOLO2", "SECONDA", false, 0, 10, false, 0);
    FastDonePagePdf(out, 1, false);
    FastGeneraMostraPdf(out, Chiave + "|||");
    const QStringList pagine = TestoPagine(out);
    ASSERT_EQ(pagine.size(), 2);
    EXPECT_TRUE(pagine[0].contains(Chiave));
    EXPECT_TRUE(pagine[1].contains(Chiave));
    EXPECT_FALSE(pagine[0].contains("SECONDA"));
    EXPECT_TRUE(pagine[1].contains("SECONDA"));
    EXPECT_TRUE(pagine[0].contains("Piede"));
    ControllaFile({out});
}

TEST_F(FastPdf, DueDichiarazioniDelloStessoContribuenteDueFile) {
    TUiScriptata ui;
    // The key of a second return of one taxpayer, and a long key: neither
    // the key nor the description is cut.
    struct Caso {
        QString Chiave;
        QString Nome;
    } casi[] = {
        {Chiave, Chiave + "-IVA-Modello IVA 2025.PDF"},
        {Chiave + "_1", Chiave + "_1-IVA-Modello IVA 2025.PDF"},
        {Chiave + "_12345678901234567", Chiave + "_12345678901234567-IVA-Modello IVA 2025.PDF"},
    };
    for (const Caso& c : casi) {
        QString out;
        FastInizializzaPdf("IVA", c.Chiave, "Modello IVA 2025", false, false, out);
        EXPECT_EQ(out, T(c.Nome)) << c.Chiave.toStdString();
    }
}

TEST_F(FastPdf, FiligranaSoloSeNonVerificataEImpostazioneAttiva) {
    struct Caso {
        bool verificata, gestione, filigrana;
    } casi[] = {{false, true, true}, {true, true, false}, {false, false, false}, {true, false, false}};
    TUiScriptata ui;
    int n = 0;
    for (const Caso& c : casi) {
        SCOPED_TRACE(n);
        PrgConf.GestioneVerificata = c.gestione;
        InitPdfTotale();
        TPagina p;
        p.Verificata = c.verificata;
        const QString out = UnaPagina(QStringLiteral("Caso %1").arg(++n), "VALORE", p);
        DonePdfTotale(false);
        const QString testo = TestoPagine(out).value(0);
        EXPECT_TRUE(testo.contains("VALORE"));
        EXPECT_EQ(testo.contains("Dichiarazione non verificata"), c.filigrana);
        EXPECT_EQ(testo.contains("NOTA: Per eliminare la dicitura"), c.filigrana);
        ControllaFile({out});
    }
}

TEST_F(FastPdf, CampiRinominatiPerPaginaEPagineScartate) {
    TUiScriptata ui;
    InitPdfTotale();
    QString out;
    FastInizializzaPdf("IVA", Chiave, "Modello/Iva 74 bis", true, false, out);
    // The slash goes, the rest of the description stays whole.
    EXPECT_EQ(out, PrgConf.Dirs.Documenti + Chiave + "-IVA-ModelloIva 74 bis.PDF");
    for (int pagina = 1; pagina <= 3; ++pagina) {
        fastInitpagepdf("MOD-PROVA.pdf", "Piede", pagina, true);
        FastScrivodatopdf("Sinistra", QStringLiteral("PAGINA%1").arg(pagina), false, 0, 10, false, 0);
        FastDonePagePdf(out, pagina, pagina == 2);
    }
    FastGeneraMostraPdf(out, Chiave + "|||");
    const QStringList pagine = TestoPagine(out);
    ASSERT_EQ(pagine.size(), 2);
    EXPECT_TRUE(pagine[0].contains("PAGINA1"));
    EXPECT_TRUE(pagine[1].contains("PAGINA3"));
    EXPECT_EQ(NomiCampi(out), QStringList({"CodiceFiscale__1", "Anno__1", "CodiceFiscale__3", "Anno__3"}));
    ControllaFile({out});

    // A document of one kept page is that page, with its fields.
    const QString uno = UnaPagina("Uno", "SOLA");
    const QStringList sola = TestoPagine(uno);
    ASSERT_EQ(sola.size(), 1);
    EXPECT_TRUE(sola[0].contains("SOLA"));
    EXPECT_EQ(NomiCampi(uno), QStringList({"CodiceFiscale__1", "Anno__1"}));
    ControllaFile({uno});

    // A document whose pages were all dropped: the copy left by an earlier
    // print goes, and the document is not listed.
    QString vuoto;
    FastInizializzaPdf("IVA", Chiave, "Vuoto", false, false, vuoto);
    ASSERT_TRUE(CreaPdfProva(vuoto, 1, "Stampa precedente"));
    fastInitpagepdf("MOD-PROVA.pdf", "Piede", 1, true);
    FastDonePagePdf(vuoto, 1, true);
    FastGeneraMostraPdf(vuoto, Chiave + "|||");
    EXPECT_FALSE(QFileInfo::exists(vuoto));

    const QString lista = DonePdfTotale(false);
    ASSERT_FALSE(lista.isEmpty());
    EXPECT_TRUE(QFileInfo(lista).fileName().contains(QRegularExpression("^\\d{17}\\.txt$")));
    QFile f(lista);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(Cp1252::AnsiToString(f.readAll()),
              Chiave + "|||" + out + "\r\n" + Chiave + "|||" + uno + "\r\n");
    EXPECT_EQ(ui->Richieste.size(), 0u);
}

// A print run reads each model once and prints it for every document: each
// page still carries only its own values and fields, a model printed twice
// in one document gives two pages, and a model changed on disk is read again.
TEST_F(FastPdf, UnaStampaPiuDocumentiDalloStessoModello) {
    TUiScriptata ui;
    InitPdfTotale();
    const auto documento = [&](const QString& nome, const QStringList& valori, int scartata) {
        QString out;
        FastInizializzaPdf("IVA", Chiave, nome, false, false, out);
        int pagina = 0;
        for (int i = 0; i < valori.size(); ++i) {
            fastInitpagepdf("MOD-PROVA.pdf", "Piede", ++pagina, true);
            FastScrivodatopdf("Sinistra", valori[i], false, 0, 10, false, 0);
            FastScrivodatopdf("Centro", nome, false, 1, 10, false, 0);
            FastDonePagePdf(out, pagina, i == scartata);
            if (i == scartata) --pagina;
        }
        FastGeneraMostraPdf(out, Chiave + "|||");
        return out;
    };
    const QString primo = documento("PRIMO", {"UNO-A", "UNO-B", "UNO-C"}, -1);
    const QString secondo = documento("SECONDO", {"DUE-A", "DUE-SCARTATA", "DUE-B"}, 1);
    const QString terzo = documento("TERZO", {"TRE-A"}, -1);
    ASSERT_TRUE(CreaModelloConCampi(T("MOD-PROVA.pdf"), {"Rifatto"}));
    const QString quarto = documento("QUARTO", {"QUATTRO-A"}, -1);

    struct Atteso {
        QString Pdf;
        QStringList Pagine; // the value of each page
        QStringList Campi;
    } attesi[] = {
        {primo,
         {"UNO-A", "UNO-B", "UNO-C"},
         {"CodiceFiscale__1", "Anno__1", "CodiceFiscale__2", "Anno__2", "CodiceFiscale__3", "Anno__3"}},
        {secondo, {"DUE-A", "DUE-B"}, {"CodiceFiscale__1", "Anno__1", "CodiceFiscale__2", "Anno__2"}},
        {terzo, {"TRE-A"}, {"CodiceFiscale__1", "Anno__1"}},
        {quarto, {"QUATTRO-A"}, {"Rifatto__1"}},
    };
    const QStringList tutti = {"UNO-",  "DUE-",    "TRE-",  "QUATTRO-", "SCARTATA",
                               "PRIMO", "SECONDO", "TERZO", "QUARTO"};
    for (const Atteso& a : attesi) {
        SCOPED_TRACE(a.Pdf.toStdString());
        const QStringList pagine = TestoPagine(a.Pdf);
        ASSERT_EQ(pagine.size(), a.Pagine.size());
        const QString proprio = QFileInfo(a.Pdf).completeBaseName().section(u'-', 2);
        for (int i = 0; i < pagine.size(); ++i) {
            EXPECT_TRUE(pagine[i].contains(a.Pagine[i])) << pagine[i].toStdString();
            for (const QString& altro : tutti) {
                if (!a.Pagine[i].startsWith(altro) && altro != proprio) {
                    EXPECT_FALSE(pagine[i].contains(altro)) << altro.toStdString();
                }
            }
            for (int j = 0; j < a.Pagine.size(); ++j) {
                if (j != i) {
                    EXPECT_FALSE(pagine[i].contains(a.Pagine[j])) << a.Pagine[j].toStdString();
                }
            }
        }
        EXPECT_EQ(NomiCampi(a.Pdf), a.Campi);
        ControllaFile({a.Pdf});
    }
    EXPECT_EQ(ui->Richieste.size(), 0u);
}

TEST_F(FastPdf, UnModelloIlleggibileSaltaLaSuaPagina) {
    TUiScriptata ui;
    Scrivi(T("MOD-ROTTO.pdf"), "%PDF-1.4\nnon un pdf");
    Scrivi(T("MOD-ROTTO.ini"), PosizioniModello);
    InitPdfTotale();
    QString out;
    FastInizializzaPdf("IVA", Chiave, "Rotto", false, false, out);
    fastInitpagepdf("MOD-PROVA.pdf", "Piede", 1, true);
    FastScrivodatopdf("Sinistra", "BUONA1", false, 0, 10, false, 0);
    FastDonePagePdf(out, 1, false);
    fastInitpagepdf("MOD-ROTTO.pdf", "Piede", 2, true);
    // Nothing may reach the page of the model opened before.
    FastScrivodatopdf("Sinistra", "PERSA", false, 0, 10, false, 0);
    FastDonePagePdf(out, 2, false);
    fastInitpagepdf("MOD-PROVA.pdf", "Piede", 2, true);
    FastScrivodatopdf("Sinistra", "BUONA2", false, 0, 10, false, 0);
    FastDonePagePdf(out, 2, false);
    FastGeneraMostraPdf(out, Chiave + "|||");

    ASSERT_EQ(ui->Conta(TTipoRichiesta::Messaggio), 1u);
    EXPECT_EQ(ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              "Errore nella lettura del PDF:" + T("MOD-ROTTO.pdf"));
    const QStringList pagine = TestoPagine(out);
    ASSERT_EQ(pagine.size(), 2);
    EXPECT_TRUE(pagine[0].contains("BUONA1"));
    EXPECT_TRUE(pagine[1].contains("BUONA2"));
    EXPECT_FALSE(pagine.join("").contains("PERSA"));
    ControllaFile({out});
}

TEST_F(FastPdf, ModelloEPosizioniDalleTabelleFileLettiComeByte) {
    TUiScriptata ui;
    QTemporaryDir dbDir;
    TDBParams p;
    ASSERT_NO_FATAL_FAILURE(ApriDatabaseDiProva(false, dbDir, QStringLiteral("modelli"), p));
    ASSERT_TRUE(CreaFileTabella(GetNomeFileTabella("MOD-TAB.pdf")));
    ASSERT_TRUE(CreaFileTabella(GetNomeFileTabella("MOD-TAB.ini")));
    // The model's bytes as stored: a compressed PDF holds every byte value,
    // CR LF pairs and NULs among them, which a text read would alter.
    QFile f(T("MOD-PROVA.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray modello = f.readAll();
    f.close();
    ASSERT_TRUE(modello.contains('\0'));
    ASSERT_TRUE(
        AggiornaFileTabella(GetNomeFileTabella("MOD-TAB.pdf"), "MOD-TAB.pdf", modello, "20250101000000"));
    ASSERT_TRUE(AggiornaFileTabella(GetNomeFileTabella("MOD-TAB.ini"), "MOD-TAB.ini", PosizioniModello,
                                    "20250101000000"));
    ASSERT_FALSE(QFileInfo::exists(T("MOD-TAB.pdf")));

    InitPdfTotale();
    TPagina tabella;
    tabella.Modello = "MOD-TAB.pdf";
    const QString out = UnaPagina("Tabelle", "DALLATABELLA", tabella);
    EXPECT_EQ(ui->Conta(TTipoRichiesta::Messaggio), 0u);
    EXPECT_TRUE(TestoPagine(out).value(0).contains("DALLATABELLA"));
    QFile scritto(T("MOD-TAB.pdf"));
    ASSERT_TRUE(scritto.open(QIODevice::ReadOnly));
    EXPECT_EQ(scritto.readAll(), modello);
    ControllaFile({out});

    // The print-list head from the registry needs its table; without it the
    // key alone.
    EXPECT_EQ(GetIntestazionePdfTotale(Chiave), Chiave + "|||");
    ChiudiConnessioneSQLServer(UniDB);
}

TEST_F(FastPdf, LaFinestraDiAvanzamentoSegueIPassi) {
    TUiScriptata ui;
    InitPdfTotale();
    const QString out = UnaPagina("Passi", "UNO");
    EXPECT_EQ(ui->FinestreAperte, 0);
    ASSERT_FALSE(ui->StoriaProgress.empty());
    QStringList passi;
    for (const TStatoProgress& st : ui->StoriaProgress) {
        EXPECT_EQ(st.Header, "Elaborazione dei file");
        if (passi.isEmpty() || passi.last() != st.Footer) passi << st.Footer;
    }
    passi.removeAll(QString());
    EXPECT_EQ(passi, QStringList({"Creazione del PDF - fast", "Creazione della singola pagina PDF",
                                  "Salvataggio della pagina: 1", "Salvataggio del PDF finale su disco"}));
    const TStatoProgress& ultimo = ui->StoriaProgress.back();
    EXPECT_EQ(ultimo.Titolo, "Generazione: " + QFileInfo(out).fileName());
    EXPECT_TRUE(ultimo.Caption.startsWith("PDF lib. ver. "));
    EXPECT_TRUE(ultimo.Descr.startsWith(QFileInfo(out).fileName() + " Elaborato in: "))
        << ultimo.Descr.toStdString();
    EXPECT_TRUE(ultimo.Descr.endsWith(" secondi"));
}

TEST_F(FastPdf, DataDiStampaEProtocollo) {
    TUiScriptata ui;
    struct Caso {
        bool data, protocollo, riga;
    } casi[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    int n = 0;
    for (const Caso& c : casi) {
        SCOPED_TRACE(n);
        PrgConf.Impostazioni.Globale.StampaDataSuPdf = c.data;
        PrgConf.ProtocolloEntratel.StampaProtocollo = c.protocollo;
        InitPdfTotale();
        TPagina p;
        p.Piede = "Piede di prova";
        const QString out = UnaPagina(QStringLiteral("Data %1").arg(++n), QString(), p);
        DonePdfTotale(false);
        const QString testo = TestoPagine(out).value(0);
        // Without a session there is no protocol, and then no line at all.
        EXPECT_EQ(testo.contains("data/ora di stampa: "), c.riga);
        bool piede = false;
        for (const TBoxTesto& b : BoxTesto(out, 0))
            if (b.Testo == "Piede") piede = b.Box.left() < 20 && b.Box.height() > b.Box.width();
        EXPECT_TRUE(piede) << "the conformity line runs up the left margin";
    }
}

TEST_F(FastPdf, ArchivioDocuWareUnaRigaPerFile) {
    TUiScriptata ui;
    const QString registro = m_dir.filePath("registro.ini");
    const QString precedente = GetFileRegistro();
    SetFileRegistro(registro);
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, "\\SOFTWARE\\DOCUNET\\DocuWare", "Versione", "1"));
    EXPECT_TRUE(ValueRegExists(HKEY_LOCAL_MACHINE, "\\SOFTWARE\\DOCUNET\\DocuWare"));
    EXPECT_FALSE(ValueRegExists(HKEY_LOCAL_MACHINE, "\\SOFTWARE\\ALTRO"));
    PrgConf.Dirs.Documentale.Documentale = m_dir.path() + "/archivio/";
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Documentale.Documentale));
    PrgConf.AppInfo.Titolo = "IVA 2025";
    InitPdfTotale();
    for (const char* descrizione : {"Modello", "Modello", "Altro"}) {
        TPagina p;
        p.DocuWare = true;
        p.Intestazione = Chiave + "|Rossi|Mario|";
        UnaPagina(descrizione, descrizione, p);
    }
    SetFileRegistro(precedente);
    QFile indice(PrgConf.Dirs.Documentale.Documentale + "DocuWare.txt");
    ASSERT_TRUE(indice.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(indice.readAll()), "Anno|CodiceFiscale|Cognome|Nome|Modello|NomefilePDF\r\n"
                                                     "2025|" +
                                                         Chiave + "|Rossi|Mario|IVA 2025|" + Chiave +
                                                         "-IVA-Modello.PDF\r\n"
                                                         "2025|" +
                                                         Chiave + "|Rossi|Mario|IVA 2025|" + Chiave +
                                                         "-IVA-Altro.PDF\r\n");
    EXPECT_TRUE(QFileInfo::exists(PrgConf.Dirs.Documentale.Documentale + Chiave + "-IVA-Altro.PDF"));
}

TEST(ValoriPdf, ImportiDateEArrotondamenti) {
    struct CasoImporto {
        const char* testo;
        const char* atteso;
    } importi[] = {{"150,00", "150,00"}, {"0", ""}, {"0,00", ""}, {"", ""}, {"-3", "-3"}};
    for (const CasoImporto& c : importi)
        EXPECT_EQ(ImportoSeNonZero(c.testo), QString(c.atteso)) << c.testo;
    EXPECT_THROW(ImportoSeNonZero("abc"), EConvertError);

    struct CasoData {
        const char* data;
        int spazi;
        const char* atteso;
    } date[] = {{"01/03/2025", 0, "01 03 2025"},
                {"01/03/2025", 1, "0 1   0 3   2 0 2 5 "},
                {"1/3/2025", 1, ""},
                {"", 0, ""}};
    for (const CasoData& c : date)
        EXPECT_EQ(FormattaDataPdf(c.data, c.spazi), QString(c.atteso)) << c.data;

    struct CasoQuoziente {
        int a, b, atteso;
    } quozienti[] = {{10, 5, 2}, {11, 5, 3}, {1, 5, 1}, {0, 5, 0}, {-11, 5, -2}};
    for (const CasoQuoziente& c : quozienti)
        EXPECT_EQ(ArrotondaPerEccesso(c.a, c.b), c.atteso) << c.a << "/" << c.b;
    EXPECT_THROW(ArrotondaPerEccesso(1, 0), EConvertError);
}

TEST_F(FastPdf, IntestazioneDallAnagraficaEProtocolloDalFrontespizio) {
    TUiScriptata ui;
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(QStringLiteral(IVA_DEFINIZIONI_DIR)));
    TMessaggiRes messaggi;
    ASSERT_TRUE(CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi));
    QTemporaryDir dbDir;
    TDBParams p;
    ASSERT_NO_FATAL_FAILURE(ApriDatabaseDiProva(false, dbDir, QStringLiteral("intestazione"), p));
    for (const int id : {0, 3})
        ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, true}));
    const QString anagrafica = GetNomeTabellaRes(0, 0), frontespizio = GetNomeTabellaRes(3, 0);
    ASSERT_TRUE(InsertValoreCampo(anagrafica, {"key1", "cogn_rag_s", "nome"}, {Chiave, "ROSSI", "MARIO"}));
    ASSERT_TRUE(
        InsertValoreCampo(anagrafica, {"key1", "cogn_rag_s", "nome"}, {"01234567890", "ALFA SRL", "X"}));
    ASSERT_TRUE(InsertValoreCampo(frontespizio, {"key1", "key99"}, {Chiave, "25010112345678901"}));

    struct Caso {
        QString chiave, attesa;
    } casi[] = {{Chiave, Chiave + "|ROSSI|MARIO|"},
                {"01234567890", "01234567890|ALFA SRL||"},
                {"99999999999", "99999999999|||"}};
    for (const Caso& c : casi)
        EXPECT_EQ(GetIntestazionePdfTotale(c.chiave), c.attesa);

    // The protocol replaces the print date; a return without one gets no line.
    PrgConf.Impostazioni.Globale.StampaDataSuPdf = true;
    PrgConf.ProtocolloEntratel.StampaProtocollo = true;
    for (const QString& cf : {Chiave, QStringLiteral("01234567890")}) {
        PrgConf.CurrDich.CodFiscReale = cf;
        InitPdfTotale();
        TPagina pagina;
        pagina.Chiave = cf;
        pagina.Intestazione = GetIntestazionePdfTotale(cf);
        const QString out = UnaPagina("Protocollo", QString(), pagina);
        DonePdfTotale(false);
        const QString testo = TestoPagine(out).value(0);
        EXPECT_EQ(testo.contains("Protocollo Entratel: 25010112345678901"), cf == Chiave) << cf.toStdString();
        EXPECT_FALSE(testo.contains("data/ora di stampa")) << cf.toStdString();
    }
    EXPECT_EQ(ui->Conta(TTipoRichiesta::Eccezione), 0u);
    ChiudiConnessioneSQLServer(UniDB);
    LiberaResInfoList();
    SetSorgenteFileDefinizioni(nullptr);
}

TEST_F(FastPdf, UnCodiceOstileNonPortaIlDocumentoFuoriDallaSuaCartella) {
    // The taxpayer's code names the document; a code that an imported file
    // put in the archive must not name a path.
    TUiScriptata ui;
    const QString casi[] = {QStringLiteral("../../PWN"),
                            QStringLiteral("../SU"),
                            QStringLiteral("/tmp/ASSOLUTO"),
                            QStringLiteral(".."),
                            QStringLiteral("A\\..\\..\\B"),
                            QStringLiteral("X") + QChar(u'\0') + QStringLiteral("Y"),
                            QString(300, u'Z')};
    const QString cartella = QDir(PrgConf.Dirs.Temp).canonicalPath();
    for (const QString& chiave : casi) {
        SCOPED_TRACE(chiave.left(40).toStdString());
        TPagina p;
        p.Chiave = chiave;
        const QString out = UnaPagina(QStringLiteral("Modello IVA 2025"), QStringLiteral("VALORE"), p);
        ASSERT_FALSE(out.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(out));
        EXPECT_EQ(QFileInfo(out).absoluteDir().canonicalPath(), cartella);
        EXPECT_FALSE(QFileInfo(out).fileName().contains(QLatin1String("..")));
        EXPECT_LE(QFileInfo(out).fileName().toUtf8().size(), 255);
    }
    // Nothing beside the test's two folders, nor above them.
    EXPECT_EQ(
        QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
        (QStringList{QStringLiteral("doc"), QStringLiteral("tmp")}));
    EXPECT_FALSE(
        QFileInfo::exists(QDir(m_dir.path()).filePath(QStringLiteral("../PWN-IVA-Modello IVA 2025.PDF"))));
    EXPECT_FALSE(
        QFileInfo::exists(QDir(m_dir.path()).filePath(QStringLiteral("../SU-IVA-Modello IVA 2025.PDF"))));
}

// A disk that fills while the document is written: the earlier document of
// the same name stays as it was and is not shown as the new one, and the
// user reads that the disk is full and which file.
TEST_F(FastPdf, DiscoPienoConservaIlDocumentoPrecedenteEDiceCheIlDiscoEPieno) {
    const QString disco = m_dir.path() + QStringLiteral("/disco");
    const QByteArray esito = InDiscoPiccolo(disco, "512k", [&]() -> QByteArray {
        TUiScriptata ui;
        for (const char* nome : {"MOD-PROVA.pdf", "MOD-PROVA.ini"})
            if (!QFile::copy(T(QLatin1String(nome)), disco + u'/' + QLatin1String(nome))) return "copia";
        PrgConf.Dirs.Temp = disco + u'/';
        PrgConf.Dirs.Documenti = disco + u'/';
        const QString primo = UnaPagina(QStringLiteral("Modello IVA 2025"), QStringLiteral("PRIMA"));
        QFile f(primo);
        if (!f.open(QIODevice::ReadOnly)) return "primo documento non scritto";
        const QByteArray prima = f.readAll();
        f.close();
        const size_t richieste = ui->Richieste.size();
        RiempiDisco(disco);
        const QString secondo = UnaPagina(QStringLiteral("Modello IVA 2025"), QStringLiteral("SECONDA"));
        if (secondo != primo) return "nome diverso: " + secondo.toUtf8();
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != prima) return "documento precedente cambiato";
        QStringList detto;
        for (size_t i = richieste; i < ui->Richieste.size(); ++i)
            detto << ui->Richieste[i].Richiesta.Testo;
        QStringList cartella = QDir(disco).entryList(QDir::Files | QDir::Hidden);
        cartella.sort();
        return QFileInfo(primo).fileName().toUtf8() + '|' + cartella.join(u' ').toUtf8() + '|' +
               detto.join(u'#').toUtf8();
    });
    const QList<QByteArray> parti = esito.split('|');
    ASSERT_EQ(parti.size(), 3) << esito.toStdString();
    const QString nome = QString::fromUtf8(parti[0]);
    // Nothing beside the earlier document: no temporary left.
    QStringList attesi{QStringLiteral("MOD-PROVA.ini"), QStringLiteral("MOD-PROVA.pdf"), nome,
                       QStringLiteral("riempimento")};
    attesi.sort();
    EXPECT_EQ(QString::fromUtf8(parti[1]), attesi.join(u' '));
    const QString detto = QString::fromUtf8(parti[2]);
    EXPECT_TRUE(detto.contains(QStringLiteral("Spazio esaurito sul disco: impossibile scrivere il file ") +
                               disco + u'/' + nome))
        << detto.toStdString();
    EXPECT_FALSE(detto.contains(QStringLiteral("Unknown error"))) << detto.toStdString();
}

namespace {

// The model with its first field put under a parent field: a form whose
// fields share a parent, which the print cannot draw again from one reading.
bool ConCampoGenitore(const QString& origine, const QString& destinazione) {
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(origine).constData());
        QPDFObjectHandle acro = pdf.getRoot().getKey("/AcroForm");
        QPDFObjectHandle campi = acro.getKey("/Fields");
        QPDFObjectHandle primo = campi.getArrayItem(0);
        QPDFObjectHandle genitore = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /T (Gruppo) >>"));
        genitore.replaceKey("/Kids", QPDFObjectHandle::newArray({primo}));
        primo.replaceKey("/Parent", genitore);
        campi.setArrayItem(0, genitore);
        QPDFWriter w(pdf, QFile::encodeName(destinazione).constData());
        w.write();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// What poppler reads of a document: every word of every page with its box.
QStringList ParoleEPosizioni(const QString& nomeFile) {
    QStringList r;
    for (int p = 0; p < NumeroPagine(nomeFile); ++p)
        for (const TBoxTesto& b : BoxTesto(nomeFile, p))
            r << QStringLiteral("%1|%2|%3,%4,%5,%6")
                     .arg(p)
                     .arg(b.Testo)
                     .arg(b.Box.x(), 0, 'f', 2)
                     .arg(b.Box.y(), 0, 'f', 2)
                     .arg(b.Box.width(), 0, 'f', 2)
                     .arg(b.Box.height(), 0, 'f', 2);
    return r;
}

} // namespace

// A model whose pages can be printed again from one reading is written
// straight from its prepared form; one whose fields share a parent goes
// through the PDF library. Both give the same words in the same places, in
// the same font and encoding (accented capitals included), the watermark of
// an unverified return and every page's footer.
TEST_F(FastPdf, LaScritturaDirettaELaLibreriaDannoLoStessoTesto) {
    TUiScriptata ui;
    ASSERT_TRUE(ConCampoGenitore(T("MOD-PROVA.pdf"), T("MOD-GRUPPO.pdf")));
    Scrivi(T("MOD-GRUPPO.ini"), PosizioniModello);
    PrgConf.GestioneVerificata = true;
    InitPdfTotale();
    const auto documento = [&](const QString& modello, const QString& nome) {
        QString out;
        FastInizializzaPdf("IVA", Chiave, nome, false, false, out);
        for (int pagina = 1; pagina <= 2; ++pagina) {
            fastInitpagepdf(modello, "Piede è qui", pagina, pagina == 1);
            FastScrivodatopdf("Sinistra", QStringLiteral("PIÙ (E) \\ PERCIÒ"), false, 0, 10, false, 0);
            FastScrivodatopdf("Centro", QStringLiteral("CENTRO%1").arg(pagina), false, 1, 10, false, 1);
            FastScrivodatopdf("Stretto", "1234567890", false, 2, 10, true, 0);
            FastScrivodatopdf("Anno", "2025", true, 0, 8, false, 2);
            FastDonePagePdf(out, pagina, false);
        }
        fastInitpagepdf("MOD-DUE.pdf", "Piede", 3, true);
        FastScrivodatopdf("CF", "RSSMRA80A01H501U", false, 0, 10, false, 0);
        FastScrivodatopdf("Solo2", "SECONDA", false, 2, 10, false, 0);
        FastDonePagePdf(out, 3, false);
        FastGeneraMostraPdf(out, Chiave + "|||");
        return out;
    };
    const QString diretto = documento("MOD-PROVA.pdf", "Diretto");
    const QString libreria = documento("MOD-GRUPPO.pdf", "Libreria");
    DonePdfTotale(false);
    ControllaFile({diretto, libreria});

    const QStringList parole = ParoleEPosizioni(diretto);
    EXPECT_EQ(parole, ParoleEPosizioni(libreria));
    const QStringList pagine = TestoPagine(diretto);
    ASSERT_EQ(pagine.size(), 4);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(pagine[i].contains(QStringLiteral("PIÙ (E) \\ PERCIÒ"))) << pagine[i].toStdString();
        EXPECT_TRUE(pagine[i].contains(QStringLiteral("Piede è qui")));
        EXPECT_EQ(pagine[i].contains("Dichiarazione non verificata"), i == 1);
    }
    EXPECT_TRUE(pagine[3].contains("SECONDA"));
    EXPECT_FALSE(pagine[2].contains("SECONDA"));
    EXPECT_EQ(NomiCampi(diretto),
              QStringList({"CodiceFiscale__1", "Anno__1", "CodiceFiscale__2", "Anno__2"}));

    // The values in the standard Courier Bold in Windows-1252, as before.
    QPDF pdf;
    pdf.processFile(QFile::encodeName(diretto).constData());
    for (QPDFPageObjectHelper& p : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QPDFObjectHandle font = p.getAttribute("/Resources", false).getKey("/Font").getKey("/FIvaCB");
        ASSERT_TRUE(font.isDictionary());
        EXPECT_EQ(font.getKey("/BaseFont").unparse(), "/Courier-Bold");
        EXPECT_EQ(font.getKey("/Encoding").unparse(), "/WinAnsiEncoding");
    }
    EXPECT_EQ(ui->Richieste.size(), 0u);
}

// Two models whose forms give one font name to two faces: the second's is
// renamed in the document and its fields' appearance follows it.
TEST_F(FastPdf, DueModelliConLoStessoNomeDiFontNeTengonoDistintiIVolti) {
    TUiScriptata ui;
    ASSERT_TRUE(CreaModelloConCampi(T("MOD-GRASSETTO.pdf"), {"Grassetto"}));
    {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(T("MOD-GRASSETTO.pdf")).constData());
        pdf.getRoot()
            .getKey("/AcroForm")
            .getKey("/DR")
            .getKey("/Font")
            .getKey("/Helv")
            .replaceKey("/BaseFont", QPDFObjectHandle::newName("/Helvetica-Bold"));
        QPDFWriter w(pdf, QFile::encodeName(T("MOD-GRASSETTO2.pdf")).constData());
        w.write();
    }
    Scrivi(T("MOD-GRASSETTO2.ini"), PosizioniModello);
    InitPdfTotale();
    QString out;
    FastInizializzaPdf("IVA", Chiave, "Volti", false, false, out);
    fastInitpagepdf("MOD-PROVA.pdf", "Piede", 1, true);
    FastScrivodatopdf("Sinistra", "UNO", false, 0, 10, false, 0);
    FastDonePagePdf(out, 1, false);
    fastInitpagepdf("MOD-GRASSETTO2.pdf", "Piede", 2, true);
    FastScrivodatopdf("Sinistra", "DUE", false, 0, 10, false, 0);
    FastDonePagePdf(out, 2, false);
    FastGeneraMostraPdf(out, Chiave + "|||");
    DonePdfTotale(false);
    ControllaFile({out});
    EXPECT_EQ(NomiCampi(out), QStringList({"CodiceFiscale__1", "Anno__1", "Grassetto__2"}));

    QPDF pdf;
    pdf.processFile(QFile::encodeName(out).constData());
    QPDFObjectHandle acro = pdf.getRoot().getKey("/AcroForm");
    QPDFObjectHandle font = acro.getKey("/DR").getKey("/Font");
    EXPECT_EQ(font.getKey("/Helv").getKey("/BaseFont").unparse(), "/Helvetica");
    EXPECT_EQ(font.getKey("/Helv_1").getKey("/BaseFont").unparse(), "/Helvetica-Bold");
    QPDFObjectHandle campi = acro.getKey("/Fields");
    ASSERT_EQ(campi.getArrayNItems(), 3);
    EXPECT_EQ(campi.getArrayItem(0).getKey("/DA").getStringValue(), "/Helv 10 Tf 0 g");
    EXPECT_EQ(campi.getArrayItem(2).getKey("/DA").getStringValue(), "/Helv_1 10 Tf 0 g");
    EXPECT_EQ(acro.getKey("/DA").getStringValue(), "/Helv 0 Tf 0 g");
    EXPECT_EQ(ui->Richieste.size(), 0u);
}
