/*
 * Loads a delimited text table into memory and looks values up by column name. LeggiFileSpedito
 * keeps the raw bytes, passes each useful line to DividiRigaSpedita and takes the first as header;
 * Valore then finds a row's field through that index.
 */
#include "framework/LibFileSpedito.h"

#include <QFile>

QString TFileSpedito::Valore(const QStringList& riga, const char* colonna) const {
    const int i = Colonne.value(QString::fromLatin1(colonna), -1);
    return i >= 0 && i < riga.size() ? riga[i].trimmed() : QString();
}

QStringList DividiRigaSpedita(const QString& riga, QChar sep) {
    QStringList campi;
    QString campo;
    bool virgolette = false;
    for (qsizetype i = 0; i < riga.size(); ++i) {
        const QChar c = riga[i];
        // With ';' as separator, a;"b;c";"d""e" gives the three fields a, b;c and d"e.
        if (virgolette) {
            if (c != u'"')
                campo += c;
            else if (i + 1 < riga.size() && riga[i + 1] == u'"')
                campo += riga[++i];
            else
                virgolette = false;
        } else if (c == u'"') {
            virgolette = true;
        } else if (c == sep) {
            campi << campo;
            campo.clear();
        } else {
            campo += c;
        }
    }
    // The last field has no separator after it, so "a;" gives a and an empty field.
    campi << campo;
    return campi;
}

TFileSpedito LeggiFileSpedito(const QString& risorsa, QChar sep) {
    TFileSpedito t;
    QFile f(risorsa);
    if (!f.open(QIODevice::ReadOnly)) return t;
    t.Byte = f.readAll();
    bool intestazione = true;
    for (QString riga : QString::fromUtf8(t.Byte).split(u'\n')) {
        if (riga.endsWith(u'\r')) riga.chop(1);
        // Done before the "#" test and the split, or the mark would stick to the first column's
        // name.
        if (riga.startsWith(QChar(0xFEFF))) riga.remove(0, 1);
        if (riga.trimmed().isEmpty() || riga.startsWith(u'#')) continue;
        const QStringList campi = DividiRigaSpedita(riga, sep);
        if (intestazione) {
            // A repeated column name keeps its last position.
            for (int i = 0; i < campi.size(); ++i)
                t.Colonne.insert(campi[i].trimmed(), i);
            intestazione = false;
            continue;
        }
        t.Righe.push_back(campi);
    }
    return t;
}
