// Loading the definition registry: the checks of the ".INF" and ".res" files
// with their exact messages, and the lookups over a loaded registry.

#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"

#include "test_resutils_supporto.h"

#include <QTemporaryDir>

#include "support/StampaQt.h"

#include <gtest/gtest.h>

using namespace test_res;

namespace {

// R and r differ only in the capital of "Res". The checks word that line in two ways, and the
// expected messages must match exactly.
const QString R = QStringLiteral("Nome file Res: prova-elementi.res");
const QString r = QStringLiteral("Nome file res: prova-elementi.res");
const QString I = QStringLiteral("Nome file Inf: PROVA.INF");
// Start of the messages raised while a single definition is being read. In the expected texts " /
// " stands for a line break of the real message.
const QString kEccCreaResInfo =
    QStringLiteral("eccezione CreaResInfoList [Nome file Inf: PROVA.INF]: Eccezione generata dalla funzione: "
                   "CreaResInfo / ");
// Start of the messages raised by the checks on the INF file itself, such as a repeated or
// out-of-range id.
const QString kEccCreaResInfoList =
    QStringLiteral("eccezione CreaResInfoList [Nome file Inf: PROVA.INF]: Eccezione generata dalla funzione: "
                   "CreaResInfoList / ");

// Joins lines in the same form in which Descrivi renders a message, so the two can be compared as
// one string.
QString Unisci(const QStringList& righe) {
    return righe.join(QStringLiteral(" / "));
}

// Text of a stored file with LF line ends, so that cases can name lines.
QString TestoLF(const TSorgenteMemoria& s, const QString& nome) {
    // Decodes the stored bytes as Windows-1252 and turns CRLF into LF. Without this a case text
    // such as "[va002]\n" would not be found in the file.
    return Cp1252::AnsiToString(s.Leggi(nome)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Installs a definition source before each test and removes it afterwards. The loaded list, the
// source and the table check are global, so anything left behind would reach the next test.
class RegistroTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The source is obtained again for each test, because many tests rewrite files in it.
        m_sorgente = SorgenteSpedita(true);
        SetSorgenteFileDefinizioni(m_sorgente);
    }
    void TearDown() override {
        // The list goes first, while the source it was loaded from is still installed.
        LiberaResInfoList();
        SetSorgenteFileDefinizioni(nullptr);
        // Some tests install their own check for existing tables; clearing it here puts the state
        // without a database back.
        EsisteTabellaRes = nullptr;
    }
    // The messages are cleared first, so after a second load in the same test they describe that
    // load alone.
    bool Carica(const QString& inf = kInfProva) {
        m_messaggi.clear();
        return CaricaResInfoList(inf, m_messaggi);
    }
    // Ownership is shared with the registry, so a test can still edit files through this pointer
    // after installing the source.
    std::shared_ptr<TSorgenteMemoria> m_sorgente;
    TMessaggiRes m_messaggi;
};

// ---------------------------------------------------------------------------
// Malformed definitions: each case edits one stored file of the fixture set.

struct TCasoMalformato {
    // Also becomes the name of the generated test, so it must be unique and made of letters and
    // digits only.
    const char* Nome;
    // The stored file to edit, which may be the INF file or one of the definitions.
    QString File;
    // Text replaced in the file (LF line ends); an empty "from" replaces the whole file.
    std::vector<std::pair<QString, QString>> Sostituzioni;
    // Expected result of the load. It does not follow from the kind of message: a duplicate IdMask
    // is an "informazione" and the load succeeds, while a missing statosq is an "informazione" too
    // and the load fails.
    bool Esito;
    // The complete list of messages in the order they are given, so a surplus message fails the
    // case as well.
    QStringList Attesi;
};

// GoogleTest finds this function by argument-dependent lookup and prints the case name instead of
// the raw bytes of the structure.
void PrintTo(const TCasoMalformato& c, std::ostream* os) {
    *os << c.Nome;
}

const QString kElementi = QStringLiteral("prova-elementi.res");
const QString kFrontespizio = QStringLiteral("prova-frontespizio.res");

// The expected messages also fix the order of the checks. Renaming va002 to "VA001" gives "Sezione
// duplicata" although upper-case letters are invalid, so the duplicate check comes first. For
// "Va-02" the message lists just the offending characters, "V-". With IdMask 101 on va001, va002
// and va003, va002 clashes once and va003 twice, which makes three messages. INF ids are compared
// as numbers, so "[03]" repeats "[3]".
std::vector<TCasoMalformato> CasiMalformati() {
    // The whole start of the section is matched, because only the first occurrence is replaced and
    // a lone "TipoCampo=N" could belong to another section. Posizione must equal the place of the
    // section in the file: globale is 0, key1 1, key2 2 and va001 3, so va002 must say 4 and the
    // case with 5 is refused.
    const QString va002 = QStringLiteral("[va002]\nPosizione=4\nTipoCampo=N\n");
    return {
        {"ResVuota",
         kElementi,
         {{QString(), QString()}},
         false,
         {kEccCreaResInfo + "Res non trovata: prova-elementi.res"}},
        {"SenzaGlobale",
         kElementi,
         {{"[globale]\n", "[generale]\n"}},
         false,
         {kEccCreaResInfo + Unisci({"Sezione non trovata: globale", r, I})}},
        {"GlobaleNonPrima",
         kElementi,
         {{"[globale]\n", "[intestazione]\nVersione=1\n[globale]\n"}},
         false,
         {kEccCreaResInfo + Unisci({"La sezione [globale] deve essere sempre la prima", r, I})}},
        {"NomeTabellaConCifra",
         kElementi,
         {{"FileDBF=Prova_Elementi", "FileDBF=2Prova"}},
         false,
         {kEccCreaResInfo + Unisci({"Nome tabella non valida: 2prova", "Sezione: globale", r, I})}},
        {"NomeTabellaConMeno",
         kElementi,
         {{"FileDBF=Prova_Elementi", "FileDBF=Prova-Elementi"}},
         false,
         {kEccCreaResInfo + Unisci({"Nome tabella non valida: prova-elementi", "Sezione: globale", r, I})}},
        {"NomeTabellaDbf",
         kElementi,
         {{"FileDBF=Prova_Elementi", "FileDBF=Prova_Elementi.DBF"}},
         true,
         {"informazione: " +
          Unisci({"Nome tabella non valida: prova_elementi.dbf", "Sezione: globale", r, I})}},
        {"LayoutConDollaro",
         kElementi,
         {{"FileMSK=PROVA-Elementi.MSK", "FileMSK=$(DatiComuni)\\comune.msk"}},
         false,
         {kEccCreaResInfo + Unisci({"Trovato identificativo $(DatiComuni)", "Sezione: globale", r, I})}},
        {"LayoutNonArchiviato",
         kElementi,
         {{"FileMSK=PROVA-Elementi.MSK", "FileMSK=Altro.MSK"}},
         false,
         {kEccCreaResInfo + Unisci({R, I, "Sezione: globale", "File non trovato: altro.msk"})}},
        {"SoloGlobale",
         kElementi,
         {{QString(), "[globale]\nFileDBF=prova\n"}},
         false,
         {kEccCreaResInfo + Unisci({R, I, "Numero sezioni < 2"})}},
        {"QuadroSenzaKey1",
         kElementi,
         {{"[key1]\n", "[codice]\n"}},
         false,
         {kEccCreaResInfo + Unisci({"Sezione non trovata: key1", r, I})}},
        {"QuadroSenzaNewstatus",
         kElementi,
         {{"[newstatus]\n", "[stato]\n"}},
         false,
         {kEccCreaResInfo + Unisci({"Sezione non trovata: newstatus", r, I})}},
        {"QuadroSenzaUltmoddate",
         kElementi,
         {{"[ultmoddate]\n", "[modifica]\n"}},
         false,
         {kEccCreaResInfo + Unisci({"Sezione non trovata: ultmoddate", r, I})}},
        {"QuadroSenzaUsername",
         kElementi,
         {{"[username]\n", "[utente]\n"}},
         false,
         {kEccCreaResInfo + Unisci({"Sezione non trovata: username", r, I})}},
        {"SezioneDuplicata",
         kElementi,
         {{"[va002]\n", "[VA001]\n"}},
         false,
         {kEccCreaResInfo + Unisci({R, I, "Sezione: VA001", "Sezione duplicata"})}},
        {"CarattereNonValido",
         kElementi,
         {{"[va002]\n", "[Va-02]\n"}},
         false,
         {kEccCreaResInfo + Unisci({R, I, "Sezione: Va-02", "Carattere non valido = V-"})}},
        {"NomeComandoSQL",
         kElementi,
         {{"[va002]\n", "[check]\n"}},
         false,
         {kEccCreaResInfo + Unisci({R, I, "Sezione: check", "Nome campo = comando SQL"})}},
        {"NomeComandoSQLIs",
         kElementi,
         {{"[va002]\n", "[is]\n"}},
         false,
         {kEccCreaResInfo + Unisci({R, I, "Sezione: is", "Nome campo = comando SQL"})}},
        {"NomeVuoto",
         kElementi,
         {{"[va002]\n", "[ ]\n"}},
         false,
         {kEccCreaResInfo + Unisci({R, I, "Sezione: ", "Nome campo vuoto"})}},
        {"Indicizzato",
         kElementi,
         {{va002, "[va002]\nIndicizzato=1\nPosizione=4\nTipoCampo=N\n"}},
         false,
         {kEccCreaResInfo + Unisci({R, I, "Sezione: va002", "Identificativo: Indicizzato",
                                    "Togliere l'identificato Indicizzato"})}},
        {"PosizioneMancante",
         kElementi,
         {{va002, "[va002]\nTipoCampo=N\n"}},
         false,
         {kEccCreaResInfo +
          Unisci({R, I, "Sezione: va002", "Identificativo: Posizione", "Identificativo non trovato"})}},
        {"PosizioneErrata",
         kElementi,
         {{va002, "[va002]\nPosizione=5\nTipoCampo=N\n"}},
         false,
         {kEccCreaResInfo +
          Unisci({R, I, "Sezione: va002", "Identificativo: Posizione", "Valore non valido"})}},
        {"PosizioneNonNumerica",
         kElementi,
         {{va002, "[va002]\nPosizione=quattro\nTipoCampo=N\n"}},
         false,
         {kEccCreaResInfo +
          Unisci({R, I, "Sezione: va002", "Identificativo: Posizione", "Valore non valido"})}},
        {"TipoCampoMancante",
         kElementi,
         {{va002, "[va002]\nPosizione=4\n"}},
         false,
         {kEccCreaResInfo +
          Unisci({R, I, "Sezione: va002", "Identificativo: TipoCampo", "Identificativo non trovato"})}},
        {"TipoCampoX",
         kElementi,
         {{va002, "[va002]\nPosizione=4\nTipoCampo=x\n"}},
         false,
         {kEccCreaResInfo +
          Unisci({R, I, "Sezione: va002", "Identificativo: TipoCampo", "Valore non valido"})}},
        {"TipoCampoSconosciuto",
         kElementi,
         {{va002, "[va002]\nPosizione=4\nTipoCampo=Q\n"}},
         false,
         {kEccCreaResInfo +
          Unisci({R, I, "Sezione: va002", "Identificativo: TipoCampo", "Valore non valido"})}},
        {"TipoCampoVuoto",
         kElementi,
         {{va002, "[va002]\nPosizione=4\nTipoCampo=\n"}},
         false,
         {kEccCreaResInfo +
          Unisci({R, I, "Sezione: va002", "Identificativo: TipoCampo", "Valore non valido"})}},
        {"TestoSenzaLunghezza",
         kElementi,
         {{"LenCampo=40\n", ""}},
         false,
         {kEccCreaResInfo +
          Unisci({R, I, "Sezione: va001", "Identificativo: LenCampo", "Identificativo non trovato"})}},
        {"TestoLunghezzaZero",
         kElementi,
         {{"LenCampo=40\n", "LenCampo=0\n"}},
         false,
         {kEccCreaResInfo +
          Unisci({R, I, "Sezione: va001", "Identificativo: LenCampo", "Valore non valido"})}},
        {"TestoLunghezzaNonNumerica",
         kElementi,
         {{"LenCampo=40\n", "LenCampo=quaranta\n"}},
         false,
         {kEccCreaResInfo +
          Unisci({R, I, "Sezione: va001", "Identificativo: LenCampo", "Valore non valido"})}},
        {"MemoSenzaLunghezza",
         kElementi,
         {{"TipoCampo=M\nLenCampo=0\n", "TipoCampo=M\n"}},
         false,
         {kEccCreaResInfo +
          Unisci({R, I, "Sezione: note", "Identificativo: LenCampo", "Identificativo non trovato"})}},
        {"MemoLunghezzaNegativa",
         kElementi,
         {{"TipoCampo=M\nLenCampo=0\n", "TipoCampo=M\nLenCampo=-1\n"}},
         false,
         {kEccCreaResInfo +
          Unisci({R, I, "Sezione: note", "Identificativo: LenCampo", "Valore non valido"})}},
        {"TipoInputFuoriElenco",
         kElementi,
         {{"TipoInput=4\n", "TipoInput=17\n"}},
         false,
         {kEccCreaResInfo +
          Unisci({R, I, "Sezione: va002", "Identificativo: TipoInput", "Valore non valido"})}},
        {"TipoInputNonNumerico",
         kElementi,
         {{"TipoInput=4\n", "TipoInput=importo\n"}},
         false,
         {kEccCreaResInfo +
          Unisci({R, I, "Sezione: va002", "Identificativo: TipoInput", "Valore non valido"})}},
        {"IdMaskNegativo",
         kElementi,
         {{"IdMask=102\n", "IdMask=-2\n"}},
         false,
         {kEccCreaResInfo + Unisci({R, I, "Sezione: va002", "Identificativo: IdMask", "Valore non valido"})}},
        {"IdMaskNonNumerico",
         kElementi,
         {{"IdMask=102\n", "IdMask=centodue\n"}},
         false,
         {kEccCreaResInfo + Unisci({R, I, "Sezione: va002", "Identificativo: IdMask", "Valore non valido"})}},
        {"IdMaskDuplicato",
         kElementi,
         {{"IdMask=102\n", "IdMask=101\n"}},
         true,
         {"informazione: " + Unisci({R, I, "Sezione: va002", "IdMask: 101", "IdMask duplicata"})}},
        {"IdMaskTriplicato",
         kElementi,
         {{"IdMask=102\n", "IdMask=101\n"}, {"IdMask=103\n", "IdMask=101\n"}},
         true,
         {"informazione: " + Unisci({R, I, "Sezione: va002", "IdMask: 101", "IdMask duplicata"}),
          "informazione: " + Unisci({R, I, "Sezione: va003", "IdMask: 101", "IdMask duplicata"}),
          "informazione: " + Unisci({R, I, "Sezione: va003", "IdMask: 101", "IdMask duplicata"})}},
        {"InfConIdDiSistema",
         kInfProva,
         {{"[200]\n", "[500]\n"}},
         false,
         {kEccCreaResInfoList + Unisci({"Res duplicata", "Id: 500", I})}},
        {"InfConIdOltre1000",
         kInfProva,
         {{"[200]\n", "[1001]\n"}},
         false,
         {kEccCreaResInfoList + Unisci({"Max Section > 1000", I})}},
        {"InfConIdRipetuto",
         kInfProva,
         {{"[200]\n", "[03]\n"}},
         false,
         {kEccCreaResInfoList + Unisci({"Res duplicata", "Id: 3", I})}},
        {"InfConSezioneRipetuta",
         kInfProva,
         {{"[200]\n", "[10]\n"}},
         false,
         {kEccCreaResInfoList + Unisci({"Res duplicata", "Id: 10", I})}},
        {"InfConIdNegativo",
         kInfProva,
         {{"[200]\n", "[-4]\n"}},
         false,
         {kEccCreaResInfoList + Unisci({"Sezione: -4", "IdRes < 0", I})}},
        {"InfSenzaFileRes",
         kInfProva,
         {{"FileRes=Prova-Tabella.res", "File=Prova-Tabella.res"}},
         false,
         {kEccCreaResInfoList + Unisci({"Sezione: 200", "Valore non trovato: FileRes", I})}},
        {"InfConResNonArchiviata",
         kInfProva,
         {{"FileRes=Prova-Tabella.res", "FileRes=manca.res"}},
         false,
         {"eccezione CreaResInfoList [Nome file Inf: PROVA.INF]: Eccezione generata dalla funzione: TResInfo "
          "/ "
          "File \"res\" non trovato: manca.res"}},
        {"InfSenzaFrontespizio",
         kInfProva,
         {{"[3]\nFileRes=prova-frontespizio.res\n", ""}},
         false,
         {"errore GetResInfo: IdRes non trovata / IdRes: 3",
          "informazione: Manca il campo: statosq nel quadro frontespizio"}},
        {"FrontespizioSenzaStatosq",
         kFrontespizio,
         {{"[statosq]\n", "[stato]\n"}},
         false,
         {"informazione: Manca il campo: statosq nel quadro frontespizio"}},
        {"FrontespizioSenzaRelazsq",
         kFrontespizio,
         {{"[relazsq]\n", "[relazioni]\n"}},
         false,
         {"informazione: Manca il campo: relazsq nel quadro frontespizio"}},
    };
}

// Adds the case parameter to the registry fixture, so every case starts with its own source and no
// loaded list.
class DefinizioneMalformata : public RegistroTest, public ::testing::WithParamInterface<TCasoMalformato> {};

// Edits one stored file in memory, loads the registry from the edited source, then compares the
// result, the messages and the presence of the list.
TEST_P(DefinizioneMalformata, DaIlMessaggioPrevisto) {
    const TCasoMalformato& caso = GetParam();
    QString testo = TestoLF(*m_sorgente, caso.File);
    // The replacements are applied in order to the same text, so a later one sees the effect of
    // the earlier ones. IdMaskTriplicato needs two of them, 102 to 101 and 103 to 101.
    for (const auto& [da, a] : caso.Sostituzioni) {
        // An empty search text has to be handled apart: it would be found at position 0, and the
        // new text would be put in front of the old one instead of replacing it.
        if (da.isEmpty()) {
            testo = a;
            continue;
        }
        // If the fixture file changes and the text is no longer there, the case stops here and
        // does not go on to test an unedited file.
        ASSERT_TRUE(testo.contains(da)) << "il caso non cambia il file: " << da.toStdString();
        // Changes the first occurrence only; QString::replace with two strings would change them
        // all.
        testo.replace(testo.indexOf(da), da.size(), a);
    }
    m_sorgente->ScriviTesto(caso.File, testo);

    // The load must come before the next check, since it fills m_messaggi.
    EXPECT_EQ(Carica(), caso.Esito);
    EXPECT_EQ(Descrivi(m_messaggi), caso.Attesi);
    // A failed load leaves no list behind; a successful one always does.
    EXPECT_EQ(ResInfoList != nullptr, caso.Esito);
}

INSTANTIATE_TEST_SUITE_P(Registro, DefinizioneMalformata, ::testing::ValuesIn(CasiMalformati()),
                         [](const ::testing::TestParamInfo<TCasoMalformato>& caso) {
                             // Names each test after its case, so a failure shows the case and not
                             // just an index.
                             return std::string(caso.param.Nome);
                         });

// ---------------------------------------------------------------------------

TEST_F(RegistroTest, UnaTabellaDbfPerdeLEstensioneEVieneCaricata) {
    // The ".DBF" ending draws a message but does not stop the load. The checks below show what is
    // kept: "Prova_Elementi.DBF" becomes "prova_elementi", and the lookup by name finds id 10
    // under that form.
    QString testo = TestoLF(*m_sorgente, kElementi);
    testo.replace(QStringLiteral("FileDBF=Prova_Elementi"), QStringLiteral("FileDBF=Prova_Elementi.DBF"));
    m_sorgente->ScriviTesto(kElementi, testo);
    ASSERT_TRUE(Carica());
    EXPECT_EQ(m_messaggi.size(), 1u);
    // Mode 2 would throw if the definition were missing, so a plain result also shows that id 10
    // was loaded.
    EXPECT_EQ(GetNomeTabellaRes(10, 2), QStringLiteral("prova_elementi"));
    EXPECT_EQ(GetIdResDaNomeTabella("prova_elementi"), 10);
}

TEST_F(RegistroTest, InfNonArchiviato) {
    // A missing INF file is reported as an information, yet the load returns false.
    EXPECT_FALSE(Carica(QStringLiteral("MANCA.INF")));
    EXPECT_EQ(Descrivi(m_messaggi),
              QStringList{"informazione: Funzione: CreaResInfoList / Nome file Inf MANCA.INF non trovato / "
                          "Nome tabella:: tbl_file_inf"});
    // The load stops before any list is created, so not even the system definitions are available.
    EXPECT_EQ(ResInfoList, nullptr);
}

TEST_F(RegistroTest, SenzaSorgenteNessunFileEArchiviato) {
    // With no source installed the load must behave as if the file were not stored, without using
    // the null pointer.
    SetSorgenteFileDefinizioni(nullptr);
    EXPECT_FALSE(Carica());
    // Fatal, because the next line reads the first message by index.
    ASSERT_EQ(m_messaggi.size(), 1u);
    EXPECT_EQ(m_messaggi[0].Righe.value(1), QStringLiteral("Nome file Inf PROVA.INF non trovato"));
}

TEST_F(RegistroTest, InfSenzaSezioniNumericheCaricaLeDefinizioniDiSistema) {
    // A section whose name is not a number defines no table. The system definitions are still
    // added, so the load gets as far as the check of the cover page, id 3, and fails there.
    m_sorgente->ScriviTesto(kInfProva, QStringLiteral("[Note]\nTesto=nessuna tabella\n"));
    EXPECT_FALSE(Carica());
    // The list would end at 500: id 3 lies inside it but has no definition.
    EXPECT_EQ(Descrivi(m_messaggi),
              (QStringList{"errore GetResInfo: IdRes non trovata / IdRes: 3",
                           "informazione: Manca il campo: statosq nel quadro frontespizio"}));
}

// 1000 is the highest id accepted, while the malformed case with 1001 is refused.
TEST_F(RegistroTest, Id1000EAccettatoELaListaHa1001Voci) {
    QString testo = TestoLF(*m_sorgente, kInfProva);
    testo.replace(QStringLiteral("[200]\n"), QStringLiteral("[1000]\n"));
    m_sorgente->ScriviTesto(kInfProva, testo);
    ASSERT_TRUE(Carica()) << Descrivi(m_messaggi).join(u'\n').toStdString();
    // The list is indexed by id and keeps empty places for unused ones: ids 0 to 1000 make 1001
    // entries, however few are defined.
    EXPECT_EQ(ResInfoList->Count(), 1001);
    // A ".tab" name is kept with its folder and extension, in lower case; the ".DBF" ending tested
    // above is dropped instead.
    EXPECT_EQ(GetNomeTabellaRes(1000, 0), QStringLiteral("dati\\prova_tabella.tab"));
}

// Id 200 is there after the first load and gone after the second, so the new list replaces the old
// one and is not merged into it.
TEST_F(RegistroTest, UnSecondoCaricamentoSostituisceIlPrimo) {
    ASSERT_TRUE(Carica());
    EXPECT_TRUE(EsisteIdRes(200));
    QString testo = TestoLF(*m_sorgente, kInfProva);
    // Removes the heading together with its FileRes line; a heading left alone would make the load
    // fail.
    testo.replace(QStringLiteral("[200]\nFileRes=Prova-Tabella.res\n"), QString());
    m_sorgente->ScriviTesto(kInfProva, testo);
    ASSERT_TRUE(Carica());
    EXPECT_FALSE(EsisteIdRes(200));
}

TEST_F(RegistroTest, IlCaricamentoMostraIlProprioAvanzamento) {
    // The progress callbacks are global, so the old ones are kept to be put back.
    const TAvanzamentoResInfo precedente = AvanzamentoResInfo;
    QStringList descrizioni;
    QStringList progressi;
    // Both callbacks capture local lists by reference, so they must not stay installed after this
    // test ends.
    AvanzamentoResInfo.Descrizione = [&](const QString& d) { descrizioni << d; };
    AvanzamentoResInfo.Progresso = [&](const QString& c, int p, int m) {
        progressi << c + u' ' + QString::number(p) + u'/' + QString::number(m);
    };
    // The result is kept in a variable so that the callbacks are restored before the first
    // assertion that can leave the test.
    const bool esito = Carica();
    AvanzamentoResInfo = precedente;
    ASSERT_TRUE(esito);
    // PROVA.INF has four sections, then the twelve system sections are added.
    ASSERT_EQ(descrizioni.size(), 3 + 12 + 1);
    // The total counts sections and not files: 4 in the INF file plus 12 of the system make 16.
    EXPECT_EQ(descrizioni.front(), QStringLiteral("Caricamento file res: prova-frontespizio.res 1 di 16"));
    // The number jumps from 1 to 3 because the second section of the INF file is counted but loads
    // no definition.
    EXPECT_EQ(descrizioni.at(1), QStringLiteral("Caricamento file res: prova-elementi.res 3 di 16"));
    // The first system definition follows the four INF sections, so it is number 5.
    EXPECT_EQ(descrizioni.at(3), QStringLiteral("Caricamento file res: au-2025.res 5 di 16"));
    // An empty description at the end clears the text shown during the load.
    EXPECT_EQ(descrizioni.back(), QString());
    EXPECT_EQ(progressi, QStringList{"Lettura file inf completata 100/100"});
}

// ---------------------------------------------------------------------------
// The loaded definitions and the lookups.

class RegistroCaricato : public RegistroTest {
protected:
    // The base SetUp must run first, since it installs the source that the load reads. A fatal
    // failure in SetUp keeps the test body from running, so the tests below can rely on a list
    // loaded without messages.
    void SetUp() override {
        RegistroTest::SetUp();
        ASSERT_TRUE(Carica()) << Descrivi(m_messaggi).join(u'\n').toStdString();
        ASSERT_TRUE(m_messaggi.empty()) << Descrivi(m_messaggi).join(u'\n').toStdString();
    }
};

TEST_F(RegistroCaricato, LeCorrezioniDelCaricamentoRestanoInMemoria) {
    // A lower-case kind letter, or a word, is kept as its upper-case letter;
    // fixed-length kinds get their length whatever the file says.
    EXPECT_EQ(ReadStringRes(10, "va003", "TipoCampo", ""), QStringLiteral("N"));
    // A field of kind N has length 15, kind D has 10 and kind E has 20, as the checks here and
    // below show.
    EXPECT_EQ(ReadIntegerRes(10, "va003", "LenCampo", 0), 15);
    EXPECT_EQ(ReadIntegerRes(10, "va002", "LenCampo", 0), 15);
    EXPECT_EQ(ReadStringRes(10, "va004", "TipoCampo", ""), QStringLiteral("D"));
    EXPECT_EQ(ReadIntegerRes(10, "va004", "LenCampo", 0), 10);
    EXPECT_EQ(ReadIntegerRes(10, "key2", "LenCampo", 0), 6);
    EXPECT_EQ(ReadStringRes(200, "importo", "TipoCampo", ""), QStringLiteral("E"));
    EXPECT_EQ(ReadIntegerRes(200, "importo", "LenCampo", 0), 20);
    // Text fields are the ones whose length comes from the file, so va001 keeps its 40.
    EXPECT_EQ(ReadIntegerRes(10, "va001", "LenCampo", 0), 40);
    // The file says "Prova_Elementi"; the load puts table and layout names in lower case, which
    // lets later comparisons rely on one form.
    EXPECT_EQ(ReadStringRes(10, "globale", "FileDBF", ""), QStringLiteral("prova_elementi"));
    EXPECT_EQ(GetResInfo(10, 0)->GetFileMSK(), QStringLiteral("prova-elementi.msk"));
    // The stored file is untouched.
    EXPECT_TRUE(TestoLF(*m_sorgente, kElementi).contains(QStringLiteral("TipoCampo=n\n")));
}

TEST_F(RegistroCaricato, NomiDiTabellaEDiFile) {
    EXPECT_EQ(GetNomeTabellaRes(3, 0), QStringLiteral("prova_frontespizio"));
    EXPECT_EQ(GetNomeTabellaRes(0, 0), QStringLiteral("au_2025"));
    EXPECT_EQ(GetNomeTabellaRes(99, 0), QStringLiteral("au_2025"));
    EXPECT_EQ(GetNomeTabellaRes(98, 0), QStringLiteral("au_2025_altro"));
    // Id 4 lies inside the list but has no definition. In mode 0 that gives an empty string and no
    // exception.
    EXPECT_EQ(GetNomeTabellaRes(4, 0), QString());
    EXPECT_EQ(GetNomeFileRes(200, 0), QStringLiteral("prova-tabella.res"));
    EXPECT_EQ(GetNomeFileRes(99, 0), QStringLiteral("au-2025.res"));
    EXPECT_EQ(GetNomeFileRes(4, 0), QString());
    // Ids 0 and 99 read the same file, yet each definition keeps the id under which it was loaded.
    EXPECT_EQ(GetResInfo(99, 0)->IdRes(), 99);
    EXPECT_EQ(GetResInfo(0, 0)->IdRes(), 0);
    // One file, two ids: two separate definitions.
    EXPECT_NE(GetResInfo(0, 0), GetResInfo(99, 0));
}

TEST_F(RegistroCaricato, IdPerNomeDiTabella) {
    EXPECT_EQ(GetIdResDaNomeTabella("au_2025"), 0); // the lowest of 0 and 99
    // The table name is compared without regard to case.
    EXPECT_EQ(GetIdResDaNomeTabella("AU_2025_ALTRO"), 98);
    // A leading folder is removed with either separator, the backslash here and the slash in the
    // next line.
    EXPECT_EQ(GetIdResDaNomeTabella("C:\\dati\\Prova_Elementi"), 10);
    EXPECT_EQ(GetIdResDaNomeTabella("archivio/prova_tabella"), 200);
    // Only the argument's folder is dropped, not its extension.
    EXPECT_EQ(GetIdResDaNomeTabella("prova_elementi.dbf"), -1);
    EXPECT_EQ(GetIdResDaNomeTabella("sconosciuta"), -1);
    // An empty name finds nothing, although ids without a table also give an empty name.
    EXPECT_EQ(GetIdResDaNomeTabella(""), -1);
}

TEST_F(RegistroCaricato, TabelleAdElementi) {
    // Ids 10, 496 and 497 are tables with elements. The last three checks cover an empty place in
    // the list, a negative id and an id past its end, which must answer false without an error.
    EXPECT_TRUE(IsResAdElementi(10));
    EXPECT_TRUE(IsResAdElementi(496));
    EXPECT_TRUE(IsResAdElementi(497));
    EXPECT_FALSE(IsResAdElementi(3));
    EXPECT_FALSE(IsResAdElementi(200));
    EXPECT_FALSE(IsResAdElementi(4));
    EXPECT_FALSE(IsResAdElementi(-1));
    EXPECT_FALSE(IsResAdElementi(5000));
}

TEST_F(RegistroCaricato, ListaCampi) {
    // The ten columns in file order. The section "globale" describes the table and is not a
    // column, so it is left out.
    const QString tutte =
        QStringLiteral("key1,key2,va001,va002,va003,va004,note,newstatus,ultmoddate,username");
    // The second argument limits the number of columns. Zero, a negative number and one above ten
    // give the whole list, while 2 gives "key1,key2".
    EXPECT_EQ(GetListaCampiRes(10, 0), tutte);
    EXPECT_EQ(GetListaCampiRes(10, 99), tutte);
    EXPECT_EQ(GetListaCampiRes(10, -3), tutte);
    EXPECT_EQ(GetListaCampiRes(10, 2), QStringLiteral("key1,key2"));
    EXPECT_EQ(GetListaCampiRes(10, 10), tutte);
    EXPECT_EQ(GetListaCampiRes(4, 0), QString());
}

TEST_F(RegistroCaricato, LettureConDefault) {
    EXPECT_EQ(ReadStringRes(10, "va001", "Descrizione", "x"), QStringLiteral("Descrizione dell'operazione"));
    // Section and key names are both found without regard to case.
    EXPECT_EQ(ReadStringRes(10, "VA001", "descrizione", "x"), QStringLiteral("Descrizione dell'operazione"));
    // The default is returned when the key is missing, and just the same when the id has no
    // definition, is negative or lies past the end of the list.
    EXPECT_EQ(ReadStringRes(10, "va001", "Hint", "nessuno"), QStringLiteral("nessuno"));
    EXPECT_EQ(ReadStringRes(4, "va001", "Descrizione", "nessuna"), QStringLiteral("nessuna"));
    EXPECT_EQ(ReadStringRes(-7, "va001", "Descrizione", "nessuna"), QStringLiteral("nessuna"));
    EXPECT_EQ(ReadIntegerRes(10, "va001", "IdMask", 0), 101);
    EXPECT_EQ(ReadIntegerRes(2000, "va001", "IdMask", -5), -5);
    EXPECT_TRUE(ReadBoolRes(10, "va001", "Obbligatorio", false));
    EXPECT_FALSE(ReadBoolRes(10, "va002", "Obbligatorio", false));
    // With no definition for id 4 the default true comes back, so the false read for va002 above
    // is also its default.
    EXPECT_TRUE(ReadBoolRes(4, "va002", "Obbligatorio", true));
    // The default is true and the result false, so the value really comes from the file.
    EXPECT_FALSE(ReadBoolRes(200, "globale", "Index", true));
}

TEST_F(RegistroCaricato, DatiDiUnaColonna) {
    // The column number is the position of the section, counted from "globale" as 0: key1 1, key2
    // 2, va001 3, va002 4, va003 5.
    const TResInfoData d = GetResInfoData(10, 5);
    EXPECT_EQ(d.Section, QStringLiteral("va003"));
    EXPECT_EQ(d.NomeCampo, QStringLiteral("va003"));
    EXPECT_EQ(d.IdRes, 10);
    EXPECT_EQ(d.Posizione, 5);
    EXPECT_EQ(d.TipoCampo, QChar(u'N'));
    EXPECT_EQ(d.LenCampo, 15);
    EXPECT_EQ(d.TipoInput, 2);
    EXPECT_EQ(d.IdMask, 103);
    EXPECT_TRUE(d.SolaLettura);
    EXPECT_EQ(d.NumRighe, 3);
    // Defaults of the keys the section does not have.
    EXPECT_EQ(d.ImageIndex, -1);
    // This 5 is the default for a missing key and has nothing to do with position 5, which was
    // asked for.
    EXPECT_EQ(d.NumCol, 5);
    EXPECT_FALSE(d.Obbligatorio);
    EXPECT_EQ(GetResInfoData(10, 3).Caption, QStringLiteral("Descrizione"));
    EXPECT_TRUE(GetResInfoData(10, 0).Section.isEmpty()); // "globale" is no column
    // There are ten columns, so 11 is the first position past the end. Like an unknown id, it
    // gives an empty record and no exception.
    EXPECT_TRUE(GetResInfoData(10, 11).Section.isEmpty());
    EXPECT_TRUE(GetResInfoData(4, 1).Section.isEmpty());
}

TEST_F(RegistroCaricato, MetodiDellaDefinizione) {
    const TResInfo* res = GetResInfo(10, 0);
    ASSERT_NE(res, nullptr);
    // Ten columns plus "globale". Valid indexes are therefore 0 to 10, and 11 gives an empty name.
    EXPECT_EQ(res->GetSectionCount(), 11);
    EXPECT_EQ(res->GetSection(0), QStringLiteral("globale"));
    EXPECT_EQ(res->GetSection(11), QString());
    EXPECT_EQ(res->IndexOfSection("VA002"), 4);
    EXPECT_EQ(res->IndexOfSection("nessuna"), -1);
    EXPECT_TRUE(res->ValueExists("va001", "caption"));
    // A section can also be given by index: 3 is va001, which has a caption, and 4 is va002, which
    // has none.
    EXPECT_TRUE(res->ValueExists(3, "Caption"));
    EXPECT_FALSE(res->ValueExists(4, "Caption"));
    // An index outside the range answers false on either side, so callers need not check it
    // beforehand.
    EXPECT_FALSE(res->ValueExists(11, "Posizione"));
    EXPECT_FALSE(res->ValueExists(-1, "Posizione"));
    EXPECT_EQ(res->NomeFileRes(), QStringLiteral("prova-elementi.res"));
}

// The list of sections and their positions stay those read, whatever is
// later added to or erased from the definition's text.
TEST(ResInfo, LeSezioniRestanoQuelleLette) {
    // This constructor takes the text directly, so no source has to be installed. "Uno" and "uno"
    // differ in case only, which makes the lookup by name ambiguous on purpose.
    TResInfo res(QStringLiteral("prova.res"),
                 QByteArray("[globale]\r\nFileDBF=prova\r\n[Uno]\r\nPosizione=1\r\n[due]\r\nPosizione=2\r\n"
                            "[uno]\r\nPosizione=3\r\n"));
    // Both spellings stay in the list, each as written and in its own place.
    const QStringList lette = {QStringLiteral("globale"), QStringLiteral("Uno"), QStringLiteral("due"),
                               QStringLiteral("uno")};
    // The same checks run after every change to the text, so each run must give the same answers
    // as the first.
    auto controlla = [&] {
        EXPECT_EQ(res.Sections(), lette);
        EXPECT_EQ(res.SectionCount(), 4);
        // The name is trimmed and compared without regard to case, and the first match wins. The
        // second "uno" can therefore be reached by index 3 but not by name.
        EXPECT_EQ(res.IndexOfSection(QStringLiteral(" UNO ")), 1);
        EXPECT_EQ(res.IndexOfSection(QStringLiteral("due")), 2);
        EXPECT_EQ(res.IndexOfSection(QStringLiteral("tre")), -1);
        EXPECT_EQ(res.GetSection(3), QStringLiteral("uno"));
    };
    controlla();
    // Adds a section to the text in memory. IndexOfSection must go on answering -1 for it, because
    // positions were fixed when the definition was read.
    res.MemIniFile().WriteString(QStringLiteral("tre"), QStringLiteral("Posizione"), QStringLiteral("4"));
    controlla();
    // Erasing "due" must not move the "uno" after it from index 3 to 2.
    res.MemIniFile().EraseSection(QStringLiteral("due"));
    controlla();
    // Shows that the edits really took place: the text has lost "due" and gained "tre", while the
    // section list above has not changed.
    EXPECT_EQ(res.MemIniFile().ReadSections(), (QStringList{QStringLiteral("globale"), QStringLiteral("Uno"),
                                                            QStringLiteral("uno"), QStringLiteral("tre")}));
}

// The second argument sets how a failure is reported: 0 returns null or an empty string, while 2
// and 3 throw.
TEST_F(RegistroCaricato, GetResInfoSecondoLaModalita) {
    struct TCaso {
        int Id;
        QString Motivo;
    };
    // The list runs from 0 to 500 and so has 501 entries. Id 501 equals that count and is already
    // refused with the "greater than" text. Id 4 is within range but has no definition, hence its
    // separate reason.
    const std::vector<TCaso> casi = {{501, "IdRes > ResInfoList.Count"},
                                     {2000, "IdRes > ResInfoList.Count"},
                                     {-1, "IdRes < 0"},
                                     {4, "IdRes non trovata"}};
    for (const TCaso& c : casi) {
        // Adds the id to any failure message inside the loop, which would otherwise not say which
        // case failed.
        SCOPED_TRACE(c.Id);
        EXPECT_EQ(GetResInfo(c.Id, 0), nullptr);
        EXPECT_EQ(GetNomeTabellaRes(c.Id, 0), QString());
        try {
            GetResInfo(c.Id, 2);
            // Reached only if nothing was thrown; without it a missing exception would go
            // unnoticed.
            ADD_FAILURE() << "nessuna eccezione";
        } catch (const Exception& e) {
            // The message names the function, the reason and the id on separate lines, in this
            // order.
            EXPECT_EQ(e.Messaggio(), QStringLiteral("Eccezione generata dalla funzione: GetResInfo\r\n") +
                                         c.Motivo + QStringLiteral("\r\nIdRes: ") + QString::number(c.Id));
        }
        EXPECT_THROW(GetNomeFileRes(c.Id, 3), Exception);
    }
    // 500 is the last valid id, right next to the refused 501.
    EXPECT_NE(GetResInfo(500, 2), nullptr);
}

TEST_F(RegistroCaricato, ColonneDelleListe) {
    // Stores the view settings as keys of the "globale" section in memory, where the ordinary read
    // functions find them.
    SetViewListaRes(0, "key1,part_iva,cogn_rag_s,nome", 1, "", "");
    EXPECT_EQ(ReadStringRes(0, "globale", "ViewListaNomeCampi", ""),
              QStringLiteral("key1,part_iva,cogn_rag_s,nome"));
    EXPECT_EQ(ReadIntegerRes(0, "globale", "ViewListaSortOrder", 0), 1);
    // The other id of the same file keeps its own copy.
    EXPECT_EQ(ReadStringRes(99, "globale", "ViewListaNomeCampi", "nessuna"), QStringLiteral("nessuna"));
    // An empty field list is stored as "*" and not as an empty value, as the next check shows.
    SetViewListaRes(10, "", 2, "key2", "va001");
    EXPECT_EQ(ReadStringRes(10, "globale", "ViewListaNomeCampi", ""), QStringLiteral("*"));
    EXPECT_EQ(ReadIntegerRes(10, "globale", "ViewListaSortOrder", 0), 2);
    EXPECT_EQ(ReadStringRes(10, "globale", "ViewListaGroupField", ""), QStringLiteral("key2"));
    EXPECT_EQ(ReadStringRes(10, "globale", "ViewListaDetail", ""), QStringLiteral("va001"));
    SetViewListaRes(4, "key1", 1, "", ""); // no definition: nothing
    // The call for a missing id must not create a definition as a side effect.
    EXPECT_FALSE(EsisteIdRes(4));
    // The settings change the loaded copy only; the stored file must not contain them.
    EXPECT_TRUE(TestoLF(*m_sorgente, QStringLiteral("au-2025.res")).indexOf(QStringLiteral("ViewLista")) < 0);
}

TEST_F(RegistroCaricato, ElencoDelleTabelle) {
    // With false the names come in order of id, one for each definition, repeats included.
    const auto elenco = GetListaTabelleRes(false);
    ASSERT_NE(elenco, nullptr);
    EXPECT_EQ(elenco->first(), QStringLiteral("au_2025"));          // id 0
    EXPECT_EQ(elenco->at(1), QStringLiteral("f24_banca"));          // id 2
    EXPECT_EQ(elenco->at(2), QStringLiteral("prova_frontespizio")); // id 3
    EXPECT_EQ(elenco->count(QStringLiteral("au_2025")), 2);         // ids 0 and 99
    // Three definitions from the INF file, ids 3, 10 and 200, plus the twelve of the system.
    EXPECT_EQ(elenco->size(), 15);
    // With true the list is sorted and has two entries fewer than the plain one, which names
    // au_2025 twice.
    const auto ordinato = GetListaTabelleRes(true);
    ASSERT_NE(ordinato, nullptr);
    EXPECT_EQ(ordinato->size(), 13);
    // The comparison ignores case, so the order does not depend on capitals in the names.
    EXPECT_TRUE(std::is_sorted(ordinato->begin(), ordinato->end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }));
}

TEST_F(RegistroCaricato, NomeTabellaDaFileNonInLista) {
    // The table name is looked up by definition file name instead of id, again without regard to
    // case.
    EXPECT_EQ(GetNomeTabellaDaFileRes("trace.res"), QStringLiteral("tbl_trace"));
    EXPECT_EQ(GetNomeTabellaDaFileRes("PROVA-TABELLA.RES"), QStringLiteral("dati\\prova_tabella.tab"));
}

TEST_F(RegistroCaricato, DopoLaLiberazioneNienteEsiste) {
    EXPECT_TRUE(EsisteIdRes(3));
    LiberaResInfoList();
    EXPECT_EQ(ResInfoList, nullptr);
    // Without a list the lookups answer as for an unknown id: false, -1, null, an empty string or
    // the given default.
    EXPECT_FALSE(EsisteIdRes(3));
    EXPECT_EQ(GetIdResDaNomeTabella("au_2025"), -1);
    EXPECT_EQ(GetListaTabelleRes(false), nullptr);
    EXPECT_EQ(GetResInfo(3, 2), nullptr); // no list: nil without report
    EXPECT_EQ(GetListaCampiRes(3, 0), QString());
    EXPECT_EQ(ReadStringRes(3, "key1", "TipoCampo", "d"), QStringLiteral("d"));
    LiberaResInfoList(); // twice: nothing
}

// Does not use the fixture, so no source is installed and no list is loaded by a SetUp.
TEST(RegistroVuoto, PrimaDelCaricamento) {
    // The list is global and another test may have run before in the same process, so it is freed
    // first to get the state before any load.
    LiberaResInfoList();
    EXPECT_FALSE(EsisteIdRes(0));
    EXPECT_EQ(GetIdResDaNomeTabella("au_2025"), -1);
    EXPECT_EQ(GetListaTabelleRes(true), nullptr);
    // The loaded registry answers true for 496; the answer depends on the loaded definitions and
    // not on the id alone.
    EXPECT_FALSE(IsResAdElementi(496));
}

TEST(ResInfo, FileNonArchiviato) {
    // The source is valid but holds no files, so the constructor fails because of the missing file
    // and not because of a missing source.
    auto sorgente = std::make_shared<TSorgenteMemoria>();
    SetSorgenteFileDefinizioni(sorgente);
    try {
        // A constructor cannot return an error, so the missing file is reported by an exception
        // whose text names it.
        TResInfo res(QStringLiteral("assente.res"));
        ADD_FAILURE() << "nessuna eccezione";
    } catch (const Exception& e) {
        EXPECT_EQ(
            e.Messaggio(),
            QStringLiteral(
                "Eccezione generata dalla funzione: TResInfo\r\nFile \"res\" non trovato: assente.res"));
    }
    SetSorgenteFileDefinizioni(nullptr);
}

// A definition can be read on its own, without loading an INF file. It then belongs to the
// returned pointer and not to the global list.
TEST(ResInfo, CreaResInfoFuoriDallaListaHaId0) {
    auto sorgente = SorgenteSpedita(true);
    SetSorgenteFileDefinizioni(sorgente);
    TMessaggiRes messaggi;
    // Messages go to the list passed by pointer; it must stay empty for a correct file.
    const auto res = CreaResInfo(QStringLiteral("trace.res"), 0, QString(), &messaggi);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->IdRes(), 0);
    EXPECT_EQ(res->GetNomeTabella(), QStringLiteral("tbl_trace"));
    EXPECT_TRUE(messaggi.empty());
    SetSorgenteFileDefinizioni(nullptr);
}

TEST(SorgenteCartella, LeggeIFileSenzaRiguardoAlleMaiuscole) {
    // Reads files from a real folder, where Linux distinguishes case. The source itself has to
    // match "prova.inf" and "Prova.Inf" to the same file.
    TSorgenteFileCartella sorgente(kCartellaFixture);
    EXPECT_TRUE(sorgente.EsisteFile(QStringLiteral("prova.inf")));
    EXPECT_TRUE(sorgente.EsisteFile(QStringLiteral("PROVA-ELEMENTI.MSK")));
    EXPECT_TRUE(
        sorgente.EsisteFile(QStringLiteral("C:\\altrove\\prova.inf"))); // the folder is not part of the key
    EXPECT_FALSE(sorgente.EsisteFile(QStringLiteral("manca.res")));
    // An empty name must not match the folder itself.
    EXPECT_FALSE(sorgente.EsisteFile(QString()));
    QByteArray contenuto;
    ASSERT_TRUE(sorgente.LeggiFile(QStringLiteral("Prova.Inf"), contenuto));
    EXPECT_TRUE(contenuto.startsWith("; Tabelle di un programma di prova\r\n"));
    // The buffer still holds the text from the previous read. A failed read must empty it, so that
    // a caller does not take old content for the missing file.
    EXPECT_FALSE(sorgente.LeggiFile(QStringLiteral("manca.res"), contenuto));
    EXPECT_TRUE(contenuto.isEmpty());
    // The table is chosen by the extension, without regard to case, and the file need not exist.
    // An extension without a table of its own, such as pdf, goes to tbl_file_gen.
    EXPECT_EQ(sorgente.NomeTabella(QStringLiteral("a.INF")), QStringLiteral("tbl_file_inf"));
    EXPECT_EQ(sorgente.NomeTabella(QStringLiteral("a.Res")), QStringLiteral("tbl_file_res"));
    EXPECT_EQ(sorgente.NomeTabella(QStringLiteral("a.msk")), QStringLiteral("tbl_file_msk"));
    EXPECT_EQ(sorgente.NomeTabella(QStringLiteral("a.pdf")), QStringLiteral("tbl_file_gen"));
}

// ---------------------------------------------------------------------------
// Definitions of an outside installation.

class InstallazioneEsterna : public RegistroCaricato {
protected:
    // Builds a small installation on disk beside the loaded registry. The same ids, such as 3,
    // exist in both, so the functions must take the INF file they are given and not the loaded
    // list.
    void SetUp() override {
        RegistroCaricato::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("info"));
        QDir(m_dir.path()).mkpath(QStringLiteral("dati"));
        // Each section stands for one situation: 3 a normal table, 4 an old DBF file, 5 an empty
        // FileRes, 6 a folder placeholder and 7 a definition file that does not exist.
        Scrivi(QStringLiteral("VECCHIO.INF"),
               "[3]\r\nFileRes=vecchio-fr.RES\r\n[4]\r\nFileRes=vecchio-dbf.res\r\n[5]\r\nFileRes=\r\n"
               "[6]\r\nFileRes=$(DatiComuni)x.res\r\n[7]\r\nFileRes=manca.res\r\n");
        // The INF file writes "vecchio-fr.RES" while the file on disk is in lower case, so the
        // name has to be adapted before opening it.
        Scrivi(QStringLiteral("info/vecchio-fr.res"),
               "[globale]\r\nFileDBF=Vecchio_FR.tab\r\n[key1]\r\nPosizione=1\r\n");
        Scrivi(QStringLiteral("info/vecchio-dbf.res"), "[globale]\r\nFileDBF=Vecchio.DBF\r\n");
        Scrivi(QStringLiteral("dati/vecchio.dbf"), "");
        // Saved before the change, because PrgConf is global and TearDown has to put the folders
        // back.
        m_vecchieCartelle = PrgConf.OldDirs;
        // Info has no slash at the end and Dati, below, has one. The functions must join the file
        // name correctly in both cases; the expected paths further down reflect this difference.
        PrgConf.OldDirs.Info = m_dir.filePath(QStringLiteral("info"));
        PrgConf.OldDirs.Dati = m_dir.filePath(QStringLiteral("dati")) + u'/';
        m_inf = m_dir.filePath(QStringLiteral("VECCHIO.INF"));
    }
    void TearDown() override {
        PrgConf.OldDirs = m_vecchieCartelle;
        RegistroCaricato::TearDown();
    }
    // Opened without text mode, so the CRLF line ends are written as given. The file is closed
    // when f goes out of scope.
    void Scrivi(const QString& nome, const QByteArray& testo) {
        QFile f(m_dir.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testo);
    }
    // Runs the action and returns the text of the exception, or an empty string if none was
    // thrown. A missing exception then fails the comparison with the expected text.
    QString Eccezione(const std::function<void()>& azione) {
        try {
            azione();
        } catch (const Exception& e) {
            return e.Messaggio();
        }
        return {};
    }
    // The directory is removed with the fixture object, after TearDown has restored the old
    // folders.
    QTemporaryDir m_dir;
    TPrgConfOldDirs m_vecchieCartelle;
    QString m_inf;
};

TEST_F(InstallazioneEsterna, LeggeUnaChiaveDaDisco) {
    EXPECT_EQ(ReadStringResEsterna(m_inf, 0, 3, "key1", "Posizione", "0"), QStringLiteral("1"));
    // The section exists but the key does not, so the default is returned.
    EXPECT_EQ(ReadStringResEsterna(m_inf, 0, 3, "key1", "LenCampo", "def"), QStringLiteral("def"));
}

TEST_F(InstallazioneEsterna, LeggeUnaChiaveDaiFileArchiviati) {
    // An INF name without a folder is looked for among the stored files, and the definition it
    // names is then read from there as well.
    m_sorgente->ScriviTesto(QStringLiteral("OLD.INF"), QStringLiteral("[8]\nFileRes=trace.res\n"));
    EXPECT_EQ(ReadStringResEsterna("OLD.INF", 0, 8, "globale", "FileDBF", ""), QStringLiteral("tbl_trace"));
    EXPECT_EQ(GetNomeTabellaRes(8, 0, "OLD.INF"), QString()); // no table exists without the database
    // Stands in for the database and knows a single table. With it, the call that gave an empty
    // string in the line above returns the name.
    EsisteTabellaRes = [](const QString& t) { return t == QLatin1String("tbl_trace"); };
    EXPECT_EQ(GetNomeTabellaRes(8, 0, "OLD.INF"), QStringLiteral("tbl_trace"));
}

TEST_F(InstallazioneEsterna, ErroriSecondoLaModalita) {
    // Line added to errors met after the INF file has been opened. When the INF file itself is
    // missing, its name is already in the message and this line is left out.
    const QString rigaInf = QStringLiteral("\r\nNome file inf: ") + m_inf;
    const QString pre = QStringLiteral("Eccezione generata dalla funzione: ReadStringResEsterna\r\n");
    // Each failure is tried twice: mode 0 returns quietly, and mode 2 throws with the details.
    EXPECT_EQ(ReadStringResEsterna(m_inf + "x", 0, 3, "globale", "FileDBF", "d"), QStringLiteral("d"));
    EXPECT_EQ(Eccezione([&] { ReadStringResEsterna(m_inf + "x", 2, 3, "globale", "FileDBF", "d"); }),
              pre + "File non trovato: " + m_inf + "x");
    EXPECT_EQ(ReadStringResEsterna(m_inf, 0, 5, "globale", "FileDBF", "d"), QStringLiteral("d"));
    EXPECT_EQ(Eccezione([&] { ReadStringResEsterna(m_inf, 2, 5, "globale", "FileDBF", "d"); }),
              pre + "Identificativo non assegnato: FileRes\r\nSezione: 5" + rigaInf);
    // This case differs from the others: in mode 0 a placeholder in FileRes gives an empty string
    // and not the default "d".
    EXPECT_EQ(ReadStringResEsterna(m_inf, 0, 6, "globale", "FileDBF", "d"), QString());
    // The message quotes the placeholder without its closing bracket and names the section asked
    // for, not the INF section 6.
    EXPECT_EQ(Eccezione([&] { ReadStringResEsterna(m_inf, 2, 6, "globale", "FileDBF", "d"); }),
              pre + "Trovato identificativo $(DatiComuni\r\nSezione: globale" + rigaInf);
    // The Info folder has no slash at the end, so one is added before the file name.
    EXPECT_EQ(Eccezione([&] { ReadStringResEsterna(m_inf, 2, 7, "globale", "FileDBF", "d"); }),
              pre + "File non trovato: " + PrgConf.OldDirs.Info + "/manca.res" + rigaInf);
}

TEST_F(InstallazioneEsterna, NomeDiTabella) {
    const QString rigaInf = QStringLiteral("\r\nNome file inf: ") + m_inf;
    const QString pre = QStringLiteral("Eccezione generata dalla funzione: GetNomeTabellaResEsterna\r\n");
    // An old table file is found in the old data folder.
    EXPECT_EQ(GetNomeTabellaRes(4, 0, m_inf), PrgConf.OldDirs.Dati + "vecchio.dbf");
    // With the file gone the same id gives an empty name in mode 0, so the name depends on the
    // file being there and not just on the definition.
    QFile::remove(PrgConf.OldDirs.Dati + "vecchio.dbf");
    EXPECT_EQ(GetNomeTabellaRes(4, 0, m_inf), QString());
    // Mode 2 reports the full path that was tried. "Vecchio.DBF" from the definition appears in
    // lower case, directly after the slash that ends the Dati folder.
    EXPECT_EQ(Eccezione([&] { GetNomeTabellaResEsterna(4, 2, m_inf); }),
              pre + "File non trovato: " + PrgConf.OldDirs.Dati + "vecchio.dbf" + rigaInf + "\r\nIdRes : 4");
    // An SQL table must exist.
    EXPECT_EQ(Eccezione([&] { GetNomeTabellaResEsterna(3, 2, m_inf); }),
              pre + "Tabella non trovata: vecchio_fr" + rigaInf + "\r\nIdRes : 3");
    // The definition says "Vecchio_FR.tab", and the check is asked for "vecchio_fr": the extension
    // is dropped and the name put in lower case before the table is looked for.
    EsisteTabellaRes = [](const QString& t) { return t == QLatin1String("vecchio_fr"); };
    EXPECT_EQ(GetNomeTabellaResEsterna(3, 2, m_inf), QStringLiteral("vecchio_fr"));
}

} // namespace
