// The recalculation of a block of returns by the batch runner: the same rows
// as the mask engine's, rows and states written since they were read left as
// they are, a stop halfway through a block, a verified return untouched.
#include "FixtureContesto.h"

// The batch keeps one mask and reads each card once per return; the mask
// engine, return by return, builds its mask and reads the card for every
// module. On the same returns both must leave the same stored rows, column
// by column: a plain return, a further one without a card of its own (the
// taxpayer's is read), one without any card, separate accounts.
TEST_P(Contesto, IlRicalcoloInBloccoScriveLeStesseRigheDelMotoreDelleMaschere) {
    const QString senzaScheda = CodiceFiscale(QStringLiteral("VRDLGU70A01F205"));
    ASSERT_NO_FATAL_FAILURE(Archivi({{CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
                                     {PIVA, QStringLiteral("ALFA SRL"), QString()},
                                     {PIVA_2, QStringLiteral("ALFA SRL"), QString(), false},
                                     {senzaScheda, QStringLiteral("VERDI"), QStringLiteral("LUIGI")}}));
    Scheda(CF, QStringLiteral("T"), QString(), QStringLiteral("620100"));
    Scheda(PIVA, QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("471100"));
    std::vector<TModuloProva> moduli;
    int n = 0;
    for (const QString& key : {CF, PIVA, PIVA_2, senzaScheda}) {
        for (int k = 1; k <= 3; ++k) {
            ++n;
            moduli.push_back(
                {key,
                 k,
                 {{QStringLiteral("q_va"), QStringLiteral("X")},
                  {QStringLiteral("q_ve"), QStringLiteral("X")},
                  {QStringLiteral("q_vf"), QStringLiteral("X")},
                  {QStringLiteral("q_vl"), k == 2 ? QString() : QStringLiteral("X")},
                  {QStringLiteral("ve023001_25"), N(1000.0 * n + 0.45)},
                  {QStringLiteral("ve010001"), N(37.5 * k)},
                  {QStringLiteral("vf013001"), N(250.1 * n)},
                  {QStringLiteral("l8debito"), N(3.0 * n)},
                  {QStringLiteral("l8credito"), N(k == 3 ? 11.0 : 0.0)},
                  {QStringLiteral("vk001002"), k == 1 ? QStringLiteral("05") : QString()},
                  {QStringLiteral("va002001"), k == 2 ? QVariant(QString()) : QVariant("620100")}}});
        }
    }
    const QString tabella = GetNomeTabellaRes(90, 0);
    // Every column of every module but who wrote it and when.
    const auto righe = [&tabella] {
        QStringList tutte;
        UniDB->EseguiPreparata(
            QStringLiteral("select * from ") + tabella + QStringLiteral(" order by key1, key2"), {},
            [&](QSqlQuery& q) {
                while (q.next()) {
                    QStringList riga;
                    const QSqlRecord r = q.record();
                    for (int i = 0; i < r.count(); ++i) {
                        const QString nome = r.fieldName(i).toLower();
                        if (nome == QLatin1String("username") || nome == QLatin1String("ultmoddate"))
                            continue;
                        riga << nome + u'=' + r.value(i).toString();
                    }
                    tutte << riga.join(u'|');
                }
            });
        return tutte;
    };
    const QStringList chiavi{CF, PIVA, PIVA_2, senzaScheda};

    ASSERT_NO_FATAL_FAILURE(Inserisci(moduli));
    const QStringList iniziali = righe();
    {
        TSessioneRicalcoloIntercalare sessione;
        for (const QString& key : chiavi)
            EXPECT_EQ(RicalcoloIntercalareCallback(key, false, false), 0);
    }
    const QStringList inBlocco = righe();

    UniDB->EseguiDiretto(QStringLiteral("delete from ") + tabella);
    ASSERT_NO_FATAL_FAILURE(Inserisci(moduli));
    ASSERT_EQ(righe(), iniziali);
    for (const QString& key : chiavi)
        EXPECT_EQ(RicalcoloIntercalareCallback(key, false, false), 0);
    const QStringList perMaschera = righe();

    ASSERT_EQ(inBlocco.size(), 12);
    EXPECT_NE(inBlocco, iniziali);
    for (qsizetype i = 0; i < inBlocco.size(); ++i)
        EXPECT_EQ(inBlocco[i], perMaschera.value(i)) << "riga " << i;
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
}

// The stored rows command 311 leaves, column by column, in the modules, the
// front page, the registry and the cards, against the rows recorded from the
// program (golden/ricalcolo_in_blocco.txt): how the batch talks to the
// database may change, what it stores may not. Who wrote a row and when are
// left out; numbers are compared as numbers (an engine may read a whole
// amount as an integer), so that both engines meet the same record.
TEST_P(Contesto, IlRicalcoloInBloccoLasciaLeRigheRegistrate) {
    RigheRegistrateDopoIlRicalcolo([] {
        TSessioneRicalcoloIntercalare sessione;
        for (const QString& key : {CF, PIVA, PIVA_2})
            EXPECT_EQ(RicalcoloIntercalareCallback(key, false, false), 0);
    });
}

// The same through the batch window, which reads the returns a block at a
// time and, on a server, sends each return's writes with its commit.
TEST_P(Contesto, IlComando311LasciaLeRigheRegistrate) {
    RigheRegistrateDopoIlRicalcolo([this] { EXPECT_EQ(Comando311(), 3); });
}

// The letter of the modules' quadro in the front page after the batch: C
// for modules all done, R as soon as one is to be reviewed, whichever it
// is, as the stored rows give it.
TEST_P(Contesto, IlRicalcoloInBloccoScriveLaLetteraDelQuadroDaiModuli) {
    const QString terzo = CodiceFiscale(QStringLiteral("VRDLGU70A01F205"));
    ASSERT_NO_FATAL_FAILURE(Archivi({{CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
                                     {PIVA, QStringLiteral("ALFA SRL"), QString()},
                                     {terzo, QStringLiteral("VERDI"), QStringLiteral("LUIGI")}}));
    Scheda(CF, QStringLiteral("T"), QString(), QStringLiteral("620100"));
    Scheda(PIVA, QStringLiteral("T"), QString(), QStringLiteral("620100"));
    Scheda(terzo, QStringLiteral("T"), QString(), QStringLiteral("620100"));
    struct TCaso {
        QString Chiave;
        QStringList Stati; // newstatus of modules 1, 2...
        QChar Lettera;
    };
    const std::vector<TCaso> casi = {
        {CF, {QString(), QString()}, u'C'},
        {PIVA, {QString(), QStringLiteral("R")}, u'R'},
        {terzo, {QString(), QString(), QStringLiteral("R")}, u'R'},
    };
    std::vector<TModuloProva> moduli;
    for (const TCaso& c : casi)
        for (int k = 1; k <= c.Stati.size(); ++k)
            moduli.push_back({c.Chiave,
                              k,
                              {{QStringLiteral("q_va"), QStringLiteral("X")},
                               {QStringLiteral("q_ve"), QStringLiteral("X")},
                               {QStringLiteral("ve023001_25"), N(100.0 * k)},
                               {QStringLiteral("newstatus"), c.Stati[k - 1]}}});
    ASSERT_NO_FATAL_FAILURE(Inserisci(moduli));
    {
        TSessioneRicalcoloIntercalare sessione;
        for (const TCaso& c : casi)
            EXPECT_EQ(RicalcoloIntercalareCallback(c.Chiave, false, false), 0);
    }
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Chiave.toStdString());
        const auto r = SelezionaRighe(QStringLiteral("select statosq from ") + GetNomeTabellaRes(3, 0) +
                                          QStringLiteral(" where key1 = ?"),
                                      {c.Chiave});
        ASSERT_EQ(r.size(), 1);
        const QString stato = r.first().value(0).toString();
        ASSERT_GE(stato.size(), 90);
        EXPECT_EQ(stato.at(89), c.Lettera);
        EXPECT_DOUBLE_EQ(Colonna(c.Chiave, 1, QStringLiteral("ve023002")).toDouble(), 22);
    }
}

// The front page's status changed after the batch read it with the return's
// modules (here by a trigger on the last module's write, in the batch's own
// transaction, as late as another workstation could change it) is not
// overwritten: the letter of the modules' quadro is set on the status as the
// row now holds it.
TEST_P(Contesto, UnoStatoCambiatoDopoLaLetturaNonVieneSovrascritto) {
    ASSERT_NO_FATAL_FAILURE(DueDichiaranti());
    const auto con = [](QString s, int posizione, QChar c) {
        s[posizione - 1] = c;
        return s;
    };
    const QString vuota(100, u'V');
    // Quadro 5 compiled before the run, for both returns.
    const QString statoPrima = con(vuota, 5, u'C');
    struct TCaso {
        QString Chiave;
        QString Colonna; // what the other change rewrites
        QString Valore;
        QString StatoAtteso, RelazioniAttese;
    };
    const std::vector<TCaso> casi = {
        // Quadro 6 compiled meanwhile.
        {CF, QStringLiteral("statosq"), con(statoPrima, 6, u'C'), con(con(statoPrima, 6, u'C'), 90, u'C'),
         vuota},
        // Quadro 5 to be recalculated meanwhile.
        {PIVA, QStringLiteral("relazsq"), con(vuota, 5, u'R'), con(statoPrima, 90, u'C'),
         con(vuota, 5, u'R')},
    };
    const QString frontespizio = GetNomeTabellaRes(3, 0);
    QStringList cambi;
    for (const TCaso& c : casi)
        cambi << QStringLiteral("update %1 set %2 = '%3' where key1 = new.key1 and new.key1 = '%4';")
                     .arg(frontespizio, c.Colonna, c.Valore, c.Chiave);
    const QString tabella = GetNomeTabellaRes(90, 0);
    if (QString::fromLatin1(GetParam()) == QLatin1String("POSTGRESQL")) {
        UniDB->EseguiDiretto(
            QStringLiteral("create function iva_prova_stato() returns trigger language plpgsql "
                           "as $$ begin if new.key2 = 2 then %1 end if; return new; end $$")
                .arg(cambi.join(u' ')));
        UniDB->EseguiDiretto(QStringLiteral("create trigger iva_prova_stato after update on %1 for each row "
                                            "execute function iva_prova_stato()")
                                 .arg(tabella));
    } else {
        UniDB->EseguiDiretto(
            QStringLiteral("create trigger iva_prova_stato after update on %1 when new.key2 = 2 begin %2 end")
                .arg(tabella, cambi.join(u' ')));
    }
    // Each return by the callback alone, and by the batch window, which
    // reads the returns a block at a time once their keys are taken and, on
    // a server, sends each return's writes with its commit.
    for (const bool finestra : {false, true}) {
        SCOPED_TRACE(finestra ? "finestra" : "callback");
        UniDB->EseguiDiretto(QStringLiteral("delete from ") + tabella);
        std::vector<TModuloProva> moduli;
        for (const TCaso& c : casi) {
            UniDB->EseguiDiretto(
                QStringLiteral("update %1 set statosq = ?, relazsq = ? where key1 = ?").arg(frontespizio),
                {statoPrima, vuota, c.Chiave});
            for (int k = 1; k <= 2; ++k)
                moduli.push_back(ModuloVaVe(c.Chiave, k, 100.0 * k));
        }
        ASSERT_NO_FATAL_FAILURE(Inserisci(moduli));
        if (finestra) {
            EXPECT_EQ(Comando311(), int(casi.size()));
        } else {
            TSessioneRicalcoloIntercalare sessione;
            for (const TCaso& c : casi)
                EXPECT_EQ(RicalcoloIntercalareCallback(c.Chiave, false, false), 0);
        }
        EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
        for (const TCaso& c : casi) {
            SCOPED_TRACE(c.Chiave.toStdString());
            const auto r = SelezionaRighe(QStringLiteral("select statosq, relazsq from ") + frontespizio +
                                              QStringLiteral(" where key1 = ?"),
                                          {c.Chiave});
            ASSERT_EQ(r.size(), 1);
            EXPECT_EQ(r.first().value(0).toString(), c.StatoAtteso);
            EXPECT_EQ(r.first().value(1).toString(), c.RelazioniAttese);
            EXPECT_DOUBLE_EQ(Colonna(c.Chiave, 2, QStringLiteral("ve023002")).toDouble(), 44);
        }
    }
}

// A module whose row cannot be written undoes its whole return: every module
// of it, and its front page, stay as they were stored, and the next return
// of the run is recalculated as usual. The batch window, which on a server
// sends a return's writes with its commit, reports it as the callback alone.
TEST_P(Contesto, UnModuloNonScrittoLasciaLaDichiarazioneComeEra) {
    ASSERT_NO_FATAL_FAILURE(DueDichiaranti());
    const auto moduliDi = [](const QString& key) {
        std::vector<TModuloProva> moduli;
        for (int k = 1; k <= 3; ++k)
            moduli.push_back(ModuloVaVe(key, k, 1000.0 * k));
        return moduli;
    };
    ASSERT_NO_FATAL_FAILURE(Inserisci(moduliDi(PIVA)));
    ASSERT_NO_FATAL_FAILURE(Inserisci(moduliDi(CF)));
    const QString tabella = GetNomeTabellaRes(90, 0);
    // The third module of the company refuses any update.
    if (QString::fromLatin1(GetParam()) == QLatin1String("POSTGRESQL")) {
        UniDB->EseguiDiretto(QStringLiteral("create function iva_prova_blocco() returns trigger language "
                                            "plpgsql as $$ begin if new.key1 = '%1' and new.key2 = 3 then "
                                            "raise exception 'modulo bloccato'; end if; return new; end $$")
                                 .arg(PIVA));
        UniDB->EseguiDiretto(
            QStringLiteral("create trigger iva_prova_blocco before update on %1 for each row "
                           "execute function iva_prova_blocco()")
                .arg(tabella));
    } else {
        UniDB->EseguiDiretto(QStringLiteral("create trigger iva_prova_blocco before update on %1 when "
                                            "new.key1 = '%2' and new.key2 = 3 begin select raise(abort, "
                                            "'modulo bloccato'); end")
                                 .arg(tabella, PIVA));
    }
    const auto righe = [](const QString& sql, const QString& key) {
        QStringList tutte;
        for (const QVariantList& r : SelezionaRighe(sql, {key})) {
            QStringList riga;
            for (const QVariant& v : r)
                riga << v.toString();
            tutte << riga.join(u'|');
        }
        return tutte;
    };
    const QString sqlModuli =
        QStringLiteral("select * from ") + tabella + QStringLiteral(" where key1 = ? order by key2");
    const QString sqlFrontespizio =
        QStringLiteral("select * from ") + GetNomeTabellaRes(3, 0) + QStringLiteral(" where key1 = ?");
    const QStringList moduliPrima = righe(sqlModuli, PIVA);
    const QStringList frontespizioPrima = righe(sqlFrontespizio, PIVA);
    ASSERT_EQ(moduliPrima.size(), 3);
    std::map<bool, QStringList> segnalate;
    for (const bool finestra : {false, true}) {
        SCOPED_TRACE(finestra ? "finestra" : "callback");
        UniDB->EseguiDiretto(QStringLiteral("delete from ") + tabella + QStringLiteral(" where key1 = ?"),
                             {CF});
        ASSERT_NO_FATAL_FAILURE(Inserisci(moduliDi(CF)));
        Ui().Richieste.clear();
        if (finestra) {
            EXPECT_EQ(Comando311(), 2);
        } else {
            TSessioneRicalcoloIntercalare sessione;
            for (const QString& key : {PIVA, CF})
                EXPECT_EQ(RicalcoloIntercalareCallback(key, false, false), 0);
        }
        for (const auto& r : Ui().Richieste)
            if (r.Richiesta.Tipo == TTipoRichiesta::Eccezione)
                segnalate[finestra] << r.Richiesta.Testo + u'|' + r.Richiesta.TestoEspanso;
        EXPECT_FALSE(segnalate[finestra].isEmpty());
        EXPECT_TRUE(segnalate[finestra].join(u'\n').contains(QStringLiteral("modulo bloccato")))
            << segnalate[finestra].join(u'\n').toStdString();
        EXPECT_EQ(righe(sqlModuli, PIVA), moduliPrima);
        EXPECT_EQ(righe(sqlFrontespizio, PIVA), frontespizioPrima);
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(k);
            EXPECT_DOUBLE_EQ(Colonna(CF, k, QStringLiteral("ve023002")).toDouble(), 220.0 * k);
            EXPECT_EQ(Colonna(CF, k, QStringLiteral("quadricomp")).toString(), QStringLiteral("VAVE"));
        }
    }
    EXPECT_EQ(segnalate[true], segnalate[false]);
}

// Another workstation may change a return up to the moment the batch window
// takes its key, and not after: the run reads each return once its key is
// held, so every return is recalculated from what is stored then, also the
// returns of a later block changed while an earlier one was being taken.
TEST_P(Contesto, IlComando311RicalcolaDaiDatiRegistratiAllaPresaDellaChiave) {
    std::vector<TDichiaranteProva> dichiaranti;
    std::vector<TModuloProva> moduli;
    constexpr int n = 14;
    for (int i = 0; i < n; ++i) {
        const QString key = QStringLiteral("0%1").arg(1000000000 + i);
        dichiaranti.push_back({key, QStringLiteral("SOCIETA %1").arg(i), QString()});
        moduli.push_back(ModuloVaVe(key, 1, 1000 + i));
        moduli.push_back(ModuloVaVe(key, 2, 10 + i));
    }
    ASSERT_NO_FATAL_FAILURE(Archivi(dichiaranti));
    for (const TDichiaranteProva& d : dichiaranti)
        Scheda(d.Key1, QStringLiteral("T"), QString(), QStringLiteral("620100"));
    ASSERT_NO_FATAL_FAILURE(Inserisci(moduli));
    const QString vuota(100, u'V');
    QString quadro6 = vuota;
    quadro6[5] = u'C';
    // The base of the first module and the front page's status, changed by
    // the other workstation: each key just before it is taken, and the last
    // two keys (of a later block) once more while the first block is taken.
    std::map<QString, double> basi;
    const auto cambia = [&](const QString& key, double base) {
        basi[key] = base;
        AltraPostazione(QStringLiteral("update %M set ve023001_25 = ? where key1 = ?%C and key2 = 1"),
                        {base, key});
        AltraPostazione(QStringLiteral("update %F set statosq = ? where key1 = ?%C"), {quadro6, key});
    };
    TLockChiaviConCambi lock;
    int prese = 0;
    lock.PrimaDi = [&](const QString& key) {
        cambia(key, 5000 + 10 * (prese++));
        if (key == dichiaranti.front().Key1)
            for (int i = n - 2; i < n; ++i)
                cambia(dichiaranti[size_t(i)].Key1, 7000 + i);
    };
    ImpostaLockChiaviBatch(&lock);
    const int elaborati = Comando311();
    ImpostaLockChiaviBatch(nullptr);
    EXPECT_EQ(elaborati, n);
    EXPECT_EQ(prese, n);
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
    QString atteso = quadro6;
    atteso[89] = u'C';
    for (const TDichiaranteProva& d : dichiaranti) {
        SCOPED_TRACE(d.Key1.toStdString());
        ASSERT_EQ(basi.count(d.Key1), 1u);
        EXPECT_DOUBLE_EQ(Colonna(d.Key1, 1, QStringLiteral("ve023002")).toDouble(),
                         std::round(basi[d.Key1] * 0.22));
        const auto r = SelezionaRighe(QStringLiteral("select statosq from ") + GetNomeTabellaRes(3, 0) +
                                          QStringLiteral(" where key1 = ?"),
                                      {d.Key1});
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r.first().value(0).toString(), atteso);
    }
}

// "Fine" answered in the middle of a block: the returns recalculated up to
// there are stored, each whole, before the window releases the block's
// keys; the rest of the block is left as stored, and the window's count of
// returns processed is the count stored.
TEST_P(Contesto, FineAMetaBloccoRegistraLeDichiarazioniGiaRicalcolate) {
    constexpr int n = 8;
    constexpr int fermata = 5;
    const std::vector<TDichiaranteProva> dichiaranti = Societa(n);
    ASSERT_FALSE(HasFatalFailure());
    TLockChiaviConCambi lock;
    ImpostaLockChiaviBatch(&lock);
    int elaborati = -1;
    bool premuto = false;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [&] {
        auto* f = Modale<TBatchForm>(QStringLiteral("BatchForm"));
        if (!f || !f->isVisible() || !f->Modello) return;
        timer->stop();
        // The user presses "Interrompi" as the sixth return comes up, and
        // answers "Fine".
        auto* pilota = new QTimer(f);
        QObject::connect(pilota, &QTimer::timeout, f, [&, f, pilota] {
            auto* b = f->findChild<QToolButton*>(QStringLiteral("BtnElabora"));
            if (premuto || !f->InElaborazione() ||
                f->LabelStato->text() != QStringLiteral("Codice: ") + dichiaranti[fermata].Key1)
                return;
            premuto = true;
            pilota->stop();
            Ui().PremiBottone(1);
            QTest::mouseClick(b, Qt::LeftButton);
        });
        pilota->start(0);
        QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnSelezionaTutti")), Qt::LeftButton);
        QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnElabora")), Qt::LeftButton);
        elaborati = f->Elaborati;
    });
    timer->start(20);
    EXPECT_EQ(Messaggio(MSG_ON_MENU, 311), 0);
    delete timer;
    ImpostaLockChiaviBatch(nullptr);
    EXPECT_TRUE(premuto);
    EXPECT_EQ(elaborati, fermata);
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const QVariant v = Colonna(dichiaranti[size_t(i)].Key1, 1, "ve023002");
        if (i < fermata)
            EXPECT_DOUBLE_EQ(v.toDouble(), std::round((1000 + i) * 0.22));
        else
            EXPECT_TRUE(v.isNull() || v.toDouble() == 0);
    }
}

// A verified return is for reading only: the batch leaves its modules as
// stored and recalculates the next return of the run.
TEST_P(Contesto, IlRicalcoloInBloccoNonToccaUnaDichiarazioneVerificata) {
    ASSERT_NO_FATAL_FAILURE(DueDichiaranti());
    std::vector<TModuloProva> moduli;
    for (const QString& key : {PIVA, CF})
        for (int k = 1; k <= 2; ++k)
            moduli.push_back(ModuloVaVe(key, k, 1000.0 * k));
    ASSERT_NO_FATAL_FAILURE(Inserisci(moduli));
    UniDB->EseguiDiretto(
        QStringLiteral("update %1 set key20 = 'X' where key1 = ?").arg(GetNomeTabellaRes(3, 0)), {PIVA});
    {
        TSessioneRicalcoloIntercalare sessione;
        for (const QString& key : {PIVA, CF, PIVA})
            EXPECT_EQ(RicalcoloIntercalareCallback(key, false, false), 0);
    }
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(Colonna(PIVA, k, QStringLiteral("ve023002")).toDouble(), 0);
        EXPECT_TRUE(Colonna(PIVA, k, QStringLiteral("quadricomp")).toString().isEmpty());
        EXPECT_DOUBLE_EQ(Colonna(CF, k, QStringLiteral("ve023002")).toDouble(), 220.0 * k);
    }
}
