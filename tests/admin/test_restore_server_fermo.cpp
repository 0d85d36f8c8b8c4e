// A restore from a backup the program made itself, while the server stops
// answering (its processes frozen: the kernel still acknowledges what is
// sent, so neither keep-alives nor the socket's time-out ever fire). The
// user is asked "Il server non risponde" within the bound; "Annulla" ends
// the restore with the database either as it was or wholly restored, never
// half, and the program closes within seconds while the server is still
// silent: in this process, and in another workstation's program whose
// process must end. On a private cluster: freezing reaches every session it
// serves.

#include "FixtureAdmin.h"

#include "admin/LibBackupDatabase.h"
#include "database/LibDB.h"
#include "database/LibDBBackupPostgreSQL.h"
#include "database/LibDBLimiteRisposta.h"
#include "database/LibDBServizi.h"
#include "database/LibDBSistema.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "database/LibVersioni.h"
#include "framework/LibPrgConf.h"
#include "support/DatabaseProva.h"
#include "support/FinestreProva.h"
#include "support/IstruzioniProva.h"
#include "support/ServerFermo.h"
#include "support/ServerPostgresTest.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace {

// Where the restore is when the server stops answering.
enum class TPunto {
    Verifica,     // the backup file being checked, before the restore's connection
    Connessione,  // the restore's own connection about to open
    Sostituzione, // the old tables being dropped, nothing confirmed yet
    Conferma,     // the commit sent
};

class RipristinoServerFermo : public AdminDB {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(TServerPostgresTest::Istanza().AvviaPrivato())
            << TServerPostgresTest::Istanza().Errore().toStdString();
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AdminDB::SetUp());
        // As at the program's start: the version table names this build.
        PrgConf.AppInfo.Build = QStringLiteral("25.1.0");
        ASSERT_NO_FATAL_FAILURE(CreaTabelleSistemaDiProva());
        ASSERT_TRUE(VerificaVersioneApplicazione());
    }

    void TearDown() override {
        PrimaDellaConfermaRipristino = nullptr;
        PrimaDellaConnessioneRipristino = nullptr;
        m_fermo.reset();
        MostraMessaggiSeFallito();
        AdminDB::TearDown();
    }

    // What the data database holds, read by the server's administrator.
    QString ImprontaSulServer() {
        QStringList righe;
        EXPECT_TRUE(TServerPostgresTest::Istanza().EseguiComeAmministratore(
            QStringLiteral("select count(*) || '|' || coalesce(sum(importo), 0) || '|' || "
                           "coalesce(min(cognome), '') from ") +
                m_schema + QStringLiteral(".contribuenti"),
            TServerPostgresTest::NomeDatabase(), &righe))
            << TServerPostgresTest::Istanza().Errore().toStdString();
        return righe.value(0);
    }

    QString Testi() const {
        QStringList t;
        for (const auto& r : m_ui->Port().Richieste)
            t << r.Richiesta.Testo + u' ' + r.Richiesta.TestoEspanso;
        return t.join(QStringLiteral(" | "));
    }

    // Today's daily backup, made by the program, and the data changed after
    // it; backend: this session's, whose server is the one to freeze.
    void PreparaBackup(QString& file, qint64& backend) {
        QStringList salvati;
        ASSERT_TRUE(EseguiBackupGiornaliero(0, &salvati));
        file = FileBackup(QStringLiteral("dati_backup"),
                          QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
        ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        m_ripristinata = Impronta();
        Esegui(QStringLiteral("delete from contribuenti where importo = 100"));
        Esegui(QStringLiteral("insert into contribuenti values ('BNCLRA90C03L219Y', 'Bianchi', 7)"));
        m_prima = Impronta();
        ASSERT_NE(m_prima, m_ripristinata);
        m_schema = ColonnaProva(QStringLiteral("select current_schema()")).value(0);
        backend = ColonnaProva(QStringLiteral("select pg_backend_pid()")).value(0).toLongLong();
        ASSERT_GT(backend, 0);
    }

    // Today's daily backup, made by the program; the data changed after it;
    // the restore of it chosen as the user does, the server frozen at the
    // given step and "Annulla" at every question about it. Then the program
    // closes while the server is still frozen. riprova: "Riprova" at the
    // first question about the server instead, and the server let go on
    // once it came.
    void RipristinaColServerFermo(TPunto punto, bool riprova = false) {
        QString file;
        qint64 backend = 0;
        ASSERT_NO_FATAL_FAILURE(PreparaBackup(file, backend));
        const auto ferma = [this, backend] {
            // Once: a server let go on after "Riprova" stays so.
            if (m_dalFermo.isValid()) return;
            m_fermo = std::make_unique<TServerFermo>(backend);
            m_dalFermo.start();
        };

        // Go on, no backup first, past the other connections; then
        // "Annulla" at every question.
        m_ui->Port().PremiBottone(0);
        m_ui->Port().PremiBottone(1);
        if (GetListaUtentiConnessi().size() > 1) m_ui->Port().PremiBottone(0);
        if (riprova) m_ui->Port().PremiBottone(0);
        for (int i = 0; i < 10; ++i)
            m_ui->Port().PremiBottone(1);
        ScegliFile(file);
        // The step the progress window shows, looked at whenever the
        // restore lets the window turn.
        QTimer passo;
        QObject::connect(&passo, &QTimer::timeout, [&] {
            if (riprova && m_fermo && Testi().contains(QStringLiteral("Il server non risponde da "))) {
                m_finito = m_dalFermo.elapsed();
                m_fermo.reset();
            }
            if (punto != TPunto::Sostituzione && punto != TPunto::Verifica) return;
            const QString atteso = punto == TPunto::Verifica ? QStringLiteral("Verifica file di backup")
                                                             : QStringLiteral("Sostituzione database");
            for (QWidget* w : FinestreVisibili(QStringLiteral("BackupForm")))
                if (Controllo<QLabel>(w, QStringLiteral("LabelPasso"))->text().startsWith(atteso)) ferma();
        });
        passo.start(0);
        if (punto == TPunto::Conferma) PrimaDellaConfermaRipristino = ferma;
        if (punto == TPunto::Connessione) PrimaDellaConnessioneRipristino = ferma;
        RestoreDatabaseDaBackup();
        passo.stop();
        PrimaDellaConfermaRipristino = nullptr;
        PrimaDellaConnessioneRipristino = nullptr;
        ASSERT_TRUE(m_dalFermo.isValid()) << "il server non è stato fermato";
        if (riprova) return;
        ASSERT_TRUE(m_fermo) << "il server non è più fermo";
        m_finito = m_dalFermo.elapsed();

        QElapsedTimer chiusura;
        chiusura.start();
        FreeLocks();
        ChiudiConnessioneSQLServer(UniDB);
        m_chiuso = chiusura.elapsed();
        m_fermo.reset();
    }

    // The restore's own outage window; the session's, for a statement of
    // the session (sessione).
    void ControllaAvviso(bool sessione = false) {
        const TRichiestaUi* avviso = nullptr;
        for (const auto& r : m_ui->Port().Richieste)
            if (!avviso && r.Richiesta.Tipo == TTipoRichiesta::Domanda &&
                r.Richiesta.Testo.startsWith(QStringLiteral("Il server non risponde da ")) &&
                r.Richiesta.Testo.contains(sessione ? QStringLiteral("l'operazione in corso")
                                                    : QStringLiteral("il ripristino")))
                avviso = &r.Richiesta;
        ASSERT_NE(avviso, nullptr) << Testi().toStdString();
        ASSERT_EQ(avviso->Bottoni.size(), 2u);
        EXPECT_EQ(avviso->Bottoni[0].Caption, "Riprova");
        EXPECT_EQ(avviso->Bottoni[1].Caption, "Annulla");
    }

    // The restore chosen in another workstation's program, a process of its
    // own (ripristino_helper), whose server is frozen at the step named:
    // "Annulla" at the outage question, every other message read, and the
    // program closed as soon as the restore command returned. m_finito: from
    // the freeze to the question; m_chiuso: from "Annulla" to the end of the
    // process; m_testi: every message it showed.
    void RipristinaInAltroProcesso(const QString& passo) {
        QString file;
        qint64 backend = 0;
        ASSERT_NO_FATAL_FAILURE(PreparaBackup(file, backend));
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(IVA_RIPRISTINO_HELPER),
                ArgomentiConnessione(m_params)
                    << QStringLiteral("utente=anna") << QStringLiteral("computer=PC-ANNA")
                    << QStringLiteral("account=a.rossi") << QStringLiteral("file=") + file
                    << QStringLiteral("ferma=") + passo);
        ASSERT_TRUE(p.waitForStarted(10000));
        const auto invia = [&p](const QByteArray& riga) {
            p.write(riga + '\n');
            p.waitForBytesWritten(1000);
        };
        QElapsedTimer chiusura;
        QElapsedTimer tempo;
        tempo.start();
        QByteArray letto;
        while (p.state() != QProcess::NotRunning && tempo.elapsed() < 180000) {
            p.waitForReadyRead(20);
            letto += p.readAllStandardOutput();
            qsizetype fine;
            while ((fine = letto.indexOf('\n')) >= 0) {
                const QString riga = QString::fromUtf8(letto.left(fine)).trimmed();
                letto.remove(0, fine + 1);
                if (riga == QLatin1String("PRONTO")) invia("ripristina");
                if (riga == QLatin1String("FINE")) invia("esci");
                if (riga == QLatin1String("FERMA")) {
                    m_fermo = std::make_unique<TServerFermo>(backend);
                    m_dalFermo.start();
                    invia("fermato");
                }
                if (!riga.startsWith(QStringLiteral("M "))) continue;
                const qsizetype barra = riga.indexOf(u'|');
                const QStringList bottoni = riga.mid(2, barra - 2).split(u';');
                const QString testo =
                    riga.mid(barra + 1).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
                m_testi << QStringLiteral("[") + bottoni.join(u';') + QStringLiteral("] ") + testo;
                if (testo.startsWith(QStringLiteral("Il server non risponde da ")) &&
                    bottoni == QStringList{QStringLiteral("Riprova"), QStringLiteral("Annulla")}) {
                    if (!chiusura.isValid()) {
                        m_finito = m_dalFermo.isValid() ? m_dalFermo.elapsed() : -1;
                        chiusura.start();
                    }
                    invia(QByteArray::number(ID_PRIMO_BOTTONE + 1));
                } else if (testo.startsWith(QStringLiteral("Attenzione tutti i dati")) ||
                           testo.startsWith(QStringLiteral("Attenzione: sono presenti altre connessioni"))) {
                    invia(QByteArray::number(ID_PRIMO_BOTTONE));
                } else if (bottoni == QStringList{QStringLiteral("OK")}) {
                    invia(QByteArray::number(ID_OK));
                } else {
                    // No backup first; no to anything else.
                    invia(QByteArray::number(ID_PRIMO_BOTTONE + 1));
                }
            }
        }
        const bool finito = p.state() == QProcess::NotRunning || p.waitForFinished(1000);
        m_chiuso = chiusura.isValid() ? chiusura.elapsed() : -1;
        if (!finito) {
            p.kill();
            p.waitForFinished(10000);
        }
        ASSERT_TRUE(finito) << Storia();
        ASSERT_TRUE(m_dalFermo.isValid()) << "il server non è stato fermato\n" << Storia();
        ASSERT_TRUE(m_fermo) << "il server non è più fermo";
        m_fermo.reset();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << Storia();
    }

    // Another workstation's program, a process of its own, restores while its
    // server freezes at a step. The outage question comes within the bound;
    // after "Annulla" the program closes, and its process ends within 5 s while
    // the server is still frozen. Nothing is half-restored: the database is as it
    // was, or, when the commit may have reached the server (incerto), the user is
    // told the outcome is unknown and it is one of the two whole states.
    void ControllaInAltroProcesso(const QString& passo, bool incerto) {
        ASSERT_NO_FATAL_FAILURE(RipristinaInAltroProcesso(passo));
        EXPECT_GE(m_finito, 0) << Storia();
        EXPECT_LT(m_finito, LimiteRispostaServer().count()) << Storia();
        EXPECT_LT(m_chiuso, 5000) << Storia();
        const QString testi = m_testi.join(u'\n');
        EXPECT_FALSE(testi.contains(QStringLiteral("server closed the connection"))) << Storia();
        const QString dopo = ImprontaSulServer();
        if (incerto) {
            EXPECT_TRUE(
                testi.contains(QStringLiteral("non è possibile sapere se il database è stato sostituito")))
                << Storia();
            EXPECT_TRUE(dopo == m_prima || dopo == m_ripristinata) << dopo.toStdString();
        } else {
            EXPECT_TRUE(testi.contains(QStringLiteral("si è rinunciato al ripristino"))) << Storia();
            EXPECT_EQ(dopo, m_prima) << Storia();
        }
    }

    std::string Storia() const { return m_testi.join(QStringLiteral("\n")).toStdString(); }

    std::unique_ptr<TServerFermo> m_fermo;
    QElapsedTimer m_dalFermo;
    QStringList m_testi;
    QString m_schema;
    QString m_prima;
    QString m_ripristinata;
    qint64 m_finito = 0;
    qint64 m_chiuso = 0;
};

INSTANTIATE_TEST_SUITE_P(Motori, RipristinoServerFermo, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

} // namespace

// Frozen before the restore is confirmed: the outage window within the
// bound, "Annulla" gives the restore up, the database is as it was.
TEST_P(RipristinoServerFermo, PrimaDellaConfermaAnnullaLasciaIlDatabaseComEra) {
    ASSERT_NO_FATAL_FAILURE(RipristinaColServerFermo(TPunto::Sostituzione));
    EXPECT_LT(m_finito, LimiteRispostaServer().count()) << Testi().toStdString();
    ASSERT_NO_FATAL_FAILURE(ControllaAvviso());
    const QString testi = Testi();
    EXPECT_TRUE(testi.contains(QStringLiteral("si è rinunciato al ripristino"))) << testi.toStdString();
    EXPECT_TRUE(testi.contains(QStringLiteral("Il database attuale non è stato modificato.")))
        << testi.toStdString();
    EXPECT_LT(m_chiuso, 5000);
    EXPECT_EQ(ImprontaSulServer(), m_prima);
}

// Frozen while the restore's commit is under way: the outage window within
// the bound, "Annulla" stops waiting and says that the outcome cannot be
// known; the database is either as it was or wholly restored.
TEST_P(RipristinoServerFermo, DuranteLaConfermaAnnullaDiceCheLEsitoNonSiSa) {
    ASSERT_NO_FATAL_FAILURE(RipristinaColServerFermo(TPunto::Conferma));
    EXPECT_LT(m_finito, LimiteRispostaServer().count()) << Testi().toStdString();
    ASSERT_NO_FATAL_FAILURE(ControllaAvviso());
    const QString testi = Testi();
    EXPECT_TRUE(testi.contains(QStringLiteral("non è possibile sapere se il database è stato sostituito")))
        << testi.toStdString();
    EXPECT_LT(m_chiuso, 5000);
    const QString dopo = ImprontaSulServer();
    EXPECT_TRUE(dopo == m_prima || dopo == m_ripristinata) << dopo.toStdString();
}

// Frozen just before the restore's own connection is opened (after the
// session's last statement): that open asks within the bound as every statement
// does, and "Annulla" gives the restore up with the database as it was.
TEST_P(RipristinoServerFermo, ColServerGiaFermoLaConnessioneChiedeEAnnullaLasciaIlDatabaseComEra) {
    ASSERT_NO_FATAL_FAILURE(RipristinaColServerFermo(TPunto::Connessione));
    EXPECT_LT(m_finito, LimiteRispostaServer().count()) << Testi().toStdString();
    ASSERT_NO_FATAL_FAILURE(ControllaAvviso());
    const QString testi = Testi();
    EXPECT_TRUE(testi.contains(QStringLiteral("si è rinunciato al ripristino"))) << testi.toStdString();
    EXPECT_FALSE(testi.contains(QStringLiteral("Impossibile collegarsi"))) << testi.toStdString();
    EXPECT_LT(m_chiuso, 5000);
    EXPECT_EQ(ImprontaSulServer(), m_prima);
}

// The same with "Riprova": the open waits on, and once the server answers
// again the restore goes through.
TEST_P(RipristinoServerFermo, ColServerGiaFermoRiprovaAttendeEIlRipristinoAvviene) {
    ASSERT_NO_FATAL_FAILURE(RipristinaColServerFermo(TPunto::Connessione, true));
    EXPECT_LT(m_finito, LimiteRispostaServer().count()) << Testi().toStdString();
    ASSERT_NO_FATAL_FAILURE(ControllaAvviso());
    const QString testi = Testi();
    EXPECT_FALSE(testi.contains(QStringLiteral("si è rinunciato al ripristino"))) << testi.toStdString();
    EXPECT_EQ(ImprontaSulServer(), m_ripristinata) << testi.toStdString();
}

// Frozen while the backup file is being checked, before the restore's own
// connection opens: the session's statements of that step ask as every
// statement does, never with the server's raw words, and "Annulla" gives the
// restore up with the database as it was.
TEST_P(RipristinoServerFermo, DuranteLaVerificaDelFileAnnullaLasciaIlDatabaseComEra) {
    ASSERT_NO_FATAL_FAILURE(RipristinaColServerFermo(TPunto::Verifica));
    EXPECT_LT(m_finito, LimiteRispostaServer().count()) << Testi().toStdString();
    ASSERT_NO_FATAL_FAILURE(ControllaAvviso(true));
    const QString testi = Testi();
    EXPECT_FALSE(testi.contains(QStringLiteral("server closed the connection"))) << testi.toStdString();
    EXPECT_TRUE(testi.contains(QStringLiteral("si è rinunciato al ripristino"))) << testi.toStdString();
    EXPECT_TRUE(testi.contains(QStringLiteral("Il database attuale non è stato modificato.")))
        << testi.toStdString();
    EXPECT_LT(m_chiuso, 5000);
    EXPECT_EQ(ImprontaSulServer(), m_prima);
}

// The same with "Riprova": the check goes on once the server answers again,
// and the restore goes through.
TEST_P(RipristinoServerFermo, DuranteLaVerificaDelFileRiprovaAttendeEIlRipristinoAvviene) {
    ASSERT_NO_FATAL_FAILURE(RipristinaColServerFermo(TPunto::Verifica, true));
    EXPECT_LT(m_finito, LimiteRispostaServer().count()) << Testi().toStdString();
    ASSERT_NO_FATAL_FAILURE(ControllaAvviso(true));
    const QString testi = Testi();
    EXPECT_FALSE(testi.contains(QStringLiteral("server closed the connection"))) << testi.toStdString();
    EXPECT_FALSE(testi.contains(QStringLiteral("si è rinunciato al ripristino"))) << testi.toStdString();
    EXPECT_EQ(ImprontaSulServer(), m_ripristinata) << testi.toStdString();
}

// Frozen while the backup file is checked (the session's own statements).
TEST_P(RipristinoServerFermo, InAltroProcessoDuranteLaVerificaFinisceEntro5SecondiEnonCambiaNulla) {
    ControllaInAltroProcesso(QStringLiteral("Verifica"), false);
}

// Frozen while the old tables are dropped (the restore's own connection).
TEST_P(RipristinoServerFermo, InAltroProcessoPrimaDellaConfermaFinisceEntro5SecondiEnonCambiaNulla) {
    ControllaInAltroProcesso(QStringLiteral("Sostituzione"), false);
}

// Frozen as the commit leaves.
TEST_P(RipristinoServerFermo, InAltroProcessoDuranteLaConfermaFinisceEntro5SecondiEDiceCheLEsitoNonSiSa) {
    ControllaInAltroProcesso(QStringLiteral("Conferma"), true);
}
