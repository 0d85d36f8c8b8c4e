/*
 * Opens the program's network module on demand and keeps the object its entry point returns.
 * CaricaModuloRete answers from g_modulo while the library is loaded, and otherwise loads it and
 * calls the entry point. Changing the file drops that pointer first, so the next request goes
 * through the loader again.
 */
#include "framework/ModuloRete.h"

#include "framework/LibLibreriaDinamica.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr char NomeModulo[] = "libiva_rete.so";

// The file beside the executable wins; the build's path is only the fallback.
QByteArray FilePredefinito() {
    const QString accanto =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(NomeModulo);
    if (QFileInfo::exists(accanto)) return QFile::encodeName(accanto);
    return QByteArrayLiteral(IVA_MODULO_RETE);
}

TLibreriaDinamica& Modulo() {
    // The file is settled at the first use, once the application knows its folder.
    static TLibreriaDinamica modulo(QStringLiteral("di rete del programma"), FilePredefinito());
    return modulo;
}

// Set by the entry point and cleared when the file changes.
TModuloRete* g_modulo = nullptr;

} // namespace

TModuloRete* CaricaModuloRete(QString* errore) {
    TLibreriaDinamica& modulo = Modulo();
    if (modulo.Caricata() && g_modulo) return g_modulo;
    TIngressoModuloRete ingresso = nullptr;
    const QString motivo =
        modulo.Carica([&](TLibreriaDinamica& l) { l.Risolvi(ingresso, IVA_MODULO_RETE_INGRESSO); });
    if (!motivo.isEmpty()) {
        if (errore) *errore = motivo;
        return nullptr;
    }
    // The entry point may itself return null, which is reported separately from a failed load.
    if (ingresso) g_modulo = ingresso();
    if (!g_modulo && errore) *errore = QStringLiteral("Modulo di rete del programma non disponibile");
    return g_modulo;
}

QByteArray FileModuloRete() {
    return Modulo().File();
}

void ImpostaFileModuloRete(const QByteArray& file) {
    g_modulo = nullptr;
    Modulo().ImpostaFile(file);
}
