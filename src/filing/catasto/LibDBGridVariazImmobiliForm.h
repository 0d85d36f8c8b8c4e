#pragma once
// The window "Elenco immobili con continuazione": for one taxpayer, the land
// or building elements that have continuations (upper grid) and the
// continuations of the focused one (lower grid). A property running over
// several elements carries its own id (idterreno or idfabbrica) in the
// first element; each continuation carries it in idcontinua. The user picks
// one element to jump to.

#include "widgets/LibRibbonForm.h"

#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

class TElencoVariazioniImmobiliForm : public TRibbonForm {
    Q_OBJECT
public:
    explicit TElencoVariazioniImmobiliForm(QWidget* parent = nullptr);

    QString CodFisc;
    QString IdImmobile;
    QString NomeTabella;
    int IdRes = 0;
    QStringList ListaNomeCampi;
    QStringList ListaNomeCampiDetail;
    int Key2Result = 0;

    QTableView* GrigliaMaster;
    QTableView* GrigliaDetail;
    QStandardItemModel* ModelloMaster;
    QStandardItemModel* ModelloDetail;
    QLabel* LabelTitolo;
    QLabel* LabelDetail;
    QPushButton* BtnEsporta;
    QPushButton* BtnConferma;
    QPushButton* BtnAnnulla;

    // Loads the upper grid; false (the window closing with Cancel after its
    // message) when the table id is neither configured id or no element has
    // continuations.
    bool LoadTreeListMaster();
    void AggiornaTreeListDetail();
    // Focuses the first upper row whose field equals the value, any case.
    void LocateValue(const QString& keyField, const QString& keyValue);
    // The id column of the kind: idterreno for land, idfabbrica otherwise.
    QString CampoId() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Carica(QStandardItemModel* modello, QTableView* griglia, const QStringList& campi,
                const QString& sql, const QVariantList& valori);
    int Key2Di(QTableView* griglia) const;

    QTableView* m_vistaCorrente = nullptr;
    bool m_caricamento = false;
    bool m_avviato = false;
};

// Shows the window; true when it closed with "Conferma" (or a double click),
// key2 then being the chosen element (0 when none).
bool OpenElencoVariazioniImmobiliForm(const QString& codFisc, const QString& idImmobile,
                                      const QString& nomeTabella, int& key2, int idRes);

// The mask's "Elenco continuazioni": the window for the current element
// (a continuation leads to its first element); moves to the chosen element.
void ElencoContinuazioniMaschera(class TMaschera& maschera);
