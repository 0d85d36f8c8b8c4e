/*
 * Reads dBASE tables, with their memo files, and loads them into a table of the connected
 * database. ApriTabellaDBF turns a file name into a select statement; QueryDBF takes the path back
 * out of it, opens a TLettoreDBF on it, creates a table from the field list of GetFieldDescListDBF
 * and inserts the records inside one transaction. The reader checks the whole header when it is
 * built, so that Prossimo can then cut the records by offset without further bounds checks. It
 * runs forward only, its file position, block buffer and record counter moving together. Its
 * errors are EErroreDB exceptions, which QueryDBF catches and answers with nullptr.
 */
#include "database/LibDBF.h"

#include "database/LibDBCampi.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBTransazioni.h"
#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// The upper halves of the DOS code pages of the older releases.
const char16_t Cp437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// Same indexing as Cp437: byte minus 0x80. The two tables differ in places, so the wrong one gives
// wrong letters without an error: byte 0x9B is entry 27, 0x00A2 (cent sign) in Cp437 but 0x00F8 (o
// with stroke) here.
const char16_t Cp850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Little-endian whatever the machine. Each byte goes through quint8 first, because a plain char
// may be signed and a byte from 0x80 up would spread its sign over the higher bytes. Bytes 10 27
// 00 00 (hex) give 10000.
quint32 Leggi32(const char* p) {
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
           quint32(quint8(p[3])) << 24;
}
quint16 Leggi16(const char* p) {
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

// Records read ahead in one go: the file is streamed, never read whole.
constexpr qint64 BYTE_PER_BLOCCO = 1 << 18;
// The longest memo taken: well beyond any note of a return; a memo without
// its end mark would otherwise run to the end of the memo file as one value.
constexpr qint64 MASSIMO_MEMO = 1 << 20;
// The most significant digits a number keeps exactly once read.
constexpr int MASSIME_CIFRE = 15;

// "yyyymmdd"; blank or not a date: a null date.
QVariant Data(const char* d, int lunghezza) {
    // The length is tested before any digit is read, so a field shorter than 8 is never read past
    // its end. "20240229" gives a date; "20240230" has good digits but fails isValid and becomes
    // null.
    int cifre[8] = {};
    bool ok = lunghezza == 8;
    for (int i = 0; ok && i < 8; ++i) {
        ok = d[i] >= '0' && d[i] <= '9';
        if (ok) cifre[i] = d[i] - '0';
    }
    if (ok) {
        const QDate data(cifre[0] * 1000 + cifre[1] * 100 + cifre[2] * 10 + cifre[3],
                         cifre[4] * 10 + cifre[5], cifre[6] * 10 + cifre[7]);
        if (data.isValid()) return data;
    }
    // The null value still carries the QDate type, so it stays a date to whoever looks at its
    // type.
    return QVariant(QMetaType(QMetaType::QDate));
}

// Folds the four spellings of each answer to "T" or "F", which fit the one-character text column
// GetFieldDescListDBF declares for type L. Anything else, such as a blank or "?", is a null
// string: not known, rather than false.
QString Logico(char v) {
    if (v == 'T' || v == 't' || v == 'Y' || v == 'y') return QStringLiteral("T");
    if (v == 'F' || v == 'f' || v == 'N' || v == 'n') return QStringLiteral("F");
    return QString();
}

// The digits of a number's text that carry its value: without the zeros
// before the first other digit and after the last decimal one.
int CifreSignificative(const char* inizio, const char* fine) {
    // Works on the text, before any conversion, since a double would already have lost the excess
    // digits. "0012.500" counts 3 (1, 2, 5); "1000" counts 4, because zeros are dropped at the end
    // only after a decimal point; "0.00" counts 0. An exponent is left out of the count.
    const char* punto = std::find(inizio, fine, '.');
    const char* primo = inizio;
    while (primo < fine && (*primo < '1' || *primo > '9') && *primo != 'e' && *primo != 'E')
        ++primo;
    const char* ultimo = std::find_if(inizio, fine, [](char x) { return x == 'e' || x == 'E'; });
    if (punto < ultimo)
        while (ultimo > punto + 1 && ultimo[-1] == '0')
            --ultimo;
    if (primo >= ultimo) return 0;
    return int(std::count_if(primo, ultimo, [](char x) { return x >= '0' && x <= '9'; }));
}

} // namespace

// Opens the table and checks the header fully, leaving the file at the first record; any
// inconsistency throws, so a reader that exists has a usable field list. The header is 32 fixed
// bytes, then 32 bytes per field, then the end mark 0x0D: two fields make at least 97 bytes.
TLettoreDBF::TLettoreDBF(const QString& nomeFile) : m_nomeFile(nomeFile), m_file(nomeFile) {
    if (!m_file.open(QIODevice::ReadOnly))
        Errore(QStringLiteral("impossibile aprire il file: ") + m_file.errorString());
    const QByteArray testa = m_file.read(32);
    if (testa.size() < 32) Errore(QStringLiteral("intestazione incompleta"));
    const quint8 versione = quint8(testa[0]);
    // The low three bits hold the format level and the higher ones are flags, so a dBASE III table
    // with memos (0x83) passes just like a plain one (0x03).
    if ((versione & 0x07) != 0x03 && (versione & 0x07) != 0x04)
        Errore(QStringLiteral("non è una tabella dBASE (versione %1)").arg(versione));
    // 0x8B has this bit and 0x83 has not. It only decides whether the block size is read from the
    // memo file; Memo recognises the layout of each memo from its first bytes.
    m_memoDBase4 = (versione & 0x08) != 0;
    m_numeroRecord = Leggi32(testa.constData() + 4);
    const int lunghezzaTesta = Leggi16(testa.constData() + 8);
    m_lunghezzaRecord = Leggi16(testa.constData() + 10);
    switch (quint8(testa[29])) {
    case 0x01:
        m_codePage = 437;
        break;
    case 0x02:
        m_codePage = 850;
        break;
    default: // 0x03, 0x57 and the unmarked files of the Windows releases
        m_codePage = 1252;
        break;
    }
    const qint64 dimensione = m_file.size();
    // 33 is the least possible: the fixed part and the end mark. It also keeps the length of the
    // following read above zero.
    if (lunghezzaTesta < 33 || lunghezzaTesta > dimensione)
        Errore(QStringLiteral("lunghezza dell'intestazione non valida (%1)").arg(lunghezzaTesta));
    const QByteArray descrittori = m_file.read(lunghezzaTesta - 32);
    if (descrittori.size() != lunghezzaTesta - 32) Errore(QStringLiteral("intestazione incompleta"));
    int posizione = 0;
    bool terminata = false;
    for (qsizetype i = 0; i < descrittori.size(); i += 32) {
        // The end mark is tested before the size of what remains, because it may be the very last
        // byte, with no full descriptor after it. Bytes beyond the mark are ignored.
        if (descrittori[i] == 0x0D) {
            terminata = true;
            break;
        }
        // A cut descriptor ends the loop with terminata still false, so it is reported below
        // instead of being read past the buffer.
        if (i + 32 > descrittori.size()) break;
        const char* d = descrittori.constData() + i;
        TCampoDBF c;
        // The name takes 11 bytes, padded with zeros; strnlen stops at 11 even when no zero is
        // there.
        c.Nome = QString::fromLatin1(d, qsizetype(strnlen(d, 11))).trimmed();
        c.Tipo = char(d[11]);
        c.Lunghezza = quint8(d[16]);
        c.Decimali = quint8(d[17]);
        if (c.Tipo == 'C') {
            // Character fields longer than 255 keep the high byte in the decimals.
            c.Lunghezza |= quint8(d[17]) << 8;
            c.Decimali = 0;
        }
        if (c.Nome.isEmpty() || c.Lunghezza == 0)
            Errore(QStringLiteral("descrizione del campo %1 non valida").arg(m_campi.size() + 1));
        // Offsets start from 1 because byte 0 of each record is the deletion mark. Fields of 10
        // and 8 bytes lie at 1 and 11, in a record of 19.
        c.Posizione = 1 + posizione;
        posizione += c.Lunghezza;
        m_campi.push_back(c);
    }
    if (!terminata) Errore(QStringLiteral("descrizione dei campi non terminata"));
    if (m_campi.empty()) Errore(QStringLiteral("nessun campo"));
    // Prossimo relies on this equality: every field lies inside the record, and the record length,
    // at least 2 here, can be used as a divisor.
    if (1 + posizione != m_lunghezzaRecord)
        Errore(QStringLiteral("lunghezza del record (%1) diversa dalla somma dei campi (%2)")
                   .arg(m_lunghezzaRecord)
                   .arg(1 + posizione));
    // Computed in 64 bits, since the record count alone can fill 32. A longer file is accepted:
    // bytes after the last record, such as an end-of-file mark, are not read.
    if (qint64(lunghezzaTesta) + qint64(m_numeroRecord) * m_lunghezzaRecord > dimensione)
        Errore(QStringLiteral("il file dichiara %1 record ma ne contiene meno").arg(m_numeroRecord));
    bool conCampiMemo = false;
    for (const TCampoDBF& c : m_campi)
        conCampiMemo = conCampiMemo || c.Tipo == 'M';
    // The memo file is required only when a field needs it, and its absence is an error here
    // rather than at the first record. Both spellings of the extension are tried for file systems
    // that tell upper from lower case.
    if (conCampiMemo) {
        const QFileInfo info(nomeFile);
        QString nomeMemo = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".dbt");
        if (!QFileInfo::exists(nomeMemo))
            nomeMemo = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".DBT");
        m_memo.setFileName(nomeMemo);
        if (!m_memo.open(QIODevice::ReadOnly))
            Errore(QStringLiteral("file dei memo non trovato: ") + nomeMemo);
        if (m_memoDBase4) {
            const QByteArray t = m_memo.read(32);
            if (t.size() < 22) Errore(QStringLiteral("intestazione del file dei memo incompleta"));
            const quint16 blocco = Leggi16(t.constData() + 20);
            // A block size below 64 is not believed and 512 is used. The value is never zero, as
            // Memo divides by it.
            m_bloccoMemo = blocco >= 64 ? blocco : 512;
        }
    }
    m_file.seek(lunghezzaTesta);
}

QString TLettoreDBF::CodePage() const {
    return QStringLiteral("CP%1").arg(m_codePage);
}

// Always throws, so the checks that call it need no return after it. It puts the file name in
// front of the text.
void TLettoreDBF::Errore(const QString& testo) const {
    throw EErroreDB(QStringLiteral("Tabella dBASE %1: %2").arg(m_nomeFile, testo));
}

// The DOS pages map one byte to one QChar, every table entry being a single UTF-16 unit, so the
// string can be sized in advance. Bytes below 0x80 are plain ASCII.
QString TLettoreDBF::Testo(const char* dati, int n) const {
    if (m_codePage == 1252) return Cp1252::AnsiToString(dati, n);
    const char16_t* tabella = m_codePage == 437 ? Cp437 : Cp850;
    QString s(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) {
        const quint8 b = quint8(dati[i]);
        s[i] = b < 0x80 ? QChar(b) : QChar(tabella[b - 0x80]);
    }
    return s;
}

// The reference is the number of a block, written as text in the record. Blank or 0 means no memo
// and gives a null string; text that is not a number, or a block outside the file, throws.
QString TLettoreDBF::Memo(const QByteArray& riferimento) {
    const QByteArray t = riferimento.trimmed();
    if (t.isEmpty()) return QString();
    bool ok = false;
    const qint64 blocco = t.toLongLong(&ok);
    if (!ok || blocco < 0)
        Errore(QStringLiteral("riferimento al memo non valido: ") + QString::fromLatin1(t));
    if (blocco == 0) return QString();
    const qint64 dimensione = m_memo.size();
    // Checked by division before the product below, which a huge number could overflow. The case
    // of a start exactly at the end passes here and is caught next: block 2 of 512 in a file of
    // 1024 bytes.
    if (blocco > dimensione / m_bloccoMemo)
        Errore(QStringLiteral("memo %1 oltre la fine del file dei memo").arg(blocco));
    const qint64 inizio = blocco * m_bloccoMemo;
    if (inizio >= dimensione || !m_memo.seek(inizio))
        Errore(QStringLiteral("memo %1 oltre la fine del file dei memo").arg(blocco));
    QByteArray dati;
    // peek leaves the position at the start of the memo, so a dBASE III text, which has no header,
    // is then read from its first byte.
    const QByteArray testa = m_memo.peek(8);
    if (testa.size() == 8 && quint8(testa[0]) == 0xFF && quint8(testa[1]) == 0xFF && testa[2] == 0x08 &&
        testa[3] == 0x00) {
        // dBASE IV: a header with the length, the header included.
        const quint32 lunghezza = Leggi32(testa.constData() + 4);
        // The length counts its own 8 header bytes: 30 means 22 bytes of text. Below 8 the
        // subtraction would wrap round, being unsigned.
        if (lunghezza < 8 || inizio + qint64(lunghezza) > dimensione)
            Errore(QStringLiteral("memo %1 più lungo del file dei memo").arg(blocco));
        if (qint64(lunghezza) - 8 > MASSIMO_MEMO)
            Errore(QStringLiteral("memo %1 più lungo di %2 byte").arg(blocco).arg(MASSIMO_MEMO));
        m_memo.seek(inizio + 8);
        dati = m_memo.read(lunghezza - 8);
    } else {
        // dBASE III: the text runs to two end-of-file marks, or to the end.
        for (;;) {
            const QByteArray parte = m_memo.read(m_bloccoMemo);
            if (parte.isEmpty()) break;
            const qsizetype fine = parte.indexOf("\x1a\x1a");
            if (fine >= 0) {
                dati += parte.left(fine);
                break;
            }
            dati += parte;
            if (dati.size() > MASSIMO_MEMO)
                Errore(QStringLiteral("memo %1 senza fine entro %2 byte").arg(blocco).arg(MASSIMO_MEMO));
        }
        if (dati.endsWith('\x1a')) dati.chop(1);
    }
    return Testo(dati.constData(), int(dati.size()));
}

// Gives the next record, one value per field in the order of Campi(), and false after the last.
// Deleted records are returned too, with cancellato set: skipping them is up to the caller.
bool TLettoreDBF::Prossimo(QVariantList& valori, bool& cancellato) {
    if (m_letti >= m_numeroRecord) return false;
    // Refills only when no whole record is left in the buffer. Blocks hold whole records, so none
    // straddles two reads: with records of 100 bytes, 262144 / 100 gives 2621 at a time, fewer at
    // the end.
    if (m_nelBlocco + m_lunghezzaRecord > m_blocco.size()) {
        const qint64 restanti = qint64(m_numeroRecord) - m_letti;
        const qint64 quanti =
            std::min<qint64>(restanti, std::max<qint64>(1, BYTE_PER_BLOCCO / m_lunghezzaRecord));
        m_blocco = m_file.read(quanti * m_lunghezzaRecord);
        m_nelBlocco = 0;
        if (m_blocco.size() < m_lunghezzaRecord)
            Errore(QStringLiteral("record %1 incompleto").arg(m_letti + 1));
    }
    const char* r = m_blocco.constData() + m_nelBlocco;
    m_nelBlocco += m_lunghezzaRecord;
    // Counted before the fields are decoded, so that messages about them number the records from
    // 1.
    ++m_letti;
    cancellato = r[0] == '*';
    valori.clear();
    valori.reserve(qsizetype(m_campi.size()));
    for (const TCampoDBF& c : m_campi) {
        const char* d = r + c.Posizione;
        switch (c.Tipo) {
        case 'N':
        case 'F': {
            // Digits in the C locale, whatever the user's: from_chars, not strtod.
            const char* inizio = d;
            const char* fine = d + c.Lunghezza;
            while (inizio < fine && *inizio == ' ')
                ++inizio;
            while (fine > inizio && fine[-1] == ' ')
                --fine;
            // from_chars does not accept a leading plus sign, so it is skipped here.
            if (inizio < fine && *inizio == '+') ++inizio;
            if (CifreSignificative(inizio, fine) > MASSIME_CIFRE)
                Errore(
                    QStringLiteral("il numero \"%1\" del campo %2 nel record %3 ha più di %4 cifre")
                        .arg(QString::fromLatin1(inizio, int(std::min<qsizetype>(fine - inizio, 40))), c.Nome)
                        .arg(m_letti)
                        .arg(MASSIME_CIFRE));
            double v = 0;
            const auto [resto, errore] = std::from_chars(inizio, fine, v);
            // The whole text must be consumed: a blank field, or one filled with asterisks, gives
            // a null value and not zero. Too many digits, instead, stop the reading with an error
            // above.
            valori << (inizio < fine && errore == std::errc() && resto == fine ? QVariant(v) : QVariant());
            break;
        }
        case 'D':
            valori << Data(d, c.Lunghezza);
            break;
        case 'L':
            valori << QVariant(Logico(d[0]));
            break;
        case 'M':
            valori << QVariant(m_memo.isOpen() ? Memo(QByteArray(d, c.Lunghezza)) : QString());
            break;
        default: {
            QString s = Testo(d, c.Lunghezza);
            qsizetype n = s.size();
            // Only the padding on the right goes; leading spaces belong to the value.
            while (n > 0 && s[n - 1] == u' ')
                --n;
            s.truncate(n);
            valori << QVariant(s);
            break;
        }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------

bool GetFieldDescListDBF(const TLettoreDBF& tabella, TListaCampiDef& lista) {
    // The list keeps one entry per field in the file's order, which lets QueryDBF pair it with the
    // values of Prossimo by index. On failure it is left empty, never partly filled.
    lista.clear();
    try {
        for (const TCampoDBF& c : tabella.Campi()) {
            TCampoDef d{c.Nome, tcUnknown, 0};
            switch (c.Tipo) {
            case 'C':
                d.Tipo = tcText;
                d.Size = c.Lunghezza;
                break;
            case 'D':
                d.Tipo = tcDate;
                break;
            case 'M':
                d.Tipo = tcMemo;
                break;
            case 'L':
                d.Tipo = tcText;
                d.Size = 1;
                break;
            case 'N':
            case 'F':
                // Width decides first, then decimals: 10 wide is tcFloat even without decimals, 5
                // wide with 2 decimals is tcPercent, 6 wide without decimals is tcInteger.
                d.Tipo = c.Lunghezza >= 7 ? tcFloat : (c.Decimali > 0 ? tcPercent : tcInteger);
                break;
            default:
                ViewMessaggio({QStringLiteral("Tipo campo non valido"),
                               QStringLiteral("Nome campo: ") + c.Nome,
                               QStringLiteral("Tipo campo: %1").arg(QChar::fromLatin1(c.Tipo))},
                              QString(), tmInformazione);
                lista.clear();
                return false;
            }
            lista.push_back(d);
        }
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetFieldDescListDBF"));
        lista.clear();
        return false;
    }
}

// Accepts a single form, select * from "path", in any letter case and with an optional final
// semicolon; the quoted text is the file to read. On success the open table passes to the caller.
// Without a connection it answers nullptr with no message.
TUniTable* QueryDBF(const QString& sql) {
    if (!UniDB || !UniDB->Connesso()) return nullptr;
    static const QRegularExpression forma(
        QStringLiteral(R"re(^\s*select\s+\*\s+from\s+"([^"]+)"\s*;?\s*$)re"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = forma.match(sql);
    if (!m.hasMatch()) {
        ViewMessaggio({QStringLiteral("Funzione: QueryDBF"), QStringLiteral("SQL: ") + sql,
                       QStringLiteral("Errore: istruzione non supportata")},
                      QString(), tmInformazione);
        return nullptr;
    }
    TUniTable* tabella = nullptr;
    try {
        TLettoreDBF lettore(m.captured(1));
        TListaCampiDef lista;
        if (!GetFieldDescListDBF(lettore, lista)) return nullptr;
        tabella = CreaTabellaVirtuale(lista);
        if (!tabella) return nullptr;
        QStringList nomi;
        QStringList segnaposto;
        for (const TCampoDef& c : lista) {
            nomi << c.Nome;
            segnaposto << QStringLiteral("?");
        }
        const QString inserimento = QStringLiteral("insert into ") + tabella->TableName +
                                    QStringLiteral(" (") + nomi.join(u',') + QStringLiteral(") values (") +
                                    segnaposto.join(u',') + QStringLiteral(")");
        {
            // All the rows go in one transaction, and the inner block ends its life before the
            // table is reopened. An exception on any record leaves before Consolida is reached.
            TTransazione t;
            if (!t.Aperta()) throw EErroreDB(QStringLiteral("Transazione non disponibile"));
            QVariantList valori;
            QVariantList riga;
            bool cancellato = false;
            // Deleted rows, and rows without their first field, are not data.
            while (lettore.Prossimo(valori, cancellato)) {
                if (cancellato || IsValoreVuoto(valori.value(0))) continue;
                riga.clear();
                for (size_t i = 0; i < lista.size(); ++i)
                    riga << ValorePerColonna(lista[i].Tipo, valori[qsizetype(i)]);
                UniDB->EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Execute"),
                                            [&] { UniDB->EseguiPreparata(inserimento, riga); });
            }
            if (!t.Consolida()) throw EErroreDB(QStringLiteral("Caricamento della tabella non riuscito"));
        }
        // The rows were inserted by separate statements, not through this object, so it is
        // reopened to read them.
        tabella->Close();
        tabella->Open();
        return tabella;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("QueryDBF"), {QStringLiteral("SQL :") + sql});
        // Still null if the failure came before the table was created, as with an unreadable
        // header.
        if (tabella) ChiudiTabellaVirtuale(tabella);
        return nullptr;
    }
}

// The extension given is replaced, or added when there is none: "dati/CLIENTI.txt" and
// "dati/CLIENTI" both open "dati/CLIENTI.dbf". Only the last suffix is dropped, so "a.b.dbf" stays
// itself. A missing file gives nullptr without a message.
TUniTable* ApriTabellaDBF(const QString& nomeFile) {
    const QFileInfo info(nomeFile);
    const QString file = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".dbf");
    if (!QFileInfo::exists(file)) return nullptr;
    return QueryDBF(QStringLiteral("select * from \"") + file + QStringLiteral("\""));
}
