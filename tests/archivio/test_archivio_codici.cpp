// Replacing, duplicating and deleting a taxpayer code in every table, and the
// element tools, on both engines: what each tool touches and what it must
// leave alone, and that a failure or a refused lock changes nothing.
#include "FixtureArchivio.h"

#include "archivio/LibArchivioCodici.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibLockUtils.h"

namespace {

// Every test starts from freshly created sample tables and collects in m_log the lines a tool
// reports. The log is not emptied between two tools run in the same test.
class CodiciArchivio : public Archivio {
protected:
    void SetUp() override {
        Archivio::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(CreaTabelleProva());
        m_eco.Riga = [this](const QString& r) { m_log << r; };
    }
    // Counts entries equal to the whole line, not lines that contain it.
    int ContaRighe(const QString& riga) const { return int(m_log.count(riga)); }
    QStringList m_log;
    TEcoStrumento m_eco;
};
// Runs each test of this suite once per engine, so an expectation has to hold on both.
INSTANTIATE_TEST_SUITE_P(Motori, CodiciArchivio, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(CodiciArchivio, LaTabellaConKey1NumericaOSenzaKey1NonContaIlCodice) {
    EXPECT_EQ(ContaCodFiscKey1(QStringLiteral("q_elem"), VECCHIO), 2); // any case, not the "_1" row
    EXPECT_EQ(ContaCodFiscKey1(QStringLiteral("q_elem"), VECCHIO.toLower()), 2);
    // The row of q_num does hold 12345, but a numeric key1 is never taken for a code, so the count
    // is 0.
    EXPECT_EQ(ContaCodFiscKey1(QStringLiteral("q_num"), QStringLiteral("12345")), 0);
    EXPECT_EQ(ContaCodFiscKey1(QStringLiteral("q_senza"), VECCHIO), 0);
    QStringList colonne;
    // Text columns from 11 to 20 characters wide qualify: cf_l10 is too narrow, cf_l21 too wide,
    // key2 and ultmoddate are not text. The username column is included because only type and
    // width are looked at, not its meaning.
    for (const TCampoDef& c : ColonneCodiceFiscale(QStringLiteral("q_elem")))
        colonne << c.Nome.toLower();
    EXPECT_EQ(colonne, (QStringList{"key1", "cf_l11", "cf_l20", "username"}));
}

TEST_P(CodiciArchivio, RinominaSostituisceOgniColonnaCandidataEdEsclusivamenteQuelle) {
    EXPECT_EQ(RinominaCodFisc(VECCHIO, NUOVO, m_eco), TEsitoArchivio::Completato);
    // Four rows tell what is replaced. ALTRO keeps its key1 but its cf_l20 becomes the new code;
    // the "_1" row stays whole, since only a value equal to the code matches. In the row with key2
    // 1 the lower case cf_l20 is replaced too, while cf_l10 and cf_l21 keep their old values
    // because of their width.
    EXPECT_EQ(Righe(QStringLiteral("select key1, key2, cf_l10, cf_l11, cf_l20, cf_l21, username from q_elem "
                                   "order by key1, key2")),
              (QStringList{ALTRO + "|1|<null>|<null>|" + NUOVO + "|<null>|mario",
                           VECCHIO + "_1|1|<null>|<null>|" + VECCHIO + "_1|<null>|mario",
                           NUOVO + "|1|RSSMRA80A0|" + NUOVO + "|" + NUOVO + "|" + VECCHIO + "|mario",
                           NUOVO + "|2|<null>|<null>|NESSUNO|<null>|luigi"}));
    // A numeric or missing key1 only keeps a table out of the key1 count: its other code columns
    // are still replaced.
    EXPECT_EQ(Righe(QStringLiteral("select cf from q_num")), QStringList{NUOVO});
    EXPECT_EQ(Righe(QStringLiteral("select codice from q_senza")), QStringList{NUOVO});
    // One line per replaced value.
    EXPECT_EQ(ContaRighe(QStringLiteral("Tabella: q_elem; Campo: key1;")), 2);
    EXPECT_EQ(ContaRighe(QStringLiteral("Tabella: q_elem; Campo: cf_l11;")), 1);
    // Two values: the lower case one in the old code's own row and the one in ALTRO's row.
    EXPECT_EQ(ContaRighe(QStringLiteral("Tabella: q_elem; Campo: cf_l20;")), 2);
    EXPECT_EQ(ContaRighe(QStringLiteral("Tabella: q_num; Campo: cf;")), 1);
    EXPECT_EQ(ContaRighe(QStringLiteral("Tabella: q_senza; Campo: codice;")), 1);
    EXPECT_EQ(m_log.last(), "Operazione completata");
    EXPECT_TRUE(LeggiVociLock().empty()); // both key locks and the table locks given back
}

TEST_P(CodiciArchivio, RinominaRifiutaUnNuovoCodiceGiaPresenteComeKey1InQualsiasiMaiuscola) {
    // The new code is stored in lower case, so the check for an existing key1 has to ignore case
    // to find it.
    EseguiIstruzione(QStringLiteral("insert into q_elem (key1, key2) values (?, 1)"), {NUOVO.toLower()});
    const QStringList prima = Contenuto();
    EXPECT_EQ(RinominaCodFisc(VECCHIO, NUOVO, m_eco), TEsitoArchivio::CodicePresente);
    EXPECT_EQ(Contenuto(), prima);
    // The table concerned is named first, and the closing line then sums up with the code as it
    // was passed in.
    EXPECT_TRUE(m_log.contains("Codice fiscale già presente nella tabella: q_elem"));
    EXPECT_EQ(m_log.last(), "Codice fiscale: " + NUOVO + " già presente in una o più tabella");
}

TEST_P(CodiciArchivio, IlNuovoCodiceConSuffissoONellaKey1NumericaNonLoRendePresente) {
    EseguiIstruzione(QStringLiteral("insert into q_elem (key1, key2) values (?, 1)"), {NUOVO + "_1"});
    EXPECT_EQ(RinominaCodFisc(VECCHIO, NUOVO, m_eco), TEsitoArchivio::Completato);
    // Still exactly one such row: the renamed rows become the plain new code, and the old code's
    // own "_1" row keeps its name.
    EXPECT_EQ(Righe(QStringLiteral("select count(*) from q_elem where key1 = ?"), {NUOVO + "_1"}),
              QStringList{"1"});
}

// Finding nothing is not an error: the three tools end with Completato. The new code is absent as
// well, so the duplication is not stopped by the check for an existing destination.
TEST_P(CodiciArchivio, UnCodiceCheNonEsisteInNessunaTabellaNonToccaNulla) {
    const QStringList prima = Contenuto();
    EXPECT_EQ(RinominaCodFisc(QStringLiteral("ZZZZZZ00Z00"), NUOVO, m_eco), TEsitoArchivio::Completato);
    EXPECT_EQ(DuplicaCodFisc(QStringLiteral("ZZZZZZ00Z00"), NUOVO, m_eco), TEsitoArchivio::Completato);
    EXPECT_EQ(EliminaCodFisc(QStringLiteral("ZZZZZZ00Z00"), m_eco), TEsitoArchivio::Completato);
    EXPECT_EQ(Contenuto(), prima);
}

TEST_P(CodiciArchivio, UnGuastoANetaCorsaLasciaIlDatabaseComEra) {
    // Every tool, against a table that refuses changes: whatever the
    // catalogue's order, the tables done before it are rolled back.
    BloccaModifiche(QStringLiteral("q_senza"));
    // q_elem stays free to change, so its replacements can succeed before a blocked table fails
    // and then have to be undone.
    BloccaModifiche(QStringLiteral("q_num"));
    EseguiIstruzione(QStringLiteral("insert into q_elem (key1, key2) values (?, 1)"), {ALTRO + "X"});
    // Taken after the triggers and the extra row, so the comparison covers only what the tool
    // does.
    const QStringList prima = Contenuto();
    EXPECT_EQ(RinominaCodFisc(VECCHIO, NUOVO, m_eco), TEsitoArchivio::Errore);
    EXPECT_EQ(Contenuto(), prima);
    EXPECT_TRUE(m_log.contains("Operazione annullata: nessuna tabella è stata modificata"));
    EXPECT_FALSE(m_log.contains("Operazione completata"));
    // The engine's error also reaches the user interface as an exception, besides the line in the
    // log.
    EXPECT_GE(Ui().Conta(TTipoRichiesta::Eccezione), 1u);
    // The failure path has to give the locks back too, or the codes would stay held after a run
    // that changed nothing.
    EXPECT_TRUE(LeggiVociLock().empty());
}

TEST_P(CodiciArchivio, DuplicaCopiaLeRigheConLaSolaKey1CambiataEIlGuastoAnnullaTutto) {
    EXPECT_EQ(DuplicaCodFisc(VECCHIO, NUOVO, m_eco), TEsitoArchivio::Completato);
    // key2, ultmoddate, username and the other code columns as they were.
    const QStringList origine =
        Righe(QStringLiteral("select key2, cf_l11, cf_l20, cf_l21, ultmoddate, username from "
                             "q_elem where lower(key1) = lower(?) order by key2"),
              {VECCHIO});
    // Guards the next comparison, which would also pass if both lists were empty.
    EXPECT_EQ(origine.size(), 2);
    EXPECT_EQ(
        Righe(QStringLiteral("select key2, cf_l11, cf_l20, cf_l21, ultmoddate, username from q_elem where "
                             "key1 = ? order by key2"),
              {NUOVO}),
        origine);
    // Four sample rows plus the two copies, one for each case of the old code.
    EXPECT_EQ(Righe(QStringLiteral("select count(*) from q_elem")),
              QStringList{"6"}); // the "_1" row not copied
    // Neither table gains a row: one has a numeric key1, the other none, so there is no key to
    // copy under, although both hold the code in another column.
    EXPECT_EQ(Righe(QStringLiteral("select count(*) from q_num")), QStringList{"1"});
    EXPECT_EQ(Righe(QStringLiteral("select count(*) from q_senza")), QStringList{"1"});
    EXPECT_TRUE(m_log.contains("Tabella: q_elem; Record: 2"));
    // Again onto a destination that now exists: refused, nothing changed.
    const QStringList dopo = Contenuto();
    // The destination differs from the existing key1 only in case, and that is enough to refuse
    // it.
    EXPECT_EQ(DuplicaCodFisc(VECCHIO, NUOVO.toLower(), m_eco), TEsitoArchivio::CodicePresente);
    EXPECT_EQ(Contenuto(), dopo);
    // A failure while copying rolls the copy back.
    BloccaModifiche(QStringLiteral("q_elem"));
    // ALTRO followed by Z is not yet a key1, so the run gets past the check for an existing
    // destination and fails on the blocked insert.
    EXPECT_EQ(DuplicaCodFisc(VECCHIO, ALTRO + "Z", m_eco), TEsitoArchivio::Errore);
    EXPECT_EQ(Contenuto(), dopo);
}

TEST_P(CodiciArchivio, EliminaCancellaOgniKey1UgualeAlCodiceESoloQuelle) {
    EXPECT_EQ(EliminaCodFisc(VECCHIO.toLower(), m_eco), TEsitoArchivio::Completato);
    // Given in lower case, the code removes both of its rows. ALTRO survives although its cf_l20
    // names the deleted code: only key1 decides what is deleted.
    EXPECT_EQ(Righe(QStringLiteral("select key1 from q_elem order by key1")),
              (QStringList{ALTRO, VECCHIO + "_1"}));
    EXPECT_EQ(Righe(QStringLiteral("select count(*) from q_num")), QStringList{"1"});
    EXPECT_EQ(Righe(QStringLiteral("select count(*) from q_senza")), QStringList{"1"});
    EXPECT_TRUE(m_log.contains("Tabella: q_elem elaborata (2)"));
    EXPECT_EQ(m_log.last(), "Operazione completata");
}

TEST_P(CodiciArchivio, EliminaRifiutaIlCodiceVuotoEQuelloConUnBlancoDavantiNonTrovaNulla) {
    // A row with an empty key1 is there to be lost if a blank code were taken as a valid empty
    // key.
    EseguiIstruzione(QStringLiteral("insert into q_elem (key1, key2) values ('', 1)"));
    const QStringList prima = Contenuto();
    EXPECT_EQ(EliminaCodFisc(QStringLiteral("  "), m_eco), TEsitoArchivio::Errore);
    // A leading blank is not trimmed away to reach the real code: the run completes and deletes
    // nothing.
    EXPECT_EQ(EliminaCodFisc(" " + VECCHIO, m_eco), TEsitoArchivio::Completato);
    EXPECT_EQ(Contenuto(), prima);
}

TEST_P(CodiciArchivio, CercaElencaLeTabelleConIlNumeroDiRighe) {
    EXPECT_TRUE(CercaCodFisc(VECCHIO, m_eco));
    // q_num and q_senza hold the code too, but not in a text key1, so they are not listed.
    EXPECT_EQ(m_log, QStringList{"Tabella: q_elem (2)"});
    m_log.clear();
    // The first six characters match nothing, because the search compares the whole key1 and not
    // its beginning.
    EXPECT_FALSE(CercaCodFisc(VECCHIO.left(6), m_eco));
    EXPECT_TRUE(m_log.isEmpty());
}

TEST_P(CodiciArchivio, UnaSecondaPostazioneCheTieneUnCodiceFermaLaCorsaSenzaModifiche) {
    auto altra = AltraPostazione();
    ASSERT_EQ(altra->Start(QStringLiteral("key"), NUOVO), LOCK_PRESO);
    // Called before the tools, which would otherwise wait for the other workstation with nobody to
    // close the window.
    RinunciaAlleAttese();
    const QStringList prima = Contenuto();
    // Holding the new code is enough to stop a rename, even though the old one is free.
    EXPECT_EQ(RinominaCodFisc(VECCHIO, NUOVO, m_eco), TEsitoArchivio::LockRifiutato);
    EXPECT_EQ(Contenuto(), prima);
    EXPECT_EQ(Attese(), 1);
    // The old code is the other one held: a duplication from it waits too.
    ASSERT_TRUE(altra->End(QStringLiteral("key"), NUOVO));
    ASSERT_EQ(altra->Start(QStringLiteral("key"), VECCHIO), LOCK_PRESO);
    EXPECT_EQ(DuplicaCodFisc(VECCHIO, NUOVO, m_eco), TEsitoArchivio::LockRifiutato);
    EXPECT_EQ(EliminaCodFisc(VECCHIO, m_eco), TEsitoArchivio::LockRifiutato);
    EXPECT_EQ(Contenuto(), prima);
    // The count runs on through the test: one wait for the rename, then one each for the
    // duplication and the deletion.
    EXPECT_EQ(Attese(), 3);
}

// Elements of one taxpayer in q_elem: rows ALTRO with key2 from the table.
class ElementiArchivio : public CodiciArchivio {
protected:
    // Clears ALTRO's rows first, including the sample one, so that only the given numbers remain.
    // Each number is also used as a day of January, so it has to lie between 1 and 31. The text E3
    // keeps a row's original number after key2 has changed.
    void Elementi(const QList<int>& numeri) {
        EseguiIstruzione(QStringLiteral("delete from q_elem where key1 = ?"), {ALTRO});
        for (int k : numeri)
            EseguiIstruzione(
                QStringLiteral("insert into q_elem (key1, key2, cf_l20, ultmoddate) values (?, ?, ?, ?)"),
                {ALTRO, k, QStringLiteral("E%1").arg(k), QDate(2024, 1, k)});
    }
    // Reads as new number and origin: 2|E3 is the row created as 3 and now numbered 2.
    QStringList Stato() {
        return Righe(QStringLiteral("select key2, cf_l20 from q_elem where key1 = ? order by key2"), {ALTRO});
    }
};
// A derived fixture is a suite of its own for GoogleTest, so it needs its own list of engines; the
// tests of the base suite are not run again here.
INSTANTIATE_TEST_SUITE_P(Motori, ElementiArchivio, ::testing::Values("SQLITE", "POSTGRESQL"),
                         NomeMotoreProva);

TEST_P(ElementiArchivio, UnoTreQuattroDiventanoUnoDueTre) {
    Elementi({1, 3, 4});
    EXPECT_TRUE(RinumeraElementi(QStringLiteral("q_elem"), ALTRO));
    // The gap at 2 is closed by moving 3 to 2 and 4 to 3, and the order of the rows is kept.
    EXPECT_EQ(Stato(), (QStringList{"1|E1", "2|E3", "3|E4"}));
    EXPECT_TRUE(LeggiVociLock().empty());
}

TEST_P(ElementiArchivio, EliminandoDueETreDiQuattroRestanoUnoEDue) {
    Elementi({1, 2, 3, 4});
    QList<int> eliminati;
    // Deletion also renumbers what is left, so the row created as 4 becomes number 2. The numbers
    // really deleted come back through the last argument, which may be omitted.
    EXPECT_TRUE(EliminaElementi(QStringLiteral("q_elem"), ALTRO, {2, 3}, &eliminati));
    EXPECT_EQ(eliminati, (QList<int>{2, 3}));
    EXPECT_EQ(Stato(), (QStringList{"1|E1", "2|E4"}));
}

TEST_P(ElementiArchivio, UnGuastoNellEliminazioneLasciaGliElementiComErano) {
    Elementi({1, 2, 3, 4});
    BloccaModifiche(QStringLiteral("q_elem"));
    const QStringList prima = Stato();
    // The result is false and no element is lost or renumbered, as the next comparison shows.
    EXPECT_FALSE(EliminaElementi(QStringLiteral("q_elem"), ALTRO, {2, 3}));
    EXPECT_EQ(Stato(), prima);
}

TEST_P(ElementiArchivio, ConLaChiaveTenutaAltroveNonSiToccaNulla) {
    Elementi({1, 3, 4});
    auto altra = AltraPostazione();
    // The lock is on the taxpayer's code, not on a single element, so it stops both the
    // renumbering and the deletion.
    ASSERT_EQ(altra->Start(QStringLiteral("key"), ALTRO), LOCK_PRESO);
    RinunciaAlleAttese();
    EXPECT_FALSE(RinumeraElementi(QStringLiteral("q_elem"), ALTRO));
    EXPECT_FALSE(EliminaElementi(QStringLiteral("q_elem"), ALTRO, {3}));
    EXPECT_EQ(Stato(), (QStringList{"1|E1", "3|E3", "4|E4"}));
}

TEST_P(ElementiArchivio, LUltimaModificaELaPiuRecenteDelleRighe) {
    Elementi({1, 3, 4});
    // The rows carry 1, 3 and 4 January, and the latest date wins.
    EXPECT_EQ(UltimaModificaElementi(QStringLiteral("q_elem"), ALTRO).date(), QDate(2024, 1, 4));
    EXPECT_FALSE(UltimaModificaElementi(QStringLiteral("q_elem"), QStringLiteral("NESSUNO")).isValid());
    // q_num has no ultmoddate column and its key1 is numeric: the answer is an invalid date, as
    // for a code without rows.
    EXPECT_FALSE(UltimaModificaElementi(QStringLiteral("q_num"), ALTRO).isValid());
}

} // namespace
