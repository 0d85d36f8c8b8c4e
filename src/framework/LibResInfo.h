#pragma once
// One loaded table definition (".res") and the place definition files are read from.
//
// A ".res" is INI text: the section "globale" first, then one section per table
// column in column order. TResInfo keeps the whole text in memory; the load
// checks of the registry (LibResUtils) write their corrections back into it,
// never into the stored file.

#include "framework/LibIniFile.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

// ---------------------------------------------------------------------------
// Where definition files come from. Every workstation reads the same copy: the
// database layer stores them in the file tables ("tbl_file_inf", "tbl_file_res",
// "tbl_file_msk", "tbl_file_gen") and installs a source that reads those tables;
// until then a folder of files stands in. Names are compared without regard to
// case, as the tables key their rows by the lower-case file name.
class TSorgenteFileDefinizioni {
public:
    virtual ~TSorgenteFileDefinizioni() = default;
    // True when a file of that name (no folder) is stored.
    virtual bool EsisteFile(const QString& nomeFile) const = 0;
    // The stored bytes (Windows-1252 text). False when the file is not stored.
    virtual bool LeggiFile(const QString& nomeFile, QByteArray& contenuto) const = 0;
    // The file table that holds a file of that name, chosen by its extension.
    virtual QString NomeTabella(const QString& nomeFile) const;
};

// Reads definition files from one folder. The folder is listed once, when the
// source is made; files added later are not seen.
class TSorgenteFileCartella : public TSorgenteFileDefinizioni {
public:
    explicit TSorgenteFileCartella(const QString& cartella);
    bool EsisteFile(const QString& nomeFile) const override;
    bool LeggiFile(const QString& nomeFile, QByteArray& contenuto) const override;
    const QString& Cartella() const { return m_cartella; }

private:
    QString m_cartella;
    QHash<QString, QString> m_file; // lower-case name -> full path
};

// The source every load reads from; nil until start-up installs one, and then
// every definition counts as not stored. The registry keeps a shared reference.
void SetSorgenteFileDefinizioni(std::shared_ptr<TSorgenteFileDefinizioni> sorgente);
std::shared_ptr<TSorgenteFileDefinizioni> GetSorgenteFileDefinizioni();

// The file table that would hold a file of that name: "tbl_file_inf" for ".inf",
// "tbl_file_res" for ".res", "tbl_file_msk" for ".msk", "tbl_file_gen" otherwise.
QString NomeFileTabellaDefinizioni(const QString& nomeFile);

// ---------------------------------------------------------------------------

class TResInfo {
public:
    // Loads the stored file of that name. Raises "File "res" non trovato: " + name
    // under "TResInfo" when it is not stored.
    explicit TResInfo(const QString& nomeFileRes);
    // A definition from text already in memory (an outside installation's file).
    TResInfo(const QString& nomeFileRes, const QByteArray& contenuto);
    TResInfo(const TResInfo&) = delete;
    TResInfo& operator=(const TResInfo&) = delete;

    TMemIniFile& MemIniFile() { return m_ini; }
    const TMemIniFile& MemIniFile() const { return m_ini; }
    const QStringList& Sections() const { return m_sezioni; }
    int SectionCount() const { return int(m_sezioni.size()); }
    int IdRes() const { return m_idRes; }
    void SetIdRes(int idRes) { m_idRes = idRes; }
    const QString& NomeFileRes() const { return m_nomeFileRes; }

    bool ValueExists(const QString& section, const QString& ident) const;
    // False when the position lies outside the list of sections.
    bool ValueExists(int index, const QString& ident) const;
    // Position of the first section of that name (case-insensitive); -1 when absent.
    int IndexOfSection(const QString& nome) const;
    // Name of the section at that position; empty outside the list.
    QString GetSection(int index) const;
    int GetSectionCount() const { return SectionCount(); }
    // "FileDBF" of "globale", lower-cased.
    QString GetNomeTabella() const;
    // "FileMSK" of "globale".
    QString GetFileMSK() const;

    // True when the stored text was empty (no sections and no other lines).
    bool IsVuoto() const { return m_vuoto; }

private:
    void Carica(const QByteArray& contenuto);

    TMemIniFile m_ini;
    // The sections as loaded. Their positions are looked up in the object's
    // own index while its sections are still these; m_indiceSezioni is made
    // only once they differ.
    QStringList m_sezioni;
    quint32 m_versioneSezioni = 0;
    mutable QHash<QString, int> m_indiceSezioni; // lower-case name -> first position
    int m_idRes = 0;
    QString m_nomeFileRes;
    bool m_vuoto = true;
};
