#pragma once
// The table of Italian municipalities and foreign states that the codice
// fiscale, the postcode checks and the municipality look-ups use. It ships
// with the program (built at build time from the national register's open
// data) and keeps every period of validity since 1861, so that a birth place
// is found by the name it had on the birth date even when the municipality
// has since ceased or changed province. Foreign states carry their "Z" code
// and the province "EE". The source holds no postcodes: the database table
// keeps the CAP column empty for the user to import, and a refill keeps the
// postcodes already there.
//
// Source: ANPR open data, Dipartimento per la trasformazione digitale,
// CC BY 4.0.

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>

#include <vector>

// The attribution the source's licence asks wherever the table is shown.
extern const QString CreditiComuni;
// The database table of the municipalities.
extern const QString NomeTabellaComuni;

struct TComune {
    QString CodiceCatastale;
    QString Denominazione;
    QString AltraDenominazione; // the name in the other language, when bilingual
    QString Provincia;          // "EE" for a foreign state
    QString CodiceIstat;
    QDate Inizio; // invalid: valid since ever
    QDate Fine;   // invalid: still valid
    bool Attivo = false;

    bool Estero() const { return CodiceCatastale.startsWith(u'Z'); }
    bool ValidoAl(const QDate& data) const {
        return (!Inizio.isValid() || data >= Inizio) && (!Fine.isValid() || data <= Fine);
    }
};

class TTabellaComuni {
public:
    // The shipped table, read once on first use (each call is counted, see
    // RichiesteTabellaComuniSpedita).
    static const TTabellaComuni& Spedita();
    // A table from lines in the shipped format (tests, imports).
    static TTabellaComuni DaTesto(const QByteArray& testo);

    const std::vector<TComune>& Righe() const { return m_righe; }

    // The period of the code valid at data; without a date (or when no
    // period covers it) the latest one. nullptr for an unknown code.
    const TComune* PerCodice(const QString& codice, const QDate& data = QDate()) const;
    // The municipalities of that name (either language, case, accents and
    // apostrophes not counting); with a date only those valid at it, one per
    // code. Without a date the latest period of every code of that name.
    std::vector<const TComune*> PerNome(const QString& nome, const QDate& data = QDate()) const;

private:
    std::vector<TComune> m_righe;
    QHash<QString, std::vector<int>> m_perCodice;
    QHash<QString, std::vector<int>> m_perNome;
};

// The key under which a name is looked up: upper case, accents dropped,
// everything but letters and digits dropped ("Sant'Agata" and "SANT AGATA"
// meet).
QString ChiaveNomeComune(const QString& nome);

// What the program ships, known without reading the table: the SHA-1 of its
// text and its number of rows, both written beside it when it is built.
struct TVersioneComuni {
    QString Firma;
    qlonglong Righe = -1;
};
const TVersioneComuni& VersioneComuniSpedita();

// How many times this process asked for the shipped table taken apart: a
// start on a database that already holds the current copy asks for none.
int RichiesteTabellaComuniSpedita();

// Writes the shipped table into NomeTabellaComuni of the open database,
// creating it when missing and keeping the postcodes already stored for a
// code and name. One transaction: on failure the old table stays as it was.
// The shipped table records its signature with the copy; any other table
// drops it, so that the next start puts the shipped one back.
// True on success; a failure is reported under "InstallaTabellaComuni".
bool InstallaTabellaComuni(const TTabellaComuni& tabella = TTabellaComuni::Spedita());

// At start-up: installs the shipped table when the database has none, an
// older layout of it, a copy of another shipped version (a newer program),
// or not as many rows as the program ships (rows lost). The check reads the
// signature and counts the rows; the shipped table is read only to install
// it. True when the table is in place afterwards. Reads of the caller's
// (altre) go with the check's exchange, their rows into altreLette; empty
// when they could not go there (FirmaERigheTabellaInstallata).
bool AggiornaTabellaComuniSeServe(const QList<QPair<QString, QVariantList>>& altre = {},
                                  std::vector<QList<QVariantList>>* altreLette = nullptr);

// At a start on a server that finds no table (a first start): the shipped
// table is made on a second connection while the start goes on
// (TTabellaParallela), in one transaction; AggiornaTabellaComuniSeServe
// waits for it, writes its signature once it is committed and checks it as
// any copy, making it on the session when it is not whole. Nothing on
// SQLite, or when the table exists.
void AvviaTabellaComuniInParallelo();
// Waits for the table started above, if any, and writes its signature when
// it was committed; at the end of a start that did not get to the check.
void AttendiTabellaComuniInParallelo();
