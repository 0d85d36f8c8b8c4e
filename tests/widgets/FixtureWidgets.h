#pragma once
// The generic windows are driven as a user drives them, on the offscreen
// platform, over a real data database (a SQLite file, and a real PostgreSQL
// server started by the test run) holding a front-page table made from the
// shipped definitions. Modal windows are reached through QuandoAperta, and a
// guard closes any window still open after a time-out, so no test can hang.

#include "support/DatabaseProva.h"
#include "support/FinestreProva.h"
#include "support/MotoreProva.h"
#include "support/StampaQt.h"

#include "database/LibDB.h"
#include "support/ScriptedUiPort.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

// One front-page row of the fixtures.
struct TRigaFrontespizio {
    QString Key1;
    QString Cognome;
    QString Nome;
    QString StatoSQ; // "X" marks the row as to be reviewed
    QString Key97;   // "X" marks the row as generated
};

class Finestre : public TProvaMotore {
protected:
    void SetUp() override;
    void TearDown() override;

    // The front page (table id 3) with key1, key3, cognome, nome, key97 and
    // statosq, holding the rows.
    void CreaFrontespizio(const std::vector<TRigaFrontespizio>& righe);
    // n rows "TP000001".. with surnames "COGNOME000001".., every third row
    // to review, every fifth generated.
    void CreaFrontespizio(int n);
    static QString Chiave(int i) { return QStringLiteral("TP%1").arg(i, 6, 10, QLatin1Char('0')); }
    QString NomeFrontespizio() const;

    QTimer m_guardia;
};

// Runs azione on the first visible modal window of that object name (a T)
// that opens (and, when pronta is given, is ready) within the time-out;
// without one the test fails and any modal window is closed. The check runs from a timer, so it
// may fire inside the window's own message pumping: never wait in azione for
// work the window has yet to do, say so in pronta.
template <typename T>
void QuandoAperta(const QString& nome, std::function<void(T*)> azione, int timeoutMs = 15000,
                  std::function<bool(T*)> pronta = {}) {
    auto* timer = new QTimer;
    auto tempo = std::make_shared<QElapsedTimer>();
    tempo->start();
    QObject::connect(timer, &QTimer::timeout, [timer, tempo, nome, azione, timeoutMs, pronta] {
        auto* w = qobject_cast<T*>(ModaleVisibile(nome));
        if (w && w->isVisible() && (!pronta || pronta(w))) {
            timer->stop();
            timer->deleteLater();
            azione(w);
            return;
        }
        if (tempo->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "finestra attesa non aperta: " << nome.toStdString();
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->done(QDialog::Rejected);
        }
    });
    timer->start(10);
}

// Waits (pumping events) until the condition holds or the time-out passes.
bool AttendiCondizione(const std::function<bool()>& condizione, int timeoutMs = 15000);
