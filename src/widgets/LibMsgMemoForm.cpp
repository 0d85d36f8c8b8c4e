/*
 * Shows a list of message lines in a read-only window and lets the user print them, save them as
 * text or open them as a PDF. Each of these commands first writes the memo's text to a file in the
 * temporary folder, then passes that file's name on; an empty name means the writing failed and
 * stops the command. StampaRighePdf lays out the pages and can be used without the window.
 * ViewMsgMemoForm is the way in, directly or through the hook, and falls back to a plain message
 * box when widgets cannot be used.
 */
#include "widgets/LibMsgMemoForm.h"

#include "framework/Cp1252.h"
#include "framework/LibDialogoFile.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibRibbon.h"
#include "framework/LibSistema.h"
#include "framework/LibUiPort.h"
#include "framework/LibUtils.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// A private event type that showEvent posts and customEvent recognises; it must differ from any
// other custom event sent to this window.
const QEvent::Type EventoAvvioForm = static_cast<QEvent::Type>(QEvent::User + 106);

enum TComandoMemo { cmStampa = 1, cmSalva, cmPdf, cmEMail, cmAssistenza };

// The slash is added only to a non-empty path: an empty one must stay empty, or the file names
// built on it would point to the root folder.
QString CartellaTemp() {
    QString c = PrgConf.Dirs.Temp;
    if (!c.isEmpty() && !c.endsWith(u'/')) c += u'/';
    return c;
}

} // namespace

// Draws one line of text per entry of righe, without wrapping. An empty list still gives one page
// with its footer and number. On failure the reason goes to errore, which may be null.
bool StampaRighePdf(const QStringList& righe, const QString& nomeFile, QString* errore) {
    TFileIntero file(nomeFile);
    if (!file.Apri()) {
        if (errore) *errore = file.Errore();
        return false;
    }
    QPdfWriter pdf(&file.File());
    // One unit is one point, the origin at the top left of the page.
    pdf.setResolution(72);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // With no margins the paintable area is the whole sheet, so the offsets used below are
    // distances from the paper's edge.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setCreator(PrgConf.AppInfo.Titolo);
    QPainter p;
    if (!p.begin(&pdf)) {
        if (errore) *errore = QStringLiteral("Impossibile creare il file: ") + nomeFile;
        return false;
    }
    const QRect pagina = pdf.pageLayout().paintRectPixels(72);
    const int altezza = pagina.height();
    const int larghezza = pagina.width();

    QFont corpo(QStringLiteral("Courier"));
    corpo.setStyleHint(QFont::Courier);
    corpo.setPointSizeF(10);
    QFont piccolo(QStringLiteral("Helvetica"));
    piccolo.setStyleHint(QFont::Helvetica);
    piccolo.setPointSizeF(6);
    QFont etichetta(QStringLiteral("Helvetica"));
    etichetta.setStyleHint(QFont::Helvetica);
    etichetta.setPointSizeF(10);

    // Pages first, so that every page can say how many there are.
    p.setFont(corpo);
    // The font is taken back from the painter because setFont ties it to the PDF's resolution;
    // metrics of corpo itself could follow the screen's.
    const QFontMetricsF mc(p.font());
    const int altezzaRiga = static_cast<int>(std::lround(mc.height()));
    // One vector per page, holding the top y of each of its lines.
    std::vector<std::vector<int>> pagine(1);
    int y = 25;
    for (int i = 0; i < righe.size(); ++i) {
        pagine.back().push_back(y);
        y += altezzaRiga;
        if (y > altezza - 25 && i + 1 < righe.size()) {
            pagine.emplace_back();
            y = 25;
        }
    }
    const QString stampato = QStringLiteral("Stampato il: ") +
                             QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    // Runs on across the pages: they hold one y for each line, in order, so it never passes the
    // end of righe.
    int riga = 0;
    for (size_t n = 0; n < pagine.size(); ++n) {
        // The painter's begin has already opened the first page.
        if (n > 0) pdf.newPage();
        // Set again on every page, since the previous one ended with the font of the page number.
        // drawText wants the baseline, hence the ascent added to each top.
        p.setFont(corpo);
        for (int yRiga : pagine[n])
            p.drawText(QPointF(20, yRiga + mc.ascent()), righe[riga++]);
        p.setFont(piccolo);
        p.drawText(QPointF(5, altezza - 5), stampato);
        p.setFont(etichetta);
        const QString numero = QStringLiteral("Pagina %1 di %2").arg(n + 1).arg(pagine.size());
        const QFontMetricsF me(p.font());
        // Right-aligned 5 points from the edge: on a page 595 wide, a text 70 wide starts at x =
        // 520.
        p.drawText(QPointF(larghezza - me.horizontalAdvance(numero) - 5, 10 + me.ascent()), numero);
    }
    // The order matters: end completes the PDF, and only then may Consolida run on the file. If
    // end fails, Consolida is not called.
    if (!p.end() || !file.Consolida()) {
        if (errore) *errore = QStringLiteral("Impossibile scrivere il file: ") + nomeFile;
        return false;
    }
    return true;
}

TMsgMemoForm::TMsgMemoForm(QWidget* parent) : TRibbonForm(parent) {
    setObjectName(QStringLiteral("MsgMemoForm"));
    setWindowTitle(PrgConf.AppInfo.Titolo);
    resize(720, 520);
    QVBoxLayout* v = Colonna();
    TRibbonGroup* azioni =
        Ribbon->AddRibbonGroup(Ribbon->AddRibbonTab(QStringLiteral("Messaggio")), QStringLiteral("Azioni"));
    BtnStampa = AggiungiComando(
        azioni, QStringLiteral("Stampa"), cmStampa, QStringLiteral("BtnStampa"), [this] { Stampa(); }, true);
    BtnSalva = AggiungiComando(
        azioni, QStringLiteral("Salva su file"), cmSalva, QStringLiteral("BtnSalva"),
        [this] { SalvaSuFile(); }, true);
    BtnPdf = AggiungiComando(
        azioni, QStringLiteral("PDF"), cmPdf, QStringLiteral("BtnPdf"), [this] { Pdf(); }, true);
    BtnEMail = AggiungiComando(
        azioni, QStringLiteral("E-Mail"), cmEMail, QStringLiteral("BtnEMail"), [this] { EMail(); }, true);
    // The command exists but its button stays hidden.
    BtnEMail->Bottone->setVisible(false);
    BtnAssistenza = AggiungiComando(
        azioni, QStringLiteral("Assistenza online"), cmAssistenza, QStringLiteral("BtnAssistenza"),
        [this] { Assistenza(); }, true,
        QStringLiteral("Clicca qui per inviare  un ticket al servizio assistenza"));
    LabelHeader = new QLabel(QStringLiteral("Dettaglio messaggio"), this);
    LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
    LabelHeader->setAlignment(Qt::AlignCenter);
    v->addWidget(LabelHeader);
    cxMemo1 = new QPlainTextEdit(this);
    cxMemo1->setObjectName(QStringLiteral("cxMemo1"));
    cxMemo1->setReadOnly(true);
    // Each line of the message stays on one line, with horizontal scrolling for the long ones.
    cxMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    cxMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->addWidget(cxMemo1, 1);
}

// Writes the memo's text to Errore.txt in the temporary folder and answers its path, or an empty
// string on failure. Exceptions are reported here and do not reach the caller.
QString TMsgMemoForm::ScriviFileErrore() {
    const QString nome = CartellaTemp() + QStringLiteral("Errore.txt");
    try {
        if (QFileInfo::exists(nome)) SafeDeleteFile(nome);
        QString testo = cxMemo1->toPlainText();
        // The memo separates lines with a bare line feed, while the file gets CRLF between lines
        // and one more at the end.
        testo.replace(u'\n', CRLF);
        if (!AnsiStringToFile(nome, Cp1252::StringToAnsi(testo + CRLF))) return QString();
        return nome;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("SalvaSuFile"), QStringLiteral("Nome file: ") + nome);
        return QString();
    }
}

QString TMsgMemoForm::ScriviFilePdf() {
    const QString nome = CartellaTemp() + QStringLiteral("Messaggio.pdf");
    try {
        if (QFileInfo::exists(nome)) SafeDeleteFile(nome);
        QString errore;
        // A false answer is turned into an exception, so that it takes the same reporting path as
        // a failed delete.
        if (!StampaRighePdf(cxMemo1->toPlainText().split(u'\n'), nome, &errore)) throw EFCreateError(errore);
        return nome;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("StampaPdf"), QStringLiteral("Nome file: ") + nome);
        return QString();
    }
}

// Printing goes through the PDF, so the paper has the same pages and numbering as the file that
// Pdf opens.
void TMsgMemoForm::Stampa() {
    const QString nome = ScriviFilePdf();
    if (!nome.isEmpty()) StampaFile(nome);
}

void TMsgMemoForm::Pdf() {
    const QString nome = ScriviFilePdf();
    if (!nome.isEmpty()) ApriFile(nome);
}

void TMsgMemoForm::EMail() {
    ScriviFileErrore();
}

void TMsgMemoForm::Assistenza() {
    if (!PrgConf.Support.URLTicket.isEmpty()) ApriFile(PrgConf.Support.URLTicket);
}

// The text is written to the temporary file first and then copied to the chosen name, so a failed
// write ends the command before the user is asked for anything.
void TMsgMemoForm::SalvaSuFile() {
    const QString temp = ScriviFileErrore();
    if (temp.isEmpty()) return;
    QString nome;
    // When set, the hook takes the place of the dialog: it receives the temporary file's name and
    // answers the destination, empty for none.
    if (ScegliFileSalvataggioHook) {
        nome = ScegliFileSalvataggioHook(temp);
    } else {
        QFileDialog d(this, QString(), PrgConf.Dirs.App, QStringLiteral("File di testo (*.txt)"));
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(QStringLiteral("txt"));
        d.selectFile(temp);
        PreparaDialogoFile(d);
        if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty()) nome = d.selectedFiles().first();
    }
    if (nome.isEmpty()) return;
    // Applies to a name from the hook too: "nota" becomes "nota.txt", while "nota.log" is kept.
    if (QFileInfo(nome).suffix().isEmpty()) nome += QStringLiteral(".txt");
    // The dialog proposes the temporary file's own name; if the user accepts it, the file is
    // already in place and must not be copied onto itself.
    if (QFileInfo(nome).absoluteFilePath() == QFileInfo(temp).absoluteFilePath()) return;
    // An older file of that name is replaced only by the whole copy.
    QString motivo;
    if (!CopiaFileIntera(temp, nome, &motivo))
        ViewMessaggio({QStringLiteral("Impossibile effettuare la copia del file."),
                       QStringLiteral("Nome file origine: ") + temp,
                       QStringLiteral("Nome file destinazione: ") + nome, motivo},
                      QString(), tmInformazione);
}

void TMsgMemoForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    BtnStampa->Bottone->setToolTip(QStringLiteral("Stampa su ") +
                                   GetStampantePredefinita(QStringLiteral("Nessuna stampante trovata")));
    // Posted, not sent, so it is handled after this show event has returned. Qt deletes a posted
    // event, which is why it is created with new.
    QCoreApplication::postEvent(this, new QEvent(EventoAvvioForm));
}

void TMsgMemoForm::customEvent(QEvent* event) {
    if (event->type() != EventoAvvioForm) return QDialog::customEvent(event);
    // Lets the pending events, such as the first painting, run before the window is brought to the
    // front.
    QCoreApplication::processEvents();
    raise();
    activateWindow();
}

void ViewMsgMemoForm(const QStringList& righe, const QString& header, bool courierNew) {
    const QString testo = righe.join(CRLF);
    // Widgets need a QApplication; a plain QCoreApplication, or none, fails the cast and leads to
    // the message box, as do a framework not yet started and a run already ended.
    if (!FrameworkAvviato || RunTerminato || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        MostraMessageBox(testo, header, MB_ICONEXCLAMATION | MB_TOPMOST);
        return;
    }
    auto form = std::make_unique<TMsgMemoForm>(QApplication::activeWindow());
    form->LabelHeader->setText(header);
    if (courierNew) form->cxMemo1->setFont(QFont(QStringLiteral("Courier New")));
    // The memo takes bare line feeds; the CRLF text above is for the message box.
    form->cxMemo1->setPlainText(righe.join(u'\n'));
    SvuotaCodaTastiera();
    form->exec();
}

// A null list shows nothing at all, whereas an empty one still opens the window.
void ViewMsgMemoForm(const QStringList* lista, const QString& header, bool courierNew) {
    if (lista) ViewMsgMemoForm(*lista, header, courierNew);
}

// Until this has run, ViewMsgMemoHook does not lead to this window. The hook carries no font
// choice, so courierNew keeps its default.
void RegistraViewMsgMemoForm() {
    ViewMsgMemoHook = [](const QStringList& righe, const QString& header) { ViewMsgMemoForm(righe, header); };
}
