#include "database/LibDBIstruzioni.h"

#include "database/LibDB.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {
TUniDB& Sessione() {
    if (!UniDB || !UniDB->Connesso()) throw EErroreDB(QStringLiteral("Connessione al database non attiva"));
    return *UniDB;
}
} // namespace

QList<QVariantList> SelezionaRighe(const QString& sql, const QVariantList& valori) {
    TUniDB& db = Sessione();
    QList<QVariantList> righe;
    db.EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
        QSqlQuery q = db.EseguiDiretto(sql, valori);
        righe = LeggiRighe(q);
    });
    return righe;
}

int EseguiIstruzione(const QString& sql, const QVariantList& valori) {
    TUniDB& db = Sessione();
    int righe = 0;
    db.EseguiConRitentativi(QStringLiteral("TUniSQL"), QStringLiteral("Execute"),
                            [&] { righe = db.EseguiDiretto(sql, valori).numRowsAffected(); });
    return righe;
}

QList<QVariantList> LeggiRighe(QSqlQuery& q) {
    QList<QVariantList> righe;
    const int colonne = q.record().count();
    while (q.next()) {
        QVariantList r;
        r.reserve(colonne);
        for (int i = 0; i < colonne; ++i)
            r << q.value(i);
        righe << r;
    }
    return righe;
}
