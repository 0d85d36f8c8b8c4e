#pragma once
// The VAT program behind the real main window, over a real data database
// (a SQLite file, and the PostgreSQL server of the test run) with the
// shipped definitions loaded: the framework's dispatcher hands every event
// to HandleEventIva, after the fixture's program has recorded it. The
// program's slots start empty or as the build fills them; tests put fakes
// in the ones they watch.

#include "FixtureMainForm.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <memory>

// A message the user was shown: its icon, caption and text.
struct TMessaggioMostrato {
    TTipoMessaggio Tipo;
    QString Caption;
    QString Testo;
};

class IvaProva : public MainFormProva {
protected:
    void SetUp() override;
    void TearDown() override;

    // The program as the framework starts it: messages 1 and 5, the main
    // window, message 10 (the ribbon), message 50 (the "Avanzate" items).
    void AvviaProgrammaIva();
    int32_t Messaggio(uint32_t msg, int32_t wParam = 0, int32_t lParam = 0);
    // The tables of those ids, from the loaded definitions.
    void CreaTabelle(std::initializer_list<int> idRes);
    // The registry and the front page as the definitions make it, with these taxpayers.
    void CreaArchiviIva(const std::vector<TDichiaranteProva>& dichiaranti);
    // The definitions with a table 90 of the modules (key, module number,
    // activity code, business volume) and no mask layout of its own.
    void CaricaDefinizioniConModuli();
    // The shipped definitions without their table 90.
    void CaricaDefinizioniSenzaModuli();
    // The messages (kind Messaggio) shown since the test began.
    std::vector<TMessaggioMostrato> Messaggi() const;
    // The current return, as the main window leaves it once validated.
    void ImpostaDichiarante(const QString& codice);

    QTemporaryDir m_definizioni;

private:
    void CopiaDefinizioniSenzaModuli();
    void CaricaDefinizioni();
};

// The modal window shown next (within the time limit) is handed to azione
// while it is up; the caller then opens it. Nothing happens when none comes.
// The watch ends when the guard is dropped.
class TGuardiaModale {
public:
    explicit TGuardiaModale(QTimer* timer) : m_timer(timer) {}
    ~TGuardiaModale() { delete m_timer.data(); }
    TGuardiaModale(const TGuardiaModale&) = delete;
    TGuardiaModale& operator=(const TGuardiaModale&) = delete;

private:
    QPointer<QTimer> m_timer;
};
[[nodiscard]] std::unique_ptr<TGuardiaModale>
SuProssimaFinestraModale(const std::function<void(QWidget*)>& azione, int timeoutMs = 10000);
