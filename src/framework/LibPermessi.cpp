#include "framework/LibPermessi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The process mask is shared by every thread: one holder at a time, so that
// one holder's restore cannot reopen the mask under another's creation.
QRecursiveMutex& MutexMaschera() {
    static QRecursiveMutex m;
    return m;
}

} // namespace

TMascheraPrivata::TMascheraPrivata() {
    MutexMaschera().lock();
#ifdef Q_OS_UNIX
    m_precedente = ::umask(077);
#endif
}

TMascheraPrivata::~TMascheraPrivata() {
#ifdef Q_OS_UNIX
    ::umask(static_cast<mode_t>(m_precedente));
#endif
    MutexMaschera().unlock();
}

bool CreaCartellaPrivata(const QString& cartella) {
    if (cartella.isEmpty()) return false;
    const QString pulita = QDir::cleanPath(QDir(cartella).absolutePath());
    if (QFileInfo(pulita).isDir()) return true;
#ifdef Q_OS_UNIX
    // Parent first: each missing step is made 0700 by mkdir itself.
    const QStringList parti = pulita.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString percorso;
    for (const QString& p : parti) {
        percorso += QLatin1Char('/') + p;
        const QByteArray locale = QFile::encodeName(percorso);
        if (::mkdir(locale.constData(), 0700) != 0 && errno != EEXIST) return false;
    }
    return QFileInfo(pulita).isDir();
#else
    return QDir().mkpath(pulita);
#endif
}

bool CreaFilePrivato(const QString& nomeFile) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(nomeFile).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == EEXIST;
#else
    if (QFileInfo::exists(nomeFile)) return true;
    QFile f(nomeFile);
    return f.open(QIODevice::WriteOnly);
#endif
}

void StringiPermessi(const QString& nome) {
#ifdef Q_OS_UNIX
    QString n = nome;
    while (n.size() > 1 && n.endsWith(QLatin1Char('/')))
        n.chop(1);
    const QByteArray locale = QFile::encodeName(n);
    struct stat st {};
    if (::lstat(locale.constData(), &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 077) == 0) return;
    // The name is opened without following a link, and the object opened is
    // the one looked at: a swap in between changes nothing.
    const bool cartella = S_ISDIR(st.st_mode);
    if (!cartella && !S_ISREG(st.st_mode)) return;
    const int fd = ::open(locale.constData(), (cartella ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_NOFOLLOW |
                                                  O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat aperto {};
    if (::fstat(fd, &aperto) == 0 && aperto.st_ino == st.st_ino && aperto.st_dev == st.st_dev)
        ::fchmod(fd, aperto.st_mode & 07700);
    ::close(fd);
#else
    Q_UNUSED(nome);
#endif
}

void StringiCartellaPrivata(const QString& cartella) {
    if (cartella.isEmpty()) return;
    StringiPermessi(cartella);
    const QFileInfoList file = QDir(cartella).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& f : file)
        if (!f.isSymLink()) StringiPermessi(f.absoluteFilePath());
}
