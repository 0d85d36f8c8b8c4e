#pragma once
// The F24 archive in the data database: the tables that the F24 program's
// definition file (FILE_INF_F24) names, read from the definitions the
// installation stores, and the rows the program ships for two of them: the
// tribute codes (table 204, from the Agency's table of F24 codes in
// data/fiscale) and the instalment plans of the VAT balance (table 205). The
// hand-over of quadro VX writes into this archive, so a data database gets it
// at start; the user's own rows are never touched.

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

// The rows the program ships for one table of the archive.
struct TRigheSpediteF24 {
    int IdRes = 0;
    QStringList Colonne; // key1 first
    std::vector<QVariantList> Righe;
    // Changes whenever the shipped rows change.
    QString Firma;
};

// The shipped rows of tables 204 and 205, built once from the program's
// resources. Texts are as shipped; the install cuts them to the column's length.
const std::vector<TRigheSpediteF24>& RigheSpediteArchivioF24();

// At start: creates every table of the archive the data database lacks (a
// new installation, or one that predates a table) with its index, and writes
// the shipped rows into a table just created or whose shipped rows changed
// since they were last written: a shipped code gets the shipped values, the
// codes the user added stay as they are. Nothing when all is in place. One
// transaction, waited for by a second workstation starting at the same time.
// False, after telling the user why, when it could not.
bool AggiornaArchivioF24SeServe();

// Why the F24 archive cannot take a hand-over now: its definitions are not
// installed, a table of it is missing, or the database does not answer. In
// words for the user, without any message; empty when the archive is there.
QString MotivoArchivioF24NonDisponibile();
