// The scrolling pages of a mask window: their size, the menu of the shown
// sections and the scroll to them, the groups of the sections shown, folded or
// titled, and a field's control brought into view.

#include "masks/LibMaskForm.h"
#include "masks/LibMaskFormAiuti.h"

#include "masks/LibMaskBuilder.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using AiutiMaskForm::ControlloDi;

// Resizes the pages to their size hint; without pages there is nothing to do.
void TMaskForm::UpdateScrollBoxSezioni() {
    if (m_pagine) m_pagine->adjustSize();
}

// Queued, so the resize runs from the event loop after the caller has finished its own changes.
// Each call queues one more resize, and the guarded pointer makes a late one harmless if the
// window has gone.
void TMaskForm::PostAggiornaSezioni() {
    QMetaObject::invokeMethod(
        this,
        [p = QPointer<TMaskForm>(this)] {
            if (p) p->UpdateScrollBoxSezioni();
        },
        Qt::QueuedConnection);
}

// Clearing the menu also deletes the actions it owns, and their connections with them, so it can
// be rebuilt at any time. Sections count from 1 in GetGroupSezione but from 0 in Gruppi and
// ScrollSezione: i = 0 looks up section 1 and scrolls to index 0.
void TMaskForm::CreaMenuSezioni() {
    m_popupSezioni->clear();
    if (!m_pagine) return;
    for (int i = 0; i < int(m_pagine->Gruppi.size()); ++i) {
        QWidget* gruppo = GetGroupSezione(m_pagine, i + 1);
        // isHidden looks at the group's own flag, so sections are listed even while the window
        // itself is not shown yet.
        if (!gruppo || gruppo->isHidden()) continue;
        const QToolButton* titolo = gruppo->findChild<QToolButton*>(QStringLiteral("Espandi"));
        const QString caption = titolo ? titolo->text() : QString();
        QAction* voce = m_popupSezioni->addAction(caption);
        voce->setToolTip(caption);
        voce->setData(i);
        connect(voce, &QAction::triggered, this, [this, i] { ScrollSezione(i); });
    }
}

void TMaskForm::ScrollSezione(int indice) {
    if (!m_pagine || indice < 0 || indice >= int(m_pagine->Gruppi.size())) return;
    // The scroll bar limits the value to its range, so a section near the end may stop below the
    // top of the view.
    m_scrollBoxSezioni->verticalScrollBar()->setValue(m_pagine->Gruppi[size_t(indice)]->y());
}

void TMaskForm::ScorriSezioni(int pixel) {
    QScrollBar* s = m_scrollBoxSezioni->verticalScrollBar();
    s->setValue(s->value() + pixel);
}

// isVisible also needs every ancestor shown, so a field inside a hidden section is refused.
bool TMaskForm::CanFocusControllo(TMaskObj& campo) const {
    const QWidget* w = ControlloDi(campo);
    return w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

void TMaskForm::FocusControllo(TMaskObj& campo) {
    if (QWidget* w = ControlloDi(campo)) {
        // Scrolls first, so the control is in view when it takes the focus.
        m_scrollBoxSezioni->ensureWidgetVisible(w);
        w->setFocus(Qt::OtherFocusReason);
    }
}

namespace {

// Null both for a section without a group and for a group without this button; the callers below
// rely on that to do nothing or answer false.
QToolButton* EspandiSezione(QWidget* pagine, int sezione) {
    QWidget* g = GetGroupSezione(pagine, sezione);
    return g ? g->findChild<QToolButton*>(QStringLiteral("Espandi")) : nullptr;
}

} // namespace

bool TMaskForm::HaGruppoSezione(int sezione) const {
    return GetGroupSezione(m_pagine, sezione) != nullptr;
}

bool TMaskForm::SezioneVisibile(int sezione) const {
    QWidget* g = GetGroupSezione(m_pagine, sezione);
    return g && !g->isHidden();
}

bool TMaskForm::SezioneCollassata(int sezione) const {
    QToolButton* e = EspandiSezione(m_pagine, sezione);
    // Checked means unfolded, and a section without the button counts as not folded.
    return e && !e->isChecked();
}

void TMaskForm::SetSezioneCollassata(int sezione, bool collassata) {
    if (QToolButton* e = EspandiSezione(m_pagine, sezione)) e->setChecked(!collassata);
}

void TMaskForm::SetSezioneVisibile(int sezione, bool visibile) {
    if (QWidget* g = GetGroupSezione(m_pagine, sezione)) {
        g->setHidden(!visibile);
        // Hiding or showing a group changes the height the pages need.
        PostAggiornaSezioni();
    }
}

bool TMaskForm::TitoloSezioneVisibile(int sezione) const {
    QToolButton* e = EspandiSezione(m_pagine, sezione);
    return e && !e->isHidden();
}

void TMaskForm::SetTitoloSezioneVisibile(int sezione, bool visibile) {
    // Only the button is hidden: its check state stays, so SezioneCollassata still answers as
    // before.
    if (QToolButton* e = EspandiSezione(m_pagine, sezione)) e->setHidden(!visibile);
}

// The position is relative to the section's panel, which owns the label and deletes it; null when
// the section has no panel.
QLabel* TMaskForm::CreaLabelSezione(int sezione, int left, int top) {
    QGroupBox* pannello = GetPanelSezione(m_pagine, sezione);
    if (!pannello) return nullptr;
    auto* l = new QLabel(pannello);
    l->move(left, top);
    return l;
}
