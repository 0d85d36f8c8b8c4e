#include "framework/LibLibreriaDinamica.h"

#include <dlfcn.h>

#include <utility>

TLibreriaDinamica::TLibreriaDinamica(QString descrizione, QByteArray file)
    : m_descrizione(std::move(descrizione)), m_file(std::move(file)) {
}

QString TLibreriaDinamica::Carica(const std::function<void(TLibreriaDinamica&)>& risolvi) {
    std::lock_guard<std::mutex> blocco(m_mutex);
    if (m_caricata) return QString();
    const QString nome = QStringLiteral("Libreria ") + m_descrizione + QStringLiteral(" (") +
                         QString::fromLocal8Bit(m_file) + QStringLiteral(")");
    // RTLD_LOCAL: its symbols serve only the table, never resolve another
    // library's; RTLD_NOW: a broken installation shows now, not in the middle
    // of a task.
    dlerror();
    void* handle = dlopen(m_file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* motivo = dlerror();
        return nome + QStringLiteral(" non trovata: ") +
               (motivo ? QString::fromLocal8Bit(motivo) : QStringLiteral("motivo sconosciuto"));
    }
    m_handle = handle;
    m_mancante.clear();
    risolvi(*this);
    if (!m_mancante.isEmpty()) {
        const QString mancante = QString::fromLatin1(m_mancante);
        dlclose(m_handle);
        m_handle = nullptr;
        return nome + QStringLiteral(" non utilizzabile: manca la funzione ") + mancante +
               QStringLiteral(" (versione troppo vecchia?)");
    }
    // The handle stays open for the life of the process: the table points into it.
    m_caricata = true;
    return QString();
}

bool TLibreriaDinamica::Caricata() const {
    std::lock_guard<std::mutex> blocco(m_mutex);
    return m_caricata;
}

void* TLibreriaDinamica::Simbolo(const char* nome) {
    void* p = m_handle ? dlsym(m_handle, nome) : nullptr;
    if (!p && m_mancante.isEmpty()) m_mancante = nome;
    return p;
}

void* TLibreriaDinamica::SimboloSePresente(const char* nome) {
    return m_handle ? dlsym(m_handle, nome) : nullptr;
}

void TLibreriaDinamica::ImpostaFile(const QByteArray& file) {
    std::lock_guard<std::mutex> blocco(m_mutex);
    m_file = file;
    // The old handle is not closed: a table handed out earlier may still be
    // in use, and another library of the process may share it.
    m_handle = nullptr;
    m_caricata = false;
}

QByteArray TLibreriaDinamica::File() const {
    std::lock_guard<std::mutex> blocco(m_mutex);
    return m_file;
}
