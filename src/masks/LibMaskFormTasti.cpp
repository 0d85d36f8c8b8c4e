// The keys of a mask window: the window previews every key of its controls
// and serves the function keys, the moves between fields and the support
// combinations before the field does.

#include "masks/LibInfoMaskForm.h"
#include "masks/LibMaskComandi.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskFormAiuti.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskLookup.h"
#include "masks/LibMaskStrumenti.h"

#include "framework/LibEccezioni.h"
#include "framework/LibFinestreInAttesa.h"
#include "framework/LibResUtils.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

using AiutiMaskForm::ControlloDi;

namespace {

// The pixels that PageUp and PageDown scroll the pages by.
constexpr int kPassoScorrimento = 50;

// Keys without shift that press a button.
struct TTastoBottone {
    int Tasto;
    int Bottone;
};
constexpr TTastoBottone kTastiBottoni[] = {
    {Qt::Key_F1, bmfIstruzioni},   {Qt::Key_F2, bmfNuovo},        {Qt::Key_F3, bmfCalcolatrice},
    {Qt::Key_F4, bmfStampa},       {Qt::Key_F5, bmfPrecedente},   {Qt::Key_F6, bmfSuccessivo},
    {Qt::Key_F7, bmfDuplica},      {Qt::Key_F9, bmfCancella},     {Qt::Key_F10, bmfSalva},
    {Qt::Key_F11, bmfSalvaEdEsci}, {Qt::Key_F12, bmfCreaCodFisc},
};

bool IsMemo(const TMaschera& maschera, QWidget* w) {
    if (!w) return false;
    for (const auto& campo : maschera.MaskObjList())
        if (campo->TipoInput == TIPO_INPUT_MEMO && ControlloDi(*campo) == w) return true;
    return false;
}

} // namespace

bool TMaskForm::FormKeyDown(int tasto, Qt::KeyboardModifiers shift) {
    try {
        const Qt::KeyboardModifiers m = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        QWidget* fuoco = QApplication::focusWidget();
        switch (tasto) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!IsMemo(*this, fuoco)) focusNextChild();
            return false;
        case Qt::Key_Escape:
            FinestreInAttesa::Rinvia(this, [this] { close(); });
            return false;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (m == Qt::NoModifier)
                ScorriSezioni(tasto == Qt::Key_PageUp ? -kPassoScorrimento : kPassoScorrimento);
            return false;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (m != Qt::NoModifier) return false;
            if (fuoco != m_treeListInfo && !IsMemo(*this, fuoco)) {
                if (tasto == Qt::Key_Up)
                    focusPreviousChild();
                else
                    focusNextChild();
            }
            return true;
        case Qt::Key_F2:
            if (m == Qt::ControlModifier) {
                SetFlagCtrlF2(!FlagCtrlF2());
                VisualizzaInfoCampo(*this);
                return false;
            }
            break;
        case Qt::Key_K:
            if (m == (Qt::ShiftModifier | Qt::ControlModifier)) FillMaskObjs(*this);
            return false;
        case Qt::Key_F1:
            if (m == (Qt::ShiftModifier | Qt::ControlModifier)) {
                if (CurrMaskObj) CreaFileDiHelp(*CurrMaskObj, GetNomeFileRes(CurrIdRes, 0));
                return true;
            }
            break;
        case Qt::Key_F3:
            if (m == Qt::ControlModifier) {
                // The field definitions of the mask; the chosen field takes the focus.
                if (const int id = OpenInfoMaskForm(); id != -1) SetFocusMaskObj(id, 1);
                return false;
            }
            break;
        case Qt::Key_F8:
            if (m == Qt::NoModifier && fuoco == m_editSelezione && TipoQuadro() != tqSingolo) {
                ElencoSelezione();
                return true;
            }
            break;
        case Qt::Key_F4:
            if (m == Qt::AltModifier) {
                FinestreInAttesa::Rinvia(this, [this] { close(); });
                return true;
            }
            break;
        default:
            break;
        }
        if (m != Qt::NoModifier) return false;
        for (const auto& t : kTastiBottoni)
            if (t.Tasto == tasto) {
                if (QToolButton* b = m_bottoni[size_t(t.Bottone)]) b->click();
                return true;
            }
        return false;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("FormKeyDown"));
        return true;
    }
}

bool TMaskForm::eventFilter(QObject* oggetto, QEvent* evento) {
    // A key a control leaves unused travels up through its parents, which
    // are filtered too: the window handles it once, where it was typed (else
    // Ctrl+F2 would switch twice and Ctrl+F3 open its window twice).
    if (evento->type() == QEvent::KeyRelease) m_tastoFiltrato = nullptr;
    if (evento->type() == QEvent::KeyPress && evento == m_tastoFiltrato && m_ricevente &&
        oggetto != m_ricevente && oggetto->isWidgetType() &&
        static_cast<QWidget*>(oggetto)->isAncestorOf(m_ricevente))
        return QDialog::eventFilter(oggetto, evento);
    if (evento->type() == QEvent::KeyPress) {
        m_tastoFiltrato = evento;
        m_ricevente = qobject_cast<QWidget*>(oggetto);
        if (oggetto == m_editSelezione) m_usciteAllInvio = m_usciteSelezione;
        auto* k = static_cast<QKeyEvent*>(evento);
        // A dialog key on a check box reaches the window's handler too (Tab excepted).
        if (FormKeyDown(k->key(), k->modifiers())) {
            k->accept();
            return true;
        }
    } else if (evento->type() == QEvent::ToolTip && oggetto->isWidgetType()) {
        // A field's control shows the hint its field builds.
        if (MostraHintCampo(static_cast<QWidget*>(oggetto), static_cast<QHelpEvent*>(evento))) return true;
    } else if (oggetto == m_treeListInfo && evento->type() == QEvent::FocusIn) {
        TreeListInfoEnter();
    } else if (oggetto == m_treeListInfo && evento->type() == QEvent::FocusOut) {
        TreeListInfoExit();
    }
    return QDialog::eventFilter(oggetto, evento);
}

void TMaskForm::keyPressEvent(QKeyEvent* evento) {
    // Keys that no control took: the window's handler, then the dialog's own
    // handling except Esc and Enter, which the handler already served.
    // Keys of the controls were previewed by the filter already.
    QWidget* fuoco = focusWidget();
    if ((!fuoco || fuoco == this) && FormKeyDown(evento->key(), evento->modifiers())) return;
    if (evento->key() == Qt::Key_Escape || evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(evento);
}
