#pragma once
// The controls of the mask pages: thin Qt widgets over a field's value model
// (masks/LibMaskObj.h). A control shows what its field holds, passes what the
// user types, pastes and clicks to the field, and lets the field decide. The
// field is not owned; a control whose field is gone (Campo() null) is a plain
// widget.

#include "masks/LibMaskObj.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <vector>

class TMaskPopups;
class TMaskLabelInput;

// Creates the control of the field's input type on the panel (parent) and
// binds it; null for type 0. Throws "Tipo input non trovato:" + code for a
// type that no control serves. The popups are the mask window's shared ones
// (may be null when the window has none yet).
QWidget* CreaControlloMaskObj(TMaskObj& campo, QWidget* panel, TMaskPopups* popups = nullptr);

// The font of the editors: bold when the user's settings ask for it.
QFont FontMaskObj();

// What every input control shares: the field, the entry and exit road and
// the look that follows the field's states.
class TLegameCampo : public TMaskObjVista {
public:
    TLegameCampo(TMaskObj& campo, QWidget& controllo);
    ~TLegameCampo() override;
    TLegameCampo(const TLegameCampo&) = delete;
    TLegameCampo& operator=(const TLegameCampo&) = delete;

    TMaskObj* Campo() const { return m_campo; }
    // The field is being freed: the control stays as a plain widget.
    void Scollega();

    void RiprendiFuoco() override;
    void ApriPopup() override {}
    void CampoLiberato() override { m_campo = nullptr; }
    bool CliccaEditButton(int tasto) override;
    // The small buttons beside the control, with their shortcut keys.
    std::vector<std::pair<int, QAbstractButton*>> EditButtons;
    // The description beside a lookup field (types 100 to 122); null for none.
    TMaskLabelInput* LabelInput = nullptr;
    QWidget& Controllo() const { return m_controllo; }

protected:
    // Calls from the widget's events; false when the event is not the
    // field's business (a popup or another window took the focus).
    void Entra(QFocusEvent* e);
    void Esci(QFocusEvent* e);
    // Runs the key through the field: true when the key was consumed or
    // rejected; otherwise carattere is what enters.
    bool Tasto(QKeyEvent* e, QChar& carattere);
    void AggiornaStile(bool conTesto);
    bool Entrato() const { return m_entrato; }

    TMaskObj* m_campo;
    QWidget& m_controllo;
    bool m_aggiornando = false;

private:
    bool m_entrato = false;
    bool m_saltaIngresso = false;
};

class TMaskTextEdit : public QLineEdit, public TLegameCampo {
    Q_OBJECT
public:
    TMaskTextEdit(TMaskObj& campo, QWidget* parent);
    void AggiornaDaCampo() override;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// Amounts and integers: right-aligned, left-aligned while being edited.
class TMaskCurrencyEdit : public TMaskTextEdit {
    Q_OBJECT
public:
    TMaskCurrencyEdit(TMaskObj& campo, QWidget* parent);
    void AggiornaDaCampo() override;
};

// Dates and option lists: F8 opens the mask window's shared popup.
class TMaskPopupEdit : public TMaskTextEdit {
    Q_OBJECT
public:
    TMaskPopupEdit(TMaskObj& campo, QWidget* parent, TMaskPopups* popups);
    void ApriPopup() override;

private:
    TMaskPopups* m_popups;
};

class TMaskCheckBox : public QCheckBox, public TLegameCampo {
    Q_OBJECT
public:
    TMaskCheckBox(TMaskObj& campo, QWidget* parent);
    void AggiornaDaCampo() override;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool hitButton(const QPoint& pos) const override;
};

class TMaskMemo : public QPlainTextEdit, public TLegameCampo {
    Q_OBJECT
public:
    TMaskMemo(TMaskObj& campo, QWidget* parent);
    void AggiornaDaCampo() override;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

class TMaskButton : public QPushButton, public TLegameCampo {
    Q_OBJECT
public:
    TMaskButton(TMaskObj& campo, QWidget* parent);
    void AggiornaDaCampo() override;
    // Sizes the button for its caption and image size (16, 24 or 32).
    void UpdateButton();
};

// One run of the printed-form text of a page.
class TMaskLabel : public QLabel {
    Q_OBJECT
public:
    explicit TMaskLabel(QWidget* parent = nullptr);
    int Sezione = 0;
    QColor TildeColor;
    int TildeFontSize = 8;
    QColor TildeFontColor{0, 78, 152};
    bool TildeFontBold = true;
};

// The description beside a lookup field; CurrValue is the code it describes.
class TMaskLabelInput : public QLabel {
    Q_OBJECT
public:
    explicit TMaskLabelInput(QWidget* parent = nullptr, TMaskObj* campo = nullptr);
    QString CurrValue;
    TMaskObj* Campo = nullptr;
    // Shows the description, the label widened as far as its text needs
    // where the row has room (up to the next control, or the panel's edge);
    // without room enough, on more lines where nothing stands beneath.
    void MostraDescrizione(const QString& testo);

protected:
    // A description longer than the label ends in an ellipsis.
    void paintEvent(QPaintEvent* e) override;

private:
    // The panel's other widgets that show.
    std::vector<QWidget*> AltriVisibili() const;
    // Nothing else of the panel stands in the area, inside the panel.
    bool Libero(const QRect& area) const;
    QRect m_riga;            // the label's place on its row
    bool m_spostata = false; // on more lines, or beneath
};
