#pragma once
// A small web server on 127.0.0.1 that answers every request with one body,
// for the code that reads pages and lists over HTTP. It runs on the test's
// own event loop: the code under test must pump events while it waits.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

class TServerHttp {
public:
    explicit TServerHttp(QByteArray corpo, QByteArray tipo = QByteArrayLiteral("text/plain"))
        : m_corpo(std::move(corpo)), m_tipo(std::move(tipo)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray richiesta = s->readAll();
                    ++Richieste;
                    const bool testa = richiesta.startsWith("HEAD");
                    s->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: " + m_tipo +
                        "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(m_corpo.size()) +
                        "\r\n\r\n" + (testa ? QByteArray() : m_corpo));
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    QString Indirizzo(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    int Richieste = 0;

private:
    QTcpServer m_server;
    QByteArray m_corpo;
    QByteArray m_tipo;
};
