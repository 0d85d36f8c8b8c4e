/*
 * Shows the agency's receipts in two modal windows, reading straight from the ".rel" files on
 * disk. The first lists one row per file, built from the file's header. A double click there finds
 * the file behind the selected row and opens the second window, which lists the detail records
 * inside it. Both windows fill their list at their first show, not in the constructor. The list
 * window keeps the folder it scanned in CartellaRicevute, and opening a row depends on that value,
 * so the scan must come first.
 */
#include "filing/LibStatoInvii.h"

#include "filing/LibDesktopTelematico.h"
#include "filing/LibRicevute.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Both windows build their list here, so a change affects the two alike, including the object name
// they share.
QTreeWidget* CreaLista(QWidget* parent, const QStringList& colonne) {
    auto* l = new QTreeWidget(parent);
    l->setObjectName(QStringLiteral("AdvListView1"));
    l->setRootIsDecorated(false);
    l->setColumnCount(int(colonne.size()));
    l->setHeaderLabels(colonne);
    l->setSelectionBehavior(QAbstractItemView::SelectRows);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->setSortingEnabled(true);
    // Column -1 leaves the list without a sort indicator, so rows stay in the order they were
    // added until the user clicks a header.
    l->sortByColumn(-1, Qt::AscendingOrder);
    return l;
}

// The title is scaled from the label's own font, so it follows the application's font size: 10
// points become 14.
QLabel* Intestazione(QWidget* parent, const QString& testo) {
    auto* l = new QLabel(testo, parent);
    l->setObjectName(QStringLiteral("LabelHeader"));
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    l->setFont(f);
    return l;
}

} // namespace

// An empty result tells the caller that no agency folder is known. The subfolder is appended
// without a separator, so the path received must already end with one.
QString CartellaRicevuteAgenzia() {
    QString cartella;
    GetPathSTelematico(cartella);
    return cartella.isEmpty() ? QString() : cartella + QStringLiteral("documenti/ricevute/");
}

// Returns the cells in the column order of the TFormInvii list. The first cell is more than
// display text: ApriSelezionata compares it with the names on disk, so both sides must keep the
// same upper-casing.
QStringList RigaStatoInvio(const QString& percorso) {
    const QString nome = QFileInfo(percorso).fileName().toUpper();
    // The header readers return nothing below 2002 bytes, so the size is tested first: 2001 bytes
    // gives an incomplete row, 2002 is read. A file that has vanished since the scan has size 0
    // and also lands here.
    if (QFileInfo(percorso).size() < LUNGHEZZA_RICEVUTA_BREVE)
        return {nome, QStringLiteral("FILE INCOMPLETO"), QString(), QString()};
    QString dataOra;
    QString esito;
    LeggiEsitoRicevuta(percorso, dataOra, esito);
    return {nome, esito, LeggiCodiceFornituraRicevuta(percorso), dataOra};
}

TFormInvii::TFormInvii(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormInvii"));
    setWindowTitle(PrgConf.AppInfo.Titolo);
    auto* v = new QVBoxLayout(this);
    LabelHeader = Intestazione(this, QStringLiteral("Stato invii"));
    v->addWidget(LabelHeader);
    auto* versione = new QLabel(QStringLiteral("Ver. 04.1"), this);
    versione->setObjectName(QStringLiteral("LabelVersione"));
    v->addWidget(versione);
    AdvListView1 = CreaLista(this, {QStringLiteral("Nome file"), QStringLiteral("Stato del file"),
                                    QStringLiteral("Cod. fornitura"), QStringLiteral("Data/Ora Invio")});
    AdvListView1->setColumnWidth(0, 220);
    AdvListView1->setColumnWidth(1, 140);
    AdvListView1->setColumnWidth(2, 110);
    v->addWidget(AdvListView1, 1);
    LabelAvviso = new QLabel(this);
    LabelAvviso->setObjectName(QStringLiteral("LabelAvviso"));
    LabelAvviso->setWordWrap(true);
    v->addWidget(LabelAvviso);
    // The clicked item is ignored: ApriSelezionata works from the selection, which is limited to a
    // single row.
    connect(AdvListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ApriSelezionata(); });
    resize(640, 420);
}

void TFormInvii::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window can receive several show events, so the flag limits loading to the first. It is set
    // before Carica so that a show event arriving during the load cannot start a second one.
    if (!m_caricato) {
        m_caricato = true;
        Carica();
    }
}

// Clears the rows, folder and notice first, so that no early return or exception leaves data of a
// previous load behind. CartellaRicevute must end with a separator, because the file pattern is
// appended to it directly.
void TFormInvii::Carica() {
    AdvListView1->clear();
    CartellaRicevute.clear();
    LabelAvviso->clear();
    try {
        CartellaRicevute = CartellaRicevuteAgenzia();
        // Without the agency program's registration, the receipts are in the
        // user folder of its filing client, as for the receipts import.
        if (CartellaRicevute.isEmpty()) {
            QString utente;
            QString percorso;
            if (GetPathDaDesktopTelematico(utente, percorso) && !percorso.isEmpty())
                CartellaRicevute = percorso + CARTELLA_RICEVUTE;
        }
        if (CartellaRicevute.isEmpty()) {
            LabelAvviso->setText(QStringLiteral(
                "Cartella delle ricevute non trovata: indicare l'utente e la cartella di \"Desktop "
                "Telematico\" per vedere lo stato degli invii."));
            return;
        }
        if (!QFileInfo(CartellaRicevute).isDir()) {
            LabelAvviso->setText(QStringLiteral("La cartella delle ricevute non esiste: ") +
                                 QDir::toNativeSeparators(CartellaRicevute));
            return;
        }
        for (const QString& file : GetListaFile(CartellaRicevute + QStringLiteral("*.rel")))
            new QTreeWidgetItem(AdvListView1, RigaStatoInvio(file));
        if (AdvListView1->topLevelItemCount() == 0)
            LabelAvviso->setText(QStringLiteral("Nessuna ricevuta nella cartella ") +
                                 QDir::toNativeSeparators(CartellaRicevute));
    } catch (...) {
        // Rows added before the exception stay in the list.
        SegnalaEccezione(QStringLiteral("Stato invii"));
    }
}

void TFormInvii::ApriSelezionata() {
    const QList<QTreeWidgetItem*> sel = AdvListView1->selectedItems();
    if (sel.isEmpty() || CartellaRicevute.isEmpty()) return;
    // The list shows names in upper case: open the file as it is named on disk.
    const QString nome = sel.first()->text(0);
    // This upper-case path remains in use when no file on disk matches any more; the detail window
    // then reports the error if it cannot open it. If several names differ only in case, the last
    // one found wins.
    QString percorso = CartellaRicevute + nome;
    for (const QString& file : GetListaFile(CartellaRicevute + QStringLiteral("*.rel")))
        if (QFileInfo(file).fileName().toUpper() == nome) percorso = file;
    ApriDettaglioRicevute(percorso);
}

TFormDettaglioRicevute::TFormDettaglioRicevute(const QString& percorso, QWidget* parent)
    : QDialog(parent), m_percorso(percorso) {
    setObjectName(QStringLiteral("FormDettaglioRicevute"));
    setWindowTitle(PrgConf.AppInfo.Titolo);
    auto* v = new QVBoxLayout(this);
    LabelHeader = Intestazione(this, QStringLiteral("Dettaglio ricevute"));
    v->addWidget(LabelHeader);
    AdvListView1 = CreaLista(this, {QStringLiteral("Codice fiscale"), QStringLiteral("Cognome/Nome"),
                                    QStringLiteral("Stato della dichiarazione")});
    AdvListView1->setColumnWidth(0, 170);
    AdvListView1->setColumnWidth(1, 280);
    AdvListView1->setColumnWidth(2, 232);
    v->addWidget(AdvListView1, 1);
    resize(720, 420);
}

void TFormDettaglioRicevute::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_caricato) {
        m_caricato = true;
        Carica();
    }
}

void TFormDettaglioRicevute::Carica() {
    AdvListView1->clear();
    QFile f(m_percorso);
    if (!f.open(QIODevice::ReadOnly)) {
        // Thrown and caught on the spot so that SegnalaEccezione runs inside a handler with a
        // current exception, as it does in the list window.
        try {
            throw EInOutError(QStringLiteral("Impossibile aprire il file ") + m_percorso +
                              QStringLiteral(": ") + f.errorString());
        } catch (...) {
            SegnalaEccezione(QStringLiteral("Dettaglio ricevute"), m_percorso);
        }
        return;
    }
    const qint64 record = f.size() / LUNGHEZZA_RICEVUTA;
    // Record 0 is the header, so the details start at 1. With 7506 bytes there are 3 records, and
    // the loop reads those at offsets 2502 and 5004.
    for (qint64 i = 1; i < record; ++i) {
        f.seek(i * LUNGHEZZA_RICEVUTA);
        const QByteArray r = f.read(LUNGHEZZA_RICEVUTA);
        if (r.size() < LUNGHEZZA_RICEVUTA) break;
        // Positions are 1-based, so 18 is the byte at index 17. "R" and "Q" become texts below,
        // while any other character is shown as it is.
        const QString esito = CampoRecordRicevuta(r, 18, 1);
        new QTreeWidgetItem(AdvListView1,
                            {CampoRecordRicevuta(r, 39, 16), CampoRecordRicevuta(r, 247, 60),
                             esito == QStringLiteral("R")   ? QStringLiteral("DICHIARAZIONE ACCOLTA")
                             : esito == QStringLiteral("Q") ? QStringLiteral("DICHIARAZIONE RESPINTA")
                                                            : esito});
    }
}

void ApriStatoInvii() {
    TFormInvii form;
    CentraFinestra(&form);
    form.exec();
}

// Blocks until the window is closed; when called from a double click, the list window stays open
// underneath.
void ApriDettaglioRicevute(const QString& percorso) {
    TFormDettaglioRicevute form(percorso);
    CentraFinestra(&form);
    form.exec();
}
