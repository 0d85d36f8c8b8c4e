// Last year's return carried over from porting spreadsheets, over a real
// SQLite file and the run's PostgreSQL server, with the VAT program's own
// handler doing the carry-over on message 180: last year's definitions and
// maps are stored as an installation stores them, the workbooks are written
// by the spreadsheet wrapper. A committed run leaves last year's tables as
// they were (row for row) and this year's as the restore rule says; a
// failure at any step leaves every table as it was and no backup behind;
// workbooks that name no table stay in the folder.

#include "FixtureAnnoPrecedente.h"

#include "admin/LibExcel.h"
#include "database/LibDB.h"
#include "database/system/LibDBSistema.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "support/HelperLock.h"
#include "vat/ripresa/LibImpDaTelematico.h"
#include "vat/ripresa/Ripresa.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

const QString ROSSI = QStringLiteral("RSSMRA80A01H501U");
const QString VERDI = QStringLiteral("VRDGNN70C03L219K");
const QString NERI = QStringLiteral("NRELGU60A01F205B");

const QString FRONTESPIZIO_2024 = QStringLiteral("iva_2024_frontespizio");
const QString MODULI_2024 = QStringLiteral("iva_2024_intercalare");

using TFoglio = std::vector<QStringList>; // row 1 the column names

class PortingXls : public AnnoPrecedenteProva {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(IvaProva::SetUp());
        ASSERT_NO_FATAL_FAILURE(CreaArchiviIva({{ROSSI, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
                                                {VERDI, QStringLiteral("VERDI"), QStringLiteral("GIANNI")}}));
        ASSERT_NO_FATAL_FAILURE(CreaTabelle({90}));
        PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
        PrgConf.NomeFileRes = QStringLiteral("IVA-2025.INF");
        PrgConf.NomeTabellaAUPerZirOdi = QStringLiteral("au_per_zirodi");
        UsaDefinizioniArchiviate();
        ASSERT_TRUE(m_xls.isValid());
        ASSERT_NO_FATAL_FAILURE(AnnoPrecedente());
        // This year: Rossi with an old surname and one module, Verdi with his own.
        UniDB->EseguiDiretto(QStringLiteral("update ") + m_frontespizio +
                                 QStringLiteral(" set cognome = 'ROSSI VECCHIO' where key1 = ?"),
                             {ROSSI});
        Modulo(m_moduli, ROSSI, 1, QStringLiteral("q_va"), QString());
        Modulo(m_moduli, VERDI, 1, QStringLiteral("q_va"), QStringLiteral("X"));
        // Last year's front page holds a taxpayer the spreadsheets do not name.
        UniDB->EseguiDiretto(QStringLiteral("insert into ") + FRONTESPIZIO_2024 +
                                 QStringLiteral(" (key1, key3, cognome) values (?, 1, 'NERI')"),
                             {NERI});
    }
    // Last year's installation: its ".INF", two table definitions, the
    // front page's table (the modules' table is not there: the run makes it
    // and drops it again) and the maps of the carry-over.
    void AnnoPrecedente() {
        ASSERT_NO_FATAL_FAILURE(Archivia(QStringLiteral("IVA-2024.INF"),
                                         "[3]\r\nFileRes=iva-2024-frontespizio.res\r\n"
                                         "[90]\r\nFileRes=iva-2024-intercalare.res\r\n"));
        ASSERT_NO_FATAL_FAILURE(
            Archivia(QStringLiteral("iva-2024-frontespizio.res"),
                     "[globale]\r\nFileDBF=" + FRONTESPIZIO_2024.toLatin1() +
                         "\r\n[key1]\r\nTipoCampo=A\r\nLenCampo=20\r\n[key3]\r\nTipoCampo=S\r\n"
                         "[cognome]\r\nTipoCampo=A\r\nLenCampo=60\r\n[datanasc]\r\nTipoCampo=D\r\n"
                         "[importo]\r\nTipoCampo=N\r\n"));
        ASSERT_NO_FATAL_FAILURE(Archivia(
            QStringLiteral("iva-2024-intercalare.res"),
            "[globale]\r\nFileDBF=" + MODULI_2024.toLatin1() +
                "\r\n[key1]\r\nTipoCampo=A\r\nLenCampo=20\r\n[key2]\r\nTipoCampo=S\r\n"
                "[va]\r\nTipoCampo=A\r\nLenCampo=1\r\n[va007001]\r\nTipoCampo=A\r\nLenCampo=20\r\n"));
        UniDB->EseguiDiretto(QStringLiteral("create table ") + FRONTESPIZIO_2024 +
                             QStringLiteral(" (key1 varchar(20), key3 numeric(6,0), cognome varchar(60),"
                                            " datanasc date, importo numeric(15,5))"));
        ASSERT_NO_FATAL_FAILURE(Archivia(MAPPA_INTERCALARE, QStringLiteral("1>%1\r\n2>%2\r\n3>%3\r\n")
                                                                .arg(Posizione(m_moduli, "key1"))
                                                                .arg(Posizione(m_moduli, "key2"))
                                                                .arg(Posizione(m_moduli, "q_va"))
                                                                .toLatin1()));
        ASSERT_NO_FATAL_FAILURE(Archivia(MAPPA_FRONTESPIZIO, QStringLiteral("1>%1\r\n2>%2\r\n3>%3\r\n")
                                                                 .arg(Posizione(m_frontespizio, "key1"))
                                                                 .arg(Posizione(m_frontespizio, "key3"))
                                                                 .arg(Posizione(m_frontespizio, "cognome"))
                                                                 .toLatin1()));
    }
    void Modulo(const QString& tabella, const QString& key1, int key2, const QString& colonna,
                const QString& valore) {
        UniDB->EseguiDiretto(QStringLiteral("insert into ") + tabella + QStringLiteral(" (key1, key2, ") +
                                 colonna + QStringLiteral(") values (?, ?, ?)"),
                             {key1, key2, valore});
    }
    QString Scrivi(const QString& nomeFile, const TFoglio& foglio) {
        const QString nome = QDir(m_xls.path()).filePath(nomeFile);
        TFileXLS xls(nome);
        for (size_t r = 0; r < foglio.size(); ++r)
            for (int c = 0; c < foglio[r].size(); ++c)
                xls.WriteText(int(r) + 1, c + 1, foglio[r][c]);
        EXPECT_TRUE(xls.Save(nome));
        return nome;
    }
    // The rows of a table, each as its values joined by "|", sorted; a
    // table that does not exist gives "<assente>".
    QStringList Righe(const QString& tabella, const QString& colonne = QStringLiteral("*")) {
        if (!EsisteTabella(tabella, false)) return {QStringLiteral("<assente>")};
        QStringList righe;
        UniDB->LeggiRighePreparate(QStringLiteral("select ") + colonne + QStringLiteral(" from ") + tabella,
                                   {}, [&](const QVariantList& r) {
                                       QStringList v;
                                       for (const QVariant& c : r)
                                           v << (c.isNull() ? QStringLiteral("<null>") : c.toString());
                                       righe << v.join(u'|');
                                       return true;
                                   });
        righe.sort();
        return righe;
    }
    QByteArray Impronta(const QString& tabella) {
        return QCryptographicHash::hash(Righe(tabella).join(u'\n').toUtf8(), QCryptographicHash::Sha256)
            .toHex();
    }
    // Every table of the data database with its fingerprint.
    QMap<QString, QByteArray> Impronte() {
        QMap<QString, QByteArray> m;
        for (const QString& t : UniDB->GetListaTabelle())
            m[t.toLower()] = Impronta(t);
        return m;
    }
    QStringList TabelleDiBackup() {
        QStringList b;
        for (const QString& t : UniDB->GetListaTabelle())
            if (t.startsWith(QStringLiteral("_2024_")) || t.startsWith(QStringLiteral("_2025_"))) b << t;
        return b;
    }
    // Everything the user was told, one text per request.
    QStringList Mostrato() const {
        QStringList m;
        for (const TRichiestaRegistrata& r : m_ui->Port().Richieste)
            m << r.Richiesta.Testo + r.Richiesta.TestoEspanso;
        return m;
    }
    bool MostratoContiene(const QString& testo) const {
        const QStringList m = Mostrato();
        return std::any_of(m.begin(), m.end(), [&](const QString& s) { return s.contains(testo); });
    }
    QString Cartella() const { return m_xls.path() + u'/'; }
    // The workbooks of a run that carries Rossi over.
    void FogliValidi() {
        Scrivi(FRONTESPIZIO_2024 + QStringLiteral(".xlsx"),
               {{QStringLiteral("KEY1"), QStringLiteral("key3"), QStringLiteral("cognome"),
                 QStringLiteral("datanasc"), QStringLiteral("importo")},
                {ROSSI, QStringLiteral("1"), QStringLiteral("ROSSI NUOVO"), QStringLiteral("01/03/1980"),
                 QStringLiteral("1234.5")},
                // the same code again, in lower case: one row per taxpayer
                {ROSSI.toLower(), QStringLiteral("2"), QStringLiteral("DOPPIO"), QString(), QString()},
                // only the code: nothing to carry
                {QStringLiteral("BNCLCU75D04F205L"), QString(), QString(), QString(), QString()}});
        Scrivi(MODULI_2024 + QStringLiteral(".xlsx"),
               {{QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("va")},
                {ROSSI, QStringLiteral("3"), QStringLiteral("X")},
                {ROSSI, QStringLiteral("7"), QStringLiteral("X")}});
    }

    QTemporaryDir m_xls;
};
INSTANTIATE_TEST_SUITE_P(Motori, PortingXls, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(PortingXls, PortingConsolidato) {
    FogliValidi();
    const QString estraneo = Scrivi(QStringLiteral("appunti dello studio.xlsx"),
                                    {{QStringLiteral("nota")}, {QStringLiteral("x")}});
    const QStringList frontespizio2024 = Righe(FRONTESPIZIO_2024);
    const QByteArray impronta2024 = Impronta(FRONTESPIZIO_2024);

    TRisultatoPortingXls esito;
    ASSERT_TRUE(ImportazioneDaTelematico(Cartella(), &esito)) << Mostrato().join(u'\n').toStdString();
    EXPECT_TRUE(esito.Consolidato);
    EXPECT_EQ(esito.FileImportati, (QStringList{FRONTESPIZIO_2024 + QStringLiteral(".xlsx"),
                                                MODULI_2024 + QStringLiteral(".xlsx")}));
    EXPECT_EQ(esito.FileNonUtilizzati, QStringList{QStringLiteral("appunti dello studio.xlsx")});

    // Last year's tables: as they were, the one made by the run gone again.
    EXPECT_EQ(Impronta(FRONTESPIZIO_2024), impronta2024);
    EXPECT_EQ(Righe(FRONTESPIZIO_2024), frontespizio2024);
    EXPECT_EQ(Righe(MODULI_2024), QStringList{QStringLiteral("<assente>")});
    EXPECT_TRUE(TabelleDiBackup().isEmpty()) << TabelleDiBackup().join(u' ').toStdString();

    // This year: Rossi's rows are the carried-over ones (his modules
    // renumbered 1 and 2), Verdi keeps his own.
    EXPECT_EQ(Righe(m_frontespizio, QStringLiteral("key1, cognome")),
              (QStringList{ROSSI + QStringLiteral("|ROSSI NUOVO"), VERDI + QStringLiteral("|VERDI")}));
    EXPECT_EQ(Righe(m_moduli, QStringLiteral("key1, key2, q_va")),
              (QStringList{ROSSI + QStringLiteral("|1|X"), ROSSI + QStringLiteral("|2|X"),
                           VERDI + QStringLiteral("|1|X")}));

    // The program heard 179, then 180 for every table id from 3, then 181.
    std::vector<int32_t> ids;
    std::vector<uint32_t> codici;
    for (const TEventoRicevuto& e : m_programma.Eventi) {
        if (e.Msg < MSG_INIZIO_IMPORTA_DA_TELEMATICO || e.Msg > MSG_FINE_IMPORTA_DA_TELEMATICO) continue;
        codici.push_back(e.Msg);
        if (e.Msg == MSG_IMPORTA_DA_TELEMATICO)
            ids.push_back(e.WParam);
        else
            EXPECT_EQ(e.WParam, -1);
    }
    ASSERT_GE(codici.size(), 3u);
    EXPECT_EQ(codici.front(), MSG_INIZIO_IMPORTA_DA_TELEMATICO);
    EXPECT_EQ(codici.back(), MSG_FINE_IMPORTA_DA_TELEMATICO);
    std::vector<int32_t> attesi;
    for (int id = 3; id < ResInfoList->Count(); ++id)
        if (EsisteIdRes(id)) attesi.push_back(id);
    EXPECT_EQ(ids, attesi);

    // The user's workbooks are all still there; the unused one is named.
    EXPECT_TRUE(QFile::exists(estraneo));
    EXPECT_TRUE(QFile::exists(Cartella() + FRONTESPIZIO_2024 + QStringLiteral(".xlsx")));
    EXPECT_TRUE(MostratoContiene(QStringLiteral("Operazione di porting completata")));
    EXPECT_TRUE(MostratoContiene(QStringLiteral("appunti dello studio.xlsx")));
    EXPECT_EQ(PrgConf.NomeTabellaAUPerZirOdi, QStringLiteral("au_per_zirodi"));
    EXPECT_EQ(m_ui->Port().FinestreAperte, 0);
}

// A failure at any step leaves every table as it was, and no backup.
TEST_P(PortingXls, FallimentoAnnullaTutto) {
    struct TCaso {
        const char* Nome;
        TFoglio Moduli; // the second workbook read, after the front page went in
        QString Messaggio;
    };
    const QStringList intestazione{QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("va")};
    const TCaso casi[] = {
        {"senza colonna key1",
         {{QStringLiteral("codice"), QStringLiteral("key2"), QStringLiteral("va")}, {ROSSI, "1", "X"}},
         QStringLiteral("Nome campo Key1 non presente.")},
        {"key1 vuoto",
         {intestazione, {ROSSI, "1", "X"}, {QString(), "2", "X"}},
         QStringLiteral("Valore campo Key1 non presente.")},
        {"colonna sconosciuta",
         {{QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("vz")}, {ROSSI, "1", "X"}},
         QStringLiteral("Campo non trovato in tabella.")},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        QDir(m_xls.path()).removeRecursively();
        QDir().mkpath(m_xls.path());
        FogliValidi();
        Scrivi(MODULI_2024 + QStringLiteral(".xlsx"), c.Moduli);
        const auto prima = Impronte();
        const size_t richieste = m_ui->Port().Richieste.size();
        TRisultatoPortingXls esito;
        EXPECT_FALSE(ImportazioneDaTelematico(Cartella(), &esito));
        EXPECT_FALSE(esito.Consolidato);
        EXPECT_EQ(Impronte(), prima);
        EXPECT_TRUE(TabelleDiBackup().isEmpty());
        EXPECT_FALSE(EsisteTabella(MODULI_2024, false));
        QStringList nuovi;
        for (size_t i = richieste; i < m_ui->Port().Richieste.size(); ++i)
            nuovi << m_ui->Port().Richieste[i].Richiesta.Testo;
        EXPECT_TRUE(nuovi.join(u'\n').contains(c.Messaggio)) << nuovi.join(u'\n').toStdString();
        EXPECT_FALSE(nuovi.join(u'\n').contains(QStringLiteral("Operazione di porting completata")));
    }
}

TEST_P(PortingXls, DataNonValidaAnnullaTutto) {
    FogliValidi();
    Scrivi(FRONTESPIZIO_2024 + QStringLiteral(".xlsx"),
           {{QStringLiteral("key1"), QStringLiteral("cognome"), QStringLiteral("datanasc")},
            {ROSSI, QStringLiteral("ROSSI"), QStringLiteral("31/02/1980")}});
    const auto prima = Impronte();
    EXPECT_FALSE(ImportazioneDaTelematico(Cartella()));
    EXPECT_EQ(Impronte(), prima);
    EXPECT_TRUE(TabelleDiBackup().isEmpty());
    const TRichiestaRegistrata& r = m_ui->Port().Ultima(TTipoRichiesta::Eccezione);
    const QString testo = r.Richiesta.Testo + r.Richiesta.TestoEspanso;
    EXPECT_TRUE(testo.contains(QStringLiteral("ImportaDatiXLS"))) << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("Nome campo: datanasc"))) << testo.toStdString();
}

TEST_P(PortingXls, SoloFileEstraneiNessunaModifica) {
    const QString a = Scrivi(QStringLiteral("bilancio.xlsx"), {{QStringLiteral("key1")}, {ROSSI}});
    const QString b =
        Scrivi(QStringLiteral("iva_2023_frontespizio.xlsx"), {{QStringLiteral("key1")}, {ROSSI}});
    const auto prima = Impronte();
    TRisultatoPortingXls esito;
    EXPECT_FALSE(ImportazioneDaTelematico(Cartella(), &esito));
    EXPECT_EQ(Impronte(), prima);
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
    EXPECT_EQ(esito.FileNonUtilizzati,
              (QStringList{QStringLiteral("bilancio.xlsx"), QStringLiteral("iva_2023_frontespizio.xlsx")}));
    const QString testo = m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo;
    EXPECT_TRUE(testo.startsWith(QStringLiteral("Nessun file xls valido per il porting")))
        << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("bilancio.xlsx")));
}

TEST_P(PortingXls, CartellaMancante) {
    EXPECT_FALSE(ImportazioneDaTelematico(Cartella() + QStringLiteral("non-esiste")));
    EXPECT_TRUE(MostratoContiene(QStringLiteral("Percorso non trovato: ") + Cartella() +
                                 QStringLiteral("non-esiste/")));
    // Without a folder the companion is asked; it does not exist here.
    const size_t richieste = m_ui->Port().Richieste.size();
    EXPECT_FALSE(ImportazioneDaTelematico(QString()));
    EXPECT_EQ(m_ui->Port().Richieste.size(), richieste);
}

// Another workstation holds the whole archive: the run does not start.
TEST_P(PortingXls, LockCompletoAltruiRifiuta) {
    FogliValidi();
    THelperLock altra(QStringLiteral(IVA_LOCK_HELPER));
    ASSERT_TRUE(
        altra.Avvia(m_params, QStringLiteral("luigi"), QStringLiteral("PC-DUE"), QStringLiteral("IVA")));
    ASSERT_EQ(altra.Start(QStringLiteral("full"), QStringLiteral("-"), QStringLiteral("Manutenzione")), 0);
    const auto prima = Impronte();
    m_ui->Port().PremiBottone(0);
    bool attesa = false;
    QuandoAperta(QStringLiteral("LockForm"), [&](QWidget* w) {
        attesa = true;
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("ButtonAbort")), Qt::LeftButton);
    });
    EXPECT_FALSE(ImportazioneDaTelematico(Cartella()));
    EXPECT_TRUE(attesa);
    EXPECT_EQ(Impronte(), prima);
    EXPECT_FALSE(m_programma.Ricevuto(MSG_INIZIO_IMPORTA_DA_TELEMATICO));
    ASSERT_TRUE(altra.End(QStringLiteral("full"), QStringLiteral("-")));
}

// A real ".xls" workbook (written by xlwt): the amount, the date kept as a
// serial day number and the code read as last year's rows, seen by the
// program when it is asked to carry them over.
TEST_P(PortingXls, CartellaXlsScrittaDaAltri) {
    const QString nome = QDir(m_xls.path()).filePath(FRONTESPIZIO_2024 + QStringLiteral(".xls"));
    QProcess p;
    p.start(QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                              : QStringLiteral("python3"),
            {QStringLiteral("-c"), QStringLiteral(R"(
import sys, datetime, xlwt
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet('Foglio')
for c, n in enumerate(['Key1', 'key3', 'cognome', 'datanasc', 'importo']):
    ws.write(0, c, n)
ws.write(1, 0, sys.argv[2])
ws.write(1, 1, 1)
ws.write(1, 2, 'Rossi Società')
ws.write(1, 3, datetime.date(1980, 3, 1), xlwt.easyxf(num_format_str='DD/MM/YYYY'))
ws.write(1, 4, 1234.5)
wb.save(sys.argv[1])
)"),
             nome, ROSSI});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QStringList vistiDalProgramma;
    m_programma.SuEvento = [&](const TEventoRicevuto& e) {
        if (e.Msg == MSG_INIZIO_IMPORTA_DA_TELEMATICO)
            vistiDalProgramma =
                Righe(FRONTESPIZIO_2024, QStringLiteral("key1, key3, cognome, datanasc, importo"));
    };
    const QStringList prima = Righe(FRONTESPIZIO_2024);
    ASSERT_TRUE(ImportazioneDaTelematico(Cartella())) << Mostrato().join(u'\n').toStdString();
    m_programma.SuEvento = nullptr;
    ASSERT_EQ(vistiDalProgramma.size(), 1);
    const QStringList v = vistiDalProgramma.first().split(u'|');
    ASSERT_EQ(v.size(), 5);
    EXPECT_EQ(v[0], ROSSI);
    EXPECT_DOUBLE_EQ(v[1].toDouble(), 1);
    EXPECT_EQ(v[2], QStringLiteral("Rossi Società"));
    EXPECT_TRUE(v[3].startsWith(QStringLiteral("1980-03-01"))) << v[3].toStdString();
    EXPECT_DOUBLE_EQ(v[4].toDouble(), 1234.5);
    EXPECT_EQ(Righe(FRONTESPIZIO_2024), prima);
    EXPECT_EQ(Righe(m_frontespizio, QStringLiteral("key1, cognome")),
              (QStringList{ROSSI + QStringLiteral("|Rossi Società"), VERDI + QStringLiteral("|VERDI")}));
}

// The row counter of the wait window moves at every 25th row of a workbook.
TEST_P(PortingXls, ContatoreRigheOgni25) {
    FogliValidi();
    TFoglio moduli{{QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("va")}};
    for (int i = 1; i <= 79; ++i)
        moduli.push_back({ROSSI, QString::number(i), QStringLiteral("X")});
    Scrivi(MODULI_2024 + QStringLiteral(".xlsx"), moduli);
    ASSERT_TRUE(ImportazioneDaTelematico(Cartella())) << Mostrato().join(u'\n').toStdString();
    QStringList contatori;
    const QString prefisso =
        QStringLiteral("Importazione file XLS: ") + MODULI_2024 + QStringLiteral(".xlsx Riga ");
    for (const TStatoAttesa& s : m_ui->Port().StoriaAttesa)
        if (s.Righe[2].startsWith(prefisso) && !contatori.contains(s.Righe[2].mid(prefisso.size())))
            contatori << s.Righe[2].mid(prefisso.size());
    EXPECT_EQ(contatori, (QStringList{QStringLiteral("0 di 80"), QStringLiteral("25 di 80"),
                                      QStringLiteral("50 di 80"), QStringLiteral("75 di 80")}));
    EXPECT_EQ(Righe(m_moduli, QStringLiteral("count(*)")), QStringList{QStringLiteral("80")});
}

// "Porting da XLS" of the maintenance window: the folder is chosen in the
// folder picker; giving up the choice runs nothing.
TEST_P(PortingXls, PortingDaXlsChiedeLaCartella) {
    FogliValidi();
    for (const bool scelta : {false, true}) {
        SCOPED_TRACE(scelta);
        QString titolo;
        bool aperta = false;
        // The picker is a modal dialog of its own: it is looked for while
        // the command waits in it.
        QTimer cerca;
        cerca.setInterval(10);
        QObject::connect(&cerca, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d) return;
            cerca.stop();
            aperta = true;
            titolo = d->windowTitle();
            if (!scelta) {
                d->reject();
                return;
            }
            // The folder pasted into the name box and confirmed, as a user
            // would: a selection made through the dialog's model can be reset
            // by the model's own late loading of the folder.
            auto* nome = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(nome, nullptr);
            nome->setText(m_xls.path());
            QTest::keyClick(nome, Qt::Key_Return);
        });
        cerca.start();
        PortingDaXls(nullptr);
        EXPECT_TRUE(aperta);
        EXPECT_EQ(titolo, QStringLiteral("Selezione percorso file XLS"));
        EXPECT_EQ(m_programma.Ricevuto(MSG_INIZIO_IMPORTA_DA_TELEMATICO), scelta);
        EXPECT_EQ(MostratoContiene(QStringLiteral("Operazione di porting completata")), scelta);
    }
    EXPECT_EQ(Righe(m_frontespizio, QStringLiteral("key1, cognome")),
              (QStringList{ROSSI + QStringLiteral("|ROSSI NUOVO"), VERDI + QStringLiteral("|VERDI")}));
}

// A workbook that cannot be read is not taken for an empty one: the run
// stops and nothing changes.
TEST_P(PortingXls, CartellaIlleggibileAnnullaTutto) {
    FogliValidi();
    QFile rotto(Cartella() + MODULI_2024 + QStringLiteral(".xlsx"));
    ASSERT_TRUE(rotto.open(QIODevice::WriteOnly | QIODevice::Truncate));
    rotto.write(QByteArray("PK\x03\x04", 4) + QByteArray(300, 'x'));
    rotto.close();
    const auto prima = Impronte();
    EXPECT_FALSE(ImportazioneDaTelematico(Cartella()));
    EXPECT_EQ(Impronte(), prima);
    EXPECT_TRUE(TabelleDiBackup().isEmpty());
    EXPECT_TRUE(MostratoContiene(QStringLiteral("File XLS non leggibile.")));
    EXPECT_FALSE(MostratoContiene(QStringLiteral("Operazione di porting completata")));
    EXPECT_TRUE(QFile::exists(rotto.fileName()));
}

} // namespace

// Codes read from the workbooks are checked as the masks check them: a
// taxpayer whose rows carry a code that fails (its own, or a subject's in
// any workbook) carries nothing over and is named with its reason; the
// others are carried over.
TEST_P(PortingXls, CodiciNonValidiRifiutatiGliAltriImportati) {
    struct TCaso {
        QString Codice;
        QString Atteso;
    };
    const std::vector<TCaso> casi = {
        {QStringLiteral("../../X"),
         QStringLiteral("campo KEY1, valore \"../../X\": codice fiscale non valido")},
        {QStringLiteral("RSSMRA80A01/501U"), QStringLiteral("caratteri non ammessi")},
        {QStringLiteral("GLLPLA85E05F839Z"), QStringLiteral("Codice fiscale errato")},
        {QStringLiteral("12345678903123456"), QStringLiteral("lunghezza errata")},
        // Verdi's own code is right, his tenant's is not: his front page row
        // of the first workbook goes too.
        {VERDI,
         QStringLiteral("file ") + MODULI_2024 +
             QStringLiteral(".xlsx, riga 3, campo va007001, valore \"../X\": codice fiscale non valido")},
    };
    TFoglio frontespizio{{QStringLiteral("KEY1"), QStringLiteral("key3"), QStringLiteral("cognome")},
                         {ROSSI, QStringLiteral("1"), QStringLiteral("ROSSI NUOVO")}};
    for (const TCaso& c : casi)
        frontespizio.push_back({c.Codice, QStringLiteral("1"), QStringLiteral("OSTILE")});
    Scrivi(FRONTESPIZIO_2024 + QStringLiteral(".xlsx"), frontespizio);
    Scrivi(
        MODULI_2024 + QStringLiteral(".xlsx"),
        {{QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("va"), QStringLiteral("va007001")},
         {ROSSI, QStringLiteral("3"), QStringLiteral("X"), ROSSI},
         {VERDI, QStringLiteral("1"), QStringLiteral("X"), QStringLiteral("../X")},
         {QStringLiteral("../../X"), QStringLiteral("1"), QStringLiteral("X"), QString()}});
    const QStringList frontespizio2024 = Righe(FRONTESPIZIO_2024);

    TRisultatoPortingXls esito;
    ASSERT_TRUE(ImportazioneDaTelematico(Cartella(), &esito)) << Mostrato().join(u'\n').toStdString();
    EXPECT_TRUE(esito.Consolidato);
    ASSERT_EQ(esito.Rifiutati.size(), qsizetype(casi.size())) << esito.Rifiutati.join(u'\n').toStdString();
    for (const TCaso& c : casi) {
        const QString riga =
            esito.Rifiutati.filter(QStringLiteral("Codice fiscale \"") + c.Codice + u'"').value(0);
        EXPECT_TRUE(riga.contains(c.Atteso)) << riga.toStdString() << " / " << c.Atteso.toStdString();
        EXPECT_TRUE(MostratoContiene(riga)) << riga.toStdString();
    }
    EXPECT_TRUE(MostratoContiene(QStringLiteral("Operazione di porting completata")));
    // Rossi is carried over, Verdi keeps his own, the refused codes brought nothing.
    EXPECT_EQ(Righe(m_frontespizio, QStringLiteral("key1, cognome")),
              (QStringList{ROSSI + QStringLiteral("|ROSSI NUOVO"), VERDI + QStringLiteral("|VERDI")}));
    EXPECT_EQ(Righe(m_moduli, QStringLiteral("key1, key2, q_va")),
              (QStringList{ROSSI + QStringLiteral("|1|X"), VERDI + QStringLiteral("|1|X")}));
    EXPECT_EQ(Righe(FRONTESPIZIO_2024), frontespizio2024);
    EXPECT_TRUE(TabelleDiBackup().isEmpty()) << TabelleDiBackup().join(u' ').toStdString();
}
