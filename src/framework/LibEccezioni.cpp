#include "framework/LibEccezioni.h"

#include <QTextStream>

#include <cstdio>

void GeneraEccezione(const QString& testo, const QString& nomeFunzione) {
    if (nomeFunzione.isEmpty()) throw Exception(testo);
    throw Exception(QStringLiteral("Eccezione generata dalla funzione: ") + nomeFunzione + QStringLiteral("\r\n") +
                    testo);
}

void GeneraEccezioneRighe(const QStringList& righe, const QString& nomeFunzione) {
    GeneraEccezione(righe.join(QStringLiteral("\r\n")), nomeFunzione);
}

QString GetMessaggioEccezione() {
    const std::exception_ptr p = std::current_exception();
    if (!p) return QString();
    try {
        std::rethrow_exception(p);
    } catch (const Exception& e) {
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
        return e.ClassName();
    } catch (const std::exception&) {
        return QStringLiteral("std::exception");
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

namespace {
bool IsAbort() {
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
} // namespace

// Until the dialogs and the error log exist, reports go to standard error.
void SegnalaEccezioneRighe(const QString& nomeFunzione, const QStringList& righe) {
    if (IsAbort()) return;
    QTextStream err(stderr);
    err << "Tipo eccezione: " << GetClasseEccezione() << '\n'
        << "Eccezione catturata dalla funzione: " << nomeFunzione << '\n'
        << "Messaggio: " << GetMessaggioEccezione().trimmed() << '\n'
        << "Messaggio supp.: " << righe.join(QStringLiteral("\n")) << '\n';
}

void SegnalaEccezione(const QString& nomeFunzione, const QString& dettaglio) {
    SegnalaEccezioneRighe(nomeFunzione, QStringList{dettaglio});
}
