// Record A in its three layouts from the intermediary's row, read back by the
// independent reader.

#include "FixtureTelematico.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QFile>

namespace {

// Three full addresses, told apart by key suffix (none, l, caf), each with its own town, street
// and post code, so that a layout taking the wrong group shows up in a byte comparison.
const QMap<QString, QString> DatiPersona{{"sesso", "M"},
                                         {"datadinasc", "05/03/1970"},
                                         {"comunenasc", "MILANO"},
                                         {"provincian", "MI"},
                                         {"comune", "BERGAMO"},
                                         {"prov", "BG"},
                                         {"indirizzo", "VIA ROMA 1"},
                                         {"cap", "24121"},
                                         {"comunel", "BRESCIA"},
                                         {"provl", "BS"},
                                         {"indirizzol", "VIA MILANO 2"},
                                         {"capl", "25121"},
                                         {"comunecaf", "PAVIA"},
                                         {"provcaf", "PV"},
                                         {"indirizzoc", "CORSO CAVOUR 3"},
                                         {"capcaf", "27100"},
                                         {"spazio_ute", "SPAZIO LIBERO"}};

// The record with the texts at their columns and blanks everywhere else.
QByteArray Atteso(const std::vector<std::pair<int, QByteArray>>& campi) {
    // Columns are counted from 1 and array indexes from 0: index 1897 is column 1898, and the CR
    // LF pair fills columns 1899 and 1900.
    QByteArray r(1900, ' ');
    r[1897] = 'A';
    r[1898] = '\r';
    r[1899] = '\n';
    // As many bytes are replaced as are put in, so the record keeps its length. {16, "IVA25"}
    // overwrites indexes 15 to 19, that is columns 16 to 20.
    for (const auto& [da, testo] : campi)
        r.replace(da - 1, testo.size(), testo);
    return r;
}

} // namespace

// Each layout test stores an intermediary, makes its code the active one, writes through Scrivi
// and compares the whole record with Atteso. A value in an unexpected column therefore fails as
// surely as a missing one.
class RecordA : public TEL {
protected:
    // Record A of a whole run with only that record.
    TRecordLetto Scrivi(TipoRecordA tipo) {
        // EXPECT rather than ASSERT, because the fatal macros of GoogleTest can only be used in
        // functions returning void. After a failure the steps that follow still run.
        auto s = Scrittore();
        EXPECT_TRUE(s->ScrivoRecordA(QStringLiteral("IVA25"), tipo));
        EXPECT_TRUE(s->Dealloca(true));
        const TLettoreTelematico l = Leggi();
        // The reader finds one record more than the A asked for here, so a run with only record A
        // counts two.
        EXPECT_EQ(l.Record().size(), 2u);
        // Taking the front of an empty list would be undefined. An empty record instead makes the
        // caller's comparison fail in the ordinary way.
        return l.Record().empty() ? TRecordLetto{} : l.Record().front();
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, RecordA, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// The row carries the whole of DatiPersona, yet name, birth data and addresses must stay blank:
// only the code, the type, the zeros at 522 and the free text at 530 come through.
TEST_P(RecordA, LightScriveSoloICampiComuni) {
    Intermediario("RSSMRA70C05F205Z", "03", "ROSSI", "MARIO", DatiPersona);
    IntermediarioAttivoCF = QStringLiteral("RSSMRA70C05F205Z");
    const TRecordLetto a = Scrivi(LIGHT);
    EXPECT_EQ(a.Byte, Atteso({{1, "A"},
                              {16, "IVA25"},
                              {21, "03"},
                              {23, "RSSMRA70C05F205Z"},
                              {522, "00000000"},
                              {530, "SPAZIO LIBERO"}}));
}

// The birth date loses its slashes, 05/03/1970 becoming 05031970 in columns 84 to 91, right before
// the town at 92. The address with suffix l is not used for a person, and the post codes at 353
// and 435 are zeros while the texts around them stay blank.
TEST_P(RecordA, FullDiUnaPersona) {
    Intermediario("RSSMRA70C05F205Z", "10", "ROSSI", "MARIO", DatiPersona);
    IntermediarioAttivoCF = QStringLiteral("RSSMRA70C05F205Z");
    const TRecordLetto a = Scrivi(FULL);
    EXPECT_EQ(a.Byte, Atteso({{1, "A"},
                              {16, "IVA25"},
                              {21, "10"},
                              {23, "RSSMRA70C05F205Z"},
                              {39, "ROSSI"},
                              {63, "MARIO"},
                              {83, "M"},
                              {84, "05031970"},
                              {92, "MILANO"},
                              {132, "MI"},
                              {134, "BERGAMO"},
                              {174, "BG"},
                              {176, "VIA ROMA 1"},
                              {211, "24121"},
                              {353, "00000"},
                              {435, "00000"},
                              {440, "PAVIA"},
                              {480, "PV"},
                              {482, "CORSO CAVOUR 3"},
                              {517, "27100"},
                              {522, "00000000"},
                              {530, "SPAZIO LIBERO"}}));
}

// Sex and birth data are in the row but must not be written: the date at 84 and the post code at
// 211 become zeros. The address with suffix l goes to 276 and the plain one moves from 134 to 358.
// The 11-digit code leaves the rest of its field, columns 34 to 38, blank.
TEST_P(RecordA, FullDiUnEnte) {
    Intermediario("01234567890", "10", "STUDIO ASSOCIATO BIANCHI", "", DatiPersona);
    IntermediarioAttivoCF = QStringLiteral("01234567890");
    const TRecordLetto a = Scrivi(FULL);
    EXPECT_EQ(a.Byte, Atteso({{1, "A"},
                              {16, "IVA25"},
                              {21, "10"},
                              {23, "01234567890"},
                              {84, "00000000"},
                              {211, "00000"},
                              {216, "STUDIO ASSOCIATO BIANCHI"},
                              {276, "BRESCIA"},
                              {316, "BS"},
                              {318, "VIA MILANO 2"},
                              {353, "25121"},
                              {358, "BERGAMO"},
                              {398, "BG"},
                              {400, "VIA ROMA 1"},
                              {435, "24121"},
                              {440, "PAVIA"},
                              {480, "PV"},
                              {482, "CORSO CAVOUR 3"},
                              {517, "27100"},
                              {522, "00000000"},
                              {530, "SPAZIO LIBERO"}}));
}

// The address with suffix caf starts at 39, where FULL puts the surname. The columns of the
// layouts overlap, so the zeros FULL needs at 84 or 211 must not appear here, and the
// intermediary's name is not written.
TEST_P(RecordA, L730ScriveIlCaf) {
    Intermediario("01234567890", "10", "CAF NORD", "", DatiPersona);
    IntermediarioAttivoCF = QStringLiteral("01234567890");
    const TRecordLetto a = Scrivi(L730);
    EXPECT_EQ(a.Byte, Atteso({{1, "A"},
                              {16, "IVA25"},
                              {21, "10"},
                              {23, "01234567890"},
                              {39, "PAVIA"},
                              {79, "PV"},
                              {81, "CORSO CAVOUR 3"},
                              {116, "27100"},
                              {522, "00000000"},
                              {530, "SPAZIO LIBERO"}}));
}

TEST_P(RecordA, TipoFornitore) {
    // Type 99 is written as 10 and an empty type as 00; 03 and 01 pass unchanged.
    const std::vector<std::pair<QString, QString>> casi{{"99", "10"}, {"03", "03"}, {"01", "01"}, {"", "00"}};
    for (const auto& [tipo, atteso] : casi) {
        // The same code is inserted again for each case, so the earlier row has to go first or the
        // lookup could meet the old type.
        ASSERT_TRUE(EseguiSQL("delete from " + GetNomeTabellaRes(201, 0), {}, QString(), true));
        Intermediario("01234567890", tipo, "STUDIO", "");
        IntermediarioAttivoCF = QStringLiteral("01234567890");
        EXPECT_EQ(Scrivi(LIGHT).Campo(21, 2), atteso) << tipo.toStdString();
    }
}

// The rows are inserted in reverse order of code, so the first one means the lowest code and not
// the oldest row. The choice is also left in the global IntermediarioAttivoCognome.
TEST_P(RecordA, SenzaIntermediarioAttivoPrendeIlPrimo) {
    Intermediario("BBBBBB70C05F205Z", "10", "SECONDO", "");
    Intermediario("AAAAAA70C05F205Z", "10", "PRIMO", "");
    const TRecordLetto a = Scrivi(LIGHT);
    EXPECT_EQ(a.Campo(23, 16), QStringLiteral("AAAAAA70C05F205Z"));
    EXPECT_EQ(IntermediarioAttivoCognome, QStringLiteral("PRIMO"));
}

// A code without a row does not fall back to the first intermediary, unlike having no active code.
// Writing still succeeds: type 00, blank code, zeros in the date and post code fields.
TEST_P(RecordA, IntermediarioNonTrovatoDaCampiVuoti) {
    Intermediario("AAAAAA70C05F205Z", "10", "PRIMO", "");
    IntermediarioAttivoCF = QStringLiteral("ZZZZZZ70C05F205Z");
    const TRecordLetto a = Scrivi(FULL);
    EXPECT_EQ(a.Byte, Atteso({{1, "A"},
                              {16, "IVA25"},
                              {21, "00"},
                              {84, "00000000"},
                              {211, "00000"},
                              {353, "00000"},
                              {435, "00000"},
                              {517, "00000"},
                              {522, "00000000"}}));
}

// Both calls report success although nothing is produced. QFile gives size 0 for a missing file
// too, so the check holds whether the record file is empty or absent.
TEST_P(RecordA, ConDestinazioneStampaNonEmetteNulla) {
    Intermediario("01234567890", "10", "STUDIO", "");
    auto s = Scrittore(STAMPA);
    EXPECT_TRUE(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
    EXPECT_TRUE(s->Dealloca(true));
    EXPECT_EQ(QFile(FileRecord()).size(), 0);
    EXPECT_FALSE(QFile::exists(Risultato()));
}

// A failed read differs from a row not found: ScrivoRecordA returns false instead of writing empty
// fields. The B record emitted afterwards must not be enough to create a file, and closing reports
// the missing head record without ending the application.
TEST_P(RecordA, TabellaIntermediariIlleggibileFermaLaCreazione) {
    ASSERT_TRUE(EseguiSQL("drop table " + GetNomeTabellaRes(201, 0), {}, QString(), true));
    IntermediarioAttivoCF = QStringLiteral("01234567890");
    auto s = Scrittore();
    EXPECT_FALSE(s->ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
    s->Emetti('B', "RSSMRA70C05F205Z", 1, "B");
    EXPECT_FALSE(s->Dealloca(true));
    EXPECT_FALSE(QFile::exists(Risultato()));
    EXPECT_TRUE(Messaggi().contains(
        QStringLiteral("Manca il record di testa (A): il file telematico non è stato creato.\r\n"
                       "Nome file: ") +
        Risultato()))
        << Messaggi().join(u'|').toStdString();
    EXPECT_FALSE(ApplicazioneTerminata);
}

// The supplier comes from the taxpayer's own code in PrgConf, with type 01. The surname and name
// stored in the row are not copied into the record.
TEST_P(RecordA, FittizioIlContribuenteComeFornitore) {
    ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(0, 0), {"key1", "cogn_rag_s", "nome"},
                                  {"RSSMRA70C05F205Z", "ROSSI", "MARIO"}));
    PrgConf.CurrDich.CodFiscReale = QStringLiteral("RSSMRA70C05F205Z");
    auto s = Scrittore();
    s->ScrivoRecordA_Fittizio(QStringLiteral("IVA25"));
    // Fatal checks here and on the record count, since the code below takes element 0.
    ASSERT_TRUE(s->Dealloca(true));
    const TLettoreTelematico l = Leggi();
    ASSERT_EQ(l.Record().size(), 2u);
    EXPECT_EQ(l.Record()[0].Byte,
              Atteso({{1, "A"}, {16, "IVA25"}, {21, "01"}, {23, "RSSMRA70C05F205Z"}, {522, "00000000"}}));
}

// Without a row for the code, columns 21 to 38 stay entirely blank: no type 01, and no 00 either
// as for an intermediary that is not found.
TEST_P(RecordA, FittizioSenzaSchedaLasciaIlFornitoreVuoto) {
    PrgConf.CurrDich.CodFiscReale = QStringLiteral("ZZZZZZ70C05F205Z");
    auto s = Scrittore();
    s->ScrivoRecordA_Fittizio(QStringLiteral("IVA25"));
    ASSERT_TRUE(s->Dealloca(true));
    const TLettoreTelematico l = Leggi();
    ASSERT_EQ(l.Record().size(), 2u);
    EXPECT_EQ(l.Record()[0].Byte, Atteso({{1, "A"}, {16, "IVA25"}, {522, "00000000"}}));
}
