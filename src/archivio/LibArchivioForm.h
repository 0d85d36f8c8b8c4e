#pragma once
// Windows of the per-taxpayer archive tools that run over a ticked list: the
// deletion of returns and of registry taxpayers, the element check and the
// element deletion. They share the interruptible run: the action button turns
// into "Interrompi" while the run goes on, and pressing it asks whether to
// resume ("Riprendi") or stop ("Fine"); the stop is seen before the next row.

#include "widgets/LibRibbonForm.h"

#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class TBarItem;

// The modal result of a deletion window stopped by the user: it closes.
inline constexpr int RISULTATO_INTERROTTO = 3;

class TListaSpuntaForm : public TRibbonForm {
    Q_OBJECT
public:
    explicit TListaSpuntaForm(QWidget* parent = nullptr);

    bool InterrompiOperazione = false;
    // The list has been read (the deferred load after the window shows).
    bool Caricata = false;
    // The final notice of the last run ("Operazione completata" / "interrotta").
    QString UltimoEsito;

protected:
    void showEvent(QShowEvent* e) override;
    // The deferred load: the window paints first, then reads its list.
    virtual void Carica() = 0;

    // Ticked rows of a list.
    static int Spuntati(QTreeWidget* lista);
    // Ticks or clears every row in one batch, then runs the check-change handler.
    void SelezionaTutti(QTreeWidget* lista, bool valore);
    virtual void SpuntaCambiata() {}

    // The start of a press of the action button: true when the run is to go
    // on with the caller's own checks and loop. While a run is going, the
    // press only asks "Riprendere l'esecuzione?" and answers false.
    bool PressioneAzione();
    // Starts the run: caption "Interrompi", selection buttons off, panels on.
    void InizioCorsa(QTreeWidget* lista, const std::vector<TBarItem*>& selezione);
    // Lets the user's presses through and says whether to go on.
    bool Continua();
    // Ends the run and says how it went: stopped, done, or not done with
    // the reason (a code held elsewhere, a failed save: nothing changed);
    // when a commit of the run got no answer, that its outcome is unknown
    // and how to check. Answers whether the run was stopped.
    bool FineCorsa(const std::vector<TBarItem*>& selezione, const QString& nonCompletata = QString());
    void Progresso(int totale, int posizione);

    TBarItem* BtnAzione = nullptr;
    QString CaptionAzione;
    QStatusBar* Stato = nullptr;
    QProgressBar* Progress = nullptr;
    bool InCorsa = false;

private:
    // ConfermeIncerte() when the run started.
    int m_confermeIncerteInizio = 0;
};

// Deletion of returns (the selector's table, under each taxpayer's key lock)
// or of registry taxpayers (the central registry).
class TDeleteDichForm : public TListaSpuntaForm {
    Q_OBJECT
public:
    explicit TDeleteDichForm(bool anagraficaUnica, QWidget* parent = nullptr);

    QTreeWidget* Lista = nullptr;
    QLabel* PanTotale = nullptr;
    QLabel* PanSelezionati = nullptr;
    QLabel* PanCodice = nullptr;
    // Codes whose deletion did not happen in the last run (lock refused, failure).
    QStringList NonEliminati;

    void BuildForm();
    void Elimina();

protected:
    void Carica() override { BuildForm(); }
    void SpuntaCambiata() override;

private:
    bool EliminaRiga(const QString& codice);
    bool m_anagUnica;
    TBarItem* m_selTutti = nullptr;
    TBarItem* m_deselTutti = nullptr;
};

// Element check: renumbers the elements of the ticked taxpayers in the
// ticked element tables.
class TCtrlElemForm : public TListaSpuntaForm {
    Q_OBJECT
public:
    explicit TCtrlElemForm(QWidget* parent = nullptr);

    QTreeWidget* ListaDichiaranti = nullptr;
    QTreeWidget* ListaElementi = nullptr;
    QLabel* PanCodice = nullptr;
    QLabel* PanTabella = nullptr;

    void BuildListView();
    void Elabora();

protected:
    void Carica() override { BuildListView(); }

private:
    std::vector<TBarItem*> m_selezione;
};

// Element deletion of one taxpayer in one table.
class TDeleteElemForm : public TListaSpuntaForm {
    Q_OBJECT
public:
    explicit TDeleteElemForm(QWidget* parent = nullptr);

    QLineEdit* EditCodice = nullptr;
    QTreeWidget* ListaQuadri = nullptr;
    QTreeWidget* ListaElem = nullptr;
    QLabel* PanInfo = nullptr;
    QString CurrNomeTabella;

    void BuildListQuadri();
    void BuildListElem();
    void Elimina();

protected:
    void Carica() override {}
    void SpuntaCambiata() override;

private:
    std::vector<TBarItem*> m_selezione;
};

// The element tables: ids from 3 up whose definition keys elements, each as
// (title, SQL table name), in id order.
std::vector<std::pair<QString, QString>> TabelleElementi();

// Opening routines: each creates its window, shows it modally and frees it.
void CreateDeleteDichForm();
void CreateDeleteAnagUnicaForm();
// ask: first the warning that the check is for support use only.
void ControlloElementi(bool ask);
void CancellaElementi();
