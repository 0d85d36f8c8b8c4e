/*
 * Refuses to start, write to or read from the companion program, lays out the command header as
 * bytes and routes reply messages to waiting windows. Receivers sit in one process-wide map keyed
 * by window number. A window registers before it waits, delivery looks it up and calls it, and
 * removal ends the waiting.
 */
#include "platform/LibProgrammaCompagno.h"

#include <map>

namespace {

TEsitoServizio NonSupportatoCompagno() {
    return NonSupportato(QStringLiteral("Il collegamento con il programma DuridaZE"));
}

} // namespace

TEsitoServizio TProgrammaCompagnoNonSupportato::Avvia() {
    return NonSupportatoCompagno();
}

TEsitoServizio TProgrammaCompagnoNonSupportato::Invia(TIntestazioneVezire& intestazione, const TVezireIn&) {
    // The header carries the refusal too: its initial 0 would read as accepted to a caller that
    // looks only at Risultato.
    intestazione.Risultato = CODICE_NON_SUPPORTATO;
    return NonSupportatoCompagno();
}

TEsitoServizio TProgrammaCompagnoNonSupportato::LeggiRisposta(TVezireOut& risposta) {
    // Clears whatever an earlier reply left in the caller's object.
    risposta = TVezireOut{};
    return NonSupportatoCompagno();
}

TProgrammaCompagno& ProgrammaCompagno() {
    return Servizio<TProgrammaCompagno, TProgrammaCompagnoNonSupportato>();
}

std::unique_ptr<TProgrammaCompagno> InstallaProgrammaCompagno(std::unique_ptr<TProgrammaCompagno> servizio) {
    return InstallaServizio(std::move(servizio));
}

QByteArray IntestazioneVezireInByte(const TIntestazioneVezire& intestazione) {
    QByteArray b(12, '\0');
    auto scrivi = [&b](int posizione, uint32_t valore, int larghezza) {
        // Lowest byte first: Numero 0x1234 becomes 34 12 at offsets 2 and 3.
        for (int i = 0; i < larghezza; ++i)
            b[posizione + i] = static_cast<char>((valore >> (8 * i)) & 0xFF);
    };
    scrivi(0, 1, 1);
    scrivi(1, 1, 1);
    scrivi(2, intestazione.Numero, 2);
    scrivi(4, intestazione.Finestra, 4);
    scrivi(8, static_cast<uint32_t>(intestazione.Risultato), 4);
    return b;
}

namespace {

std::map<uint32_t, TRicevitoreRispostaVezire>& Ricevitori() {
    static std::map<uint32_t, TRicevitoreRispostaVezire> ricevitori;
    return ricevitori;
}

} // namespace

void RegistraRicevitoreVezire(uint32_t finestra, TRicevitoreRispostaVezire ricevitore) {
    // Registering a number again replaces its receiver.
    Ricevitori()[finestra] = std::move(ricevitore);
}

void RimuoviRicevitoreVezire(uint32_t finestra) {
    Ricevitori().erase(finestra);
}

bool ConsegnaRispostaVezire(uint32_t finestra, int32_t wParam) {
    const auto it = Ricevitori().find(finestra);
    if (it == Ricevitori().end()) return false;
    // A copy: the receiver may remove itself while it runs.
    const TRicevitoreRispostaVezire ricevitore = it->second;
    ricevitore(wParam);
    return true;
}
