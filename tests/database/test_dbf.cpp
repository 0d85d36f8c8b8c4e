// Legacy dBASE tables written by an independent tool (Debian's python3-dbf)
// read with their exact values, on both engines; damaged files give an error
// and never a crash; last year's rows carried over by map and by name.
#include "FixtureDatabase.h"

#include "database/LibDBCampi.h"
#include "database/LibDBF.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibTrasco.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

namespace {

// Writes the fixture tables with python3-dbf: "persone" in the given code
// page, with a memo, a row without its first field and a deleted row.
void ScriviTabella(const QString& cartella, const QString& nome, const QString& codePage) {
    // With -c the arguments start at sys.argv[1], here the path and then the code page. Deleting
    // t[2] only marks the third row, which stays in the file. The last memo has 700 characters, so
    // it does not fit in one 512-byte block.
    const QString script = QStringLiteral(R"py(
import dbf, sys
t = dbf.Table(sys.argv[1], 'nome C(20); importo N(10,2); perc N(5,2); intero N(4,0); data D; flag L; nota M',
              codepage=sys.argv[2])
t.open(dbf.READ_WRITE)
t.append(('Rossì Çàè', 12.5, 3.25, 7, dbf.Date(2024, 3, 1), True, 'memo àè lungo\r\nseconda riga'))
t.append(('', 1, 1, 1, None, False, ''))
t.append(('Cancellato', 2, 2, 2, None, None, 'x'))
dbf.delete(t[2])
t.append(("D'Angelo", -0.5, 0, 0, dbf.Date(1999, 12, 31), False, 'y' * 700))
t.close()
)py");
    QProcess p;
    // The arguments go as a list with no shell between, so the quotes and line breaks of the
    // script arrive unchanged.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), script, cartella + u'/' + nome + QStringLiteral(".dbf"), codePage});
    // The wait also fails when the interpreter cannot be started, so that case stops here and not
    // later as a puzzling read error.
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

class DBLegacy : public DB {
protected:
    // The base SetUp runs first. The code set here reappears in the map transfer, where user names
    // are expected to end in "ZPH-IVA".
    void SetUp() override {
        DB::SetUp();
        PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    }
    QTemporaryDir m_file;
};
INSTANTIATE_TEST_SUITE_P(Motori, DBLegacy, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// Reads a field in its text form, which for a date is day/month/year: 1 March 2024 gives
// "01/03/2024".
QString Testo(TDataSet* t, const char* campo) {
    return GetValoreCampo(t, QString::fromLatin1(campo), TOpzioniLettura{QString(), true, TV_STRING})
        .toString();
}

} // namespace

TEST_P(DBLegacy, UnaTabellaDBaseLettaConIValoriEsatti) {
    // The accented letters of the sample have other byte values in cp1252 than in the two DOS
    // pages, so a wrong decoding changes the names. Between cp850 and cp437 these letters are the
    // same, and only the CodePage check tells them apart.
    for (const QString& codePage :
         {QStringLiteral("cp1252"), QStringLiteral("cp850"), QStringLiteral("cp437")}) {
        SCOPED_TRACE(codePage.toStdString());
        const QString nome = QStringLiteral("persone_") + codePage;
        ASSERT_NO_FATAL_FAILURE(ScriviTabella(m_file.path(), nome, codePage));
        {
            // The inner block ends the life of this reader before ApriTabellaDBF opens the same
            // file.
            TLettoreDBF lettore(m_file.path() + u'/' + nome + QStringLiteral(".dbf"));
            EXPECT_EQ(lettore.CodePage(), codePage.toUpper());
            TListaCampiDef lista;
            ASSERT_TRUE(GetFieldDescListDBF(lettore, lista));
            // The expected mapping, in field order: N(10,2) is a float, N(5,2) a percentage,
            // N(4,0) an integer, and a logical becomes one character of text. A size is given only
            // for text.
            const std::vector<std::pair<TTipoCampo, int>> attesi{{tcText, 20},   {tcFloat, 0}, {tcPercent, 0},
                                                                 {tcInteger, 0}, {tcDate, 0},  {tcText, 1},
                                                                 {tcMemo, 0}};
            // This must stop the test on a mismatch, because the loop indexes both lists with the
            // same i.
            ASSERT_EQ(lista.size(), attesi.size());
            for (size_t i = 0; i < lista.size(); ++i) {
                EXPECT_EQ(lista[i].Tipo, attesi[i].first) << lista[i].Nome.toStdString();
                EXPECT_EQ(lista[i].Size, attesi[i].second) << lista[i].Nome.toStdString();
            }
        }
        // Another extension names the same table.
        TUniTable* t = ApriTabellaDBF(m_file.path() + u'/' + nome + QStringLiteral(".txt"));
        ASSERT_NE(t, nullptr);
        // The row without its first field and the deleted row are not data.
        ASSERT_EQ(t->RecordCount(), 2);
        t->First();
        EXPECT_EQ(Testo(t, "nome"), QStringLiteral("Rossì Çàè"));
        EXPECT_EQ(GetValoreCampo(t, QStringLiteral("importo"), {}).toDouble(), 12.5);
        EXPECT_EQ(GetValoreCampo(t, QStringLiteral("perc"), {}).toDouble(), 3.25);
        EXPECT_EQ(GetValoreCampo(t, QStringLiteral("intero"), {}).toDouble(), 7);
        EXPECT_EQ(Testo(t, "data"), QStringLiteral("01/03/2024"));
        // A logical field arrives as the letters T and F, not as a boolean.
        EXPECT_EQ(Testo(t, "flag"), QStringLiteral("T"));
        EXPECT_EQ(Testo(t, "nota"), QStringLiteral("memo àè lungo\r\nseconda riga"));
        t->Next();
        EXPECT_EQ(Testo(t, "nome"), QStringLiteral("D'Angelo"));
        EXPECT_EQ(GetValoreCampo(t, QStringLiteral("importo"), {}).toDouble(), -0.5);
        EXPECT_EQ(Testo(t, "data"), QStringLiteral("31/12/1999"));
        EXPECT_EQ(Testo(t, "flag"), QStringLiteral("F"));
        EXPECT_EQ(Testo(t, "nota"), QString(700, u'y'));
        ChiudiTabellaVirtuale(t);
    }
    // A missing file is answered with a null pointer alone. The check below confirms that neither
    // it nor the good tables raised an exception report.
    EXPECT_EQ(ApriTabellaDBF(m_file.path() + QStringLiteral("/manca.dbf")), nullptr);
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), 0u);
}

TEST_P(DBLegacy, UnFileRovinatoDaUnErroreChiaroENessunCrollo) {
    ASSERT_NO_FATAL_FAILURE(ScriviTabella(m_file.path(), QStringLiteral("sana"), QStringLiteral("cp1252")));
    QFile f(m_file.path() + QStringLiteral("/sana.dbf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray sana = f.readAll();
    f.close();
    QFile fm(m_file.path() + QStringLiteral("/sana.dbt"));
    ASSERT_TRUE(fm.open(QIODevice::ReadOnly));
    const QByteArray memo = fm.readAll();
    fm.close();
    // Writes the damaged pair under another name, so the good files stay as they are and the
    // faults of one case never carry over into the next.
    auto scrivi = [&](const QByteArray& dbf, const QByteArray& dbt) {
        QFile a(m_file.path() + QStringLiteral("/rotta.dbf"));
        a.open(QIODevice::WriteOnly | QIODevice::Truncate);
        a.write(dbf);
        a.close();
        QFile b(m_file.path() + QStringLiteral("/rotta.dbt"));
        b.open(QIODevice::WriteOnly | QIODevice::Truncate);
        b.write(dbt);
    };
    // Reads to the end because some faults, such as a bad memo pointer or an overlong number, lie
    // in the records and not in the header.
    auto leggiTutto = [&]() {
        TLettoreDBF l(m_file.path() + QStringLiteral("/rotta.dbf"));
        QVariantList v;
        bool cancellato = false;
        int n = 0;
        while (l.Prossimo(v, cancellato))
            ++n;
        return n;
    };
    // Lengths are stored low byte first. The casts to quint8 matter because a char above 127 may
    // be negative and would spoil the sum. A 32-byte head, seven 32-byte descriptors and an end
    // mark make 257, that is bytes 1 and 1: 1 + 1 * 256.
    const int primoRecord = quint8(sana[8]) | quint8(sana[9]) << 8;
    // For these fields the length is 59: one deletion mark plus 20, 10, 5, 4, 8, 1 and 10. The
    // memo pointer is therefore the last 10 bytes of a record.
    const int lunghezzaRecord = quint8(sana[10]) | quint8(sana[11]) << 8;
    struct Caso {
        const char* Nome;
        std::function<void(QByteArray&, QByteArray&)> Guasta;
        const char* Errore;
    };
    // Each case breaks one thing and names a fragment of the message it must cause. Byte 6 belongs
    // to the record count, where 0x7f claims over eight million rows; byte 9 is the high half of
    // the header length, where it claims over 32000 bytes.
    const std::vector<Caso> casi{
        {"intestazione troncata", [](QByteArray& d, QByteArray&) { d.truncate(20); },
         "intestazione incompleta"},
        {"record dichiarati oltre il file", [](QByteArray& d, QByteArray&) { d[6] = char(0x7f); },
         "ne contiene meno"},
        {"intestazione più lunga del file", [](QByteArray& d, QByteArray&) { d[9] = char(0x7f); },
         "lunghezza dell'intestazione non valida"},
        {"lunghezza del record sbagliata", [](QByteArray& d, QByteArray&) { d[10] = char(d[10] + 1); },
         "diversa dalla somma dei campi"},
        {"campi senza terminatore", [&](QByteArray& d, QByteArray&) { d[primoRecord - 1] = 'X'; },
         "non terminata"},
        {"memo oltre la fine del file dei memo",
         [&](QByteArray& d, QByteArray&) {
             // Overwrites the memo block number of the first record with one far past the end. The
             // text is exactly 10 characters, so the record keeps its length and no other check
             // fires first.
             d.replace(primoRecord + lunghezzaRecord - 10, 10, QByteArray("    999999"));
         },
         "oltre la fine del file dei memo"},
        {"file dei memo mancante", [](QByteArray&, QByteArray& m) { m.clear(); }, "memo"},
        // A memo whose end mark never comes is no value of 2 MB.
        {"memo senza fine", [](QByteArray&, QByteArray& m) { m = m.left(512) + QByteArray(2 << 20, 'x'); },
         "senza fine entro"},
        // A number of more digits than a value keeps is refused, not rounded
        // to another: the name field made a number of 20 digits.
        {"numero troppo lungo",
         [&](QByteArray& d, QByteArray&) {
             // The first descriptor starts at byte 32 and its type letter follows an 11-byte name.
             // Changing it turns the text field nome into a number of the same width.
             d[32 + 11] = 'N';
             // The 1 skips the deletion mark. Twenty digits fill the field exactly, leaving the
             // fields after it in place.
             d.replace(primoRecord + 1, 20, QByteArray("12345678901234567890"));
         },
         "ha più di 15 cifre"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.Nome);
        QByteArray d = sana;
        QByteArray m = memo;
        c.Guasta(d, m);
        scrivi(d, m);
        // scrivi always creates both files, so an emptied memo has to be removed here to make the
        // case one of a missing file.
        if (m.isEmpty()) QFile::remove(m_file.path() + QStringLiteral("/rotta.dbt"));
        try {
            leggiTutto();
            ADD_FAILURE() << "nessun errore";
        } catch (const EErroreDB& e) {
            // The message must give both the cause and the name of the file, so that a user can
            // tell which table is damaged.
            EXPECT_TRUE(e.Messaggio().contains(QString::fromUtf8(c.Errore))) << e.Messaggio().toStdString();
            EXPECT_TRUE(e.Messaggio().contains(QStringLiteral("rotta.dbf"))) << e.Messaggio().toStdString();
        }
        // Through the routine the program calls: a report, no table.
        const size_t report = Richieste(TTipoRichiesta::Eccezione);
        EXPECT_EQ(ApriTabellaDBF(m_file.path() + QStringLiteral("/rotta.dbf")), nullptr);
        EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1);
    }
    // Mutations anywhere: an error or a reading, never a crash.
    QRandomGenerator caso(118);
    int errori = 0;
    // The generator has a fixed seed, so every run makes the same 3000 mutations and a failure can
    // be repeated.
    for (int i = 0; i < 3000; ++i) {
        QByteArray d = sana;
        QByteArray m = memo;
        const int quanti = 1 + int(caso.bounded(4));
        for (int k = 0; k < quanti; ++k) {
            // About one change in four falls on the memo file, the others on the table.
            QByteArray& bersaglio = caso.bounded(4) == 0 ? m : d;
            // An earlier truncation at position 0 can leave the array empty. It must be skipped,
            // since there is no position left to draw or to overwrite.
            if (bersaglio.isEmpty()) continue;
            const int pos = int(caso.bounded(int(bersaglio.size())));
            if (caso.bounded(10) == 0)
                bersaglio.truncate(pos);
            else
                bersaglio[pos] = char(caso.bounded(256));
        }
        scrivi(d, m);
        // Only EErroreDB counts as a proper refusal. An exception of another type leaves the loop
        // and fails the test.
        try {
            leggiTutto();
        } catch (const EErroreDB&) {
            ++errori;
        }
    }
    // Some mutations are harmless, so no exact number is expected. At least one error shows that
    // the damage does reach the checks.
    EXPECT_GT(errori, 0);
}

TEST_P(DBLegacy, TrasferimentoConMappaDiCampi) {
    ASSERT_TRUE(CreaFileTabella(TBL_FILE_GEN));
    // In the old table the amount is text and stands before the date. In the new one it is a
    // number and stands after it, so the transfer has to convert as well as reorder.
    const TListaCampiDef vecchia{
        {QStringLiteral("key1"), tcText, 16},       {QStringLiteral("importo"), tcText, 10},
        {QStringLiteral("data"), tcDate, 0},        {QStringLiteral("newstatus"), tcText, 5},
        {QStringLiteral("ultmoddate"), tcText, 12}, {QStringLiteral("username"), tcText, 20}};
    const TListaCampiDef nuova{
        {QStringLiteral("key1"), tcText, 16},       {QStringLiteral("data"), tcDate, 0},
        {QStringLiteral("importo"), tcFloat, 0},    {QStringLiteral("newstatus"), tcText, 5},
        {QStringLiteral("ultmoddate"), tcText, 12}, {QStringLiteral("username"), tcText, 40}};
    ASSERT_TRUE(::CreaTabella(QStringLiteral("quadro_old"), vecchia));
    ASSERT_TRUE(::CreaTabella(QStringLiteral("quadro_new"), nuova));
    const QStringList campi{QStringLiteral("key1"),       QStringLiteral("importo"),
                            QStringLiteral("data"),       QStringLiteral("newstatus"),
                            QStringLiteral("ultmoddate"), QStringLiteral("username")};
    ASSERT_TRUE(
        InsertValoreCampo(QStringLiteral("quadro_old"), campi,
                          {QStringLiteral("CF1"), QStringLiteral("12,5"), QDate(2024, 5, 6),
                           QStringLiteral("C"), QStringLiteral("202401020304"), QStringLiteral("mario")}));
    ASSERT_TRUE(
        InsertValoreCampo(QStringLiteral("quadro_old"), campi,
                          {QStringLiteral("CF2"), QStringLiteral("7"), QVariant(), QStringLiteral("RC"),
                           QStringLiteral("202402020304"), QStringLiteral("anna")}));
    // Field 1 to 1, 2 to 3, 3 to 2; "4>" maps 4 onto itself, though the
    // state columns then take the state's values; an empty line is skipped.
    ASSERT_TRUE(AggiornaFileTabella(TBL_FILE_GEN, QStringLiteral("quadro.trs"),
                                    "1>1\r\n2>3\r\n\r\n3>2\r\n4>\r\n", QStringLiteral("20250101000000")));
    EXPECT_TRUE(TrascoFiles(QStringLiteral("quadro_old"), QStringLiteral("quadro_new"),
                            QStringLiteral("quadro.trs"), false, true));
    // Positions in the map count from 1: "2>3" carries importo from second to third place, where
    // the text "12,5" becomes the number 12.5.
    EXPECT_EQ(Colonna("select importo from quadro_new order by key1"), (QStringList{"12.5", "7"}));
    EXPECT_EQ(Colonna("select data from quadro_new order by key1"), (QStringList{"06/05/2024", ""}));
    // Both rows end as RC although the first was C, so the map does not decide this column.
    EXPECT_EQ(Colonna("select newstatus from quadro_new order by key1"), (QStringList{"RC", "RC"}));
    // Fields 5 and 6 are not in the map at all, yet they arrive: the date unchanged, the user name
    // with a suffix.
    EXPECT_EQ(Colonna("select ultmoddate from quadro_new order by key1"),
              (QStringList{"202401020304", "202402020304"}));
    EXPECT_EQ(Colonna("select username from quadro_new order by key1"),
              (QStringList{"mario ZPH-IVA", "anna ZPH-IVA"}));
    // Carried once: a second run without keeping rows does nothing.
    EXPECT_FALSE(TrascoFiles(QStringLiteral("quadro_old"), QStringLiteral("quadro_new"),
                             QStringLiteral("quadro.trs"), false, true));
    // Still 2 and not 4, so the refused run added no duplicates.
    EXPECT_EQ(Colonna("select count(*) from quadro_new"), QStringList{"2"});

    // Broken half-way (a text that is no amount in the third row): the new
    // table is left exactly as it was.
    ASSERT_TRUE(InsertValoreCampo(
        QStringLiteral("quadro_old"), campi,
        {QStringLiteral("CF3"), QStringLiteral("abc"), QVariant(), QString(), QString(), QString()}));
    const size_t report = Richieste(TTipoRichiesta::Eccezione);
    // The first two source rows can be converted and the third cannot. The count of 2 below shows
    // that nothing carried over before the failure remains.
    EXPECT_FALSE(TrascoFiles(QStringLiteral("quadro_old"), QStringLiteral("quadro_new"),
                             QStringLiteral("quadro.trs"), true, false));
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1);
    EXPECT_EQ(Colonna("select count(*) from quadro_new"), QStringList{"2"});

    // A map line without ">" stops the transfer.
    ASSERT_TRUE(AggiornaFileTabella(TBL_FILE_GEN, QStringLiteral("rotta.trs"), "1>1\r\n2 3\r\n",
                                    QStringLiteral("20250101000000")));
    // The first line of this map is valid, so a transfer that applied lines as it read them would
    // already have begun.
    EXPECT_FALSE(TrascoFiles(QStringLiteral("quadro_old"), QStringLiteral("quadro_new"),
                             QStringLiteral("rotta.trs"), true, false));
    EXPECT_EQ(Colonna("select count(*) from quadro_new"), QStringList{"2"});
}

TEST(MappaTrasferimento, RigheDellaMappa) {
    // Four lines give three pairs in the order written: a missing right side repeats the left, an
    // empty line gives nothing, and spaces around the numbers are ignored.
    const auto mappa = LeggiMappaTrasferimento({"4>", "4>9", "", " 2 > 3 "});
    EXPECT_EQ(mappa, (std::vector<std::pair<int, int>>{{4, 4}, {4, 9}, {2, 3}}));
    // One bad line rejects the whole map, even after a good one, so callers never get a partial
    // mapping.
    EXPECT_THROW(LeggiMappaTrasferimento({"1>1", "x>2"}), EErroreDB);
    EXPECT_THROW(LeggiMappaTrasferimento({"12"}), EErroreDB);
}

// Unlike the transfer by map, which is all or nothing, this one keeps the good rows and reports
// the refused one.
TEST_P(DBLegacy, TrasferimentoPerNomeSaltaERiferisceLeRigheRifiutate) {
    ASSERT_TRUE(::CreaTabella(QStringLiteral("elenco_old"), {{QStringLiteral("key1"), tcText, 16},
                                                             {QStringLiteral("key2"), tcInteger, 0},
                                                             {QStringLiteral("descr"), tcText, 20}}));
    ASSERT_TRUE(::CreaTabella(QStringLiteral("elenco_new"), {{QStringLiteral("key1"), tcText, 16},
                                                             {QStringLiteral("key2"), tcInteger, 0},
                                                             {QStringLiteral("descr"), tcText, 20},
                                                             {QStringLiteral("nuovo"), tcFloat, 0}}));
    // The unique index exists only on the new table, so the old one can hold a pair of keys that
    // the new one must refuse.
    ASSERT_TRUE(
        UniDB->EseguiSQL(QStringLiteral("create unique index elenco_new_u on elenco_new (key1, key2)"),
                         QStringLiteral("test"), true));
    const QStringList campi{QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("descr")};
    // "uno" goes in before "doppio" with the same keys (CF1, 1), so the second of the two is the
    // one expected to be refused.
    for (const auto& [k1, k2, d] : std::vector<std::tuple<QString, int, QString>>{
             {"CF1", 1, "uno"}, {"CF1", 1, "doppio"}, {"CF2", 1, "due"}, {"CF2", 2, "tre"}})
        ASSERT_TRUE(InsertValoreCampo(QStringLiteral("elenco_old"), campi, {k1, k2, d}));
    const size_t report = Richieste(TTipoRichiesta::Eccezione);
    Trascofileaggiungendouncampo(QStringLiteral("elenco_old"), QStringLiteral("elenco_new"));
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1);
    // The CF2 rows come after the refused one and still arrive. Inside a PostgreSQL transaction a
    // failed insert blocks the statements after it until a rollback, so the refusal has to be
    // contained for this to hold on both engines.
    EXPECT_EQ(Colonna("select descr from elenco_new order by key1, key2"),
              (QStringList{"uno", "due", "tre"}));
}
