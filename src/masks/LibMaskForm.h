#pragma once
// The data-entry window of one quadro: the tool bars, the status panels,
// the left column (key, selection box, check boxes, information list) and
// the scrolling pages that the mask builder lays out. It is a TMaschera
// (masks/LibMaschera.h) whose state it shows; it is created and shown
// modally only through CreateMaskForm.

#include "masks/LibMaschera.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <array>
#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QScrollArea;
class QStatusBar;
class QToolBar;
class QToolButton;
class TMaskPagine;
class TRibbon;
class TRibbonGroup;

// What the window asks of the layers above it (the main window), registered
// at start-up; unset entries do nothing.
struct TServiziMaskForm {
    // Shows or hides the main window's status bar while a mask is open.
    std::function<void(bool visibile)> ShowStatusBarMain;
    // The main window applies its skin to a mask that starts.
    std::function<void(QWidget* maschera)> SkinForm;
    // The recalculation of a quadro without a window; false when not run.
    std::function<bool(int idRes, TTipoQuadro tipo, const std::vector<int>& elementi, const QString& versione,
                       const THandleEventCallBack& handleEvent, const std::vector<int>& relazioni,
                       bool compatta)>
        Ricalcola;
    // Told once a mask has closed (or a recalculation without window has
    // run), so that the main window redraws the states of the quadri.
    std::function<void(int idRes, bool ricalcolo)> MaskFormChiusa;
    // The taxpayer (its code) of a quadro window about to open and, after it
    // closed and MaskFormChiusa ran, the same taxpayer let go: the main window
    // keeps the taxpayer locked for the other workstations only while one of
    // its quadri is open. False refuses the opening (the lock was not taken).
    std::function<bool(const QString& codice)> PrendiDichiarante;
    std::function<void(const QString& codice)> LasciaDichiarante;
    // The support key combination (Ctrl+Shift+F12), as in the main window.
    std::function<void()> ViewModificaTabelle;
};
extern TServiziMaskForm ServiziMaskForm;

class TMaskForm : public QDialog, public TMaschera {
    Q_OBJECT
public:
    explicit TMaskForm(QWidget* parent = nullptr);
    ~TMaskForm() override;

    // Builds the pages and fields of the table id (the builder's exceptions
    // reach the caller).
    void BuildMaskForm(int idRes);

    // Window messages, run as queued calls.
    void RefreshMaskForm();         // WM_REFRESH_MASKFORM: message 91
    void UpdateScrollBoxSezioni();  // WM_AGGIORNA_SEZIONI
    void PremiBottone(int bottone); // WM_PREMI_BOTTONE
    void PostAggiornaSezioni();
    void PostPremiBottone(int bottone);

    // The key handler; true when the key is consumed (it does not reach the field).
    bool FormKeyDown(int tasto, Qt::KeyboardModifiers shift);
    // The selection box gained or lost the focus: messages 66 and 65, and
    // on leaving the load of what it shows (unless 65 answers 1, which keeps
    // the focus there).
    void EditSelezioneEnter();
    void EditSelezioneExit();
    // "Sezioni": the menu of the shown sections, rebuilt as it opens; a
    // chosen one scrolls to its top.
    void CreaMenuSezioni();
    void ScrollSezione(int indice);
    void AggiornaBarreMaskForm();
    void SetStatoBottoneMenu(int idMenu, bool visibile, bool abilitato);
    // The group of the "Avanzate" bar where a quadro's callback puts its own
    // commands (AddBarButtonMaskForm); a command chosen there reaches the
    // callback as event 80 with its id.
    TRibbonGroup* BarAvanzate() const { return m_gruppoAvanzate; }

    QString TestoSelezione() const override;
    void SetTestoSelezione(const QString& testo) override;
    bool SetFocusEditSelezione() override;
    void FocusDopoSelezione() override;
    void EsciDaSelezione() override;
    bool SetFocusEditInfoKey1();
    void Riattiva();
    bool CanFocusControllo(TMaskObj& campo) const override;
    void FocusControllo(TMaskObj& campo) override;
    bool HaGruppoSezione(int sezione) const override;
    bool SezioneVisibile(int sezione) const override;
    bool SezioneCollassata(int sezione) const override;
    void SetSezioneCollassata(int sezione, bool collassata) override;
    void SetSezioneVisibile(int sezione, bool visibile) override;
    bool TitoloSezioneVisibile(int sezione) const override;
    void SetTitoloSezioneVisibile(int sezione, bool visibile) override;
    QLabel* CreaLabelSezione(int sezione, int left, int top) override;
    void ChiudiMaskForm(int risultato) override;

    QToolButton* Bottone(int bottone) const;
    TMaskPagine* Pagine() const { return m_pagine; }

protected:
    void PannelloCambiato(int pannello) override;
    void InfoCambiata() override;
    void BottoniCambiati() override;
    void CheckBoxCambiati() override;
    void ImpostaColonnaSinistra(const QString& valoreSelezione) override;
    void AspettoSolaConsultazione() override;
    void FineStart() override;
    void CreaEditButton(TMaskObj& campo, TEditButtonMaskObj& bottone) override;
    bool PreparaSalvataggio() override;
    bool PrendiDichiarante(const QString& codice) override;
    void LasciaDichiarante(const QString& codice) override;

    bool eventFilter(QObject* oggetto, QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    // The close question (ConsentiChiusura), then the compile state of a quadro.
    void closeEvent(QCloseEvent* evento) override;

private:
    void CreaComponenti();
    QWidget* CreaBarre();
    QWidget* CreaColonnaSinistra(QWidget* corpo);
    QToolButton* CreaBottone(QToolBar* barra, const QString& nome, const QString& caption,
                             const QString& hint);
    void FiltraTasti(QWidget* radice);
    void ScorriSezioni(int pixel);

    std::array<QToolButton*, NUMERO_BOTTONI_MASK_FORM> m_bottoni{};
    QHash<QWidget*, QAction*> m_azioni;
    QToolBar* m_barComandi = nullptr;
    QToolBar* m_barOperazioni = nullptr;
    QToolBar* m_barAvanzate = nullptr;
    TRibbon* m_ribbonAvanzate = nullptr;
    TRibbonGroup* m_gruppoAvanzate = nullptr;
    QAction* m_azioneAvanzate = nullptr;
    bool m_comandoAvanzateInCorso = false;
    QToolBar* m_barRintraccio = nullptr;
    QToolBar* m_barNavigatore = nullptr;
    QStatusBar* m_statusBar = nullptr;
    std::array<QLabel*, NUMERO_PANNELLI_MASK_FORM> m_pannelli{};
    QLabel* m_captionKey1 = nullptr;
    QLineEdit* m_editInfoKey1 = nullptr;
    QLabel* m_captionSelezione = nullptr;
    QLineEdit* m_editSelezione = nullptr;
    QMenu* m_popupSezioni = nullptr;
    int m_usciteSelezione = 0; // times the selection box was left
    int m_usciteAllInvio = 0;  // the same when a key was last pressed in it
    QLabel* m_labelElementi = nullptr;
    QLabel* m_labelStato = nullptr;
    QCheckBox* m_checkDaRivedere = nullptr;
    QCheckBox* m_checkDisabilitaControlli = nullptr;
    QLabel* m_labelInfo = nullptr;
    QListWidget* m_treeListInfo = nullptr;
    QLabel* m_labelHeader = nullptr;
    QScrollArea* m_scrollBoxSezioni = nullptr;
    TMaskPagine* m_pagine = nullptr;
    bool m_aggiornando = false;
    // The key press last filtered and the control it was typed in.
    const QEvent* m_tastoFiltrato = nullptr;
    QPointer<QWidget> m_ricevente;
};

// Creates the window of the table id for the current return and shows it
// modally, or recalculates without a window. False when refused (the user
// was told why) or when an exception occurred (reported under
// "CreateMaskForm"); CurrMaskForm is the same afterwards as before.
bool CreateMaskForm(int idRes, const std::vector<int>& elementi, const QString& versioneQuadro,
                    const THandleEventCallBack& handleEvent, const std::vector<int>& relazioniDipendenze,
                    uint8_t idxIstruzioni, int flag, bool compattaElementi, bool ricalcolo,
                    const QString& valoreSelezione, bool quadroDiSolaConsultazione, uint8_t idxModello);

// Closes every mask window that is open, the innermost first, each through
// its own close question; false as soon as one stays open (the user chose
// "Annulla", or the save it asked for failed), the outer ones then untouched.
bool ChiudiMaskFormAperte();
// Closes every mask window without a question and without saving: the
// database was restored from a backup under them (the lock manager's
// ChiudiQuadriDopoRipristino, set when the first window opens).
void ChiudiMaskFormDopoRipristino();
// True while a mask window exists (shown, or closed and not yet freed);
// EsisteMaskFormModificata: while one is shown with changes not yet saved.
bool EsisteMaskFormAperta();
bool EsisteMaskFormModificata();

// The kind of quadro of a table id; false (tipo untouched) for a definition
// that is both outside the return and of elements.
bool DecidiTipoQuadro(int idRes, TTipoQuadro& tipo);
