// Transactions: a start inside an open transaction joins it, only the
// outermost commit commits, a level ended without its commit rolls the whole
// transaction back; a failed statement does not spoil the transaction.
#include "FixtureDatabase.h"

#include "database/LibDBTransazioni.h"

#include <QSqlQuery>

TEST_P(DB, TransazioneSempliceEStati) {
    CreaPersone({});
    EXPECT_FALSE(ConsolidaTransazione());
    EXPECT_TRUE(FineTransazione());
    ASSERT_TRUE(InizioTransazione());
    EXPECT_EQ(UniDB->StatoTransazione, stInizioTransazione);
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"A\")", {}, "", true));
    EXPECT_EQ(LeggiAltra("select count(*) from persone").toInt(), 0); // not yet visible elsewhere
    EXPECT_TRUE(ConsolidaTransazione());
    EXPECT_EQ(UniDB->StatoTransazione, stTransazioneCompletata);
    EXPECT_EQ(LeggiAltra("select count(*) from persone").toInt(), 1);
    EXPECT_TRUE(FineTransazione()); // after the commit: nothing to undo
    EXPECT_EQ(UniDB->StatoTransazione, stNessunaTransazione);
    EXPECT_EQ(Colonna("select count(*) from persone"), QStringList{"1"});
}

TEST_P(DB, SoloLaConfermaEsternaConferma) {
    CreaPersone({});
    ASSERT_TRUE(InizioTransazione());
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"A\")", {}, "", true));
    EXPECT_TRUE(ConsolidaTransazione());
    EXPECT_TRUE(FineTransazione());
    EXPECT_TRUE(UniDB->InTransazione());
    EXPECT_EQ(LeggiAltra("select count(*) from persone").toInt(), 0);
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"B\")", {}, "", true));
    EXPECT_TRUE(ConsolidaTransazione());
    EXPECT_TRUE(FineTransazione());
    EXPECT_EQ(LeggiAltra("select count(*) from persone").toInt(), 2);
}

TEST_P(DB, AnnullamentoInternoAnnullaTutto) {
    CreaPersone({});
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"A\")", {}, "", true));
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"B\")", {}, "", true));
    EXPECT_TRUE(FineTransazione()); // the inner level ends without its commit
    const size_t report = Richieste(TTipoRichiesta::Eccezione);
    EXPECT_FALSE(ConsolidaTransazione()); // never reported as a success
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1);
    EXPECT_TRUE(FineTransazione());
    EXPECT_FALSE(UniDB->InTransazione());
    EXPECT_EQ(Colonna("select count(*) from persone"), QStringList{"0"});

    // Two starts and one end (without commits) undo everything since the first.
    ASSERT_TRUE(InizioTransazione());
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"C\")", {}, "", true));
    EXPECT_TRUE(FineTransazione());
    EXPECT_TRUE(FineTransazione());
    EXPECT_EQ(Colonna("select count(*) from persone"), QStringList{"0"});
}

TEST_P(DB, GuardiaAnnullaSenzaConferma) {
    CreaPersone({});
    {
        TTransazione t;
        ASSERT_TRUE(t.Aperta());
        EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"A\")", {}, "", true));
    }
    EXPECT_EQ(Colonna("select count(*) from persone"), QStringList{"0"});
    {
        TTransazione t;
        EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"B\")", {}, "", true));
        EXPECT_TRUE(t.Consolida());
    }
    EXPECT_EQ(Colonna("select key1 from persone"), QStringList{"B"});
}

TEST_P(DB, IstruzioneFallitaNonGuastaLaTransazione) {
    CreaPersone({});
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"A\")", {}, "", true));
    EXPECT_FALSE(EseguiSQL("insert into tabella_inesistente values (1)", {}, "", false));
    EXPECT_EQ(EseguiQuery("select manca from persone", false, "", false), nullptr);
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"B\")", {}, "", true));
    EXPECT_TRUE(ConsolidaTransazione());
    EXPECT_TRUE(FineTransazione());
    EXPECT_EQ(Colonna("select key1 from persone order by key1"), (QStringList{"A", "B"}));
}
