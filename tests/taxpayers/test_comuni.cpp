// The shipped table of municipalities and foreign states: complete against
// its source, and looked up by code and by name at a date.

#include "SorgenteComuni.h"

#include "taxpayers/LibComuni.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

TEST(Comuni, OgniComuneAttivoDellaSorgenteESpedito) {
    const QSet<QString> attivi = CodiciComuniAttiviSorgente();
    ASSERT_EQ(attivi.size(), 7901);
    const TTabellaComuni& t = TTabellaComuni::Spedita();
    int righeAttive = 0;
    for (const TComune& c : t.Righe())
        if (c.Attivo && !c.Estero()) ++righeAttive;
    EXPECT_EQ(righeAttive, 7901);
    for (const QString& codice : attivi) {
        const TComune* c = t.PerCodice(codice);
        ASSERT_NE(c, nullptr) << codice.toStdString();
        EXPECT_TRUE(c->Attivo) << codice.toStdString();
    }
}

// The start-up check trusts the version written beside the table: it must
// describe the very table shipped.
TEST(Comuni, LaVersioneSpeditaDescriveLaTabella) {
    QFile f(QStringLiteral(":/dati/comuni.tsv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const TVersioneComuni& v = VersioneComuniSpedita();
    EXPECT_EQ(v.Firma,
              QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex()));
    EXPECT_EQ(v.Righe, qlonglong(TTabellaComuni::Spedita().Righe().size()));
}

struct CasoCodice {
    const char* Codice;
    const char* Data; // empty: today's period
    const char* Nome;
    const char* Provincia;
    bool Attivo;
};

void PrintTo(const CasoCodice& k, std::ostream* os) {
    *os << k.Codice << " " << k.Data;
}

class ComuniPerCodice : public ::testing::TestWithParam<CasoCodice> {};

TEST_P(ComuniPerCodice, PeriodoValidoAllaData) {
    const CasoCodice& k = GetParam();
    const TComune* c = TTabellaComuni::Spedita().PerCodice(
        QString::fromLatin1(k.Codice), QDate::fromString(QString::fromLatin1(k.Data), Qt::ISODate));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Denominazione, QString::fromUtf8(k.Nome));
    EXPECT_EQ(c->Provincia, QString::fromLatin1(k.Provincia));
    EXPECT_EQ(c->Attivo, k.Attivo);
}

INSTANTIATE_TEST_SUITE_P(
    Tabella, ComuniPerCodice,
    ::testing::Values(CasoCodice{"H501", "", "ROMA", "RM", true},
                      // a period since closed (a change of its data), not the active one
                      CasoCodice{"h501", "1980-01-01", "ROMA", "RM", false},
                      // renamed: the old name on an old date, the new one today
                      CasoCodice{"A001", "1900-05-01", "ABANO", "PD", false},
                      CasoCodice{"A001", "", "ABANO TERME", "PD", true},
                      // moved to a new province in 1992
                      CasoCodice{"D704", "1950-01-01", "FORLÌ", "FO", false},
                      CasoCodice{"D704", "2000-01-01", "FORLÌ", "FC", true},
                      // ceased in 2018 (merged)
                      CasoCodice{"D005", "1975-06-15", "CORIGLIANO CALABRO", "CS", false},
                      CasoCodice{"D005", "", "CORIGLIANO CALABRO", "CS", false},
                      // foreign states
                      CasoCodice{"Z110", "", "FRANCIA", "EE", true},
                      CasoCodice{"Z404", "1990-01-01", "STATI UNITI D'AMERICA", "EE", true}));

TEST(Comuni, CodiceSconosciuto) {
    EXPECT_EQ(TTabellaComuni::Spedita().PerCodice(QStringLiteral("Q999")), nullptr);
    EXPECT_EQ(TTabellaComuni::Spedita().PerCodice(QString()), nullptr);
}

struct CasoNome {
    const char* Nome;
    const char* Data;
    QStringList Codici;
};

void PrintTo(const CasoNome& k, std::ostream* os) {
    *os << k.Nome << " " << k.Data;
}

class ComuniPerNome : public ::testing::TestWithParam<CasoNome> {};

TEST_P(ComuniPerNome, CodiciDelNome) {
    const CasoNome& k = GetParam();
    QStringList codici;
    for (const TComune* c : TTabellaComuni::Spedita().PerNome(
             QString::fromUtf8(k.Nome), QDate::fromString(QString::fromLatin1(k.Data), Qt::ISODate)))
        codici << c->CodiceCatastale;
    codici.sort();
    EXPECT_EQ(codici, k.Codici);
}

INSTANTIATE_TEST_SUITE_P(Tabella, ComuniPerNome,
                         ::testing::Values(CasoNome{"Roma", "", {"H501"}},
                                           // accents, apostrophes and case do not count
                                           CasoNome{"forli", "", {"D704"}}, CasoNome{"FORLI'", "", {"D704"}},
                                           // the other language of a bilingual name
                                           CasoNome{"Bozen", "", {"A952"}},
                                           // the old name only while it was in use
                                           CasoNome{"ABANO", "1900-01-01", {"A001"}},
                                           CasoNome{"ABANO", "1990-01-01", {}},
                                           CasoNome{"Corigliano Calabro", "1975-06-15", {"D005"}},
                                           CasoNome{"Francia", "", {"Z110"}},
                                           CasoNome{"Nessun comune", "", {}}));
