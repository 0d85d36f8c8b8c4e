#pragma once
// XML table files: one table in the persisted-recordset layout (namespace
// "urn:schemas-microsoft-com:rowset"): a schema part that describes every
// column with its data type, then one "z:row" element per row whose
// attributes are the values. A NULL value has no attribute; an empty text has
// an empty one. Binary columns (files stored in tables) travel as "bin.hex".
// A text that holds a character XML cannot carry (control characters other
// than tab, line feed and carriage return) is written in base 64 and its
// column named in the row's "iva:base64" attribute.
//
// Files are written and read as streams: a table is never held in memory
// while it is written, and a file is read twice (checked whole, then loaded)
// instead of being kept. A file that is malformed, truncated or of a column
// kind the program does not know is refused before any row reaches the
// database; a load runs in one transaction, so a failure half-way leaves
// nothing behind.
//
// Progress callbacks hear the description, the position and the maximum; an
// answer of -1 stops the work, which then answers false with nothing changed.

#include "database/LibDBTipi.h"
#include "framework/LibGlobals.h"

#include <QString>
#include <QVariantList>

#include <vector>

class TDataSet;
class TUniTable;

// A column of an XML table file: a kind of the definitions, or binary.
struct TColonnaXML {
    QString Nome;
    TTipoCampo Tipo = tcUnknown;
    int Size = 0;
    bool Binario = false;
};
using TColonneXML = std::vector<TColonnaXML>;

// Writes every row of the dataset (from the first) to the file. An existing
// file is replaced when eliminaSeEsiste, otherwise the answer is false and
// the file is left alone. The file appears whole or not at all. False after a
// report under "TabellaToXML" on failure.
bool TabellaToXML(TDataSet* dataSet, const QString& nomeFileXML, bool eliminaSeEsiste);
// The same for a table, read row by row from the server.
bool TabellaToXML(const QString& nomeTabella, const QString& nomeFileXML, bool eliminaSeEsiste,
                  const TProgressCallBack& progressCallBack = {});
// The same for the rows of a condition ("where" left out; its values bound to
// the "?" of the text). The file is written also when no row matches.
bool TabellaToXML(const QString& nomeTabella, const QString& condizione, const QVariantList& parametri,
                  const QString& nomeFileXML, bool eliminaSeEsiste,
                  const TProgressCallBack& progressCallBack = {});

// Loads the file into a new in-memory table (given back to
// ChiudiTabellaVirtuale); nullptr after a message or report on failure.
TUniTable* XMLToTabellaVirtuale(const QString& nomeFileXML, const TProgressCallBack& progressCallBack = {});
// Loads the file into a new table of that name (a "#name" makes a temporary
// table); an existing table is refused. All or nothing.
bool XMLToTabella(const QString& nomeFileXML, const QString& nomeTabella,
                  const TProgressCallBack& progressCallBack = {});

// Reads the whole file into memory: its columns, and its rows with the values
// XMLToTabella would store. Throws EInOutError for a file that cannot be read,
// is malformed or holds a column kind the program does not know.
TColonneXML LeggiRigheXML(const QString& nomeFileXML, std::vector<QVariantList>& righe);

// The columns of a table as an XML file describes them: the catalogue's kinds,
// binary for the stored-file columns. Empty when the table has none. Throws
// EErroreDB for a column of a type no kind describes.
TColonneXML ColonneXMLTabella(const QString& nomeTabella);
// Creates a table (or a temporary one) with the columns, binary ones
// included, and its key index. Throws EErroreDB.
void CreaTabellaXML(const QString& nomeTabella, const TColonneXML& colonne);
