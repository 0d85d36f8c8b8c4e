#include "framework/LibInsiemeIntero.h"

#include "framework/LibFileIntero.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Inside the work folder: written whole once every new file is there; it
// names them, one a line.
const QString SEGNO = QStringLiteral("completo");

QString ConBarra(const QString& cartella) {
    return cartella.isEmpty() || cartella.endsWith(u'/') ? cartella : cartella + u'/';
}

bool EMembro(const QString& nome, const QString& prefisso, const QString& estensione) {
    return nome.size() > prefisso.size() + estensione.size() &&
           nome.startsWith(prefisso, Qt::CaseInsensitive) && nome.endsWith(estensione, Qt::CaseInsensitive) &&
           !nome.contains(u'/') && !nome.contains(u'\\');
}

QStringList Membri(const QString& cartella, const QString& prefisso, const QString& estensione) {
    QStringList nomi;
    for (const QString& n : QDir(cartella).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (EMembro(n, prefisso, estensione)) nomi << n;
    return nomi;
}

void SincronizzaCartella(const QString& cartella) {
    const int fd = ::open(QFile::encodeName(cartella).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Removes the work folder, or whatever stands at its name; never follows a
// link there.
bool RimuoviLavoro(const QString& lavoro) {
    const QString senzaBarra = lavoro.endsWith(u'/') ? lavoro.chopped(1) : lavoro;
    const QByteArray nome = QFile::encodeName(senzaBarra);
    struct stat st {};
    if (::lstat(nome.constData(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlink(nome.constData()) == 0;
    return QDir(senzaBarra).removeRecursively();
}

QString Motivo() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString Occupato(const QString& cartella) {
    return QStringLiteral("I file della cartella ") + cartella +
           QStringLiteral(" sono in uso da un'altra esportazione o importazione, su questa o su un'altra "
                          "postazione: riprovare quando è terminata.");
}

} // namespace

QString TBloccoInsieme::NomeFileBlocco(const QString& cartella, const QString& prefisso) {
    return ConBarra(cartella) + u'.' + prefisso + QStringLiteral("blocco");
}

bool TBloccoInsieme::Prendi(const QString& cartella, const QString& prefisso, bool esclusivo,
                            QString* errore) {
    Rilascia();
    m_cartella = cartella;
    const QString file = NomeFileBlocco(cartella, prefisso);
    const QByteArray nome = QFile::encodeName(file);
    // Never through a link, never waiting on a pipe; readable by the other
    // users of the office, who hold it too.
    int fd = ::open(nome.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM))
        fd = ::open(nome.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A folder that is missing, or where no file can be made, holds no
        // set being written: there is nothing to hold.
        if (errno == ENOENT) return true;
        if (errore)
            *errore = errno == ELOOP
                          ? QStringLiteral("Il nome indicato non è un file ordinario: ") + file
                          : QStringLiteral("Impossibile aprire il file: ") + file + u' ' + Motivo();
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (errore) *errore = QStringLiteral("Il nome indicato non è un file ordinario: ") + file;
        return false;
    }
    if (::flock(fd, (esclusivo ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const bool occupato = errno == EWOULDBLOCK;
        if (errore)
            *errore = occupato ? Occupato(cartella)
                               : QStringLiteral("Impossibile bloccare il file: ") + file + u' ' + Motivo();
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool TBloccoInsieme::Converti(bool esclusivo, QString* errore) {
    if (m_fd < 0) return true;
    if (::flock(m_fd, (esclusivo ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
    if (errore) *errore = Occupato(m_cartella);
    Rilascia();
    return false;
}

void TBloccoInsieme::Rilascia() {
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
}

TInsiemeIntero::TInsiemeIntero(QString cartella, QString prefisso, QString estensione)
    : m_cartella(ConBarra(cartella)), m_prefisso(std::move(prefisso)), m_estensione(std::move(estensione)),
      m_lavoro(ConBarra(NomeCartellaLavoro(m_cartella, m_prefisso))) {
}

TInsiemeIntero::~TInsiemeIntero() {
    Abbandona();
}

QString TInsiemeIntero::NomeCartellaLavoro(const QString& cartella, const QString& prefisso) {
    return ConBarra(cartella) + u'.' + prefisso + QStringLiteral("nuovo");
}

bool TInsiemeIntero::Apri() {
    Abbandona();
    m_errore.clear();
    if (!m_blocco.Prendi(m_cartella, m_prefisso, true, &m_errore)) return false;
    if (!RecuperaBloccato(m_cartella, m_prefisso, m_estensione, &m_errore)) {
        m_blocco.Rilascia();
        return false;
    }
    // The files of the returns: the owner's only while they are written.
    if (::mkdir(QFile::encodeName(m_lavoro.chopped(1)).constData(), 0700) != 0) {
        m_errore = QStringLiteral("Impossibile creare la cartella: ") + m_lavoro + u' ' + Motivo();
        m_blocco.Rilascia();
        return false;
    }
    m_aperto = true;
    return true;
}

bool TInsiemeIntero::Consolida() {
    if (!m_aperto) {
        if (m_errore.isEmpty()) m_errore = QStringLiteral("Cartella non aperta: ") + m_lavoro;
        return false;
    }
    // Each new file reached the disk as it was written (LibFileIntero.h): the
    // mark, whole or absent, makes them one set.
    const QStringList nuovi = Membri(m_lavoro, m_prefisso, m_estensione);
    SincronizzaCartella(m_lavoro);
    if (!SalvaFileIntero(m_lavoro + SEGNO, nuovi.join(u'\n').toUtf8(), &m_errore, 0600)) {
        Abbandona();
        return false;
    }
    m_aperto = false;
    // Moved in while still held: no reader finds half of it.
    const bool ok = RecuperaBloccato(m_cartella, m_prefisso, m_estensione, &m_errore);
    m_blocco.Rilascia();
    return ok;
}

void TInsiemeIntero::Abbandona() {
    if (m_aperto) {
        m_aperto = false;
        RimuoviLavoro(m_lavoro);
    }
    // Given back only once the work folder is gone.
    m_blocco.Rilascia();
}

bool TInsiemeIntero::Recupera(const QString& cartella, const QString& prefisso, const QString& estensione,
                              QString* errore) {
    TBloccoInsieme blocco;
    if (!blocco.Prendi(cartella, prefisso, true, errore)) return false;
    return RecuperaBloccato(cartella, prefisso, estensione, errore);
}

TLetturaInsiemeIntero::TLetturaInsiemeIntero(QString cartella, QString prefisso, QString estensione)
    : m_cartella(std::move(cartella)), m_prefisso(std::move(prefisso)), m_estensione(std::move(estensione)) {
}

bool TLetturaInsiemeIntero::Apri() {
    m_errore.clear();
    if (!m_blocco.Prendi(m_cartella, m_prefisso, false, &m_errore)) return false;
    // With the set held no writer is at work: a work folder there is what
    // one that ended left.
    struct stat st {};
    const QString lavoro = TInsiemeIntero::NomeCartellaLavoro(m_cartella, m_prefisso);
    if (::lstat(QFile::encodeName(lavoro).constData(), &st) != 0 && errno == ENOENT) return true;
    if (!m_blocco.Converti(true, &m_errore)) return false;
    if (!TInsiemeIntero::RecuperaBloccato(m_cartella, m_prefisso, m_estensione, &m_errore)) {
        m_blocco.Rilascia();
        return false;
    }
    return m_blocco.Converti(false, &m_errore);
}

bool TInsiemeIntero::RecuperaBloccato(const QString& cartellaSet, const QString& prefisso,
                                      const QString& estensione, QString* errore) {
    const QString cartella = ConBarra(cartellaSet);
    const QString lavoro = ConBarra(NomeCartellaLavoro(cartella, prefisso));
    const QByteArray nomeLavoro = QFile::encodeName(lavoro.chopped(1));
    struct stat st {};
    if (::lstat(nomeLavoro.constData(), &st) != 0) return true;
    const auto fallisci = [&](const QString& testo) {
        if (errore) *errore = testo;
        return false;
    };
    QFile segno(lavoro + SEGNO);
    // No mark: an unfinished set, or something else at the name; the set in
    // the folder is the whole one.
    if (!S_ISDIR(st.st_mode) || !segno.open(QIODevice::ReadOnly)) {
        if (!RimuoviLavoro(lavoro))
            return fallisci(QStringLiteral("Impossibile eliminare la cartella: ") + lavoro);
        return true;
    }
    // The mark names the new set; its names only tell which files of the
    // folder stay, they never make a path.
    QSet<QString> nuovi;
    for (const QByteArray& riga : segno.readAll().split('\n'))
        nuovi.insert(QString::fromUtf8(riga));
    segno.close();
    for (const QString& n : Membri(cartella, prefisso, estensione))
        if (!nuovi.contains(n) && !QFile::remove(cartella + n))
            return fallisci(QStringLiteral("Impossibile eliminare il file: ") + cartella + n);
    for (const QString& n : Membri(lavoro, prefisso, estensione))
        if (::rename(QFile::encodeName(lavoro + n).constData(),
                     QFile::encodeName(cartella + n).constData()) != 0)
            return fallisci(QStringLiteral("Impossibile rinominare il file: ") + cartella + n + u' ' +
                            Motivo());
    SincronizzaCartella(cartella);
    if (!RimuoviLavoro(lavoro))
        return fallisci(QStringLiteral("Impossibile eliminare la cartella: ") + lavoro);
    return true;
}
