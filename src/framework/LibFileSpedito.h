#pragma once
// The text tables the installation ships (lookup tables, F24 tax codes and
// instalment plans): one record a line, fields separated by one character and
// optionally in double quotes with "" for a quote; lines starting with "#"
// are comments, the first other line names the columns, so that a source
// which adds a column does not move the ones read.

#include <QByteArray>
#include <QChar>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

struct TFileSpedito {
    QByteArray Byte; // the file as read, for its signature
    QHash<QString, int> Colonne;
    std::vector<QStringList> Righe;
    // The trimmed value of a named column; empty where the row or the header lacks it.
    QString Valore(const QStringList& riga, const char* colonna) const;
};

// One record split into its fields. No field holds a line break.
QStringList DividiRigaSpedita(const QString& riga, QChar sep);
// The whole file (a resource or a path); empty when it cannot be read.
TFileSpedito LeggiFileSpedito(const QString& risorsa, QChar sep);
