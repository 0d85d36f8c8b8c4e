// Datasets on both engines: navigation, case-insensitive text, quotes in
// values, editing written back by row identity, emptying tables, scripts.
#include "FixtureDatabase.h"

#include "database/LibDBSql.h"

#include "database/LibDBTransazioni.h"

#include <QSqlQuery>

#include <functional>

// CreaPersone gives each surname a row with key1 K1, K2, K3 and an importo equal to its position,
// which is why the last row is expected to hold 3.0. The other tests of this file rely on the same
// numbering.
TEST_P(DB, NavigazioneECampi) {
    CreaPersone({"ALFA", "BETA", "GAMMA"});
    TUniQuery* q = EseguiQuery("select key1, cognome, importo from persone order by key1", false, "", true);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->RecordCount(), 3);
    EXPECT_EQ(q->FieldCount(), 3);
    EXPECT_EQ(q->NomiCampi(), (QStringList{"key1", "cognome", "importo"}));
    QStringList visti;
    // Eof turns true only when Next is called on the last row, so the loop body also runs for
    // GAMMA. The field is asked for as "COGNOME" while the column is cognome: field names are
    // found without regard to case.
    for (q->First(); !q->Eof(); q->Next())
        visti << q->FieldByName("COGNOME")->AsString();
    EXPECT_EQ(visti, (QStringList{"ALFA", "BETA", "GAMMA"}));
    q->Last();
    EXPECT_EQ(q->RecNo(), 3);
    EXPECT_EQ(q->FieldByName("importo")->AsFloat(), 3.0);
    visti.clear();
    // Bof mirrors Eof: landing on the first row does not set it, only a Prior from there does. If
    // it were set on arrival, K1 would be missing from the list.
    for (q->Last(); !q->Bof(); q->Prior())
        visti << q->Fields(0)->AsString();
    EXPECT_EQ(visti, (QStringList{"K3", "K2", "K1"}));
    // Record numbers start at 1, so 2 is the row of K2; 0 is left for a dataset without rows, as
    // checked further down.
    q->SetRecNo(2);
    EXPECT_EQ(q->FieldByName("key1")->AsString(), "K2");
    // The two lookups differ on an unknown name: FindField answers with a null pointer that the
    // caller must test, FieldByName throws.
    EXPECT_EQ(q->FindField("manca"), nullptr);
    EXPECT_THROW(q->FieldByName("manca"), EDatabaseError);
    // Without an options argument Locate ignores case, so "gamma" finds GAMMA. Passing 0 makes the
    // comparison exact, and loPartialKey accepts a value that only begins the field, as "BE" does
    // for BETA.
    EXPECT_TRUE(q->Locate({"cognome"}, {"gamma"}));
    EXPECT_EQ(q->RecNo(), 3);
    EXPECT_FALSE(q->Locate({"cognome"}, {"gamma"}, 0)); // case-sensitive
    EXPECT_TRUE(q->Locate({"cognome"}, {"BE"}, loCaseInsensitive | loPartialKey));
    EXPECT_EQ(q->RecNo(), 2);
    ChiudiQuery(q);

    // With no rows the dataset is at both ends at once and its record number is 0. Its fields
    // still exist and read as null, so a caller may ask for them without testing IsEmpty first.
    q = EseguiQuery("select * from persone where key1 = \"NESSUNO\"", false, "", true);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->IsEmpty());
    EXPECT_TRUE(q->Eof());
    EXPECT_TRUE(q->Bof());
    EXPECT_EQ(q->RecNo(), 0);
    EXPECT_TRUE(q->FieldByName("cognome")->IsNull());
    ChiudiQuery(q);
}

TEST_P(DB, TestoSenzaDistinzioneDiMaiuscoleAncheOltreAscii) {
    // The names mix upper case, lower case and an accented letter, so that folding only the ASCII
    // letters would already fail on "ROSSÌ" against "rossì".
    CreaPersone({"rossì", "ROSSA", "zeta", "Bianchi", "ROSSO"});
    struct Caso {
        QString condizione;
        QStringList attesi;
    };
    // The expected lists are in sorted order and compared as such, so each case checks the
    // ordering as well as the condition. ROSSA, rossì, ROSSO shows that "ì" sorts between "a" and
    // "o"; by character code it would come after "o". The last case starts just past ROSSA and
    // therefore leaves out both ROSSA and Bianchi.
    const Caso casi[] = {
        {SQLCondizioneTesto("cognome", opUguale, "ROSSÌ"), {"rossì"}},
        {SQLCondizioneTesto("cognome", opUguale, "Rossì"), {"rossì"}},
        {SQLCondizioneTesto("cognome", opUguale, "ROSSI"), {}}, // accents still count
        {SQLCondizioneLike("cognome", lkIniziaCon, "ross"), {"ROSSA", "rossì", "ROSSO"}},
        {SQLCondizioneLike("cognome", lkUguale, "ROSSÌ"), {"rossì"}},
        {SQLCondizioneLike("cognome", lkFinisceCon, "SÌ"), {"rossì"}},
        {SQLCondizioneLike("cognome", lkContiene, "ss"), {"ROSSA", "rossì", "ROSSO"}},
        {SQLCondizioneLike("cognome", lkContiene, "ss_"), {}}, // "_" is searched as written
        {SQLCondizioneTesto("cognome", opMaggiore, "ROSSA"), {"rossì", "ROSSO", "zeta"}},
    };
    for (const auto& c : casi)
        EXPECT_EQ(Colonna(SQLSelect({"cognome"}) + SQLFrom("persone") + SQLWhere(c.condizione) +
                          SQLOrderBy({"cognome"}, true)),
                  c.attesi)
            << c.condizione.toStdString();
    // The same rules must hold for SQL written by hand, not only for conditions built by the
    // helpers: a plain order by, a call to lower on an accented letter, and an in list whose two
    // upper-case values match rossì and Bianchi.
    EXPECT_EQ(Colonna("select cognome from persone order by cognome"),
              (QStringList{"Bianchi", "ROSSA", "rossì", "ROSSO", "zeta"}));
    EXPECT_EQ(Colonna("select cognome from persone where lower(cognome) = \"rossì\""), QStringList{"rossì"});
    EXPECT_EQ(Colonna("select count(*) from persone where cognome in (\"ROSSÌ\", \"BIANCHI\")"),
              QStringList{"2"});
}

TEST_P(DB, ApostrofiEDoppiApiciMemorizzatiETrovatiLetteralmente) {
    CreaPersone({"D'ANGELO"});
    EXPECT_EQ(Colonna(SQLSelect({"cognome"}) + SQLFrom("persone") +
                      SQLWhere(SQLCondizioneTesto("cognome", opUguale, "d'angelo"))),
              QStringList{"D'ANGELO"});

    // This value holds both kinds of quote, so neither can simply be put around it. SQLTesto has
    // to turn it into a literal that reads back unchanged. The statement also delimits K2 with
    // double quotes, which PostgreSQL by itself takes for an identifier.
    const QString conDoppio = QStringLiteral("PIPPO \"IL GRANDE\" D'ORO");
    ASSERT_TRUE(EseguiSQL("insert into persone (key1, cognome) values (\"K2\", " + SQLTesto(conDoppio) + ")",
                          {}, "", true));
    // The second value goes in through a dataset instead of a statement. Its quotes, semicolon and
    // double dash would end the literal, split the statement or start a comment if they were
    // pasted into SQL as they are.
    TUniTable* t = ApriTabella("persone", "", true, false, true, true);
    ASSERT_NE(t, nullptr);
    t->Append();
    t->FieldByName("key1")->SetAsString("K3");
    t->FieldByName("cognome")->SetAsString("A\"B'C;--");
    t->Post();
    UnlockTabella(t);

    // Finding the rows again shows that the conditions quote their values in the same way as the
    // insert. The final list then compares the stored text character by character, with no quote
    // doubled or lost.
    EXPECT_EQ(Colonna(SQLSelect({"key1"}) + SQLFrom("persone") +
                      SQLWhere(SQLCondizioneTesto("cognome", opUguale, conDoppio))),
              QStringList{"K2"});
    EXPECT_EQ(Colonna(SQLSelect({"cognome"}) + SQLFrom("persone") +
                      SQLWhere(SQLCondizioneLike("cognome", lkIniziaCon, "a\"b'"))),
              QStringList{"A\"B'C;--"});
    EXPECT_EQ(Colonna("select cognome from persone order by key1"),
              (QStringList{"D'ANGELO", conDoppio, "A\"B'C;--"}));
}

TEST_P(DB, ModificaScrittaPerIdentitaDiRiga) {
    CreaPersone({"UGUALE", "UGUALE", "ALTRO"});
    // With key1 equal everywhere and two rows named UGUALE, a write that looked for its row by
    // key1 or surname would change several rows. Only the identity of the row can single out the
    // one with importo 2.
    ASSERT_TRUE(EseguiSQL("update persone set key1 = \"K\"", {}, "", true)); // no key tells the rows apart
    TUniTable* t = ApriTabella("persone", "", true, false, true, true);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Locate({"cognome", "importo"}, {"uguale", 2}));
    t->Edit();
    t->FieldByName("importo")->SetValue(20.5);
    t->FieldByName("data")->SetAsString("05/03/2025");
    t->Post();
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->FieldByName("data")->AsString(), "05/03/2025");
    EXPECT_EQ(t->FieldByName("data")->AsDate(), QDate(2025, 3, 5));

    // The appended row leaves cognome and importo unset, and an empty text given to a date field
    // is stored as null rather than refused.
    t->Append();
    t->FieldByName("key1")->SetAsString("NUOVO");
    t->FieldByName("data")->SetAsString("");
    t->Post();
    EXPECT_EQ(t->RecordCount(), 4);
    ASSERT_TRUE(t->Locate({"cognome"}, {"ALTRO"}));
    t->Delete();
    EXPECT_EQ(t->RecordCount(), 3);
    UnlockTabella(t);

    // The three surviving rows have importo 1, 20.5 and null. Were the edit applied to both UGUALE
    // rows, the list would read 20.5 twice; ALTRO, which had 3, is gone.
    EXPECT_EQ(Colonna("select importo from persone where importo is not null order by importo"),
              (QStringList{"1", "20.5"}));
    // Two rows have no date: the first UGUALE, never given one, and NUOVO, whose empty text became
    // null.
    EXPECT_EQ(Colonna("select key1 from persone where data is null order by key1"),
              (QStringList{"K", "NUOVO"}));
    EXPECT_EQ(
        Colonna("select count(*) from persone where " + SQLCondizioneData("data", opUguale, "05/03/2025")),
        QStringList{"1"});
}

TEST_P(DB, ScritturaSuRigaCambiataAltroveFallisce) {
    CreaPersone({"A", "B"});
    TUniTable* t = ApriTabella("persone", "", true, false, true, true);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Locate({"key1"}, {"K1"}));
    // The row disappears behind the dataset, which was filled before and still shows it. That is
    // why the later Locate on K1 succeeds even though the table no longer holds the row.
    EseguiAltra("delete from persone where key1 = 'K1'");
    t->Edit();
    t->FieldByName("importo")->SetValue(7);
    EXPECT_THROW(t->Post(), EDatabaseError); // no row was touched: not a success
    // A failed Post leaves the edit pending, so it is cancelled before the dataset moves again.
    // Delete is then tried on the same stale row and must fail for the same reason: it removes
    // nothing.
    t->Cancel();
    ASSERT_TRUE(t->Locate({"key1"}, {"K1"}));
    EXPECT_THROW(t->Delete(), EDatabaseError);
    UnlockTabella(t);
    EXPECT_EQ(Colonna("select key1 from persone"), QStringList{"K2"});
}

TEST_P(DB, QueryModificabileSoloSeSelectSemplice) {
    CreaPersone({"A", "B"});
    TUniQuery* q = EseguiQuery("select key1, importo from persone where key1 = \"K2\"", false, "", true);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->CanModify());
    // The field list must be just the two selected columns: anything fetched besides them to
    // identify the row may not show up as a field.
    EXPECT_EQ(q->NomiCampi(), (QStringList{"key1", "importo"}));
    q->Edit();
    q->FieldByName("importo")->SetValue(9);
    q->Post();
    ChiudiQuery(q);
    EXPECT_EQ(Colonna("select importo from persone where key1 = \"K2\""), QStringList{"9"});

    // In a count, a distinct or a union a result row does not stand for one table row, so there is
    // nothing to write back to. The select with a table alias is refused too, although its rows do
    // correspond: only the simple form is accepted.
    for (const char* sql :
         {"select count(*) from persone", "select distinct key1 from persone", "select p.key1 from persone p",
          "select key1 from persone union select key1 from persone"}) {
        q = EseguiQuery(sql, false, "", true);
        ASSERT_NE(q, nullptr) << sql;
        EXPECT_FALSE(q->CanModify()) << sql;
        EXPECT_THROW(q->Edit(), EDatabaseError) << sql;
        ChiudiQuery(q);
    }
}

TEST_P(DB, SvuotaTabellaTieneLePrimeRighe) {
    CreaPersone({"A", "B", "C", "D", "E"});
    // The second argument is how many rows to keep. A negative number is refused, while a table
    // that does not exist counts as already empty and gives true. Keeping 3 of 5 rows leaves 3,
    // and 0 empties the table.
    EXPECT_FALSE(SvuotaTabella("persone", -1));
    EXPECT_TRUE(SvuotaTabella("nessuna", 0));
    EXPECT_TRUE(SvuotaTabella("persone", 3));
    EXPECT_EQ(Colonna("select count(*) from persone"), QStringList{"3"});
    EXPECT_TRUE(SvuotaTabella("persone", 0));
    EXPECT_EQ(Colonna("select count(*) from persone"), QStringList{"0"});
}

TEST_P(DB, ScriptDiPiuIstruzioni) {
    CreaPersone({"A", "B"});
    int righe = 0;
    // The count adds up over the whole script: 2 rows updated, 1 inserted and 1 deleted make 4.
    // The semicolon inside 'X;Y' belongs to the value and must not end the insert.
    EXPECT_TRUE(
        UniDB->EseguiScript("update persone set importo = 0; insert into persone (key1) values ('X;Y');"
                            " delete from persone where key1 = 'K1'",
                            righe, true, "test"));
    EXPECT_EQ(righe, 4);
    EXPECT_EQ(Colonna("select key1 from persone order by key1"), (QStringList{"K2", "X;Y"}));
    // An invalid statement makes the whole call return false, even with a valid one after it.
    EXPECT_FALSE(UniDB->EseguiScript("update persone set; select 1", true, "test"));
}

// LIKE searches the value as written: its "%", "_", the escape character and
// backslashes match only themselves, on both engines alike (PostgreSQL's own
// default escape is the backslash, SQLite has none).
TEST_P(DB, LikeCercaJollyEBarreAllaLettera) {
    // The table starts without rows, so the names below are its whole content; the size check at
    // the end counts on that.
    CreaPersone({});
    // Most special values have a near twin that a wildcard or a dropped character would match by
    // mistake: 100% ROSSI and 100 ROSSI, A_B and AXB, SI!NO and SINO, the path with and without
    // backslashes.
    const QStringList cognomi{
        QStringLiteral("100% ROSSI"), QStringLiteral("100 ROSSI"),   QStringLiteral("A_B"),
        QStringLiteral("AXB"),        QStringLiteral("C:\\DATI\\X"), QStringLiteral("C:DATIX"),
        QStringLiteral("SI!NO"),      QStringLiteral("SINO"),        QStringLiteral("D'ANGELO"),
        QStringLiteral("50%_!\\"),    QStringLiteral("X\\%Y"),       QStringLiteral("X\\ZY")};
    // Bound parameters carry the names to the table without any quoting, so a failure below can
    // only come from the search condition and not from how the rows were stored.
    for (qsizetype i = 0; i < cognomi.size(); ++i)
        UniDB->EseguiPreparata(QStringLiteral("insert into persone (key1, cognome) values (?, ?)"),
                               {QStringLiteral("K%1").arg(i), cognomi[i]});
    struct Caso {
        TTipoLike tipo;
        QString valore;
        QStringList attesi;
    };
    const Caso casi[] = {
        {lkContiene, "%", {"100% ROSSI", "50%_!\\", "X\\%Y"}},
        {lkIniziaCon, "100%", {"100% ROSSI"}},
        {lkIniziaCon, "100", {"100 ROSSI", "100% ROSSI"}},
        {lkUguale, "A_B", {"A_B"}},
        {lkContiene, "_", {"50%_!\\", "A_B"}},
        {lkContiene, "\\", {"50%_!\\", "C:\\DATI\\X", "X\\%Y", "X\\ZY"}},
        {lkUguale, "C:\\DATI\\X", {"C:\\DATI\\X"}},
        {lkFinisceCon, "\\X", {"C:\\DATI\\X"}},
        {lkFinisceCon, "\\", {"50%_!\\"}},
        {lkContiene, "\\%", {"X\\%Y"}}, // a backslash escapes nothing
        {lkContiene, "\\Z", {"X\\ZY"}},
        {lkContiene, "!", {"50%_!\\", "SI!NO"}},
        {lkUguale, "SI!NO", {"SI!NO"}},
        {lkUguale, "si!no", {"SI!NO"}}, // still without regard to case
        {lkContiene, "!N", {"SI!NO"}},
        {lkUguale, "50%_!\\", {"50%_!\\"}},
        {lkIniziaCon, "d'a", {"D'ANGELO"}},
        {lkUguale, "%", {}},
        {lkUguale, "_", {}},
        {lkUguale, "A%", {}},
    };
    for (const Caso& c : casi) {
        QStringList trovati = Colonna(SQLSelect({"cognome"}) + SQLFrom("persone") +
                                      SQLWhere(SQLCondizioneLike("cognome", c.tipo, c.valore)));
        // The query has no order by, and punctuation may sort differently on the two engines.
        // Sorting both lists here leaves only the set of matches to compare.
        trovati.sort();
        QStringList attesi = c.attesi;
        attesi.sort();
        EXPECT_EQ(trovati, attesi) << int(c.tipo) << " " << c.valore.toStdString();
    }
    // An empty value: every row for the kinds with a wildcard.
    EXPECT_EQ(Colonna(SQLSelect({"cognome"}) + SQLFrom("persone") +
                      SQLWhere(SQLCondizioneLike("cognome", lkContiene, QString())))
                  .size(),
              cognomi.size());
}

// A text value holding the character of code 0 never reaches the database:
// bound, written into the statement or set in a dataset, it is refused with
// one message on both engines, nothing is stored, and an open transaction
// goes on unharmed. Binary values are not text and keep it.
TEST_P(DB, IlCarattereNulloERifiutatoPrimaDelDatabase) {
    CreaPersone({"ROSSI"});
    const QString conNul = QStringLiteral("AB") + QChar(u'\0') + QStringLiteral("C");
    // True only for a database error with exactly the expected message. An operation that
    // succeeds, or fails with another message, gives false, and an exception of another type
    // escapes and fails the test.
    auto rifiutato = [](const std::function<void()>& op) {
        try {
            op();
        } catch (const EErroreDB& e) {
            return e.Messaggio() == MESSAGGIO_CARATTERE_NULLO;
        }
        return false;
    };
    const QString inserisci = QStringLiteral("insert into persone (key1, cognome) values (?, ?)");
    EXPECT_TRUE(rifiutato([&] { UniDB->EseguiPreparata(inserisci, {QStringLiteral("K8"), conNul}); }));
    EXPECT_TRUE(rifiutato([&] { UniDB->EseguiDiretto(inserisci, {QStringLiteral("K8"), conNul}); }));
    // Reading is covered as well as writing: a search value with this character is refused, not
    // answered with a count of 0. The case after it has the character alone, in the key.
    EXPECT_TRUE(rifiutato([&] {
        UniDB->EseguiDiretto(QStringLiteral("select count(*) from persone where cognome = ?"), {conNul});
    }));
    EXPECT_TRUE(rifiutato([&] {
        UniDB->EseguiPreparata(inserisci, {QString(QChar(u'\0')), QStringLiteral("X")});
    }));
    // Written into the statement: refused and reported once.
    const size_t prima = m_ui->Port().Richieste.size();
    EXPECT_FALSE(EseguiSQL("insert into persone (key1, cognome) values (\"K9\", " + SQLTesto(conNul) + ")",
                           {}, "", true));
    ASSERT_EQ(m_ui->Port().Richieste.size(), prima + 1);
    const TRichiestaUi& r = m_ui->Port().Richieste.back().Richiesta;
    EXPECT_TRUE((r.Testo + r.Righe.join(u'\n') + r.TestoEspanso).contains(MESSAGGIO_CARATTERE_NULLO));

    // A dataset's row: the post fails, the row is not written.
    TUniTable* t = ApriTabella("persone", "", true, false, true, true);
    ASSERT_NE(t, nullptr);
    t->Append();
    t->FieldByName("key1")->SetAsString("K7");
    t->FieldByName("cognome")->SetAsString(conNul);
    // Post throws before anything is written and the new record stays open, hence the Cancel
    // before the table is released.
    EXPECT_TRUE(rifiutato([&] { t->Post(); }));
    t->Cancel();
    UnlockTabella(t);

    // Inside a transaction the refusal spoils nothing: the next write commits.
    {
        // PostgreSQL refuses every further statement of a transaction once one has failed on the
        // server. The insert of K5 can succeed only if the bad value was stopped before being
        // sent.
        TTransazione tr;
        EXPECT_TRUE(rifiutato([&] { UniDB->EseguiPreparata(inserisci, {QStringLiteral("K6"), conNul}); }));
        UniDB->EseguiPreparata(inserisci, {QStringLiteral("K5"), QStringLiteral("BIANCHI")});
        EXPECT_TRUE(tr.Consolida());
    }
    EXPECT_EQ(Colonna("select cognome from persone order by key1"), (QStringList{"ROSSI", "BIANCHI"}));

    // Bytes are not text: a file stored in a table keeps its zeros.
    const QByteArray binario("A\0B", 3);
    UniDB->EseguiDiretto(QStringLiteral("create table binari (key1 varchar(20), dati ") +
                             UniDB->Dialetto().TipoBlob() + QStringLiteral(")"),
                         {});
    UniDB->EseguiPreparata(QStringLiteral("insert into binari (key1, dati) values (?, ?)"),
                           {QStringLiteral("B1"), binario});
    QByteArray letto;
    UniDB->EseguiPreparata(QStringLiteral("select dati from binari"), {}, [&](QSqlQuery& q) {
        if (q.next()) letto = q.value(0).toByteArray();
    });
    EXPECT_EQ(letto, binario);
}
