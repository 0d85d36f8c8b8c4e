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

void TMemIniFile::Sezione::RicostruisciIndice() {
    indice.clear();
    int voci = 0;
    for (const Riga& r : righe)
        voci += r.voce ? 1 : 0;
    if (voci <= kVociSenzaIndice) return;
    indice.reserve(voci);
    for (int i = 0; i < int(righe.size()); ++i)
        if (righe[size_t(i)].voce) {
            const QString k = righe[size_t(i)].chiave.toLower();
            if (!indice.contains(k)) indice.insert(k, i);
        }
}

int TMemIniFile::Sezione::TrovaChiave(const QString& ident) const {
    if (!indice.isEmpty()) {
        auto it = indice.constFind(ident.toLower());
        return it == indice.constEnd() ? -1 : *it;
    }
    for (int i = 0; i < int(righe.size()); ++i)
        if (righe[size_t(i)].voce && StessaChiave(righe[size_t(i)].chiave, ident)) return i;
    return -1;
}

void TMemIniFile::RicostruisciIndiceSezioni() {
    m_indiceSezioni.clear();
    for (int i = 0; i < int(m_sezioni.size()); ++i)
        m_indiceSezioni[Chiave(m_sezioni[size_t(i)].nome)].push_back(i);
}

void TMemIniFile::Clear() {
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
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        if (errore) *errore = f.errorString();
        return false;
    }
    f.write(Bytes());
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

    // Lines end with CR LF, LF or a lone CR; written back as CR LF. The lines
    // are found first, so every section can hold its lines without growing.
    struct Linea {
        qsizetype inizio = 0;
        qsizetype lunghezza = 0;
        bool intestazione = false;
    };
    std::vector<Linea> linee;
    const QStringView tutto(testo);
    auto aggiungi = [&](qsizetype inizio, qsizetype fine) {
        const QStringView s = tutto.sliced(inizio, fine - inizio).trimmed();
        linee.push_back({inizio, fine - inizio, s.size() >= 2 && s.front() == u'[' && s.back() == u']'});
    };
    qsizetype inizio = 0;
    const qsizetype n = testo.size();
    const QChar* dati = testo.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = dati[i];
        if (c == u'\r' || c == u'\n') {
            aggiungi(inizio, i);
            if (c == u'\r' && i + 1 < n && dati[i + 1] == u'\n') ++i;
            inizio = i + 1;
        }
    }
    m_aCapoFinale = inizio == n;
    if (!m_aCapoFinale) aggiungi(inizio, n);

    size_t sezioni = 0;
    for (const Linea& l : linee)
        sezioni += l.intestazione ? 1 : 0;
    m_sezioni.reserve(sezioni);

    // The sections of a definition repeat the same keys in the same order:
    // a key equal to the one at the same place in the section before shares
    // its text instead of a copy of its own.
    std::vector<QString> chiaviPrima;
    std::vector<QString> chiaviOra;
    Sezione* corrente = nullptr;
    for (size_t l = 0; l < linee.size(); ++l) {
        const QStringView testoRiga = tutto.sliced(linee[l].inizio, linee[l].lunghezza);
        if (linee[l].intestazione) {
            const QStringView s = testoRiga.trimmed();
            Sezione sez;
            sez.nome = s.sliced(1, s.size() - 2).trimmed().toString();
            sez.intestazione = testoRiga.toString();
            size_t righe = 0;
            for (size_t k = l + 1; k < linee.size() && !linee[k].intestazione; ++k)
                ++righe;
            sez.righe.reserve(righe);
            m_sezioni.push_back(std::move(sez));
            corrente = &m_sezioni.back();
            chiaviPrima.swap(chiaviOra);
            chiaviOra.clear();
            continue;
        }
        if (!corrente) {
            m_preambolo.append(testoRiga.toString());
            continue;
        }
        Riga r;
        r.testo = testoRiga.toString();
        const QStringView s = testoRiga.trimmed();
        const qsizetype uguale = s.indexOf(u'=');
        if (!s.isEmpty() && s.front() != u';' && uguale > 0) {
            r.voce = true;
            const QStringView chiave = s.first(uguale).trimmed();
            const size_t posto = chiaviOra.size();
            if (posto < chiaviPrima.size() && chiaviPrima[posto] == chiave)
                r.chiave = chiaviPrima[posto];
            else
                r.chiave = chiave.toString();
            chiaviOra.push_back(r.chiave);
            r.valore = s.sliced(uguale + 1).trimmed().toString();
        }
        corrente->righe.push_back(std::move(r));
    }
    for (Sezione& sez : m_sezioni)
        sez.RicostruisciIndice();
    RicostruisciIndiceSezioni();
}

QString TMemIniFile::Testo() const {
    QStringList righe = m_preambolo;
    for (const Sezione& sez : m_sezioni) {
        righe.append(sez.intestazione);
        for (const Riga& r : sez.righe)
            righe.append(r.testo);
    }
    if (righe.isEmpty()) return {};
    QString out = righe.join(QStringLiteral("\r\n"));
    if (m_aCapoFinale) out += QStringLiteral("\r\n");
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
        const int riga = sez.TrovaChiave(k);
        if (riga >= 0) return &sez.righe[size_t(riga)];
    }
    return nullptr;
}

bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const {
    return TrovaVoce(section, ident) != nullptr;
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const {
    const Riga* r = TrovaVoce(section, ident);
    return r ? r->valore : def;
}

int TMemIniFile::ReadInteger(const QString& section, const QString& ident, int def) const {
    const Riga* r = TrovaVoce(section, ident);
    if (!r) return def;
    QString v = r->valore;
    bool ok = false;
    int res = 0;
    if (v.startsWith(u'$'))
        res = v.mid(1).toInt(&ok, 16);
    else if (v.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        res = v.mid(2).toInt(&ok, 16);
    else
        res = v.toInt(&ok, 10);
    return ok ? res : def;
}

bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool def) const {
    const Riga* r = TrovaVoce(section, ident);
    if (!r) return def;
    if (r->valore.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return true;
    if (r->valore.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return false;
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
            const QString ultima =
                m_sezioni.empty() ? m_preambolo.back()
                                  : (m_sezioni.back().righe.empty() ? m_sezioni.back().intestazione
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
        sez.intestazione = u'[' + nomeSezione + u']';
        m_sezioni.push_back(std::move(sez));
        idx = int(m_sezioni.size()) - 1;
        m_indiceSezioni[Chiave(nomeSezione)].push_back(idx);
        m_aCapoFinale = true;
    }

    // Update the key where it already stands, in any section of that name.
    for (int i : m_indiceSezioni[Chiave(nomeSezione)]) {
        Sezione& sez = m_sezioni[size_t(i)];
        const int riga = sez.TrovaChiave(nomeChiave);
        if (riga < 0) continue;
        Riga& r = sez.righe[size_t(riga)];
        r.valore = valore;
        r.testo = r.chiave + u'=' + valore;
        return;
    }

    Sezione& sez = m_sezioni[size_t(idx)];
    // New keys go after the last key of the section, ahead of trailing blanks.
    int dopo = -1;
    for (int i = int(sez.righe.size()) - 1; i >= 0; --i)
        if (sez.righe[size_t(i)].voce) {
            dopo = i;
            break;
        }
    if (dopo < 0) {
        dopo = -1;
        // No keys yet: after leading comments, ahead of trailing blank lines.
        int fine = int(sez.righe.size());
        while (fine > 0 && sez.righe[size_t(fine - 1)].testo.trimmed().isEmpty())
            --fine;
        dopo = fine - 1;
    }
    Riga r;
    r.voce = true;
    r.chiave = nomeChiave;
    r.valore = valore;
    r.testo = nomeChiave + u'=' + valore;
    sez.righe.insert(sez.righe.begin() + (dopo + 1), std::move(r));
    sez.RicostruisciIndice();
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
            if (r.voce) out.append(r.chiave);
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
            if (r.voce) out.append(r.chiave + u'=' + r.valore);
    return out;
}

void TMemIniFile::EraseSection(const QString& section) {
    const QString k = Chiave(section);
    std::erase_if(m_sezioni, [&](const Sezione& s) { return Chiave(s.nome) == k; });
    RicostruisciIndiceSezioni();
}

void TMemIniFile::DeleteKey(const QString& section, const QString& ident) {
    auto it = m_indiceSezioni.constFind(Chiave(section));
    if (it == m_indiceSezioni.constEnd()) return;
    const QString k = Chiave(ident);
    for (int idx : *it) {
        Sezione& sez = m_sezioni[size_t(idx)];
        const auto n =
            std::erase_if(sez.righe, [&](const Riga& r) { return r.voce && r.chiave.toLower() == k; });
        if (n) sez.RicostruisciIndice();
    }
}
