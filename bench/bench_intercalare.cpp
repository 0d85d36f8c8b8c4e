// The calculation of the intercalare module (table 90 of the shipped
// definitions, about 790 fields) in two settings, each against its floor:
//
// 1. One field exit on a full module (every quadro ticked, every field of
//    every quadro filled), then on the usual module (VA, VE, VF and VL
//    ticked, the other quadri emptied): the mask's exit handling, the field
//    rules and the whole calculation, on the field model the window shows.
//    Target: under 5 ms. Floor: the same arithmetic (rate lines, totals, pro-rata,
//    deductible VAT, the list of compiled quadri) on a plain hash of values.
// 2. The batch recalculation of 1,000 modules (250 returns of 4 modules) as
//    command 311 runs it for each return, on SQLite and on PostgreSQL: each
//    module loaded, carried in, calculated and saved without a window, on
//    the one mask of the run (its build is timed too).
//    Floor: per return one select of its modules for the context, per module
//    one prepared select of the row (on SQLite on the engine's own
//    statement, as the program reads them), the same arithmetic on the
//    values and, as the program writes, an update of the columns whose value
//    changed and of the three status columns (a prepared update kept for
//    each such set of columns), one transaction per return, on plain
//    QSqlQuery.
//
// The ratio is the program's time over the floor's.
//
//   bench_intercalare [campo|sqlite|postgresql]   (all when none is named)

#include "database/LibDB.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResQuadri.h"
#include "framework/LibResUtils.h"
#include "framework/LibUiPort.h"
#include "masks/LibMaschera.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskObj.h"
#include "masks/LibMaskObjList.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"
#include "taxpayers/LibCreaCodFisc.h"
#include "vat/IvaHandleEvent.h"
#include "vat/intercalare/Intercalare.h"

#include "LetturaRigheBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>

namespace {

constexpr int kRitorni = 250;
constexpr int kModuliPerRitorno = 4;
constexpr int kUscite = 2000;
// Where the floor leaves its sums, so that the compiler keeps their reads.
volatile double g_pozzo = 0;

const std::vector<int> kFlagQuadri = {2101, 2102, 2103, 2113, 2104, 2114, 3114, 2115,
                                      2122, 2116, 2117, 2118, 2120, 2124, 2125, 2123};

bool CaricaDefinizioni() {
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(QStringLiteral(IVA_DEFINIZIONI_DIR)));
    TMessaggiRes messaggi;
    return CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi);
}

// A value for every field of every quadro, as a filled module has them.
void RiempiModulo(TMaschera& m) {
    for (const QString& q : QuadriDellaTabella(90))
        for (const TCampoQuadro& c : CampiDelQuadro(90, q)) {
            TMaskObj* campo = m.MaskObjList().PerIdMask(c.IdMask);
            if (!campo || campo->TipoInput == TIPO_INPUT_NONE) continue;
            if (campo->TipoInput == TIPO_INPUT_CHECKBOX)
                campo->SetAsString(QString());
            else if (TMaskObj::IsImporto(campo->TipoInput))
                campo->SetAsFloat(100 + c.IdMask % 97);
            else if (TMaskObj::IsIntero(campo->TipoInput))
                campo->SetAsInteger(1);
            else if (TMaskObj::IsData(campo->TipoInput))
                campo->SetAsString(QStringLiteral("01/02/2024"));
            else
                campo->SetAsString(QStringLiteral("1"));
        }
    for (int f : kFlagQuadri)
        SetMaskObjAsString(f, QStringLiteral("X"), 0);
    SetMaskObjAsString(202, QStringLiteral("620100"), 0);
}

// ---------------------------------------------------------------------------
// The floor's arithmetic: the rate lines, totals, pro-rata, deductible VAT
// and the list of compiled quadri, on values reached by field id.

struct TValori {
    std::unordered_map<int, double> v;
    double operator()(int id) const {
        auto it = v.find(id);
        return it == v.end() ? 0 : it->second;
    }
    void Set(int id, double x) { v[id] = x; }
};

struct TLinea {
    int Base, Imposta, Decimi;
};
const std::vector<TLinea> kVE = {{300, 301, 20},   {302, 303, 40},    {304, 305, 64},    {3054, 3056, 70},
                                 {306, 307, 73},   {308, 309, 75},    {310, 311, 83},    {312, 313, 85},
                                 {3121, 3132, 88}, {3135, 3136, 100}, {3123, 3134, 123}, {318, 319, 40},
                                 {3319, 3320, 50}, {320, 321, 100},   {5324, 5325, 220}};
const std::vector<TLinea> kVF = {{400, 401, 20},   {402, 403, 40}, {404, 405, 50},  {40622, 40642, 64},
                                 {4066, 4068, 70}, {406, 407, 73}, {408, 409, 75},  {410, 411, 83},
                                 {412, 413, 85},   {414, 415, 88}, {418, 419, 100}, {4191, 4192, 123},
                                 {4197, 4198, 220}};
const std::vector<TLinea> kRegime = {{1103, 1104, 20},    {1105, 1106, 40},   {1107, 1108, 64},
                                     {11082, 11084, 70},  {1109, 1110, 73},   {1111, 1112, 75},
                                     {1113, 1114, 83},    {1115, 1116, 85},   {11161, 11162, 88},
                                     {91161, 91162, 100}, {11163, 41164, 123}};

void Linee(TValori& x, const std::vector<TLinea>& linee, double& basi, double& imposte) {
    basi = imposte = 0;
    for (const TLinea& l : linee) {
        const double t = Arrotonda(1, x(l.Base) * l.Decimi / 1000.0);
        x.Set(l.Imposta, t);
        basi += x(l.Base);
        imposte += t;
    }
}

QString CalcoloPiano(TValori& x) {
    double b = 0, t = 0;
    Linee(x, kVE, b, t);
    x.Set(324, b);
    x.Set(325, t);
    x.Set(327, x(325) + x(326));
    x.Set(4333, x(332) + x(9332) + x(333) + x(3333) + x(3334) + x(3335) + x(3336) + x(3337));
    x.Set(338, x(324) + x(328) + x(329) + x(330) + x(331) + x(9330) + x(4333) + x(334) + x(8336) + x(335) -
                   x(336) - x(337));
    x.Set(339, x(327));
    double vj = 0;
    for (int id = 351; id <= 387; id += 2)
        if (id != 373) vj += x(id);
    x.Set(388, vj);
    Linee(x, kVF, b, t);
    x.Set(421, t);
    if (x(4425) > x(425)) x.Set(425, x(4425));
    x.Set(430, b + x(422) + x(423) + x(424) + x(425) + x(426) + x(5426) + x(427) + x(428) - x(429));
    x.Set(432, x(431) + x(421));
    const double n = x(338) - x(1811) + x(806) + x(1808) + x(1809) + x(1810) - (x(331) - x(1807));
    const double d = x(338) - x(1811) + x(1808) + x(1809) - x(807) - x(808);
    const int p = PercentualeProRata(n, d);
    x.Set(809, p);
    x.Set(814, std::max(0.0, (x(432) + x(810) - x(812)) * p / 100 - x(810) + x(812)));
    Linee(x, kRegime, b, t);
    x.Set(1118, b);
    x.Set(1119, t + x(1117));
    x.Set(1123, x(1119) + x(1120) + x(1121));
    x.Set(1137, x(1133) * 0.5 + x(432) + x(1135));
    for (int c = 0; c < 6; ++c) {
        double s = 0;
        for (int m = 0; m < 12; ++m)
            s += x(3204 + c % 2 + (c / 2) * 26 + 2 * m);
        x.Set(3228 + c % 2 + (c / 2) * 26, s);
    }
    return QStringLiteral("VAVBVCVDVEVNVGVFVJVMVKVLVOVPVQVT");
}

// ---------------------------------------------------------------------------
// 1. One field exit.

// kUscite exits of the field, each after a new value, against the floor's
// arithmetic on the same values (which also zeroes the emptied quadri).
void Uscite(TMaschera& m, TMaskObj& campo, const QString& modulo, const std::vector<int>& svuotati) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kUscite; ++i) {
        campo.SetAsFloat(1000 + i);
        m.MaskObjExit(campo);
    }
    const double programma = double(t.nsecsElapsed()) / 1e6 / kUscite;
    const QString compilati = GetMaskObjAsString(5131, 0);

    TValori x;
    for (const auto& c : m.MaskObjList())
        if (c->IdMask() > 0 && TMaskObj::IsImporto(c->TipoInput)) x.Set(c->IdMask(), c->AsFloat());
    t.restart();
    QString lista;
    for (int i = 0; i < kUscite; ++i) {
        x.Set(5324, 1000 + i);
        for (int id : svuotati)
            x.Set(id, 0);
        lista = CalcoloPiano(x);
    }
    const double pavimento = double(t.nsecsElapsed()) / 1e6 / kUscite;
    std::printf("uscita dal campo di un modulo %s (%d campi, quadri %s): %.3f ms per uscita\n",
                qPrintable(modulo), m.MaskObjList().Count(), qPrintable(compilati), programma);
    std::printf("pavimento (stessa aritmetica su una tabella hash di valori): %.4f ms; rapporto %.1f\n",
                pavimento, programma / pavimento);
    std::printf("obiettivo < 5 ms: %s\n", programma < 5 ? "raggiunto" : "NON raggiunto");
    std::fflush(stdout);
}

void UsciteDiCampo() {
    if (!CaricaDefinizioni()) {
        std::fprintf(stderr, "definizioni non caricate\n");
        return;
    }
    PrgConf.CurrDich.CodFiscEsteso = QStringLiteral("01234567897");
    QElapsedTimer costruzione;
    costruzione.start();
    for (int i = 0; i < 10; ++i) {
        TMaschera prova;
        prova.CostruisciModello(90);
    }
    std::printf("costruzione del modello della maschera: %.2f ms\n",
                double(costruzione.nsecsElapsed()) / 1e7);
    TMaschera m;
    m.SetTipoQuadro(tqElementi);
    m.CurrIdRes = 90;
    m.CurrNomeTabella = GetNomeTabellaRes(90, 0);
    m.CostruisciModello(90);
    m.HandleEvent = HandleEventIntercalare;
    TMascheraCorrente corrente(&m);
    m.SetTestoSelezione(QStringLiteral("1"));
    m.CurrKey2 = 1;
    RiempiModulo(m);
    TMaskObj* campo = m.MaskObjList().PerIdMask(5324);
    // Warm-up: the emptying plan of the mask is made once.
    m.MaskObjExit(*campo);
    Uscite(m, *campo, QStringLiteral("pieno"), {});

    // The usual module: VA, VE, VF and VL only; every other quadro keeps
    // being emptied at each exit.
    QStringList tolti;
    for (const QString& q : QuadriDellaTabella(90))
        if (q != QLatin1String("VA") && q != QLatin1String("VE") && q != QLatin1String("VF") &&
            q != QLatin1String("VL"))
            tolti << q;
    for (int f : kFlagQuadri)
        if (f != 2101 && f != 2103 && f != 2104 && f != 2116) SetMaskObjAsString(f, QString(), 0);
    std::vector<int> svuotati;
    for (const QString& q : tolti)
        for (const TCampoQuadro& c : CampiDelQuadro(90, q))
            if (c.IdMask > 0) svuotati.push_back(c.IdMask);
    Uscite(m, *campo, QStringLiteral("con VA, VE, VF e VL"), svuotati);
    LiberaResInfoList();
}

// ---------------------------------------------------------------------------
// 2. The batch recalculation.

QString Chiave(int r) {
    return QStringLiteral("%1").arg(10000000000LL + r * 7, 11, 10, QLatin1Char('0'));
}

// The columns of table 90 with their field ids (0 for none), in column order.
std::vector<std::pair<QString, int>> ColonneModulo() {
    std::vector<std::pair<QString, int>> c;
    const TResInfo* res = GetResInfo(90, 0);
    for (const QString& s : res->Sections())
        if (s.compare(QStringLiteral("globale"), Qt::CaseInsensitive) != 0)
            c.emplace_back(s.toLower(), res->MemIniFile().ReadInteger(s, QStringLiteral("IdMask"), 0));
    return c;
}

bool PreparaArchivio(bool postgres, const QTemporaryDir& cartella) {
    TDBParams params;
    QString errore;
    if (!CreaDatabaseNuovo(postgres, cartella, QStringLiteral("bench_intercalare"), params, errore)) {
        std::fprintf(stderr, "%s\n", qPrintable(errore));
        return false;
    }
    TOpzioniCreaTabella opzioni;
    opzioni.GeneraMessaggio = false;
    for (int id : {0, 500, 3, 90})
        if (!CreaTabella(id, opzioni)) return false;
    // A module with its quadri ticked and amounts in its operations.
    QStringList nomi, segni;
    QVariantList modello;
    for (const auto& [nome, id] : ColonneModulo()) {
        if (nome == QLatin1String("key1") || nome == QLatin1String("key2")) continue;
        const QString tipo = ReadStringRes(90, nome, QStringLiteral("TipoCampo"), QString());
        QVariant v;
        if (std::find(kFlagQuadri.begin(), kFlagQuadri.end(), id) != kFlagQuadri.end())
            v = QStringLiteral("X");
        else if (tipo == QLatin1String("N") && id > 0)
            v = double(100 + id % 97);
        else if (nome == QLatin1String("va002001"))
            v = QStringLiteral("620100");
        else
            continue;
        nomi << nome;
        segni << QStringLiteral("?");
        modello << v;
    }
    TTransazione t;
    if (!t.Aperta()) return false;
    try {
        for (int r = 1; r <= kRitorni; ++r) {
            const QString k = Chiave(r);
            UniDB->EseguiPreparata(QStringLiteral("insert into ") + GetNomeTabellaRes(0, 0) +
                                       QStringLiteral(" (key1, cogn_rag_s) values (?, ?)"),
                                   {k, QStringLiteral("DITTA %1").arg(r)});
            UniDB->EseguiPreparata(QStringLiteral("insert into ") + GetNomeTabellaRes(500, 0) +
                                       QStringLiteral(" (key1, liquidaz, cod_att_) values (?, ?, ?)"),
                                   {k, QStringLiteral("T"), QStringLiteral("620100")});
            UniDB->EseguiPreparata(QStringLiteral("insert into ") + GetNomeTabellaRes(3, 0) +
                                       QStringLiteral(" (key1, cognome) values (?, ?)"),
                                   {k, QStringLiteral("DITTA %1").arg(r)});
            for (int e = 1; e <= kModuliPerRitorno; ++e) {
                QVariantList valori{k, e};
                valori << modello;
                UniDB->EseguiPreparata(QStringLiteral("insert into %1 (key1, key2, %2) values (?, ?, %3)")
                                           .arg(GetNomeTabellaRes(90, 0), nomi.join(u','), segni.join(u',')),
                                       valori);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "inserimento: %s\n", e.what());
        return false;
    }
    return t.Consolida();
}

double Programma() {
    QElapsedTimer t;
    t.start();
    TSessioneRicalcoloIntercalare sessione;
    for (int r = 1; r <= kRitorni; ++r)
        RicalcoloIntercalareCallback(Chiave(r), false, false);
    return double(t.nsecsElapsed()) / 1e9;
}

double Pavimento() {
    const auto colonne = ColonneModulo();
    const QString tabella = GetNomeTabellaRes(90, 0);
    TLetturaRighe moduli(UniDB->Connessione(),
                         QStringLiteral("select key2, va001001, ve023001, ve025001, vk001002, l8debito, "
                                        "l8credito from %1 where key1 = ?")
                             .arg(tabella));
    QStringList nomi;
    // The amounts are read by their column's kind (the server hands a
    // numeric column as text).
    std::vector<bool> importi;
    for (const auto& c : colonne) {
        nomi << c.first;
        importi.push_back(ReadStringRes(90, c.first, QStringLiteral("TipoCampo"), QString()) ==
                          QLatin1String("N"));
    }
    TLetturaRighe sel(
        UniDB->Connessione(),
        QStringLiteral("select %1 from %2 where key1 = ? and key2 = ?").arg(nomi.join(u','), tabella));
    // One prepared update per set of columns written, kept for the run.
    QHash<QString, std::shared_ptr<QSqlQuery>> aggiornamenti;
    const auto stato = [](const QString& nome) {
        return nome == QLatin1String("newstatus") || nome == QLatin1String("username") ||
               nome == QLatin1String("ultmoddate");
    };
    QElapsedTimer t;
    t.start();
    for (int r = 1; r <= kRitorni; ++r) {
        const QString k = Chiave(r);
        UniDB->Connessione().transaction();
        double somma = 0;
        moduli.Leggi({k}, [&](const QVariantList& riga) {
            somma += riga.value(2).toDouble();
            return true;
        });
        for (int e = 1; e <= kModuliPerRitorno; ++e) {
            // One row is expected: a second one is looked for, as the program does.
            QVariantList valori;
            int righe = 0;
            sel.Leggi({k, e}, [&](const QVariantList& riga) {
                if (++righe == 1) valori = riga;
                return righe < 2;
            });
            if (righe != 1 || valori.size() != qsizetype(colonne.size())) continue;
            TValori x;
            for (size_t c = 0; c < colonne.size(); ++c)
                if (colonne[c].second > 0 && importi[c])
                    x.Set(colonne[c].second, valori[qsizetype(c)].toDouble());
            const QString lista = CalcoloPiano(x);
            std::vector<int> scritte;
            QString chiave;
            for (size_t c = 2; c < colonne.size(); ++c) {
                const int id = colonne[c].second;
                QVariant nuovo = valori[int(c)];
                if (id > 0 && x.v.count(id)) nuovo = x(id);
                if (id == 5131) nuovo = lista;
                if (colonne[c].first == QLatin1String("username")) nuovo = QStringLiteral("bench");
                if (colonne[c].first == QLatin1String("ultmoddate")) nuovo = QStringLiteral("202501011200");
                if (stato(colonne[c].first) || valori[int(c)].isNull() || nuovo != valori[int(c)]) {
                    valori[int(c)] = nuovo;
                    scritte.push_back(int(c));
                    chiave += QString::number(c) + u',';
                }
            }
            std::shared_ptr<QSqlQuery>& upd = aggiornamenti[chiave];
            if (!upd) {
                QStringList assegnazioni;
                for (int c : scritte)
                    assegnazioni << colonne[size_t(c)].first + QStringLiteral(" = ?");
                upd = std::make_shared<QSqlQuery>(UniDB->Connessione());
                upd->prepare(QStringLiteral("update %1 set %2 where key1 = ? and key2 = ?")
                                 .arg(tabella, assegnazioni.join(u',')));
            }
            int b = 0;
            for (int c : scritte)
                upd->bindValue(b++, valori[c]);
            upd->bindValue(b++, k);
            upd->bindValue(b, e);
            if (!upd->exec()) std::fprintf(stderr, "update: %s\n", qPrintable(upd->lastError().text()));
        }
        UniDB->Connessione().commit();
        g_pozzo = somma;
    }
    return double(t.nsecsElapsed()) / 1e9;
}

void Ricalcolo(const char* nome, bool postgres) {
    if (!CaricaDefinizioni()) return;
    QTemporaryDir cartella;
    if (!PreparaArchivio(postgres, cartella)) {
        std::fprintf(stderr, "%s: archivio non preparato\n", nome);
        ChiudiConnessioneSQLServer(UniDB);
        return;
    }
    // Warm-up, then the best of three of each.
    Programma();
    Pavimento();
    double tP = 1e30, tF = 1e30;
    for (int giro = 0; giro < 3; ++giro) {
        tP = std::min(tP, Programma());
        tF = std::min(tF, Pavimento());
    }
    const int moduli = kRitorni * kModuliPerRitorno;
    std::printf("%-10s comando 311 su %d dichiarazioni, %d moduli: %.3f s = %.0f moduli/s\n", nome, kRitorni,
                moduli, tP, moduli / tP);
    std::printf("%-10s pavimento (select e update preparati delle stesse colonne): %.3f s = %.0f "
                "moduli/s; "
                "rapporto %.2f\n",
                nome, tF, moduli / tF, tP / tF);
    std::fflush(stdout);
    ChiudiConnessioneSQLServer(UniDB);
    LiberaResInfoList();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    AzzeraPrgConf();
    // The returns are the front page's, as the program's start-up sets them.
    ImpostaSelettoreIva();
    const QString scelta = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLower() : QString();
    if (scelta.isEmpty() || scelta == QStringLiteral("campo")) UsciteDiCampo();
    if (scelta.isEmpty() || scelta == QStringLiteral("sqlite")) Ricalcolo("SQLite", false);
    if (scelta.isEmpty() || scelta == QStringLiteral("postgresql")) Ricalcolo("PostgreSQL", true);
    TServerPostgresTest::Istanza().Ferma();
    return 0;
}
