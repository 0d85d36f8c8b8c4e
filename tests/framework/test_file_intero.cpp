// Files written whole or not at all: the temporary beside the name, the name
// given only to a whole file, what a link or a leftover at the temporary's
// name gets (never written through), the file another program is writing,
// and the leftovers cleared where the files are listed.

#include "framework/LibFileIntero.h"
#include "framework/LibInsiemeIntero.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray Leggi(const QString& nome) {
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<assente>");
}

void Scrivi(const QString& nome, const QByteArray& dati) {
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(dati), dati.size());
}

mode_t Modo(const QString& nome) {
    struct stat st {};
    return ::lstat(QFile::encodeName(nome).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool EUnLink(const QString& nome) {
    struct stat st {};
    return ::lstat(QFile::encodeName(nome).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The umask of the test, whatever the shell's, restored at the end.
class TUmask {
public:
    explicit TUmask(mode_t m) : m_prima(::umask(m)) {}
    ~TUmask() { ::umask(m_prima); }

private:
    mode_t m_prima;
};

class FileIntero : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString P(const QString& nome) const { return m_dir.filePath(nome); }
    QTemporaryDir m_dir;
    TUmask m_umask{022};
};

} // namespace

TEST_F(FileIntero, IlNomeAppareSoloAFileIntero) {
    const QString finale = P(QStringLiteral("fornitura.tel"));
    Scrivi(finale, "vecchio");
    {
        TFileIntero f(finale, 0640);
        ASSERT_TRUE(f.Apri()) << f.Errore().toStdString();
        EXPECT_EQ(f.NomeTemporaneo(), P(QStringLiteral(".fornitura.tel.parziale")));
        // Its permissions from the first byte, before anything is written.
        EXPECT_EQ(Modo(f.NomeTemporaneo()), 0640u);
        ASSERT_EQ(f.File().write("nuovo contenuto"), 15);
        ASSERT_TRUE(f.File().flush());
        EXPECT_EQ(Leggi(finale), QByteArray("vecchio"));
        ASSERT_TRUE(f.Consolida()) << f.Errore().toStdString();
        EXPECT_FALSE(QFileInfo::exists(f.NomeTemporaneo()));
    }
    EXPECT_EQ(Leggi(finale), QByteArray("nuovo contenuto"));
    EXPECT_EQ(Modo(finale), 0640u);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // A file replaced keeps the permissions it was narrowed to, and never
    // gets wider ones than those asked for.
    ASSERT_TRUE(SalvaFileIntero(finale, "terzo"));
    EXPECT_EQ(Modo(finale), 0640u);
    ASSERT_TRUE(SalvaFileIntero(finale, "quarto", nullptr, 0600));
    EXPECT_EQ(Modo(finale), 0600u);
    EXPECT_EQ(Leggi(finale), QByteArray("quarto"));
}

TEST_F(FileIntero, SenzaConsolidaNonRestaNulla) {
    const QString nuovo = P(QStringLiteral("nuovo.pdf"));
    const QString vecchio = P(QStringLiteral("vecchio.pdf"));
    Scrivi(vecchio, "intero");
    for (const QString& finale : {nuovo, vecchio}) {
        TFileIntero f(finale);
        ASSERT_TRUE(f.Apri());
        f.File().write("metà");
    }
    {
        TFileIntero f(vecchio);
        ASSERT_TRUE(f.Apri());
        f.File().write("metà");
        f.Abbandona();
        EXPECT_FALSE(f.Consolida());
    }
    EXPECT_FALSE(QFileInfo::exists(nuovo));
    EXPECT_EQ(Leggi(vecchio), QByteArray("intero"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("vecchio.pdf")});
}

// Whatever lies at the temporary's name is never written through: a link
// to a file (the file stays as it was), a link to nowhere (nothing is
// created there), a pipe, a leftover of a killed run.
TEST_F(FileIntero, QuelloCheStaAlNomeTemporaneoNonVieneSeguito) {
    struct Caso {
        const char* Nome;
        std::function<void(const QString& temporaneo, const QString& bersaglio)> Prepara;
        bool BersaglioEsiste;
    };
    const std::vector<Caso> casi{
        {"link a un file",
         [](const QString& t, const QString& b) {
             Scrivi(b, "altrui");
             ::chmod(QFile::encodeName(b).constData(), 0644);
             ASSERT_TRUE(QFile::link(b, t));
         },
         true},
        {"link a un nome libero", [](const QString& t, const QString& b) { ASSERT_TRUE(QFile::link(b, t)); },
         false},
        {"pipe",
         [](const QString& t, const QString&) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(t).constData(), 0600), 0);
         },
         false},
        {"avanzo di un'esecuzione interrotta",
         [](const QString& t, const QString&) { Scrivi(t, "resto di un file a metà"); }, false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.Nome);
        QTemporaryDir altra;
        ASSERT_TRUE(altra.isValid());
        const QString bersaglio = altra.filePath(QStringLiteral("bersaglio"));
        const QString finale = P(QStringLiteral("export.xlsx"));
        QFile::remove(finale);
        const QString temporaneo = TFileIntero::Temporaneo(finale);
        ASSERT_NO_FATAL_FAILURE(c.Prepara(temporaneo, bersaglio));
        ASSERT_TRUE(SalvaFileIntero(finale, "dati dell'esportazione"));
        EXPECT_EQ(Leggi(finale), QByteArray("dati dell'esportazione"));
        EXPECT_FALSE(EUnLink(finale));
        EXPECT_FALSE(QFileInfo::exists(temporaneo) || EUnLink(temporaneo));
        if (c.BersaglioEsiste) {
            EXPECT_EQ(Leggi(bersaglio), QByteArray("altrui"));
            EXPECT_EQ(Modo(bersaglio), 0644u);
        } else {
            EXPECT_FALSE(QFileInfo::exists(bersaglio));
        }
    }
}

TEST_F(FileIntero, UnFileInScritturaDaAltriNonVieneToccato) {
    const QString finale = P(QStringLiteral("report.pdf"));
    TFileIntero primo(finale);
    ASSERT_TRUE(primo.Apri());
    primo.File().write("del primo");
    TFileIntero secondo(finale);
    EXPECT_FALSE(secondo.Apri());
    EXPECT_EQ(secondo.Errore(),
              QStringLiteral("Il file è in corso di scrittura da parte di un altro programma: ") + finale);
    // Nor does a cleaning of the folder take it for a leftover.
    EXPECT_EQ(PulisciFileParziali(m_dir.path()), 0);
    ASSERT_TRUE(primo.Consolida());
    EXPECT_EQ(Leggi(finale), QByteArray("del primo"));
}

TEST_F(FileIntero, PuliziaTogliSoloGliAvanzi) {
    QTemporaryDir altra;
    ASSERT_TRUE(altra.isValid());
    const QString bersaglio = altra.filePath(QStringLiteral("bersaglio"));
    Scrivi(bersaglio, "altrui");
    Scrivi(P(QStringLiteral(".a.tel.parziale")), "avanzo");
    ASSERT_TRUE(QFile::link(bersaglio, P(QStringLiteral(".b.tel.parziale"))));
    // Files of the user whose names only look alike stay.
    for (const char* nome : {"c.tel", "c.tel.parziale", ".nascosto", ".parziale", ".c.tel.parziale.bak"})
        Scrivi(P(QString::fromLatin1(nome)), "dell'utente");
    TFileIntero inCorso(P(QStringLiteral("d.tel")));
    ASSERT_TRUE(inCorso.Apri());

    EXPECT_EQ(PulisciFileParziali(m_dir.path()), 2);
    QStringList restano = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    restano.sort();
    EXPECT_EQ(restano, (QStringList{".c.tel.parziale.bak", ".d.tel.parziale", ".nascosto", ".parziale",
                                    "c.tel", "c.tel.parziale"}));
    EXPECT_EQ(Leggi(bersaglio), QByteArray("altrui"));
    EXPECT_EQ(PulisciFileParziali(P(QStringLiteral("manca"))), 0);
    EXPECT_EQ(PulisciFileParziali(QString()), 0);
}

TEST_F(FileIntero, CopiaInteraEErrori) {
    const QString sorgente = P(QStringLiteral("sorgente.dcm"));
    QByteArray grande(3 * 1024 * 1024 + 5, Qt::Uninitialized);
    for (int i = 0; i < grande.size(); ++i)
        grande[i] = char(i % 253);
    Scrivi(sorgente, grande);
    const QString copia = P(QStringLiteral("copia.dcm"));
    Scrivi(copia, "vecchia copia");
    QString errore;
    ASSERT_TRUE(CopiaFileIntera(sorgente, copia, &errore)) << errore.toStdString();
    EXPECT_EQ(Leggi(copia), grande);

    EXPECT_FALSE(CopiaFileIntera(P(QStringLiteral("manca.dcm")), copia, &errore));
    EXPECT_EQ(errore, QStringLiteral("Impossibile leggere il file: ") + P(QStringLiteral("manca.dcm")));
    EXPECT_EQ(Leggi(copia), grande);

    EXPECT_FALSE(SalvaFileIntero(P(QStringLiteral("manca/x.pdf")), "x", &errore));
    EXPECT_TRUE(
        errore.startsWith(QStringLiteral("Impossibile creare il file: ") + P(QStringLiteral("manca/x.pdf"))))
        << errore.toStdString();
    EXPECT_FALSE(SalvaFileIntero(m_dir.path(), "x", &errore));
    EXPECT_EQ(errore, QStringLiteral("Il nome indicato è una cartella: ") + m_dir.path());
}

// A device given as the name takes the bytes as they come and stays a device.
TEST_F(FileIntero, UnDispositivoVieneScrittoSulPosto) {
    TFileIntero f(QStringLiteral("/dev/null"));
    ASSERT_TRUE(f.Apri()) << f.Errore().toStdString();
    EXPECT_EQ(f.File().write("niente"), 6);
    EXPECT_TRUE(f.Consolida());
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    TFileIntero pieno(QStringLiteral("/dev/full"));
    ASSERT_TRUE(pieno.Apri());
    const bool scritto = pieno.File().write(QByteArray(70000, 'x')) == 70000;
    EXPECT_FALSE(scritto && pieno.Consolida());
}

TEST_F(FileIntero, NomeDelTemporaneo) {
    EXPECT_EQ(TFileIntero::Temporaneo(QStringLiteral("/a/b/c.tel")), QStringLiteral("/a/b/.c.tel.parziale"));
    EXPECT_EQ(TFileIntero::Temporaneo(QStringLiteral("c.tel")), QStringLiteral(".c.tel.parziale"));
    EXPECT_TRUE(TFileIntero::EParziale(QStringLiteral(".c.tel.parziale")));
    for (const char* nome : {"c.tel.parziale", ".parziale", ".c.tel", "c.tel"})
        EXPECT_FALSE(TFileIntero::EParziale(QString::fromLatin1(nome))) << nome;
}

// A final name that is no plain file - a pipe nobody reads, a socket, a link
// to a pipe - is refused at once, without opening it (a pipe would hold the
// program until someone read it); it stays what it was.
TEST_F(FileIntero, UnNomeFinaleNonOrdinarioVieneRifiutatoSenzaAprirlo) {
    const QString pipe = P(QStringLiteral("cartella.xlsx"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString link = P(QStringLiteral("link.xlsx"));
    ASSERT_TRUE(QFile::link(pipe, link));
    for (const QString& finale : {pipe, link}) {
        SCOPED_TRACE(finale.toStdString());
        TFileIntero f(finale);
        EXPECT_FALSE(f.Apri());
        EXPECT_EQ(f.Errore(), QStringLiteral("Il nome indicato non è un file ordinario: ") + finale);
        QString errore;
        EXPECT_FALSE(SalvaFileIntero(finale, "dati", &errore));
        EXPECT_EQ(errore, f.Errore());
        EXPECT_FALSE(QFileInfo::exists(TFileIntero::Temporaneo(finale)));
    }
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(EUnLink(link));
}

// A file written by another routine takes its name in one step: the older
// file stays until then, a link at the final name is replaced and never
// followed, and a name that cannot be taken leaves the written file.
TEST_F(FileIntero, RinominaSuFinaleSostituisceInUnPasso) {
    const QString scritto = P(QStringLiteral(".backup.parziale"));
    const QString finale = P(QStringLiteral("backup.db"));
    Scrivi(finale, "vecchio");
    Scrivi(scritto, "nuovo");
    QString errore;
    ASSERT_TRUE(RinominaSuFinale(scritto, finale, &errore)) << errore.toStdString();
    EXPECT_EQ(Leggi(finale), QByteArray("nuovo"));
    EXPECT_FALSE(QFileInfo::exists(scritto));

    QTemporaryDir altra;
    ASSERT_TRUE(altra.isValid());
    const QString vittima = altra.filePath(QStringLiteral("vittima"));
    Scrivi(vittima, "altrui");
    ASSERT_TRUE(QFile::remove(finale));
    ASSERT_TRUE(QFile::link(vittima, finale));
    Scrivi(scritto, "ancora nuovo");
    ASSERT_TRUE(RinominaSuFinale(scritto, finale, &errore)) << errore.toStdString();
    EXPECT_FALSE(EUnLink(finale));
    EXPECT_EQ(Leggi(finale), QByteArray("ancora nuovo"));
    EXPECT_EQ(Leggi(vittima), QByteArray("altrui"));

    // A link given as the written file is no file written here.
    ASSERT_TRUE(QFile::link(vittima, scritto));
    EXPECT_FALSE(RinominaSuFinale(scritto, finale, &errore));
    EXPECT_EQ(Leggi(finale), QByteArray("ancora nuovo"));
    EXPECT_FALSE(RinominaSuFinale(P(QStringLiteral("manca")), finale, &errore));
    EXPECT_FALSE(errore.isEmpty());
}

// A disk that fills while the file is written: the earlier file stays whole,
// nothing is left beside it, and the message says the disk is full and names
// the file. The disk is a small memory file system of a child process's own,
// which goes with the child.
TEST_F(FileIntero, DiscoPienoConservaIlFileEDiceCheIlDiscoEPieno) {
    if (::geteuid() != 0) GTEST_FAIL() << "serve l'utente root per montare un disco di prova";
    int canale[2];
    ASSERT_EQ(::pipe(canale), 0);
    const pid_t figlio = ::fork();
    ASSERT_GE(figlio, 0);
    if (figlio == 0) {
        ::close(canale[0]);
        QByteArray esito;
        const QByteArray punto = QFile::encodeName(P(QStringLiteral("disco")));
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mkdir(punto.constData(), 0700) != 0 ||
            ::mount("tmpfs", punto.constData(), "tmpfs", 0, "size=64k") != 0) {
            esito = "montaggio non riuscito";
        } else {
            const QString finale = QFile::decodeName(punto) + QStringLiteral("/prospetto.xml");
            QString errore;
            const bool primo = SalvaFileIntero(finale, QByteArray(8000, 'v'), &errore);
            const bool secondo = SalvaFileIntero(finale, QByteArray(200000, 'n'), &errore);
            const bool copia = CopiaFileIntera(QStringLiteral("/proc/self/exe"), finale, &errore);
            esito = QByteArray(primo ? "1" : "0") + (secondo ? "1" : "0") + (copia ? "1" : "0") + '|' +
                    Leggi(finale).left(10) + '|' +
                    QByteArray::number(QDir(QFile::decodeName(punto))
                                           .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                                           .size()) +
                    '|' + errore.toUtf8();
        }
        [[maybe_unused]] const ssize_t n = ::write(canale[1], esito.constData(), size_t(esito.size()));
        ::_exit(0);
    }
    ::close(canale[1]);
    QByteArray esito;
    char blocco[4096];
    for (ssize_t n; (n = ::read(canale[0], blocco, sizeof blocco)) > 0;)
        esito.append(blocco, n);
    ::close(canale[0]);
    int stato = 0;
    ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
    const QString finale = P(QStringLiteral("disco/prospetto.xml"));
    EXPECT_EQ(QString::fromUtf8(esito),
              QStringLiteral("100|vvvvvvvvvv|1|Spazio esaurito sul disco: impossibile scrivere il file ") +
                  finale);
}

// A set of files replaced whole: the new set takes the old one's place only
// when consolidated (the old files it lacks go, the folder's other files
// stay); a set dropped or cut off before its mark leaves the old one; one cut
// off after it is completed by whoever looks next; whatever stands at the
// work folder's name is never followed.
TEST_F(FileIntero, InsiemeSostituitoPerIntero) {
    const QString prefisso = QStringLiteral("2025PRV@");
    const QString cartella = m_dir.path();
    const QString lavoro = TInsiemeIntero::NomeCartellaLavoro(cartella, prefisso);
    const auto insieme = [&] {
        QStringList l = QDir(cartella).entryList(QDir::Files);
        l.sort();
        return l.join(u' ') + u'=' + QString::fromUtf8(Leggi(P(QStringLiteral("2025PRV@a.xml"))));
    };
    Scrivi(P(QStringLiteral("2025PRV@a.xml")), "vecchio");
    Scrivi(P(QStringLiteral("2025PRV@b.xml")), "vecchio");
    Scrivi(P(QStringLiteral("2025ALT@a.xml")), "altro programma");
    Scrivi(P(QStringLiteral("note.txt")), "dell'utente");
    const QString vecchio = QStringLiteral("2025ALT@a.xml 2025PRV@a.xml 2025PRV@b.xml note.txt=vecchio");
    const QString nuovo = QStringLiteral("2025ALT@a.xml 2025PRV@a.xml 2025PRV@c.xml note.txt=nuovo");
    const auto scriviNuovo = [&](TInsiemeIntero& i) {
        ASSERT_TRUE(i.Apri()) << i.Errore().toStdString();
        ASSERT_TRUE(SalvaFileIntero(i.CartellaLavoro() + QStringLiteral("2025PRV@a.xml"), "nuovo"));
        ASSERT_TRUE(SalvaFileIntero(i.CartellaLavoro() + QStringLiteral("2025PRV@c.xml"), "nuovo"));
        // Until consolidated the folder holds the old set.
        EXPECT_EQ(insieme(), vecchio);
    };
    {
        TInsiemeIntero i(cartella, prefisso, QStringLiteral(".xml"));
        ASSERT_NO_FATAL_FAILURE(scriviNuovo(i));
        i.Abbandona();
    }
    EXPECT_EQ(insieme(), vecchio);
    EXPECT_FALSE(QFileInfo::exists(lavoro));
    {
        // Cut off before its mark: the next look drops it.
        TInsiemeIntero i(cartella, prefisso, QStringLiteral(".xml"));
        ASSERT_NO_FATAL_FAILURE(scriviNuovo(i));
        ASSERT_EQ(
            ::rename(QFile::encodeName(lavoro).constData(), QFile::encodeName(lavoro + u'x').constData()), 0);
    }
    ASSERT_EQ(::rename(QFile::encodeName(lavoro + u'x').constData(), QFile::encodeName(lavoro).constData()),
              0);
    ASSERT_TRUE(TInsiemeIntero::Recupera(cartella, prefisso, QStringLiteral(".xml")));
    EXPECT_EQ(insieme(), vecchio);
    EXPECT_FALSE(QFileInfo::exists(lavoro));
    // Cut off after its mark, half-way through the move: completed.
    ASSERT_TRUE(QDir().mkdir(lavoro));
    Scrivi(lavoro + QStringLiteral("/2025PRV@c.xml"), "nuovo");
    Scrivi(lavoro + QStringLiteral("/completo"), "2025PRV@a.xml\n2025PRV@c.xml\n../note.txt");
    ASSERT_TRUE(QFile::remove(P(QStringLiteral("2025PRV@a.xml"))));
    Scrivi(P(QStringLiteral("2025PRV@a.xml")), "nuovo");
    ASSERT_TRUE(TInsiemeIntero::Recupera(cartella, prefisso, QStringLiteral(".xml")));
    EXPECT_EQ(insieme(), nuovo);
    EXPECT_FALSE(QFileInfo::exists(lavoro));
    // Consolidated.
    {
        Scrivi(P(QStringLiteral("2025PRV@b.xml")), "vecchio");
        ASSERT_TRUE(QFile::remove(P(QStringLiteral("2025PRV@c.xml"))));
        Scrivi(P(QStringLiteral("2025PRV@a.xml")), "vecchio");
        TInsiemeIntero i(cartella, prefisso, QStringLiteral(".xml"));
        ASSERT_NO_FATAL_FAILURE(scriviNuovo(i));
        ASSERT_TRUE(i.Consolida()) << i.Errore().toStdString();
        EXPECT_EQ(insieme(), nuovo);
        EXPECT_FALSE(QFileInfo::exists(lavoro));
    }
    // A link at the work folder's name, to a folder of someone else's.
    QTemporaryDir altra;
    ASSERT_TRUE(altra.isValid());
    Scrivi(altra.filePath(QStringLiteral("2025PRV@z.xml")), "altrui");
    Scrivi(altra.filePath(QStringLiteral("completo")), "2025PRV@z.xml");
    ASSERT_TRUE(QFile::link(altra.path(), lavoro));
    ASSERT_TRUE(TInsiemeIntero::Recupera(cartella, prefisso, QStringLiteral(".xml")));
    EXPECT_EQ(insieme(), nuovo);
    EXPECT_FALSE(QFileInfo::exists(lavoro) || EUnLink(lavoro));
    EXPECT_EQ(Leggi(altra.filePath(QStringLiteral("2025PRV@z.xml"))), QByteArray("altrui"));
}

// The lock that holds a set is taken on a plain file of the folder only: a
// link planted at its name is never followed (the file it points to stays as
// it was), and a pipe there is refused at once instead of holding the export.
TEST_F(FileIntero, IlBloccoDellInsiemeNonSegueLinkNeAttendeUnaPipe) {
    const QString prefisso = QStringLiteral("2025PRV@");
    const QString cartella = m_dir.path();
    const QString blocco = TBloccoInsieme::NomeFileBlocco(cartella, prefisso);
    QTemporaryDir altra;
    ASSERT_TRUE(altra.isValid());
    const QString altrui = altra.filePath(QStringLiteral("altrui"));
    Scrivi(altrui, "altrui");
    ASSERT_TRUE(QFile::link(altrui, blocco));
    {
        TInsiemeIntero i(cartella, prefisso, QStringLiteral(".xml"));
        EXPECT_FALSE(i.Apri());
        EXPECT_FALSE(i.Errore().isEmpty());
        EXPECT_FALSE(TInsiemeIntero::Recupera(cartella, prefisso, QStringLiteral(".xml")));
    }
    EXPECT_EQ(Leggi(altrui), QByteArray("altrui"));
    ASSERT_TRUE(QFile::remove(blocco));
    ASSERT_EQ(::mkfifo(QFile::encodeName(blocco).constData(), 0600), 0);
    {
        TLetturaInsiemeIntero l(cartella, prefisso, QStringLiteral(".xml"));
        EXPECT_FALSE(l.Apri());
        EXPECT_TRUE(l.Errore().contains(QStringLiteral("non è un file ordinario")))
            << l.Errore().toStdString();
    }
    ASSERT_TRUE(QFile::remove(blocco));
    // A folder that is not there holds no set being written.
    EXPECT_TRUE(
        TInsiemeIntero::Recupera(cartella + QStringLiteral("/manca"), prefisso, QStringLiteral(".xml")));
    TInsiemeIntero i(cartella, prefisso, QStringLiteral(".xml"));
    EXPECT_TRUE(i.Apri()) << i.Errore().toStdString();
}
