// The mask window itself: its creation and layout, the pages built into it,
// showing and closing it, what it shows of the mask beyond its bars and left
// column, and the list of the mask windows alive. The bars, the keys, the left
// column, the pages' sections and the opening of a quadro live in the
// LibMaskForm* sources beside it.

#include "masks/LibMaskForm.h"
#include "masks/LibMaskFormAiuti.h"

#include "database/LibStatoCompilazione.h"
#include "framework/LibCommandLine.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFinestreInAttesa.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskBuilder.h"
#include "masks/LibMaskComandi.h"
#include "masks/LibMaskControlli.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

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
    hc->addWidget(CreaColonnaSinistra(corpo), 1);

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
// Show and close (FormShow, FormClose)

void TMaskForm::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    SetPannelloStato(PANNELLO_VERSIONE, QStringLiteral("Ver. ") + VersioneQuadro, -1);
    if (TipoQuadro() != tqSingolo) SetFocusEditSelezione();
    AggiornaBarreMaskForm();
    setFixedSize(size());
    if (!QuadroSolaConsultazione() && CurrIdRes == 0 && CurrKey1.isEmpty() && TestoSelezione().isEmpty())
        PostPremiBottone(bmfNuovo);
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

// A list or question just closed may leave no window active until the
// desktop gives the activation back: the focus moves, and the exit handling of
// the field left runs, only in the active window, so a save that follows would
// fail without a word.
void TMaskForm::Riattiva() {
    if (isActiveWindow()) return;
    activateWindow();
    QApplication::setActiveWindow(this);
}

void TMaskForm::ChiudiMaskForm(int risultato) {
    if (ExitInProgress) return;
    TMaschera::ChiudiMaskForm(risultato);
    FinestreInAttesa::Rinvia(this, [this] { close(); });
}

bool TMaskForm::PreparaSalvataggio() {
    // Leaving the field being edited runs its exit handling before the row is written.
    return TipoQuadro() == tqSingolo ? SetFocusEditInfoKey1() : SetFocusEditSelezione();
}

bool TMaskForm::PrendiDichiarante(const QString& codice) {
    return !ServiziMaskForm.PrendiDichiarante || ServiziMaskForm.PrendiDichiarante(codice);
}

void TMaskForm::LasciaDichiarante(const QString& codice) {
    if (ServiziMaskForm.LasciaDichiarante) ServiziMaskForm.LasciaDichiarante(codice);
}

// ---------------------------------------------------------------------------
// What the window shows

void TMaskForm::PannelloCambiato(int pannello) {
    QLabel* l = m_pannelli[size_t(pannello)];
    l->setText(TestoPannello(pannello));
    l->setProperty("ImageIndex", ImmaginePannello(pannello));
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
        FinestreInAttesa::Rinvia(this, [p = QPointer<TMaskForm>(this)] {
            if (p && ServiziMaskForm.SkinForm) ServiziMaskForm.SkinForm(p);
        });
    }
    if (m_checkDaRivedere->isHidden() && m_checkDisabilitaControlli->isHidden()) m_labelStato->hide();
    if (!PrgConf.CurrDich.CodFiscEsteso.isEmpty() &&
        PrgConf.CurrDich.CodFiscEsteso.compare(CurrKey1, Qt::CaseInsensitive) == 0)
        m_labelHeader->setText(GetTestoIntestazioneMainForm());
    m_labelHeader->setVisible(!m_labelHeader->text().isEmpty());
}

namespace {

// A run of the printed form's text holds, after a gap of spaces, the caption
// of the next field of the line. When the run starts before the button and its
// text reaches under it, the caption under the button and what follows it go
// into a run of their own, which moves with the rest of the line; the leading
// caption stays where it is. Spaces alone under the button are dropped. The
// new run, or none.
TMaskLabel* SeparaCaptionSeguente(TMaskLabel& l, const QRect& r) {
    const QString testo = l.text();
    if (testo.isEmpty() || l.wordWrap() || Qt::mightBeRichText(testo) || !(l.alignment() & Qt::AlignLeft))
        return nullptr;
    const QFontMetrics fm(l.font());
    const int x0 = l.x() + l.contentsRect().left();
    if (x0 + fm.horizontalAdvance(testo) <= r.left()) return nullptr;
    // The first character that would stand under the button.
    qsizetype sotto = 0;
    while (sotto < testo.size() && x0 + fm.horizontalAdvance(testo.left(sotto + 1)) <= r.left())
        ++sotto;
    // The caption it belongs to starts after a gap of two spaces or more;
    // a character in a gap belongs to the caption after the gap.
    qsizetype inizio = sotto;
    if (testo[inizio].isSpace()) {
        while (inizio < testo.size() && testo[inizio].isSpace())
            ++inizio;
    } else {
        while (inizio > 0 && !(testo[inizio - 1].isSpace() && (inizio < 2 || testo[inizio - 2].isSpace())))
            --inizio;
    }
    QString davanti = testo.left(inizio);
    while (!davanti.isEmpty() && davanti.back().isSpace())
        davanti.chop(1);
    if (davanti.isEmpty()) return nullptr;
    const int margini = l.width() - l.contentsRect().width();
    l.setText(davanti);
    l.resize(fm.horizontalAdvance(davanti) + margini, l.height());
    if (inizio >= testo.size()) return nullptr;
    const QString seguito = testo.mid(inizio);
    auto* nuova = new TMaskLabel(l.parentWidget());
    if (!l.objectName().isEmpty()) nuova->setObjectName(l.objectName() + QStringLiteral("_Seguito"));
    nuova->Sezione = l.Sezione;
    nuova->TildeColor = l.TildeColor;
    nuova->TildeFontSize = l.TildeFontSize;
    nuova->TildeFontColor = l.TildeFontColor;
    nuova->TildeFontBold = l.TildeFontBold;
    nuova->setFont(l.font());
    nuova->setPalette(l.palette());
    nuova->setAlignment(l.alignment());
    nuova->setAttribute(Qt::WA_TranslucentBackground, l.testAttribute(Qt::WA_TranslucentBackground));
    nuova->setAttribute(Qt::WA_NoSystemBackground, l.testAttribute(Qt::WA_NoSystemBackground));
    nuova->setAutoFillBackground(l.autoFillBackground());
    nuova->setFixedHeight(l.height());
    nuova->setText(seguito);
    nuova->setGeometry(x0 + fm.horizontalAdvance(testo.left(inizio)), l.y(),
                       fm.horizontalAdvance(seguito) + margini, l.height());
    nuova->stackUnder(&l);
    nuova->setVisible(!l.isHidden());
    return nuova;
}

// What stands on the button's line to its right moves right as far as the
// button needs; the last editor of the line gives up width rather than leave
// the panel.
void FaiPostoABottone(QWidget& pannello, const QWidget& bottone, const TMaskObj& campo) {
    const QRect r = bottone.geometry();
    int spinta = 0;
    std::vector<QWidget*> dopo;
    // A copy: splitting a run adds children to the panel.
    const QObjectList figli = pannello.children();
    for (QObject* o : figli) {
        auto* l = qobject_cast<TMaskLabel*>(o);
        if (!l) continue;
        const QRect g = l->geometry();
        if (g.bottom() < r.top() || g.top() > r.bottom() || g.left() >= r.left()) continue;
        if (TMaskLabel* nuova = SeparaCaptionSeguente(*l, r)) {
            dopo.push_back(nuova);
            spinta = std::max(spinta, r.right() + 4 - nuova->x());
        }
    }
    for (QObject* o : figli) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == &bottone || w->isWindow()) continue;
        const QRect g = w->geometry();
        if (g.bottom() < r.top() || g.top() > r.bottom() || g.right() <= r.left()) continue;
        if (g.left() < r.left()) continue;
        if (w->objectName().startsWith(campo.NomeCampo() + QStringLiteral("_EditButton"))) continue;
        dopo.push_back(w);
        spinta = std::max(spinta, r.right() + 4 - g.left());
    }
    if (spinta <= 0) return;
    int primo = INT_MAX;
    for (const QWidget* w : dopo)
        primo = std::min(primo, w->x());
    // Only the first thing after the button may be in its way; everything
    // from there on keeps its distances.
    spinta = r.right() + 4 - primo;
    if (spinta <= 0) return;
    const int destro = pannello.width() - 8;
    for (QWidget* w : dopo) {
        w->move(w->x() + spinta, w->y());
        if (w->geometry().right() > destro && qobject_cast<QLineEdit*>(w))
            w->resize(std::max(20, destro - w->x()), w->height());
    }
}

} // namespace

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
    // A button with words is as wide as its words in its own font; a square
    // would show a few letters of the middle.
    int larghezza = controllo->height();
    if (!bottone.Caption.isEmpty())
        larghezza = std::max(larghezza, b->fontMetrics().horizontalAdvance(b->text()) +
                                            2 * b->fontMetrics().horizontalAdvance(u'M'));
    b->setGeometry(left, controllo->y(), larghezza, controllo->height());
    FaiPostoABottone(*controllo->parentWidget(), *b, campo);
    b->show();
    const int indice = bottone.Indice;
    connect(b, &QToolButton::clicked, this,
            [this, c = &campo, indice] { MaskObjEditButtonClick(*c, indice); });
    legame->EditButtons.emplace_back(TastoQtDaVirtuale(bottone.Tasto), b);
    bottone.Bottone = b;
}

// ---------------------------------------------------------------------------
// The open mask windows

namespace {
// The open windows, newest first, as guarded pointers: closing one may free
// another.
std::vector<QPointer<TMaskForm>> AperteDallUltima() {
    std::vector<QPointer<TMaskForm>> aperte;
    for (TMaskForm* form : MaskFormAperte())
        aperte.emplace_back(form);
    std::reverse(aperte.begin(), aperte.end());
    return aperte;
}
} // namespace

bool ChiudiMaskFormAperte() {
    for (const QPointer<TMaskForm>& form : AperteDallUltima()) {
        if (!form || !form->isVisible()) continue;
        if (!form->close()) return false;
    }
    return true;
}

void ChiudiMaskFormDopoRipristino() {
    for (const QPointer<TMaskForm>& form : AperteDallUltima()) {
        if (!form || !form->isVisible()) continue;
        // What was typed was typed over data that no longer exist: no question, no save.
        form->SetQuadroModificato(false);
        form->close();
    }
}

bool EsisteMaskFormAperta() {
    return !MaskFormAperte().empty();
}

bool EsisteMaskFormModificata() {
    for (const TMaskForm* form : MaskFormAperte())
        if (form->isVisible() && form->QuadroModificato() && !form->QuadroSolaConsultazione()) return true;
    return false;
}
