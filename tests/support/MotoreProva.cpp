#include "support/MotoreProva.h"

#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "support/DatabaseProva.h"

#include <iostream>

void TProvaMotore::CaricaDefinizioniInstallate() {
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(QStringLiteral(IVA_DEFINIZIONI_DIR)));
    TMessaggiRes messaggi;
    ASSERT_TRUE(CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi));
}

void TProvaMotore::ApriDatabase(const QString& nome) {
    ASSERT_NO_FATAL_FAILURE(ApriDatabaseDiProva(IsPostgres(), m_cartella, nome, m_params));
}

void TProvaMotore::MostraMessaggiSeFallito(bool espanso) const {
    if (!HasFailure() || !m_ui) return;
    for (const auto& r : m_ui->Port().Richieste) {
        std::cerr << "  messaggio: " << r.Richiesta.Testo.toStdString();
        if (espanso) std::cerr << " | " << r.Richiesta.TestoEspanso.toStdString();
        std::cerr << "\n";
    }
}

void TProvaMotore::ChiudiSessione() {
    ChiudiConnessioneSQLServer(UniDB);
}

void TProvaMotore::ChiudiDefinizioni() {
    LiberaResInfoList();
    SetSorgenteFileDefinizioni(nullptr);
}
