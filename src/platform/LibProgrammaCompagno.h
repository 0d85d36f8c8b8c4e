#pragma once
// The client of the companion desktop program (DuridaZE), which shows some
// windows of its own on behalf of the calling program: commands and replies
// travel between the two processes as window messages. The program does not
// exist on this system: its implementation cannot start it, so the bridge's
// callers go on without it.

#include "platform/LibPiattaforma.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// A command to the companion program.
struct TVezireIn {
    int32_t Comando = 0;
    int32_t Versione = 0;
    int32_t Valore = 0;
    QString ValoreStr;
};

// Its reply.
struct TVezireOut {
    int32_t Esito = 0; // 0 = success
    int32_t Valore = 0;
    QString ValoreStr;
    int32_t IsFile = 0;
};

// The header sent with every command.
struct TIntestazioneVezire {
    uint16_t Numero = 0;   // supplied by the client (NumeroIntestazione)
    uint32_t Finestra = 0; // the window that is to receive the reply
    int32_t Risultato = 0; // filled by the send: 0 = accepted
};

class TProgrammaCompagno {
public:
    virtual ~TProgrammaCompagno() = default;
    // Makes sure the program runs, starting it when needed.
    virtual TEsitoServizio Avvia() = 0;
    // Sends the command; fills the header's result code.
    virtual TEsitoServizio Invia(TIntestazioneVezire& intestazione, const TVezireIn& comando) = 0;
    // Reads the reply announced by the reply message.
    virtual TEsitoServizio LeggiRisposta(TVezireOut& risposta) = 0;
    // The window message that announces a reply (its WParam carries a result code).
    virtual uint32_t MessaggioRisposta() const = 0;
    virtual QString NomeEseguibile() const = 0;
    virtual uint16_t NumeroIntestazione() const = 0;
};

class TProgrammaCompagnoNonSupportato : public TProgrammaCompagno {
public:
    TEsitoServizio Avvia() override;
    TEsitoServizio Invia(TIntestazioneVezire& intestazione, const TVezireIn& comando) override;
    TEsitoServizio LeggiRisposta(TVezireOut& risposta) override;
    uint32_t MessaggioRisposta() const override { return 0; }
    QString NomeEseguibile() const override { return QString(); }
    uint16_t NumeroIntestazione() const override { return 0; }
};

TProgrammaCompagno& ProgrammaCompagno();
std::unique_ptr<TProgrammaCompagno> InstallaProgrammaCompagno(std::unique_ptr<TProgrammaCompagno> servizio);

// The 12 bytes of the header as they travel with a command: 1, 1, the
// client's number (16 bits), the window that receives the reply (32 bits),
// the result code (32 bits); little-endian.
QByteArray IntestazioneVezireInByte(const TIntestazioneVezire& intestazione);

// Delivery of the companion's reply message to the program's window that
// waits for it (the header's Finestra): the client calls ConsegnaRispostaVezire
// when the reply message arrives, with its WParam (a result code). A window
// registers its receiver while it waits and removes it when it stops
// waiting. False when no window of that number waits.
using TRicevitoreRispostaVezire = std::function<void(int32_t wParam)>;
void RegistraRicevitoreVezire(uint32_t finestra, TRicevitoreRispostaVezire ricevitore);
void RimuoviRicevitoreVezire(uint32_t finestra);
bool ConsegnaRispostaVezire(uint32_t finestra, int32_t wParam);
