// The transmission program's bridge over a fake of its automation: the
// connection and the login, the credentials file, the hand-over and the send
// with their register marks, the sending dates and the receipt queries.

#include "FixtureRicevute.h"

#include "database/LibDB.h"
#include "filing/LibCorrivoSuite.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibUtils.h"
#include "support/PiattaformaFinta.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <sys/stat.h>

namespace {

// The fake program accepts one user and password only, and may refuse the send.
class TCorrivoFinto : public TAutomazioneTrasmissioneFinta {
public:
    // The password holds a semicolon, so the tests also show that such a character survives being
    // stored and read back.
    QString UtenteValido = QStringLiteral("mario");
    QString PasswordValida = QStringLiteral("segreta;1");
    bool RifiutaInvio = false;
    TEsitoServizio Inizializza(const QString& localPath, const QString& utente,
                               const QString& password) override {
        // The base class records the call, so it runs before the credentials are judged and its
        // own result is dropped. A refused login therefore still appears in Chiamate, as the
        // failure cases expect.
        TAutomazioneTrasmissioneFinta::Inizializza(localPath, utente, password);
        if (utente == UtenteValido && password == PasswordValida) return TEsitoServizio::Ok();
        return TEsitoServizio{false, QStringLiteral("Credenziali non valide"), 1};
    }
    TEsitoServizio InviaForniture(const QString& i, const QString& d, const QString& n,
                                  const QString& e) override {
        // Recorded first here as well: a refused send has to be seen as attempted.
        TAutomazioneTrasmissioneFinta::InviaForniture(i, d, n, e);
        if (RifiutaInvio) return TEsitoServizio{false, QStringLiteral("Invio non riuscito"), 2};
        return TEsitoServizio::Ok();
    }
};

// What the user does in the login window.
struct TLoginScriptato {
    // Conferma, Utente, Password and Salva are set by the test before the window opens. Mostrato,
    // UtenteMostrato and SalvaMostrato are written by the hook and tell what the window offered.
    bool Conferma = true;
    QString Utente;
    QString Password;
    bool Salva = true;
    int Mostrato = 0;
    QString UtenteMostrato;
    bool SalvaMostrato = false;
};

// The mask keeps the nine permission bits and drops the file type, so the result compares directly
// with an octal value such as 0600. A file that cannot be read gives -1, which equals no mode.
int ModoFile(const QString& file) {
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
}

} // namespace

// Adds to the receipts fixture a fake transmission program, a scripted login window and one
// register row, F1.tel. A test sets m_login and the fake, calls the bridge, then compares three
// things: the calls recorded in Chiamate, the register row, and how often the login was shown.
class Corrivo : public Ricevute {
protected:
    void SetUp() override {
        Ricevute::SetUp();
        // A fatal failure in the base SetUp returns from that function only; without this check
        // the code below would go on with a fixture half prepared.
        if (HasFatalFailure()) return;
        // The hook takes the place of the modal window. It notes what the boxes show before
        // writing the scripted answer, otherwise it would read back its own text. A cancelled
        // login returns before any box is filled.
        MostraLoginForm = [this](TLoginForm& form) {
            ++m_login.Mostrato;
            m_login.UtenteMostrato = form.EditUtente->text();
            m_login.SalvaMostrato = form.CheckBoxImpostazioni->isChecked();
            if (!m_login.Conferma) return false;
            form.EditUtente->setText(m_login.Utente);
            form.EditPassword->setText(m_login.Password);
            form.CheckBoxImpostazioni->setChecked(m_login.Salva);
            return true;
        };
        RigaRegistro(QStringLiteral("IVA"), 1, QStringLiteral("F1.tel"));
    }
    void TearDown() override {
        // The scripted hook captures this fixture, so it has to be replaced before the object goes
        // away; the real modal window is put back.
        MostraLoginForm = [](TLoginForm& form) { return form.exec() == QDialog::Accepted; };
        Ricevute::TearDown();
    }
    TCorrivoFinto& Finto() { return m_servizio.Finto(); }
    // Keeps the part of each call before the parenthesis, so the order of calls can be compared
    // without their arguments. An entry without a parenthesis stays whole, because left() with -1
    // returns the entire text.
    QStringList Nomi() {
        QStringList l;
        for (const QString& c : Finto().Chiamate)
            l << c.left(c.indexOf(u'('));
        return l;
    }
    // An unset date reads as null or as an empty text.
    bool SenzaData(const QString& nomeFile) {
        const QString v = Registro(nomeFile, QStringLiteral("dtinvio"));
        return v.isEmpty();
    }

    TServizioFinto<TAutomazioneTrasmissione, TCorrivoFinto> m_servizio;
    TLoginScriptato m_login;
};

TEST_P(Corrivo, CredenzialiSalvateSoloSeSpuntateInUnFileDelSoloProprietario) {
    // First login: the box is offered ticked; the user leaves it ticked.
    m_login.Utente = QStringLiteral("mario");
    m_login.Password = QStringLiteral("segreta;1");
    Scrivi(PrgConf.Dirs.Telematici + QStringLiteral("F1.tel"), "contenuto");
    ASSERT_TRUE(InviaFornituraCorrivoSuite(QStringLiteral("F1.tel")));
    EXPECT_EQ(m_login.Mostrato, 1);
    EXPECT_TRUE(m_login.SalvaMostrato);
    EXPECT_EQ(m_login.UtenteMostrato, QString());
    const QString file = FileCredenzialiCorrivoSuite();
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(ModoFile(file), 0600);
    QFile letto(file);
    ASSERT_TRUE(letto.open(QIODevice::ReadOnly));
    // The password is not in the file as plain text, yet LoadParametriDatabase below gives it back
    // whole, semicolon included.
    EXPECT_FALSE(letto.readAll().contains("segreta"));
    QString u, p;
    ASSERT_TRUE(LoadParametriDatabase(u, p));
    EXPECT_EQ(u, QStringLiteral("mario"));
    EXPECT_EQ(p, QStringLiteral("segreta;1"));

    // The stored credentials open the next connection without asking.
    Finto().Chiamate.clear();
    // Mostrato remains 1 after this send: the stored user and password were accepted and no window
    // was opened. The calls were cleared just before, so the list below belongs to this send
    // alone.
    ASSERT_TRUE(InviaFornituraCorrivoSuite(QStringLiteral("F1.tel")));
    EXPECT_EQ(m_login.Mostrato, 1);
    EXPECT_EQ(Nomi(), (QStringList{QStringLiteral("Crea"), QStringLiteral("Inizializza"),
                                   QStringLiteral("ImportaForniture"), QStringLiteral("InviaForniture")}));
    // The fourth call carries the intermediary's tax code, the description of the supply, the file
    // name without its extension and the outcome of the control.
    EXPECT_EQ(Finto().Chiamate[3], QStringLiteral("InviaForniture(01234567890, Iva, F1, Controllo ok)"));

    // The program refuses them now: the login asks with empty boxes; the user
    // clears "Salva impostazioni", so the old ones stay stored.
    Finto().PasswordValida = QStringLiteral("nuova");
    m_login.Password = QStringLiteral("nuova");
    m_login.Salva = false;
    ASSERT_TRUE(InviaFornituraCorrivoSuite(QStringLiteral("F1.tel")));
    EXPECT_EQ(m_login.Mostrato, 2);
    EXPECT_EQ(m_login.UtenteMostrato, QString());
    ASSERT_TRUE(LoadParametriDatabase(u, p));
    // The send went through with "nuova", but with the box cleared the file still holds the
    // earlier password.
    EXPECT_EQ(p, QStringLiteral("segreta;1"));

    // A file left readable by others is closed down at the next save.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    ASSERT_TRUE(StoreParametriDatabase(QStringLiteral("mario"), QStringLiteral("nuova")));
    // The permissions set above amount to 0604. Expecting 0600 shows that saving corrects an
    // existing file too, not just a newly created one.
    EXPECT_EQ(ModoFile(file), 0600);
}

TEST_P(Corrivo, InvioRiuscitoSegnaDataEStato) {
    // With the credentials stored beforehand the login window is not needed, so m_login can stay
    // empty.
    StoreParametriDatabase(QStringLiteral("mario"), QStringLiteral("segreta;1"));
    ASSERT_TRUE(InviaFornituraCorrivoSuite(QStringLiteral("F1.tel")));
    // Third call, after Crea and Inizializza: the bare name given to the send is completed with
    // the folder of the telematic files.
    EXPECT_EQ(Finto().Chiamate[2],
              QStringLiteral("ImportaForniture(") + PrgConf.Dirs.Telematici + QStringLiteral("F1.tel)"));
    EXPECT_EQ(Registro(QStringLiteral("F1.tel"), QStringLiteral("stcontroll")), STATO_ESPORTATO);
    EXPECT_EQ(Registro(QStringLiteral("F1.tel"), QStringLiteral("dtinvio")),
              QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
}

// Three ways to fail, each stopping one step further on. A cancelled login creates the automation
// and nothing more, a refused one stops at Inizializza, and in both the row stays CONTROLLATO. A
// refused send comes after the hand-over, so the row is marked as exported but gets no sending
// date.
TEST_P(Corrivo, LoginAnnullatoOInvioFallitoNonSegnaNullaComeInviato) {
    struct TCaso {
        const char* Nome;
        bool Conferma;
        QString Password;
        bool RifiutaInvio;
        QStringList Chiamate;
        QString Stato;
    };
    // The order of the rows matters: they share one register row, and the last case changes its
    // state for good. Placed earlier, it would break the CONTROLLATO expected by the others.
    const std::vector<TCaso> casi{
        {"login annullato", false, QString(), false, {QStringLiteral("Crea")}, QStringLiteral("CONTROLLATO")},
        {"login rifiutato",
         true,
         QStringLiteral("sbagliata"),
         false,
         {QStringLiteral("Crea"), QStringLiteral("Inizializza")},
         QStringLiteral("CONTROLLATO")},
        {"invio rifiutato",
         true,
         QStringLiteral("segreta;1"),
         true,
         {QStringLiteral("Crea"), QStringLiteral("Inizializza"), QStringLiteral("ImportaForniture"),
          QStringLiteral("InviaForniture")},
         STATO_ESPORTATO},
    };
    for (const TCaso& c : casi) {
        Finto().Chiamate.clear();
        Finto().RifiutaInvio = c.RifiutaInvio;
        m_login.Conferma = c.Conferma;
        m_login.Utente = QStringLiteral("mario");
        m_login.Password = c.Password;
        // Nothing is saved, so each case has to go through the login again and cannot connect with
        // credentials left by another. The check after the loop confirms that no file was written.
        m_login.Salva = false;
        EXPECT_FALSE(InviaFornituraCorrivoSuite(QStringLiteral("F1.tel"))) << c.Nome;
        EXPECT_EQ(Nomi(), c.Chiamate) << c.Nome;
        EXPECT_EQ(Registro(QStringLiteral("F1.tel"), QStringLiteral("stcontroll")), c.Stato) << c.Nome;
        // No sending date: the receipt download does not wait for this file.
        EXPECT_TRUE(SenzaData(QStringLiteral("F1.tel"))) << c.Nome;
    }
    EXPECT_FALSE(QFileInfo::exists(FileCredenzialiCorrivoSuite()));

    // Without the program (the system's own automation) nothing is handed
    // over, and the failure is told.
    InstallaAutomazioneTrasmissione(nullptr);
    EXPECT_FALSE(EsportaInCorrivoSuite(PrgConf.Dirs.Telematici + QStringLiteral("F1.tel")));
    // This is the state left by the last case of the loop; the failed export does not alter it.
    EXPECT_EQ(Registro(QStringLiteral("F1.tel"), QStringLiteral("stcontroll")), STATO_ESPORTATO);
}

TEST_P(Corrivo, EsportazioneSenzaInvioNonDaDataDiInvio) {
    StoreParametriDatabase(QStringLiteral("mario"), QStringLiteral("segreta;1"));
    // The folder is an arbitrary one: the register row is found by the file name, not by the path.
    ASSERT_TRUE(EsportaInCorrivoSuite(QStringLiteral("/qualunque/cartella/F1.tel")));
    // The hand-over ends at ImportaForniture. The state moves to exported, while the sending date
    // belongs to the send and stays unset.
    EXPECT_EQ(Nomi(), (QStringList{QStringLiteral("Crea"), QStringLiteral("Inizializza"),
                                   QStringLiteral("ImportaForniture")}));
    EXPECT_EQ(Registro(QStringLiteral("F1.tel"), QStringLiteral("stcontroll")), STATO_ESPORTATO);
    EXPECT_TRUE(SenzaData(QStringLiteral("f1.TEL")));
}

TEST_P(Corrivo, DateDiInvioRiportateNelRegistro) {
    // Besides F1 there are two more rows without a date, one already dated, one of another
    // intermediary and one of another kind of supply. Just F1, F2 and F3 have to be asked about.
    RigaRegistro(QStringLiteral("IVA"), 2, QStringLiteral("F2.tel"));
    RigaRegistro(QStringLiteral("IVA"), 3, QStringLiteral("F3.tel"));
    RigaRegistro(QStringLiteral("IVA"), 4, QStringLiteral("GIA.tel"), QStringLiteral("01234567890"),
                 QStringLiteral("01/02/2025"));
    RigaRegistro(QStringLiteral("IVA"), 5, QStringLiteral("ALTRO.tel"), QStringLiteral("99999999999"));
    RigaRegistro(QStringLiteral("RED"), 1, QStringLiteral("RED.tel"));
    // Records end with a semicolon and their fields are divided by commas. F1's time is dropped,
    // so "12/03/2025 10:30" is stored as "12/03/2025". F3 comes twice, first with nothing and then
    // with words in place of a date, and must stay undated.
    Finto().RispostaDate = QStringLiteral("F1,12/03/2025 10:30,ok;F2,13/03/2025;F3,;F3,non inviato, mai;");
    SincronizzaForniture();
    EXPECT_EQ(Finto().Chiamate, QStringList{QStringLiteral("DateInvioForniture(F1;F2;F3;)")});
    EXPECT_EQ(Registro(QStringLiteral("F1.tel"), QStringLiteral("dtinvio")), QStringLiteral("12/03/2025"));
    EXPECT_EQ(Registro(QStringLiteral("F2.tel"), QStringLiteral("dtinvio")), QStringLiteral("13/03/2025"));
    EXPECT_TRUE(SenzaData(QStringLiteral("F3.tel")));

    // Every file has its date now: no call.
    Finto().Chiamate.clear();
    // F3 gets its date by hand. It is chosen so that the order of the texts and the order of the
    // dates disagree in the checks below.
    UniDB->EseguiDiretto(QStringLiteral("update ") + GetNomeTabellaRes(496, 0) +
                         QStringLiteral(" set dtinvio = '31/01/2025' where nomefile = 'F3.tel'"));
    SincronizzaForniture();
    EXPECT_TRUE(Finto().Chiamate.isEmpty());

    // The files waiting for a receipt, and their dates compared as dates.
    QString lista, minima, massima;
    GetStringaTelematici(lista);
    datainvioMinore(minima);
    datainvioMaggiore(massima);
    // GIA is in the list although it was dated from the start, since it still waits for its
    // receipt; the other intermediary's file and the RED one are left out.
    EXPECT_EQ(lista, QStringLiteral("F1;F2;F3;GIA;"));
    // Compared as text, the smallest would be "01/02/2025" and the largest "31/01/2025". As dates,
    // 31 January comes first and 13 March last.
    EXPECT_EQ(minima, QStringLiteral("31/01/2025"));
    EXPECT_EQ(massima, QStringLiteral("13/03/2025"));
    EXPECT_TRUE(
        ScaricaRicevuteCorrivoSuite(IntermediarioAttivoCF, QStringLiteral("Iva"), lista, minima, massima));
    EXPECT_EQ(Finto().Chiamate.last(),
              QStringLiteral("ScaricaRicevute(01234567890, Iva, F1;F2;F3;GIA;, 2025-01-31, 2025-03-13)"));
    Finto().Chiamate.clear();
    // An empty list ends before the program is called, and the user gets a message instead.
    EXPECT_FALSE(ScaricaRicevuteCorrivoSuite(IntermediarioAttivoCF, QStringLiteral("Iva"), QString(), minima,
                                             massima));
    EXPECT_TRUE(Finto().Chiamate.isEmpty());
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Non ci sono ricevute da elaborare"));
}

// Each Corrivo test runs once per database engine, so the SQL written in the tests has to suit
// both.
INSTANTIATE_TEST_SUITE_P(Motori, Corrivo, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// These functions work on text alone, so they need neither the fixture nor a database. The date
// ends at the first blank or comma; an answer without a full date, even one with a year like
// "2025,x", gives an empty text.
TEST(CorrivoRisposta, DataDaRisposta) {
    EXPECT_EQ(DataDaRispostaInvio(QStringLiteral("12/03/2025 10:30,altro")), QStringLiteral("12/03/2025"));
    EXPECT_EQ(DataDaRispostaInvio(QStringLiteral("12/03/2025")), QStringLiteral("12/03/2025"));
    EXPECT_EQ(DataDaRispostaInvio(QStringLiteral("senza anno,x")), QString());
    EXPECT_EQ(DataDaRispostaInvio(QStringLiteral("2025,x")), QString());
    QString d;
    GetDescrizioneFornitura(QStringLiteral("IVA"), d);
    EXPECT_EQ(d, QStringLiteral("Iva"));
    // The variable still holds "Iva" from the call before, so this also shows that an unknown code
    // empties it.
    GetDescrizioneFornitura(QStringLiteral("ZZZ"), d);
    EXPECT_TRUE(d.isEmpty());
}
