#pragma once
// Data databases beside the default one ("Dudadiz"): list, add, delete,
// duplicate, and switch the program's session to one of them. A switch to
// another database first brings into it the definition and system tables of
// the default database (and, on request, the central taxpayer registry), then
// moves the session and the lock manager and tells the program (message 20).
//
// The window "Selezione database" (TCambiaDatabaseForm) offers these actions;
// the routines below do the work without a window.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The two status texts of a switch or a copy (operation, counter).
using TStatoDatabase = std::function<void(const QString& testo, const QString& contatore)>;

// Why a name typed for a new database is refused (the lines of the
// information message), empty when it is acceptable: only ASCII letters,
// digits and "_", and not only digits.
QStringList MotivoNomeDatabaseNonValido(const QString& nome);

// The names the window lists: "bilancioxbrl" never; with "ITANAGRAARC"
// present, no name beginning with "IT".
QStringList FiltraListaDatabase(const QStringList& nomi);

// The tables a switch copies from the default database: the four definition
// tables, every "tbgen_" table of the default database, and the special ones.
QStringList TabelleDiSistemaDaCopiare();
// Replaces the system tables of the database with the default database's,
// all together or not at all. False after a report.
bool CopiaTabelleDiSistema(const QString& nomeDatabase, const TStatoDatabase& stato = {});
// Brings the registry rows of the default database into the database
// (replacing those of the same code). False after a report.
bool CopiaAnagraficaUnica(const QString& nomeDatabase, const TStatoDatabase& stato = {});
// Switches the program to the database (see the top). False when nothing was
// switched, or when the switch fell back to the default database; a failure
// of the default database itself ends the run.
bool ApplicaDatabase(const QString& nomeDatabase, bool copiaAnagrafica, const TStatoDatabase& stato = {});
// A new database holding a copy of every table of the source. False after a
// report; a new database whose copy failed is dropped again.
bool DuplicaDatabase(const QString& source, const QString& nuovo, const TStatoDatabase& stato = {});

class TCambiaDatabaseForm : public QDialog {
    Q_OBJECT
public:
    explicit TCambiaDatabaseForm(QWidget* parent = nullptr);

    void CaricaListaDatabase();
    void Aggiungi();
    void Elimina();
    void Attiva();
    void Duplica();
    void VisualizzaDatabaseAttivo(const QString& nomeDatabase);
    void WriteStatusBar(const QString& s1, const QString& s2);

private:
    // Applies the name rules; an accepted name is returned, otherwise empty.
    QString ChiediNome(const QString& testo);
    QTreeWidgetItem* Riga(const QString& nome) const;
    void AggiornaBottoni();

    QTreeWidget* m_lista;
    QLabel* m_corrente;
    QLabel* m_stato;
    QLabel* m_contatore;
    QPushButton* m_aggiungi;
    QPushButton* m_elimina;
    QPushButton* m_attiva;
    QPushButton* m_duplica;
    QCheckBox* m_copiaAnagrafica;
};

// Command 9206: the window, modal; refused while a return is open.
void CambiaDatabase();
