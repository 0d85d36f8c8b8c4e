// The check of definitions and their layouts: each kind of problem found and
// worded, the shipped definitions without any, a catalogue's generated .res
// and .MSK checked together, and malformed layouts (bytes mutated before
// decoding) never crashing the build or the check.

#include "CampiProva.h"
#include "masks/LibMaskLayout.h"
#include "masks/LibMaskLint.h"

#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"

#include "GeneratoreDefinizioni.h"
#include "support/CatalogoProva.h"
#include "support/StampaQt.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

const QString kCartellaDefinizioni = QStringLiteral(IVA_DEFINIZIONI_DIR);

std::vector<TResInfoData> Colonne() {
    return {Colonna("key1", 0, 0), Colonna("va1", TIPO_INPUT_STRINGA, 101, 2), Colonna("va2", 2, 102, 11),
            Colonna("va3", TIPO_INPUT_STRINGA, 103, 16), Colonna("newstatus", 0, 0)};
}

TEST(LintMaschera, ASoundLayoutListsItsFieldsPerPage) {
    const TEsitoLint e =
        LintMaschera(Colonne(), "iva_2025_va", "va.res",
                     "[Pagina 1]\n###\nCodice:     \nImporto:\n[Pagina 2]\n###\n"
                     "Descrizione:                      #5\n[#5]\nTipoInput=1\nIdMask=900\nLenCampo=3\n",
                     "va.msk");
    EXPECT_TRUE(e.Ok()) << e.Righe().join(u'\n').toStdString();
    ASSERT_EQ(e.Pagine.size(), 2u);
    EXPECT_EQ(e.Pagine[0].Campi, QStringList({"va1", "va2"}));
    EXPECT_EQ(e.Pagine[1].Campi, QStringList({"va3", "#5"}));
    EXPECT_EQ(e.Righe(), QStringList({"va.res + va.msk", "  Pagina 1: va1, va2", "  Pagina 2: va3, #5"}));
}

struct TCasoLint {
    const char* Nome;
    std::vector<TResInfoData> Colonne;
    const char* Tabella;
    const char* Msk;
    QStringList Problemi; // every problem line, in report order
};

TEST(LintMaschera, EachProblemIsFoundAndWorded) {
    auto conDoppio = Colonne();
    conDoppio.push_back(Colonna("va4", TIPO_INPUT_STRINGA, 102, 5));
    auto riservate = Colonne();
    riservate.push_back(Colonna("order", 0, 0));
    riservate.push_back(Colonna("user", 0, 0));
    const std::vector<TCasoLint> casi = {
        {"ColonnaSenzaPosto",
         Colonne(),
         "t",
         "[Pagina 1]\n###\nCodice:\nImporto:\n",
         {"Colonna senza posto nella maschera: va3"}},
        {"MarkerSenzaCampo",
         Colonne(),
         "t",
         "[Pagina 1]\n###\nA:\nB:\nC:\nNota: libera\n",
         {"Pagina 1, riga 4: \":\" senza campo (\"Nota  libera\")"}},
        {"CampoExtraSenzaPosto",
         Colonne(),
         "t",
         "[Pagina 1]\n###\nA: B: C:\n[#9]\nTipoInput=1\nIdMask=901\n",
         {"Campo extra senza posto nella maschera: #9"}},
        {"IdMaskDuplicato",
         conDoppio,
         "t",
         "[Pagina 1]\n###\nA:\nB:\nC:\nD:\n",
         {"IdMask duplicato: 102 (va2 e va4)"}},
        {"NomiRiservati",
         riservate,
         "select",
         "",
         {"Nome di tabella riservato: select", "Nome di colonna riservato: order",
          "Nome di colonna riservato: user"}},
        {"PaginaSenzaTesto",
         Colonne(),
         "t",
         "[Pagina 1]\nTitolo=x\n",
         {"Nome file: va.msk", "Sezione: Pagina 1", "Campo ### non trovato"}},
        {"MarkerDiSezioneMancante",
         Colonne(),
         "t",
         "[Pagina 1]\n###\nA: B: C: #12\n",
         {"Sezione non trovata nel file Msk!!!.", "Sezione: #12"}},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.Nome);
        const TEsitoLint e = LintMaschera(c.Colonne, c.Tabella, "va.res", c.Msk, "va.msk");
        EXPECT_FALSE(e.Ok());
        QStringList problemi =
            e.Errori + e.NonCollocati + e.MarkerSenzaCampo + e.IdMaskDuplicati + e.NomiRiservati;
        // The builder's exception begins with its own heading lines.
        if (!e.Errori.isEmpty()) problemi = problemi.mid(problemi.size() - c.Problemi.size());
        EXPECT_EQ(problemi, c.Problemi) << e.Righe().join(u'\n').toStdString();
    }
}

TEST(IsParolaRiservataSQL, TheEnginesRefuseThemAsColumnNames) {
    // Reserved on SQLite, so reserved on PostgreSQL too or at least refused by SQLite.
    const QStringList sqlite = {"order", "group", "select",  "table",  "where", "references",
                                "index", "check", "default", "values", "set",   "Transaction"};
    // Refused by PostgreSQL only.
    const QStringList postgres = {"user", "offset", "end", "do", "analyse", "only", "column"};
    // Names the shipped tables use, or could: accepted by both.
    const QStringList libere = {"key1", "nome", "stato", "data", "key", "row", "action", "descrizione"};

    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "lint_riservate");
    db.setDatabaseName(":memory:");
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        int n = 0;
        for (const QString& p : sqlite + libere) {
            const bool creata = q.exec(QStringLiteral("create table t%1 (%2 text)").arg(++n).arg(p));
            EXPECT_EQ(creata, libere.contains(p))
                << p.toStdString() << ": " << q.lastError().text().toStdString();
        }
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("lint_riservate");

    for (const QString& p : sqlite + postgres)
        EXPECT_TRUE(IsParolaRiservataSQL(p)) << p.toStdString();
    for (const QString& p : libere)
        EXPECT_FALSE(IsParolaRiservataSQL(p)) << p.toStdString();
}

// Every definition the program ships, with the layout it names.
TEST(LintDefinizione, TheShippedDefinitionsHaveNoProblem) {
    const QStringList res = QDir(kCartellaDefinizioni).entryList({"*.res"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(res.isEmpty());
    QSet<QString> maschere;
    for (const QString& nome : res) {
        const TEsitoLint e = LintDefinizione(kCartellaDefinizioni, nome);
        EXPECT_TRUE(e.Ok()) << e.Righe().join(u'\n').toStdString();
        if (!e.NomeMsk.isEmpty()) maschere.insert(e.NomeMsk.toLower());
    }
    // Every shipped layout belongs to a definition, so every one was checked above.
    for (const QString& msk : QDir(kCartellaDefinizioni).entryList({"*.msk"}, QDir::Files)) {
        // The tree of quadri is the main window's list, which no definition names.
        if (msk == QLatin1String("IVA-2025-SQ.MSK")) continue;
        EXPECT_TRUE(maschere.contains(msk.toLower()))
            << msk.toStdString() << ": nessuna definizione la nomina";
    }
    // A definition that names a layout not shipped beside it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(QDir(dir.path()).filePath("prova.res"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "[globale]\r\nFileDBF=prova\r\nFileMSK=prova.msk\r\n\r\n[key1]\r\nTipoCampo=A\r\nLenCampo=16\r\n");
    f.close();
    const TEsitoLint e = LintDefinizione(dir.path(), "prova.res");
    EXPECT_EQ(e.Errori, QStringList{"File non trovato: prova.msk"});
}

// A quadro authored once in the catalogue: its .res and .MSK come out
// together and every field lands on its page.
TEST(LintDefinizione, AGeneratedLayoutPlacesEveryCatalogueField) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_NO_FATAL_FAILURE(CopiaCatalogoConFile(
        kCartellaDefinizioni + "/catalogo", dir.path(), "quadro-va.res.tsv",
        "@file\tquadro-va.res\n@FileDBF\tiva_2025_va\n@FileMSK\tquadro-va.msk\n@Titolo\tQuadro VA\n"
        "@Pagina\t1\tQuadro VA - Informazioni\n@Pagina\t2\tQuadro VA - Operazioni\tva.pdf\t3\n"
        "Colonna\tTipo\tLung\tTipoInput\tIdMask\tPagina\tEtichetta\tDescrizione\tCodiceTelematico\t"
        "PosizioneStampa\tAltro\tRiga\n"
        "key1\tA\t16\t\t\t1\tCodice fiscale\n"
        "va1\tA\t1\t12\t101\t1\tSocietà di gestione del risparmio\n"
        "va2\tN\t\t2\t102\t1\tImporto\t\t\t\tShortView=1\t2\n"
        "va3\tN\t\t2\t103\t1\tImposta\t\t\t\t\t2\n"
        "va4\tM\t0\t60\t104\t2\tNote\t\t\t\tNumRighe=3|NumCol=40\n"
        "newstatus\tA\t5\n"));
    QStringList errori;
    ASSERT_TRUE(ScriviDefinizioni(dir.path(), dir.path(), errori)) << errori.join(u'\n').toStdString();
    const TEsitoLint e = LintDefinizione(dir.path(), "quadro-va.res");
    EXPECT_TRUE(e.Ok()) << e.Righe().join(u'\n').toStdString();
    EXPECT_EQ(e.NomeMsk, "quadro-va.msk");
    ASSERT_EQ(e.Pagine.size(), 2u);
    EXPECT_EQ(e.Pagine[0].Campi, QStringList({"va1", "va2", "va3"}));
    EXPECT_EQ(e.Pagine[1].Campi, QStringList({"va4"}));
}

bool IsErroreDiCostruzione(const QString& messaggio) {
    for (const char* testo : {"Campo ### non trovato", "IdMask duplicato!!!",
                              "Sezione non trovata nel file Msk!!!.", "Tipo input non trovato:"})
        if (messaggio.contains(QLatin1String(testo))) return true;
    return false;
}

// The layout's bytes mutated before they are decoded: bad bytes, NUL, stray
// CR and LF, cut and repeated stretches. Every outcome is a built model or
// one of the build's own errors; the check reports, never crashes.
TEST(LintMaschera, MutatedLayoutBytesGiveOnlyTheBuildErrors) {
    const QByteArray base = Cp1252::StringToAnsi(
        "[Pagina 1]\r\nTitolo=Quadro VA\r\n###\r\n~VA1~ Codice:      attivit\xe0\r\n____\r\nImporto: #5\r\n"
        "[Pagina 2]\r\n###\r\n$VA3$ "
        "Descrizione:\r\n[#5]\r\nTipoInput=1\r\nIdMask=900\r\n[L1-2]\r\nColor=$00FF00\r\n");
    std::mt19937 rng(1508);
    int errori = 0;
    int costruiti = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray b = base;
        for (int k = 0; k < 1 + int(rng() % 6); ++k) {
            const int pos = int(rng() % uint32_t(b.size() + 1));
            switch (rng() % 4) {
            case 0:
                b.insert(pos, char(rng() % 256));
                break;
            case 1:
                if (pos < b.size()) b.remove(pos, 1 + int(rng() % 8));
                break;
            case 2:
                if (pos < b.size()) b[pos] = char(rng() % 256);
                break;
            default: {
                const int da = int(rng() % uint32_t(b.size()));
                b.insert(pos, b.mid(da, int(rng() % 40)).repeated(1 + int(rng() % 50)));
                break;
            }
            }
        }
        const QString testo = Cp1252::AnsiToString(b);
        TMaskLayout l;
        SetMaskMemIniFile(l, testo);
        TModelloMaschera m;
        try {
            CostruisciModelloMaschera(m, Colonne(), l, "va.msk");
            ApplicaSezioniVisualizzazione(m, l);
            ++costruiti;
        } catch (const Exception& ex) {
            ++errori;
            EXPECT_TRUE(IsErroreDiCostruzione(ex.Messaggio())) << ex.Messaggio().toStdString();
        }
        if (i % 10 == 0) {
            // The whole check, widgets included, on every tenth.
            const TEsitoLint e = LintMaschera(Colonne(), "t", "va.res", testo, "va.msk");
            for (const QString& r : e.Errori)
                EXPECT_FALSE(r.isEmpty());
        }
    }
    EXPECT_GT(errori, 0);
    EXPECT_GT(costruiti, 0);
}

} // namespace
