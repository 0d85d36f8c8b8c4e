// A program killed while it writes a file the user keeps - a supply's filing
// file, a printed PDF, an exported workbook - never leaves a torn or empty
// file under the file's name: the name holds the last whole file or nothing.
// A helper process writes the file over and over and is killed (SIGKILL) at
// random moments, some before its first whole file, some while it replaces
// one; what a killed run leaves beside the name is cleared as a leftover.

#include "FixtureTelematico.h"

#include "database/LibDB.h"
#include "filing/pdf/LibPDF.h"
#include "framework/LibFileIntero.h"
#include "framework/LibInsiemeIntero.h"
#include "support/DatabaseProva.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <functional>
#include <iostream>
#include <memory>

namespace {

constexpr int GIRI = 6;

// Reads the helper's lines until one starting with prefisso came (true), the
// helper ended or ms passed.
bool AttendiRiga(QProcess& p, const QByteArray& prefisso, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        while (p.canReadLine())
            if (p.readLine().startsWith(prefisso)) return true;
        if (p.state() != QProcess::Running) return false;
        p.waitForReadyRead(50);
    }
    return false;
}

// Starts the helper, lets it write and kills it: in the even rounds after a
// random delay from its start, in the odd ones a random delay after its
// first whole file, while it replaces that file. verifica checks the name
// after each kill; intero says whether a whole file must be there.
void UccidiARipetizione(const QStringList& argomenti, const QString& finale,
                        const std::function<void(const QString&, bool intero)>& verifica) {
    qint64 durata = 300; // of one whole write, measured on the way
    for (int giro = 0; giro < GIRI; ++giro) {
        SCOPED_TRACE(giro);
        QFile::remove(finale);
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(IVA_HELPER_SCRITTURA), QStringList(argomenti)
                                                          << QStringLiteral("file=") + finale);
        ASSERT_TRUE(p.waitForStarted());
        ASSERT_TRUE(AttendiRiga(p, "PRONTO", 60000));
        p.write("via\n");
        ASSERT_TRUE(p.waitForBytesWritten(30000));
        QElapsedTimer t;
        t.start();
        const bool dopoIlPrimo = giro % 2 == 1;
        if (dopoIlPrimo) {
            ASSERT_TRUE(AttendiRiga(p, "GIRO", 120000));
            durata = std::max<qint64>(t.elapsed(), 20);
        }
        QThread::msleep(static_cast<unsigned long>(QRandomGenerator::global()->bounded(durata * 3 / 2)));
        p.kill();
        ASSERT_TRUE(p.waitForFinished(30000));
        verifica(finale, dopoIlPrimo);
        // The killed run's lock went with it: its temporary is a leftover.
        PulisciFileParziali(QFileInfo(finale).absolutePath());
        EXPECT_FALSE(QFileInfo::exists(TFileIntero::Temporaneo(finale)));
    }
}

void VerificaPdf(const QString& nome, qsizetype pagine, bool intero) {
    if (!intero && !QFileInfo::exists(nome)) return;
    ASSERT_TRUE(QFileInfo::exists(nome));
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    ASSERT_NO_THROW(pdf.processFile(QFile::encodeName(nome).constData()));
    EXPECT_EQ(static_cast<qsizetype>(QPDFPageDocumentHelper(pdf).getAllPages().size()), pagine);
    EXPECT_FALSE(pdf.anyWarnings());
}

void VerificaXlsx(const QString& nome, int righe, bool intero) {
    if (!intero && !QFileInfo::exists(nome)) return;
    QuaZip zip(nome);
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip)) << zip.getZipError();
    ASSERT_TRUE(zip.setCurrentFile(QStringLiteral("xl/worksheets/sheet1.xml")));
    QuaZipFile foglio(&zip);
    ASSERT_TRUE(foglio.open(QIODevice::ReadOnly));
    const QByteArray xml = foglio.readAll();
    foglio.close();
    // Closing checks the CRC of what was read.
    EXPECT_EQ(foglio.getZipError(), 0);
    EXPECT_TRUE(xml.contains(QStringLiteral("<row r=\"%1\"").arg(righe + 1).toLatin1()));
    EXPECT_TRUE(xml.trimmed().endsWith("</worksheet>"));
}

class FileInteri : public TEL {
protected:
    void TearDown() override {
        // The killed helpers' sessions end on the server before the case's
        // database goes.
        if (IsPostgres() && UniDB) {
            QElapsedTimer t;
            t.start();
            int altre = 1;
            while (altre > 0 && t.elapsed() < 30000) {
                UniDB->LeggiRighePreparate(
                    QStringLiteral("select count(*) from pg_stat_activity where datname = current_database() "
                                   "and pid <> pg_backend_pid()"),
                    {}, [&](const QVariantList& r) {
                        altre = r.value(0).toInt();
                        return true;
                    });
                if (altre > 0) QThread::msleep(50);
            }
        }
        TEL::TearDown();
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, FileInteri, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

} // namespace

TEST_P(FileInteri, FornituraUccisaNonLasciaFileTroncati) {
    static constexpr int CONTRIBUENTI = 400;
    const QString cartella = m_cartella.filePath(QStringLiteral("Telematici Non controllati"));
    ASSERT_TRUE(QDir().mkpath(cartella));
    const QStringList argomenti = ArgomentiConnessione(m_params)
                                  << QStringLiteral("definizioni=" IVA_DEFINIZIONI_DIR)
                                  << QStringLiteral("computer=PC1") << QStringLiteral("sigla=IVA")
                                  << QStringLiteral("lavoro=telematico")
                                  << QStringLiteral("n=%1").arg(CONTRIBUENTI);
    UccidiARipetizione(argomenti, cartella + QStringLiteral("/0101_0001_IVA.tel"),
                       [](const QString& nome, bool intero) {
                           if (!intero && !QFileInfo::exists(nome)) return;
                           TLettoreTelematico l;
                           ASSERT_TRUE(l.Leggi(nome)) << l.Errori().join(u'\n').toStdString();
                           EXPECT_EQ(l.Conta('B'), CONTRIBUENTI);
                           EXPECT_EQ(l.ZRecordB(), CONTRIBUENTI);
                           EXPECT_EQ(l.ZRecordD(), 3 * CONTRIBUENTI);
                       });
}

TEST(FileInteriUccisi, StampaPdfUccisaNonLasciaFileTroncati) {
    QTemporaryDir cartella;
    ASSERT_TRUE(cartella.isValid());
    constexpr int RIGHE = 4000;
    // The same report written here whole tells how many pages it has.
    QStringList righe;
    for (int i = 0; i < RIGHE; ++i)
        righe << QStringLiteral("Riga %1 del prospetto di prova").arg(i);
    const QString campione = cartella.filePath(QStringLiteral("campione.pdf"));
    CreaFileDiReport(righe, campione);
    QPDF pdf;
    ASSERT_NO_THROW(pdf.processFile(QFile::encodeName(campione).constData()));
    const qsizetype pagine = static_cast<qsizetype>(QPDFPageDocumentHelper(pdf).getAllPages().size());
    ASSERT_GT(pagine, 10);
    UccidiARipetizione({QStringLiteral("lavoro=pdf"), QStringLiteral("n=%1").arg(RIGHE)},
                       cartella.filePath(QStringLiteral("Prospetto.pdf")),
                       [pagine](const QString& nome, bool intero) { VerificaPdf(nome, pagine, intero); });
}

TEST(FileInteriUccisi, EsportazioneUccisaNonLasciaFileTroncati) {
    QTemporaryDir cartella;
    ASSERT_TRUE(cartella.isValid());
    static constexpr int RIGHE = 20000;
    UccidiARipetizione({QStringLiteral("lavoro=export"), QStringLiteral("n=%1").arg(RIGHE)},
                       cartella.filePath(QStringLiteral("Esporta.xlsx")),
                       [](const QString& nome, bool intero) { VerificaXlsx(nome, RIGHE, intero); });
}

namespace {

// The set of round giro as the helper writes it (lavoro=insieme).
QMap<QString, QByteArray> InsiemeAtteso(int giro, int righe) {
    QByteArray dati;
    for (int i = 0; i < righe; ++i)
        dati += QByteArray::number(giro) + ' ' + QByteArray::number(i) + '\n';
    dati += "fine " + QByteArray::number(giro) + '\n';
    QMap<QString, QByteArray> insieme;
    for (const char* t : {"a", "b", "c", giro % 2 == 0 ? "d" : "e"})
        insieme.insert(QStringLiteral("2025PRV@%1.xml").arg(QLatin1String(t)), dati);
    return insieme;
}

// The round whose whole set the folder holds; -1 (with a failure) when it
// holds anything else.
int GiroDellInsieme(const QString& cartella, int righe) {
    QMap<QString, QByteArray> trovato;
    for (const QString& n : QDir(cartella).entryList({QStringLiteral("2025PRV@*.xml")}, QDir::Files)) {
        QFile f(cartella + u'/' + n);
        if (!f.open(QIODevice::ReadOnly)) continue;
        trovato.insert(n, f.readAll());
    }
    const QByteArray primo = trovato.value(QStringLiteral("2025PRV@a.xml"));
    const int giro = primo.left(primo.indexOf(' ')).toInt();
    if (trovato != InsiemeAtteso(giro, righe)) {
        ADD_FAILURE() << "insieme non intero: " << trovato.keys().join(u' ').toStdString();
        return -1;
    }
    return giro;
}

} // namespace

// An export of returns is a set of files read as one: a run killed at any
// moment leaves in the folder the earlier whole set or the new whole set,
// never a part of either, and nothing of its work beside them.
TEST(FileInteriUccisi, InsiemeUccisoLasciaUnInsiemeIntero) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString cartella = temp.path();
    static constexpr int RIGHE = 20000;
    static constexpr int UCCISIONI = 20;
    const QStringList base{QStringLiteral("lavoro=insieme"), QStringLiteral("n=%1").arg(RIGHE),
                           QStringLiteral("file=") + cartella};
    // A whole earlier set, and how long one set takes.
    qint64 durata = 0;
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(IVA_HELPER_SCRITTURA), QStringList(base) << QStringLiteral("giri=2"));
        ASSERT_TRUE(p.waitForStarted());
        ASSERT_TRUE(AttendiRiga(p, "PRONTO", 60000));
        QElapsedTimer t;
        t.start();
        p.write("via\n");
        ASSERT_TRUE(p.waitForBytesWritten(30000));
        ASSERT_TRUE(AttendiRiga(p, "FATTO", 120000));
        durata = std::max<qint64>(t.elapsed() / 2, 10);
        ASSERT_TRUE(p.waitForFinished(30000));
    }
    int precedente = GiroDellInsieme(cartella, RIGHE);
    ASSERT_EQ(precedente, 2);
    int nuovi = 0;
    for (int k = 0; k < UCCISIONI; ++k) {
        SCOPED_TRACE(k);
        const int primo = (k + 1) * 1000;
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(IVA_HELPER_SCRITTURA), QStringList(base)
                                                          << QStringLiteral("primo=%1").arg(primo));
        ASSERT_TRUE(p.waitForStarted());
        ASSERT_TRUE(AttendiRiga(p, "PRONTO", 60000));
        p.write("via\n");
        ASSERT_TRUE(p.waitForBytesWritten(30000));
        QThread::msleep(static_cast<unsigned long>(QRandomGenerator::global()->bounded(durata * 3)));
        p.kill();
        ASSERT_TRUE(p.waitForFinished(30000));
        // Whoever reads the folder completes what the killed run marked whole.
        QString errore;
        ASSERT_TRUE(
            TInsiemeIntero::Recupera(cartella, QStringLiteral("2025PRV@"), QStringLiteral(".xml"), &errore))
            << errore.toStdString();
        EXPECT_FALSE(
            QFileInfo::exists(TInsiemeIntero::NomeCartellaLavoro(cartella, QStringLiteral("2025PRV@"))));
        const int giro = GiroDellInsieme(cartella, RIGHE);
        ASSERT_GE(giro, 0);
        // The earlier set, or one the killed run finished.
        EXPECT_TRUE(giro == precedente || giro >= primo) << giro;
        if (giro != precedente) ++nuovi;
        precedente = giro;
    }
    std::cout << "insiemi nuovi dopo le uccisioni: " << nuovi << " su " << UCCISIONI << std::endl;
}

namespace {

// The helper holding a set of the folder ("tieni" or "leggi"), started and
// told to go.
std::unique_ptr<QProcess> AvviaSuInsieme(const QString& lavoro, const QString& cartella, int n) {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral(IVA_HELPER_SCRITTURA),
             {QStringLiteral("lavoro=") + lavoro, QStringLiteral("file=") + cartella,
              QStringLiteral("n=%1").arg(n)});
    EXPECT_TRUE(p->waitForStarted());
    EXPECT_TRUE(AttendiRiga(*p, "PRONTO", 60000));
    p->write("via\n");
    EXPECT_TRUE(p->waitForBytesWritten(30000));
    return p;
}

// The helper's next line; empty when none came within a minute.
QString Risposta(QProcess& p) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        while (p.canReadLine()) {
            const QString r = QString::fromUtf8(p.readLine()).trimmed();
            if (!r.isEmpty()) return r;
        }
        if (p.state() != QProcess::Running) return QString();
        p.waitForReadyRead(50);
    }
    return QString();
}

void Prosegui(QProcess& p, const char* attesa) {
    p.write("avanti\n");
    EXPECT_TRUE(p.waitForBytesWritten(30000));
    EXPECT_EQ(Risposta(p), QLatin1String(attesa));
    EXPECT_TRUE(p.waitForFinished(30000));
}

// The set's files of the folder, each with what it holds.
QMap<QString, QByteArray> FileDellInsieme(const QString& cartella) {
    QMap<QString, QByteArray> r;
    for (const QString& n : QDir(cartella).entryList({QStringLiteral("2025PRV@*.xml")}, QDir::Files)) {
        QFile f(cartella + u'/' + n);
        if (f.open(QIODevice::ReadOnly)) r.insert(n, f.readAll());
    }
    return r;
}

} // namespace

// A set is written by one at a time: while an export writes it, a second
// export and an import - processes of their own, as on other workstations -
// are refused at once and leave its unfinished work where it is, so that it
// completes its own set whole. A set being read keeps writers out, and
// readers do not exclude each other.
TEST(FileInteriContesi, UnInsiemeSiScriveDaUnoAllaVoltaESiLeggeIntero) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString cartella = temp.path();
    const QString prefisso = QStringLiteral("2025PRV@");
    const QString lavoro = TInsiemeIntero::NomeCartellaLavoro(cartella, prefisso);
    const QMap<QString, QByteArray> vecchio{{QStringLiteral("2025PRV@a.xml"), "vecchio"},
                                            {QStringLiteral("2025PRV@c.xml"), "vecchio"}};
    for (auto i = vecchio.begin(); i != vecchio.end(); ++i)
        ASSERT_TRUE(SalvaFileIntero(cartella + u'/' + i.key(), i.value()));

    const std::unique_ptr<QProcess> primo = AvviaSuInsieme(QStringLiteral("tieni"), cartella, 1);
    ASSERT_EQ(Risposta(*primo), QStringLiteral("APERTO"));
    const QString suo = lavoro + QStringLiteral("/2025PRV@a.xml");
    ASSERT_TRUE(QFileInfo::exists(suo));

    // A second export to the folder, and an import from it, elsewhere.
    for (const char* altro : {"tieni", "leggi"}) {
        SCOPED_TRACE(altro);
        const std::unique_ptr<QProcess> p = AvviaSuInsieme(QString::fromLatin1(altro), cartella, 2);
        const QString r = Risposta(*p);
        EXPECT_TRUE(r.startsWith(QStringLiteral("ERRORE")) && r.contains(QStringLiteral("in uso")))
            << r.toStdString();
        EXPECT_TRUE(p->waitForFinished(30000));
    }
    // And here.
    QString errore;
    EXPECT_FALSE(TInsiemeIntero::Recupera(cartella, prefisso, QStringLiteral(".xml"), &errore));
    EXPECT_TRUE(errore.contains(QStringLiteral("in uso"))) << errore.toStdString();
    {
        TInsiemeIntero secondo(cartella, prefisso, QStringLiteral(".xml"));
        EXPECT_FALSE(secondo.Apri());
        TLetturaInsiemeIntero lettura(cartella, prefisso, QStringLiteral(".xml"));
        EXPECT_FALSE(lettura.Apri());
    }
    EXPECT_TRUE(QFileInfo::exists(suo));
    EXPECT_EQ(FileDellInsieme(cartella), vecchio);

    Prosegui(*primo, "FATTO");
    const QMap<QString, QByteArray> nuovo{{QStringLiteral("2025PRV@a.xml"), "tieni 1\n"},
                                          {QStringLiteral("2025PRV@b.xml"), "tieni 1\n"}};
    EXPECT_EQ(FileDellInsieme(cartella), nuovo);
    EXPECT_FALSE(QFileInfo::exists(lavoro));

    {
        TLetturaInsiemeIntero mia(cartella, prefisso, QStringLiteral(".xml"));
        ASSERT_TRUE(mia.Apri()) << mia.Errore().toStdString();
        const std::unique_ptr<QProcess> lettore = AvviaSuInsieme(QStringLiteral("leggi"), cartella, 0);
        EXPECT_EQ(Risposta(*lettore), QStringLiteral("LETTO"));
        const std::unique_ptr<QProcess> scrittore = AvviaSuInsieme(QStringLiteral("tieni"), cartella, 3);
        const QString r = Risposta(*scrittore);
        EXPECT_TRUE(r.startsWith(QStringLiteral("ERRORE"))) << r.toStdString();
        EXPECT_TRUE(scrittore->waitForFinished(30000));
        Prosegui(*lettore, "FATTO");
        EXPECT_EQ(FileDellInsieme(cartella), nuovo);
    }
    // Once nobody holds it, the next export takes it.
    const std::unique_ptr<QProcess> ultimo = AvviaSuInsieme(QStringLiteral("tieni"), cartella, 4);
    ASSERT_EQ(Risposta(*ultimo), QStringLiteral("APERTO"));
    Prosegui(*ultimo, "FATTO");
    EXPECT_EQ(FileDellInsieme(cartella).value(QStringLiteral("2025PRV@b.xml")), QByteArray("tieni 4\n"));
}
