/*
 * Gives code that bypasses the session's own statements the SQLite dialect and checked schema
 * names.
 */
#include "database/LibDBAccessoDiretto.h"

TDialettoSQLite& DialettoSQLite() {
    // A cast to a reference cannot yield null: with another engine's dialect it throws
    // std::bad_cast.
    return dynamic_cast<TDialettoSQLite&>(UniDB->Dialetto());
}

QString SchemaDatabase(const QString& nome) {
    if (!TDialettoDB::IsNomeValido(nome))
        throw EErroreDB(QStringLiteral("Nome database non valido: ") + nome);
    return nome.toLower();
}
