// The registry masks (card of table 0 and "Altri dati" of table 500) built
// from the shipped definitions and layouts, opened as the program opens them
// and driven as a user would on the offscreen platform, over a real SQLite
// file and a real PostgreSQL server. The municipalities are fixture rows:
// the shipped table has no postcodes, regions or postal zones. The cards
// created new start from the lookup tables a fresh installation ships.

#include "SchedaProva.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "database/LibLockArchivio.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "mainwindow/LibMaskAnagrafica.h"
#include "mainwindow/LibViewAnagrafica.h"
#include "masks/LibMaskEditButton.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "support/FinestreProva.h"
#include "support/HelperLock.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibComuni.h"
#include "taxpayers/LibTabelleGenerali.h"
#include "widgets/LibDBGridForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <iostream>

namespace {

// Looks the object up with 0 where the other lookups pass 1. A mask object that is not found
// answers false, so an expected true also proves that the field exists, while an expected false
// does not.
bool SolaLettura(int idMask) {
    TMaskObj* campo = GetMaskObj(idMask, 0);
    return campo && campo->ReadOnly();
}

} // namespace

class MaskAnagrafica : public MainFormProva {
protected:
    // The base SetUp comes first because the tables below need its open database. An ASSERT in the
    // base leaves just the base function, so its outcome has to be asked for here before going on.
    void SetUp() override {
        MainFormProva::SetUp();
        if (HasFatalFailure()) return;
        TOpzioniCreaTabella senzaMessaggi{QString(), QString(), false, true};
        for (int id : {0, 500, 3})
            ASSERT_TRUE(CreaTabella(id, senzaMessaggi)) << id;
        // The ASSERTs inside this helper leave the helper and not SetUp, which carries on to the
        // end. The failure still counts as fatal, and GoogleTest then skips the test body.
        CreaTabelleGenerali();
        // The global services are copied before the registration can touch them, and TearDown puts
        // the copy back. Swapping these two lines would save the registered state and carry it
        // from one test into the next.
        m_servizi = ServiziAnagrafica;
        RegistraMaskAnagrafica();
        PrgConf.SelDich.FiltroCF = tlAll;
    }
    // The recorded messages are printed on a failure while m_ui is still there, so this has to
    // come before the base TearDown. The two hooks are global pointers: they go back to null here
    // because the next test runs in the same process.
    void TearDown() override {
        if (HasFailure())
            for (const auto& r : m_ui->Port().Richieste)
                std::cerr << "  messaggio: " << r.Richiesta.Testo.toStdString() << "\n";
        ServiziAnagrafica = m_servizi;
        ApriAnagraficaUnicaHook = nullptr;
        ViewAUFormByCFHook = nullptr;
        MainFormProva::TearDown();
    }

    // The fixture rows of the look-up tables.
    void CreaTabelleGenerali() {
        // The columns mirror what the masks look up from a municipality code: province, postcode,
        // name, region (cocre) and the postal zone mark. datafineval is created too, but the
        // insert below leaves it null for these rows.
        TListaCampiDef comuni;
        AggiungiCampoListaCampi(comuni, QStringLiteral("key1"), tcText, 4);
        AggiungiCampoListaCampi(comuni, QStringLiteral("prov"), tcText, 2);
        AggiungiCampoListaCampi(comuni, QStringLiteral("cap"), tcText, 5);
        AggiungiCampoListaCampi(comuni, QStringLiteral("comune"), tcText, 60);
        AggiungiCampoListaCampi(comuni, QStringLiteral("cocre"), tcText, 2);
        AggiungiCampoListaCampi(comuni, QStringLiteral("zonepostal"), tcText, 1);
        AggiungiCampoListaCampi(comuni, QStringLiteral("datafineval"), tcDate, 0);
        ASSERT_TRUE(CreaTabella(NomeTabellaComuni, comuni));
        const QString ins =
            QStringLiteral("insert into ") + NomeTabellaComuni +
            QStringLiteral(" (key1, prov, cap, comune, cocre, zonepostal) values (?, ?, ?, ?, ?, ?)");
        // The rows are chosen for their differences. The X makes Rome a municipality of several
        // postcodes: Get_Zona_Postale is expected true for H501 and false for A944. The region
        // codes matter as well: H501 belongs to 12 and A944 to 08, which the test of the region
        // question relies on.
        for (const QVariantList& r : std::vector<QVariantList>{
                 {"H501", "RM", "00118", "ROMA", "12", "X"},
                 {"A944", "BO", "40121", "BOLOGNA", "08", ""},
                 {"G224", "PD", "35121", "PADOVA", "05", ""},
             })
            UniDB->EseguiDiretto(ins, r);
        // One definition, key and description, serves the countries and the five code tables after
        // them.
        TListaCampiDef paesi;
        AggiungiCampoListaCampi(paesi, QStringLiteral("key1"), tcText, 3);
        AggiungiCampoListaCampi(paesi, QStringLiteral("descr"), tcText, 40);
        ASSERT_TRUE(CreaTabella(QStringLiteral("tbgen_paesi"), paesi));
        // The code tables the fields name; their rows do not matter here.
        for (const char* t : {"tbgen_regioni", "tbgen_2007_atecofin", "tbgen_ateco2025",
                              "tbgen_giuridica_2005", "tbgen_2009_prov2reg"})
            ASSERT_TRUE(CreaTabella(QString::fromLatin1(t), paesi));
        UniDB->EseguiDiretto(QStringLiteral("insert into tbgen_paesi (key1, descr) values (?, ?)"),
                             {QStringLiteral("029"), QStringLiteral("FRANCIA")});
        // Surcharge rates: the fourth column; the advance by publication date.
        TListaCampiDef acconto;
        // This table differs from the next one in its third column, a date here and the province
        // there. The rate stays fourth in both, and that position must be kept if a column is
        // added.
        AggiungiCampoListaCampi(acconto, QStringLiteral("key1"), tcText, 4);
        AggiungiCampoListaCampi(acconto, QStringLiteral("comune"), tcText, 40);
        AggiungiCampoListaCampi(acconto, QStringLiteral("data_pubbl"), tcDate, 0);
        AggiungiCampoListaCampi(acconto, QStringLiteral("aliquota"), tcFloat, 0);
        ASSERT_TRUE(CreaTabella(QStringLiteral("tbgen_2014_addizionali2014"), acconto));
        UniDB->EseguiDiretto(
            QStringLiteral("insert into tbgen_2014_addizionali2014 (key1, comune, data_pubbl, "
                           "aliquota) values (?, ?, ?, ?)"),
            {QStringLiteral("H501"), QStringLiteral("ROMA"), QDate(2024, 11, 30), 0.8});
        TListaCampiDef saldo;
        AggiungiCampoListaCampi(saldo, QStringLiteral("key1"), tcText, 4);
        AggiungiCampoListaCampi(saldo, QStringLiteral("comune"), tcText, 40);
        AggiungiCampoListaCampi(saldo, QStringLiteral("prov"), tcText, 2);
        AggiungiCampoListaCampi(saldo, QStringLiteral("aliquota"), tcFloat, 0);
        ASSERT_TRUE(CreaTabella(QStringLiteral("tbgen_2014_addizionali2013"), saldo));
        UniDB->EseguiDiretto(
            QStringLiteral("insert into tbgen_2014_addizionali2013 (key1, comune, prov, aliquota) "
                           "values (?, ?, ?, ?)"),
            {QStringLiteral("H501"), QStringLiteral("ROMA"), QStringLiteral("RM"), 0.9});
        // Bologna has a row here and none among the advance rates. That gap is what lets a test
        // see the advance fall back on the balance rate: 0.7 for A944.
        UniDB->EseguiDiretto(
            QStringLiteral("insert into tbgen_2014_addizionali2013 (key1, comune, prov, aliquota) "
                           "values (?, ?, ?, ?)"),
            {QStringLiteral("A944"), QStringLiteral("BOLOGNA"), QStringLiteral("BO"), 0.7});
    }

    // Writes the row straight into table 0, past the checks of the mask, so a test can start from
    // a card the mask might not accept, such as one without a name. The columns not listed here
    // stay null.
    void Scheda(const QString& key1, const QString& cognome, const QString& nome) {
        UniDB->EseguiDiretto(QStringLiteral("insert into ") + GetNomeTabellaRes(0, 0) +
                                 QStringLiteral(" (key1, cogn_rag_s, nome) values (?, ?, ?)"),
                             {key1, cognome, nome});
    }
    // The marker text tells a missing row from an empty or null column, which both come back as an
    // empty string. The table and column names are joined into the statement, so they must come
    // from the tests themselves; the key is the one bound value.
    QString Registro(const QString& tabella, const QString& key1, const QString& colonna) {
        const auto r = SelezionaRighe(QStringLiteral("select ") + colonna + QStringLiteral(" from ") +
                                          tabella + QStringLiteral(" where key1 = ?"),
                                      {key1});
        return r.isEmpty() ? QStringLiteral("<nessuna riga>") : r.front().value(0).toString().trimmed();
    }
    // The card of table 0 on the code, as "Modifica" of the registry card opens it.
    void ApriScheda(const QString& codice, std::function<void(TMaskForm&)> guida) {
        // The guide is registered before the opening call because the window is driven from inside
        // that call. The flag is needed as well: if the window did not appear, the expectations in
        // the guide would not run and the test would pass without having checked anything.
        bool guidata = false;
        QuandoAperta<TMaskForm>(
            [&](TMaskForm& f) {
                guidata = true;
                guida(f);
            },
            QStringLiteral("MaskForm"));
        // The code reaches the opening function through this global and not as an argument, so it
        // has to be set just before the call.
        PrgConf.Temp.CFModificaAU = codice;
        EXPECT_TRUE(ModificaAnagraficaUnica());
        EXPECT_TRUE(guidata);
    }
    // Searches each request recorded so far for a piece of text. A test that expects a message to
    // be absent, or to come from one particular step, has to clear Richieste before that step, or
    // an older message would answer for it.
    bool HaMessaggio(const QString& testo) const {
        for (const auto& r : m_ui->Port().Richieste)
            if (r.Richiesta.Testo.contains(testo)) return true;
        return false;
    }

    TServiziAnagrafica m_servizi;
};

// Each test of the suite runs once per engine; the parameter chooses the database and
// NomeMotoreProva gives the run its readable name.
INSTANTIATE_TEST_SUITE_P(Motori, MaskAnagrafica, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// Colonna finds the control to enter and IdMask the mask object to ask, so both must belong to the
// same field. The two flags are the expected read-only state for a person and for a company. Rows
// with both flags false, such as telefono, would catch a mask that locks too much.
struct CasoSolaLettura {
    const char* Colonna;
    int IdMask;
    bool Persona;
    bool Societa;
};

// Read-only on entering, by kind of taxpayer.
const CasoSolaLettura kSolaLettura[] = {
    {"datanascit", 104, false, true}, {"luogonasci", 105, false, true}, {"prov_nasci", 106, false, true},
    {"cap_r", 112, false, true},      {"comune_r", 113, false, true},   {"ind_r", 115, false, true},
    {"cap_la", 118, false, true},     {"ind_la", 121, false, true},     {"cap_sl", 122, true, false},
    {"comune_sl", 123, true, false},  {"ind_sl", 125, true, false},     {"cap_df", 126, true, false},
    {"prov_df", 128, true, false},    {"dataaggior", 133, true, true},  {"origine", 136, true, true},
    {"telefono", 108, false, false},  {"email", 116, false, false},
};

TEST_P(MaskAnagrafica, IlTipoDiContribuenteDecideICampiDiSolaLettura) {
    const QString societa = PartitaIva(QStringLiteral("0123456789"));
    // The two cards differ in their code and names and in nothing else, so the mask has just these
    // to tell a person from a company.
    Scheda(kPersona, QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    Scheda(societa, QStringLiteral("ALFA SRL"), QString());
    for (const bool persona : {true, false}) {
        SCOPED_TRACE(persona ? "persona" : "società");
        ApriScheda(persona ? kPersona : societa, [&](TMaskForm& form) {
            EXPECT_EQ(GetMaskObjAsString(ID_AU_COGNOME, 1), persona ? "ROSSI" : "ALFA SRL");
            // The state is asked after entering each field, since that is when the mask settles
            // it. EXPECT with the column name lets the loop go on and report each wrong field in a
            // single run.
            for (const CasoSolaLettura& c : kSolaLettura) {
                Entra(Controllo(form, c.Colonna));
                EXPECT_EQ(SolaLettura(c.IdMask), persona ? c.Persona : c.Societa) << c.Colonna;
            }
            if (persona) {
                const QString dir = QStringLiteral(IVA_SCREENSHOT_DIR);
                // The directory is created first because saving an image does not create missing
                // folders.
                QDir().mkpath(dir);
                EXPECT_TRUE(form.grab().save(dir + QStringLiteral("/maschera_anagrafica_unica.png")));
            }
        });
    }
}

TEST_P(MaskAnagrafica, IlComuneCompilaIlCapEIlCapCorreggeIlComune) {
    Scheda(kPersona, QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    ApriScheda(kPersona, [&](TMaskForm& form) {
        // A municipality with one postcode fills the empty postcode.
        DigitaCampo(form, "codcom", QStringLiteral("A944"));
        // Moving to telefono is how the tests leave a field: the look-up runs when the focus goes
        // out of codcom, not while it is typed. telefono suits this because it is writable for
        // both kinds of taxpayer.
        Entra(Controllo(form, "telefono"));
        EXPECT_EQ(GetMaskObjAsString(112, 1), "40121");
        EXPECT_EQ(Etichetta(form, "LabelZonaPostale1"), "");
        // Leaving the postcode puts its municipality and province beside it.
        Entra(Controllo(form, "cap_r"));
        // Entering cap_r and leaving it again without typing is enough to run its check: 40121 is
        // found in the fixture as Bologna, BO.
        Entra(Controllo(form, "telefono"));
        EXPECT_EQ(GetMaskObjAsString(113, 1), "BOLOGNA");
        EXPECT_EQ(GetMaskObjAsString(114, 1), "BO");
        // A postcode already typed is not replaced by another municipality's.
        DigitaCampo(form, "codcom", QStringLiteral("H501"));
        Entra(Controllo(form, "telefono"));
        // The fixture has 00118 for H501, so 40121 staying in place shows that the filling depends
        // on the postcode being empty. The label follows the new municipality all the same.
        EXPECT_EQ(GetMaskObjAsString(112, 1), "40121");
        EXPECT_EQ(Etichetta(form, "LabelZonaPostale1"), TestoComuneMultiCap);
        // The second address has its own label and postcode.
        DigitaCampo(form, "codcom_df", QStringLiteral("H501"));
        Entra(Controllo(form, "telefono"));
        // 118 was still empty, so it takes 00118 although Rome has several postcodes. Having more
        // than one postcode changes the label and does not prevent the filling.
        EXPECT_EQ(GetMaskObjAsString(118, 1), "00118");
        EXPECT_EQ(Etichetta(form, "LabelZonaPostale2"), TestoComuneMultiCap);

        // A postcode nobody has: accepted silently for a municipality with
        // several postcodes, told for one with a single postcode.
        m_ui->Port().Richieste.clear();
        // codcom still holds H501 from the steps above, and that is why 00199, which no fixture
        // row has, passes without a message. The expectation of silence also depends on the clear
        // just before.
        DigitaCampo(form, "cap_r", QStringLiteral("00199"));
        Entra(Controllo(form, "telefono"));
        EXPECT_FALSE(HaMessaggio(QStringLiteral("CAP errato e/o inesistente")));
        // Back to the municipality with a single postcode before typing another unknown one. The
        // order matters, because the postcode is judged against the municipality on the card at
        // that moment.
        DigitaCampo(form, "codcom", QStringLiteral("A944"));
        DigitaCampo(form, "cap_r", QStringLiteral("40999"));
        Entra(Controllo(form, "telefono"));
        EXPECT_TRUE(HaMessaggio(QStringLiteral("CAP errato e/o inesistente")));
    });
}

TEST_P(MaskAnagrafica, LIndirizzoSiComponeDaiSuoiPezzi) {
    Scheda(kPersona, QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    ApriScheda(kPersona, [&](TMaskForm& form) {
        // 125 is ind_sl, an address that is read-only for a person, so the old text is planted
        // through the mask object and not typed. Composing the residence address must empty it,
        // which the last expectation checks.
        SetMaskObjAsString(125, QStringLiteral("VECCHIA SEDE"), 1);
        Entra(Controllo(form, "tipo_r"));
        // The kinds of street are offered in the field's list.
        TMaskObj* tipo = GetMaskObj(217, 1);
        ASSERT_NE(tipo, nullptr);
        // The positions in the list start at 1, so 1 and 21 are its two ends. The count is
        // asserted first, so that position 21 is read only when it exists.
        ASSERT_EQ(tipo->GetCountComboBox(), 21);
        EXPECT_EQ(tipo->GetValoreComboBox(1, QString()), "VIA");
        EXPECT_EQ(tipo->GetValoreComboBox(21, QString()), "PASSAGGIO");
        tipo->SetAsString(QStringLiteral("VIA"));
        DigitaCampo(form, "indirizz_r", QStringLiteral("ROMA"));
        DigitaCampo(form, "n_civico_r", QStringLiteral("10"));
        Entra(Controllo(form, "telefono"));
        // The pieces are joined with single spaces once the last one has been left: VIA, ROMA and
        // 10 give "VIA ROMA 10" in 115, the residence address.
        EXPECT_EQ(GetMaskObjAsString(115, 1), "VIA ROMA 10");
        EXPECT_EQ(GetMaskObjAsString(125, 1), "");
    });
}

// Codes typed in the card's key box and left with Enter: the card checks
// each (message 65: a wrong code is told, the card goes on) and the window
// shows the code's card, locked; a card written is found again by its code.
// A code another workstation holds makes the window wait: giving up keeps
// the card shown before, still locked.
TEST_P(MaskAnagrafica, UnCodiceDigitatoNellaCasellaMostraLaSchedaBloccata) {
    // The helper plays a second workstation on the same database, with user luigi on PC-DUE. Its
    // lock is taken before the window opens, so the code is already held when it is typed.
    THelperLock altra(QStringLiteral(IVA_LOCK_HELPER));
    ASSERT_TRUE(
        altra.Avvia(m_params, QStringLiteral("luigi"), QStringLiteral("PC-DUE"), QStringLiteral("IVA")));
    const QString tenuto = CodiceFiscale(QStringLiteral("BNCNNA75H55D005"));
    ASSERT_EQ(altra.Start(QStringLiteral("key"), tenuto), LOCK_PRESO);
    // Well formed, with a wrong last character: RSSMRA80A01H501 calls for the check letter U, not
    // A. The card can therefore complain about the code and still open on it.
    const QString errato = QStringLiteral("RSSMRA80A01H501A");
    // Lists the codes locked by this session. The filter on the user leaves out the lock luigi
    // holds, and shared entries are left out as well. The first four characters are the prefix, so
    // "KEY_ABC" gives "ABC". Comparing the whole list shows both that the new lock was taken and
    // that the previous one was released.
    const auto bloccati = [] {
        QStringList codici;
        for (const TSezioneLock& s : LeggiVociLock())
            if (s.Sezione.startsWith(QStringLiteral("KEY_")) && !s.Shared && s.NomeUtente == u"mario")
                codici << s.Sezione.mid(4);
        return codici;
    };
    bool guidata = false;
    QuandoAperta<TMaskForm>(
        [&](TMaskForm& form) {
            guidata = true;
            auto* box = form.findChild<QLineEdit*>(QStringLiteral("EditSelezione"));
            ASSERT_NE(box, nullptr);
            // Replaces whatever the box holds and confirms with Enter, as a user would. The events
            // are processed at the end so that the work the mask has queued is done before the
            // expectations look at it.
            const auto digita = [&](const QString& codice) {
                Entra(box);
                box->selectAll();
                QTest::keyClick(box, Qt::Key_Delete);
                QTest::keyClicks(box, codice);
                QTest::keyClick(box, Qt::Key_Return);
                QApplication::processEvents();
            };
            // A new card: its code typed in lower case, its names, saved.
            digita(kPersona.toLower());
            EXPECT_EQ(box->text(), kPersona);
            EXPECT_EQ(form.CurrKey1, kPersona);
            EXPECT_EQ(form.EditMode(), emInserimento);
            // The lock is there although the card has not been written yet: it is taken when the
            // code is shown, not when the card is saved.
            EXPECT_EQ(bloccati(), QStringList{kPersona});
            DigitaCampo(form, "cogn_rag_s", QStringLiteral("ROSSI"));
            DigitaCampo(form, "nome", QStringLiteral("MARIO"));
            QTest::mouseClick(form.Bottone(bmfSalva), Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_EQ(Registro(GetNomeTabellaRes(0, 0), kPersona, QStringLiteral("cogn_rag_s")), "ROSSI");

            // A wrong code is told; its new card is shown, locked.
            const size_t prima = m_ui->Port().Richieste.size();
            digita(errato);
            // Counting the requests instead of matching a text keeps this independent of the
            // wording; it asks just that something was told.
            EXPECT_GT(m_ui->Port().Richieste.size(), prima);
            EXPECT_EQ(form.CurrKey1, errato);
            EXPECT_EQ(form.EditMode(), emInserimento);
            // A list with this one code also proves that the lock on the first card was released
            // on changing code.
            EXPECT_EQ(bloccati(), QStringList{errato});

            // Held elsewhere: the wait window; giving up keeps the card shown before.
            bool attesa = false;
            // The wait window opens inside the call that types the code, so its guide must be
            // registered beforehand, nested in the guide of the card.
            QuandoAperta<QDialog>(
                [&](QDialog& w) {
                    attesa = true;
                    auto* interrompi = w.findChild<QPushButton*>(QStringLiteral("ButtonAbort"));
                    ASSERT_NE(interrompi, nullptr);
                    // The answer is prepared before the click, so that it is already in place for
                    // anything asked while the click is being handled.
                    m_ui->Port().PremiBottone(0);
                    QTest::mouseClick(interrompi, Qt::LeftButton);
                },
                QStringLiteral("LockForm"));
            digita(tenuto);
            EXPECT_TRUE(attesa);
            EXPECT_EQ(form.CurrKey1, errato);
            EXPECT_EQ(bloccati(), QStringList{errato});

            // The card written is found by its code, and the other code let go.
            form.activateWindow();
            // The wait window had taken the activation. The card has to be active again before
            // more keys are sent to its box.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
            digita(kPersona);
            EXPECT_EQ(form.CurrKey1, kPersona);
            // The same code opened in insertion the first time. It opens in modification now
            // because the save above wrote its row.
            EXPECT_EQ(form.EditMode(), emModifica);
            EXPECT_EQ(GetMaskObjAsString(ID_AU_COGNOME, 1), "ROSSI");
            EXPECT_EQ(bloccati(), QStringList{kPersona});
        },
        QStringLiteral("MaskForm"));
    EXPECT_TRUE(ApriAnagraficaUnica());
    EXPECT_TRUE(guidata);
    // Checked after the window has closed: closing must release the last lock too. The helper then
    // ends its own, which the attempt from this side must have left untouched.
    EXPECT_TRUE(bloccati().isEmpty());
    EXPECT_TRUE(altra.End(QStringLiteral("key"), tenuto));
}

TEST_P(MaskAnagrafica, UnCodiceCheNonCorrispondeAlCognomeNonSiSalva) {
    Scheda(kPersona, QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    const QString tabella = GetNomeTabellaRes(0, 0);
    ApriScheda(kPersona, [&](TMaskForm& form) {
        DigitaCampo(form, "cogn_rag_s", QStringLiteral("BIANCHI"));
        // The phone number is a second change with nothing wrong in it. Finding it still empty in
        // the table shows that the save was refused as a whole and not just for the surname.
        DigitaCampo(form, "telefono", QStringLiteral("061234"));
        QTest::mouseClick(form.Bottone(bmfSalva), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(HaMessaggio(QStringLiteral("Controllo codice fiscale: cognome errato")));
        EXPECT_EQ(Registro(tabella, kPersona, QStringLiteral("telefono")), "");
        // Put right, the card is stored.
        DigitaCampo(form, "cogn_rag_s", QStringLiteral("ROSSI"));
        QTest::mouseClick(form.Bottone(bmfSalva), Qt::LeftButton);
        QApplication::processEvents();
        // The number was typed before the refused save and not again, so this also shows that the
        // refusal left the typed values on the card.
        EXPECT_EQ(Registro(tabella, kPersona, QStringLiteral("telefono")), "061234");
    });
}

TEST_P(MaskAnagrafica, IlNomeCompilaIDatiDiNascitaDalCodice) {
    // The card starts without a name, so typing it is what completes the person and sets off the
    // filling of the birth data.
    Scheda(kPersona, QStringLiteral("ROSSI"), QString());
    ApriScheda(kPersona, [&](TMaskForm& form) {
        DigitaCampo(form, "nome", QStringLiteral("MARIO"));
        Entra(Controllo(form, "telefono"));
        // The values come out of the code. In 80A01H501, 80 is the year 1980, A is January, 01 is
        // the day and also says male, since women have 40 added to it, and H501 is the
        // municipality of birth, found in the fixture as ROMA, RM.
        EXPECT_EQ(GetMaskObjAsString(104, 1), "01/01/1980");
        EXPECT_EQ(GetMaskObjAsString(107, 1), "M");
        EXPECT_EQ(GetMaskObjAsString(105, 1), "ROMA");
        EXPECT_EQ(GetMaskObjAsString(106, 1), "RM");
    });
}

// The birth date typed short, as people write it, is read and checked
// against the code; a date no calendar has is called so, not a wrong format.
TEST_P(MaskAnagrafica, LaDataDiNascitaBreveSiLeggeELaDataInesistenteSiDice) {
    // 85C45 stands for a woman born on 5 March 1985: C is March and 45 less 40 is day 5. The short
    // date typed below agrees with it, so no message may appear.
    const QString codice = QStringLiteral("BNCFNC85C45H501H");
    Scheda(codice, QStringLiteral("BIANCHI"), QStringLiteral("FRANCESCA"));
    ApriScheda(codice, [&](TMaskForm& form) {
        m_ui->Port().Richieste.clear();
        DigitaCampo(form, "datanascit", QStringLiteral("5/3/85"));
        Entra(Controllo(form, "telefono"));
        EXPECT_EQ(GetMaskObjAsString(104, 1), "05/03/1985");
        EXPECT_TRUE(m_ui->Port().Richieste.empty());

        DigitaCampo(form, "datanascit", QStringLiteral("31/04/2025"));
        Entra(Controllo(form, "telefono"));
        // April has 30 days, so the date itself is what is told. The two expectations after it
        // keep other messages out: the format is right, and the year 2025, which differs from the
        // 1985 of the code, must not be compared once the date has been found not to exist.
        EXPECT_TRUE(
            HaMessaggio(QStringLiteral("La data 31/04/2025 non esiste.\r\nIl mese 04/2025 ha 30 giorni.")));
        EXPECT_FALSE(HaMessaggio(QStringLiteral("Formato data non valido")));
        EXPECT_FALSE(HaMessaggio(QStringLiteral("anno nascita errato")));
    });
}

TEST_P(MaskAnagrafica, IDatiEsteriSiScrivonoSoloConUnoStato) {
    Scheda(kPersona, QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    ApriScheda(kPersona, [&](TMaskForm& form) {
        // Text is planted in the county while no foreign state is set. Entering the field must
        // both empty it and lock it.
        SetMaskObjAsString(153, QStringLiteral("TEXAS"), 1);
        Entra(Controllo(form, "contea"));
        EXPECT_EQ(GetMaskObjAsString(153, 1), "");
        EXPECT_TRUE(SolaLettura(153));
        DigitaCampo(form, "cod_estero", QStringLiteral("029"));
        Entra(Controllo(form, "cf_estero"));
        // The description comes from the countries table of the fixture, where 029 is FRANCIA,
        // once cod_estero has been left.
        EXPECT_EQ(GetMaskObjAsString(ID_AU_DESCR_STATO_ESTERO, 1), "FRANCIA");
        // The field is entered a second time because its state is settled on entering; the lock
        // seen before the state was typed would otherwise still be what is read.
        Entra(Controllo(form, "contea"));
        EXPECT_FALSE(SolaLettura(153));
        // The description of the state stays locked even with a state present, since it follows
        // from the code.
        Entra(Controllo(form, "st_estero"));
        EXPECT_TRUE(SolaLettura(ID_AU_DESCR_STATO_ESTERO));
    });
}

TEST_P(MaskAnagrafica, AltriDatiAliquoteERegioneAlSalvataggio) {
    Scheda(kPersona, QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    const QString altro = GetNomeTabellaRes(500, 0);
    // Region 08 is stored on purpose against Rome, which the fixture puts in region 12, so that
    // the save has a mismatch to ask about.
    UniDB->EseguiDiretto(QStringLiteral("insert into ") + altro +
                             QStringLiteral(" (key1, cod_region) values (?, ?)"),
                         {kPersona, QStringLiteral("08")});
    // The order of the two passes matters. "No" leaves 08 in the table, so the second pass meets
    // the same mismatch. With "Yes" first, 12 would be stored and there would be nothing left to
    // ask.
    for (const bool aggiorna : {false, true}) {
        SCOPED_TRACE(aggiorna ? "Sì" : "No");
        m_ui->Port().Richieste.clear();
        bool guidata = false;
        QuandoAperta<TMaskForm>(
            [&](TMaskForm& form) {
                guidata = true;
                // Opened with the surcharge section closed and the rates hidden.
                EXPECT_TRUE(IsSezioniCollassate({4}));
                EXPECT_FALSE(GetMaskObj(ID_AU_ALIQUOTA_SALDO, 1)->Visible());
                EXPECT_FALSE(GetMaskObj(ID_AU_ALIQUOTA_ACCONTO, 1)->Visible());
                EXPECT_EQ(Etichetta(form, "LabelNominativo"), "ROSSI MARIO");
                // The section has to be opened before its field can be entered and typed in; the
                // events are processed so that the new layout is in effect.
                SetStatoSezioni({4}, false, true, true);
                QApplication::processEvents();
                DigitaCampo(form, "codcom3112", QStringLiteral("H501"));
                Entra(Controllo(form, "codcom3112"));
                Entra(Controllo(form, "cod_att_"));
                // The two rates come from the two fixture tables for H501: 0.9 is the balance and
                // 0.8 the advance.
                EXPECT_DOUBLE_EQ(GetMaskObjAsFloat(ID_AU_ALIQUOTA_SALDO, 1), 0.9);
                EXPECT_DOUBLE_EQ(GetMaskObjAsFloat(ID_AU_ALIQUOTA_ACCONTO, 1), 0.8);
                // Rome is not in region 08: asked before the save, which goes on either way.
                m_ui->Port().PremiBottone(aggiorna ? 0 : 1);
                // The question is raised while the save is running, so its answer, 0 for yes or 1
                // for no, was set before the click.
                QTest::mouseClick(form.Bottone(bmfSalva), Qt::LeftButton);
                QApplication::processEvents();
                if (aggiorna) {
                    const QString dir = QStringLiteral(IVA_SCREENSHOT_DIR);
                    QDir().mkpath(dir);
                    EXPECT_TRUE(
                        form.grab().save(dir + QStringLiteral("/maschera_anagrafica_altri_dati.png")));
                }
            },
            QStringLiteral("MaskForm"));
        // The mask is opened for the current taxpayer, read from these globals; both forms of the
        // code are given the same value here.
        PrgConf.CurrDich.CodFiscReale = kPersona;
        PrgConf.CurrDich.CodFiscEsteso = kPersona;
        EXPECT_TRUE(ApriAnagraficaAltroDichiarante());
        EXPECT_TRUE(guidata);
        EXPECT_TRUE(
            HaMessaggio(QStringLiteral("Il comune al 01/01/2024 non fa parte della regione selezionata")));
        EXPECT_EQ(Registro(altro, kPersona, QStringLiteral("codcom3112")), "H501");
        // On "Yes" the region of the municipality, 12 in the fixture, replaces the stored 08; on
        // "No" the rest of the card is saved and 08 stays.
        EXPECT_EQ(Registro(altro, kPersona, QStringLiteral("cod_region")), aggiorna ? "12" : "08");
    }
}

TEST_P(MaskAnagrafica, F5SulCodiceDiUnCampoApreLaSchedaAnagrafica) {
    Scheda(kPersona, QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    // Table 14 supplies a mask with a codicefisc field. The fixture creates tables 0, 500 and 3,
    // so this one is created here.
    ASSERT_TRUE(CreaTabella(14, TOpzioniCreaTabella{QString(), QString(), false, true}));
    const QString societa = PartitaIva(QStringLiteral("0123456789"));
    // The current taxpayer is the company while the code typed below is the person's. The registry
    // card offers its edit button because the two differ.
    PrgConf.CurrDich.CodFiscReale = societa;
    PrgConf.CurrDich.CodFiscEsteso = societa;
    bool schedaVista = false;
    QuandoAperta<TMaskForm>(
        [&](TMaskForm& form) {
            DigitaCampo(form, "codicefisc", kPersona);
            QuandoAperta<QDialog>(
                [&](QDialog& scheda) {
                    schedaVista = scheda.objectName() == u"FormViewAnagrafica";
                    auto* cognome = scheda.findChild<QLineEdit*>(QStringLiteral("Edit_cogn_rag_s"));
                    ASSERT_NE(cognome, nullptr);
                    EXPECT_EQ(cognome->text(), "ROSSI");
                    // Another code than the row's own: editing it is offered.
                    EXPECT_TRUE(scheda.findChild<QPushButton*>(QStringLiteral("ButtonModifica"))
                                    ->isVisibleTo(&scheda));
                },
                QStringLiteral("FormViewAnagrafica"));
            // The field's second button (F5), "Visualizza/Gestione informazioni anagrafica".
            auto* bottone = form.findChild<QToolButton*>(QStringLiteral("codicefisc_EditButton1"));
            ASSERT_NE(bottone, nullptr);
            EXPECT_EQ(bottone->toolTip(), "Visualizza/Gestione informazioni anagrafica");
            // The registry card opens during this click, which is why its guide was registered
            // before it.
            QTest::mouseClick(bottone, Qt::LeftButton);
        },
        QStringLiteral("MaskForm"));
    // The mask is opened directly, with a handler that answers 0 to each event, so what happens on
    // the button does not come from the handler of a particular program mask.
    EXPECT_TRUE(CreateMaskForm(
        14, {}, QStringLiteral("1.0"), [](uint32_t, int32_t, int32_t, THandleEventParams&) { return 0; }, {},
        0, 0, true, false, QString(), false, 0));
    EXPECT_TRUE(schedaVista);
}

TEST_P(MaskAnagrafica, LElencoDegliAltriDatiMostraLeChiaviDellaTabella500ConINomi) {
    // Three cases are needed: a code in both tables, one in table 500 alone and one in table 0
    // alone. The first two must be listed and the third must not.
    const QString soloAltro = CodiceFiscale(QStringLiteral("BNCNNA75H55D005"));
    const QString soloScheda = CodiceFiscale(QStringLiteral("VRDLGU75C12F205"));
    Scheda(kPersona, QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    Scheda(soloScheda, QStringLiteral("VERDI"), QStringLiteral("LUIGI"));
    const QString altro = GetNomeTabellaRes(500, 0);
    for (const QString& k : {kPersona, soloAltro})
        UniDB->EseguiDiretto(QStringLiteral("insert into ") + altro + QStringLiteral(" (key1) values (?)"),
                             {k});
    QStringList chiavi;
    QStringList cognomi;
    // The start value differs from the expected 1, so the test fails if the guide is not reached.
    int32_t risultato = -1;
    QuandoAperta<TMaskForm>(
        [&](TMaskForm& form) {
            QuandoAperta<TDBGridForm>(
                [&](TDBGridForm& lista) {
                    TDataSet* ds = lista.DataSet;
                    ASSERT_NE(ds, nullptr);
                    ds->First();
                    while (!ds->Eof()) {
                        chiavi << ds->FieldByName(QStringLiteral("key1"))->AsString().trimmed();
                        cognomi << ds->FieldByName(QStringLiteral("cogn_rag_s"))->AsString().trimmed();
                        ds->Next();
                    }
                    // A row other than the first with a name is chosen on purpose: the selected
                    // code has to come back even though it has no card in table 0.
                    ASSERT_TRUE(lista.LocateValue(QStringLiteral("key1"), soloAltro));
                    QTest::mouseClick(lista.BtnOk, Qt::LeftButton);
                },
                QStringLiteral("DBGridForm"));
            // The list of the selection box (message 96).
            risultato = form.InviaEvento(96, 0, 0);
        },
        QStringLiteral("MaskForm"));
    // Emptied first, so that a value left by something earlier cannot pass for the choice made in
    // the list.
    PrgConf.CustomKey.Value.clear();
    EXPECT_TRUE(ApriAnagraficaUnicaAltro());
    EXPECT_EQ(risultato, 1);
    // The list follows the order of the key, BNC before RSS, although the rows were inserted the
    // other way round. The code without a card appears with an empty surname and is not dropped.
    EXPECT_EQ(chiavi, (QStringList{soloAltro, kPersona}));
    EXPECT_EQ(cognomi, (QStringList{QString(), QStringLiteral("ROSSI")}));
    EXPECT_EQ(PrgConf.CustomKey.Value, soloAltro);
}

TEST_P(MaskAnagrafica, IlRiportoDegliAltriDatiCopiaSoloPerLeSueTabelle) {
    // The lock manager is on: the carry-over takes the old table's lock
    // without an information text, which must not leave it waiting.
    TListaCampiDef campi;
    // The old table has just the key and one column, far fewer than the table it is carried into,
    // which is enough to follow one value across.
    AggiungiCampoListaCampi(campi, QStringLiteral("key1"), tcText, 16);
    AggiungiCampoListaCampi(campi, QStringLiteral("cod_region"), tcText, 2);
    ASSERT_TRUE(CreaTabella(QStringLiteral("au_2024_altro"), campi));
    UniDB->EseguiDiretto(QStringLiteral("insert into au_2024_altro (key1, cod_region) values (?, ?)"),
                         {kPersona, QStringLiteral("12")});
    const QString altro = GetNomeTabellaRes(500, 0);
    // Another table number goes first, while the old row is there to be copied. The wait text is
    // shown but nothing is written, so the copy found after the next call can come from that call
    // alone.
    TrascoAnagraficaAltro(3);
    EXPECT_EQ(Registro(altro, kPersona, QStringLiteral("cod_region")), "<nessuna riga>");
    EXPECT_FALSE(m_ui->Port().StoriaAttesa.empty());
    // The wait window has to be closed again even when nothing is copied; the count is checked
    // after both calls.
    EXPECT_EQ(m_ui->Port().FinestreAperte, 0);
    TrascoAnagraficaAltro(500);
    EXPECT_EQ(Registro(altro, kPersona, QStringLiteral("cod_region")), "12");
    EXPECT_EQ(m_ui->Port().FinestreAperte, 0);
}

TEST_P(MaskAnagrafica, AliquoteEZonePostaliSenzaMaschera) {
    // The code is accepted in lower case. An empty code simply answers false, like a municipality
    // without the zone mark.
    EXPECT_TRUE(Get_Zona_Postale(QStringLiteral("h501")));
    EXPECT_FALSE(Get_Zona_Postale(QStringLiteral("A944")));
    EXPECT_FALSE(Get_Zona_Postale(QString()));
    // The second argument chooses the table: true reads the balance rate and false the advance.
    EXPECT_DOUBLE_EQ(GetAliquotaAddizionale(QStringLiteral("H501"), true), 0.9);
    EXPECT_DOUBLE_EQ(GetAliquotaAddizionale(QStringLiteral("H501"), false), 0.8);
    // No advance rate: the balance rate serves; an unknown code has none.
    EXPECT_DOUBLE_EQ(GetAliquotaAddizionale(QStringLiteral("A944"), false), 0.7);
    // A code found in neither table gives 0.0 without a message. The next expectation checks that
    // silence before a table is removed, so that the message seen later can be put down to the
    // missing table.
    EXPECT_DOUBLE_EQ(GetAliquotaAddizionale(QStringLiteral("Z999"), false), 0.0);
    EXPECT_FALSE(HaMessaggio(QStringLiteral("non disponibile in questa installazione")));
    ASSERT_TRUE(EliminaTabella(QStringLiteral("tbgen_2014_addizionali2014")));
    // The table just removed is the one with the advance rates, yet the balance rate of H501,
    // still stored as 0.9, is no longer given either: with one table missing the answer is 0.0 and
    // the user is told.
    EXPECT_DOUBLE_EQ(GetAliquotaAddizionale(QStringLiteral("H501"), true), 0.0);
    EXPECT_TRUE(HaMessaggio(QStringLiteral("non disponibile in questa installazione")));
}

// ---------------------------------------------------------------------------
// A new card on a fresh installation: the shipped lookup tables, no registry
// card; the user creates one answering the "Nuovo codice" question.

namespace {

// The colour the field's editor paints at its right end, inside its border.
QColor Sfondo(QWidget* w) {
    // The widget is painted into an image and one pixel is read, 4 from the right edge at half
    // height: a field of 100 by 20 is sampled at 96, 10. The fields checked must hold text short
    // enough not to reach that point.
    const QImage img = w->grab().toImage();
    return img.pixelColor(img.width() - 4, img.height() / 2);
}

// Each channel must be above 250 and not exactly 255, so a shade just off white still counts as
// white.
bool Bianco(const QColor& c) {
    return c.red() > 250 && c.green() > 250 && c.blue() > 250;
}

// Cap and Indirizzo are the columns this kind of taxpayer may type in. Altri needs at least two
// entries, because the second one is also used for the attempt to type into a locked field.
struct CasoSchedaNuova {
    const char* Nome; // the name typed: empty for a company
    const char* Cap;
    const char* Indirizzo;
    std::vector<const char*> Altri; // fields of the other kind of taxpayer
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Motori, SchedaNuova, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// What the user types where the card lets them type is what is stored: the
// fields of the other kind of taxpayer look read-only from the start and take
// no keys; once kind of street, street and house number are there, the
// address is composed from them and looks read-only too.
TEST_P(SchedaNuova, QuelloCheSiDigitaDoveSiPuoSiSalvaEIlRestoSembraDiSolaLettura) {
    const CasoSchedaNuova casi[] = {
        {"MARIO", "cap_r", "ind_r", {"cap_sl", "comune_sl", "prov_sl", "ind_sl", "cap_df", "ind_df"}},
        {"", "cap_sl", "ind_sl", {"datanascit", "cap_r", "comune_r", "ind_r", "cap_la", "ind_la"}},
    };
    for (const CasoSchedaNuova& c : casi) {
        const bool persona = *c.Nome != '\0';
        SCOPED_TRACE(persona ? "persona" : "società");
        const QString codice = persona ? kPersona : PartitaIva(QStringLiteral("0123456789"));
        NuovaScheda(codice, [&](TMaskForm& form) {
            DigitaCampo(form, "cogn_rag_s", persona ? QStringLiteral("ROSSI") : QStringLiteral("ALFA SRL"));
            if (persona) DigitaCampo(form, "nome", QString::fromLatin1(c.Nome));
            // Leaving the last name field gives the mask the chance to settle the other fields
            // before they are looked at.
            Entra(Controllo(form, "telefono"));
            QApplication::processEvents();
            // Before the user reaches them.
            for (const char* altro : c.Altri) {
                auto* e = qobject_cast<QLineEdit*>(Controllo(form, altro));
                ASSERT_NE(e, nullptr) << altro;
                // State and look are checked separately: a field can refuse keys and still be
                // painted as if it were writable, which would mislead the user.
                EXPECT_TRUE(e->isReadOnly()) << altro;
                EXPECT_FALSE(Bianco(Sfondo(e))) << altro;
            }
            for (const char* proprio : {c.Cap, c.Indirizzo}) {
                auto* e = qobject_cast<QLineEdit*>(Controllo(form, proprio));
                ASSERT_NE(e, nullptr) << proprio;
                EXPECT_FALSE(e->isReadOnly()) << proprio;
                EXPECT_TRUE(Bianco(Sfondo(e))) << proprio;
            }
            // A field of the other kind takes no keys.
            DigitaCampo(form, c.Altri[1], QStringLiteral("00199"));
            // The text typed must have had no effect at all, so the field is still empty.
            EXPECT_EQ(qobject_cast<QLineEdit*>(Controllo(form, c.Altri[1]))->text(), "");

            DigitaCampo(form, "codcom", QStringLiteral("H501"));
            DigitaCampo(form, c.Cap, QStringLiteral("00144"));
            DigitaCampo(form, c.Indirizzo, QStringLiteral("VIA APPIA NUOVA 7"));
            Entra(Controllo(form, "telefono"));
            QTest::mouseClick(form.Bottone(bmfSalva), Qt::LeftButton);
            QApplication::processEvents();
            // The table is read back and not the screen, so this covers the whole way from the
            // keys to the stored row.
            EXPECT_EQ(Registro(codice, QString::fromLatin1(c.Cap)), "00144");
            EXPECT_EQ(Registro(codice, QString::fromLatin1(c.Indirizzo)), "VIA APPIA NUOVA 7");

            // The parts of the address: composed, and no longer typed over.
            DigitaCampo(form, "tipo_r", QStringLiteral("VIA"));
            DigitaCampo(form, "indirizz_r", QStringLiteral("GARIBALDI"));
            DigitaCampo(form, "n_civico_r", QStringLiteral("5"));
            Entra(Controllo(form, "telefono"));
            auto* indirizzo = qobject_cast<QLineEdit*>(Controllo(form, c.Indirizzo));
            // The composed address takes the place of "VIA APPIA NUOVA 7", typed and saved a
            // moment ago. From here on it is locked, because a text typed over it would no longer
            // match its parts.
            EXPECT_EQ(indirizzo->text(), "VIA GARIBALDI 5");
            EXPECT_TRUE(indirizzo->isReadOnly());
            EXPECT_FALSE(Bianco(Sfondo(indirizzo)));
            QTest::mouseClick(form.Bottone(bmfSalva), Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_EQ(Registro(codice, QString::fromLatin1(c.Indirizzo)), "VIA GARIBALDI 5");
            // The second save must leave the postcode as it was: composing the address touches the
            // street and not the rest.
            EXPECT_EQ(Registro(codice, QString::fromLatin1(c.Cap)), "00144");
            // The picture is taken on one engine, so the two runs do not write over the same file
            // name.
            if (!IsPostgres()) {
                const QString dir = QStringLiteral(IVA_SCREENSHOT_DIR);
                QDir().mkpath(dir);
                EXPECT_TRUE(form.grab().save(dir + (persona ? QStringLiteral("/scheda_nuova_persona.png")
                                                            : QStringLiteral("/scheda_nuova_societa.png"))));
            }
        });
        // Looked at after the card has closed, so messages raised on closing count too. Other
        // kinds of message are allowed; just the error icon is not.
        for (const auto& r : Ui().Richieste)
            EXPECT_NE(r.Richiesta.Icona, tmErrore) << r.Richiesta.Testo.toStdString();
    }
}

// A new card on the municipalities a fresh installation ships: the code of
// the residence or seat, then Tab, fills the municipality and the province
// of today (Bolzano is BZ, not the TN of its rows of the 1920s, beside the
// code and in the boxes); the postcode typed stays, and all of it is stored.
TEST_P(SchedaNuova, IlCodiceCatastaleCompilaComuneEProvinciaDiOggiEIlCapDigitatoResta) {
    // An empty Nome makes the case a company. The columns differ by kind: a person's residence
    // uses the names ending in _r and a company's seat those ending in _sl, while codcom is shared
    // by both.
    struct Caso {
        const char* Nome;
        const char* CodCom;
        const char* Cap;
        const char* Comune;
        const char* Provincia;
        const char* Colonne[3]; // postcode, municipality, province of the kind
    } casi[] = {
        {"LUKAS", "A952", "39100", "BOLZANO", "BZ", {"cap_r", "comune_r", "prov_r"}},
        {"", "F839", "80134", "NAPOLI", "NA", {"cap_sl", "comune_sl", "prov_sl"}},
    };
    for (const Caso& c : casi) {
        const bool persona = *c.Nome != '\0';
        SCOPED_TRACE(c.CodCom);
        const QString codice =
            persona ? QStringLiteral("PCHLKS85C05A952W") : PartitaIva(QStringLiteral("0987654321"));
        NuovaScheda(codice, [&](TMaskForm& form) {
            DigitaCampo(form, "cogn_rag_s", persona ? QStringLiteral("PICHLER") : QStringLiteral("BETA SRL"));
            if (persona) DigitaCampo(form, "nome", QString::fromLatin1(c.Nome));
            DigitaCampo(form, "codcom", QString::fromLatin1(c.CodCom));
            // A real Tab is sent here, since the keyboard way out of the field is part of what is
            // being tested.
            QTest::keyClick(Controllo(form, "codcom"), Qt::Key_Tab);
            Entra(Controllo(form, "telefono"));
            QApplication::processEvents();
            auto* descrizione = form.findChild<QLabel*>(QStringLiteral("codcom_Descrizione"));
            ASSERT_NE(descrizione, nullptr);
            // The description is compared by its ending because the province closes it; the case
            // of the letters does not matter.
            EXPECT_TRUE(descrizione->text().endsWith(QString::fromLatin1(c.Provincia), Qt::CaseInsensitive))
                << descrizione->text().toStdString();
            EXPECT_EQ(qobject_cast<QLineEdit*>(Controllo(form, c.Colonne[1]))->text(), c.Comune);
            EXPECT_EQ(qobject_cast<QLineEdit*>(Controllo(form, c.Colonne[2]))->text(), c.Provincia);
            // The postcode is typed after the look-up has run and then left, so its own check has
            // a chance to change it or the two fields beside it.
            DigitaCampo(form, c.Colonne[0], QString::fromLatin1(c.Cap));
            Entra(Controllo(form, "telefono"));
            EXPECT_EQ(qobject_cast<QLineEdit*>(Controllo(form, c.Colonne[0]))->text(), c.Cap);
            QTest::mouseClick(form.Bottone(bmfSalva), Qt::LeftButton);
            QApplication::processEvents();
            // The code and the three values beside it are read from the table one by one: what the
            // look-up filled in must be saved just like what was typed.
            EXPECT_EQ(Registro(codice, QStringLiteral("codcom")), c.CodCom);
            EXPECT_EQ(Registro(codice, QString::fromLatin1(c.Colonne[0])), c.Cap);
            EXPECT_EQ(Registro(codice, QString::fromLatin1(c.Colonne[1])), c.Comune);
            EXPECT_EQ(Registro(codice, QString::fromLatin1(c.Colonne[2])), c.Provincia);
        });
        for (const auto& r : Ui().Richieste)
            EXPECT_NE(r.Richiesta.Icona, tmErrore) << r.Richiesta.Testo.toStdString();
    }
}

// The code of the residence or seat typed, saved, then emptied: the
// municipality and province it filled in go with it, on screen and stored.
TEST_P(SchedaNuova, IlCodiceCatastaleTogliendoloVannoViaComuneEProvincia) {
    struct Caso {
        const char* Nome;
        const char* CodCom;
        const char* Comune;
        const char* Provincia;
        const char* Colonne[2]; // municipality, province of the kind
    } casi[] = {
        {"LUKAS", "A952", "BOLZANO", "BZ", {"comune_r", "prov_r"}},
        {"", "G015", "OLBIA", "SS", {"comune_sl", "prov_sl"}},
    };
    for (const Caso& c : casi) {
        const bool persona = *c.Nome != '\0';
        SCOPED_TRACE(c.CodCom);
        const QString codice =
            persona ? QStringLiteral("PCHLKS85C05A952W") : PartitaIva(QStringLiteral("0987654321"));
        NuovaScheda(codice, [&](TMaskForm& form) {
            DigitaCampo(form, "cogn_rag_s", persona ? QStringLiteral("PICHLER") : QStringLiteral("BETA SRL"));
            if (persona) DigitaCampo(form, "nome", QString::fromLatin1(c.Nome));
            DigitaCampo(form, "codcom", QString::fromLatin1(c.CodCom));
            Entra(Controllo(form, "telefono"));
            // The two fields must be seen filled first, otherwise finding them empty later would
            // prove nothing.
            EXPECT_EQ(qobject_cast<QLineEdit*>(Controllo(form, c.Colonne[0]))->text(), c.Comune);
            EXPECT_EQ(qobject_cast<QLineEdit*>(Controllo(form, c.Colonne[1]))->text(), c.Provincia);
            QTest::mouseClick(form.Bottone(bmfSalva), Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_EQ(Registro(codice, QString::fromLatin1(c.Colonne[0])), c.Comune);
            if (!IsPostgres()) {
                QDir().mkpath(QStringLiteral(IVA_SCREENSHOT_DIR));
                EXPECT_TRUE(form.grab().save(QStringLiteral(IVA_SCREENSHOT_DIR "/scheda_codice_catastale_") +
                                             QString::fromLatin1(c.CodCom) + QStringLiteral(".png")));
            }

            // An empty text clears the field. This follows a save, so the values to be removed are
            // already in the table and not just on the screen.
            DigitaCampo(form, "codcom", QString());
            Entra(Controllo(form, "telefono"));
            EXPECT_EQ(qobject_cast<QLineEdit*>(Controllo(form, c.Colonne[0]))->text(), "");
            EXPECT_EQ(qobject_cast<QLineEdit*>(Controllo(form, c.Colonne[1]))->text(), "");
            QTest::mouseClick(form.Bottone(bmfSalva), Qt::LeftButton);
            QApplication::processEvents();
            // The second save has to overwrite the stored values with empty ones. Registro would
            // return a different text if the row itself were gone.
            EXPECT_EQ(Registro(codice, QStringLiteral("codcom")), "");
            EXPECT_EQ(Registro(codice, QString::fromLatin1(c.Colonne[0])), "");
            EXPECT_EQ(Registro(codice, QString::fromLatin1(c.Colonne[1])), "");

            // A field passed through while empty leaves what was typed by hand.
            DigitaCampo(form, c.Colonne[0], QStringLiteral("ALTROVE"));
            // The code goes from empty to empty here, so there is nothing to undo. What empties
            // the municipality is the change from a filled code to none, not the mere absence of a
            // code.
            Entra(Controllo(form, "codcom"));
            Entra(Controllo(form, "telefono"));
            EXPECT_EQ(qobject_cast<QLineEdit*>(Controllo(form, c.Colonne[0]))->text(), "ALTROVE");
        });
        for (const auto& r : Ui().Richieste)
            EXPECT_NE(r.Richiesta.Icona, tmErrore) << r.Richiesta.Testo.toStdString();
    }
}

// "Altri dati" on the tables a fresh installation ships: the activity code
// is checked as VA2 checks it (a code of no ATECO table refused, with the
// previous one back; one written with dots kept without them, with its
// description); "Quadro redditi" offers RE beside RF, RG and LM, and a value
// outside the list is refused naming the field.
TEST_P(SchedaNuova, AltriDatiControllaIlCodiceAtecoComeVA2EOffreIlQuadroRE) {
    // No row is inserted beforehand: the mask opens on a code that has no data yet, and the save
    // at the end has to create the row.
    PrgConf.CurrDich.CodFiscReale = kPersona;
    PrgConf.CurrDich.CodFiscEsteso = kPersona;
    bool guidata = false;
    QuandoAperta<TMaskForm>(
        [&](TMaskForm& form) {
            guidata = true;
            DigitaCampo(form, "cod_att_", QStringLiteral("62.01.00"));
            Entra(Controllo(form, "cod_quadro"));
            // 62.01.00 loses its dots and becomes 620100; the look-up, the field and the stored
            // value use this form.
            EXPECT_EQ(qobject_cast<QLineEdit*>(Controllo(form, "cod_att_"))->text(), "620100");
            EXPECT_EQ(Etichetta(form, "LabelAteco"),
                      QStringLiteral("Produzione di software non connesso all'edizione"));
            EXPECT_TRUE(Ui().Richieste.empty());

            DigitaCampo(form, "cod_att_", QStringLiteral("999999"));
            Entra(Controllo(form, "cod_quadro"));
            // Exactly one message is expected. The size is asserted before back() is called, which
            // needs a list that is not empty.
            ASSERT_EQ(Ui().Richieste.size(), 1u);
            EXPECT_EQ(Ui().Richieste.back().Richiesta.Icona, tmErrore);
            EXPECT_TRUE(Ui().Richieste.back().Richiesta.Testo.contains(
                QStringLiteral("Il codice attività \"999999\" non esiste nelle tabelle ATECO")))
                << Ui().Richieste.back().Richiesta.Testo.toStdString();
            // The value that returns is the last one accepted, in its form without dots.
            EXPECT_EQ(qobject_cast<QLineEdit*>(Controllo(form, "cod_att_"))->text(), "620100");

            // The list of "Quadro redditi": a value outside it refused, naming the field.
            Ui().Richieste.clear();
            // Both parts of the reply matter to the user: the name of the field and the values
            // allowed, so each is looked for separately.
            DigitaCampo(form, "cod_quadro", QStringLiteral("RX"));
            Entra(Controllo(form, "cod_att_"));
            ASSERT_FALSE(Ui().Richieste.empty());
            const QString rifiuto = Ui().Richieste.back().Richiesta.Testo;
            EXPECT_TRUE(rifiuto.contains(QStringLiteral("Valore non presente nella lista.")))
                << rifiuto.toStdString();
            EXPECT_TRUE(rifiuto.contains(QStringLiteral("Campo: Quadro"))) << rifiuto.toStdString();
            EXPECT_TRUE(rifiuto.contains(QStringLiteral("RE, RF, RG, LM"))) << rifiuto.toStdString();
            // Cleared again so that the empty list expected after RE speaks of RE alone and not of
            // the refusal before it.
            Ui().Richieste.clear();
            DigitaCampo(form, "cod_quadro", QStringLiteral("RE"));
            Entra(Controllo(form, "cod_att_"));
            EXPECT_TRUE(Ui().Richieste.empty());
            QTest::mouseClick(form.Bottone(bmfSalva), Qt::LeftButton);
            QApplication::processEvents();
        },
        QStringLiteral("MaskForm"));
    EXPECT_TRUE(ApriAnagraficaAltroDichiarante());
    EXPECT_TRUE(guidata);
    // The row is read from table 500, where this mask keeps its data, and not from table 0 as in
    // the tests above.
    const auto r = SelezionaRighe(QStringLiteral("select cod_att_, cod_quadro from ") +
                                      GetNomeTabellaRes(500, 0) + QStringLiteral(" where key1 = ?"),
                                  {kPersona});
    // The row count is asserted before front() is used, and it also shows that the save wrote one
    // row for the code.
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r.front().value(0).toString().trimmed(), QStringLiteral("620100"));
    EXPECT_EQ(r.front().value(1).toString().trimmed(), QStringLiteral("RE"));
}
