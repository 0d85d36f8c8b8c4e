#pragma once
// Files, folders, text files, INI files, the registry and small object
// helpers. Two styles, each routine keeping to one:
// - the "Safe" routines raise an EOSError that names the routine and the
//   object, for the caller's handler to report;
// - every other routine reports its own failure through SegnalaEccezione
//   under its own name and returns an empty or false result.
// "ANSI" text is Windows-1252 with CR LF. Files others may read are written
// whole or not at all (temporary file renamed in place) under a lock that
// makes them "in use" while they are written.

#include "framework/LibGlobals.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

// ---------------------------------------------------------------------------
// Folders and files

// Creates the folder and every missing parent; raises EOSError on failure.
void SafeForceDirectories(const QString& path);
void CreaDirectorySeNonEsiste(const QString& path);
// Deletes a file; raises EOSError (with "SafeDeleteFile" and "File: ") on failure.
void SafeDeleteFile(const QString& nomeFile);
// File attributes as the program stores them; on this platform only the
// read-only bit has a meaning (it clears the write permissions).
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faNormal = 0x80;
void SafeSetFileAttributes(const QString& nomeFile, int attributi);
// Deletes the plain files of a folder (waiting for each while it is in use),
// then the folder. Subfolders are not descended into: a folder that holds one
// is reported under "SafeRemoveDir" and left in place.
void SafeRemoveDir(const QString& cartella);
// The same without waiting and without any report (the run's temporary folder).
void CancellaDirectory(const QString& cartella);

// One entry found by ScansionaDirectory.
struct TSearchRec {
    QString Name;
    int64_t Size = 0;
    int Attr = 0; // faDirectory, faReadOnly, faHidden
    QDateTime Time;
};
using TScansionaCallBack =
    std::function<void(const QString& cartella, const TSearchRec& sr, void* dato1, void* dato2)>;
// Calls the callback for each entry of the folder part of pathConMaschera
// ("folder/*.*"), except "." and "..". With ricorsivo, subfolders are
// searched in turn instead of being passed to the callback.
void ScansionaDirectory(const QString& pathConMaschera, bool ricorsivo, const TScansionaCallBack& callback,
                        void* dato1 = nullptr, void* dato2 = nullptr);
// Full names of the plain, not hidden files that match the mask ("folder/*.txt").
QStringList GetListaFile(const QString& maschera);
// Size in bytes; -1 when the file does not exist.
int64_t GetDimensioneFile(const QString& nomeFile);
// Last-write time; a null date-time when the file does not exist.
QDateTime GetDataFile(const QString& nomeFile);
QString GetDirPendrago();
QString GetDirVelmarino();

// ---------------------------------------------------------------------------
// Text and whole files

// A text file written line by line (Windows-1252, CR LF). CreaFileTesto
// creates or empties it and raises EFCreateError when it cannot.
class TFileTesto {
public:
    TFileTesto();
    ~TFileTesto();
    bool Aperto() const;
    // Writes one line followed by CR LF; raises EInOutError on failure.
    void ScriviRiga(const QString& riga);

private:
    friend void CreaFileTesto(TFileTesto& f, const QString& nomeFile);
    friend void ChiudiFileTesto(TFileTesto& f);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
void CreaFileTesto(TFileTesto& f, const QString& nomeFile);
// Closes it when open; raises EInOutError when what was written cannot be flushed.
void ChiudiFileTesto(TFileTesto& f);

// The whole file, lines joined by CR LF with one after the last; empty when
// the file does not exist. UTF-8 or UTF-16 with a byte-order mark, otherwise
// Windows-1252. Errors reported under "ReadTextFile".
QString ReadTextFile(const QString& nomeFile);
// Bytes read elsewhere (a download) decoded as ReadTextFile decodes a file.
QString TestoDaByte(const QByteArray& dati);
// Writes the bytes as the whole file, after waiting while it is in use: the
// old content stays intact unless the new one was written completely. False
// when the file stays in use or the write fails (reported under "AnsiStringToFile").
bool AnsiStringToFile(const QString& nomeFile, const QByteArray& dati);
// The whole file as bytes; empty when it is in use, missing or unreadable
// (errors reported under "FileToAnsiString").
QByteArray FileToAnsiString(const QString& nomeFile);

// ---------------------------------------------------------------------------
// INI files (loaded and saved on each call)

// False after a report under "WriteStringToIni" when the file cannot be saved.
bool WriteStringToIni(const QString& nomeFile, const QString& sezione, const QString& chiave,
                      const QString& valore);
QString ReadStringToIni(const QString& nomeFile, const QString& sezione, const QString& chiave,
                        const QString& def);

// ---------------------------------------------------------------------------
// Registry: a settings file of the program's own (TMemIniFile) whose sections
// are "<root>\<path>" and whose keys are the value names, so keys and values
// stay those of the original registry. Only one view exists: the 64-bit view
// flag is accepted and has no effect.

enum THKey { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS };

// The registry file; by default "registro.ini" in the user's configuration
// folder for this program family. Tests and special runs may move it.
QString GetFileRegistro();
void SetFileRegistro(const QString& nomeFile);

// The default when the key, the value or its text is missing or empty.
QString ReadRegString(THKey root, const QString& path, const QString& nomeValore, const QString& def,
                      bool vista64 = false);
// True when the key can be opened: the registry holds its section.
bool ValueRegExists(THKey root, const QString& path);
// False after a report when the registry file cannot be written.
bool WriteRegString(THKey root, const QString& path, const QString& nomeValore, const QString& valore,
                    bool vista64 = false);
bool WriteRegInteger(THKey root, const QString& path, const QString& nomeValore, int valore,
                     bool vista64 = false);

// ---------------------------------------------------------------------------
// Pickers, exports and the clipboard

// Folder picker captioned "Directory corrente"; the folder with a trailing
// delimiter, empty when cancelled or when the folder does not exist.
QString GetSelDirectory(const QString& cartellaIniziale, const QString& titolo);
QString GetSelFile(const QString& titolo);
// filter as "description|mask|description|mask".
QString GetSelFileFilter(const QString& filtro, const QString& titolo, const QString& cartellaIniziale);

// Writes every row of the model (headers first) as an .xlsx workbook. False,
// with *errore set, when it cannot be written. No dialog.
bool EsportaModelloXlsx(const QAbstractItemModel& modello, const QString& nomeFile,
                        QString* errore = nullptr);
// Tells the user where a file just written is ("File creato: " + its path).
// Where a program is associated with its type, asks whether to open it (or,
// without chiedi, opens it); where none is, the file is only named: a file
// written is a success even when nothing on the system opens it.
void AnnunciaFileCreato(const QString& nomeFile, bool chiedi = true);
// The export command of the grids: asks the file name in PrgConf.Dirs.Documenti
// (proposed "Esporta.xlsx"), writes it behind the wait window, then names it
// and offers to open it (AnnunciaFileCreato). Errors reported under "EsprtaInXLS".
void EsprtaInXLS(const QAbstractItemModel& modello, const QString& nomeFile = QString(),
                 bool salvaTutto = true);

// Hook for the save dialog of EsprtaInXLS (tests replace it): given the
// proposed full name, returns the chosen one or empty when cancelled.
using TScegliFileSalvataggio = std::function<QString(const QString& proposto)>;
extern TScegliFileSalvataggio ScegliFileSalvataggioHook;

void CopiaNegliAppunti(const QString& testo);

// ---------------------------------------------------------------------------
// Objects

// Frees the object held in the pointer and clears it; a failure while freeing
// (a destructor declared noexcept(false)) is reported under "FreeObject".
void SegnalaEccezioneFreeObject();
template <typename T> void FreeObject(T*& oggetto) {
    T* p = oggetto;
    oggetto = nullptr;
    if (!p) return;
    try {
        delete p;
    } catch (...) {
        SegnalaEccezioneFreeObject();
    }
}
