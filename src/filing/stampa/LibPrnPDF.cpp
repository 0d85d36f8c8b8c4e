/*
 * Shows a list of PDF documents read from a text file and lets the user print, view, mail or
 * locate them. OpenPrnPDF runs the window modally; the list is loaded by an event posted at the
 * first show. The grid holds the state: the tick in the first column chooses what is printed or
 * merged, while the current row is what the single-document commands act on. Ribbon buttons pass
 * their number to Comando, which calls the matching method. Printing goes either through one
 * merged file made by CreaPDFUnico or document by document, and the header is restored afterwards.
 */
#include "filing/stampa/LibPrnPDF.h"

#include "filing/pdf/LibFastPDF.h"
#include "filing/pdf/LibPDF.h"
#include "filing/pdf/MotorePdf.h"
#include "filing/stampa/LibEmail.h"
#include "filing/stampa/LibStampanti.h"

#include "database/LibDBCampi.h"
#include "framework/Cp1252.h"
#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "framework/LibStringUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QStatusBar>

#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Each number ties a ribbon button made in the constructor to its branch in Comando; a new command
// needs both.
enum TComandoPrn {
    cpSelezionaTutti = 1,
    cpDeselezionaTutti,
    cpStampa,
    cpVisualizza,
    cpVisualizzaUnico,
    cpEmail,
    cpCartella,
};

// The list is loaded once the window is on screen, so that a long list
// never keeps the window from appearing.
const QEvent::Type EventoCarica = static_cast<QEvent::Type>(QEvent::User + 106);

// The slash is added so that callers can append a file name directly: "/tmp" gives "/tmp/". An
// empty setting stays empty, and names built on it are then relative to the working directory.
QString CartellaTemp() {
    QString c = PrgConf.Dirs.Temp;
    if (!c.isEmpty() && !c.endsWith(u'/')) c += u'/';
    return c;
}

// Accepts an item that is null or has no button yet, and does nothing then.
void Abilita(TBarItem* item, bool abilitato) {
    if (item && item->Bottone) item->Bottone->setEnabled(abilitato);
}

QString SoloCifre(const QString& testo) {
    QString r;
    for (const QChar c : testo)
        if (c >= u'0' && c <= u'9') r += c;
    return r;
}

} // namespace

// The clock is read once, so date and time agree even across midnight. On 05/03/2025 at 14:07:09
// the name is FilePDFUnico_05032025_140709.pdf. Two calls in the same second give the same name,
// which is why CreaPDFUnico deletes an existing file first.
QString GetNomeFilePDFUnico() {
    const QDateTime adesso = QDateTime::currentDateTime();
    return CartellaTemp() + QStringLiteral("FilePDFUnico_") +
           SoloCifre(adesso.toString(QStringLiteral("dd/MM/yyyy"))) + u'_' +
           SoloCifre(adesso.toString(QStringLiteral("hh:mm:ss"))) + QStringLiteral(".pdf");
}

// Needs the PDF engine. When it cannot be loaded, the reason is reported with the file name and
// the result is false, which makes CreaPDFUnico give up.
bool AggiungiPaginaVuotaFronteRetro(const QString& nomeFile) {
    QString errore;
    if (TMotorePdf* m = CaricaMotorePdf(&errore)) return m->AggiungiPaginaVuotaFronteRetro(nomeFile);
    try {
        GeneraEccezione(errore, QStringLiteral("AggiungiPaginaVuotaFronteRetro"));
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AggiungiPaginaVuotaFronteRetro"),
                         QStringLiteral("Nome file: ") + nomeFile);
    }
    return false;
}

// ---------------------------------------------------------------------------

TPrnPDFForm::TPrnPDFForm(const QString& fileInfo, QWidget* parent) : QDialog(parent), FileInfo(fileInfo) {
    setObjectName(QStringLiteral("PrnPDFForm"));
    setWindowTitle(PrgConf.AppInfo.Titolo);
    resize(900, 560);
    auto* v = new QVBoxLayout(this);

    Ribbon = new TRibbon(this);
    // One handler serves the whole ribbon; the second argument is not used.
    Ribbon->SetComando([this](int id, int) { Comando(id); });
    TRibbonTab* tab = Ribbon->AddRibbonTab(QStringLiteral("Stampa"));
    TRibbonGroup* selezione = Ribbon->AddRibbonGroup(tab, QStringLiteral("Selezione"));
    BtnSelezionaTutti = Ribbon->AddBarButton(selezione, QStringLiteral("Seleziona tutti"), cpSelezionaTutti);
    BtnDeselezionaTutti =
        Ribbon->AddBarButton(selezione, QStringLiteral("Deseleziona tutti"), cpDeselezionaTutti);
    TRibbonGroup* azioni = Ribbon->AddRibbonGroup(tab, QStringLiteral("Azioni"));
    CheckUnico = new QCheckBox(QStringLiteral("Crea PDF unico prima della stampa"), azioni);
    CheckUnico->setObjectName(QStringLiteral("CheckUnico"));
    CheckUnico->setChecked(true);
    azioni->Righe()->addWidget(CheckUnico);
    azioni->Righe()->addWidget(new QLabel(QStringLiteral("Numero copie:"), azioni));
    SpinCopie = new QSpinBox(azioni);
    SpinCopie->setObjectName(QStringLiteral("SpinCopie"));
    SpinCopie->setRange(1, 99);
    SpinCopie->setValue(1);
    // A typed number counts at once, without leaving the field.
    SpinCopie->setKeyboardTracking(true);
    azioni->Righe()->addWidget(SpinCopie);
    BtnStampa = Ribbon->AddBarButton(azioni, QStringLiteral("Stampa"), cpStampa, true);
    TRibbonGroup* altro = Ribbon->AddRibbonGroup(tab, QStringLiteral("Altro"));
    BtnVisualizza = Ribbon->AddBarButton(altro, QStringLiteral("Visualizza PDF"), cpVisualizza);
    BtnVisualizzaUnico =
        Ribbon->AddBarButton(altro, QStringLiteral("Visualizza PDF file unico"), cpVisualizzaUnico);
    BtnEmail = Ribbon->AddBarButton(altro, QStringLiteral("Crea E-Mail"), cpEmail);
    BtnCartella = Ribbon->AddBarButton(altro, QStringLiteral("Apri cartella file PDF"), cpCartella);
    const std::pair<TBarItem*, const char*> nomi[] = {{BtnSelezionaTutti, "BtnSelezionaTutti"},
                                                      {BtnDeselezionaTutti, "BtnDeselezionaTutti"},
                                                      {BtnStampa, "BtnStampa"},
                                                      {BtnVisualizza, "BtnVisualizza"},
                                                      {BtnVisualizzaUnico, "BtnVisualizzaUnico"},
                                                      {BtnEmail, "BtnEmail"},
                                                      {BtnCartella, "BtnCartella"}};
    for (const auto& [item, nome] : nomi)
        item->Bottone->setObjectName(QString::fromLatin1(nome));
    v->addWidget(Ribbon);

    LabelTitolo = new QLabel(QStringLiteral("Elenco File PDF"), this);
    LabelTitolo->setObjectName(QStringLiteral("LabelTitolo"));
    QFont grassetto = LabelTitolo->font();
    grassetto.setBold(true);
    grassetto.setPointSizeF(grassetto.pointSizeF() * 1.3);
    LabelTitolo->setFont(grassetto);
    LabelStampante = new QLabel(this);
    LabelStampante->setObjectName(QStringLiteral("LabelStampante"));
    v->addWidget(LabelTitolo);
    v->addWidget(LabelStampante);

    Griglia = new QTableWidget(0, 5, this);
    Griglia->setObjectName(QStringLiteral("Griglia"));
    Griglia->setAccessibleName(QStringLiteral("Lista file PDF"));
    Griglia->setHorizontalHeaderLabels({QStringLiteral("Stampa"), QStringLiteral("Codice fiscale"),
                                        QStringLiteral("Cognome / Denominazione"), QStringLiteral("Nome"),
                                        QStringLiteral("File")});
    Griglia->setSelectionBehavior(QAbstractItemView::SelectRows);
    Griglia->setSelectionMode(QAbstractItemView::SingleSelection);
    // Stops the texts from being edited; the tick still responds, because it depends on the item's
    // own flags.
    Griglia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Griglia->verticalHeader()->setVisible(false);
    Griglia->horizontalHeader()->setStretchLastSection(true);
    Griglia->setColumnWidth(colStampa, 60);
    Griglia->setColumnWidth(colCodice, 150);
    Griglia->setColumnWidth(colCognome, 220);
    Griglia->setColumnWidth(colNome, 120);
    v->addWidget(Griglia, 1);

    auto* barra = new QStatusBar(this);
    LabelTotale = new QLabel(this);
    LabelTotale->setObjectName(QStringLiteral("LabelTotale"));
    LabelSelezionati = new QLabel(this);
    LabelSelezionati->setObjectName(QStringLiteral("LabelSelezionati"));
    LabelProgresso = new QLabel(this);
    LabelProgresso->setObjectName(QStringLiteral("LabelProgresso"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    barra->addWidget(LabelTotale);
    barra->addWidget(LabelSelezionati);
    barra->addWidget(LabelProgresso, 1);
    barra->addPermanentWidget(Progress);
    v->addWidget(barra);
    MostraProgresso(false);
    // Wide enough for every command of the bar: no caption is cut at the
    // window's first size.
    resize(std::max(900, layout()->sizeHint().width()), 560);

    connect(Griglia, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // The flag mutes this during loading and SelezionaTutti, which recount once at the end.
        // Changes in the other columns affect neither the count nor the buttons.
        if (!m_inCaricamento && item->column() == colStampa) {
            Ricalcola();
            AggiornaAzioni();
        }
    });
    connect(Griglia, &QTableWidget::currentCellChanged, this, [this] { AggiornaAzioni(); });
    connect(Griglia, &QTableWidget::cellDoubleClicked, this, [this] { VisualizzaPDF(); });
    connect(CheckUnico, &QCheckBox::toggled, this, [this](bool on) { Abilita(BtnVisualizzaUnico, on); });

    // Nothing is listed yet, so every command on a document starts disabled until AggiornaAzioni
    // finds a ticked current row.
    Abilita(BtnVisualizza, false);
    Abilita(BtnEmail, false);
    Abilita(BtnCartella, false);
    Abilita(BtnStampa, false);
    Ricalcola();
}

void TPrnPDFForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Refreshed at every show, while the list is loaded just once.
    TestataStampante();
    if (!m_caricato) QCoreApplication::postEvent(this, new QEvent(EventoCarica));
}

void TPrnPDFForm::customEvent(QEvent* event) {
    // The flag is tested again here because two shows before the event is handled would post two
    // events; only the first may load.
    if (event->type() == EventoCarica && !m_caricato) {
        // Set before loading, since a message box opened by the load runs its own event loop and
        // could deliver a second event.
        m_caricato = true;
        CaricaListaFile();
        return;
    }
    QDialog::customEvent(event);
}

void TPrnPDFForm::TestataStampante() {
    LabelTitolo->setText(QStringLiteral("Lista File PDF"));
    LabelStampante->setText(GetDescrizioneStampante());
    BtnStampa->Bottone->setToolTip(QStringLiteral("Stampa su ") + GetNomeStampanteOAssente());
}

void TPrnPDFForm::Comando(int id) {
    switch (id) {
    case cpSelezionaTutti:
        SelezionaTutti(true);
        break;
    case cpDeselezionaTutti:
        SelezionaTutti(false);
        break;
    case cpStampa:
        Stampa();
        break;
    case cpVisualizza:
        VisualizzaPDF();
        break;
    case cpVisualizzaUnico:
        VisualizzaPDFUnico();
        break;
    case cpEmail:
        CreaEmail();
        break;
    case cpCartella:
        ApriCartella();
        break;
    default:
        break;
    }
}

// Reads FileInfo as one document per line, four fields separated by "|": code, surname or company
// name, first name, path. Rows from an earlier load are dropped first. A missing file is reported
// and leaves the grid empty.
void TPrnPDFForm::CaricaListaFile() {
    m_caricato = true;
    m_inCaricamento = true;
    Griglia->setUpdatesEnabled(false);
    Griglia->setRowCount(0);
    QFile f(FileInfo);
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> righe = f.readAll().split('\n');
        for (QByteArray grezza : righe) {
            // Accepts both line endings: the split is on the line feed, and a carriage return
            // before it is cut here.
            if (grezza.endsWith('\r')) grezza.chop(1);
            // Also skips the empty piece that follows the final line feed.
            if (grezza.trimmed().isEmpty()) continue;
            const QString riga = Cp1252::AnsiToString(grezza);
            const QStringList parti = riga.split(u'|');
            // Everything from the fourth field on is the path, joined again in case it contains
            // "|" itself: "C|S|N|/a|b.pdf" gives "/a|b.pdf". With fewer than four fields, or a
            // blank path, reading stops with an error, but the rows already added stay.
            const QString documento = parti.size() >= 4 ? parti.mid(3).join(u'|') : QString();
            if (documento.trimmed().isEmpty()) {
                ViewMessaggio({QStringLiteral("Formato del file non valido"), FileInfo}, QString(), tmErrore);
                break;
            }
            const int r = Griglia->rowCount();
            Griglia->insertRow(r);
            auto* spunta = new QTableWidgetItem();
            spunta->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // Every document starts ticked, so printing straight away takes the whole list.
            spunta->setCheckState(Qt::Checked);
            Griglia->setItem(r, colStampa, spunta);
            // The file by its name, which fits its column; the whole path in
            // the tooltip and behind the row ("Apri cartella file PDF" opens
            // its folder).
            const QString testi[] = {parti[0], parti[1], parti[2], QFileInfo(documento).fileName()};
            // The four texts go into consecutive columns from colCodice on, so the column
            // constants must keep this order and end with colFile.
            for (int c = 0; c < 4; ++c) {
                auto* item = new QTableWidgetItem(testi[c]);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                if (colCodice + c == colFile) {
                    item->setData(Qt::UserRole, documento);
                    item->setToolTip(QDir::toNativeSeparators(documento));
                }
                Griglia->setItem(r, colCodice + c, item);
            }
        }
    } else {
        ViewMessaggio({QStringLiteral("File non trovato: ") + FileInfo}, QString(), tmErrore);
    }
    // Each column as wide as its widest text.
    for (int c = colCodice; c < colFile; ++c) {
        // Fitting to the contents may also narrow a column, so the earlier width is kept as a
        // minimum: 150 stays 150 for contents of 90 and becomes 210 for contents of 210. The file
        // column is left out because it stretches.
        const int prima = Griglia->columnWidth(c);
        Griglia->resizeColumnToContents(c);
        Griglia->setColumnWidth(c, std::max(prima, Griglia->columnWidth(c)));
    }
    Griglia->setUpdatesEnabled(true);
    // Cleared before the first row is made current and the totals are taken, so that the ticks
    // respond from here on.
    m_inCaricamento = false;
    Griglia->setFocus();
    if (Griglia->rowCount() > 0) Griglia->setCurrentCell(0, colCodice);
    Ricalcola();
    AggiornaAzioni();
}

int TPrnPDFForm::Righe() const {
    return Griglia->rowCount();
}

// Relies on every row having its tick item, which CaricaListaFile sets right after inserting the
// row.
int TPrnPDFForm::Selezionati() const {
    int n = 0;
    for (int r = 0; r < Griglia->rowCount(); ++r)
        if (Griglia->item(r, colStampa)->checkState() == Qt::Checked) ++n;
    return n;
}

// Gives the full path stored behind the file cell, not the short name shown there; empty when the
// row has no such cell.
QString TPrnPDFForm::Documento(int riga) const {
    const QTableWidgetItem* item = Griglia->item(riga, colFile);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// Brings the two totals and the print button in line with the ticks. It scans every row, so bulk
// changes call it once at the end.
void TPrnPDFForm::Ricalcola() {
    const int selezionati = Selezionati();
    LabelTotale->setText(QStringLiteral("Totale: ") + QString::number(Righe()));
    LabelSelezionati->setText(QStringLiteral("Selezionati: ") + QString::number(selezionati));
    Abilita(BtnStampa, selezionati > 0);
}

void TPrnPDFForm::AggiornaAzioni() {
    const int r = Griglia->currentRow();
    // No current row gives -1, which is tested first because there is no item to read. Viewing,
    // mailing and opening the folder need the current row to be ticked as well.
    const bool scelta = r >= 0 && Griglia->item(r, colStampa)->checkState() == Qt::Checked;
    Abilita(BtnVisualizza, scelta);
    Abilita(BtnEmail, scelta);
    Abilita(BtnCartella, scelta);
    // Printing works on all ticked rows, so another ticked row is enough. When the current one is
    // ticked, the count is skipped.
    Abilita(BtnStampa, scelta || Selezionati() > 0);
}

void TPrnPDFForm::SelezionaTutti(bool valore) {
    if (Griglia->rowCount() == 0) return;
    // Without the flag each changed tick would run Ricalcola, which scans the whole grid: 1000
    // rows would mean 1000 scans and a million tests.
    m_inCaricamento = true;
    Griglia->setUpdatesEnabled(false);
    for (int r = 0; r < Griglia->rowCount(); ++r)
        Griglia->item(r, colStampa)->setCheckState(valore ? Qt::Checked : Qt::Unchecked);
    Griglia->setUpdatesEnabled(true);
    m_inCaricamento = false;
    Ricalcola();
    AggiornaAzioni();
}

void TPrnPDFForm::MostraProgresso(bool visibile) {
    LabelProgresso->setVisible(visibile);
    Progress->setVisible(visibile);
    // The bar and its text are reset when shown, so that a new job does not start with the values
    // of the last one.
    if (!visibile) return;
    Progress->setValue(0);
    LabelProgresso->clear();
}

void TPrnPDFForm::Avanzamento(int riga, const QString& testo) {
    // A row of -1 changes just the text, for steps within the same document. Otherwise the row
    // becomes current and visible, so after a job the last row visited is the current one, ticked
    // or not.
    if (riga >= 0) {
        Griglia->setCurrentCell(riga, colCodice);
        Griglia->scrollToItem(Griglia->item(riga, colCodice));
        // Rows count from 0, hence the added one: with 4 rows the first passes 4 and 1, the last 4
        // and 4.
        Progress->setValue(CalcolaPercentuale(Griglia->rowCount(), riga + 1));
    }
    // A null text, QString(), keeps the message already shown.
    if (!testo.isNull()) LabelProgresso->setText(testo);
    // Long loops keep the window alive and show where they are.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Merges the ticked documents, in grid order, into a new file in the temporary folder and returns
// its path. An empty string means that it was not made, and callers test just that. It leaves the
// waiting text in the title, so they must call TestataFineLavoro afterwards.
QString TPrnPDFForm::CreaPDFUnico() {
    try {
        Progress->setValue(0);
        LabelTitolo->setText(
            QStringLiteral("Lista File PDF (Attendere creazione file unico in corso... in ") +
            CartellaTemp() + QStringLiteral(" )"));
        const int copie = SpinCopie->value();
        TServizioStampa* servizio = GetServizioStampa();
        // Two-sided handling applies only when a printer is set and reports it; each document then
        // goes through a copy passed to AggiungiPaginaVuotaFronteRetro.
        const bool fronteRetro = !servizio->NomeStampante().isEmpty() && servizio->FronteRetro();
        QStringList daUnire;
        for (int r = 0; r < Griglia->rowCount(); ++r) {
            Avanzamento(r, QString());
            if (Griglia->item(r, colStampa)->checkState() != Qt::Checked) continue;
            QString documento = Documento(r);
            if (fronteRetro) {
                // The listed document stays as it is: only its copy gets the blank page.
                const QString copia = CartellaTemp() + u'~' + QFileInfo(documento).fileName();
                // QFile::copy never overwrites, so a copy left by an earlier run would make it
                // fail.
                QFile::remove(copia);
                if (!QFile::copy(documento, copia)) {
                    ViewMessaggio({QStringLiteral("Impossibile copiare il file: ") + documento, copia},
                                  QString(), tmErrore);
                    return QString();
                }
                // The copy takes over the permissions of the original. Without this, a read-only
                // document would give a copy that cannot be changed to add the page.
                QFile(copia).setPermissions(QFile(copia).permissions() | QFileDevice::WriteOwner);
                documento = copia;
                if (!AggiungiPaginaVuotaFronteRetro(documento)) return QString();
            }
            // Copies are made by repeating the document in the list: A and B in 2 copies give A,
            // A, B, B, not A, B, A, B. The repeated entries all point to the same file.
            for (int i = 1; i <= copie; ++i) {
                Avanzamento(-1, QStringLiteral("Unione del file: ") + documento + QStringLiteral("  copia(") +
                                    QString::number(i) + u')');
                daUnire << documento;
            }
        }
        const QString nome = GetNomeFilePDFUnico();
        // The name may exist already when two files are made within a second. If it cannot be
        // deleted, the merge is not attempted.
        if (!CancellaFileAttendendo(nome, 1000)) {
            ViewMessaggio({QStringLiteral("Il file unico è in uso e non può essere sostituito:"), nome},
                          QString(), tmErrore);
            return QString();
        }
        Avanzamento(-1, QStringLiteral("Creazione file unico: ") + nome);
        if (!UnisciPDF(daUnire, nome, fronteRetro)) return QString();
        return nome;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CreaPDFUnico"));
        return QString();
    }
}

bool TPrnPDFForm::StampaFileUnico() {
    try {
        const QString unico = CreaPDFUnico();
        // Without a merged file nothing is sent to the printer.
        if (unico.isEmpty()) return false;
        const QString stampante = GetNomeStampanteOAssente();
        Avanzamento(-1, QStringLiteral("Stampa del file: ") + unico);
        LabelTitolo->setText(QStringLiteral("Lista File PDF (Attendere stampa in corso... su ") + stampante +
                             QStringLiteral(" )"));
        QString errore;
        // Started once, whatever the number of copies, because the copies are already inside the
        // merged file.
        if (!GetServizioStampa()->Stampa(unico, &errore)) {
            ViewMessaggio({QStringLiteral("Stampa non avviata: ") + unico, errore}, QString(), tmErrore);
            return false;
        }
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("StampaFileUnico"));
        return false;
    }
}

bool TPrnPDFForm::StampaFileSingoli() {
    // Declared outside the try so that the handler can say which document was being printed.
    QString documento;
    try {
        const QString stampante = GetNomeStampanteOAssente();
        LabelTitolo->setText(QStringLiteral("Lista File PDF (Attendere stampa in corso... su ") + stampante +
                             QStringLiteral(" )"));
        const int copie = SpinCopie->value();
        for (int r = 0; r < Griglia->rowCount(); ++r) {
            Avanzamento(r, QString());
            if (Griglia->item(r, colStampa)->checkState() != Qt::Checked) continue;
            documento = Documento(r);
            // Here each copy is a print start of its own: 2 documents in 3 copies make 6 starts,
            // document by document.
            for (int i = 1; i <= copie; ++i) {
                Avanzamento(-1, QStringLiteral("Stampa del file: ") + documento + QStringLiteral("  copia(") +
                                    QString::number(i) + u')');
                QString errore;
                // One failed start stops the whole printing: the rest would fail alike.
                if (!GetServizioStampa()->Stampa(documento, &errore)) {
                    ViewMessaggio({QStringLiteral("Stampa non avviata: ") + documento, errore}, QString(),
                                  tmErrore);
                    return false;
                }
            }
        }
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("StampaFileSingoli"), documento);
        return false;
    }
}

void TPrnPDFForm::Stampa() {
    // With nothing ticked it leaves before the progress bar appears.
    if (Selezionati() == 0) return;
    LabelStampante->setText(GetDescrizioneStampante());
    MostraProgresso(true);
    if (CheckUnico->isChecked())
        StampaFileUnico();
    else
        StampaFileSingoli();
    // The results of both ways are dropped: the bar is hidden and the header restored whether
    // printing started or not.
    MostraProgresso(false);
    TestataFineLavoro();
}

// Replaces the waiting title set by the merge and print steps and reads the printer again, so that
// the label and the tooltip show the current one.
void TPrnPDFForm::TestataFineLavoro() {
    const QString stampante = GetNomeStampanteOAssente();
    LabelTitolo->setText(QStringLiteral("Lista File PDF (Stampante predefinita: ") + stampante +
                         QStringLiteral(" )"));
    LabelStampante->setText(GetDescrizioneStampante());
    BtnStampa->Bottone->setToolTip(QStringLiteral("Stampa su ") + stampante);
}

void TPrnPDFForm::VisualizzaPDF() {
    const int r = Griglia->currentRow();
    // A double click on a row arrives here even when the button is disabled; testing the button
    // keeps an unticked row from being opened.
    if (!BtnVisualizza->Bottone->isEnabled() || r < 0) return;
    ApriFile(Documento(r));
}

void TPrnPDFForm::VisualizzaPDFUnico() {
    LabelStampante->setText(GetDescrizioneStampante());
    MostraProgresso(true);
    // The same merge as for printing, with the chosen number of copies and any blank pages, but
    // the result is opened instead of printed.
    const QString unico = CreaPDFUnico();
    if (!unico.isEmpty()) ApriFile(unico);
    MostraProgresso(false);
    TestataFineLavoro();
}

void TPrnPDFForm::CreaEmail() {
    const int r = Griglia->currentRow();
    if (!BtnEmail->Bottone->isEnabled() || r < 0) return;
    const QString codice = Griglia->item(r, colCodice)->text();
    // The address is looked up in the registry by the code shown in the row. If it comes back
    // empty, the message is prepared without a recipient.
    const QString indirizzo =
        SQLGetValoreCampo(GetNomeTabellaRes(0, 0), QStringLiteral("key1"), codice, QStringLiteral("email"),
                          TOpzioniLettura{QString(), false, TV_STRING})
            .toString()
            .trimmed();
    // The empty subject lets ComponiEmail make one from the file name, such as "Invio: a.pdf".
    MakeEmail(indirizzo, QString(), Documento(r), {});
}

void TPrnPDFForm::ApriCartella() {
    const int r = Griglia->currentRow();
    // The folder is that of the current row's document, so different rows may open different
    // folders.
    if (!BtnCartella->Bottone->isEnabled() || r < 0) return;
    // What a killed run left half-written is never offered as a file.
    PulisciFileParziali(QFileInfo(Documento(r)).absolutePath());
    ApriFile(QFileInfo(Documento(r)).absolutePath());
}

bool OpenPrnPDF(const QString& nomeFile) {
    // Checked before the window is built; a folder is refused as well as a missing file.
    if (!QFileInfo(nomeFile).isFile()) {
        ViewMessaggio({QStringLiteral("File non trovato: ") + nomeFile}, QString(), tmInformazione);
        return false;
    }
    try {
        // Lives on the stack for the length of the modal run. The parent may be null when no
        // window of the program is active.
        TPrnPDFForm form(nomeFile, QApplication::activeWindow());
        form.exec();
        // True means that the window was opened and closed, not that anything was printed.
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("OpenPrnPDF"), QStringLiteral("NomeFile: ") + nomeFile);
        return false;
    }
}

void RegistraPrnPDF() {
    // Lets code that knows only the hook open this window without depending on its class. It must
    // be registered before the hook is used, and the result of OpenPrnPDF is dropped.
    OpenPrnPDFHook = [](const QString& nomeFile) { OpenPrnPDF(nomeFile); };
}
