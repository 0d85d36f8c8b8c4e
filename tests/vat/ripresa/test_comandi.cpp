// The small commands of the common menu: the list of the entered taxpayers
// in the grid window, by surname or by code, and the connection to the
// transmission program with the credentials in view.

#include "../FixtureIva.h"

#include "database/LibDB.h"
#include "filing/LibCorrivoSuite.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "support/PiattaformaFinta.h"
#include "vat/ComandiProtocollo.h"
#include "widgets/LibDBGridForm.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>

namespace {

// Surname order (BIANCHI, ROSSI, VERDI) and code order (ROSSI, VERDI, BIANCHI) differ because the
// code of BIANCHI starts with Z. A list sorted the wrong way therefore cannot pass.
const QString ROSSI = QStringLiteral("RSSMRA80A01H501U");
const QString VERDI = QStringLiteral("VRDGNN70C03L219K");
const QString BIANCHI = QStringLiteral("ZNCLCU75D04F205X");

// Each test starts from three stored taxpayers and may replace the global login hook, which is put
// back afterwards.
class Comandi : public IvaProva {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(IvaProva::SetUp());
        ASSERT_NO_FATAL_FAILURE(
            CreaArchiviIva({{ROSSI, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
                            {VERDI, QStringLiteral("VERDI"), QStringLiteral("GIANNI")},
                            {BIANCHI, QStringLiteral("BIANCHI"), QStringLiteral("LUCA")}}));
        // Id 3 is also the table that the empty-list test clears, and the two names below are its
        // surname and first name columns.
        PrgConf.SelDich.IdRes = 3;
        PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("cognome");
        PrgConf.CurrDich.NomeCampoNome = QStringLiteral("nome");
        const QString configurazione = m_cartella.filePath(QStringLiteral("configurazione"));
        QDir().mkpath(configurazione);
        PrgConf.Dirs.Configs.Configs = configurazione + u'/';
        // Kept because the login test installs a lambda that refers to its own loop variables;
        // left in place, it would outlive them.
        m_login = MostraLoginForm;
    }
    void TearDown() override {
        MostraLoginForm = m_login;
        IvaProva::TearDown();
    }
    // The codes of the list shown, top to bottom, and its headings.
    QStringList Elenco(int modo, QStringList& intestazioni, QString& titolo) {
        // Runs the list command and reads its window from inside the modal handler. Headings are
        // appended to the caller's list, so a second call needs it cleared first, while the title
        // is overwritten.
        QStringList codici;
        bool vista = false;
        // Set before the command starts, because the command returns only after its modal window
        // has closed.
        auto guardia = SuProssimaFinestraModale([&](QWidget* w) {
            auto* f = qobject_cast<TDBGridForm*>(w);
            // The modal widget may be the grid form itself or a window that contains it.
            if (!f) f = w->findChild<TDBGridForm*>(QStringLiteral("DBGridForm"));
            ASSERT_NE(f, nullptr);
            vista = true;
            titolo = f->windowTitle();
            // Reading the model attached to the view gives the rows in the order shown, with the
            // code in column 0.
            QAbstractItemModel* m = f->Griglia->model();
            for (int c = 0; c < m->columnCount(); ++c)
                intestazioni << m->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; r < m->rowCount(); ++r)
                codici << m->index(r, 0).data().toString();
            QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("BtnAnnulla")), Qt::LeftButton);
        });
        ElencoAnagraficheInserite(modo);
        // The marker tells "no window opened" apart from a window with an empty grid, which would
        // give an empty list.
        if (!vista) codici << QStringLiteral("<nessuna finestra>");
        return codici;
    }

    std::function<bool(TLoginForm&)> m_login;
};
INSTANTIATE_TEST_SUITE_P(Motori, Comandi, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(Comandi, AnagraficheInseritePerCognomeEPerCodice) {
    QStringList intestazioni;
    QString titolo;
    // Mode 1 sorts by surname; mode 3, below, sorts by code.
    EXPECT_EQ(Elenco(1, intestazioni, titolo), (QStringList{BIANCHI, ROSSI, VERDI}));
    EXPECT_TRUE(titolo.contains(QStringLiteral("Anagrafiche inserite"))) << titolo.toStdString();
    // Fatal, since the next checks index the first two headings.
    ASSERT_GE(intestazioni.size(), 2);
    // The grid writes every heading with one capital, as all its headings.
    EXPECT_EQ(intestazioni[0].toLower(), QStringLiteral("cod.fiscale"));
    EXPECT_EQ(intestazioni[1].toLower(), QStringLiteral("cognome/denominazione"));
    intestazioni.clear();
    EXPECT_EQ(Elenco(3, intestazioni, titolo), (QStringList{ROSSI, VERDI, BIANCHI}));
}

TEST_P(Comandi, SenzaAnagraficheNessunaFinestra) {
    UniDB->EseguiDiretto(QStringLiteral("delete from ") + GetNomeTabellaRes(3, 0));
    const size_t prima = Ui().Richieste.size();
    QStringList intestazioni;
    QString titolo;
    EXPECT_EQ(Elenco(1, intestazioni, titolo), QStringList{QStringLiteral("<nessuna finestra>")});
    // An unchanged count means that no message was shown in place of the window either.
    EXPECT_EQ(Ui().Richieste.size(), prima);
}

// The fake program accepts only "mario" / "giusta".
class TCorrivoSelettivo : public TAutomazioneTrasmissioneFinta {
public:
    TEsitoServizio Inizializza(const QString& localPath, const QString& utente,
                               const QString& password) override {
        // The base fake still does its own work; its result is dropped and the credentials alone
        // decide the outcome.
        TAutomazioneTrasmissioneFinta::Inizializza(localPath, utente, password);
        if (utente == QStringLiteral("mario") && password == QStringLiteral("giusta"))
            return TEsitoServizio::Ok();
        return TEsitoServizio{false, QStringLiteral("Credenziali non valide"), 1};
    }
};

TEST_P(Comandi, ConnessioneConLeCredenzialiInVista) {
    TServizioFinto<TAutomazioneTrasmissione, TCorrivoSelettivo> corrivo;
    ASSERT_TRUE(StoreParametriDatabase(QStringLiteral("mario"), QStringLiteral("vecchia")));
    struct TCaso {
        const char* Nome;
        bool Conferma;
        QString Password;
        QString Salvata; // the password stored afterwards
    };
    // The order matters because the stored password carries over between cases: "vecchia" survives
    // the cancelled and the refused attempt, and only the last case replaces it with "giusta".
    const TCaso casi[] = {
        {"annulla", false, QStringLiteral("giusta"), QStringLiteral("vecchia")},
        {"rifiutata", true, QStringLiteral("sbagliata"), QStringLiteral("vecchia")},
        {"accettata", true, QStringLiteral("giusta"), QStringLiteral("giusta")},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        QString utenteMostrato;
        QString passwordMostrata;
        bool casellaVisibile = false;
        // Both flags start at the opposite of the expected value, so a login form that never opens
        // fails the checks.
        bool casellaSpuntata = true;
        MostraLoginForm = [&](TLoginForm& form) {
            utenteMostrato = form.EditUtente->text();
            passwordMostrata = form.EditPassword->text();
            // isHidden() reports only an explicit hide, whereas isVisible() is also false while
            // the parent form is not shown.
            casellaVisibile = !form.CheckBoxImpostazioni->isHidden();
            casellaSpuntata = form.CheckBoxImpostazioni->isChecked();
            // Typed after the shown values are read, and also when cancelling: the first case
            // enters the right password, yet it must not be stored.
            form.EditPassword->setText(c.Password);
            return c.Conferma;
        };
        // Read before the command runs, as an accepted login changes the stored value.
        const QString salvataPrima = [] {
            QString u, p;
            LoadParametriDatabase(u, p);
            return p;
        }();
        ConnettiCorrivoSuite();
        EXPECT_EQ(utenteMostrato, QStringLiteral("mario"));
        EXPECT_EQ(passwordMostrata, salvataPrima);
        EXPECT_TRUE(casellaVisibile);
        EXPECT_FALSE(casellaSpuntata);
        QString utente;
        QString password;
        LoadParametriDatabase(utente, password);
        EXPECT_EQ(password, c.Salvata);
    }
}

} // namespace
