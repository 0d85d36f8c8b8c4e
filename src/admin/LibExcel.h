#pragma once

// The program's one way to open, read, write and save workbooks. Cells are
// addressed by row and column (from 1) or by a name such as "B7"; every value
// is written as text and read back as text. No operation lets an exception
// out: a failure is reported under the operation's name + " (XLS)" and the
// operation returns its default.
//
// Files are written as .xlsx (a name ending in ".xls" is saved with ".xlsx":
// no .xls writer exists among the libraries we use); .xlsx and .xls are read.

#include "admin/LibExcelCelle.h"

#include <QString>
#include <QStringList>

#include <memory>

// "B7" -> row 7, column 2. One column letter only; a refused name shows the
// "Parametro non valido" message and leaves row and column 0.
bool CellToRowCol(const QString& cell, int& row, int& col);

// The name a workbook is really written under: ".xls" becomes ".xlsx".
QString NomeFileXlsx(const QString& nomeFile);

struct TCartellaXls;

class TFileXLS {
public:
    // Opens the file when it exists, otherwise starts an empty workbook with
    // one sheet in memory. A file that cannot be read is reported under
    // "Create (XLS)" and the wrapper starts empty as well.
    explicit TFileXLS(const QString& nomeFile);
    ~TFileXLS();
    TFileXLS(const TFileXLS&) = delete;
    TFileXLS& operator=(const TFileXLS&) = delete;

    bool Save(const QString& nomeFile);

    void WriteText(int row, int col, const QString& value);
    void WriteText(const QString& cell, const QString& value);
    QString ReadText(int row, int col);
    QString ReadText(const QString& cell);
    int ReadInteger(int row, int col, int def);
    int ReadInteger(const QString& cell, int def);
    double ReadFloat(int row, int col, double def);
    double ReadFloat(const QString& cell, double def);
    QString ReadDate(int row, int col, const QString& def);
    QString ReadDate(const QString& cell, const QString& def);
    QString ReadFormula(int row, int col);

    QString GetSheetName(int sheetIndex);
    int GetActiveSheet() const;
    void SetActiveSheet(int valore);
    QString GetActiveSheetName() const;
    void SetActiveSheetName(const QString& nome);
    bool SheetExists(const QString& nome);
    bool AddSheet();
    int GetSheetCount() const;
    int GetRowCount() const;
    int GetColCount() const;

    // What the last load found wrong; empty when the file was read cleanly
    // (or there was no file).
    QString ErroreCaricamento() const { return m_erroreCaricamento; }

private:
    std::unique_ptr<TCartellaXls> FXlsFile;
    QString m_erroreCaricamento;

    QString ReadTextInterno(int row, int col) const;
};
