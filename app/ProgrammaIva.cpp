#include "ProgrammaIva.h"

#include "admin/LibBackupDatabase.h"
#include "admin/LibConfigForm.h"
#include "admin/LibEditTablesForm.h"
#include "admin/LibLoginSqlForm.h"
#include "admin/LibStampePersForm.h"
#include "database/LibAvvioDatabase.h"
#include "database/LibDB.h"
#include "filing/LibAvvioControlliTelematici.h"
#include "filing/LibUpgrade.h"
#include "filing/catasto/LibRintraccioElementi.h"
#include "filing/stampa/LibPrnPDF.h"
#include "framework/LibApplicazione.h"
#include "framework/LibGlobals.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibUiPort.h"
#include "imports/trasco/LibTrascoForm.h"
#include "mainwindow/LibMainForm.h"
#include "mainwindow/LibMaskAnagrafica.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibComuni.h"
#include "taxpayers/LibTabelleGenerali.h"
#include "vat/IvaHandleEvent.h"
#include "vat/IvaServizi.h"
#include "vat/f24/ArchivioF24.h"
#include "vat/intercalare/Intercalare.h"
#include "vat/iva74bis/Iva74bis.h"
#include "vat/ripresa/LibImpDaTelematico.h"
#include "widgets/LibDBGridForm.h"
#include "widgets/LibMsgMemoForm.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

// The definition files shipped beside the program; a build started from the
// source tree reads them where the generator writes them.
QString CartellaDefinizioni() {
    const QString accanto = QCoreApplication::applicationDirPath() + QStringLiteral("/definitions");
    if (QDir(accanto).exists()) return accanto;
    return QStringLiteral(IVA_DEFINIZIONI_DIR);
}

// The entry point's own chores once the program runs (message 11), before
// the program's handler sees it.
void FineAvvio() {
    // The municipalities the codice fiscale and the postcode checks look up,
    // and the other lookup tables the masks name, ship with the program: a
    // database without them, or with an older copy, gets them now.
    // The F24 archive that the hand-over of quadro VX writes into is made
    // the same way, from the F24 definitions the installation stores.
    if (EsisteUniDB()) {
        // Models IVA 74 bis stored by earlier versions get their balance on
        // the right lines before anyone prints, files or exports them: the
        // rows to look at are read with the check of the municipalities.
        TLetturaSaldoIva74bis saldo74bis = LetturaSaldoIva74bis();
        std::vector<QList<QVariantList>> lette;
        if (saldo74bis.Sql.isEmpty())
            AggiornaTabellaComuniSeServe();
        else
            AggiornaTabellaComuniSeServe({{saldo74bis.Sql, saldo74bis.Valori}}, &lette);
        if (lette.size() == 1) saldo74bis.Righe = std::move(lette.front());
        AggiornaTabelleGeneraliSeServe();
        AggiornaArchivioF24SeServe();
        RiallineaSaldoIva74bis(QString(), &saldo74bis);
        // From now on other workstations may change tables and files: each
        // question goes to the engine again.
        UniDB->TieniCatalogo(false);
        // The start read the definitions and the shipped tables through the
        // file's page cache; the window that now waits for the user needs
        // none of it.
        UniDB->LiberaMemoria();
    }
    // Test and benchmark runs: IVA_ESCI_DOPO_AVVIO set makes the program end
    // by itself as soon as its main loop is running, closing the main
    // window as the user does; the caption and the status bar are written
    // out first, since nobody looks at the window, and IVA_SCREENSHOT names
    // the picture of the window to keep.
    if (!qEnvironmentVariableIsSet("IVA_ESCI_DOPO_AVVIO")) return;
    auto* controllo = new QTimer(qApp);
    QObject::connect(controllo, &QTimer::timeout, qApp, [controllo] {
        if (QThread::currentThread()->loopLevel() == 0) return;
        controllo->stop();
        if (MainForm) {
            const auto* stato = MainForm->findChild<QLabel*>(QStringLiteral("LabelDatabase"));
            fprintf(
                stderr, "IVA: titolo \"%s\"\nIVA: stato \"%s\"\n", qUtf8Printable(MainForm->windowTitle()),
                stato ? qUtf8Printable(stato->toolTip().isEmpty() ? stato->text() : stato->toolTip()) : "");
            const QString foto = qEnvironmentVariable("IVA_SCREENSHOT");
            if (!foto.isEmpty() && MainForm->grab().save(foto))
                fprintf(stderr, "IVA: immagine \"%s\"\n", qUtf8Printable(foto));
        }
        fputs("IVA: ciclo principale avviato\n", stderr);
        fflush(stderr);
        if (MainForm)
            MainForm->close();
        else
            QCoreApplication::quit();
    });
    controllo->start(10);
}

} // namespace

void EseguiProgrammaIva() {
    QCoreApplication::setApplicationName(QStringLiteral("IVA_2025"));
    QCoreApplication::setApplicationVersion(QStringLiteral(IVA_VERSIONE));

    RegistraMainForm();
    RegistraMaskAnagrafica();
    // The property search of the land and building masks (shown only where a
    // program names those masks).
    RegistraRintraccioImmobili();
    // Unattended runs (tests, benchmark): every message goes to standard error
    // and is answered as by pressing Enter, so nothing waits for a user.
    const bool senzaUtente =
        qEnvironmentVariableIsSet("IVA_ESCI_DOPO_AVVIO") || qEnvironmentVariableIsSet("IVA_SENZA_DIALOGHI");
    if (senzaUtente) InstallaUiPort(std::make_unique<THeadlessUiPort>());
    // The windows of the generic layer serve the framework and the registry services.
    RegistraViewMsgMemoForm();
    // A print run's documents end in the print list.
    RegistraPrnPDF();
    ServiziAnagrafica.ViewDBGridForm = [](TDataSet* ds, const TArrayOfString& campi,
                                          const TArrayOfString& captions, const QString& titolo) {
        return ViewDBGridForm(ds, campi, captions, titolo, QString(), QString(), -1, QString(), QString(),
                              false);
    };
    // Archive administration: the custom export wizard (common command 19906).
    ServiziIva.OpenStampePersForm = [] { OpenStampePersForm(); };
    // The shipped definitions reach the data database through the drop folder
    // and are read from there.
    RegistraAvvioDatabase(CartellaDefinizioni());
    // On a server the start that finds no municipalities' table has it made
    // on a second connection from the moment it opens the data database,
    // while it stores the definitions and makes the other tables; FineAvvio
    // takes it, and a start that ends earlier waits for it before closing.
    {
        TAgganciApplicazione& h = AgganciApplicazione;
        h.ConnettiDatabase = [connetti = h.ConnettiDatabase] {
            if (!connetti()) return false;
            AvviaTabellaComuniInParallelo();
            return true;
        };
        h.ChiudiConnessioneDatabase = [chiudi = h.ChiudiConnessioneDatabase] {
            AttendiTabellaComuniInParallelo();
            chiudi();
        };
    }
    // Stored returns follow the model's numbering of the VL lines.
    RegistraMigrazioniIntercalare();
    // The server login when the configured server cannot be reached (nobody
    // could fill it in an unattended run, which says why and ends instead),
    // and the daily and exit backups.
    if (!senzaUtente) RegistraLoginSQLServer();
    RegistraBackupDatabase();
    // The settings window, the disclaimer and the suggestions (framework commands).
    RegistraComandiImpostazioni();
    // The table maintenance window on the support key combination.
    RegistraModificaTabelle();
    // Its "Porting da XLS" loads last year's tables from spreadsheets.
    RegistraPortingDaXls(PortingDaXls);
    // The program update and the agency's control modules.
    RegistraAggiornamentoProgramma();
    RegistraControlliTelematici();
    // The porting window of the main window's command 50104.
    RegistraTrascoForm();
    AvviaProgramma([](uint32_t msg, int32_t, int32_t, THandleEventParams&) {
        if (msg == MSG_RUN_PRG) FineAvvio();
        return 0;
    });
}
