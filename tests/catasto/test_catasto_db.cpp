// The property search over a real SQLite file and a real PostgreSQL server:
// the whole paid road against the HTTPS stand-in and a credit list served
// over loopback HTTP, the stored reply, the unit lists, the creation and
// update of land and building elements driven through the selection window,
// and the continuations window.

#include "filing/catasto/LibDBGridVariazImmobiliForm.h"
#include "filing/catasto/LibElencoImmobili.h"
#include "filing/catasto/LibRintraccioElementi.h"

#include "catasto/RisposteProva.h"
#include "catasto/ServerPrepagato.h"
#include "support/DatabaseProva.h"
#include "support/DefinizioniProva.h"
#include "support/FinestreProva.h"
#include "support/MotoreProva.h"
#include "support/ScriptedUiPort.h"
#include "support/ServerHttpProva.h"
#include "support/ServerPostgresTest.h"
#include "widgets/FixtureWidgets.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "database/LibImpostazioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "masks/LibMaschera.h"
#include "masks/LibMaskComandi.h"
#include "masks/LibMaskInterfaccia.h"
#include "widgets/LibDBGridForm.h"
#include "widgets/LibSelectForm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <iostream>

namespace {

::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

const QString CF = QStringLiteral("RSSMRA80A01H501U");
const QString CHIAVE_RICERCA = QStringLiteral("K3y!ricerca#2025-ab");
const QString CHIAVE_CONTEGGIO = QStringLiteral("K3y!conteggio#25-cd");
constexpr int ID_TERRENI = 40;
constexpr int ID_FABBRICATI = 41;

// The first entry belongs to another customer and the second has the code in lower case, while the
// settings hold CLIENTE01. A reader that took the first entry would see 99, and one that compared
// case would find no customer.
QByteArray ListaCrediti(const QString& numero) {
    return QStringLiteral("<?xml version=\"1.0\"?><lista><voce><piva>ALTRO</piva><numero>99</numero></voce>"
                          "<voce><piva>cliente01</piva><numero>%1</numero></voce></lista>")
        .arg(numero)
        .toUtf8();
}

// Each test runs once per database engine, with its own tables, certificate, SOAP server and
// credit list. Tests steer the servers by changing Usati, Interna or the Rispondi callback, then
// read what was asked from the recorded requests.
class Catasto : public TProvaMotore {
protected:
    // The settings table must exist before any Imposta call, and the SOAP server before its
    // address can be stored.
    void SetUp() override {
        AvviaUi();
        // An ASSERT inside a helper leaves only that helper; this wrapper also stops SetUp when
        // the database did not open.
        ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_catasto")));
        ResInfoList = std::make_unique<TResInfoList>(MAX_ID_RES + 1);
        ASSERT_TRUE(CreaTabellaElencoImmobili());
        ASSERT_TRUE(CreaTabellaImpostazioni());
        // The two definitions differ where land and buildings do: partitacat against subalterno,
        // idterreno against idfabbrica. They come before CreaTabella, which is given nothing but
        // the id.
        DefinizioneProva(ID_TERRENI, QStringLiteral("terreni"),
                         {"key1=A16", "key2=S3", "codicecomu=A4", "sezione=A3", "foglio=A5", "numero=A5",
                          "partitacat=A8", "qualita=A15", "valoreagr=N", "valoredom=N", "valorevena=N",
                          "possesso=N", "possesso1_=N", "soggirpef=A1", "soggici=A1", "idterreno=A9",
                          "idcontinua=A9", "username=A30"},
                         {QString(), true});
        DefinizioneProva(ID_FABBRICATI, QStringLiteral("fabbricati"),
                         {"key1=A16", "key2=S3", "codicecomu=A4", "indirizzo=A50", "sezione=A3", "foglio=A5",
                          "numero=A5", "subalterno=A4", "categoriac=A3", "rendita=N", "renditair=N",
                          "possesso=N", "possesso1_=N", "soggirpef=A1", "soggici=A1", "idfabbrica=A9",
                          "idcontinua=A9", "username=A30"},
                         {QString(), true});
        ASSERT_TRUE(CreaTabella(ID_TERRENI));
        ASSERT_TRUE(CreaTabella(ID_FABBRICATI));
        PrgConf.Dirs.Temp = m_cartella.filePath(QStringLiteral("temp/"));
        PrgConf.AppInfo.IdApplicazioneCaf = 3304;
        // Made anew for each test in its own folder; the check below fails the test at once if the
        // openssl command did not work.
        m_cert = CreaCertificatoProva(m_cartella.path(), QStringLiteral("servizio"));
        ASSERT_TRUE(m_cert.Valido());
        m_server = std::make_unique<TServerPrepagato>(m_cert);
        m_server->Rispondi = [this](const TRichiestaSoap& r) { return Risposta(r); };
        OpzioniRintraccio.TimeoutMs = 10000;
        // The certificate is self-signed and in no system store, so the client is handed it
        // explicitly; without it the handshake would be refused.
        OpzioniRintraccio.CertificatiAttendibili = {m_cert.Certificato.toPem()};
        Imposta(IMP_RINTRACCIO_CODICE_CLIENTE, "CLIENTE01");
        Imposta(IMP_RINTRACCIO_INDIRIZZO, m_server->Indirizzo());
        Imposta(IMP_RINTRACCIO_NAMESPACE, NS_PROVA);
        Imposta(IMP_RINTRACCIO_CHIAVE_RICERCA, CHIAVE_RICERCA);
        Imposta(IMP_RINTRACCIO_CHIAVE_CONTEGGIO, CHIAVE_CONTEGGIO);
        Imposta(IMP_RINTRACCIO_NUMERO_VERDE, "800123456");
        ListaCrediti("10");
        // Drops whatever the preparation put on the port, so that tests count and read only their
        // own messages.
        m_ui->Port().Richieste.clear();
    }
    // The options are put back so that a shorter timeout or this test's certificate does not reach
    // the next one. The UI goes last, because the messages live in its port.
    void TearDown() override {
        MostraMessaggiSeFallito();
        OpzioniRintraccio = TOpzioniRintraccio();
        m_server.reset();
        m_crediti.reset();
        ChiudiSessione();
        ResInfoList.reset();
        m_ui.reset();
    }

    // The assertion ends only this helper: a failed write marks the test as failed, but the test
    // keeps running.
    void Imposta(const QString& nome, const QString& valore) {
        ASSERT_TRUE(ScriviImpostazione(siGlobale, nome, valore));
    }
    // Each number gets a new server with an address of its own, so the setting is rewritten each
    // time. The member hides the free function of the same name, hence the leading :: in the call.
    void ListaCrediti(const QString& numero) {
        m_crediti = std::make_unique<TServerHttp>(::ListaCrediti(numero), "text/xml");
        Imposta(IMP_RINTRACCIO_LISTA_CREDITI, m_crediti->Indirizzo(PATH_LISTA_CREDITI));
    }

    // Plays the service side for one request. Usati and Interna are read at the moment of the
    // call, so a test can change them between two searches; an operation not named here is
    // answered as a paid search.
    TRispostaSoap Risposta(const TRichiestaSoap& r) {
        if (r.Operazione == "checkConnection" || r.Operazione == "checkVersion")
            return {TRispostaSoap::Risultato, "true"};
        // The counter makes every time stamp different: TS1, then TS2.
        if (r.Operazione == "getTimeStamp") return {TRispostaSoap::Risultato, "TS" + QString::number(++m_ts)};
        if (r.Operazione == "ConteggioRintraccioImmobiliOstrane")
            return {TRispostaSoap::Risultato, RispostaConteggio("0", QString::number(Usati))};
        // Takes the text between the opening tag and the next angle bracket:
        // <CodiceFiscale>ABC</CodiceFiscale> gives ABC. This keeps the code as it was sent, so
        // tests can see what the client did to it.
        CodiciCercati << QStringLiteral("%1").arg(
            r.Parametri.value("xml").section("<CodiceFiscale>", 1).section("<", 0, 0));
        return {TRispostaSoap::Risultato, RispostaRicerca("0", "Ok", Interna)};
    }

    // Joins the texts of all the requests to the user since the port was last cleared, questions
    // included. Tests with several steps clear the port in between, or an earlier message could
    // satisfy a later check.
    QString Messaggi() const {
        QString t;
        for (const auto& r : m_ui->Port().Richieste)
            t += r.Richiesta.Testo + "\n";
        return t;
    }
    // Gives the first column as text. Callers use value(0) on the result, which yields an empty
    // string instead of failing when no row matched.
    QStringList Colonna(const QString& sql, const QVariantList& v = {}) {
        QStringList l;
        for (const QVariantList& r : SelezionaRighe(sql, v))
            l << r.value(0).toString();
        return l;
    }
    // Element n gets sheet 100 + n, parcel 345 and "1" in the last column, so element 3 is on
    // sheet 103 and Unita("T", "103") describes the same land.
    void Elementi(const QString& tabella, int da, int a) {
        for (int n = da; n <= a; ++n)
            EseguiIstruzione(
                "insert into " + tabella + " (key1, key2, codicecomu, sezione, foglio, numero, " +
                    (tabella == "terreni" ? "partitacat" : "subalterno") + ") values (?, ?, ?, ?, ?, ?, ?)",
                {CF, n, "H501", "", QString::number(100 + n), "345", "1"});
    }
    // The last argument fills both Partita and Sub, so one value tells apart land units as well as
    // buildings. Its default is the "1" that Elementi writes.
    static TUnitaProva Unita(const QString& tipo, const QString& foglio, const QString& partita = "1") {
        TUnitaProva u;
        u.Tipo = tipo;
        u.Foglio = foglio;
        u.Partita = partita;
        u.Sub = partita;
        return u;
    }
    // Ticks the rows of the selection window, then confirms.
    static void Spunta(const std::vector<int>& righe) {
        // Only arms the action, so it has to run before the call that opens the window, which
        // returns after the window is closed. The rows are captured by value because Spunta has
        // returned by then. The clicks wait until Caricato() holds, since before that the rows may
        // not be there.
        QuandoAperta<TSelectForm>(
            "SelectForm",
            [righe](TSelectForm* f) {
                QTableView* g = f->Griglia;
                for (int r : righe) {
                    const QModelIndex i = g->model()->index(r, 0);
                    // A row outside the visible area has no rectangle inside the viewport, so the
                    // click would miss it without scrolling first.
                    g->scrollTo(i);
                    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(i).center());
                }
                QTest::mouseClick(Controllo<QToolButton>(f, "BtnConferma"), Qt::LeftButton);
            },
            15000, [](TSelectForm* f) { return f->Caricato(); });
    }

    TCertificatoProva m_cert;
    std::unique_ptr<TServerPrepagato> m_server;
    std::unique_ptr<TServerHttp> m_crediti;
    int m_ts = 0;
    // Credits already used, as the count operation reports them; with 10 in the list, 3 leaves 7.
    int Usati = 3;
    QStringList CodiciCercati;
    // One land unit, one building and one of type "-". The closing message counts the last among
    // the buildings, while the building list leaves it out.
    QString Interna = RispostaImmobili({Unita("T", "1"), Unita("F", "2"), Unita("-", "3")});
};

INSTANTIATE_TEST_SUITE_P(Motori, Catasto, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

} // namespace

// Follows a paid search from the first contact to the stored reply, then repeats it to show that
// the new reply takes the place of the old one under the same key.
TEST_P(Catasto, RicercaPagataSalvataEContata) {
    // Procedi on the credit question.
    m_ui->Port().PremiBottone(0);
    TUnitaProva speciale = Unita("F", "9");
    // The last two special characters do not exist in Latin-1, so a conversion to it anywhere on
    // the way to the database would spoil the text checked below.
    speciale.Titolarita = QStringLiteral("Propriet\u00e0 \u0142\u20ac per 1/2");
    Interna = RispostaImmobili({Unita("T", "1"), speciale, Unita("-", "3")});
    ASSERT_TRUE(AggiornaElencoImmobili(CF + "_2"));
    // The order matters: the service is probed first, and the count comes before the paid
    // operation so that the user can still refuse. A new time stamp is fetched for each of the two
    // signed steps.
    EXPECT_EQ(m_server->Operazioni(), QStringList({"checkConnection", "checkVersion", "getTimeStamp",
                                                   "ConteggioRintraccioImmobiliOstrane", "getTimeStamp",
                                                   "RintraccioImmobiliOstrane"}));
    EXPECT_EQ(CodiciCercati, QStringList({CF})) << "the suffix of the key is not sent";
    EXPECT_EQ(m_crediti->Richieste, 1);
    const auto& domanda = m_ui->Port().Ultima(TTipoRichiesta::Domanda);
    // The list says 10 and the service reports 3 used, so 7 remain.
    EXPECT_TRUE(domanda.Richiesta.Testo.contains("Credito disponibile per rintraccio immobili: 7"));
    // The ampersand marks the keyboard shortcut in the caption and is removed before comparing.
    EXPECT_EQ(QString(domanda.Richiesta.Bottoni.at(0).Caption).remove('&'), "Procedi");
    const QString fine = m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo;
    EXPECT_EQ(fine, "Unità immobiliari trovate:\r\nTerreni 1\r\nFabbricati 2");
    // Stored under the key as given, with every character as received.
    const QStringList xml = Colonna("select filexml from tbl_elencoimm where key1 = ?", {CF + "_2"});
    ASSERT_EQ(xml.size(), 1);
    EXPECT_TRUE(xml.first().contains(QStringLiteral("Propriet\u00e0 \u0142\u20ac per 1/2")));
    // A second search within the same second replaces the reply just paid for.
    m_ui->Port().PremiBottone(0);
    Interna = RispostaImmobili({Unita("T", "1"), Unita("T", "2")});
    ASSERT_TRUE(AggiornaElencoImmobili(CF + "_2"));
    int t = 0;
    int f = 0;
    // The counts come from the second reply, two land units and no building; the single row
    // checked below shows that nothing was added beside it.
    ASSERT_TRUE(GetCountElencoImmobili(CF + "_2", t, f));
    EXPECT_EQ(t, 2);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(Colonna("select count(*) from tbl_elencoimm").value(0), "1");
}

// Runs the credit check through its outcomes. The paid operation must reach the server only when
// credit remains and the user accepts.
TEST_P(Catasto, CreditoEAvvisi) {
    const struct {
        const char* Numero;
        int Usati;
        int Bottone; // the answer to the credit question; -1: no question comes
        const char* Riga;
        bool Pagata;
    } casi[] = {
        {"10", 10, -1, "Credito disponibile per rintraccio immobili: 0", false},
        {"abc", 0, -1, "Credito non disponibile", false},
        {"0", 0, -1, "Credito non disponibile", false},
        {"10", 3, 1, "Credito disponibile per rintraccio immobili: 7", false},
        {"10", 3, 0, "Credito disponibile per rintraccio immobili: 7", true},
    };
    // The port and the recorded requests are cleared for each case, otherwise the paid operation
    // of one case would be found in another.
    for (const auto& c : casi) {
        m_ui->Port().Richieste.clear();
        m_server->Richieste.clear();
        ListaCrediti(QString::fromLatin1(c.Numero));
        Usati = c.Usati;
        // The answer is queued before the search, which waits for it. With -1 nothing is queued,
        // because those cases end with a message and no question.
        if (c.Bottone >= 0) m_ui->Port().PremiBottone(c.Bottone);
        EXPECT_EQ(AggiornaElencoImmobili(CF), c.Pagata) << c.Numero;
        EXPECT_TRUE(Messaggi().contains(QString::fromLatin1(c.Riga)))
            << c.Numero << " " << Messaggi().toStdString();
        EXPECT_EQ(m_server->Operazioni().contains("RintraccioImmobiliOstrane"), c.Pagata) << c.Numero;
    }
    // A customer code missing from the list: the activation lines, no request.
    m_ui->Port().Richieste.clear();
    m_server->Richieste.clear();
    // The code is in neither entry of the list, which still holds the last case's number. The
    // phone number in the expected text is the one stored by SetUp.
    Imposta(IMP_RINTRACCIO_CODICE_CLIENTE, "SCONOSCIUTO");
    EXPECT_FALSE(AggiornaElencoImmobili(CF));
    EXPECT_TRUE(Messaggi().contains("non esiti a contattarci al numero verde 800123456"))
        << Messaggi().toStdString();
    EXPECT_FALSE(m_server->Operazioni().contains("RintraccioImmobiliOstrane"));
}

// Refusals must come before any network traffic, so both servers are checked for zero requests
// after all the wrong inputs have been tried.
TEST_P(Catasto, RifiutiPrimaDiOgniRichiesta) {
    // No customer code in the settings.
    Imposta(IMP_RINTRACCIO_CODICE_CLIENTE, "");
    EXPECT_FALSE(AggiornaElencoImmobili(CF));
    EXPECT_TRUE(Messaggi().contains("Codice cliente del servizio di rintraccio immobili non impostato"));
    // Put back so that the refusals below are caused by the tax code and not by the missing
    // customer code.
    Imposta(IMP_RINTRACCIO_CODICE_CLIENTE, "CLIENTE01");
    // A wrong code, passed or typed, and an input dialog cancelled.
    EXPECT_FALSE(AggiornaElencoImmobili("RSSMRA80A01H501X"));
    EXPECT_FALSE(AggiornaElencoImmobili("#PROVA"));
    EXPECT_FALSE(AggiornaElencoImmobili("A&B<C>"));
    m_ui->Port().ChiudiSenzaScelta();
    EXPECT_FALSE(AggiornaElencoImmobili(""));
    m_ui->Port().ScriviEPremi("nonvalido", 0);
    EXPECT_FALSE(AggiornaElencoImmobili(""));
    EXPECT_TRUE(m_server->Richieste.empty());
    EXPECT_EQ(m_crediti->Richieste, 0);
    // A code typed in lower case is the code.
    m_ui->Port().ScriviEPremi(CF.toLower(), 0);
    m_ui->Port().PremiBottone(0);
    EXPECT_TRUE(AggiornaElencoImmobili(""));
    EXPECT_EQ(CodiciCercati, QStringList({CF}));
}

// The server accepts the request but never replies. The first unanswered probe has to end the
// search, with no retry, no credit list fetched and nothing stored.
TEST_P(Catasto, ServerMutoNessunaRichiestaPagata) {
    // The test has to sit out the whole timeout, so it is shortened from the ten seconds of SetUp.
    OpzioniRintraccio.TimeoutMs = 1500;
    m_server->Rispondi = [](const TRichiestaSoap&) { return TRispostaSoap{TRispostaSoap::Silenzio, {}}; };
    EXPECT_FALSE(AggiornaElencoImmobili(CF));
    EXPECT_EQ(m_server->Operazioni(), QStringList({"checkConnection"}));
    EXPECT_EQ(m_crediti->Richieste, 0);
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Eccezione), 1u);
    EXPECT_TRUE(Colonna("select key1 from tbl_elencoimm").isEmpty());
}

// Writes the reply straight to the table, without a search, and checks how the two lists are read
// back from it.
TEST_P(Catasto, ListeDallaRispostaSalvata) {
    EXPECT_EQ(GetElencoImmobili(CF, tiTerreni), nullptr) << "nothing stored";
    ASSERT_TRUE(SalvaElencoImmobili(CF, Interna, "20260101000000"));
    // The descriptions of the categories come from this table, which SetUp does not create.
    EseguiIstruzione("create table tbgen_tabb (key1 varchar(5), descr varchar(40))");
    EseguiIstruzione("insert into tbgen_tabb (key1, descr) values (?, ?)",
                     {"a02", "Abitazione di tipo civile"});
    auto fabbricati = GetElencoImmobili(CF, tiFabbricati);
    ASSERT_NE(fabbricati, nullptr);
    ASSERT_NE(fabbricati->ListaImmobili, nullptr);
    EXPECT_EQ(fabbricati->ListaImmobili->RecordCount(), 1);
    // The description is cut to the 20 characters of the field: "Abitazione di tipo civile" loses
    // its last five letters.
    EXPECT_EQ(fabbricati->ListaImmobili->FieldByName("Categoria_descr")->AsString(), "Abitazione di tipo c");
    EXPECT_EQ(fabbricati->ListaImmobili->FieldByName("Titolarit\u00e0")->AsString(), "Proprieta' per 1/2");
    EXPECT_EQ(fabbricati->Info.Transazione.Data, "2024-03-05 10:11:12");
    auto terreni = GetElencoImmobili(CF, tiTerreni);
    ASSERT_NE(terreni, nullptr);
    EXPECT_EQ(terreni->ListaImmobili->FieldCount(), 41);
    // This save has an earlier time stamp than the first, yet it replaces it: the land list is
    // gone afterwards because the new reply holds a building only.
    ASSERT_TRUE(SalvaElencoImmobili(CF, RispostaImmobili({Unita("F", "1")}), "20250101000000"));
    EXPECT_EQ(GetElencoImmobili(CF, tiTerreni), nullptr) << "a list with no unit of the kind is none";
}

TEST_P(Catasto, SenzaElencoIMessaggi) {
    // Starts as true so that the check for false proves the function sets it even when it fails.
    bool corrente = true;
    EXPECT_FALSE(AggiornaTerrenoDaRintraccioImmobili(CF, 0, ID_TERRENI));
    EXPECT_TRUE(Messaggi().contains("acquisto elenco immobili")) << Messaggi().toStdString();
    m_ui->Port().Richieste.clear();
    EXPECT_FALSE(AggiungiFabbricatiDaElencoImmobili(CF, 0, ID_FABBRICATI, corrente));
    EXPECT_FALSE(corrente);
    EXPECT_TRUE(Messaggi().contains("effettuare l'operazione di rintraccio immobili"))
        << Messaggi().toStdString();
    // Now a list exists but has no land in it, which must give a different message from having no
    // list at all.
    ASSERT_TRUE(SalvaElencoImmobili(CF, RispostaImmobili({Unita("F", "1")}), "20250101000000"));
    m_ui->Port().Richieste.clear();
    EXPECT_FALSE(AggiungiTerreniDaElencoImmobili(CF, 0, ID_TERRENI, corrente));
    EXPECT_TRUE(Messaggi().contains("Nessun terreno presente in visura"));
}

// Covers the three outcomes of adding from the list: new elements created, a matching element
// updated, and nothing written when the user says no.
TEST_P(Catasto, AggiungiTerreniNuoviEdEsistenti) {
    Elementi("terreni", 1, 5);
    // Unit 0 matches element 3 (municipality, section, sheet, parcel, partita), except in case and blanks.
    TUnitaProva esistente = Unita("T", "103");
    TUnitaProva nuovo1 = Unita("T", "200", "7");
    nuovo1.Titolarita = "Proprieta' per 1/3";
    // The order here is the order of the window's rows: 0 matches element 3, 1 is sheet 201 and 2
    // is sheet 200. Ticking rows 1 and 2 therefore creates element 6 from sheet 201 and element 7
    // from sheet 200.
    ASSERT_TRUE(SalvaElencoImmobili(CF, RispostaImmobili({esistente, Unita("T", "201", "8"), nuovo1}),
                                    "20250101000000"));
    TMaschera maschera;
    TMascheraCorrente corrente(&maschera);
    bool elementoCorrente = true;
    Spunta({1, 2});
    // The second argument is the element on show. Only new elements are written, so the flag comes
    // back false even though it went in as true.
    ASSERT_TRUE(AggiungiTerreniDaElencoImmobili(CF, 3, ID_TERRENI, elementoCorrente));
    EXPECT_FALSE(elementoCorrente);
    EXPECT_EQ(Colonna("select key2 from terreni where key1 = ? order by key2", {CF}),
              QStringList({"1", "2", "3", "4", "5", "6", "7"}));
    // Each new element gets an id of its own: the prefix TE and seven more characters, nine in
    // all, which is the width of the column.
    const QStringList id = Colonna("select idterreno from terreni where key2 > 5 order by key2");
    ASSERT_EQ(id.size(), 2);
    EXPECT_NE(id[0], id[1]);
    for (const QString& i : id) {
        EXPECT_EQ(i.size(), 9);
        EXPECT_TRUE(i.startsWith("TE"));
    }
    // The share is stored as a percentage: the usual 1/2 gives 50, while the 1/3 set on the other
    // unit gives 33.33333 and needs a tolerance.
    EXPECT_EQ(Colonna("select possesso from terreni where key2 = 6").value(0).toDouble(), 50);
    EXPECT_NEAR(Colonna("select possesso from terreni where key2 = 7").value(0).toDouble(), 33.33333, 1e-4);
    EXPECT_EQ(Colonna("select valoredom from terreni where key2 = 6").value(0).toDouble(), 1234.56);
    EXPECT_EQ(Colonna("select valorevena from terreni where key2 = 6").value(0).toDouble(), 1234.56);
    EXPECT_EQ(Colonna("select soggirpef from terreni where key2 = 7").value(0), "X");
    EXPECT_EQ(Colonna("select partitacat from terreni where key2 = 7").value(0), "7");
    EXPECT_EQ(maschera.TestoTotaleElementi, "Totale elementi: 7");
    // One more than the seven elements, so that the number of the next new element can be typed.
    EXPECT_EQ(maschera.MaxInputElemento, 8);
    EXPECT_TRUE(Messaggi().contains("Totale elementi aggiunti: 2")) << Messaggi().toStdString();
    // The unit matching element 3 updates it and says the shown element changed.
    m_ui->Port().Richieste.clear();
    Spunta({0});
    ASSERT_TRUE(AggiungiTerreniDaElencoImmobili(CF, 3, ID_TERRENI, elementoCorrente));
    EXPECT_TRUE(elementoCorrente);
    // Still seven rows, so the match was updated in place and not added again.
    EXPECT_EQ(Colonna("select count(*) from terreni").value(0), "7");
    EXPECT_EQ(Colonna("select possesso from terreni where key2 = 3").value(0).toDouble(), 50);
    EXPECT_EQ(Colonna("select qualita from terreni where key2 = 3").value(0), "A02");
    // "No" to the question writes nothing.
    Spunta({1});
    // Both the ticks and the "No" are queued before the call, since it blocks on the window and on
    // the question.
    m_ui->Port().PremiBottone(1);
    EXPECT_FALSE(AggiungiTerreniDaElencoImmobili(CF, 0, ID_TERRENI, elementoCorrente));
    EXPECT_EQ(Colonna("select count(*) from terreni").value(0), "7");
}

// Element 1 is on sheet 101 with sub 1, so the first unit updates it. The second differs in the
// sub alone and becomes element 3, after the existing 1 and 2.
TEST_P(Catasto, AggiungiFabbricatiRenditaConVirgola) {
    Elementi("fabbricati", 1, 2);
    ASSERT_TRUE(SalvaElencoImmobili(CF, RispostaImmobili({Unita("F", "101", "1"), Unita("F", "101", "2")}),
                                    "20250101000000"));
    bool corrente = false;
    // Two buildings differing only in "Sub": element 1 and a new one.
    Spunta({0, 1});
    ASSERT_TRUE(AggiungiFabbricatiDaElencoImmobili(CF, 0, ID_FABBRICATI, corrente));
    EXPECT_EQ(Colonna("select key2 from fabbricati order by key2"), QStringList({"1", "2", "3"}));
    EXPECT_EQ(Colonna("select rendita from fabbricati where key2 = 1").value(0).toDouble(), 1234.56);
    EXPECT_EQ(Colonna("select renditair from fabbricati where key2 = 3").value(0).toDouble(), 1234.56);
    EXPECT_EQ(Colonna("select subalterno from fabbricati where key2 = 3").value(0), "2");
    EXPECT_EQ(Colonna("select idfabbrica from fabbricati where key2 = 3").value(0).left(2), "FB");
    // Elementi inserts no id, so the column must still be empty after the update; only a created
    // element receives one.
    EXPECT_TRUE(Colonna("select idfabbrica from fabbricati where key2 = 1").value(0).isEmpty())
        << "an updated element keeps its id";
}

// The generator adds each id to the set it is given. The test never inserts one itself, so 2000
// entries after 2000 calls mean that no call returned an id already present.
TEST_P(Catasto, IdUniciAncheControQuelliEsistenti) {
    QSet<QString> esistenti;
    for (int i = 0; i < 2000; ++i)
        GeneraIdImmobileUnico("TE", esistenti);
    EXPECT_EQ(esistenti.size(), 2000);
    for (const QString& id : esistenti) {
        ASSERT_EQ(id.size(), 9);
        ASSERT_TRUE(id.mid(2).toInt() >= 0);
    }
}

// The window has two grids: above, the elements that others continue; below, the continuations of
// the selected one. Depending on where the user confirms, the key of an upper or a lower row is
// returned.
TEST_P(Catasto, ElencoContinuazioni) {
    // The window tells land from buildings by comparing the table id it receives with these two;
    // the last case passes one that equals neither.
    PrgConf.ElencoVariazioniImmobili.IdResTerreni = ID_TERRENI;
    PrgConf.ElencoVariazioniImmobili.IdResFabbricati = ID_FABBRICATI;
    // A continuation carries in idcontinua the idterreno of the element it continues. The rows
    // inserted below make 2 and 3 continue element 1, and 6 continue element 5, while 4 stands
    // alone.
    const auto riga = [](int key2, const QString& id, const QString& continua) {
        EseguiIstruzione(
            "insert into terreni (key1, key2, foglio, idterreno, idcontinua) values (?, ?, ?, ?, ?)",
            {CF, key2, QString::number(key2), id, continua});
    };
    int key2 = -1;
    // No element with continuations.
    riga(1, "TE0000001", "");
    // Element 1 exists but nothing continues it yet, so the upper grid would be empty and the
    // window is refused with a message.
    EXPECT_FALSE(OpenElencoVariazioniImmobiliForm(CF, "TE0000001", "terreni", key2, ID_TERRENI));
    EXPECT_TRUE(Messaggi().contains("Tabella vuota"));
    riga(2, "", "TE0000001");
    riga(3, "", "TE0000001");
    riga(4, "TE0000004", "");
    riga(5, "TE0000005", "");
    riga(6, "", "TE0000005");
    // Opened from a continuation (its id, longer than the column) on the
    // element it continues; a double click on a continuation returns it.
    QuandoAperta<TElencoVariazioniImmobiliForm>(
        "ElencoVariazioniImmobiliForm",
        [](TElencoVariazioniImmobiliForm* f) {
            // Elements 1 and 5 are listed; element 4 is left out because nothing continues it.
            EXPECT_EQ(f->ModelloMaster->rowCount(), 2);
            EXPECT_EQ(f->GrigliaMaster->currentIndex().row(), 1) << "positioned on TE0000005";
            EXPECT_EQ(f->ModelloDetail->rowCount(), 1);
            // Moving to element 1 must reload the lower grid, which then holds elements 2 and 3 in
            // place of element 6.
            f->GrigliaMaster->setCurrentIndex(f->ModelloMaster->index(0, 0));
            ASSERT_EQ(f->ModelloDetail->rowCount(), 2);
            // The second row of the lower grid is element 3, the key expected after the window
            // closes.
            const QModelIndex i = f->ModelloDetail->index(1, 0);
            // The view accepts a double click only on a cell already pressed, so a plain click on
            // the same cell comes first.
            QTest::mouseClick(f->GrigliaDetail->viewport(), Qt::LeftButton, {},
                              f->GrigliaDetail->visualRect(i).center());
            QTest::mouseDClick(f->GrigliaDetail->viewport(), Qt::LeftButton, {},
                               f->GrigliaDetail->visualRect(i).center());
            // A window left open would hang the test: close it and say so.
            if (f->isVisible()) {
                ADD_FAILURE() << "il doppio clic non ha chiuso la finestra";
                f->reject();
            }
        },
        15000, [](TElencoVariazioniImmobiliForm* f) { return f->ModelloMaster->rowCount() > 0; });
    // The id is in lower case and three characters too long; cut to the nine of the column and
    // compared without case it is TE0000005, the second upper row.
    ASSERT_TRUE(OpenElencoVariazioniImmobiliForm(CF, "te0000005XYZ", "terreni", key2, ID_TERRENI));
    EXPECT_EQ(key2, 3);
    // "Conferma" returns the focused upper row.
    QuandoAperta<TElencoVariazioniImmobiliForm>(
        "ElencoVariazioniImmobiliForm",
        [](TElencoVariazioniImmobiliForm* f) { QTest::mouseClick(f->BtnConferma, Qt::LeftButton); }, 15000,
        [](TElencoVariazioniImmobiliForm* f) { return f->ModelloMaster->rowCount() > 0; });
    // Opened on TE0000001, the first upper row, which is confirmed without moving, so the key
    // returned is that element's own.
    ASSERT_TRUE(OpenElencoVariazioniImmobiliForm(CF, "TE0000001", "terreni", key2, ID_TERRENI));
    EXPECT_EQ(key2, 1);
    // A table id of neither kind.
    m_ui->Port().Richieste.clear();
    EXPECT_FALSE(OpenElencoVariazioniImmobiliForm(CF, "TE0000001", "terreni", key2, 77));
    EXPECT_TRUE(Messaggi().contains("IdRes Fabbricati o Terreni non trovata: 77"));
    // The configuration is shared by the whole program, so the ids set at the start are cleared
    // for the tests that follow.
    AzzeraPrgConf();
}

// Updating from the mask fills its fields and leaves the database alone: the user still has to
// save. The test builds a mask from a definition written here, picks another unit than the
// matching one and compares mask and table.
TEST_P(Catasto, AggiornaScriveLaMascheraENonRicarica) {
    Elementi("terreni", 1, 3);
    TUnitaProva scelta = Unita("T", "777", "42");
    scelta.Rendita = "98.7";
    // Row 0 matches element 3 on sheet 103, and row 1 is the unit the user will choose, with
    // values that appear nowhere else.
    ASSERT_TRUE(SalvaElencoImmobili(CF, RispostaImmobili({Unita("T", "103"), scelta}), "20250101000000"));
    PrgConf.RintraccioImmobili.IdResTerreni = ID_TERRENI;
    RegistraRintraccioImmobili();
    // The land mask: every column a field of its own, amounts for the values.
    QString res = "[globale]\r\nFileDBF=terreni\r\n";
    // Raised before use, so the twelve fields get the mask ids 101 to 112; key1 is 101 and foglio
    // 105.
    int id = 100;
    for (const QString& c :
         QStringList{"key1", "key2", "codicecomu", "sezione", "foglio", "numero", "partitacat", "qualita",
                     "valoreagr", "valoredom", "possesso", "possesso1_"}) {
        const bool importo = c.startsWith("valore") || c.startsWith("possesso");
        res += QStringLiteral("\r\n[%1]\r\nTipoCampo=%2\r\nLenCampo=20\r\nIdMask=%3\r\nTipoInput=%4\r\n")
                   .arg(c, importo ? "N" : "A")
                   .arg(++id)
                   .arg(importo ? TIPO_INPUT_DOUBLE_0_MAX_NO_ARR : TIPO_INPUT_STRINGA);
    }
    auto ri = std::make_unique<TResInfo>("terreni.res", res.toLatin1());
    ri->SetIdRes(ID_TERRENI);
    ResInfoList->Set(ID_TERRENI, std::move(ri));
    // Runs after the definition has been put in the list, since the index is built from what the
    // list holds.
    ResInfoList->IndicizzaTabelle();
    TMaschera maschera;
    ASSERT_NO_THROW(maschera.CostruisciModello(ID_TERRENI));
    // Without a layout no field is placed: give each the input of its definition.
    for (const auto& o : maschera.MaskObjList())
        o->TipoInput = o->NomeCampo().startsWith("valore") || o->NomeCampo().startsWith("possesso")
                           ? TIPO_INPUT_DOUBLE_0_MAX_NO_ARR
                           : TIPO_INPUT_STRINGA;
    // The mask is placed by hand on element 3 of the test's tax code, the position from which the
    // matching unit is looked up.
    maschera.CurrIdRes = ID_TERRENI;
    maschera.CurrNomeTabella = "terreni";
    maschera.CurrKey1 = CF;
    maschera.CurrKey2 = 3;
    TMascheraCorrente corrente(&maschera);
    // Stops here if the field names cannot be resolved through the current mask, as every check on
    // the fields below depends on it.
    ASSERT_NE(GetIdMaskByNomeCampo("foglio"), -1);
    // The grid opens on the unit of element 3; the user picks the other one.
    QuandoAperta<TDBGridForm>("DBGridForm", [](TDBGridForm* f) {
        EXPECT_EQ(f->LabelHeader->text(), "Aggiorna terreno da elenco visura catastale");
        EXPECT_EQ(f->LabelSubHeader->text(), "Ultima visura effettuata il: 2024-03-05 10:11:12");
        // Record numbers start from 1 and model rows from 0, so record 1 is the matching unit and
        // row 1, clicked next, is the other.
        EXPECT_EQ(f->RecNoCorrente(), 1) << "positioned on the unit matching element 3";
        const QModelIndex i = f->Griglia->model()->index(1, 0);
        QTest::mouseClick(f->Griglia->viewport(), Qt::LeftButton, {}, f->Griglia->visualRect(i).center());
        QTest::mouseClick(f->BtnOk, Qt::LeftButton);
    });
    // Returns once the window armed above has been confirmed, so the mask can be read straight
    // away.
    RintraccioAggiorna(maschera);
    const auto campo = [](const char* nome) {
        // Reads the field from the mask and not from the table, trimmed because a value may be
        // padded.
        return GetMaskObjAsString(GetIdMaskByNomeCampo(nome), 1).trimmed();
    };
    EXPECT_EQ(campo("foglio"), "777");
    EXPECT_EQ(campo("partitacat"), "42");
    EXPECT_EQ(GetMaskObjAsFloat(GetIdMaskByNomeCampo("valoredom"), 1), 98.7);
    EXPECT_EQ(GetMaskObjAsFloat(GetIdMaskByNomeCampo("possesso"), 1), 50);
    // The two checks belong together: the mask is marked as modified while the row still has sheet
    // 103.
    EXPECT_TRUE(maschera.QuadroModificato()) << "the values wait for the save";
    EXPECT_EQ(Colonna("select foglio from terreni where key2 = 3").value(0), "103") << "nothing written yet";
    // The registered services and the table id outlive the test, so both are put back to their
    // unset state.
    ServiziRintraccioImmobili = TServiziRintraccioImmobili();
    PrgConf.RintraccioImmobili.IdResTerreni = -1;
}
