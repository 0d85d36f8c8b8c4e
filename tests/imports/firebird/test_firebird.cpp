// The Firebird archive access on archive files made by the test and opened
// with the embedded engine.

#include "ArchivioFirebirdProva.h"

#include "imports/trasco/LibFirebird.h"

#include "framework/LibPrgConf.h"
#include "support/ScriptedUiPort.h"
#include "support/StampaQt.h"

#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives each test a fresh archive with one table and three rows chosen for text, null and date
// cases. The archive is written through the helpers and read back through TFirebird, so the two
// sides don't share code that could hide the same mistake.
class Firebird : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT here keeps the test body from running, so the tests can count on the
        // folder, the driver and the filled archive.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")))
            << "the Qt Firebird driver (libqt6sql6-ibase) is missing";
        m_ui = std::make_unique<TUiScriptata>(true);
        // The global settings name points into the temporary folder, so the credentials test
        // starts without saved credentials and writes its own there.
        PrgConf.Impostazioni.NomeFileSuDisco = m_dir.filePath(QStringLiteral("Impostazioni.txt"));
        m_file = m_dir.filePath(QStringLiteral("Ditta01.gdb"));
        QString errore;
        ASSERT_TRUE(CreaArchivioFirebird(m_file, QStringLiteral("WIN1252"), errore)) << errore.toStdString();
        // Row 1 has accents, a euro sign and a leap day. Row 2 is null apart from its code and an
        // impossible text date. Row 3 has an empty city and text that is no date. The euro sign
        // sits in a WIN1252 column, since ISO8859_1 has no such character; the city column has its
        // own character set to test both conversions in one row.
        ASSERT_TRUE(EseguiSuArchivio(
            m_file,
            {QStringLiteral("create table anagrafica (codice integer, ragionesociale varchar(60), "
                            "citta varchar(40) character set ISO8859_1, datanascita date, "
                            "nascita_testo varchar(10), aggiornato timestamp, importo numeric(12,2))"),
             QStringLiteral("insert into anagrafica values (?, ?, ?, ?, ?, ?, ?)")},
            errore,
            {{1, QStringLiteral("Caffè Nazionale € S.r.l."), QStringLiteral("Forlì"), QDate(1980, 2, 29),
              QStringLiteral("29/02/1980"), QDateTime(QDate(2024, 5, 6), QTime(10, 30)), 12.5},
             {2, QVariant(), QVariant(), QVariant(), QStringLiteral("31/02/1980"), QVariant(), QVariant()},
             {3, QStringLiteral("Terza"), QString(), QVariant(), QStringLiteral("non data"), QVariant(),
              QVariant()}}))
            << errore.toStdString();
    }

    // Holds the archive and the settings file; QTemporaryDir deletes the folder with the fixture.
    QTemporaryDir m_dir;
    std::unique_ptr<TUiScriptata> m_ui;
    QString m_file;
};

TEST_F(Firebird, ConnetteLeggeEDisconnette) {
    TFirebird fb;
    ASSERT_TRUE(fb.Connetti(QString(), m_file));
    EXPECT_TRUE(fb.Connesso());
    TQueryFb q = fb.EseguiQuery(QStringLiteral("select * from anagrafica order by codice"), false);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->NumeroRighe(), 3);
    QString testo;
    // No VaiARiga comes first: a new query already stands on its first row. The mixed-case name
    // also checks that field lookup ignores case.
    TFirebird::GetValoreCampo(q.get(), QStringLiteral("RagioneSociale"), testo, QString());
    EXPECT_EQ(testo, QStringLiteral("Caffè Nazionale € S.r.l."));
    TFirebird::GetValoreCampo(q.get(), QStringLiteral("citta"), testo, QString());
    EXPECT_EQ(testo, QStringLiteral("Forlì"));
    // Rows count from zero, so with three rows 2 is the last valid index and 3 is refused.
    ASSERT_TRUE(q->VaiARiga(2));
    TFirebird::GetValoreCampo(q.get(), QStringLiteral("ragionesociale"), testo, QString());
    EXPECT_EQ(testo, QStringLiteral("Terza"));
    EXPECT_FALSE(q->VaiARiga(3));
    // ChiudiQuery also empties the caller's handle, which the next check relies on.
    TFirebird::ChiudiQuery(q);
    EXPECT_FALSE(q);
    fb.Disconnetti();
    EXPECT_FALSE(fb.Connesso());
    // On a closed connection both calls fail quietly even with the silent flag off, as the zero
    // count below confirms.
    EXPECT_FALSE(fb.EseguiQuery(QStringLiteral("select * from anagrafica"), false));
    EXPECT_FALSE(fb.EsisteTabella(QStringLiteral("anagrafica"), false));
    EXPECT_EQ((*m_ui)->Conta(TTipoRichiesta::Eccezione), 0u);
}

TEST_F(Firebird, ConnessioneFallitaSegnalataConServerEDatabase) {
    TFirebird fb;
    const QString mancante = m_dir.filePath(QStringLiteral("Mancante.gdb"));
    EXPECT_FALSE(fb.Connetti(QString(), mancante));
    EXPECT_FALSE(fb.Connesso());
    // Exactly one report is expected, so a failure reported at two levels would be caught as well.
    ASSERT_EQ((*m_ui)->Conta(TTipoRichiesta::Eccezione), 1u);
    const QString dettagli = (*m_ui)->Ultima(TTipoRichiesta::Eccezione).Richiesta.TestoEspanso;
    EXPECT_TRUE(dettagli.contains(QStringLiteral("TFirebird.Connetti"))) << dettagli.toStdString();
    EXPECT_TRUE(dettagli.contains(QStringLiteral("Database: ") + mancante)) << dettagli.toStdString();
    EXPECT_TRUE(dettagli.contains(QStringLiteral("Server: "))) << dettagli.toStdString();
    // Connecting must not create the file it could not find.
    EXPECT_FALSE(QFile::exists(mancante));
    // A failed attempt leaves the object usable for the next archive.
    EXPECT_TRUE(fb.Connetti(QString(), m_file));
}

TEST_F(Firebird, TabellaMancanteSondataInSilenzio) {
    TFirebird fb;
    ASSERT_TRUE(fb.Connetti(QString(), m_file));
    EXPECT_TRUE(fb.EsisteTabella(QStringLiteral("anagrafica"), true));
    EXPECT_FALSE(fb.EsisteTabella(QStringLiteral("anagraficasocieta"), true));
    EXPECT_FALSE(fb.EseguiQuery(QStringLiteral("select * from ditte"), true));
    EXPECT_EQ((*m_ui)->Conta(TTipoRichiesta::Eccezione), 0u);

    // Without the silent flag the same probe is reported with its SQL.
    EXPECT_FALSE(fb.EsisteTabella(QStringLiteral("ditte"), false));
    ASSERT_EQ((*m_ui)->Conta(TTipoRichiesta::Eccezione), 1u);
    EXPECT_TRUE((*m_ui)
                    ->Ultima(TTipoRichiesta::Eccezione)
                    .Richiesta.TestoEspanso.contains(QStringLiteral("SQL: select count(*) from ditte")));
    // A name that is not a plain identifier never reaches the SQL text.
    EXPECT_FALSE(fb.EsisteTabella(QStringLiteral("anagrafica; drop table anagrafica"), true));
    // The table is still there, so the drop statement inside the name before was not run.
    EXPECT_TRUE(fb.EsisteTabella(QStringLiteral("anagrafica"), true));
}

TEST_F(Firebird, NullECampiMancantiDannoIlPredefinito) {
    TFirebird fb;
    ASSERT_TRUE(fb.Connetti(QString(), m_file));
    TQueryFb q = fb.EseguiQuery(QStringLiteral("select * from anagrafica order by codice"), false);
    ASSERT_TRUE(q);
    // Index 1 is the row with code 2, whose name, amount and birth date are null.
    ASSERT_TRUE(q->VaiARiga(1));
    QString testo;
    TFirebird::GetValoreCampo(q.get(), QStringLiteral("ragionesociale"), testo, QStringLiteral("vuoto"));
    EXPECT_EQ(testo, QStringLiteral("vuoto"));
    TFirebird::GetValoreCampo(q.get(), QStringLiteral("campoinesistente"), testo, QStringLiteral("def"));
    EXPECT_EQ(testo, QStringLiteral("def"));
    QVariant v;
    // The QVariant form hands back the given default itself: 7 stays 7 for a null numeric field.
    TFirebird::GetValoreCampo(q.get(), QStringLiteral("importo"), v, QVariant(7));
    EXPECT_EQ(v, QVariant(7));
    // A null query is accepted and also yields the default.
    TFirebird::GetValoreCampo(nullptr, QStringLiteral("codice"), testo, QStringLiteral("x"));
    EXPECT_EQ(testo, QStringLiteral("x"));
    TFirebird::GetValoreCampoData(q.get(), QStringLiteral("datanascita"), testo, QString());
    EXPECT_EQ(testo, QString());
    // Unknown fields and null values are ordinary cases here, so none of the reads above may raise
    // a report.
    EXPECT_EQ((*m_ui)->Conta(TTipoRichiesta::Eccezione), 0u);
}

TEST_F(Firebird, DateComeAnnoMeseGiornoEInvalideVuote) {
    TFirebird fb;
    ASSERT_TRUE(fb.Connetti(QString(), m_file));
    TQueryFb q = fb.EseguiQuery(QStringLiteral("select * from anagrafica order by codice"), false);
    ASSERT_TRUE(q);
    struct Caso {
        int riga;
        const char* campo;
        const char* atteso;
    };
    // Dates come out as year, month, day without separators whatever the column type: the text
    // 29/02/1980 becomes 19800229, and 6 May 2024 at 10:30 becomes 20240506.
    const Caso casi[] = {
        {0, "datanascita", "19800229"},   // a date column
        {0, "nascita_testo", "19800229"}, // a date typed as text
        {0, "aggiornato", "20240506"},    // a time stamp keeps its day
        {1, "nascita_testo", ""},         // 31 February
        {2, "nascita_testo", ""},         // not a date at all
        {1, "datanascita", ""},           // null
    };
    for (const Caso& c : casi) {
        ASSERT_TRUE(q->VaiARiga(c.riga));
        // A non-empty start value shows that the call really writes the default; a call that left
        // testo alone would fail the cases expecting "".
        QString testo = QStringLiteral("sporco");
        TFirebird::GetValoreCampoData(q.get(), QString::fromLatin1(c.campo), testo, QString());
        EXPECT_EQ(testo, QString::fromLatin1(c.atteso)) << c.riga << " " << c.campo;
    }
}

TEST_F(Firebird, CredenzialiDalleImpostazioniNonInChiaro) {
    // Nothing has been saved yet in this test's settings file, so these are the built-in defaults.
    TCredenzialiFirebird predefinite = CaricaCredenzialiFirebird();
    EXPECT_EQ(predefinite.Utente, QStringLiteral("SYSDBA"));
    EXPECT_TRUE(predefinite.Password.isEmpty());

    ASSERT_TRUE(SalvaCredenzialiFirebird({QStringLiteral("LETTORE"), QStringLiteral("s3greta_9")}));
    QFile f(PrgConf.Impostazioni.NomeFileSuDisco);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Reads the raw file rather than going through the loader, to see what is really on disk: the
    // section is there, the password isn't there as plain text.
    const QByteArray contenuto = f.readAll();
    EXPECT_TRUE(contenuto.contains("[Firebird]"));
    EXPECT_FALSE(contenuto.contains("s3greta_9"));
    const TCredenzialiFirebird lette = CaricaCredenzialiFirebird();
    EXPECT_EQ(lette.Utente, QStringLiteral("LETTORE"));
    EXPECT_EQ(lette.Password, QStringLiteral("s3greta_9"));
    // Built after the save on purpose: a new TFirebird takes the stored credentials by itself.
    TFirebird fb;
    EXPECT_EQ(fb.Credenziali.Utente, QStringLiteral("LETTORE"));
    EXPECT_EQ(fb.Credenziali.Password, QStringLiteral("s3greta_9"));
}

} // namespace
