#include "framework/LibAttesa.h"

#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"

#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

bool HaInterfaccia() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Wait window

TWaitForm* CreateWaitForm(const QString& testo, int left, int top) {
    auto form = std::make_unique<TWaitForm>();
    try {
        form->Stato.Caption = PrgConf.AppInfo.Titolo;
        form->Stato.Heading = QStringLiteral("Attendere completamento operazioni");
        form->Stato.Righe[0] = testo;
        form->Stato.Left = left;
        form->Stato.Top = top;
        form->Vista = UiPort().ApriAttesa(form->Stato);
        // The hourglass stays until FreeWaitForm pops it again.
        if (HaInterfaccia()) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        return form.release();
    } catch (...) {
        return nullptr;
    }
}

void SetStepWaitForm(TWaitForm* form, int riga, const QString& testo) {
    if (!form || riga < 1 || riga > static_cast<int>(form->Stato.Righe.size())) return;
    form->Stato.Righe[static_cast<size_t>(riga - 1)] = testo;
    form->Aggiorna();
}

void FreeWaitForm(TWaitForm*& form) {
    if (!form) return;
    if (HaInterfaccia()) QGuiApplication::restoreOverrideCursor();
    delete form;
    form = nullptr;
}

// ---------------------------------------------------------------------------
// Progress window

TProgressForm* CreateProgressForm(const QString& header) {
    auto form = std::make_unique<TProgressForm>();
    try {
        form->Stato.Caption = PrgConf.AppInfo.Titolo;
        form->Stato.Header = header.isEmpty() ? QStringLiteral("Attendere completamento operazioni") : header;
        form->Vista = UiPort().ApriProgress(form->Stato);
        return form.release();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CreateProgressForm"));
        return nullptr;
    }
}

void SetCaptionProgressForm(TProgressForm* form, const QString& testo) {
    if (!form) return;
    form->Stato.Caption = testo;
    form->Aggiorna();
}

void SetTitoloProgressForm(TProgressForm* form, const QString& testo) {
    if (!form) return;
    form->Stato.Titolo = testo;
    form->Aggiorna();
}

void SetDescrProgressForm(TProgressForm* form, const QString& testo, int posizione) {
    if (!form) return;
    form->Stato.Descr = testo;
    form->Stato.Posizione = posizione;
    form->Aggiorna();
}

void SetFooterProgressForm(TProgressForm* form, const QString& testo, int posizione) {
    if (!form) return;
    form->Stato.Footer = testo;
    if (posizione >= 0) form->Stato.Posizione = posizione;
    form->Aggiorna();
}

void FreeProgressForm(TProgressForm*& form) {
    delete form;
    form = nullptr;
}

// ---------------------------------------------------------------------------
// File in use

bool TBloccoFile::Blocca(const QString& nomeFile, bool attendi, bool crea) {
    Rilascia();
    const QByteArray nome = QFile::encodeName(nomeFile);
    int fd = ::open(nome.constData(), O_RDONLY | O_CLOEXEC | (crea ? O_CREAT : 0), 0666);
    if (fd < 0 && crea) fd = ::open(nome.constData(), O_WRONLY | O_CLOEXEC | O_CREAT, 0666);
    if (fd < 0) return false;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | (attendi ? 0 : LOCK_NB));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void TBloccoFile::Rilascia() {
    if (m_fd < 0) return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

bool IsFileInUso(const QString& nomeFile) {
    if (nomeFile.isEmpty()) return false;
    const QFileInfo fi(nomeFile);
    if (!fi.exists() || fi.isDir()) return false;
    const int fd = ::open(QFile::encodeName(nomeFile).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false; // cannot be opened for another reason: not "in use"
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    const bool inUso = rc != 0 && errno == EWOULDBLOCK;
    if (rc == 0) ::flock(fd, LOCK_UN);
    ::close(fd);
    return inUso;
}

bool CheckFileInUso(const QString& nomeFile, const QStringList& righe, bool soloNome) {
    const QString nomeMostrato = soloNome ? u'"' + QFileInfo(nomeFile).fileName() + u'"' : nomeFile;
    for (;;) {
        const bool inUso = IsFileInUso(nomeFile);
        if (!FrameworkAvviato) return inUso;
        if (!inUso) return false;
        const QStringList testo{
            QStringLiteral("Il file: ") + nomeMostrato +
                QStringLiteral(" è già in uso da un altro utente o programma."),
            QString(), QStringLiteral("Chiudere il programma che sta utilizzando il file, quindi riprovare."),
            QString(), righe.join(CRLF)};
        const int risposta =
            ViewQueryMessaggioRigheCaption(testo, QString(), tmAttenzione, {tbSi, tbNo}, tbSi,
                                           {QStringLiteral("Riprova"), QStringLiteral("Annulla")});
        if (risposta == mrNo) return true;
    }
}

bool AttendiFileInUso(const QString& nomeFile, const QStringList& righe) {
    if (IsFileInUso(nomeFile) && FrameworkAvviato) return FileInUseWF(nomeFile, 1, righe);
    return IsFileInUso(nomeFile);
}

bool FileInUseWF(const QString& nomeFile, int intervalloSecondi, const QStringList& righe) {
    try {
        TFormFileInUse form(IsFileInUso);
        form.Intervallo = intervalloSecondi > 0 ? intervalloSecondi * 1000 : 1000;
        form.FileName = nomeFile;
        if (righe.isEmpty())
            form.MemoInfo =
                QStringList{QStringLiteral("Il file: \"") + nomeFile +
                                QStringLiteral("\" è già in uso da un altro utente o programma."),
                            QString(), QStringLiteral("Chiudere il programma che sta utilizzando il file.")};
        else
            form.MemoInfo = righe;
        return UiPort().EseguiFileInUso(form) != mrOk;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("FileInUseWF"));
        return true;
    }
}

bool CancellaFileAttendendo(const QString& nomeFile, uint32_t timeoutMs) {
    if (!QFileInfo::exists(nomeFile)) return true;
    if (!IsFileInUso(nomeFile) && QFile::remove(nomeFile)) return true;
    if (FrameworkAvviato && !FileInUseWF(nomeFile, 1)) {
        const uint32_t tentativi = (timeoutMs < 50 ? 50 : timeoutMs) / 50;
        for (uint32_t i = 0; i < tentativi; ++i) {
            if (QFile::remove(nomeFile) || !QFileInfo::exists(nomeFile)) return true;
            if (i + 1 < tentativi) QThread::msleep(50);
        }
    }
    return false;
}
