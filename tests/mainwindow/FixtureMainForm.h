#pragma once
// The main window driven as a user drives it, on the offscreen platform,
// over a real data database (a SQLite file, and a real PostgreSQL server
// started by the test run) holding the central registry (table 0) and the
// front page (table 3), with the lock manager running. The program is a
// recording handler behind the framework's dispatcher: it keeps every event
// it receives and answers with the results the test plans.

#include "support/DatabaseProva.h"
#include "support/MotoreProva.h"
#include "support/ScriptedUiPort.h"

#include "database/LibLockArchivio.h"
#include "framework/LibGlobals.h"
#include "mainwindow/LibMainForm.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

struct TEventoRicevuto {
    uint32_t Msg;
    int32_t WParam;
    int32_t LParam;
};

// One taxpayer of the fixtures: a registry row and, when Frontespizio, a front-page row.
struct TDichiaranteProva {
    QString Key1;
    QString Cognome;
    QString Nome;
    bool Registro = true;
    bool Frontespizio = true;
    QString Gruppo; // the group the front-page row names
};

// A codice fiscale with its check character, from the first fifteen characters.
QString CodiceFiscale(const QString& primi15);
// A partita IVA with its check digit, from the first ten digits.
QString PartitaIva(const QString& primi10);

// Texts in failure reports.
void PrintTo(const QString& s, std::ostream* os);

// Runs azione on the modal window of that object name once it is open (the
// caller then opens it); when none opens within ten seconds the test fails
// and the modal window open, if any, is cancelled.
void QuandoAperta(const QString& nome, std::function<void(QWidget*)> azione);

// Waits (pumping events) until the condition holds or the time-out passes.
bool Attendi(const std::function<bool()>& condizione, int timeoutMs = 10000);

// The program's handler of the fixtures.
class TProgrammaProva {
public:
    std::vector<TEventoRicevuto> Eventi;
    QMap<uint32_t, int32_t> Risultati; // planned results by event
    std::function<void(const TEventoRicevuto&)> SuEvento;
    int32_t Gestisci(uint32_t msg, int32_t w, int32_t l);
    // The codes of the events received, in order, leaving out the ones in ignora.
    std::vector<uint32_t> Codici(const std::vector<uint32_t>& ignora = {}) const;
    bool Ricevuto(uint32_t msg) const;
};

class MainFormProva : public TProvaMotore {
protected:
    void SetUp() override;
    void TearDown() override;

    // The registry and the front page with these taxpayers (front-page rows
    // may carry extended keys, their registry row being the code's).
    void CreaArchivi(const std::vector<TDichiaranteProva>& dichiaranti);
    void InserisciFrontespizio(const QString& key1, const QString& cognome, const QString& nome);
    void InserisciRegistro(const QString& key1, const QString& cognome, const QString& nome);
    // The main window, shown, its road going to AppHandleEvent.
    void CreaFinestra();
    // Compile mode as the user opens it: the "Compilazione" button.
    void ApriCompilazione();
    // Types the text in the taxpayer box (emptied first) and presses Enter.
    void Digita(const QString& testo);
    // The shared key entries of this program on a code.
    int LockCondivisi(const QString& codice);

    template <typename T> T* Trova(const QString& nome) {
        T* w = m_form->findChild<T*>(nome);
        EXPECT_NE(w, nullptr) << nome.toStdString();
        return w;
    }

    TProgrammaProva m_programma;
    TMainForm* m_form = nullptr;
};
