// The start-up run over the exchange folder on both engines: names, verified
// returns, other programs' files, files that cannot be imported, claims left
// behind, the program's start-up slot, and two workstations at once.

#include "FixtureRipresa.h"
#include "RecordProva.h"

#include "database/LibDB.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "imports/KRipresaTelematico.h"
#include "support/DatabaseProva.h"
#include "taxpayers/LibCreaCodFisc.h"
#include "vat/IvaHandleEvent.h"
#include "vat/IvaServizi.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <chrono>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sorted by key1, the BNC code comes first, then NRE, then CF_ROSSI: the order in which the
// expected rows are listed.
const QString CF_BIANCHI = QStringLiteral("BNCLRA75B41F205I");
const QString CF_NERI = QStringLiteral("NRELCU70A01L219I");

// Builds the smallest return used here: one record B and one detail record with a single item. The
// activity code ends up in va002001 of table 90, so a different code in each file shows which file
// a stored row came from. The first name is NOME for everyone.
std::vector<QByteArray> Dichiarazione(const QString& cf, const QString& cognome, const QString& attivita) {
    return {RecordBIva(cf, cognome, QStringLiteral("NOME")),
            RecordD(cf, 1, {{QStringLiteral("VA002001"), attivita}})};
}

// Lists plain files in name order, without subfolders, so the folder of the files set aside does
// not show up in the checks of the exchange folder.
QStringList FileCartella(const QString& cartella) {
    return QDir(cartella).entryList(QDir::Files, QDir::Name);
}

} // namespace

class RipresaCartella : public RipresaTel {};

// Puts five files in the folder: two are to be stored, a verified return and a damaged file are to
// be set aside, and a file with another extension is to stay. The table checks further down show
// that the refused files left no row.
TEST_P(RipresaCartella, ImportaCancellaEMetteDaParte) {
    // A verified return: its file is left out whole and moved aside.
    Frontespizio(CF_NERI, {{"key3", 1}, {"cognome", "NERI"}, {"nome", "LUCA"}, {"key20", "X"}});
    ScriviFileRecord(QStringLiteral("AZ_") + CF_ROSSI + QStringLiteral(".IVA"),
                     Dichiarazione(CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("471100")));
    // A name without "_" is the codice fiscale itself.
    ScriviFileRecord(CF_BIANCHI + QStringLiteral(".IVA"),
                     Dichiarazione(CF_BIANCHI, QStringLiteral("BIANCHI"), QStringLiteral("620100")));
    ScriviFileRecord(QStringLiteral("AZ_") + CF_NERI + QStringLiteral(".IVA"),
                     Dichiarazione(CF_NERI, QStringLiteral("NERI"), QStringLiteral("999999")));
    // Another program's file is left alone.
    ScriviFileRecord(QStringLiteral("AZ_") + CF_VERDI + QStringLiteral(".UPF"),
                     Dichiarazione(CF_VERDI, QStringLiteral("VERDI"), QStringLiteral("111111")));
    // A file of the wrong length is moved aside.
    std::vector<QByteArray> rotto =
        Dichiarazione(CF_VERDI, QStringLiteral("VERDI"), QStringLiteral("111111"));
    // One byte more makes 3801, which is not a multiple of 1900.
    rotto.push_back("X");
    ScriviFileRecord(QStringLiteral("AZ_") + CF_VERDI + QStringLiteral(".IVA"), rotto);

    QStringList importati;
    ImportazioneFromContabilitaGenerica(&importati);

    // The order in which the folder is worked through is not part of the rule, so the names are
    // sorted before comparing.
    importati.sort();
    EXPECT_EQ(importati, (QStringList{QStringLiteral("AZ_") + CF_ROSSI + QStringLiteral(".IVA"),
                                      CF_BIANCHI + QStringLiteral(".IVA")}));
    EXPECT_EQ(FileCartella(Cartella()),
              QStringList{QStringLiteral("AZ_") + CF_VERDI + QStringLiteral(".UPF")});
    const QString parte = QDir(Cartella()).filePath(CARTELLA_TELEMATICI_NON_IMPORTATI);
    EXPECT_EQ(FileCartella(parte), (QStringList{QStringLiteral("AZ_") + CF_NERI + QStringLiteral(".IVA"),
                                                QStringLiteral("AZ_") + CF_VERDI + QStringLiteral(".IVA"),
                                                LOG_TELEMATICI_NON_IMPORTATI}));
    QFile log(QDir(parte).filePath(LOG_TELEMATICI_NON_IMPORTATI));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray righeLog = log.readAll();
    EXPECT_TRUE(righeLog.contains(("AZ_" + CF_VERDI + ".IVA: ").toLatin1()));
    EXPECT_TRUE(righeLog.contains(("AZ_" + CF_NERI + ".IVA: dichiarazioni verificate").toLatin1()))
        << righeLog.toStdString();

    // There is no row for the verified taxpayer: the 999999 of the file was not stored, while the
    // front page written at the start is still in table 3 below.
    EXPECT_EQ(Righe(90, {QStringLiteral("key1"), QStringLiteral("va002001")}),
              (QStringList{CF_BIANCHI + QStringLiteral("|620100"), CF_ROSSI + QStringLiteral("|471100")}));
    EXPECT_EQ(Righe(3, {QStringLiteral("key1"), QStringLiteral("cognome")}),
              (QStringList{CF_BIANCHI + QStringLiteral("|BIANCHI"), CF_NERI + QStringLiteral("|NERI"),
                           CF_ROSSI + QStringLiteral("|ROSSI")}));
    // One wait window with the run's text, closed; the moved file listed.
    ASSERT_FALSE(m_ui->Port().StoriaAttesa.empty());
    EXPECT_EQ(m_ui->Port().FinestreAperte, 0);
    const QString avviso = MessaggiDiTipo(tmAttenzione).join(u'\n');
    EXPECT_TRUE(avviso.contains(QStringLiteral("AZ_") + CF_VERDI + QStringLiteral(".IVA")))
        << avviso.toStdString();
    EXPECT_FALSE(avviso.contains(CF_ROSSI));
    // The archive has LUCA as the first name and the file has NOME, so the name in the warning is
    // the one read from the file.
    EXPECT_TRUE(avviso.contains(CF_NERI + QStringLiteral(" NERI NOME"))) << avviso.toStdString();
}

namespace {

QString Log(const QString& cartella) {
    QFile log(QDir(cartella).filePath(
        QDir(CARTELLA_TELEMATICI_NON_IMPORTATI).filePath(LOG_TELEMATICI_NON_IMPORTATI)));
    // A log that cannot be opened gives a null string, so the checks that look for a text in it
    // simply fail.
    return log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()) : QString();
}

// Puts the records of several returns one after the other, as a file with more than one taxpayer
// holds them.
std::vector<QByteArray> Unisci(std::initializer_list<std::vector<QByteArray>> parti) {
    std::vector<QByteArray> r;
    for (const auto& p : parti)
        r.insert(r.end(), p.begin(), p.end());
    return r;
}

} // namespace

// The file's name says nothing of what it holds: each return is checked
// against the archive. A verified one stays as it is and is named, with its
// reason, to the user and in the log; a stored one the file replaces is
// named in the report.
TEST_P(RipresaCartella, OgniDichiarazioneDelFileControllataControLArchivio) {
    ScriviFileRecord(
        QStringLiteral("ZR_FORNITURA.IVA"),
        Unisci({Dichiarazione(CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("471100")),
                Dichiarazione(CF_BIANCHI, QStringLiteral("BIANCHI"), QStringLiteral("620100"))}));
    // The first run fills the archive through the import itself; the flag is then set by a direct
    // update, so that the second run finds one verified return and one that may be replaced.
    ImportazioneFromContabilitaGenerica();
    ASSERT_EQ(Righe(90, {QStringLiteral("key1"), QStringLiteral("va002001")}),
              (QStringList{CF_BIANCHI + QStringLiteral("|620100"), CF_ROSSI + QStringLiteral("|471100")}));
    UniDB->EseguiPreparata(QStringLiteral("update ") + GetNomeTabellaRes(3, 0) +
                               QStringLiteral(" set key20 = 'X' where key1 = ?"),
                           {CF_ROSSI});
    // Drops the messages of the first run, so the texts checked below belong to the second.
    m_ui->Port().Richieste.clear();

    // A second file under another name, with both returns changed.
    ScriviFileRecord(
        QStringLiteral("ZR_ALTRO.IVA"),
        Unisci({Dichiarazione(CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("471199")),
                Dichiarazione(CF_BIANCHI, QStringLiteral("BIANCHI"), QStringLiteral("620199"))}));
    QStringList importati;
    ImportazioneFromContabilitaGenerica(&importati);
    // The file counts as imported although one of its two returns was left out: 620199 is stored
    // and 471199 is not.
    EXPECT_EQ(importati, QStringList{QStringLiteral("ZR_ALTRO.IVA")});
    EXPECT_EQ(Righe(90, {QStringLiteral("key1"), QStringLiteral("va002001")}),
              (QStringList{CF_BIANCHI + QStringLiteral("|620199"), CF_ROSSI + QStringLiteral("|471100")}));
    const QString avviso = MessaggiDiTipo(tmAttenzione).join(u'\n');
    EXPECT_TRUE(avviso.contains(QStringLiteral("File: ZR_ALTRO.IVA"))) << avviso.toStdString();
    EXPECT_TRUE(
        avviso.contains(QStringLiteral("\"Dichiarazione verificata\" (sono rimaste come erano):\r\n") +
                        CF_ROSSI + QStringLiteral(" ROSSI NOME")))
        << avviso.toStdString();
    EXPECT_TRUE(avviso.contains(QStringLiteral("sostituiti con quelli del file:\r\n") + CF_BIANCHI +
                                QStringLiteral(" BIANCHI NOME")))
        << avviso.toStdString();
    EXPECT_TRUE(Log(Cartella())
                    .contains(QStringLiteral("ZR_ALTRO.IVA: dichiarazione di ") + CF_ROSSI +
                              QStringLiteral(" ROSSI NOME non importata, perché verificata")))
        << Log(Cartella()).toStdString();
    EXPECT_TRUE(FileCartella(Cartella()).isEmpty());

    // A file of the unverified return alone: the report names what it replaced.
    m_ui->Port().Richieste.clear();
    ScriviFileRecord(QStringLiteral("ZR_TERZO.IVA"),
                     Dichiarazione(CF_BIANCHI, QStringLiteral("BIANCHI"), QStringLiteral("620200")));
    ImportazioneFromContabilitaGenerica();
    // With no return left out, the report comes as information and not as a warning, so the other
    // kind of message is read here.
    const QString resoconto = MessaggiDiTipo(tmInformazione).join(u'\n');
    EXPECT_TRUE(resoconto.contains(QStringLiteral("sostituiti con quelli del file:\r\n") + CF_BIANCHI +
                                   QStringLiteral(" BIANCHI NOME")))
        << resoconto.toStdString();
    EXPECT_EQ(Righe(90, {QStringLiteral("key1"), QStringLiteral("va002001")}),
              (QStringList{CF_BIANCHI + QStringLiteral("|620200"), CF_ROSSI + QStringLiteral("|471100")}));
}

// A taxpayer twice in one file is named, in a few words, and left out; the
// other returns of the file are stored.
TEST_P(RipresaCartella, UnContribuenteDueVolteNelFileNominato) {
    std::vector<QByteArray> record;
    // The forty extra detail records belong to the first return, which then has 41. The expected
    // count is still 2, so what is counted is the returns and not their records.
    for (int i = 0; i < 40; ++i)
        record.push_back(RecordD(CF_ROSSI, 1, {{QStringLiteral("VA002001"), QStringLiteral("471100")}}));
    ScriviFileRecord(
        QStringLiteral("ZR_DOPPIO.IVA"),
        Unisci({Dichiarazione(CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("471100")), record,
                Dichiarazione(CF_BIANCHI, QStringLiteral("BIANCHI"), QStringLiteral("620100")),
                Dichiarazione(CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("471100"))}));
    QStringList importati;
    ImportazioneFromContabilitaGenerica(&importati);
    EXPECT_EQ(importati, QStringList{QStringLiteral("ZR_DOPPIO.IVA")});
    // Neither of the two returns is stored, not even the first, and the front page is missing from
    // table 3 as well.
    EXPECT_EQ(Righe(90, {QStringLiteral("key1"), QStringLiteral("va002001")}),
              QStringList{CF_BIANCHI + QStringLiteral("|620100")});
    EXPECT_EQ(Righe(3, {QStringLiteral("key1")}), QStringList{CF_BIANCHI});
    const QString avviso = MessaggiDiTipo(tmAttenzione).join(u'\n');
    EXPECT_TRUE(avviso.contains(QStringLiteral("compare più volte nel file:\r\ncodice fiscale \"") +
                                CF_ROSSI + QStringLiteral("\" ROSSI NOME: 2 volte nel file")))
        << avviso.toStdString();
    // The details must not spill into the message: neither the activity code nor a line of 200
    // characters or more may appear.
    EXPECT_FALSE(avviso.contains(QStringLiteral("471100"))) << avviso.toStdString();
    for (const QString& riga : avviso.split(QStringLiteral("\r\n")))
        EXPECT_LT(riga.size(), 200) << riga.toStdString();

    // The same taxpayer alone, twice: nothing stored, the file moved aside
    // with the taxpayer named in the log.
    ScriviFileRecord(QStringLiteral("ZR_SOLO.IVA"),
                     Unisci({Dichiarazione(CF_NERI, QStringLiteral("NERI"), QStringLiteral("471100")),
                             Dichiarazione(CF_NERI, QStringLiteral("NERI"), QStringLiteral("471100"))}));
    ImportazioneFromContabilitaGenerica();
    EXPECT_EQ(Righe(3, {QStringLiteral("key1")}), QStringList{CF_BIANCHI});
    EXPECT_TRUE(Log(Cartella())
                    .contains(QStringLiteral("ZR_SOLO.IVA: contribuenti presenti più volte nel file: "
                                             "codice fiscale \"") +
                              CF_NERI))
        << Log(Cartella()).toStdString();
}

TEST_P(RipresaCartella, CartellaVuotaNonMostraNulla) {
    ScriviFileRecord(QStringLiteral("AZ_") + CF_ROSSI + QStringLiteral(".UPF"),
                     Dichiarazione(CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("471100")));
    ImportazioneFromContabilitaGenerica();
    EXPECT_TRUE(m_ui->Port().StoriaAttesa.empty());
    EXPECT_TRUE(m_ui->Port().Richieste.empty());
    // A folder that does not exist, and none at all.
    PrgConf.Dirs.Velmarino = m_cartella.filePath(QStringLiteral("manca/"));
    ImportazioneFromContabilitaGenerica();
    PrgConf.Dirs.Velmarino.clear();
    ImportazioneFromContabilitaGenerica();
    EXPECT_TRUE(m_ui->Port().Richieste.empty());
    EXPECT_EQ(ContaRighe(3), 0);
}

TEST_P(RipresaCartella, RivendicazioneAbbandonataRipresaQuellaRecenteNo) {
    // A claimed file keeps its name and gets a workstation mark and a suffix. The two files differ
    // in their age: one is an hour old and is taken over, the other was just written and may still
    // be in use by the workstation that claimed it.
    const QString vecchia = ScriviFileRecord(
        QStringLiteral("AZ_") + CF_ROSSI + QStringLiteral(".IVA.PC1-77") + SUFFISSO_TELEMATICO_IN_CORSO,
        Dichiarazione(CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("471100")));
    const QString recente = ScriviFileRecord(
        QStringLiteral("AZ_") + CF_BIANCHI + QStringLiteral(".IVA.PC2-78") + SUFFISSO_TELEMATICO_IN_CORSO,
        Dichiarazione(CF_BIANCHI, QStringLiteral("BIANCHI"), QStringLiteral("620100")));
    {
        // setFileTime needs an open file, and the block closes it again before the import runs.
        QFile f(vecchia);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    QStringList importati;
    ImportazioneFromContabilitaGenerica(&importati);
    // The file is reported under the name it had before the claim, without the mark and the
    // suffix.
    EXPECT_EQ(importati, QStringList{QStringLiteral("AZ_") + CF_ROSSI + QStringLiteral(".IVA")});
    EXPECT_FALSE(QFileInfo::exists(vecchia));
    EXPECT_TRUE(QFileInfo::exists(recente));
    EXPECT_EQ(Righe(3, {QStringLiteral("key1")}), QStringList{CF_ROSSI});
}

TEST_P(RipresaCartella, LAvvioDelProgrammaImportaLaCartella) {
    AzzeraServiziIva();
    // After the reset the slot must be filled. The test does not call the import itself; the event
    // sent below has to lead to it.
    ASSERT_TRUE(ServiziIva.ImportazioneFromContabilitaGenerica);
    ScriviFileRecord(QStringLiteral("AZ_") + CF_ROSSI + QStringLiteral(".IVA"),
                     Dichiarazione(CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("471100")));
    // Message 13, as the framework sends it once the main window is shown.
    THandleEventParams parametri;
    HandleEventIva(MSG_BEFORE_RUN_PRG, 0, 0, parametri);
    EXPECT_TRUE(FileCartella(Cartella()).isEmpty());
    EXPECT_EQ(Righe(90, {QStringLiteral("key1"), QStringLiteral("va002001")}),
              QStringList{CF_ROSSI + QStringLiteral("|471100")});
}

// Two workstations start together over the same folder and the same data
// database: every file is imported by exactly one of them.
TEST_P(RipresaCartella, DuePostazioniImportanoOgniFileUnaVolta) {
    constexpr int FILE_PROVA = 40;
    QSet<QString> attesi;
    for (int i = 0; i < FILE_PROVA; ++i) {
        // Twelve fixed characters and the three digits from 100 to 139 make fifteen, and the
        // control character completes the sixteen. Starting from 100 keeps the length the same for
        // each taxpayer.
        const QString primi = QStringLiteral("CNTRBT80A01H%1").arg(100 + i);
        const QString cf = primi + CarattereControlloCodiceFiscale(primi);
        const QString nome = QStringLiteral("AZ_") + cf + QStringLiteral(".IVA");
        ScriviFileRecord(
            nome, Dichiarazione(cf, QStringLiteral("CONTRIBUENTE %1").arg(i), QStringLiteral("471100")));
        attesi << nome;
    }
    const QString via = m_cartella.filePath(QStringLiteral("via"));
    QProcess postazioni[2];
    for (int i = 0; i < 2; ++i) {
        // Each process gets the same connection and folder but its own computer name, POSTAZIONE2
        // or POSTAZIONE3, so that the two do not pass for one workstation.
        QStringList a = ArgomentiConnessione(m_params);
        a << QStringLiteral("computer=POSTAZIONE%1").arg(i + 2) << QStringLiteral("sigla=IVA")
          << QStringLiteral("definizioni=" IVA_DEFINIZIONI_DIR) << QStringLiteral("scambio=") + Cartella()
          << QStringLiteral("temp=") + PrgConf.Dirs.Temp << QStringLiteral("via=") + via;
        postazioni[i].start(QStringLiteral(IVA_RIPRESA_CARTELLA_HELPER), a);
        ASSERT_TRUE(postazioni[i].waitForStarted());
    }
    // Both helpers have started and wait for this file before they open their session. Creating it
    // only now lets them go together, which is what makes them compete for the files. The
    // temporary object closes the empty file at the end of the statement.
    QFile(via).open(QIODevice::WriteOnly);
    QStringList tutti;
    for (QProcess& p : postazioni) {
        ASSERT_TRUE(p.waitForFinished(180000));
        const QString uscita = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 0) << uscita.toStdString() << p.readAllStandardError().toStdString();
        // The helper prints one such line for each file it stored; the prefix with its blank is 10
        // characters long.
        for (const QString& riga : uscita.split(u'\n'))
            if (riga.startsWith(QStringLiteral("IMPORTATO "))) tutti << riga.mid(10).trimmed();
    }
    // The list and the set are both needed: a file imported twice would leave the set right but
    // make the list longer than 40.
    EXPECT_EQ(tutti.size(), FILE_PROVA);
    EXPECT_EQ(QSet<QString>(tutti.begin(), tutti.end()), attesi);
    EXPECT_TRUE(FileCartella(Cartella()).isEmpty()) << FileCartella(Cartella()).join(u' ').toStdString();
    EXPECT_EQ(ContaRighe(3), FILE_PROVA);
    EXPECT_EQ(ContaRighe(90), FILE_PROVA);
    // key3 taken once each: 1 to FILE_PROVA.
    QStringList chiavi = Righe(3, {QStringLiteral("key3")});
    // The set drops repeated numbers, so a size of 40 means that no key3 was given to two
    // taxpayers, and a maximum of 40 that the numbering did not jump ahead.
    QSet<int> numeri;
    for (const QString& k : chiavi)
        numeri << k.toInt();
    EXPECT_EQ(numeri.size(), FILE_PROVA);
    EXPECT_EQ(*std::max_element(numeri.begin(), numeri.end()), FILE_PROVA);
}

namespace {

// The peak of the process's resident memory, in kB.
qint64 PiccoMemoriaKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // VmHWM is the highest value reached so far and does not go down as memory is freed, so the
    // difference of two readings is the added peak. The line holds the label, the number and kB;
    // -1 means that there was no reading.
    for (const QByteArray& riga : f.readAll().split('\n'))
        if (riga.startsWith("VmHWM:")) return riga.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

TEST_P(RipresaCartella, UnCodiceOstileNonEntraNeEsceDallaCartella) {
    // A file of a hostile taxpayer only, and a file with a hostile taxpayer
    // beside a sound one.
    ScriviFileRecord(
        QStringLiteral("AZ_PWN.IVA"),
        Dichiarazione(QStringLiteral("../../X"), QStringLiteral("PWN"), QStringLiteral("999999")));
    // The file is named after the sound taxpayer, so the bad code can be found just by reading the
    // records.
    std::vector<QByteArray> misto =
        Dichiarazione(QStringLiteral("../SU"), QStringLiteral("SU"), QStringLiteral("888888"));
    for (const QByteArray& r : Dichiarazione(CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("471100")))
        misto.push_back(r);
    ScriviFileRecord(QStringLiteral("AZ_") + CF_ROSSI + QStringLiteral(".IVA"), misto);
    // Lists the whole test tree, hidden and special entries included, as relative paths. The list
    // taken before the import is compared with the one after it, so a file written outside its
    // place shows up wherever in the tree it landed.
    const auto tutto = [this] {
        QStringList l;
        const QDir radice(m_cartella.path());
        QDirIterator it(radice.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            l << radice.relativeFilePath(it.next());
        l.sort();
        return l;
    };
    const QStringList prima = tutto();

    QStringList importati;
    ImportazioneFromContabilitaGenerica(&importati);

    EXPECT_EQ(importati, QStringList{QStringLiteral("AZ_") + CF_ROSSI + QStringLiteral(".IVA")});
    // The sound return is stored without its neighbour, in table 90 and in table 0 as well.
    EXPECT_EQ(Righe(3, {QStringLiteral("key1")}), QStringList{CF_ROSSI});
    EXPECT_EQ(Righe(90, {QStringLiteral("key1"), QStringLiteral("va002001")}),
              QStringList{CF_ROSSI + QStringLiteral("|471100")});
    EXPECT_EQ(Righe(0, {QStringLiteral("key1")}), QStringList{CF_ROSSI});
    // The file of the hostile taxpayer only is moved aside; nothing else
    // appeared anywhere in the test's tree (the exchange folder is two
    // levels below its root, where "../../X" would point).
    const QString parte = CARTELLA_TELEMATICI_NON_IMPORTATI;
    const QString temp = QDir(m_cartella.path()).relativeFilePath(PrgConf.Dirs.Temp);
    // Just the new entries are judged: they may lie in the folder of the files set aside or in the
    // program's temporary folder.
    for (const QString& voce : tutto())
        if (!prima.contains(voce)) {
            EXPECT_TRUE(voce.startsWith(QStringLiteral("Velmarino/2025/") + parte) ||
                        voce.startsWith(temp + u'/'))
                << voce.toStdString();
        }
    EXPECT_EQ(FileCartella(Cartella()), QStringList());
    EXPECT_EQ(FileCartella(QDir(Cartella()).filePath(parte)),
              (QStringList{QStringLiteral("AZ_PWN.IVA"), LOG_TELEMATICI_NON_IMPORTATI}));
    const QString avviso = MessaggiDiTipo(tmAttenzione).join(u'\n');
    EXPECT_TRUE(avviso.contains(QLatin1String("\"../../X\""))) << avviso.toStdString();
    EXPECT_TRUE(avviso.contains(QLatin1String("\"../SU\""))) << avviso.toStdString();
    EXPECT_TRUE(avviso.contains(QLatin1String("AZ_PWN.IVA"))) << avviso.toStdString();
    EXPECT_TRUE(avviso.contains(QLatin1String("caratteri non ammessi"))) << avviso.toStdString();
}

TEST_P(RipresaCartella, FileEnormiCollegamentiECodeRifiutatiSubitoENominati) {
    // Made at run time, nothing written: a sparse file of 2 GB (a whole
    // number of records), a link to /dev/zero, a link to a sound file, a FIFO.
    const QString enorme = QDir(Cartella()).filePath(QStringLiteral("AZ_ENORME.IVA"));
    {
        QFile f(enorme);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 1130254 * 1900 = 2147482600 bytes, a whole number of records, so the length rule alone
        // would let the file through.
        ASSERT_TRUE(f.resize(qint64(1130254) * 1900)); // just over 2 GiB
    }
    // A read from /dev/zero never reaches an end, and opening a FIFO for reading normally waits
    // for a writer. The kind of file therefore has to be known before it is opened and read; a run
    // that waited on one would miss the time limit below.
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/dev/zero"), QDir(Cartella()).filePath(QStringLiteral("AZ_ZERO.IVA"))));
    // The target lies outside the exchange folder and holds a sound return, so the link is refused
    // for being a link and not for its content.
    const QString altrove =
        ScriviFileRecord(m_cartella.filePath(QStringLiteral("altrove.dat")),
                         Dichiarazione(CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("471100")));
    ASSERT_TRUE(QFile::link(altrove, QDir(Cartella()).filePath(QStringLiteral("AZ_LINK.IVA"))));
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(QDir(Cartella()).filePath(QStringLiteral("AZ_CODA.IVA"))).constData(),
                 0600),
        0);

    const qint64 piccoPrima = PiccoMemoriaKb();
    const auto inizio = std::chrono::steady_clock::now();
    QStringList importati;
    ImportazioneFromContabilitaGenerica(&importati);
    const auto durata = std::chrono::steady_clock::now() - inizio;
    const qint64 piccoDopo = PiccoMemoriaKb();

    EXPECT_LT(durata, std::chrono::seconds(2));
    // A reading of -1 would make the difference below meaningless. The limit is 64 MB, far below
    // the size of the large file, so loading that file whole would be noticed.
    ASSERT_GT(piccoPrima, 0);
    EXPECT_LT(piccoDopo - piccoPrima, 64 * 1024) << "kB in piu: " << piccoDopo - piccoPrima;
    EXPECT_TRUE(importati.isEmpty());
    EXPECT_EQ(ContaRighe(3), 0);
    // Each one moved aside, its name and reason told.
    const QDir parte(QDir(Cartella()).filePath(CARTELLA_TELEMATICI_NON_IMPORTATI));
    // QDir::System is needed for the FIFO and the link to a device, which a list of plain files
    // leaves out.
    const QStringList spostati =
        parte.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(spostati, (QStringList{QStringLiteral("AZ_CODA.IVA"), QStringLiteral("AZ_ENORME.IVA"),
                                     QStringLiteral("AZ_LINK.IVA"), QStringLiteral("AZ_ZERO.IVA"),
                                     LOG_TELEMATICI_NON_IMPORTATI}));
    const QString avviso = MessaggiDiTipo(tmAttenzione).join(u'\n');
    for (const char* nome : {"AZ_CODA.IVA", "AZ_ZERO.IVA", "AZ_LINK.IVA"})
        EXPECT_TRUE(avviso.contains(QLatin1String(nome) + QStringLiteral(": Il file ")) &&
                    avviso.contains(QStringLiteral("non è un file ordinario")))
            << nome << avviso.toStdString();
    EXPECT_TRUE(avviso.contains(QStringLiteral("AZ_ENORME.IVA: Il file ")) &&
                avviso.contains(QStringLiteral("troppo grande per un file di scambio")))
        << avviso.toStdString();
    // The file a link pointed to is untouched.
    EXPECT_TRUE(QFileInfo::exists(altrove));
    // The log names each file as it was put in the folder, never the name it
    // was claimed under.
    const QString log = Log(Cartella());
    EXPECT_TRUE(
        log.contains(QStringLiteral("AZ_CODA.IVA: Il file ") +
                     QDir::toNativeSeparators(QDir(Cartella()).filePath(QStringLiteral("AZ_CODA.IVA")))))
        << log.toStdString();
    EXPECT_FALSE(log.contains(SUFFISSO_TELEMATICO_IN_CORSO)) << log.toStdString();
    EXPECT_FALSE(avviso.contains(SUFFISSO_TELEMATICO_IN_CORSO)) << avviso.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Motori, RipresaCartella, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);
