// The user accounts on both engines: passwords kept only as salted digests
// of the password as typed (older rows still recognised without regard to
// case); expiry of standard accounts (none
// without a date); a table of another layout renamed aside with its rows;
// names with quotes bound; the login, account and manager windows driven as
// a user drives them, the manager asking for an administrator only when one
// exists.

#include "FixtureAdmin.h"

#include "ChiaveAssistenzaProva.h"
#include "admin/LibAccounts.h"
#include "admin/LibAccountsForm.h"
#include "admin/LibValidazione.h"
#include "database/LibDB.h"
#include "database/LibDBTabelle.h"
#include "framework/LibPrgConf.h"
#include "framework/LibStringUtils.h"
#include "support/FinestreProva.h"
#include "support/IstruzioniProva.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPasswordDigestor>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// Gives today's date shifted by the given number of days, as text: Oggi(-1) is yesterday and
// Oggi(90) is ninety days ahead. DataToStr makes the text, so the result can be stored in an
// account and compared directly with what a date box shows.
QString Oggi(int giorni) {
    return DataToStr(QDate::currentDate().addDays(giorni));
}

// Builds a record in memory; nothing reaches the database until SalvaAccount gets it. Password
// expiry is switched off here, so with the default scadenza an account has no expiry of either
// kind, and a test that needs a password date must set both fields itself.
TAccountData Account(const QString& nome, int tipo, const QString& password,
                     const QString& scadenza = QString()) {
    TAccountData d;
    d.NomeAccount = nome;
    d.Tipo = tipo;
    d.Password = password;
    d.DataScadenzaAccount = scadenza;
    d.DisabilitaScadenzaPassword = 1;
    d.DirittiDiStampa = 1;
    d.Descrizione = QStringLiteral("Descrizione di ") + nome;
    return d;
}

// Replaces the field's content through key events rather than setText, so the limits on typing
// apply: "ab12/x" sent to a date box leaves "12/", and a 17th character does not enter a password
// box.
void Scrivi(QLineEdit* campo, const QString& testo) {
    campo->selectAll();
    // The explicit Delete matters when testo is empty: keyClicks then sends nothing, and the old
    // text would stay in the field, merely selected.
    QTest::keyClick(campo, Qt::Key_Delete);
    QTest::keyClicks(campo, testo);
}

// Collects the texts of one top-level row, column by column. A row number past the end gives a
// null item and so an empty list, which makes a comparison fail instead of crashing; callers that
// want one cell use value() for the same reason.
QStringList Riga(QTreeWidget* albero, int n) {
    QStringList r;
    const QTreeWidgetItem* item = albero->topLevelItem(n);
    for (int c = 0; item && c < albero->columnCount(); ++c)
        r << item->text(c);
    return r;
}

} // namespace

// Fixture for the tests that need a database: the parameter is the engine's name, so a TEST_P body
// runs once on SQLite and once on PostgreSQL and must hold on both.
class Accounts : public AdminDB {
protected:
    // A fatal failure in the base SetUp would return from that function alone. The macro stops
    // here as well, so the accounts table is not created on a setup that did not complete.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AdminDB::SetUp());
        ASSERT_TRUE(CreaTabellaAccounts());
    }
    // Reads the stored "psw" column directly, going round the account functions under test. The
    // name is pasted into the SQL text, so pass one without quotes, spelled as it is stored; with
    // no matching row the result is an empty string.
    QString Psw(const QString& nome) {
        return ColonnaProva(QStringLiteral("select psw from tbl_accounts where key1 = '%1'").arg(nome))
            .value(0);
    }
    // Texts of the requests recorded by the test port since Richieste was last cleared, questions
    // and inputs included. A test that expects an exact list must clear Richieste first if earlier
    // steps left something there.
    QStringList Messaggi() const {
        QStringList l;
        for (const TRichiestaRegistrata& r : m_ui->Port().Richieste)
            l << r.Richiesta.Testo;
        return l;
    }
};

// The key derivation test further down is a plain TEST, so it is outside this suite and runs once,
// without a database.
INSTANTIATE_TEST_SUITE_P(Motori, Accounts, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// Two accounts share one password so that the effect of the salt shows. The digest is read from
// "psw" and the salt from "reserved".
TEST_P(Accounts, PasswordConservataSoloComeImprontaConSale) {
    ASSERT_TRUE(
        SalvaAccount(Account(QStringLiteral("rossi"), ACCOUNT_STANDARD, QStringLiteral("SEGRETA16CARATTE"))));
    ASSERT_TRUE(
        SalvaAccount(Account(QStringLiteral("verdi"), ACCOUNT_STANDARD, QStringLiteral("SEGRETA16CARATTE"))));
    const QString a = Psw(QStringLiteral("rossi"));
    const QString b = Psw(QStringLiteral("verdi"));
    EXPECT_TRUE(a.startsWith(QStringLiteral("2$"))) << a.toStdString();
    // The prefix takes 2 characters and a 21-byte digest takes 28 in base64 (3 bytes become 4
    // characters, with no padding left over): 30 in all.
    EXPECT_EQ(a.size(), 30);
    EXPECT_FALSE(a.contains(QStringLiteral("SEGRETA"), Qt::CaseInsensitive));
    // The same password gives another digest for another account; the salt
    // beside it is 16 bytes.
    EXPECT_NE(a, b);
    const QString sale =
        ColonnaProva(QStringLiteral("select reserved from tbl_accounts where key1 = 'rossi'")).value(0);
    ASSERT_TRUE(sale.startsWith(QStringLiteral("s$"))) << sale.toStdString();
    // mid(2) drops the "s$" marker before decoding. Sixteen bytes need 22 base64 characters once
    // the trailing "=" signs are left out.
    EXPECT_EQ(QByteArray::fromBase64(sale.mid(2).toLatin1(),
                                     QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals)
                  .size(),
              16);
    struct TCaso {
        const char* Password;
        bool Giusta;
    };
    // The wrong passwords include the right one in lower case and the right one without its last
    // letter, so a comparison that folds case or cuts the text short would be noticed.
    const TCaso casi[] = {{"SEGRETA16CARATTE", true},
                          {"segreta16caratte", false},
                          {"SEGRETA16CARATT", false},
                          {"", false},
                          {"altra-password", false}};
    // The account is stored as "rossi" and asked for as "ROSSI": names are matched without regard
    // to case, passwords are not.
    for (const TCaso& c : casi)
        EXPECT_EQ(VerificaPasswordAccount(QStringLiteral("ROSSI"), QString::fromLatin1(c.Password)), c.Giusta)
            << c.Password;
    TAccountData letto;
    ASSERT_TRUE(LeggiAccount(QStringLiteral("Rossi"), letto));
    EXPECT_EQ(letto.NomeAccount, QStringLiteral("rossi"));
    // Reading an account leaves Password empty. SalvaAccount takes an empty password as "keep the
    // stored one", so a record can be read, changed and saved back without losing the login.
    EXPECT_TRUE(letto.Password.isEmpty());
    EXPECT_EQ(letto.Descrizione, QStringLiteral("Descrizione di rossi"));
    // Saved again without a new password: the digest stays.
    letto.Descrizione = QStringLiteral("cambiata");
    ASSERT_TRUE(SalvaAccount(letto));
    // Equality with the first digest shows that it was not computed again, even from the same
    // password; the login that follows shows that the salt still matches it.
    EXPECT_EQ(Psw(QStringLiteral("rossi")), a);
    EXPECT_TRUE(VerificaPasswordAccount(QStringLiteral("rossi"), QStringLiteral("SEGRETA16CARATTE")));
}

// The key derivation gives the published vectors and the network library's
// own result byte for byte: the digests stored so far keep verifying.
TEST(DerivazioneChiave, Pbkdf2Sha256ComeIlRiferimento) {
    // RFC 7914, section 11.
    EXPECT_EQ(DerivaChiavePbkdf2Sha256("passwd", "salt", 1, 64).toHex(),
              QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
    struct Caso {
        QByteArray Password, Sale;
        int Iterazioni, Lunghezza;
    };
    // The lengths cover both sides of the 32-byte block: 70 bytes take two whole blocks and 6
    // bytes of a third, while 1, 15 and 21 are cut from the first. The last case also has an empty
    // salt.
    const Caso casi[] = {
        {"SEGRETA16CARATTE", "0123456789abcdef", 20000, 21}, // the current form
        {"VECCHIA99", "abcdef", 20000, 15},                  // the previous form
        {"", "sale", 3, 32},                                 // an empty password
        {"lunga", "sale", 2, 70},                            // more than one block
        {"x", "", 1, 1},
    };
    // Both functions get identical arguments, and the whole result is compared. A difference here
    // would mean that digests already stored no longer match their passwords.
    for (const Caso& c : casi)
        EXPECT_EQ(DerivaChiavePbkdf2Sha256(c.Password, c.Sale, c.Iterazioni, c.Lunghezza),
                  QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, c.Password, c.Sale,
                                                     c.Iterazioni, c.Lunghezza))
            << c.Password.toStdString() << " " << c.Lunghezza;
    // Zero iterations or zero length give an empty result, so a caller can tell these arguments
    // from a real key by its size.
    EXPECT_TRUE(DerivaChiavePbkdf2Sha256("p", "s", 0, 16).isEmpty());
    EXPECT_TRUE(DerivaChiavePbkdf2Sha256("p", "s", 1, 0).isEmpty());
}

// A digest of the previous form (upper-case password, 6-byte salt inside
// "psw") still lets its user in, in any case, and becomes the current form
// at that login, case-sensitive from then on.
TEST_P(Accounts, ImprontaDellaVersionePrecedenteRiconosciutaEAggiornata) {
    const QByteArray sale("abcdef");
    // The digest comes from Qt's function, not from the program's own, so the stored row does not
    // depend on the code being tested.
    const QByteArray digest =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "VECCHIA99", sale, 20000, 15);
    // Salt and digest are joined, salt first, and encoded together: 6 + 15 bytes make 21, hence 28
    // characters, and with "1$" the text is 30 long, the same as the current form.
    const QString v1 =
        QStringLiteral("1$") +
        QString::fromLatin1(
            (sale + digest).toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
    // The row is inserted by SQL because SalvaAccount would write the current form. "reserved" is
    // left unset: here the salt travels inside "psw".
    Esegui(QStringLiteral("insert into tbl_accounts (key1, tipoaccount, psw) values ('prima', 0, '%1')")
               .arg(v1));
    EXPECT_FALSE(VerificaPasswordAccount(QStringLiteral("prima"), QStringLiteral("vecchia98")));
    // A failed attempt must not convert the row, or the mistyped password would become the valid
    // one.
    EXPECT_EQ(Psw(QStringLiteral("prima")), v1);
    // "Vecchia99" matches because this form compares in upper case. The same successful check then
    // stores a new digest of the text exactly as typed.
    EXPECT_TRUE(VerificaPasswordAccount(QStringLiteral("prima"), QStringLiteral("Vecchia99")));
    EXPECT_TRUE(Psw(QStringLiteral("prima")).startsWith(QStringLiteral("2$")));
    EXPECT_TRUE(VerificaPasswordAccount(QStringLiteral("prima"), QStringLiteral("Vecchia99")));
    // The upper-case spelling, from which the old digest was made, is refused now that the row has
    // been converted to the mixed-case one.
    EXPECT_FALSE(VerificaPasswordAccount(QStringLiteral("prima"), QStringLiteral("VECCHIA99")));
}

// Here "psw" holds the output of CodificaStringa, with no digest and no "2$" in front. The first
// right password, in either case, lets the user in and replaces that text with a current digest; a
// wrong one leaves it there.
TEST_P(Accounts, PasswordDiUnaVecchiaInstallazioneRiconosciutaERicifrata) {
    Esegui(QStringLiteral("insert into tbl_accounts (key1, tipoaccount, psw) values ('storico', 0, '%1')")
               .arg(CodificaStringa(QStringLiteral("VECCHIA1"))));
    EXPECT_FALSE(VerificaPasswordAccount(QStringLiteral("storico"), QStringLiteral("vecchia2")));
    EXPECT_FALSE(Psw(QStringLiteral("storico")).startsWith(QStringLiteral("2$")));
    EXPECT_TRUE(VerificaPasswordAccount(QStringLiteral("storico"), QStringLiteral("vecchia1")));
    EXPECT_TRUE(Psw(QStringLiteral("storico")).startsWith(QStringLiteral("2$")));
    // Digested as typed at that login.
    EXPECT_TRUE(VerificaPasswordAccount(QStringLiteral("storico"), QStringLiteral("vecchia1")));
    EXPECT_FALSE(VerificaPasswordAccount(QStringLiteral("storico"), QStringLiteral("VECCHIA1")));
}

TEST_P(Accounts, ScadenzaSoloPerAccountStandardConData) {
    struct TCaso {
        const char* Nome;
        int Tipo;
        QString Scadenza;
        bool Scaduto;
    };
    // The expiry date itself already counts as expired: with today's date the account is refused,
    // with tomorrow's it still works. The administrator has yesterday's date and is not expired,
    // so the type decides before the date does.
    const TCaso casi[] = {
        {"senza_data", ACCOUNT_STANDARD, QString(), false},
        {"ieri", ACCOUNT_STANDARD, Oggi(-1), true},
        {"oggi", ACCOUNT_STANDARD, Oggi(0), true},
        {"domani", ACCOUNT_STANDARD, Oggi(1), false},
        {"admin_ieri", ACCOUNT_AMMINISTRATORE, Oggi(-1), false},
    };
    for (const TCaso& c : casi)
        ASSERT_TRUE(SalvaAccount(
            Account(QString::fromLatin1(c.Nome), c.Tipo, QStringLiteral("PASSWORD"), c.Scadenza)));
    for (const TCaso& c : casi)
        EXPECT_EQ(IsAccountScaduto(QString::fromLatin1(c.Nome)), c.Scaduto) << c.Nome;
    // An empty or unknown name is reported as not expired rather than as an error; whether the
    // account exists has to be checked separately.
    EXPECT_FALSE(IsAccountScaduto(QString()));
    EXPECT_FALSE(IsAccountScaduto(QStringLiteral("inesistente")));
}

TEST_P(Accounts, NomiConApiciLegatiEConteggi) {
    // The single quote would end a literal, and the double quote and the semicolon would upset a
    // statement built by joining text. The name must go through save, search, rename and delete as
    // plain data.
    const QString strano = QStringLiteral("d'Amico\"; drop");
    ASSERT_TRUE(SalvaAccount(Account(strano, ACCOUNT_STANDARD, QStringLiteral("PASSWORD"))));
    ASSERT_TRUE(
        SalvaAccount(Account(QStringLiteral("capo"), ACCOUNT_AMMINISTRATORE, QStringLiteral("PASSWORD"))));
    EXPECT_TRUE(EsisteAccount(strano));
    EXPECT_TRUE(EsisteAccount(QStringLiteral("D'AMICO\"; DROP")));
    EXPECT_EQ(GetNumeroAmministratori(), 1);
    EXPECT_EQ(GetTipoAccount(strano), ACCOUNT_STANDARD);
    // The old name is given in upper case and still finds its row. The login under the new name
    // then shows that the stored digest stays valid after a rename.
    ASSERT_TRUE(RinominaAccount(QStringLiteral("D'AMICO\"; DROP"), QStringLiteral("o'neil")));
    EXPECT_FALSE(EsisteAccount(strano));
    EXPECT_TRUE(VerificaPasswordAccount(QStringLiteral("o'neil"), QStringLiteral("PASSWORD")));
    const auto lista = GetListaAccounts();
    ASSERT_TRUE(lista);
    // Two rows, as before the rename: the row was changed in place and no copy was left behind.
    EXPECT_EQ(lista->size(), 2);
    ASSERT_TRUE(CancellaAccount(QStringLiteral("O'NEIL")));
    EXPECT_FALSE(EsisteAccount(QStringLiteral("o'neil")));
    // Another table of the database is still there, a sign that no part of the odd names ran as
    // SQL.
    EXPECT_TRUE(EsisteTabella(QStringLiteral("contribuenti"), false));
    // A type outside the two gives no rights.
    Esegui(QStringLiteral("update tbl_accounts set tipoaccount = 7 where key1 = 'capo'"));
    // An unknown type gives -1, which differs from both account types, and the row drops out of
    // the administrators' count. Code that asks for the type must expect this third result.
    EXPECT_EQ(GetTipoAccount(QStringLiteral("capo")), -1);
    EXPECT_EQ(GetNumeroAmministratori(), 0);
}

TEST_P(Accounts, TabellaDiAltraStrutturaMessaDaParteConIsuoiAccount) {
    // SetUp has already made the table with the right layout, so it is replaced by one with two
    // columns and a row that has to survive.
    Esegui(QStringLiteral("drop table tbl_accounts"));
    Esegui(QStringLiteral("create table tbl_accounts (key1 varchar(20), psw varchar(30))"));
    Esegui(QStringLiteral("insert into tbl_accounts values ('vecchio', 'xyz')"));
    ASSERT_TRUE(CreaTabellaAccounts());
    EXPECT_EQ(ColonnaProva(QStringLiteral("select count(*) from tbl_accounts")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(GetListaNomeCampi(TBL_ACCOUNTS)->size(), 10);
    // The table put aside has a suffix that the test does not know, so it is looked for by its
    // prefix. Without the assertion after the loop, a missing table would show up as a malformed
    // query.
    QString accanto;
    for (const QString& t : UniDB->GetListaTabelle())
        if (t.startsWith(QStringLiteral("tbl_accounts_"), Qt::CaseInsensitive)) accanto = t;
    ASSERT_FALSE(accanto.isEmpty());
    EXPECT_EQ(ColonnaProva(QStringLiteral("select key1 from ") + accanto),
              QStringList{QStringLiteral("vecchio")});
    // The right layout is left as it is.
    ASSERT_TRUE(SalvaAccount(Account(QStringLiteral("nuovo"), ACCOUNT_STANDARD, QStringLiteral("PASSWORD"))));
    // The second call finds the expected layout and does nothing: had it set the table aside
    // again, "nuovo" would no longer be found.
    ASSERT_TRUE(CreaTabellaAccounts());
    EXPECT_TRUE(EsisteAccount(QStringLiteral("nuovo")));
}

TEST_P(Accounts, LoginRifiutaScadutiPasswordErrateENomiSconosciuti) {
    ASSERT_TRUE(
        SalvaAccount(Account(QStringLiteral("bianchi"), ACCOUNT_STANDARD, QStringLiteral("giusta1"))));
    ASSERT_TRUE(SalvaAccount(
        Account(QStringLiteral("scaduto"), ACCOUNT_STANDARD, QStringLiteral("giusta1"), Oggi(-3))));
    struct TCaso {
        const char* Nome;
        const char* Password;
        const char* Messaggio; // nullptr: accepted
    };
    const TCaso casi[] = {
        {"scaduto", "giusta1", "Account scaduto"},
        {"", "giusta1", "Nome account non assegnato"},
        {"bianchi", "sbagliata", "Password non valida"},
        // The password is checked as typed.
        {"bianchi", "GIUSTA1", "Password non valida"},
        {"nessuno", "giusta1", "Nome account non trovato"},
        {"bianchi", "giusta1", nullptr},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        m_ui->Port().Richieste.clear();
        bool passwordAttiva = true;
        // The handler is registered before AccountLoginForm is called, because that call does not
        // return until the window is closed; the handler works on the window in the meantime.
        SuFinestra(QStringLiteral("AccountLoginForm"), [&](QWidget* w) {
            auto* nome = Controllo<QComboBox>(w, QStringLiteral("ComboNomeAccount"));
            // Both accounts are offered, the expired one included: the refusal comes after the
            // choice, not by hiding the name.
            EXPECT_EQ(nome->count(), 2);
            EXPECT_FALSE(Controllo<QPushButton>(w, QStringLiteral("BtnGestione"))->isVisible());
            auto* password = Controllo<QLineEdit>(w, QStringLiteral("EditPassword"));
            Scrivi(nome->lineEdit(), QString::fromLatin1(c.Nome));
            // Read after the name is typed, because the name decides whether the box accepts a
            // password, and kept in an outer variable because the window is gone when it is
            // checked.
            passwordAttiva = password->isEnabled();
            if (password->isEnabled()) Scrivi(password, QString::fromLatin1(c.Password));
            if (QString::fromLatin1(c.Nome) == u"scaduto") Fotografa(w, QStringLiteral("account_login.png"));
            QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("BtnConferma")), Qt::LeftButton);
            // A refused login leaves the window open for another try, so the handler has to close
            // it or AccountLoginForm would keep waiting. An accepted one closes it by itself.
            if (c.Messaggio) {
                EXPECT_TRUE(w->isVisible());
                w->close();
            }
        });
        QString risultato;
        EXPECT_EQ(AccountLoginForm(QString(), false, risultato), c.Messaggio == nullptr);
        if (c.Messaggio) {
            EXPECT_EQ(Messaggi(), QStringList{QString::fromUtf8(c.Messaggio)});
            EXPECT_TRUE(risultato.isEmpty());
        } else {
            EXPECT_TRUE(Messaggi().isEmpty());
            EXPECT_EQ(risultato, QStringLiteral("bianchi"));
        }
        // The password box is disabled for the expired account alone; an empty or unknown name
        // leaves it enabled, and the refusal comes at the confirm button.
        EXPECT_EQ(passwordAttiva, QString::fromLatin1(c.Nome) != u"scaduto");
    }
}

TEST_P(Accounts, GestoreSenzaAmministratoriSiApreSenzaLogin) {
    ASSERT_TRUE(
        SalvaAccount(Account(QStringLiteral("standard"), ACCOUNT_STANDARD, QStringLiteral("PASSWORD"))));
    // A row of type 7 does not count as an administrator, so the manager still opens without a
    // login, yet the row is listed.
    Esegui(QStringLiteral("insert into tbl_accounts (key1, tipoaccount, psw) values ('strano', 7, 'x')"));
    // The checks live in the handler and would be skipped without notice if the window did not
    // open; this flag makes that case fail.
    bool aperto = false;
    SuFinestra(QStringLiteral("AccountsManagerForm"), [&](QWidget* w) {
        aperto = true;
        EXPECT_TRUE(FinestreVisibili(QStringLiteral("AccountLoginForm")).isEmpty());
        auto* albero = Controllo<QTreeWidget>(w, QStringLiteral("TreeAccounts"));
        EXPECT_EQ(Controllo<QLabel>(w, QStringLiteral("LabelHeader"))->text(),
                  QStringLiteral(" Elenco accounts (2)"));
        // The values come from the Account helper: no expiry date and password expiry switched off
        // give the two "Nessuna scadenza", and the print right set to 1 gives "Si".
        EXPECT_EQ(Riga(albero, 0),
                  (QStringList{QStringLiteral("standard"), QStringLiteral("Utente standard"),
                               QStringLiteral("Descrizione di standard"), QStringLiteral("Nessuna scadenza"),
                               QStringLiteral("Nessuna scadenza"), QStringLiteral("Si")}));
        EXPECT_EQ(Riga(albero, 1).value(1), QStringLiteral("Non assegnato"));
        // The insert left the print right unset, and an unset right is shown as not granted.
        EXPECT_EQ(Riga(albero, 1).value(5), QStringLiteral("No"));
        Fotografa(w, QStringLiteral("accounts_manager.png"));
        w->close();
    });
    OpenAccountsManagerForm(false);
    EXPECT_TRUE(aperto);
}

TEST_P(Accounts, GestoreConAmministratoreChiedeIlLoginDiUnAmministratore) {
    ASSERT_TRUE(
        SalvaAccount(Account(QStringLiteral("capo"), ACCOUNT_AMMINISTRATORE, QStringLiteral("capo-pass"))));
    ASSERT_TRUE(
        SalvaAccount(Account(QStringLiteral("standard"), ACCOUNT_STANDARD, QStringLiteral("std-pass"))));
    // The configured account name is the one the login window proposes, which the handler below
    // checks before typing another.
    PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = QStringLiteral("standard");
    // Prepares the answer to the next login window and must be called before the manager is
    // opened. The inner lambda copies its values because it runs after accedi has returned, when
    // references to the parameters would no longer be valid.
    auto accedi = [](const QString& nome, const QString& password) {
        SuFinestra(QStringLiteral("AccountLoginForm"), [=](QWidget* w) {
            auto* combo = Controllo<QComboBox>(w, QStringLiteral("ComboNomeAccount"));
            EXPECT_EQ(combo->currentText(), QStringLiteral("standard"));
            Scrivi(combo->lineEdit(), nome);
            Scrivi(Controllo<QLineEdit>(w, QStringLiteral("EditPassword")), password);
            QTest::keyClick(Controllo<QLineEdit>(w, QStringLiteral("EditPassword")), Qt::Key_Return);
        });
    };
    bool aperto = false;
    // A standard account logs in, but is no administrator.
    accedi(QStringLiteral("standard"), QStringLiteral("std-pass"));
    OpenAccountsManagerForm(false);
    // The list holds this one message, so the login itself raised no complaint: name and password
    // were accepted, and the refusal concerns the account's type.
    EXPECT_EQ(Messaggi(),
              QStringList{QStringLiteral(
                  "Per accedere alla gestione account è necessario avere i diritti di amministratore")});
    // The administrator gets in.
    accedi(QStringLiteral("capo"), QStringLiteral("capo-pass"));
    SuFinestra(QStringLiteral("AccountsManagerForm"), [&](QWidget* w) {
        aperto = true;
        w->close();
    });
    OpenAccountsManagerForm(false);
    EXPECT_TRUE(aperto);
    // Cancelled login: nothing opens.
    SuFinestra(QStringLiteral("AccountLoginForm"), [](QWidget* w) { w->close(); });
    // The message of the first attempt is still recorded; without this the final check would find
    // it and fail although the cancelled login said nothing.
    m_ui->Port().Richieste.clear();
    OpenAccountsManagerForm(false);
    EXPECT_TRUE(Messaggi().isEmpty());
}

TEST_P(Accounts, TastoAssistenzaConValidazioneApreIlGestoreSenzaLogin) {
    ASSERT_TRUE(
        SalvaAccount(Account(QStringLiteral("capo"), ACCOUNT_AMMINISTRATORE, QStringLiteral("capo-pass"))));
    const TChiaveAssistenzaProva chiave;
    // Installing a handler returns the previous one, which is put back after the login call. The
    // lambda refers to the local chiave, so it must not stay installed once this test has ended.
    const TRichiestaCodice prima =
        InstallaRichiestaCodice([&chiave](const QString& codice) { return chiave.Risposta(codice); });
    bool aperto = false;
    SuFinestra(QStringLiteral("AccountLoginForm"), [&](QWidget* w) {
        // The second handler is registered from inside the first, before the key press, so it is
        // ready when the manager opens over the login window.
        SuFinestra(QStringLiteral("AccountsManagerForm"), [&](QWidget* m) {
            aperto = true;
            m->close();
        });
        // An administrator exists, so the manager would normally ask for a login. With the code
        // request answered, this key combination opens it while the login is still pending.
        QTest::keyClick(w, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
        w->close();
    });
    QString nome;
    // The login window was closed without confirming, so the result is false even though the
    // manager was opened from it.
    EXPECT_FALSE(AccountLoginForm(QString(), true, nome));
    InstallaRichiestaCodice(prima);
    EXPECT_TRUE(aperto);
}

TEST_P(Accounts, FinestraAccountControllaESalva) {
    struct TPasso {
        const char* Password;
        const char* Conferma;
        QStringList Messaggio; // empty: saved
    };
    // The steps run in order in one window, and the accepted one must be last because saving
    // closes the window. In that step the "Q" is the 17th character and is dropped, so the two
    // boxes end up equal.
    const TPasso passi[] = {
        {"", "", {QStringLiteral("Password non inserita")}},
        {"abcde",
         "abcde",
         {QStringLiteral("Lunghezza password non valida."), QStringLiteral("Minimo 6 caratteri")}},
        {"abcdef", "abcdeg", {QStringLiteral("Password differenti")}},
        {"abcdef", "ABCDEF", {QStringLiteral("Password differenti")}},
        // The boxes take 16 characters: the 17th is not typed.
        {"abcdefghijklmnopQ", "abcdefghijklmnop", {}},
    };
    QString nomeRisultato;
    SuFinestra(QStringLiteral("AccountForm"), [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Inserimento nuovo utente"));
        auto* ok = Controllo<QPushButton>(w, QStringLiteral("BtnOK"));
        // With the whole form still empty, the complaint is about the name: it is checked before
        // the password.
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
                  QStringLiteral("Nome account non inserito"));
        Scrivi(Controllo<QLineEdit>(w, QStringLiteral("EditNome")), QStringLiteral("nuovo.utente"));
        auto* tipo = Controllo<QComboBox>(w, QStringLiteral("ComboTipo"));
        auto* diritti = Controllo<QCheckBox>(w, QStringLiteral("CheckDirittiStampa"));
        // For the type selected at the start, the print right is ticked and locked. Moving down
        // one entry selects the standard type, where it becomes a choice.
        EXPECT_FALSE(diritti->isEnabled());
        EXPECT_TRUE(diritti->isChecked());
        QTest::keyClick(tipo, Qt::Key_Down);
        EXPECT_TRUE(diritti->isEnabled());
        EXPECT_TRUE(Controllo<QLineEdit>(w, QStringLiteral("EditScadenzaAccount"))->isEnabled());
        // A new account is offered a password expiry ninety days ahead. The test leaves it alone,
        // and the same date is found in the saved record.
        EXPECT_EQ(Controllo<QLineEdit>(w, QStringLiteral("EditScadenzaPassword"))->text(), Oggi(90));
        for (const TPasso& p : passi) {
            SCOPED_TRACE(p.Password);
            m_ui->Port().Richieste.clear();
            Scrivi(Controllo<QLineEdit>(w, QStringLiteral("EditPassword")), QString::fromLatin1(p.Password));
            Scrivi(Controllo<QLineEdit>(w, QStringLiteral("EditConfermaPassword")),
                   QString::fromLatin1(p.Conferma));
            if (p.Messaggio.isEmpty()) Fotografa(w, QStringLiteral("account.png"));
            QTest::mouseClick(ok, Qt::LeftButton);
            if (p.Messaggio.isEmpty()) {
                EXPECT_TRUE(Messaggi().isEmpty());
            } else {
                // The too-short password gives a message of two lines, which the table keeps as
                // separate entries and which are joined here with the line end the program uses.
                EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
                          p.Messaggio.join(QStringLiteral("\r\n")));
                EXPECT_TRUE(w->isVisible());
            }
        }
    });
    ASSERT_TRUE(OpenAccountForm(QString(), nomeRisultato));
    EXPECT_EQ(nomeRisultato, QStringLiteral("nuovo.utente"));
    EXPECT_EQ(GetTipoAccount(QStringLiteral("nuovo.utente")), ACCOUNT_STANDARD);
    // The stored password is the 16 characters that entered the box, without the "Q" that was
    // typed after them.
    EXPECT_TRUE(VerificaPasswordAccount(QStringLiteral("nuovo.utente"), QStringLiteral("abcdefghijklmnop")));
    // A standard account saved without an expiry date does not expire.
    EXPECT_FALSE(IsAccountScaduto(QStringLiteral("nuovo.utente")));
    TAccountData d;
    ASSERT_TRUE(LeggiAccount(QStringLiteral("nuovo.utente"), d));
    EXPECT_EQ(d.DataScadenzaPassword, Oggi(90));
    EXPECT_EQ(d.DisabilitaScadenzaPassword, 0);
}

TEST_P(Accounts, GestoreRinominaEliminaEAggiungeConNomeEsistente) {
    ASSERT_TRUE(SalvaAccount(Account(QStringLiteral("alfa"), ACCOUNT_STANDARD, QStringLiteral("PASSWORD"))));
    ASSERT_TRUE(SalvaAccount(Account(QStringLiteral("beta"), ACCOUNT_STANDARD, QStringLiteral("PASSWORD"))));
    SuFinestra(QStringLiteral("AccountsManagerForm"), [&](QWidget* w) {
        auto* albero = Controllo<QTreeWidget>(w, QStringLiteral("TreeAccounts"));
        auto* rinomina = Controllo<QPushButton>(w, QStringLiteral("BtnRinomina"));
        struct TCaso {
            QString Nuovo;
            QString Messaggio;
        };
        // "ALFA" is refused because it differs from the current name in case alone, and the empty
        // name gets the same message. "Beta" clashes with the stored "beta", so existing names are
        // also compared without regard to case.
        const TCaso casi[] = {
            {QStringLiteral("ALFA"), QStringLiteral("Nuovo nome account non valido")},
            {QString(), QStringLiteral("Nuovo nome account non valido")},
            {QStringLiteral("Beta"),
             QStringLiteral("Impossibile completare l'operazione.\r\nEsiste già un account con questo nome")},
        };
        for (const TCaso& c : casi) {
            albero->setCurrentItem(albero->topLevelItem(0));
            // The answer is set before the click, because the input request comes up while the
            // click is being handled and takes it from the test port.
            m_ui->Port().ScriviEPremi(c.Nuovo, 0);
            QTest::mouseClick(rinomina, Qt::LeftButton);
            EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo, c.Messaggio);
        }
        EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Input).Richiesta.Testo,
                  QStringLiteral("Rinomina account da \"alfa\" a"));
        albero->setCurrentItem(albero->topLevelItem(0));
        m_ui->Port().ScriviEPremi(QStringLiteral("gamma"), 0);
        QTest::mouseClick(rinomina, Qt::LeftButton);
        EXPECT_EQ(albero->currentItem()->text(0), QStringLiteral("gamma"));
        // "Annulla" keeps the account, "Conferma" deletes it.
        albero->setCurrentItem(albero->topLevelItem(0));
        // The name is read from the list instead of being assumed: after "alfa" becomes "gamma"
        // the first row may be either account.
        const QString primo = albero->currentItem()->text(0);
        m_ui->Port().PremiBottone(1);
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("BtnElimina")), Qt::LeftButton);
        EXPECT_EQ(albero->topLevelItemCount(), 2);
        const TRichiestaUi& domanda = m_ui->Port().Ultima(TTipoRichiesta::Domanda).Richiesta;
        EXPECT_EQ(domanda.Testo, QStringLiteral("Procedere con la rimozione dell'account: ") + primo + u'?');
        // A fatal check, because the next two lines index the buttons.
        ASSERT_EQ(domanda.Bottoni.size(), 2U);
        EXPECT_EQ(domanda.Bottoni[0].Caption, QStringLiteral("Conferma"));
        EXPECT_EQ(domanda.Bottoni[1].Caption, QStringLiteral("Annulla"));
        m_ui->Port().PremiBottone(0);
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("BtnElimina")), Qt::LeftButton);
        EXPECT_EQ(albero->topLevelItemCount(), 1);
        EXPECT_FALSE(EsisteAccount(primo));
        // A new account may not take an existing name.
        SuFinestra(QStringLiteral("AccountForm"), [&](QWidget* a) {
            Scrivi(Controllo<QLineEdit>(a, QStringLiteral("EditNome")),
                   albero->topLevelItem(0)->text(0).toUpper());
            Scrivi(Controllo<QLineEdit>(a, QStringLiteral("EditPassword")), QStringLiteral("password"));
            Scrivi(Controllo<QLineEdit>(a, QStringLiteral("EditConfermaPassword")),
                   QStringLiteral("password"));
            QTest::mouseClick(Controllo<QPushButton>(a, QStringLiteral("BtnOK")), Qt::LeftButton);
            EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
                      QStringLiteral(
                          "Impossibile completare l'operazione.\r\nEsiste già un account con questo nome"));
            // The refused form stays open and has to be closed here, or the click on the add
            // button would not return; the list then still has one row.
            a->close();
        });
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("BtnAggiungi")), Qt::LeftButton);
        EXPECT_EQ(albero->topLevelItemCount(), 1);
        w->close();
    });
    OpenAccountsManagerForm(true);
}

TEST_P(Accounts, ModificaConservaLaPasswordSeLeCaselleRestanoVuote) {
    TAccountData d = Account(QStringLiteral("alfa"), ACCOUNT_STANDARD, QStringLiteral("primapass"), Oggi(30));
    // The helper switches password expiry off, so it is switched on again here with its own date,
    // ten days ahead, distinct from the account's thirty.
    d.DisabilitaScadenzaPassword = 0;
    d.DataScadenzaPassword = Oggi(10);
    ASSERT_TRUE(SalvaAccount(d));
    SuFinestra(QStringLiteral("AccountForm"), [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Modifica account - alfa"));
        // The name is locked while an account is being modified; renaming goes through the
        // manager's own command.
        EXPECT_FALSE(Controllo<QLineEdit>(w, QStringLiteral("EditNome"))->isEnabled());
        EXPECT_EQ(Controllo<QLineEdit>(w, QStringLiteral("EditScadenzaAccount"))->text(), Oggi(30));
        auto* password = Controllo<QLineEdit>(w, QStringLiteral("EditPassword"));
        auto* conferma = Controllo<QLineEdit>(w, QStringLiteral("EditConfermaPassword"));
        // The stored password cannot be shown back.
        EXPECT_TRUE(password->text().isEmpty());
        // The click is aimed near the left edge, where the tick box is: the middle of a wide check
        // box can lie outside the part that reacts. One tick reveals both password boxes.
        QTest::mouseClick(Controllo<QCheckBox>(w, QStringLiteral("CheckVisualizzaPassword")), Qt::LeftButton,
                          {}, QPoint(6, 6));
        EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(conferma->echoMode(), QLineEdit::Normal);
        auto* data = Controllo<QLineEdit>(w, QStringLiteral("EditScadenzaPassword"));
        EXPECT_EQ(data->text(), Oggi(10));
        auto* senza = Controllo<QCheckBox>(w, QStringLiteral("CheckDisabilitaScadenzaPassword"));
        // Ticking empties and disables the date box, and unticking brings the earlier date back,
        // so a tick made by mistake does not lose it.
        QTest::mouseClick(senza, Qt::LeftButton, {}, QPoint(6, 6));
        EXPECT_TRUE(data->text().isEmpty());
        EXPECT_FALSE(data->isEnabled());
        QTest::mouseClick(senza, Qt::LeftButton, {}, QPoint(6, 6));
        EXPECT_EQ(data->text(), Oggi(10));
        EXPECT_TRUE(data->isEnabled());
        // Only digits and "/" reach a date box.
        Scrivi(data, QStringLiteral("ab12/x"));
        EXPECT_EQ(data->text(), QStringLiteral("12/"));
        // Today is refused as well as yesterday, each with its own text, which agrees with the
        // account rule that a date equal to today has already expired.
        Scrivi(data, Oggi(0));
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("BtnOK")), Qt::LeftButton);
        EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
                  QStringLiteral("Data scadenza password non valida (Scade oggi)"));
        Scrivi(data, Oggi(-1));
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("BtnOK")), Qt::LeftButton);
        EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
                  QStringLiteral("Data scadenza password non valida (Già scaduta)"));
        // Yesterday's date is still in the box. Switching password expiry off clears it, so the
        // confirmation below is no longer stopped by it.
        QTest::mouseClick(senza, Qt::LeftButton, {}, QPoint(6, 6));
        Scrivi(Controllo<QLineEdit>(w, QStringLiteral("EditDescrizione")),
               QStringLiteral("Nuova descrizione"));
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("BtnOK")), Qt::LeftButton);
    });
    QString nome;
    // The account is opened as "ALFA", but the window title and the name returned use the stored
    // spelling, "alfa".
    ASSERT_TRUE(OpenAccountForm(QStringLiteral("ALFA"), nome));
    EXPECT_EQ(nome, QStringLiteral("alfa"));
    TAccountData letto;
    ASSERT_TRUE(LeggiAccount(QStringLiteral("alfa"), letto));
    EXPECT_EQ(letto.Descrizione, QStringLiteral("Nuova descrizione"));
    EXPECT_EQ(letto.DisabilitaScadenzaPassword, 1);
    // With expiry switched off the date is saved empty, not as the last text typed, while the
    // account's own expiry date is unchanged.
    EXPECT_TRUE(letto.DataScadenzaPassword.isEmpty());
    EXPECT_EQ(letto.DataScadenzaAccount, Oggi(30));
    // Both password boxes were left empty at the confirmation, and the original password still
    // works.
    EXPECT_TRUE(VerificaPasswordAccount(QStringLiteral("alfa"), QStringLiteral("primapass")));
}
