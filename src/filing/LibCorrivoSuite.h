#pragma once
// The bridge to the family's transmission program (Corrivo Suite): where it
// is installed, its version, its start, the connection with the user's
// credentials (asked in the login window, kept in a credentials file), the
// hand-over and the send of a checked filing file, the sending dates brought
// back into the filing register, and the download of receipts.
//
// The program is reached through TAutomazioneTrasmissione (platform/), which
// on this system answers "not supported": the bridge then reports the failure
// and writes nothing. A file is marked in the register only when the program
// has taken it (and, for a send, sent it); a cancelled login or a refused
// call marks nothing. The credentials are kept only when the user ticks
// "Salva impostazioni", in a file that only its owner can read.

#include <QDate>
#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

inline const QString FILE_CREDENZIALI_CORRIVO = QStringLiteral("CorrivoSuite.txt");
inline const QString ESEGUIBILE_CORRIVO = QStringLiteral("Tessaro.exe");

// The installation folder with a trailing delimiter, empty when the program
// is not installed.
QString GetPathCorrivoSuite();
// The version text of the installed program, empty when it is not installed
// or its version file is missing.
QString GetVersioneCorrivoSuite();
QString getVerDaFileINI(const QString& nomeFile);
void AvviaCorrivoSuite();

// The credentials file and its two values of the current user.
QString FileCredenzialiCorrivoSuite();
bool LoadParametriDatabase(QString& utente, QString& password);
bool StoreParametriDatabase(const QString& utente, const QString& password);

// The login window.
class TLoginForm : public QDialog {
public:
    explicit TLoginForm(QWidget* parent = nullptr);
    QLabel* LabelUtente;
    QLineEdit* EditUtente;
    QLabel* LabelPassword;
    QLineEdit* EditPassword;
    QCheckBox* CheckBoxImpostazioni;
    QPushButton* ButtonConferma;
    QPushButton* ButtonAnnulla;
};

// Shows the login window; true on "Conferma" with the texts and the state of
// the check box, false on "Annulla" with nothing changed.
bool ViewLoginForm(const QString& captionUtente, const QString& captionPassword, QString& utente,
                   QString& password, bool& salva, bool mostraSalva);
// The window's display (tests replace it).
extern std::function<bool(TLoginForm&)> MostraLoginForm;

// Creates the automation object; false after the report "TESSARO INTERFACE Error".
bool CreaInterfacciaCorrivoSuite();
// Opens the connection; false after the report "ERRORE NELLA CONNESSIONE".
bool InizializzaCorrivoSuite(const QString& utente, const QString& password);
// Creates the object and opens a connection with the stored credentials, else
// with those the user types. False when the object cannot be made, when the
// user cancels the login or when the program refuses the typed credentials.
bool ApriConnessioneCorrivoSuite();

bool ImportaFornitureCorrivoSuite(const QString& percorsoFile);
bool InviaFornitureCorrivoSuite(const QString& intermediario, const QString& descrizione,
                                const QString& nomeFile, const QString& esito);
bool ScaricaRicevuteCorrivoSuite(const QString& intermediario, const QString& descrizione,
                                 const QString& listaFile, const QString& dal, const QString& al);

// Hands one file (full path) to the program without sending it; true when the
// program took it (the register row is then "ESPORTATO IN CORRIVO SUITE").
bool EsportaInCorrivoSuite(const QString& percorsoFile);
// Hands a checked file of the filing folder to the program and sends it; true
// when it was sent (the register row then carries today's sending date).
bool InviaFornituraCorrivoSuite(const QString& nomeFile);

// The program's description of a family supply ("IVA" -> "Iva"); empty for
// an unknown code.
void GetDescrizioneFornitura(const QString& sigla, QString& descrizione);
// The register's files of the active intermediary sent and still without a
// receipt: their names without extension, each followed by ";", and the
// earliest and latest sending dates ("dd/mm/yyyy"; compared as dates).
void GetStringaTelematici(QString& lista);
void datainvioMinore(QString& data);
void datainvioMaggiore(QString& data);

// Register marks, under the register's table lock. inviato also sets the
// sending date to today.
void MemorizzaEsportazioneNelRegistroTelematici(const QString& nomeFile, bool inviato);
void MemorizzaDataInvioNelRegistroTelematici(const QString& nomeFile, const QString& data);
// The date of one piece of the program's answer ("name,date..."); empty when
// the piece carries none.
QString DataDaRispostaInvio(const QString& resto);
// Brings the program's sending dates into the register rows of the active
// intermediary that have none.
void SincronizzaForniture();
