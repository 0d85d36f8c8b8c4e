#pragma once
// The system tables of a data database and the files stored in tables.
//
// Every workstation reads one copy of the program's definition, layout and
// other data files: they live in four file tables ("tbl_file_inf",
// "tbl_file_res", "tbl_file_msk", "tbl_file_gen"), one row per file keyed by
// the lower-case file name, the content kept byte for byte (BLOB on SQLite,
// bytea on PostgreSQL; text is read back as Windows-1252). Files arrive in the
// drop folder PrgConf.Dirs.ImportaDati and are stored when newer than the
// stored copy; a file leaves the drop folder only once the table holds it (or
// a copy at least as new).
//
// The same unit creates the other tables the framework needs before any
// definition is read: the property lists, the application versions, the
// settings and the workstations.

#include "database/LibDBTipi.h"
#include "framework/LibIniFile.h"
#include "framework/LibResInfo.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

inline const QString TBL_ELENCOIMM = QStringLiteral("tbl_elencoimm");
inline const QString TBL_APP_VERSION = QStringLiteral("tbl_app_version");
inline const QString TBL_IMPOSTAZIONI = QStringLiteral("tbl_impostazioni_2025");
inline const QString TBL_IMPOSTAZIONI_ANNO_PRECEDENTE = QStringLiteral("tbl_impostazioni_2024");
inline const QString TBL_INFO_PC = QStringLiteral("tbl_info_pc");
// The width of key1 in the file tables: longer file names cannot be stored.
constexpr int LUNGHEZZA_NOME_FILE_TABELLA = 50;
// The named lock that serialises the loads of the drop folder.
inline const QString LOCK_AGGIORNA_FILE_TABELLA = QStringLiteral("Lock_Aggiorna_File_Tabella");

// The file table of a file name, by its extension (any case).
QString GetNomeFileTabella(const QString& nomeFile);
// True for the name of one of the four file tables (any case).
bool IsTabellaDiSistema(const QString& nomeTabella);

// A system table of every data database of this program, with its columns
// as the program creates them. Obbligatoria: every data database of this
// year's program holds it from the program's first start on it (the others
// come later, or with a feature).
struct TTabellaSistemaDati {
    QString Nome;
    TListaCampiDef Colonne;
    bool Obbligatoria = false;
};
const std::vector<TTabellaSistemaDati>& TabelleSistemaDatabaseDati();
// The columns of one of them (empty for any other name).
const TListaCampiDef& ColonneTabellaSistema(const QString& nomeTabella);

// Each answers true when the table exists or was created with its index.
bool CreaFileTabella(const QString& nomeTabella);
// Gives each file table with key1 and ultmod whose indexes lack the date the
// index that holds it (CreaIndice), rows kept; false after a report when one
// could not be made.
bool AggiornaIndiciFileTabelle();
bool CreaTabellaElencoImmobili();
bool CreaTabellaVersioneApplicazione();
bool CreaTabellaImpostazioni();
bool CreaTabellaInfoPC();

// The four file tables, then the drop folder loaded into them by extension,
// then the text files left there deleted. False at the first failure.
bool AggiornaTabelleDiSistema();
// Folder form: under the named lock, every file of the mask newer than its
// stored copy is stored; a file is deleted once the table holds it or a copy
// at least as new. False when the lock was not obtained or a file could not
// be read, stored or deleted (the files not yet handled stay).
bool AggiornaFileTabella(const QString& nomeTabella, const QString& maschera);
// The same for the files of several masks, in their order, under one lock
// and in one transaction.
bool AggiornaFileTabellaDaMaschere(const QString& nomeTabella, const QStringList& maschere);
// Single form: stores the bytes under the lower-case name when the stamp
// (14 digits) is newer than the stored one, under the table lock. True when
// the table holds this copy or a newer one afterwards; false (after a
// message or report) when the name is too long or the row was not written.
bool AggiornaFileTabella(const QString& nomeTabella, const QString& nomeFile, const QByteArray& contenuto,
                         const QString& ultMod);
// Deletes every file of the mask.
void EliminoFileNonDiSistema(const QString& maschera);

bool EsisteFileTabella(const QString& nomeFile);
// The stored files named, read in one exchange and answered from memory
// while the object lives: a print run asks for each of its pages' maps,
// templates and positions several times, and each ask is a round trip to a
// server. Names not given are read as ever; what was read is dropped when
// this program stores a file. A read that fails leaves every name to be read
// on its own.
class TFileTabellaInsieme {
public:
    explicit TFileTabellaInsieme(const QStringList& nomiFile);
    ~TFileTabellaInsieme();
    TFileTabellaInsieme(const TFileTabellaInsieme&) = delete;
    TFileTabellaInsieme& operator=(const TFileTabellaInsieme&) = delete;
    // Whether the files read together answer for the key of a table;
    // esiste and contenuto (when given) are then the answer.
    static bool Cerca(const QString& tabella, const QString& chiave, bool& esiste, QByteArray* contenuto);
    static void Dimentica();

private:
    TFileTabellaInsieme* m_precedente = nullptr;
    QSet<QString> m_chiesti;
    QHash<QString, QByteArray> m_letti;
};
// Each select's rows; while the start keeps the catalogue and has not read
// the stored files yet, they go to the server in one message with that read.
std::vector<QList<QVariantList>>
SelezionaConLaCopiaDeiFile(const QList<QPair<QString, QVariantList>>& letture);
// The stored bytes, exactly as stored; false when the file is not stored.
bool FileTabellaToBytes(const QString& nomeFile, QByteArray& contenuto);
// The stored text (Windows-1252); empty, after the "Record non trovato"
// message, when the file is not stored.
QString FileTabellaToString(const QString& nomeFile);
// Writes the stored bytes: an empty destination means the run's temporary
// folder, one ending with a separator gets the file's name, any other is the
// full path. False (after a message) when the file is not stored.
bool FileTabellaToFile(const QString& nomeFile, const QString& destinazione);
// An INI object with the stored text (empty when the file is not stored);
// nullptr only after a report.
std::unique_ptr<TMemIniFile> FileTabellaToMemIni(const QString& nomeFile);

// Property lists, one XML text per key. The stored text is replaced when the
// time stamp sorts later, or always with sostituisci (a list just paid for).
bool AggiornaTabellaElencoImmobili(const QString& chiave, const QString& xml, const QString& ultMod,
                                   bool sostituisci = false);
QString GetFileXMLElencoImmobili(const QString& chiave);
bool EsisteElencoImmobili(const QString& chiave);

// Puts the installation's shipped files into the drop folder: every file of
// the folder with an extension the drop folder stores, that it does not hold yet, is copied there with its
// own last-write time, so that an unchanged file is deleted again without
// being stored and a newer build's file replaces the stored copy. False
// (after a report) when a file could not be copied.
bool ConsegnaFileInstallazione(const QString& cartella);

// The definition files as every workstation reads them: from the file tables
// of the session's data database.
class TSorgenteFileTabelle : public TSorgenteFileDefinizioni {
public:
    bool EsisteFile(const QString& nomeFile) const override;
    bool LeggiFile(const QString& nomeFile, QByteArray& contenuto) const override;
};
