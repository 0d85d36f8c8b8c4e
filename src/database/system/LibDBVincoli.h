#pragma once
// The column defaults of a data table.
//
// Every column a table is created with has the default of its kind ('' for
// text and memo, 0 for the numbers, none for dates). A table made some other
// way (an import, an older release) may lack them, and then a row written
// without every column gets NULLs the program does not expect. These routines
// count, remove and put back those defaults.
//
// Neither engine has named default constraints: a "constraint" here is the
// default of one column. PostgreSQL changes them in place (alter column ...
// set/drop default). SQLite cannot change a column's default, so the table is
// rebuilt beside itself with the new defaults, its rows copied across, the old
// one dropped and the new one renamed, all in one transaction, and its index
// made again; any failure leaves the table as it was.

#include <QString>

// The number of columns of the table that have a default; false when the
// table does not exist or cannot be read (reported).
bool GetNumeroVincoliTabella(const QString& nomeTabella, int& numeroVincoli);
// True when every text, memo and number column has exactly the default of
// its kind. Date columns and columns of no known kind are not looked at.
// False too when the table cannot be read.
bool VincoliTabellaConformi(const QString& nomeTabella);
// Removes every column default; false when the table has none.
bool EliminaVincoliTabella(const QString& nomeTabella);
// Gives every text, memo and number column the default of its kind, replacing
// any other default it had; date columns are left alone. A column of no known
// kind stops it with a message (false).
bool CreaVincoliTabella(const QString& nomeTabella);
