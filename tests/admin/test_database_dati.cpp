// Data databases: names, switching with the copies of the system tables,
// duplicating, deleting, the fall-back to the default database, the window.

#include "FixtureDatiDich.h"

#include "admin/LibDatabaseDati.h"
#include "database/LibDBBackup.h"
#include "database/LibDBCopiaDatabase.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTabelle.h"
#include "database/LibLockUtils.h"
#include "framework/LibCommandLine.h"
#include "framework/LibPrgConf.h"
#include "support/IstruzioniProva.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// SetUp drops these databases by name before each case. A case that creates a database under
// another name must add that name to the list there, or it stays on the server for the cases that
// follow.
const QString NUOVO = QStringLiteral("nuovo_db");
const QString COPIA = QStringLiteral("copia_db");

// Runs the query on the current connection, so the same SQL before and after a switch compares two
// databases. Each row becomes one string with its columns joined by a bar, as in "01|Uno", and a
// null is written as <null> to keep it apart from an empty text. The rows are sorted because the
// queries have no order clause, so an expected list of several rows must be in sorted order too.
QStringList Valori(const QString& sql) {
    QStringList l;
    for (const QVariantList& r : SelezionaRighe(sql)) {
        QStringList v;
        for (const QVariant& x : r)
            v << (x.isNull() ? QStringLiteral("<null>") : x.toString());
        l << v.join(u'|');
    }
    l.sort();
    return l;
}

} // namespace

// Each case starts connected to a freshly made default database that holds the archive and three
// small tables of one row each, with the lock manager running and a counter on the global event
// handler. The cases switch, copy and drop databases from there and recognise the copied tables by
// those rows.
class DatabaseDati : public DatiDich {
protected:
    void SetUp() override {
        DatiDich::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the code below would go on without what the base prepares.
        if (HasFatalFailure()) return;
        // The server outlives the cases: databases an earlier case left go.
        for (const QString& n : {NOME_DATABASE_PREDEFINITO, NUOVO, COPIA, QStringLiteral("Nuovo_DB")})
            if (EsisteDatabase(n)) {
                ASSERT_TRUE(EliminaDatabase(n));
            }
        // The order matters: the database must exist before the connection, and the connection
        // must point to it before CreaArchivio and the calls after it make their tables.
        ASSERT_TRUE(CreaDatabase(NOME_DATABASE_PREDEFINITO));
        ASSERT_TRUE(ConnettiDatabase(NOME_DATABASE_PREDEFINITO));
        PrgConf.DBParams.Database = NOME_DATABASE_PREDEFINITO;
        ASSERT_NO_FATAL_FAILURE(CreaArchivio());
        // The memo value spans two lines with a CR LF between them, so comparing this table after
        // a copy also shows that line ends survive.
        ASSERT_TRUE(CreaTabella(QStringLiteral("tbl_file_inf"), {{QStringLiteral("nomefile"), tcText, 60},
                                                                 {QStringLiteral("contenuto"), tcMemo, 0}}));
        EseguiIstruzione(QStringLiteral("insert into tbl_file_inf (nomefile, contenuto) values (?, ?)"),
                         {QStringLiteral("IVA-2025.INF"), QStringLiteral("[globale]\r\nversione=1")});
        ASSERT_TRUE(CreaTabella(QStringLiteral("tbgen_prova"), {{QStringLiteral("codice"), tcText, 10},
                                                                {QStringLiteral("descr"), tcText, 40}}));
        EseguiIstruzione(QStringLiteral("insert into tbgen_prova (codice, descr) values (?, ?)"),
                         {QStringLiteral("01"), QStringLiteral("Uno")});
        ASSERT_TRUE(CreaTabella(QStringLiteral("tbl_accounts"), {{QStringLiteral("utente"), tcText, 30}}));
        EseguiIstruzione(QStringLiteral("insert into tbl_accounts (utente) values (?)"),
                         {QStringLiteral("mario")});
        ASSERT_TRUE(InitLocks(NOME_DATABASE_PREDEFINITO));
        // The previous handler is kept for TearDown. The counting one goes in last, so nothing
        // sent during the set-up is counted and each case starts from zero.
        m_handler = HandleEventGlobale;
        HandleEventGlobale = [this](uint32_t msg, int32_t, int32_t, THandleEventParams&) -> int32_t {
            if (msg == MSG_INIT_PRG_DATABASE) ++m_messaggi20;
            return 0;
        };
    }
    // The handler is put back first because the lambda captures this fixture object, and a message
    // sent after the object is gone would reach freed memory.
    void TearDown() override {
        HandleEventGlobale = m_handler;
        FreeLocks();
        DatiDich::TearDown();
    }

    int m_messaggi20 = 0;
    THandleEventCallBack m_handler;
};
// Every TEST_P of this fixture runs once for each engine, so expectations here must hold for both.
INSTANTIATE_TEST_SUITE_P(Motori, DatabaseDati, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST(NomiDatabase, CaratteriECifreRifiutati) {
    struct TCaso {
        const char* Nome;
        const char* PrimaRiga; // empty: accepted
    };
    // Digits are allowed, but a name made only of digits is refused: "123" fails while "_1" and
    // "Archivio2" pass.
    const std::vector<TCaso> casi = {
        {"a-b", "Sono presenti caratteri non validi: a-b"},
        {"x;drop", "Sono presenti caratteri non validi: x;drop"},
        {"due parole", "Sono presenti caratteri non validi: due parole"},
        {"123", "Il nome del database non può essere un numero: 123"},
        {"a_b", ""},
        {"Archivio2", ""},
        {"_1", ""},
    };
    for (const TCaso& c : casi) {
        const QStringList motivo = MotivoNomeDatabaseNonValido(QString::fromUtf8(c.Nome));
        // An accepted name gives an empty list, for which value(0) returns an empty string, equal
        // to the empty PrimaRiga. The name is streamed so that a failure tells which row of the
        // table broke.
        EXPECT_EQ(motivo.value(0), QString::fromUtf8(c.PrimaRiga)) << c.Nome;
    }
    // The accented letter lies outside a..z, so it is refused like a symbol. The second line of
    // the reason lists the permitted characters.
    EXPECT_EQ(MotivoNomeDatabaseNonValido(QStringLiteral("è")).value(1),
              QStringLiteral("Caratteri ammessi: 0..9, a..z, A..Z"));
    EXPECT_EQ(FiltraListaDatabase(
                  {QStringLiteral("Dudadiz"), QStringLiteral("bilancioxbrl"), QStringLiteral("ITALIA")}),
              (QStringList{QStringLiteral("Dudadiz"), QStringLiteral("ITALIA")}));
    // ITALIA stays in the list above but goes here, where ITANAGRAARC is present too; itx is
    // dropped with them. The remaining names keep their order.
    EXPECT_EQ(FiltraListaDatabase({QStringLiteral("Dudadiz"), QStringLiteral("ITANAGRAARC"),
                                   QStringLiteral("ITALIA"), QStringLiteral("itx"), QStringLiteral("altro")}),
              (QStringList{QStringLiteral("Dudadiz"), QStringLiteral("altro")}));
}

TEST_P(DatabaseDati, NomiNonValidiNonRaggiungonoIlServer) {
    for (const QString& nome : {QStringLiteral("a-b"), QStringLiteral("x;drop"), QStringLiteral("123")}) {
        EXPECT_FALSE(ApplicaDatabase(nome, false)) << nome.toStdString();
        EXPECT_EQ(GetNomeDatabase(), NOME_DATABASE_PREDEFINITO);
    }
    // Called directly, these two functions refuse the name as well, so the check does not depend
    // on going through ApplicaDatabase.
    EXPECT_FALSE(CreaDatabase(QStringLiteral("x;drop")));
    EXPECT_FALSE(EsisteTabellaDatabase(QStringLiteral("x;drop"), QStringLiteral("tbl_file_inf")));
    EXPECT_EQ(m_messaggi20, 0);
}

TEST_P(DatabaseDati, CreaCopiaAttivaERitorna) {
    // Both snapshots are read from the default database before the switch; later the same queries
    // run on the new one.
    const QStringList inf = Valori(QStringLiteral("select nomefile, contenuto from tbl_file_inf"));
    const QStringList registro = Valori(QStringLiteral("select key1, cogn_rag_s from ") + Registro());
    QStringList stati;
    // The new database does not exist yet, so this call also has to create it. The true asks for
    // the registry to be copied, and the callback collects the progress texts checked below.
    ASSERT_TRUE(ApplicaDatabase(NUOVO, true, [&](const QString& t, const QString&) {
        if (!t.isEmpty()) stati << t;
    }));
    EXPECT_EQ(GetNomeDatabase(), NUOVO);
    EXPECT_EQ(PrgConf.DBParams.Database, NUOVO);
    EXPECT_NE(Locks, nullptr);
    EXPECT_EQ(m_messaggi20, 1);
    EXPECT_TRUE(stati.contains(QStringLiteral("Creazione database: ") + NUOVO));
    EXPECT_TRUE(stati.contains(QStringLiteral("Copia anagrafica unica in corso...")));
    EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Cambio database effettuato\r\nDatabase corrente: ") + NUOVO);
    // The system tables and the registry came along; the return tables did not.
    EXPECT_EQ(Valori(QStringLiteral("select nomefile, contenuto from tbl_file_inf")), inf);
    EXPECT_EQ(Valori(QStringLiteral("select codice, descr from tbgen_prova")),
              QStringList{QStringLiteral("01|Uno")});
    EXPECT_EQ(Valori(QStringLiteral("select utente from tbl_accounts")),
              QStringList{QStringLiteral("mario")});
    // The registry rows came along (the table itself is made again by the
    // definitions' pass, so only the columns both have are compared).
    EXPECT_EQ(Valori(QStringLiteral("select key1, cogn_rag_s from ") + Registro()), registro);
    EXPECT_EQ(Valori(QStringLiteral("select key1 from ") + RegistroAltro()), (QStringList{CF_RAPPR, CF_A}));
    EXPECT_FALSE(UniDB->EsisteTabella(Righe(), false));

    // Activating it again refreshes its system tables from the default database.
    EseguiIstruzione(QStringLiteral("delete from tbl_accounts"));
    // The table was emptied just above, so the row found afterwards can only come from a new copy.
    // The flag is false this time: the system tables are refreshed even when no registry copy is
    // asked for.
    ASSERT_TRUE(ApplicaDatabase(NUOVO, false));
    EXPECT_EQ(Valori(QStringLiteral("select utente from tbl_accounts")),
              QStringList{QStringLiteral("mario")});
    EXPECT_EQ(m_messaggi20, 2);

    // Back home: no table made, no message 20; the default again does nothing.
    ASSERT_TRUE(ApplicaDatabase(NOME_DATABASE_PREDEFINITO, false));
    EXPECT_EQ(GetNomeDatabase(), NOME_DATABASE_PREDEFINITO);
    EXPECT_EQ(m_messaggi20, 2);
    // The number of requests is taken first to show that choosing the default while it is already
    // current returns false and displays nothing.
    const size_t richieste = Ui().Richieste.size();
    EXPECT_FALSE(ApplicaDatabase(NOME_DATABASE_PREDEFINITO, false));
    EXPECT_EQ(Ui().Richieste.size(), richieste);
    EXPECT_EQ(Valori(QStringLiteral("select nomefile, contenuto from tbl_file_inf")), inf);
}

TEST_P(DatabaseDati, DuplicaECopiaTuttoONiente) {
    ASSERT_TRUE(DuplicaDatabase(NOME_DATABASE_PREDEFINITO, COPIA));
    // Taken on the default database, then computed again on the copy, where the two must be equal.
    const QStringList tutto = Impronta({CF_A, CF_B, CF_C, CF_RAPPR});
    const auto tabelle = GetListaTabelleDatabase(COPIA, true);
    ASSERT_TRUE(tabelle);
    EXPECT_TRUE(tabelle->contains(Righe(), Qt::CaseInsensitive));
    EXPECT_TRUE(tabelle->contains(QStringLiteral("tbl_file_inf"), Qt::CaseInsensitive));
    // A name that is not a table stops the copy before anything is replaced.
    ASSERT_TRUE(ConnettiDatabase(COPIA));
    EXPECT_EQ(Impronta({CF_A, CF_B, CF_C, CF_RAPPR}), tutto);
    // Makes the copy differ from its source. Had the refused copy below replaced the table, the
    // row would read "01|Uno" again instead of "01|cambiata".
    EseguiIstruzione(QStringLiteral("update tbgen_prova set descr = ?"), {QStringLiteral("cambiata")});
    ASSERT_TRUE(ConnettiDatabase(NOME_DATABASE_PREDEFINITO));
    // The valid table comes before the bad name, so a copy that checked names one at a time would
    // already have replaced it.
    EXPECT_FALSE(CopiaTabelleTraDatabase(NOME_DATABASE_PREDEFINITO, COPIA,
                                         {QStringLiteral("tbgen_prova"), QStringLiteral("x;drop")}, true));
    ASSERT_TRUE(ConnettiDatabase(COPIA));
    EXPECT_EQ(Valori(QStringLiteral("select codice, descr from tbgen_prova")),
              QStringList{QStringLiteral("01|cambiata")});
    // The refused copy must leave no staging table behind either.
    EXPECT_FALSE(UniDB->EsisteTabella(QStringLiteral("iva_stg_tbgen_prova"), false));
    ASSERT_TRUE(ConnettiDatabase(NOME_DATABASE_PREDEFINITO));
    // A database in use cannot be dropped; another one can.
    EXPECT_FALSE(EliminaDatabase(NOME_DATABASE_PREDEFINITO));
    EXPECT_TRUE(EliminaDatabase(COPIA));
    EXPECT_FALSE(EsisteDatabase(COPIA));
}

// A separate fixture class because the failure is provoked through the file system next to the
// database file, which suits only SQLite; the set-up is inherited unchanged.
class FallbackDatabase : public DatabaseDati {};
INSTANTIATE_TEST_SUITE_P(Motori, FallbackDatabase, ::testing::Values("SQLITE"), NomeMotoreProva);

TEST_P(FallbackDatabase, ConnessioneFallitaTornaAlPredefinito) {
    // The new database's lock file cannot be made: its lock manager fails.
    const QDir cartella = QFileInfo(UniDB->Connessione().databaseName()).dir();
    // This makes a directory with the lock file's name, so no file can be opened at that path.
    ASSERT_TRUE(cartella.mkpath(NUOVO + QStringLiteral(".locks")));
    EXPECT_FALSE(ApplicaDatabase(NUOVO, false));
    EXPECT_EQ(GetNomeDatabase(), NOME_DATABASE_PREDEFINITO);
    EXPECT_EQ(PrgConf.DBParams.Database, NOME_DATABASE_PREDEFINITO);
    EXPECT_NE(Locks, nullptr);
    // The switch returned false, yet the closing message still appears and names the database
    // really in use, the default.
    EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Cambio database effettuato\r\nDatabase corrente: ") +
                  NOME_DATABASE_PREDEFINITO);
}

TEST_P(DatabaseDati, FinestraAggiungiAttivaElimina) {
    TCambiaDatabaseForm form;
    form.show();
    auto* lista = Controllo<QTreeWidget>(&form, QStringLiteral("ListaDatabase"));
    // Searches the list at each call, ignoring case, and returns null when no row has that name,
    // which is how the deletion is verified at the end.
    auto riga = [&](const QString& nome) -> QTreeWidgetItem* {
        for (int i = 0; i < lista->topLevelItemCount(); ++i)
            if (lista->topLevelItem(i)->text(0).compare(nome, Qt::CaseInsensitive) == 0)
                return lista->topLevelItem(i);
        return nullptr;
    };
    QTreeWidgetItem* predefinito = riga(NOME_DATABASE_PREDEFINITO);
    ASSERT_NE(predefinito, nullptr);
    EXPECT_EQ(predefinito->text(1), QStringLiteral("Predefinito"));
    EXPECT_EQ(predefinito->text(2), QStringLiteral("Attivo"));
    EXPECT_FALSE(Controllo<QCheckBox>(&form, QStringLiteral("CheckCopiaAnagrafica"))->isChecked());
    auto clic = [&](const char* nome) {
        QTest::mouseClick(Controllo<QPushButton>(&form, QString::fromLatin1(nome)), Qt::LeftButton);
    };

    // The answer is queued before the click because the input request opens and is answered while
    // the click is being handled.
    Ui().ScriviEPremi(QStringLiteral("a-b"), 0);
    clic("ButtonAggiungi");
    EXPECT_TRUE(Ui().Ultima(TTipoRichiesta::Messaggio)
                    .Richiesta.Testo.startsWith(QStringLiteral("Sono presenti caratteri non validi: a-b")));
    Ui().ScriviEPremi(QStringLiteral("DUDADIZ"), 0);
    clic("ButtonAggiungi");
    EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Database già presente"));
    Ui().ScriviEPremi(QStringLiteral("Nuovo_DB"), 0);
    clic("ButtonAggiungi");
    QTreeWidgetItem* nuovo = riga(QStringLiteral("Nuovo_DB"));
    ASSERT_NE(nuovo, nullptr);
    EXPECT_EQ(lista->currentItem(), nuovo);
    EXPECT_FALSE(EsisteDatabase(QStringLiteral("Nuovo_DB"))); // made only when activated

    clic("ButtonAttiva");
    // Compared in lower case because the engine may fold the name, while the label below keeps the
    // spelling that was typed.
    EXPECT_EQ(GetNomeDatabase().toLower(), QStringLiteral("nuovo_db"));
    EXPECT_EQ(Controllo<QLabel>(&form, QStringLiteral("LabelDatabaseCorrente"))->text(),
              QStringLiteral("Database corrente: Nuovo_DB"));
    // The row pointers obtained before the activation are used again here, so the window must
    // update its rows in place and not rebuild them.
    EXPECT_EQ(nuovo->text(2), QStringLiteral("Attivo"));
    EXPECT_EQ(predefinito->text(2), QString());
    EXPECT_EQ(m_messaggi20, 1);

    lista->setCurrentItem(predefinito);
    clic("ButtonElimina");
    EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Impossibile eliminare il database predefinito"));
    // The default is still the selected row, so this activates it. Nuovo_DB is then no longer in
    // use, which it must not be for the deletion below to succeed.
    clic("ButtonAttiva");
    EXPECT_EQ(GetNomeDatabase(), NOME_DATABASE_PREDEFINITO);

    nuovo = riga(QStringLiteral("Nuovo_DB"));
    ASSERT_NE(nuovo, nullptr);
    lista->setCurrentItem(nuovo);
    Ui().PremiBottone(0); // "Sì": every datum of the database goes
    clic("ButtonElimina");
    EXPECT_EQ(riga(QStringLiteral("Nuovo_DB")), nullptr);
    EXPECT_FALSE(EsisteDatabase(QStringLiteral("Nuovo_DB")));
}
