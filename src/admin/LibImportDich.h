#pragma once
// Import of returns from a folder written by the export of returns: every
// file "2025" + program code + "@" + table + ".xml" is loaded into a
// temporary table "#imp_" + table; the ticked taxpayers are then copied into
// this database, each optionally under a new codice fiscale and optionally
// after deleting what the database holds for that code; the registry rows of
// the other codes the folder brings come last, for codes the registry lacks.
//
// Every taxpayer is imported in one transaction under its key lock: a
// failure leaves that taxpayer as it was (and the taxpayers done before it
// complete). Its registry row goes under the code it is imported as, and the
// row the registry holds for that code is replaced only when the folder
// brings its replacement, in the same transaction.
//
// The window "Importazione" (TImportDichForm) lists the taxpayers of the
// folder's front page and drives the import; TImportazioneDich does the work
// without a window.

#include "admin/LibExportDich.h"

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

// A taxpayer of the folder's front-page file and whether the registry
// already holds its code.
struct TDichiaranteImportabile {
    QString Key1;
    QString Cognome;
    QString Nome;
    bool GiaPresente = false;
};
// The taxpayers of the folder's front-page file, in file order. False when
// the file is missing ("File non trovato: " shown) or cannot be read (reported).
bool LeggiDichiarantiCartella(const QString& cartella, std::vector<TDichiaranteImportabile>& elenco);

class TImportazioneDich {
public:
    explicit TImportazioneDich(const QString& cartella);
    // Drops the temporary tables still there.
    ~TImportazioneDich();
    TImportazioneDich(const TImportazioneDich&) = delete;
    TImportazioneDich& operator=(const TImportazioneDich&) = delete;

    // Loads every export file of this program and year of the folder into
    // its "#imp_" table (other files are passed over). A file that cannot be
    // read is reported, the tables made so far are dropped and the answer is
    // false: nothing was imported.
    bool CaricaTabelleXml(const TAvanzamento& avanza = {});
    // The table names loaded, in folder order.
    const QStringList& Tabelle() const { return m_tabelle; }
    // Whether the registry (table id 0) holds the code.
    bool InAnagrafica(const QString& codice) const;
    // Copies the taxpayer's rows of code sorgente under code destinazione (see
    // above). False after a report; nothing of that taxpayer changed.
    bool ImportaDichiarante(const QString& sorgente, const QString& destinazione, bool eliminaQuadri,
                            const TAvanzamento& avanza = {});
    // The registry rows (table ids 0 and 500) of the folder whose code the
    // registry lacks, except the codes imported under another code. One
    // transaction; false after a report.
    bool ImportaAnagraficheNuove(const TAvanzamento& avanza = {});
    void EliminaTabelleImportazione();

private:
    // The taxpayer's rows of the table replaced by the file's: queued for
    // the taxpayer's batch (the delete left out when the batch already
    // empties the table for that code).
    void ImportaDati(const QString& sorgente, const QString& tabella, const QString& destinazione);
    // Appends the file rows of code sorgente to the table under code
    // destinazione; the table is made from the file's columns when missing.
    void CopiaRighe(const QString& sorgente, const QString& tabella, const QString& destinazione);
    // The statement CopiaRighe runs (the table made first when missing).
    QPair<QString, QVariantList> IstruzioneCopia(const QString& sorgente, const QString& tabella,
                                                 const QString& destinazione);
    // The taxpayer's statements go in batches: on a server a batch is one
    // round trip instead of hundreds. Run before anything reads what they change.
    void Accoda(const QString& sql, const QVariantList& valori);
    void EseguiLotto();
    bool EsisteTabella(const QString& tabella);
    // What the catalogue said, kept for the run (forgotten after a rollback,
    // which may take back a table made by it).
    void DimenticaCatalogo();
    // Runs a statement of the run through a statement kept prepared on the
    // session's connection for the whole run (one per text): a taxpayer's
    // hundreds of statements then cost one round trip each. No savepoint: a
    // failure ends the taxpayer's transaction, which is rolled back whole.
    void Esegui(const QString& sql, const QVariantList& valori);

    QString m_cartella;
    QString m_au;
    QString m_auAltro;
    QStringList m_tabelle;
    QSet<QString> m_rinominati;            // source codes imported under another code, lower case
    QHash<QString, bool> m_esistenti;      // table (lower case) -> exists
    QHash<QString, QString> m_inserimenti; // table (lower case) -> its insert-select
    QHash<QString, std::shared_ptr<QSqlQuery>> m_preparate; // statement text -> kept prepared
    QList<QPair<QString, QVariantList>> m_lotto;            // the taxpayer's statements not yet run
    QSet<QString> m_svuotate; // tables (lower case) the batch empties for the taxpayer's code
};

class TImportDichForm : public QDialog {
    Q_OBJECT
public:
    explicit TImportDichForm(QWidget* parent = nullptr);

    void LoadDichiaranti();
    void SelezionaTutti(bool seleziona);
    // The action button: the import, or the question to stop one running.
    void PremiImporta();
    bool InEsecuzione() const { return m_inEsecuzione; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void ImportaDichiaranti();
    void SelezionaPercorso();
    void AggiornaSelezionati();
    void Abilita(bool abilita);

    QTreeWidget* m_lista;
    QPushButton* m_importa;
    QPushButton* m_tutti;
    QPushButton* m_nessuno;
    QPushButton* m_percorso;
    QPushButton* m_excel;
    QCheckBox* m_modificaCF;
    QCheckBox* m_eliminaQuadri;
    QLabel* m_labelPercorso;
    QLabel* m_totale;
    QLabel* m_selezionati;
    QLabel* m_cf;
    QLabel* m_tabella;
    QProgressBar* m_progresso;
    bool m_caricato = false;
    bool m_inEsecuzione = false;
    bool m_interrompi = false;
};

// Command 9407: the window, modal. False after a report.
bool CreateImportDichForm();
