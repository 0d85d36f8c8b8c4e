#pragma once
// The VAT program's front door from the main window: its ribbon items, the
// dispatcher of its commands (event 80) and the openers of its quadri
// (event 94), each handing the mask engine the quadro's fixed arguments.

#include "database/LibStatoCompilazione.h"
#include "vat/IvaDichiarante.h"
#include "vat/IvaTabelleQuadri.h"

#include <QString>

// Program command ids.
constexpr int CMD_IVA_ISTRUZIONI = 300;
constexpr int CMD_IVA_NOVITA = 302;
constexpr int CMD_IVA_RIEPILOGO = 303;
constexpr int CMD_IVA_VOLUME_AFFARI = 304;
constexpr int CMD_IVA_STAMPA = 305;
constexpr int CMD_IVA_GENERAZIONE = 307;
constexpr int CMD_IVA_RICALCOLO_INTERCALARE = 311;
constexpr int CMD_IVA_ACCONTI = 1304;
constexpr int CMD_IVA_CONTROLLO_ENTRATEL = 1305;
constexpr int CMD_IVA26_GENERAZIONE = 1309;
constexpr int CMD_IVA26_STAMPA = 1310;
constexpr int CMD_IVA_VERIFICA_ACCONTI = 1314;
constexpr int CMD_IVA_ELENCO_F24 = 1316;
// The masks of model IVA 26 from the "IVA/26" menu.
constexpr int CMD_IVA26_FRONTESPIZIO = 1311;
constexpr int CMD_IVA26_CA = 1312;
constexpr int CMD_IVA26_CA1 = 1313;
constexpr int CMD_IVA26_CB = 1315;

// Quadro codes of the list of quadri ("IVA-2025-SQ.MSK").
constexpr int QUADRO_FRONTESPIZIO = 202;
constexpr int QUADRO_INTERCALARE = 203;
constexpr int QUADRO_VX = 204;
constexpr int QUADRO_PROSPETTO = 208;
constexpr int QUADRO_IVA74BIS = 210;
constexpr int QUADRO_VD = 213;
// Model IVA 26: its front page and the lists of sections CA and CB.
constexpr int QUADRO_IVA26_FRONTESPIZIO = 218;
constexpr int QUADRO_IVA26_CA = 219;
constexpr int QUADRO_IVA26_CA1 = 220;
constexpr int QUADRO_IVA26_CB = 221;

inline const QString MSG_QUADRO_INCOMPATIBILE = QStringLiteral("Quadro incompatibile con dichiarante");
inline const QString MSG_QUADRO_PROSSIMO_AGGIORNAMENTO =
    QStringLiteral("Quadro abilitato con prossimo aggiornamento");

// The program's ribbon items (event 10) and its "Avanzate" items (event 50).
void CreaMenuPrg();
void CreaMenuExtraSQ();
// Runs a program command; unknown ids are ignored.
void EseguiComandoPrg(int idComando);
// Opens the mask of a quadro code; unknown codes are ignored.
void ApriQuadroIva(int codiceQuadro);

// The openers; each answers whether the mask was shown.
bool ApriFrontespizio();
bool ApriIntercalare();
bool ApriVX();
bool ApriProspetto();
bool ApriIva74bis();
bool ApriVD();
// A mask of model IVA 26 (a QUADRO_IVA26_ code), for the controlling entity
// only: for another return the user is told why.
bool ApriIva26(int codiceQuadro);

// Why the commands of model IVA 26 cannot run for the current return, or
// empty when they can: the model is the controlling entity's, whose front
// page ticks "Ente o società controllante di gruppo IVA".
QString MotivoIva26NonDisponibile();
// The "IVA/26" ribbon menu enabled for a controlling entity; otherwise
// disabled, its tooltip saying why. Nothing before the menu exists.
void AggiornaComandoIva26();
// The menu is gone with the window that held it.
void DimenticaComandoIva26();
