#pragma once
// What the backups of both engines share: the progress that can stop the
// work, the SHA-256 beside every backup, the publication of a finished file
// under its name, and the check that a backup is of a database of this
// program. Every routine throws; the callers report.

#include "database/LibDBTipi.h"
#include "framework/LibGlobals.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TDialettoDB;

namespace BackupComune {

// A restore whose confirmation the server may or may not have stored: the
// connection ended before its answer. The message says so; nobody may say
// the database is unchanged.
class ERipristinoIncerto : public EConfermaIncerta {
public:
    using EConfermaIncerta::EConfermaIncerta;
};

// Tells the progress callback; its answer of -1 stops the work (EAbort).
void Avanza(const TProgressCallBack& cb, const QString& testo, int posizione, int massimo);

// The name of the file beside a backup that holds its SHA-256.
QString FileSha(const QString& file);

// The file's SHA-256 in lower-case hexadecimal, as sha256sum writes it.
QByteArray Sha256(const QString& file);

// The backup, checked against its SHA-256 when the file beside it holds one.
void ControllaImpronta(const QString& file);

// A row of the version table of a backup.
struct TVersioneBackup {
    QString Sigla;
    QString Anno;
    QString Build;
};

// A backup is restored only when it is a data database of this program:
// every system table that each such database holds is there with the columns
// the program gives it (those that come later are checked when there), and
// no build of this program and year newer than this one, in any part of the
// version, has written it, whose tables this build may not know. tabelle: the
// backup's tables with their columns, keyed by lower-case name. file: the
// user's file, as the messages name it.
void ControllaDatabaseProgramma(const QHash<QString, TListaCampiDef>& tabelle,
                                const QList<TVersioneBackup>& versioni, const QString& file);

// An index of a backup, as the restore makes it again: on plain columns of
// its table, by the method named (the engine's own when empty).
struct TIndiceBackup {
    QString Nome;
    QString Tabella;
    QString Metodo;
    QStringList Colonne;
    bool Unico = false;
};

// What a restore makes of a backup, read from it and never run: its tables
// with their columns (the kinds the program knows, tcUnknown for the others,
// keyed by the table's name as the statements write it), the type of each
// column as the backup writes it, and its indexes. The restore writes its own
// statements from them and carries rows only.
struct TStrutturaBackup {
    QHash<QString, TListaCampiDef> Campi;
    QHash<QString, QStringList> Tipi;
    QList<TIndiceBackup> Indici;
};

// The names the program gives its tables, columns and indexes: only such a
// name of a backup ever reaches a statement of the restore.
bool NomeProprio(const QString& nome);

// Every index of the structure is on a table of it and on its columns.
bool IndiciSulleProprieColonne(const TStrutturaBackup& s);

// The statements that make the backup's tables as the program makes them
// (the dialect's types and defaults for the kinds it knows, the backup's
// type for the others, which the caller has checked), and those that make
// its indexes, once the rows are in. prefisso: what stands before a table's
// name (the schema and a dot, or nothing).
QStringList IstruzioniTabelle(const TDialettoDB& dialetto, const QString& prefisso,
                              const TStrutturaBackup& s);
QStringList IstruzioniIndici(const QString& prefisso, const TStrutturaBackup& s);

// A work file of a backup or a restore made afresh, its owner's only from its
// first byte: what lies at its name (a leftover, or a link planted there) is
// removed, never written through. The open descriptor, for writing; throws
// EFCreateError, in Italian, the system's words under a detail.
int CreaFileDiLavoro(const QString& nome);

// Gives the finished file its name, with its SHA-256 beside it. rename
// replaces an older backup of that name in one step.
void Pubblica(const QString& parziale, const QString& file);

} // namespace BackupComune
