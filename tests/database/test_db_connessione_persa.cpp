// The lost connection (PostgreSQL: the server ends the session): nothing of
// a save is stored by halves, a commit without an answer is uncertain, a
// closed connection opens again.
#include "FixtureSessione.h"

INSTANTIATE_TEST_SUITE_P(Motori, DBSoloPostgres, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

// A database made by an earlier version has the compact amounts' domain
// without its limit: the next table made gives it the limit, once, and from
// then on an amount past 2^53 is refused instead of stored as a neighbour.
TEST_P(DBSoloPostgres, IlDominioDegliImportiCompattiDiUnaVersionePrecedenteRiceveIlLimite) {
    TEsecutoreUniDB ex;
    UniDB->Dialetto().PreparaColonne(ex, {});
    UniDB->EseguiDiretto(QStringLiteral("alter domain public.iva_n drop constraint iva_n_esatto"));
    const QString limite =
        QStringLiteral("select count(*) from pg_constraint k join pg_type t on t.oid = "
                       "k.contypid where t.typname = 'iva_n' and k.conname = 'iva_n_esatto'");
    ASSERT_EQ(SelezionaRighe(limite).value(0).value(0).toInt(), 0);
    for (int volta = 0; volta < 2; ++volta)
        UniDB->Dialetto().PreparaColonne(ex, {});
    EXPECT_EQ(SelezionaRighe(limite).value(0).value(0).toInt(), 1);
    EXPECT_NO_THROW(UniDB->EseguiDiretto(QStringLiteral("select 9007199254740991::public.iva_n")));
    QString errore;
    try {
        UniDB->EseguiDiretto(QStringLiteral("select 9007199254740993::public.iva_n"));
    } catch (const EErroreDB& e) {
        errore = e.Messaggio();
    }
    EXPECT_TRUE(errore.contains(QStringLiteral("non si conserva esatto"))) << errore.toStdString();
}

// A session the server ended while it still answers (a restart, a cut
// connection) is opened again once by itself: a read goes on without a
// question. The question, with the server's answer, is only for a server
// that does not answer (tests/masks/test_riavvio_server.cpp).
TEST_P(DBSoloPostgres, UnaConnessioneChiusaDalServerSiRiapreDaSola) {
    CreaPersone({"A"});
    TerminaConnessione();
    const size_t report = Richieste(TTipoRichiesta::Eccezione);
    TUniQuery* q = EseguiQuery("select * from persone", false, "", true);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->RecordCount(), 1);
    ChiudiQuery(q);
    EXPECT_EQ(Richieste(TTipoRichiesta::Domanda), 0u);
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report);
    EXPECT_EQ(GetNomeDatabase(), "dati_test");

    // A statement is not run again after the reconnection: its fate is
    // unknown. It fails, saying so; the next one runs.
    TerminaConnessione();
    EXPECT_FALSE(EseguiSQL("update persone set importo = 5", {}, "", true));
    EXPECT_EQ(Richieste(TTipoRichiesta::Domanda), 0u);
    ASSERT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1);
    EXPECT_TRUE(m_ui->Port()
                    .Ultima(TTipoRichiesta::Eccezione)
                    .Richiesta.Testo.startsWith(
                        QStringLiteral("La connessione al server si è interrotta durante l'operazione")));
    EXPECT_TRUE(EseguiSQL("update persone set importo = 6", {}, "", true));
}

TEST_P(DBSoloPostgres, ConnessionePersaInTransazioneNonConfermaNulla) {
    CreaPersone({});
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"T1\")", {}, "", true));
    TerminaConnessione();
    // Opened again by itself, but the transaction is gone.
    EXPECT_FALSE(EseguiSQL("insert into persone (key1) values (\"T2\")", {}, "", true));
    EXPECT_FALSE(ConsolidaTransazione());
    EXPECT_TRUE(FineTransazione());
    EXPECT_EQ(Colonna("select count(*) from persone"), QStringList{"0"});
}

namespace {
// One step of a save that went through a route of the layer: true when it ran.
template <typename F> bool Passo(F&& f) {
    try {
        f();
        return true;
    } catch (const EErroreDB&) {
        return false;
    }
}
} // namespace

// The server ends the session at any moment of a save made of several
// statements, each through another route of the layer: nothing of the save
// is stored, not even what a statement after the loss would write on the
// session opened again; the commit answers false, and the next transaction
// stores its work.
TEST_P(DBSoloPostgres, ConnessionePersaInUnMomentoQualsiasiNonLasciaNullaDelSalvataggio) {
    CreaPersone({});
    const QString inserisci = QStringLiteral("insert into persone (key1, cognome) values (?, ?)");
    const std::vector<std::function<bool()>> passi{
        [] {
            return EseguiSQL("insert into persone (key1, cognome) values (\"R1\", \"Uno\")", {}, "", true);
        },
        [&] {
            return Passo([&] {
                UniDB->EseguiPreparata(inserisci, {QStringLiteral("R2"), QStringLiteral("Due")});
            });
        },
        [&] {
            return Passo([&] {
                UniDB->EseguiInSequenza({{inserisci, {QStringLiteral("R3"), QStringLiteral("Tre")}},
                                         {inserisci, {QStringLiteral("R4"), QStringLiteral("Quattro")}}});
            });
        },
        [] { return EseguiSQL("update persone set importo = 9 where key1 = \"R1\"", {}, "", true); },
        [] {
            TUniQuery* q = EseguiQuery("select count(*) from persone", false, "", true);
            const bool letto = q != nullptr;
            if (q) ChiudiQuery(q);
            return letto;
        },
        [&] {
            return Passo([&] {
                UniDB->EseguiDiretto(inserisci, {QStringLiteral("R5"), QStringLiteral("Cinque")});
            });
        },
        // What a bulk load writes on the connection itself, outside the layer.
        [] {
            QSqlQuery q(UniDB->Connessione());
            return q.exec(QStringLiteral("insert into persone (key1, cognome) values ('R6', 'Sei')"));
        },
        [] {
            return EseguiSQL("insert into persone (key1, cognome) values (\"R7\", \"Sette\")", {}, "", true);
        },
    };
    // The last moment is after every step, before the commit.
    for (size_t momento = 0; momento <= passi.size(); ++momento) {
        SCOPED_TRACE(momento);
        ASSERT_TRUE(InizioTransazione());
        for (size_t i = 0; i < passi.size(); ++i) {
            if (i == momento) TerminaConnessione();
            if (i < momento) {
                EXPECT_TRUE(passi[i]()) << i;
            } else if (i != 6) {
                EXPECT_FALSE(passi[i]()) << i;
            } else {
                passi[i]();
            }
        }
        if (momento == passi.size()) TerminaConnessione();
        EXPECT_FALSE(ConsolidaTransazione());
        FineTransazione();
        EXPECT_FALSE(UniDB->TransazionePersa());
        EXPECT_EQ(LeggiAltra("select count(*) from persone"), "0");

        // The next transaction works, on the session opened again.
        ASSERT_TRUE(InizioTransazione());
        EXPECT_TRUE(EseguiSQL("insert into persone (key1, cognome) values (\"OK\", \"Dopo\")", {}, "", true));
        EXPECT_TRUE(Passo([&] {
            UniDB->EseguiPreparata(inserisci, {QStringLiteral("OK2"), QStringLiteral("Dopo")});
        }));
        EXPECT_TRUE(ConsolidaTransazione());
        EXPECT_TRUE(FineTransazione());
        EXPECT_EQ(LeggiAltra("select count(*) from persone"), "2");
        ASSERT_TRUE(EseguiSQL("delete from persone", {}, "", true));
    }
}

// The connection ends while the commit awaits its answer: whether the server
// stored the work cannot be known, so the report says so and how to check,
// never that nothing was stored (repeating a stored batch would store it
// twice). A loss found before the commit was sent still says that nothing
// was stored. Either way the session works again afterwards.
TEST_P(DBSoloPostgres, UnaConfermaSenzaRispostaHaEsitoIncerto) {
    CreaPersone({});
    const auto ultimaEccezione = [&] {
        return m_ui->Port().Ultima(TTipoRichiesta::Eccezione).Richiesta.Testo;
    };
    struct Caso {
        const char* Nome;
        bool AllaConferma; // cut just before the commit is sent, or during the work
    } casi[] = {{"alla conferma", true}, {"prima della conferma", false}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.Nome);
        const int incerte = ConfermeIncerte();
        ASSERT_TRUE(InizioTransazione());
        EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"C1\")", {}, "", true));
        if (c.AllaConferma) {
            PrimaDellaConfermaTransazione = [&] {
                // Gone for sure before the commit is sent.
                const QString pid = QString::number(UniDB->SPID());
                TerminaConnessione();
                QElapsedTimer t;
                t.start();
                while (LeggiAltra(QStringLiteral("select count(*) from pg_stat_activity where pid = ") +
                                  pid) != QStringLiteral("0") &&
                       t.elapsed() < 30000)
                    QThread::msleep(20);
            };
        } else {
            TerminaConnessione();
            EXPECT_FALSE(EseguiSQL("insert into persone (key1) values (\"C2\")", {}, "", true));
        }
        const size_t report = Richieste(TTipoRichiesta::Eccezione);
        EXPECT_FALSE(ConsolidaTransazione());
        PrimaDellaConfermaTransazione = nullptr;
        ASSERT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1);
        const QString testo = ultimaEccezione();
        if (c.AllaConferma) {
            EXPECT_TRUE(testo.contains(QStringLiteral("non è possibile sapere se sono state registrate")))
                << testo.toStdString();
            EXPECT_TRUE(testo.contains(QStringLiteral("controllare se le modifiche sono presenti prima di "
                                                      "ripetere l'operazione")))
                << testo.toStdString();
            EXPECT_FALSE(testo.contains(QStringLiteral("nessuna delle sue modifiche")))
                << testo.toStdString();
            EXPECT_FALSE(testo.contains(QStringLiteral("non è stata completata"))) << testo.toStdString();
            EXPECT_EQ(ConfermeIncerte(), incerte + 1);
        } else {
            EXPECT_TRUE(testo.contains(MESSAGGIO_TRANSAZIONE_PERSA)) << testo.toStdString();
            EXPECT_FALSE(testo.contains(QStringLiteral("non è possibile sapere"))) << testo.toStdString();
            EXPECT_EQ(ConfermeIncerte(), incerte);
        }
        // The end has nothing left to undo on the lost connection: no second report.
        EXPECT_TRUE(FineTransazione());
        EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1);
        EXPECT_FALSE(UniDB->InTransazione());
        EXPECT_FALSE(UniDB->TransazionePersa());
        EXPECT_EQ(LeggiAltra("select count(*) from persone"), "0");

        // The next transaction stores its work on the session opened again.
        ASSERT_TRUE(InizioTransazione());
        EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"D1\")", {}, "", true));
        EXPECT_TRUE(ConsolidaTransazione());
        EXPECT_TRUE(FineTransazione());
        EXPECT_EQ(LeggiAltra("select count(*) from persone"), "1");
        EXPECT_EQ(Richieste(TTipoRichiesta::Domanda), 0u);
        ASSERT_TRUE(EseguiSQL("delete from persone", {}, "", true));
    }
}

// After the loss every statement of the transaction is refused, saying why,
// at every level of the nesting, until its outermost level ends; the session
// then works again, in and out of transactions.
TEST_P(DBSoloPostgres, UnaTransazionePersaRifiutaOgniIstruzioneFinoAllaSuaFine) {
    CreaPersone({"A"});
    const auto ultimaEccezione = [&] {
        return m_ui->Port().Ultima(TTipoRichiesta::Eccezione).Richiesta.Testo;
    };
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"T1\")", {}, "", true));
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"T2\")", {}, "", true));
    TerminaConnessione();

    // The statement that found the session ended says so.
    EXPECT_FALSE(EseguiSQL("insert into persone (key1) values (\"T3\")", {}, "", true));
    EXPECT_TRUE(ultimaEccezione().startsWith(
        QStringLiteral("La connessione al server si è interrotta durante l'operazione")));
    EXPECT_TRUE(UniDB->TransazionePersa());
    EXPECT_EQ(Richieste(TTipoRichiesta::Domanda), 0u);

    // Every later one, whatever its route, is refused before the server sees it.
    EXPECT_FALSE(EseguiSQL("insert into persone (key1) values (\"T4\")", {}, "", true));
    EXPECT_TRUE(ultimaEccezione().contains(MESSAGGIO_TRANSAZIONE_PERSA)) << ultimaEccezione().toStdString();
    EXPECT_EQ(EseguiQuery("select * from persone", false, "", true), nullptr);
    EXPECT_TRUE(ultimaEccezione().contains(MESSAGGIO_TRANSAZIONE_PERSA));
    try {
        UniDB->EseguiDiretto(QStringLiteral("select 1"));
        ADD_FAILURE() << "istruzione eseguita";
    } catch (const EErroreDB& e) {
        EXPECT_EQ(e.Messaggio(), MESSAGGIO_TRANSAZIONE_PERSA);
        EXPECT_NE(e.Tipo(), edConnessionePersa);
    }
    bool eseguito = false;
    EXPECT_FALSE(EseguiSottoSavepoint([&] {
        eseguito = true;
        return true;
    }));
    EXPECT_FALSE(eseguito);

    // A level opened now joins the lost transaction and ends with it.
    ASSERT_TRUE(InizioTransazione());
    EXPECT_FALSE(EseguiSQL("insert into persone (key1) values (\"T5\")", {}, "", true));
    EXPECT_FALSE(ConsolidaTransazione());
    EXPECT_TRUE(FineTransazione());
    EXPECT_FALSE(ConsolidaTransazione()); // the inner level of before
    EXPECT_TRUE(FineTransazione());
    EXPECT_TRUE(UniDB->TransazionePersa());
    EXPECT_FALSE(EseguiSQL("insert into persone (key1) values (\"T6\")", {}, "", true));

    // The outermost commit answers false, telling the user why.
    const size_t report = Richieste(TTipoRichiesta::Eccezione);
    EXPECT_FALSE(ConsolidaTransazione());
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1);
    EXPECT_TRUE(ultimaEccezione().contains(MESSAGGIO_TRANSAZIONE_PERSA));
    EXPECT_TRUE(FineTransazione());
    EXPECT_FALSE(UniDB->TransazionePersa());
    EXPECT_FALSE(UniDB->InTransazione());
    EXPECT_EQ(LeggiAltra("select count(*) from persone"), "1");

    // The session works again: outside a transaction and in a new one.
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"D1\")", {}, "", true));
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"D2\")", {}, "", true));
    EXPECT_TRUE(ConsolidaTransazione());
    EXPECT_TRUE(FineTransazione());
    EXPECT_EQ(Colonna("select key1 from persone order by key1"), (QStringList{"D1", "D2", "K1"}));
    EXPECT_EQ(Richieste(TTipoRichiesta::Domanda), 0u);
}
