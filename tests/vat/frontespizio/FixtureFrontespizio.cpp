/*
 * Prepares the archives for tests of the front page, on top of the VAT fixture. The registry is
 * rebuilt from its own definition and filled here, while the front pages are inserted by
 * CreaArchiviIva. Small helpers then add modules, read back one column and list the texts of the
 * messages shown. Global data changed by a test is reset when it ends.
 */
#include "FixtureFrontespizio.h"

#include "database/LibDB.h"
#include "database/LibDBTabelle.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "taxpayers/LibAnagraficaUnica.h"

#include <QSqlQuery>

QString CodiceRossi() {
    return CodiceFiscale(QStringLiteral("RSSMRA80A01H501"));
}

QString CodiceIntermediario() {
    return CodiceFiscale(QStringLiteral("BNCLRD70B02F205"));
}

void FrontespizioProva::SetUp() {
    ASSERT_NO_FATAL_FAILURE(IvaProva::SetUp());
    PrgConf.Impostazioni.Globale.DisabilitaSchedaAC = false;
}

void FrontespizioProva::TearDown() {
    // Printed before the base TearDown, while the recorded requests can still be read.
    if (HasFailure())
        for (const QString& t : TestiMessaggi())
            std::cerr << "  messaggio: " << t.toStdString() << "\n";
    ServiziAnagrafica = TServiziAnagrafica();
    AUdati = TAUdati();
    IvaProva::TearDown();
}

void FrontespizioProva::CreaArchiviFrontespizio(const std::vector<TDichiaranteProva>& dichiaranti,
                                                const std::map<QString, QString>& rappresentanti) {
    // A copy with Registro off, so that CreaArchiviIva inserts the front pages only: registry rows
    // written there would be lost in the drop below.
    std::vector<TDichiaranteProva> soloFrontespizio = dichiaranti;
    for (TDichiaranteProva& d : soloFrontespizio)
        d.Registro = false;
    ASSERT_NO_FATAL_FAILURE(CreaArchiviIva(soloFrontespizio));
    // The registry as its definition makes it, so that the front page's
    // link reads and writes the representative's column.
    const QString registro = GetNomeTabellaRes(0, 0);
    ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("drop table ") + registro, QStringLiteral("test"), true));
    ASSERT_NO_FATAL_FAILURE(CreaTabelle({0}));
    for (const TDichiaranteProva& d : dichiaranti) {
        // Keys with an underscore get a front page but no registry row of their own.
        if (!d.Registro || d.Key1.contains(u'_')) continue;
        const auto r = rappresentanti.find(d.Key1);
        UniDB->EseguiDiretto(QStringLiteral("insert into ") + registro +
                                 QStringLiteral(" (key1, cogn_rag_s, nome, cfrapprleg) values (?, ?, ?, ?)"),
                             {d.Key1, d.Cognome, d.Nome, r == rappresentanti.end() ? QString() : r->second});
    }
}

// Needs loaded definitions whose table 90 has a quadricomp column. The table is made at the first
// call and kept by the later ones.
void FrontespizioProva::InserisciModulo(const QString& key1, int key2, const QVariant& quadricomp) {
    ASSERT_NO_FATAL_FAILURE(CreaTabelle({90}));
    UniDB->EseguiDiretto(QStringLiteral("insert into ") + GetNomeTabellaRes(90, 0) +
                             QStringLiteral(" (key1, key2, quadricomp) values (?, ?, ?)"),
                         {key1, key2, quadricomp});
}

// Gives an invalid QVariant when the key has no row. The column name becomes part of the SQL, as
// only values can be bound.
QVariant FrontespizioProva::ColonnaFrontespizio(const QString& key1, const QString& colonna) {
    QVariant v;
    UniDB->EseguiPreparata(QStringLiteral("select ") + colonna + QStringLiteral(" from ") +
                               GetNomeTabellaRes(3, 0) + QStringLiteral(" where key1 = ?"),
                           {key1}, [&v](QSqlQuery& q) {
                               if (q.next()) v = q.value(0);
                           });
    return v;
}

QStringList FrontespizioProva::TestiMessaggi() const {
    QStringList r;
    for (const TMessaggioMostrato& m : Messaggi())
        r << m.Testo;
    return r;
}
