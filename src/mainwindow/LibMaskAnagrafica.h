#pragma once
// The masks of the central registry: the card of table 0 (names, birth data,
// addresses, foreign data; also opened as 99 on the current taxpayer) and the
// card "Altri dati" of table 500 (region, ATECO code, VAT settlement kind,
// municipal surcharge; also 98). The openers show them through the mask
// window; the two callbacks apply the registry's field rules: which fields a
// person or a company may edit, the postcode filled from the municipality and
// checked against it, the street composed from its parts, the foreign state's
// name, the ATECO pickers, the surcharge rates and the region question on
// save. A card of table 0 whose code does not check out is not saved.

#include "framework/LibGlobals.h"

#include <QString>

// Mask field ids of the card of table 0 that the rules name.
constexpr int ID_AU_PARTITA_IVA = 101;
constexpr int ID_AU_COGNOME = 102;
constexpr int ID_AU_NOME = 103;
constexpr int ID_AU_DATA_NASCITA = 104;
constexpr int ID_AU_COMUNE_NASCITA = 105;
constexpr int ID_AU_PROV_NASCITA = 106;
constexpr int ID_AU_SESSO = 107;
constexpr int ID_AU_CODCOM_1 = 111;
constexpr int ID_AU_CODCOM_2 = 142;
constexpr int ID_AU_STATO_ESTERO = 151;
constexpr int ID_AU_DESCR_STATO_ESTERO = 152;
// ... and of the card "Altri dati".
constexpr int ID_AU_REGIONE = 130;
constexpr int ID_AU_ATECO = 131;
constexpr int ID_AU_COMUNE_SALDO = 316;
constexpr int ID_AU_ALIQUOTA_SALDO = 317;
constexpr int ID_AU_COMUNE_ACCONTO = 318;
constexpr int ID_AU_ALIQUOTA_ACCONTO = 319;
constexpr int ID_AU_COMUNE_FUSIONE = 320;

// The texts the rules show.
inline const QString TestoComuneMultiCap = QStringLiteral("Comune multi cap");
inline const QString TestoContabilitaSeparate = QStringLiteral(
    "I contribuenti con contabilità separate (art. 36) devono presentare il frontespizio (della "
    "dichiarazione) ed un modulo per ogni contabilità separata.  I quadri VC, VD, VH, VK, VX e VO nonchè la "
    "sezione 4 del quadro VA e la sezione 2 del quadro VL vanno compilati  una sola volta sul primo modulo, "
    "indicandovi i dati riepilogativi di tutte le attività. ");

// The openers: each shows its mask modally and answers whether it was shown.
// Table 0 with any code typed or chosen in the selection box.
bool ApriAnagraficaUnica();
// Table 99 on the current taxpayer (PrgConf.CurrDich).
bool ApriAnagraficaUnicaDichiarante();
// Table 0 on the code left in PrgConf.Temp.CFModificaAU (the card's "Modifica").
bool ModificaAnagraficaUnica();
// Table 98 on the current taxpayer, and table 500 with any code.
bool ApriAnagraficaAltroDichiarante();
bool ApriAnagraficaUnicaAltro();

// The data of a person whose codice fiscale was just computed: the next card
// of table 0 or 99 that opens new (no stored row) on that code starts with
// surname, name, sex, birth date and place, for the user to check and save.
// An empty info drops what was left.
void ProponiDatiNuovaAnagrafica(const TInfoCodiceFiscale& info);

// The callbacks of the two masks.
int32_t HandleEventAnagraficaUnica(uint32_t Msg, int32_t WParam, int32_t LParam, THandleEventParams& Params);
int32_t HandleEventAnagraficaAltro(uint32_t Msg, int32_t WParam, int32_t LParam, THandleEventParams& Params);

// True when the municipality of that cadastral code is marked as having
// more than one postcode ("zonepostal" = "X"); false for an empty code, a
// table without that column or a failing query (reported under its name).
bool Get_Zona_Postale(const QString& codiceCatastale);
// The municipal surcharge rate of the municipality: for the advance
// (saldo false) the rate published before 21/12/2024, else (or when there is
// none) the balance rate; 0 when none is found. A missing advance table is
// told with a warning.
double GetAliquotaAddizionale(const QString& codiceCatastale, bool saldo);
// The hidden rates 317 and 319 of the open "Altri dati" mask from the
// municipalities in 316 and 318.
void AggiornaAliquoteAddizionali();
// Copies last year's "Altri dati" ("au_2024_altro") into the table of id 98
// or 500 under the shared wait window; other ids copy nothing.
void TrascoAnagraficaAltro(int idRes);

// Registers at start-up what the layers below ask of these masks: the mask
// fields for the registry look-ups, "Nuova" of the registry list, the
// registry card of a mask field's F5 and the main window's opening of the
// cards 99 and 98.
void RegistraMaskAnagrafica();
