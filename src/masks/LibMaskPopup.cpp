/*
 * Shows a drop-down under a field's editor, a list of options or a calendar, and writes the user's
 * choice back into the field. TMaskPopups picks the popup by the field's input type and reuses the
 * same two widgets for one field after another. Each Apri stores the field, fills the widget from
 * its current value and shows it. A choice sets the field and then hides the popup, and the hide
 * event calls the field's OnCloseUp.
 */
#include "masks/LibMaskPopup.h"

#include "masks/LibMaskObj.h"
#include "masks/LibMaskValori.h"

#include "framework/LibGlobals.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QSizeGrip>
#include <QVBoxLayout>

namespace {

// A popup is a top-level window placed in screen coordinates, so the editor's bottom left corner
// is converted with mapToGlobal.
void Posiziona(QFrame& popup, QWidget& editor) {
    popup.move(editor.mapToGlobal(QPoint(0, editor.height())));
}

QVBoxLayout* Contorno(QFrame& popup, QWidget* contenuto) {
    popup.setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* l = new QVBoxLayout(&popup);
    // The margin of one pixel keeps the content from covering the frame line.
    l->setContentsMargins(1, 1, 1, 1);
    l->setSpacing(0);
    l->addWidget(contenuto);
    // The popups can be resized.
    l->addWidget(new QSizeGrip(&popup), 0, Qt::AlignRight | Qt::AlignBottom);
    return l;
}

} // namespace

// ---------------------------------------------------------------------------
// Option list

TMaskTreeList::TMaskTreeList(QWidget* parent) : QFrame(parent, Qt::Popup), m_lista(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("MaskTreeList"));
    m_lista->setObjectName(QStringLiteral("MaskTreeListLista"));
    m_lista->setRootIsDecorated(false);
    m_lista->setColumnCount(2);
    // The list has the focus while the popup is open, so its keys are caught through a filter.
    m_lista->installEventFilter(this);
    Contorno(*this, m_lista);
    connect(m_lista, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* riga) { Scegli(riga); });
}

void TMaskTreeList::Apri(TMaskObj& campo, QWidget& editor) {
    m_campo = &campo;
    m_lista->setUpdatesEnabled(false);
    m_lista->clear();
    m_lista->setColumnCount(2);
    m_lista->setHeaderLabels({campo.ComboBoxColonna[0], campo.ComboBoxColonna[1]});
    bool conDescrizioni = false;
    const int n = campo.GetCountComboBox();
    // The options are numbered from 1, while the rows of the tree start at 0.
    for (int i = 1; i <= n; ++i) {
        const QString descrizione = campo.GetDescrizioneComboBox(i, QString());
        if (!descrizione.isEmpty()) conDescrizioni = true;
        // Each row is added to the tree by its constructor and belongs to it; the clear() of the
        // next opening deletes it.
        new QTreeWidgetItem(m_lista, {campo.GetValoreComboBox(i, QString()), descrizione});
    }
    // Without any description the header is hidden and the popup is half as wide, 150 instead of
    // 300.
    m_lista->setHeaderHidden(!conDescrizioni);
    if (conDescrizioni) m_lista->setColumnWidth(0, 20);
    resize(conDescrizioni ? 300 : 150, 200);
    m_lista->setUpdatesEnabled(true);

    // The first row is the starting choice when the field's value matches none; an empty list has
    // no current row.
    QTreeWidgetItem* corrente = m_lista->topLevelItemCount() > 0 ? m_lista->topLevelItem(0) : nullptr;
    const QString valore = campo.AsString();
    for (int i = 0; i < m_lista->topLevelItemCount(); ++i) {
        if (m_lista->topLevelItem(i)->text(0).compare(valore, Qt::CaseInsensitive) == 0) {
            corrente = m_lista->topLevelItem(i);
            break;
        }
    }
    if (corrente) {
        m_lista->setCurrentItem(corrente);
        m_lista->scrollToItem(corrente);
    }
    Posiziona(*this, editor);
    show();
    m_lista->setFocus(Qt::PopupFocusReason);
}

// The value is written before hide(), because hiding calls OnCloseUp, which must find the new
// value in the field. With no row, as for Enter on an empty list, the popup just closes.
void TMaskTreeList::Scegli(QTreeWidgetItem* riga) {
    if (riga && m_campo) m_campo->SetAsString(riga->text(0));
    hide();
}

bool TMaskTreeList::eventFilter(QObject* oggetto, QEvent* evento) {
    if (oggetto == m_lista && evento->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(evento);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            Scegli(m_lista->currentItem());
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            hide();
            return true;
        }
    }
    return QFrame::eventFilter(oggetto, evento);
}

// Runs at every closing, with or without a choice, so OnCloseUp alone does not tell that the value
// changed.
void TMaskTreeList::hideEvent(QHideEvent* e) {
    QFrame::hideEvent(e);
    if (m_campo && m_campo->OnCloseUp) m_campo->OnCloseUp(*m_campo);
}

// ---------------------------------------------------------------------------
// Calendar

TMaskDateNavigator::TMaskDateNavigator(QWidget* parent)
    : QFrame(parent, Qt::Popup), m_calendario(new QCalendarWidget(this)) {
    setObjectName(QStringLiteral("MaskDateNavigator"));
    m_calendario->setObjectName(QStringLiteral("MaskDateNavigatorCalendario"));
    m_calendario->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
    m_calendario->setGridVisible(true);
    m_calendario->installEventFilter(this);
    Contorno(*this, m_calendario);
    // activated: a double click on a day, or Enter.
    connect(m_calendario, &QCalendarWidget::activated, this, [this](const QDate& data) { Scegli(data); });
}

void TMaskDateNavigator::Apri(TMaskObj& campo, QWidget& editor) {
    m_campo = &campo;
    const QString valore = campo.AsString();
    const double giorno = MaskValori::NumeroDaData(valore);
    // Dates are counted in days from 30/12/1899, so 2 is 01/01/1900. Zero is taken as no date and
    // opens the calendar on today.
    const QDate data = giorno != 0 ? QDate(1899, 12, 30).addDays(qint64(giorno)) : QDate::currentDate();
    m_calendario->setSelectedDate(data);
    resize(std::max(150, sizeHint().width()), sizeHint().height());
    Posiziona(*this, editor);
    show();
    m_calendario->setFocus(Qt::PopupFocusReason);
}

void TMaskDateNavigator::Scegli(const QDate& data) {
    // The inverse of the count in Apri: both must use the same starting day, or a date would shift
    // each time it is picked.
    if (m_campo && data.isValid()) m_campo->SetAsFloat(double(QDate(1899, 12, 30).daysTo(data)));
    hide();
}

bool TMaskDateNavigator::eventFilter(QObject* oggetto, QEvent* evento) {
    // Only Esc is taken here; Enter goes on to the calendar, which answers with activated.
    if (evento->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Escape) {
        hide();
        return true;
    }
    return QFrame::eventFilter(oggetto, evento);
}

void TMaskDateNavigator::hideEvent(QHideEvent* e) {
    QFrame::hideEvent(e);
    if (m_campo && m_campo->OnCloseUp) m_campo->OnCloseUp(*m_campo);
}

// ---------------------------------------------------------------------------

TMaskPopups::TMaskPopups(QWidget* finestra)
    : m_lista(new TMaskTreeList(finestra)), m_calendario(new TMaskDateNavigator(finestra)),
      m_proprie(!finestra) {
}

TMaskPopups::~TMaskPopups() {
    // With a window as parent, Qt deletes the popups together with it; without one nobody else
    // owns them, so they are deleted here.
    if (m_proprie) {
        delete m_lista;
        delete m_calendario;
    }
}

void TMaskPopups::Apri(TMaskObj& campo, QWidget& editor) {
    // A field that is neither a date nor an option list opens nothing.
    if (TMaskObj::IsData(campo.TipoInput))
        m_calendario->Apri(campo, editor);
    else if (campo.IsListaOpzioni())
        m_lista->Apri(campo, editor);
}
