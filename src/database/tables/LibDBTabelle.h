#pragma once
// Tables from definitions: column lists (TListaCampiDef) from a loaded
// definition, a definition file, an open dataset or an existing table; the
// creation of a table from a list or from the definition of a table id (with
// messages 150 and 151 to the program); tests for tables and columns;
// renaming; the index "<table>_idx" and its rules.
//
// Every routine works on the session UniDB, raises nothing to its caller,
// reports its failures under its own name and answers the neutral value when
// there is no connected session. The column types are the dialect's
// (TDialettoDB::DefinizioniColonne), so a list gives the same kinds back on
// both engines (GetListaCampiTabella of the created table).

#include "database/LibDBDialetto.h"
#include "database/LibDBTipi.h"
#include "framework/LibGlobals.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class TDataSet;
class TMemIniFile;

// The fourth argument of messages 150 and 151: the column list of the
// creation, empty at 150 and filled at 151. The program may read it; what it
// changes is not used.
struct TParamsCreaTabella : THandleEventParams {
    TListaCampiDef* ListaCampi = nullptr;
};

// Runs the dialect's statements on UniDB (no retry; EErroreDB on failure).
class TEsecutoreUniDB : public TEsecutoreSQL {
public:
    void Esegui(const QString& sql, const QVariantList& parametri = QVariantList()) override;
    QList<QVariantList> Seleziona(const QString& sql,
                                  const QVariantList& parametri = QVariantList()) override;
    const QSet<QString>* CatalogoTabelle(const std::function<QSet<QString>()>& leggi) override;
    const QSet<QString>* CatalogoDomini(const std::function<QSet<QString>()>& leggi) override;
    QSqlDatabase ConnessioneSQL() const override;
    bool TieneCatalogo() const override;
    void NotaTestiStruttura(QHash<QString, QString> testi, QString commento) override;
    bool PrendiTestiStruttura(QHash<QString, QString>& testi, QString& commento) override;
};

// ---------------------------------------------------------------------------
// Column lists

// The kind of a definition letter ("?ANS$DME", case-sensitive); tcUnknown
// for any other character.
TTipoCampo ParadoxToTipoCampo(QChar tipoCampo);
void AggiungiCampoListaCampi(TListaCampiDef& listaCampi, const QString& nome, TTipoCampo tipo, int size);
TListaCampiDef CreaListaCampi(const std::vector<TCampoDef>& campiDef);

// From a definition loaded as INI text: one column per section after
// "globale". At the first unknown letter a message is shown and the list
// keeps its length with the rest empty and unknown, so that no table can be
// made from it.
TListaCampiDef GetListaCampiTabella(const TMemIniFile& fileRes);
// From the loaded definition of a table id; empty without a definition.
TListaCampiDef GetListaCampiTabella(int idRes);
// From the fields of an open dataset: the catalogue kinds of its table where
// the dataset reads one, else the kinds of the values.
TListaCampiDef GetListaCampiTabella(TDataSet* dataSet);
// From the catalogue of an existing table; empty when it does not exist.
TListaCampiDef GetListaCampiTabella(const QString& nomeTabella);

// "(" CR LF + one column definition per line + ")": the column part of a
// create statement with the session's types. Empty (after a message) when a
// column is of unknown kind or the engine cannot take the list.
QString ListaCampiToSQL(const TListaCampiDef& listaCampi);

// Kind of the first column of that name (case-insensitive); tcUnknown when absent.
TTipoCampo GetTipoCampo(const TListaCampiDef& listaCampi, const QString& nomeCampo);
TTipoCampo GetTipoCampo(const QString& nomeTabella, const QString& nomeCampo);
// Column names of a table in column order; nullptr when it cannot be read.
std::unique_ptr<QStringList> GetListaNomeCampi(const QString& nomeTabella);

// ---------------------------------------------------------------------------
// Tables and columns

// True when every name occurs exactly once among the columns (case-insensitive).
bool EsisteCampo(const TListaCampiDef& listaCampi, const QStringList& nomeCampo);
bool EsisteCampo(TDataSet* dataSet, const QStringList& nomeCampo);
bool EsisteCampo(const QString& nomeTabella, const QStringList& nomeCampo);

// Creates the table from the list; false when it already exists (it is never
// touched), when the list is unusable or the statement fails. A temporary
// name ("#name") makes a temporary table.
bool CreaTabella(const QString& nomeTabella, const TListaCampiDef& listaCampi);
// The statements that make a temporary table of the session as
// CreaTabellaTemp does (the session's table of that name dropped first),
// in the one message CreaTabella sends (its columns' domains as the session
// knows them, the table, its index): for a caller that sends them with
// statements of its own (TUniDB::DescriviSelezioni) while it holds a
// TUniDB::TDominiCreduti. Empty where CreaTabella would not send them so.
// Once they have run, TabellaTemporaneaCreata.
QStringList IstruzioniTabellaTemporanea(const QString& nomeTabella, const TListaCampiDef& listaCampi);
void TabellaTemporaneaCreata(const QString& nomeTabella, const TListaCampiDef& listaCampi);
// With the columns of an open dataset; false for a dataset without columns.
bool CreaTabella(const QString& nomeTabella, TDataSet* dataSet);
// With the columns of another table.
bool CreaTabella(const QString& nomeTabellaDest, const QString& nomeTabellaSrc);

struct TOpzioniCreaTabella {
    QString PathAlternativa; // only named in the failure report
    QString NomeAlternativo; // the table's name instead of the definition's
    bool GeneraMessaggio = true;
    bool GeneraIndice = true;
};
// From the loaded definition of a table id: names longer than 28 characters
// are refused with a message; messages 150 and 151 around the creation; the
// index when asked. A table this call created is dropped again when a later
// step fails.
bool CreaTabella(int idRes, const TOpzioniCreaTabella& opzioni = {});
// CreaTabella(nomeTabella, listaCampi) and CreaIndice(nomeTabella) of a
// table no definition names, the table and its index made together (one
// message to a server) or not at all. creazione, when given, is the
// statement that makes the table (columns no kind describes); listaCampi
// then names its columns for the index and the engine's needs.
bool CreaTabellaConIndice(const QString& nomeTabella, const TListaCampiDef& listaCampi,
                          const QString& creazione = QString());
// Inside the caller's transaction: the table made, the rows appended
// (InserisciRighe) and then the index CreaIndice gives a table no definition
// names, in a few messages to a server whatever the rows. False when no
// transaction is open or the table exists; throws EErroreDB when a statement
// fails, and the caller's transaction then keeps none of it.
bool CreaTabellaConRighe(const QString& nomeTabella, const TListaCampiDef& listaCampi,
                         const QList<QVariantList>& righe);
// The statements CreaTabellaConRighe sends for a table no definition names:
// the table and, once its rows are in, its key's index (for a second
// connection that makes the same table, TTabellaParallela). False when the
// table is not an ordinary one.
bool TestiTabellaOrdinaria(const QString& nomeTabella, const TListaCampiDef& listaCampi, QString& creazione,
                           QString& indice);
// The same for several tables, their statements together: the tables in one
// message, each table's rows, the indexes in one message.
struct TTabellaConRighe {
    QString Nome;
    TListaCampiDef Campi;
    QList<QVariantList> Righe;
};
bool CreaTabelleConRighe(const std::vector<TTabellaConRighe>& tabelle);
// The statements that make the table of definition idRes with the index its
// definition asks for, as CreaTabella(idRes) with GeneraIndice leaves them,
// for a caller that sends many tables' statements together
// (TUniDB::EseguiDefinizioni) after the engine's own for their columns
// (TDialettoDB::IstruzioniPreparaColonne); lista receives the columns. Empty
// when the table is not an ordinary one: CreaTabella then makes it.
QStringList IstruzioniCreaTabella(int idRes, TListaCampiDef& lista);
// The same for a definition read apart from the registry (another
// program's), under the name given.
QStringList IstruzioniCreaTabella(const TMemIniFile& definizione, const QString& nomeTabella,
                                  TListaCampiDef& lista);

// Renames the table under the table locks of both names.
bool RinominaTabella(const QString& nomeTabellaOld, const QString& nomeTabellaNew);

// ---------------------------------------------------------------------------
// Indexes. The index of a table is "<table>_idx". Neither engine clusters
// rows by an index, so the "clustered" index of the rules is a plain one; a
// unique one stays unique.

QString CreaNomeIndice(const QString& nomeTabella);
bool EsisteIndice(const QString& nomeTabella);
// key1 then key2: on both; else "Index" of "globale" true (default): unique on
// key1; else on key1 and the second column. No index unless the first column
// is key1 (the answer is then false).
bool CreaIndiceDaIdRes(int idRes);
bool CreaIndiceDaFileRes(const QString& nomeFileRes);
// By the definition of the table when one is loaded; a file table with key1
// and ultmod on both; otherwise on the first column, and the second too when
// the table has key1 and key2.
bool CreaIndice(const QString& nomeTabella);
bool EliminaIndice(const QString& nomeTabella);
bool RebuildIndice(const QString& nomeTabella);
