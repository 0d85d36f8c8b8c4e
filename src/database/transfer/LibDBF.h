#pragma once
// Legacy dBASE III/IV tables (.dbf, memos in .dbt) of the older releases,
// read by a reader of our own so that last year's data can be carried over.
// The reader streams the records and checks every length and offset against
// the file before it trusts it: a damaged file is an error, never a crash.

#include "database/LibDB.h"
#include "database/LibDBTipi.h"

#include <QDate>
#include <QFile>
#include <QString>
#include <QVariant>

#include <vector>

struct TCampoDBF {
    QString Nome;
    char Tipo = 'C';   // C, N, F, D, L, M (others are reported as refused kinds)
    int Lunghezza = 0; // bytes in the record
    int Decimali = 0;
    int Posizione = 0; // offset in the record, after the deletion flag
};

class TLettoreDBF {
public:
    // Opens the table (and its .dbt when it has memos) and checks the header;
    // throws EErroreDB naming the file and what is wrong.
    explicit TLettoreDBF(const QString& nomeFile);
    const QString& NomeFile() const { return m_nomeFile; }
    const std::vector<TCampoDBF>& Campi() const { return m_campi; }
    quint32 NumeroRecord() const { return m_numeroRecord; }
    // The code page of the header ("CP1252", "CP437", "CP850").
    QString CodePage() const;
    // Reads the next record: false at the end. Values in field order: text
    // (trailing blanks removed), number (double; null when blank), date
    // (QDate; null when blank), logical ("T", "F", or "" when unknown), memo
    // text. cancellato tells a row marked deleted. Throws EErroreDB.
    bool Prossimo(QVariantList& valori, bool& cancellato);

private:
    QString Testo(const char* dati, int n) const;
    QString Memo(const QByteArray& riferimento);
    [[noreturn]] void Errore(const QString& testo) const;

    QString m_nomeFile;
    QFile m_file;
    QFile m_memo;
    bool m_memoDBase4 = false;
    qint64 m_bloccoMemo = 512;
    std::vector<TCampoDBF> m_campi;
    quint32 m_numeroRecord = 0;
    quint32 m_letti = 0;
    int m_lunghezzaRecord = 0;
    int m_codePage = 1252;
    QByteArray m_blocco; // records read ahead
    qsizetype m_nelBlocco = 0;
};

// The column list of a legacy table: names and kinds mapped as the carry-over
// needs them (text by length, dates, memos, logicals as one character,
// numbers by precision and decimals). A kind with no mapping shows
// "Tipo campo non valido" and answers false.
bool GetFieldDescListDBF(const TLettoreDBF& tabella, TListaCampiDef& lista);
// The rows of a legacy table in a new in-memory table owned by the caller;
// rows marked deleted and rows whose first field is empty are left out.
// Only "select * from" + a file name between double quotes is understood.
// nullptr after a message or report.
TUniTable* QueryDBF(const QString& sql);
// QueryDBF of the file, whose extension becomes ".dbf"; nullptr when the
// file does not exist.
TUniTable* ApriTabellaDBF(const QString& nomeFile);
