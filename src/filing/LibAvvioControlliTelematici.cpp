/*
 * Runs the start-up check on the published control lists and opens the update window. The check
 * goes from the settings to the management file, the two lists and at last the stored table, and a
 * step that yields nothing ends it before the question is put. One supply found out of date is
 * enough to ask, and a yes leads to the opening routine, which takes the named lock first and the
 * table second and gives them back in the opposite order. The framework reaches the check through
 * a hook that has to be registered beforehand.
 */
#include "filing/LibAvvioControlliTelematici.h"

#include "database/LibDB.h"
#include "database/LibLockUtils.h"
#include "filing/LibAggCtrlTelemForm.h"
#include "filing/LibControlliTelematici.h"
#include "framework/LibApplicazione.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"

void CheckAggiornamentoControlliTelematici() {
    try {
        if (PrgConf.AppInfo.SiglaTel.isEmpty()) return;
        const QString tabella = GetNomeTabellaRes(ID_RES_CONTROLLI_TELEMATICI, 0);
        if (tabella.isEmpty()) return;
        TListeControlli liste;
        // The 5000 ms time-out keeps a slow server from holding up the start for long.
        if (!LeggiFileGestioneControlli(liste, 5000)) return;
        const TOrigineAmmessa origine = liste.Origine();
        // A completed download is not enough: a web page saved under the list's name fails the
        // check of its lines.
        if (!ScaricaListaControlli(liste.LinkControlli, liste.NomeFileControlli, origine, liste.Controlli) ||
            !ListaControlliValida(liste.Controlli))
            return;
        if (!ScaricaListaControlli(liste.LinkIndice, liste.NomeFileIndice, origine, liste.Indice) ||
            !ListaControlliValida(liste.Indice))
            return;
        // Must follow both downloads and precede the loop, which reads ControlliValidi and
        // CercaIndice: both are filled only here.
        liste.Indicizza();
        // The stored controls are asked of the database only once there are
        // lists to compare them with: a start without them (no list file, no
        // network) costs the server nothing.
        if (!EsisteTabella(tabella, false)) return;
        TQueryGuardia guardia(
            EseguiQuery(QStringLiteral("select * from ") + tabella, false, QString(), false));
        if (!guardia) return;
        bool daAggiornare = false;
        for (const TRecordControllo& c : liste.ControlliValidi) {
            if (liste.IsEscluso(c.CodiceFornitura)) continue;
            // A supply the index lacks gets an empty record, so its row and jars alone decide.
            // With checkSize false no file sizes are asked of the server.
            if (ControlloDaAggiornare(c, liste.CercaIndice(c.CodiceFornitura), guardia.Get(), false)) {
                daAggiornare = true;
                break;
            }
        }
        if (!daAggiornare) return;
        if (ViewQueryMessaggioRighe({QStringLiteral("Attenzione: controlli telematici da aggiornare."),
                                     QString(), QStringLiteral("Procedere con l'aggiornamento?")},
                                    QString(), tmConferma, {tbSi, tbNo}, tbSi) == mrYes) {
            // The query on the table is given up before the window opens the same table under its
            // lock.
            guardia.Reset(nullptr);
            OpenAggiornamentoControlliTelematiciForm();
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CheckAggiornamentoControlliTelematici"));
    }
}

bool OpenAggiornamentoControlliTelematiciForm() {
    // Taken outside the try: when it is refused there is nothing to give back.
    if (!AcquisisciLock(LOCK_AGG_CTRL_TELEM, QStringLiteral("Aggiornamento tabella controlli telematici"),
                        true))
        return false;
    bool aperta = false;
    TUniTable* tabella = nullptr;
    try {
        const QString nome = GetNomeTabellaRes(ID_RES_CONTROLLI_TELEMATICI, 0);
        if (nome.isEmpty() || !EsisteTabella(nome, false)) {
            ViewMessaggio({QStringLiteral("Tabella non trovata: ") + nome});
        } else {
            tabella = ApriTabella(nome, QStringLiteral("Aggiornamento tabella controlli telematici"), true,
                                  true, true, true);
            if (tabella) {
                // Set before the window runs, so the result says that the table was opened, not
                // that anything was updated.
                aperta = true;
                // The form lives in this block only, so it is destroyed before its table is
                // unlocked below.
                TAggCtrlTelemForm form(tabella, GetMainForm() ? GetMainForm()->Finestra() : nullptr);
                form.exec();
            }
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("OpenAggiornamentoControlliTelematiciForm"));
    }
    // Reached after a caught exception too, since the handler does not return.
    if (tabella) UnlockTabella(tabella);
    RilasciaLock(LOCK_AGG_CTRL_TELEM);
    return aperta;
}

void RegistraControlliTelematici() {
    AgganciApplicazione.CheckAggiornamentoControlliTelematici = [] {
        CheckAggiornamentoControlliTelematici();
    };
}
