// The list routines of the interchange import on small texts, and a fuzz run
// of the section parser over random and mangled files.

#include "imports/KRipresaAscii.h"

#include "framework/Cp1252.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// Checks the section parser at three levels: recognising a header, cutting out the block of one
// code, and walking the sections inside that block. Texts go in either as lines split in memory or
// as files written to a temporary folder, the latter to cover decoding, blank lines and rewriting.
// The walking functions share a TScansioneAscii, whose Posizione moves as sections are taken and
// must be set back to 0 before a second pass. The last test feeds random files through the same
// chain and checks bounds instead of values.
QString Scrivi(const QTemporaryDir& dir, const QString& nome, const QByteArray& dati) {
    const QString percorso = dir.filePath(nome);
    QFile f(percorso);
    // EXPECT is used because ASSERT needs a function returning void. Truncate matters to the fuzz
    // test, which writes the same name at every round.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The data reaches the disk when f is destroyed on return, so the caller finds the complete
    // file.
    f.write(dati);
    return percorso;
}

// Empty lines are dropped, as LeggiRigheAscii does for files, so the in-memory texts look like
// what the parser gets from disk.
QStringList Righe(const char* testo) {
    return QString::fromUtf8(testo).split(u'\n', Qt::SkipEmptyParts);
}

// Three title sections for two codes: the first code comes back in another case, and its [90]
// sections are split by a [91], giving a run of two and then a single one.
const char* const FILE_DUE =
    "[3]\nkey1=rssmra80a01h501u\ncognome=Rossi\n\n[90]\nkey2=1\n[90]\nkey2=2\n[91]\nkey2=1\n[90]\nkey2=3\n"
    "[3]\nkey1=RSSMRA80A01H501U\nnome=Mario\n"
    "[3]\nkey1=VRDLGU70B02F205X\n[90]\nkey2=7\n";

} // namespace

TEST(ListeAscii, IdSezione) {
    // Only plain ASCII digits between brackets count, with blanks allowed outside them. A sign, a
    // letter, a value too large for int, a non-ASCII digit or text before the bracket gives -1.
    struct Caso {
        const char* Riga;
        int Id;
    } casi[] = {{"[3]", 3},   {"[90]", 90}, {" [500] ", 500}, {"[#]", -1},           {"[]", -1},
                {"[3a]", -1}, {"[-3]", -1}, {"key1=[3]", -1}, {"[99999999999]", -1}, {"[٣]", -1}};
    for (const Caso& c : casi)
        EXPECT_EQ(IdSezioneAscii(QString::fromUtf8(c.Riga)), c.Id) << c.Riga;
}

TEST(ListeAscii, CodiciUnoPerSezioneFrontespizio) {
    // The codes come out in upper case and repeats are kept, one entry for each [3] section.
    EXPECT_EQ(ListCFfromList(Righe(FILE_DUE)),
              (QStringList{"RSSMRA80A01H501U", "RSSMRA80A01H501U", "VRDLGU70B02F205X"}));
    EXPECT_TRUE(ListCFfromList(Righe("[#]\nkey1=X\n[90]\nkey2=1")).isEmpty());
    // A section without key1 still yields an empty entry, so three sections give three entries.
    // The key name is matched in any case, and " b " becomes "B".
    EXPECT_EQ(ListCFfromList(Righe("[3]\ncognome=X\n[3]\nKEY1 = b \n[3]")), (QStringList{"", "B", ""}));
}

TEST(ListeAscii, BloccoDelCodice) {
    // The code is passed in lower case and must still match both spellings in the text.
    const QStringList primo = ListRESfromList(Righe(FILE_DUE), QStringLiteral("rssmra80a01h501u"));
    // Both "[3]" sections of the code belong to its block, the next code's do not.
    EXPECT_EQ(primo.count(QStringLiteral("[3]")), 2);
    EXPECT_TRUE(primo.contains(QStringLiteral("nome=Mario")));
    EXPECT_FALSE(primo.contains(QStringLiteral("key2=7")));
    const QStringList secondo = ListRESfromList(Righe(FILE_DUE), QStringLiteral("VRDLGU70B02F205X"));
    EXPECT_EQ(secondo, (QStringList{"[3]", "key1=VRDLGU70B02F205X", "[90]", "key2=7"}));
    EXPECT_TRUE(ListRESfromList(Righe(FILE_DUE), QStringLiteral("ALTRO")).isEmpty());
}

TEST(ListeAscii, SoloLaPrimaSerieDiSezioni) {
    // Elementi is the length of the first unbroken run of sections with that Id. In the first row
    // key2=1 and key2=2 count, [91] ends the run and key2=3 is left out, so the result is 2.
    struct Caso {
        const char* Testo;
        int Id;
        int Elementi;
        QStringList Chiavi2;
    } casi[] = {
        {"[3]\nkey1=A\n[90]\nkey2=1\n[90]\nkey2=2\n[91]\nkey2=1\n[90]\nkey2=3", 90, 2, {"1", "2"}},
        {"[3]\nkey1=A\n[90]\nkey2=1\n[90]\nkey2=2\n[91]\nkey2=1\n[90]\nkey2=3", 91, 1, {"1"}},
        {"[3]\nkey1=A\n[3]\nkey1=A\ncognome=X", 3, 2, {"", ""}},
        {"[3]\nkey1=A\n[90]\nkey2=1", 92, 0, {}},
        // A line opening something that is not a header ends the run too.
        {"[3]\nkey1=A\n[90]\nkey2=1\n[xx]\n[90]\nkey2=2", 90, 1, {"1"}},
    };
    for (const Caso& c : casi) {
        TScansioneAscii s{Righe(c.Testo), 0};
        // Starting from -1 shows that the function sets the count itself, even when no section is
        // found and it must be 0.
        int n = -1;
        const QStringList serie = ListExctractRes(s, c.Id, n);
        EXPECT_EQ(n, c.Elementi) << c.Testo << " id " << c.Id;
        EXPECT_EQ(serie.count(QStringLiteral("[%1]").arg(c.Id)), c.Elementi);
        // The second pass starts again from the top: each ListExctractFinal call takes one section
        // and moves on, so n calls give back the run just counted.
        s.Posizione = 0;
        QStringList chiavi;
        for (int i = 0; i < n; ++i) {
            const QStringList sezione = ListExctractFinal(s, c.Id);
            // value(0) gives an empty string on an empty list, so a missing section fails the
            // check instead of crashing.
            EXPECT_EQ(sezione.value(0), QStringLiteral("[%1]").arg(c.Id));
            chiavi << GetCampoTxt(sezione, QStringLiteral("KEY2"), QString());
        }
        // For Id 3 the sections have no key2, so the default is returned and the list holds two
        // empty strings.
        EXPECT_EQ(chiavi, c.Chiavi2) << c.Testo << " id " << c.Id;
    }
}

TEST(ListeAscii, ValoreDelCampo) {
    const QStringList s{"[3]", "Cognome=Rossi=Bianchi", "vuoto=", "nome=Mario"};
    // The value starts after the first equals sign, so later ones belong to it.
    EXPECT_EQ(GetCampoTxt(s, QStringLiteral("COGNOME"), QStringLiteral("d")),
              QStringLiteral("Rossi=Bianchi"));
    // A field that is present but empty is treated like a missing one: the default is returned.
    EXPECT_EQ(GetCampoTxt(s, QStringLiteral("vuoto"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(GetCampoTxt(s, QStringLiteral("manca"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(GetCampoTxt({}, QStringLiteral("nome"), QStringLiteral("d")), QStringLiteral("d"));
}

TEST(ListeAscii, FileConRigheVuoteEAnsi) {
    QTemporaryDir dir;
    // The accented letter and the euro sign are written as single Windows-1252 bytes, so the
    // comparison fails if the reader takes the file for UTF-8.
    const QString f =
        Scrivi(dir, QStringLiteral("a.iva"),
               Cp1252::StringToAnsi(QStringLiteral("\r\n[3]\r\nkey1=abc\r\n\r\n  \r\ncitta=Forlì €\r\n"
                                                   "[90]\r\n\r\n[90]\r\n")));
    EXPECT_EQ(LeggiRigheAscii(f), (QStringList{"[3]", "key1=abc", "citta=Forlì €", "[90]", "[90]"}));
    EXPECT_EQ(ListCFfromFile(f), QStringList{QStringLiteral("ABC")});
    // There is a single title section, so its block runs to the end of the file and holds all five
    // lines.
    EXPECT_EQ(ListRESfromFile(f, QStringLiteral("abc")).size(), 5);
    // A file that does not exist reads as no lines, without an exception.
    EXPECT_TRUE(LeggiRigheAscii(dir.filePath(QStringLiteral("manca.iva"))).isEmpty());
}

TEST(ListeAscii, SezioniDelFileAnagrafico) {
    QTemporaryDir dir;
    const QString f = Scrivi(dir, QStringLiteral("a.aun"),
                             "[0]\nkey1=A\n[500]\nkey1=Z\n[0]\nkey1=B\ncogn_rag_s=\n\n[0]\nkey1=C\n");
    EXPECT_EQ(ListCFfromAU(f, 0, 0), (QStringList{"[0]", "key1=A"}));
    // The last argument is a zero-based index among the sections of the requested id. The [500] in
    // between is not counted, so index 1 is the section with key1=B.
    EXPECT_EQ(ListCFfromAU(f, 0, 1), (QStringList{"[0]", "key1=B", "cogn_rag_s="}));
    EXPECT_EQ(ListCFfromAU(f, 0, 2), (QStringList{"[0]", "key1=C"}));
    EXPECT_TRUE(ListCFfromAU(f, 0, 3).isEmpty());
    EXPECT_EQ(ListCFfromAU(f, 500, 0), (QStringList{"[500]", "key1=Z"}));
}

TEST(ListeAscii, MarcaDelFile) {
    QTemporaryDir dir;
    const QString f = Scrivi(dir, QStringLiteral("a.iva"), "[3]\r\nkey1=A\r\n");
    ModificaAscii(f);
    QFile letto(f);
    ASSERT_TRUE(letto.open(QIODevice::ReadOnly));
    // Only the header changes, from [3] to [#]; the rest stays the same byte for byte, line ends
    // included. The marked file then yields no codes.
    EXPECT_EQ(letto.readAll(), QByteArray("[#]\r\nkey1=A\r\n"));
    EXPECT_TRUE(ListCFfromFile(f).isEmpty());
    EXPECT_ANY_THROW(ModificaAscii(dir.filePath(QStringLiteral("nessuna/cartella.iva"))));
}

// Random files built from the grammar's own pieces and from noise: the parser
// never crashes, and what it answers stays inside the text it was given.
TEST(ListeAscii, FuzzParser) {
    const QList<QByteArray> pezzi{
        "[3]",  "[90]",         "[91]",  "[",   "]",     "key1=", "key2=", "=",  "\r\n",     "\n",
        "\r",   "RSS",          "[#]",   "[0]", "[500]", "\x80",  "\xe0",  "\0", "cognome=", " ",
        "[-1]", "[2147483648]", "[[3]]", "==",  "[3"};
    // The fixed seed repeats the same files at every run, so a failure can be reproduced.
    QRandomGenerator rnd(4242);
    QTemporaryDir dir;
    for (int giro = 0; giro < 3000; ++giro) {
        QByteArray dati;
        const int n = rnd.bounded(60);
        for (int i = 0; i < n; ++i) {
            // About one piece in five is a raw random byte, the others come from the grammar, so
            // many files get past the header check. With n equal to 0 the file is empty.
            if (rnd.bounded(5) == 0)
                dati += char(rnd.bounded(256));
            else
                dati += pezzi[rnd.bounded(pezzi.size())];
        }
        const QString f = Scrivi(dir, QStringLiteral("f.iva"), dati);
        const QStringList righe = LeggiRigheAscii(f);
        const QStringList codici = ListCFfromList(righe);
        for (const QString& c : codici) {
            const QStringList blocco = ListRESfromList(righe, c);
            EXPECT_LE(blocco.size(), righe.size());
            // The value -1 is also what IdSezioneAscii returns for a line that is not a header, so
            // asking for it tries that overlap.
            for (int id : {3, 90, 91, 0, 500, -1}) {
                TScansioneAscii s{blocco, 0};
                int num = 0;
                const QStringList serie = ListExctractRes(s, id, num);
                EXPECT_LE(serie.size(), blocco.size());
                s.Posizione = 0;
                // Counting and extracting must agree: each of the num sections announced has to be
                // there.
                for (int e = 0; e < num; ++e) {
                    const QStringList sezione = ListExctractFinal(s, id);
                    EXPECT_FALSE(sezione.isEmpty());
                    GetCampoTxt(sezione, QStringLiteral("key1"), QString());
                }
                // The position may reach the end of the block but not pass it.
                EXPECT_LE(s.Posizione, blocco.size());
            }
        }
        // These calls ask for sections 0 and 1 of id 0 and section 2 of id 500, often absent. The
        // results are not compared: returning normally is enough.
        for (int x = 0; x < 3; ++x)
            ListCFfromAU(f, x == 2 ? 500 : 0, x);
    }
}
