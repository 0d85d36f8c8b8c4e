/*
 * Opens a file by name only after checking what stands there, and reads it whole under a size
 * limit. ApriFileOrdinario sorts the outcome into a TAperturaFile value and, on success, hands
 * back an open QFile with its size; LeggiFileOrdinario turns that outcome into data or an Italian
 * message. On Unix the kind of file is tested twice, on the name and on the open descriptor, while
 * other systems rely on QFileInfo before the open.
 */
#include "framework/LibFileOrdinario.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

TAperturaFile ApriFileOrdinario(const QString& percorso, QFile& f, qint64& dimensione, QString& motivo) {
    dimensione = 0;
    motivo.clear();
#ifdef Q_OS_UNIX
    const QByteArray nome = QFile::encodeName(percorso);
    struct stat st {};
    if (::lstat(nome.constData(), &st) != 0) {
        if (errno == ENOENT) return TAperturaFile::Assente;
        motivo = QString::fromLocal8Bit(std::strerror(errno));
        return TAperturaFile::NonAperto;
    }
    if (!S_ISREG(st.st_mode)) return TAperturaFile::NonOrdinario;
    // Without waiting: a FIFO put at the name meanwhile does not hold the open.
    const int fd = ::open(nome.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // O_NOFOLLOW makes the open fail with ELOOP when a link took the name after lstat; ENOENT
        // here means the file went away in between.
        if (errno == ELOOP) return TAperturaFile::NonOrdinario;
        if (errno == ENOENT) return TAperturaFile::Assente;
        motivo = QString::fromLocal8Bit(std::strerror(errno));
        return TAperturaFile::NonAperto;
    }
    struct stat aperto {};
    // The descriptor is tested, not the name, so the answer holds for the very file that will be
    // read.
    if (::fstat(fd, &aperto) != 0 || !S_ISREG(aperto.st_mode)) {
        ::close(fd);
        return TAperturaFile::NonOrdinario;
    }
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        motivo = f.errorString();
        return TAperturaFile::NonAperto;
    }
    dimensione = aperto.st_size;
    return TAperturaFile::Aperto;
#else
    const QFileInfo fi(percorso);
    // exists() follows links, so a link to nothing gives false; isSymLink() keeps it from passing
    // as absent.
    if (!fi.exists() && !fi.isSymLink()) return TAperturaFile::Assente;
    if (fi.isSymLink() || !fi.isFile()) return TAperturaFile::NonOrdinario;
    f.setFileName(percorso);
    if (!f.open(QIODevice::ReadOnly)) {
        motivo = f.errorString();
        return TAperturaFile::NonAperto;
    }
    dimensione = f.size();
    return TAperturaFile::Aperto;
#endif
}

QString TestoFileNonOrdinario(const QString& percorso) {
    return QStringLiteral("Il file ") + percorso +
           QStringLiteral(" non è un file ordinario (collegamento, dispositivo o coda): non è stato letto");
}

bool LeggiFileOrdinario(const QString& percorso, qint64 massimo, const QString& tipo, QByteArray& dati,
                        QString* errore) {
    dati.clear();
    QFile f;
    qint64 dimensione = 0;
    QString motivo;
    const auto rifiuta = [&](const QString& testo) {
        if (errore) *errore = testo;
        return false;
    };
    switch (ApriFileOrdinario(percorso, f, dimensione, motivo)) {
    case TAperturaFile::Assente:
        // Absence counts as success: dati is empty and errore stays untouched.
        return true;
    case TAperturaFile::NonOrdinario:
        return rifiuta(TestoFileNonOrdinario(percorso) + u'.');
    case TAperturaFile::NonAperto:
        return rifiuta(QStringLiteral("Impossibile aprire il file ") + percorso + QStringLiteral(" (") +
                       motivo + QStringLiteral(")."));
    case TAperturaFile::Aperto:
        break;
    }
    const auto troppoGrande = [&](qint64 byte) {
        return rifiuta(
            QStringLiteral("Il file ") + percorso + QStringLiteral(" è troppo grande per un file ") + tipo +
            QStringLiteral(" (%1 byte; al massimo %2 byte): non è stato letto.").arg(byte).arg(massimo));
    };
    // With massimo 1000, a size of 1001 stops here unread and 1000 goes on.
    if (dimensione > massimo) return troppoGrande(dimensione);
    // One byte more than allowed tells a file that grew while read.
    dati = f.read(massimo + 1);
    // A failed read may still return some bytes, so the error state decides and partial data are
    // dropped.
    if (f.error() != QFileDevice::NoError) {
        dati.clear();
        return rifiuta(QStringLiteral("Impossibile leggere il file ") + percorso + QStringLiteral(" (") +
                       f.errorString() + QStringLiteral(")."));
    }
    if (dati.size() > massimo) {
        dati.clear();
        // The full size is not known here: massimo + 1 is only what was read.
        return troppoGrande(massimo + 1);
    }
    return true;
}
