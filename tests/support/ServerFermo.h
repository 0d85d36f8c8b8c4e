#pragma once
// A PostgreSQL server whose processes are frozen (SIGSTOP) for as long as a
// TServerFermo lives: the kernel still takes what is sent, and nothing ever
// comes back, as from a server whose network or machine stalled.

#include <QDir>
#include <QFile>
#include <QList>

#include <signal.h>
#include <sys/types.h>

// The parent process of a process (Linux), or 0.
inline qint64 Genitore(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray riga = f.readAll();
    // The name in parentheses may hold spaces: the fields follow the last ')'.
    const QList<QByteArray> campi = riga.mid(riga.lastIndexOf(')') + 2).split(' ');
    return campi.size() > 1 ? campi[1].toLongLong() : 0;
}

// Every process of the server a backend belongs to: its postmaster and the
// postmaster's children, frozen with SIGSTOP as long as this lives, as a
// server whose network stopped answering: what is sent is still taken by
// the kernel, and nothing ever comes back.
class TServerFermo {
public:
    explicit TServerFermo(qint64 backend) {
        const qint64 postmaster = Genitore(backend);
        if (postmaster <= 1) return;
        m_pid << postmaster;
        for (const QString& voce : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool ok = false;
            const qint64 pid = voce.toLongLong(&ok);
            if (ok && Genitore(pid) == postmaster) m_pid << pid;
        }
        for (const qint64 pid : std::as_const(m_pid))
            ::kill(static_cast<pid_t>(pid), SIGSTOP);
    }
    ~TServerFermo() {
        for (const qint64 pid : std::as_const(m_pid))
            ::kill(static_cast<pid_t>(pid), SIGCONT);
    }
    TServerFermo(const TServerFermo&) = delete;
    TServerFermo& operator=(const TServerFermo&) = delete;
    int Processi() const { return static_cast<int>(m_pid.size()); }

private:
    QList<qint64> m_pid;
};
