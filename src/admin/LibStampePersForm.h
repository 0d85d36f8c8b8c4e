#pragma once
// "Stampe personalizzate": a three-page wizard that picks taxpayers, quadri
// and fields, lays the chosen values out in a grid (one line per field, or one
// line per row of a quadro) and writes the grid to "Export.xlsx" or to a file
// of another format. It reads the definitions and the data tables and writes
// nothing to the database.

#include "admin/LibStampePersGriglia.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableView;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

struct TQuadro;

// One field of a quadro.
struct TCampo {
    TQuadro* Quadro = nullptr; // the owning quadro
    bool Checked = false;
    QString NomeCampo;  // the column name (the section of the definition)
    QString DescrCampo; // key "Descrizione", NomeCampo when it has none
};

// One quadro of the return; owns its fields.
struct TQuadro {
    int IdRes = 0;
    QString DescrQuadro;
    std::vector<std::unique_ptr<TCampo>> ListaCampi;
};

// Creates the window, shows it modally and frees it. False in practice (no
// button closes it with the OK result).
bool OpenStampePersForm();

// Opens the written spreadsheet with its program (tests replace it).
using TApriDocumentoStampePers = std::function<bool(const QString& nomeFile)>;
extern TApriDocumentoStampePers ApriDocumentoStampePersHook;
// The save dialog of "Personalizzata" (tests replace it): given the proposed
// name, the chosen one (its extension picks the format), empty when cancelled.
using TScegliFileStampePers = std::function<QString(const QString& proposto)>;
extern TScegliFileStampePers ScegliFileStampePersHook;

class TStampePersForm : public QDialog {
    Q_OBJECT
public:
    explicit TStampePersForm(QWidget* parent = nullptr);
    ~TStampePersForm() override;

    void LoadDichiaranti();
    void LoadQuadri();
    void LoadCampi();
    void ViewCampi(QTreeWidgetItem* nodoQuadro);
    void SelDeselDich(bool valore);
    void SelDeselQuadri(bool valore);
    void SelDeselCampi(bool valore);
    void ViewEsportaVert();
    void ViewEsportaHorz();
    // "Excel" and "Personalizzata".
    void EsportazioneExcel();
    void EsportazionePersonalizzata();

    bool AbortElaborazione = false;
    TGrigliaEsportaModel* Griglia() const { return m_griglia; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Counts the runs that "Annulla" stops while they last.
    struct TInElaborazione {
        explicit TInElaborazione(int& n) : m_n(n) { ++m_n; }
        ~TInElaborazione() { --m_n; }
        TInElaborazione(const TInElaborazione&) = delete;
        TInElaborazione& operator=(const TInElaborazione&) = delete;
        int& m_n;
    };
    int m_elaborazioni = 0;
    QStackedWidget* m_pagine = nullptr;
    QTableWidget* m_gridDich = nullptr;
    QTreeWidget* m_listaQuadri = nullptr;
    QTreeWidget* m_listaCampi = nullptr;
    QRadioButton* m_verticale = nullptr;
    QRadioButton* m_orizzontale = nullptr;
    QTableView* m_vistaGriglia = nullptr;
    TGrigliaEsportaModel* m_griglia = nullptr;
    QPushButton* m_indietro = nullptr;
    QPushButton* m_avanti = nullptr;
    QPushButton* m_fine = nullptr;
    QPushButton* m_annulla = nullptr;
    QPushButton* m_personalizzata = nullptr;
    QPushButton* m_excel = nullptr;
    QLabel* m_stato = nullptr;
    std::vector<std::unique_ptr<TQuadro>> m_quadri;
    bool m_caricato = false;
    bool m_inAggiornamento = false;

    void MakeColumns(const QStringList& colonne, const std::vector<QStringList>& righe);
    void VaiAPagina(int pagina);
    QWidget* CreaPaginaSelezione();
    QWidget* CreaPaginaFormato();
    QWidget* CreaPaginaEsporta();
    void CreaBarre(QVBoxLayout* principale);
    void AggiornaBottoni();
    void Stato(const QString& testo);
    TQuadro* QuadroDelNodo(QTreeWidgetItem* nodo) const;
    void CostruisciGriglia(bool orizzontale);
};
