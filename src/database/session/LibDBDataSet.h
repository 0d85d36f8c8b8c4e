#pragma once
// Datasets and commands of the session. A dataset holds all the rows of its
// select in memory (the select is fetched whole when it opens), can be browsed
// back and forth, and writes an edited, appended or deleted row back to its
// table by row identity, checking that exactly one row was touched.
// Every object here belongs to one session (TUniDB) and is opened or executed
// through ReExecuteDataSetOnError.

#include "database/LibDBTipi.h"

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class TDialettoDB;

// What a dataset or command asks of the session it belongs to: the dialect of
// its engine, running a statement, and the retry on a lock held elsewhere.
// TUniDB is the only implementation; the datasets know the session only
// through this, so that the session may build on them and not the reverse.
class TSessioneDataSet {
public:
    virtual ~TSessioneDataSet() = default;
    virtual TDialettoDB& Dialetto() const = 0;
    // Runs one statement; throws EErroreDB (see TUniDB::EseguiDiretto).
    virtual QSqlQuery EseguiDiretto(const QString& sql, const QVariantList& parametri = QVariantList()) = 0;
    // Runs one statement through the prepared-statement cache; throws EErroreDB
    // (see TUniDB::EseguiPreparata).
    virtual void EseguiPreparata(const QString& sql, const QVariantList& parametri,
                                 const std::function<void(QSqlQuery&)>& lettore = {},
                                 bool savepoint = false) = 0;
    // Runs op, retrying on a lock held elsewhere (see TUniDB::EseguiConRitentativi).
    virtual void EseguiConRitentativi(const QString& classe, const QString& causa,
                                      const std::function<void()>& op) = 0;
};

// Something that ReExecuteDataSetOnError opens or runs: one attempt of its
// operation, throwing EErroreDB on failure.
class TComponenteDB {
public:
    explicit TComponenteDB(TSessioneDataSet* sessione) : m_sessione(sessione) {}
    virtual ~TComponenteDB() = default;
    TComponenteDB(const TComponenteDB&) = delete;
    TComponenteDB& operator=(const TComponenteDB&) = delete;

    virtual QString ClassName() const = 0;
    // The operation's name in the lost-connection question ("Open", "Execute").
    virtual QString TipoOperazione() const = 0;
    virtual void EseguiOperazione() = 0;

    TSessioneDataSet* Sessione() const { return m_sessione; }
    bool Debug = false;

private:
    TSessioneDataSet* m_sessione;
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TLocateOption : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = uint8_t;

class TDataSet;

// One column of a dataset; its value is the current row's (or the edit
// buffer's while editing or inserting).
class TField {
public:
    const QString& FieldName() const { return m_nome; }
    QMetaType::Type DataType() const { return m_tipo; }
    int Index() const { return m_indice; }
    TDataSet* DataSet() const { return m_ds; }

    QVariant Value() const;
    void SetValue(const QVariant& valore);
    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }

    // Dates as "dd/mm/yyyy", everything else as the value's text; "" for null.
    QString AsString() const;
    // Into a date column: "dd/mm/yyyy" or ISO; the empty text is null.
    void SetAsString(const QString& valore);
    int AsInteger() const;
    double AsFloat() const;
    QDate AsDate() const;
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;

private:
    friend class TDataSet;
    TField(TDataSet* ds, int indice, QString nome, QMetaType::Type tipo)
        : m_ds(ds), m_indice(indice), m_nome(std::move(nome)), m_tipo(tipo) {}
    TDataSet* m_ds;
    int m_indice;
    QString m_nome;
    QMetaType::Type m_tipo;
};

class TDataSet : public TComponenteDB {
public:
    using TComponenteDB::TComponenteDB;
    ~TDataSet() override;

    QString TipoOperazione() const override { return QStringLiteral("Open"); }
    // One attempt at opening: runs the select and fetches every row.
    void EseguiOperazione() override { Open(); }

    void Open();
    void Close();
    bool Active() const { return m_stato != dsInactive; }
    TDataSetState State() const { return m_stato; }

    // The select the dataset runs, as its caller gave it.
    virtual QString TestoSQL() const = 0;
    // The table edited rows are written to; empty when the dataset is read-only.
    virtual QString TabellaAggiornamento() const = 0;

    // Navigation. RecNo counts from 1 (0 when empty).
    int RecordCount() const { return static_cast<int>(m_righe.size()); }
    bool IsEmpty() const { return m_righe.empty(); }
    int RecNo() const { return m_righe.empty() ? 0 : m_pos + 1; }
    void SetRecNo(int recNo);
    void First();
    void Last();
    void Next();
    void Prior();
    void MoveBy(int n);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }

    // Fields.
    int FieldCount() const { return static_cast<int>(m_campi.size()); }
    TField* Fields(int indice) const;
    // nullptr when the dataset has no such column (case-insensitive).
    TField* FindField(const QString& nome) const;
    // Throws EErroreDB when the dataset has no such column.
    TField* FieldByName(const QString& nome) const;
    QStringList NomiCampi() const;

    // Moves to the first row whose fields equal the values; false and no move
    // when there is none.
    bool Locate(const QStringList& campi, const QVariantList& valori,
                TLocateOptions opzioni = loCaseInsensitive);

    // Editing. Post writes to the table (through the session's retry) and
    // throws EErroreDB when the row was not written exactly once.
    bool CanModify() const;
    void Edit();
    void Append();
    void Insert();
    void Post();
    void Cancel();
    void Delete();

protected:
    // The select actually run: the caller's text, or with the row identity as
    // first column when the dataset is editable.
    virtual QString TestoEsecuzione() const = 0;
    // The values bound to the "?" of that text, in order.
    virtual QVariantList ValoriParametri() const { return {}; }
    virtual bool ConIdRiga() const = 0;

private:
    friend class TField;
    QVariant ValoreCampo(int indice) const;
    void ImpostaValoreCampo(int indice, const QVariant& valore);
    void ControllaAttivo() const;
    void ControllaModificabile() const;
    void ScriviRiga(bool inserimento);
    void LeggiRigaRitornata(class QSqlQuery& q, QVector<QVariant>& riga, QVariant& id) const;

    TDataSetState m_stato = dsInactive;
    std::vector<std::unique_ptr<TField>> m_campi;
    std::vector<QVector<QVariant>> m_righe;
    std::vector<QVariant> m_idRighe;
    int m_pos = 0;
    bool m_eof = true;
    bool m_bof = true;
    QVector<QVariant> m_buffer;
    QVector<bool> m_modificato;
    int m_posInserimento = -1;
};

// A select opened by EseguiQuery. Editable when its text is a plain select of
// named columns from one table; otherwise read-only.
class TUniQuery : public TDataSet {
public:
    using TDataSet::TDataSet;
    QString ClassName() const override { return QStringLiteral("TUniQuery"); }
    QString SQL;
    // Values bound to the "?" of SQL, in order (keys typed by the user never
    // enter the text).
    QVariantList Parametri;
    QString TestoSQL() const override { return SQL; }
    QString TabellaAggiornamento() const override;

protected:
    QString TestoEsecuzione() const override;
    QVariantList ValoriParametri() const override { return Parametri; }
    bool ConIdRiga() const override { return !TabellaAggiornamento().isEmpty(); }
};

// A whole table opened by ApriTabella; always editable.
class TUniTable : public TDataSet {
public:
    using TDataSet::TDataSet;
    QString ClassName() const override { return QStringLiteral("TUniTable"); }
    QString TableName;
    QString TestoSQL() const override;
    QString TabellaAggiornamento() const override { return TableName; }

protected:
    QString TestoEsecuzione() const override;
    bool ConIdRiga() const override { return true; }
};

// A statement that returns no rows.
class TUniSQL : public TComponenteDB {
public:
    using TComponenteDB::TComponenteDB;
    QString ClassName() const override { return QStringLiteral("TUniSQL"); }
    QString TipoOperazione() const override { return QStringLiteral("Execute"); }
    void EseguiOperazione() override;
    QString SQL;
    int RowsAffected = 0;
};

// Several statements separated by ";", run in order; RowsAffected is the sum.
class TUniScript : public TComponenteDB {
public:
    using TComponenteDB::TComponenteDB;
    QString ClassName() const override { return QStringLiteral("TUniScript"); }
    QString TipoOperazione() const override { return QStringLiteral("Execute"); }
    void EseguiOperazione() override;
    QString Script;
    int RowsAffected = 0;
    // The statements of a script; ";" inside literals and quoted names does not split.
    static QStringList DividiIstruzioni(const QString& script);

private:
    qsizetype m_prossima = 0;
};

// Opens or runs the component, retrying every 1000 ms behind the wait window
// while the engine answers that a lock is held elsewhere (see TUniDB for the
// limits). Every other error propagates to the caller, which reports it.
// A null component does nothing.
void ReExecuteDataSetOnError(TComponenteDB* componente);
