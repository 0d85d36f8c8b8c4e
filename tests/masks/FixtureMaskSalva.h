/*
 * Gives each test a fresh database with the tables of the quadri and a front-page row for two
 * taxpayers, then lets it open a mask, act on it and read the stored rows back. Apri builds the
 * model, makes it the current mask and loads its row, so the rows it is to show must be inserted
 * first. Events raised by the mask land in Messaggi, and Risposta, when set, decides their result.
 * TearDown releases mask, session and definitions in a fixed order.
 */
#pragma once
// The fixture of the saves, deletions, duplicates and recalculations of a
// mask without a window, on SQLite and on a real PostgreSQL server: quadri of
// the three kinds on two taxpayers, a mask whose choices are scripted.

#include "FinestraModale.h"
#include "MascheraProva.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBRecord.h"
#include "database/LibDBSql.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "database/LibLockForm.h"
#include "database/LibLockUtils.h"
#include "database/LibStatoCompilazione.h"
#include "framework/LibPrgConf.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskRicalcolo.h"
#include "support/DatabaseProva.h"
#include "support/HelperLock.h"
#include "support/MotoreProva.h"
#include "support/ScriptedUiPort.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <iostream>

namespace masksalva {

// The default taxpayer of Apri and Denominazione, and the fixed one of InserisciElemento and
// Elementi.
inline const QString kCF = QStringLiteral("RSSMRA80A01H501U");
inline const QString kAltro = QStringLiteral("BNCLGU75B02F205X");

// A mask without a window whose taxpayer list answers a fixed code.
class TMascheraProva : public TMaschera {
public:
    QString Scelto;
    QString ScegliDichiarante(const QString&, const QString&) override { return Scelto; }
    // The list of the selection box: what it was asked, and the row chosen.
    QVariant SceltoInElenco;
    // These keep the last call alone; Elenchi tells whether there were others.
    QString SqlElenco, TitoloElenco, PosizioneElenco;
    int Elenchi = 0;
    // The unnamed arguments are dropped, so a test cannot check them. With SceltoInElenco unset
    // the answer is an invalid QVariant.
    QVariant ScegliDaElenco(const QString& sql, const QString& titolo, const QString&,
                            const QString& posizione, const QString&) override {
        ++Elenchi;
        SqlElenco = sql;
        TitoloElenco = titolo;
        PosizioneElenco = posizione;
        return SceltoInElenco;
    }
};

class MaskSalva : public TProvaMotore {
protected:
    void SetUp() override {
        AvviaUi();
        AzzeraPrgConf();
        ASSERT_TRUE(m_cartella.isValid());
        ASSERT_TRUE(CaricaDefinizioniProva());
        // A fatal assertion inside ApriDatabase leaves that function alone; the wrapper ends SetUp
        // too.
        ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_salva")));
        // ID_COLLEGATO and ID_NUMERI are not in this list.
        for (const int id : {3, ID_SINGOLO, ID_ELEMENTI, ID_CODICI})
            ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, false})) << id;
        PrgConf.SelDich.IdRes = 3;
        PrgConf.AppInfo.UserName = QStringLiteral("mario");
        // Only the front pages get a row, so Denominazione gives "<nessuna riga>" until a test
        // calls InserisciSingolo.
        for (const QString& cf : {kCF, kAltro})
            ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(3, 0), {"key1"}, {cf}));
    }

    // GoogleTest runs this even after a fatal failure in SetUp, when the mask pointers may still
    // be null. m_corrente holds the mask's address, so it goes first.
    void TearDown() override {
        MostraMessaggiSeFallito(false);
        m_corrente.reset();
        m_maschera.reset();
        ChiudiSessione();
        LiberaDefinizioniProva();
        m_ui.reset();
        AzzeraPrgConf();
    }

    // A mask of the table shown on the taxpayer (and element), loaded.
    TMascheraProva& Apri(int idRes, TTipoQuadro tipo, int32_t key2 = 0, const QString& key1 = kCF) {
        // On a second Apri the old holder must go before its mask is replaced. References returned
        // earlier dangle from then on.
        m_corrente.reset();
        m_maschera = std::make_unique<TMascheraProva>();
        TMascheraProva& m = *m_maschera;
        m.CostruisciModello(idRes);
        m.SetTipoQuadro(tipo);
        m.CurrIdRes = idRes;
        m.CurrNomeTabella = GetNomeTabellaRes(idRes, 0);
        m.CurrKey1 = key1;
        m.CurrKey2 = key2;
        // Installed before the load, so events raised by loading are recorded too. Risposta is
        // looked up at each event and can be set or changed after Apri.
        m.HandleEvent = [this](uint32_t msg, int32_t w, int32_t l, THandleEventParams&) -> int32_t {
            Messaggi.push_back(msg);
            if (Risposta) return Risposta(msg, w, l);
            return 0;
        };
        m_corrente = std::make_unique<TMascheraCorrente>(&m);
        EXPECT_TRUE(m.CaricaQuadro(false));
        for (int b = 0; b < NUMERO_BOTTONI_MASK_FORM; ++b)
            m.SetBottoneAbilitato(b, true);
        return m;
    }

    // A failed insert ends this helper only; the caller goes on unless it checks for the failure.
    void InserisciSingolo(const QString& key1, const QString& denominazione) {
        ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(ID_SINGOLO, 0), {"key1", "va001", "va002"},
                                      {key1, denominazione, 500}));
    }
    // Number 3 is stored with key2 3 and ve002 300.
    void InserisciElemento(int numero, const QString& descrizione) {
        ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(ID_ELEMENTI, 0), {"key1", "key2", "ve001", "ve002"},
                                      {kCF, numero, descrizione, numero * 100}));
    }
    QList<QVariantList> Righe(const QString& sql, const QVariantList& valori = {}) {
        return SelezionaRighe(sql, valori);
    }
    // key2 and ve001 of the taxpayer's elements in key2 order.
    QStringList Elementi() {
        // Elements 1 "Uno" and 2 "Due" give "1=Uno", "2=Due"; a null ve001 reads like an empty
        // one.
        QStringList r;
        for (const auto& riga :
             Righe(QStringLiteral("select key2, ve001 from ") + GetNomeTabellaRes(ID_ELEMENTI, 0) +
                       QStringLiteral(" where key1 = ? order by key2"),
                   {kCF}))
            r << riga.value(0).toString() + u'=' + riga.value(1).toString();
        return r;
    }
    QString Denominazione(const QString& key1 = kCF) {
        const auto r = Righe(QStringLiteral("select va001 from ") + GetNomeTabellaRes(ID_SINGOLO, 0) +
                                 QStringLiteral(" where key1 = ?"),
                             {key1});
        // The marker tells a missing row from one whose va001 is null or empty.
        return r.isEmpty() ? QStringLiteral("<nessuna riga>") : r.first().value(0).toString();
    }
    QStringList Testi() const {
        QStringList t;
        for (const auto& r : m_ui->Port().Richieste)
            t << r.Richiesta.Testo;
        return t;
    }

    // Apri does not clear it, so it grows across several openings.
    std::vector<uint32_t> Messaggi;
    std::function<int32_t(uint32_t, int32_t, int32_t)> Risposta;
    std::unique_ptr<TMascheraProva> m_maschera;
    // Declared after m_maschera, so it is also destroyed before it.
    std::unique_ptr<TMascheraCorrente> m_corrente;
};

} // namespace masksalva

using masksalva::kAltro;
using masksalva::kCF;
using masksalva::MaskSalva;
using masksalva::TMascheraProva;
