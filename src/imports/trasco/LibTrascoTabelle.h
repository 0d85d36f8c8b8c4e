#pragma once
// The transfer tables of the carry-over to the sibling suite: thirteen
// temporary tables of the session, their files in the porting folder and the
// layout of the one table this program fills, the registry table #OMN_ANA.

#include "database/session/LibDBTipi.h"

#include <QString>
#include <QStringList>

#include <vector>

class TUniTable;

// The 94 columns of #OMN_ANA in file order, all text; their widths add up to
// the 1393 characters of one line of the transfer file.
const std::vector<TCampoDef>& CampiOmnAna();
// Width of one line of the #OMN_ANA transfer file.
int LarghezzaRigaOmnAna();
// 1-based start of every column of #OMN_ANA in the transfer file.
const std::vector<int>& PosizioniOmnAna();

// The thirteen tables in the order their files are deleted and written.
QStringList TabelleTrasco();
// The registry tables (the first seven) and the F24 credit tables.
QStringList TabelleTrascoAnagrafica();
QStringList TabelleTrascoF24();

// The transfer file of a table in the porting folder: the name without its
// first character, "_" turned into "-", lower-cased; no extension
// ("<porting>omn-ana"). The folder is kept as it is configured.
QString FileTrasco(const QString& nomeTabella);
// The spreadsheet of the same table: FileTrasco + ".xls".
QString FileTrascoXls(const QString& nomeTabella);

// The folder with a separator at its end ("/" or "\\" kept when present,
// separatore added otherwise); an empty text stays empty.
QString ConSeparatore(const QString& percorso, QChar separatore);

// #OMN_ANA as an in-memory table (given back to ChiudiTabellaVirtuale), or as
// the temporary table "#OMN_ANA" of the session.
TUniTable* CreaOmnAnaVirtuale();
bool CreaOmnAnaTemp();
