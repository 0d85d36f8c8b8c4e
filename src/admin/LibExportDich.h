#pragma once
// Export of returns to XML table files: for the ticked taxpayers, their rows
// of every data table of the database go into one folder, one file per table
// named "2025" + program code + "@" + table + ".xml" (the XML table files of
// the database layer). The registry rows (table ids 0 and 500) of the
// exported codes, and of every other code the exported rows name, come last.
// The import of returns reads such a folder back.
//
// The window "Esportazione dichiaranti" (TEsportaDichForm) lists the returns
// whose code the central registry holds and runs the export on the ticked
// ones; the routines below do the work without a window.

#include "database/LibDBTipi.h"

#include "framework/LibInsiemeIntero.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QGroupBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// How a long operation of these windows ended.
enum TEsitoOperazione { eoCompletata, eoInterrotta, eoFallita };

// The hearing of a long operation: a text, a position and a maximum; false
// asks it to stop before its next step.
using TAvanzamento = std::function<bool(const QString& testo, int posizione, int massimo)>;

// "2025" + PrgConf.AppInfo.Sigla + "@": the start of this program's export file names.
QString PrefissoFileEsportazione();
// A table's file in an export folder: the prefix, the table's name (whatever
// the database names it) and ".xml", through NomeFileDaTesto. Raises an
// Exception ("Nome di file non valido") when it gives no name.
QString PercorsoFileEsportazione(const QString& cartella, const QString& nomeTabella);
// Deletes the folder's ".xml" files whose name holds the prefix; those of
// other programs and years stay.
void CancellaFileEsportazione(const QString& cartella);
// Brings the folder to one whole export: one cut off while it took the
// place of the earlier one is completed, an unfinished one dropped. Throws
// EInOutError when a step fails, or when an export to the folder is under
// way here or on another workstation. Called before the folder is read;
// what it returns holds the export as it is (no other export replaces it)
// for as long as it is kept.
std::unique_ptr<TLetturaInsiemeIntero> RecuperaEsportazione(const QString& cartella);
// Whether a table takes part: not the two registry tables, not a system table
// of the definitions; a name with "2025" does, one with an earlier year
// (2002..2024) does not, any other does.
bool IsTabellaDaEsportare(const QString& nomeTabella, const QString& nomeTabellaAU,
                          const QString& nomeTabellaAUAltro);
// Whether the columns hold "key1" as text.
bool EsisteCampoKey1(const TListaCampiDef& lista);

// A return of the list: its code, surname and first name.
struct TDichiaranteElenco {
    QString Key1;
    QString Cognome;
    QString Nome;
};
// The returns of the front page (PrgConf.SelDich.IdRes) in surname order;
// those whose code the central registry lacks go to rifiutati as the window
// lists them. False after a report when the tables cannot be read.
bool LeggiDichiarantiDaEsportare(std::vector<TDichiaranteElenco>& elenco, QStringList& rifiutati,
                                 const TAvanzamento& avanza = {});

// The export of the codes into the folder (which must exist): one file per
// table with rows of the codes, then the two registry files, written beside
// the folder's earlier export, which they replace whole only once every file
// is written (LibInsiemeIntero.h). A failure is reported and stops after the
// table concerned; a stop asked through avanza takes effect before the next
// table; either leaves the earlier export as it was.
TEsitoOperazione EsportaDichiaranti(const QStringList& codici, const QString& cartella,
                                    const TAvanzamento& avanza = {});
// The trace row of an export or import: the key prefix ("EsportaDich_",
// "ImportaDich_") and the moment's 14 digits; the text names program, user
// and computer.
void ScriviTraceOperazioneDich(const QString& prefisso);

// What the two windows of returns share.
// The folder with a trailing delimiter (an empty one stays empty).
QString ConDelimitatore(const QString& cartella);
// The checks of the action buttons on PrgConf.Dirs.ImpExpDich ("Percorso non
// assegnato", "Percorso non trovato"); true when it can be used, and then
// stored back with its delimiter.
bool ControllaCartellaDich();
// "Seleziona percorso": true when an existing folder was chosen and became
// PrgConf.Dirs.ImpExpDich.
bool ScegliCartellaDich(const QString& titolo);
QPushButton* BottoneDich(const QString& testo, const QString& nome, QWidget* parent);
QGroupBox* GruppoDich(const QString& titolo, const std::vector<QWidget*>& elementi, QWidget* parent);
int ContaSpuntati(const QTreeWidget* lista);
void SpuntaTutti(QTreeWidget* lista, bool seleziona);
// The question asked when the action button is pressed during a run: true
// when the user chose "Fine".
bool ChiediSeInterrompere();

// The window of a list of returns that both windows share: the list with
// its tick column and the folder it works on, the counts below it and the
// three buttons of selection and folder; a run in progress keeps it open.
class TFinestraDichiaranti : public QDialog {
    Q_OBJECT
public:
    virtual void LoadDichiaranti() = 0;
    void SelezionaTutti(bool seleziona);
    bool InEsecuzione() const { return m_inEsecuzione; }

protected:
    // The window with its name, title and size, and the two selection
    // buttons, the first of its bar.
    TFinestraDichiaranti(QWidget* parent, const QString& nome, const QString& titolo, int altezzaMinima,
                         int larghezza, int altezza);
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

    // The heading, the folder's line, the list with its columns and the
    // counts, made after the bar's buttons.
    void CreaElenco(const QString& intestazione, const QStringList& colonne, const QString& nomeAccessibile);
    // The window laid out: the bar, the list, and the status line with the
    // given widgets between the counts and the progress bar; the buttons
    // connected.
    void Componi(QHBoxLayout* barra, const std::vector<std::pair<QWidget*, int>>& stato);
    void MostraPercorso();
    void AggiornaSelezionati();
    virtual void SelezionaPercorso() = 0;
    // The action button: the run, or the question to stop one running.
    virtual void PremiAzione() = 0;

    QTreeWidget* m_lista = nullptr;
    QPushButton* m_azione = nullptr;
    QPushButton* m_tutti = nullptr;
    QPushButton* m_nessuno = nullptr;
    QPushButton* m_percorso = nullptr;
    QLabel* m_intestazione = nullptr;
    QLabel* m_labelPercorso = nullptr;
    QLabel* m_totale = nullptr;
    QLabel* m_selezionati = nullptr;
    QProgressBar* m_progresso = nullptr;
    bool m_caricato = false;
    bool m_inEsecuzione = false;
    bool m_interrompi = false;
};

class TEsportaDichForm : public TFinestraDichiaranti {
    Q_OBJECT
public:
    explicit TEsportaDichForm(QWidget* parent = nullptr);

    void LoadDichiaranti() override;
    // The action button: the export, or the question to stop one running.
    void PremiEsporta();

private:
    void PremiAzione() override { PremiEsporta(); }
    void Esporta();
    void SelezionaPercorso() override;

    QLabel* m_stato;
};

// Command 9406: the window, modal. False after a report.
bool OpenEsportaDichForm();
