#pragma once
// The VAT program over a real data database where last year's installation
// is stored as every workstation finds it: from UsaDefinizioniArchiviate on,
// definition files and maps are read from the file tables of the database
// (this year's list stays loaded), and last year's tables are known as
// start-up teaches the definitions.

#include "../FixtureIva.h"

#include "database/LibDB.h"
#include "database/system/LibDBSistema.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"

#include <functional>
#include <memory>

class AnnoPrecedenteProva : public IvaProva {
protected:
    void UsaDefinizioniArchiviate() {
        m_sorgente = GetSorgenteFileDefinizioni();
        SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileTabelle>());
        m_esisteTabella = EsisteTabellaRes;
        EsisteTabellaRes = [](const QString& nome) { return EsisteTabella(nome, false); };
        m_moduli = GetNomeTabellaRes(90, 0);
        m_frontespizio = GetNomeTabellaRes(3, 0);
        m_archiviate = true;
    }
    void TearDown() override {
        if (m_archiviate) {
            SetSorgenteFileDefinizioni(m_sorgente);
            EsisteTabellaRes = m_esisteTabella;
        }
        IvaProva::TearDown();
    }
    // Stores a file with the definitions, as an installation stores it.
    void Archivia(const QString& nome, const QByteArray& testo) {
        const QString tabella = GetNomeFileTabella(nome);
        ASSERT_TRUE(CreaFileTabella(tabella));
        ASSERT_TRUE(AggiornaFileTabella(tabella, nome, testo, QStringLiteral("20250101000000")))
            << nome.toStdString();
    }
    // The 1-based position of a column of a table.
    int Posizione(const QString& tabella, const QString& colonna) {
        const auto info = UniDB->InfoTabella(tabella);
        EXPECT_TRUE(info);
        for (size_t i = 0; info && i < info->Colonne.size(); ++i)
            if (info->Colonne[i].Nome.compare(colonna, Qt::CaseInsensitive) == 0) return int(i) + 1;
        ADD_FAILURE() << colonna.toStdString();
        return 0;
    }

    QString m_moduli;
    QString m_frontespizio;

private:
    std::shared_ptr<TSorgenteFileDefinizioni> m_sorgente;
    std::function<bool(const QString&)> m_esisteTabella;
    bool m_archiviate = false;
};
