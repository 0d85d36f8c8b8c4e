#pragma once
// The fields of the masks of quadro VX and of the group VAT prospectus by
// their lines, as the calculations and the field rules speak of them. The
// numbers are the fields' IdMask in the definitions (iva-2025-vx.res,
// iva-2025-prospetto.res): a field moved there moves here.

namespace CampiVX {

inline constexpr int VX1_DEBITO = 101;
inline constexpr int NUMERO_RATE = 102;
inline constexpr int VX2_CREDITO = 103;
inline constexpr int VX2_COL2 = 1103;
inline constexpr int VX3_ECCEDENZA = 104;
inline constexpr int VX4_RIMBORSO = 105;
inline constexpr int VX4_COL2 = 1105;
inline constexpr int VX4_CAUSALE = 1106;
inline constexpr int VX4_PRIORITARIO = 1107;
inline constexpr int VX4_COL5 = 2107;
inline constexpr int VX4_GARANZIA = 1109;
inline constexpr int VX5_CREDITO_RIPORTATO = 106;
inline constexpr int VX6_CREDITO_CEDUTO = 107;
inline constexpr int VX7_DEBITO_GRUPPO = 1074;
inline constexpr int VX8_CREDITO_GRUPPO = 1076;
inline constexpr int PIANO_RATE = 109;
inline constexpr int DESCRIZIONE_RATE = 110;
// The advance: the base of the last period, VH13's advance, the base, the
// percentage, what was paid, the box "not due" and what is left to pay.
inline constexpr int ACCONTO_BASE_ULTIMO_PERIODO = 200;
inline constexpr int ACCONTO_VH13 = 201;
inline constexpr int ACCONTO_BASE = 202;
inline constexpr int ACCONTO_PERCENTUALE = 203;
inline constexpr int ACCONTO_VERSATO = 204;
inline constexpr int ACCONTO_NON_DOVUTO = 205;
inline constexpr int ACCONTO_DA_VERSARE = 206;
inline constexpr int LIBRI_SOCIALI = 212;
inline constexpr int SENZA_F24 = 213;

} // namespace CampiVX

namespace CampiProspetto {

// Quadro VS, one entry per controlled company in the order of the rows: the
// first page holds VS1-VS6, the second VS7-VS12, whose fields are those of
// the first page plus 9000 (the guarantee's with a leading 9).
inline constexpr int VS_PARTITA_IVA[] = {104, 114, 124, 134, 144, 154};
inline constexpr int VS_MESE[] = {105, 115, 125, 135, 145, 155};
inline constexpr int VS_NON_OPERATIVA[] = {106, 116, 126, 136, 146, 156};
inline constexpr int VS_CAUSALE[] = {108, 118, 128, 138, 148, 158};
inline constexpr int VS_TIPOLOGIA[] = {109, 119, 129, 139, 149, 159};
inline constexpr int VS_CREDITO[] = {110, 120, 130, 140, 150, 160};
inline constexpr int VS_GARANZIA[] = {1106,  1122,  1133,  1143,  1153,  1163,
                                      91106, 91122, 91133, 91143, 91153, 91163};
inline constexpr int VS_SECONDA_PAGINA = 9000;
inline constexpr int VS_TOTALE_CREDITI = 223;
inline constexpr int VS_NUMERO_CONTROLLATE = 224;

// Quadro VV: VV1 the periodic VAT due and paid, VV2 the interest due and
// paid, VV3-VV18 the debt of each period.
inline constexpr int VV1_DOVUTA = 225;
inline constexpr int VV1_VERSATA = 226;
inline constexpr int VV2_INTERESSI_DOVUTI = 227;
inline constexpr int VV2_INTERESSI_VERSATI = 1227;
inline constexpr int VV_DEBITI_PERIODO[] = {13002, 13008, 13014, 13020, 13028, 13034, 13040, 13046,
                                            13054, 13060, 13066, 13072, 13080, 13086, 13092, 13098};

// Quadro VW.
inline constexpr int VW1_DEBITO = 256;
inline constexpr int VW2_DETRAIBILE = 259;
inline constexpr int VW3_DOVUTA = 260;
inline constexpr int VW4_CREDITO = 261;
inline constexpr int VW20_RIMBORSI_INFRANNUALI = 262;
inline constexpr int VW21_CREDITI_TRASFERITI = 1263;
inline constexpr int VW22_INTERESSI_TRIMESTRALI = 264;
inline constexpr int VW23_DA_VERSARE = 265;
inline constexpr int VW24_CREDITI_UTILIZZATI = 267;
inline constexpr int VW25_CREDITO_PRECEDENTE = 1268;
inline constexpr int VW26_CREDITI_CONTROLLATE = 268;
inline constexpr int VW26_COL2 = 2684;
inline constexpr int VW27_RIMBORSI_NON_CONCESSI = 269;
inline constexpr int VW28_CREDITI_MODULI = 1270;
inline constexpr int VW29_VERSAMENTI_F24 = 266;
inline constexpr int VW30_COL1 = 2666;
inline constexpr int VW30_COL2 = 2662;
inline constexpr int VW30_COL3 = 2664;
inline constexpr int VW30_COL4 = 2668;
inline constexpr int VW30_COL5 = 2670;
inline constexpr int VW31_DEBITI_TRASFERITI = 2672;
inline constexpr int VW_TOTALE_DEBITO = 272;
inline constexpr int VW_TOTALE_CREDITO = 273;
inline constexpr int VW32_DEBITO = 274;
inline constexpr int VW33_CREDITO = 275;
inline constexpr int VW33_COL2 = 2802;
inline constexpr int VW33_COL3 = 2804;
inline constexpr int VW34_CREDITI_IMPOSTA = 276;
inline constexpr int VW36_INTERESSI = 277;
inline constexpr int VW38_DOVUTA = 278;
inline constexpr int VW39_CREDITO = 279;
inline constexpr int VW40_INTEGRATIVI = 280;

// Quadro VY and the advance's method.
inline constexpr int VY1_DA_VERSARE = 281;
inline constexpr int VY2_CREDITO = 282;
inline constexpr int VY2_COL2 = 1282;
inline constexpr int VY3_ECCEDENZA = 283;
inline constexpr int VY4_RIMBORSO = 284;
inline constexpr int VY4_COL2 = 285;
inline constexpr int VY5_DA_RIPORTARE = 286;
inline constexpr int VY6_CEDUTO = 287;
inline constexpr int METODO_ACCONTO = 1341;

} // namespace CampiProspetto
