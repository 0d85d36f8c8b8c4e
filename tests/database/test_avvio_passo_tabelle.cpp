// The start-up pass on the shipped definitions, the structure check and the
// rebuild of a table, on SQLite and on a real PostgreSQL server.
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

namespace {
// The events the pass raises, as the program's handler receives them.
std::vector<std::pair<uint32_t, int>> Eventi;
int32_t RegistraEventi(uint32_t msg, int32_t w, int32_t, THandleEventParams&) {
    Eventi.emplace_back(msg, w);
    return 0;
}
} // namespace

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
