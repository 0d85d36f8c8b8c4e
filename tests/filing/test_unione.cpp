// The join of two filing files (one record A, a fresh record Z, only the
// taxpayers of the first file, refusals that leave every input untouched),
// read back with the independent reader, and the listing of a filing file.

#include "FixtureTelematico.h"

#include "filing/LibUnisciTelematico.h"
#include "framework/LibPrgConf.h"

#include <QFile>

namespace {
// Each code is 16 characters, the full width of its field, so Record() has nothing to pad. X
// stands only in the first file, Y in both and Z only in the second.
const QString CF_X = QStringLiteral("XXXXXX70C05F205X");
const QString CF_Y = QStringLiteral("YYYYYY70C05F205Y");
const QString CF_Z = QStringLiteral("ZZZZZZ70C05F205Z");

// One record as the agency's files hold it, built here byte by byte: type,
// code in 2-17, module in 18-25, a mark in the first slot, the record end.
QByteArray Record(char tipo, const QString& codice = QString(), int modulo = 1, const QString& segno = {}) {
    // Offsets here count from 0 and record columns from 1, so column 90 is offset 89. Each
    // replace() must put back as many bytes as it removes: leftJustified() pads but doesn't cut,
    // and a code over 16 characters or a mark over 24 would lengthen the record.
    QByteArray r(LUNGHEZZA_RECORD_TELEMATICO, ' ');
    r[0] = tipo;
    // The opening and closing records carry neither code nor module, so those columns stay blank.
    if (tipo != 'A' && tipo != 'Z') {
        r.replace(1, 16, codice.toLatin1().leftJustified(16, ' '));
        r.replace(17, 8, QByteArray::number(modulo).rightJustified(8, '0'));
    }
    r.replace(89, 24, segno.toLatin1().leftJustified(24, ' '));
    // The last three bytes of the fixed length are the letter A and the line end, which makes CR
    // LF part of the record and not something added after it.
    r.replace(LUNGHEZZA_RECORD_TELEMATICO - 3, 3, "A\r\n");
    return r;
}

// A failed ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
// to stop as well.
void ScriviFile(const QString& nome, const QList<QByteArray>& record) {
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QByteArray& r : record)
        ASSERT_EQ(f.write(r), r.size());
}

QByteArray Contenuto(const QString& nome) {
    QFile f(nome);
    // A file that can't be opened reads as empty, just as an empty one does.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Segno(const TRecordLetto& r) {
    // Column 90, 24 wide, is where Record() puts the mark; trimming removes its padding.
    return r.Campo(90, 24).trimmed();
}
} // namespace

class Unione : public TEL {
protected:
    void SetUp() override {
        TEL::SetUp();
        // A fatal failure in the base SetUp() returns only from there. Without this check the
        // files would be written into a fixture that isn't ready.
        if (HasFatalFailure()) return;
        // The word at offset 15, column 16 for the reader, tells the two opening records apart in
        // the result.
        QByteArray a1 = Record('A');
        a1.replace(15, 5, "PRIMO");
        QByteArray a2 = Record('A');
        a2.replace(15, 5, "SECON");
        // Y's record D has module 1 here and module 2 in the second file, so the join has
        // something to add for a taxpayer it already knows. The second file also holds Y's records
        // B, Q, R, S and T and all of Z's, which must stay out.
        ASSERT_NO_FATAL_FAILURE(
            ScriviFile(Primo(), {a1, Record('B', CF_X, 1, "X-B"), Record('D', CF_X, 1, "X-D"),
                                 Record('B', CF_Y, 1, "Y-B"), Record('D', CF_Y, 1, "Y-D1"), Record('Z')}));
        ASSERT_NO_FATAL_FAILURE(
            ScriviFile(Secondo(), {a2, Record('B', CF_Y, 1, "Y-B2"), Record('D', CF_Y, 2, "Y-D2"),
                                   Record('Q', CF_Y, 1, "Y-Q"), Record('R', CF_Y, 1, "Y-R"),
                                   Record('S', CF_Y, 1, "Y-S"), Record('T', CF_Y, 1, "Y-T"),
                                   Record('B', CF_Z, 1, "Z-B"), Record('D', CF_Z, 1, "Z-D"), Record('Z')}));
    }
    QString Primo() const { return m_cartella.filePath(QStringLiteral("primo.tel")); }
    QString Secondo() const { return m_cartella.filePath(QStringLiteral("secondo.tel")); }
    QString Lavoro() const { return m_cartella.filePath(QStringLiteral("tempunisci")); }
};

// Each test of the suite runs once per database engine.
INSTANTIATE_TEST_SUITE_P(Motori, Unione, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(Unione, AggiungeSoloIContribuentiDelPrimoFile) {
    ASSERT_TRUE(UnisciTelematici(Risultato(), Lavoro(), Primo(), Secondo()))
        << Messaggi().join(u'\n').toStdString();
    const TLettoreTelematico l = Leggi();
    // The opening record, five in between and the closing one. The check is fatal because front()
    // and back() below need a list that isn't empty.
    ASSERT_EQ(l.Record().size(), 7u);
    EXPECT_EQ(l.Conta('A'), 1);
    EXPECT_EQ(l.Conta('Z'), 1);
    EXPECT_EQ(l.Record().front().Campo(16, 5), QStringLiteral("PRIMO"));
    QStringList segni;
    // Written as i + 1 < size() so that the first and last records are left out without
    // subtracting from an unsigned size.
    for (size_t i = 1; i + 1 < l.Record().size(); ++i)
        segni << Segno(l.Record()[i]);
    // X's and Y's records of the first file; of the second only Y's record D.
    EXPECT_EQ(segni, (QStringList{"X-B", "X-D", "Y-B", "Y-D1", "Y-D2"}));

    // A fresh record Z: zeros in 2-15, then the counts of B, detail, P, Q, R.
    const TRecordLetto& z = l.Record().back();
    EXPECT_EQ(z.Campo(2, 14), QStringLiteral("00000000000000"));
    // Two records B, for X and Y: the second file's Y-B2 is not counted.
    EXPECT_EQ(z.Numero(16, 9), 2);
    // Three records D: X-D, Y-D1 and the added Y-D2.
    EXPECT_EQ(z.Numero(25, 9), 3);
    EXPECT_EQ(l.ZRecordD(), l.Conta('D'));
    // Three counters of nine digits, side by side. They are zero because the second file's Q and R
    // were not copied, so the counts describe the result and not the inputs.
    for (const int colonna : {34, 43, 52})
        EXPECT_EQ(z.Campo(colonna, 9), QStringLiteral("000000000")) << colonna;
    // From column 61 to 1897 nothing else may be filled in.
    EXPECT_EQ(z.Campo(61, 1837).trimmed(), QString());
}

TEST_P(Unione, InputMancanteNonScriveNulla) {
    const QString mancante = m_cartella.filePath(QStringLiteral("mancante.tel"));
    struct TCaso {
        QString Uno, Due;
    };
    // Each input is absent in turn while the other is sound. The message gives the bare file name,
    // and no work file may appear, so both inputs have to be checked before anything is written.
    for (const TCaso& c : {TCaso{mancante, Secondo()}, TCaso{Primo(), mancante}}) {
        m_ui->Port().Richieste.clear();
        EXPECT_FALSE(UnisciTelematici(Risultato(), Lavoro(), c.Uno, c.Due));
        EXPECT_EQ(Messaggi(), QStringList{QStringLiteral("Manca il file: mancante.tel")});
        EXPECT_FALSE(QFile::exists(Risultato()));
        EXPECT_FALSE(QFile::exists(Lavoro()));
    }
}

TEST_P(Unione, UscitaUgualeAUnInputRifiutata) {
    // Taken before the calls, to prove afterwards that the refusals changed no byte of either
    // input.
    const QByteArray primo = Contenuto(Primo());
    const QByteArray secondo = Contenuto(Secondo());
    // The same file spelled with "/./" in its path. Comparing the two names as plain text would
    // miss it, and writing the result would destroy an input.
    const QString altroNome = m_cartella.path() + QStringLiteral("/./secondo.tel");
    for (const QString& uscita : {Primo(), altroNome}) {
        m_ui->Port().Richieste.clear();
        EXPECT_FALSE(UnisciTelematici(uscita, Lavoro(), Primo(), Secondo()));
        ASSERT_EQ(Messaggi().size(), 1);
        EXPECT_TRUE(
            Messaggi().first().startsWith(QStringLiteral("Il file finale coincide con un file d'origine")));
    }
    // The record file may not be an input either.
    m_ui->Port().Richieste.clear();
    // The work file is written during the join, so giving it an input's name would overwrite that
    // input before it was read.
    EXPECT_FALSE(UnisciTelematici(Risultato(), Secondo(), Primo(), Secondo()));
    EXPECT_EQ(Contenuto(Primo()), primo);
    EXPECT_EQ(Contenuto(Secondo()), secondo);
    EXPECT_FALSE(QFile::exists(Risultato()));
}

TEST_P(Unione, PrimoFileSenzaRecordANonDaRisultato) {
    // Replaces the first file made by SetUp() with one that starts at a record B; the second
    // file's opening record may not take its place.
    ASSERT_NO_FATAL_FAILURE(ScriviFile(Primo(), {Record('B', CF_X, 1, "X-B"), Record('Z')}));
    EXPECT_FALSE(UnisciTelematici(Risultato(), Lavoro(), Primo(), Secondo()));
    EXPECT_FALSE(QFile::exists(Risultato()));
}

// ---------------------------------------------------------------------------
// Listing

class Listato : public ::testing::Test {
protected:
    void SetUp() override {
        // PrgConf is global, so it is reset before and after each test to keep settings from
        // leaking between them.
        AzzeraPrgConf();
        ASSERT_TRUE(m_dir.isValid());
        PrgConf.Dirs.Temp = m_dir.path() + QStringLiteral("/");
    }
    void TearDown() override { AzzeraPrgConf(); }
    QStringList Righe() const { return RigheFileLavoro(TStampaTEL::NomeListato()); }
    QString File() const { return m_dir.filePath(QStringLiteral("IVA25.TEL")); }
    QTemporaryDir m_dir;
    TUiScriptata m_ui{true};
};

TEST_F(Listato, RecordPosizionaleERecordDiDettaglio) {
    ASSERT_NO_FATAL_FAILURE(ScriviFile(File(), {Record('B', CF_X, 1, "X-B"), Record('D', CF_X, 1, "X-D")}));
    const TStampaTEL s(File());
    ASSERT_TRUE(s.Scritto());
    const QStringList r = Righe();
    // Two lines of heading, then 21 for each record: its type, one line of ruler or key fields,
    // and 19 rows.
    ASSERT_EQ(r.size(), 2 + 21 + 21);
    EXPECT_EQ(r[0].trimmed(), QStringLiteral("Stampa del file: ") + File());
    EXPECT_EQ(r[1].trimmed(), QStringLiteral("Numero record rilevati: 2"));
    EXPECT_EQ(r[2].trimmed(), QStringLiteral("Record di tipo = B"));
    EXPECT_TRUE(r[3].startsWith(QStringLiteral("*****|----+----1")));
    for (int i = 0; i < 19; ++i) {
        // Rows of 100 characters labelled with their first column, right-aligned in five places:
        // 1, 101, 201 and so on up to 1801.
        EXPECT_TRUE(r[4 + i].startsWith(QString::number(1 + 100 * i).rightJustified(5) + u'|'))
            << r[4 + i].toStdString();
        EXPECT_LE(r[4 + i].trimmed().size(), 110);
    }
    EXPECT_TRUE(r[4].startsWith(QStringLiteral("    1|B") + CF_X));
    // The record end reaches the listing as blanks.
    EXPECT_FALSE(r[22].contains(u'\r'));
    EXPECT_EQ(r[23].trimmed(), QStringLiteral("Record di tipo = D"));
    // A detail record starts with its key alone: type, 16 characters of code and 8 of module, with
    // the line filled to 120.
    EXPECT_EQ(r[24], (QStringLiteral("     |D") + CF_X + QStringLiteral("00000001")).leftJustified(120));
    // The 19 rows of the detail follow with an empty label, since they list fields and not
    // positions; the first begins with the mark from column 90.
    for (int i = 25; i < 44; ++i)
        EXPECT_TRUE(r[i].startsWith(QStringLiteral("     |"))) << i;
    EXPECT_TRUE(r[25].startsWith(QStringLiteral("     |X-D")));
}

TEST_F(Listato, FileNonConformeOMancanteRifiutato) {
    // One byte follows a whole record, so the file's length is no longer a multiple of the record
    // length.
    ASSERT_NO_FATAL_FAILURE(ScriviFile(File(), {Record('B', CF_X), QByteArray(" ")}));
    const TStampaTEL s(File());
    EXPECT_FALSE(s.Scritto());
    // The refusal comes before any output: not even a listing of the one sound record is left.
    EXPECT_FALSE(QFile::exists(TStampaTEL::NomeListato()));
    const TStampaTEL mancante(m_dir.filePath(QStringLiteral("nessuno.tel")));
    EXPECT_FALSE(mancante.Scritto());
    // Fatal, because the two requests are then read by index: first the bad length, then the
    // absent file.
    ASSERT_EQ(m_ui->Richieste.size(), 2u);
    EXPECT_EQ(m_ui->Richieste[0].Richiesta.Testo, QStringLiteral("Lunghezza Record non Conforme nel file!!"));
    EXPECT_EQ(m_ui->Richieste[1].Richiesta.Testo, QStringLiteral("File da elaborare non trovato"));
}
