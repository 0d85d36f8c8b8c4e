/*
 * Checks how free text becomes a file name that stays inside its folder. NomeFileDaTesto gives the
 * cleaned name, or an empty one when the text is refused, and PercorsoDaTesto puts that name under
 * a folder or throws on a refusal. A table fixes exact results, a second test covers the cut at a
 * byte bound, and a third writes real files in a temporary tree to see where they land. The last
 * one checks the text of the exception.
 */
#include "framework/LibEccezioni.h"
#include "framework/LibNomeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/StampaQt.h"

#include <gtest/gtest.h>

namespace {

// Descrizione only labels a failure; the other two are the input and the exact name expected for
// it.
struct TCasoNome {
    const char* Descrizione;
    QString Testo;
    QString Atteso; // empty: refused
};

QString Ripeti(const QString& s, int n) {
    QString r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// What every name made from text must be, whatever the text.
void VerificaNomeSicuro(const QString& nome, const QString& origine) {
    // The original text takes no part in the checks; it is there so that a failure shows which
    // input caused it.
    SCOPED_TRACE(origine.toStdString());
    EXPECT_FALSE(nome.contains(u'/'));
    EXPECT_FALSE(nome.contains(u'\\'));
    EXPECT_FALSE(nome.contains(QLatin1String("..")));
    EXPECT_FALSE(nome.startsWith(u'.'));
    EXPECT_FALSE(nome.startsWith(u'-'));
    EXPECT_FALSE(nome.endsWith(u'.'));
    EXPECT_FALSE(nome.endsWith(u' '));
    for (const QChar c : nome) {
        EXPECT_GE(c.unicode(), 32) << "carattere di controllo nel nome";
        EXPECT_NE(c.unicode(), 127);
    }
    const QByteArray utf8 = nome.toUtf8();
    // The bound counts UTF-8 bytes, not characters: "è" takes two and an emoji four.
    EXPECT_LE(utf8.size(), MAX_BYTE_NOME_DA_TESTO);
    // Whole characters only: the bytes read back as the same text.
    EXPECT_EQ(QString::fromUtf8(utf8), nome);
}

} // namespace

TEST(NomeFileDaTesto, NomiOstiliTabella) {
    // These three are longer than the bound in bytes: 300 for the "A"s, 600 for the accented
    // letters and 400 for the emoji. Their expected names hold MAX_BYTE_NOME_DA_TESTO characters,
    // then a half and a quarter of that, rounded down.
    const QString lungo = Ripeti(QStringLiteral("A"), 300);
    const QString lungoAccentato = Ripeti(QStringLiteral("è"), 300);
    const QString lungoEmoji = Ripeti(QStringLiteral("\U0001F600"), 100);
    // Each refused character becomes one underscore, with no merging: in "../../X" the four dots
    // and two separators give six. A single dot inside a name stays, as in "IVA-2025.PDF". Blanks
    // at the ends are dropped, not replaced, which is why "a\nb\r" gives "a_b" while "a" followed
    // by DEL gives "a_". Reserved device names get a leading underscore, with or without an
    // extension, but "CONTO" is left as it is.
    const TCasoNome casi[] = {
        {"codice fiscale", QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("RSSMRA80A01H501U")},
        {"nome con blanchi e accenti", QStringLiteral("Società Cantù srl"),
         QStringLiteral("Società Cantù srl")},
        {"nome con un punto", QStringLiteral("IVA-2025.PDF"), QStringLiteral("IVA-2025.PDF")},
        {"risalita di due cartelle", QStringLiteral("../../X"), QStringLiteral("______X")},
        {"risalita in mezzo", QStringLiteral("a/../b"), QStringLiteral("a____b")},
        {"risalita con separatore Windows", QStringLiteral("..\\..\\X"), QStringLiteral("______X")},
        {"due punti", QStringLiteral(".."), QString()},
        {"un punto", QStringLiteral("."), QString()},
        {"solo punti", QStringLiteral("....."), QString()},
        {"punti e blanchi", QStringLiteral(" . . "), QString()},
        {"vuoto", QString(), QString()},
        {"solo blanchi", QStringLiteral("   "), QString()},
        {"separatore", QStringLiteral("a/b"), QStringLiteral("a_b")},
        {"separatore Windows", QStringLiteral("a\\b"), QStringLiteral("a_b")},
        {"percorso assoluto", QStringLiteral("/etc/passwd"), QStringLiteral("_etc_passwd")},
        {"unità Windows", QStringLiteral("C:\\Windows"), QStringLiteral("C__Windows")},
        {"carattere di controllo",
         QStringLiteral("a\x01"
                        "b"),
         QStringLiteral("a_b")},
        {"NUL", QString(QStringLiteral("a")) + QChar(u'\0') + QStringLiteral("b"), QStringLiteral("a_b")},
        {"a capo", QStringLiteral("a\nb\r"), QStringLiteral("a_b")},
        {"DEL", QStringLiteral("a\x7f"), QStringLiteral("a_")},
        {"separatore di riga Unicode", QStringLiteral("a\u2028b"), QStringLiteral("a_b")},
        {"carattere invisibile", QStringLiteral("a\u202Eb"), QStringLiteral("a_b")},
        {"surrogato isolato", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"),
         QStringLiteral("a_b")},
        {"caratteri rifiutati da Windows", QStringLiteral("a:b*c?d\"e<f>g|h"),
         QStringLiteral("a_b_c_d_e_f_g_h")},
        {"nome nascosto", QStringLiteral(".bashrc"), QStringLiteral("_bashrc")},
        {"trattino iniziale", QStringLiteral("-rf"), QStringLiteral("_rf")},
        {"punto finale", QStringLiteral("nome."), QStringLiteral("nome")},
        {"blanchi ai lati", QStringLiteral("  nome  "), QStringLiteral("nome")},
        {"dispositivo Windows", QStringLiteral("CON"), QStringLiteral("_CON")},
        {"dispositivo Windows con estensione", QStringLiteral("nul.pdf"), QStringLiteral("_nul.pdf")},
        {"porta seriale", QStringLiteral("COM1"), QStringLiteral("_COM1")},
        {"non dispositivo", QStringLiteral("CONTO"), QStringLiteral("CONTO")},
        {"300 caratteri", lungo, Ripeti(QStringLiteral("A"), int(MAX_BYTE_NOME_DA_TESTO))},
        {"300 lettere accentate", lungoAccentato,
         Ripeti(QStringLiteral("è"), int(MAX_BYTE_NOME_DA_TESTO / 2))},
        {"100 emoji", lungoEmoji, Ripeti(QStringLiteral("\U0001F600"), int(MAX_BYTE_NOME_DA_TESTO / 4))},
    };
    for (const TCasoNome& c : casi) {
        SCOPED_TRACE(c.Descrizione);
        const QString nome = NomeFileDaTesto(c.Testo);
        EXPECT_EQ(nome, c.Atteso);
        // An empty result is a refusal, so there is no name to check.
        if (!nome.isEmpty()) VerificaNomeSicuro(nome, c.Testo);
    }
}

// In the first case the text takes 1 + 2 + 2 + 2 = 7 bytes. With a bound of 4, "aè" uses 3 and
// another "è" would need 5, so the name stops one byte short.
TEST(NomeFileDaTesto, TaglioNonSpezzaICaratteriNeLasciaPuntiFinali) {
    // "a" then accented letters: at an odd bound the last letter would be
    // cut in half, so it goes whole.
    EXPECT_EQ(NomeFileDaTesto(QStringLiteral("aèèè"), 4), QStringLiteral("aè"));
    // The first four bytes are "abc.", and the dot left at the end by the cut is dropped too.
    // Cleaning the end only before cutting would miss it.
    EXPECT_EQ(NomeFileDaTesto(QStringLiteral("abc.def"), 4), QStringLiteral("abc"));
    // A bound of zero leaves no room for a name, which gives the same empty result as a refusal.
    EXPECT_EQ(NomeFileDaTesto(QStringLiteral("abc"), 0), QString());
}

TEST(NomeFileDaTesto, OgniTestoRestaNellaSuaCartella) {
    // Every byte value and a few hostile shapes, each written as a file: the
    // folder holds exactly that one file afterwards, and nothing above it
    // changes.
    QTemporaryDir radice;
    ASSERT_TRUE(radice.isValid());
    const QDir sopra(radice.path());
    // The extra levels catch an escape inside the temporary tree: joined unchanged to the folder,
    // "../../PWN" would land in "a" and "../SU" in "b", and both are listed at the end.
    ASSERT_TRUE(sopra.mkpath(QStringLiteral("a/b/cartella")));
    const QString cartella = sopra.filePath(QStringLiteral("a/b/cartella"));
    QStringList testi{QStringLiteral("../../PWN"),   QStringLiteral("../SU"), QStringLiteral("/tmp/assoluto"),
                      QStringLiteral("..\\..\\PWN"), QStringLiteral("./."),   QStringLiteral("x/../../../y")};
    // Each value is tried between two letters and doubled on its own, since the rules differ at
    // the ends: for the dot, "n.n" is an ordinary name but ".." is refused. Zero is left to the
    // table above.
    for (int b = 1; b < 256; ++b)
        testi << QStringLiteral("n") + QChar(b) + QStringLiteral("n") << QString(QChar(b)) + QChar(b);
    for (const QString& t : std::as_const(testi)) {
        const QString nome = NomeFileDaTesto(t);
        if (nome.isEmpty()) {
            // The two functions must agree: where the name is empty, the path function throws
            // instead of returning the folder itself.
            EXPECT_THROW(PercorsoDaTesto(cartella, t), Exception);
            continue;
        }
        VerificaNomeSicuro(nome, t);
        const QString percorso = PercorsoDaTesto(cartella, t);
        QFile f(percorso);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << percorso.toStdString();
        f.close();
        // Hidden and system entries are listed as well, or a name starting with a dot could go
        // unnoticed.
        const QStringList presenti = QDir(cartella).entryList(QDir::Files | QDir::Hidden | QDir::System);
        ASSERT_EQ(presenti, QStringList{nome}) << t.toStdString();
        // Removed before the next round, because the check above expects exactly one file in the
        // folder.
        ASSERT_TRUE(QFile::remove(percorso));
    }
    // Nothing landed beside or above the folder.
    EXPECT_EQ(QDir(sopra.filePath(QStringLiteral("a/b")))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("cartella")});
    EXPECT_EQ(QDir(sopra.filePath(QStringLiteral("a")))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("b")});
    // The root of the temporary tree must still hold only "a".
    EXPECT_EQ(sopra.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("a")});
}

TEST(NomeFileDaTesto, PercorsoRifiutatoDiceIlTesto) {
    try {
        PercorsoDaTesto(QStringLiteral("/tmp"), QStringLiteral(".."));
        // FAIL records the failure and returns without throwing, so the handler below does not
        // catch it.
        FAIL() << "nessuna eccezione";
    } catch (const Exception& e) {
        // The message quotes the text as it was passed in, not a cleaned form of it.
        EXPECT_EQ(e.Messaggio(), QStringLiteral("Nome di file non valido: \"..\""));
    }
}
