/*
 * Exercises the file, INI, registry, file association and workbook export helpers against real
 * files in a temporary folder. The Utils fixture gives each test a fresh folder, a reset
 * configuration, a registry file inside that folder and a scripted user interface. Helpers report
 * failure in different ways, and the tests pin down which: some throw, others return a value and
 * leave a request recorded in ui, where the test reads its text. Environment variables and the
 * save dialog hook are global, so the tests that change them put them back before ending.
 */
#include "framework/Cp1252.h"
#include "framework/LibAssociazioni.h"
#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUtils.h"
#include "support/AssociazioniProva.h"
#include "support/DiscoPienoProva.h"
#include "support/ScriptedUiPort.h"

#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include "support/FileProva.h"
#include "support/StampaQt.h"

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE returns from this helper only; the calling test goes on after a failed open. The
// file is closed when f leaves scope, so its bytes can be read as soon as the call returns.
void Scrivi(const QString& nome, const QByteArray& dati) {
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dati);
}

class Utils : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first, otherwise it would wipe the title set on the next line.
        AzzeraPrgConf();
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
        SetFileRegistro(dir.filePath(QStringLiteral("config/registro.ini")));
    }
    // The registry path is global, so it must stop pointing into dir, which is deleted with the
    // fixture just after this.
    void TearDown() override { SetFileRegistro(QString()); }
    QString P(const QString& nome) const { return dir.filePath(nome); }
    QTemporaryDir dir;
    TUiScriptata ui;
};

} // namespace

// These routines throw EOSError, whose message names the routine and the path involved. FAIL()
// inside each try catches the case where nothing is thrown, which would otherwise pass unnoticed.
TEST_F(Utils, SafeRoutineSollevanoConOggettoENome) {
    SafeForceDirectories(P(QStringLiteral("a/b/c")));
    EXPECT_TRUE(QFileInfo(P(QStringLiteral("a/b/c"))).isDir());
    // A folder that already exists is not an error here.
    CreaDirectorySeNonEsiste(P(QStringLiteral("a/b/c")));

    const QString manca = P(QStringLiteral("manca.txt"));
    try {
        SafeDeleteFile(manca);
        FAIL() << "nessuna eccezione";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        EXPECT_TRUE(e.Messaggio().contains(QStringLiteral("SafeDeleteFile\r\nFile: ") + manca));
    }
    try {
        SafeSetFileAttributes(manca, faReadOnly);
        FAIL() << "nessuna eccezione";
    } catch (const EOSError& e) {
        EXPECT_TRUE(e.Messaggio().contains(QStringLiteral("Impossibile modificare gli attributi del file: ") +
                                           manca + QStringLiteral("\r\nSafeSetFileAttributes")));
    }
    // A plain file in the middle of the path makes creating the folder below it impossible,
    // whatever the user's rights.
    Scrivi(P(QStringLiteral("a/f.txt")), "x");
    try {
        SafeForceDirectories(P(QStringLiteral("a/f.txt/sotto")));
        FAIL() << "nessuna eccezione";
    } catch (const EOSError& e) {
        EXPECT_TRUE(e.Messaggio().contains(QStringLiteral("SafeForceDirectories\r\nDirectory: ")));
    }
    // The test looks at the owner's write bit instead of trying to write, because an account such
    // as root can write despite it.
    SafeSetFileAttributes(P(QStringLiteral("a/f.txt")), faReadOnly);
    EXPECT_FALSE(QFileInfo(P(QStringLiteral("a/f.txt"))).permissions() & QFile::WriteOwner);
    SafeSetFileAttributes(P(QStringLiteral("a/f.txt")), faNormal);
    EXPECT_TRUE(QFileInfo(P(QStringLiteral("a/f.txt"))).permissions() & QFile::WriteOwner);
}

// SafeRemoveDir deletes the files directly inside the folder and then the folder itself, but does
// not descend. With d/sotto present both files go, d remains, and the failure is shown to the user
// instead of being thrown. Once the subfolder is removed the same call succeeds, even with a
// trailing slash.
TEST_F(Utils, SafeRemoveDirECancellaDirectory) {
    SafeForceDirectories(P(QStringLiteral("d/sotto")));
    Scrivi(P(QStringLiteral("d/1.txt")), "1");
    Scrivi(P(QStringLiteral("d/2.txt")), "2");
    SafeRemoveDir(P(QStringLiteral("d")));
    EXPECT_FALSE(QFile::exists(P(QStringLiteral("d/1.txt"))));
    EXPECT_TRUE(QFileInfo(P(QStringLiteral("d"))).isDir());
    const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::Eccezione).Richiesta;
    EXPECT_TRUE(r.TestoEspanso.contains(u"Eccezione catturata dalla funzione: \r\nSafeRemoveDir\r\n"));
    EXPECT_TRUE(r.Testo.contains(u"SafeRemoveDir\r\nDirectory: "));

    QDir().rmdir(P(QStringLiteral("d/sotto")));
    Scrivi(P(QStringLiteral("d/3.txt")), "3");
    SafeRemoveDir(P(QStringLiteral("d/")));
    EXPECT_FALSE(QFileInfo::exists(P(QStringLiteral("d"))));

    SafeForceDirectories(P(QStringLiteral("t")));
    Scrivi(P(QStringLiteral("t/x")), "x");
    // The count is taken first so that the later comparison proves that neither call showed
    // anything, not even the one on a folder that does not exist.
    const size_t prima = ui->Richieste.size();
    CancellaDirectory(P(QStringLiteral("t")));
    CancellaDirectory(P(QStringLiteral("nessuna")));
    EXPECT_FALSE(QFileInfo::exists(P(QStringLiteral("t"))));
    EXPECT_EQ(ui->Richieste.size(), prima);
}

// Without recursion the subfolder is reported as an entry, marked (d); with recursion its files
// are reported in its place. The pattern *.* also matches sub, which has no dot, and the scan
// includes hidden files.
TEST_F(Utils, ScansionaDirectoryEListaFile) {
    SafeForceDirectories(P(QStringLiteral("s/sub")));
    Scrivi(P(QStringLiteral("s/a.txt")), "aa");
    Scrivi(P(QStringLiteral("s/b.dat")), "b");
    Scrivi(P(QStringLiteral("s/.nascosto.txt")), "n");
    Scrivi(P(QStringLiteral("s/sub/c.txt")), "ccc");
    QStringList visti;
    // The two untyped pointers carry the caller's own data. Here the first is the address of n,
    // which the callback increments once per entry.
    auto cb = [&visti](const QString& cartella, const TSearchRec& sr, void* d1, void*) {
        visti << QDir(cartella).dirName() + u'/' + sr.Name +
                     ((sr.Attr & faDirectory) ? QStringLiteral("(d)") : QString());
        ++*static_cast<int*>(d1);
    };
    int n = 0;
    ScansionaDirectory(P(QStringLiteral("s/*.*")), false, cb, &n);
    // The order of directory entries depends on the file system, so the names are sorted before
    // they are compared.
    visti.sort();
    EXPECT_EQ(visti, (QStringList{QStringLiteral("s/.nascosto.txt"), QStringLiteral("s/a.txt"),
                                  QStringLiteral("s/b.dat"), QStringLiteral("s/sub(d)")}));
    EXPECT_EQ(n, 4);
    visti.clear();
    ScansionaDirectory(P(QStringLiteral("s/*.*")), true, cb, &n);
    visti.sort();
    EXPECT_EQ(visti, (QStringList{QStringLiteral("s/.nascosto.txt"), QStringLiteral("s/a.txt"),
                                  QStringLiteral("s/b.dat"), QStringLiteral("sub/c.txt")}));

    // Unlike the scan, this list leaves out hidden files and folders: .nascosto.txt fits the
    // pattern but is missing, and *.* finds just a.txt and b.dat.
    EXPECT_EQ(GetListaFile(P(QStringLiteral("s/*.txt"))), QStringList{P(QStringLiteral("s/a.txt"))});
    EXPECT_EQ(GetListaFile(P(QStringLiteral("s/*.*"))).size(), 2);
    EXPECT_TRUE(GetListaFile(P(QStringLiteral("s/*.xyz"))).isEmpty());
    EXPECT_EQ(GetDimensioneFile(P(QStringLiteral("s/sub/c.txt"))), 3);
    // A missing file gives -1, which keeps it distinct from an empty file of size 0.
    EXPECT_EQ(GetDimensioneFile(P(QStringLiteral("s/manca"))), -1);
    EXPECT_TRUE(GetDataFile(P(QStringLiteral("s/a.txt"))).isValid());
    EXPECT_FALSE(GetDataFile(P(QStringLiteral("s/manca"))).isValid());
}

TEST_F(Utils, FileDiTestoEFileInteri) {
    struct Caso {
        QByteArray bytes;
        QString atteso;
    };
    // A byte order mark selects UTF-8 or UTF-16; without one the bytes are read as Windows-1252,
    // where E8 is è. Line ends become CRLF, and a last line without one gains it, but an empty
    // file stays empty. The UTF-16 literal is split after FE because the letter a would be read as
    // another hexadecimal digit, and its length is given because it contains zero bytes.
    for (const Caso& c : {Caso{QByteArray("r1\r\nr\xE8 2"), QStringLiteral("r1\r\nrè 2\r\n")},
                          Caso{QByteArray("a\nb\n"), QStringLiteral("a\r\nb\r\n")},
                          Caso{QByteArray("\xEF\xBB\xBFperch\xC3\xA9"), QStringLiteral("perché\r\n")},
                          Caso{QByteArray("\xFF\xFE"
                                          "a\0\xE9\0",
                                          6),
                               QStringLiteral("aé\r\n")},
                          Caso{QByteArray(), QString()}}) {
        Scrivi(P(QStringLiteral("t.txt")), c.bytes);
        EXPECT_EQ(ReadTextFile(P(QStringLiteral("t.txt"))), c.atteso);
    }
    EXPECT_EQ(ReadTextFile(P(QStringLiteral("manca.txt"))), QString());

    TFileTesto f;
    CreaFileTesto(f, P(QStringLiteral("w.txt")));
    f.ScriviRiga(QStringLiteral("città"));
    f.ScriviRiga(QString());
    ChiudiFileTesto(f);
    // Closing a second time must be harmless, and the same variable can then be used for another
    // file.
    ChiudiFileTesto(f);
    EXPECT_EQ(LeggiBytes(P(QStringLiteral("w.txt"))), QByteArray("citt\xE0\r\n\r\n"));
    EXPECT_THROW(CreaFileTesto(f, P(QStringLiteral("manca/w.txt"))), EFCreateError);

    // The length, 3 bytes plus 8 characters, is explicit because the data starts with a zero byte,
    // where a C string would end.
    const QByteArray dati("\x00\x01\xFF binario", 11);
    EXPECT_TRUE(AnsiStringToFile(P(QStringLiteral("b.bin")), dati));
    EXPECT_EQ(FileToAnsiString(P(QStringLiteral("b.bin"))), dati);
    // No helper file named after the target may remain once the write is done; hidden ones are
    // looked for too.
    EXPECT_TRUE(QDir(dir.path())
                    .entryList(QStringList{QStringLiteral("b.bin.*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

TEST_F(Utils, ScritturaFallitaRestituisceFalseELasciaIlVecchioFile) {
    // The folder does not exist, so the file cannot be created. The function returns false, and
    // the details go to the user in the expanded text of the request.
    EXPECT_FALSE(AnsiStringToFile(P(QStringLiteral("manca/x.bin")), "x"));
    const TRichiestaRegistrata& r = ui->Ultima(TTipoRichiesta::Eccezione);
    EXPECT_TRUE(r.Richiesta.TestoEspanso.contains(u"AnsiStringToFile\r\n"));
    EXPECT_TRUE(
        r.Richiesta.TestoEspanso.contains(QStringLiteral("NomeFile: ") + P(QStringLiteral("manca/x.bin"))));
    EXPECT_TRUE(r.Richiesta.TestoEspanso.contains(u"Nome file non valido")); // a creation error

    // A file held by another open stays untouched when the user gives up waiting.
    const QString tenuto = P(QStringLiteral("tenuto.bin"));
    Scrivi(tenuto, "vecchio");
    {
        TBloccoFile blocco(tenuto);
        // The scripted user must be told to give up, otherwise the wait for the locked file would
        // have nothing to end it. It is set again before the read, which then returns an empty
        // array.
        ui->InterrompiFileInUsoDopo(100);
        EXPECT_FALSE(AnsiStringToFile(tenuto, "nuovo"));
        ui->InterrompiFileInUsoDopo(100);
        EXPECT_EQ(FileToAnsiString(tenuto), QByteArray());
    }
    // The old content is intact, so the file was not truncated before the lock was obtained. The
    // inner block has ended by now and released the lock, which lets the next write succeed.
    EXPECT_EQ(LeggiBytes(tenuto), QByteArray("vecchio"));
    EXPECT_TRUE(AnsiStringToFile(tenuto, "nuovo"));
    EXPECT_EQ(LeggiBytes(tenuto), QByteArray("nuovo"));
}

TEST_F(Utils, IniLettoEScrittoAOgniChiamata) {
    const QString ini = P(QStringLiteral("c.ini"));
    EXPECT_TRUE(
        WriteStringToIni(ini, QStringLiteral("Globale"), QStringLiteral("Chiave"), QStringLiteral("però")));
    // The raw bytes fix the format on disk: CRLF line ends and Windows-1252 text, where ò is F2.
    // Reading back alone would not notice a change of encoding made on both sides.
    EXPECT_EQ(LeggiBytes(ini), QByteArray("[Globale]\r\nChiave=per\xF2\r\n"));
    EXPECT_EQ(ReadStringToIni(ini, QStringLiteral("GLOBALE"), QStringLiteral("chiave"), QStringLiteral("d")),
              u"però");
    EXPECT_EQ(ReadStringToIni(ini, QStringLiteral("Globale"), QStringLiteral("altra"), QStringLiteral("d")),
              u"d");
    EXPECT_FALSE(WriteStringToIni(P(QStringLiteral("manca/c.ini")), QStringLiteral("S"), QStringLiteral("K"),
                                  QStringLiteral("V")));
    const QString esteso = ui->Ultima(TTipoRichiesta::Eccezione).Richiesta.TestoEspanso;
    EXPECT_TRUE(esteso.contains(QStringLiteral("Nome file: ") + P(QStringLiteral("manca/c.ini")) +
                                QStringLiteral("\r\nSection: S\r\nIdent: K\r\nValue: V")));
}

// Registry keys live in an INI file as sections made of the root name and the path without its
// final backslash. Lookups ignore case, an integer reads back as text, and a value stored empty
// gives the default just like a missing one. The same path under another root is a separate key.
TEST_F(Utils, RegistroChiaviEValori) {
    const QString path = QStringLiteral("Software\\Castelmora\\IVA\\");
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, path, QStringLiteral("Dir"), QStringLiteral("def")), u"def");
    EXPECT_TRUE(WriteRegString(HKEY_CURRENT_USER, path, QStringLiteral("Dir"), QStringLiteral("C:\\Dati")));
    EXPECT_TRUE(WriteRegString(HKEY_CURRENT_USER, path, QStringLiteral("Vuoto"), QString()));
    EXPECT_TRUE(WriteRegInteger(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Policies"), QStringLiteral("N"),
                                1, true));
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, QStringLiteral("software\\castelmora\\iva"),
                            QStringLiteral("dir"), QStringLiteral("def")),
              u"C:\\Dati");
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, path, QStringLiteral("Vuoto"), QStringLiteral("def")), u"def");
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, path, QStringLiteral("Manca"), QStringLiteral("def")), u"def");
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Policies"), QStringLiteral("N"),
                            QString()),
              u"1");
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, path, QStringLiteral("Dir"), QStringLiteral("def")), u"def");
    EXPECT_TRUE(LeggiBytes(GetFileRegistro())
                    .contains("[HKEY_CURRENT_USER\\Software\\Castelmora\\IVA]\r\nDir=C:\\Dati"));

    // A registry that cannot be written is a failure, not a silent success.
    Scrivi(P(QStringLiteral("file")), "x");
    // The parent of the new path is a plain file, so the registry can be neither created nor
    // opened there.
    SetFileRegistro(P(QStringLiteral("file/registro.ini")));
    EXPECT_FALSE(WriteRegString(HKEY_CURRENT_USER, path, QStringLiteral("Dir"), QStringLiteral("x")));
    EXPECT_TRUE(ui->Ultima(TTipoRichiesta::Eccezione)
                    .Richiesta.TestoEspanso.contains(QStringLiteral("Path: ") + path +
                                                     QStringLiteral("\r\nValueName: Dir")));
}

TEST_F(Utils, ProgrammaAssociatoDaiFileDelDesktop) {
    // These variables belong to the whole process and are restored at the end. The checks in
    // between are EXPECT, so a failed one still reaches the restoring lines. A variable that was
    // unset comes back empty, which the XDG rules treat as unset.
    const QByteArray vecchiDati = qgetenv("XDG_DATA_HOME"), vecchiDirs = qgetenv("XDG_DATA_DIRS"),
                     vecchiaConfig = qgetenv("XDG_CONFIG_HOME"),
                     vecchiConfigDirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_DATA_HOME", QFile::encodeName(P(QStringLiteral("dati"))));
    // System folders keep only the MIME database, so no installed program answers.
    SafeForceDirectories(P(QStringLiteral("sistema")));
    if (QFileInfo(QStringLiteral("/usr/share/mime")).isDir())
        QFile::link(QStringLiteral("/usr/share/mime"), P(QStringLiteral("sistema/mime")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(P(QStringLiteral("sistema"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(P(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(P(QStringLiteral("nessuno"))));
    SafeForceDirectories(P(QStringLiteral("dati/applications")));
    SafeForceDirectories(P(QStringLiteral("config")));
    // %f stands in the middle of the command on purpose: the path must replace it there, with the
    // arguments before and after kept in order.
    Scrivi(P(QStringLiteral("dati/applications/lettore.desktop")),
           QByteArray("[Desktop Entry]\nName=Lettore\nExec=") + IVA_HELPER_PROCESSI +
               " registra %f --pagina 1\n");
    Scrivi(P(QStringLiteral("config/mimeapps.list")), "[Default Applications]\ntext/csv=lettore.desktop\n");

    EXPECT_EQ(GetProgrammaAssociato(QStringLiteral("/x/dati.csv")), QStringLiteral(IVA_HELPER_PROCESSI));
    EXPECT_EQ(GetComandoAssociato(QStringLiteral("/x/dati.csv")),
              (QStringList{QStringLiteral(IVA_HELPER_PROCESSI), QStringLiteral("registra"),
                           QStringLiteral("/x/dati.csv"), QStringLiteral("--pagina"), QStringLiteral("1")}));
    // Only text/csv has a default program in the list above, so a PDF and a name without extension
    // both give empty text.
    EXPECT_EQ(GetProgrammaAssociato(QStringLiteral("/x/dati.pdf")), QString());
    EXPECT_EQ(GetProgrammaAssociato(QStringLiteral("/x/senza")), QString());

    qputenv("XDG_DATA_HOME", vecchiDati);
    qputenv("XDG_DATA_DIRS", vecchiDirs);
    qputenv("XDG_CONFIG_HOME", vecchiaConfig);
    qputenv("XDG_CONFIG_DIRS", vecchiConfigDirs);
}

TEST_F(Utils, EsportazioneXlsx) {
    QStandardItemModel m(2, 2);
    m.setHorizontalHeaderLabels({QStringLiteral("Codice"), QStringLiteral("Importo")});
    m.setItem(0, 0, new QStandardItem(QStringLiteral("RSSMRA")));
    // The amount is stored as a number, not as text, and cell (1,1) is left without an item, so
    // the export meets both kinds of cell.
    m.setData(m.index(0, 1), 12.5);
    m.setItem(1, 0, new QStandardItem(QStringLiteral("città")));
    QString errore;
    const QString nome = P(QStringLiteral("e.xlsx"));
    ASSERT_TRUE(EsportaModelloXlsx(m, nome, &errore)) << errore.toStdString();
    // A workbook is a ZIP archive, and these four bytes open its first entry.
    EXPECT_TRUE(LeggiBytes(nome).startsWith("PK\x03\x04"));
    EXPECT_FALSE(EsportaModelloXlsx(m, P(QStringLiteral("manca/e.xlsx")), &errore));
    EXPECT_FALSE(errore.isEmpty());
    // A failed export must not leave behind the folder it was asked to write into.
    EXPECT_FALSE(QFileInfo::exists(P(QStringLiteral("manca"))));

    // The command: save dialog, wait window, where the file is. No program
    // opens workbooks here: the file is named, nothing is asked.
    const TAssociazioniProva nessunProgramma(P(QStringLiteral("associazioni")), {});
    PrgConf.Dirs.Documenti = dir.path();
    QString proposto;
    // The hook answers in place of the save dialog: it notes the proposed name and accepts it
    // unchanged.
    ScegliFileSalvataggioHook = [&proposto](const QString& p) {
        proposto = p;
        return p;
    };
    // A workbook of that name already exists, so the export has to replace it; the PK check below
    // tells the new content from the old.
    Scrivi(P(QStringLiteral("Esporta.xlsx")), "vecchio");
    EsprtaInXLS(m);
    EXPECT_EQ(proposto, P(QStringLiteral("Esporta.xlsx")));
    EXPECT_TRUE(LeggiBytes(proposto).startsWith("PK"));
    ASSERT_FALSE(ui->StoriaAttesa.empty());
    EXPECT_EQ(ui->StoriaAttesa.back().Righe[0], u"Esportazione dati in un foglio di calcolo in corso...");
    EXPECT_EQ(ui->StoriaAttesa.back().Righe[1], QStringLiteral("Nome file XLS: ") + proposto);
    EXPECT_EQ(ui->FinestreAperte, 0);
    EXPECT_EQ(ui->Conta(TTipoRichiesta::Domanda), 0u);
    EXPECT_EQ(ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("File creato: ") + proposto);
    EXPECT_EQ(ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Icona, tmInformazione);

    ScegliFileSalvataggioHook = [this](const QString&) { return P(QStringLiteral("manca/x.xlsx")); };
    EsprtaInXLS(m, QStringLiteral("x.xlsx"));
    EXPECT_TRUE(ui->Ultima(TTipoRichiesta::Eccezione)
                    .Richiesta.TestoEspanso.contains(QStringLiteral("Nome file: ") +
                                                     P(QStringLiteral("manca/x.xlsx"))));
    // The hook is global and its lambda holds this fixture's address, so it must be cleared before
    // the fixture is destroyed.
    ScegliFileSalvataggioHook = nullptr;
}

// A disk that fills while the workbook is written: the earlier workbook of
// the name stays as it was, and the user reads that the disk is full and
// which file.
TEST_F(Utils, EsportazioneXlsxDiscoPienoConservaIlFileEDiceCheIlDiscoEPieno) {
    const QString disco = P(QStringLiteral("disco"));
    const QString finale = disco + QStringLiteral("/Esporta.xlsx");
    // The lambda works on the small disk and hands back one byte array with three parts separated
    // by a bar: the final file's content, the sorted names in the folder, and the texts shown to
    // the user.
    const QByteArray esito = InDiscoPiccolo(disco, "256k", [&]() -> QByteArray {
        TUiScriptata ui;
        const TAssociazioniProva nessunProgramma(P(QStringLiteral("associazioni")), {});
        QStandardItemModel m(200, 5);
        for (int r = 0; r < 200; ++r)
            for (int c = 0; c < 5; ++c)
                m.setItem(r, c, new QStandardItem(QStringLiteral("riga %1 colonna %2").arg(r).arg(c)));
        PrgConf.Dirs.Documenti = disco;
        // The old workbook has to be written before the disk is filled, since afterwards there
        // would be no room for it.
        Scrivi(finale, "vecchio");
        RiempiDisco(disco);
        ScegliFileSalvataggioHook = [](const QString& proposto) { return proposto; };
        EsprtaInXLS(m);
        ScegliFileSalvataggioHook = nullptr;
        QStringList detto;
        for (const TRichiestaRegistrata& r : ui->Richieste)
            detto << r.Richiesta.Testo + r.Richiesta.TestoEspanso;
        QStringList cartella = QDir(disco).entryList(QDir::Files | QDir::Hidden);
        cartella.sort();
        return LeggiBytes(finale) + '|' + cartella.join(u' ').toUtf8() + '|' + detto.join(u'#').toUtf8();
    });
    const QList<QByteArray> parti = esito.split('|');
    // Fewer or more than three parts would make the indexing below wrong, so the test stops here
    // and prints the raw result.
    ASSERT_EQ(parti.size(), 3) << esito.toStdString();
    EXPECT_EQ(parti[0], QByteArray("vecchio"));
    // Only the old workbook and the filler remain, hidden files included, so no partial copy of
    // the new workbook is left taking up space.
    EXPECT_EQ(parti[1], QByteArray("Esporta.xlsx riempimento"));
    const QString detto = QString::fromUtf8(parti[2]);
    EXPECT_TRUE(
        detto.contains(QStringLiteral("Spazio esaurito sul disco: impossibile scrivere il file ") + finale))
        << detto.toStdString();
    EXPECT_FALSE(detto.contains(QStringLiteral("File creato"))) << detto.toStdString();
}

namespace {
// Counts its living instances, so a test can tell that the destructor has really run.
struct TOggetto {
    static int vivi;
    TOggetto() { ++vivi; }
    ~TOggetto() { --vivi; }
};
int TOggetto::vivi = 0;
} // namespace

// FreeObject deletes the object and sets the caller's pointer to null, so the second call finds
// null and does nothing; without the reset it would delete the object twice.
TEST_F(Utils, FreeObject) {
    TOggetto* o = new TOggetto;
    FreeObject(o);
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(TOggetto::vivi, 0);
    FreeObject(o);
}
