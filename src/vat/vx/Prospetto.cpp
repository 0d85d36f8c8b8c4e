#include "vat/vx/Prospetto.h"

#include "vat/vx/CampiVX.h"

#include "database/LibDBIstruzioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskObj.h"
#include "taxpayers/LibCreaCodFisc.h"
#include "vat/IvaTabelleQuadri.h"

#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

using namespace CampiProspetto;

namespace {

double ImportoRipreso = 0;
// The mask engine's default upper bound of an amount.
constexpr double MASSIMO_IMPORTO = 9999999999.0;

double F(int id) {
    return GetMaskObjAsFloat(id, 0);
}
bool Compilato(int id) {
    return !GetMaskObjAsString(id, 0).trimmed().isEmpty();
}
double Somma(std::initializer_list<int> ids) {
    double s = 0;
    for (int id : ids)
        s += F(id);
    return s;
}
void Scrivi(int id, double valore) {
    SetMaskObjAsFloat(id, valore, 0);
}
void Opzioni(int id, const std::vector<std::pair<const char*, const char*>>& voci) {
    ClearItemsComboBoxMaskObj(id, 0);
    for (const auto& [valore, descrizione] : voci)
        AddItemComboBoxMaskObj(id, QString::fromUtf8(valore), QString::fromUtf8(descrizione), 0);
}
void Avviso(const QString& testo) {
    ViewMessaggio({testo}, PrgConf.AppInfo.Titolo, tmAttenzione);
}

// The six controlled companies of each of the two pages share their offsets.
template <size_t N> QSet<int> Gruppo(const int (&basi)[N]) {
    QSet<int> ids;
    for (int b : basi)
        for (int p : {0, VS_SECONDA_PAGINA})
            ids.insert(b + p);
    return ids;
}

// The partita IVA of each row of quadro VS in the order of its rows, VS1 to
// VS12.
std::vector<int> RighiVS() {
    std::vector<int> righi(std::begin(VS_PARTITA_IVA), std::end(VS_PARTITA_IVA));
    for (int b : VS_PARTITA_IVA)
        righi.push_back(b + VS_SECONDA_PAGINA);
    return righi;
}

// The fields of a group summed, the first page before the second.
template <size_t N> double SommaGruppo(const int (&basi)[N]) {
    double s = 0;
    for (int p : {0, VS_SECONDA_PAGINA})
        for (int b : basi)
            s += F(b + p);
    return s;
}

const QSet<int> PARTITE_IVA = Gruppo(VS_PARTITA_IVA);
const std::vector<int> RIGHI_VS = RighiVS();
const QSet<int> MESI = Gruppo(VS_MESE);
const QSet<int> NON_OPERATIVE = Gruppo(VS_NON_OPERATIVA);
const QSet<int> CAUSALI = Gruppo(VS_CAUSALE);
const QSet<int> TIPI_SOGGETTO = Gruppo(VS_TIPOLOGIA);
const QSet<int> GARANZIE(std::begin(VS_GARANZIA), std::end(VS_GARANZIA));
const QSet<int> MINIMI(std::begin(VV_DEBITI_PERIODO), std::end(VV_DEBITI_PERIODO));

} // namespace

int32_t HandleEventProspetto(uint32_t msg, int32_t wParam, int32_t lParam, THandleEventParams&) {
    switch (msg) {
    case MSG_ON_ENTER:
    case MSG_ON_EXIT:
    case MSG_ON_KEY_DOWN:
    case MSG_ON_CLICK_EDIT_BUTTON:
        return EventiCampiProspetto(wParam, lParam, int(msg - MSG_ON_ENTER));
    case MSG_ON_SAVE_DB:
        return ConfermaPartiteIvaProspetto() ? 0 : 2;
    case MSG_DORIPRESA:
        RipresaProspetto();
        return 0;
    case MSG_CALCOLO:
        CalcoloProspetto();
        return 0;
    default:
        return 0;
    }
}

double ImportoRipresoProspetto() {
    return ImportoRipreso;
}

void RipresaProspetto() {
    ImportoRipreso = 0;
    const QString tabella = GetNomeTabellaRes(ID_RES_INTERCALARE, 0);
    if (tabella.isEmpty()) return;
    try {
        const auto r =
            SelezionaRighe(QStringLiteral("select vn1_2, vn1_3, vn2_2, vn2_3, vn3_2, vn3_3, vn4_2, vn4_3 "
                                          "from ") +
                               tabella + QStringLiteral(" where key1 = ? order by key2"),
                           {PrgConf.CurrDich.CodFiscEsteso});
        if (r.isEmpty()) return;
        const QVariantList& m = r.first();
        for (int i = 0; i < 8; i += 2)
            if (m.value(i).toString().trimmed() == QLatin1String("X"))
                ImportoRipreso += m.value(i + 1).toDouble();
    } catch (...) {
        ImportoRipreso = 0;
        SegnalaEccezione(QStringLiteral("RipresaProspetto"),
                         QStringLiteral("Key1: ") + PrgConf.CurrDich.CodFiscEsteso);
    }
}

bool ConfermaPartiteIvaProspetto() {
    QStringList errate;
    for (size_t i = 0; i < std::size(RIGHI_VS); ++i) {
        const QString pi = GetMaskObjAsString(RIGHI_VS[i], 0).trimmed();
        if (!pi.isEmpty() && !VerificaPartitaIva(pi).Valido)
            errate << QStringLiteral("rigo VS%1: %2").arg(i + 1).arg(pi);
    }
    if (errate.isEmpty()) return true;
    // Refused at the field and by the filing file, such a code must not be
    // stored in silence either: the user may keep it to mend it later.
    QStringList righe{errate.size() == 1
                          ? QStringLiteral("Partita IVA della società controllata non valida:")
                          : QStringLiteral("Partite IVA delle società controllate non valide:")};
    righe << errate
          << (errate.size() == 1 ? QStringLiteral("Con questo dato") : QStringLiteral("Con questi dati")) +
                 QStringLiteral(" il file telematico della dichiarazione non viene creato.")
          << QStringLiteral("Salvare comunque il prospetto?");
    return ViewQueryMessaggioRighe(righe, PrgConf.AppInfo.Titolo, tmAttenzione, {tbSi, tbNo}, tbNo) == mrYes;
}

void CalcoloProspetto() {
    // VS20 col. 2 counts the controlled companies the prospectus lists, one
    // for each row with its partita IVA, whether or not the company asks for
    // a refund or transfers a credit: the instructions call it the number of
    // controlled companies, and a row without the code names no company.
    // Each element counts its own rows, as column 1 sums its own credits.
    int controllate = 0;
    for (int id : RIGHI_VS)
        if (Compilato(id)) ++controllate;
    SetMaskObjAsInteger(VS_NUMERO_CONTROLLATE, controllate, 0);
    Scrivi(VS_TOTALE_CREDITI, SommaGruppo(VS_CREDITO));
    Scrivi(VV1_VERSATA, std::min(F(VV1_VERSATA), F(VV1_DOVUTA)));
    Scrivi(VV2_INTERESSI_VERSATI, std::min(F(VV2_INTERESSI_VERSATI), F(VV2_INTERESSI_DOVUTI)));

    Scrivi(VW3_DOVUTA, 0);
    Scrivi(VW4_CREDITO, 0);
    if (F(VW1_DEBITO) > F(VW2_DETRAIBILE))
        Scrivi(VW3_DOVUTA, F(VW1_DEBITO) - F(VW2_DETRAIBILE));
    else
        Scrivi(VW4_CREDITO, F(VW2_DETRAIBILE) - F(VW1_DEBITO));
    // The group's debits run from VW3 through VW24, as the model sums them
    // for VW32/VW33; the credits from VW4 through VW30 column 1.
    Scrivi(VW_TOTALE_DEBITO, Somma({VW3_DOVUTA, VW20_RIMBORSI_INFRANNUALI, VW21_CREDITI_TRASFERITI,
                                    VW22_INTERESSI_TRIMESTRALI, VW23_DA_VERSARE, VW24_CREDITI_UTILIZZATI}));
    Scrivi(VW28_CREDITI_MODULI, ImportoRipreso);

    const double c = Somma({VW30_COL3, VW30_COL4, VW30_COL5});
    Scrivi(VW30_COL1, F(VW30_COL2) <= c ? c : F(VW30_COL2));
    Scrivi(VW_TOTALE_CREDITO, Somma({VW4_CREDITO, VW25_CREDITO_PRECEDENTE, VW26_CREDITI_CONTROLLATE,
                                     VW26_COL2, VW27_RIMBORSI_NON_CONCESSI, VW28_CREDITI_MODULI,
                                     VW29_VERSAMENTI_F24, VW30_COL1, VW31_DEBITI_TRASFERITI}));
    if (F(VW_TOTALE_CREDITO) >= F(VW_TOTALE_DEBITO)) {
        Scrivi(VW33_CREDITO,
               std::max(Somma({VW4_CREDITO, VW25_CREDITO_PRECEDENTE, VW26_CREDITI_CONTROLLATE, VW26_COL2,
                               VW27_RIMBORSI_NON_CONCESSI, VW28_CREDITI_MODULI, VW29_VERSAMENTI_F24,
                               VW30_COL3, VW30_COL4, VW30_COL5, VW31_DEBITI_TRASFERITI}) -
                            F(VW_TOTALE_DEBITO),
                        0.0));
        Scrivi(VW32_DEBITO, 0);
    } else {
        Scrivi(VW32_DEBITO, F(VW_TOTALE_DEBITO) - F(VW_TOTALE_CREDITO));
        Scrivi(VW33_CREDITO, 0);
    }
    // The tax credits the group used (VW34) count as paid and the interest of
    // quarterly filers (VW36) as owed, as in the single return's VL38/VL39:
    // VW39 = VW33 + VW34 - VW32 - VW36 when positive, VW38 the opposite.
    Scrivi(VW39_CREDITO, F(VW33_CREDITO) + F(VW34_CREDITI_IMPOSTA) - F(VW32_DEBITO) - F(VW36_INTERESSI));
    Scrivi(VW38_DOVUTA, 0);
    if (F(VW39_CREDITO) < 0) {
        Scrivi(VW38_DOVUTA, -F(VW39_CREDITO));
        Scrivi(VW39_CREDITO, 0);
    }
    // Columns 2 and 3 of VW33 tell how much of the group's credit (column 1)
    // comes from periodic VAT not paid and from the excess: parts of it,
    // never more than it, and nothing when the group is in debt.
    Scrivi(VW33_COL2, std::min(std::max(F(VW30_COL2) - c, 0.0), F(VW33_CREDITO)));
    const double p = F(VW_TOTALE_CREDITO) - F(VW_TOTALE_DEBITO);
    Scrivi(VW33_COL3, std::min(std::max(std::max(p, 0.0) - F(VW33_CREDITO), 0.0), F(VW33_CREDITO)));
    Scrivi(VY1_DA_VERSARE, F(VW38_DOVUTA) - F(VW39_CREDITO) - F(VW40_INTEGRATIVI));
    Scrivi(VY2_CREDITO, 0);
    if (F(VY1_DA_VERSARE) < 0) {
        Scrivi(VY2_CREDITO, -F(VY1_DA_VERSARE));
        Scrivi(VY1_DA_VERSARE, 0);
    }
    Scrivi(VY2_COL2, std::min(F(VY2_COL2), F(VY2_CREDITO)));
    // VY4 is the part of the group's credit (VY2) and of the excess payment
    // (VY3) that the controlling company asks to have refunded, as VX4 is for
    // a single return (VX2 + VX3 = VX4 + VX5 + VX6): the user's figure, never
    // more than those two. The credits the controlled companies transferred
    // (VS20 col. 1) are no refund: they already sit in the group's balance.
    Scrivi(VY4_RIMBORSO, std::min(F(VY4_RIMBORSO), F(VY2_CREDITO) + F(VY3_ECCEDENZA)));
    Scrivi(VY4_COL2, std::min(F(VY4_COL2), F(VY4_RIMBORSO)));
    // VY2 col. 2 tells which part of the group's credit comes from the
    // controlled companies: a part of VY2, not a use of it. The credit and
    // the excess payment are spent whole as refund, carry and cession
    // (VY2 + VY3 = VY4 + VY5 + VY6, as VX2 + VX3 = VX4 + VX5 + VX6): taking
    // col. 2 off the carry again would make that part vanish from the
    // group's accounts.
    Scrivi(VY5_DA_RIPORTARE,
           std::max(F(VY2_CREDITO) + F(VY3_ECCEDENZA) - F(VY4_RIMBORSO) - F(VY6_CEDUTO), 0.0));
}

int32_t EventiCampiProspetto(int32_t idMask, int32_t lParam, int modo) {
    Q_UNUSED(lParam);
    if (modo == 1) {
        // A month typed as 0 reads back empty: its typed text decides.
        const TMaskObj* campo = GetMaskObj(idMask, 0);
        const bool digitato = campo && !campo->TestoControllo().trimmed().isEmpty();
        if (MESI.contains(idMask) && digitato) {
            const int mese = GetMaskObjAsInteger(idMask, 0);
            if (mese > 12 || mese <= 0) Avviso(QStringLiteral("Verificare il dato inserito!"));
        } else if (CAUSALI.contains(idMask) && Compilato(idMask - 1) && !Compilato(idMask)) {
            Avviso(QStringLiteral("Causale non compilata!!"));
        } else if (PARTITE_IVA.contains(idMask) && Compilato(idMask)) {
            // The registry's check: the agency refuses the whole return for a
            // wrong number, and the filing file is not made with it.
            const QString pi = GetMaskObjAsString(idMask, 0).trimmed();
            const TEsitoControlloCF esito = VerificaPartitaIva(pi);
            if (!esito.Valido)
                ViewMessaggio(
                    QStringList{QStringLiteral("Partita IVA della società controllata non valida: ") + pi}
                        << esito.Righe
                        << QStringLiteral("Correggerla: con questo dato il file telematico della "
                                          "dichiarazione non viene creato."),
                    PrgConf.AppInfo.Titolo, tmErrore);
        }
        return 0;
    }
    if (modo != 0) return 0;
    if (NON_OPERATIVE.contains(idMask)) {
        Opzioni(
            idMask,
            {{"1", "società non operativa per l’anno oggetto della dichiarazione"},
             {"2", "società non operativa per l’anno oggetto della dichiarazione e per quello precedente"},
             {"3", "società non operativa per l’anno oggetto della dichiarazione e per i due precedenti"},
             {"4",
              "società non operativa per l’anno oggetto della dichiarazione e per i due precedenti e che "
              "non ha effettuato nel triennio operazioni rilevanti ai fini dell’Iva non inferiori "
              "all’importo che risulta dall’applicazione delle percentuali di cui all’articolo 30, comma "
              "1, della legge n. 724 del 1994."}});
    } else if (CAUSALI.contains(idMask)) {
        Opzioni(
            idMask,
            {{"1", "Cessazione dell’attività"},
             {"2", "Art. 30, c. 3, lett. a) - Aliquota media"},
             {"3", "Art. 30, c. 3, lett. b) - Effettuazione operazioni non imponibili"},
             {"4", "Art. 30, c. 3, lett. c) - Beni ammortizzabili nonché studi e ricerche"},
             {"5", "Art. 30, c. 3, lett. d) - Prevalenza di operazioni non soggette all’imposta (art. 7)"},
             {"6", "Art. 30, c. 3, lett. e) - Condizione art. 17, 3° comma"},
             {"7", "Art. 34, comma 9 - Esportazioni e altre operazioni non imponibili"},
             {"8", "Art. 3, c. 1, lett. c), d.lgs. 127/2015 - Opzione per l’invio telematico delle fatture e "
                   "dei corrispettivi"}});
    } else if (TIPI_SOGGETTO.contains(idMask)) {
        Opzioni(
            idMask,
            {{"1",
              "società che pongono in essere le prestazioni derivanti dai contratti di subappalto rientranti "
              "nell’ambito di applicazione della lettera a), del sesto comma, dell’articolo 17;"},
             {"2",
              "società che svolgono le attività individuate dal codice ATECOFIN 2004 37.10.1, e cioè i "
              "soggetti "
              "che svolgono le attività di recupero e preparazione per il riciclaggio di cascami e rottami "
              "metallici;"},
             {"3",
              "società che svolgono le attività individuate dal codice ATECOFIN 2004 27.43.0, e cioè i "
              "soggetti "
              "che producono zinco, piombo e stagno, nonché i semilavorati degli stessi metalli di base non "
              "ferrosi."},
             {"4", "soggetti che svolgono le attività individuate dal codice ATECOFIN 2004 27.42.0, e cioè i "
                   "soggetti che producono alluminio e semilavorati."},
             {"5", "soggetti che svolgono le attività individuate dal codice ATECO 2007 30.30.09, e cioè i "
                   "soggetti "
                   "che fabbricano aeromobili, veicoli spaziali e i relativi dispositivi."},
             {"6", "riservato ai soggetti che hanno effettuato operazioni nei confronti delle pubbliche "
                   "amministrazioni di cui all'art. 17-ter."},
             {"7", "riservato ai soggetti che svolgono l'attvità individuata dal codice ATECO 2007 59.10.00, "
                   "e cioè "
                   "i soggetti che esercitano l'attività di proiezione cinematografica."},
             {"8",
              "riservato ai soggetti che hanno effettuato le prestazioni di servizi di cui all’articolo 17, "
              "sesto comma, lettera a-ter)."},
             {"9",
              "riservato ai soggetti che si avvalgono dell’opzione di cui all’art. 1, comma 3, del d.lgs. 5 "
              "agosto 2015, n. 127 (trasmissione telematica all’Agenzia delle Entrate dei dati di tutte le "
              "fatture, emesse e ricevute, e delle relative variazioni), e, sussistendone i presupposti, sia "
              "di "
              "tale opzione che di quella di cui all’art. 2, comma 1, del citato decreto legislativo "
              "(memorizzazione elettronica e trasmissione telematica all’Agenzia delle Entrate dei dati dei "
              "corrispettivi giornalieri delle cessioni di beni e delle prestazioni di servizi)"}});
    } else if (idMask == VY1_DA_VERSARE || idMask == VY2_CREDITO || idMask == VY5_DA_RIPORTARE ||
               idMask == VW30_COL1) {
        return 1;
    } else if (idMask == VY4_COL2) {
        SetMaskObjFloatRange(VY4_COL2, 0, F(VY4_RIMBORSO), 0);
    } else if (GARANZIE.contains(idMask)) {
        Opzioni(
            idMask,
            {{"1",
              "se la dichiarazione della controllata è dotata di visto di conformità o della sottoscrizione "
              "da parte dell’organo di controllo e della dichiarazione sostitutiva di atto di notorietà che "
              "attesta la presenza delle condizioni individuate dall’articolo 38-bis, comma 3, lettere a), "
              "b) e c);"},
             {"2",
              "se la controllata ha aderito al regime di adempimento collaborativo previsto dagli artt. 3 e "
              "seguenti del decreto legislativo 5 agosto 2015, n. 128;"},
             {"3",
              "se la controllata ha applicato gli ISA e, sulla base delle relative risultanze, è esonerata "
              "dall’apposizione del visto di conformità ovvero dalla prestazione della garanzia per i "
              "rimborsi per un importo non superiore a 70.000 euro annui, ai sensi dell’art. 9-bis, comma "
              "11, lett. b), del decreto-legge n. 50 del 2017"},
             {"4",
              "se la controllata ha aderito al concordato preventivo biennale di cui al d.lgs. n. 13 del "
              "2024, e pertanto le sono riconosciuti i benefici previsti dall’art. 9-bis, comma 11, del "
              "decreto-legge n. 50 del 2017"}});
    } else if (idMask == METODO_ACCONTO) {
        Opzioni(METODO_ACCONTO, {{"1", "storico"}, {"2", "previsionale"}, {"3", "analitico - effettivo"}});
    } else if (MINIMI.contains(idMask)) {
        SetMaskObjFloatRange(idMask, 25.82, MASSIMO_IMPORTO, 0);
    }
    return 0;
}
