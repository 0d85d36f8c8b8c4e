#pragma once
// The local socket through which a second start of the program finds the
// running one: a Unix-domain socket file in the temporary folder, as the
// system's other local sockets, that only its user may use. A plain socket
// and the event loop's notifier are all it takes; start-up then does not
// load the network library and everything it brings with it.
//
// The exchange is one line each way: the new start writes "ATTIVA", the
// running instance brings its main window forward and answers "OK".

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

class TServerIstanzaLocale : public QObject {
public:
    // attiva runs in the event loop for every "ATTIVA" received.
    explicit TServerIstanzaLocale(std::function<void()> attiva);
    ~TServerIstanzaLocale() override;

    // Listens on the name; false when the name is taken (by a running
    // instance or by the file of one that ended without closing it) or the
    // socket cannot be made.
    bool Ascolta(const QString& nome);

    // The socket file of the name.
    static QString Percorso(const QString& nome);
    // Removes the file a dead instance left behind.
    static void Rimuovi(const QString& nome);

private:
    void Accetta();

    std::function<void()> m_attiva;
    int m_fd = -1;
    QString m_percorso;
    std::unique_ptr<QSocketNotifier> m_notifica;
};

// Asks the instance listening on the name to come forward: true when one
// took the connection (its answer is awaited up to risposta ms).
bool ChiediAttivazioneIstanza(const QString& nome, int risposta = 3000);
