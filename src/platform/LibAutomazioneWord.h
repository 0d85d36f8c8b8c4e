#pragma once
// Word-processor automation: a document made from a ".doc" template whose
// placeholders are replaced with data, then saved or shown. Word's
// automation does not exist on this system: its implementation answers that
// it is not supported (the page that would use it stays hidden here).

#include "platform/LibPiattaforma.h"

#include <QString>

class TAutomazioneWord {
public:
    virtual ~TAutomazioneWord() = default;
    // Opens a new document from the template.
    virtual TEsitoServizio ApriModello(const QString& modello) = 0;
    // Replaces every occurrence of the placeholder in the open document.
    virtual TEsitoServizio SostituisciTesto(const QString& segnaposto, const QString& testo) = 0;
    virtual TEsitoServizio SalvaCome(const QString& nomeFile) = 0;
    // Hands the open document to the user in the word processor's window.
    virtual TEsitoServizio Mostra() = 0;
    // Closes the open document without saving it; nothing when none is open.
    virtual void Chiudi() = 0;
};

class TAutomazioneWordNonSupportata : public TAutomazioneWord {
public:
    TEsitoServizio ApriModello(const QString&) override;
    TEsitoServizio SostituisciTesto(const QString&, const QString&) override;
    TEsitoServizio SalvaCome(const QString&) override;
    TEsitoServizio Mostra() override;
    void Chiudi() override {}
};

TAutomazioneWord& AutomazioneWord();
std::unique_ptr<TAutomazioneWord> InstallaAutomazioneWord(std::unique_ptr<TAutomazioneWord> servizio);
