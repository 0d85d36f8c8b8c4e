#pragma once
// The footer line every printed model of the program shares: the annual
// return's and its companion models'.

#include <QString>

// The footer line of every page.
QString PiedeModelloIva();
