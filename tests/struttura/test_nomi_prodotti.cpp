// Every text the user can read (the string literals of the program's code,
// the definitions it ships: captions, masks, messages, print maps, filing
// maps, the form templates, and the columns it reads of the open data it
// ships) names what the program does, never another product. The names that
// may not appear are listed in nomi_prodotti.txt beside this test; comments,
// identifiers and included headers are not texts the user reads and are not
// looked at, nor are the columns of the open data the program never reads.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <utility>
#include <vector>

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

// The fields of one line of a data file, quotes taken off.
QStringList Campi(const QString& riga, QChar separatore) {
    QStringList campi;
    QString campo;
    bool traVirgolette = false;
    for (qsizetype i = 0; i < riga.size(); ++i) {
        const QChar c = riga[i];
        if (c == u'"') {
            if (traVirgolette && i + 1 < riga.size() && riga[i + 1] == u'"') {
                campo += c;
                ++i;
            } else {
                traVirgolette = !traVirgolette;
            }
        } else if (c == separatore && !traVirgolette) {
            campi << campo;
            campo.clear();
        } else {
            campo += c;
        }
    }
    campi << campo;
    return campi;
}

// The texts of a PDF a reader shows or lists: every byte but the data of the
// compressed streams (no text can be read there without decoding it).
QStringList TestiPdf(const QByteArray& byte) {
    QByteArray chiaro;
    qsizetype da = 0;
    while (true) {
        const qsizetype inizio = byte.indexOf("stream", da);
        if (inizio < 0 || (inizio >= 3 && byte.mid(inizio - 3, 3) == "end")) {
            if (inizio < 0) break;
            da = inizio + 6;
            continue;
        }
        const qsizetype fine = byte.indexOf("endstream", inizio);
        if (fine < 0) break;
        const qsizetype dizionario = byte.lastIndexOf("obj", inizio);
        const bool compresso = byte.mid(dizionario, inizio - dizionario).contains("/Filter");
        chiaro += byte.mid(da, (compresso ? inizio : fine) - da);
        da = fine + 9;
    }
    chiaro += byte.mid(da);
    return QString::fromLatin1(chiaro).split(u'\n');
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
    // The string literals of the code, which name the columns of the data
    // files the program reads.
    QSet<QString> letterali;
    std::vector<std::pair<QString, QByteArray>> dati;
    for (const QString& cartella : cartelle) {
        QDirIterator it(radice + u'/' + cartella,
                        {QStringLiteral("*.h"), QStringLiteral("*.cpp"), QStringLiteral("*.tsv"),
                         QStringLiteral("*.msk"), QStringLiteral("*.MSK"), QStringLiteral("*.res"),
                         QStringLiteral("*.INF"), QStringLiteral("*.ini"), QStringLiteral("*.DPD"),
                         QStringLiteral("*.DEF"), QStringLiteral("*.pdf"), QStringLiteral("*.csv")},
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
                for (const QString& l : Letterali(QString::fromUtf8(byte))) {
                    guarda(file, l);
                    letterali.insert(l);
                }
                continue;
            }
            if (file.endsWith(QStringLiteral(".pdf"))) {
                for (const QString& riga : TestiPdf(byte))
                    guarda(file, riga);
                continue;
            }
            if (file.endsWith(QStringLiteral(".csv"))) {
                dati.emplace_back(file, byte);
                continue;
            }
            // The definitions: every line but the notes (Windows-1252 and
            // UTF-8 alike spell these names in plain ASCII).
            for (const QString& riga : QString::fromLatin1(byte).split(u'\n'))
                if (!riga.trimmed().startsWith(u'#') && !riga.trimmed().startsWith(u';')) guarda(file, riga);
        }
    }
    // The open data: the columns the code names, every row.
    for (const auto& [file, byte] : dati) {
        QStringList righe = QString::fromUtf8(byte).split(u'\n');
        const QString intestazione = righe.isEmpty() ? QString() : righe.takeFirst().remove(QChar(0xFEFF));
        const QChar separatore = intestazione.contains(u';') ? u';' : u',';
        std::vector<qsizetype> lette;
        const QStringList colonne = Campi(intestazione.trimmed(), separatore);
        for (qsizetype c = 0; c < colonne.size(); ++c)
            if (letterali.contains(colonne[c])) lette.push_back(c);
        for (const QString& riga : righe) {
            const QStringList campi = Campi(riga.trimmed(), separatore);
            for (const qsizetype c : lette)
                guarda(file, campi.value(c));
        }
    }
    trovati.sort();
    return trovati;
}

} // namespace

TEST(NomiProdotti, NessunTestoDelProgrammaNominaUnAltroProdotto) {
    const QStringList nomi = NomiVietati();
    ASSERT_FALSE(nomi.isEmpty());
    EXPECT_EQ(Trovati(RADICE,
                      {QStringLiteral("src"), QStringLiteral("app"), QStringLiteral("definitions"),
                       QStringLiteral("data")},
                      nomi),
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
    Colonna("descrizione");
}
)x");
    f.close();
    QFile d(dir.path() + QStringLiteral("/src/maschera.tsv"));
    ASSERT_TRUE(d.open(QIODevice::WriteOnly));
    d.write("# Word non conta nelle note\nx1\tA\t10\tApri con Word\n");
    d.close();
    // A print map, a form template, and an open data file whose column
    // "descrizione" the code names and "descrizione_en" it does not.
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/definitions")));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/data")));
    const auto scrivi = [&dir](const QString& nome, const QByteArray& byte) {
        QFile file(dir.path() + nome);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(byte);
    };
    scrivi(QStringLiteral("/definitions/stampa.DPD"),
           "; Word in una nota\r\n[VA001001]\r\nDescrizione=Come in Excel\r\n");
    scrivi(QStringLiteral("/definitions/modello.pdf"),
           QByteArray("%PDF-1.3\n%\xbf\xf7\n1 0 obj\n<< /Producer (Word 2019) >>\nendobj\n"
                      "2 0 obj\n<< /Length 9 /Filter /FlateDecode >>\nstream\nx Excel x\nendstream\nendobj\n"
                      "3 0 obj\n<< /Length 24 >>\nstream\n(SQL Server) Tj\nendstream\nendobj\n",
                      -1));
    scrivi(QStringLiteral("/data/tabella.csv"),
           "\xef\xbb\xbf\"codice\";\"descrizione\";\"descrizione_en\"\r\n"
           "1;\"Servizi; come Excel\";Word processing\r\n");
    EXPECT_EQ(Trovati(dir.path(),
                      {QStringLiteral("src"), QStringLiteral("definitions"), QStringLiteral("data")},
                      {QStringLiteral("Excel"), QStringLiteral("SQL Server"), QStringLiteral("Word")}),
              (QStringList{QStringLiteral("data/tabella.csv: Servizi; come Excel"),
                           QStringLiteral("definitions/modello.pdf: (SQL Server) Tj"),
                           QStringLiteral("definitions/modello.pdf: << /Producer (Word 2019) >>"),
                           QStringLiteral("definitions/stampa.DPD: Descrizione=Come in Excel"),
                           QStringLiteral("src/maschera.tsv: x1\tA\t10\tApri con Word"),
                           QStringLiteral("src/prova.cpp: Esporta in excel"),
                           QStringLiteral("src/prova.cpp: Informazioni SQL Server")}));
}
