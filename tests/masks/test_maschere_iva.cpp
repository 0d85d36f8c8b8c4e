// The masks of the VAT program's own tables, built from the shipped
// definitions and layouts as the program builds them: every field of the
// catalogue lands on its page with a control, the check finds nothing, and
// each page is kept as a PNG in the build tree for a look.

#include "masks/LibMaskBuilder.h"
#include "masks/LibMaskLint.h"

#include "framework/Cp1252.h"
#include "framework/LibIniFile.h"
#include "framework/LibResUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace {

const QString kDefinizioni = QStringLiteral(IVA_DEFINIZIONI_DIR);

QString LeggiTesto(const QString& nome) {
    QFile f(QDir(kDefinizioni).filePath(nome));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return Cp1252::AnsiToString(f.readAll());
}

// The pages of a shipped definition's mask, built as the program builds them
// at 760 points wide; the definition's global section is no column.
void CostruisciPagine(TMaskPagine& pagine, const QString& res, const QString& nomeMsk) {
    TMemIniFile ini;
    ini.SetTesto(LeggiTesto(res));
    std::vector<TResInfoData> colonne;
    for (const QString& sezione : ini.ReadSections())
        if (sezione.compare(QLatin1String("globale"), Qt::CaseInsensitive) != 0)
            colonne.push_back(LeggiResInfoData(ini, sezione));
    pagine.resize(760, 600);
    BuildMaskPagine(pagine, colonne, LeggiTesto(nomeMsk), nomeMsk, QString(), 760);
}

class MaschereIva : public ::testing::TestWithParam<const char*> {};

TEST_P(MaschereIva, OgniCampoHaIlSuoPostoELaPaginaSiDisegna) {
    const QString res = QString::fromLatin1(GetParam());
    const TEsitoLint esito = LintDefinizione(kDefinizioni, res);
    EXPECT_TRUE(esito.Ok()) << esito.Righe().join(u'\n').toStdString();
    ASSERT_FALSE(esito.NomeMsk.isEmpty());

    TMemIniFile ini;
    ini.SetTesto(LeggiTesto(res));
    std::vector<TResInfoData> colonne;
    int collocabili = 0;
    for (const QString& s : ini.ReadSections()) {
        if (s.compare(QLatin1String("globale"), Qt::CaseInsensitive) == 0) continue;
        colonne.push_back(LeggiResInfoData(ini, s));
        const TResInfoData& d = colonne.back();
        if (d.TipoInput != 0 && d.IdMask != 0 && s != QLatin1String("key1") && s != QLatin1String("key2"))
            ++collocabili;
    }
    TMaskPagine pagine;
    pagine.resize(760, 600);
    BuildMaskPagine(pagine, colonne, LeggiTesto(esito.NomeMsk), esito.NomeMsk, QString(), 760);
    ASSERT_FALSE(pagine.Gruppi.empty());
    EXPECT_EQ(int(pagine.Controlli.size()), collocabili);
    int posti = 0;
    for (const TPaginaLint& p : esito.Pagine)
        posti += int(p.Campi.size());
    EXPECT_EQ(posti, collocabili);

    // Every control lies within its page and on no other control of it.
    for (size_t i = 0; i < pagine.Controlli.size(); ++i) {
        const QWidget* c = pagine.Controlli[i];
        const QWidget* pannello = c->parentWidget();
        ASSERT_NE(pannello, nullptr);
        EXPECT_LE(c->geometry().right(), pannello->width()) << c->objectName().toStdString();
        for (size_t j = 0; j < i; ++j)
            if (pagine.Controlli[j]->parentWidget() == pannello) {
                EXPECT_FALSE(pagine.Controlli[j]->geometry().intersects(c->geometry()))
                    << c->objectName().toStdString() << " / "
                    << pagine.Controlli[j]->objectName().toStdString();
            }
    }

    const QDir cartella(QCoreApplication::applicationDirPath());
    const QString base = res.left(res.size() - 4);
    for (size_t i = 0; i < pagine.Gruppi.size(); ++i) {
        const QString nome =
            cartella.filePath(QStringLiteral("maschera_%1_pagina%2.png").arg(base).arg(i + 1));
        QFile::remove(nome);
        EXPECT_TRUE(pagine.Gruppi[i]->grab().save(nome)) << nome.toStdString();
        EXPECT_GT(QFile(nome).size(), 1000) << nome.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Tabelle, MaschereIva,
                         ::testing::Values("iva-2025-frontespizio.res", "iva-2025-vx.res", "iva-2025-vd.res",
                                           "iva-2025-prospetto.res", "iva-2025-74bis.res",
                                           "iva-2025-26-frontespizio.res", "iva-2025-26-ca.res",
                                           "iva-2025-26-ca1.res", "iva-2025-26-cb.res", "au-2025.res",
                                           "au-2025-altro.res", "iva-2025-intercalare.res"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             QString n = QString::fromLatin1(i.param);
                             n.chop(4);
                             return n.remove(u'-').toStdString();
                         });

// The settlement page of the IVA 74 bis mask shows its lines in the model's
// order, as the user reads the page (top to bottom, left to right): line 23
// before 24 and 25, line 31 before 32, each line's columns in turn.
TEST(MaschereIvaOrdine, Iva74bisRighiNellOrdineDelModello) {
    const QString res = QStringLiteral("iva-2025-74bis.res");
    const TEsitoLint esito = LintDefinizione(kDefinizioni, res);
    ASSERT_FALSE(esito.NomeMsk.isEmpty());
    TMaskPagine pagine;
    CostruisciPagine(pagine, res, esito.NomeMsk);
    ASSERT_GE(pagine.Pannelli.size(), 2u);
    const QWidget* liquidazione = pagine.Pannelli[1];
    std::vector<std::pair<std::pair<int, int>, QString>> posti;
    for (const QWidget* c : pagine.Controlli)
        if (c->parentWidget() == liquidazione) {
            const QPoint p = c->mapTo(liquidazione, QPoint(0, 0));
            posti.push_back({{p.y(), p.x()}, c->objectName().toLower()});
        }
    std::sort(posti.begin(), posti.end());
    QStringList letti;
    for (const auto& [posto, colonna] : posti)
        letti << colonna;
    // The line of each column, as its name gives it ("a24_2005" is line 24).
    const auto rigo = [](const QString& colonna) { return colonna.mid(1).section(u'_', 0, 0).toInt(); };
    for (qsizetype i = 1; i < letti.size(); ++i)
        EXPECT_LE(rigo(letti[i - 1]), rigo(letti[i])) << letti.join(u' ').toStdString();
    const QStringList coda{QStringLiteral("a22"),      QStringLiteral("a23"),      QStringLiteral("a24_1"),
                           QStringLiteral("a24_2"),    QStringLiteral("a24_2005"), QStringLiteral("a25"),
                           QStringLiteral("a25_2005"), QStringLiteral("a26"),      QStringLiteral("a27"),
                           QStringLiteral("a28"),      QStringLiteral("a29"),      QStringLiteral("a30"),
                           QStringLiteral("a31"),      QStringLiteral("a32"),      QStringLiteral("a32_2_18"),
                           QStringLiteral("a32_3_18")};
    ASSERT_GE(letti.size(), coda.size());
    EXPECT_EQ(letti.mid(letti.size() - coda.size()), coda) << letti.join(u' ').toStdString();
    EXPECT_EQ(letti.first(), QStringLiteral("a1"));
}

// Every shipped mask, every page: each caption is as wide as its text in its
// own font (measured with the font's metrics), and no box or button stands
// on a word of a caption. A cut caption ("me o denomin") would fail here.
TEST(MaschereIvaEtichette, OgniEtichettaSiLeggeIntera) {
    const QStringList risorse =
        QDir(kDefinizioni).entryList({QStringLiteral("*.res")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(risorse.isEmpty());
    int maschere = 0;
    int etichette = 0;
    for (const QString& res : risorse) {
        const TEsitoLint esito = LintDefinizione(kDefinizioni, res);
        if (esito.NomeMsk.isEmpty()) continue; // a definition without a mask
        SCOPED_TRACE(res.toStdString());
        ++maschere;
        TMaskPagine pagine;
        CostruisciPagine(pagine, res, esito.NomeMsk);
        for (QGroupBox* pannello : pagine.Pannelli) {
            const QList<QWidget*> figli = pannello->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            for (const QLabel* l : pannello->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
                QString testo = l->text();
                while (!testo.isEmpty() && testo.back().isSpace())
                    testo.chop(1);
                if (testo.trimmed().isEmpty()) continue;
                ++etichette;
                const QFontMetrics fm(l->font());
                EXPECT_GE(l->width(), fm.horizontalAdvance(testo)) << '"' << testo.toStdString() << '"';
                // Each word's place on the panel, and the boxes over it.
                qsizetype inizio = 0;
                while (inizio < testo.size()) {
                    while (inizio < testo.size() && testo[inizio].isSpace())
                        ++inizio;
                    qsizetype fine = inizio;
                    while (fine < testo.size() && !testo[fine].isSpace())
                        ++fine;
                    if (fine == inizio) break;
                    const int x = l->x() + fm.horizontalAdvance(testo.left(inizio));
                    const QRect parola(x, l->y(), fm.horizontalAdvance(testo.mid(inizio, fine - inizio)),
                                       fm.height());
                    for (const QWidget* w : figli) {
                        if (w == l || qobject_cast<const QLabel*>(w) || w->isHidden()) continue;
                        EXPECT_FALSE(
                            w->geometry().adjusted(1, 1, -1, -1).intersects(parola.adjusted(1, 2, -1, -2)))
                            << w->objectName().toStdString() << " copre \""
                            << testo.mid(inizio, fine - inizio).toStdString() << "\"";
                    }
                    inizio = fine;
                }
            }
        }
    }
    EXPECT_GE(maschere, 12);
    EXPECT_GT(etichette, 100);
}

// The boxes of the companion models and of the registry card with the codes
// a user types: every digit of an 11-digit partita IVA in view, the cursor
// left after the last one as typing leaves it. The pages are kept as PNG in
// the build tree for a look.
struct TCodiceDigitato {
    const char* Res;
    const char* Campo;
    const char* Valore;
    bool Cifre; // a box of digits only, sized for them
};

TEST(MaschereIvaCodici, LePartiteIvaSiLegganoIntere) {
    const TCodiceDigitato codici[] = {
        {"iva-2025-prospetto.res", "vs01_pi", "12345678903", true},
        {"iva-2025-prospetto.res", "vs02_pi", "01234567897", true},
        {"iva-2025-prospetto.res", "vs07_pi", "99999999990", true},
        {"au-2025.res", "part_iva", "12345678903", true},
        {"iva-2025-74bis.res", "key4", "01234567897", false},
        {"iva-2025-74bis.res", "codicefisc", "RSSMRA80A01H501U", false},
        {"iva-2025-26-frontespizio.res", "cfsocdich", "01234567897", true},
        // the front page's 16-character codes: the signatory's first letter in view
        {"iva-2025-frontespizio.res", "cfrapprleg", "MMMMRA80M01M501M", false},
        {"iva-2025-frontespizio.res", "key4", "MMMMMM80M01M501M", false},
        {"iva-2025-frontespizio.res", "cfrespcaf", "RSSMRA80A01H501U", false},
        {"iva-2025-26-frontespizio.res", "cfinterm", "MMMMRA80M01M501M", false},
    };
    QStringList risorse;
    for (const TCodiceDigitato& c : codici)
        if (!risorse.contains(QString::fromLatin1(c.Res))) risorse << QString::fromLatin1(c.Res);
    for (const QString& res : risorse) {
        SCOPED_TRACE(res.toStdString());
        const TEsitoLint esito = LintDefinizione(kDefinizioni, res);
        ASSERT_FALSE(esito.NomeMsk.isEmpty());
        TMaskPagine pagine;
        CostruisciPagine(pagine, res, esito.NomeMsk);
        std::set<size_t> toccate;
        std::vector<std::pair<QLineEdit*, const TCodiceDigitato*>> digitati;
        for (const TCodiceDigitato& c : codici) {
            if (res != QLatin1String(c.Res)) continue;
            QLineEdit* e = nullptr;
            for (QWidget* w : pagine.Controlli)
                if (w->objectName() == QLatin1String(c.Campo)) e = qobject_cast<QLineEdit*>(w);
            ASSERT_NE(e, nullptr) << c.Campo;
            e->setText(QString::fromLatin1(c.Valore));
            e->setCursorPosition(int(e->text().size()));
            digitati.emplace_back(e, &c);
            for (size_t i = 0; i < pagine.Pannelli.size(); ++i)
                if (pagine.Pannelli[i]->isAncestorOf(e)) toccate.insert(i);
        }
        const QDir cartella(QCoreApplication::applicationDirPath());
        const QString base = res.left(res.size() - 4);
        for (const size_t i : toccate) {
            const QString nome =
                cartella.filePath(QStringLiteral("codici_%1_pagina%2.png").arg(base).arg(i + 1));
            QFile::remove(nome);
            // Painting lays the editors' text out, scrolled as the cursor asks.
            EXPECT_TRUE(pagine.Gruppi[i]->grab().save(nome)) << nome.toStdString();
        }
        for (const auto& [e, c] : digitati) {
            SCOPED_TRACE(c->Campo);
            // Where the first character stands once the cursor sits after the last.
            const int inizio = e->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() -
                               e->fontMetrics().horizontalAdvance(e->text());
            EXPECT_GE(inizio, 0) << "larghezza " << e->width();
            if (c->Cifre) {
                EXPECT_GE(e->width(), e->fontMetrics().horizontalAdvance(e->text()) + 8);
            }
        }
    }
}

} // namespace
