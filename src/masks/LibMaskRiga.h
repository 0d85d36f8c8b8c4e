#pragma once
// The statements and conversions of a mask's row, composed once per table
// (and per shape of its columns) instead of once per row: a recalculation
// reads and writes a row of a thousand columns for every element, and
// composing, hashing and re-preparing those texts, or looking each column up
// by name, cost more than the database work itself.

#include "database/LibDBTipi.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

struct TInfoTabella;
class TMaskObj;
class QVariant;

// A field written into the row: its index in the mask's field list and the
// kind of the column that stores it.
struct TCampoScritto {
    int Campo = 0;
    TTipoCampo TipoColonna = tcUnknown;
};

struct TPianoRiga {
    // The columns it was composed from: a new shape (the schema changed) makes a new plan.
    std::shared_ptr<const TInfoTabella> Info;
    QString Tabella;
    bool ConElementi = false;

    // Reading: every column by name, in table order (the fields take them by
    // position), the row chosen by key1 (and key2 for elements).
    QString Select;
    // For elements: the same columns of every element of key1, bound alone.
    QString SelectElementi;
    QStringList Nomi; // lower case, in table order

    // Writing: the fields by position, then key1, key2 and the status
    // columns; their positions in the values (-1 when not written).
    std::vector<TCampoScritto> Campi;
    QStringList Colonne;
    std::vector<TTipoCampo> TipiColonne;
    int PosKey1 = -1;
    int PosKey2 = -1;
    int PosNewstatus = -1;
    int PosUsername = -1;
    // A stamp column of another kind than text is bound as a value.
    int PosUltmoddate = -1;
    // The expression of the server's time that the writes put in
    // "ultmoddate" (not among the values bound); empty when the table has none.
    QString Momento;
    // The update binds the values, then key1 (and key2); the insert binds the values.
    QString Update;
    QString Insert;
    // " where key1 = ?" (and " and key2 = ?").
    QString Chiave;
    // For each column written, its place in the row read (-1 when not read).
    std::vector<int> PosLetta;

    // The update of some of the written columns (indexes into Colonne, in
    // order), keys bound last as in Update. The texts of the last sets asked
    // are kept: a recalculation changes the same few sets of columns element
    // after element.
    const QString& UpdateColonne(const std::vector<int>& colonne) const;
    // The place of a written column (lower case) in Colonne, -1 when not written.
    int PosizioneColonna(const QString& nome) const;

private:
    mutable std::map<std::vector<int>, QString> m_update;
    mutable QHash<QString, int> m_posizioni;
};

// Which written columns a rewrite of the row read must carry: those whose
// value (as its column stores it) differs from the value read, those read
// null, and the status columns, which every save renews. The plan must be
// the one the row was read with.
std::vector<int> ColonneCambiate(const TPianoRiga& piano, const QVariantList& valori,
                                 const QVariantList& letta);

// A name as the statement writes it: between double quotes, so that a
// catalogue name in mixed case or a reserved word reads as it is stored.
QString NomeColonnaSql(const QString& nome);

// A field written into a row: it has a column name and an input type.
bool CampoScritto(const TMaskObj& campo);
// The field's value as its kind stores it: "$", "E" and "N" a number, "A"
// text (input type 50 as yyyymmdd), "D" a valid date or empty, "M" text, "S"
// an integer. Throws Exception "Campo non valido: " for any other letter.
QVariant ValoreDaCampo(const TMaskObj& campo);
// Throws Exception "Nome campo disallineato: " when the field at the index
// (from 0) is not the column at that position.
void ControllaPosizioneCampo(const TMaskObj& campo, int indice);
