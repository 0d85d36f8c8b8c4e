// The settings stored in the data database: the four scopes, the save that
// asks for its lock only when something changed, the first settings of a new
// year, the workstation's own, on SQLite and on a real PostgreSQL server.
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

// Settings

TEST_P(DBAvvio, GiorniBackupSottoSetteDiventaSette) {
    ASSERT_TRUE(CreaTabellaImpostazioni());
    struct TCaso {
        int Scritto;
        int Letto;
    };
    for (const TCaso c : {TCaso{3, 7}, TCaso{20, 20}}) {
        ASSERT_TRUE(ScriviImpostazione(siGlobale, QStringLiteral("GiorniBackup"), c.Scritto));
        ASSERT_TRUE(CaricaImpostazioni());
        EXPECT_EQ(PrgConf.Impostazioni.Globale.GiorniBackup, c.Letto);
    }
}

TEST_P(DBAvvio, LeImpostazioniSalvateSiRileggonoNeiQuattroAmbiti) {
    ASSERT_TRUE(CreaTabellaImpostazioni());
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_TRUE(PrgConf.Impostazioni.Globale.CheckUpgradeOnStart);
    EXPECT_EQ(PrgConf.Impostazioni.Applicazione.F24.GiorniDaConsiderare, 365);
    PrgConf.Impostazioni.Globale.BackupUscita = true;
    PrgConf.Impostazioni.Utente.CurrentSkin = 4;
    PrgConf.Impostazioni.Applicazione.F24.AbilitaLog = true;
    PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF = QStringLiteral("RSSMRA80A01H501U");
    PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti.clear();
    for (int i = 1; i <= 31; ++i)
        PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti.push_back(
            QStringLiteral("doc%1*a*b*c").arg(i));
    ASSERT_TRUE(SalvaImpostazioni());
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from tbl_impostazioni_2025 where identificativo like "
                                     "'DocumentiRecenti%'")),
              QStringList{QStringLiteral("30")});
    AzzeraPrgConf();
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.UserName = QStringLiteral("utente1");
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_TRUE(PrgConf.Impostazioni.Globale.BackupUscita);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 4);
    EXPECT_TRUE(PrgConf.Impostazioni.Applicazione.F24.AbilitaLog);
    EXPECT_EQ(PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF, QStringLiteral("RSSMRA80A01H501U"));
    EXPECT_EQ(PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti.size(), 30u);
    // Another user of the same program does not see this user's settings.
    PrgConf.AppInfo.UserName = QStringLiteral("utente2");
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 0);
    EXPECT_TRUE(PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF.isEmpty());
    EXPECT_TRUE(PrgConf.Impostazioni.Globale.BackupUscita);
}

// A save reads the rows stored under its lock and then writes every value
// in one go: the rows are the ones an update of each value, followed by an
// insert when it found none, leaves. Rows another workstation wrote after
// this one read the settings are updated, even written with other capitals,
// never doubled; another user's rows are not touched; a recent document gone
// from the list goes from the table.
TEST_P(DBAvvio, UnSalvataggioAggiornaLeRigheTrovateEAggiungeLeAltre) {
    ASSERT_TRUE(CreaTabellaImpostazioni());
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.UserName = QStringLiteral("utente1");
    ASSERT_TRUE(CaricaImpostazioni());
    PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti = {
        QStringLiteral("CF1*A*B*01/01/2025 10:00:00"), QStringLiteral("CF2*C*D*02/01/2025 10:00:00")};
    ASSERT_TRUE(SalvaImpostazioni());
    const QString inserisci = QStringLiteral("insert into tbl_impostazioni_2025 (key1, key2, applicazione, "
                                             "utente, identificativo, valore) values (?, ?, ?, ?, ?, ?)");
    // Another workstation, after this one read the settings.
    ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("delete from tbl_impostazioni_2025 where identificativo in "
                                                "('BackupUscita', 'Skin', 'F24_AbilitaLog')"),
                                 QStringLiteral("test"), true));
    for (const QVariantList& riga :
         {QVariantList{QStringLiteral("GLOBALE"), 2025, QString(), QString(), QStringLiteral("BACKUPUSCITA"),
                       QStringLiteral("False")},
          QVariantList{QStringLiteral("utente"), 2025, QString(), QStringLiteral("UTENTE1"),
                       QStringLiteral("skin"), QStringLiteral("3")},
          QVariantList{QStringLiteral("utente"), 2025, QString(), QStringLiteral("altro"),
                       QStringLiteral("Skin"), QStringLiteral("9")}})
        ASSERT_EQ(EseguiIstruzione(inserisci, riga), 1);
    PrgConf.Impostazioni.Globale.BackupUscita = true;
    PrgConf.Impostazioni.Utente.CurrentSkin = 4;
    PrgConf.Impostazioni.Applicazione.F24.AbilitaLog = true;
    PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti.pop_back();
    ASSERT_TRUE(SalvaImpostazioni());
    QStringList scritte = Colonna(
        QStringLiteral("select key1 || '|' || coalesce(utente, '') || '|' || identificativo || '|' || valore "
                       "from tbl_impostazioni_2025 where lower(identificativo) in ('backupuscita', 'skin', "
                       "'f24_abilitalog')"));
    scritte.sort();
    EXPECT_EQ(scritte,
              (QStringList{QStringLiteral("GLOBALE||BACKUPUSCITA|True"),
                           QStringLiteral("applicazione||F24_AbilitaLog|True"),
                           QStringLiteral("utente|UTENTE1|skin|4"), QStringLiteral("utente|altro|Skin|9")}));
    EXPECT_EQ(Colonna(QStringLiteral("select identificativo from tbl_impostazioni_2025 where identificativo "
                                     "like 'DocumentiRecenti%'")),
              QStringList{QStringLiteral("DocumentiRecenti1")});
    // One row for every setting of this program and user.
    EXPECT_TRUE(Colonna(QStringLiteral("select lower(key1 || '|' || coalesce(applicazione, '') || '|' || "
                                       "coalesce(utente, '') || '|' || identificativo) from "
                                       "tbl_impostazioni_2025 group by 1 having count(*) > 1"))
                    .isEmpty());
    // Read back, the values are the ones saved.
    PrgConf.Impostazioni.Globale.BackupUscita = false;
    PrgConf.Impostazioni.Utente.CurrentSkin = 0;
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_TRUE(PrgConf.Impostazioni.Globale.BackupUscita);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 4);
}

namespace {
// A lock manager that counts the locks asked for and refuses them when told to.
class TLockContati : public TGestoreLockTabelle {
public:
    bool Rifiuta = false;
    int Richiesti = 0;
    bool LockNomeTabella(const QString&, const QString&, bool) override {
        ++Richiesti;
        return !Rifiuta;
    }
    bool UnlockNomeTabella(const QString&) override { return true; }
};
} // namespace

// A save with nothing new to write asks for no lock on the settings (another
// workstation may be holding it) and succeeds; a changed value, or a recent
// document gone, takes the lock and is written, or is left for the next save
// when the lock is refused.
TEST_P(DBAvvio, UnSalvataggioSenzaNovitaNonChiedeIlLock) {
    ASSERT_TRUE(CreaTabellaImpostazioni());
    ASSERT_TRUE(CaricaImpostazioni());
    PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti = {
        QStringLiteral("CF1*A*B*01/01/2025 10:00:00"), QStringLiteral("CF2*C*D*02/01/2025 10:00:00")};
    ASSERT_TRUE(SalvaImpostazioni());
    TLockContati lock;
    struct TRipristino {
        TGestoreLockTabelle* Prima = GetGestoreLockTabelle();
        ~TRipristino() { ImpostaGestoreLockTabelle(Prima); }
    } ripristino;
    ImpostaGestoreLockTabelle(&lock);
    const auto skin = [this] {
        return Colonna(
            QStringLiteral("select valore from tbl_impostazioni_2025 where identificativo = 'Skin'"));
    };
    const auto recenti = [this] {
        return Colonna(QStringLiteral("select count(*) from tbl_impostazioni_2025 where identificativo like "
                                      "'DocumentiRecenti%'"));
    };
    struct TPasso {
        const char* Cosa;
        std::function<void()> Cambia;
        bool Rifiuta;
        bool Esito;
        int Lock;
        QString Skin;
        QString Recenti;
    };
    const TPasso passi[] = {
        {"niente di nuovo", [] {}, true, true, 0, QStringLiteral("0"), QStringLiteral("2")},
        {"tema cambiato, lock rifiutato", [] { PrgConf.Impostazioni.Utente.CurrentSkin = 7; }, true, false, 1,
         QStringLiteral("0"), QStringLiteral("2")},
        {"tema cambiato", [] {}, false, true, 1, QStringLiteral("7"), QStringLiteral("2")},
        {"di nuovo niente", [] {}, true, true, 0, QStringLiteral("7"), QStringLiteral("2")},
        {"documento recente tolto",
         [] { PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti.pop_back(); }, false, true, 1,
         QStringLiteral("7"), QStringLiteral("1")},
    };
    for (const TPasso& p : passi) {
        SCOPED_TRACE(p.Cosa);
        p.Cambia();
        lock.Rifiuta = p.Rifiuta;
        lock.Richiesti = 0;
        EXPECT_EQ(SalvaImpostazioni(), p.Esito);
        EXPECT_EQ(lock.Richiesti, p.Lock);
        EXPECT_EQ(skin(), QStringList{p.Skin});
        EXPECT_EQ(recenti(), QStringList{p.Recenti});
    }
}

TEST_P(DBAvvio, LePrimeImpostazioniDelNuovoAnnoVengonoDaQuelleDellAnnoPrecedente) {
    ASSERT_TRUE(CreaTabellaImpostazioni());
    Esegui(QStringLiteral("create table tbl_impostazioni_2024 as select * from tbl_impostazioni_2025"));
    Esegui(
        QStringLiteral("insert into tbl_impostazioni_2024 (key1, key2, applicazione, utente, identificativo, "
                       "valore) values ('applicazione_utente', 2024, 'IVA', 'utente1', 'RicordaInfoBackup', "
                       "'False')"));
    Esegui(QStringLiteral(
        "insert into tbl_impostazioni_2024 (key1, key2, applicazione, utente, identificativo, "
        "valore) values ('applicazione_utente', 2024, 'IVA', 'utente1', 'UltimoCF', 'CF2024')"));
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_EQ(PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF, QStringLiteral("CF2024"));
    EXPECT_TRUE(PrgConf.Impostazioni.ApplicazioneUtente.RicordaInfoBackup);
    EXPECT_EQ(Colonna(QStringLiteral("select distinct key2 from tbl_impostazioni_2025")),
              QStringList{QStringLiteral("2025")});
}

TEST_P(DBAvvio, NonRicordarmeloPiuValeSoloPerQuestaPostazione) {
    // Two workstations under the same system account share the database: a
    // reminder silenced on one still reaches the other.
    ASSERT_TRUE(CreaTabellaImpostazioni());
    const QString computer = PrgConf.AppInfo.NomeComputer;
    PrgConf.AppInfo.NomeComputer = QStringLiteral("POSTAZIONE-A");
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_TRUE(PrgConf.Impostazioni.ApplicazioneUtente.RicordaInfoBackup);
    PrgConf.Impostazioni.ApplicazioneUtente.RicordaInfoBackup = false;
    ASSERT_TRUE(SalvaImpostazioni());
    PrgConf.AppInfo.NomeComputer = QStringLiteral("POSTAZIONE-B");
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_TRUE(PrgConf.Impostazioni.ApplicazioneUtente.RicordaInfoBackup);
    PrgConf.AppInfo.NomeComputer = QStringLiteral("POSTAZIONE-A");
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_FALSE(PrgConf.Impostazioni.ApplicazioneUtente.RicordaInfoBackup);
    PrgConf.AppInfo.NomeComputer = computer;
}

TEST_P(DBAvvio, IlNomeMostratoAlleAltrePostazioniValePerQuestaPostazione) {
    // Two workstations under one system account each keep the name they
    // announce; a name stored under the account alone before is what a
    // workstation without its own still shows.
    ASSERT_TRUE(CreaTabellaImpostazioni());
    const QString computer = PrgConf.AppInfo.NomeComputer;
    PrgConf.AppInfo.NomeComputer = QString();
    ASSERT_TRUE(CaricaImpostazioni());
    PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = QStringLiteral("Carla Neri");
    ASSERT_TRUE(SalvaImpostazioni());
    ASSERT_EQ(Colonna(QStringLiteral("select valore from tbl_impostazioni_2025 where identificativo = "
                                     "'AccountUsername'")),
              QStringList{QStringLiteral("Carla Neri")});
    struct TPasso {
        const char* Computer;
        const char* Scrive; // nullptr: only reads
        const char* Legge;
    };
    const TPasso passi[] = {
        {"POSTAZIONE-A", nullptr, "Carla Neri"},
        {"POSTAZIONE-A", "Anna Rossi", "Anna Rossi"},
        {"POSTAZIONE-B", nullptr, "Carla Neri"},
        {"POSTAZIONE-B", "Bruno Verdi", "Bruno Verdi"},
        {"POSTAZIONE-A", nullptr, "Anna Rossi"},
        {"POSTAZIONE-C", nullptr, "Carla Neri"},
        {"POSTAZIONE-B", "", ""},
        {"POSTAZIONE-A", nullptr, "Anna Rossi"},
        {"POSTAZIONE-B", nullptr, ""},
    };
    for (const TPasso& p : passi) {
        SCOPED_TRACE(std::string(p.Computer) + " " + (p.Scrive ? p.Scrive : "-"));
        PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = QStringLiteral("<non letto>");
        PrgConf.AppInfo.NomeComputer = QString::fromLatin1(p.Computer);
        ASSERT_TRUE(CaricaImpostazioni());
        if (p.Scrive) {
            PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = QString::fromUtf8(p.Scrive);
            ASSERT_TRUE(SalvaImpostazioni());
            PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = QStringLiteral("<non letto>");
            ASSERT_TRUE(CaricaImpostazioni());
        }
        EXPECT_EQ(PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount, QString::fromUtf8(p.Legge));
    }
    // The row stored under the account alone is never written over.
    EXPECT_EQ(Colonna(QStringLiteral("select valore from tbl_impostazioni_2025 where identificativo = "
                                     "'AccountUsername'")),
              QStringList{QStringLiteral("Carla Neri")});
    PrgConf.AppInfo.NomeComputer = computer;
}
