// Files stored in tables and the drop folder: stored and read back byte for
// byte, handed over from the installation folder only when the tables lack
// them or hold an older date, on SQLite and on a real PostgreSQL server.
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

// Files read together answer from memory while the set lives: a name read
// absent stays absent, a name not given is read as ever, and a file this
// program stores is read anew.
TEST_P(DBAvvio, IFileLettiInsiemeRispondonoComeLeTabelle) {
    ASSERT_TRUE(AggiornaTabelleDiSistema());
    ASSERT_TRUE(AggiornaFileTabella(TBL_FILE_GEN, QStringLiteral("a.pdf"), PdfConZeri(),
                                    QStringLiteral("20250101000000")));
    ASSERT_TRUE(AggiornaFileTabella(TBL_FILE_GEN, QStringLiteral("b.ini"), "[S]\r\nk=v\r\n",
                                    QStringLiteral("20250101000000")));
    {
        const TFileTabellaInsieme insieme(
            {QStringLiteral("A.PDF"), QStringLiteral("b.ini"), QStringLiteral("manca.dpd")});
        // Changed behind the program's back: the set answers as it read.
        EseguiIstruzione(QStringLiteral("update tbl_file_gen set testofile = ? where key1 = 'b.ini'"),
                         {QByteArray("[S]\r\nk=altro\r\n")});
        EseguiIstruzione(QStringLiteral("insert into tbl_file_gen (key1, testofile, ultmod) values "
                                        "('c.dpd', ?, '20250101000000')"),
                         {QByteArray("c")});
        QByteArray letto;
        ASSERT_TRUE(FileTabellaToBytes(QStringLiteral("a.pdf"), letto));
        EXPECT_EQ(letto, PdfConZeri());
        ASSERT_TRUE(FileTabellaToBytes(QStringLiteral("B.INI"), letto));
        EXPECT_EQ(letto, QByteArray("[S]\r\nk=v\r\n"));
        EXPECT_TRUE(EsisteFileTabella(QStringLiteral("a.pdf")));
        EXPECT_FALSE(EsisteFileTabella(QStringLiteral("manca.dpd")));
        EXPECT_FALSE(FileTabellaToBytes(QStringLiteral("manca.dpd"), letto));
        // Not among the names: read from the table.
        EXPECT_TRUE(EsisteFileTabella(QStringLiteral("c.dpd")));
        ASSERT_TRUE(FileTabellaToBytes(QStringLiteral("c.dpd"), letto));
        EXPECT_EQ(letto, QByteArray("c"));
        // Stored by this program: read anew.
        ASSERT_TRUE(AggiornaFileTabella(TBL_FILE_GEN, QStringLiteral("a.pdf"), "nuovo",
                                        QStringLiteral("20260101000000")));
        ASSERT_TRUE(FileTabellaToBytes(QStringLiteral("a.pdf"), letto));
        EXPECT_EQ(letto, QByteArray("nuovo"));
        ASSERT_TRUE(FileTabellaToBytes(QStringLiteral("b.ini"), letto));
        EXPECT_EQ(letto, QByteArray("[S]\r\nk=altro\r\n"));
    }
    QByteArray letto;
    ASSERT_TRUE(FileTabellaToBytes(QStringLiteral("b.ini"), letto));
    EXPECT_EQ(letto, QByteArray("[S]\r\nk=altro\r\n"));
}
