#pragma once
// A dialect's statements on a connection of their own, outside the session
// (a second connection of the session's login in a thread, TTabellaParallela),
// each in one exchange. On PostgreSQL a select without values goes through
// the driver, which gives each column its kind, and anything else through
// the client library (the driver's own prepare takes three exchanges), a
// message of several statements stopping at the first that fails, the values
// and the rows as text; on any other engine everything goes through the
// driver. Every routine throws EErroreDB.

#include "database/LibDBDialetto.h"

#include <QSqlDatabase>
#include <QStringList>

class TEsecutoreDiretto : public TEsecutoreSQL {
public:
    explicit TEsecutoreDiretto(QSqlDatabase& db) : m_db(db) {}
    void Esegui(const QString& sql, const QVariantList& parametri = QVariantList()) override;
    QList<QVariantList> Seleziona(const QString& sql, const QVariantList& parametri) override;
    QSqlDatabase ConnessioneSQL() const override { return m_db; }

    // Each statement in a transaction of its own, all of them in one
    // exchange where the client library has pipelines: none waits holding
    // what an earlier one made. Throws the first failure, after every
    // answer is read.
    void OgnunaDaSola(const QStringList& istruzioni);

private:
    QList<QVariantList> Driver(const QString& sql, const QVariantList& parametri);
    QList<QVariantList> Libreria(const QString& sql, const QVariantList& parametri);
    QSqlDatabase& m_db;
};
