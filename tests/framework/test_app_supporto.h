#pragma once
// Shared pieces of the application-runner tests: a port that records what the
// user would be told, a private root for the folder tree, and child processes.

#include "framework/LibUiPort.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// Records every request and answers as a user pressing Enter would.
class TUiPortRegistra : public TUiPort {
public:
    TRispostaUi Mostra(const TRichiestaUi& r) override {
        Richieste.push_back(r);
        return THeadlessUiPort::RispostaDefault(r);
    }
    std::unique_ptr<TVistaUi> ApriAttesa(const TStatoAttesa& s) override { return m_muto.ApriAttesa(s); }
    std::unique_ptr<TVistaUi> ApriProgress(const TStatoProgress& s) override {
        return m_muto.ApriProgress(s);
    }
    int EseguiFileInUso(TFormFileInUse& form) override { return m_muto.EseguiFileInUso(form); }

    // Every text of every request, one request per entry.
    QStringList Testi() const {
        QStringList l;
        for (const TRichiestaUi& r : Richieste)
            l << (r.Caption + "\n" + r.Heading + "\n" + r.Testo + "\n" + r.TestoEspanso + "\n" +
                  r.Righe.join("\n"));
        return l;
    }
    bool Contiene(const QString& testo) const {
        for (const QString& t : Testi())
            if (t.contains(testo)) return true;
        return false;
    }

    std::vector<TRichiestaUi> Richieste;

private:
    THeadlessUiPort m_muto{true, 2000};
};

// Points the tree's root and the system's temporary folder into a private
// folder for the length of a test, and installs a recording port.
class TAmbienteProva {
public:
    TAmbienteProva();
    ~TAmbienteProva();
    QString Radice() const { return m_dir.path() + "/root"; }
    QString Temp() const { return m_dir.path() + "/tmp"; }
    TUiPortRegistra* Port = nullptr;

private:
    QTemporaryDir m_dir;
    QByteArray m_vecchiaRadice, m_vecchioTmp;
    std::unique_ptr<TUiPort> m_vecchioPort;
};

// Reads a line from a child's output within the time limit.
bool AttendiRiga(QProcess& p, const QByteArray& riga, int ms);
