#pragma once
// The batch runner: the one window through which an operation runs over a
// chosen set of keys of a table (usually returns). It lists the rows whose
// key lies between two bounds, each with a tick box; on "Elabora" it calls
// the caller's callback once per ticked row, with that row's return made the
// current return (PrgConf.CurrDich, restored afterwards) and, when asked,
// under a key lock, so that a return processed here cannot be opened
// elsewhere meanwhile. A callback answering -1 stops the run after that key.

#include "framework/LibGlobals.h"

#include "widgets/LibRibbonForm.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableView;
class TBarItem;
class TModelloDataSet;
class TRibbon;
class TRibbonGroup;
class TUniQuery;

// The key locks taken around each call. By default they are the lock
// manager's StartLock(key, ltKey, caption, true) / EndLock(key, ltKey), which
// refuse every key while no lock manager is active (in an unattended run a
// held key is refused without the wait window); another implementation
// may be registered in its place.
class TLockChiaviBatch {
public:
    virtual ~TLockChiaviBatch() = default;
    // True when the key lock is held; false when refused or the wait was
    // abandoned (the lock routine has shown its own wait window).
    virtual bool Blocca(const QString& chiave, const QString& info) = 0;
    virtual void Rilascia(const QString& chiave) = 0;
    // Several keys taken together before the run reaches them: for each key,
    // whether it is held now. A key answered false goes through Blocca when
    // its turn comes. By default none is taken together.
    virtual std::vector<bool> BloccaBlocco(const QStringList& chiavi, const QString& info);
    // Releases the keys BloccaBlocco took. By default, each through Rilascia.
    virtual void RilasciaBlocco(const QStringList& chiavi);
    // From one block to the next: releases rilasciare (a block BloccaBlocco
    // took, whose keys the run is done with) and takes prendere as
    // BloccaBlocco does. By default RilasciaBlocco, then BloccaBlocco; a lock
    // table a network away does both in one exchange.
    virtual std::vector<bool> CambiaBlocco(const QStringList& rilasciare, const QStringList& prendere,
                                           const QString& info);
};
// While a batch command's callback runs: the keys the window holds together,
// from the one being processed on, in the list's order; empty when that key
// was taken alone or the run takes no locks. What is read for these keys
// cannot change under the run until their turn has come.
QStringList ChiaviTenuteDalBatch();
// Registers what a batch command has left to do for the keys the window
// holds (empty: nothing): called while they are still held, before the
// window releases a block of keys (at each block's end and on every way out
// of a run: its end, "Fine", a callback's stop, an error) and before it
// releases a key taken alone.
void ImpostaCompletamentoBatch(std::function<void()> completa);
// The time a command expects each return of its run to take, in
// milliseconds, for the first block of keys the window takes (0: not known,
// a small first block learns the pace). Later blocks follow the pace the run
// keeps. Stays until set again: TPassoPrevistoBatch sets it for one run.
void ImpostaPassoPrevistoBatch(qint64 msPerRiga);
class TPassoPrevistoBatch {
public:
    explicit TPassoPrevistoBatch(qint64 msPerRiga) { ImpostaPassoPrevistoBatch(msPerRiga); }
    ~TPassoPrevistoBatch() { ImpostaPassoPrevistoBatch(0); }
    TPassoPrevistoBatch(const TPassoPrevistoBatch&) = delete;
    TPassoPrevistoBatch& operator=(const TPassoPrevistoBatch&) = delete;
};
// The most keys a block holds (200; the tests lower it to have a short run
// go through several blocks).
extern int BloccoMassimoBatch;
// Registers the key locks (not owned); nullptr: the lock manager's again.
void ImpostaLockChiaviBatch(TLockChiaviBatch* lock);
// The key locks in use (never null).
TLockChiaviBatch* GetLockChiaviBatch();

class TBatchForm : public TRibbonForm {
    Q_OBJECT
public:
    explicit TBatchForm(QWidget* parent = nullptr);
    ~TBatchForm() override;

    // The current list (the rows of the list query), owned by the window.
    TUniQuery* TV = nullptr;
    TParamsEventBatchForm ParamsEventBatchForm;
    std::array<QString, 8> NomeColonna;
    TBatchEventCallBack BatchEvent;
    TBatchEventParamsCallBack BatchEventParams;
    QString NomeTabella; // empty: the taxpayer-selector table (registry mode)
    QString NomeCampo;   // the key column the bounds act on
    bool EnableLock = false;
    bool Key1IsCodFisc = false;
    bool TipoCampoInteger = false;
    bool InterrompiElabora = false;
    bool EditStartModified = false;
    bool EditEndModified = false;

    // What the last run did: keys processed, and keys skipped because
    // another workstation held them.
    int Elaborati = 0;
    QStringList ChiaviRifiutate;

    TRibbonGroup* GruppoSelezione;
    TRibbonGroup* GruppoLimiti;
    TRibbonGroup* GruppoEsporta;
    TRibbonGroup* GruppoAzioni;
    TRibbonGroup* GruppoOpzioni;
    TBarItem* BtnSelezionaTutti;
    TBarItem* BtnDeselezionaTutti;
    TBarItem* BtnListaDa;
    TBarItem* BtnListaA;
    TBarItem* BtnReimposta;
    TBarItem* BtnExcel;
    TBarItem* BtnElabora;
    QLineEdit* EditStart; // "Da:"
    QLineEdit* EditEnd;   // "A:"
    QCheckBox* CheckMain;
    QCheckBox* CheckDocuWare;
    QCheckBox* CheckEntratel;
    QCheckBox* CheckDefinitiva;
    QTableView* Griglia;
    TModelloDataSet* Modello = nullptr;
    QLabel* LabelStato;
    QProgressBar* Progress;

    // Bounds from the table's smallest and largest key, then the list with
    // no row ticked. Raises the framework exception for "AssegnaMinMax" when
    // the bounds cannot be read.
    void AssegnaMinMax();
    // The list of the keys between the bounds; false when the query failed
    // (the list is then empty). conLimiti: every row of the table, the
    // bounds set from its smallest and largest key read with them.
    bool CreateBatchQuery(bool selezionaTutti, bool conLimiti = false);
    void SelDeselTutti(bool valore);
    // "Elabora"; during a run, the stop question.
    void Elabora();
    bool InElaborazione() const { return m_inCorso; }
    void EsportaGriglia();
    void ListaDa();
    void ListaA();
    // Closing is refused while a run is in progress.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int CallBatchEvent(const QString& key);
    // The keys held a block at a time while a run goes (LibBatchForm.cpp).
    class TBloccoChiavi;
    // The ticked rows of a run in order: the run's result (Accepted, or
    // Rejected when stopped or broken); ultimaRiga the last row it came to.
    int ElaboraRighe(TBloccoChiavi& blocco, int& ultimaRiga);
    // One row, made current: 1 processed, 0 skipped (its key held
    // elsewhere), -1 when the run stops there.
    int ElaboraRiga(int riga, TBloccoChiavi& blocco);
    // The window during a run, and after it.
    void MostraInizioElabora();
    void MostraFineElabora();
    void CostruisciColonne();
    void AggiornaPrgConf();
    void Sposta(QWidget* destinazione);
    QString NomeTabellaLista() const;
    // The table id whose definition gives the columns their captions (-1: none).
    int IdResColonne() const;
    QString SelectRegistro() const;
    QString Limite(const QString& valore) const;
    QString CondizioneLimiti(const QString& da, const QString& a) const;
    // The selection grid over the rows that match where (the list's own table,
    // or the registry), placed on cerca: the first column of the row the user
    // picks, empty when none is picked. Errors raise to the caller.
    QString ScegliDaGriglia(const QString& where, const QString& titolo, const QString& cerca);

    bool m_inCorso = false;
    // The user gave an operation up on a server that stopped answering.
    bool m_rinunciaServer = false;
};

// Opens the runner with a callback of the first kind (key, main box, document
// archive box). True when a run processed at least one key and was neither
// stopped nor broken by an error; false in every other case, also when every
// ticked key was held elsewhere.
bool ViewBatchForm(const TBatchEventCallBack& batchEvent, bool key1IsCodFisc,
                   const TArrayOfString& nomeColonna, const QString& nomeTabella, const QString& nomeCampo,
                   bool tipoCampoInteger, const QString& caption, const QString& testoCheckBoxMain,
                   bool visualizzaEntratel, bool visualizzaDefinitiva, bool enableLock);
// The same with a callback of the second kind, which receives
// TParamsEventBatchForm (key, boxes, the list with its current row, data).
bool ViewBatchFormParams(const TBatchEventParamsCallBack& batchEventParams, const TArrayOfPointer& data,
                         bool key1IsCodFisc, const TArrayOfString& nomeColonna, const QString& nomeTabella,
                         const QString& nomeCampo, bool tipoCampoInteger, const QString& caption,
                         const QString& testoCheckBoxMain, bool visualizzaEntratel, bool visualizzaDefinitiva,
                         bool enableLock);
// Both end here. Without any callback: the error "BatchEventCallBack = nil" /
// "BatchEventParamsCallBack = nil" and false.
bool CreaBatchForm(const TBatchEventCallBack& batchEvent, const TBatchEventParamsCallBack& batchEventParams,
                   const TArrayOfPointer& data, bool key1IsCodFisc, const TArrayOfString& nomeColonna,
                   const QString& nomeTabella, const QString& nomeCampo, bool tipoCampoInteger,
                   const QString& caption, const QString& testoCheckBoxMain, bool visualizzaEntratel,
                   bool visualizzaDefinitiva, bool enableLock);
