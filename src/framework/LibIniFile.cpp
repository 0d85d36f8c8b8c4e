#include "framework/LibIniFile.h"

#include "framework/Cp1252.h"
#include "framework/LibFileOrdinario.h"
#include "framework/LibPermessi.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <array>

namespace {

// Sections with more keys than this get a hash of their keys.
constexpr int kVociSenzaIndice = 12;

// Whether the character of each byte is a blank as QChar::isSpace tells.
// Of the characters Windows-1252 has, only some of Latin-1 are: those it
// puts at 0x80..0x9F are letters, signs and punctuation.
constexpr bool SpazioLatino1(char16_t c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0;
}
constexpr std::array<bool, 256> kSpazi = [] {
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[size_t(b)] = SpazioLatino1(Cp1252::CarattereDiByte(static_cast<unsigned char>(b)));
    return t;
}();

// Access to one character of either kind of text: its code as it stands
// (exact for ASCII, which every mark the reader looks for is), the character
// it stands for, and whether it is a blank.
inline char16_t Grezzo(char c) {
    return static_cast<unsigned char>(c);
}
inline char16_t Grezzo(QChar c) {
    return c.unicode();
}
inline char16_t Carattere(char c) {
    return Cp1252::CarattereDiByte(static_cast<unsigned char>(c));
}
inline char16_t Carattere(QChar c) {
    return c.unicode();
}
inline bool Spazio(char c) {
    return kSpazi[static_cast<unsigned char>(c)];
}
inline bool Spazio(QChar c) {
    return c.isSpace();
}
inline QString Stringa(const char* dati, qsizetype n) {
    return Cp1252::AnsiToString(dati, n);
}
inline QString Stringa(const QChar* dati, qsizetype n) {
    return QString(dati, n);
}
// Appends the characters to out.
inline void AccodaCaratteri(QString& out, const char* dati, qsizetype n) {
    const qsizetype prima = out.size();
    out.resize(prima + n);
    QChar* dst = out.data() + prima;
    for (qsizetype i = 0; i < n; ++i)
        dst[i] = QChar(Carattere(dati[i]));
}
inline void AccodaCaratteri(QString& out, const QChar* dati, qsizetype n) {
    out.append(dati, n);
}

// True when the text is its own key: no blank at either end and no
// upper-case letter, as the names the program asks for are. Checking costs
// far less than building the key every lookup.
bool GiaChiave(const QString& s) {
    const qsizetype n = s.size();
    if (n == 0) return true;
    const QChar* c = s.constData();
    if (c[0].isSpace() || c[n - 1].isSpace()) return false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = c[i].unicode();
        if (u >= 0x80 || (u >= u'A' && u <= u'Z')) return false;
    }
    return true;
}

// The text trimmed, without a copy when it has no blank at either end.
QString SenzaBianchiAgliEstremi(const QString& s) {
    return s.isEmpty() || (!s.front().isSpace() && !s.back().isSpace()) ? s : s.trimmed();
}

} // namespace

TMemIniFile::TMemIniFile(const QString& fileName) : m_fileName(fileName) {
}

QString TMemIniFile::Chiave(const QString& s) {
    return GiaChiave(s) ? s : s.trimmed().toLower();
}

template <typename F> decltype(auto) TMemIniFile::ConTesto(F&& f) const {
    return m_caratteri ? f(m_testo.constData()) : f(m_byte.constData());
}

QString TMemIniFile::Stringa(Tratto t) const {
    return ConTesto([&](const auto* d) { return ::Stringa(d + t.inizio, t.lunghezza); });
}

QStringView TMemIniFile::Vista(Tratto t, QVarLengthArray<QChar, 64>& spazio) const {
    if (m_caratteri) return QStringView(m_testo).sliced(t.inizio, t.lunghezza);
    spazio.resize(t.lunghezza);
    const char* d = m_byte.constData() + t.inizio;
    for (qsizetype i = 0; i < t.lunghezza; ++i)
        spazio[i] = QChar(Carattere(d[i]));
    return QStringView(spazio.constData(), spazio.size());
}

TMemIniFile::Tratto TMemIniFile::TrattoChiave(const Riga& r) const {
    // From the first non-blank of the line, which the "=" is at the latest,
    // to the last before the "=".
    return ConTesto([&](const auto* d) {
        qsizetype a = r.testo.inizio;
        while (a < r.uguale && Spazio(d[a]))
            ++a;
        qsizetype b = r.uguale;
        while (b > a && Spazio(d[b - 1]))
            --b;
        return Tratto{qint32(a), qint32(b - a)};
    });
}

TMemIniFile::Tratto TMemIniFile::TrattoValore(const Riga& r) const {
    // From the first non-blank after the "=" to the last of the line.
    return ConTesto([&](const auto* d) {
        qsizetype b = qsizetype(r.testo.inizio) + r.testo.lunghezza;
        while (b > r.uguale + 1 && Spazio(d[b - 1]))
            --b;
        qsizetype a = r.uguale + 1;
        while (a < b && Spazio(d[a]))
            ++a;
        return Tratto{qint32(a), qint32(b - a)};
    });
}

bool TMemIniFile::SoloBianchi(Tratto t) const {
    return ConTesto([&](const auto* d) {
        for (qsizetype i = t.inizio; i < qsizetype(t.inizio) + t.lunghezza; ++i)
            if (!Spazio(d[i])) return false;
        return true;
    });
}

// The piece's text.toLower() == ident.toLower(), without building either
// string while both are plain ASCII, as the keys of the definition and
// configuration files are.
bool TMemIniFile::StessaChiave(Tratto t, const QString& ident) const {
    return ConTesto([&](const auto* d) {
        const auto* a = d + t.inizio;
        const qsizetype n = std::min(qsizetype(t.lunghezza), ident.size());
        for (qsizetype i = 0; i < n; ++i) {
            // A byte below 0x80 is its own character, and one above stands for
            // a character above 0x80 too.
            char16_t x = Grezzo(a[i]);
            char16_t y = ident.at(i).unicode();
            if (x >= 0x80 || y >= 0x80) return Stringa(t).toLower() == ident.toLower();
            if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
            if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
            if (x != y) return false;
        }
        // Past a common ASCII prefix the longer text stays longer once lower-cased.
        return t.lunghezza == ident.size();
    });
}

void TMemIniFile::RicostruisciIndice(Sezione& sez) const {
    sez.indice.clear();
    int voci = 0;
    for (const Riga& r : sez.righe)
        voci += r.Voce() ? 1 : 0;
    if (voci <= kVociSenzaIndice) return;
    sez.indice.reserve(voci);
    for (int i = 0; i < int(sez.righe.size()); ++i)
        if (sez.righe[size_t(i)].Voce()) {
            const QString k = Stringa(TrattoChiave(sez.righe[size_t(i)])).toLower();
            if (!sez.indice.contains(k)) sez.indice.insert(k, i);
        }
}

int TMemIniFile::TrovaChiave(const Sezione& sez, const QString& ident) const {
    if (!sez.indice.isEmpty()) {
        auto it = sez.indice.constFind(ident.toLower());
        return it == sez.indice.constEnd() ? -1 : *it;
    }
    for (int i = 0; i < int(sez.righe.size()); ++i)
        if (sez.righe[size_t(i)].Voce() && StessaChiave(TrattoChiave(sez.righe[size_t(i)]), ident)) return i;
    return -1;
}

void TMemIniFile::PassaACaratteri() {
    if (m_caratteri) return;
    m_testo = Cp1252::AnsiToString(m_byte);
    m_byte = QByteArray();
    m_caratteri = true;
}

template <typename TTesto> void TMemIniFile::Compatta(TTesto& testo, qsizetype spazio) {
    TTesto nuovo;
    nuovo.reserve(testo.size() - m_scarto + spazio);
    auto sposta = [&](Tratto& t) {
        const qint32 inizio = qint32(nuovo.size());
        nuovo.append(testo.constData() + t.inizio, t.lunghezza);
        const qint32 delta = inizio - t.inizio;
        t.inizio = inizio;
        return delta;
    };
    for (Sezione& sez : m_sezioni) {
        sposta(sez.intestazione);
        for (Riga& r : sez.righe) {
            const qint32 delta = sposta(r.testo);
            if (r.Voce()) r.uguale += delta;
        }
    }
    testo = std::move(nuovo);
    m_scarto = 0;
}

TMemIniFile::Tratto TMemIniFile::Accoda(const QString& testo) {
    if (!m_caratteri && !Cp1252::IsAnsiRappresentabile(testo)) PassaACaratteri();
    // Text no line uses any more is dropped once it outweighs the rest, so
    // that a key written over and over does not grow the object.
    const qsizetype dimensione = m_caratteri ? m_testo.size() : m_byte.size();
    if (m_scarto > 4096 && m_scarto > dimensione / 2) {
        if (m_caratteri)
            Compatta(m_testo, testo.size());
        else
            Compatta(m_byte, testo.size());
    }
    if (m_caratteri) {
        const Tratto t{qint32(m_testo.size()), qint32(testo.size())};
        m_testo += testo;
        return t;
    }
    // One byte for each character, as checked above.
    const Tratto t{qint32(m_byte.size()), qint32(testo.size())};
    m_byte += Cp1252::StringToAnsi(testo);
    return t;
}

size_t TMemIniFile::CercaPosto(const QString& chiave, quint32 hash) const {
    const size_t maschera = m_posti.size() - 1;
    for (size_t p = hash & maschera;; p = (p + 1) & maschera) {
        const Posto& posto = m_posti[p];
        if (posto.sezione < 0 || (posto.hash == hash && Chiave(m_nomi.at(posto.sezione)) == chiave)) return p;
    }
}

void TMemIniFile::RicostruisciIndiceSezioni() {
    ++m_versioneSezioni;
    m_posti.clear();
    if (m_sezioni.empty()) return;
    size_t posti = 16;
    while (posti < 2 * m_sezioni.size())
        posti *= 2;
    m_posti.resize(posti);
    // From the last section back, so that the slots end up on the first
    // section of each name and every section links to the next of its name.
    for (int i = int(m_sezioni.size()) - 1; i >= 0; --i) {
        Sezione& sez = m_sezioni[size_t(i)];
        const QString k = Chiave(m_nomi.at(i));
        const quint32 h = quint32(qHash(k));
        Posto& posto = m_posti[CercaPosto(k, h)];
        if (posto.sezione < 0) {
            posto.hash = h;
            sez.seguente = -1;
            sez.unica = true;
        } else {
            sez.seguente = posto.sezione;
            sez.unica = false;
            m_sezioni[size_t(posto.sezione)].unica = false;
        }
        posto.sezione = i;
    }
}

void TMemIniFile::Clear() {
    m_byte = QByteArray();
    m_testo = QString();
    m_caratteri = false;
    m_scarto = 0;
    m_preambolo.clear();
    m_sezioni.clear();
    m_nomi.clear();
    m_posti.clear();
    ++m_versioneSezioni;
    m_aCapoFinale = true;
}

bool TMemIniFile::CaricaFile(QString* errore) {
    Clear();
    // Settings and configurations take a few kilobytes: anything beyond the
    // bound, or anything but a regular file, is no such file, and is refused
    // before it can hold the program or fill its memory.
    QByteArray bytes;
    if (!LeggiFileOrdinario(m_fileName, MASSIMO_FILE_INI, QStringLiteral("di impostazioni"), bytes, errore))
        return false;
    SetBytes(bytes);
    return true;
}

bool TMemIniFile::UpdateFile(QString* errore) const {
    if (m_fileName.isEmpty()) return true;
    const QByteArray bytes = Bytes();
    // Settings saved at every start mostly say again what the file holds:
    // a file with these very bytes is left as it is, which spares a
    // temporary file, a rename and the wait for the disk to confirm them.
    {
        QFile attuale(m_fileName);
        if (attuale.size() == bytes.size() && attuale.open(QIODevice::ReadOnly) &&
            attuale.readAll() == bytes && attuale.error() == QFileDevice::NoError) {
            StringiPermessi(m_fileName);
            return true;
        }
    }
    // Settings may hold the database password: the file is its owner's only
    // from its creation (the mask covers the temporary file, which a file
    // system without unnamed files shows by name while it is written), and an
    // older file readable by others is replaced by a closed one.
    QSaveFile f(m_fileName);
    {
        const TMascheraPrivata maschera;
        if (!f.open(QIODevice::WriteOnly)) {
            if (errore) *errore = f.errorString();
            return false;
        }
    }
    if (!f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (errore) *errore = f.errorString();
        f.cancelWriting();
        return false;
    }
    f.write(bytes);
    if (!f.commit()) {
        if (errore) *errore = f.errorString();
        return false;
    }
    return true;
}

void TMemIniFile::SetBytes(const QByteArray& bytes) {
    Clear();
    if (bytes.isEmpty()) return;
    // The bytes are read where they are: each stands for one character, which
    // is made only for what is asked.
    m_byte = bytes;
    Analizza(m_byte.constData(), m_byte.size());
}

void TMemIniFile::SetTesto(const QString& testo) {
    Clear();
    if (testo.isEmpty()) return;
    m_testo = testo;
    m_caratteri = true;
    Analizza(m_testo.constData(), m_testo.size());
}

template <typename Car> void TMemIniFile::Analizza(const Car* dati, qsizetype n) {
    // One pass over the text finds every line, its ends without blanks and its
    // first "=": a key is what precedes that "=" and its value what follows.
    // Lines end with CR LF, LF or a lone CR; written back as CR LF.

    // Every header holds a "[", so their count bounds the sections without
    // the copies a growing list would make.
    {
        qsizetype parentesi = 0;
        for (qsizetype i = 0; i < n; ++i)
            parentesi += Grezzo(dati[i]) == u'[' ? 1 : 0;
        m_sezioni.reserve(size_t(parentesi));
        m_nomi.reserve(parentesi);
    }

    // The lines of the section being read gather here and are copied to the
    // section, at its exact size, when it ends: the one buffer serves every
    // section, where a buffer for all the lines of a large definition would
    // be several times its text and fresh memory each time.
    std::vector<Riga> righe;
    righe.reserve(64);
    auto chiudi = [&] {
        if (m_sezioni.empty()) return;
        Sezione& sez = m_sezioni.back();
        sez.righe.assign(righe.cbegin(), righe.cend());
        RicostruisciIndice(sez);
        righe.clear();
    };
    auto senzaBianchiFinali = [&](qsizetype inizio, qsizetype fine) {
        while (fine > inizio && Spazio(dati[fine - 1]))
            --fine;
        return fine;
    };
    auto aggiungi = [&](qsizetype inizio, qsizetype fine, qsizetype primo, qsizetype ultimo,
                        qsizetype uguale) {
        const Tratto testo{qint32(inizio), qint32(fine - inizio)};
        if (primo >= 0 && ultimo - primo >= 1 && Grezzo(dati[primo]) == u'[' &&
            Grezzo(dati[ultimo]) == u']') {
            qsizetype a = primo + 1;
            while (a < ultimo && Spazio(dati[a]))
                ++a;
            const qsizetype b = senzaBianchiFinali(a, ultimo);
            chiudi();
            m_sezioni.emplace_back().intestazione = testo;
            m_nomi.append(::Stringa(dati + a, b - a));
            return;
        }
        Riga r;
        r.testo = testo;
        if (primo >= 0 && Grezzo(dati[primo]) != u';' && uguale > primo) r.uguale = qint32(uguale);
        if (!m_sezioni.empty())
            righe.push_back(r);
        else
            m_preambolo.append(::Stringa(dati + inizio, fine - inizio));
    };
    qsizetype inizio = 0, primo = -1, ultimo = -1, uguale = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = Grezzo(dati[i]);
        if (c == u'\r' || c == u'\n') {
            aggiungi(inizio, i, primo, ultimo, uguale);
            if (c == u'\r' && i + 1 < n && Grezzo(dati[i + 1]) == u'\n') ++i;
            inizio = i + 1;
            primo = ultimo = uguale = -1;
            continue;
        }
        if (c == u'=' && uguale < 0) uguale = i;
        if (c == u' ' || Spazio(dati[i])) continue;
        if (primo < 0) primo = i;
        ultimo = i;
    }
    m_aCapoFinale = inizio == n;
    if (!m_aCapoFinale) aggiungi(inizio, n, primo, ultimo, uguale);
    chiudi();
    RicostruisciIndiceSezioni();
}

void TMemIniFile::Misura(qsizetype& dimensione, qsizetype& righe) const {
    dimensione = 0;
    righe = m_preambolo.size();
    for (const QString& r : m_preambolo)
        dimensione += r.size();
    for (const Sezione& sez : m_sezioni) {
        dimensione += sez.intestazione.lunghezza;
        righe += 1 + qsizetype(sez.righe.size());
        for (const Riga& r : sez.righe)
            dimensione += r.testo.lunghezza;
    }
}

QString TMemIniFile::Testo() const {
    qsizetype dimensione = 0, righe = 0;
    Misura(dimensione, righe);
    if (righe == 0) return {};
    QString out;
    out.reserve(dimensione + 2 * righe);
    ConTesto([&](const auto* d) {
        bool prima = true;
        auto aCapo = [&] {
            if (!prima) out += QLatin1String("\r\n");
            prima = false;
        };
        for (const QString& r : m_preambolo) {
            aCapo();
            out += r;
        }
        for (const Sezione& sez : m_sezioni) {
            aCapo();
            AccodaCaratteri(out, d + sez.intestazione.inizio, sez.intestazione.lunghezza);
            for (const Riga& r : sez.righe) {
                aCapo();
                AccodaCaratteri(out, d + r.testo.inizio, r.testo.lunghezza);
            }
        }
    });
    if (m_aCapoFinale) out += QLatin1String("\r\n");
    return out;
}

QByteArray TMemIniFile::Bytes() const {
    if (m_caratteri) return Cp1252::StringToAnsi(Testo());
    // Every byte of the text comes back from its character as it was.
    qsizetype dimensione = 0, righe = 0;
    Misura(dimensione, righe);
    if (righe == 0) return Cp1252::StringToAnsi(QString());
    QByteArray out;
    out.reserve(dimensione + 2 * righe);
    bool prima = true;
    auto aggiungi = [&](const char* dati, qsizetype n) {
        if (!prima) out += "\r\n";
        prima = false;
        out.append(dati, n);
    };
    for (const QString& r : m_preambolo) {
        const QByteArray b = Cp1252::StringToAnsi(r);
        aggiungi(b.constData(), b.size());
    }
    const char* d = m_byte.constData();
    for (const Sezione& sez : m_sezioni) {
        aggiungi(d + sez.intestazione.inizio, sez.intestazione.lunghezza);
        for (const Riga& r : sez.righe)
            aggiungi(d + r.testo.inizio, r.testo.lunghezza);
    }
    if (m_aCapoFinale) out += "\r\n";
    return out;
}

int TMemIniFile::IndiceSezione(const QString& section) const {
    if (m_posti.empty()) return -1;
    const QString k = Chiave(section);
    return m_posti[CercaPosto(k, quint32(qHash(k)))].sezione;
}

bool TMemIniFile::SectionExists(const QString& section) const {
    return IndiceSezione(section) >= 0;
}

const TMemIniFile::Riga* TMemIniFile::TrovaVoce(const QString& section, const QString& ident) const {
    int idx = IndiceSezione(section);
    if (idx < 0) return nullptr;
    const QString k = SenzaBianchiAgliEstremi(ident);
    for (; idx >= 0; idx = m_sezioni[size_t(idx)].seguente) {
        const Sezione& sez = m_sezioni[size_t(idx)];
        const int riga = TrovaChiave(sez, k);
        if (riga >= 0) return &sez.righe[size_t(riga)];
    }
    return nullptr;
}

const TMemIniFile::Riga* TMemIniFile::TrovaVoce(int sezione, const QString& ident) const {
    if (sezione < 0 || sezione >= int(m_sezioni.size())) return nullptr;
    const Sezione& sez = m_sezioni[size_t(sezione)];
    // A name held by several sections is looked for in all of them.
    if (!sez.unica) return TrovaVoce(m_nomi.at(sezione), ident);
    const int riga = TrovaChiave(sez, SenzaBianchiAgliEstremi(ident));
    return riga < 0 ? nullptr : &sez.righe[size_t(riga)];
}

bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const {
    return TrovaVoce(section, ident) != nullptr;
}

void TMemIniFile::CopiaValore(const Riga& r, QString& valore) const {
    const Tratto t = TrattoValore(r);
    // Written over in place: a buffer used before keeps its memory.
    valore.resize(t.lunghezza);
    ConTesto([&](const auto* d) {
        QChar* dst = valore.data();
        for (qsizetype i = 0; i < t.lunghezza; ++i)
            dst[i] = QChar(Carattere(d[t.inizio + i]));
    });
}

bool TMemIniFile::LeggiValore(const QString& section, const QString& ident, QString& valore) const {
    const Riga* r = TrovaVoce(section, ident);
    if (!r) return false;
    CopiaValore(*r, valore);
    return true;
}

bool TMemIniFile::LeggiValore(int sezione, const QString& ident, QString& valore) const {
    const Riga* r = TrovaVoce(sezione, ident);
    if (!r) return false;
    CopiaValore(*r, valore);
    return true;
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const {
    const Riga* r = TrovaVoce(section, ident);
    return r ? Stringa(TrattoValore(*r)) : def;
}

bool TMemIniFile::Intero(const Riga& r, int& valore) const {
    QVarLengthArray<QChar, 64> spazio;
    const QStringView v = Vista(TrattoValore(r), spazio);
    bool ok = false;
    if (v.startsWith(u'$'))
        valore = v.sliced(1).toInt(&ok, 16);
    else if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        valore = v.sliced(2).toInt(&ok, 16);
    else
        valore = v.toInt(&ok, 10);
    return ok;
}

int TMemIniFile::ReadInteger(const QString& section, const QString& ident, int def) const {
    const Riga* r = TrovaVoce(section, ident);
    int res = 0;
    return r && Intero(*r, res) ? res : def;
}

bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool def) const {
    const Riga* r = TrovaVoce(section, ident);
    if (!r) return def;
    QVarLengthArray<QChar, 64> spazio;
    const QStringView v = Vista(TrattoValore(*r), spazio);
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    int res = 0;
    return (Intero(*r, res) ? res : (def ? 1 : 0)) != 0;
}

void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    const QString nomeSezione = section.trimmed();
    const QString nomeChiave = ident.trimmed();
    const QString valore = value.trimmed();
    int idx = IndiceSezione(nomeSezione);
    if (idx < 0) {
        // A new section is set off from what precedes it by a blank line.
        const bool vuoto = m_preambolo.isEmpty() && m_sezioni.empty();
        if (!vuoto) {
            const bool ultimaVuota =
                m_sezioni.empty()
                    ? m_preambolo.back().trimmed().isEmpty()
                    : SoloBianchi(m_sezioni.back().righe.empty() ? m_sezioni.back().intestazione
                                                                 : m_sezioni.back().righe.back().testo);
            if (!ultimaVuota) {
                if (m_sezioni.empty())
                    m_preambolo.append(QString());
                else
                    m_sezioni.back().righe.push_back(Riga{});
            }
        }
        Sezione sez;
        sez.intestazione = Accoda(QString(u'[' + nomeSezione + u']'));
        m_sezioni.push_back(std::move(sez));
        m_nomi.append(nomeSezione);
        idx = int(m_sezioni.size()) - 1;
        if (m_posti.size() < 2 * m_sezioni.size()) {
            RicostruisciIndiceSezioni();
        } else {
            // A name no section has yet: its free slot is found.
            const QString k = Chiave(nomeSezione);
            const quint32 h = quint32(qHash(k));
            m_posti[CercaPosto(k, h)] = Posto{idx, h};
            ++m_versioneSezioni;
        }
        m_aCapoFinale = true;
    }

    // Update the key where it already stands, in any section of that name.
    for (int i = idx; i >= 0; i = m_sezioni[size_t(i)].seguente) {
        const int riga = TrovaChiave(m_sezioni[size_t(i)], nomeChiave);
        if (riga < 0) continue;
        // The line's key is kept as it was written; the new line follows the text.
        QString testo = Stringa(TrattoChiave(m_sezioni[size_t(i)].righe[size_t(riga)]));
        const qint32 lunghezzaChiave = qint32(testo.size());
        testo += u'=';
        testo += valore;
        const Tratto t = Accoda(testo);
        Riga& r = m_sezioni[size_t(i)].righe[size_t(riga)];
        m_scarto += r.testo.lunghezza;
        r.testo = t;
        r.uguale = t.inizio + lunghezzaChiave;
        return;
    }

    // New keys go after the last key of the section, ahead of trailing blanks.
    int dopo = -1;
    {
        const Sezione& sez = m_sezioni[size_t(idx)];
        for (int i = int(sez.righe.size()) - 1; i >= 0; --i)
            if (sez.righe[size_t(i)].Voce()) {
                dopo = i;
                break;
            }
        if (dopo < 0) {
            // No keys yet: after leading comments, ahead of trailing blank lines.
            int fine = int(sez.righe.size());
            while (fine > 0 && SoloBianchi(sez.righe[size_t(fine - 1)].testo))
                --fine;
            dopo = fine - 1;
        }
    }
    Riga r;
    r.testo = Accoda(QString(nomeChiave + u'=' + valore));
    r.uguale = r.testo.inizio + qint32(nomeChiave.size());
    Sezione& sez = m_sezioni[size_t(idx)];
    sez.righe.insert(sez.righe.begin() + (dopo + 1), r);
    RicostruisciIndice(sez);
}

void TMemIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    WriteString(section, ident, QString::number(value));
}

void TMemIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TMemIniFile::ReadSection(const QString& section) const {
    QStringList out;
    for (int idx = IndiceSezione(section); idx >= 0; idx = m_sezioni[size_t(idx)].seguente)
        for (const Riga& r : m_sezioni[size_t(idx)].righe)
            if (r.Voce()) out.append(Stringa(TrattoChiave(r)));
    return out;
}

QStringList TMemIniFile::ReadSections() const {
    return m_nomi;
}

QStringList TMemIniFile::ReadSectionValues(const QString& section) const {
    QStringList out;
    for (int idx = IndiceSezione(section); idx >= 0; idx = m_sezioni[size_t(idx)].seguente)
        for (const Riga& r : m_sezioni[size_t(idx)].righe)
            if (r.Voce()) {
                QString voce = Stringa(TrattoChiave(r));
                voce += u'=';
                voce += Stringa(TrattoValore(r));
                out.append(voce);
            }
    return out;
}

void TMemIniFile::EraseSection(const QString& section) {
    const QString k = Chiave(section);
    std::vector<Sezione> restano;
    QStringList nomi;
    restano.reserve(m_sezioni.size());
    nomi.reserve(m_nomi.size());
    for (size_t i = 0; i < m_sezioni.size(); ++i) {
        Sezione& s = m_sezioni[i];
        if (Chiave(m_nomi.at(qsizetype(i))) == k) {
            m_scarto += s.intestazione.lunghezza;
            for (const Riga& r : s.righe)
                m_scarto += r.testo.lunghezza;
            continue;
        }
        restano.push_back(std::move(s));
        nomi.append(m_nomi.at(qsizetype(i)));
    }
    m_sezioni = std::move(restano);
    m_nomi = std::move(nomi);
    RicostruisciIndiceSezioni();
}

void TMemIniFile::DeleteKey(const QString& section, const QString& ident) {
    int idx = IndiceSezione(section);
    if (idx < 0) return;
    const QString k = Chiave(ident);
    for (; idx >= 0; idx = m_sezioni[size_t(idx)].seguente) {
        Sezione& sez = m_sezioni[size_t(idx)];
        const auto n = std::erase_if(sez.righe, [&](const Riga& r) {
            if (!r.Voce() || Stringa(TrattoChiave(r)).toLower() != k) return false;
            m_scarto += r.testo.lunghezza;
            return true;
        });
        if (n) RicostruisciIndice(sez);
    }
}
