// The definition files the program ships: they load without a finding, they
// carry every column and field id the rest of the system names, and they are
// exactly what the generator writes from the catalogue.

#include "framework/Cp1252.h"
#include "framework/LibGlobals.h"
#include "framework/LibResUtils.h"

#include "GeneratoreDefinizioni.h"
#include "GeneratoreModelli.h"
#include "test_resutils_supporto.h"

#include "support/CatalogoProva.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/StampaQt.h"

#include <gtest/gtest.h>

using namespace test_res;

namespace {

// The class adds nothing to the base fixture. It exists so that the tests on the shipped files
// form a suite of their own, with the fixture's set-up run before each of them.
class DefinizioniSpedite : public TFixtureInfSpedito {};

// Walks the program's own list of system tables and asks the loaded definitions about each entry.
// The table name has to be non-empty because a definition without one would give the later lookups
// nothing to work on.
TEST_F(DefinizioniSpedite, CaricanoTutteLeTabelleDiSistemaEIlFrontespizio) {
    for (const TResDiSistema& s : ResDiSistema) {
        SCOPED_TRACE(s.IdRes);
        // A fatal check: the lines below query the same id, so a table that is not there ends the
        // test here instead of adding failures that only follow from it.
        ASSERT_TRUE(EsisteIdRes(s.IdRes));
        EXPECT_EQ(GetNomeFileRes(s.IdRes, 2), QString::fromLatin1(s.NomeFile));
        EXPECT_FALSE(GetNomeTabellaRes(s.IdRes, 2).isEmpty());
    }
    // Three names are pinned literally, because the loop above would accept any non-empty name.
    // Renaming the table behind id 0, 3 or 500 has to be a deliberate change here too.
    EXPECT_EQ(GetNomeTabellaRes(3, 2), QStringLiteral("iva_2025_frontespizio"));
    EXPECT_EQ(GetNomeTabellaRes(0, 2), QStringLiteral("au_2025"));
    EXPECT_EQ(GetNomeTabellaRes(500, 2), QStringLiteral("au_2025_altro"));
}

// Keeps a map from each table name to the first id that carries it, and compares later ids with
// the same name against that first one. Names differing only in case count as distinct, since
// QString equality is case-sensitive.
TEST_F(DefinizioniSpedite, OgniTabellaHaUnNomeDistintoEBreve) {
    // Ids 0/99 and 500/98 share their file; every other table is its own.
    QHash<QString, int> visti;
    // The ids are taken as the whole range from 0 to Count() - 1, so the loop also meets ids that
    // have no table of their own.
    for (int id = 0; id < ResInfoList->Count(); ++id) {
        const QString nome = GetNomeTabellaRes(id, 0);
        // An empty name means there is no table to compare under this id. Without the skip, the
        // empty names would all meet in one map entry and be judged as duplicates.
        if (nome.isEmpty()) continue;
        SCOPED_TRACE(nome.toStdString());
        // The limit is inclusive: a name of 28 characters passes and one of 29 fails.
        EXPECT_LE(nome.size(), 28);
        // A repeated name is accepted only when both ids resolve to the same definition file. For
        // id 99 the map gives back 0, and the two file names must agree; two different files
        // claiming one table name fail here.
        if (visti.contains(nome)) {
            EXPECT_EQ(GetNomeFileRes(visti.value(nome), 0), GetNomeFileRes(id, 0));
        } else {
            // Only the first id is stored, so a third id with the same name would again be
            // compared with the first and not with the second.
            visti.insert(nome, id);
        }
    }
}

// Ties a table id to the columns that code elsewhere addresses by literal name. A table may define
// further columns: the test looks for the listed ones and ignores the rest.
struct TColonneNominate {
    int IdRes;
    QStringList Colonne;
};

// Columns that the registry services, the compilation status, the filing
// register and the other users of the system tables read or write.
const std::vector<TColonneNominate>& ColonneNominate() {
    // A function-local static is built at the first call and lives until the program ends, so
    // handing out a reference is sound. When code starts to name a new column of one of these
    // tables, add it here, spelled exactly as in the definition.
    static const std::vector<TColonneNominate> c = {
        {3,
         {"key1", "key3", "key4", "key5", "key16", "key17", "key20", "key21", "key22", "key97", "key98",
          "key99", "cognome", "nome", "statosq", "relazsq", "newstatus", "ultmoddate", "username"}},
        {0, {"key1",       "part_iva",   "cogn_rag_s", "nome",       "datanascit", "luogonasci", "prov_nasci",
             "sesso",      "telefono",   "fax",        "cellulare",  "email",      "codcom",     "cap_r",
             "comune_r",   "prov_r",     "ind_r",      "tipo_r",     "indirizz_r", "n_civico_r", "frazione_r",
             "codcom_df",  "cap_la",     "comune_la",  "prov_la",    "ind_la",     "tipo_la",    "indiriz_la",
             "n_civic_la", "frazion_la", "cap_sl",     "comune_sl",  "prov_sl",    "ind_sl",     "cap_df",
             "comune_df",  "prov_df",    "ind_df",     "cfrapprleg", "cf_estero",  "cod_estero", "st_estero",
             "contea",     "res_estera", "ind_estera", "newstatus",  "ultmoddate", "username"}},
        {500,
         {"key1", "codcom3112", "com0101ac", "cod_region", "cod_att_", "cod_quadro", "studi", "parametri",
          "inapplicab", "cod_nat_gi", "liquidaz", "c_separata", "matr_inps", "sede_inps", "codcomfus2017",
          "codcomfusac", "newstatus", "ultmoddate", "username"}},
        {496,
         {"key1", "key2", "nomefile", "intermed", "dtcreazion", "stcontroll", "dtinvio", "dtricevuta",
          "protocollo", "stato", "newstatus", "ultmoddate", "username"}},
        {201,
         {"key1",       "tipo_utent", "cognome",   "nome",      "sesso",      "datadinasc", "comunenasc",
          "provincian", "comune",     "prov",      "indirizzo", "cap",        "comunel",    "provl",
          "indirizzol", "capl",       "comunecaf", "provcaf",   "indirizzoc", "capcaf",     "spazio_ute"}},
        {493,
         {"key1", "descrizione", "nomejar", "classecontrollo", "classevisualizza", "datapubblica", "versione",
          "dataversione"}},
        {495, {"key1", "descriz"}},
        {498, {"key1", "descriz"}},
    };
    return c;
}

// Checks presence column by column, then the few types and lengths that other code depends on. The
// column checks are not fatal, so one run lists all the missing columns of a table, each with its
// table id.
TEST_F(DefinizioniSpedite, HannoLeColonneCheIlSistemaNomina) {
    for (const TColonneNominate& t : ColonneNominate()) {
        const TResInfo* res = GetResInfo(t.IdRes, 0);
        // Must stay fatal: the pointer is dereferenced in the loop that follows, and a null would
        // crash the test program instead of failing one test.
        ASSERT_NE(res, nullptr) << t.IdRes;
        // An index of at least 1 is required, so a result of 0 is refused along with a negative
        // one. Columns count from 1, as the positions in the generated maps further down also
        // show.
        for (const QString& colonna : t.Colonne)
            EXPECT_GE(res->IndexOfSection(colonna), 1)
                << "tabella " << t.IdRes << ": manca " << colonna.toStdString();
    }
    // The same definitions serve the registry masks of the current taxpayer.
    EXPECT_EQ(GetListaCampiRes(99, 0), GetListaCampiRes(0, 0));
    // Ids 98 and 500 must give the same field list, as 99 and 0 do above. A column added for one
    // id of a pair therefore has to appear under the other as well.
    EXPECT_EQ(GetListaCampiRes(98, 0), GetListaCampiRes(500, 0));
    // The compilation states: one character per table id.
    for (const char* campo : {"statosq", "relazsq"}) {
        // The last arguments here and on the next line, an empty string and 0, differ from the
        // expected values. A read that merely hands them back therefore fails instead of passing
        // unnoticed.
        EXPECT_EQ(ReadStringRes(3, campo, "TipoCampo", ""), QStringLiteral("A")) << campo;
        EXPECT_EQ(ReadIntegerRes(3, campo, "LenCampo", 0), 100) << campo;
    }
    // The register numbers its files per program; the registry has one row per code.
    EXPECT_TRUE(IsResAdElementi(496));
    // The two negative checks matter as much as the positive one: they catch a predicate that
    // answers true for whatever table it is given.
    EXPECT_FALSE(IsResAdElementi(0));
    EXPECT_FALSE(IsResAdElementi(3));
    // Among the tables in the column list above, 496 is the only one for which key2 is named; its
    // type is fixed here because the file number within a program is kept apart from key1.
    EXPECT_EQ(ReadStringRes(496, "key2", "TipoCampo", ""), QStringLiteral("S"));
}

// Pairs the numeric ids used by a mask with the column each must resolve to. A null column name
// means that the id has to exist, while the column behind it is left open.
struct TCampiMaschera {
    int IdRes;
    std::vector<std::pair<int, const char*>> Campi; // IdMask -> column
};

// Field ids the registry, intermediary and front-page masks address.
const std::vector<TCampiMaschera>& CampiMaschera() {
    // Ids have meaning only inside their table: 107 is sesso in table 0 but cap in table 201, and
    // 111 is codcom in one and capl in the other. An entry must therefore go under the right table
    // id, and moving it elsewhere changes what it checks.
    static const std::vector<TCampiMaschera> c = {
        {0, {{101, "part_iva"},   {102, "cogn_rag_s"}, {103, "nome"},       {104, "datanascit"},
             {105, "luogonasci"}, {106, "prov_nasci"}, {107, "sesso"},      {111, "codcom"},
             {112, "cap_r"},      {113, "comune_r"},   {114, "prov_r"},     {115, "ind_r"},
             {118, "cap_la"},     {119, "comune_la"},  {120, "prov_la"},    {121, "ind_la"},
             {122, "cap_sl"},     {123, "comune_sl"},  {124, "prov_sl"},    {125, "ind_sl"},
             {126, "cap_df"},     {127, "comune_df"},  {128, "prov_df"},    {129, "ind_df"},
             {133, nullptr},      {136, nullptr},      {142, "codcom_df"},  {151, "cod_estero"},
             {152, "st_estero"},  {153, nullptr},      {154, nullptr},      {155, nullptr},
             {217, "tipo_r"},     {218, "indirizz_r"}, {219, "n_civico_r"}, {221, "tipo_la"},
             {222, "indiriz_la"}, {223, "n_civic_la"}}},
        {500,
         {{130, "cod_region"},
          {131, "cod_att_"},
          {132, "cod_quadro"},
          {139, "liquidaz"},
          {140, "c_separata"},
          {316, "codcom3112"},
          {317, nullptr},
          {318, "com0101ac"},
          {319, nullptr},
          {320, nullptr}}},
        {201,
         {{107, "cap"},
          {108, "comune"},
          {109, "prov"},
          {111, "capl"},
          {112, "comunel"},
          {113, "provl"},
          {117, "capcaf"},
          {118, "comunecaf"},
          {119, "provcaf"},
          {115, "tipo_utent"}}},
        {3,
         {{200, "key3"}, {201, "cognome"}, {202, "nome"}, {227, "cfrapprleg"}, {260, "key4"}, {262, "key5"}}},
    };
    return c;
}

// Reads the definitions the other way round from the column test: it starts from the mask id and
// asks which column answers to it. This catches a column that still exists but has lost its id or
// passed it to a neighbour.
TEST_F(DefinizioniSpedite, HannoICampiCheLeMaschereNominano) {
    for (const TCampiMaschera& t : CampiMaschera()) {
        ASSERT_NE(GetResInfo(t.IdRes, 0), nullptr) << t.IdRes;
        // The reverse map from id to column is built once per table and then serves all the ids
        // listed for it.
        const QHash<int, QString> perId = ColonnePerIdMask(t.IdRes);
        for (const auto& [id, colonna] : t.Campi) {
            // Checked before the value is read, because QHash::value returns an empty string for
            // an absent id. The message can then tell a missing id from one bound to the wrong
            // column.
            ASSERT_TRUE(perId.contains(id)) << "tabella " << t.IdRes << ": nessun campo con IdMask " << id;
            // Null entries stop here. Passing them on would compare the column with an empty
            // string, which is not what a null stands for in the table above.
            if (colonna) {
                EXPECT_EQ(perId.value(id), QString::fromLatin1(colonna)) << "IdMask " << id;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The generator.

QMap<QString, QByteArray> FileSpediti() {
    // The result is keyed by bare file name and holds the raw bytes, with no text conversion, so
    // that line endings and encoding take part in the comparisons. QMap keeps its keys sorted, and
    // the test on the list of written files relies on that order.
    QMap<QString, QByteArray> out;
    const QDir dir(kCartellaDefinizioni);
    // The listing does not descend into subfolders, so the catalogo folder with its sources is not
    // read. QDir matches name filters without regard to case by default, so the mixed spelling of
    // the extensions does not hide a file.
    for (const QFileInfo& fi :
         dir.entryInfoList({QStringLiteral("*.res"), QStringLiteral("*.INF"), QStringLiteral("*.msk"),
                            QStringLiteral("*.DEF"), QStringLiteral("*.DPD"), QStringLiteral("*.ini"),
                            QStringLiteral("*.pdf")},
                           QDir::Files)) {
        // The files named by FileModelliDisegnati are kept out of the comparison. Left in, they
        // would appear among the names that must equal the generator's own list.
        if (FileModelliDisegnati().contains(fi.fileName())) continue;
        QFile f(fi.absoluteFilePath());
        // A file that cannot be opened gets no entry, so it later shows up as a name missing from
        // the list and not as an empty file.
        if (f.open(QIODevice::ReadOnly)) out.insert(fi.fileName(), f.readAll());
    }
    return out;
}

// Generates the whole catalogue into a temporary folder and compares names first, then bytes. When
// the catalogue or the generator changes, the shipped files have to be regenerated in the same
// change, or this test fails.
TEST(GeneratoreDefinizioni, IFileSpeditiSonoQuelliDelCatalogo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList errori;
    QStringList scritti;
    // Fatal, with the generator's messages joined into the output: after a refused catalogue there
    // would be nothing meaningful to compare.
    ASSERT_TRUE(ScriviDefinizioni(kCartellaDefinizioni + "/catalogo", dir.path(), errori, &scritti))
        << errori.join(u'\n').toStdString();
    const QMap<QString, QByteArray> spediti = FileSpediti();
    // Compares as ordered lists, so an extra file, a missing one and a different order all fail.
    // The shipped names come out of the QMap sorted, hence the generator has to report its names
    // in the same order.
    EXPECT_EQ(QStringList(spediti.keys()), scritti)
        << "rigenerare con: cmake --build <build> --target aggiorna_definizioni";
    for (const QString& nome : scritti) {
        QFile f(QDir(dir.path()).filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // A name without a shipped file yields an empty array here, so the loop can go on after a
        // list mismatch and still report each file that differs.
        EXPECT_EQ(f.readAll(), spediti.value(nome))
            << nome.toStdString()
            << " differisce dal catalogo: rigenerare con la destinazione aggiorna_definizioni";
    }
}

// Uses the variant that returns the files in memory, so the bytes are examined as the generator
// made them, with no write and read back in between.
TEST(GeneratoreDefinizioni, ScriveTestoWindows1252ConCRLF) {
    QMap<QString, QByteArray> file;
    QStringList errori;
    ASSERT_TRUE(GeneraDefinizioni(kCartellaDefinizioni + "/catalogo", file, errori));
    for (auto it = file.cbegin(); it != file.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QByteArray& b = it.value();
        // The form templates are PDF, not text.
        if (it.key().endsWith(QLatin1String(".pdf"))) {
            // A PDF may hold lone CR and LF bytes in its binary streams, so it gets only this
            // signature check and leaves the loop before the line-ending counts.
            EXPECT_TRUE(b.startsWith("%PDF-"));
            continue;
        }
        // The last line has to be terminated too; an empty file fails here.
        EXPECT_TRUE(b.endsWith("\r\n"));
        // Equal counts mean that no LF stands without its CR, and the next line says the same of
        // CR. For instance "a\r\nb\n" has two LF but one CRLF pair, so the counts 2 and 1 differ
        // and the check fails.
        EXPECT_EQ(b.count('\n'), b.count("\r\n"));
        EXPECT_EQ(b.count('\r'), b.count("\r\n"));
    }
    // "attività" is one Windows-1252 byte per letter.
    EXPECT_TRUE(file.value("au-2025.res").contains("Descrizione=C.A.P. del luogo di attivit\xE0\r\n"));
}

// A quadro authored once: the .res names its layout and the layout comes
// out beside it, pages, lines, markers and display sections.
// The shipped catalogue with one file more, generated; fails the test when
// the catalogue is refused.
void GeneraConCatalogo(const QString& nomeFile, const QByteArray& testo, QMap<QString, QByteArray>& file) {
    // The folder is deleted when the function returns, which is why the result travels back in the
    // map and not as paths.
    QTemporaryDir dir;
    // The ASSERT macros only leave the function they stand in, and need it to return void. Callers
    // therefore wrap the call in ASSERT_NO_FATAL_FAILURE; otherwise they would carry on with an
    // empty map.
    ASSERT_TRUE(dir.isValid());
    ASSERT_NO_FATAL_FAILURE(
        CopiaCatalogoConFile(kCartellaDefinizioni + "/catalogo", dir.path(), nomeFile, testo));
    QStringList errori;
    ASSERT_TRUE(GeneraDefinizioni(dir.path(), file, errori)) << errori.join(u'\n').toStdString();
}

// The other catalogues still write what they always wrote.
void AltriFileComeSpediti(const QMap<QString, QByteArray>& file) {
    // The loop runs over the shipped files, so files added by the extra catalogue are ignored. A
    // shipped file that the run did not produce reads as an empty array and differs from its real
    // content.
    const QMap<QString, QByteArray> spediti = FileSpediti();
    for (auto it = spediti.cbegin(); it != spediti.cend(); ++it)
        EXPECT_EQ(file.value(it.key()), it.value()) << it.key().toStdString();
}

// Adds one invented catalogue and checks the resulting mask layout byte for byte. Any change to
// the layout, even one blank, has to be reflected in the expected text.
TEST(GeneratoreDefinizioni, ScriveLaMascheraDelCatalogo) {
    QMap<QString, QByteArray> file;
    // Rows may stop early: key1 ends at its label, and the cells after it count as empty. It has
    // no IdMask, so it gets no place on the mask although it names page 1. va2 and va3 share Riga
    // 3, which puts them on one line, and va4 goes to page 2.
    ASSERT_NO_FATAL_FAILURE(GeneraConCatalogo(
        "quadro-va.res.tsv",
        "@file\tquadro-va.res\n@FileDBF\tiva_2025_va\n@FileMSK\tquadro-va.msk\n"
        "@Pagina\t1\tQuadro VA\n@Pagina\t2\tQuadro VA - Note\tva.pdf\t3\n"
        "Colonna\tTipo\tLung\tTipoInput\tIdMask\tPagina\tEtichetta\tDescrizione\tCodiceTelematico\t"
        "PosizioneStampa\tAltro\tRiga\n"
        "key1\tA\t16\t\t\t1\tCodice fiscale\n"
        "va1\tA\t1\t12\t101\t1\tAttività\n"
        "va2\tN\t\t2\t102\t1\tImporto\t\t\t\t\t3\n"
        "va3\tN\t\t2\t103\t1\tImposta\t\t\t\tShortView=1\t3\n"
        "va4\tM\t0\t60\t104\t2\tNote\t\t\t\tNumRighe=3|NumCol=40|Obbligatorio=1\n",
        file));
    ASSERT_TRUE(file.contains("quadro-va.msk"));
    EXPECT_TRUE(file.value("quadro-va.res")
                    .contains("[globale]\r\nFileDBF=iva_2025_va\r\nFileMSK=quadro-va.msk\r\n"));
    // The gap between two fields on one line, worked out as the expression stands: 15 * 7 is 105,
    // plus 6, 24 and 15 makes 150, and a third of that is 50 blanks. The first 15 matches the
    // fixed length of type N, the type of va2.
    const QString blanks = QString(QChar(u' ')).repeated((15 * 7 + 6 + 24 + 15) / 3);
    // Page 1 names no PDF, so only page 2 carries FilePDF and PaginaPDF. A display section appears
    // just for the fields with display options, 103 and 104, named by IdMask and not by column.
    // Obbligatorio=1 of va4 is absent from the mask text. The closing empty string makes the join
    // end in CRLF.
    const QString atteso = QStringList{"; Scritto da iva_gendef dal catalogo "
                                       "definitions/catalogo/quadro-va.res.tsv: non modificare a mano.",
                                       "",
                                       "[Pagina 1]",
                                       "Titolo=Quadro VA",
                                       "###",
                                       "Attivit\u00e0: ",
                                       "Importo:" + blanks + " Imposta: ",
                                       "",
                                       "[Pagina 2]",
                                       "Titolo=Quadro VA - Note",
                                       "FilePDF=va.pdf",
                                       "PaginaPDF=3",
                                       "###",
                                       "Note: ",
                                       "",
                                       "[I103]",
                                       "ShortView=1",
                                       "",
                                       "[I104]",
                                       "NumRighe=3",
                                       "NumCol=40",
                                       ""}
                               .join("\r\n");
    // The whole file is compared after conversion to Windows-1252, so the accented letter counts
    // as one byte, as in the generated file.
    EXPECT_EQ(file.value("quadro-va.msk"), Cp1252::StringToAnsi(atteso));
    AltriFileComeSpediti(file);
}

// One faulty catalogue: the name shown for the case, the full text of the file put in, and the
// exact messages it must cause, in order.
struct TCasoCatalogo {
    const char* Nome;
    QString Testo;
    QStringList Errori;
};

// GoogleTest finds this overload through the argument's namespace and uses it to print the
// parameter. Without it, a failure would show the raw bytes of the struct. It has to stay in the
// same namespace as the type.
void PrintTo(const TCasoCatalogo& c, std::ostream* os) {
    *os << c.Nome;
}

class CatalogoErrato : public ::testing::TestWithParam<TCasoCatalogo> {};

// Eleven tab-separated columns. The cases below reach a cell by counting tabs: after Lung, the
// third column, six tabs lead to CodiceTelematico, the ninth, and eight lead to Altro, the
// eleventh.
const QString kIntestazione = QStringLiteral("Colonna\tTipo\tLung\tTipoInput\tIdMask\tPagina\tEtichetta\tDesc"
                                             "rizione\tCodiceTelematico\tPosizioneStampa\tAltro\n");

// Drops the final newline so that Riga joins the same line as a twelfth column. It must stay below
// kIntestazione, because constants at namespace scope are initialised in the order they are
// written in the file.
const QString kIntestazioneRiga = kIntestazione.chopped(1) + "\tRiga\n";

TEST_P(CatalogoErrato, DiceDoveECosa) {
    // A complete catalogue (the shipped one) with one file replaced.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Replacing a file of the full catalogue, and not writing a lone one, lets the cases also
    // provoke conflicts with the other catalogues, such as a target file that is already written.
    ASSERT_NO_FATAL_FAILURE(CopiaCatalogoConFile(kCartellaDefinizioni + "/catalogo", dir.path(),
                                                 "trace.res.tsv", GetParam().Testo.toUtf8()));

    QMap<QString, QByteArray> file;
    QStringList errori;
    EXPECT_FALSE(GeneraDefinizioni(dir.path(), file, errori));
    // A refused catalogue must leave the output map empty: one bad file blocks the whole set, with
    // no partial result.
    EXPECT_TRUE(file.isEmpty());
    // The full list is compared, so a message too many, one missing, a changed order or a changed
    // word all fail the case.
    EXPECT_EQ(errori, GetParam().Errori);
}

// Follows one catalogue with three quadri through the kinds of file it produces. ZA and ZB have
// telematic codes and a print page each; ZC is declared abolished and its column has no code, so
// it stays in the definition but not in the maps.
TEST(GeneratoreDefinizioni, MappePagineEQuadriDelCatalogo) {
    QMap<QString, QByteArray> file;
    ASSERT_NO_FATAL_FAILURE(GeneraConCatalogo(
        "quadro-zz.res.tsv",
        "@file\tquadro-zz.res\n@DEF\tiva-zz\n@DEF\tiva-zz-senza-za\t-ZA\n@QuadroAbolito\tZC\n"
        "@PaginaStampa\tIVA-zz-za\tZA\n@PaginaStampa\tIVA-zz-zb\tZB\n@FileDBF\tiva_zz\n"
        "Colonna\tTipo\tLung\tTipoInput\tIdMask\tPagina\tEtichetta\tDescrizione\tCodiceTelematico\t"
        "PosizioneStampa\tAltro\n"
        "key1\tA\t16\n"
        "za001001\tN\t\t2\t101\t\tZA1\tZA1\tZA001001\t\tFormato=VP|Quadro=ZA\n"
        "zb001001\tA\t9\t1\t102\t\tZB1\tZB1\tZB001001\t\tQuadro=ZB\n"
        "zc1\tA\t16\t1\t103\t\tZC1\tZC1\t\t\tQuadro=ZC\n",
        file));
    // A map with every code, one without quadro ZA; the columns counted from 1.
    EXPECT_EQ(file.value("iva-zz.DEF"), QByteArray("ZA001001|2|VP\r\nZB001001|3|AN\r\n"));
    // Leaving out ZA removes its line but does not renumber: zb001001 keeps position 3, because
    // the number refers to the column in the definition and not to the line in the map.
    EXPECT_EQ(file.value("iva-zz-senza-za.DEF"), QByteArray("ZB001001|3|AN\r\n"));
    // Each page takes the items of its quadro.
    EXPECT_TRUE(file.value("IVA-zz-za.DPD").contains("[ZA001001]"));
    // The absence is checked as well as the presence, since a page that took all the items of the
    // catalogue would pass the positive checks alone.
    EXPECT_FALSE(file.value("IVA-zz-za.DPD").contains("ZB001001"));
    EXPECT_TRUE(file.value("IVA-zz-zb.ini").contains("ZB001001="));
    EXPECT_FALSE(file.value("IVA-zz-zb.ini").contains("ZA001001"));
    EXPECT_TRUE(file.value("IVA-zz-zb.pdf").startsWith("%PDF"));
    // The definition names each column's quadro and the quadro no longer in the model.
    const QByteArray res = file.value("quadro-zz.res");
    // The abolished quadro is listed among the global entries, directly after the table name, and
    // its column is still written below with Posizione=4. Dropping the column would shift the
    // positions of any that followed it.
    EXPECT_TRUE(res.contains("FileDBF=iva_zz\r\nQuadriAboliti=ZC\r\n"));
    EXPECT_TRUE(
        res.contains("[zc1]\r\nPosizione=4\r\nTipoCampo=A\r\nLenCampo=16\r\nTipoInput=1\r\nIdMask=103\r\n"
                     "Descrizione=ZC1\r\nQuadro=ZC\r\n"));
    AltriFileComeSpediti(file);
}

// A page catalogue: a page map read by record-B columns or by item code, its
// position file and its template; or the position file alone.
TEST(GeneratoreDefinizioni, PaginaDiPosizioni) {
    // The rows mix the two ways of finding a value. CF, DATA and NOME give an Inizio and are read
    // by position in the record; the two VA rows leave it empty, so their name has to be an item
    // code.
    QMap<QString, QByteArray> file;
    ASSERT_NO_FATAL_FAILURE(GeneraConCatalogo(
        "IVA-zz-pagina.DPD.tsv",
        "@file\tIVA-zz-pagina.DPD\n@Modello\tIVA-zz-modello\n@TipoRecord\tB\n@Titolo\tModello IVA 2025 - ZZ\n"
        "Nome\tEtichetta\tInizio\tLunghezza\tStampa\n"
        "CF\tCodice fiscale\t2\t16\n"
        "DATA\tData di nascita\t377\t8\tData\n"
        "NOME\tCognome e nome\t94\t44\tTesto\n"
        "VA001001\tRigo VA1\t\t12\tNumero\n"
        "VA002001\tData VA2\t\t10\tData\n",
        file));
    const QString dpd = Cp1252::AnsiToString(file.value("IVA-zz-pagina.DPD"));
    // A row with Inizio becomes Tipo Record=1 with start and length: CF starts at 2 and is 16
    // long. Its Stampa cell is missing, and the field type then comes out as 1.
    EXPECT_TRUE(
        dpd.contains("[CF]\r\nTipo Record=1\r\nPos Tipo=B\r\nPos Start=2\r\nPos Len=16\r\nTipo Campo=1\r\n"
                     "Nome Campo PDF=CF\r\n"));
    // Dates, read by position or by code, print as dd/mm/yyyy.
    EXPECT_TRUE(
        dpd.contains("[DATA]\r\nTipo Record=1\r\nPos Tipo=B\r\nPos Start=377\r\nPos Len=8\r\nTipo Campo=7"));
    // A row without Inizio becomes Tipo Record=0. Pos Start and Pos Len are not written, so the
    // length 12 in the catalogue does not reach this entry; it serves the layout of the page.
    // Numero gives field type 0.
    EXPECT_TRUE(
        dpd.contains("[VA001001]\r\nTipo Record=0\r\nPos Tipo=B\r\nTipo Campo=0\r\nNome Campo PDF=VA001001"));
    EXPECT_TRUE(dpd.contains("[VA002001]\r\nTipo Record=0\r\nPos Tipo=B\r\nTipo Campo=7"));
    // The template is named by @Modello; short values two to a line, a long one alone.
    EXPECT_FALSE(file.contains("IVA-zz-pagina.ini"));
    const QString ini = QString::fromLatin1(file.value("IVA-zz-modello.ini"));
    // CF (16) and DATA (8) share the first line, at 186 and 456. NOME (44) takes the next line
    // alone, 14 lower, with width 370: it ends at 556, just where the second column ends (456 +
    // 100). The VA fields, 12 and 10 long, pair up again at 118.
    EXPECT_TRUE(
        ini.contains("[Pagina 1]\r\nCF=186;90;100;12;\r\nDATA=456;90;100;12;\r\nNOME=186;104;370;12;\r\n"
                     "VA001001=186;118;100;12;\r\nVA002001=456;118;100;12;\r\n"))
        << ini.toStdString();
    EXPECT_TRUE(file.value("IVA-zz-modello.pdf").startsWith("%PDF"));
    AltriFileComeSpediti(file);
}

// The counterpart of TCasoCatalogo for page catalogues. It is a separate type so that each suite
// has its own parameter and its own header line.
struct TCasoPagina {
    const char* Nome;
    QString Testo;
    QStringList Errori;
};

void PrintTo(const TCasoPagina& c, std::ostream* os) {
    *os << c.Nome;
}

class PaginaErrata : public ::testing::TestWithParam<TCasoPagina> {};

// Five columns, fewer than a table catalogue has. Inizio is the third, so two tabs in a row after
// the label leave it empty.
const QString kIntestazionePagina = QStringLiteral("Nome\tEtichetta\tInizio\tLunghezza\tStampa\n");

TEST_P(PaginaErrata, DiceDoveECosa) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file replaced is the same in each case, whatever target its @file line names. That is
    // why the messages cite IVA-2025-74b.ini.tsv even where the case asks for a .DPD or a .pdf.
    ASSERT_NO_FATAL_FAILURE(CopiaCatalogoConFile(kCartellaDefinizioni + "/catalogo", dir.path(),
                                                 "IVA-2025-74b.ini.tsv", GetParam().Testo.toUtf8()));
    QMap<QString, QByteArray> file;
    QStringList errori;
    EXPECT_FALSE(GeneraDefinizioni(dir.path(), file, errori));
    EXPECT_TRUE(file.isEmpty());
    EXPECT_EQ(errori, GetParam().Errori);
}

// Lines are counted from 1 with directives and header included: @file is 1, the header 2, the
// first row 3. A repeated position is reported at its second use, hence 4, and 0 marks a fault of
// the file as a whole. In ColonnaOltreIlRecord a field starting at 1890 with length 16 would end
// at 1905, and the fault is laid on the length. The lambda turns Nome into the test name, so it
// must be unique and made of ASCII letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Generatore, PaginaErrata,
    ::testing::Values(
        TCasoPagina{"ColonnaInUnFileDellePosizioni",
                    "@file\tIVA-2025-74b.ini\n" + kIntestazionePagina + "1\tCodice fiscale\t2\t16\n",
                    {"IVA-2025-74b.ini.tsv:3: Inizio vale solo per una mappa .DPD: 1"}},
        TCasoPagina{"ItemSenzaCodice",
                    "@file\tIVA-2025-74b.DPD\n" + kIntestazionePagina + "CF\tCodice fiscale\t\t16\n",
                    {"IVA-2025-74b.ini.tsv:3: senza Inizio il nome è un codice telematico: CF"}},
        TCasoPagina{"StampaSconosciuta",
                    "@file\tIVA-2025-74b.ini\n" + kIntestazionePagina + "1\tCodice fiscale\t\t16\tImporto\n",
                    {"IVA-2025-74b.ini.tsv:3: Stampa non valida (Numero, Testo, Data, Casella): Importo"}},
        TCasoPagina{"PosizioneRipetuta",
                    "@file\tIVA-2025-74b.ini\n" + kIntestazionePagina + "1\tA\t\t1\n1\tB\t\t1\n",
                    {"IVA-2025-74b.ini.tsv:4: posizione ripetuta: 1"}},
        TCasoPagina{"NomeCheRompeIlFile",
                    "@file\tIVA-2025-74b.ini\n" + kIntestazionePagina + "a=b\tA\t\t1\n",
                    {"IVA-2025-74b.ini.tsv:3: nome di posizione non valido: a=b"}},
        TCasoPagina{"ColonnaOltreIlRecord",
                    "@file\tIVA-2025-74b.DPD\n" + kIntestazionePagina + "CF\tA\t1890\t16\n",
                    {"IVA-2025-74b.ini.tsv:3: Lunghezza non valida: 16"}},
        TCasoPagina{
            "AltroFile",
            "@file\tIVA-2025-74b.pdf\n" + kIntestazionePagina + "1\tA\t\t1\n",
            {"IVA-2025-74b.ini.tsv:0: una pagina scrive una mappa .DPD o un file delle posizioni .ini"}}),
    [](const ::testing::TestParamInfo<TCasoPagina>& caso) { return std::string(caso.param.Nome); });

INSTANTIATE_TEST_SUITE_P(
    Generatore, CatalogoErrato,
    ::testing::Values(
        TCasoCatalogo{"TipoSconosciuto",
                      "@file\ttrace.res\n" + kIntestazione + "key1\tX\t10\n",
                      {"trace.res.tsv:3: tipo non valido: X"}},
        TCasoCatalogo{"TestoSenzaLunghezza",
                      "@file\ttrace.res\n" + kIntestazione + "key1\tA\n",
                      {"trace.res.tsv:3: lunghezza non valida: "}},
        TCasoCatalogo{"LunghezzaFissaDiversa",
                      "@file\ttrace.res\n" + kIntestazione + "key1\tA\t9\nn\tN\t12\n",
                      {"trace.res.tsv:4: il tipo N ha lunghezza fissa 15"}},
        TCasoCatalogo{"ColonnaRipetuta",
                      "@file\ttrace.res\n" + kIntestazione + "key1\tA\t9\nkey1\tS\n",
                      {"trace.res.tsv:4: colonna ripetuta: key1"}},
        TCasoCatalogo{"ColonnaMaiuscola",
                      "@file\ttrace.res\n" + kIntestazione + "Key1\tA\t9\n",
                      {"trace.res.tsv:3: nome di colonna non valido: Key1"}},
        TCasoCatalogo{"IdMaskRipetuto",
                      "@file\ttrace.res\n" + kIntestazione + "key1\tA\t9\t1\t101\na\tS\t\t9\t101\n",
                      {"trace.res.tsv:4: IdMask ripetuto: 101 (anche key1)"}},
        TCasoCatalogo{"TipoInputSconosciuto",
                      "@file\ttrace.res\n" + kIntestazione + "key1\tA\t9\t18\n",
                      {"trace.res.tsv:3: TipoInput non valido: 18"}},
        TCasoCatalogo{"AltroSconosciuto",
                      "@file\ttrace.res\n" + kIntestazione + "key1\tA\t9\t\t\t\t\t\t\t\tPosizione=4\n",
                      {"trace.res.tsv:3: voce di Altro non valida: Posizione=4"}},
        TCasoCatalogo{"NomeTabellaNonValido",
                      "@file\ttrace.res\n@FileDBF\ttbl-trace\n" + kIntestazione + "key1\tA\t9\n",
                      {"trace.res.tsv:2: nome di tabella non valido: tbl-trace"}},
        TCasoCatalogo{"IntestazioneSconosciuta",
                      "@file\ttrace.res\nColonna\tTipo\nkey1\tA\n",
                      {"trace.res.tsv:2: intestazione sconosciuta"}},
        TCasoCatalogo{"SenzaFile",
                      kIntestazione + "key1\tA\t9\n",
                      {"trace.res.tsv:0: manca la direttiva @file",
                       "manca il catalogo della definizione di sistema trace.res"}},
        TCasoCatalogo{"FileGiaScritto",
                      "@file\tappunti.res\n" + kIntestazione + "key1\tA\t9\n",
                      {"trace.res.tsv:0: il file appunti.res è già scritto da appunti.res.tsv",
                       "manca il catalogo della definizione di sistema trace.res"}},
        TCasoCatalogo{"CodiceTelematicoNonValido",
                      "@file\ttrace.res\n" + kIntestazione +
                          "key1\tA\t9\t\t\t\t\t\tVX1\nb\tA\t9\t\t\t\t\t\tB:1900\n",
                      {"trace.res.tsv:3: codice telematico non valido: VX1",
                       "trace.res.tsv:4: codice telematico non valido: B:1900"}},
        TCasoCatalogo{"CodiceTelematicoRipetuto",
                      "@file\ttrace.res\n" + kIntestazione +
                          "key1\tA\t9\t\t\t\t\t\tVX001001\nb\tA\t9\t\t\t\t\t\tVX001001\n",
                      {"trace.res.tsv:4: codice telematico ripetuto: VX001001 (anche key1)"}},
        TCasoCatalogo{"FormatoSconosciuto",
                      "@file\ttrace.res\n" + kIntestazione + "key1\tA\t9\t\t\t\t\t\tVX001001\t\tFormato=ZZ\n",
                      {"trace.res.tsv:3: formato sconosciuto: ZZ"}},
        TCasoCatalogo{"FormatoSenzaCodice",
                      "@file\ttrace.res\n" + kIntestazione + "key1\tA\t9\t\t\t\t\t\t\t\tFormato=VP\n",
                      {"trace.res.tsv:3: Formato senza codice telematico"}},
        TCasoCatalogo{"MappaSenzaCodici",
                      "@file\ttrace.res\n@DEF\tiva-mappa\n" + kIntestazione + "key1\tA\t9\n",
                      {"trace.res.tsv:0: @DEF senza colonne con codice telematico"}},
        TCasoCatalogo{"MappaConPunto",
                      "@file\ttrace.res\n@DEF\tiva.DEF\n" + kIntestazione +
                          "key1\tA\t9\t\t\t\t\t\tVX001001\n",
                      {"trace.res.tsv:2: nome di mappa non valido: iva.DEF"}},
        TCasoCatalogo{"MappaGiaScritta",
                      "@file\ttrace.res\n@DEF\tiva-2025-VX\n" + kIntestazione +
                          "key1\tA\t9\t\t\t\t\t\tVX001001\n",
                      {"trace.res.tsv:0: il file iva-2025-VX.DEF è già scritto da iva-2025-vx.res.tsv"}},
        TCasoCatalogo{"PaginaSenzaMappa",
                      "@file\ttrace.res\n@PaginaStampa\tIVA-prova\n" + kIntestazione +
                          "key1\tA\t9\t\t\t\t\t\tVX001001\n",
                      {"trace.res.tsv:0: @PaginaStampa senza @DEF: la pagina stampa i dati della mappa"}},
        TCasoCatalogo{"AlberoGruppoNonContiguo",
                      "@file\ttrace."
                      "res\nGruppo\tNome\tDescrizione\tCodice\tIdRes\nA\tFR\tF\t1\t3\nB\tVX\tX\t2\t91\nA\tVD"
                      "\tD\t3\t7\n",
                      {"trace.res.tsv:5: gruppo non contiguo: A"}},
        TCasoCatalogo{
            "AlberoCodiceRipetuto",
            "@file\ttrace."
            "res\nGruppo\tNome\tDescrizione\tCodice\tIdRes\nA\tFR\tF\t202\t3\nA\tVX\tX\t202\tx\n",
            {"trace.res.tsv:4: IdRes non valido: x", "trace.res.tsv:4: codice del quadro ripetuto: 202"}},
        TCasoCatalogo{"PaginaSenzaMaschera",
                      "@file\ttrace.res\n@Pagina\t1\tQuadro\n" + kIntestazione + "key1\tA\t9\n",
                      {"trace.res.tsv:2: @Pagina senza @FileMSK"}},
        TCasoCatalogo{
            "PagineConSalto",
            "@file\ttrace.res\n@FileMSK\ttrace.msk\n@Pagina\t1\n@Pagina\t3\n" + kIntestazione +
                "key1\tA\t9\n",
            {"trace.res.tsv:4: pagina della maschera non valida: 3 (le pagine vanno da 1 a 60 senza salti)"}},
        TCasoCatalogo{"CampoSenzaPagina",
                      "@file\ttrace.res\n@FileMSK\ttrace.msk\n" + kIntestazione +
                          "key1\tA\t9\nva1\tA\t3\t1\t101\n",
                      {"trace.res.tsv:5: campo della maschera senza Pagina: va1"}},
        TCasoCatalogo{"CampiFuoriOrdine",
                      "@file\ttrace.res\n@FileMSK\ttrace.msk\n" + kIntestazione +
                          "key1\tA\t9\nva1\tA\t3\t1\t101\t2\tUno\nva2\tA\t3\t1\t102\t1\tDue\n",
                      {"trace.res.tsv:6: campo fuori ordine sulla maschera (i campi seguono l'ordine delle "
                       "colonne): va2"}},
        TCasoCatalogo{
            "RigheFuoriOrdine",
            "@file\ttrace.res\n@FileMSK\ttrace.msk\n" + kIntestazioneRiga +
                "key1\tA\t9\nva1\tA\t3\t1\t101\t1\tUno\t\t\t\t\t4\nva2\tA\t3\t1\t102\t1\tDue\t\t\t\t\t2\n",
            {"trace.res.tsv:6: campo fuori ordine sulla maschera (i campi seguono l'ordine delle "
             "colonne): va2"}},
        TCasoCatalogo{
            "EtichettaConMarker",
            "@file\ttrace.res\n@FileMSK\ttrace.msk\n" + kIntestazione +
                "key1\tA\t9\nva1\tA\t3\t1\t101\t1\tRigo VA1: importo\n",
            {"trace.res.tsv:5: Etichetta con caratteri riservati della maschera: Rigo VA1: importo"}},
        TCasoCatalogo{"QuadroNonValido",
                      "@file\ttrace.res\n" + kIntestazione + "key1\tA\t9\t\t\t\t\t\t\t\tQuadro=V1\n",
                      {"trace.res.tsv:3: quadro non valido: V1"}},
        TCasoCatalogo{"QuadroDiversoDalCodice",
                      "@file\ttrace.res\n" + kIntestazione + "key1\tA\t9\t\t\t\t\t\tVX001001\t\tQuadro=VE\n",
                      {"trace.res.tsv:3: il codice telematico non è del quadro VE"}},
        TCasoCatalogo{"CodiceInUnQuadroAbolito",
                      "@file\ttrace.res\n@QuadroAbolito\tVB\n" + kIntestazione +
                          "key1\tA\t9\t\t\t\t\t\tVB001001\t\tQuadro=VB\n",
                      {"trace.res.tsv:4: codice telematico in un quadro abolito: key1"}},
        TCasoCatalogo{"MappaConEsclusioneSenzaMeno",
                      "@file\ttrace.res\n@DEF\tiva-mappa\tVH\n" + kIntestazione +
                          "key1\tA\t9\t\t\t\t\t\tVX001001\n",
                      {"trace.res.tsv:2: quadro da escludere non valido (es. -VH): VH"}},
        TCasoCatalogo{"PagineDelloStessoCatalogoSenzaQuadri",
                      "@file\ttrace.res\n@DEF\tiva-mappa\n@PaginaStampa\tIVA-prova-1\n@PaginaStampa\tIVA-"
                      "prova-2\tVX\n" +
                          kIntestazione + "key1\tA\t9\t\t\t\t\t\tVX001001\n",
                      {"trace.res.tsv:4: @PaginaStampa ripetuto senza quadri distinti"}},
        TCasoCatalogo{
            "PaginaComuneSenzaQuadri",
            "@file\ttrace.res\n@DEF\tiva-mappa\n@PaginaStampa\tIVA-2025-vc-vd\n" + kIntestazione +
                "key1\tA\t9\t\t\t\t\t\tVX001001\n",
            {"trace.res.tsv:0: la pagina IVA-2025-vc-vd è già scritta da iva-2025-intercalare.res.tsv, "
             "iva-2025-vd.res.tsv (una pagina comune nomina i suoi quadri)"}},
        TCasoCatalogo{"CarattereNonWindows1252",
                      "@file\ttrace.res\n" + kIntestazione + "key1\tA\t9\t\t\t\t\t\u20ac\u4e2d\n",
                      {"trace.res.tsv:0: 1 caratteri senza codice Windows-1252"}}),
    [](const ::testing::TestParamInfo<TCasoCatalogo>& caso) { return std::string(caso.param.Nome); });

} // namespace
