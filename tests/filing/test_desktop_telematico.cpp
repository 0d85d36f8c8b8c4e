// The desktop program's installation folder, its log of users and the choice
// of a user's data folder.

#include "filing/LibDesktopTelematico.h"
#include "filing/LibRicevute.h"
#include "filing/LibStatoInvii.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUtils.h"
#include "support/ScriptedUiPort.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Builds a small installation in a temporary folder and replaces the folder picker and the program
// start with hooks that record their calls. A test writes the log with Log, queues the user's
// answers in m_ui, then calls the function and looks at its results and at the requests shown.
class DesktopTelematico : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_installazione = Cartella("Agenzia Entrate/");
        QDir().mkpath(m_installazione + QStringLiteral("DesktopTelematico/Logs"));
        // An empty file is enough, because the installation is recognised by the program's
        // presence and the hook below keeps it from being run.
        Scrivi(m_installazione + ESEGUIBILE_DESKTOP_TELEMATICO, "");
        PrgConf.Impostazioni.SuDisco.PathDesktopTelematico = m_installazione;
        // Answers with the folder the test put in m_scelta; an empty one stands for a cancelled
        // picker. The titles are kept so a test can tell whether the picker was opened.
        SceltaCartellaDesktopTelematico = [this](const QString&, const QString& titolo) {
            m_titoliPicker << titolo;
            return m_scelta;
        };
        AvvioDesktopTelematico = [this](const QString& exe, const QString&) {
            m_avviati << exe;
            return true;
        };
    }
    void TearDown() override {
        // Both hooks capture this fixture and must not outlive it. The remembered folder is global
        // as well, so it is emptied for the next test.
        SceltaCartellaDesktopTelematico = nullptr;
        AvvioDesktopTelematico = nullptr;
        PrgConf.Impostazioni.SuDisco.PathDesktopTelematico.clear();
    }
    // Creates the folder and returns its path with a closing slash, because the tests append file
    // names by plain concatenation. Calling it again with the same name is harmless and gives the
    // same path.
    QString Cartella(const char* nome) {
        const QString c = m_dir.filePath(QLatin1String(nome));
        QDir().mkpath(c);
        return c.endsWith(u'/') ? c : c + u'/';
    }
    // Returns void because ASSERT_TRUE can be used just in such functions. Truncating means a
    // second call replaces the earlier content.
    static void Scrivi(const QString& file, const QByteArray& testo) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(testo);
    }
    void Log(const QStringList& righe) {
        Scrivi(m_installazione + LOG_DESKTOP_TELEMATICO, righe.join(QStringLiteral("\r\n")).toUtf8());
    }

    TUiScriptata m_ui{true};
    QTemporaryDir m_dir;
    QString m_installazione;
    QString m_scelta;
    QStringList m_titoliPicker;
    QStringList m_avviati;
};

} // namespace

TEST_F(DesktopTelematico, UtenteRipetutoOffertoUnaVoltaConLUltimaCartella) {
    const QString a = Cartella("dati a");
    const QString b = Cartella("Dati B");
    const QString trattino = Cartella("dati-c");
    // Marker and user name are read without regard to case, and the line without marker is
    // ignored. Rossi appears twice, at 12:00 and 12:02: the later line wins, which also puts him
    // after verdi. Bianchi's folder does not exist, so he is not offered.
    Log({QStringLiteral("12:00 desktopdb - user: rossi ") + a, QStringLiteral("riga qualunque"),
         QStringLiteral("12:01 DesktopDB - User: VERDI ") + trattino,
         QStringLiteral("12:02 DESKTOPDB - USER: Rossi ") + b,
         QStringLiteral("12:03 desktopdb - user: bianchi /cartella/che/non/esiste")});
    // Reads the log back from disk through a lambda called on the spot and hands the reader its
    // lines, split at the same line ending that Log writes.
    const auto utenti = LeggiUtentiDesktopTelematico(QString::fromUtf8([&] {
                                                         QFile f(m_installazione + LOG_DESKTOP_TELEMATICO);
                                                         f.open(QIODevice::ReadOnly);
                                                         return f.readAll();
                                                     }())
                                                         .split(QStringLiteral("\r\n")));
    // ASSERT, since the elements are read by index right after.
    ASSERT_EQ(utenti.size(), 2u);
    EXPECT_EQ(utenti[0].first, QStringLiteral("verdi"));
    EXPECT_EQ(utenti[1].first, QStringLiteral("rossi"));
    // The folder keeps its letters: this platform tells them apart.
    EXPECT_EQ(QDir(utenti[1].second), QDir(b));

    // The user confirms the preselected choice.
    m_ui->ScriviEPremi(QStringLiteral("rossi - ") + b, 0);
    QString utente;
    QString percorso;
    ASSERT_TRUE(GetPathDaDesktopTelematico(utente, percorso));
    // A copy, so it can still be used after later requests have been added.
    const auto scelta = m_ui->Ultima(TTipoRichiesta::Input).Richiesta;
    // The preselected entry is the last user in the log, here rossi with his newer folder.
    EXPECT_EQ(scelta.Valore, QStringLiteral("rossi - ") + b);
    EXPECT_EQ(scelta.Testo, QStringLiteral("Selezionare utente e percorso \"Desktop Telematico\""));
    EXPECT_EQ(scelta.Elementi.size(), 2);
    EXPECT_EQ(utente, QStringLiteral("rossi"));
    EXPECT_EQ(QDir(percorso), QDir(b));
    EXPECT_TRUE(percorso.endsWith(u'/'));

    // A name or folder with "-" is cut at the first one.
    m_ui->ScriviEPremi(scelta.Elementi[0], 0);
    ASSERT_TRUE(GetPathDaDesktopTelematico(utente, percorso));
    EXPECT_EQ(utente, QStringLiteral("verdi"));
    EXPECT_EQ(QDir(percorso), QDir(trattino));
}

// A user name with dashes keeps them: the choice is cut at the separator
// between blanks, not at the name's first dash.
TEST_F(DesktopTelematico, UnNomeConTrattiniRestaIntero) {
    const QString cartella = Cartella("dati-de-luca");
    Log({QStringLiteral("12:00 desktopdb - user: de-luca ") + cartella});
    // Cutting at the first bare dash would give the user "de"; the separator with its blanks gives
    // "de-luca" and leaves the dashes of "dati-de-luca" in the folder.
    m_ui->ScriviEPremi(QStringLiteral("de-luca - ") + cartella, 0);
    QString utente;
    QString percorso;
    ASSERT_TRUE(GetPathDaDesktopTelematico(utente, percorso));
    EXPECT_EQ(utente, QStringLiteral("de-luca"));
    EXPECT_EQ(QDir(percorso), QDir(cartella));
}

// Without the agency program's registration the submissions list reads the
// receipts of the filing client's user folder, as the receipts import does,
// and says so when there is nothing to show.
TEST_F(DesktopTelematico, StatoInviiDallaCartellaDellUtente) {
    const QString chiave =
        QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\STelematico");
    // An empty path in the registry counts as no registration, which sends the window to the
    // user's folder taken from the log.
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, chiave, QStringLiteral("path"), QString()));
    const QString utente = Cartella("utente");
    QDir().mkpath(utente + CARTELLA_RICEVUTE);
    // One byte under the short receipt length and nothing but blanks: a file with no data to read
    // must still get its row in the list.
    QByteArray ricevuta(LUNGHEZZA_RICEVUTA_BREVE - 1, ' ');
    {
        // The inner block closes the file, so its content is on disk before the window reads the
        // folder.
        QFile f(utente + CARTELLA_RICEVUTE + QStringLiteral("a.rel"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ricevuta);
    }
    Log({QStringLiteral("12:00 desktopdb - user: rossi ") + utente});
    m_ui->ScriviEPremi(QStringLiteral("rossi - ") + utente, 0);
    TFormInvii invii;
    invii.Carica();
    ASSERT_EQ(invii.AdvListView1->topLevelItemCount(), 1);
    // The name is shown in capitals, while the file on disk is "a.rel".
    EXPECT_EQ(invii.AdvListView1->topLevelItem(0)->text(0), QStringLiteral("A.REL"));
    EXPECT_TRUE(invii.LabelAvviso->text().isEmpty()) << invii.LabelAvviso->text().toStdString();

    // No user chosen: the window says what is missing.
    m_ui->ChiudiSenzaScelta();
    // A new window for each case, so no row or warning can remain from the one before.
    TFormInvii senza;
    senza.Carica();
    EXPECT_EQ(senza.AdvListView1->topLevelItemCount(), 0);
    EXPECT_TRUE(senza.LabelAvviso->text().startsWith(QStringLiteral("Cartella delle ricevute non trovata")))
        << senza.LabelAvviso->text().toStdString();

    // A user folder without receipts.
    QFile::remove(utente + CARTELLA_RICEVUTE + QStringLiteral("a.rel"));
    m_ui->ScriviEPremi(QStringLiteral("rossi - ") + utente, 0);
    TFormInvii vuota;
    vuota.Carica();
    EXPECT_TRUE(vuota.LabelAvviso->text().startsWith(QStringLiteral("Nessuna ricevuta nella cartella")))
        << vuota.LabelAvviso->text().toStdString();
}

// Three ways to end without a user. Confirming an empty choice gives a message, closing the dialog
// gives none, and a missing log is reported by its own message.
TEST_F(DesktopTelematico, LogSenzaUtentiEAnnullato) {
    Log({QStringLiteral("nessun utente qui")});
    QString utente;
    QString percorso;
    m_ui->ScriviEPremi(QString(), 0);
    EXPECT_FALSE(GetPathDaDesktopTelematico(utente, percorso));
    // The dialog is shown even when the log names nobody, with an empty list.
    EXPECT_TRUE(m_ui->Ultima(TTipoRichiesta::Input).Richiesta.Elementi.isEmpty());
    EXPECT_EQ(m_ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Utente non selezionato"));

    // Counting the requests before and after is what proves the silence: one more is the dialog
    // itself, two would mean a message followed it.
    const size_t prima = m_ui->Richieste.size();
    m_ui->ChiudiSenzaScelta();
    EXPECT_FALSE(GetPathDaDesktopTelematico(utente, percorso));
    EXPECT_EQ(m_ui->Richieste.size(), prima + 1); // the dialog, no message
    EXPECT_TRUE(utente.isEmpty() && percorso.isEmpty());

    QFile::remove(m_installazione + LOG_DESKTOP_TELEMATICO);
    // No answer is queued here, because without a log the function gives up before asking.
    EXPECT_FALSE(GetPathDaDesktopTelematico(utente, percorso));
    EXPECT_TRUE(m_ui->Ultima(TTipoRichiesta::Messaggio)
                    .Richiesta.Testo.startsWith(QStringLiteral("File non trovato")));
}

TEST_F(DesktopTelematico, CartellaRicordataNonValidaApreIlPicker) {
    // A folder that exists but lacks the program, so remembering a path is not enough to have it
    // accepted.
    PrgConf.Impostazioni.SuDisco.PathDesktopTelematico = Cartella("vecchia");
    m_scelta = Cartella("senza programma");
    QString percorso;
    EXPECT_FALSE(GetPathInstallazioneDesktopTelematico(percorso));
    EXPECT_EQ(m_titoliPicker, QStringList{QStringLiteral(
                                  "Selezionare il percorso di installazione di \"Desktop Telematico\"")});
    EXPECT_EQ(m_ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Programma ") + m_scelta + ESEGUIBILE_DESKTOP_TELEMATICO +
                  QStringLiteral(" non trovato"));
    // The refused choice is not stored: the earlier path stays as it was until a folder with the
    // program is picked.
    EXPECT_EQ(PrgConf.Impostazioni.SuDisco.PathDesktopTelematico, Cartella("vecchia"));

    m_scelta = m_installazione;
    EXPECT_TRUE(GetPathInstallazioneDesktopTelematico(percorso));
    EXPECT_EQ(percorso, m_installazione);
    EXPECT_EQ(PrgConf.Impostazioni.SuDisco.PathDesktopTelematico, m_installazione);

    // The path stored a moment ago is valid now, so the start uses it and the recorded file is the
    // program inside that folder.
    AvviaDesktopTelematico();
    EXPECT_EQ(m_avviati, QStringList{m_installazione + ESEGUIBILE_DESKTOP_TELEMATICO});

    // Cancelled picker: no folder, and the start tells so.
    PrgConf.Impostazioni.SuDisco.PathDesktopTelematico.clear();
    m_scelta.clear();
    AvviaDesktopTelematico();
    EXPECT_EQ(m_ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Programma non installato"));
    // Still the one start from before: with the picker cancelled nothing else was launched.
    EXPECT_EQ(m_avviati.size(), 1);
}
