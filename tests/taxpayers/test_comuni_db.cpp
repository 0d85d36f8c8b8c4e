// The shipped municipalities written into the database on both engines, and
// the look-ups of the registry services over them.

#include "FixtureAnagrafica.h"
#include "SorgenteComuni.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTabellaParallela.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBTransazioni.h"
#include "support/DatabaseProva.h"
#include "taxpayers/LibComuni.h"
#include "taxpayers/LibFirmeTabelle.h"
#include "taxpayers/LibTabelleGenerali.h"

#include <QSet>

#include <map>

using AUComuni = AU;

namespace {

const QString kColonneComuni =
    QStringLiteral("key1, prov, cap, comune, cocre, zonepostal, codistat, datainizioval, datafineval, stato");

// Every row of the table, every value as text (a date in its ISO form, a null
// apart from an empty text), sorted: two tables with the same rows give the
// same list whatever order the engine keeps them in.
QStringList RigheComeTesto(const QString& tabella) {
    QStringList righe;
    for (const QVariantList& r :
         SelezionaRighe(QStringLiteral("select ") + kColonneComuni + QStringLiteral(" from ") + tabella)) {
        QStringList valori;
        for (const QVariant& v : r) {
            if (!v.isValid() || v.isNull())
                valori << QStringLiteral("<null>");
            else if (v.typeId() == QMetaType::QDate)
                valori << v.toDate().toString(Qt::ISODate);
            else if (v.typeId() == QMetaType::QDateTime)
                valori << v.toDateTime().date().toString(Qt::ISODate);
            else
                valori << v.toString();
        }
        righe << valori.join(u'|');
    }
    righe.sort();
    return righe;
}

// The rows as the installer wrote them one statement a row, into a table of
// the same columns: the reference the installed table must equal.
// The columns of the municipalities' table, as the installer makes it.
TListaCampiDef CampiComuni() {
    TListaCampiDef campi;
    for (const auto& [nome, tipo, lunghezza] :
         std::initializer_list<std::tuple<const char*, TTipoCampo, int>>{{"key1", tcText, 4},
                                                                         {"prov", tcText, 2},
                                                                         {"cap", tcText, 5},
                                                                         {"comune", tcText, 60},
                                                                         {"cocre", tcText, 2},
                                                                         {"zonepostal", tcText, 1},
                                                                         {"codistat", tcText, 6},
                                                                         {"datainizioval", tcDate, 0},
                                                                         {"datafineval", tcDate, 0},
                                                                         {"stato", tcText, 1}})
        AggiungiCampoListaCampi(campi, QString::fromLatin1(nome), tipo, lunghezza);
    return campi;
}

void ScriviRigaPerRiga(const QString& tabella) {
    ASSERT_TRUE(CreaTabella(tabella, CampiComuni()));
    TTransazione t;
    ASSERT_TRUE(t.Aperta());
    const QString sql = QStringLiteral("insert into ") + tabella + QStringLiteral(" (") + kColonneComuni +
                        QStringLiteral(") values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QVariant nessunaData{QMetaType(QMetaType::QDate)};
    for (const TComune& r : TTabellaComuni::Spedita().Righe())
        UniDB->EseguiPreparata(sql, {r.CodiceCatastale, r.Provincia, QString(), r.Denominazione, QString(),
                                     QString(), r.CodiceIstat,
                                     r.Inizio.isValid() ? QVariant(r.Inizio) : nessunaData,
                                     r.Fine.isValid() ? QVariant(r.Fine) : nessunaData,
                                     r.Attivo ? QStringLiteral("A") : QStringLiteral("C")});
    ASSERT_TRUE(t.Consolida());
}

} // namespace

TEST_P(AUComuni, LeRigheInstallateSonoQuelleRigaPerRigaEQuelleDellAltroMotore) {
    // The first start's path: the table missing from the database.
    ASSERT_TRUE(EliminaTabella(NomeTabellaComuni));
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    const QStringList installate = RigheComeTesto(NomeTabellaComuni);
    ASSERT_EQ(installate.size(), qsizetype(TTabellaComuni::Spedita().Righe().size()));
    ASSERT_NO_FATAL_FAILURE(ScriviRigaPerRiga(QStringLiteral("comuni_riferimento")));
    EXPECT_EQ(installate, RigheComeTesto(QStringLiteral("comuni_riferimento")));

    // The same first start on the other engine stores the same rows.
    ChiudiSessione();
    ASSERT_NO_FATAL_FAILURE(
        ApriDatabaseDiProva(!IsPostgres(), m_cartella, QStringLiteral("comuni_altro_motore"), m_params));
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    const QStringList altroMotore = RigheComeTesto(NomeTabellaComuni);
    ASSERT_EQ(altroMotore.size(), installate.size());
    for (qsizetype i = 0; i < installate.size(); ++i)
        ASSERT_EQ(altroMotore[i], installate[i]) << "riga " << i;
}

// The shipped tables are made in one transaction each, the key's index after
// the rows inside it, in a few messages to a server: the database they leave
// is the one the earlier road left, step by step (the table with its key
// index, the index dropped, the rows, the signature, the commit, the index
// made again): the same columns with their types and defaults, the same
// indexes with their statements, the same rows and signatures.
TEST_P(AUComuni, LeTabelleSpediteFatteInUnaTransazioneSonoQuelleDellaStradaDiPrima) {
    const auto stradaDiPrima = [](const QString& nome, const TListaCampiDef& campi,
                                  const QList<QVariantList>& righe, const QString& firma) {
        TTransazione t;
        ASSERT_TRUE(t.Aperta());
        ASSERT_TRUE(CreaTabella(nome, campi));
        ASSERT_TRUE(EliminaIndice(nome));
        InserisciRighe(nome, campi, righe);
        RegistraFirmaTabella(nome, firma);
        ASSERT_TRUE(t.Consolida());
        ASSERT_TRUE(CreaIndice(nome));
    };
    const std::vector<TTabellaGeneraleSpedita>& spedite = TabelleGeneraliSpedite();
    ASSERT_GE(spedite.size(), 6u);
    for (const TTabellaGeneraleSpedita& t : spedite) {
        SCOPED_TRACE(t.Nome.toStdString());
        if (EsisteTabella(t.Nome, false)) {
            ASSERT_TRUE(EliminaTabella(t.Nome));
        }
        ASSERT_TRUE(InstallaTabellaGenerale(t));
        const QStringList insieme = DescrizioneTabella(t.Nome);
        EXPECT_EQ(FirmaTabellaInstallata(t.Nome), t.Firma);
        EXPECT_TRUE(insieme.contains(QStringLiteral("righe ") + QString::number(t.Righe.size())));
        ASSERT_TRUE(EliminaTabella(t.Nome));
        ASSERT_NO_FATAL_FAILURE(
            stradaDiPrima(t.Nome, t.Campi, QList<QVariantList>(t.Righe.begin(), t.Righe.end()), t.Firma));
        EXPECT_EQ(DescrizioneTabella(t.Nome), insieme);
        EXPECT_EQ(FirmaTabellaInstallata(t.Nome), t.Firma);
    }
    // All of them missing, as at a first start: made together in one
    // transaction, each is the same again.
    std::map<QString, QStringList> unaAllaVolta;
    for (const TTabellaGeneraleSpedita& t : spedite) {
        unaAllaVolta[t.Nome] = DescrizioneTabella(t.Nome);
        ASSERT_TRUE(EliminaTabella(t.Nome));
    }
    ASSERT_TRUE(AggiornaTabelleGeneraliSeServe());
    for (const TTabellaGeneraleSpedita& t : spedite) {
        EXPECT_EQ(DescrizioneTabella(t.Nome), unaAllaVolta[t.Nome]) << t.Nome.toStdString();
        EXPECT_EQ(FirmaTabellaInstallata(t.Nome), t.Firma);
    }

    // The municipalities, on a database that holds no postcode yet.
    ASSERT_TRUE(EliminaTabella(NomeTabellaComuni));
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    const QStringList insieme = DescrizioneTabella(NomeTabellaComuni);
    const QString firma = FirmaTabellaInstallata(NomeTabellaComuni);
    EXPECT_FALSE(firma.isEmpty());
    ASSERT_TRUE(EliminaTabella(NomeTabellaComuni));
    const QVariant nessunaData{QMetaType(QMetaType::QDate)};
    QList<QVariantList> righe;
    for (const TComune& r : TTabellaComuni::Spedita().Righe())
        righe.push_back({r.CodiceCatastale, r.Provincia, QString(), r.Denominazione, QString(), QString(),
                         r.CodiceIstat, r.Inizio.isValid() ? QVariant(r.Inizio) : nessunaData,
                         r.Fine.isValid() ? QVariant(r.Fine) : nessunaData,
                         r.Attivo ? QStringLiteral("A") : QStringLiteral("C")});
    ASSERT_NO_FATAL_FAILURE(stradaDiPrima(NomeTabellaComuni, CampiComuni(), righe, firma));
    EXPECT_EQ(DescrizioneTabella(NomeTabellaComuni), insieme);
}

TEST_P(AUComuni, OgniComuneAttivoNellaTabellaConICapGiaPresenti) {
    // A postcode the user imported into the old table survives the refill.
    Inserisci("tbgen_cfdati15", {"key1", "prov", "cap", "comune"}, {"H501", "RM", "00118", "ROMA"});
    ASSERT_TRUE(InstallaTabellaComuni());

    const QSet<QString> attivi = CodiciComuniAttiviSorgente();
    ASSERT_EQ(attivi.size(), 7901);
    const QStringList inTabella =
        Colonna(R"(select key1 from tbgen_cfdati15 where stato = "A" and prov <> "EE")");
    EXPECT_EQ(inTabella.size(), 7901);
    EXPECT_EQ(QSet<QString>(inTabella.begin(), inTabella.end()), attivi);
    // ceased municipalities stay for old birth places, with their dates
    EXPECT_EQ(Colonna(R"(select comune from tbgen_cfdati15 where key1 = "D005")"),
              QStringList{"CORIGLIANO CALABRO"});
    EXPECT_EQ(Colonna(R"(select datafineval from tbgen_cfdati15 where key1 = "D005")").value(0),
              QStringLiteral("30/03/2018"));
    EXPECT_EQ(Colonna(R"(select cap from tbgen_cfdati15 where key1 = "H501" and stato = "A")"),
              QStringList{"00118"});
    EXPECT_EQ(Colonna(R"(select comune from tbgen_cfdati15 where key1 = "Z110")"), QStringList{"FRANCIA"});
    // no postcode in the source: the other rows wait for an import (every
    // period of Rome keeps the one imported)
    EXPECT_EQ(Colonna(R"(select distinct key1 from tbgen_cfdati15 where cap <> "")"), QStringList{"H501"});

    // a second refill is the same table
    ASSERT_TRUE(InstallaTabellaComuni());
    EXPECT_EQ(Colonna(R"(select key1 from tbgen_cfdati15 where stato = "A" and prov <> "EE")").size(), 7901);
    EXPECT_EQ(Colonna(R"(select cap from tbgen_cfdati15 where key1 = "H501" and stato = "A")"),
              QStringList{"00118"});
}

TEST_P(AUComuni, AllAvvioSoloQuandoServe) {
    // the fixture's table has the old layout
    Inserisci("tbgen_cfdati15", {"key1", "prov", "cap", "comune"}, {"H501", "RM", "00118", "ROMA"});
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    const QString conta = QStringLiteral("select count(*) from tbgen_cfdati15");
    const QString righe = Colonna(conta).value(0);
    EXPECT_EQ(righe.toULongLong(), TTabellaComuni::Spedita().Righe().size());
    // in place: nothing rewritten (the marker stays)
    Inserisci("tbgen_cfdati15", {"key1", "prov", "cap", "comune"}, {"Q999", "XX", "", "PROVA"});
    UniDB->EseguiPreparata(QStringLiteral("delete from tbgen_cfdati15 where key1 = ?"),
                           {QStringLiteral("Z110")});
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    EXPECT_EQ(Colonna(R"(select comune from tbgen_cfdati15 where key1 = "Q999")"), QStringList{"PROVA"});
    // a row lost: written again
    UniDB->EseguiPreparata(QStringLiteral("delete from tbgen_cfdati15 where key1 = ?"),
                           {QStringLiteral("Q999")});
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    EXPECT_EQ(Colonna(R"(select comune from tbgen_cfdati15 where key1 = "Z110")"), QStringList{"FRANCIA"});
    EXPECT_EQ(Colonna(conta).value(0), righe);
}

TEST_P(AUComuni, UnSecondoAvvioNonLeggeLeTabelleSpediteUnaVersioneNuovaSiReinstalla) {
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    ASSERT_TRUE(AggiornaTabelleGeneraliSeServe());
    EXPECT_EQ(FirmaTabellaInstallata(NomeTabellaComuni), VersioneComuniSpedita().Firma);
    // Each table is looked up by its key: the index made after the rows is there.
    EXPECT_TRUE(EsisteIndice(NomeTabellaComuni));
    for (const TTabellaGeneraleSpedita& t : TabelleGeneraliSpedite())
        EXPECT_TRUE(EsisteIndice(t.Nome)) << t.Nome.toStdString();
    // Marks that a rewrite would wipe out.
    const auto segna = [](const QString& tabella, const QString& colonna, const QString& chiave) {
        UniDB->EseguiPreparata(QStringLiteral("update ") + tabella + QStringLiteral(" set ") + colonna +
                                   QStringLiteral(" = ? where key1 = ?"),
                               {QStringLiteral("SEGNO"), chiave});
    };
    segna(NomeTabellaComuni, QStringLiteral("comune"), QStringLiteral("Z110"));
    segna(QStringLiteral("tbgen_regioni"), QStringLiteral("regione"), QStringLiteral("03"));
    const QString comune = QStringLiteral("select comune from tbgen_cfdati15 where key1 = \"Z110\"");
    const QString regione = QStringLiteral("select regione from tbgen_regioni where key1 = \"03\"");

    // The second start: neither the municipalities nor the other tables are
    // taken apart, nothing is rewritten.
    const int comuni = RichiesteTabellaComuniSpedita();
    const int generali = RichiesteTabelleGeneraliSpedite();
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    ASSERT_TRUE(AggiornaTabelleGeneraliSeServe());
    EXPECT_EQ(RichiesteTabellaComuniSpedita(), comuni);
    EXPECT_EQ(RichiesteTabelleGeneraliSpedite(), generali);
    EXPECT_EQ(Colonna(comune), QStringList{"SEGNO"});
    EXPECT_EQ(Colonna(regione), QStringList{"SEGNO"});

    // A copy made from another shipped file: written again, and only the
    // table whose file changed.
    UniDB->EseguiPreparata(QStringLiteral("update tbgen_versioni set firma = ? where key1 = ?"),
                           {QStringLiteral("vecchia"), NomeTabellaComuni});
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    ASSERT_TRUE(AggiornaTabelleGeneraliSeServe());
    EXPECT_EQ(Colonna(comune), QStringList{"FRANCIA"});
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from tbgen_cfdati15")).value(0).toLongLong(),
              VersioneComuniSpedita().Righe);
    EXPECT_EQ(FirmaTabellaInstallata(NomeTabellaComuni), VersioneComuniSpedita().Firma);
    EXPECT_EQ(Colonna(regione), QStringList{"SEGNO"});
    UniDB->EseguiPreparata(QStringLiteral("update tbgen_versioni set firma = ? where key1 = ?"),
                           {QStringLiteral("vecchia"), QStringLiteral("tbgen_regioni")});
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    ASSERT_TRUE(AggiornaTabelleGeneraliSeServe());
    EXPECT_EQ(Colonna(regione), QStringList{"Lombardia"});
    EXPECT_TRUE(EsisteIndice(NomeTabellaComuni));
    EXPECT_TRUE(EsisteIndice(QStringLiteral("tbgen_regioni")));

    // A table that is not the shipped one leaves no signature: the next
    // start puts the shipped one back.
    ASSERT_TRUE(
        InstallaTabellaComuni(TTabellaComuni::DaTesto("H501\tROMA\t\tRM\t058091\t1871-01-01\t\tA\n")));
    EXPECT_TRUE(FirmaTabellaInstallata(NomeTabellaComuni).isEmpty());
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    EXPECT_EQ(Colonna(comune), QStringList{"FRANCIA"});
}

// While the start keeps the catalogue, the columns the program needs are
// asked in the same exchange as the signature and the rows: a copy that lacks
// one is written again, and the session goes on as before; a whole copy is
// left as it is.
TEST_P(AUComuni, AllAvvioLeColonneSiChiedonoConLaFirma) {
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    const auto avvio = [] {
        UniDB->TieniCatalogo(true);
        const bool ok = AggiornaTabellaComuniSeServe();
        UniDB->TieniCatalogo(false);
        return ok;
    };
    const QString comune = QStringLiteral("select comune from tbgen_cfdati15 where key1 = \"Z110\"");
    UniDB->EseguiPreparata(QStringLiteral("update tbgen_cfdati15 set comune = ? where key1 = ?"),
                           {QStringLiteral("SEGNO"), QStringLiteral("Z110")});
    ASSERT_TRUE(avvio());
    EXPECT_EQ(Colonna(comune), QStringList{"SEGNO"});

    EseguiIstruzione(QStringLiteral("alter table tbgen_cfdati15 drop column datafineval"));
    ASSERT_FALSE(EsisteCampo(NomeTabellaComuni, {QStringLiteral("datafineval")}));
    ASSERT_TRUE(avvio());
    EXPECT_TRUE(EsisteCampo(NomeTabellaComuni, {QStringLiteral("stato"), QStringLiteral("datafineval")}));
    EXPECT_EQ(Colonna(comune), QStringList{"FRANCIA"});
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from tbgen_cfdati15")).value(0).toLongLong(),
              VersioneComuniSpedita().Righe);
    EXPECT_EQ(FirmaTabellaInstallata(NomeTabellaComuni), VersioneComuniSpedita().Firma);
}

// The caller's own reads go in the same exchange, on a server while the
// start keeps the catalogue: their rows come back with the check. A read that
// fails spoils nothing: the check answers as alone, the copy is left as it
// is, and the caller is given nothing (it reads for itself).
TEST_P(AUComuni, AllAvvioLeLettureDelChiamanteVannoConLaFirma) {
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    const QString comune = QStringLiteral("select comune from tbgen_cfdati15 where key1 = \"Z110\"");
    UniDB->EseguiPreparata(QStringLiteral("update tbgen_cfdati15 set comune = ? where key1 = ?"),
                           {QStringLiteral("SEGNO"), QStringLiteral("Z110")});
    struct TCaso {
        const char* Nome;
        const char* Sql;
        bool Riesce;
    } casi[] = {
        {"LetturaBuona", "select comune from tbgen_cfdati15 where key1 = ?", true},
        {"LetturaCheFallisce", "select colonna_che_non_esiste from tbgen_cfdati15 where key1 = ?", false}};
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        UniDB->TieniCatalogo(true);
        const bool conCatalogo = UniDB->TurnoCatalogo() != 0;
        std::vector<QList<QVariantList>> lette{{}};
        EXPECT_TRUE(
            AggiornaTabellaComuniSeServe({{QString::fromLatin1(c.Sql), {QStringLiteral("Z110")}}}, &lette));
        UniDB->TieniCatalogo(false);
        if (c.Riesce && conCatalogo) {
            ASSERT_EQ(lette.size(), 1u);
            EXPECT_EQ(lette[0].value(0).value(0).toString(), QStringLiteral("SEGNO"));
        } else {
            EXPECT_TRUE(lette.empty());
        }
        EXPECT_EQ(Colonna(comune), QStringList{"SEGNO"});
    }
}

// A start on a server that finds no municipalities' table has it made on a
// second connection while it goes on: one transaction there, committed only
// whole, and the signature written by the session only after it. A failure
// at any step of the second connection leaves neither table nor signature,
// and the check that follows makes the table as it always did; the table
// left is the one the session's own road makes. On SQLite nothing goes on
// the side: the check makes it.
TEST_P(AUComuni, ComuniSuUnAltraConnessioneInteriOppureNienteEPoiFattiComeSempre) {
    ASSERT_TRUE(EliminaTabella(NomeTabellaComuni));
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    const QStringList riferimento = DescrizioneTabella(NomeTabellaComuni);
    const QString firma = VersioneComuniSpedita().Firma;
    ASSERT_FALSE(firma.isEmpty());
    ASSERT_EQ(FirmaTabellaInstallata(NomeTabellaComuni), firma);
    const struct {
        const char* guasto;
        bool fatta;
    } casi[] = {{"", true}, {"domini", false}, {"tabella", false}, {"righe", false}, {"indice", false}};
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.guasto);
        ASSERT_TRUE(EliminaTabella(NomeTabellaComuni));
        UniDB->EseguiPreparata(QStringLiteral("delete from tbgen_versioni where key1 = ?"),
                               {NomeTabellaComuni});
        UniDB->TieniCatalogo(true);
        TTabellaParallela::GuastoDopo(QString::fromLatin1(caso.guasto));
        AvviaTabellaComuniInParallelo();
        AttendiTabellaComuniInParallelo();
        TTabellaParallela::GuastoDopo(QString());
        const bool fatta = IsPostgres() && caso.fatta;
        EXPECT_EQ(EsisteTabella(NomeTabellaComuni, false), fatta);
        EXPECT_EQ(FirmaTabellaInstallata(NomeTabellaComuni), fatta ? firma : QString());
        ASSERT_TRUE(AggiornaTabellaComuniSeServe());
        UniDB->TieniCatalogo(false);
        EXPECT_EQ(FirmaTabellaInstallata(NomeTabellaComuni), firma);
        EXPECT_EQ(DescrizioneTabella(NomeTabellaComuni), riferimento);
    }
    // The user was told nothing: each table was made in the end.
    EXPECT_TRUE(Testi().isEmpty()) << Testi().join(u'\n').toStdString();
}

// A start ended between the second connection's commit and the signature
// leaves a whole table without it: the next start takes it for a copy it
// cannot trust and makes it again, with its signature. Two workstations
// making it at the same moment each on a second connection: one of them
// makes it, the other's transaction fails and leaves nothing of its own.
// Only a server has a second connection.
class AUComuniServer : public AU {};
INSTANTIATE_TEST_SUITE_P(Motori, AUComuniServer, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

TEST_P(AUComuniServer, ComuniSenzaFirmaRifattiEDuePostazioniInsiemeNeFannoUno) {
    ASSERT_TRUE(EliminaTabella(NomeTabellaComuni));
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    const QStringList riferimento = DescrizioneTabella(NomeTabellaComuni);
    const QString firma = VersioneComuniSpedita().Firma;
    const QString segno = QStringLiteral("select comune from tbgen_cfdati15 where key1 = \"Z110\"");

    ASSERT_TRUE(EliminaTabella(NomeTabellaComuni));
    UniDB->EseguiPreparata(QStringLiteral("delete from tbgen_versioni where key1 = ?"), {NomeTabellaComuni});
    const TListaCampiDef campi = CampiComuni();
    const QVariant nessunaData{QMetaType(QMetaType::QDate)};
    const auto righe = [nessunaData] {
        QList<QVariantList> r;
        for (const TComune& c : TTabellaComuni::Spedita().Righe())
            r.push_back({c.CodiceCatastale, c.Provincia, QString(), c.Denominazione, QString(), QString(),
                         c.CodiceIstat, c.Inizio.isValid() ? QVariant(c.Inizio) : nessunaData,
                         c.Fine.isValid() ? QVariant(c.Fine) : nessunaData,
                         c.Attivo ? QStringLiteral("A") : QStringLiteral("C")});
        // A mark the table made again would not have.
        for (QVariantList& riga : r)
            if (riga.value(0).toString() == QStringLiteral("Z110")) riga[3] = QStringLiteral("SEGNO");
        return r;
    };
    UniDB->TieniCatalogo(true);
    {
        auto a = TTabellaParallela::Avvia(NomeTabellaComuni, campi, righe);
        auto b = TTabellaParallela::Avvia(NomeTabellaComuni, campi, righe);
        ASSERT_TRUE(a && b);
        const bool fattaA = a->Attendi();
        const bool fattaB = b->Attendi();
        EXPECT_NE(fattaA, fattaB) << a->Errore().toStdString() << " / " << b->Errore().toStdString();
        EXPECT_FALSE((fattaA ? b : a)->Errore().isEmpty());
    }
    UniDB->TieniCatalogo(false);
    // One table, whole, without a signature: no start takes it as it is.
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from tbgen_cfdati15")).value(0).toLongLong(),
              VersioneComuniSpedita().Righe);
    EXPECT_EQ(Colonna(segno), QStringList{"SEGNO"});
    EXPECT_TRUE(FirmaTabellaInstallata(NomeTabellaComuni).isEmpty());
    UniDB->TieniCatalogo(true);
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    UniDB->TieniCatalogo(false);
    EXPECT_EQ(Colonna(segno), QStringList{"FRANCIA"});
    EXPECT_EQ(FirmaTabellaInstallata(NomeTabellaComuni), firma);
    EXPECT_EQ(DescrizioneTabella(NomeTabellaComuni), riferimento);
}

TEST_P(AUComuni, NascitaDalCodiceFiscaleTrovaIlComune) {
    ASSERT_TRUE(InstallaTabellaComuni());
    Maschera[1] = QStringLiteral("BNCNNA75H55D005V");
    Maschera[2] = QStringLiteral("BIANCHI");
    Maschera[3] = QStringLiteral("ANNA");
    CompilaDatiNascitaDaCodFisc(1, 2, 3, 4, 5, 6, 7);
    EXPECT_EQ(Maschera.value(4), QStringLiteral("15/06/1975"));
    EXPECT_EQ(Maschera.value(5), QStringLiteral("F"));
    EXPECT_EQ(Maschera.value(6), QStringLiteral("CORIGLIANO CALABRO"));
    EXPECT_EQ(Maschera.value(7), QStringLiteral("CS"));

    // the province at the birth date, not today's
    Maschera[1] = QStringLiteral("VRDGPP50E10D704H");
    Maschera[2] = QStringLiteral("VERDI");
    Maschera[3] = QStringLiteral("GIUSEPPE");
    Maschera[4].clear();
    CompilaDatiNascitaDaCodFisc(1, 2, 3, 4, 5, 6, 7);
    EXPECT_EQ(Maschera.value(4), QStringLiteral("10/05/1950"));
    EXPECT_EQ(Maschera.value(6), QStringLiteral("FORLÌ"));
    EXPECT_EQ(Maschera.value(7), QStringLiteral("FO"));
}

INSTANTIATE_TEST_SUITE_P(Motori, AUComuni, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);
