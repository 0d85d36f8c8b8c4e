// Builds the municipalities table the program ships from the national
// register's open data (data/comuni): every municipality since 1861 and the
// foreign states with their "Z" codes. One UTF-8 line per period of validity:
//   code TAB name TAB other name TAB province TAB ISTAT code TAB from TAB to TAB status
// dates as yyyy-MM-dd, "to" empty while the period is open, status "A" active,
// "C" ceased; foreign states have province "EE". Ceased rows are kept: a
// person born in 1950 carries the code of the municipality of 1950.
// Beside the table, <output.tsv>.versione holds the SHA-1 of the table's
// bytes and its number of rows: the program compares them with the copy in
// the database at every start without taking the table apart.
//
//   iva_gencomuni <archivio_comuni.csv> <stati_esteri.csv> <output.tsv>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

// One CSV record: fields separated by commas, optionally in double quotes
// with "" for a quote. The files hold no line breaks inside a field.
QStringList DividiCsv(const QString& riga) {
    QStringList campi;
    QString campo;
    bool virgolette = false;
    for (qsizetype i = 0; i < riga.size(); ++i) {
        const QChar c = riga[i];
        if (virgolette) {
            if (c == u'"') {
                if (i + 1 < riga.size() && riga[i + 1] == u'"') {
                    campo += u'"';
                    ++i;
                } else {
                    virgolette = false;
                }
            } else {
                campo += c;
            }
        } else if (c == u'"') {
            virgolette = true;
        } else if (c == u',') {
            campi << campo;
            campo.clear();
        } else {
            campo += c;
        }
    }
    campi << campo;
    return campi;
}

bool LeggiCsv(const QString& percorso, QList<QHash<QString, QString>>& righe) {
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "Impossibile aprire %s\n", qPrintable(percorso));
        return false;
    }
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    QString intestazione = in.readLine();
    if (intestazione.startsWith(QChar(0xFEFF))) intestazione.remove(0, 1);
    const QStringList nomi = DividiCsv(intestazione);
    while (!in.atEnd()) {
        const QString riga = in.readLine();
        if (riga.trimmed().isEmpty()) continue;
        const QStringList campi = DividiCsv(riga);
        if (campi.size() != nomi.size()) {
            std::fprintf(stderr, "%s: riga con %lld campi invece di %lld: %s\n", qPrintable(percorso),
                         static_cast<long long>(campi.size()), static_cast<long long>(nomi.size()),
                         qPrintable(riga));
            return false;
        }
        QHash<QString, QString> r;
        for (qsizetype i = 0; i < nomi.size(); ++i)
            r.insert(nomi[i], campi[i].trimmed());
        righe << r;
    }
    return true;
}

// "9999-12-31" (or its dd/mm/yyyy twin) is the register's open end.
QString DataIso(const QString& testo) {
    QDate d = QDate::fromString(testo, Qt::ISODate);
    if (!d.isValid()) d = QDate::fromString(testo, QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid() || d.year() >= 9999) return QString();
    return d.toString(Qt::ISODate);
}

QString Pulito(QString s) {
    return s.replace(u'\t', u' ').simplified();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 4) {
        std::fprintf(stderr, "uso: iva_gencomuni <archivio_comuni.csv> <stati_esteri.csv> <uscita.tsv>\n");
        return 2;
    }
    QList<QHash<QString, QString>> comuni;
    QList<QHash<QString, QString>> stati;
    if (!LeggiCsv(a[1], comuni) || !LeggiCsv(a[2], stati)) return 1;

    QStringList righe;
    for (const auto& r : comuni) {
        const QString codice = r.value(QStringLiteral("CODCATASTALE")).toUpper();
        const QString stato = r.value(QStringLiteral("STATO"));
        if (stato != u"A" && stato != u"C") {
            std::fprintf(stderr, "Comune con stato sconosciuto: %s\n",
                         qPrintable(r.value(QStringLiteral("DENOMINAZIONE_IT"))));
            return 1;
        }
        // A few old periods carry "ND" (no cadastral code known): no codice
        // fiscale can name them, so they are left out.
        if (codice.size() != 4) {
            if (stato == u"A") {
                std::fprintf(stderr, "Comune attivo senza codice catastale: %s\n",
                             qPrintable(r.value(QStringLiteral("DENOMINAZIONE_IT"))));
                return 1;
            }
            continue;
        }
        righe << QStringList{codice,
                             Pulito(r.value(QStringLiteral("DENOMINAZIONE_IT"))),
                             Pulito(r.value(QStringLiteral("ALTRADENOMINAZIONE"))),
                             r.value(QStringLiteral("SIGLAPROVINCIA")),
                             r.value(QStringLiteral("CODISTAT")),
                             DataIso(r.value(QStringLiteral("DATAISTITUZIONE"))),
                             DataIso(r.value(QStringLiteral("DATACESSAZIONE"))),
                             stato}
                     .join(u'\t');
    }
    for (const auto& r : stati) {
        // Territories without a cadastral code cannot appear in a codice fiscale.
        const QString codice = r.value(QStringLiteral("CODAT")).toUpper();
        if (codice.size() != 4 || !codice.startsWith(u'Z')) continue;
        const QString fine = DataIso(r.value(QStringLiteral("DATAFINEVALIDITA")));
        righe << QStringList{codice,
                             Pulito(r.value(QStringLiteral("DENOMINAZIONE"))),
                             QString(),
                             QStringLiteral("EE"),
                             r.value(QStringLiteral("CODISTAT")),
                             DataIso(r.value(QStringLiteral("DATAINIZIOVALIDITA"))),
                             fine,
                             fine.isEmpty() ? QStringLiteral("A") : QStringLiteral("C")}
                     .join(u'\t');
    }

    QSaveFile out(a[3]);
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "Impossibile scrivere %s\n", qPrintable(a[3]));
        return 1;
    }
    const QByteArray testo = righe.join(u'\n').toUtf8() + '\n';
    out.write(testo);
    if (!out.commit()) return 1;
    QSaveFile versione(a[3] + QStringLiteral(".versione"));
    if (!versione.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "Impossibile scrivere %s.versione\n", qPrintable(a[3]));
        return 1;
    }
    versione.write(QCryptographicHash::hash(testo, QCryptographicHash::Sha1).toHex() + ' ' +
                   QByteArray::number(righe.size()) + '\n');
    return versione.commit() ? 0 : 1;
}
