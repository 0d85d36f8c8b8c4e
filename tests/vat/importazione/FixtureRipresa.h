#pragma once
// The filing-file import over a real data database (a SQLite file, and the
// PostgreSQL server of the test run) with the shipped definitions and field
// maps: the VAT return's writer fixture, the exchange folder in a temporary
// directory, and readers of the tables the import writes.

#include "FixtureIvaTel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class RipresaTel : public IvaTel {
protected:
    void SetUp() override;

    // The exchange folder (PrgConf.Dirs.Velmarino).
    QString Cartella() const { return m_cartella.filePath(QStringLiteral("Velmarino/2025")); }
    // Writes a file of the records in the exchange folder (or at a full path).
    QString ScriviFileRecord(const QString& nome, const std::vector<QByteArray>& record);
    // The rows of a table as text, one line per row in key order: the columns
    // given, "|" between them, numbers in their shortest form, empty for null.
    QStringList Righe(int idRes, const QStringList& colonne);
    // The columns of table 90 that the shipped map fills, and every box of a quadro.
    QStringList ColonneMappa();
    int ContaRighe(int idRes);
    void Svuota(int idRes);
    // The texts of the messages shown, and those of one kind.
    QStringList MessaggiDiTipo(TTipoMessaggio tipo) const;
};
