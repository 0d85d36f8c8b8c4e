/*
 * Prepares a data database, its locks and the workstation settings for the backup cases, and
 * scripts the windows that the tested code opens. A modal window blocks the test that opened it,
 * so SuFinestra and ScegliFile must be called beforehand: they queue their work, which the
 * window's own event loop then runs through Attendi. AllaComparsa reacts inside the show event
 * instead. SetUp leaves UniDB, m_params and PrgConf.DBParams in agreement, and the path helpers
 * read m_params, so they belong after it.
 */
#include "FixtureAdmin.h"

#include "admin/LibBackupDatabase.h"

#include "database/LibDB.h"
#include "database/LibDBBackup.h"
#include "database/LibDBUtils.h"
#include "database/LibImpostazioni.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "support/IstruzioniProva.h"
#include "support/ServerPostgresTest.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "support/FinestreProva.h"

// The variable exists for its initialiser: the registration call runs while the program's statics
// are set up, before any test starts.
static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

namespace {

// Polls by rescheduling itself rather than sleeping, so the event loop stays free to open the
// awaited window. With resto at 1000 it looks at once and then up to 1000 times more, 10 ms apart,
// which makes about ten seconds.
void Attendi(const std::function<QWidget*()>& trova, std::function<void(QWidget*)> azione, int resto) {
    QWidget* w = trova();
    if (w) {
        azione(w);
        return;
    }
    if (resto <= 0) {
        ADD_FAILURE() << "finestra attesa non comparsa";
        return;
    }
    QTimer::singleShot(10, qApp, [trova, azione = std::move(azione), resto]() mutable {
        Attendi(trova, std::move(azione), resto - 1);
    });
}

class TOsservaComparsa : public QObject {
public:
    TOsservaComparsa(const QString& nome, std::function<void(QWidget*)> azione, const QString& titolo)
        : m_nome(nome), m_titolo(titolo), m_azione(std::move(azione)) {
        qApp->installEventFilter(this);
    }
    // The watcher may be destroyed after the application object, when qApp is already null.
    ~TOsservaComparsa() override {
        if (qApp) qApp->removeEventFilter(this);
    }

protected:
    // The filter sits on the application and sees the events of all its objects, so the cheap type
    // test comes first. Returning false on each path lets the window go on to handle its Show
    // event.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show || !m_azione || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        if (!w->isWindow() || w->objectName() != m_nome) return false;
        if (!m_titolo.isEmpty() && w->windowTitle() != m_titolo) return false;
        // Once only: the action may show other windows.
        auto azione = std::move(m_azione);
        // A moved-from std::function is in an unspecified state; the explicit null is what makes
        // the !m_azione test above reject later windows.
        m_azione = nullptr;
        azione(w);
        return false;
    }

private:
    QString m_nome;
    QString m_titolo;
    std::function<void(QWidget*)> m_azione;
};

} // namespace

std::unique_ptr<QObject> AllaComparsa(const QString& nome, std::function<void(QWidget*)> azione,
                                      const QString& titolo) {
    return std::make_unique<TOsservaComparsa>(nome, std::move(azione), titolo);
}

void SuFinestra(const QString& nome, std::function<void(QWidget*)> azione, bool chiusa,
                const QString& titolo) {
    QTimer::singleShot(0, qApp, [nome, azione = std::move(azione), chiusa, titolo]() mutable {
        Attendi(
            [nome, titolo]() -> QWidget* {
                for (QWidget* w : FinestreVisibili(nome))
                    if (titolo.isEmpty() || w->windowTitle() == titolo) return w;
                return nullptr;
            },
            [nome, azione = std::move(azione), chiusa](QWidget* w) {
                azione(w);
                if (!chiusa) return;
                // A modal window the action should have closed: closed
                // here, so that the test fails instead of waiting.
                QTimer::singleShot(0, qApp, [nome, finestra = QPointer<QWidget>(w)] {
                    // The QPointer turns null if the action led to the window's deletion, and the
                    // cast then gives null as well. Windows that are not dialogs are also left
                    // alone.
                    auto* d = qobject_cast<QDialog*>(finestra.data());
                    if (d && d->isVisible()) {
                        ADD_FAILURE() << "finestra rimasta aperta: " << nome.toStdString();
                        d->done(QDialog::Rejected);
                    }
                });
            },
            1000);
    });
}

void ScegliFile(const QString& file) {
    QTimer::singleShot(0, qApp, [file] {
        Attendi(
            []() -> QWidget* {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible() && qobject_cast<QFileDialog*>(w)) return w;
                return nullptr;
            },
            [file](QWidget* dialogo) {
                if (file.isEmpty()) {
                    static_cast<QFileDialog*>(dialogo)->reject();
                    return;
                }
                auto* nome = dialogo->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(nome, nullptr);
                // Pasted rather than typed: typing opens the name completer,
                // which would take the Enter.
                nome->setText(file);
                QTest::keyClick(nome, Qt::Key_Return);
            },
            1000);
    });
}

void Fotografa(QWidget* finestra, const QString& nomeFile) {
    const QString cartella = QStringLiteral(IVA_SCREENSHOT_DIR);
    QDir().mkpath(cartella);
    EXPECT_TRUE(finestra->grab().save(QDir(cartella).filePath(nomeFile))) << nomeFile.toStdString();
}

void AdminDB::SetUp() {
    ASSERT_TRUE(m_cartella.isValid());
    AzzeraPrgConf();
    AvviaUi();
    // A fatal assertion in a called function only returns from that function; this wrapper stops
    // SetUp too, before it uses a session that was not opened.
    ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_backup")));
    // The backups' folder lives beside the data files, on both engines; the
    // instance word is the settings loader's when the server names none.
    if (m_params.Cartella.isEmpty() || m_params.Istanza.isEmpty()) {
        // The connection was made from incomplete parameters, so it is closed, the blanks are
        // filled in and it is opened again; values already present are kept.
        ChiudiConnessioneSQLServer(UniDB);
        if (m_params.Cartella.isEmpty()) m_params.Cartella = m_cartella.path();
        if (m_params.Istanza.isEmpty()) m_params.Istanza = ISTANZA_PREDEFINITA;
        UniDB = CreaConnessioneSQLServer(m_params);
        ASSERT_NE(UniDB, nullptr);
        ASSERT_TRUE(ConnettiDatabase(m_params.Database));
    }
    TPrgConfAppInfo& a = PrgConf.AppInfo;
    a.UserName = QStringLiteral("operatore");
    a.NomeComputer = QStringLiteral("POSTAZIONE1");
    a.Sigla = QStringLiteral("IVA");
    a.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    a.ExeName = QStringLiteral("IVA_2025");
    // Copied only now, so that the settings carry the folder and instance filled in above.
    PrgConf.DBParams = m_params;
    TPrgConfImpostazioni& imp = PrgConf.Impostazioni;
    imp.SuDisco.EseguiBackup = true;
    imp.Globale.GiorniBackup = 15;
    imp.Globale.BackupDiTuttiIDatabase = true;
    imp.Globale.BackupUscita = false;
    // The server outlives the cases of one run: the databases an earlier
    // case left would be backed up too.
    if (const std::unique_ptr<QStringList> lasciati = GetListaDatabase())
        for (const QString& nome : *lasciati)
            if (nome.compare(m_params.Database, Qt::CaseInsensitive) != 0) {
                ASSERT_TRUE(EliminaDatabase(nome));
            }
    ASSERT_TRUE(InitLocks(m_params.Database));
    Esegui(
        QStringLiteral("create table contribuenti (key1 varchar(16), cognome varchar(60), importo integer)"));
    // The doubled apostrophe is SQL quoting for a single one, so the stored surname tests accents
    // and quotes together.
    Esegui(QStringLiteral("insert into contribuenti values ('RSSMRA80A01H501U', 'Rossi d''Àmbrosio', 100), "
                          "('VRDLGU75B02F205X', 'Verdi', 250)"));
}

void AdminDB::TearDown() {
    // Undoes SetUp in reverse: the locks go while the session is still open, then the session, and
    // the settings last.
    FreeLocks();
    ChiudiSessione();
    m_ui.reset();
    AzzeraPrgConf();
}

void AdminDB::CreaAltroDatabase(const QString& nome) {
    ASSERT_TRUE(EsisteDatabase(nome) || CreaDatabase(nome)) << nome.toStdString();
}

QString AdminDB::Impronta() {
    // The two rows of SetUp give "2|350|Rossi d'Àmbrosio". Without coalesce an empty table would
    // make sum and min NULL, and with them the whole concatenation; with it the result is "0|0|".
    return ColonnaProva(QStringLiteral("select count(*) || '|' || coalesce(sum(importo), 0) || '|' || "
                                       "coalesce(min(cognome), '') from contribuenti"))
        .value(0);
}

void AdminDB::Esegui(const QString& sql) {
    EseguiProva(sql);
}

QString AdminDB::CartellaBackup() const {
    return QDir(m_params.Cartella).absoluteFilePath(QStringLiteral("Backup")) + u'/';
}

// Lower case applies to the file name only, not to the folder, whose case matters on some file
// systems. Database "Dati" with stamp "S1" ends in "_dati_s1.bak".
QString AdminDB::FileBackup(const QString& database, const QString& stamp) const {
    return CartellaBackup() + (QStringLiteral("backup_") + IstanzaNelNomeBackup(m_params.Istanza) + u'_' +
                               database + u'_' + stamp + QStringLiteral(".bak"))
                                  .toLower();
}
