// Pure text routines: the SQL builders, the quote conversion, the rewriting of
// temporary-table names and the version check.
#include "support/StampaQt.h"

#include "database/LibDB.h"
#include "database/LibDBSql.h"
#include "database/LibDBUtils.h"

#include <gtest/gtest.h>

// Whole strings are compared, spaces included, because callers join fragments without adding
// separators. SQLAnd and SQLOr wrap what they are given, so "x " becomes "or ( x ) ", and the
// argument's own trailing space is what sets off the closing bracket. With an empty argument they
// give the bare keyword and a condition has to follow.
TEST(SQLBuilder, FrammentiEsatti) {
    struct Caso {
        QString ottenuto;
        QString atteso;
    };
    // Dates go in as day/month/year and come out in ISO order. In the LIKE cases "!" is the escape
    // character, so a backslash in the value passes through as it is. A match kind outside the
    // enumeration leaves out both the pattern and the ESCAPE clause.
    const Caso casi[] = {
        {SQLSelect({}), "select * "},
        {SQLSelect({"key1", "key2"}), "select key1,key2 "},
        {SQLFrom("tbl"), "from tbl "},
        {SQLWhere("a"), "where a "},
        {SQLAnd(""), "and "},
        {SQLAnd("( b = 1 ) "), "and ( ( b = 1 ) ) "},
        {SQLOr(""), "or "},
        {SQLOr("x "), "or ( x ) "},
        {SQLCondizioneNumero("n", opMaggioreUguale, -5), "( n >= -5 ) "},
        {SQLCondizioneNumero("n", opDiverso, 7), "( n <> 7 ) "},
        {SQLCondizioneTesto("key1", opUguale, "RSSMRA"), "( key1 = \"RSSMRA\" ) "},
        {SQLCondizioneTesto("key1", opMinore, ""), "( key1 < \"\" ) "},
        {SQLCondizioneTesto("c", opUguale, "D'ANGELO"), "( c = \"D'ANGELO\" ) "},
        {SQLCondizioneData("d", opMinoreUguale, "05/03/2025"), "( d <= \"2025-03-05\" ) "},
        {SQLCondizioneLike("c", lkIniziaCon, "ROSSI"), "( c LIKE  \"ROSSI%\" ESCAPE \"!\" ) "},
        {SQLCondizioneLike("c", lkContiene, "ROSSI"), "( c LIKE  \"%ROSSI%\" ESCAPE \"!\" ) "},
        {SQLCondizioneLike("c", lkUguale, "ROSSI"), "( c LIKE  \"ROSSI\" ESCAPE \"!\" ) "},
        {SQLCondizioneLike("c", lkFinisceCon, "ROSSI"), "( c LIKE  \"%ROSSI\" ESCAPE \"!\" ) "},
        // The value's own wildcards and escape character are escaped.
        {SQLCondizioneLike("c", lkContiene, "5%_a!b\\"), "( c LIKE  \"%5!%!_a!!b\\%\" ESCAPE \"!\" ) "},
        {SQLCondizioneLike("c", static_cast<TTipoLike>(9), "ROSSI"), "( c LIKE   ) "},
        {SQLOrderBy({}, true), ""},
        {SQLOrderBy({}, false), ""},
        {SQLOrderBy({"key2"}, true), "order by key2 asc "},
        {SQLOrderBy({"key1", "key2"}, false), "order by key1,key2 desc "},
    };
    for (const auto& c : casi)
        EXPECT_EQ(c.ottenuto, c.atteso);
}

// Only a result that takes a table's columns changes shape with the table;
// a count's "(*)" does not, so such statements may be kept prepared.
TEST(SQLBuilder, RisultatoAStella) {
    // The check works on the text and leans towards true: the product "a * b" and a star inside a
    // literal both count. Only a star standing alone in a count's brackets, with or without
    // spaces, is passed over, and a "t.*" beside it still makes the answer true.
    const struct {
        const char* sql;
        bool stella;
    } casi[] = {
        {"select * from t where key1 = ?", true},
        {"select t.*, u.nome from t join u on u.id = t.id", true},
        {"select count(*) from t where key1 = ?", false},
        {"select count( * ) from t", false},
        {"select count(*), t.* from t", true},
        {"select a * b from t", true},
        {"select key1 from t where note like '*'", true},
        {"select key1 from t", false},
        {"update t set a = ? where key1 = ?", false},
    };
    for (const auto& c : casi)
        EXPECT_EQ(HaRisultatoAStella(QString::fromLatin1(c.sql)), c.stella) << c.sql;
}

TEST(SQLBuilder, SelectComposta) {
    // The two spaces at the end are expected. SQLAnd closes with "( ( key2 = 1 ) ) " and SQLWhere
    // then adds a space of its own after everything it was given.
    const QString s = SQLSelect({"F"}) + SQLFrom("T") +
                      SQLWhere(SQLCondizioneTesto("key1", opUguale, "X") +
                               SQLAnd(SQLCondizioneNumero("key2", opUguale, 1)));
    EXPECT_EQ(s, "select F from T where ( key1 = \"X\" ) and ( ( key2 = 1 ) )  ");
}

TEST(SQLBuilder, DataNonValidaSollevaErrore) {
    // 31/02/2025 has the right shape but is not in the calendar, while "abc" has no date shape.
    // Both must throw instead of yielding a condition.
    EXPECT_THROW(SQLCondizioneData("d", opUguale, "31/02/2025"), EConvertError);
    EXPECT_THROW(SQLCondizioneData("d", opUguale, "abc"), EConvertError);
}

TEST(SQLBuilder, DoppioApiceNelValoreDiventaChr34) {
    // The builders delimit text with double quotes, so one inside the value cannot stand as it is.
    // The value is cut there and joined again with chr(34), the code of that character.
    EXPECT_EQ(SQLTesto("a\"b"), "(\"a\" || chr(34) || \"b\")");
    // This value ends with a double quote, so the last piece after the cut is empty and shows up
    // as the closing ''.
    EXPECT_EQ(ConvertiApiciSQL(SQLCondizioneTesto("c", opUguale, "PIPPO \"IL GRANDE\"")),
              "( c = ('PIPPO ' || chr(34) || 'IL GRANDE' || chr(34) || '') ) ");
}

TEST(ConvertiApiciSQL, Casi) {
    // Double quotes become single ones, and an apostrophe is doubled wherever it stands, even
    // outside double quotes. Text passed in must therefore delimit its literals with double
    // quotes: 'X' comes out as ''X''.
    const std::pair<QString, QString> casi[] = {
        {"select * from t", "select * from t"},
        {"where c = \"D'ANGELO\"", "where c = 'D''ANGELO'"},
        {"where c = 'X'", "where c = ''X''"},
        {"update t set c = \"O'NEIL\" where k = \"1\"", "update t set c = 'O''NEIL' where k = '1'"},
        {"", ""},
    };
    for (const auto& [in, out] : casi)
        EXPECT_EQ(ConvertiApiciSQL(in), out) << in.toStdString();
}

TEST(Dialetto, NomiTemporaneiRiscritti) {
    // A name starting with # is lower-cased and quoted only where it stands as a name of its own.
    // Literals, quoted names and line comments stay untouched, as does a # inside a word such as
    // a#b. The doubled apostrophe in 'it''s #x' must not end the literal, and a comment ends at
    // the line break, so the #t after it is rewritten.
    const std::pair<QString, QString> casi[] = {
        {"select * from #Tmp where a = 1", "select * from \"#tmp\" where a = 1"},
        {"insert into ##sem_db values ('#no')", "insert into \"##sem_db\" values ('#no')"},
        {"select '#x', \"#y\" from t", "select '#x', \"#y\" from t"},
        {"select a#b from t", "select a#b from t"},
        {"select 1 -- #commento\nfrom #t", "select 1 -- #commento\nfrom \"#t\""},
        {"select 'it''s #x' from #t", "select 'it''s #x' from \"#t\""},
    };
    for (const auto& [in, out] : casi)
        EXPECT_EQ(TDialettoDB::PreparaTesto(in), out) << in.toStdString();
}

TEST(Dialetto, NomiTabelleTemporanee) {
    // One # marks a local temporary table and two a global one. The local check has to look at the
    // second character too, or "##t" would pass as both.
    EXPECT_TRUE(TUniDB::IsTabellaTemporanea("#t"));
    EXPECT_TRUE(TUniDB::IsTabellaTempLocale("#t"));
    EXPECT_FALSE(TUniDB::IsTabellaTempGlobale("#t"));
    EXPECT_TRUE(TUniDB::IsTabellaTempGlobale("##t"));
    EXPECT_FALSE(TUniDB::IsTabellaTempLocale("##t"));
    EXPECT_FALSE(TUniDB::IsTabellaTemporanea("t"));
    // The word "from" is found in either case and extra spaces after it are skipped. A query
    // without it gives an empty name.
    EXPECT_EQ(TUniDB::GetNomeTabellaFromQuery("select a,b FROM  tbl_x where k = 1"), "tbl_x");
    EXPECT_EQ(TUniDB::GetNomeTabellaFromQuery("select 1"), "");
}

TEST(Dialetto, ScriptDivisoFuoriDaiLetterali) {
    // A semicolon splits only outside both kinds of quotes. Pieces are trimmed and empty ones
    // dropped, so the closing ";;" adds no entry.
    EXPECT_EQ(TUniScript::DividiIstruzioni("a; b 'x;y' ;\n c \"p;q\";;"),
              (QStringList{"a", "b 'x;y'", "c \"p;q\""}));
}

TEST(VerificaVersione, SogliaMinima) {
    struct Caso {
        const char* versione;
        int maj, min;
        bool atteso;
    };
    // Parts are compared as numbers, major first: 4.0 meets 3.39 although its minor is lower,
    // while 3.38.5 does not. Text whose major or minor cannot be read counts as too old, as with
    // "12.x".
    const Caso casi[] = {
        {"11.9", 12, 0, false},  {"12.0", 12, 0, true},   {"15.18", 12, 0, true}, {"3.38.5", 3, 39, false},
        {"3.39.0", 3, 39, true}, {"3.40.1", 3, 39, true}, {"4.0", 3, 39, true},   {"", 12, 0, false},
        {"abc", 12, 0, false},   {"12.x", 12, 0, false},
    };
    for (const auto& c : casi)
        EXPECT_EQ(VersioneSufficiente(c.versione, c.maj, c.min), c.atteso) << c.versione;
}
