// Recalculating and saving 1,000 modules (the elements of one taxpayer) of a
// table as wide as the largest quadro, 1,000 value columns, without a
// window: each element loaded into the field model, a calculation of a few
// fields run by the callback through the mask interface, the row written
// back; the elements of the taxpayer's quadro form one transaction. Beside
// it, the floor: the same rows read with one prepared select each (on
// SQLite on the engine's own statement, as the program reads them), the same
// calculation on the values, and written back as the program writes them -
// the columns whose value changed and the three status columns, by a
// prepared update kept for each such set of columns - in one transaction,
// on plain QSqlQuery. Targets: at least 500 modules a second on SQLite and 150
// on PostgreSQL. The ratio is the program's time over the floor's.
//
//   bench_ricalcolo [sqlite|postgresql]   (both engines when none is named)

#include "database/LibDB.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "framework/LibUiPort.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskRicalcolo.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"

#include "LetturaRigheBench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr int kModuli = 1000;
constexpr int kCampi = 1000;
constexpr int kIdBase = 1000;
const QString kTabella = QStringLiteral("bench_larga");
const QString kCF = QStringLiteral("RSSMRA80A01H501U");

// Amounts first, then texts: a row of alternating kinds would be padded
// beyond PostgreSQL's page.
bool Importo(int i) {
    return i <= kCampi / 2;
}

// key1, key2, the values f1..f1000, then the status columns.
std::vector<TResInfoData> Colonne() {
    std::vector<TResInfoData> colonne;
    auto aggiungi = [&](const QString& nome, QChar tipoCampo, int tipoInput, int idMask) {
        TResInfoData d;
        d.Section = d.NomeCampo = nome;
        d.Posizione = int(colonne.size()) + 1;
        d.TipoCampo = tipoCampo;
        d.TipoInput = tipoInput;
        d.IdMask = idMask;
        d.LenCampo = 16;
        colonne.push_back(d);
    };
    aggiungi(QStringLiteral("key1"), u'A', TIPO_INPUT_NONE, 0);
    aggiungi(QStringLiteral("key2"), u'S', TIPO_INPUT_NONE, 0);
    for (int i = 1; i <= kCampi; ++i)
        aggiungi(QStringLiteral("f%1").arg(i), Importo(i) ? u'N' : u'A',
                 Importo(i) ? TIPO_INPUT_DOUBLE_0_MAX_ARR : TIPO_INPUT_STRINGA, kIdBase + i);
    aggiungi(QStringLiteral("newstatus"), u'A', TIPO_INPUT_NONE, 0);
    aggiungi(QStringLiteral("username"), u'A', TIPO_INPUT_NONE, 0);
    aggiungi(QStringLiteral("ultmoddate"), u'A', TIPO_INPUT_NONE, 0);
    return colonne;
}

QString Layout() {
    QString t;
    for (int p = 0; p < 20; ++p) {
        t += QStringLiteral("[Pagina %1]\n###\n").arg(p + 1);
        for (int i = p * kCampi / 20; i < (p + 1) * kCampi / 20; ++i)
            t += QStringLiteral("Valore:\n");
    }
    return t;
}

bool Prepara(bool postgres, const QTemporaryDir& cartella) {
    TDBParams params;
    QString errore;
    if (CreaDatabaseNuovo(postgres, cartella, QStringLiteral("bench"), params, errore)) return true;
    std::fprintf(stderr, "%s\n", qPrintable(errore));
    return false;
}

bool Esegui(QSqlQuery& q) {
    if (q.exec()) return true;
    std::fprintf(stderr, "exec: %s\n", qPrintable(q.lastError().text()));
    return false;
}

bool CreaTabellaLarga() {
    QStringList nomi, segni, definizioni;
    for (const TResInfoData& d : Colonne()) {
        nomi << d.NomeCampo;
        segni << QStringLiteral("?");
        definizioni << d.NomeCampo + (d.TipoCampo == u'N'   ? QStringLiteral(" double precision")
                                      : d.TipoCampo == u'S' ? QStringLiteral(" integer")
                                                            : QStringLiteral(" varchar(16)"));
    }
    try {
        UniDB->EseguiDiretto(QStringLiteral("create table bench_larga (%1)").arg(definizioni.join(u',')));
        UniDB->EseguiDiretto(QStringLiteral("create index bench_larga_chiave on bench_larga (key1, key2)"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "create: %s\n", e.what());
        return false;
    }
    TTransazione t;
    QSqlQuery ins(UniDB->Connessione());
    ins.prepare(
        QStringLiteral("insert into bench_larga (%1) values (%2)").arg(nomi.join(u','), segni.join(u',')));
    for (int e = 1; e <= kModuli; ++e) {
        int k = 0;
        ins.bindValue(k++, kCF);
        ins.bindValue(k++, e);
        for (int i = 1; i <= kCampi; ++i)
            ins.bindValue(k++, Importo(i) ? QVariant(double(e + i)) : QVariant(QStringLiteral("T%1").arg(i)));
        for (int s = 0; s < 3; ++s)
            ins.bindValue(k++, QString());
        if (!Esegui(ins)) return false;
    }
    return t.Consolida();
}

// The calculation: a few totals of amounts, written into other amounts.
void CalcoloInterfaccia() {
    double totale = 0;
    for (int i = 2; i <= 40; i += 2)
        totale += GetMaskObjAsFloat(kIdBase + i, 0);
    SetMaskObjAsFloat(kIdBase + 500, totale, 0);
    SetMaskObjAsFloat(kIdBase + 498, totale / 2, 0);
    SetMaskObjAsString(kIdBase + 999, QStringLiteral("CALCOLATO"), 0);
}

double Programma(int& salvati) {
    TMaschera maschera;
    maschera.CostruisciModello(Colonne(), Layout(), QStringLiteral("bench.msk"));
    TMascheraCorrente corrente(&maschera);
    maschera.SetTipoQuadro(tqElementi);
    maschera.CurrNomeTabella = kTabella;
    maschera.CurrIdRes = 700;
    maschera.SetRicalcolo(true);
    maschera.HandleEvent = [](uint32_t msg, int32_t, int32_t, THandleEventParams&) -> int32_t {
        if (msg == MSG_CALCOLO) CalcoloInterfaccia();
        return 0;
    };
    QElapsedTimer t;
    t.start();
    salvati = RicalcolaElementiMaschera(maschera, kCF, {}, QString(), false, nullptr);
    return double(t.nsecsElapsed()) / 1e9;
}

double Pavimento() {
    const std::vector<TResInfoData> colonne = Colonne();
    TLetturaRighe sel(UniDB->Connessione(),
                      QStringLiteral("select * from bench_larga where key1 = ? and key2 = ?"));
    // One prepared update per set of columns written, kept for the run.
    QHash<QString, std::shared_ptr<QSqlQuery>> aggiornamenti;
    const int primaStato = kCampi + 2;
    QElapsedTimer t;
    t.start();
    UniDB->Connessione().transaction();
    for (int e = 1; e <= kModuli; ++e) {
        // One row is expected: a second one is looked for, as the program does.
        QVariantList letti;
        int righe = 0;
        sel.Leggi({kCF, e}, [&](const QVariantList& r) {
            if (++righe == 1) letti = r;
            return righe < 2;
        });
        if (righe != 1 || letti.size() != int(colonne.size())) continue;
        QVariantList valori = letti;
        double totale = 0;
        for (int i = 2; i <= 40; i += 2)
            totale += valori[i + 1].toDouble();
        valori[500 + 1] = totale;
        valori[498 + 1] = totale / 2;
        valori[999 + 1] = QStringLiteral("CALCOLATO");
        valori[kCampi + 2] = QString();
        valori[kCampi + 3] = QStringLiteral("bench");
        valori[kCampi + 4] = QStringLiteral("202501011200");
        std::vector<int> scritte;
        QString chiave;
        for (int c = 2; c < int(colonne.size()); ++c) {
            if (c >= primaStato || letti[c].isNull() || letti[c] != valori[c]) {
                scritte.push_back(c);
                chiave += QString::number(c) + u',';
            }
        }
        std::shared_ptr<QSqlQuery>& upd = aggiornamenti[chiave];
        if (!upd) {
            QStringList assegnazioni;
            for (int c : scritte)
                assegnazioni << colonne[size_t(c)].NomeCampo + QStringLiteral(" = ?");
            upd = std::make_shared<QSqlQuery>(UniDB->Connessione());
            upd->prepare(QStringLiteral("update bench_larga set %1 where key1 = ? and key2 = ?")
                             .arg(assegnazioni.join(u',')));
        }
        int k = 0;
        for (int c : scritte)
            upd->bindValue(k++, valori[c]);
        upd->bindValue(k++, kCF);
        upd->bindValue(k, e);
        Esegui(*upd);
    }
    UniDB->Connessione().commit();
    return double(t.nsecsElapsed()) / 1e9;
}

void Motore(const char* nome, bool postgres, double obiettivo) {
    QTemporaryDir cartella;
    if (!Prepara(postgres, cartella)) {
        std::fprintf(stderr, "%s: connessione fallita\n", nome);
        return;
    }
    if (!CreaTabellaLarga()) {
        std::fprintf(stderr, "%s: tabella non creata\n", nome);
        return;
    }
    // Warm-up, then the best of three of each.
    int salvati = 0;
    Programma(salvati);
    Pavimento();
    double tP = 1e30, tF = 1e30;
    for (int giro = 0; giro < 3; ++giro) {
        tP = std::min(tP, Programma(salvati));
        tF = std::min(tF, Pavimento());
    }
    const double moduli = kModuli / tP;
    std::printf("%-10s ricalcolo e salvataggio di %d moduli da %d colonne: %.3f s = %.0f moduli/s "
                "(salvati %d)\n",
                nome, kModuli, kCampi + 5, tP, moduli, salvati);
    std::printf("%-10s pavimento (select e update preparati delle stesse colonne): %.3f s = %.0f "
                "moduli/s; "
                "rapporto %.2f\n",
                nome, tF, kModuli / tF, tP / tF);
    std::printf("%-10s obiettivo >= %.0f moduli/s: %s\n", nome, obiettivo,
                moduli >= obiettivo ? "raggiunto" : "NON raggiunto");
    std::fflush(stdout);
    ChiudiConnessioneSQLServer(UniDB);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    const QString scelta = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLower() : QString();
    if (scelta.isEmpty() || scelta == QStringLiteral("sqlite")) Motore("SQLite", false, 500);
    if (scelta.isEmpty() || scelta == QStringLiteral("postgresql")) Motore("PostgreSQL", true, 150);
    TServerPostgresTest::Istanza().Ferma();
    return 0;
}
