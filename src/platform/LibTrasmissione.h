#pragma once
// The automation interface of the family's transmission program (Corrivo
// Suite), late bound by name on Windows: it takes filing files into its
// archive, sends them, tells when it sent them and downloads their receipts.
// The program does not exist on this system: its implementation answers
// every call with "not supported", and the bridge goes on without a
// connection as it does when the program is missing.

#include "platform/LibPiattaforma.h"

#include <QDate>
#include <QString>

class TAutomazioneTrasmissione {
public:
    virtual ~TAutomazioneTrasmissione() = default;
    // Creates the automation object (a fresh one each time, replacing the
    // previous) and reads its LocalPath.
    virtual TEsitoServizio Crea(QString& localPath) = 0;
    // Initialize: opens a connection with the program's user and password.
    virtual TEsitoServizio Inizializza(const QString& localPath, const QString& utente,
                                       const QString& password) = 0;
    // ImportForniture2_1: takes the filing file (full path) into the archive.
    virtual TEsitoServizio ImportaForniture(const QString& percorsoFile) = 0;
    // InviaFornitureEx: sends a supply of the archive.
    virtual TEsitoServizio InviaForniture(const QString& intermediario, const QString& descrizione,
                                          const QString& nomeFile, const QString& esito) = 0;
    // ScaricaRicevuteEx: downloads the receipts of the listed files sent in
    // the period.
    virtual TEsitoServizio ScaricaRicevute(const QString& intermediario, const QString& descrizione,
                                           const QString& listaFile, const QDate& dal, const QDate& al) = 0;
    // GetDtInvioFornituraEx: the sending dates of the ";"-terminated list of
    // names, into risposta.
    virtual TEsitoServizio DateInvioForniture(const QString& listaFile, QString& risposta) = 0;
};

class TAutomazioneTrasmissioneNonSupportata : public TAutomazioneTrasmissione {
public:
    TEsitoServizio Crea(QString& localPath) override;
    TEsitoServizio Inizializza(const QString&, const QString&, const QString&) override;
    TEsitoServizio ImportaForniture(const QString&) override;
    TEsitoServizio InviaForniture(const QString&, const QString&, const QString&, const QString&) override;
    TEsitoServizio ScaricaRicevute(const QString&, const QString&, const QString&, const QDate&,
                                   const QDate&) override;
    TEsitoServizio DateInvioForniture(const QString&, QString& risposta) override;
};

TAutomazioneTrasmissione& AutomazioneTrasmissione();
std::unique_ptr<TAutomazioneTrasmissione>
InstallaAutomazioneTrasmissione(std::unique_ptr<TAutomazioneTrasmissione> servizio);
