#pragma once
// A C library of the system opened when a feature first needs it rather than
// at start: the start of the program on SQLite never touches the PostgreSQL
// client or the spreadsheet libraries, and linking them would load them, and
// everything they bring with them, into every process.
//
// The caller keeps a table of function pointers, with the types of the
// library's own header, and fills it through Risolvi once the library is
// open. A library that cannot be opened, or lacks a function, is told in
// Italian with the loader's own reason, and is tried again on the next use,
// so that a library installed in the meantime is found without a restart.

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>

class TLibreriaDinamica {
public:
    // descrizione completes "Libreria ..." in the messages ("del client
    // PostgreSQL"); file is the name with the major version of the ABI the
    // program was built against ("libpq.so.5"), as the system's loader finds it.
    TLibreriaDinamica(QString descrizione, QByteArray file);
    TLibreriaDinamica(const TLibreriaDinamica&) = delete;
    TLibreriaDinamica& operator=(const TLibreriaDinamica&) = delete;

    // Opens the library and has risolvi fill the caller's table, once; later
    // calls return at once. Empty when the table is ready, else the message
    // for the user. Safe from several threads.
    QString Carica(const std::function<void(TLibreriaDinamica&)>& risolvi);
    bool Caricata() const;

    // Inside risolvi: the library's function of that name into puntatore;
    // a missing one fails the load.
    template <class F> void Risolvi(F& puntatore, const char* simbolo) {
        puntatore = reinterpret_cast<F>(Simbolo(simbolo));
    }
    // Inside risolvi: a function only newer versions of the library have;
    // nullptr when this one lacks it, and the load goes on.
    template <class F> void RisolviSePresente(F& puntatore, const char* simbolo) {
        puntatore = reinterpret_cast<F>(SimboloSePresente(simbolo));
    }

    // For the tests: the file name tried from the next load on; the table is
    // loaded again at the next use.
    void ImpostaFile(const QByteArray& file);
    QByteArray File() const;

private:
    void* Simbolo(const char* nome);
    void* SimboloSePresente(const char* nome);

    const QString m_descrizione;
    mutable std::mutex m_mutex;
    QByteArray m_file;
    void* m_handle = nullptr;
    bool m_caricata = false;
    QByteArray m_mancante; // the first function risolvi did not find
};
