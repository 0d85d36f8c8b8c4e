// What the engine or the system says reaches the user in Italian, its own
// words only under a detail: a save on a full disk, a settings file that is
// no file, a saved password that is not the program's writing.

#include "database/LibDB.h"
#include "database/LibDBTransazioni.h"
#include "database/LibImpostazioni.h"
#include "framework/LibPrgConf.h"
#include "support/DatabaseProva.h"
#include "support/DiscoPienoProva.h"
#include "support/ScriptedUiPort.h"
#include "support/StampaQt.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>

namespace {

// Every message the user was shown, in one text.
QString Detto(TScriptedUiPort& port) {
    QStringList detto;
    for (const TRichiestaRegistrata& r : port.Richieste)
        detto << r.Richiesta.Testo;
    return detto.join(u'#');
}

} // namespace

// A save on a disk with no room left: the user reads that the disk is full
// and that nothing was saved; the engine's own words come only under the
// detail.
TEST(MessaggiInItaliano, UnSalvataggioSulDiscoPienoLoDiceInItaliano) {
    QTemporaryDir cartella;
    ASSERT_TRUE(cartella.isValid());
    const QString disco = cartella.filePath(QStringLiteral("disco"));
    const QByteArray esito = InDiscoPiccolo(disco, "1m", [&]() -> QByteArray {
        TUiScriptata ui;
        QTemporaryDir dati(disco + QStringLiteral("/dati_XXXXXX"));
        TDBParams params;
        QString errore;
        if (!CreaDatabaseNuovo(false, dati, QStringLiteral("pieno"), params, errore)) return errore.toUtf8();
        try {
            EseguiInUnaTransazione({{QStringLiteral("create table note (testo text)"), {}}});
            RiempiDisco(disco);
            QList<QPair<QString, QVariantList>> righe;
            for (int i = 0; i < 50; ++i)
                righe.append({QStringLiteral("insert into note (testo) values (?)"),
                              {QString(2000, QChar(u'a' + i % 26))}});
            EseguiInUnaTransazione(righe);
            return "salvato";
        } catch (const EErroreDB& e) {
            // What the user read on the way, then what the save answers.
            return (Detto(ui.Port()) + u'#' + e.Messaggio()).toUtf8();
        }
    });
    ASSERT_NE(esito, QByteArray("salvato"));
    const QString testo = QString::fromUtf8(esito);
    EXPECT_TRUE(testo.contains(QStringLiteral("Spazio esaurito sul disco dei dati: le modifiche non sono "
                                              "state salvate.")))
        << testo.toStdString();
    // The engine's words only on a line of detail.
    bool motore = false;
    for (const QString& riga :
         QString(testo).replace(u'#', QStringLiteral("\r\n")).split(QStringLiteral("\r\n")))
        if (riga.contains(QStringLiteral("disk is full"))) {
            motore = true;
            EXPECT_TRUE(riga.startsWith(QStringLiteral("Dettaglio: "))) << testo.toStdString();
        }
    EXPECT_TRUE(motore) << testo.toStdString();
}

class ImpostazioniSuDisco : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_cartella.isValid());
        AzzeraPrgConf();
        PrgConf.FileSemaforo.NomeFile = m_cartella.filePath(QStringLiteral("semaforo.txt"));
        PrgConf.Impostazioni.NomeFileSuDisco = m_cartella.filePath(QStringLiteral("Impostazioni_2025.txt"));
    }
    void TearDown() override { AzzeraPrgConf(); }
    QString File() const { return PrgConf.Impostazioni.NomeFileSuDisco; }

    QTemporaryDir m_cartella;
    TUiScriptata m_ui;
};

// A settings file that is a FIFO would hold the start before any window, one
// that is a link to the zero device would be read until the memory ran out:
// each is refused at once, in Italian, naming the file.
TEST_F(ImpostazioniSuDisco, UnaCodaOUnDispositivoNonSonoLettiComeImpostazioni) {
    struct TCaso {
        const char* Nome;
        std::function<void(const QString&)> Prepara;
    };
    const std::vector<TCaso> casi{
        {"una coda (FIFO)",
         [](const QString& f) { ASSERT_EQ(::mkfifo(QFile::encodeName(f).constData(), 0600), 0); }},
        {"un collegamento al dispositivo zero",
         [](const QString& f) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), f)); }},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        QFile::remove(File());
        m_ui.Port().Richieste.clear();
        ASSERT_NO_FATAL_FAILURE(c.Prepara(File()));
        TDBParams letti;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(CaricaParametriDatabase(letti));
        EXPECT_LT(t.elapsed(), 1000);
        const QString detto = Detto(m_ui.Port());
        EXPECT_TRUE(detto.contains(QStringLiteral("Il file ") + File() +
                                   QStringLiteral(" non è un file ordinario (collegamento, dispositivo o "
                                                  "coda): non è stato letto.")))
            << detto.toStdString();
        EXPECT_FALSE(detto.contains(QStringLiteral("bad_alloc"))) << detto.toStdString();
    }
}

// A saved password the program did not write (not in hexadecimal) is named as
// such, in Italian, and none of it goes in the message.
TEST_F(ImpostazioniSuDisco, UnaPasswordNonEsadecimaleELaSuaCausaInItaliano) {
    {
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Database]\r\nMotore=POSTGRESQL\r\nServer=localhost\r\nLoginModificato=1\r\n"
                "Authentication=auServer\r\nUsername=ufficio\r\nSalvaPassword=1\r\nPassword=zzQQ\r\n");
    }
    TDBParams letti;
    EXPECT_FALSE(CaricaParametriDatabase(letti));
    const QString detto = Detto(m_ui.Port());
    EXPECT_TRUE(detto.contains(QStringLiteral("La password salvata nel file delle impostazioni (sezione "
                                              "Database, voce Password) non è leggibile")))
        << detto.toStdString();
    EXPECT_FALSE(detto.contains(QStringLiteral("valid"))) << detto.toStdString();
    EXPECT_FALSE(detto.contains(QStringLiteral("zz"))) << detto.toStdString();
    EXPECT_FALSE(detto.contains(QStringLiteral("QQ"))) << detto.toStdString();
}
