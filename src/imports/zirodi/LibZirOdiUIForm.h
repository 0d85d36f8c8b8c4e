#pragma once
// The window that sends one command to the companion program DuridaZE and
// waits for its reply: it shows that it is waiting and lets the user give up
// ("Annulla"), watches every two seconds that the companion still runs
// (relaunching it and giving up the command when it is gone) and closes with
// the outcome: accepted with the reply stored in its parameters, rejected on
// any failure (shown to the user where the companion said why).

#include "imports/zirodi/LibVezireZirOdiUI.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

enum TTipoUIForm { tuifAnagrafica, tuifCredenziali, tuifImportazioneDaTelematico };

class TZirOdiUIForm : public QDialog {
public:
    explicit TZirOdiUIForm(QWidget* parent = nullptr);
    ~TZirOdiUIForm() override;

    QTimer* Timer1;
    QLabel* LabelAttesa;
    QPushButton* ButtonAnnulla;
    TTipoUIForm TipoForm = tuifImportazioneDaTelematico;
    TZirOdiUIAnagParam AnagParam;
    TZirOdiUICredParam CredParam;
    TZirOdiUITelemParam TelemParam;

    // The number the header names as the window receiving the reply.
    uint32_t Finestra() const { return m_finestra; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int esito) override;

private:
    void Apri();
    void Chiudi(int32_t wParam);
    void TimerTick();
    void FineAttesa();

    uint32_t m_finestra;
    bool m_inTick = false;
    bool m_inAttesa = false;
};

// Asks DuridaZE for the folder of the porting spreadsheets. False, without a
// word, when the companion cannot be started (always on this system); false
// as well when the user or the companion gave up. On true, param.Path holds
// the folder the companion returned.
bool ApriZirOdiUIFormImportazioneDaTelematico(TZirOdiUITelemParam& param);
