#pragma once
// Model IVA 74 bis: the return a receiver or liquidator files for the part of
// the year before an insolvency procedure. One row of table 14 per taxpayer,
// its mask callback (field rules and calculation), the one-page official-form
// print and the filing file of the supply "IVB18".

#include "filing/CreaTelematico.h"
#include "framework/LibGlobals.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <optional>

// Field ids of the mask of table 14 that the program handles.
namespace IdIva74bis {
constexpr int UfficioCompetente = 100;
constexpr int DataNomina = 103;
constexpr int CodiceCarica = 104;
constexpr int Tribunale = 105;
constexpr int NumeroSentenza = 106;
constexpr int DataSentenza = 107;
constexpr int Intermediario = 260;
constexpr int ImpegnoPredisposta = 264;
// The settlement.
constexpr int IvaOperazioni = 135;
constexpr int IvaAltreOperazioni = 136;
constexpr int TotaleDebito = 137;
constexpr int TotaleDetraibile = 138;
constexpr int IvaDovuta = 139;
constexpr int IvaCredito = 140;
constexpr int VersamentiPeriodici = 141;
constexpr int CreditoAnnoPrecedente = 142;
constexpr int CreditiUtilizzati = 143;
constexpr int DebitiAnniPrecedenti = 144;
constexpr int Interessi = 145;
constexpr int VersamentiIntegrativi = 146;
constexpr int IvaDaVersare = 147;
constexpr int IvaACredito = 148;
constexpr int DetraibileAcquisti = 1138;
constexpr int RettificheDetrazione = 2138;
constexpr int IntegrativiDovuti = 1464;
constexpr int IntegrativiEffettuati = 1466;
} // namespace IdIva74bis

// The commands of the mask's bar.
constexpr int COMANDO_STAMPA_IVA74BIS = 2000;
constexpr int COMANDO_TELEMATICO_IVA74BIS = 4000;
// Supply code and map of the filing file.
inline const QString FORNITURA_IVA74BIS = QStringLiteral("IVB18");
inline const QString MAPPA_IVA74BIS = QStringLiteral("iva-2025-iva74");
// The official-form template and its position file (same base name, ".ini").
inline const QString MODELLO_IVA74BIS = QStringLiteral("IVA-2025-74b.pdf");
// The tax agency's page of its local offices, opened from field 100.
inline const QString URL_UFFICI_AGENZIA = QStringLiteral(
    "https://www.agenziaentrate.gov.it/portale/contatti/assistenza-di-persona/uffici-territoriali");

// The mask callback of table 14 (THandleEventCallBack).
int32_t HandleEventIva74bis(uint32_t msg, int32_t wParam, int32_t lParam, THandleEventParams& params);
// Message 54: the edit buttons of fields 100 and 260 and the two bar buttons.
void InitIva74bis();
// modo 0 enter, 1 leave, 2 key, 3 field button; 1 on entering makes the
// field read-only.
int32_t EventiCampiIva74bis(int32_t idMask, int32_t tasto, int modo);
void ComandoMascheraIva74bis(int32_t comando);
// Message 92: the totals of the settlement.
void CalcoloIva74bis();

// The settlement on plain amounts (what CalcoloIva74bis writes into the mask).
struct TLiquidazione74bis {
    // Inputs.
    double IvaOperazioni = 0, IvaAltreOperazioni = 0, DetraibileAcquisti = 0, RettificheDetrazione = 0;
    double VersamentiPeriodici = 0, CreditoAnnoPrecedente = 0, CreditiUtilizzati = 0;
    double DebitiAnniPrecedenti = 0, Interessi = 0, IntegrativiDovuti = 0, IntegrativiEffettuati = 0;
    // Results.
    double TotaleDebito = 0, TotaleDetraibile = 0, IvaDovuta = 0, IvaCredito = 0;
    double VersamentiIntegrativi = 0, IvaDaVersare = 0, IvaACredito = 0;
};
void CalcolaLiquidazione74bis(TLiquidazione74bis& l);
// The final balance from line 14 and lines 20 to 26: positive to pay (line
// 31), negative a credit (line 32).
double SaldoIva74bis(double ivaDovuta, double ivaCredito, double versamentiPeriodici,
                     double creditoAnnoPrecedente, double creditiUtilizzati, double debitiAnniPrecedenti,
                     double interessi, double versamentiIntegrativi);
// Rows written by earlier versions of the program hold the balance with its
// sides exchanged (the VAT due under line 32, the credit under line 31). The
// rows of the key (every row when the key is empty) whose lines 31 and 32 are
// exactly what those versions computed from the row's own amounts get the
// balance again; a row whose lines say anything else is left as it is.
// The number of rows mended, -1 when the table could not be read.
// letta: the rows of every key read ahead (LetturaSaldoIva74bis), taken when
// nothing was written since it was sent.
struct TLetturaSaldoIva74bis;
int RiallineaSaldoIva74bis(const QString& key1 = QString(), const TLetturaSaldoIva74bis* letta = nullptr);
// The start's realignment of every key reads its rows in a message the start
// sends anyway: the read (empty Sql when there is no table), the count of
// changes when it was made, and its rows once the caller has them.
struct TLetturaSaldoIva74bis {
    QString Sql;
    QVariantList Valori;
    quint64 Generazione = 0;
    std::optional<QList<QVariantList>> Righe;
};
TLetturaSaldoIva74bis LetturaSaldoIva74bis();

// Command 2000: the official form of the current return.
void StampaIva74bis();
// Command 4000: the filing file of the current return, registered, checked
// and handed on like the VAT file.
void CreaTelematico74b();

namespace Iva74bis {

// The filing writer of model IVA 74 bis: record B from table 14 and the
// registry, detail records of type "C" from the field map.
class TMakeIVA : public TCreaTelematico {
public:
    using TCreaTelematico::TCreaTelematico;
    void ScrivoRecordB() override;
    void ScrivoRecordZ() override;
    void ScrivoGenerico_Posizionale(const QString& N_Quadro) override;
    void AzzeraRecordB();

    QString Forzatura; // never read by this model
    bool E_Unico = false;
};

// Record B and the detail records of the current return.
void GeneraTelematico74b(TMakeIVA& writer);
void GeneraDettaglioIva74bis(TMakeIVA& writer, int modulo);

} // namespace Iva74bis
