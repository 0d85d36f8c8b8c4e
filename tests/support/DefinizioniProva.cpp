/*
 * Builds a table definition as ".res" text, parses it into a TResInfo and hands it to the global
 * ResInfoList, whose table index is then rebuilt.
 */
#include "support/DefinizioniProva.h"

#include "framework/LibResUtils.h"

#include <memory>

void DefinizioneProva(int idRes, const QString& tabella, const QStringList& colonne,
                      const TOpzioniDefinizioneProva& opzioni) {
    QString testo =
        QStringLiteral("[globale]\r\nFileDBF=") + tabella + QStringLiteral("\r\n") + opzioni.GlobaleExtra;
    int posizione = 0;
    for (const QString& c : colonne) {
        const QString nome = c.section(u'=', 0, 0);
        const QString tipo = c.section(u'=', 1);
        testo += QStringLiteral("\r\n[") + nome + QStringLiteral("]\r\n");
        if (opzioni.Posizioni)
            testo += QStringLiteral("Posizione=") + QString::number(++posizione) + QStringLiteral("\r\n");
        // For "IMPORTO=N12" tipo is "N12", giving TipoCampo=N and LenCampo=12; "NOTE=M" gives a
        // type but no length.
        if (!tipo.isEmpty()) testo += QStringLiteral("TipoCampo=") + tipo.left(1) + QStringLiteral("\r\n");
        if (tipo.size() > 1) testo += QStringLiteral("LenCampo=") + tipo.mid(1) + QStringLiteral("\r\n");
    }
    auto ri = std::make_unique<TResInfo>(tabella + QStringLiteral(".res"), testo.toLatin1());
    ri->SetIdRes(idRes);
    // The registry takes ownership here, so ri must not be used afterwards.
    ResInfoList->Set(idRes, std::move(ri));
    ResInfoList->IndicizzaTabelle();
}
