#pragma once
// A workstation ("mario" on PC-UNO) with a single quadro of a taxpayer on a
// private PostgreSQL cluster of the test: the tests that stop or restart the
// server share it, since freezing or restarting a cluster reaches every
// session it serves.

#include "MascheraProva.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "masks/LibMaskInterfaccia.h"
#include "support/DatabaseProva.h"
#include "support/HelperLock.h"
#include "support/ScriptedUiPort.h"
#include "support/ServerPostgresTest.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <iostream>
#include <memory>

class TQuadroSulServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(TServerPostgresTest::Istanza().AvviaPrivato())
            << TServerPostgresTest::Istanza().Errore().toStdString();
    }

    // The data database named nomeDatabase, a front page for each taxpayer
    // and the single quadro of the first, the lock store open.
    void Prepara(const QString& nomeDatabase, const QStringList& contribuenti) {
        m_ui = std::make_unique<TUiScriptata>(true);
        AzzeraPrgConf();
        ASSERT_TRUE(m_cartella.isValid());
        ASSERT_TRUE(CaricaDefinizioniProva());
        ASSERT_NO_FATAL_FAILURE(ApriDatabaseDiProva(true, m_cartella, nomeDatabase, m_params));
        for (const int id : {3, ID_SINGOLO})
            ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, false})) << id;
        PrgConf.SelDich.IdRes = 3;
        PrgConf.AppInfo.UserName = QStringLiteral("mario");
        PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-UNO");
        PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
        FrameworkAvviato = true;
        m_cf = contribuenti.value(0);
        for (const QString& cf : contribuenti)
            ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(3, 0), {"key1"}, {cf}));
        ASSERT_TRUE(
            InsertValoreCampo(GetNomeTabellaRes(ID_SINGOLO, 0), {"key1", "va001"}, {m_cf, "Rossi srl"}));
        ASSERT_TRUE(InitLocks(m_params.Database));
    }

    // What every test leaves behind it; the messages shown when it failed.
    void Chiudi() {
        if (HasFailure())
            for (const auto& r : m_ui->Port().Richieste)
                std::cerr << "  messaggio: " << r.Richiesta.Testo.toStdString() << "\n";
        m_corrente.reset();
        m_maschera.reset();
        FreeLocks();
        ChiudiConnessioneSQLServer(UniDB);
        FrameworkAvviato = false;
        LiberaDefinizioniProva();
        m_ui.reset();
        AzzeraPrgConf();
    }

    // The first taxpayer's denomination as stored now.
    QString Denominazione() {
        const auto r =
            SelezionaRighe(QStringLiteral("select va001 from ") + GetNomeTabellaRes(ID_SINGOLO, 0) +
                               QStringLiteral(" where key1 = ?"),
                           {m_cf});
        return r.isEmpty() ? QStringLiteral("<nessuna riga>") : r.first().value(0).toString();
    }

    // The first taxpayer's denomination, read on a connection of the
    // server's administrator (this workstation's session may be frozen), in
    // the session's schema noted in m_schema.
    QString DenominazioneSulServer() {
        QStringList righe;
        EXPECT_TRUE(TServerPostgresTest::Istanza().EseguiComeAmministratore(
            QStringLiteral("select va001 from ") + m_schema + QStringLiteral(".") +
                GetNomeTabellaRes(ID_SINGOLO, 0) + QStringLiteral(" where key1 = '") + m_cf +
                QStringLiteral("'"),
            TServerPostgresTest::NomeDatabase(), &righe))
            << TServerPostgresTest::Istanza().Errore().toStdString();
        return righe.value(0);
    }

    TMaschera& ApriQuadro() {
        m_maschera = std::make_unique<TMaschera>();
        TMaschera& m = *m_maschera;
        m.CostruisciModello(ID_SINGOLO);
        m.SetTipoQuadro(tqSingolo);
        m.CurrIdRes = ID_SINGOLO;
        m.CurrNomeTabella = GetNomeTabellaRes(ID_SINGOLO, 0);
        m.CurrKey1 = m_cf;
        m_corrente = std::make_unique<TMascheraCorrente>(&m);
        EXPECT_TRUE(m.CaricaQuadro(false));
        for (int b = 0; b < NUMERO_BOTTONI_MASK_FORM; ++b)
            m.SetBottoneAbilitato(b, true);
        return m;
    }

    // The other workstation, holding the taxpayer, changes its row; this
    // one's save of the open quadro is then refused before anything is
    // written, the other's row stays and the quadro keeps its changes. The
    // messages shown are returned for the caller's own checks.
    QString SalvataggioRifiutatoDopoLaModificaDellAltra(THelperLock& altra, TMaschera& m) {
        EXPECT_EQ(altra.Chiedi(QStringLiteral("sql update ") + GetNomeTabellaRes(ID_SINGOLO, 0) +
                                   QStringLiteral(" set va001 = 'Bianchi spa' where key1 = '") + m_cf +
                                   QStringLiteral("'"),
                               QStringLiteral("Q ")),
                  "Q 1");
        SetMaskObjAsString(101, "Verdi snc", 1);
        m.SetQuadroModificato(true);
        EXPECT_FALSE(m.Salva(false));
        EXPECT_EQ(Denominazione(), "Bianchi spa");
        EXPECT_TRUE(m.QuadroModificato());
        EXPECT_TRUE(Locks->KeyPersa(m_cf));
        const QString testi = Testi();
        EXPECT_TRUE(testi.contains(QStringLiteral("un'altra postazione ha preso"))) << testi.toStdString();
        return testi;
    }

    QString Testi() const {
        QStringList t;
        for (const auto& r : m_ui->Port().Richieste)
            t << r.Richiesta.Testo;
        return t.join(QStringLiteral(" | "));
    }

    std::unique_ptr<TUiScriptata> m_ui;
    QTemporaryDir m_cartella;
    TDBParams m_params;
    std::unique_ptr<TMaschera> m_maschera;
    std::unique_ptr<TMascheraCorrente> m_corrente;
    QString m_cf;
    QString m_schema; // the session's, noted before the server is frozen
};
