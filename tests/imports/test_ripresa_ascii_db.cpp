// The interchange import and the registry companion files on a real SQLite
// file and a real PostgreSQL server, and the import window driven offscreen.

#include "../bench/CodiciBench.h"
#include "../bench/ProxyLatenza.h"

#include "imports/KRipresaAscii.h"
#include "imports/KRipresaAsciiForm.h"

#include "database/LibDB.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "database/LibStatoCompilazione.h"
#include "framework/Cp1252.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "support/DatabaseProva.h"
#include "support/DefinizioniProva.h"
#include "support/IstruzioniProva.h"
#include "support/MotoreProva.h"
#include "support/ScriptedUiPort.h"
#include "support/ServerPostgresTest.h"
#include "support/StampaQt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <iostream>
#include <memory>
#include <vector>

namespace {

::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

const QString CF1 = QStringLiteral("RSSMRA80A01H501U");
const QString CF2 = QStringLiteral("VRDLGU70B02F205V");

class RipresaAscii : public TProvaMotore {
protected:
    void SetUp() override {
        AvviaUi();
        PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
        ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_ascii")));
        ResInfoList = std::make_unique<TResInfoList>(MAX_ID_RES + 1);
        DefinizioneProva(3, QStringLiteral("frontespizio"),
                         {"key1=A16", "key3=S6", "cognome=A40", "citta=A40", "volume=N", "numero=S6",
                          "datanasc=D", "username=A30"},
                         {QString(), true});
        DefinizioneProva(90, QStringLiteral("intercalare"),
                         {"key1=A16", "key2=S3", "descr=A40", "importo=N", "username=A30"},
                         {QString(), true});
        DefinizioneProva(91, QStringLiteral("prospetto"),
                         {"key1=A16", "key2=S3", "descr=A40", "username=A30"}, {QString(), true});
        DefinizioneProva(0, QStringLiteral("anagrafica"),
                         {"key1=A16", "cogn_rag_s=A60", "comune=A40", "username=A30"}, {QString(), true});
        DefinizioneProva(500, QStringLiteral("anagrafica_altro"), {"key1=A16", "note=A40", "username=A30"},
                         {QString(), true});
        for (int id : {3, 90, 91, 0, 500})
            ASSERT_TRUE(CreaTabella(id)) << id;
        m_ui->Port().Richieste.clear();
        OpzioniRipresaAscii().AggiornaStati = [this](const std::vector<std::pair<int, QString>>& stati) {
            for (const auto& [idRes, cf] : stati)
                m_stati << QStringLiteral("%1:%2").arg(idRes).arg(cf);
            return true;
        };
    }
    void TearDown() override {
        MostraMessaggiSeFallito();
        OpzioniRipresaAscii().AggiornaStati = [](const std::vector<std::pair<int, QString>>& stati) {
            return UpdateStatusSQInsieme(stati);
        };
        ChiudiSessione();
        ResInfoList.reset();
        m_ui.reset();
    }

    // A file of the folder written as Windows-1252 with CR LF.
    QString File(const QString& nome, const QString& testo) {
        QString t = testo;
        t.replace(u'\n', QStringLiteral("\r\n"));
        const QString percorso = m_cartella.filePath(nome);
        QFile f(percorso);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Cp1252::StringToAnsi(t));
        return percorso;
    }
    QByteArray Contenuto(const QString& percorso) {
        QFile f(percorso);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Esegui(const QString& sql) { EseguiProva(sql); }
    QStringList Colonna(const QString& select) { return ColonnaProva(select); }
    size_t Eccezioni() const { return m_ui->Port().Conta(TTipoRichiesta::Eccezione); }

    QStringList m_stati;
};

INSTANTIATE_TEST_SUITE_P(Motori, RipresaAscii, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

} // namespace

TEST_P(RipresaAscii, ModificaTieneVuotiEKey3) {
    Esegui(QStringLiteral("insert into frontespizio (key1, key3, cognome, citta, volume) values ('") + CF1 +
           QStringLiteral("', 7, 'ROSSI', 'MILANO', 12.5)"));
    // The code in lower case still finds the stored row: no second row.
    const QString f =
        File(QStringLiteral("a.iva"), QStringLiteral("[3]\nkey1=") + CF1.toLower() +
                                          QStringLiteral("\nkey3=99\ncognome=\ncitta=  Via Roma \n"));
    ASSERT_TRUE(RipresaDaAscii(f, 1));
    EXPECT_EQ(Colonna(QStringLiteral("select key1 || '|' || key3 || '|' || cognome || '|' || citta || '|' || "
                                     "cast(volume * 10 as integer) || '|' || username from frontespizio")),
              QStringList{CF1 + QStringLiteral("|7|ROSSI|VIA ROMA|125|zph-imp-ascii-IVA")});
    EXPECT_EQ(m_stati, QStringList{QStringLiteral("3:") + CF1});
    EXPECT_EQ(Eccezioni(), 0u);
    // The window's kind leaves the file as it was.
    EXPECT_TRUE(Contenuto(f).startsWith("[3]"));
}

TEST_P(RipresaAscii, AggiuntaKey3MassimoPiuUno) {
    Esegui(QStringLiteral("insert into frontespizio (key1, key3) values ('A', 41)"));
    Esegui(QStringLiteral("insert into frontespizio (key1, key3) values ('B', 5)"));
    const QString f = File(QStringLiteral("a.iva"), QStringLiteral("[3]\nkey1=") + CF1 +
                                                        QStringLiteral("\ncognome=Rossi\n[3]\nkey1=") + CF2 +
                                                        QStringLiteral("\ncognome=Verdi\n"));
    ASSERT_TRUE(RipresaDaAscii(f, 1));
    EXPECT_EQ(
        Colonna(QStringLiteral("select key1 || '=' || key3 from frontespizio where key3 > 5 order by key3")),
        (QStringList{"A=41", CF1 + QStringLiteral("=42"), CF2 + QStringLiteral("=43")}));
}

TEST_P(RipresaAscii, AggiuntaSuTabellaVuotaEValoriVuoti) {
    const QString f =
        File(QStringLiteral("a.iva"), QStringLiteral("[3]\nkey1=") + CF1 +
                                          QStringLiteral("\nvolume=\nnumero=\ndatanasc=01/02/1980\n"
                                                         "citta=Forlì € à\n"));
    ASSERT_TRUE(RipresaDaAscii(f, 1));
    // The empty float stores 0; the empty integer takes the table's default.
    EXPECT_EQ(
        Colonna(QStringLiteral("select key3 || '|' || cast(volume as integer) || '|' || "
                               "coalesce(cast(numero as integer), -1) || '|' || datanasc || '|' || citta "
                               "from frontespizio")),
        QStringList{QStringLiteral("1|0|0|1980-02-01|FORLÌ € À")});
}

TEST_P(RipresaAscii, ElementiSoloPrimaSerieEStatoUnaVolta) {
    const QString f = File(QStringLiteral("a.iva"),
                           QStringLiteral("[3]\nkey1=") + CF1 + QStringLiteral("\n\n[90]\nkey1=") + CF1 +
                               QStringLiteral("\nkey2=1\nimporto=10,5\n\n[90]\nkey2=2\ndescr=b\n"
                                              "[91]\nkey2=1\ndescr=p\n[90]\nkey2=3\ndescr=c\n"));
    ASSERT_TRUE(RipresaDaAscii(f, 1));
    EXPECT_EQ(
        Colonna(QStringLiteral("select key1 || ':' || cast(key2 as integer) || ':' || coalesce(descr, '') || "
                               "':' || cast(importo * 10 as integer) from intercalare order by key2")),
        (QStringList{CF1 + QStringLiteral(":1::105"), CF1 + QStringLiteral(":2:B:0")}));
    EXPECT_EQ(Colonna(QStringLiteral("select descr from prospetto")), QStringList{QStringLiteral("P")});
    EXPECT_EQ(m_stati, (QStringList{QStringLiteral("3:") + CF1, QStringLiteral("90:") + CF1,
                                    QStringLiteral("91:") + CF1}));
}

TEST_P(RipresaAscii, SenzaKey2ModificaIlPrimoDelCodice) {
    Esegui(QStringLiteral("insert into intercalare (key1, key2, descr) values ('") + CF1 +
           QStringLiteral("', 1, 'UNO')"));
    Esegui(QStringLiteral("insert into intercalare (key1, key2, descr) values ('") + CF1 +
           QStringLiteral("', 2, 'DUE')"));
    const QString f = File(QStringLiteral("a.iva"),
                           QStringLiteral("[3]\nkey1=") + CF1 + QStringLiteral("\n[90]\ndescr=nuovo\n"));
    ASSERT_TRUE(RipresaDaAscii(f, 1));
    const QStringList righe = Colonna(QStringLiteral("select descr from intercalare order by key2"));
    ASSERT_EQ(righe.size(), 2);
    EXPECT_EQ(righe.count(QStringLiteral("NUOVO")), 1);
}

TEST_P(RipresaAscii, TabellaSenzaDefinizioneFermaTutto) {
    const QString testo =
        QStringLiteral("[3]\nkey1=") + CF1 + QStringLiteral("\ncognome=Rossi\n[77]\nkey2=1\n");
    const QString f = File(QStringLiteral("a.iva"), testo);
    EXPECT_FALSE(RipresaDaAscii(f, 2));
    ASSERT_EQ(Eccezioni(), 1u);
    const auto& r = m_ui->Port().Ultima(TTipoRichiesta::Eccezione).Richiesta;
    EXPECT_TRUE(r.TestoEspanso.contains(QStringLiteral("RipresaDaAscii"))) << r.TestoEspanso.toStdString();
    EXPECT_TRUE(r.TestoEspanso.contains(QStringLiteral("NomeFileAscii: ") + f));
    // One transaction for the file: nothing of it stays, and the file is kept unmarked.
    EXPECT_TRUE(Colonna(QStringLiteral("select key1 from frontespizio")).isEmpty());
    EXPECT_TRUE(Contenuto(f).startsWith("[3]"));
}

TEST_P(RipresaAscii, ValoreNonValidoAnnullaIlFile) {
    struct Caso {
        QString Riga;
        QString Motivo;
    } casi[] = {
        {QStringLiteral("volume=molto"), QStringLiteral("non è un valore numerico valido")},
        {QStringLiteral("datanasc=31/02/1980"), QStringLiteral("non è una data valida")},
        {QStringLiteral("cognome=") + QString(41, u'x'),
         QStringLiteral("supera la lunghezza del campo cognome")},
        {QStringLiteral("[3]\nkey2=1"), QStringLiteral("codice fiscale")},
    };
    for (const Caso& c : casi) {
        m_ui->Port().Richieste.clear();
        const QString f = File(QStringLiteral("a.iva"),
                               QStringLiteral("[3]\nkey1=") + CF1 + QStringLiteral("\n[3]\nkey1=") + CF2 +
                                   QStringLiteral("\n") + c.Riga + QStringLiteral("\n"));
        EXPECT_FALSE(RipresaDaAscii(f, 1)) << c.Riga.toStdString();
        ASSERT_EQ(Eccezioni(), 1u) << c.Riga.toStdString();
        EXPECT_TRUE(
            m_ui->Port().Ultima(TTipoRichiesta::Eccezione).Richiesta.TestoEspanso.contains(c.Motivo) ||
            m_ui->Port().Ultima(TTipoRichiesta::Eccezione).Richiesta.Testo.contains(c.Motivo))
            << c.Riga.toStdString();
        // Nothing of the file stays, not even the taxpayer before the fault.
        EXPECT_TRUE(Colonna(QStringLiteral("select key1 from frontespizio")).isEmpty())
            << c.Riga.toStdString();
    }
}

TEST_P(RipresaAscii, FileNonLeggibile) {
    EXPECT_FALSE(RipresaDaAscii(m_cartella.filePath(QStringLiteral("manca.iva")), 2));
    EXPECT_EQ(Eccezioni(), 1u);
}

TEST_P(RipresaAscii, NonPresidiatoSegnaIlFile) {
    const QString f = File(QStringLiteral("a.iva"), QStringLiteral("[3]\nkey1=") + CF1 +
                                                        QStringLiteral("\ncognome=Rossi\n[3]\nkey1=") + CF2 +
                                                        QStringLiteral("\ncognome=Verdi\n"));
    ASSERT_TRUE(RipresaDaAscii(f, 2));
    EXPECT_TRUE(Contenuto(f).startsWith("[#]\r\nkey1="));
    Esegui(QStringLiteral("delete from frontespizio"));
    // Imported again, the first block is no longer read.
    ASSERT_TRUE(RipresaDaAscii(f, 1));
    EXPECT_EQ(Colonna(QStringLiteral("select key1 from frontespizio")), QStringList{CF2});
}

TEST_P(RipresaAscii, Anagrafica) {
    Esegui(QStringLiteral("insert into anagrafica (key1, cogn_rag_s, comune) values ('") + CF1 +
           QStringLiteral("', 'ROSSI', 'ROMA')"));
    const QString f =
        File(QStringLiteral("a.aun"), QStringLiteral("[0]\nkey1=") + CF1.toLower() +
                                          QStringLiteral("\ncogn_rag_s=\nsconosciuto=1\nriga senza uguale\n"
                                                         "[500]\nkey1=ZZZ\ncomune=Altrove\n"
                                                         "[0]\nkey1=") +
                                          CF2 +
                                          QStringLiteral("\ncogn_rag_s=Verdi Luigi\ncomune=Cantù\n"
                                                         "[0]\nkey1=00000000000\ncogn_rag_s=Nessuno\n"
                                                         "[0]\ncogn_rag_s=Senza codice\n"));
    ASSERT_TRUE(RipresaDaAsciiPerAU(f, 0));
    EXPECT_EQ(
        Colonna(QStringLiteral("select key1 || '|' || coalesce(cogn_rag_s, '') || '|' || comune || '|' || "
                               "username from anagrafica order by key1")),
        (QStringList{CF1 + QStringLiteral("||ROMA|zph-imp-ascii-IVA"),
                     CF2 + QStringLiteral("|VERDI LUIGI|CANTÙ|zph-imp-ascii-IVA")}));
    EXPECT_TRUE(Colonna(QStringLiteral("select key1 from anagrafica_altro")).isEmpty());
    EXPECT_EQ(Eccezioni(), 0u);

    const QString f2 = File(QStringLiteral("a.au2"),
                            QStringLiteral("[500]\nkey1=") + CF1 + QStringLiteral("\nnote=Prima nota\n"));
    ASSERT_TRUE(RipresaDaAsciiPerAU(f2, 500));
    EXPECT_EQ(Colonna(QStringLiteral("select note from anagrafica_altro")),
              QStringList{QStringLiteral("PRIMA NOTA")});
}

// Codes read from the file are checked as the masks check them: a taxpayer
// whose sections carry a code that fails (its own or one of a section) is
// left out whole and named with its reason, the value shown printable; the
// others are stored. The same for the registry's cards.
TEST_P(RipresaAscii, CodiciNonValidiRifiutatiGliAltriImportati) {
    struct TCaso {
        QString Blocco;
        QString Atteso;
    };
    const std::vector<TCaso> casi = {
        {QStringLiteral("[3]\nkey1=../../X\ncognome=Ostile\n"),
         QStringLiteral(
             "Codice fiscale \"../../X\", sezione [3], campo key1, valore \"../../X\": codice fiscale "
             "non valido")},
        {QStringLiteral("[3]\nkey1=RSSMRA80A01/501U\ncognome=Ostile\n"),
         QStringLiteral("caratteri non ammessi")},
        {QStringLiteral("[3]\nkey1=GLLPLA85E05F839Z\ncognome=Ostile\n"),
         QStringLiteral("\"GLLPLA85E05F839Z\": Codice fiscale errato")},
        {QStringLiteral("[3]\nkey1=12345678903123456\ncognome=Ostile\n"), QStringLiteral("lunghezza errata")},
        {QStringLiteral("[3]\nkey1=RSSMRA\u007f80A01H50\ncognome=Ostile\n"),
         QStringLiteral("\"RSSMRA?80A01H50\"")},
        // The taxpayer's own code is right, a section of his names another.
        {QStringLiteral("[3]\nkey1=") + CF2 + QStringLiteral("\ncognome=Verdi\n[90]\nkey1=../X\nkey2=1\n"),
         QStringLiteral("sezione [90], campo key1, valore \"../X\"")},
    };
    QString testo = QStringLiteral("[3]\nkey1=") + CF1 + QStringLiteral("\ncognome=Rossi\n");
    for (const TCaso& c : casi)
        testo += c.Blocco;
    const QString f = File(QStringLiteral("a.iva"), testo);
    ASSERT_TRUE(RipresaDaAscii(f, 1));
    EXPECT_EQ(Colonna(QStringLiteral("select key1 || '|' || cognome from frontespizio")),
              QStringList{CF1 + QStringLiteral("|ROSSI")});
    EXPECT_TRUE(Colonna(QStringLiteral("select key1 from intercalare")).isEmpty());
    EXPECT_EQ(Eccezioni(), 0u);
    const QString detto = m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo;
    EXPECT_TRUE(detto.contains(QStringLiteral("File: ") + f)) << detto.toStdString();
    for (const TCaso& c : casi)
        EXPECT_TRUE(detto.contains(c.Atteso)) << c.Atteso.toStdString() << "\n" << detto.toStdString();
    for (const QChar ch : detto)
        EXPECT_TRUE(ch.isPrint() || ch == u'\n' || ch == u'\r') << detto.toStdString();

    const QString au = File(QStringLiteral("a.aun"), QStringLiteral("[0]\nkey1=../../X\ncogn_rag_s=Ostile\n"
                                                                    "[0]\nkey1=") +
                                                         CF2 + QStringLiteral("\ncogn_rag_s=Verdi\n"));
    ASSERT_TRUE(RipresaDaAsciiPerAU(au, 0));
    EXPECT_EQ(Colonna(QStringLiteral("select key1 from anagrafica")), QStringList{CF2});
    EXPECT_TRUE(m_ui->Port()
                    .Ultima(TTipoRichiesta::Messaggio)
                    .Richiesta.Testo.contains(QStringLiteral("campo key1, valore \"../../X\"")));
}

TEST_P(RipresaAscii, FinestraRifiutaEImporta) {
    TFormAscii form;
    form.show();
    auto* edit = form.findChild<QLineEdit*>(QStringLiteral("EditNomeFile"));
    auto* importa = form.findChild<QPushButton*>(QStringLiteral("ButtonImporta"));
    ASSERT_TRUE(edit && importa);
    struct Caso {
        QString Nome;
        QString Messaggio;
    } casi[] = {
        {m_cartella.filePath(QStringLiteral("manca.iva")), QStringLiteral("File non trovato")},
        {File(QStringLiteral("dati.txt"), QStringLiteral("[3]\nkey1=") + CF1),
         QStringLiteral("File non compatibile con l'applicazione: dati.txt")},
    };
    for (const Caso& c : casi) {
        m_ui->Port().Richieste.clear();
        edit->clear();
        QTest::keyClicks(edit, c.Nome);
        QTest::mouseClick(importa, Qt::LeftButton);
        ASSERT_EQ(m_ui->Port().Richieste.size(), 1u) << c.Nome.toStdString();
        EXPECT_TRUE(m_ui->Port().Richieste[0].Richiesta.Testo.startsWith(c.Messaggio))
            << m_ui->Port().Richieste[0].Richiesta.Testo.toStdString();
        EXPECT_EQ(m_ui->Port().Richieste[0].Richiesta.Icona, tmErrore);
    }

    // A filing file the program wrote: the message names what the command
    // reads and where filing files are imported.
    PrgConf.AppInfo.SiglaTel = QStringLiteral("IVA25");
    PrgConf.Dirs.Velmarino = m_cartella.filePath(QStringLiteral("scambio/"));
    QByteArray recordA(1900, ' ');
    recordA[0] = 'A';
    recordA.replace(15, 5, "IVA25");
    recordA.replace(1897, 3, "A\r\n");
    const QString tel = m_cartella.filePath(QStringLiteral("1312_0001_IVA.tel"));
    {
        QFile t(tel);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write(recordA);
    }
    m_ui->Port().Richieste.clear();
    edit->clear();
    QTest::keyClicks(edit, tel);
    QTest::mouseClick(importa, Qt::LeftButton);
    ASSERT_EQ(m_ui->Port().Richieste.size(), 1u);
    const QString testo = m_ui->Port().Richieste[0].Richiesta.Testo;
    for (const QString& atteso :
         {QStringLiteral("File non compatibile con l'applicazione: 1312_0001_IVA.tel"),
          QStringLiteral("file di ripresa dati con estensione .IVA"), QStringLiteral(".aun e .au2"),
          QStringLiteral("file telematico (fornitura IVA25)"), QStringLiteral("all'avvio del programma"),
          QDir::toNativeSeparators(PrgConf.Dirs.Velmarino)})
        EXPECT_TRUE(testo.contains(atteso)) << atteso.toStdString() << "\n" << testo.toStdString();
    EXPECT_TRUE(Colonna(QStringLiteral("select key1 from frontespizio")).isEmpty());

    // The program's extension in lower case is accepted; the registry file
    // beside it is imported too.
    const QString f = File(QStringLiteral("dati.iva"),
                           QStringLiteral("[3]\nkey1=") + CF1 + QStringLiteral("\ncognome=Rossi\n"));
    File(QStringLiteral("dati.aun"),
         QStringLiteral("[0]\nkey1=") + CF1 + QStringLiteral("\ncogn_rag_s=Rossi\n"));
    m_ui->Port().Richieste.clear();
    edit->clear();
    QTest::keyClicks(edit, f);
    QTest::mouseClick(importa, Qt::LeftButton);
    ASSERT_EQ(m_ui->Port().Richieste.size(), 1u);
    EXPECT_EQ(m_ui->Port().Richieste[0].Richiesta.Testo, QStringLiteral("Elaborazione terminata"));
    EXPECT_EQ(Colonna(QStringLiteral("select cognome from frontespizio")),
              QStringList{QStringLiteral("ROSSI")});
    EXPECT_EQ(Colonna(QStringLiteral("select cogn_rag_s from anagrafica")),
              QStringList{QStringLiteral("ROSSI")});
    EXPECT_FALSE(form.findChild<QWidget*>(QStringLiteral("LabelStato"))->isVisible());

    // A return that fails leaves its registry file alone, and the window says so.
    const QString g = File(QStringLiteral("altro.IVA"),
                           QStringLiteral("[3]\nkey1=") + CF2 + QStringLiteral("\n[77]\nkey2=1\n"));
    File(QStringLiteral("altro.aun"),
         QStringLiteral("[0]\nkey1=") + CF2 + QStringLiteral("\ncogn_rag_s=Verdi\n"));
    m_ui->Port().Richieste.clear();
    edit->clear();
    QTest::keyClicks(edit, g);
    QTest::mouseClick(importa, Qt::LeftButton);
    ASSERT_EQ(m_ui->Port().Richieste.size(), 2u);
    EXPECT_EQ(m_ui->Port().Richieste[0].Richiesta.Tipo, TTipoRichiesta::Eccezione);
    EXPECT_TRUE(m_ui->Port().Richieste[1].Richiesta.Testo.startsWith(
        QStringLiteral("Elaborazione terminata con errori")));
    EXPECT_EQ(Colonna(QStringLiteral("select key1 from anagrafica")), QStringList{CF1});
}

namespace {

// A lock manager that records what is asked and refuses the tables named.
class TGestoreLockProva : public TGestoreLockTabelle {
public:
    bool LockNomeTabella(const QString& nome, const QString& info, bool) override {
        Eventi << QStringLiteral("lock ") + nome + QStringLiteral(" (") + info + QStringLiteral(")");
        if (Rifiutate.contains(nome)) return false;
        Tenute << nome;
        return true;
    }
    bool UnlockNomeTabella(const QString& nome) override {
        // The file's transaction is over before any lock is let go.
        Eventi << QStringLiteral("unlock ") + nome +
                      (UniDB->InTransazione() ? QStringLiteral(" in transazione") : QString());
        Tenute.removeOne(nome);
        return true;
    }
    QStringList Eventi, Tenute, Rifiutate;
};

} // namespace

TEST_P(RipresaAscii, LockPerTuttoIlFile) {
    TGestoreLockProva gestore;
    ImpostaGestoreLockTabelle(&gestore);
    const QString f =
        File(QStringLiteral("a.iva"), QStringLiteral("[3]\nkey1=") + CF1 +
                                          QStringLiteral("\n[90]\nkey2=1\n[90]\nkey2=2\n[3]\nkey1=") + CF2 +
                                          QStringLiteral("\n[90]\nkey2=1\n"));
    const bool riuscita = RipresaDaAscii(f, 1);
    ImpostaGestoreLockTabelle(nullptr);
    ASSERT_TRUE(riuscita);
    // One lock per table for the whole file, released after the commit.
    EXPECT_EQ(gestore.Eventi, (QStringList{"lock frontespizio (Lock ripresa da ascii)",
                                           "lock intercalare (Lock ripresa da ascii)", "unlock frontespizio",
                                           "unlock intercalare"}));
    EXPECT_EQ(Colonna(QStringLiteral("select key1 from intercalare")).size(), 3);
    EXPECT_TRUE(gestore.Tenute.isEmpty());
}

TEST_P(RipresaAscii, LockRifiutatoFermaSenzaScrivere) {
    TGestoreLockProva gestore;
    gestore.Rifiutate << QStringLiteral("intercalare");
    ImpostaGestoreLockTabelle(&gestore);
    const QString f = File(QStringLiteral("a.iva"), QStringLiteral("[3]\nkey1=") + CF1 +
                                                        QStringLiteral("\ncognome=Rossi\n[90]\nkey2=1\n"));
    const bool riuscita = RipresaDaAscii(f, 2);
    ImpostaGestoreLockTabelle(nullptr);
    EXPECT_FALSE(riuscita);
    // The wait window told the user already: no report of its own.
    EXPECT_EQ(Eccezioni(), 0u);
    EXPECT_TRUE(Colonna(QStringLiteral("select key1 from frontespizio")).isEmpty());
    EXPECT_TRUE(Contenuto(f).startsWith("[3]"));
    EXPECT_TRUE(gestore.Tenute.isEmpty());
}

namespace {

// The same on the server, reached through a relay that counts the round
// trips (bench/ProxyLatenza.h): an office's server may be a network away.
class RipresaAsciiSulServer : public RipresaAscii {
protected:
    // The import of f on a session through a relay that counts its round
    // trips; the session is a direct one again afterwards.
    void RipresaContata(const QString& f, bool& riuscita, std::int64_t& andate) {
        TProxyLatenza relay(m_params.Porta, std::chrono::microseconds(0));
        const int porta = relay.Avvia();
        ASSERT_GT(porta, 0);
        TDBParams viaRelay = m_params;
        viaRelay.Porta = porta;
        ChiudiSessione();
        UniDB = CreaConnessioneSQLServer(viaRelay);
        ASSERT_TRUE(UniDB && ConnettiDatabase(viaRelay.Database));
        const std::int64_t prima = relay.Andate();
        riuscita = RipresaDaAscii(f, 1);
        andate = relay.Andate() - prima;
        ChiudiSessione();
        relay.Ferma();
        UniDB = CreaConnessioneSQLServer(m_params);
        ASSERT_TRUE(UniDB && ConnettiDatabase(m_params.Database));
    }

    // Imports testo through the relay (its round trips in andate): the n
    // taxpayers' front pages and modules 1 and 2 are stored, the amount on
    // module importoSul.
    void RipresaDiNContribuenti(const QString& testo, int n, int importoSul, std::int64_t& andate) {
        const QString f = File(QStringLiteral("a.iva"), testo);
        bool riuscita = false;
        ASSERT_NO_FATAL_FAILURE(RipresaContata(f, riuscita, andate));
        ASSERT_TRUE(riuscita);
        EXPECT_EQ(Eccezioni(), 0u);
        QStringList fronte, moduli;
        for (int i = 0; i < n; ++i) {
            const QString cf = CodiceFiscaleBench(i);
            fronte << cf + QStringLiteral("|SOCIETA %1").arg(i);
            moduli << cf + QStringLiteral("|1|UNO %1|%2").arg(i).arg(importoSul == 1 ? i : 0)
                   << cf + QStringLiteral("|2|DUE %1|%2").arg(i).arg(importoSul == 2 ? i : 0);
        }
        StessiFrontespiziEModuli(fronte, moduli);
    }

    // The front pages and modules stored are those given (in any order).
    void StessiFrontespiziEModuli(QStringList fronte, QStringList moduli) {
        fronte.sort();
        moduli.sort();
        QStringList fronteLetto = Colonna(QStringLiteral("select key1 || '|' || cognome from frontespizio"));
        QStringList moduliLetti =
            Colonna(QStringLiteral("select key1 || '|' || cast(key2 as integer) || '|' || descr || '|' || "
                                   "cast(coalesce(importo, 0) as integer) from intercalare"));
        fronteLetto.sort();
        moduliLetti.sort();
        EXPECT_EQ(fronteLetto, fronte);
        EXPECT_EQ(moduliLetti, moduli);
    }
};
INSTANTIATE_TEST_SUITE_P(Motori, RipresaAsciiSulServer, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

} // namespace

// The taxpayers' rows are located a number of taxpayers at a time, one read
// for each table, and each taxpayer's rows are written in one message:
// round trips per taxpayer stay about one, where there were two for every
// section. What is stored is what the sections say, whether a row was there
// or not, a section twice over included.
TEST_P(RipresaAsciiSulServer, PocheAndateERitorniPerContribuente) {
    constexpr int n = 60;
    QString testo;
    for (int i = 0; i < n; ++i) {
        const QString cf = CodiceFiscaleBench(i);
        // Half of them already stored, front page and first module.
        if (i % 2) {
            Esegui(QStringLiteral("insert into frontespizio (key1, key3, cognome) values ('%1', %2, 'PRIMA')")
                       .arg(cf)
                       .arg(1000 + i));
            Esegui(QStringLiteral("insert into intercalare (key1, key2, descr) values ('%1', 1, 'PRIMA')")
                       .arg(cf));
        }
        testo +=
            QStringLiteral("[3]\nkey1=%1\ncognome=Societa %2\n[90]\nkey2=1\ndescr=uno %2\n"
                           "[90]\nkey2=2\ndescr=due %2\n[90]\nkey2=1\nimporto=%2\n[91]\nkey2=1\ndescr=p\n")
                .arg(cf)
                .arg(i);
    }
    std::int64_t andate = 0;
    ASSERT_NO_FATAL_FAILURE(RipresaDiNContribuenti(testo, n, 1, andate));
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from prospetto")), QStringList{QString::number(n)});
    EXPECT_EQ(m_stati.size(), 3 * n);
    // A new front page's key3 follows the highest stored.
    EXPECT_EQ(Colonna(QStringLiteral("select max(key3) from frontespizio")),
              QStringList{QString::number(1000 + n - 1 + n / 2)});
    // One message for each taxpayer's rows, one read of each table for every
    // fifty taxpayers, the transaction and the table locks: 1.2 a taxpayer
    // today, where each section took two.
    EXPECT_LE(andate, std::int64_t(n) * 3 / 2) << andate;
    std::cout << "andate e ritorni per contribuente: " << double(andate) / n << std::endl;
}

// The file is one transaction: the statements of a number of taxpayers go
// in one message, where each taxpayer's took one of its own. Sections of a
// taxpayer that follow one another, a module given twice among them, store
// what they say; new front pages are numbered on from the highest stored.
TEST_P(RipresaAsciiSulServer, UnMessaggioPerPiuContribuenti) {
    constexpr int n = 150;
    QString testo;
    for (int i = 0; i < n; ++i) {
        const QString cf = CodiceFiscaleBench(i);
        if (i % 3 == 0) {
            Esegui(QStringLiteral("insert into frontespizio (key1, key3, cognome) values ('%1', %2, 'PRIMA')")
                       .arg(cf)
                       .arg(1000 + i));
            Esegui(QStringLiteral("insert into intercalare (key1, key2, descr) values ('%1', 2, 'PRIMA')")
                       .arg(cf));
        }
        testo += QStringLiteral("[3]\nkey1=%1\ncognome=Societa %2\n[90]\nkey2=1\ndescr=uno %2\n"
                                "[90]\nkey2=2\ndescr=due %2\n[90]\nkey2=2\nimporto=%2\n")
                     .arg(cf)
                     .arg(i);
    }
    std::int64_t andate = 0;
    ASSERT_NO_FATAL_FAILURE(RipresaDiNContribuenti(testo, n, 2, andate));
    // Every key3 its own, the new ones after the highest stored.
    EXPECT_EQ(Colonna(QStringLiteral("select count(distinct key3) from frontespizio")),
              QStringList{QString::number(n)});
    EXPECT_EQ(Colonna(QStringLiteral("select max(key3) from frontespizio")),
              QStringList{QString::number(1000 + 147 + n - n / 3)});
    // The reads of each block of fifty, its statements in one message, the
    // transaction and the table locks: well under one exchange a taxpayer.
    EXPECT_LE(andate, std::int64_t(n) / 5) << andate;
    std::cout << "andate e ritorni per " << n << " contribuenti: " << andate << std::endl;
}

// The compile states of the quadri written are recomputed a number of
// taxpayers at a time (their letters counted by one select, their front
// pages read by one and written by one), where each quadro of each taxpayer
// took three exchanges: the import with its states stays about one round
// trip a taxpayer. The strings stored are those of the quadro-by-quadro
// recomputation.
TEST_P(RipresaAsciiSulServer, LoStatoDeiQuadriPerBlocchiDiContribuenti) {
    constexpr int n = 120;
    DefinizioneProva(3, QStringLiteral("frontespizio"),
                     {"key1=A16", "key3=S6", "cognome=A40", "citta=A40", "volume=N", "numero=S6",
                      "datanasc=D", "username=A30", "statosq=A100", "relazsq=A100", "ultmoddate=A12",
                      "newstatus=A5"},
                     {QString(), true});
    DefinizioneProva(90, QStringLiteral("intercalare"),
                     {"key1=A16", "key2=S3", "descr=A40", "importo=N", "username=A30", "newstatus=A5"},
                     {QString(), true});
    DefinizioneProva(91, QStringLiteral("prospetto"),
                     {"key1=A16", "key2=S3", "descr=A40", "username=A30", "newstatus=A5"}, {QString(), true});
    for (const char* t : {"frontespizio", "intercalare", "prospetto"})
        ASSERT_TRUE(EliminaTabella(QString::fromLatin1(t)));
    for (int id : {3, 90, 91})
        ASSERT_TRUE(CreaTabella(id)) << id;
    QString testo;
    for (int i = 0; i < n; ++i) {
        const QString cf = CodiceFiscaleBench(i);
        // A third already stored, with strings of their own and a module to review.
        if (i % 3 == 0) {
            QString stato(100, u'V');
            stato[6] = u'C';
            Esegui(QStringLiteral(
                       "insert into frontespizio (key1, key3, statosq, relazsq) values ('%1', %2, '%3', "
                       "'%4')")
                       .arg(cf)
                       .arg(1000 + i)
                       .arg(stato, QString(100, u'V')));
            Esegui(QStringLiteral("insert into intercalare (key1, key2, newstatus) values ('%1', 7, 'R')")
                       .arg(cf));
        }
        testo += QStringLiteral("[3]\nkey1=%1\ncognome=Societa %2\n[90]\nkey2=1\ndescr=uno %2\n"
                                "[90]\nkey2=2\ndescr=due %2\n")
                     .arg(cf)
                     .arg(i);
        if (i % 2) testo += QStringLiteral("[91]\nkey2=1\ndescr=p\n");
    }
    OpzioniRipresaAscii().AggiornaStati = [](const std::vector<std::pair<int, QString>>& stati) {
        return UpdateStatusSQInsieme(stati);
    };
    const QString f = File(QStringLiteral("a.iva"), testo);
    bool riuscita = false;
    std::int64_t andate = 0;
    ASSERT_NO_FATAL_FAILURE(RipresaContata(f, riuscita, andate));
    ASSERT_TRUE(riuscita);
    EXPECT_EQ(Eccezioni(), 0u);
    const QString stringhe =
        QStringLiteral("select key1 || '|' || statosq || '|' || relazsq from frontespizio");
    QStringList perBlocchi = Colonna(stringhe);
    perBlocchi.sort();
    ASSERT_EQ(perBlocchi.size(), n);
    // The same taxpayers recomputed quadro by quadro from the strings they had.
    Esegui(QStringLiteral("update frontespizio set statosq = null, relazsq = null"));
    for (int i = 0; i < n; i += 3) {
        QString stato(100, u'V');
        stato[6] = u'C';
        Esegui(QStringLiteral("update frontespizio set statosq = '%1', relazsq = '%2' where key1 = '%3'")
                   .arg(stato, QString(100, u'V'), CodiceFiscaleBench(i)));
    }
    for (int i = 0; i < n; ++i)
        for (int id : {3, 90, 91})
            if (id != 91 || i % 2) {
                ASSERT_TRUE(UpdateStatusSQ(id, CodiceFiscaleBench(i)));
            }
    QStringList unoAllaVolta = Colonna(stringhe);
    unoAllaVolta.sort();
    EXPECT_EQ(perBlocchi, unoAllaVolta);
    // A module to review marks its quadro; the others are compiled.
    const QString primo = CodiceFiscaleBench(0);
    EXPECT_TRUE(perBlocchi.contains(primo + u'|' + QString(2, u'V') + u'C' + QString(3, u'V') + u'C' +
                                    QString(82, u'V') + u'R' + QString(10, u'V') + u'|' + QString(100, u'V')))
        << perBlocchi.value(0).toStdString();
    EXPECT_LE(andate, std::int64_t(n) * 4 / 3) << andate;
    std::cout << "andate e ritorni per contribuente, con gli stati: " << double(andate) / n << std::endl;
}
