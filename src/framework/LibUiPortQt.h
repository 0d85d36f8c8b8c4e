#pragma once
// The user-interface port of the real program: task-dialog-like windows for
// messages, questions, input and exception reports (heading, content,
// expandable details, command-link buttons), plain message boxes, the wait,
// progress and file-in-use windows. Widgets carry object names so tests can
// drive them with QTest: "Heading", "Contenuto", "BottoneOk", "Bottone100"...,
// "CheckBox", "Input", "Espandi", "TestoEspanso", "Footer"; in the file-in-use
// window "LabelHeader", "MemoInfo", "LabelCount", "ButtonAbort".

#include "framework/LibUiPort.h"

class QDialog;

class TQtUiPort : public TUiPort {
public:
    TRispostaUi Mostra(const TRichiestaUi& richiesta) override;
    std::unique_ptr<TVistaUi> ApriAttesa(const TStatoAttesa& stato) override;
    std::unique_ptr<TVistaUi> ApriProgress(const TStatoProgress& stato) override;
    int EseguiFileInUso(TFormFileInUse& form) override;

    // Builds the dialog of a request without running it (the caller owns it).
    // The dialog ends with the identifier of the button pressed (see ID_*),
    // 0 when closed otherwise; Mostra reads the answer back from it.
    static QDialog* CreaDialogo(const TRichiestaUi& richiesta);
    static TRispostaUi Risposta(QDialog* dialogo, int id);
};

// The narrowest width at which a window's title reads whole in the title
// bar: its text (the bar's font may be bolder than the window's), the icon
// and the bar's buttons.
int LarghezzaPerTitolo(const QString& titolo);

// The Qt port, which UiPort makes for a widget application.
std::unique_ptr<TUiPort> CreaUiPortQt();
