// The main window's periphery: the news panel of the "Altro" column, the
// gallery of the family's programs installed on this workstation (started on
// the same taxpayer) and the link to the software house's web site.

#include "mainwindow/LibMainForm.h"

#include "framework/LibConfigurazione.h"
#include "framework/LibEccezioni.h"
#include "framework/LibIniFile.h"
#include "framework/LibMessaggi.h"
#include "framework/LibProcessi.h"
#include "framework/LibRibbon.h"
#include "framework/LibSistema.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>

namespace {

// Gallery sections hold at most this many codes, under the keys "1", "2", ...
constexpr int MaxProcedurePerGruppo = 20;

// The family's programs that never appear in the gallery (services and
// companions, not programs a user opens on a taxpayer).
const QStringList ProcedureEscluse = {QStringLiteral("UPD"), QStringLiteral("SRV"), QStringLiteral("CFG"),
                                      QStringLiteral("BKP"), QStringLiteral("LIC"), QStringLiteral("ZIR"),
                                      QStringLiteral("TEL")};

// An empty folder stays empty: adding a slash would turn it into the root of the disk. Both kinds
// of slash count as an ending already there.
QString ConBarra(const QString& cartella) {
    if (cartella.isEmpty() || cartella.endsWith(u'/') || cartella.endsWith(u'\\')) return cartella;
    return cartella + u'/';
}

// The executable of a program of the family: "ExeName" + ".exe" in the
// program folder as the list names it, or the same name without the
// extension where executables have none.
QString PercorsoProcedura(const QString& exeName) {
    // With an empty exeName this is the program folder itself, and QFileInfo::exists accepts
    // folders. The caller therefore has to test for the empty name and cannot rely on the path
    // alone.
    const QString base = ConBarra(PrgConf.Dirs.App) + exeName;
    const QString windows = base + QStringLiteral(".exe");
    // The bare name is returned only when it exists and the ".exe" does not. When neither exists
    // the ".exe" path comes back, and the caller finds it missing.
    if (QFileInfo::exists(windows) || !QFileInfo::exists(base)) return windows;
    return base;
}

} // namespace

// Builds the column and appends it to the parent's layout. The news are not loaded here; that is
// left to AggiornaNews.
void TMainForm::CreaColonnaAltro(QWidget* parent) {
    ColonnaAltro = new QGroupBox(QStringLiteral("Altro"), parent);
    ColonnaAltro->setObjectName(QStringLiteral("ColonnaAltro"));
    ColonnaAltro->setMaximumWidth(320);
    auto* v = new QVBoxLayout(ColonnaAltro);
    auto* riga = new QHBoxLayout;
    LabelNews = new QLabel(QStringLiteral("News"), ColonnaAltro);
    LabelNews->setObjectName(QStringLiteral("LabelNews"));
    riga->addWidget(LabelNews, 1);
    ButtonAggiornaNews = new QPushButton(QStringLiteral("Aggiorna"), ColonnaAltro);
    ButtonAggiornaNews->setObjectName(QStringLiteral("ButtonAggiornaNews"));
    ButtonAggiornaNews->setToolTip(QStringLiteral("Clicca qui per aggiornare le news online"));
    ButtonAggiornaNews->setAutoDefault(false);
    riga->addWidget(ButtonAggiornaNews);
    v->addLayout(riga);
    // A plain HTML view: no browser engine, no scripts, links open outside.
    WebBrowserNews = new QTextBrowser(ColonnaAltro);
    WebBrowserNews->setObjectName(QStringLiteral("WebBrowserNews"));
    WebBrowserNews->setOpenExternalLinks(true);
    v->addWidget(WebBrowserNews, 1);
    // True forces a reload even when the news were already loaded.
    connect(ButtonAggiornaNews, &QPushButton::clicked, this, [this] { AggiornaNews(true); });
    // The cast is unchecked: the parent must already have a layout, and it must be a box layout.
    static_cast<QBoxLayout*>(parent->layout())->addWidget(ColonnaAltro);
}

// Without forza the page is loaded once and then kept; with it the page is read again. The user's
// setting and a start with ApriQuadro come before both, so even the button does nothing then.
void TMainForm::AggiornaNews(bool forza) {
    if (!PrgConf.Impostazioni.Utente.VisualizzaNews) return;
    // The mark is a dynamic property of the view, set only after a page has been read. After a
    // failed attempt the next call without forza tries again.
    if (!forza && WebBrowserNews->property("Caricato").toBool()) return;
    if (PrgConf.CommandLine.ApriQuadro != 0) return;
    const QString url = PrgConf.Web.UrlNews;
    if (url.isEmpty()) {
        // With no address the whole column goes, button included, not just the view.
        ColonnaAltro->hide();
        return;
    }
    ColonnaAltro->setEnabled(true);
    ColonnaAltro->show();
    SetCursoreAttesa();
    LabelNews->setText(QStringLiteral("Caricamento in corso..."));
    // The read below holds up the event loop, so the label is painted now; otherwise the waiting
    // text might never be seen.
    LabelNews->repaint();
    try {
        if (IsInternetRaggiungibile(url)) {
            const QString html = LeggiTestoHttp(url);
            WebBrowserNews->setHtml(html);
            // An earlier failure may have hidden the view.
            WebBrowserNews->show();
            WebBrowserNews->setProperty("Caricato", true);
        } else {
            WebBrowserNews->hide();
        }
    } catch (...) {
        // A failure to read the news is not reported: the view is hidden and the work goes on. As
        // the exception ends here, the label and the cursor are restored below in every case.
        WebBrowserNews->hide();
    }
    LabelNews->setText(QStringLiteral("News"));
    RipristinaCursore();
}

// Creates the gallery button, the web site button and the help button on the ribbon. The gallery's
// menu starts out empty.
void TMainForm::CreaAccessoRapido() {
    ButtonProgrammiInstallati = new QToolButton(RibbonMainForm);
    ButtonProgrammiInstallati->setObjectName(QStringLiteral("RibbonGalleryItemProgrammInstallati"));
    ButtonProgrammiInstallati->setText(QStringLiteral("Programmi installati"));
    ButtonProgrammiInstallati->setToolTip(QStringLiteral("Elenco procedure installate"));
    // The menu opens as soon as the button is pressed; the button has no action of its own.
    ButtonProgrammiInstallati->setPopupMode(QToolButton::InstantPopup);
    // setMenu does not take ownership, so it is the parent given here that deletes the menu along
    // with the button.
    auto* menu = new QMenu(ButtonProgrammiInstallati);
    menu->setObjectName(QStringLiteral("MenuProgrammiInstallati"));
    ButtonProgrammiInstallati->setMenu(menu);
    // Filled each time it pops up: programs start and stop meanwhile.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        // The order matters: the menu is built from m_procedure, which this call refreshes first.
        AggiornaProceduteInstallate();
        RiempiMenuProcedure();
    });
    RibbonMainForm->AggiungiAngolo(ButtonProgrammiInstallati);

    ButtonSitoInternet = new QToolButton(RibbonMainForm);
    ButtonSitoInternet->setObjectName(QStringLiteral("ButtonSitoInternet"));
    ButtonSitoInternet->setText(QStringLiteral("Sito internet"));
    ButtonSitoInternet->setToolTip(QStringLiteral("Apri sito internet"));
    connect(ButtonSitoInternet, &QToolButton::clicked, this, [this] { ApriSitoInternet(); });
    RibbonMainForm->AggiungiAngolo(ButtonSitoInternet);

    ButtonHelp = new QToolButton(RibbonMainForm);
    ButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));
    ButtonHelp->setText(QStringLiteral("?"));
    ButtonHelp->setToolTip(QStringLiteral("Informazioni sul programma"));
    ButtonHelp->setAutoRaise(true);
    connect(ButtonHelp, &QToolButton::clicked, this, [this] { InformazioniVersione(); });
    RibbonMainForm->AggiungiAngoloDestro(ButtonHelp);
}

// Rebuilds m_procedure from the menu file. When the file is missing or the semaphore is not
// obtained, the list read before stays in use.
void TMainForm::AggiornaProceduteInstallate() {
    const QString file = PrgConf.Apps.FileNameMenu;
    if (file.isEmpty() || !QFileInfo::exists(file)) return;
    // A named object, so that it lives until the method returns and covers the whole reading of
    // the file.
    const TSemaforo semaforo(QStringLiteral("Lettura file: ") + file);
    if (!semaforo.Preso()) return;
    try {
        // Emptied only once the checks have passed. If reading fails halfway, the groups completed
        // so far remain.
        m_procedure.clear();
        TMemIniFile ini(file);
        ini.CaricaFile();
        for (const QString& sezione : ini.ReadSections()) {
            // Only a section with a star in its name is a group, and its caption is what follows
            // the first star: "01*Fiscali" gives "Fiscali". The other sections are not groups;
            // those named after a program code are read further down.
            const int stella = sezione.indexOf(u'*');
            if (stella < 0) continue;
            TGruppoProcedure gruppo;
            gruppo.Caption = sezione.mid(stella + 1);
            for (int n = 1; n <= MaxProcedurePerGruppo; ++n) {
                const QString codice = ini.ReadString(sezione, QString::number(n), QString()).trimmed();
                // The first missing number ends the group: with keys 1, 2 and 4, the program under
                // 4 is not read.
                if (codice.isEmpty()) break;
                // An excluded code is passed over without ending the group, though its number
                // still counts towards the limit.
                if (ProcedureEscluse.contains(codice, Qt::CaseInsensitive)) continue;
                TProceduraInstallata voce;
                voce.Codice = codice;
                // The details are in a section named after the code itself, not in the group's
                // section.
                voce.Descrizione = ini.ReadString(codice, QStringLiteral("Descr"), QString());
                const QString exe = ini.ReadString(codice, QStringLiteral("ExeName"), QString());
                voce.Percorso = PercorsoProcedura(exe);
                // Marks the program now running, by comparing codes without regard to case.
                voce.Selezionata = codice.compare(PrgConf.AppInfo.Sigla, Qt::CaseInsensitive) == 0;
                if (voce.Selezionata) {
                    // The program running now is installed, whatever name or
                    // folder the menu file gives its executable.
                    voce.Stato = spInEsecuzione;
                    // The path in the menu file is kept if it leads to something; otherwise the
                    // path of the running executable is used. The other programs have no such
                    // fallback and become spDisabilitata.
                    if (exe.isEmpty() || !QFileInfo::exists(voce.Percorso))
                        voce.Percorso = QCoreApplication::applicationFilePath();
                } else if (exe.isEmpty() || !QFileInfo::exists(voce.Percorso))
                    voce.Stato = spDisabilitata;
                else if (IsProcessoAttivo(QFileInfo(voce.Percorso).fileName()))
                    voce.Stato = spInEsecuzione;
                else
                    voce.Stato = spAvviabile;
                // Programs that are not installed are kept as well, so that the menu can show them
                // greyed out.
                gruppo.Voci.push_back(voce);
            }
            // Added even when all its codes were excluded, in which case the menu shows just the
            // heading.
            m_procedure.push_back(gruppo);
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AggiornaProceduteInstallate"));
    }
}

void TMainForm::RiempiMenuProcedure() {
    QMenu* menu = ButtonProgrammiInstallati->menu();
    // Clearing also deletes the actions the menu owns, and their connections go with them, so
    // repeated openings do not pile up handlers.
    menu->clear();
    for (const TGruppoProcedure& g : m_procedure) {
        menu->addSection(g.Caption);
        for (const TProceduraInstallata& v : g.Voci) {
            QString testo = v.Codice + QStringLiteral(" - ") + v.Descrizione;
            if (v.Stato == spInEsecuzione) testo += QStringLiteral("  (in esecuzione)");
            if (v.Stato == spDisabilitata) testo += QStringLiteral("  (non installato)");
            QAction* a = menu->addAction(testo);
            a->setObjectName(QStringLiteral("Procedura") + v.Codice);
            // The tooltip holds the path that was looked for, also for a program that was not
            // found.
            a->setToolTip(v.Percorso);
            a->setEnabled(v.Stato != spDisabilitata);
            // Only the running program has a check mark. Choosing it does nothing, as
            // RunProceduraInstallata returns at once for its own code.
            a->setCheckable(v.Selezionata);
            a->setChecked(v.Selezionata);
            // The entry is captured by value: m_procedure is rebuilt at the next opening, and a
            // reference into it would be left dangling.
            connect(a, &QAction::triggered, this, [this, v] { RunProceduraInstallata(v); });
        }
    }
    // Tests for groups, not programs. The line is disabled, as it is only a notice.
    if (m_procedure.empty())
        menu->addAction(QStringLiteral("Nessun programma installato"))->setEnabled(false);
}

// Gives for example "/CF=12345678901 /RUNHANDLE=4711". The first part is left out when
// IsStatoQuadriVisibile is false or the box is empty, and the text then begins with a blank.
QString TMainForm::ParametriAvvioProcedura() const {
    QString parametri;
    if (IsStatoQuadriVisibile()) {
        QString codice;
        // When the group box is on screen its code is passed in place of the taxpayer's.
        if (EditGruppo->isVisible())
            codice = EditGruppo->text().trimmed();
        else {
            codice = EditDichiarante->text().trimmed();
            // A typed name becomes its code.
            const QString daNome = const_cast<TMainForm*>(this)->ConvDenomToCodFisc(codice);
            if (!daNome.isEmpty()) codice = daNome;
        }
        if (!codice.isEmpty()) parametri = QStringLiteral("/CF=") + codice;
    }
    // The native id of this window, widened to 64 bits before it is written in decimal.
    return parametri + QStringLiteral(" /RUNHANDLE=") + QString::number(quint64(effectiveWinId()));
}

void TMainForm::RunProceduraInstallata(const TProceduraInstallata& voce) {
    try {
        if (voce.Codice.isEmpty() || voce.Codice.compare(PrgConf.AppInfo.Sigla, Qt::CaseInsensitive) == 0)
            return;
        // Checked again because the entry is a copy made when the menu was filled, and the file
        // may have gone since.
        if (!QFileInfo::exists(voce.Percorso)) {
            ViewMessaggio({QStringLiteral("Applicazione non trovata"), voce.Percorso}, QString(),
                          tmInformazione);
            return;
        }
        // A program already running is brought to the front, not started twice. The process is
        // looked up by file name without its folder, the window by the program's description; if
        // no window is found, nothing happens.
        if (IsProcessoAttivo(QFileInfo(voce.Percorso).fileName())) {
            if (QWidget* w = TrovaFinestraApplicazione(voce.Descrizione, 1)) PortaInPrimoPiano(w);
            return;
        }
        // Quoted: a folder with blanks in its name is one argument.
        RunPrg(u'"' + voce.Percorso + u'"', ParametriAvvioProcedura(), 0);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("RunProceduraInstallata"));
    }
}

void TMainForm::InformazioniVersione() {
    // What a user can quote when asking for help: the build and its date.
    ViewMessaggio({QStringLiteral("Versione programma: ") + PrgConf.AppInfo.Build + QStringLiteral(" del ") +
                   PrgConf.AppInfo.UltimaModifica},
                  QString(), tmInformazione);
}

void TMainForm::ApriSitoInternet() {
    const QString sito = PrgConf.Copyright.Sito.trimmed();
    // With no site configured the button does nothing and shows no message.
    if (sito.isEmpty()) return;
    ApriIndirizzo(sito);
}
