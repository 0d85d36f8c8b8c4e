#include "admin/LibBackupDatabase.h"

#include "admin/LibBackupForm.h"
#include "database/LibDB.h"
#include "database/LibDBBackup.h"
#include "database/LibLockRipristino.h"
#include "database/LibLockUtils.h"
#include "database/system/LibImpostazioni.h"
#include "framework/LibApplicazione.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibNomeFile.h"
#include "framework/LibPrgConf.h"
#include "framework/LibSplashForm.h"
#include "framework/LibStringUtils.h"
#include "framework/LibUtils.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include <memory>
#include <optional>
#include <vector>

namespace {

// A name from the server as a message shows it: control characters as "?".
QString VisibileNelMessaggio(const QString& testo) {
    QString v;
    for (const QChar c : testo.left(120))
        v += c.isPrint() ? c : QChar(u'?');
    return v;
}

// The server as the backup's texts name it: the session's host, or this
// computer when the data files are local.
QString NomeServerSessione() {
    const QString server = UniDB ? UniDB->Server() : QString();
    return server.isEmpty() ? QSysInfo::machineHostName() : server;
}

QString DataOra(const QDateTime& dt) {
    return dt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

// The window only where widgets can be shown (not in a console tool); the
// caller fills its lines and shows it.
std::unique_ptr<TBackupForm> CreaFinestra(const QString& titolo) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    return std::make_unique<TBackupForm>(titolo);
}

QString ConBarra(const QString& cartella) {
    return cartella.endsWith(u'/') || cartella.endsWith(u'\\') ? cartella : cartella + u'/';
}

// The databases to back up, in the list's order.
QStringList FiltraDatabase(const QStringList& tutti) {
    QStringList l = tutti;
    // The archive databases of another product family share the server: when
    // its registry archive is there, none of its databases is ours.
    if (l.contains(QStringLiteral("ITANAGRAARC"), Qt::CaseInsensitive))
        l.removeIf([](const QString& n) { return n.startsWith(QStringLiteral("IT"), Qt::CaseInsensitive); });
    if (!PrgConf.Impostazioni.Globale.BackupDiTuttiIDatabase) {
        const QString inUso = UniDB->GetNomeDatabase();
        l.removeIf([&](const QString& n) {
            return n.compare(inUso, Qt::CaseInsensitive) != 0 &&
                   n.compare(QStringLiteral("bilancioxbrl"), Qt::CaseInsensitive) != 0;
        });
    }
    return l;
}

// The name of a backup file of the database and instance: the program writes
// "backup_<instance>_<database>_<stamp>.bak". Both are looked for as whole
// parts of the file's own name (not of its folder), so that the backup of
// "dati2" is not taken for one of "dati".
// The backups of the preinstalled instance written before it was named by
// the program's own word in the file name keep being restored.
bool NomeFileBackupValido(const QString& file, const QString& database, const QString& istanza) {
    const QString nome = QFileInfo(file).fileName().toLower();
    const QRegularExpression conDatabase(QStringLiteral("_") +
                                         QRegularExpression::escape(DatabaseNelNomeBackup(database)) +
                                         QStringLiteral("_\\d{8}(\\d{6})?(\\D|$)"));
    const auto conIstanza = [&nome](const QString& parola) {
        return QRegularExpression(QStringLiteral("(^|[^a-z0-9])") +
                                  QRegularExpression::escape(parola.toLower()) + QStringLiteral("_"))
            .match(nome)
            .hasMatch();
    };
    if (!conDatabase.match(nome).hasMatch()) return false;
    if (istanza.isEmpty()) return true;
    return conIstanza(IstanzaNelNomeBackup(istanza)) || conIstanza(istanza);
}

// The databases whose backup was not made because their name, or the
// instance's, gives no file name: nothing else would tell the user.
void DiBackupSenzaNome(const QStringList& database, const QString& istanza) {
    QStringList righe{QStringLiteral("Il backup non è stato eseguito per:")};
    for (const QString& d : database)
        righe << QStringLiteral("- database ") + VisibileNelMessaggio(d);
    righe << QStringLiteral("Il nome del database o dell'istanza (") + VisibileNelMessaggio(istanza) +
                 QStringLiteral(") non può diventare il nome di un file di backup.")
          << QStringLiteral("Eseguire il backup con un nome di database diverso.");
    ViewMessaggio(righe, QString(), tmAttenzione);
}

// The backups older than the days kept, in the default folder and in each
// extra folder whose cleaning is on.
void PulisciBackupScaduti(const TPrgConfImpostazioni& imp, const QString& cartella, const QDateTime& adesso) {
    // Fewer than seven days would leave a week's mistakes without a backup;
    // the settings loader keeps the same floor.
    const int giorni = qMax(7, imp.Globale.GiorniBackup);
    DeleteFileBackup(cartella, adesso.addSecs(-qint64(giorni) * 86400).date());
    for (size_t i = 1; i <= 4; ++i) {
        const QString extra = imp.Globale.PathBackupSupp[i].trimmed();
        if (extra.isEmpty() || !imp.Globale.AbilitaGiorniBackupSupp[i] || imp.Globale.GiorniBackupSupp[i] < 1)
            continue;
        DeleteFileBackup(extra, adesso.addSecs(-qint64(imp.Globale.GiorniBackupSupp[i]) * 86400).date());
    }
}

} // namespace

QString IstanzaNelNomeBackup(const QString& istanza) {
    if (istanza.compare(ISTANZA_PREDEFINITA, Qt::CaseInsensitive) == 0)
        return QStringLiteral("dichiarazioneiva");
    return NomeFileDaTesto(istanza.toLower(), MAX_BYTE_ISTANZA_BACKUP);
}

QString DatabaseNelNomeBackup(const QString& database) {
    return NomeFileDaTesto(database.toLower(), MAX_BYTE_DATABASE_BACKUP);
}

QString NomeFileBackup(const QString& istanza, const QString& database, const QString& stamp) {
    const QString i = IstanzaNelNomeBackup(istanza);
    const QString d = DatabaseNelNomeBackup(database);
    // A name that gives none would make the backup of another instance or
    // database, or of none.
    if (d.isEmpty() || (i.isEmpty() && !istanza.trimmed().isEmpty())) return QString();
    return NomeFileDaTesto(QStringLiteral("backup_") + i + u'_' + d + u'_' + stamp.toLower() +
                           QStringLiteral(".bak"));
}

bool EseguiBackupGiornaliero(uint8_t Modo, QStringList* salvati, QStringList* fileSalvati) {
    if (salvati) salvati->clear();
    if (fileSalvati) fileSalvati->clear();
    const TPrgConfImpostazioni& imp = PrgConf.Impostazioni;
    if (Modo == 0 && !imp.SuDisco.EseguiBackup) return false;
    if (Modo == 2 && !(imp.SuDisco.EseguiBackup && imp.Globale.BackupUscita)) return false;
    std::unique_ptr<TBackupForm> form;
    std::unique_ptr<QStringList> lista;
    bool lockPreso = false;
    struct TTurnoSospeso {
        TTurnoSospeso() {
            if (UniDB) UniDB->SospendiTurno();
        }
        ~TTurnoSospeso() {
            if (UniDB) UniDB->RiprendiTurno();
        }
    };
    std::optional<TTurnoSospeso> sospeso;
    // The end, in this order, whatever happened once the lock was asked for.
    const auto fine = [&] {
        if (lockPreso) RilasciaLock(LOCK_BACKUP);
        lockPreso = false;
        sospeso.reset();
        lista.reset();
        SetDescrSplashForm(QString());
        SetFooterSplashForm(QString());
        form.reset();
    };
    try {
        if (!UniDB || !UniDB->Connesso()) return false;
        const QString cartella = GetDirectoryBackup();
        if (cartella.isEmpty()) return false;
        const QString istanza = GetNomeIstanza();
        TStatoBackupGiornaliero stato;
        if (!LeggiStatoBackupGiornaliero(stato)) return false;
        const auto nomeFileDi = [&](const QString& database) {
            return NomeFileBackup(istanza, database,
                                  GetTimeStamp(stato.Adesso, false).left(Modo == 1 ? 14 : 8));
        };
        // Each database's backup of the day already there (its file, which
        // takes its name only once whole, or the server's record of it): a
        // day's backup is only ever added, so nothing is left to make and
        // the lock is not needed to know it. Otherwise what decides is read
        // again under the lock.
        bool fatti = Modo == 0;
        for (const QString& database : FiltraDatabase(stato.Database))
            if (fatti && !stato.FattiOggi.contains(database.toLower()) &&
                (nomeFileDi(database).isEmpty() || !EsisteFileBackup(cartella + nomeFileDi(database))))
                fatti = false;
        // Backups to make may take minutes on a large archive: a start
        // makes them without its turn, which another workstation's start
        // that must make its database may need meanwhile.
        if (!fatti) {
            sospeso.emplace();
            lockPreso = AcquisisciLock(
                LOCK_BACKUP, QStringLiteral("Backup in corso da ") + PrgConf.AppInfo.UserName, true);
            if (!lockPreso) return false;
            if (!LeggiStatoBackupGiornaliero(stato)) {
                fine();
                return false;
            }
        }
        const QDateTime adesso = stato.Adesso;
        lista = std::make_unique<QStringList>(stato.Database);
        const QString server = NomeServerSessione();
        const QString dataOra = DataOra(adesso);
        const QString utente = PrgConf.DBParams.Username;
        bool ok = true;
        QStringList senzaNome;
        for (const QString& database : FiltraDatabase(*lista)) {
            const QString nomeFile = nomeFileDi(database);
            if (nomeFile.isEmpty()) {
                senzaNome << database;
                ok = false;
                continue;
            }
            const QString file = cartella + nomeFile;
            // Today's backup of this database is there: this or another
            // workstation made it.
            if (Modo == 0 && EsisteFileBackup(file)) continue;
            // On a shared server the first workstation of the day made it,
            // in its own folders: the others do not dump the database again.
            if (Modo == 0 && BackupGiornalieroFatto(stato, database)) continue;
            if (!form) form = CreaFinestra(QStringLiteral("Backup database in corso..."));
            const QString nome = QStringLiteral("Backup ") + database + QStringLiteral(" del ") + dataOra +
                                 QStringLiteral(" (") + server + u')';
            const QString descrizione = QStringLiteral("Backup ") + database + QStringLiteral(" del ") +
                                        dataOra + QStringLiteral(" Server: ") + server +
                                        QStringLiteral(" Utente:") + utente;
            const TProgressCallBack progresso = form ? form->Callback() : TProgressCallBack();
            const auto righe = [&](const QString& percorso) {
                if (!form) return;
                form->SetRiga(1,
                              QStringLiteral("Backup database ") + database + QStringLiteral(" in corso..."));
                form->SetRiga(2, QStringLiteral("Del: ") + dataOra);
                form->SetRiga(3, QStringLiteral("Nome server: ") + server);
                form->SetRiga(4, percorso);
                if (!form->isVisible()) form->Mostra();
            };
            righe(QStringLiteral("Percorso: ") + QDir::toNativeSeparators(cartella));
            if (BackupDatabase(database, file, nome, descrizione, true, progresso)) {
                if (Modo == 0) {
                    try {
                        RegistraBackupGiornaliero(database, adesso.date(), PrgConf.AppInfo.NomeComputer,
                                                  QDir::toNativeSeparators(file));
                    } catch (const EErroreDB&) {
                        // Unrecorded, the next workstation makes the day's backup too.
                    }
                }
                if (salvati) *salvati << database;
                if (fileSalvati) *fileSalvati << QDir::toNativeSeparators(file);
            } else {
                ok = false;
            }
            if (form && form->Interrotto()) break;
            for (size_t i = 1; i <= 4; ++i) {
                const QString extra = imp.Globale.PathBackupSupp[i].trimmed();
                if (extra.isEmpty()) continue;
                righe(QStringLiteral("Percorso supplementare: ") + extra);
                // A copy that fails has been reported; the backup in the
                // default folder is what counts.
                if (BackupDatabase(database, ConBarra(extra) + nomeFile, nome, descrizione, true,
                                   progresso) &&
                    fileSalvati)
                    *fileSalvati << QDir::toNativeSeparators(ConBarra(extra) + nomeFile);
                if (form && form->Interrotto()) break;
            }
            if (form && form->Interrotto()) break;
        }
        if (form && form->Interrotto()) ok = false;
        if (!senzaNome.isEmpty()) {
            form.reset();
            DiBackupSenzaNome(senzaNome, istanza);
        }
        if (Modo == 0 && ok) PulisciBackupScaduti(imp, cartella, adesso);
        fine();
        return ok;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EseguiBackupGiornaliero"));
        fine();
        return false;
    }
}

bool AltreConnessioniEsistenti() {
    try {
        const TListaUtentiConnessi connessioni = GetListaUtentiConnessi();
        if (connessioni.size() <= 1) return false;
        QStringList righe{QStringLiteral("Attenzione: sono presenti altre connessioni attive al database: ") +
                              NomeServerSessione(),
                          QString(), QStringLiteral("Postazione * Utente * Applicazione")};
        for (const TUtenteConnesso& c : connessioni) {
            if (c.Propria || (c.HostName.compare(PrgConf.AppInfo.NomeComputer, Qt::CaseInsensitive) == 0 &&
                              c.ProgramName.compare(PrgConf.AppInfo.ExeName, Qt::CaseInsensitive) == 0))
                continue;
            righe << c.HostName + QStringLiteral(" * ") + c.LoginName + QStringLiteral(" * ") + c.ProgramName;
        }
        righe << QStringLiteral("Procedere comunque con il ripristino del database?");
        return ViewQueryMessaggioRighe(righe, QString(), tmAttenzione, {tbSi, tbNo}, tbNo) != mrYes;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AltreConnessioniEsistenti"));
        return true;
    }
}

void RestoreDatabaseDaBackup() {
    try {
        if (!UniDB || !UniDB->Connesso()) return;
        const QString file =
            GetSelFileFilter(QStringLiteral("File di backup|*.bak|Tutti i file|*"),
                             QStringLiteral("selezione file di backup"), GetDirectoryBackup());
        if (file.isEmpty()) return;
        const QString database = UniDB->GetNomeDatabase();
        const QString nativo = QDir::toNativeSeparators(file);
        if (!NomeFileBackupValido(file, database, PrgConf.DBParams.Istanza)) {
            ViewMessaggio({QStringLiteral("Nome file di backup non valido."),
                           QStringLiteral("Nome database: ") + database,
                           QStringLiteral("Nome file di backup: ") + nativo},
                          QString(), tmInformazione);
            return;
        }
        if (!EsisteImprontaBackup(file) &&
            ViewQueryMessaggioRighe({QStringLiteral("Il file di controllo del backup (") +
                                         QFileInfo(nativo).fileName() +
                                         QStringLiteral(".sha256) non è presente:"),
                                     QStringLiteral("non è possibile verificare che il backup sia integro."),
                                     QStringLiteral("Procedere comunque con il ripristino del database?")},
                                    QString(), tmAttenzione, {tbSi, tbNo}, tbNo) != mrYes)
            return;
        if (ViewQueryMessaggioRighe(
                {QStringLiteral("Attenzione tutti i dati contenuti nel database(") + database + u')',
                 QStringLiteral("verranno sostituiti con i dati presenti nel file di backup (") + nativo +
                     u')',
                 QStringLiteral("Procedere con il ripristino del database?")},
                QString(), tmAttenzione, {tbSi, tbNo}, tbNo) != mrYes)
            return;
        if (ViewQueryMessaggioRighe({QStringLiteral("Effettuare un backup del database(") + database +
                                     QStringLiteral(") prima di procedere?")},
                                    QString(), tmConferma, {tbSi, tbNo}, tbSi) == mrYes &&
            !EseguiBackupGiornaliero(1))
            return;
        if (AltreConnessioniEsistenti()) return;
        const QString titolo = QStringLiteral("Ripristino del database (") + database + u')';
        // From the announcement until its user has read how it ended, the
        // other workstations' notices wait: nothing this user must click
        // holds the exclusive lock, and no notice of another restore says
        // its data are stored while this one is about to replace them.
        const TAvvisiRinviati rinviati;
        // Nobody works in the database while it is replaced; the others are
        // told, for as long as the restore waits for them, to save and close.
        const qint64 attesa = AnnunciaAttesaRipristino();
        const std::vector<TRipristinoAltrui> avanti = RipristiniAvantiLocks(attesa);
        if (!avanti.empty()) {
            QStringList righe;
            for (const TRipristinoAltrui& r : avanti)
                righe << QStringLiteral("La postazione ") + r.Autore +
                             (r.InCorso
                                  ? QStringLiteral(" sta ripristinando il database da un backup.")
                                  : QStringLiteral(" attende di ripristinare il database da un backup."));
            righe << QString()
                  << QStringLiteral("Il ripristino di questa postazione inizia quando quello è finito, e "
                                    "sostituisce i dati che avrà registrato con quelli del backup scelto (") +
                         nativo + QStringLiteral(").")
                  << QStringLiteral("Attendere che finisca, oppure rinunciare al ripristino?");
            if (ViewQueryMessaggioRigheCaption(righe, QString(), tmAttenzione, {tbSi, tbNo}, tbNo,
                                               {QStringLiteral("Attendi"), QStringLiteral("Rinuncia")}) !=
                mrYes) {
                RitiraAvvisoLocks(attesa);
                ViewMessaggio({titolo + QStringLiteral(" non eseguito: si è rinunciato al ripristino."),
                               QStringLiteral("Il database non è stato modificato da questa postazione.")},
                              QString(), tmInformazione);
                return;
            }
        }
        // The lock's detail keeps the words by which the other workstations know a restore.
        const bool preso = StartLock(QString(), ltFull, QStringLiteral("Restore database in corso..."), true);
        RitiraAvvisoLocks(attesa);
        if (!preso) {
            ViewMessaggio({titolo + QStringLiteral(" non eseguito:"),
                           QStringLiteral("il database è in uso da parte di altri utenti."),
                           QStringLiteral("Il database non è stato modificato da questa postazione.")},
                          QString(), tmAttenzione);
            return;
        }
        bool ok = false;
        bool interrotto = false;
        {
            std::unique_ptr<TBackupForm> form =
                CreaFinestra(QStringLiteral("Ripristino del database in corso..."));
            if (form) {
                form->SetRiga(1, QStringLiteral("Ripristino del database: ") + database);
                form->SetRiga(2, QStringLiteral("Nome file di backup: ") + nativo);
                form->Mostra();
            }
            ok = RestoreDatabase(database, file, form ? form->Callback() : TProgressCallBack());
            interrotto = form && form->Interrotto();
        }
        // Told while the exclusive lock still holds: no workstation opens a
        // quadro on the restored data without having been told, and none
        // saves over it what it read before.
        QDateTime momento;
        if (ok) AnnunciaRipristinoEseguito(&momento);
        EndLock(QString(), ltFull);
        // The lock is free before the user is asked to read anything.
        if (ok) {
            // Another restore that waits for this one replaces these data
            // as soon as it starts: the user is not told they stay.
            const std::vector<TRipristinoAltrui> dopo = RipristiniAvantiLocks(0);
            const QString quando = DescriviMomentoAvviso(momento);
            QStringList righe{titolo + QStringLiteral(" effettuato") +
                              (quando.isEmpty() ? QString() : QStringLiteral(" il ") + quando) +
                              QStringLiteral(" dal backup ") + nativo + u'.'};
            if (dopo.empty()) {
                righe << QStringLiteral("I dati registrati ora sono quelli di questo backup.");
            } else {
                for (const TRipristinoAltrui& r : dopo)
                    righe << QStringLiteral("La postazione ") + r.Autore +
                                 (r.InCorso
                                      ? QStringLiteral(" sta già ripristinando il database da un backup "
                                                       "che sostituisce questi dati.")
                                      : QStringLiteral(" attende di ripristinare il database da un backup "
                                                       "che sostituirà questi dati."));
            }
            righe << QStringLiteral("Per rendere effettive le impostazioni, è necessario uscire e "
                                    "rientrare nel programma");
            ViewMessaggio(righe, QString(), tmInformazione);
        } else if (interrotto) {
            ViewMessaggio({titolo + QStringLiteral(" interrotto."),
                           QStringLiteral("Il database non è stato modificato.")},
                          QString(), tmInformazione);
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("RestoreDatabaseDaBackup"));
    }
}

void RegistraBackupDatabase() {
    AgganciApplicazione.EseguiBackupGiornaliero = [](int modo) {
        EseguiBackupGiornaliero(static_cast<uint8_t>(modo));
    };
}
