#pragma once
// "Manutenzione tabelle", the support tool of the archive: the tables of the
// data database with (on request) their row counts, and the commands that
// look at, edit, empty, drop, export and import one table, check and rebuild
// indexes and constraints, compact the database, dump it whole to XML and
// back, run a free statement, search a text and show what the engine tells
// of itself. It also reaches the per-taxpayer tools and the backup on demand.
//
// It opens only through ViewModificaTabelle, after the support validation
// (or when a development environment runs on the workstation).

#include "widgets/LibRibbonForm.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <unordered_map>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TBarItem;
class TRibbonGroup;

// The commands of the window, as its ribbon runs them.
enum TComandoEditTables : int {
    ctAggiorna = 1,
    ctVisualizza,
    ctModifica,
    ctEsportaXML,
    ctImportaXML,
    ctCreaDaXML,
    ctVisualizzaStruttura,
    ctStrutturaExcel,
    ctStrutturaXML,
    ctStrutturaExcelDati,
    ctSvuota,
    ctElimina,
    ctBackup,
    ctDBFVisualizza,
    ctDBFImporta,
    ctElementiControllo,
    ctElementiElimina,
    ctCodFiscElimina,
    ctCodFiscRinomina,
    ctCodFiscDuplica,
    ctCercaTesto,
    ctHistoryBackup,
    ctHistoryRestore,
    ctVerificaVincoli,
    ctVerificaIndici,
    ctRicreaIndice,
    ctRebuildIndice,
    ctRebuildIndici,
    ctLogErrori,
    ctPortingXls,
    ctCreaDaRes,
    ctBackupXML,
    ctRestoreXML,
    ctImportaDatabaseXML,
    ctCompatta,
    ctEseguiQuery,
    ctServerInfo,
    ctAggiornaImportaDati,
    ctElencoRes,
};

// Table list columns.
enum : int { colTabella = 0, colDataCreazione, colDataModifica, colNumeroRecord };

class TListEditDBGridForm : public TRibbonForm {
    Q_OBJECT
public:
    explicit TListEditDBGridForm(QWidget* parent = nullptr);

    QButtonGroup* Filtro = nullptr; // 0 "Tutte", 1 "Programma corrente", 2 "Anno applicazione"
    QLineEdit* EditTesto = nullptr;
    QCheckBox* CheckNumeroRecord = nullptr;
    QCheckBox* CheckSQLDebug = nullptr;
    QTreeWidget* Lista = nullptr;
    QLabel* Pannello0 = nullptr;
    QLabel* Pannello1 = nullptr;
    QLabel* Pannello2 = nullptr;
    bool Costruita = false; // the list was built after the first show

    // Runs a command of the window (a ribbon button or a menu entry).
    void Esegui(int comando);
    // The list, built again from the catalogue with the filters.
    void BuildModificaTabelle();
    // The dates and the count of one row, read again.
    void AggiornaNodoTabella(QTreeWidgetItem* nodo);
    // The table of the focused row; empty when none.
    QString TabellaCorrente() const;

    // Table export and import (one table, files).
    void EsportaStrutturaExcel(bool conDati);
    void EsportaStrutturaXML();
    void EsportaXML();
    void ImportaXML();
    void CreaTabellaDaXML();
    void CreaTabellaDaFileRes();
    void VisualizzaDBF();
    void ImportaDBF();

    // Database checks and the whole database.
    void Compatta();

protected:
    void showEvent(QShowEvent* evento) override;
    void customEvent(QEvent* evento) override;

private:
    TBarItem* Voce(TBarItem* menu, const QString& caption, int comando, bool separatore = false);
    // "Operazione completata", an empty line, then the lines.
    static void Completata(const QStringList& righe);
    // The folder chosen for an export, then the focused table; its file there.
    bool DestinazioneXML(QString& tabella, QString& file);
    // The focused table, or the message "Nessuna tabella selezionata".
    bool TabellaScelta(QString& tabella, const QString& messaggio = QString());
    void Visualizza();
    void Modifica();
    void VisualizzaStruttura();
    void Svuota();
    void Elimina();
    void HistoryBackup();
    void HistoryRestore();
    void EseguiQueryUtente();
    void AggiornaDaImportaDati();
    void ElencoRes();
    void PortingDaXls();
    void Stato(int pannello, const QString& testo);
};

// Opens the window after the access check; modal.
void ViewModificaTabelle();

// The routine of "Porting da XLS" (the import of last year's returns from
// spreadsheets, which lives in a layer above this one). Unregistered, the
// command says "Funzione non disponibile".
void RegistraPortingDaXls(std::function<void(QWidget* parent)> azione);

// Sets the main window's hook (its support key combination) to the window.
void RegistraModificaTabelle();

// A column of radio buttons in a ribbon group, ids 0, 1, ... in order; the
// group of buttons belongs to proprietario.
QButtonGroup* CreaGruppoRadio(TRibbonGroup* gruppo, QObject* proprietario, const QStringList& captions,
                              const QStringList& nomi);

// The SQL type text of a column kind, as the structure exports write it.
QString TipoCampoSQL(int tipoCampo, int size);
// The structure of a table to a workbook (heading of names and types, with
// the rows when conDati), only the columns named in campi, at most 254 columns.
void EsportaStrutturaTabella(const QString& nomeTabella, const QString& nomeFile, bool conDati,
                             const QStringList& campi);
