// The compilation status of a return and its verified flag, on SQLite and on
// a real PostgreSQL server.

#include "FixtureAvvio.h"

#include "../bench/ProxyLatenza.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBUtils.h"
#include "database/LibStatoCompilazione.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <vector>

class DBStato : public DBAvvio {
protected:
    void SetUp() override {
        DBAvvio::SetUp();
        if (HasFatalFailure()) return;
        Definizione(3, QStringLiteral("frontespizio"),
                    {QStringLiteral("key1=A16"), QStringLiteral("key20=A1"), QStringLiteral("key21=A20"),
                     QStringLiteral("key22=A30"), QStringLiteral("statosq=A100"),
                     QStringLiteral("relazsq=A100"), QStringLiteral("ultmoddate=A12"),
                     QStringLiteral("username=A30")});
        for (int id : {5, 7})
            Definizione(id, QStringLiteral("quadro_%1").arg(id),
                        {QStringLiteral("key1=A16"), QStringLiteral("newstatus=A5")});
        ASSERT_TRUE(CreaTabelleDiPartenza(false, {}));
        PrgConf.SelDich.IdRes = 3;
        Esegui(QStringLiteral("insert into frontespizio (key1) values ('CF1')"));
    }
    void Riga(int id, const QString& stato) {
        Esegui(QStringLiteral("insert into quadro_%1 (key1, newstatus) values ('CF1', '%2')")
                   .arg(id)
                   .arg(stato));
    }
};
INSTANTIATE_TEST_SUITE_P(Motori, DBStato, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(DBStato, DuePostazioniCheSalvanoQuadriDiversiTengonoEntrambeLeLettere) {
    // The other workstation: a second session on the same data database.
    TUniDB altra;
    ASSERT_TRUE(altra.ConnettiServer(m_params));
    ASSERT_TRUE(altra.ConnettiDatabase(m_params.Database));
    TUniDB* questa = UniDB;

    // This workstation has read the strings when it opened the taxpayer...
    const QString lettoPrima = ReadStatusSQ(QStringLiteral("CF1"));
    EXPECT_EQ(lettoPrima, QString(100, u'V'));
    // ...the other one saves quadro 7...
    Riga(7, QStringLiteral("R"));
    UniDB = &altra;
    EXPECT_TRUE(UpdateStatusSQ(7, QStringLiteral("CF1")));
    EXPECT_TRUE(AggiornaRelazioniQuadri(QStringLiteral("CF1"), {-7}));
    UniDB = questa;
    // ...and this one saves quadro 5 and marks 7 as depending on it.
    Riga(5, QStringLiteral("M"));
    EXPECT_TRUE(UpdateStatusSQ(5, QStringLiteral("CF1")));
    EXPECT_TRUE(AggiornaRelazioniQuadri(QStringLiteral("CF1"), {7, -5}));

    const QString stato = ReadStatusSQ(QStringLiteral("CF1"));
    EXPECT_EQ(stato.mid(4, 1), QStringLiteral("C"));
    EXPECT_EQ(stato.mid(6, 1), QStringLiteral("R"));
    EXPECT_EQ(ReadRelazioniQuadri(QStringLiteral("CF1")).mid(6, 1), QStringLiteral("R"));
    EXPECT_TRUE(EsistonoQuadriDaRicalcolare(QStringLiteral("CF1")));
    UniDB = &altra;
    EXPECT_EQ(ReadStatusSQ(QStringLiteral("CF1")), stato);
    UniDB = questa;
}

TEST_P(DBStato, StringheMaiScritteSiAggiornano) {
    // A row written by another program with both strings left NULL.
    Esegui(QStringLiteral("update frontespizio set statosq = null, relazsq = null where key1 = 'CF1'"));
    EXPECT_TRUE(AggiornaRelazioniQuadri(QStringLiteral("CF1"), {}));
    EXPECT_EQ(ReadRelazioniQuadri(QStringLiteral("CF1")), QString(100, u'V'));
    EXPECT_EQ(Colonna(QStringLiteral("select relazsq from frontespizio")), QStringList{QString(100, u'V')});
}

// Keys with quotes: each taxpayer's own row loses its mark, and only its own.
// A double quote written into the statement would have come out of the quote
// conversion as an apostrophe and reached the other taxpayer's row.
TEST_P(DBStato, IlFlagDaRivedereSiTogliePerChiaviConApici) {
    const QStringList chiavi{QStringLiteral("A\"B"), QStringLiteral("A'B"), QStringLiteral("A\"\"B"),
                             QStringLiteral("A%B")};
    for (const QString& k : chiavi) {
        Esegui(QStringLiteral("insert into frontespizio (key1) values ('%1')")
                   .arg(QString(k).replace(u'\'', "''")));
        Esegui(QStringLiteral("insert into quadro_5 (key1, newstatus) values ('%1', 'MR')")
                   .arg(QString(k).replace(u'\'', "''")));
    }
    Riga(5, QStringLiteral("MR"));
    auto stati = [&] { return Colonna(QStringLiteral("select newstatus from quadro_5 order by key1")); };
    // Ordered by key: A""B, A"B, A%B, A'B, CF1 (code order on both engines).
    ASSERT_EQ(Colonna(QStringLiteral("select key1 from quadro_5 order by key1")).size(), 5);
    for (const QString& k : chiavi) {
        ASSERT_TRUE(UpdateStatusSQ(5, k));
        EXPECT_EQ(ReadStatusSQ(k).mid(4, 1), QStringLiteral("R")) << k.toStdString();
    }
    RimuoviFlagDaRivedere(chiavi[0]);
    EXPECT_EQ(Colonna(QStringLiteral("select newstatus from quadro_5 where key1 = 'A\"B'")),
              QStringList{QStringLiteral("M")});
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from quadro_5 where newstatus = 'MR'")),
              QStringList{QStringLiteral("4")});
    EXPECT_EQ(ReadStatusSQ(chiavi[0]).mid(4, 1), QStringLiteral("C"));
    EXPECT_EQ(ReadStatusSQ(chiavi[1]).mid(4, 1), QStringLiteral("R"));
    for (const QString& k : chiavi.mid(1)) {
        RimuoviFlagDaRivedere(k);
        EXPECT_EQ(ReadStatusSQ(k).mid(4, 1), QStringLiteral("C")) << k.toStdString();
    }
    EXPECT_EQ(Colonna(QStringLiteral("select key1 from quadro_5 where newstatus = 'MR'")),
              QStringList{QStringLiteral("CF1")});
    EXPECT_EQ(stati().count(QStringLiteral("M")), 4);
}

// The verification of the window's box gives what its three steps gave one
// by one (relations read, state read, flag written): refused with a quadro to
// recalculate, the reviewer asked, with the state, only when a quadro is
// marked to be reviewed, and the flag with date and user otherwise; a row
// that is not there is not written.
TEST_P(DBStato, LaVerificaDecideComeIPassiUnoAllaVolta) {
    const QString v100(100, u'V');
    const QString conR = QString(6, u'V') + u'R' + QString(93, u'V');
    struct TCaso {
        const char* Nome;
        QVariant Relazioni;
        QVariant Stato;
        int Risposta; // the reviewer's answer: -1 none given, 0 no, 1 yes
        TEsitoVerifica Esito;
        bool Chiesto;
    };
    const TCaso casi[] = {
        {"niente da fare", v100, v100, 1, evVerificata, false},
        {"stringhe mai scritte", QVariant(), QVariant(), 1, evVerificata, false},
        {"stringhe vuote", QString(""), QString(""), 1, evVerificata, false},
        {"quadro da ricalcolare", conR, v100, 1, evDaRicalcolare, false},
        {"relazioni con una r minuscola", QString(conR).replace(u'R', u'r'), v100, 1, evVerificata, false},
        {"relazioni con altre lettere", conR.left(99) + u'X', v100, 1, evVerificata, false},
        {"quadro da rivedere, si prosegue", v100, conR, 1, evVerificata, true},
        {"quadro da rivedere, ci si ferma", v100, conR, 0, evNonConfermata, true},
        {"quadro da rivedere senza chi risponda", v100, conR, -1, evVerificata, false},
        {"da ricalcolare e da rivedere", conR, conR, 1, evDaRicalcolare, false},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        Esegui(QStringLiteral("update frontespizio set key20 = '', key21 = '', key22 = ''"));
        ASSERT_EQ(EseguiIstruzione(QStringLiteral("update frontespizio set relazsq = ?, statosq = ?"),
                                   {c.Relazioni, c.Stato}),
                  1);
        QString chiesto;
        bool domanda = false;
        std::function<bool(const QString&)> rivedere;
        if (c.Risposta >= 0)
            rivedere = [&](const QString& stato) {
                // The window asks only for an R among the quadri it shows.
                if (!stato.contains(u'R')) return true;
                domanda = true;
                chiesto = stato;
                return c.Risposta == 1;
            };
        EXPECT_EQ(VerificaDichiarazione(QStringLiteral("CF1"), rivedere), c.Esito);
        EXPECT_EQ(domanda, c.Chiesto);
        if (c.Chiesto) {
            EXPECT_EQ(chiesto, c.Stato.toString());
        }
        const bool verificata = c.Esito == evVerificata;
        EXPECT_EQ(IsDichiarazioneVerificata(QStringLiteral("CF1")), verificata);
        bool flag = false;
        QString data;
        QString utente;
        ASSERT_TRUE(GetInfoDichiarazioneVerificata(QStringLiteral("CF1"), flag, data, utente));
        EXPECT_EQ(data.isEmpty(), !verificata) << data.toStdString();
        EXPECT_EQ(utente, verificata ? PrgConf.AppInfo.UserName : QString());
    }
    EXPECT_EQ(VerificaDichiarazione(QStringLiteral("NESSUNO")), evNonRiuscita);
    EXPECT_EQ(Colonna(QStringLiteral("select key1 from frontespizio")), QStringList{QStringLiteral("CF1")});
}

TEST_P(DBStato, LeRegoleDelloStatoDiCompilazione) {
    EXPECT_EQ(GetStatusCompilazione(5, QStringLiteral("CF1")), QStringLiteral("V"));
    Riga(5, QStringLiteral("MR"));
    EXPECT_EQ(GetStatusCompilazione(5, QStringLiteral("CF1")), QStringLiteral("R"));
    // A carried-over quadro stays "O" while it is empty, except in the full recomputation.
    QString s(100, u'V');
    s[6] = u'O';
    Esegui(QStringLiteral("update frontespizio set statosq = '%1', relazsq = '%2' where key1 = 'CF1'")
               .arg(s, QString(100, u'R')));
    ASSERT_TRUE(UpdateStatusSQ(7, QStringLiteral("CF1")));
    EXPECT_EQ(ReadStatusSQ(QStringLiteral("CF1")).mid(6, 1), QStringLiteral("O"));
    EXPECT_EQ(ReadRelazioniQuadri(QStringLiteral("CF1")).mid(6, 1), QStringLiteral("V"));
    ASSERT_TRUE(UpdateStatusSQ(0, QStringLiteral("CF1")));
    EXPECT_EQ(ReadStatusSQ(QStringLiteral("CF1")).mid(4, 3), QStringLiteral("RVV"));
    RimuoviFlagDaRivedere(QStringLiteral("CF1"));
    EXPECT_EQ(Colonna(QStringLiteral("select newstatus from quadro_5")), QStringList{QStringLiteral("M")});
    EXPECT_EQ(ReadStatusSQ(QStringLiteral("CF1")).mid(4, 1), QStringLiteral("C"));
    // A relazsq holding anything but R and V reads as all V.
    Esegui(QStringLiteral("update frontespizio set relazsq = 'RXR' where key1 = 'CF1'"));
    EXPECT_EQ(ReadRelazioniQuadri(QStringLiteral("CF1")), QString(100, u'V'));
    EXPECT_TRUE(EsistonoQuadriDaRicalcolare(QString()));
    // Success is not claimed when nothing was written.
    EXPECT_FALSE(UpdateStatusSQ(42, QStringLiteral("CF1")));    // no definition
    EXPECT_FALSE(UpdateStatusSQ(5, QStringLiteral("NESSUNO"))); // no front-page row
    EXPECT_EQ(ReadStatusSQ(QStringLiteral("NESSUNO")), QString(100, u'V'));
    EXPECT_FALSE(SetDichiarazioneVerificata(QStringLiteral("NESSUNO"), true, true));
    ASSERT_TRUE(SetDichiarazioneVerificata(QStringLiteral("CF1"), true, true));
    EXPECT_TRUE(IsDichiarazioneVerificata(QStringLiteral("CF1")));
    bool verificata = false;
    QString data, utente;
    ASSERT_TRUE(GetInfoDichiarazioneVerificata(QStringLiteral("CF1"), verificata, data, utente));
    EXPECT_TRUE(verificata);
    EXPECT_EQ(utente, QStringLiteral("utente1"));
}

namespace {

// Returns in every state the box meets, over more than one block of the
// verification: nothing to do, strings never written, a quadro to
// recalculate, a quadro to review (the reviewer saying yes or no by the key).
struct TVerificaMolte {
    QStringList Codici;
    QStringList DaRicalcolare;
};

QString CodiceVerifica(int i) {
    return QStringLiteral("CF%1").arg(i, 5, 10, QLatin1Char('0'));
}

TVerificaMolte RigheDaVerificare(int n, int ogniQuanteDaRicalcolare, int ogniQuanteDaRivedere,
                                 const std::function<void(const QString&)>& esegui) {
    const QString v100(100, u'V');
    const QString conR = QString(6, u'V') + u'R' + QString(93, u'V');
    TVerificaMolte m;
    QStringList valori;
    for (int i = 0; i < n; ++i) {
        const QString cf = CodiceVerifica(i);
        m.Codici << cf;
        QString stato = QStringLiteral("'") + v100 + u'\'';
        QString relazioni = stato;
        if (i % 7 == 3) stato = relazioni = QStringLiteral("null");
        if (ogniQuanteDaRicalcolare > 0 && i % ogniQuanteDaRicalcolare == 1) {
            relazioni = QStringLiteral("'") + conR + u'\'';
            m.DaRicalcolare << cf;
        }
        if (ogniQuanteDaRivedere > 0 && i % ogniQuanteDaRivedere == 2)
            stato = QStringLiteral("'") + conR + u'\'';
        valori << QStringLiteral("('%1', %2, %3)").arg(cf, stato, relazioni);
    }
    esegui(QStringLiteral("insert into frontespizio (key1, statosq, relazsq) values ") +
           valori.join(QStringLiteral(", ")));
    return m;
}

} // namespace

// Many returns verified together give, return by return, what the box gives
// one at a time: the same outcomes, the reviewer asked for the same returns
// with the same states in the same order, the same flags written (with date
// and user) and no row the box would not write; an empty code, a taxpayer
// without a row and a code twice over included.
TEST_P(DBStato, LaVerificaPerBlocchiDaGliEsitiDiUnaAllaVolta) {
    TVerificaMolte m = RigheDaVerificare(430, 9, 5, [this](const QString& sql) { Esegui(sql); });
    QStringList codici = m.Codici;
    codici.insert(10, QString());
    codici.insert(250, QStringLiteral("NESSUNO"));
    codici.insert(300, m.Codici[20]);
    codici << QStringLiteral("CF1");
    struct TRisultato {
        std::vector<TEsitoVerifica> Esiti;
        QStringList Chiesti;
        QStringList Righe;
    };
    const auto verifica = [&](bool perBlocchi) {
        Esegui(QStringLiteral("update frontespizio set key20 = '', key21 = '', key22 = ''"));
        TRisultato r;
        // The window asks only for an R among the quadri; the answer depends on the return.
        const auto rivedere = [&r](const QString& stato) {
            if (!stato.contains(u'R')) return true;
            r.Chiesti << stato;
            return r.Chiesti.size() % 3 != 0;
        };
        if (perBlocchi) {
            r.Esiti = VerificaDichiarazioni(codici, rivedere);
        } else {
            for (const QString& c : std::as_const(codici))
                r.Esiti.push_back(VerificaDichiarazione(c, rivedere));
        }
        r.Righe =
            Colonna(QStringLiteral("select key1 || '|' || coalesce(key20, '') || '|' || "
                                   "case when coalesce(key21, '') = '' then '' else 'data' end || '|' || "
                                   "coalesce(key22, '') from frontespizio order by key1"));
        return r;
    };
    const TRisultato unaAllaVolta = verifica(false);
    const TRisultato perBlocchi = verifica(true);
    ASSERT_EQ(perBlocchi.Esiti.size(), size_t(codici.size()));
    EXPECT_EQ(perBlocchi.Esiti, unaAllaVolta.Esiti);
    EXPECT_EQ(perBlocchi.Chiesti, unaAllaVolta.Chiesti);
    EXPECT_EQ(perBlocchi.Righe, unaAllaVolta.Righe);
    // Every kind of outcome was met.
    for (TEsitoVerifica e : {evVerificata, evDaRicalcolare, evNonConfermata, evNonRiuscita})
        EXPECT_NE(std::find(perBlocchi.Esiti.begin(), perBlocchi.Esiti.end(), e), perBlocchi.Esiti.end())
            << e;
    EXPECT_EQ(perBlocchi.Esiti[10], evDaRicalcolare);
    EXPECT_EQ(perBlocchi.Esiti[250], evNonRiuscita);
    EXPECT_TRUE(VerificaDichiarazioni({}).empty());
}

namespace {

// The same on the server, reached through a relay that counts the round
// trips (bench/ProxyLatenza.h): an office's server may be a network away.
class DBStatoSulServer : public DBStato {};
INSTANTIATE_TEST_SUITE_P(Motori, DBStatoSulServer, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

} // namespace

// The returns with nothing to recalculate nor to review are marked a block at
// a time, one exchange for each block; only the others go by the steps, an
// exchange or two each. One return, one exchange, before.
TEST_P(DBStatoSulServer, LaVerificaDiMolteDichiarazioniPocheAndateERitorni) {
    constexpr int n = 450;
    const TVerificaMolte m = RigheDaVerificare(n, 90, 0, [this](const QString& sql) { Esegui(sql); });
    TProxyLatenza relay(m_params.Porta, std::chrono::microseconds(0));
    const int porta = relay.Avvia();
    ASSERT_GT(porta, 0);
    TDBParams viaRelay = m_params;
    viaRelay.Porta = porta;
    ChiudiSessione();
    UniDB = CreaConnessioneSQLServer(viaRelay);
    ASSERT_TRUE(UniDB && ConnettiDatabase(viaRelay.Database));
    const std::int64_t prima = relay.Andate();
    const std::vector<TEsitoVerifica> esiti = VerificaDichiarazioni(m.Codici);
    const std::int64_t andate = relay.Andate() - prima;
    ChiudiSessione();
    relay.Ferma();
    UniDB = CreaConnessioneSQLServer(m_params);
    ASSERT_TRUE(UniDB && ConnettiDatabase(m_params.Database));
    ASSERT_EQ(esiti.size(), size_t(n));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(esiti[size_t(i)], m.DaRicalcolare.contains(m.Codici[i]) ? evDaRicalcolare : evVerificata)
            << i;
    EXPECT_EQ(
        Colonna(QStringLiteral("select count(*) from frontespizio where key20 = 'X' and key21 <> '' and "
                               "key22 = 'utente1'")),
        QStringList{QString::number(n - m.DaRicalcolare.size())});
    ASSERT_EQ(m.DaRicalcolare.size(), 5);
    EXPECT_LE(andate, std::int64_t(n) / 10 + 2 * m.DaRicalcolare.size()) << andate;
    std::cout << "andate e ritorni per " << n << " dichiarazioni: " << andate << std::endl;
}

// The states of many (quadro, taxpayer) recomputed together are those the
// quadro-by-quadro recomputation gives, in the order asked: a carried-over
// quadro kept, a taxpayer without a front page, a quadro without definition
// and the whole recomputation (quadro 0) among them, more taxpayers than
// one block, a row whose strings were never written.
TEST_P(DBStato, GliStatiDiMoltiContribuentiComeUnoAllaVolta) {
    constexpr int n = 130;
    QString conO(100, u'V');
    conO[6] = u'O';
    std::vector<std::pair<int, QString>> stati;
    for (int i = 0; i < n; ++i) {
        const QString cf = CodiceVerifica(i);
        Esegui(QStringLiteral("insert into frontespizio (key1, statosq, relazsq) values ('%1', %2, %3)")
                   .arg(cf, i % 4 == 0 ? QStringLiteral("null") : u'\'' + conO + u'\'',
                        i % 4 == 0 ? QStringLiteral("null") : u'\'' + QString(100, u'R') + u'\''));
        if (i % 2)
            Esegui(QStringLiteral("insert into quadro_5 (key1, newstatus) values ('%1', 'M')").arg(cf));
        if (i % 3)
            Esegui(QStringLiteral("insert into quadro_7 (key1, newstatus) values ('%1', 'MR')").arg(cf));
        stati.emplace_back(5, cf);
        stati.emplace_back(7, cf);
    }
    stati.emplace_back(5, QStringLiteral("NESSUNO"));
    stati.emplace_back(42, CodiceVerifica(3));
    stati.emplace_back(0, CodiceVerifica(4));
    stati.emplace_back(5, QString());
    stati.emplace_back(7, CodiceVerifica(1));
    const QString stringhe = QStringLiteral("select key1 || '|' || coalesce(statosq, '') || '|' || "
                                            "coalesce(relazsq, '') from frontespizio order by key1");
    const QStringList iniziali = Colonna(QStringLiteral(
        "select coalesce(statosq, '-') || '|' || coalesce(relazsq, '-') from frontespizio order by key1"));
    const QStringList chiavi = Colonna(QStringLiteral("select key1 from frontespizio order by key1"));
    const bool insieme = UpdateStatusSQInsieme(stati);
    const QStringList perBlocchi = Colonna(stringhe);
    for (qsizetype i = 0; i < chiavi.size(); ++i) {
        const QStringList s = iniziali[i].split(u'|');
        ASSERT_EQ(EseguiIstruzione(
                      QStringLiteral("update frontespizio set statosq = ?, relazsq = ? where key1 = ?"),
                      {s[0] == QStringLiteral("-") ? QVariant() : QVariant(s[0]),
                       s[1] == QStringLiteral("-") ? QVariant() : QVariant(s[1]), chiavi[i]}),
                  1);
    }
    bool unoAllaVolta = true;
    for (const auto& [id, cf] : stati)
        unoAllaVolta = UpdateStatusSQ(id, cf) && unoAllaVolta;
    EXPECT_EQ(perBlocchi, Colonna(stringhe));
    EXPECT_EQ(insieme, unoAllaVolta);
    EXPECT_FALSE(insieme);
    EXPECT_TRUE(UpdateStatusSQInsieme({{5, CodiceVerifica(2)}, {7, CodiceVerifica(2)}}));
    EXPECT_TRUE(UpdateStatusSQInsieme({}));
}

// On the server: one exchange for the letters, one for the strings and one
// for the writes of each block of taxpayers, where each quadro of each
// taxpayer took three.
TEST_P(DBStatoSulServer, GliStatiDiMoltiContribuentiPocheAndateERitorni) {
    constexpr int n = 200;
    std::vector<std::pair<int, QString>> stati;
    QStringList righe, righe5;
    for (int i = 0; i < n; ++i) {
        const QString cf = CodiceVerifica(i);
        righe << QStringLiteral("('%1')").arg(cf);
        righe5 << QStringLiteral("('%1', '%2')").arg(cf, i % 2 ? QStringLiteral("MR") : QStringLiteral("M"));
        stati.emplace_back(5, cf);
        stati.emplace_back(7, cf);
    }
    Esegui(QStringLiteral("insert into frontespizio (key1) values ") + righe.join(QStringLiteral(", ")));
    Esegui(QStringLiteral("insert into quadro_5 (key1, newstatus) values ") +
           righe5.join(QStringLiteral(", ")));
    TProxyLatenza relay(m_params.Porta, std::chrono::microseconds(0));
    const int porta = relay.Avvia();
    ASSERT_GT(porta, 0);
    TDBParams viaRelay = m_params;
    viaRelay.Porta = porta;
    ChiudiSessione();
    UniDB = CreaConnessioneSQLServer(viaRelay);
    ASSERT_TRUE(UniDB && ConnettiDatabase(viaRelay.Database));
    const std::int64_t prima = relay.Andate();
    const bool riuscita = UpdateStatusSQInsieme(stati);
    const std::int64_t andate = relay.Andate() - prima;
    ChiudiSessione();
    relay.Ferma();
    UniDB = CreaConnessioneSQLServer(m_params);
    ASSERT_TRUE(UniDB && ConnettiDatabase(m_params.Database));
    EXPECT_TRUE(riuscita);
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from frontespizio where statosq like 'VVVVR%' and "
                                     "username = 'utente1'")),
              QStringList{QString::number(n / 2)});
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from frontespizio where statosq like 'VVVVC%'")),
              QStringList{QString::number(n / 2)});
    EXPECT_LE(andate, std::int64_t(n) / 10) << andate;
    std::cout << "andate e ritorni per " << n << " contribuenti: " << andate << std::endl;
}
