#pragma once
// Records of a filing file made by the tests column by column, apart from the
// program's writer: 1900 bytes, type in column 1, codice fiscale in 2-17,
// module in 18-25, code/value slots of 8 + 16 characters from column 90, the
// record end "A" CR LF.

#include "filing/LibTracciatoRecordB.h"
#include "support/StampaQt.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

class TRecordProva {
public:
    explicit TRecordProva(char tipo) : m_byte(1900, ' ') {
        m_byte[0] = tipo;
        m_byte[1897] = 'A';
        m_byte[1898] = '\r';
        m_byte[1899] = '\n';
    }
    // The text from column inizio (from 1), as Latin-1.
    TRecordProva& Campo(int inizio, const QString& testo) {
        const QByteArray b = testo.toLatin1();
        for (qsizetype i = 0; i < b.size(); ++i)
            m_byte[inizio - 1 + i] = b.at(i);
        return *this;
    }
    // A field of record B, left-aligned in its columns.
    TRecordProva& Campo(const TCampoRecordB& campo, const QString& testo) {
        return Campo(campo.Inizio, testo.leftJustified(campo.Lunghezza, u' ').left(campo.Lunghezza));
    }
    TRecordProva& Testa(const QString& cf, int modulo) {
        Campo(2, cf.leftJustified(16, u' '));
        return Campo(18, QString::number(modulo).rightJustified(8, u'0'));
    }
    // Slot i (0 to 74): the code and the value, left-aligned.
    TRecordProva& Voce(int i, const QString& codice, const QString& valore) {
        Campo(90 + 24 * i, codice.leftJustified(8, u' '));
        return Campo(98 + 24 * i, valore.leftJustified(16, u' ').left(16));
    }
    const QByteArray& Byte() const { return m_byte; }

private:
    QByteArray m_byte;
};

// Record B of the supply "IVA": a person (nome not empty) or a company.
inline QByteArray RecordBIva(const QString& cf, const QString& cognome, const QString& nome,
                             const QString& partitaIva = QString()) {
    TRecordProva r('B');
    r.Testa(cf, 1);
    if (!nome.isEmpty())
        r.Campo(TracciatoB::Cognome, cognome).Campo(TracciatoB::Nome, nome);
    else
        r.Campo(TracciatoB::Denominazione, cognome);
    r.Campo(TracciatoB::DataNascita, QStringLiteral("00000000"))
        .Campo(TracciatoB::NaturaGiuridica, QStringLiteral("00"));
    if (!partitaIva.isEmpty()) r.Campo(TracciatoB::PartitaIva, partitaIva);
    return r.Byte();
}

// A detail record of the module with the items in slot order.
inline QByteArray RecordD(const QString& cf, int modulo, const std::vector<std::pair<QString, QString>>& voci,
                          char tipo = 'D') {
    TRecordProva r(tipo);
    r.Testa(cf, modulo);
    int i = 0;
    for (const auto& [codice, valore] : voci)
        r.Voce(i++, codice, valore);
    return r.Byte();
}
