/*
 * Runs the filing writer against a fresh database and hands its output to an independent reader.
 * TScrittoreProva fills the few columns the cases look at and leaves the rest to the engine's base
 * class. TEL prepares settings, definitions, database and tables in that order, then undoes it.
 * Scrittore and Leggi share the path given by Risultato, so a case reads back the file its own
 * writer produced.
 */
#include "FixtureTelematico.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "support/ServerPostgresTest.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <iostream>

// The variable exists only for its initializer, which registers the environment during static
// initialization, ahead of RUN_ALL_TESTS.
static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

void TScrittoreProva::Emetti(char tipo, const QString& codiceFiscale, int modulo, const QString& segno) {
    // Set first, because ScrivoGenerico_Posizionale takes both the type and the codice fiscale
    // from these members.
    CodiceFiscale = codiceFiscale;
    Tipo_Record = QString(QChar::fromLatin1(tipo));
    if (tipo == 'B') {
        ScrivoRecordB();
        // Written after ScrivoRecordB so that these values are the ones left in the columns.
        ScrivoBufferA(2, 16, codiceFiscale);
        ScrivoBufferN(18, 8, QString::number(modulo));
    } else {
        PulisciBuffer();
        ScrivoGenerico_Posizionale(QString::number(modulo));
    }
    // Column 90 with 24 characters is the whole first slot: TRecordLetto::Item gives its first 8
    // as code and the other 16 as value.
    ScrivoBufferA(90, 24, segno);
    ScrivoRecordHd();
}

void TScrittoreProva::ScrivoRecordZ() {
    // The base record comes first, then the two counts go over it; ZRecordB and ZRecordD read them
    // from the same columns.
    TCreaTelematico::ScrivoRecordZ();
    ScrivoBufferN(16, 9, QString::number(TotRecordRis[0]));
    ScrivoBufferN(25, 9, QString::number(TotRecordRis[2]));
}

void TScrittoreProva::ScrivoGenerico_Posizionale(const QString& N_Quadro) {
    ScrivoBufferA(1, 1, Tipo_Record);
    ScrivoBufferA(2, 16, CodiceFiscale);
    ScrivoBufferN(18, 8, N_Quadro);
    ScrivoBufferA(26, 3, QStringLiteral("???"));
}

void TEL::SetUp() {
    AvviaUi();
    AzzeraPrgConf();
    ApplicazioneTerminata = false;
    IntermediarioAttivoCF.clear();
    ASSERT_TRUE(m_cartella.isValid());
    // Must follow AzzeraPrgConf above, which resets the settings.
    PrgConf.Dirs.Temp = m_cartella.path() + QStringLiteral("/");

    ASSERT_NO_FATAL_FAILURE(CaricaDefinizioniInstallate());
    ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_tel")));
    for (const int id : {201, 0, 500})
        ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, true})) << id;
}

void TEL::TearDown() {
    // Comes before m_ui is released, since the messages are kept by its port.
    MostraMessaggiSeFallito(false);
    AUdati = TAUdati();
    IntermediarioAttivoCF.clear();
    IntermediarioAttivoCognome.clear();
    IntermediarioAttivoNome.clear();
    IntermediarioAttivoTipo.clear();
    ChiudiSessione();
    ChiudiDefinizioni();
    m_ui.reset();
    AzzeraPrgConf();
}

void TEL::Intermediario(const QString& cf, const QString& tipo, const QString& cognome, const QString& nome,
                        const QMap<QString, QString>& campi) {
    // The four arguments are set after this copy, so they win over entries of the same name in
    // campi.
    QMap<QString, QString> c = campi;
    c[QStringLiteral("key1")] = cf;
    c[QStringLiteral("tipo_utent")] = tipo;
    c[QStringLiteral("cognome")] = cognome;
    c[QStringLiteral("nome")] = nome;
    QVariantList valori;
    // QMap iterates in key order, the same order keys() returns, so each value lines up with its
    // column.
    for (const QString& v : c)
        valori << v;
    ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(201, 0), c.keys(), valori));
}

void TEL::IntermediarioAttivo() {
    Intermediario("01234567890", "10", "STUDIO", "");
    IntermediarioAttivoCF = QStringLiteral("01234567890");
}

std::unique_ptr<TScrittoreProva> TEL::Scrittore(TargetTelematico target) {
    return std::make_unique<TScrittoreProva>(Risultato(), FileRecord(), true, target);
}

TLettoreTelematico TEL::Leggi() {
    TLettoreTelematico lettore;
    // A failed read marks the test but still returns the reader, with its errors and the records
    // it could split.
    EXPECT_TRUE(lettore.Leggi(Risultato())) << lettore.Errori().join(u'\n').toStdString();
    return lettore;
}

QStringList TEL::Messaggi() const {
    QStringList l;
    for (const auto& r : m_ui->Port().Richieste)
        l << r.Richiesta.Testo;
    return l;
}
