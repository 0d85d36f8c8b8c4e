#pragma once
// The long-message viewer: a long text (a message with its details, an
// exception report, a list of results) in a read-only memo, with buttons to
// print it, save it as a text file, turn it into a PDF and open the support
// page. RegistraViewMsgMemoForm makes the framework's "Dettaglio" use it.

#include "widgets/LibRibbonForm.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class TBarItem;
class TRibbon;

class TMsgMemoForm : public TRibbonForm {
    Q_OBJECT
public:
    explicit TMsgMemoForm(QWidget* parent = nullptr);

    TBarItem* BtnStampa;
    TBarItem* BtnSalva;
    TBarItem* BtnPdf;
    TBarItem* BtnEMail; // never shown
    TBarItem* BtnAssistenza;
    QLabel* LabelHeader;
    QPlainTextEdit* cxMemo1;

    // "Errore.txt" in the run's temporary folder, rewritten with the memo's
    // lines; empty after a report when it cannot be written.
    QString ScriviFileErrore();
    // "Messaggio.pdf" in the run's temporary folder, rewritten with the memo;
    // empty after a report when it cannot be written.
    QString ScriviFilePdf();
    void Stampa();
    void SalvaSuFile();
    void Pdf();
    void EMail();
    void Assistenza();

protected:
    void showEvent(QShowEvent* event) override;
    void customEvent(QEvent* event) override;
};

// Prints the lines as a PDF in Courier 10 points, a new page whenever the
// page is full, each page with "Stampato il: " + date and time at the bottom
// left and "Pagina n di N" at the top right. False (the reason in *errore)
// when the file cannot be written.
bool StampaRighePdf(const QStringList& righe, const QString& nomeFile, QString* errore = nullptr);

// Shows the lines (joined by CR LF) under the header, in "Courier New" when
// asked, modally, while the framework runs; otherwise a system message box
// with the text, the header as caption, a warning icon, always on top.
void ViewMsgMemoForm(const QStringList& righe, const QString& header, bool courierNew = false);
// The same with a list of lines; nothing when the list is missing.
void ViewMsgMemoForm(const QStringList* lista, const QString& header, bool courierNew = false);

// Registers the viewer as the framework's long-message window (ViewMsgMemoHook).
void RegistraViewMsgMemoForm();
