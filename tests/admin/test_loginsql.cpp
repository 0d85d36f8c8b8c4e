// The server login window on the PostgreSQL server of the test run, driven
// as a user drives it: a right login gives back its parameters; a wrong
// password and a closed port show the fixed text with the driver's reason
// and the window stays open; the test never closes it; a server that holds
// the data database asks first; the start-up's server check writes what the
// window gave back into the settings file.

#include "FixtureAdmin.h"

#include "admin/LibLoginSqlForm.h"
#include "database/LibDB.h"
#include "database/LibDBRifiutiServer.h"
#include "database/LibDBUtils.h"
#include "database/LibImpostazioni.h"
#include "framework/LibPrgConf.h"
#include "support/FinestreProva.h"
#include "support/ServerPostgresTest.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Goes unquoted into "create role", where PostgreSQL folds it to lower case, and quoted into the
// comparison with rolname. It has to stay a plain lower-case word: with a capital the look-up
// would miss the existing role and the creation would fail the second time.
const QString RUOLO = QStringLiteral("contabile");
// Stands between single quotes in the SQL of SetUp, so it cannot contain a quote. It also has to
// be a text found nowhere else in the settings file, which one test searches for it.
const QString PASSWORD = QStringLiteral("Segreta-1");

// Replaces the text with key events rather than setText, so the window reacts as it does to
// typing. An empty text leaves the field empty, which the mandatory-field cases use. The field
// must be enabled first, because a disabled widget takes no keys.
void Scrivi(QLineEdit* campo, const QString& testo) {
    campo->selectAll();
    QTest::keyClick(campo, Qt::Key_Delete);
    QTest::keyClicks(campo, testo);
}

} // namespace

// Each test gets its own folder, a freshly reset PrgConf and a new scripted interface, while the
// server and its role are shared. A test hands SuFinestra the steps to do in the window, then
// calls the code that opens it; the steps run while that call is still waiting, and the call
// returns once they have closed the window. Answers to questions are queued on the port before
// they are needed, and what the program showed is read back from it afterwards.
class LoginSQL : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, but TearDown still runs, so it has to cope with an
    // m_ui that was never made.
    void SetUp() override {
        ASSERT_TRUE(m_cartella.isValid());
        auto& server = TServerPostgresTest::Istanza();
        ASSERT_TRUE(server.AvviaPrivato()) << server.Errore().toStdString();
        // "create role" fails on a name that exists, and this runs before each test on the same
        // server, so the block looks in pg_roles first. The two-argument arg fills both places of
        // %1 in one pass.
        ASSERT_TRUE(server.EseguiComeAmministratore(
            QStringLiteral("do $$ begin if not exists (select 1 from pg_roles where rolname = '%1') then "
                           "create role %1 login password '%2'; end if; end $$")
                .arg(RUOLO, PASSWORD)))
            << server.Errore().toStdString();
        // The wrong-password cases depend on this: under trust authentication PostgreSQL would let
        // the role in with any password.
        ASSERT_TRUE(server.RichiediPassword(RUOLO)) << server.Errore().toStdString();
        // Comes before the assignments below, which it would otherwise wipe out.
        AzzeraPrgConf();
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
        PrgConf.Impostazioni.NomeFileSuDisco = m_cartella.filePath(QStringLiteral("Impostazioni_2025.txt"));
        // The settings file is written under the semaphore file of the installation.
        PrgConf.FileSemaforo.NomeFile = m_cartella.filePath(QStringLiteral("semaforo.txt"));
        m_ui = std::make_unique<TUiScriptata>();
    }
    // The login hook and PrgConf are program-wide and outlive the fixture. They are cleared here
    // so that a test that calls RegistraLoginSQLServer or changes the parameters leaves nothing to
    // the next one.
    void TearDown() override {
        LoginSQLServer = nullptr;
        m_ui.reset();
        AzzeraPrgConf();
    }
    static QString ServerGiusto() {
        return QStringLiteral("127.0.0.1:%1\\%2")
            .arg(TServerPostgresTest::Istanza().Porta())
            .arg(TServerPostgresTest::NomeDatabase());
    }
    // Types the server and the login of the database's own accounts.
    static void Compila(QWidget* w, const QString& server, const QString& password) {
        // The order of these steps matters: the tick enables the choice of authentication, and
        // that choice enables the user and password fields. Changing the authentication also
        // empties those two fields, so they are typed last.
        Scrivi(Controllo<QComboBox>(w, QStringLiteral("EditServer"))->lineEdit(), server);
        auto* modifica = Controllo<QCheckBox>(w, QStringLiteral("CheckBoxModificaLogin"));
        // Space toggles the box. Without the check, a second call on the same window would untick
        // it and go back to the workstation's account.
        if (!modifica->isChecked()) QTest::keyClick(modifica, Qt::Key_Space);
        auto* autent = Controllo<QComboBox>(w, QStringLiteral("EditAutent"));
        // Entry 0 is the system's account and entry 1 the server's own accounts, so a single Down
        // from 0 gets there.
        if (autent->currentIndex() != 1) QTest::keyClick(autent, Qt::Key_Down);
        Scrivi(Controllo<QLineEdit>(w, QStringLiteral("EditUsername")), RUOLO);
        Scrivi(Controllo<QLineEdit>(w, QStringLiteral("EditPassword")), password);
    }
    // Looks at messages only; questions are recorded as Domanda and read separately. Call it again
    // after each click, since a reference taken earlier still stands for the earlier message.
    const TRichiestaUi& UltimoMessaggio() { return m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta; }

    // Holds the settings file and the semaphore file, and is deleted with the fixture, so no test
    // reads settings another one wrote.
    QTemporaryDir m_cartella;
    // Records the messages and questions of the program and gives the queued button answers. It is
    // dropped in TearDown, before PrgConf is reset.
    std::unique_ptr<TUiScriptata> m_ui;
};

TEST_F(LoginSQL, LoginGiustoRestituisceIParametri) {
    TDBParams p;
    // Engine and instance start with values the login has to replace, while Database starts with
    // one it has to leave alone. The checks after the window tell the two apart.
    p.Motore = QStringLiteral("SQLITE");
    p.Istanza = QStringLiteral("OSTRANE");
    p.Database = QStringLiteral("Dudadiz");
    // Set inside the steps and checked after the call: without it, a window that never opened
    // would skip the checks in the steps unnoticed.
    bool vista = false;
    SuFinestra(QStringLiteral("LoginSQLForm"), [&](QWidget* w) {
        vista = true;
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Selezione del server"));
        // The workstation's account until the login is changed: nothing to type.
        auto* autent = Controllo<QComboBox>(w, QStringLiteral("EditAutent"));
        EXPECT_FALSE(autent->isEnabled());
        EXPECT_EQ(autent->currentText(), QStringLiteral("Utente del sistema (senza password)"));
        // This engine's words only.
        for (QWidget* figlio : w->findChildren<QWidget*>()) {
            // Gathers whatever wording a child widget can show, including every entry of a combo
            // box and not just the current one. The search runs over all descendants and ignores
            // case.
            QString testi;
            if (auto* c = qobject_cast<QComboBox*>(figlio))
                for (int i = 0; i < c->count(); ++i)
                    testi += c->itemText(i) + u' ';
            if (auto* b = qobject_cast<QAbstractButton*>(figlio)) testi += b->text();
            if (auto* l = qobject_cast<QLabel*>(figlio)) testi += l->text();
            for (const char* estraneo : {"SQL Server", "Windows", "solo istanze", "tutte le istanze"})
                EXPECT_FALSE(testi.contains(QLatin1String(estraneo), Qt::CaseInsensitive))
                    << testi.toStdString();
        }
        EXPECT_FALSE(Controllo<QLineEdit>(w, QStringLiteral("EditUsername"))->isEnabled());
        EXPECT_EQ(Controllo<QLineEdit>(w, QStringLiteral("EditPassword"))->echoMode(), QLineEdit::Password);
        Compila(w, ServerGiusto(), PASSWORD);
        // One Space on a box that starts unticked; SalvaPassword is expected to be true at the
        // end.
        QTest::keyClick(Controllo<QCheckBox>(w, QStringLiteral("CheckBoxSavePassword")), Qt::Key_Space);
        // Taken before Enter, which connects and closes the window.
        Fotografa(w, QStringLiteral("login_sql.png"));
        // Enter anywhere presses "Connetti".
        QTest::keyClick(Controllo<QLineEdit>(w, QStringLiteral("EditPassword")), Qt::Key_Return);
    });
    ASSERT_TRUE(EseguiLoginSQLForm(p));
    EXPECT_TRUE(vista);
    EXPECT_EQ(p.Motore, QStringLiteral("POSTGRESQL"));
    EXPECT_EQ(p.Server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(p.Porta, TServerPostgresTest::Istanza().Porta());
    EXPECT_EQ(p.Istanza, TServerPostgresTest::NomeDatabase());
    EXPECT_EQ(p.Database, QStringLiteral("Dudadiz"));
    EXPECT_TRUE(p.LoginModificato);
    EXPECT_EQ(p.Authentication, QStringLiteral("auServer"));
    EXPECT_EQ(p.Username, RUOLO);
    EXPECT_EQ(p.Password, PASSWORD);
    EXPECT_TRUE(p.SalvaPassword);
    // A right login has to be silent. Whatever was recorded, message or question, fails the test
    // and shows its text.
    for (const TRichiestaRegistrata& r : m_ui->Port().Richieste)
        ADD_FAILURE() << "messaggio inatteso: " << r.Richiesta.Testo.toStdString();
}

// All the failures happen in one window, one after the other, so each case also shows that the
// window is still usable after the previous error. Only "Annulla" at the end closes it.
TEST_F(LoginSQL, ConnessioneFallitaMostraIlMotivoELaFinestraResta) {
    struct TCaso {
        const char* Nome;
        QString Server;
        QString Password;
        QString Motivo; // a piece of the driver's reason
        QString Causa;  // how the message begins after the server's name
    };
    const int chiusa = TServerPostgresTest::PortaChiusa();
    // Without a real port number the address would be malformed, and the case would no longer be
    // about a server that does not answer.
    ASSERT_GT(chiusa, 0);
    // The wrong password expects the role's name as its reason, since the refusal names the user.
    // The missing database has its name both in the cause and in the reason.
    const TCaso casi[] = {
        {"password errata", ServerGiusto(), QStringLiteral("Sbagliata"), RUOLO,
         QStringLiteral("Il server ha rifiutato l'autenticazione")},
        {"porta chiusa", QStringLiteral("127.0.0.1:%1\\iva_test").arg(chiusa), PASSWORD,
         QStringLiteral("non risponde"), QStringLiteral("Il server")},
        {"database mancante",
         QStringLiteral("127.0.0.1:%1\\iva_database_mancante").arg(TServerPostgresTest::Istanza().Porta()),
         PASSWORD, QStringLiteral("iva_database_mancante"),
         QStringLiteral("Il database \"iva_database_mancante\" non esiste")},
    };
    TDBParams p;
    // A recognisable old value: after "Annulla" it must still be there, although the window has by
    // then connected successfully once.
    p.Server = QStringLiteral("server-precedente");
    const TDBParams prima = p;
    bool finito = false;
    SuFinestra(QStringLiteral("LoginSQLForm"), [&](QWidget* w) {
        for (const TCaso& c : casi) {
            SCOPED_TRACE(c.Nome);
            Compila(w, c.Server, c.Password);
            QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("ButtonConnetti")), Qt::LeftButton);
            EXPECT_TRUE(w->isVisible());
            const TRichiestaUi& m = UltimoMessaggio();
            EXPECT_EQ(m.Icona, tmErrore);
            // The heading depends on how far the attempt got: a closed port means no server was
            // reached, while in the other two cases a server answered and refused. Each heading
            // holds the address typed in this case, and the three addresses differ, so a message
            // left over from the previous case would not match.
            const QString server = c.Server;
            // The cause first, in the server's own words.
            const QString titolo = QString::fromLatin1(c.Nome) == QStringLiteral("porta chiusa")
                                       ? QStringLiteral("Impossibile connettersi al server: ") + server
                                       : QStringLiteral("Connessione al database non riuscita (server ") +
                                             server + QStringLiteral(").");
            EXPECT_TRUE(m.Testo.startsWith(titolo + QStringLiteral("\r\n\r\n") + c.Causa))
                << m.Testo.toStdString();
            EXPECT_FALSE(m.Testo.contains(QStringLiteral("SQL Server"))) << m.Testo.toStdString();
            // The heading repeats the typed address, so the names of the databases used here must
            // not contain this word either.
            EXPECT_FALSE(m.Testo.contains(QStringLiteral("istanza"))) << m.Testo.toStdString();
            EXPECT_TRUE(m.Testo.contains(c.Motivo)) << m.Testo.toStdString();
            if (QString::fromLatin1(c.Nome) == QStringLiteral("password errata"))
                Fotografa(w, QStringLiteral("login_sql_errore.png"));
        }
        // The test of a right choice says so and closes nothing.
        Compila(w, ServerGiusto(), PASSWORD);
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("ButtonTestConnessione")), Qt::LeftButton);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(UltimoMessaggio().Testo, QStringLiteral("Test di connessione al server: ") +
                                               ServerGiusto() + QStringLiteral(" avvenuta con successo"));
        // The test of a wrong one shows the reason, and closes nothing either.
        Compila(w, ServerGiusto(), QStringLiteral("Sbagliata"));
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("ButtonTestConnessione")), Qt::LeftButton);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(UltimoMessaggio().Icona, tmErrore);
        // Set only after all the steps above have run, so the check after the call catches a
        // window that closed too early.
        finito = true;
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("ButtonAnnulla")), Qt::LeftButton);
    });
    EXPECT_FALSE(EseguiLoginSQLForm(p));
    EXPECT_TRUE(finito);
    // Neither the failed connections nor the successful test may write into the caller's
    // parameters; only an accepted login does.
    EXPECT_EQ(p.Server, prima.Server);
    EXPECT_EQ(p.Porta, prima.Porta);
    EXPECT_TRUE(p.Username.isEmpty());
}

TEST_F(LoginSQL, ServerCheContieneGiaIDatiChiedePrima) {
    auto& server = TServerPostgresTest::Istanza();
    // An empty schema with this name is enough for the window to take the server as one that holds
    // the data.
    ASSERT_TRUE(server.EseguiComeAmministratore(QStringLiteral("create schema if not exists dudadiz"),
                                                TServerPostgresTest::NomeDatabase()))
        << server.Errore().toStdString();
    // The answers are used in the order they are queued, one for each click on "Connetti": the
    // first click gets "No" and the window stays, the second gets "Si" and the login is accepted.
    m_ui->Port().PremiBottone(1); // No: stay
    m_ui->Port().PremiBottone(0); // Si: go on
    TDBParams p;
    SuFinestra(QStringLiteral("LoginSQLForm"), [&](QWidget* w) {
        Compila(w, ServerGiusto(), PASSWORD);
        auto* connetti = Controllo<QPushButton>(w, QStringLiteral("ButtonConnetti"));
        QTest::mouseClick(connetti, Qt::LeftButton);
        EXPECT_TRUE(w->isVisible());
        QTest::mouseClick(connetti, Qt::LeftButton);
    });
    EXPECT_TRUE(EseguiLoginSQLForm(p));
    // One question per click: the refusal is not remembered, so the second click asks again.
    ASSERT_EQ(m_ui->Port().Conta(TTipoRichiesta::Domanda), 2u);
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Domanda).Richiesta.Testo,
              QStringLiteral("Attenzione: il server scelto è diverso da quello in uso e contiene già i dati "
                             "del programma.\r\n"
                             "Da ora tutti i programmi di questa installazione useranno i suoi dati.\r\n\r\n"
                             "Continuare?"));
    EXPECT_EQ(p.Username, RUOLO);
    // Without "cascade" PostgreSQL drops a schema only when it is empty, as this one is. It has to
    // go because the other logins on this server expect no question, and one of them fails on any
    // request it finds recorded.
    server.EseguiComeAmministratore(QStringLiteral("drop schema if exists dudadiz"),
                                    TServerPostgresTest::NomeDatabase());
}

TEST_F(LoginSQL, CampiObbligatoriEStatoDelLogin) {
    TDBParams p;
    p.Server = QStringLiteral("altro");
    p.Istanza = QStringLiteral("dati");
    p.LoginModificato = true;
    p.Authentication = QStringLiteral("auServer");
    p.Username = QStringLiteral("mario");
    p.Password = QStringLiteral("segreta");
    p.SalvaPassword = true;
    // The server in use differs from the one in p on purpose: the edit box is filled from p, while
    // the narrowed list is built from PrgConf.
    PrgConf.DBParams.Server = QStringLiteral("srv-ufficio");
    PrgConf.DBParams.Istanza = QStringLiteral("OSTRANE");
    SuFinestra(QStringLiteral("LoginSQLForm"), [&](QWidget* w) {
        auto* server = Controllo<QComboBox>(w, QStringLiteral("EditServer"));
        auto* modifica = Controllo<QCheckBox>(w, QStringLiteral("CheckBoxModificaLogin"));
        auto* autent = Controllo<QComboBox>(w, QStringLiteral("EditAutent"));
        auto* utente = Controllo<QLineEdit>(w, QStringLiteral("EditUsername"));
        auto* password = Controllo<QLineEdit>(w, QStringLiteral("EditPassword"));
        auto* salva = Controllo<QCheckBox>(w, QStringLiteral("CheckBoxSavePassword"));
        auto* istanze = Controllo<QCheckBox>(w, QStringLiteral("CheckBoxSoloDatabasePredefinito"));
        auto* connetti = Controllo<QPushButton>(w, QStringLiteral("ButtonConnetti"));
        // What the parameters hold.
        EXPECT_EQ(server->currentText(), QStringLiteral("altro\\dati"));
        EXPECT_TRUE(modifica->isChecked());
        EXPECT_EQ(autent->currentIndex(), 1);
        EXPECT_EQ(utente->text(), QStringLiteral("mario"));
        EXPECT_EQ(password->text(), QStringLiteral("segreta"));
        EXPECT_TRUE(salva->isChecked());
        EXPECT_TRUE(utente->isEnabled());
        // Keyboard focus depends on the window being activated, which a test platform may not
        // grant, so being the default button is accepted as well.
        EXPECT_TRUE(connetti->hasFocus() || connetti->isDefault());
        // The list: only the instances of the installation's word, then all.
        EXPECT_TRUE(istanze->isChecked());
        EXPECT_EQ(istanze->text(),
                  QStringLiteral("Elenca solo i server con l'istanza predefinita del programma"));
        // The entries are read with the list open, so they are the ones a user would see, whether
        // they are filled in then or earlier.
        server->showPopup();
        QStringList voci;
        for (int i = 0; i < server->count(); ++i)
            voci << server->itemText(i);
        server->hidePopup();
        EXPECT_EQ(voci, (QStringList{QStringLiteral("srv-ufficio\\OSTRANE"),
                                     QStringLiteral("localhost\\OSTRANE")}));
        QTest::keyClick(istanze, Qt::Key_Space);
        EXPECT_EQ(istanze->text(), QStringLiteral("Elenca i server di ogni istanza"));
        server->showPopup();
        // One more than the narrowed list, which had two.
        EXPECT_EQ(server->count(), 3);
        server->hidePopup();
        // Opening and refilling the list must not replace the server already in the box.
        EXPECT_EQ(server->currentText(), QStringLiteral("altro\\dati"));
        // Windows authentication: nothing to type; back to the server's
        // accounts: user and password to type again.
        QTest::keyClick(autent, Qt::Key_Up);
        EXPECT_FALSE(utente->isEnabled());
        EXPECT_FALSE(password->isEnabled());
        QTest::keyClick(autent, Qt::Key_Down);
        EXPECT_TRUE(utente->isEnabled());
        // The user was "mario" a moment ago: going through the system's account drops the typed
        // login instead of keeping it hidden.
        EXPECT_TRUE(utente->text().isEmpty());
        EXPECT_TRUE(password->text().isEmpty());
        // The checks, each leaving the window open with the focus on its field.
        struct TCaso {
            QString Server;
            QString Utente;
            QString Password;
            QString Messaggio;
            QWidget* Campo;
        };
        // Each case leaves just one field blank, so the message can only come from that field. A
        // server made of spaces counts as blank.
        const TCaso casi[] = {
            {QStringLiteral("   "), QStringLiteral("u"), QStringLiteral("p"),
             QStringLiteral("Server non selezionato"), server},
            {ServerGiusto(), QString(), QStringLiteral("p"), QStringLiteral("Nome utente non inserito"),
             utente},
            {ServerGiusto(), QStringLiteral("u"), QString(), QStringLiteral("Password non inserita"),
             password},
        };
        for (const TCaso& c : casi) {
            SCOPED_TRACE(c.Messaggio.toStdString());
            // Typed field by field, since Compila would always put in RUOLO. The authentication is
            // already on the server's accounts, from the Down above.
            Scrivi(server->lineEdit(), c.Server);
            Scrivi(utente, c.Utente);
            Scrivi(password, c.Password);
            QTest::mouseClick(connetti, Qt::LeftButton);
            EXPECT_EQ(UltimoMessaggio().Testo, c.Messaggio);
            EXPECT_EQ(UltimoMessaggio().Icona, tmInformazione);
            EXPECT_TRUE(w->isVisible());
            // The server box is an editable combo, so the focus is on the line edit inside it; the
            // user and password fields take it themselves.
            EXPECT_TRUE(w->focusWidget() == c.Campo || c.Campo->isAncestorOf(w->focusWidget()));
        }
        // The workstation's account: nothing checked, nothing to type.
        QTest::keyClick(modifica, Qt::Key_Space);
        EXPECT_FALSE(autent->isEnabled());
        EXPECT_EQ(autent->currentIndex(), 0);
        EXPECT_TRUE(utente->text().isEmpty());
        QTest::keyClick(modifica, Qt::Key_Space);
        // Ticked again on parameters that had a login: that login comes back.
        EXPECT_EQ(utente->text(), QStringLiteral("mario"));
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("ButtonAnnulla")), Qt::LeftButton);
    });
    EXPECT_FALSE(EseguiLoginSQLForm(p));
    // The fields were emptied and retyped several times, yet after "Annulla" the caller still has
    // its own login.
    EXPECT_EQ(p.Username, QStringLiteral("mario"));
}

// The counterpart of the ticking in the previous test: there p had a login to bring back, here it
// has none, so the box opens the choice but stays on the system's account with both fields empty.
TEST_F(LoginSQL, TiccareModificaSuParametriSenzaLoginPassaAWindows) {
    TDBParams p;
    p.Server = QStringLiteral("altro");
    SuFinestra(QStringLiteral("LoginSQLForm"), [&](QWidget* w) {
        auto* modifica = Controllo<QCheckBox>(w, QStringLiteral("CheckBoxModificaLogin"));
        auto* autent = Controllo<QComboBox>(w, QStringLiteral("EditAutent"));
        EXPECT_FALSE(modifica->isChecked());
        QTest::keyClick(modifica, Qt::Key_Space);
        EXPECT_TRUE(autent->isEnabled());
        EXPECT_EQ(autent->currentIndex(), 0);
        EXPECT_TRUE(Controllo<QLineEdit>(w, QStringLiteral("EditUsername"))->text().isEmpty());
        EXPECT_TRUE(Controllo<QLineEdit>(w, QStringLiteral("EditPassword"))->text().isEmpty());
        // Esc is "Annulla".
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_FALSE(EseguiLoginSQLForm(p));
}

TEST_F(LoginSQL, LElencoRistrettoNominaEFiltraIlDatabaseInUso) {
    // An office's server keeps the data in "iva2025": the box names that
    // database, and the narrowed list keeps that database's servers only.
    TDBParams p;
    // "archivio" appears neither in the label nor in the narrowed list, which shows that both
    // follow PrgConf and not the parameters being edited.
    p.Server = QStringLiteral("altro");
    p.Istanza = QStringLiteral("archivio");
    PrgConf.DBParams.Server = QStringLiteral("srv-ufficio");
    PrgConf.DBParams.Istanza = QStringLiteral("iva2025");
    SuFinestra(QStringLiteral("LoginSQLForm"), [&](QWidget* w) {
        auto* server = Controllo<QComboBox>(w, QStringLiteral("EditServer"));
        auto* istanze = Controllo<QCheckBox>(w, QStringLiteral("CheckBoxSoloDatabasePredefinito"));
        // Compare the test with OSTRANE, where the label speaks of the program's default instance
        // without naming it.
        EXPECT_EQ(istanze->text(), QStringLiteral("Elenca solo i server con l'istanza: iva2025"));
        server->showPopup();
        QStringList voci;
        for (int i = 0; i < server->count(); ++i)
            voci << server->itemText(i);
        server->hidePopup();
        EXPECT_EQ(voci, (QStringList{QStringLiteral("srv-ufficio\\iva2025"),
                                     QStringLiteral("localhost\\iva2025")}));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_FALSE(EseguiLoginSQLForm(p));
}

TEST_F(LoginSQL, LAvvioScriveLeImpostazioniCheLaFinestraRestituisce) {
    auto& server = TServerPostgresTest::Istanza();
    PrgConf.DBParams = server.Parametri();
    // The parameters are good except for the port, so the only thing wrong at start-up is that
    // nobody answers there.
    PrgConf.DBParams.Porta = TServerPostgresTest::PortaChiusa();
    // Makes the window available to the server check, which reaches it through the registered hook
    // and not by a direct call. It comes before CheckConnessioneAlServer, which needs the hook to
    // offer the choice.
    RegistraLoginSQLServer();
    // The cause comes first; the server's choice is asked for from there.
    m_ui->Port().PremiBottone(1);
    SuFinestra(QStringLiteral("LoginSQLForm"), [&](QWidget* w) {
        Compila(w, ServerGiusto(), PASSWORD);
        QTest::keyClick(Controllo<QCheckBox>(w, QStringLiteral("CheckBoxSavePassword")), Qt::Key_Space);
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("ButtonConnetti")), Qt::LeftButton);
    });
    // Returns true only after the whole path: failed connection, question, button 1, window, new
    // login. The parameters in PrgConf are by then the ones from the window.
    ASSERT_TRUE(CheckConnessioneAlServer());
    const TRichiestaUi& causa = m_ui->Port().Ultima(TTipoRichiesta::Domanda).Richiesta;
    EXPECT_TRUE(causa.Testo.contains(QStringLiteral("non risponde"))) << causa.Testo.toStdString();
    ASSERT_EQ(causa.Bottoni.size(), 3u);
    EXPECT_EQ(causa.Bottoni[1].Caption, QStringLiteral("Selezione del server"));
    EXPECT_EQ(PrgConf.DBParams.Porta, server.Porta());
    QFile f(PrgConf.Impostazioni.NomeFileSuDisco);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString testo = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(testo.contains(QStringLiteral("[Database]")));
    EXPECT_TRUE(testo.contains(QStringLiteral("Server=127.0.0.1")));
    EXPECT_TRUE(testo.contains(QStringLiteral("Authentication=auServer")));
    EXPECT_TRUE(testo.contains(QStringLiteral("Username=") + RUOLO));
    // The password was asked to be saved, so the file does hold it, but not in readable form. The
    // reading below shows that it can still be recovered.
    EXPECT_FALSE(testo.contains(PASSWORD)) << "password in chiaro nel file";
    // What the next start reads back.
    TDBParams letti;
    // Read into new parameters, so a value missing from the file cannot pass thanks to one already
    // in memory.
    ASSERT_TRUE(CaricaParametriDatabase(letti));
    EXPECT_EQ(letti.Server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(letti.Porta, server.Porta());
    EXPECT_EQ(letti.Istanza, TServerPostgresTest::NomeDatabase());
    EXPECT_TRUE(letti.LoginModificato);
    EXPECT_EQ(letti.Username, RUOLO);
    EXPECT_EQ(letti.Password, PASSWORD);
    EXPECT_TRUE(letti.SalvaPassword);
}

// The password changed on the server while the program works: the next step
// says that the server refused it and "Accedi" opens this window, where the
// new one is typed; the work goes on with it, the settings keep it, and the
// refused password reached the server once.
TEST_F(LoginSQL, UnaPasswordCambiataSulServerSiDaNellaFinestraDuranteIlLavoro) {
    auto& server = TServerPostgresTest::Istanza();
    // The refusals are remembered outside the fixture, and the wrong-password test uses this same
    // role. The count of tries below has to start from a clean memory.
    AccessiRifiutati::Dimentica();
    const QString nuova = QStringLiteral("Nuova-2");
    PrgConf.DBParams = server.Parametri();
    PrgConf.DBParams.LoginModificato = true;
    PrgConf.DBParams.Authentication = QStringLiteral("auServer");
    PrgConf.DBParams.Username = RUOLO;
    PrgConf.DBParams.Password = PASSWORD;
    PrgConf.DBParams.SalvaPassword = true;
    // The old password is saved first, so finding the new one in the file at the end proves that
    // it was replaced.
    ASSERT_TRUE(SalvaParametriDatabase(PrgConf.DBParams));
    RegistraLoginSQLServer();
    // As the server's preparation leaves it for the program's role.
    ASSERT_TRUE(server.EseguiComeAmministratore(QStringLiteral("create extension if not exists citext"),
                                                TServerPostgresTest::NomeDatabase()));
    TUniDB* sessione = CreaConnessioneSQLServer(PrgConf.DBParams);
    ASSERT_NE(sessione, nullptr);
    // Counts the refusals the server itself logged, so a retry the program does not show is seen
    // too. An unreadable log gives -1, which the check below tells apart from a log with no
    // refusals.
    const auto rifiutati = [&server] {
        QFile log(server.FileLog());
        return log.open(QIODevice::ReadOnly) ? log.readAll().count("password authentication failed") : -1;
    };
    // Other tests may already have left refusals in the log, so only the difference counts: 3
    // before and 4 after means one.
    const qsizetype prima = rifiutati();
    ASSERT_GE(prima, 0);
    ASSERT_TRUE(
        server.EseguiComeAmministratore(QStringLiteral("alter role %1 password '%2'").arg(RUOLO, nuova)));
    // PostgreSQL checks a password only when a connection is made, so the open session would carry
    // on after the change. Ending it forces a new login; the password is changed first, or the old
    // one could still get in.
    ASSERT_TRUE(server.EseguiComeAmministratore(
        QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where usename = '%1'")
            .arg(RUOLO)));

    m_ui->Port().PremiBottone(0); // "Accedi"
    bool vista = false;
    SuFinestra(QStringLiteral("LoginSQLForm"), [&](QWidget* w) {
        vista = true;
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Selezione del server"));
        Compila(w, ServerGiusto(), nuova);
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("ButtonConnetti")), Qt::LeftButton);
    });
    // The statement that found the connection gone is not run again by
    // itself (it may have run): the user repeats it, on the new login.
    sessione->EseguiSQL(QStringLiteral("select 1"), QStringLiteral("Prova"), false);
    EXPECT_TRUE(sessione->EseguiSQL(QStringLiteral("select 1"), QStringLiteral("Prova"), true));
    EXPECT_TRUE(vista);
    // A single question for both statements: once the new password is accepted, the repeated one
    // runs without asking.
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Domanda), 1u);
    const TRichiestaUi& d = m_ui->Port().Ultima(TTipoRichiesta::Domanda).Richiesta;
    EXPECT_TRUE(
        d.Testo.startsWith(QStringLiteral("Il server ha rifiutato la password dell'utente \"") + RUOLO))
        << d.Testo.toStdString();
    ASSERT_EQ(d.Bottoni.size(), 2u);
    EXPECT_EQ(d.Bottoni[0].Caption, QStringLiteral("Accedi"));
    EXPECT_EQ(d.Bottoni[1].Caption, QStringLiteral("Annulla"));
    // A difference of 2 would mean that the old password was sent again after the refusal. The
    // login with the new password adds nothing to the count.
    EXPECT_EQ(rifiutati() - prima, 1) << "the one try that found the password changed";
    ChiudiConnessioneSQLServer(sessione);
    TDBParams letti;
    ASSERT_TRUE(CaricaParametriDatabase(letti));
    EXPECT_EQ(letti.Username, RUOLO);
    EXPECT_EQ(letti.Password, nuova);
    // The running program has to use the new password as well as the file, or its next connection
    // would again send the refused one.
    EXPECT_EQ(PrgConf.DBParams.Password, nuova);
}
