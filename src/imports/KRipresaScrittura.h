#pragma once
// The writing side of the imports of filing files: the tables of one file
// under its transaction and table locks, rows updated or appended by their
// keys, the ".def" maps applied to a module's values, the registry written
// from a front page. The fixed records and the IRAP XML both write through
// it.

#include "imports/KRipresaTelematicoRecord.h"

#include "database/LibDB.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

class TTransazione;

namespace ScritturaRipresa {

constexpr int ID_ANAGRAFICA = 0;
constexpr int ID_FRONTESPIZIO = 3;
constexpr int ID_ANAGRAFICA_ALTRO = 98;
constexpr int ID_VD = 7;
constexpr int ID_PROSPETTO = 10;
constexpr int ID_INTERCALARE = 90;
constexpr int ID_VX = 91;

// The tables of one file: the transaction, the table locks held until the
// file is done, the columns and the next key3.
class TScritturaFile {
public:
    TScritturaFile();
    ~TScritturaFile();
    TScritturaFile(const TScritturaFile&) = delete;
    TScritturaFile& operator=(const TScritturaFile&) = delete;

    void Inizia();
    void Consolida();

    // The table of the id, locked for the rest of the file, with its
    // columns; empty name when the program has no such table. A lock refused
    // (the user gave up waiting) ends the file.
    struct TTabella {
        QString Nome;
        std::shared_ptr<const TInfoTabella> Info;
    };
    TTabella Tabella(int idRes, const QString& infoLock);

    int ProssimoKey3(const QString& tabella);

    // The compile states to recompute once the rows are in, in order.
    void Stato(int idRes, const QString& codice);
    void AggiornaStati();

private:
    std::unique_ptr<TTransazione> m_transazione;
    QStringList m_bloccate;
    QHash<int, TTabella> m_tabelle;
    int m_key3 = -1;
    QSet<QString> m_visti;
    std::vector<std::pair<int, QString>> m_stati;
};

// The values of a row by column, in the order they were set.
using TValoriRiga = std::vector<std::pair<QString, QVariant>>;

void Imposta(TValoriRiga& valori, const QString& colonna, const QVariant& valore);
// The value as the column stores it. A text longer than its column is
// refused, not cut: a cut code or name would be wrong data.
QVariant PerColonna(const TInfoTabella& info, const QString& colonna, const QString& testo);
bool EsisteRiga(const QString& tabella, const QString& key1, const QVariant& key2);
// Updates the row of the keys with the values, or appends it with the keys
// and the values; a row without values is appended only when asked.
void ScriviRiga(const QString& tabella, const QString& key1, const QVariant& key2, const TValoriRiga& valori,
                bool ancheSenzaValori = false);

// Applies the map to the values of one taxpayer's module: the row of key1
// and (when the table has key2) the module is updated or appended; nothing
// is written when none of the map's codes has a value. For the modules of
// the return (table 90) the box of every quadro that has a value is set.
// usati, when given, receives the codes whose value found its column.
void ImportaDaFileDef(TScritturaFile& file, const QString& nomeMappa, int idRes, const QString& codice,
                      int modulo, const QHash<QString, QString>& valori, QSet<QString>* usati = nullptr);
// The registry tables 0 and 98. A value the file leaves empty keeps what the
// registry holds.
void ScriviAnagrafica(TScritturaFile& file, const QString& codice, const TDatiAnagraficiRipresa& d);

} // namespace ScritturaRipresa
