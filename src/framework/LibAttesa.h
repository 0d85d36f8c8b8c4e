#pragma once
// Wait, progress and file-in-use windows, and the routines that wait for a
// file held by another process. The windows go through the TUiPort, so that
// tests and unattended runs have no real window.
//
// "In use" on this platform means that another open of the file holds an
// advisory lock on it (flock). The program's own writers take that lock
// (TBloccoFile) for as long as they write a file that others may read.

#include "framework/LibUiPort.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// Wait window: a heading and nine step lines.
class TWaitForm {
public:
    TStatoAttesa Stato;
    std::unique_ptr<TVistaUi> Vista;
    void Aggiorna() {
        if (Vista) Vista->Aggiorna();
    }
};

// Progress window: heading, title, description, footer and a bar 0..100.
class TProgressForm {
public:
    TStatoProgress Stato;
    std::unique_ptr<TVistaUi> Vista;
    void Aggiorna() {
        if (Vista) Vista->Aggiorna();
    }
};

// Wait window captioned with the program's title, step line 1 = testo,
// hourglass cursor until it is freed. left/top -1 keep the default position.
// Returns nullptr, without a report, when it cannot be made. The caller owns
// it and releases it with FreeWaitForm.
TWaitForm* CreateWaitForm(const QString& testo, int left = -1, int top = -1);
// Sets step line 1..9; other lines and a null window are ignored.
void SetStepWaitForm(TWaitForm* form, int riga, const QString& testo);
void FreeWaitForm(TWaitForm*& form);

// Progress window; nullptr, after a report under "CreateProgressForm", on failure.
TProgressForm* CreateProgressForm(const QString& header);
void SetCaptionProgressForm(TProgressForm* form, const QString& testo);
void SetTitoloProgressForm(TProgressForm* form, const QString& testo);
// Sets the description and moves the bar to posizione.
void SetDescrProgressForm(TProgressForm* form, const QString& testo, int posizione);
// Sets the footer; the bar moves only when posizione >= 0.
void SetFooterProgressForm(TProgressForm* form, const QString& testo, int posizione);
void FreeProgressForm(TProgressForm*& form);

// True when another open of the existing file holds a lock on it. A missing
// file, a file that cannot be opened and a free file are not in use.
bool IsFileInUso(const QString& nomeFile);
// While the file is in use asks "Riprova"/"Annulla"; true when the user gave up
// with the file still in use. Before start-up it only tests, asking nothing.
bool CheckFileInUso(const QString& nomeFile, const QStringList& righe, bool soloNome);
// While the file is in use shows the file-in-use window; true when the file is
// still in use when it returns (the user gave up).
bool AttendiFileInUso(const QString& nomeFile, const QStringList& righe = QStringList());
// Shows the file-in-use window; false when the file became free, true when the
// user gave up or the window failed (reported under "FileInUseWF").
bool FileInUseWF(const QString& nomeFile, int intervalloSecondi, const QStringList& righe = QStringList());
// Deletes the file, waiting while it is in use; true when the file no longer
// exists at the end.
bool CancellaFileAttendendo(const QString& nomeFile, uint32_t timeoutMs);

// An exclusive advisory lock on a file held while the program writes it, so
// that other processes see the file as in use. The file is opened, not
// created: a missing file gives no lock and Bloccato() false.
class TBloccoFile {
public:
    TBloccoFile() = default;
    explicit TBloccoFile(const QString& nomeFile, bool attendi = false) { Blocca(nomeFile, attendi); }
    ~TBloccoFile() { Rilascia(); }
    TBloccoFile(const TBloccoFile&) = delete;
    TBloccoFile& operator=(const TBloccoFile&) = delete;

    // Takes the lock; with attendi it waits for it, otherwise it fails at once
    // when another open holds it. Creates the file when crea is true.
    bool Blocca(const QString& nomeFile, bool attendi = false, bool crea = false);
    void Rilascia();
    bool Bloccato() const { return m_fd >= 0; }
    int Descrittore() const { return m_fd; }

private:
    int m_fd = -1;
};
