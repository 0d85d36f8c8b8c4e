// A server that stops answering in the middle of a user's work (its
// processes frozen: the kernel still acknowledges what is sent, so neither
// keep-alives nor the socket's time-out ever fire). Whatever the user waits
// on (a save, a quadro opening or closing, a batch's reads and writes) the
// program says "Il server non risponde" within the bound, lets the user give
// up or try again, leaves nothing half-stored, and closes within seconds
// while the server is still silent.

#include "FixtureQuadroSulServer.h"
#include "support/ServerFermo.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBLetturaAnticipata.h"
#include "database/LibDBLimiteRisposta.h"
#include "database/LibDBSql.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "database/LibStatoCompilazione.h"
#include "framework/LibPrgConf.h"
#include "masks/LibMaskInterfaccia.h"
#include "support/DatabaseProva.h"
#include "support/ScriptedUiPort.h"
#include "support/ServerPostgresTest.h"
#include "widgets/LibBatchForm.h"

#include "FinestraModale.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <iostream>
#include <map>
#include <memory>

namespace {

const QString kCF = QStringLiteral("RSSMRA80A01H501U");

class ServerFermo : public TQuadroSulServer {
protected:
    // Freezing the server stops every session of the cluster: it is this test's own.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Prepara(QStringLiteral("dati_fermo"), {kCF}));
        ASSERT_TRUE(StartLock(kCF, ltShareKey, QStringLiteral("Stato quadri"), true));
    }

    void TearDown() override {
        m_fermo.reset();
        Chiudi();
    }

    // This workstation's entries of the taxpayer in the lock table, read on
    // a connection of the server's administrator.
    QString VociDelDichiarante() {
        QStringList righe;
        EXPECT_TRUE(TServerPostgresTest::Istanza().EseguiComeAmministratore(
            QStringLiteral("select count(*) from ") + m_tabellaLocks +
                QStringLiteral(" where sezione = 'KEY_") + kCF + QStringLiteral("' and computer = 'PC-UNO'"),
            TServerPostgresTest::NomeDatabase(), &righe))
            << TServerPostgresTest::Istanza().Errore().toStdString();
        return righe.value(0);
    }

    // Until the server is heard again, as the program hears it.
    void AttendiRisposta() {
        QElapsedTimer t;
        t.start();
        while ((AttesaServer::ServerMuto() || Locks->SecondiSenzaRisposta() > 0) && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_FALSE(AttesaServer::ServerMuto());
    }

    // Freezes the server: every process of the cluster.
    void Ferma() {
        const auto pid = SelezionaRighe(QStringLiteral("select pg_backend_pid()"), {});
        ASSERT_FALSE(pid.isEmpty());
        m_schema = SelezionaRighe(QStringLiteral("select current_schema()")).value(0).value(0).toString();
        m_tabellaLocks = Locks ? Locks->Archivio().NomeTabella() : QString();
        m_fermo = std::make_unique<TServerFermo>(pid.first().value(0).toLongLong());
        m_dalFermo.start();
        ASSERT_GT(m_fermo->Processi(), 1);
    }

    size_t Domande() const { return m_ui->Port().Conta(TTipoRichiesta::Domanda); }

    // The outage window, the first question asked.
    void ControllaAvviso() {
        ASSERT_GE(Domande(), 1u) << Testi().toStdString();
        const TRichiestaUi& d = m_ui->Port().Richieste.front().Richiesta;
        EXPECT_TRUE(d.Testo.startsWith(QStringLiteral("Il server non risponde da ")))
            << d.Testo.toStdString();
        ASSERT_EQ(d.Bottoni.size(), 2u);
        EXPECT_EQ(d.Bottoni[0].Caption, "Riprova");
        EXPECT_EQ(d.Bottoni[1].Caption, "Annulla");
    }

    // The program's close while the server is still silent.
    void ChiudiEntro(qint64 ms) {
        m_corrente.reset();
        m_maschera.reset();
        QElapsedTimer chiusura;
        chiusura.start();
        FreeLocks();
        ChiudiConnessioneSQLServer(UniDB);
        EXPECT_LT(chiusura.elapsed(), ms);
    }

    // Runs the operation with "Riprova" for the outage question, and lets the
    // server go on once that question came, while the program waits after
    // it: true when the question came.
    bool RiprovaERiprendi(const std::function<void()>& operazione) {
        m_ui->Port().PremiBottone(0); // "Riprova"
        bool ripreso = false;
        QTimer riprendi;
        riprendi.setInterval(200);
        QObject::connect(&riprendi, &QTimer::timeout, [&] {
            if (Domande() == 0 || ripreso) return;
            ripreso = true;
            m_fermo.reset();
        });
        riprendi.start();
        operazione();
        riprendi.stop();
        return ripreso;
    }
    std::unique_ptr<TServerFermo> m_fermo;
    QElapsedTimer m_dalFermo;
    QString m_tabellaLocks;
};

// Each operation a user waits on, with the server frozen in its middle.
class OperazioneFermata : public ServerFermo, public ::testing::WithParamInterface<const char*> {
protected:
    // The batch window over the taxpayers, "Elabora" pressed once its list is there.
    bool Batch(const TBatchEventCallBack& cb) {
        QuandoApertaLa<TBatchForm>(QStringLiteral("BatchForm"), [this](TBatchForm* f) {
            QTimer::singleShot(0, f, [this, f] {
                // The list, or its read given up (the user answered and the
                // window went on for a while).
                QElapsedTimer lista;
                lista.start();
                qint64 risposto = -1;
                while (!f->Modello && lista.elapsed() < 30000 &&
                       (risposto < 0 || lista.elapsed() - risposto < 3000)) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                    if (risposto < 0 && Domande() > 0) risposto = lista.elapsed();
                }
                if (f->Modello) {
                    for (const char* bottone : {"BtnSelezionaTutti", "BtnElabora"})
                        QTest::mouseClick(f->findChild<QToolButton*>(QString::fromLatin1(bottone)),
                                          Qt::LeftButton);
                }
                f->reject();
            });
        });
        return ViewBatchForm(cb, true, {}, GetNomeTabellaRes(3, 0), QStringLiteral("key1"), false,
                             QStringLiteral("Prova"), QString(), false, false, false);
    }

    // A transaction that writes the quadro, the server frozen after its first write.
    void LavoroInTransazione(const QString& tabella) {
        ASSERT_TRUE(InizioTransazione());
        TTransazione t(true);
        EseguiIstruzione(QStringLiteral("update ") + tabella +
                             QStringLiteral(" set va001 = 'Prima' where key1 = ?"),
                         {kCF});
        ASSERT_NO_FATAL_FAILURE(Ferma());
        SelezionaRighe(QStringLiteral("select va001 from ") + tabella + QStringLiteral(" where key1 = ?"),
                       {kCF});
        EseguiIstruzione(QStringLiteral("update ") + tabella +
                             QStringLiteral(" set va001 = 'Dopo' where key1 = ?"),
                         {kCF});
        t.Consolida();
    }
};

} // namespace

// A save while the server is frozen: the outage window comes within the
// bound; "Annulla" ends the save, which leaves nothing stored or, when its
// commit had left, says that whether it was stored cannot be known; the
// program closes within 5 s while the server is still frozen.
TEST_F(ServerFermo, UnSalvataggioColServerFermoVieneDettoEntroIlLimite) {
    TMaschera& m = ApriQuadro();
    ASSERT_EQ(m.EditMode(), emModifica);
    SetMaskObjAsString(101, "Verdi snc", 1);
    m.SetQuadroModificato(true);
    ASSERT_NO_FATAL_FAILURE(Ferma());

    m_ui->Port().PremiBottone(1); // "Annulla"
    QElapsedTimer tempo;
    tempo.start();
    EXPECT_FALSE(m.Salva(false));
    EXPECT_LT(tempo.elapsed(), LimiteRispostaServer().count()) << Testi().toStdString();
    ASSERT_NO_FATAL_FAILURE(ControllaAvviso());
    EXPECT_TRUE(m.QuadroModificato());

    ChiudiEntro(5000);
    m_fermo.reset();
    // Given up before its commit left, nothing of it is stored; once the
    // commit had left, the user was told that nobody can know.
    if (!Testi().contains(QStringLiteral("non è possibile sapere se sono state registrate"))) {
        EXPECT_EQ(DenominazioneSulServer(), "Rossi srl") << Testi().toStdString();
    }
}

// A quadro opening while the server is frozen: "Riprova" waits for the
// server, and once it answers again the quadro opens with what is stored.
TEST_F(ServerFermo, UnQuadroCheSiApreColServerFermoSiApreQuandoIlServerRiprende) {
    ASSERT_NO_FATAL_FAILURE(Ferma());
    TMaschera* m = nullptr;
    EXPECT_TRUE(RiprovaERiprendi([&] { m = &ApriQuadro(); }));
    ASSERT_NO_FATAL_FAILURE(ControllaAvviso());
    EXPECT_EQ(GetMaskObjAsString(101, 1), "Rossi srl") << Testi().toStdString();
    EXPECT_EQ(m->EditMode(), emModifica);
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Eccezione), 0u) << Testi().toStdString();
}

// The taxpayer let go while the server is frozen: "Riprova" waits for the
// server, and once it answers again the entry is gone, with no wait window.
TEST_F(ServerFermo, UnRilascioColServerFermoAvvieneQuandoIlServerRiprende) {
    ASSERT_NO_FATAL_FAILURE(Ferma());
    EXPECT_TRUE(RiprovaERiprendi([&] { EXPECT_TRUE(EndLock(kCF, ltShareKey)); }));
    ASSERT_NO_FATAL_FAILURE(ControllaAvviso());
    EXPECT_EQ(VociDelDichiarante(), "0") << Testi().toStdString();
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Eccezione), 0u) << Testi().toStdString();
}

// "Annulla" on a release while the server is frozen: the entry stays on the
// server, to go with its lease should the program end first; once the
// server answers again the next change frees it, and the taxpayer is taken
// again with no wait for this workstation's own leftover.
TEST_F(ServerFermo, UnRilascioAnnullatoColServerFermoVieneCompletatoQuandoIlServerRiprende) {
    ASSERT_NO_FATAL_FAILURE(Ferma());
    m_ui->Port().PremiBottone(1); // "Annulla"
    EXPECT_TRUE(EndLock(kCF, ltShareKey));
    EXPECT_LT(m_dalFermo.elapsed(), LimiteRispostaServer().count()) << Testi().toStdString();
    ASSERT_NO_FATAL_FAILURE(ControllaAvviso());
    m_fermo.reset();
    EXPECT_EQ(VociDelDichiarante(), "1");
    ASSERT_NO_FATAL_FAILURE(AttendiRisposta());
    EXPECT_EQ(Locks->StartLockKey(QStringLiteral("BNCLGU75B02F205X"), QStringLiteral("prova"), 1000),
              LOCK_PRESO)
        << Testi().toStdString();
    EXPECT_EQ(VociDelDichiarante(), "0");
    EXPECT_EQ(Locks->StartLockShareKey(kCF, QStringLiteral("Stato quadri"), 1000), LOCK_PRESO)
        << Testi().toStdString();
    EXPECT_EQ(VociDelDichiarante(), "1");
}

// Work inside a transaction (a batch's reads and writes): the server freezes
// in the middle, "Annulla" gives the work up, and nothing of it is stored
// once the server answers again.
TEST_F(ServerFermo, UnLavoroInTransazioneInterrottoNonLasciaNullaDiMezzo) {
    const QString tabella = GetNomeTabellaRes(ID_SINGOLO, 0);
    m_ui->Port().PremiBottone(1); // "Annulla"
    QElapsedTimer tempo;
    bool fallito = false;
    try {
        ASSERT_TRUE(InizioTransazione());
        TTransazione t(true);
        EseguiIstruzione(QStringLiteral("update ") + tabella +
                             QStringLiteral(" set va001 = 'Prima' where key1 = ?"),
                         {kCF});
        ASSERT_NO_FATAL_FAILURE(Ferma());
        tempo.start();
        SelezionaRighe(QStringLiteral("select va001 from ") + tabella + QStringLiteral(" where key1 = ?"),
                       {kCF});
        EseguiIstruzione(QStringLiteral("update ") + tabella +
                             QStringLiteral(" set va001 = 'Dopo' where key1 = ?"),
                         {kCF});
        t.Consolida();
    } catch (const EErroreDB&) {
        fallito = true;
    }
    EXPECT_TRUE(fallito);
    EXPECT_LT(tempo.elapsed(), LimiteRispostaServer().count()) << Testi().toStdString();
    ASSERT_NO_FATAL_FAILURE(ControllaAvviso());
    ChiudiEntro(5000);
    m_fermo.reset();
    EXPECT_EQ(DenominazioneSulServer(), "Rossi srl");
}

// Whatever the user waits on when the server freezes (a quadro closing, a
// batch's list, reads and writes, the read ahead of a supply): "Il server non risponde"
// comes within the bound, "Annulla" gives the operation up, nothing of it is
// stored, and the program closes within 5 s while the server is still frozen.
TEST_P(OperazioneFermata, IlServerFermoVieneDettoEntroIlLimiteENullaRestaDiMezzo) {
    const QString tabella = GetNomeTabellaRes(ID_SINGOLO, 0);
    const std::map<std::string, std::function<void()>> operazioni{
        {"Chiusura",
         [&] {
             ApriQuadro();
             ASSERT_NO_FATAL_FAILURE(Ferma());
             // What closing the quadro writes, then the taxpayer let go.
             try {
                 UpdateStatusSQ(ID_SINGOLO, kCF);
             } catch (const EErroreDB&) {
                 // Given up: the close goes on.
             }
             EXPECT_TRUE(EndLock(kCF, ltShareKey));
         }},
        {"Rilascio",
         [&] {
             ASSERT_NO_FATAL_FAILURE(Ferma());
             // The taxpayer let go, as the close of its last quadro does.
             EXPECT_TRUE(EndLock(kCF, ltShareKey));
         }},
        {"Batch",
         [&] {
             int chiamate = 0;
             EXPECT_FALSE(Batch([&](const QString&, bool, bool) {
                 ++chiamate;
                 LavoroInTransazione(tabella);
                 return 1;
             }));
             EXPECT_EQ(chiamate, 1);
         }},
        {"ListaBatch",
         [&] {
             ASSERT_NO_FATAL_FAILURE(Ferma());
             EXPECT_FALSE(Batch([](const QString&, bool, bool) { return 1; }));
         }},
        {"LetturaAnticipata",
         [&] {
             // The supply's reads: a second connection reads ahead, the run
             // takes what it read or reads by itself.
             const QString sql =
                 QStringLiteral("select va001 from ") + tabella + QStringLiteral(" where key1 = ?");
             auto anticipata = UniDB->CreaLetturaAnticipata();
             ASSERT_TRUE(anticipata);
             std::vector<QVariantList> righe;
             anticipata->Avvia(sql, {kCF});
             ASSERT_TRUE(anticipata->Prendi(sql, {kCF}, righe));
             ASSERT_NO_FATAL_FAILURE(Ferma());
             anticipata->Avvia(sql, {kCF});
             if (!anticipata->Prendi(sql, {kCF}, righe)) {
                 EXPECT_THROW(SelezionaRighe(sql, {kCF}), EErroreDB);
             }
             anticipata.reset();
         }},
    };
    // "Annulla" at every question, as a user who gives the operation up.
    for (int i = 0; i < 10; ++i)
        m_ui->Port().PremiBottone(1);
    // A lock wait window has no place on a silent server: one that opens is
    // counted and closed without its own question, so that the case goes on.
    int finestreAttesa = 0;
    QTimer guardia;
    QObject::connect(&guardia, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* finestra = qobject_cast<QDialog*>(w);
            if (!finestra || !finestra->isVisible()) continue;
            if (w->objectName() != QStringLiteral("UnlockForm") &&
                w->objectName() != QStringLiteral("LockForm"))
                continue;
            ++finestreAttesa;
            finestra->QDialog::done(QDialog::Rejected);
        }
    });
    guardia.start(50);
    try {
        operazioni.at(GetParam())();
    } catch (const EErroreDB&) {
        // Given up: the operation ends with its error.
    }
    guardia.stop();
    EXPECT_EQ(finestreAttesa, 0) << Testi().toStdString();
    ASSERT_TRUE(m_fermo) << "il server non è stato fermato";
    EXPECT_LT(m_dalFermo.elapsed(), LimiteRispostaServer().count()) << Testi().toStdString();
    EXPECT_TRUE(Testi().contains(QStringLiteral("Il server non risponde da "))) << Testi().toStdString();
    if (Domande() > 0) {
        ASSERT_NO_FATAL_FAILURE(ControllaAvviso());
    }
    ChiudiEntro(5000);
    m_fermo.reset();
    // Nothing half-stored: the quadro as it was before the operation.
    EXPECT_EQ(DenominazioneSulServer(), "Rossi srl") << Testi().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Operazioni, OperazioneFermata,
                         ::testing::Values("Chiusura", "Rilascio", "Batch", "ListaBatch",
                                           "LetturaAnticipata"));

// Before the lock store has started (the statements after the log-in), no
// lease looks at the server: the watch looks by itself, and a read on a
// frozen server is told within the bound all the same.
TEST_F(ServerFermo, PrimaCheIlGestoreDeiLockPartaUnaLetturaColServerFermoVieneDettaEntroIlLimite) {
    FreeLocks();
    const QString sql = QStringLiteral("select va001 from ") + GetNomeTabellaRes(ID_SINGOLO, 0) +
                        QStringLiteral(" where key1 = ?");
    ASSERT_EQ(SelezionaRighe(sql, {kCF}).value(0).value(0).toString(), "Rossi srl");
    ASSERT_NO_FATAL_FAILURE(Ferma());
    m_ui->Port().PremiBottone(1); // "Annulla"
    EXPECT_THROW(SelezionaRighe(sql, {kCF}), EErroreDB);
    EXPECT_LT(m_dalFermo.elapsed(), LimiteRispostaServer().count()) << Testi().toStdString();
    ASSERT_NO_FATAL_FAILURE(ControllaAvviso());
    ChiudiEntro(5000);
}

namespace {

// The same operations in a workstation of its own (postazione_fermo_helper),
// as a program a user closes: the test freezes the server when the
// workstation asks, waits for the outage question there, answers "Annulla",
// and times the end of that process while the server is still frozen.
class OperazioneInAltroProcesso : public ServerFermo, public ::testing::WithParamInterface<const char*> {
protected:
    // This process holds nothing: the taxpayer is the other's.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Prepara(QStringLiteral("dati_fermo_processo"), {kCF}));
        FreeLocks();
    }

    // The next line of the workstation beginning with prefisso (its text
    // from there on), or empty when none came within ms or the process ended.
    QString Riga(const QByteArray& prefisso, int ms) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            const qsizetype fine = m_uscita.indexOf('\n');
            if (fine >= 0) {
                const QByteArray riga = m_uscita.left(fine).trimmed();
                m_letto += riga + '\n';
                m_uscita.remove(0, fine + 1);
                if (riga.startsWith(prefisso)) return QString::fromUtf8(riga);
                continue;
            }
            if (t.elapsed() > ms || m_postazione.state() == QProcess::NotRunning) return QString();
            m_postazione.waitForReadyRead(100);
            m_uscita += m_postazione.readAllStandardOutput();
        }
    }

    void Invia(const QByteArray& riga) {
        m_postazione.write(riga + '\n');
        m_postazione.waitForBytesWritten(1000);
    }

    QProcess m_postazione;
    QByteArray m_uscita;
    QByteArray m_letto;
};

} // namespace

// A save, a quadro opening, its close (the status write and the taxpayer let
// go) and a batch through its window, each in a workstation of its own whose
// server freezes in the middle: the question comes within the bound,
// "Annulla" gives the operation up, the program's process ends within 5 s
// while the server is still frozen, and nothing of it is stored.
TEST_P(OperazioneInAltroProcesso, IlProgrammaFinisceEntro5SecondiColServerFermo) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_postazione.setProcessEnvironment(env);
    m_postazione.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_postazione.start(QStringLiteral(IVA_POSTAZIONE_FERMO_HELPER),
                       ArgomentiConnessione(m_params) +
                           QStringList{QStringLiteral("operazione=") + QString::fromLatin1(GetParam()),
                                       QStringLiteral("cf=") + kCF});
    ASSERT_TRUE(m_postazione.waitForStarted(10000));
    ASSERT_FALSE(Riga("FERMA", 60000).isEmpty()) << m_letto.toStdString();
    ASSERT_NO_FATAL_FAILURE(Ferma());
    Invia("fermato");

    const QString domanda = Riga("DOMANDA", 60000);
    ASSERT_FALSE(domanda.isEmpty()) << m_letto.toStdString();
    EXPECT_LT(domanda.mid(8).toLongLong(), LimiteRispostaServer().count()) << domanda.toStdString();
    QElapsedTimer chiusura;
    chiusura.start();
    Invia("annulla");
    const bool finito = m_postazione.waitForFinished(60000);
    const qint64 durata = chiusura.elapsed();
    m_letto += m_uscita + m_postazione.readAllStandardOutput();
    EXPECT_TRUE(finito);
    EXPECT_LT(durata, 5000) << m_letto.toStdString();
    ASSERT_TRUE(m_fermo) << "il server non è più fermo";
    m_fermo.reset();
    EXPECT_EQ(m_postazione.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_postazione.exitCode(), 0) << m_letto.toStdString();
    // Nothing half-stored; a save whose commit had left says that nobody can know.
    if (!m_letto.contains("non è possibile sapere se sono state registrate")) {
        EXPECT_EQ(DenominazioneSulServer(), "Rossi srl") << m_letto.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Operazioni, OperazioneInAltroProcesso,
                         ::testing::Values("Salvataggio", "Apertura", "Chiusura", "Batch"));
