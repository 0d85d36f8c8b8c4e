// The registry card read at the size it opens with, on the tables a fresh
// installation ships: the descriptions beside the codes and provinces, and the
// short codes in their boxes, read whole; the question "Inserimento nuovo
// codice" the card asks is wide enough for its title. What is measured is the
// text in the widget's own font against the room the widget gives it. The
// screenshot stays in the build folder for whoever wants to look at it.

#include "SchedaProva.h"

#include "framework/LibUiPort.h"
#include "framework/LibUiPortQt.h"

#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>

#include <memory>

namespace {

// The room a line editor leaves for its text: the style's contents rect less
// the text margins and the two pixels the editor keeps on each side.
int SpazioTesto(const QLineEdit* e) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    const QMargins m = e->textMargins();
    return r.width() - m.left() - m.right() - 2 * 2;
}

// Every description beside a code that shows a text reads whole.
void DescrizioniIntere(TMaskForm& form, int attese) {
    int viste = 0;
    for (QLabel* l : form.findChildren<QLabel*>()) {
        if (!l->objectName().endsWith(QStringLiteral("_Descrizione")) || l->text().isEmpty() ||
            !l->isVisibleTo(&form))
            continue;
        ++viste;
        const QRect area = l->contentsRect();
        // One line, or the lines the words wrap to where the label has them.
        const QRect testo = l->wordWrap() ? l->fontMetrics().boundingRect(QRect(0, 0, area.width(), 1000),
                                                                          Qt::TextWordWrap, l->text())
                                          : QRect(0, 0, l->fontMetrics().horizontalAdvance(l->text()), 0);
        EXPECT_LE(testo.width(), area.width())
            << l->objectName().toStdString() << ": " << l->text().toStdString();
        EXPECT_LE(testo.height(), area.height())
            << l->objectName().toStdString() << ": " << l->text().toStdString();
        // and stands clear of the other controls and texts of its panel.
        for (QObject* o : l->parentWidget()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && w != l && w->isVisibleTo(l->parentWidget()) && !w->geometry().isEmpty()) {
                EXPECT_FALSE(w->geometry().intersects(l->geometry()))
                    << l->objectName().toStdString() << " sopra " << w->objectName().toStdString();
            }
        }
    }
    EXPECT_GE(viste, attese);
}

// The value reads whole in its box, the cursor's pixel included.
void ValoreIntero(TMaskForm& form, const char* colonna, const QString& atteso) {
    auto* e = qobject_cast<QLineEdit*>(Controllo(form, colonna));
    ASSERT_NE(e, nullptr) << colonna;
    EXPECT_EQ(e->text(), atteso) << colonna;
    EXPECT_LE(e->fontMetrics().horizontalAdvance(e->text()) + 1, SpazioTesto(e))
        << colonna << ": " << e->text().toStdString() << " in " << e->width() << " pixel";
}

void Salva(TMaskForm& form, const QString& nome) {
    const QString dir = QStringLiteral(IVA_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(form.grab().save(dir + u'/' + nome, "PNG"));
}

} // namespace

class MisureScheda : public SchedaNuova {};

INSTANTIATE_TEST_SUITE_P(Motori, MisureScheda, ::testing::Values("SQLITE"), NomeMotoreProva);

// A person born in Bologna living in Firenze with a business in Monza, and a
// company seated in Olbia (Sassari) with its tax domicile in Modena: the
// codes typed and left with Tab, the descriptions the card puts beside them.
TEST_P(MisureScheda, DescrizioniECodiciSiLeggonoInteriAllaMisuraDiApertura) {
    struct Caso {
        const char* Codice;
        const char* Cognome;
        const char* Nome;
        std::vector<std::pair<const char*, const char*>> Digitati; // column, value
        std::vector<std::pair<const char*, const char*>> Letti;    // column, value shown
        const char* Immagine;
    } casi[] = {
        {"RSSMRA80A01A944",
         "ROSSI",
         "MARIO",
         {{"codcom", "D612"}, {"codcom_df", "F704"}},
         {{"codcom", "D612"},
          {"codcom_df", "F704"},
          {"prov_nasci", "BO"},
          {"prov_r", "FI"},
          {"prov_la", "MB"}},
         "scheda_misure_persona.png"},
        {"",
         "GAMMA SRL",
         "",
         {{"codcom", "G015"}, {"codcom_df", "F257"}},
         {{"codcom", "G015"}, {"codcom_df", "F257"}, {"prov_sl", "SS"}, {"prov_df", "MO"}},
         "scheda_misure_societa.png"},
    };
    for (const Caso& c : casi) {
        const bool persona = *c.Nome != '\0';
        SCOPED_TRACE(c.Cognome);
        const QString codice =
            persona ? CodiceFiscale(QString::fromLatin1(c.Codice)) : PartitaIva(QStringLiteral("0246813579"));
        NuovaScheda(codice, [&](TMaskForm& form) {
            DigitaCampo(form, "cogn_rag_s", QString::fromLatin1(c.Cognome));
            if (persona) DigitaCampo(form, "nome", QString::fromLatin1(c.Nome));
            for (const auto& [colonna, valore] : c.Digitati) {
                DigitaCampo(form, colonna, QString::fromLatin1(valore));
                QTest::keyClick(Controllo(form, colonna), Qt::Key_Tab);
            }
            Entra(Controllo(form, "telefono"));
            QApplication::processEvents();
            for (const auto& [colonna, valore] : c.Letti)
                ValoreIntero(form, colonna, QString::fromLatin1(valore));
            DescrizioniIntere(form, int(c.Letti.size()));
            Salva(form, QString::fromLatin1(c.Immagine));
        });
        for (const auto& r : Ui().Richieste)
            EXPECT_NE(r.Richiesta.Icona, tmErrore) << r.Richiesta.Testo.toStdString();
    }
}

// The question of the card's "Nuovo" on the real windows of the program.
// The offscreen platform draws no title bar: the window must be at least as
// wide as the title's text in the bar's bold font, plus room for the bar's
// icon and its three buttons (taken as 120 pixels, what common themes use).
TEST_P(MisureScheda, LaDomandaDelNuovoCodiceEQuantoIlSuoTitolo) {
    std::unique_ptr<TUiPort> scriptata = InstallaUiPort(CreaUiPortQt());
    QString titolo;
    int larghezza = 0;
    int serve = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        if (auto* f = qobject_cast<TMaskForm*>(w)) {
            if (!titolo.isEmpty()) f->close();
            return;
        }
        auto* d = qobject_cast<QDialog*>(w);
        if (!d || d->windowTitle() != QStringLiteral("Inserimento nuovo codice")) return;
        titolo = d->windowTitle();
        QFont f = QApplication::font();
        f.setBold(true);
        serve = QFontMetrics(f).horizontalAdvance(titolo) + 120;
        larghezza = d->width();
        d->reject();
    });
    timer.start();
    EXPECT_TRUE(ApriAnagraficaUnica());
    timer.stop();
    InstallaUiPort(std::move(scriptata));
    ASSERT_EQ(titolo, QStringLiteral("Inserimento nuovo codice"));
    EXPECT_GE(larghezza, serve);
}
