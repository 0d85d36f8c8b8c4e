/*
 * Splits a filing file into fixed-length records and checks their form, collecting every
 * irregularity as text instead of stopping at the first. Leggi loads the bytes and LeggiByte does
 * the checking; the records it keeps then answer the questions by column through Campo, Numero and
 * Item. Each read replaces the records and errors of the one before. The work file functions are
 * separate and share no state with the reader.
 */
#include "LettoreTelematico.h"

#include "framework/Cp1252.h"

#include <QFile>

namespace {
constexpr int LUNGHEZZA = 1900;
constexpr int PRIMO_SLOT = 90;
constexpr int SLOT = 24;
// 75 slots of 24 from column 90 end at column 1889, short of the closing "A" in 1898 and the CR LF
// in 1899-1900.
constexpr int SLOT_PER_RECORD = 75;
} // namespace

QStringList RigheDiLavoro(const QByteArray& testo) {
    QStringList righe = Cp1252::AnsiToString(testo).split(QStringLiteral("\r\n"));
    // Text ending in CR LF splits into one empty piece too many: "a", "b" and "". Just that one is
    // dropped, so a blank line before it still counts, and empty text gives no lines.
    if (!righe.isEmpty() && righe.last().isEmpty()) righe.removeLast();
    return righe;
}

QStringList RigheFileLavoro(const QString& nomeFile) {
    QFile f(nomeFile);
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<file non leggibile>")};
    return RigheDiLavoro(f.readAll());
}

QString TRecordLetto::Campo(int da, int lung) const {
    return QString::fromLatin1(Byte.mid(da - 1, lung));
}

long long TRecordLetto::Numero(int da, int lung) const {
    bool ok = false;
    const long long n = Campo(da, lung).trimmed().toLongLong(&ok);
    // Blank or non-numeric columns give -1, which keeps them apart from a written zero; "00000003"
    // gives 3.
    return ok ? n : -1;
}

std::vector<TItemLetto> TRecordLetto::Item() const {
    std::vector<TItemLetto> item;
    for (int i = 0; i < SLOT_PER_RECORD; ++i) {
        const int da = PRIMO_SLOT + SLOT * i;
        const QString codice = Campo(da, 8);
        // An empty slot is skipped and does not end the scan, so items after a gap are found as
        // well.
        if (codice.trimmed().isEmpty()) continue;
        item.push_back({codice, Campo(da + 8, 16)});
    }
    return item;
}

bool TLettoreTelematico::Leggi(const QString& nomeFile) {
    QFile f(nomeFile);
    if (!f.open(QIODevice::ReadOnly)) {
        m_record.clear();
        m_errori = QStringList{QStringLiteral("file non leggibile: ") + nomeFile};
        return false;
    }
    return LeggiByte(f.readAll());
}

bool TLettoreTelematico::LeggiByte(const QByteArray& contenuto) {
    m_record.clear();
    m_errori.clear();
    // Whole records are still read: 3900 bytes give this error and two records, with the last 100
    // bytes left out.
    if (contenuto.size() % LUNGHEZZA != 0)
        m_errori << QStringLiteral("dimensione %1 non multipla di 1900").arg(contenuto.size());
    for (qsizetype p = 0; p + LUNGHEZZA <= contenuto.size(); p += LUNGHEZZA) {
        TRecordLetto r{contenuto.mid(p, LUNGHEZZA)};
        const int n = static_cast<int>(m_record.size()) + 1;
        if (!r.Byte.endsWith(QByteArray("A\r\n")))
            m_errori << QStringLiteral("record %1: fine record errata").arg(n);
        // Covers columns 1-1898 and leaves out the CR LF, which would fail the range test.
        for (qsizetype i = 0; i < LUNGHEZZA - 2; ++i) {
            const auto c = static_cast<unsigned char>(r.Byte.at(i));
            if (c < 0x20 || c > 0x7E) {
                m_errori << QStringLiteral("record %1, colonna %2: byte %3 fuori dal set ammesso")
                                .arg(n)
                                .arg(i + 1)
                                .arg(c);
                // One bad byte per record is reported, the first.
                break;
            }
        }
        m_record.push_back(r);
    }
    if (m_record.empty()) {
        m_errori << QStringLiteral("file vuoto");
    } else {
        if (m_record.front().Tipo() != 'A') m_errori << QStringLiteral("il primo record non è A");
        if (m_record.back().Tipo() != 'Z') m_errori << QStringLiteral("l'ultimo record non è Z");
        // Starts after the first record and stops before the last, which have their own checks
        // above. Writing i + 1 < size() avoids size() - 1 on an unsigned value.
        for (size_t i = 1; i + 1 < m_record.size(); ++i)
            if (m_record[i].Tipo() == 'A' || m_record[i].Tipo() == 'Z')
                m_errori << QStringLiteral("record %1: A o Z in mezzo al file").arg(i + 1);
    }
    return m_errori.isEmpty();
}

int TLettoreTelematico::Conta(char tipo) const {
    int n = 0;
    for (const auto& r : m_record)
        if (r.Tipo() == tipo) ++n;
    return n;
}

long long TLettoreTelematico::ZRecordB() const {
    // Takes the last record whatever its type, so the count means something only after a read that
    // returned true.
    return m_record.empty() ? -1 : m_record.back().Numero(16, 9);
}

long long TLettoreTelematico::ZRecordD() const {
    return m_record.empty() ? -1 : m_record.back().Numero(25, 9);
}
