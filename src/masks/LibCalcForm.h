#pragma once
// The calculator window of the numeric fields ("Calcolatrice", F3 in a mask)
// and the small one-value input dialog used by the import of returns.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TCalcForm : public QDialog {
    Q_OBJECT
public:
    explicit TCalcForm(QWidget* parent = nullptr);

    // Evaluates the expression box into the result field ("=" and Enter).
    void Calcola();
    QLineEdit* EdtExpression() const { return m_edtExpression; }
    QLineEdit* EditResult() const { return m_editResult; }
    QPushButton* BitBtn1() const { return m_bitBtn1; }
    // Why the expression has no whole value (empty when it has one).
    QLabel* LabelErrore() const { return m_labelErrore; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void btn1Click();
    void btnClearClick();
    void BitBtn1Click();

    QLineEdit* m_edtExpression = nullptr;
    QLineEdit* m_editResult = nullptr;
    QPushButton* m_bitBtn1 = nullptr;
    QLabel* m_labelErrore = nullptr;
    bool m_valido = true;
};

// Opens the calculator modally on the value (decimal comma); with riporta
// the "Riporta" button carries the result back. Returns the result formatted
// with the decimal comma when it was carried back, otherwise empty.
QString ApriCalcForm(const QString& valoreIniziale, bool riporta);

// Asks one value: true when closed with "OK", and then valore is the text
// typed; otherwise valore is left as it was.
bool NewInputQuery(const QString& caption, const QString& prompt, QString& valore);
