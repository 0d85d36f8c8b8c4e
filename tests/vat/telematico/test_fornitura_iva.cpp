// The supply run of command 307 and the check of command 1305 on both
// engines, end to end: three taxpayers whose rows are saved again through
// the masks' recalculation, selected and written by the batch window as one
// supply, checked by the stand-in control program through a real JVM, and
// registered; the same supply on a new installation, whose intermediary is
// saved in the archive the command opens; the one-return check registers
// nothing; a company without a signatory is filed, and both runs say what its
// front page lacks.

#include "../bench/ProxyLatenza.h"
#include "FixtureIvaTel.h"
#include "filing/SchedaIntermediario.h"

#include "vat/frontespizio/Frontespizio.h"
#include "vat/intercalare/Intercalare.h"
#include "vat/telematico/TelematicoIva.h"

#include "database/LibDB.h"
#include "database/LibDBAccessoDiretto.h"
#include "database/LibDBCampi.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBSql.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "filing/CreaTelematicoFornitura.h"
#include "filing/LibDesktopTelematico.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskRicalcolo.h"
#include "support/FinestreProva.h"
#include "support/HelperLock.h"
#include "support/LockBatchProva.h"
#include "taxpayers/LibRegistroTelematici.h"
#include "widgets/FixtureWidgets.h"
#include "widgets/LibBatchForm.h"
#include "widgets/LibDBGridModel.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

namespace {

const QString CF_BIANCHI = QStringLiteral("BNCLCU75B41F205Z");

// Every key lock granted: no other workstation in these tests.
class TLockLiberi : public TLockChiaviBatch {
public:
    bool Blocca(const QString&, const QString&) override { return true; }
    void Rilascia(const QString&) override {}
};

QStringList Registro() {
    QStringList righe;
    TQueryGuardia q(EseguiQuery(SQLSelect({QStringLiteral("nomefile"), QStringLiteral("stcontroll")}) +
                                    SQLFrom(GetNomeTabellaRes(496, 0)),
                                false, QString(), true));
    if (!q) return {QStringLiteral("<registro non leggibile>")};
    for (q->First(); !q->Eof(); q->Next())
        righe << q->Fields(0)->AsString().trimmed() + u'|' + q->Fields(1)->AsString().trimmed();
    return righe;
}

} // namespace

class FornituraIva : public IvaTel {
protected:
    void SetUp() override {
        IvaTel::SetUp();
        if (HasFatalFailure()) return;
        PrgConf.Impostazioni.Globale.ControlloTelematico = true;
        PrgConf.Dirs.TelematiciTemp = Cartella("file non controllati");
        PrgConf.Dirs.Telematici = Cartella("file controllati");
        PrgConf.Dirs.ControlliTelematici = Cartella("controlli telematici");
        for (const char* jar : {"SuppTelem.jar", "ctrlprova.jar"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(IVA_JAR_PROVA_DIR "/") + QLatin1String(jar),
                                    PrgConf.Dirs.ControlliTelematici + QLatin1String(jar)));
        Inserisci(493, {{"key1", "IVA25"},
                        {"nomejar", "ctrlprova.jar"},
                        {"classecontrollo", "ControlloProva"},
                        {"classevisualizza", "VisualizzaProva"}});
        TempoMassimoControlloMs = 60000;
        ApriReportControllo = [this](const QString& pdf) { m_report << pdf; };
        SceltaCartellaDesktopTelematico = [](const QString&, const QString&) { return QString(); };
        AvvioDesktopTelematico = [](const QString&, const QString&) { return true; };
        ImpostaLockChiaviBatch(&m_lock);
    }
    void TearDown() override {
        ImpostaLockChiaviBatch(nullptr);
        ApriReportControllo = nullptr;
        SceltaCartellaDesktopTelematico = nullptr;
        AvvioDesktopTelematico = nullptr;
        IvaTel::TearDown();
    }
    QString Cartella(const char* nome) {
        const QString c = m_cartella.filePath(QLatin1String(nome)) + u'/';
        QDir().mkpath(c);
        return c;
    }
    // The rows of the return saved again through the masks, as the
    // recalculation command does.
    void Ricalcola(const QString& cf) {
        Corrente(cf);
        ASSERT_TRUE(RicalcoloQuadroAdElementi(90, {}, QStringLiteral("17.01.11"), HandleEventIntercalare, {},
                                              false, QString(), false));
    }
    void TreContribuenti() {
        DueDichiarazioni();
        Anagrafica(CF_BIANCHI, "BIANCHI", "LUCIA", {{"sesso", "F"}, {"datanascit", "01/02/1975"}});
        Frontespizio(CF_BIANCHI, {{"cognome", "BIANCHI"}, {"key4", CF_INTERMEDIARIO}, {"key20", "X"}});
        Modulo(CF_BIANCHI, 1, {{"quadricomp", "VA VE"}, {"va002001", "960201"}, {"ve023001_25", 800.0}});
        for (const QString& cf : {CF_ROSSI, CF_ALFA, CF_BIANCHI})
            ASSERT_NO_FATAL_FAILURE(Ricalcola(cf));
    }
    // Drives the batch window once it is up: every row ticked, "Elabora".
    void ElaboraTutte(bool forzatura = false) {
        QuandoAperta<TBatchForm>(
            QStringLiteral("BatchForm"),
            [this, forzatura](TBatchForm* f) {
                m_righe = f->Modello->RigheTotali();
                m_captionMain = f->CheckMain->text();
                f->CheckMain->setChecked(forzatura);
                QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnSelezionaTutti")),
                                  Qt::LeftButton);
                QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnElabora")), Qt::LeftButton);
            },
            60000, [](TBatchForm* f) { return f->Modello != nullptr; });
    }

    // Companies signed by: a card two of them share (one with the code
    // written in lower case), a card of the signatory's own, a taxpayer of
    // the same supply, and nobody's card. By company, the signatory's
    // surname and name record B must carry (blank without a card).
    QMap<QString, QString> SocietaConFirmatari() {
        const QString neri = QStringLiteral("NRELCU70D04A944T");
        Anagrafica(neri, QStringLiteral("NERI"), QStringLiteral("LUCA"),
                   {{"sesso", "M"}, {"datanascit", "04/04/1970"}, {"luogonasci", "ROMA"}});
        struct TSocieta {
            int N;
            QString Firmatario;
            QString Atteso;
        };
        const std::vector<TSocieta> societa{{1, CF_VERDI, QStringLiteral("VERDI LUIGI")},
                                            {2, CF_VERDI.toLower(), QStringLiteral("VERDI LUIGI")},
                                            {3, neri, QStringLiteral("NERI LUCA")},
                                            {4, CF_ROSSI, QStringLiteral("ROSSI MARIO")},
                                            {5, QStringLiteral("BNCGNN60C03L219S"), QString()}};
        QMap<QString, QString> attesi{{CF_ALFA, QStringLiteral("VERDI LUIGI")}};
        for (const TSocieta& s : societa) {
            const QString cf = PartitaIvaProva(s.N);
            const QString nome = QStringLiteral("SOCIETA %1 S.R.L.").arg(s.N);
            Anagrafica(cf, nome, QString(), {{"part_iva", cf}});
            Frontespizio(cf, {{"cognome", nome},
                              {"cfrapprleg", s.Firmatario.toUpper()},
                              {"codcarica", 1},
                              {"datacarica", "01/02/2020"},
                              {"key4", CF_INTERMEDIARIO},
                              {"key20", "X"}});
            Modulo(cf, 1, {{"quadricomp", "VA VE"}, {"va002001", "960201"}, {"ve023001_25", 800.0 + s.N}});
            Ricalcola(cf);
            // As another program may have written it.
            EXPECT_TRUE(UpdateValoreCampo(GetNomeTabellaRes(3, 0), QStringLiteral("key1"), cf,
                                          {QStringLiteral("cfrapprleg")}, {s.Firmatario}));
            attesi.insert(cf, s.Atteso);
        }
        return attesi;
    }
    // By company of the supply registered last, the signatory's surname
    // and name as record B carries them.
    QMap<QString, QString> FirmatariNelFile() {
        const QStringList registro = Registro();
        if (registro.isEmpty()) return {};
        TLettoreTelematico l;
        if (!l.Leggi(PrgConf.Dirs.Telematici + registro.last().section(u'|', 0, 0))) return {};
        QMap<QString, QString> firmatari;
        for (const TRecordLetto& r : l.Record())
            if (r.Tipo() == 'B' && r.CodiceFiscale().trimmed().size() == 11)
                firmatari.insert(
                    r.CodiceFiscale().trimmed(),
                    (r.Campo(1468, 24).trimmed() + u' ' + r.Campo(1492, 20).trimmed()).trimmed());
        return firmatari;
    }

    TLockLiberi m_lock;
    QStringList m_report;
    int m_righe = 0;
    QString m_captionMain;
};
INSTANTIATE_TEST_SUITE_P(Motori, FornituraIva, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(FornituraIva, TreContribuentiUnaFornituraControllataERegistrata) {
    ASSERT_NO_FATAL_FAILURE(TreContribuenti());
    ElaboraTutte();
    createlematicoiva();
    EXPECT_EQ(m_righe, 3);
    EXPECT_EQ(m_captionMain.remove(u'&'), QStringLiteral("Flag forzatura"));

    const QStringList registro = Registro();
    ASSERT_EQ(registro.size(), 1) << Messaggi().join(u'\n').toStdString();
    const QString nome = registro[0].section(u'|', 0, 0);
    EXPECT_TRUE(nome.endsWith(QStringLiteral("_IVA.tel"))) << nome.toStdString();
    EXPECT_EQ(registro[0].section(u'|', 1), STATO_CONTROLLATO) << Messaggi().join(u'\n').toStdString();
    // Checked and moved to the folder of checked files.
    const QString file = PrgConf.Dirs.Telematici + nome;
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(PrgConf.Dirs.TelematiciTemp + nome));
    EXPECT_EQ(m_report.size(), 1);

    TLettoreTelematico l;
    ASSERT_TRUE(l.Leggi(file)) << l.Errori().join(u'\n').toStdString();
    EXPECT_EQ(l.Conta('B'), 3);
    EXPECT_EQ(l.ZRecordB(), 3);
    EXPECT_EQ(l.ZRecordD(), l.Conta('D'));
    QStringList ordine;
    for (const TRecordLetto& r : l.Record())
        if (r.Tipo() == 'B') ordine << r.CodiceFiscale().trimmed();
    EXPECT_EQ(ordine, (QStringList{CF_ALFA, CF_BIANCHI, CF_ROSSI}));
    for (const TRecordLetto& r : l.Record()) {
        if (r.Tipo() == 'B') {
            EXPECT_EQ(r.Campo(90, 1), "0");
        }
    }
    // The second module of the company was saved by the masks and filed.
    bool secondo = false;
    for (const TRecordLetto& r : l.Record())
        secondo = secondo || (r.Tipo() == 'D' && r.CodiceFiscale().trimmed() == CF_ALFA && r.Modulo() == 2);
    EXPECT_TRUE(secondo);
}

TEST_P(FornituraIva, SenzaIntermediariLArchivioSiApreELaFornituraProsegue) {
    ASSERT_NO_FATAL_FAILURE(TreContribuenti());
    // A new installation: no intermediary stored, none active.
    ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("delete from ") + GetNomeTabellaRes(201, 0),
                                 QStringLiteral("test"), true));
    IntermediarioAttivoCF.clear();
    IntermediarioAttivoTipo.clear();
    size_t avvisiAllaComparsa = 0;
    const auto archivio = QuandoMostrata(QStringLiteral("MaskForm"), [&](QWidget* w) {
        for (const QString& m : Messaggi())
            if (m.contains(MSG_NESSUN_INTERMEDIARIO)) ++avvisiAllaComparsa;
        // The studio that transmits the three returns, saved with the code
        // offered, then the archive is closed.
        CompilaSchedaIntermediario(w, CF_INTERMEDIARIO, QStringLiteral("10"), QStringLiteral("STUDIO ALFA"));
        m_ui->Port().PremiBottone(0);
        PremiSalvaArchivio(w);
        w->close();
    });
    const auto elenco = QuandoMostrata(QStringLiteral("DBGridForm"), [](QWidget* w) {
        if (auto* ok = w->findChild<QPushButton*>(QStringLiteral("BtnOk")))
            QTest::mouseClick(ok, Qt::LeftButton);
        if (w->isVisible()) w->close();
    });
    ElaboraTutte();
    createlematicoiva();

    EXPECT_EQ(avvisiAllaComparsa, 1u) << Messaggi().join(u'\n').toStdString();
    EXPECT_EQ(archivio->Mostrate, 1);
    EXPECT_EQ(elenco->Mostrate, 1);
    EXPECT_EQ(IntermediarioAttivoCF, CF_INTERMEDIARIO);
    // The supply went on with the intermediary just saved.
    EXPECT_EQ(m_righe, 3);
    const QStringList registro = Registro();
    ASSERT_EQ(registro.size(), 1) << Messaggi().join(u'\n').toStdString();
    EXPECT_EQ(registro[0].section(u'|', 1), STATO_CONTROLLATO) << Messaggi().join(u'\n').toStdString();
    TLettoreTelematico l;
    ASSERT_TRUE(l.Leggi(PrgConf.Dirs.Telematici + registro[0].section(u'|', 0, 0)))
        << l.Errori().join(u'\n').toStdString();
    EXPECT_EQ(l.Conta('B'), 3);
}

TEST_P(FornituraIva, FlagForzaturaNelRecordB) {
    ASSERT_NO_FATAL_FAILURE(TreContribuenti());
    ElaboraTutte(true);
    createlematicoiva();
    const QStringList registro = Registro();
    ASSERT_EQ(registro.size(), 1);
    TLettoreTelematico l;
    ASSERT_TRUE(l.Leggi(PrgConf.Dirs.Telematici + registro[0].section(u'|', 0, 0)));
    int b = 0;
    for (const TRecordLetto& r : l.Record())
        if (r.Tipo() == 'B') {
            ++b;
            EXPECT_EQ(r.Campo(90, 1), "1");
        }
    EXPECT_EQ(b, 3);
}

TEST_P(FornituraIva, NessunaDichiarazioneDaInviare) {
    // Nothing to send: no file, no register row, one warning naming, for
    // each return, the rule that left it out.
    Anagrafica(CF_ROSSI, "ROSSI", "MARIO");
    Frontespizio(CF_ROSSI, {{"key4", CF_INTERMEDIARIO}});
    Anagrafica(CF_VERDI, "VERDI", "LUIGI");
    Frontespizio(CF_VERDI, {{"key4", "09876543217"}, {"key20", "X"}});
    Anagrafica(CF_ALFA, "ALFA COSTRUZIONI S.R.L.", "");
    Frontespizio(CF_ALFA, {{"key4", CF_INTERMEDIARIO}, {"key20", "X"}, {"key99", "25031212345678901"}});
    createlematicoiva();
    EXPECT_TRUE(Registro().isEmpty());
    QString avviso;
    for (const QString& m : Messaggi())
        if (m.startsWith(QStringLiteral("Nessuna dichiarazione trovata"))) avviso = m;
    ASSERT_FALSE(avviso.isEmpty()) << Messaggi().join(u'\n').toStdString();
    EXPECT_TRUE(avviso.contains(CF_ROSSI + QStringLiteral(": non ha il flag \"Verificata\"")))
        << avviso.toStdString();
    EXPECT_TRUE(
        avviso.contains(CF_VERDI + QStringLiteral(": l'intermediario del frontespizio (09876543217) non "
                                                  "è il fornitore attivo 01234567889")))
        << avviso.toStdString();
    EXPECT_TRUE(avviso.contains(CF_ALFA + QStringLiteral(": è già stata trasmessa"))) << avviso.toStdString();
    EXPECT_TRUE(QDir(PrgConf.Dirs.TelematiciTemp).entryList(QDir::Files).isEmpty());
}

// A supply whose only return is left out holds no return: it is not a
// file, and the user is told so instead of seeing it registered.
TEST_P(FornituraIva, FornituraSenzaDichiarazioniScritteNonCreaIlFile) {
    // Verified, but without its registry card: left out.
    Frontespizio(CF_ROSSI,
                 {{"cognome", "ROSSI"}, {"nome", "MARIO"}, {"key4", CF_INTERMEDIARIO}, {"key20", "X"}});
    Modulo(CF_ROSSI, 1, {{"va002001", "471100"}});
    ElaboraTutte();
    createlematicoiva();
    EXPECT_EQ(m_righe, 1);
    EXPECT_TRUE(Registro().isEmpty());
    const QStringList m = Messaggi();
    EXPECT_FALSE(m.filter(CF_ROSSI + QStringLiteral(": manca la scheda in Anagrafica Unica")).isEmpty())
        << m.join(u'\n').toStdString();
    EXPECT_TRUE(m.contains(
        QStringLiteral("Nessuna dichiarazione è stata scritta: il file telematico non è stato creato.")))
        << m.join(u'\n').toStdString();
    EXPECT_TRUE(QDir(PrgConf.Dirs.TelematiciTemp).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(PrgConf.Dirs.Telematici).entryList(QDir::Files).isEmpty());
}

// The sender's code heads record A: one with a bad check digit would have
// the whole supply refused, so it is checked before anything is written.
TEST_P(FornituraIva, UnIntermediarioConCodiceErratoNonScriveLaFornitura) {
    ASSERT_NO_FATAL_FAILURE(TreContribuenti());
    Intermediario(QStringLiteral("01234567890"), QStringLiteral("10"), QStringLiteral("STUDIO BETA"),
                  QString());
    IntermediarioAttivoCF = QStringLiteral("01234567890");
    // The returns name it on their front page, so they are selected.
    ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("update ") + GetNomeTabellaRes(3, 0) +
                                     QStringLiteral(" set key4 = '01234567890'"),
                                 QStringLiteral("test"), true));
    createlematicoiva();
    EXPECT_TRUE(Registro().isEmpty());
    const QStringList m = Messaggi();
    EXPECT_FALSE(
        m.filter(QStringLiteral(
                     "Codice fiscale dell'intermediario che invia la fornitura non valido: 01234567890"))
            .isEmpty())
        << m.join(u'\n').toStdString();
    EXPECT_TRUE(QDir(PrgConf.Dirs.TelematiciTemp).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(PrgConf.Dirs.Telematici).entryList(QDir::Files).isEmpty());
}

TEST_P(FornituraIva, ControlloDellaSolaDichiarazioneCorrenteSenzaRegistro) {
    ASSERT_NO_FATAL_FAILURE(TreContribuenti());
    Corrente(CF_ALFA);
    verificatramitetelematicoiva();
    EXPECT_TRUE(Registro().isEmpty());
    const QString test = PrgConf.Dirs.Temp + QStringLiteral("Test");
    TLettoreTelematico l;
    ASSERT_TRUE(l.Leggi(test)) << l.Errori().join(u'\n').toStdString();
    EXPECT_EQ(l.Conta('B'), 1);
    EXPECT_EQ(l.Record()[1].CodiceFiscale().trimmed(), CF_ALFA);
    // The control program ran on it and its report was shown.
    EXPECT_EQ(m_report.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(PrgConf.Dirs.Temp + QStringLiteral("Test.DGN")) ||
                !QDir(PrgConf.Dirs.Temp).entryList({QStringLiteral("Test*")}).isEmpty());
}

TEST_P(FornituraIva, LaSocietaSenzaSottoscrittoreVaNelFileConUnAvviso) {
    ASSERT_NO_FATAL_FAILURE(TreContribuenti());
    ASSERT_TRUE(UpdateValoreCampo(
        GetNomeTabellaRes(3, 0), QStringLiteral("key1"), CF_ALFA,
        {QStringLiteral("cfrapprleg"), QStringLiteral("codcarica"), QStringLiteral("datacarica")},
        {QVariant(), QVariant(), QVariant()}));
    const QString avviso =
        QStringLiteral("Dichiarazioni inserite nel file telematico con dati mancanti:\r\n") + CF_ALFA +
        QStringLiteral(": ") + MSG_MANCA_SOTTOSCRITTORE;
    ElaboraTutte();
    createlematicoiva();
    // The persons sign for themselves: only the company is named.
    EXPECT_EQ(Messaggi().filter(QStringLiteral("dati mancanti")), QStringList{avviso})
        << Messaggi().join(u'\n').toStdString();
    const QStringList registro = Registro();
    ASSERT_EQ(registro.size(), 1) << Messaggi().join(u'\n').toStdString();
    TLettoreTelematico l;
    ASSERT_TRUE(l.Leggi(PrgConf.Dirs.Telematici + registro[0].section(u'|', 0, 0)));
    EXPECT_EQ(l.Conta('B'), 3);
    for (const TRecordLetto& r : l.Record())
        if (r.Tipo() == 'B' && r.CodiceFiscale().trimmed() == CF_ALFA) {
            EXPECT_EQ(r.Campo(1431, 16), QString(16, u' '));
            EXPECT_EQ(r.Campo(1447, 2), "00");
            EXPECT_EQ(r.Campo(1449, 8), "00000000");
        }

    // The check of the current return alone says it too.
    m_ui->Port().Richieste.clear();
    Corrente(CF_ALFA);
    verificatramitetelematicoiva();
    EXPECT_EQ(Messaggi().filter(QStringLiteral("dati mancanti")), QStringList{avviso})
        << Messaggi().join(u'\n').toStdString();
}

// Each company's record B names its signatory from the signatory's card,
// whoever else shares it and however the front page writes its code; a
// signatory with no card leaves the name blank.
TEST_P(FornituraIva, OgniSocietaPortaIlSottoscrittoreDellaSuaScheda) {
    ASSERT_NO_FATAL_FAILURE(TreContribuenti());
    const QMap<QString, QString> attesi = SocietaConFirmatari();
    ElaboraTutte();
    createlematicoiva();
    ASSERT_EQ(Registro().size(), 1) << Messaggi().join(u'\n').toStdString();
    EXPECT_EQ(FirmatariNelFile(), attesi);
}

// A return whose codes fail their check is left out of the batch's supply,
// listed with the field and the code, and the others are written, checked
// and registered: no box stops the batch, whether every return is refused
// or only the one whose code sorts first.
TEST_P(FornituraIva, UnCodiceErratoLasciaFuoriLaDichiarazioneELaFornituraProsegue) {
    ASSERT_NO_FATAL_FAILURE(TreContribuenti());
    const QString errato = QStringLiteral("VRDLGU60C05F205K");
    const QString rifiuto =
        CF_ALFA + QStringLiteral(": Codice fiscale non valido (codice fiscale del sottoscrittore): ") +
        errato;
    const auto cambia = [](int idRes, const QString& cf, const char* colonna, const QVariant& valore) {
        return UpdateValoreCampo(GetNomeTabellaRes(idRes, 0), QStringLiteral("key1"), cf,
                                 {QLatin1String(colonna)}, {valore});
    };
    ASSERT_TRUE(cambia(3, CF_ALFA, "cfrapprleg", errato));
    ASSERT_TRUE(cambia(3, CF_BIANCHI, "cfprofess", errato));
    ASSERT_TRUE(cambia(0, CF_ROSSI, "part_iva", QStringLiteral("12345678901")));

    // Every return refused: the batch ends, no file, and the user is told.
    ElaboraTutte();
    createlematicoiva();
    EXPECT_EQ(m_righe, 3);
    const QStringList tutte = Messaggi();
    const QStringList elenco = tutte.filter(QStringLiteral("Dichiarazioni non inserite"));
    ASSERT_EQ(elenco.size(), 1) << tutte.join(u'\n').toStdString();
    // One line a return, in the order of the batch's list (the engine's).
    QStringList righe = elenco[0].split(QStringLiteral("\r\n"));
    EXPECT_EQ(righe.takeFirst(), QStringLiteral("Dichiarazioni non inserite nel file telematico:"));
    righe.sort();
    EXPECT_EQ(righe, (QStringList{rifiuto,
                                  CF_BIANCHI +
                                      QStringLiteral(": Codice fiscale non valido (codice fiscale del "
                                                     "professionista): ") +
                                      errato,
                                  CF_ROSSI + QStringLiteral(": Partita IVA non valida (partita IVA del "
                                                            "contribuente): 12345678901")}));
    EXPECT_TRUE(tutte.contains(
        QStringLiteral("Nessuna dichiarazione è stata scritta: il file telematico non è stato creato.")))
        << tutte.join(u'\n').toStdString();
    EXPECT_TRUE(Registro().isEmpty());
    EXPECT_TRUE(QDir(PrgConf.Dirs.TelematiciTemp).entryList(QDir::Files).isEmpty());

    // Only the company refused: the two persons are filed.
    ASSERT_TRUE(cambia(3, CF_BIANCHI, "cfprofess", QVariant()));
    ASSERT_TRUE(cambia(0, CF_ROSSI, "part_iva", QStringLiteral("12345678903")));
    m_ui->Port().Richieste.clear();
    ElaboraTutte();
    createlematicoiva();
    const QStringList m = Messaggi();
    EXPECT_EQ(m.filter(QStringLiteral("Dichiarazioni non inserite")),
              QStringList{QStringLiteral("Dichiarazioni non inserite nel file telematico:\r\n") + rifiuto})
        << m.join(u'\n').toStdString();
    EXPECT_TRUE(m.filter(QStringLiteral("non è stato creato")).isEmpty()) << m.join(u'\n').toStdString();
    const QStringList registro = Registro();
    ASSERT_EQ(registro.size(), 1) << m.join(u'\n').toStdString();
    EXPECT_EQ(registro[0].section(u'|', 1), STATO_CONTROLLATO) << m.join(u'\n').toStdString();
    TLettoreTelematico l;
    ASSERT_TRUE(l.Leggi(PrgConf.Dirs.Telematici + registro[0].section(u'|', 0, 0)))
        << l.Errori().join(u'\n').toStdString();
    QStringList scritte;
    for (const TRecordLetto& r : l.Record())
        if (r.Tipo() == 'B' || r.Tipo() == 'D') scritte << r.CodiceFiscale().trimmed();
    scritte.removeDuplicates();
    EXPECT_EQ(scritte, (QStringList{CF_BIANCHI, CF_ROSSI}));
    EXPECT_EQ(l.ZRecordB(), 2);
    EXPECT_EQ(l.ZRecordD(), l.Conta('D'));

    // The check of the current return alone names the code as well.
    m_ui->Port().Richieste.clear();
    Corrente(CF_ALFA);
    verificatramitetelematicoiva();
    EXPECT_EQ(Messaggi().filter(QStringLiteral("Dichiarazioni non inserite")),
              QStringList{QStringLiteral("Dichiarazioni non inserite nel file telematico:\r\n") + rifiuto});
    EXPECT_FALSE(QFileInfo::exists(PrgConf.Dirs.Temp + QStringLiteral("Test")));
}

// Record A carries the intermediary as stored when each supply starts: its
// row is read with the columns of the run's tables, and read again by the
// next supply after a change.
TEST_P(FornituraIva, IlRecordAPortaLIntermediarioComeMemorizzatoAdOgniFornitura) {
    ASSERT_NO_FATAL_FAILURE(TreContribuenti());
    // The head of the file the supply has just registered.
    QStringList registrati;
    const auto recordA = [&registrati]() -> QByteArray {
        const QStringList prima = registrati;
        registrati.clear();
        for (const QString& r : Registro())
            registrati << r.section(u'|', 0, 0);
        QStringList nuovi = registrati;
        for (const QString& r : prima)
            nuovi.removeAll(r);
        if (nuovi.size() != 1) return {};
        QFile f(PrgConf.Dirs.Telematici + nuovi.first());
        return f.open(QIODevice::ReadOnly) ? f.read(1900) : QByteArray();
    };
    const QString tabella = GetNomeTabellaRes(201, 0);
    for (const char* spazio : {"PRIMA FORNITURA", "DOPO LA MODIFICA"}) {
        SCOPED_TRACE(spazio);
        ASSERT_TRUE(
            UniDB->EseguiSQL(QStringLiteral("update ") + tabella +
                                 QStringLiteral(" set spazio_ute = '%1', tipo_utent = '10' where key1 = '%2'")
                                     .arg(QLatin1String(spazio), CF_INTERMEDIARIO),
                             QStringLiteral("test"), true));
        m_ui->Port().Richieste.clear();
        ElaboraTutte();
        createlematicoiva();
        const QByteArray a = recordA();
        ASSERT_EQ(a.size(), 1900) << Messaggi().join(u'\n').toStdString();
        EXPECT_EQ(a.left(1), "A");
        EXPECT_EQ(a.mid(20, 2), "10");
        EXPECT_EQ(a.mid(22, 16), CF_INTERMEDIARIO.leftJustified(16).toLatin1());
        EXPECT_EQ(a.mid(529, 100), QByteArray(spazio).leftJustified(100, ' '));
    }
}

namespace {

// The same on the server, reached through a relay that counts the round
// trips (bench/ProxyLatenza.h), with the lock manager of the data database
// taking the batch window's key locks.
class FornituraSulServer : public FornituraIva {
protected:
    void TearDown() override {
        FreeLocks();
        FornituraIva::TearDown();
    }
    // The session and the lock manager through the relay on porta (or
    // straight to the server, with porta 0).
    void Collega(int porta) { ASSERT_TRUE(RicollegaSessioneELock(m_params, porta)); }
    // Through the relay, the batch's key locks taken by the lock manager of
    // the data database; Diretto goes back straight to the server.
    void Attraverso(TProxyLatenza& relay) {
        const int porta = relay.Avvia();
        ASSERT_GT(porta, 0);
        ASSERT_NO_FATAL_FAILURE(Collega(porta));
        ImpostaLockChiaviBatch(nullptr);
    }
    void Diretto() {
        ImpostaLockChiaviBatch(&m_lock);
        ASSERT_NO_FATAL_FAILURE(Collega(0));
    }
    // The relay's lines, one per exchange, of n supplies of every return.
    QList<QByteArray> ScambiDelleForniture(int n) {
        const QString traccia = m_cartella.filePath(QStringLiteral("traccia.txt"));
        {
            TProxyLatenza relay(m_params.Porta, std::chrono::microseconds(0), traccia.toStdString());
            Attraverso(relay);
            for (int i = 0; i < n; ++i) {
                ElaboraTutte();
                createlematicoiva();
            }
            Diretto();
        }
        EXPECT_EQ(Registro().size(), n) << Messaggi().join(u'\n').toStdString();
        QFile f(traccia);
        return f.open(QIODevice::ReadOnly) ? f.readAll().split('\n') : QList<QByteArray>();
    }
};
INSTANTIATE_TEST_SUITE_P(Motori, FornituraSulServer, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

} // namespace

// A server a network away costs its round trip at every exchange: the
// supply takes its key locks a block of returns at a time, and reads the
// returns' rows a block at a time. Counted on a second supply of the same
// returns, when the statements the run keeps are prepared.
TEST_P(FornituraSulServer, LaFornituraFaPocheAndateERitorniPerDichiarazione) {
    constexpr int n = 40;
    for (int i = 0; i < n; ++i) {
        const QString cf = PartitaIvaProva(i);
        const QString nome = QStringLiteral("SOCIETA %1").arg(i);
        Anagrafica(cf, nome, QString());
        Frontespizio(cf, {{"cognome", nome}, {"key4", CF_INTERMEDIARIO}, {"key20", "X"}});
        Modulo(cf, 1, {{"quadricomp", "VA VE"}, {"va002001", "960201"}, {"ve023001_25", 800.0 + i}});
        ASSERT_NO_FATAL_FAILURE(Ricalcola(cf));
    }
    TProxyLatenza relay(m_params.Porta, std::chrono::microseconds(0));
    ASSERT_NO_FATAL_FAILURE(Attraverso(relay));
    ElaboraTutte();
    createlematicoiva();
    const std::int64_t prima = relay.Andate();
    ElaboraTutte();
    createlematicoiva();
    const double perDichiarazione = double(relay.Andate() - prima) / n;
    ASSERT_NO_FATAL_FAILURE(Diretto());
    EXPECT_EQ(m_righe, n);
    EXPECT_EQ(Registro().size(), 2) << Messaggi().join(u'\n').toStdString();
    // 0.45 today, whatever the machine's load (the selection
    // made on the server by one statement, its rows never read to be sent back, and read by the batch
    // window with its bounds; the sort's keys written by the statement that reads them back sorted, the
    // check program's row read in its message; the supply's first block of keys sized by what a return of it
    // costs, so that these returns take their keys in one exchange and give them up in one), among them the
    // supply's own (the intermediary, the file's registration in one message with the look for its name, the
    // register's number read with the names of the day, the temporary tables made with their index in one
    // message from the domains the session knows, the sorted keys read with their prepare) and the key locks
    // of each block, one exchange for each change of the lock table; a block's tables are read in one
    // message, which leaves whole however slow the machine, once the window holds its keys, with the shared
    // cards of signatories outside the list, the tables are described together before the first return and
    // read together from the first block on (a table read both as it comes and in key2 order by one
    // statement, every column for the first list and those the writer asked from the next one on), the
    // session knows its own temporary tables and the selection's temporary tables leave the statements kept
    // on the others alone.
    EXPECT_LE(perDichiarazione, 0.6);
    std::printf("andate e ritorni della fornitura: %.2f per dichiarazione\n", perDichiarazione);
}

// The intermediary's row of record A, and the sort table the file is put in
// order with, travel in the exchange that reads the columns of the supply's
// tables, not in ones of their own; at the next supply the session's sort
// table is made anew in it too.
TEST_P(FornituraSulServer, LIntermediarioVieneLettoConLeColonneDelleTabelle) {
    ASSERT_NO_FATAL_FAILURE(TreContribuenti());
    QStringList conIntermediario;
    QStringList conSort;
    for (const QByteArray& riga : ScambiDelleForniture(2)) {
        if (riga.contains("from tel_fornitori")) conIntermediario << QString::fromUtf8(riga);
        if (riga.contains("table \"#telsort\"")) conSort << QString::fromUtf8(riga);
    }
    ASSERT_EQ(conIntermediario.size(), 2) << conIntermediario.join(u'\n').toStdString();
    EXPECT_EQ(conSort, conIntermediario);
    for (const QString& r : conIntermediario) {
        EXPECT_TRUE(r.contains(QStringLiteral("where 1 = 0"))) << r.toStdString();
        EXPECT_TRUE(r.contains(QStringLiteral("create temporary table \"#telsort\""))) << r.toStdString();
    }
    EXPECT_TRUE(conIntermediario.last().contains(QStringLiteral("drop table \"#telsort\"")))
        << conIntermediario.last().toStdString();
}

// The register's number and the names of the day, for the name the file is
// offered, travel in the message that makes the selection of the returns;
// at the next supply the selection of the session is made anew in it too.
TEST_P(FornituraSulServer, IlNumeroDelFileVieneLettoConLaSelezione) {
    ASSERT_NO_FATAL_FAILURE(TreContribuenti());
    const QString registro = GetNomeTabellaRes(496, 0);
    QStringList conRegistro;
    QStringList conSelezione;
    for (const QByteArray& riga : ScambiDelleForniture(2)) {
        const QString r = QString::fromUtf8(riga);
        if (r.contains(QStringLiteral("select max(key2) from ") + registro)) conRegistro << r;
        if (r.contains(QStringLiteral("table \"#selezione\""))) conSelezione << r;
    }
    ASSERT_EQ(conRegistro.size(), 2) << conRegistro.join(u'\n').toStdString();
    EXPECT_EQ(conSelezione, conRegistro);
    for (const QString& r : conRegistro)
        EXPECT_TRUE(r.contains(QStringLiteral("nomefile like"))) << r.toStdString();
    EXPECT_TRUE(conRegistro.last().contains(QStringLiteral("drop table \"#selezione\"")))
        << conRegistro.last().toStdString();
    // The two files are numbered one after the other, as before.
    const QStringList nomi = Registro();
    ASSERT_EQ(nomi.size(), 2);
    EXPECT_TRUE(nomi[0].section(u'|', 0, 0).contains(QStringLiteral("_0001_IVA"))) << nomi[0].toStdString();
    EXPECT_TRUE(nomi[1].section(u'|', 0, 0).contains(QStringLiteral("_0002_IVA"))) << nomi[1].toStdString();
}

// The signatories' cards travel in the message that reads the block's
// returns: none is read in an exchange of its own, whether shared, the
// signatory's own, or missing.
TEST_P(FornituraSulServer, LeSchedeDeiSottoscrittoriVengonoLetteColBlocco) {
    ASSERT_NO_FATAL_FAILURE(TreContribuenti());
    const QMap<QString, QString> attesi = SocietaConFirmatari();
    const QString traccia = m_cartella.filePath(QStringLiteral("traccia.txt"));
    {
        TProxyLatenza relay(m_params.Porta, std::chrono::microseconds(0), traccia.toStdString());
        ASSERT_NO_FATAL_FAILURE(Attraverso(relay));
        ElaboraTutte();
        createlematicoiva();
        ASSERT_NO_FATAL_FAILURE(Diretto());
    }
    ASSERT_EQ(Registro().size(), 1) << Messaggi().join(u'\n').toStdString();
    EXPECT_EQ(FirmatariNelFile(), attesi);
    QFile f(traccia);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString schede = GetNomeTabellaRes(0, 0);
    QStringList daSole;
    int conIlBlocco = 0;
    for (const QByteArray& riga : f.readAll().split('\n')) {
        const QString r = QString::fromUtf8(riga);
        if (r.contains(QStringLiteral("iva_nominato"))) ++conIlBlocco;
        if (r.contains(QStringLiteral(" from ") + schede + QStringLiteral(" where key1 = $1"))) daSole << r;
    }
    EXPECT_EQ(conIlBlocco, 1);
    EXPECT_TRUE(daSole.isEmpty()) << daSole.join(u'\n').toStdString();
}

// A supply of many returns reads their rows a block of returns at a time,
// each block once the batch window holds its keys. A return that another
// workstation changes while an earlier block is being written, or just
// before its own block is taken, goes into the file as stored: the change is
// made on a connection of its own, which the program's layer does not see.
class FornituraIvaABlocchi : public FornituraIva {
protected:
    static constexpr int Dichiarazioni = 110;
    // Short blocks: the run goes through several of them.
    static constexpr int Blocco = 40;

    void SetUp() override {
        FornituraIva::SetUp();
        BloccoMassimoBatch = Blocco;
    }
    void TearDown() override {
        BloccoMassimoBatch = 200;
        FornituraIva::TearDown();
    }

    void Societa() {
        for (int i = 0; i < Dichiarazioni; ++i) {
            const QString cf = PartitaIvaProva(i);
            const QString nome = QStringLiteral("DITTA %1 S.R.L.").arg(i);
            Anagrafica(cf, nome, QString());
            Frontespizio(cf, {{"cognome", nome}, {"key4", CF_INTERMEDIARIO}, {"key20", "X"}});
            Modulo(cf, 1,
                   {{"quadricomp", "VA VE"}, {"va002001", CodiceAttivita(i)}, {"ve023001_25", 800.0 + i}});
        }
    }
    // The activity code each return carries in the file, by its code.
    static QMap<QString, QString> CodiciNelFile(const QString& file) {
        QMap<QString, QString> codici;
        TLettoreTelematico l;
        EXPECT_TRUE(l.Leggi(file)) << l.Errori().join(u'\n').toStdString();
        for (const TRecordLetto& r : l.Record())
            if (r.Tipo() == 'D')
                for (const TItemLetto& i : r.Item())
                    if (i.Codice == QStringLiteral("VA002001"))
                        codici.insert(r.CodiceFiscale().trimmed(), i.Valore.trimmed());
        return codici;
    }
};
INSTANTIATE_TEST_SUITE_P(Motori, FornituraIvaABlocchi, ::testing::Values("SQLITE", "POSTGRESQL"),
                         NomeMotoreProva);

TEST_P(FornituraIvaABlocchi, UnaDichiarazioneCambiataTraDueBlocchiVaNelFileComeRegistrata) {
    Societa();
    // The window takes the keys a block at a time, as the lock manager
    // takes them.
    TLockChiaviConCambi lock;
    const QMap<QString, QString> cambi = CambiTraBlocchi(lock, Dichiarazioni);
    ImpostaLockChiaviBatch(&lock);
    ElaboraTutte();
    createlematicoiva();
    ImpostaLockChiaviBatch(&m_lock);
    EXPECT_EQ(m_righe, Dichiarazioni);
    const QStringList registro = Registro();
    ASSERT_EQ(registro.size(), 1) << Messaggi().join(u'\n').toStdString();
    const QString nome = registro[0].section(u'|', 0, 0);
    const QString file = QFileInfo::exists(PrgConf.Dirs.Telematici + nome)
                             ? PrgConf.Dirs.Telematici + nome
                             : PrgConf.Dirs.TelematiciTemp + nome;
    const QMap<QString, QString> scritti = CodiciNelFile(file);
    ASSERT_EQ(scritti.size(), Dichiarazioni) << Messaggi().join(u'\n').toStdString();
    for (int i = 0; i < Dichiarazioni; ++i) {
        const QString cf = PartitaIvaProva(i);
        EXPECT_EQ(scritti.value(cf), cambi.value(cf, CodiceAttivita(i))) << cf.toStdString();
    }
}

namespace {

// Every key granted, each exchange with the lock table written down: the
// keys of each block taken (the first with nothing to give up), of each
// swap, of each release.
class TLockAnnotato : public TLockChiaviBatch {
public:
    bool Blocca(const QString& chiave, const QString&) override {
        Sole << chiave;
        return true;
    }
    void Rilascia(const QString&) override {}
    std::vector<bool> BloccaBlocco(const QStringList& chiavi, const QString&) override {
        Prese << chiavi;
        return std::vector<bool>(size_t(chiavi.size()), true);
    }
    void RilasciaBlocco(const QStringList& chiavi) override { Rilasciate << chiavi; }
    std::vector<bool> CambiaBlocco(const QStringList& rilasciare, const QStringList& prendere,
                                   const QString&) override {
        Cambi << rilasciare;
        Prese << prendere;
        return std::vector<bool>(size_t(prendere.size()), true);
    }
    QList<QStringList> Prese;
    QList<QStringList> Cambi;
    QList<QStringList> Rilasciate;
    QStringList Sole;
};

} // namespace

// The supply knows a return of it costs little: its first block of keys is
// as large as a block may be, so that a run that fits in it takes its keys in
// one exchange with the lock table and gives them up in one, with no swap;
// a longer run goes on by blocks, no block larger than allowed, every key
// taken once and given up once.
TEST_P(FornituraIvaABlocchi, UnaFornituraCheStaInUnBloccoPrendeLeChiaviUnaVolta) {
    Societa();
    for (const int massimo : {200, Blocco}) {
        SCOPED_TRACE(massimo);
        BloccoMassimoBatch = massimo;
        TLockAnnotato lock;
        ImpostaLockChiaviBatch(&lock);
        ElaboraTutte();
        createlematicoiva();
        ImpostaLockChiaviBatch(&m_lock);
        EXPECT_EQ(m_righe, Dichiarazioni);
        EXPECT_TRUE(lock.Sole.isEmpty()) << lock.Sole.join(u' ').toStdString();
        QStringList prese;
        for (const QStringList& b : std::as_const(lock.Prese)) {
            EXPECT_LE(b.size(), massimo);
            prese << b;
        }
        QStringList date;
        for (const QStringList& b : std::as_const(lock.Cambi) + lock.Rilasciate)
            date << b;
        ASSERT_EQ(prese.size(), Dichiarazioni);
        EXPECT_EQ(QSet<QString>(prese.cbegin(), prese.cend()).size(), Dichiarazioni);
        prese.sort();
        date.sort();
        EXPECT_EQ(date, prese);
        EXPECT_EQ(lock.Rilasciate.size(), 1);
        if (massimo >= Dichiarazioni) {
            EXPECT_EQ(lock.Prese.size(), 1);
            EXPECT_TRUE(lock.Cambi.isEmpty());
        } else {
            ASSERT_FALSE(lock.Prese.isEmpty());
            EXPECT_EQ(lock.Prese.front().size(), massimo);
            EXPECT_GE(lock.Cambi.size(), (Dichiarazioni - 1) / massimo);
        }
    }
    // Both files written whole, each registered.
    EXPECT_EQ(Registro().size(), 2) << Messaggi().join(u'\n').toStdString();
}
