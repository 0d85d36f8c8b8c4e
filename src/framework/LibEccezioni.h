#pragma once
// The program's own error classes, and the one road by which failures are
// raised, reported to the user and written to the error log. The class name
// is what reports print as "Tipo eccezione: "; the message what they print
// as "Messaggio: ".

#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <vector>

class Exception : public std::exception {
public:
    explicit Exception(QString messaggio, int errorCode = 0)
        : m_messaggio(std::move(messaggio)), m_utf8(m_messaggio.toUtf8()), m_errorCode(errorCode) {}
    const QString& Messaggio() const { return m_messaggio; }
    int ErrorCode() const { return m_errorCode; }
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const char* what() const noexcept override { return m_utf8.constData(); }
    // The user was already told in plain words (and chose to give up): the
    // report only goes to the error log.
    bool Comunicata = false;

private:
    QString m_messaggio;
    QByteArray m_utf8;
    int m_errorCode;
};

#define IVA_DICHIARA_ECCEZIONE(Nome, Base)                                                                   \
    class Nome : public Base {                                                                               \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        QString ClassName() const override { return QStringLiteral(#Nome); }                                 \
    };

// A silent abort: never reported to the user.
IVA_DICHIARA_ECCEZIONE(EAbort, Exception)
// A text that does not convert to the value asked for.
IVA_DICHIARA_ECCEZIONE(EConvertError, Exception)
// An operating-system failure; the error code is the system's (errno).
IVA_DICHIARA_ECCEZIONE(EOSError, Exception)
// A file could not be created; reports add the usual causes as suggestions.
IVA_DICHIARA_ECCEZIONE(EFCreateError, Exception)
// A file could not be read or written.
IVA_DICHIARA_ECCEZIONE(EInOutError, Exception)
// A failure of the database layer; the error code is the engine's native
// code and is printed as "ErrorCode: " in reports.
IVA_DICHIARA_ECCEZIONE(EDatabaseError, Exception)

// An error of the legacy table reader: a list of errors, each with category,
// code, sub code, native code and message. Reports walk the list for the codes
// that mean a file-access problem.
struct TDBEngineErrore {
    uint8_t Categoria = 0;
    uint16_t ErrorCode = 0;
    uint8_t SubCode = 0;
    int32_t NativeError = 0;
    QString Messaggio;
};

class EDBEngineError : public Exception {
public:
    EDBEngineError(QString messaggio, std::vector<TDBEngineErrore> errori)
        : Exception(std::move(messaggio)), m_errori(std::move(errori)) {}
    QString ClassName() const override { return QStringLiteral("EDBEngineError"); }
    const std::vector<TDBEngineErrore>& Errori() const { return m_errori; }

private:
    std::vector<TDBEngineErrore> m_errori;
};

// ---------------------------------------------------------------------------
// Raising. These never return.

// Raises an Exception whose message is "Eccezione generata dalla funzione: "
// + routine + CR LF + text (the text alone when routine is empty).
[[noreturn]] void GeneraEccezione(const QString& testo, const QString& nomeFunzione);
[[noreturn]] void GeneraEccezioneRighe(const QStringList& righe, const QString& nomeFunzione);
// Raises an EOSError for the error code (errno when 0): "System Error.  Code: n."
// CR LF, the system's text, then " Eccezione generata dalla funzione: " + routine
// and " " + detail, each followed by CR LF when given. With no code at all the
// message is "A call to an OS function failed".
[[noreturn]] void GeneraEccezioneOS(int errorCode, const QString& dettaglio, const QString& nomeFunzione);
[[noreturn]] void GeneraEccezioneOSRighe(int errorCode, const QStringList& righe,
                                         const QString& nomeFunzione);

// ---------------------------------------------------------------------------
// Reporting. Called from inside a catch block; they describe the exception
// being handled (std::current_exception()) and never throw.

// The report of the exception being handled, under the routine that caught it:
// the "Errore" dialog with the details, then an entry in the error log
// (PrgConf.NomeFileLogEccezioni). An EAbort, or no exception at all, gives
// nothing. Before start-up and after the main loop: a plain message, no log.
void SegnalaEccezioneRighe(const QString& nomeFunzione, const QStringList& righe);
void SegnalaEccezione(const QString& nomeFunzione, const QString& dettaglio = QString());

// Builds the log entry of the exception being handled, shows it in the
// long-message window when mostra is true, and appends it to the error log
// when its name is set. The append takes an exclusive lock on the log, so
// entries of processes writing at the same time never interleave; a failure
// loses that entry only and shows "Doppia eccezione in *DettaglioEccezione*".
void DettaglioEccezione(bool mostra, const QString& nomeFunzione, const QStringList& righe,
                        const QStringList& suggerimenti, int errorCode);
// The lines of the entry DettaglioEccezione would write (without the leading
// line of "#" and blank line, and without the two closing blank lines).
QStringList RigheDettaglioEccezione(const QString& nomeFunzione, const QStringList& righe,
                                    const QStringList& suggerimenti, int errorCode);

// Appends the engine details of the error to the list.
void DettaglioEngineError(QStringList* lista, const EDBEngineError& errore);
// The legacy engine's text for an error code. That engine does not exist on
// this platform and the reader's messages travel with each error, so the text
// is always empty.
QString GetBDEErrorString(uint16_t codice);

// Message text and class name of the exception being handled.
QString GetMessaggioEccezione();
QString GetClasseEccezione();
