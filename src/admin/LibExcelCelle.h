#pragma once
// The text of the cells of the spreadsheet wrapper (admin/LibExcel.h): the
// limits of a sheet, the kind a stored cell keeps, cell names, and numbers
// and dates written and read back as text.

#include <QString>
#include <QStringView>

// The text without the control characters XML 1.0 refuses (tab, CR and LF
// stay): what a cell may hold.
QString TestoPerXml(const QString& s);

namespace CelleXls {

// The limits of an .xlsx sheet.
constexpr int kMaxRighe = 1048576;
constexpr int kMaxColonne = 16384;

// What a workbook read from a file may hold: a few hundred bytes of packed
// XML can name a cell in every row, or one long text in a million cells, so
// the reader counts what it keeps and refuses the file beyond these bounds.
constexpr qsizetype kMaxCelleLette = 2000000;
constexpr qsizetype kMaxTestoLetto = 256LL * 1024 * 1024;

class TContaCelle {
public:
    // Counts one cell of the given bytes; throws past the bounds.
    void Aggiungi(qsizetype byte);

private:
    qsizetype m_celle = 0, m_byte = 0;
};

// Kind of a stored cell, kept as the first byte of its span.
enum : char { ckTesto = 'T', ckNumero = 'N', ckBooleano = 'B' };

// Numbers are turned into text with the decimal comma the program uses, so
// that ReadFloat reads them back; whole numbers carry no decimals.
QString TestoNumero(double v);
// A number written with the decimal comma and no thousands separators.
bool LeggiNumero(const QString& testo, double* valore);

// Throws for a row or column outside a sheet.
void VerificaCella(int row, int col);
// "BC12" -> column 55, row 12; false for anything else.
bool RiferimentoCella(QStringView ref, int* row, int* col);

// The whole number of a cell's text; def when it is none.
int TestoAIntero(const QString& s, int def);
// The number of a cell's text (see LeggiNumero); def when it is none.
double TestoADouble(const QString& s, double def);
// The date text of a cell's text (see TFileXLS::ReadDate); throws when it is none.
QString TestoAData(QString s);

} // namespace CelleXls
