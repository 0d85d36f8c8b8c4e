#pragma once
// Table ids of the program's quadri, shared by the openers above and by the
// quadri, print and filing units beneath them (the front page's,
// ID_RES_FRONTESPIZIO, is the database layer's).

constexpr int ID_RES_VD = 7;
constexpr int ID_RES_PROSPETTO = 10;
constexpr int ID_RES_IVA74BIS = 14;
constexpr int ID_RES_IVA26_CA = 15;
constexpr int ID_RES_IVA26_CA1 = 16;
constexpr int ID_RES_IVA26_CB = 17;
constexpr int ID_RES_IVA26_FRONTESPIZIO = 18;
constexpr int ID_RES_INTERCALARE = 90;
constexpr int ID_RES_VX = 91;
