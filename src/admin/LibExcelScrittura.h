#pragma once
// Writing the workbook in memory (admin/LibExcelCartella.h) as an .xlsx file
// through libxlsxwriter.

#include <QString>

struct TCartellaXls;

// Writes beside the destination and moves the result over it, so that a
// failure (thrown) leaves an existing file as it was.
void ScriviXlsx(const TCartellaXls& cartella, const QString& destinazione);
