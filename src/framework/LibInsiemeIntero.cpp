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

} // namespace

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
    if (!Recupera(m_cartella, m_prefisso, m_estensione, &m_errore)) return false;
    // The files of the returns: the owner's only while they are written.
    if (::mkdir(QFile::encodeName(m_lavoro.chopped(1)).constData(), 0700) != 0) {
        m_errore = QStringLiteral("Impossibile creare la cartella: ") + m_lavoro + u' ' + Motivo();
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
    return Recupera(m_cartella, m_prefisso, m_estensione, &m_errore);
}

void TInsiemeIntero::Abbandona() {
    if (!m_aperto) return;
    m_aperto = false;
    RimuoviLavoro(m_lavoro);
}

bool TInsiemeIntero::Recupera(const QString& cartellaSet, const QString& prefisso, const QString& estensione,
                              QString* errore) {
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
