#pragma once
// The .xlsx writing library as the program calls it: opened when the first
// workbook is written, never at the program's start (see
// LibLibreriaDinamica.h).

#include <QByteArray>
#include <QString>

#include <xlsxwriter.h>

namespace XlsxWriter {

// The functions of libxlsxwriter the program uses, with the types of its header.
struct TFunzioni {
    decltype(&::workbook_new) workbook_new = nullptr;
    decltype(&::workbook_new_opt) workbook_new_opt = nullptr;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
    decltype(&::workbook_add_format) workbook_add_format = nullptr;
    decltype(&::workbook_close) workbook_close = nullptr;
    decltype(&::worksheet_activate) worksheet_activate = nullptr;
    decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
    decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
    decltype(&::worksheet_write_boolean) worksheet_write_boolean = nullptr;
    decltype(&::worksheet_write_formula) worksheet_write_formula = nullptr;
    decltype(&::worksheet_write_blank) worksheet_write_blank = nullptr;
    decltype(&::worksheet_set_column) worksheet_set_column = nullptr;
    decltype(&::worksheet_set_footer) worksheet_set_footer = nullptr;
    decltype(&::format_set_bold) format_set_bold = nullptr;
    decltype(&::format_set_align) format_set_align = nullptr;
    decltype(&::format_set_pattern) format_set_pattern = nullptr;
    decltype(&::format_set_bg_color) format_set_bg_color = nullptr;
    decltype(&::format_set_num_format) format_set_num_format = nullptr;
    decltype(&::lxw_strerror) lxw_strerror = nullptr;
};

// The table, loading the library on the first call; nullptr, with the
// reason in *errore, when it cannot be loaded.
const TFunzioni* Carica(QString* errore);

// The same, raising the reason as an error of the program (GeneraEccezione).
const TFunzioni& Funzioni();

// For the tests: the file name of the library from the next load on
// (the program's is "libxlsxwriter.so.4").
void ImpostaFileLibreria(const QByteArray& file);

} // namespace XlsxWriter
