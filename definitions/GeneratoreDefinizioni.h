#pragma once
// Writes the definition files the program ships (".INF" and ".res") from the
// field catalogue: one UTF-8 ".tsv" file per definition file, described in
// README.md beside this unit. The files come out as Windows-1252 text with
// CR LF line ends, as the program reads them.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Every definition file of the catalogue folder, by file name, as the bytes to
// ship. False when the catalogue is not sound: errori then holds one line per
// fault ("file:line: reason") and file is left empty.
bool GeneraDefinizioni(const QString& cartellaCatalogo, QMap<QString, QByteArray>& file, QStringList& errori);

// The same, writing the files into the output folder (existing files of the
// same name are replaced). Nothing is written when the catalogue is not sound.
bool ScriviDefinizioni(const QString& cartellaCatalogo, const QString& cartellaUscita, QStringList& errori,
                       QStringList* scritti = nullptr);

// The conformity line drawn at the foot of the form templates the generator
// draws. Empty (the default): the templates carry none, as they ship.
void SetPiedeModelliPdf(const QString& piede);
