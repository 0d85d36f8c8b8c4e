// Every text the user can read (the string literals of the program's code
// and the definitions it ships: captions, forms, messages) names what the
// program does, never another product. The names that may not appear are
// listed in nomi_prodotti.txt beside this test; comments, identifiers and
// included headers are not texts the user reads and are not looked at.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

const QString RADICE = QStringLiteral(IVA_SORGENTI);

QStringList NomiVietati() {
    QFile f(RADICE + QStringLiteral("/tests/struttura/nomi_prodotti.txt"));
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "elenco dei nomi non leggibile: " << f.fileName().toStdString();
        return {};
    }
    QStringList nomi;
    for (const QString& riga : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const QString r = riga.trimmed();
        if (!r.isEmpty() && !r.startsWith(u'#')) nomi << r;
    }
    return nomi;
}

// The string literals of a C++ text, comments and preprocessor lines left
// out; escapes are kept as written, which is enough to find a word.
QStringList Letterali(const QString& testo) {
    QStringList letterali;
    const qsizetype n = testo.size();
    bool inizioRiga = true;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = testo[i];
        if (c == u'\n') {
            inizioRiga = true;
            continue;
        }
        if (inizioRiga && c == u'#') {
            while (i < n && testo[i] != u'\n')
                ++i;
            inizioRiga = true;
            continue;
        }
        if (!c.isSpace()) inizioRiga = false;
        if (c == u'/' && i + 1 < n && testo[i + 1] == u'/') {
            while (i < n && testo[i] != u'\n')
                ++i;
            inizioRiga = true;
            continue;
        }
        if (c == u'/' && i + 1 < n && testo[i + 1] == u'*') {
            const qsizetype fine = testo.indexOf(QStringLiteral("*/"), i + 2);
            i = fine < 0 ? n : fine + 1;
            continue;
        }
        if (c == u'\'') {
            // A character literal ('"' included), or a digit separator.
            if (i + 2 < n && testo[i + 1] == u'\\')
                i = testo.indexOf(u'\'', i + 3);
            else if (i + 2 < n && testo[i + 2] == u'\'')
                i += 2;
            if (i < 0) break;
            continue;
        }
        if (c == u'"') {
            // A raw string: R"delim( ... )delim".
            if (i > 0 && testo[i - 1] == u'R') {
                const qsizetype aperta = testo.indexOf(u'(', i);
                const QString chiusura = u')' + testo.mid(i + 1, aperta - i - 1) + u'"';
                const qsizetype fine = testo.indexOf(chiusura, aperta);
                letterali << testo.mid(aperta + 1, fine - aperta - 1);
                i = fine < 0 ? n : fine + chiusura.size() - 1;
                continue;
            }
            QString s;
            qsizetype j = i + 1;
            for (; j < n && testo[j] != u'"' && testo[j] != u'\n'; ++j) {
                if (testo[j] == u'\\' && j + 1 < n) s += testo[j++];
                s += testo[j];
            }
            letterali << s;
            i = j;
        }
    }
    return letterali;
}

// "file: text" for each text that names a product of the list.
QStringList Trovati(const QString& radice, const QStringList& cartelle, const QStringList& nomi) {
    std::vector<QRegularExpression> parole;
    for (const QString& nome : nomi)
        parole.emplace_back(QStringLiteral("\\b") + QRegularExpression::escape(nome) + QStringLiteral("\\b"),
                            QRegularExpression::CaseInsensitiveOption);
    QStringList trovati;
    const auto guarda = [&](const QString& file, const QString& testo) {
        for (const QRegularExpression& p : parole)
            if (p.match(testo).hasMatch()) {
                trovati << QDir(radice).relativeFilePath(file) + QStringLiteral(": ") + testo.trimmed();
                return;
            }
    };
    for (const QString& cartella : cartelle) {
        QDirIterator it(radice + u'/' + cartella,
                        {QStringLiteral("*.h"), QStringLiteral("*.cpp"), QStringLiteral("*.tsv"),
                         QStringLiteral("*.msk"), QStringLiteral("*.MSK"), QStringLiteral("*.res"),
                         QStringLiteral("*.INF"), QStringLiteral("*.ini")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly)) {
                ADD_FAILURE() << "Impossibile leggere " << file.toStdString();
                continue;
            }
            const QByteArray byte = f.readAll();
            if (file.endsWith(QStringLiteral(".h")) || file.endsWith(QStringLiteral(".cpp"))) {
                for (const QString& l : Letterali(QString::fromUtf8(byte)))
                    guarda(file, l);
                continue;
            }
            // The definitions: every line but the notes (Windows-1252 and
            // UTF-8 alike spell these names in plain ASCII).
            for (const QString& riga : QString::fromLatin1(byte).split(u'\n'))
                if (!riga.trimmed().startsWith(u'#') && !riga.trimmed().startsWith(u';')) guarda(file, riga);
        }
    }
    trovati.sort();
    return trovati;
}

} // namespace

TEST(NomiProdotti, NessunTestoDelProgrammaNominaUnAltroProdotto) {
    const QStringList nomi = NomiVietati();
    ASSERT_FALSE(nomi.isEmpty());
    EXPECT_EQ(
        Trovati(RADICE, {QStringLiteral("src"), QStringLiteral("app"), QStringLiteral("definitions")}, nomi),
        QStringList());
}

// The check finds a name in a caption, in any case and in a raw string, and
// leaves alone comments, identifiers, object names and included headers.
TEST(NomiProdotti, IlControlloTrovaINomiSoloNeiTesti) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/src")));
    QFile f(dir.path() + QStringLiteral("/src/prova.cpp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"x(#include "admin/LibExcel.h"
// Exports the grid as Excel would.
/* SQL Server once */
const char c = '"';
void EsportazioneExcel() {
    bottone(QStringLiteral("Esporta in excel"), QStringLiteral("BottoneExcel"));
    Messaggio(QStringLiteral("Le colonne \"A\" e 'B'"), R"(Informazioni SQL Server)");
    Messaggio(QStringLiteral("Parola d'ordine"));
}
)x");
    f.close();
    QFile d(dir.path() + QStringLiteral("/src/maschera.tsv"));
    ASSERT_TRUE(d.open(QIODevice::WriteOnly));
    d.write("# Word non conta nelle note\nx1\tA\t10\tApri con Word\n");
    d.close();
    EXPECT_EQ(Trovati(dir.path(), {QStringLiteral("src")},
                      {QStringLiteral("Excel"), QStringLiteral("SQL Server"), QStringLiteral("Word")}),
              (QStringList{QStringLiteral("src/maschera.tsv: x1\tA\t10\tApri con Word"),
                           QStringLiteral("src/prova.cpp: Esporta in excel"),
                           QStringLiteral("src/prova.cpp: Informazioni SQL Server")}));
}
