#pragma once
// A file the user keeps appears under its name only when whole: it is written
// to a temporary file beside it, flushed to the disk and renamed over the
// name in one step. A run killed half-way leaves the old file, or none, and a
// temporary whose name says what it is (".<name>.parziale"), which
// PulisciFileParziali clears where the program lists the files.
//
// The temporary is created exclusively and never through a link: a file or a
// link already at its name is never written through. While written it holds
// an exclusive lock, which tells a leftover of a killed run (removed) from a
// file another program of the office is writing right now (left alone).

#include <QByteArray>
#include <QFile>
#include <QString>

class TFileIntero {
public:
    // permessi: those the file has from its first byte, less the umask as
    // for any new file (0600 for a file of the owner's only); a file that
    // replaces another keeps the other's, within these.
    explicit TFileIntero(QString finale, int permessi = 0666);
    ~TFileIntero(); // the temporary goes unless the file was consolidated
    TFileIntero(const TFileIntero&) = delete;
    TFileIntero& operator=(const TFileIntero&) = delete;

    // Creates the temporary; false, with Errore, when it cannot.
    bool Apri();
    // The open temporary, for writing; a library that writes by name writes
    // to NomeTemporaneo instead (created empty by Apri).
    QFile& File() { return m_file; }
    QString NomeTemporaneo() const { return m_temporaneo; }
    QString NomeFinale() const { return m_finale; }
    // Flushes the data to the disk and gives the file its name; false, with
    // Errore, when any step fails (the temporary is then removed).
    bool Consolida();
    // Drops the temporary.
    void Abbandona();
    // Why the file could not be made; after a failed write through File(), a
    // full disk is told as such.
    QString Errore() const;

    // The temporary's name beside finale.
    static QString Temporaneo(const QString& finale);
    // Whether a file name (no folder) is a temporary of this kind.
    static bool EParziale(const QString& nome);

private:
    QString m_finale;
    QString m_temporaneo;
    int m_permessi;
    QFile m_file;
    QString m_errore;
    // A character device given as the final name is written in place.
    bool m_diretto = false;
    bool m_aperto = false;
};

// The whole of dati under finale; false, with the reason in errore.
bool SalvaFileIntero(const QString& finale, const QByteArray& dati, QString* errore = nullptr,
                     int permessi = 0666);
// A copy of sorgente that appears under finale only when whole; an older
// finale is replaced in one step.
bool CopiaFileIntera(const QString& sorgente, const QString& finale, QString* errore = nullptr,
                     int permessi = 0666);
// A file already written and closed (scritto, in finale's folder) takes the
// name finale: its data reach the disk first, the rename replaces an older
// finale in one step, and the folder's entry is flushed. False, with the
// reason in errore, when a step fails (scritto then stays).
bool RinominaSuFinale(const QString& scritto, const QString& finale, QString* errore = nullptr);
// The Italian text of a failed write of file with the system's error: a
// full disk says so.
QString ErroreScrittura(const QString& file, int errore);
// Whether the disk of file's folder has no room left: a write that failed
// in a library's buffer, its own error lost, is then told for what it is.
bool DiscoPienoPer(const QString& file);
// Removes the temporaries that killed runs left in the folder (those being
// written stay); the number removed.
int PulisciFileParziali(const QString& cartella);
