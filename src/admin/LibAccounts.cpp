/*
 * Keeps the program's user accounts in one database table and checks their passwords. Most public
 * functions first pass through Pronta, which wants a live connection and creates the table when it
 * is absent, then run prepared statements through Seleziona or Esegui. Saving and renaming also
 * hold the table lock. A login reads the row, compares the password with the stored form and, if
 * that form is an old one, saves the row again with a fresh digest. Most database errors are
 * reported here and become a plain failure value.
 */
#include "admin/LibAccounts.h"

#include "database/LibDB.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBTabelle.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibSplashForm.h"
#include "framework/LibStringUtils.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace {

// The order matters: LeggiAccount reads these columns by position and SalvaAccount lists its
// values in the same sequence.
const QString CAMPI =
    QStringLiteral("key1, tipoaccount, scadenzaaccount, scadenzapsw, disabilitascadenzapsw, "
                   "dirittidistampa, psw, descrizione, info, reserved");
// Names match whatever their case. The leading space lets it follow a table name directly, and its
// one parameter must be bound after those of the rest of the statement.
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
// Tells a salt from other content of the column; a version 2 row without this mark does not
// verify.
const QString MARCA_SALE = QStringLiteral("s$");
// The count is not stored with the digest and serves both versions, so changing it would make the
// existing digests fail.
constexpr int ITERAZIONI_CIFRA = 20000;
// 16 bytes make 22 base64 characters; with the mark that is 24, within the 50 of the column.
constexpr int BYTE_SALE = 16;
// 21 bytes make exactly 28 base64 characters, which with the two of the version mark fill the 30
// of the column.
constexpr int BYTE_DIGEST = 21;
constexpr int BYTE_SALE_1 = 6;
constexpr int BYTE_DIGEST_1 = 15;
constexpr auto BASE64 = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;

} // namespace

// PBKDF2 with HMAC-SHA-256 (RFC 8018), written here on Qt Core: the network
// library, which has one, stays out of the program's start.
QByteArray DerivaChiavePbkdf2Sha256(const QByteArray& password, const QByteArray& sale, int iterazioni,
                                    int lunghezza) {
    QByteArray chiave;
    // An empty key signals unusable arguments; Uguali never accepts it as a match.
    if (iterazioni < 1 || lunghezza < 1) return chiave;
    QMessageAuthenticationCode hmac(QCryptographicHash::Sha256, password);
    // Each round yields 32 bytes, so 21 bytes need one block and 40 would need two, the excess
    // being cut at the end.
    for (quint32 blocco = 1; chiave.size() < lunghezza; ++blocco) {
        // The block number follows the salt as four bytes, highest first, as the standard lays
        // down; another order would give other keys.
        const char indice[4] = {static_cast<char>(blocco >> 24), static_cast<char>(blocco >> 16),
                                static_cast<char>(blocco >> 8), static_cast<char>(blocco)};
        // Clears the message but keeps the password as key, so one object serves all the rounds.
        hmac.reset();
        hmac.addData(sale);
        hmac.addData(indice, 4);
        QByteArray u = hmac.result();
        QByteArray t = u;
        // Starts from 1 because the first iteration is the result computed just above.
        for (int i = 1; i < iterazioni; ++i) {
            hmac.reset();
            hmac.addData(u);
            u = hmac.result();
            for (qsizetype k = 0; k < t.size(); ++k)
                t[k] = static_cast<char>(t.at(k) ^ u.at(k));
        }
        chiave += t;
    }
    chiave.truncate(lunghezza);
    return chiave;
}

namespace {

QByteArray Digest(const QByteArray& password, const QByteArray& sale, int lunghezza) {
    return DerivaChiavePbkdf2Sha256(password, sale, ITERAZIONI_CIFRA, lunghezza);
}

// Compared in full, whatever byte differs first.
bool Uguali(const QByteArray& a, const QByteArray& b) {
    // Without the empty test two failed decodings or derivations would count as equal.
    if (a.size() != b.size() || a.isEmpty()) return false;
    // Gathers the differing bits of all the pairs, so it stays 0 only when every byte agrees.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

// CreaTabellaAccounts compares an existing table with this list, so a change to a name, type or
// width here can cause that table to be set aside and an empty one made. Keep it in step with
// CAMPI.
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
    // The column may arrive as a date, a date with time or text, depending on the database driver.
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) return DataToStr(v.toDate());
    const QString s = v.toString().trimmed();
    // Ten characters cover the ISO date and drop a time after it; text in another form is then
    // tried in the program's own date format.
    QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    if (!d.isValid()) StrToData(s, &d);
    return DataToStr(d);
}

QVariant DataPerColonna(const QString& testo) {
    QDate d;
    // Blank or unreadable text becomes a null that still has the date type, so the column receives
    // no date.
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

// Returns the number of rows touched; it stays 0 if the callback is not run, and Qt gives -1 when
// the driver cannot tell.
int Esegui(const QString& sql, const QVariantList& parametri) {
    int n = 0;
    UniDB->EseguiPreparata(sql, parametri, [&](QSqlQuery& q) { n = q.numRowsAffected(); });
    return n;
}

bool Pronta() {
    // The order is needed: the pointer is tested before it is used, and the table is looked for,
    // or created, only over a live connection.
    return UniDB && UniDB->Connesso() && VerificaTabellaAccounts();
}

// The table lock of the accounts for the life of the object.
class TLockAccounts {
public:
    // The lock may be refused, so callers must test Preso() before writing.
    explicit TLockAccounts(const QString& info) : m_preso(LockNomeTabella(TBL_ACCOUNTS, info, true)) {}
    ~TLockAccounts() {
        // Releases only what this object obtained, leaving alone a lock held by others.
        if (m_preso) UnlockNomeTabella(TBL_ACCOUNTS);
    }
    // A copy would release the same lock a second time.
    TLockAccounts(const TLockAccounts&) = delete;
    TLockAccounts& operator=(const TLockAccounts&) = delete;
    bool Preso() const { return m_preso; }

private:
    bool m_preso;
};

} // namespace

// Draws a new salt at each call, so the same password gives different results each time. The two
// strings belong together and must be stored together.
TImprontaPassword CifraPasswordAccount(const QString& password) {
    QByteArray sale(BYTE_SALE, '\0');
    for (char& c : sale)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return {VERSIONE_CIFRA +
                QString::fromLatin1(Digest(password.toUtf8(), sale, BYTE_DIGEST).toBase64(BASE64)),
            MARCA_SALE + QString::fromLatin1(sale.toBase64(BASE64))};
}

// The mark at the start of cifrata picks the rule. Version 2 takes its salt from the second
// argument, version 1 carries it within cifrata, and text with neither mark is treated as the
// oldest form.
bool PasswordCorrisponde(const QString& cifrata, const QString& sale, const QString& password) {
    if (password.isEmpty()) return false;
    if (cifrata.startsWith(VERSIONE_CIFRA)) {
        if (!sale.startsWith(MARCA_SALE)) return false;
        const QByteArray s = QByteArray::fromBase64(sale.mid(MARCA_SALE.size()).toLatin1(), BASE64);
        const QByteArray atteso =
            QByteArray::fromBase64(cifrata.mid(VERSIONE_CIFRA.size()).toLatin1(), BASE64);
        // Base64 decoding skips characters it does not know, so damaged text shows up as a wrong
        // length.
        if (s.size() != BYTE_SALE || atteso.size() != BYTE_DIGEST) return false;
        return Uguali(atteso, Digest(password.toUtf8(), s, BYTE_DIGEST));
    }
    if (cifrata.startsWith(VERSIONE_CIFRA_1)) {
        const QByteArray dati =
            QByteArray::fromBase64(cifrata.mid(VERSIONE_CIFRA_1.size()).toLatin1(), BASE64);
        // The first 6 bytes are the salt and the other 15 the digest.
        if (dati.size() != BYTE_SALE_1 + BYTE_DIGEST_1) return false;
        // This version was digested in upper case, so the password is accepted in whatever case it
        // is typed.
        return Uguali(dati.mid(BYTE_SALE_1),
                      Digest(password.toUpper().toUtf8(), dati.left(BYTE_SALE_1), BYTE_DIGEST_1));
    }
    // A row of an older installation: the password scrambled, not digested.
    return !cifrata.isEmpty() && DecodificaStringa(cifrata).compare(password, Qt::CaseInsensitive) == 0;
}

// Leaves a table with the expected layout as it is. One with another layout is renamed with the
// current date and time as suffix, and a new empty table takes its place; its accounts are not
// carried over.
bool CreaTabellaAccounts() {
    try {
        const TListaCampiDef campi = CampiAccounts();
        if (EsisteTabella(TBL_ACCOUNTS, false)) {
            if (ListaCampiUguali(GetListaCampiTabella(TBL_ACCOUNTS), campi)) return true;
            // Another layout: the accounts it holds stay, under another name.
            const QString accanto =
                TBL_ACCOUNTS + u'_' + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
            // If the old table cannot be moved aside, nothing is created and its rows stay where
            // they are.
            if (!RinominaTabella(TBL_ACCOUNTS, accanto)) return false;
        }
        SetDescrSplashForm(QStringLiteral("Creazione tabella: ") + TBL_ACCOUNTS +
                           QStringLiteral(" in corso.."));
        const bool ok = CreaTabella(TBL_ACCOUNTS, campi) && CreaIndice(TBL_ACCOUNTS);
        SetDescrSplashForm(QString());
        return ok;
    } catch (...) {
        // The message is cleared here too, or it would stay on the splash form after an error.
        SetDescrSplashForm(QString());
        SegnalaEccezioneRighe(QStringLiteral("CreaTabellaAccounts"),
                              {QStringLiteral("Nome tabella: ") + TBL_ACCOUNTS});
        return false;
    }
}

bool VerificaTabellaAccounts() {
    // Looks only at whether the table exists; its layout is compared in CreaTabellaAccounts, which
    // is not called when a table is found.
    return EsisteTabella(TBL_ACCOUNTS, false) || CreaTabellaAccounts();
}

// Gives 0 both when there is no administrator and when the database cannot be read, so a caller
// cannot tell the two apart.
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

// False also covers a missing connection or a failed query, not just an unknown name.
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

// True means that the statement ran, even if no row had that name.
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

// Succeeds only if a row changed. The password goes on working under the new name, because the
// digest does not depend on the name.
bool RinominaAccount(const QString& vecchio, const QString& nuovo) {
    if (!Pronta()) return false;
    try {
        const TLockAccounts lock(QStringLiteral("Rinomina account"));
        if (!lock.Preso()) return false;
        // The values follow the question marks: the new name for the set, then the old one for the
        // condition.
        return Esegui(QStringLiteral("update ") + TBL_ACCOUNTS + QStringLiteral(" set key1 = ?") + DOVE_NOME,
                      {nuovo.trimmed(), vecchio.trimmed()}) > 0;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("RinominaAccount"));
        return false;
    }
}

// Inserts the account or, when the name exists in any case, updates that row. An empty Password
// keeps the stored one, so the other data can be changed without knowing it.
bool SalvaAccount(const TAccountData& data) {
    if (!Pronta() || data.NomeAccount.trimmed().isEmpty()) return false;
    try {
        // Taken before the row is looked up and held until return, so that others using this lock
        // cannot add the same name between the check and the insert.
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
        // In the order of CAMPI. Description and notes are cut to their column widths, 30 and 50
        // characters.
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
            // The eleventh value, for the name in the condition. The key itself is rewritten too,
            // so the stored name takes the case given in this save.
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
    // Cleared first, so a failed read leaves no data of an earlier account.
    data = TAccountData();
    if (!Pronta()) return false;
    try {
        const auto r =
            Seleziona(QStringLiteral("select ") + CAMPI + QStringLiteral(" from ") + TBL_ACCOUNTS + DOVE_NOME,
                      {nome.trimmed()});
        if (r.isEmpty()) return false;
        const QVariantList& v = r.first();
        data.NomeAccount = v.value(0).toString().trimmed();
        // A missing type becomes -1, which keeps it apart from a stored 0.
        data.Tipo = v.value(1).isNull() ? -1 : v.value(1).toInt();
        data.DataScadenzaAccount = DataDaColonna(v.value(2));
        data.DataScadenzaPassword = DataDaColonna(v.value(3));
        data.DisabilitaScadenzaPassword = v.value(4).toInt();
        data.DirittiDiStampa = v.value(5).toInt();
        // The stored form goes in its own field and not in Password, so saving the record as read
        // does not digest it a second time.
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

// Types other than the two known ones give -1, as does an account that cannot be read.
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
        // The record comes whole from LeggiAccount, so the save rewrites the other columns with
        // what was read. From now on the password counts exactly as typed here, upper and lower
        // case included.
        d.Password = password;
        // The result is not looked at: the password was right in any case, and if the save fails
        // the old form remains and the next login tries again.
        SalvaAccount(d);
    }
    return true;
}

// A null pointer means that the list could not be read; with no accounts the result is an empty
// list. Callers must test the pointer first.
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
    // Administrators never expire, and an account that cannot be read is not reported as expired.
    if (!LeggiAccount(nome, d) || d.Tipo == ACCOUNT_AMMINISTRATORE) return false;
    // No date: the account does not expire.
    if (d.DataScadenzaAccount.isEmpty()) return false;
    QDate scadenza;
    // A date that is present but cannot be understood counts as expired.
    if (!StrToData(d.DataScadenzaAccount, &scadenza)) return true;
    // The expiry day itself is already past use: an account that expires today is expired, one
    // that expires tomorrow is not.
    return scadenza <= QDate::currentDate();
}

// Unlike the other readers it catches nothing, so a failing query throws to the caller, with righe
// already emptied.
bool ElencoAccounts(std::vector<TRigaElencoAccounts>& righe) {
    righe.clear();
    if (!Pronta()) return false;
    const auto lette = Seleziona(QStringLiteral("select key1, tipoaccount, descrizione, scadenzaaccount, "
                                                "scadenzapsw, dirittidistampa from ") +
                                     TBL_ACCOUNTS + QStringLiteral(" order by key1"),
                                 {});
    for (const QVariantList& r : lette) {
        TRigaElencoAccounts riga;
        riga.Nome = r.value(0).toString().trimmed();
        // With a null type the row keeps the default given by its structure.
        if (!r.value(1).isNull()) riga.Tipo = r.value(1).toInt();
        riga.Descrizione = r.value(2).toString();
        riga.ScadenzaAccount = DataDaColonna(r.value(3));
        riga.ScadenzaPassword = DataDaColonna(r.value(4));
        riga.DirittiDiStampa = r.value(5).toInt() != 0;
        righe.push_back(riga);
    }
    return true;
}
