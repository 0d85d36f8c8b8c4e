// The support validation: the service's answer for the code shown lets the
// user in, whatever the case typed; a cancelled prompt refuses silently; an
// answer of the wrong length or a wrong one is refused with "Codice non
// valido". The real prompt is driven as a user drives it.

#include "FixtureAdmin.h"

#include "admin/LibValidazione.h"
#include "support/FinestreProva.h"
#include "support/ScriptedUiPort.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

// Installs a scripted prompt for the life of the object.
class TPromptScriptato {
public:
    explicit TPromptScriptato(TRichiestaCodice richiesta)
        : m_precedente(InstallaRichiestaCodice(std::move(richiesta))) {}
    ~TPromptScriptato() { InstallaRichiestaCodice(m_precedente); }
    TPromptScriptato(const TPromptScriptato&) = delete;
    TPromptScriptato& operator=(const TPromptScriptato&) = delete;

private:
    TRichiestaCodice m_precedente;
};

} // namespace

TEST(Validazione, RispostaDiQuattroCaratteriStabilePerCodice) {
    const QString a = RispostaAssistenza(QStringLiteral("12345678"));
    EXPECT_EQ(a.size(), 4);
    EXPECT_EQ(a, RispostaAssistenza(QStringLiteral("12345678")));
    // Codes a digit apart give other answers (a few collisions are allowed by
    // the four characters, not between neighbours picked here).
    QSet<QString> risposte;
    for (int i = 0; i < 20; ++i)
        risposte.insert(RispostaAssistenza(QString::number(12345670 + i)));
    EXPECT_GE(risposte.size(), 19);
}

TEST(Validazione, EsitoSecondoLaRisposta) {
    struct TCaso {
        const char* Nome;
        std::function<QString(const QString&)> Risposta;
        bool Esito;
        bool Messaggio;
    };
    const TCaso casi[] = {
        {"giusta", [](const QString& c) { return RispostaAssistenza(c); }, true, false},
        {"giusta in minuscolo", [](const QString& c) { return RispostaAssistenza(c).toLower(); }, true,
         false},
        {"annullata", [](const QString&) { return QString(); }, false, false},
        {"tre caratteri", [](const QString& c) { return RispostaAssistenza(c).left(3); }, false, true},
        {"cinque caratteri", [](const QString& c) { return RispostaAssistenza(c) + u'A'; }, false, true},
        {"sbagliata",
         [](const QString& c) {
             // The answer of another code is four characters, but not this code's.
             QString altra = RispostaAssistenza(QString::number(c.toLongLong() + 1));
             return altra == RispostaAssistenza(c) ? QStringLiteral("????") : altra;
         },
         false, true},
    };
    for (const TCaso& caso : casi) {
        SCOPED_TRACE(caso.Nome);
        TUiScriptata ui;
        QStringList codici;
        TPromptScriptato prompt([&](const QString& codice) {
            codici << codice;
            return caso.Risposta(codice);
        });
        EXPECT_EQ(VerificaCodiceAssistenza(), caso.Esito);
        ASSERT_EQ(codici.size(), 1);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9][0-9]{7}$")).match(codici.first()).hasMatch())
            << codici.first().toStdString();
        ASSERT_EQ(ui.Port().Conta(TTipoRichiesta::Messaggio), caso.Messaggio ? 1U : 0U);
        if (caso.Messaggio) {
            EXPECT_EQ(ui.Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
                      QStringLiteral("Codice non valido"));
        }
    }
}

TEST(Validazione, OgniVerificaMostraUnCodiceNuovo) {
    TUiScriptata ui;
    QSet<QString> codici;
    TPromptScriptato prompt([&](const QString& codice) {
        codici.insert(codice);
        return QString();
    });
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(VerificaCodiceAssistenza());
    EXPECT_EQ(codici.size(), 5);
}

TEST(Validazione, PromptRealeConfermaEAnnulla) {
    SuFinestra(QStringLiteral("ValidazioneForm"), [](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Validazione"));
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(Controllo<QGroupBox>(w, QStringLiteral("GroupBoxCodice"))->title(),
                  QStringLiteral("Codice identificativo: 87654321"));
        auto* edit = Controllo<QLineEdit>(w, QStringLiteral("EditCodice"));
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        QTest::keyClicks(edit, QStringLiteral("AB3C"));
        Fotografa(w, QStringLiteral("validazione.png"));
        // Enter presses the default button "Conferma".
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(RichiediCodiceValidazione(QStringLiteral("87654321")), QStringLiteral("AB3C"));

    SuFinestra(QStringLiteral("ValidazioneForm"), [](QWidget* w) {
        QTest::keyClicks(Controllo<QLineEdit>(w, QStringLiteral("EditCodice")), QStringLiteral("AB3C"));
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("BtnAnnulla")), Qt::LeftButton);
    });
    EXPECT_EQ(RichiediCodiceValidazione(QStringLiteral("87654321")), QString());
}

TEST(Validazione, PromptRealeConLaRispostaGiusta) {
    // The code shown in the caption answered through the real window.
    SuFinestra(QStringLiteral("ValidazioneForm"), [](QWidget* w) {
        const QString titolo = Controllo<QGroupBox>(w, QStringLiteral("GroupBoxCodice"))->title();
        const QString codice = titolo.mid(QStringLiteral("Codice identificativo: ").size());
        QTest::keyClicks(Controllo<QLineEdit>(w, QStringLiteral("EditCodice")), RispostaAssistenza(codice));
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("BtnConferma")), Qt::LeftButton);
    });
    TUiScriptata ui;
    EXPECT_TRUE(VerificaCodiceAssistenza());
    EXPECT_EQ(ui.Port().Conta(TTipoRichiesta::Messaggio), 0U);
}
