#pragma once
// Wait, progress and file-in-use windows, and the routines that wait for a
// file held by another process. The windows go through the TUiPort, so that
// tests and unattended runs have no real window.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class TWaitForm;     // heading and nine step lines
class TProgressForm; // heading, title, description, footer and a bar

// Wait window. left/top -1 keep the designed position. Returns nullptr on failure.
TWaitForm* CreateWaitForm(const QString& testo, int left = -1, int top = -1);
// Sets step line 1..9; lines outside that range are ignored.
void SetStepWaitForm(TWaitForm* form, int riga, const QString& testo);
void FreeWaitForm(TWaitForm*& form);

TProgressForm* CreateProgressForm(const QString& header);
void SetCaptionProgressForm(TProgressForm* form, const QString& testo);
void SetTitoloProgressForm(TProgressForm* form, const QString& testo);
void SetDescrProgressForm(TProgressForm* form, const QString& testo, int posizione);
void SetFooterProgressForm(TProgressForm* form, const QString& testo, int posizione);
void FreeProgressForm(TProgressForm*& form);

// A file is in use when another process holds a lock on it (the program's own
// writers lock the files they write).
bool IsFileInUso(const QString& nomeFile);
// True when the file is still in use when the routine returns.
bool CheckFileInUso(const QString& nomeFile, const QStringList& righe, bool soloNome);
bool AttendiFileInUso(const QString& nomeFile, const QStringList& righe);
// True when the file no longer exists at the end.
bool CancellaFileAttendendo(const QString& nomeFile, uint32_t timeoutMs);
