#include "masks/LibMaskForm.h"
#include "masks/LibInfoMaskForm.h"
#include "masks/LibMaskExportPdf.h"
#include "masks/LibMaskFormAiuti.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskStrumenti.h"

#include "database/LibStatoCompilazione.h"
#include "framework/LibCommandLine.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskBuilder.h"
#include "masks/LibMaskComandi.h"
#include "masks/LibMaskControlli.h"
#include "masks/LibMaskLookup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TServiziMaskForm ServiziMaskForm;

namespace {

// The mask windows alive, in the order they were opened: a mask opened from
// another one comes after it.
std::vector<TMaskForm*>& MaskFormAperte() {
    static std::vector<TMaskForm*> aperte;
    return aperte;
}

constexpr int kLarghezzaSezioni = 820;

int LarghezzaFinestra() {
    const QScreen* schermo = QGuiApplication::primaryScreen();
    return schermo && schermo->geometry().width() < 1100 ? 1020 : 1100;
}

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

using AiutiMaskForm::ControlloDi;

// ---------------------------------------------------------------------------
// Creation (FormCreate)

TMaskForm::TMaskForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MaskForm"));
    MaskFormAperte().push_back(this);
    CurrMaskForm = this;
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    setFont(f);
    CreaComponenti();
    resize(LarghezzaFinestra(), 775);
    SetCalcoloManuale(false);
    SetQuadroDaRivedere(false);
    // The support staff's key combination opens the table maintenance window
    // here too; the keystroke goes no further.
    auto* tabelle = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12), this);
    connect(tabelle, &QShortcut::activated, this, [] {
        if (ServiziMaskForm.ViewModificaTabelle) ServiziMaskForm.ViewModificaTabelle();
    });
}

TMaskForm::~TMaskForm() {
    std::erase(MaskFormAperte(), this);
    InviaEvento(MSG_FREE_MASK_FORM, 0, 0);
    // The pages go while the mask is still whole: a control losing the focus
    // as it is destroyed must not reach handlers of a mask half gone.
    for (const auto& campo : MaskObjList()) {
        campo->OnEnter = nullptr;
        campo->OnExit = nullptr;
        campo->OnClick = nullptr;
        campo->OnCloseUp = nullptr;
        campo->OnChange = nullptr;
        campo->OnKeyDown = nullptr;
        campo->OnKeyPress = nullptr;
    }
    CurrMaskObj = PrevMaskObj = nullptr;
    SetModello(nullptr);
    delete m_pagine;
    m_pagine = nullptr;
}

void TMaskForm::CreaComponenti() {
    auto* principale = new QVBoxLayout(this);
    principale->setContentsMargins(0, 0, 0, 0);
    principale->setSpacing(0);

    principale->addWidget(CreaBarre());

    auto* corpo = new QWidget(this);
    auto* hc = new QHBoxLayout(corpo);
    hc->setContentsMargins(0, 0, 0, 0);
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
    hc->addWidget(sinistra, 1);

    auto* destra = new QWidget(corpo);
    auto* vd = new QVBoxLayout(destra);
    vd->setContentsMargins(0, 0, 0, 0);
    m_labelHeader = new QLabel(destra);
    m_labelHeader->setObjectName(QStringLiteral("LabelHeader"));
    m_labelHeader->setAlignment(Qt::AlignCenter);
    m_labelHeader->hide();
    vd->addWidget(m_labelHeader);
    m_scrollBoxSezioni = new QScrollArea(destra);
    m_scrollBoxSezioni->setObjectName(QStringLiteral("ScrollBoxSezioni"));
    m_scrollBoxSezioni->setWidgetResizable(true);
    m_scrollBoxSezioni->setFixedWidth(kLarghezzaSezioni);
    vd->addWidget(m_scrollBoxSezioni, 1);
    hc->addWidget(destra);
    principale->addWidget(corpo, 1);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBarMaskForm"));
    m_statusBar->setSizeGripEnabled(false);
    constexpr int larghezze[NUMERO_PANNELLI_MASK_FORM] = {87, 75, 200, 50, 150, 70};
    constexpr int estensione[NUMERO_PANNELLI_MASK_FORM] = {0, 0, 1, 0, 1, 0};
    for (int i = 0; i < NUMERO_PANNELLI_MASK_FORM; ++i) {
        auto* l = new QLabel(m_statusBar);
        l->setObjectName(QStringLiteral("Pannello") + QString::number(i));
        l->setMinimumWidth(larghezze[i]);
        m_statusBar->addWidget(l, estensione[i]);
        m_pannelli[size_t(i)] = l;
    }
    m_pannelli[3]->hide();
    principale->addWidget(m_statusBar);
}

void TMaskForm::BuildMaskForm(int idRes) {
    std::vector<TResInfoData> colonne;
    QString testoMsk, nomeMsk, testoHfc;
    LeggiDefinizione(idRes, colonne, testoMsk, nomeMsk, testoHfc);
    Caption = ReadStringRes(idRes, QStringLiteral("globale"), QStringLiteral("Titolo"), QString());
    setWindowTitle(Caption);
    auto* pagine = new TMaskPagine();
    pagine->setObjectName(QStringLiteral("LayoutSezioni"));
    try {
        BuildMaskPagine(*pagine, colonne, testoMsk, nomeMsk, Ricalcolo() ? QString() : testoHfc,
                        kLarghezzaSezioni - 30);
    } catch (...) {
        delete pagine;
        throw;
    }
    m_pagine = pagine;
    m_scrollBoxSezioni->setWidget(pagine);
    SetModello(&pagine->Modello);
    // A field with an input type whose control was not made behaves as a
    // field without input from now on.
    for (const auto& campo : MaskObjList())
        if (!campo->HaControllo()) campo->TipoInput = TIPO_INPUT_NONE;
    for (QWidget* g : pagine->Gruppi) {
        if (auto* espandi = g->findChild<QToolButton*>(QStringLiteral("Espandi")))
            connect(espandi, &QToolButton::toggled, this, [this] { PostAggiornaSezioni(); });
        if (auto* modello = g->findChild<QToolButton*>(QStringLiteral("IstruzioniModello")))
            connect(modello, &QToolButton::clicked, this,
                    [this, modello] { ApriModelloSezione(*this, modello->property("Tag").toInt()); });
    }
    FiltraTasti(this);
    UpdateScrollBoxSezioni();
}

// The window previews every key of its controls.
void TMaskForm::FiltraTasti(QWidget* radice) {
    for (QWidget* w : radice->findChildren<QWidget*>())
        if (w->focusPolicy() != Qt::NoFocus) w->installEventFilter(this);
}

// ---------------------------------------------------------------------------
// Window messages

void TMaskForm::RefreshMaskForm() {
    InviaEvento(MSG_DORIPRESA, 0, 0);
}

// ---------------------------------------------------------------------------
// The selection box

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

void TMaskForm::closeEvent(QCloseEvent* evento) {
    // A window already closed has asked its question and written its state.
    if (!isVisible()) {
        QDialog::closeEvent(evento);
        return;
    }
    if (!ConsentiChiusura()) {
        evento->ignore();
        return;
    }
    try {
        if (!Ricalcolo() && !QuadroSolaConsultazione() && CurrIdRes >= 1 && CurrIdRes <= 99 &&
            !CurrKey1.isEmpty())
            UpdateStatusSQ(CurrIdRes, CurrKey1);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("FormClose"));
    }
    QDialog::closeEvent(evento);
}

// ---------------------------------------------------------------------------
// Show (FormShow)

void TMaskForm::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    SetPannelloStato(PANNELLO_VERSIONE, QStringLiteral("Ver. ") + VersioneQuadro, -1);
    if (TipoQuadro() != tqSingolo) SetFocusEditSelezione();
    AggiornaBarreMaskForm();
    setFixedSize(size());
    if (!QuadroSolaConsultazione() && CurrIdRes == 0 && CurrKey1.isEmpty() && TestoSelezione().isEmpty())
        PostPremiBottone(bmfNuovo);
}

// ---------------------------------------------------------------------------
// What the window shows

QString TMaskForm::TestoSelezione() const {
    return m_editSelezione->text();
}

void TMaskForm::SetTestoSelezione(const QString& testo) {
    m_editSelezione->setText(testo);
}

// A list or question just closed may leave no window active until the
// desktop gives the activation back: the focus moves, and the exit handling of
// the field left runs, only in the active window, so a save that follows would
// fail without a word.
void TMaskForm::Riattiva() {
    if (isActiveWindow()) return;
    activateWindow();
    QApplication::setActiveWindow(this);
}

bool TMaskForm::SetFocusEditSelezione() {
    if (!isVisible()) return true;
    if (!m_editSelezione->isVisible() || !m_editSelezione->isEnabled()) return false;
    Riattiva();
    m_editSelezione->setFocus(Qt::OtherFocusReason);
    return m_editSelezione->hasFocus();
}

void TMaskForm::ChiudiMaskForm(int risultato) {
    if (ExitInProgress) return;
    TMaschera::ChiudiMaskForm(risultato);
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

bool TMaskForm::PreparaSalvataggio() {
    // Leaving the field being edited runs its exit handling before the row is written.
    return TipoQuadro() == tqSingolo ? SetFocusEditInfoKey1() : SetFocusEditSelezione();
}

bool TMaskForm::SetFocusEditInfoKey1() {
    if (!isVisible()) return true;
    if (!m_editInfoKey1->isVisible() || !m_editInfoKey1->isEnabled()) return false;
    Riattiva();
    m_editInfoKey1->setFocus(Qt::OtherFocusReason);
    return m_editInfoKey1->hasFocus();
}

void TMaskForm::PannelloCambiato(int pannello) {
    QLabel* l = m_pannelli[size_t(pannello)];
    l->setText(TestoPannello(pannello));
    l->setProperty("ImageIndex", ImmaginePannello(pannello));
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

void TMaskForm::AspettoSolaConsultazione() {
    TMaschera::AspettoSolaConsultazione();
    for (const auto& campo : MaskObjList()) {
        QWidget* w = ControlloDi(*campo);
        if (!w || campo->TipoInput == TIPO_INPUT_CHECKBOX || campo->TipoInput == TIPO_INPUT_BUTTON) continue;
        QPalette pal = w->palette();
        pal.setColor(QPalette::Disabled, QPalette::Base, pal.color(QPalette::Active, QPalette::Base));
        pal.setColor(QPalette::Disabled, QPalette::Text, pal.color(QPalette::Active, QPalette::Text));
        w->setPalette(pal);
    }
    setToolTip(QStringLiteral("Quadro di sola consultazione"));
    setWindowTitle(Caption);
}

void TMaskForm::FineStart() {
    AggiornaBarreMaskForm();
    if (ServiziMaskForm.SkinForm) {
        QMetaObject::invokeMethod(
            this,
            [p = QPointer<TMaskForm>(this)] {
                if (p && ServiziMaskForm.SkinForm) ServiziMaskForm.SkinForm(p);
            },
            Qt::QueuedConnection);
    }
    if (m_checkDaRivedere->isHidden() && m_checkDisabilitaControlli->isHidden()) m_labelStato->hide();
    if (!PrgConf.CurrDich.CodFiscEsteso.isEmpty() &&
        PrgConf.CurrDich.CodFiscEsteso.compare(CurrKey1, Qt::CaseInsensitive) == 0)
        m_labelHeader->setText(GetTestoIntestazioneMainForm());
    m_labelHeader->setVisible(!m_labelHeader->text().isEmpty());
}

void TMaskForm::CreaEditButton(TMaskObj& campo, TEditButtonMaskObj& bottone) {
    auto* legame = dynamic_cast<TLegameCampo*>(campo.Vista());
    QWidget* controllo = ControlloDi(campo);
    if (!legame || !controllo || !controllo->parentWidget()) return;
    auto* b = new QToolButton(controllo->parentWidget());
    b->setObjectName(campo.NomeCampo() + QStringLiteral("_EditButton") + QString::number(bottone.Indice));
    b->setToolTip(bottone.Hint);
    b->setText(bottone.Caption.isEmpty() ? QStringLiteral("...") : bottone.Caption);
    b->setAutoRaise(bottone.Flat);
    b->setFocusPolicy(Qt::NoFocus);
    b->setProperty("Tag", bottone.Tasto);
    int left = controllo->x() + controllo->width() + 1;
    for (const auto& [tasto, altro] : legame->EditButtons)
        if (altro) left = std::max(left, altro->x() + altro->width() + 1);
    b->setGeometry(left, controllo->y(), controllo->height(), controllo->height());
    b->show();
    const int indice = bottone.Indice;
    connect(b, &QToolButton::clicked, this,
            [this, c = &campo, indice] { MaskObjEditButtonClick(*c, indice); });
    legame->EditButtons.emplace_back(TastoQtDaVirtuale(bottone.Tasto), b);
    bottone.Bottone = b;
}

// ---------------------------------------------------------------------------
// The open mask windows

bool ChiudiMaskFormAperte() {
    // A copy: closing a window may free it.
    std::vector<QPointer<TMaskForm>> aperte;
    for (TMaskForm* form : MaskFormAperte())
        aperte.emplace_back(form);
    for (auto it = aperte.rbegin(); it != aperte.rend(); ++it) {
        TMaskForm* form = *it;
        if (!form || !form->isVisible()) continue;
        if (!form->close()) return false;
    }
    return true;
}

bool EsisteMaskFormAperta() {
    return !MaskFormAperte().empty();
}

bool EsisteMaskFormModificata() {
    for (const TMaskForm* form : MaskFormAperte())
        if (form->isVisible() && form->QuadroModificato() && !form->QuadroSolaConsultazione()) return true;
    return false;
}
