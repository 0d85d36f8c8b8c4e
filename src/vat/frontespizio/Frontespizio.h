#pragma once
// The front page of the return (table 3, one row per taxpayer): its mask
// callback with the start-up, the carry-in, the field rules and the
// calculation. Everything reads and writes the fields of the current mask
// through the mask interface only, so the same code runs behind the window
// and on a mask without one.

#include "framework/LibGlobals.h"

#include <QString>

#include <cstdint>

// Field ids of the front page that the program handles.
namespace IdFrontespizio {
constexpr int Progressivo = 200;
constexpr int Cognome = 201;
constexpr int Nome = 202;
constexpr int IntegrativaAFavore = 210;
constexpr int Integrativa = 211;
constexpr int RappresentanteLegale = 227;
constexpr int CodiceCarica = 230;
constexpr int DataCarica = 233;
constexpr int InizioProcedura = 246;
constexpr int FineProcedura = 247;
constexpr int ProceduraNonTerminata = 248;
constexpr int NumeroModuli = 249;
constexpr int Integrativa8Ter = 258;
constexpr int CasoIntegrativa = 259;
constexpr int Intermediario = 260;
constexpr int DataImpegno = 262;
constexpr int ImpegnoPredisposta = 264;
constexpr int AvvisoIntermediario = 265;
constexpr int ControllanteGruppo = 266;
constexpr int DatiRipresi = 270;
constexpr int IntermediarioPresente = 272;
constexpr int PartecipanteGruppo = 274;
constexpr int SituazioniParticolari = 276;
constexpr int DataStampaDefinitiva = 701;
constexpr int ProtocolloTelematico = 702;
constexpr int EventiEccezionali = 1269;
} // namespace IdFrontespizio

// Shown when the legal representative's code is the taxpayer's own.
inline const QString MSG_RAPPRESENTANTE_UGUALE_CONTRIBUENTE =
    QStringLiteral("Compilare solo se diverso dal contribuente!");

// What the front page lacks about who signs the return. A taxpayer that is
// not a natural person (a code of 11 characters, the rule of the quadri for
// companies) signs through a signatory; a person signs for himself unless
// the front page names someone else (heir, guardian, curator), and then
// code and role go together.
inline const QString MSG_MANCA_SOTTOSCRITTORE = QStringLiteral(
    "Manca il sottoscrittore della dichiarazione: indicare codice fiscale e codice carica nel frontespizio");
inline const QString MSG_MANCA_CODICE_CARICA =
    QStringLiteral("Manca il codice carica del sottoscrittore: indicarlo nel frontespizio");
inline const QString MSG_MANCA_CF_SOTTOSCRITTORE =
    QStringLiteral("Manca il codice fiscale del sottoscrittore: indicarlo nel frontespizio");

// The message of what is missing, empty when nothing is. contribuente is the
// taxpayer's own code (CodFiscReale); carica "0" counts as not given.
QString MancanzaSottoscrittore(const QString& contribuente, const QString& sottoscrittore,
                               const QString& carica);
// The same for the front-page row of the return keyed chiave (key1, the
// return's own key) of the taxpayer contribuente. Empty also when the row
// is missing or cannot be read (the read reports its own failure).
QString MancanzaSottoscrittoreDichiarazione(const QString& chiave, const QString& contribuente);
// The warning to the user for the current return (PrgConf.CurrDich), shown
// when the return has just been marked verified; nothing when complete.
void AvvisaSottoscrittoreDichiarazioneCorrente();

// The mask callback of table 3 (THandleEventCallBack).
int32_t HandleEventFrontespizio(uint32_t msg, int32_t wParam, int32_t lParam, THandleEventParams& params);

// Message 54: the registry link of the selection box and the list button of
// the intermediary.
void InitFrontespizio();
// Message 91: the carried-in flag, the legal representative from the
// registry card and the number of compiled modules.
void RipresaFrontespizio();
// The field rules: modo 0 enter, 1 leave, 2 key, 3 field button. The result
// 1 on entering makes the field read-only. The exclusions between boxes run
// after every event.
int32_t EventiCampiFrontespizio(int32_t idMask, int32_t tasto, int modo);
// Message 92: the intermediary flag, the mandatory fields and the group-VAT
// exclusion.
void CalcoloFrontespizio();

// The modules of the intercalare (table 90) of the return keyed codice whose
// list of compiled quadri holds more than a settlement quadro (empty, "VI"
// and "VP" do not count). The key is the return's own (CodFiscEsteso): a
// further return "CF_2" counts its own modules, never those of "CF". 0 when
// the table is not there yet; a failed query is reported and answers 0.
int ContaModuliCompilati(const QString& codice);
