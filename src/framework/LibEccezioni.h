#pragma once
// The program's own error classes. The class name is what exception reports
// print as "Tipo eccezione: "; the message what they print as "Messaggio: ".

#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString messaggio, int errorCode = 0)
        : m_messaggio(std::move(messaggio)), m_utf8(m_messaggio.toUtf8()), m_errorCode(errorCode) {}
    const QString& Messaggio() const { return m_messaggio; }
    int ErrorCode() const { return m_errorCode; }
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_messaggio;
    QByteArray m_utf8;
    int m_errorCode;
};

#define IVA_DICHIARA_ECCEZIONE(Nome, Base)                                                                   \
    class Nome : public Base {                                                                               \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        QString ClassName() const override { return QStringLiteral(#Nome); }                                \
    };

// A silent abort: never reported to the user.
IVA_DICHIARA_ECCEZIONE(EAbort, Exception)
// A text that does not convert to the value asked for.
IVA_DICHIARA_ECCEZIONE(EConvertError, Exception)
// An operating-system failure; the error code is the system's.
IVA_DICHIARA_ECCEZIONE(EOSError, Exception)

// ---------------------------------------------------------------------------
// Raising and reporting. The reports are called from inside a catch block and
// describe the exception being handled (std::current_exception()).

#include <QStringList>

// Raises an Exception whose message is "Eccezione generata dalla funzione: "
// + routine + CR LF + text (the text alone when routine is empty).
[[noreturn]] void GeneraEccezione(const QString& testo, const QString& nomeFunzione);
[[noreturn]] void GeneraEccezioneRighe(const QStringList& righe, const QString& nomeFunzione);

// The report of the exception being handled, under the routine that caught it.
// EAbort is never reported.
void SegnalaEccezioneRighe(const QString& nomeFunzione, const QStringList& righe);
void SegnalaEccezione(const QString& nomeFunzione, const QString& dettaglio = QString());

// Message text and class name of the exception being handled.
QString GetMessaggioEccezione();
QString GetClasseEccezione();
