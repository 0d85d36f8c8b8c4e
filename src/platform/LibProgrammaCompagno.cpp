#include "platform/LibProgrammaCompagno.h"

namespace {

TEsitoServizio NonSupportatoCompagno() {
    return NonSupportato(QStringLiteral("Il collegamento con il programma DuridaZE"));
}

} // namespace

TEsitoServizio TProgrammaCompagnoNonSupportato::Avvia() {
    return NonSupportatoCompagno();
}

TEsitoServizio TProgrammaCompagnoNonSupportato::Invia(TIntestazioneVezire& intestazione, const TVezireIn&) {
    intestazione.Risultato = CODICE_NON_SUPPORTATO;
    return NonSupportatoCompagno();
}

TEsitoServizio TProgrammaCompagnoNonSupportato::LeggiRisposta(TVezireOut& risposta) {
    risposta = TVezireOut{};
    return NonSupportatoCompagno();
}

TProgrammaCompagno& ProgrammaCompagno() {
    return Servizio<TProgrammaCompagno, TProgrammaCompagnoNonSupportato>();
}

std::unique_ptr<TProgrammaCompagno> InstallaProgrammaCompagno(std::unique_ptr<TProgrammaCompagno> servizio) {
    return InstallaServizio(std::move(servizio));
}
