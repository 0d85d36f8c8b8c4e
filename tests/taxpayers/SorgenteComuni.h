#pragma once
// The active municipalities of the register's own files, read independently of
// the generator so that the shipped table is checked against its source.

#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextStream>

// Cadastral codes of the rows with status "A" of ANPR_archivio_comuni.csv.
inline QSet<QString> CodiciComuniAttiviSorgente() {
    QSet<QString> codici;
    QFile f(QStringLiteral(IVA_DATI_COMUNI "/ANPR_archivio_comuni.csv"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return codici;
    QTextStream in(&f);
    const QStringList intestazione = in.readLine().remove(QChar(0xFEFF)).remove(u'"').split(u',');
    const qsizetype iCodice = intestazione.indexOf(QStringLiteral("CODCATASTALE"));
    const qsizetype iStato = intestazione.indexOf(QStringLiteral("STATO"));
    while (!in.atEnd()) {
        // No field of this file holds a comma: a row of another width is malformed.
        const QStringList c = in.readLine().remove(u'"').split(u',');
        if (c.size() != intestazione.size()) continue;
        if (c[iStato] == u"A") codici.insert(c[iCodice]);
    }
    return codici;
}
