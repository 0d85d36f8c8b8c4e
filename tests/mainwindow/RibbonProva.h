#pragma once
// The ribbon of a fixture program, built with the menu builder as the
// program builds its own on event 10: the common tabs "Stampe" and
// "Archivi", its groups on them and its buttons on the compile tab's
// "Avanzate" bar, then the framework's "Strumenti" tab. And a listing of a
// ribbon (tabs, groups, items with ids, captions and states) to compare with
// a golden file.

#include <QString>
#include <QStringList>

class TRibbon;

// Builds the fixture program's ribbon on the main window's ribbon.
void CreaMenuPrgProva();
// One line per tab, group, item and sub-menu entry, in order.
QStringList ElencoRibbon(TRibbon* ribbon);
