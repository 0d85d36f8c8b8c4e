// The column left of a mask window's pages: the taxpayer's key, the selection
// box of the element or code shown, the state check boxes and the information
// list, and what the mask tells them.

#include "masks/LibMaskForm.h"

#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The codes of a table keyed by text: upper case, "#", digits and letters.
bool CarattereCodice(QChar c) {
    return c == u'#' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z');
}

// The selection box. Entering and leaving it are the user moving the focus:
// another window or a popup taking the focus for a while is neither, and the
// focus taken back while the box is being left is no new entry.
class TEditSelezione : public QLineEdit {
public:
    explicit TEditSelezione(QWidget* parent) : QLineEdit(parent) {}
    std::function<void()> Entrata;
    std::function<void()> Uscita;
    std::function<void()> Invio;

protected:
    void focusInEvent(QFocusEvent* e) override {
        QLineEdit::focusInEvent(e);
        if (m_inUscita) {
            m_entrato = true;
            return;
        }
        if (m_entrato || e->reason() == Qt::PopupFocusReason) return;
        m_entrato = true;
        if (Entrata) Entrata();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        if (!m_entrato || e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason)
            return;
        m_entrato = false;
        m_inUscita = true;
        struct TFine {
            bool& Flag;
            ~TFine() { Flag = false; }
        } fine{m_inUscita};
        if (Uscita) Uscita();
    }
    void keyPressEvent(QKeyEvent* e) override {
        const QString testo = e->text();
        // A box with a numeric check leaves the keys to it; a code typed as
        // text keeps only what a code can hold, in upper case.
        if (!validator() && testo.size() == 1 && testo.at(0).unicode() >= 32 &&
            !(e->modifiers() & Qt::ControlModifier)) {
            const QChar c = testo.at(0).toUpper();
            if (!CarattereCodice(c)) {
                e->accept();
                return;
            }
            if (c != testo.at(0)) {
                QKeyEvent maiuscolo(e->type(), e->key(), e->modifiers(), QString(c), e->isAutoRepeat(),
                                    ushort(e->count()));
                QLineEdit::keyPressEvent(&maiuscolo);
                return;
            }
        }
        QLineEdit::keyPressEvent(e);
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && Invio) Invio();
    }

private:
    bool m_entrato = false;
    bool m_inUscita = false;
};

} // namespace

// Builds the column left of the pages: the taxpayer's key, the selection
// box, the state check boxes and the information list.
QWidget* TMaskForm::CreaColonnaSinistra(QWidget* corpo) {
    auto* sinistra = new QWidget(corpo);
    sinistra->setObjectName(QStringLiteral("LayoutControlLeft"));
    auto* vs = new QVBoxLayout(sinistra);
    m_captionKey1 = new QLabel(sinistra);
    m_editInfoKey1 = new QLineEdit(sinistra);
    m_editInfoKey1->setObjectName(QStringLiteral("EditInfoKey1"));
    m_editInfoKey1->setReadOnly(true);
    m_captionSelezione = new QLabel(QStringLiteral("Numero elemento"), sinistra);
    auto* selezione = new TEditSelezione(sinistra);
    selezione->Entrata = [this] { EditSelezioneEnter(); };
    selezione->Uscita = [this] { EditSelezioneExit(); };
    // Read-only, Enter loads too: moving on may find no field to go to (a
    // box left by this very key has loaded already).
    selezione->Invio = [this] {
        if (QuadroSolaConsultazione() && m_usciteSelezione == m_usciteAllInvio) CaricaSelezione();
    };
    m_editSelezione = selezione;
    m_editSelezione->setObjectName(QStringLiteral("EditSelezione"));
    m_editSelezione->setToolTip(
        QStringLiteral("Per inserire un nuovo codice, premere il pulsante \"Nuovo\""));
    // A pasted code is cleaned as a typed one is.
    connect(m_editSelezione, &QLineEdit::textEdited, this, [this](const QString& t) {
        QString codice;
        for (const QChar c : t.toUpper())
            if (m_editSelezione->validator() || CarattereCodice(c)) codice += c;
        if (codice == t) return;
        const int cursore = m_editSelezione->cursorPosition() - int(t.size() - codice.size());
        m_editSelezione->setText(codice);
        m_editSelezione->setCursorPosition(std::max(0, cursore));
    });
    m_labelElementi = new QLabel(sinistra);
    m_labelElementi->setObjectName(QStringLiteral("LayoutLabelElementi"));
    m_labelStato = new QLabel(QStringLiteral("Stato di compilazione"), sinistra);
    m_labelStato->setObjectName(QStringLiteral("LayoutLabelStatoCompilazione"));
    m_checkDaRivedere = new QCheckBox(QStringLiteral("Quadro da rivedere"), sinistra);
    m_checkDaRivedere->setObjectName(QStringLiteral("CheckBoxDaRivedere"));
    m_checkDisabilitaControlli = new QCheckBox(QStringLiteral("Disabilita controlli"), sinistra);
    m_checkDisabilitaControlli->setObjectName(QStringLiteral("CheckBoxDisabilitaControlli"));
    connect(m_checkDaRivedere, &QCheckBox::toggled, this, [this](bool v) {
        if (m_aggiornando) return;
        SetQuadroDaRivedere(v);
        SetQuadroModificato(true);
    });
    connect(m_checkDisabilitaControlli, &QCheckBox::toggled, this, [this](bool v) {
        if (m_aggiornando) return;
        SetCalcoloManuale(v);
        SetQuadroModificato(true);
    });
    m_labelInfo = new QLabel(QStringLiteral("Info"), sinistra);
    m_labelInfo->setObjectName(QStringLiteral("LabelInfo"));
    m_treeListInfo = new QListWidget(sinistra);
    m_treeListInfo->setObjectName(QStringLiteral("TreeListInfo"));
    // Reached with the mouse: leaving it gives the focus back to its field,
    // so Enter in the selection box must move on to the fields, not to it.
    m_treeListInfo->setFocusPolicy(Qt::ClickFocus);
    m_treeListInfo->installEventFilter(this);
    connect(m_treeListInfo, &QListWidget::currentRowChanged, this, [this](int riga) {
        if (!m_aggiornando) SetRigaInfoFocus(riga);
    });
    connect(m_treeListInfo, &QListWidget::itemDoubleClicked, this, [this] { TreeListInfoDblClick(); });
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_captionKey1, m_editInfoKey1, m_captionSelezione, m_editSelezione, m_labelElementi,
             m_labelStato, m_checkDaRivedere, m_checkDisabilitaControlli, m_labelInfo})
        vs->addWidget(w);
    vs->addWidget(m_treeListInfo, 1);
    return sinistra;
}

void TMaskForm::EditSelezioneEnter() {
    update();
    PulisciInfo();
    AggiungiInfo(TipoQuadro() == tqFuoriSQ ? QStringLiteral("F8-Elenco")
                                           : QStringLiteral("F8-Lista elementi"));
    InviaEvento(MSG_ON_ENTER_EDIT_EXTERNAL, 0, 0);
}

void TMaskForm::EditSelezioneExit() {
    ++m_usciteSelezione;
    try {
        if (InviaEvento(MSG_ON_EXIT_EDIT_EXTERNAL, 0, 0) == 1) {
            SetFocusEditSelezione();
            return;
        }
        PulisciInfo();
        CaricaSelezione();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EditSelezioneExit"));
    }
}

void TMaskForm::FocusDopoSelezione() {
    if (m_editSelezione->hasFocus()) focusNextChild();
}

void TMaskForm::EsciDaSelezione() {
    // As Enter in the box: the focus moves on and leaving the box loads
    // (or message 65 keeps it there). Without the focus it loads at once.
    const int uscite = m_usciteSelezione;
    if (m_editSelezione->hasFocus()) focusNextChild();
    if (m_usciteSelezione == uscite) CaricaSelezione();
}

QString TMaskForm::TestoSelezione() const {
    return m_editSelezione->text();
}

void TMaskForm::SetTestoSelezione(const QString& testo) {
    m_editSelezione->setText(testo);
}

bool TMaskForm::SetFocusEditSelezione() {
    if (!isVisible()) return true;
    if (!m_editSelezione->isVisible() || !m_editSelezione->isEnabled()) return false;
    Riattiva();
    m_editSelezione->setFocus(Qt::OtherFocusReason);
    return m_editSelezione->hasFocus();
}

bool TMaskForm::SetFocusEditInfoKey1() {
    if (!isVisible()) return true;
    if (!m_editInfoKey1->isVisible() || !m_editInfoKey1->isEnabled()) return false;
    Riattiva();
    m_editInfoKey1->setFocus(Qt::OtherFocusReason);
    return m_editInfoKey1->hasFocus();
}

void TMaskForm::InfoCambiata() {
    m_aggiornando = true;
    m_labelInfo->setText(CaptionInfo());
    const QStringList& righe = RigheInfo();
    bool uguali = m_treeListInfo->count() == righe.size();
    for (int i = 0; uguali && i < righe.size(); ++i)
        uguali = m_treeListInfo->item(i)->text() == righe.at(i);
    if (!uguali) {
        m_treeListInfo->clear();
        m_treeListInfo->addItems(righe);
    }
    m_treeListInfo->setCurrentRow(RigaInfoFocus());
    if (RigaInfoFocus() >= 0) m_treeListInfo->scrollToItem(m_treeListInfo->item(RigaInfoFocus()));
    m_aggiornando = false;
}

void TMaskForm::CheckBoxCambiati() {
    m_aggiornando = true;
    m_checkDaRivedere->setChecked(QuadroDaRivedere());
    m_checkDisabilitaControlli->setChecked(CalcoloManuale());
    m_checkDaRivedere->setEnabled(DaRivedereAbilitato);
    m_checkDisabilitaControlli->setEnabled(DisabilitaControlliAbilitato);
    m_checkDaRivedere->setHidden(!DaRivedereVisibile);
    m_checkDisabilitaControlli->setHidden(!DisabilitaControlliVisibile);
    m_labelElementi->setText(TestoTotaleElementi);
    m_aggiornando = false;
}

void TMaskForm::ImpostaColonnaSinistra(const QString& valoreSelezione) {
    if (PrgConf.Impostazioni.Utente.BoldInput) {
        QFont f = m_editSelezione->font();
        f.setBold(true);
        m_editSelezione->setFont(f);
    }
    switch (TipoQuadro()) {
    case tqSingolo:
        m_captionKey1->setText(PrgConf.SelDich.LabelCaption);
        m_editInfoKey1->setText(CurrKey1);
        m_captionSelezione->hide();
        m_editSelezione->hide();
        m_labelElementi->hide();
        break;
    case tqElementi:
        m_captionKey1->setText(PrgConf.SelDich.LabelCaption);
        m_editInfoKey1->setText(CurrKey1);
        m_editSelezione->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d+")), m_editSelezione));
        m_editSelezione->setMaxLength(5);
        m_captionSelezione->setText(QStringLiteral("Numero elemento"));
        break;
    case tqFuoriSQ: {
        if (!GetResInfo(CurrIdRes, 0)) return;
        m_captionKey1->hide();
        m_editInfoKey1->hide();
        m_labelElementi->hide();
        const TResInfoData prima = GetResInfoData(CurrIdRes, 1);
        m_captionSelezione->setText(prima.Descrizione.isEmpty() ? prima.Section : prima.Descrizione);
        if (prima.TipoCampo.toUpper() == u'A') {
            if (prima.LenCampo > 0) m_editSelezione->setMaxLength(prima.LenCampo);
        } else {
            m_editSelezione->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d+")), m_editSelezione));
            m_editSelezione->setMaxLength(5);
        }
        break;
    }
    }
    TMaschera::ImpostaColonnaSinistra(valoreSelezione);
}
