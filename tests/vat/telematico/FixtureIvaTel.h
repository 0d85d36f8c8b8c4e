#pragma once
// The VAT return's writer, supply run and print run over a real data
// database (a SQLite file, and the PostgreSQL server of the test run) with
// the shipped definitions: the registry, the front page, the modules (table
// 90), VD, the group prospectus, VX, the intermediaries, the register and
// the control modules, filled by the tests with known values. The field maps
// are the shipped ones, placed in the temporary folder as the program does.

#include "filing/FixtureTelematico.h"
#include "support/LockBatchProva.h"

#include <QMap>
#include <QVariant>

using TValori = QMap<QString, QVariant>;

class IvaTel : public TEL {
protected:
    void SetUp() override;
    void TearDown() override;

    // A registry card (table 0) of a person (nome not empty) or a company.
    void Anagrafica(const QString& cf, const QString& cognome, const QString& nome,
                    const TValori& altri = {});
    // Rows of the return's tables; key1 (and key2) are added.
    void Frontespizio(const QString& cf, const TValori& valori = {});
    void Modulo(const QString& cf, int key2, const TValori& valori);
    void Vd(const QString& cf, const TValori& valori);
    void Vx(const QString& cf, const TValori& valori);
    void Prospetto(const QString& cf, int elemento, const TValori& valori);
    void Inserisci(int idRes, const TValori& valori);
    // A row of the return's table idRes: key1, and chiave2 = key2 unless given.
    void Riga(int idRes, const QString& cf, const TValori& valori, const char* chiave2 = nullptr,
              const QVariant& key2 = QVariant());

    // The current return as the batch runner makes it.
    static void Corrente(const QString& cf);
    // Writes the returns as one filing file through the writer and the
    // per-return step; forzate get the "Flag forzatura". elenco, when given,
    // is the list of the supply's returns the writer reads ahead.
    bool ScriviFile(const QStringList& codici, const QStringList& forzate = {}, bool eUnico = false,
                    const QStringList& elenco = {});
    QStringList Scartate;
    QStringList Avvisi;

    // The two fixture returns of the golden file.
    void DueDichiarazioni();

    // Runs over many returns, read a block of returns at a time: companies
    // numbered n, whose first module's activity code tells them apart.
    static QString PartitaIvaProva(int n);
    static QString CodiceAttivita(int n) { return QString::number(400000 + n); }
    // The activity code of a return's first module written by another
    // workstation, on a connection of its own the program's layer does not see.
    void CambiaDaAltraPostazione(const QString& cf, const QString& codice);
    // Makes lock play another workstation that writes up to the moment a key
    // is taken, and cannot once it is: while the first block is taken, two
    // returns of later blocks change; a later one changes just before its own
    // block is taken. The codes each return must then carry, by key.
    QMap<QString, QString> CambiTraBlocchi(TLockChiaviConCambi& lock, int dichiarazioni);
};

inline const QString CF_ROSSI = QStringLiteral("RSSMRA80A01H501U");
inline const QString CF_ALFA = QStringLiteral("01234567897");
inline const QString CF_VERDI = QStringLiteral("VRDLGU60C05F205G");
inline const QString CF_PRODUTTORE = QStringLiteral("09876543217");
// The studio that sends the supplies, active in every test.
inline const QString CF_INTERMEDIARIO = QStringLiteral("01234567889");
