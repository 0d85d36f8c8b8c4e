// The table maintenance window on both engines: the access check, the table
// list, the grid editor (with another workstation contending for its table
// lock), the table export and import commands, the database checks and XML
// dumps, the free statement and the text search with hostile texts.

#include "ChiaveAssistenzaProva.h"
#include "FixtureAdmin.h"

#include "admin/LibCercaTestoForm.h"
#include "admin/LibEditDbGridForm.h"
#include "admin/LibEditTablesForm.h"
#include "admin/LibExcel.h"
#include "admin/LibValidazione.h"
#include "database/LibDB.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBDumpXML.h"
#include "database/LibDBRecord.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBXML.h"
#include "framework/LibPrgConf.h"
#include "framework/LibRibbon.h"
#include "mainwindow/LibMainForm.h"
#include "masks/LibMaskForm.h"
#include "support/FinestreProva.h"
#include "support/HelperLock.h"
#include "support/IstruzioniProva.h"
#include "support/StampaQt.h"
#include "widgets/LibDBGridModel.h"
#include "widgets/LibSelectForm.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Drives the table maintenance window, its grid editor, the text search, the free statement,
// imports, exports and database checks, with the TEST_P cases run on SQLite and on PostgreSQL.
// SetUp replaces the callback that answers the access prompt with one that gives an empty answer,
// so a test that wants access installs its own. A command keeps control while its windows are
// open, so a test first queues what the command will ask for (a file, a button, a text, a callback
// for the coming window) and only then runs it. Afterwards it reads the recorded requests and
// queries the tables directly.
class EditTables : public AdminDB {
protected:
    void SetUp() override {
        AdminDB::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so it has to be
        // checked here before going on with the rest of the preparation.
        if (HasFatalFailure()) return;
        // InstallaRichiestaCodice returns the callback it replaces, which is kept for TearDown. An
        // empty answer counts as a cancelled prompt.
        m_precedente = InstallaRichiestaCodice([](const QString&) { return QString(); });
    }
    void TearDown() override {
        // Tests install callbacks that capture their own locals by reference. Those locals are
        // gone by now, so the callback must be replaced before anything else can ask for a code.
        InstallaRichiestaCodice(m_precedente);
        AdminDB::TearDown();
    }

    // The messages shown so far, their texts.
    QStringList Messaggi(TTipoRichiesta tipo = TTipoRichiesta::Messaggio) const {
        // The texts come in the order in which they were shown, so last() is the outcome of the
        // latest command. last() needs a list that is not empty: call it only where a message must
        // have come.
        QStringList l;
        for (const TRichiestaRegistrata& r : m_ui->Port().Richieste)
            if (r.Richiesta.Tipo == tipo) l << r.Richiesta.Testo;
        return l;
    }
    // Counts the exception reports, kept apart from ordinary messages. Most tests end by expecting
    // 0, so that a command which shows the right message but also raised an error still fails.
    size_t Rapporti() const { return m_ui->Port().Conta(TTipoRichiesta::Eccezione); }
    // value(0) gives an empty string when the query returns no rows, where at(0) would stop on an
    // assertion.
    QString Valore(const QString& sql) { return ColonnaProva(sql).value(0); }
    // What the table holds, in one line; amounts as whole numbers, whatever
    // numeric type a restore gave the column.
    QString Contenuto() {
        // With the two starting rows, whose amounts are 100 and 250, the line begins "2|350|" and
        // ends with the surname that sorts first. The coalesce calls matter on an empty table: sum
        // and min are null there, and a null would turn the whole concatenation into null instead
        // of "0|0|".
        return Valore(
            QStringLiteral("select count(*) || '|' || cast(coalesce(sum(importo), 0) as integer) || "
                           "'|' || coalesce(min(cognome), '') from contribuenti"));
    }
    int Righe(const QString& tabella) { return GetNumeroRecord(tabella); }

    // A window of the maintenance tool, shown, its list built.
    std::unique_ptr<TListEditDBGridForm> Finestra() {
        // The caller owns the window. The list is built by a direct call, so it is filled when the
        // function returns; tables created later show up only after another rebuild.
        auto f = std::make_unique<TListEditDBGridForm>();
        f->Filtro->button(0)->click();
        f->show();
        QCoreApplication::processEvents();
        f->BuildModificaTabelle();
        return f;
    }
    static void Scegli(TListEditDBGridForm& f, const QString& tabella) {
        // MatchFixedString compares the whole text without regard to case, so "contribuenti" does
        // not also find "copia_contribuenti". The ASSERT ends this helper only, not the test that
        // called it.
        const QList<QTreeWidgetItem*> l = f.Lista->findItems(tabella, Qt::MatchFixedString);
        ASSERT_EQ(l.size(), 1) << tabella.toStdString();
        f.Lista->setCurrentItem(l.first());
    }
    // Ticks every row of the selection window and confirms it.
    static void SelezionaTutto() {
        // Call it before the command that opens the selection window. It only sets up the clicks,
        // which happen later, while the command is waiting in that window.
        SuSelezione([](TSelectForm* s) {
            QTest::mouseClick(Controllo<QToolButton>(s, QStringLiteral("BtnSelezionaTutti")), Qt::LeftButton);
            QTest::mouseClick(Controllo<QToolButton>(s, QStringLiteral("BtnConferma")), Qt::LeftButton);
        });
    }
    // Runs the action on the window once it is ready (the selection and grid
    // windows read their rows after they show, from their own message).
    template <class T>
    static void QuandoPronta(const QString& nome, std::function<bool(T*)> pronta,
                             std::function<void(T*)> azione) {
        // The timer lives on the heap because this function returns long before it fires. It has
        // no parent, so both ways out of the callback must stop it and call deleteLater.
        auto* timer = new QTimer;
        // The counter must survive between ticks. The lambda holds the shared pointer by value, so
        // it is freed together with the connection.
        auto tentativi = std::make_shared<int>(0);
        // Everything is captured by value: the arguments of this call no longer exist when the
        // first tick comes. Ticks are delivered by whichever event loop is running, also the one
        // of a modal window opened by the command under test.
        QObject::connect(timer, &QTimer::timeout, [timer, tentativi, nome, pronta, azione] {
            // The cast gives null both when no window has that name yet and when the one found is
            // of another class; either way the next tick tries again.
            auto* w = qobject_cast<T*>(FinestraVisibile(nome));
            if (w && pronta(w)) {
                // Stopped before the action runs, because the action may open windows or process
                // events, and a further tick would then run it a second time.
                timer->stop();
                timer->deleteLater();
                azione(w);
            } else if (++*tentativi > 1500) {
                // One try every 10 ms and a limit of 1500 tries make about 15 seconds of waiting.
                // After that the failure is recorded with the window's name instead of polling for
                // ever.
                timer->stop();
                timer->deleteLater();
                ADD_FAILURE() << "finestra non comparsa: " << nome.toStdString();
            }
        });
        timer->start(10);
    }
    static void SuSelezione(std::function<void(TSelectForm*)> azione) {
        // T is written out because it cannot be deduced from a lambda. Caricato() holds the clicks
        // back until the rows are there; selecting all on a list still empty would tick nothing.
        QuandoPronta<TSelectForm>(
            QStringLiteral("SelectForm"), [](TSelectForm* s) { return s->Caricato(); }, std::move(azione));
    }
    static void Chiudi(const QString& nome) {
        SuFinestra(nome, [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    }
    // The cell editor the grid has open.
    static QLineEdit* EditorAperto(QTableView* griglia) {
        // The view creates its cell editors as children of the viewport. A closed editor can
        // linger there hidden until it is deleted, so only a visible one counts; null means that
        // no cell is being edited.
        for (QLineEdit* e : griglia->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    }
    QString Cartella(const QString& nome) {
        const QString c = m_cartella.filePath(nome);
        // The commands are given a folder that exists; mkpath also succeeds when it is already
        // there.
        QDir().mkpath(c);
        return c;
    }

    TRichiestaCodice m_precedente;
};

// Runs each TEST_P once per engine name; NomeMotoreProva builds the suffix that tells the two runs
// apart in the test names.
INSTANTIATE_TEST_SUITE_P(Motori, EditTables, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// ---------------------------------------------------------------------------
// Access

TEST_P(EditTables, SenzaValidazioneNonSiApreNulla) {
    // Its Risposta computes the valid answer to the code shown by the prompt. It is used only in
    // the last step; the steps before it must all be turned away.
    const TChiaveAssistenzaProva chiave;
    int richieste = 0;
    bool aperta = false;
    // The zero timer fires at the next turn of an event loop. If the window did open, that is the
    // window's own loop: the check notes it and closes it, so the test fails instead of hanging.
    // If nothing opened, it fires in the processEvents call below and finds nothing.
    const auto spia = [&aperta] {
        QTimer::singleShot(0, qApp, [&aperta] {
            if (QWidget* w = FinestraVisibile(QStringLiteral("ListEditDBGridForm"))) {
                aperta = true;
                static_cast<QDialog*>(w)->reject();
            }
        });
    };
    // Cancelled prompt: nothing opens, nothing is said. The old development
    // switch of the environment opens nothing either.
    InstallaRichiestaCodice([&richieste](const QString&) {
        // Counts how often access was asked for, which shows that a call reached the prompt even
        // though nothing visible came of it.
        ++richieste;
        return QString();
    });
    spia();
    qputenv("IVA_AMBIENTE_SVILUPPO", "1");
    ViewModificaTabelle();
    // The environment belongs to the whole process, so the variable is removed at once and cannot
    // reach the tests that follow.
    qunsetenv("IVA_AMBIENTE_SVILUPPO");
    QCoreApplication::processEvents();
    EXPECT_EQ(richieste, 1);
    // The main window's and the mask window's key combination reach it.
    RegistraModificaTabelle();
    ASSERT_TRUE(AgganciMainForm.ViewModificaTabelle);
    ASSERT_TRUE(ServiziMaskForm.ViewModificaTabelle);
    AgganciMainForm.ViewModificaTabelle();
    ServiziMaskForm.ViewModificaTabelle();
    // The two hooks are globals. They are cleared so that later tests do not find them registered.
    AgganciMainForm.ViewModificaTabelle = nullptr;
    ServiziMaskForm.ViewModificaTabelle = nullptr;
    QCoreApplication::processEvents();
    // One prompt from the direct call and one from each of the two hooks make 3, so neither hook
    // goes round the access check.
    EXPECT_EQ(richieste, 3);
    EXPECT_FALSE(aperta);
    EXPECT_TRUE(Messaggi().isEmpty());
    // A wrong answer: "Codice non valido", nothing opens.
    InstallaRichiestaCodice([](const QString&) { return QStringLiteral("ZZZZ"); });
    ViewModificaTabelle();
    QCoreApplication::processEvents();
    EXPECT_FALSE(aperta);
    // The service's answer opens the window.
    InstallaRichiestaCodice([&chiave](const QString& codice) { return chiave.Risposta(codice); });
    // Arranged before the call, because ViewModificaTabelle does not return while the window is
    // open. The reject() lets it return, and aperta can then be checked on the line after the
    // call.
    SuFinestra(QStringLiteral("ListEditDBGridForm"), [&aperta](QWidget* w) {
        aperta = true;
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Manutenzione tabelle"));
        static_cast<QDialog*>(w)->reject();
    });
    ViewModificaTabelle();
    EXPECT_TRUE(aperta);
}

// ---------------------------------------------------------------------------
// Table list

TEST_P(EditTables, ElencoConFiltriEConteggi) {
    // Created before the window, whose list is built in Finestra(). The two names differ in the
    // year they hold, which is what the "Anno applicazione" filter has to tell apart.
    Esegui(QStringLiteral("create table tbl_2025_uno (key1 varchar(16))"));
    Esegui(QStringLiteral("create table Altra2024 (key1 varchar(16))"));
    Esegui(QStringLiteral("insert into tbl_2025_uno values ('A'), ('B'), ('C')"));
    auto f = Finestra();
    // Reads the list afresh at each call, so the same lambda serves after every change of filter.
    const auto nomi = [&f] {
        QStringList l;
        for (int i = 0; i < f->Lista->topLevelItemCount(); ++i)
            l << f->Lista->topLevelItem(i)->text(colTabella);
        return l;
    };
    EXPECT_TRUE(nomi().contains(QStringLiteral("contribuenti")));
    EXPECT_TRUE(nomi().contains(QStringLiteral("tbl_2025_uno")));
    EXPECT_EQ(f->Pannello0->text(), QStringLiteral("Totale tabelle: %1").arg(nomi().size()));
    EXPECT_TRUE(f->Lista->isColumnHidden(colNumeroRecord));
    // Counts on request.
    f->CheckNumeroRecord->click();
    EXPECT_FALSE(f->Lista->isColumnHidden(colNumeroRecord));
    Scegli(*f, QStringLiteral("tbl_2025_uno"));
    // Three rows were inserted above; the other table has the two rows of the fixture.
    EXPECT_EQ(f->Lista->currentItem()->text(colNumeroRecord), QStringLiteral("3"));
    Scegli(*f, QStringLiteral("contribuenti"));
    EXPECT_EQ(f->Lista->currentItem()->text(colNumeroRecord), QStringLiteral("2"));
    // "Anno applicazione": names holding 2025.
    f->Filtro->button(2)->click();
    // Comparing the whole list, and not just looking for one name, also proves that Altra2024 and
    // contribuenti were filtered out.
    EXPECT_EQ(nomi(), QStringList{QStringLiteral("tbl_2025_uno")});
    // The text, case-sensitive, with "Tutte".
    f->Filtro->button(0)->click();
    QTest::keyClicks(f->EditTesto, QStringLiteral("ntri"));
    f->BuildModificaTabelle();
    // "ntri" sits in the middle of "contribuenti", so the text is searched anywhere in the name
    // and not only at its start.
    EXPECT_EQ(nomi(), QStringList{QStringLiteral("contribuenti")});
    f->EditTesto->setText(QStringLiteral("NTRI"));
    f->BuildModificaTabelle();
    EXPECT_TRUE(nomi().isEmpty());
    EXPECT_EQ(f->Pannello0->text(), QStringLiteral("Totale tabelle: 0"));
    // A command on no table says so and does nothing.
    f->Esegui(ctSvuota);
    // The last filter left the list empty, so there is no current table for the command to work
    // on.
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Nessuna tabella selezionata"));
    EXPECT_EQ(Rapporti(), 0u);
}

TEST_P(EditTables, SvuotaEliminaEStruttura) {
    auto f = Finestra();
    // Turns on the count column, so that the refresh of the count after the table is emptied can
    // be checked on the same item.
    f->CheckNumeroRecord->click();
    Scegli(*f, QStringLiteral("contribuenti"));
    // "No" keeps the rows.
    m_ui->Port().PremiBottone(1);
    f->Esegui(ctSvuota);
    EXPECT_EQ(Righe(QStringLiteral("contribuenti")), 2);
    // The queued "No" was used up by the first question. Nothing is queued now, so the default
    // answer confirms and the rows go.
    f->Esegui(ctSvuota);
    EXPECT_EQ(Righe(QStringLiteral("contribuenti")), 0);
    // The item is still the current one and its count went from 2 to 0: the list is brought up to
    // date without losing the selection.
    EXPECT_EQ(f->Lista->currentItem()->text(colNumeroRecord), QStringLiteral("0"));
    EXPECT_EQ(
        Messaggi().last(),
        QStringLiteral("Operazione completata\r\n\r\nComando: Svuota tabella\r\nNome tabella: contribuenti"));
    // The structure in the memo window.
    SuFinestra(QStringLiteral("MsgMemoForm"), [](QWidget* w) {
        const QString testo = Controllo<QPlainTextEdit>(w, QStringLiteral("cxMemo1"))->toPlainText();
        EXPECT_TRUE(testo.startsWith(
            QStringLiteral("Indice  Nome                          Tipo                Size")))
            << testo.toStdString();
        // The leading line break ties the match to the start of a line, so the index 1 cannot be
        // the tail of a larger number. toPlainText uses a plain "\n" between lines whatever the
        // text was built with.
        EXPECT_TRUE(testo.contains(
            QStringLiteral("\n1       key1                          varchar                   16")))
            << testo.toStdString();
        static_cast<QDialog*>(w)->reject();
    });
    f->Esegui(ctVisualizzaStruttura);
    f->Esegui(ctElimina);
    // Elimina is checked on both sides: the table is gone from the database, and its item is gone
    // from the list.
    EXPECT_FALSE(EsisteTabella(QStringLiteral("contribuenti"), false));
    EXPECT_TRUE(f->Lista->findItems(QStringLiteral("contribuenti"), Qt::MatchFixedString).isEmpty());
    EXPECT_EQ(Rapporti(), 0u);
}

// ---------------------------------------------------------------------------
// Grid editor

TEST_P(EditTables, EditorRifiutaKey1VuotaEScriveInMaiuscolo) {
    // Makes a second row with the same key1 impossible in the database, which the duplicate case
    // below relies on.
    Esegui(QStringLiteral("create unique index contribuenti_ux on contribuenti (key1)"));
    SuFinestra(QStringLiteral("EditDbGridForm"), [this](QWidget* w) {
        auto* f = static_cast<TEditDbGridForm*>(w);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Manutenzione della tabella: contribuenti"));
        EXPECT_EQ(f->PanelTotale->text(), QStringLiteral(" Totale elementi: 2"));
        // The heading is the one passed to ViewEditDBGridForm further down, not the field name
        // key1; the message about the missing key uses it too.
        EXPECT_EQ(f->Modello->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Codice"));
        // Browsing: no cell is editable.
        EXPECT_FALSE(f->Modello->flags(f->Modello->index(0, 1)) & Qt::ItemIsEditable);
        // A new row with a surname only: refused, not written.
        QTest::mouseClick(Controllo<QToolButton>(f, QStringLiteral("BtnAggiungi")), Qt::LeftButton);
        // The new row is already in the model, at index 2, before it is written. It counts as a
        // third row until the save accepts or refuses it.
        EXPECT_EQ(f->Modello->rowCount(), 3);
        const QModelIndex cognome = f->Modello->index(2, 1);
        f->Griglia->setCurrentIndex(cognome);
        f->Griglia->edit(cognome);
        QLineEdit* editor = EditorAperto(f->Griglia);
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, QStringLiteral("abc"));
        // Typed in lower case and already upper case in the editor, so the change happens during
        // typing and not only when the row is saved.
        EXPECT_EQ(editor->text(), QStringLiteral("ABC"));
        // The save comes while the cell editor is still open, as when a user clicks the button
        // without leaving the cell.
        QTest::mouseClick(Controllo<QToolButton>(f, QStringLiteral("BtnSalva")), Qt::LeftButton);
        EXPECT_EQ(Messaggi().last(), QStringLiteral("Campo [Codice] non assegnato"));
        // A refused row is taken out of the grid, from 3 back to 2. That is why the next new row
        // has index 2 again.
        EXPECT_EQ(f->Modello->rowCount(), 2);
        // A key another row holds: "esiste già", not written.
        QTest::mouseClick(Controllo<QToolButton>(f, QStringLiteral("BtnAggiungi")), Qt::LeftButton);
        // Written through the model and not through a cell editor. The value is the key of the
        // second existing row; the result is asserted because a row that is not being edited would
        // not accept it.
        ASSERT_TRUE(f->Modello->setData(f->Modello->index(2, 0), QStringLiteral("VRDLGU75B02F205X")));
        QTest::mouseClick(Controllo<QToolButton>(f, QStringLiteral("BtnSalva")), Qt::LeftButton);
        EXPECT_EQ(Messaggi().last(), QStringLiteral("L'identificativo [VRDLGU75B02F205X] esiste già"));
        EXPECT_EQ(f->Modello->rowCount(), 2);
        // A good row typed in the grid: written in upper case.
        QTest::mouseClick(Controllo<QToolButton>(f, QStringLiteral("BtnAggiungi")), Qt::LeftButton);
        const QModelIndex chiave = f->Modello->index(2, 0);
        f->Griglia->setCurrentIndex(chiave);
        f->Griglia->edit(chiave);
        // Looked up again, since the earlier editor belonged to a cell that is no longer being
        // edited.
        editor = EditorAperto(f->Griglia);
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, QStringLiteral("bnclcu70a01l219x"));
        QTest::mouseClick(Controllo<QToolButton>(f, QStringLiteral("BtnSalva")), Qt::LeftButton);
        EXPECT_EQ(f->Modello->rowCount(), 3);
        EXPECT_EQ(f->PanelTotale->text(), QStringLiteral(" Totale elementi: 3"));
        static_cast<QDialog*>(w)->reject();
    });
    EXPECT_TRUE(
        ViewEditDBGridForm(QStringLiteral("contribuenti"), {QStringLiteral("Codice")}, -1, QString(), false));
    // The window is closed by now, so this reads what really reached the database: 2 starting rows
    // and the one good row. The two refused rows left nothing behind.
    EXPECT_EQ(Righe(QStringLiteral("contribuenti")), 3);
    EXPECT_EQ(Valore(QStringLiteral("select count(*) from contribuenti where key1 = 'BNCLCU70A01L219X'")),
              QStringLiteral("1"));
    EXPECT_EQ(Rapporti(), 0u);
}

TEST_P(EditTables, EditorFiltratoEModificaInChiusura) {
    SuFinestra(QStringLiteral("EditDbGridForm"), [](QWidget* w) {
        auto* f = static_cast<TEditDbGridForm*>(w);
        EXPECT_FALSE(f->GrigliaVerticale->isVisible());
        int visibili = 0;
        for (int r = 0; r < f->Modello->rowCount(); ++r)
            visibili += f->Griglia->isRowHidden(r) ? 0 : 1;
        // The filter hides rows in the view and does not take them out of the model: of 2 rows one
        // is visible, while the total in the panel still counts both.
        EXPECT_EQ(visibili, 1);
        EXPECT_EQ(f->PanelTotale->text(), QStringLiteral(" Totale elementi: 2"));
        // The visible row changed and the window closed: the row is written.
        int riga = 0;
        while (f->Griglia->isRowHidden(riga))
            ++riga;
        // The row is made current before Modifica is clicked. Its index was searched for because
        // the visible row need not be the first of the model.
        f->Griglia->setCurrentIndex(f->Modello->index(riga, 1));
        QTest::mouseClick(Controllo<QToolButton>(f, QStringLiteral("BtnModifica")), Qt::LeftButton);
        ASSERT_TRUE(f->Modello->setData(f->Modello->index(riga, 1), QStringLiteral("VERDI SRL")));
        // Closed without clicking Salva: the pending change has to be written by the closing
        // itself.
        static_cast<QDialog*>(w)->reject();
    });
    EXPECT_TRUE(ViewEditDBGridForm(QStringLiteral("contribuenti"), {}, -1, QString(), false,
                                   QStringLiteral("key1"), QStringLiteral("VRDLGU75B02F205X")));
    EXPECT_EQ(Valore(QStringLiteral("select cognome from contribuenti where key1 = 'VRDLGU75B02F205X'")),
              QStringLiteral("VERDI SRL"));
    // A missing table: the message, no window.
    EXPECT_FALSE(ViewEditDBGridForm(QStringLiteral("non_esiste"), {}, -1, QString(), false));
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Tabella non trovata\r\nnon_esiste"));
}

TEST_P(EditTables, EditorTieneIlLockDellaTabellaControUnAltroProcesso) {
    // The rival is a separate process, so the lock is tested between processes and not between two
    // objects of this one. IVA_LOCK_HELPER must be a string literal, as QStringLiteral requires.
    THelperLock altra(QStringLiteral(IVA_LOCK_HELPER));
    // It connects with the same parameters as the test, but under its own user and workstation
    // name, so that the two do not look like the same holder.
    ASSERT_TRUE(
        altra.Avvia(m_params, QStringLiteral("luigi"), QStringLiteral("PC-DUE"), QStringLiteral("IVA")));
    // -99 marks a callback that never ran. Without the second check below, a window that failed to
    // open would pass as a refused lock, since -99 is different from 0 as well.
    int mentreAperto = -99;
    SuFinestra(QStringLiteral("EditDbGridForm"), [&](QWidget* w) {
        // Asked for while the editor is open. The lock is named by the table in upper case
        // although the editor was opened with the lower-case name; 0 would mean that the helper
        // got it.
        mentreAperto = altra.Start(QStringLiteral("tab"), QStringLiteral("CONTRIBUENTI"));
        static_cast<QDialog*>(w)->reject();
    });
    EXPECT_TRUE(ViewEditDBGridForm(QStringLiteral("contribuenti"), {}, -1, QString(), false));
    EXPECT_NE(mentreAperto, 0);
    EXPECT_NE(mentreAperto, -99);
    // Closed: the other workstation gets the table.
    EXPECT_EQ(altra.StartAppenaLibero(QStringLiteral("tab"), QStringLiteral("CONTRIBUENTI")), 0);
    // The helper gives the lock back before the test ends, and the result is asserted so that a
    // lock left behind does not go unnoticed.
    ASSERT_TRUE(altra.End(QStringLiteral("tab"), QStringLiteral("CONTRIBUENTI")));
}

// ---------------------------------------------------------------------------
// Text search

TEST_P(EditTables, RicercaTestoOstileLetteraleUnaVoltaPerRiga) {
    Esegui(QStringLiteral("create table ricerca (key1 varchar(20), nota varchar(60), importo decimal(15,5), "
                          "data date)"));
    // R1 and R6 are a pair: "50% sconto" and "505 sconto" differ only where a pattern search would
    // treat the percent sign as a wildcard. The other rows carry an underscore, both kinds of
    // quotes and a statement separator, besides nulls in the amount and date columns.
    Esegui(QStringLiteral("insert into ricerca values ('R1', '50% sconto', 1250.5, '2025-03-15'), "
                          "('R2', 'a_b e xyz', 7, null), ('R3', 'O''Brien \"capo\"', null, '2024-12-31'), "
                          "('R4', ';drop table contribuenti', 0, null), ('XYZ', 'xyz xyz', 3, null), "
                          "('R6', '505 sconto', 2, null)"));
    struct Caso {
        // Read as UTF-8 when it is passed to the search.
        const char* testo;
        int modo;
        // Number of rows expected, not of matches: "xyz xyz" in one field counts once.
        int righe;
    } casi[] = {
        {"50%", mrtContiene, 1}, // not "505"
        {"50%", mrtIniziaPer, 1},
        {"a_b", mrtContiene, 1},
        {"a_", mrtIniziaPer, 1},
        {"_", mrtContiene, 1},
        {"%", mrtContiene, 1},
        {"'", mrtContiene, 1},
        {"O'Brien", mrtIniziaPer, 1},
        {"\"capo\"", mrtFiniscePer, 1},
        {";drop table contribuenti", mrtContiene, 1},
        {"xyz", mrtContiene, 2},  // twice in a row: once
        {"XYZ", mrtIniziaPer, 1}, // key1 or nota, any case
        {"sconto", mrtFiniscePer, 2},
        {"sconto", mrtIniziaPer, 0},
        {"1250.5", mrtContiene, 1},
        {"2025-03", mrtIniziaPer, 1},
        {"!", mrtContiene, 0},
        {"", mrtContiene, 6},
    };
    // Some cases worked out: "50%" as an unescaped pattern would also find "505 sconto" and give 2
    // instead of 1. "xyz" is in R2 and in the row with key XYZ, hence 2. "sconto" ends two notes
    // and starts none. "1250.5" and "2025-03" show that amounts and dates are searched as text.
    // The empty text matches all 6 rows.
    for (const Caso& c : casi)
        EXPECT_EQ(EsisteTesto(QStringLiteral("ricerca"), QString::fromUtf8(c.testo), c.modo), c.righe)
            << c.testo << " modo " << c.modo;
    // No text produced a database error, so the quotes and the separator were taken as data and
    // not as part of the statement.
    EXPECT_EQ(Rapporti(), 0u);
    EXPECT_TRUE(EsisteTabella(QStringLiteral("contribuenti"), false));
    // An empty table is never reported.
    Esegui(QStringLiteral("create table vuota (key1 varchar(10))"));
    // The same empty text that found 6 rows above finds 0 here: the result counts rows, so a table
    // without any gives none.
    EXPECT_EQ(EsisteTesto(QStringLiteral("vuota"), QString(), mrtContiene), 0);
}

TEST_P(EditTables, FinestraCercaTestoAccodaLeRicerche) {
    // This row and one in contribuenti both hold the searched text, so the search has to report
    // two tables and not stop at the first.
    Esegui(QStringLiteral("create table note (key1 varchar(20), testo varchar(60))"));
    Esegui(QStringLiteral("insert into note values ('N1', 'Rossi e Bianchi')"));
    // Shown directly and not through a command, so the test keeps control and can click the
    // buttons itself.
    TCercaTestoForm f;
    f.show();
    QTest::keyClicks(f.EditTesto, QStringLiteral("ross"));
    QTest::mouseClick(Controllo<QToolButton>(&f, QStringLiteral("BtnCerca")), Qt::LeftButton);
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Testo: <ross> presente in una o più tabella"));
    // keyClicks adds to the text already there; without this the second search would be for both
    // texts joined.
    f.EditTesto->clear();
    QTest::keyClicks(f.EditTesto, QStringLiteral("'%;drop"));
    QTest::mouseClick(Controllo<QToolButton>(&f, QStringLiteral("BtnCerca")), Qt::LeftButton);
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Testo: non trovato"));
    const QStringList memo = f.MemoResult->toPlainText().split(u'\n');
    // The second search is added below the first after an empty line. The memo repeats the text
    // that was not found, while the message box only says that there was none.
    EXPECT_EQ(memo,
              (QStringList{QStringLiteral("Verifica esistenza testo: ross"),
                           QStringLiteral("Tabella: contribuenti (1)"), QStringLiteral("Tabella: note (1)"),
                           QString(), QStringLiteral("Verifica esistenza testo: '%;drop"),
                           QStringLiteral("Testo: <'%;drop> non trovato")}));
    QTest::mouseClick(Controllo<QToolButton>(&f, QStringLiteral("BtnPulisci")), Qt::LeftButton);
    EXPECT_TRUE(f.MemoResult->toPlainText().isEmpty());
    EXPECT_EQ(Rapporti(), 0u);
}

TEST_P(EditTables, InformazioniServer) {
    TServerInfoForm f;
    f.show();
    QTest::mouseClick(Controllo<QToolButton>(&f, QStringLiteral("BtnVersione")), Qt::LeftButton);
    // Asserted, because the item at index 0 is read next and would be null in an empty tree. On
    // failure the messages and exception reports are printed to show why the query gave nothing.
    ASSERT_EQ(f.TreeListInfo->topLevelItemCount(), 1)
        << (Messaggi().join(u'|') + Messaggi(TTipoRichiesta::Eccezione).join(u'|')).toStdString();
    EXPECT_FALSE(f.TreeListInfo->topLevelItem(0)->text(0).isEmpty());
    EXPECT_EQ(f.LabelHeader->text(), QStringLiteral(" Versione"));
    EXPECT_TRUE(f.Bottoni[isVersione]->Bottone->isChecked());
    QTest::mouseClick(Controllo<QToolButton>(&f, QStringLiteral("BtnDataOra")), Qt::LeftButton);
    // Choosing another item releases the button of the first one, so only the item on display
    // looks pressed.
    EXPECT_FALSE(f.Bottoni[isVersione]->Bottone->isChecked());
    EXPECT_EQ(f.TreeListInfo->headerItem()->text(0), QStringLiteral("dataoraserver"));
    EXPECT_EQ(f.Pannello->text(), QStringLiteral("Totale elementi: 1"));
    // Every item either shows rows or says it has none on this engine.
    for (int i = 0; i < NUMERO_VOCI_INFO_SERVER; ++i)
        f.MostraVoce(static_cast<TVoceInfoServer>(i));
    // Goes through the requests one by one instead of counting them, so that a failing item prints
    // its own error text.
    for (const TRichiestaRegistrata& r : m_ui->Port().Richieste)
        EXPECT_NE(r.Richiesta.Tipo, TTipoRichiesta::Eccezione)
            << (r.Richiesta.Testo + r.Richiesta.TestoEspanso).toStdString();
}

// ---------------------------------------------------------------------------
// Free statement

TEST_P(EditTables, EseguiQuerySoloLetturaSenzaValidazione) {
    const TChiaveAssistenzaProva chiave;
    // Until the test installs another callback, the empty answer from SetUp is in force, so the
    // statements that follow run without the validation.
    auto f = Finestra();
    // A select shows its rows.
    m_ui->Port().ScriviEPremi(QStringLiteral("select key1 from contribuenti where importo > 150"), 0);
    SuFinestra(QStringLiteral("DBGridForm"), [](QWidget* w) {
        // Of the two amounts, 100 and 250, only the second is above 150.
        EXPECT_EQ(Controllo<QTableView>(w, QStringLiteral("Griglia"))->model()->rowCount(), 1);
        static_cast<QDialog*>(w)->reject();
    });
    f->Esegui(ctEseguiQuery);
    // Two statements: refused whole.
    m_ui->Port().ScriviEPremi(QStringLiteral("select 1; delete from contribuenti"), 0);
    f->Esegui(ctEseguiQuery);
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Eseguire una sola istruzione alla volta"));
    // A write without the validation (prompt cancelled): nothing runs.
    m_ui->Port().ScriviEPremi(QStringLiteral("delete from contribuenti"), 0);
    f->Esegui(ctEseguiQuery);
    // Still 2 rows. This also covers the previous text, whose second statement was a delete and
    // must not have run after the select.
    EXPECT_EQ(Righe(QStringLiteral("contribuenti")), 2);
    // A write disguised as a read: the engine refuses it.
    const size_t prima = Rapporti() + Messaggi().size();
    // Only PostgreSQL accepts a delete inside a WITH clause. The text begins like an ordinary read
    // and ends with a select, so it is the engine that has to stop it.
    if (IsPostgres()) {
        m_ui->Port().ScriviEPremi(
            QStringLiteral("with x as (delete from contribuenti returning key1) select * from x"), 0);
        f->Esegui(ctEseguiQuery);
        // The refusal may come as a message or as an exception report, so the sum of the two is
        // compared with the one taken before.
        EXPECT_GT(Rapporti() + Messaggi().size(), prima);
    }
    EXPECT_EQ(Righe(QStringLiteral("contribuenti")), 2);
    // With the support validation the write runs, under the table's lock.
    InstallaRichiestaCodice([&chiave](const QString& codice) { return chiave.Risposta(codice); });
    // In standard SQL double quotes mark an identifier, not a value. The test expects the text
    // typed this way to work as a value on both engines and to delete exactly one row.
    m_ui->Port().ScriviEPremi(QStringLiteral("delete from contribuenti where key1 = \"VRDLGU75B02F205X\""),
                              0);
    f->Esegui(ctEseguiQuery);
    EXPECT_EQ(Righe(QStringLiteral("contribuenti")), 1);
    EXPECT_EQ(Messaggi().last(),
              QStringLiteral("Operazione completata\r\n\r\nComando: Esegui query\r\nRighe interessate: 1"));
    // The connection is writable again for the program.
    Esegui(QStringLiteral("insert into contribuenti values ('X', 'Y', 1)"));
    // One row left by the delete and the one just inserted. The insert itself would fail if the
    // earlier reads had left the session read-only.
    EXPECT_EQ(Righe(QStringLiteral("contribuenti")), 2);
}

// ---------------------------------------------------------------------------
// Table export and import

TEST_P(EditTables, EsportaEImportaXMLSostituendoEAccodando) {
    auto f = Finestra();
    Scegli(*f, QStringLiteral("contribuenti"));
    const QString cartella = Cartella(QStringLiteral("export"));
    // All rows.
    ScegliFile(cartella);
    f->Esegui(ctEsportaXML);
    // The user chooses only a folder; the file takes its name from the table.
    const QString file = QDir(cartella).filePath(QStringLiteral("contribuenti.xml"));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(Messaggi().last().endsWith(QStringLiteral("Destinazione: ") + file))
        << Messaggi().last().toStdString();
    // The destination holds one of the rows, changed: replacing mode.
    Esegui(QStringLiteral(
        "update contribuenti set cognome = 'Vecchio', importo = 1 where key1 = 'RSSMRA80A01H501U'"));
    // Together with the update this leaves a single row with amount 1, so both a row to correct
    // and a row to bring back are waiting for the import.
    Esegui(QStringLiteral("delete from contribuenti where key1 = 'VRDLGU75B02F205X'"));
    ScegliFile(file);
    // Both the file and the clicks in the selection window must be ready before the import starts.
    // No button is queued, so the default answer applies and the rows are replaced.
    SelezionaTutto();
    f->Esegui(ctImportaXML);
    EXPECT_EQ(Messaggi().last(),
              QStringLiteral("Operazione completata\r\n\r\nComando: Importazione tabella in "
                             "formato xml\r\nNome tabella: contribuenti\r\nNome file xml: ") +
                  file + QStringLiteral("\r\nRecord importati: 2"));
    // The changed row went from 1 back to 100 and the deleted one returned with its 250, hence 350
    // again.
    EXPECT_EQ(Impronta(), QStringLiteral("2|350|Rossi d'Àmbrosio"));
    // Appending mode ("No"): the rows again.
    ScegliFile(file);
    m_ui->Port().PremiBottone(1);
    SelezionaTutto();
    f->Esegui(ctImportaXML);
    // 2 rows present and 2 appended. The same keys can stand twice because this test creates no
    // unique index on the table.
    EXPECT_EQ(Righe(QStringLiteral("contribuenti")), 4);
    // The structure alone: an empty table in the file.
    ScegliFile(cartella);
    // Writes to the same file name as the first export, so it takes the place of the file with the
    // rows. The table holds 4 rows at this point, so the 0 found below shows that no data was
    // written.
    f->Esegui(ctStrutturaXML);
    EXPECT_EQ(Messaggi().last(),
              QStringLiteral("Operazione completata\r\n\r\nComando: Esportazione struttura "
                             "tabella in formato XML\r\nNome tabella: contribuenti\r\n"
                             "Destinazione: ") +
                  file);
    TUniTable* vuota = XMLToTabellaVirtuale(file);
    ASSERT_NE(vuota, nullptr);
    EXPECT_EQ(vuota->RecordCount(), 0);
    EXPECT_EQ(vuota->NomiCampi(),
              (QStringList{QStringLiteral("key1"), QStringLiteral("cognome"), QStringLiteral("importo")}));
    // The virtual table comes back as a bare pointer and stays open until it is closed here.
    ChiudiTabellaVirtuale(vuota);
    EXPECT_EQ(Rapporti(), 0u);
}

TEST_P(EditTables, CreaNuovaTabellaDaXML) {
    auto f = Finestra();
    const QString file = m_cartella.filePath(QStringLiteral("copia_contribuenti.xml"));
    // The file name decides the name of the new table: copia_contribuenti.xml becomes
    // copia_contribuenti.
    ASSERT_TRUE(TabellaToXML(QStringLiteral("contribuenti"), file, true));
    ScegliFile(file);
    f->Esegui(ctCreaDaXML);
    EXPECT_EQ(Righe(QStringLiteral("copia_contribuenti")), 2);
    // The new table gets its index as well as its rows.
    EXPECT_TRUE(EsisteIndice(QStringLiteral("copia_contribuenti")));
    EXPECT_FALSE(f->Lista->findItems(QStringLiteral("copia_contribuenti"), Qt::MatchFixedString).isEmpty());
    // A second time: the table exists, nothing changes.
    Esegui(QStringLiteral("delete from copia_contribuenti"));
    ScegliFile(file);
    f->Esegui(ctCreaDaXML);
    EXPECT_TRUE(
        Messaggi().last().startsWith(QStringLiteral("Impossibile creare una nuova tabella.\r\nTabella già "
                                                    "esistente\r\nNome tabella: copia_contribuenti")));
    // The copy was emptied before the second attempt, so rows written by mistake would show up
    // here as a count above 0.
    EXPECT_EQ(Righe(QStringLiteral("copia_contribuenti")), 0);
    EXPECT_EQ(Rapporti(), 0u);
}

TEST_P(EditTables, StrutturaInExcelConDatiEChiaviSempre) {
    // The two key columns stand on either side of nome, so the test also shows that the exported
    // columns keep the order of the table.
    Esegui(QStringLiteral("create table ditte (key1 varchar(16), nome varchar(40), key2 varchar(4), valore "
                          "decimal(15,5), inizio date)"));
    Esegui(QStringLiteral("insert into ditte values ('A1', 'Alfa', 'K', 1.5, '2025-01-31')"));
    auto f = Finestra();
    Scegli(*f, QStringLiteral("ditte"));
    const QString cartella = Cartella(QStringLiteral("xls"));
    // Only "nome" ticked: the keys travel anyway.
    SuSelezione([](TSelectForm* s) {
        EXPECT_EQ(s->windowTitle(), QStringLiteral("Nome tabella: ditte"));
        // Rows are numbered from 0 in the order of the columns: 0 is key1, 1 is nome, 2 is key2.
        s->Modello->SetSpunta(1, true);
        QTest::mouseClick(Controllo<QToolButton>(s, QStringLiteral("BtnConferma")), Qt::LeftButton);
    });
    ScegliFile(cartella);
    m_ui->Port().PremiBottone(1); // do not open the file
    f->Esegui(ctStrutturaExcelDati);
    // The requested name ends in .xls; NomeFileXlsx gives the name under which the workbook is
    // really written.
    const QString file = NomeFileXlsx(QDir(cartella).filePath(QStringLiteral("ditte.xls")));
    ASSERT_TRUE(QFile::exists(file));
    TFileXLS xls(file);
    EXPECT_EQ(xls.ReadText(1, 1), QStringLiteral("key1"));
    EXPECT_EQ(xls.ReadText(1, 2), QStringLiteral("nome"));
    EXPECT_EQ(xls.ReadText(1, 3), QStringLiteral("key2"));
    // The fourth column is empty: valore and inizio were neither ticked nor keys, so they stay
    // out.
    EXPECT_EQ(xls.ReadText(1, 4), QString());
    // The sheet counts rows and columns from 1: row 1 holds the names, row 2 the SQL types, and
    // the data begin at row 3.
    EXPECT_EQ(xls.ReadText(2, 1), QStringLiteral("varchar(16)"));
    EXPECT_EQ(xls.ReadText(3, 1), QStringLiteral("A1"));
    EXPECT_EQ(xls.ReadText(3, 2), QStringLiteral("Alfa"));
    EXPECT_EQ(xls.ReadText(3, 3), QStringLiteral("K"));
    EXPECT_EQ(Rapporti(), 0u);
}

// Needs no database, so it is a plain test outside the fixture. The length counts only for text,
// where 16 gives varchar(16); the other types have a fixed text and are passed 0. An unknown type
// gives a readable warning text and not an empty string.
TEST(TipoCampoSQL, TestiDeiTipi) {
    EXPECT_EQ(TipoCampoSQL(tcText, 16), QStringLiteral("varchar(16)"));
    EXPECT_EQ(TipoCampoSQL(tcFloat, 0), QStringLiteral("decimal(15,5)"));
    EXPECT_EQ(TipoCampoSQL(tcInteger, 0), QStringLiteral("decimal(6,0)"));
    EXPECT_EQ(TipoCampoSQL(tcPercent, 0), QStringLiteral("decimal(6,3)"));
    EXPECT_EQ(TipoCampoSQL(tcDate, 0), QStringLiteral("date"));
    EXPECT_EQ(TipoCampoSQL(tcMemo, 0), QStringLiteral("text"));
    EXPECT_EQ(TipoCampoSQL(tcExtended, 0), QStringLiteral("decimal(20,6)"));
    EXPECT_EQ(TipoCampoSQL(tcUnknown, 0), QStringLiteral("Tipo campo non trovato?"));
}

TEST_P(EditTables, EsportaStrutturaScriveTutteLeColonne) {
    // Wider than the intercalare table (741 columns) and than the old .xls (256).
    QStringList colonne{QStringLiteral("key1 varchar(10)")};
    QStringList nomi{QStringLiteral("key1")};
    // key1 and c2 to c800 make 800 columns. Each number is also the position of the column, so cN
    // must land in sheet column N.
    for (int i = 2; i <= 800; ++i) {
        colonne << QStringLiteral("c%1 integer").arg(i);
        nomi << QStringLiteral("c%1").arg(i);
    }
    Esegui(QStringLiteral("create table larga (") + colonne.join(u',') + u')');
    // The filled columns hold their own position as value, so a shift of even one column would
    // show in the cells read below.
    Esegui(QStringLiteral("insert into larga (key1, c2, c741, c800) values ('K', 2, 741, 800)"));
    const QString file = m_cartella.filePath(QStringLiteral("larga.xls"));
    EsportaStrutturaTabella(QStringLiteral("larga"), file, true, nomi);
    TFileXLS xls(NomeFileXlsx(file));
    EXPECT_EQ(xls.GetColCount(), 800);
    EXPECT_EQ(xls.ReadText(1, 254), QStringLiteral("c254"));
    EXPECT_EQ(xls.ReadText(1, 800), QStringLiteral("c800"));
    // Row 3 is the first data row, after the names and the types.
    EXPECT_EQ(xls.ReadText(3, 1), QStringLiteral("K"));
    EXPECT_EQ(xls.ReadText(3, 2), QStringLiteral("2"));
    EXPECT_EQ(xls.ReadText(3, 741), QStringLiteral("741"));
    EXPECT_EQ(xls.ReadText(3, 800), QStringLiteral("800"));
    EXPECT_EQ(Rapporti(), 0u);
}

TEST_P(EditTables, CreaTabellaDaFileRes) {
    ASSERT_TRUE(CreaFileTabella(TBL_FILE_RES));
    // Stores a definition with a general section and two fields: key1 of type A and length 16, and
    // importo of type N. The general section names the file, from which the table name is taken.
    ASSERT_TRUE(AggiornaFileTabella(TBL_FILE_RES, QStringLiteral("prova.res"),
                                    "[globale]\r\nFileDBF=Tbl_Prova_Res.dbf\r\n[key1]\r\nTipoCampo=A\r\n"
                                    "LenCampo=16\r\n[importo]\r\nTipoCampo=N\r\n",
                                    QStringLiteral("20250101000000")));
    auto f = Finestra();
    QuandoPronta<QDialog>(
        QStringLiteral("DBGridForm"),
        [](QDialog* w) {
            // Checked in this order because the grid may not exist yet and may not have its model
            // yet; only with at least one row is there something to choose.
            auto* g = w->findChild<QTableView*>(QStringLiteral("Griglia"));
            return g && g->model() && g->model()->rowCount() > 0;
        },
        [](QDialog* w) {
            EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("Selezione file res")));
            auto* g = w->findChild<QTableView*>(QStringLiteral("Griglia"));
            // Return acts on the current row, so the first one is made current before the key is
            // sent.
            g->setCurrentIndex(g->model()->index(0, 0));
            QTest::keyClick(g, Qt::Key_Return);
        });
    f->Esegui(ctCreaDaRes);
    // Tbl_Prova_Res.dbf has become tbl_prova_res: lower case and without the extension.
    EXPECT_EQ(
        Messaggi().last(),
        QStringLiteral("Operazione completata\r\n\r\nComando: Crea tabella da file res\r\nNome tabella: "
                       "tbl_prova_res"));
    ASSERT_TRUE(EsisteTabella(QStringLiteral("tbl_prova_res"), false));
    const TListaCampiDef campi = GetListaCampiTabella(QStringLiteral("tbl_prova_res"));
    // 2 and not 3: the general section is not taken for a field. Asserted, because the two
    // elements are read by index right after.
    ASSERT_EQ(campi.size(), 2u);
    EXPECT_EQ(campi[0].Tipo, tcText);
    EXPECT_EQ(campi[0].Size, 16);
    EXPECT_EQ(campi[1].Tipo, tcFloat);
    EXPECT_TRUE(EsisteIndice(QStringLiteral("tbl_prova_res")));
    EXPECT_EQ(Rapporti(), 0u);
}

TEST_P(EditTables, TabellaDBFVisualizzaEImporta) {
    const QString dbf = m_cartella.filePath(QStringLiteral("vecchi.dbf"));
    QProcess p;
    // The file is written by a Python script with the dbf module, so the program reads a DBF that
    // it did not produce itself. The first record has the key of an existing row with other
    // values; the second has a new key.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import dbf,sys\n"
                 "t=dbf.Table(sys.argv[1], 'key1 C(16); cognome C(60); importo N(6,0)', codepage='cp1252')\n"
                 "t.open(dbf.READ_WRITE)\n"
                 "t.append(('RSSMRA80A01H501U','Nuovo',5))\n"
                 "t.append(('BNCLCU70A01L219X','Bianchi',7))\n"
                 "t.close()\n"),
             dbf});
    // False also when the interpreter could not be started. The exit code is checked separately,
    // with the script's error output in the failure text.
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Keeps key1 unique, so the record whose key is already present cannot enter as a second row.
    Esegui(QStringLiteral("create unique index contribuenti_ux on contribuenti (key1)"));
    auto f = Finestra();
    ScegliFile(dbf);
    SuFinestra(QStringLiteral("DBGridForm"), [](QWidget* w) {
        EXPECT_EQ(Controllo<QTableView>(w, QStringLiteral("Griglia"))->model()->rowCount(), 2);
        static_cast<QDialog*>(w)->reject();
    });
    f->Esegui(ctDBFVisualizza);
    // Showing a DBF file needs no chosen table; importing one does.
    Scegli(*f, QStringLiteral("contribuenti"));
    ScegliFile(dbf);
    SelezionaTutto();
    f->Esegui(ctDBFImporta);
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Operazione di importazione completata"));
    // The existing row is kept as it was; the new one is added.
    EXPECT_EQ(Righe(QStringLiteral("contribuenti")), 3);
    EXPECT_EQ(Valore(QStringLiteral("select cognome from contribuenti where key1 = 'RSSMRA80A01H501U'")),
              QStringLiteral("Rossi d'Àmbrosio"));
    EXPECT_EQ(Valore(QStringLiteral("select importo from contribuenti where key1 = 'BNCLCU70A01L219X'")),
              QStringLiteral("7"));
    EXPECT_EQ(Rapporti(), 0u);
}

// ---------------------------------------------------------------------------
// Database checks and the whole database

TEST_P(EditTables, IndiciVincoliECompattazione) {
    auto f = Finestra();
    Scegli(*f, QStringLiteral("contribuenti"));
    f->Esegui(ctRebuildIndice); // no index yet: nothing to do, done
    EXPECT_EQ(Messaggi().last(),
              QStringLiteral("Operazione completata\r\n\r\nComando: Rebuild indice\r\nNome "
                             "tabella: contribuenti"));
    // Unlike the rebuild before it, this creates the index on a table that has none.
    f->Esegui(ctRicreaIndice);
    EXPECT_TRUE(EsisteIndice(QStringLiteral("contribuenti")));
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Operazione completata\r\n\r\nComando: Ricrea indice\r\nNome "
                                                "tabella: contribuenti"));
    // Works on all tables, so the message names no table.
    f->Esegui(ctRebuildIndici);
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Operazione completata\r\n\r\nComando: Rebuild indici"));
    Esegui(QStringLiteral("create table senza_indice (key1 varchar(10), n integer)"));
    f->Esegui(ctVerificaIndici);
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Operazione completata\r\n\r\nComando: Verifica indici"));
    // The table was created without an index just above, so the check does not merely report the
    // gap, it fills it.
    EXPECT_TRUE(EsisteIndice(QStringLiteral("senza_indice")));
    f->Esegui(ctVerificaVincoli);
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Operazione completata\r\n\r\nComando: Verifica vincoli"));
    // The index and constraint commands must leave the rows as they were: 2 rows, total 350.
    EXPECT_EQ(Impronta(), QStringLiteral("2|350|Rossi d'Àmbrosio"));
    // Compaction: "No" does nothing; "Si" tells both sizes.
    const size_t domande = Messaggi(TTipoRichiesta::Domanda).size();
    m_ui->Port().PremiBottone(1);
    f->Esegui(ctCompatta);
    // Exactly one more question than before shows that it was asked again and that its "No" was
    // used up here and not left for the next command.
    EXPECT_EQ(Messaggi(TTipoRichiesta::Domanda).size(), domande + 1);
    EXPECT_TRUE(
        Messaggi(TTipoRichiesta::Domanda)
            .last()
            .startsWith(QStringLiteral(
                "Attenzione: Procedere con la compressione del database dati_backup?\r\n\r\nDimensioni "
                "attuali: ")));
    // Nothing is queued this time, so the default answer goes ahead with the compaction.
    f->Esegui(ctCompatta);
    const QString esito = Messaggi().last();
    EXPECT_TRUE(
        esito.startsWith(QStringLiteral("Operazione completata\r\n\r\nComando: Compressione del database\r\n"
                                        "Nome database: dati_backup\r\n\r\nDimensioni prima della "
                                        "compressione: ")))
        << esito.toStdString();
    EXPECT_TRUE(esito.contains(QStringLiteral("Dimensioni dopo la compressione: "))) << esito.toStdString();
    EXPECT_EQ(Impronta(), QStringLiteral("2|350|Rossi d'Àmbrosio"));
    EXPECT_EQ(Rapporti(), 0u);
}

TEST_P(EditTables, DumpXMLConTimestampMistiRifiutatoPoiRestoreEImporta) {
    auto f = Finestra();
    const QString cartella = Cartella(QStringLiteral("dump"));
    ScegliFile(cartella);
    f->Esegui(ctBackupXML);
    QStringList files = QDir(cartella).entryList({QStringLiteral("*.xml")}, QDir::Files);
    // Asserted, because first() on an empty list is not allowed.
    ASSERT_FALSE(files.isEmpty());
    QString db, stamp, tabella;
    // Splits the file name into database, timestamp and table; the database part is then used to
    // build a name that belongs to another dump.
    ASSERT_TRUE(IsFileDumpXML(files.first(), &db, &stamp, &tabella));
    // A file of another dump beside them: refused before anything is dropped.
    const QString estraneo = QDir(cartella).filePath(
        NomeFileDumpXML(db, QStringLiteral("20200101120000"), QStringLiteral("estranea")));
    // The content is a copy of a real file of this dump; only the timestamp and the table in the
    // name are different, so there is nothing wrong inside the file itself.
    ASSERT_TRUE(QFile::copy(QDir(cartella).filePath(files.first()), estraneo));
    // Sets all amounts to 0 so that the two outcomes can be told apart: 0 if the restore was
    // refused, 350 if it ran after all.
    Esegui(QStringLiteral("update contribuenti set importo = 0"));
    ScegliFile(cartella);
    f->Esegui(ctRestoreXML);
    // Searched for among all the messages, since the refusal need not be the last one shown.
    EXPECT_TRUE(Messaggi().join(u'|').contains(QStringLiteral("Il formato dei file xml non è valido")));
    EXPECT_EQ(Contenuto(), QStringLiteral("2|0|Rossi d'Àmbrosio"));
    // Alone again: the restore brings the dump's rows back.
    ASSERT_TRUE(QFile::remove(estraneo));
    ScegliFile(cartella);
    f->Esegui(ctRestoreXML);
    EXPECT_EQ(Contenuto(), QStringLiteral("2|350|Rossi d'Àmbrosio"));
    // Import: a row with the same key stays as it is, the missing one comes.
    Esegui(QStringLiteral("update contribuenti set importo = 1 where key1 = 'RSSMRA80A01H501U'"));
    Esegui(QStringLiteral("delete from contribuenti where key1 = 'VRDLGU75B02F205X'"));
    ScegliFile(cartella);
    f->Esegui(ctImportaDatabaseXML);
    // The row still present keeps its 1 and the missing one returns with 250, hence 251. Had the
    // import overwritten the existing row, the total would be 350.
    EXPECT_EQ(Contenuto(), QStringLiteral("2|251|Rossi d'Àmbrosio"));
    EXPECT_FALSE(f->Lista->findItems(QStringLiteral("contribuenti"), Qt::MatchFixedString).isEmpty());
}

TEST_P(EditTables, PortingDaXlsSenzaRoutineEConRoutine) {
    auto f = Finestra();
    // Makes sure no routine is registered, so the first run has to answer that the function is not
    // available.
    RegistraPortingDaXls(nullptr);
    f->Esegui(ctPortingXls);
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Funzione non disponibile"));
    QWidget* chiamata = nullptr;
    RegistraPortingDaXls([&chiamata](QWidget* parent) { chiamata = parent; });
    f->Esegui(ctPortingXls);
    // The routine receives the maintenance window itself as parent.
    EXPECT_EQ(chiamata, f.get());
    // The lambda refers to a local of this test, so it must not stay registered after the end.
    RegistraPortingDaXls(nullptr);
}

TEST_P(EditTables, MenuDellaFinestra) {
    auto f = Finestra();
    // Each entry of the menus, clicked, runs its own command: what the user
    // sees or finds after it is checked, so that an entry that does nothing
    // or another's work fails.
    const auto voce = [&f](const QString& caption) -> QAction* {
        // Goes on to the end of the items instead of stopping at the first match, so that two
        // entries with the same caption are noticed. Items without an action are skipped.
        QAction* trovata = nullptr;
        int quante = 0;
        for (TBarItem* i : f->Ribbon->Items())
            if (i->Azione && i->Caption == caption) {
                trovata = i->Azione;
                ++quante;
            }
        EXPECT_EQ(quante, 1) << caption.toStdString();
        return trovata;
    };
    const auto clicca = [&voce](const QString& caption) {
        QAction* a = voce(caption);
        ASSERT_NE(a, nullptr) << caption.toStdString();
        // trigger() does nothing on a disabled action, so a disabled entry is made to fail here
        // and not at some later check.
        ASSERT_TRUE(a->isEnabled()) << caption.toStdString();
        a->trigger();
    };
    const QString cartella = Cartella(QStringLiteral("menu"));
    const QString file = QDir(cartella).filePath(QStringLiteral("contribuenti.xml"));
    Scegli(*f, QStringLiteral("contribuenti"));
    // "Esporta in XML": the chosen table's rows in the chosen folder.
    ScegliFile(cartella);
    clicca(QStringLiteral("Esporta in XML"));
    ASSERT_TRUE(QFile::exists(file));
    // "Importa da XML": the file's rows back into the table.
    Esegui(QStringLiteral("update contribuenti set importo = 1"));
    ScegliFile(file);
    SelezionaTutto();
    clicca(QStringLiteral("Importa da XML"));
    // The amounts were all set to 1 before, so the total of 350 can only come from the file.
    EXPECT_EQ(Impronta(), QStringLiteral("2|350|Rossi d'Àmbrosio"));
    // "Crea nuova tabella da XML": a table named for the file, with its rows.
    const QString copia = QDir(cartella).filePath(QStringLiteral("copia_menu.xml"));
    // A copy under another name is needed: with the original name the table would already exist
    // and nothing would be created.
    ASSERT_TRUE(QFile::copy(file, copia));
    ScegliFile(copia);
    clicca(QStringLiteral("Crea nuova tabella da XML"));
    EXPECT_EQ(Righe(QStringLiteral("copia_menu")), 2);
    // "Cerca testo" and "Informazioni sul database": their windows.
    bool cerca = false;
    SuFinestra(QStringLiteral("CercaTestoForm"), [&cerca](QWidget* w) {
        // Finding the search field inside proves that the entry opened the right window with its
        // content, not just a window of that name.
        cerca = Controllo<QLineEdit>(w, QStringLiteral("EditTesto")) != nullptr;
        static_cast<QDialog*>(w)->reject();
    });
    clicca(QStringLiteral("Cerca testo"));
    EXPECT_TRUE(cerca);
    bool informazioni = false;
    SuFinestra(QStringLiteral("ServerInfoForm"), [&informazioni](QWidget* w) {
        informazioni = Controllo<QTreeWidget>(w, QStringLiteral("TreeListInfo")) != nullptr;
        static_cast<QDialog*>(w)->reject();
    });
    clicca(QStringLiteral("Informazioni sul database"));
    EXPECT_TRUE(informazioni);
    // "Compatta database": asks first ("No": nothing done).
    const size_t domande = Messaggi(TTipoRichiesta::Domanda).size();
    // The "No" keeps the database from being compacted here; this test only checks that the entry
    // asks.
    m_ui->Port().PremiBottone(1);
    clicca(QStringLiteral("Compatta database"));
    // Asserted, because last() is read next and would otherwise return an older question or fail
    // on an empty list.
    ASSERT_EQ(Messaggi(TTipoRichiesta::Domanda).size(), domande + 1);
    EXPECT_TRUE(Messaggi(TTipoRichiesta::Domanda)
                    .last()
                    .startsWith(QStringLiteral("Attenzione: Procedere con la compressione del database")));
    // "Esegui query": the statement typed, its rows shown.
    int righe = -1;
    m_ui->Port().ScriviEPremi(QStringLiteral("select key1 from contribuenti where importo > 150"), 0);
    SuFinestra(QStringLiteral("DBGridForm"), [&righe](QWidget* w) {
        righe = Controllo<QTableView>(w, QStringLiteral("Griglia"))->model()->rowCount();
        static_cast<QDialog*>(w)->reject();
    });
    clicca(QStringLiteral("Esegui query"));
    // The count starts at -1, so a window that never opened cannot be mistaken for an empty
    // result.
    EXPECT_EQ(righe, 1);
    // "Porting da XLS": the routine registered for it, on this window.
    QWidget* chiamata = nullptr;
    RegistraPortingDaXls([&chiamata](QWidget* parent) { chiamata = parent; });
    clicca(QStringLiteral("Porting da XLS"));
    // Removed as soon as the entry has run, since the lambda refers to a local variable.
    RegistraPortingDaXls(nullptr);
    EXPECT_EQ(chiamata, f.get());
    EXPECT_EQ(Rapporti(), 0u);
    // "SQL Debug" follows the session.
    f->CheckSQLDebug->click();
    EXPECT_TRUE(UniDB->SQLDebug);
    // The second click also puts the session back as it was, so the setting does not carry on into
    // other tests.
    f->CheckSQLDebug->click();
    EXPECT_FALSE(UniDB->SQLDebug);
    // "Aggiorna" through the ribbon's button.
    Esegui(QStringLiteral("create table nuova_tab (key1 varchar(4))"));
    // The table was created after the list was built, so it can appear only if the button really
    // rebuilds the list.
    QTest::mouseClick(Controllo<QToolButton>(f.get(), QStringLiteral("BtnAggiorna")), Qt::LeftButton);
    EXPECT_FALSE(f->Lista->findItems(QStringLiteral("nuova_tab"), Qt::MatchFixedString).isEmpty());
}

} // namespace
