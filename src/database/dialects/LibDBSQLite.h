#pragma once
// SQLite, the embedded default: a data database is one file "<name>.db" in
// the folder TDBParams.Cartella, in WAL mode with a busy time-out. Text columns
// use the collation IVA_CI and LIKE, lower() and upper() are replaced on every
// connection, so that case is ignored beyond ASCII ("ROSSÌ" = "rossì").

#include "database/LibDBDialetto.h"

class TDialettoSQLite : public TDialettoDB {
public:
    QString NomeMotore() const override { return QStringLiteral("SQLite"); }
    QString DriverQt() const override { return QStringLiteral("QSQLITE"); }

    void ConfiguraConnessione(QSqlDatabase& db, const TDBParams& params) override;
    QString DescrizioneConnessione(const TDBParams& params, const QString& nomeDatabase) const override;
    void PreparaSessione(QSqlDatabase& db, TEsecutoreSQL& ex) const override;
    void PreparaServer(TEsecutoreSQL& ex) const override;

    bool EsisteDatabase(TEsecutoreSQL& ex, const QString& nome) const override;
    void CreaDatabase(TEsecutoreSQL& ex, const QString& nome) const override;
    void EliminaDatabase(QSqlDatabase& db, TEsecutoreSQL& ex, const QString& nome) const override;
    void ApriDatabase(QSqlDatabase& db, TEsecutoreSQL& ex, const QString& nome) const override;
    void ChiudiDatabase(QSqlDatabase& db, TEsecutoreSQL& ex) const override;

    bool EsisteTabella(TEsecutoreSQL& ex, const QString& nome) const override;
    QStringList ListaTabelle(TEsecutoreSQL& ex) const override;

    void RinfrescaSchema(QSqlDatabase& db) const override;
    void LiberaMemoria(QSqlDatabase& db) const override;
    std::unique_ptr<TLettoreRighe> CreaLettoreRighe(QSqlDatabase& db, const QString& sql) const override;

    QString TipoColonna(TTipoCampo tipo, int size) const override;
    QString TipoBlob() const override { return QStringLiteral("blob"); }
    QString CreaTabellaTemporanea() const override { return QStringLiteral("create temporary table"); }

    QString EspressioneIdRiga() const override { return QStringLiteral("rowid"); }
    QString CondizioneIdRiga() const override { return QStringLiteral("rowid = ?"); }
    QMetaType::Type TipoColonnaRisultato(const QSqlQuery& q, int colonna,
                                         QMetaType::Type tipoQt) const override;
    QString LimitaRighe(const QString& select, int n) const override;
    // No lock of rows: the file's own lock keeps other writers out once the
    // transaction writes.
    QString BloccaRigheLette(const QString& select) const override { return select; }
    // The data file lives on this computer: its clock is the server's.
    QString MomentoModifica() const override {
        return QStringLiteral("strftime('%Y%m%d%H%M', 'now', 'localtime')");
    }
    QString MomentoVerifica() const override {
        return QStringLiteral("strftime('%d/%m/%Y %H:%M:%S', 'now', 'localtime')");
    }
    QStringList DefinizioniColonne(const TListaCampiDef& lista) const override;
    TListaCampiDef ColonneTabella(TEsecutoreSQL& ex, const QString& nome) const override;
    QHash<QString, TListaCampiDef> ColonneTutteTabelle(TEsecutoreSQL& ex) const override;
    QHash<QString, QString> TestiTabelle(TEsecutoreSQL& ex) const override;
    qint32 ContrassegnoDatabase(TEsecutoreSQL& ex) const override;
    void ScriviContrassegnoDatabase(TEsecutoreSQL& ex, qint32 valore) const override;
    bool EsisteIndice(TEsecutoreSQL& ex, const QString& nomeTabella) const override;
    QList<QPair<QString, QString>> IndiciTabella(TEsecutoreSQL& ex,
                                                 const QString& nomeTabella) const override;
    QString RicostruisciIndice(const QString& nomeIndice) const override {
        return QStringLiteral("reindex ") + nomeIndice;
    }

    QString InizioTransazione() const override { return QStringLiteral("begin immediate"); }
    bool SavepointPerIstruzione() const override { return false; }
    TTipoErroreDB ClassificaErrore(const QSqlError& errore, const QSqlDatabase& db) const override;
    // A full disk in Italian, the engine's words under a detail.
    QString TestoErrore(const QSqlError& errore) const override;

    int SPID(TEsecutoreSQL& ex) const override;
    // Defined with the stores in LibLockArchivio.cpp.
    std::unique_ptr<TArchivioLocks> CreaArchivioLocks(const QSqlDatabase& sessione,
                                                      const QString& nomeDatabase) const override;
    QString VersioneClient() const override;
    QString VersioneServer(TEsecutoreSQL& ex) const override;
    int VersioneMinimaMaggiore() const override { return 3; }
    int VersioneMinimaMinore() const override { return 39; }

    // The file of a data database.
    QString NomeFile(const QString& nome) const;

    // One column as the catalogue declares it: its name and declared type
    // (tcUnknown for a type no kind maps to).
    static TCampoDef CampoDaCatalogo(const QString& nome, const QString& tipo);

    // A lock of the folder of the data databases, which the system gives
    // back when the process ends however it ends: one turn for the
    // databases of the folder, which workstations seldom start on together.
    std::optional<bool> Turno(TEsecutoreSQL& ex, const QSqlDatabase& db, const QString& nomeDatabase,
                              TTurno modo) override;
    void LasciaTurno(TEsecutoreSQL& ex, const QSqlDatabase& db, const QString& nomeDatabase, bool condiviso,
                     bool esclusivo) override;
    void ChiudiTurni() override;
    ~TDialettoSQLite() override;

private:
    QString m_cartella;
    int m_turno = -1;
};
