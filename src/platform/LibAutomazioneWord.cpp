/*
 * Answers word-processor requests with a failed "not supported" result and gives access to the one
 * installed implementation, which is created on first use unless another was installed before.
 */
#include "platform/LibAutomazioneWord.h"

namespace {

// The subject is feminine, so true makes the message end in "supportata".
TEsitoServizio NonSupportataWord() {
    return NonSupportato(QStringLiteral("L'automazione del programma di videoscrittura"), true);
}

} // namespace

TEsitoServizio TAutomazioneWordNonSupportata::ApriModello(const QString&) {
    return NonSupportataWord();
}

TEsitoServizio TAutomazioneWordNonSupportata::SostituisciTesto(const QString&, const QString&) {
    return NonSupportataWord();
}

TEsitoServizio TAutomazioneWordNonSupportata::SalvaCome(const QString&) {
    return NonSupportataWord();
}

TEsitoServizio TAutomazioneWordNonSupportata::Mostra() {
    return NonSupportataWord();
}

TAutomazioneWord& AutomazioneWord() {
    return Servizio<TAutomazioneWord, TAutomazioneWordNonSupportata>();
}

std::unique_ptr<TAutomazioneWord> InstallaAutomazioneWord(std::unique_ptr<TAutomazioneWord> servizio) {
    return InstallaServizio(std::move(servizio));
}
