/*
 * Raises the program's exceptions with uniform texts and reports the one being handled to the user
 * and to a log file. The reporting half takes no exception argument: it reads
 * std::current_exception(), so it must run inside a catch block, and it rethrows locally whenever
 * it needs the concrete type. A report starts in SegnalaEccezioneRighe, which picks hints and an
 * error code by type, shows a window and passes on to DettaglioEccezione; that builds the full
 * list of lines, shows it if asked, and appends it to the exceptions log. Names, folders, log
 * paths and run flags come from shared globals such as PrgConf, which may still be empty early in
 * the run. Short notes go to a separate log through the same locked append.
 */
#include "framework/LibEccezioni.h"

#include "framework/Cp1252.h"
#include "framework/LibGlobals.h"
#include "framework/LibLogProgramma.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUiPort.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <cxxabi.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

namespace {

// Shown for an EFCreateError. The first entry is the heading of the list and the rest are the
// possible causes, so new causes belong after it.
const QStringList SuggerimentiFCreate{
    QStringLiteral("Questo errore si verifica per i seguenti motivi"),
    QStringLiteral("Nome file non valido"),
    QStringLiteral("Attributo del file impostato a sola lettura"),
    QStringLiteral("Verificare i diritti di lettura/scrittura del Server di rete"),
    QStringLiteral(
        "Antivirus che interferisce con gli attributi del file (Provare a disabilitare l'antivirus)"),
};

// Shown when an engine error carries one of the codes in CodiciAccessoFile. It has the same
// heading and causes as the list above, less the invalid file name.
const QStringList SuggerimentiEngine{
    QStringLiteral("Questo errore si verifica per i seguenti motivi"),
    QStringLiteral("Attributo del file impostato a sola lettura"),
    QStringLiteral("Verificare i diritti di lettura/scrittura del Server di rete"),
    QStringLiteral(
        "Antivirus che interferisce con gli attributi del file (Provare a disabilitare l'antivirus)"),
};

// Engine codes that mean the table file could not be opened or written.
constexpr uint16_t CodiciAccessoFile[] = {11013, 11846, 11847, 9218, 11868, 14924};

// Turns a type's mangled name into the readable one for the reports. When demangling fails, stato
// is not 0 and the raw name is used instead, so the result is still usable.
QString NomeDemangled(const std::type_info& t) {
    int stato = 0;
    char* nome = abi::__cxa_demangle(t.name(), nullptr, nullptr, &stato);
    QString out = stato == 0 && nome ? QString::fromUtf8(nome) : QString::fromUtf8(t.name());
    // __cxa_demangle allocates its result with malloc, so it is released with free, not delete;
    // free accepts the null left by a failure.
    std::free(nome);
    return out;
}

// True when there is nothing to report: either no exception is being handled, or it is an EAbort,
// which ends an operation silently. SegnalaEccezioneRighe then returns with no window and no log
// entry.
bool NessunaOAbort() {
    const std::exception_ptr p = std::current_exception();
    if (!p) return true;
    try {
        std::rethrow_exception(p);
    } catch (const EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString TestoErroreSistema(int codice) {
    return QString::fromLocal8Bit(std::strerror(codice));
}

// Appends bytes to the log under an exclusive lock, in one write, so that
// another process appending at the same moment waits for the whole entry.
void AppendiConBlocco(const QString& nomeFile, const QByteArray& dati) {
    const QString cartella = QFileInfo(nomeFile).absolutePath();
    // O_CREAT below makes the file but not its folder, so a missing folder is reported by its own
    // name here. The callers in this unit catch what is thrown: AnnotaNelLog drops the note,
    // DettaglioEccezione shows a box.
    if (!QFileInfo(cartella).isDir()) throw Exception(QStringLiteral("Cartella inesistente: ") + cartella);
    // The log quotes statements and values of the returns: its owner's only,
    // in a folder of its owner's only (a log left readable by an older
    // release is closed too).
    const int fd =
        ::open(QFile::encodeName(nomeFile).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw Exception(QStringLiteral("Impossibile aprire il file: ") + nomeFile);
    ::fchmod(fd, 0600);
    ::chmod(QFile::encodeName(cartella).constData(), 0700);
    // Other workstations hold the lock only for one append: wait up to 10 s.
    bool bloccato = false;
    for (int i = 0; i < 1000 && !bloccato; ++i) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            bloccato = true;
        else if (errno == EWOULDBLOCK || errno == EINTR)
            QThread::msleep(10);
        else
            break;
    }
    if (!bloccato) {
        ::close(fd);
        // The descriptor is closed before throwing, since nothing else would release it.
        throw Exception(QStringLiteral("File in uso: ") + nomeFile);
    }
    qsizetype scritti = 0;
    bool ok = true;
    // write may accept fewer bytes than asked, so the loop goes on from where it stopped: with 100
    // bytes and a first result of 60, the second call starts at offset 60 with 40 left. An
    // interruption by a signal is retried; any other failure, or a result of 0, ends the loop. The
    // lock is held throughout, so a split entry still stays whole among cooperating writers.
    while (scritti < dati.size()) {
        const ssize_t n = ::write(fd, dati.constData() + scritti, static_cast<size_t>(dati.size() - scritti));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        scritti += n;
    }
    ::flock(fd, LOCK_UN);
    // Some file systems, network ones above all, report a failed write only at close, so its
    // result counts as well.
    if (::close(fd) != 0) ok = false;
    if (!ok) throw Exception(QStringLiteral("Scrittura non riuscita: ") + nomeFile);
}

} // namespace

// ---------------------------------------------------------------------------
// Raising

void GeneraEccezione(const QString& testo, const QString& nomeFunzione) {
    // Without a function name the text is thrown as it is; otherwise a first line naming the
    // function goes before it.
    if (nomeFunzione.isEmpty()) throw Exception(testo);
    throw Exception(QStringLiteral("Eccezione generata dalla funzione: ") + nomeFunzione + CRLF + testo);
}

void GeneraEccezioneRighe(const QStringList& righe, const QString& nomeFunzione) {
    GeneraEccezione(righe.join(CRLF), nomeFunzione);
}

// Throws an EOSError for a failed system call. A nonzero errorCode wins; 0 means "use errno", so
// nothing that may change errno should run between the failed call and this one.
void GeneraEccezioneOS(int errorCode, const QString& dettaglio, const QString& nomeFunzione) {
    // Taken first: building the texts below may change errno.
    const int ultimoErrore = errno;
    QString testo;
    if (!nomeFunzione.isEmpty())
        testo = QStringLiteral(" Eccezione generata dalla funzione: ") + nomeFunzione + CRLF;
    if (!dettaglio.isEmpty()) testo += u' ' + dettaglio + CRLF;
    // For example, errorCode 0 with errno 2 gives code 2, and the text starts "System Error.
    // Code: 2." followed on the next line by the system's description. The function and detail
    // parts begin with a space to keep them apart from that description.
    const int codice = errorCode != 0 ? errorCode : ultimoErrore;
    if (codice != 0)
        throw EOSError(QStringLiteral("System Error.  Code: %1.").arg(codice) + CRLF +
                           TestoErroreSistema(codice) + testo,
                       codice);
    // Reached only when both errorCode and errno are 0, so there is no description to look up and
    // the exception carries code 0.
    throw EOSError(QStringLiteral("A call to an OS function failed"), 0);
}

void GeneraEccezioneOSRighe(int errorCode, const QStringList& righe, const QString& nomeFunzione) {
    GeneraEccezioneOS(errorCode, righe.join(CRLF), nomeFunzione);
}

// ---------------------------------------------------------------------------
// Reading the exception being handled

QString GetMessaggioEccezione() {
    // current_exception is null outside a handler, and rethrowing a null pointer would end the
    // program, hence the early return with an empty text. Once the inner catch is left, the
    // caller's exception is the current one again, so these readers can be called one after
    // another.
    const std::exception_ptr p = std::current_exception();
    if (!p) return QString();
    try {
        std::rethrow_exception(p);
    } catch (const Exception& e) {
        // The program's own exceptions give their message whole; a standard one is decoded from
        // the local encoding and cut to 255 characters.
        return e.Messaggio();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what()).left(255);
    } catch (...) {
        return QStringLiteral("Eccezione sconosciuta");
    }
}

QString GetClasseEccezione() {
    const std::exception_ptr p = std::current_exception();
    if (!p) return QString();
    try {
        std::rethrow_exception(p);
    } catch (const Exception& e) {
        // The program's exceptions name their own class; for other standard ones the name comes
        // from the dynamic type, as typeid is applied to a reference.
        return e.ClassName();
    } catch (const std::exception& e) {
        return NomeDemangled(typeid(e));
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

QString GetBDEErrorString(uint16_t) {
    return QString();
}

// Appends the number of errors, then one block for each error, opened by a row of 40 asterisks and
// closed by an empty line. A null list is ignored.
void DettaglioEngineError(QStringList* lista, const EDBEngineError& errore) {
    if (!lista) return;
    lista->append(QStringLiteral("Numero di errori: ") + QString::number(errore.Errori().size()));
    lista->append(QString());
    for (const TDBEngineErrore& e : errore.Errori()) {
        lista->append(QString(40, u'*'));
        lista->append(QStringLiteral("Messaggio: ") + e.Messaggio);
        lista->append(QStringLiteral("Errore : ") + GetBDEErrorString(e.ErrorCode));
        lista->append(QStringLiteral("Categoria: ") + QString::number(e.Categoria));
        lista->append(QStringLiteral("Error code: ") + QString::number(e.ErrorCode));
        lista->append(QStringLiteral("Sub code: ") + QString::number(e.SubCode));
        lista->append(QStringLiteral("Native error: ") + QString::number(e.NativeError));
        lista->append(QString());
    }
    lista->append(QString());
}

// ---------------------------------------------------------------------------
// Reporting

QStringList RigheDettaglioEccezione(const QString& nomeFunzione, const QStringList& righe,
                                    const QStringList& suggerimenti, int errorCode) {
    // Must be called while the exception is being handled: the type and message lines below read
    // the current one and would be empty otherwise. The caller supplies only what the exception
    // can't tell, such as the function name and the extra lines.
    QStringList l;
    l << QStringLiteral("Data: ") +
             QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))
      << QString();
    l << QStringLiteral("Applicazione: ") + PrgConf.AppInfo.Titolo
      << QStringLiteral("Nome utente: ") + PrgConf.AppInfo.UserName
      << QStringLiteral("Nome macchina: ") + PrgConf.AppInfo.NomeComputer << QString();
    l << QStringLiteral("Tipo eccezione: ") + GetClasseEccezione()
      << QStringLiteral("Eccezione catturata dalla funzione: ") + nomeFunzione
      << QStringLiteral("Messaggio: ") + GetMessaggioEccezione().trimmed()
      << QStringLiteral("ErrorCode: ") + QString::number(errorCode) << QString();
    l << righe;
    if (!suggerimenti.isEmpty()) l << QString() << QStringLiteral("Suggerimento:") << suggerimenti;

    // The exception is rethrown just to learn whether it holds engine errors; other types fall
    // into the empty handler and add nothing. If listing the errors fails, one line says so and
    // the rest of the report is still built.
    if (const std::exception_ptr p = std::current_exception()) {
        try {
            std::rethrow_exception(p);
        } catch (const EDBEngineError& e) {
            try {
                DettaglioEngineError(&l, e);
            } catch (...) {
                l << QString() << QStringLiteral(" GetDBEngineError: Failed");
            }
        } catch (...) {
        }
    }

    l << QString() << QStringLiteral("***Informazioni di sistema***") << QString()
      << QStringLiteral("Ver. lib. ") + DataLibreria << QStringLiteral("Ambiente di lavoro ver: ")
      << QString();
    l << QStringLiteral("Sistema operativo")
      << QStringLiteral("Nome prodotto: ") + QSysInfo::prettyProductName() << QStringLiteral("ServicePack: ")
      << (PrgConf.AppInfo.Windows64 ? QStringLiteral("64Bit: Si") : QStringLiteral("64Bit: No")) << QString();
    // applicationFilePath needs the application object, which does not exist yet in an early
    // failure; the link /proc/self/exe gives the path on Linux without it.
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                     : QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // An empty Dirs.Temp is kept empty, because QDir reads an empty path as the current folder and
    // the report would name the wrong one. cleanPath drops the final "/", so it is added back.
    l << QStringLiteral("Versione applicazione: ") + PrgConf.AppInfo.Build
      << QStringLiteral("Percorso applicazione: ") + exe
      << QStringLiteral("Percorso temp: ") +
             (PrgConf.Dirs.Temp.isEmpty() ? QString()
                                          : QDir::cleanPath(QDir(PrgConf.Dirs.Temp).absolutePath()) + u'/')
      << QString();
    // The event's parameters are listed only while an event is being handled; at other times they
    // would say nothing about this exception.
    if (UltimoEvento.InEvento)
        l << QStringLiteral("Parametri HandleEvent")
          << QStringLiteral("Msg: ") + QString::number(UltimoEvento.Msg)
          << QStringLiteral("wParam: ") + QString::number(UltimoEvento.WParam)
          << QStringLiteral("lParam: ") + QString::number(UltimoEvento.LParam) << QString();
    return l;
}

// With mostra the lines are shown first, then the same lines are logged. An empty log name means
// no log has been set yet, and that step is skipped. A failure in building, showing or logging
// ends in the box below and does not reach the caller.
void DettaglioEccezione(bool mostra, const QString& nomeFunzione, const QStringList& righe,
                        const QStringList& suggerimenti, int errorCode) {
    try {
        const QStringList l = RigheDettaglioEccezione(nomeFunzione, righe, suggerimenti, errorCode);
        if (mostra) MostraDettaglio(l, QStringLiteral("Errore"));
        if (!PrgConf.NomeFileLogEccezioni.isEmpty()) {
            QString testo = QString(50, u'#') + CRLF + CRLF;
            for (const QString& riga : l)
                testo += riga + CRLF;
            testo += CRLF + CRLF;
            // The entry is built whole and appended in one call, so one lock covers it and entries
            // of other processes can't land between its lines.
            AppendiConBlocco(PrgConf.NomeFileLogEccezioni, Cp1252::StringToAnsi(testo));
        }
    } catch (...) {
        MostraMessageBox(QStringLiteral("Doppia eccezione in *DettaglioEccezione*: (") + nomeFunzione + u')',
                         QStringLiteral("Errore"), MB_ICONSTOP);
    }
}

// Adds one line with date and time to the program's log. Before the log has a name the note is
// dropped.
void AnnotaNelLog(const QString& riga) {
    try {
        if (PrgConf.NomeFileLog.isEmpty()) return;
        const QString testo = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss ")) +
                              riga.trimmed() + CRLF;
        AppendiConBlocco(PrgConf.NomeFileLog, Cp1252::StringToAnsi(testo));
    } catch (...) {
        // Lost: a note is never worth a window.
    }
}

// Call it from a catch block. It decides between silence, log only, a plain box, or the full
// window followed by the log.
void SegnalaEccezioneRighe(const QString& nomeFunzione, const QStringList& righe) {
    try {
        if (NessunaOAbort()) return;
        QStringList suggerimenti;
        int errorCode = 0;
        bool dettaglio = false;
        bool comunicata = false;
        try {
            std::rethrow_exception(std::current_exception());
        } catch (const Exception& e) {
            // Comunicata marks an exception the user has already been told about: it is logged
            // below without a second window, with no hints and error code 0.
            comunicata = e.Comunicata;
        } catch (...) {
        }
        if (comunicata) {
            DettaglioEccezione(false, nomeFunzione, righe, suggerimenti, errorCode);
            return;
        }
        try {
            // The inner try sorts the exception by type; the outer one catches a failure while the
            // message is being prepared or shown.
            try {
                std::rethrow_exception(std::current_exception());
            } catch (const EFCreateError&) {
                suggerimenti = SuggerimentiFCreate;
            } catch (const EDBEngineError& e) {
                // The search stops at the first file access code, so errorCode and the hints
                // belong to the same error. Codes 5, 11013, 7 give 11013 with hints; codes 5, 7
                // give 7, the last one, without hints.
                for (const TDBEngineErrore& err : e.Errori()) {
                    errorCode = err.ErrorCode;
                    if (std::find(std::begin(CodiciAccessoFile), std::end(CodiciAccessoFile),
                                  err.ErrorCode) != std::end(CodiciAccessoFile)) {
                        suggerimenti = SuggerimentiEngine;
                        break;
                    }
                }
            } catch (const EDatabaseError& e) {
                errorCode = e.ErrorCode();
            } catch (...) {
            }

            const QString messaggio = GetMessaggioEccezione().trimmed();
            // Outside the main loop the framework's window is not used, so the whole report goes
            // into one box. This branch returns before DettaglioEccezione and writes no log entry.
            if (!FrameworkAvviato || RunTerminato) {
                // Before start-up and after the main loop a message is a plain box.
                MostraMessageBox(
                    QStringList{QStringLiteral("Tipo eccezione: ") + GetClasseEccezione(),
                                QStringLiteral("Eccezione catturata dalla funzione: ") + nomeFunzione,
                                QStringLiteral("Messaggio: ") + messaggio,
                                QStringLiteral("Messaggio supp.: ") + righe.join(CRLF),
                                QStringLiteral("Suggerimento: ") + suggerimenti.join(CRLF),
                                QStringLiteral("ErrorCode: ") + QString::number(errorCode)}
                        .join(CRLF),
                    PrgConf.AppInfo.Titolo.isEmpty() ? NomeEseguibile() : PrgConf.AppInfo.Titolo,
                    MB_ICONINFORMATION | MB_TOPMOST);
                return;
            }

            TRichiestaUi r;
            r.Tipo = TTipoRichiesta::Eccezione;
            r.Caption = PrgConf.AppInfo.Titolo;
            r.Icona = tmErrore;
            r.Heading = QStringLiteral("Errore");
            r.Testo = messaggio;
            r.CaptionEspandi = QStringLiteral("Più informazioni");
            r.CaptionComprimi = QStringLiteral("Meno informazioni");
            QString esteso = QStringLiteral("Tipo eccezione: ") + CRLF + GetClasseEccezione() + CRLF + CRLF +
                             QStringLiteral("Eccezione catturata dalla funzione: ") + CRLF + nomeFunzione +
                             CRLF + CRLF + QStringLiteral("Messaggio: ") + CRLF + messaggio + CRLF + CRLF +
                             QStringLiteral("ErrorCode: ") + CRLF + QString::number(errorCode) + CRLF + CRLF +
                             QStringLiteral("Parametro: ") + CRLF + righe.join(CRLF);
            if (!suggerimenti.isEmpty())
                esteso += CRLF + CRLF + QStringLiteral("Suggerimento: ") + CRLF + suggerimenti.join(CRLF);
            r.TestoEspanso = esteso;
            r.BottoneOk = true;
            r.Bottoni.push_back(TBottoneUi{QStringLiteral("Dettaglio"), 0});
            r.InPrimoPiano = true;
            // True when the user pressed "Dettaglio", the first button added; DettaglioEccezione
            // then shows the full list as well as logging it.
            dettaglio = UiPort().Mostra(r).Id == ID_PRIMO_BOTTONE;
        } catch (...) {
            MostraMessageBox(QStringLiteral("Doppia eccezione: (") + nomeFunzione + u')',
                             QStringLiteral("Errore"), MB_ICONSTOP);
            // After a failed window the details are not offered, but the original exception is
            // still logged by the call below: the inner handlers have ended, so it is the current
            // one again.
            dettaglio = false;
        }
        DettaglioEccezione(dettaglio, nomeFunzione, righe, suggerimenti, errorCode);
    } catch (...) {
        // A report must never throw out of the handler that called it.
    }
}

// Shorthand for a single extra line.
void SegnalaEccezione(const QString& nomeFunzione, const QString& dettaglio) {
    SegnalaEccezioneRighe(nomeFunzione, QStringList{dettaglio});
}
