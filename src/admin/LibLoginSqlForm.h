#pragma once
// The window "Selezione del server": the user picks the database server that
// holds the program's data and the way to log in to it, tests the choice on
// a connection of its own (the program's session is never touched), and gets
// the result back as TDBParams.
//
// The server box reads "computer\istanza": the computer is the server's host
// name or address, optionally followed by ":" and the port; the instance is
// the server database that holds the data databases (TDBParams.Istanza).
// Authentication: "Autenticazione di Windows" is the workstation's own
// operating-system account (no password is sent), "Autenticazione di SQL
// Server" a login name with its password. With "Modifica parametri di
// accesso al database" off the workstation's account is used, as the
// settings loader does: there is no built-in login.
//
// A failed connection shows the fixed explanation followed by the driver's
// own reason, and the window stays open; so does every test of the
// connection, whatever its outcome.

#include "framework/LibGlobals.h"

#include <QComboBox>
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The server box: an editable combo box that says when its list opens, so
// that the list is filled only then.
class TComboServer : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
signals:
    void AperturaElenco();
};

class TLoginSQLForm : public QDialog {
    Q_OBJECT
public:
    explicit TLoginSQLForm(QWidget* parent = nullptr);

    // Copied in before the window is shown and read back after OK.
    TDBParams DBParams;

    // "host[:porta]\istanza" of the parameters (empty without a host).
    static QString TestoServer(const TDBParams& params);
    // The parameters with host, port and instance read from the server box's
    // text; an instance left out keeps the one of params.
    static TDBParams LeggiTestoServer(const QString& testo, const TDBParams& params);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* oggetto, QEvent* event) override;

private:
    void ApplicaLogin(bool modifica);
    void AutenticazioneCambiata(int indice);
    void IstanzeCambiata(bool spuntato);
    void RiempiElencoServer();
    // "Connetti" and "Test connessione".
    void Connetti(bool test);
    // The new server already holds the data database: the user confirms the
    // change of every program of the installation. False to stay.
    bool CheckEsisteDatabase(const QStringList& database);

    QCheckBox* m_istanze = nullptr;
    TComboServer* m_server = nullptr;
    QCheckBox* m_modificaLogin = nullptr;
    QComboBox* m_autent = nullptr;
    QLineEdit* m_utente = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_salvaPassword = nullptr;
    QPushButton* m_connetti = nullptr;
    bool m_aperta = false;
};

// Opens the window on a copy of params; on OK copies the result back and
// answers true. Otherwise false with params unchanged (a failure is reported
// under "LoginSQLServer").
bool EseguiLoginSQLForm(TDBParams& params);

// Registers the window as the login of the start-up's server check and of
// the settings window (LoginSQLServer).
void RegistraLoginSQLServer();
