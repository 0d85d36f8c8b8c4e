// The settings window on both engines, driven as a user drives it: every
// control shows its setting and, after "Salva ed esci", its new value is in
// PrgConf and in its row of the settings table (the two run-only flags in
// none); the command 1 opens on "Backup/Ripristino"; a missing settings table
// shows its message and saves nothing; folders are stored trimmed; the
// buttons reach the backup, the restore and the server login.

#include "FixtureAdmin.h"

#include "admin/LibConfigForm.h"
#include "database/LibDB.h"
#include "database/LibDBSistema.h"
#include "database/LibImpostazioni.h"
#include "framework/LibDirectory.h"
#include "framework/LibPrgConf.h"
#include "framework/LibStringUtils.h"
#include "support/FinestreProva.h"
#include "support/IstruzioniProva.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <variant>

namespace {

using TCampo = std::variant<bool*, int32_t*, QString*>;

// One row of the table that drives the round trip of every control: the object name in the window,
// where its value is stored, the field of PrgConf behind it, and the values before and after.
// Iniziale and Nuovo must differ, or the checks after the save would pass even if nothing had been
// saved.
struct TControllo {
    QString Nome;
    const char* Scopo; // row key1 of the scope; nullptr: never stored
    // The identificativo of the row in the settings table; left empty where Scopo is null, since
    // no row is looked up then.
    QString Chiave;
    // Points into PrgConf instead of holding a copy, so the same row serves to write the starting
    // value before the window opens and to read what the save left there.
    TCampo Campo;
    QVariant Iniziale;
    // For a tick box or a radio button this must be the opposite of Iniziale: Cambia only clicks
    // such a control and does not look at the value asked for.
    QVariant Nuovo;
};

// The text expected in the column valore. A bool needs its own branch because QVariant would write
// it in lower case, "true", while the table holds "True" or "False"; a number goes through
// toString, so 33 becomes "33".
QString TestoSalvato(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

// The QVariant takes the type of the field pointed to (bool, int or QString), the same type the
// rows of Controlli() give to Nuovo, so the two can be compared directly.
QVariant LeggiCampo(const TCampo& c) {
    return std::visit([](auto* p) { return QVariant::fromValue(*p); }, c);
}

// Only one of the three get_if calls finds its type; the others return null and do nothing. The
// double dereference is needed because get_if gives a pointer to the stored pointer. A new type in
// TCampo needs a line here too, or its starting value is silently not written.
void ScriviCampo(const TCampo& c, const QVariant& v) {
    if (auto* const* b = std::get_if<bool*>(&c)) **b = v.toBool();
    if (auto* const* i = std::get_if<int32_t*>(&c)) **i = v.toInt();
    if (auto* const* s = std::get_if<QString*>(&c)) **s = v.toString();
}

// Builds the rows in the order in which the test works the controls, and that order matters where
// one control enables another. To cover a new setting, add its row here with the object name, the
// key and two different values; the pointers need PrgConf to stay in place, which it does, being
// global.
std::vector<TControllo> Controlli() {
    TPrgConfImpostazioni& i = PrgConf.Impostazioni;
    TPrgConfImpostazioniGlobale& g = i.Globale;
    TPrgConfImpostazioniUtente& u = i.Utente;
    std::vector<TControllo> c = {
        {"CheckBoxControlloTelematico", "globale", "ControlloTelematico", &g.ControlloTelematico, true,
         false},
        {"CheckBoxVisualizzaFlag", nullptr, "", &i.VisualizzaFlagDisabilitaControlli, false, true},
        {"CheckBoxDisabilitaControlloLimiti", nullptr, "", &i.DisabilitaControlloLimiti, false, true},
        {"CheckBoxDataSuPdf", "globale", "DataSuPdf", &g.StampaDataSuPdf, true, false},
        {"CheckBoxDisabilitaSegnalazioneAC", "globale", "DisabilitaSegnalazioneAC", &g.DisabilitaSchedaAC,
         false, true},
        {"CheckBoxCheckUpgradeOnStart", "globale", "CheckUpgradeOnStart", &g.CheckUpgradeOnStart, true,
         false},
        // Typed while the daily backup is still ticked, which enables them.
        {"SpinGiorniBackup", "globale", "GiorniBackup", &g.GiorniBackup, 20, 33},
        {"CheckBoxBackupUscita", "globale", "BackupUscita", &g.BackupUscita, false, true},
        // Written to the all-users file when the run ends, not to the table.
        {"CheckBoxEseguiBackup", nullptr, "", &i.SuDisco.EseguiBackup, true, false},
        {"RadioBackupPredefinito", "globale", "BackupDiTuttiIDatabase", &g.BackupDiTuttiIDatabase, true,
         false},
        {"CheckBoxPrintScreen", "utente", "PrintScreen", &u.PrintScreen, true, false},
        {"CheckBoxBoldInput", "utente", "BoldInput", &u.BoldInput, false, true},
        {"CheckBoxVisualizzaNews", "utente", "VisualizzaNews", &u.VisualizzaNews, true, false},
        {"MemoTestoEMail", "utente", "EMail", &u.TestoEMail, QStringLiteral("Gentile cliente"),
         QStringLiteral("In allegato la dichiarazione")},
        {"CheckBoxChiediConfermaExit", "applicazione_utente", "ChiediConfermaExitMaskForm",
         &i.ApplicazioneUtente.ChiediConfermaExitMaskForm, false, true},
        // The name the other workstations read in the wait window: this
        // workstation's own.
        {"EditAccountUsername", "applicazione_utente", "AccountUsername@POSTAZIONE1",
         &i.ApplicazioneUtente.NomeAccount, QString(), QStringLiteral("Anna Bruni")},
    };
    // The number in the control's name, in the key and in the array index is the same, from 1 to
    // 4. With n = 2, EditPathBackup2 is stored as PathBackup2, sits in PathBackupSupp[2] and goes
    // from "/srv/vecchio2" to "/srv/nuovo2".
    for (int n = 1; n <= 4; ++n) {
        const QString s = QString::number(n);
        c.push_back({QStringLiteral("EditPathBackup") + s, "globale", QStringLiteral("PathBackup") + s,
                     &g.PathBackupSupp[size_t(n)], QStringLiteral("/srv/vecchio") + s,
                     QStringLiteral("/srv/nuovo") + s});
        // With n = 2 the days go from 12 to 42; a different number for each folder shows up a
        // control tied to the wrong one.
        c.push_back({QStringLiteral("SpinGiorniBackup") + s, "globale", QStringLiteral("GiorniBackup") + s,
                     &g.GiorniBackupSupp[size_t(n)], 10 + n, 40 + n});
        // Comes after the days of the same folder, so that they are typed while this box is still
        // ticked, the same order as for the daily backup above.
        c.push_back({QStringLiteral("CheckBoxGiorniBackup") + s, "globale",
                     QStringLiteral("AbilitaGiorniBackup") + s, &g.AbilitaGiorniBackupSupp[size_t(n)], true,
                     false});
    }
    return c;
}

// The value a control shows.
QVariant Mostrato(QWidget* w) {
    // The field is the reverse of the tick. BackupDiTuttiIDatabase starts true, so the button
    // starts unticked; the click ticks it and the value read becomes false. The row could not go
    // the other way round, since a click on a ticked radio button of an exclusive group does not
    // untick it.
    if (auto* r = qobject_cast<QRadioButton*>(w))
        // "Solo database predefinito" ticked means not every database.
        return !r->isChecked();
    if (auto* c = qobject_cast<QCheckBox*>(w)) return c->isChecked();
    if (auto* s = qobject_cast<QSpinBox*>(w)) return s->value();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
    // An invalid QVariant equals none of the values in the table, so a control of a kind not
    // handled above fails its comparison instead of passing unnoticed.
    return QVariant();
}

void SelezionaTutto(QWidget* w) {
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
}

// Changes the control as a user does: a click on a box or radio button,
// the whole text typed again in the others.
void Cambia(QWidget* w, const QVariant& valore) {
    if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w)) {
        // The click lands near the left edge, at half height, where the indicator is. A box
        // stretched by its layout can be wider than its text, and a click at its centre, the
        // default, could fall outside the part that reacts.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
        return;
    }
    if (auto* s = qobject_cast<QSpinBox*>(w)) {
        // The keys go to the line edit inside the spin box, found by the name Qt itself gives it.
        // With the old number selected, the first digit replaces it and the new one is not
        // appended to it.
        auto* edit = s->findChild<QLineEdit*>(QStringLiteral("qt_spinbox_lineedit"));
        SelezionaTutto(edit);
        QTest::keyClicks(edit, valore.toString());
        return;
    }
    SelezionaTutto(w);
    // The deletion is a step of its own so that an empty valore also works: keyClicks would then
    // send no key, and the old text would stay.
    QTest::keyClick(w, Qt::Key_Delete);
    QTest::keyClicks(w, valore.toString());
}

// Brings the control's page to the front through the view buttons and the tabs.
void MostraPagina(QWidget* form, QWidget* controllo) {
    auto* pagine = Controllo<QTabWidget>(form, QStringLiteral("PageControl"));
    QWidget* pagina = controllo;
    // Climbs from the control to the ancestor that the tab widget knows as a page; indexOf gives
    // -1 for whatever lies in between. If no ancestor is a page, the climb stops at the window
    // itself, the index stays -1 and the visibility check below fails.
    while (pagina && pagina->parentWidget() && pagine->indexOf(pagina) < 0)
        pagina = pagina->parentWidget();
    const QString nome = pagina->objectName();
    // The general view is the fallback for pages not named below. The view button must be clicked
    // before the tab is chosen, because each view hides the pages of the others.
    QString vista = QStringLiteral("ButtonGenerale");
    if (nome == u"TabUtente") vista = QStringLiteral("ButtonUtente");
    if (nome == u"TabApplicazioneUtente") vista = QStringLiteral("ButtonApplicazioneUtente");
    QTest::mouseClick(Controllo<QToolButton>(form, vista), Qt::LeftButton);
    const int indice = pagine->indexOf(pagina);
    // Checked before the page is selected: a hidden tab is one the user could not reach. The
    // assertion leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // as well.
    ASSERT_TRUE(pagine->isTabVisible(indice)) << nome.toStdString();
    pagine->setCurrentIndex(indice);
}

// Hidden tabs still count among the pages of a QTabWidget, hence the filter. The texts keep the
// order of the tabs, so a comparison with a list checks their order too.
QStringList TabVisibili(QWidget* form) {
    auto* pagine = Controllo<QTabWidget>(form, QStringLiteral("PageControl"));
    QStringList l;
    for (int t = 0; t < pagine->count(); ++t)
        if (pagine->isTabVisible(t)) l << pagine->tabText(t);
    return l;
}

} // namespace

// Adds to the database of AdminDB what the settings window needs: paths under m_cartella, a
// settings table just created and the settings loaded from it. A test that wants a particular
// starting value writes it into PrgConf after this, before it opens the window.
class ConfigDB : public AdminDB {
protected:
    void SetUp() override {
        // A fatal failure in the base class returns only from the base SetUp; without this check
        // the lines below would go on with a fixture half prepared.
        ASSERT_NO_FATAL_FAILURE(AdminDB::SetUp());
        PrgConf.Dirs.App = m_cartella.filePath(QStringLiteral("app")) + u'/';
        PrgConf.Dirs.Documenti = GetPathDocumentiPredefinito();
        PrgConf.Dirs.Telematici = GetPathTelematiciPredefinito();
        // The all-users settings file and the semaphore file are moved under m_cartella, so the
        // tests work on files of their own.
        PrgConf.Impostazioni.NomeFileSuDisco = m_cartella.filePath(QStringLiteral("Impostazioni_2025.txt"));
        PrgConf.FileSemaforo.NomeFile = m_cartella.filePath(QStringLiteral("semaforo.txt"));
        // The table has to exist before the settings are loaded, since the load reads it.
        ASSERT_TRUE(CreaTabellaImpostazioni());
        ASSERT_TRUE(CaricaImpostazioni());
    }
    void TearDown() override {
        // LoginSQLServer is global and one test puts its own function there; it is cleared so that
        // the function does not remain in place for the tests that follow.
        LoginSQLServer = nullptr;
        AdminDB::TearDown();
    }
    // Returns the values of all the rows with this scope and key. An empty list means that nothing
    // was stored, and a comparison with a list of one value also catches a row written twice. The
    // two arguments go into the SQL text as they are, so they must contain no quote.
    static QStringList Salvato(const char* scopo, const QString& chiave) {
        return ColonnaProva(QStringLiteral("select valore from tbl_impostazioni_2025 where key1 = '%1' and "
                                           "identificativo = '%2'")
                                .arg(QString::fromLatin1(scopo), chiave));
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, ConfigDB, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(ConfigDB, OgniControlloMostraESalvaLaSuaImpostazione) {
    const std::vector<TControllo> controlli = Controlli();
    // All the starting values are in PrgConf before the window opens, because the window fills its
    // controls from there.
    for (const TControllo& c : controlli)
        ScriviCampo(c.Campo, c.Iniziale);
    // The steps on the window are handed over before OpenConfigForm is called: that call returns
    // only when the window has been closed, and the checks after it count on the steps having been
    // done.
    SuFinestra(QStringLiteral("ConfigForm"), [&](QWidget* w) {
        for (const TControllo& c : controlli) {
            SCOPED_TRACE(c.Nome.toStdString());
            auto* controllo = Controllo<QWidget>(w, c.Nome);
            ASSERT_NO_FATAL_FAILURE(MostraPagina(w, controllo));
            EXPECT_EQ(Mostrato(controllo), c.Iniziale);
            Cambia(controllo, c.Nuovo);
            // Read again before the save, so that a click or a key that did not take effect is
            // told apart from a value lost in saving.
            EXPECT_EQ(Mostrato(controllo), c.Nuovo);
        }
        QTest::mouseClick(Controllo<QToolButton>(w, QStringLiteral("ButtonSalvaEsci")), Qt::LeftButton);
    });
    OpenConfigForm(0);
    for (const TControllo& c : controlli) {
        SCOPED_TRACE(c.Nome.toStdString());
        EXPECT_EQ(LeggiCampo(c.Campo), c.Nuovo);
        // A null Scopo marks a setting with no row: for it only the field in PrgConf is checked.
        // For the others the list must hold exactly one text, for instance "33" for GiorniBackup
        // and "True" for BackupUscita.
        if (c.Scopo) {
            EXPECT_EQ(Salvato(c.Scopo, c.Chiave), QStringList{TestoSalvato(c.Nuovo)});
        }
    }
    // The run-only flags have no row of their own.
    EXPECT_TRUE(
        ColonnaProva(QStringLiteral("select identificativo from tbl_impostazioni_2025 where "
                                    "lower(identificativo) like '%limiti%' or lower(identificativo) like "
                                    "'%flag%'"))
            .isEmpty());
    // A save that succeeds has nothing to ask or tell the user, so each request recorded during
    // the test becomes a failure that shows its text.
    for (const TRichiestaRegistrata& r : m_ui->Port().Richieste)
        ADD_FAILURE() << "messaggio inatteso: " << r.Richiesta.Testo.toStdString();
}

TEST_P(ConfigDB, ComandoUnoApreBackupRestoreEVisteMostranoLeLoroPagine) {
    // Set before the window opens because of the focus check further down: it expects
    // SpinGiorniBackup1, and Qt gives no focus to a disabled control.
    PrgConf.Impostazioni.Globale.AbilitaGiorniBackupSupp[1] = true;
    SuFinestra(QStringLiteral("ConfigForm"), [&](QWidget* w) {
        auto* pagine = Controllo<QTabWidget>(w, QStringLiteral("PageControl"));
        EXPECT_EQ(pagine->currentWidget()->objectName(), QStringLiteral("TabBackupRestore"));
        EXPECT_EQ(TabVisibili(w),
                  (QStringList{QStringLiteral("Generale"), QStringLiteral("Backup/Ripristino"),
                               QStringLiteral("Connessione database")}));
        EXPECT_TRUE(Controllo<QToolButton>(w, QStringLiteral("ButtonGenerale"))->isChecked());
        // The page and its buttons speak Italian.
        EXPECT_EQ(Controllo<QPushButton>(w, QStringLiteral("ButtonRestore"))->text(),
                  QStringLiteral("Ripristino database"));
        // Only the texts are checked: the object names, such as ButtonRestore, keep the English
        // word.
        for (const QAbstractButton* b : w->findChildren<QAbstractButton*>())
            EXPECT_FALSE(b->text().contains(QStringLiteral("Restore"))) << b->text().toStdString();
        // Asks the window which of its controls holds the focus within it. Unlike hasFocus, this
        // answer does not depend on the window being the active one on the desktop.
        EXPECT_EQ(w->focusWidget(), Controllo<QSpinBox>(w, QStringLiteral("SpinGiorniBackup1")));
        EXPECT_EQ(Controllo<QLabel>(w, QStringLiteral("LabelHeader"))->text(),
                  QStringLiteral("Impostazioni valide per tutte le applicazioni e per tutti gli utenti"));
        EXPECT_EQ(Controllo<QRadioButton>(w, QStringLiteral("RadioBackupPredefinito"))->text(),
                  QStringLiteral("Solo database predefinito (dati_backup)"));
        EXPECT_TRUE(Controllo<QLabel>(w, QStringLiteral("LabelPercorsoBackup"))
                        ->text()
                        .startsWith(QStringLiteral("Percorso di backup predefinito : ")));
        EXPECT_EQ(Controllo<QLabel>(w, QStringLiteral("LabelNomeDatabase"))->text(),
                  QStringLiteral("Nome database: dati_backup"));
        Fotografa(w, QStringLiteral("impostazioni_backup.png"));
        pagine->setCurrentWidget(Controllo<QWidget>(w, QStringLiteral("TabGenerale")));
        Fotografa(w, QStringLiteral("impostazioni_generale.png"));
        // One view of the window: the button that opens it, the only tabs it may show, the heading
        // that goes with it and the name of its picture.
        struct TVista {
            const char* Bottone;
            QStringList Tab;
            QString Header;
            const char* Foto;
        };
        const TVista viste[] = {
            {"ButtonUtente",
             {QStringLiteral("Utente")},
             QStringLiteral("Impostazioni valide per l'utente (operatore)"),
             "impostazioni_utente.png"},
            {"ButtonApplicazione",
             {QStringLiteral("Applicazione")},
             QStringLiteral("Impostazioni valide per l'applicazione (Dichiarazione IVA - 2025)"),
             "impostazioni_applicazione.png"},
            {"ButtonApplicazioneUtente",
             {QStringLiteral("Applicazione - Utente")},
             QStringLiteral(
                 "Impostazioni valide per l'applicazione e l'utente (Dichiarazione IVA - 2025 * operatore)"),
             "impostazioni_applicazione_utente.png"},
        };
        for (const TVista& v : viste) {
            QTest::mouseClick(Controllo<QToolButton>(w, QString::fromLatin1(v.Bottone)), Qt::LeftButton);
            // Compared as a whole list, so a page left visible from the view before makes it fail.
            EXPECT_EQ(TabVisibili(w), v.Tab) << v.Bottone;
            EXPECT_EQ(Controllo<QLabel>(w, QStringLiteral("LabelHeader"))->text(), v.Header);
            // The accounts page is never shown in this program.
            EXPECT_FALSE(TabVisibili(w).contains(QStringLiteral("Gestione accounts")));
            Fotografa(w, QString::fromLatin1(v.Foto));
        }
        // The window has to be closed here, or OpenConfigForm would not return.
        w->close();
    });
    OpenConfigForm(CONFIG_COMANDO_BACKUP);
}

// Every text of every page, as the user may read it: nothing speaks of drive
// letters or of another operating system's features.
TEST_P(ConfigDB, LeImpostazioniNonParlanoDiUnAltroSistemaOperativo) {
    // The texts are copied out while the window is open and examined after it has closed, when its
    // controls can no longer be relied on.
    QStringList testi;
    SuFinestra(QStringLiteral("ConfigForm"), [&](QWidget* w) {
        // findChildren goes down through all the pages, the hidden ones included, so there is no
        // need to switch view.
        for (const QAbstractButton* b : w->findChildren<QAbstractButton*>())
            testi << b->text();
        for (const QLabel* l : w->findChildren<QLabel*>())
            testi << l->text();
        for (const QGroupBox* g : w->findChildren<QGroupBox*>())
            testi << g->title();
        const auto* pagine = Controllo<QTabWidget>(w, QStringLiteral("PageControl"));
        for (int i = 0; i < pagine->count(); ++i)
            testi << pagine->tabText(i);
        // The button must not exist at all; one that is merely hidden would still be found.
        EXPECT_EQ(w->findChild<QWidget*>(QStringLiteral("ButtonAbilitaMappatura")), nullptr);
        w->close();
    });
    OpenConfigForm(CONFIG_COMANDO_BACKUP);
    // Without this the loop below would pass on an empty list, as it would be if the window had
    // not opened.
    ASSERT_FALSE(testi.isEmpty());
    EXPECT_TRUE(
        testi.contains(QStringLiteral("Percorsi supplementari di backup (cartelle; es. /media/backup)")));
    // Looks for one single letter followed by a colon and a backslash: "C:\dati" matches, while
    // "Percorso: /srv" does not, because the letter before its colon belongs to a longer word.
    static const QRegularExpression lettera(QStringLiteral("\\b[a-zA-Z]:\\\\"));
    for (const QString& t : testi) {
        EXPECT_FALSE(t.contains(QStringLiteral("Windows"), Qt::CaseInsensitive)) << t.toStdString();
        EXPECT_FALSE(t.contains(lettera)) << t.toStdString();
    }
}

TEST_P(ConfigDB, TabellaImpostazioniMancanteAvvisaENonSalva) {
    PrgConf.Impostazioni.Globale.ControlloTelematico = true;
    // Dropped after SetUp has loaded the settings, so the window opens with good values and finds
    // the table missing only later.
    Esegui(QStringLiteral("drop table tbl_impostazioni_2025"));
    SuFinestra(QStringLiteral("ConfigForm"), [](QWidget* w) {
        ASSERT_NO_FATAL_FAILURE(
            Cambia(Controllo<QWidget>(w, QStringLiteral("CheckBoxControlloTelematico")), false));
        QTest::mouseClick(Controllo<QToolButton>(w, QStringLiteral("ButtonSalvaEsci")), Qt::LeftButton);
    });
    OpenConfigForm(0);
    ASSERT_EQ(m_ui->Port().Conta(TTipoRichiesta::Messaggio), 1U);
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("File tabella: tbl_impostazioni_2025 non trovato"));
    // The box was unticked on screen, yet the field keeps its old value: a save that is refused
    // must not change the settings in memory either.
    EXPECT_TRUE(PrgConf.Impostazioni.Globale.ControlloTelematico);
    // The refused save must not create the table again behind the user's back.
    EXPECT_FALSE(EsisteTabella(TBL_IMPOSTAZIONI, false));
}

TEST_P(ConfigDB, CartelleSalvateSenzaSpaziEFlagNonMemorizzatiSpentiAlRiavvio) {
    const QString documenti = m_cartella.filePath(QStringLiteral("stampe"));
    const QString telematici = m_cartella.filePath(QStringLiteral("invii"));
    QString mostrati[3];
    SuFinestra(QStringLiteral("ConfigForm"), [&](QWidget* w) {
        auto* backup = Controllo<QLineEdit>(w, QStringLiteral("EditPathBackup1"));
        Cambia(backup, QStringLiteral("  /srv/copie  "));
        QTest::mouseClick(Controllo<QToolButton>(w, QStringLiteral("ButtonApplicazioneUtente")),
                          Qt::LeftButton);
        Cambia(Controllo<QLineEdit>(w, QStringLiteral("EditPathDocumenti")),
               QStringLiteral("   ") + documenti + u' ');
        Cambia(Controllo<QLineEdit>(w, QStringLiteral("EditPathTelematici")),
               u' ' + telematici + QStringLiteral("  "));
        QTest::mouseClick(Controllo<QToolButton>(w, QStringLiteral("ButtonGenerale")), Qt::LeftButton);
        Cambia(Controllo<QWidget>(w, QStringLiteral("CheckBoxDisabilitaControlloLimiti")), true);
        Cambia(Controllo<QWidget>(w, QStringLiteral("CheckBoxControlloTelematico")), false);
        QTest::mouseClick(Controllo<QToolButton>(w, QStringLiteral("ButtonSalvaEsci")), Qt::LeftButton);
        // Read after the click on the save button but still inside the steps on the window, while
        // the controls exist: the fields themselves must show the paths without blanks, not only
        // PrgConf and the table.
        mostrati[0] = backup->text();
        mostrati[1] = Controllo<QLineEdit>(w, QStringLiteral("EditPathDocumenti"))->text();
        mostrati[2] = Controllo<QLineEdit>(w, QStringLiteral("EditPathTelematici"))->text();
    });
    OpenConfigForm(0);
    EXPECT_EQ(mostrati[0], QStringLiteral("/srv/copie"));
    EXPECT_EQ(mostrati[1], documenti);
    EXPECT_EQ(mostrati[2], telematici);
    EXPECT_EQ(PrgConf.Impostazioni.Globale.PathBackupSupp[1], QStringLiteral("/srv/copie"));
    EXPECT_EQ(Salvato("globale", QStringLiteral("PathBackup1")), QStringList{QStringLiteral("/srv/copie")});
    // Only the beginning is compared, so a separator added at the end of the folder is accepted.
    EXPECT_TRUE(PrgConf.Dirs.Documenti.startsWith(documenti)) << PrgConf.Dirs.Documenti.toStdString();
    // The test did not create these two folders: the save has to do it.
    EXPECT_TRUE(QDir(documenti).exists());
    EXPECT_TRUE(QDir(telematici).exists());
    const QStringList doc = Salvato("applicazione_utente", QStringLiteral("PathDocumenti"));
    ASSERT_EQ(doc.size(), 1);
    EXPECT_TRUE(doc.first().startsWith(documenti)) << doc.first().toStdString();
    // For the rest of this run the flag is in force, although it has no row in the table.
    EXPECT_TRUE(PrgConf.Impostazioni.DisabilitaControlloLimiti);

    // The next run: the stored settings come back, the run-only flag does not.
    const TPrgConfAppInfo app = PrgConf.AppInfo;
    // Clears PrgConf as at a new start. AppInfo is copied first and put back before the load, so
    // that the settings are read for the same application as before.
    AzzeraPrgConf();
    PrgConf.AppInfo = app;
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_FALSE(PrgConf.Impostazioni.DisabilitaControlloLimiti);
    EXPECT_FALSE(PrgConf.Impostazioni.Globale.ControlloTelematico);
    EXPECT_EQ(PrgConf.Impostazioni.Globale.PathBackupSupp[1], QStringLiteral("/srv/copie"));
}

TEST_P(ConfigDB, EseguiBackupOraUsaICampiAVideoAncheSenzaSalvare) {
    const QString extra = m_cartella.filePath(QStringLiteral("extra"));
    ASSERT_TRUE(QDir().mkpath(extra));
    SuFinestra(QStringLiteral("ConfigForm"), [&](QWidget* w) {
        Cambia(Controllo<QLineEdit>(w, QStringLiteral("EditPathBackup1")),
               QStringLiteral("  ") + extra + u' ');
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("ButtonEseguiBackup")), Qt::LeftButton);
        // Closed without saving.
        w->close();
    });
    OpenConfigForm(CONFIG_COMANDO_BACKUP);
    // The button carries the fields on screen into PrgConf, trimmed, because the backup takes its
    // folders from there. The value therefore stays in memory after the window is closed without
    // saving, while the table gets no row.
    EXPECT_EQ(PrgConf.Impostazioni.Globale.PathBackupSupp[1], extra);
    const QStringList copie = QDir(extra).entryList({QStringLiteral("*.bak")}, QDir::Files);
    const QStringList backup = QDir(CartellaBackup()).entryList({QStringLiteral("*.bak")}, QDir::Files);
    // Fatal, because the first element of both lists is used below and an empty list has none.
    ASSERT_EQ(copie.size(), 1);
    ASSERT_EQ(backup.size(), 1);
    // The answer says where the files are.
    const QString testo = m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo;
    EXPECT_TRUE(testo.startsWith(QStringLiteral("Backup eseguito nei file:"))) << testo.toStdString();
    // cleanPath removes doubled separators, so the comparison does not depend on whether
    // CartellaBackup() ends with one.
    EXPECT_TRUE(testo.contains(QDir::cleanPath(QDir(CartellaBackup()).filePath(backup.first()))))
        << testo.toStdString();
    EXPECT_TRUE(testo.contains(QDir(extra).filePath(copie.first()))) << testo.toStdString();
    // With the fingerprint beside each backup, which a restore checks.
    EXPECT_TRUE(testo.contains(QDir::cleanPath(QDir(CartellaBackup()).filePath(backup.first())) +
                               QStringLiteral(".sha256")))
        << testo.toStdString();
    EXPECT_TRUE(
        QFileInfo::exists(QDir(CartellaBackup()).filePath(backup.first()) + QStringLiteral(".sha256")));
    // A backup holds every return: readable by its owner only, in a folder of its owner's only.
    const auto soloProprietario =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    // Compared for equality, so one bit for the group or for others is enough to fail. The User
    // flags stand beside the Owner ones because Qt reports on Unix both the owner's rights and
    // those of the current user. The files must be 0600; the folder, checked below, 0700, since
    // without the execute bit it could not be entered.
    EXPECT_EQ(QFileInfo(QDir(CartellaBackup()).filePath(backup.first())).permissions(), soloProprietario);
    EXPECT_EQ(QFileInfo(QDir(extra).filePath(copie.first())).permissions(), soloProprietario);
    EXPECT_EQ(QFileInfo(CartellaBackup()).permissions(),
              soloProprietario | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    // Nothing was stored.
    EXPECT_TRUE(Salvato("globale", QStringLiteral("PathBackup1")).isEmpty());
}

TEST_P(ConfigDB, RestoreDatabaseRaggiungeIlRipristino) {
    const QString file = m_cartella.filePath(QStringLiteral("copia_qualsiasi.bak"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("non un backup");
    f.close();
    SuFinestra(QStringLiteral("ConfigForm"), [&](QWidget* w) {
        // Prepared before the click, because the choice of the file is asked for while the click
        // is being handled.
        ScegliFile(file);
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("ButtonRestore")), Qt::LeftButton);
        w->close();
    });
    OpenConfigForm(CONFIG_COMANDO_BACKUP);
    ASSERT_GE(m_ui->Port().Conta(TTipoRichiesta::Messaggio), 1U);
    // Only the first line of the message is compared; its lines are separated by "\r\n".
    EXPECT_EQ(
        m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo.split(QStringLiteral("\r\n")).value(0),
        QStringLiteral("Nome file di backup non valido."));
    // The refused restore must leave the data of the open database as they were.
    EXPECT_EQ(Impronta(), QStringLiteral("2|350|Rossi d'Àmbrosio"));
}

TEST_P(ConfigDB, NuoviParametriDiConnessioneValgonoDalProssimoAvvio) {
    const TDBParams prima = PrgConf.DBParams;
    // Stands in for the login window: it changes the parameters it receives and answers true, as
    // when the user confirms.
    LoginSQLServer = [](TDBParams& p) {
        p.Server = QStringLiteral("server-nuovo");
        p.Motore = QStringLiteral("POSTGRESQL");
        return true;
    };
    SuFinestra(QStringLiteral("ConfigForm"), [&](QWidget* w) {
        EXPECT_TRUE(Controllo<QLabel>(w, QStringLiteral("LabelNomeServer"))
                        ->text()
                        .startsWith(QStringLiteral("Nome server: ")));
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("ButtonModificaConnessione")),
                          Qt::LeftButton);
        w->close();
    });
    OpenConfigForm(0);
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral(
                  "Per rendere effettive le impostazioni, è necessario uscire e rientrare nel programma"));
    // The running program keeps the connection it has, so PrgConf still names the old server; the
    // new one is found only by reading the stored parameters again, as the next start will do.
    EXPECT_EQ(PrgConf.DBParams.Server, prima.Server);
    EXPECT_EQ(GetNomeDatabase(), m_params.Database);
    TDBParams letti;
    ASSERT_TRUE(CaricaParametriDatabase(letti));
    EXPECT_EQ(letti.Server, QStringLiteral("server-nuovo"));
}

TEST_P(ConfigDB, DataF24NonValidaSostituitaAllApertura) {
    TPrgConfImpostazioniF24& f24 = PrgConf.Impostazioni.Applicazione.F24;
    // A day that does not exist in the calendar, so the window cannot keep it and has to work out
    // another from GiorniDaConsiderare.
    f24.DataDaConsiderare = QStringLiteral("31/02/2025");
    f24.GiorniDaConsiderare = 10;
    // The date is chosen rather than the days: the radio button of the date must be ticked and the
    // spin box of the days disabled, even though its number is used for the replacement.
    f24.ConsideraGiorni = false;
    QString mostrata;
    SuFinestra(QStringLiteral("ConfigForm"), [&](QWidget* w) {
        mostrata = Controllo<QLineEdit>(w, QStringLiteral("EditF24Data"))->text();
        EXPECT_TRUE(Controllo<QRadioButton>(w, QStringLiteral("RadioF24Data"))->isChecked());
        EXPECT_FALSE(Controllo<QSpinBox>(w, QStringLiteral("SpinF24Giorni"))->isEnabled());
        w->close();
    });
    OpenConfigForm(0);
    // Today plus the 10 days set above: opened on 15 March, the window shows 25 March.
    const QString attesa = DataToStr(QDate::currentDate().addDays(10));
    EXPECT_EQ(mostrata, attesa);
    // The window was closed without saving, so the replacement reaches PrgConf at the opening, not
    // with the save.
    EXPECT_EQ(f24.DataDaConsiderare, attesa);
}
