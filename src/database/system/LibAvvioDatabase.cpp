/*
 * Fills the application's table of hooks with the database layer's functions, so that the runner
 * can drive start-up and shutdown through AgganciApplicazione. Nothing is opened or read at
 * registration: the work happens when a hook is called. The hooks share the global session UniDB,
 * the parameters in PrgConf and the source of definition files. The connection hook creates the
 * session, the system-table hook moves definitions over to the database, and the closing hook
 * undoes both.
 */
#include "database/LibAvvioDatabase.h"

#include "database/LibTrasco.h"

#include "database/LibDB.h"
#include "database/LibDBBackup.h"
#include "database/LibDBSistema.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBUtils.h"
#include "database/LibImpostazioni.h"
#include "database/LibLockUtils.h"
#include "database/LibStatoCompilazione.h"
#include "database/LibTrasco.h"
#include "database/LibVersioni.h"
#include "framework/LibApplicazione.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibSplashForm.h"

#include <QCoreApplication>

#include <memory>

void RegistraAvvioDatabase(const QString& cartellaFileInstallazione) {
    TAgganciApplicazione& h = AgganciApplicazione;
    h.GetIdApplicazione = &GetIdApplicazione;
    h.GetIdApplicazioneCaf = &GetIdApplicazioneCaf;
    h.PreapriConnessioni = &PreapriConnessioniDiAvvio;
    h.CaricaImpostazioniDaDisco = &CaricaImpostazioniDaDisco;
    // PrgConf is read when the hook runs, so settings loaded after registration are the ones used;
    // the other lambdas that name PrgConf work alike.
    h.CaricaParametriDatabase = [] { return CaricaParametriDatabase(PrgConf.DBParams); };
    h.CheckConnessioneAlServer = &CheckConnessioneAlServer;
    h.CreaConnessioneDatabase = [] {
        // Workstations that start together on a database still to be made
        // take turns: the first makes it, the others wait and find it made.
        TUniDB::AttesaTurno = [](qint64) {
            SetProgressSplashForm(
                QStringLiteral("Un'altra postazione sta preparando il database: attendere..."), 60, 100);
            // Lets the splash window repaint while this thread is held up waiting for its turn.
            QCoreApplication::processEvents();
        };
        // The waiting callback is set before this call because the session asks for the start's
        // turn inside it.
        UniDB = CreaConnessioneSQLServer(PrgConf.DBParams, true);
        // Until the main window waits for the user (FineAvvio of the program),
        // under the start's turn: no other start makes tables meanwhile.
        if (EsisteUniDB()) UniDB->TieniCatalogo(true);
        // With no session the version check is skipped. A version that is refused answers false
        // but leaves the session in UniDB, to be freed by ChiudiConnessioneDatabase.
        return EsisteUniDB() && VerificaVersioneSQLServer();
    };
    h.InitLocks = &InitLocksApplicazione;
    h.EsisteDatabase = [] { return EsisteDatabase(PrgConf.DBParams.Database); };
    h.CreaDatabase = [] {
        const QString& nome = PrgConf.DBParams.Database;
        // A database already there counts as success and does not reach DatabaseCreatoAllAvvio,
        // which is told only of one made by this call.
        if (EsisteDatabase(nome)) return true;
        if (!CreaDatabase(nome)) return false;
        DatabaseCreatoAllAvvio(nome);
        return true;
    };
    h.ConnettiDatabase = [] { return ConnettiDatabase(PrgConf.DBParams.Database); };
    h.CreaTabellaImpostazioni = &CreaTabellaImpostazioni;
    h.CaricaImpostazioni = &CaricaImpostazioni;
    h.SalvaImpostazioni = &SalvaImpostazioni;
    h.SalvaImpostazioniSuDisco = &SalvaImpostazioniSuDisco;
    h.CreaTabellaVersioneApplicazione = &CreaTabellaVersioneApplicazione;
    h.VerificaVersioneApplicazione = &VerificaVersioneApplicazione;
    // The folder is captured by value, as the hook outlives the parameter it was registered with.
    h.AggiornaTabelleDiSistema = [cartellaFileInstallazione] {
        // Order matters: delivery puts the newer files in the drop folder, then the update creates
        // the file tables and loads them from it. If either step fails, the source of definitions
        // stays as it was.
        if (!ConsegnaFileInstallazione(cartellaFileInstallazione) || !AggiornaTabelleDiSistema())
            return false;
        // From here on every definition is read from the data database.
        SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileTabelle>());
        return true;
    };
    h.CreaResInfoList = [](const QString& nomeFileRes) { return CreaResInfoList(nomeFileRes); };
    h.CreaTabelleSpeciali = &CreaTabelleSpeciali;
    h.CreaTabellaInfoPC = &CreaTabellaInfoPC;
    h.CreaTabelleDiPartenza = &CreaTabelleDiPartenzaSeCambiate;
    h.AggiornaAnagraficaUnica = [] { AggiornaAnagraficaUnica(); };
    h.AggiornaTabellaLookupAnagraficaUnica = &AggiornaTabellaLookupAnagraficaUnica;
    h.AggiornaFileMenuApp = &AggiornaFileMenuApp;
    h.AggiornaInfoPC = &AggiornaInfoPC;
    h.AggiornaInfoApplicazioni = &AggiornaInfoApplicazioni;
    h.DescrizioneDatabase = []() -> QString {
        // Empty text without a connected session, since both the name and the dialect come from
        // it.
        if (!UniDB || !UniDB->Connesso()) return QString();
        const QString nome = UniDB->GetNomeDatabase();
        return QStringLiteral("Database in uso: ") + nome + QStringLiteral(" (") +
               UniDB->Dialetto().DescrizioneConnessione(PrgConf.DBParams, nome) + QStringLiteral(")");
    };
    h.GetDirectoryBackup = [] { return GetDirectoryBackup(); };
    h.GetNumeroUtentiConnessi = [] { return GetNumeroUtentiConnessi(); };
    h.LiberaResInfoList = [] { LiberaResInfoList(); };
    h.FreeLocks = &FreeLocksApplicazione;
    h.ChiudiConnessioneDatabase = [] {
        // The source is withdrawn before the session goes, because TSorgenteFileTabelle reads its
        // files through UniDB.
        SetSorgenteFileDefinizioni(nullptr);
        ChiudiConnessioneSQLServer(UniDB);
    };
    // This callback is a variable of its own, outside the AgganciApplicazione table.
    EsisteTabellaRes = [](const QString& nomeTabella) { return EsisteTabella(nomeTabella, false); };
}
