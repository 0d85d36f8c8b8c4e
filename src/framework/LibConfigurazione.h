#pragma once
// The configuration files in three scopes and the installation's semaphore.
//
// Scope 0: Impostazioni.NomeFileSuDisco (all programs and users), scope 1:
// AppOptions.FileName (this program), scope 2: UserOptions.FileName (this
// program and user). Scopes 0 and 1 are shared by every workstation of the
// installation and are read and written only while this process holds the
// semaphore "semaforo.txt" in the application folder.
//
// The semaphore is an operating-system lock on that file: the system frees it
// when the holder ends in any way, so a file left behind by a crashed holder
// never blocks anyone; the holder removes the file when it lets go.

#include <QString>

#include <cstdint>
#include <memory>

class TMemIniFile;

// Tries once to take the semaphore; true when this process now holds it
// (also when it already did).
bool ApriFileSemaforo();
// Lets the semaphore go when held; the file disappears.
void ChiudiFileSemaforo();
void RilasciaSemaforo();
// Holds the semaphore, waiting in the retry window when another process has it;
// false when the user gave up. The caller always calls RilasciaSemaforo afterwards.
bool AcquisisciSemaforo(const QString& descrizione);

// The semaphore held for the life of the object (released on every way out,
// also when it was not taken); the caller checks Preso().
class TSemaforo {
public:
    explicit TSemaforo(const QString& descrizione) : m_preso(AcquisisciSemaforo(descrizione)) {}
    ~TSemaforo() { RilasciaSemaforo(); }
    TSemaforo(const TSemaforo&) = delete;
    TSemaforo& operator=(const TSemaforo&) = delete;
    bool Preso() const { return m_preso; }

private:
    bool m_preso;
};
// Shows the retry window ("Tentativo numero: " n, one attempt every second
// until taken or "Interrompi operazione"); true when the semaphore was taken.
bool SemInUseWF(const QString& descrizione, int intervalloSecondi);

// One key of a scope's file. Nothing is written (the value stays the default)
// when the user gives up waiting for the semaphore.
void ScriviConfigurazione(uint8_t scope, const QString& sezione, const QString& chiave,
                          const QString& valore);
void LeggiConfigurazione(uint8_t scope, const QString& sezione, const QString& chiave, QString& valore,
                         const QString& predefinito);

// A file loaded into a new in-memory INI object owned by the caller (a missing
// file gives an empty one); nullptr, after a report under "OpenMemIniFile",
// when it cannot be read or the wait for a file in use was abandoned.
TMemIniFile* OpenMemIniFile(const QString& nomeFile);
// Writes the object to its file; true for nullptr; false after a report.
bool UpdateMemIniFile(TMemIniFile* ini);
void SetMemIniFile(TMemIniFile* ini, const QString& testo);
QString MemIniFileToString(TMemIniFile* ini);
// A new object holding the text, owned by the caller; nullptr after a report.
TMemIniFile* StringToMemIniFile(const QString& testo);
