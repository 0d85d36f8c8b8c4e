// The support validation: the service's signed answer for the code shown lets
// the user in, whatever the case and grouping typed; a cancelled prompt
// refuses silently; any other answer (another code's, another key's, a
// changed or cut one, the old computed four characters) is refused with
// "Codice non valido". The keys are made by the test at run time and the
// program is pointed at the test's public key. The service's tool makes a
// key pair and signs a code that the program then accepts. The real prompt is
// driven as a user drives it.

#include "ChiaveAssistenzaProva.h"
#include "FixtureAdmin.h"

#include "admin/LibFirmaAssistenza.h"
#include "admin/LibValidazione.h"
#include "support/FinestreProva.h"
#include "support/ScriptedUiPort.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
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

// The four characters the program once computed from a key it carried.
QString VecchiaRispostaCalcolata(const QString& codice) {
    const QByteArray firma = QMessageAuthenticationCode::hash(
        codice.toUtf8(), QByteArrayLiteral("assistenza-iva-2025/validazione-supporto"),
        QCryptographicHash::Sha256);
    const QString alfabeto = QStringLiteral("34679ACDEFGHJKMNPQRTUVWXY");
    QString risposta;
    for (int i = 0; i < 4; ++i) {
        const quint32 valore = (static_cast<quint32>(static_cast<quint8>(firma.at(2 * i))) << 8) |
                               static_cast<quint8>(firma.at(2 * i + 1));
        risposta += alfabeto.at(static_cast<qsizetype>(valore % static_cast<quint32>(alfabeto.size())));
    }
    return risposta;
}

// The answer with one character changed for another of the alphabet.
QString Alterata(const QString& risposta, qsizetype posizione) {
    QString r = risposta;
    r[posizione] = r[posizione] == u'A' ? u'B' : u'A';
    return r;
}

} // namespace

TEST(Validazione, RispostaFirmataStabilePerCodice) {
    const TChiaveAssistenzaProva chiave;
    const QString a = chiave.Risposta(QStringLiteral("12345678"));
    // 64 bytes in base32: 103 characters in groups of four.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([A-Z2-7]{4}-){25}[A-Z2-7]{3}$")).match(a).hasMatch())
        << a.toStdString();
    EXPECT_EQ(a, chiave.Risposta(QStringLiteral("12345678")));
    EXPECT_EQ(FirmaAssistenza::Codifica(FirmaAssistenza::Decodifica(a)), a);
    QSet<QString> risposte;
    for (int i = 0; i < 20; ++i)
        risposte.insert(chiave.Risposta(QString::number(12345670 + i)));
    EXPECT_EQ(risposte.size(), 20);
    // Another key pair answers otherwise for the same code.
    QByteArray privata;
    QByteArray pubblica;
    ASSERT_TRUE(FirmaAssistenza::GeneraChiavi(privata, pubblica));
    EXPECT_NE(FirmaAssistenza::Firma(privata, QStringLiteral("12345678")), a);
    EXPECT_EQ(FirmaAssistenza::ChiavePubblica(privata), pubblica);
    EXPECT_TRUE(
        FirmaAssistenza::Firma(QByteArrayLiteral("non una chiave"), QStringLiteral("12345678")).isEmpty());
}

TEST(Validazione, EsitoSecondoLaRisposta) {
    const TChiaveAssistenzaProva chiave;
    QByteArray altraPrivata;
    QByteArray altraPubblica;
    ASSERT_TRUE(FirmaAssistenza::GeneraChiavi(altraPrivata, altraPubblica));
    const auto giusta = [&chiave](const QString& c) { return chiave.Risposta(c); };
    struct TCaso {
        const char* Nome;
        std::function<QString(const QString&)> Risposta;
        bool Esito;
        bool Messaggio;
    };
    const TCaso casi[] = {
        {"giusta", giusta, true, false},
        {"giusta in minuscolo", [&](const QString& c) { return giusta(c).toLower(); }, true, false},
        {"giusta senza trattini, con spazi",
         [&](const QString& c) { return u' ' + giusta(c).replace(u'-', u' ') + u' '; }, true, false},
        {"annullata", [](const QString&) { return QString(); }, false, false},
        {"senza l'ultimo carattere", [&](const QString& c) { return giusta(c).chopped(1); }, false, true},
        {"con un carattere in più", [&](const QString& c) { return giusta(c) + u'A'; }, false, true},
        {"un carattere cambiato all'inizio", [&](const QString& c) { return Alterata(giusta(c), 0); }, false,
         true},
        {"un carattere cambiato in mezzo", [&](const QString& c) { return Alterata(giusta(c), 60); }, false,
         true},
        {"un carattere estraneo", [&](const QString& c) { return giusta(c).replace(5, 1, u'0'); }, false,
         true},
        {"la risposta di un altro codice",
         [&](const QString& c) { return giusta(QString::number(c.toLongLong() + 1)); }, false, true},
        {"firmata con un'altra chiave",
         [&](const QString& c) { return FirmaAssistenza::Firma(altraPrivata, c); }, false, true},
        {"il vecchio codice calcolato", [](const QString& c) { return VecchiaRispostaCalcolata(c); }, false,
         true},
        {"quattro caratteri", [](const QString&) { return QStringLiteral("AB3C"); }, false, true},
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

TEST(Validazione, SenzaLaLibreriaCrittograficaLoDiceEBasta) {
    // The crypto library is opened only when an answer is checked: one that
    // cannot be opened is named to the user, with the loader's reason, not
    // taken for a wrong answer; once it can be opened again, the right answer
    // lets the user in.
    const TChiaveAssistenzaProva chiave;
    const QByteArray vera = FirmaAssistenza::FileLibreria();
    const QByteArray assente = QByteArrayLiteral("libcrypto-assente.so.3");
    FirmaAssistenza::ImpostaFileLibreria(assente);
    {
        TUiScriptata ui;
        // The service signs with its own library; the program checks with the missing one.
        TPromptScriptato prompt([&](const QString& codice) {
            FirmaAssistenza::ImpostaFileLibreria(vera);
            const QString risposta = chiave.Risposta(codice);
            FirmaAssistenza::ImpostaFileLibreria(assente);
            return risposta;
        });
        EXPECT_FALSE(VerificaCodiceAssistenza());
        ASSERT_EQ(ui.Port().Conta(TTipoRichiesta::Messaggio), 1U);
        const QString testo = ui.Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo;
        EXPECT_TRUE(
            testo.startsWith(QStringLiteral("Libreria crittografica (libcrypto-assente.so.3) non trovata: ")))
            << testo.toStdString();
    }
    FirmaAssistenza::ImpostaFileLibreria(vera);
    TUiScriptata ui;
    TPromptScriptato prompt([&](const QString& codice) { return chiave.Risposta(codice); });
    EXPECT_TRUE(VerificaCodiceAssistenza());
    EXPECT_EQ(ui.Port().Conta(TTipoRichiesta::Messaggio), 0U);
}

TEST(Validazione, SenzaLaChiaveDiProvaValeSoloLaChiaveDelServizio) {
    // A signature of the test's key pair opens nothing once the program is
    // back on the service's public key, nor does the old computed code.
    QString rispostaProva;
    {
        const TChiaveAssistenzaProva chiave;
        TUiScriptata ui;
        TPromptScriptato prompt(
            [&](const QString& codice) { return rispostaProva = chiave.Risposta(codice); });
        EXPECT_TRUE(VerificaCodiceAssistenza());
    }
    for (const bool vecchia : {false, true}) {
        SCOPED_TRACE(vecchia ? "vecchio codice calcolato" : "firma della chiave di prova");
        TUiScriptata ui;
        TPromptScriptato prompt([&](const QString& codice) {
            return vecchia ? VecchiaRispostaCalcolata(codice) : rispostaProva;
        });
        EXPECT_FALSE(VerificaCodiceAssistenza());
        EXPECT_EQ(ui.Port().Conta(TTipoRichiesta::Messaggio), 1U);
    }
}

TEST(Validazione, LoStrumentoDelServizioGeneraLeChiaviEFirmaIlCodice) {
    QTemporaryDir cartella;
    ASSERT_TRUE(cartella.isValid());
    const QString chiavePrivata = cartella.filePath(QStringLiteral("assistenza.pem"));
    const auto esegui = [](const QStringList& argomenti, QByteArray& uscita) {
        QProcess p;
        p.start(QStringLiteral(IVA_RISPOSTA_ASSISTENZA), argomenti);
        EXPECT_TRUE(p.waitForFinished(60000));
        uscita = p.readAllStandardOutput().trimmed();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QByteArray uscita;
    ASSERT_EQ(esegui({QStringLiteral("genera"), chiavePrivata}, uscita), 0);
    // The private key is its owner's only, and the tool never writes over it.
    EXPECT_EQ(QFileInfo(chiavePrivata).permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    const QByteArray privata = [&] {
        QFile f(chiavePrivata);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QByteArray seconda;
    EXPECT_NE(esegui({QStringLiteral("genera"), chiavePrivata}, seconda), 0);
    QFile f(chiavePrivata);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), privata);
    EXPECT_EQ(QDir(cartella.path()).entryList(QDir::Files), QStringList{QStringLiteral("assistenza.pem")});
    // The public key printed as the program's source holds it.
    QByteArray pubblica;
    for (const QByteArray& byte : uscita.split(','))
        pubblica += static_cast<char>(byte.trimmed().mid(2).toInt(nullptr, 16));
    ASSERT_EQ(pubblica.size(), FirmaAssistenza::LunghezzaChiavePubblica) << uscita.toStdString();
    EXPECT_EQ(pubblica, FirmaAssistenza::ChiavePubblica(privata));
    QByteArray ristampata;
    EXPECT_EQ(esegui({QStringLiteral("pubblica"), chiavePrivata}, ristampata), 0);
    EXPECT_EQ(ristampata, uscita);
    // Its answer opens the validation of a program that holds that public key.
    const QByteArray precedente = ImpostaChiavePubblicaAssistenza(pubblica);
    {
        TUiScriptata ui;
        TPromptScriptato prompt([&](const QString& codice) {
            QByteArray risposta;
            EXPECT_EQ(esegui({QStringLiteral("firma"), chiavePrivata, codice}, risposta), 0);
            return QString::fromLatin1(risposta);
        });
        EXPECT_TRUE(VerificaCodiceAssistenza());
        EXPECT_EQ(ui.Port().Conta(TTipoRichiesta::Messaggio), 0U);
    }
    ImpostaChiavePubblicaAssistenza(precedente);
    // A code that is not eight digits is refused by the tool.
    QByteArray nulla;
    EXPECT_NE(esegui({QStringLiteral("firma"), chiavePrivata, QStringLiteral("12ab")}, nulla), 0);
    EXPECT_TRUE(nulla.isEmpty());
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
    const TChiaveAssistenzaProva chiave;
    // The code shown in the caption answered through the real window.
    SuFinestra(QStringLiteral("ValidazioneForm"), [&chiave](QWidget* w) {
        const QString titolo = Controllo<QGroupBox>(w, QStringLiteral("GroupBoxCodice"))->title();
        const QString codice = titolo.mid(QStringLiteral("Codice identificativo: ").size());
        QTest::keyClicks(Controllo<QLineEdit>(w, QStringLiteral("EditCodice")), chiave.Risposta(codice));
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("BtnConferma")), Qt::LeftButton);
    });
    TUiScriptata ui;
    EXPECT_TRUE(VerificaCodiceAssistenza());
    EXPECT_EQ(ui.Port().Conta(TTipoRichiesta::Messaggio), 0U);
}
