/*
 * Builds and runs a dialog that compares the downloaded lists of controls with the rows of a local
 * table and fetches the modules marked for download. LoadInfo must come first: it fills m_liste
 * and turns it into grid rows, and the other operations work from that grid, taking the code from
 * a row's text and looking its record up in m_liste. The text "Si" in the third column is the only
 * work list, written by LoadInfo and ResetControlliTelematici and consumed by
 * AggiornaControlliTelematici. Downloads keep the event loop running, so m_occupato guards against
 * a second operation and m_interrompi carries a stop request into the running one. Moving the
 * grid's current cell refreshes the detail panel.
 */
#include "filing/LibAggCtrlTelemForm.h"

#include "database/LibDBDataSet.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFinestreInAttesa.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibStringUtils.h"
#include "framework/LibUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString CAPTION = QStringLiteral("Aggiornamento controlli telematici");
const QString ATTENDERE = QStringLiteral("Attendere completamento operazioni");
const QString NON_RAGGIUNGIBILE = QStringLiteral("Server \"Agenzia Entrate\" non raggiungibile.");

// The field names of a detail half, in order, with their captions.
const char* const CAMPI_DETTAGLIO[][2] = {
    {"Descrizione", "Descrizione:"}, {"ClasseControllo", "Classe di controllo:"},
    {"Classe", "Classe:"},           {"NomeFileJar", "Nome file Jar:"},
    {"DataPubb", "Data pubb.:"},     {"Versione", "Versione:"},
    {"DataVer", "Data ver."},
};

// "yyyymmdd" as "dd/mm/yyyy"; other texts as they are.
QString DataTesto(const QString& aaaammgg) {
    // Takes the parts by position: "20240315" gives "15/03/2024". Characters after the eighth are
    // dropped, and a text shorter than eight, the empty one included, comes back unchanged.
    if (aaaammgg.length() < 8) return aaaammgg;
    return aaaammgg.mid(6, 2) + u'/' + aaaammgg.mid(4, 2) + u'/' + aaaammgg.left(4);
}

// "hhmmss" with ":" after its second and fourth digit.
QString OraTesto(const QString& hhmmss) {
    QString r = hhmmss;
    // The later position goes first, so that the earlier insertion does not shift it: "093015"
    // becomes "0930:15" and then "09:30:15". Four digits get one colon, "0930" to "09:30", and two
    // digits or fewer get none.
    if (r.length() > 4) r.insert(4, u':');
    if (r.length() > 2) r.insert(2, u':');
    return r;
}

// Reads from the row the table is currently on, so the caller must have located it first. A column
// the table does not have yields an empty text instead of an error.
QString ValoreRiga(TDataSet* t, const char* campo) {
    TField* f = t->FindField(QString::fromLatin1(campo));
    return f ? f->AsString().trimmed() : QString();
}

} // namespace

TAggCtrlTelemForm::TAggCtrlTelemForm(TDataSet* tabella, QWidget* parent)
    : QDialog(parent), m_tabella(tabella) {
    setObjectName(QStringLiteral("AggCtrlTelemForm"));
    setWindowTitle(CAPTION);
    resize(900, 600);
    auto* l = new QVBoxLayout(this);
    auto* barra = new QHBoxLayout;
    // Adds the button to the layout the group already has, so setLayout must be called on a group
    // before its first button is made.
    auto bottone = [&](QGroupBox* g, const char* nome, const QString& testo) {
        auto* b = new QPushButton(testo, g);
        b->setObjectName(QString::fromLatin1(nome));
        g->layout()->addWidget(b);
        return b;
    };
    auto* agg = new QGroupBox(QStringLiteral("Aggiornamenti"), this);
    agg->setLayout(new QHBoxLayout);
    ButtonVerifica = bottone(agg, "ButtonVerifica", QStringLiteral("Verifica"));
    ButtonAggiorna = bottone(agg, "ButtonAggiorna", QStringLiteral("Aggiorna"));
    auto* altro = new QGroupBox(QStringLiteral("Altro"), this);
    altro->setLayout(new QHBoxLayout);
    ButtonApriFileControlli =
        bottone(altro, "ButtonApriFileControlli", QStringLiteral("Apri file controlli"));
    ButtonApriFileIndice = bottone(altro, "ButtonApriFileIndice", QStringLiteral("Apri file indice"));
    ButtonEliminaControllo = bottone(altro, "ButtonEliminaControllo", QStringLiteral("Elimina controllo"));
    ButtonApriCartella = bottone(altro, "ButtonApriCartella", QStringLiteral("Apri cartella controlli"));
    ButtonRiscarica = bottone(altro, "ButtonRiscarica", QStringLiteral("Riscarica controlli"));
    barra->addWidget(agg);
    barra->addWidget(altro);
    barra->addStretch(1);
    l->addLayout(barra);

    auto* elenco = new QGroupBox(QStringLiteral("Elenco controlli telematici"), this);
    auto* le = new QVBoxLayout(elenco);
    Grid = new QTableWidget(0, 4, elenco);
    Grid->setObjectName(QStringLiteral("GridControlli"));
    Grid->setHorizontalHeaderLabels({QStringLiteral("Codice"), QStringLiteral("Descrizione"),
                                     QStringLiteral("Da aggiornare"), QStringLiteral("Stato")});
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The cells are read back as data, the code to find a record and "Si" to decide a download, so
    // the user must not be able to type in them.
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->horizontalHeader()->setStretchLastSection(true);
    le->addWidget(Grid);
    // The stretch factor of 1 gives the grid the spare height when the window grows; the detail
    // panel and the status line have none.
    l->addWidget(elenco, 1);

    auto* dettaglio = new QGroupBox(QStringLiteral("Dettaglio controllo telematico"), this);
    auto* ld = new QHBoxLayout(dettaglio);
    for (const bool locale : {true, false}) {
        auto* meta =
            new QGroupBox(locale ? QStringLiteral("Locale") : QStringLiteral("Dsiponibile"), dettaglio);
        auto* f = new QFormLayout(meta);
        for (const auto& c : CAMPI_DETTAGLIO) {
            auto* v = new QLabel(meta);
            // The object name is the key by which Dettaglio finds the label again: side prefix
            // plus field name, as in "LocaleVersione" or "DisponibileVersione". The group's
            // visible title plays no part in it.
            v->setObjectName((locale ? QStringLiteral("Locale") : QStringLiteral("Disponibile")) +
                             QString::fromLatin1(c[0]));
            v->setTextInteractionFlags(Qt::TextSelectableByMouse);
            f->addRow(QString::fromUtf8(c[1]), v);
        }
        ld->addWidget(meta);
    }
    l->addWidget(dettaglio);
    LabelStato = new QLabel(this);
    LabelStato->setObjectName(QStringLiteral("LabelStato"));
    l->addWidget(LabelStato);

    connect(ButtonVerifica, &QPushButton::clicked, this, &TAggCtrlTelemForm::LoadInfo);
    connect(ButtonAggiorna, &QPushButton::clicked, this, &TAggCtrlTelemForm::AggiornaControlliTelematici);
    connect(ButtonRiscarica, &QPushButton::clicked, this, &TAggCtrlTelemForm::ResetControlliTelematici);
    connect(ButtonEliminaControllo, &QPushButton::clicked, this, &TAggCtrlTelemForm::EliminaControllo);
    // The path is read from m_liste at the moment of the click, so the button follows the latest
    // load rather than the state at construction.
    connect(ButtonApriFileControlli, &QPushButton::clicked, this,
            [this] { ApriFile(m_liste.NomeFileControlli); });
    connect(ButtonApriFileIndice, &QPushButton::clicked, this, [this] { ApriFile(m_liste.NomeFileIndice); });
    connect(ButtonApriCartella, &QPushButton::clicked, this,
            [] { ApriFile(PrgConf.Dirs.ControlliTelematici); });
    // Fires for moves made by code as well as by the user, which is how LoadInfo and the update
    // loop refresh the details without calling AggiornaDettaglio for each row.
    connect(Grid, &QTableWidget::currentCellChanged, this, [this] { AggiornaDettaglio(); });
}

void TAggCtrlTelemForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog that is hidden and shown again gets another show event. The flag is set before the
    // load is queued, so the automatic load happens once and later ones need the button.
    if (m_caricato) return;
    m_caricato = true;
    // Loaded once the window is on screen, so that the user sees the progress.
    FinestreInAttesa::Rinvia(this, [this] { LoadInfo(); });
}

void TAggCtrlTelemForm::reject() {
    // Esc and the window's close button both end up here in a QDialog. Closing is refused while an
    // update runs, because AggiornaControlliTelematici is still on the call stack and goes on
    // using the grid, the buttons and the table.
    if (m_occupato) {
        ViewMessaggio({ATTENDERE}, CAPTION);
        return;
    }
    QDialog::reject();
}

QLabel* TAggCtrlTelemForm::Dettaglio(bool locale, const QString& nome) const {
    // Searches the children by type and exact object name and gives null if none matches.
    // AggiornaDettaglio uses most results unchecked, so the names it passes must stay in step with
    // CAMPI_DETTAGLIO.
    return findChild<QLabel*>((locale ? QStringLiteral("Locale") : QStringLiteral("Disponibile")) + nome);
}

void TAggCtrlTelemForm::SetStato(int riga, const QString& testo) {
    // Lets callers pass currentRow() directly: it is -1 when no cell is current, and then nothing
    // is written.
    if (riga < 0 || riga >= Grid->rowCount()) return;
    // The table owns its items and deletes the one being replaced, so a new item for each status
    // text does not leak.
    Grid->setItem(riga, colStato, new QTableWidgetItem(testo));
}

bool TAggCtrlTelemForm::GetRecordControllo(const QString& codice, TRecordControllo& record) const {
    return m_liste.CercaControllo(codice, record);
}

void TAggCtrlTelemForm::LoadInfo() {
    if (m_occupato) {
        ViewMessaggio({ATTENDERE}, CAPTION);
        return;
    }
    try {
        Grid->setRowCount(0);
        // Drops the previous links, file names and records along with the rows, so a load that
        // stops halfway cannot leave old records behind an empty grid.
        m_liste = TListeControlli();
        // Shared ending for the early returns and for success. Making the first row current also
        // fills the detail panel through currentCellChanged; after a failed load there is no row
        // to select and the total reads 0.
        const auto fine = [this] {
            if (Grid->rowCount() > 0) Grid->setCurrentCell(0, colCodice);
            LabelStato->setText(QStringLiteral("Totale controlli: ") + QString::number(Grid->rowCount()));
        };
        LabelStato->setText(QStringLiteral("Download file gestione controlli telematici in corso..."));
        QString mancante;
        // On failure, mancante tells which link was not found. Only "LinkIndice" selects the
        // message about the index; any other value, an empty one included, gives the message about
        // the controls.
        if (!LeggiFileGestioneControlli(m_liste, 0, &mancante)) {
            const QString prima = mancante == QStringLiteral("LinkIndice")
                                      ? QStringLiteral("Url indice controlli telematici non trovato")
                                      : QStringLiteral("Url controlli telematici non trovato");
            ViewMessaggio(
                {prima, QStringLiteral("Impossibile scaricare il file: ") + NOME_FILE_GESTIONE_CONTROLLI},
                CAPTION);
            fine();
            return;
        }
        // Taken only after the management file has been read, since m_liste was emptied above.
        // Both list downloads use this same value.
        const TOrigineAmmessa origine = m_liste.Origine();
        const auto scarica = [&](const QString& link, const QString& nomeFile, QStringList& righe) {
            LabelStato->setText(QStringLiteral("Download file \"") + QFileInfo(nomeFile).fileName() +
                                QStringLiteral("\" in corso..."));
            return ScaricaListaControlli(link, nomeFile, origine, righe);
        };
        if (!scarica(m_liste.LinkControlli, m_liste.NomeFileControlli, m_liste.Controlli)) {
            fine();
            return;
        }
        // The download can succeed and still bring content that is not a list. The rows are built
        // from this list, so the load ends here, and the rejected lines are cleared to keep them
        // out of m_liste.
        if (!ListaControlliValida(m_liste.Controlli)) {
            ViewMessaggio({NON_RAGGIUNGIBILE}, CAPTION);
            m_liste.Controlli.clear();
            m_liste.Indice.clear();
            fine();
            return;
        }
        // A failed download of the index ends the load with no rows, unlike an index that arrives
        // but is not valid, which is only emptied below.
        if (!scarica(m_liste.LinkIndice, m_liste.NomeFileIndice, m_liste.Indice)) {
            fine();
            return;
        }
        if (!ListaControlliValida(m_liste.Indice)) {
            // The supplies are still listed, without the index's data.
            ViewMessaggio({NON_RAGGIUNGIBILE}, CAPTION);
            m_liste.Indice.clear();
        }
        LabelStato->clear();
        // Must follow the last change to the two lists, the clearing of a rejected index included,
        // and precede the loop, which reads ControlliValidi and looks up the index.
        m_liste.Indicizza();
        for (const TRecordControllo& c : m_liste.ControlliValidi) {
            // An excluded supply gets no row, and since the update and the deletion start from
            // rows, this window does not act on it.
            if (m_liste.IsEscluso(c.CodiceFornitura)) continue;
            const TRecordIndice ind = m_liste.CercaIndice(c.CodiceFornitura);
            const int r = Grid->rowCount();
            Grid->insertRow(r);
            Grid->setItem(r, colCodice, new QTableWidgetItem(c.CodiceFornitura));
            Grid->setItem(r, colDescrizione, new QTableWidgetItem(c.Descrizione));
            // The update loop compares this cell with exactly "Si", so changing the text here
            // means changing it there and in ResetControlliTelematici. Anything else, such as the
            // empty text, means nothing to download.
            Grid->setItem(r, colDaAggiornare,
                          new QTableWidgetItem(ControlloDaAggiornare(c, ind, m_tabella, true)
                                                   ? QStringLiteral("Si")
                                                   : QString()));
            Grid->setItem(r, colStato, new QTableWidgetItem(QString()));
        }
        fine();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("LoadInfo"));
    }
}

void TAggCtrlTelemForm::AggiornaDettaglio() {
    try {
        // Both halves are blanked first, because each source below fills its labels only if it has
        // the supply. Without this, values of the previously selected row would remain.
        for (const bool locale : {true, false})
            for (const auto& c : CAMPI_DETTAGLIO)
                if (QLabel* v = Dettaglio(locale, QString::fromLatin1(c[0]))) v->clear();
        const int riga = Grid->currentRow();
        if (riga < 0 || !Grid->item(riga, colCodice)) return;
        const QString codice = Grid->item(riga, colCodice)->text();
        TRecordControllo c;
        if (GetRecordControllo(codice, c)) {
            Dettaglio(false, QStringLiteral("Descrizione"))->setText(c.Descrizione);
            Dettaglio(false, QStringLiteral("Classe"))->setText(c.MainDiagnostico);
            Dettaglio(false, QStringLiteral("ClasseControllo"))->setText(c.MainControllo);
            Dettaglio(false, QStringLiteral("NomeFileJar"))->setText(c.NomeFileJar1 + u';' + c.NomeFileJar2);
        }
        const TRecordIndice ind = m_liste.CercaIndice(codice);
        // An empty code marks a supply the index does not have. When it is there, its jar names
        // replace those just written from the list of controls, so this block has to come second.
        if (!ind.CodiceFornitura.isEmpty()) {
            Dettaglio(false, QStringLiteral("NomeFileJar"))
                ->setText(ind.NomeFileJar1 + u';' + ind.NomeFileJar2);
            Dettaglio(false, QStringLiteral("DataPubb"))
                ->setText(DataTesto(ind.DataPubblicazione) + u' ' + OraTesto(ind.OraPubblicazione));
            Dettaglio(false, QStringLiteral("DataVer"))->setText(DataTesto(ind.DataVersione));
            Dettaglio(false, QStringLiteral("Versione"))->setText(ind.Versione);
        }
        // Locate moves the table to the matching row, and the ValoreRiga calls below read that
        // row. With no table or no match the local half stays blank.
        if (m_tabella && m_tabella->Locate({QStringLiteral("key1")}, {codice}, loCaseInsensitive)) {
            const QString pubblica = ValoreRiga(m_tabella, "datapubblica");
            Dettaglio(true, QStringLiteral("Descrizione"))->setText(ValoreRiga(m_tabella, "descrizione"));
            Dettaglio(true, QStringLiteral("Classe"))->setText(ValoreRiga(m_tabella, "classevisualizza"));
            Dettaglio(true, QStringLiteral("ClasseControllo"))
                ->setText(ValoreRiga(m_tabella, "classecontrollo"));
            Dettaglio(true, QStringLiteral("NomeFileJar"))->setText(ValoreRiga(m_tabella, "nomejar"));
            // The column holds date and time in one text, split after eight characters:
            // "20240315093015" is shown as "15/03/2024 09:30:15".
            Dettaglio(true, QStringLiteral("DataPubb"))
                ->setText(DataTesto(pubblica.left(8)) + u' ' + OraTesto(pubblica.mid(8)));
            Dettaglio(true, QStringLiteral("DataVer"))
                ->setText(DataTesto(ValoreRiga(m_tabella, "dataversione")));
            Dettaglio(true, QStringLiteral("Versione"))->setText(ValoreRiga(m_tabella, "versione"));
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AggiornaDettaglio"));
    }
}

// Called back during a download; 0 lets it go on and -1 asks it to stop. It reports on the current
// row, which the update loop sets before each download.
int TAggCtrlTelemForm::ProgressoControlli(const QString& nomeFile, int32_t ricevuti, int32_t dimensione) {
    const int riga = Grid->currentRow();
    const QString nome = QFileInfo(nomeFile).fileName();
    const int percentuale = CalcolaPercentuale(dimensione, ricevuti);
    // The status is rewritten only when the percentage rises, so many small blocks within the same
    // percent do not redraw the cell. Starting from -1 lets 0% be shown too.
    if (percentuale > m_prevProgress && riga >= 0) {
        m_prevProgress = percentuale;
        // Negative counts are raised to 0 before the cast, since -1 as uint64_t would read as
        // 18446744073709551615 bytes.
        SetStato(riga, QStringLiteral("Download file: \"") + nome + QStringLiteral("\" ") +
                           QString::number(percentuale) + QStringLiteral("%") +
                           QStringLiteral(" - Dimensione: ") +
                           FormattaDimensione(static_cast<uint64_t>(std::max(dimensione, 0))) +
                           QStringLiteral(" - Ricevuti: ") +
                           FormattaDimensione(static_cast<uint64_t>(std::max(ricevuti, 0))));
    }
    ++m_countInterrompi;
    // The download runs its own event loop, so "Interrompi" is seen at once.
    if (m_interrompi) {
        SetStato(riga, QStringLiteral("Download file: \"") + nome + QStringLiteral("\" Interrotto"));
        return -1;
    }
    return 0;
}

void TAggCtrlTelemForm::AggiornaControlliTelematici() {
    if (Grid->rowCount() == 0) LoadInfo();
    if (Grid->rowCount() == 0) return;
    // Reached by a second click while the first call is still inside a download. This inner call
    // only raises the flag after a "Si" and returns; the outer call notices it in
    // ProgressoControlli or between rows and does the stopping.
    if (m_occupato) {
        if (ViewQueryMessaggio(QStringLiteral("Interrompere l'operazione corrente?"), CAPTION, tmConferma,
                               {tbSi, tbNo}, tbNo) == mrYes)
            m_interrompi = true;
        return;
    }
    m_interrompi = false;
    m_occupato = true;
    ButtonAggiorna->setText(QStringLiteral("Interrompi"));
    bool completato = false;
    try {
        const TOrigineAmmessa origine = m_liste.Origine();
        for (int r = 0; r < Grid->rowCount(); ++r)
            SetStato(r, QString());
        // Assumed complete until an early exit from the loop says otherwise. Rows skipped because
        // they are not marked leave it true, while an exception jumps past the closing message
        // altogether.
        completato = true;
        for (int r = 0; r < Grid->rowCount(); ++r) {
            // Must precede the download: ProgressoControlli writes its status to the current row.
            // It also shows this supply's details.
            Grid->setCurrentCell(r, colCodice);
            if (m_interrompi) {
                completato = false;
                break;
            }
            if (!Grid->item(r, colDaAggiornare) ||
                Grid->item(r, colDaAggiornare)->text() != QStringLiteral("Si"))
                continue;
            TRecordControllo c;
            if (!GetRecordControllo(Grid->item(r, colCodice)->text(), c)) continue;
            const TRecordIndice ind = m_liste.CercaIndice(c.CodiceFornitura);
            // Resets the threshold for each supply; otherwise a row following one that reached 100
            // would never show its progress.
            m_prevProgress = -1;
            QStringList jar;
            QString link;
            const TEsitoAggiornaControllo esito = AggiornaControllo(
                c, ind, m_tabella, origine,
                [this](const QString& n, int32_t p, int32_t m) { return ProgressoControlli(n, p, m); }, jar,
                &link);
            // Names the files from the index if it has this supply, otherwise from the list of
            // controls. Trimming removes the spare blank when one of the two names is empty.
            const bool conIndice = ind.CodiceFornitura.compare(c.CodiceFornitura, Qt::CaseInsensitive) == 0;
            const QString nomi = conIndice ? (ind.NomeFileJar1 + u' ' + ind.NomeFileJar2).trimmed()
                                           : (c.NomeFileJar1 + u' ' + c.NomeFileJar2).trimmed();
            if (esito == acCompletato) {
                SetStato(r, QStringLiteral("Download completato ") + nomi);
                // Removing the mark keeps a later run from downloading this supply again. Rows
                // that failed or were not reached keep "Si" and are tried next time.
                Grid->setItem(r, colDaAggiornare, new QTableWidgetItem(QString()));
            } else if (esito == acInterrotto) {
                // No status is set here, because ProgressoControlli has already written
                // "Interrotto" when it returned -1.
                completato = false;
                break;
            } else if (esito == acScritturaFallita) {
                SetStato(r, QStringLiteral("Download non disponibile: riprovare più tardi ") + nomi);
                completato = false;
                break;
            } else {
                SetStato(r, QStringLiteral("Download non disponibile: riprovare più tardi ") + nomi);
                // Only a failed download brings up the question. The remaining outcomes leave
                // their status text and the loop moves on.
                if (esito == acDownloadFallito &&
                    ViewQueryMessaggioRighe({QStringLiteral("Impossibile effettuare il download del file:"),
                                             link, QStringLiteral("Continuare con l'operazione")},
                                            CAPTION, tmConferma, {tbSi, tbNo}, tbSi) != mrYes) {
                    completato = false;
                    break;
                }
            }
            // Catches a stop requested after the last progress call of this download. On the final
            // row the check at the top of the loop is not reached again, so this one keeps the
            // completion message from appearing.
            if (m_interrompi) {
                completato = false;
                break;
            }
        }
        if (completato)
            ViewMessaggio({QStringLiteral("Aggiornamento controlli telematici completato")}, CAPTION);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AggiornaControlliTelematici"));
    }
    // Placed after the catch so that it runs after an exception too; with m_occupato left true the
    // dialog would refuse to close and to start other operations.
    m_interrompi = false;
    m_occupato = false;
    ButtonAggiorna->setText(QStringLiteral("Aggiorna"));
    // The current row may not have changed since its download, so no signal would refresh the
    // local half; this reads the table again.
    AggiornaDettaglio();
}

void TAggCtrlTelemForm::ResetControlliTelematici() {
    if (m_occupato) {
        ViewMessaggio({ATTENDERE}, CAPTION);
        return;
    }
    try {
        if (ViewQueryMessaggioRighe(
                {QStringLiteral("Attenzione: verranno riscaricati tutti i controlli telematici."), QString(),
                 QStringLiteral("Procedere con l'operazione?")},
                CAPTION, tmConferma, {tbSi, tbNo}, tbNo) != mrYes)
            return;
        // Every supply is marked for a new download; the modules in use stay
        // in place until their replacements have arrived whole.
        if (Grid->rowCount() == 0) LoadInfo();
        // Only marks the rows, whatever the earlier comparison found; the download starts with
        // "Aggiorna". A new LoadInfo rebuilds the grid and with it the marks, so these are lost if
        // "Verifica" is pressed first.
        for (int r = 0; r < Grid->rowCount(); ++r) {
            Grid->setItem(r, colDaAggiornare, new QTableWidgetItem(QStringLiteral("Si")));
            SetStato(r, QString());
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ResetControlliTelematici"));
    }
}

// Removes files only; the supply's row in the table is not touched here. The other operations are
// kept out by the same busy check, so a module is not deleted while an update is running.
void TAggCtrlTelemForm::EliminaControllo() {
    if (m_occupato) {
        ViewMessaggio({ATTENDERE}, CAPTION);
        return;
    }
    const int riga = Grid->currentRow();
    if (riga < 0 || !Grid->item(riga, colCodice)) return;
    if (ViewQueryMessaggioRighe(
            {QStringLiteral("Attenzione: il controllo "), Grid->item(riga, colDescrizione)->text(),
             QStringLiteral("verrà cancellato."), QStringLiteral("Procedere con l'operazione?")},
            CAPTION, tmConferma, {tbSi, tbNo}, tbNo) == mrNo)
        return;
    // The jar names come from the record in m_liste, since the grid does not hold them. A name
    // that gives no path is skipped, and if there is no record nothing is deleted.
    TRecordControllo c;
    if (GetRecordControllo(Grid->item(riga, colCodice)->text(), c))
        for (const QString& n : {c.NomeFileJar1, c.NomeFileJar2})
            if (const QString percorso = PercorsoModuloControllo(n); !percorso.isEmpty())
                QFile::remove(percorso);
    // Downloads the lists again and recomputes the marks against the files now on disk. The
    // selection goes back to the first row.
    LoadInfo();
}
