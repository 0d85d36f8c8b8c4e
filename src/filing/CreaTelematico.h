#pragma once
// The filing-file engine: fixed records of 1900 bytes built in a buffer,
// emitted into a record file in the order the writer produces them, and
// written out at the end in the agency's order (record A, the records of each
// taxpayer by type and module, record Z) through the sort table "#telsort".
// Every writer of the program is a subclass that fills record B, the head of
// its detail records and the counts of record Z.
//
// A run that fails (a short write, a missing record A, a sort that cannot be
// read, a malformed field map, more than 999 modules) shows its message once,
// deletes the result file and raises EAbort, which the caller's exception
// report keeps silent: a result file on disk is always a closed, complete file.

#include "database/LibDBTipi.h"
#include "framework/LibFileIntero.h"
#include "framework/LibGlobals.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

struct TCampoRecordB;
struct TInfoTabella;
class TLetturaAnticipata;

enum TargetTelematico { STAMPA, TELEMATICO };
enum TipoRecordA { FULL, LIGHT, L730 };

// Name of the sort table every writer with target TELEMATICO shares.
inline const QString TABELLA_SORT_TELEMATICO = QStringLiteral("#telsort");
// Module numbers go into three columns of the detail head.
constexpr int MAX_MODULI_TELEMATICO = 999;

// Loads the intermediary of table 201 whose key1 is chiave (the first row when
// empty) into the four IntermediarioAttivo variables. False, after the message
// "Nessun Intermediario trovato!!!" (none when not avvisa), when there is
// none; the variables are then empty.
bool ImpostaIntermediarioAttivo(const QString& chiave, bool avvisa = true);

class TCreaTelematico {
public:
    // Create: with target TELEMATICO the sort table is made anew and the
    // result file NomeRisultato created; the record file NomeFile (empty:
    // PrgConf.Dirs.Temp + "FIL.TEL") is created anew when CancelloRisultato.
    // Raises EInOutError when a file cannot be created and Exception when
    // another writer with target TELEMATICO is open.
    TCreaTelematico(const QString& NomeRisultato, const QString& NomeFile, bool CancelloRisultato,
                    TargetTelematico ATarget);
    // A writer freed before a successful Dealloca leaves no result file.
    virtual ~TCreaTelematico();
    TCreaTelematico(const TCreaTelematico&) = delete;
    TCreaTelematico& operator=(const TCreaTelematico&) = delete;

    // The five steps a writer overrides, in this order.
    virtual void ScrivoRecordHd();
    virtual void ScrivoRecordA_Fittizio(const QString& IdDich);
    virtual void ScrivoRecordB();
    virtual void ScrivoRecordZ();
    virtual void ScrivoGenerico_Posizionale(const QString& N_Quadro);

    void PulisciBuffer();

    // Field writers: Start is the first column (from 1), Lung the length.
    // Nothing ever reaches the record end (1898-1900). Characters outside
    // printable ASCII are replaced (an accented letter by the letter and an
    // apostrophe, anything else by a blank) and reported at the end of the run.
    void ScrivoBufferA(int Start, int Lung, const QString& Dettaglio);
    void ScrivoBufferN(int Start, int Lung, const QString& Dettaglio);
    void ScrivoBufferNN(int Start, int Lung, const QString& Dettaglio);
    void ScrivoBufferC(int Start, const QString& Dettaglio);
    // A field of record B, written as its format says (a date as it stands
    // on screen, "dd/mm/yyyy").
    void ScrivoCampoB(const TCampoRecordB& Campo, const QString& Valore);

    // A counts characters, it is not the last column.
    QString LeggoAlfa(int Da, int A) const;
    // 0, after the message "Errore di decodifica telematico!!: (...)", when
    // the columns do not hold an integer.
    int LeggoNum(int Da, int A) const;

    // Record A from the active intermediary's row of table 201 (target
    // TELEMATICO only). False when the row could not be read: no record A,
    // and Dealloca will refuse to write the file.
    bool ScrivoRecordA(const QString& IdDich, TipoRecordA Tipo);

    // Writes the sorted file and record Z and closes the files. True when the
    // result file is complete; false after the message of the failure, with
    // no result file left on disk.
    bool Dealloca(bool SettoElementi);
    // A select with its values bound to "?" sent with the one statement that
    // writes and sorts the keys (RegistraChiaviELeggiOrdinate), when it runs:
    // righe then gets every row it read. Otherwise it is not run at all.
    struct TLetturaConOrdine {
        QString Sql;
        QVariantList Valori;
        std::function<void(const std::vector<QVariantList>&)> Righe;
    };
    void LeggiConOrdinamento(TLetturaConOrdine lettura) { m_conOrdine.push_back(std::move(lettura)); }
    void CreaFilediSort(const QString& NomeTabella);
    // The sort table's columns.
    static TListaCampiDef CampiSort();
    // The sort table is made before the file's first record, or with the
    // descriptions of the run's tables when they come first (on a server,
    // in their message): made once here if not yet.
    void AssicuraSort();
    void RegistroRecordZ();

    static QString TrasformoData(const QString& Valore);
    static QString TrasformoTel(const QString& Valore);
    static QString DammiMMAAAA(const QString& Valore);
    static QString TrasformoMMAAAA(const QString& Valore1, const QString& Valore2);
    static QString TrasformoBarrata(const QString& Valore);
    static QString AddZeri(int Valore, int QuantiCaratteri);

    // The text as it would reach the file, and whether a character had to be
    // replaced (in coppie, each character replaced and what took its place).
    static QByteArray TestoTelematico(const QString& testo, QSet<QChar>* sostituiti,
                                      QList<QPair<QChar, QByteArray>>* coppie = nullptr);

    // Detail records from field maps. A map is checked whole before any of
    // its items is written: a line with a missing token, a column that is not
    // a number or lies past the table's end, or an unknown format code fails
    // the run with the file and line named.
    void PuliscoFileTemporaneo();
    void Crea_Dettaglio(const QString& NomeDelDrive, const QString& NomeFilediLavoro,
                        const QString& Num_MODELLO, int Elemento);
    void Crea_Dett_Elem(const QString& NomeDelDrive, const QString& NomeFilediLavoro, int Max_MODELLO,
                        int Riga_Start, int Elem_start);
    void Scrividettaglio(const QString& Modulo, const QString& Id, const QString& Dettaglio,
                         const QString& Tipo, bool ACapo);
    void ScrividettaglioSTR(const QString& Modulo, const QString& Id, const QString& Dettaglio);
    // Packs the work file into detail records of 75 items, one module each.
    void ScrivoGenerico();
    // What the head of each record writes in columns 54-73, the sender's own
    // space to identify the return: blank.
    QString VersioneTelematico() const;
    bool ElaboroQuadro(const QString& ID) const;
    // Takes the text up to the next "|" out of Riga.
    QString TrattaLinea();

    static QString CheckDec(const QString& AStr);
    static QString CheckQuota(const QString& AStr);
    static void Telefono(const QString& NumeroUnico, QString& Prefisso, QString& Numero);
    static QString TrattaNumeroTelefono(const QString& Dettaglio, const QString& Cosa);
    // Whole euros, half away from zero; a text that is not a number keeps
    // what stands before its decimal comma.
    static QString ArrotondaEuro(const QString& Valore);
    // The format codes a field map may name.
    static bool FormatoConosciuto(const QString& Formato);

    // The keys (key1) of the returns the run will write, in the order it
    // writes them. The rows of those returns are then read a block of
    // returns at a time, one statement per table and block, and each return
    // takes its own from memory. A statement of the program's database layer
    // that is not a select makes the rows read ahead be read again; the
    // caller changes none of them by other means while the run lasts. A key
    // not given here, or not made of letters, digits and "_" alone, is read
    // on its own as before; one not given but made so is then kept for the
    // table until its next block is read (the card of a signatory many
    // returns share). A new list drops what the earlier one read: a run
    // that gives its keys a block at a time has each block read when its
    // first return is written.
    void ChiaviFornitura(const QStringList& chiavi);
    // The tables a run will read, described before its first return: on a
    // server, one exchange for the catalogue entries of them all and one
    // for their descriptions, where the first return that reads each would
    // pay two of its own. A table missing, or any that could not be
    // described, is described as before when first read. True when the
    // catalogue was read: trovate, when given, then gets the tables found.
    // With intermediario, the active intermediary's row comes with the
    // descriptions (on a server, in their exchange): the next record A is
    // written from it without a read of its own.
    bool DescriviTabelle(const QStringList& tabelle, QSet<QString>* trovate = nullptr,
                         bool intermediario = false);
    // Keys outside the list that the list's own rows name: the codes in
    // colonna of tabellaNominante, for a block's keys, are keys of tabella
    // the run will read (the card of each return's signatory). They are
    // read in the block's message, each code once, and a code with no row
    // is known to have none. Only for tables DescriviTabelle has described.
    void ChiaviNominate(const QString& tabella, const QString& tabellaNominante, const QString& colonna);
    // A run that has written rows of chiave itself (the current return,
    // whose rows it has already taken), when the count of changes was
    // prima: the blocks read before keep the rows of the other keys, the
    // key's own are read again if asked for.
    void RigheRiscritte(const QString& chiave, quint64 prima);
    // The rows of chiave in the table (0 when it has none), from the
    // block of the run's keys when the key is among them.
    // Throws EErroreDB when the table cannot be read.
    int ContaRigheChiave(const QString& tabella, const QString& chiave);

    // The named columns of the current taxpayer's rows in the table, in key2
    // order, each value as a dataset holds it (null for a column the table
    // lacks): the very read the items of its modules are made from.
    // Throws EErroreDB when the table cannot be read.
    std::vector<QVariantList> ColonneModuli(const QString& tabella, const QStringList& nomi);

    bool Fallito() const { return m_fallito; }
    const QSet<QChar>& CaratteriSostituiti() const { return m_sostituiti; }
    // Each replacement of the run once, as the closing message tells it:
    // "Contribuente <code>, <field>: <character> → <replacement>".
    QStringList RigheSostituzioni() const;

    // While it lives, a character replaced is told as standing in that field
    // (otherwise by its columns).
    class TCampoInScrittura {
    public:
        TCampoInScrittura(TCreaTelematico& w, const QString& campo) : m_w(w), m_prima(w.m_campo) {
            w.m_campo = campo;
        }
        ~TCampoInScrittura() { m_w.m_campo = m_prima; }
        TCampoInScrittura(const TCampoInScrittura&) = delete;
        TCampoInScrittura& operator=(const TCampoInScrittura&) = delete;

    private:
        TCreaTelematico& m_w;
        QString m_prima;
    };
    // An item as the model names it: "modulo 1, rigo VA2, colonna 1 - VA002001".
    static QString CampoDelModello(const QString& modulo, QByteArrayView codice);

    std::array<int, 19> TotRecordRis{};
    TTelemBuffer BufRec{};
    // The work file of detail items (PrgConf.Dirs.Temp + "CICUS.FIL"),
    // written for a print; a filing file packs the items from memory.
    QFile F;
    QString TempNomeFile;
    QString Riga;
    QString Num_Quadro;
    QString Tipo_Record;
    TargetTelematico Target = TELEMATICO;
    QString StringaElaborazione;

protected:
    // Shows the lines (title "Errore"), deletes the result file and raises
    // EAbort: the run stops without ending the application.
    [[noreturn]] void Fallisci(const QStringList& righe);
    // A partita IVA (or the 11-digit code of a company) bound for the filing
    // file: one the registry's check refuses stops the run, naming where it
    // stands, since the agency rejects the whole return for it. A print
    // shows what was typed. Empty passes.
    void ControllaPartitaIvaFile(const QString& dove, const QString& valore);
    // The same for a codice fiscale of 16 characters or 11 digits.
    void ControllaCodiceFiscaleFile(const QString& dove, const QString& valore);
    // Where both end with a code refused: cosa says which kind of code
    // ("Codice fiscale non valido"), dove where it stands, motivi what the
    // check found. Here the run stops as above; a writer that can leave the
    // one return out of the supply records the refusal instead and returns,
    // and then must not write that return.
    virtual void CodiceNonValido(const QString& cosa, const QString& dove, const QString& valore,
                                 const QStringList& motivi);

    QFile ToF;
    // The filing file, under a temporary name until Dealloca has written it
    // whole: the folder the user sends from never shows a torn file.
    std::unique_ptr<TFileIntero> m_risultato;
    QFile& ToRis() { return m_risultato->File(); }

    // The lines written to the work file since it was last emptied, and
    // their replacement (in the file too).
    const QByteArray& RigheLavoro() const { return m_lavoro; }
    void RiscriviLavoro(const QByteArray& righe);

    // The first row of the table whose key1 is chiave, each value as a
    // dataset of "select *" would hold it, read through a statement the
    // connection keeps prepared for the whole supply; false when the table
    // has none. The row is whole: the table's rows read by key then carry
    // every column for the rest of the run. PosizioneColonna gives the place
    // of a column by name (any case; -1 when the table lacks it). Throws
    // EErroreDB when the table cannot be read.
    bool RigaDellaChiave(const QString& tabella, const QString& chiave, QVariantList& valori);
    int PosizioneColonna(const QString& tabella, const QString& nome) const;

private:
    // Appends the buffer's record to the file's pending bytes; they reach the
    // disk in large writes (record A at once), each checked.
    void ScriviRecord(QFile& file, const QString& messaggio);
    void Svuota(QFile& file, const QString& messaggio);
    void EliminaRisultato();
    void AvvisaSostituzioni();
    // A replacement in the record being filled (or, lavoro, in a line of the
    // work file); the record that goes out gives it its taxpayer.
    struct TSostituzione {
        QString Contribuente;
        QString Campo;
        QChar Carattere;
        QString Con;
        bool Lavoro = false;
    };
    void AnnotaSostituzione(const QString& campo, QChar carattere, const QString& con, bool lavoro);
    void AttribuisciSostituzioni(const QString& contribuente);
    void AbbandonaSostituzioniRecord();
    // One line of a field map: its number in the file, the field code, the
    // table column (from 1), the format code and the tokens after it.
    struct TRigaMappa {
        int Numero = 0;
        QString Codice;
        int Colonna = 0;
        QString Formato;
        QString Resto;
        // "O" and "FZ" write an item even for an empty or zero value.
        bool ScriveZero = false;
    };
    // The map as kept for the run: valid until the next map is read.
    const std::vector<TRigaMappa>& LeggiMappa(const QString& percorso, bool saltaCorte);
    // The places in the table (from 0) the map's items read.
    const std::vector<int>& ColonneMappa(const std::vector<TRigaMappa>& mappa);
    void ControllaColonne(const std::vector<TRigaMappa>& mappa, const QString& percorso, int colonne,
                          const QString& tabella);
    void ScriviInParti(const QString& Modulo, const QString& Id, const QString& Valore, const QString& Tipo);
    // One line of the work file, from its pieces in order.
    void ScriviRigaLavoro(std::initializer_list<QStringView> parti);
    // One item of a work line into its slot of the record, from column Start.
    void ScriviItem(int Start, QByteArrayView item);
    void EmettiModulo(const QString& modulo);
    // The rows of the current taxpayer (key1) in one table, with each value
    // as a dataset of "select *" would hold it. Read through a statement the
    // connection keeps prepared, one per table for the whole supply, and
    // once per taxpayer for all its modules; ordinate sorts them by key2.
    // A row holds only the columns the run has asked of the table so far
    // (key1 and key2 always): a wide table's other columns would be carried
    // from the engine for nothing. A read that asks for more widens the set
    // for the rest of the run and reads the rows again.
    struct TRigheTabella {
        // By place in the table (from 0).
        std::vector<QMetaType::Type> Tipi;
        std::vector<QString> Nomi;
        // Column names in lower case, and their places in the table.
        QHash<QString, int> Posizioni;
        // The places in the table of the columns a row holds, ascending, and
        // for each place of the table its place in a row (-1: not held).
        std::vector<int> Scelte;
        std::vector<int> NellaRiga;
        // Rows hold every column, in the table's order.
        bool Tutte = false;
        // The select list: the names of the columns held, or "*".
        QString Colonne;
        // The session's columns of the table when it was described.
        std::shared_ptr<const TInfoTabella> Info;
        int ColonnaKey2 = -1;
        QString Chiave;
        bool Lette = false;
        std::vector<QVariantList> Righe;
        // The first row of each key2.
        QHash<int, int> PerKey2;
        // Rows read ahead for a block of the supply's returns, by key1 in
        // lower case: every key of the block has its entry, empty when the
        // table holds no row of it.
        QHash<QString, std::vector<QVariantList>> Blocco;
        // Rows of keys outside the list read on their own while it lasts,
        // by key1 in lower case (not for the rows sorted by key2).
        QHash<QString, std::vector<QVariantList>> Fuori;
        // The keys of Fuori when the list last changed: read again with the
        // next block, as they would have been under the old list.
        QStringList FuoriPrima;
        // The table's rows could not be read by blocks: each key on its own.
        bool SenzaBlocchi = false;
        // Read by blocks in the run: its next block goes with the first one
        // another table reads.
        bool ABlocchi = false;
        // Made ready, every column, before the writer first asked for it:
        // its first block goes with the first one another table reads.
        bool Prevista = false;
        // Widened to every column ahead of the writer's questions: what it
        // asks meanwhile (by place in the table; every column with
        // ChiesteTutte) is what the rows hold from the next list on.
        bool Allargata = false;
        bool ChiesteTutte = false;
        std::vector<char> Chieste;
        // Blocks read in the run, and the rows taken from the last one.
        int BlocchiLetti = 0;
        int Servite = 0;
    };
    // colonne: the places in the table (from 0) the caller will read, every
    // column when null; a place past the table's end is left to the caller
    // to refuse.
    const TRigheTabella& RigheContribuente(const QString& tabella, bool ordinate,
                                           const std::vector<int>* colonne);
    // The same for the rows whose key1 is chiave.
    // nomi, when given, names the columns instead of colonne (a name the
    // table lacks asks for nothing).
    const TRigheTabella& RigheChiave(const QString& tabella, bool ordinate, const QString& chiave,
                                     const std::vector<int>* colonne, const QStringList* nomi = nullptr);
    // Column kinds and the place of key2, from the select's own description;
    // the rows then hold key1 and key2 alone.
    void DescriviTabella(const QString& tabella, TRigheTabella& righe);
    // Whether the rows hold every column asked for; Estendi makes them, and
    // answers whether the set of columns grew (the rows held are then gone).
    static bool Copre(const TRigheTabella& righe, const std::vector<int>* colonne);
    static bool Estendi(TRigheTabella& righe, const std::vector<int>* colonne);
    // The place in a row of the table's column (from 0); throws when the
    // rows do not hold it, which a read that asked for it never meets.
    static int PostoNellaRiga(const TRigheTabella& righe, int colonna) {
        // Asked for every line of a map: the check inline, the refusal apart.
        if (colonna >= 0 && colonna < static_cast<int>(righe.NellaRiga.size()) &&
            righe.NellaRiga[static_cast<size_t>(colonna)] >= 0)
            return righe.NellaRiga[static_cast<size_t>(colonna)];
        return ColonnaNonLetta(colonna);
    }
    [[noreturn]] static int ColonnaNonLetta(int colonna);
    void ChiudiRigheContribuente();
    // The rows of chiave from the table's block, reading the block that
    // begins with it when it is not there; false when the key is read on its
    // own.
    bool PrendiDalBlocco(const QString& tabella, TRigheTabella& righe, bool ordinate, const QString& chiave);
    // The tables described before the run, both as read and in key2 order,
    // made ready to be read with the first block any table reads.
    void PreparaPreviste();
    // Reads the block of the supply's returns that begins at inizio for the
    // table, with the other tables waiting for it (CreaTelematicoBlocco.cpp).
    bool LeggiBlocco(const QString& tabella, TRigheTabella& righe, bool ordinate, int inizio);
    class TLetturaBlocco;
    // Returns read by one statement per table: few enough that the rows of a
    // wide table stay small in memory, many enough that the round trips to the
    // server no longer count.
    static constexpr int CHIAVI_PER_BLOCCO = 200;
    // The key in lower case when it is made of ASCII letters, digits and "_"
    // alone, whose equality on both engines is equality ignoring case; empty
    // otherwise.
    static QString ChiaveSemplice(const QString& chiave);
    // The statement of a table's blocks and the keys of the block that
    // begins at inizio (none past the supply's end).
    static QString SqlBlocco(const QString& tabella, const TRigheTabella& righe, bool ordinate);
    // Whether a block's rows are put in key2 order by the writer rather
    // than by the engine.
    static bool OrdinaNelProgramma(const TRigheTabella& righe, bool ordinate);
    QVariantList ChiaviBlocco(int inizio) const;
    // Writes the keys gathered since the last call into the sort table.
    void RegistraChiavi();
    // On an engine that writes the keys a column at a time, writes those
    // gathered and hands every key of the sort table to riga, sorted, in one
    // statement; false, with nothing done, elsewhere or with no key gathered.
    bool RegistraChiaviELeggiOrdinate(const std::function<bool(const QVariantList&)>& riga);

    // Records not yet written, and where the next record of ToF begins.
    QByteArray m_attesaToF;
    QByteArray m_attesaRis;
    qint64 m_fineToF = 0;
    QByteArray m_lavoro;
    bool m_fallito = false;
    bool m_completo = false;
    bool m_sortAperto = false;
    bool m_sortDaCreare = false;
    QSet<QChar> m_sostituiti;
    QList<TSostituzione> m_inAttesa;
    QList<TSostituzione> m_sostituzioni;
    QString m_campo;
    // The record-B field being written (ScrivoCampoB), which names a
    // replacement in it ahead of m_campo.
    const char* m_campoB = nullptr;
    // Sort keys of emitted records not yet in the sort table.
    struct TChiaveSort {
        QString Codice;
        QString Tipo;
        int Modulo = 0;
        qint64 Posizione = 0;
    };
    std::vector<TChiaveSort> m_chiavi;
    // The keys not yet written as the sort table's five columns.
    std::vector<QVariantList> ColonneDelleChiavi() const;
    std::vector<TLetturaConOrdine> m_conOrdine;
    // The places a map's items read, remade at each call without allocating.
    std::vector<int> m_colonneMappa;
    // Maps already read and checked, by path, while their file is unchanged.
    struct TMappaLetta {
        // The file's modification time in nanoseconds.
        qint64 Modificata = 0;
        qint64 Dimensione = -1;
        std::vector<TRigaMappa> Righe;
        // The return the file was last looked at for.
        int Giro = -1;
    };
    QHash<QString, TMappaLetta> m_mappe;
    // Moves on at each return (record B, a new work file).
    int m_giro = 0;
    // By table, then "|o" for the rows sorted by key2.
    QHash<QString, TRigheTabella> m_righe;
    // The descriptions DescriviTabelle read, with the session's columns of
    // the table they were read under.
    struct TDescrizioneTabella {
        std::shared_ptr<const TInfoTabella> Info;
        std::vector<std::pair<QString, QMetaType::Type>> Colonne;
    };
    QHash<QString, TDescrizioneTabella> m_descritte;
    // The active intermediary's row read with the descriptions, its values
    // as a dataset's field gives them, by column in lower case; taken by
    // the next record A of that intermediary. No values: no such row.
    struct TIntermediarioLetto {
        QString Codice;
        QHash<QString, QString> Valori;
    };
    std::optional<TIntermediarioLetto> m_intermediarioLetto;
    // The read of the intermediary's row, its code written as a literal in
    // the program's own quotes (ConvertiApiciSQL).
    static QString SelezioneIntermediario(const QString& codice);
    // The described tables PreparaPreviste has made ready once.
    QSet<QString> m_previste;
    // ChiaviNominate's, by the table whose keys are named; off for the run
    // once a block's message failed with them.
    struct TNominante {
        QString Tabella;
        QString Colonna;
    };
    QHash<QString, QList<TNominante>> m_nominate;
    bool m_nominateSpente = false;
    // The read of the keys of a table's block names, with the code named
    // last in each row; empty when the naming table lacks the column.
    QString SqlNominate(const QString& tabella, const TRigheTabella& righe, const TNominante& n) const;
    // The supply's keys as given, and the first place of each in lower case.
    QStringList m_chiaviFornitura;
    QHash<QString, int> m_postoChiave;
    // Keys (lower case) whose rows the run has written since the blocks
    // were read: read on their own.
    QSet<QString> m_riscritte;
    // The database layer's count of changes when the blocks were read.
    quint64 m_generazioneBlocchi = 0;
    // The next blocks, read ahead by a connection of their own where the
    // engine gains by it; asked for once per supply.
    std::unique_ptr<TLetturaAnticipata> m_anticipata;
    bool m_anticipataChiesta = false;
};
