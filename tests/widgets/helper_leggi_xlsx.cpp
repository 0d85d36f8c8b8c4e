// Reads back the first sheet of an .xlsx workbook and prints its rows, one a
// line, cells separated by tabs (UTF-8). A process of its own: the zip code
// of the workbook writer and of the reader export the same symbol names and
// cannot share one program.

#include <QCoreApplication>
#include <QStringList>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    QuaZip zip(QString::fromLocal8Bit(argv[1]));
    if (!zip.open(QuaZip::mdUnzip)) return 3;
    auto leggi = [&zip](const QString& nome) {
        QByteArray dati;
        if (zip.setCurrentFile(nome)) {
            QuaZipFile f(&zip);
            if (f.open(QIODevice::ReadOnly)) dati = f.readAll();
        }
        return dati;
    };
    QStringList condivise;
    QXmlStreamReader ss(leggi(QStringLiteral("xl/sharedStrings.xml")));
    while (!ss.atEnd())
        if (ss.readNext() == QXmlStreamReader::StartElement && ss.name() == u"t")
            condivise << ss.readElementText();
    QList<QStringList> righe;
    QXmlStreamReader x(leggi(QStringLiteral("xl/worksheets/sheet1.xml")));
    QString tipo;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement()) continue;
        if (x.name() == u"row") righe << QStringList();
        if (x.name() == u"c" && !righe.isEmpty()) {
            tipo = x.attributes().value(QStringLiteral("t")).toString();
            // Empty cells are not written: pad up to the cell's column letter.
            const QString ref = x.attributes().value(QStringLiteral("r")).toString();
            const int colonna = ref.isEmpty() ? 0 : ref.at(0).unicode() - 'A';
            while (righe.last().size() < colonna)
                righe.last() << QString();
        }
        if (x.name() == u"v" && !righe.isEmpty()) {
            const QString v = x.readElementText();
            righe.last() << (tipo == u"s" ? condivise.value(v.toInt()) : v);
        }
    }
    if (x.hasError()) return 4;
    for (const QStringList& r : righe)
        std::printf("%s\n", r.join(u'\t').toUtf8().constData());
    return 0;
}
