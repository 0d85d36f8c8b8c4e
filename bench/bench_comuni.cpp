// Look-ups in the shipped municipalities table (about 20,000 periods of
// validity): by cadastral code at a date and by name at a date, against
// their floor, the same answers from plain hash tables built beforehand
// (code to periods, name key to periods), checked equal to the program's
// before the timing. Program and floor alternate, best of three; the ratio
// is the program's time over the floor's.
//
//   bench_comuni

#include "taxpayers/LibComuni.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kGiri = 200000;
const QStringList kCodici{QStringLiteral("H501"), QStringLiteral("D704"), QStringLiteral("A001"),
                          QStringLiteral("D005"), QStringLiteral("Z110"), QStringLiteral("L219")};
const QStringList kNomi{QStringLiteral("Roma"),        QStringLiteral("Forlì"),
                        QStringLiteral("Abano Terme"), QStringLiteral("Corigliano Calabro"),
                        QStringLiteral("Francia"),     QStringLiteral("Torino")};
const QDate kData(1975, 6, 15);
// Where the answers go, so that the compiler keeps the look-ups.
volatile quintptr g_pozzo = 0;

// Of two periods of one code, the later: an open one, else the one ending last.
bool PiuRecente(const TComune& a, const TComune& b) {
    if (!a.Fine.isValid()) return b.Fine.isValid();
    return b.Fine.isValid() && a.Fine > b.Fine;
}

// The same answers as the table's: by code the period valid at the date,
// else the latest one; by name the periods valid at the date, one per code,
// the latest when a code has several.
struct TPavimento {
    QHash<QString, std::vector<const TComune*>> PerCodice;
    QHash<QString, std::vector<const TComune*>> PerNome;

    explicit TPavimento(const TTabellaComuni& t) {
        for (const TComune& c : t.Righe()) {
            PerCodice[c.CodiceCatastale].push_back(&c);
            PerNome[ChiaveNomeComune(c.Denominazione)].push_back(&c);
            if (!c.AltraDenominazione.isEmpty())
                PerNome[ChiaveNomeComune(c.AltraDenominazione)].push_back(&c);
        }
    }
    const TComune* Codice(const QString& codice) const {
        const auto it = PerCodice.constFind(codice.trimmed().toUpper());
        if (it == PerCodice.cend()) return nullptr;
        for (const TComune* c : *it)
            if (c->ValidoAl(kData)) return c;
        const TComune* ultimo = it->front();
        for (const TComune* c : *it)
            if (PiuRecente(*c, *ultimo)) ultimo = c;
        return ultimo;
    }
    std::vector<const TComune*> Nome(const QString& nome) const {
        std::vector<const TComune*> trovati;
        const auto it = PerNome.constFind(ChiaveNomeComune(nome));
        if (it == PerNome.cend()) return trovati;
        for (const TComune* c : *it) {
            if (!c->ValidoAl(kData)) continue;
            auto stesso = std::find_if(trovati.begin(), trovati.end(), [&](const TComune* t) {
                return t->CodiceCatastale == c->CodiceCatastale;
            });
            if (stesso == trovati.end())
                trovati.push_back(c);
            else if (PiuRecente(*c, **stesso))
                *stesso = c;
        }
        return trovati;
    }
};

template <typename F> double Tempo(F&& f) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kGiri; ++i)
        f(i);
    return double(t.nsecsElapsed()) / kGiri;
}

void Confronto(const char* cosa, const std::function<void(int)>& programma,
               const std::function<void(int)>& pavimento) {
    programma(0);
    pavimento(0);
    double tP = 1e30, tF = 1e30;
    for (int giro = 0; giro < 3; ++giro) {
        tP = std::min(tP, Tempo(programma));
        tF = std::min(tF, Tempo(pavimento));
    }
    std::printf("%-28s programma %8.1f ns; pavimento (tabelle hash) %8.1f ns; rapporto %.2f\n", cosa, tP, tF,
                tP / tF);
    std::fflush(stdout);
}

} // namespace

int main() {
    const TTabellaComuni& t = TTabellaComuni::Spedita();
    const TPavimento p(t);
    std::printf("tabella dei comuni: %zu periodi\n", t.Righe().size());
    // A floor that answered otherwise would not be doing the same work.
    for (const QString& codice : kCodici)
        if (t.PerCodice(codice, kData) != p.Codice(codice)) {
            std::fprintf(stderr, "risposte diverse per il codice %s\n", qPrintable(codice));
            return 1;
        }
    for (const QString& nome : kNomi) {
        auto programma = t.PerNome(nome, kData);
        auto pavimento = p.Nome(nome);
        std::sort(programma.begin(), programma.end());
        std::sort(pavimento.begin(), pavimento.end());
        if (programma != pavimento || programma.empty()) {
            std::fprintf(stderr, "risposte diverse per il nome %s\n", qPrintable(nome));
            return 1;
        }
    }
    Confronto(
        "per codice alla data",
        [&](int i) { g_pozzo = quintptr(t.PerCodice(kCodici[i % kCodici.size()], kData)); },
        [&](int i) { g_pozzo = quintptr(p.Codice(kCodici[i % kCodici.size()])); });
    Confronto(
        "per nome alla data", [&](int i) { g_pozzo = t.PerNome(kNomi[i % kNomi.size()], kData).size(); },
        [&](int i) { g_pozzo = p.Nome(kNomi[i % kNomi.size()]).size(); });
    return 0;
}
