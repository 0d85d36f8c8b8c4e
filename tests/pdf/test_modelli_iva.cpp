// The form templates the generator draws for the VAT pages: each is a sound
// PDF (the qpdf check), renders with pdftoppm, has one fillable field for each
// position of its position file on the page that file gives, and carries the
// conformity line only when asked.

#include "GeneratoreDefinizioni.h"
#include "ModelloPdf.h"
#include "SupportoPdf.h"

#include "framework/LibIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

namespace {

const QString kDefinizioni = QStringLiteral(IVA_DEFINIZIONI_DIR);

struct TModello {
    const char* Nome;
    const char* Titolo; // what the title of every page begins with
};

void PrintTo(const TModello& m, std::ostream* os) {
    *os << m.Nome;
}

class ModelliIva : public ::testing::TestWithParam<TModello> {};

TEST_P(ModelliIva, SiDisegnaConUnCampoPerOgniPosizione) {
    const QString base = QString::fromLatin1(GetParam().Nome);
    const QString pdf = kDefinizioni + u'/' + base + QStringLiteral(".pdf");
    ASSERT_TRUE(QFileInfo::exists(pdf)) << pdf.toStdString();
    EXPECT_EQ(ControlloQpdf(pdf), QString());

    TMemIniFile posizioni(kDefinizioni + u'/' + base + QStringLiteral(".ini"));
    ASSERT_TRUE(posizioni.CaricaFile());
    const QStringList pagine = posizioni.ReadSections();
    ASSERT_EQ(NumeroPagine(pdf), pagine.size());

    // Field names as the engine renames them per page are the position names.
    QSet<QString> attesi;
    for (const QString& s : pagine)
        for (const QString& nome : posizioni.ReadSection(s))
            attesi.insert(nome);
    const QStringList campi = NomiCampi(pdf);
    EXPECT_EQ(QSet<QString>(campi.cbegin(), campi.cend()), attesi);
    EXPECT_EQ(campi.size(), attesi.size());

    // The title on every page, no conformity line on a shipped template.
    for (const QString& testo : TestoPagine(pdf)) {
        EXPECT_TRUE(testo.trimmed().startsWith(QString::fromUtf8(GetParam().Titolo))) << testo.toStdString();
        EXPECT_FALSE(testo.contains(QStringLiteral("Conforme"), Qt::CaseInsensitive));
    }

    // Each page renders; the images stay in the build tree for a look.
    for (int n = 1; n <= pagine.size(); ++n) {
        const QString png = QStringLiteral(IVA_PNG_DIR) + u'/' + base + QStringLiteral("-%1").arg(n);
        QFile::remove(png + ".png");
        QProcess p;
        p.start(QStringLiteral(IVA_PDFTOPPM), {"-png", "-r", "60", "-singlefile", "-f", QString::number(n),
                                               "-l", QString::number(n), pdf, png});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_GT(QFileInfo(png + ".png").size(), 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pagine, ModelliIva,
    ::testing::Values(
        TModello{"IVA-2025-vx", "Modello IVA 2025"}, TModello{"IVA-2025-vc-vd", "Modello IVA 2025"},
        TModello{"IVA-2025-vs", "Modello IVA 2025"}, TModello{"IVA-2025-va", "Modello IVA 2025"},
        TModello{"IVA-2025-ve", "Modello IVA 2025"}, TModello{"IVA-2025-vf", "Modello IVA 2025"},
        TModello{"IVA-2025-vh-vk", "Modello IVA 2025"}, TModello{"IVA-2025-vj", "Modello IVA 2025"},
        TModello{"IVA-2025-vl", "Modello IVA 2025"}, TModello{"IVA-2025-vp", "Modello IVA 2025"},
        TModello{"IVA-2025-vn-vq", "Modello IVA 2025"}, TModello{"IVA-2025-vt", "Modello IVA 2025"},
        TModello{"IVA-2025-vo", "Modello IVA 2025"}, TModello{"IVA-2025-vg", "Modello IVA 2025"},
        TModello{"IVA-2025-copertina", "Modello IVA 2025 - Frontespizio"},
        TModello{"IVA-2025-74b", "Modello IVA 74 bis 2025"},
        TModello{"IVA-2015-26-p1", "Modello IVA 26 - Frontespizio"},
        TModello{"IVA-2015-26-p2", "Modello IVA 26 - Sezioni CA e CB"}),
    [](const ::testing::TestParamInfo<TModello>& i) {
        QString n = QString::fromLatin1(i.param.Nome);
        return n.remove(u'-').toStdString();
    });

// The IVA 74 bis form places its settlement lines in the model's order, as
// they are read on the page (top to bottom, left to right): line 23 before
// the columns of 24 and 25, line 31 before 32 and its columns.
TEST(ModelloPdf, Iva74bisRighiNellOrdineDelModello) {
    TMemIniFile posizioni(kDefinizioni + QStringLiteral("/IVA-2025-74b.ini"));
    ASSERT_TRUE(posizioni.CaricaFile());
    const QStringList pagine = posizioni.ReadSections();
    ASSERT_EQ(pagine.size(), 1);
    // The print's positions of lines 20 to 32, in the model's order.
    const QStringList ordine{QStringLiteral("67"), QStringLiteral("68"), QStringLiteral("69"),
                             QStringLiteral("72"), QStringLiteral("73"), QStringLiteral("74"),
                             QStringLiteral("70"), QStringLiteral("75"), QStringLiteral("71"),
                             QStringLiteral("76"), QStringLiteral("77"), QStringLiteral("78"),
                             QStringLiteral("79"), QStringLiteral("80"), QStringLiteral("84"),
                             QStringLiteral("83"), QStringLiteral("81"), QStringLiteral("82")};
    std::pair<double, double> prima{-1, -1};
    for (const QString& nome : ordine) {
        const QStringList box =
            posizioni.ReadString(pagine.front(), nome, QString()).split(u';', Qt::SkipEmptyParts);
        ASSERT_GE(box.size(), 2) << nome.toStdString();
        const std::pair<double, double> posto{box[1].toDouble(), box[0].toDouble()};
        EXPECT_LT(prima, posto) << "posizione " << nome.toStdString();
        prima = posto;
    }
}

TEST(ModelloPdf, LaDicituraDiConformitaSoloSeRichiesta) {
    const std::vector<TCasellaModello> caselle = {
        {1, QRect(190, 90, 110, 14), "VX001001", "VX1 IVA da versare"},
        {2, QRect(190, 90, 110, 14), "VX002001", "VX2 IVA a credito"}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString senza = dir.filePath("senza.pdf");
    const QString con = dir.filePath("con.pdf");
    const QByteArray a = DisegnaModelloPdf("Quadro VX", caselle);
    {
        QFile f(senza);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(a);
    }
    {
        QFile f(con);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DisegnaModelloPdf("Quadro VX", caselle, "Conforme al provvedimento del 15/01/2025"));
    }
    // The same drawing gives the same bytes.
    EXPECT_EQ(DisegnaModelloPdf("Quadro VX", caselle), a);
    EXPECT_EQ(ControlloQpdf(senza), QString());
    EXPECT_EQ(ControlloQpdf(con), QString());
    for (const QString& t : TestoPagine(senza))
        EXPECT_FALSE(t.contains("Conforme"));
    const QStringList pagine = TestoPagine(con);
    ASSERT_EQ(pagine.size(), 2);
    for (const QString& t : pagine)
        EXPECT_TRUE(t.contains("Conforme al provvedimento del 15/01/2025")) << t.toStdString();
    EXPECT_TRUE(pagine.at(0).contains("VX1 IVA da versare"));
    EXPECT_TRUE(pagine.at(1).contains("Pagina 2 di 2"));
}

TEST(ModelloPdf, IlGeneratoreDisegnaIlPiedeSoloConLImpostazione) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QMap<QString, QByteArray> file;
    QStringList errori;
    SetPiedeModelliPdf(QStringLiteral("Conforme al provvedimento del 15/01/2025"));
    const bool ok = GeneraDefinizioni(kDefinizioni + QStringLiteral("/catalogo"), file, errori);
    SetPiedeModelliPdf(QString());
    ASSERT_TRUE(ok) << errori.join(u'\n').toStdString();
    const QString pdf = dir.filePath("vx.pdf");
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file.value("IVA-2025-vx.pdf"));
    f.close();
    EXPECT_TRUE(TestoPagine(pdf).value(0).contains("Conforme al provvedimento"));
    // Without the setting the shipped bytes come back.
    ASSERT_TRUE(GeneraDefinizioni(kDefinizioni + QStringLiteral("/catalogo"), file, errori));
    QFile spedito(kDefinizioni + QStringLiteral("/IVA-2025-vx.pdf"));
    ASSERT_TRUE(spedito.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.value("IVA-2025-vx.pdf"), spedito.readAll());
}

} // namespace
