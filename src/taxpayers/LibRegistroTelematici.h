#pragma once
// The register of the electronic filing files (table 496) that every program
// of the family shares: one row per file, numbered per program, with its
// control state. The writers hold the register's table lock from start to end
// and append in one statement inside one transaction, so two workstations
// registering at once never get the same progressive.

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <vector>

// Control states of a registered file.
inline const QString STATO_DA_CONTROLLARE = QStringLiteral("DA CONTROLLARE");
inline const QString STATO_CONTROLLATO = QStringLiteral("CONTROLLATO");
inline const QString STATO_PRESENZA_ERRORI = QStringLiteral("PRESENZA ERRORI");
inline const QString STATO_ESPORTATO = QStringLiteral("ESPORTATO IN CORRIVO SUITE");

// The intermediary the user chose for the supply run; empty until then. The
// registration stores its code.
extern QString IntermediarioAttivoCF;
extern QString IntermediarioAttivoCognome;
extern QString IntermediarioAttivoNome;
extern QString IntermediarioAttivoTipo;

// The greatest progressive of this program's files (PrgConf.AppInfo.Sigla);
// 0 when there is none or the register cannot be read.
int GetMaxProgressivoRegistroTelematici();
// The same, with the registered names (any program's) that begin with
// prefisso and end with suffisso, case ignored, read together.
int GetMaxProgressivoRegistroTelematici(const QString& prefisso, const QString& suffisso,
                                        QStringList& registrati);
// The two reads the one above makes together (none without the register),
// for a caller that sends them with a statement of its own; and its answer
// from their rows, in the same order.
QList<QPair<QString, QVariantList>> LettureProgressivoRegistroTelematici(const QString& prefisso,
                                                                         const QString& suffisso);
int ProgressivoDaLetture(const std::vector<QList<QVariantList>>& risposte, QStringList& registrati);
// True when a file of that name (the folder in front is ignored) is
// registered by any program of the family.
bool EsisteFileRegistroTelematici(const QString& nomeFile);
// Registers a newly created file: the next progressive of this program, the
// name without folder, the active intermediary, today's date, state
// "DA CONTROLLARE". Nothing when the register's definition is not loaded;
// failures are reported under "MemorizzaRegistroTelematici". A name that is
// already registered (another workstation named its file the same meanwhile)
// is refused: false, and no second row of that name.
bool MemorizzaRegistroTelematici(const QString& nomeFile);
// Sets the control state of the first row of that file name (case ignored);
// nothing when the file was never registered.
void MemorizzaDataControlloNelRegistroTelematici(const QString& nomeFile, const QString& stato);

// The name part of a file name written with "/" or "\" folders or a drive.
QString NomeFileRegistro(const QString& nomeFile);
