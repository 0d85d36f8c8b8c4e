#pragma once
// The widgets of a mask's pages over its field model (masks/LibMaskLayout.h):
// one collapsible group per page with its panel, the printed-form text as
// labels in the layout's fonts and colours, and each field's control at its
// marker, sized by its input type.

#include "masks/LibMaskControlli.h"
#include "masks/LibMaskLayout.h"

#include <QGroupBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <vector>

// The pages of one mask window.
class TMaskPagine : public QWidget {
    Q_OBJECT
public:
    explicit TMaskPagine(QWidget* parent = nullptr);
    TModelloMaschera Modello;
    // One group ("ScrPanel" + page) and its panel per page, page 1 first.
    std::vector<QWidget*> Gruppi;
    std::vector<QGroupBox*> Pannelli;
    // The control of each placed field, in placement order.
    std::vector<QWidget*> Controlli;
    // Set before building: a mask built for a recalculation is never shown,
    // so its fields get no help texts.
    bool Ricalcolo = false;
};

// Builds the model and the widgets into pagine, whose width sets the panels'.
// The layout text is read as ".MSK"; testoHfc (may be empty) gives the help.
// Each page's instructions PDF comes out prefixed with the base folder.
// Every placed field then gets its edit buttons and description label
// (CompleteSetup, masks/LibMaskEditButton.h).
// Throws Exception for the build errors of the model and for a control of an
// unknown kind ("Tipo input non trovato:" + type).
void BuildMaskPagine(TMaskPagine& pagine, const std::vector<TResInfoData>& colonne, const QString& testoMsk,
                     const QString& nomeFileMsk, const QString& testoHfc, int larghezza);

// The help of the fields from ".hfc" text: Titolo and Testo ("$" is a line
// break) of the section named as the column.
void AssegnaHelpCampi(TModelloMaschera& modello, const QString& testoHfc);
// The same, doing nothing in recalculation mode.
void AssegnaHelpCampi(TModelloMaschera& modello, const QString& testoHfc, bool ricalcolo);

// The panel and the group of a page (from 1); null when the widget is not a
// mask's pages or the page does not exist.
QGroupBox* GetPanelSezione(QWidget* finestra, int pagina);
QWidget* GetGroupSezione(QWidget* finestra, int pagina);
