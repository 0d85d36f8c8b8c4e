#include "framework/LibFileIntero.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const QString PREFISSO = QStringLiteral(".");
const QString SUFFISSO = QStringLiteral(".parziale");

QString Motivo(int errore) {
    return QString::fromLocal8Bit(std::strerror(errore));
}

// Removes what lies at a temporary's name when it is not being written: a
// link or anything but a plain file goes (unlink never follows it), a plain
// file goes when nobody holds its lock. False when it is in use.
bool RimuoviSeAbbandonato(const QByteArray& nome) {
    struct stat st {};
    if (::lstat(nome.constData(), &st) != 0) return errno == ENOENT;
    if (S_ISREG(st.st_mode)) {
        const int fd = ::open(nome.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return errno == ENOENT;
        const bool libero = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        // Removed while the lock is held: nobody starts writing it meanwhile.
        const bool rimosso = libero && (::unlink(nome.constData()) == 0 || errno == ENOENT);
        ::close(fd);
        return rimosso;
    }
    return ::unlink(nome.constData()) == 0 || errno == ENOENT;
}

bool DiscoPieno(int errore) {
    return errore == ENOSPC || errore == EDQUOT || errore == EFBIG;
}

// Whether the folder of file has no room left for another block: a write
// whose own error was lost in a library's buffer is then told for what it is.
bool CartellaPiena(const QString& file) {
    struct statvfs sv {};
    return ::statvfs(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &sv) == 0 &&
           sv.f_bavail == 0;
}

void SincronizzaCartella(const QString& file) {
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

TFileIntero::TFileIntero(QString finale, int permessi)
    : m_finale(std::move(finale)), m_temporaneo(Temporaneo(m_finale)), m_permessi(permessi) {
}

TFileIntero::~TFileIntero() {
    Abbandona();
}

QString TFileIntero::Temporaneo(const QString& finale) {
    const qsizetype barra = finale.lastIndexOf(u'/');
    return finale.left(barra + 1) + PREFISSO + finale.mid(barra + 1) + SUFFISSO;
}

bool TFileIntero::EParziale(const QString& nome) {
    return nome.size() > PREFISSO.size() + SUFFISSO.size() && nome.startsWith(PREFISSO) &&
           nome.endsWith(SUFFISSO);
}

bool TFileIntero::Apri() {
    Abbandona();
    m_errore.clear();
    const QByteArray finale = QFile::encodeName(m_finale);
    struct stat st {};
    const bool esiste = ::stat(finale.constData(), &st) == 0;
    if (esiste && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            m_errore = QStringLiteral("Il nome indicato è una cartella: ") + m_finale;
            return false;
        }
        // A pipe or a socket would hold the program until someone reads it,
        // and is no file to keep: refused without opening it.
        if (!S_ISCHR(st.st_mode)) {
            m_errore = QStringLiteral("Il nome indicato non è un file ordinario: ") + m_finale;
            return false;
        }
        // A character device (the null device) takes the bytes as they come
        // and is never replaced; opened without waiting for it.
        const int fd = ::open(finale.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (fd < 0 ||
            !m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            m_errore = QStringLiteral("Impossibile creare il file: ") + m_finale + u' ' + Motivo(errno);
            if (fd >= 0) ::close(fd);
            return false;
        }
        m_diretto = true;
        m_aperto = true;
        return true;
    }
    const QByteArray temporaneo = QFile::encodeName(m_temporaneo);
    int fd = -1;
    for (int tentativo = 0; fd < 0 && tentativo < 2; ++tentativo) {
        fd = ::open(temporaneo.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(m_permessi));
        if (fd >= 0 || errno != EEXIST) break;
        // A leftover of a killed run, or a link planted there: removed, never
        // written through. One that is being written stays.
        if (!RimuoviSeAbbandonato(temporaneo)) {
            m_errore =
                QStringLiteral("Il file è in corso di scrittura da parte di un altro programma: ") + m_finale;
            return false;
        }
    }
    if (fd < 0) {
        m_errore = QStringLiteral("Impossibile creare il file: ") + m_finale + u' ' + Motivo(errno);
        return false;
    }
    // A file replaced keeps the permissions its owner narrowed it to, before
    // its first byte; never wider than those asked for.
    const bool permessi =
        !esiste ||
        ::fchmod(fd, static_cast<mode_t>(st.st_mode & static_cast<mode_t>(m_permessi) & 07777)) == 0;
    if (!permessi || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        !m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        m_errore = QStringLiteral("Impossibile creare il file: ") + m_finale;
        ::unlink(temporaneo.constData());
        ::close(fd);
        return false;
    }
    m_aperto = true;
    return true;
}

bool TFileIntero::Consolida() {
    if (!m_aperto) {
        if (m_errore.isEmpty()) m_errore = QStringLiteral("File non aperto: ") + m_finale;
        return false;
    }
    if (m_diretto) {
        const bool ok = m_file.flush();
        m_file.close();
        m_aperto = false;
        if (!ok) m_errore = QStringLiteral("Errore di scrittura del file: ") + m_finale;
        return ok;
    }
    // The data reach the disk before the name does: after a crash the name
    // is the old file or the whole new one, never an empty one.
    if (!m_file.flush() || ::fsync(m_file.handle()) != 0) {
        m_errore = ErroreScrittura(m_finale, errno);
        Abbandona();
        return false;
    }
    // Renamed while still locked, so that no cleaner takes it for a leftover.
    if (!RinominaSuFinale(m_temporaneo, m_finale, &m_errore)) {
        Abbandona();
        return false;
    }
    m_file.close();
    m_aperto = false;
    return true;
}

QString TFileIntero::Errore() const {
    if (!m_errore.isEmpty()) return m_errore;
    // A write cut short by a full disk, or failed inside a library's
    // buffer, leaves no reason of its own: the disk tells.
    if (m_aperto && CartellaPiena(m_finale)) return ErroreScrittura(m_finale, ENOSPC);
    if (m_file.error() == QFileDevice::NoError) return QString();
    return QStringLiteral("Errore di scrittura del file: ") + m_finale + u' ' + m_file.errorString();
}

void TFileIntero::Abbandona() {
    if (!m_aperto) return;
    m_aperto = false;
    // Removed before the lock goes with the handle.
    if (!m_diretto) ::unlink(QFile::encodeName(m_temporaneo).constData());
    m_file.close();
    m_diretto = false;
}

QString ErroreScrittura(const QString& file, int errore) {
    if (DiscoPieno(errore) || (errore == EIO && CartellaPiena(file)))
        return QStringLiteral("Spazio esaurito sul disco: impossibile scrivere il file ") + file;
    return QStringLiteral("Errore di scrittura del file: ") + file + u' ' + Motivo(errore);
}

bool DiscoPienoPer(const QString& file) {
    return CartellaPiena(file);
}

bool RinominaSuFinale(const QString& scritto, const QString& finale, QString* errore) {
    const QByteArray da = QFile::encodeName(scritto);
    // Its data on the disk before it takes the name; a link at its place is
    // renamed, never followed.
    const int fd = ::open(da.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int e = errno;
        if (fd >= 0) ::close(fd);
        if (errore) *errore = ErroreScrittura(finale, e);
        return false;
    }
    ::close(fd);
    // rename replaces an older file in one step: at no moment is neither there.
    if (::rename(da.constData(), QFile::encodeName(finale).constData()) != 0) {
        if (errore)
            *errore = QStringLiteral("Impossibile rinominare il file: ") + finale + u' ' + Motivo(errno);
        return false;
    }
    SincronizzaCartella(finale);
    return true;
}

bool SalvaFileIntero(const QString& finale, const QByteArray& dati, QString* errore, int permessi) {
    TFileIntero f(finale, permessi);
    bool ok = f.Apri();
    if (ok && f.File().write(dati) != dati.size()) {
        if (errore) *errore = f.Errore();
        return false;
    }
    ok = ok && f.Consolida();
    if (!ok && errore) *errore = f.Errore();
    return ok;
}

bool CopiaFileIntera(const QString& sorgente, const QString& finale, QString* errore, int permessi) {
    QFile in(sorgente);
    if (!in.open(QIODevice::ReadOnly)) {
        if (errore) *errore = QStringLiteral("Impossibile leggere il file: ") + sorgente;
        return false;
    }
    TFileIntero f(finale, permessi);
    if (!f.Apri()) {
        if (errore) *errore = f.Errore();
        return false;
    }
    QByteArray blocco(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(blocco.data(), blocco.size());
        if (n < 0) {
            if (errore) *errore = QStringLiteral("Impossibile leggere il file: ") + sorgente;
            return false;
        }
        if (n == 0) break;
        if (f.File().write(blocco.constData(), n) != n) {
            if (errore) *errore = f.Errore();
            return false;
        }
    }
    if (!f.Consolida()) {
        if (errore) *errore = f.Errore();
        return false;
    }
    return true;
}

int PulisciFileParziali(const QString& cartella) {
    if (cartella.isEmpty()) return 0;
    const QDir d(cartella);
    int rimossi = 0;
    const QStringList nomi = d.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& nome : nomi)
        if (TFileIntero::EParziale(nome) && RimuoviSeAbbandonato(QFile::encodeName(d.filePath(nome))))
            ++rimossi;
    return rimossi;
}
