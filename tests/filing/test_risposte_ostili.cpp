// Replies that break their own framing, from a raw server on 127.0.0.1 that
// writes exactly the bytes the test made: a chunk size that overflows or is
// no number, a chunk without its line end, a body shorter than its
// Content-Length, a connection closed mid-body, a compressed body that does
// not decode, a server that trickles. Each is a failure with its Italian
// reason, through the text reader, the file download (no file left under the
// final name) and the transfer object; sound replies of the same kinds still
// arrive whole. The overall limit of a file download grows with its size.

#include "SupportoDownload.h"

#include "filing/LibDownload.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

#include <memory>

namespace {

// One step of a raw reply: bytes to write, then a pause, or the close.
struct TPasso {
    // Written and flushed as one piece. An empty Dati writes nothing, so a step can also serve as
    // a bare close.
    QByteArray Dati;
    int PausaMs = 0;
    // Checked before Dati, so bytes placed in a closing step are never sent; the closing steps
    // below are therefore written {{}, 0, true}.
    bool Chiudi = false;
};

// Answers every request with the steps, whatever was asked.
class TServerGrezzo {
public:
    TServerGrezzo() {
        // One newConnection signal may stand for several waiting sockets, so the loop takes them
        // until nextPendingConnection() gives null. With the server as context object, the handler
        // goes when the server goes.
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                // A request can arrive in pieces over several readyRead signals. The buffer is
                // shared with the lambda, so it lives as long as that connection of signal and
                // slot.
                auto richiesta = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, richiesta] {
                    *richiesta += s->readAll();
                    // The blank line ends the request headers. Until it has come nothing is
                    // answered, so a reply never overtakes its request.
                    if (!richiesta->contains("\r\n\r\n")) return;
                    // Each connection gets one reply: without this, further bytes from the client
                    // would find the blank line still in the buffer and start the steps a second
                    // time.
                    QObject::disconnect(s, &QTcpSocket::readyRead, nullptr, nullptr);
                    ++m_richieste;
                    Esegui(s, 0);
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    // Sockets handed out by QTcpServer are its children, so findChildren() reaches the ones still
    // open. Their signals are cut first so that abort() runs no handler on a socket about to be
    // deleted. Deleting a socket also drops the timer of a paused reply, whose context it is, so
    // no step runs on a destroyed server.
    ~TServerGrezzo() {
        m_server.close();
        for (QTcpSocket* s : m_server.findChildren<QTcpSocket*>()) {
            s->disconnect();
            s->abort();
            delete s;
        }
    }
    // Port 0 lets the system pick a free port, so tests running side by side don't collide. Url()
    // asks for the port chosen, hence it is right only after this call.
    bool Avvia() { return m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0); }
    QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    // Esegui() reads the list as it goes and keeps no copy per connection, so replace it between
    // requests and not while a reply is pausing.
    void Imposta(const QList<TPasso>& passi) { m_passi = passi; }
    int Richieste() const { return m_richieste; }

private:
    // Sends the steps from index i on. A pause ends the call and a timer enters it again at i + 1:
    // the server lives on the event loop of the test's thread, and a sleep there would also stop
    // whatever else that loop serves.
    void Esegui(QTcpSocket* s, qsizetype i) {
        // The client may hang up during a pause, and the socket then deletes itself through
        // deleteLater. The guarded pointer turns null in that case.
        QPointer<QTcpSocket> ps(s);
        for (; i < m_passi.size(); ++i) {
            const TPasso& p = m_passi[i];
            if (p.Chiudi) {
                ps->flush();
                // disconnectFromHost() lets the pending bytes go out before it closes, so the
                // client gets the whole truncated reply and then the end. An abort() here could
                // lose the bytes the case is about.
                ps->disconnectFromHost();
                return;
            }
            ps->write(p.Dati);
            ps->flush();
            // With no pause the loop goes straight on, and the client may well receive two such
            // steps joined together.
            if (p.PausaMs > 0) {
                QTimer::singleShot(p.PausaMs, ps, [this, ps, i] {
                    if (ps) Esegui(ps, i + 1);
                });
                return;
            }
        }
        // A list that runs out closes the connection too, so a final closing step only makes the
        // end explicit.
        ps->disconnectFromHost();
    }

    QTcpServer m_server;
    QList<TPasso> m_passi;
    int m_richieste = 0;
};

// Each header passed in altre must bring its own CR LF, since the one added at the end is the
// blank line that closes the headers. Given "Content-Length: 3\r\n" the head ends in "3\r\n\r\n";
// given nothing it names no framing, and the body runs to the close of the connection.
QByteArray Testa(const QByteArray& altre) {
    return "HTTP/1.1 200 OK\r\nConnection: close\r\n" + altre + "\r\n";
}

// The bytes compressed as gzip (finestra 31) or as zlib (15).
QByteArray Comprimi(const QByteArray& dati, int finestra) {
    // finestra is zlib's windowBits: 15 writes a zlib header, 15 + 16 = 31 a gzip one, and the
    // negative -15, also used below, a raw deflate stream with neither header nor checksum.
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, finestra, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound() gives the largest size this input can take, so the single deflate() call with
    // Z_FINISH has room to end the stream.
    QByteArray uscita(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(dati.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dati.constData()));
    z.avail_in = static_cast<uInt>(dati.size());
    z.next_out = reinterpret_cast<Bytef*>(uscita.data());
    z.avail_out = static_cast<uInt>(uscita.size());
    const int esito = deflate(&z, Z_FINISH);
    // The buffer was sized for the worst case; only the bytes really written are kept.
    uscita.truncate(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    // An empty result means failure, as even empty input compresses to a few bytes. The tests
    // assert on it before they build replies.
    return esito == Z_STREAM_END ? uscita : QByteArray();
}

// 57 bytes of plain ASCII. The sound replies cut it at 10 and 20 and compute the chunk sizes from
// its length, so it must stay longer than 20 bytes.
const QByteArray TESTO = "[Globale]\r\nVersione=25.1.0.12\r\nMessaggio=Nuova versione\r\n";

QByteArray Lunghezza(qsizetype n) {
    return "Content-Length: " + QByteArray::number(n) + "\r\n";
}

class RisposteOstili : public DownloadProva {
protected:
    // The raw server is added to what the base fixture sets up. The assertion stops a test whose
    // server could not listen, rather than letting it fail with misleading connection errors.
    void SetUp() override {
        DownloadProva::SetUp();
        ASSERT_TRUE(m_grezzo.Avvia());
    }
    TServerGrezzo m_grezzo;
};

struct TCasoOstile {
    const char* Nome;
    // A function, so the steps are built when the case runs. The gzip cases capture the compressed
    // bytes by reference, which holds because they are declared before the table and outlive it.
    std::function<QList<TPasso>()> Passi;
    const char* Motivo; // part of the reason told
};

} // namespace

TEST_F(RisposteOstili, OgniCorpoRottoEUnFallimentoConIlSuoMotivo) {
    // The long run of one letter gives a valid stream, from which the cases below make a cut one
    // and one with extra bytes.
    const QByteArray gzip = Comprimi(QByteArray(4000, 'z') + TESTO, 31);
    ASSERT_FALSE(gzip.isEmpty());
    const TCasoOstile casi[] = {
        {"dimensione di blocco oltre 64 bit e poi rumore",
         [] {
             // Sixteen F digits are 2^64 - 1, which fits an unsigned 64-bit number but not a
             // signed one. The reason must quote the size as it was received.
             return QList<TPasso>{{Testa("Transfer-Encoding: chunked\r\n") + "FFFFFFFFFFFFFFFF\r\n" +
                                   "rumore \x01\x02\xff senza senso"}};
         },
         "dimensione di un blocco non valida (\"FFFFFFFFFFFFFFFF\")"},
        {"dimensione di blocco di diciassette cifre",
         [] {
             // The size is 2^64 + 5. A reader that let it wrap at 64 bits would get 5, just the
             // length of "abcde", and take this reply for a sound one.
             return QList<TPasso>{
                 {Testa("Transfer-Encoding: chunked\r\n") + "10000000000000005\r\nabcde\r\n0\r\n\r\n"}};
         },
         "dimensione di un blocco non valida"},
        {"dimensione di blocco non esadecimale",
         [] { return QList<TPasso>{{Testa("Transfer-Encoding: chunked\r\n") + "zz\r\nabc\r\n0\r\n\r\n"}}; },
         "dimensione di un blocco non valida (\"zz\")"},
        {"dimensione di blocco vuota",
         [] { return QList<TPasso>{{Testa("Transfer-Encoding: chunked\r\n") + "\r\nabc\r\n0\r\n\r\n"}}; },
         "dimensione di un blocco non valida"},
        {"blocco senza CR LF dopo i dati",
         [] { return QList<TPasso>{{Testa("Transfer-Encoding: chunked\r\n") + "5\r\nciaoXX0\r\n\r\n"}}; },
         "blocco senza fine di riga"},
        {"riga della dimensione senza CR",
         [] { return QList<TPasso>{{Testa("Transfer-Encoding: chunked\r\n") + "5\nciao!\r\n0\r\n\r\n"}}; },
         "senza CR LF"},
        {"chiusa prima dell'ultimo blocco",
         [] {
             // The close falls neatly after a whole chunk, so only the absence of the zero-size
             // chunk tells that the body is incomplete.
             return QList<TPasso>{{Testa("Transfer-Encoding: chunked\r\n") + "5\r\nciao!\r\n"},
                                  {{}, 0, true}};
         },
         "prima dell'ultimo blocco"},
        {"chiusa nel mezzo di un blocco",
         [] {
             // Sizes are hexadecimal: 100 announces 256 bytes and 13 come. The pause gives the
             // client time to read them before the close.
             return QList<TPasso>{{Testa("Transfer-Encoding: chunked\r\n") + "100\r\nsolo un pezzo", 50},
                                  {{}, 0, true}};
         },
         "prima dell'ultimo blocco"},
        {"coda senza riga vuota finale",
         [] {
             // The zero-size chunk is there, but a chunked body ends only at the blank line after
             // the trailer headers, so this one still counts as cut.
             return QList<TPasso>{
                 {Testa("Transfer-Encoding: chunked\r\n") + "3\r\nabc\r\n0\r\nX-Coda: 1\r\n"}, {{}, 0, true}};
         },
         "prima dell'ultimo blocco"},
        {"corpo più corto della lunghezza",
         [] {
             // 1000 bytes announced less 500 sent leaves the 500 named in the reason.
             return QList<TPasso>{{Testa(Lunghezza(1000)) + QByteArray(500, 'c')}, {{}, 0, true}};
         },
         "mancano 500 byte dei 1000"},
        {"connessione chiusa a metà corpo dopo una pausa",
         [] {
             // Two pieces of 1000 arrive out of 5000, so 3000 are lacking: the count has to add up
             // over separate reads.
             return QList<TPasso>{{Testa(Lunghezza(5000)) + QByteArray(1000, 'm'), 100},
                                  {QByteArray(1000, 'm')},
                                  {{}, 0, true}};
         },
         "mancano 3000 byte dei 5000"},
        {"lunghezze ripetute diverse",
         [] { return QList<TPasso>{{Testa(Lunghezza(3) + Lunghezza(4)) + "abcd"}}; }, "lunghezza"},
        {"gzip non valido",
         [] {
             // The text is exactly the 24 bytes announced, so the framing is right and only the
             // decoder can object.
             return QList<TPasso>{
                 {Testa("Content-Encoding: gzip\r\n" + Lunghezza(24)) + "questo non e' gzip......"}};
         },
         "contenuto compresso non valido"},
        {"gzip troncato",
         [&gzip] {
             // The length announced is that of the half, so the transfer itself is complete; the
             // cut shows only because the gzip stream never reaches its end.
             const QByteArray meta = gzip.left(gzip.size() / 2);
             return QList<TPasso>{{Testa("Content-Encoding: gzip\r\n" + Lunghezza(meta.size())) + meta}};
         },
         "contenuto compresso troncato"},
        {"gzip con dati in coda",
         [&gzip] {
             // The four extra bytes are counted in the length. They are noticed only because the
             // gzip stream ends before the body does.
             const QByteArray corpo = gzip + "coda";
             return QList<TPasso>{{Testa("Content-Encoding: gzip\r\n" + Lunghezza(corpo.size())) + corpo}};
         },
         "dati oltre la fine del contenuto compresso"},
        {"deflate non valido",
         [] {
             // Eight bytes in a well-formed chunk followed by a proper last chunk, so the failure
             // has to come from the decoder and not from the framing.
             return QList<TPasso>{{Testa("Content-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n") +
                                   "8\r\n\xff\xfe\xfd\xfc\x01\x02\x03\x04\r\n0\r\n\r\n"}};
         },
         "contenuto compresso non valido"},
        {"codifica sconosciuta",
         [] { return QList<TPasso>{{Testa("Content-Encoding: br\r\n" + Lunghezza(3)) + "abc"}}; },
         "codifica del contenuto non supportata"},
        {"riga di stato non HTTP", [] { return QList<TPasso>{{"SALVE 200 va bene\r\n\r\nabc"}}; },
         "riga di stato non valida"},
        {"nessuna risposta",
         [] {
             // The request is read and the connection closed without one byte in answer.
             return QList<TPasso>{{{}, 0, true}};
         },
         "senza risposta"},
    };
    for (const TCasoOstile& caso : casi) {
        SCOPED_TRACE(caso.Nome);
        m_grezzo.Imposta(caso.Passi());
        const QString motivoAtteso = QString::fromUtf8(caso.Motivo);
        // The text reader: failure, nothing as text, the reason.
        QString testo = QStringLiteral("prima");
        // testo starts out filled, so finding it empty after the call proves that a failed read
        // clears it and doesn't leave the caller with stale text.
        QString motivo;
        EXPECT_FALSE(HTTPReadString(m_grezzo.Url(QStringLiteral("/set.txt")), 0, testo, &motivo));
        EXPECT_TRUE(testo.isEmpty()) << testo.toStdString();
        EXPECT_TRUE(motivo.contains(motivoAtteso)) << motivo.toStdString();
        // The short form has no way to give a reason; an empty text is its sign of failure.
        EXPECT_TRUE(HTTPReadString(m_grezzo.Url(QStringLiteral("/set.txt"))).isEmpty());
        QString pagina;
        EXPECT_FALSE(DownloadURL(m_grezzo.Url(QStringLiteral("/pagina")), pagina));
        // The file: failure told to the user, no file under its name, an older one kept.
        const QString target = Cartella(QStringLiteral("modulo.jar"));
        // An older file sits under the final name, so the check on its content shows that a broken
        // body never replaces it, not even in part.
        ScriviFile(target, "versione precedente");
        // The requests pile up in the scripted interface from one case to the next; cleared here,
        // the single message expected below belongs to this download.
        m_ui->Port().Richieste.clear();
        EXPECT_FALSE(GetInetFileURL(m_grezzo.Url(QStringLiteral("/modulo.jar")), target, nullptr, {}));
        EXPECT_EQ(LeggiFile(target), QByteArray("versione precedente"));
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
        // A fatal check, because first() on an empty list is not allowed.
        ASSERT_EQ(Messaggi().size(), 1);
        // The lines are read with value(), which gives an empty string past the end, so a message
        // of one line fails the checks without an invalid access.
        const QStringList righe = Messaggi().first().split(QStringLiteral("\r\n"));
        EXPECT_EQ(righe.value(0), QStringLiteral("Impossibile leggere dal sito web"));
        EXPECT_TRUE(righe.value(1).startsWith(QStringLiteral("Errore: ")));
        EXPECT_TRUE(righe.value(1).contains(motivoAtteso)) << righe.value(1).toStdString();
        // The transfer object itself.
        TDownload d(m_grezzo.Url(QStringLiteral("/dati")), QString());
        // An empty target path keeps the body in memory. Whichever layer found the fault, framing
        // or decoder, the outcome is the same edLettura, and only the reason tells the cases
        // apart.
        EXPECT_EQ(d.Esegui(), edLettura);
        EXPECT_TRUE(d.Errore().contains(motivoAtteso)) << d.Errore().toStdString();
    }
}

TEST_F(RisposteOstili, LeRisposteSaneArrivanoIntere) {
    // 307257 bytes, nearly all one letter: they shrink to very little, so a small body on the wire
    // has to unfold into a much larger one.
    const QByteArray grande = QByteArray(300 * 1024, 'g') + TESTO;
    const QByteArray gzip = Comprimi(grande, 31);
    const QByteArray zlib = Comprimi(TESTO, 15);
    // Both forms go out below as "Content-Encoding: deflate", since servers send either; the
    // reader has to tell them apart by itself.
    const QByteArray grezzo = Comprimi(TESTO, -15);
    ASSERT_FALSE(gzip.isEmpty() || zlib.isEmpty() || grezzo.isEmpty());
    // Worked sizes for the 57 bytes of TESTO: the chunk with an extension is "a" (10) and the next
    // "2F" (47), so small and capital digits both occur. In the split case "1" and "4" arrive
    // apart and make 14 hexadecimal, 20 bytes, followed by "25" for the last 37. The pauses fall
    // inside size lines, line ends and data, where a reader without kept state would lose its
    // place.
    const struct {
        const char* Nome;
        QList<TPasso> Passi;
        QByteArray Atteso;
    } casi[] = {
        {"lunghezza", {{Testa(Lunghezza(TESTO.size())) + TESTO}}, TESTO},
        {"lunghezza a pezzi",
         {{Testa(Lunghezza(TESTO.size())) + TESTO.left(10), 30}, {TESTO.mid(10, 10), 30}, {TESTO.mid(20)}},
         TESTO},
        {"fino alla chiusura", {{Testa({}) + TESTO}, {{}, 0, true}}, TESTO},
        {"a blocchi con estensioni e coda",
         {{Testa("Transfer-Encoding: chunked\r\n") + "a;nome=valore\r\n" + TESTO.left(10) + "\r\n", 30},
          {QByteArray::number(TESTO.size() - 10, 16).toUpper() + "\r\n" + TESTO.mid(10) + "\r\n"},
          {"0\r\nX-Controllo: fatto\r\n\r\n"}},
         TESTO},
        {"a blocchi spezzati ovunque",
         {{Testa("Transfer-Encoding: chunked\r\n") + "1", 20},
          {"4\r", 20},
          {"\n" + TESTO.left(10), 20},
          {TESTO.mid(10, 10) + "\r", 20},
          {"\n" + QByteArray::number(TESTO.size() - 20, 16) + "\r\n" + TESTO.mid(20) + "\r\n0\r\n", 20},
          {"\r\n"}},
         TESTO},
        {"gzip grande a blocchi",
         {{Testa("Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n") +
           QByteArray::number(gzip.size(), 16) + "\r\n" + gzip + "\r\n0\r\n\r\n"}},
         grande},
        {"deflate con intestazione zlib",
         {{Testa("Content-Encoding: deflate\r\n" + Lunghezza(zlib.size())) + zlib}},
         TESTO},
        {"deflate senza intestazione",
         {{Testa("Content-Encoding: deflate\r\n" + Lunghezza(grezzo.size())) + grezzo}},
         TESTO},
        {"dopo una risposta provvisoria 100",
         {{"HTTP/1.1 100 Continue\r\n\r\n" + Testa(Lunghezza(TESTO.size())) + TESTO}},
         TESTO},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.Nome);
        m_grezzo.Imposta(caso.Passi);
        TDownload d(m_grezzo.Url(QStringLiteral("/dati")), QString());
        EXPECT_EQ(d.Esegui(), edCompletato) << d.Errore().toStdString();
        EXPECT_EQ(d.Dati(), caso.Atteso);
        // The same name is used in each round, so from the second on the download also has to
        // replace an existing file.
        const QString target = Cartella(QStringLiteral("dati.bin"));
        EXPECT_TRUE(GetInetFileURL(m_grezzo.Url(QStringLiteral("/dati")), target, nullptr, {}));
        EXPECT_EQ(LeggiFile(target), caso.Atteso);
    }
    // Through the text reader: decoded as the program reads its text files.
    m_grezzo.Imposta({{Testa("Content-Encoding: gzip\r\n" + Lunghezza(Comprimi(TESTO, 31).size())) +
                       Comprimi(TESTO, 31)}});
    QString testo;
    QString motivo;
    EXPECT_TRUE(HTTPReadString(m_grezzo.Url(QStringLiteral("/set.txt")), 0, testo, &motivo))
        << motivo.toStdString();
    // TESTO is pure ASCII, so the comparison doesn't depend on which 8-bit encoding the reader
    // assumes.
    EXPECT_EQ(testo, QString::fromLatin1(TESTO));
    EXPECT_TRUE(motivo.isEmpty());
    // Covers the whole test: none of the successful downloads above told the user anything.
    EXPECT_TRUE(Messaggi().isEmpty());
}

TEST_F(RisposteOstili, UnServerCheGocciolaOltreIlLimiteDiSilenzioEInterrotto) {
    // This limit is on silence, not on the whole transfer. The reply sends 7 of its 1000 bytes and
    // would complete them with 993 more after 20 seconds.
    RegoleDownload.TimeoutMs = 400;
    // Headers, a few bytes, then silence far longer than the limit.
    m_grezzo.Imposta({{Testa(Lunghezza(1000)) + "un poco", 20000}, {QByteArray(993, 'x')}});
    QElapsedTimer t;
    t.start();
    const QString target = Cartella(QStringLiteral("goccia.bin"));
    EXPECT_FALSE(GetInetFileURL(m_grezzo.Url(QStringLiteral("/goccia.bin")), target, nullptr, {}));
    // Less than the 20 seconds of the pause, so the download must have given up by itself; far
    // more than 400 ms, so a slow machine doesn't fail the test.
    EXPECT_LT(t.elapsed(), 15000);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    ASSERT_EQ(Messaggi().size(), 1);
    EXPECT_EQ(Messaggi().first().split(QStringLiteral("\r\n")).value(1),
              QStringLiteral("Errore: nessuna risposta dal server entro 400 millisecondi"));
    QString testo;
    QString motivo;
    // The text reader takes its limit as an argument. Its reason is the bare sentence, without the
    // "Errore: " that the message to the user puts before it.
    EXPECT_FALSE(HTTPReadString(m_grezzo.Url(QStringLiteral("/set.txt")), 400, testo, &motivo));
    EXPECT_EQ(motivo, QStringLiteral("nessuna risposta dal server entro 400 millisecondi"));
}

TEST_F(RisposteOstili, IlLimiteDiUnFileCresceConLaSuaDimensione) {
    // A slow floor of 1000 bytes a second after a first half second.
    RegoleDownload.TimeoutMs = 5000;
    // Time allowed = base + bytes / slowest speed, cut at the cap. For 2000 bytes that is 500 ms +
    // 2000 / 1000 s = 2500 ms.
    RegoleDownload.DurataBaseMs = 500;
    RegoleDownload.VelocitaMinima = 1000;
    // An hour, to keep the cap out of the way until the end of the test.
    RegoleDownload.DurataMassimaMs = 60 * 60 * 1000;
    TDownload prima(m_grezzo.Url(QStringLiteral("/x")), Cartella(QStringLiteral("x.bin")));
    // This object never runs, so it knows of no bytes and only the base counts.
    EXPECT_EQ(prima.DurataAmmessa(), 500);
    // 2000 bytes announced: 2.5 seconds in all, but they come 20 bytes every
    // 100 ms (200 bytes a second, never silent for long): given up in time.
    QList<TPasso> lenti{{Testa(Lunghezza(2000)), 0}};
    // 100 pieces of 20 bytes take about 10 seconds against the 2.5 allowed. The silences of 100 ms
    // stay far below TimeoutMs, so only the overall limit can end this transfer.
    for (int i = 0; i < 100; ++i)
        lenti.append({QByteArray(20, 'l'), 100});
    m_grezzo.Imposta(lenti);
    const QString target = Cartella(QStringLiteral("lento.bin"));
    ScriviFile(target, "vecchio");
    QElapsedTimer t;
    t.start();
    TDownload d(m_grezzo.Url(QStringLiteral("/lento.bin")), target);
    EXPECT_EQ(d.Esegui(), edLettura);
    // The 2500 ms are told in whole seconds, with the fraction dropped.
    EXPECT_EQ(d.Errore(), QStringLiteral("il trasferimento non si è concluso entro 2 secondi"));
    EXPECT_EQ(d.DurataAmmessa(), 2500);
    // Below the 10 seconds the full reply would take, which shows that the transfer was cut and
    // not merely judged at its end.
    EXPECT_LT(t.elapsed(), 9000);
    EXPECT_EQ(LeggiFile(target), QByteArray("vecchio"));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    // The same size at a sound pace arrives; without an announced size the
    // limit follows what came.
    QList<TPasso> veloci{{Testa({}), 0}};
    // The same 2000 bytes in about a tenth of a second. No length is announced, so the body ends
    // with the close, and the 2500 ms found afterwards come from the bytes received.
    for (int i = 0; i < 10; ++i)
        veloci.append({QByteArray(200, 'v'), 10});
    veloci.append({{}, 0, true});
    m_grezzo.Imposta(veloci);
    TDownload v(m_grezzo.Url(QStringLiteral("/veloce.bin")), target);
    EXPECT_EQ(v.Esegui(), edCompletato) << v.Errore().toStdString();
    EXPECT_EQ(LeggiFile(target), QByteArray(2000, 'v'));
    EXPECT_EQ(v.DurataAmmessa(), 2500);
    // Never beyond the cap, however large the file.
    RegoleDownload.DurataMassimaMs = 1500;
    // The rules are read at each call, even on a finished transfer: the 2500 ms from before are
    // now cut to 1500.
    EXPECT_EQ(v.DurataAmmessa(), 1500);
    // The program's own rule: a minute, plus 32 KiB a second, two hours at most.
    const TRegoleDownload predefinite;
    // A fresh object holds the defaults, untouched by the changes made to RegoleDownload above.
    // With them the two hours take over once a file passes 7140 s x 32 KiB, about 223 MiB.
    EXPECT_EQ(predefinite.DurataBaseMs, 60 * 1000);
    EXPECT_EQ(predefinite.VelocitaMinima, 32 * 1024);
    EXPECT_EQ(predefinite.DurataMassimaMs, 2 * 60 * 60 * 1000);
    EXPECT_EQ(predefinite.TimeoutMs, 30 * 1000);
}
