// System tables, files stored in tables, the start-up table pass, the
// structure check and rebuild, settings, versions, trace log and the
// compilation status, on SQLite and on a real PostgreSQL server.

#include "FixtureAvvio.h"

#include "database/LibDBIstruzioni.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBSistema.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBTabelle.h"
#include "database/LibImpostazioni.h"
#include "database/LibStatoCompilazione.h"
#include "database/LibTraceLog.h"
#include "database/LibVersioni.h"
#include "framework/Cp1252.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"
#include "support/FileProva.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <vector>

INSTANTIATE_TEST_SUITE_P(Motori, DBAvvio, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

namespace {
const QDateTime Ieri = QDateTime::currentDateTime().addDays(-1);
const QDateTime Oggi = QDateTime::currentDateTime().addSecs(-10);

// A PDF whose bytes include NULs and every high byte.
QByteArray PdfConZeri() {
    QByteArray b("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    b.append(QByteArray(16, '\0'));
    b.append("\n%%EOF\n");
    return b;
}

// A definition in Windows-1252 with euro sign and accented letters, CR LF.
QByteArray ResCp1252() {
    return QByteArray("[globale]\r\nFileDBF=tbl_prova\r\nTitolo=Quadro \x80 \xe0\xe8\xec\xf2\xf9\r\n\r\n"
                      "[key1]\r\nPosizione=1\r\nTipoCampo=A\r\nLenCampo=16\r\n");
}

// A file of an installation folder, and whether the hand-over to the drop
// folder must take it.
struct TFileInstallazione {
    const char* File;
    bool Consegnato;
};

// Writes each file into the folder, its name as its text, dated data.
void ScriviInstallazione(const QTemporaryDir& cartella, const std::vector<TFileInstallazione>& files,
                         const QDateTime& data) {
    for (const TFileInstallazione& c : files) {
        QFile f(cartella.filePath(QString::fromLatin1(c.File)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.File);
        f.flush();
        ASSERT_TRUE(f.setFileTime(data, QFileDevice::FileModificationTime));
    }
}

std::vector<std::pair<uint32_t, int>> Eventi;
int32_t RegistraEventi(uint32_t msg, int32_t w, int32_t, THandleEventParams&) {
    Eventi.emplace_back(msg, w);
    return 0;
}
} // namespace

// ---------------------------------------------------------------------------
// Files stored in tables

TEST_P(DBAvvio, UnPdfConZeriEUnResWindows1252TornanoIdenticiDalleTabelleFile) {
    const QByteArray pdf = PdfConZeri();
    const QByteArray res = ResCp1252();
    FileInDropFolder(QStringLiteral("Istruzioni.PDF"), pdf, Oggi);
    FileInDropFolder(QStringLiteral("prova.res"), res, Oggi);
    ASSERT_TRUE(AggiornaTabelleDiSistema());
    EXPECT_FALSE(QFileInfo::exists(m_dropFolder + QStringLiteral("Istruzioni.PDF")));
    EXPECT_FALSE(QFileInfo::exists(m_dropFolder + QStringLiteral("prova.res")));

    QByteArray letto;
    ASSERT_TRUE(FileTabellaToBytes(QStringLiteral("istruzioni.pdf"), letto));
    EXPECT_EQ(letto, pdf);
    ASSERT_TRUE(FileTabellaToBytes(QStringLiteral("PROVA.RES"), letto));
    EXPECT_EQ(letto, res);
    EXPECT_EQ(FileTabellaToString(QStringLiteral("prova.res")), Cp1252::AnsiToString(res));
    EXPECT_TRUE(FileTabellaToString(QStringLiteral("prova.res")).contains(QStringLiteral("€ àèìòù")));

    // Written back to disk byte for byte: into the temporary folder, under a
    // folder ending with a separator, and at a full path.
    ASSERT_TRUE(FileTabellaToFile(QStringLiteral("istruzioni.pdf"), QString()));
    EXPECT_EQ(LeggiBytes(PrgConf.Dirs.Temp + QStringLiteral("istruzioni.pdf")), pdf);
    const QString cartella = m_cartella.path() + QStringLiteral("/uscita/");
    ASSERT_TRUE(QDir().mkpath(cartella));
    ASSERT_TRUE(FileTabellaToFile(QStringLiteral("prova.res"), cartella));
    EXPECT_EQ(LeggiBytes(cartella + QStringLiteral("prova.res")), res);
    ASSERT_TRUE(FileTabellaToFile(QStringLiteral("prova.res"), cartella + QStringLiteral("altro.res")));
    EXPECT_EQ(LeggiBytes(cartella + QStringLiteral("altro.res")), res);

    // The definition source reads the same bytes.
    TSorgenteFileTabelle sorgente;
    EXPECT_TRUE(sorgente.EsisteFile(QStringLiteral("Prova.res")));
    ASSERT_TRUE(sorgente.LeggiFile(QStringLiteral("prova.res"), letto));
    EXPECT_EQ(letto, res);
    EXPECT_FALSE(sorgente.EsisteFile(QStringLiteral("manca.res")));
}

// While the start keeps the catalogue, one read brings the stored files'
// names with the contents the start reads (the definitions and the main
// window's mask): each file reads the same bytes as it does without it.
TEST_P(DBAvvio, LaCopiaDellAvvioPortaAncheLaMascheraPrincipale) {
    const QByteArray res = ResCp1252();
    FileInDropFolder(QStringLiteral("IVA-PROVA-SQ.MSK"), "maschera principale", Oggi);
    FileInDropFolder(QStringLiteral("altra.msk"), "altra maschera", Oggi);
    FileInDropFolder(QStringLiteral("prova.res"), res, Oggi);
    FileInDropFolder(QStringLiteral("guida.pdf"), "guida", Oggi);
    ASSERT_TRUE(AggiornaTabelleDiSistema());
    struct TRipristino {
        QString Sq = PrgConf.NomeFileSQ;
        ~TRipristino() {
            PrgConf.NomeFileSQ = Sq;
            UniDB->TieniCatalogo(false);
        }
    } ripristino;
    const std::pair<const char*, QByteArray> casi[] = {{"iva-prova-sq.msk", "maschera principale"},
                                                       {"ALTRA.MSK", "altra maschera"},
                                                       {"prova.res", res},
                                                       {"guida.pdf", "guida"}};
    for (const char* sq : {"IVA-PROVA-SQ.MSK", "", "altra.msk"}) {
        SCOPED_TRACE(sq);
        PrgConf.NomeFileSQ = QString::fromLatin1(sq);
        UniDB->TieniCatalogo(true);
        // A read of the start's that goes with the copy's own: its rows as
        // read alone, the copy then read.
        const auto lette =
            SelezionaConLaCopiaDeiFile({{QStringLiteral("select count(*) from tbl_file_msk where key1 = ?"),
                                         {QStringLiteral("altra.msk")}},
                                        {QStringLiteral("select key1 from tbl_file_res order by key1"), {}}});
        ASSERT_EQ(lette.size(), 2u);
        EXPECT_EQ(lette[0].value(0).value(0).toInt(), 1);
        EXPECT_EQ(lette[1].value(0).value(0).toString(), QStringLiteral("prova.res"));
        for (const auto& [nome, atteso] : casi) {
            QByteArray letto;
            ASSERT_TRUE(FileTabellaToBytes(QString::fromLatin1(nome), letto)) << nome;
            EXPECT_EQ(letto, atteso) << nome;
        }
        EXPECT_FALSE(EsisteFileTabella(QStringLiteral("manca.msk")));
        UniDB->TieniCatalogo(false);
    }
}

TEST_P(DBAvvio, LeRegoleDellaCartellaDiScambio) {
    ASSERT_TRUE(AggiornaTabelleDiSistema());
    ASSERT_TRUE(AggiornaFileTabella(TBL_FILE_RES, QStringLiteral("a.res"), "nuovo",
                                    QStringLiteral("20250102030405")));

    struct TCaso {
        const char* File;
        QDateTime Data;
        const char* Tabella;   // where it ends up; nullptr: stored nowhere
        const char* Contenuto; // stored content afterwards
        bool Resta;            // still in the drop folder afterwards
    };
    const QString lungo = QString(60, u'x') + QStringLiteral(".res");
    const TCaso casi[] = {
        // Older than the stored copy: deleted, the row unchanged.
        {"a.res", QDateTime(QDate(2024, 1, 1), QTime(0, 0)), "tbl_file_res", "nuovo", false},
        // Upper-case name and extension: stored under the lower-case name in its table.
        {"MODELLO.MSK", Oggi, "tbl_file_msk", "MODELLO.MSK", false},
        // A help file with a mixed-case extension goes to the general table.
        {"Aiuto.HfC", Oggi, "tbl_file_gen", "Aiuto.HfC", false},
        // Text files are not stored but deleted.
        {"note.txt", Oggi, nullptr, nullptr, false},
    };
    for (const TCaso& c : casi)
        FileInDropFolder(QString::fromLatin1(c.File), QByteArray(c.File), c.Data);
    FileInDropFolder(lungo, "lungo", Oggi);
    ASSERT_TRUE(AggiornaTabelleDiSistema());
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.File);
        EXPECT_EQ(QFileInfo::exists(m_dropFolder + QString::fromLatin1(c.File)), c.Resta);
        const QString chiave = QString::fromLatin1(c.File).toLower();
        if (c.Tabella) {
            EXPECT_EQ(GetNomeFileTabella(chiave), QString::fromLatin1(c.Tabella));
            QByteArray b;
            ASSERT_TRUE(FileTabellaToBytes(chiave, b));
            EXPECT_EQ(b, QByteArray(c.Contenuto));
        } else {
            EXPECT_FALSE(EsisteFileTabella(chiave));
        }
    }
    // A name too long for the table is refused with the message and stays in
    // the folder: nothing that was not stored is deleted.
    EXPECT_TRUE(QFileInfo::exists(m_dropFolder + lungo));
    EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("Lunghezza nome file ")));
    EXPECT_TRUE(IsTabellaDiSistema(QStringLiteral("TBL_FILE_RES")));
    EXPECT_FALSE(IsTabellaDiSistema(QStringLiteral("tbl_elencoimm")));
}

TEST_P(DBAvvio, UnFileNonMemorizzatoRestaNellaCartellaDiScambio) {
    ASSERT_TRUE(AggiornaTabelleDiSistema());
    FileInDropFolder(QStringLiteral("b.res"), "contenuto", Oggi);
    FileInDropFolder(QStringLiteral("c.res"), "contenuto", Oggi);
    // The table is gone: the store fails, so the files must not be lost.
    Esegui(QStringLiteral("drop table tbl_file_res"));
    EXPECT_FALSE(AggiornaFileTabella(TBL_FILE_RES, m_dropFolder + QStringLiteral("*.res")));
    EXPECT_TRUE(QFileInfo::exists(m_dropFolder + QStringLiteral("b.res")));
    EXPECT_TRUE(QFileInfo::exists(m_dropFolder + QStringLiteral("c.res")));
    // Once the table is back the next load stores and deletes them.
    ASSERT_TRUE(AggiornaTabelleDiSistema());
    EXPECT_FALSE(QFileInfo::exists(m_dropFolder + QStringLiteral("b.res")));
    EXPECT_TRUE(EsisteFileTabella(QStringLiteral("c.res")));
}

TEST_P(DBAvvio, FileMancantiEIniVuoto) {
    ASSERT_TRUE(AggiornaTabelleDiSistema());
    EXPECT_EQ(FileTabellaToString(QStringLiteral("manca.res")), QString());
    EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("Record non trovato")));
    EXPECT_FALSE(FileTabellaToFile(QStringLiteral("manca.pdf"), QString()));
    EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("File manca.pdf non trovato")));
    auto ini = FileTabellaToMemIni(QStringLiteral("manca.ini"));
    ASSERT_NE(ini, nullptr);
    EXPECT_TRUE(ini->ReadSections().isEmpty());
    ASSERT_TRUE(AggiornaFileTabella(TBL_FILE_GEN, QStringLiteral("x.ini"), "[S]\r\nk=v\r\n",
                                    QStringLiteral("20250101000000")));
    ini = FileTabellaToMemIni(QStringLiteral("X.INI"));
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(ini->ReadString(QStringLiteral("s"), QStringLiteral("K"), QString()), QStringLiteral("v"));
}

TEST_P(DBAvvio, ElencoImmobiliSostituitoSoloDaUnaVersionePiuRecente) {
    ASSERT_TRUE(CreaTabellaElencoImmobili());
    ASSERT_TRUE(
        AggiornaTabellaElencoImmobili(QStringLiteral("K1"), QStringLiteral("<a/>"), QStringLiteral("2")));
    ASSERT_TRUE(
        AggiornaTabellaElencoImmobili(QStringLiteral("K1"), QStringLiteral("<b/>"), QStringLiteral("1")));
    EXPECT_EQ(GetFileXMLElencoImmobili(QStringLiteral("K1")), QStringLiteral("<a/>"));
    ASSERT_TRUE(
        AggiornaTabellaElencoImmobili(QStringLiteral("K1"), QStringLiteral("<c/>"), QStringLiteral("3")));
    EXPECT_EQ(GetFileXMLElencoImmobili(QStringLiteral("K1")), QStringLiteral("<c/>"));
    EXPECT_TRUE(EsisteElencoImmobili(QStringLiteral("K1")));
    EXPECT_FALSE(EsisteElencoImmobili(QStringLiteral("K2")));
}

// ---------------------------------------------------------------------------
// The installation folder hands the drop folder only the files the tables lack
// or hold with an older date; of two rows of one file the older date counts.
TEST_P(DBAvvio, LaConsegnaPortaSoloIFileCheLeTabelleNonHannoAggiornati) {
    for (const QString& t : {TBL_FILE_RES, TBL_FILE_MSK, TBL_FILE_GEN})
        ASSERT_TRUE(CreaFileTabella(t));
    const QDateTime data(QDate(2025, 1, 1), QTime(12, 0));
    const QString stamp = QStringLiteral("20250101120000");
    auto memorizza = [&](const QString& tabella, const QString& chiave, const QString& ultMod) {
        Esegui(QStringLiteral("insert into ") + tabella + QStringLiteral(" (key1, ultmod) values ('") +
               chiave + QStringLiteral("', '") + ultMod + QStringLiteral("')"));
    };
    memorizza(TBL_FILE_RES, QStringLiteral("uguale.res"), stamp);
    memorizza(TBL_FILE_MSK, QStringLiteral("recente.msk"), QStringLiteral("20260101000000"));
    memorizza(TBL_FILE_GEN, QStringLiteral("vecchio.pdf"), QStringLiteral("20240101000000"));
    memorizza(TBL_FILE_RES, QStringLiteral("gemelli.res"), QStringLiteral("20260101000000"));
    memorizza(TBL_FILE_RES, QStringLiteral("gemelli.res"), QStringLiteral("20240101000000"));

    const std::vector<TFileInstallazione> casi = {
        {"nuovo.res", true},   {"uguale.res", false}, {"recente.MSK", false},
        {"vecchio.pdf", true}, {"gemelli.res", true}, {"note.txt", false},
    };
    QTemporaryDir installazione;
    ASSERT_NO_FATAL_FAILURE(ScriviInstallazione(installazione, casi, data));
    ASSERT_TRUE(ConsegnaFileInstallazione(installazione.path()));
    for (const TFileInstallazione& c : casi) {
        SCOPED_TRACE(c.File);
        const QFileInfo consegnato(m_dropFolder + QString::fromLatin1(c.File));
        EXPECT_EQ(consegnato.exists(), c.Consegnato);
        if (c.Consegnato) {
            EXPECT_EQ(GetTimeStamp(consegnato.lastModified(), false), stamp);
        }
    }
}

// A database made before the file tables' index held the dates gets that
// index at the start-up pass, whatever its old index was called, with its rows
// kept; a table of that name with other columns is left as it is. The
// installation folder then hands over the same files as before: the newer,
// the missing, the twin with an older row, not the equal one. On SQLite the
// dates come from the index alone.
TEST_P(DBAvvio, IlPassoDaAlleTabelleFileLIndiceConLeDateELaConsegnaNonCambia) {
    TEsecutoreUniDB ex;
    static const QRegularExpression conDate(QStringLiteral("\\(\\s*\"?key1\"?(\\s+asc)?\\s*,\\s*\"?ultmod"),
                                            QRegularExpression::CaseInsensitiveOption);
    auto indici = [&](const QString& tabella) {
        QStringList l;
        for (const auto& indice : UniDB->Dialetto().IndiciTabella(ex, tabella))
            l << indice.second;
        return l;
    };
    auto haDate = [&](const QString& tabella) {
        const QStringList l = indici(tabella);
        return std::any_of(l.begin(), l.end(), [](const QString& i) { return conDate.match(i).hasMatch(); });
    };
    for (const QString& t : {TBL_FILE_RES, TBL_FILE_MSK, TBL_FILE_GEN}) {
        ASSERT_TRUE(CreaFileTabella(t));
        EXPECT_TRUE(haDate(t)) << t.toStdString();
    }
    // The older release's index on the key alone: under the program's name,
    // and under another one, as a copy made on PostgreSQL has it.
    for (const QString& t : {TBL_FILE_RES, TBL_FILE_MSK}) {
        ASSERT_TRUE(EliminaIndice(t));
        Esegui(QStringLiteral("create index ") + CreaNomeIndice(t) + QStringLiteral(" on ") + t +
               QStringLiteral(" (key1)"));
    }
    ASSERT_TRUE(EliminaIndice(TBL_FILE_GEN));
    Esegui(QStringLiteral("create index tbl_file_gen_copia on tbl_file_gen (key1)"));
    ASSERT_TRUE(CreaTabella(TBL_FILE_INF, {{QStringLiteral("nomefile"), tcText, 60}}));
    const QStringList infPrima = indici(TBL_FILE_INF);
    for (const QString& t : {TBL_FILE_RES, TBL_FILE_MSK, TBL_FILE_GEN})
        EXPECT_FALSE(haDate(t)) << t.toStdString();

    auto memorizza = [&](const QString& tabella, const QString& chiave, const QString& ultMod) {
        Esegui(QStringLiteral("insert into ") + tabella + QStringLiteral(" (key1, ultmod) values ('") +
               chiave + QStringLiteral("', '") + ultMod + QStringLiteral("')"));
    };
    const QString stamp = QStringLiteral("20250101120000");
    memorizza(TBL_FILE_RES, QStringLiteral("uguale.res"), stamp);
    memorizza(TBL_FILE_RES, QStringLiteral("vecchio.res"), QStringLiteral("20241231235959"));
    memorizza(TBL_FILE_MSK, QStringLiteral("recente.msk"), QStringLiteral("20250101120001"));
    memorizza(TBL_FILE_GEN, QStringLiteral("gemelli.pdf"), stamp);
    memorizza(TBL_FILE_GEN, QStringLiteral("gemelli.pdf"), QStringLiteral("20240101000000"));

    ASSERT_TRUE(CreaTabelleDiPartenza(false, {}));
    for (const QString& t : {TBL_FILE_RES, TBL_FILE_MSK, TBL_FILE_GEN})
        EXPECT_TRUE(haDate(t)) << t.toStdString();
    EXPECT_EQ(indici(TBL_FILE_INF), infPrima);
    EXPECT_EQ(Colonna(QStringLiteral("select ultmod from tbl_file_gen order by ultmod")),
              (QStringList{QStringLiteral("20240101000000"), stamp}));
    // A pass that finds the index in place leaves it be.
    const QStringList resDopo = indici(TBL_FILE_RES);
    ASSERT_TRUE(AggiornaIndiciFileTabelle());
    EXPECT_EQ(indici(TBL_FILE_RES), resDopo);

    if (!IsPostgres()) {
        const auto piano = ex.Seleziona(
            QStringLiteral("explain query plan select key1, ultmod from tbl_file_res order by key1"));
        ASSERT_EQ(piano.size(), 1);
        EXPECT_TRUE(piano.first().value(3).toString().contains(QStringLiteral("USING COVERING INDEX")))
            << piano.first().value(3).toString().toStdString();
    }

    const std::vector<TFileInstallazione> casi = {
        {"uguale.res", false}, {"vecchio.res", true}, {"recente.msk", false},
        {"gemelli.pdf", true}, {"nuovo.msk", true},
    };
    QTemporaryDir installazione;
    ASSERT_NO_FATAL_FAILURE(
        ScriviInstallazione(installazione, casi, QDateTime(QDate(2025, 1, 1), QTime(12, 0))));
    ASSERT_TRUE(ConsegnaFileInstallazione(installazione.path()));
    for (const TFileInstallazione& c : casi)
        EXPECT_EQ(QFileInfo::exists(m_dropFolder + QString::fromLatin1(c.File)), c.Consegnato) << c.File;
}

// The start-up pass on the shipped definitions, read from the data database

TEST_P(DBAvvio, IlPassoDiAvvioCreaPoiVerificaLeTabelleDelleDefinizioniSpedite) {
    ASSERT_TRUE(ConsegnaFileInstallazione(QStringLiteral(IVA_DEFINIZIONI_DIR)));
    ASSERT_TRUE(AggiornaTabelleDiSistema());
    // The shipped folder is untouched; the drop folder is empty again.
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral(IVA_DEFINIZIONI_DIR "/IVA-2025.INF")));
    EXPECT_TRUE(QDir(m_dropFolder).entryList(QDir::Files).isEmpty());
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileTabelle>());
    ResInfoList.reset();
    ASSERT_TRUE(CreaResInfoList(QStringLiteral("IVA-2025.INF")));
    HandleEventGlobale = &RegistraEventi;

    Eventi.clear();
    std::vector<std::tuple<QString, int, int>> progressi;
    const TProgressCallBack progresso = [&](const QString& d, int32_t p, int32_t m) {
        progressi.emplace_back(d, p, m);
        return 0;
    };
    ASSERT_TRUE(CreaTabelleSpeciali());
    ASSERT_TRUE(CreaTabelleDiPartenza(true, progresso));
    const QString trace = GetNomeTabellaRes(ID_RES_TRACE, 0);
    EXPECT_TRUE(EsisteTabella(trace, false));
    EXPECT_TRUE(EsisteTabella(GetNomeTabellaRes(3, 0), false));
    EXPECT_TRUE(EsisteTabella(TBL_ELENCOIMM, false));
    for (int id = 0; id < ResInfoList->Count(); ++id)
        if (EsisteIdRes(id)) {
            EXPECT_EQ(VerificaStruttura(id), 0) << id;
        }
    ASSERT_FALSE(progressi.empty());
    EXPECT_EQ(progressi.back(), std::make_tuple(QStringLiteral("Analisi tabelle completata"), 0, 0));
    EXPECT_EQ(std::get<2>(progressi.front()), ResInfoList->Count());

    // The second start only checks: 154 and 155 around every table, nothing created.
    Eventi.clear();
    ASSERT_TRUE(CreaTabelleDiPartenza(true, {}));
    int prima = 0, dopo = 0;
    for (const auto& [msg, id] : Eventi) {
        EXPECT_NE(msg, MSG_BEFORE_CREATE_FILE_DBF);
        EXPECT_NE(msg, MSG_BEFORE_RESTRUCTURE_FILE_DBF);
        prima += msg == MSG_BEFORE_CHECK_FILE_DBF;
        dopo += msg == MSG_AFTER_CHECK_FILE_DBF;
    }
    EXPECT_GT(prima, 0);
    EXPECT_EQ(prima, dopo);
    ASSERT_FALSE(Eventi.empty());
    EXPECT_EQ(Eventi.front(), std::make_pair(MSG_BEFORE_CHECK_FILE_DBF, ID_RES_TRACE));
}

// The pass makes the missing tables together (a few messages to a server)
// where it made them one at a time: the database it leaves is the same,
// table for table, column for column with their types and defaults, index
// for index with its statement, with the same rows, and the program hears
// the same events in the same order. The tables of the shipped definitions
// are made first one by one, as the pass made them before, then again
// together.
TEST_P(DBAvvio, LeTabelleCreateInsiemeSonoQuelleCreateUnaAllaVolta) {
    ASSERT_TRUE(ConsegnaFileInstallazione(QStringLiteral(IVA_DEFINIZIONI_DIR)));
    ASSERT_TRUE(AggiornaTabelleDiSistema());
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileTabelle>());
    ResInfoList.reset();
    ASSERT_TRUE(CreaResInfoList(QStringLiteral("IVA-2025.INF")));
    HandleEventGlobale = &RegistraEventi;
    const QStringList prima =
        Colonna(IsPostgres() ? QStringLiteral("select c.relname::text from pg_class c where c.relnamespace = "
                                              "current_schema()::regnamespace and c.relkind = 'r'")
                             : QStringLiteral("select name from sqlite_master where type = 'table'"));
    // Every table with its columns (name, place, type, default), every
    // index with its statement, every table's rows.
    const auto catalogo = [&] {
        QStringList voci;
        if (IsPostgres()) {
            voci << Colonna(QStringLiteral(
                "select c.relname || ' ' || a.attnum || ' ' || a.attname || ' ' || "
                "format_type(a.atttypid, a.atttypmod) || ' ' || coalesce(pg_get_expr(d.adbin, d.adrelid), "
                "'-') "
                "from pg_attribute a join pg_class c on c.oid = a.attrelid left join pg_attrdef d on "
                "d.adrelid = a.attrelid and d.adnum = a.attnum where c.relnamespace = "
                "current_schema()::regnamespace and c.relkind = 'r' and a.attnum > 0 and not a.attisdropped "
                "order by 1"));
            voci << Colonna(QStringLiteral("select indexname || ' ' || indexdef from pg_indexes where "
                                           "schemaname = current_schema() order by 1"));
        } else {
            voci << Colonna(QStringLiteral("select type || ' ' || name || ' ' || tbl_name || ' ' || "
                                           "coalesce(sql, '-') from sqlite_master order by type, name"));
        }
        const QStringList tabelle = Colonna(
            IsPostgres() ? QStringLiteral("select c.relname::text from pg_class c where c.relnamespace = "
                                          "current_schema()::regnamespace and c.relkind = 'r' order by 1")
                         : QStringLiteral("select name from sqlite_master where type = 'table' order by 1"));
        for (const QString& t : tabelle)
            voci << t + QStringLiteral(" righe ") +
                        Colonna(QStringLiteral("select count(*) from ") + t).value(0);
        return voci;
    };

    const int count = ResInfoList->Count();
    std::vector<int> ordine{ID_RES_TRACE};
    for (int id = 0; id < count; ++id)
        if (id != ID_RES_TRACE) ordine.push_back(id);
    Eventi.clear();
    for (const int id : ordine)
        ASSERT_TRUE(CreaTabellaDiPartenza(id, true, {}, count)) << id;
    ASSERT_TRUE(AggiornaIndiciFileTabelle());
    const QStringList unaAllaVolta = catalogo();
    const auto eventiUnaAllaVolta = Eventi;

    QStringList create;
    for (const QString& t : Colonna(IsPostgres() ? QStringLiteral("select c.relname::text from pg_class c "
                                                                  "where c.relnamespace = "
                                                                  "current_schema()::regnamespace and "
                                                                  "c.relkind = 'r'")
                                                 : QStringLiteral("select name from sqlite_master where "
                                                                  "type = 'table'")))
        if (!prima.contains(t)) create << t;
    // The shipped definitions make some twenty tables.
    EXPECT_GE(create.size(), 20);
    for (const QString& t : create)
        ASSERT_TRUE(EliminaTabella(t)) << t.toStdString();

    Eventi.clear();
    ASSERT_TRUE(CreaTabelleDiPartenza(true, {}));
    EXPECT_EQ(catalogo(), unaAllaVolta);
    EXPECT_EQ(Eventi, eventiUnaAllaVolta);
    for (int id = 0; id < count; ++id)
        if (EsisteIdRes(id)) {
            EXPECT_EQ(VerificaStruttura(id), 0) << id;
        }

    // The program's own tables, each made with its index in one go, are the
    // same as made by CreaTabella and then CreaIndice.
    ASSERT_TRUE(CreaTabellaImpostazioni());
    ASSERT_TRUE(CreaTabellaVersioneApplicazione());
    ASSERT_TRUE(CreaTabellaInfoPC());
    ASSERT_TRUE(CreaTabellaElencoImmobili());
    const QStringList insieme = catalogo();
    for (const QString& t : {TBL_IMPOSTAZIONI, TBL_APP_VERSION, TBL_INFO_PC, TBL_ELENCOIMM}) {
        ASSERT_TRUE(EliminaTabella(t)) << t.toStdString();
        ASSERT_TRUE(CreaTabella(t, ColonneTabellaSistema(t))) << t.toStdString();
        ASSERT_TRUE(CreaIndice(t)) << t.toStdString();
    }
    EXPECT_EQ(catalogo(), insieme);
}

// ---------------------------------------------------------------------------
// Structure check and rebuild

TEST_P(DBAvvio, LaVerificaDellaStrutturaConfrontaNomiPosizioniTipiELunghezze) {
    Definizione(10, QStringLiteral("quadro_a"),
                {QStringLiteral("key1=A16"), QStringLiteral("nome=A30"), QStringLiteral("importo=N"),
                 QStringLiteral("data=D")});
    ASSERT_TRUE(CreaTabellaDiPartenza(10, false, {}, 0));
    EXPECT_EQ(VerificaStruttura(10), 0);
    struct TCaso {
        const char* Descrizione;
        QStringList Colonne;
        int Atteso;
    };
    const TCaso casi[] = {
        {"lunghezza diversa", {"key1=A16", "nome=A40", "importo=N", "data=D"}, 1},
        {"scala diversa", {"key1=A16", "nome=A30", "importo=E", "data=D"}, 1},
        {"ordine diverso", {"key1=A16", "importo=N", "nome=A30", "data=D"}, 1},
        {"colonna in piu nella tabella", {"key1=A16", "nome=A30", "importo=N"}, 1},
        {"colonna mancante", {"key1=A16", "nome=A30", "importo=N", "data=D", "nota=M"}, 1},
        {"lettera sconosciuta accetta tutto", {"key1=A16", "nome=X", "importo=N", "data=D"}, 0},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Descrizione);
        Definizione(10, QStringLiteral("quadro_a"), c.Colonne);
        EXPECT_EQ(VerificaStruttura(10), c.Atteso);
    }
    Definizione(11, QStringLiteral("non_esiste"), {QStringLiteral("key1=A16")});
    EXPECT_EQ(VerificaStruttura(11), -1);
    EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("Tabella non trovata: non_esiste")));
}

TEST_P(DBAvvio, UnaLunghezzaOUnaScalaCambiateRistrutturanoLaTabellaAlProssimoAvvioTenendoLeRighe) {
    Definizione(12, QStringLiteral("quadro_b"),
                {QStringLiteral("key1=A16"), QStringLiteral("nome=A10"), QStringLiteral("importo=N")});
    ASSERT_TRUE(CreaTabelleDiPartenza(false, {}));
    Esegui(QStringLiteral("insert into quadro_b (key1, nome, importo) values ('CF1', 'Rossi', 12.5)"));
    Esegui(QStringLiteral("insert into quadro_b (key1, nome, importo) values ('CF2', 'Bianchi', 3)"));

    // The next release widens the name and gives the amount six decimals.
    Definizione(12, QStringLiteral("quadro_b"),
                {QStringLiteral("key1=A16"), QStringLiteral("nome=A40"), QStringLiteral("importo=E")});
    EXPECT_EQ(VerificaStruttura(12), 1);
    HandleEventGlobale = &RegistraEventi;
    Eventi.clear();
    ASSERT_TRUE(CreaTabelleDiPartenza(true, {}));
    EXPECT_EQ(VerificaStruttura(12), 0);
    EXPECT_EQ(Colonna(QStringLiteral("select nome from quadro_b order by key1")),
              (QStringList{QStringLiteral("Rossi"), QStringLiteral("Bianchi")}));
    EXPECT_EQ(Colonna(QStringLiteral("select importo from quadro_b order by key1")),
              (QStringList{QStringLiteral("12.5"), QStringLiteral("3")}));
    EXPECT_NE(std::find(Eventi.begin(), Eventi.end(), std::make_pair(MSG_BEFORE_RESTRUCTURE_FILE_DBF, 12)),
              Eventi.end());
    EXPECT_NE(std::find(Eventi.begin(), Eventi.end(), std::make_pair(MSG_AFTER_RESTRUCTURE_FILE_DBF, 12)),
              Eventi.end());
    EXPECT_TRUE(EsisteIndice(QStringLiteral("quadro_b")));
    // A long text fits the widened column now.
    Esegui(QStringLiteral("update quadro_b set nome = 'Un nome di trenta caratteri ok' where key1 = 'CF1'"));
}

// The pass of start-up is skipped only while the database keeps, from a pass
// that ended well, the mark of the very tables and definitions it checked:
// SQLite by the statement of every table, PostgreSQL by the columns its
// catalogue lists; a mark missing or another one means the full pass.
TEST_P(DBAvvio, LAvvioRifaIlPassoSoloSeTabelleODefinizioniSonoCambiate) {
    Definizione(14, QStringLiteral("quadro_d"), {QStringLiteral("key1=A16"), QStringLiteral("nome=A10")});
    HandleEventGlobale = &RegistraEventi;
    auto passoFatto = [] {
        return std::find(Eventi.begin(), Eventi.end(), std::make_pair(MSG_BEFORE_CHECK_FILE_DBF, 14)) !=
               Eventi.end();
    };
    auto ristrutturata = [] {
        return std::find(Eventi.begin(), Eventi.end(), std::make_pair(MSG_BEFORE_RESTRUCTURE_FILE_DBF, 14)) !=
               Eventi.end();
    };
    ASSERT_TRUE(CreaTabelleDiPartenzaSeCambiate());
    EXPECT_EQ(VerificaStruttura(14), 0);
    Esegui(QStringLiteral("insert into quadro_d (key1, nome) values ('CF1', 'Rossi')"));
    // Another table made later does not count: only the definitions' tables do.
    Esegui(QStringLiteral("create table altra_tabella (x integer)"));
    Eventi.clear();
    ASSERT_TRUE(CreaTabelleDiPartenzaSeCambiate());
    EXPECT_FALSE(passoFatto());
    {
        // Read together (one exchange on a server), the texts and the mark
        // are those read one by one.
        TEsecutoreUniDB ex;
        qint32 insieme = 0;
        EXPECT_EQ(UniDB->Dialetto().TestiTabelleEContrassegno(ex, insieme),
                  UniDB->Dialetto().TestiTabelle(ex));
        EXPECT_EQ(insieme, UniDB->Dialetto().ContrassegnoDatabase(ex));
        EXPECT_NE(insieme, 0);
    }

    struct TCaso {
        const char* Descrizione;
        std::function<void()> Cambia;
        bool Ristruttura;
        const char* Righe; // rows kept by the mended table
    };
    const TCaso casi[] = {
        {"colonna aggiunta da un altro programma",
         [&] { Esegui(QStringLiteral("alter table quadro_d add column extra varchar(5)")); }, true, "1"},
        {"definizione nuova",
         [&] {
             Definizione(14, QStringLiteral("quadro_d"),
                         {QStringLiteral("key1=A16"), QStringLiteral("nome=A40")});
         },
         true, "1"},
        {"contrassegno tolto",
         [] {
             TEsecutoreUniDB ex;
             UniDB->Dialetto().ScriviContrassegnoDatabase(ex, 0);
         },
         false, "1"},
        {"contrassegno di un'altra struttura",
         [] {
             TEsecutoreUniDB ex;
             UniDB->Dialetto().ScriviContrassegnoDatabase(ex, 12345);
         },
         false, "1"},
        {"tabella eliminata", [&] { Esegui(QStringLiteral("drop table quadro_d")); }, false, "0"},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Descrizione);
        c.Cambia();
        Eventi.clear();
        ASSERT_TRUE(CreaTabelleDiPartenzaSeCambiate());
        EXPECT_TRUE(passoFatto());
        EXPECT_TRUE(EsisteTabella(QStringLiteral("quadro_d"), false));
        EXPECT_EQ(VerificaStruttura(14), 0);
        EXPECT_EQ(ristrutturata(), c.Ristruttura);
        EXPECT_EQ(Colonna(QStringLiteral("select count(*) from quadro_d")),
                  QStringList{QString::fromLatin1(c.Righe)});
        // Mended and recorded: the start after is quick again.
        Eventi.clear();
        ASSERT_TRUE(CreaTabelleDiPartenzaSeCambiate());
        EXPECT_FALSE(passoFatto());
    }
}

// On a server the start's opening of the database reads the texts of its
// tables and its mark with the amounts to widen: the check that follows
// takes them once, the very texts a read of its own gives, and only while
// nothing has changed since; a session that keeps no catalogue reads them
// when it checks.
TEST_P(DBAvvio, ITestiLettiAllAperturaServonoSoloSeNullaECambiato) {
    Definizione(14, QStringLiteral("quadro_d"), {QStringLiteral("key1=A16"), QStringLiteral("nome=A10")});
    ASSERT_TRUE(CreaTabelleDiPartenzaSeCambiate());
    struct TFine {
        ~TFine() { UniDB->TieniCatalogo(false); }
    } fine;
    TEsecutoreUniDB ex;
    const auto apri = [this](bool tieni) {
        UniDB->TieniCatalogo(tieni);
        ASSERT_TRUE(UniDB->ConnettiDatabase(m_params.Database));
    };
    QHash<QString, QString> testi;
    QString commento;
    ASSERT_NO_FATAL_FAILURE(apri(true));
    ASSERT_EQ(ex.PrendiTestiStruttura(testi, commento), IsPostgres());
    if (IsPostgres()) {
        EXPECT_EQ(testi, UniDB->Dialetto().TestiTabelle(ex));
        EXPECT_TRUE(testi.contains(QStringLiteral("quadro_d")));
        EXPECT_EQ(commento, Colonna(QStringLiteral("select obj_description(current_schema()::regnamespace, "
                                                   "'pg_namespace')"))
                                .value(0));
        EXPECT_FALSE(commento.isEmpty());
    }
    // Taken once.
    EXPECT_FALSE(ex.PrendiTestiStruttura(testi, commento));
    // A change after the opening: read again.
    ASSERT_NO_FATAL_FAILURE(apri(true));
    Esegui(QStringLiteral("alter table quadro_d add column extra varchar(5)"));
    EXPECT_FALSE(ex.PrendiTestiStruttura(testi, commento));
    qint32 contrassegno = 0;
    const QHash<QString, QString> dopo = UniDB->Dialetto().TestiTabelleEContrassegno(ex, contrassegno);
    EXPECT_EQ(dopo, UniDB->Dialetto().TestiTabelle(ex));
    // Without the catalogue kept, nothing is read ahead.
    ASSERT_NO_FATAL_FAILURE(apri(false));
    EXPECT_FALSE(ex.PrendiTestiStruttura(testi, commento));
}

// At the start (the catalogue kept, on a server), a database that keeps the
// mark of its tables as they are has the trace table checked no more than
// the others, from the same read; a trace table changed by hand has the
// mark no longer, and is checked and mended. Elsewhere it is always checked.
TEST_P(DBAvvio, AllAvvioIlContrassegnoValeAncheDelTrace) {
    Definizione(ID_RES_TRACE, QStringLiteral("tbl_trace"),
                {QStringLiteral("key1=A100"), QStringLiteral("descriz=M")});
    Definizione(14, QStringLiteral("quadro_d"), {QStringLiteral("key1=A16"), QStringLiteral("nome=A10")});
    HandleEventGlobale = &RegistraEventi;
    const auto controllata = [](int id) {
        return std::find(Eventi.begin(), Eventi.end(), std::make_pair(MSG_BEFORE_CHECK_FILE_DBF, id)) !=
               Eventi.end();
    };
    ASSERT_TRUE(CreaTabelleSpeciali());
    ASSERT_TRUE(CreaTabelleDiPartenzaSeCambiate());
    struct TFine {
        ~TFine() { UniDB->TieniCatalogo(false); }
    } fine;
    const auto avvio = [&] {
        UniDB->TieniCatalogo(true);
        Eventi.clear();
        EXPECT_TRUE(CreaTabelleSpeciali());
        EXPECT_TRUE(CreaTabelleDiPartenzaSeCambiate());
        const bool conCatalogo = UniDB->TurnoCatalogo() != 0;
        UniDB->TieniCatalogo(false);
        return conCatalogo;
    };
    const bool conCatalogo = avvio();
    EXPECT_EQ(controllata(ID_RES_TRACE), !conCatalogo);
    EXPECT_FALSE(controllata(14));

    Esegui(QStringLiteral("alter table tbl_trace add column extra varchar(5)"));
    avvio();
    EXPECT_TRUE(controllata(ID_RES_TRACE));
    EXPECT_EQ(VerificaStruttura(ID_RES_TRACE), 0);
    EXPECT_EQ(VerificaStruttura(14), 0);
}

TEST_P(DBAvvio, UnaRistrutturazioneFallitaLasciaIntattaLaVecchiaTabella) {
    Definizione(13, QStringLiteral("quadro_c"), {QStringLiteral("key1=A16"), QStringLiteral("valore=A20")});
    ASSERT_TRUE(CreaTabelleDiPartenza(false, {}));
    Esegui(QStringLiteral("insert into quadro_c (key1, valore) values ('CF1', 'non una data')"));
    Esegui(QStringLiteral("insert into quadro_c (key1, valore) values ('CF2', 'neppure')"));
    // The new definition makes the column a date: its rows cannot be carried over.
    Definizione(13, QStringLiteral("quadro_c"), {QStringLiteral("key1=A16"), QStringLiteral("valore=D")});
    EXPECT_FALSE(RistrutturaTabella(13, false, {}));
    Definizione(13, QStringLiteral("quadro_c"), {QStringLiteral("key1=A16"), QStringLiteral("valore=A20")});
    EXPECT_EQ(VerificaStruttura(13), 0);
    EXPECT_EQ(Colonna(QStringLiteral("select valore from quadro_c order by key1")),
              (QStringList{QStringLiteral("non una data"), QStringLiteral("neppure")}));
    EXPECT_EQ(UniDB->LivelloTransazione(), 0);
    // The lock manager is on again and the table lock released.
    EXPECT_TRUE(LockNomeTabella(QStringLiteral("quadro_c"), QStringLiteral("test"), false));
    EXPECT_TRUE(UnlockNomeTabella(QStringLiteral("quadro_c")));
}

TEST_P(DBAvvio, EliminaTabellaDiUnaTabellaMancanteRispondeVero) {
    EXPECT_TRUE(EliminaTabella(QStringLiteral("non_ce")));
    EXPECT_EQ(Messaggi(), 0u);
    Esegui(QStringLiteral("create table da_togliere (a int)"));
    EXPECT_TRUE(EliminaTabella(QStringLiteral("da_togliere")));
    EXPECT_FALSE(EsisteTabella(QStringLiteral("da_togliere"), false));
}

TEST_P(DBAvvio, ListaCampiUgualiEListaTabelle) {
    const TListaCampiDef a{{QStringLiteral("Key1"), tcText, 16}, {QStringLiteral("x"), tcFloat, 0}};
    TListaCampiDef b{{QStringLiteral("key1"), tcText, 16}, {QStringLiteral("X"), tcFloat, 0}};
    EXPECT_TRUE(ListaCampiUguali(a, b));
    b[0].Size = 17;
    EXPECT_FALSE(ListaCampiUguali(a, b));
    b.pop_back();
    EXPECT_FALSE(ListaCampiUguali(a, b));
    ASSERT_TRUE(CreaTabellaInfoPC());
    auto lista = GetListaTabelle(QString(), true);
    ASSERT_NE(lista, nullptr);
    EXPECT_TRUE(lista->contains(TBL_INFO_PC));
}

// ---------------------------------------------------------------------------
// Settings

TEST_P(DBAvvio, GiorniBackupSottoSetteDiventaSette) {
    ASSERT_TRUE(CreaTabellaImpostazioni());
    struct TCaso {
        int Scritto;
        int Letto;
    };
    for (const TCaso c : {TCaso{3, 7}, TCaso{20, 20}}) {
        ASSERT_TRUE(ScriviImpostazione(siGlobale, QStringLiteral("GiorniBackup"), c.Scritto));
        ASSERT_TRUE(CaricaImpostazioni());
        EXPECT_EQ(PrgConf.Impostazioni.Globale.GiorniBackup, c.Letto);
    }
}

TEST_P(DBAvvio, LeImpostazioniSalvateSiRileggonoNeiQuattroAmbiti) {
    ASSERT_TRUE(CreaTabellaImpostazioni());
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_TRUE(PrgConf.Impostazioni.Globale.CheckUpgradeOnStart);
    EXPECT_EQ(PrgConf.Impostazioni.Applicazione.F24.GiorniDaConsiderare, 365);
    PrgConf.Impostazioni.Globale.BackupUscita = true;
    PrgConf.Impostazioni.Utente.CurrentSkin = 4;
    PrgConf.Impostazioni.Applicazione.F24.AbilitaLog = true;
    PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF = QStringLiteral("RSSMRA80A01H501U");
    PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti.clear();
    for (int i = 1; i <= 31; ++i)
        PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti.push_back(
            QStringLiteral("doc%1*a*b*c").arg(i));
    ASSERT_TRUE(SalvaImpostazioni());
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from tbl_impostazioni_2025 where identificativo like "
                                     "'DocumentiRecenti%'")),
              QStringList{QStringLiteral("30")});
    AzzeraPrgConf();
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.UserName = QStringLiteral("utente1");
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_TRUE(PrgConf.Impostazioni.Globale.BackupUscita);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 4);
    EXPECT_TRUE(PrgConf.Impostazioni.Applicazione.F24.AbilitaLog);
    EXPECT_EQ(PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF, QStringLiteral("RSSMRA80A01H501U"));
    EXPECT_EQ(PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti.size(), 30u);
    // Another user of the same program does not see this user's settings.
    PrgConf.AppInfo.UserName = QStringLiteral("utente2");
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 0);
    EXPECT_TRUE(PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF.isEmpty());
    EXPECT_TRUE(PrgConf.Impostazioni.Globale.BackupUscita);
}

// A save reads the rows stored under its lock and then writes every value
// in one go: the rows are the ones an update of each value, followed by an
// insert when it found none, leaves. Rows another workstation wrote after
// this one read the settings are updated, even written with other capitals,
// never doubled; another user's rows are not touched; a recent document gone
// from the list goes from the table.
TEST_P(DBAvvio, UnSalvataggioAggiornaLeRigheTrovateEAggiungeLeAltre) {
    ASSERT_TRUE(CreaTabellaImpostazioni());
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.UserName = QStringLiteral("utente1");
    ASSERT_TRUE(CaricaImpostazioni());
    PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti = {
        QStringLiteral("CF1*A*B*01/01/2025 10:00:00"), QStringLiteral("CF2*C*D*02/01/2025 10:00:00")};
    ASSERT_TRUE(SalvaImpostazioni());
    const QString inserisci = QStringLiteral("insert into tbl_impostazioni_2025 (key1, key2, applicazione, "
                                             "utente, identificativo, valore) values (?, ?, ?, ?, ?, ?)");
    // Another workstation, after this one read the settings.
    ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("delete from tbl_impostazioni_2025 where identificativo in "
                                                "('BackupUscita', 'Skin', 'F24_AbilitaLog')"),
                                 QStringLiteral("test"), true));
    for (const QVariantList& riga :
         {QVariantList{QStringLiteral("GLOBALE"), 2025, QString(), QString(), QStringLiteral("BACKUPUSCITA"),
                       QStringLiteral("False")},
          QVariantList{QStringLiteral("utente"), 2025, QString(), QStringLiteral("UTENTE1"),
                       QStringLiteral("skin"), QStringLiteral("3")},
          QVariantList{QStringLiteral("utente"), 2025, QString(), QStringLiteral("altro"),
                       QStringLiteral("Skin"), QStringLiteral("9")}})
        ASSERT_EQ(EseguiIstruzione(inserisci, riga), 1);
    PrgConf.Impostazioni.Globale.BackupUscita = true;
    PrgConf.Impostazioni.Utente.CurrentSkin = 4;
    PrgConf.Impostazioni.Applicazione.F24.AbilitaLog = true;
    PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti.pop_back();
    ASSERT_TRUE(SalvaImpostazioni());
    QStringList scritte = Colonna(
        QStringLiteral("select key1 || '|' || coalesce(utente, '') || '|' || identificativo || '|' || valore "
                       "from tbl_impostazioni_2025 where lower(identificativo) in ('backupuscita', 'skin', "
                       "'f24_abilitalog')"));
    scritte.sort();
    EXPECT_EQ(scritte,
              (QStringList{QStringLiteral("GLOBALE||BACKUPUSCITA|True"),
                           QStringLiteral("applicazione||F24_AbilitaLog|True"),
                           QStringLiteral("utente|UTENTE1|skin|4"), QStringLiteral("utente|altro|Skin|9")}));
    EXPECT_EQ(Colonna(QStringLiteral("select identificativo from tbl_impostazioni_2025 where identificativo "
                                     "like 'DocumentiRecenti%'")),
              QStringList{QStringLiteral("DocumentiRecenti1")});
    // One row for every setting of this program and user.
    EXPECT_TRUE(Colonna(QStringLiteral("select lower(key1 || '|' || coalesce(applicazione, '') || '|' || "
                                       "coalesce(utente, '') || '|' || identificativo) from "
                                       "tbl_impostazioni_2025 group by 1 having count(*) > 1"))
                    .isEmpty());
    // Read back, the values are the ones saved.
    PrgConf.Impostazioni.Globale.BackupUscita = false;
    PrgConf.Impostazioni.Utente.CurrentSkin = 0;
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_TRUE(PrgConf.Impostazioni.Globale.BackupUscita);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 4);
}

namespace {
// A lock manager that counts the locks asked for and refuses them when told to.
class TLockContati : public TGestoreLockTabelle {
public:
    bool Rifiuta = false;
    int Richiesti = 0;
    bool LockNomeTabella(const QString&, const QString&, bool) override {
        ++Richiesti;
        return !Rifiuta;
    }
    bool UnlockNomeTabella(const QString&) override { return true; }
};
} // namespace

// A save with nothing new to write asks for no lock on the settings (another
// workstation may be holding it) and succeeds; a changed value, or a recent
// document gone, takes the lock and is written, or is left for the next save
// when the lock is refused.
TEST_P(DBAvvio, UnSalvataggioSenzaNovitaNonChiedeIlLock) {
    ASSERT_TRUE(CreaTabellaImpostazioni());
    ASSERT_TRUE(CaricaImpostazioni());
    PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti = {
        QStringLiteral("CF1*A*B*01/01/2025 10:00:00"), QStringLiteral("CF2*C*D*02/01/2025 10:00:00")};
    ASSERT_TRUE(SalvaImpostazioni());
    TLockContati lock;
    struct TRipristino {
        TGestoreLockTabelle* Prima = GetGestoreLockTabelle();
        ~TRipristino() { ImpostaGestoreLockTabelle(Prima); }
    } ripristino;
    ImpostaGestoreLockTabelle(&lock);
    const auto skin = [this] {
        return Colonna(
            QStringLiteral("select valore from tbl_impostazioni_2025 where identificativo = 'Skin'"));
    };
    const auto recenti = [this] {
        return Colonna(QStringLiteral("select count(*) from tbl_impostazioni_2025 where identificativo like "
                                      "'DocumentiRecenti%'"));
    };
    struct TPasso {
        const char* Cosa;
        std::function<void()> Cambia;
        bool Rifiuta;
        bool Esito;
        int Lock;
        QString Skin;
        QString Recenti;
    };
    const TPasso passi[] = {
        {"niente di nuovo", [] {}, true, true, 0, QStringLiteral("0"), QStringLiteral("2")},
        {"tema cambiato, lock rifiutato", [] { PrgConf.Impostazioni.Utente.CurrentSkin = 7; }, true, false, 1,
         QStringLiteral("0"), QStringLiteral("2")},
        {"tema cambiato", [] {}, false, true, 1, QStringLiteral("7"), QStringLiteral("2")},
        {"di nuovo niente", [] {}, true, true, 0, QStringLiteral("7"), QStringLiteral("2")},
        {"documento recente tolto",
         [] { PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti.pop_back(); }, false, true, 1,
         QStringLiteral("7"), QStringLiteral("1")},
    };
    for (const TPasso& p : passi) {
        SCOPED_TRACE(p.Cosa);
        p.Cambia();
        lock.Rifiuta = p.Rifiuta;
        lock.Richiesti = 0;
        EXPECT_EQ(SalvaImpostazioni(), p.Esito);
        EXPECT_EQ(lock.Richiesti, p.Lock);
        EXPECT_EQ(skin(), QStringList{p.Skin});
        EXPECT_EQ(recenti(), QStringList{p.Recenti});
    }
}

TEST_P(DBAvvio, LePrimeImpostazioniDelNuovoAnnoVengonoDaQuelleDellAnnoPrecedente) {
    ASSERT_TRUE(CreaTabellaImpostazioni());
    Esegui(QStringLiteral("create table tbl_impostazioni_2024 as select * from tbl_impostazioni_2025"));
    Esegui(
        QStringLiteral("insert into tbl_impostazioni_2024 (key1, key2, applicazione, utente, identificativo, "
                       "valore) values ('applicazione_utente', 2024, 'IVA', 'utente1', 'RicordaInfoBackup', "
                       "'False')"));
    Esegui(QStringLiteral(
        "insert into tbl_impostazioni_2024 (key1, key2, applicazione, utente, identificativo, "
        "valore) values ('applicazione_utente', 2024, 'IVA', 'utente1', 'UltimoCF', 'CF2024')"));
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_EQ(PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF, QStringLiteral("CF2024"));
    EXPECT_TRUE(PrgConf.Impostazioni.ApplicazioneUtente.RicordaInfoBackup);
    EXPECT_EQ(Colonna(QStringLiteral("select distinct key2 from tbl_impostazioni_2025")),
              QStringList{QStringLiteral("2025")});
}

TEST_P(DBAvvio, NonRicordarmeloPiuValeSoloPerQuestaPostazione) {
    // Two workstations under the same system account share the database: a
    // reminder silenced on one still reaches the other.
    ASSERT_TRUE(CreaTabellaImpostazioni());
    const QString computer = PrgConf.AppInfo.NomeComputer;
    PrgConf.AppInfo.NomeComputer = QStringLiteral("POSTAZIONE-A");
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_TRUE(PrgConf.Impostazioni.ApplicazioneUtente.RicordaInfoBackup);
    PrgConf.Impostazioni.ApplicazioneUtente.RicordaInfoBackup = false;
    ASSERT_TRUE(SalvaImpostazioni());
    PrgConf.AppInfo.NomeComputer = QStringLiteral("POSTAZIONE-B");
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_TRUE(PrgConf.Impostazioni.ApplicazioneUtente.RicordaInfoBackup);
    PrgConf.AppInfo.NomeComputer = QStringLiteral("POSTAZIONE-A");
    ASSERT_TRUE(CaricaImpostazioni());
    EXPECT_FALSE(PrgConf.Impostazioni.ApplicazioneUtente.RicordaInfoBackup);
    PrgConf.AppInfo.NomeComputer = computer;
}

TEST_P(DBAvvio, IlNomeMostratoAlleAltrePostazioniValePerQuestaPostazione) {
    // Two workstations under one system account each keep the name they
    // announce; a name stored under the account alone before is what a
    // workstation without its own still shows.
    ASSERT_TRUE(CreaTabellaImpostazioni());
    const QString computer = PrgConf.AppInfo.NomeComputer;
    PrgConf.AppInfo.NomeComputer = QString();
    ASSERT_TRUE(CaricaImpostazioni());
    PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = QStringLiteral("Carla Neri");
    ASSERT_TRUE(SalvaImpostazioni());
    ASSERT_EQ(Colonna(QStringLiteral("select valore from tbl_impostazioni_2025 where identificativo = "
                                     "'AccountUsername'")),
              QStringList{QStringLiteral("Carla Neri")});
    struct TPasso {
        const char* Computer;
        const char* Scrive; // nullptr: only reads
        const char* Legge;
    };
    const TPasso passi[] = {
        {"POSTAZIONE-A", nullptr, "Carla Neri"},
        {"POSTAZIONE-A", "Anna Rossi", "Anna Rossi"},
        {"POSTAZIONE-B", nullptr, "Carla Neri"},
        {"POSTAZIONE-B", "Bruno Verdi", "Bruno Verdi"},
        {"POSTAZIONE-A", nullptr, "Anna Rossi"},
        {"POSTAZIONE-C", nullptr, "Carla Neri"},
        {"POSTAZIONE-B", "", ""},
        {"POSTAZIONE-A", nullptr, "Anna Rossi"},
        {"POSTAZIONE-B", nullptr, ""},
    };
    for (const TPasso& p : passi) {
        SCOPED_TRACE(std::string(p.Computer) + " " + (p.Scrive ? p.Scrive : "-"));
        PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = QStringLiteral("<non letto>");
        PrgConf.AppInfo.NomeComputer = QString::fromLatin1(p.Computer);
        ASSERT_TRUE(CaricaImpostazioni());
        if (p.Scrive) {
            PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = QString::fromUtf8(p.Scrive);
            ASSERT_TRUE(SalvaImpostazioni());
            PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = QStringLiteral("<non letto>");
            ASSERT_TRUE(CaricaImpostazioni());
        }
        EXPECT_EQ(PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount, QString::fromUtf8(p.Legge));
    }
    // The row stored under the account alone is never written over.
    EXPECT_EQ(Colonna(QStringLiteral("select valore from tbl_impostazioni_2025 where identificativo = "
                                     "'AccountUsername'")),
              QStringList{QStringLiteral("Carla Neri")});
    PrgConf.AppInfo.NomeComputer = computer;
}

// ---------------------------------------------------------------------------
// Versions, workstations, trace log

TEST_P(DBAvvio, UnaVersionePrecedenteVieneRifiutataConIlMessaggio) {
    ASSERT_TRUE(CreaTabellaVersioneApplicazione());
    ASSERT_TRUE(VerificaVersioneApplicazione()); // first run: the row is written
    EXPECT_EQ(Colonna(QStringLiteral("select build from tbl_app_version")),
              QStringList{QStringLiteral("37.1.0.5")});
    struct TCaso {
        const char* Build;
        bool Esito;
        const char* Memorizzata;
    };
    const TCaso casi[] = {
        {"37.1.0.9", true, "37.1.0.5"},  // only three parts count: equal, no write
        {"37.0.9.9", false, "37.1.0.5"}, // older: refused, row unchanged
        {"37.2.0.0", true, "37.2.0.0"},  // newer: recorded
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Build);
        PrgConf.AppInfo.Build = QString::fromLatin1(c.Build);
        const size_t messaggi = Messaggi();
        EXPECT_EQ(VerificaVersioneApplicazione(), c.Esito);
        EXPECT_EQ(Colonna(QStringLiteral("select build from tbl_app_version")),
                  QStringList{QString::fromLatin1(c.Memorizzata)});
        EXPECT_EQ(Messaggi(), messaggi + (c.Esito ? 0 : 1));
    }
    const QString testo = m_ui->Port().Richieste.at(0).Richiesta.Testo;
    EXPECT_TRUE(testo.contains(QStringLiteral("precedente all'ultima installata.")));
    EXPECT_TRUE(testo.contains(QStringLiteral("Ultima versione installata: 37.1.0.5")));
    EXPECT_TRUE(testo.contains(QStringLiteral("Nome computer: postazione1")));
    EXPECT_EQ(ConfrontaVersioni(QStringLiteral("37.0.0.1087"), QStringLiteral("37.0.0.1090")), 1);
    EXPECT_EQ(ConfrontaVersioni(QStringLiteral("37.0.9"), QStringLiteral("37.1")), 0);
    // A build compares every part: the fourth, and a missing one as 0.
    EXPECT_EQ(ConfrontaBuild(QStringLiteral("37.0.0.1087"), QStringLiteral("37.0.0.1090")), 0);
    EXPECT_EQ(ConfrontaBuild(QStringLiteral("37.0.0.1090"), QStringLiteral("37.0.0.1087")), 2);
    EXPECT_EQ(ConfrontaBuild(QStringLiteral("37.1"), QStringLiteral("37.1.0.0")), 1);
    EXPECT_EQ(GetIdApplicazione(QStringLiteral("iva")), 4);
    EXPECT_EQ(GetIdApplicazione(QStringLiteral("XYZ")), 0);
    EXPECT_EQ(GetIdApplicazioneCaf(QStringLiteral("IVA")), 3304);
    EXPECT_EQ(GetNomeFileDaURL(QStringLiteral("a/b/c.txt")), QStringLiteral("c.txt"));
    EXPECT_EQ(GetNomeFileDaURL(QStringLiteral("c.txt")), QStringLiteral("c.txt"));
}

TEST_P(DBAvvio, UnaNuovaPostazioneAggiungeUnaRigaConIndiceUgualeAllUltimaModifica) {
    EXPECT_FALSE(AggiornaInfoPC()); // no table: nothing written, not a success
    ASSERT_TRUE(CreaTabellaInfoPC());
    ASSERT_TRUE(AggiornaInfoPC());
    TRecordInfoPC r;
    bool trovato = false;
    ASSERT_TRUE(LeggiInfoPC(QStringLiteral("postazione1"), r, trovato));
    ASSERT_TRUE(trovato);
    EXPECT_EQ(r.Indice, r.DataUltMod);
    EXPECT_EQ(r.Versione, QStringLiteral("1"));
    EXPECT_EQ(r.Info.count(u'*'), 2);
    ASSERT_TRUE(AggiornaInfoPC());
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from tbl_info_pc")), QStringList{QStringLiteral("1")});
}

TEST_P(DBAvvio, IlTraceLogTieneUnaRigaPerIdentificativo) {
    Definizione(ID_RES_TRACE, QStringLiteral("tbl_trace"),
                {QStringLiteral("key1=A100"), QStringLiteral("descriz=M")});
    ASSERT_TRUE(CreaTabelleSpeciali());
    EXPECT_EQ(LeggiTraceLog(QStringLiteral("ImportaDati_x")), QString());
    EXPECT_FALSE(EsisteTraceLog(QStringLiteral("ImportaDati_x")));
    ASSERT_TRUE(ScriviTraceLog(QStringLiteral("ImportaDati_x"), QStringLiteral("uno")));
    ASSERT_TRUE(ScriviTraceLog(QStringLiteral("ImportaDati_x"), QStringLiteral("due")));
    EXPECT_EQ(LeggiTraceLog(QStringLiteral("ImportaDati_x")), QStringLiteral("due"));
    EXPECT_TRUE(EsisteTraceLog(QStringLiteral("ImportaDati_x")));
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from tbl_trace")), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(IsIdResFuoriQuadri(0));
    EXPECT_FALSE(IsIdResFuoriQuadri(99));
    EXPECT_TRUE(IsIdResFuoriQuadri(100));
    EXPECT_FALSE(IsIdResFuoriQuadri(-1));
    for (int i = 0; i < 50; ++i) {
        const QString id = GeneraIdTerreno();
        ASSERT_EQ(id.size(), 9);
        ASSERT_TRUE(id.startsWith(QStringLiteral("TE")));
        ASSERT_FALSE(id.contains(u'9'));
    }
    EXPECT_TRUE(GetFileIstruzioniPdf(0).isEmpty());
}
