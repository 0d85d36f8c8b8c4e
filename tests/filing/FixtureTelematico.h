#pragma once
// The engine's cases that need the database run on SQLite (a real file in a
// temporary folder) and on a real PostgreSQL server started by the test run.
// Each case gets a new data database with the shipped definitions loaded and
// the intermediaries' table (201) and the registry tables (0, 500) created,
// the temporary folder of the run in a temporary directory, and a scripted
// user-interface port.

#include "LettoreTelematico.h"

#include "filing/CreaTelematico.h"
#include "support/DatabaseProva.h"
#include "support/MotoreProva.h"
#include "support/ScriptedUiPort.h"
#include "support/StampaQt.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QTemporaryDir>

#include <memory>

// A writer as the program's writers are: record B and the detail head carry
// the codice fiscale in 2-17 and the module in 18-25; record Z counts the
// records B in 16-24 and the detail records in 25-33. Segno puts a text in
// the first slot so that a test can tell records apart after the sort.
class TScrittoreProva : public TCreaTelematico {
public:
    using TCreaTelematico::PosizioneColonna;
    using TCreaTelematico::RigaDellaChiave;
    using TCreaTelematico::RigheLavoro;
    using TCreaTelematico::TCreaTelematico;
    void Emetti(char tipo, const QString& codiceFiscale, int modulo, const QString& segno);
    void ScrivoRecordZ() override;
    void ScrivoGenerico_Posizionale(const QString& N_Quadro) override;
    QString CodiceFiscale;
};

class TEL : public TProvaMotore {
protected:
    void SetUp() override;
    void TearDown() override;

    // A row of table 201; campi adds or replaces columns.
    void Intermediario(const QString& cf, const QString& tipo, const QString& cognome, const QString& nome,
                       const QMap<QString, QString>& campi = {});
    // A supplier-type-10 entity made the active intermediary.
    void IntermediarioAttivo();
    QString Risultato() const { return m_cartella.filePath(QStringLiteral("IVA25.TEL")); }
    QString FileRecord() const { return m_cartella.filePath(QStringLiteral("FIL.TEL")); }
    std::unique_ptr<TScrittoreProva> Scrittore(TargetTelematico target = TELEMATICO);
    // Reads the result back; fails the test when the reader finds it irregular.
    TLettoreTelematico Leggi();
    QStringList Messaggi() const;
};
