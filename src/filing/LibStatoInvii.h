#pragma once
// Two read-only windows over the receipts the agency's desktop program keeps
// on this computer: "Stato invii", one line per receipt file with the
// outcome, supply code and date of the sent file, and "Dettaglio ricevute",
// the returns of one receipt with their outcome. Nothing is imported.

#include <QDialog>
#include <QString>

class QLabel;
class QTreeWidget;

class TFormInvii : public QDialog {
public:
    explicit TFormInvii(QWidget* parent = nullptr);
    // Fills the list from the receipts folder (done once when shown).
    void Carica();
    // Opens the detail of the selected line; nothing without a selection.
    void ApriSelezionata();

    QLabel* LabelHeader;
    QTreeWidget* AdvListView1;
    // What the list cannot show and why: no receipts folder, a folder that
    // is not there, a folder without receipts. Empty when the list has lines.
    QLabel* LabelAvviso;
    // The receipts folder of the last filling, with a trailing delimiter.
    QString CartellaRicevute;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_caricato = false;
};

class TFormDettaglioRicevute : public QDialog {
public:
    explicit TFormDettaglioRicevute(const QString& percorso, QWidget* parent = nullptr);
    void Carica();

    QLabel* LabelHeader;
    QTreeWidget* AdvListView1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_percorso;
    bool m_caricato = false;
};

// The agency program's receipts folder ("documenti/ricevute/" of its
// registry entry), empty when the program is not registered.
QString CartellaRicevuteAgenzia();
// A line of the list for a receipt file: name in upper case, outcome, supply
// code, date and time of sending. A file too short to hold a header shows
// "FILE INCOMPLETO" as its outcome.
QStringList RigaStatoInvio(const QString& percorso);

// Command 9712 and the detail opened by a double click.
void ApriStatoInvii();
void ApriDettaglioRicevute(const QString& percorso);
