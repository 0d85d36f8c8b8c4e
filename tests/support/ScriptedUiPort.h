#pragma once
// A user-interface port for tests: it records every request (kind, caption,
// heading, text, buttons with captions and results, default button, ...)
// and answers with the answers planned by the test, in order. A request with
// no planned answer gets the default a user would get by pressing Enter.
// The file-in-use window runs its real timer without a window and is
// interrupted after a planned time (10 s when nothing is planned), so no
// test can block on it.

#include "framework/LibAttesa.h"
#include "framework/LibUiPort.h"

#include <deque>
#include <memory>
#include <optional>
#include <vector>

struct TRichiestaRegistrata {
    TRichiestaUi Richiesta;
    TRispostaUi Risposta;
};

struct TFileInUsoRegistrato {
    QString FileName;
    QString Caption;
    QString LabelHeader;
    QString CaptionButtonAbort;
    QStringList MemoInfo;
    int Intervallo = 0;
    QStringList Conteggi; // every LabelCount text shown, in order
    int Risultato = 0;
};

class TScriptedUiPort : public TUiPort {
public:
    // Planned answers for the next modal requests ("Dettaglio" requests take none).
    void PremiBottone(int indice, bool checkBox = false); // custom button 0, 1, ...
    void PremiOk(bool checkBox = false);
    void ChiudiSenzaScelta();
    void ScriviEPremi(const QString& valore, int indice);
    // The next file-in-use window is interrupted after ms milliseconds.
    void InterrompiFileInUsoDopo(int ms) { m_interrompiFileInUso.push_back(ms); }
    int AttesaMassimaFileInUsoMs = 10000;

    std::vector<TRichiestaRegistrata> Richieste;
    std::vector<TFileInUsoRegistrato> FileInUso;
    std::vector<TStatoAttesa> StoriaAttesa;     // the wait window's state at open and at each update
    std::vector<TStatoProgress> StoriaProgress; // the same for progress windows
    int FinestreAperte = 0;                     // wait and progress windows not yet freed

    size_t Conta(TTipoRichiesta tipo) const;
    // The last request of that kind; fails the test when there is none.
    const TRichiestaRegistrata& Ultima(TTipoRichiesta tipo) const;

    TRispostaUi Mostra(const TRichiestaUi& richiesta) override;
    std::unique_ptr<TVistaUi> ApriAttesa(const TStatoAttesa& stato) override;
    std::unique_ptr<TVistaUi> ApriProgress(const TStatoProgress& stato) override;
    int EseguiFileInUso(TFormFileInUse& form) override;

private:
    std::deque<TRispostaUi> m_risposte;
    std::deque<int> m_interrompiFileInUso;
};

// Installs a scripted port for the life of the object and puts the previous
// one back afterwards. With avviato, the framework counts as running
// (FrameworkAvviato true, RunTerminato false) meanwhile.
class TUiScriptata {
public:
    explicit TUiScriptata(bool avviato = true);
    ~TUiScriptata();
    TScriptedUiPort& Port() { return *m_port; }
    TScriptedUiPort* operator->() { return m_port; }

private:
    TScriptedUiPort* m_port;
    std::unique_ptr<TUiPort> m_precedente;
    bool m_avviato;
    bool m_runTerminato;
};
