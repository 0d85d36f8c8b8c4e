#pragma once
// Reading a workbook file into the workbook in memory (admin/LibExcelCartella.h):
// .xlsx through its zip container and its XML, .xls through FreeXL. Both
// throw on a file they cannot read; what was read so far is then to be thrown
// away by the caller.

#include <QByteArray>
#include <QString>

struct TCartellaXls;

// The bytes of an .xlsx file.
void CaricaXlsx(const QByteArray& dati, TCartellaXls& cartella);
// The .xls file of that name.
void CaricaXls(const QString& nomeFile, TCartellaXls& cartella);
