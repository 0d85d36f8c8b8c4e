#pragma once
// The intercalare module (table 90, one row per activity module): its mask
// callback, the module context the carry-in computes, the calculation order
// and the calculation of each quadro. Every calculation reads and writes the
// fields of the current mask through the mask interface only, so the same
// code runs behind the window and in the batch recalculation without one.

#include "framework/LibGlobals.h"

#include <QString>

#include <cstdint>
#include <memory>

class QLabel;
class TMaschera;

// Recomputed by the carry-in every time a module is loaded; the calculations
// read it. The sums over the other modules are keyed by CodFiscEsteso.
struct TContestoIntercalare {
    bool AltriModuliConAttivita = false;
    bool LiqMensileOAnnuale = false;
    bool LiqAnnuale = false;
    bool LiqTipoR = false;
    // "Liquidazione IVA" of the taxpayer's card as typed there (M, T, A, R or
    // empty), so that a closed VH line can say why it is closed.
    QString Liquidazione;
    // The monthly VH lines closed by the periodicity have been explained
    // once for this module: the explanation is not repeated on every box.
    bool AvvisoRighiMensiliVH = false;
    QString ContabilitaSeparata;
    double TotaleVE23AltriModuli = 0;
    double TotaleVE25AltriModuli = 0;
    QString MeseVKModulo1;
    double DebitiL8AltriModuli = 0;
    double CreditiL8AltriModuli = 0;
    QLabel* LabelDescrizioneAteco = nullptr;
    // VA2 as it was when the field was entered: a refused code puts it back.
    QString CodiceAtecoPrima;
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
void CalcoloSaldoVL38();
// VL36: 1% of VL32 less VL34 and VL35, never below zero.
double InteressiTrimestrali();

// Rows stored when VL12 held last year's credit left after F24 and VL25 a
// group member's transferred debts get those amounts in VL25 and VL31 (and a
// group member's credit in VL10) when the start-up pass rebuilds the
// modules' table from that layout (the one without VL31).
struct TMigrazioneDati;
TMigrazioneDati MigrazioneNumerazioneVL();
// Rows stored when VL26 held the credits of VN and VL11 a typed credit
// transferred (the layout with VL26): VL11 takes the credits of VN, VL27
// the typed amount.
TMigrazioneDati MigrazioneCreditiVN();
void RegistraMigrazioniIntercalare();

// The VA2 activity code against the shipped ATECO tables: its description
// in the box beside the code; a code neither table has is refused with a message and
// codicePrima put back (false). Without the tables nothing is refused.
void MostraDescrizioneAteco();
bool UscitaCodiceAteco(const QString& codicePrima);

// The field rules: modo 0 enter, 1 leave, 2 key, 3 field button, 4 click.
int32_t EventiCampiIntercalare(int32_t idMask, int32_t lParam, int modo);

// Operations and deductions: the two rules of their own that the quadri
// apply, for whoever needs them alone.
// The tax on a base at a rate given in tenths of a point (220 is 22 %),
// in whole euros, up from 50 cents of the exact product.
double ImpostaDaAliquota(double imponibile, int decimiDiPunto);
// The pro-rata percentage of numeratore over denominatore: 0 for a zero
// denominator or a quotient not above 0, at most 100; the quotient's three
// decimals are kept and the unit goes up only when the fraction is above
// one half (85.5 gives 85, 85.51 gives 86).
int PercentualeProRata(double numeratore, double denominatore);

// Context and batch recalculation (command 311).
// The batch callback of command 311: every module of the return of key
// recalculated and saved on the mask without a window; always 0, so that
// the batch never stops on a return.
int32_t RicalcoloIntercalareCallback(const QString& key, bool checked, bool docuWare);

// While one lives, the batch callback recalculates every return on one mask
// without a window, built at its first return, instead of building the
// mask again for each return; without one the callback goes through the
// mask engine's CreateMaskForm. Command 311 opens one around its batch run.
class TSessioneRicalcoloIntercalare {
public:
    TSessioneRicalcoloIntercalare();
    ~TSessioneRicalcoloIntercalare();
    TSessioneRicalcoloIntercalare(const TSessioneRicalcoloIntercalare&) = delete;
    TSessioneRicalcoloIntercalare& operator=(const TSessioneRicalcoloIntercalare&) = delete;
    // The session's mask; nullptr (reported) when it cannot be built.
    TMaschera* Maschera();

private:
    std::unique_ptr<TMaschera> m_maschera;
    bool m_fallita = false;
};
