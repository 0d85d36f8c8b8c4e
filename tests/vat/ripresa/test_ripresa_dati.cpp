// Carrying last year's data into this year's new tables, over a real SQLite
// file and the run's PostgreSQL server: last year's definition file, its
// table definitions and the two transfer maps are stored with the
// definitions as an installation stores them; last year's tables are made
// by the test. The intercalare rows come over through the map and last
// year's VX balances land in module 1 of each taxpayer, nowhere else.

#include "FixtureAnnoPrecedente.h"

#include "database/LibDB.h"
#include "database/system/LibDBSistema.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "vat/IvaServizi.h"
#include "vat/ripresa/Ripresa.h"

namespace {

// ROSSI alone has a front page this year; VERDI and NERI exist only in the rows that a test adds.
const QString ROSSI = QStringLiteral("RSSMRA80A01H501U");
const QString VERDI = QStringLiteral("VRDGNN70C03L219K");
const QString NERI = QStringLiteral("NRELGU60A01F205Y");

// These names appear both in last year's definitions and in the statements that create the tables;
// the two must agree, or the import would look for a table that is not there.
const QString MODULI_2024 = QStringLiteral("iva_2024_intercalare");
const QString VX_2024 = QStringLiteral("iva_2024_vx");
const QString FRONTESPIZIO_2024 = QStringLiteral("iva_2024_frontespizio");

// The setup prepares this year only. Last year is added by calling AnnoPrecedente, so a test can
// also run without it.
class RipresaDati : public AnnoPrecedenteProva {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(IvaProva::SetUp());
        ASSERT_NO_FATAL_FAILURE(CreaArchiviIva({{ROSSI, QStringLiteral("ROSSI"), QStringLiteral("MARIO")}}));
        ASSERT_NO_FATAL_FAILURE(CreaTabelle({90}));
        PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
        UsaDefinizioniArchiviate();
    }
    // Last year's installation: its definition file and tables, the maps.
    void AnnoPrecedente() {
        // The section numbers are the table numbers given to ripresadati: 3 is the front page and
        // 90 the modules. 91 is last year's VX table, from which the balances for 90 are taken.
        ASSERT_NO_FATAL_FAILURE(Archivia(FILE_INF_ANNO_PRECEDENTE,
                                         "[3]\r\nFileRes=iva-2024-frontespizio.res\r\n"
                                         "[90]\r\nFileRes=iva-2024-intercalare.res\r\n"
                                         "[91]\r\nFileRes=iva-2024-vx.res\r\n"));
        ASSERT_NO_FATAL_FAILURE(Archivia(QStringLiteral("iva-2024-frontespizio.res"),
                                         "[globale]\r\nFileDBF=" + FRONTESPIZIO_2024.toLatin1() + "\r\n"));
        ASSERT_NO_FATAL_FAILURE(Archivia(QStringLiteral("iva-2024-intercalare.res"),
                                         "[globale]\r\nFileDBF=" + MODULI_2024.toLatin1() + "\r\n"));
        ASSERT_NO_FATAL_FAILURE(Archivia(QStringLiteral("iva-2024-vx.res"),
                                         "[globale]\r\nFileDBF=" + VX_2024.toLatin1() + "\r\n"));
        // Last year's column is called "va" and this year's "q_va", so a copy by name would lose
        // it; the map joins them.
        UniDB->EseguiDiretto(
            QStringLiteral("create table ") + MODULI_2024 +
            QStringLiteral(" (key1 varchar(16), key2 numeric(3,0), va varchar(1),"
                           " newstatus varchar(5), ultmoddate varchar(12), username varchar(30))"));
        UniDB->EseguiDiretto(
            QStringLiteral("create table ") + VX_2024 +
            QStringLiteral(" (key1 varchar(16), x5 numeric(15,2), vrt2accont numeric(15,2))"));
        UniDB->EseguiDiretto(QStringLiteral("create table ") + FRONTESPIZIO_2024 +
                             QStringLiteral(" (key1 varchar(16), key3 numeric(3,0), cognome varchar(60))"));
        // Each line reads "last year's column > this year's column", counted by position: 3 is
        // "va" in the table created above and goes to wherever "q_va" stands now. The right-hand
        // numbers are looked up, so a change in this year's layout does not break the map.
        const QByteArray mappaModuli = QStringLiteral("1>%1\r\n2>%2\r\n3>%3\r\n")
                                           .arg(Posizione(m_moduli, "key1"))
                                           .arg(Posizione(m_moduli, "key2"))
                                           .arg(Posizione(m_moduli, "q_va"))
                                           .toLatin1();
        ASSERT_NO_FATAL_FAILURE(Archivia(MAPPA_INTERCALARE, mappaModuli));
        // The left-hand numbers follow the column order of the create statement above; reordering
        // those columns means changing this map.
        const QByteArray mappaFrontespizio = QStringLiteral("1>%1\r\n2>%2\r\n3>%3\r\n")
                                                 .arg(Posizione(m_frontespizio, "key1"))
                                                 .arg(Posizione(m_frontespizio, "key3"))
                                                 .arg(Posizione(m_frontespizio, "cognome"))
                                                 .toLatin1();
        ASSERT_NO_FATAL_FAILURE(Archivia(MAPPA_FRONTESPIZIO, mappaFrontespizio));
    }
    // The fixed values are there to be traced: 'X' must arrive in q_va, and the status 'C' must
    // come out as "RC".
    void ModuloPrecedente(const QString& key1, int key2) {
        UniDB->EseguiDiretto(QStringLiteral("insert into ") + MODULI_2024 +
                                 QStringLiteral(" (key1, key2, va, newstatus, ultmoddate, username)"
                                                " values (?, ?, 'X', 'C', '010125', 'mario')"),
                             {key1, key2});
    }
    // The amounts are QVariant so that a test can store a null, which is not the same as 0 in the
    // table.
    void VXPrecedente(const QString& key1, const QVariant& x5, const QVariant& acconto) {
        UniDB->EseguiDiretto(QStringLiteral("insert into ") + VX_2024 +
                                 QStringLiteral(" (key1, x5, vrt2accont) values (?, ?, ?)"),
                             {key1, x5, acconto});
    }
    // "l26|vh013|h13accdave" of one module; an amount never written reads as
    // null or as the column's 0, both shown as "-".
    QString Saldi(const QString& key1, int key2) {
        // Stays as it is when the module does not exist, which keeps a missing row apart from one
        // with three empty amounts.
        QString v = QStringLiteral("<nessuna riga>");
        UniDB->LeggiRighePreparate(QStringLiteral("select l26, vh013, h13accdave from ") + m_moduli +
                                       QStringLiteral(" where key1 = ? and key2 = ?"),
                                   {key1, key2}, [&](const QVariantList& r) {
                                       QStringList p;
                                       // Two decimals are forced so that both engines give the
                                       // same text: 1500.5 becomes "1500.50".
                                       for (const QVariant& c : r)
                                           p << (c.isNull() || c.toString().isEmpty() || c.toDouble() == 0
                                                     ? QStringLiteral("-")
                                                     : QString::number(c.toDouble(), 'f', 2));
                                       v = p.join(u'|');
                                       return false;
                                   });
        return v;
    }
    // Counts the rows of any table, this year's or last year's; the name goes into the statement
    // as it is.
    int Righe(const QString& tabella) {
        int n = 0;
        UniDB->LeggiRighePreparate(QStringLiteral("select count(*) from ") + tabella, {},
                                   [&](const QVariantList& r) {
                                       n = r.value(0).toInt();
                                       return false;
                                   });
        return n;
    }
};
INSTANTIATE_TEST_SUITE_P(Motori, RipresaDati, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// The VX rows cover the cases apart: a code in another case, amounts of zero and null, and a
// taxpayer without modules.
TEST_P(RipresaDati, ModuliRiportatiESaldiVXSoloNelPrimoModulo) {
    ASSERT_NO_FATAL_FAILURE(AnnoPrecedente());
    ModuloPrecedente(ROSSI, 1);
    ModuloPrecedente(ROSSI, 2);
    ModuloPrecedente(VERDI, 1);
    // Last year's code written in lower case still finds its modules.
    VXPrecedente(ROSSI.toLower(), 1500.5, 300);
    VXPrecedente(VERDI, 0, QVariant()); // nothing to carry: untouched
    VXPrecedente(NERI, 80, 20);         // no module this year: nothing

    // One call does both steps, first the module rows and then the balances, which need a module
    // to land in.
    ripresadati(90);
    // Two modules of ROSSI and one of VERDI; the balance of NERI must not create a row.
    EXPECT_EQ(Righe(m_moduli), 3);
    // x5 goes to l26, while the single advance of 300 fills both vh013 and h13accdave.
    EXPECT_EQ(Saldi(ROSSI, 1), QStringLiteral("1500.50|300.00|300.00"));
    EXPECT_EQ(Saldi(ROSSI, 2), QStringLiteral("-|-|-"));
    EXPECT_EQ(Saldi(VERDI, 1), QStringLiteral("-|-|-"));
    EXPECT_EQ(Saldi(NERI, 1), QStringLiteral("<nessuna riga>"));
    // The rows come marked to review, with last year's user.
    QString stato;
    // Module 2 is read because it receives no balance, so its status comes from the copy of the
    // row alone.
    UniDB->LeggiRighePreparate(QStringLiteral("select newstatus, q_va from ") + m_moduli +
                                   QStringLiteral(" where key1 = ? and key2 = 2"),
                               {ROSSI}, [&](const QVariantList& r) {
                                   stato = r.value(0).toString() + u'/' + r.value(1).toString();
                                   return false;
                               });
    EXPECT_EQ(stato, QStringLiteral("RC/X"));
    // The wait window showed each code.
    bool mostrato = false;
    // NERI is the telling code: the window names it although nothing is written for it.
    for (const TStatoAttesa& s : Ui().StoriaAttesa)
        for (const QString& riga : s.Righe)
            if (riga == QStringLiteral("Riporto Saldi anno precedente: ") + NERI) mostrato = true;
    EXPECT_TRUE(mostrato);
}

// Last year's table exists and holds a row, so it is the absence of the definition file that stops
// the import, for the modules and for the front page.
TEST_P(RipresaDati, SenzaInfDellAnnoPrecedenteNienteENessunaFinestra) {
    UniDB->EseguiDiretto(QStringLiteral("create table ") + MODULI_2024 +
                         QStringLiteral(" (key1 varchar(16), key2 numeric(3,0))"));
    UniDB->EseguiDiretto(QStringLiteral("insert into ") + MODULI_2024 + QStringLiteral(" values (?, 1)"),
                         {ROSSI});
    ripresadati(90);
    ripresadati(3);
    EXPECT_EQ(Righe(m_moduli), 0);
    EXPECT_TRUE(Ui().StoriaAttesa.empty());
}

TEST_P(RipresaDati, AltreTabelleNonFannoNulla) {
    ASSERT_NO_FATAL_FAILURE(AnnoPrecedente());
    ModuloPrecedente(ROSSI, 1);
    VXPrecedente(ROSSI, 10, 10);
    // 91 is defined in last year's file and still does nothing when asked for directly; its
    // balances arrive only through 90.
    for (const int id : {7, 91, 0})
        ripresadati(id);
    EXPECT_EQ(Righe(m_moduli), 0);
    EXPECT_TRUE(Ui().StoriaAttesa.empty());
}

// A table that already has rows takes none from last year, not even for VERDI, who has no module
// this year; the balances are a separate step and still run.
TEST_P(RipresaDati, ModuliGiaPresentiRestanoMaISaldiArrivano) {
    ASSERT_NO_FATAL_FAILURE(AnnoPrecedente());
    ModuloPrecedente(ROSSI, 1);
    ModuloPrecedente(VERDI, 1);
    VXPrecedente(ROSSI, 5, 0);
    UniDB->EseguiDiretto(
        QStringLiteral("insert into ") + m_moduli + QStringLiteral(" (key1, key2) values (?, 3)"), {ROSSI});
    // Module 2 is inserted after module 3, so the balance must follow the lowest number and not
    // the order of insertion.
    UniDB->EseguiDiretto(
        QStringLiteral("insert into ") + m_moduli + QStringLiteral(" (key1, key2) values (?, 2)"), {ROSSI});
    ripresadati(90);
    // This year's rows are kept; the balance goes to the lowest module there is.
    EXPECT_EQ(Righe(m_moduli), 2);
    EXPECT_EQ(Saldi(ROSSI, 2), QStringLiteral("5.00|-|-"));
    EXPECT_EQ(Saldi(ROSSI, 3), QStringLiteral("-|-|-"));
}

// The front page is emptied first because SetUp puts ROSSI in it, and a table with rows is not
// filled.
TEST_P(RipresaDati, FrontespizioRiportatoDalMessaggio180SeVuoto) {
    ASSERT_NO_FATAL_FAILURE(AnnoPrecedente());
    UniDB->EseguiDiretto(QStringLiteral("delete from ") + m_frontespizio);
    UniDB->EseguiDiretto(QStringLiteral("insert into ") + FRONTESPIZIO_2024 +
                             QStringLiteral(" (key1, key3, cognome) values (?, 1, ?), (?, 1, ?)"),
                         {ROSSI, QStringLiteral("ROSSI"), VERDI, QStringLiteral("VERDI")});
    ModuloPrecedente(ROSSI, 1);
    VXPrecedente(ROSSI, 7, 3);
    // The porting import's road: message 180 once per table.
    Messaggio(MSG_IMPORTA_DA_TELEMATICO, 3);
    // The message for table 90 must carry the balances too, just as the direct call does.
    Messaggio(MSG_IMPORTA_DA_TELEMATICO, 90);
    EXPECT_EQ(Righe(m_frontespizio), 2);
    EXPECT_EQ(Saldi(ROSSI, 1), QStringLiteral("7.00|3.00|3.00"));
    // A front page with rows is left as it is.
    UniDB->EseguiDiretto(QStringLiteral("delete from ") + m_frontespizio + QStringLiteral(" where key1 = ?"),
                         {VERDI});
    // VERDI is still in last year's table but has been deleted from this year's. With ROSSI's row
    // left the table is not empty, so she must not come back and the count stays 1.
    ripresadati(3);
    EXPECT_EQ(Righe(m_frontespizio), 1);
}

} // namespace
