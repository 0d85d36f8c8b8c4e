// Opening a quadro: the checks of the table id, the recalculation without a
// window, the taxpayer's lock while the window is open, and the window run
// modally under the progress bar.

#include "masks/LibMaskForm.h"
#include "masks/LibMaskRicalcolo.h"

#include "database/LibLockUtils.h"
#include "database/LibTraceLog.h"
#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"

#include <QApplication>
#include <QPointer>

// Opens the window of a quadro from its table id, or recalculates the quadro without a window. The
// id is first sorted into one of three kinds, which decides the recalculation to run and whether a
// taxpayer is locked. The window path goes through the checks, the lock, the build and start of
// the form, the modal loop and the clean-up, in that order. Refusals return false before a form
// exists, while an exception from building or running the form is reported and also gives false.
// An id both outside the return and of elements has no kind, and tipo is then left as it was.
bool DecidiTipoQuadro(int idRes, TTipoQuadro& tipo) {
    const bool fuori = IsIdResFuoriQuadri(idRes);
    const bool elementi = IsResAdElementi(idRes);
    if (fuori && elementi) return false;
    tipo = fuori ? tqFuoriSQ : elementi ? tqElementi : tqSingolo;
    return true;
}

// For a window, true means that it ran to its end, not that the user saved anything. With
// ricalcolo set, the result is the one of the recalculation.
bool CreateMaskForm(int idRes, const std::vector<int>& elementi, const QString& versioneQuadro,
                    const THandleEventCallBack& handleEvent, const std::vector<int>& relazioniDipendenze,
                    uint8_t idxIstruzioni, int, bool compattaElementi, bool ricalcolo,
                    const QString& valoreSelezione, bool quadroDiSolaConsultazione, uint8_t idxModello) {
    const QString errore = QStringLiteral("Errore nella funzione: CreateMaskForm");
    // A restore made elsewhere closes the windows open here.
    if (!ChiudiQuadriDopoRipristino) ChiudiQuadriDopoRipristino = &ChiudiMaskFormDopoRipristino;
    if (!handleEvent) {
        ViewMessaggio({errore, QStringLiteral("HandleEvent = nil")}, QString(), tmInformazione);
        return false;
    }
    TTipoQuadro tipo = tqSingolo;
    if (!DecidiTipoQuadro(idRes, tipo)) {
        ViewMessaggio(
            {errore, QStringLiteral("Impossibile gestire un quadro fuori SQ ed un quadro ad elementi)")},
            QString(), tmInformazione);
        return false;
    }
    if (ricalcolo) {
        if (tipo == tqFuoriSQ) {
            ViewMessaggio({errore, QStringLiteral("Quadro fuori SQ e ricalcolo?")}, QString(),
                          tmInformazione);
            return false;
        }
        bool ricalcolato;
        // A registered Ricalcola takes the place of both built-in routines. Without it the kind
        // chooses: tqElementi passes its list of elements on, while tqSingolo has no list to pass.
        if (ServiziMaskForm.Ricalcola)
            ricalcolato = ServiziMaskForm.Ricalcola(idRes, tipo, elementi, versioneQuadro, handleEvent,
                                                    relazioniDipendenze, compattaElementi);
        else
            ricalcolato =
                tipo == tqElementi
                    ? RicalcoloQuadroAdElementi(idRes, elementi, versioneQuadro, handleEvent,
                                                relazioniDipendenze, compattaElementi, valoreSelezione,
                                                quadroDiSolaConsultazione)
                    : RicalcoloMaskForm(idRes, versioneQuadro, handleEvent, relazioniDipendenze,
                                        compattaElementi, valoreSelezione, quadroDiSolaConsultazione);
        // Told even when the recalculation answered false; the true tells this call from the one
        // made after a window.
        if (ServiziMaskForm.MaskFormChiusa) ServiziMaskForm.MaskFormChiusa(idRes, true);
        return ricalcolato;
    }
    const QString nomeTabella = GetNomeTabellaRes(idRes, 0);
    if (nomeTabella.isEmpty()) {
        ViewMessaggio(
            {errore, QStringLiteral("IdRes: ") + QString::number(idRes) + QStringLiteral(" non trovato")},
            QString(), tmInformazione);
        return false;
    }

    // A quadro of the return (not a list of codes, which locks its own
    // codes) keeps its taxpayer locked until it has closed.
    const QString dichiarante =
        tipo != tqFuoriSQ ? GetCodFiscDaKey1(PrgConf.CurrDich.CodFiscEsteso) : QString();
    // Stays empty when there is no taxpayer or no service to lock it, so that the release below
    // lets go only of what was really taken.
    QString preso;
    if (!dichiarante.isEmpty() && ServiziMaskForm.PrendiDichiarante) {
        if (!ServiziMaskForm.PrendiDichiarante(dichiarante)) return false;
        preso = dichiarante;
    }
    // Let go on every way out, once MaskFormChiusa has run.
    struct TRilascioDichiarante {
        QString Codice;
        ~TRilascioDichiarante() {
            if (Codice.isEmpty() || !ServiziMaskForm.LasciaDichiarante) return;
            // An exception that left a destructor would end the program, so it is reported here
            // and goes no further.
            try {
                ServiziMaskForm.LasciaDichiarante(Codice);
            } catch (...) {
                SegnalaEccezione(QStringLiteral("CreateMaskForm"));
            }
        }
    } rilascio{preso};

    // Locals are destroyed in reverse order: corrente ends before rilascio lets the taxpayer go.
    TMascheraCorrente corrente(nullptr);
    PrgConf.LastCodFiscMaskForm.clear();
    const QString codFiscEsteso = PrgConf.CurrDich.CodFiscEsteso;
    // Read before the next line zeroes it; the form receives this value as CurrKey2 once it is
    // built.
    const int32_t elemento = PrgConf.CurrDich.Elemento;
    PrgConf.CurrDich.Elemento = 0;
    // Becomes null if the form is destroyed while it runs, for example together with its parent
    // window. Hence the test after exec; the delete at the end does nothing on null.
    QPointer<TMaskForm> form;
    TProgressForm* progress = nullptr;
    bool esito = false;
    try {
        form = new TMaskForm(QApplication::activeWindow());
        form->SetTipoQuadro(tipo);
        if (ServiziMaskForm.ShowStatusBarMain) ServiziMaskForm.ShowStatusBarMain(false);
        if (PrgConf.ShowProgressMaskForm) progress = CreateProgressForm(QString());
        form->VersioneQuadro = versioneQuadro;
        form->HandleEvent = handleEvent;
        form->CurrNomeTabella = nomeTabella;
        form->NomeFileIstruzioni = GetFileIstruzioniPdf(idxIstruzioni);
        form->NomeFileModello = GetFileModelloPdf(idxModello);
        form->CurrIdRes = idRes;
        form->CreaRelazioniDipendenze(relazioniDipendenze, idRes);
        form->SetRicalcolo(false);
        form->SetCompattaElementi(compattaElementi);
        if (progress) {
            SetDescrProgressForm(progress,
                                 QStringLiteral("Caricamento quadro in corso per: ") + codFiscEsteso, 0);
            SetFooterProgressForm(progress, QString(), -1);
        }
        form->BuildMaskForm(idRes);
        form->CurrKey1 = codFiscEsteso;
        form->CurrKey2 = elemento;
        form->Start(valoreSelezione, quadroDiSolaConsultazione);
        // Must come before exec, which returns only when the form has closed; the progress window
        // would otherwise stay up all that time.
        FreeProgressForm(progress);
        form->exec();
        // For an ExitResult other than 1 the field stays empty, as cleared above.
        if (form && form->ExitResult == 1) PrgConf.LastCodFiscMaskForm = form->CurrKey1;
        esito = true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CreateMaskForm"),
                              {QStringLiteral("IdRes: ") + QString::number(idRes)});
        esito = false;
    }
    // Reached after a normal close and after an exception alike. MaskFormChiusa runs when the form
    // is already deleted and before the taxpayer is let go on return.
    FreeProgressForm(progress);
    if (ServiziMaskForm.ShowStatusBarMain) ServiziMaskForm.ShowStatusBarMain(true);
    QApplication::processEvents();
    delete form.data();
    if (ServiziMaskForm.MaskFormChiusa) ServiziMaskForm.MaskFormChiusa(idRes, false);
    return esito;
}
