// The start-up run over the exchange folder on both engines: names, verified
// returns, other programs' files, files that cannot be imported, claims left
// behind, the program's start-up slot, and two workstations at once.

#include "FixtureRipresa.h"
#include "RecordProva.h"

#include "framework/LibPrgConf.h"
#include "imports/KRipresaTelematico.h"
#include "support/DatabaseProva.h"
#include "vat/IvaHandleEvent.h"
#include "vat/IvaServizi.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>

namespace {

const QString CF_BIANCHI = QStringLiteral("BNCLRA75B41F205X");
const QString CF_NERI = QStringLiteral("NRELCU70A01L219Y");

std::vector<QByteArray> Dichiarazione(const QString& cf, const QString& cognome, const QString& attivita) {
    return {RecordBIva(cf, cognome, QStringLiteral("NOME")),
            RecordD(cf, 1, {{QStringLiteral("VA002001"), attivita}})};
}

QStringList FileCartella(const QString& cartella) {
    return QDir(cartella).entryList(QDir::Files, QDir::Name);
}

} // namespace

class RipresaCartella : public RipresaTel {};

TEST_P(RipresaCartella, ImportaCancellaEMetteDaParte) {
    // A verified return: its file is deleted unread.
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
    rotto.push_back("X");
    ScriviFileRecord(QStringLiteral("AZ_") + CF_VERDI + QStringLiteral(".IVA"), rotto);

    QStringList importati;
    ImportazioneFromContabilitaGenerica(&importati);

    importati.sort();
    EXPECT_EQ(importati, (QStringList{QStringLiteral("AZ_") + CF_ROSSI + QStringLiteral(".IVA"),
                                      CF_BIANCHI + QStringLiteral(".IVA")}));
    EXPECT_EQ(FileCartella(Cartella()),
              QStringList{QStringLiteral("AZ_") + CF_VERDI + QStringLiteral(".UPF")});
    const QString parte = QDir(Cartella()).filePath(CARTELLA_TELEMATICI_NON_IMPORTATI);
    EXPECT_EQ(FileCartella(parte), (QStringList{QStringLiteral("AZ_") + CF_VERDI + QStringLiteral(".IVA"),
                                                LOG_TELEMATICI_NON_IMPORTATI}));
    QFile log(QDir(parte).filePath(LOG_TELEMATICI_NON_IMPORTATI));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(("AZ_" + CF_VERDI + ".IVA: ").toLatin1()));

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
    const QString vecchia = ScriviFileRecord(
        QStringLiteral("AZ_") + CF_ROSSI + QStringLiteral(".IVA.PC1-77") + SUFFISSO_TELEMATICO_IN_CORSO,
        Dichiarazione(CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("471100")));
    const QString recente = ScriviFileRecord(
        QStringLiteral("AZ_") + CF_BIANCHI + QStringLiteral(".IVA.PC2-78") + SUFFISSO_TELEMATICO_IN_CORSO,
        Dichiarazione(CF_BIANCHI, QStringLiteral("BIANCHI"), QStringLiteral("620100")));
    {
        QFile f(vecchia);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    QStringList importati;
    ImportazioneFromContabilitaGenerica(&importati);
    EXPECT_EQ(importati, QStringList{QStringLiteral("AZ_") + CF_ROSSI + QStringLiteral(".IVA")});
    EXPECT_FALSE(QFileInfo::exists(vecchia));
    EXPECT_TRUE(QFileInfo::exists(recente));
    EXPECT_EQ(Righe(3, {QStringLiteral("key1")}), QStringList{CF_ROSSI});
}

TEST_P(RipresaCartella, LAvvioDelProgrammaImportaLaCartella) {
    AzzeraServiziIva();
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
        const QString cf = QStringLiteral("CONTRIB%1X").arg(i, 8, 10, QChar(u'0'));
        const QString nome = QStringLiteral("AZ_") + cf + QStringLiteral(".IVA");
        ScriviFileRecord(
            nome, Dichiarazione(cf, QStringLiteral("CONTRIBUENTE %1").arg(i), QStringLiteral("471100")));
        attesi << nome;
    }
    const QString via = m_cartella.filePath(QStringLiteral("via"));
    QProcess postazioni[2];
    for (int i = 0; i < 2; ++i) {
        QStringList a = ArgomentiConnessione(m_params);
        a << QStringLiteral("computer=POSTAZIONE%1").arg(i + 2) << QStringLiteral("sigla=IVA")
          << QStringLiteral("definizioni=" IVA_DEFINIZIONI_DIR) << QStringLiteral("scambio=") + Cartella()
          << QStringLiteral("temp=") + PrgConf.Dirs.Temp << QStringLiteral("via=") + via;
        postazioni[i].start(QStringLiteral(IVA_RIPRESA_CARTELLA_HELPER), a);
        ASSERT_TRUE(postazioni[i].waitForStarted());
    }
    QFile(via).open(QIODevice::WriteOnly);
    QStringList tutti;
    for (QProcess& p : postazioni) {
        ASSERT_TRUE(p.waitForFinished(180000));
        const QString uscita = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 0) << uscita.toStdString() << p.readAllStandardError().toStdString();
        for (const QString& riga : uscita.split(u'\n'))
            if (riga.startsWith(QStringLiteral("IMPORTATO "))) tutti << riga.mid(10).trimmed();
    }
    EXPECT_EQ(tutti.size(), FILE_PROVA);
    EXPECT_EQ(QSet<QString>(tutti.begin(), tutti.end()), attesi);
    EXPECT_TRUE(FileCartella(Cartella()).isEmpty()) << FileCartella(Cartella()).join(u' ').toStdString();
    EXPECT_EQ(ContaRighe(3), FILE_PROVA);
    EXPECT_EQ(ContaRighe(90), FILE_PROVA);
    // key3 taken once each: 1 to FILE_PROVA.
    QStringList chiavi = Righe(3, {QStringLiteral("key3")});
    QSet<int> numeri;
    for (const QString& k : chiavi)
        numeri << k.toInt();
    EXPECT_EQ(numeri.size(), FILE_PROVA);
    EXPECT_EQ(*std::max_element(numeri.begin(), numeri.end()), FILE_PROVA);
}

INSTANTIATE_TEST_SUITE_P(Motori, RipresaCartella, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);
