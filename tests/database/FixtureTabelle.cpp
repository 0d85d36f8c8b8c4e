#include "FixtureTabelle.h"

#include "database/LibDBUtils.h"
#include "framework/LibResUtils.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"

#include <iostream>

static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

INSTANTIATE_TEST_SUITE_P(Motori, DBTab, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

void DBTab::SetUp() {
    m_ui = std::make_unique<TUiScriptata>(true);
    ASSERT_NO_FATAL_FAILURE(
        ApriDatabaseDiProva(IsPostgres(), m_cartella, QStringLiteral("dati_tabelle"), m_params));
    ResInfoList = std::make_unique<TResInfoList>(MAX_ID_RES + 1);
}

void DBTab::TearDown() {
    // A failed case shows what the user was told.
    if (HasFailure())
        for (const auto& r : m_ui->Port().Richieste)
            std::cerr << "  messaggio: " << r.Richiesta.Testo.toStdString() << " | "
                      << r.Richiesta.TestoEspanso.toStdString() << "\n";
    ChiudiConnessioneSQLServer(UniDB);
    ResInfoList.reset();
    HandleEventGlobale = nullptr;
    m_ui.reset();
}

void DBTab::Definizione(int idRes, const QString& tabella, const QStringList& colonne,
                        const QString& globaleExtra) {
    QString testo = QStringLiteral("[globale]\r\nFileDBF=") + tabella + QStringLiteral("\r\n") + globaleExtra;
    for (const QString& c : colonne) {
        const QString nome = c.section(u'=', 0, 0);
        const QString tipo = c.section(u'=', 1);
        testo += QStringLiteral("\r\n[") + nome + QStringLiteral("]\r\n");
        if (!tipo.isEmpty()) testo += QStringLiteral("TipoCampo=") + tipo.left(1) + QStringLiteral("\r\n");
        if (tipo.size() > 1) testo += QStringLiteral("LenCampo=") + tipo.mid(1) + QStringLiteral("\r\n");
    }
    auto ri = std::make_unique<TResInfo>(tabella + QStringLiteral(".res"), testo.toLatin1());
    ri->SetIdRes(idRes);
    ResInfoList->Set(idRes, std::move(ri));
    ResInfoList->IndicizzaTabelle();
}

void DBTab::Esegui(const QString& sql) {
    ASSERT_TRUE(UniDB->EseguiSQL(sql, QStringLiteral("test"), true)) << sql.toStdString();
}

QStringList DBTab::Colonna(const QString& select) {
    QStringList l;
    TUniQuery* q = UniDB->EseguiQuery(select, false, QString(), true);
    EXPECT_NE(q, nullptr) << select.toStdString();
    if (!q) return l;
    for (q->First(); !q->Eof(); q->Next())
        l << q->Fields(0)->AsString();
    ChiudiQuery(q);
    return l;
}
