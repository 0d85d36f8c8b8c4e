#pragma once
// A new e-mail prepared in the user's own mail program and left open for the
// user to complete and send: the program never sends mail itself. The
// desktop's "xdg-email" hands the message (recipient, subject, body,
// attachment) to whichever mail program the user has chosen; another client
// can be registered in its place.

#include <QString>
#include <QStringList>

struct TMessaggioEmail {
    QString Indirizzo; // lower case; empty: no recipient
    QString Oggetto;
    QString Corpo; // lines joined by "\n"
    QString Allegato;
};

class TClientPosta {
public:
    virtual ~TClientPosta() = default;
    // A mail program can be reached at all.
    virtual bool Disponibile() = 0;
    // Opens the prepared message; false, with *errore set, when the mail
    // program refused it or could not be started.
    virtual bool Componi(const TMessaggioEmail& messaggio, QString* errore) = 0;
};

// "xdg-email" found on PATH, waited for up to 30 s.
class TClientPostaXdg : public TClientPosta {
public:
    bool Disponibile() override;
    bool Componi(const TMessaggioEmail& messaggio, QString* errore) override;
};

// Registers the client (not owned); nullptr: "xdg-email" again.
void ImpostaClientPosta(TClientPosta* client);
TClientPosta* GetClientPosta();

// The message MakeEmail hands over, built from its arguments, the user's
// standard e-mail text, the program's title and the sender firm (the active
// intermediary's name).
TMessaggioEmail ComponiEmail(const QString& indirizzo, const QString& oggetto, const QString& allegato,
                             const QStringList& righe);

// Prepares the message in the mail program. True when handed over. With no
// mail program: the information "Impossibile creare email" / "Nessun client
// di posta predefinito trovato" and false; a refusal is reported under
// "MakeEmail" with the address and the attachment, and gives false.
bool MakeEmail(const QString& indirizzo, const QString& oggetto, const QString& allegato,
               const QStringList& righe);
