/*
 * Lets the user name the database server and the login to use, tries the connection and hands the
 * parameters back to the caller. The window works on its own DBParams: EseguiLoginSQLForm fills it
 * before the window runs, showEvent loads the fields from it, and Connetti replaces it only after
 * a successful connection and any confirmation needed. A cancelled window therefore leaves the
 * caller's parameters as they were. Server, port and instance share one text box, written by
 * TestoServer and read back by LeggiTestoServer. RegistraLoginSQLServer makes the dialog reachable
 * through the LoginSQLServer function pointer.
 */
#include "admin/LibLoginSqlForm.h"

#include "database/LibDBBackup.h"
#include "database/LibDBUtils.h"
#include "database/LibImpostazioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The values written to Authentication. Index 0 of m_autent goes with auWindows and index 1 with
// auServer; ApplicaLogin and Connetti both rely on that order.
const QString AU_SERVER = QStringLiteral("auServer");
const QString AU_WINDOWS = QStringLiteral("auWindows");
// The database this installation works on, which the list can be narrowed to.
QString DatabaseInUso() {
    // An installation with no instance set counts as using the default one, so the caption and the
    // list filter compare against the same name.
    return PrgConf.DBParams.Istanza.isEmpty() ? ISTANZA_PREDEFINITA : PrgConf.DBParams.Istanza;
}
// The installation's own instance has a name nobody chose: it is called what it is.
QString CaptionSoloIstanze() {
    if (DatabaseInUso().compare(ISTANZA_PREDEFINITA, Qt::CaseInsensitive) == 0)
        return QStringLiteral("Elenca solo i server con l'istanza predefinita del programma");
    return QStringLiteral("Elenca solo i server con l'istanza: ") + DatabaseInUso();
}

// The wait cursor for as long as the object lives.
class TCursoreAttesa {
public:
    // Qt keeps override cursors on a stack, so each set needs one restore. The destructor does it
    // on an early return or an exception too.
    TCursoreAttesa() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TCursoreAttesa() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time, taking off one set by somebody else.
    TCursoreAttesa(const TCursoreAttesa&) = delete;
    TCursoreAttesa& operator=(const TCursoreAttesa&) = delete;
};

} // namespace

void TComboServer::showPopup() {
    // The signal goes out before the list opens, and the connected RiempiElencoServer runs at
    // once, so the popup shows the entries just filled in.
    emit AperturaElenco();
    QComboBox::showPopup();
}

// Only builds and connects the widgets. DBParams cannot be read here, because the caller sets it
// after construction; showEvent loads the values.
TLoginSQLForm::TLoginSQLForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LoginSQLForm"));
    setWindowTitle(QStringLiteral("Selezione del server"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* titolo = new QLabel(
        QStringLiteral("Digitare il nome del server oppure selezionarlo nell'elenco a discesa"), this);
    titolo->setObjectName(QStringLiteral("LabelHeader"));
    QFont grassetto = titolo->font();
    grassetto.setBold(true);
    titolo->setFont(grassetto);
    layout->addWidget(titolo);
    layout->addWidget(new QLabel(
        QStringLiteral("Il nome server è composto da due parti: nome computer + nome istanza."), this));
    layout->addWidget(
        new QLabel(QStringLiteral("Es.: SERVER-UFFICIO\\istanza oppure 192.168.0.10\\istanza "
                                  "(porta diversa da quella predefinita: SERVER-UFFICIO:5433\\istanza)"),
                   this));
    m_istanze = new QCheckBox(CaptionSoloIstanze(), this);
    m_istanze->setObjectName(QStringLiteral("CheckBoxSoloDatabasePredefinito"));
    layout->addWidget(m_istanze);

    auto* griglia = new QGridLayout;
    m_server = new TComboServer(this);
    m_server->setObjectName(QStringLiteral("EditServer"));
    m_server->setEditable(true);
    // A typed name stays in the edit field and is not added to the list, which RiempiElencoServer
    // alone fills.
    m_server->setInsertPolicy(QComboBox::NoInsert);
    m_server->setMinimumWidth(320);
    griglia->addWidget(new QLabel(QStringLiteral("Nome server:"), this), 0, 0);
    griglia->addWidget(m_server, 0, 1);
    m_modificaLogin = new QCheckBox(QStringLiteral("Modifica parametri di accesso al database"), this);
    m_modificaLogin->setObjectName(QStringLiteral("CheckBoxModificaLogin"));
    griglia->addWidget(m_modificaLogin, 1, 0, 1, 2);
    m_autent = new QComboBox(this);
    m_autent->setObjectName(QStringLiteral("EditAutent"));
    // The position of these two entries carries meaning: index 1 is the one that needs a user and
    // a password. Reordering them changes what Connetti sends.
    m_autent->addItems({QStringLiteral("Utente del sistema (senza password)"),
                        QStringLiteral("Utente e password di PostgreSQL")});
    griglia->addWidget(new QLabel(QStringLiteral("Autenticazione:"), this), 2, 0);
    griglia->addWidget(m_autent, 2, 1);
    m_utente = new QLineEdit(this);
    m_utente->setObjectName(QStringLiteral("EditUsername"));
    griglia->addWidget(new QLabel(QStringLiteral("Nome utente:"), this), 3, 0);
    griglia->addWidget(m_utente, 3, 1);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("EditPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    griglia->addWidget(new QLabel(QStringLiteral("Password:"), this), 4, 0);
    griglia->addWidget(m_password, 4, 1);
    m_salvaPassword = new QCheckBox(QStringLiteral("Salva password"), this);
    m_salvaPassword->setObjectName(QStringLiteral("CheckBoxSavePassword"));
    griglia->addWidget(m_salvaPassword, 5, 1);
    layout->addLayout(griglia);

    auto* bottoni = new QHBoxLayout;
    bottoni->addStretch();
    auto* annulla = new QPushButton(QStringLiteral("Annulla"), this);
    annulla->setObjectName(QStringLiteral("ButtonAnnulla"));
    // With auto-default on, a focused button takes over the default role in a dialog; turning it
    // off here and on the test button keeps "Connetti" as the default.
    annulla->setAutoDefault(false);
    m_connetti = new QPushButton(QStringLiteral("Connetti"), this);
    m_connetti->setObjectName(QStringLiteral("ButtonConnetti"));
    m_connetti->setDefault(true);
    auto* test = new QPushButton(QStringLiteral("Test connessione"), this);
    test->setObjectName(QStringLiteral("ButtonTestConnessione"));
    test->setAutoDefault(false);
    bottoni->addWidget(annulla);
    bottoni->addWidget(m_connetti);
    bottoni->addWidget(test);
    layout->addLayout(bottoni);

    // Enter anywhere in the window presses "Connetti", the server box included.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);

    connect(annulla, &QPushButton::clicked, this, &QDialog::reject);
    // Both buttons run the same checks and build the same parameters; the flag only decides
    // whether a success ends in a message or closes the window.
    connect(m_connetti, &QPushButton::clicked, this, [this] { Connetti(false); });
    connect(test, &QPushButton::clicked, this, [this] { Connetti(true); });
    connect(m_modificaLogin, &QCheckBox::toggled, this, &TLoginSQLForm::ApplicaLogin);
    connect(m_autent, &QComboBox::currentIndexChanged, this, &TLoginSQLForm::AutenticazioneCambiata);
    connect(m_istanze, &QCheckBox::toggled, this, &TLoginSQLForm::IstanzeCambiata);
    connect(m_server, &TComboServer::AperturaElenco, this, &TLoginSQLForm::RiempiElencoServer);
}

// Writes server, then ":port" when above 0, then "\instance" when there is one: "UFFICIO", 5433
// and "dati" give "UFFICIO:5433\dati". Without a server the text is empty, even if an instance is
// set.
QString TLoginSQLForm::TestoServer(const TDBParams& params) {
    if (params.Server.isEmpty()) return QString();
    QString testo = params.Server;
    if (params.Porta > 0) testo += u':' + QString::number(params.Porta);
    if (!params.Istanza.isEmpty()) testo += u'\\' + params.Istanza;
    return testo;
}

// Splits the text from the right: "UFFICIO:5433\dati" first gives the instance "dati", then the
// port 5433, and leaves "UFFICIO" as the server. Starting from a copy of params keeps the fields
// the text does not mention.
TDBParams TLoginSQLForm::LeggiTestoServer(const QString& testo, const TDBParams& params) {
    TDBParams p = params;
    QString computer = testo.trimmed();
    const qsizetype barra = computer.lastIndexOf(u'\\');
    if (barra >= 0) {
        const QString istanza = computer.mid(barra + 1).trimmed();
        // With no backslash, or nothing after it, the instance already in params is kept.
        if (!istanza.isEmpty()) p.Istanza = istanza;
        computer = computer.left(barra).trimmed();
    }
    // Cleared before parsing, so that a port from the earlier parameters does not stick to an
    // address typed without one.
    p.Porta = 0;
    // One colon only: an address of the newer kind has several and no port.
    const qsizetype duePunti = computer.lastIndexOf(u':');
    // The first and last colon must be the same one, and not the first character: "fe80::1" stays
    // whole as the server name.
    if (duePunti > 0 && computer.indexOf(u':') == duePunti) {
        bool ok = false;
        const int porta = computer.mid(duePunti + 1).toInt(&ok);
        // Only 1 to 65535 is taken as a port. Otherwise Porta stays 0 and the text stays in Server
        // with its colon.
        if (ok && porta > 0 && porta <= 65535) {
            p.Porta = porta;
            computer = computer.left(duePunti);
        }
    }
    p.Server = computer;
    p.Motore = QStringLiteral("POSTGRESQL");
    return p;
}

void TLoginSQLForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window can be shown more than once; loading the fields again would overwrite what the user
    // has typed.
    if (m_aperta) return;
    m_aperta = true;
    {
        // The signal is held back because the caption is set directly just below.
        const QSignalBlocker blocco(m_istanze);
        m_istanze->setChecked(true);
    }
    m_istanze->setText(CaptionSoloIstanze());
    m_server->setEditText(TestoServer(DBParams));
    {
        // The toggled signal is sent only when the state changes, so ApplicaLogin could not depend
        // on it. It is blocked here and the call is made explicitly, once in either case.
        const QSignalBlocker blocco(m_modificaLogin);
        m_modificaLogin->setChecked(DBParams.LoginModificato);
    }
    ApplicaLogin(DBParams.LoginModificato);
    if (const QScreen* schermo = screen()) move(schermo->availableGeometry().center() - rect().center());
    m_connetti->setFocus();
    // No event is let run here: the modal loop has not started yet, and a
    // window closed now would leave it waiting for ever.
    raise();
    activateWindow();
}

// Sees the keys of the child widgets present when the constructor installed it. Enter and keypad
// Enter press "Connetti" and go no further, whichever of those widgets has the focus.
bool TLoginSQLForm::eventFilter(QObject* oggetto, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* tasto = static_cast<QKeyEvent*>(event);
        // While the server list is open, Enter must reach it to pick the highlighted entry, so the
        // key is let through.
        if ((tasto->key() == Qt::Key_Return || tasto->key() == Qt::Key_Enter) &&
            !(m_server->view() && m_server->view()->isVisible())) {
            m_connetti->click();
            return true;
        }
    }
    return QDialog::eventFilter(oggetto, event);
}

// Brings the login fields in line with the check box, both on opening and on each toggle. Changing
// m_autent would call AutenticazioneCambiata, so its signals are blocked and the enabling is done
// once at the end.
void TLoginSQLForm::ApplicaLogin(bool modifica) {
    const QSignalBlocker blocco(m_autent);
    m_autent->setEnabled(modifica);
    if (!modifica) {
        // The workstation's own account: no user and no password are sent.
        m_autent->setCurrentIndex(0);
        m_utente->clear();
        m_password->clear();
        m_salvaPassword->setChecked(false);
    } else if (DBParams.LoginModificato) {
        // Any stored value other than auWindows, an empty one included, selects user and password.
        m_autent->setCurrentIndex(DBParams.Authentication.compare(AU_WINDOWS, Qt::CaseInsensitive) == 0 ? 0
                                                                                                        : 1);
        // Ticking the box again reloads the stored credentials, replacing whatever had been typed
        // before it was cleared.
        m_utente->setText(DBParams.Username);
        m_password->setText(DBParams.Password);
        m_salvaPassword->setChecked(DBParams.SalvaPassword);
    } else {
        // With no custom login stored, the fields start from the system account and stay disabled
        // until the other entry is chosen.
        m_autent->setCurrentIndex(0);
        m_utente->clear();
        m_password->clear();
    }
    // Credentials can be edited only when both conditions hold: the box is ticked and the second
    // entry is selected.
    const bool credenziali = modifica && m_autent->currentIndex() == 1;
    m_utente->setEnabled(credenziali);
    m_password->setEnabled(credenziali);
    m_salvaPassword->setEnabled(credenziali);
}

void TLoginSQLForm::AutenticazioneCambiata(int indice) {
    // With the box unticked, ApplicaLogin has already set and disabled the fields, and nothing
    // here may enable them.
    if (!m_modificaLogin->isChecked()) return;
    const bool credenziali = indice == 1;
    m_utente->setEnabled(credenziali);
    m_password->setEnabled(credenziali);
    m_salvaPassword->setEnabled(credenziali);
    // Choosing user and password starts from empty fields. Going back to the system account only
    // disables them; Connetti then ignores their text.
    if (credenziali) {
        m_utente->clear();
        m_password->clear();
    }
}

void TLoginSQLForm::IstanzeCambiata(bool spuntato) {
    // Only the caption changes here; the filter itself takes effect the next time the list is
    // opened.
    m_istanze->setText(spuntato ? CaptionSoloIstanze() : QStringLiteral("Elenca i server di ogni istanza"));
}

// Rebuilds the list at each opening from the connection in use, the window's own parameters and
// this computer, then filters it by instance if the box is ticked.
void TLoginSQLForm::RiempiElencoServer() {
    try {
        TCursoreAttesa cursore;
        // No browsing of the network: the servers this installation knows.
        QStringList trovati;
        // An entry ending in a backslash is the local one with no instance configured, and is
        // dropped. Duplicates are found without regard to case, so the first spelling is kept.
        for (const QString& s : {TestoServer(PrgConf.DBParams), TestoServer(DBParams),
                                 QStringLiteral("localhost\\") + PrgConf.DBParams.Istanza})
            if (!s.isEmpty() && !s.endsWith(u'\\') && !trovati.contains(s, Qt::CaseInsensitive)) trovati << s;
        // Clearing an editable combo box also empties its edit field, so the typed text is saved
        // first and put back once the list is filled.
        const QString testo = m_server->currentText();
        const QSignalBlocker blocco(m_server);
        m_server->clear();
        // The backslash is part of the comparison, so the whole instance name must match: with
        // "dati" in use, "PC\dati" is listed and "PC\miodati" is not.
        for (const QString& s : trovati)
            if (!m_istanze->isChecked() || s.endsWith(u'\\' + DatabaseInUso(), Qt::CaseInsensitive))
                m_server->addItem(s);
        m_server->setEditText(testo);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EditServer"));
    }
}

// The same server, port and database as the connection in use: choosing it
// again changes nothing.
static bool StessoServer(const TDBParams& a, const TDBParams& b) {
    return a.Server.compare(b.Server, Qt::CaseInsensitive) == 0 && a.Porta == b.Porta &&
           a.Istanza.compare(b.Istanza, Qt::CaseInsensitive) == 0;
}

// True means the connection may go on: either the server does not hold the program's database, or
// the user accepted moving to its data. Any other answer, or a failure, stops Connetti before it
// stores anything.
bool TLoginSQLForm::CheckEsisteDatabase(const QStringList& database) {
    try {
        if (!database.contains(NOME_DATABASE_DATI, Qt::CaseInsensitive)) return true;
        return ViewQueryMessaggioRighe(
                   {QStringLiteral("Attenzione: il server scelto è diverso da quello in uso e contiene "
                                   "già i dati del programma."),
                    QStringLiteral("Da ora tutti i programmi di questa installazione useranno i suoi dati."),
                    QString(), QStringLiteral("Continuare?")},
                   QString(), tmConferma, {tbSi, tbNo}, tbNo) == mrYes;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CheckEsisteDatabase"));
        return false;
    }
}

// Checks the fields, builds the parameters, connects, and asks for confirmation if the server
// changes. DBParams is written last, so each earlier return leaves the window open with its
// parameters unchanged.
void TLoginSQLForm::Connetti(bool test) {
    try {
        const QString server = m_server->currentText().trimmed();
        const QString utente = m_utente->text();
        const QString password = m_password->text();
        // Returns nothing, which lets each check show its message, move the focus to the field at
        // fault and leave in one statement.
        const auto ferma = [](const QString& testo, QWidget* campo) {
            ViewMessaggio({testo}, QString(), tmInformazione);
            campo->setFocus();
        };
        if (server.isEmpty()) return ferma(QStringLiteral("Server non selezionato"), m_server);
        const bool modifica = m_modificaLogin->isChecked();
        // Unticking the box has already put m_autent on the system account, which needs no
        // credentials, so there is nothing to check in that case.
        if (modifica) {
            if (m_autent->currentIndex() < 0)
                return ferma(QStringLiteral("Autenticazione non selezionata"), m_autent);
            if (m_autent->currentIndex() == 1) {
                if (utente.isEmpty()) return ferma(QStringLiteral("Nome utente non inserito"), m_utente);
                if (password.isEmpty()) return ferma(QStringLiteral("Password non inserita"), m_password);
            }
        }
        // Built in a local copy, so a failed attempt does not touch the window's DBParams.
        TDBParams p = LeggiTestoServer(server, DBParams);
        p.Authentication = m_autent->currentIndex() == 0 ? AU_WINDOWS : AU_SERVER;
        // The workstation's account: the client library takes the user from
        // the system and sends no password.
        p.Username = p.Authentication == AU_SERVER ? utente : QString();
        p.Password = p.Authentication == AU_SERVER ? password : QString();
        QStringList motivo;
        bool connesso = false;
        // Filled only by a real connection, where a null pointer means failure. It stays null in a
        // test, which returns before the list is used.
        std::unique_ptr<QStringList> database;
        {
            // The inner block restores the normal cursor before any message is shown. The window
            // is repainted at once because events are not processed while the connection is being
            // tried.
            TCursoreAttesa cursore;
            repaint();
            if (test)
                connesso = VerificaConnessioneSQLServer(p, &motivo);
            else
                connesso = (database = GetListaDatabaseServer(p, &motivo)) != nullptr;
        }
        if (!connesso) {
            // The server's own answer: not reachable, database missing, login refused.
            QStringList righe{TitoloConnessioneFallita(server, motivo), QString()};
            righe << motivo;
            ViewMessaggio(righe, QString(), tmErrore);
            return;
        }
        // A successful test only reports; the window stays open and nothing is stored.
        if (test) {
            ViewMessaggio({QStringLiteral("Test di connessione al server: ") + server +
                           QStringLiteral(" avvenuta con successo")},
                          QString(), tmInformazione);
            return;
        }
        // The question is asked only when the server, port or instance differs from the connection
        // in use. The list can be dereferenced here, since a null one has already returned as a
        // failed connection.
        if (!StessoServer(p, PrgConf.DBParams) && !CheckEsisteDatabase(*database)) return;
        p.LoginModificato = modifica;
        // The saved-password choice counts only with user and password login; with the system
        // account it is stored as false.
        p.SalvaPassword = p.Authentication == AU_SERVER && m_salvaPassword->isChecked();
        DBParams = p;
        accept();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("Connetti"));
    }
}

// True only when the user connected; params is written in that case alone. Cancelling and a
// reported exception both give false with params unchanged.
bool EseguiLoginSQLForm(TDBParams& params) {
    try {
        TLoginSQLForm form(QApplication::activeWindow());
        // Must come before exec(), because the fields are loaded from DBParams when the window is
        // first shown.
        form.DBParams = params;
        if (form.exec() != QDialog::Accepted) return false;
        params = form.DBParams;
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("LoginSQLServer"), {QStringLiteral("Server: ") + params.Server});
        return false;
    }
}

void RegistraLoginSQLServer() {
    // Callers reach the dialog through this pointer, so the registration has to run before the
    // first login request that is meant to open it.
    LoginSQLServer = &EseguiLoginSQLForm;
}
