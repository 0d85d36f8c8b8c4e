#pragma once
// What the registered filing files hold: the taxpayers whose returns each
// file of this program carries, read from the files themselves (the register
// keeps names and states only), and which file a later one replaces for a
// taxpayer. A corrected return generated again makes a second file with the
// same taxpayer; until the first is sent, only the later one may go, and the
// user is told so where the return is corrected, generated and registered.

#include <QString>
#include <QStringList>

#include <vector>

struct TFileRegistrato {
    QString NomeFile;
    int Progressivo = 0;
    // Sent: a send date or a protocol in the register.
    bool Inviato = false;
    QString DataInvio;
    // The codes of the returns it holds, in the file's order; empty when the
    // file is not found in the filing folders or is not a filing file.
    QStringList Codici;
    bool Trovato = false;
};

// The codes of the returns (records B) of a filing file of 1900-byte
// records; empty when it is not one.
QStringList CodiciDichiarazioniNelFile(const QString& percorso);
// Where a registered file is: the folder of files not yet checked, else the
// folder of checked files; empty when in neither.
QString PercorsoFileRegistrato(const QString& nomeFile);
// This program's registered files in the register's order, with what they
// hold; empty when the register cannot be read.
std::vector<TFileRegistrato> FileRegistratiConContenuto();
// For a file of the list: the later files that hold one of its returns, each
// as "file (codice)"; none for a file already sent, which no later file can
// take back.
QStringList SostituzioniDelFile(const std::vector<TFileRegistrato>& files, size_t indice);
// The registered files that hold the return of that code, other than
// escluso, as "nome file (non ancora inviato)" or "nome file (inviato il ...)";
// with soloNonInviati, only those not yet sent.
QStringList FileConDichiarazione(const std::vector<TFileRegistrato>& files, const QString& codice,
                                 const QString& escluso = QString(), bool soloNonInviati = false);
