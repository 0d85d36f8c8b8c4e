#include "admin/LibAccounts.h"

#include "admin/LibAdminUi.h"
#include "admin/LibValidazione.h"
#include "database/LibDB.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBTabelle.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibSplashForm.h"
#include "framework/LibStringUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPasswordDigestor>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString CAMPI =
    QStringLiteral("key1, tipoaccount, scadenzaaccount, scadenzapsw, disabilitascadenzapsw, "
                   "dirittidistampa, psw, descrizione, info, reserved");
const QString DOVE_NOME = QStringLiteral(" where upper(key1) = upper(?)");

// The digest: PBKDF2 with SHA-256 over the password as typed and a random
// salt of 16 bytes. The 30 characters of "psw" hold the version mark and 21
// bytes of digest in base64 without padding; the salt, which is no secret,
// sits in the row's "reserved" column, which nothing else uses.
// Rows of version 1 (upper-case password, a 6-byte salt and 15 bytes of
// digest together in "psw") still verify, and are digested again in the new
// form at their first right login.
const QString VERSIONE_CIFRA = QStringLiteral("2$");
const QString VERSIONE_CIFRA_1 = QStringLiteral("1$");
const QString MARCA_SALE = QStringLiteral("s$");
constexpr int ITERAZIONI_CIFRA = 20000;
constexpr int BYTE_SALE = 16;
constexpr int BYTE_DIGEST = 21;
constexpr int BYTE_SALE_1 = 6;
constexpr int BYTE_DIGEST_1 = 15;
constexpr auto BASE64 = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;

QByteArray Digest(const QByteArray& password, const QByteArray& sale, int lunghezza) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, sale, ITERAZIONI_CIFRA,
                                              lunghezza);
}

// Compared in full, whatever byte differs first.
bool Uguali(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size() || a.isEmpty()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

TListaCampiDef CampiAccounts() {
    return {{QStringLiteral("key1"), tcText, 20},
            {QStringLiteral("tipoaccount"), tcInteger, 0},
            {QStringLiteral("scadenzaaccount"), tcDate, 0},
            {QStringLiteral("scadenzapsw"), tcDate, 0},
            {QStringLiteral("disabilitascadenzapsw"), tcInteger, 0},
            {QStringLiteral("dirittidistampa"), tcInteger, 0},
            {QStringLiteral("psw"), tcText, 30},
            {QStringLiteral("descrizione"), tcText, 30},
            {QStringLiteral("info"), tcText, 50},
            {QStringLiteral("reserved"), tcText, 50}};
}

// A date column as the program writes dates; empty for no date.
QString DataDaColonna(const QVariant& v) {
    if (v.isNull()) return QString();
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) return DataToStr(v.toDate());
    const QString s = v.toString().trimmed();
    QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    if (!d.isValid()) StrToData(s, &d);
    return DataToStr(d);
}

QVariant DataPerColonna(const QString& testo) {
    QDate d;
    if (testo.trimmed().isEmpty() || !StrToData(testo.trimmed(), &d))
        return QVariant(QMetaType(QMetaType::QDate));
    return d;
}

// The rows of a select with its values bound; throws on failure.
QList<QVariantList> Seleziona(const QString& sql, const QVariantList& parametri) {
    QList<QVariantList> righe;
    UniDB->LeggiRighePreparate(sql, parametri, [&](const QVariantList& r) {
        righe << r;
        return true;
    });
    return righe;
}

int Esegui(const QString& sql, const QVariantList& parametri) {
    int n = 0;
    UniDB->EseguiPreparata(sql, parametri, [&](QSqlQuery& q) { n = q.numRowsAffected(); });
    return n;
}

bool Pronta() {
    return UniDB && UniDB->Connesso() && VerificaTabellaAccounts();
}

// The table lock of the accounts for the life of the object.
class TLockAccounts {
public:
    explicit TLockAccounts(const QString& info) : m_preso(LockNomeTabella(TBL_ACCOUNTS, info, true)) {}
    ~TLockAccounts() {
        if (m_preso) UnlockNomeTabella(TBL_ACCOUNTS);
    }
    TLockAccounts(const TLockAccounts&) = delete;
    TLockAccounts& operator=(const TLockAccounts&) = delete;
    bool Preso() const { return m_preso; }

private:
    bool m_preso;
};

// The date boxes take digits and "/" only.
void SoloData(QLineEdit* edit) {
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/]{0,10}")), edit));
}

} // namespace

TImprontaPassword CifraPasswordAccount(const QString& password) {
    QByteArray sale(BYTE_SALE, '\0');
    for (char& c : sale)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return {VERSIONE_CIFRA +
                QString::fromLatin1(Digest(password.toUtf8(), sale, BYTE_DIGEST).toBase64(BASE64)),
            MARCA_SALE + QString::fromLatin1(sale.toBase64(BASE64))};
}

bool PasswordCorrisponde(const QString& cifrata, const QString& sale, const QString& password) {
    if (password.isEmpty()) return false;
    if (cifrata.startsWith(VERSIONE_CIFRA)) {
        if (!sale.startsWith(MARCA_SALE)) return false;
        const QByteArray s = QByteArray::fromBase64(sale.mid(MARCA_SALE.size()).toLatin1(), BASE64);
        const QByteArray atteso =
            QByteArray::fromBase64(cifrata.mid(VERSIONE_CIFRA.size()).toLatin1(), BASE64);
        if (s.size() != BYTE_SALE || atteso.size() != BYTE_DIGEST) return false;
        return Uguali(atteso, Digest(password.toUtf8(), s, BYTE_DIGEST));
    }
    if (cifrata.startsWith(VERSIONE_CIFRA_1)) {
        const QByteArray dati =
            QByteArray::fromBase64(cifrata.mid(VERSIONE_CIFRA_1.size()).toLatin1(), BASE64);
        if (dati.size() != BYTE_SALE_1 + BYTE_DIGEST_1) return false;
        return Uguali(dati.mid(BYTE_SALE_1),
                      Digest(password.toUpper().toUtf8(), dati.left(BYTE_SALE_1), BYTE_DIGEST_1));
    }
    // A row of an older installation: the password scrambled, not digested.
    return !cifrata.isEmpty() && DecodificaStringa(cifrata).compare(password, Qt::CaseInsensitive) == 0;
}

bool CreaTabellaAccounts() {
    try {
        const TListaCampiDef campi = CampiAccounts();
        if (EsisteTabella(TBL_ACCOUNTS, false)) {
            if (ListaCampiUguali(GetListaCampiTabella(TBL_ACCOUNTS), campi)) return true;
            // Another layout: the accounts it holds stay, under another name.
            const QString accanto =
                TBL_ACCOUNTS + u'_' + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
            if (!RinominaTabella(TBL_ACCOUNTS, accanto)) return false;
        }
        SetDescrSplashForm(QStringLiteral("Creazione tabella: ") + TBL_ACCOUNTS +
                           QStringLiteral(" in corso.."));
        const bool ok = CreaTabella(TBL_ACCOUNTS, campi) && CreaIndice(TBL_ACCOUNTS);
        SetDescrSplashForm(QString());
        return ok;
    } catch (...) {
        SetDescrSplashForm(QString());
        SegnalaEccezioneRighe(QStringLiteral("CreaTabellaAccounts"),
                              {QStringLiteral("Nome tabella: ") + TBL_ACCOUNTS});
        return false;
    }
}

bool VerificaTabellaAccounts() {
    return EsisteTabella(TBL_ACCOUNTS, false) || CreaTabellaAccounts();
}

int GetNumeroAmministratori() {
    if (!Pronta()) return 0;
    try {
        const auto r = Seleziona(QStringLiteral("select count(*) from ") + TBL_ACCOUNTS +
                                     QStringLiteral(" where tipoaccount = ?"),
                                 {ACCOUNT_AMMINISTRATORE});
        return r.isEmpty() ? 0 : r.first().value(0).toInt();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetNumeroAmministratori"));
        return 0;
    }
}

bool EsisteAccount(const QString& nome) {
    if (!Pronta()) return false;
    try {
        const auto r =
            Seleziona(QStringLiteral("select count(*) from ") + TBL_ACCOUNTS + DOVE_NOME, {nome.trimmed()});
        return !r.isEmpty() && r.first().value(0).toInt() > 0;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EsisteAccount"));
        return false;
    }
}

bool CancellaAccount(const QString& nome) {
    if (!Pronta()) return false;
    try {
        Esegui(QStringLiteral("delete from ") + TBL_ACCOUNTS + DOVE_NOME, {nome.trimmed()});
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CancellaAccount"));
        return false;
    }
}

bool RinominaAccount(const QString& vecchio, const QString& nuovo) {
    if (!Pronta()) return false;
    try {
        const TLockAccounts lock(QStringLiteral("Rinomina account"));
        if (!lock.Preso()) return false;
        return Esegui(QStringLiteral("update ") + TBL_ACCOUNTS + QStringLiteral(" set key1 = ?") + DOVE_NOME,
                      {nuovo.trimmed(), vecchio.trimmed()}) > 0;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("RinominaAccount"));
        return false;
    }
}

bool SalvaAccount(const TAccountData& data) {
    if (!Pronta() || data.NomeAccount.trimmed().isEmpty()) return false;
    try {
        const TLockAccounts lock(QStringLiteral("Salvataggio account"));
        if (!lock.Preso()) return false;
        const QString nome = data.NomeAccount.trimmed();
        const auto esistente =
            Seleziona(QStringLiteral("select psw, reserved from ") + TBL_ACCOUNTS + DOVE_NOME, {nome});
        TImprontaPassword impronta;
        if (!data.Password.isEmpty())
            impronta = CifraPasswordAccount(data.Password);
        else if (!esistente.isEmpty())
            impronta = {esistente.first().value(0).toString(), esistente.first().value(1).toString()};
        else
            return false; // a new account needs its password
        const QVariantList valori{nome,
                                  data.Tipo,
                                  DataPerColonna(data.DataScadenzaAccount),
                                  DataPerColonna(data.DataScadenzaPassword),
                                  data.DisabilitaScadenzaPassword,
                                  data.DirittiDiStampa,
                                  impronta.Psw,
                                  data.Descrizione.left(30),
                                  data.Info.left(50),
                                  impronta.Sale.left(50)};
        if (esistente.isEmpty()) {
            Esegui(QStringLiteral("insert into ") + TBL_ACCOUNTS + QStringLiteral(" (") + CAMPI +
                       QStringLiteral(") values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   valori);
        } else {
            QVariantList parametri = valori;
            parametri << nome;
            Esegui(QStringLiteral("update ") + TBL_ACCOUNTS +
                       QStringLiteral(
                           " set key1 = ?, tipoaccount = ?, scadenzaaccount = ?, scadenzapsw = ?, "
                           "disabilitascadenzapsw = ?, dirittidistampa = ?, psw = ?, descrizione = ?, "
                           "info = ?, reserved = ?") +
                       DOVE_NOME,
                   parametri);
        }
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("SalvaAccount"),
                              {QStringLiteral("Account: ") + data.NomeAccount});
        return false;
    }
}

bool LeggiAccount(const QString& nome, TAccountData& data) {
    data = TAccountData();
    if (!Pronta()) return false;
    try {
        const auto r =
            Seleziona(QStringLiteral("select ") + CAMPI + QStringLiteral(" from ") + TBL_ACCOUNTS + DOVE_NOME,
                      {nome.trimmed()});
        if (r.isEmpty()) return false;
        const QVariantList& v = r.first();
        data.NomeAccount = v.value(0).toString().trimmed();
        data.Tipo = v.value(1).isNull() ? -1 : v.value(1).toInt();
        data.DataScadenzaAccount = DataDaColonna(v.value(2));
        data.DataScadenzaPassword = DataDaColonna(v.value(3));
        data.DisabilitaScadenzaPassword = v.value(4).toInt();
        data.DirittiDiStampa = v.value(5).toInt();
        data.PasswordCifrata = v.value(6).toString();
        data.Descrizione = v.value(7).toString();
        data.Info = v.value(8).toString();
        data.Reserved = v.value(9).toString();
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("LeggiAccount"));
        return false;
    }
}

int GetTipoAccount(const QString& nome) {
    TAccountData d;
    if (!LeggiAccount(nome, d)) return -1;
    return d.Tipo == ACCOUNT_AMMINISTRATORE || d.Tipo == ACCOUNT_STANDARD ? d.Tipo : -1;
}

bool VerificaPasswordAccount(const QString& nome, const QString& password) {
    TAccountData d;
    if (!LeggiAccount(nome, d) || !PasswordCorrisponde(d.PasswordCifrata, d.Reserved, password)) return false;
    // An older password becomes a digest of the current form now that it is known.
    if (!d.PasswordCifrata.startsWith(VERSIONE_CIFRA)) {
        d.Password = password;
        SalvaAccount(d);
    }
    return true;
}

std::unique_ptr<QStringList> GetListaAccounts() {
    if (!Pronta()) return nullptr;
    try {
        auto lista = std::make_unique<QStringList>();
        for (const QVariantList& r : Seleziona(QStringLiteral("select key1 from ") + TBL_ACCOUNTS, {})) {
            const QString nome = r.value(0).toString().trimmed();
            if (!nome.isEmpty()) lista->append(nome);
        }
        return lista;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetListaAccounts"));
        return nullptr;
    }
}

bool IsAccountScaduto(const QString& nome) {
    if (nome.trimmed().isEmpty()) return false;
    TAccountData d;
    if (!LeggiAccount(nome, d) || d.Tipo == ACCOUNT_AMMINISTRATORE) return false;
    // No date: the account does not expire.
    if (d.DataScadenzaAccount.isEmpty()) return false;
    QDate scadenza;
    if (!StrToData(d.DataScadenzaAccount, &scadenza)) return true;
    return scadenza <= QDate::currentDate();
}

// ---------------------------------------------------------------------------
// "Account"

TAccountForm::TAccountForm(const QString& nomeAccount, QWidget* parent)
    : QDialog(parent), m_nomeAccount(nomeAccount.trimmed()) {
    setObjectName(QStringLiteral("AccountForm"));
    setWindowTitle(QStringLiteral("Account"));
    auto* layout = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    auto edit = [this](const QString& nome, int lunghezza) {
        auto* e = new QLineEdit(this);
        e->setObjectName(nome);
        if (lunghezza > 0) e->setMaxLength(lunghezza);
        return e;
    };
    m_nome = edit(QStringLiteral("EditNome"), 20);
    m_tipo = new QComboBox(this);
    m_tipo->setObjectName(QStringLiteral("ComboTipo"));
    m_tipo->addItems({QStringLiteral("Amministratore"), QStringLiteral("Utente standard")});
    m_scadenza = edit(QStringLiteral("EditScadenzaAccount"), 10);
    SoloData(m_scadenza);
    m_password = edit(QStringLiteral("EditPassword"), 16);
    m_conferma = edit(QStringLiteral("EditConfermaPassword"), 16);
    for (QLineEdit* e : {m_password, m_conferma}) {
        e->setEchoMode(QLineEdit::Password);
        e->setToolTip(QStringLiteral("Lunghezza caratteri: Min 6 Max 16"));
    }
    m_visualizza = new QCheckBox(QStringLiteral("Visualizza password"), this);
    m_visualizza->setObjectName(QStringLiteral("CheckVisualizzaPassword"));
    m_scadenzaPassword = edit(QStringLiteral("EditScadenzaPassword"), 10);
    SoloData(m_scadenzaPassword);
    m_disabilitaScadenza = new QCheckBox(QStringLiteral("Disabilita scadenza password"), this);
    m_disabilitaScadenza->setObjectName(QStringLiteral("CheckDisabilitaScadenzaPassword"));
    m_diritti = new QCheckBox(this);
    m_diritti->setObjectName(QStringLiteral("CheckDirittiStampa"));
    m_descrizione = edit(QStringLiteral("EditDescrizione"), 30);
    int r = 0;
    auto riga = [&](const QString& caption, QWidget* w) {
        g->addWidget(new QLabel(caption, this), r, 0);
        g->addWidget(w, r++, 1);
    };
    riga(QStringLiteral("Nome"), m_nome);
    riga(QStringLiteral("Tipo"), m_tipo);
    riga(QStringLiteral("Scade il:"), m_scadenza);
    riga(QStringLiteral("Password:"), m_password);
    riga(QStringLiteral("Conferma password:"), m_conferma);
    g->addWidget(m_visualizza, r++, 1);
    riga(QStringLiteral("Scadenza password:"), m_scadenzaPassword);
    g->addWidget(m_disabilitaScadenza, r++, 1);
    riga(QStringLiteral("Diritti di stampa:"), m_diritti);
    riga(QStringLiteral("Descrizione:"), m_descrizione);
    layout->addLayout(g);
    auto* bottoni = new QHBoxLayout;
    bottoni->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BtnOK"));
    ok->setDefault(true);
    auto* annulla = new QPushButton(QStringLiteral("Annulla"), this);
    annulla->setObjectName(QStringLiteral("BtnAnnulla"));
    annulla->setAutoDefault(false);
    bottoni->addWidget(ok);
    bottoni->addWidget(annulla);
    layout->addLayout(bottoni);
    connect(ok, &QPushButton::clicked, this, &TAccountForm::Conferma);
    connect(annulla, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tipo, &QComboBox::currentIndexChanged, this, &TAccountForm::TipoCambiato);
    connect(m_disabilitaScadenza, &QCheckBox::toggled, this, &TAccountForm::ScadenzaPasswordCambiata);
    connect(m_visualizza, &QCheckBox::toggled, this, &TAccountForm::VisualizzaPassword);
    connect(m_diritti, &QCheckBox::toggled, this, &TAccountForm::VisualizzaPassword);
}

QString TAccountForm::NomeRisultato() const {
    return m_nome->text().trimmed();
}

void TAccountForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_caricata) return;
    m_caricata = true;
    CentraSulloSchermo(this);
    LoadInfo();
}

QString TAccountForm::DataPasswordPredefinita() const {
    return m_dati.DataScadenzaPassword.isEmpty() ? DataToStr(QDate::currentDate().addDays(90))
                                                 : m_dati.DataScadenzaPassword;
}

void TAccountForm::LoadInfo() {
    try {
        m_dati = TAccountData();
        if (!m_nomeAccount.isEmpty() && EsisteAccount(m_nomeAccount)) {
            // The name as stored, whatever case it was asked in.
            if (LeggiAccount(m_nomeAccount, m_dati)) m_nomeAccount = m_dati.NomeAccount;
            setWindowTitle(QStringLiteral("Modifica account - ") + m_nomeAccount);
            m_nome->setEnabled(false);
            m_variazione = true;
        } else {
            setWindowTitle(QStringLiteral("Inserimento nuovo utente"));
            m_dati.NomeAccount = m_nomeAccount;
            m_dati.Tipo = ACCOUNT_AMMINISTRATORE;
            m_variazione = false;
        }
        const QSignalBlocker b1(m_tipo), b2(m_disabilitaScadenza), b3(m_diritti), b4(m_visualizza);
        const bool standard = m_dati.Tipo != ACCOUNT_AMMINISTRATORE;
        m_nome->setText(m_dati.NomeAccount);
        m_tipo->setCurrentIndex(standard ? 1 : 0);
        m_scadenza->setText(standard ? m_dati.DataScadenzaAccount : QString());
        m_scadenza->setEnabled(standard);
        // The stored password cannot be shown: it is kept only as a digest.
        // Boxes left empty while editing keep it.
        m_password->clear();
        m_conferma->clear();
        if (m_variazione) {
            m_password->setPlaceholderText(QStringLiteral("(invariata)"));
            m_conferma->setPlaceholderText(QStringLiteral("(invariata)"));
        }
        m_visualizza->setChecked(false);
        VisualizzaPassword();
        m_disabilitaScadenza->setChecked(m_dati.DisabilitaScadenzaPassword != 0);
        m_scadenzaPassword->setText(m_disabilitaScadenza->isChecked() ? QString()
                                                                      : DataPasswordPredefinita());
        m_scadenzaPassword->setEnabled(!m_disabilitaScadenza->isChecked());
        m_diritti->setChecked(standard ? m_dati.DirittiDiStampa != 0 : true);
        m_diritti->setEnabled(standard);
        m_descrizione->setText(m_dati.Descrizione);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("LoadInfo"));
    }
}

void TAccountForm::TipoCambiato() {
    const bool standard = m_tipo->currentIndex() == 1;
    m_scadenza->setEnabled(standard);
    m_diritti->setEnabled(standard);
    const QSignalBlocker blocco(m_diritti);
    m_diritti->setChecked(standard ? m_dati.DirittiDiStampa != 0 : true);
}

void TAccountForm::ScadenzaPasswordCambiata() {
    if (m_disabilitaScadenza->isChecked()) {
        m_scadenzaPassword->clear();
        m_scadenzaPassword->setEnabled(false);
    } else {
        m_scadenzaPassword->setText(DataPasswordPredefinita());
        m_scadenzaPassword->setEnabled(true);
    }
}

void TAccountForm::VisualizzaPassword() {
    const auto modo = m_visualizza->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
    m_password->setEchoMode(modo);
    m_conferma->setEchoMode(modo);
}

void TAccountForm::Conferma() {
    auto rifiuta = [](const QStringList& righe, QWidget* campo) {
        ViewMessaggio(righe);
        campo->setFocus();
    };
    const QString nome = m_nome->text().trimmed();
    if (nome.isEmpty()) return rifiuta({QStringLiteral("Nome account non inserito")}, m_nome);
    const QString password = m_password->text();
    const QString conferma = m_conferma->text();
    // Editing an account with both boxes empty keeps its password.
    const bool invariata = m_variazione && password.isEmpty() && conferma.isEmpty();
    if (!invariata) {
        if (password.isEmpty()) return rifiuta({QStringLiteral("Password non inserita")}, m_password);
        if (conferma.isEmpty())
            return rifiuta({QStringLiteral("Conferma password non inserita")}, m_conferma);
        if (password.size() < 6)
            return rifiuta(
                {QStringLiteral("Lunghezza password non valida."), QStringLiteral("Minimo 6 caratteri")},
                m_password);
        if (conferma.size() < 6)
            return rifiuta({QStringLiteral("Lunghezza conferma password non valida."),
                            QStringLiteral("Minimo 6 caratteri")},
                           m_conferma);
        if (password != conferma) return rifiuta({QStringLiteral("Password differenti")}, m_password);
    }
    const bool senzaScadenza = m_disabilitaScadenza->isChecked();
    if (!senzaScadenza) {
        const QString testo = m_scadenzaPassword->text().trimmed();
        QDate data;
        if (testo.isEmpty())
            return rifiuta({QStringLiteral("Data scadenza password non assegnata")}, m_scadenzaPassword);
        const bool valida = StrToData(testo, &data);
        if (valida && data == QDate::currentDate())
            return rifiuta({QStringLiteral("Data scadenza password non valida (Scade oggi)")},
                           m_scadenzaPassword);
        if (!valida || data < QDate::currentDate())
            return rifiuta({QStringLiteral("Data scadenza password non valida (Già scaduta)")},
                           m_scadenzaPassword);
    }
    TAccountData d;
    d.NomeAccount = nome;
    d.Tipo = m_tipo->currentIndex() == 1 ? ACCOUNT_STANDARD : ACCOUNT_AMMINISTRATORE;
    d.Password = invariata ? QString() : password;
    d.DisabilitaScadenzaPassword = senzaScadenza ? 1 : 0;
    d.DataScadenzaPassword = senzaScadenza ? QString() : m_scadenzaPassword->text().trimmed();
    if (d.Tipo == ACCOUNT_STANDARD) {
        d.DataScadenzaAccount = m_scadenza->text().trimmed();
        d.DirittiDiStampa = m_diritti->isChecked() ? 1 : 0;
    } else {
        d.DirittiDiStampa = 1;
    }
    d.Descrizione = m_descrizione->text();
    d.Info = m_dati.Info;
    d.Reserved = m_dati.Reserved;
    if (!m_variazione && EsisteAccount(nome)) {
        ViewMessaggio({QStringLiteral("Impossibile completare l'operazione."),
                       QStringLiteral("Esiste già un account con questo nome")});
        return;
    }
    if (SalvaAccount(d)) accept();
}

bool OpenAccountForm(const QString& nomeAccount, QString& nomeRisultato) {
    try {
        TAccountForm form(nomeAccount, QApplication::activeWindow());
        if (form.exec() != QDialog::Accepted) return false;
        nomeRisultato = form.NomeRisultato();
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("OpenAccountForm"));
        return false;
    }
}

// ---------------------------------------------------------------------------
// "Account login"

TAccountLoginForm::TAccountLoginForm(const QString& nome, bool mostraGestione, QWidget* parent)
    : QDialog(parent), m_nomeIniziale(nome.trimmed()) {
    setObjectName(QStringLiteral("AccountLoginForm"));
    setWindowTitle(QStringLiteral("Account login"));
    auto* layout = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    m_nome = new QComboBox(this);
    m_nome->setObjectName(QStringLiteral("ComboNomeAccount"));
    m_nome->setEditable(true);
    m_nome->setInsertPolicy(QComboBox::NoInsert);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("EditPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(16);
    g->addWidget(new QLabel(QStringLiteral("Nome account"), this), 0, 0);
    g->addWidget(m_nome, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Password"), this), 1, 0);
    g->addWidget(m_password, 1, 1);
    layout->addLayout(g);
    auto* bottoni = new QHBoxLayout;
    auto* gestione = new QPushButton(QStringLiteral("Gestione accounts"), this);
    gestione->setObjectName(QStringLiteral("BtnGestione"));
    gestione->setAutoDefault(false);
    gestione->setVisible(mostraGestione);
    auto* conferma = new QPushButton(QStringLiteral("Conferma"), this);
    conferma->setObjectName(QStringLiteral("BtnConferma"));
    conferma->setAutoDefault(false);
    bottoni->addWidget(gestione);
    bottoni->addStretch();
    bottoni->addWidget(conferma);
    layout->addLayout(bottoni);
    m_nome->lineEdit()->installEventFilter(this);
    m_password->installEventFilter(this);
    connect(conferma, &QPushButton::clicked, this, &TAccountLoginForm::Conferma);
    connect(gestione, &QPushButton::clicked, this, [this] {
        OpenAccountsManagerForm(false);
        CaricaNomi();
    });
    connect(m_nome, &QComboBox::currentTextChanged, this, &TAccountLoginForm::NomeCambiato);
}

QString TAccountLoginForm::NomeRisultato() const {
    return m_nome->currentText().trimmed();
}

void TAccountLoginForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_caricata) return;
    m_caricata = true;
    CentraSulloSchermo(this);
    CaricaNomi();
    if (!m_nomeIniziale.isEmpty()) m_password->setFocus();
}

void TAccountLoginForm::CaricaNomi() {
    const QString attuale = m_caricata && m_nome->count() > 0 ? m_nome->currentText() : m_nomeIniziale;
    {
        const QSignalBlocker blocco(m_nome);
        m_nome->clear();
        if (const auto lista = GetListaAccounts()) m_nome->addItems(*lista);
        m_nome->setEditText(attuale);
    }
    NomeCambiato();
}

void TAccountLoginForm::NomeCambiato() {
    const bool scaduto = IsAccountScaduto(m_nome->currentText());
    if (scaduto) m_password->clear();
    m_password->setEnabled(!scaduto);
}

bool TAccountLoginForm::eventFilter(QObject* oggetto, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int tasto = static_cast<QKeyEvent*>(event)->key();
        if (tasto == Qt::Key_Return || tasto == Qt::Key_Enter) {
            if (oggetto == m_password) {
                Conferma();
                return true;
            }
            if (oggetto == m_nome->lineEdit()) {
                if (m_password->isEnabled())
                    m_password->setFocus();
                else
                    Conferma();
                return true;
            }
        }
    }
    return QDialog::eventFilter(oggetto, event);
}

void TAccountLoginForm::keyPressEvent(QKeyEvent* event) {
    // The support staff's key (the one of the main window's support tools):
    // past the support validation, the manager opens without a login.
    if (event->key() == Qt::Key_F12 && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (VerificaCodiceAssistenza()) {
            OpenAccountsManagerForm(true);
            CaricaNomi();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAccountLoginForm::Conferma() {
    const QString nome = m_nome->currentText().trimmed();
    auto rifiuta = [this](const QString& testo, QWidget* campo) {
        ViewMessaggioTesto(testo);
        campo->setFocus();
    };
    if (IsAccountScaduto(nome)) return rifiuta(QStringLiteral("Account scaduto"), m_nome);
    if (nome.isEmpty()) return rifiuta(QStringLiteral("Nome account non assegnato"), m_nome);
    if (!EsisteAccount(nome)) return rifiuta(QStringLiteral("Nome account non trovato"), m_nome);
    if (!VerificaPasswordAccount(nome, m_password->text()))
        return rifiuta(QStringLiteral("Password non valida"), m_password);
    accept();
}

bool AccountLoginForm(const QString& nome, bool mostraGestione, QString& nomeRisultato) {
    nomeRisultato.clear();
    try {
        TAccountLoginForm form(nome, mostraGestione, QApplication::activeWindow());
        if (form.exec() != QDialog::Accepted) return false;
        nomeRisultato = form.NomeRisultato();
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AccountLoginForm"));
        return false;
    }
}

// ---------------------------------------------------------------------------
// "Accounts Manager"

TAccountsManagerForm::TAccountsManagerForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AccountsManagerForm"));
    setWindowTitle(QStringLiteral("Accounts Manager"));
    auto* layout = new QVBoxLayout(this);
    auto* ribbon = new QHBoxLayout;
    const QList<QPushButton*> bottoni =
        AggiungiBottoni(this, ribbon,
                        {{QStringLiteral("BtnAggiungi"), QStringLiteral("Aggiungi")},
                         {QStringLiteral("BtnModifica"), QStringLiteral("Modifica")},
                         {QStringLiteral("BtnElimina"), QStringLiteral("Elimina")},
                         {QStringLiteral("BtnRinomina"), QStringLiteral("Rinomina")}});
    ribbon->addStretch();
    layout->addLayout(ribbon);
    m_header = new QLabel(QStringLiteral("Elenco accounts"), this);
    m_header->setObjectName(QStringLiteral("LabelHeader"));
    layout->addWidget(m_header);
    m_albero = new QTreeWidget(this);
    m_albero->setObjectName(QStringLiteral("TreeAccounts"));
    m_albero->setRootIsDecorated(false);
    m_albero->setHeaderLabels({QStringLiteral("Nome account"), QStringLiteral("Tipo"),
                               QStringLiteral("Descrizione"), QStringLiteral("L'account scade il"),
                               QStringLiteral("Scadenza password"), QStringLiteral("Diritti di stampa")});
    m_albero->setToolTip(QStringLiteral("Elenco utenti"));
    layout->addWidget(m_albero, 1);
    connect(bottoni[0], &QPushButton::clicked, this, &TAccountsManagerForm::Aggiungi);
    connect(bottoni[1], &QPushButton::clicked, this, &TAccountsManagerForm::Modifica);
    connect(bottoni[2], &QPushButton::clicked, this, &TAccountsManagerForm::Elimina);
    connect(bottoni[3], &QPushButton::clicked, this, &TAccountsManagerForm::Rinomina);
    connect(m_albero, &QTreeWidget::itemDoubleClicked, this, &TAccountsManagerForm::Modifica);
    resize(720, 420);
}

void TAccountsManagerForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_caricata) return;
    m_caricata = true;
    CentraSulloSchermo(this);
    AggiornaTreeListAccount(QString());
}

void TAccountsManagerForm::AggiornaTreeListAccount(const QString& nomeFocus) {
    try {
        m_albero->clear();
        if (!Pronta()) return;
        const auto righe = Seleziona(QStringLiteral("select key1, tipoaccount, descrizione, scadenzaaccount, "
                                                    "scadenzapsw, dirittidistampa from ") +
                                         TBL_ACCOUNTS + QStringLiteral(" order by key1"),
                                     {});
        auto nessuna = [](const QString& s) { return s.isEmpty() ? QStringLiteral("Nessuna scadenza") : s; };
        QTreeWidgetItem* focus = nullptr;
        for (const QVariantList& r : righe) {
            const QString nome = r.value(0).toString().trimmed();
            QString tipo = QStringLiteral("Non assegnato");
            if (!r.value(1).isNull() && r.value(1).toInt() == ACCOUNT_AMMINISTRATORE)
                tipo = QStringLiteral("Amministratore");
            else if (!r.value(1).isNull() && r.value(1).toInt() == ACCOUNT_STANDARD)
                tipo = QStringLiteral("Utente standard");
            auto* item = new QTreeWidgetItem(
                m_albero, {nome, tipo, r.value(2).toString(), nessuna(DataDaColonna(r.value(3))),
                           nessuna(DataDaColonna(r.value(4))),
                           r.value(5).toInt() != 0 ? QStringLiteral("Si") : QStringLiteral("No")});
            if (!focus && !nomeFocus.isEmpty() && nome.compare(nomeFocus.trimmed(), Qt::CaseInsensitive) == 0)
                focus = item;
        }
        m_header->setText(QStringLiteral(" Elenco accounts (") + QString::number(righe.size()) + u')');
        if (!focus && nomeFocus.isEmpty()) focus = m_albero->topLevelItem(0);
        if (focus) m_albero->setCurrentItem(focus);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AggiornaTreeListAccount"));
    }
}

QString TAccountsManagerForm::NomeCorrente() const {
    const QTreeWidgetItem* item = m_albero->currentItem();
    return item ? item->text(0) : QString();
}

void TAccountsManagerForm::Aggiungi() {
    QString nome;
    if (OpenAccountForm(QString(), nome)) AggiornaTreeListAccount(nome);
}

void TAccountsManagerForm::Modifica() {
    const QString nome = NomeCorrente();
    if (nome.isEmpty()) return;
    QString risultato;
    OpenAccountForm(nome, risultato);
    AggiornaTreeListAccount(nome);
}

void TAccountsManagerForm::Elimina() {
    const QString nome = NomeCorrente();
    if (nome.isEmpty()) return;
    const int r = ViewQueryMessaggio(
        QStringLiteral("Procedere con la rimozione dell'account: ") + nome + QStringLiteral("?"), QString(),
        tmConferma, {tbOk, tbAnnulla}, tbAnnulla, {QStringLiteral("Conferma"), QStringLiteral("Annulla")});
    if (r == mrCancel) return;
    CancellaAccount(nome);
    AggiornaTreeListAccount(QString());
}

void TAccountsManagerForm::Rinomina() {
    const QString vecchio = NomeCorrente();
    if (vecchio.isEmpty()) return;
    QString nuovo;
    if (ViewInputMessaggio(QStringLiteral("Rinomina account da \"") + vecchio + QStringLiteral("\" a"),
                           QString(), nuovo, itEdit, {}, tmConferma, {tbOk, tbAnnulla}, tbOk) != mrOk)
        return;
    nuovo = nuovo.trimmed();
    if (nuovo.isEmpty() || nuovo.compare(vecchio, Qt::CaseInsensitive) == 0) {
        ViewMessaggioTesto(QStringLiteral("Nuovo nome account non valido"));
        return;
    }
    if (EsisteAccount(nuovo)) {
        ViewMessaggio({QStringLiteral("Impossibile completare l'operazione."),
                       QStringLiteral("Esiste già un account con questo nome")});
        return;
    }
    if (RinominaAccount(vecchio, nuovo)) AggiornaTreeListAccount(nuovo);
}

void OpenAccountsManagerForm(bool senzaLogin) {
    if (!senzaLogin && GetNumeroAmministratori() > 0) {
        QString nome;
        if (!AccountLoginForm(PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount, false, nome) ||
            nome.isEmpty())
            return;
        if (GetTipoAccount(nome) != ACCOUNT_AMMINISTRATORE) {
            ViewMessaggioTesto(QStringLiteral(
                "Per accedere alla gestione account è necessario avere i diritti di amministratore"));
            return;
        }
    }
    try {
        TAccountsManagerForm form(QApplication::activeWindow());
        form.exec();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("OpenAccountsManagerForm"));
    }
}
