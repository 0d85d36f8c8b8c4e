#pragma once
// The mask information window ("Informazioni MaskForm", Ctrl+F3 in a mask):
// every field of the current mask with its definition and state; a double
// click sends the user to that field.

#include <QDialog>

#include <QColor>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QTreeWidget;
class TMaschera;

class TInfoMaskForm : public QDialog {
    Q_OBJECT
public:
    explicit TInfoMaskForm(TMaschera& maschera, QWidget* parent = nullptr);
    void LoadInfo();
    int ExitIdMask = -1;
    int CurrIdMask = -1;

    // The border the highlighted field had before it was outlined.
    QColor OldBorderColor;

protected:
    void done(int risultato) override;

private:
    void ViewExtraInfo();
    // The highlighted field's control gets its own style back.
    void RipristinaBordo();
    void EvidenziaCampo(int idMask);

    TMaschera& m_maschera;
    QLabel* m_labelIdRes = nullptr;
    QLabel* m_labelNomeFileRes = nullptr;
    QLabel* m_labelNomeTabella = nullptr;
    QTreeWidget* m_treeListInfo = nullptr;
    QPlainTextEdit* m_memoInfo = nullptr;
};

// Opens the window on the current mask; the IdMask chosen by double click,
// -1 when closed otherwise (or with no current mask, or on a failure
// reported under "OpenInfoMaskForm").
int OpenInfoMaskForm();
