#pragma once
// The program's own user accounts, in "tbl_accounts" of the data database:
// a name (the key, compared without regard to case), a type (0 administrator,
// 1 standard user), optional expiry dates of the account and of its
// password, a print-rights flag and a description. Here the accounts guard
// only the account manager: once an administrator exists, the manager opens
// after an administrator's login.
//
// Passwords are never stored: the column "psw" holds a PBKDF2 digest of the
// password as typed ("2$" + 28 characters of base64), its 16-byte salt in
// "reserved", checked by VerificaPasswordAccount and never turned back into
// the password. Rows left by older versions (an upper-case digest "1$", or a
// scrambled password) are still recognised and are digested again on their
// first successful login.
//
// Names reach the database as bound values only.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

inline const QString TBL_ACCOUNTS = QStringLiteral("tbl_accounts");

struct TAccountData {
    QString NomeAccount;
    int Tipo = 0;                 // 0 "Amministratore", 1 "Utente standard"
    QString DataScadenzaAccount;  // "dd/mm/yyyy" or empty (no expiry)
    QString DataScadenzaPassword; // "dd/mm/yyyy" or empty
    int DisabilitaScadenzaPassword = 0;
    int DirittiDiStampa = 0;
    // The new password in clear, only on its way to SalvaAccount; empty
    // keeps the stored digest of an existing account.
    QString Password;
    // The stored digest as read (LeggiAccount).
    QString PasswordCifrata;
    QString Descrizione;
    QString Info;
    QString Reserved; // the salt of the password's digest
};

constexpr int ACCOUNT_AMMINISTRATORE = 0;
constexpr int ACCOUNT_STANDARD = 1;

// The table with its index. An existing table with other columns is renamed
// aside ("tbl_accounts_" + time stamp), never dropped with its accounts.
bool CreaTabellaAccounts();
bool VerificaTabellaAccounts();
int GetNumeroAmministratori();
bool EsisteAccount(const QString& nome);
bool CancellaAccount(const QString& nome);
bool RinominaAccount(const QString& vecchio, const QString& nuovo);
bool SalvaAccount(const TAccountData& data);
bool LeggiAccount(const QString& nome, TAccountData& data);
// -1 when missing or neither 0 nor 1.
int GetTipoAccount(const QString& nome);
// The typed password matches the stored one (as typed; rows of older
// versions without regard to case).
bool VerificaPasswordAccount(const QString& nome, const QString& password);
// nullptr on failure.
std::unique_ptr<QStringList> GetListaAccounts();
// A standard account whose expiry date is today or earlier. Administrators
// and accounts without an expiry date never expire.
bool IsAccountScaduto(const QString& nome);

// One row of the account manager's list.
struct TRigaElencoAccounts {
    QString Nome;
    int Tipo = -1; // -1 when the column is empty
    QString Descrizione;
    QString ScadenzaAccount;  // "dd/mm/yyyy" or empty
    QString ScadenzaPassword; // "dd/mm/yyyy" or empty
    bool DirittiDiStampa = false;
};
// The accounts in name order, as the manager lists them; false when there is
// no connected database or no table. Throws when the table cannot be read.
bool ElencoAccounts(std::vector<TRigaElencoAccounts>& righe);

// The digest stored for a password ("psw") with its salt ("reserved"), and
// its check (exposed for tests).
struct TImprontaPassword {
    QString Psw;
    QString Sale;
};
TImprontaPassword CifraPasswordAccount(const QString& password);
bool PasswordCorrisponde(const QString& cifrata, const QString& sale, const QString& password);
// PBKDF2 with HMAC-SHA-256 (RFC 8018): lunghezza bytes of key; empty when
// the iterations or the length are not positive.
QByteArray DerivaChiavePbkdf2Sha256(const QByteArray& password, const QByteArray& sale, int iterazioni,
                                    int lunghezza);
