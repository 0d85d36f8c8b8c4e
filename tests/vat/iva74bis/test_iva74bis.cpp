// Model IVA 74 bis over a real database: the golden record B of the supply
// "IVB18" with its detail record and record Z read back by the independent
// reader, a return without the signatory's card, the file registered like
// the VAT file, the command with no intermediary stored, and the print of
// positions 1 to 84 read back with poppler.

#include "FixtureModelli.h"

#include "ModelloPdf.h"
#include "pdf/SupportoPdf.h"
#include "support/AssociazioniProva.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBTabelle.h"
#include "filing/CreaTelematicoFornitura.h"
#include "filing/pdf/LibFastPDF.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "support/FinestreProva.h"
#include "taxpayers/LibRegistroTelematici.h"
#include "vat/iva74bis/Iva74bis.h"
#include "vat/iva74bis/RigaModello.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSqlQuery>
#include <QThread>

#include <cmath>
#include <map>

namespace {

const QString CF = QStringLiteral("RSSMRA80A01H501U");
// The same value goes into codicefisc of the model row and into key1 of the signatory's registry
// card. The signatory's block is filled only when the two meet, so both helpers must use this
// constant.
const QString CF_CURATORE = QStringLiteral("BNCLRD70B02F205H");

// Each test starts with the declarant's registry card already stored, while the signatory's card
// and the model row are opt-in through Curatore() and Modello(). A test about absent data simply
// leaves out the call.
class Iva74bisProva : public ModelliProva {
protected:
    void SetUp() override {
        ModelliProva::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone. Without this check
        // the inserts below would run on a fixture that was not prepared.
        if (HasFatalFailure()) return;
        Dichiarante(CF);
        Inserisci(0, {{"key1", CF},
                      {"part_iva", "12345678903"},
                      {"cogn_rag_s", "ROSSI"},
                      {"nome", "MARIO"},
                      {"datanascit", "01/01/1980"},
                      {"luogonasci", "ROMA"},
                      {"prov_nasci", "RM"},
                      {"sesso", "M"},
                      {"email", "MARIO@ROSSI.IT"},
                      {"telefono", "06 1234567"}});
    }
    // Stores the signatory's card in table 0. The model row carries the code, the office held and
    // the appointment date; name, birth data and contacts come from here.
    void Curatore() {
        Inserisci(0, {{"key1", CF_CURATORE},
                      {"cogn_rag_s", "BIANCHI"},
                      {"nome", "LEONARDO"},
                      {"datanascit", "02/02/1970"},
                      {"luogonasci", "MILANO"},
                      {"prov_nasci", "MI"},
                      {"sesso", "M"},
                      {"email", "CURATORE@STUDIO.IT"},
                      {"telefono", "02 7654321"}});
    }
    // The figures agree with each other: 1,500 of tax in a10_1 and a11, less 800 deductible in
    // a13_1 and a12, leaves 700 in a14_1. Column a1 holds an explicit zero, so that a stored zero
    // can be told from a real amount in both the items and the print.
    void Modello() {
        Inserisci(14, {{"key1", CF},
                       {"corrett", "X"},
                       {"uffcomp", "T1A"},
                       {"codicefisc", CF_CURATORE},
                       {"cod_carica", "3"},
                       {"datanomina", "10/05/2024"},
                       {"tribunale", "TRIBUNALE DI ROMA"},
                       {"numero", "123/2024"},
                       {"datasenten", "02/05/2024"},
                       {"key16", "X"},
                       {"key4", "01234567897"},
                       {"key6", "1"},
                       {"key5", "15/06/2024"},
                       {"key17", "X"},
                       {"a1", 0.0},
                       {"a10_1", 1500.0},
                       {"a11", 1500.0},
                       {"a13_1", 800.0},
                       {"a12", 800.0},
                       {"a14_1", 700.0}});
    }
    // A whole file of the current return through the writer.
    void Genera() {
        // The order matters: record A opens the supply, GeneraTelematico74b adds the records of
        // the return, and Dealloca(true) closes the file. An ASSERT failing here leaves only this
        // helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        auto w = std::make_unique<Iva74bis::TMakeIVA>(Risultato(), QString(), true, TELEMATICO);
        ASSERT_TRUE(w->ScrivoRecordA(FORNITURA_IVA74BIS, LIGHT));
        Iva74bis::GeneraTelematico74b(*w);
        ASSERT_TRUE(w->Dealloca(true));
    }
};

// Every TEST_P of the fixture runs twice, once for each engine named here, so the SQL written in
// the tests must be valid on both SQLite and PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Motori, Iva74bisProva, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// The record as the agency's layout gives it: blanks, the fields at their
// columns, "A" CR LF at the end.
QByteArray RecordAtteso(const std::map<int, QByteArray>& campi) {
    // Indexes count from 0 and the layout's columns from 1: the "A" at index 1897 is column 1898,
    // and CR LF fill columns 1899 and 1900.
    QByteArray r(1900, ' ');
    r[1897] = 'A';
    r[1898] = '\r';
    r[1899] = '\n';
    // Each text overwrites exactly as many blanks as it is long, so the record keeps its 1,900
    // bytes. For example {2, "RSSMRA80A01H501U"} fills indexes 1 to 16, that is columns 2 to 17.
    for (const auto& [colonna, testo] : campi)
        r.replace(colonna - 1, testo.size(), testo);
    return r;
}

// A table 14 stored by an earlier version, whose columns put lines 24 and 25
// (from 2005) before 23 and 32 before 31: the start-up pass rebuilds it in
// the order of the model's lines, every value in its own column.
TEST_P(Iva74bisProva, LaTabellaNellOrdinePrecedenteSiRicostruisceConIValori) {
    const QString tabella = GetNomeTabellaRes(14, 0);
    // Each amount echoes the name of its column, such as 241 for a24_1 and 2405 for a24_2005, so a
    // value that lands in a neighbouring column during the rebuild shows up at once.
    const QMap<QString, QVariant> valori{{"key1", CF},         {"tribunale", "TRIBUNALE DI ROMA"},
                                         {"a22", 22.0},        {"a23", 23.0},
                                         {"a24_1", 241.0},     {"a24_2", 242.0},
                                         {"a24_2005", 2405.0}, {"a25", 25.0},
                                         {"a25_2005", 2505.0}, {"a30", 30.0},
                                         {"a31", 31.0},        {"a32", 32.0},
                                         {"a32_2_18", 322.0},  {"a32_3_18", 323.0}};
    Inserisci(14, valori);
    // The earlier order, made from the present one.
    const auto info = UniDB->InfoTabella(tabella);
    ASSERT_TRUE(info);
    QStringList colonne;
    for (const TCampoDef& c : info->Colonne)
        colonne << c.Nome.toLower();
    // The four columns are taken out first and put back at their old places below. The ASSERT
    // stops the test if the present structure lacks one of them, since the order built afterwards
    // would then mean nothing.
    for (const char* c : {"a24_2005", "a25_2005", "a31", "a32"})
        ASSERT_TRUE(colonne.removeOne(QString::fromLatin1(c))) << c;
    // Inserting a25_2005 before a23 and then a24_2005 before a25_2005 gives the run a24_2005,
    // a25_2005, a23.
    colonne.insert(colonne.indexOf(QStringLiteral("a23")), QStringLiteral("a25_2005"));
    colonne.insert(colonne.indexOf(QStringLiteral("a25_2005")), QStringLiteral("a24_2005"));
    // Here a31 goes right after a32_3_18, and the next insertion puts a32 in front of it, which
    // gives a32_3_18, a32, a31.
    colonne.insert(colonne.indexOf(QStringLiteral("a32_3_18")) + 1, QStringLiteral("a31"));
    colonne.insert(colonne.indexOf(QStringLiteral("a31")), QStringLiteral("a32"));
    const QString vecchia = tabella + QStringLiteral("_vecchia");
    // The rows are copied in the old column order, then the original is dropped to free its name,
    // and the copy takes that name. The three statements work only in this sequence.
    for (const QString& sql :
         {QStringLiteral("create table ") + vecchia + QStringLiteral(" as select ") +
              colonne.join(QStringLiteral(", ")) + QStringLiteral(" from ") + tabella,
          QStringLiteral("drop table ") + tabella,
          QStringLiteral("alter table ") + vecchia + QStringLiteral(" rename to ") + tabella})
        ASSERT_TRUE(UniDB->EseguiSQL(sql, QStringLiteral("test"), true)) << sql.toStdString();
    // The reordered table must be reported as differing before the pass runs. Otherwise the 0
    // expected after it would prove nothing about the rebuild.
    ASSERT_EQ(VerificaStruttura(14), 1);

    ASSERT_TRUE(CreaTabellaDiPartenza(14, false, {}, 0));
    EXPECT_EQ(VerificaStruttura(14), 0);
    QStringList nomi;
    for (auto it = valori.cbegin(); it != valori.cend(); ++it)
        nomi << it.key();
    // The values are selected by column name and not by position, so the comparison holds whatever
    // the physical order is. The same list nomi drives both the select and the lookup of the
    // expected value.
    const auto righe = SelezionaRighe(QStringLiteral("select ") + nomi.join(QStringLiteral(", ")) +
                                      QStringLiteral(" from ") + tabella);
    ASSERT_EQ(righe.size(), 1);
    for (qsizetype i = 0; i < nomi.size(); ++i)
        EXPECT_EQ(righe[0].value(i).toString().trimmed(), valori.value(nomi[i]).toString())
            << nomi[i].toStdString();
}

// Follows one complete return from the three stored rows to the file: first the count of each
// record type, then record B byte by byte, then the head and items of record C, and last the
// totals in record Z.
TEST_P(Iva74bisProva, RecordBDoratoERecordC) {
    Curatore();
    Modello();
    ASSERT_NO_FATAL_FAILURE(Genera());
    const TLettoreTelematico l = Leggi();
    EXPECT_EQ(l.Conta('A'), 1);
    ASSERT_EQ(l.Conta('B'), 1);
    ASSERT_EQ(l.Conta('C'), 1);
    EXPECT_EQ(l.Conta('Z'), 1);
    // Offset 15 is column 16, so these five bytes are columns 16 to 20 of record A.
    EXPECT_EQ(RecordDelTipo(l, 'A').mid(15, 5), QByteArray("IVB18"));

    // The keys are the layout's columns, counted from 1. Dates are expected without slashes, so
    // 15/06/2024 becomes 15062024 at column 821, and a cross stored as X is expected as 1.
    // Whatever is not listed must be blank.
    const QByteArray atteso = RecordAtteso({
        {1, "B"},
        {2, "RSSMRA80A01H501U"},
        {18, "00000001"},
        {26, "001"},
        {74, "01234567890"},
        {90, "0"},
        {91, "1"},
        {92, "2025"},
        {96, "T1A"},
        {101, "12345678903"},
        {112, "MARIO@ROSSI.IT"},
        {212, "06 1234567"},
        {238, "ROSSI"},
        {262, "MARIO"},
        {282, "ROMA"},
        {322, "RM"},
        {324, "01011980"},
        {332, "M"},
        {399, "00"},
        {407, "BNCLRD70B02F205H"},
        {423, "3"},
        {424, "10052024"},
        {432, "BIANCHI"},
        {456, "LEONARDO"},
        {476, "M"},
        {477, "02021970"},
        {485, "MILANO"},
        {525, "MI"},
        {527, "CURATORE@STUDIO.IT"},
        {627, "02 7654321"},
        {671, "TRIBUNALE DI ROMA"},
        {731, "123/2024"},
        {751, "02052024"},
        {769, "1"},
        {790, "00000000"},
        {798, "01234567897"},
        {819, "1"},
        {821, "15062024"},
        {829, "1"},
    });
    const QByteArray b = RecordDelTipo(l, 'B');
    // The length is asserted first because the loop below indexes both arrays up to 1899, and at()
    // must not go past the end.
    ASSERT_EQ(b.size(), 1900);
    // The comparison covers the gaps between fields as well, so a value in an unexpected column
    // fails too. It stops at the first difference and shows the column, counted from 1, with the
    // 20 bytes that follow.
    for (int i = 0; i < 1900; ++i)
        ASSERT_EQ(b.at(i), atteso.at(i)) << "colonna " << i + 1 << ": " << b.mid(i, 20).toStdString();

    // The detail record: the head of the return, module 1, the settlement's
    // items from the shipped map, a zero amount left out.
    const QByteArray c = RecordDelTipo(l, 'C');
    EXPECT_EQ(c.mid(1, 16), QByteArray("RSSMRA80A01H501U"));
    EXPECT_EQ(c.mid(17, 8), QByteArray("00000001"));
    // The engine numbers the module in 26-28 over the head's "???".
    EXPECT_EQ(c.mid(25, 3), QByteArray("001"));
    // These are columns 54 to 73, which must stay blank; the text expected by the next check
    // starts right after them, at column 74.
    EXPECT_EQ(c.mid(53, 20), QByteArray(20, ' '));
    EXPECT_EQ(c.mid(73, 11), QByteArray("01234567890"));
    QStringList codici;
    for (const TRecordLetto& r : l.Record())
        if (r.Tipo() == 'C')
            for (const TItemLetto& i : r.Item())
                codici << i.Codice;
    EXPECT_EQ(codici, (QStringList{"QA010001", "QA011001", "QA012001", "QA013001", "QA014001"}));

    // Record Z: one record B and one record C.
    const QByteArray z = RecordDelTipo(l, 'Z');
    EXPECT_EQ(z.mid(15, 9), QByteArray("000000001"));
    EXPECT_EQ(z.mid(24, 9), QByteArray("000000001"));
}

// The model row still holds codicefisc, cod_carica and datanomina, but no card in table 0 matches
// the code. Even the fields the model row could supply must then stay blank, not just the name and
// birth data.
TEST_P(Iva74bisProva, SenzaSchedaDelSottoscrittoreIlBloccoResta) {
    Modello();
    ASSERT_NO_FATAL_FAILURE(Genera());
    const TLettoreTelematico l = Leggi();
    const QByteArray b = RecordDelTipo(l, 'B');
    ASSERT_EQ(b.size(), 1900);
    // Offset 406 with a length of 232 covers columns 407 to 638, from the signatory's code to the
    // end of the space that holds the telephone number from column 627.
    EXPECT_EQ(b.mid(406, 638 - 406), QByteArray(638 - 406, ' '));
    // The rest of the record is still there.
    EXPECT_EQ(b.mid(670, 17), QByteArray("TRIBUNALE DI ROMA"));
}

// SetUp stored a card for CF only, so moving both the current declarant and the model row to
// another code leaves the return without a registry card. Record B then disappears, while record C
// is still produced from the model row.
TEST_P(Iva74bisProva, SenzaSchedaDelContribuenteNessunRecordB) {
    Modello();
    Dichiarante(QStringLiteral("VRDGPP60A01F205K"));
    // The update needs no condition because Modello() has stored the one row of table 14 in this
    // test.
    ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("update ") + GetNomeTabellaRes(14, 0) +
                                     QStringLiteral(" set key1 = 'VRDGPP60A01F205K'"),
                                 QStringLiteral("test"), true));
    ASSERT_NO_FATAL_FAILURE(Genera());
    const TLettoreTelematico l = Leggi();
    EXPECT_EQ(l.Conta('B'), 0);
    EXPECT_EQ(l.Conta('C'), 1);
}

// Runs the user's command rather than the writer alone, then checks both results: a readable file
// in the folder for unchecked files and a single row in table 496 with the state still to be
// checked.
TEST_P(Iva74bisProva, IlFileVaNelRegistroComeQuelloIva) {
    Modello();
    // The command records the file in the registry, so tables 493 and 496 are created before it
    // runs.
    for (const int id : {493, 496})
        ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, true})) << id;
    // With the check switched off the file is expected in TelematiciTemp and the registry row in
    // the state STATO_DA_CONTROLLARE. The two folders are kept apart so that the place of the file
    // tells which route was taken.
    PrgConf.Impostazioni.Globale.ControlloTelematico = false;
    PrgConf.Dirs.TelematiciTemp = PrgConf.Dirs.Temp + QStringLiteral("non controllati/");
    PrgConf.Dirs.Telematici = PrgConf.Dirs.Temp + QStringLiteral("controllati/");
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.TelematiciTemp));
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Telematici));
    // The answer to the request for a file name is queued in advance, because the command asks for
    // it while it is running.
    m_ui->Port().ScriviEPremi(QStringLiteral("curatela.tel"), 0);
    CreaTelematico74b();
    const QString file = PrgConf.Dirs.TelematiciTemp + QStringLiteral("curatela.tel");
    TLettoreTelematico l;
    ASSERT_TRUE(l.Leggi(file)) << l.Errori().join(u'\n').toStdString();
    EXPECT_EQ(l.Conta('B'), 1);
    QStringList righe;
    // Each registry row is reduced to "name|state" after trimming both values, so blanks that pad
    // a column do not affect the two checks on its start and end.
    UniDB->EseguiPreparata(QStringLiteral("select nomefile, stcontroll from ") + GetNomeTabellaRes(496, 0),
                           {}, [&righe](QSqlQuery& q) {
                               while (q.next())
                                   righe << q.value(0).toString().trimmed() + u'|' +
                                                q.value(1).toString().trimmed();
                           });
    ASSERT_EQ(righe.size(), 1);
    EXPECT_TRUE(righe.first().startsWith(QStringLiteral("curatela.tel|")));
    EXPECT_TRUE(righe.first().endsWith(STATO_DA_CONTROLLARE)) << righe.first().toStdString();
}

// Covers the command's early way out: the warning is shown, the archive opens, and when the user
// closes it with nothing saved, the command ends without asking for a name or writing a file.
TEST_P(Iva74bisProva, SenzaIntermediariAvvisaEApreLArchivio) {
    Modello();
    // A new installation: no intermediary stored, none active.
    ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("delete from ") + GetNomeTabellaRes(201, 0),
                                 QStringLiteral("test"), true));
    // Emptying table 201 is not enough, as the code of the active intermediary is also held in
    // this global. Both have to be cleared to reproduce the starting condition.
    IntermediarioAttivoCF.clear();
    PrgConf.Dirs.TelematiciTemp = PrgConf.Dirs.Temp + QStringLiteral("non controllati/");
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.TelematiciTemp));
    size_t avvisiAllaComparsa = 0;
    // The callback has to be registered before the command that opens the window. It counts the
    // warnings already given at the moment the window appears, which proves that the warning comes
    // before the archive and not after it.
    const auto archivio = QuandoMostrata(QStringLiteral("MaskForm"), [&](QWidget* w) {
        for (const QString& m : Messaggi())
            if (m.contains(MSG_NESSUN_INTERMEDIARIO)) ++avvisiAllaComparsa;
        // The user leaves the archive without saving an intermediary.
        w->close();
    });
    CreaTelematico74b();
    EXPECT_EQ(archivio->Mostrate, 1);
    EXPECT_EQ(avvisiAllaComparsa, 1u) << Messaggi().join(u'\n').toStdString();
    // Without an intermediary no name is asked and no file is made.
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Input), 0u);
    EXPECT_TRUE(QDir(PrgConf.Dirs.TelematiciTemp).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(IntermediarioAttivoCF.isEmpty());
}

// ---------------------------------------------------------------------------
// Print

// The one-page template drawn for the test: position n in a box of its own,
// two columns of 42 rows.
QRectF BoxPosizione(int n) {
    // Odd positions fall in the left column and even ones in the right. Position 1 is at (20, 70),
    // position 2 at (310, 70) and position 84 at (310, 767). The steps of 290 and 17 exceed the
    // box size of 280 by 12, so no two boxes touch.
    const int i = n - 1;
    return QRectF(20 + (i % 2) * 290, 70 + (i / 2) * 17, 280, 12);
}

// Writes the template and its position file from the same BoxPosizione, so the two agree and the
// tests can use that function to find a value in the print. Both files are closed when the
// function returns, before any print reads them.
void ScriviModello(const QString& cartella) {
    std::vector<TCasellaModello> caselle;
    QByteArray ini = "[Pagina1]\r\n";
    for (int n = 1; n <= 84; ++n) {
        const QRectF b = BoxPosizione(n);
        caselle.push_back({1, b.toRect(), QString::number(n), QString()});
        // Each position becomes one line of x, y, width and height: position 1 gives
        // "1=20;70;280;12;".
        ini += QByteArray::number(n) + '=' + QByteArray::number(b.x()) + ';' + QByteArray::number(b.y()) +
               ';' + QByteArray::number(b.width()) + ';' + QByteArray::number(b.height()) + ";\r\n";
    }
    QFile pdf(cartella + MODELLO_IVA74BIS);
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write(DisegnaModelloPdf(QString(), caselle));
    QFile f(cartella + QStringLiteral("IVA-2025-74b.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ini);
}

// Returns the full path of the newest print in the folder, since QDir::Time sorts the latest
// first, or an empty string when there is none. The folder must end with a slash because the name
// is simply appended.
QString DocumentoStampato(const QString& cartella) {
    const QStringList pdf =
        QDir(cartella).entryList({QStringLiteral("*-IVA-Modello IVA 74 bis.PDF")}, QDir::Files, QDir::Time);
    return pdf.isEmpty() ? QString() : cartella + pdf.first();
}

// Uses the drawn template, whose boxes are wide and well separated, to check which value goes to
// which position. Whether values fit the real form is left to the test on the shipped template.
TEST_P(Iva74bisProva, StampaLePosizioniNeiLoroRiquadri) {
    Curatore();
    Modello();
    PrgConf.Dirs.Documenti = PrgConf.Dirs.Temp + QStringLiteral("documenti/");
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Documenti));
    ASSERT_NO_FATAL_FAILURE(ScriviModello(PrgConf.Dirs.Temp));
    StampaIva74bis();
    const QString documento = DocumentoStampato(PrgConf.Dirs.Documenti);
    ASSERT_FALSE(documento.isEmpty()) << Messaggi().join(u'\n').toStdString();
    EXPECT_EQ(ControlloQpdf(documento), QString());
    // The print is read back as single words with their boxes, so a value with spaces is looked up
    // by its first word: "06 1234567" is expected as "06" and TRIBUNALE DI ROMA as "TRIBUNALE".
    const std::vector<TBoxTesto> parole = BoxTesto(documento, 0);

    // The first word each position must show in its own box.
    const std::map<int, QString> attese = {
        {1, "RSSMRA80A01H501U"},
        {2, "2025"},
        {3, "T1A"},
        {4, "X"},
        {5, "12345678903"},
        {6, "MARIO@ROSSI.IT"},
        {7, "06"},
        {9, "ROSSI"},
        {10, "MARIO"},
        {11, "X"},
        {13, "01"},
        {14, "ROMA"},
        {15, "RM"},
        {18, "BNCLRD70B02F205H"},
        {19, "3"},
        {20, "10"},
        {21, "BIANCHI"},
        {22, "LEONARDO"},
        {23, "X"},
        {25, "02"},
        {26, "MILANO"},
        {27, "MI"},
        {28, "CURATORE@STUDIO.IT"},
        {29, "02"},
        {30, "TRIBUNALE"},
        {31, "123/2024"},
        {32, "02"},
        {33, "X"},
        {34, "01234567897"},
        {35, "1"},
        {36, "15"},
        {37, "X"},
        {38, "RSSMRA80A01H501U"},
        {59, "1.500"},
        {61, "1.500"},
        {62, "800"},
        {63, "800"},
        {65, "700"},
    };
    for (const auto& [posizione, parola] : attese) {
        bool trovata = false;
        // Touching the box is enough for a value that must be there. The check on the empty boxes
        // below uses the centre of the word instead, so text of a neighbour that merely grazes an
        // edge is not counted against them.
        for (const TBoxTesto& p : parole)
            if (p.Testo == parola && BoxPosizione(posizione).intersects(p.Box)) trovata = true;
        EXPECT_TRUE(trovata) << "posizione " << posizione << ": " << parola.toStdString();
    }
    // Zero and missing amounts, a woman's box and the company's boxes stay empty.
    for (const int vuota : {12, 16, 17, 24, 39, 40, 64, 66, 84}) {
        for (const TBoxTesto& p : parole)
            EXPECT_FALSE(BoxPosizione(vuota).contains(p.Box.center()))
                << "posizione " << vuota << ": " << p.Testo.toStdString();
    }
}

// The template the program ships: each value inside the box its position
// file gives, on the one page the print fills.
TEST_P(Iva74bisProva, StampaSulModuloSpedito) {
    Curatore();
    Modello();
    PrgConf.Dirs.Documenti = PrgConf.Dirs.Temp + QStringLiteral("documenti/");
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Documenti));
    // The template and the position file are copied to the Temp folder, the same place where
    // ScriviModello writes its own pair, and the print picks them up from there.
    for (const QString& nome : {MODELLO_IVA74BIS, QStringLiteral("IVA-2025-74b.ini")})
        ASSERT_TRUE(QFile::copy(QStringLiteral(IVA_DEFINIZIONI_DIR "/") + nome, PrgConf.Dirs.Temp + nome));
    QFile ini(PrgConf.Dirs.Temp + QStringLiteral("IVA-2025-74b.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const TPosizioniPdf posizioni = LeggiPosizioniPdf(QString::fromLatin1(ini.readAll()));
    // Exactly one page is required before front() is used below, as calling it on an empty vector
    // is undefined.
    ASSERT_EQ(posizioni.size(), 1u);
    ASSERT_EQ(posizioni.front().size(), 84);

    StampaIva74bis();
    const QString documento = DocumentoStampato(PrgConf.Dirs.Documenti);
    ASSERT_FALSE(documento.isEmpty()) << Messaggi().join(u'\n').toStdString();
    EXPECT_EQ(ControlloQpdf(documento), QString());
    const std::vector<TBoxTesto> parole = BoxTesto(documento, 0);
    // Joins the text found in the box that the position file itself gives, so an expected value
    // must be the whole content of the box and an empty string means nothing was printed there.
    const auto nelBox = [&](int posizione) {
        const TBoxPdf b = posizioni.front().value(QString::number(posizione));
        return TestoNelRiquadro(parole, QRectF(b.X, b.Y, b.Larghezza, b.Altezza));
    };
    // Every code whole and inside its box, the 16 characters of a codice
    // fiscale too: none runs past the box's edge.
    const auto intero = [&](int posizione, const QString& codice) {
        const TBoxPdf b = posizioni.front().value(QString::number(posizione));
        // The box is widened by half a unit on each side to absorb rounding in the measured text.
        // The whole word must then lie within it, which is stricter than the overlap accepted on
        // the drawn template.
        const QRectF r = QRectF(b.X, b.Y, b.Larghezza, b.Altezza).adjusted(-0.5, -0.5, 0.5, 0.5);
        for (const TBoxTesto& p : parole)
            if (p.Testo == codice && r.contains(p.Box)) return true;
        return false;
    };
    EXPECT_TRUE(intero(1, CF));
    EXPECT_TRUE(intero(38, CF));
    EXPECT_TRUE(intero(18, CF_CURATORE));
    EXPECT_TRUE(intero(5, QStringLiteral("12345678903")));
    EXPECT_EQ(nelBox(9), "ROSSI");
    EXPECT_EQ(nelBox(10), "MARIO");
    EXPECT_EQ(nelBox(21), "BIANCHI");
    EXPECT_TRUE(nelBox(30).startsWith("TRIBUNALE")) << nelBox(30).toStdString();
    EXPECT_EQ(nelBox(31), "123/2024");
    EXPECT_EQ(nelBox(34), "01234567897");
    EXPECT_EQ(nelBox(59), "1.500");
    EXPECT_EQ(nelBox(62), "800");
    EXPECT_EQ(nelBox(65), "700");
    EXPECT_EQ(nelBox(39), "");
    EXPECT_EQ(nelBox(16), "");
}

// The row exists but no template has been put in the Temp folder. The print must leave no document
// and name the template file in its message.
TEST_P(Iva74bisProva, StampaSenzaModelloLoDiceENonScrive) {
    Modello();
    PrgConf.Dirs.Documenti = PrgConf.Dirs.Temp + QStringLiteral("documenti/");
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Documenti));
    StampaIva74bis();
    EXPECT_TRUE(DocumentoStampato(PrgConf.Dirs.Documenti).isEmpty());
    EXPECT_TRUE(Messaggi().join(u'\n').contains(MODELLO_IVA74BIS));
}

// The opposite case: the template is in place but table 14 has no row for the declarant. The print
// must end in silence, with neither a document nor a message.
TEST_P(Iva74bisProva, StampaSenzaRigaNonFaNulla) {
    PrgConf.Dirs.Documenti = PrgConf.Dirs.Temp + QStringLiteral("documenti/");
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Documenti));
    ASSERT_NO_FATAL_FAILURE(ScriviModello(PrgConf.Dirs.Temp));
    StampaIva74bis();
    EXPECT_TRUE(DocumentoStampato(PrgConf.Dirs.Documenti).isEmpty());
    EXPECT_TRUE(Messaggi().isEmpty()) << Messaggi().join(u'\n').toStdString();
}

// ---------------------------------------------------------------------------
// The balance of lines 31 and 32, both signs, from the stored row to the
// filing items and the printed boxes.

struct TSegnoSaldo {
    const char* Nome;
    double Detraibile; // line 13, column 1, against 2,200 of line 10
    // Lines 14 col. 1, 14 col. 2, 31 and 32 as the form must show them.
    double Dovuta, Credito, DaVersare, ACredito;
};

const TSegnoSaldo SEGNI[] = {
    {"IvaDaVersare", 500, 1700, 0, 1700, 0},
    {"IvaACredito", 3000, 0, 800, 0, 800},
};

// The row as the mask stores it: the inputs typed, the rest computed.
void ScriviSaldo(const QString& cf, const TSegnoSaldo& s) {
    TLiquidazione74bis l;
    l.IvaOperazioni = 2200;
    l.DetraibileAcquisti = s.Detraibile;
    // The derived amounts come from the program's own calculation, so the row holds what
    // CalcolaLiquidazione74bis puts on each side and not figures copied from the expected table.
    CalcolaLiquidazione74bis(l);
    // The function is called once for each sign with the same key, so the row of the previous case
    // is removed before the new one goes in.
    ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("delete from ") + GetNomeTabellaRes(14, 0),
                                 QStringLiteral("test"), true));
    const QMap<QString, QVariant> valori = {{"key1", cf},
                                            {"a10_1", l.IvaOperazioni},
                                            {"a13_1", l.DetraibileAcquisti},
                                            {"a11", l.TotaleDebito},
                                            {"a12", l.TotaleDetraibile},
                                            {"a14_1", l.IvaDovuta},
                                            {"a14_2", l.IvaCredito},
                                            {"a31", l.IvaDaVersare},
                                            {"a32", l.IvaACredito}};
    // keys() and values() of a QMap both follow the order of the keys, which keeps each value
    // paired with its column.
    ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(14, 0), valori.keys(), valori.values()));
}

double Stored(const QString& cf, const char* colonna) {
    TRigaModello r;
    // EXPECT is used because an ASSERT cannot appear in a function that returns a value. A row
    // that is not found is thus reported as a failure, and the caller still goes on to its own
    // comparison.
    EXPECT_EQ(LeggiRigaModello(14, cf, r), TEsitoLettura::Trovata);
    return r.Campo(QString::fromLatin1(colonna)).toDouble();
}

// Whole euros with the thousands point, as every print of the program shows them.
QString Euro(double v) {
    // Zero becomes an empty string because the form leaves such a box blank. Other amounts are
    // rounded to the euro, so 1700 gives "1.700".
    if (v == 0) return QString();
    return QLocale(QLocale::Italian).toString(static_cast<qlonglong>(std::llround(v)));
}

// Follows both signs of the balance through the stored row, the filing items and the printed
// boxes, because an exchange of the two sides could enter at any of these steps.
TEST_P(Iva74bisProva, SaldoNelRigoGiustoDallaRigaAlTelematicoEAllaStampa) {
    Curatore();
    for (const QString& nome : {MODELLO_IVA74BIS, QStringLiteral("IVA-2025-74b.ini")})
        ASSERT_TRUE(QFile::copy(QStringLiteral(IVA_DEFINIZIONI_DIR "/") + nome, PrgConf.Dirs.Temp + nome));
    QFile ini(PrgConf.Dirs.Temp + QStringLiteral("IVA-2025-74b.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const TPosizioniPdf posizioni = LeggiPosizioniPdf(QString::fromLatin1(ini.readAll()));
    ASSERT_EQ(posizioni.size(), 1u);

    for (const TSegnoSaldo& s : SEGNI) {
        SCOPED_TRACE(s.Nome);
        ASSERT_NO_FATAL_FAILURE(ScriviSaldo(CF, s));
        // The stored row.
        EXPECT_DOUBLE_EQ(Stored(CF, "a14_1"), s.Dovuta);
        EXPECT_DOUBLE_EQ(Stored(CF, "a14_2"), s.Credito);
        EXPECT_DOUBLE_EQ(Stored(CF, "a31"), s.DaVersare);
        EXPECT_DOUBLE_EQ(Stored(CF, "a32"), s.ACredito);

        // The filing items: line 14 and the balance under the item of its
        // line, the other line left out as a zero.
        const QString file = m_cartella.filePath(QString::fromLatin1(s.Nome) + QStringLiteral(".TEL"));
        {
            auto w = std::make_unique<Iva74bis::TMakeIVA>(file, QString(), true, TELEMATICO);
            ASSERT_TRUE(w->ScrivoRecordA(FORNITURA_IVA74BIS, LIGHT));
            Iva74bis::GeneraTelematico74b(*w);
            ASSERT_TRUE(w->Dealloca(true));
        }
        TLettoreTelematico l;
        ASSERT_TRUE(l.Leggi(file)) << l.Errori().join(u'\n').toStdString();
        std::map<QString, double> item;
        for (const TRecordLetto& r : l.Record())
            if (r.Tipo() == 'C')
                for (const TItemLetto& i : r.Item())
                    item[i.Codice] = QString(i.Valore.trimmed()).remove(u'.').replace(u',', u'.').toDouble();
        // An item that is not in the file counts as 0, which is how the zeros in SEGNI match the
        // side of the balance that is left out.
        const auto valore = [&item](const char* codice) {
            const auto i = item.find(QString::fromLatin1(codice));
            return i == item.end() ? 0.0 : i->second;
        };
        EXPECT_DOUBLE_EQ(valore("QA014001"), s.Dovuta);
        EXPECT_DOUBLE_EQ(valore("QA014002"), s.Credito);
        EXPECT_DOUBLE_EQ(valore("QA031001"), s.DaVersare);
        EXPECT_DOUBLE_EQ(valore("QA032001"), s.ACredito);

        // The print: each amount in the box of its line.
        PrgConf.Dirs.Documenti = PrgConf.Dirs.Temp + QString::fromLatin1(s.Nome) + u'/';
        ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Documenti));
        StampaIva74bis();
        const QString documento = DocumentoStampato(PrgConf.Dirs.Documenti);
        ASSERT_FALSE(documento.isEmpty()) << Messaggi().join(u'\n').toStdString();
        const std::vector<TBoxTesto> parole = BoxTesto(documento, 0);
        const auto nelBox = [&](int posizione) {
            const TBoxPdf b = posizioni.front().value(QString::number(posizione));
            return TestoNelRiquadro(parole, QRectF(b.X, b.Y, b.Larghezza, b.Altezza));
        };
        EXPECT_EQ(nelBox(59), "2.200");
        EXPECT_EQ(nelBox(65), Euro(s.Dovuta));
        EXPECT_EQ(nelBox(66), Euro(s.Credito));
        EXPECT_EQ(nelBox(84), Euro(s.DaVersare)); // line 31
        EXPECT_EQ(nelBox(83), Euro(s.ACredito));  // line 32
    }
}

// Rows that earlier versions wrote with the sides of the balance exchanged
// get it right once; a row whose lines 31 and 32 are not what those versions
// computed is left as it is.
TEST_P(Iva74bisProva, RigheDelleVersioniPrecedentiRiallineate) {
    const QString altro = QStringLiteral("VRDGPP60A01F205K");
    const QString terzo = QStringLiteral("BNCLRD70B02F205H");
    Inserisci(14, {{"key1", CF},
                   {"a10_1", 2200.0},
                   {"a13_1", 500.0},
                   {"a11", 2200.0},
                   {"a12", 500.0},
                   {"a14_1", 1700.0},
                   {"a31", 0.0},
                   {"a32", 1700.0}});
    Inserisci(14, {{"key1", altro},
                   {"a10_1", 2200.0},
                   {"a13_1", 3000.0},
                   {"a11", 2200.0},
                   {"a12", 3000.0},
                   {"a14_2", 800.0},
                   {"a20", 100.0},
                   {"a31", 700.0}});
    // Not the earlier versions' figure (they gave 1,700 under line 32).
    Inserisci(14, {{"key1", terzo}, {"a14_1", 1700.0}, {"a32", 1600.0}});

    // The return value is the number of rows corrected: the first two, while the third is left
    // alone because its 1,600 is not the 1,700 expected of an earlier version.
    EXPECT_EQ(RiallineaSaldoIva74bis(), 2);
    EXPECT_DOUBLE_EQ(Stored(CF, "a31"), 1700);
    EXPECT_DOUBLE_EQ(Stored(CF, "a32"), 0);
    EXPECT_DOUBLE_EQ(Stored(altro, "a31"), 0);
    EXPECT_DOUBLE_EQ(Stored(altro, "a32"), 900);
    EXPECT_DOUBLE_EQ(Stored(terzo, "a31"), 0);
    EXPECT_DOUBLE_EQ(Stored(terzo, "a32"), 1600);
    // The mended rows are now what the settlement computes: nothing more to do.
    EXPECT_EQ(RiallineaSaldoIva74bis(), 0);
    EXPECT_EQ(RiallineaSaldoIva74bis(CF), 0);

    // Amounts with cents, and a row of the key asked for, are found as well.
    const QString quarto = QStringLiteral("RSSLCU75C03F205B");
    Inserisci(14, {{"key1", quarto}, {"a14_1", 1234.56}, {"a20", 0.01}, {"a32", 1234.57}});
    // A key limits the pass to that declarant: asking for CF leaves the new row as it is, and the
    // next call, with its own key, corrects it.
    EXPECT_EQ(RiallineaSaldoIva74bis(CF), 0);
    EXPECT_EQ(RiallineaSaldoIva74bis(quarto), 1);
    EXPECT_NEAR(Stored(quarto, "a31"), 1234.55, 0.001);
    EXPECT_DOUBLE_EQ(Stored(quarto, "a32"), 0);
    EXPECT_EQ(RiallineaSaldoIva74bis(), 0);
}

// The start reads the rows to look at in a message it sends anyway; the
// realignment takes them when the program wrote nothing since they were
// read, and reads again otherwise: a row written meanwhile is mended too.
TEST_P(Iva74bisProva, LeRigheLetteInAnticipoServonoSeNienteECambiato) {
    const QString altro = QStringLiteral("VRDGPP60A01F205K");
    for (const bool scrittaDopo : {false, true}) {
        SCOPED_TRACE(scrittaDopo ? "ScrittaDopo" : "NienteDopo");
        // Both rounds use the same keys, so the table is emptied before each one.
        EseguiIstruzione(QStringLiteral("delete from ") + GetNomeTabellaRes(14, 0));
        Inserisci(14, {{"key1", CF}, {"a14_1", 1700.0}, {"a31", 0.0}, {"a32", 1700.0}});
        TLetturaSaldoIva74bis letta = LetturaSaldoIva74bis();
        ASSERT_FALSE(letta.Sql.isEmpty());
        // The test plays the part of the start-up here: it runs the prepared query itself and
        // stores the rows in the object that is later handed to the realignment.
        letta.Righe = SelezionaRighe(letta.Sql, letta.Valori);
        ASSERT_EQ(letta.Righe->size(), 1);
        if (scrittaDopo) Inserisci(14, {{"key1", altro}, {"a14_2", 800.0}, {"a31", 800.0}});
        // The rows read in advance contain just the one of CF. A result of 2 is therefore possible
        // only if the realignment noticed the later insert and read the table again.
        EXPECT_EQ(RiallineaSaldoIva74bis(QString(), &letta), scrittaDopo ? 2 : 1);
        EXPECT_DOUBLE_EQ(Stored(CF, "a31"), 1700);
        EXPECT_DOUBLE_EQ(Stored(CF, "a32"), 0);
        if (scrittaDopo) {
            EXPECT_DOUBLE_EQ(Stored(altro, "a32"), 800);
        }
        EXPECT_EQ(RiallineaSaldoIva74bis(), 0);
    }
}

// The print of a row left by an earlier version shows the corrected lines.
TEST_P(Iva74bisProva, StampaDiUnaRigaPrecedenteRiallineata) {
    Inserisci(14, {{"key1", CF}, {"a10_1", 2200.0}, {"a13_1", 500.0}, {"a14_1", 1700.0}, {"a32", 1700.0}});
    PrgConf.Dirs.Documenti = PrgConf.Dirs.Temp + QStringLiteral("documenti/");
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Documenti));
    ASSERT_NO_FATAL_FAILURE(ScriviModello(PrgConf.Dirs.Temp));
    StampaIva74bis();
    const QString documento = DocumentoStampato(PrgConf.Dirs.Documenti);
    ASSERT_FALSE(documento.isEmpty()) << Messaggi().join(u'\n').toStdString();
    const std::vector<TBoxTesto> parole = BoxTesto(documento, 0);
    bool in31 = false;
    for (const TBoxTesto& p : parole) {
        if (p.Testo == u"1.700" && BoxPosizione(84).intersects(p.Box)) in31 = true;
        EXPECT_FALSE(BoxPosizione(83).contains(p.Box.center())) << p.Testo.toStdString();
    }
    EXPECT_TRUE(in31);
    // The test never calls the realignment itself, so this shows that printing corrects the stored
    // row as well and not just the figures on the page.
    EXPECT_DOUBLE_EQ(Stored(CF, "a31"), 1700);
}

// The print shows the PDF with the desktop's default program; where the
// desktop has none, the message says where the file was saved and names no
// program.
TEST_P(Iva74bisProva, StampaMostraIlPdfColProgrammaPredefinito) {
    Curatore();
    Modello();
    for (const QString& nome : {MODELLO_IVA74BIS, QStringLiteral("IVA-2025-74b.ini")})
        ASSERT_TRUE(QFile::copy(QStringLiteral(IVA_DEFINIZIONI_DIR "/") + nome, PrgConf.Dirs.Temp + nome));
    // The two halves of the test print to different folders, so each finds its own document.
    PrgConf.Dirs.Documenti = PrgConf.Dirs.Temp + QStringLiteral("con/");
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Documenti));
    {
        // The desktop's program for PDF files, found as every document's is:
        // it makes a copy of what it is given to open.
        const QString copia = PrgConf.Dirs.Temp + QStringLiteral("aperto.pdf");
        // The command registered for PDF files copies the document given as %f to a known path.
        // The copy appearing there is the proof that the program was started with the right file.
        TAssociazioniProva desktop(
            PrgConf.Dirs.Temp + QStringLiteral("desktop"),
            {{QStringLiteral("application/pdf"), QStringLiteral("/bin/cp %f ") + copia}});
        StampaIva74bis();
        const QString documento = DocumentoStampato(PrgConf.Dirs.Documenti);
        ASSERT_FALSE(documento.isEmpty()) << Messaggi().join(u'\n').toStdString();
        QElapsedTimer attesa;
        attesa.start();
        // The program runs as a separate process, so the copy can appear after the print command
        // has returned. The wait checks every 20 ms and gives up after 20 seconds, a limit shared
        // with the wait for the full size below.
        while (!QFileInfo::exists(copia) && attesa.elapsed() < 20000)
            QThread::msleep(20);
        QFile aperto(copia);
        ASSERT_TRUE(aperto.open(QIODevice::ReadOnly)) << "il PDF non è stato aperto";
        QFile stampato(documento);
        ASSERT_TRUE(stampato.open(QIODevice::ReadOnly));
        // The copy may still be on its way: compared once whole.
        while (aperto.size() < stampato.size() && attesa.elapsed() < 20000)
            QThread::msleep(20);
        EXPECT_EQ(aperto.readAll(), stampato.readAll());
        EXPECT_TRUE(Messaggi().isEmpty()) << Messaggi().join(u'\n').toStdString();
        EXPECT_TRUE(TestoPagine(documento).join(u'\n').contains(QStringLiteral("TRIBUNALE DI ROMA")));
    }

    // No program for PDF files: where the file is.
    TAssociazioniProva nessuno(PrgConf.Dirs.Temp + QStringLiteral("vuoto"), {});
    PrgConf.Dirs.Documenti = PrgConf.Dirs.Temp + QStringLiteral("senza/");
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Documenti));
    StampaIva74bis();
    const QString documento = DocumentoStampato(PrgConf.Dirs.Documenti);
    ASSERT_FALSE(documento.isEmpty());
    // The first half required that no message had been given, so the text gathered here comes from
    // the second print alone.
    const QString testo = Messaggi().join(u'\n');
    EXPECT_TRUE(testo.contains(QStringLiteral("Il file è in:"))) << testo.toStdString();
    EXPECT_TRUE(testo.contains(QFileInfo(documento).absoluteFilePath())) << testo.toStdString();
    EXPECT_FALSE(testo.contains(QStringLiteral("Acrobat"))) << testo.toStdString();
    EXPECT_FALSE(testo.contains(QStringLiteral("RunShellExecute"))) << testo.toStdString();
}

// A partita IVA or codice fiscale of the model that the registry's check
// refuses stops the filing file with a message naming it.
TEST_P(Iva74bisProva, CodiceErratoNonVaNelTelematico) {
    Curatore();
    Modello();
    // One wrong code: the column it goes into, the value, and the word by which the message must
    // tell whose code it is.
    struct TCaso {
        const char* Colonna;
        const char* Valore;
        const char* Cosa;
    };
    // Each value is a valid code with its final check character changed. For 1234567890 the odd
    // digits add up to 25 and the doubled even ones to 22, total 47, so the check digit is 3 and a
    // final 1 is refused.
    for (const TCaso& c : {TCaso{"key4", "12345678901", "intermediario"},
                           TCaso{"codicefisc", "BNCLRD70B02F205X", "sottoscrittore"}}) {
        SCOPED_TRACE(c.Colonna);
        // Both columns return to valid codes before one is spoiled. Otherwise the wrong key4 of
        // the first round would still be there in the second, and the message could be about the
        // wrong code.
        UniDB->EseguiDiretto(QStringLiteral("update ") + GetNomeTabellaRes(14, 0) +
                                 QStringLiteral(" set key4 = ?, codicefisc = ?"),
                             {QStringLiteral("01234567897"), CF_CURATORE});
        UniDB->EseguiDiretto(QStringLiteral("update ") + GetNomeTabellaRes(14, 0) + QStringLiteral(" set ") +
                                 QString::fromLatin1(c.Colonna) + QStringLiteral(" = ?"),
                             {QString::fromLatin1(c.Valore)});
        const QString file = m_cartella.filePath(QString::fromLatin1(c.Colonna) + QStringLiteral(".TEL"));
        auto w = std::make_unique<Iva74bis::TMakeIVA>(file, QString(), true, TELEMATICO);
        ASSERT_TRUE(w->ScrivoRecordA(FORNITURA_IVA74BIS, LIGHT));
        // The number of requests so far is kept so that only the messages of this round are
        // examined below.
        const size_t prima = m_ui->Port().Richieste.size();
        EXPECT_THROW(Iva74bis::GeneraTelematico74b(*w), EAbort);
        EXPECT_TRUE(w->Fallito());
        // The writer is destroyed before looking for the file, without the Dealloca(true) that
        // closes a good supply, so the check sees what remains on disk once an interrupted filing
        // is over.
        w.reset();
        EXPECT_FALSE(QFileInfo::exists(file));
        const QString testo = Messaggi().mid(qsizetype(prima)).join(u'\n');
        EXPECT_TRUE(testo.contains(QString::fromLatin1(c.Valore))) << testo.toStdString();
        EXPECT_TRUE(testo.contains(QString::fromLatin1(c.Cosa))) << testo.toStdString();
        EXPECT_TRUE(testo.contains(QStringLiteral("non è stato creato"))) << testo.toStdString();
    }
}

} // namespace
