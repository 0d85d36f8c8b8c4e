/*
 * Holds a session with a database server: it opens and closes the connection, picks the data
 * database, checks and drops tables, and runs queries, commands and scripts. ConnettiServer comes
 * first, as operations on databases, tables and statements return early while m_connesso is false;
 * engine differences are left to the dialect it creates. Opened queries and tables are registered
 * with a lock flag, which ChiudiDataSet reads to release the lock. A start can also take a turn on
 * the database, shared or exclusive, so that two starts do not make the same things at once. The
 * free functions at the end forward to UniDB.
 */
#include "database/LibDB.h"
#include "database/LibDBRifiutiServer.h"

#include "database/LibDBLimiteRisposta.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBMotori.h"
#include "database/LibDBSql.h"
#include "database/LibDBTemporaneeNote.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <utility>

// The session that the free functions below work on. It is null at start-up, so they test it
// before use.
TUniDB* UniDB = nullptr;

namespace {
// Copies into a QStringList only because that type has join; an empty array gives an empty string.
QString Unisci(const TArrayOfString& a, const QString& sep) {
    QStringList l;
    for (const QString& s : a)
        l << s;
    return l.join(sep);
}
} // namespace

// ---------------------------------------------------------------------------
// Lifecycle and connection

TUniDB::TUniDB() = default;

// Datasets go first: closing them and releasing their table locks still needs the connection that
// DisconnettiServer then closes.
TUniDB::~TUniDB() {
    SvuotaListaItem();
    DisconnettiServer();
}

// DisconnettiServer keeps the dialect, so after a disconnect this still names the last engine; it
// is empty while there is no dialect.
QString TUniDB::NomeProvider() const {
    return m_dialetto ? m_dialetto->NomeMotore() : QString();
}

// Connects and prepares the session, then, for a start, takes the shared turn on the database. An
// exception on the way, also one from the wait for the turn, is reported, undone through
// DisconnettiServer and returned as false, so no half-open session is left behind.
bool TUniDB::ConnettiServer(const TDBParams& params) {
    // Drops the former connection and its notes, so calling this on a connected session is a
    // reconnection.
    DisconnettiServer();
    m_params = params;
    try {
        m_dialetto = CreaDialettoDB(params.Motore);
        if (!m_dialetto) throw EErroreDB(QStringLiteral("Motore database non supportato: ") + params.Motore);
        // Qt keeps connections by name for the whole process; the object's address keeps two
        // living sessions from sharing one.
        m_nomeConnessione = QStringLiteral("iva_sessione_%1").arg(reinterpret_cast<quintptr>(this));
        m_db = AggiungiConnessioneSessione(*m_dialetto, m_nomeConnessione);
        if (!m_db.isValid())
            throw EErroreDB(QStringLiteral("Driver non disponibile: ") + m_dialetto->DriverQt());
        // Must come before the next test, because PrendiConnessioneVerificata compares the kept
        // connection with the settings of m_db.
        m_dialetto->ConfiguraConnessione(m_db, params);
        // A kept connection that matches is already open, so open is called only when there is
        // none to take over.
        if (!PrendiConnessioneVerificata() && !m_db.open()) {
            AccessiRifiutati::NotaAperturaFallita(m_db);
            throw EErroreDB(m_db.lastError().text());
        }
        // Set ahead of the steps below because they are handed this session, and methods such as
        // EseguiQuery return at once while it is false.
        m_connesso = true;
        // A connection opened now, or the one the check of the parameters
        // opened and ran nothing on, has no temporary tables.
        TemporaneeNote::DaCapo(*this, true);
        std::optional<bool> esiste;
        std::optional<bool> turno;
        // An optional that comes back empty means the dialect gave no answer, which the code below
        // treats differently from false.
        m_dialetto->PreparaSessioneEServer(m_db, *this, params.Database, &esiste,
                                           m_turnoDiAvvio ? &turno : nullptr);
        // Only a database that was seen is noted, in lower case as EsisteDatabase compares it; a
        // missing one is asked about again later.
        if (esiste && *esiste) m_databaseAllApertura = params.Database.trimmed().toLower();
        if (m_turnoDiAvvio) {
            // Written before the turn is asked for, since the later turn methods use this name to
            // take it and give it back.
            m_databaseDelTurno = params.Database.trimmed();
            if (!turno)
                turno = m_dialetto->Turno(*this, m_db, m_databaseDelTurno, TDialettoDB::TTurno::Condiviso);
            // Three outcomes: true means the shared turn is held, false means another start has
            // the database and this one must wait, and no value means an engine without turns.
            if (turno) m_turnoCondiviso = *turno;
            if (turno && !*turno) {
                // Another start is making the database: what the opening
                // saw of it is asked again once that start is done.
                AttendiTurno(TDialettoDB::TTurno::Condiviso);
                m_databaseAllApertura.clear();
            }
        }
        m_spid = m_dialetto->SPID(*this);
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ConnettiAlServer"),
                              {QStringLiteral("Nome server: ") + params.Server,
                               QStringLiteral("Nome utente: ") + params.Username,
                               QStringLiteral("Nome provider: ") + NomeProvider()});
        DisconnettiServer();
        return false;
    }
}

namespace {
// Name of the connection kept for the next session to take over, empty when there is none. It is
// shared by all the TUniDB objects of the process.
QString ConnessioneVerificata;
} // namespace

// The kept connection goes; it is closed before its name is forgotten.
void TUniDB::ChiudiConnessioneVerificata() {
    const QString nome = std::exchange(ConnessioneVerificata, QString());
    if (nome.isEmpty()) return;
    {
        // The handle lives in its own block because Qt wants no QSqlDatabase object left on a
        // connection when removeDatabase is called. The false keeps the lookup from opening it.
        QSqlDatabase db = QSqlDatabase::database(nome, false);
        if (db.isValid()) db.close();
    }
    QSqlDatabase::removeDatabase(nome);
}

// Keeps the named connection for a later ConnettiServer. One kept earlier is closed first, so at
// most one is waiting, and the name passed must not be the one already kept.
void TUniDB::TieniConnessioneVerificata(const QString& nomeConnessione) {
    ChiudiConnessioneVerificata();
    ConnessioneVerificata = nomeConnessione;
}

// Gives the kept connection to this session if it is open and its driver, host, port, database,
// user, password and options all equal those of m_db. Otherwise it is discarded, and false tells
// ConnettiServer to open its own.
bool TUniDB::PrendiConnessioneVerificata() {
    if (ConnessioneVerificata.isEmpty()) return false;
    QSqlDatabase tenuta = QSqlDatabase::database(ConnessioneVerificata, false);
    const bool uguale = tenuta.isValid() && tenuta.isOpen() && tenuta.driverName() == m_db.driverName() &&
                        tenuta.hostName() == m_db.hostName() && tenuta.port() == m_db.port() &&
                        tenuta.databaseName() == m_db.databaseName() &&
                        tenuta.userName() == m_db.userName() && tenuta.password() == m_db.password() &&
                        tenuta.connectOptions() == m_db.connectOptions();
    if (!uguale) {
        ChiudiConnessioneVerificata();
        return false;
    }
    // The session goes on under the kept connection's name.
    m_db = QSqlDatabase();
    // The unused connection leaves Qt's list, which is why m_db was emptied just before. The kept
    // name then replaces it in m_nomeConnessione, so that DisconnettiServer later removes the
    // right one.
    QSqlDatabase::removeDatabase(m_nomeConnessione);
    m_nomeConnessione = std::exchange(ConnessioneVerificata, QString());
    m_db = tenuta;
    return true;
}

void TUniDB::LiberaMemoria() {
    // An open m_db implies a dialect, since ConnettiServer creates that first.
    if (m_db.isOpen()) m_dialetto->LiberaMemoria(m_db);
}

// Brings the session back to its unconnected state. ConnettiServer and the destructor call it
// without asking whether a connection exists, so the steps here have to cope with an invalid m_db,
// an empty name and a null dialect.
void TUniDB::DisconnettiServer() {
    // Prepared statements belong to the connection: they go before it does.
    // A server that no longer answers would hold the close for as long as
    // it stays silent: a few seconds, and the connection is cut.
    AttesaServer::RegistraSocket(this, -1);
    {
        const TLimiteRisposta limite(m_db, std::chrono::seconds(5));
        // A server known not to answer is not asked.
        if (AttesaServer::ServerMuto()) InterrompiSocket(SocketConnessione(m_db));
        DimenticaSchema();
    }
    try {
        if (m_db.isValid()) m_db.close();
        // Qt wants its handles released before removeDatabase, so m_db is emptied between the
        // close and the removal.
        m_db = QSqlDatabase();
        if (!m_nomeConnessione.isEmpty()) QSqlDatabase::removeDatabase(m_nomeConnessione);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("DisconnettiServer"));
    }
    // Reached after a failed close too, so that the flags do not go on describing a connection
    // that is gone.
    m_nomeConnessione.clear();
    m_connesso = false;
    // A closed connection holds no turn.
    m_turnoCondiviso = false;
    m_turnoEsclusivo = false;
    if (m_dialetto) m_dialetto->ChiudiTurni();
    TemporaneeNote::Dimentica(*this);
    m_database.clear();
    m_databaseEsistenti.clear();
    m_databaseAllApertura.clear();
    m_inTransazione = false;
    // Tested before the flag is cleared: schema changes made in a transaction still open at the
    // close count as a change of schema.
    if (m_ddlInTransazione) SchemaCambiato();
    m_ddlInTransazione = false;
    m_catalogoDaTransazione = false;
    m_livelli.clear();
    TransazioneCompromessa = false;
    m_transazionePersa = false;
    StatoTransazione = stNessunaTransazione;
    m_spid = 0;
}

// Asks the dialect each time instead of returning m_spid. 0 stands for no connection as well as
// for a failure, which is reported.
int TUniDB::GetSPID() {
    if (!m_connesso) return 0;
    try {
        return m_dialetto->SPID(*this);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetSPID"));
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Data databases

bool TUniDB::ConnettiDatabase(const QString& nomeDatabase) {
    if (!m_connesso) return false;
    try {
        // Thrown rather than returned, so that the refusal is reported by the catch below together
        // with the database name.
        if (m_inTransazione) throw EErroreDB(QStringLiteral("Transazione in corso"));
        DimenticaSchema();
        // Emptied so that whatever is here after ApriDatabase was read by it; texts of the former
        // database would otherwise be labelled with the new name.
        m_testiStruttura.reset();
        m_dialetto->ApriDatabase(m_db, *this, nomeDatabase.trimmed());
        // Assigned only once the opening has succeeded: if ApriDatabase throws, the former name
        // stays.
        m_database = nomeDatabase.trimmed();
        // Read by the opening just made: they are this database's.
        if (m_testiStruttura) m_testiStruttura->Database = m_database;
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ConnettiDatabase"),
                              {QStringLiteral("Nome database: ") + nomeDatabase});
        return false;
    }
}

// Leaves the data database but keeps the server connection, so ConnettiDatabase can follow without
// a new ConnettiServer. It is refused while a transaction is open.
bool TUniDB::DisconnettiDatabase() {
    if (!m_connesso) return false;
    try {
        if (m_inTransazione) throw EErroreDB(QStringLiteral("Transazione in corso"));
        DimenticaSchema();
        m_dialetto->ChiudiDatabase(m_db, *this);
        m_database.clear();
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("DisconnettiDatabase"));
        return false;
    }
}

QString TUniDB::GetNomeDatabase() const {
    return m_connesso ? m_database : QString();
}

bool TUniDB::EsisteDatabase(const QString& nomeDatabase) {
    if (!m_connesso) return false;
    try {
        // The start asks more than once about the same one: a database
        // found is kept while the start keeps the catalogue.
        const QString nome = nomeDatabase.trimmed();
        // Names are compared trimmed and in lower case, so " Iva " and "IVA" count as one. The
        // empty name is excluded because m_databaseAllApertura is empty when nothing was seen, and
        // the two would match.
        if (m_tieniCatalogo && (m_databaseEsistenti.contains(nome.toLower()) ||
                                (!nome.isEmpty() && nome.toLower() == m_databaseAllApertura)))
            return true;
        bool esiste = m_dialetto->EsisteDatabase(*this, nome);
        // A start that would make it asks again once the turn is its alone.
        if (!esiste && TurnoEsclusivo()) esiste = m_dialetto->EsisteDatabase(*this, nome);
        // Only a yes is remembered, since a no stops being true as soon as someone creates the
        // database.
        if (esiste && m_tieniCatalogo) m_databaseEsistenti.insert(nome.toLower());
        return esiste;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("EsisteDatabase"),
                              {QStringLiteral("Nome database: ") + nomeDatabase});
        return false;
    }
}

// Takes the turn in the given mode, trying until it succeeds, and returns whether it had to wait.
// Past LimiteAttesaTurnoMs it throws, so callers must expect an exception. With an engine that has
// no turns it returns without setting either flag.
bool TUniDB::AttendiTurno(TDialettoDB::TTurno modo) {
    QElapsedTimer attesa;
    attesa.start();
    bool atteso = false;
    // Tried again every tenth of a second rather than waited for on the
    // server: the session's own lock wait is short, and the window shows
    // the wait meanwhile.
    for (;;) {
        const std::optional<bool> preso = m_dialetto->Turno(*this, m_db, m_databaseDelTurno, modo);
        // An engine that turns out to need none goes on as without turns.
        if (!preso) return atteso;
        if (*preso) break;
        atteso = true;
        // The limit is checked after a failed try, so at least one try is made whatever its value.
        if (attesa.elapsed() > LimiteAttesaTurnoMs)
            throw EErroreDB(QStringLiteral("Un'altra postazione sta preparando il database \"%1\" da oltre "
                                           "%2 secondi e non ha ancora finito. Riprovare tra qualche minuto; "
                                           "se l'attesa si ripete, chiudere il programma sulle altre "
                                           "postazioni.")
                                .arg(m_databaseDelTurno)
                                .arg(LimiteAttesaTurnoMs / 1000));
        // AttesaTurno is optional and receives the milliseconds waited so far. It runs on this
        // thread between two tries, so a slow one delays the next.
        if (AttesaTurno) AttesaTurno(attesa.elapsed());
        QThread::msleep(100);
    }
    if (modo == TDialettoDB::TTurno::Condiviso)
        m_turnoCondiviso = true;
    else
        m_turnoEsclusivo = true;
    return atteso;
}

// Gives the shared turn back for a while, until RiprendiTurno. An exclusive turn is not given back
// here. If the dialect throws, the exception reaches the caller and the flags keep their values.
void TUniDB::SospendiTurno() {
    if (!m_connesso || !m_turnoCondiviso || m_turnoEsclusivo) return;
    m_dialetto->LasciaTurno(*this, m_db, m_databaseDelTurno, true, false);
    m_turnoCondiviso = false;
    m_turnoSospeso = true;
}

void TUniDB::RiprendiTurno() {
    // The exchange clears the mark whatever follows, so a suspension is resumed once at most.
    // After LasciaTurno the start is over and there is nothing to take back.
    if (!std::exchange(m_turnoSospeso, false) || !m_connesso || !m_turnoDiAvvio) return;
    try {
        AttendiTurno(TDialettoDB::TTurno::Condiviso);
    } catch (...) {
        // Past the wait's limit the start goes on as one without turns
        // would, reporting why: what it finds missing it makes as before.
        SegnalaEccezione(QStringLiteral("RiprendiTurno"));
    }
    // Another start may have made something while the turn was given back.
    DimenticaCatalogo();
    m_databaseEsistenti.clear();
    m_databaseAllApertura.clear();
}

// Turns the shared turn into an exclusive one before something missing is made. True means another
// start was waited for and the caller must ask again; false means its first answer still holds.
// For example, A and B share the turn and A finds a table missing: A gives up its share, waits
// until B has let go, and returns true so that A looks again before creating.
bool TUniDB::TurnoEsclusivo() {
    if (!m_connesso || !m_turnoCondiviso || m_turnoEsclusivo) return false;
    // Held alone at once when no other start holds it: what this session
    // knows of the database is still true, since nobody makes anything
    // while it holds the turn shared.
    const std::optional<bool> preso =
        m_dialetto->Turno(*this, m_db, m_databaseDelTurno, TDialettoDB::TTurno::Esclusivo);
    // No value means an engine without turns, so there is nothing to hold. On success the shared
    // turn is still held too, which is why LasciaTurno may have both to give back.
    if (!preso || *preso) {
        m_turnoEsclusivo = preso.has_value();
        return false;
    }
    // Another start holds it: this one waits without holding its share,
    // or two starts that both found something missing would wait on each
    // other for ever.
    m_dialetto->LasciaTurno(*this, m_db, m_databaseDelTurno, true, false);
    m_turnoCondiviso = false;
    AttendiTurno(TDialettoDB::TTurno::Esclusivo);
    // The other start may have created things during the wait, so what was remembered before it is
    // dropped.
    DimenticaCatalogo();
    m_databaseEsistenti.clear();
    m_databaseAllApertura.clear();
    return true;
}

// Ends the start phase for good: with m_turnoDiAvvio false a later RiprendiTurno does nothing.
// Flags are cleared before the server is asked, so a failed release is not tried again.
void TUniDB::LasciaTurno() {
    m_turnoDiAvvio = false;
    m_turnoSospeso = false;
    const bool condiviso = std::exchange(m_turnoCondiviso, false);
    const bool esclusivo = std::exchange(m_turnoEsclusivo, false);
    if (!m_connesso || !m_dialetto || (!condiviso && !esclusivo)) return;
    try {
        m_dialetto->LasciaTurno(*this, m_db, m_databaseDelTurno, condiviso, esclusivo);
    } catch (...) {
        // A connection that is gone took its turn with it.
    }
}

bool TUniDB::CreaDatabase(const QString& nomeDatabase) {
    if (!m_connesso) return false;
    const QString nome = nomeDatabase.trimmed();
    if (nome.isEmpty()) {
        ViewMessaggio({QStringLiteral("Nome database non assegnato")}, QString(), tmInformazione);
        return false;
    }
    try {
        // An existing database counts as success, so the call can be repeated. Nothing is opened
        // here; that is left to ConnettiDatabase.
        if (m_dialetto->EsisteDatabase(*this, nome)) return true;
        m_dialetto->CreaDatabase(*this, nome);
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CreaDatabase"), {QStringLiteral("Nome database: ") + nome});
        return false;
    }
}

bool TUniDB::EliminaDatabase(const QString& nomeDatabase) {
    if (!m_connesso) return false;
    // Forgotten before the attempt, so that even a drop that fails leaves no outdated yes for
    // EsisteDatabase.
    m_databaseEsistenti.clear();
    m_databaseAllApertura.clear();
    try {
        m_dialetto->EliminaDatabase(m_db, *this, nomeDatabase.trimmed());
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("EliminaDatabase"),
                              {QStringLiteral("Database: ") + nomeDatabase});
        return false;
    }
}

bool TUniDB::SvuotaDatabase(const QString& nomeDatabase) {
    // ListaTabelle and the drops are given no database name and work on the one in use, so a name
    // that differs from it, apart from case, is refused.
    if (!m_connesso || nomeDatabase.compare(m_database, Qt::CaseInsensitive) != 0) return false;
    // Declared outside the try so that the report can name the table that was reached.
    QString tabella;
    try {
        for (const QString& t : m_dialetto->ListaTabelle(*this)) {
            tabella = t;
            // Stops at the first table that cannot be dropped, when the ones before it have
            // already been processed.
            if (!EliminaTabella(t)) return false;
        }
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("SvuotaDatabase"), {QStringLiteral("Database: ") + nomeDatabase,
                                                                 QStringLiteral("Nome tabella: ") + tabella});
        return false;
    }
}

// ---------------------------------------------------------------------------
// Tables

bool TUniDB::EsisteTabella(const QString& nomeTabella, bool showError, bool daCreare) {
    if (!m_connesso) return false;
    try {
        // What the session knows of its temporary tables belongs to its
        // connection: one the server ended is opened again first, without any.
        ControllaConnessione();
        // Kept as a lambda because the same question may be put twice, before and after the wait
        // for the exclusive turn.
        const auto chiedi = [&] {
            return TemporaneeNote::EsisteTabella(
                *this, nomeTabella, [&] { return m_dialetto->EsisteTabella(*this, nomeTabella); });
        };
        bool esiste = chiedi();
        // A start that would make it asks again once the turn is its alone.
        if (!esiste && daCreare && !nomeTabella.trimmed().startsWith(u'#') && TurnoEsclusivo())
            esiste = chiedi();
        if (!esiste && showError)
            ViewMessaggio({QStringLiteral("Tabella non trovata o non correttamente installata"),
                           QStringLiteral("Nome tabella: ") + nomeTabella},
                          QString(), tmErrore);
        return esiste;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("EsisteTabella"),
                              {QStringLiteral("Nome tabella: ") + nomeTabella});
        return false;
    }
}

bool TUniDB::EliminaTabella(const QString& nomeTabella) {
    if (!m_connesso) return false;
    // A table that is not there is already what the caller wants; asking first
    // also keeps a failed "drop" from spoiling an open PostgreSQL transaction.
    try {
        ControllaConnessione();
        if (!TemporaneeNote::EsisteTabella(*this, nomeTabella,
                                           [&] { return m_dialetto->EsisteTabella(*this, nomeTabella); }))
            return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("EliminaTabella"),
                              {QStringLiteral("Nome tabella: ") + nomeTabella});
        return false;
    }
    // The name goes into the statement as given, so it must already be written the way the engine
    // expects. The true has errors shown, and their report carries this method's name.
    return EseguiSQL(QStringLiteral("drop table ") + nomeTabella, QStringLiteral("EliminaTabella"), true);
}

// An empty list can mean a database without tables, no connection, or a failure that has been
// reported.
QStringList TUniDB::GetListaTabelle() {
    if (!m_connesso) return {};
    try {
        return m_dialetto->ListaTabelle(*this);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetListaTabelle"));
        return {};
    }
}

// ---------------------------------------------------------------------------
// Registry of open datasets

void TUniDB::AggiungiElemento(TDataSet* dataSet, bool lockAbilitato) {
    // The entry points to the dataset without owning it, and its flag records whether a table lock
    // has to be released at closing. Null and types other than table or query are not registered.
    if (!dataSet) return;
    auto e = std::make_unique<TElemento>();
    e->DataSet = dataSet;
    if (dynamic_cast<TUniTable*>(dataSet))
        e->Tipo = tiTabella;
    else if (dynamic_cast<TUniQuery*>(dataSet))
        e->Tipo = tiQuery;
    else
        return;
    e->LockAbilitato = lockAbilitato;
    m_elementi.push_back(std::move(e));
}

// Compares addresses, so it finds the very object and not another one on the same table. -1 means
// not registered.
int TUniDB::IndexOfElemento(TDataSet* dataSet) const {
    for (size_t i = 0; i < m_elementi.size(); ++i)
        if (m_elementi[i]->DataSet == dataSet) return static_cast<int>(i);
    return -1;
}

// The result is valid only until RimuoviElemento destroys the entry, so callers read what they
// need from it first.
TElemento* TUniDB::GetElemento(TDataSet* dataSet) {
    const int i = IndexOfElemento(dataSet);
    return i < 0 ? nullptr : m_elementi[static_cast<size_t>(i)].get();
}

// An unknown dataset is ignored, which lets ApriTabella call this in its catch even when
// registration was not reached.
void TUniDB::RimuoviElemento(TDataSet* dataSet) {
    const int i = IndexOfElemento(dataSet);
    if (i >= 0) m_elementi.erase(m_elementi.begin() + i);
}

// Shows the user which datasets are still open at the end of the session, then closes them and so
// releases their locks. An empty list shows nothing.
void TUniDB::SvuotaListaItem() {
    try {
        if (m_elementi.empty()) return;
        QStringList descr;
        for (const auto& e : m_elementi) {
            if (e->Tipo == tiQuery)
                descr << QStringLiteral("Query: ") + e->DataSet->TestoSQL();
            else if (e->Tipo == tiTabella)
                descr << QStringLiteral("Tabella: ") + static_cast<TUniTable*>(e->DataSet)->TableName;
            else
                descr << QStringLiteral("Tabella virtuale: ");
        }
        ViewMessaggio({QStringLiteral("Lista Items non vuota! Num. Items = %1").arg(m_elementi.size()),
                       descr.join(QStringLiteral("\r\n"))},
                      QString(), tmInformazione);
        // Each pass must shorten the list or the loop would not end: ChiudiDataSet removes the
        // entry itself, while an entry of another type is erased by hand.
        while (!m_elementi.empty()) {
            TDataSet* ds = m_elementi.front()->DataSet;
            if (auto* t = dynamic_cast<TUniTable*>(ds)) {
                ChiudiDataSet(t);
            } else if (auto* q = dynamic_cast<TUniQuery*>(ds)) {
                ChiudiDataSet(q);
            } else {
                m_elementi.erase(m_elementi.begin());
            }
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("SvuotaListaItem"));
    }
}

// ---------------------------------------------------------------------------
// Datasets and statements

TUniQuery* TUniDB::CreaQuery(const QString& sql, const QVariantList& parametri) {
    // Built but neither run nor registered; EseguiQuery does both afterwards and deletes the
    // object on failure.
    auto* q = new TUniQuery(this);
    q->Debug = SQLDebug;
    q->SQL = sql;
    q->Parametri = parametri;
    return q;
}

TUniQuery* TUniDB::EseguiQuery(const QString& sql, bool abilitaLock, const QString& infoLock,
                               bool viewError) {
    return EseguiQuery(sql, {}, abilitaLock, infoLock, viewError);
}

// Returns the query executed and registered, to be closed with ChiudiDataSet. Null covers no
// connection, a refused lock and a failed execution; viewError governs only the report of the
// last.
TUniQuery* TUniDB::EseguiQuery(const QString& sql, const QVariantList& parametri, bool abilitaLock,
                               const QString& infoLock, bool viewError) {
    if (!m_connesso) return nullptr;
    // A # anywhere in the text switches locking off, as in "select * from #TMP", because temporary
    // tables take no lock.
    bool lock = abilitaLock && !sql.contains(u'#');
    QString nomeLock;
    if (lock) {
        // One lock at most, on the first table name found after a from: "select * from CLIENTI,
        // FATTURE" locks CLIENTI. A text without such a name runs unlocked.
        nomeLock = GetNomeTabellaFromQuery(sql);
        if (nomeLock.isEmpty())
            lock = false;
        else if (!LockNomeTabella(nomeLock, infoLock, false))
            return nullptr;
    }
    TUniQuery* q = CreaQuery(sql, parametri);
    try {
        ReExecuteDataSetOnError(q);
        // Registered only after it has run, so a failed query can be deleted without leaving an
        // entry that points to it.
        AggiungiElemento(q, lock);
        return q;
    } catch (...) {
        delete q;
        if (viewError) SegnalaEccezioneRighe(QStringLiteral("EseguiQuery"), {QStringLiteral("SQL: ") + sql});
        // No registry entry will remember this lock, so it has to be released here or the table
        // would stay locked.
        if (lock) UnlockNomeTabella(nomeLock);
        return nullptr;
    }
}

// Locks the table if asked, then opens and registers it. With apri false the opening is left to
// the caller, but the lock is already held. Temporary tables are not locked. The result goes back
// through ChiudiDataSet, and null means that no lock is left behind.
TUniTable* TUniDB::ApriTabella(const QString& nomeTabella, const QString& infoLock, bool apri,
                               bool abortLockOp, bool abilitaLock, bool checkExists) {
    if (!m_connesso) return nullptr;
    if (nomeTabella.trimmed().isEmpty()) {
        ViewMessaggio({QStringLiteral("Nome tabella non specificata")}, QString(), tmErrore);
        return nullptr;
    }
    if (checkExists && !EsisteTabella(nomeTabella, true)) return nullptr;
    bool lock = abilitaLock && !IsTabellaTemporanea(nomeTabella);
    if (lock) {
        QString info = infoLock;
        // A lock without a text from the caller is described by the current tax code, when there
        // is one.
        if (info.isEmpty() && !PrgConf.CurrDich.CodFiscEsteso.isEmpty())
            info = QStringLiteral("Codice fiscale: ") + PrgConf.CurrDich.CodFiscEsteso;
        if (!LockNomeTabella(nomeTabella, info, abortLockOp)) return nullptr;
    }
    auto* t = new TUniTable(this);
    t->Debug = SQLDebug;
    t->TableName = nomeTabella;
    try {
        if (apri) ReExecuteDataSetOnError(t);
        AggiungiElemento(t, lock);
        return t;
    } catch (...) {
        RimuoviElemento(t);
        delete t;
        SegnalaEccezioneRighe(QStringLiteral("ApriTabella"), {QStringLiteral("NomeTabella: ") + nomeTabella});
        if (lock) UnlockNomeTabella(nomeTabella);
        return nullptr;
    }
}

// Takes the pointer by reference and sets it to null, so closing twice does nothing. A failing
// Close is reported, but the object is still deleted and its lock still released.
void TUniDB::ChiudiDataSet(TUniQuery*& q) {
    if (!q) return;
    QString nomeLock;
    // The lock name is worked out again from the SQL, so the text must not move to another table
    // while the query is registered. The flag is read now because RimuoviElemento destroys the
    // entry.
    if (TElemento* e = GetElemento(q); e && e->LockAbilitato) nomeLock = GetNomeTabellaFromQuery(q->SQL);
    RimuoviElemento(q);
    try {
        q->Close();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ChiudiDataSet"));
    }
    delete q;
    q = nullptr;
    // Comes last, so that the table is unlocked only when this query has been closed and deleted.
    if (!nomeLock.isEmpty()) UnlockNomeTabella(nomeLock);
}

void TUniDB::ChiudiDataSet(TUniTable*& t) {
    if (!t) return;
    // Copied because the object is deleted before the lock is released. TableName must still be
    // the name it was locked under, or UnlockNomeTabella would be given a different one.
    const QString nome = t->TableName;
    TElemento* e = GetElemento(t);
    // Turned into a plain bool now, since e dangles once RimuoviElemento has run.
    const bool lock = e && e->LockAbilitato;
    RimuoviElemento(t);
    try {
        t->Close();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ChiudiDataSet"), {QStringLiteral("Nome tabella: ") + nome});
    }
    delete t;
    t = nullptr;
    if (lock) UnlockNomeTabella(nome);
}

// The overload that the other EseguiSQL methods end in. It returns whether the statement ran, and
// rowsAffected stays 0 on failure. With viewError false a failed statement shows only in the
// result.
bool TUniDB::EseguiSQL(const QString& sql, const TArrayOfString& nomeTabelleLock, int& rowsAffected,
                       const QString& infoLock, const QString& nomeFunzione, bool viewError) {
    rowsAffected = 0;
    if (!m_connesso) return false;
    // A statement never runs without the locks it asked for.
    if (!nomeTabelleLock.empty() && !LockNomiTabelle(nomeTabelleLock, infoLock, false)) return false;
    bool ok = false;
    TUniSQL cmd(this);
    cmd.Debug = SQLDebug;
    cmd.SQL = sql;
    try {
        ReExecuteDataSetOnError(&cmd);
        rowsAffected = cmd.RowsAffected;
        ok = true;
    } catch (...) {
        if (viewError)
            SegnalaEccezioneRighe(
                QStringLiteral("EseguiSQL"),
                {QStringLiteral("SQL: ") + sql,
                 QStringLiteral("Nome tabelle di lock: ") + Unisci(nomeTabelleLock, QStringLiteral("\r\n")),
                 QStringLiteral("Info lock: ") + infoLock, QStringLiteral("Nome funzione: ") + nomeFunzione});
    }
    // Reached after success and failure alike, because the catch does not return.
    if (!nomeTabelleLock.empty()) UnlockNomiTabelle(nomeTabelleLock);
    return ok;
}

bool TUniDB::EseguiSQL(const QString& sql, int& rowsAffected, const QString& nomeFunzione, bool viewError) {
    // The empty list makes the statement run without table locks.
    return EseguiSQL(sql, TArrayOfString(), rowsAffected, QString(), nomeFunzione, viewError);
}

bool TUniDB::EseguiSQL(const QString& sql, const TArrayOfString&, const QString& infoLock,
                       const QString& nomeFunzione, bool viewError) {
    int rows = 0;
    return EseguiSQL(sql, TArrayOfString(), rows, infoLock, nomeFunzione, viewError);
}

bool TUniDB::EseguiSQL(const QString& sql, const QString& nomeFunzione, bool viewError) {
    int rows = 0;
    return EseguiSQL(sql, TArrayOfString(), rows, QString(), nomeFunzione, viewError);
}

// Runs a script through TUniScript. Like EseguiSQL it sets rowsAffected to 0 first, but it takes
// no table locks and has no switch to silence the report of a failure.
bool TUniDB::EseguiScript(const QString& script, int& rowsAffected, bool, const QString& nomeFunzione) {
    rowsAffected = 0;
    if (!m_connesso) return false;
    TUniScript s(this);
    s.Debug = SQLDebug;
    s.Script = script;
    try {
        ReExecuteDataSetOnError(&s);
        rowsAffected = s.RowsAffected;
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("EseguiScriptSQL"),
            {QStringLiteral("Script: ") + script, QStringLiteral("Nome funzione: ") + nomeFunzione});
        return false;
    }
}

bool TUniDB::EseguiScript(const QString& script, bool preconnetti, const QString& nomeFunzione) {
    int rows = 0;
    return EseguiScript(script, rows, preconnetti, nomeFunzione);
}

// ---------------------------------------------------------------------------
// Dataset utilities

QString TUniDB::GetSQLFromDataSet(TDataSet* dataSet) {
    return dataSet ? dataSet->TestoSQL() : QString();
}

QString TUniDB::GetNomeTabellaFromQuery(const QString& sql) {
    // The name ends at a space, comma, semicolon or bracket. "select * from (select x from RIGHE)
    // r" gives RIGHE: the first from is followed by a bracket, so the search goes on to the next.
    // Being static, the pattern is built once.
    static const QRegularExpression from(QStringLiteral(R"(\bfrom\s+([^\s,;()]+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = from.match(sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Empty for null, for a type that is neither table nor query, and for a query in which no table
// name is found.
QString TUniDB::GetNomeTabellaFromDataSet(TDataSet* dataSet) {
    if (auto* t = dynamic_cast<TUniTable*>(dataSet)) return t->TableName;
    if (auto* q = dynamic_cast<TUniQuery*>(dataSet)) return GetNomeTabellaFromQuery(q->SQL);
    return QString();
}

int TUniDB::GetNumeroCampi(TDataSet* dataSet) {
    return dataSet ? dataSet->FieldCount() : 0;
}

// Counts the columns in the result of a query limited to one row, since a table without rows still
// has its columns. 0 also stands for no connection or a failed query, which is not shown.
int TUniDB::GetNumeroCampi(const QString& nomeTabella) {
    if (!m_connesso) return 0;
    TUniQuery* q = EseguiQuery(m_dialetto->LimitaRighe(QStringLiteral("select * from ") + nomeTabella, 1),
                               false, QString(), false);
    const int n = q ? q->FieldCount() : 0;
    // Accepts the null that a failed query leaves in q.
    ChiudiDataSet(q);
    return n;
}

// The kind is read off the name: #TMP is local, ##TMP is global, and IsTabellaTemporanea is true
// for both.
bool TUniDB::IsTabellaTempLocale(const QString& n) {
    return n.contains(u'#') && !n.contains(QStringLiteral("##"));
}
bool TUniDB::IsTabellaTempGlobale(const QString& n) {
    return n.contains(QStringLiteral("##"));
}
bool TUniDB::IsTabellaTemporanea(const QString& n) {
    return n.contains(u'#');
}

// ---------------------------------------------------------------------------
// Procedural interface

bool EsisteUniDB() {
    return UniDB != nullptr;
}

// Like its neighbours it answers false when there is no session, which a caller cannot tell from a
// real no.
bool EsisteDatabase(const QString& nomeDatabase) {
    return UniDB && UniDB->EsisteDatabase(nomeDatabase);
}
bool CreaDatabase(const QString& nomeDatabase) {
    return UniDB && UniDB->CreaDatabase(nomeDatabase);
}
bool EliminaDatabase(const QString& nomeDatabase) {
    return UniDB && UniDB->EliminaDatabase(nomeDatabase);
}
bool ConnettiDatabase(const QString& nomeDatabase) {
    return UniDB && UniDB->ConnettiDatabase(nomeDatabase);
}
bool DisconnettiDatabase() {
    return UniDB && UniDB->DisconnettiDatabase();
}
QString GetNomeDatabase() {
    return UniDB ? UniDB->GetNomeDatabase() : QString();
}

bool EsisteTabella(const QString& nomeTabella, bool showError) {
    return UniDB && UniDB->EsisteTabella(nomeTabella, showError);
}
// The last false is daCreare: the caller only wants to read, so a missing table is simply missing
// and the exclusive turn is not asked for.
bool EsisteTabellaDaLeggere(const QString& nomeTabella) {
    return UniDB && UniDB->EsisteTabella(nomeTabella, false, false);
}
bool EliminaTabella(const QString& nomeTabella) {
    return UniDB && UniDB->Connesso() && UniDB->EliminaTabella(nomeTabella);
}
QString GetNomeTabellaFromDataSet(TDataSet* dataSet) {
    return UniDB ? UniDB->GetNomeTabellaFromDataSet(dataSet) : QString();
}

TUniTable* ApriTabella(const QString& nomeTabella, const QString& infoLock, bool apri, bool abortLockOp,
                       bool abilitaLock, bool checkExists) {
    return UniDB ? UniDB->ApriTabella(nomeTabella, infoLock, apri, abortLockOp, abilitaLock, checkExists)
                 : nullptr;
}

// With no session the object is just deleted, without the closing and unlocking that ChiudiDataSet
// does. The pointer ends up null either way.
void UnlockTabella(TUniTable*& dataSet) {
    if (!dataSet) return;
    if (UniDB) {
        UniDB->ChiudiDataSet(dataSet);
    } else {
        delete dataSet;
        dataSet = nullptr;
    }
}

void UnlockTabella(TDataSet*& dataSet) {
    if (!dataSet) return;
    if (auto* t = dynamic_cast<TUniTable*>(dataSet)) {
        UnlockTabella(t);
        // The call above cleared only the local t, so the caller's pointer has to be cleared
        // separately.
        dataSet = nullptr;
        return;
    }
    // Anything but a table is left as it is, pointer included; a query has to go through
    // ChiudiQuery.
    ViewMessaggio({QStringLiteral("Errore UnlockTabella: Oggetto sconosciuto (") + dataSet->ClassName() +
                   QStringLiteral(")")},
                  QString(), tmInformazione);
}

// Passes the text through ConvertiApiciSQL first. The TUniDB methods of the same name do not, so
// what they are given directly is used as written.
TUniQuery* EseguiQuery(const QString& sql, bool abilitaLock, const QString& infoLock, bool viewError) {
    return UniDB ? UniDB->EseguiQuery(ConvertiApiciSQL(sql), abilitaLock, infoLock, viewError) : nullptr;
}

TUniQuery* EseguiQuery(const QString& sql, const QVariantList& parametri, bool abilitaLock,
                       const QString& infoLock, bool viewError) {
    return UniDB ? UniDB->EseguiQuery(ConvertiApiciSQL(sql), parametri, abilitaLock, infoLock, viewError)
                 : nullptr;
}

// Counterpart of EseguiQuery: the query is closed through the session when there is one, and q is
// null afterwards.
void ChiudiQuery(TUniQuery*& q) {
    if (!q) return;
    if (UniDB) {
        UniDB->ChiudiDataSet(q);
    } else {
        delete q;
        q = nullptr;
    }
}

bool EseguiSQL(const QString& sql, const TArrayOfString& nomeTabelleLock, const QString& infoLock,
               bool viewError) {
    return UniDB && UniDB->EseguiSQL(ConvertiApiciSQL(sql), nomeTabelleLock, infoLock, QString(), viewError);
}

// Cuts the table down to maxRecords rows at most. A table that does not exist already meets the
// limit, so the answer is true; a negative limit is refused.
bool SvuotaTabella(const QString& nomeTabella, int maxRecords) {
    if (!UniDB || !UniDB->Connesso() || maxRecords < 0) return false;
    TUniTable* t = nullptr;
    try {
        if (!EsisteTabella(nomeTabella, false)) return true;
        // Zero needs no row by row work: a single delete statement empties the table without
        // opening it.
        if (maxRecords == 0)
            return EseguiSQL(QStringLiteral("delete from ") + nomeTabella, {nomeTabella},
                             QStringLiteral("Svuota tabella: ") + nomeTabella, true);
        t = ApriTabella(nomeTabella, QStringLiteral("Svuota tabella (") + nomeTabella + QStringLiteral(")"),
                        true, false, true, true);
        if (!t) return false;
        const bool ok = SvuotaTabella(t, maxRecords);
        UnlockTabella(t);
        return ok;
    } catch (...) {
        // If the failure came before the opening, t is still null, which UnlockTabella accepts.
        UnlockTabella(t);
        SegnalaEccezioneRighe(QStringLiteral("SvuotaTabella"),
                              {QStringLiteral("NomeTabella: ") + nomeTabella,
                               QStringLiteral("Max records: %1").arg(maxRecords)});
        return false;
    }
}

bool SvuotaTabella(TDataSet* dataSet, int maxRecords) {
    if (!UniDB || !UniDB->Connesso() || maxRecords < 0 || !dataSet) return false;
    try {
        // Rows go from the end, so the first ones in the dataset's order remain: with 12 records
        // and a limit of 10, two passes delete the 12th and then the 11th. The loop relies on
        // Delete either lowering RecordCount or throwing.
        while (dataSet->RecordCount() > maxRecords) {
            dataSet->Last();
            dataSet->Delete();
        }
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("SvuotaTabella"),
                              {QStringLiteral("Max records: %1").arg(maxRecords),
                               QStringLiteral("Nome tabella: ") + GetNomeTabellaFromDataSet(dataSet)});
        return false;
    }
}
