// A second connection holding a lock, as another workstation's open
// transaction: the statement waits behind the wait window, retrying every
// 1000 ms, and finishes when the lock is released; giving up fails it.
#include "FixtureDatabase.h"

#include "database/LibDBTransazioni.h"

#include <QElapsedTimer>

namespace {
// Holds a row of persone from a second connection and checks how statements of the program wait
// for it on both SQLite and PostgreSQL. BloccaRiga opens the rival transaction, and
// ContinuaAttesaLock, called with the number of each attempt, decides whether to go on waiting and
// is also where the rival commits. The wait window's recorded history then shows what was
// displayed, with runs of equal attempt lines collapsed into one.
QStringList RigheTentativo(const std::vector<TStatoAttesa>& storia) {
    QStringList l;
    for (const auto& s : storia)
        if (s.Righe[2].startsWith("Tentativo numero: ") && (l.isEmpty() || l.last() != s.Righe[2]))
            l << s.Righe[2];
    return l;
}
} // namespace

class DBLock : public DB {
protected:
    // The other workstation opens a transaction and locks row K1.
    void BloccaRiga() {
        // The table must be made and filled before the rival transaction begins, since its lock
        // would hold up these writes too. The amount 99 stays invisible to other connections until
        // a commit.
        CreaPersone({"A", "B"});
        EseguiAltra(IsPostgres() ? "begin" : "begin immediate");
        EseguiAltra("update persone set importo = 99 where key1 = 'K1'");
    }
};
INSTANTIATE_TEST_SUITE_P(Motori, DBLock, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(DBLock, AttendeMostraITentativiEFinisceAlRilascio) {
    BloccaRiga();
    std::vector<int> tentativi;
    UniDB->ContinuaAttesaLock = [&](int n) {
        tentativi.push_back(n);
        // The lock goes away during the second callback, so the retry that follows succeeds and no
        // third attempt is counted.
        if (n == 2) EseguiAltra("commit");
        return true;
    };
    QElapsedTimer tempo;
    tempo.start();
    EXPECT_TRUE(EseguiSQL("update persone set importo = 1 where key1 = \"K1\"", {}, "", true));
    EXPECT_EQ(tentativi, (std::vector<int>{1, 2}));
    // Two refused attempts mean two full pauses, so at least 2 x 1000 ms.
    EXPECT_GE(tempo.elapsed(), 2 * TUniDB::INTERVALLO_TENTATIVI_MS);
    const auto& storia = m_ui->Port().StoriaAttesa;
    ASSERT_FALSE(storia.empty());
    EXPECT_EQ(storia.back().Righe[0],
              "Timeout della richiesta di blocco: Transazione in corso da un'altra applicazione");
    EXPECT_EQ(storia.back().Righe[1], "Numero transazioni in corso: 0");
    EXPECT_EQ(RigheTentativo(storia), (QStringList{"Tentativo numero: 1", "Tentativo numero: 2"}));
    EXPECT_EQ(m_ui->Port().FinestreAperte, 0);
    // The waiting update ran after the rival's commit, so its 1 replaces 99.
    EXPECT_EQ(Colonna("select importo from persone where key1 = \"K1\""), QStringList{"1"});
}

TEST_P(DBLock, RinunciaFallisceComeOgniAltroErrore) {
    BloccaRiga();
    // Goes on after attempt 1 (1 < 2) and gives up at attempt 2.
    UniDB->ContinuaAttesaLock = [](int n) { return n < 2; };
    const size_t report = Richieste(TTipoRichiesta::Eccezione);
    EXPECT_FALSE(EseguiSQL("update persone set importo = 1 where key1 = \"K1\"", {}, "", true));
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1);
    EXPECT_EQ(m_ui->Port().FinestreAperte, 0);
    EseguiAltra("commit");
    EXPECT_EQ(Colonna("select importo from persone where key1 = \"K1\""), QStringList{"99"});
}

TEST_P(DBLock, AttesaMassimaPerLeEsecuzioniNonPresidiate) {
    BloccaRiga();
    UniDB->AttesaMassimaLockMs = 1500;
    QElapsedTimer tempo;
    tempo.start();
    TUniTable* t = ApriTabella("persone", "", true, false, false, true);
    ASSERT_NE(t, nullptr); // reading is not blocked by the other transaction
    ASSERT_TRUE(t->Locate({"key1"}, {"K1"}));
    t->Edit();
    t->FieldByName("importo")->SetValue(5);
    EXPECT_THROW(t->Post(), EDatabaseError);
    EXPECT_GE(tempo.elapsed(), 1500);
    t->Cancel();
    UnlockTabella(t);
    EseguiAltra("rollback");
    // Neither 5 nor 99 is left: Post threw and the rival rolled back.
    EXPECT_EQ(Colonna("select importo from persone where key1 = \"K1\""), QStringList{"1"});
}

TEST_P(DBLock, AttesaDentroUnaTransazioneAperta) {
    BloccaRiga();
    std::vector<int> tentativi;
    UniDB->ContinuaAttesaLock = [&](int n) {
        tentativi.push_back(n);
        if (n == 2) EseguiAltra("commit");
        return true;
    };
    // On SQLite the writer waits already when its transaction starts; on
    // PostgreSQL at the locked row, under a savepoint of the open transaction.
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("update persone set importo = 2 where key1 = \"K2\"", {}, "", true));
    EXPECT_TRUE(EseguiSQL("update persone set importo = 3 where key1 = \"K1\"", {}, "", true));
    EXPECT_TRUE(ConsolidaTransazione());
    EXPECT_TRUE(FineTransazione());
    // Both engines give the same count, though they wait at different statements; K2 itself is
    // never locked by the rival on PostgreSQL.
    EXPECT_EQ(tentativi, (std::vector<int>{1, 2}));
    if (IsPostgres()) {
        // Here the wait begins with the program's own transaction already open, hence 1 instead of
        // 0.
        EXPECT_EQ(m_ui->Port().StoriaAttesa.back().Righe[1], "Numero transazioni in corso: 1");
    }
    EXPECT_EQ(Colonna("select importo from persone order by key1"), (QStringList{"3", "2"}));
}
