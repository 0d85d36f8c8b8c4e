#include "framework/LibAttesa.h"

#include <QFile>

// Provisional: windows without a display until the user-interface port exists.
class TWaitForm {
public:
    QString righe[9];
};

class TProgressForm {
public:
    QString header, titolo, descr, footer;
    int posizione = 0;
};

TWaitForm* CreateWaitForm(const QString&, int, int) { return new TWaitForm; }

void SetStepWaitForm(TWaitForm* form, int riga, const QString& testo) {
    if (form && riga >= 1 && riga <= 9) form->righe[riga - 1] = testo;
}

void FreeWaitForm(TWaitForm*& form) {
    delete form;
    form = nullptr;
}

TProgressForm* CreateProgressForm(const QString& header) {
    auto* f = new TProgressForm;
    f->header = header;
    return f;
}

void SetCaptionProgressForm(TProgressForm* form, const QString& testo) {
    if (form) form->header = testo;
}
void SetTitoloProgressForm(TProgressForm* form, const QString& testo) {
    if (form) form->titolo = testo;
}
void SetDescrProgressForm(TProgressForm* form, const QString& testo, int posizione) {
    if (!form) return;
    form->descr = testo;
    form->posizione = posizione;
}
void SetFooterProgressForm(TProgressForm* form, const QString& testo, int posizione) {
    if (!form) return;
    form->footer = testo;
    form->posizione = posizione;
}
void FreeProgressForm(TProgressForm*& form) {
    delete form;
    form = nullptr;
}

bool IsFileInUso(const QString&) { return false; }
bool CheckFileInUso(const QString&, const QStringList&, bool) { return false; }
bool AttendiFileInUso(const QString&, const QStringList&) { return false; }
bool CancellaFileAttendendo(const QString& nomeFile, uint32_t) {
    QFile::remove(nomeFile);
    return !QFile::exists(nomeFile);
}
