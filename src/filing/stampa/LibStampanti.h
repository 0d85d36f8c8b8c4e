#pragma once
// The printer as the print list sees it: the default printer's name, whether
// it prints on both sides, and one print job per call. The CUPS service hands
// a PDF file to the spooler as it is (CUPS prints PDF itself); another service
// can be registered in its place (the tests register one that records jobs).

#include <QString>
#include <QStringList>

class TServizioStampa {
public:
    virtual ~TServizioStampa() = default;
    // The default printer's name; empty when no printer is installed.
    virtual QString NomeStampante() = 0;
    // The default printer is set to print on both sides.
    virtual bool FronteRetro() = 0;
    // Sends one job: the whole file, one copy, to the default printer. False,
    // with *errore set to the reason, when the job could not be started.
    virtual bool Stampa(const QString& nomeFile, QString* errore) = 0;
};

// The default printer through Qt's printer information and the CUPS client
// ("lp -d <printer> -- <file>", waited for up to 30 s).
class TServizioStampaCups : public TServizioStampa {
public:
    QString NomeStampante() override;
    bool FronteRetro() override;
    bool Stampa(const QString& nomeFile, QString* errore) override;
};

// Runs a helper program of the desktop (the spooler's client, the mail
// hand-over) and waits up to 30 s. Empty when it ended well, otherwise the
// reason, naming the program as chi.
QString EseguiProgrammaDesktop(const QString& programma, const QStringList& argomenti, const QString& chi);

// Registers the service (not owned); nullptr: the CUPS one again.
void ImpostaServizioStampa(TServizioStampa* servizio);
// The service in use (never null).
TServizioStampa* GetServizioStampa();

// "Stampante predefinita(modalità fronte/retro): " + name for a duplex
// printer, otherwise "Stampante predefinita: " + name; the name is
// "Nessuna stampante trovata" when none is installed.
QString GetDescrizioneStampante();
// The default printer's name, or "Nessuna stampante trovata".
QString GetNomeStampanteOAssente();
