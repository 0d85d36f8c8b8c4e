// The filing register: progressives per program, names without folders, the
// control state, and two workstations (two real processes) registering at once.

#include "FixtureAnagrafica.h"
#include "support/DatabaseProva.h"
#include "support/HelperLock.h"

#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QDate>
#include <QProcess>

class Registro : public AU {};

// Each TEST_P below runs once per engine, so whatever it expects must hold on both SQLite and
// PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Motori, Registro, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

namespace {

// Today in the form the register keeps in dtcreazion, a text of day, month and year.
QString Oggi() {
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

TEST_P(Registro, ProgressiviPerProgrammaDaUno) {
    EXPECT_EQ(GetMaxProgressivoRegistroTelematici(), 0);
    MemorizzaRegistroTelematici(QStringLiteral("IVA25_0001.tel"));
    MemorizzaRegistroTelematici(QStringLiteral("IVA25_0002.tel"));
    // The register reads the current program from this global at each call, so changing it is
    // enough to act as another program.
    PrgConf.AppInfo.Sigla = QStringLiteral("ANA");
    // Zero although the table already holds two rows: the maximum looks only at rows whose key1 is
    // the current Sigla.
    EXPECT_EQ(GetMaxProgressivoRegistroTelematici(), 0);
    MemorizzaRegistroTelematici(QStringLiteral("ANA25_0001.tel"));
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    // Back under IVA, numbering resumes from its own maximum, 2, and gives 3; the ANA row in
    // between does not count.
    MemorizzaRegistroTelematici(QStringLiteral("IVA25_0003.tel"));
    EXPECT_EQ(GetMaxProgressivoRegistroTelematici(), 3);
    EXPECT_EQ(Colonna("select key1 || \"-\" || key2 || \"-\" || nomefile from " + Tabella(496) +
                      " order by key1, key2"),
              (QStringList{"ANA-1-ANA25_0001.tel", "IVA-1-IVA25_0001.tel", "IVA-2-IVA25_0002.tel",
                           "IVA-3-IVA25_0003.tel"}));
    EXPECT_TRUE(Ui().Richieste.empty());
}

TEST_P(Registro, RigaRegistrata) {
    MemorizzaRegistroTelematici(QStringLiteral("IVA25_0001.tel"));
    // The active intermediary is a global read at the moment of registration: the first row,
    // written while it was empty, keeps an empty intermed, and the second gets this code. It is
    // cleared again at once so that it does not leak into later tests.
    IntermediarioAttivoCF = QStringLiteral("01234567897");
    MemorizzaRegistroTelematici(QStringLiteral("IVA25_0002.tel"));
    IntermediarioAttivoCF.clear();
    const QString t = Tabella(496);
    EXPECT_EQ(Colonna("select intermed from " + t + " order by key2"), (QStringList{"", "01234567897"}));
    EXPECT_EQ(Colonna("select dtcreazion from " + t + " order by key2"), (QStringList{Oggi(), Oggi()}));
    EXPECT_EQ(Colonna("select stcontroll from " + t + " order by key2"),
              (QStringList{"DA CONTROLLARE", "DA CONTROLLARE"}));
    // Both columns are checked at once by joining them. A new row has neither a sending nor a
    // receipt date, and since both rows give the same text no order is needed.
    EXPECT_EQ(Colonna("select dtinvio || dtricevuta from " + t), (QStringList{"", ""}));
}

TEST_P(Registro, NomiConCartellaERicerca) {
    struct Caso {
        QString Registrato;
        QString Cercato;
    };
    // The register keeps only what follows the last slash, backslash or drive colon, whichever
    // system the path comes from: "D:IVA25_0003.tel" is stored as "IVA25_0003.tel". The last case
    // has both kinds of quote in the name, which must pass through the SQL unchanged.
    const std::vector<Caso> casi = {
        {"/home/studio/telematici/IVA25_0001.tel", "IVA25_0001.tel"},
        {"C:\\Telematici\\IVA25_0002.tel", "/altro/percorso/IVA25_0002.tel"},
        {"D:IVA25_0003.tel", "IVA25_0003.tel"},
        {"l'ufficio \"nord\".tel", "C:\\x\\l'ufficio \"nord\".tel"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.Registrato.toStdString());
        // Asked before registering, so that the true that follows can only come from this
        // registration.
        EXPECT_FALSE(EsisteFileRegistroTelematici(c.Cercato));
        MemorizzaRegistroTelematici(c.Registrato);
        EXPECT_TRUE(EsisteFileRegistroTelematici(c.Cercato));
        // The search strips the folder as registration does, so the full path used to register
        // finds the row too.
        EXPECT_TRUE(EsisteFileRegistroTelematici(c.Registrato));
    }
    EXPECT_EQ(Colonna("select nomefile from " + Tabella(496) + " order by key2"),
              (QStringList{"IVA25_0001.tel", "IVA25_0002.tel", "IVA25_0003.tel", "l'ufficio \"nord\".tel"}));
    EXPECT_FALSE(EsisteFileRegistroTelematici(QString()));
    EXPECT_TRUE(Ui().Richieste.empty());
}

// A name already registered, by this program or another, in either letter
// case and with or without a folder in front, is refused without a word and
// leaves the register as it was; the next name takes the next number.
TEST_P(Registro, UnNomeGiaRegistratoNonVieneRegistratoDiNuovo) {
    EXPECT_TRUE(MemorizzaRegistroTelematici(QStringLiteral("1612_0001_IVA.tel")));
    PrgConf.AppInfo.Sigla = QStringLiteral("ANA");
    EXPECT_TRUE(MemorizzaRegistroTelematici(QStringLiteral("/t/COMUNE.tel")));
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    struct Caso {
        QString Nome;
        bool Registrato;
    };
    // The order matters: "1612_0002_IVA.tel" is accepted the first time and refused the second,
    // because the first has stored it. "comune.TEL" is refused though it belongs to ANA, as names
    // are unique across programs.
    const std::vector<Caso> casi = {
        {"1612_0001_IVA.tel", false}, {"C:\\x\\1612_0001_iva.TEL", false}, {"comune.TEL", false},
        {"1612_0002_IVA.tel", true},  {"1612_0002_IVA.tel", false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.Nome.toStdString());
        EXPECT_EQ(MemorizzaRegistroTelematici(c.Nome), c.Registrato);
    }
    // The three refusals before it used up no number: "1612_0002_IVA.tel" still gets 2 under IVA.
    EXPECT_EQ(Colonna("select key1 || \"-\" || key2 || \"-\" || nomefile from " + Tabella(496) +
                      " order by key1, key2"),
              (QStringList{"ANA-1-COMUNE.tel", "IVA-1-1612_0001_IVA.tel", "IVA-2-1612_0002_IVA.tel"}));
    EXPECT_TRUE(Ui().Richieste.empty());
}

// Another workstation (a process of its own) registers the very name this
// one was offered: the registration that follows refuses it, and the
// register keeps the other's row alone.
TEST_P(Registro, UnNomeRegistratoDaUnAltraPostazioneNelFrattempoVieneRifiutato) {
    QProcess altra;
    // The child's error output goes straight to that of the test, while its standard output stays
    // on the pipe, where the lines PRONTO and FATTO are awaited.
    altra.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The helper adds the counter to the prefix: "1612_000" with n=1 registers "1612_0001.tel",
    // the name this process then tries.
    altra.start(QStringLiteral(IVA_HELPER_REGISTRO),
                ArgomentiConnessione(m_params) + QStringList{"definizioni=" IVA_DEFINIZIONI_DIR,
                                                             "computer=PC-DUE", "sigla=IVA",
                                                             "prefisso=1612_000", "n=1"});
    ASSERT_TRUE(altra.waitForStarted(5000));
    ASSERT_TRUE(AttendiRigaProcesso(altra, "PRONTO", 20000));
    // The helper reports PRONTO, waits for this line, registers and answers FATTO. Waiting for
    // FATTO before going on fixes the order: the other workstation's row is there before this one
    // tries.
    altra.write("via\n");
    EXPECT_TRUE(AttendiRigaProcesso(altra, "FATTO", 60000));
    // A helper that does not end by itself is killed, so that it cannot keep its connection to the
    // test's database.
    if (!altra.waitForFinished(10000)) altra.kill();
    // Same name as the other's in spite of the folder and the capital extension, so it is refused.
    EXPECT_FALSE(MemorizzaRegistroTelematici(QStringLiteral("/t/1612_0001.TEL")));
    // The other process used number 1 for the same program, so this row gets 2: the maximum is
    // read from the database and not remembered by the process.
    EXPECT_TRUE(MemorizzaRegistroTelematici(QStringLiteral("1612_0002.tel")));
    EXPECT_EQ(Colonna("select key2 || \"-\" || nomefile from " + Tabella(496) + " order by key2"),
              (QStringList{"1-1612_0001.tel", "2-1612_0002.tel"}));
    EXPECT_TRUE(Ui().Richieste.empty());
}

TEST_P(Registro, FileDiUnAltroProgrammaTrovato) {
    PrgConf.AppInfo.Sigla = QStringLiteral("ANA");
    MemorizzaRegistroTelematici(QStringLiteral("COMUNE.tel"));
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    // The search by name covers all programs, while the maximum below counts only the current one,
    // which has registered nothing.
    EXPECT_TRUE(EsisteFileRegistroTelematici(QStringLiteral("COMUNE.tel")));
    EXPECT_EQ(GetMaxProgressivoRegistroTelematici(), 0);
}

TEST_P(Registro, StatoDiControllo) {
    MemorizzaRegistroTelematici(QStringLiteral("/t/IVA25_0001.tel"));
    MemorizzaRegistroTelematici(QStringLiteral("/t/IVA25_0002.tel"));
    struct Caso {
        QString Nome;
        QString Stato;
        QStringList Atteso;
    };
    // Atteso is the whole column after each step, and the steps build on each other: the first
    // changes only row 2, the second only row 1, and the third, with a name never registered,
    // leaves both as they were. Names match without folder and in either letter case.
    const std::vector<Caso> casi = {
        {"C:\\x\\iva25_0002.TEL", STATO_CONTROLLATO, {"DA CONTROLLARE", "CONTROLLATO"}},
        {"IVA25_0001.tel", STATO_PRESENZA_ERRORI, {"PRESENZA ERRORI", "CONTROLLATO"}},
        {"MAI_REGISTRATO.tel", STATO_ESPORTATO, {"PRESENZA ERRORI", "CONTROLLATO"}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.Nome.toStdString());
        MemorizzaDataControlloNelRegistroTelematici(c.Nome, c.Stato);
        EXPECT_EQ(Colonna("select stcontroll from " + Tabella(496) + " order by key2"), c.Atteso);
    }
    EXPECT_TRUE(Ui().Richieste.empty());
}

TEST_P(Registro, SenzaDefinizioneNienteDaFare) {
    // With the definitions gone the register's table has no name to be looked up. Each function
    // must then give up quietly: nothing is written, the search says false and the maximum is 0.
    LiberaResInfoList();
    MemorizzaRegistroTelematici(QStringLiteral("IVA25_0001.tel"));
    MemorizzaDataControlloNelRegistroTelematici(QStringLiteral("IVA25_0001.tel"), STATO_CONTROLLATO);
    EXPECT_FALSE(EsisteFileRegistroTelematici(QStringLiteral("IVA25_0001.tel")));
    EXPECT_EQ(GetMaxProgressivoRegistroTelematici(), 0);
    EXPECT_TRUE(Ui().Richieste.empty());
}

TEST_P(Registro, DuePostazioniInsiemeProgressiviDistinti) {
    constexpr int N = 6;
    // Held by pointer because a QProcess can be neither copied nor moved. If an ASSERT leaves the
    // test early, destroying the list also ends the processes already started.
    std::vector<std::unique_ptr<QProcess>> postazioni;
    for (const QString& pc : {QStringLiteral("PC-UNO"), QStringLiteral("PC-DUE")}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Each workstation has its own prefix, so no name is refused as a duplicate and the two
        // compete only for the numbers.
        p->start(QStringLiteral(IVA_HELPER_REGISTRO),
                 ArgomentiConnessione(m_params) +
                     QStringList{"definizioni=" IVA_DEFINIZIONI_DIR, "computer=" + pc, "sigla=IVA",
                                 "prefisso=" + pc + "_", QStringLiteral("n=%1").arg(N)});
        ASSERT_TRUE(p->waitForStarted(5000));
        postazioni.push_back(std::move(p));
    }
    // Both must be ready before either gets the signal. Starting the first while the second was
    // still connecting would let it finish alone, and nothing would be tested.
    for (auto& p : postazioni)
        ASSERT_TRUE(AttendiRigaProcesso(*p, "PRONTO", 20000));
    for (auto& p : postazioni)
        p->write("via\n");
    for (auto& p : postazioni) {
        EXPECT_TRUE(AttendiRigaProcesso(*p, "FATTO", 60000));
        if (!p->waitForFinished(10000)) p->kill();
    }
    // Two workstations with 6 files each must leave exactly 1 to 12: a number given twice or
    // skipped, or a lost row, changes the list.
    QStringList attesi;
    for (int i = 1; i <= 2 * N; ++i)
        attesi << QString::number(i);
    EXPECT_EQ(Colonna("select key2 from " + Tabella(496) + " where key1 = \"IVA\" order by key2"), attesi);
    // Counting the distinct names as well shows that all 12 files are there, and not one name
    // under several numbers.
    EXPECT_EQ(Colonna("select count(distinct nomefile) from " + Tabella(496)),
              QStringList{QString::number(2 * N)});
}
