/*
 * Finds definition files by name through one shared source and reads sections and values from a
 * "res" definition. A source must be installed with SetSorgenteFileDefinizioni before a TResInfo
 * is built from a name alone; the constructor that takes the bytes needs none. Names are reduced
 * to lower case without their folder before lookup. TResInfo keeps its own section list from
 * loading time, and section numbers refer to that list.
 */
#include "framework/LibResInfo.h"

#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

std::shared_ptr<TSorgenteFileDefinizioni>& Sorgente() {
    static std::shared_ptr<TSorgenteFileDefinizioni> s;
    return s;
}

// The stored name never has a folder ("\\" or "/": names may come from another system).
QString ChiaveFile(const QString& nomeFile) {
    // The later of the two separators wins: "C:\defs\Cli.RES" becomes "cli.res". Without a
    // separator p is -1 and the whole name is kept.
    const qsizetype p = std::max(nomeFile.lastIndexOf(u'/'), nomeFile.lastIndexOf(u'\\'));
    return (p < 0 ? nomeFile : nomeFile.mid(p + 1)).toLower();
}

} // namespace

// The text after the last dot chooses the table, ignoring case: "A.B.INF" counts as inf. Any other
// extension, or none, falls to TBL_FILE_GEN.
QString NomeFileTabellaDefinizioni(const QString& nomeFile) {
    const QString nome = ChiaveFile(nomeFile);
    const qsizetype punto = nome.lastIndexOf(u'.');
    const QString ext = punto < 0 ? QString() : nome.mid(punto + 1);
    if (ext == QLatin1String("inf")) return TBL_FILE_INF;
    if (ext == QLatin1String("res")) return TBL_FILE_RES;
    if (ext == QLatin1String("msk")) return TBL_FILE_MSK;
    return TBL_FILE_GEN;
}

QString TSorgenteFileDefinizioni::NomeTabella(const QString& nomeFile) const {
    return NomeFileTabellaDefinizioni(nomeFile);
}

// The folder is listed once, here: files added later are not found, while contents are read from
// disk at each LeggiFile.
TSorgenteFileCartella::TSorgenteFileCartella(const QString& cartella) : m_cartella(cartella) {
    const QDir dir(cartella);
    const QFileInfoList voci = dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& fi : voci) {
        const QString k = fi.fileName().toLower();
        // Two names differing only in case: the first in name order is the stored one.
        if (!m_file.contains(k)) m_file.insert(k, fi.absoluteFilePath());
    }
}

bool TSorgenteFileCartella::EsisteFile(const QString& nomeFile) const {
    return !nomeFile.isEmpty() && m_file.contains(ChiaveFile(nomeFile));
}

bool TSorgenteFileCartella::LeggiFile(const QString& nomeFile, QByteArray& contenuto) const {
    // Cleared first, so that a name not found cannot leave the caller with data from an earlier
    // read.
    contenuto.clear();
    if (nomeFile.isEmpty()) return false;
    auto it = m_file.constFind(ChiaveFile(nomeFile));
    if (it == m_file.constEnd()) return false;
    QFile f(*it);
    if (!f.open(QIODevice::ReadOnly)) return false;
    contenuto = f.readAll();
    // readAll has no failure result of its own, so the file's error state is checked. When this
    // gives false, contenuto may hold part of the file.
    return f.error() == QFileDevice::NoError;
}

void SetSorgenteFileDefinizioni(std::shared_ptr<TSorgenteFileDefinizioni> sorgente) {
    // Replaces the source for later calls; whoever already holds the old shared pointer keeps that
    // object alive.
    Sorgente() = std::move(sorgente);
}

std::shared_ptr<TSorgenteFileDefinizioni> GetSorgenteFileDefinizioni() {
    return Sorgente();
}

// ---------------------------------------------------------------------------

TResInfo::TResInfo(const QString& nomeFileRes) : m_nomeFileRes(nomeFileRes) {
    const auto sorgente = GetSorgenteFileDefinizioni();
    QByteArray contenuto;
    if (!sorgente || !sorgente->LeggiFile(nomeFileRes, contenuto))
        GeneraEccezione(QStringLiteral("File \"res\" non trovato: ") + nomeFileRes,
                        QStringLiteral("TResInfo"));
    Carica(contenuto);
}

TResInfo::TResInfo(const QString& nomeFileRes, const QByteArray& contenuto) : m_nomeFileRes(nomeFileRes) {
    Carica(contenuto);
}

void TResInfo::Carica(const QByteArray& contenuto) {
    m_ini.SetBytes(contenuto);
    m_sezioni = m_ini.ReadSections();
    // Remembered so that IndexOfSection can notice when the sections of m_ini have changed since
    // loading.
    m_versioneSezioni = m_ini.VersioneSezioni();
    // Only blanks, as QByteArray::trimmed counts them, without copying the text.
    m_vuoto = std::all_of(contenuto.cbegin(), contenuto.cend(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    });
}

bool TResInfo::ValueExists(const QString& section, const QString& ident) const {
    return m_ini.ValueExists(section, ident);
}

bool TResInfo::ValueExists(int index, const QString& ident) const {
    // An index outside the list gives false instead of reaching at(), which requires a valid
    // position.
    if (index < 0 || index >= SectionCount()) return false;
    return m_ini.ValueExists(m_sezioni.at(index), ident);
}

int TResInfo::IndexOfSection(const QString& nome) const {
    // While the version is unchanged, m_ini's own index agrees with m_sezioni. Afterwards its
    // positions may differ, so a map is built once from the stored list, keeping the numbers in
    // step with GetSection.
    if (m_ini.VersioneSezioni() == m_versioneSezioni) return m_ini.IndiceSezione(nome);
    if (m_indiceSezioni.isEmpty()) {
        m_indiceSezioni.reserve(m_sezioni.size());
        for (int i = 0; i < int(m_sezioni.size()); ++i) {
            const QString k = m_sezioni.at(i).toLower();
            // With names equal apart from case, the first position is kept.
            if (!m_indiceSezioni.contains(k)) m_indiceSezioni.insert(k, i);
        }
    }
    auto it = m_indiceSezioni.constFind(nome.trimmed().toLower());
    return it == m_indiceSezioni.constEnd() ? -1 : *it;
}

QString TResInfo::GetSection(int index) const {
    if (index < 0 || index >= SectionCount()) return {};
    return m_sezioni.at(index);
}

QString TResInfo::GetNomeTabella() const {
    // The value is lower-cased here, while GetFileMSK returns its own as written; both give an
    // empty text when the entry is missing.
    return m_ini.ReadString(QStringLiteral("globale"), QStringLiteral("FileDBF"), QString()).toLower();
}

QString TResInfo::GetFileMSK() const {
    return m_ini.ReadString(QStringLiteral("globale"), QStringLiteral("FileMSK"), QString());
}
