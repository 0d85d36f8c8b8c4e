#include "framework/LibIniFile.h"

#include "framework/Cp1252.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

// Sections with more keys than this get a hash of their keys.
constexpr int kVociSenzaIndice = 12;

// a.toLower() == b.toLower(), without building either string while both are
// plain ASCII, as the keys of the definition and configuration files are.
bool StessaChiave(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= 0x80 || y >= 0x80) return a.toString().toLower() == b.toString().toLower();
        if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
        if (x != y) return false;
    }
    // Past a common ASCII prefix the longer text stays longer once lower-cased.
    return a.size() == b.size();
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

} // namespace

TMemIniFile::TMemIniFile(const QString& fileName) : m_fileName(fileName) {
}

QString TMemIniFile::Chiave(const QString& s) {
    return GiaChiave(s) ? s : s.trimmed().toLower();
}

void TMemIniFile::RicostruisciIndice(Sezione& sez) const {
    sez.indice.clear();
    int voci = 0;
    for (const Riga& r : sez.righe)
        voci += r.voce ? 1 : 0;
    if (voci <= kVociSenzaIndice) return;
    sez.indice.reserve(voci);
    for (int i = 0; i < int(sez.righe.size()); ++i)
        if (sez.righe[size_t(i)].voce) {
            const QString k = Vista(sez.righe[size_t(i)].chiave).toString().toLower();
            if (!sez.indice.contains(k)) sez.indice.insert(k, i);
        }
}

int TMemIniFile::TrovaChiave(const Sezione& sez, const QString& ident) const {
    if (!sez.indice.isEmpty()) {
        auto it = sez.indice.constFind(ident.toLower());
        return it == sez.indice.constEnd() ? -1 : *it;
    }
    for (int i = 0; i < int(sez.righe.size()); ++i)
        if (sez.righe[size_t(i)].voce && StessaChiave(Vista(sez.righe[size_t(i)].chiave), ident)) return i;
    return -1;
}

TMemIniFile::Tratto TMemIniFile::Accoda(QStringView testo) {
    // Text no line uses any more is dropped once it outweighs the rest, so
    // that a key written over and over does not grow the object.
    if (m_scarto > 4096 && m_scarto > m_testo.size() / 2) {
        QString nuovo;
        nuovo.reserve(m_testo.size() - m_scarto + testo.size());
        auto sposta = [&](Tratto& t) {
            const qint32 inizio = qint32(nuovo.size());
            nuovo += Vista(t);
            const qint32 delta = inizio - t.inizio;
            t.inizio = inizio;
            return delta;
        };
        for (Sezione& sez : m_sezioni) {
            sposta(sez.intestazione);
            for (Riga& r : sez.righe) {
                const qint32 delta = sposta(r.testo);
                if (!r.voce) continue;
                r.chiave.inizio += delta;
                r.valore.inizio += delta;
            }
        }
        m_testo = std::move(nuovo);
        m_scarto = 0;
    }
    const Tratto t{qint32(m_testo.size()), qint32(testo.size())};
    m_testo += testo;
    return t;
}

void TMemIniFile::RicostruisciIndiceSezioni() {
    m_indiceSezioni.clear();
    m_indiceSezioni.reserve(qsizetype(m_sezioni.size()));
    for (int i = 0; i < int(m_sezioni.size()); ++i)
        m_indiceSezioni[Chiave(m_sezioni[size_t(i)].nome)].push_back(i);
    for (const auto& stesse : std::as_const(m_indiceSezioni))
        for (int i : stesse)
            m_sezioni[size_t(i)].unica = stesse.size() == 1;
}

void TMemIniFile::Clear() {
    m_testo.clear();
    m_scarto = 0;
    m_preambolo.clear();
    m_sezioni.clear();
    m_indiceSezioni.clear();
    m_aCapoFinale = true;
}

bool TMemIniFile::CaricaFile(QString* errore) {
    Clear();
    QFile f(m_fileName);
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (errore) *errore = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (errore) *errore = f.errorString();
        return false;
    }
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
            attuale.readAll() == bytes && attuale.error() == QFileDevice::NoError)
            return true;
    }
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        if (errore) *errore = f.errorString();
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
    SetTesto(Cp1252::AnsiToString(bytes));
}

QByteArray TMemIniFile::Bytes() const {
    return Cp1252::StringToAnsi(Testo());
}

void TMemIniFile::SetTesto(const QString& testo) {
    Clear();
    if (testo.isEmpty()) return;
    m_testo = testo;

    // One pass over the text finds every line, its ends without blanks and its
    // first "=": a key is what precedes that "=" and its value what follows.
    // Lines end with CR LF, LF or a lone CR; written back as CR LF.
    struct Linea {
        Riga riga;
        Tratto nome; // of a section header
        bool intestazione = false;
    };
    std::vector<Linea> linee;
    const QChar* dati = m_testo.constData();
    const qsizetype n = m_testo.size();
    linee.reserve(size_t(n / 16 + 1));
    auto senzaBlanchiFinali = [&](qsizetype inizio, qsizetype fine) {
        while (fine > inizio && dati[fine - 1].isSpace())
            --fine;
        return fine;
    };
    auto aggiungi = [&](qsizetype inizio, qsizetype fine, qsizetype primo, qsizetype ultimo,
                        qsizetype uguale) {
        Linea l;
        l.riga.testo = Tratto{qint32(inizio), qint32(fine - inizio)};
        if (primo >= 0) {
            if (ultimo - primo >= 1 && dati[primo] == u'[' && dati[ultimo] == u']') {
                qsizetype a = primo + 1;
                while (a < ultimo && dati[a].isSpace())
                    ++a;
                const qsizetype b = senzaBlanchiFinali(a, ultimo);
                l.intestazione = true;
                l.nome = Tratto{qint32(a), qint32(b - a)};
            } else if (dati[primo] != u';' && uguale > primo) {
                l.riga.voce = true;
                l.riga.chiave = Tratto{qint32(primo), qint32(senzaBlanchiFinali(primo, uguale) - primo)};
                qsizetype a = uguale + 1;
                while (a <= ultimo && dati[a].isSpace())
                    ++a;
                l.riga.valore = Tratto{qint32(a), qint32(std::max(ultimo + 1 - a, qsizetype(0)))};
            }
        }
        linee.push_back(l);
    };
    qsizetype inizio = 0, primo = -1, ultimo = -1, uguale = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = dati[i].unicode();
        if (c == u'\r' || c == u'\n') {
            aggiungi(inizio, i, primo, ultimo, uguale);
            if (c == u'\r' && i + 1 < n && dati[i + 1] == u'\n') ++i;
            inizio = i + 1;
            primo = ultimo = uguale = -1;
            continue;
        }
        if (c == u'=' && uguale < 0) uguale = i;
        if (c == u' ' || QChar::isSpace(c)) continue;
        if (primo < 0) primo = i;
        ultimo = i;
    }
    m_aCapoFinale = inizio == n;
    if (!m_aCapoFinale) aggiungi(inizio, n, primo, ultimo, uguale);

    size_t sezioni = 0;
    for (const Linea& l : linee)
        sezioni += l.intestazione ? 1 : 0;
    m_sezioni.reserve(sezioni);

    Sezione* corrente = nullptr;
    for (size_t l = 0; l < linee.size(); ++l) {
        if (linee[l].intestazione) {
            Sezione sez;
            sez.nome = Vista(linee[l].nome).toString();
            sez.intestazione = linee[l].riga.testo;
            size_t righe = 0;
            for (size_t k = l + 1; k < linee.size() && !linee[k].intestazione; ++k)
                ++righe;
            sez.righe.reserve(righe);
            m_sezioni.push_back(std::move(sez));
            corrente = &m_sezioni.back();
            continue;
        }
        if (!corrente)
            m_preambolo.append(Vista(linee[l].riga.testo).toString());
        else
            corrente->righe.push_back(linee[l].riga);
    }
    for (Sezione& sez : m_sezioni)
        RicostruisciIndice(sez);
    RicostruisciIndiceSezioni();
}

QString TMemIniFile::Testo() const {
    qsizetype dimensione = 0;
    qsizetype righe = m_preambolo.size();
    for (const QString& r : m_preambolo)
        dimensione += r.size();
    for (const Sezione& sez : m_sezioni) {
        dimensione += sez.intestazione.lunghezza;
        righe += 1 + qsizetype(sez.righe.size());
        for (const Riga& r : sez.righe)
            dimensione += r.testo.lunghezza;
    }
    if (righe == 0) return {};
    QString out;
    out.reserve(dimensione + 2 * righe);
    bool prima = true;
    auto aggiungi = [&](QStringView riga) {
        if (!prima) out += QLatin1String("\r\n");
        prima = false;
        out += riga;
    };
    for (const QString& r : m_preambolo)
        aggiungi(r);
    for (const Sezione& sez : m_sezioni) {
        aggiungi(Vista(sez.intestazione));
        for (const Riga& r : sez.righe)
            aggiungi(Vista(r.testo));
    }
    if (m_aCapoFinale) out += QLatin1String("\r\n");
    return out;
}

int TMemIniFile::IndiceSezione(const QString& section) const {
    auto it = m_indiceSezioni.constFind(Chiave(section));
    return it == m_indiceSezioni.constEnd() ? -1 : it->front();
}

bool TMemIniFile::SectionExists(const QString& section) const {
    return IndiceSezione(section) >= 0;
}

const TMemIniFile::Riga* TMemIniFile::TrovaVoce(const QString& section, const QString& ident) const {
    auto it = m_indiceSezioni.constFind(Chiave(section));
    if (it == m_indiceSezioni.constEnd()) return nullptr;
    const qsizetype n = ident.size();
    const QString k =
        n == 0 || (!ident.front().isSpace() && !ident.back().isSpace()) ? ident : ident.trimmed();
    for (int idx : *it) {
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
    if (!sez.unica) return TrovaVoce(sez.nome, ident);
    const qsizetype n = ident.size();
    const QString k =
        n == 0 || (!ident.front().isSpace() && !ident.back().isSpace()) ? ident : ident.trimmed();
    const int riga = TrovaChiave(sez, k);
    return riga < 0 ? nullptr : &sez.righe[size_t(riga)];
}

bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const {
    return TrovaVoce(section, ident) != nullptr;
}

bool TMemIniFile::LeggiValore(const QString& section, const QString& ident, QStringView& valore) const {
    const Riga* r = TrovaVoce(section, ident);
    if (!r) return false;
    valore = Vista(r->valore);
    return true;
}

bool TMemIniFile::LeggiValore(int sezione, const QString& ident, QStringView& valore) const {
    const Riga* r = TrovaVoce(sezione, ident);
    if (!r) return false;
    valore = Vista(r->valore);
    return true;
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const {
    const Riga* r = TrovaVoce(section, ident);
    return r ? Vista(r->valore).toString() : def;
}

int TMemIniFile::ReadInteger(const QString& section, const QString& ident, int def) const {
    const Riga* r = TrovaVoce(section, ident);
    if (!r) return def;
    const QStringView v = Vista(r->valore);
    bool ok = false;
    int res = 0;
    if (v.startsWith(u'$'))
        res = v.sliced(1).toInt(&ok, 16);
    else if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        res = v.sliced(2).toInt(&ok, 16);
    else
        res = v.toInt(&ok, 10);
    return ok ? res : def;
}

bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool def) const {
    const Riga* r = TrovaVoce(section, ident);
    if (!r) return def;
    const QStringView v = Vista(r->valore);
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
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
            const QStringView ultima = m_sezioni.empty() ? QStringView(m_preambolo.back())
                                                         : Vista(m_sezioni.back().righe.empty()
                                                                     ? m_sezioni.back().intestazione
                                                                     : m_sezioni.back().righe.back().testo);
            if (!ultima.trimmed().isEmpty()) {
                if (m_sezioni.empty())
                    m_preambolo.append(QString());
                else
                    m_sezioni.back().righe.push_back(Riga{});
            }
        }
        Sezione sez;
        sez.nome = nomeSezione;
        sez.intestazione = Accoda(QString(u'[' + nomeSezione + u']'));
        m_sezioni.push_back(std::move(sez));
        idx = int(m_sezioni.size()) - 1;
        m_indiceSezioni[Chiave(nomeSezione)].push_back(idx);
        m_aCapoFinale = true;
    }

    // Update the key where it already stands, in any section of that name.
    for (int i : m_indiceSezioni[Chiave(nomeSezione)]) {
        const int riga = TrovaChiave(m_sezioni[size_t(i)], nomeChiave);
        if (riga < 0) continue;
        // The line's key is kept as it was written; the new line follows the text.
        QString testo = Vista(m_sezioni[size_t(i)].righe[size_t(riga)].chiave).toString();
        testo += u'=';
        testo += valore;
        const Tratto t = Accoda(testo);
        Riga& r = m_sezioni[size_t(i)].righe[size_t(riga)];
        m_scarto += r.testo.lunghezza;
        r.testo = t;
        r.chiave = Tratto{t.inizio, r.chiave.lunghezza};
        r.valore = Tratto{t.inizio + r.chiave.lunghezza + 1, qint32(valore.size())};
        return;
    }

    // New keys go after the last key of the section, ahead of trailing blanks.
    int dopo = -1;
    {
        const Sezione& sez = m_sezioni[size_t(idx)];
        for (int i = int(sez.righe.size()) - 1; i >= 0; --i)
            if (sez.righe[size_t(i)].voce) {
                dopo = i;
                break;
            }
        if (dopo < 0) {
            // No keys yet: after leading comments, ahead of trailing blank lines.
            int fine = int(sez.righe.size());
            while (fine > 0 && Vista(sez.righe[size_t(fine - 1)].testo).trimmed().isEmpty())
                --fine;
            dopo = fine - 1;
        }
    }
    Riga r;
    r.voce = true;
    r.testo = Accoda(QString(nomeChiave + u'=' + valore));
    r.chiave = Tratto{r.testo.inizio, qint32(nomeChiave.size())};
    r.valore = Tratto{r.testo.inizio + r.chiave.lunghezza + 1, qint32(valore.size())};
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
    auto it = m_indiceSezioni.constFind(Chiave(section));
    if (it == m_indiceSezioni.constEnd()) return out;
    for (int idx : *it)
        for (const Riga& r : m_sezioni[size_t(idx)].righe)
            if (r.voce) out.append(Vista(r.chiave).toString());
    return out;
}

QStringList TMemIniFile::ReadSections() const {
    QStringList out;
    for (const Sezione& s : m_sezioni)
        out.append(s.nome);
    return out;
}

QStringList TMemIniFile::ReadSectionValues(const QString& section) const {
    QStringList out;
    auto it = m_indiceSezioni.constFind(Chiave(section));
    if (it == m_indiceSezioni.constEnd()) return out;
    for (int idx : *it)
        for (const Riga& r : m_sezioni[size_t(idx)].righe)
            if (r.voce) {
                QString voce = Vista(r.chiave).toString();
                voce += u'=';
                voce += Vista(r.valore);
                out.append(voce);
            }
    return out;
}

void TMemIniFile::EraseSection(const QString& section) {
    const QString k = Chiave(section);
    std::erase_if(m_sezioni, [&](const Sezione& s) {
        if (Chiave(s.nome) != k) return false;
        m_scarto += s.intestazione.lunghezza;
        for (const Riga& r : s.righe)
            m_scarto += r.testo.lunghezza;
        return true;
    });
    RicostruisciIndiceSezioni();
}

void TMemIniFile::DeleteKey(const QString& section, const QString& ident) {
    auto it = m_indiceSezioni.constFind(Chiave(section));
    if (it == m_indiceSezioni.constEnd()) return;
    const QString k = Chiave(ident);
    for (int idx : *it) {
        Sezione& sez = m_sezioni[size_t(idx)];
        const auto n = std::erase_if(sez.righe, [&](const Riga& r) {
            if (!r.voce || Vista(r.chiave).toString().toLower() != k) return false;
            m_scarto += r.testo.lunghezza;
            return true;
        });
        if (n) RicostruisciIndice(sez);
    }
}
