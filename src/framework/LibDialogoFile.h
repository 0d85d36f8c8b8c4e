#pragma once
// The program's file dialogs: Qt's own window rather than the desktop's, in
// Italian whatever the workstation's language is. The labels and buttons are
// the program's own texts; the list says "Cartella" and shows sizes and dates
// as an Italian reads them (the file model of Qt formats them in the
// system's locale, which may be English).

#include <QFileDialog>

// Makes the dialog so: call it once its accept mode and file mode are set.
void PreparaDialogoFile(QFileDialog& dialogo);
