// The mask interface on a mask of 1,000 fields without a window: 100,000
// reads and writes by IdMask (half amounts, half texts, ids spread over the
// whole mask), against the floor of the same reads and writes on field
// pointers held by the caller, with no look-up at all. Target: at least 5
// million calls a second through the interface.

#include "masks/LibMaskInterfaccia.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <random>

namespace {

constexpr int kCampi = 1000;
constexpr int kPagine = 21;
constexpr int kChiamate = 100000;
constexpr int kIdBase = 1000;

// Amounts at even positions, texts at odd ones; each field on a line of its own.
std::vector<TResInfoData> Colonne() {
    std::vector<TResInfoData> colonne(kCampi + 1);
    colonne[0].Section = colonne[0].NomeCampo = QStringLiteral("key1");
    for (int i = 0; i <= kCampi; ++i)
        colonne[size_t(i)].Posizione = i + 1;
    for (int i = 1; i <= kCampi; ++i) {
        TResInfoData& d = colonne[size_t(i)];
        const bool importo = i % 2 == 0;
        d.Section = d.NomeCampo = QStringLiteral("f%1").arg(i);
        d.IdMask = kIdBase + i;
        d.TipoInput = importo ? TIPO_INPUT_DOUBLE_0_MAX_ARR : TIPO_INPUT_STRINGA;
        d.TipoCampo = importo ? u'N' : u'A';
        d.LenCampo = 16;
    }
    return colonne;
}

QString Layout() {
    QString t;
    for (int p = 0; p < kPagine; ++p) {
        t += QStringLiteral("[Pagina %1]\n###\n").arg(p + 1);
        const int primo = p * kCampi / kPagine;
        const int ultimo = (p + 1) * kCampi / kPagine;
        for (int i = primo; i < ultimo; ++i)
            t += QStringLiteral("Valore:\n");
    }
    return t;
}

template <class F> double Secondi(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    TMaschera maschera;
    maschera.CostruisciModello(Colonne(), Layout(), QStringLiteral("bench.msk"));
    TMascheraCorrente corrente(&maschera);
    int collocati = 0;
    for (const auto& campo : maschera.MaskObjList())
        if (campo->TipoInput != TIPO_INPUT_NONE) ++collocati;
    if (collocati != kCampi) {
        std::fprintf(stderr, "campi collocati %d su %d\n", collocati, kCampi);
        return 1;
    }

    std::mt19937 gen(42);
    std::uniform_int_distribution<int> dist(1, kCampi);
    std::vector<int> ids(kChiamate);
    for (int& id : ids)
        id = kIdBase + dist(gen);
    std::vector<TMaskObj*> campi(kChiamate);
    for (int i = 0; i < kChiamate; ++i)
        campi[size_t(i)] = maschera.MaskObjList().PerIdMask(ids[size_t(i)]);
    const QString testo = QStringLiteral("ROSSI");

    double somma = 0;
    qsizetype lunghezze = 0;
    // Each call pair is a write then a read of one field: 2 calls per id.
    const auto interfaccia = [&] {
        for (int i = 0; i < kChiamate / 2; ++i) {
            const int id = ids[size_t(i)];
            if ((id & 1) == 0) {
                SetMaskObjAsFloat(id, i, 0);
                somma += GetMaskObjAsFloat(id, 0);
            } else {
                SetMaskObjAsString(id, testo, 0);
                lunghezze += GetMaskObjAsString(id, 0).size();
            }
        }
    };
    const auto pavimento = [&] {
        for (int i = 0; i < kChiamate / 2; ++i) {
            TMaskObj* c = campi[size_t(i)];
            if ((ids[size_t(i)] & 1) == 0) {
                c->SetAsFloat(i);
                somma += c->AsFloat();
            } else {
                c->SetAsString(testo);
                lunghezze += c->AsString().size();
            }
        }
    };
    // Warm-up, then the best of five runs of each.
    interfaccia();
    pavimento();
    double tI = 1e9, tP = 1e9;
    for (int r = 0; r < 5; ++r) {
        tI = std::min(tI, Secondi(interfaccia));
        tP = std::min(tP, Secondi(pavimento));
    }
    const double chiamateI = kChiamate / tI;
    const double chiamateP = kChiamate / tP;
    std::printf("interfaccia per IdMask: %d chiamate in %.3f ms = %.2f milioni/s\n", kChiamate, tI * 1e3,
                chiamateI / 1e6);
    std::printf("pavimento (puntatori ai campi, nessuna ricerca): %.3f ms = %.2f milioni/s\n", tP * 1e3,
                chiamateP / 1e6);
    std::printf("rapporto interfaccia/pavimento: %.2f\n", tI / tP);
    // Where the time goes: the look-up alone, reads alone, writes alone.
    qsizetype trovati = 0;
    const double tL = Secondi([&] {
                          for (int r = 0; r < 10; ++r)
                              for (int i = 0; i < kChiamate; ++i)
                                  trovati += GetMaskObj(ids[size_t(i)], 0) != nullptr;
                      }) /
                      10;
    const double tG = Secondi([&] {
        for (int i = 0; i < kChiamate; ++i)
            somma += GetMaskObjAsFloat(ids[size_t(i)], 0);
    });
    const double tS = Secondi([&] {
        for (int i = 0; i < kChiamate; ++i)
            SetMaskObjAsFloat(ids[size_t(i)], i, 0);
    });
    // Texts only: the conversions are the least there.
    const double tT = Secondi([&] {
        for (int i = 0; i < kChiamate / 2; ++i) {
            const int id = ids[size_t(i)] - 1 + (ids[size_t(i)] & 1);
            SetMaskObjAsString(id, testo, 0);
            lunghezze += GetMaskObjAsString(id, 0).size();
        }
    });
    std::vector<TMaskObj*> campiTesto(kChiamate / 2);
    for (int i = 0; i < kChiamate / 2; ++i)
        campiTesto[size_t(i)] = maschera.MaskObjList().PerIdMask(ids[size_t(i)] - 1 + (ids[size_t(i)] & 1));
    const double tTP = Secondi([&] {
        for (int i = 0; i < kChiamate / 2; ++i) {
            TMaskObj* c = campiTesto[size_t(i)];
            c->SetAsString(testo);
            lunghezze += c->AsString().size();
        }
    });
    std::printf("solo testi: %.2f milioni/s (pavimento %.2f milioni/s, rapporto %.2f)\n",
                kChiamate / tT / 1e6, kChiamate / tTP / 1e6, tT / tTP);
    std::printf("solo ricerca per IdMask (GetMaskObj): %.2f milioni/s\n", kChiamate / tL / 1e6);
    std::printf("solo letture (GetMaskObjAsFloat): %.2f milioni/s; solo scritture (SetMaskObjAsFloat): %.2f "
                "milioni/s\n",
                kChiamate / tG / 1e6, kChiamate / tS / 1e6);
    std::printf("obiettivo >= 5 milioni/s: %s (controllo %g %lld)\n",
                chiamateI >= 5e6 ? "raggiunto" : "NON raggiunto", somma,
                static_cast<long long>(lunghezze + trovati));
    return 0;
}
