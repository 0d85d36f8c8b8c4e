#include "database/LibDBIstruzioni.h"

#include "database/LibDB.h"
#include "database/LibDBDialetto.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {
TUniDB& Sessione() {
    if (!UniDB || !UniDB->Connesso()) throw EErroreDB(QStringLiteral("Connessione al database non attiva"));
    return *UniDB;
}

// The same few reads and writes with their values bound run for every
// module of a batch: those go through the connection's prepared statements,
// still each under its savepoint inside a transaction, so that a failure
// leaves the transaction usable as before. A definition or a text without
// values runs as given (the engine takes it whole, and a definition tells
// the other sessions that the schema changed).
bool DaPreparare(const QString& sql, const QVariantList& valori) {
    if (valori.isEmpty()) return false;
    const QStringView testo = QStringView(sql).trimmed();
    for (const QLatin1String verbo :
         {QLatin1String("select"), QLatin1String("insert"), QLatin1String("update"), QLatin1String("delete")})
        if (testo.startsWith(verbo, Qt::CaseInsensitive) && testo.size() > verbo.size() &&
            testo.at(verbo.size()).isSpace())
            return true;
    return false;
}

} // namespace

QList<QVariantList> SelezionaRighe(const QString& sql, const QVariantList& valori) {
    TUniDB& db = Sessione();
    QList<QVariantList> righe;
    db.EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
        if (DaPreparare(sql, valori)) {
            db.EseguiPreparata(
                sql, valori, [&](QSqlQuery& q) { righe = LeggiRighe(q); }, true);
            return;
        }
        QSqlQuery q = db.EseguiDiretto(sql, valori);
        righe = LeggiRighe(q);
    });
    return righe;
}

int EseguiIstruzione(const QString& sql, const QVariantList& valori) {
    TUniDB& db = Sessione();
    int righe = 0;
    db.EseguiConRitentativi(QStringLiteral("TUniSQL"), QStringLiteral("Execute"), [&] {
        if (DaPreparare(sql, valori)) {
            db.EseguiPreparata(
                sql, valori, [&](QSqlQuery& q) { righe = q.numRowsAffected(); }, true);
            return;
        }
        righe = db.EseguiDiretto(sql, valori).numRowsAffected();
    });
    return righe;
}

QList<QVariantList> LeggiRighe(QSqlQuery& q) {
    QList<QVariantList> righe;
    // The driver's own record may ask the server for each column's table.
    const int colonne = UniDB ? UniDB->Dialetto().RecordRisultato(q).count() : q.record().count();
    while (q.next()) {
        QVariantList r;
        r.reserve(colonne);
        for (int i = 0; i < colonne; ++i)
            r << q.value(i);
        righe << r;
    }
    return righe;
}

QString CondizioneCodiceUguale(const QString& colonna) {
    if (Sessione().Dialetto().NomeMotore() == QStringLiteral("SQLite"))
        return colonna + QStringLiteral(" = ? collate nocase");
    return QStringLiteral("lower(") + colonna + QStringLiteral(" collate \"C\") = ?");
}
