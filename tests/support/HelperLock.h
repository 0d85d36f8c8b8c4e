#pragma once
// Drives the lock_helper program (tests/database/lock_helper.cpp), which
// plays another workstation or program with a lock manager of its own on the
// same data database: one command a line in, one answer a line out.

#include "database/LibLockArchivio.h"
#include "framework/LibGlobals.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <vector>

// Reads the process's output until a line holding riga came (true), the
// process ended or ms passed (false).
bool AttendiRigaProcesso(QProcess& p, const QByteArray& riga, int ms);

// Opens this program's session and lock manager again on the same data
// database, through the relay listening on porta (a server a network away,
// bench/ProxyLatenza.h), or straight to the server with porta 0. False, with
// a test failure, when either does not open.
bool RicollegaSessioneELock(const TDBParams& params, int porta);

// Every entry of this program's lock manager's table as it is now (read
// under its semaphore); empty, with a test failure, when it cannot be read.
std::vector<TSezioneLock> LeggiVociLock();

// Another workstation or program: a lock_helper process.
class THelperLock {
public:
    explicit THelperLock(QString eseguibile) : m_eseguibile(std::move(eseguibile)) {}
    // The program account the helper works under (before Avvia; none by default).
    QString Account;
    ~THelperLock();
    // Starts the helper with the identity and waits until its manager is ready.
    bool Avvia(const TDBParams& params, const QString& utente, const QString& computer, const QString& sigla);
    // The two halves of Avvia, for starting several helpers at once. With
    // via, the helper opens its session and lock manager only once that file
    // exists, so that all of them open at the same moment.
    bool Lancia(const TDBParams& params, const QString& utente, const QString& computer, const QString& sigla,
                const QString& via = QString());
    bool AttendiPronto(int ms = 15000);
    // Sends a line and waits for the answer line that begins with the prefix.
    QString Chiedi(const QString& comando, const QString& prefisso, int ms = 10000);
    // Sends a line without waiting for the answer.
    void Invia(const QString& comando);
    // The answer to "start"; -99 when none came.
    int Start(const QString& tipo, const QString& id, const QString& info = QStringLiteral("prova"));
    // Start asked again, for up to ms, until it is taken: right after this
    // program gave the lock back, whose release travels to the server
    // without the program waiting for its answer, a request of another
    // workstation may reach the server first, or find the semaphore busy
    // and leave the release to be made again once this program is idle:
    // the wait lets its events run. The last answer.
    int StartAppenaLibero(const QString& tipo, const QString& id, int ms = 10000);
    bool End(const QString& tipo, const QString& id);
    // Who holds the key (the identifier's entries of the others) as this
    // workstation is shown it: "utente|postazione", or empty when nobody does.
    QString Titolare(const QString& id);
    bool Libera();
    void Uccidi(); // SIGKILL
    qint64 Pid() const { return m_p.processId(); }
    QProcess& Processo() { return m_p; }

private:
    QString m_eseguibile;
    QProcess m_p;
    QByteArray m_buffer;
};
