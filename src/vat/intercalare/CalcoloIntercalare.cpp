// The calculation of one module: which quadri are active, which special
// regime stands, the calculation of each active quadro in its fixed order,
// the emptying of the inactive ones, and the lists of the compiled quadri
// that the front page counts and the filing writer reads. The order, the
// precedence and the lists are tables; the code only walks them.

#include "vat/intercalare/CampiIntercalare.h"
#include "vat/intercalare/Intercalare.h"

#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaschera.h"
#include "masks/LibMaskObj.h"
#include "masks/LibMaskObjList.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

using namespace CampiIntercalare;

namespace {

constexpr int ID_RES_MODULI = 90;
constexpr int CAMPO_CODICE_ATTIVITA = 202;
constexpr int CAMPO_QUADRI_COMPILATI = 5131;
constexpr int CAMPO_QUADRI_PROSPETTO = 6053;
constexpr int FLAG_VA = 2101;
constexpr int FLAG_VF = 2104;
constexpr int FLAG_VJ = 2113;
constexpr int FLAG_VH = 2114;
constexpr int CAMPO_VH_STAMPA = 12998;

// The ten special-regime flags in their order of precedence: the first one
// ticked stands, the others are emptied.
constexpr std::array<int, 10> kRegimiSpeciali = {2105, 2106, 2107, 2108, 2109, 2110, 3111, 2111, 2112, 2132};

// One step of the calculation of a module, in the order of the table below.
struct TPassoModulo {
    // The quadro whose fields (the catalogue's "Quadro=") lie on the
    // step's sections; empty for a step that always runs.
    QString Quadro;
    int Flag = 0; // 0: the step always runs
    std::vector<int> Sezioni;
    void (*Calcolo)() = nullptr;
    // What the step empties when its flag is not ticked: the fields of its
    // quadro on its sections. A field without a section falls back to these
    // id ranges, and so does a definition without quadro marks.
    std::vector<std::pair<int, int>> Intervalli;
    // Fields set to 0 besides.
    std::vector<int> Azzerati;
    bool SoloModulo1 = false;
};

const std::vector<TPassoModulo>& PassiModulo() {
    static const std::vector<TPassoModulo> passi = {
        {QStringLiteral("VA"), 2101, {2}, CalcoloQuadroVA, {{200, 245}}, {}, false},
        {QStringLiteral("VB"), 2102, {3}, nullptr, {{251, 264}}, {}, false},
        {QStringLiteral("VE"), 2103, {4}, CalcoloQuadroVE, {{300, 339}}, {}, false},
        {QStringLiteral("VJ"), 2113, {5}, CalcoloQuadroVJ, {{350, 388}}, {}, false},
        {QStringLiteral("VF"), 2104, {6}, CalcoloQuadroVF, {{400, 432}}, {}, false},
        {QStringLiteral("VF"), 2107, {7}, RichiamaCalcoloquadroB, {{802, 814}}, {}, false},
        {QStringLiteral("VF"), 2111, {8}, CalcoloSezioneRegime2111, {{1100, 1123}}, {1132, 1133}, false},
        {QString(), 0, {}, CalcoloIvaAmmessa, {}, {}, false},
        {QStringLiteral("VT"), 2120, {17}, CalcoloQuadroVT, {{6003, 6050}}, {}, true},
        {QStringLiteral("VN"), 2122, {13}, nullptr, {{991370, 991389}}, {}, false},
        {QStringLiteral("VG"), 2123, {20}, nullptr, {{95550, 95600}}, {}, false},
        {QStringLiteral("VH"),
         2114,
         {10},
         CalcoloQuadroVH,
         {{13000, 13102}, {1328, 1328}, {1324, 1324}, {1341, 1341}, {1325, 1327}},
         {},
         false},
        {QStringLiteral("VM"), 3114, {11}, nullptr, {{1329, 1340}}, {}, false},
        {QStringLiteral("VK"), 2115, {12}, CalcoloQuadroVK, {{1357, 1378}, {13755, 13755}}, {}, false},
        {QStringLiteral("VO"),
         2117,
         {15},
         nullptr,
         {{1400, 1441}, {11426, 11437}, {11439, 11439}, {11410, 11410}},
         {},
         false},
        {QStringLiteral("VP"), 2124, {18}, CalcoloQuadroVP, {{6510, 6548}}, {}, false},
        {QStringLiteral("VQ"), 2125, {19}, CalcoloQuadroVQ, {{7100, 7198}}, {}, false},
        {QStringLiteral("VC"), 2118, {16}, CalcoloQuadroVC, {{3200, 3281}}, {}, false},
        {QStringLiteral("VL"), 2116, {14, 21}, CalcoloQuadroVL, {{5000, 5131}}, {}, false},
    };
    return passi;
}

// The sections of the module and the flag that shows each.
constexpr std::array<std::pair<int, int>, 19> kSezioniQuadri = {{{2, 2101},
                                                                 {3, 2102},
                                                                 {4, 2103},
                                                                 {5, 2113},
                                                                 {6, 2104},
                                                                 {7, 2107},
                                                                 {8, 2111},
                                                                 {10, 2114},
                                                                 {11, 3114},
                                                                 {12, 2115},
                                                                 {13, 2122},
                                                                 {14, 2116},
                                                                 {15, 2117},
                                                                 {16, 2118},
                                                                 {17, 2120},
                                                                 {18, 2124},
                                                                 {19, 2125},
                                                                 {20, 2123},
                                                                 {21, 2116}}};

// The codes of the compiled quadri in the order the list writes them; a
// code is written when any of its flags is ticked and, for VH, when the
// box that makes it count for printing and filing is filled too.
struct TCodiceCompilato {
    const char* Codice;
    std::vector<int> Flag;
    int AncheCompilato = 0;
};

const std::vector<TCodiceCompilato>& CodiciQuadriCompilati() {
    static const std::vector<TCodiceCompilato> codici = {
        {"VA", {2101}}, {"VB", {2102}},
        {"VC", {2118}}, {"VD", {2119}},
        {"VE", {2103}}, {"VN", {2122}},
        {"VG", {2123}}, {"VF", {2104, 2105, 2106, 2107, 2108, 2109, 2110, 3111, 2111, 2112, 2132}},
        {"VJ", {2113}}, {"VH", {2114}, CAMPO_VH_STAMPA},
        {"VM", {3114}}, {"VK", {2115}},
        {"VL", {2116}}, {"VO", {2117}},
        {"VP", {2124}}, {"VQ", {2125}},
        {"VT", {2120}}, {"VX", {51321}},
    };
    return codici;
}

constexpr std::array<std::pair<const char*, int>, 5> kCodiciProspetto = {
    {{"VS", 5132}, {"VV", 5133}, {"VW", 5134}, {"VY", 5135}, {"VZ", 5136}}};

// ---------------------------------------------------------------------------
// The fields each step empties, worked out once per mask.

struct TPianoSvuotamento {
    const TMaschera* Maschera = nullptr;
    const void* Modello = nullptr;
    const TResInfo* Definizione = nullptr;
    int Campi = -1;
    std::vector<std::vector<int>> PerPasso; // parallel to PassiModulo()
};

bool NegliIntervalli(int id, const std::vector<std::pair<int, int>>& intervalli) {
    return std::any_of(intervalli.begin(), intervalli.end(),
                       [id](const auto& i) { return id >= i.first && id <= i.second; });
}

std::vector<std::vector<int>> CalcolaPiano(const TMaschera& maschera, const TResInfo* definizione) {
    const auto& passi = PassiModulo();
    std::vector<std::vector<int>> piano(passi.size());
    // The quadro of each column, read once from the definition.
    QHash<QString, QString> quadroDellaColonna;
    if (definizione) {
        const TMemIniFile& ini = definizione->MemIniFile();
        for (const QString& sezione : definizione->Sections()) {
            const QString q =
                ini.ReadString(sezione, QStringLiteral("Quadro"), QString()).trimmed().toUpper();
            if (!q.isEmpty()) quadroDellaColonna.insert(sezione.toLower(), q);
        }
    }
    const bool senzaQuadri = quadroDellaColonna.isEmpty();
    for (const auto& campo : maschera.MaskObjList()) {
        const int id = campo->IdMask();
        if (id <= 0 || campo->TipoInput == TIPO_INPUT_NONE) continue;
        const QString quadro = quadroDellaColonna.value(campo->NomeCampo().toLower());
        for (size_t p = 0; p < passi.size(); ++p) {
            const TPassoModulo& passo = passi[p];
            if (passo.Flag == 0) continue;
            bool svuota;
            if (senzaQuadri) {
                svuota = NegliIntervalli(id, passo.Intervalli);
            } else if (quadro != passo.Quadro) {
                svuota = false;
            } else if (campo->Sezione > 0) {
                svuota = std::find(passo.Sezioni.begin(), passo.Sezioni.end(), campo->Sezione) !=
                         passo.Sezioni.end();
            } else {
                svuota = NegliIntervalli(id, passo.Intervalli);
            }
            if (svuota) piano[p].push_back(id);
        }
    }
    return piano;
}

const std::vector<std::vector<int>>& PianoSvuotamento() {
    static TPianoSvuotamento piano;
    const TMaschera* m = CurrMaskForm;
    const TResInfo* definizione = EsisteIdRes(ID_RES_MODULI) ? GetResInfo(ID_RES_MODULI, 0) : nullptr;
    const int campi = m ? m->MaskObjList().Count() : 0;
    const void* modello = m ? static_cast<const void*>(m->Modello()) : nullptr;
    if (piano.Maschera != m || piano.Modello != modello || piano.Definizione != definizione ||
        piano.Campi != campi) {
        piano.Maschera = m;
        piano.Modello = modello;
        piano.Definizione = definizione;
        piano.Campi = campi;
        piano.PerPasso =
            m ? CalcolaPiano(*m, definizione) : std::vector<std::vector<int>>(PassiModulo().size());
    }
    return piano.PerPasso;
}

int NumeroModulo() {
    return GetMaskObjAsInteger(ID_MASK_SELEZIONE, 0);
}

void ApplicaPrecedenzaRegimi() {
    const auto vincente =
        std::find_if(kRegimiSpeciali.begin(), kRegimiSpeciali.end(), [](int flag) { return Barrato(flag); });
    if (vincente == kRegimiSpeciali.end()) return;
    for (int flag : kRegimiSpeciali)
        if (flag != *vincente) Svuota(flag);
}

void EseguiPassi() {
    const auto& passi = PassiModulo();
    const auto& piano = PianoSvuotamento();
    for (size_t p = 0; p < passi.size(); ++p) {
        const TPassoModulo& passo = passi[p];
        if (passo.SoloModulo1 && NumeroModulo() > 1) Svuota(passo.Flag);
        if (passo.Flag == 0 || Barrato(passo.Flag)) {
            if (passo.Calcolo) passo.Calcolo();
            continue;
        }
        // VB (no calculation, quadro of the stored data only) is emptied
        // only when its flag is empty, as every other unticked quadro.
        // Only what is still filled: on the window every write repaints.
        for (int id : piano[p])
            if (Compilato(id)) Svuota(id);
        for (int id : passo.Azzerati)
            Imposta(id, 0);
    }
}

void ScriviQuadriCompilati() {
    QString compilati;
    for (const TCodiceCompilato& c : CodiciQuadriCompilati()) {
        const bool barrato = std::any_of(c.Flag.begin(), c.Flag.end(), [](int f) { return Barrato(f); });
        if (barrato && (c.AncheCompilato == 0 || Compilato(c.AncheCompilato)))
            compilati += QLatin1String(c.Codice);
    }
    // A module without activity code lists no quadro.
    if (!Compilato(CAMPO_CODICE_ATTIVITA)) compilati.clear();
    SetMaskObjAsString(CAMPO_QUADRI_COMPILATI, compilati, 0);

    QString prospetto;
    for (const auto& [codice, flag] : kCodiciProspetto)
        if (Barrato(flag)) prospetto += QLatin1String(codice);
    SetMaskObjAsString(CAMPO_QUADRI_PROSPETTO, prospetto, 0);
}

} // namespace

void ImpostaObbligatoriIntercalare() {
    SetObbligatorioMaskObjs({CAMPO_CODICE_ATTIVITA}, false, 0);
    // Quadro VA is always present in the first module.
    if (NumeroModulo() == 1) Barra(FLAG_VA);
    for (const auto& [sezione, flag] : kSezioniQuadri)
        SetStatoSezioni({sezione}, false, Barrato(flag), true);
}

void CalcoloIntercalare() {
    ImpostaObbligatoriIntercalare();
    if (ContestoIntercalare.LiqTipoR) Svuota(FLAG_VH);
    ApplicaPrecedenzaRegimi();
    if (Barrato(FLAG_VJ)) Barra(FLAG_VF);
    EseguiPassi();
    // With separate accounts the determination of the balance is module 1's.
    if (ContestoIntercalare.ContabilitaSeparata == QLatin1String("X") && NumeroModulo() > 1)
        ClearMaskObjs(5109, 5130, 0);
    ScriviQuadriCompilati();
}
