// Whole-database XML dumps: names, restore into the other engine, import by
// key1 and key2, mixed folders refused, a failing restore rolled back.

#include "FixtureTabelle.h"

#include "database/LibDBDumpXML.h"
#include "database/LibDBRecord.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "database/LibDBXML.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

// Adds to the table fixture what a dump needs: running locks, a known program and user identity,
// and a temporary folder that receives the XML files and is removed with the fixture.
class DBDump : public DBTab {
protected:
    void SetUp() override {
        DBTab::SetUp();
        // A fatal failure inside the base SetUp returns only from that function, so it must be
        // tested here; otherwise the locks would start on a database that may not be open.
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(AvviaLocks());
        ASSERT_TRUE(m_dump.isValid());
    }
    void TearDown() override {
        // The locks were started last and are released first, while the fixture's database has not
        // yet been torn down.
        FreeLocks();
        DBTab::TearDown();
    }
    // Kept apart from SetUp because the restore into the other engine changes database halfway and
    // must start the locks again on the new one. It reads m_params, so that has to describe the
    // open database by then.
    void AvviaLocks() {
        PrgConf.AppInfo.UserName = QStringLiteral("mario");
        PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-UNO");
        PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
        ASSERT_TRUE(InitLocks(m_params.Database));
    }
    // The tables of the test: every kind of value, and rows by key1 and key2.
    void Tabelle() {
        ASSERT_NO_THROW(
            CreaTabellaXML(QStringLiteral("anagrafe"), {{QStringLiteral("key1"), tcText, 20, false},
                                                        {QStringLiteral("cognome"), tcText, 40, false},
                                                        {QStringLiteral("note"), tcMemo, 0, false},
                                                        {QStringLiteral("importo"), tcFloat, 0, false},
                                                        {QStringLiteral("aliquota"), tcPercent, 0, false},
                                                        {QStringLiteral("data"), tcDate, 0, false},
                                                        {QStringLiteral("testofile"), tcUnknown, 0, true}}));
        // The values are chosen to be hard to carry through XML: markup characters, line ends,
        // bytes that are not text, letters of several alphabets, a 29 February, and the control
        // character 1, which XML 1.0 does not admit. An empty text and a null stand in the same
        // row, so that confusing them shows up.
        const QList<QVariantList> righe{
            {QStringLiteral("RSSMRA"), QStringLiteral("D'Àmbrosio & Figli"),
             QStringLiteral("<riga>\r\n\"due\""), 1234.5, 22.0, QDate(2025, 1, 31),
             QByteArray("\x00\xff\x10", 3)},
            {QStringLiteral("BNCLGU"), QString(""), QVariant(QMetaType(QMetaType::QString)), -0.5, 4.0,
             QVariant(QMetaType(QMetaType::QDate)), QVariant(QMetaType(QMetaType::QByteArray))},
            {QStringLiteral("ЖУК"), QStringLiteral("Ωmega 東"), QStringLiteral("x\x01y"), 0.0, 0.0,
             QDate(2000, 2, 29), QByteArray()}};
        for (const QVariantList& r : righe)
            ASSERT_NO_THROW(UniDB->EseguiDiretto(
                QStringLiteral(
                    "insert into anagrafe (key1, cognome, note, importo, aliquota, data, testofile) "
                    "values (?, ?, ?, ?, ?, ?, ?)"),
                r));
        // Two rows share the key1 A and differ in key2, which lets the import test tell a match on
        // the pair from a match on key1 alone.
        ASSERT_TRUE(
            CreaTabella(QStringLiteral("quadri"), TListaCampiDef{{QStringLiteral("key1"), tcText, 20},
                                                                 {QStringLiteral("key2"), tcInteger, 0},
                                                                 {QStringLiteral("valore"), tcText, 20}}));
        Esegui(
            QStringLiteral("insert into quadri (key1, key2, valore) values ('A', 1, 'a1'), ('A', 2, 'a2'), "
                           "('B', 1, 'b1')"));
    }
    // Every row of every table as text, ordered.
    QStringList Contenuto() {
        QStringList l;
        for (const QString& t : {QStringLiteral("anagrafe"), QStringLiteral("quadri")}) {
            if (!UniDB->EsisteTabella(t, false)) {
                l << t + QStringLiteral(" assente");
                continue;
            }
            // The 2 in the order by is the second column of the result: cognome for anagrafe, key2
            // for quadri.
            QSqlQuery q = UniDB->EseguiDiretto(QStringLiteral("select * from ") + t +
                                               QStringLiteral(" order by key1, 2"));
            const QSqlRecord campi = q.record();
            while (q.next()) {
                QStringList r{t};
                for (int i = 0; i < campi.count(); ++i) {
                    const QString nome = campi.fieldName(i);
                    const QVariant v = q.value(i);
                    if (v.isNull())
                        r << QStringLiteral("<null>");
                    else if (nome == QStringLiteral("testofile"))
                        r << QString::fromLatin1(v.toByteArray().toHex());
                    else if (nome == QStringLiteral("importo") || nome == QStringLiteral("aliquota") ||
                             nome == QStringLiteral("key2"))
                        r << QString::number(v.toDouble(), 'f', 5);
                    else if (nome == QStringLiteral("data"))
                        r << v.toString().left(10);
                    else
                        r << QStringLiteral("[") + v.toString() + QStringLiteral("]");
                }
                l << r.join(u'|');
            }
        }
        return l;
    }
    QString Cartella() const { return m_dump.path(); }
    QStringList FileDump() const {
        return QDir(Cartella()).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    }
    QTemporaryDir m_dump;
};
INSTANTIATE_TEST_SUITE_P(Motori, DBDump, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// Pure name handling, so it runs once and without a database, unlike the tests of the fixture.
TEST(DumpXMLNomi, RegolaDeiNomiDeiFile) {
    EXPECT_EQ(
        NomeFileDumpXML(QStringLiteral("Dati"), QStringLiteral("20251231235959"), QStringLiteral("quadri")),
        QStringLiteral("Dati@20251231235959@quadri.xml"));
    struct Caso {
        const char* nome;
        bool valido;
        const char* tabella;
    };
    // The middle part must be exactly 14 digits: 13 digits fail, and so do 13 digits followed by a
    // letter. The prefix may be empty, and everything after the second "@" up to the extension is
    // the table, so a@b is accepted as one name.
    for (const Caso& c :
         {Caso{"Dati@20251231235959@quadri.xml", true, "quadri"},
          Caso{"Dati@20251231235959@a@b.xml", true, "a@b"}, Caso{"@20251231235959@t.xml", true, "t"},
          Caso{"Dati@2025123123595@t.xml", false, ""}, Caso{"Dati@2025123123595x@t.xml", false, ""},
          Caso{"Dati@20251231235959.xml", false, ""}, Caso{"resoconto.xml", false, ""}}) {
        SCOPED_TRACE(c.nome);
        QString tabella;
        EXPECT_EQ(IsFileDumpXML(QString::fromUtf8(c.nome), nullptr, nullptr, &tabella), c.valido);
        if (c.valido) {
            EXPECT_EQ(tabella, QString::fromUtf8(c.tabella));
        }
    }
}

TEST_P(DBDump, DumpRipristinatoNellAltroMotoreDaGliStessiDati) {
    ASSERT_NO_FATAL_FAILURE(Tabelle());
    const QStringList atteso = Contenuto();
    // Three rows of anagrafe and three of quadri. The check also makes sure that the comparison
    // after the restore is not between two empty lists.
    ASSERT_EQ(atteso.size(), 6);
    ASSERT_TRUE(BackupDatabaseInXML(Cartella()));
    const QStringList files = FileDump();
    ASSERT_EQ(files.size(), 2);
    for (const QString& f : files)
        EXPECT_TRUE(f.startsWith(QStringLiteral("dati_tabelle@"), Qt::CaseInsensitive)) << f.toStdString();
    EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("in formato XML completato")));

    // The other engine, with a database of its own that holds something else.
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);
    QTemporaryDir altraCartella;
    ASSERT_NO_FATAL_FAILURE(
        ApriDatabaseDiProva(!IsPostgres(), altraCartella, QStringLiteral("dati_tabelle"), m_params));
    ASSERT_NO_FATAL_FAILURE(AvviaLocks());
    // This table is not in the dump. It must be gone after the restore, which replaces the whole
    // content instead of merging into it.
    ASSERT_TRUE(CreaTabella(QStringLiteral("vecchia"), TListaCampiDef{{QStringLiteral("key1"), tcText, 5}}));
    ASSERT_TRUE(RestoreDatabaseInXML(Cartella())) << UltimoTesto().toStdString();
    EXPECT_EQ(Contenuto(), atteso);
    EXPECT_FALSE(UniDB->EsisteTabella(QStringLiteral("vecchia"), false));
    EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("Per rendere effettive le impostazioni")));
}

TEST_P(DBDump, ImportaAggiungeLeRigheNuoveAncheDiUnaKey2Nuova) {
    ASSERT_NO_FATAL_FAILURE(Tabelle());
    ASSERT_TRUE(BackupDatabaseInXML(Cartella()));
    // The database moves on: A/1 changed, A/2 gone, B/1 kept, C/1 new; anagrafe gone.
    Esegui(QStringLiteral("update quadri set valore = 'nuovo' where key1 = 'A' and key2 = 1"));
    Esegui(QStringLiteral("delete from quadri where key1 = 'A' and key2 = 2"));
    Esegui(QStringLiteral("insert into quadri (key1, key2, valore) values ('C', 1, 'c1')"));
    ASSERT_TRUE(EliminaTabella(QStringLiteral("anagrafe")));

    ASSERT_TRUE(ImportaDatabaseInXML(Cartella())) << UltimoTesto().toStdString();
    // A/2 returns although other rows with key1 A exist, so rows are matched on key1 and key2
    // together. A/1 stays "nuovo": the import adds and never overwrites here. The cast gives key2
    // the same text on both engines.
    EXPECT_EQ(
        Colonna(QStringLiteral(
            "select key1 || '/' || cast(key2 as integer) || '=' || valore from quadri order by key1, key2")),
        (QStringList{QStringLiteral("A/1=nuovo"), QStringLiteral("A/2=a2"), QStringLiteral("B/1=b1"),
                     QStringLiteral("C/1=c1")}));
    // The dropped table is created again by the import and filled with all its rows.
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("anagrafe")), 3);
    const QStringList dopo = Contenuto();
    // A second import finds nothing to add and lists no file as not imported.
    const size_t messaggi = Messaggi();
    ASSERT_TRUE(ImportaDatabaseInXML(Cartella()));
    EXPECT_EQ(Contenuto(), dopo);
    for (size_t i = messaggi; i < m_ui->Port().Richieste.size(); ++i)
        EXPECT_FALSE(m_ui->Port().Richieste[i].Richiesta.Testo.contains(QStringLiteral("non importati")));
}

TEST_P(DBDump, CartelleNonValideERestoreCheFallisceNonCambiaNulla) {
    ASSERT_NO_FATAL_FAILURE(Tabelle());
    const QStringList prima = Contenuto();
    EXPECT_FALSE(RestoreDatabaseInXML(Cartella() + QStringLiteral("/manca")));
    EXPECT_EQ(UltimoTesto().split(u'\n').value(0).trimmed(), QStringLiteral("Percorso non trovato"));

    ASSERT_TRUE(BackupDatabaseInXML(Cartella()));
    // A stray report is ignored; a dump of another moment mixes the folder.
    QFile stray(QDir(Cartella()).filePath(QStringLiteral("resoconto.xml")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("<non/>");
    stray.close();
    // The name is well formed but its stamp differs from that of the real dump, so the folder no
    // longer describes a single moment. The refusal comes with the database unchanged.
    const QString altro = QDir(Cartella()).filePath(QStringLiteral("dati_tabelle@19990101000000@quadri.xml"));
    ASSERT_TRUE(QFile::copy(QDir(Cartella()).filePath(FileDump().first()), altro));
    EXPECT_FALSE(RestoreDatabaseInXML(Cartella()));
    EXPECT_EQ(UltimoTesto().split(u'\n').value(0).trimmed(),
              QStringLiteral("Il formato dei file xml non è valido"));
    EXPECT_EQ(Contenuto(), prima);
    // The copy has to go before the first file is picked below: its lower stamp could sort it
    // ahead of the real dump, and its stamp would then be taken as the valid one.
    QFile::remove(altro);

    // Names from a file reach the DDL only as plain identifiers: a table
    // named by the file's name, or a column named inside, that is anything
    // else refuses the folder with the database as it was.
    const QString primo = QDir(Cartella()).filePath(FileDump().first());
    // The part between the first two "@" is the stamp. Reusing it gives the bad file the same
    // moment as the others, so only its table name can be the reason for the refusal.
    const QString stamp = QFileInfo(primo).fileName().section(u'@', 1, 1);
    const QString cattivo =
        QDir(Cartella())
            .filePath(QStringLiteral("dati_tabelle@") + stamp + QStringLiteral("@x;drop table anagrafe.xml"));
    ASSERT_TRUE(QFile::copy(primo, cattivo));
    EXPECT_FALSE(RestoreDatabaseInXML(Cartella()));
    EXPECT_EQ(UltimoTesto(), QStringLiteral("Il formato dei file xml non è valido\r\n") +
                                 QFileInfo(cattivo).fileName() +
                                 QStringLiteral("\r\nNome tabella non valido: x;drop table anagrafe"));
    EXPECT_EQ(Contenuto(), prima);
    QFile::remove(cattivo);
    {
        QFile d(primo);
        ASSERT_TRUE(d.open(QIODevice::ReadOnly));
        QByteArray xml = d.readAll();
        d.close();
        // The closing quote is part of the pattern, so a column numbered 10 or more does not
        // match. The test stops here if the dump does not contain it, since the replacement would
        // otherwise change nothing.
        const QByteArray numero = "rs:number=\"1\"";
        ASSERT_TRUE(xml.contains(numero)) << xml.left(600).toStdString();
        const QByteArray originale = xml;
        // The added attribute gives a column a name that would close the column list and append a
        // drop table if it were copied into the DDL.
        xml.replace(numero, "rs:name=\"k text); drop table anagrafe; --\" " + numero);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly | QIODevice::Truncate));
        d.write(xml);
        d.close();
        // Emptied so that the search below sees only what this restore reports. The text may be in
        // the short or in the expanded message, so both are looked at.
        m_ui->Port().Richieste.clear();
        EXPECT_FALSE(RestoreDatabaseInXML(Cartella()));
        bool detto = false;
        for (const auto& r : m_ui->Port().Richieste)
            detto = detto ||
                    r.Richiesta.TestoEspanso.contains(QStringLiteral("nome di colonna non valido")) ||
                    r.Richiesta.Testo.contains(QStringLiteral("nome di colonna non valido"));
        EXPECT_TRUE(detto);
        EXPECT_EQ(Contenuto(), prima);
        // The original bytes go back because the following steps use the same folder. The end of
        // the block closes the file, so the content is complete on disk before it is read again.
        ASSERT_TRUE(d.open(QIODevice::WriteOnly | QIODevice::Truncate));
        d.write(originale);
    }

    // A damaged table file stops the restore after the drops: everything rolls back.
    QString quadri;
    for (const QString& f : FileDump())
        if (f.endsWith(QStringLiteral("@quadri.xml"))) quadri = QDir(Cartella()).filePath(f);
    QFile g(quadri);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray dati = g.readAll();
    g.close();
    ASSERT_TRUE(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Cutting the last 20 bytes leaves the XML without its end, so the file keeps a valid name and
    // a good beginning and the error appears only while it is being read.
    g.write(dati.left(dati.size() - 20));
    g.close();
    EXPECT_FALSE(RestoreDatabaseInXML(Cartella()));
    EXPECT_EQ(Contenuto(), prima);
    // The import must also be all or nothing with the same damaged file: it returns false and no
    // row is added.
    EXPECT_FALSE(ImportaDatabaseInXML(Cartella()));
    EXPECT_EQ(Contenuto(), prima);

    // A dump without a table leaves the database without it.
    QFile::remove(quadri);
    // The folder now holds only the file of anagrafe and the stray report, which was never
    // removed: a successful restore also confirms that the report is ignored.
    ASSERT_TRUE(RestoreDatabaseInXML(Cartella()));
    EXPECT_FALSE(UniDB->EsisteTabella(QStringLiteral("quadri"), false));
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("anagrafe")), 3);
}
