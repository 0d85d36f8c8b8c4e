/*
 * Reads and writes single keys of the configuration files, and keeps the lock that lets one
 * process at a time touch the shared ones. ScriviConfigurazione and LeggiConfigurazione choose the
 * file by scope, take the semaphore for scopes 0 and 1, load the file into a TMemIniFile and drop
 * the semaphore on return. AcquisisciSemaforo tries ApriFileSemaforo once and then hands it to a
 * retry window. The held descriptor is shared state of the whole process, mirrored in
 * PrgConf.FileSemaforo.HandleFile. The functions on TMemIniFile catch exceptions, report them and
 * return a plain failure value.
 */
#include "framework/LibConfigurazione.h"

#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibIniFile.h"
#include "framework/LibPrgConf.h"
#include "framework/LibSemInUseForm.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// The descriptor whose lock is the semaphore, -1 when not held. Only ApriFileSemaforo and
// ChiudiFileSemaforo change it, together with HandleFile.
int g_fdSemaforo = -1;
#endif

// An unknown scope gives an empty name, which the callers take as nothing to do; so does a name
// not yet set in PrgConf.
QString NomeFileScope(uint8_t scope) {
    switch (scope) {
    case 0:
        return PrgConf.Impostazioni.NomeFileSuDisco;
    case 1:
        return PrgConf.AppOptions.FileName;
    case 2:
        return PrgConf.UserOptions.FileName;
    default:
        return QString();
    }
}

// Releases the semaphore on every way out of a guarded block.
class TSemaforoPreso {
public:
    // When no semaphore is needed it counts as taken, so the callers test Preso() alike for every
    // scope.
    explicit TSemaforoPreso(bool serve, const QString& descrizione)
        : m_serve(serve), m_preso(!serve || AcquisisciSemaforo(descrizione)) {}
    ~TSemaforoPreso() {
        // Runs even when the taking failed; ChiudiFileSemaforo does nothing to the file if this
        // process does not hold it.
        if (m_serve) RilasciaSemaforo();
    }
    bool Preso() const { return m_preso; }

private:
    bool m_serve;
    bool m_preso;
};

} // namespace

bool ApriFileSemaforo() {
#ifdef Q_OS_UNIX
    // Takes are not counted: a second one succeeds at once, and the first release ends the hold
    // for the whole process.
    if (g_fdSemaforo >= 0) return true;
    const QByteArray nome = QFile::encodeName(PrgConf.FileSemaforo.NomeFile);
    if (nome.isEmpty()) return false;
    // The lock lives on the open file, so the system drops it with the holder.
    // A holder that lets go unlinks the file before closing it; whoever opened
    // the old file meanwhile finds that its lock is on a file no longer at the
    // path and tries again on the new one.
    for (int giro = 0; giro < 5; ++giro) {
        int fd = ::open(nome.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) return false;
        if (fd == 0) { // keep 0 free: HandleFile 0 means "not held"
            // Duplicates onto the lowest free descriptor from 1 up, still closed on exec; the
            // original 0 is closed right after, whether or not this worked.
            const int altro = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
            ::close(fd);
            if (altro < 0) return false;
            fd = altro;
        }
        // LOCK_NB makes a busy lock fail at once; the waiting is left to the retry window.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        struct stat aperto {};
        struct stat percorso {};
        // Device and inode together identify a file. If the path is gone or names another file,
        // this lock would exclude nobody who opens the path now, so the descriptor is dropped and
        // the next round starts afresh, five rounds at most.
        if (::fstat(fd, &aperto) == 0 && ::stat(nome.constData(), &percorso) == 0 &&
            aperto.st_dev == percorso.st_dev && aperto.st_ino == percorso.st_ino) {
            g_fdSemaforo = fd;
            PrgConf.FileSemaforo.HandleFile = static_cast<uintptr_t>(fd);
            return true;
        }
        ::close(fd);
    }
    return false;
#else
    return false;
#endif
}

void ChiudiFileSemaforo() {
#ifdef Q_OS_UNIX
    // Without this test a process that holds nothing would unlink the file another one has locked.
    if (g_fdSemaforo < 0) return;
    ::unlink(QFile::encodeName(PrgConf.FileSemaforo.NomeFile).constData());
    ::close(g_fdSemaforo);
    g_fdSemaforo = -1;
#endif
    PrgConf.FileSemaforo.HandleFile = 0;
}

void RilasciaSemaforo() {
    ChiudiFileSemaforo();
}

bool AcquisisciSemaforo(const QString& descrizione) {
    if (ApriFileSemaforo()) return true;
    return SemInUseWF(descrizione, 1);
}

bool SemInUseWF(const QString& descrizione, int intervalloSecondi) {
    try {
        // The form gets ApriFileSemaforo itself as the attempt to repeat, so an accepted dialog
        // means the lock is already held.
        TFormSemInUse form(&ApriFileSemaforo);
        // Seconds become milliseconds, 1 giving 1000; zero or less keeps the form's own interval.
        if (intervalloSecondi > 0) form.Intervallo = intervalloSecondi * 1000;
        form.ImpostaTesto(descrizione);
        return form.exec() == QDialog::Accepted;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("SemInUseWF"));
        return false;
    }
}

void ScriviConfigurazione(uint8_t scope, const QString& sezione, const QString& chiave,
                          const QString& valore) {
    const QString nome = NomeFileScope(scope);
    if (nome.isEmpty()) return;
    // Covers loading, change and saving as one step: the whole file is rewritten, so a key written
    // by another process in between would be lost. Declared before ini, it is released after ini
    // is destroyed.
    TSemaforoPreso semaforo(scope <= 1, QStringLiteral("Aggiornamento file di configurazione"));
    if (!semaforo.Preso()) return;
    std::unique_ptr<TMemIniFile> ini(OpenMemIniFile(nome));
    if (!ini) return;
    ini->WriteString(sezione, chiave, valore);
    UpdateMemIniFile(ini.get());
}

void LeggiConfigurazione(uint8_t scope, const QString& sezione, const QString& chiave, QString& valore,
                         const QString& predefinito) {
    // Set first, so that every early return below leaves the default in valore.
    valore = predefinito;
    const QString nome = NomeFileScope(scope);
    if (nome.isEmpty()) return;
    TSemaforoPreso semaforo(scope <= 1, QStringLiteral("Lettura file di configurazione"));
    if (!semaforo.Preso()) return;
    std::unique_ptr<TMemIniFile> ini(OpenMemIniFile(nome));
    if (ini) valore = ini->ReadString(sezione, chiave, predefinito);
}

TMemIniFile* OpenMemIniFile(const QString& nomeFile) {
    try {
        // True means the wait was abandoned: nullptr is returned without a report.
        if (AttendiFileInUso(nomeFile, QStringList{QStringLiteral("Lettura file: ") + nomeFile}))
            return nullptr;
        auto ini = std::make_unique<TMemIniFile>(nomeFile);
        QString errore;
        // Thrown only to reach the handler below, where load errors and other exceptions get the
        // same report; ini is freed on the way.
        if (!ini->CaricaFile(&errore)) throw EOSError(errore);
        return ini.release();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("OpenMemIniFile"), QStringLiteral("Nome file: ") + nomeFile);
        return nullptr;
    }
}

bool UpdateMemIniFile(TMemIniFile* ini) {
    if (!ini) return true;
    try {
        if (AttendiFileInUso(ini->FileName(),
                             QStringList{QStringLiteral("Scrittura file: ") + ini->FileName()}))
            return false;
        QString errore;
        if (!ini->UpdateFile(&errore)) throw EOSError(errore);
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("UpdateMemIniFile"), QStringLiteral("Nome file: ") + ini->FileName());
        return false;
    }
}

void SetMemIniFile(TMemIniFile* ini, const QString& testo) {
    try {
        // The exception ends in this function's own handler, so a null object is reported and does
        // not reach the caller as an exception.
        if (!ini) GeneraEccezione(QStringLiteral("Oggetto non assegnato"), QStringLiteral("SetMemIniFile"));
        ini->SetTesto(testo);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("SetMemIniFile"));
    }
}

QString MemIniFileToString(TMemIniFile* ini) {
    try {
        if (!ini)
            GeneraEccezione(QStringLiteral("Oggetto non assegnato"), QStringLiteral("MemIniFileToString"));
        return ini->Testo();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("MemIniFileToString"));
        return QString();
    }
}

TMemIniFile* StringToMemIniFile(const QString& testo) {
    try {
        auto ini = std::make_unique<TMemIniFile>();
        ini->SetTesto(testo);
        return ini.release();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("StringToMemIniFile"));
        return nullptr;
    }
}
