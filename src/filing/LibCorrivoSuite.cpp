/*
 * Bridges the filing register and the Corrivo Suite transmission program. Its calls to the
 * automation object pass through Chiama, which turns both a refusal and an exception into a report
 * and a plain false. An export or a send first opens a connection, then imports the file, and
 * touches the register only after the import was taken, so a failure on the way leaves the rows as
 * they were. LocalPathCorrivo is shared state: creating the object fills it and initialising the
 * connection reads it, so creation must come first. Register updates run under the table lock,
 * while register reads take none.
 */
#include "filing/LibCorrivoSuite.h"

#include "database/LibDB.h"
#include "database/LibDBLockTabelle.h"
#include "filing/LibDesktopTelematico.h"
#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibIniFile.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"
#include "framework/LibUtils.h"
#include "platform/LibTrasmissione.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

std::function<bool(TLoginForm&)> MostraLoginForm = [](TLoginForm& form) {
    return form.exec() == QDialog::Accepted;
};

namespace {

// Resource number from which GetNomeTabellaRes gets the name of the register table, both for
// reading and for locking.
constexpr int ID_RES_REGISTRO = 496;
const QString INFO_LOCK_REGISTRO = QStringLiteral("Aggiornamento registro telematici");
const QString CHIAVE_INSTALLAZIONE = QStringLiteral("\\SOFTWARE\\AutoSetupInfo\\TESSARO");

// LocalPath of the automation object last created.
QString LocalPathCorrivo;

// Reports a refused call of the program under the name of the call.
void SegnalaFallimento(const QString& nome, const TEsitoServizio& esito) {
    // The refusal is raised and caught on the spot, so that a refused call is reported by the same
    // SegnalaEccezione path that Chiama uses for a real exception.
    try {
        GeneraEccezione(esito.Messaggio, nome);
    } catch (...) {
        SegnalaEccezione(nome);
    }
}

// Runs one call on the automation object and reduces its outcome to a bool. The object is obtained
// inside the try, so a failure to get it is reported under the same name as a failure of the call
// itself. Callers need no report of their own.
bool Chiama(const QString& nome, const std::function<TEsitoServizio(TAutomazioneTrasmissione&)>& chiamata) {
    TEsitoServizio esito;
    try {
        esito = chiamata(AutomazioneTrasmissione());
    } catch (...) {
        SegnalaEccezione(nome);
        return false;
    }
    if (!esito.Riuscito) SegnalaFallimento(nome, esito);
    return esito.Riuscito;
}

// Today in the text form the register keeps in dtinvio. DateInviate parses this same pattern, so
// the two must change together.
QString Oggi() {
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
}

QString SenzaEstensione(const QString& nome) {
    // Only the last extension goes: "a.b.tel" gives "a.b". The test is > 0 and not >= 0, so a name
    // whose only dot comes first, such as ".tel", stays whole instead of becoming empty.
    const qsizetype punto = nome.lastIndexOf(u'.');
    return punto > 0 ? nome.left(punto) : nome;
}

// Runs the work under the register's table lock; false when refused.
bool SottoLockRegistro(const QString& routine, const QString& nomeFile,
                       const std::function<void(const QString&)>& lavoro) {
    const QString tabella = GetNomeTabellaRes(ID_RES_REGISTRO, 0);
    // Without a table name or a database there is nothing to lock, and the work is skipped without
    // a report.
    if (tabella.isEmpty() || !EsisteUniDB()) return false;
    if (!LockNomeTabella(tabella, INFO_LOCK_REGISTRO, false)) return false;
    bool ok = true;
    // Exceptions of the work end here, after a report that names the file. They must not leave the
    // function, because the unlock below would then be skipped and the table would stay locked.
    try {
        lavoro(tabella);
    } catch (...) {
        ok = false;
        SegnalaEccezioneRighe(routine, {QStringLiteral("NomeFile: ") + nomeFile});
    }
    UnlockNomeTabella(tabella);
    return ok;
}

// The register rows of the active intermediary of this program, with the
// condition added.
QList<QVariantList> RigheRegistro(const QString& colonne, const QString& condizione) {
    const QString tabella = GetNomeTabellaRes(ID_RES_REGISTRO, 0);
    QList<QVariantList> righe;
    if (tabella.isEmpty() || !EsisteUniDB()) return righe;
    try {
        // The condition is pasted after an "and", so one with an "or" at its top level must bring
        // its own parentheses. Without them the "or" would escape the filter on intermediary and
        // program and match rows of others. The two filter values are bound as parameters.
        UniDB->LeggiRighePreparate(QStringLiteral("select ") + colonne + QStringLiteral(" from ") + tabella +
                                       QStringLiteral(" where intermed = ? and key1 = ? and ") + condizione +
                                       QStringLiteral(" order by key2"),
                                   {IntermediarioAttivoCF, PrgConf.AppInfo.Sigla},
                                   [&](const QVariantList& r) {
                                       righe << r;
                                       return true;
                                   });
    } catch (...) {
        // A failed read is reported but not passed on: the caller gets the rows collected so far,
        // perhaps none, and cannot tell this from a short register.
        SegnalaEccezione(QStringLiteral("RigheRegistro"));
    }
    return righe;
}

// Sent and still without a receipt. The register keeps an unset date or
// protocol as an empty text or as null: both count as missing.
const QString COND_SENZA_RICEVUTA =
    QStringLiteral("dtinvio is not null and dtinvio <> '' and (protocollo is null or protocollo = '')");

// Parses the sending dates of the rows that wait for a receipt. A text that is not a real
// dd/MM/yyyy date is dropped, so the result can be shorter than the list GetStringaTelematici
// builds from the same condition.
std::vector<QDate> DateInviate() {
    std::vector<QDate> date;
    for (const QVariantList& r : RigheRegistro(QStringLiteral("dtinvio"), COND_SENZA_RICEVUTA)) {
        const QDate d = QDate::fromString(r.value(0).toString(), QStringLiteral("dd/MM/yyyy"));
        if (d.isValid()) date.push_back(d);
    }
    return date;
}

} // namespace

QString GetPathCorrivoSuite() {
    // A missing registry value comes back as the empty default, and CartellaConDelimitatore keeps
    // it empty. The callers take an empty folder as "not installed".
    return CartellaConDelimitatore(
        ReadRegString(HKEY_LOCAL_MACHINE, CHIAVE_INSTALLAZIONE, QStringLiteral("programpath"), QString()));
}

QString getVerDaFileINI(const QString& nomeFile) {
    // A missing file is an ordinary case and gives an empty text without a report; a file that
    // exists but cannot be loaded is reported below.
    if (!QFileInfo::exists(nomeFile)) return QString();
    TMemIniFile ini(nomeFile);
    QString errore;
    if (!ini.CaricaFile(&errore)) {
        // Raised and caught at once so that the load error goes through the usual exception
        // report. The function itself then returns an empty text and does not throw.
        try {
            GeneraEccezioneRighe({errore, QStringLiteral("NomeFile: ") + nomeFile},
                                 QStringLiteral("getVerDaFileINI"));
        } catch (...) {
            SegnalaEccezioneRighe(QStringLiteral("getVerDaFileINI"),
                                  {QStringLiteral("NomeFile: ") + nomeFile});
        }
        return QString();
    }
    // The two values are joined with no separator: "AB" and "12" give "AB12". A missing key adds
    // nothing, so the result may hold just one of them.
    return ini.ReadString(QStringLiteral("APPLICATION"), QStringLiteral("GROUPTYPE"), QString()) +
           ini.ReadString(QStringLiteral("APPLICATION"), QStringLiteral("PASSWORDID"), QString());
}

QString GetVersioneCorrivoSuite() {
    const QString cartella = GetPathCorrivoSuite();
    if (cartella.isEmpty()) return QString();
    return getVerDaFileINI(cartella + QStringLiteral("Lastver.ini"));
}

void AvviaCorrivoSuite() {
    const QString cartella = GetPathCorrivoSuite();
    if (cartella.isEmpty()) {
        ViewMessaggio({QStringLiteral("Corrivo Suite non trovato o non installato correttamente.")});
        return;
    }
    // The folder already ends with a delimiter, so the program name is appended directly.
    RunPrg(cartella + ESEGUIBILE_CORRIVO, QString(), SW_SHOWNORMAL);
}

// ---------------------------------------------------------------------------
// Credentials

QString FileCredenzialiCorrivoSuite() {
    return CartellaConDelimitatore(PrgConf.Dirs.Configs.Configs) + FILE_CREDENZIALI_CORRIVO;
}

// Reads the credentials of the current user. True means that nothing went wrong, not that
// credentials were found: with no file, or no section for this user, both texts are empty and the
// result is still true. Callers must test the texts.
bool LoadParametriDatabase(QString& utente, QString& password) {
    utente.clear();
    password.clear();
    const QString nome = FileCredenzialiCorrivoSuite();
    if (!QFileInfo::exists(nome)) return true;
    try {
        TMemIniFile ini(nome);
        QString errore;
        if (!ini.CaricaFile(&errore)) GeneraEccezione(errore, QStringLiteral("LoadParametriDatabase"));
        // One section per program user, so several users can share the file without seeing each
        // other's entry through this function.
        const QString sezione = PrgConf.AppInfo.UserName;
        // Undoes StoreParametriDatabase in reverse order: first the hexadecimal text back to a
        // string, then the decoding. Changing one side alone makes the stored entries unreadable.
        utente = DecodificaStringa(HexToString(ini.ReadString(sezione, QStringLiteral("par1"), QString())));
        password = DecodificaStringa(HexToString(ini.ReadString(sezione, QStringLiteral("par2"), QString())));
        return true;
    } catch (...) {
        // The user name may already be set when reading the password fails, so both are cleared
        // and the caller does not get half a pair.
        utente.clear();
        password.clear();
        SegnalaEccezioneRighe(QStringLiteral("LoadParametriDatabase"), {QStringLiteral("NomeFile: ") + nome});
        return false;
    }
}

bool StoreParametriDatabase(const QString& utente, const QString& password) {
    const QString nome = FileCredenzialiCorrivoSuite();
    // Checked before loading, so that the content changed below is not read while the file is in
    // use.
    if (AttendiFileInUso(nome)) return false;
    try {
        TMemIniFile ini(nome);
        QString errore;
        // The present content is loaded first because the whole file is written back below.
        // Starting from an empty one would drop the sections of the other users.
        if (!ini.CaricaFile(&errore)) GeneraEccezione(errore, QStringLiteral("StoreParametriDatabase"));
        const QString sezione = PrgConf.AppInfo.UserName;
        // Removes the old entry of this user completely, so that no key other than the two written
        // next survives in the section.
        ini.EraseSection(sezione);
        ini.WriteString(sezione, QStringLiteral("par1"), StringToHex(CodificaStringa(utente)));
        ini.WriteString(sezione, QStringLiteral("par2"), StringToHex(CodificaStringa(password)));
        // A second look just before writing, since the file may have been taken while the new
        // content was being prepared. The old file then stays untouched.
        if (IsFileInUso(nome)) return false;
        // The passwords are only scrambled: the file is readable by its owner
        // alone, from the moment it exists.
        if (!SalvaFileIntero(nome, ini.Bytes(), &errore, 0600))
            GeneraEccezione(errore, QStringLiteral("StoreParametriDatabase"));
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("StoreParametriDatabase"),
                              {QStringLiteral("NomeFile: ") + nome});
        return false;
    }
}

// ---------------------------------------------------------------------------
// Login window

TLoginForm::TLoginForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LoginForm"));
    setWindowTitle(QStringLiteral("Login"));
    // Keeps the window above the others with a fixed frame. The mask is applied last, so the help
    // button goes even if the default flags include it.
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) &
                   ~Qt::WindowContextHelpButtonHint);
    auto* v = new QVBoxLayout(this);
    LabelUtente = new QLabel(this);
    LabelUtente->setObjectName(QStringLiteral("LabelUtente"));
    EditUtente = new QLineEdit(this);
    EditUtente->setObjectName(QStringLiteral("EditUtente"));
    LabelPassword = new QLabel(this);
    LabelPassword->setObjectName(QStringLiteral("LabelPassword"));
    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setEchoMode(QLineEdit::Password);
    CheckBoxImpostazioni = new QCheckBox(QStringLiteral("Salva impostazioni"), this);
    CheckBoxImpostazioni->setObjectName(QStringLiteral("CheckBoxImpostazioni"));
    // The casts give the braced list one common element type; with the mixed pointer types the
    // compiler could not deduce it. The order here is the order on screen.
    for (QWidget* w : {static_cast<QWidget*>(LabelUtente), static_cast<QWidget*>(EditUtente),
                       static_cast<QWidget*>(LabelPassword), static_cast<QWidget*>(EditPassword),
                       static_cast<QWidget*>(CheckBoxImpostazioni)})
        v->addWidget(w);
    auto* bottoni = new QHBoxLayout;
    ButtonConferma = new QPushButton(QStringLiteral("Conferma"), this);
    ButtonConferma->setObjectName(QStringLiteral("ButtonConferma"));
    // As the default button it is also triggered by Enter in the edit fields.
    ButtonConferma->setDefault(true);
    ButtonAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    ButtonAnnulla->setObjectName(QStringLiteral("ButtonAnnulla"));
    bottoni->addStretch();
    bottoni->addWidget(ButtonConferma);
    bottoni->addWidget(ButtonAnnulla);
    v->addLayout(bottoni);
    // accept and reject set the result of exec(), which the default MostraLoginForm compares with
    // QDialog::Accepted. Closing the window counts as a reject too.
    connect(ButtonConferma, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    // Ties the window to the size its layout asks for, so it shrinks when ViewLoginForm hides the
    // check box and cannot be resized by hand.
    v->setSizeConstraint(QLayout::SetFixedSize);
}

bool ViewLoginForm(const QString& captionUtente, const QString& captionPassword, QString& utente,
                   QString& password, bool& salva, bool mostraSalva) {
    TLoginForm form;
    form.LabelUtente->setText(captionUtente);
    form.LabelPassword->setText(captionPassword);
    form.EditUtente->setText(utente);
    form.EditPassword->setText(password);
    form.CheckBoxImpostazioni->setChecked(salva);
    // A hidden check box keeps the state set above, so salva comes back unchanged when the user
    // has no way to alter it.
    form.CheckBoxImpostazioni->setVisible(mostraSalva);
    CentraFinestra(&form);
    // An empty MostraLoginForm counts as a cancelled login. The caller's variables are written
    // only past this point.
    if (!MostraLoginForm || !MostraLoginForm(form)) return false;
    utente = form.EditUtente->text();
    password = form.EditPassword->text();
    salva = form.CheckBoxImpostazioni->isChecked();
    return true;
}

// ---------------------------------------------------------------------------
// The program's calls

bool CreaInterfacciaCorrivoSuite() {
    // Cleared first so that a failed creation does not leave the path of an earlier object for
    // InizializzaCorrivoSuite to use.
    LocalPathCorrivo.clear();
    return Chiama(QStringLiteral("TESSARO INTERFACE Error"),
                  [](TAutomazioneTrasmissione& a) { return a.Crea(LocalPathCorrivo); });
}

bool InizializzaCorrivoSuite(const QString& utente, const QString& password) {
    return Chiama(QStringLiteral("ERRORE NELLA CONNESSIONE"), [&](TAutomazioneTrasmissione& a) {
        return a.Inizializza(LocalPathCorrivo, utente, password);
    });
}

bool ApriConnessioneCorrivoSuite() {
    if (!CreaInterfacciaCorrivoSuite()) return false;
    QString utente;
    QString password;
    // The result can be ignored: a failed load leaves both texts empty, which leads straight to
    // the login window.
    LoadParametriDatabase(utente, password);
    // Stored credentials are tried only as a complete pair. If the program refuses them, Chiama
    // reports it and the user is asked instead.
    if (!utente.isEmpty() && !password.isEmpty() && InizializzaCorrivoSuite(utente, password)) return true;
    // The login window starts blank and does not offer the refused pair again.
    utente.clear();
    password.clear();
    bool salva = true;
    // A cancelled login leaves no connection: the caller stops there, so
    // that nothing is handed over or marked as sent.
    if (!ViewLoginForm(QStringLiteral("Nome utente"), QStringLiteral("Password"), utente, password, salva,
                       true))
        return false;
    // The typed pair gets one attempt. It is stored only after the program accepted it, so a
    // mistyped password does not replace a stored one. A failed store does not undo the open
    // connection, hence its result is not used.
    if (!InizializzaCorrivoSuite(utente, password)) return false;
    if (salva) StoreParametriDatabase(utente, password);
    return true;
}

bool ImportaFornitureCorrivoSuite(const QString& percorsoFile) {
    return Chiama(QStringLiteral("ERRORE NELL'IMPORTAZIONE"),
                  [&](TAutomazioneTrasmissione& a) { return a.ImportaForniture(percorsoFile); });
}

bool InviaFornitureCorrivoSuite(const QString& intermediario, const QString& descrizione,
                                const QString& nomeFile, const QString& esito) {
    return Chiama(QStringLiteral("ERRORE NELL'INVIO DELLA FORNITURA"), [&](TAutomazioneTrasmissione& a) {
        return a.InviaForniture(intermediario, descrizione, nomeFile, esito);
    });
}

bool ScaricaRicevuteCorrivoSuite(const QString& intermediario, const QString& descrizione,
                                 const QString& listaFile, const QString& dal, const QString& al) {
    // An empty list is answered here with a message, and the program is not called.
    if (listaFile.isEmpty()) {
        ViewMessaggio({QStringLiteral("Non ci sono ricevute da elaborare")});
        return false;
    }
    // Same pattern as the texts made by datainvioMinore and datainvioMaggiore. A text that does
    // not fit it becomes an invalid QDate, which is handed on as it is.
    const QDate d1 = QDate::fromString(dal, QStringLiteral("dd/MM/yyyy"));
    const QDate d2 = QDate::fromString(al, QStringLiteral("dd/MM/yyyy"));
    return Chiama(QStringLiteral("ERRORE NELLO SCARICO DELLE RICEVUTE"), [&](TAutomazioneTrasmissione& a) {
        return a.ScaricaRicevute(intermediario, descrizione, listaFile, d1, d2);
    });
}

bool EsportaInCorrivoSuite(const QString& percorsoFile) {
    if (!ApriConnessioneCorrivoSuite()) return false;
    if (!ImportaFornitureCorrivoSuite(percorsoFile)) return false;
    // Marked last, once the program has taken the file. The register knows files by name, so the
    // folder is cut off; false leaves the sending date alone.
    MemorizzaEsportazioneNelRegistroTelematici(QFileInfo(percorsoFile).fileName(), false);
    return true;
}

bool InviaFornituraCorrivoSuite(const QString& nomeFile) {
    if (!ApriConnessioneCorrivoSuite()) return false;
    // nomeFile is a bare name inside the filing folder. The import wants the full path, the send
    // below the name without extension, and the register the name as given.
    if (!ImportaFornitureCorrivoSuite(CartellaConDelimitatore(PrgConf.Dirs.Telematici) + nomeFile))
        return false;
    // For a code missing from the table the description is empty, and the send goes ahead with
    // that empty text.
    QString descrizione;
    GetDescrizioneFornitura(PrgConf.AppInfo.Sigla, descrizione);
    // A refused send does not end the function here, because the import has already happened and
    // the row must still show that the program holds the file.
    const bool inviato = InviaFornitureCorrivoSuite(
        IntermediarioAttivoCF, descrizione, SenzaEstensione(nomeFile), QStringLiteral("Controllo ok"));
    // Taken but not sent: the row says where the file is, and carries no
    // sending date, which the program gives back once it has sent it.
    MemorizzaEsportazioneNelRegistroTelematici(nomeFile, inviato);
    return inviato;
}

void GetDescrizioneFornitura(const QString& sigla, QString& descrizione) {
    static const std::map<QString, QString> descrizioni{
        {QStringLiteral("IVA"), QStringLiteral("Iva")},
        {QStringLiteral("IVB"), QStringLiteral("Iva Base")},
        {QStringLiteral("F24"), QStringLiteral("F24")},
        {QStringLiteral("770"), QStringLiteral("770")},
        {QStringLiteral("730"), QStringLiteral("730")},
        {QStringLiteral("UNI"), QStringLiteral("Redditi PF")},
        {QStringLiteral("SPF"), QStringLiteral("Redditi SP")},
        {QStringLiteral("SCF"), QStringLiteral("Redditi SC")},
        {QStringLiteral("ENC"), QStringLiteral("Redditi ENC")},
        {QStringLiteral("IRP"), QStringLiteral("Irap")},
        {QStringLiteral("CUR"), QStringLiteral("Certificazione Unica")},
        {QStringLiteral("IMU"), QStringLiteral("Imu")},
        {QStringLiteral("ISA"), QStringLiteral("Isa")},
        {QStringLiteral("SUC"), QStringLiteral("Successioni")},
        {QStringLiteral("INT"), QStringLiteral("Intrastat")},
        {QStringLiteral("LIP"), QStringLiteral("Liquidazioni periodiche")}};
    // find is used because operator[] would insert unknown codes and cannot be called on a const
    // map. The output is overwritten either way, so no earlier text survives.
    const auto it = descrizioni.find(sigla);
    descrizione = it == descrizioni.end() ? QString() : it->second;
}

void GetStringaTelematici(QString& lista) {
    // Emptied first because the loop appends. Rows "A1.tel" and "B2.tel" give "A1;B2;"; with no
    // rows the list stays empty, the case ScaricaRicevuteCorrivoSuite refuses.
    lista.clear();
    for (const QVariantList& r : RigheRegistro(QStringLiteral("nomefile"), COND_SENZA_RICEVUTA))
        lista += SenzaEstensione(r.value(0).toString()) + u';';
}

void datainvioMinore(QString& data) {
    const auto date = DateInviate();
    // Compared as QDate because the text form sorts by day: as text "02/10/2025" would come before
    // "15/03/2025". With no valid date the result is empty, and min_element is not dereferenced on
    // an empty vector.
    data = date.empty() ? QString()
                        : std::min_element(date.begin(), date.end())->toString(QStringLiteral("dd/MM/yyyy"));
}

void datainvioMaggiore(QString& data) {
    const auto date = DateInviate();
    data = date.empty() ? QString()
                        : std::max_element(date.begin(), date.end())->toString(QStringLiteral("dd/MM/yyyy"));
}

void MemorizzaEsportazioneNelRegistroTelematici(const QString& nomeFile, bool inviato) {
    SottoLockRegistro(
        QStringLiteral("MemorizzaEsportazioneNelRegistroTelematici"), nomeFile, [&](const QString& tabella) {
            // Both branches set the status, but only a sent file gets a date. A row without one
            // therefore stays among those SincronizzaForniture asks about. These are updates, so
            // the row must already exist.
            if (inviato)
                UniDB->EseguiPreparata(
                    QStringLiteral("update ") + tabella +
                        QStringLiteral(" set dtinvio = ?, stcontroll = ? where nomefile = ?"),
                    {Oggi(), STATO_ESPORTATO, NomeFileRegistro(nomeFile)});
            else
                UniDB->EseguiPreparata(QStringLiteral("update ") + tabella +
                                           QStringLiteral(" set stcontroll = ? where nomefile = ?"),
                                       {STATO_ESPORTATO, NomeFileRegistro(nomeFile)});
        });
}

void MemorizzaDataInvioNelRegistroTelematici(const QString& nomeFile, const QString& data) {
    // The date is written as it comes, without a check here; SincronizzaForniture validates it
    // before calling.
    SottoLockRegistro(QStringLiteral("MemorizzaDataInvioNelRegistroTelematici"), nomeFile,
                      [&](const QString& tabella) {
                          UniDB->EseguiPreparata(QStringLiteral("update ") + tabella +
                                                     QStringLiteral(" set dtinvio = ? where nomefile = ?"),
                                                 {data, NomeFileRegistro(nomeFile)});
                      });
}

QString DataDaRispostaInvio(const QString& resto) {
    // Without a comma the whole rest is taken as the date. It is not checked here; the caller does
    // that.
    if (!resto.contains(u',')) return resto;
    const qsizetype i = resto.indexOf(QStringLiteral("2025"));
    // The day begins six characters before the year, so a smaller index has no room for day and
    // month. This also covers -1, when the year is not found.
    if (i < 6) return QString();
    // Picks digits by position, whatever the separators: in "12-03-2025,x" the year is at 6, the
    // day at 0 and the month at 3, giving "12/03/2025".
    return resto.mid(i - 6, 2) + u'/' + resto.mid(i - 3, 2) + QStringLiteral("/2025");
}

void SincronizzaForniture() {
    QString lista;
    for (const QVariantList& r :
         RigheRegistro(QStringLiteral("nomefile"), QStringLiteral("(dtinvio is null or dtinvio = '')")))
        lista += SenzaEstensione(r.value(0).toString()) + u';';
    if (lista.isEmpty()) return;
    QString risposta;
    if (!Chiama(QStringLiteral("SincronizzaForniture"),
                [&](TAutomazioneTrasmissione& a) { return a.DateInvioForniture(lista, risposta); }))
        return;
    // A piece "A1,12/03/2025" has its comma at 2 and gives the name "A1" and the date after it.
    // The empty piece left by a closing ";" has no comma and is skipped.
    for (const QString& pezzo : risposta.split(u';')) {
        const qsizetype virgola = pezzo.indexOf(u',');
        if (virgola < 0) continue;
        const QString nome = pezzo.left(virgola).trimmed();
        const QString data = DataDaRispostaInvio(pezzo.mid(virgola + 1)).trimmed();
        // Only a named piece with a real date reaches the register, so an unreadable answer leaves
        // the row undated and it is asked for again next time.
        if (nome.isEmpty() || !QDate::fromString(data, QStringLiteral("dd/MM/yyyy")).isValid()) continue;
        // The names went out without extension, so ".tel" is put back to match the register. Each
        // row takes and frees the table lock by itself, and one refused lock does not stop the
        // others.
        MemorizzaDataInvioNelRegistroTelematici(nome + QStringLiteral(".tel"), data);
    }
}
