/*
 * Runs the table maintenance window: a ribbon, a filtered list of the database tables and a status
 * bar of three panels. The ribbon sends a command id to one dispatcher, which runs a method of the
 * window or a free function; those that need the list receive the window itself through its list
 * interface. The focused row is the shared state: the commands on one table take the name from its
 * first column. The first fill is posted when the window is shown, and later changes rebuild the
 * list or refresh one row. The entry point asks for the support validation first and is installed
 * as a hook for the main window and the mask forms.
 */
#include "admin/LibEditTablesForm.h"

#include "admin/LibAdminUi.h"
#include "admin/LibBackupDatabase.h"
#include "admin/LibCercaTestoForm.h"
#include "admin/LibEditDbGridForm.h"
#include "admin/LibValidazione.h"
#include "archivio/LibArchivioForm.h"
#include "archivio/LibCodiciForm.h"
#include "database/LibDB.h"
#include "database/LibDBBackup.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBDumpXML.h"
#include "database/LibDBRecord.h"
#include "database/LibDBSql.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBSupporto.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "framework/LibApplicazione.h"
#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "framework/LibStringUtils.h"
#include "framework/LibUtils.h"
#include "mainwindow/LibMainForm.h"
#include "masks/LibMaskForm.h"
#include "widgets/LibDBGridForm.h"
#include "widgets/LibMsgMemoForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// The private message that builds the list once the window has painted.
constexpr QEvent::Type EVENTO_COSTRUISCI_LISTA = QEvent::Type(QEvent::User + 106);

// Empty until RegistraPortingDaXls fills it. PortingDaXls tests it first, because calling an empty
// std::function throws std::bad_function_call.
std::function<void(QWidget*)> PortingDaXlsRegistrato;

// A wait window freed at the end of its scope.
class TAttesa {
public:
    explicit TAttesa(const QString& testo) : m_form(CreateWaitForm(testo)) {}
    // Runs during stack unwinding too, so an exception in the long operation does not leave the
    // wait window on the screen.
    ~TAttesa() { FreeWaitForm(m_form); }
    void Riga(int riga, const QString& testo) { SetStepWaitForm(m_form, riga, testo); }

private:
    // Owned by this object. A copy would free the same window a second time, so keep instances as
    // plain local variables.
    TWaitForm* m_form;
};

// The result is compared with mrNo alone: whatever other value the dialog returns lets Svuota or
// Elimina go on.
bool Conferma(const QStringList& righe) {
    return ViewQueryMessaggioRigheCaption(righe, QString(), tmConferma, {tbSi, tbNo}, tbSi, {}) != mrNo;
}

// A statement that only reads: one statement whose first word is one of
// these. Anything else is a write and needs the support validation.
bool IsSoloLettura(const QString& sql) {
    // Static, so the pattern is compiled at the first call and then reused. Leading blanks and
    // open brackets are skipped, and \b asks for a whole word: "(select 1)" matches, "selection"
    // does not.
    static const QRegularExpression lettura(
        QStringLiteral(R"(^\s*\(*\s*(select|with|values|explain|show)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    // Just the start of the text is judged. "with x as (select 1) delete from t" also matches, so
    // a true result must lead to EseguiQuerySolaLettura and not to a normal execution. That the
    // text holds a single statement is checked earlier, by the caller.
    return lettura.match(sql).hasMatch();
}

// The table a writing statement changes, for its table lock.
QString TabellaIstruzione(const QString& sql) {
    // The one capturing group is the name after the verb; the other groups are non-capturing so
    // that it stays number 1. "insert into clienti (a) values (1)" gives "clienti", "drop table if
    // exists archivio" gives "archivio", and the word table after truncate may be missing.
    static const QRegularExpression tabella(
        QStringLiteral(R"(^\s*(?:update|insert\s+into|delete\s+from|truncate(?:\s+table)?|)"
                       R"(drop\s+table(?:\s+if\s+exists)?|alter\s+table|)"
                       R"(create\s+table(?:\s+if\s+not\s+exists)?)\s+([A-Za-z0-9_#.]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = tabella.match(sql);
    // With no match the result is empty, and EseguiQueryUtente then passes an empty lock list.
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

// ---------------------------------------------------------------------------
// The window

TListEditDBGridForm::TListEditDBGridForm(QWidget* parent) : TRibbonForm(parent) {
    setObjectName(QStringLiteral("ListEditDBGridForm"));
    setWindowTitle(QStringLiteral("Manutenzione tabelle"));
    setMinimumSize(400, 300);
    resize(1012, 627);
    // These flags replace the default set, so the window has a close button but no minimise or
    // maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Menu entries reach the window through the ribbon's own command.
    Ribbon->SetComando([this](int id, int) { Esegui(id); });
    TRibbonTab* tab = Ribbon->AddRibbonTab(QStringLiteral("Tabelle"));

    TRibbonGroup* gFiltro = Ribbon->AddRibbonGroup(tab, QStringLiteral("Filtro tabelle"));
    Filtro = CreaGruppoRadio(
        gFiltro, this,
        {QStringLiteral("Tutte"), QStringLiteral("Programma corrente"), QStringLiteral("Anno applicazione")},
        {QStringLiteral("RadioTutte"), QStringLiteral("RadioProgrammaCorrente"),
         QStringLiteral("RadioAnnoApplicazione")});
    // BuildModificaTabelle reads the choice back through checkedId(), where 1 limits the list to
    // the tables with a stored definition. A change in the order of the captions must be matched
    // there. Setting the button here does not start a build, since the list is first filled after
    // the window is shown.
    Filtro->button(1)->setChecked(true);
    auto* campi = new QWidget(gFiltro);
    auto* colonnaCampi = new QVBoxLayout(campi);
    colonnaCampi->setContentsMargins(0, 0, 0, 0);
    colonnaCampi->addWidget(new QLabel(QStringLiteral("Testo"), campi));
    EditTesto = new QLineEdit(campi);
    EditTesto->setObjectName(QStringLiteral("EditTesto"));
    colonnaCampi->addWidget(EditTesto);
    CheckNumeroRecord = new QCheckBox(QStringLiteral("Numero record"), campi);
    CheckNumeroRecord->setObjectName(QStringLiteral("CheckNumeroRecord"));
    colonnaCampi->addWidget(CheckNumeroRecord);
    gFiltro->Righe()->addWidget(campi);
    // idClicked comes from a click of the user and not from setChecked(), so code can change the
    // choice without reloading the list.
    connect(Filtro, &QButtonGroup::idClicked, this, [this](int) { BuildModificaTabelle(); });
    connect(CheckNumeroRecord, &QCheckBox::toggled, this, [this](bool) { BuildModificaTabelle(); });
    // editingFinished comes with Enter or when the field loses the focus. A rebuild at each key
    // would read the catalogue again for each letter typed.
    connect(EditTesto, &QLineEdit::editingFinished, this, [this] { BuildModificaTabelle(); });

    TRibbonGroup* gTabella = Ribbon->AddRibbonGroup(tab, QStringLiteral("Tabella"));
    const auto bottone = [this](TRibbonGroup* g, const QString& caption, int id, const char* nome) {
        TBarItem* b = Ribbon->AddBarButton(g, caption, id, true);
        b->Bottone->setObjectName(QString::fromLatin1(nome));
        return b;
    };
    bottone(gTabella, QStringLiteral("Aggiorna"), ctAggiorna, "BtnAggiorna");
    bottone(gTabella, QStringLiteral("Visualizza"), ctVisualizza, "BtnVisualizza");
    bottone(gTabella, QStringLiteral("Modifica"), ctModifica, "BtnModifica");
    TBarItem* altroTabella = Ribbon->AddBarSubItem(gTabella, QStringLiteral("Altro"), 1000);
    Voce(altroTabella, QStringLiteral("Esporta in XML"), ctEsportaXML);
    Voce(altroTabella, QStringLiteral("Importa da XML"), ctImportaXML);
    Voce(altroTabella, QStringLiteral("Crea nuova tabella da XML"), ctCreaDaXML);
    Voce(altroTabella, QStringLiteral("Visualizza struttura tabella"), ctVisualizzaStruttura);
    Voce(altroTabella, QStringLiteral("Esporta struttura tabella in un foglio di calcolo"), ctStrutturaExcel);
    Voce(altroTabella, QStringLiteral("Esporta struttura tabella in xml"), ctStrutturaXML);
    Voce(altroTabella, QStringLiteral("Esporta struttura tabella e dati in un foglio di calcolo"),
         ctStrutturaExcelDati);
    // The last argument asks for a separator, which sets Svuota and Elimina apart from the export
    // and import entries above them.
    Voce(altroTabella, QStringLiteral("Svuota"), ctSvuota, true);
    Voce(altroTabella, QStringLiteral("Elimina"), ctElimina);

    TRibbonGroup* gBackup = Ribbon->AddRibbonGroup(tab, QStringLiteral("Backup"));
    bottone(gBackup, QStringLiteral("Esegui"), ctBackup, "BtnBackup");

    TRibbonGroup* gVarie = Ribbon->AddRibbonGroup(tab, QStringLiteral("Varie"));
    CheckSQLDebug = new QCheckBox(QStringLiteral("SQL Debug"), gVarie);
    CheckSQLDebug->setObjectName(QStringLiteral("CheckSQLDebug"));
    gVarie->Righe()->addWidget(CheckSQLDebug);
    // The flag belongs to the shared connection object, not to this window, so it keeps its value
    // after the window closes. UniDB can be null, and then the click changes nothing but the box.
    connect(CheckSQLDebug, &QCheckBox::toggled, this, [](bool attivo) {
        if (UniDB) UniDB->SQLDebug = attivo;
    });
    TBarItem* dbf = Ribbon->AddBarSubItem(gVarie, QStringLiteral("Tabella DBF"), 1001);
    Voce(dbf, QStringLiteral("Visualizza"), ctDBFVisualizza);
    Voce(dbf, QStringLiteral("Importa"), ctDBFImporta);
    TBarItem* elementi = Ribbon->AddBarSubItem(gVarie, QStringLiteral("Elementi"), 1002);
    Voce(elementi, QStringLiteral("Controllo"), ctElementiControllo);
    Voce(elementi, QStringLiteral("Elimina"), ctElementiElimina);
    TBarItem* codFisc = Ribbon->AddBarSubItem(gVarie, QStringLiteral("Codice fiscale"), 1003);
    Voce(codFisc, QStringLiteral("Elimina"), ctCodFiscElimina);
    Voce(codFisc, QStringLiteral("Rinomina"), ctCodFiscRinomina);
    Voce(codFisc, QStringLiteral("Duplica"), ctCodFiscDuplica);
    TBarItem* altro = Ribbon->AddBarSubItem(gVarie, QStringLiteral("Altro"), 1004);
    Voce(altro, QStringLiteral("Cerca testo"), ctCercaTesto);
    Voce(altro, QStringLiteral("History Backup"), ctHistoryBackup);
    Voce(altro, QStringLiteral("Ripristino storico"), ctHistoryRestore);
    Voce(altro, QStringLiteral("Verifica vincoli"), ctVerificaVincoli);
    Voce(altro, QStringLiteral("Verifica indici"), ctVerificaIndici);
    Voce(altro, QStringLiteral("Ricrea indice"), ctRicreaIndice);
    Voce(altro, QStringLiteral("Rebuild indice"), ctRebuildIndice);
    Voce(altro, QStringLiteral("Rebuild indici"), ctRebuildIndici);
    Voce(altro, QStringLiteral("Log errori"), ctLogErrori);
    Voce(altro, QStringLiteral("Porting da XLS"), ctPortingXls);
    Voce(altro, QStringLiteral("Crea tabella da file res"), ctCreaDaRes);
    Voce(altro, QStringLiteral("Backup database In XML"), ctBackupXML);
    Voce(altro, QStringLiteral("Ripristino database da XML"), ctRestoreXML);
    Voce(altro, QStringLiteral("Importa database da XML"), ctImportaDatabaseXML);
    Voce(altro, QStringLiteral("Compatta database"), ctCompatta);
    Voce(altro, QStringLiteral("Esegui query"), ctEseguiQuery);
    Voce(altro, QStringLiteral("Informazioni sul database"), ctServerInfo);
    Voce(altro, QStringLiteral("Aggiorna da Importa Dati"), ctAggiornaImportaDati);
    Voce(altro, QStringLiteral("Elenco res utilizzate dall'applicazione"), ctElencoRes);

    auto* banda = new QLabel(QStringLiteral("Tabelle disponibili"), this);
    banda->setObjectName(QStringLiteral("LabelTabelle"));
    Colonna()->addWidget(banda);
    Lista = new QTreeWidget(this);
    Lista->setObjectName(QStringLiteral("ListaTabelle"));
    Lista->setRootIsDecorated(false);
    Lista->setUniformRowHeights(true);
    Lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Lista->setHeaderLabels({QStringLiteral("Tabella"), QStringLiteral("Data creazione"),
                            QStringLiteral("Data modifica"), QStringLiteral("Numero record")});
    Lista->headerItem()->setTextAlignment(colDataCreazione, Qt::AlignCenter);
    Lista->headerItem()->setTextAlignment(colDataModifica, Qt::AlignCenter);
    Lista->headerItem()->setTextAlignment(colNumeroRecord, Qt::AlignRight | Qt::AlignVCenter);
    Lista->setColumnWidth(colTabella, 360);
    // Shown by BuildModificaTabelle when the record count is requested.
    Lista->setColumnHidden(colNumeroRecord, true);
    // The clicked item is ignored because the click has already made it the current one, which is
    // what Visualizza reads.
    connect(Lista, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { Visualizza(); });
    Colonna()->addWidget(Lista, 1);
    auto* stato = new QStatusBar(this);
    Pannello0 = new QLabel(stato);
    Pannello0->setObjectName(QStringLiteral("Pannello0"));
    Pannello0->setFixedWidth(200);
    Pannello1 = new QLabel(stato);
    Pannello1->setObjectName(QStringLiteral("Pannello1"));
    Pannello2 = new QLabel(stato);
    Pannello2->setObjectName(QStringLiteral("Pannello2"));
    Pannello2->setFixedWidth(100);
    stato->addWidget(Pannello0);
    // The stretch factor gives this panel the width left by the two fixed ones, as it shows table
    // names during the load.
    stato->addWidget(Pannello1, 1);
    stato->addWidget(Pannello2);
    Colonna()->addWidget(stato);
}

// Adds an entry to a drop-down menu. The group argument is null because the entry hangs from the
// menu, and its command id comes back through the SetComando callback to Esegui.
TBarItem* TListEditDBGridForm::Voce(TBarItem* menu, const QString& caption, int comando, bool separatore) {
    TBarItem* voce =
        Ribbon->AddBarItem(nullptr, menu, caption, comando, false, -1, true, false, separatore, QString());
    return voce;
}

void TListEditDBGridForm::showEvent(QShowEvent* evento) {
    TRibbonForm::showEvent(evento);
    // A window can receive a show event more than once, for example when hidden and shown again.
    // The flag keeps the first one as the sole automatic build.
    if (!Costruita) {
        Costruita = true;
        Lista->setColumnHidden(colNumeroRecord, true);
        // Posted and not called directly, so showEvent returns before the slow load starts. The
        // event must be on the heap, because the Qt queue takes ownership and deletes it after
        // delivery.
        QCoreApplication::postEvent(this, new QEvent(EVENTO_COSTRUISCI_LISTA));
    }
}

void TListEditDBGridForm::customEvent(QEvent* evento) {
    if (evento->type() == EVENTO_COSTRUISCI_LISTA) {
        BuildModificaTabelle();
        return;
    }
    // Other private messages still belong to the base class.
    TRibbonForm::customEvent(evento);
}

void TListEditDBGridForm::Stato(int pannello, const QString& testo) {
    // Values other than 0 and 1 go to the third panel; there is no range check.
    QLabel* p = pannello == 0 ? Pannello0 : pannello == 1 ? Pannello1 : Pannello2;
    p->setText(testo);
}

QString TListEditDBGridForm::TabellaCorrente() const {
    const QTreeWidgetItem* nodo = Lista->currentItem();
    // The cell text is the table name itself, used by the commands in SQL and in catalogue calls.
    // Keep this column free of decorations or translated text.
    return nodo ? nodo->text(colTabella) : QString();
}

QTreeWidgetItem* TListEditDBGridForm::NodoCorrente() const {
    return Lista->currentItem();
}

void TListEditDBGridForm::RidisegnaStato() {
    // repaint() draws immediately, while update() would wait for the event loop, which a long loop
    // does not reach. Panel 0 is left out, so a text set there during such a loop appears later.
    Pannello1->repaint();
    Pannello2->repaint();
}

// Reads the table names, applies the filters, prepares the rows aside and adds them together.
// After an exception the rows have not been added, so the list stays empty and the total is 0.
void TListEditDBGridForm::BuildModificaTabelle() {
    // Declared outside the try so that the handler can report which table was being processed.
    QString nome;
    Stato(0, QStringLiteral("Caricamento tabelle in corso..."));
    Stato(1, QString());
    Stato(2, QString());
    // Lets the loading message be painted before the work that keeps the thread busy.
    QCoreApplication::processEvents();
    // Stops repainting while the list is emptied and filled. Updates are enabled again after the
    // catch, so the error path restores them as well; a return added in between would leave the
    // list frozen.
    Lista->setUpdatesEnabled(false);
    try {
        // The flag may have been changed elsewhere, so the box is aligned with it at each build.
        // Signals are blocked because the toggled handler would write the value back to UniDB.
        CheckSQLDebug->blockSignals(true);
        CheckSQLDebug->setChecked(UniDB && UniDB->SQLDebug);
        CheckSQLDebug->blockSignals(false);
        const bool conta = CheckNumeroRecord->isChecked();
        Lista->setColumnHidden(colNumeroRecord, !conta);
        // Deletes the row objects. A pointer obtained from NodoCorrente before a rebuild is no
        // longer valid after it.
        Lista->clear();
        const int filtro = Filtro->checkedId();
        QSet<QString> definizioni;
        // The definitions are read just for filter 1 and stored in lower case, to compare names
        // without regard to case. If no list comes back the set stays empty, and this filter then
        // hides every table.
        if (filtro == 1)
            if (const std::unique_ptr<QStringList> res = GetListaTabelleRes(true))
                for (const QString& t : *res)
                    definizioni.insert(t.toLower());
        const QString testo = EditTesto->text();
        // Without a database the pointer stays null, the block below is skipped and the window
        // shows an empty list.
        const std::unique_ptr<QStringList> tabelle = UniDB ? GetListaTabelle(QString(), true) : nullptr;
        if (tabelle) {
            const qsizetype n = tabelle->size();
            QList<QTreeWidgetItem*> righe;
            righe.reserve(n);
            for (qsizetype i = 0; i < n; ++i) {
                nome = tabelle->at(i);
                if (filtro == 1 && !definizioni.contains(nome.toLower())) continue;
                if (filtro == 2 && !nome.contains(QStringLiteral("2025"))) continue;
                // Unlike the comparison with the definitions, this one is case sensitive: "Cli"
                // does not find "clienti".
                if (!testo.isEmpty() && !nome.contains(testo, Qt::CaseSensitive)) continue;
                // Progress counts positions in the catalogue, not rows listed. With 120 tables and
                // no filter it shows "50 di 120" and "100 di 120". The filters above skip this
                // step, so if the 50th table is excluded that update does not appear.
                if ((i + 1) % 50 == 0) {
                    Stato(1, QStringLiteral("Tabella: ") + nome);
                    Stato(2, QStringLiteral("%1 di %2").arg(i + 1).arg(n));
                    QCoreApplication::processEvents();
                }
                auto* riga = new QTreeWidgetItem;
                riga->setText(colTabella, nome);
                riga->setTextAlignment(colDataCreazione, Qt::AlignCenter);
                riga->setTextAlignment(colDataModifica, Qt::AlignCenter);
                riga->setTextAlignment(colNumeroRecord, Qt::AlignRight | Qt::AlignVCenter);
                // One count request for each listed table, which can be slow on a large database;
                // hence the check box. Without it the cell stays empty.
                if (conta) riga->setText(colNumeroRecord, QString::number(GetNumeroRecord(nome)));
                righe << riga;
            }
            // A single insertion costs less than adding rows one at a time, and from here the tree
            // owns them.
            Lista->addTopLevelItems(righe);
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("BuildModificaTabelle"), QStringLiteral("Nome tabella: ") + nome);
    }
    Lista->setUpdatesEnabled(true);
    Stato(0, QStringLiteral("Totale tabelle: %1").arg(Lista->topLevelItemCount()));
    Stato(1, QString());
    Stato(2, QString());
    Lista->setFocus();
    // The first row gets the focus so that the table commands have a target at once. The row
    // focused before the rebuild is not restored.
    if (Lista->topLevelItemCount() > 0) Lista->setCurrentItem(Lista->topLevelItem(0));
}

// Cheaper than a rebuild when a command has changed the rows of one table. A null row is accepted,
// so callers can pass currentItem() without testing it. The count is written even while its column
// is hidden.
void TListEditDBGridForm::AggiornaNodoTabella(QTreeWidgetItem* nodo) {
    if (!nodo) return;
    nodo->setText(colNumeroRecord, QString::number(GetNumeroRecord(nodo->text(colTabella))));
    Lista->viewport()->update();
}

// The single point where ribbon ids become actions. Commands that may add, remove or replace
// tables end with a rebuild of the list, and an id without a case does nothing. A new entry needs
// both its Voce or button in the constructor and a case here.
void TListEditDBGridForm::Esegui(int comando) {
    switch (comando) {
    case ctAggiorna:
        return BuildModificaTabelle();
    case ctVisualizza:
        return Visualizza();
    case ctModifica:
        return Modifica();
    case ctEsportaXML:
        return EsportaXML(*this);
    case ctImportaXML:
        return ImportaXML(*this);
    case ctCreaDaXML:
        return CreaTabellaDaXML(*this);
    case ctVisualizzaStruttura:
        return VisualizzaStruttura();
    case ctStrutturaExcel:
        return EsportaStrutturaExcel(*this, false);
    case ctStrutturaXML:
        return EsportaStrutturaXML(*this);
    case ctStrutturaExcelDati:
        return EsportaStrutturaExcel(*this, true);
    case ctSvuota:
        return Svuota();
    case ctElimina:
        return Elimina();
    case ctBackup:
        // The message appears when the function returns true; otherwise this command ends without
        // one.
        if (EseguiBackupGiornaliero(1)) ViewMessaggioTesto(QStringLiteral("Backup eseguito con successo"));
        return;
    case ctDBFVisualizza:
        return VisualizzaDBF();
    case ctDBFImporta:
        return ImportaDBF(*this);
    case ctElementiControllo:
        return ControlloElementi(false);
    case ctElementiElimina:
        return CancellaElementi();
    case ctCodFiscElimina:
        return DeleteCodFiscForm();
    case ctCodFiscRinomina:
        return RenameDichForm();
    case ctCodFiscDuplica:
        return CloneDichForm();
    case ctCercaTesto:
        return ApriCercaTestoForm();
    case ctHistoryBackup:
        return HistoryBackup();
    case ctHistoryRestore:
        return HistoryRestore();
    case ctVerificaVincoli:
        VerificaVincoliTabelle();
        return Completata({QStringLiteral("Comando: Verifica vincoli")});
    case ctVerificaIndici:
        VerificaIndici();
        return Completata({QStringLiteral("Comando: Verifica indici")});
    case ctRicreaIndice:
    // The two index commands share the choice of the table and the final message, and differ in
    // the function called. The completion message is shown when that function returns true.
    case ctRebuildIndice: {
        QString tabella;
        if (!TabellaScelta(tabella)) return;
        const bool ricrea = comando == ctRicreaIndice;
        if (ricrea ? CreaIndice(tabella) : RebuildIndice(tabella))
            Completata({ricrea ? QStringLiteral("Comando: Ricrea indice")
                               : QStringLiteral("Comando: Rebuild indice"),
                        QStringLiteral("Nome tabella: ") + tabella});
        return;
    }
    case ctRebuildIndici:
        RebuildIndici();
        Completata({QStringLiteral("Comando: Rebuild indici")});
        return BuildModificaTabelle();
    case ctLogErrori:
        ApriFile(PrgConf.NomeFileLogEccezioni);
        return;
    case ctPortingXls:
        return PortingDaXls();
    case ctCreaDaRes:
        return CreaTabellaDaFileRes();
    case ctBackupXML:
        BackupDatabaseInXML();
        return;
    case ctRestoreXML:
        RestoreDatabaseInXML();
        // The list is built again whatever the outcome, because the result of the restore is not
        // tested here and tables may already have changed.
        return BuildModificaTabelle();
    case ctImportaDatabaseXML:
        ImportaDatabaseInXML();
        return BuildModificaTabelle();
    case ctCompatta:
        return Compatta();
    case ctEseguiQuery:
        return EseguiQueryUtente();
    case ctServerInfo:
        return ApriServerInfoForm();
    case ctAggiornaImportaDati:
        return AggiornaDaImportaDati();
    case ctElencoRes:
        return ElencoRes();
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// Commands on the table

void TListEditDBGridForm::Visualizza() {
    QString tabella;
    // TabellaScelta has already told the user when no row is focused, so the commands simply
    // return.
    if (!TabellaScelta(tabella)) return;
    QVariant risultato;
    // A table name cannot be bound as a query parameter, so it is joined to the text exactly as
    // the list holds it.
    ViewDBGridFormBySQL(QStringLiteral("select * from ") + tabella, {}, {}, tabella, QString(), QString(), -1,
                        QString(), risultato, QString(), QString(), false);
}

void TListEditDBGridForm::Modifica() {
    QString tabella;
    if (!TabellaScelta(tabella)) return;
    ViewEditDBGridForm(tabella, {}, -1, tabella, false);
    // Editing may have added or deleted records, so the count of the row is read again.
    AggiornaNodoTabella(Lista->currentItem());
}

// Builds a plain text table. The heading and the rows must use the same widths (8, 30, 20 and 8
// characters) or the columns no longer line up.
void TListEditDBGridForm::VisualizzaStruttura() {
    QString tabella;
    if (!TabellaScelta(tabella)) return;
    QStringList righe;
    righe << RiempiADestra(QStringLiteral("Indice"), 8, u' ') +
                 RiempiADestra(QStringLiteral("Nome"), 30, u' ') +
                 RiempiADestra(QStringLiteral("Tipo"), 20, u' ') +
                 RiempiADestra(QStringLiteral("Size"), 8, u' ')
          << QString();
    const TListaCampiDef campi = GetListaCampiTabella(tabella);
    for (size_t i = 0; i < campi.size(); ++i) {
        const TCampoDef& c = campi[i];
        // The index is shown from 1, so the field at position 0 appears as 1. A kind above
        // tcExtended takes entry 0 of the names, which keeps the index within the known kinds. The
        // size is padded on the left to align its digits.
        righe << RiempiADestra(QString::number(i + 1), 8, u' ') + RiempiADestra(c.Nome, 30, u' ') +
                     RiempiADestra(QString::fromLatin1(NomiTipoCampo[c.Tipo <= tcExtended ? c.Tipo : 0]), 20,
                                   u' ') +
                     RiempiASinistra(QString::number(c.Size), 8, u' ');
    }
    ViewMsgMemoForm(righe, QStringLiteral("Struttura tabella"), true);
}

void TListEditDBGridForm::Svuota() {
    QString tabella;
    if (!TabellaScelta(tabella)) return;
    if (!Conferma({QStringLiteral("Attenzione: la tabella ") + tabella + QStringLiteral(" verrà svuotata"),
                   QStringLiteral("Procedere con l'operazione?")}))
        return;
    // On false it stops here, so neither the completion message nor a new count suggests that the
    // table was emptied.
    if (!SvuotaTabella(tabella, 0)) return;
    Completata({QStringLiteral("Comando: Svuota tabella"), QStringLiteral("Nome tabella: ") + tabella});
    AggiornaNodoTabella(Lista->currentItem());
}

void TListEditDBGridForm::Elimina() {
    QString tabella;
    if (!TabellaScelta(tabella)) return;
    if (!Conferma({QStringLiteral("Attenzione: la tabella ") + tabella + QStringLiteral(" verrà cancellata"),
                   QStringLiteral("Procedere con l'operazione?")}))
        return;
    if (!EliminaTabella(tabella)) return;
    Completata({QStringLiteral("Comando: Elimina tabella"), QStringLiteral("Nome tabella: ") + tabella});
    // Deleting a QTreeWidgetItem also takes it out of its tree, so the row disappears without
    // reading the catalogue again. It happens after the table has been dropped, so a refused or
    // failed command keeps its row.
    delete Lista->currentItem();
}

void TListEditDBGridForm::HistoryBackup() {
    // The backups are files of the backup folder: their list is the history.
    TUniTable* storia = nullptr;
    // The table is created inside the try and closed after the catch, so that it is released also
    // when filling or showing it fails. The pointer starts as null for the case where the creation
    // itself throws.
    try {
        storia = CreaTabellaVirtuale(TListaCampiDef{{QStringLiteral("nome_file"), tcText, 200},
                                                    {QStringLiteral("data_backup"), tcText, 20},
                                                    {QStringLiteral("dimensione_kb"), tcExtended, 0}});
        if (!storia) return;
        const QString cartella = GetDirectoryBackup();
        // A QDir built on an empty path means the current directory, and would list unrelated .bak
        // files. With no folder the table stays empty and the grid receives its "Nessun backup
        // presente" text.
        if (!cartella.isEmpty()) {
            // QDir::Time sorts by modification time with the newest first, and the records are
            // appended in that order.
            const QFileInfoList files =
                QDir(cartella).entryInfoList({QStringLiteral("*.bak")}, QDir::Files, QDir::Time);
            for (const QFileInfo& f : files) {
                storia->Append();
                storia->FieldByName(QStringLiteral("nome_file"))->SetAsString(f.fileName());
                storia->FieldByName(QStringLiteral("data_backup"))
                    ->SetAsString(f.lastModified().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
                // Bytes to kilobytes, with the division in floating point to keep the fraction:
                // 1536 bytes become 1.5.
                storia->FieldByName(QStringLiteral("dimensione_kb"))->SetValue(double(f.size()) / 1024.0);
                storia->Post();
            }
        }
        // Appending leaves the cursor on the last record; this takes it back to the newest backup.
        storia->First();
        ViewDBGridForm(storia, {}, {}, QStringLiteral("History Backup"), QString(), QString(), -1,
                       QStringLiteral("Nessun backup presente"), QString(), false);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("HistoryBackup"));
    }
    if (storia) ChiudiTabellaVirtuale(storia);
}

void TListEditDBGridForm::HistoryRestore() {
    // A restore here replaces the data database from a checked copy and
    // keeps no journal of its own.
    ViewMessaggio({QStringLiteral("Ripristino storico"), QString(),
                   QStringLiteral("L'archivio non conserva lo storico dei ripristini.")});
}

// Runs one statement typed by the user, along one of two paths: reads go to a read-only query and
// a grid, anything else to a validated and locked execution followed by a rebuild of the list.
void TListEditDBGridForm::EseguiQueryUtente() {
    try {
        QString testo;
        if (ViewInputMessaggio(QStringLiteral("Esegui query"), QStringLiteral("Esegui query"), testo, itMemo,
                               {}, tmConferma, {tbOk, tbAnnulla}, tbOk) != mrOk)
            return;
        const QString sql = testo.trimmed();
        if (sql.isEmpty()) return;
        // Must come before the choice of the path, because IsSoloLettura and TabellaIstruzione
        // look at the beginning of the text. "select 1; delete from t" would otherwise be judged
        // by its select.
        if (TUniScript::DividiIstruzioni(sql).size() > 1) {
            ViewMessaggio({QStringLiteral("Eseguire una sola istruzione alla volta")}, QString(),
                          tmAttenzione);
            return;
        }
        if (IsSoloLettura(sql)) {
            // The engine refuses any write the statement might hide.
            TUniQuery* q = EseguiQuerySolaLettura(sql);
            if (!q) return;
            // Lives until the end of this block, so it outlasts the grid that reads from q.
            TQueryGuardia guardia(q);
            ViewDBGridForm(q, {}, {}, QStringLiteral("Esegui query"), QString(), QString(), -1, QString(),
                           QString(), false);
            return;
        }
        // A statement that writes: only with a fresh support validation, and
        // under the table lock of the table it changes.
        if (!VerificaCodiceAssistenza()) return;
        const QString tabella = TabellaIstruzione(sql);
        TArrayOfString lock;
        // Names that begin with # take no lock: "update #tmp set a = 1" gives "#tmp" and leaves
        // the list empty, while "update clienti set a = 1" locks "clienti".
        if (!tabella.isEmpty() && !tabella.startsWith(u'#')) lock.push_back(tabella);
        int righe = 0;
        // A missing database or a false result ends the command here, with no completion message
        // and no rebuild.
        if (!UniDB || !UniDB->EseguiSQL(ConvertiApiciSQL(sql), lock, righe, QStringLiteral("Esegui query"),
                                        QStringLiteral("EseguiQuery"), true))
            return;
        Completata(
            {QStringLiteral("Comando: Esegui query"), QStringLiteral("Righe interessate: %1").arg(righe)});
        // The statement may have created, dropped or filled tables, so both the names and the
        // counts can be out of date.
        BuildModificaTabelle();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EseguiQuery"));
    }
}

void TListEditDBGridForm::AggiornaDaImportaDati() {
    // Both hooks are optional and are tested before the call. Keep the order: the system tables
    // are updated before those that come from the imported data.
    if (AgganciApplicazione.AggiornaTabelleDiSistema) AgganciApplicazione.AggiornaTabelleDiSistema();
    if (AgganciApplicazione.AggiornaTabelleDaImportaDati) AgganciApplicazione.AggiornaTabelleDaImportaDati();
    ViewMessaggioTesto(QStringLiteral("Operazione completata"));
}

void TListEditDBGridForm::ElencoRes() {
    try {
        QStringList righe;
        righe << QStringLiteral("Nome file inf: ") + PrgConf.NomeFileRes
              << QStringLiteral("Sigla: ") + PrgConf.AppInfo.Sigla
              << QStringLiteral("Titolo: ") + PrgConf.AppInfo.Titolo
              << QStringLiteral("Sigla tel: ") + PrgConf.AppInfo.SiglaTel
              << QStringLiteral("File SQ: ") + PrgConf.NomeFileSQ << QString()
              << RiempiADestra(QStringLiteral("Id"), 4, u' ') +
                     RiempiADestra(QStringLiteral("Nome res"), 30, u' ') +
                     RiempiADestra(QStringLiteral("Nome tabella"), 30, u' ') + QStringLiteral("Nome msk");
        // The id printed is the position in ResInfoList. Null entries are skipped without
        // renumbering, so the column can have gaps. Without a list the memo shows just the
        // application data and the heading.
        if (ResInfoList)
            for (int id = 0; id < ResInfoList->Count(); ++id)
                if (const TResInfo* res = ResInfoList->Get(id))
                    righe << RiempiADestra(QString::number(id), 4, u' ') +
                                 RiempiADestra(QFileInfo(res->NomeFileRes()).fileName(), 30, u' ') +
                                 RiempiADestra(res->GetNomeTabella(), 30, u' ') + res->GetFileMSK();
        ViewMsgMemoForm(righe, QStringLiteral("Elenco res utilizzate"), true);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ElencoResUtilizzate"));
    }
}

void TListEditDBGridForm::PortingDaXls() {
    if (!PortingDaXlsRegistrato) {
        ViewMessaggioTesto(QStringLiteral("Funzione non disponibile"));
        return;
    }
    // The window passes itself as the parent for whatever the registered action opens.
    PortingDaXlsRegistrato(this);
}

// Measures the database, asks for confirmation with the current size, compacts, and reports both
// sizes.
void TListEditDBGridForm::Compatta() {
    try {
        const QString nome = GetNomeDatabase();
        const QLocale locale(QLocale::Italian);
        // Up to 15 significant digits without trailing zeros, with the Italian decimal comma: 12.5
        // is shown as "12,5".
        const auto mb = [&locale](double v) { return locale.toString(v, 'g', 15); };
        const double prima = GetSizeDatabaseFile(nome, nome);
        if (ViewQueryMessaggioRigheCaption(
                {QStringLiteral("Attenzione: Procedere con la compressione del database ") + nome + u'?',
                 QString(), QStringLiteral("Dimensioni attuali: ") + mb(prima) + QStringLiteral(" MB")},
                QString(), tmConferma, {tbSi, tbNo}, tbSi, {}) == mrNo)
            return;
        double dopo = prima;
        {
            // The inner block closes the wait window before the result is shown; without it the
            // two would be on the screen together.
            TAttesa attesa(QStringLiteral("Compressione database ") + nome + QStringLiteral(" in corso..."));
            ComprimiDatabase();
            // The rebuild comes after the compaction and before the second measurement, so the
            // size reported includes the effect of both.
            RebuildIndici();
            dopo = GetSizeDatabaseFile(nome, nome);
        }
        Completata(
            {QStringLiteral("Comando: Compressione del database"), QStringLiteral("Nome database: ") + nome,
             QString(),
             QStringLiteral("Dimensioni prima della compressione: ") + mb(prima) + QStringLiteral(" MB"),
             QStringLiteral("Dimensioni dopo la compressione: ") + mb(dopo) + QStringLiteral(" MB")});
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CompattaDatabase"));
    }
}

// ---------------------------------------------------------------------------

void ViewModificaTabelle() {
    try {
        // Only the support staff, through the validation: no switch of the
        // environment opens the tools without it.
        if (!VerificaCodiceAssistenza()) return;
        // Created on the stack: exec() returns when the window is closed, and the form is
        // destroyed at the end of the block.
        TListEditDBGridForm form(QApplication::activeWindow());
        // Centres the window in the area left free by the task bar, using the size set by the
        // constructor. With a 1920 by 1040 area at the origin and a 1012 by 627 window, the
        // centres are (959, 519) and (505, 313), so it moves to (454, 206).
        if (const QScreen* schermo = QApplication::primaryScreen())
            form.move(schermo->availableGeometry().center() - form.rect().center());
        form.exec();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ViewModificaTabelle"), {});
    }
}

// Replaces the action registered before. Passing an empty function makes the command answer
// "Funzione non disponibile" again.
void RegistraPortingDaXls(std::function<void(QWidget* parent)> azione) {
    PortingDaXlsRegistrato = std::move(azione);
}

// Must run before the main window or a mask form uses its hook. Both go through
// ViewModificaTabelle, so neither way in skips the support validation.
void RegistraModificaTabelle() {
    AgganciMainForm.ViewModificaTabelle = [] { ViewModificaTabelle(); };
    ServiziMaskForm.ViewModificaTabelle = [] { ViewModificaTabelle(); };
}
