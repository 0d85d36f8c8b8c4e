#pragma once
// The command line and the preparation of the main window.
//
// Switches, recognised in any case anywhere in a parameter (a parameter may
// carry several); the value is the rest of the upper-cased parameter:
// "/CF=", "/PI=", "/QUADRO=" (only after "/CF="), "/SHOWBOXPDF", "/RUNHANDLE=",
// "/USERNAME=", "/PASSWORD=" and the batch-export switch "/EXPOQuilvo=".

#include <QString>
#include <QStringList>

// Prepares the freshly created main window: caption, hot key, system folders
// and the keys "FirstTime", "Versione" and "News" of the program's file.
void InizializzaMainForm();
// The data database every start opens; the main caption names any other.
inline const QString NOME_DATABASE_PREDEFINITO = QStringLiteral("Dudadiz");
// The main window's caption for the data database nomeDatabase: the caption
// cut before its first "[" and trimmed (unchanged when it has none) for
// the default database, that plus " [ Database selezionato: " + name + " ]"
// for any other.
QString CaptionConDatabase(const QString& caption, const QString& nomeDatabase);
// Applies CaptionConDatabase to the main window's caption (nothing without one).
void FormattaCaptionMainForm(const QString& nomeDatabase);
// Reads QCoreApplication's parameters (the program's own name excluded).
void LeggiParametriCommandLine();
// The same on a given list of parameters (without the program's name);
// maxLunghezzaCF is the taxpayer box's maximum length (0: none).
void LeggiParametriCommandLineDa(const QStringList& parametri, int maxLunghezzaCF);
// Opens the taxpayer named by "/CF=" in the main window.
void ApriDichiaranteDaCommandLine();
// The main window's header text, empty without a main window.
QString GetTestoIntestazioneMainForm();
