/*
 * Offers two modal dialogs: a calculator that returns its result as text, and a one-line text
 * prompt. In the calculator the keys only add characters to the expression, and Calcola evaluates
 * the whole text each time, leaving its outcome in m_valido. "Riporta" evaluates once more and
 * accepts only a valid outcome, after which ApriCalcForm reads the boxes of the closed dialog.
 * Whole numbers too wide for a double go round the evaluator in both directions. NewInputQuery is
 * independent and shares just the background colour.
 */
#include "masks/LibCalcForm.h"

#include "masks/LibEspressioni.h"
#include "masks/LibMaskValori.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace MaskValori;

namespace {

// The background of the calculator and of the input dialog (hex D8E9EC).
const QColor kSfondo(0xD8, 0xE9, 0xEC);

// Starts from the widget's own palette so that the other roles keep their colours.
void ImpostaSfondo(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, kSfondo);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// The expression language reads the point as decimal separator: a value
// shown with the decimal comma is written into the box with the point, so
// that its decimals are read too.
QString TestoPerEspressione(double valore) {
    // Zero gives an empty box, so that typing 5 does not produce 05. Other values change only
    // their separator: 12,5 becomes 12.5.
    if (valore == 0) return QString();
    return TestoDecimale(valore).replace(u',', u'.');
}

} // namespace

TCalcForm::TCalcForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CalcForm"));
    setWindowTitle(QStringLiteral("Calcolatrice"));
    ImpostaSfondo(this);

    m_edtExpression = new QLineEdit(this);
    m_edtExpression->setObjectName(QStringLiteral("edtExpression"));
    m_editResult = new QLineEdit(this);
    m_editResult->setObjectName(QStringLiteral("EditResult"));
    m_editResult->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont grassetto = m_editResult->font();
    grassetto.setBold(true);
    m_editResult->setFont(grassetto);

    auto* griglia = new QGridLayout;
    auto tasto = [this, griglia](const QString& nome, const QString& caption, int riga, int colonna) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(nome);
        // Buttons in a QDialog are autoDefault, so Enter would also click one of them. With this
        // off, Enter in the expression box just runs Calcola.
        b->setAutoDefault(false);
        // A click on a key leaves the focus in the expression box, so keyboard and mouse can be
        // mixed.
        b->setFocusPolicy(Qt::NoFocus);
        griglia->addWidget(b, riga, colonna);
        return b;
    };
    struct TTasto {
        const char* Nome;
        const char* Caption;
        int Riga, Colonna;
    };
    // Caption is both the text on the key and the text added to the expression, so it must be
    // something the evaluator can read.
    static const TTasto kTasti[] = {
        {"btn7", "7", 0, 0},
        {"btn8", "8", 0, 1},
        {"btn9", "9", 0, 2},
        {"btnDivide", "/", 0, 3},
        {"btn4", "4", 1, 0},
        {"btn5", "5", 1, 1},
        {"btn6", "6", 1, 2},
        {"btnMultiply", "*", 1, 3},
        {"btn1", "1", 2, 0},
        {"btn2", "2", 2, 1},
        {"btn3", "3", 2, 2},
        {"btnMinus", "-", 2, 3},
        {"btn0", "0", 3, 0},
        {"btnDecimal", ".", 3, 1},
        {"btnLeftBracket", "(", 3, 2},
        {"btnPlus", "+", 3, 3},
        {"btnRightBracket", ")", 4, 2},
    };
    for (const TTasto& t : kTasti) {
        QPushButton* b =
            tasto(QString::fromLatin1(t.Nome), QString::fromLatin1(t.Caption), t.Riga, t.Colonna);
        // The character goes at the end of the text wherever the caret is, and setText then moves
        // the caret there.
        connect(b, &QPushButton::clicked, this,
                [this, b] { m_edtExpression->setText(m_edtExpression->text() + b->text()); });
    }
    // Equals and clear are made outside the table because their captions must not be added to the
    // expression.
    QPushButton* uguale = tasto(QStringLiteral("btnEquals"), QStringLiteral("="), 4, 3);
    connect(uguale, &QPushButton::clicked, this, &TCalcForm::Calcola);
    QPushButton* cancella = tasto(QStringLiteral("btnClear"), QStringLiteral("Cancella"), 4, 0);
    connect(cancella, &QPushButton::clicked, this, &TCalcForm::btnClearClick);
    m_bitBtn1 = new QPushButton(QStringLiteral("Riporta"), this);
    m_bitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    m_bitBtn1->setAutoDefault(false);
    connect(m_bitBtn1, &QPushButton::clicked, this, &TCalcForm::BitBtn1Click);
    connect(m_edtExpression, &QLineEdit::returnPressed, this, &TCalcForm::Calcola);

    m_labelErrore = new QLabel(this);
    m_labelErrore->setObjectName(QStringLiteral("LabelErrore"));
    m_labelErrore->setWordWrap(true);
    m_labelErrore->setStyleSheet(QStringLiteral("color: #b00000"));
    m_labelErrore->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edtExpression);
    layout->addWidget(m_editResult);
    layout->addWidget(m_labelErrore);
    layout->addLayout(griglia);
    layout->addWidget(m_bitBtn1);
}

// The focus and caret work comes after the base class has handled the event. The timer is tied to
// the edit box, so it is dropped if the box is destroyed before it fires.
void TCalcForm::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    m_edtExpression->setFocus();
    // The user goes on from the value carried in: the caret at its end,
    // nothing selected, once the window has taken the focus.
    QTimer::singleShot(0, m_edtExpression, [e = m_edtExpression] {
        e->deselect();
        e->end(false);
    });
}

void TCalcForm::Calcola() {
    // An error shows the value read up to it, and says under it that the
    // value is partial and why.
    const bool vuota = m_edtExpression->text().trimmed().isEmpty();
    // A blank expression does not reach the evaluator and takes a default result, so an empty box
    // is not treated as text to be parsed.
    const TRisultatoEspressione r =
        vuota ? TRisultatoEspressione{} : ValutaEspressione(m_edtExpression->text());
    // BitBtn1Click relies on this flag to decide whether the dialog may close.
    m_valido = r.Ok();
    m_editResult->setText(TestoDecimale(r.Valore));
    m_editResult->setToolTip(DescrizioneErroreEspressione(r));
    m_labelErrore->setText(m_valido
                               ? QString()
                               : DescrizioneErroreEspressione(r) +
                                     QStringLiteral(": il risultato è solo parziale e non viene riportato."));
    m_labelErrore->setVisible(!m_valido);
}

// Returns to the state of a fresh dialog: the flag goes back to true along with the error text, so
// no trace of an earlier error remains.
void TCalcForm::btnClearClick() {
    m_edtExpression->clear();
    m_editResult->clear();
    m_editResult->setToolTip(QString());
    m_labelErrore->clear();
    m_labelErrore->hide();
    m_valido = true;
}

void TCalcForm::BitBtn1Click() {
    // The expression as it stands now is what goes into the field, and only
    // when it has a whole value: a partial one stays here, with its reason.
    Calcola();
    // The dialog stays open with the error visible and the focus back in the expression, ready to
    // be corrected.
    if (!m_valido) {
        m_edtExpression->setFocus();
        return;
    }
    accept();
}

// An empty string means no value was carried back. With riporta false the "Riporta" button is
// hidden and nothing else accepts the dialog, so the result is then always empty.
QString ApriCalcForm(const QString& valoreIniziale, bool riporta) {
    TCalcForm form(QApplication::activeWindow());
    // An amount past 2^53 goes in, and a plain whole number that wide comes
    // back, with its own digits: the evaluator's double would drop the units.
    const auto interoLargo = [](const QString& testo, qint64& euro) {
        // The comma test leaves out decimals, the size test leaves out values a double holds
        // exactly, and the parse fills euro only if both passed. As a double, 9007199254740993
        // would become 9007199254740992.
        return !testo.contains(u',') && std::fabs(NumeroDaTesto(testo)) >= LIMITE_INTERI_ESATTI &&
               ImportoInteroDaTesto(testo, euro);
    };
    qint64 euro = 0;
    const QString iniziale = valoreIniziale.trimmed();
    form.EdtExpression()->setText(interoLargo(iniziale, euro)
                                      ? QString::number(euro)
                                      : TestoPerEspressione(NumeroDaTesto(valoreIniziale)));
    form.BitBtn1()->setVisible(riporta);
    if (form.exec() != QDialog::Accepted) return QString();
    // The expression box is looked at before the result box, because the result has already been
    // through a double.
    if (interoLargo(form.EdtExpression()->text().trimmed(), euro)) return QString::number(euro);
    // BitBtn1Click ran Calcola just before accepting, so the result box matches the final
    // expression.
    return TestoDecimale(NumeroDaTesto(form.EditResult()->text()));
}

// valore is the starting text and the answer. It is written only on OK, so after a cancel the
// caller's string is unchanged; an empty answer with OK still returns true.
bool NewInputQuery(const QString& caption, const QString& prompt, QString& valore) {
    QDialog form(QApplication::activeWindow());
    form.setObjectName(QStringLiteral("InputQueryForm"));
    form.setWindowTitle(caption);
    ImpostaSfondo(&form);
    // Dialog units: the average width of the 52 letters, and the text height.
    const QFontMetrics fm(form.font());
    const double carattere =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
    // A horizontal unit is a quarter of the average letter width, a vertical one an eighth of the
    // text height. With letters of 6 pixels and a height of 16, ux(164) is 246 and uy(14) is 28,
    // so the layout grows with the font.
    const auto ux = [carattere](int n) { return int(n * carattere / 4); };
    const auto uy = [&fm](int n) { return n * fm.height() / 8; };

    auto* label = new QLabel(prompt, &form);
    label->setObjectName(QStringLiteral("Prompt"));
    label->setWordWrap(true);
    label->setFixedWidth(ux(164));
    label->move(ux(8), uy(8));
    // The width is fixed first, so this call sets the height the wrapped prompt needs. It must
    // come before the edit box is placed, as that position starts from the label's bottom.
    label->adjustSize();
    auto* edit = new QLineEdit(valore, &form);
    edit->setObjectName(QStringLiteral("Edit"));
    // The limit also applies to the text already in the box: a longer starting value is cut to 255
    // characters.
    edit->setMaxLength(255);
    // bottom() is the last pixel row inside the label, so 1 more is the first free row and 5 is
    // the gap. A label ending at row 31 puts the edit box at 37.
    edit->setGeometry(ux(8), label->geometry().bottom() + 1 + 5, ux(164), edit->sizeHint().height());
    edit->selectAll();
    const int topBottoni = edit->geometry().bottom() + 1 + 15;
    auto* ok = new QPushButton(QStringLiteral("OK"), &form);
    ok->setObjectName(QStringLiteral("ButtonOk"));
    // Makes Enter in the edit box accept the dialog.
    ok->setDefault(true);
    ok->setGeometry(ux(38), topBottoni, ux(50), uy(14));
    auto* annulla = new QPushButton(QStringLiteral("Annulla"), &form);
    annulla->setObjectName(QStringLiteral("ButtonAnnulla"));
    annulla->setGeometry(ux(92), topBottoni, ux(50), uy(14));
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    QObject::connect(annulla, &QPushButton::clicked, &form, &QDialog::reject);
    // The width of 180 units is the 164 of the edit box plus 8 each side. The buttons span 38 to
    // 142, which leaves 38 on both sides and centres them.
    form.setFixedSize(ux(180), topBottoni + uy(14) + 13);
    // Centred in the area left free by taskbars, after the size is fixed, since the form's own
    // centre is part of the sum. Without a screen the position is left to Qt.
    if (const QScreen* schermo = QGuiApplication::primaryScreen())
        form.move(schermo->availableGeometry().center() - form.rect().center());
    edit->setFocus();
    if (form.exec() != QDialog::Accepted) return false;
    valore = edit->text();
    return true;
}
