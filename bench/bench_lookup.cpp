// The search of a registry code while it is typed, on a registry of 50,000
// taxpayers in SQLite (a file in a temporary folder), offscreen.
//
// Entering the field reads the codes and names once; the floor is the same
// select read with a plain QSqlQuery into a list of strings. Each key typed
// is then a search for the first code that begins with the typed text; the
// floor is the plainest search, a pass over the codes in memory. The ratio
// is the program's time over the floor's; each figure is the best of three.

#include "database/LibDB.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUiPort.h"
#include "masks/LibMaskBuilder.h"
#include "masks/LibMaskLookup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kContribuenti = 50000;
constexpr int kRicerche = 10000;

QString Codice(int i) {
    // Codes spread over the alphabet, as surnames are.
    const QChar a(u'A' + (i * 7) % 26);
    const QChar b(u'A' + (i / 26) % 26);
    return QString(a) + b + QStringLiteral("X%1").arg(i, 13, 10, QLatin1Char('0'));
}

double Migliore(const std::function<void()>& op) {
    double migliore = 1e30;
    for (int giro = 0; giro < 3; ++giro) {
        QElapsedTimer t;
        t.start();
        op();
        migliore = std::min(migliore, double(t.nsecsElapsed()) / 1e9);
    }
    return migliore;
}

void Riga(const char* cosa, double tempo, double pavimento, int volte) {
    std::printf("%-46s %10.2f us %10.2f us %7.2fx   (%d volte: %.4f s / %.4f s)\n", cosa, tempo / volte * 1e6,
                pavimento / volte * 1e6, tempo / pavimento, volte, tempo, pavimento);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    QTemporaryDir cartella;
    TDBParams params;
    params.Motore = QStringLiteral("SQLITE");
    params.Cartella = cartella.path();
    params.Database = QStringLiteral("bench");
    UniDB = CreaConnessioneSQLServer(params);
    if (!UniDB || !CreaDatabase(params.Database) || !ConnettiDatabase(params.Database)) {
        std::fprintf(stderr, "database non disponibile\n");
        return 1;
    }
    UniDB->EseguiDiretto(QStringLiteral("create table anagr_lookup (key1 varchar(16), part_iva varchar(11), "
                                        "cogn_rag_s varchar(60), nome varchar(30))"));
    {
        TTransazione t;
        QSqlQuery ins(UniDB->Connessione());
        ins.prepare(QStringLiteral("insert into anagr_lookup values (?, ?, ?, ?)"));
        for (int i = 0; i < kContribuenti; ++i) {
            ins.bindValue(0, Codice(i));
            ins.bindValue(1, QString());
            ins.bindValue(2, QStringLiteral("COGNOME %1").arg(i));
            ins.bindValue(3, QStringLiteral("NOME %1").arg(i));
            ins.exec();
        }
        t.Consolida();
    }
    PrgConf.LookupAU.NomeTabella = QStringLiteral("anagr_lookup");

    TResInfoData chiave;
    chiave.Section = chiave.NomeCampo = QStringLiteral("key1");
    TResInfoData codice;
    codice.Section = codice.NomeCampo = QStringLiteral("codice");
    codice.TipoInput = 100;
    codice.IdMask = 301;
    codice.LenCampo = 16;
    TMaskPagine pagine;
    BuildMaskPagine(pagine, {chiave, codice}, QStringLiteral("[Pagina 1]\n###\nCodice:\n"),
                    QStringLiteral("lookup.msk"), QString(), 700);
    TMaskObj& campo = *pagine.Modello.Campi.PerNomeCampo(QStringLiteral("codice"));
    auto* edit = pagine.Pannelli[0]->findChild<QLineEdit*>(QStringLiteral("codice"));

    std::printf("%-46s %13s %13s %8s\n", "operazione", "programma", "pavimento", "rapporto");
    QStringList codici;
    const double caricamento = Migliore([&] { CreateLookup(campo); });
    const double caricamentoPavimento = Migliore([&] {
        codici.clear();
        QSqlQuery q(UniDB->Connessione());
        q.exec(QStringLiteral("select key1, cogn_rag_s, nome from anagr_lookup"));
        while (q.next())
            codici << q.value(0).toString() << q.value(1).toString() << q.value(2).toString();
    });
    Riga("ingresso nel campo: lettura dei codici", caricamento, caricamentoPavimento, 1);

    // Searches of texts two to four characters long, typed at the end.
    QStringList testi;
    for (int i = 0; i < kRicerche; ++i)
        testi << Codice((i * 7919) % kContribuenti).left(2 + i % 3);
    CreateLookup(campo);
    int trovati = 0;
    const double ricerca = Migliore([&] {
        trovati = 0;
        for (const QString& t : testi) {
            // The text typed so far, as the field and its editor hold it.
            campo.ImpostaTestoDigitato(t.left(t.size() - 1));
            edit->setText(campo.AsString());
            edit->end(false);
            LookupKeyPress(campo, t.back());
            trovati += CompletamentoLookup(campo).isEmpty() ? 0 : 1;
        }
    });
    QStringList soloCodici;
    for (qsizetype i = 0; i < codici.size(); i += 3)
        soloCodici << codici.at(i);
    int trovatiPavimento = 0;
    const double ricercaPavimento = Migliore([&] {
        trovatiPavimento = 0;
        for (const QString& t : testi) {
            for (const QString& c : soloCodici)
                if (c.startsWith(t, Qt::CaseInsensitive)) {
                    ++trovatiPavimento;
                    break;
                }
        }
    });
    Riga("tasto digitato: ricerca del codice", ricerca, ricercaPavimento, kRicerche);
    std::printf("trovati %d / %d\n", trovati, trovatiPavimento);
    DestroyLookup(campo);
    ChiudiConnessioneSQLServer(UniDB);
    return 0;
}
