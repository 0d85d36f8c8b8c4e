#pragma once
// Import of returns from a folder written by the export of returns: every
// file "2025" + program code + "@" + table + ".xml" is read once into memory,
// its rows by code; the ticked taxpayers are then copied into this database, each optionally under a new
// codice fiscale and optionally after deleting what the database holds for that code; the registry rows of
// the other codes the folder brings come last, for codes the registry lacks.
//
// Every taxpayer is imported in one transaction under its key lock: a
// failure leaves that taxpayer as it was (and the taxpayers done before it
// complete). Its registry row goes under the code it is imported as, and the
// row the registry holds for that code is replaced only when the folder
// brings its replacement, in the same transaction.
//
// The key locks of the taxpayers ahead may be taken together, with one
// exchange of the lock table, and released together: on a server a network
// away a lock taken and released for each taxpayer would cost more than the
// taxpayer's own message. A key refused in the block is taken alone when its
// taxpayer's turn comes, as if no block had been asked for.
//
// The window "Importazione" (TImportDichForm) lists the taxpayers of the
// folder's front page and drives the import; TImportazioneDich does the work
// without a window.

#include "admin/LibExportDich.h"
#include "database/LibDB.h"
#include "database/LibDBXML.h"

#include <QDialog>
#include <QElapsedTimer>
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
    ~TImportazioneDich();
    TImportazioneDich(const TImportazioneDich&) = delete;
    TImportazioneDich& operator=(const TImportazioneDich&) = delete;

    // Reads every export file of this program and year of the folder (other
    // files are passed over). A file that cannot be read is reported, what
    // was read is forgotten and the answer is false: nothing was imported.
    bool CaricaTabelleXml(const TAvanzamento& avanza = {});
    // The table names loaded, in folder order.
    const QStringList& Tabelle() const { return m_tabelle; }
    // Whether the registry (table id 0) holds the code.
    bool InAnagrafica(const QString& codice) const;
    // Whether the registry or the front page (the taxpayer selection's
    // table) holds the code: importing it replaces what the archive holds.
    bool InArchivio(const QString& codice) const;
    // The question before the folder's rows of code sorgente replace what
    // the archive holds for code destinazione: what will be replaced (the
    // return, whether it is verified, in a filing file or filed, the date of
    // its last change and that of the folder's return), ending with the
    // question itself. Texts bounded, as the user may read them.
    QStringList DescriviSostituzione(const QString& sorgente, const QString& destinazione,
                                     bool eliminaQuadri) const;
    // Copies the taxpayer's rows of code sorgente under code destinazione (see
    // above). False after a report; nothing of that taxpayer changed.
    bool ImportaDichiarante(const QString& sorgente, const QString& destinazione, bool eliminaQuadri,
                            const TAvanzamento& avanza = {});
    // The registry rows (table ids 0 and 500) of the folder whose code the
    // registry lacks, except the codes imported under another code. One
    // transaction; false after a report.
    bool ImportaAnagraficheNuove(const TAvanzamento& avanza = {});
    // Takes together the key locks of the codes the next taxpayers are
    // imported as, in order, after releasing those held: at most
    // DimensioneBlocco() of them are taken.
    void TieniChiavi(const QStringList& destinazioni);
    // Whether the key of the code is among those held together.
    bool TieneChiave(const QString& destinazione) const;
    // How many keys the next block should hold: as many taxpayers as the pace
    // kept so far imports in a few seconds (another workstation waits for a
    // held key not yet reached).
    int DimensioneBlocco() const { return m_dimensioneBlocco; }
    // Releases the keys held together, with one exchange. Also done when a
    // taxpayer fails (before its report) and when the import ends.
    void RilasciaChiavi();
    // Forgets the files read.
    void EliminaTabelleImportazione();
    // Why the folder's rows of the code are not imported: a code of its rows
    // (its own, or one of a subject they name: signatory, intermediary, ...)
    // fails the check the masks make. Empty when they may be imported. The
    // refused codes are never imported, the others are.
    QString MotivoRifiuto(const QString& codice) const;
    // One line for each refused code of the folder read, in folder order.
    const QStringList& Rifiuti() const { return m_rifiuti; }

private:
    // A file of the folder: its columns and its rows by code.
    struct TFileCartella {
        TColonneXML Colonne;
        int Key1 = -1;                                   // the column key1; -1 when the file has none
        QHash<QString, std::vector<QVariantList>> Righe; // by code, compared as the engines do
        QStringList Codici;                              // the codes, once each, in file order
    };
    // The insert of a file's rows into its table: the statement and the
    // columns of the file it takes.
    struct TInserimento {
        QString Sql;       // up to "values ", the rows follow
        QString Riga;      // the placeholders of one row
        QString SeAssente; // one row, when the table holds none for the code (bound last)
        std::vector<int> Colonne;
    };
    // The rows of one insert at most, however narrow the table.
    static constexpr int MASSIMO_RIGHE = 100;
    // The registry rows of the codes the folder alone brings go to the
    // engine this many statements at a time.
    static constexpr int LOTTO_ANAGRAFICHE = 200;
    const TFileCartella& File(const QString& tabella) const;
    // Checks the codes of the file's rows: a code whose rows fail is refused.
    void ControllaCodici(const QString& tabella, const TFileCartella& f);
    bool HaRigheFile(const QString& tabella, const QString& codice) const;
    // The table made from the file's columns first when missing.
    const TInserimento& Inserimento(const QString& tabella);
    // The taxpayer's rows of the table replaced by the file's: queued for
    // the taxpayer's batch (the delete left out when the batch already
    // empties the table for that code).
    void ImportaDati(const QString& sorgente, const QString& tabella, const QString& destinazione);
    // The statements that append the file rows of code sorgente to the table
    // under code destinazione, many rows each (the table made first
    // when missing). seAssente: the code's one row, inserted only where the
    // table holds none for destinazione when the statement runs.
    QList<QPair<QString, QVariantList>> IstruzioniCopia(const QString& sorgente, const QString& tabella,
                                                        const QString& destinazione, bool seAssente = false);
    // Whether the taxpayer's statements may all be queued before anything
    // runs and go as a transaction of their own: every table they touch
    // exists, and a registry table kept when it holds the code brings one
    // row for it at most.
    bool SoloInUnaTransazione(const QString& sorgente, bool eliminaQuadri);
    // The taxpayer's statements go in batches: on a server a batch is one
    // round trip instead of hundreds. Run before anything reads what they change.
    void Accoda(const QString& sql, const QVariantList& valori);
    void EseguiLotto();
    bool EsisteTabella(const QString& tabella);
    // What the catalogue said, kept for the run (forgotten after a rollback,
    // which may take back a table made by it).
    void DimenticaCatalogo();
    QString m_cartella;
    QString m_au;
    QString m_auAltro;
    QStringList m_tabelle;
    QSet<QString> m_rinominati;                  // source codes imported under another code, lower case
    QHash<QString, QString> m_motivi;            // refused code (as the engines compare it) -> why
    QStringList m_rifiuti;                       // the refusals, as told
    QHash<QString, bool> m_esistenti;            // table (lower case) -> exists
    QHash<QString, TFileCartella> m_file;        // table (lower case) -> its file
    QHash<QString, TInserimento> m_inserimenti;  // table (lower case) -> its insert
    QList<QPair<QString, QVariantList>> m_lotto; // the taxpayer's statements not yet run
    QSet<QString> m_svuotate; // tables (lower case) the batch empties for the taxpayer's code
    // The keys held together (as the lock table names them), how many
    // taxpayers have been imported under them and the time their imports
    // took: only theirs, as a wait for a key held elsewhere or for the user
    // says nothing of the pace.
    QStringList m_chiaviTenute;
    int m_importatiBlocco = 0;
    qint64 m_msBlocco = 0;
    int m_dimensioneBlocco = 10;
    // The session keeps every statement of a taxpayer prepared for the next
    // one while the import lasts.
    TPreparateLarghe m_preparateLarghe{UniDB};
};

class TImportDichForm : public TFinestraDichiaranti {
    Q_OBJECT
public:
    explicit TImportDichForm(QWidget* parent = nullptr);

    void LoadDichiaranti() override;
    // The action button: the import, or the question to stop one running.
    void PremiImporta();

private:
    // What a run did with the taxpayers ticked, told at its end.
    struct TResoconto {
        QStringList Importati;  // new to the archive
        QStringList Sostituiti; // what the archive held replaced
        QStringList Lasciati;   // left as they were, by the user's answer
    };
    void PremiAzione() override { PremiImporta(); }
    void ImportaDichiaranti();
    // The taxpayers ticked, imported one by one; false when the run stopped.
    bool ImportaSpuntati(TImportazioneDich& imp, TResoconto& resoconto);
    // The code the taxpayer is imported as: asked when the codes may be
    // renamed. False when the user gave it up.
    bool CodiceDestinazione(const QString& sorgente, QString& destinazione);
    // Asks before replacing what the archive holds: mrYes, mrAll, mrNo or mrAbort.
    int ChiediSostituzione(const TImportazioneDich& imp, const QString& sorgente,
                           const QString& destinazione);
    // The run's report, then its last word.
    void MostraEsito(const QStringList& rifiuti, const TResoconto& resoconto, bool interrotta);
    void SelezionaPercorso() override;
    void Abilita(bool abilita);

    QPushButton* m_excel;
    QCheckBox* m_modificaCF;
    QCheckBox* m_eliminaQuadri;
    QLabel* m_cf;
    QLabel* m_tabella;
};

// Command 9407: the window, modal. False after a report.
bool CreateImportDichForm();
