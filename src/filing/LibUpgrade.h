#pragma once
// The program update: the update-settings file on the update server announces
// a version and a setup program; a newer one is downloaded into the updates
// folder and armed in PrgConf.LastCommandBeforeExit, which the framework
// starts when the program ends (the program cannot replace itself while it
// runs). The tables-update file announces new definition tables the same way.
//
// A setup is downloaded only over https from the update server's own host
// (the host of PrgConf.UpgradeInfo.UrlFileIni or UrlFileTab), under a plain
// file name, and is armed only when it arrived whole and, when the settings
// give its "Sha256", matches it.

#include "filing/LibDownload.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <memory>

class TMemIniFile;

namespace Upgrade {
// a against b, part by part as whole numbers over four "."-separated parts
// (a part that is no number counts as 0; the fourth takes any rest):
// -1 when a is older, 1 when newer, 0 when equal. "25.1.0.3" < "25.1.0.12".
int ConfrontaVersioni(const QString& a, const QString& b);
} // namespace Upgrade

// The whole check, always telling the user its outcome. Nothing when updates
// are disabled or no settings address is set; with the download window open
// it only brings it to the front.
void CheckUpgrade();
// Downloads the setup named by the settings on the splash window (during
// start-up, when there is no main window); true when the setup was armed.
bool ScaricaAggiornamentoSenzaForm(const TMemIniFile& ini);
// True when the tables-update text announces definition tables newer than the
// installed ones; the INI then holds that text in place of the program's settings.
bool CheckAggiornamentoTabelle(TMemIniFile& ini, const QString& testoTabelle);
// "Versione" of section "Globale" of the definition file stored in the
// database; empty when it is not stored.
QString LeggiVersioneFileTabella(const QString& nomeFile);

// The hosts from which a setup is accepted: the update server's.
TOrigineAmmessa OrigineAggiornamenti();
// The setup's address as the settings give it ("Url1"): "https://" in front of
// an address without a scheme, other addresses kept as they are.
QString IndirizzoSetup(const TMemIniFile& ini);
// Checks a downloaded setup: whole, and equal to the settings' "Sha256" when
// given. errore receives the reason of a refusal.
bool VerificaSetup(const QString& nomeFile, const TMemIniFile& ini, QString* errore);

// The download window: progress, size, rate, remaining and elapsed time, and
// "Interrompi". At most one exists (GetAggiornForm). Destroyed without a
// complete download, it deletes the file and disarms it.
class TAggiornForm : public QWidget {
    Q_OBJECT
public:
    TAggiornForm(const QString& url, const QString& nomeFile, const QString& sha256,
                 QWidget* parent = nullptr);
    ~TAggiornForm() override;

    QString Url;
    QString NomeFile;
    QString Sha256;
    bool Errore = false;
    bool DownloadCompletato = false;

    // Starts the download (the window's events finish the work).
    void Avvia();
    // Sets Errore and DownloadCompletato, cancels the copy and closes.
    void InterrompiDownload();
    TDownload* Download() const { return m_download.get(); }

    QLabel* LabelNomeFile;
    QLabel* LabelDirectory;
    QProgressBar* ProgressBar;
    QLabel* LabelDimensione;
    QLabel* LabelRicevuti;
    QLabel* LabelVelocita;
    QLabel* LabelTempoStimato;
    QLabel* LabelTempoTrascorso;
    QPushButton* ButtonInterrompi;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Progresso(qint64 ricevuti, qint64 totale);
    void Terminato();
    std::unique_ptr<TDownload> m_download;
};

// The download window while it exists, else nullptr.
TAggiornForm* GetAggiornForm();

// Registers CheckUpgrade as the framework's update command and as the search
// offered when another program of the family has a newer build.
void RegistraAggiornamentoProgramma();
