// A workstation whose user restores the database with the restore command:
// a widget application (offscreen) with the program's own windows (the
// backup picker, the progress window, the lock wait window) and its notices
// of the other workstations, and a user-interface port that writes every
// message and question to standard output and waits for the test's answer
// on standard input, turning the event loop meanwhile as a modal window does.
//   ripristino_helper <connection arguments> utente= computer= account= file=<backup> [via=<file>]
//                     [ferma=<step>]
// ferma: the restore stops at that step (Verifica: the backup file being
// checked; Connessione: the restore's own connection about to open;
// Sostituzione: the old tables being dropped; Conferma: the commit about to
// leave), writes FERMA and goes on once a line comes: meanwhile the test
// freezes the server.
// Output lines:
//   PRONTO                         the session and the lock manager are open
//   FERMA                          the restore is at the step of ferma=
//   M <buttons>|<text>             a message or question is shown; buttons are
//                                  its captions separated by ";" ("OK" for the
//                                  standard button), the text's line ends are
//                                  written as "\n"
//   FINE                           the restore command returned
// Input lines:
//   ripristina                     runs the restore command, choosing file
//   <id>                           answers the message shown last (1: OK,
//                                  100, 101, ...: the buttons in order)
//   esci                           frees the lock manager and ends
// Exit code 2 when the session or the lock manager could not be opened.

#include "admin/LibBackupDatabase.h"
#include "database/LibDB.h"
#include "database/LibDBBackupPostgreSQL.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"
#include "support/FinestreProva.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <iostream>
#include <unistd.h>
#include <utility>

namespace {

void ScriviRiga(const QString& riga) {
    std::cout << riga.toStdString() << std::endl;
}

// What the test answers, line by line, to the message shown last.
class TPortaTest : public THeadlessUiPort {
public:
    TPortaTest() : THeadlessUiPort(true) {}
    TRispostaUi Mostra(const TRichiestaUi& r) override {
        QStringList bottoni;
        if (r.BottoneOk) bottoni << QStringLiteral("OK");
        for (const TBottoneUi& b : r.Bottoni)
            bottoni << b.Caption;
        QString testo = r.Testo;
        testo.remove(u'\r').replace(u'\n', QStringLiteral("\\n"));
        ScriviRiga(QStringLiteral("M ") + bottoni.join(u';') + u'|' + testo);
        QEventLoop ciclo;
        TAttesa attesa{&ciclo, -1};
        m_attese.push_back(&attesa);
        ciclo.exec();
        m_attese.pop_back();
        TRispostaUi risposta;
        risposta.Id = attesa.Id;
        return risposta;
    }
    // True when the line answered a message.
    bool Rispondi(const QString& riga) {
        bool numero = false;
        const int id = riga.toInt(&numero);
        if (!numero || m_attese.empty()) return false;
        m_attese.back()->Id = id;
        m_attese.back()->Ciclo->quit();
        return true;
    }

private:
    struct TAttesa {
        QEventLoop* Ciclo;
        int Id;
    };
    std::vector<TAttesa*> m_attese;
};

// The picker's dialog gets the file's name, as a user types it.
void ScegliFile(const QString& file) {
    auto* guarda = new QTimer(qApp);
    QObject::connect(guarda, &QTimer::timeout, [guarda, file] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialogo = qobject_cast<QFileDialog*>(w);
            if (!dialogo || !dialogo->isVisible()) continue;
            guarda->stop();
            guarda->deleteLater();
            auto* nome = dialogo->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!nome) {
                dialogo->reject();
                return;
            }
            nome->setText(file);
            QTest::keyClick(nome, Qt::Key_Return);
            return;
        }
    });
    guarda->start(20);
}

// Says FERMA, and waits for the test's line (read here, whole, before the
// event loop's reader sees any of it).
void Ferma() {
    ScriviRiga(QStringLiteral("FERMA"));
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
    }
}

// The restore stops once at the step named: the hooks of the restore for the
// steps that have one, the progress window's step otherwise.
void FermaAlPasso(const QString& passo) {
    static bool fermato = false;
    const auto una = [] {
        if (!std::exchange(fermato, true)) Ferma();
    };
    if (passo == QLatin1String("Connessione")) {
        PrimaDellaConnessioneRipristino = una;
        return;
    }
    if (passo == QLatin1String("Conferma")) {
        PrimaDellaConfermaRipristino = una;
        return;
    }
    const QString testo = passo == QLatin1String("Verifica") ? QStringLiteral("Verifica file di backup")
                                                             : QStringLiteral("Sostituzione database");
    auto* guarda = new QTimer(qApp);
    QObject::connect(guarda, &QTimer::timeout, [guarda, testo, una] {
        for (QWidget* w : FinestreVisibili(QStringLiteral("BackupForm")))
            if (const auto* l = w->findChild<QLabel*>(QStringLiteral("LabelPasso"));
                l && l->text().startsWith(testo)) {
                guarda->stop();
                una();
            }
    });
    // At every turn of the loop: the step may last only a few turns.
    guarda->start(0);
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto* porta = new TPortaTest;
    InstallaUiPort(std::unique_ptr<TUiPort>(porta));
    const QMap<QString, QString> a = LeggiArgomenti(app.arguments().mid(1));
    const TDBParams p = ConnessioneDaArgomenti(a);
    PrgConf.AppInfo.UserName = a.value(QStringLiteral("utente"));
    PrgConf.AppInfo.NomeComputer = a.value(QStringLiteral("computer"));
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    PrgConf.AppInfo.ExeName = QStringLiteral("IVA_2025");
    PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = a.value(QStringLiteral("account"));
    PrgConf.DBParams = p;
    FrameworkAvviato = true;
    const QString file = a.value(QStringLiteral("file"));

    const QString via = a.value(QStringLiteral("via"));
    QElapsedTimer attesa;
    attesa.start();
    while (!via.isEmpty() && !QFileInfo::exists(via) && attesa.elapsed() < 30000)
        QThread::usleep(200);
    UniDB = CreaConnessioneSQLServer(p);
    if (!UniDB || !ConnettiDatabase(p.Database) || !InitLocks(p.Database)) return 2;
    if (a.contains(QStringLiteral("ferma"))) FermaAlPasso(a.value(QStringLiteral("ferma")));
    ScriviRiga(QStringLiteral("PRONTO"));

    QByteArray letto;
    QSocketNotifier ingresso(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&ingresso, &QSocketNotifier::activated, [&] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            ingresso.setEnabled(false);
            app.exit(0);
            return;
        }
        letto.append(buffer, n);
        qsizetype fine;
        while ((fine = letto.indexOf('\n')) >= 0) {
            const QString riga = QString::fromUtf8(letto.left(fine)).trimmed();
            letto.remove(0, fine + 1);
            if (porta->Rispondi(riga)) continue;
            if (riga == QLatin1String("esci")) {
                app.exit(0);
            } else if (riga == QLatin1String("ripristina")) {
                // From the event loop, as the button's click runs it.
                QTimer::singleShot(0, &app, [file] {
                    ScegliFile(file);
                    RestoreDatabaseDaBackup();
                    ScriviRiga(QStringLiteral("FINE"));
                });
            }
        }
    });
    const int codice = app.exec();
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);
    return codice;
}
