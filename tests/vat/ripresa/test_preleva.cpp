// "Preleva Ricevute" of the common menu over a real data database (SQLite
// file and the run's PostgreSQL server): receipts written by the test into
// an archive folder tree are read, every accepted one again at each run, and
// the protocols go into the front page's key99 and the register; damaged
// files are skipped without a write; the transmission program refusing the
// stored credentials still leaves the archive read.

#include "../FixtureIva.h"

#include "database/LibDB.h"
#include "filing/LibCorrivoSuite.h"
#include "filing/LibRicevute.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibUtils.h"
#include "support/PiattaformaFinta.h"
#include "taxpayers/LibRegistroTelematici.h"
#include "vat/ComandiProtocollo.h"
#include "vat/IvaServizi.h"

#include <QDir>
#include <QFile>

namespace {

// SetUp gives each of these three taxpayers a front page row, so an empty key99 in a test means
// that no protocol was written, not that the row is absent.
const QString ROSSI = QStringLiteral("RSSMRA80A01H501U");
const QString VERDI = QStringLiteral("VRDGNN70C03L219K");
const QString BIANCHI = QStringLiteral("BNCLCU75D04F205X");

// Builds one fixed-length record of blanks and lays each text over it. Positions count from 1, so
// {18, "P"} lands at index 17. As many bytes are replaced as the text has, which keeps the length
// only while the text ends inside the record; a longer one would stretch it and shift every record
// that follows in the file.
QByteArray Record(int lunghezza, const std::vector<std::pair<int, QByteArray>>& campi) {
    QByteArray r(lunghezza, ' ');
    for (const auto& [posizione, testo] : campi)
        r.replace(posizione - 1, testo.size(), testo);
    return r;
}

// The header of a 2502-byte receipt: the year is the first four digits of
// the sending date.
QByteArray Testata(const QByteArray& sigla, char esito = 'P', const QByteArray& data = "20250312",
                   const QByteArray& nomeFile = "1203_0001_IVA25.tel") {
    // Positions 39 and 47 supply the end of the protocol text: "20250312" and "1030" come out as
    // "12/03/2025-10:30". The supply code at 28 helps decide whether the file is taken, and the
    // name at 524 finds the register row.
    return Record(LUNGHEZZA_RICEVUTA, {{1, "25031212345678901"},
                                       {18, QByteArray(1, esito)},
                                       {28, sigla},
                                       {39, data},
                                       {47, "1030"},
                                       {53, "20250314"},
                                       {524, nomeFile}});
}

// One taxpayer's line, placed after the header with the same length and the same protocol at
// position 1. The progressive starts at 33 and the tax code at 39, so a progressive of more than
// six characters would be partly overwritten by the code, which is laid down later.
QByteArray Dettaglio(const QByteArray& cf, char esito, const QByteArray& progressivo) {
    return Record(LUNGHEZZA_RICEVUTA,
                  {{1, "25031212345678901"}, {18, QByteArray(1, esito)}, {33, progressivo}, {39, cf}});
}

// The fake transmission program refuses every credential.
class TCorrivoCheRifiuta : public TAutomazioneTrasmissioneFinta {
public:
    TEsitoServizio Inizializza(const QString& localPath, const QString& utente,
                               const QString& password) override {
        // The base call comes first so that the attempt still shows up in Chiamate, which the test
        // reads; only the result is replaced by a refusal.
        TAutomazioneTrasmissioneFinta::Inizializza(localPath, utente, password);
        return TEsitoServizio{false, QStringLiteral("Credenziali non valide"), 1};
    }
    // The download is refused as well, so a protocol found afterwards can only come from the
    // receipts already lying in the archive folder.
    TEsitoServizio ScaricaRicevute(const QString& i, const QString& d, const QString& l, const QDate& dal,
                                   const QDate& al) override {
        TAutomazioneTrasmissioneFinta::ScaricaRicevute(i, d, l, dal, al);
        return TEsitoServizio{false, QStringLiteral("Non connesso"), 2};
    }
};

// Each test gets its own tables, settings and registry file. The helpers write receipts and
// register rows, and read back single columns to see what the import stored.
class Preleva : public IvaProva {
protected:
    void SetUp() override {
        // An ASSERT that fails inside a called function leaves only that function; the wrapper
        // makes SetUp stop too, instead of going on without tables.
        ASSERT_NO_FATAL_FAILURE(IvaProva::SetUp());
        ASSERT_NO_FATAL_FAILURE(
            CreaArchiviIva({{ROSSI, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
                            {VERDI, QStringLiteral("VERDI"), QStringLiteral("GIANNI")},
                            {BIANCHI, QStringLiteral("BIANCHI"), QStringLiteral("LUCA")}}));
        // 496 is the register of transmitted files, which RigaRegistro fills and Registro reads;
        // the front page is table 3.
        ASSERT_NO_FATAL_FAILURE(CreaTabelle({496}));
        PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
        // The supply code steers both the choice of receipts and the record layout. Two tests
        // change this global, so it has to be set again before each test.
        PrgConf.AppInfo.SiglaTel = QStringLiteral("IVA25");
        PrgConf.Dirs.Configs.Configs = Cartella(QStringLiteral("configurazione"));
        // The current path must be read before it is replaced, since TearDown puts it back.
        // Meanwhile registry values go to a file in the test's own folder.
        m_registroPrecedente = GetFileRegistro();
        SetFileRegistro(m_cartella.filePath(QStringLiteral("registro.ini")));
        // RigaRegistro stores this tax code in each row, and the download call is expected to
        // carry the same one.
        IntermediarioAttivoCF = QStringLiteral("01234567890");
    }
    void TearDown() override {
        // Both values are global and outlive the fixture, so they are put back here or the next
        // test would start with them.
        SetFileRegistro(m_registroPrecedente);
        IntermediarioAttivoCF.clear();
        IvaProva::TearDown();
    }
    // Creates the folder, parents included, and returns its path with a closing slash, so callers
    // append a file name or a subfolder directly.
    QString Cartella(const QString& nome) const {
        const QString c = m_cartella.filePath(nome);
        QDir().mkpath(c);
        return c + u'/';
    }
    static void Scrivi(const QString& percorso, const QByteArray& dati) {
        // The parent folders are made here, so a test can name a nested file such as
        // "intermediario/a/ric.REL" without preparing the tree.
        QDir().mkpath(QFileInfo(percorso).path());
        QFile f(percorso);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A short write would leave a truncated receipt, which the import refuses for a reason the
        // test did not intend.
        ASSERT_EQ(f.write(dati), dati.size());
    }
    // Adds a transmitted file to the register, the row that a receipt naming the same file later
    // updates. The counter gives each row of a test its own key2; without dtinvio the file counts
    // as not yet known to be sent.
    void RigaRegistro(const QString& nomeFile, const QString& dtinvio = QString()) {
        UniDB->EseguiDiretto(
            QStringLiteral("insert into ") + GetNomeTabellaRes(496, 0) +
                QStringLiteral(" (key1, key2, nomefile, intermed, dtinvio) values (?, ?, ?, ?, ?)"),
            {QStringLiteral("IVA"), ++m_progressivo, nomeFile, IntermediarioAttivoCF, dtinvio});
    }
    // Reads one column of the row found by one key. Table and column names cannot be bound as SQL
    // parameters and are put into the text, so they must come from the test itself; the value
    // searched for is bound.
    QString Valore(const QString& tabella, const QString& colonna, const QString& chiave,
                   const QString& valore) {
        // The starting text stays only if no row is found. A null column reads as an empty string,
        // so a comparison with QString() accepts null and empty but not a missing row.
        QString v = QStringLiteral("<nessuna riga>");
        UniDB->LeggiRighePreparate(
            QStringLiteral("select %1 from %2 where %3 = ?").arg(colonna, tabella, chiave), {valore},
            [&](const QVariantList& r) {
                v = r.value(0).toString();
                return false;
            });
        return v;
    }
    QString Key99(const QString& cf) {
        return Valore(GetNomeTabellaRes(3, 0), QStringLiteral("key99"), "key1", cf);
    }
    QString Registro(const QString& nomeFile, const QString& colonna) {
        return Valore(GetNomeTabellaRes(496, 0), colonna, QStringLiteral("nomefile"), nomeFile);
    }
    // The archive of the transmission program, installed in the test's folder.
    QString Archivio() {
        const QString installazione = Cartella(QStringLiteral("Corrivo"));
        // The import finds the archive through this registry value, so the path must be stored
        // before PrelevaRicevute runs. EXPECT is used because ASSERT cannot stand in a function
        // that returns a value.
        EXPECT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, QStringLiteral("\\SOFTWARE\\AutoSetupInfo\\TESSARO"),
                                   QStringLiteral("programpath"), installazione));
        return Cartella(QStringLiteral("Corrivo/archivi/tesarc-1/2025"));
    }

    QString m_registroPrecedente;
    // Starts again from 0 for each test, because GoogleTest builds a new fixture object every
    // time.
    int m_progressivo = 0;
};
// Runs every TEST_P below once per engine, so the SQL and the column types are tried on both.
INSTANTIATE_TEST_SUITE_P(Motori, Preleva, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// Protocol, progressive, two blanks, then date and time taken from the header; this is the text
// for an accepted detail under a supply code that adds no word before "DEL:".
const QString PROTOCOLLO_ROSSI = QStringLiteral("25031212345678901 - 000001  DEL: 12/03/2025-10:30");

// The files vary one condition at a time: outcome, supply code, year, extension and folder depth.
// The first receipt lies two folders down and ends in "REL", so the search must descend and ignore
// the case of the extension.
TEST_P(Preleva, LeggeLArchivioConLeSottocartelleEOgniVoltaRiscrive) {
    RigaRegistro(QStringLiteral("1203_0001_IVA25.tel"));
    const QString archivio = Cartella(QStringLiteral("archivio"));
    // Accepted, this year: one return accepted, one discarded ("Q", skipped).
    Scrivi(archivio + QStringLiteral("intermediario/a/ric.REL"),
           Testata("IVA25") + Dettaglio(ROSSI.toLatin1(), 'R', "000001") +
               Dettaglio(VERDI.toLatin1(), 'Q', "000002"));
    // The F24 supply of the year before is taken too, and written into the front page.
    Scrivi(archivio + QStringLiteral("f24.rel"), Testata("I24A0", 'P', "20240615", "0615_0001_F24.tel") +
                                                     Dettaglio(BIANCHI.toLatin1(), 'R', "000007"));
    // Not taken: rejected, another supply, another year, not a receipt.
    Scrivi(archivio + QStringLiteral("respinta.rel"),
           Testata("IVA25", 'Z') + Dettaglio(VERDI.toLatin1(), 'R', "1"));
    // This file and the other refused ones name VERDI with an accepted detail. If any of them were
    // taken, VERDI's key99 would be filled, so a single check covers them all.
    Scrivi(archivio + QStringLiteral("altra.rel"), Testata("RPF25") + Dettaglio(VERDI.toLatin1(), 'R', "1"));
    Scrivi(archivio + QStringLiteral("vecchia.rel"),
           Testata("IVA25", 'P', "20240312") + Dettaglio(VERDI.toLatin1(), 'R', "1"));
    Scrivi(archivio + QStringLiteral("ric.txt"), Testata("IVA25") + Dettaglio(VERDI.toLatin1(), 'R', "1"));

    ScansionaArchivioRicevute(archivio);
    EXPECT_EQ(Key99(ROSSI), PROTOCOLLO_ROSSI);
    EXPECT_EQ(Key99(VERDI), QString());
    // The 2024 date appears in the text, so the row was written from the F24 receipt although the
    // running program's code is IVA25.
    EXPECT_EQ(Key99(BIANCHI), QStringLiteral("25031212345678901 - 000007  DEL: 15/06/2024-10:30"));
    // The register row is found by the file name in the receipt's header, not by the name of the
    // receipt file, which is "ric.REL".
    EXPECT_EQ(Registro(QStringLiteral("1203_0001_IVA25.tel"), QStringLiteral("stato")), STATO_FILE_ACCOLTO);
    EXPECT_EQ(Registro(QStringLiteral("1203_0001_IVA25.tel"), QStringLiteral("protocollo")),
              QStringLiteral("25031212345678901"));

    // No cache: a second run writes the same texts into the same rows.
    UniDB->EseguiDiretto(QStringLiteral("update ") + GetNomeTabellaRes(3, 0) +
                             QStringLiteral(" set key99 = ?"),
                         {QStringLiteral("cancellato")});
    // Both rows now hold "cancellato". ROSSI must get the full text back, while VERDI must keep
    // the marker, which shows that a skipped detail does not even blank the column.
    ScansionaArchivioRicevute(archivio);
    EXPECT_EQ(Key99(ROSSI), PROTOCOLLO_ROSSI);
    EXPECT_EQ(Key99(VERDI), QStringLiteral("cancellato"));
}

// Each damaged file contains a good detail or a good tax code for ROSSI, so writing anything
// before the whole file has been checked would show in ROSSI's key99.
TEST_P(Preleva, FileDifettosiSaltatiSenzaScrivereNulla) {
    const QString archivio = Cartella(QStringLiteral("archivio"));
    struct TCaso {
        const char* Nome;
        QByteArray Dati;
    };
    // The second file should be 2502 + 2502 = 5004 bytes; cut at 3000 it keeps a whole header and
    // only 498 bytes of the detail. In the third the 17 positions of the protocol hold a quote and
    // letters instead of digits, while the tax code is good.
    const TCaso casi[] = {
        // The second detail carries a quote where the tax code goes: the
        // whole file is refused, the first detail included.
        {"apice.rel", Testata("IVA25") + Dettaglio(ROSSI.toLatin1(), 'R', "000001") +
                          Dettaglio("RSSMRA80A01' OR 1", 'R', "000002")},
        {"tronca.rel", (Testata("IVA25") + Dettaglio(ROSSI.toLatin1(), 'R', "000001")).left(3000)},
        {"protocollo.rel",
         Testata("IVA25") +
             Record(LUNGHEZZA_RICEVUTA,
                    {{1, "2503121'; drop --"}, {18, "R"}, {33, "000001"}, {39, ROSSI.toLatin1()}})},
    };
    for (const TCaso& c : casi)
        Scrivi(archivio + QString::fromLatin1(c.Nome), c.Dati);
    // A sound file beside them is still read.
    Scrivi(archivio + QStringLiteral("buona.rel"),
           Testata("IVA25") + Dettaglio(VERDI.toLatin1(), 'R', "000003"));

    ScansionaArchivioRicevute(archivio);
    EXPECT_EQ(Key99(ROSSI), QString());
    EXPECT_EQ(Key99(VERDI), QStringLiteral("25031212345678901 - 000003  DEL: 12/03/2025-10:30"));
    // The table must still exist, since one protocol field carried SQL text.
    EXPECT_TRUE(UniDB->EsisteTabella(GetNomeTabellaRes(3, 0), false));
    // Each refused file must be reported to the user once, and the good one not at all: three
    // files, three messages.
    int segnalati = 0;
    for (const auto& r : Ui().Richieste)
        if (r.Richiesta.Testo.contains(QStringLiteral("Ricevuta non importata"))) ++segnalati;
    EXPECT_EQ(segnalati, 3);
}

TEST_P(Preleva, CredenzialiRifiutateMaLArchivioVieneLetto) {
    // The fake has to be in place before PrelevaRicevute asks for the service, and must stay alive
    // while its list of calls is read.
    TServizioFinto<TAutomazioneTrasmissione, TCorrivoCheRifiuta> corrivo;
    // The credentials are stored, not passed: PrelevaRicevute reads them back and hands them to
    // Inizializza, where the test looks for "mario, sbagliata".
    ASSERT_TRUE(StoreParametriDatabase(QStringLiteral("mario"), QStringLiteral("sbagliata")));
    RigaRegistro(QStringLiteral("1203_0001_IVA25.tel"), QStringLiteral("12/03/2025"));
    RigaRegistro(QStringLiteral("1303_0002_IVA25.tel")); // not yet known as sent
    Scrivi(Archivio() + QStringLiteral("intermediario/ric.rel"),
           Testata("IVA25") + Dettaglio(ROSSI.toLatin1(), 'R', "000001"));

    // Runs the whole command: connection, sending dates, download, then the archive. A refusal at
    // one step must not stop the following ones.
    PrelevaRicevute();
    const QStringList& chiamate = corrivo.Finto().Chiamate;
    // The size is asserted before the list is indexed. The text after it prints the calls that
    // were really made.
    ASSERT_EQ(chiamate.size(), 4) << chiamate.join(u'\n').toStdString();
    EXPECT_TRUE(chiamate[0].startsWith(QStringLiteral("Crea(")));
    EXPECT_TRUE(chiamate[1].startsWith(QStringLiteral("Inizializza(")));
    EXPECT_TRUE(chiamate[1].contains(QStringLiteral("mario, sbagliata")));
    // Only the file without a sending date is asked about. Names go out without ".tel", each
    // closed by a semicolon.
    EXPECT_EQ(chiamate[2], QStringLiteral("DateInvioForniture(1303_0002_IVA25;)"));
    // Only the file with a known date is downloaded, and since it is the only one, 12/03/2025 is
    // both the first and the last day of the period.
    EXPECT_EQ(chiamate[3],
              QStringLiteral("ScaricaRicevute(01234567890, Iva, 1203_0001_IVA25;, 2025-03-12, 2025-03-12)"));
    EXPECT_EQ(Key99(ROSSI), PROTOCOLLO_ROSSI);
    EXPECT_EQ(Registro(QStringLiteral("1203_0001_IVA25.tel"), QStringLiteral("stato")), STATO_FILE_ACCOLTO);
}

TEST_P(Preleva, ComandoDelMenuComuneRaggiungeLaRoutine) {
    // The slot is filled by the build: the command never says "not available".
    EXPECT_TRUE(bool(ServiziIva.PrelevaRicevute));
    EXPECT_TRUE(bool(ServiziIva.ConnettiCorrivoSuite));
    EXPECT_TRUE(bool(ServiziIva.ElencoAnagraficheInserite));
}

// Same as Record, but with the shorter length that some supply codes use for the header and the
// details alike.
QByteArray Breve(const std::vector<std::pair<int, QByteArray>>& campi) {
    return Record(LUNGHEZZA_RICEVUTA_BREVE, campi);
}

// The running program's supply code decides the layout of the header, the
// register write and the prefix of the protocol text.
TEST_P(Preleva, LayoutSecondoLaSiglaDelProgramma) {
    RigaRegistro(QStringLiteral("1203_0001_IRI12.tel"));
    RigaRegistro(QStringLiteral("1203_0001_NSP.tel"));
    const QByteArray p = "25031212345678901";
    const QByteArray rossi = ROSSI.toLatin1();
    const QByteArray verdi = VERDI.toLatin1();
    // One supply code with its receipt and the values expected afterwards; an empty Verdi means
    // that her row must stay blank.
    struct TCaso {
        const char* Sigla;
        QByteArray Dati;
        QString Rossi;
        QString Verdi;
        QString NomeFile; // the register row written, if any
        QString DataRicevuta;
    };
    // IRI12 takes the time from 55 and also writes the discarded detail, as RESPINTA. NSP00 takes
    // the time from 510 and the register's date from 490, skips the discarded detail, and its
    // header name ending in ".rel" must find the ".tel" row. BIG00 has no time, so its text stops
    // at the dash.
    const TCaso casi[] = {
        {"IRI12",
         Breve({{1, p},
                {18, "P"},
                {28, "IRI12"},
                {47, "20250312"},
                {55, "1030"},
                {69, "1203_0001_IRI12.tel"}}) +
             Breve({{1, p}, {18, "R"}, {33, "000001"}, {39, rossi}}) +
             Breve({{1, p}, {18, "Q"}, {33, "000002"}, {39, verdi}}),
         QStringLiteral("25031212345678901 - 000001 PROTOCOLLO  DEL: 12/03/2025-10:30"),
         QStringLiteral("25031212345678901 - 000002 RESPINTA DEL: 12/03/2025-10:30"),
         QStringLiteral("1203_0001_IRI12.tel"), QStringLiteral("12/03/2025")},
        {"NSP00",
         Breve({{1, p},
                {18, "P"},
                {28, "NSP00"},
                {47, "20250312"},
                {69, "1203_0001_NSP.rel"},
                {490, "14/03/2025"},
                {510, "10:45"}}) +
             Breve({{1, p}, {18, "R"}, {33, "000001"}, {39, rossi}}) +
             Breve({{1, p}, {18, "Q"}, {33, "000002"}, {39, verdi}}),
         QStringLiteral("25031212345678901 - 000001  DEL: 12/03/2025-10:45"), QString(),
         QStringLiteral("1203_0001_NSP.tel"), QStringLiteral("14/03/2025")},
        {"BIG00",
         Breve({{1, p}, {18, "P"}, {28, "BIG00"}, {47, "20250312"}}) +
             Breve({{1, p}, {18, "R"}, {33, "000001"}, {39, rossi}}),
         QStringLiteral("25031212345678901 - 000001  DEL: 12/03/2025-"), QString(), QString(), QString()},
    };
    const QString cartella = Cartella(QStringLiteral("ricevute"));
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Sigla);
        // Without this, texts from the case before would remain: IRI12 writes VERDI's row, and
        // NSP00 then expects it empty.
        UniDB->EseguiDiretto(QStringLiteral("update ") + GetNomeTabellaRes(3, 0) +
                             QStringLiteral(" set key99 = ''"));
        PrgConf.AppInfo.SiglaTel = QString::fromLatin1(c.Sigla);
        const QString file = cartella + QString::fromLatin1(c.Sigla) + QStringLiteral(".rel");
        Scrivi(file, c.Dati);
        // The file is handed over directly, without the folder scan, so the result is that of this
        // one receipt.
        EXPECT_TRUE(AcquisisciRicevuta(file));
        EXPECT_EQ(Key99(ROSSI), c.Rossi);
        EXPECT_EQ(Key99(VERDI), c.Verdi);
        // BIG00 names no file, so there is no register row to look at.
        if (!c.NomeFile.isEmpty()) {
            EXPECT_EQ(Registro(c.NomeFile, QStringLiteral("stato")), STATO_FILE_ACCOLTO);
            EXPECT_EQ(Registro(c.NomeFile, QStringLiteral("dtricevuta")), c.DataRicevuta);
            EXPECT_EQ(Registro(c.NomeFile, QStringLiteral("protocollo")), QString::fromLatin1(p));
        }
    }
}

// The F24 program writes each payment's protocol into its row of the
// payments table, found by code, date and amount; a detail without a
// charge is written too, one without a payment date is not.
TEST_P(Preleva, F24ScrittoPerCodiceDataEImporto) {
    // The payments table as the F24 program defines it, beside this program's.
    ASSERT_NO_FATAL_FAILURE(CaricaDefinizioniConModuli());
    QFile inf(m_definizioni.filePath(QStringLiteral("IVA-2025.INF")));
    {
        // Append keeps the definitions already in the file; the leading line break makes sure that
        // [85] starts on a line of its own.
        ASSERT_TRUE(inf.open(QIODevice::Append));
        inf.write("\r\n[85]\r\nFileRes=f24-pagamenti-prova.res\r\n");
        inf.close();
        // This file is closed when the block ends, which puts its content on disk before the
        // definitions are loaded below.
        QFile res(m_definizioni.filePath(QStringLiteral("f24-pagamenti-prova.res")));
        ASSERT_TRUE(res.open(QIODevice::WriteOnly));
        res.write("[globale]\r\nFileDBF=f24_pagamenti_prova\r\nTitolo=Deleghe\r\n\r\n"
                  "[key1]\r\nPosizione=1\r\nTipoCampo=A\r\nLenCampo=16\r\n\r\n"
                  "[key2]\r\nPosizione=2\r\nTipoCampo=N\r\nLenCampo=3\r\n\r\n"
                  "[mese]\r\nPosizione=3\r\nTipoCampo=D\r\n\r\n"
                  "[saldofinal]\r\nPosizione=4\r\nTipoCampo=N\r\nLenCampo=15\r\n\r\n"
                  "[key99]\r\nPosizione=5\r\nTipoCampo=A\r\nLenCampo=60\r\n\r\n"
                  "[newstatus]\r\nPosizione=6\r\nTipoCampo=A\r\nLenCampo=5\r\n\r\n"
                  "[ultmoddate]\r\nPosizione=7\r\nTipoCampo=A\r\nLenCampo=12\r\n\r\n"
                  "[username]\r\nPosizione=8\r\nTipoCampo=A\r\nLenCampo=30\r\n");
    }
    // The list in memory does not know table 85. It is emptied, the source is pointed at the
    // test's folder and the list is read again; only then can CreaTabelle find the new definition.
    LiberaResInfoList();
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(m_definizioni.path()));
    TMessaggiRes messaggi;
    ASSERT_TRUE(CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi));
    ASSERT_NO_FATAL_FAILURE(CreaTabelle({85}));
    const QString f24 = GetNomeTabellaRes(85, 0);
    const QString inserisci = QStringLiteral("insert into ") + f24 +
                              QStringLiteral(" (key1, key2, mese, saldofinal) values (?, ?, ?, ?)");
    // This is the only row of ROSSI that agrees with the receipt in both date and amount. The next
    // two differ in one of them each, so a match on less than all three values would show.
    UniDB->EseguiDiretto(inserisci, {ROSSI, 1, QDate(2025, 4, 16), 1234.56});
    UniDB->EseguiDiretto(inserisci, {ROSSI, 2, QDate(2025, 4, 16), 99.0});    // another amount
    UniDB->EseguiDiretto(inserisci, {ROSSI, 3, QDate(2025, 5, 16), 1234.56}); // another date
    UniDB->EseguiDiretto(inserisci, {VERDI, 1, QDate(2025, 4, 16), 10.0});

    // Has to be set before the scan: with I24A0 the records are read at the short length, and the
    // protocol goes to table 85.
    PrgConf.AppInfo.SiglaTel = QStringLiteral("I24A0");
    const QByteArray p = "25041612345678901";
    const QString archivio = Cartella(QStringLiteral("archivio"));
    // The first detail must become 16 April 2025 and 1234.56 although it is written "16-04-2025"
    // and "1.234,56"; the second has slashes in the date. The third has the amount of ROSSI's row
    // 2, so that row would be the one filled if the missing date were ignored.
    Scrivi(archivio + QStringLiteral("f24.rel"),
           Breve({{1, p}, {18, "P"}, {28, "I24A0"}, {47, "20250416"}}) +
               Breve({{1, p},
                      {18, "R"},
                      {33, "000001"},
                      {39, ROSSI.toLatin1()},
                      {669, "16-04-2025"},
                      {748, "1.234,56"},
                      {909, "ADDEBITATO"}}) +
               // No charge recorded: still written.
               Breve({{1, p},
                      {18, "R"},
                      {33, "000002"},
                      {39, VERDI.toLatin1()},
                      {669, "16/04/2025"},
                      {748, "10,00"}}) +
               // No payment date: not written.
               Breve({{1, p}, {18, "R"}, {33, "000003"}, {39, ROSSI.toLatin1()}, {748, "99,00"}}));
    ScansionaArchivioRicevute(archivio);

    // Valore searches by one column only; here a taxpayer has several payments, so the row number
    // is needed too.
    auto key99 = [&](const QString& cf, int riga) {
        QString v;
        UniDB->LeggiRighePreparate(QStringLiteral("select key99 from ") + f24 +
                                       QStringLiteral(" where key1 = ? and key2 = ?"),
                                   {cf, riga}, [&](const QVariantList& r) {
                                       v = r.value(0).toString();
                                       return false;
                                   });
        return v;
    };
    // The text ends with a dash because this header carries no time.
    EXPECT_EQ(key99(ROSSI, 1), QStringLiteral("25041612345678901 - 000001 PROTOCOLLO  DEL: 16/04/2025-"));
    EXPECT_EQ(key99(ROSSI, 2), QString());
    EXPECT_EQ(key99(ROSSI, 3), QString());
    EXPECT_EQ(key99(VERDI, 1), QStringLiteral("25041612345678901 - 000002 PROTOCOLLO  DEL: 16/04/2025-"));
    // Nothing went to the front page.
    EXPECT_EQ(Key99(ROSSI), QString());
}

// Needs no database, so it stands outside the fixture and runs once.
TEST(LunghezzaPrelievo, SecondoLaSiglaDelProgramma) {
    for (const char* breve : {"I24A0", "NSP00", "BIG00", "IRI12"})
        EXPECT_EQ(LunghezzaRecordPrelievo(QString::fromLatin1(breve)), LUNGHEZZA_RICEVUTA_BREVE) << breve;
    // F24A0 is long although I24A0 is short, so the whole code counts, not the "24A0" they share;
    // an empty code gets the long length as well.
    for (const char* lunga : {"IVA25", "F24A0", ""})
        EXPECT_EQ(LunghezzaRecordPrelievo(QString::fromLatin1(lunga)), LUNGHEZZA_RICEVUTA) << lunga;
}

} // namespace
