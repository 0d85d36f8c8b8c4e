#pragma once
// The intercalare module (table 90, one row per activity module): its mask
// callback, the module context the carry-in computes, the calculation order
// and the calculation of each quadro. Every calculation reads and writes the
// fields of the current mask through the mask interface only, so the same
// code runs behind the window and in the batch recalculation without one.

#include "framework/LibGlobals.h"

#include <QString>

#include <cstdint>

class QLabel;

// Recomputed by the carry-in every time a module is loaded; the calculations
// read it. The sums over the other modules are keyed by CodFiscEsteso.
struct TContestoIntercalare {
    bool AltriModuliConAttivita = false;
    bool LiqMensileOAnnuale = false;
    bool LiqAnnuale = false;
    bool LiqTipoR = false;
    QString ContabilitaSeparata;
    double TotaleVE23AltriModuli = 0;
    double TotaleVE25AltriModuli = 0;
    QString MeseVKModulo1;
    double DebitiL8AltriModuli = 0;
    double CreditiL8AltriModuli = 0;
    QLabel* LabelDescrizioneAteco = nullptr;
    QLabel* LabelContabilitaSeparata = nullptr;
};
extern TContestoIntercalare ContestoIntercalare;

// The mask callback of table 90 and the batch recalculation (command 311).
int32_t HandleEventIntercalare(uint32_t msg, int32_t wParam, int32_t lParam, THandleEventParams& params);
void RicalcoloIntercalare();

// The calculation of the module shown by the current mask, and its first step.
void CalcoloIntercalare();
void ImpostaObbligatoriIntercalare();

// Operations and deductions.
void CalcoloQuadroVA();
void CalcoloQuadroVE();
void CalcoloQuadroVJ();
void CalcoloQuadroVF();
void CalcoloQuadroVC();
void RichiamaCalcoloquadroB();
void CalcoloSezioneRegime2111();
void CalcoloIvaAmmessa();

// Settlement quadri.
void CalcoloQuadroVH();
void CalcoloQuadroVK();
void CalcoloQuadroVP();
void CalcoloQuadroVQ();
void CalcoloQuadroVT();
void CalcoloQuadroVL();

// The field rules: modo 0 enter, 1 leave, 2 key, 3 field button, 4 click.
int32_t EventiCampiIntercalare(int32_t idMask, int32_t lParam, int modo);
