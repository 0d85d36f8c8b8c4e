/*
 * Builds a sample ribbon through the framework's menu builder and turns a ribbon into text lines.
 * CreaMenuPrgProva adds its tabs in display order, leaving Stampe and Archivi to two local
 * functions; each Add call returns the object that the next level is attached to. ElencoRibbon
 * walks tabs, groups and items, ElencoItem descends into the children and Stato puts an item's
 * state into words. The configuration must be filled before building, since one group takes its
 * caption from PrgConf.
 */
#include "RibbonProva.h"

#include "framework/LibAppHandleEvent.h"
#include "framework/LibPrgConf.h"
#include "framework/LibRibbon.h"
#include "mainwindow/LibMainForm.h"
#include "mainwindow/LibMenus.h"

namespace {

void CreaMenuStampe() {
    TRibbonTab* tab = AddRibbonTab(QStringLiteral("Stampe"), true);
    TRibbonGroup* documenti = AddRibbonGroup(tab, QStringLiteral("Documenti"), true);
    AddBarButton(documenti, QStringLiteral("Apri cartella"), 19907, 5);
}

void CreaMenuArchivi() {
    TRibbonTab* tab = AddRibbonTab(QStringLiteral("Archivi"), true);
    TRibbonGroup* au = AddRibbonGroup(tab, QStringLiteral("Anagrafica unica"), true);
    AddBarButton(au, QStringLiteral("Inserimento Modifica"), 9300, 7);
    AddBarButton(au, QStringLiteral("Elimina"), 9304, 8);
    // The caption is read at this moment, so a later change of LabelCaption does not come from
    // here; the main window fixture sets it to "Dichiarante".
    TRibbonGroup* dich = AddRibbonGroup(tab, PrgConf.SelDich.LabelCaption, true);
    AddBarButton(dich, QStringLiteral("Rinomina"), 9205, 9);
    // The trailing space belongs to the caption and shows in the listing, where it tells this
    // entry from "Elimina" with id 9304.
    AddBarButton(dich, QStringLiteral("Elimina "), 9303, 8);
    TRibbonGroup* operazioni = AddRibbonGroup(tab, QStringLiteral("Operazioni su archivi"), true);
    AddBarButton(operazioni, QStringLiteral("Esportazione "), 9406, 10, true, true);
    AddBarButton(operazioni, QStringLiteral("Importazione "), 9407, 11, true, true);
    AddBarButton(operazioni, QStringLiteral("Importazione da file esterno "), 9600, 12, true, false, false);
    TRibbonGroup* manutenzione = AddRibbonGroup(tab, QStringLiteral("Manutenzione"), true);
    // The item returned becomes the parent of the next button, which the listing therefore shows
    // one level deeper.
    TBarItem* archivi = AddBarSubItem(manutenzione, QStringLiteral("Archivi"), 0, 13);
    AddBarButton(archivi, QStringLiteral("Controllo elementi"), 9204, 14);
    TRibbonGroup* personalizzate = AddRibbonGroup(tab, QStringLiteral("Stampe personalizzate"), true);
    AddBarButton(personalizzate, QStringLiteral("Generazione"), 19906, 15);
    // The program's own group after the common ones.
    TRibbonGroup* verifica = AddRibbonGroup(tab, QStringLiteral("Verifica archivi"), true);
    AddBarButton(verifica, QStringLiteral("Verifica"), 1201, 16);
}

} // namespace

void CreaMenuPrgProva() {
    TRibbonTab* home = AddRibbonTab(QStringLiteral("Home"), true);
    TRibbonGroup* doc = AddRibbonGroup(home, QStringLiteral("Documentazione"), true);
    AddBarButton(doc, QStringLiteral("Novità"), 302, 1, true, false, true, glTop, QString());
    AddBarButton(doc, QStringLiteral("Istruzioni"), 303, 2, true, true, true, glTop,
                 QStringLiteral("Istruzioni ministeriali"));
    TRibbonGroup* generazione = AddRibbonGroup(home, QStringLiteral("Telematico"), true);
    AddBarButton(generazione, QStringLiteral("Generazione"), 1101, 3);
    AddBarButton(generazione, QStringLiteral("Verifica"), 1102, -1, false);
    CreaMenuStampe();
    CreaMenuArchivi();
    // The compile tab's "Avanzate" bar.
    AddBarButtonAvanzate(nullptr, QStringLiteral("Ricalcolo"), 1301,
                         QStringLiteral("Ricalcola la dichiarazione"), 17);
    TBarItem* modelli = AddBarSubItemAvanzate(nullptr, QStringLiteral("Modelli"), 1310, QString(), 18, false);
    AddBarButton(modelli, QStringLiteral("IVA 74 bis"), 1311);
    AddBarButton(modelli, QStringLiteral("IVA 26"), 1312, -1, true, true, false);
    // Unlike the calls above, this one takes the ribbon as an argument; the test on MainForm only
    // avoids calling Ribbon() on a null window.
    CreaMenuStrumentiSu(MainForm ? MainForm->Ribbon() : nullptr);
}

namespace {

// The order of the tests decides the first word: a sub-menu inside another menu is "menu", not
// "voce", and the size is told only for items with neither sub-menu nor parent. The other words
// follow in fixed order, so equal states give equal text, for example "voce immagine
// disabilitato".
QString Stato(const TBarItem* item) {
    QString s;
    if (item->SubMenu)
        s = QStringLiteral("menu");
    else if (item->Padre)
        s = QStringLiteral("voce");
    else
        s = item->Grande ? QStringLiteral("grande") : QStringLiteral("piccolo");
    if (item->ConImmagine()) s += QStringLiteral(" immagine");
    if (item->InizioGruppo) s += QStringLiteral(" separatore");
    if (!item->Enabled()) s += QStringLiteral(" disabilitato");
    if (!item->Visibile()) s += QStringLiteral(" nascosto");
    if (!item->Hint.isEmpty()) s += QStringLiteral(" hint \"") + item->Hint + u'"';
    return s;
}

// Writes the item before its children, each level two spaces further in: an item of a group starts
// at four, its child at six, a grandchild at eight.
void ElencoItem(const TBarItem* item, const QString& rientro, QStringList& righe) {
    righe << rientro + QString::number(item->Id) + QStringLiteral(" \"") + item->Caption +
                 QStringLiteral("\" ") + Stato(item);
    for (const TBarItem* figlio : item->Figli)
        ElencoItem(figlio, rientro + QStringLiteral("  "), righe);
}

} // namespace

// A null ribbon gives an empty list. Hidden tabs, groups and items are listed too, marked as
// hidden, so a comparison also notices a change of visibility.
QStringList ElencoRibbon(TRibbon* ribbon) {
    QStringList righe;
    if (!ribbon) return righe;
    for (TRibbonTab* tab : ribbon->Tabs()) {
        righe << QStringLiteral("Tab \"") + tab->Caption() + u'"' +
                     (ribbon->IsTabVisibile(tab) ? QString() : QStringLiteral(" nascosta"));
        for (TRibbonGroup* g : tab->Groups()) {
            // isHidden tells whether the group itself was hidden; isVisible would also be false
            // for groups on a tab that is not showing.
            righe << QStringLiteral("  Gruppo \"") + g->Caption() + u'"' +
                         (g->isHidden() ? QStringLiteral(" nascosto") : QString());
            for (const TBarItem* item : g->Items())
                ElencoItem(item, QStringLiteral("    "), righe);
        }
    }
    return righe;
}
