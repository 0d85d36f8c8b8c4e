#pragma once
// A reader of filing files written apart from the engine: it shares no code
// with it and knows the layout from the record description (records of 1900
// bytes ending "A" CR LF, items of 8 + 16 characters from column 90, record Z
// counting records B in 16-24 and records D in 25-33); the fields of record
// B it takes from the one table of their places that the writer and the
// import use too. The filing tests read back every file the writer produces
// through it.

#include "filing/LibTracciatoRecordB.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The lines of a work file of detail items (Windows-1252, CR LF), without
// their line ends: of the file, or of the text a writer keeps.
QStringList RigheFileLavoro(const QString& nomeFile);
QStringList RigheDiLavoro(const QByteArray& testo);

struct TItemLetto {
    QString Codice; // 8 characters
    QString Valore; // 16 characters, as written
};

struct TRecordLetto {
    QByteArray Byte; // the 1900 bytes

    char Tipo() const { return Byte.isEmpty() ? '\0' : Byte.at(0); }
    // Columns da .. da + lung - 1, counted from 1, as Latin-1 text.
    QString Campo(int da, int lung) const;
    long long Numero(int da, int lung) const;
    // A field of record B as it stands in the record.
    QString Campo(const TCampoRecordB& campo) const { return Campo(campo.Inizio, campo.Lunghezza); }
    QString CodiceFiscale() const { return Campo(2, 16); }
    int Modulo() const { return static_cast<int>(Numero(18, 8)); }
    // The filled slots of a detail record, in slot order.
    std::vector<TItemLetto> Item() const;
};

class TLettoreTelematico {
public:
    // Reads the file; false (and Errori says why) when it cannot be read or
    // breaks the record rules.
    bool Leggi(const QString& nomeFile);
    bool LeggiByte(const QByteArray& contenuto);

    const std::vector<TRecordLetto>& Record() const { return m_record; }
    const QStringList& Errori() const { return m_errori; }
    // Records of one type.
    int Conta(char tipo) const;
    // The counts record Z declares.
    long long ZRecordB() const;
    long long ZRecordD() const;

private:
    std::vector<TRecordLetto> m_record;
    QStringList m_errori;
};
