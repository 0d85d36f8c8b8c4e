// The customer service's tool for the support validation, kept with the
// service and never shipped with the program:
//
//   iva-risposta-assistenza genera <chiave-privata.pem>
//       makes the service's key pair: the private key goes to the file (new,
//       readable by its owner only), the public key is printed in the form
//       that src/admin/LibValidazione.cpp holds it.
//   iva-risposta-assistenza pubblica <chiave-privata.pem>
//       prints the public key of an existing private key.
//   iva-risposta-assistenza firma <chiave-privata.pem> <codice identificativo>
//       prints the answer for the code the user reads out.

#include "admin/LibFirmaAssistenza.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int Errore(const QString& testo) {
    std::fprintf(stderr, "iva-risposta-assistenza: %s\n", testo.toLocal8Bit().constData());
    return 1;
}

void StampaPubblica(const QByteArray& pubblica) {
    QByteArray riga;
    for (qsizetype i = 0; i < pubblica.size(); ++i) {
        if (i > 0) riga += ", ";
        riga += "0x" + QByteArray::number(static_cast<quint8>(pubblica[i]), 16).rightJustified(2, '0');
    }
    std::printf("%s\n", riga.constData());
}

// The private key written whole under its name, never over another file, and
// readable by its owner only from its first byte.
bool ScriviPrivata(const QString& nome, const QByteArray& pem, QString& errore) {
    const QByteArray finale = QFile::encodeName(nome);
    const QByteArray provvisorio = finale + ".nuova";
    const int fd = ::open(provvisorio.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        errore = QStringLiteral("impossibile creare ") + QFile::decodeName(provvisorio) +
                 QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    bool ok = ::write(fd, pem.constData(), static_cast<size_t>(pem.size())) == pem.size() && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::link(provvisorio.constData(), finale.constData()) != 0) {
        errore = QStringLiteral("impossibile scrivere ") + nome + QStringLiteral(": ") +
                 QString::fromLocal8Bit(std::strerror(errno));
        ok = false;
    } else if (!ok) {
        errore = QStringLiteral("impossibile scrivere ") + QFile::decodeName(provvisorio);
    }
    ::unlink(provvisorio.constData());
    return ok;
}

bool LeggiPrivata(const QString& nome, QByteArray& pem, QString& errore) {
    QFile f(nome);
    if (!f.open(QIODevice::ReadOnly)) {
        errore = QStringLiteral("impossibile leggere ") + nome + QStringLiteral(": ") + f.errorString();
        return false;
    }
    pem = f.readAll();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const QString comando = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString file = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QString errore;
    if (comando == QStringLiteral("genera") && argc == 3) {
        if (QFile::exists(file)) return Errore(QStringLiteral("il file esiste già: ") + file);
        QByteArray pem;
        QByteArray pubblica;
        if (!FirmaAssistenza::GeneraChiavi(pem, pubblica, &errore) || !ScriviPrivata(file, pem, errore))
            return Errore(errore);
        StampaPubblica(pubblica);
        return 0;
    }
    if (comando == QStringLiteral("pubblica") && argc == 3) {
        QByteArray pem;
        if (!LeggiPrivata(file, pem, errore)) return Errore(errore);
        const QByteArray pubblica = FirmaAssistenza::ChiavePubblica(pem, &errore);
        if (pubblica.isEmpty()) return Errore(errore);
        StampaPubblica(pubblica);
        return 0;
    }
    if (comando == QStringLiteral("firma") && argc == 4) {
        const QString codice = QString::fromLocal8Bit(argv[3]).trimmed();
        bool numero = codice.size() == 8;
        for (const QChar c : codice)
            numero = numero && c >= u'0' && c <= u'9';
        if (!numero) return Errore(QStringLiteral("il codice identificativo è di otto cifre: ") + codice);
        QByteArray pem;
        if (!LeggiPrivata(file, pem, errore)) return Errore(errore);
        const QString risposta = FirmaAssistenza::Firma(pem, codice, &errore);
        if (risposta.isEmpty()) return Errore(errore);
        std::printf("%s\n", risposta.toLatin1().constData());
        return 0;
    }
    std::fprintf(stderr, "Uso:\n"
                         "  iva-risposta-assistenza genera <chiave-privata.pem>\n"
                         "  iva-risposta-assistenza pubblica <chiave-privata.pem>\n"
                         "  iva-risposta-assistenza firma <chiave-privata.pem> <codice identificativo>\n");
    return 2;
}
