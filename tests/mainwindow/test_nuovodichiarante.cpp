// A new user's first taxpayer, on an installation as it ships (empty
// registry, the shipped municipalities and lookup tables) with the real
// registry card, on SQLite and on a real PostgreSQL server: "Nuovo
// dichiarante" on an empty registry offers the card of a new taxpayer
// instead of ending at "Nessuna anagrafica trovata", and "Crea codice
// fiscale" opens the new card with the data just typed in its window.

#include "FixtureMainForm.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTabelle.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "mainwindow/LibMaskAnagrafica.h"
#include "masks/LibMaskEditButton.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "taxpayers/LibComuni.h"
#include "taxpayers/LibTabelleGenerali.h"
#include "widgets/LibDBGridForm.h"
#include "widgets/LibElenchi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <iostream>

namespace {

const QString CF_ROSSI = QStringLiteral("RSSMRA80A01H501U");

class NuovoDichiarante : public MainFormProva {
protected:
    void SetUp() override {
        MainFormProva::SetUp();
        if (HasFatalFailure()) return;
        // The data tables the start creates from the definitions, and the
        // lookup tables it installs.
        const TOpzioniCreaTabella senzaMessaggi{QString(), QString(), false, true};
        for (int id : {0, 500, 3})
            ASSERT_TRUE(CreaTabella(id, senzaMessaggi)) << id;
        ASSERT_TRUE(InstallaTabellaComuni());
        ASSERT_TRUE(AggiornaTabelleGeneraliSeServe());
        RegistraMaskAnagrafica();
        // The program creates the front page of a new return (message 70).
        m_programma.SuEvento = [this](const TEventoRicevuto& e) {
            if (e.Msg == MSG_ON_NEW_DICH)
                InserisciFrontespizio(PrgConf.CurrDich.CodFiscEsteso, QString(), QString());
        };
    }
    void TearDown() override {
        if (HasFailure())
            for (const auto& r : Ui().Richieste)
                std::cerr << "  richiesta: " << r.Richiesta.Testo.toStdString() << "\n";
        ApriAnagraficaUnicaHook = nullptr;
        ApriNuovaAnagraficaConCodiceHook = nullptr;
        ViewAUFormByCFHook = nullptr;
        MainFormProva::TearDown();
    }

    // The stored registry column of the code, as text ("<nessuna riga>" without a row).
    QString Registro(const QString& colonna) {
        const auto r = SelezionaRighe(QStringLiteral("select ") + colonna + QStringLiteral(" from ") +
                                          GetNomeTabellaRes(0, 0) + QStringLiteral(" where key1 = ?"),
                                      {CF_ROSSI});
        return r.isEmpty() ? QStringLiteral("<nessuna riga>") : r.front().value(0).toString().trimmed();
    }
    bool Chiesto(const QString& testo) const {
        for (const auto& r : m_ui->Port().Richieste)
            if (r.Richiesta.Testo.contains(testo)) return true;
        return false;
    }
    // The registry card once it is up and active.
    static void QuandoApertaScheda(std::function<void(TMaskForm&)> azione, bool& guidata) {
        QuandoAperta(QStringLiteral("MaskForm"), [azione, &guidata](QWidget* w) {
            auto* form = qobject_cast<TMaskForm*>(w);
            ASSERT_NE(form, nullptr);
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form));
            guidata = true;
            azione(*form);
        });
    }
    static void DigitaCampo(TMaskForm& form, const char* colonna, const QString& testo) {
        auto* w = form.findChild<QWidget*>(QString::fromLatin1(colonna));
        ASSERT_NE(w, nullptr) << colonna;
        w->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
        QTest::keyClicks(w, testo);
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, NuovoDichiarante, ::testing::Values("SQLITE", "POSTGRESQL"),
                         NomeMotoreProva);

} // namespace

// An empty registry: "Nuovo dichiarante" says so and offers the card of a
// new taxpayer; the card saved there becomes the current taxpayer with its
// new return. "No" leaves everything as it was.
TEST_P(NuovoDichiarante, SenzaAnagraficheNuovoDichiaranteOffreLaSchedaNuova) {
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    auto* nuovo = Trova<QPushButton>(QStringLiteral("ButtonNuovoDichiarante"));

    Ui().PremiBottone(1); // "No"
    QTest::mouseClick(nuovo, Qt::LeftButton);
    ASSERT_EQ(Ui().Conta(TTipoRichiesta::Domanda), 1u);
    const TRichiestaUi& offerta = Ui().Ultima(TTipoRichiesta::Domanda).Richiesta;
    EXPECT_TRUE(offerta.Testo.startsWith(QStringLiteral("Nessuna anagrafica trovata.")))
        << offerta.Testo.toStdString();
    EXPECT_TRUE(
        offerta.Testo.contains(QStringLiteral("Creare la scheda anagrafica di un nuovo dichiarante?")));
    EXPECT_FALSE(EsisteMaskFormAperta());
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());

    Ui().PremiBottone(0);                     // "Si": the card
    Ui().ScriviEPremi(CF_ROSSI.toLower(), 0); // the new card's code
    bool guidata = false;
    QuandoApertaScheda(
        [&](TMaskForm& form) {
            ASSERT_TRUE(
                Attendi([&] { return form.EditMode() == emInserimento && !form.CurrKey1.isEmpty(); }));
            EXPECT_EQ(form.CurrKey1, CF_ROSSI);
            DigitaCampo(form, "cogn_rag_s", QStringLiteral("rossi"));
            DigitaCampo(form, "nome", QStringLiteral("mario"));
            DigitaCampo(form, "telefono", QStringLiteral("061234"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F11); // "Salva ed esci"
        },
        guidata);
    QTest::mouseClick(nuovo, Qt::LeftButton);
    EXPECT_TRUE(guidata);
    EXPECT_EQ(Registro(QStringLiteral("cogn_rag_s")), QStringLiteral("ROSSI"));
    EXPECT_EQ(Registro(QStringLiteral("nome")), QStringLiteral("MARIO"));
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
    EXPECT_EQ(Trova<QLineEdit>(QStringLiteral("EditDichiarante"))->text(), CF_ROSSI);
    EXPECT_TRUE(m_programma.Ricevuto(MSG_ON_NEW_DICH));
    EXPECT_FALSE(Chiesto(QStringLiteral("Dichiarante non trovato, lo vuoi creare?")));
    // Current, with no quadro of it open: not held for the others.
    EXPECT_EQ(LockCondivisi(CF_ROSSI), 0);
}

// "Crea codice fiscale" for a person not in the registry: the card that
// opens holds surname, name, sex, birth date and place as typed in the
// codice fiscale window, and counts as changed: closed by its close button
// it asks, and "Si" stores them.
// A code typed in the box and not in the registry, then "Nuovo dichiarante"
// and "Nuova" in the registry list: the new card is for that code.
TEST_P(NuovoDichiarante, NuovaDallElencoProponeIlCodiceDigitato) {
    const QString verdi = QStringLiteral("VRDLGU75C12F205X");
    EseguiIstruzione(QStringLiteral("insert into ") + GetNomeTabellaRes(0, 0) +
                         QStringLiteral(" (key1, cogn_rag_s, nome) values (?, ?, ?)"),
                     {verdi, QStringLiteral("VERDI"), QStringLiteral("LUIGI")});
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    Trova<QLineEdit>(QStringLiteral("EditDichiarante"))->setText(CF_ROSSI.toLower());
    bool lista = false;
    bool guidata = false;
    QString codiceScheda;
    int modo = -1;
    QuandoAperta(QStringLiteral("DBGridForm"), [&](QWidget* w) {
        lista = true;
        QuandoApertaScheda(
            [&](TMaskForm& scheda) {
                ASSERT_TRUE(Attendi([&] { return scheda.EditMode() == emInserimento; }));
                codiceScheda = scheda.CurrKey1;
                modo = int(scheda.EditMode());
                Ui().PremiBottone(1); // "No" to any question on leaving
                scheda.windowHandle()->close();
                QApplication::processEvents();
            },
            guidata);
        auto* nuova = w->findChild<QAbstractButton*>(QStringLiteral("BtnNuova"));
        ASSERT_NE(nuova, nullptr);
        QTest::mouseClick(nuova, Qt::LeftButton);
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    });
    QTest::mouseClick(Trova<QPushButton>(QStringLiteral("ButtonNuovoDichiarante")), Qt::LeftButton);
    EXPECT_TRUE(lista);
    EXPECT_TRUE(guidata);
    EXPECT_EQ(codiceScheda.trimmed().toUpper(), CF_ROSSI);
    EXPECT_EQ(modo, int(emInserimento));
    EXPECT_TRUE(CodiceNuovaAnagrafica.isEmpty()) << "only while the list is open";
}

TEST_P(NuovoDichiarante, CreaCodiceFiscalePortaIDatiNellaSchedaNuova) {
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    bool calcolato = false;
    bool guidata = false;
    QuandoAperta(QStringLiteral("CreaCodFiscForm"), [&](QWidget* w) {
        const auto digita = [w](const char* nome, const QString& testo) {
            QWidget* c = w->findChild<QWidget*>(QString::fromLatin1(nome));
            ASSERT_NE(c, nullptr) << nome;
            if (auto* combo = qobject_cast<QComboBox*>(c)) c = combo->lineEdit();
            c->setFocus();
            QTest::keyClicks(c, testo);
        };
        digita("EditCognome", QStringLiteral("Rossi"));
        digita("EditNome", QStringLiteral("Mario"));
        digita("EditDataNascita", QStringLiteral("01/01/1980"));
        digita("EditComuneNascita", QStringLiteral("roma"));
        auto* codice = w->findChild<QLineEdit*>(QStringLiteral("EditCodFiscResult"));
        ASSERT_NE(codice, nullptr);
        calcolato = codice->text() == CF_ROSSI;
        Ui().PremiBottone(0); // "Continuare con la compilazione?" of a code not in the registry
        QuandoApertaScheda(
            [&](TMaskForm& scheda) {
                EXPECT_EQ(scheda.CurrIdRes, 99);
                EXPECT_EQ(scheda.EditMode(), emInserimento);
                EXPECT_EQ(GetMaskObjAsString(ID_AU_COGNOME, 1), QStringLiteral("ROSSI"));
                EXPECT_EQ(GetMaskObjAsString(ID_AU_NOME, 1), QStringLiteral("MARIO"));
                EXPECT_EQ(GetMaskObjAsString(ID_AU_SESSO, 1), QStringLiteral("M"));
                EXPECT_EQ(GetMaskObjAsString(ID_AU_DATA_NASCITA, 1), QStringLiteral("01/01/1980"));
                EXPECT_EQ(GetMaskObjAsString(ID_AU_COMUNE_NASCITA, 1), QStringLiteral("ROMA"));
                EXPECT_EQ(GetMaskObjAsString(ID_AU_PROV_NASCITA, 1), QStringLiteral("RM"));
                EXPECT_TRUE(scheda.QuadroModificato());
                const size_t domande = Ui().Conta(TTipoRichiesta::Domanda);
                Ui().PremiBottone(0); // "Si" to "Salvare il quadro prima di uscire?"
                Ui().PremiBottone(0); // "Si" to "Dichiarante non trovato, lo vuoi creare?"
                scheda.windowHandle()->close();
                QApplication::processEvents();
                EXPECT_EQ(Ui().Conta(TTipoRichiesta::Domanda), domande + 1);
                EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Domanda).Richiesta.Testo,
                          QStringLiteral("Salvare il quadro prima di uscire?"));
                EXPECT_FALSE(scheda.isVisible());
            },
            guidata);
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("ButtonSalva")), Qt::LeftButton);
    });
    QTest::mouseClick(Trova<QPushButton>(QStringLiteral("ButtonCreaCodiceFiscale")), Qt::LeftButton);
    EXPECT_TRUE(calcolato);
    EXPECT_TRUE(guidata);
    EXPECT_TRUE(Chiesto(QStringLiteral("non trovato in \"Anagrafica Unica\"")));
    EXPECT_EQ(Registro(QStringLiteral("cogn_rag_s")), QStringLiteral("ROSSI"));
    EXPECT_EQ(Registro(QStringLiteral("nome")), QStringLiteral("MARIO"));
    EXPECT_EQ(Registro(QStringLiteral("sesso")), QStringLiteral("M"));
    EXPECT_EQ(Registro(QStringLiteral("luogonasci")), QStringLiteral("ROMA"));
    EXPECT_EQ(Registro(QStringLiteral("prov_nasci")), QStringLiteral("RM"));
    const auto nascita = SelezionaRighe(QStringLiteral("select datanascit from ") + GetNomeTabellaRes(0, 0) +
                                            QStringLiteral(" where key1 = ?"),
                                        {CF_ROSSI});
    ASSERT_EQ(nascita.size(), 1);
    EXPECT_EQ(nascita.front().value(0).toDate(), QDate(1980, 1, 1))
        << nascita.front().value(0).toString().toStdString();
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
}

// A code typed in the "Dichiarante" box, Enter, "Sì" to fill in its registry
// card: a person's card takes birth date, sex and birthplace from the code
// once surname and name are typed, a company's card its partita IVA, and the
// cards are stored with them (the filing file reads them from there).
TEST_P(NuovoDichiarante, LaSchedaDalBoxDichiaranteTrovaIDatiDelCodice) {
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    const QString societa = PartitaIva(QStringLiteral("0123456789"));
    struct Caso {
        QString Codice;
        QString Cognome;
        QString Nome;
    };
    for (const Caso& c : {Caso{CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
                          Caso{societa, QStringLiteral("ALFA SRL"), QString()}}) {
        SCOPED_TRACE(c.Codice.toStdString());
        bool guidata = false;
        Ui().PremiBottone(0); // "Sì" to "Continuare con la compilazione?"
        QuandoApertaScheda(
            [&](TMaskForm& scheda) {
                ASSERT_TRUE(Attendi([&] { return scheda.EditMode() == emInserimento; }));
                EXPECT_EQ(scheda.CurrIdRes, 99);
                DigitaCampo(scheda, "cogn_rag_s", c.Cognome);
                if (!c.Nome.isEmpty()) DigitaCampo(scheda, "nome", c.Nome);
                DigitaCampo(scheda, "telefono", QStringLiteral("061234"));
                QApplication::processEvents();
                if (c.Nome.isEmpty()) {
                    EXPECT_EQ(GetMaskObjAsString(ID_AU_PARTITA_IVA, 1), societa);
                } else {
                    EXPECT_EQ(GetMaskObjAsString(ID_AU_DATA_NASCITA, 1), QStringLiteral("01/01/1980"));
                    EXPECT_EQ(GetMaskObjAsString(ID_AU_SESSO, 1), QStringLiteral("M"));
                    EXPECT_EQ(GetMaskObjAsString(ID_AU_COMUNE_NASCITA, 1), QStringLiteral("ROMA"));
                }
                Ui().PremiBottone(0); // "Sì" to "Dichiarante non trovato, lo vuoi creare?"
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F11); // "Salva ed esci"
            },
            guidata);
        Digita(c.Codice.toLower());
        EXPECT_TRUE(guidata);
        EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, c.Codice);
    }
    const auto persona =
        SelezionaRighe(QStringLiteral("select datanascit, sesso, luogonasci, prov_nasci from ") +
                           GetNomeTabellaRes(0, 0) + QStringLiteral(" where key1 = ?"),
                       {CF_ROSSI});
    ASSERT_EQ(persona.size(), 1);
    EXPECT_EQ(persona.front().value(0).toDate(), QDate(1980, 1, 1))
        << persona.front().value(0).toString().toStdString();
    EXPECT_EQ(persona.front().value(1).toString().trimmed(), QStringLiteral("M"));
    EXPECT_EQ(persona.front().value(2).toString().trimmed(), QStringLiteral("ROMA"));
    EXPECT_EQ(persona.front().value(3).toString().trimmed(), QStringLiteral("RM"));
    const auto azienda = SelezionaRighe(QStringLiteral("select part_iva, cogn_rag_s from ") +
                                            GetNomeTabellaRes(0, 0) + QStringLiteral(" where key1 = ?"),
                                        {societa});
    ASSERT_EQ(azienda.size(), 1);
    EXPECT_EQ(azienda.front().value(0).toString().trimmed(), societa);
    EXPECT_EQ(azienda.front().value(1).toString().trimmed(), QStringLiteral("ALFA SRL"));
}
