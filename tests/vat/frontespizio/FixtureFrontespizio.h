#pragma once
// The front page over a real data database: the registry built from its
// shipped definition (with the legal representative's column), the front
// page and the modules' table (90) as the shipped definitions make them.

#include "FixtureIva.h"

#include <QVariant>

#include <map>

class FrontespizioProva : public IvaProva {
protected:
    void SetUp() override;
    void TearDown() override;

    // The taxpayers on the registry (their cards with the representatives of
    // rappresentanti, by code) and on the front page; extended keys "CF_2"
    // get a front-page row only, their card being the code's.
    void CreaArchiviFrontespizio(const std::vector<TDichiaranteProva>& dichiaranti,
                                 const std::map<QString, QString>& rappresentanti = {});
    // One module of table 90 (created on first use); a null quadricomp stays null.
    void InserisciModulo(const QString& key1, int key2, const QVariant& quadricomp);
    // A column of the front-page row of key1; null when there is no such row.
    QVariant ColonnaFrontespizio(const QString& key1, const QString& colonna);
    // The texts of the messages shown since the test began.
    QStringList TestiMessaggi() const;
};

// The codes of the fixtures: a person whose code checks out against ROSSI
// MARIO, a further return of the same person, an intermediary.
QString CodiceRossi();
QString CodiceIntermediario();
