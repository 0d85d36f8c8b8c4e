// Another workstation (a second process with its own lock manager on the
// same data database) and the main window's lock on a taxpayer: held while
// the taxpayer is being accepted and while a quadro of it is open, free as
// soon as its last quadro has closed although the taxpayer stays current.
// Each side is shown who holds it by program account and workstation.

#include "AltraPostazioneProva.h"
#include "FixtureMainForm.h"

// The fixture quadri live beside the mask tests.
#undef IVA_TEST_DATA_DIR
#define IVA_TEST_DATA_DIR IVA_MASCHERE_PROVA_DIR
#include "../masks/MascheraProva.h"

#include "database/LibDB.h"
#include "database/LibDBBackup.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibLockForm.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "support/DatabaseProva.h"
#include "support/FinestreProva.h"
#include "support/HelperLock.h"
#include "widgets/LibDBGridForm.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

const QString CF_ROSSI = CodiceFiscale(QStringLiteral("RSSMRA80A01H501"));
const QString CF_VERDI = CodiceFiscale(QStringLiteral("VRDNNA85M41F205"));
const QString NOME_FILE_SQ = QStringLiteral("IVA-2025-SQ.MSK");
const QString FileAlbero =
    QStringLiteral("[Quadri principali]\r\n"
                   "Name1=VA\r\nDescr1=Informazioni sull'attività\r\nValue1=202\r\nIdRes1=5\r\n");

QStringList Righe(QTreeWidget* lista);

class LockDichiarante : public AltraPostazioneProva {
protected:
    // Watches for the wait window: keeps its header and rows, then gives up
    // the wait as the user does.
    void GuardaAttesa(QObject& contesto, QTimer& guarda, QString& header, QStringList& righe) {
        QObject::connect(&guarda, &QTimer::timeout, &contesto, [this, &guarda, &header, &righe] {
            auto* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"));
            if (!f || !righe.isEmpty() || f->Count < 1) return;
            header = Controllo<QLabel>(f, "LabelInfo")->text();
            righe = Righe(Controllo<QTreeWidget>(f, "LockList"));
            guarda.stop();
            Ui().PremiBottone(0); // "Interrompere l'operazione?" Si
            QTest::mouseClick(Controllo<QPushButton>(f, "ButtonAbort"), Qt::LeftButton);
        });
    }
    // The rows the wait window shows for the other workstation's hold; on a
    // server the holder's last contact and the bound of a silent one's hold
    // follow.
    QStringList RigheDellAltra(const QStringList& mostrate) const {
        QStringList attese{"Dettaglio=Stato quadri", "Utente=l.verdi", "Postazione=PC-DUE",
                           "Applicazione=Programma IVA", "Anno=2025"};
        if (IsPostgres() && mostrate.size() == 7 && mostrate[5].startsWith("Ultimo contatto="))
            attese << mostrate[5] << "Nota=Se la postazione non risponde, il blocco si libera entro 2 minuti";
        return attese;
    }

    void SetUp() override {
        AltraPostazioneProva::SetUp();
        if (HasFatalFailure()) return;
        LiberaResInfoList();
        ASSERT_TRUE(CaricaDefinizioniProva());
        PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = QStringLiteral("m.rossi");
        ASSERT_NO_FATAL_FAILURE(CreaArchivi({
            {CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
            {CF_VERDI, QStringLiteral("VERDI"), QStringLiteral("ANNA")},
        }));
        ASSERT_NO_FATAL_FAILURE(AggiungiMarcaVerificata());
        for (int id : {ID_SINGOLO, 498})
            ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, false})) << id;
        ASSERT_NO_FATAL_FAILURE(ApriConAltraPostazione(NOME_FILE_SQ, FileAlbero));
    }
    void TearDown() override {
        m_altra.reset();
        ServiziMaskForm = TServiziMaskForm();
        AltraPostazioneProva::TearDown();
        LiberaDefinizioniProva();
    }

    // The other workstation tries the taxpayer's key: LOCK_PRESO or LOCK_IN_USO.
    int ProvaAltra(const QString& codice) {
        const int r = m_altra->Start(QStringLiteral("key"), codice, QStringLiteral("Maschera"));
        if (r == LOCK_PRESO) {
            EXPECT_TRUE(m_altra->End(QStringLiteral("key"), codice));
        }
        return r;
    }

    QTreeWidget* Albero() { return Trova<QTreeWidget>(QStringLiteral("TreeListaModelli")); }
    // A double click on the quadro's node, as the mouse makes it.
    void DoppioClicQuadro() {
        QTreeWidgetItem* nodo = Albero()->topLevelItem(0)->child(0);
        const QRect riga = Albero()->visualItemRect(nodo);
        QTest::mouseClick(Albero()->viewport(), Qt::LeftButton, Qt::NoModifier, riga.center());
        QTest::mouseDClick(Albero()->viewport(), Qt::LeftButton, Qt::NoModifier, riga.center());
    }
    // Opens the quadro; azione runs while its window is up, which then closes.
    void ApriQuadro(const std::function<void(TMaskForm&)>& azione) {
        bool guidata = false;
        QuandoAperta(QStringLiteral("MaskForm"), [&](QWidget* w) {
            auto* form = qobject_cast<TMaskForm*>(w);
            ASSERT_NE(form, nullptr);
            guidata = true;
            azione(*form);
            form->close();
        });
        DoppioClicQuadro();
        EXPECT_TRUE(guidata);
    }
};

QStringList Righe(QTreeWidget* lista) {
    QStringList r;
    for (int i = 0; i < lista->topLevelItemCount(); ++i)
        r << lista->topLevelItem(i)->text(0) + "=" + lista->topLevelItem(i)->text(1);
    return r;
}

TEST_P(LockDichiarante, IlDichiaranteEBloccatoSoloMentreUnSuoQuadroEAperto) {
    Digita(CF_ROSSI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscReale, CF_ROSSI);
    // Current here, with no quadro open: the other takes it at once.
    EXPECT_EQ(ProvaAltra(CF_ROSSI), LOCK_PRESO);
    EXPECT_EQ(LockCondivisi(CF_ROSSI), 0);

    ApriQuadro([&](TMaskForm&) {
        EXPECT_EQ(LockCondivisi(CF_ROSSI), 1);
        EXPECT_EQ(ProvaAltra(CF_ROSSI), LOCK_IN_USO);
        // The other is shown this workstation's program account and name.
        EXPECT_EQ(m_altra->Titolare(CF_ROSSI), QStringLiteral("m.rossi|PC-UNO"));
        EXPECT_EQ(ProvaAltra(CF_VERDI), LOCK_PRESO);
    });
    ASSERT_EQ(m_aperture, std::vector<bool>{true});
    // The last quadro closed: free again, the taxpayer still current here.
    EXPECT_EQ(PrgConf.CurrDich.CodFiscReale, CF_ROSSI);
    EXPECT_EQ(LockCondivisi(CF_ROSSI), 0);
    EXPECT_EQ(m_altra->Titolare(CF_ROSSI), QString());
    EXPECT_EQ(ProvaAltra(CF_ROSSI), LOCK_PRESO);

    // Opened again, taken again.
    ApriQuadro([&](TMaskForm&) { EXPECT_EQ(ProvaAltra(CF_ROSSI), LOCK_IN_USO); });
    EXPECT_EQ(ProvaAltra(CF_ROSSI), LOCK_PRESO);
    EXPECT_TRUE(Ui().Richieste.empty());
}

// Every use counts: the taxpayer goes free only when the last one ends.
TEST_P(LockDichiarante, UsiAnnidatiLiberanoIlDichiaranteSoloAllUltimo) {
    ASSERT_TRUE(m_form->PrendiLock(CF_VERDI));
    ASSERT_TRUE(m_form->PrendiLock(CF_VERDI.toLower()));
    EXPECT_EQ(LockCondivisi(CF_VERDI), 1);
    m_form->RilasciaLock(CF_VERDI);
    EXPECT_EQ(ProvaAltra(CF_VERDI), LOCK_IN_USO);
    m_form->RilasciaLock(CF_VERDI);
    EXPECT_EQ(ProvaAltra(CF_VERDI), LOCK_PRESO);
    // A release with nothing held is not counted against the next use.
    m_form->RilasciaLock(CF_VERDI);
    ASSERT_TRUE(m_form->PrendiLock(CF_VERDI));
    EXPECT_EQ(ProvaAltra(CF_VERDI), LOCK_IN_USO);
    m_form->RilasciaLock(CF_VERDI);
    EXPECT_EQ(ProvaAltra(CF_VERDI), LOCK_PRESO);
}

// The other workstation has a quadro of the taxpayer open: opening one here
// waits, naming the other's program account and workstation; given up, the
// quadro does not open and nothing is left held. Once the other's quadro has
// closed, the quadro opens without waiting.
TEST_P(LockDichiarante, UnQuadroApertoAltroveFaAttendereEMostraUtenteEPostazione) {
    QObject contesto; // pending guards die with the test
    Digita(CF_ROSSI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscReale, CF_ROSSI);
    ASSERT_EQ(m_altra->Start(QStringLiteral("share"), CF_ROSSI, QStringLiteral("Stato quadri")), LOCK_PRESO);

    QString header;
    QStringList righe;
    QTimer guarda;
    GuardaAttesa(contesto, guarda, header, righe);
    guarda.start(50);
    QTimer::singleShot(20000, &contesto, [] {
        if (auto* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"))) f->done(mrOk);
    });
    DoppioClicQuadro();
    guarda.stop();
    EXPECT_EQ(m_aperture, std::vector<bool>{false});
    EXPECT_EQ(header,
              QStringLiteral("  Identificativo condiviso (") + CF_ROSSI + QStringLiteral(") già in uso da:"));
    EXPECT_EQ(righe, RigheDellAltra(righe));
    EXPECT_EQ(LockCondivisi(CF_ROSSI), 0);
    EXPECT_EQ(FinestraVisibile<TLockForm>(QStringLiteral("LockForm")), nullptr);

    // The other closes its quadro: the next opening goes through at once.
    ASSERT_TRUE(m_altra->End(QStringLiteral("share"), CF_ROSSI));
    bool attesa = false;
    ApriQuadro([&](TMaskForm&) {
        attesa = attesa || FinestraVisibile<TLockForm>(QStringLiteral("LockForm")) != nullptr;
        EXPECT_EQ(ProvaAltra(CF_ROSSI), LOCK_IN_USO);
    });
    EXPECT_FALSE(attesa);
    EXPECT_EQ(m_aperture, (std::vector<bool>{false, true}));
    EXPECT_EQ(ProvaAltra(CF_ROSSI), LOCK_PRESO);
}

// A duplicate from a quadro onto another taxpayer writes that taxpayer's
// rows: while another workstation has one of its quadri open, the duplicate
// waits naming the holder and, given up, writes nothing and keeps nothing
// held. Once the other has closed it, the duplicate goes through and lets the
// taxpayer go at once, the window still holding its own.
TEST_P(LockDichiarante, LaDuplicaSuUnDichiaranteApertoAltroveERifiutataENonScriveNulla) {
    QObject contesto; // pending guards die with the test
    ASSERT_TRUE(CreaTabella(ID_ELEMENTI, TOpzioniCreaTabella{QString(), QString(), false, false}));
    const QString elementi = GetNomeTabellaRes(ID_ELEMENTI, 0);
    ASSERT_TRUE(InsertValoreCampo(elementi, {"key1", "key2", "ve001", "ve002"},
                                  {CF_ROSSI, 1, QStringLiteral("PRIMO"), 100}));
    Digita(CF_ROSSI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
    ASSERT_EQ(m_altra->Start(QStringLiteral("share"), CF_VERDI, QStringLiteral("Stato quadri")), LOCK_PRESO);
    const auto righeVerdi = [&] {
        return SelezionaRighe(QStringLiteral("select ve001 from ") + elementi +
                                  QStringLiteral(" where key1 = ?"),
                              {CF_VERDI})
            .size();
    };
    const auto testi = [&] {
        QStringList t;
        for (const auto& r : Ui().Richieste)
            t << r.Richiesta.Testo;
        return t;
    };

    // "Duplica" as the user clicks it, the taxpayer chosen in the list.
    const auto duplicaSuVerdi = [&](TMaskForm& form) {
        Ui().PremiBottone(1); // "Effettuare la duplica sul dichiarante selezionato?" No: the list
        bool scelto = false;
        QuandoAperta(QStringLiteral("DBGridForm"), [&](QWidget* w) {
            auto* lista = qobject_cast<TDBGridForm*>(w);
            ASSERT_NE(lista, nullptr);
            scelto = lista->LocateValue(QStringLiteral("key1"), CF_VERDI);
            QTest::mouseClick(lista->BtnOk, Qt::LeftButton);
        });
        QToolButton* duplica = nullptr;
        for (QToolButton* b : form.findChildren<QToolButton*>())
            if (b->text() == QStringLiteral("Duplica") && b->isVisible()) duplica = b;
        ASSERT_NE(duplica, nullptr);
        ASSERT_TRUE(duplica->isEnabled());
        QTest::mouseClick(duplica, Qt::LeftButton);
        EXPECT_TRUE(scelto);
    };

    QString header;
    QStringList righe;
    QTimer guarda;
    GuardaAttesa(contesto, guarda, header, righe);
    QTimer::singleShot(20000, &contesto, [] {
        if (auto* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"))) f->done(mrOk);
    });

    bool guidata = false;
    QuandoAperta(QStringLiteral("MaskForm"), [&](QWidget* w) {
        auto* form = qobject_cast<TMaskForm*>(w);
        ASSERT_NE(form, nullptr);
        guidata = true;
        // Held elsewhere: the wait names the holder; given up, nothing written.
        guarda.start(50);
        duplicaSuVerdi(*form);
        guarda.stop();
        EXPECT_EQ(header, QStringLiteral("  Identificativo condiviso (") + CF_VERDI +
                              QStringLiteral(") già in uso da:"));
        EXPECT_EQ(righe, RigheDellAltra(righe));
        EXPECT_EQ(righeVerdi(), 0);
        EXPECT_FALSE(testi().join(u'\n').contains(QStringLiteral("Duplica effettuata")));
        EXPECT_EQ(LockCondivisi(CF_VERDI), 0);
        EXPECT_EQ(FinestraVisibile<TLockForm>(QStringLiteral("LockForm")), nullptr);

        // Let go there: the duplicate goes through without waiting.
        ASSERT_TRUE(m_altra->End(QStringLiteral("share"), CF_VERDI));
        righe.clear();
        guarda.start(50);
        duplicaSuVerdi(*form);
        guarda.stop();
        EXPECT_TRUE(righe.isEmpty());
        EXPECT_EQ(righeVerdi(), 1);
        EXPECT_TRUE(testi().join(u'\n').contains(QStringLiteral("Duplica effettuata\r\nCodice fiscale: ") +
                                                 CF_VERDI));
        EXPECT_EQ(ProvaAltra(CF_VERDI), LOCK_PRESO);
        EXPECT_EQ(ProvaAltra(CF_ROSSI), LOCK_IN_USO);
        form->close();
    });
    PrgConf.CurrDich.Elemento = 1;
    const THandleEventCallBack maschera = [](uint32_t, int32_t, int32_t, THandleEventParams&) -> int32_t {
        return 0;
    };
    EXPECT_TRUE(
        CreateMaskForm(ID_ELEMENTI, {}, QString(), maschera, {}, 0, 0, false, false, QString(), false, 0));
    EXPECT_TRUE(guidata);
    EXPECT_EQ(ProvaAltra(CF_ROSSI), LOCK_PRESO);
}

// Another workstation restores the database from a backup. While it waits
// for this one, this one is told who waits and is asked to save and close;
// once restored, it is told by whom. A quadro read before the restore is
// never saved over the restored rows, even one that outlived the restore
// because its workstation lost its locks meanwhile (a lease that ran out
// while it could not reach the others): its save tells first who restored
// the database and when, then that the quadro, closed, was not saved. The
// list of those connected names the workstations by name and user.
TEST_P(LockDichiarante, UnRipristinoAltroveAvvisaPrimaEDopoENonSiSalvaSopraIDatiRipristinati) {
    // The system tables every backup of the program holds.
    ASSERT_NO_FATAL_FAILURE(CreaTabelleSistemaDiProva());
    const QString tabella = GetNomeTabellaRes(ID_SINGOLO, 0);
    ASSERT_TRUE(InsertValoreCampo(tabella, {"key1", "va001", "va002"},
                                  {CF_ROSSI, QStringLiteral("ROSSI DEL BACKUP"), 1}));
    ASSERT_TRUE(InsertValoreCampo(tabella, {"key1", "va001", "va002"},
                                  {CF_VERDI, QStringLiteral("VERDI DEL BACKUP"), 2}));
    const auto righe = [&] {
        QStringList r;
        for (const QVariantList& v : SelezionaRighe(QStringLiteral("select key1, va001, va002 from ") +
                                                        tabella + QStringLiteral(" order by key1"),
                                                    {}))
            r << v.value(0).toString() + u'|' + v.value(1).toString() + u'|' + v.value(2).toString();
        return r;
    };
    const QStringList delBackup = righe();
    ASSERT_EQ(delBackup.size(), 2);
    const QString backup = QDir(m_cartella.path()).filePath(QStringLiteral("ripristino.bak"));
    ASSERT_TRUE(BackupDatabase(UniDB->GetNomeDatabase(), backup, QStringLiteral("prova"), QString(), true));
    const auto testi = [&] {
        QStringList t;
        for (const auto& r : Ui().Richieste)
            t << r.Richiesta.Testo;
        return t;
    };
    const QString attende = QStringLiteral(
        "La postazione PC-DUE (utente l.verdi) attende di ripristinare il database da un backup.\r\n\r\n"
        "Salvare e chiudere i quadri aperti: il ripristino inizia quando tutte le postazioni li hanno "
        "chiusi, "
        "e sostituisce i dati registrati con quelli del backup.");
    // Who restored and when, by the server's clock, as its notice holds it.
    const auto ripristinato = [&] {
        QSqlQuery q(Locks->Archivio().Connessione());
        const QString avvisi = QString(Locks->Archivio().NomeTabella())
                                   .replace(QStringLiteral("locks_"), QStringLiteral("avvisi_"));
        const QString quando =
            q.exec(QStringLiteral("select momento from ") + avvisi +
                   QStringLiteral(" where tipo = 'ripristino' order by id desc limit 1")) &&
                    q.next()
                ? q.value(0).toDateTime().toLocalTime().toString(QStringLiteral("dd/MM/yyyy 'alle' HH:mm"))
                : QStringLiteral("?");
        return QStringLiteral("Il database è stato ripristinato da un backup dalla postazione PC-DUE (utente "
                              "l.verdi) il ") +
               quando +
               QStringLiteral(".\r\n\r\nI dati registrati ora sono quelli del backup ripristinato da quella "
                              "postazione: i quadri aperti sono stati chiusi senza salvare.");
    };

    // Each workstation once, by name and user, whatever its connections.
    QStringList connessi;
    for (const TUtenteConnesso& c : GetListaUtentiConnessi())
        connessi << c.HostName + QStringLiteral(" * ") + c.LoginName + QStringLiteral(" * ") + c.ProgramName +
                        (c.Propria ? QStringLiteral(" (questa)") : QString());
    EXPECT_TRUE(connessi.contains(QStringLiteral("PC-UNO * m.rossi * Dichiarazione IVA - 2025 (questa)")))
        << connessi.join(u'\n').toStdString();
    EXPECT_TRUE(connessi.contains(QStringLiteral("PC-DUE * l.verdi * Programma IVA")))
        << connessi.join(u'\n').toStdString();
    for (const QString& c : connessi)
        EXPECT_FALSE(c.endsWith(QStringLiteral(" * IVA"))) << c.toStdString();

    // A quadro open here: the restore waits, and this workstation is told.
    Digita(CF_ROSSI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscReale, CF_ROSSI);
    ApriQuadro([&](TMaskForm& form) {
        SetMaskObjAsString(101, QStringLiteral("ROSSI SCRITTO PRIMA"), 1);
        ASSERT_GT(
            m_altra->Chiedi(QStringLiteral("ripristina ") + backup, QStringLiteral("A ")).mid(2).toLongLong(),
            0);
        QTRY_VERIFY_WITH_TIMEOUT(testi().contains(attende), 30000);
        EXPECT_FALSE(testi().join(u'\n').contains(QStringLiteral("ripristinato")));
        EXPECT_EQ(righe(), delBackup);
        // Saved and closed, as asked: the restore goes on.
        QTest::mouseClick(Controllo<QToolButton>(&form, "ButtonSalvaEdEsci"), Qt::LeftButton);
    });
    ASSERT_EQ(m_aperture, std::vector<bool>{true});
    ASSERT_EQ(m_altra->Chiedi(QString(), QStringLiteral("P "), 120000), QStringLiteral("P 1"));
    // Told afterwards, by whom; the save made before is gone with the rest.
    QTRY_VERIFY_WITH_TIMEOUT(testi().contains(ripristinato()), 30000);
    EXPECT_EQ(testi().count(attende), 1);
    EXPECT_EQ(righe(), delBackup);

    // A quadro that outlives a restore: its lock gone as a lease that ran out
    // takes it, the other restores, and the save comes before this
    // workstation has looked at the notices.
    ApriQuadro([&](TMaskForm& form) {
        EXPECT_EQ(GetMaskObjAsString(101, 1), QStringLiteral("ROSSI DEL BACKUP"));
        SetMaskObjAsString(101, QStringLiteral("ROSSI LETTO PRIMA"), 1);
        QSqlQuery q(Locks->Archivio().Connessione());
        ASSERT_TRUE(q.exec(QStringLiteral("delete from ") + Locks->Archivio().NomeTabella() +
                           QStringLiteral(" where computer = 'PC-UNO'")));
        ASSERT_GT(
            m_altra->Chiedi(QStringLiteral("ripristina ") + backup, QStringLiteral("A ")).mid(2).toLongLong(),
            0);
        ASSERT_EQ(m_altra->Chiedi(QString(), QStringLiteral("P "), 120000), QStringLiteral("P 1"));
        const qsizetype prima = testi().size();
        QTest::mouseClick(Controllo<QToolButton>(&form, "ButtonSalva"), Qt::LeftButton);
        ASSERT_EQ(testi().size(), prima + 2) << testi().mid(prima).join(u'\n').toStdString();
        // What happened first, as every workstation is told it; then what
        // became of the save, which agrees with it.
        EXPECT_EQ(testi().at(prima), ripristinato());
        EXPECT_EQ(testi().at(prima + 1),
                  QStringLiteral("Il quadro non è stato salvato.\r\n\r\nI dati sullo schermo erano "
                                 "precedenti al ripristino e non sostituiscono quelli ripristinati.\r\nPer "
                                 "lavorare sui dati ripristinati riaprire il quadro."));
        EXPECT_EQ(righe(), delBackup);
        // Closed without saving, as the notice says.
        EXPECT_FALSE(form.isVisible());
        EXPECT_FALSE(form.QuadroModificato());
    });
    EXPECT_EQ(righe(), delBackup);
    // Nothing told afterwards says otherwise: the notice was told once.
    const qsizetype detti = testi().size();
    ControllaAvvisiLocks();
    EXPECT_EQ(testi().size(), detti) << testi().mid(detti).join(u'\n').toStdString();
}

TEST_P(LockDichiarante, RifiutoDelProgrammaNonLasciaIlLock) {
    m_programma.Risultati[MSG_AFTER_CONVALIDA_DICHIARANTE] = -1;
    Digita(CF_ROSSI);
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscReale.isEmpty());
    EXPECT_EQ(ProvaAltra(CF_ROSSI), LOCK_PRESO);
}

INSTANTIATE_TEST_SUITE_P(Motori, LockDichiarante, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

} // namespace
