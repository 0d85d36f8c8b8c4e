#include "FixtureLock.h"

#include "database/LibDBUtils.h"
#include "framework/LibPrgConf.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>

static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

std::string NomeMotoreLock(const ::testing::TestParamInfo<const char*>& info) {
    return info.param;
}

THelperLock::~THelperLock() {
    if (m_p.state() != QProcess::NotRunning) {
        m_p.write("esci\n");
        if (!m_p.waitForFinished(3000)) {
            m_p.kill();
            m_p.waitForFinished(3000);
        }
    }
}

bool THelperLock::Avvia(const TDBParams& params, const QString& utente, const QString& computer,
                        const QString& sigla) {
    m_p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_p.start(QStringLiteral(IVA_LOCK_HELPER),
              {QStringLiteral("motore=") + params.Motore, QStringLiteral("cartella=") + params.Cartella,
               QStringLiteral("server=") + params.Server, QStringLiteral("porta=%1").arg(params.Porta),
               QStringLiteral("istanza=") + params.Istanza, QStringLiteral("utentedb=") + params.Username,
               QStringLiteral("password=") + params.Password, QStringLiteral("database=") + params.Database,
               QStringLiteral("utente=") + utente, QStringLiteral("computer=") + computer,
               QStringLiteral("sigla=") + sigla});
    if (!m_p.waitForStarted(5000)) return false;
    return Chiedi(QString(), QStringLiteral("PRONTO"), 15000) == QStringLiteral("PRONTO");
}

void THelperLock::Invia(const QString& comando) {
    m_p.write((comando + QStringLiteral("\n")).toUtf8());
    m_p.waitForBytesWritten(1000);
}

QString THelperLock::Chiedi(const QString& comando, const QString& prefisso, int ms) {
    if (!comando.isEmpty()) Invia(comando);
    QElapsedTimer t;
    t.start();
    for (;;) {
        const qsizetype fine = m_buffer.indexOf('\n');
        if (fine >= 0) {
            const QString riga = QString::fromUtf8(m_buffer.left(fine)).trimmed();
            m_buffer.remove(0, fine + 1);
            if (riga.startsWith(prefisso)) return riga;
            continue;
        }
        if (t.elapsed() > ms || m_p.state() == QProcess::NotRunning) return QString();
        m_p.waitForReadyRead(100);
        m_buffer += m_p.readAllStandardOutput();
    }
}

int THelperLock::Start(const QString& tipo, const QString& id, const QString& info) {
    const QString r = Chiedi(QStringLiteral("start %1 %2 %3").arg(tipo, id.isEmpty() ? "-" : id, info),
                             QStringLiteral("R "));
    return r.isEmpty() ? -99 : r.mid(2).toInt();
}

bool THelperLock::End(const QString& tipo, const QString& id) {
    return Chiedi(QStringLiteral("end %1 %2").arg(tipo, id.isEmpty() ? "-" : id), QStringLiteral("E ")) ==
           QStringLiteral("E 1");
}

bool THelperLock::Libera() {
    return Chiedi(QStringLiteral("libera"), QStringLiteral("L ")) == QStringLiteral("L 1");
}

void THelperLock::Uccidi() {
    ::kill(static_cast<pid_t>(m_p.processId()), SIGKILL);
    m_p.waitForFinished(5000);
}

void LockDB::SetUp() {
    m_ui = std::make_unique<TUiScriptata>(true);
    ApplicazioneTerminata = false;
    PrgConf.AppInfo.UserName = QStringLiteral("mario");
    PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-UNO");
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    ASSERT_NO_FATAL_FAILURE(
        ApriDatabaseDiProva(IsPostgres(), m_cartella, QStringLiteral("dati_lock"), m_params));
    ASSERT_TRUE(InitLocks(m_params.Database));
    // What an earlier case left (only this identity's entries can remain:
    // helpers' entries die with them) is gone after the start.
    ASSERT_TRUE(Locks->RimuoviUser(1000));
}

void LockDB::TearDown() {
    m_helper.clear();
    ApplicazioneTerminata = false;
    if (Locks) {
        Locks->SetActive(true);
        FreeLocks();
    }
    ChiudiConnessioneSQLServer(UniDB);
    m_ui.reset();
}

THelperLock& LockDB::Helper(const QString& utente, const QString& computer, const QString& sigla) {
    m_helper.push_back(std::make_unique<THelperLock>());
    THelperLock& h = *m_helper.back();
    EXPECT_TRUE(h.Avvia(m_params, utente, computer, sigla));
    return h;
}

std::vector<TSezioneLock> LockDB::Leggi(const QString& sezione) {
    std::vector<TSezioneLock> r;
    if (!Locks || !Locks->AcquisisciSemaforoLocks(3000)) {
        ADD_FAILURE() << "semaforo non ottenuto";
        return r;
    }
    if (Locks->LeggiTabellaLocks()) r = Locks->Sezione(sezione);
    Locks->RilasciaSemaforoLocks(3000);
    return r;
}
