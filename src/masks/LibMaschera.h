#pragma once
// The state of one quadro's mask that the program's calculations work on:
// its fields, the shown row's keys, its flags, the callback that receives
// every step, the loading of a row and the handlers of the field events.
// TMaschera needs no window: a quadro recalculated in a batch or a
// calculation under test runs on it alone. The data-entry window
// (masks/LibMaskForm.h) is a TMaschera with widgets: it overrides the
// virtual "view" members below to mirror the state on screen.

#include "framework/LibGlobals.h"
#include "masks/LibMaskLayout.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class QAbstractButton;
class QLabel;
struct TPianoRiga;

// Kind of quadro, decided from the table id.
enum TTipoQuadro : uint8_t {
    tqSingolo = 0,  // one row per taxpayer, key1
    tqElementi = 1, // numbered elements, key1 + key2
    tqFuoriSQ = 2,  // a table outside the return, key1 typed in the selection box
};

enum TEditMode : uint8_t {
    emInserimento = 0, // the shown row does not exist yet
    emModifica = 1,    // the shown row was read from the table
};

// The tool-bar buttons by number (WM_PREMI_BOTTONE and the mask interface).
enum TBottoneMaskForm : uint8_t {
    bmfNuovo = 0,
    bmfElenco = 1,
    bmfPrecedente = 2,
    bmfSuccessivo = 3,
    bmfSalva = 4,
    bmfSalvaEdEsci = 5,
    bmfCancella = 6,
    bmfDuplica = 7,
    bmfIstruzioni = 8,
    bmfStampa = 9,
    bmfCalcolatrice = 10,
    bmfElencoVariazioni = 11,
    bmfCreaCodFisc = 12,
    // The way out of a quadro shown for reading only, which has nothing to save.
    bmfEsci = 13,
};
constexpr int NUMERO_BOTTONI_MASK_FORM = 14;

// Registry tables whose key1 carries a suffix after the codice fiscale.
inline bool IsIdResConCodiceEsteso(int idRes) {
    return idRes == 0 || idRes == 98 || idRes == 99 || idRes == 500;
}

// The IdMask that stands for the selection box.
constexpr int ID_MASK_SELEZIONE = 15;

// Status-bar panels.
constexpr int PANNELLO_EDIT_MODE = 0;
constexpr int PANNELLO_MODIFICATO = 1;
constexpr int PANNELLO_CAMPO = 2;
constexpr int PANNELLO_ULTIMA_MODIFICA = 4;
constexpr int PANNELLO_VERSIONE = 5;
constexpr int NUMERO_PANNELLI_MASK_FORM = 6;

// An edit button that program code added to a field; Indice counts the
// field's buttons from 0 (the LParam of message 63). Bottone is the widget
// when the mask has a window.
struct TEditButtonMaskObj {
    int Indice = 0;
    int Tasto = 0; // Windows virtual-key code of its shortcut
    int ImageIndex = -1;
    QString Hint;
    QString HelpKeyword;
    QString Caption;
    bool Flat = false;
    QAbstractButton* Bottone = nullptr;
};

// The Windows virtual-key code of a Qt key (F1 = 112, Enter = 13, "A" = 65);
// 0 for a key without one. The callbacks speak these codes.
int TastoVirtuale(int tastoQt);
int TastoQtDaVirtuale(int tastoVirtuale);

class TMaschera;

// The mask that the mask interface works on: the window being shown, or a
// mask recalculated without one; nullptr when none. Whoever makes a mask
// current puts the previous one back when it ends (TMascheraCorrente).
extern TMaschera* CurrMaskForm;

// The registry card of a code (button 1, F5, of the registry-code fields and
// of the text fields linked to the registry): the code and whether its
// "Modifica" is offered. Registered by the layer that owns the card; unset,
// the button only passes its click on.
extern std::function<void(const QString& codice, bool mostraModifica)> ViewAUFormByCFHook;

class TMaschera {
public:
    TMaschera();
    virtual ~TMaschera();
    TMaschera(const TMaschera&) = delete;
    TMaschera& operator=(const TMaschera&) = delete;

    // Builds the field model of the table id from its definition and its
    // layout, without widgets. Throws Exception for the build errors of the
    // layout (the caller reports).
    void CostruisciModello(int idRes);
    // The same from columns and a layout text already read.
    void CostruisciModello(const std::vector<TResInfoData>& colonne, const QString& testoMsk,
                           const QString& nomeMsk);
    // The fields in definition order, then the layout's extra fields; empty
    // before a model exists.
    TMaskObjList& MaskObjList() const;
    TModelloMaschera* Modello() const { return m_modello; }

    // ---------------------------------------------------------------------
    // The callback road. Every message to the program goes through
    // DoHandleEvent: an exception in the callback never leaves it; it is
    // reported with the mask's status lines and the result is 0, except for
    // the messages whose answer can stop a step, which answer the stop (a
    // save, a delete or a duplicate is not carried out on a callback that
    // failed half-way).
    int32_t DoHandleEvent(uint32_t Msg, int32_t WParam, int32_t LParam, THandleEventParams& Params);
    int32_t InviaEvento(uint32_t Msg, int32_t WParam, int32_t LParam);
    // The answer that stops the step of a message, when the message can stop one.
    static std::optional<int32_t> RisultatoDiArresto(uint32_t Msg);
    // The lines that describe the mask in an exception report.
    QStringList GetStatusInfo(uint32_t Msg, int32_t WParam, int32_t LParam) const;

    // ---------------------------------------------------------------------
    // Start and loading. Start runs the start messages and loads the row
    // (once per element when recalculating).
    void Start(const QString& valoreSelezione, bool quadroDiSolaConsultazione);
    // Loads the row of CurrKey1/CurrKey2 into the fields: false (reported)
    // when it could not; the mask is then marked so that it cannot be saved.
    bool CaricaQuadro(bool ripresa);
    bool LeggiQuadro();
    // The row's values (one per column of "select *") into the fields by
    // position. Throws Exception on a mismatch between fields and columns.
    bool CaricaCampi(const QVariantList& riga);
    void CaricaStato(const QVariantList& riga, const TPianoRiga& piano);
    void LeggiAnagrUnica();
    // The field of the id: the focused one first, then the first of the list.
    // Not found with report 1: the "Errore interno" message; nullptr.
    TMaskObj* CercaCampo(int idMask, uint8_t report) const;
    // False after a failed load of the shown row (or in read-only mode):
    // every save path must refuse, so that a half-loaded window never
    // overwrites the stored row.
    bool SalvataggioConsentito() const { return !m_caricamentoFallito && !FQuadroSolaConsultazione; }
    bool CaricamentoFallito() const { return m_caricamentoFallito; }
    // The save of the tool bar and its keys. Refuses, with a message, while
    // saving is not allowed; the writing of the row is SalvaQuadro's.
    bool Salva(bool esci);
    // The save sequence: the messages and their vetoes, the row, the registry
    // write-back and the compile status, all in one transaction. True only
    // when the row was written and committed; otherwise the database is as
    // it was and the fields keep what the user typed.
    virtual bool SalvaQuadro();
    // The first empty mandatory field takes the focus; false then.
    bool ControllaCampiObbligatori();
    // True when a visible field with an input type has a text.
    bool IsQuadroCompilato() const;
    // Delete: the command, its question and message 73, and the statements
    // (with their side effects) in one transaction.
    bool CancellaQuadro();
    bool ConfermaCancellazione();
    bool CancellaRecord();
    // Something for the user once the save or delete in progress has been
    // committed (a notice that must not be shown while the transaction holds
    // its locks, nor at all when nothing was written): run after the commit,
    // dropped when there is none.
    void DopoConsolida(std::function<void()> azione);
    // Copies the shown row to another taxpayer or to a new element.
    void Duplica();
    // Requests the end of the window once (ExitResult); a mask without a
    // window only records the result.
    virtual void ChiudiMaskForm(int risultato);

    // The selection box: loads the element number or the code typed there.
    // A code is locked (key lock) before the previous one is released; a
    // refused lock keeps the previous code shown and locked.
    bool CaricaSelezione();
    bool ControllaNumeroElemento();
    // The quadro shows changes not saved: "Salvare il quadro prima di
    // uscire?"; true when the shown element may be replaced ("No", or "Si"
    // and saved).
    bool ConfermaCambioElemento();
    // "Precedente" (false) and "Successivo" (true); never reach the new element.
    void NavigaElemento(bool avanti);
    // "Nuovo": the new element, or a new code asked to the user.
    void NuovoElemento();
    // The list of F8 and "Elenco": the codes of a table of codes, or the
    // taxpayer's elements, from the definition's list settings; the chosen
    // one is loaded (a code locked first). Message 96 may supply it instead
    // (PrgConf.CustomKey.Value, emptied afterwards); 97 follows the load.
    void ElencoSelezione();
    // The close question: with the quadro modified, whatever the setting
    // ChiediConfermaExitMaskForm, "Salvare il quadro prima di uscire?"; "Annulla", or "Si"
    // with a save that failed, keeps the mask open (false). A table of codes
    // lets its code's lock go when it may close. True at once once the close
    // was requested by the mask itself (ExitInProgress).
    bool ConsentiChiusura();
    // The code whose key lock this mask holds (empty: none).
    const QString& CodiceBloccato() const { return m_codiceBloccato; }
    // Releases the key lock of the shown code, when the mask holds one.
    void RilasciaCodice();
    void CreaRelazioniDipendenze(const std::vector<int>& rd, int idRes);

    // ---------------------------------------------------------------------
    // Handlers of the field events (attached by Start to every field).
    void MaskObjEnter(TMaskObj& campo);
    void MaskObjExit(TMaskObj& campo);
    void MaskObjChange(TMaskObj& campo);
    void MaskObjKeyDown(TMaskObj& campo, int& tasto, Qt::KeyboardModifiers shift);
    void MaskObjClick(TMaskObj& campo);
    void MaskObjCloseUp(TMaskObj& campo);
    void MaskObjEditButtonClick(TMaskObj& campo, int indice);
    // A text field linked to the registry: its destination fields from the
    // registry row of the code it holds (forza: every one, and an empty code
    // is said; otherwise surname and name, and the empty fields only), and
    // the registry list whose chosen code becomes the field's text.
    void HandleIdMaskToAnagrUnica(TMaskObj& campo, bool forza);
    void HandleIdMaskTabellaAnagrUnica(TMaskObj& campo);
    // The information list.
    void TreeListInfoEnter();
    void TreeListInfoExit();
    void TreeListInfoDblClick();

    // Edit buttons added by program code, per field; the mask owns them.
    TEditButtonMaskObj* AggiungiEditButton(TMaskObj& campo, const TEditButtonMaskObj& bottone);
    int NumeroEditButtons(const TMaskObj& campo) const;
    TEditButtonMaskObj* EditButton(const TMaskObj& campo, int indice) const;

    // The definition of a table id as the builder needs it: its columns, its
    // layout text and name, and its help text. Throws for an unknown id.
    static void LeggiDefinizione(int idRes, std::vector<TResInfoData>& colonne, QString& testoMsk,
                                 QString& nomeMsk, QString& testoHfc);

    // ---------------------------------------------------------------------
    // Flags with effects.
    TTipoQuadro TipoQuadro() const { return FTipoQuadro; }
    void SetTipoQuadro(TTipoQuadro t) { FTipoQuadro = t; }
    bool QuadroDaRivedere() const { return FQuadroDaRivedere; }
    void SetQuadroDaRivedere(bool v);
    bool QuadroModificato() const { return FQuadroModificato; }
    void SetQuadroModificato(bool v);
    bool FlagCtrlF2() const { return FFlagCtrlF2; }
    void SetFlagCtrlF2(bool v) { FFlagCtrlF2 = v; }
    TEditMode EditMode() const { return FEditMode; }
    void SetEditMode(TEditMode m);
    bool CalcoloManuale() const { return FCalcoloManuale; }
    void SetCalcoloManuale(bool v);
    bool Ricalcolo() const { return FRicalcolo; }
    void SetRicalcolo(bool v) { FRicalcolo = v; }
    bool CompattaElementi() const { return FCompattaElementi; }
    void SetCompattaElementi(bool v) { FCompattaElementi = v; }
    bool ChangeTextColor() const { return FChangeTextColor; }
    bool QuadroSolaConsultazione() const { return FQuadroSolaConsultazione; }
    void SetQuadroSolaConsultazione(bool v);

    // ---------------------------------------------------------------------
    // What the window shows; a mask without window keeps it here.
    virtual QString TestoSelezione() const { return m_testoSelezione; }
    virtual void SetTestoSelezione(const QString& testo) { m_testoSelezione = testo; }
    // Focuses the selection box: true when there is no window to focus in.
    virtual bool SetFocusEditSelezione() { return true; }
    // The focus, when it is inside the selection box, moves to the next control.
    virtual void FocusDopoSelezione() {}
    // Leaves the selection box as Enter does, which loads what it shows; a
    // mask without a window loads it at once.
    virtual void EsciDaSelezione() { CaricaSelezione(); }
    // The field's control can take the focus now / takes it.
    virtual bool CanFocusControllo(TMaskObj&) const { return false; }
    virtual void FocusControllo(TMaskObj&) {}
    // Sections (pages from 1): whether the page has a layout group, is
    // shown, is collapsed; the setters post the scroll-range refresh.
    virtual bool HaGruppoSezione(int) const { return false; }
    virtual bool SezioneVisibile(int) const { return true; }
    virtual bool SezioneCollassata(int) const { return false; }
    virtual void SetSezioneCollassata(int, bool) {}
    virtual void SetSezioneVisibile(int, bool) {}
    virtual bool TitoloSezioneVisibile(int) const { return true; }
    virtual void SetTitoloSezioneVisibile(int, bool) {}
    // A label on a page's panel; nullptr without a panel.
    virtual QLabel* CreaLabelSezione(int, int, int) { return nullptr; }

    QString TestoPannello(int pannello) const;
    int ImmaginePannello(int pannello) const;
    void SetPannelloStato(int pannello, const QString& testo, int immagine);

    // The information list: its lines, the focused line (-1 none), its caption.
    const QStringList& RigheInfo() const { return m_righeInfo; }
    int RigaInfoFocus() const { return m_rigaInfoFocus; }
    QString CaptionInfo() const { return m_captionInfo; }
    void PulisciInfo();
    void AggiungiInfo(const QString& testo);
    void SetRigaInfoFocus(int riga);
    void SetCaptionInfo(const QString& caption);
    int TagInfo = 0; // IdMask of the field focused when the list was entered

    bool BottoneVisibile(int bottone) const;
    bool BottoneAbilitato(int bottone) const;
    void SetBottoneVisibile(int bottone, bool visibile);
    void SetBottoneAbilitato(int bottone, bool abilitato);
    // Hidden check-box items and bars of the left column.
    bool DaRivedereVisibile = true;
    bool DisabilitaControlliVisibile = true;
    bool DisabilitaControlliAbilitato = true;
    bool DaRivedereAbilitato = true;
    bool BarAvanzateVisibile = true;
    // The callback's command that prints the quadro as its official form,
    // run by the "Stampa" button instead of the picture of the mask; 0: none.
    int ComandoStampa = 0;
    bool BarRintraccioVisibile = false;

    // ---------------------------------------------------------------------
    TMaskObj* CurrMaskObj = nullptr;
    TMaskObj* PrevMaskObj = nullptr;
    QString CurrKey1;
    int32_t CurrKey2 = 0;
    int32_t CurrIdRes = 0;
    int32_t MaxInputElemento = 0;
    QString CurrNomeTabella;
    QString NomeFileIstruzioni;
    QString NomeFileModello;
    std::vector<int> RelazioniDipendenze;
    THandleEventCallBack HandleEvent;
    QStringList NomeCampiAUExt;
    std::vector<int> IdMaskDestAUExt;
    QString VersioneQuadro;
    QString Caption;
    bool ShowButtonCreaCodFisc = false;
    bool StartInizializzata = false;
    bool ExitInProgress = false;
    int ExitResult = 0;
    bool InSalva = false;
    // True when the last SalvaQuadro wrote and committed the row.
    bool UltimoSalvataggioRiuscito = false;
    // The value the row being saved (or last saved) holds in a column, as
    // it was bound for the table; false when the save wrote no row or the
    // column is not one the mask writes (it keeps what was stored).
    bool ValoreSalvato(const QString& colonna, QVariant& valore) const;
    // The elements of one taxpayer recalculated in one transaction
    // (RicalcolaElementiMaschera): the number of elements is known before
    // the first is read, and the relations and the letter of the quadro are
    // written once after the last element instead of by each save, where
    // each writing replaced the one before. Ended by ConcludiRicalcoloElementi.
    void IniziaRicalcoloElementi(const QString& key1, int massimo);
    // Writes the relations and the letter when an element was saved; false
    // when they could not be written (the transaction must not commit).
    bool ConcludiRicalcoloElementi(bool salvati);
    // The letter of the quadro (V, C or R) for a taxpayer, from whoever
    // drives the recalculation and knows every stored element of it in the
    // open transaction; a null letter has the table counted.
    std::function<QChar(const QString& key1)> LetteraElementiNota;
    // Whether a taxpayer's return is verified, read by whoever drives a
    // recalculation inside its open transaction: not read again for it.
    void DichiarazioneVerificataNota(const QString& codice, bool verificata);
    // "Totale elementi: " n, as the left column shows it.
    QString TestoTotaleElementi;

protected:
    // Mirrors of the state on screen, called after each change.
    virtual void PannelloCambiato(int) {}
    virtual void InfoCambiata() {}
    virtual void BottoniCambiati() {}
    virtual void CheckBoxCambiati() {}
    // The kind-dependent part of the left column, and the read-only look.
    virtual void ImpostaColonnaSinistra(const QString& valoreSelezione);
    virtual void AspettoSolaConsultazione();
    // The end of the first start on screen (bars, skin, header).
    virtual void FineStart() {}
    // Window mode: the focus moves to the key box before a save, so that
    // the field being edited runs its exit handling; false stops the save.
    virtual bool PreparaSalvataggio() { return true; }
    // Other open masks reload after a save; a mask without a window has none.
    virtual void AggiornaAltreMaskForm() {}
    // The taxpayer list of a duplication (key1 chosen, empty for none).
    virtual QString ScegliDichiarante(const QString& sql, const QString& posizione);
    // Another taxpayer a duplication writes to, held against the other
    // workstations while it is written, as the window holds its own; false
    // (the holder shown, the lock not taken) refuses the duplication.
    // LasciaDichiarante lets it go. A mask without a window holds nothing.
    virtual bool PrendiDichiarante(const QString&) { return true; }
    virtual void LasciaDichiarante(const QString&) {}
    // The list window of the selection box: the value of campoChiave in the
    // chosen row, null when nothing was chosen.
    virtual QVariant ScegliDaElenco(const QString& sql, const QString& titolo, const QString& campoChiave,
                                    const QString& posizione, const QString& gruppo);
    // The widget of a new edit button (the window puts it beside the control).
    virtual void CreaEditButton(TMaskObj&, TEditButtonMaskObj&) {}
    void ImpostaBottoni();
    void SetModello(TModelloMaschera* modello) { m_modello = modello; }
    // The fields' read-only state in read-only mode.
    void ApplicaSolaConsultazione();
    QStringList m_nomiColonne;

private:
    // Writes the shown row (update or, outside a recalculation, insert) with
    // one bound statement; false when nothing was written. Throws on errors.
    bool AggiornaRecord();
    // The fields by position (each converted for its kind and its column),
    // the keys and the status columns, with one bound statement. Throws on a
    // misaligned field, an unknown kind, or a write that did not touch
    // exactly one row.
    bool ScriviRecord(bool nuovo, QVariantList valoriChiave);
    // The values that choose the shown row: key1 (a number for a table of
    // codes keyed by one), and key2 for elements.
    QVariantList ValoriChiave(const QString& chiave) const;
    // The stored rows chosen by those values.
    int RigheChiave(const QVariantList& valoriChiave) const;
    // The shown row as stored now (locked for the transaction on a server);
    // empty when there is none.
    QVariantList RigaAttuale(const TPianoRiga& piano, const QVariantList& valoriChiave) const;
    // Another workstation wrote, created or deleted the shown row since this
    // mask read (or last wrote) it; righe: how many rows the key names now.
    bool RigaCambiataAltrove(const QVariantList& valoriChiave, int righe);
    // Told after the rolled-back save: the choice of reading the row again.
    void SegnalaRigaCambiata();
    // Tells the user why the save stored nothing, when the transaction found
    // a reason (an amount too wide for a recalculation, the taxpayer taken
    // elsewhere, a restore, the row changed elsewhere); false when none.
    bool SegnalaSalvataggioMancato(const QStringList& importoRicalcolo);
    void RicordaRigaScritta();
    // True when a row of the code (and of the shown element) is stored.
    bool CodicePresente(const QString& codice) const;
    void ScriviAnagrUnica();
    // The relations and the letter of this quadro on the front page; false
    // when a front-page row exists and could not be written.
    bool AggiornaStatoQuadro(const QString& codice, QChar lettera = QChar());
    // The statements of the shown table's row, composed again only when the
    // table, its columns, the kind or the written fields changed; nullptr
    // when the table has no columns (it does not exist).
    std::shared_ptr<const TPianoRiga> PianoRiga();
    // The values of the plan's columns: the fields, the keys and the status.
    QVariantList ValoriRiga(const TPianoRiga& piano, const QString& key1, int32_t key2) const;
    void CollegaCampi();
    void ElencoCodici(const QString& campi, int sortOrder, const QString& gruppo);
    void ElencoElementi(const QString& campi, int sortOrder, const QString& gruppo);
    // The taxpayer's return is verified (read once per taxpayer while recalculating).
    bool DichiarazioneVerificata(const QString& codice);
    void MostraStatoCampo(const TMaskObj& campo);
    void MostraOpzioniCampo(const TMaskObj& campo);
    // The statements of CancellaRecord in their transaction.
    bool CancellaRecordInTransazione();

    TTipoQuadro FTipoQuadro = tqSingolo;
    bool FQuadroDaRivedere = false;
    bool FQuadroModificato = false;
    bool FFlagCtrlF2 = false;
    TEditMode FEditMode = emInserimento;
    bool FCalcoloManuale = false;
    bool FRicalcolo = false;
    bool FCompattaElementi = false;
    bool FChangeTextColor = true;
    bool FQuadroSolaConsultazione = false;
    bool m_caricamentoFallito = false;
    std::vector<std::function<void()>> m_dopoConsolida;
    QString m_codiceBloccato;
    std::shared_ptr<const TPianoRiga> m_piano;
    std::vector<int> m_campiScritti;
    // The row as it was read, the plan it was read with and its keys: a
    // recalculation rewrites only what changed in it.
    QVariantList m_rigaLetta;
    std::shared_ptr<const TPianoRiga> m_pianoLetto;
    QString m_key1Letta;
    int32_t m_key2Letta = 0;
    // The keys of the last read were taken (with the row, or with no row).
    bool m_lettaValida = false;
    // The row as this save wrote it, the row read once the save is committed.
    QVariantList m_rigaScritta;
    std::shared_ptr<const TPianoRiga> m_pianoScritto;
    // Every column of the row the save wrote (also the unchanged ones a
    // recalculation leaves out of its update), in the plan's order.
    QVariantList m_valoriSalvati;
    std::shared_ptr<const TPianoRiga> m_pianoSalvato;
    // The save stopped: the row changed elsewhere, or the taxpayer's lock
    // went to another workstation while the server was away.
    bool m_rigaCambiata = false;
    bool m_lockPerso = false;
    // The newest restore of the database when the quadro was read (-1:
    // unknown), and the save stopped because another came after it.
    qint64 m_ripristinoLetto = -1;
    bool m_ripristinato = false;
    QString m_codiceVerificata;
    bool m_verificata = false;
    bool m_verificataLetta = false;
    // Set by IniziaRicalcoloElementi for its taxpayer.
    bool m_statoRinviato = false;
    QString m_key1Ricalcolo;
    int m_massimoRicalcolo = 0;
    // The elements of the taxpayer a recalculation goes through, read by one
    // query at its first element (rows by key2, in the plan's columns). They
    // stand for the table while nothing but this mask's own rewrites has
    // run since (m_generazioneElementi, UniDB->GenerazioneDati()).
    std::shared_ptr<const TPianoRiga> m_pianoElementi;
    std::map<int, std::vector<QVariantList>> m_elementiLetti;
    // Those rewritten since: read again on their own, if asked again.
    std::set<int> m_elementiRiscritti;
    quint64 m_generazioneElementi = 0;
    void DimenticaElementiLetti() {
        m_pianoElementi.reset();
        m_elementiLetti.clear();
        m_elementiRiscritti.clear();
    }
    // True, with the rows of the current element counted in righe and the
    // first in riga, when they come from that read (made here if needed).
    bool LeggiDaElementi(const QString& chiave, const std::shared_ptr<const TPianoRiga>& piano,
                         QVariantList& riga, int& righe);

    std::unique_ptr<TModelloMaschera> m_modelloProprio;
    TModelloMaschera* m_modello = nullptr;
    QString m_testoSelezione;
    std::array<QString, NUMERO_PANNELLI_MASK_FORM> m_pannelli;
    std::array<int, NUMERO_PANNELLI_MASK_FORM> m_immagini{};
    QStringList m_righeInfo;
    int m_rigaInfoFocus = -1;
    QString m_captionInfo = QStringLiteral("Info");
    std::array<bool, NUMERO_BOTTONI_MASK_FORM> m_visibili{};
    std::array<bool, NUMERO_BOTTONI_MASK_FORM> m_abilitati{};
    std::unordered_map<const TMaskObj*, std::vector<std::unique_ptr<TEditButtonMaskObj>>> m_editButtons;
};

// The definition of the focused field in the information list, its column
// name copied to the clipboard; the list is cleared when no field has the
// focus. Shown on every field entry while Ctrl+F2 is on.
void VisualizzaInfoCampo(TMaschera& maschera);
// The lines VisualizzaInfoCampo shows for the focused field.
QStringList RigheInfoCampo(const TMaschera& maschera);

// Makes a mask current for the life of the object and puts the previous one
// back afterwards, also on an exception: a mask opened from inside another
// mask's callback leaves the outer mask current when it ends.
class TMascheraCorrente {
public:
    explicit TMascheraCorrente(TMaschera* maschera) : m_precedente(CurrMaskForm) { CurrMaskForm = maschera; }
    ~TMascheraCorrente() { CurrMaskForm = m_precedente; }
    TMascheraCorrente(const TMascheraCorrente&) = delete;
    TMascheraCorrente& operator=(const TMascheraCorrente&) = delete;

private:
    TMaschera* m_precedente;
};
