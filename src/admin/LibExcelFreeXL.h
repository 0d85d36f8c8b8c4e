#pragma once
// The .xls reading library as the program calls it: opened when the first
// .xls file is read, never at the program's start (see
// framework/LibLibreriaDinamica.h).

#include <QByteArray>

#include <freexl.h>

namespace FreeXL {

// The functions of libfreexl the program uses, with the types of its header.
struct TFunzioni {
    decltype(&::freexl_open) freexl_open = nullptr;
    decltype(&::freexl_close) freexl_close = nullptr;
    decltype(&::freexl_get_info) freexl_get_info = nullptr;
    decltype(&::freexl_get_worksheet_name) freexl_get_worksheet_name = nullptr;
    decltype(&::freexl_select_active_worksheet) freexl_select_active_worksheet = nullptr;
    decltype(&::freexl_worksheet_dimensions) freexl_worksheet_dimensions = nullptr;
    decltype(&::freexl_get_cell_value) freexl_get_cell_value = nullptr;
};

// The table, loading the library on the first call; raises the reason as an
// error of the program (GeneraEccezione) when it cannot be loaded.
const TFunzioni& Funzioni();

// For the tests: the file name of the library from the next load on
// (the program's is "libfreexl.so.1").
void ImpostaFileLibreria(const QByteArray& file);

} // namespace FreeXL
