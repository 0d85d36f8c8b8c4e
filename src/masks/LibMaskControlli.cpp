#include "masks/LibMaskControlli.h"

#include "masks/LibMaskPopup.h"

#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"
#include "framework/LibPrgConf.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int AltezzaEditor = 19;

bool FuocoDaIgnorare(const QFocusEvent* e) {
    // A popup opening, or another window becoming active, is not the user
    // leaving the field, and their closing is not the user entering it.
    return e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason;
}

QString Rgb(const QColor& c) {
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

QFont FontMaskObj() {
    QFont f(QStringLiteral("MS Sans Serif"), 8);
    f.setBold(PrgConf.Impostazioni.Utente.BoldInput);
    return f;
}

QWidget* CreaControlloMaskObj(TMaskObj& campo, QWidget* panel, TMaskPopups* popups) {
    const int tipo = campo.TipoInput;
    if (!TMaskObj::IsTipoInputValido(tipo))
        throw Exception(QStringLiteral("Tipo input non trovato:") + QString::number(tipo));
    if (!campo.HaControllo()) return nullptr;
    QWidget* controllo = nullptr;
    if (TMaskObj::IsImporto(tipo) || TMaskObj::IsIntero(tipo))
        controllo = new TMaskCurrencyEdit(campo, panel);
    else if (TMaskObj::IsPopup(tipo))
        controllo = new TMaskPopupEdit(campo, panel, popups);
    else if (tipo == TIPO_INPUT_CHECKBOX)
        controllo = new TMaskCheckBox(campo, panel);
    else if (tipo == TIPO_INPUT_MEMO)
        controllo = new TMaskMemo(campo, panel);
    else if (tipo == TIPO_INPUT_BUTTON)
        controllo = new TMaskButton(campo, panel);
    else
        controllo = new TMaskTextEdit(campo, panel);
    controllo->setObjectName(campo.NomeCampo());
    return controllo;
}

// ---------------------------------------------------------------------------
// TLegameCampo

TLegameCampo::TLegameCampo(TMaskObj& campo, QWidget& controllo) : m_campo(&campo), m_controllo(controllo) {
    campo.SetVista(this);
}

TLegameCampo::~TLegameCampo() {
    Scollega();
}

void TLegameCampo::Scollega() {
    if (m_campo && m_campo->Vista() == this) m_campo->SetVista(nullptr);
    m_campo = nullptr;
}

void TLegameCampo::RiprendiFuoco() {
    // The focus is already on its way elsewhere: this control takes it back
    // without being entered again, as if it had never been left.
    m_saltaIngresso = true;
    m_entrato = true;
    m_controllo.setFocus(Qt::OtherFocusReason);
    if (!m_controllo.hasFocus()) m_saltaIngresso = false;
}

bool TLegameCampo::CliccaEditButton(int tasto) {
    for (const auto& [scorciatoia, bottone] : EditButtons) {
        if (scorciatoia == tasto && bottone) {
            bottone->click();
            return true;
        }
    }
    return false;
}

void TLegameCampo::Entra(QFocusEvent* e) {
    if (!m_campo) return;
    // The window's first activation enters the field that gets the focus;
    // coming back from another window or a popup does not enter it again.
    if (e->reason() == Qt::PopupFocusReason) return;
    if (e->reason() == Qt::ActiveWindowFocusReason && m_entrato) return;
    if (m_saltaIngresso) {
        m_saltaIngresso = false;
        return;
    }
    m_entrato = true;
    m_campo->HandleOnEnter();
}

void TLegameCampo::Esci(QFocusEvent* e) {
    if (!m_campo || FuocoDaIgnorare(e) || !m_entrato) return;
    m_entrato = false;
    m_saltaIngresso = false;
    m_campo->HandleOnExit();
}

bool TLegameCampo::Tasto(QKeyEvent* e, QChar& carattere) {
    if (!m_campo) return false;
    if (m_campo->HandleOnKeyDown(e->key(), e->modifiers())) {
        e->accept();
        return true;
    }
    const QString testo = e->text();
    if (e->key() == Qt::Key_Escape) {
        m_campo->HandleOnKeyPress(QChar(27));
        e->accept();
        return true;
    }
    if (testo.size() != 1) return false;
    // Shortcuts (copy, paste, undo) are the editor's: what they bring in is
    // filtered as a change.
    const char16_t codice = testo.at(0).unicode();
    if (codice < 32 && codice != 8 && codice != 13) return false;
    const Qt::KeyboardModifiers tasti = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (tasti == Qt::ControlModifier) return false;
    carattere = m_campo->HandleOnKeyPress(testo.at(0));
    if (carattere.isNull()) {
        e->accept();
        return true;
    }
    return false;
}

void TLegameCampo::AggiornaStile(bool conTesto) {
    if (!m_campo) return;
    m_controllo.setEnabled(m_campo->Enabled());
    m_controllo.setFocusPolicy(m_campo->Enabled() ? Qt::StrongFocus : Qt::NoFocus);
    // A control not yet on a panel would become a window of its own.
    if (m_controllo.parentWidget()) m_controllo.setVisible(m_campo->Visible());
    m_controllo.setToolTip(m_campo->Hint());
    if (!conTesto) return;
    const QColor bordo = m_campo->ColoreBordo();
    const QColor sfondo = m_campo->ColoreSfondo(m_controllo.hasFocus());
    const QColor testo = m_campo->ColoreTesto();
    // A field in its plain state keeps the platform's white editor: a style
    // sheet per control is what a page of a thousand fields would pay most for.
    QString stile;
    if (sfondo != ColoriMaskObj::Sfondo || testo.isValid() || bordo.isValid()) {
        stile = QStringLiteral("background-color: %1;").arg(Rgb(sfondo));
        if (testo.isValid()) stile += QStringLiteral(" color: %1;").arg(Rgb(testo));
        if (bordo.isValid()) stile += QStringLiteral(" border: 1px solid %1;").arg(Rgb(bordo));
    }
    if (m_controllo.styleSheet() != stile) m_controllo.setStyleSheet(stile);
}

// ---------------------------------------------------------------------------
// Text editors

TMaskTextEdit::TMaskTextEdit(TMaskObj& campo, QWidget* parent)
    : QLineEdit(parent), TLegameCampo(campo, *this) {
    // On a mask page the panel already has the editors' font: inheriting it
    // spares a font resolution per field on a page of a thousand.
    const QFont font = FontMaskObj();
    if (!parent || parent->font() != font) setFont(font);
    setFixedHeight(AltezzaEditor);
    setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    const int massimo = campo.MaxLength();
    setMaxLength(massimo >= 0 ? std::max(massimo, 0) : 32767);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& testo) {
        if (!m_campo || m_aggiornando) return;
        const int cursore = cursorPosition();
        m_campo->ImpostaTestoDigitato(testo);
        if (text() == testo) setCursorPosition(cursore);
    });
    AggiornaDaCampo();
}

void TMaskTextEdit::AggiornaDaCampo() {
    if (!m_campo) return;
    m_aggiornando = true;
    if (text() != m_campo->TestoControllo()) {
        setText(m_campo->TestoControllo());
        // A value longer than the box, written by the program, shows its
        // beginning: the end alone ("...one di software") says nothing.
        if (!hasFocus()) setCursorPosition(0);
    }
    setReadOnly(m_campo->ReadOnly());
    AggiornaStile(true);
    m_aggiornando = false;
}

void TMaskTextEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    Entra(e);
    // The text is never selected on entry: the user goes on typing after it.
    deselect();
    // A box the user cannot type into keeps its beginning in view.
    if (e->reason() != Qt::MouseFocusReason) {
        if (isReadOnly())
            home(false);
        else
            end(false);
    }
    AggiornaStile(true);
}

void TMaskTextEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    Esci(e);
    AggiornaStile(true);
}

void TMaskTextEdit::keyPressEvent(QKeyEvent* e) {
    QChar carattere;
    if (Tasto(e, carattere)) return;
    if (!carattere.isNull() && e->text() != QString(carattere)) {
        QKeyEvent cambiato(e->type(), e->key(), e->modifiers(), QString(carattere), e->isAutoRepeat(),
                           ushort(e->count()));
        QLineEdit::keyPressEvent(&cambiato);
        return;
    }
    QLineEdit::keyPressEvent(e);
}

TMaskCurrencyEdit::TMaskCurrencyEdit(TMaskObj& campo, QWidget* parent) : TMaskTextEdit(campo, parent) {
    AggiornaDaCampo();
}

void TMaskCurrencyEdit::AggiornaDaCampo() {
    TMaskTextEdit::AggiornaDaCampo();
    setAlignment((hasFocus() ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignBottom);
}

TMaskPopupEdit::TMaskPopupEdit(TMaskObj& campo, QWidget* parent, TMaskPopups* popups)
    : TMaskTextEdit(campo, parent), m_popups(popups) {
}

void TMaskPopupEdit::ApriPopup() {
    // A popup writes its choice into the field: not into one the user may not change.
    if (m_popups && m_campo && !m_campo->ReadOnly() && m_campo->Enabled()) m_popups->Apri(*m_campo, *this);
}

// ---------------------------------------------------------------------------
// Check box

TMaskCheckBox::TMaskCheckBox(TMaskObj& campo, QWidget* parent)
    : QCheckBox(parent), TLegameCampo(campo, *this) {
    setFixedSize(18, 18);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(this, &QCheckBox::clicked, this, [this](bool spuntato) {
        if (!m_campo || m_aggiornando) return;
        m_campo->ImpostaSpuntaDaUtente(spuntato);
        m_campo->HandleOnClick();
    });
    AggiornaDaCampo();
}

void TMaskCheckBox::AggiornaDaCampo() {
    if (!m_campo) return;
    m_aggiornando = true;
    // Written values tick the box without raising its click.
    if (isChecked() != m_campo->Spuntato()) setChecked(m_campo->Spuntato());
    AggiornaStile(false);
    m_aggiornando = false;
}

bool TMaskCheckBox::hitButton(const QPoint& pos) const {
    if (m_campo && m_campo->ReadOnly()) return false;
    return QCheckBox::hitButton(pos);
}

void TMaskCheckBox::focusInEvent(QFocusEvent* e) {
    QCheckBox::focusInEvent(e);
    Entra(e);
}

void TMaskCheckBox::focusOutEvent(QFocusEvent* e) {
    QCheckBox::focusOutEvent(e);
    Esci(e);
}

void TMaskCheckBox::keyPressEvent(QKeyEvent* e) {
    QChar carattere;
    if (Tasto(e, carattere)) return;
    if (m_campo && m_campo->ReadOnly() && e->key() == Qt::Key_Space) return;
    QCheckBox::keyPressEvent(e);
}

// ---------------------------------------------------------------------------
// Memo

TMaskMemo::TMaskMemo(TMaskObj& campo, QWidget* parent) : QPlainTextEdit(parent), TLegameCampo(campo, *this) {
    setFont(FontMaskObj());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_campo || m_aggiornando) return;
        m_campo->ImpostaTestoDigitato(toPlainText());
    });
    AggiornaDaCampo();
}

void TMaskMemo::AggiornaDaCampo() {
    if (!m_campo) return;
    m_aggiornando = true;
    if (toPlainText() != m_campo->TestoControllo()) {
        const int cursore = textCursor().position();
        setPlainText(m_campo->TestoControllo());
        QTextCursor c = textCursor();
        c.setPosition(std::min<int>(cursore, int(m_campo->TestoControllo().size())));
        setTextCursor(c);
    }
    setReadOnly(m_campo->ReadOnly());
    AggiornaStile(true);
    m_aggiornando = false;
}

void TMaskMemo::focusInEvent(QFocusEvent* e) {
    QPlainTextEdit::focusInEvent(e);
    Entra(e);
    AggiornaStile(true);
}

void TMaskMemo::focusOutEvent(QFocusEvent* e) {
    QPlainTextEdit::focusOutEvent(e);
    Esci(e);
    AggiornaStile(true);
}

void TMaskMemo::keyPressEvent(QKeyEvent* e) {
    QChar carattere;
    if (Tasto(e, carattere)) return;
    // A memo with a length takes no character beyond it.
    const int massimo = m_campo ? m_campo->MaxLength() : -1;
    if (massimo >= 0 && !carattere.isNull() && carattere.isPrint() && !textCursor().hasSelection() &&
        toPlainText().size() >= massimo)
        return;
    if (!carattere.isNull() && e->text() != QString(carattere)) {
        QKeyEvent cambiato(e->type(), e->key(), e->modifiers(), QString(carattere), e->isAutoRepeat(),
                           ushort(e->count()));
        QPlainTextEdit::keyPressEvent(&cambiato);
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------------------
// Button

TMaskButton::TMaskButton(TMaskObj& campo, QWidget* parent) : QPushButton(parent), TLegameCampo(campo, *this) {
    QFont f = font();
    f.setBold(PrgConf.Impostazioni.Utente.BoldInput);
    setFont(f);
    setFixedHeight(18);
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_campo) m_campo->HandleOnClick();
    });
    AggiornaDaCampo();
}

void TMaskButton::AggiornaDaCampo() {
    if (!m_campo) return;
    if (text() != m_campo->Caption()) setText(m_campo->Caption());
    AggiornaStile(false);
    UpdateButton();
}

void TMaskButton::UpdateButton() {
    if (!m_campo) return;
    try {
        const int dimensione = m_campo->ImageSize();
        int lato = 0;
        if (dimensione == 16)
            lato = 19;
        else if (dimensione == 24)
            lato = 27;
        else if (dimensione == 32)
            lato = 35;
        if (lato > 0) setFixedHeight(lato);
        const QString caption = m_campo->Caption();
        if (!caption.isEmpty()) {
            const QFontMetrics fm(font());
            const int immagine = m_campo->ImageIndex() == -1 ? 0 : lato;
            setFixedWidth(immagine + fm.horizontalAdvance(caption) + 2 * fm.horizontalAdvance(u'R'));
        } else if (lato > 0) {
            setFixedWidth(lato);
        }
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("UpdateButton"),
                              {QStringLiteral("Caption: ") + m_campo->Caption()});
    }
}

// ---------------------------------------------------------------------------
// Labels

TMaskLabel::TMaskLabel(QWidget* parent) : QLabel(parent) {
    const QString famiglia = QStringLiteral("MS Sans Serif");
    if (!parent || parent->font().family() != famiglia) setFont(QFont(famiglia));
    setAttribute(Qt::WA_TranslucentBackground);
    TildeColor = palette().color(QPalette::Button);
    setFixedHeight(19);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

TMaskLabelInput::TMaskLabelInput(QWidget* parent, TMaskObj* campo) : QLabel(parent), Campo(campo) {
    setFont(QFont(QStringLiteral("MS Sans Serif")));
    setAttribute(Qt::WA_TranslucentBackground);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TMaskLabelInput::MostraDescrizione(const QString& testo) {
    // Each description starts again from the label's place on its row.
    if (m_spostata) {
        m_spostata = false;
        setWordWrap(false);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setGeometry(m_riga);
    }
    m_riga = geometry();
    setText(testo);
    const int margini = 2 * margin() + 4;
    const int serve = fontMetrics().horizontalAdvance(testo) + margini;
    QWidget* pannello = parentWidget();
    if (!pannello || serve <= width()) return;
    // The room on the label's row: up to the nearest visible control that
    // starts to its right on the same lines.
    int destro = pannello->width() - 4;
    const QRect mio = geometry();
    for (QWidget* w : AltriVisibili()) {
        const QRect r = w->geometry();
        if (r.left() > mio.left() && r.top() < mio.bottom() && r.bottom() > mio.top())
            destro = std::min(destro, r.left() - 4);
    }
    const int larghezza = std::max(width(), std::min(serve, destro - mio.left()));
    if (larghezza > width()) resize(larghezza, height());
    if (serve <= larghezza) return;
    // A row without room enough (a province at the panel's right edge): the
    // words go on the lines beneath when nothing stands there.
    const QRect righe =
        fontMetrics().boundingRect(QRect(0, 0, larghezza - margini, 1000), Qt::TextWordWrap, testo);
    const QRect alta(mio.topLeft(), QSize(larghezza, std::max(m_riga.height(), righe.height() + margini)));
    if (righe.width() <= larghezza - margini && Libero(alta)) {
        m_spostata = true;
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setGeometry(alta);
        return;
    }
    // Else on the line beneath, ending at the panel's right edge under the
    // code it describes, where nothing stands there.
    const QRect sotto(QPoint(pannello->width() - 4 - serve, mio.top() + m_riga.height() + 6),
                      QSize(serve, m_riga.height()));
    if (Libero(sotto)) {
        m_spostata = true;
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setGeometry(sotto);
    }
}

bool TMaskLabelInput::Libero(const QRect& area) const {
    const QWidget* pannello = parentWidget();
    if (!pannello || area.left() < 0 || area.bottom() >= pannello->height()) return false;
    for (QWidget* w : AltriVisibili())
        if (w->geometry().intersects(area)) return false;
    return true;
}

std::vector<QWidget*> TMaskLabelInput::AltriVisibili() const {
    std::vector<QWidget*> altri;
    QWidget* pannello = parentWidget();
    if (!pannello) return altri;
    for (QObject* o : pannello->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w != this && w->isVisibleTo(pannello) && !w->geometry().isEmpty()) altri.push_back(w);
    }
    return altri;
}

void TMaskLabelInput::paintEvent(QPaintEvent* e) {
    if (wordWrap()) {
        QLabel::paintEvent(e);
        return;
    }
    const QRect area = contentsRect();
    const QString testo = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    if (testo == text()) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(area, int(alignment()), testo);
}
