// The tool bars of a mask window: their buttons and what a click runs, the
// buttons pressed by message, and the bars shown as their buttons are.

#include "masks/LibMaskBuilder.h"
#include "masks/LibMaskComandi.h"
#include "masks/LibMaskExportPdf.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskStrumenti.h"

#include "framework/LibFinestreInAttesa.h"
#include "framework/LibRibbon.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

// Builds the tool bars of a mask window from small tables, wires the buttons to what a click runs,
// and keeps bars and buttons in step with the state of the mask. CreaBarre has to run first, as it
// fills m_bottoni, m_azioni and the bar pointers that the other methods use. A press sent by
// message passes through PremiBottone and ends in the same click as one made with the mouse. When
// the state changes, BottoniCambiati copies it to the widgets, then AggiornaBarreMaskForm hides
// the bars it manages that have nothing left to show.
struct TDefinizioneBottone {
    int Indice; // TBottoneMaskForm, -1 for the buttons without number
    const char* Nome;
    const char* Caption;
    const char* Hint;
};

// The bar "Elemento", in bar order.
constexpr TDefinizioneBottone kBottoniComandi[] = {
    {bmfSalva, "ButtonSalva", "Salva ", "Salva (F10)"},
    {bmfSalvaEdEsci, "ButtonSalvaEdEsci", "Salva ed esci", "Salva ed esci (F11)"},
    {bmfEsci, "ButtonEsci", "Esci", "Esci senza modifiche (quadro di sola consultazione)"},
    {bmfElenco, "ButtonElenco", "Elenco", "Elenco (F8)"},
    {bmfElencoVariazioni, "ButtonElencoVariazioni", "Elenco continuazioni", "Elenco continuazioni"},
    {bmfPrecedente, "ButtonPrecedente", "Precedente", "Precedente (F5)"},
    {bmfSuccessivo, "ButtonSuccessivo", "Successivo", "Successivo (F6)"},
    {bmfNuovo, "ButtonNuovo", "Nuovo", "Nuovo (F2)"},
    {bmfCancella, "ButtonCancella", "Cancella", "Cancella (F9)"},
    {bmfDuplica, "ButtonDuplica", "Duplica", "Duplica (F7)"},
};
// The bar "Operazioni", also in bar order. The keys named in the hints are plain text here:
// changing a hint does not change which key works.
constexpr TDefinizioneBottone kBottoniOperazioni[] = {
    {bmfIstruzioni, "ButtonIstruzioni", "Istruzioni", "Istruzioni (F1)"},
    {bmfStampa, "ButtonStampa", "Stampa", "Stampa (F4)"},
    {bmfCalcolatrice, "ButtonCalcolatrice", "Calcolatrice", "Calcolatrice (F3)"},
    {bmfCreaCodFisc, "ButtonCreaCodFisc", "Crea C.F.", "Crea codice fiscale  (F12)"},
};

} // namespace

QToolButton* TMaskForm::CreaBottone(QToolBar* barra, const QString& nome, const QString& caption,
                                    const QString& hint) {
    auto* b = new QToolButton(barra);
    b->setObjectName(nome);
    b->setText(caption);
    b->setToolTip(hint);
    // A click leaves the keyboard focus where it was, so pressing a button does not by itself make
    // the user leave the field being edited.
    b->setFocusPolicy(Qt::NoFocus);
    // A tool bar shows and hides its widgets through their actions.
    m_azioni.insert(b, barra->addWidget(b));
    return b;
}

// Builds the tool bars above the pages and wires their buttons.
QWidget* TMaskForm::CreaBarre() {
    auto* ribbon = new QWidget(this);
    ribbon->setObjectName(QStringLiteral("RibbonMaskForm"));
    auto* hr = new QHBoxLayout(ribbon);
    hr->setContentsMargins(2, 2, 2, 2);
    // Each bar is appended to the layout, so the order of the calls below is the order from left
    // to right. The stretch added after them takes the spare width and keeps the bars on the left.
    const auto barra = [&](const QString& nome, const QString& titolo) {
        auto* b = new QToolBar(titolo, ribbon);
        b->setObjectName(nome);
        hr->addWidget(b);
        return b;
    };
    m_barComandi = barra(QStringLiteral("BarComandi"), QStringLiteral("Elemento"));
    m_barOperazioni = barra(QStringLiteral("BarOperazioni"), QStringLiteral("Operazioni"));
    m_barAvanzate = barra(QStringLiteral("BarAvanzate"), QStringLiteral("Avanzate"));
    m_barRintraccio = barra(QStringLiteral("BarRintraccioImmobili"), QStringLiteral("Rintraccio immobili"));
    m_barNavigatore = barra(QStringLiteral("BarNavigatore"), QStringLiteral("Navigatore"));
    hr->addStretch(1);
    // The quadro's own commands: a ribbon group, so that the menu builder
    // places them as it places the main window's. Its one tab needs no tab.
    m_ribbonAvanzate = new TRibbon(m_barAvanzate);
    m_ribbonAvanzate->setObjectName(QStringLiteral("RibbonAvanzateMaskForm"));
    m_gruppoAvanzate = m_ribbonAvanzate->AddRibbonGroup(
        m_ribbonAvanzate->AddRibbonTab(QStringLiteral("Avanzate")), QStringLiteral("Avanzate"));
    if (auto* schede = m_ribbonAvanzate->findChild<QTabWidget*>()) schede->tabBar()->hide();
    m_ribbonAvanzate->SetComando([this](int id, int tag) {
        // A second click while the command runs (a print, a filing file) is ignored.
        if (m_comandoAvanzateInCorso) return;
        // One flag serves the whole group: while a command runs, a click on a different one is
        // ignored too. The inner block ends corrente before the flag is cleared.
        m_comandoAvanzateInCorso = true;
        {
            const TMascheraCorrente corrente(this);
            InviaEvento(MSG_ON_MENU, id, tag);
        }
        m_comandoAvanzateInCorso = false;
    });
    m_azioneAvanzate = m_barAvanzate->addWidget(m_ribbonAvanzate);
    // The number of an entry is its slot in m_bottoni and is not checked, so each entry of the two
    // tables needs a real button number; -1 must not appear in them.
    for (const auto& d : kBottoniComandi)
        m_bottoni[size_t(d.Indice)] = CreaBottone(m_barComandi, QString::fromLatin1(d.Nome),
                                                  QString::fromUtf8(d.Caption), QString::fromUtf8(d.Hint));
    for (const auto& d : kBottoniOperazioni)
        m_bottoni[size_t(d.Indice)] = CreaBottone(m_barOperazioni, QString::fromLatin1(d.Nome),
                                                  QString::fromUtf8(d.Caption), QString::fromUtf8(d.Hint));
    // This button and the three of the bar "Rintraccio immobili" get no slot in m_bottoni.
    // PremiBottone and the loop of BottoniCambiati therefore do not reach them.
    QToolButton* sezioni = CreaBottone(m_barNavigatore, QStringLiteral("ButtonSezioni"),
                                       QStringLiteral("Sezioni"), QStringLiteral("Sezioni"));
    m_popupSezioni = new QMenu(sezioni);
    m_popupSezioni->setObjectName(QStringLiteral("PopupSezioni"));
    m_popupSezioni->setToolTipsVisible(true);
    sezioni->setMenu(m_popupSezioni);
    // The press opens the menu at once and triggers no action of the button itself, which is why
    // the entries are made from aboutToShow and not from a click.
    sezioni->setPopupMode(QToolButton::InstantPopup);
    connect(m_popupSezioni, &QMenu::aboutToShow, this, [this] { CreaMenuSezioni(); });
    connect(CreaBottone(m_barRintraccio, QStringLiteral("ButtonNuovaRichiestaRintraccio"),
                        QStringLiteral("Nuova richiesta"), QStringLiteral("Nuova richiesta")),
            &QToolButton::clicked, this, [this] { RintraccioNuovaRichiesta(*this); });
    connect(CreaBottone(m_barRintraccio, QStringLiteral("ButtonAggiornaElemDaRintraccioImmobili"),
                        QStringLiteral("Aggiorna"),
                        QStringLiteral("Aggiorna elemento corrente da visura elenco immobili")),
            &QToolButton::clicked, this, [this] { RintraccioAggiorna(*this); });
    connect(CreaBottone(m_barRintraccio, QStringLiteral("ButtonCreaElementoDaRintraccioImmobili"),
                        QStringLiteral("Aggiungi"),
                        QStringLiteral("Crea nuovo elemento/i da visura elenco immobili")),
            &QToolButton::clicked, this, [this] { RintraccioAggiungi(*this); });
    connect(m_bottoni[bmfIstruzioni], &QToolButton::clicked, this, [this] { ApriIstruzioni(*this); });
    connect(m_bottoni[bmfCreaCodFisc], &QToolButton::clicked, this, [this] {
        // With no current field there is nothing to work on and the click does nothing; the
        // calculator below keeps the same rule.
        if (CurrMaskObj) CreaCodiceFiscaleCampo(*CurrMaskObj);
    });
    connect(m_bottoni[bmfSalva], &QToolButton::clicked, this, [this] { Salva(false); });
    connect(m_bottoni[bmfStampa], &QToolButton::clicked, this, [this] {
        // A click while a print is running is ignored.
        QToolButton* b = m_bottoni[bmfStampa];
        // The running state is a dynamic property of the button. A property never set reads as
        // false, so the first print passes.
        if (!b->isEnabled() || b->property("InStampa").toBool()) return;
        b->setProperty("InStampa", true);
        // A ComandoStampa other than 0 goes out as a menu event, like a command of the bar
        // "Avanzate". With 0 the window prints its own pages, and the selection text goes along
        // only for a quadro of elements.
        if (ComandoStampa != 0) {
            // A model with an official form prints it, as its return's print does.
            const TMascheraCorrente corrente(this);
            InviaEvento(MSG_ON_MENU, ComandoStampa, 0);
        } else {
            StampaQuadro(m_pagine, windowTitle(), TipoQuadro() == tqElementi ? TestoSelezione() : QString(),
                         m_labelHeader->text());
        }
        b->setProperty("InStampa", false);
    });
    connect(m_bottoni[bmfCalcolatrice], &QToolButton::clicked, this, [this] {
        if (CurrMaskObj) ApriCalcolatrice(*CurrMaskObj);
    });
    connect(m_bottoni[bmfSalvaEdEsci], &QToolButton::clicked, this, [this] {
        // The window closes only when Salva answers true, so a save that did not succeed leaves it
        // open.
        if (Salva(true)) close();
    });
    // close() passes through closeEvent, so the close question applies to this button as well.
    connect(m_bottoni[bmfEsci], &QToolButton::clicked, this, [this] { close(); });
    connect(m_bottoni[bmfCancella], &QToolButton::clicked, this, [this] { CancellaQuadro(); });
    connect(m_bottoni[bmfDuplica], &QToolButton::clicked, this, [this] { Duplica(); });
    connect(m_bottoni[bmfNuovo], &QToolButton::clicked, this, [this] { NuovoElemento(); });
    connect(m_bottoni[bmfElenco], &QToolButton::clicked, this, [this] {
        // The list opens only if the selection box could take the focus.
        if (SetFocusEditSelezione()) ElencoSelezione();
    });
    connect(m_bottoni[bmfElencoVariazioni], &QToolButton::clicked, this, [this] {
        if (ServiziRintraccioImmobili.ElencoContinuazioni)
            ServiziRintraccioImmobili.ElencoContinuazioni(*this);
    });
    connect(m_bottoni[bmfPrecedente], &QToolButton::clicked, this, [this] { NavigaElemento(false); });
    connect(m_bottoni[bmfSuccessivo], &QToolButton::clicked, this, [this] { NavigaElemento(true); });
    return ribbon;
}

void TMaskForm::PremiBottone(int bottone) {
    // Only the low byte names the button: 0x105 presses button 5. The mask also makes a negative
    // number positive (-1 becomes 255), so the upper bound is the only range test needed.
    const int b = bottone & 0xFF;
    if (b >= NUMERO_BOTTONI_MASK_FORM || !BottoneAbilitato(b) || !BottoneVisibile(b)) return;
    QApplication::processEvents();
    // click() does nothing on a disabled button, so one disabled by the events just processed is
    // not run.
    if (QToolButton* tb = m_bottoni[size_t(b)]) tb->click();
}

void TMaskForm::PostPremiBottone(int bottone) {
    // The window may be deleted between the posting and the call; the QPointer is then null and
    // the press is dropped.
    FinestreInAttesa::Rinvia(this, [p = QPointer<TMaskForm>(this), bottone] {
        if (p) p->PremiBottone(bottone);
    });
}

void TMaskForm::AggiornaBarreMaskForm() {
    // The quadro's commands show once its callback has put some there.
    m_azioneAvanzate->setVisible(!m_gruppoAvanzate->Items().empty());
    // A bar shows when at least one of its actions is visible. The bar "Rintraccio immobili" is
    // left out because BarRintraccioVisibile alone decides it, in BottoniCambiati.
    for (QToolBar* barra : {m_barComandi, m_barOperazioni, m_barAvanzate, m_barNavigatore}) {
        bool visibile = false;
        for (QAction* a : barra->actions())
            if (a->isVisible()) visibile = true;
        // The bar "Avanzate" needs both conditions: with commands present but BarAvanzateVisibile
        // false it stays hidden.
        barra->setVisible(visibile && (barra != m_barAvanzate || BarAvanzateVisibile));
    }
}

// Changes the command alone; whether its bar shows is worked out in AggiornaBarreMaskForm. A
// command can be an item of the ribbon or a plain action of the bar, so both are searched.
void TMaskForm::SetStatoBottoneMenu(int idMenu, bool visibile, bool abilitato) {
    if (TBarItem* item = idMenu != 0 ? m_ribbonAvanzate->GetBarItemById(idMenu) : nullptr) {
        item->SetVisibile(visibile);
        item->SetEnabled(abilitato);
    }
    // An action without the property IdMenu reads as 0, so without the test on idMenu a call with
    // 0 would change all of those actions.
    for (QAction* a : m_barAvanzate->actions())
        if (a->property("IdMenu").toInt() == idMenu && idMenu != 0) {
            a->setVisible(visibile);
            a->setEnabled(abilitato);
        }
}

// Gives null for a number out of range, so a caller has to test the result.
QToolButton* TMaskForm::Bottone(int bottone) const {
    return bottone >= 0 && bottone < NUMERO_BOTTONI_MASK_FORM ? m_bottoni[size_t(bottone)] : nullptr;
}

void TMaskForm::BottoniCambiati() {
    for (int i = 0; i < NUMERO_BOTTONI_MASK_FORM; ++i) {
        // A number that neither table lists has a null slot and is passed over.
        if (QToolButton* b = m_bottoni[size_t(i)]) {
            if (QAction* a = m_azioni.value(b)) a->setVisible(BottoneVisibile(i));
            b->setEnabled(BottoneAbilitato(i));
        }
    }
    m_barRintraccio->setVisible(BarRintraccioVisibile);
    // Has to follow the loop, because it reads the visibility that the loop has just given to the
    // actions.
    AggiornaBarreMaskForm();
    if (!BarAvanzateVisibile) m_barAvanzate->hide();
}
