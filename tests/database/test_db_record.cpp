// Counting, deleting, copying and compacting records.

#include "FixtureTabelle.h"

#include "database/LibDBCampi.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBRecord.h"
#include "database/LibDBTabelle.h"

namespace {
// Checks the record helpers on a small table, elementi, where key1 names a group of rows and key2
// numbers them inside it, on both SQLite and PostgreSQL. Each test fills groups through Elementi,
// runs a helper that counts, deletes, renumbers or copies, then reads the rows back with plain
// SQL. Stato pairs each row's fixed label with its current number, so a renumbering shows which
// row received which number. Refused input is checked by the returned false and, in places, by the
// text shown to the user.
const TListaCampiDef kElementi{{QStringLiteral("key1"), tcText, 16},
                               {QStringLiteral("key2"), tcInteger, 0},
                               {QStringLiteral("descr"), tcText, 20},
                               {QStringLiteral("ordine"), tcFloat, 0}};
} // namespace

class DBRecord : public DBTab {
protected:
    // Adds one group to the table, creating it on the first call so that a test can call this
    // repeatedly. Labels follow insertion order, whatever key2 is: {3, 2, 1} is stored as r1:3,
    // r2:2, r3:1. The ASSERTs leave only this helper, not the calling test.
    void Elementi(const QString& cf, const std::vector<std::pair<QString, int>>& righe) {
        ASSERT_TRUE(EsisteTabella(QStringLiteral("elementi"), false) ||
                    CreaTabella(QStringLiteral("elementi"), kElementi));
        int ordine = 0;
        for (const auto& [key2, ord] : righe) {
            ++ordine;
            ASSERT_TRUE(InsertValoreCampo(QStringLiteral("elementi"),
                                          {QStringLiteral("key1"), QStringLiteral("key2"),
                                           QStringLiteral("descr"), QStringLiteral("ordine")},
                                          {cf, key2, QStringLiteral("r%1").arg(ordine), ord}));
        }
    }
    // Rows come back in label order, which equals insertion order up to nine rows; as text, r10
    // would sort before r2. The group code goes into the SQL as it is, so it must hold no quote.
    QStringList Stato(const QString& cf) {
        return Colonna(QStringLiteral("select descr || ':' || key2 from elementi where key1 = '") + cf +
                       QStringLiteral("' order by descr"));
    }
};
INSTANTIATE_TEST_SUITE_P(Motori, DBRecord, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(DBRecord, ContaMassimoECancella) {
    Elementi(QStringLiteral("A"), {{QStringLiteral("1"), 0}, {QStringLiteral("2"), 0}});
    Elementi(QStringLiteral("B"), {{QStringLiteral("1"), 0}});
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("elementi")), 3);
    // A missing table counts as 0 rows, but the error is still reported once, as the next check
    // shows.
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("manca")), 0);
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Eccezione), 1u);
    EXPECT_EQ(SQLGetCount(QStringLiteral("elementi"), QStringLiteral("key1"), QString(), -1).toInt(), 3);
    EXPECT_EQ(
        SQLGetMax(QStringLiteral("elementi"), QStringLiteral("key2"), QStringLiteral("key1 = \"A\""), -1)
            .toInt(),
        2);
    // No row matches Z, so there is no maximum and the caller's default, -1, comes back.
    EXPECT_EQ(
        SQLGetMax(QStringLiteral("elementi"), QStringLiteral("key2"), QStringLiteral("key1 = \"Z\""), -1),
        QVariant(-1));

    // An empty or null key value is refused instead of being used as a condition; the count of 3
    // afterwards proves that no row went.
    EXPECT_FALSE(DeleteRecords(QStringLiteral("elementi"), QStringLiteral("key1"), QString()));
    EXPECT_FALSE(DeleteRecords(QStringLiteral("elementi"), QStringLiteral("key1"), QVariant()));
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("elementi")), 3);
    EXPECT_FALSE(DeleteRecords(QStringLiteral("elementi"), {QStringLiteral("key1")}, {QStringLiteral("A")},
                               QStringLiteral("xor")));
    EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("Operatore non valido")));
    // The lower case "a" has to match group A: this removes A:2, and the next call removes A:1 and
    // B:1. Were case significant, A:2 would survive and the final count would be 1.
    EXPECT_TRUE(DeleteRecords(QStringLiteral("elementi"), {QStringLiteral("key1"), QStringLiteral("key2")},
                              {QStringLiteral("a"), 2}, QStringLiteral("AND")));
    EXPECT_TRUE(DeleteRecords(QStringLiteral("elementi"), QStringLiteral("key2"), 1));
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("elementi")), 0);
}

TEST_P(DBRecord, RicompattaElementi) {
    // A group with a gap: 1, 3, 4 must close up to 1, 2, 3 in the order of key2.
    Elementi(QStringLiteral("CF1"),
             {{QStringLiteral("1"), 0}, {QStringLiteral("3"), 0}, {QStringLiteral("4"), 0}});
    // Here ordine runs against key2, so sorting by ordine gives r1 3 -> 1, r2 stays 2 and r3 1 ->
    // 3. Every new number is already in use within the group before the call.
    Elementi(QStringLiteral("CF2"),
             {{QStringLiteral("3"), 1}, {QStringLiteral("2"), 2}, {QStringLiteral("1"), 3}});
    Elementi(QStringLiteral("CF3"), {{QStringLiteral("1"), 0}, {QStringLiteral("2"), 0}});
    ASSERT_TRUE(RicompattaElementi(QStringLiteral("elementi"), QStringLiteral("CF1")));
    EXPECT_EQ(Stato(QStringLiteral("CF1")),
              (QStringList{QStringLiteral("r1:1"), QStringLiteral("r2:2"), QStringLiteral("r3:3")}));
    ASSERT_TRUE(RicompattaElementi(QStringLiteral("elementi"), QStringLiteral("CF2"),
                                   QStringLiteral("ordine"), QStringLiteral("ASC")));
    EXPECT_EQ(Stato(QStringLiteral("CF2")),
              (QStringList{QStringLiteral("r1:1"), QStringLiteral("r2:2"), QStringLiteral("r3:3")}));
    // Already compact, so success is expected with the numbers unchanged.
    ASSERT_TRUE(RicompattaElementi(QStringLiteral("elementi"), QStringLiteral("CF3")));
    EXPECT_EQ(Stato(QStringLiteral("CF3")), (QStringList{QStringLiteral("r1:1"), QStringLiteral("r2:2")}));
    // An order that is not a column and a direction is refused.
    EXPECT_FALSE(
        RicompattaElementi(QStringLiteral("elementi"), QStringLiteral("CF3"), QStringLiteral("key2; drop")));
}

TEST_P(DBRecord, RicompattaElementiNonLasciaNullaAMetaSeFallisce) {
    Elementi(QStringLiteral("CF1"),
             {{QStringLiteral("1"), 0}, {QStringLiteral("3"), 0}, {QStringLiteral("4"), 0}});
    // The engine refuses the second renumbering (4 -> 3), after 3 -> 2 was written.
    if (IsPostgres()) {
        // PostgreSQL triggers call a function, so it must exist before the trigger does. Returning
        // new lets the other updates through, among them 3 -> 2.
        Esegui(QStringLiteral("create function rifiuta() returns trigger language plpgsql as $$ begin "
                              "if new.key2 = 3 then raise exception 'rinumerazione rifiutata'; end if; "
                              "return new; end $$"));
        Esegui(QStringLiteral("create trigger blocca before update on elementi for each row execute function "
                              "rifiuta()"));
    } else {
        // In SQLite raise(abort) undoes only the failing statement and leaves an open transaction
        // alive, so the earlier 3 -> 2 disappears only if the helper rolls back.
        Esegui(QStringLiteral("create trigger blocca before update on elementi when new.key2 = 3 begin "
                              "select raise(abort, 'rinumerazione rifiutata'); end"));
    }
    EXPECT_FALSE(RicompattaElementi(QStringLiteral("elementi"), QStringLiteral("CF1")));
    EXPECT_GE(m_ui->Port().Conta(TTipoRichiesta::Eccezione), 1u);
    // r2 is back at 3, not 2: the first renumbering was undone along with the refused one.
    EXPECT_EQ(Stato(QStringLiteral("CF1")),
              (QStringList{QStringLiteral("r1:1"), QStringLiteral("r2:3"), QStringLiteral("r3:4")}));
    // The failure must not leave a transaction open, or later statements would run inside it.
    EXPECT_EQ(UniDB->LivelloTransazione(), 0);
}

TEST_P(DBRecord, RicompattaElementiConKey2NonNumericoNonTocca) {
    ASSERT_TRUE(CreaTabella(QStringLiteral("testuali"), TListaCampiDef{{QStringLiteral("key1"), tcText, 16},
                                                                       {QStringLiteral("key2"), tcText, 5}}));
    // The "x" cannot be renumbered, and the gap between 1 and 5 would show if the helper had
    // changed the other rows.
    for (const QString& k : {QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("5")})
        ASSERT_TRUE(InsertValoreCampo(QStringLiteral("testuali"),
                                      {QStringLiteral("key1"), QStringLiteral("key2")},
                                      {QStringLiteral("CF"), k}));
    // A group that cannot be numbered counts as success, not as an error: the rows are just left
    // alone.
    EXPECT_TRUE(RicompattaElementi(QStringLiteral("testuali"), QStringLiteral("CF")));
    EXPECT_EQ(Colonna(QStringLiteral("select key2 from testuali order by key2")),
              (QStringList{QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("x")}));
}

TEST_P(DBRecord, CopiaRecordECopiaRecords) {
    Elementi(QStringLiteral("SRC"), {{QStringLiteral("1"), 10}, {QStringLiteral("2"), 20}});
    Elementi(QStringLiteral("ALTRO"), {{QStringLiteral("1"), 30}});
    // The query holds three rows, ALTRO:1, SRC:1 and SRC:2, so copying one group must pick out its
    // own rows.
    TUniQuery* src = UniDB->EseguiQuery(QStringLiteral("select * from elementi order by key1, key2"), false,
                                        QString(), true);
    ASSERT_NE(src, nullptr);
    ASSERT_TRUE(CreaTabella(QStringLiteral("copia"), kElementi));
    TUniTable* dst = ApriTabella(QStringLiteral("copia"), QString(), true, false, true, true);
    ASSERT_NE(dst, nullptr);
    // A callback that skips every row copies nothing.
    EXPECT_TRUE(CopiaRecords(QStringLiteral("src"), src, QStringLiteral("DEST"), dst,
                             [](const QString&, TUniQuery*, const QString&, TUniTable*) { return 1; }));
    EXPECT_EQ(dst->RecordCount(), 0);
    // "src" finds the rows stored under SRC, whatever the case, and they are written under DEST;
    // ALTRO is left out, hence 2.
    EXPECT_TRUE(CopiaRecords(QStringLiteral("src"), src, QStringLiteral("DEST"), dst));
    EXPECT_EQ(dst->RecordCount(), 2);

    // One row by key, by mode.
    src->Locate({QStringLiteral("key1")}, {QStringLiteral("ALTRO")});
    // smModifica only updates: ALTRO:1 is not in the destination, so nothing is added, and the
    // call still returns true.
    EXPECT_TRUE(CopiaRecord(src, {QStringLiteral("key1"), QStringLiteral("key2")},
                            {QStringLiteral("ALTRO"), 1}, dst, smModifica));
    EXPECT_EQ(dst->RecordCount(), 2);
    // The same key with smInserisciModifica inserts the absent row, taking the count from 2 to 3.
    EXPECT_TRUE(CopiaRecord(src, {QStringLiteral("key1"), QStringLiteral("key2")},
                            {QStringLiteral("ALTRO"), 1}, dst, smInserisciModifica));
    EXPECT_EQ(dst->RecordCount(), 3);
    EXPECT_FALSE(CopiaRecord(src, {QStringLiteral("key1")}, {QString()}, dst, smInserisciModifica));
    EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("Valore campo chiave non assegnato")));
    UnlockTabella(dst);
    ChiudiQuery(src);
    EXPECT_EQ(Colonna(QStringLiteral("select key1 || ':' || key2 from copia order by key1, key2")),
              (QStringList{QStringLiteral("ALTRO:1"), QStringLiteral("DEST:1"), QStringLiteral("DEST:2")}));
    // The values follow their rows: 30 came with ALTRO:1, while 10 and 20 moved from SRC to DEST
    // with only the group code changed.
    EXPECT_EQ(Colonna(QStringLiteral("select ordine from copia order by key1, key2")),
              (QStringList{QStringLiteral("30"), QStringLiteral("10"), QStringLiteral("20")}));
}
