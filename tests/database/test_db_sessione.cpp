// The session on both engines: data databases, versions, the registry of
// open datasets, the table-lock hook; on PostgreSQL, a drop that waits for
// the server's own maintenance and the turns of the starts of several
// workstations.
#include "FixtureSessione.h"

TEST_P(DB, DatabaseCreatoEliminatoEVerificato) {
    EXPECT_EQ(GetNomeDatabase(), m_params.Database);
    EXPECT_TRUE(EsisteDatabase(m_params.Database));
    EXPECT_FALSE(EsisteDatabase("altro_db"));
    EXPECT_TRUE(CreaDatabase(" altro_db "));
    EXPECT_TRUE(EsisteDatabase("ALTRO_DB"));
    EXPECT_TRUE(CreaDatabase("altro_db")); // already there: left alone
    EXPECT_TRUE(EliminaDatabase("altro_db"));
    EXPECT_FALSE(EsisteDatabase("altro_db"));

    EXPECT_FALSE(CreaDatabase("   "));
    EXPECT_TRUE(
        UltimoMessaggioContiene(m_ui->Port(), TTipoRichiesta::Messaggio, "Nome database non assegnato"));

    const size_t report = Richieste(TTipoRichiesta::Eccezione);
    EXPECT_FALSE(ConnettiDatabase("manca"));
    EXPECT_FALSE(EliminaDatabase(m_params.Database)); // in use
    EXPECT_FALSE(CreaDatabase("nome; drop"));         // never reaches SQL text
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 3);
    EXPECT_EQ(GetNomeDatabase(), m_params.Database);

    EXPECT_TRUE(DisconnettiDatabase());
    EXPECT_EQ(GetNomeDatabase(), "");
    EXPECT_TRUE(ConnettiDatabase(m_params.Database));
}

// A statement run once goes with its values written as the driver's
// literals (PostgreSQL): quotes, backslashes, placeholders and the text of
// another statement stay values, read back as they were written, and the
// table is untouched; the same text run many times gives the same rows.
TEST_P(DB, ValoriDiUnaIstruzioneSingolaRestanoValori) {
    CreaPersone({});
    const QStringList valori{QStringLiteral("O'Brien"),
                             QStringLiteral("a\\'b"),
                             QStringLiteral("x'); drop table persone; --"),
                             QStringLiteral("?"),
                             QStringLiteral("$1"),
                             QStringLiteral("\\"),
                             QStringLiteral("Perché è così")};
    int i = 0;
    for (const QString& v : valori)
        EXPECT_EQ(
            EseguiIstruzione(QStringLiteral("insert into persone (key1, cognome, importo) values (?, ?, ?)"),
                             {QStringLiteral("K%1").arg(++i), v, 0.1 * i}),
            1)
            << v.toStdString();
    i = 0;
    for (const QString& v : valori) {
        const auto righe =
            SelezionaRighe(QStringLiteral("select key1, importo from persone where cognome = ?"), {v});
        ASSERT_EQ(righe.size(), 1) << v.toStdString();
        EXPECT_EQ(righe[0][0].toString(), QStringLiteral("K%1").arg(++i));
        EXPECT_DOUBLE_EQ(righe[0][1].toDouble(), 0.1 * i);
    }
    EXPECT_TRUE(EsisteTabella("persone", false));
    EXPECT_EQ(SelezionaRighe(QStringLiteral("select count(*) from persone")).value(0).value(0).toInt(),
              int(valori.size()));
}

TEST_P(DB, VersioniAccettate) {
    EXPECT_TRUE(VerificaVersioneSQLServer());
    EXPECT_TRUE(VerificaConnessioneSQLServer(m_params));
    EXPECT_GT(UniDB->SPID(), 0);
}

TEST_P(DB, ConnessioneNonRiuscitaRiportataENulla) {
    TDBParams p = m_params;
    if (IsPostgres())
        p.Porta = 1; // nothing listens there
    else
        p.Cartella = m_cartella.filePath("manca");
    const size_t report = Richieste(TTipoRichiesta::Eccezione);
    EXPECT_EQ(CreaConnessioneSQLServer(p), nullptr);
    EXPECT_FALSE(VerificaConnessioneSQLServer(p));
    p.Motore = "ALTRO";
    EXPECT_EQ(CreaConnessioneSQLServer(p), nullptr);
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 2);
}

TEST_P(DB, DatasetApertiChiusiAllaFineDellaSessione) {
    CreaPersone({"A", "B"});
    TUniQuery* q1 = EseguiQuery("select * from persone", false, "", true);
    TUniQuery* q2 = EseguiQuery("select key1 from persone", false, "", true);
    ASSERT_NE(q1, nullptr);
    ASSERT_NE(q2, nullptr);
    EXPECT_EQ(UniDB->NumeroElementi(), 2);
    EXPECT_EQ(UniDB->GetElemento(q1)->Tipo, tiQuery);
    ChiudiConnessioneSQLServer(UniDB); // q1 and q2 are freed by the session
    const auto& m = m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo;
    EXPECT_TRUE(m.startsWith("Lista Items non vuota! Num. Items = 2")) << m.toStdString();
    EXPECT_TRUE(m.contains("Query: select key1 from persone"));
}

TEST_P(DB, ChiusuraDiNullaODueVolteNonFaNulla) {
    CreaPersone({"A"});
    TUniQuery* q = nullptr;
    ChiudiQuery(q);
    q = EseguiQuery("select * from persone", false, "", true);
    ASSERT_NE(q, nullptr);
    ChiudiQuery(q);
    EXPECT_EQ(q, nullptr);
    ChiudiQuery(q);
    EXPECT_EQ(UniDB->NumeroElementi(), 0);

    TDataSet* ds = EseguiQuery("select * from persone", false, "", true);
    UnlockTabella(ds); // a query is not a table: told, and left open
    EXPECT_NE(ds, nullptr);
    EXPECT_TRUE(UltimoMessaggioContiene(m_ui->Port(), TTipoRichiesta::Messaggio,
                                        "Errore UnlockTabella: Oggetto sconosciuto (TUniQuery)"));
    auto* qq = static_cast<TUniQuery*>(ds);
    EXPECT_TRUE(qq->Active());
    ChiudiQuery(qq);
}

TEST_P(DB, NessunaIstruzioneSenzaIlLockRichiesto) {
    CreaPersone({"A"});
    TGestoreLockProva gestore;
    TGestoreInstallato installato(&gestore);
    gestore.Rifiutate << "persone";

    int righe = -1;
    EXPECT_FALSE(UniDB->EseguiSQL("delete from persone", {"altra", "persone"}, righe, "info", "test", true));
    EXPECT_EQ(righe, 0);
    EXPECT_EQ(Colonna("select count(*) from persone"), QStringList{"1"});
    // The lock already granted is given back when a later one is refused.
    EXPECT_EQ(gestore.Chiamate, (QStringList{"lock altra [info]", "lock persone [info]", "unlock altra"}));

    gestore.Chiamate.clear();
    EXPECT_EQ(EseguiQuery("select * from persone", true, "info", true), nullptr);
    EXPECT_EQ(ApriTabella("persone", "", true, true, true, true), nullptr);
    EXPECT_EQ(gestore.Chiamate, (QStringList{"lock persone [info]", "lock persone [] abort"}));

    // The procedural EseguiSQL takes no table locks at all.
    gestore.Chiamate.clear();
    EXPECT_TRUE(EseguiSQL("update persone set importo = 2", {"persone"}, "info", true));
    EXPECT_TRUE(gestore.Chiamate.isEmpty());
}

TEST_P(DB, LockPresiERilasciatiConIDataset) {
    CreaPersone({"A"});
    TGestoreLockProva gestore;
    TGestoreInstallato installato(&gestore);
    PrgConf.CurrDich.CodFiscEsteso = "RSSMRA80A01H501U";
    TUniTable* t = ApriTabella("persone", "", true, false, true, true);
    ASSERT_NE(t, nullptr);
    TUniQuery* q = EseguiQuery("select * from persone", true, "lettura", true);
    TUniQuery* senzaTabella = EseguiQuery("select 1", true, "x", true);
    ASSERT_TRUE(EseguiSQL("create temporary table #t (a integer)", {}, "", true));
    TUniQuery* temporanea = EseguiQuery("select * from #t", true, "x", true);
    UnlockTabella(t);
    ChiudiQuery(q);
    ChiudiQuery(senzaTabella);
    ChiudiQuery(temporanea);
    PrgConf.CurrDich.CodFiscEsteso.clear();
    EXPECT_EQ(gestore.Chiamate, (QStringList{"lock persone [Codice fiscale: RSSMRA80A01H501U]",
                                             "lock persone [lettura]", "unlock persone", "unlock persone"}));
}

TEST_P(DB, ErroreDiSintassiRiportatoUnaVoltaENonRitentato) {
    const size_t report = Richieste(TTipoRichiesta::Eccezione);
    EXPECT_FALSE(EseguiSQL("update tabella_che_non_esiste set a = 1", {}, "", true));
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1);
    EXPECT_EQ(EseguiQuery("select * from tabella_che_non_esiste", false, "", false), nullptr);
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1); // not shown when not asked
    EXPECT_TRUE(m_ui->Port().StoriaAttesa.empty());
}
// The server's own maintenance (autovacuum) holds a table it cleans and gives
// way to a waiting statement only after the server's deadlock_timeout, well
// past the session's short lock wait. A database is dropped after such a
// hold; a hold that does not end makes the drop give up, the database whole,
// and in both cases the session keeps its own short wait.
TEST_P(DBSoloPostgres, LaEliminazioneDiUnDatabaseAttendeLaManutenzioneDelServer) {
    struct TCaso {
        int TenutaMs; // how long the other connection holds the table; 0: until told
        bool Eliminato;
    };
    for (const TCaso& caso : {TCaso{600, true}, TCaso{0, false}}) {
        SCOPED_TRACE(caso.TenutaMs);
        ASSERT_TRUE(CreaDatabase(QStringLiteral("altro_db")));
        EseguiAltra(QStringLiteral("create table altro_db.t (a integer)"));
        std::atomic<bool> preso{false};
        std::atomic<bool> rilascia{false};
        std::thread manutenzione([&] {
            const QString nome = QStringLiteral("iva_prova_manutenzione");
            {
                QSqlDatabase db = ConnessioneAlServerDiProva(nome);
                if (db.open()) {
                    QSqlQuery q(db);
                    if (q.exec(QStringLiteral("begin")) &&
                        q.exec(QStringLiteral("lock table altro_db.t in share update exclusive mode"))) {
                        preso = true;
                        QElapsedTimer t;
                        t.start();
                        while (caso.TenutaMs > 0 ? t.elapsed() < caso.TenutaMs : !rilascia.load())
                            QThread::msleep(10);
                    }
                    q.exec(QStringLiteral("commit"));
                }
                preso = true;
                db.close();
            }
            QSqlDatabase::removeDatabase(nome);
        });
        QElapsedTimer attesa;
        attesa.start();
        while (!preso && attesa.elapsed() < 30000)
            QThread::msleep(10);
        QElapsedTimer tempo;
        tempo.start();
        EXPECT_EQ(EliminaDatabase(QStringLiteral("altro_db")), caso.Eliminato);
        const qint64 durata = tempo.elapsed();
        rilascia = true;
        manutenzione.join();
        // It waited past the session's own wait, and not without end.
        EXPECT_GT(durata, 400);
        EXPECT_LT(durata, 20000);
        EXPECT_EQ(EsisteDatabase(QStringLiteral("altro_db")), !caso.Eliminato);
        if (!caso.Eliminato) {
            EXPECT_EQ(LeggiAltra(QStringLiteral("select count(*) from altro_db.t")), "0");
        }
        EXPECT_EQ(ColonnaProva(QStringLiteral("show lock_timeout")), QStringList{QStringLiteral("250ms")});
        if (!caso.Eliminato) {
            ASSERT_TRUE(EliminaDatabase(QStringLiteral("altro_db")));
        }
    }
}

// The starts of several workstations on one data database take turns: those
// that only find what they need go together; one that finds something
// missing holds the turn alone while it makes it, and a start that comes
// meanwhile waits, up to its limit, then says why and does not open. A start
// gives its turn back for its daily backup, and sees afterwards what was made.
TEST_P(DBSoloPostgres, LeParteDiAvvioSiAlternanoSoloQuandoUnaCreaQualcosa) {
    const qint64 limite = std::exchange(TUniDB::LimiteAttesaTurnoMs, 1500);
    struct TRipristina {
        qint64 Limite;
        ~TRipristina() {
            TUniDB::AttesaTurno = nullptr;
            TUniDB::LimiteAttesaTurnoMs = Limite;
        }
    } ripristina{limite};
    int attese = 0;
    TUniDB::AttesaTurno = [&attese](qint64) { ++attese; };
    const auto avvio = [this](TUniDB& s) {
        s.ChiediTurnoDiAvvio();
        if (!s.ConnettiServer(m_params)) return false;
        s.TieniCatalogo(true);
        return s.ConnettiDatabase(m_params.Database);
    };
    TUniDB prima;
    ASSERT_TRUE(avvio(prima));
    // A workstation switched off while it holds the turn is found gone by
    // the server within half a minute, and its turn with it.
    EXPECT_EQ(ColonnaProva(QStringLiteral("select current_setting('tcp_keepalives_idle') || ' ' || "
                                          "current_setting('tcp_keepalives_interval') || ' ' || "
                                          "current_setting('tcp_keepalives_count')")),
              QStringList{QStringLiteral("10 5 3")});
    // Last year's table is only read when it is there: asking keeps the turn shared.
    EXPECT_FALSE(prima.EsisteTabella(QStringLiteral("tbl_impostazioni_2024"), false, false));
    TUniDB seconda;
    QElapsedTimer tempo;
    tempo.start();
    ASSERT_TRUE(avvio(seconda));
    EXPECT_EQ(attese, 0);
    // The second start makes its daily backup without its turn: the first
    // finds a table missing and holds the turn alone at once, knowing the
    // database as it was.
    seconda.SospendiTurno();
    EXPECT_FALSE(prima.EsisteTabella(QStringLiteral("da_fare"), false));
    EXPECT_EQ(attese, 0);
    // A start that comes now waits, and past its limit does not open.
    TUniDB terza;
    tempo.restart();
    EXPECT_FALSE(avvio(terza));
    EXPECT_GE(tempo.elapsed(), 1500);
    EXPECT_GT(attese, 0);
    bool detto = false;
    for (const auto& r : m_ui->Port().Richieste)
        detto = detto || (r.Richiesta.Testo + r.Richiesta.TestoEspanso)
                             .contains(QStringLiteral("Un'altra postazione sta preparando il database"));
    EXPECT_TRUE(detto);
    // The first start makes the table and ends: the next one opens at
    // once, and its catalogue has the table.
    prima.EseguiDiretto(QStringLiteral("create table da_fare (a integer)"));
    prima.TieniCatalogo(false);
    attese = 0;
    // The second start's backup ends: it takes its turn back and sees what
    // the first one made meanwhile.
    seconda.RiprendiTurno();
    EXPECT_EQ(attese, 0);
    EXPECT_TRUE(seconda.EsisteTabella(QStringLiteral("da_fare"), false));
    seconda.TieniCatalogo(false);
    TUniDB quarta;
    ASSERT_TRUE(avvio(quarta));
    EXPECT_EQ(attese, 0);
    EXPECT_TRUE(quarta.EsisteTabella(QStringLiteral("da_fare"), false));
    quarta.TieniCatalogo(false);
    // A start that comes while another one makes the database waits for it,
    // then opens and finds what it made.
    const QString prendi = QStringLiteral("select ") + TDialettoPostgreSQL::EspressioneTurno(
                                                           *UniDB->Connessione().driver(), m_params.Database,
                                                           TDialettoDB::TTurno::Esclusivo);
    const QString schema = m_params.Database.toLower();
    std::atomic<int> fase{0};
    // The other start ends only once this one has said it waits, however
    // slow the machine.
    std::atomic<bool> rilascia{false};
    TUniDB::AttesaTurno = [&](qint64) {
        ++attese;
        rilascia = true;
    };
    std::thread altra([&] {
        const QString nome = QStringLiteral("iva_prova_turno");
        {
            QSqlDatabase db = ConnessioneAlServerDiProva(nome);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(prendi) && q.next() && q.value(0).toBool()) {
                    fase = 1;
                    QElapsedTimer tenuta;
                    tenuta.start();
                    while (!rilascia.load() && tenuta.elapsed() < 30000)
                        QThread::msleep(10);
                    q.exec(QStringLiteral("create table %1.fatta_intanto (a integer)").arg(schema));
                }
                db.close();
            }
            fase = 2;
        }
        QSqlDatabase::removeDatabase(nome);
    });
    while (fase.load() == 0)
        QThread::msleep(5);
    TUniDB sesta;
    const bool aperta = avvio(sesta);
    altra.join();
    ASSERT_TRUE(aperta);
    EXPECT_GT(attese, 0);
    EXPECT_TRUE(sesta.EsisteTabella(QStringLiteral("fatta_intanto"), false));
}
