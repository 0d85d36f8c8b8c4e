#pragma once
// Two support windows of the table maintenance window: "Cerca testo", which
// finds in which tables of the current database a text occurs (in any column)
// and in how many rows, and "Informazioni sul database", which shows what the
// engine tells of itself, its sessions, databases and data types.
//
// The searched text never enters the SQL text: it is bound, and its own "%",
// "_" and escape characters are escaped, so that a text like "50%" or "a_b"
// matches literally and a text with quotes or ";drop" is only a text. Every
// column is compared as text, whatever its type, without regard to case.

#include "database/LibDBSupporto.h"
#include "widgets/LibRibbonForm.h"

#include <QString>

#include <array>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStatusBar;
class QTreeWidget;
class TBarItem;

// The matching modes of the search ("Inizia per", "Finisce per", "Contiene").
enum TModoRicercaTesto : int { mrtIniziaPer = 0, mrtFiniscePer = 1, mrtContiene = 2 };

// The LIKE pattern of the text in the mode, with "!" as the escape character:
// "Inizia per" gives text%, "Finisce per" %text, "Contiene" %text%.
QString PatternRicercaTesto(const QString& testo, int modo);

// Rows of the table in which at least one column matches the text in the mode
// (a row counts once however many of its columns match); 0 for an empty
// table, and 0 after a report under "EsisteTesto" when the table cannot be read.
int EsisteTesto(const QString& nomeTabella, const QString& testo, int modo);

class TCercaTestoForm : public TRibbonForm {
    Q_OBJECT
public:
    explicit TCercaTestoForm(QWidget* parent = nullptr);

    QButtonGroup* Modo = nullptr; // ids 0, 1, 2 as TModoRicercaTesto
    QLineEdit* EditTesto = nullptr;
    QLabel* LabelHeader = nullptr;
    QPlainTextEdit* MemoResult = nullptr;
    QLabel* Pannello0 = nullptr;
    QLabel* Pannello1 = nullptr;

    // True when at least one table holds the text; one memo line per table.
    bool LoopEsisteTesto(const QString& testo);
    void Cerca();
    void Pulisci();

private:
    void Stato(const QString& testo);
};

// Creates, shows modally and frees the window.
void ApriCercaTestoForm();

class TServerInfoForm : public TRibbonForm {
    Q_OBJECT
public:
    explicit TServerInfoForm(QWidget* parent = nullptr);

    std::array<TBarItem*, NUMERO_VOCI_INFO_SERVER> Bottoni{};
    QLabel* LabelHeader = nullptr;
    QTreeWidget* TreeListInfo = nullptr;
    QLabel* Pannello = nullptr;

    // Shows the item's result (its button lowered, the others raised).
    void MostraVoce(TVoceInfoServer voce);
    // The result set of the statement in the list; the list is left as it
    // was when the statement fails.
    void AggiornaTreeList(const QString& sql);
};

void ApriServerInfoForm();
