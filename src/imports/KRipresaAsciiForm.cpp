/*
 * Lets the user choose an interchange file and runs its import from a modal window. The chosen
 * path goes through an existence test and an extension test, then the file is copied beside itself
 * and imported. The return data goes first; only if it is stored do the companion files follow,
 * ".aun" into table 0 and ".au2" into table 500. The imports run inside the button's handler, so
 * their shared progress callback is what keeps the window painted. One message at the end reports
 * the combined result.
 */
#include "imports/KRipresaAsciiForm.h"

#include "imports/KRipresaAscii.h"

#include "framework/LibFileIntero.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUtils.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The three status texts are padded with trailing blanks to one length.
const QString STATO_QUADRI = QStringLiteral(" Elaborazione in corso : quadri               ");
const QString STATO_ANAGRAFICA = QStringLiteral(" Elaborazione in corso : anagrafica centrale  ");
const QString STATO_ALTRI_DATI = QStringLiteral(" Elaborazione in corso : altri dati anagrafici");

// The companion file of the same folder and name with another extension;
// empty when there is none.
QString FileCompagno(const QString& nomeFile, const QString& estensione) {
    // Only the last extension is replaced: "rossi.v2.xyz" with ".aun" gives "rossi.v2.aun". The
    // extension is passed with its dot.
    const QFileInfo fi(nomeFile);
    const QString compagno = fi.dir().filePath(fi.completeBaseName() + estensione);
    return QFileInfo::exists(compagno) ? compagno : QString();
}

// A filing file of this program's supply: record A of 1,900 characters with
// the supply code in columns 16-20.
bool IsFileTelematico(const QFileInfo& fi) {
    // A file shorter than 1,900 bytes fails the size test, which comes first and so keeps the
    // indexing that follows within the data. Positions count from 0, so mid(15, 5) is columns
    // 16-20; a supply code that is not exactly five characters long matches no file.
    QFile f(fi.absoluteFilePath());
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray a = f.read(1900);
    return a.size() == 1900 && a.at(0) == 'A' && !PrgConf.AppInfo.SiglaTel.isEmpty() &&
           a.mid(15, 5) == PrgConf.AppInfo.SiglaTel.toLatin1();
}

// What the command reads, and where a filing file goes instead.
QStringList RigheFileNonCompatibile(const QFileInfo& fi) {
    const QString sigla = PrgConf.AppInfo.Sigla.toUpper();
    QStringList righe{QStringLiteral("File non compatibile con l'applicazione: ") + fi.fileName(), QString(),
                      QStringLiteral("\"Importazione da file esterno\" legge i file di ripresa dati con "
                                     "estensione .") +
                          sigla +
                          QStringLiteral(" (con, nella stessa cartella e con lo stesso nome, i file .aun e "
                                         ".au2 dei dati anagrafici).")};
    // An unset exchange folder stays empty through the conversion, and the message then refers to
    // the settings instead of a path.
    const QString scambio = QDir::toNativeSeparators(PrgConf.Dirs.Velmarino);
    const QString dove = scambio.isEmpty()
                             ? QStringLiteral("nella cartella di scambio indicata nelle impostazioni")
                             : QStringLiteral("nella cartella di scambio ") + scambio;
    // The content is examined only to add this paragraph; the directions for filing files that
    // follow are given for every rejected file.
    if (IsFileTelematico(fi))
        righe << QString()
              << QStringLiteral("Il file scelto è un file telematico (fornitura ") +
                     PrgConf.AppInfo.SiglaTel + QStringLiteral("): questo comando non lo legge.");
    righe << QStringLiteral("I file telematici delle dichiarazioni si importano all'avvio del programma: "
                            "copiarli ") +
                 dove + QStringLiteral(" con il nome <codice fiscale>.") + sigla +
                 QStringLiteral(" e riavviare il programma.");
    return righe;
}

} // namespace

TFormAscii::TFormAscii(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAscii"));
    setWindowTitle(PrgConf.AppInfo.Titolo);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto* intestazione = new QLabel(QStringLiteral("Ripresa dati da file esterno"), this);
    intestazione->setObjectName(QStringLiteral("LabelIntestazione"));
    QFont f = intestazione->font();
    f.setBold(true);
    intestazione->setFont(f);

    auto* etichetta = new QLabel(QStringLiteral("Nome File"), this);
    EditNomeFile = new QLineEdit(this);
    EditNomeFile->setObjectName(QStringLiteral("EditNomeFile"));
    EditNomeFile->setMinimumWidth(360);
    etichetta->setBuddy(EditNomeFile);
    ButtonSfoglia = new QToolButton(this);
    ButtonSfoglia->setObjectName(QStringLiteral("ButtonSfoglia"));
    ButtonSfoglia->setText(QStringLiteral("..."));
    ButtonImporta = new QPushButton(QStringLiteral("&Importa"), this);
    ButtonImporta->setObjectName(QStringLiteral("ButtonImporta"));

    LabelStato = new QLabel(QStringLiteral(" Elaborazione in corso : "), this);
    LabelStato->setObjectName(QStringLiteral("LabelStato"));
    LabelStato->setVisible(false);
    Progresso = new QProgressBar(this);
    Progresso->setObjectName(QStringLiteral("Progresso"));
    Progresso->setRange(0, 100);
    Progresso->setValue(0);
    auto* versione = new QLabel(QStringLiteral("Vers. 8.10.14"), this);

    // The two rows are created without a parent; addLayout below hands them to the window's main
    // layout, which then owns them.
    auto* riga = new QHBoxLayout;
    riga->addWidget(etichetta);
    riga->addWidget(EditNomeFile, 1);
    riga->addWidget(ButtonSfoglia);
    riga->addWidget(ButtonImporta);
    auto* fondo = new QHBoxLayout;
    fondo->addWidget(Progresso, 1);
    fondo->addWidget(versione);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intestazione);
    layout->addLayout(riga);
    layout->addWidget(LabelStato);
    layout->addLayout(fondo);

    connect(ButtonSfoglia, &QToolButton::clicked, this, [this] {
        // An empty name leaves the path already in the field untouched.
        const QString nome = GetSelFile(QStringLiteral("File ASCII"));
        if (!nome.isEmpty()) EditNomeFile->setText(QDir::toNativeSeparators(nome));
    });
    connect(ButtonImporta, &QPushButton::clicked, this, &TFormAscii::Importa);
}

void TFormAscii::Importa() {
    const QString nomeFile = QDir::fromNativeSeparators(EditNomeFile->text().trimmed());
    const QFileInfo fi(nomeFile);
    // isFile is also false for a folder, so a directory path gets the same message as a missing
    // file.
    if (nomeFile.isEmpty() || !fi.isFile()) {
        ViewMessaggio({QStringLiteral("File non trovato")}, QString(), tmErrore);
        return;
    }
    // The extension is compared in upper case on both sides, so its case in the file name does not
    // matter.
    if (fi.suffix().toUpper() != PrgConf.AppInfo.Sigla.toUpper()) {
        ViewMessaggio(RigheFileNonCompatibile(fi), QString(), tmErrore);
        return;
    }
    // Stays disabled until the imports have returned; an early return added between here and the
    // re-enabling below would leave the button dead.
    ButtonImporta->setEnabled(false);
    CopiaDiSicurezza(nomeFile);
    const TProgressCallBack progresso = [this](const QString&, int32_t posizione, int32_t massimo) {
        // The maximum must be set before the value, because QProgressBar ignores a value outside
        // its range: 150 of 200 would be dropped while the maximum is still 100.
        Progresso->setMaximum(massimo);
        Progresso->setValue(posizione);
        // Repaints the window while the import occupies the GUI thread. User input is held back,
        // so the form cannot be closed or clicked in the middle of an import.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return 0;
    };
    LabelStato->setText(STATO_QUADRI);
    LabelStato->setVisible(true);
    const bool quadri = RipresaDaAscii(nomeFile, 1, progresso);
    // The registry files go with the return data: after a failed return they
    // would describe taxpayers whose rows were not stored.
    bool anagrafica = true;
    if (quadri) {
        LabelStato->setText(STATO_ANAGRAFICA);
        const QString aun = FileCompagno(nomeFile, QStringLiteral(".aun"));
        // A missing companion file is no error: the flag keeps its value.
        if (!aun.isEmpty()) anagrafica = RipresaDaAsciiPerAU(aun, 0, progresso);
        LabelStato->setText(STATO_ALTRI_DATI);
        const QString au2 = FileCompagno(nomeFile, QStringLiteral(".au2"));
        // The call stands to the left of && so that ".au2" is imported even when ".aun" has
        // failed; the other way round, it would be skipped.
        if (!au2.isEmpty()) anagrafica = RipresaDaAsciiPerAU(au2, 500, progresso) && anagrafica;
    }
    LabelStato->setVisible(false);
    Progresso->setValue(0);
    ButtonImporta->setEnabled(true);
    // The return's result is tested first, because after its failure the registry flag is still
    // true.
    if (!quadri)
        ViewMessaggio({QStringLiteral("Elaborazione terminata con errori: i dati del file non sono stati "
                                      "importati")},
                      QString(), tmErrore);
    else if (!anagrafica)
        ViewMessaggio({QStringLiteral("Elaborazione terminata con errori: i dati anagrafici non sono stati "
                                      "importati del tutto")},
                      QString(), tmErrore);
    else
        ViewMessaggio({QStringLiteral("Elaborazione terminata")}, QString(), tmInformazione);
}

// The copy goes into the source file's folder, named "log", date, time and base name without the
// last extension: "rossi.xyz" copied at 14:07:09 gives a name ending in "-140709-rossi".
void TFormAscii::CopiaDiSicurezza(const QString& nomeFile) {
    const QFileInfo fi(nomeFile);
    const QString copia = fi.dir().filePath(
        QStringLiteral("log") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
        QStringLiteral("-") + fi.completeBaseName());
    // A copy that fails does not stop the import.
    CopiaFileIntera(nomeFile, copia);
}

// exec blocks until the window is closed, so the form can live on the stack. With no active window
// the parent is null and the form stands alone.
void OpenFormAscii() {
    TFormAscii form(QApplication::activeWindow());
    form.exec();
}
