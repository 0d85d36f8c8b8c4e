// The program's event handler: each message of its table to its effect, the
// messages it leaves alone, and the two command dispatchers of message 80
// ("Attiva" of the intermediaries with none stored among them).

#include "FixtureIva.h"

#include "filing/CreaTelematicoFornitura.h"
#include "framework/LibPrgConf.h"
#include "framework/LibRibbon.h"
#include "mainwindow/LibMenus.h"
#include "support/FinestreProva.h"
#include "taxpayers/LibRegistroTelematici.h"
#include "vat/IvaServizi.h"
#include "vat/LibComandiComuni.h"

#include <QDir>
#include <QFile>

namespace {

// Sends messages to the program's event handler and checks what each leaves behind: settings in
// PrgConf, items on the ribbon, calls to the slots of ServiziIva, or messages shown to the user.
// RegistraChiamate replaces slots with lambdas that append a line to m_chiamate, so a test can
// compare which services were reached, with which arguments and in what order, without running
// them. Every test sends MSG_INIT_APP before its other messages. The suite runs on SQLite only.
class Handler : public IvaProva {
protected:
    // Every slot the handler reaches records its call.
    void RegistraChiamate() {
        // A reference, not a copy: the handler has to find the replaced slots in the shared
        // object. The lambdas hold a pointer to this fixture, so they are usable only while it
        // lives.
        TServiziIva& s = ServiziIva;
        s.StampaModelloIva = [this] { m_chiamate << QStringLiteral("StampaModelloIva"); };
        s.RegistroTelematico = [this] { m_chiamate << QStringLiteral("RegistroTelematico"); };
        s.ModificaAnagraficaUnica = [this](const QString& c) {
            m_chiamate << QStringLiteral("Modifica ") + c;
        };
        s.TrascoAnagraficaAltro = [this](int id) { m_chiamate << QStringLiteral("Trasco %1").arg(id); };
        s.ripresadati = [this](int id) { m_chiamate << QStringLiteral("ripresadati %1").arg(id); };
        s.RicostuisciStatusCompletoByIdFile = [this](int id) {
            m_chiamate << QStringLiteral("Stati %1").arg(id);
        };
        // Only the length of the list is recorded, so "Converti 98 0" stands for table 98 with an
        // empty list.
        s.ConvertiStatoSQAnnoPrecedente = [this](int id, const std::vector<int>& vuoti) {
            m_chiamate << QStringLiteral("Converti %1 %2").arg(id).arg(vuoti.size());
        };
        s.ImportazioneFromContabilitaGenerica = [this] { m_chiamate << QStringLiteral("Generica"); };
        s.RipresaDaAscii = [this](const QString& file, int tipo) {
            // The folder is dropped from the path because it is temporary and changes at each run.
            // The file name and the type are enough to compare.
            m_chiamate << QStringLiteral("Ascii %1 %2").arg(QFileInfo(file).fileName()).arg(tipo);
            return true;
        };
    }
    // One line per call, in the order of arrival.
    QStringList m_chiamate;
};

INSTANTIATE_TEST_SUITE_P(Motori, Handler, ::testing::Values("SQLITE"), NomeMotoreProva);

TEST_P(Handler, IlMessaggio1ScriveLIdentitaEIl10IlSelettoreEIlRibbon) {
    // Everything the messages are expected to write is emptied first, so the values checked below
    // cannot be leftovers of the fixture's preparation.
    PrgConf.AppInfo = TPrgConfAppInfo();
    PrgConf.SelDich = TPrgConfSelDich();
    PrgConf.CurrDich = TPrgConfCurrDich();
    PrgConf.NomeFileRes.clear();
    PrgConf.NomeFileSQ.clear();
    PrgConf.GestioneVerificata = false;

    EXPECT_EQ(Messaggio(MSG_INIT_APP), 0);
    const TPrgConfAppInfo& a = PrgConf.AppInfo;
    EXPECT_EQ(PrgConf.SelDich.FiltroCF, tlAll);
    EXPECT_EQ(a.Sigla, QStringLiteral("IVA"));
    EXPECT_EQ(a.Titolo, QStringLiteral("Dichiarazione IVA - 2025"));
    EXPECT_EQ(a.SiglaTel, QStringLiteral("IVA25"));
    EXPECT_EQ(a.ResRicevute, 202);
    EXPECT_EQ(PrgConf.NomeFileRes, QStringLiteral("IVA-2025.INF"));
    EXPECT_EQ(PrgConf.NomeFileSQ, QStringLiteral("IVA-2025-SQ.MSK"));
    EXPECT_TRUE(PrgConf.GestioneVerificata);
    // Nothing of the selector before message 10.
    EXPECT_TRUE(PrgConf.SelDich.LabelCaption.isEmpty());

    // The window is created between the two messages because the ribbon checks that follow
    // MSG_INIT_PRG look for items in the ribbon of this form.
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    EXPECT_EQ(Messaggio(MSG_INIT_PRG), 0);
    const TPrgConfSelDich& s = PrgConf.SelDich;
    EXPECT_EQ(s.LabelCaption, QStringLiteral("Dichiarante"));
    EXPECT_EQ(PrgConf.CurrDich.NomeCampoCognome, QStringLiteral("cognome"));
    EXPECT_EQ(PrgConf.CurrDich.NomeCampoNome, QStringLiteral("nome"));
    EXPECT_EQ(s.IdRes, 3);
    EXPECT_EQ(s.HintEditButton, QStringLiteral("Anagrafica"));
    EXPECT_EQ(s.View.ListaNomeCampi, QStringLiteral("cognome,nome,key1"));
    EXPECT_EQ(s.View.Filtro, 63);
    EXPECT_EQ(s.View.NomeCampoIndice, QStringLiteral("key1"));
    // The ribbon is the program's now; the "Avanzate" items wait for message 50.
    EXPECT_NE(GetBarItemById(m_form->Ribbon(), 305), nullptr);
    EXPECT_EQ(GetBarItemById(m_form->Ribbon(), 1305), nullptr);
    // Item 1305 is looked up just before and just after this message, which pins its appearance to
    // the message itself.
    EXPECT_EQ(Messaggio(MSG_INIT_SQ_FORM), 0);
    EXPECT_NE(GetBarItemById(m_form->Ribbon(), 1305), nullptr);
}

TEST_P(Handler, OgniMessaggioDellaTabellaHaIlSuoEffettoEGliAltriNessuno) {
    ASSERT_NO_FATAL_FAILURE(CreaArchiviIva({}));
    EXPECT_EQ(Messaggio(MSG_INIT_APP), 0);
    RegistraChiamate();
    const QString cf = CodiceFiscale(QStringLiteral("RSSMRA80A01H501"));
    // The same code serves two cases below: it is the argument expected from MSG_MODIFICA_AU and
    // the name of the exchange file that MSG_BEFORE_RUN_PRG imports.
    PrgConf.Temp.CFModificaAU = cf;
    QTemporaryDir scambio;
    ASSERT_TRUE(scambio.isValid());
    // A temporary exchange folder keeps the import away from real data and lets the last check see
    // whether any file remains. The path is given with its closing slash, like the other folders
    // set in these tests.
    PrgConf.Dirs.Pendrago = scambio.path() + u'/';

    // One message with its parameter and the exact calls it must cause. An empty list means that
    // none of the recorded slots may be reached.
    struct TCaso {
        uint32_t Msg;
        int32_t WParam;
        QStringList Chiamate;
    };
    const std::vector<TCaso> casi = {
        // 80: the program's dispatcher, then the common one; each ignores what it does not know.
        {MSG_ON_MENU, 305, {QStringLiteral("StampaModelloIva")}},
        {MSG_ON_MENU, 9702, {QStringLiteral("RegistroTelematico")}},
        {MSG_ON_MENU, 9705, {}},
        {MSG_ON_MENU, 9713, {}},
        {MSG_ON_MENU, 1, {}},
        {MSG_MODIFICA_AU, 0, {QStringLiteral("Modifica ") + cf}},
        // The four carry-over steps, in order, for any table id.
        {MSG_AFTER_CREATE_FILE_DBF,
         98,
         {QStringLiteral("Trasco 98"), QStringLiteral("ripresadati 98"), QStringLiteral("Stati 98"),
          QStringLiteral("Converti 98 0")}},
        {MSG_IMPORTA_DA_TELEMATICO,
         3,
         {QStringLiteral("Trasco 3"), QStringLiteral("ripresadati 3"), QStringLiteral("Stati 3"),
          QStringLiteral("Converti 3 0")}},
        // 13: the family's import first, then the program's own.
        {MSG_BEFORE_RUN_PRG,
         0,
         {QStringLiteral("Generica"), QStringLiteral("Ascii ") + cf + QStringLiteral(".IVA 2")}},
        // Messages the table does not name.
        {MSG_RUN_APP, 0, {}},
        {MSG_DONE_APP, 0, {}},
        {MSG_INIT_APP_BEFORE_BDE_START, 0, {}},
        {MSG_PRIMA_LETTURA_INF, 0, {}},
        {MSG_RUN_PRG, 0, {}},
        {MSG_DONE_PRG, 0, {}},
        {MSG_INIT_PRG_DATABASE, 0, {}},
        {MSG_FREE_SQ_FORM, 0, {}},
        {MSG_DICHIARAZIONE_VERIFICATA, 0, {}},
        {MSG_INIZIO_IMPORTA_DA_TELEMATICO, -1, {}},
        {MSG_FINE_IMPORTA_DA_TELEMATICO, -1, {}},
        {MSG_ESPORTAZIONE_BATCH, 0, {}},
    };
    for (const TCaso& c : casi) {
        // The exchange file is created only for the case that imports it, so the earlier messages
        // find an empty folder. Its content is empty, since the replaced import slot never reads
        // it. The QFile goes out of scope at the end of this block, which closes the file before
        // the message is sent.
        if (c.Msg == MSG_BEFORE_RUN_PRG) {
            QFile f(scambio.filePath(cf + QStringLiteral(".IVA")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // Each case starts from an empty record, otherwise the calls of the previous one would
        // count against it.
        m_chiamate.clear();
        // The title is kept to show that no message in the table changes the identity written by
        // MSG_INIT_APP.
        const QString titolo = PrgConf.AppInfo.Titolo;
        EXPECT_EQ(Messaggio(c.Msg, c.WParam), 0) << c.Msg;
        // Comparing whole lists also catches a wrong order, a repeated call or an extra one. For
        // MSG_AFTER_CREATE_FILE_DBF with 98, the four lines must come as Trasco, ripresadati,
        // Stati, Converti.
        EXPECT_EQ(m_chiamate, c.Chiamate) << c.Msg << " " << c.WParam;
        EXPECT_EQ(PrgConf.AppInfo.Titolo, titolo);
    }
    // Nothing asked the user anything.
    EXPECT_TRUE(Messaggi().empty());
    // The imported exchange file is gone.
    EXPECT_TRUE(QDir(scambio.path()).entryList(QDir::Files).isEmpty());
}

TEST_P(Handler, UnComandoNonAncoraCostruitoLoDiceDaUnSoloPosto) {
    EXPECT_EQ(Messaggio(MSG_INIT_APP), 0);
    struct TCaso {
        int32_t Id;
        QString Funzione;
    };
    // Every command of the ribbon is built: none left to answer so.
    const std::vector<TCaso> casi = {};
    for (const TCaso& c : casi) {
        const size_t prima = Messaggi().size();
        EXPECT_EQ(Messaggio(MSG_ON_MENU, c.Id), 0);
        const auto messaggi = Messaggi();
        // One message per command: only one of the two dispatchers knew the id.
        ASSERT_EQ(messaggi.size(), prima + 1) << c.Id;
        const TMessaggioMostrato& m = messaggi.back();
        EXPECT_EQ(m.Tipo, tmAttenzione);
        EXPECT_EQ(m.Caption, QStringLiteral("Dichiarazione IVA - 2025"));
        EXPECT_TRUE(m.Testo.startsWith(MSG_FUNZIONE_NON_DISPONIBILE)) << m.Testo.toStdString();
        EXPECT_TRUE(m.Testo.endsWith(QStringLiteral("Funzione: ") + c.Funzione)) << m.Testo.toStdString();
    }
    // Message 95 reaches the registry masks through its slot; with the slot
    // empty it says the same.
    EXPECT_TRUE(ServiziIva.ModificaAnagraficaUnica);
    // The slot was just seen to be filled, so the message that follows is due to emptying it here.
    // The text must end with the name of the missing function.
    ServiziIva.ModificaAnagraficaUnica = nullptr;
    EXPECT_EQ(Messaggio(MSG_MODIFICA_AU), 0);
    EXPECT_TRUE(Messaggi().back().Testo.endsWith(QStringLiteral("Funzione: ModificaAnagraficaUnica")));
}

TEST_P(Handler, IDocumentiMancantiSonoSegnalatiDallaShell) {
    EXPECT_EQ(Messaggio(MSG_INIT_APP), 0);
    QTemporaryDir vuota;
    ASSERT_TRUE(vuota.isValid());
    // Both document folders point at the same empty directory, so none of the commands below can
    // find its file, whichever of the two it looks in.
    PrgConf.Dirs.Help = vuota.path() + u'/';
    PrgConf.Dirs.PdfManuali = vuota.path() + u'/';
    struct TCaso {
        int32_t Id;
        QString File;
    };
    // The agency's instructions and news are not shipped: the command says
    // what it would open, where to get it and where to save it.
    for (const TCaso& c : {TCaso{300, QStringLiteral("IVA-2025-istruzioni.pdf")},
                           TCaso{302, QStringLiteral("zr-IVA-2025.pdf")}}) {
        // Messages pile up during the test, so the count taken before the command is what shows
        // that it added exactly one.
        const size_t prima = Messaggi().size();
        EXPECT_EQ(Messaggio(MSG_ON_MENU, c.Id), 0);
        const auto messaggi = Messaggi();
        ASSERT_EQ(messaggi.size(), prima + 1) << c.Id;
        const QString& t = messaggi.back().Testo;
        EXPECT_EQ(messaggi.back().Tipo, tmInformazione);
        // These two commands must answer with an information message of their own and not with the
        // generic missing-file text, which the next group of commands is expected to give.
        EXPECT_FALSE(t.contains(QStringLiteral("Il file non esiste"))) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("non sono incluse nel programma"))) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("sito dell'Agenzia delle Entrate"))) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("con il nome ") + c.File)) << t.toStdString();
        // The text shows the folder with the separators of the platform, so the expected path is
        // converted the same way.
        EXPECT_TRUE(t.contains(QDir::toNativeSeparators(vuota.path()))) << t.toStdString();
    }
    const std::vector<TCaso> casi = {
        {9503, QStringLiteral("Note sul funzionamento in rete.pdf")},
        {9504, QStringLiteral("Supporto Clienti.pdf")},
        {9505, QStringLiteral("Note sul Sistema Operativo.pdf")},
    };
    for (const TCaso& c : casi) {
        const size_t prima = Messaggi().size();
        EXPECT_EQ(Messaggio(MSG_ON_MENU, c.Id), 0);
        const auto messaggi = Messaggi();
        ASSERT_EQ(messaggi.size(), prima + 1) << c.Id;
        // A missing document is a warning that names it, in plain words.
        EXPECT_EQ(messaggi.back().Tipo, tmAttenzione);
        // The expected path is the folder, a slash and the file name, on a new line after the
        // wording. For 9504 it ends in "/Supporto Clienti.pdf".
        EXPECT_TRUE(messaggi.back().Testo.contains(QStringLiteral("Il file non esiste:\r\n") + vuota.path() +
                                                   u'/' + c.File))
            << messaggi.back().Testo.toStdString();
    }
}

} // namespace

// Checks the order of events as well as their presence: with no intermediary stored, the warning
// must come first and the archive window after it. Handler is declared in the unnamed namespace
// above but stays visible in the rest of the file.
TEST_P(Handler, AttivaSenzaIntermediariAvvisaEApreLArchivio) {
    EXPECT_EQ(Messaggio(MSG_INIT_APP), 0);
    // The intermediaries' table of a new installation: empty.
    ASSERT_NO_FATAL_FAILURE(CreaTabelle({201}));
    // Starting with no active intermediary gives the last check its meaning: opening and closing
    // the archive must not have chosen one.
    IntermediarioAttivoCF.clear();
    size_t avvisiAllaComparsa = 0;
    QString titolo;
    // Registered before the command because the window is expected to appear while the message is
    // being handled. The callback writes into local variables by reference, which are still alive
    // then, and closes the window so that the command can finish.
    const auto archivio = QuandoMostrata(QStringLiteral("MaskForm"), [&](QWidget* w) {
        // Counted at the moment the window appears, so a result of 1 proves that the warning was
        // already there. A warning given after the archive would leave the count at 0.
        for (const TMessaggioMostrato& m : Messaggi())
            if (m.Testo.contains(MSG_NESSUN_INTERMEDIARIO)) ++avvisiAllaComparsa;
        titolo = w->windowTitle();
        w->close();
    });
    EXPECT_EQ(Messaggio(MSG_ON_MENU, CMD_INTERMEDIARIO_ATTIVO), 0);
    EXPECT_EQ(archivio->Mostrate, 1);
    EXPECT_EQ(titolo, QStringLiteral("Archivio intermediari"));
    EXPECT_EQ(avvisiAllaComparsa, 1u);
    ASSERT_FALSE(Messaggi().empty());
    EXPECT_EQ(Messaggi().back().Tipo, tmAttenzione);
    EXPECT_TRUE(IntermediarioAttivoCF.isEmpty());
}
