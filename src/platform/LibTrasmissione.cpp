/*
 * Refuses the operations of the transmission program with one "not supported" answer and gives
 * access to the installed implementation. Output strings are emptied before the refusal, so a
 * caller does not read a path or dates left from an earlier call. The service object is made on
 * first use and stays until another is installed.
 */
#include "platform/LibTrasmissione.h"

namespace {

TEsitoServizio NonSupportataTrasmissione() {
    return NonSupportato(QStringLiteral("L'interfaccia di automazione di Corrivo Suite"), true);
}

} // namespace

TEsitoServizio TAutomazioneTrasmissioneNonSupportata::Crea(QString& localPath) {
    localPath.clear();
    return NonSupportataTrasmissione();
}

TEsitoServizio TAutomazioneTrasmissioneNonSupportata::Inizializza(const QString&, const QString&,
                                                                  const QString&) {
    return NonSupportataTrasmissione();
}

TEsitoServizio TAutomazioneTrasmissioneNonSupportata::ImportaForniture(const QString&) {
    return NonSupportataTrasmissione();
}

TEsitoServizio TAutomazioneTrasmissioneNonSupportata::InviaForniture(const QString&, const QString&,
                                                                     const QString&, const QString&) {
    return NonSupportataTrasmissione();
}

TEsitoServizio TAutomazioneTrasmissioneNonSupportata::ScaricaRicevute(const QString&, const QString&,
                                                                      const QString&, const QDate&,
                                                                      const QDate&) {
    return NonSupportataTrasmissione();
}

TEsitoServizio TAutomazioneTrasmissioneNonSupportata::DateInvioForniture(const QString&, QString& risposta) {
    risposta.clear();
    return NonSupportataTrasmissione();
}

TAutomazioneTrasmissione& AutomazioneTrasmissione() {
    return Servizio<TAutomazioneTrasmissione, TAutomazioneTrasmissioneNonSupportata>();
}

std::unique_ptr<TAutomazioneTrasmissione>
InstallaAutomazioneTrasmissione(std::unique_ptr<TAutomazioneTrasmissione> servizio) {
    // The caller owns the replaced object it gets back. References obtained earlier from
    // AutomazioneTrasmissione still point to that object, not to the new one.
    return InstallaServizio(std::move(servizio));
}
