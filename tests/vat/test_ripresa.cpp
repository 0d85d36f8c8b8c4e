// The start-up import of the accounting program's exchange files (message
// 13): a file is deleted only once its import succeeded, a verified
// return's files are dropped unread, and a file that failed or whose name
// is no tax code is moved aside and listed to the user.

#include "FixtureIva.h"

#include "database/LibDB.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "vat/IvaControllo.h"
#include "vat/IvaServizi.h"
#include "widgets/LibMsgMemoForm.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

class Ripresa : public IvaProva {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(IvaProva::SetUp());
        ASSERT_TRUE(m_scambio.isValid());
        m_rossi = CodiceFiscale(QStringLiteral("RSSMRA80A01H501"));
        m_verificato = CodiceFiscale(QStringLiteral("VRDGNN70C03L219"));
        m_fallito = PartitaIva(QStringLiteral("0123456789"));
        ASSERT_NO_FATAL_FAILURE(
            CreaArchiviIva({{m_rossi, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
                            {m_verificato, QStringLiteral("VERDI"), QStringLiteral("GIANNI")}}));
        UniDB->EseguiDiretto(QStringLiteral("update ") + GetNomeTabellaRes(3, 0) +
                                 QStringLiteral(" set key20 = 'X' where key1 = ?"),
                             {m_verificato});
        EXPECT_EQ(Messaggio(MSG_INIT_APP), 0);
        PrgConf.Dirs.Pendrago = m_scambio.path() + u'/';
        RegistraViewMsgMemoForm();
    }
    void Scrivi(const QString& nome) {
        QFile f(m_scambio.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("dati\r\n");
    }
    QStringList File(const QString& sotto = QString()) const {
        QDir d(m_scambio.path());
        if (!sotto.isEmpty()) d.cd(sotto);
        return d.entryList(QDir::Files, QDir::Name);
    }
    void ImportazioneFinta() {
        ServiziIva.RipresaDaAscii = [this](const QString& file, int tipo) {
            m_chiamate << QFileInfo(file).fileName() + QStringLiteral(" %1").arg(tipo);
            // The file is still there while it is read.
            EXPECT_TRUE(QFileInfo::exists(file));
            return !QFileInfo(file).fileName().startsWith(m_fallito);
        };
        ServiziIva.RipresaDaAsciiPerAU = [this](const QString& file, int tipo) {
            m_chiamate << QFileInfo(file).fileName() + QStringLiteral(" %1").arg(tipo);
            return true;
        };
    }

    QTemporaryDir m_scambio;
    QString m_rossi, m_verificato, m_fallito;
    QStringList m_chiamate;
};

INSTANTIATE_TEST_SUITE_P(Motori, Ripresa, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(Ripresa, CancellaSoloDopoLImportazioneESpostaEdElencaIFallitiEINomiNonValidi) {
    for (const QString& n : {m_rossi + QStringLiteral(".IVA"), m_rossi + QStringLiteral(".aun"),
                             m_rossi + QStringLiteral(".au2"), m_verificato + QStringLiteral(".IVA"),
                             m_verificato + QStringLiteral(".aun"), m_fallito + QStringLiteral(".IVA"),
                             m_fallito + QStringLiteral(".aun"), QStringLiteral("ABC123.IVA"),
                             QStringLiteral("rssmra80a01h501x.iva"), QStringLiteral("BNCLGU75B02F205X.aun")})
        ASSERT_NO_FATAL_FAILURE(Scrivi(n));
    // A file of that name failed at an earlier start: the new one is kept beside it.
    ASSERT_TRUE(QDir(m_scambio.path()).mkdir(CARTELLA_NON_IMPORTATI));
    ASSERT_NO_FATAL_FAILURE(Scrivi(CARTELLA_NON_IMPORTATI + QStringLiteral("/ABC123.IVA")));
    ImportazioneFinta();

    QString intestazione, testo;
    const auto guardia = SuProssimaFinestraModale([&](QWidget* w) {
        if (auto* memo = qobject_cast<TMsgMemoForm*>(w)) {
            intestazione = memo->LabelHeader->text();
            testo = memo->cxMemo1->toPlainText();
        }
        w->close();
    });
    EXPECT_EQ(Messaggio(MSG_BEFORE_RUN_PRG), 0);

    // The good return and its registry files, in this order; the verified
    // return's and the invalid names' never reached the import.
    EXPECT_EQ(m_chiamate,
              (QStringList{m_fallito + QStringLiteral(".IVA 2"), m_rossi + QStringLiteral(".IVA 2"),
                           m_rossi + QStringLiteral(".aun 0"), m_rossi + QStringLiteral(".au2 500")}));
    // Left in the folder: the registry file without its return data only.
    EXPECT_EQ(File(), QStringList{QStringLiteral("BNCLGU75B02F205X.aun")});
    EXPECT_EQ(File(CARTELLA_NON_IMPORTATI),
              (QStringList{m_fallito + QStringLiteral(".IVA"), m_fallito + QStringLiteral(".aun"),
                           QStringLiteral("ABC123-1.IVA"), QStringLiteral("ABC123.IVA"),
                           QStringLiteral("rssmra80a01h501x.iva")}));
    EXPECT_EQ(intestazione, QStringLiteral("Attenzione"));
    for (const QString& n : {m_fallito + QStringLiteral(".IVA"), m_fallito + QStringLiteral(".aun"),
                             QStringLiteral("ABC123.IVA"), QStringLiteral("rssmra80a01h501x.iva")})
        EXPECT_TRUE(testo.contains(n)) << n.toStdString() << "\n" << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("non è un codice fiscale o una partita IVA validi")));
    EXPECT_TRUE(testo.contains(QStringLiteral("importazione dei dati della dichiarazione non riuscita")));
    EXPECT_FALSE(testo.contains(m_rossi)) << testo.toStdString();
    // The shared wait window was up during the import, and is closed.
    ASSERT_FALSE(Ui().StoriaAttesa.empty());
    const TStatoAttesa& attesa = Ui().StoriaAttesa.front();
    EXPECT_TRUE(attesa.Heading == QStringLiteral("...Ripresa da Contabilità in corso...") ||
                attesa.Righe[0] == QStringLiteral("...Ripresa da Contabilità in corso..."));
    EXPECT_EQ(Ui().FinestreAperte, 0);
}

TEST_P(Ripresa, SenzaImportazioneInterscambioIFileRestanoDoveSono) {
    // A build without the interchange import.
    ServiziIva.RipresaDaAscii = nullptr;
    ServiziIva.RipresaDaAsciiPerAU = nullptr;
    ASSERT_NO_FATAL_FAILURE(Scrivi(m_rossi + QStringLiteral(".IVA")));
    ASSERT_NO_FATAL_FAILURE(Scrivi(QStringLiteral("ABC123.IVA")));
    EXPECT_EQ(Messaggio(MSG_BEFORE_RUN_PRG), 0);
    EXPECT_EQ(File(), (QStringList{QStringLiteral("ABC123.IVA"), m_rossi + QStringLiteral(".IVA")}));
    EXPECT_TRUE(Messaggi().empty());
    EXPECT_TRUE(Ui().StoriaAttesa.empty());
}

TEST_P(Ripresa, SenzaCartellaDiScambioNienteDaFare) {
    ImportazioneFinta();
    PrgConf.Dirs.Pendrago.clear();
    EXPECT_EQ(Messaggio(MSG_BEFORE_RUN_PRG), 0);
    PrgConf.Dirs.Pendrago = m_scambio.path() + QStringLiteral("/assente/");
    EXPECT_EQ(Messaggio(MSG_BEFORE_RUN_PRG), 0);
    EXPECT_TRUE(m_chiamate.isEmpty());
    EXPECT_TRUE(Messaggi().empty());
}

} // namespace
