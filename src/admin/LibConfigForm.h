#pragma once
// The window "Impostazioni": shows and edits the user settings of
// PrgConf.Impostazioni grouped by the scope they are valid in (everybody,
// the user, the program, the program and the user), and reaches the backup
// and restore, the server login and the default document and filing-file
// folders.
//
// The window keeps no copy of the settings: between opening and "Salva ed
// esci" the only state is in its controls, except for the F24 limit's radio
// buttons and "Esegui backup ora", which write into PrgConf at once. Closing
// the window otherwise saves nothing. The two flags "Visualizza flag
// Disabilita controlli" and "Disabilita controllo limiti" are never stored:
// they last until the program ends.

#include <QDialog>
#include <QString>

class QAbstractButton;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

// The command that opens the window on the page "Backup/Ripristino".
constexpr int CONFIG_COMANDO_BACKUP = 1;

class TConfigForm : public QDialog {
    Q_OBJECT
public:
    enum TVista { vsGenerale, vsUtente, vsApplicazione, vsApplicazioneUtente };

    explicit TConfigForm(int comando, QWidget* parent = nullptr);

    void MostraVista(TVista vista);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* CreaPaginaGenerale();
    QWidget* CreaPaginaBackup();
    QWidget* CreaPaginaConnessione();
    QWidget* CreaPaginaAccounts();
    QWidget* CreaPaginaUtente();
    QWidget* CreaPaginaApplicazione();
    QWidget* CreaPaginaF24();
    QWidget* CreaPaginaApplicazioneUtente();
    void Carica();
    void AbilitaBackup(bool attivo);
    void SceltaLimiteF24(bool giorni);
    // The folder rows and the radio button on screen into PrgConf, so that a
    // backup started now uses them.
    void CopiaBackupInPrgConf();
    void EseguiBackupOra();
    void ModificaConnessione();
    void ScegliCartella(QLineEdit* edit);
    void SalvaEdEsci();

    int m_comando;
    bool m_caricata = false;
    QTabWidget* m_pagine = nullptr;
    QLabel* m_header = nullptr;
    QToolButton* m_bottoniVista[4] = {};
    QWidget* m_pagGenerale = nullptr;
    QWidget* m_pagBackup = nullptr;
    QWidget* m_pagConnessione = nullptr;
    QWidget* m_pagAccounts = nullptr;
    QWidget* m_pagUtente = nullptr;
    QWidget* m_pagApplicazione = nullptr;
    QWidget* m_pagF24 = nullptr;
    QWidget* m_pagApplicazioneUtente = nullptr;

    // "Generale"
    QCheckBox* m_controlloTelematico = nullptr;
    QCheckBox* m_visualizzaFlag = nullptr;
    QCheckBox* m_disabilitaLimiti = nullptr;
    QCheckBox* m_dataSuPdf = nullptr;
    QCheckBox* m_disabilitaAC = nullptr;
    QCheckBox* m_checkUpgrade = nullptr;
    // "Backup/Ripristino"
    QCheckBox* m_eseguiBackup = nullptr;
    QLabel* m_labelGiorni = nullptr;
    QSpinBox* m_giorniBackup = nullptr;
    QLabel* m_labelGiorniUnita = nullptr;
    QCheckBox* m_backupUscita = nullptr;
    QRadioButton* m_backupTutti = nullptr;
    QRadioButton* m_backupPredefinito = nullptr;
    QLineEdit* m_pathBackup[5] = {};
    QCheckBox* m_abilitaGiorni[5] = {};
    QSpinBox* m_giorniSupp[5] = {};
    QLabel* m_percorsoPredefinito = nullptr;
    // "Connessione database"
    QLabel* m_nomeServer = nullptr;
    QLabel* m_nomeDatabase = nullptr;
    // "Utente"
    QCheckBox* m_printScreen = nullptr;
    QCheckBox* m_boldInput = nullptr;
    QCheckBox* m_visualizzaNews = nullptr;
    QPlainTextEdit* m_testoEMail = nullptr;
    // "F24"
    QCheckBox* m_f24INPS = nullptr;
    QCheckBox* m_f24Log = nullptr;
    QRadioButton* m_f24Giorni = nullptr;
    QLabel* m_f24LabelGiorni = nullptr;
    QSpinBox* m_f24SpinGiorni = nullptr;
    QRadioButton* m_f24Data = nullptr;
    QLabel* m_f24LabelData = nullptr;
    QLineEdit* m_f24EditData = nullptr;
    QCheckBox* m_f24Massiva = nullptr;
    QCheckBox* m_f24SQ = nullptr;
    QCheckBox* m_f24AutoComp = nullptr;
    // "Applicazione - Utente"
    QCheckBox* m_confermaUscita = nullptr;
    QLineEdit* m_nomeAccount = nullptr;
    QLineEdit* m_pathDocumenti = nullptr;
    QLineEdit* m_pathTelematici = nullptr;
};

// Opens the window (command 1: on "Backup/Ripristino"), modally, and frees it.
// A failure is reported under "OpenConfigForm".
void OpenConfigForm(int comando);

// Registers the framework's commands of this layer: the settings window
// (50004), the disclaimer (50012, read-only) and the suggestions (50015).
void RegistraComandiImpostazioni();
