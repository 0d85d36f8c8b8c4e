// The main window with its quadri tree, whose quadro windows open on the
// program's message as at start-up, beside a second workstation (a
// lock_helper process, user "luigi" on "PC-DUE") that can hold taxpayers.
#pragma once

#include "FixtureMainForm.h"

#include "database/LibDB.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibLockForm.h"
#include "framework/LibPrgConf.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "support/HelperLock.h"

#include <memory>
#include <vector>

class AltraPostazioneProva : public MainFormProva {
protected:
    // The verified mark of the front page, which the quadro's window reads.
    static void AggiungiMarcaVerificata() {
        for (const char* c : {"key20", "key21", "key22"})
            ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("alter table %1 add %2 %3")
                                             .arg(GetNomeTabellaRes(3, 0), QString::fromLatin1(c),
                                                  UniDB->Dialetto().TipoColonna(tcText, 30)),
                                         QStringLiteral("test"), true));
    }

    void ApriConAltraPostazione(const QString& nomeFileSq, const QString& fileAlbero) {
        ASSERT_TRUE(CreaFileTabella(GetNomeFileTabella(nomeFileSq)));
        ASSERT_TRUE(AggiornaFileTabella(GetNomeFileTabella(nomeFileSq), nomeFileSq, fileAlbero.toLatin1(),
                                        QStringLiteral("20250101000000")));
        PrgConf.NomeFileSQ = nomeFileSq;
        // The hooks the start-up registers.
        ServiziMaskForm.MaskFormChiusa = &MaskFormChiusaMainForm;
        ServiziMaskForm.PrendiDichiarante = &PrendiDichiaranteMainForm;
        ServiziMaskForm.LasciaDichiarante = &LasciaDichiaranteMainForm;
        // The program opens a quadro's window on message 94.
        m_programma.SuEvento = [this](const TEventoRicevuto& e) {
            if (e.Msg != MSG_OPEN_MASKFORM) return;
            const THandleEventCallBack maschera = [](uint32_t, int32_t, int32_t,
                                                     THandleEventParams&) -> int32_t { return 0; };
            m_aperture.push_back(CreateMaskForm(e.LParam, {}, QString(), maschera, {}, 0, 0, false, false,
                                                QString(), false, 0));
        };
        ASSERT_NO_FATAL_FAILURE(CreaFinestra());
        ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
        m_altra = std::make_unique<THelperLock>(QStringLiteral(IVA_LOCK_HELPER));
        m_altra->Account = QStringLiteral("l.verdi");
        ASSERT_TRUE(m_altra->Avvia(m_params, QStringLiteral("luigi"), QStringLiteral("PC-DUE"),
                                   QStringLiteral("IVA")));
    }

    std::unique_ptr<THelperLock> m_altra;
    std::vector<bool> m_aperture; // CreateMaskForm's answers, in order
};
