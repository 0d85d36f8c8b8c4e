/*
 * Gives each test a database and program settings of its own in a temporary folder, and helpers to
 * fill tables, choose the taxpayer and read back the telematic file produced. Settings and session
 * are globals shared with the code under test, so SetUp resets and fills them and TearDown clears
 * them again.
 */
#include "FixtureModelli.h"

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

#include <QFile>

#include <iostream>

static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

void ModelliProva::SetUp() {
    AvviaUi();
    AzzeraPrgConf();
    ApplicazioneTerminata = false;
    ASSERT_TRUE(m_cartella.isValid());
    // The closing slash is needed because file names are appended to the folder as they are, as
    // with the copy below.
    PrgConf.Dirs.Temp = m_cartella.path() + QStringLiteral("/");
    PrgConf.Dirs.Documenti = m_cartella.path() + QStringLiteral("/");
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.SiglaTel = QStringLiteral("IVA25");
    PrgConf.AppInfo.UserName = QStringLiteral("operatore");
    PrgConf.Copyright.CodFiscProduttore = QStringLiteral("01234567890");
    PrgConf.Copyright.Indirizzo = QStringLiteral("Via Roma 1, Castelmora");

    ASSERT_NO_FATAL_FAILURE(CaricaDefinizioniInstallate());
    ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_mod")));
    for (const int id : {201, 0, 500, 14, 15, 16, 17, 18})
        ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, true})) << id;
    // The field map of the 74 bis detail records, as the program ships it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(IVA_DEFINIZIONI_DIR "/iva-2025-iva74.DEF"),
                            PrgConf.Dirs.Temp + QStringLiteral("iva-2025-iva74.DEF")));
    Inserisci(201, {{"key1", "01234567890"}, {"tipo_utent", "10"}, {"cognome", "STUDIO"}});
    IntermediarioAttivoCF = QStringLiteral("01234567890");
}

// GoogleTest calls this also when a fatal assertion stopped SetUp halfway, so it may meet a setup
// only partly done.
void ModelliProva::TearDown() {
    MostraMessaggiSeFallito(false);
    AUdati = TAUdati();
    IntermediarioAttivoCF.clear();
    ChiudiSessione();
    ChiudiDefinizioni();
    m_ui.reset();
    AzzeraPrgConf();
}

void ModelliProva::Inserisci(int idRes, const QMap<QString, QVariant>& valori) {
    // QMap gives keys and values both in ascending key order, so each value stays paired with its
    // column.
    ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(idRes, 0), valori.keys(), valori.values())) << idRes;
}

void ModelliProva::Dichiarante(const QString& codice) {
    PrgConf.CurrDich.CodFiscReale = codice;
    PrgConf.CurrDich.CodFiscEsteso = codice;
}

// EXPECT, as ASSERT cannot return from a non-void function: after a failed read the caller still
// gets the reader.
TLettoreTelematico ModelliProva::Leggi() {
    TLettoreTelematico lettore;
    EXPECT_TRUE(lettore.Leggi(Risultato())) << lettore.Errori().join(u'\n').toStdString();
    return lettore;
}

QStringList ModelliProva::Messaggi() const {
    QStringList l;
    for (const auto& r : m_ui->Port().Richieste)
        l << r.Richiesta.Testo;
    return l;
}

QByteArray RecordDelTipo(const TLettoreTelematico& l, char tipo, int n) {
    // n counts from zero and drops only on records of the type: with n = 1 over A, B, B, asking
    // for B returns the second B. Too few matches give an empty array.
    for (const TRecordLetto& r : l.Record())
        if (r.Tipo() == tipo && n-- == 0) return r.Byte;
    return {};
}
