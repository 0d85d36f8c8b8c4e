// The compilation status of the returns, on SQLite and on a real PostgreSQL
// server.
#include "FixtureAvvio.h"

#include "database/LibDBIstruzioni.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBSistema.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBTabelle.h"
#include "database/LibImpostazioni.h"
#include "database/LibStatoCompilazione.h"
#include "database/LibTraceLog.h"
#include "database/LibVersioni.h"
#include "framework/Cp1252.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"
#include "support/FileProva.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <vector>

// Compilation status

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
