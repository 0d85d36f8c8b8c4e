/*
 * Prepares a fresh database for each test, on SQLite and on PostgreSQL, and replaces the callbacks
 * in ServiziAnagrafica with lambdas that record calls or return what the test planned. SetUp
 * resets global state, loads the definitions, opens the database and creates the tables, in that
 * order; TearDown puts the globals back. The remaining methods insert rows and read back columns
 * and recorded messages.
 */
#include "FixtureAnagrafica.h"

#include "database/LibDBCampi.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"

#include <iostream>

static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

INSTANTIATE_TEST_SUITE_P(Motori, AU, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

void AU::SetUp() {
    AvviaUi();
    AzzeraPrgConf();
    ApplicazioneTerminata = false;
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    ASSERT_TRUE(m_cartella.isValid());

    // A fatal assertion inside a helper ends only that helper; the macro makes SetUp stop too.
    ASSERT_NO_FATAL_FAILURE(CaricaDefinizioniInstallate());

    ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_anagrafica")));

    for (const int id : {0, 500, 3, 496})
        ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, true})) << id;
    TListaCampiDef comuni;
    AggiungiCampoListaCampi(comuni, QStringLiteral("key1"), tcText, 4);
    AggiungiCampoListaCampi(comuni, QStringLiteral("prov"), tcText, 2);
    AggiungiCampoListaCampi(comuni, QStringLiteral("cap"), tcText, 5);
    AggiungiCampoListaCampi(comuni, QStringLiteral("comune"), tcText, 40);
    AggiungiCampoListaCampi(comuni, QStringLiteral("cocre"), tcText, 2);
    AggiungiCampoListaCampi(comuni, QStringLiteral("zonepostal"), tcText, 1);
    ASSERT_TRUE(CreaTabella(QStringLiteral("tbgen_cfdati15"), comuni));

    ServiziAnagrafica.GetMaskObjAsString = [this](int id) { return Maschera.value(id); };
    ServiziAnagrafica.SetMaskObjAsString = [this](int id, const QString& v) { Maschera[id] = v; };
    ServiziAnagrafica.ViewDBGridForm = [this](TDataSet* ds, const TArrayOfString& campi,
                                              const TArrayOfString& captions, const QString& titolo) {
        TGrigliaVista g{titolo, campi, captions, {}};
        // Reading the first column moves the dataset to its end, so the chosen row must be set
        // afterwards.
        for (ds->First(); !ds->Eof(); ds->Next())
            g.PrimaColonna << ds->Fields(0)->AsString();
        Griglie.push_back(g);
        // RigaScelta counts from 1: with three rows, 2 selects the second, while 0 or 4 acts as a
        // closed grid with no choice.
        if (RigaScelta <= 0 || RigaScelta > ds->RecordCount()) return false;
        ds->SetRecNo(RigaScelta);
        return true;
    };
    ServiziAnagrafica.UpdateStatusSQ = [this](int id, const QString& cf) {
        Ricostruzioni << QStringLiteral("%1:%2").arg(id).arg(cf);
    };
    ServiziAnagrafica.IsDichiarazioneVerificata = [this](const QString&) { return Verificata; };
}

void AU::TearDown() {
    MostraMessaggiSeFallito();
    ChiudiAttesa();
    // The lambdas capture this, so they must go before the fixture object does.
    ServiziAnagrafica = TServiziAnagrafica();
    AUdati = TAUdati();
    ChiudiSessione();
    ChiudiDefinizioni();
    m_ui.reset();
    AzzeraPrgConf();
}

void AU::Inserisci(const QString& tabella, const QStringList& campi, const QVariantList& valori) {
    ASSERT_TRUE(InsertValoreCampo(tabella, campi, valori)) << tabella.toStdString();
}

// GoogleTest's ASSERT macros need a void function, hence EXPECT plus an explicit return; a failed
// query gives an empty list.
QStringList AU::Colonna(const QString& select) {
    QStringList l;
    TUniQuery* q = EseguiQuery(select, false, QString(), true);
    EXPECT_NE(q, nullptr) << select.toStdString();
    if (!q) return l;
    for (q->First(); !q->Eof(); q->Next())
        l << q->Fields(0)->AsString();
    ChiudiQuery(q);
    return l;
}

QString AU::Tabella(int idRes) {
    return GetNomeTabellaRes(idRes, 0);
}

// Keeps the order of the requests; it needs m_ui, so it cannot be called after TearDown.
QStringList AU::Testi() const {
    QStringList t;
    for (const auto& r : m_ui->Port().Richieste)
        t << r.Richiesta.Testo;
    return t;
}
