#pragma once
// PostgreSQL, the server an office shares: TDBParams.Istanza names the
// PostgreSQL database (empty: the login's default), and each data database is
// one schema of it, made current through search_path. Text columns are citext
// with the ICU root collation, so that =, ORDER BY and LIKE ignore case beyond
// ASCII. The engine waits ATTESA_LOCK_MOTORE_MS for a lock (lock_timeout) and
// then answers SQLSTATE 55P03, which the session retries.

#include "database/LibDBDialetto.h"

class TDialettoPostgreSQL : public TDialettoDB {
public:
    QString NomeMotore() const override { return QStringLiteral("PostgreSQL"); }
    QString DriverQt() const override { return QStringLiteral("QPSQL"); }

    void ConfiguraConnessione(QSqlDatabase& db, const TDBParams& params) override;
    QStringList MotivoConnessioneFallita(const TDBParams& params, const QSqlError& errore) const override;
    QString DescrizioneConnessione(const TDBParams& params, const QString& nomeDatabase) const override;
    void PreparaSessione(QSqlDatabase& db, TEsecutoreSQL& ex) const override;
    void PreparaServer(TEsecutoreSQL& ex) const override;
    // The settings, the server's checks and whether the data database
    // exists, in one message.
    void PreparaSessioneEServer(QSqlDatabase& db, TEsecutoreSQL& ex, const QString& nomeDatabase,
                                std::optional<bool>* esiste,
                                std::optional<bool>* turno = nullptr) const override;
    // A session advisory lock on the schema's name, in a class of the
    // program's own; the server gives it back with the connection.
    std::optional<bool> Turno(TEsecutoreSQL& ex, const QSqlDatabase& db, const QString& nomeDatabase,
                              TTurno modo) override;
    void LasciaTurno(TEsecutoreSQL& ex, const QSqlDatabase& db, const QString& nomeDatabase, bool condiviso,
                     bool esclusivo) override;
    // The select-list expression that tries the turn, or gives it back.
    static QString EspressioneTurno(const QSqlDriver& driver, const QString& nomeDatabase, TTurno modo,
                                    bool lascia = false);

    bool EsisteDatabase(TEsecutoreSQL& ex, const QString& nome) const override;
    void CreaDatabase(TEsecutoreSQL& ex, const QString& nome) const override;
    void EliminaDatabase(QSqlDatabase& db, TEsecutoreSQL& ex, const QString& nome) const override;
    void ApriDatabase(QSqlDatabase& db, TEsecutoreSQL& ex, const QString& nome) const override;
    void ApriDatabaseInLettura(QSqlDatabase& db, TEsecutoreSQL& ex, const QString& nome) const override;
    bool LetturaAnticipataUtile() const override { return true; }
    void ChiudiDatabase(QSqlDatabase& db, TEsecutoreSQL& ex) const override;

    bool EsisteTabella(TEsecutoreSQL& ex, const QString& nome) const override;
    QStringList ListaTabelle(TEsecutoreSQL& ex) const override;

    QString TipoColonna(TTipoCampo tipo, int size) const override;
    QString TipoBlob() const override { return QStringLiteral("bytea"); }
    QString CreaTabellaTemporanea() const override { return QStringLiteral("create temporary table"); }
    bool TemporaneeSoloDellaSessione() const override { return true; }

    QString EspressioneIdRiga() const override { return QStringLiteral("ctid::text"); }
    QString CondizioneIdRiga() const override { return QStringLiteral("ctid = ?::tid"); }
    QMetaType::Type TipoColonnaRisultato(const QSqlQuery&, int, QMetaType::Type tipoQt) const override {
        return tipoQt;
    }
    // Read from the result the driver holds: the driver's own record asks
    // the server for the name of each column's table, one exchange per
    // table the connection has not met yet.
    QSqlRecord RecordRisultato(const QSqlQuery& q) const override;
    QString LimitaRighe(const QString& select, int n) const override;
    QString BloccaRigheLette(const QString& select) const override {
        return select + QStringLiteral(" for update");
    }
    QString MomentoModifica() const override {
        return QStringLiteral("to_char(localtimestamp, 'YYYYMMDDHH24MI')");
    }
    QString MomentoVerifica() const override {
        return QStringLiteral("to_char(localtimestamp, 'DD/MM/YYYY HH24:MI:SS')");
    }
    // Outside a transaction the rows come straight from the client library,
    // as one result, with the values the driver would give them; inside
    // one, and for the column kinds it leaves to the driver, nullptr or a
    // reader that is not Disponibile.
    std::unique_ptr<TLettoreRighe> CreaLettoreRighe(QSqlDatabase& db, const QString& sql) const override;
    bool EseguiTransazioneLegata(QSqlDatabase& db,
                                 const QList<QPair<QString, QVariantList>>& istruzioni) const override;
    bool TransazioniInSerie(const QSqlDatabase& db) const override;
    bool EseguiTransazioniInSerie(QSqlDatabase& db,
                                  std::vector<TTransazioneInSerie>& transazioni) const override;
    void LeggiInsieme(std::vector<TLetturaInsieme>& letture) const override;
    void PreparaColonne(TEsecutoreSQL& ex, const TListaCampiDef& lista) const override;
    QStringList IstruzioniPreparaColonne(TEsecutoreSQL& ex, const TListaCampiDef& lista) const override;
    QStringList DefinizioniColonne(const TListaCampiDef& lista) const override;
    TListaCampiDef ColonneTabella(TEsecutoreSQL& ex, const QString& nome) const override;
    TListaCampiDef ColonneDaDefinizioni(const TListaCampiDef& lista) const override;
    QHash<QString, TListaCampiDef> ColonneTabelle(TEsecutoreSQL& ex, const QStringList& nomi) const override;
    QHash<QString, TListaCampiDef> ColonneTutteTabelle(TEsecutoreSQL& ex) const override;
    // The server keeps no statement of a table: each table's columns, with
    // their types, nullability and whether they have a default, are reduced
    // to a digest from one reading of the catalogue instead, which changes
    // with any of them.
    QHash<QString, QString> TestiTabelle(TEsecutoreSQL& ex) const override;
    // Kept as the comment of the data database's schema: a copy of the
    // tables without it is checked in full.
    qint32 ContrassegnoDatabase(TEsecutoreSQL& ex) const override;
    void ScriviContrassegnoDatabase(TEsecutoreSQL& ex, qint32 valore) const override;
    // One read: the digests with the schema's comment as one more row.
    QHash<QString, QString> TestiTabelleEContrassegno(TEsecutoreSQL& ex, qint32& contrassegno) const override;
    // Fewer round trips: 3,000 values a statement load 100,000 narrow rows
    // about a tenth faster than 1,000, and more gain nothing.
    int ValoriPerIstruzione() const override { return 3000; }
    // insert ... select from unnest() of one array a column: the values
    // travel as five parameters instead of thousands of literals the server
    // would parse one by one.
    QString InserimentoPerColonne(const QString& tabella, const QStringList& colonne,
                                  const std::vector<TTipoCampo>& tipi) const override;
    QVariant ColonnaComeParametro(const QVariantList& valori, TTipoCampo tipo) const override;
    // COPY: the server takes each value by its column's input routine, with
    // a domain's checks set up once a column, instead of parsing arrays and
    // casting every element. It costs an exchange more (the server's
    // go-ahead), so only from VALORI_MINIMI_COPIA values on.
    bool CopiaPerColonne(QSqlDatabase& db, const QString& tabella, const QStringList& colonne,
                         const std::vector<TTipoCampo>& tipi,
                         const std::vector<QVariantList>& valori) const override;
    static constexpr qsizetype VALORI_MINIMI_COPIA = 20000;
    QString CreaIndiceChiavi(const QString& nomeIndice, const QString& nomeTabella,
                             const QStringList& chiavi) const override;
    bool EsisteIndice(TEsecutoreSQL& ex, const QString& nomeTabella) const override;
    QList<QPair<QString, QString>> IndiciTabella(TEsecutoreSQL& ex,
                                                 const QString& nomeTabella) const override;
    // Worst-case size in bytes of a stored row of the list, with numeric
    // columns or, compatta, with the float columns in their 8-byte form.
    static int LarghezzaMassimaRiga(const TListaCampiDef& lista, bool compatta);
    // The largest row a table page holds.
    static constexpr int LARGHEZZA_MASSIMA_RIGA = 8160;

    QString InizioTransazione() const override { return QStringLiteral("begin"); }
    bool SavepointPerIstruzione() const override { return true; }
    bool SavepointNelloStessoMessaggio() const override { return true; }
    bool ValoriLetteraliPerIstruzioniSingole() const override { return true; }
    bool CatalogoInMemoria() const override { return true; }
    bool SeguiDefinizione(const QString& testo, const QString& database, QSet<QString>& tabelle,
                          QSet<QString>& domini) const override;
    TTipoErroreDB ClassificaErrore(const QSqlError& errore, const QSqlDatabase& db) const override;
    bool ConnessioneCaduta(const QSqlDatabase& db) const override;
    QString TestoErrore(const QSqlError& errore) const override;

    int SPID(TEsecutoreSQL& ex) const override;
    // Defined with the stores in LibLockArchivio.cpp.
    std::unique_ptr<TArchivioLocks> CreaArchivioLocks(const QSqlDatabase& sessione,
                                                      const QString& nomeDatabase) const override;
    QString VersioneClient() const override;
    QString VersioneServer(TEsecutoreSQL& ex) const override;
    int VersioneMinimaMaggiore() const override { return 12; }
    int VersioneMinimaMinore() const override { return 0; }

    // One column as the catalogue formats its type (pg_dump writes the same
    // text, with the schema of a type of the extension or of the program).
    static TCampoDef CampoDaCatalogo(const QString& nome, const QString& formato);

private:
    static QString Schema(const QString& nome);
    // Amount columns: sixteen integer digits and five decimals.
    static constexpr int PRECISIONE_IMPORTI = 21;
    static constexpr int SCALA_IMPORTI = 5;
    // Widens the amount columns of the current schema left narrower by an
    // earlier version (numeric(15,5)); a table that cannot be altered now
    // stays as it is.
    // colonne: "table.column" separated by spaces, as APRI_SCHEMA_E_IMPORTI reads them.
    static void AllargaImporti(TEsecutoreSQL& ex, const QString& colonne);
    // What the data tables need on the server, from the answer of
    // CONTROLLO_SERVER (whether citext and the ICU collation are there).
    static void ControllaServer(TEsecutoreSQL& ex, const QList<QVariantList>& risposta);
};
