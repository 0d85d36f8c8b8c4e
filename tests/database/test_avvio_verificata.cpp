// The verification stamp of a return ("Dichiarazione verificata"), on
// SQLite and on a real PostgreSQL server: like the last-change stamp, the
// server's clock (here a server whose zone is far from this workstation's)
// and the name the user is shown by.

#include "FixtureAvvio.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBTabelle.h"
#include "database/LibStatoCompilazione.h"
#include "framework/LibPrgConf.h"

#include <QDateTime>

#include <functional>

namespace {

class DBVerificata : public DBAvvio {
protected:
    void SetUp() override {
        DBAvvio::SetUp();
        if (HasFatalFailure()) return;
        Definizione(3, QStringLiteral("frontespizio"),
                    {QStringLiteral("key1=A16"), QStringLiteral("key20=A1"), QStringLiteral("key21=A20"),
                     QStringLiteral("key22=A30"), QStringLiteral("statosq=A100"),
                     QStringLiteral("relazsq=A100"), QStringLiteral("ultmoddate=A12"),
                     QStringLiteral("username=A30")});
        ASSERT_TRUE(CreaTabelleDiPartenza(false, {}));
        PrgConf.SelDich.IdRes = 3;
        Esegui(QStringLiteral("insert into frontespizio (key1) values ('CF1')"));
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, DBVerificata, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

} // namespace

TEST_P(DBVerificata, LaVerificaHaLOraDelServerEIlNomeMostratoDellUtente) {
    PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = QStringLiteral("  Anna Rossi ");
    const QString zona = QStringLiteral("Pacific/Kiritimati");
    if (IsPostgres()) {
        ASSERT_TRUE(
            UniDB->EseguiSQL(QStringLiteral("set time zone '") + zona + u'\'', QStringLiteral("test"), true));
    }
    // The server's now, in the zone it stamps with; SQLite's file lives on
    // this computer, whose clock is its server's.
    const auto oraServer = [&] {
        if (!IsPostgres()) return QDateTime::currentDateTime();
        const QStringList r = Colonna(QStringLiteral("select to_char(now() at time zone '") + zona +
                                      QStringLiteral("', 'DD/MM/YYYY HH24:MI:SS')"));
        return QDateTime::fromString(r.value(0), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    };
    // The one statement of the common case, and the steps one by one.
    const std::vector<std::pair<const char*, std::function<bool()>>> vie{
        {"verifica", [] { return VerificaDichiarazione(QStringLiteral("CF1")) == evVerificata; }},
        {"passo per passo", [] { return SetDichiarazioneVerificata(QStringLiteral("CF1"), true, true); }},
    };
    for (const auto& [via, verifica] : vie) {
        SCOPED_TRACE(via);
        Esegui(QStringLiteral("update frontespizio set key20 = '', key21 = '', key22 = ''"));
        ASSERT_TRUE(verifica());
        const QDateTime adesso = oraServer();
        ASSERT_TRUE(adesso.isValid());
        bool verificata = false;
        QString data, utente;
        ASSERT_TRUE(GetInfoDichiarazioneVerificata(QStringLiteral("CF1"), verificata, data, utente));
        EXPECT_TRUE(verificata);
        const QDateTime stamp = QDateTime::fromString(data, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        ASSERT_TRUE(stamp.isValid()) << data.toStdString();
        EXPECT_LE(std::abs(stamp.secsTo(adesso)), 120)
            << data.toStdString() << " / " << adesso.toString().toStdString();
        EXPECT_EQ(utente, QStringLiteral("Anna Rossi"));
    }
    // Taken off, the stamp goes with the flag.
    ASSERT_TRUE(SetDichiarazioneVerificata(QStringLiteral("CF1"), false, true));
    EXPECT_EQ(Colonna(QStringLiteral("select coalesce(key21, '') || '|' || coalesce(key22, '') from "
                                     "frontespizio")),
              QStringList{QStringLiteral("|")});
}
