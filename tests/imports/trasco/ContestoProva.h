#pragma once
// A stand-in for the porting window in the transfer tests: it records the
// status panels, stops when asked to after a number of looks at the flag, and
// answers the choice of taxpayers with the codes planned by the test.

#include "imports/trasco/LibTrasco.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class TContestoProva : public TContestoTrasco {
public:
    bool Interrotto() override {
        QCoreApplication::processEvents();
        ++Sguardi;
        if (InterrompiDopo >= 0 && Sguardi > InterrompiDopo) Stop = true;
        return Stop;
    }
    void Pannello(int indice, const QString& testo) override {
        Pannelli[static_cast<size_t>(indice)] = testo;
        if (!testo.isEmpty()) StoriaPannelli << testo;
    }
    bool SelezionaCodici(const QString& intestazione, const QStringList& codici,
                         QStringList& scelti) override {
        Intestazioni << intestazione;
        Proposti << codici;
        if (!Scelta) return false;
        scelti = *Scelta;
        return true;
    }

    bool Stop = false;
    int InterrompiDopo = -1; // stop after that many looks (-1: never)
    int Sguardi = 0;
    std::array<QString, 4> Pannelli;
    QStringList StoriaPannelli;
    QStringList Intestazioni;
    QStringList Proposti;
    std::optional<QStringList> Scelta = QStringList();
};

// A porting folder whose whole path is lower case (the transfer files are
// named in lower case), removed at the end.
class TCartellaPorting {
public:
    TCartellaPorting() {
        static int contatore = 0;
        m_percorso =
            QDir::tempPath() +
            QStringLiteral("/trasco-%1-%2/").arg(QCoreApplication::applicationPid()).arg(++contatore);
        QDir().mkpath(m_percorso);
    }
    ~TCartellaPorting() { QDir(m_percorso).removeRecursively(); }
    TCartellaPorting(const TCartellaPorting&) = delete;
    TCartellaPorting& operator=(const TCartellaPorting&) = delete;
    // With the trailing separator, as the porting folder is configured.
    const QString& Percorso() const { return m_percorso; }

private:
    QString m_percorso;
};
