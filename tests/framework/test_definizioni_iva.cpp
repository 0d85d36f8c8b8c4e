// The VAT program's own definitions: every field id and column the program's
// masks, writers and print runs address is placed with an input type that
// fits its use; the field maps name their columns by position and each
// position is the column the catalogue meant; the front page gives record B
// its columns 5 to 47 in the order the writer reads them; the tree of quadri
// is there for the openers (the F24 program's tables: test_definizioni_f24.cpp).

#include "framework/LibGlobals.h"
#include "framework/LibIniFile.h"
#include "framework/LibResQuadri.h"
#include "framework/LibResUtils.h"

#include "test_resutils_supporto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRect>
#include <QRegularExpression>
#include <QSet>

#include "support/StampaQt.h"

#include <gtest/gtest.h>

using namespace test_res;

namespace {

// ---------------------------------------------------------------------------
// The catalogue as the tests read it: the rows of one ".tsv" file.

struct TRigaCatalogo {
    // The text cells are stored trimmed, so names and codes can be compared directly with those of
    // the definitions.
    QString Colonna;
    QString Tipo;
    // This and the next two numbers are 0 when their cell is empty or not a number. The tests read
    // an IdMask of 0 as a column that has no place on a mask.
    int TipoInput = 0;
    int IdMask = 0;
    int Pagina = 0;
    QString Etichetta;
    // Empty when the column is not filed. Otherwise it is an item code such as CA001001, or "B:"
    // and a column of record B, as in B:209; the map tests leave the second form out.
    QString CodiceTelematico;
    // Free marks such as "Scelta=1", searched as text and not split further.
    QString Altro;
};

struct TCatalogoLetto {
    // A directive that occurs again replaces its earlier value here, which is why the "@DEF" names
    // are also gathered in a list of their own.
    QHash<QString, QString> Direttive;
    QStringList Mappe; // every "@DEF", by name
    std::vector<TRigaCatalogo> Righe;
};

// Reads a catalogue in one pass, sorting lines into comments, directives, one header and data
// rows. When the file cannot be opened the failure is recorded and an empty catalogue comes back,
// so a caller that indexes Righe has to check its size or use at().
TCatalogoLetto LeggiCatalogo(const QString& nomeFile) {
    TCatalogoLetto cat;
    QFile f(kCartellaDefinizioni + QStringLiteral("/catalogo/") + nomeFile);
    if (!f.open(QIODevice::ReadOnly)) {
        // ADD_FAILURE is used because the fatal ASSERT macros can only return from a function of
        // type void, and this one returns a value.
        ADD_FAILURE() << "catalogo mancante: " << nomeFile.toStdString();
        return cat;
    }
    // The first line that is neither blank, comment nor directive is the header and is skipped.
    // Directives are handled before this test, so they may stand on either side of it.
    bool intestazione = false;
    for (const QString& riga : QString::fromUtf8(f.readAll()).split(u'\n')) {
        if (riga.trimmed().isEmpty() || riga.startsWith(u'#')) continue;
        // The line is split untrimmed: leading or trailing tabs stand for empty cells, and losing
        // one at the front would shift every later cell.
        QStringList celle = riga.split(u'\t');
        if (riga.startsWith(u'@')) {
            // The name is stored without its "@". A directive with no second cell gets an empty
            // value, since value(1) does not fail on a short list as at(1) would.
            cat.Direttive.insert(celle.at(0).mid(1), celle.value(1).trimmed());
            if (celle.at(0) == QLatin1String("@DEF")) cat.Mappe << celle.value(1).trimmed();
            continue;
        }
        if (!intestazione) {
            intestazione = true;
            continue;
        }
        // Rows may end early when their last cells are empty. Filling up to 11 makes at(10), the
        // highest cell read below, valid for every row.
        while (celle.size() < 11)
            celle.append(QString());
        TRigaCatalogo r;
        r.Colonna = celle.at(0).trimmed();
        r.Tipo = celle.at(1).trimmed();
        r.TipoInput = celle.at(3).toInt();
        r.IdMask = celle.at(4).toInt();
        r.Pagina = celle.at(5).toInt();
        r.Etichetta = celle.at(6).trimmed();
        r.CodiceTelematico = celle.at(8).trimmed();
        r.Altro = celle.at(10).trimmed();
        cat.Righe.push_back(r);
    }
    return cat;
}

// ---------------------------------------------------------------------------
// What a field is used for, and the input types and column types that serve it.

enum class TUso {
    Testo,   // text typed, codes checked by the program
    Codice,  // codice fiscale or partita IVA
    Intero,  // integer, ranges set by the program
    Importo, // amount
    Data,    // date, ranges set by the program
    Scelta,  // option list filled by the program
    Casella, // box ticked or not
    Campo,   // any placed field: only filled or empty counts
};

// Tells whether a column can serve a use; the column type and the input type must both agree. An
// amount, for example, needs type "N" and one of the four decimal inputs, so an "N" column with an
// integer input is refused, and so is an "S" column with a decimal one.
bool UsoCompatibile(TUso uso, const QString& tipo, int tipoInput) {
    const QSet<int> importi = {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR,
                               TIPO_INPUT_DOUBLE_0_MAX_ARR, TIPO_INPUT_DOUBLE_MIN_MAX_ARR};
    switch (uso) {
    case TUso::Testo:
        return tipo == QLatin1String("A") &&
               (tipoInput == TIPO_INPUT_STRINGA || tipoInput == TIPO_INPUT_STRINGA_NUMERICA ||
                tipoInput == TIPO_INPUT_UFFICIOIVA);
    case TUso::Codice:
        return tipo == QLatin1String("A") &&
               (tipoInput == TIPO_INPUT_STRINGA || tipoInput == TIPO_INPUT_STRINGA_NUMERICA ||
                tipoInput == TIPO_INPUT_CODICI_ANAGRAFICA_UNICA ||
                tipoInput == TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA);
    case TUso::Intero:
        return tipo == QLatin1String("S") &&
               (tipoInput == TIPO_INPUT_INT_0_MAX || tipoInput == TIPO_INPUT_INT_MIN_MAX);
    case TUso::Importo:
        return tipo == QLatin1String("N") && importi.contains(tipoInput);
    case TUso::Data:
        return tipo == QLatin1String("D") && tipoInput == TIPO_INPUT_DATA;
    case TUso::Scelta:
        return tipo == QLatin1String("A") && tipoInput == TIPO_INPUT_COMBOBOX;
    case TUso::Casella:
        return tipo == QLatin1String("A") && tipoInput == TIPO_INPUT_CHECKBOX;
    case TUso::Campo:
        // The loosest case: a column type and some input type must be present, whichever they are.
        return !tipo.isEmpty() && tipoInput != TIPO_INPUT_NONE;
    }
    // Reached only by a value outside the enumeration. The switch has no default, which lets a
    // compiler warn when a new use is added without a case.
    return false;
}

// Serves the failure messages only; a use added to the enumeration needs its name here as well.
const char* NomeUso(TUso uso) {
    switch (uso) {
    case TUso::Testo:
        return "testo";
    case TUso::Codice:
        return "codice fiscale";
    case TUso::Intero:
        return "intero";
    case TUso::Importo:
        return "importo";
    case TUso::Data:
        return "data";
    case TUso::Scelta:
        return "lista di scelta";
    case TUso::Casella:
        return "casella";
    case TUso::Campo:
        return "campo";
    }
    return "";
}

struct TCampoNominato {
    int IdMask;
    TUso Uso;
    const char* Colonna; // the column the program names, or nullptr
};

// The fields expected in one table. An id may be listed once per table: the placement test reports
// a second entry, which could otherwise ask two different uses of the same field.
struct TTabellaNominata {
    int IdRes;
    std::vector<TCampoNominato> Campi;
};

// Adds ids that share a use. No column name is given, so for these the test checks that the field
// exists and suits its use, not which column it is.
void Aggiungi(std::vector<TCampoNominato>& campi, std::initializer_list<int> ids, TUso uso) {
    for (int id : ids)
        campi.push_back({id, uso, nullptr});
}

// Ids from da to a (both included) by the step.
void Intervallo(std::vector<TCampoNominato>& campi, int da, int a, int passo, TUso uso) {
    // The step must be positive or the loop would not advance. From 251 to 263 by 2 it adds the
    // seven ids 251, 253 and so on up to 263.
    for (int id = da; id <= a; id += passo)
        campi.push_back({id, uso, nullptr});
}

// Every field id the intercalare's calculations and field rules address.
TTabellaNominata CampiIntercalare() {
    // The list belongs to table 90; c below refers to the vector inside t, so what is added
    // through it is returned with t.
    TTabellaNominata t{90, {}};
    auto& c = t.Campi;
    // An assignment, not an addition: it replaces the whole list and therefore has to come before
    // the calls that append. These are the entries of this table whose column name is checked too.
    c = {{202, TUso::Testo, "va002001"},   {5131, TUso::Testo, "quadricomp"},
         {6053, TUso::Testo, "v1000002"},  {1358, TUso::Scelta, "vk001002"},
         {324, TUso::Importo, "ve023001"}, {327, TUso::Importo, "ve025001"},
         {51321, TUso::Casella, "vx"},     {12998, TUso::Casella, "vh_stampa"}};
    // Quadro flags, special regimes, the group prospectus's quadri.
    Intervallo(c, 2101, 2120, 1, TUso::Casella);
    Aggiungi(c, {2122, 2123, 2124, 2125, 2132, 3111, 3114, 5132, 5133, 5134, 5135, 5136}, TUso::Casella);
    Aggiungi(c,
             {3201, 3202, 813, 6110, 6113, 30220, 51109, 51199, 51139, 13024, 13050, 13076, 13102, 95555,
              95556, 95561, 95562, 95567, 95568},
             TUso::Casella);
    Aggiungi(c,
             {201, 203, 204, 224, 804, 805, 1136, 1201, 1202, 1325, 2130, 3200, 991371, 991376, 991381,
              991386, 13755},
             TUso::Campo);
    Intervallo(c, 1368, 1377, 1, TUso::Campo);
    // VA and VE.
    Aggiungi(c, {233, 234, 235, 236, 246}, TUso::Importo);
    Intervallo(c, 300, 313, 1, TUso::Importo);
    Aggiungi(c,
             {3054, 3056, 3121, 3123, 3132, 3134, 3135, 3136, 318, 319, 320, 321, 3319, 3320, 5324, 5325, 325,
              326},
             TUso::Importo);
    Intervallo(c, 328, 339, 1, TUso::Importo);
    Aggiungi(c, {9327, 9328, 9329, 9330, 9331, 9332, 3333, 3334, 3335, 3336, 3337, 4333, 8336, 9336},
             TUso::Importo);
    // VJ, VF, pro-rata, regime 2111 and the deductible VAT.
    Intervallo(c, 350, 388, 1, TUso::Importo);
    Intervallo(c, 400, 415, 1, TUso::Importo);
    Aggiungi(c, {418, 419, 4191, 4192, 4197, 4198, 40622, 40642, 4066, 4068, 4425, 5426, 9429},
             TUso::Importo);
    Intervallo(c, 421, 432, 1, TUso::Importo);
    Aggiungi(c, {205, 206, 207, 208, 1229, 1230, 1231, 1232, 1237, 1238}, TUso::Importo);
    Aggiungi(c, {803, 806, 807, 808, 1807, 1808, 1809, 1810, 1811, 810, 812, 814}, TUso::Importo);
    Aggiungi(c, {1100, 1101, 11082, 11084, 11161, 11162, 91161, 91162, 11163, 41164, 1123}, TUso::Importo);
    Intervallo(c, 1103, 1121, 1, TUso::Importo);
    Aggiungi(c, {1130, 1132, 1133, 1135, 1137}, TUso::Importo);
    Aggiungi(c, {809}, TUso::Intero);
    Aggiungi(c, {1225, 1226, 13022, 13048, 13074, 13100}, TUso::Testo);
    // VH: the sixteen lines, the advance, the totals.
    for (int b : {13000, 13006, 13012, 13018, 13026, 13032, 13038, 13044, 13052, 13058, 13064, 13070, 13078,
                  13084, 13090, 13096})
        Aggiungi(c, {b, b + 2}, TUso::Importo);
    Aggiungi(c, {1324, 1326, 1327, 1328}, TUso::Importo);
    // VK, VL, VC, VT, VP, VQ.
    Aggiungi(c, {1357}, TUso::Codice);
    Intervallo(c, 1360, 1365, 1, TUso::Importo);
    Aggiungi(c, {1378}, TUso::Importo);
    Aggiungi(c, {5100, 5106, 5107, 5108, 5109, 5110, 5111, 5112, 5113, 5115, 5116, 5117, 5119},
             TUso::Importo);
    Intervallo(c, 5121, 5130, 1, TUso::Importo);
    Aggiungi(c, {51179, 51152, 75116, 6111,  6112,  6114,  6115,  991372, 991377, 991382, 991387,
                 51500, 29118, 30118, 30218, 30318, 51140, 51180, 51120,  51122,  51124},
             TUso::Importo);
    Intervallo(c, 3203, 3281, 1, TUso::Importo);
    Intervallo(c, 6003, 6052, 1, TUso::Importo);
    // Only the even ids from 6524 to 6540 are amounts, nine in all.
    Intervallo(c, 6524, 6540, 2, TUso::Importo);
    Aggiungi(c, {6544, 6546, 6548, 7102, 7104, 7106, 7108, 7110, 7111, 7112}, TUso::Importo);
    // Option lists and dates.
    Aggiungi(c, {200}, TUso::Codice);
    // Between 251 and 264 the two kinds alternate: odd ids hold a tax code, and the even id after
    // each one is an option list, added by the next line.
    Intervallo(c, 251, 263, 2, TUso::Codice);
    Intervallo(c, 252, 264, 2, TUso::Scelta);
    Aggiungi(
        c,
        {237, 245, 250, 1341, 6542, 6510, 6512, 7100, 7120, 7140, 7160, 7180, 991370, 991375, 991380, 991385},
        TUso::Scelta);
    Intervallo(c, 1400, 1407, 1, TUso::Scelta);
    // Starts again at 1409, since 1408 is not among the option lists.
    Intervallo(c, 1409, 1438, 1, TUso::Scelta);
    Aggiungi(c,
             {1440, 1441, 11403, 11410, 11438, 11439, 11440, 11442, 14311, 22056, 41435, 51436, 61437, 61438,
              61440},
             TUso::Scelta);
    Intervallo(c, 11426, 11437, 1, TUso::Scelta);
    // The even ids from 22000 to 22054 are 28; with 22012 and 22022 passed over, 26 option lists
    // are added.
    for (int id = 22000; id <= 22054; id += 2)
        if (id != 22012 && id != 22022) Aggiungi(c, {id}, TUso::Scelta);
    Aggiungi(c, {95550, 95553, 95559, 95565, 95571, 95578, 95585}, TUso::Data);
    return t;
}

// Every field id that the front page, VX, group prospectus, VD and IVA 74 bis
// masks address, with the use the program makes of it.
const std::vector<TTabellaNominata>& CampiNominati() {
    // The list is built by the lambda on the first call and kept for the rest of the run, so
    // callers may hold the returned reference.
    static const std::vector<TTabellaNominata> tabelle = [] {
        std::vector<TTabellaNominata> t;

        TTabellaNominata fr{3, {}};
        fr.Campi = {{200, TUso::Intero, "key3"},  {201, TUso::Testo, "cognome"},
                    {202, TUso::Testo, "nome"},   {227, TUso::Codice, "cfrapprleg"},
                    {230, TUso::Intero, nullptr}, {233, TUso::Data, nullptr},
                    {246, TUso::Data, nullptr},   {247, TUso::Data, nullptr},
                    {249, TUso::Intero, nullptr}, {259, TUso::Scelta, nullptr},
                    {260, TUso::Codice, "key4"},  {262, TUso::Data, "key5"},
                    {264, TUso::Scelta, nullptr}, {276, TUso::Intero, "sitpartico"},
                    {1269, TUso::Scelta, nullptr}};
        Aggiungi(fr.Campi, {140, 143, 146, 149, 152}, TUso::Scelta);
        Aggiungi(fr.Campi, {210, 211, 248, 258, 265, 266, 270, 272, 274}, TUso::Casella);
        Aggiungi(fr.Campi, {701, 702}, TUso::Testo);
        t.push_back(fr);

        TTabellaNominata vx{91, {}};
        vx.Campi = {
            {101, TUso::Importo, "x1_1"}, {103, TUso::Importo, "x2"},    {206, TUso::Importo, "vrt2accont"},
            {102, TUso::Scelta, nullptr}, {109, TUso::Intero, nullptr},  {110, TUso::Testo, nullptr},
            {203, TUso::Intero, nullptr}, {205, TUso::Casella, nullptr}, {213, TUso::Casella, nullptr}};
        Aggiungi(vx.Campi, {104, 105, 106, 107, 200, 201, 202, 204, 212, 1074, 1076, 1103, 1105, 2107},
                 TUso::Importo);
        Aggiungi(vx.Campi, {1106, 1107, 1109}, TUso::Scelta);
        t.push_back(vx);

        TTabellaNominata vs{10, {}};
        // The same layout occurs twice, the second time with ids 9000 higher. Each half has six
        // groups of six ids, ten apart. For base 9000 and j = 2, b is 9125: 9125 is an integer,
        // 9126, 9128 and 9129 are option lists, 9127 and 9130 are amounts.
        for (int base : {0, 9000}) {
            for (int j = 0; j < 6; ++j) {
                const int b = base + 105 + 10 * j;
                Aggiungi(vs.Campi, {b}, TUso::Intero);
                Aggiungi(vs.Campi, {b + 1, b + 3, b + 4}, TUso::Scelta);
                Aggiungi(vs.Campi, {b + 2, b + 5}, TUso::Importo);
            }
        }
        Aggiungi(vs.Campi,
                 {1106, 1122, 1133, 1143, 1153, 1163, 91106, 91122, 91133, 91143, 91153, 91163, 1341},
                 TUso::Scelta);
        Aggiungi(vs.Campi,
                 {13002, 13008, 13014, 13020, 13028, 13034, 13040, 13046, 13054, 13060, 13066, 13072, 13080,
                  13086, 13092, 13098},
                 TUso::Importo);
        Aggiungi(vs.Campi,
                 {223,  225, 226,  227, 1227, 256,  259,  260,  261,  262,  1263, 264, 265, 266, 267,
                  1268, 268, 2684, 269, 1270, 2662, 2664, 2666, 2668, 2670, 2672, 272, 273, 274, 275,
                  276,  277, 278,  279, 280,  2802, 2804, 281,  282,  1282, 283,  284, 285, 286, 287},
                 TUso::Importo);
        Aggiungi(vs.Campi, {224}, TUso::Intero);
        t.push_back(vs);

        TTabellaNominata vd{7, {}};
        // Forty pairs: each odd id from 101 to 179 is a text and the even id after it, up to 180,
        // its amount. Id 100 and those from 181 to 186 stand outside the pairs and are added after
        // the loop.
        for (int id = 101; id <= 179; id += 2) {
            Aggiungi(vd.Campi, {id}, TUso::Testo);
            Aggiungi(vd.Campi, {id + 1}, TUso::Importo);
        }
        Aggiungi(vd.Campi, {100, 181, 182, 183, 184, 185, 186}, TUso::Importo);
        t.push_back(vd);

        TTabellaNominata b74{14, {}};
        b74.Campi = {{100, TUso::Testo, "uffcomp"}, {103, TUso::Data, nullptr},  {104, TUso::Scelta, nullptr},
                     {105, TUso::Testo, nullptr},   {106, TUso::Testo, nullptr}, {107, TUso::Data, nullptr},
                     {260, TUso::Codice, "key4"},   {264, TUso::Scelta, "key6"}};
        Aggiungi(
            b74.Campi,
            {135, 136, 137, 138, 1138, 2138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 1464, 1466},
            TUso::Importo);
        t.push_back(b74);
        t.push_back(CampiIntercalare());
        return t;
    }();
    return tabelle;
}

// Columns the writers, print runs and commands name.
const std::vector<std::pair<int, QStringList>>& ColonneNominate() {
    static const std::vector<std::pair<int, QStringList>> c = {
        {3,
         {"key1", "sitpartico", "cognome", "nome", "statosq", "relazsq", "key20", "key97", "key98", "key99"}},
        {91, {"key1", "x1_1", "x2", "vrt2accont"}},
        {14, {"key1",   "corrett",    "uffcomp",  "codicefisc", "cod_carica", "datanomina", "tribunale",
              "numero", "datasenten", "key4",     "key5",       "key6",       "key16",      "key17",
              "a1",     "a7",         "a8_1",     "a8_13",      "a10_1",      "a10_2",      "a11",
              "a12",    "a13_1",      "a13_2",    "a14_1",      "a14_2",      "a20",        "a21",
              "a22",    "a24_2005",   "a25_2005", "a23",        "a24_1",      "a24_2",      "a25",
              "a26",    "a27",        "a28",      "a29",        "a30",        "a32_2_18",   "a32_3_18",
              "a32",    "a31"}},
        {202, {"key1", "key2"}},
        {15, {"key1", "key2"}},
        {16, {"key1", "key2"}},
        {17, {"key1", "key2"}},
        {18, {"key1"}},
        {10, {"key1", "key2"}},
        {7, {"key1"}},
        {90, {"key1",     "key2",        "va002001",    "VA001001", "quadricomp",  "v1000002",   "ve023001",
              "ve025001", "ve040001",    "vk001001",    "vk001002", "l8debito",    "l8credito",  "vh_stampa",
              "vx",       "totdebito",   "totcredito",  "l31_col2", "h13totdave",  "h13accdave", "l26",
              "vh013",    "ve038001_16", "vh015001_18", "va005001", "va016001_19", "va020001",   "va021001",
              "va022001", "va023001",    "va024001",    "va025001", "va026001",    "va046001",   "l10_08",
              "l11_2",    "l12_2",       "vn1_2",       "vn1_3",    "vn2_2",       "vn2_3",      "vn3_2",
              "vn3_3",    "vn4_2",       "vn4_3"}},
    };
    return c;
}

// Uses the fixture as it stands. The F24 tests override Inf to load another definition file; here
// the base's own choice applies.
class DefinizioniIva : public TFixtureInfSpedito {};

TEST_F(DefinizioniIva, OgniTabellaDelProgrammaHaLaSuaTabellaSql) {
    const std::vector<std::pair<int, const char*>> attese = {
        {3, "iva_2025_frontespizio"}, {7, "iva_2025_vd"},
        {10, "iva_2025_prospetto"},   {14, "iva_2025_74bis"},
        {15, "iva_2025_26_ca"},       {16, "iva_2025_26_ca1"},
        {17, "iva_2025_26_cb"},       {18, "iva_2025_26_frontespizio"},
        {90, "iva_2025_intercalare"}, {91, "iva_2025_vx"},
        {202, "iva_2025_ricevute"}};
    // The table's existence is asserted before its name is compared, so a missing table is
    // reported as such and not as a wrong name.
    for (const auto& [id, nome] : attese) {
        ASSERT_TRUE(EsisteIdRes(id)) << id;
        EXPECT_EQ(GetNomeTabellaRes(id, 0), QString::fromLatin1(nome)) << id;
    }
    // Tables of one row per taxpayer and tables of numbered rows.
    for (int id : {3, 7, 14, 18, 91})
        EXPECT_FALSE(IsResAdElementi(id)) << id;
    for (int id : {10, 15, 16, 17, 90})
        EXPECT_TRUE(IsResAdElementi(id)) << id;
}

// Goes from each listed mask id to the column placed there, then reads that column's types from
// the definition and asks UsoCompatibile whether they fit. A field moved to another id, or given
// another input type, is caught here before a mask or a calculation addresses it.
TEST_F(DefinizioniIva, OgniCampoNominatoEPostoConUnTipoDiInputAdatto) {
    for (const TTabellaNominata& t : CampiNominati()) {
        ASSERT_NE(GetResInfo(t.IdRes, 0), nullptr) << t.IdRes;
        const QHash<int, QString> perId = ColonnePerIdMask(t.IdRes);
        QSet<int> visti;
        for (const TCampoNominato& c : t.Campi) {
            // The same assertions run for every field, so the table and id are attached to
            // whatever fails; the line of the assertion alone would not tell which field it was.
            SCOPED_TRACE(QStringLiteral("tabella %1, IdMask %2").arg(t.IdRes).arg(c.IdMask).toStdString());
            EXPECT_FALSE(visti.contains(c.IdMask)) << "IdMask elencato due volte nel test";
            visti.insert(c.IdMask);
            // Fatal, because without a column there are no types to read. It ends the whole test,
            // so fields after a missing one are not examined in that run.
            ASSERT_TRUE(perId.contains(c.IdMask)) << "nessun campo con questo IdMask";
            const QString colonna = perId.value(c.IdMask);
            if (c.Colonna) {
                EXPECT_EQ(colonna, QString::fromLatin1(c.Colonna));
            }
            // A type that cannot be read comes back as an empty string, which no use accepts, not
            // even Campo.
            const QString tipo = ReadStringRes(t.IdRes, colonna, "TipoCampo", "");
            const int tipoInput = ReadIntegerRes(t.IdRes, colonna, "TipoInput", 0);
            EXPECT_TRUE(UsoCompatibile(c.Uso, tipo, tipoInput))
                << colonna.toStdString() << ": tipo " << tipo.toStdString() << ", TipoInput " << tipoInput
                << " non adatto a " << NomeUso(c.Uso);
        }
    }
}

// Columns count from 1, as the front page shows with key1 in section 1, so an index below 1 means
// that the table has no such column. The table itself is asserted first because its pointer is
// used in the inner loop.
TEST_F(DefinizioniIva, HannoLeColonneCheIlProgrammaNomina) {
    for (const auto& [id, colonne] : ColonneNominate()) {
        const TResInfo* res = GetResInfo(id, 0);
        ASSERT_NE(res, nullptr) << id;
        for (const QString& colonna : colonne)
            EXPECT_GE(res->IndexOfSection(colonna), 1)
                << "tabella " << id << ": manca " << colonna.toStdString();
    }
}

// Links three things by position: the column number, the record B column in the catalogue's filing
// code, and the column's place in the shipped definition. Inserting or moving a front-page column
// shifts all those after it and makes this test fail. Number 28 is not in the list, so nothing is
// asserted about it.
TEST_F(DefinizioniIva, IlFrontespizioDaAlRecordBLeColonneNellOrdineDelTracciato) {
    // Front-page column n (counted from 1) -> first record-B column it fills.
    const std::vector<std::pair<int, int>> tracciato = {
        {5, 209},   {6, 210},   {7, 1431},  {8, 1447},  {9, 1457},  {10, 1678}, {11, 1449},
        {12, 1661}, {13, 1670}, {14, 1669}, {15, 439},  {16, 91},   {17, 93},   {18, 1724},
        {19, 1746}, {20, 1745}, {21, 1720}, {22, 1800}, {23, 1755}, {24, 1771}, {25, 1782},
        {26, 1719}, {27, 1799}, {29, 448},  {30, 447},  {31, 1754}, {32, 1798}, {33, 450},
        {34, 451},  {35, 467},  {36, 468},  {37, 469},  {38, 485},  {39, 486},  {40, 487},
        {41, 503},  {42, 504},  {43, 505},  {44, 521},  {45, 522},  {46, 523},  {47, 539}};
    const TCatalogoLetto cat = LeggiCatalogo(QStringLiteral("iva-2025-frontespizio.res.tsv"));
    // The loop indexes up to 46 with operator[], which does not check its bounds, so the size is
    // settled first.
    ASSERT_GE(cat.Righe.size(), 47u);
    const TResInfo* res = GetResInfo(3, 0);
    ASSERT_NE(res, nullptr);
    for (const auto& [n, colonnaB] : tracciato) {
        SCOPED_TRACE(n);
        // Positions count from 1 and the vector from 0: column 7 is read from Righe[6] and must
        // carry the code B:1431.
        EXPECT_EQ(cat.Righe[size_t(n - 1)].CodiceTelematico, QStringLiteral("B:%1").arg(colonnaB));
        // The shipped definition keeps the catalogue's order.
        EXPECT_EQ(res->GetSection(n), cat.Righe[size_t(n - 1)].Colonna);
    }
    // The first four are the key and the taxpayer's names.
    EXPECT_EQ(res->GetSection(1), QStringLiteral("key1"));
    // Names checked independently of the catalogue: had catalogue and definition been reordered
    // together, the comparison between them would still pass.
    EXPECT_EQ(res->GetSection(7), QStringLiteral("cfrapprleg"));
    EXPECT_EQ(res->GetSection(18), QStringLiteral("key4"));
    EXPECT_EQ(res->GetSection(19), QStringLiteral("key5"));
}

// Compares the catalogue's filing codes alone, without looking at the shipped table. No size is
// asserted beforehand because at() throws on a short catalogue, which fails the test.
TEST_F(DefinizioniIva, IlFrontespizioIva26DaAlRecordBLeColonneNellOrdineDelTracciato) {
    const std::vector<std::pair<int, int>> tracciato = {{1, 2},   {2, 91},   {3, 467}, {4, 484},
                                                        {5, 489}, {6, 483},  {7, 466}, {8, 497},
                                                        {9, 249}, {10, 251}, {11, 90}};
    const TCatalogoLetto cat = LeggiCatalogo(QStringLiteral("iva-2025-26-frontespizio.res.tsv"));
    for (const auto& [n, colonnaB] : tracciato)
        EXPECT_EQ(cat.Righe.at(size_t(n - 1)).CodiceTelematico, QStringLiteral("B:%1").arg(colonnaB)) << n;
}

// The lists begin at column 3, after the keys key1 and key2. Item numbers have gaps that columns
// do not: in table 15, column 4 becomes CA001002 and column 5 becomes CA001004, so an item number
// cannot be worked out from the position.
TEST_F(DefinizioniIva, LeListeIva26HannoLeColonneNellOrdineDegliElementi) {
    // Column n of each list -> the item number its value becomes.
    const std::vector<std::tuple<int, QString, std::vector<std::pair<int, const char*>>>> liste = {
        {15,
         "iva-2025-26-ca.res.tsv",
         {{3, "CA001001"}, {4, "CA001002"}, {5, "CA001004"}, {6, "CA001005"}, {7, "CA001006"}}},
        {16,
         "iva-2025-26-ca1.res.tsv",
         {{3, "CA002001"},
          {4, "CA002002"},
          {5, "CA002005"},
          {6, "CA002007"},
          {7, "CA002008"},
          {8, "CA002009"}}},
        {17,
         "iva-2025-26-cb.res.tsv",
         {{3, "CB001001"},
          {4, "CB001002"},
          {5, "CB001005"},
          {6, "CB001007"},
          {7, "CB001008"},
          {8, "CB001009"},
          {9, "CB001010"}}}};
    for (const auto& [id, file, colonne] : liste) {
        const TCatalogoLetto cat = LeggiCatalogo(file);
        const TResInfo* res = GetResInfo(id, 0);
        ASSERT_NE(res, nullptr) << id;
        for (const auto& [n, codice] : colonne) {
            EXPECT_EQ(cat.Righe.at(size_t(n - 1)).CodiceTelematico, QString::fromLatin1(codice))
                << id << " " << n;
            // The shipped table must have the same column at the same position, otherwise a value
            // read by number would be filed under another item.
            EXPECT_EQ(res->GetSection(n), cat.Righe.at(size_t(n - 1)).Colonna) << id << " " << n;
        }
    }
}

// ---------------------------------------------------------------------------
// The quadri of the intercalare: the lists by which a quadro is emptied.

struct TQuadroIntercalare {
    // Two capital letters, the form in which the quadri are listed and in which filing codes
    // begin.
    const char* Quadro;
    std::vector<int> Pagine;                     // the mask sections its flag shows
    std::vector<std::pair<int, int>> Intervalli; // the field ids its unticked flag empties
};

// The order of the entries matters, since it is compared with the order in which the program lists
// the quadri of table 90. Sections 2 to 21 each appear under one quadro; VF has four of them and
// VL has two. Section 1 is under none.
const std::vector<TQuadroIntercalare>& QuadriIntercalare() {
    static const std::vector<TQuadroIntercalare> q = {
        {"VA", {2}, {{200, 245}}},
        {"VB", {3}, {{251, 264}}},
        {"VE", {4}, {{300, 339}}},
        {"VJ", {5}, {{350, 388}}},
        // With the pro-rata section (7), the regime section (8) and the deductible VAT (9).
        {"VF", {6, 7, 8, 9}, {{400, 432}, {802, 814}, {1100, 1123}}},
        {"VH", {10}, {{13000, 13102}, {1328, 1328}, {1324, 1324}, {1341, 1341}, {1325, 1327}}},
        {"VM", {11}, {{1329, 1340}}},
        {"VK", {12}, {{1357, 1378}, {13755, 13755}}},
        {"VN", {13}, {{991370, 991389}}},
        {"VL", {14, 21}, {{5000, 5130}}},
        {"VO", {15}, {{1400, 1441}, {11426, 11437}, {11439, 11439}, {11410, 11410}}},
        {"VC", {16}, {{3200, 3281}}},
        {"VT", {17}, {{6003, 6050}}},
        {"VP", {18}, {{6510, 6548}}},
        {"VQ", {19}, {{7100, 7198}}},
        {"VG", {20}, {{95550, 95600}}}};
    return q;
}

// Compares the program's list of columns per quadro with three other sources: the prefix of the
// filing code, the mask section that holds the field, and the id ranges emptied when a flag is
// unticked. They have to agree, because a column missing from its list would keep its value when
// the quadro is emptied through that list.
TEST_F(DefinizioniIva, OgniQuadroDellIntercalareElencaTuttiESoliISuoiCampi) {
    const TCatalogoLetto cat = LeggiCatalogo(QStringLiteral("iva-2025-intercalare.res.tsv"));
    ASSERT_FALSE(cat.Righe.empty());
    QStringList attesi;
    for (const TQuadroIntercalare& q : QuadriIntercalare())
        attesi << QString::fromLatin1(q.Quadro);
    // Compared as lists, so both the set of quadri and their order count.
    EXPECT_EQ(QuadriDellaTabella(90), attesi);

    // The quadro of each column, from the lists.
    QHash<QString, QString> quadroDellaColonna;
    // Turns the lists round, from column to quadro, for the checks that follow. A column found in
    // two lists is reported at once; otherwise the later insertion would silently replace the
    // earlier one.
    for (const TQuadroIntercalare& q : QuadriIntercalare()) {
        const std::vector<TCampoQuadro> campi = CampiDelQuadro(90, QString::fromLatin1(q.Quadro));
        EXPECT_FALSE(campi.empty()) << q.Quadro;
        for (const TCampoQuadro& c : campi) {
            EXPECT_FALSE(quadroDellaColonna.contains(c.Colonna))
                << c.Colonna.toStdString() << " in due quadri";
            quadroDellaColonna.insert(c.Colonna, QString::fromLatin1(q.Quadro));
            // The id carried by the list entry must be the one the definition gives for the same
            // column.
            EXPECT_EQ(c.IdMask, ReadIntegerRes(90, c.Colonna, QStringLiteral("IdMask"), 0));
        }
        // The code is compared without regard to case.
        EXPECT_EQ(ColonneDelQuadro(90, QString::fromLatin1(q.Quadro).toLower()).size(),
                  qsizetype(campi.size()));
    }
    // Asking for a quadro the table does not have gives an empty list: VX is only a flag in table
    // 90, and VE belongs to table 90 and not to table 3.
    EXPECT_TRUE(ColonneDelQuadro(90, QStringLiteral("VX")).isEmpty());
    EXPECT_TRUE(ColonneDelQuadro(3, QStringLiteral("VE")).isEmpty());

    // Ids of a quadro's range that belong elsewhere: the purchase split of VF27
    // (computed by VF) and the list of the quadri compiled in the module.
    const QSet<int> altrove = {204, 205, 206, 207, 208, 5131};
    for (const TRigaCatalogo& r : cat.Righe) {
        SCOPED_TRACE(r.Colonna.toStdString());
        // An empty string when the column is in no list, so "belongs to no quadro" can be compared
        // like any other value.
        const QString quadro = quadroDellaColonna.value(r.Colonna);
        // A filing code puts the column into the list of its quadro.
        if (!r.CodiceTelematico.isEmpty()) {
            // The first two characters of the code name the quadro: a code starting with VE
            // requires the column to be in the list of VE.
            EXPECT_EQ(quadro, r.CodiceTelematico.left(2));
        }
        // The fields of a quadro's sections are its own; the first section
        // (flags and results of the module) belongs to none.
        if (r.Colonna == QLatin1String("vx")) {
            // The VX box stands at the foot of VL but is the flag of quadro VX.
            EXPECT_TRUE(quadro.isEmpty());
        } else if (r.IdMask > 0 && r.TipoInput > 0) {
            // Stays empty when no quadro claims the section, which is the case for section 1; a
            // field placed there must then be in no list.
            QString perPagina;
            for (const TQuadroIntercalare& q : QuadriIntercalare())
                if (std::find(q.Pagine.begin(), q.Pagine.end(), r.Pagina) != q.Pagine.end())
                    perPagina = QString::fromLatin1(q.Quadro);
            EXPECT_EQ(quadro, perPagina) << "pagina " << r.Pagina;
        } else {
            // A column without a mask id or an input type must be in no list. Joined with the
            // filing-code check above, this means that a filed column must also be placed on the
            // mask.
            EXPECT_TRUE(quadro.isEmpty());
        }
        // What the ranges of the calculation empty is in the list too.
        if (r.IdMask > 0 && !altrove.contains(r.IdMask))
            for (const TQuadroIntercalare& q : QuadriIntercalare())
                for (const auto& [da, a] : q.Intervalli)
                    if (r.IdMask >= da && r.IdMask <= a) {
                        // Ranges of neighbouring quadri lie close together: 1329 to 1340 belong to
                        // VM, while 1328 and 1341 belong to VH. An id must be in the list of the
                        // quadro whose range contains it.
                        EXPECT_EQ(quadro, QString::fromLatin1(q.Quadro)) << r.IdMask;
                    }
    }
    // These four were exempted from the range check, so their owner is asserted here directly.
    for (int id : {205, 206, 207, 208})
        EXPECT_EQ(quadroDellaColonna.value(ColonnePerIdMask(90).value(id)), QStringLiteral("VF")) << id;
}

// Holds two sides together: the columns of VB must stay in the table, where stored rows still have
// them, while neither the catalogue nor the two record D maps may give them a filing code.
TEST_F(DefinizioniIva, IlQuadroVbRestaNellaTabellaMaNonVaNelTelematico) {
    EXPECT_TRUE(IsQuadroAbolito(90, QStringLiteral("VB")));
    EXPECT_TRUE(IsQuadroAbolito(90, QStringLiteral("vb")));
    for (const QString& q : QuadriDellaTabella(90))
        if (q != QLatin1String("VB")) {
            // Every other quadro of the table must still be filed; marking one as abolished by
            // mistake fails here.
            EXPECT_FALSE(IsQuadroAbolito(90, q)) << q.toStdString();
        }
    // The writer reads the operators' codes from these columns of stored rows.
    const QStringList vb = ColonneDelQuadro(90, QStringLiteral("VB"));
    // Builds the names va020001 to va026001, seven columns.
    for (int n = 20; n <= 26; ++n)
        EXPECT_TRUE(vb.contains(QStringLiteral("va0") + QString::number(n) + QStringLiteral("001"))) << n;
    const TCatalogoLetto cat = LeggiCatalogo(QStringLiteral("iva-2025-intercalare.res.tsv"));
    for (const TRigaCatalogo& r : cat.Righe)
        if (vb.contains(r.Colonna)) {
            // Being in the list of VB is enough to forbid a filing code, whatever the name of the
            // column.
            EXPECT_TRUE(r.CodiceTelematico.isEmpty()) << r.Colonna.toStdString();
        }
    for (const char* mappa : {"iva-2025-record-d.DEF", "iva-2025-record-d-no-vh.DEF"}) {
        QFile f(kCartellaDefinizioni + u'/' + QLatin1String(mappa));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << mappa;
        // Map lines begin with their item code, so VB straight after a line break would be an
        // entry of this quadro. VB further along a line is not counted.
        EXPECT_FALSE(f.readAll().contains("\nVB")) << mappa;
    }
}

// ---------------------------------------------------------------------------
// Field maps.

struct TMappaNominata {
    // Without the extension: ".DEF" is added when the file is opened, and the bare name must also
    // appear among the catalogue's "@DEF" directives.
    const char* Mappa;
    int IdRes;
    const char* Catalogo;
    const char* Senza = nullptr; // a quadro whose codes the map leaves out
};

// Table 90 has two maps drawn from one catalogue. The second leaves out the codes of VH, so its
// expected entries are the catalogue's without those starting with VH.
const std::vector<TMappaNominata>& MappeNominate() {
    static const std::vector<TMappaNominata> m = {
        {"iva-2025-VX", 91, "iva-2025-vx.res.tsv"},
        {"iva-2025-record-d-VD", 7, "iva-2025-vd.res.tsv"},
        {"iva-2025-record-d-VS", 10, "iva-2025-prospetto.res.tsv"},
        {"iva-2025-iva74", 14, "iva-2025-74bis.res.tsv"},
        {"iva-2025-record-d", 90, "iva-2025-intercalare.res.tsv"},
        {"iva-2025-record-d-no-vh", 90, "iva-2025-intercalare.res.tsv", "VH"}};
    return m;
}

// Checks a map in both directions. Each line, made of code, column number and format, must lead to
// the column the catalogue gives for that code; then the number of lines must equal the number of
// codes, so none is left out. Because the map names columns by number, a column inserted in the
// table without rebuilding the map is found here.
TEST_F(DefinizioniIva, OgniRigaDellaMappaPortaAllaSuaColonna) {
    const QStringList formati = {"VP", "VN", "NU", "NP", "N1", "N2", "N3",
                                 "PI", "AN", "CB", "DT", "PC", "DA", "CF"};
    for (const TMappaNominata& m : MappeNominate()) {
        SCOPED_TRACE(m.Mappa);
        const TCatalogoLetto cat = LeggiCatalogo(QString::fromLatin1(m.Catalogo));
        EXPECT_TRUE(cat.Mappe.contains(QString::fromLatin1(m.Mappa)));
        // What the map should contain, by code. The "B:" codes are left out because they point to
        // record B, and so are those of the quadro named in Senza.
        QHash<QString, QString> colonnaDelCodice;
        for (const TRigaCatalogo& r : cat.Righe)
            if (!r.CodiceTelematico.isEmpty() && !r.CodiceTelematico.startsWith(QLatin1String("B:")) &&
                !(m.Senza && r.CodiceTelematico.startsWith(QLatin1String(m.Senza))))
                colonnaDelCodice.insert(r.CodiceTelematico, r.Colonna);

        QFile f(kCartellaDefinizioni + u'/' + QString::fromLatin1(m.Mappa) + QStringLiteral(".DEF"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const TResInfo* res = GetResInfo(m.IdRes, 0);
        ASSERT_NE(res, nullptr);
        const QString testo = QString::fromLatin1(f.readAll());
        // The last line must be complete with its line ending, like the others; the empty part
        // this leaves after splitting is dropped by SkipEmptyParts.
        ASSERT_TRUE(testo.endsWith(QLatin1String("\r\n")));
        QSet<QString> codici;
        int righe = 0;
        for (const QString& riga : testo.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            ++righe;
            const QStringList t = riga.split(u'|');
            // Fatal, since the three parts are read by index below.
            ASSERT_EQ(t.size(), 3) << riga.toStdString();
            const QString& codice = t.at(0);
            bool ok = false;
            // toInt gives 0 for text that is not a number, so ok is needed to tell a malformed
            // line from a number that is merely out of range.
            const int n = t.at(1).toInt(&ok);
            ASSERT_TRUE(ok) << riga.toStdString();
            EXPECT_EQ(codice.size(), 8) << riga.toStdString();
            // Besides being an error in itself, a repeated code would spoil the final count, where
            // one duplicate could make up for one missing item.
            EXPECT_FALSE(codici.contains(codice)) << "codice ripetuto " << codice.toStdString();
            codici.insert(codice);
            EXPECT_TRUE(formati.contains(t.at(2))) << riga.toStdString();
            // Section 0 is not a column and the count includes it, so valid numbers run from 1 to
            // SectionCount() - 1. Checking first keeps GetSection within its range.
            ASSERT_TRUE(n >= 1 && n < res->SectionCount()) << riga.toStdString();
            // A code unknown to the catalogue gives an empty name here and so fails the
            // comparison, without a check of its own.
            EXPECT_EQ(res->GetSection(n), colonnaDelCodice.value(codice)) << riga.toStdString();
        }
        EXPECT_EQ(righe, colonnaDelCodice.size());
    }
}

// Looks only at the first two characters of each line, so it catches a quadro filed through the
// wrong map even if catalogue and map agree with each other. VB is absent from both record D
// lists, and the second list differs from the first only by VH.
TEST_F(DefinizioniIva, LeMappeDeiQuadriUsanoICodiciDelProprioQuadro) {
    const std::vector<std::pair<const char*, QStringList>> prefissi = {
        {"iva-2025-VX", {"VX"}},
        {"iva-2025-record-d-VD", {"VD"}},
        {"iva-2025-record-d-VS", {"VS", "VV", "VW", "VY"}},
        {"iva-2025-record-d",
         {"VA", "VE", "VJ", "VF", "VH", "VM", "VK", "VN", "VL", "VO", "VC", "VT", "VP", "VQ", "VG"}},
        {"iva-2025-record-d-no-vh",
         {"VA", "VE", "VJ", "VF", "VM", "VK", "VN", "VL", "VO", "VC", "VT", "VP", "VQ", "VG"}}};
    for (const auto& [mappa, ammessi] : prefissi) {
        QFile f(kCartellaDefinizioni + u'/' + QString::fromLatin1(mappa) + QStringLiteral(".DEF"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << mappa;
        for (const QString& riga :
             QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            EXPECT_TRUE(ammessi.contains(riga.left(2))) << mappa << ": " << riga.toStdString();
    }
}

// ---------------------------------------------------------------------------
// Form pages: each page map prints items that its field map writes, at
// positions its template's position file places.

// A page prints the items of the maps it names, of the quadri it names.
struct TPaginaNominata {
    const char* Pagina;
    QStringList Mappe;
    QStringList Quadri; // empty: every item of the maps
};

// Follows an item through three files: the field map that writes it, the page map that prints it
// and the position file that gives it a box. The items of the page must be exactly those of its
// maps, after filtering by quadro, and each must name a box that exists.
TEST(PagineIva, OgniVoceDellaPaginaHaLaSuaPosizione) {
    const QString d = QStringLiteral("iva-2025-record-d");
    const std::vector<TPaginaNominata> pagine = {
        {"IVA-2025-vx", {"iva-2025-VX"}, {}},
        {"IVA-2025-vc-vd", {d, "iva-2025-record-d-VD"}, {"VC", "VD"}},
        {"IVA-2025-vs", {"iva-2025-record-d-VS"}, {"VS"}},
        {"IVA-2025-vv-vw-vy-vz", {"iva-2025-record-d-VS"}, {"VV", "VW", "VY", "VZ"}},
        {"IVA-2025-va", {d}, {"VA"}},
        {"IVA-2025-ve", {d}, {"VE"}},
        {"IVA-2025-vf", {d}, {"VF"}},
        {"IVA-2025-vh-vk", {d}, {"VH", "VM", "VK"}},
        {"IVA-2025-vj", {d}, {"VJ"}},
        {"IVA-2025-vl", {d}, {"VL"}},
        {"IVA-2025-vp", {d}, {"VP"}},
        {"IVA-2025-vn-vq", {d}, {"VN", "VQ"}},
        {"IVA-2025-vt", {d}, {"VT"}},
        {"IVA-2025-vo", {d}, {"VO"}},
        {"IVA-2025-vg", {d}, {"VG"}}};
    for (const TPaginaNominata& p : pagine) {
        SCOPED_TRACE(p.Pagina);
        QSet<QString> codiciMappa;
        // Gathers the items of all the page's maps, keeping those whose first two characters are
        // among its quadri. A quadro without items adds nothing: VZ is named for one page, yet the
        // VS map is not allowed any code starting with VZ.
        for (const QString& nomeMappa : p.Mappe) {
            QFile mappa(kCartellaDefinizioni + u'/' + nomeMappa + QStringLiteral(".DEF"));
            ASSERT_TRUE(mappa.open(QIODevice::ReadOnly)) << nomeMappa.toStdString();
            for (const QString& riga :
                 QString::fromLatin1(mappa.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                if (p.Quadri.isEmpty() || p.Quadri.contains(riga.left(2)))
                    codiciMappa.insert(riga.section(u'|', 0, 0));
        }
        // With no items to expect, the comparison at the end would say nothing about the page, so
        // the test stops here.
        ASSERT_FALSE(codiciMappa.isEmpty());

        TMemIniFile dpd(kCartellaDefinizioni + u'/' + QString::fromLatin1(p.Pagina) + QStringLiteral(".DPD"));
        TMemIniFile posizioni(kCartellaDefinizioni + u'/' + QString::fromLatin1(p.Pagina) +
                              QStringLiteral(".ini"));
        QString errore;
        ASSERT_TRUE(dpd.CaricaFile(&errore)) << errore.toStdString();
        ASSERT_TRUE(posizioni.CaricaFile(&errore)) << errore.toStdString();
        ASSERT_TRUE(QFileInfo::exists(dpd.FileName()));
        ASSERT_TRUE(QFileInfo::exists(posizioni.FileName()));

        // Position name (as the engine looks it up: lower case) -> page and box.
        QHash<QString, std::pair<int, QRect>> box;
        const QStringList pagineModello = posizioni.ReadSections();
        ASSERT_FALSE(pagineModello.isEmpty());
        // Each section of the position file is one page of the template. The boxes already taken
        // are kept per page, because boxes on different pages may share the same coordinates.
        for (int n = 0; n < pagineModello.size(); ++n) {
            std::vector<QRect> occupati;
            for (const QString& nome : posizioni.ReadSection(pagineModello.at(n))) {
                const QStringList v = posizioni.ReadString(pagineModello.at(n), nome, QString()).split(u';');
                // The value must have five parts. The first four are left, top, width and height,
                // in the order QRect takes them; the fifth is not examined.
                ASSERT_EQ(v.size(), 5) << nome.toStdString();
                const QRect r(v.at(0).toInt(), v.at(1).toInt(), v.at(2).toInt(), v.at(3).toInt());
                // The whole box has to lie inside an area of 595 by 842, not just its corner.
                EXPECT_TRUE(QRect(0, 0, 595, 842).contains(r)) << nome.toStdString();
                for (const QRect& altro : occupati)
                    EXPECT_FALSE(altro.intersects(r)) << nome.toStdString();
                occupati.push_back(r);
                // Stored in lower case because the item's position name is lowered too before the
                // search; names differing only in case are therefore the same box.
                box.insert(nome.toLower(), {n + 1, r});
            }
        }

        const QStringList voci = dpd.ReadSections();
        ASSERT_FALSE(voci.isEmpty());
        for (const QString& voce : voci) {
            // Reports an item the maps do not have by its own name. The comparison of the two sets
            // after the loop covers the opposite case, a map item the page does not print.
            EXPECT_TRUE(codiciMappa.contains(voce)) << voce.toStdString() << " non è nella mappa";
            // The default of -1 makes a missing key fail, where a default of 0 would let it pass
            // as the expected value.
            EXPECT_EQ(dpd.ReadInteger(voce, QStringLiteral("Tipo Record"), -1), 0) << voce.toStdString();
            EXPECT_EQ(dpd.ReadString(voce, QStringLiteral("Pos Tipo"), QString()), QStringLiteral("D"));
            const int tipo = dpd.ReadInteger(voce, QStringLiteral("Tipo Campo"), -1);
            EXPECT_TRUE(tipo == 0 || tipo == 1 || tipo == 4 || tipo == 7 || tipo == 8) << voce.toStdString();
            const QString nome = dpd.ReadString(voce, QStringLiteral("Nome Campo PDF"), QString());
            EXPECT_TRUE(box.contains(nome.toLower()))
                << voce.toStdString() << ": posizione " << nome.toStdString();
        }
        // Every item of the map is printed.
        EXPECT_EQ(QSet<QString>(voci.cbegin(), voci.cend()), codiciMappa);
    }
}

// The pages read from a work file by position or by code, on templates of
// their own: each item inside the record, a box for every item on the
// template, no two boxes overlapping.
TEST(PagineIva, LePagineDiPosizioniHannoUnRiquadroPerVoce) {
    struct TPagina {
        // Names the ".DPD" file, while Modello names the position file. They are separate because
        // a page map may use a template with another name, as iva-2015-26-ca does with
        // IVA-2015-26-p2.
        const char* Mappa;
        const char* Modello;
        const char* TipoRecord;
    };
    for (const TPagina& p : {TPagina{"IVA-2025-copertina", "IVA-2025-copertina", "B"},
                             TPagina{"IVA-2015-26-p1", "IVA-2015-26-p1", "B"},
                             TPagina{"iva-2015-26-ca", "IVA-2015-26-p2", "C"}}) {
        SCOPED_TRACE(p.Mappa);
        TMemIniFile dpd(kCartellaDefinizioni + u'/' + QString::fromLatin1(p.Mappa) + QStringLiteral(".DPD"));
        TMemIniFile posizioni(kCartellaDefinizioni + u'/' + QString::fromLatin1(p.Modello) +
                              QStringLiteral(".ini"));
        QString errore;
        ASSERT_TRUE(dpd.CaricaFile(&errore)) << errore.toStdString();
        ASSERT_TRUE(posizioni.CaricaFile(&errore)) << errore.toStdString();
        const QStringList pagine = posizioni.ReadSections();
        // These templates have a single page, so one list of occupied boxes is enough and front()
        // below is valid.
        ASSERT_EQ(pagine.size(), 1);
        std::vector<QRect> occupati;
        QSet<QString> nomi;
        for (const QString& nome : posizioni.ReadSection(pagine.front())) {
            const QStringList v = posizioni.ReadString(pagine.front(), nome, QString()).split(u';');
            ASSERT_EQ(v.size(), 5) << nome.toStdString();
            const QRect r(v.at(0).toInt(), v.at(1).toInt(), v.at(2).toInt(), v.at(3).toInt());
            // Narrower than for the other pages: from 60 down, with a height of 760, a box must
            // end by 820. One with top 800 and height 20 still fits, one with height 21 does not.
            EXPECT_TRUE(QRect(0, 60, 595, 760).contains(r)) << nome.toStdString();
            for (const QRect& altro : occupati)
                EXPECT_FALSE(altro.intersects(r)) << nome.toStdString();
            occupati.push_back(r);
            nomi.insert(nome.toLower());
        }
        const QStringList voci = dpd.ReadSections();
        ASSERT_FALSE(voci.isEmpty());
        // Together with the search for each item's box below, the equal counts expose boxes left
        // on the template after their item was removed.
        EXPECT_EQ(voci.size(), nomi.size());
        for (const QString& voce : voci) {
            const int tipoRecord = dpd.ReadInteger(voce, QStringLiteral("Tipo Record"), -1);
            EXPECT_EQ(dpd.ReadString(voce, QStringLiteral("Pos Tipo"), QString()),
                      QString::fromLatin1(p.TipoRecord));
            // Record type 1 marks an item read by position, so its start and length matter. The
            // others must have type 0 and are found by their code, which is the item's name and
            // has eight characters.
            if (tipoRecord == 1) {
                const int inizio = dpd.ReadInteger(voce, QStringLiteral("Pos Start"), 0);
                const int lunghezza = dpd.ReadInteger(voce, QStringLiteral("Pos Len"), 0);
                // Position 1 is excluded, and start plus length may reach 1898 at most. An item at
                // 1897 may be one character long (1898) but not two (1899).
                EXPECT_TRUE(inizio >= 2 && lunghezza >= 1 && inizio + lunghezza <= 1898)
                    << voce.toStdString();
            } else {
                EXPECT_EQ(tipoRecord, 0) << voce.toStdString();
                EXPECT_EQ(voce.size(), 8) << voce.toStdString();
            }
            const int tipo = dpd.ReadInteger(voce, QStringLiteral("Tipo Campo"), -1);
            EXPECT_TRUE(tipo == 0 || tipo == 1 || tipo == 4 || tipo == 7 || tipo == 8) << voce.toStdString();
            EXPECT_TRUE(
                nomi.contains(dpd.ReadString(voce, QStringLiteral("Nome Campo PDF"), QString()).toLower()))
                << voce.toStdString();
        }
    }
}

// ---------------------------------------------------------------------------
// The tree of quadri.

TEST_F(DefinizioniIva, LAlberoDeiQuadriApreLeTabelleDelProgramma) {
    // Turns the tree file into a map from menu code to table and compares it whole with the
    // expected one, so a missing entry, an extra one and a wrong table all fail.
    TMemIniFile ini(kCartellaDefinizioni + QStringLiteral("/IVA-2025-SQ.MSK"));
    QString errore;
    ASSERT_TRUE(ini.CaricaFile(&errore)) << errore.toStdString();
    QHash<int, int> tabellaDelCodice;
    for (const QString& sezione : ini.ReadSections()) {
        // Entries are numbered keys: Name1, Value1, IdRes1 and so on. Every number up to 50 is
        // tried and gaps are passed over, so an entry after a missing number is still read.
        for (int n = 1; n <= 50; ++n) {
            const QString nome = ini.ReadString(sezione, QStringLiteral("Name%1").arg(n), QString());
            if (nome.isEmpty()) continue;
            // An entry with a name must also have a description.
            EXPECT_FALSE(ini.ReadString(sezione, QStringLiteral("Descr%1").arg(n), QString()).isEmpty());
            tabellaDelCodice.insert(ini.ReadInteger(sezione, QStringLiteral("Value%1").arg(n), 0),
                                    ini.ReadInteger(sezione, QStringLiteral("IdRes%1").arg(n), 0));
        }
    }
    // 218-221: the IVA 26 front page and its sections CA, CA1 and CB.
    const QHash<int, int> attese = {{202, 3}, {203, 90}, {204, 91}, {208, 10}, {210, 14},
                                    {213, 7}, {218, 18}, {219, 15}, {220, 16}, {221, 17}};
    EXPECT_EQ(tabellaDelCodice, attese);
    for (auto it = attese.cbegin(); it != attese.cend(); ++it)
        EXPECT_TRUE(EsisteIdRes(it.value())) << it.key();
}

// ---------------------------------------------------------------------------
// Rows whose filing code or format we chose are marked, and only in the
// catalogue: the shipped definitions carry no trace of the mark.

TEST(CatalogoIva, LeRigheScelteSonoSegnateSoloNelCatalogo) {
    // Counts the marked rows over all the catalogues before looking at the shipped files.
    int segnate = 0;
    for (const QFileInfo& fi : QDir(kCartellaDefinizioni + QStringLiteral("/catalogo"))
                                   .entryInfoList({QStringLiteral("iva-2025-*.tsv")}, QDir::Files)) {
        const TCatalogoLetto cat = LeggiCatalogo(fi.fileName());
        for (const TRigaCatalogo& r : cat.Righe)
            if (r.Altro.contains(QLatin1String("Scelta=1"))) ++segnate;
    }
    // Without at least one marked row, the absence of marks in the shipped files would prove
    // nothing.
    EXPECT_GT(segnate, 0);
    for (const QFileInfo& fi :
         QDir(kCartellaDefinizioni)
             .entryInfoList({QStringLiteral("*.res"), QStringLiteral("*.DEF")}, QDir::Files)) {
        QFile f(fi.absoluteFilePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Searched as raw bytes, so no section or line structure has to be understood and a mark
        // is found wherever it stands, comments included.
        const QByteArray b = f.readAll();
        EXPECT_FALSE(b.contains("Scelta=")) << fi.fileName().toStdString();
        EXPECT_FALSE(b.contains("Formato=")) << fi.fileName().toStdString();
    }
}

// A mask id is a promise that the field is shown, so it needs a section to stand in and a label.
// The rule is applied to the catalogues of both the VAT and the F24 tables.
TEST(CatalogoIva, OgniCampoConIdMaskHaPaginaEdEtichetta) {
    for (const QFileInfo& fi :
         QDir(kCartellaDefinizioni + QStringLiteral("/catalogo"))
             .entryInfoList({QStringLiteral("iva-2025-*.res.tsv"), QStringLiteral("f24-v12-*.res.tsv")},
                            QDir::Files)) {
        const TCatalogoLetto cat = LeggiCatalogo(fi.fileName());
        for (const TRigaCatalogo& r : cat.Righe) {
            // Columns without a place on a mask, such as those used only internally, need neither
            // section nor label.
            if (r.IdMask <= 0) continue;
            // Sections count from 1; an empty or unreadable cell was read as 0 and fails here.
            EXPECT_GE(r.Pagina, 1) << fi.fileName().toStdString() << ": " << r.Colonna.toStdString();
            EXPECT_FALSE(r.Etichetta.isEmpty())
                << fi.fileName().toStdString() << ": " << r.Colonna.toStdString();
        }
    }
}

} // namespace
