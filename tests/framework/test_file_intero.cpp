// Files written whole or not at all: the temporary beside the name, the name
// given only to a whole file, what a link or a leftover at the temporary's
// name gets (never written through), the file another program is writing,
// and the leftovers cleared where the files are listed.

#include "framework/LibFileIntero.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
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
