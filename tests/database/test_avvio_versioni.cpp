// Versions of the program, workstations and the trace log, on SQLite and on
// a real PostgreSQL server.
#include "FixtureAvvio.h"

#include "database/LibDBGanci.h"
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

// Versions, workstations, trace log

TEST_P(DBAvvio, UnaVersionePrecedenteVieneRifiutataConIlMessaggio) {
    ASSERT_TRUE(CreaTabellaVersioneApplicazione());
    ASSERT_TRUE(VerificaVersioneApplicazione()); // first run: the row is written
    EXPECT_EQ(Colonna(QStringLiteral("select build from tbl_app_version")),
              QStringList{QStringLiteral("37.1.0.5")});
    struct TCaso {
        const char* Build;
        bool Esito;
        const char* Memorizzata;
    };
    const TCaso casi[] = {
        {"37.1.0.9", true, "37.1.0.5"},  // only three parts count: equal, no write
        {"37.0.9.9", false, "37.1.0.5"}, // older: refused, row unchanged
        {"37.2.0.0", true, "37.2.0.0"},  // newer: recorded
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Build);
        PrgConf.AppInfo.Build = QString::fromLatin1(c.Build);
        const size_t messaggi = Messaggi();
        EXPECT_EQ(VerificaVersioneApplicazione(), c.Esito);
        EXPECT_EQ(Colonna(QStringLiteral("select build from tbl_app_version")),
                  QStringList{QString::fromLatin1(c.Memorizzata)});
        EXPECT_EQ(Messaggi(), messaggi + (c.Esito ? 0 : 1));
    }
    const QString testo = m_ui->Port().Richieste.at(0).Richiesta.Testo;
    EXPECT_TRUE(testo.contains(QStringLiteral("precedente all'ultima installata.")));
    EXPECT_TRUE(testo.contains(QStringLiteral("Ultima versione installata: 37.1.0.5")));
    EXPECT_TRUE(testo.contains(QStringLiteral("Nome computer: postazione1")));
    EXPECT_EQ(ConfrontaVersioni(QStringLiteral("37.0.0.1087"), QStringLiteral("37.0.0.1090")), 1);
    EXPECT_EQ(ConfrontaVersioni(QStringLiteral("37.0.9"), QStringLiteral("37.1")), 0);
    // A build compares every part: the fourth, and a missing one as 0.
    EXPECT_EQ(ConfrontaBuild(QStringLiteral("37.0.0.1087"), QStringLiteral("37.0.0.1090")), 0);
    EXPECT_EQ(ConfrontaBuild(QStringLiteral("37.0.0.1090"), QStringLiteral("37.0.0.1087")), 2);
    EXPECT_EQ(ConfrontaBuild(QStringLiteral("37.1"), QStringLiteral("37.1.0.0")), 1);
    EXPECT_EQ(GetIdApplicazione(QStringLiteral("iva")), 4);
    EXPECT_EQ(GetIdApplicazione(QStringLiteral("XYZ")), 0);
    EXPECT_EQ(GetIdApplicazioneCaf(QStringLiteral("IVA")), 3304);
    EXPECT_EQ(GetNomeFileDaURL(QStringLiteral("a/b/c.txt")), QStringLiteral("c.txt"));
    EXPECT_EQ(GetNomeFileDaURL(QStringLiteral("c.txt")), QStringLiteral("c.txt"));
}

TEST_P(DBAvvio, UnaNuovaPostazioneAggiungeUnaRigaConIndiceUgualeAllUltimaModifica) {
    EXPECT_FALSE(AggiornaInfoPC()); // no table: nothing written, not a success
    ASSERT_TRUE(CreaTabellaInfoPC());
    ASSERT_TRUE(AggiornaInfoPC());
    TRecordInfoPC r;
    bool trovato = false;
    ASSERT_TRUE(LeggiInfoPC(QStringLiteral("postazione1"), r, trovato));
    ASSERT_TRUE(trovato);
    EXPECT_EQ(r.Indice, r.DataUltMod);
    EXPECT_EQ(r.Versione, QStringLiteral("1"));
    EXPECT_EQ(r.Info.count(u'*'), 2);
    ASSERT_TRUE(AggiornaInfoPC());
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from tbl_info_pc")), QStringList{QStringLiteral("1")});
}

// At the start this workstation's row is read in the message of the
// application's version; the start's update of the row at its end takes that
// answer without a statement of its own, unless the program wrote anything
// in between. The answer serves once: a later read asks the server. (SQLite
// keeps no catalogue for the start, and reads each time: no network between.)
TEST_P(DBAvvio, LaRigaDellaPostazioneArrivaConLaVersioneSeNienteECambiato) {
    ASSERT_TRUE(CreaTabellaVersioneApplicazione());
    ASSERT_TRUE(VerificaVersioneApplicazione());
    ASSERT_TRUE(CreaTabellaInfoPC());
    ASSERT_TRUE(AggiornaInfoPC());
    struct TRipristino {
        std::function<void(TUniDB*)> Gancio = GanciSessione().PrimaDiUnIstruzione;
        ~TRipristino() {
            GanciSessione().PrimaDiUnIstruzione = Gancio;
            UniDB->TieniCatalogo(false);
        }
    } ripristino;
    int istruzioni = 0;
    GanciSessione().PrimaDiUnIstruzione = [&](TUniDB* s) {
        ++istruzioni;
        if (ripristino.Gancio) ripristino.Gancio(s);
    };
    const auto info = [] {
        TRecordInfoPC r;
        bool trovato = false;
        EXPECT_TRUE(LeggiInfoPC(QStringLiteral("postazione1"), r, trovato));
        EXPECT_TRUE(trovato);
        return r.Info;
    };
    const QString letta = info();
    struct TCaso {
        const char* Nome;
        const char* InMezzo; // a statement of the program between the two reads
        bool Letta;          // the read at the end asks the server
    } casi[] = {{"NienteInMezzo", nullptr, false},
                {"ScritturaInMezzo", "update tbl_info_pc set info = 'cambiata'", true}};
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        UniDB->TieniCatalogo(true);
        const bool conCatalogo = UniDB->TurnoCatalogo() != 0;
        ASSERT_TRUE(VerificaVersioneApplicazione());
        if (c.InMezzo) Esegui(QString::fromLatin1(c.InMezzo));
        istruzioni = 0;
        EXPECT_EQ(info(), c.InMezzo ? QStringLiteral("cambiata") : letta);
        EXPECT_EQ(istruzioni, c.Letta || !conCatalogo ? 1 : 0);
        istruzioni = 0;
        info();
        EXPECT_EQ(istruzioni, 1);
        UniDB->TieniCatalogo(false);
    }
}

TEST_P(DBAvvio, IlTraceLogTieneUnaRigaPerIdentificativo) {
    Definizione(ID_RES_TRACE, QStringLiteral("tbl_trace"),
                {QStringLiteral("key1=A100"), QStringLiteral("descriz=M")});
    ASSERT_TRUE(CreaTabelleSpeciali());
    EXPECT_EQ(LeggiTraceLog(QStringLiteral("ImportaDati_x")), QString());
    EXPECT_FALSE(EsisteTraceLog(QStringLiteral("ImportaDati_x")));
    ASSERT_TRUE(ScriviTraceLog(QStringLiteral("ImportaDati_x"), QStringLiteral("uno")));
    ASSERT_TRUE(ScriviTraceLog(QStringLiteral("ImportaDati_x"), QStringLiteral("due")));
    EXPECT_EQ(LeggiTraceLog(QStringLiteral("ImportaDati_x")), QStringLiteral("due"));
    EXPECT_TRUE(EsisteTraceLog(QStringLiteral("ImportaDati_x")));
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from tbl_trace")), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(IsIdResFuoriQuadri(0));
    EXPECT_FALSE(IsIdResFuoriQuadri(99));
    EXPECT_TRUE(IsIdResFuoriQuadri(100));
    EXPECT_FALSE(IsIdResFuoriQuadri(-1));
    for (int i = 0; i < 50; ++i) {
        const QString id = GeneraIdTerreno();
        ASSERT_EQ(id.size(), 9);
        ASSERT_TRUE(id.startsWith(QStringLiteral("TE")));
        ASSERT_FALSE(id.contains(u'9'));
    }
    EXPECT_TRUE(GetFileIstruzioniPdf(0).isEmpty());
}
