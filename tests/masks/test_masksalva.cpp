// Saving, deleting and duplicating the shown row of a mask without a
// window, on SQLite and on a real PostgreSQL server: every field kind
// written and read back, each veto leaving the table as it was, a failure
// after the row write undoing the row, and the element renumbering.

#include "FixtureMaskSalva.h"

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

namespace {

INSTANTIATE_TEST_SUITE_P(Motori, MaskSalva, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// The last-change stamp of a saved quadro and of the taxpayer's front page
// is the server's time (here a server whose zone is far from this
// workstation's) and names the user by the name the others are shown.
TEST_P(MaskSalva, LUltimaModificaHaLOraDelServerEIlNomeMostratoDellUtente) {
    PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = QStringLiteral("  Anna Rossi ");
    const QString zona = QStringLiteral("Pacific/Kiritimati");
    if (IsPostgres()) {
        ASSERT_TRUE(
            UniDB->EseguiSQL(QStringLiteral("set time zone '") + zona + u'\'', QStringLiteral("test"), true));
    }
    const auto oraServer = [&] {
        if (!IsPostgres()) return QDateTime::currentDateTime();
        const auto r = Righe(QStringLiteral("select to_char(now() at time zone '") + zona +
                             QStringLiteral("', 'YYYYMMDDHH24MI')"));
        return QDateTime::fromString(r.value(0).value(0).toString(), QStringLiteral("yyyyMMddHHmm"));
    };
    InserisciSingolo(kCF, QStringLiteral("Rossi srl"));
    struct TCaso {
        const char* Cosa;
        QString Key1;
    };
    for (const TCaso& c : {TCaso{"riga riscritta", kCF}, TCaso{"riga nuova", kAltro}}) {
        SCOPED_TRACE(c.Cosa);
        TMascheraProva& m = Apri(ID_SINGOLO, tqSingolo, 0, c.Key1);
        SetMaskObjAsString(101, "Verdi snc", 1);
        m.SetQuadroModificato(true);
        ASSERT_TRUE(m.Salva(false)) << Testi().join(" | ").toStdString();
        const QDateTime adesso = oraServer();
        ASSERT_TRUE(adesso.isValid());
        for (const int id : {ID_SINGOLO, 3}) {
            SCOPED_TRACE(id);
            const auto r = Righe(QStringLiteral("select ultmoddate, username from ") +
                                     GetNomeTabellaRes(id, 0) + QStringLiteral(" where key1 = ?"),
                                 {c.Key1});
            ASSERT_EQ(r.size(), 1);
            const QDateTime stamp = QDateTime::fromString(r[0][0].toString(), QStringLiteral("yyyyMMddHHmm"));
            ASSERT_TRUE(stamp.isValid()) << r[0][0].toString().toStdString();
            EXPECT_LE(std::abs(stamp.secsTo(adesso)), 120)
                << r[0][0].toString().toStdString() << " / " << adesso.toString().toStdString();
            EXPECT_EQ(r[0][1].toString(), "Anna Rossi");
        }
    }
}

} // namespace

TEST_P(MaskSalva, IlSalvataggioScriveOgniTipoDiCampoELoStatoERileggendoSiRitrovaTutto) {
    TMascheraProva& m = Apri(ID_SINGOLO, tqSingolo);
    ASSERT_EQ(m.EditMode(), emInserimento);
    SetMaskObjAsString(101, "Rossi srl", 1);
    SetMaskObjAsFloat(102, 1234.6, 1);
    SetMaskObjAsInteger(103, 42, 1);
    SetMaskObjAsString(104, "15/03/2025", 1);
    SetMaskObjAsString(105, "7", 1);
    SetMaskObjAsString(106, "31/12/2024", 1);
    SetMaskObjAsString(107, "X", 1);
    m.SetQuadroDaRivedere(true);
    m.SetQuadroModificato(true);
    ASSERT_TRUE(m.Salva(false)) << Testi().join(" | ").toStdString();
    EXPECT_FALSE(m.QuadroModificato());
    std::vector<uint32_t> salvataggio;
    for (uint32_t msg : Messaggi)
        if (msg == MSG_ON_SAVE_DB || msg == MSG_ON_SAVE_DB_INIT_TRANSACTION || msg == MSG_ON_AFTER_SAVE_DB)
            salvataggio.push_back(msg);
    EXPECT_EQ(salvataggio,
              (std::vector<uint32_t>{MSG_ON_SAVE_DB, MSG_ON_SAVE_DB_INIT_TRANSACTION, MSG_ON_AFTER_SAVE_DB}));

    const auto r =
        Righe(QStringLiteral("select va001, va002, va003, va005, va006, va007, newstatus, username, "
                             "ultmoddate from ") +
                  GetNomeTabellaRes(ID_SINGOLO, 0) + QStringLiteral(" where key1 = ?"),
              {kCF});
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0][0].toString(), "Rossi srl");
    EXPECT_EQ(r[0][1].toDouble(), 1235.0);
    EXPECT_EQ(r[0][2].toInt(), 42);
    EXPECT_EQ(r[0][3].toString(), "07");
    EXPECT_EQ(r[0][4].toString(), "20241231");
    EXPECT_EQ(r[0][5].toString(), "X");
    EXPECT_EQ(r[0][6].toString(), "R");
    EXPECT_EQ(r[0][7].toString(), "mario");
    EXPECT_EQ(r[0][8].toString().size(), 12);
    EXPECT_EQ(ReadStatusSQ(kCF).at(ID_SINGOLO - 1), u'R');

    // A second mask reads back exactly what the first one showed.
    TMascheraProva& letta = Apri(ID_SINGOLO, tqSingolo);
    EXPECT_EQ(letta.EditMode(), emModifica);
    EXPECT_EQ(GetMaskObjAsString(101, 1), "Rossi srl");
    EXPECT_EQ(GetMaskObjAsFloat(102, 1), 1235.0);
    EXPECT_EQ(GetMaskObjAsInteger(103, 1), 42);
    EXPECT_EQ(GetMaskObjAsString(104, 1), "15/03/2025");
    EXPECT_EQ(GetMaskObjAsString(105, 1), "07");
    EXPECT_EQ(GetMaskObjAsString(106, 1), "31/12/2024");
    EXPECT_EQ(GetMaskObjAsString(107, 1), "X");
    EXPECT_TRUE(letta.QuadroDaRivedere());

    // Saved again unchanged: one row still, the review mark gone.
    letta.SetQuadroDaRivedere(false);
    ASSERT_TRUE(letta.Salva(false));
    EXPECT_EQ(Righe(QStringLiteral("select count(*) from ") + GetNomeTabellaRes(ID_SINGOLO, 0))
                  .first()
                  .value(0)
                  .toInt(),
              1);
    EXPECT_EQ(ReadStatusSQ(kCF).at(ID_SINGOLO - 1), u'C');
}

TEST_P(MaskSalva, OgniVetoFermaIlSalvataggioELasciaLaTabellaComEraConLaDigitazioneDellUtente) {
    struct TCaso {
        uint32_t Msg;
        int32_t Risposta;
        bool Ricalcolo;
        bool Vuoto;
        const char* Testo; // the message shown, or ""
    };
    const std::vector<TCaso> casi = {
        {MSG_ON_SAVE_DB, 2, false, false, ""},
        {MSG_ON_AFTER_SAVE_DB, 2, false, false, ""},
        {MSG_ON_SAVE_DB_RICALCOLO, 2, true, false, ""},
        {MSG_ON_QUADRO_VUOTO, 2, false, true, ""},
        {MSG_ON_QUADRO_VUOTO, 0, false, true, "Nessun campo compilato.\r\nIl quadro non verrà salvato."},
    };
    InserisciSingolo(kCF, QStringLiteral("ROSSI SRL"));
    for (const TCaso& c : casi) {
        SCOPED_TRACE(testing::Message() << "messaggio " << c.Msg << " risposta " << c.Risposta);
        Risposta = [&c](uint32_t msg, int32_t, int32_t) { return msg == c.Msg ? c.Risposta : 0; };
        TMascheraProva& m = Apri(ID_SINGOLO, tqSingolo);
        Ui().Richieste.clear();
        if (c.Vuoto)
            ClearMaskObjs(100, 110, 0);
        else
            SetMaskObjAsString(101, "Bianchi spa", 1);
        m.SetQuadroModificato(true);
        m.SetRicalcolo(c.Ricalcolo);
        EXPECT_FALSE(c.Ricalcolo ? m.SalvaQuadro() : m.Salva(false));
        EXPECT_EQ(Denominazione(), "ROSSI SRL");
        EXPECT_TRUE(m.QuadroModificato());
        if (!c.Vuoto) {
            EXPECT_EQ(GetMaskObjAsString(101, 1), "Bianchi spa");
        }
        EXPECT_EQ(Testi().join(" | "), QString::fromUtf8(c.Testo));
        EXPECT_EQ(ReadStatusSQ(kCF).at(ID_SINGOLO - 1), u'V');
    }
}

TEST_P(MaskSalva, UnGuastoDopoLaScritturaDellaRigaAnnullaAncheLaRiga) {
    InserisciSingolo(kCF, QStringLiteral("ROSSI SRL"));
    const QString frontespizio = GetNomeTabellaRes(3, 0);
    // The front page refuses every change: the compile status cannot be written.
    if (IsPostgres()) {
        UniDB->EseguiDiretto(
            QStringLiteral("create function rifiuta() returns trigger as $$ begin raise exception "
                           "'frontespizio bloccato'; end $$ language plpgsql"));
        UniDB->EseguiDiretto(QStringLiteral("create trigger blocca before update on ") + frontespizio +
                             QStringLiteral(" for each row execute function rifiuta()"));
    } else {
        UniDB->EseguiDiretto(QStringLiteral("create trigger blocca before update on ") + frontespizio +
                             QStringLiteral(" begin select raise(abort, 'frontespizio bloccato'); end"));
    }
    TMascheraProva& m = Apri(ID_SINGOLO, tqSingolo);
    SetMaskObjAsString(101, "Bianchi spa", 1);
    m.SetQuadroModificato(true);
    EXPECT_FALSE(m.Salva(false));
    EXPECT_EQ(Denominazione(), "ROSSI SRL");
    EXPECT_TRUE(m.QuadroModificato());
    EXPECT_EQ(GetMaskObjAsString(101, 1), "Bianchi spa");
    EXPECT_FALSE(UniDB->InTransazione());
}

TEST_P(MaskSalva, UnaRigaNonScrittaNonContaComeSalvata) {
    // Two rows under one key: the row cannot be told apart and nothing is written.
    InserisciSingolo(kCF, QStringLiteral("ROSSI SRL"));
    TMascheraProva& m = Apri(ID_SINGOLO, tqSingolo);
    // Another workstation stores a second row under the key meanwhile.
    InserisciSingolo(kCF, QStringLiteral("ROSSI SRL"));
    Ui().Richieste.clear();
    SetMaskObjAsString(101, "Verdi", 1);
    m.SetQuadroModificato(true);
    EXPECT_FALSE(m.Salva(false));
    EXPECT_TRUE(m.QuadroModificato());
    EXPECT_EQ(GetMaskObjAsString(101, 1), "Verdi");
    ASSERT_FALSE(Testi().isEmpty());
    EXPECT_TRUE(Testi().first().startsWith("Impossibile salvare il quadro: RecordCount > 1!"));

    // A recalculation never appends: a taxpayer without the row is not saved.
    TMascheraProva& r = Apri(ID_SINGOLO, tqSingolo, 0, kAltro);
    SetMaskObjAsString(101, "Nuovo", 1);
    r.SetRicalcolo(true);
    EXPECT_FALSE(r.SalvaQuadro());
    EXPECT_EQ(Denominazione(kAltro), "<nessuna riga>");
}

TEST_P(MaskSalva, CancellareUnElementoCompattaOSpostaLUltimoNelBuco) {
    struct TCaso {
        bool Compatta;
        int32_t Cancellato;
        QStringList Attesi;
    };
    const std::vector<TCaso> casi = {
        {false, 2, {"1=UNO", "2=QUATTRO", "3=TRE"}},
        {true, 2, {"1=UNO", "2=TRE", "3=QUATTRO"}},
        {false, 4, {"1=UNO", "2=DUE", "3=TRE"}},
        {true, 1, {"1=DUE", "2=TRE", "3=QUATTRO"}},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(testing::Message() << "compatta " << c.Compatta << " elemento " << c.Cancellato);
        ASSERT_TRUE(DeleteRecords(GetNomeTabellaRes(ID_ELEMENTI, 0), "key1", kCF));
        int n = 1;
        for (const char* d : {"UNO", "DUE", "TRE", "QUATTRO"})
            InserisciElemento(n++, QString::fromLatin1(d));
        TMascheraProva& m = Apri(ID_ELEMENTI, tqElementi, c.Cancellato);
        m.SetCompattaElementi(c.Compatta);
        Ui().PremiBottone(0); // "Si"
        Messaggi.clear();
        EXPECT_TRUE(m.CancellaQuadro());
        EXPECT_EQ(Elementi(), c.Attesi);
        EXPECT_EQ(std::count(Messaggi.begin(), Messaggi.end(), MSG_ON_AFTER_DELETE_DB),
                  c.Cancellato == 4 ? 0 : 1);
        EXPECT_FALSE(UniDB->InTransazione());
    }
}

TEST_P(MaskSalva, LaCancellazioneSiFermaSullaDomandaESulVetoESulFrontespizio) {
    InserisciSingolo(kCF, QStringLiteral("ROSSI SRL"));
    TMascheraProva& m = Apri(ID_SINGOLO, tqSingolo);
    // "No" to the question.
    EXPECT_FALSE(m.CancellaQuadro());
    EXPECT_EQ(Ui().Richieste.back().Richiesta.Testo, "Si conferma la cancellazione?");
    // Message 73 answering 3.
    Risposta = [](uint32_t msg, int32_t, int32_t) { return msg == MSG_ON_DELETE_DB ? 3 : 0; };
    Ui().PremiBottone(0);
    EXPECT_FALSE(m.CancellaQuadro());
    EXPECT_EQ(Denominazione(), "ROSSI SRL");
    // Confirmed: the row goes, the window ends with 2 and the status is empty again.
    Risposta = nullptr;
    Ui().PremiBottone(0);
    EXPECT_TRUE(m.CancellaQuadro());
    EXPECT_EQ(Denominazione(), "<nessuna riga>");
    EXPECT_EQ(m.ExitResult, 2);
    EXPECT_EQ(ReadStatusSQ(kCF).at(ID_SINGOLO - 1), u'V');
}

TEST_P(MaskSalva, LaDuplicaCopiaLaRigaSulDichiaranteScelto_EAggiornaIlSuoStato) {
    InserisciSingolo(kCF, QStringLiteral("ROSSI SRL"));
    InserisciSingolo(kAltro, QStringLiteral("VECCHIA"));
    TMascheraProva& m = Apri(ID_SINGOLO, tqSingolo);
    m.Scelto = kAltro;
    QString duranteIl157;
    Risposta = [&](uint32_t msg, int32_t, int32_t) {
        if (msg == MSG_AFTER_DUPLICA_ELEMENTO) duranteIl157 = PrgConf.Key1Duplica;
        return 0;
    };
    Ui().PremiBottone(0); // "Si vuole sostituire?" -> "Si"
    m.Duplica();
    EXPECT_EQ(Denominazione(kAltro), "ROSSI SRL");
    EXPECT_EQ(Denominazione(kCF), "ROSSI SRL");
    EXPECT_EQ(duranteIl157, kAltro);
    EXPECT_TRUE(PrgConf.Key1Duplica.isEmpty());
    EXPECT_EQ(ReadStatusSQ(kAltro).at(ID_SINGOLO - 1), u'C');
    EXPECT_TRUE(Testi().contains(QStringLiteral("Duplica effettuata\r\nCodice fiscale: ") + kAltro +
                                 QStringLiteral("\r\nElemento: 0")));

    // On itself: refused.
    m.Scelto = kCF;
    m.Duplica();
    EXPECT_EQ(Testi().back(), "Impossibile effettuare la duplica del record su se stesso");
}

TEST_P(MaskSalva, LaDuplicaDiUnElementoSulloStessoDichiaranteNeCreaUnoNuovo) {
    InserisciElemento(1, QStringLiteral("UNO"));
    InserisciElemento(2, QStringLiteral("DUE"));
    TMascheraProva& m = Apri(ID_ELEMENTI, tqElementi, 2);
    ASSERT_EQ(m.MaxInputElemento, 3);
    Ui().PremiBottone(0); // "Effettuare la duplica sul dichiarante selezionato?" -> "Si"
    m.Duplica();
    EXPECT_EQ(Elementi(), (QStringList{"1=UNO", "2=DUE", "3=DUE"}));
    EXPECT_EQ(m.MaxInputElemento, 4);
    EXPECT_EQ(m.TestoTotaleElementi, "Totale elementi: 3");
    EXPECT_TRUE(m.BottoneAbilitato(bmfSuccessivo));
}

// Another workstation added an element after this window counted them: the
// copy takes the next free number, never one already stored.
TEST_P(MaskSalva, LaDuplicaPrendeIlNumeroLiberoAncheSeUnAltraPostazioneHaAggiuntoUnElemento) {
    InserisciElemento(1, QStringLiteral("UNO"));
    InserisciElemento(2, QStringLiteral("DUE"));
    TMascheraProva& m = Apri(ID_ELEMENTI, tqElementi, 2);
    ASSERT_EQ(m.MaxInputElemento, 3);
    InserisciElemento(3, QStringLiteral("ALTRA POSTAZIONE"));
    Ui().PremiBottone(0); // "Effettuare la duplica sul dichiarante selezionato?" -> "Si"
    m.Duplica();
    EXPECT_EQ(Elementi(), (QStringList{"1=UNO", "2=DUE", "3=ALTRA POSTAZIONE", "4=DUE"}));
    EXPECT_EQ(m.MaxInputElemento, 5);
    EXPECT_EQ(m.TestoTotaleElementi, "Totale elementi: 4");
}

TEST_P(MaskSalva, INumeriDiElementoENavigazione) {
    for (int n = 1; n <= 7; ++n)
        InserisciElemento(n, QStringLiteral("E%1").arg(n));
    TMascheraProva& m = Apri(ID_ELEMENTI, tqElementi, 1);
    ASSERT_EQ(m.MaxInputElemento, 8);
    m.SetTestoSelezione(QStringLiteral("007"));
    EXPECT_TRUE(m.CaricaSelezione());
    EXPECT_EQ(m.TestoSelezione(), "7");
    EXPECT_EQ(m.CurrKey2, 7);
    EXPECT_EQ(GetMaskObjAsString(101, 1), "E7");
    // The last stored element is the end of "Successivo".
    m.NavigaElemento(true);
    EXPECT_EQ(m.CurrKey2, 7);
    m.NavigaElemento(false);
    EXPECT_EQ(m.CurrKey2, 6);
    // Out of range: the message, the shown number back in the box.
    m.SetTestoSelezione(QStringLiteral("9"));
    EXPECT_FALSE(m.CaricaSelezione());
    EXPECT_EQ(Testi().back(), "Valore fuori dai limiti.\r\nMin: 1\r\nMax: 8");
    EXPECT_EQ(m.TestoSelezione(), "6");
    // "Nuovo": the new element in insertion mode.
    m.NuovoElemento();
    EXPECT_EQ(m.CurrKey2, 8);
    EXPECT_EQ(m.EditMode(), emInserimento);
}

// A code typed into the box of a table of codes is locked exactly while it
// is shown: another workstation (a second process with its own lock
// manager) is refused it, and gets it once the mask shows another code or
// goes away. A code held by the other workstation makes the mask wait in the
// lock window: giving up keeps the code shown before, locked; the wait ends
// by itself when the other releases it. Every wait is bounded: a window
// still open after 20 s is closed and fails the test.
TEST_P(MaskSalva, IlCodiceMostratoEBloccatoVersoUnAltraPostazione) {
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-UNO");
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    ASSERT_TRUE(InitLocks(m_params.Database));
    struct TFineLocks {
        ~TFineLocks() { FreeLocks(); }
    } fineLocks;
    THelperLock altra(QStringLiteral(IVA_LOCK_HELPER));
    ASSERT_TRUE(
        altra.Avvia(m_params, QStringLiteral("luigi"), QStringLiteral("PC-DUE"), QStringLiteral("IVA")));
    auto provaAltra = [&](const QString& codice) {
        const int r = altra.Start(QStringLiteral("key"), codice, QStringLiteral("Maschera"));
        if (r == LOCK_PRESO) {
            EXPECT_TRUE(altra.End(QStringLiteral("key"), codice));
        }
        return r;
    };
    QTimer guardia;
    guardia.setInterval(20000);
    QObject::connect(&guardia, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "finestra di attesa rimasta aperta";
            d->QDialog::done(QDialog::Rejected);
        }
    });
    guardia.start();

    TMascheraProva& m = Apri(ID_CODICI, tqFuoriSQ, 0, QString());
    m.SetTestoSelezione(QStringLiteral("IVA22"));
    ASSERT_TRUE(m.CaricaSelezione());
    EXPECT_EQ(m.CodiceBloccato(), "IVA22");
    EXPECT_EQ(provaAltra(QStringLiteral("IVA22")), LOCK_IN_USO);
    m.SetTestoSelezione(QStringLiteral("IVA10"));
    ASSERT_TRUE(m.CaricaSelezione());
    EXPECT_EQ(provaAltra(QStringLiteral("IVA22")), LOCK_PRESO);
    EXPECT_EQ(provaAltra(QStringLiteral("IVA10")), LOCK_IN_USO);

    // Held elsewhere: the lock window; "Interrompi operazione" and "Si".
    ASSERT_EQ(altra.Start(QStringLiteral("key"), QStringLiteral("IVA04")), LOCK_PRESO);
    bool finestra = false;
    QuandoAperta([&](QWidget* w) {
        finestra = qobject_cast<TLockForm*>(w) != nullptr;
        auto* interrompi = w->findChild<QPushButton*>(QStringLiteral("ButtonAbort"));
        if (!interrompi) return;
        Ui().PremiBottone(0);
        QTest::mouseClick(interrompi, Qt::LeftButton);
    });
    m.SetTestoSelezione(QStringLiteral("IVA04"));
    EXPECT_FALSE(m.CaricaSelezione());
    EXPECT_TRUE(finestra);
    EXPECT_EQ(m.CurrKey1, "IVA10");
    EXPECT_EQ(m.CodiceBloccato(), "IVA10");
    EXPECT_EQ(provaAltra(QStringLiteral("IVA10")), LOCK_IN_USO);

    // Waiting: the other workstation lets the code go while the window retries.
    finestra = false;
    QuandoAperta([&](QWidget* w) {
        finestra = qobject_cast<TLockForm*>(w) != nullptr;
        EXPECT_TRUE(altra.End(QStringLiteral("key"), QStringLiteral("IVA04")));
    });
    ASSERT_TRUE(m.CaricaSelezione());
    EXPECT_TRUE(finestra);
    EXPECT_EQ(m.CurrKey1, "IVA04");
    EXPECT_EQ(provaAltra(QStringLiteral("IVA10")), LOCK_PRESO);
    EXPECT_EQ(provaAltra(QStringLiteral("IVA04")), LOCK_IN_USO);

    // The mask goes away: so does its lock.
    m_corrente.reset();
    m_maschera.reset();
    EXPECT_EQ(provaAltra(QStringLiteral("IVA04")), LOCK_PRESO);
}

// F8 in the box of a quadro of elements: the list of the taxpayer's elements
// (a statement that runs on the engine, the code quoted as a literal), the
// chosen element loaded, 96 before and 97 after; with 96 answered 1 the
// program's element is loaded without a list and its value emptied.
TEST_P(MaskSalva, LaListaDegliElementiCaricaQuelloSceltoOQuelloDelProgramma) {
    for (int n = 1; n <= 3; ++n)
        InserisciElemento(n, QStringLiteral("E%1").arg(n));
    TMascheraProva& m = Apri(ID_ELEMENTI, tqElementi, 1);
    m.SetTestoSelezione(QStringLiteral("1"));
    m.SceltoInElenco = 3;
    Messaggi.clear();
    m.ElencoSelezione();
    EXPECT_EQ(m.TitoloElenco, "Lista elementi");
    EXPECT_EQ(m.PosizioneElenco, "1");
    EXPECT_TRUE(m.SqlElenco.contains(QStringLiteral("where key1 = \"") + kCF + u'"'))
        << m.SqlElenco.toStdString();
    EXPECT_EQ(Righe(ConvertiApiciSQL(m.SqlElenco)).size(), 3) << m.SqlElenco.toStdString();
    EXPECT_EQ(m.CurrKey2, 3);
    EXPECT_EQ(m.TestoSelezione(), "3");
    EXPECT_EQ(GetMaskObjAsString(101, 1), "E3");
    EXPECT_EQ(std::count(Messaggi.begin(), Messaggi.end(), MSG_BEFORE_CONVALIDA_DICHIARANTE), 1);
    EXPECT_EQ(std::count(Messaggi.begin(), Messaggi.end(), MSG_AFTER_CONVALIDA_DICHIARANTE), 1);

    // Nothing chosen: nothing loaded, no 97.
    m.SceltoInElenco = QVariant();
    Messaggi.clear();
    m.ElencoSelezione();
    EXPECT_EQ(m.CurrKey2, 3);
    EXPECT_EQ(std::count(Messaggi.begin(), Messaggi.end(), MSG_AFTER_CONVALIDA_DICHIARANTE), 0);

    // The program supplies the element on 96.
    Risposta = [](uint32_t msg, int32_t, int32_t) -> int32_t {
        if (msg != MSG_BEFORE_CONVALIDA_DICHIARANTE) return 0;
        PrgConf.CustomKey.Value = QStringLiteral("2");
        return 1;
    };
    const int elenchi = m.Elenchi;
    m.ElencoSelezione();
    EXPECT_EQ(m.Elenchi, elenchi);
    EXPECT_EQ(m.CurrKey2, 2);
    EXPECT_EQ(GetMaskObjAsString(101, 1), "E2");
    EXPECT_TRUE(PrgConf.CustomKey.Value.isEmpty());
}

// The close question on a modified quadro, answer by answer: "Annulla"
// keeps the mask open and writes nothing, "No" closes without writing, "Si"
// closes after the save. The setting off asks all the same: a closing
// window never drops what was typed without the user saying so.
TEST_P(MaskSalva, LaDomandaAllaChiusuraSalvaOTrattieneOLasciaAndare) {
    struct TCaso {
        const char* Nome;
        bool Impostazione;
        int Bottone; // -1: not modified, no question expected
        bool Chiude;
        QString Atteso;
    };
    const TCaso casi[] = {
        {"annulla", true, 2, false, QStringLiteral("<nessuna riga>")},
        {"no", true, 1, true, QStringLiteral("<nessuna riga>")},
        {"si", true, 0, true, QStringLiteral("Chiusura srl")},
        {"impostazione spenta, annulla", false, 2, false, QStringLiteral("<nessuna riga>")},
        {"impostazione spenta, si", false, 0, true, QStringLiteral("Chiusura srl")},
        {"non modificato", false, -1, true, QStringLiteral("<nessuna riga>")},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        ASSERT_TRUE(EseguiIstruzione(QStringLiteral("delete from ") + GetNomeTabellaRes(ID_SINGOLO, 0), {}) >=
                    0);
        PrgConf.Impostazioni.ApplicazioneUtente.ChiediConfermaExitMaskForm = c.Impostazione;
        TMascheraProva& m = Apri(ID_SINGOLO, tqSingolo);
        if (c.Bottone >= 0) {
            SetMaskObjAsString(101, "Chiusura srl", 1);
            m.SetQuadroModificato(true);
        }
        const size_t domande = Ui().Conta(TTipoRichiesta::Domanda);
        if (c.Bottone >= 0) Ui().PremiBottone(c.Bottone);
        EXPECT_EQ(m.ConsentiChiusura(), c.Chiude);
        if (c.Bottone >= 0) {
            ASSERT_EQ(Ui().Conta(TTipoRichiesta::Domanda), domande + 1);
            EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Domanda).Richiesta.Testo,
                      "Salvare il quadro prima di uscire?");
        } else {
            EXPECT_EQ(Ui().Conta(TTipoRichiesta::Domanda), domande);
        }
        EXPECT_EQ(Denominazione(), c.Atteso);
    }
}

// A field linked to the registry writes the texts of its destination fields
// into the registry row of the code it shows, in the save's transaction.
TEST_P(MaskSalva, UnCampoCollegatoAllAnagraficaLaAggiornaAlSalvataggio) {
    const QString anagrafica = GetNomeTabellaRes(0, 0);
    ASSERT_FALSE(anagrafica.isEmpty());
    ASSERT_TRUE(CreaTabella(0, TOpzioniCreaTabella{QString(), QString(), false, false}));
    ASSERT_TRUE(InsertValoreCampo(anagrafica, {"key1", "cogn_rag_s"}, {kAltro, "VECCHIO"}));
    TMascheraProva& m = Apri(ID_SINGOLO, tqSingolo);
    TMaskObj* codice = m.MaskObjList().PerIdMask(101);
    ASSERT_NE(codice, nullptr);
    codice->LinkAnagrUnica = true;
    codice->NomeCampiAU = QStringList{QStringLiteral("cogn_rag_s")};
    codice->IdMaskDestAU = {104};
    SetMaskObjAsString(101, kAltro, 1);
    SetMaskObjAsString(104, "15/03/2025", 1);
    m.SetQuadroModificato(true);
    ASSERT_TRUE(m.Salva(false)) << Testi().join(" | ").toStdString();
    const auto r = Righe(
        QStringLiteral("select cogn_rag_s from ") + anagrafica + QStringLiteral(" where key1 = ?"), {kAltro});
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0][0].toString(), "15/03/2025");
}

// A save never writes over a row that another workstation (a second process
// on the same data) changed, created or deleted after this mask read it: the
// save is refused with the choice of reading the row again, and the user's
// typing stays on screen until they choose it. The mask's own saves, one
// after another, compare with what it wrote itself.
TEST_P(MaskSalva, UnaRigaCambiataDaUnAltraPostazioneNonVieneSovrascritta) {
    InserisciSingolo(kCF, QStringLiteral("Rossi srl"));
    THelperLock altra(QStringLiteral(IVA_LOCK_HELPER));
    ASSERT_TRUE(
        altra.Avvia(m_params, QStringLiteral("luigi"), QStringLiteral("PC-DUE"), QStringLiteral("IVA")));
    const QString tabella = GetNomeTabellaRes(ID_SINGOLO, 0);
    auto altraScrive = [&](const QString& sql) { return altra.Chiedi(QStringLiteral("sql ") + sql, "Q "); };
    const QString modificato = QStringLiteral("Il quadro è stato modificato da un'altra postazione");

    TMascheraProva& m = Apri(ID_SINGOLO, tqSingolo);
    ASSERT_EQ(m.EditMode(), emModifica);
    SetMaskObjAsString(101, "Rossi e figli srl", 1);
    ASSERT_TRUE(m.SalvaQuadro()) << Testi().join(" | ").toStdString();
    SetMaskObjAsFloat(102, 700, 1);
    ASSERT_TRUE(m.SalvaQuadro()) << Testi().join(" | ").toStdString();
    EXPECT_EQ(Denominazione(), "Rossi e figli srl");

    ASSERT_EQ(altraScrive(QStringLiteral("update ") + tabella +
                          QStringLiteral(" set va001 = 'Bianchi spa' where key1 = '") + kCF + u'\''),
              "Q 1");
    SetMaskObjAsString(101, "Verdi snc", 1);
    m.SetQuadroModificato(true);
    Ui().PremiBottone(1); // "Annulla"
    EXPECT_FALSE(m.Salva(false));
    EXPECT_EQ(Denominazione(), "Bianchi spa");
    ASSERT_FALSE(Ui().Richieste.empty());
    const TRichiestaUi& domanda = Ui().Richieste.back().Richiesta;
    EXPECT_TRUE(domanda.Testo.startsWith(modificato)) << domanda.Testo.toStdString();
    ASSERT_EQ(domanda.Bottoni.size(), 2u);
    EXPECT_EQ(domanda.Bottoni[0].Caption, "Ricarica");
    EXPECT_EQ(GetMaskObjAsString(101, 1), "Verdi snc");
    EXPECT_TRUE(m.QuadroModificato());

    Ui().PremiBottone(0); // "Ricarica"
    EXPECT_FALSE(m.Salva(false));
    EXPECT_EQ(GetMaskObjAsString(101, 1), "Bianchi spa");
    EXPECT_FALSE(m.QuadroModificato());
    SetMaskObjAsString(101, "Verdi snc", 1);
    ASSERT_TRUE(m.Salva(false)) << Testi().join(" | ").toStdString();
    EXPECT_EQ(Denominazione(), "Verdi snc");

    // Deleted elsewhere: not brought back.
    ASSERT_EQ(altraScrive(QStringLiteral("delete from ") + tabella + QStringLiteral(" where key1 = '") + kCF +
                          u'\''),
              "Q 1");
    SetMaskObjAsString(101, "Gialli sas", 1);
    EXPECT_FALSE(m.Salva(false));
    EXPECT_EQ(Denominazione(), "<nessuna riga>");
    EXPECT_TRUE(Ui().Richieste.back().Richiesta.Testo.startsWith(modificato));

    // Found missing, then created elsewhere: not written over.
    TMascheraProva& nuova = Apri(ID_SINGOLO, tqSingolo, 0, kAltro);
    ASSERT_EQ(nuova.EditMode(), emInserimento);
    ASSERT_EQ(altraScrive(QStringLiteral("insert into ") + tabella +
                          QStringLiteral(" (key1, va001) values ('") + kAltro +
                          QStringLiteral("', 'Creato altrove')")),
              "Q 1");
    SetMaskObjAsString(101, "Mio", 1);
    EXPECT_FALSE(nuova.Salva(false));
    EXPECT_EQ(Denominazione(kAltro), "Creato altrove");
    EXPECT_TRUE(Ui().Richieste.back().Richiesta.Testo.startsWith(modificato));
}

// A full disk on the server (here a trigger that fails as the server does
// when a table's file cannot grow): the save is refused in the user's words,
// with the server's own under "Dettaglio", and nothing of it is stored.
class MaskSalvaServer : public MaskSalva {};
INSTANTIATE_TEST_SUITE_P(Server, MaskSalvaServer, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

TEST_P(MaskSalvaServer, UnDiscoPienoSulServerLoDiceInItalianoENonSalvaNulla) {
    InserisciSingolo(kCF, QStringLiteral("ROSSI SRL"));
    UniDB->EseguiDiretto(QStringLiteral(
        "create function disco_pieno() returns trigger as $$ begin raise exception 'could not extend file "
        "\"base/16384/16385\": No space left on device' using errcode = '53100', hint = 'Check free disk "
        "space.'; end $$ language plpgsql"));
    UniDB->EseguiDiretto(QStringLiteral("create trigger pieno before update on ") +
                         GetNomeTabellaRes(ID_SINGOLO, 0) +
                         QStringLiteral(" for each row execute function disco_pieno()"));
    TMascheraProva& m = Apri(ID_SINGOLO, tqSingolo);
    SetMaskObjAsString(101, "Bianchi spa", 1);
    m.SetQuadroModificato(true);
    Ui().Richieste.clear();
    EXPECT_FALSE(m.Salva(false));
    EXPECT_EQ(Denominazione(), "ROSSI SRL");
    EXPECT_TRUE(m.QuadroModificato());
    EXPECT_FALSE(UniDB->InTransazione());
    ASSERT_EQ(Testi().size(), 1) << Testi().join(" | ").toStdString();
    const QString& testo = Testi().first();
    EXPECT_TRUE(
        testo.startsWith(QStringLiteral("Il disco del server è pieno.\r\nNulla di questa operazione è stato "
                                        "salvato")))
        << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("Liberare spazio sul disco del server")))
        << testo.toStdString();
    const qsizetype dettaglio = testo.indexOf(QStringLiteral("Dettaglio:"));
    ASSERT_GT(dettaglio, 0) << testo.toStdString();
    EXPECT_GT(testo.indexOf(QStringLiteral("No space left on device")), dettaglio) << testo.toStdString();
}
