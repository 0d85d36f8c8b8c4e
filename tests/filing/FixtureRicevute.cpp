/*
 * Builds receipt files byte by byte and sets up the database rows and program settings that the
 * receipt cases start from. A case composes records with TTestataProva::Record and DettaglioProva,
 * stores them with Scrivi, adds rows with RigaRegistro and Frontespizio, and afterwards reads the
 * tables back through Valore and its shortcuts. SetUp builds on TEL's database and temporary
 * folder, so it must run after the base one. The registry file name and the receipt counters live
 * outside the fixture, which is why TearDown deals with them before the base teardown.
 */
#include "FixtureRicevute.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBTabelle.h"
#include "filing/LibRicevute.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibUtils.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QDir>
#include <QFile>

QByteArray RecordRicevuta(int lunghezza, const std::vector<std::pair<int, QByteArray>>& campi) {
    QByteArray r(lunghezza, ' ');
    // Positions count from 1 and the array from 0, so position 18 overwrites byte 17. As many
    // blanks are replaced as the text has bytes, so the record keeps its length as long as each
    // text ends inside it.
    for (const auto& [posizione, testo] : campi)
        r.replace(posizione - 1, testo.size(), testo);
    return r;
}

QByteArray TTestataProva::Record() const {
    // The default protocol has 17 characters and fills 1-17, right up to the outcome at 18; a
    // longer one would be overwritten there. The date takes 39-46 and the time follows at 47.
    return RecordRicevuta(LUNGHEZZA_RICEVUTA, {{1, Protocollo},
                                               {18, QByteArray(1, Esito)},
                                               {28, Sigla},
                                               {39, Data},
                                               {47, Ora},
                                               {53, DataRicevuta},
                                               {524, NomeFile}});
}

QByteArray DettaglioProva(const QByteArray& codiceFiscale, char esito, const QByteArray& progressivo,
                          const QByteArray& protocollo, const QByteArray& nome) {
    // Protocol and outcome stand where the header has them, but column 39 holds the codice fiscale
    // here and a date in the header.
    return RecordRicevuta(
        LUNGHEZZA_RICEVUTA,
        {{1, protocollo}, {18, QByteArray(1, esito)}, {39, codiceFiscale}, {247, nome}, {553, progressivo}});
}

void Ricevute::SetUp() {
    TEL::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function; without this check the tables
    // would be created with no database behind them.
    if (HasFatalFailure()) return;
    for (const int id : {3, 496, 202})
        ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, true})) << id;
    // Set after TEL::SetUp, which calls AzzeraPrgConf and would undo it.
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.SiglaTel = QStringLiteral("IVA25");
    // The same id as the cache table created above, which RigheCache counts.
    PrgConf.AppInfo.ResRicevute = 202;
    PrgConf.AppInfo.UserName = QStringLiteral("utente prova");
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    PrgConf.Dirs.Configs.Configs = Cartella(QStringLiteral("configurazione"));
    PrgConf.Dirs.Telematici = Cartella(QStringLiteral("file controllati"));
    // Read before the next line replaces it; TearDown puts it back for the cases that follow.
    m_registroPrecedente = GetFileRegistro();
    SetFileRegistro(m_cartella.filePath(QStringLiteral("registro.ini")));
    // Also the default intermediary of RigaRegistro, so rows added without naming one belong to
    // the active intermediary.
    IntermediarioAttivoCF = QStringLiteral("01234567890");
    AzzeraContatoriRicevute();
}

void Ricevute::TearDown() {
    SetFileRegistro(m_registroPrecedente);
    AzzeraContatoriRicevute();
    TEL::TearDown();
}

QString Ricevute::Cartella(const QString& nome) const {
    const QString c = m_cartella.filePath(nome);
    // Makes missing parents too, and succeeds if the folder is already there, so the same name can
    // be asked for again.
    QDir().mkpath(c);
    return c + u'/';
}

void Ricevute::Scrivi(const QString& percorso, const QByteArray& dati) {
    QDir().mkpath(QFileInfo(percorso).path());
    QFile f(percorso);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << percorso.toStdString();
    ASSERT_EQ(f.write(dati), dati.size());
}

void Ricevute::RigaRegistro(const QString& sigla, int progressivo, const QString& nomeFile,
                            const QString& intermediario, const QString& dtinvio) {
    // Names and values pair up by position, so a column added to one list needs its value at the
    // same place in the other.
    ASSERT_TRUE(
        InsertValoreCampo(GetNomeTabellaRes(496, 0),
                          {"key1", "key2", "nomefile", "intermed", "dtcreazion", "stcontroll", "dtinvio"},
                          {sigla, progressivo, nomeFile, intermediario, QStringLiteral("10/03/2025"),
                           QStringLiteral("CONTROLLATO"), dtinvio}));
}

void Ricevute::Frontespizio(const QString& codiceFiscale) {
    ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(3, 0), {"key1", "cognome"},
                                  {codiceFiscale, QStringLiteral("COGNOME ") + codiceFiscale}));
}

QString Ricevute::Valore(const QString& tabella, const QString& colonna, const QString& condizione,
                         const QVariantList& valori) {
    // Stays in place when no row matches, which tells a missing row from a null or empty column,
    // read as an empty string.
    QString v = QStringLiteral("<nessuna riga>");
    UniDB->LeggiRighePreparate(QStringLiteral("select ") + colonna + QStringLiteral(" from ") + tabella +
                                   QStringLiteral(" where ") + condizione,
                               valori, [&](const QVariantList& r) {
                                   // The first row is enough: returning false asks for no more.
                                   v = r.value(0).toString();
                                   return false;
                               });
    return v;
}

QString Ricevute::Key99(const QString& codiceFiscale) {
    return Valore(GetNomeTabellaRes(3, 0), QStringLiteral("key99"), QStringLiteral("key1 = ?"),
                  {codiceFiscale});
}

QString Ricevute::Registro(const QString& nomeFile, const QString& colonna) {
    return Valore(GetNomeTabellaRes(496, 0), colonna, QStringLiteral("nomefile = ?"), {nomeFile});
}

int Ricevute::RigheCache() {
    // count(*) gives one row even on an empty table, so an empty cache reads as 0 and not as the
    // marker. The condition 1 = 1 only fills the where clause that Valore puts in each query.
    return Valore(GetNomeTabellaRes(202, 0), QStringLiteral("count(*)"), QStringLiteral("1 = 1"), {}).toInt();
}
