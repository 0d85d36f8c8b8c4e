#pragma once
// The hand-over of debts and credits to the archive of the family's F24
// payment program: a debt row per (taxpayer, source, year, kind of tax and
// the keys that apply), a credit row per (taxpayer, tribute, year,
// matricola). What has already been paid is protected: a debt lying in
// closed F24 forms and a credit already used are not changed silently.
//
// Each hand-over is one transaction (joined when the caller has one open, as
// the save of quadro VX does) that first waits for any other workstation
// handing over for the same taxpayer, so that two of them never append the
// same row twice nor lose a credit. No question is ever asked while a table
// is locked: the offset question of a VAT credit is asked before.

#include <QString>

// The answer to the offset question of a VAT credit (tribute 6099).
enum class TRispostaCompensazione {
    DaChiedere, // ask it (before any lock), when a credit is going to be written
    Si,         // offset automatically: blocca empty
    No,         // kept out of the automatic offset: blocca "X"
    Invariata,  // not asked (nothing to write when it was looked at): the stored choice stays
};

// The minimum below which no debt is kept: class 1 gives 12.00, 2 and 3 give
// 10.33, any other 0.
double MinimoClasseDebito(int classeMinimo);

// Hands a debt over to table 86. A positive amount above the class minimum
// is written (edited or appended); one at or below it removes the row,
// unless the row lies in closed forms: then a changed amount is written all
// the same with a warning or, when mantieniBloccati (a withdrawal), left as
// it is with the warning. A positive amount without instalment flag shows
// AvvisoFlagRateazione and writes nothing. Afterwards the taxpayer's debt
// rows are numbered 1..n and the instalments marked for recalculation.
// False only on a failure (reported under "PassaDebito_V12_x2025"); the
// caller's transaction is then doomed, so that nothing of it stays.
bool PassaDebito_V12_x2025(const QString& chiave, const QString& provenienza, const QString& annoProvenienza,
                           int tipoImposta, int flagRate, int rate, const QString& codiceTributo,
                           double importo, int classeMinimo, const QString& descrizione,
                           const QString& periodo, const QString& codiceRegione, int quota,
                           const QString& matricola, const QString& iciRavvedimento,
                           const QString& iciImmobili, const QString& iciAcconto, const QString& iciSaldo,
                           int iciNumeroImmobili, double iciDetrazione, const QString& accisePr,
                           const QString& acciseMese, const QString& acciseId, bool mantieniBloccati = false);

// Hands a credit over to table 75: the same amount again changes nothing; a
// higher amount is written; a lower one (or 0, which deletes the row and its
// open uses) only when the forms have not used more of it (warnings W1 and
// W2 otherwise, nothing changed). The taxpayer's credit rows are numbered
// 1..n afterwards. The offset question of tribute 6099 is asked, when
// risposta is DaChiedere and a credit is to be written, before anything is
// locked. False only on a failure (reported under "PassaCredito_V12_x2025").
bool PassaCredito_V12_x2025(const QString& chiave, const QString& dataRiferimento, const QString& tributo,
                            const QString& anno, const QString& provenienza, double importo,
                            const QString& dataMassima, const QString& comune, const QString& regione,
                            const QString& sedeInps, const QString& matricola, const QString& periodoDal,
                            const QString& periodoAl,
                            TRispostaCompensazione risposta = TRispostaCompensazione::DaChiedere);

// Asks the offset question for a credit of tribute 6099 that the hand-over
// would write (a positive amount different from the stored one), without
// locking anything; Si for any other tribute, Invariata when the stored
// amount is the same (nothing will be written).
TRispostaCompensazione ChiediCompensazioneCredito(const QString& chiave, const QString& tributo,
                                                  const QString& anno, const QString& matricola,
                                                  double importo);

// Writes (elimina false) or deletes (elimina true, with the credit's open
// uses) the credit row of the key "key1;c_t_;anno;matricolai" under the
// table lock. The offset choice is the caller's (blocca "X" for No; kept as
// stored, empty on a new row, for DaChiedere and Invariata: no question is
// asked under the lock). Throws on failure; the caller reports.
void CompensazioneAutomaticaCredito(const QString& chiave, const QString& dataRiferimento,
                                    const QString& tributo, const QString& anno, const QString& provenienza,
                                    double importo, const QString& dataMassima, const QString& comune,
                                    const QString& regione, const QString& sedeInps, const QString& matricola,
                                    const QString& periodoDal, const QString& periodoAl, bool elimina,
                                    TRispostaCompensazione risposta);
