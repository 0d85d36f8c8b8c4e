/*
 * Shows and saves the program's settings in one dialog, whose tab pages are grouped into four
 * views by scope: everyone, the user, the application, and the application for that user. All
 * pages are built once in the constructor, filled from PrgConf at the first show, and afterwards
 * only made visible or hidden. Values travel from PrgConf to the widgets in Carica and back in
 * SalvaEdEsci, so a new setting needs a line in both. A few actions write to PrgConf before the
 * save: the choice of the F24 limit, a backup started by hand, and the filling in of an F24 date
 * that is not valid. The last function hooks this and two other windows into the application.
 */
#include "admin/LibConfigForm.h"

#include "admin/LibAccounts.h"
#include "admin/LibAccountsForm.h"
#include "admin/LibAdminUi.h"
#include "admin/LibBackupDatabase.h"
#include "admin/LibResponsabilitaForm.h"
#include "admin/LibSuggForm.h"
#include "database/LibDB.h"
#include "database/LibDBBackup.h"
#include "database/LibDBDumpXML.h"
#include "database/LibDBSistema.h"
#include "database/LibImpostazioni.h"
#include "framework/LibApplicazione.h"
#include "framework/LibDirectory.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibStringUtils.h"
#include "framework/LibUtils.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Kept as a constant because Carica rebuilds the caption from it, with the database name added in
// brackets.
const QString CAPTION_SOLO_PREDEFINITO = QStringLiteral("Solo database predefinito");

// The parent owns the widget, and the caller still has to put it into a layout.
QCheckBox* Check(QWidget* parent, const QString& nome, const QString& testo) {
    auto* c = new QCheckBox(testo, parent);
    c->setObjectName(nome);
    return c;
}

// The range also limits what is loaded: with 7 to 60 a stored 3 is shown as 7, and the next save
// writes 7. Wide enough limits matter for values already stored.
QSpinBox* Spin(QWidget* parent, const QString& nome, int minimo, int massimo) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(nome);
    s->setRange(minimo, massimo);
    return s;
}

QPushButton* Bottone(QWidget* parent, const QString& nome, const QString& testo) {
    auto* b = new QPushButton(testo, parent);
    b->setObjectName(nome);
    // In a QDialog push buttons are auto-default, and Enter in a text field would press one of
    // them, for instance the one that starts a backup.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* Edit(QWidget* parent, const QString& nome) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(nome);
    return e;
}

// Created without a parent: addTab() in the constructor gives the page to the tab widget, which
// then owns it.
QWidget* Pagina(const QString& nome) {
    auto* p = new QWidget;
    p->setObjectName(nome);
    return p;
}

} // namespace

// Builds the widgets only. The values come with the first show event, so a dialog that was created
// but not yet shown holds no settings.
TConfigForm::TConfigForm(int comando, QWidget* parent) : QDialog(parent), m_comando(comando) {
    setObjectName(QStringLiteral("ConfigForm"));
    setWindowTitle(QStringLiteral("Impostazioni"));
    auto* layout = new QVBoxLayout(this);

    // The ribbon: the views and the one action.
    auto* ribbon = new QHBoxLayout;
    auto* gruppoSelezione = new QGroupBox(QStringLiteral("Selezione"), this);
    auto* selezione = new QHBoxLayout(gruppoSelezione);
    // The position in both arrays is the value of TVista that the button opens, so they must
    // follow the order of that enum.
    const QString nomiVista[4] = {QStringLiteral("ButtonGenerale"), QStringLiteral("ButtonUtente"),
                                  QStringLiteral("ButtonApplicazione"),
                                  QStringLiteral("ButtonApplicazioneUtente")};
    const QString testiVista[4] = {QStringLiteral("Generale"), QStringLiteral("Utente"),
                                   QStringLiteral("Applicazione"), QStringLiteral("Applicazione  utente")};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(gruppoSelezione);
        b->setObjectName(nomiVista[i]);
        b->setText(testiVista[i]);
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumSize(90, 40);
        selezione->addWidget(b);
        m_bottoniVista[i] = b;
        // The index is captured by value, because the loop variable no longer exists when the
        // button is clicked.
        connect(b, &QToolButton::clicked, this, [this, i] { MostraVista(static_cast<TVista>(i)); });
    }
    ribbon->addWidget(gruppoSelezione);
    auto* gruppoAzioni = new QGroupBox(QStringLiteral("Azioni"), this);
    auto* azioni = new QHBoxLayout(gruppoAzioni);
    auto* salva = new QToolButton(gruppoAzioni);
    salva->setObjectName(QStringLiteral("ButtonSalvaEsci"));
    salva->setText(QStringLiteral("Salva ed esci"));
    salva->setMinimumSize(90, 40);
    azioni->addWidget(salva);
    connect(salva, &QToolButton::clicked, this, &TConfigForm::SalvaEdEsci);
    ribbon->addWidget(gruppoAzioni);
    ribbon->addStretch();
    layout->addLayout(ribbon);

    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("LabelHeader"));
    QFont grassetto = m_header->font();
    grassetto.setBold(true);
    m_header->setFont(grassetto);
    layout->addWidget(m_header);

    m_pagine = new QTabWidget(this);
    m_pagine->setObjectName(QStringLiteral("PageControl"));
    m_pagGenerale = CreaPaginaGenerale();
    m_pagBackup = CreaPaginaBackup();
    m_pagConnessione = CreaPaginaConnessione();
    m_pagAccounts = CreaPaginaAccounts();
    m_pagUtente = CreaPaginaUtente();
    m_pagApplicazione = CreaPaginaApplicazione();
    m_pagF24 = CreaPaginaF24();
    m_pagApplicazioneUtente = CreaPaginaApplicazioneUtente();
    // Every page stays in the tab widget for the life of the dialog, and MostraVista finds it
    // again by its pointer. The order of these calls is the order of the tabs whenever several are
    // visible.
    m_pagine->addTab(m_pagGenerale, QStringLiteral("Generale"));
    m_pagine->addTab(m_pagBackup, QStringLiteral("Backup/Ripristino"));
    m_pagine->addTab(m_pagConnessione, QStringLiteral("Connessione database"));
    m_pagine->addTab(m_pagAccounts, QStringLiteral("Gestione accounts"));
    m_pagine->addTab(m_pagUtente, QStringLiteral("Utente"));
    m_pagine->addTab(m_pagApplicazione, QStringLiteral("Applicazione"));
    m_pagine->addTab(m_pagF24, QStringLiteral("F24"));
    m_pagine->addTab(m_pagApplicazioneUtente, QStringLiteral("Applicazione - Utente"));
    layout->addWidget(m_pagine, 1);
    resize(760, 560);
}

QWidget* TConfigForm::CreaPaginaGenerale() {
    QWidget* p = Pagina(QStringLiteral("TabGenerale"));
    auto* l = new QVBoxLayout(p);
    m_controlloTelematico =
        Check(p, QStringLiteral("CheckBoxControlloTelematico"), QStringLiteral("Controllo telematico"));
    m_visualizzaFlag = Check(p, QStringLiteral("CheckBoxVisualizzaFlag"),
                             QStringLiteral("Visualizza flag \"Disabilita controlli\""));
    m_disabilitaLimiti = Check(p, QStringLiteral("CheckBoxDisabilitaControlloLimiti"),
                               QStringLiteral("Disabilita controllo limiti"));
    m_dataSuPdf = Check(p, QStringLiteral("CheckBoxDataSuPdf"),
                        QStringLiteral("Stampa data/ora sui modelli (in basso a sinistra)"));
    m_disabilitaAC = Check(p, QStringLiteral("CheckBoxDisabilitaSegnalazioneAC"),
                           QStringLiteral("Disabilita segnalazione scheda anagrafica mancante"));
    m_checkUpgrade = Check(p, QStringLiteral("CheckBoxCheckUpgradeOnStart"),
                           QStringLiteral("Controllo automatico ultimo aggiornamento"));
    for (QCheckBox* c : {m_controlloTelematico, m_visualizzaFlag, m_disabilitaLimiti, m_dataSuPdf,
                         m_disabilitaAC, m_checkUpgrade})
        l->addWidget(c);
    // Mapped network drives belong to another operating system: this one
    // mounts shares as folders, and the settings offer nothing about them.
    l->addStretch();
    return p;
}

QWidget* TConfigForm::CreaPaginaBackup() {
    QWidget* p = Pagina(QStringLiteral("TabBackupRestore"));
    auto* l = new QVBoxLayout(p);
    m_eseguiBackup =
        Check(p, QStringLiteral("CheckBoxEseguiBackup"), QStringLiteral("Backup giornaliero automatico"));
    l->addWidget(m_eseguiBackup);
    auto* riga = new QHBoxLayout;
    m_labelGiorni = new QLabel(QStringLiteral("Mantieni set di backup per:"), p);
    m_labelGiorni->setObjectName(QStringLiteral("LabelGiorniBackup"));
    // The main backup set is kept for at least 7 days, while the supplementary folders below
    // accept a single day.
    m_giorniBackup = Spin(p, QStringLiteral("SpinGiorniBackup"), 7, 60);
    m_labelGiorniUnita = new QLabel(QStringLiteral("giorni"), p);
    m_labelGiorniUnita->setObjectName(QStringLiteral("LabelGiorniBackupUnita"));
    riga->addWidget(m_labelGiorni);
    riga->addWidget(m_giorniBackup);
    riga->addWidget(m_labelGiorniUnita);
    riga->addStretch();
    l->addLayout(riga);
    m_backupUscita = Check(p, QStringLiteral("CheckBoxBackupUscita"),
                           QStringLiteral("Esegui backup all'uscita dell'ultimo utente connesso"));
    l->addWidget(m_backupUscita);
    // The two radio buttons exclude each other because they have the same parent. Only the state
    // of this first one is saved; the other is its opposite.
    m_backupTutti =
        new QRadioButton(QStringLiteral("Effettua il backup di tutti i database presenti nell'istanza"), p);
    m_backupTutti->setObjectName(QStringLiteral("RadioBackupTutti"));
    m_backupPredefinito = new QRadioButton(CAPTION_SOLO_PREDEFINITO, p);
    m_backupPredefinito->setObjectName(QStringLiteral("RadioBackupPredefinito"));
    l->addWidget(m_backupTutti);
    l->addWidget(m_backupPredefinito);

    auto* gruppo =
        new QGroupBox(QStringLiteral("Percorsi supplementari di backup (cartelle; es. /media/backup)"), p);
    auto* griglia = new QGridLayout(gruppo);
    // The widgets are indexed from 1 to 4, like the arrays in PrgConf and the numbers shown to the
    // user, while the grid rows start from 0: "Percorso 1" is in row 0.
    for (int n = 1; n <= 4; ++n) {
        const QString s = QString::number(n);
        griglia->addWidget(new QLabel(QStringLiteral("Percorso %1:").arg(n), gruppo), n - 1, 0);
        m_pathBackup[n] = Edit(gruppo, QStringLiteral("EditPathBackup") + s);
        griglia->addWidget(m_pathBackup[n], n - 1, 1);
        m_abilitaGiorni[n] = Check(gruppo, QStringLiteral("CheckBoxGiorniBackup") + s,
                                   QStringLiteral("Mantieni set di backup per:"));
        griglia->addWidget(m_abilitaGiorni[n], n - 1, 2);
        m_giorniSupp[n] = Spin(gruppo, QStringLiteral("SpinGiorniBackup") + s, 1, 60);
        griglia->addWidget(m_giorniSupp[n], n - 1, 3);
        griglia->addWidget(new QLabel(QStringLiteral("giorni"), gruppo), n - 1, 4);
        QSpinBox* giorni = m_giorniSupp[n];
        // toggled fires only when the state changes, so it does not cover a box that starts
        // unchecked and stays so. Carica sets the first state of the spin box itself.
        connect(m_abilitaGiorni[n], &QCheckBox::toggled, giorni, &QSpinBox::setEnabled);
    }
    l->addWidget(gruppo);
    m_percorsoPredefinito = new QLabel(p);
    m_percorsoPredefinito->setObjectName(QStringLiteral("LabelPercorsoBackup"));
    l->addWidget(m_percorsoPredefinito);
    auto* bottoni = new QHBoxLayout;
    auto* backup = Bottone(p, QStringLiteral("ButtonEseguiBackup"), QStringLiteral("Esegui backup ora"));
    auto* restore = Bottone(p, QStringLiteral("ButtonRestore"), QStringLiteral("Ripristino database"));
    bottoni->addWidget(backup);
    bottoni->addWidget(restore);
    bottoni->addStretch();
    l->addLayout(bottoni);
    l->addStretch();
    // Follows later changes of the box; Carica calls AbilitaBackup once for the state at opening.
    connect(m_eseguiBackup, &QCheckBox::toggled, this, &TConfigForm::AbilitaBackup);
    connect(backup, &QPushButton::clicked, this, &TConfigForm::EseguiBackupOra);
    connect(restore, &QPushButton::clicked, this, [] { RestoreDatabaseDaBackup(); });
    return p;
}

QWidget* TConfigForm::CreaPaginaConnessione() {
    QWidget* p = Pagina(QStringLiteral("TabConnessione"));
    auto* l = new QVBoxLayout(p);
    auto* modifica = Bottone(p, QStringLiteral("ButtonModificaConnessione"),
                             QStringLiteral("Modifica parametri di connessione al database"));
    connect(modifica, &QPushButton::clicked, this, &TConfigForm::ModificaConnessione);
    l->addWidget(modifica, 0, Qt::AlignLeft);
    l->addWidget(new QLabel(QStringLiteral("Informazioni sulla connessione attualmente in uso"), p));
    // Left empty here: Carica writes the server and database names of the connection in use.
    m_nomeServer = new QLabel(p);
    m_nomeServer->setObjectName(QStringLiteral("LabelNomeServer"));
    m_nomeDatabase = new QLabel(p);
    m_nomeDatabase->setObjectName(QStringLiteral("LabelNomeDatabase"));
    l->addWidget(m_nomeServer);
    l->addWidget(m_nomeDatabase);
    l->addStretch();
    return p;
}

QWidget* TConfigForm::CreaPaginaAccounts() {
    QWidget* p = Pagina(QStringLiteral("TabAccounts"));
    auto* l = new QVBoxLayout(p);
    auto* accounts = Bottone(p, QStringLiteral("ButtonAccounts"), QStringLiteral("Accounts"));
    connect(accounts, &QPushButton::clicked, this, [] { OpenAccountsManagerForm(false); });
    l->addWidget(accounts, 0, Qt::AlignLeft);
    auto* stato = new QLabel(p);
    stato->setObjectName(QStringLiteral("LabelStatoAccounts"));
    l->addWidget(stato);
    l->addStretch();
    return p;
}

QWidget* TConfigForm::CreaPaginaUtente() {
    QWidget* p = Pagina(QStringLiteral("TabUtente"));
    auto* l = new QVBoxLayout(p);
    m_printScreen = Check(p, QStringLiteral("CheckBoxPrintScreen"), QStringLiteral("Print Screen interno"));
    m_boldInput = Check(p, QStringLiteral("CheckBoxBoldInput"), QStringLiteral("Font bold su input"));
    m_visualizzaNews = Check(p, QStringLiteral("CheckBoxVisualizzaNews"), QStringLiteral("Visualizza News"));
    l->addWidget(m_printScreen);
    l->addWidget(m_boldInput);
    l->addWidget(m_visualizzaNews);
    l->addWidget(new QLabel(QStringLiteral("Testo messaggio predefinito EMail:"), p));
    m_testoEMail = new QPlainTextEdit(p);
    m_testoEMail->setObjectName(QStringLiteral("MemoTestoEMail"));
    l->addWidget(m_testoEMail, 1);
    return p;
}

QWidget* TConfigForm::CreaPaginaApplicazione() {
    QWidget* p = Pagina(QStringLiteral("TabApplicazione"));
    auto* l = new QVBoxLayout(p);
    l->addStretch();
    return p;
}

QWidget* TConfigForm::CreaPaginaF24() {
    QWidget* p = Pagina(QStringLiteral("TabF24"));
    auto* l = new QVBoxLayout(p);
    m_f24INPS = Check(p, QStringLiteral("CheckBoxF24DisabilitaINPS"),
                      QStringLiteral("Disabilita compensazione crediti sezione 2 (INPS)"));
    m_f24Log =
        Check(p, QStringLiteral("CheckBoxF24AbilitaLog"), QStringLiteral("Abilita log di generazione F24"));
    l->addWidget(m_f24INPS);
    l->addWidget(m_f24Log);
    auto* griglia = new QGridLayout;
    // The radio buttons carry no text of their own. The caption is a separate label, so the option
    // not chosen can be greyed out while its radio button can still be clicked.
    m_f24Giorni = new QRadioButton(p);
    m_f24Giorni->setObjectName(QStringLiteral("RadioF24Giorni"));
    m_f24LabelGiorni = new QLabel(
        QStringLiteral("Giorni da considerare come limite massimo nella generazione delle deleghe:"), p);
    m_f24SpinGiorni = Spin(p, QStringLiteral("SpinF24Giorni"), 1, 365);
    m_f24Data = new QRadioButton(p);
    m_f24Data->setObjectName(QStringLiteral("RadioF24Data"));
    m_f24LabelData = new QLabel(
        QStringLiteral("Data da considerare come limite massimo nella generazione delle deleghe:"), p);
    m_f24EditData = Edit(p, QStringLiteral("EditF24Data"));
    // Limits the characters and the length, not the date: an empty field, "3/" and "99/99/9999"
    // all pass. Validity is checked when the settings are loaded, with IsDataValida.
    m_f24EditData->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/]{0,10}")), m_f24EditData));
    griglia->addWidget(m_f24Giorni, 0, 0);
    griglia->addWidget(m_f24LabelGiorni, 0, 1);
    griglia->addWidget(m_f24SpinGiorni, 0, 2);
    griglia->addWidget(m_f24Data, 1, 0);
    griglia->addWidget(m_f24LabelData, 1, 1);
    griglia->addWidget(m_f24EditData, 1, 2);
    l->addLayout(griglia);
    m_f24Massiva = Check(p, QStringLiteral("CheckBoxF24Massiva"),
                         QStringLiteral("Generazione delle compensazioni completamente automatizzate (senza "
                                        "intervento dell'utente) - Menu massiva"));
    m_f24SQ =
        Check(p, QStringLiteral("CheckBoxF24SQ"),
              QStringLiteral("Generazione delle compensazioni completamente automatizzate (senza intervento "
                             "dell'utente) - Menu compilazione"));
    m_f24AutoComp =
        Check(p, QStringLiteral("CheckBoxF24DisabilitaAutoCompensazione"),
              QStringLiteral("Disabilita auto-compensazione (compensazione del debito in presenza di "
                             "rateazione e/o maggiorazione)"));
    l->addWidget(m_f24Massiva);
    l->addWidget(m_f24SQ);
    l->addWidget(m_f24AutoComp);
    l->addStretch();
    // clicked comes from the user only, unlike toggled. The setChecked() calls in Carica therefore
    // do not go through SceltaLimiteF24 and do not write to PrgConf.
    connect(m_f24Giorni, &QRadioButton::clicked, this, [this] { SceltaLimiteF24(true); });
    connect(m_f24Data, &QRadioButton::clicked, this, [this] { SceltaLimiteF24(false); });
    return p;
}

QWidget* TConfigForm::CreaPaginaApplicazioneUtente() {
    QWidget* p = Pagina(QStringLiteral("TabApplicazioneUtente"));
    auto* l = new QVBoxLayout(p);
    m_confermaUscita = Check(p, QStringLiteral("CheckBoxChiediConfermaExit"),
                             QStringLiteral("Chiedi conferma all'uscita del quadro"));
    l->addWidget(m_confermaUscita);
    auto* griglia = new QGridLayout;
    // Builds one row: caption, field, the button that restores the default and the one that
    // browses. The field comes by reference to a pointer, so that the row also sets the member
    // that Carica and SalvaEdEsci use.
    auto riga = [&](int r, const QString& caption, const QString& nome, QLineEdit*& edit,
                    QString (*predefinito)()) {
        griglia->addWidget(new QLabel(caption, p), r, 0);
        edit = Edit(p, QStringLiteral("EditPath") + nome);
        griglia->addWidget(edit, r, 1);
        auto* originale = Bottone(p, QStringLiteral("ButtonPath") + nome + QStringLiteral("Originale"),
                                  QStringLiteral("Percorso originale"));
        auto* modifica = Bottone(p, QStringLiteral("ButtonPath") + nome + QStringLiteral("Modifica"),
                                 QStringLiteral("Modifica"));
        griglia->addWidget(originale, r, 2);
        griglia->addWidget(modifica, r, 3);
        // The slots keep the pointer by value, because the parameters of this lambda are gone by
        // the time of the click. The default path is asked for at the click, not while the page is
        // built.
        QLineEdit* e = edit;
        connect(originale, &QPushButton::clicked, this, [e, predefinito] { e->setText(predefinito()); });
        connect(modifica, &QPushButton::clicked, this, [this, e] { ScegliCartella(e); });
    };
    riga(0, QStringLiteral("Percorso stampe:"), QStringLiteral("Documenti"), m_pathDocumenti,
         &GetPathDocumentiPredefinito);
    riga(1, QStringLiteral("Percorso telematici:"), QStringLiteral("Telematici"), m_pathTelematici,
         &GetPathTelematiciPredefinito);
    // The name the other workstations read in the wait window while this
    // user holds a taxpayer; without it they read the system account.
    griglia->addWidget(new QLabel(QStringLiteral("Nome utente mostrato alle altre postazioni:"), p), 2, 0);
    m_nomeAccount = Edit(p, QStringLiteral("EditAccountUsername"));
    m_nomeAccount->setMaxLength(60);
    m_nomeAccount->setPlaceholderText(PrgConf.AppInfo.UserName);
    griglia->addWidget(m_nomeAccount, 2, 1, 1, 3);
    l->addLayout(griglia);
    l->addStretch();
    return p;
}

void TConfigForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window can receive several show events, for example when it is hidden and shown again.
    // Loading a second time would overwrite what the user has typed but not yet saved.
    if (m_caricata) return;
    m_caricata = true;
    CentraSulloSchermo(this);
    Carica();
    // Comes before the choice of the backup tab, because it hides all pages and then shows those
    // of the general view, to which the backup page belongs.
    MostraVista(vsGenerale);
    if (m_comando == CONFIG_COMANDO_BACKUP) {
        m_pagine->setCurrentWidget(m_pagBackup);
        // Carica has to come first, as it decides whether this spin box is enabled. A disabled
        // widget cannot take the focus.
        if (m_giorniSupp[1]->isEnabled()) m_giorniSupp[1]->setFocus();
    }
}

// Copies PrgConf into the widgets, page by page, and sets by hand every enabled state that
// otherwise follows a signal. It reads the settings in memory and does not load them again from
// the database.
void TConfigForm::Carica() {
    const TPrgConfImpostazioni& i = PrgConf.Impostazioni;
    const TPrgConfImpostazioniGlobale& g = i.Globale;
    m_controlloTelematico->setChecked(g.ControlloTelematico);
    m_visualizzaFlag->setChecked(i.VisualizzaFlagDisabilitaControlli);
    m_disabilitaLimiti->setChecked(i.DisabilitaControlloLimiti);
    m_dataSuPdf->setChecked(g.StampaDataSuPdf);
    m_disabilitaAC->setChecked(g.DisabilitaSchedaAC);
    m_checkUpgrade->setChecked(g.CheckUpgradeOnStart);

    m_eseguiBackup->setChecked(i.SuDisco.EseguiBackup);
    m_giorniBackup->setValue(g.GiorniBackup);
    m_backupUscita->setChecked(g.BackupUscita);
    m_backupTutti->setChecked(g.BackupDiTuttiIDatabase);
    m_backupPredefinito->setChecked(!g.BackupDiTuttiIDatabase);
    // Composed from the constant, not from the current text: with a database named "prova" the
    // caption reads "Solo database predefinito (prova)".
    m_backupPredefinito->setText(CAPTION_SOLO_PREDEFINITO + QStringLiteral(" (") + GetNomeDatabase() +
                                 QStringLiteral(")"));
    for (int n = 1; n <= 4; ++n) {
        m_pathBackup[n]->setText(g.PathBackupSupp[size_t(n)]);
        m_abilitaGiorni[n]->setChecked(g.AbilitaGiorniBackupSupp[size_t(n)]);
        m_giorniSupp[n]->setValue(g.GiorniBackupSupp[size_t(n)]);
        // Needed next to setChecked(): if the stored flag is false the box does not change, no
        // signal is sent, and the spin box would stay enabled.
        m_giorniSupp[n]->setEnabled(g.AbilitaGiorniBackupSupp[size_t(n)]);
    }
    AbilitaBackup(m_eseguiBackup->isChecked());
    m_percorsoPredefinito->setText(QStringLiteral("Percorso di backup predefinito : ") +
                                   GetDirectoryBackup());

    m_nomeServer->setText(QStringLiteral("Nome server: ") + GetServer());
    m_nomeDatabase->setText(QStringLiteral("Nome database: ") + GetNomeDatabase());

    const TPrgConfImpostazioniUtente& u = i.Utente;
    m_printScreen->setChecked(u.PrintScreen);
    m_boldInput->setChecked(u.BoldInput);
    m_visualizzaNews->setChecked(u.VisualizzaNews);
    m_testoEMail->setPlainText(u.TestoEMail);

    // Not const, unlike the references above, because the next lines may correct the date in
    // PrgConf itself.
    TPrgConfImpostazioniF24& f24 = PrgConf.Impostazioni.Applicazione.F24;
    // A date that is missing or not valid becomes today plus the stored number of days: on 1 March
    // with 30 days it is 31 March. The field thus opens with a usable date even when the limit in
    // use is the number of days.
    if (!IsDataValida(f24.DataDaConsiderare))
        f24.DataDaConsiderare = DataToStr(QDate::currentDate().addDays(f24.GiorniDaConsiderare));
    m_f24INPS->setChecked(f24.DisabilitaINPS);
    m_f24Log->setChecked(f24.AbilitaLog);
    m_f24SpinGiorni->setValue(f24.GiorniDaConsiderare);
    m_f24EditData->setText(f24.DataDaConsiderare);
    m_f24Giorni->setChecked(f24.ConsideraGiorni);
    m_f24Data->setChecked(!f24.ConsideraGiorni);
    // Only the label and the field of the chosen limit are enabled. SceltaLimiteF24 keeps the same
    // rule after a click.
    m_f24LabelGiorni->setEnabled(f24.ConsideraGiorni);
    m_f24SpinGiorni->setEnabled(f24.ConsideraGiorni);
    m_f24LabelData->setEnabled(!f24.ConsideraGiorni);
    m_f24EditData->setEnabled(!f24.ConsideraGiorni);
    m_f24Massiva->setChecked(f24.GenerazioneAutomatizzataMassiva);
    m_f24SQ->setChecked(f24.GenerazioneAutomatizzataSQ);
    m_f24AutoComp->setChecked(f24.DisabilitaAutoCompensazione);

    m_confermaUscita->setChecked(i.ApplicazioneUtente.ChiediConfermaExitMaskForm);
    m_nomeAccount->setText(i.ApplicazioneUtente.NomeAccount);
    // With accounts in use the name is the account logged in, not typed here.
    if (GetNumeroAmministratori() > 0) {
        // The read-only state is also what SalvaEdEsci looks at to leave the stored name alone, so
        // it must not be changed for mere appearance.
        m_nomeAccount->setReadOnly(true);
        m_nomeAccount->setToolTip(
            QStringLiteral("Con gli account attivi è il nome dell'account con cui si accede"));
    }
    m_pathDocumenti->setText(PrgConf.Dirs.Documenti);
    m_pathTelematici->setText(PrgConf.Dirs.Telematici);
}

// Hides every tab, then shows the ones of the view, so nothing has to be known of the view that
// was open before. Widgets of hidden pages keep their values, and changes made in several views
// are saved together.
void TConfigForm::MostraVista(TVista vista) {
    // The steps in between, with no tab or the wrong one showing, would otherwise flicker on the
    // screen.
    setUpdatesEnabled(false);
    for (int t = 0; t < m_pagine->count(); ++t)
        m_pagine->setTabVisible(t, false);
    for (int b = 0; b < 4; ++b)
        m_bottoniVista[b]->setChecked(b == vista);
    const TPrgConfAppInfo& a = PrgConf.AppInfo;
    QList<QWidget*> pagine;
    QWidget* attiva = nullptr;
    switch (vista) {
    case vsGenerale:
        m_header->setText(
            QStringLiteral("Impostazioni valide per tutte le applicazioni e per tutti gli utenti"));
        pagine = {m_pagGenerale, m_pagBackup, m_pagConnessione};
        break;
    case vsUtente:
        m_header->setText(QStringLiteral("Impostazioni valide per l'utente (") + a.UserName + u')');
        pagine = {m_pagUtente};
        break;
    case vsApplicazione:
        m_header->setText(QStringLiteral("Impostazioni valide per l'applicazione (") + a.Titolo + u')');
        pagine = {m_pagApplicazione};
        // The F24 page appears only in the program with this code, in upper or lower case, and is
        // then the one in front. In the other programs its widgets are still loaded and saved,
        // only not shown.
        if (a.Sigla.compare(QStringLiteral("F24"), Qt::CaseInsensitive) == 0) {
            pagine << m_pagF24;
            attiva = m_pagF24;
        }
        break;
    case vsApplicazioneUtente:
        m_header->setText(QStringLiteral("Impostazioni valide per l'applicazione e l'utente (") + a.Titolo +
                          QStringLiteral(" * ") + a.UserName + u')');
        pagine = {m_pagApplicazioneUtente};
        break;
    }
    for (QWidget* p : pagine)
        m_pagine->setTabVisible(m_pagine->indexOf(p), true);
    // Without a preferred page the first of the view is opened. first() needs a list that is not
    // empty, so a new view must name at least one page. The tab has to be visible already when it
    // is made current.
    m_pagine->setCurrentWidget(attiva ? attiva : pagine.first());
    setUpdatesEnabled(true);
}

// Greys out only what belongs to the daily backup. The choice of databases, the supplementary
// folders and the button for a backup by hand stay usable, because the latter also works with the
// automatic one off.
void TConfigForm::AbilitaBackup(bool attivo) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_labelGiorni, m_giorniBackup, m_labelGiorniUnita, m_backupUscita})
        w->setEnabled(attivo);
}

void TConfigForm::SceltaLimiteF24(bool giorni) {
    // Goes into PrgConf at the click, without waiting for the save; SalvaEdEsci later writes the
    // same value from the radio button.
    PrgConf.Impostazioni.Applicazione.F24.ConsideraGiorni = giorni;
    m_f24LabelGiorni->setEnabled(giorni);
    m_f24SpinGiorni->setEnabled(giorni);
    m_f24LabelData->setEnabled(!giorni);
    m_f24EditData->setEnabled(!giorni);
}

// Takes over just the choice of databases and the four supplementary folders, for both a backup by
// hand and the save. The daily flag, the days of the main set and the backup on exit are left to
// SalvaEdEsci.
void TConfigForm::CopiaBackupInPrgConf() {
    TPrgConfImpostazioniGlobale& g = PrgConf.Impostazioni.Globale;
    g.BackupDiTuttiIDatabase = m_backupTutti->isChecked();
    for (int n = 1; n <= 4; ++n) {
        g.PathBackupSupp[size_t(n)] = m_pathBackup[n]->text().trimmed();
        g.AbilitaGiorniBackupSupp[size_t(n)] = m_abilitaGiorni[n]->isChecked();
        g.GiorniBackupSupp[size_t(n)] = m_giorniSupp[n]->value();
    }
}

void TConfigForm::EseguiBackupOra() {
    // The settings on screen must be in PrgConf before the backup starts, so that a folder just
    // typed counts even though nothing has been saved to the database.
    CopiaBackupInPrgConf();
    QStringList file;
    // On failure the method ends without a message of its own and does not look at the file list.
    if (!EseguiBackupGiornaliero(1, nullptr, &file)) return;
    // Each backup with the fingerprint that a restore checks it against.
    QStringList scritti;
    for (const QString& f : file) {
        scritti << f;
        // The fingerprint has the name of the backup plus a suffix: "a.bak" goes with
        // "a.bak.sha256". It is listed only if it is there on disk.
        const QString impronta = f + QStringLiteral(".sha256");
        if (QFileInfo::exists(impronta)) scritti << impronta;
    }
    // Counts the lines to be shown, not the backups: a single backup with its fingerprint makes
    // two, and the heading is in the plural.
    QStringList righe{scritti.size() == 1 ? QStringLiteral("Backup eseguito nel file:")
                                          : QStringLiteral("Backup eseguito nei file:")};
    righe += scritti;
    ViewMessaggio(righe);
}

void TConfigForm::ModificaConnessione() {
    // LoginSQLServer is a hook that may be unset; the button then does nothing.
    if (!LoginSQLServer) return;
    // The session keeps its database: the new parameters count from the next start.
    TDBParams params = PrgConf.DBParams;
    // A false result ends the method before anything is stored. The dialog works on a copy, so
    // PrgConf.DBParams keeps the parameters of the running session.
    if (!LoginSQLServer(params)) return;
    if (SalvaParametriDatabase(params))
        ViewMessaggioTesto(QStringLiteral(
            "Per rendere effettive le impostazioni, è necessario uscire e rientrare nel programma"));
}

// Changes the text of the field only; the path reaches the program's settings with SalvaEdEsci. An
// empty result leaves the field as it was.
void TConfigForm::ScegliCartella(QLineEdit* edit) {
    const QString attuale = edit->text().trimmed();
    const QString scelta = GetSelDirectory(attuale, QStringLiteral("Selezione directory"));
    if (!scelta.isEmpty() && scelta.compare(attuale, Qt::CaseInsensitive) != 0) edit->setText(scelta);
}

// Moves the widgets into PrgConf, then stores PrgConf and closes. The order matters:
// SalvaImpostazioni takes no arguments, so a value copied after it would stay in memory without
// being stored.
void TConfigForm::SalvaEdEsci() {
    // Without the settings table there is nowhere to save to. The user is told, and the dialog
    // closes before any field has been copied.
    if (!EsisteTabella(TBL_IMPOSTAZIONI, false)) {
        ViewMessaggioTesto(QStringLiteral("File tabella: ") + TBL_IMPOSTAZIONI +
                           QStringLiteral(" non trovato"));
        accept();
        return;
    }
    for (int n = 1; n <= 4; ++n)
        m_pathBackup[n]->setText(m_pathBackup[n]->text().trimmed());
    // Trimmed in the field first, so that the text on screen and the path passed on are the same.
    m_pathDocumenti->setText(m_pathDocumenti->text().trimmed());
    m_pathTelematici->setText(m_pathTelematici->text().trimmed());
    ImpostaPathTelematici(m_pathTelematici->text());
    ImpostaPathDocumenti(m_pathDocumenti->text());

    TPrgConfImpostazioni& i = PrgConf.Impostazioni;
    TPrgConfImpostazioniGlobale& g = i.Globale;
    g.ControlloTelematico = m_controlloTelematico->isChecked();
    i.VisualizzaFlagDisabilitaControlli = m_visualizzaFlag->isChecked();
    i.DisabilitaControlloLimiti = m_disabilitaLimiti->isChecked();
    g.StampaDataSuPdf = m_dataSuPdf->isChecked();
    g.DisabilitaSchedaAC = m_disabilitaAC->isChecked();
    g.CheckUpgradeOnStart = m_checkUpgrade->isChecked();
    i.SuDisco.EseguiBackup = m_eseguiBackup->isChecked();
    g.GiorniBackup = m_giorniBackup->value();
    g.BackupUscita = m_backupUscita->isChecked();
    // Fills in the databases and supplementary folders, which the lines around it leave out.
    CopiaBackupInPrgConf();
    i.Utente.PrintScreen = m_printScreen->isChecked();
    i.Utente.BoldInput = m_boldInput->isChecked();
    i.Utente.VisualizzaNews = m_visualizzaNews->isChecked();
    i.Utente.TestoEMail = m_testoEMail->toPlainText();
    TPrgConfImpostazioniF24& f24 = i.Applicazione.F24;
    f24.DisabilitaINPS = m_f24INPS->isChecked();
    f24.AbilitaLog = m_f24Log->isChecked();
    // Both limits are stored whichever is in use, so a user who switches back finds the other
    // value again. The date is stored as typed, and Carica replaces it at the next opening if it
    // is not valid.
    f24.ConsideraGiorni = m_f24Giorni->isChecked();
    f24.GiorniDaConsiderare = m_f24SpinGiorni->value();
    f24.DataDaConsiderare = m_f24EditData->text();
    f24.GenerazioneAutomatizzataMassiva = m_f24Massiva->isChecked();
    f24.GenerazioneAutomatizzataSQ = m_f24SQ->isChecked();
    f24.DisabilitaAutoCompensazione = m_f24AutoComp->isChecked();
    i.ApplicazioneUtente.ChiediConfermaExitMaskForm = m_confermaUscita->isChecked();
    // simplified() removes spaces at the ends and reduces those inside to one: "  sala   1 " is
    // stored as "sala 1". A read-only field shows the name of the account and is not written back.
    if (!m_nomeAccount->isReadOnly()) i.ApplicazioneUtente.NomeAccount = m_nomeAccount->text().simplified();

    // The print screen setting takes effect at once, not from the next start. The test covers the
    // case in which there is no main window.
    if (TInterfacciaMainForm* main = GetMainForm()) main->SetPrintScreen(i.Utente.PrintScreen);
    SalvaImpostazioni();
    accept();
}

// The form is freed when the function ends, by return or by exception. An exception is reported
// here and does not reach the caller, which gets no sign of whether the user saved.
void OpenConfigForm(int comando) {
    try {
        auto form = std::make_unique<TConfigForm>(comando);
        form->exec();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("OpenConfigForm"));
    }
}

// Until this has run, these three hooks do not lead to the windows of this module, so it belongs
// in the start-up, before a command can use them. The command number reaches OpenConfigForm, which
// can open on the backup page; the hook for CreaResponsabilitaForm ignores its number and passes
// false.
void RegistraComandiImpostazioni() {
    TAgganciApplicazione& h = AgganciApplicazione;
    h.OpenConfigForm = &OpenConfigForm;
    h.CreaResponsabilitaForm = [](int) { CreaResponsabilitaForm(false); };
    h.OpenSuggForm = &OpenSuggForm;
}
