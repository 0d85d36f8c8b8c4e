#include "framework/Cp1252.h"
#include "framework/LibIniFile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/FileProva.h"
#include "support/StampaQt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace {

const QString kFixture = QStringLiteral(IVA_TEST_DATA_DIR "/fixtures/impostazioni-cp1252.ini");

} // namespace

TEST(IniFile, RiscriveIlFileByteperByte) {
    QTemporaryDir dir;
    const QString copia = dir.filePath(QStringLiteral("copia.ini"));
    ASSERT_TRUE(QFile::copy(kFixture, copia));

    TMemIniFile ini(copia);
    ASSERT_TRUE(ini.CaricaFile());
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(LeggiBytes(copia), LeggiBytes(kFixture));
}

TEST(IniFile, LettureIgnoranoMaiuscoleEValoriSonoGrezzi) {
    TMemIniFile ini(kFixture);
    ASSERT_TRUE(ini.CaricaFile());
    EXPECT_EQ(ini.ReadString(QStringLiteral("globale"), QStringLiteral("ESEGUIBACKUP"), QString()), u"1");
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("GLOBALE"), QStringLiteral("eseguibackup"), false));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Globale"), QStringLiteral("pathdesktoptelematico"), QString()),
              QStringLiteral("C:\\UniEntratel\\Archivio"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Globale"), QStringLiteral("Descrizione"), QString()),
              QStringLiteral("Società \"Rossi & Bianchi\" – città: Forlì, €"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Zeta"), QStringLiteral("chiave"), QString()),
              QStringLiteral("valore;non commento"));
    // An empty value is a value, not the default.
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("database"), QStringLiteral("vuoto")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("database"), QStringLiteral("vuoto"), QStringLiteral("def")),
              u"");
    // The first of two equal keys wins.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Database"), QStringLiteral("DOPPIA"), QString()), u"prima");
    EXPECT_EQ(ini.ReadString(QStringLiteral("Manca"), QStringLiteral("Server"), QStringLiteral("def")),
              u"def");
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Database"), QStringLiteral("Server"), 7), 7);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Database"), QStringLiteral("riga senza uguale")));
}

// A name asked for is found whatever its case and blanks at either end,
// accented letters included; blanks inside a name count.
TEST(IniFile, NomiCercatiConSpaziAgliEstremiEMaiuscoleAccentate) {
    TMemIniFile ini;
    ini.SetTesto(QStringLiteral("[Città]\r\nValore=1\r\n[prova]\r\nchiave=2\r\n"));
    struct TCaso {
        const char16_t* Sezione;
        const char16_t* Chiave;
        const char16_t* Atteso;
    };
    const TCaso casi[] = {
        {u"città", u"valore", u"1"},    {u"CITTÀ", u"VALORE", u"1"},     {u" Città ", u" valore ", u"1"},
        {u"prova", u"chiave", u"2"},    {u"\tprova", u"chiave\t", u"2"}, {u"PROVA", u"Chiave", u"2"},
        {u"pro va", u"chiave", u"def"}, {u"prova", u"chi ave", u"def"},  {u"", u"chiave", u"def"},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(QString::fromUtf16(c.Sezione).toStdString() + "/" +
                     QString::fromUtf16(c.Chiave).toStdString());
        EXPECT_EQ(ini.ReadString(QString::fromUtf16(c.Sezione), QString::fromUtf16(c.Chiave),
                                 QStringLiteral("def")),
                  QString::fromUtf16(c.Atteso));
    }
    EXPECT_TRUE(ini.SectionExists(QStringLiteral(" CITTÀ")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("citt")));
}

TEST(IniFile, OrdineMantenuto) {
    TMemIniFile ini(kFixture);
    ASSERT_TRUE(ini.CaricaFile());
    EXPECT_EQ(ini.ReadSections(),
              (QStringList{QStringLiteral("Globale"), QStringLiteral("Database"), QStringLiteral("Zeta")}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("database")),
              (QStringList{QStringLiteral("Server"), QStringLiteral("Password"), QStringLiteral("Vuoto"),
                           QStringLiteral("Doppia"), QStringLiteral("doppia")}));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("Globale")).first(), u"EseguiBackup=1");
}

TEST(IniFile, ScritturaTocceSoloLaSuaRiga) {
    TMemIniFile ini;
    ini.SetBytes(LeggiBytes(kFixture));
    ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("server"), QStringLiteral("db.studio.local"));
    const QByteArray atteso = LeggiBytes(kFixture).replace("Server=127.0.0.1", "Server=db.studio.local");
    EXPECT_EQ(ini.Bytes(), atteso);
}

TEST(IniFile, NuoveChiaviENuoveSezioni) {
    TMemIniFile ini;
    ini.SetBytes(LeggiBytes(kFixture));
    ini.WriteInteger(QStringLiteral("Globale"), QStringLiteral("GiorniBackup"), 15);
    ini.WriteBool(QStringLiteral("Nuova"), QStringLiteral("Attiva"), true);
    const QString testo = ini.Testo();
    // The new key follows the last key of its section, ahead of the blank line.
    EXPECT_TRUE(testo.contains(QStringLiteral("Forlì, €\r\nGiorniBackup=15\r\n\r\n; credenziali")));
    EXPECT_TRUE(testo.endsWith(QStringLiteral("Chiave=valore;non commento\r\n\r\n[Nuova]\r\nAttiva=1\r\n")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("globale"), QStringLiteral("giornibackup"), 0), 15);

    TMemIniFile vuoto;
    vuoto.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v"));
    vuoto.WriteString(QStringLiteral("B"), QStringLiteral("k"), QStringLiteral("w"));
    EXPECT_EQ(vuoto.Testo(), QStringLiteral("[A]\r\nk=v\r\n\r\n[B]\r\nk=w\r\n"));
}

TEST(IniFile, CancellazioneDiChiaviESezioni) {
    TMemIniFile ini;
    ini.SetBytes(LeggiBytes(kFixture));
    ini.DeleteKey(QStringLiteral("database"), QStringLiteral("PASSWORD"));
    ini.EraseSection(QStringLiteral("zeta"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Database"), QStringLiteral("Password")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Zeta")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Database"), QStringLiteral("Vuoto"), QStringLiteral("x")), u"");
    EXPECT_FALSE(ini.Testo().contains(QStringLiteral("8A3F00FF")));
}

TEST(IniFile, FileMancanteCreatoAlSalvataggio) {
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("nuovo.txt"));
    TMemIniFile ini(nome);
    ASSERT_TRUE(ini.CaricaFile());
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    ini.WriteString(QStringLiteral("Database"), QStringLiteral("Server"), QStringLiteral("città"));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(LeggiBytes(nome), QByteArray("[Database]\r\nServer=citt\xE0\r\n"));
}

// A save that would write the bytes the file already holds leaves the file
// alone (its date stays); any difference, even of the same length, is written.
TEST(IniFile, SalvataggioUgualeLasciaIlFile) {
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("impostazioni.txt"));
    const QDateTime vecchia = QDateTime::currentDateTime().addDays(-3);
    auto invecchia = [&] {
        QFile f(nome);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(vecchia, QFileDevice::FileModificationTime));
    };
    {
        TMemIniFile ini(nome);
        ini.WriteString(QStringLiteral("Globale"), QStringLiteral("Versione"), QStringLiteral("1.0.0"));
        ASSERT_TRUE(ini.UpdateFile());
    }
    invecchia();
    const QByteArray prima = LeggiBytes(nome);
    TMemIniFile ini(nome);
    ASSERT_TRUE(ini.CaricaFile());
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(QFileInfo(nome).lastModified().secsTo(vecchia), 0);
    EXPECT_EQ(LeggiBytes(nome), prima);

    ini.WriteString(QStringLiteral("Globale"), QStringLiteral("Versione"), QStringLiteral("1.0.1"));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(LeggiBytes(nome).size(), prima.size());
    EXPECT_EQ(LeggiBytes(nome), QByteArray("[Globale]\r\nVersione=1.0.1\r\n"));
    EXPECT_NE(QFileInfo(nome).lastModified().secsTo(vecchia), 0);
}

TEST(IniFile, ErroriDiScritturaSegnalati) {
    TMemIniFile ini(QStringLiteral("/cartella/che/non/esiste/file.ini"));
    ini.WriteString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c"));
    QString errore;
    EXPECT_FALSE(ini.UpdateFile(&errore));
    EXPECT_FALSE(errore.isEmpty());
}

TEST(IniFile, FineRigaLFESenzaACapoFinale) {
    TMemIniFile ini;
    ini.SetTesto(QStringLiteral("[S]\nA=1\nB=2"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("b"), QString()), u"2");
    EXPECT_EQ(ini.Testo(), QStringLiteral("[S]\r\nA=1\r\nB=2"));
}

// Short sections are searched in order and long ones through a hash: both
// must find the first of two equal keys ignoring case (accented letters too)
// and follow writes and deletions; sections repeating the same keys keep
// their values apart.
TEST(IniFile, SezioniCorteELungheTrovanoLeStesseChiavi) {
    for (const int chiavi : {1, 10, 11, 40}) {
        SCOPED_TRACE(chiavi);
        QString testo;
        for (const char* sezione : {"prima", "seconda"}) {
            testo += QStringLiteral("[%1]\r\n").arg(QLatin1String(sezione));
            for (int i = 0; i < chiavi; ++i)
                testo += QStringLiteral("Chiave%1 = %2-%1\r\n").arg(i).arg(QLatin1String(sezione));
            testo += QStringLiteral("Città=Forlì\r\nCITTÀ=doppia\r\n; commento=no\r\n");
        }
        TMemIniFile ini;
        ini.SetTesto(testo);
        const QString ultima = QStringLiteral("chiave%1").arg(chiavi - 1);
        EXPECT_EQ(ini.ReadString(QStringLiteral("SECONDA"), ultima.toUpper(), QString()),
                  QStringLiteral("seconda-%1").arg(chiavi - 1));
        EXPECT_EQ(ini.ReadString(QStringLiteral("prima"), QStringLiteral(" città "), QString()), u"Forlì");
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("prima"), QStringLiteral("; commento")));
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("prima"), QStringLiteral("chiave")));

        ini.WriteString(QStringLiteral("prima"), QStringLiteral("CHIAVE0"), QStringLiteral("nuovo"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("prima"), QStringLiteral("chiave0"), QString()), u"nuovo");
        EXPECT_EQ(ini.ReadString(QStringLiteral("seconda"), QStringLiteral("chiave0"), QString()),
                  u"seconda-0");
        EXPECT_TRUE(ini.Testo().startsWith(QStringLiteral("[prima]\r\nChiave0=nuovo\r\n")));

        ini.DeleteKey(QStringLiteral("seconda"), QStringLiteral("città"));
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("seconda"), QStringLiteral("Città")));
        EXPECT_EQ(ini.ReadString(QStringLiteral("prima"), QStringLiteral("CITTÀ"), QString()), u"Forlì");
        ini.WriteString(QStringLiteral("seconda"), QStringLiteral("Nuova"), QStringLiteral("x"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("seconda"), QStringLiteral("NUOVA"), QString()), u"x");
    }
}

// How lines are read: what a lookup finds and what comes back when the text is
// written out again (line ends as CR LF, every other character as it was).
TEST(IniFile, LetturaDelleRigheNeiCasiLimite) {
    struct TCaso {
        const char* Nome;
        const char16_t* Testo;
        const char16_t* Sezione;
        const char16_t* Chiave;
        const char16_t* Atteso; // nullptr: the key is absent
        const char16_t* Riscritto;
    };
    const TCaso casi[] = {
        {"righe vuote", u"\r\n[s]\r\n\r\n  \r\nk=1\r\n\r\n", u"s", u"k", u"1",
         u"\r\n[s]\r\n\r\n  \r\nk=1\r\n\r\n"},
        {"commento", u"[s]\r\n;k=1\r\n  ; k=2\r\nk=3\r\n", u"s", u"k", u"3", nullptr},
        {"commento non è chiave", u"[s]\r\n;k=1\r\n", u"s", u";k", nullptr, nullptr},
        {"chiave doppia", u"[s]\r\nK=prima\r\nk=seconda\r\n", u"s", u"k", u"prima", nullptr},
        {"chiave con spazi", u"[s]\r\n  la chiave  =  un valore  \r\n", u"s", u"LA CHIAVE", u"un valore",
         nullptr},
        {"uguale nel valore", u"[s]\r\nk==a=b\r\n", u"s", u"k", u"=a=b", nullptr},
        {"riga senza chiave", u"[s]\r\n=valore\r\n", u"s", u"", nullptr, nullptr},
        {"testo accentato", u"[Perché]\r\nCittà=Forlì €\r\n", u"PERCHÉ", u"CITTÀ", u"Forlì €", nullptr},
        {"solo LF", u"[s]\nk=1\n", u"s", u"k", u"1", u"[s]\r\nk=1\r\n"},
        {"solo CR", u"[s]\rk=1\r", u"s", u"k", u"1", u"[s]\r\nk=1\r\n"},
        {"fine riga mista", u"[s]\r\na=0\rk=1\n", u"s", u"k", u"1", u"[s]\r\na=0\r\nk=1\r\n"},
        {"senza a capo finale", u"[s]\r\nk=1", u"s", u"k", u"1", nullptr},
        {"valore vuoto in fondo", u"[s]\r\nk=", u"s", u"k", u"", nullptr},
        {"sezione ripetuta", u"[s]\r\na=1\r\n[t]\r\nk=0\r\n[S]\r\nk=2\r\n", u"s", u"k", u"2", nullptr},
        {"la prima delle sezioni ripetute", u"[s]\r\nk=1\r\n[s]\r\nk=2\r\n", u"s", u"k", u"1", nullptr},
        {"intestazione con spazi", u"  [ s ]  \r\nk=1\r\n", u"s", u"k", u"1", nullptr},
        {"righe prima delle sezioni", u"k=0\r\n[s]\r\nk=1\r\n", u"s", u"k", u"1", nullptr},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        const QString testo = QString::fromUtf16(c.Testo);
        // As text and through Windows-1252 bytes the same.
        TMemIniFile daTesto, daByte;
        daTesto.SetTesto(testo);
        daByte.SetBytes(Cp1252::StringToAnsi(testo));
        const QString sezione = QString::fromUtf16(c.Sezione);
        const QString chiave = QString::fromUtf16(c.Chiave);
        for (const TMemIniFile* ini : {&daTesto, &daByte}) {
            SCOPED_TRACE(ini == &daTesto ? "testo" : "byte");
            // A value read earlier is overwritten, never appended to.
            QString valore = QStringLiteral("valore di prima, più lungo");
            if (c.Atteso) {
                EXPECT_TRUE(ini->ValueExists(sezione, chiave));
                EXPECT_EQ(ini->ReadString(sezione, chiave, QStringLiteral("def")),
                          QString::fromUtf16(c.Atteso));
                ASSERT_TRUE(ini->LeggiValore(sezione, chiave, valore));
                EXPECT_EQ(valore, QString::fromUtf16(c.Atteso));
            } else {
                EXPECT_FALSE(ini->ValueExists(sezione, chiave));
                EXPECT_EQ(ini->ReadString(sezione, chiave, QStringLiteral("def")), u"def");
                EXPECT_FALSE(ini->LeggiValore(sezione, chiave, valore));
                EXPECT_EQ(valore, QStringLiteral("valore di prima, più lungo"));
            }
            EXPECT_EQ(ini->Testo(), c.Riscritto ? QString::fromUtf16(c.Riscritto) : testo);
            EXPECT_EQ(ini->Bytes(), Cp1252::StringToAnsi(ini->Testo()));
        }
    }
}

// Every byte reads as the character it stands for: in a name, a key or a
// value, and as a blank trimmed or not, bytes give what the same text gives,
// and come back as they were.
TEST(IniFile, OgniByteSiLeggeComeIlSuoCarattere) {
    for (int b = 0; b < 256; ++b) {
        if (b == '\r' || b == '\n') continue;
        SCOPED_TRACE(b);
        const char c = char(b);
        const QByteArray byte = QByteArray("[s") + c + "]\r\n" + c + "k" + c + "=" + c + "v" + c + "\r\n" +
                                c + "\r\n[" + c + "t]\r\nk=" + c + "\r\n";
        TMemIniFile daByte, daTesto;
        daByte.SetBytes(byte);
        daTesto.SetTesto(Cp1252::AnsiToString(byte));
        EXPECT_EQ(daByte.ReadSections(), daTesto.ReadSections());
        for (const QString& sezione : daTesto.ReadSections()) {
            EXPECT_EQ(daByte.ReadSectionValues(sezione), daTesto.ReadSectionValues(sezione));
            for (const QString& chiave : daTesto.ReadSection(sezione))
                EXPECT_EQ(daByte.ReadString(sezione, chiave, QStringLiteral("def")),
                          daTesto.ReadString(sezione, chiave, QStringLiteral("def")));
        }
        EXPECT_EQ(daByte.Testo(), daTesto.Testo());
        EXPECT_EQ(daByte.Bytes(), byte);
    }
}

// Text read as bytes takes characters Windows-1252 lacks: they read back as
// written, and only the bytes written out turn them into "?".
TEST(IniFile, CaratteriFuoriDaWindows1252DopoUnaLetturaDaByte) {
    TMemIniFile ini;
    ini.SetBytes(QByteArray("; nota\r\n[s]\r\nk=Forl\xEC\r\n"));
    ini.WriteString(QStringLiteral("s"), QStringLiteral("Nuova"), QStringLiteral("Łódź ✓"));
    ini.WriteString(QStringLiteral("Città"), QStringLiteral("k"), QStringLiteral("€"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("nuova"), QString()), u"Łódź ✓");
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()), u"Forlì");
    EXPECT_EQ(ini.ReadString(QStringLiteral("CITTÀ"), QStringLiteral("k"), QString()), u"€");
    EXPECT_EQ(ini.Testo(),
              QStringLiteral("; nota\r\n[s]\r\nk=Forlì\r\nNuova=Łódź ✓\r\n\r\n[Città]\r\nk=€\r\n"));
    EXPECT_EQ(ini.Bytes(), QByteArray("; nota\r\n[s]\r\nk=Forl\xEC\r\nNuova=?\xF3"
                                      "d? ?\r\n\r\n[Citt\xE0]\r\nk=\x80\r\n"));
}

// A key written over and over keeps the text it ends with, and the keys and
// comments around it stay as they were, however many times it is written.
TEST(IniFile, ScrittureRipetuteLascianoIntatteLeAltreRighe) {
    TMemIniFile ini;
    ini.SetTesto(QStringLiteral("; testa\r\n[a]\r\nUno=1\r\nDue = 2\r\n; nota\r\n\r\n[b]\r\nTre=3\r\n"));
    const QString lungo(200, u'x');
    for (int i = 0; i < 2000; ++i) {
        ini.WriteString(QStringLiteral("A"), QStringLiteral("due"), lungo + QString::number(i));
        ini.WriteInteger(QStringLiteral("b"), QStringLiteral("Quattro"), i);
    }
    EXPECT_EQ(ini.Testo(), QStringLiteral("; testa\r\n[a]\r\nUno=1\r\nDue=") + lungo +
                               QStringLiteral("1999\r\n; nota\r\n\r\n[b]\r\nTre=3\r\nQuattro=1999\r\n"));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("b")),
              (QStringList{QStringLiteral("Tre=3"), QStringLiteral("Quattro=1999")}));
    ini.DeleteKey(QStringLiteral("a"), QStringLiteral("DUE"));
    ini.EraseSection(QStringLiteral("b"));
    ini.WriteString(QStringLiteral("a"), QStringLiteral("Cinque"), QStringLiteral("5"));
    EXPECT_EQ(ini.Testo(), QStringLiteral("; testa\r\n[a]\r\nUno=1\r\nCinque=5\r\n; nota\r\n\r\n"));

    // A copy keeps its own text.
    TMemIniFile copia = ini;
    copia.WriteString(QStringLiteral("a"), QStringLiteral("Uno"), QStringLiteral("uno"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("uno"), QString()), u"1");
    EXPECT_EQ(copia.ReadString(QStringLiteral("a"), QStringLiteral("uno"), QString()), u"uno");
}

// A settings file may hold the database password: while it is first written,
// a thread polling its name never finds it readable by others, whatever
// mask the process runs with; a file left open by an earlier release is
// replaced by a closed one.
TEST(IniFile, IlFileScrittoNonEMaiLeggibileDaAltri) {
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("Impostazioni_2025.txt"));
    const mode_t vecchia = ::umask(022);
    std::atomic<bool> fine{false};
    std::atomic<int> visti{0};
    std::atomic<unsigned> aperto{0};
    std::thread sonda([&] {
        const QByteArray locale = QFile::encodeName(nome);
        while (!fine.load()) {
            struct stat st {};
            if (::lstat(locale.constData(), &st) != 0) continue;
            visti.fetch_add(1);
            if ((st.st_mode & 077) != 0) aperto.store(st.st_mode & 0777);
        }
    });
    TMemIniFile ini(nome);
    for (int i = 0; i < 200; ++i) {
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("Password"), QString::number(i));
        ASSERT_TRUE(ini.UpdateFile());
        if (i % 2 == 0) {
            ASSERT_TRUE(QFile::remove(nome));
        }
    }
    fine.store(true);
    sonda.join();
    EXPECT_GT(visti.load(), 0);
    EXPECT_EQ(aperto.load(), 0u) << std::oct << aperto.load();

    // An older file open to others: the same bytes or new ones, it is closed.
    for (const bool uguale : {true, false}) {
        ASSERT_EQ(::chmod(QFile::encodeName(nome).constData(), 0644), 0);
        if (!uguale)
            ini.WriteString(QStringLiteral("Database"), QStringLiteral("Password"), QStringLiteral("x"));
        ASSERT_TRUE(ini.UpdateFile());
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(nome).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << uguale;
    }
    ::umask(vecchia);
}

// A settings file that is no file: a FIFO would hold the start until somebody
// wrote to it, a link to the zero device would be read until the memory ran
// out, a file of gigabytes would fill it. Each is refused at once, in
// Italian, naming the file, and a link to a sound file is no settings file
// either: what is read is what is at the name.
TEST(IniFile, UnFileCheNonEUnFileDiImpostazioniERifiutatoSubito) {
    QTemporaryDir dir;
    const QString sano = dir.filePath(QStringLiteral("sano.ini"));
    {
        QFile f(sano);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Database]\r\nMotore=SQLITE\r\n");
    }
    struct TCaso {
        const char* Nome;
        std::function<void(const QString&)> Prepara;
        QString Motivo;
    };
    const std::vector<TCaso> casi{
        {"una coda (FIFO)",
         [](const QString& f) { ASSERT_EQ(::mkfifo(QFile::encodeName(f).constData(), 0600), 0); },
         QStringLiteral("non è un file ordinario (collegamento, dispositivo o coda): non è stato letto")},
        {"un collegamento al dispositivo zero",
         [](const QString& f) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), f)); },
         QStringLiteral("non è un file ordinario (collegamento, dispositivo o coda): non è stato letto")},
        {"un collegamento a un file sano", [&](const QString& f) { ASSERT_TRUE(QFile::link(sano, f)); },
         QStringLiteral("non è un file ordinario (collegamento, dispositivo o coda): non è stato letto")},
        {"un file di 2 GB (sparso)",
         [](const QString& f) {
             QFile g(f);
             ASSERT_TRUE(g.open(QIODevice::WriteOnly));
             ASSERT_TRUE(g.resize(qint64(2) * 1024 * 1024 * 1024));
         },
         QStringLiteral("è troppo grande per un file di impostazioni (2147483648 byte; al massimo %1 byte): "
                        "non è stato letto")
             .arg(MASSIMO_FILE_INI)},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        const QString file = dir.filePath(QStringLiteral("impostazioni.ini"));
        QFile::remove(file);
        ASSERT_NO_FATAL_FAILURE(c.Prepara(file));
        TMemIniFile ini(file);
        QString errore;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(ini.CaricaFile(&errore));
        EXPECT_LT(t.elapsed(), 1000);
        EXPECT_TRUE(errore.startsWith(QStringLiteral("Il file ") + file + u' ')) << errore.toStdString();
        EXPECT_TRUE(errore.contains(c.Motivo)) << errore.toStdString();
        EXPECT_TRUE(ini.ReadSections().isEmpty());
    }
    // A sound file is read; an absent one is an empty one.
    TMemIniFile ini(sano);
    EXPECT_TRUE(ini.CaricaFile());
    EXPECT_EQ(ini.ReadString(QStringLiteral("database"), QStringLiteral("motore"), QString()), u"SQLITE");
    TMemIniFile assente(dir.filePath(QStringLiteral("assente.ini")));
    EXPECT_TRUE(assente.CaricaFile());
}
