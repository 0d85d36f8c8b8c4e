// Automatic signature and the commitment letter on both engines: the flags
// set from the commitment date, the letter's values read back with poppler
// inside the boxes of the project's own model, the letter made even without
// registry rows, no letter without an intermediary, the model redrawn to the
// same bytes, and the letter page rendered and kept in the build tree.

#include "filing/stampa/LibLetteraImpegno.h"

#include "GeneratoreModelli.h"
#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "filing/pdf/LibFastPDF.h"
#include "framework/Cp1252.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "support/DatabaseProva.h"
#include "support/MotoreProva.h"
#include "support/ScriptedUiPort.h"
#include "support/ServerPostgresTest.h"
#include "support/StampaQt.h"

#include "pdf/SupportoPdf.h"
#include "support/FileProva.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Runs the automatic signature and the commitment letter against a real database and checks the
// flags in the table and the words on the PDF page. The fixture opens an engine, creates the
// tables and stores the letter's model files; Dichiarazione and Anagrafica add rows, Stampa
// produces the letter and NelBox reads a box of it. PrgConf and the batch opened by InitPdfTotale
// are shared state, so each print sets the current return first and closes its batch afterwards.
// The last test needs no database and redraws the model.
static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

namespace {

const QString Modelli = QStringLiteral(IVA_DEFINIZIONI_DIR "/");
const QString CF = QStringLiteral("RSSMRA80A01H501U");
// Differs from CF so that the intermediary's code in box 4 cannot be mistaken for the taxpayer's
// in box 8.
const QString CF_INT = QStringLiteral("VRDLGU60C05F205K");

} // namespace

class Lettera : public TProvaMotore {
protected:
    // Order matters: folders and definitions first, then the database, then the tables. Table 3
    // holds the returns and table 0 the registry, and each model file gets its own table before
    // its bytes are stored there.
    void SetUp() override {
        AzzeraPrgConf();
        ASSERT_TRUE(m_cartella.isValid());
        PrgConf.Dirs.Temp = m_cartella.path() + QStringLiteral("/tmp/");
        PrgConf.Dirs.Documenti = m_cartella.path() + QStringLiteral("/doc/");
        ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Temp));
        ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Documenti));
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
        PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
        PrgConf.AppInfo.RootBase = QStringLiteral("Castelmora\\");
        PrgConf.SelDich.IdRes = 3;
        ASSERT_NO_FATAL_FAILURE(CaricaDefinizioniInstallate());
        ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("lettere")));
        for (const int id : {3, 0})
            ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, true})) << id;
        for (const QString& nome : {ModelloLetteraImpegno, QStringLiteral("2025-letteraimpegno-red.ini")}) {
            ASSERT_TRUE(CreaFileTabella(GetNomeFileTabella(nome)));
            ASSERT_TRUE(AggiornaFileTabella(GetNomeFileTabella(nome), nome, LeggiBytes(Modelli + nome),
                                            "20250101000000"));
        }
    }
    void TearDown() override {
        // Runs after every test of the fixture, including those that open no batch, such as the
        // signature test.
        DonePdfTotale(false);
        ChiudiSessione();
        ChiudiDefinizioni();
        AzzeraPrgConf();
    }
    // key4 is the intermediary, key5 the commitment date and key6 the kind that decides which box
    // is ticked. An invalid QVariant leaves the date null. The assertion ends just this helper, so
    // the calling test goes on after a failed insert.
    void Dichiarazione(const QString& cf, const QString& intermediario, const QVariant& data,
                       const QString& tipo) {
        ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(3, 0), {"key1", "cognome", "key4", "key5", "key6"},
                                      {cf, "ROSSI", intermediario, data, tipo}));
    }
    void Anagrafica(const QString& cf, const QString& cognome, const QString& nome) {
        ASSERT_TRUE(
            InsertValoreCampo(GetNomeTabellaRes(0, 0), {"key1", "cogn_rag_s", "nome"}, {cf, cognome, nome}));
    }
    // The letter of the return through the batch's callback; the document
    // listed for the print list, empty when none.
    QString Stampa(const QString& cf) {
        // The current return has to match the code being printed before the batch starts.
        PrgConf.CurrDich.CodFiscReale = cf;
        PrgConf.CurrDich.CodFiscEsteso = cf;
        InitPdfTotale();
        // The result is 0 even when no letter is made, so the list file is what tells whether
        // there is a document.
        EXPECT_EQ(LetteraImpegno(cf, false, false), 0);
        const QString lista = DonePdfTotale(false);
        // Every row ends with CR LF, which would leave an empty last piece without SkipEmptyParts.
        const QStringList righe =
            Cp1252::AnsiToString(LeggiBytes(lista)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        if (righe.isEmpty()) return QString();
        EXPECT_EQ(righe.size(), 1);
        // Takes everything from the fourth field on: "CF|ROSSI|MARIO|/doc/x.PDF" gives
        // "/doc/x.PDF", and a bar inside the path would not cut it short.
        return righe[0].section(u'|', 3);
    }
    // The words poppler finds inside the named box of the model.
    QString NelBox(const QString& pdf, const QString& campo) {
        // The boxes come from the same position file that the model is drawn from, so the test
        // holds no coordinates of its own. front() is the first page, matching page 0 read from
        // the PDF.
        const TPosizioniPdf pos =
            LeggiPosizioniPdf(Cp1252::AnsiToString(LeggiBytes(Modelli + "2025-letteraimpegno-red.ini")));
        const TBoxPdf b = pos.front().value(campo);
        const QRectF box(b.X, b.Y, b.Larghezza, b.Altezza);
        QStringList parole;
        // A word belongs to the box that contains its centre, and must then lie wholly inside it
        // with half a unit of tolerance. In a box from 100 to 150, a word from 140 to 150.4 passes
        // and one from 140 to 150.6 fails. An empty result means that no word is centred in the
        // box.
        for (const TBoxTesto& t : BoxTesto(pdf, 0))
            if (box.contains(t.Box.center())) {
                EXPECT_TRUE(box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(t.Box))
                    << campo.toStdString() << " " << t.Testo.toStdString();
                parole << t.Testo;
            }
        return parole.join(u' ');
    }
    // The texts of all recorded requests in the order they were made, for comparison or to explain
    // a failed check.
    QStringList Messaggi() {
        QStringList l;
        for (const auto& r : m_ui->Richieste)
            l << r.Richiesta.Testo;
        return l;
    }

    TUiScriptata m_ui{true};
};

// Runs each TEST_P of the fixture once per engine.
INSTANTIATE_TEST_SUITE_P(Motori, Lettera, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(Lettera, FirmaConESenzaDataImpegno) {
    Dichiarazione(CF, CF_INT, QStringLiteral("15/03/2025"), "C");
    Dichiarazione(QStringLiteral("BNCLCU75B41F205X"), CF_INT, QVariant(), "C");
    // The row is stored under the upper-case code, so signing must find it from the lower-case one
    // as well.
    EXPECT_EQ(FirmaRecord(CF.toLower(), true, false), 0);
    EXPECT_EQ(FirmaRecord(QStringLiteral("BNCLCU75B41F205X"), true, false), 0);
    // A code without a row is no error: the result is 0 and no message appears.
    EXPECT_EQ(FirmaRecord(QStringLiteral("NESSUNO"), true, false), 0);
    const TOpzioniLettura t{QString(), false, TV_STRING};
    const QString tab = GetNomeTabellaRes(3, 0);
    EXPECT_EQ(SQLGetValoreCampo(tab, "key1", CF, "key16", t).toString(), QStringLiteral("X"));
    EXPECT_EQ(SQLGetValoreCampo(tab, "key1", CF, "key17", t).toString(), QStringLiteral("X"));
    EXPECT_EQ(SQLGetValoreCampo(tab, "key1", "BNCLCU75B41F205X", "key16", t).toString(), QStringLiteral("X"));
    // key16 is set on both returns, while key17 follows the commitment date and stays blank
    // without one. Trimming lets a value of spaces count as blank.
    EXPECT_EQ(SQLGetValoreCampo(tab, "key1", "BNCLCU75B41F205X", "key17", t).toString().trimmed(), QString());
    EXPECT_EQ(m_ui->Richieste.size(), 0u) << Messaggi().join(u'\n').toStdString();
}

TEST_P(Lettera, LetteraCompilataNeiSuoiBox) {
    Dichiarazione(CF, CF_INT, QStringLiteral("15/03/2025"), "C");
    Anagrafica(CF_INT, "VERDI", "LUIGI");
    Anagrafica(CF, "ROSSI", "MARIO");
    const QString pdf = Stampa(CF);
    ASSERT_FALSE(pdf.isEmpty()) << Messaggi().join(u'\n').toStdString();
    // The name is made of the Sigla set in SetUp, the taxpayer's code and "Impegno".
    EXPECT_EQ(QFileInfo(pdf).fileName(), QStringLiteral("IVA-RSSMRA80A01H501U-Impegno.PDF"));
    EXPECT_EQ(ControlloQpdf(pdf), QString());
    EXPECT_EQ(NelBox(pdf, "1"), QStringLiteral("Dichiarazione IVA - 2025"));
    EXPECT_EQ(NelBox(pdf, "2"), QStringLiteral("2025"));
    EXPECT_EQ(NelBox(pdf, "3"), QStringLiteral("VERDI LUIGI"));
    EXPECT_EQ(NelBox(pdf, "4"), CF_INT);
    // Kind "C" ticks box 5 and leaves box 6 empty; the next test shows "A" doing the opposite.
    EXPECT_EQ(NelBox(pdf, "5"), QStringLiteral("X"));
    EXPECT_EQ(NelBox(pdf, "6"), QString());
    EXPECT_EQ(NelBox(pdf, "7"), QStringLiteral("ROSSI MARIO"));
    EXPECT_EQ(NelBox(pdf, "8"), CF);
    EXPECT_EQ(NelBox(pdf, "9"), QStringLiteral("15/03/2025"));
    EXPECT_EQ(m_ui->Richieste.size(), 0u) << Messaggi().join(u'\n').toStdString();

    // Both engines would write the same picture file, so one of them is enough.
    if (QString::fromLatin1(GetParam()) == QStringLiteral("SQLITE")) {
        const QString png = QStringLiteral(IVA_PNG_DIR "/lettera_impegno");
        QProcess p;
        // With -singlefile pdftoppm adds no page number, so the output is exactly the given name
        // plus ".png".
        p.start(QStringLiteral(IVA_PDFTOPPM), {"-png", "-r", "80", "-singlefile", pdf, png});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_GT(QFileInfo(png + ".png").size(), 1000);
    }
}

TEST_P(Lettera, SenzaAnagraficaLaLetteraSiFaComunque) {
    Dichiarazione(CF, CF_INT, QVariant(), "A");
    const QString pdf = Stampa(CF);
    ASSERT_FALSE(pdf.isEmpty());
    // Both lookups fail and are reported, intermediary first, yet the letter is still made: the
    // names stay empty while the intermediary's code comes from the return itself.
    EXPECT_EQ(Messaggi(), (QStringList{"I dati dell'intermediario non sono presenti in Anagrafica Unica",
                                       "I dati del dichiarante non sono presenti in Anagrafica Unica"}));
    EXPECT_EQ(NelBox(pdf, "3"), QString());
    EXPECT_EQ(NelBox(pdf, "7"), QString());
    EXPECT_EQ(NelBox(pdf, "4"), CF_INT);
    EXPECT_EQ(NelBox(pdf, "5"), QString());
    EXPECT_EQ(NelBox(pdf, "6"), QStringLiteral("X"));
    // A null date must print as nothing, not as some default date.
    EXPECT_EQ(NelBox(pdf, "9"), QString());
}

TEST_P(Lettera, ContribuenteMancanteNonPrendeIlNomeDellIntermediario) {
    Dichiarazione(CF, CF_INT, QVariant(), "B");
    // The intermediary has a registry row and the taxpayer has none. Box 7 must then stay empty
    // instead of repeating the name found just before for box 3.
    Anagrafica(CF_INT, "VERDI", "LUIGI");
    const QString pdf = Stampa(CF);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(Messaggi(), QStringList{"I dati del dichiarante non sono presenti in Anagrafica Unica"});
    EXPECT_EQ(NelBox(pdf, "3"), QStringLiteral("VERDI LUIGI"));
    EXPECT_EQ(NelBox(pdf, "7"), QString());
    // "B" ticks neither box.
    EXPECT_EQ(NelBox(pdf, "5"), QString());
    EXPECT_EQ(NelBox(pdf, "6"), QString());
}

TEST_P(Lettera, SenzaIntermediarioNessunaLettera) {
    // An empty intermediary gives no document and no message, and so does a code that has no
    // return at all.
    Dichiarazione(CF, QString(), QVariant(), "C");
    EXPECT_EQ(Stampa(CF), QString());
    EXPECT_EQ(Stampa(QStringLiteral("NESSUNO")), QString());
    EXPECT_EQ(m_ui->Richieste.size(), 0u);
}

TEST(ModelloLettera, RidisegnatoDalFileDiPosizioneDaGliStessiByte) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The drawing reads its position file from the folder it writes to, so a copy in a temporary
    // folder keeps the project's own model untouched.
    ASSERT_TRUE(
        QFile::copy(Modelli + "2025-letteraimpegno-red.ini", dir.filePath("2025-letteraimpegno-red.ini")));
    QString errore;
    ASSERT_TRUE(ScriviModelloLetteraImpegno(dir.path(), &errore)) << errore.toStdString();
    // An exact byte comparison works only while the drawing puts nothing variable, such as the
    // current time, into the PDF. Any change to the position file or the drawing code requires the
    // stored model to be regenerated.
    EXPECT_EQ(LeggiBytes(dir.filePath(ModelloLetteraImpegno)), LeggiBytes(Modelli + ModelloLetteraImpegno))
        << "modello da ridisegnare: cmake --build <build> --target aggiorna_modelli";
    // A folder that does not exist must be reported as a failure.
    EXPECT_FALSE(ScriviModelloLetteraImpegno(dir.filePath("nessuna"), &errore));
}
