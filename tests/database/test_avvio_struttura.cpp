// Column defaults, indexes, the in-place rewrite of a table and the
// replacement of a table's whole content, on SQLite and on a real PostgreSQL
// server.

#include "FixtureAvvio.h"

#include "database/LibDBLockTabelle.h"
#include "database/LibDBSistema.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBVincoli.h"
#include "database/LibTraceLog.h"
#include "database/LibTrasco.h"
#include "framework/LibPrgConf.h"

#include <QDir>
#include <QProcess>

namespace {

// Checks, with each test run once per engine, that defaults, indexes and table content are
// repaired or replaced without losing rows. The helpers prepare a table the program did not
// create, make the engine refuse one row, and read the result back as plain strings, so one
// expected value serves both SQLite and PostgreSQL. A test first damages or fills a table, then
// calls the routine, then compares rows, defaults, index and leftover copies with the state
// before.
class DBStruttura : public DBAvvio {
protected:
    // A table made without the program's defaults, as an import or an
    // older release leaves it: one text column with another default.
    void TabellaSenzaDefault(const QString& nome) {
        // Only nome starts with a default, so Vincoli() gives 1 here. After a repair it gives 3,
        // for key1, nome and importo, since a date column gets none.
        Esegui(QStringLiteral("create table ") + nome +
               QStringLiteral(" (key1 varchar(16), nome varchar(30) default 'X', importo decimal(15,5), "
                              "data date)"));
        // CF3 goes in last and CF2 has no date, so a rewrite has to cope with a null as well as
        // with a refusal after two good rows.
        for (const char* riga : {"('CF1', 'Rossi', 1.5, '2025-01-31')", "('CF2', 'Bianchi', 2, null)",
                                 "('CF3', 'Verdi', 3.25, '2024-12-01')"})
            Esegui(QStringLiteral("insert into ") + nome +
                   QStringLiteral(" (key1, nome, importo, data) values ") + QString::fromLatin1(riga));
    }
    // The engine refuses, from now on, every row whose key1 is CF3.
    void RifiutaCF3(const QString& nome) {
        // PostgreSQL triggers call a function, which has to exist first; SQLite takes the body
        // inside the trigger. The names are fixed and created without a replace clause, so call
        // this at most once per database.
        if (IsPostgres()) {
            Esegui(
                QStringLiteral("create function rifiuta_cf3() returns trigger language plpgsql as $$ begin "
                               "if new.key1 = 'CF3' then raise exception 'riga rifiutata'; end if; "
                               "return new; end $$"));
            Esegui(QStringLiteral("create trigger rifiuta_cf3 before insert on ") + nome +
                   QStringLiteral(" for each row execute function rifiuta_cf3()"));
        } else {
            Esegui(QStringLiteral("create trigger rifiuta_cf3 before insert on ") + nome +
                   QStringLiteral(" when new.key1 = 'CF3' begin select raise(abort, 'riga rifiutata'); end"));
        }
    }
    QStringList Righe(const QString& nome) {
        // The order by makes the list comparable as a whole, for example "CF1=Rossi" first. A null
        // nome would make the whole joined text null on both engines.
        return Colonna(QStringLiteral("select key1 || '=' || nome from ") + nome +
                       QStringLiteral(" order by key1"));
    }
    int Vincoli(const QString& nome) {
        // Starting from -1 keeps a count that was never filled in from passing for "no defaults".
        // The check below is an EXPECT because ASSERT cannot be used in a function that returns a
        // value.
        int n = -1;
        EXPECT_TRUE(GetNumeroVincoliTabella(nome, n));
        return n;
    }
    QStringList Copie() {
        QStringList l;
        // These name patterns mark the working copies; an empty result means a rewrite or
        // replacement has cleaned up after itself.
        const auto tabelle = GetListaTabelle(QString(), true);
        for (const QString& t : *tabelle)
            if (t.contains(QStringLiteral("_bck_")) || t.startsWith(QStringLiteral("imp_")) ||
                t.contains(QStringLiteral("_vnc_")))
                l << t;
        return l;
    }
    void Trace() {
        // Needed before any test that reads the trace log, where the date of the last replacement
        // is recorded. A failed ASSERT in here ends only this helper, not the calling test.
        Definizione(ID_RES_TRACE, QStringLiteral("tbl_trace"),
                    {QStringLiteral("key1=A100"), QStringLiteral("descriz=M")});
        ASSERT_TRUE(CreaTabellaDiPartenza(ID_RES_TRACE, false, {}, 0));
    }
};
INSTANTIATE_TEST_SUITE_P(Motori, DBStruttura, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

} // namespace

// ---------------------------------------------------------------------------
// Indexes

TEST_P(DBStruttura, UnIndiceMancanteVieneTrovatoERicostruito) {
    Definizione(20, QStringLiteral("quadro_i"),
                {QStringLiteral("key1=A16"), QStringLiteral("key2=S"), QStringLiteral("importo=N")});
    ASSERT_TRUE(CreaTabellaDiPartenza(20, false, {}, 0));
    // This table has no definition, so its index has to be worked out without one, unlike that of
    // quadro_i.
    Esegui(QStringLiteral("create table libera (key1 varchar(16), importo decimal(15,5))"));
    Esegui(QStringLiteral("insert into libera (key1, importo) values ('CF1', 1)"));
    // Both tables must really be without an index before the check, otherwise the EXPECTs after
    // VerificaIndici() would prove nothing.
    ASSERT_TRUE(EliminaIndice(QStringLiteral("quadro_i")));
    ASSERT_FALSE(EsisteIndice(QStringLiteral("quadro_i")));
    ASSERT_FALSE(EsisteIndice(QStringLiteral("libera")));

    EXPECT_TRUE(VerificaIndici());
    EXPECT_TRUE(EsisteIndice(QStringLiteral("quadro_i")));
    EXPECT_TRUE(EsisteIndice(QStringLiteral("libera")));
    // The definition's rule: key1 and key2, so two rows of one taxpayer fit.
    Esegui(QStringLiteral("insert into quadro_i (key1, key2) values ('CF1', 1)"));
    Esegui(QStringLiteral("insert into quadro_i (key1, key2) values ('CF1', 2)"));
    EXPECT_TRUE(RebuildIndici());
    EXPECT_TRUE(EsisteIndice(QStringLiteral("quadro_i")));
    EXPECT_EQ(m_ui->Port().FinestreAperte, 0);
    // Both rows, (CF1, 1) and (CF1, 2), are still there after the rebuild; a unique index on key1
    // alone could not have held them.
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from quadro_i")), QStringList{QStringLiteral("2")});
}

// ---------------------------------------------------------------------------
// Column defaults

TEST_P(DBStruttura, UnDefaultCambiatoOMancanteVieneRimessoAPostoTenendoLeRighe) {
    TabellaSenzaDefault(QStringLiteral("quadro_v"));
    // A table made from its definition acts as the control: it already conforms, with 2 defaults
    // for 2 columns, and must not appear in the list of rebuilt tables.
    Definizione(21, QStringLiteral("quadro_d"), {QStringLiteral("key1=A16"), QStringLiteral("valore=E")});
    ASSERT_TRUE(CreaTabellaDiPartenza(21, false, {}, 0));
    EXPECT_TRUE(VincoliTabellaConformi(QStringLiteral("quadro_d")));
    EXPECT_EQ(Vincoli(QStringLiteral("quadro_d")), 2);
    EXPECT_FALSE(VincoliTabellaConformi(QStringLiteral("quadro_v")));
    EXPECT_EQ(Vincoli(QStringLiteral("quadro_v")), 1);
    // The index is made before the repair so that the test can see that the rewritten table still
    // has one.
    ASSERT_TRUE(CreaIndice(QStringLiteral("quadro_v")));
    const size_t prima = Messaggi();

    VerificaVincoliTabelle();

    EXPECT_TRUE(VincoliTabellaConformi(QStringLiteral("quadro_v")));
    EXPECT_EQ(Vincoli(QStringLiteral("quadro_v")), 3); // the date keeps none
    EXPECT_EQ(Righe(QStringLiteral("quadro_v")),
              (QStringList{QStringLiteral("CF1=Rossi"), QStringLiteral("CF2=Bianchi"),
                           QStringLiteral("CF3=Verdi")}));
    // Values come back without the padding zeros of decimal(15,5): 1.5 and not 1.50000, the same
    // on both engines.
    EXPECT_EQ(Colonna(QStringLiteral("select importo from quadro_v order by key1")),
              (QStringList{QStringLiteral("1.5"), QStringLiteral("2"), QStringLiteral("3.25")}));
    // Stored as 2025-01-31 and read back as day/month/year, which shows that the date survived the
    // rewrite as a date.
    EXPECT_EQ(Colonna(QStringLiteral("select data from quadro_v where key1 = 'CF1'")),
              QStringList{QStringLiteral("31/01/2025")});
    EXPECT_TRUE(EsisteIndice(QStringLiteral("quadro_v")));
    // A row written with its key only now gets the kinds' defaults.
    Esegui(QStringLiteral("insert into quadro_v (key1) values ('CF4')"));
    // The old default 'X' is gone. A null QString equals an empty one, so this comparison does not
    // tell an empty text from a null.
    EXPECT_EQ(Colonna(QStringLiteral("select nome from quadro_v where key1 = 'CF4'")),
              QStringList{QString()});
    EXPECT_EQ(Colonna(QStringLiteral("select importo from quadro_v where key1 = 'CF4'")),
              QStringList{QStringLiteral("0")});
    // Only the table that needed it is listed, and no copy is left behind.
    ASSERT_EQ(Messaggi(), prima + 1);
    const TRichiestaUi& lista = m_ui->Port().Richieste.back().Richiesta;
    EXPECT_EQ(lista.Tipo, TTipoRichiesta::Dettaglio);
    EXPECT_EQ(lista.Heading, QStringLiteral("Attenzione"));
    EXPECT_EQ(lista.Righe,
              (QStringList{QStringLiteral("Lista tabelle ristrutturate"), QStringLiteral("quadro_v")}));
    EXPECT_EQ(Copie(), QStringList());
    EXPECT_EQ(m_ui->Port().FinestreAperte, 0);

    // A second pass finds nothing to do.
    VerificaVincoliTabelle();
    EXPECT_EQ(Messaggi(), prima + 1);

    // Removing and giving back.
    EXPECT_TRUE(EliminaVincoliTabella(QStringLiteral("quadro_v")));
    // Removing the defaults leaves none, and a second removal returns false because there is
    // nothing left to remove.
    EXPECT_EQ(Vincoli(QStringLiteral("quadro_v")), 0);
    EXPECT_FALSE(EliminaVincoliTabella(QStringLiteral("quadro_v")));
    EXPECT_TRUE(CreaVincoliTabella(QStringLiteral("quadro_v")));
    EXPECT_TRUE(VincoliTabellaConformi(QStringLiteral("quadro_v")));
    // The three original rows plus CF4, added above: neither removing nor giving back the defaults
    // may touch the rows.
    EXPECT_EQ(Righe(QStringLiteral("quadro_v")).size(), 4);
    int n = -1;
    EXPECT_FALSE(GetNumeroVincoliTabella(QStringLiteral("non_ce"), n));
    // For a table that does not exist the call fails and also sets the count to 0, overwriting the
    // -1.
    EXPECT_EQ(n, 0);
}

TEST_P(DBStruttura, UnaRiscritturaCheFallisceAMetaNonLasciaUnaTabellaDimezzata) {
    TabellaSenzaDefault(QStringLiteral("quadro_r"));
    // The trigger has to come after the rows are loaded, or CF3 could not have been inserted in
    // the first place.
    RifiutaCF3(QStringLiteral("quadro_r"));
    // CF1 and CF2 go back in, CF3 is refused: the table must keep all three.
    EXPECT_FALSE(RistrutturaVincoliTabella(QStringLiteral("quadro_r")));
    EXPECT_EQ(Righe(QStringLiteral("quadro_r")),
              (QStringList{QStringLiteral("CF1=Rossi"), QStringLiteral("CF2=Bianchi"),
                           QStringLiteral("CF3=Verdi")}));
    // Level 0 means that the failed rewrite closed every transaction it opened; one left open
    // would swallow the work that follows.
    EXPECT_EQ(UniDB->LivelloTransazione(), 0);
    bool avviso = false;
    // All requests are searched, since the warning need not be the last one shown.
    for (const auto& r : m_ui->Port().Richieste)
        avviso = avviso || r.Richiesta.Testo.contains(
                               QStringLiteral("Impossibile ristrutturare vincoli tabella: quadro_r"));
    EXPECT_TRUE(avviso);
    // The copy stays for inspection, whole.
    const QStringList copie = Copie();
    // Stops the test here if there is no copy, because copie.first() needs a non-empty list.
    ASSERT_EQ(copie.size(), 1);
    EXPECT_TRUE(copie.first().startsWith(QStringLiteral("quadro_r_bck_")));
    // The prefix has 13 characters and the suffix 17, so the whole name is 30 long.
    EXPECT_EQ(copie.first().size(), QStringLiteral("quadro_r_bck_").size() + 17);
    EXPECT_EQ(Righe(copie.first()).size(), 3);
    // The lock manager is on again and the table lock released.
    EXPECT_TRUE(LockNomeTabella(QStringLiteral("quadro_r"), QStringLiteral("test"), false));
    // Gives back the lock taken just above as a probe, so that it does not stay held.
    EXPECT_TRUE(UnlockNomeTabella(QStringLiteral("quadro_r")));

    // Without the refusal the same rewrite goes through and drops its copy.
    TabellaSenzaDefault(QStringLiteral("quadro_s"));
    EXPECT_TRUE(RistrutturaVincoliTabella(QStringLiteral("quadro_s")));
    EXPECT_EQ(Righe(QStringLiteral("quadro_s")).size(), 3);
    // The list is unchanged: the copy of quadro_r is still there and quadro_s has left none.
    EXPECT_EQ(Copie(), copie);
}

// ---------------------------------------------------------------------------
// Whole-table replacement

TEST_P(DBStruttura, UnaSostituzioneIlCuiCaricamentoFallisceLasciaLaVecchiaTabellaIntera) {
    Trace();
    Definizione(30, QStringLiteral("quadro_u"), {QStringLiteral("key1=A16"), QStringLiteral("nome=A10")});
    ASSERT_TRUE(CreaTabellaDiPartenza(30, false, {}, 0));
    for (const char* riga : {"('V1', 'Vecchio1')", "('V2', 'Vecchio2')", "('V3', 'Vecchio3')"})
        Esegui(QStringLiteral("insert into quadro_u (key1, nome) values ") + QString::fromLatin1(riga));
    // nome is wider here (40) than in quadro_u (10), so the new content can hold a value that the
    // target cannot take.
    Esegui(QStringLiteral("create table nuovi (key1 varchar(16), nome varchar(40))"));
    const QStringList vecchie{QStringLiteral("V1=Vecchio1"), QStringLiteral("V2=Vecchio2"),
                              QStringLiteral("V3=Vecchio3")};
    const QString chiave = QStringLiteral("ImportaDati_quadro_u");

    struct TCaso {
        const char* Descrizione;
        QStringList Righe; // rows of the new content
        bool Rifiuta;      // the engine refuses CF3
    };
    // "Un nome troppo lungo" has 20 characters against the 10 allowed. SQLite does not enforce
    // varchar lengths by itself, yet the replacement is expected to fail there too. In the second
    // case CF1 and CF2 are accepted before CF3 is refused, so the old rows must come back after a
    // partial load.
    const TCaso casi[] = {
        {"un valore troppo lungo per la colonna",
         {"('N1', 'Breve')", "('N2', 'Un nome troppo lungo')"},
         false},
        {"una riga rifiutata dopo due scritte", {"('CF1', 'Uno')", "('CF2', 'Due')", "('CF3', 'Tre')"}, true},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Descrizione);
        // Without this the overlong row of the first case would still be there and make the second
        // fail for the wrong reason.
        Esegui(QStringLiteral("delete from nuovi"));
        for (const QString& r : c.Righe)
            Esegui(QStringLiteral("insert into nuovi (key1, nome) values ") + r);
        // Only one case may set Rifiuta, as the trigger can be created just once.
        if (c.Rifiuta) RifiutaCF3(QStringLiteral("quadro_u"));
        TUniQuery* q = UniDB->EseguiQuery(QStringLiteral("select * from nuovi"), false, QString(), true);
        ASSERT_NE(q, nullptr);
        EXPECT_FALSE(AggiornaTabella(QStringLiteral("quadro_u"), q, QStringLiteral("20250301"), {}));
        // The query belongs to the caller: AggiornaTabella() reads from it but leaves it open, on
        // failure as on success.
        UniDB->ChiudiDataSet(q);
        EXPECT_EQ(Righe(QStringLiteral("quadro_u")), vecchie);
        EXPECT_TRUE(EsisteIndice(QStringLiteral("quadro_u")));
        EXPECT_EQ(UniDB->LivelloTransazione(), 0);
        // Not recorded: the same content is offered again next time.
        EXPECT_EQ(LeggiTraceLog(chiave), QString());
    }
    // The copies made before each attempt stay for inspection.
    EXPECT_EQ(Copie().size(), 2);
}

TEST_P(DBStruttura, UnaSostituzioneRiuscitaSiRegistraENonSiRipeteConLaStessaData) {
    Trace();
    Definizione(31, QStringLiteral("quadro_w"), {QStringLiteral("key1=A16"), QStringLiteral("nome=A20")});
    ASSERT_TRUE(CreaTabellaDiPartenza(31, false, {}, 0));
    Esegui(QStringLiteral("insert into quadro_w (key1, nome) values ('V1', 'Vecchio')"));
    Esegui(QStringLiteral("create table nuovi (key1 varchar(16), nome varchar(20))"));
    Esegui(QStringLiteral("insert into nuovi (key1, nome) values ('N1', 'Nuovo1')"));
    Esegui(QStringLiteral("insert into nuovi (key1, nome) values ('N2', 'Nuovo2')"));
    Esegui(QStringLiteral("create table libera (key1 varchar(16), nome varchar(20))"));
    Esegui(QStringLiteral("insert into libera (key1, nome) values ('V1', 'Vecchio')"));
    const QStringList nuove{QStringLiteral("N1=Nuovo1"), QStringLiteral("N2=Nuovo2")};

    // A table with a definition, one without, and one that does not exist yet.
    for (const char* nome : {"quadro_w", "libera", "assente"}) {
        SCOPED_TRACE(nome);
        const QString tabella = QString::fromLatin1(nome);
        // One open query serves all four calls below, so the last one must still yield N1 and N2
        // after the first has already used it.
        TUniQuery* q = UniDB->EseguiQuery(QStringLiteral("select * from nuovi"), false, QString(), true);
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(AggiornaTabella(tabella, q, QStringLiteral("20250301"), {}));
        EXPECT_EQ(Righe(tabella), nuove);
        EXPECT_TRUE(EsisteIndice(tabella));
        EXPECT_EQ(LeggiTraceLog(QStringLiteral("ImportaDati_") + tabella), QStringLiteral("20250301"));
        // The same date again: nothing is replaced.
        Esegui(QStringLiteral("insert into ") + tabella +
               QStringLiteral(" (key1, nome) values ('Z9', 'Mio')"));
        // True here means that the table is up to date, not that it was written. The added row Z9
        // is the witness: 3 rows mean that nothing was replaced.
        EXPECT_TRUE(AggiornaTabella(tabella, q, QStringLiteral("20250301"), {}));
        EXPECT_EQ(Righe(tabella).size(), 3);
        // A date earlier than the recorded 20250301 is skipped in the same way.
        EXPECT_TRUE(AggiornaTabella(tabella, q, QStringLiteral("20250201"), {}));
        EXPECT_EQ(Righe(tabella).size(), 3);
        // A newer one replaces it again.
        EXPECT_TRUE(AggiornaTabella(tabella, q, QStringLiteral("20250302"), {}));
        // Z9 has gone, so 20250302 replaced the whole content rather than adding to it.
        EXPECT_EQ(Righe(tabella), nuove);
        UniDB->ChiudiDataSet(q);
    }
    EXPECT_EQ(Copie(), QStringList());
    // Without a query the call fails, even though the date is newer than the recorded one.
    EXPECT_FALSE(AggiornaTabella(QStringLiteral("quadro_w"), nullptr, QStringLiteral("20260101"), {}));
}

// ---------------------------------------------------------------------------
// The shared registry taken from the older installation's dBASE file

TEST_P(DBStruttura, LAnagraficaUnicaRipresaUnaVoltaDalFileDellaVecchiaInstallazione) {
    Trace();
    Definizione(0, QStringLiteral("anagrafica"),
                {QStringLiteral("key1=A16"), QStringLiteral("cogn_rag_s=A40")});
    ASSERT_TRUE(CreaTabellaDiPartenza(0, false, {}, 0));
    QTemporaryDir vecchia;
    // QTemporaryDir::path() has no trailing slash, so it is added here. The folder is deleted when
    // vecchia goes out of scope, so vecchia has to live until the end of the test.
    PrgConf.OldDirs.Dati = vecchia.path() + u'/';
    // Nothing to read: nothing done.
    EXPECT_FALSE(AggiornaAnagraficaUnica());
    // The older installation's file, written by an independent tool.
    QProcess p;
    // With -c the first extra argument arrives as sys.argv[1], here the path of the file to
    // create. The machine needs Python 3 with the dbf module.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import dbf, sys\n"
                            "t = dbf.Table(sys.argv[1], 'key1 C(16); cogn_rag_s C(40)', codepage='cp1252')\n"
                            "t.open(dbf.READ_WRITE)\n"
                            "t.append(('RSSMRA80A01H501U', 'Rossi Mario'))\n"
                            "t.append(('BNCNNA85B41F205X', 'Bianchi Anna Perù'))\n"
                            "t.close()\n"),
             vecchia.path() + QStringLiteral("/au-2008.dbf")});
    // Also false when the interpreter cannot be started, so a missing Python stops the test here;
    // a missing module shows up in the exit code.
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(AggiornaAnagraficaUnica());
    const QString righe = QStringLiteral("select key1 || '=' || cogn_rag_s from anagrafica order by key1");
    // The ù is a single byte in cp1252, so this row proves the conversion. dBASE pads text fields
    // with blanks, and the 40-character names are expected back without them.
    EXPECT_EQ(Colonna(righe), (QStringList{QStringLiteral("BNCNNA85B41F205X=Bianchi Anna Perù"),
                                           QStringLiteral("RSSMRA80A01H501U=Rossi Mario")}));
    // Once only: a registry with rows is left alone.
    Esegui(QStringLiteral("delete from anagrafica where key1 = 'RSSMRA80A01H501U'"));
    // One row is left, so the registry is not empty and the deleted Rossi is not brought back from
    // the file.
    EXPECT_FALSE(AggiornaAnagraficaUnica());
    EXPECT_EQ(Colonna(righe).size(), 1);
}

// A stored file's name, whatever a restored database holds, joins a folder
// only as the one name routine leaves it: one it would change is refused,
// and nothing is written under another name or beside the folder.
TEST_P(DBAvvio, UnFileMemorizzatoConUnNomeOstileNonSiScrive) {
    ASSERT_TRUE(AggiornaTabelleDiSistema());
    const QString cartella = m_cartella.path() + QStringLiteral("/uscita/");
    ASSERT_TRUE(QDir().mkpath(cartella));
    for (const QString& nome :
         {QStringLiteral("-opzione.res"), QStringLiteral(".nascosto.res"), QStringLiteral("riga\nnuova.res"),
          QStringLiteral("con.res"), QStringLiteral("a..b.res")}) {
        SCOPED_TRACE(nome.toStdString());
        // Storing accepts such a name; the refusal comes only when the file is to be written to
        // disk.
        ASSERT_TRUE(AggiornaFileTabella(TBL_FILE_RES, nome, "dati", QStringLiteral("20261217120000")));
        // Counted after the storing, so that the + 2 below covers just the two refused writes, one
        // with a folder and one without.
        const size_t eccezioni = m_ui->Port().Conta(TTipoRichiesta::Eccezione);
        EXPECT_FALSE(FileTabellaToFile(nome, cartella));
        EXPECT_FALSE(FileTabellaToFile(nome, QString()));
        EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Eccezione), eccezioni + 2);
    }
    // Hidden is needed to see a name such as .nascosto.res, and NoDotAndDotDot because the "." and
    // ".." entries would keep the list from ever being empty.
    EXPECT_TRUE(QDir(cartella).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}
