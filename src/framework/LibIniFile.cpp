#include "framework/LibIniFile.h"

#include "framework/Cp1252.h"

#include <QFile>
#include <QSaveFile>

TMemIniFile::TMemIniFile(const QString& fileName) : m_fileName(fileName) {
}

void TMemIniFile::Sezione::RicostruisciIndice() {
    indice.clear();
    for (int i = 0; i < int(righe.size()); ++i)
        if (righe[size_t(i)].voce) {
            const QString k = righe[size_t(i)].chiave.toLower();
            if (!indice.contains(k)) indice.insert(k, i);
        }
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

    // Lines end with CR LF, LF or a lone CR; written back as CR LF.
    QStringList righe;
    qsizetype inizio = 0;
    const qsizetype n = testo.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = testo.at(i);
        if (c == u'\r' || c == u'\n') {
            righe.append(testo.mid(inizio, i - inizio));
            if (c == u'\r' && i + 1 < n && testo.at(i + 1) == u'\n') ++i;
            inizio = i + 1;
        }
    }
    m_aCapoFinale = inizio == n;
    if (!m_aCapoFinale) righe.append(testo.mid(inizio));

    Sezione* corrente = nullptr;
    for (const QString& testoRiga : righe) {
        const QString s = testoRiga.trimmed();
        if (s.size() >= 2 && s.front() == u'[' && s.back() == u']') {
            Sezione sez;
            sez.nome = s.mid(1, s.size() - 2).trimmed();
            sez.intestazione = testoRiga;
            m_sezioni.push_back(std::move(sez));
            corrente = &m_sezioni.back();
            continue;
        }
        if (!corrente) {
            m_preambolo.append(testoRiga);
            continue;
        }
        Riga r;
        r.testo = testoRiga;
        const qsizetype uguale = s.indexOf(u'=');
        if (!s.isEmpty() && s.front() != u';' && uguale > 0) {
            r.voce = true;
            r.chiave = s.left(uguale).trimmed();
            r.valore = s.mid(uguale + 1).trimmed();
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
    const QString k = Chiave(ident);
    for (int idx : *it) {
        const Sezione& sez = m_sezioni[size_t(idx)];
        auto jt = sez.indice.constFind(k);
        if (jt != sez.indice.constEnd()) return &sez.righe[size_t(*jt)];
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
        auto jt = sez.indice.constFind(Chiave(nomeChiave));
        if (jt == sez.indice.constEnd()) continue;
        Riga& r = sez.righe[size_t(*jt)];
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
