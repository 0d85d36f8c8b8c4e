#pragma once
// A small HTTP/1.1 server for the download tests, in the test process, bound
// to 127.0.0.1 on a free port. Each path answers as planned (status, body,
// headers, no Content-Length, a body shorter than announced, a slow body, a
// redirect); every request is counted per path. Requests are bounded (64 KiB
// of headers) and every answer closes its connection.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

struct TRispostaHttp {
    int Stato = 200;
    QByteArray Corpo;
    QList<QPair<QByteArray, QByteArray>> Intestazioni;
    bool SenzaLunghezza = false;     // no Content-Length: the end of the body is the close
    qint64 LunghezzaAnnunciata = -1; // announced in place of the real size (a truncated body)
    int PausaPrimaMs = 0;            // silence before the answer
    int PezzoByte = 0;               // with PausaPezziMs: the body in pieces of this size...
    int PausaPezziMs = 0;            // ...one every so many ms
};

class TServerHttpProva : public QObject {
    Q_OBJECT
public:
    TServerHttpProva();
    ~TServerHttpProva() override;
    bool Avvia();
    quint16 Porta() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>" + path.
    QString Url(const QString& path) const;

    void Imposta(const QString& path, const TRispostaHttp& risposta) { m_risposte.insert(path, risposta); }
    void ImpostaCorpo(const QString& path, const QByteArray& corpo, int stato = 200);
    void Redirect(const QString& path, const QString& destinazione, int stato = 302);
    int Richieste(const QString& path) const { return m_conteggi.value(path); }
    int RichiesteTotali() const;
    // The request headers of the last request to the path (names lower case).
    QHash<QByteArray, QByteArray> UltimeIntestazioni(const QString& path) const {
        return m_intestazioni.value(path);
    }
    QByteArray UltimoMetodo(const QString& path) const { return m_metodi.value(path); }

private:
    void Leggi(QTcpSocket* s);
    void Rispondi(QTcpSocket* s, const QByteArray& metodo, const QString& path);

    QTcpServer m_server;
    QHash<QString, TRispostaHttp> m_risposte;
    QHash<QString, int> m_conteggi;
    QHash<QString, QHash<QByteArray, QByteArray>> m_intestazioni;
    QHash<QString, QByteArray> m_metodi;
    QHash<QTcpSocket*, QByteArray> m_buffer;
};
