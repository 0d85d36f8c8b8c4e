/*
 * Lets the user join two filing files into a third, or turn one into a PDF listing. Both commands
 * ask for their files first and stop without doing anything when a name comes back empty. The join
 * takes its three names from a modal dialog, then works behind a wait window. The print passes
 * through an intermediate listing on disk, whose path comes from TStampaTEL::NomeListato(), so a
 * stale listing has to go before a new one is made.
 */
#include "filing/stampa/LibComandiTelematico.h"

#include "filing/LibUnisciTelematico.h"
#include "filing/pdf/LibPDF.h"

#include "framework/LibAttesa.h"
#include "framework/LibNomeFile.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUtils.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

QString SelezionaFileDaAprire(const QString& cartellaIniziale, const QString& titolo, const QString& filtro,
                              const QString& nomeProposto) {
    // The proposed name is appended as it stands, so with a name given the folder must already end
    // in a separator.
    const QString cartella = nomeProposto.isEmpty() ? cartellaIniziale : cartellaIniziale + nomeProposto;
    return GetSelFileFilter(filtro, titolo, cartella);
}

TaduniscifilesForm::TaduniscifilesForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aduniscifilesForm"));
    setWindowTitle(PrgConf.AppInfo.Titolo);
    auto* v = new QVBoxLayout(this);
    auto* testata = new QLabel(QStringLiteral("Unione files telematici"), this);
    QFont grassetto = testata->font();
    grassetto.setBold(true);
    testata->setFont(grassetto);
    v->addWidget(testata);
    auto* g = new QGridLayout;
    // Builds one row of the grid, a path field with its "..." button, and returns the field so
    // that the constructor can keep it. The lambdas capture e by value because it is a local
    // pointer that is gone once campo returns.
    const auto campo = [this, g](int riga, const QString& nome) {
        auto* e = new QLineEdit(PrgConf.Dirs.Telematici, this);
        e->setObjectName(nome);
        e->setMinimumWidth(420);
        auto* b = new QToolButton(this);
        b->setText(QStringLiteral("..."));
        b->setObjectName(nome + QStringLiteral("Scegli"));
        g->addWidget(e, riga, 1);
        g->addWidget(b, riga, 2);
        connect(b, &QToolButton::clicked, this, [this, e] {
            const QString scelto = GetSelFile(QStringLiteral("Selezione file"));
            // A cancelled choice gives an empty string and leaves the typed path as it was.
            if (!scelto.isEmpty()) e->setText(scelto);
        });
        // Aggiorna uses Button1 and all three fields, which do not exist yet at this point. The
        // starting folder is set in the QLineEdit constructor, before this connection, so no early
        // signal reaches it.
        connect(e, &QLineEdit::textChanged, this, [this] { Aggiorna(); });
        connect(e, &QLineEdit::editingFinished, this, [this] { Aggiorna(); });
        return e;
    };
    g->addWidget(new QLabel(QStringLiteral("File d'origine:"), this), 0, 0);
    LMDFileOpenEdit1 = campo(0, QStringLiteral("LMDFileOpenEdit1"));
    LMDFileOpenEdit2 = campo(1, QStringLiteral("LMDFileOpenEdit2"));
    g->addWidget(new QLabel(QStringLiteral("File finale:"), this), 2, 0);
    LMDFileOpenEdit3 = campo(2, QStringLiteral("LMDFileOpenEdit3"));
    v->addLayout(g);
    auto* bottoni = new QHBoxLayout;
    bottoni->addWidget(new QLabel(QStringLiteral("8.9.15"), this));
    bottoni->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("&Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("&Annulla"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    bottoni->addWidget(Button1);
    bottoni->addWidget(Button2);
    v->addLayout(bottoni);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the first state of "&Ok", now that the fields and the button all exist.
    Aggiorna();
}

void TaduniscifilesForm::Aggiorna() {
    // Tests for blank text only, not whether a path exists: the folder the fields start with
    // already counts as filled, while a field of spaces does not.
    Button1->setEnabled(!LMDFileOpenEdit1->text().trimmed().isEmpty() &&
                        !LMDFileOpenEdit2->text().trimmed().isEmpty() &&
                        !LMDFileOpenEdit3->text().trimmed().isEmpty());
}

bool ApriUnisciFiles(QString& file1, QString& file2, QString& fileFinale) {
    // Cleared before the dialog opens, so that a cancel cannot leave the caller with names from an
    // earlier call.
    file1.clear();
    file2.clear();
    fileFinale.clear();
    TaduniscifilesForm form(QApplication::activeWindow());
    if (form.exec() != QDialog::Accepted) return false;
    file1 = form.LMDFileOpenEdit1->text().trimmed();
    file2 = form.LMDFileOpenEdit2->text().trimmed();
    fileFinale = form.LMDFileOpenEdit3->text().trimmed();
    return true;
}

void UnisciFileTelematici() {
    QString file1, file2, finale;
    if (!ApriUnisciFiles(file1, file2, finale) || file1.isEmpty() || file2.isEmpty() || finale.isEmpty())
        return;
    // Made after the join dialog has closed and released once UnisciTelematici returns, so the two
    // windows do not overlap.
    TWaitForm* attesa = CreateWaitForm(QString());
    UnisciTelematici(finale, PrgConf.Dirs.Temp + QStringLiteral("tempunisci"), file1, file2);
    FreeWaitForm(attesa);
}

void StampaFileTelematico() {
    const QString nome =
        SelezionaFileDaAprire(PrgConf.Dirs.Telematici, QStringLiteral("Apri file telematico..."),
                              QStringLiteral("File telematico|*.*"), QString());
    if (nome.isEmpty()) return;
    // A listing of an earlier print must never pass for this file's.
    QFile::remove(TStampaTEL::NomeListato());
    // The listing is produced by constructing this object; what follows just asks whether it was
    // written and then reads it from NomeListato().
    const TStampaTEL stampa(nome);
    if (!stampa.Scritto()) return;
    // The PDF's name depends on the user and not on the file chosen, so each print by the same
    // user goes to the same path.
    ConvertTextFileToPDF(TStampaTEL::NomeListato(),
                         PrgConf.Dirs.Documenti +
                             NomeFileDaTesto(QStringLiteral("Telematico-") + PrgConf.AppInfo.UserName) +
                             QStringLiteral(".pdf"),
                         9, true, true, false);
}
