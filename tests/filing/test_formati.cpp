// Golden lines of the work file for every format code, the splitting of long
// values, and the packing of items into detail records (target TELEMATICO is
// not needed to check the work file; packing is checked on both engines).

#include "LettoreTelematico.h"

#include "filing/CreaTelematico.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "support/ScriptedUiPort.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

// Gives each test a writer with its own temporary folder. What the writer produces is read back
// from the work file CICUS.FIL, not from REC.TEL.
class Formati : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_cartella.isValid());
        // The slash is needed because paths are made by joining this folder and a file name
        // directly. It is set before the writer is built and its work file cleared, since that
        // file lives here.
        PrgConf.Dirs.Temp = m_cartella.path() + QStringLiteral("/");
        m_scrittore = std::make_unique<TCreaTelematico>(
            QString(), m_cartella.filePath(QStringLiteral("REC.TEL")), true, STAMPA);
        m_scrittore->PuliscoFileTemporaneo();
    }
    // PrgConf is shared by the whole program, so the folder, which is about to be deleted, must
    // not stay in it for the next test.
    void TearDown() override { PrgConf.Dirs.Temp.clear(); }
    // The lines the work file holds, without their line ends.
    QStringList Righe() { return RigheFileLavoro(PrgConf.Dirs.Temp + QStringLiteral("CICUS.FIL")); }

    TUiScriptata m_ui{true};
    QTemporaryDir m_cartella;
    // Declared last and so destroyed first, while the scripted user interface and the temporary
    // folder still exist.
    std::unique_ptr<TCreaTelematico> m_scrittore;
};

// One format code applied to one value. Nome becomes part of the test's name, so it must be unique
// and made of letters, digits and underscores.
struct CasoFormato {
    const char* Nome;
    QString Formato;
    QString Valore;
    QString Resto;  // the map line's tokens after the format (C and UG)
    QString Atteso; // the item after "001|", empty when nothing is written
};

// Adds the parameter to the plain fixture, which lets the same set-up serve both the table of
// cases and the single tests further down.
class CodiciFormato : public Formati, public ::testing::WithParamInterface<CasoFormato> {};

TEST_P(CodiciFormato, RigaDiLavoroAttesa) {
    const CasoFormato& c = GetParam();
    // Formats C and UG take their options from here, so it must be set before the call. With
    // "S|1|DX", UG writes 1 on the right when the value is S, and nothing when it is N.
    m_scrittore->Riga = c.Resto;
    m_scrittore->Scrividettaglio(QStringLiteral("001"), QStringLiteral("VE023001"), c.Valore, c.Formato,
                                 false);
    // Closing flushes what is still buffered; read earlier, the file could lack the line.
    m_scrittore->F.close();
    const QStringList righe = Righe();
    // Nothing written and a blank value are different results. NU with "0" gives no line at all,
    // while FZ with an empty value gives a line holding 16 spaces.
    if (c.Atteso.isEmpty()) {
        EXPECT_TRUE(righe.isEmpty()) << righe.join(u'\n').toStdString();
    } else {
        EXPECT_EQ(righe, QStringList{QStringLiteral("001|VE023001") + c.Atteso + u'|'});
    }
}

const QString B = QStringLiteral(" ");
// Pads on the left to the 16 characters of a value, so "100" gets 13 spaces before it. An empty
// text becomes 16 spaces, and a longer one would be returned uncut.
QString Destra(const QString& v) {
    return v.rightJustified(16, u' ');
}

// NU accepts comma or point and rounds halves away from zero: 1234,56 gives 1235 and -10,5 gives
// -11, while 0,49 becomes zero and is not written. The N codes with a width add zeros but do not
// cut: N5 turns 42 into 00042 and leaves 1234567 whole. N1 instead keeps the last digit of 123,
// and N4 adds no zeros to 12. Formats aligned to the left are written without padding, since the
// closing bar ends the value.
INSTANTIATE_TEST_SUITE_P(
    Golden, CodiciFormato,
    ::testing::Values(
        CasoFormato{"NU_Intero", "NU", "12345", "", Destra("12345")},
        CasoFormato{"NU_ArrotondaInSu", "NU", "1234,56", "", Destra("1235")},
        CasoFormato{"NU_ArrotondaMezzoEuro", "NU", "1234.5", "", Destra("1235")},
        CasoFormato{"NU_ArrotondaInGiu", "NU", "1234,49", "", Destra("1234")},
        CasoFormato{"NU_NegativoSulValoreAssoluto", "NU", "-10,5", "", Destra("-11")},
        CasoFormato{"NU_ZeroNonScritto", "NU", "0", "", ""},
        CasoFormato{"NU_ZeroTreDecimaliNonScritto", "NU", "0,000", "", ""},
        CasoFormato{"NU_VuotoNonScritto", "NU", "", "", ""},
        // Zero in whole euros is zero: no item, as for every zero.
        CasoFormato{"NU_ZeroDueDecimaliNonScritto", "NU", "0,00", "", ""},
        CasoFormato{"NU_SottoMezzoEuroNonScritto", "NU", "0,49", "", ""},
        // Half-up on the value itself: 2.495 is below one half.
        CasoFormato{"NU_CentesimiSottoLaMeta", "NU", "2.495", "", Destra("2")},
        CasoFormato{"NU_OltreDueAllaTrentatreesima", "NU", "8884551090.55", "", Destra("8884551091")},
        CasoFormato{"NU_SediciCifre", "NU", "9000000000000000", "", "9000000000000000"},
        CasoFormato{"NU_NegativoSediciCaratteri", "NU", "-900000000000000.5", "", "-900000000000001"},
        CasoFormato{"NP", "NP", "99,50", "", Destra("100")},
        CasoFormato{"NP_SottoLaMeta", "NP", "20000.4999", "", Destra("20000")},
        CasoFormato{"O_Zero", "O", "0", "", Destra("0000")}, CasoFormato{"O_Vuoto", "O", "", "", Destra("")},
        CasoFormato{"FZ_Zero", "FZ", "0", "", Destra("0")}, CasoFormato{"FZ_Vuoto", "FZ", "", "", Destra("")},
        CasoFormato{"VP_Intero", "VP", "12", "", Destra("12,00")},
        CasoFormato{"VP_Virgola", "VP", "12,3", "", Destra("12,3")},
        CasoFormato{"VN_PuntoArrotondato", "VN", "12.345", "", Destra("12,35")},
        CasoFormato{"NV_UnDecimale", "NV", "12.5", "", Destra("12,50")},
        CasoFormato{"QU", "QU", "7", "", Destra("7,00")}, CasoFormato{"Q_Sinistra", "Q", "7", "", "7,00"},
        CasoFormato{"Dollaro", "$", "12.50", "", Destra("12,5")},
        CasoFormato{"PC_Intero", "PC", "12.00", "", Destra("12")},
        CasoFormato{"PC_SenzaPunto", "PC", "12", "", Destra("12")},
        CasoFormato{"D", "D", "31/12/2025", "", Destra("31122025")},
        CasoFormato{"DT", "DT", "01/02/2025", "", Destra("01022025")},
        CasoFormato{"D4", "D4", "31/12/2025", "", Destra("3112")},
        CasoFormato{"D6", "D6", "31/12/2025", "", Destra("122025")},
        CasoFormato{"CB", "CB", "X", "", Destra("1")}, CasoFormato{"P_Prefisso", "P", "02/1234567", "", "02"},
        CasoFormato{"L_Numero", "L", "02/1234567", "", "1234567"},
        CasoFormato{"L_SenzaSeparatore", "L", "021234567", "", "021234567"},
        CasoFormato{"C_Destra", "C", "S", "A|DX", Destra("A")},
        CasoFormato{"C_Sinistra", "C", "S", "A|SX", "A"},
        CasoFormato{"UG_Uguale", "UG", "S", "S|1|DX", Destra("1")},
        CasoFormato{"UG_Diverso", "UG", "N", "S|1|DX", ""},
        CasoFormato{"UG_Sinistra", "UG", "S", "S|1|SX", "1"}, CasoFormato{"N2", "N2", "7", "", Destra("07")},
        CasoFormato{"N3", "N3", "7", "", Destra("007")}, CasoFormato{"N5", "N5", "42", "", Destra("00042")},
        CasoFormato{"N6", "N6", "11100", "", Destra("011100")},
        CasoFormato{"N10", "N10", "123", "", Destra("0000000123")},
        CasoFormato{"N11", "N11", "123", "", Destra("00000000123")},
        CasoFormato{"N5_LungoIntero", "N5", "1234567", "", Destra("1234567")},
        CasoFormato{"N1", "N1", "123", "", Destra("3")}, CasoFormato{"N4", "N4", "12", "", Destra("12")},
        CasoFormato{"N", "N", "12", "", Destra("12")}, CasoFormato{"DA", "DA", "2024", "", Destra("2024")},
        CasoFormato{"AN", "AN", "ROSSI", "", "ROSSI"},
        CasoFormato{"PI", "PI", "01234567890", "", "01234567890"},
        CasoFormato{"FormatoConSpazi", " NU ", "5", "", Destra("5")}),
    [](const ::testing::TestParamInfo<CasoFormato>& caso) { return std::string(caso.param.Nome); });

// The first line takes 16 characters; a continuation starts with a plus sign and has room for 15.
// The 40 characters therefore split into 16, 15 and 9. The field given "0" writes no line, and the
// short text fits in one.
TEST_F(Formati, ValoreLungoInTreParti) {
    const QString valore = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd");
    ASSERT_EQ(valore.size(), 40);
    m_scrittore->ScrividettaglioSTR(QStringLiteral("001"), QStringLiteral("VA001001"), valore);
    m_scrittore->ScrividettaglioSTR(QStringLiteral("001"), QStringLiteral("VA002001"), QStringLiteral("0"));
    m_scrittore->ScrividettaglioSTR(QStringLiteral("001"), QStringLiteral("VA003001"),
                                    QStringLiteral("BREVE"));
    m_scrittore->F.close();
    EXPECT_EQ(Righe(), (QStringList{"001|VA001001ABCDEFGHIJKLMNOP|", "001|VA001001+QRSTUVWXYZ01234|",
                                    "001|VA001001+56789abcd|", "001|VA003001BREVE|"}));
}

// A number never continues: one too wide for its 16 characters, or a
// negative amount where the form admits none, stops the run naming the field,
// and nothing of it reaches the work file.
TEST_F(Formati, ImportoCheNonStaNelCampoRifiutato) {
    // The message is matched as a part of the text shown, so the wording around it may change
    // without breaking the case.
    struct TCaso {
        const char* Formato;
        const char* Valore;
        const char* Messaggio;
    };
    // The width is measured on the text to be written, not on the one received. 9999999999999999.5
    // has 16 whole digits but rounds up to 17, the minus sign takes one place of
    // -9000000000000000, and VP adds ",00" to a number that would fit without it. The last case is
    // short enough, but NP admits no negative amount.
    const TCaso casi[] = {
        {"NU", "12345678901234567", "Il valore 12345678901234567 del campo VE023001 supera i 16 caratteri"},
        {"NP", "9999999999999999.5", "Il valore 10000000000000000 del campo VE023001 supera i 16 caratteri"},
        {"NU", "-9000000000000000", "Il valore -9000000000000000 del campo VE023001 supera i 16 caratteri"},
        {"VP", "9000000000000000", "Il valore 9000000000000000,00 del campo VE023001 supera i 16 caratteri"},
        {"NP", "-12,50", "Il campo VE023001 non ammette un importo negativo: -13."},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Valore);
        // Emptied for each case, so that the count of one below means a single message for this
        // value and not a sum over the earlier ones.
        m_ui->Richieste.clear();
        EXPECT_THROW(m_scrittore->Scrividettaglio(QStringLiteral("001"), QStringLiteral("VE023001"),
                                                  QString::fromLatin1(c.Valore),
                                                  QString::fromLatin1(c.Formato), false),
                     EAbort);
        ASSERT_EQ(m_ui->Richieste.size(), 1u);
        EXPECT_TRUE(m_ui->Richieste[0].Richiesta.Testo.contains(QString::fromUtf8(c.Messaggio)))
            << m_ui->Richieste[0].Richiesta.Testo.toStdString();
        EXPECT_TRUE(m_ui->Richieste[0].Richiesta.Testo.contains(QStringLiteral("non è stato creato")));
    }
    m_scrittore->F.close();
    // Checked after all five refusals: had one written part of its line before stopping, it would
    // show up here.
    EXPECT_TRUE(Righe().isEmpty()) << Righe().join(u'\n').toStdString();
}

// Calls the conversions directly, without the work file, to fix the text they return before any
// padding.
TEST_F(Formati, ConversioniNumeriche) {
    // CheckDec drops trailing zeros and writes a comma, so 12.50 becomes 12,5 and 12.00 becomes
    // 12.
    EXPECT_EQ(TCreaTelematico::CheckDec("12.50"), "12,5");
    EXPECT_EQ(TCreaTelematico::CheckDec("12.00"), "12");
    EXPECT_EQ(TCreaTelematico::CheckDec("12"), "12");
    // CheckQuota rounds decimals after a point to two places and gives a whole number ",00", but
    // leaves a value that already has a comma as it is.
    EXPECT_EQ(TCreaTelematico::CheckQuota("12.345"), "12,35");
    EXPECT_EQ(TCreaTelematico::CheckQuota("12,3"), "12,3");
    EXPECT_EQ(TCreaTelematico::CheckQuota("12"), "12,00");
    EXPECT_EQ(TCreaTelematico::ArrotondaEuro("2,5"), "3");
    EXPECT_EQ(TCreaTelematico::ArrotondaEuro("-2,5"), "-3");
    EXPECT_EQ(TCreaTelematico::ArrotondaEuro("0,285"), "0");
    EXPECT_EQ(TCreaTelematico::ArrotondaEuro("2,499"), "2");
    EXPECT_EQ(TCreaTelematico::ArrotondaEuro("-2,499"), "-2");
    // A negative amount that rounds to nothing loses its sign, so that "-0" cannot appear.
    EXPECT_EQ(TCreaTelematico::ArrotondaEuro("-0,4"), "0");
    EXPECT_EQ(TCreaTelematico::ArrotondaEuro("9999,5"), "10000");
    // Eighteen digits are more than a double can hold exactly, so the rounding has to work without
    // passing through one.
    EXPECT_EQ(TCreaTelematico::ArrotondaEuro("123456789012345678,5"), "123456789012345679");
    // Text that is no number does not fail: the part before the comma is returned.
    EXPECT_EQ(TCreaTelematico::ArrotondaEuro("abc,7"), "abc");
    QString prefisso;
    QString numero;
    // The space separates prefix and number, and the dash inside the number is dropped, which
    // gives 035 and 123456.
    TCreaTelematico::Telefono("035 1234-56", prefisso, numero);
    EXPECT_EQ(prefisso, "035");
    EXPECT_EQ(numero, "123456");
    EXPECT_EQ(TCreaTelematico::TrattaNumeroTelefono("035/123", "X"), "");
}

TEST_F(Formati, QuadriDaElaborare) {
    // No list has been set yet, and VE is to be processed. Once StringaElaborazione holds names, a
    // section missing from it, such as VX, is skipped.
    EXPECT_TRUE(m_scrittore->ElaboroQuadro("VE"));
    m_scrittore->StringaElaborazione = QStringLiteral("VA,VE");
    EXPECT_TRUE(m_scrittore->ElaboroQuadro("VE"));
    EXPECT_FALSE(m_scrittore->ElaboroQuadro("VX"));
    // That the system account never reaches the file is read in the records
    // of the return's own writer (Scrittore, in the VAT return's tests).
}

TEST_F(Formati, ConDestinazioneStampaLeRigheVannoNellaCopia) {
    // The copy's name is this code followed by a dot and Tipo_Record, here RSSMRA70C05F205Z_2.D,
    // so both are set before ScrivoGenerico() runs.
    PrgConf.CurrDich.CodFiscEsteso = QStringLiteral("RSSMRA70C05F205Z_2");
    m_scrittore->Tipo_Record = QStringLiteral("D");
    m_scrittore->Scrividettaglio("001", "VE023001", "100", "NU", false);
    m_scrittore->Scrividettaglio("002", "VE023001", "200", "NU", false);
    m_scrittore->ScrivoGenerico();
    QFile copia(PrgConf.Dirs.Temp + QStringLiteral("RSSMRA70C05F205Z_2.D"));
    ASSERT_TRUE(copia.open(QIODevice::ReadOnly));
    // The lines arrive unchanged and in the order written, each closed by CR and LF, with the
    // amounts still padded to 16 characters.
    EXPECT_EQ(copia.readAll(),
              QByteArray("001|VE023001             100|\r\n002|VE023001             200|\r\n"));
    // With the print destination nothing is packed into records, so the telematic file stays at
    // zero bytes.
    EXPECT_EQ(QFile(m_cartella.filePath(QStringLiteral("REC.TEL"))).size(), 0);
    // Cleared because PrgConf outlives the test and the code would carry over into the next one.
    PrgConf.CurrDich.CodFiscEsteso.clear();
}

} // namespace
