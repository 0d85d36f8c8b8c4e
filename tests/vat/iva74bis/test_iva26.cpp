// Model IVA 26 over a real database: the list items placed module by module
// (five rows of table 16 reach module 2, three rows of table 17 too), record B
// with its module counts, the file read back by the independent reader, the
// partita IVA that is only zeros, the missing front page, the command with no
// intermediary stored, and the print that puts the verified-return setting
// back whatever happens.

#include "FixtureModelli.h"
#include "support/AssociazioniProva.h"

#include "pdf/SupportoPdf.h"

#include "database/LibDB.h"
#include "database/LibDBSistema.h"
#include "filing/CreaTelematicoFornitura.h"
#include "filing/pdf/LibFastPDF.h"
#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "support/FinestreProva.h"
#include "taxpayers/LibRegistroTelematici.h"
#include "vat/iva26/Iva26.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <map>

namespace {

const QString CF = QStringLiteral("01234567897");

// The partita IVA of the i-th controlled company (1 to 5), check digit included.
QString Controllata(int i) {
    static const char* const pi[] = {"10000000017", "10000000025", "10000000033", "10000000041",
                                     "10000000058"};
    return QString::fromLatin1(pi[i - 1]);
}

class Iva26Prova : public ModelliProva {
protected:
    void SetUp() override {
        ModelliProva::SetUp();
        if (HasFatalFailure()) return;
        Dichiarante(CF);
        Inserisci(0, {{"key1", CF}, {"part_iva", CF}, {"cogn_rag_s", "CAPOGRUPPO SPA"}});
        Inserisci(500, {{"key1", CF}, {"cod_nat_gi", "3"}});
        for (int i = 1; i <= 5; ++i) {
            const QString pi = Controllata(i);
            Inserisci(0, {{"key1", pi},
                          {"part_iva", pi},
                          {"cogn_rag_s", QStringLiteral("CONTROLLATA %1 SRL").arg(i)}});
            Inserisci(500, {{"key1", pi}, {"cod_nat_gi", "4"}});
        }
    }
    void Frontespizio() {
        Inserisci(18, {{"key1", CF}, {"tipo", "A"}, {"firma", "X"}, {"codcarica", "1"}, {"forzatura", ""}});
    }
    void Liste(int righe16, int righe17) {
        Inserisci(15, {{"key1", CF}, {"key2", 1}, {"data", "01/01/2025"}, {"partiva", CF}, {"codice1", "1"}});
        for (int i = 1; i <= righe16; ++i)
            Inserisci(16, {{"key1", CF},
                           {"key2", i},
                           {"data", "01/01/2025"},
                           {"partiva", Controllata(i)},
                           {"partivactr", CF},
                           {"codice", "2"},
                           {"casella", "X"}});
        for (int i = 1; i <= righe17; ++i)
            Inserisci(17, {{"key1", CF},
                           {"key2", i},
                           {"data", "01/02/2025"},
                           {"partiva", Controllata(i)},
                           {"partivactr", CF},
                           {"casella1", "X"},
                           {"codice", "1"}});
    }
    void Genera() {
        auto w = std::make_unique<TMakeIVA_26>(Risultato(), QString(), true, TELEMATICO);
        ASSERT_TRUE(w->ScrivoRecordA(FORNITURA_IVA26, LIGHT));
        EXPECT_EQ(GeneraTelematicoIVA(*w, CF, false, false), 0);
        ASSERT_TRUE(w->Dealloca(true));
    }
    // The item codes of each module, in file order.
    static std::map<int, QStringList> CodiciPerModulo(const TLettoreTelematico& l) {
        std::map<int, QStringList> m;
        for (const TRecordLetto& r : l.Record())
            if (r.Tipo() == 'C')
                for (const TItemLetto& i : r.Item())
                    m[r.Modulo()] << i.Codice;
        return m;
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, Iva26Prova, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(Iva26Prova, CinqueControllateVannoAlModuloDue) {
    Frontespizio();
    Liste(5, 3);
    ASSERT_NO_FATAL_FAILURE(Genera());
    const TLettoreTelematico l = Leggi();
    EXPECT_EQ(RecordDelTipo(l, 'A').mid(15, 5), QByteArray("IVG10"));
    ASSERT_EQ(l.Conta('B'), 1);
    const auto moduli = CodiciPerModulo(l);
    ASSERT_EQ(moduli.size(), 2u);
    const QStringList& m1 = moduli.at(1);
    const QStringList& m2 = moduli.at(2);
    // Module 1: the controlling entity (CA row 001), four controlled
    // companies (CA rows 002 to 005) and two CB rows.
    EXPECT_TRUE(m1.contains("CA001001"));
    EXPECT_TRUE(m1.contains("CA001002"));
    EXPECT_TRUE(m1.contains("CA001003"));
    for (const char* riga : {"002", "003", "004", "005"}) {
        EXPECT_TRUE(m1.contains(QStringLiteral("CA") + QLatin1String(riga) + QStringLiteral("001"))) << riga;
        EXPECT_TRUE(m1.contains(QStringLiteral("CA") + QLatin1String(riga) + QStringLiteral("002"))) << riga;
        EXPECT_TRUE(m1.contains(QStringLiteral("CA") + QLatin1String(riga) + QStringLiteral("003"))) << riga;
        EXPECT_TRUE(m1.contains(QStringLiteral("CA") + QLatin1String(riga) + QStringLiteral("004"))) << riga;
        EXPECT_TRUE(m1.contains(QStringLiteral("CA") + QLatin1String(riga) + QStringLiteral("009"))) << riga;
    }
    EXPECT_TRUE(m1.contains("CB001001"));
    EXPECT_TRUE(m1.contains("CB002001"));
    // Module 2: the fifth controlled company as CA row 002, the third CB row
    // as CB row 001, nothing else.
    EXPECT_TRUE(m2.contains("CA002001"));
    EXPECT_TRUE(m2.contains("CA002002"));
    EXPECT_FALSE(m2.contains("CA001001"));
    EXPECT_FALSE(m2.contains("CA003001"));
    EXPECT_TRUE(m2.contains("CB001001"));
    EXPECT_FALSE(m2.contains("CB002001"));
    // Each module's items in code order.
    for (const auto& [modulo, codici] : moduli) {
        QStringList ordinati = codici;
        ordinati.sort();
        EXPECT_EQ(codici, ordinati) << modulo;
    }

    // The items of the fifth company: its partita IVA, name and legal nature.
    std::map<QString, QString> quinta;
    for (const TRecordLetto& r : l.Record())
        if (r.Tipo() == 'C' && r.Modulo() == 2)
            for (const TItemLetto& i : r.Item())
                // A longer value goes on in further items of the same code,
                // each beginning with "+".
                quinta[i.Codice] += quinta.count(i.Codice) && i.Valore.startsWith(u'+')
                                        ? i.Valore.mid(1).trimmed()
                                        : i.Valore.trimmed();
    EXPECT_EQ(quinta["CA002002"], Controllata(5));
    EXPECT_EQ(quinta["CA002003"], QStringLiteral("CONTROLLATA 5 SRL"));
    EXPECT_EQ(quinta["CA002004"], QStringLiteral("04"));

    // Record B: the communication's kind, the year, the taxpayer, the counts
    // of CA and CB modules.
    const QByteArray b = RecordDelTipo(l, 'B');
    EXPECT_EQ(b.mid(1, 16), QByteArray("01234567897     "));
    EXPECT_EQ(b.mid(89, 1), QByteArray("0"));
    EXPECT_EQ(b.mid(90, 2), QByteArray("10"));
    EXPECT_EQ(b.mid(92, 4), QByteArray("2025"));
    EXPECT_EQ(b.mid(96, 11), QByteArray("01234567897"));
    EXPECT_TRUE(b.mid(107, 60).startsWith("CAPOGRUPPO SPA"));
    EXPECT_EQ(b.mid(167, 2), QByteArray("03"));
    EXPECT_EQ(b.mid(248, 2), QByteArray("01"));
    EXPECT_EQ(b.mid(461, 2), QByteArray("02"));
    EXPECT_EQ(b.mid(463, 2), QByteArray("02"));
    EXPECT_EQ(b.mid(465, 1), QByteArray("1"));

    // Record Z counts what the file holds.
    const QByteArray z = RecordDelTipo(l, 'Z');
    EXPECT_EQ(z.mid(15, 9), QByteArray("000000001"));
    EXPECT_EQ(z.mid(24, 9).toInt(), l.Conta('C'));
}

TEST_P(Iva26Prova, ContiDeiModuliNelRecordB) {
    struct TCaso {
        int Righe15, Righe16, Righe17;
        const char* CA;
        const char* CB;
    };
    for (const TCaso& c : {TCaso{1, 0, 0, "01", "00"}, TCaso{1, 4, 2, "01", "01"}, TCaso{1, 5, 3, "02", "02"},
                           TCaso{1, 9, 5, "03", "03"}, TCaso{3, 4, 1, "03", "01"}}) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.Righe15).arg(c.Righe16).arg(c.Righe17).toStdString());
        EXPECT_EQ(QByteArray::number(ModuliCA(c.Righe15, c.Righe16)).rightJustified(2, '0'),
                  QByteArray(c.CA));
        EXPECT_EQ(QByteArray::number(ModuliCB(c.Righe17)).rightJustified(2, '0'), QByteArray(c.CB));
    }
}

TEST_P(Iva26Prova, PartitaIvaDiZeriNonScriveLItem) {
    Frontespizio();
    Inserisci(15, {{"key1", CF}, {"key2", 1}, {"data", "01/01/2025"}, {"partiva", "00000000000"}});
    Inserisci(16, {{"key1", CF}, {"key2", 1}, {"data", "01/01/2025"}, {"partiva", "99999999990"}});
    ASSERT_NO_FATAL_FAILURE(Genera());
    const auto moduli = CodiciPerModulo(Leggi());
    ASSERT_EQ(moduli.count(1), 1u);
    const QStringList& m1 = moduli.at(1);
    EXPECT_TRUE(m1.contains("CA001001"));
    EXPECT_FALSE(m1.contains("CA001002"));
    // A partita IVA the registry does not know: the item itself, no name.
    EXPECT_TRUE(m1.contains("CA002002"));
    EXPECT_FALSE(m1.contains("CA002003"));
    EXPECT_FALSE(m1.contains("CA002004"));
}

TEST_P(Iva26Prova, CercaPartitaIva) {
    EXPECT_EQ(CercaPartitaIvaAU(Controllata(2), false), QStringLiteral("CONTROLLATA 2 SRL"));
    EXPECT_EQ(CercaPartitaIvaAU(Controllata(2), true), QStringLiteral("4"));
    EXPECT_EQ(CercaPartitaIvaAU(QStringLiteral("99999999990"), false), QString());
    EXPECT_EQ(CercaPartitaIvaAU(QStringLiteral("1000000000"), false), QString());
    // A code is a bound value, never part of the statement.
    EXPECT_EQ(CercaPartitaIvaAU(QStringLiteral("1' or '1'='1"), false), QString());
}

// A company's card filed under its partita IVA with the column left empty
// is found by its code; a card whose column holds another partita IVA is not
// that code's company.
TEST_P(Iva26Prova, CercaPartitaIvaNelCodiceDellaScheda) {
    Inserisci(0, {{"key1", "10000000066"}, {"cogn_rag_s", "SOLO CODICE SRL"}});
    Inserisci(500, {{"key1", "10000000066"}, {"cod_nat_gi", "5"}});
    Inserisci(0, {{"key1", "10000000074"}, {"part_iva", "10000000082"}, {"cogn_rag_s", "ALTRA PIVA SRL"}});
    const struct {
        const char* Codice;
        bool Natura;
        const char* Atteso;
    } casi[] = {
        {"10000000066", false, "SOLO CODICE SRL"},
        {"10000000066", true, "5"},
        {"10000000082", false, "ALTRA PIVA SRL"},
        {"10000000074", false, ""},
        // The taxpayer of the return, whose column holds its own code.
        {"01234567897", false, "CAPOGRUPPO SPA"},
    };
    for (const auto& c : casi)
        EXPECT_EQ(CercaPartitaIvaAU(QString::fromLatin1(c.Codice), c.Natura).toStdString(), c.Atteso)
            << c.Codice << (c.Natura ? " natura" : "");
    // Nobody was told of a missing card.
    EXPECT_TRUE(Messaggi().isEmpty()) << Messaggi().join(u'\n').toStdString();
}

TEST_P(Iva26Prova, SenzaFrontespizioNessunFile) {
    Liste(1, 0);
    createlematicoiva_26();
    // What is missing, and where the user fills it in.
    const QString detto = Messaggi().join(u'\n');
    EXPECT_TRUE(detto.contains(MSG_FRONTESPIZIO_IVA26_MANCANTE)) << detto.toStdString();
    EXPECT_TRUE(detto.contains(QStringLiteral("Compilazione › Avanzate › IVA/26 › Frontespizio")))
        << detto.toStdString();
}

TEST_P(Iva26Prova, SenzaIntermediariAvvisaEApreLArchivio) {
    Frontespizio();
    Liste(1, 0);
    // A new installation: no intermediary stored, none active.
    ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("delete from ") + GetNomeTabellaRes(201, 0),
                                 QStringLiteral("test"), true));
    IntermediarioAttivoCF.clear();
    PrgConf.Dirs.TelematiciTemp = PrgConf.Dirs.Temp + QStringLiteral("non controllati/");
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.TelematiciTemp));
    size_t avvisiAllaComparsa = 0;
    const auto archivio = QuandoMostrata(QStringLiteral("MaskForm"), [&](QWidget* w) {
        for (const QString& m : Messaggi())
            if (m.contains(MSG_NESSUN_INTERMEDIARIO)) ++avvisiAllaComparsa;
        // The user leaves the archive without saving an intermediary.
        w->close();
    });
    createlematicoiva_26();
    EXPECT_EQ(archivio->Mostrate, 1);
    EXPECT_EQ(avvisiAllaComparsa, 1u) << Messaggi().join(u'\n').toStdString();
    // Without an intermediary no name is asked and no file is made.
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Input), 0u);
    EXPECT_TRUE(QDir(PrgConf.Dirs.TelematiciTemp).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(IntermediarioAttivoCF.isEmpty());
}

TEST_P(Iva26Prova, StampaFallitaRimetteLaGestioneVerificata) {
    Frontespizio();
    Liste(1, 1);
    PrgConf.GestioneVerificata = true;
    // A temporary folder that does not exist: the writer cannot even start.
    PrgConf.Dirs.Temp = m_cartella.filePath(QStringLiteral("manca/"));
    StampaModelloIva26();
    EXPECT_TRUE(PrgConf.GestioneVerificata);
    EXPECT_FALSE(Messaggi().isEmpty());
}

TEST_P(Iva26Prova, StampaSenzaPagineRimetteLaGestioneVerificata) {
    Frontespizio();
    Liste(5, 0);
    PrgConf.GestioneVerificata = true;
    StampaModelloIva26();
    EXPECT_TRUE(PrgConf.GestioneVerificata);
    EXPECT_TRUE(Messaggi().join(u'\n').contains(QStringLiteral("Modello IVA 26")))
        << Messaggi().join(u'\n').toStdString();
    // The print's data were written all the same: two modules of records C.
    EXPECT_TRUE(QFileInfo::exists(PrgConf.Dirs.Temp + CF + QStringLiteral(".B")));
}

// The pages the program ships, stored in the file table as the drop folder
// stores them: the front page from record B, then one page of the CA and CB
// lists per module, each value in the box its position file gives.
TEST_P(Iva26Prova, StampaLePagineSpedite) {
    Frontespizio();
    Liste(5, 3);
    const QString cartella = QStringLiteral(IVA_DEFINIZIONI_DIR "/");
    for (const char* n : {"IVA-2015-26-p1.DPD", "IVA-2015-26-p1.ini", "IVA-2015-26-p1.pdf",
                          "iva-2015-26-ca.DPD", "IVA-2015-26-p2.ini", "IVA-2015-26-p2.pdf"}) {
        const QString nome = QString::fromLatin1(n);
        QFile f(cartella + nome);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << n;
        ASSERT_TRUE(CreaFileTabella(GetNomeFileTabella(nome)));
        ASSERT_TRUE(AggiornaFileTabella(GetNomeFileTabella(nome), nome, f.readAll(), "20250101000000"));
    }
    PrgConf.Dirs.Documenti = m_cartella.filePath(QStringLiteral("documenti/"));
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Documenti));
    OpenPrnPDFHook = [](const QString&) {};
    StampaModelloIva26();
    OpenPrnPDFHook = nullptr;
    const QStringList pdf = QDir(PrgConf.Dirs.Documenti).entryList({QStringLiteral("*.PDF")}, QDir::Files);
    ASSERT_EQ(pdf.size(), 1) << Messaggi().join(u'\n').toStdString();
    const QString documento = PrgConf.Dirs.Documenti + pdf.first();
    EXPECT_EQ(ControlloQpdf(documento), QString());
    const QStringList pagine = TestoPagine(documento);
    ASSERT_EQ(pagine.size(), 3) << Messaggi().join(u'\n').toStdString();
    EXPECT_TRUE(pagine[0].trimmed().startsWith("Modello IVA 26 - Frontespizio"));
    EXPECT_TRUE(pagine[1].trimmed().startsWith("Modello IVA 26 - Sezioni CA e CB"));
    EXPECT_TRUE(pagine[2].trimmed().startsWith("Modello IVA 26 - Sezioni CA e CB"));

    const auto nelBox = [&](int pagina, const QString& modello, const QString& campo) {
        QFile f(cartella + modello + QStringLiteral(".ini"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const TBoxPdf b = LeggiPosizioniPdf(Cp1252::AnsiToString(f.readAll())).front().value(campo.toLower());
        return TestoNelRiquadro(BoxTesto(documento, pagina), QRectF(b.X, b.Y, b.Larghezza, b.Altezza));
    };
    EXPECT_EQ(nelBox(0, "IVA-2015-26-p1", "CF"), CF);
    EXPECT_EQ(nelBox(0, "IVA-2015-26-p1", "DENOMINAZIONE"), "CAPOGRUPPO SPA");
    EXPECT_EQ(nelBox(0, "IVA-2015-26-p1", "ESERCIZIO"), "X");
    EXPECT_EQ(nelBox(0, "IVA-2015-26-p1", "MODULICA"), "2");
    // Module 1: the controlling entity and four controlled companies; module
    // 2: the fifth, as the first controlled row of its page.
    EXPECT_EQ(nelBox(1, "IVA-2015-26-p2", "CA001002"), CF);
    EXPECT_EQ(nelBox(1, "IVA-2015-26-p2", "CA002002"), Controllata(1));
    EXPECT_EQ(nelBox(1, "IVA-2015-26-p2", "CA005003"), "CONTROLLATA 4 SRL");
    EXPECT_EQ(nelBox(1, "IVA-2015-26-p2", "CA002001"), "01/01/2025");
    EXPECT_EQ(nelBox(2, "IVA-2015-26-p2", "CA002002"), Controllata(5));
    EXPECT_EQ(nelBox(2, "IVA-2015-26-p2", "CA003002"), "");
    EXPECT_EQ(nelBox(2, "IVA-2015-26-p2", "CB001002"), Controllata(3));
}

// A partita IVA or codice fiscale the registry's check refuses (here a wrong
// check digit) never reaches the filing file: the run stops and says which
// one and where.
TEST_P(Iva26Prova, CodiceErratoNonVaNelTelematico) {
    struct TCaso {
        int IdRes;
        const char* Colonna;
        const char* Dove;
    };
    for (const TCaso& c :
         {TCaso{16, "partiva", "rigo CA2, colonna 2"}, TCaso{17, "partivactr", "rigo CB1, colonna 5"},
          TCaso{18, "cfinterm", "intermediario"}, TCaso{18, "cfsocdich", "società dichiarante"}}) {
        SCOPED_TRACE(c.Colonna);
        for (const int id : {15, 16, 17, 18})
            ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("delete from ") + GetNomeTabellaRes(id, 0),
                                         QStringLiteral("test"), true));
        Frontespizio();
        Liste(1, 1);
        UniDB->EseguiDiretto(QStringLiteral("update ") + GetNomeTabellaRes(c.IdRes, 0) +
                                 QStringLiteral(" set ") + QString::fromLatin1(c.Colonna) +
                                 QStringLiteral(" = '12345678901'"),
                             {});
        const QString file = m_cartella.filePath(QString::fromLatin1(c.Colonna) + QStringLiteral(".TEL"));
        const qsizetype prima = Messaggi().size();
        {
            auto w = std::make_unique<TMakeIVA_26>(file, QString(), true, TELEMATICO);
            ASSERT_TRUE(w->ScrivoRecordA(FORNITURA_IVA26, LIGHT));
            EXPECT_THROW(GeneraTelematicoIVA(*w, CF, false, false), EAbort);
            EXPECT_TRUE(w->Fallito());
        }
        EXPECT_FALSE(QFileInfo::exists(file));
        const QString testo = Messaggi().mid(prima).join(u'\n');
        EXPECT_TRUE(testo.contains(QStringLiteral("12345678901"))) << testo.toStdString();
        EXPECT_TRUE(testo.contains(QString::fromUtf8(c.Dove))) << testo.toStdString();
        EXPECT_TRUE(testo.contains(QStringLiteral("non è stato creato"))) << testo.toStdString();
    }
    // The same rows with valid codes go through.
    for (const int id : {15, 16, 17, 18})
        ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("delete from ") + GetNomeTabellaRes(id, 0),
                                     QStringLiteral("test"), true));
    Frontespizio();
    Liste(1, 1);
    UniDB->EseguiDiretto(QStringLiteral("update ") + GetNomeTabellaRes(18, 0) +
                             QStringLiteral(" set cfinterm = ?, cfsocdich = ?"),
                         {QStringLiteral("RSSMRA80A01H501U"), CF});
    ASSERT_NO_FATAL_FAILURE(Genera());
    EXPECT_EQ(Leggi().Conta('B'), 1);
}

// The print shows the PDF with the desktop's default program; without one
// the message says where the file was saved.
TEST_P(Iva26Prova, StampaMostraIlPdfColProgrammaPredefinito) {
    Frontespizio();
    Liste(1, 1);
    const QString cartella = QStringLiteral(IVA_DEFINIZIONI_DIR "/");
    for (const char* n : {"IVA-2015-26-p1.DPD", "IVA-2015-26-p1.ini", "IVA-2015-26-p1.pdf",
                          "iva-2015-26-ca.DPD", "IVA-2015-26-p2.ini", "IVA-2015-26-p2.pdf"}) {
        const QString nome = QString::fromLatin1(n);
        QFile f(cartella + nome);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << n;
        ASSERT_TRUE(CreaFileTabella(GetNomeFileTabella(nome)));
        ASSERT_TRUE(AggiornaFileTabella(GetNomeFileTabella(nome), nome, f.readAll(), "20250101000000"));
    }
    for (const bool conProgramma : {true, false}) {
        SCOPED_TRACE(conProgramma);
        PrgConf.Dirs.Documenti =
            m_cartella.filePath(conProgramma ? QStringLiteral("con/") : QStringLiteral("senza/"));
        ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Documenti));
        const qsizetype prima = Messaggi().size();
        // The desktop's program for PDF files, found as every document's is,
        // makes a copy of what it is given to open; or there is none.
        const QString copia = m_cartella.filePath(QStringLiteral("aperto.pdf"));
        QFile::remove(copia);
        QList<QPair<QString, QString>> tipi;
        if (conProgramma)
            tipi.append({QStringLiteral("application/pdf"), QStringLiteral("/bin/cp %f ") + copia});
        TAssociazioniProva desktop(m_cartella.filePath(conProgramma ? QStringLiteral("desktop-con")
                                                                    : QStringLiteral("desktop-senza")),
                                   tipi);
        StampaModelloIva26();
        const QStringList pdf =
            QDir(PrgConf.Dirs.Documenti).entryList({QStringLiteral("*.PDF")}, QDir::Files);
        ASSERT_EQ(pdf.size(), 1) << Messaggi().join(u'\n').toStdString();
        const QString documento = PrgConf.Dirs.Documenti + pdf.first();
        EXPECT_TRUE(TestoPagine(documento).join(u'\n').contains(QStringLiteral("CAPOGRUPPO SPA")));
        const QString testo = Messaggi().mid(prima).join(u'\n');
        EXPECT_FALSE(testo.contains(QStringLiteral("Acrobat"))) << testo.toStdString();
        if (conProgramma) {
            QElapsedTimer attesa;
            attesa.start();
            while (QFileInfo(copia).size() < QFileInfo(documento).size() && attesa.elapsed() < 20000)
                QThread::msleep(20);
            EXPECT_EQ(QFileInfo(copia).size(), QFileInfo(documento).size()) << "il PDF non è stato aperto";
            EXPECT_FALSE(testo.contains(QStringLiteral("Il file è in:"))) << testo.toStdString();
        } else {
            EXPECT_TRUE(testo.contains(QStringLiteral("Il file è in:"))) << testo.toStdString();
            EXPECT_TRUE(testo.contains(QFileInfo(documento).absoluteFilePath())) << testo.toStdString();
        }
    }
}

} // namespace
