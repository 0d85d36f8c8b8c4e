#pragma once
// Quadro VX (table 91, one row per taxpayer): the final balance of the
// return. Its carry-in gathers the totals of every intercalare module of the
// taxpayer (table 90), its calculation derives the VX lines, and its save
// hands the debts (balance, advance, company-books tax) and the credit over
// to the F24 archive inside the save's own transaction: a save that fails
// leaves the archive as it was. Deleting it withdraws the same debts and
// the credit, except what closed F24 forms already carry.

#include "framework/LibGlobals.h"

#include <QPointer>
#include <QString>

#include <cstdint>

class QLabel;

// Recomputed by every carry-in; read by the calculation, the field rules and the save.
struct TContestoVX {
    bool CasellaVXBarrata = false;
    double DebitoVX = 0;
    double CreditoVX = 0;
    double ImportoRigo1074 = 0;
    double ImportoRigo1076 = 0;
    double TotaleH13 = 0;
    double TotaleVH013 = 0;
    double TotaleVH015 = 0;
    double TotaleVE038 = 0;
    QString Rigo46Modulo1;
    QString Rigo16Modulo1;
    bool LiqMensileOAnnuale = false;
    bool LiqAnnuale = false;
    bool LiqTipoR = false;
    // Owned by the mask's window; null without one or once it has closed.
    QPointer<QLabel> LabelContabilitaSeparataVX;
};
extern TContestoVX ContestoVX;

// The mask callback of table 91.
int32_t HandleEventVX(uint32_t msg, int32_t wParam, int32_t lParam, THandleEventParams& params);

void InitVX();
void RipresaVX();
void CalcoloVX();
// The field rules: modo 0 enter, 1 leave, 2 key, 3 field button.
int32_t EventiCampiVX(int32_t idMask, int32_t lParam, int modo);
// Message 72: refuses the save (2) when a debt has no F24 flag; otherwise
// asks the offset question of the credit, before anything is locked, and
// prepares the hand-over that the save runs inside its transaction.
int32_t PassaggioF24VX();
// Message 76, inside the save's transaction: the hand-over prepared by
// message 72. 2 when a hand-over failed, so that the save rolls back.
int32_t EseguiPassaggioF24VX();
// Message 78, inside the delete's transaction: the debts and the credit
// withdrawn (blocked forms keep theirs).
void RitiroF24VX();
