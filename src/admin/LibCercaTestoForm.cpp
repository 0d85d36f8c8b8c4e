/*
 * Looks for a text in every table of the open database and lists the tables that hold it, and in a
 * second window shows what the engine reports of itself. A search runs from the input field
 * through a loop over the table list, where each table gets one counting query built from its
 * columns and one LIKE pattern. The second window turns a button into an enum value, that value
 * into a statement, and the result set into a flat list. Both windows share the global connection
 * UniDB and work in the GUI thread, so the window waits while a query runs.
 */
#include "admin/LibCercaTestoForm.h"

#include "admin/LibAdminUi.h"

#include "database/LibDB.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBTabelle.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibRibbon.h"
#include "framework/LibUtils.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

enum : int { ctCerca = 1, ctPulisci };

// A name of the catalogue as an SQL identifier, whatever characters it has.
QString Identificatore(const QString& nome) {
    // The quote character is doubled inside the quotes: a column named a"b becomes "a""b", which
    // the engine reads back as one name. Undoubled, the inner quote would end the identifier
    // early. The copy is there because replace() changes the string it is called on.
    return u'"' + QString(nome).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

// Escapes character by character first and adds the wildcards last, so that only the outer "%" act
// as wildcards. With mrtContiene the text "50%" becomes "%50!%%", and "a!b" becomes "%a!!b%": the
// escape character has to be escaped too.
QString PatternRicercaTesto(const QString& testo, int modo) {
    QString t;
    t.reserve(testo.size() + 4);
    for (const QChar c : testo) {
        if (c == u'!' || c == u'%' || c == u'_') t += u'!';
        t += c;
    }
    switch (modo) {
    case mrtIniziaPer:
        return t + u'%';
    case mrtFiniscePer:
        return u'%' + t;
    // Any mode other than the first two counts as "Contiene", including the -1 that
    // QButtonGroup::checkedId() gives when no button is checked.
    default:
        return u'%' + t + u'%';
    }
}

int EsisteTesto(const QString& nomeTabella, const QString& testo, int modo) {
    // Declared outside the try so that the report in the catch can show the statement. It is still
    // empty if the failure came before the statement was composed.
    QString sql;
    try {
        if (!UniDB) return 0;
        const TListaCampiDef campi = GetListaCampiTabella(nomeTabella);
        // Without columns there would be no condition after "where", and the statement would not
        // parse.
        if (campi.empty()) return 0;
        // One condition per column, all bound to the same pattern: the row
        // is counted once whatever number of its columns match. Both sides
        // go through the same lower(), so that the comparison ignores case
        // on both engines and for accented letters too.
        QStringList condizioni;
        QVariantList valori;
        const QString pattern = PatternRicercaTesto(testo, modo);
        for (const TCampoDef& c : campi) {
            condizioni << QStringLiteral("(lower(cast(") + Identificatore(c.Nome) +
                              QStringLiteral(" as text)) like lower(?) escape '!')");
            // The parameters are positional: three columns give three "?" and need three copies of
            // the pattern, in step with the conditions.
            valori << pattern;
        }
        // For a table t with columns a and b the condition is one test on "a" or one on "b". A
        // null column never matches, since null like anything is not true. An empty text gives "%"
        // or "%%", so it counts the rows with at least one column that is not null.
        sql = QStringLiteral("select count(*) from ") + Identificatore(nomeTabella) +
              QStringLiteral(" where ") + condizioni.join(QStringLiteral(" or "));
        TQueryGuardia q(UniDB->EseguiQuery(sql, valori, false, QString(), false));
        // A missing result is turned into an exception, so that it takes the same report path as
        // an error thrown by the engine.
        if (!q) throw EErroreDB(QStringLiteral("Lettura della tabella non riuscita"));
        if (q->IsEmpty()) return 0;
        return q->Fields(0)->AsInteger();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("EsisteTesto"),
                              {QStringLiteral("Nome tabella: ") + nomeTabella,
                               QStringLiteral("Testo: ") + testo, QStringLiteral("SQL: ") + sql});
        // The failure stops here, so the caller's loop goes on with the next table. To that caller
        // an unreadable table looks the same as one without matches.
        return 0;
    }
}

// ---------------------------------------------------------------------------
// "Cerca testo"

TCercaTestoForm::TCercaTestoForm(QWidget* parent) : TRibbonForm(parent) {
    setObjectName(QStringLiteral("CercaTestoForm"));
    setWindowTitle(QStringLiteral("Cerca testo"));
    resize(642, 466);
    TRibbonTab* tab = Ribbon->AddRibbonTab(QStringLiteral("Cerca testo"));
    TRibbonGroup* gTesto = Ribbon->AddRibbonGroup(tab, QStringLiteral("Testo"));
    // The ids of the buttons follow the order of the captions, and checkedId() goes unconverted to
    // EsisteTesto as the mode. Changing the order here means changing TModoRicercaTesto as well.
    Modo = CreaGruppoRadio(
        gTesto, this,
        {QStringLiteral("Inizia per"), QStringLiteral("Finisce per"), QStringLiteral("Contiene")},
        {QStringLiteral("RadioIniziaPer"), QStringLiteral("RadioFiniscePer"),
         QStringLiteral("RadioContiene")});
    Modo->button(mrtContiene)->setChecked(true);
    auto* etichetta = new QLabel(QStringLiteral("Testo"), gTesto);
    gTesto->Righe()->addWidget(etichetta);
    EditTesto = new QLineEdit(gTesto);
    EditTesto->setObjectName(QStringLiteral("EditTesto"));
    EditTesto->setFixedWidth(300);
    gTesto->Righe()->addWidget(EditTesto);
    TRibbonGroup* azioni = Ribbon->AddRibbonGroup(tab, QStringLiteral("Azioni"));
    AggiungiComando(
        azioni, QStringLiteral("Cerca"), ctCerca, QStringLiteral("BtnCerca"), [this] { Cerca(); }, true);
    AggiungiComando(
        azioni, QStringLiteral("Pulisci"), ctPulisci, QStringLiteral("BtnPulisci"), [this] { Pulisci(); },
        true);
    connect(EditTesto, &QLineEdit::returnPressed, this, [this] { Cerca(); });

    LabelHeader = new QLabel(this);
    LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
    Colonna()->addWidget(LabelHeader);
    MemoResult = new QPlainTextEdit(this);
    MemoResult->setObjectName(QStringLiteral("MemoResult"));
    MemoResult->setReadOnly(true);
    MemoResult->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Colonna()->addWidget(MemoResult, 1);
    auto* stato = new QStatusBar(this);
    Pannello0 = new QLabel(stato);
    Pannello0->setObjectName(QStringLiteral("Pannello0"));
    Pannello1 = new QLabel(stato);
    Pannello1->setObjectName(QStringLiteral("Pannello1"));
    Pannello1->setFixedWidth(200);
    stato->addWidget(Pannello0, 1);
    stato->addWidget(Pannello1);
    Colonna()->addWidget(stato);
}

void TCercaTestoForm::Stato(const QString& testo) {
    Pannello0->setText(testo);
    // The search does not return to the event loop between tables, so the update that setText()
    // only schedules would not appear before the end. repaint() draws it at once.
    Pannello0->repaint();
}

bool TCercaTestoForm::LoopEsisteTesto(const QString& testo) {
    bool trovato = false;
    try {
        Stato(QStringLiteral("Attendere: ricerca testo in corso..."));
        const std::unique_ptr<QStringList> tabelle = GetListaTabelle(QString(), true);
        // Read once before the loop, so that all tables are searched in the same mode.
        const int modo = Modo->checkedId();
        if (tabelle) {
            const qsizetype n = tabelle->size();
            for (qsizetype i = 0; i < n; ++i) {
                const QString& nome = tabelle->at(i);
                // The table name is filled in last: a "%1" inside it can no longer be taken for a
                // place marker.
                Stato(QStringLiteral("Attendere: ricerca in corso... %1 di %2 tabella: %3")
                          .arg(i + 1)
                          .arg(n)
                          .arg(nome));
                const int conta = EsisteTesto(nome, testo, modo);
                if (conta > 0) {
                    MemoResult->appendPlainText(QStringLiteral("Tabella: %1 (%2)").arg(nome).arg(conta));
                    trovato = true;
                }
            }
        }
    } catch (...) {
        // EsisteTesto deals with its own errors, so what arrives here comes from the table list or
        // the widgets. Tables already found stay in the memo and in the result.
        SegnalaEccezione(QStringLiteral("LoopEsisteTesto"));
    }
    Pannello0->clear();
    Pannello1->clear();
    return trovato;
}

// Each search appends below the earlier ones, after a blank line, and only Pulisci empties the
// memo. The text is taken as typed, spaces included, and an empty one is searched too.
void TCercaTestoForm::Cerca() {
    const QString testo = EditTesto->text();
    MemoResult->appendPlainText(QString());
    MemoResult->appendPlainText(QStringLiteral("Verifica esistenza testo: ") + testo);
    if (LoopEsisteTesto(testo)) {
        ViewMessaggio(
            {QStringLiteral("Testo: <") + testo + QStringLiteral("> presente in una o più tabella")});
    } else {
        MemoResult->appendPlainText(QStringLiteral("Testo: <") + testo + QStringLiteral("> non trovato"));
        ViewMessaggio({QStringLiteral("Testo: non trovato")});
    }
}

void TCercaTestoForm::Pulisci() {
    MemoResult->clear();
}

void ApriCercaTestoForm() {
    try {
        TCercaTestoForm form(QApplication::activeWindow());
        form.exec();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ApriCercaTestoForm"));
    }
}

// ---------------------------------------------------------------------------
// "Informazioni sul database"

namespace {

// Indexed by the value of TVoceInfoServer, as is NomiVoci below, so both must keep the order of
// the enum. A caption left out still compiles: the last pointer becomes null and its button has no
// text.
const char* const CaptionVoci[NUMERO_VOCI_INFO_SERVER] = {
    "Versione",       "Sessioni",  "Connessioni", "Sistema operativo", "Servizi",
    "File databases", "Databases", "Utenti",      "Data ora",          "Tipi di dati",
};
const char* const NomiVoci[NUMERO_VOCI_INFO_SERVER] = {
    "BtnVersione",      "BtnSessioni",  "BtnConnessioni", "BtnSistemaOperativo", "BtnServizi",
    "BtnFileDatabases", "BtnDatabases", "BtnUtenti",      "BtnDataOra",          "BtnTipiDati",
};

} // namespace

TServerInfoForm::TServerInfoForm(QWidget* parent) : TRibbonForm(parent) {
    setObjectName(QStringLiteral("ServerInfoForm"));
    setWindowTitle(QStringLiteral("Informazioni sul database"));
    resize(791, 451);
    TRibbonTab* tab = Ribbon->AddRibbonTab(QStringLiteral("Informazioni"));
    TRibbonGroup* gruppo = Ribbon->AddRibbonGroup(tab, QStringLiteral("Database"));
    for (int i = 0; i < NUMERO_VOCI_INFO_SERVER; ++i) {
        const auto voce = static_cast<TVoceInfoServer>(i);
        Bottoni[size_t(i)] =
            AggiungiComando(gruppo, QString::fromUtf8(CaptionVoci[i]), i + 1,
                            QString::fromLatin1(NomiVoci[i]), [this, voce] { MostraVoce(voce); });
        // The buttons are in no exclusive group, so MostraVoce raises and lowers them itself.
        Bottoni[size_t(i)]->Bottone->setCheckable(true);
    }
    LabelHeader = new QLabel(this);
    LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
    Colonna()->addWidget(LabelHeader);
    TreeListInfo = new QTreeWidget(this);
    TreeListInfo->setObjectName(QStringLiteral("TreeListInfo"));
    TreeListInfo->setRootIsDecorated(false);
    TreeListInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeListInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeListInfo->setWordWrap(true);
    TreeListInfo->setColumnCount(0);
    Colonna()->addWidget(TreeListInfo, 1);
    auto* stato = new QStatusBar(this);
    Pannello = new QLabel(stato);
    Pannello->setObjectName(QStringLiteral("Pannello"));
    stato->addWidget(Pannello, 1);
    Colonna()->addWidget(stato);
}

void TServerInfoForm::MostraVoce(TVoceInfoServer voce) {
    try {
        for (TBarItem* b : Bottoni)
            b->Bottone->setChecked(false);
        // A click on a checkable button has already toggled it, so a second click on the current
        // item would raise it. Setting the state here keeps it lowered.
        Bottoni[size_t(voce)]->Bottone->setChecked(true);
        LabelHeader->setText(u' ' + QString::fromUtf8(CaptionVoci[voce]));
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AggiornaLabelHeader"));
    }
    const QString sql = IstruzioneInfoServer(voce);
    // The button and the heading have already changed at this point, while the list still holds
    // the previous result.
    if (sql.isEmpty()) {
        ViewMessaggio({QStringLiteral("Informazione non disponibile per questo archivio"),
                       QStringLiteral("Motore: ") + (UniDB ? UniDB->NomeProvider() : QString())});
        return;
    }
    AggiornaTreeList(sql);
}

void TServerInfoForm::AggiornaTreeList(const QString& sql) {
    if (!UniDB) return;
    try {
        // The statements are written for the engine as they stand.
        TQueryGuardia q(UniDB->EseguiQuery(sql, false, QString(), true));
        if (!q) return;
        Pannello->setText(QStringLiteral("Totale elementi: %1").arg(q->RecordCount()));
        TreeListInfo->setUpdatesEnabled(false);
        TreeListInfo->clear();
        QStringList intestazioni;
        for (int c = 0; c < q->FieldCount(); ++c)
            intestazioni << q->Fields(c)->FieldName();
        // setHeaderLabels() adds columns but does not remove any, so the count is set first: after
        // a result of 8 columns, one of 3 would otherwise keep 5 old ones.
        TreeListInfo->setColumnCount(int(intestazioni.size()));
        TreeListInfo->setHeaderLabels(intestazioni);
        TreeListInfo->headerItem()->setTextAlignment(0, Qt::AlignCenter);
        QList<QTreeWidgetItem*> righe;
        for (q->First(); !q->Eof(); q->Next()) {
            QStringList valori;
            for (int c = 0; c < q->FieldCount(); ++c)
                valori << q->Fields(c)->AsString();
            // The rows have no parent until addTopLevelItems() hands them to the tree, which then
            // owns them. Collecting them first makes it one insertion.
            righe << new QTreeWidgetItem(valori);
        }
        TreeListInfo->addTopLevelItems(righe);
        // Up to 10 columns share the width of the window; from 11 on they keep their own widths,
        // which the user can change.
        TreeListInfo->header()->setSectionResizeMode(intestazioni.size() <= 10 ? QHeaderView::Stretch
                                                                               : QHeaderView::Interactive);
        TreeListInfo->setUpdatesEnabled(true);
    } catch (...) {
        // The exception may have come while updates were off, and the list would then stay frozen.
        TreeListInfo->setUpdatesEnabled(true);
        SegnalaEccezione(QStringLiteral("AggiornaTreeList"));
    }
    QCoreApplication::processEvents();
}

void ApriServerInfoForm() {
    try {
        TServerInfoForm form(QApplication::activeWindow());
        form.exec();
    } catch (...) {
        // The window lets nothing through and says nothing of its own failures.
    }
}
