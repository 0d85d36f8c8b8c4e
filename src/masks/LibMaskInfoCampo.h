#pragma once
// How the information windows of a mask name a field's definition and
// state: the columns of the mask information list (Ctrl+F3) and the lines
// of the developer's view of the focused field (Ctrl+F2). Nothing here needs
// the mask itself, so the mask and the windows over it share these words.

#include <QChar>
#include <QString>
#include <QStringList>

class TMaskObj;

// The label of an input type in the list: its name without "TIPO_INPUT_",
// "STRINGA NUMERICA" for 8, empty for 16, 66 and unknown codes.
QString EtichettaTipoInput(int tipoInput);
// The SQL column type of a definition letter; "Unknown" for any other.
QString TipoCampoSQL(QChar tipoCampo);
// The state column: "Visibile"/"Nascosto" then "-Sola lettura",
// "-Disabilitato", "-Obbligatorio" as they apply.
QString StatoCampoInfo(const TMaskObj& campo);
// The developer's view of a field shown by a mask: its definition, ranges,
// registry link and column, with the mask's table id and table name.
QStringList RigheDefinizioneCampo(const TMaskObj& campo, int idRes, const QString& nomeTabella);
