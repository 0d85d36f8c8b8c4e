#pragma once
// Floors shared by more than one bench.

#include "database/LibDBIstruzioni.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBXML.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

// The floor of an import of returns through XML table files: every file of
// the folder ("<prefix>@<table>.xml") loaded by the table loader into a
// temporary table, its table made from the file's columns and the rows
// appended with one insert-select, all in one transaction, with no
// per-taxpayer transaction, key lock or deleting. On the session UniDB.
inline bool CaricaCartellaXmlPiana(const QString& cartella) {
    TTransazione tr;
    for (const QFileInfo& f : QDir(cartella).entryInfoList({QStringLiteral("*.xml")}, QDir::Files)) {
        const QString tabella = f.completeBaseName().section(u'@', 1);
        XMLToTabella(f.absoluteFilePath(), QStringLiteral("#f_") + tabella);
        CreaTabellaXML(tabella, ColonneXMLTabella(QStringLiteral("#f_") + tabella));
        EseguiIstruzione(QStringLiteral("insert into ") + tabella + QStringLiteral(" select * from #f_") +
                         tabella);
    }
    return tr.Consolida();
}
