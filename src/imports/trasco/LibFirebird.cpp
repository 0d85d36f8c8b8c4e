/*
 * Opens a Firebird archive through QtSql, runs selects on it and returns results whose rows are
 * already fetched; it also loads and saves the account used. A TFirebird loads its account when
 * built, registers a named connection in Connetti and drops it in Disconnetti or the destructor.
 * EseguiQuery needs an open connection and gives a TQueryFirebird placed on its first row, which
 * the static GetValoreCampo functions read by column name. Results should be closed before the
 * connection, since Qt expects no live query when a connection is removed.
 */
#include "imports/trasco/LibFirebird.h"

#include "framework/LibEccezioni.h"
#include "framework/LibIniFile.h"
#include "framework/LibPrgConf.h"
#include "framework/LibStringUtils.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>

#include <atomic>

namespace {

const QString SEZ_FIREBIRD = QStringLiteral("Firebird");
const QString CHIAVE_UTENTE = QStringLiteral("Utente");
const QString CHIAVE_PASSWORD = QStringLiteral("Password");

QString TestoErrore(const QSqlError& e) {
    const QString testo = e.text().trimmed();
    return testo.isEmpty() ? QStringLiteral("Errore sconosciuto del driver Firebird") : testo;
}

// Table names come from the program's own constants; anything that is not a
// plain identifier is refused before it reaches the SQL text.
bool IsIdentificatore(const QString& nome) {
    if (nome.isEmpty()) return false;
    // The limit of 128 is needed because isLetterOrNumber also accepts accented letters: "RDB$X_1"
    // passes, while "CITTÀ" and "A B" are refused.
    for (const QChar c : nome)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_' && c != u'$') return false;
    return true;
}

} // namespace

TCredenzialiFirebird CaricaCredenzialiFirebird() {
    TCredenzialiFirebird c;
    const QString file = PrgConf.Impostazioni.NomeFileSuDisco;
    if (file.isEmpty()) return c;
    try {
        TMemIniFile ini(file);
        QString errore;
        if (!ini.CaricaFile(&errore)) GeneraEccezione(errore, QString());
        const QString utente = ini.ReadString(SEZ_FIREBIRD, CHIAVE_UTENTE, QString()).trimmed();
        // A blank user in the file leaves the default of the structure in place.
        if (!utente.isEmpty()) c.Utente = utente;
        const QString password = ini.ReadString(SEZ_FIREBIRD, CHIAVE_PASSWORD, QString()).trimmed();
        // Undoes SalvaCredenzialiFirebird in reverse order: first the hexadecimal form, then the
        // encoding.
        if (!password.isEmpty()) c.Password = DecodificaStringa(HexToString(password));
    } catch (...) {
        // The report names the file only: the password stays out of every log.
        SegnalaEccezioneRighe(QStringLiteral("CaricaCredenzialiFirebird"),
                              {QStringLiteral("Nome file: ") + file});
        // A fresh structure is returned because c may already hold the user read from the file
        // when decoding the password fails; user and password are never mixed from two sources.
        return TCredenzialiFirebird{};
    }
    return c;
}

bool SalvaCredenzialiFirebird(const TCredenzialiFirebird& credenziali) {
    const QString file = PrgConf.Impostazioni.NomeFileSuDisco;
    try {
        if (file.isEmpty())
            GeneraEccezione(QStringLiteral("File delle impostazioni non assegnato"), QString());
        TMemIniFile ini(file);
        QString errore;
        // A failed load stops the save here, before UpdateFile can write anything.
        if (!ini.CaricaFile(&errore)) GeneraEccezione(errore, QString());
        ini.WriteString(SEZ_FIREBIRD, CHIAVE_UTENTE, credenziali.Utente.trimmed());
        // An empty password is stored as an empty value, which the loader skips without trying to
        // decode it.
        ini.WriteString(SEZ_FIREBIRD, CHIAVE_PASSWORD,
                        credenziali.Password.isEmpty() ? QString()
                                                       : StringToHex(CodificaStringa(credenziali.Password)));
        if (!ini.UpdateFile(&errore)) GeneraEccezione(errore, QString());
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("SalvaCredenzialiFirebird"),
                              {QStringLiteral("Nome file: ") + file});
        return false;
    }
}

// Expects a query already executed and not forward-only, because last, first and seek move in both
// directions. When two columns share a name, the later one replaces the earlier in the hash: for
// "select a.ID, b.ID" the name "id" gives index 1.
TQueryFirebird::TQueryFirebird(QSqlQuery query) : m_query(std::move(query)) {
    const QSqlRecord r = m_query.record();
    m_indici.reserve(r.count());
    for (int i = 0; i < r.count(); ++i)
        m_indici.insert(r.fieldName(i).toLower(), i);
    // The driver keeps every fetched row: walking to the last one fetches
    // them all and gives their number.
    if (m_query.last()) m_righe = m_query.at() + 1;
    // Back to the first row, so that fields can be read without calling VaiARiga. With no rows,
    // last has failed and m_righe is still 0.
    m_query.first();
}

bool TQueryFirebird::VaiARiga(int r) {
    // With three rows, 0 to 2 are accepted; a refused number leaves the current row where it was.
    if (r < 0 || r >= m_righe) return false;
    return m_query.seek(r);
}

int TQueryFirebird::IndiceCampo(const QString& nome) const {
    return m_indici.value(nome.toLower(), -1);
}

TFirebird::TFirebird() : Credenziali(CaricaCredenzialiFirebird()) {
    // QtSql connection names are shared by the whole process, and adding a name twice replaces the
    // first connection. The counter gives every object its own name, and being atomic it does so
    // for objects built in different threads too.
    static std::atomic<int> contatore{0};
    m_nomeConnessione = QStringLiteral("archivio_firebird_%1").arg(++contatore);
}

TFirebird::~TFirebird() {
    // The second test catches a connection still registered after the flag was cleared, as when
    // Disconnetti failed before removing it.
    if (m_connesso || QSqlDatabase::contains(m_nomeConnessione)) Disconnetti();
}

bool TFirebird::Connetti(const QString& server, const QString& database) {
    try {
        // The object reuses one connection name, so the previous archive is closed before the name
        // is registered again.
        if (m_connesso) Disconnetti();
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")))
            GeneraEccezione(QStringLiteral("Driver Firebird (QIBASE) non disponibile"), QString());
        {
            // The handle lives in an inner block because removeDatabase, called in the catch,
            // wants no QSqlDatabase copy still alive.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_nomeConnessione);
            db.setHostName(server.trimmed());
            db.setDatabaseName(database);
            db.setUserName(Credenziali.Utente);
            db.setPassword(Credenziali.Password);
            if (!db.open()) {
                // The error text is copied before the handle that owns it is cleared.
                const QString errore = TestoErrore(db.lastError());
                db = QSqlDatabase();
                GeneraEccezione(errore, QString());
            }
        }
        m_connesso = true;
        return true;
    } catch (...) {
        if (QSqlDatabase::contains(m_nomeConnessione)) QSqlDatabase::removeDatabase(m_nomeConnessione);
        m_connesso = false;
        SegnalaEccezioneRighe(QStringLiteral("TFirebird.Connetti"),
                              {QStringLiteral("Server: ") + server, QStringLiteral("Database: ") + database});
        return false;
    }
}

void TFirebird::Disconnetti() {
    try {
        // Cleared first, so that EseguiQuery refuses work even if closing fails further down.
        m_connesso = false;
        if (QSqlDatabase::contains(m_nomeConnessione)) {
            {
                // With false the connection is fetched as it is; the default would try to open a
                // closed one.
                QSqlDatabase db = QSqlDatabase::database(m_nomeConnessione, false);
                // Only selects ran: their transaction has nothing to keep.
                if (db.isOpen()) db.rollback();
                db.close();
            }
            // Runs after the inner block, once the local handle is gone.
            QSqlDatabase::removeDatabase(m_nomeConnessione);
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("TFirebird.Disconnetti"));
    }
}

TQueryFb TFirebird::EseguiQuery(const QString& sql, bool silenzioso) {
    if (!m_connesso) return nullptr;
    try {
        QSqlQuery q(QSqlDatabase::database(m_nomeConnessione, false));
        // Set before exec, which fixes the kind of result; the TQueryFirebird constructor has to
        // walk to the last row and back.
        q.setForwardOnly(false);
        if (!q.exec(sql)) GeneraEccezione(TestoErrore(q.lastError()), QString());
        return std::make_unique<TQueryFirebird>(std::move(q));
    } catch (...) {
        if (!silenzioso)
            SegnalaEccezioneRighe(QStringLiteral("TFirebird.EseguiQuery"), {QStringLiteral("SQL: ") + sql});
        return nullptr;
    }
}

void TFirebird::ChiudiQuery(TQueryFb& query) {
    try {
        if (query) query->Query().finish();
        query.reset();
    } catch (...) {
        // The caller's pointer ends up null on the failure path as well.
        query.reset();
        SegnalaEccezione(QStringLiteral("TFirebird.ChiudiQuery"));
    }
}

bool TFirebird::EsisteTabella(const QString& nomeTabella, bool silenzioso) {
    if (!m_connesso) return false;
    // Built before the name is checked so that the catch can report it; it is run only after the
    // check.
    const QString sql = QStringLiteral("select count(*) from ") + nomeTabella;
    try {
        if (!IsIdentificatore(nomeTabella))
            GeneraEccezione(QStringLiteral("Nome tabella non valido"), QString());
        TQueryFb q = EseguiQuery(sql, silenzioso);
        // The test is on the row and not on the count: "select count(*)" on an empty table returns
        // one row holding 0, so an empty table exists. A failed select gives a null query, already
        // reported by EseguiQuery.
        const bool esiste = q && q->NumeroRighe() > 0;
        ChiudiQuery(q);
        return esiste;
    } catch (...) {
        if (!silenzioso)
            SegnalaEccezioneRighe(
                QStringLiteral("TFirebird.EsisteTabella"),
                {QStringLiteral("Nome tabella: ") + nomeTabella, QStringLiteral("SQL: ") + sql});
        return false;
    }
}

void TFirebird::GetValoreCampo(const TQueryFirebird* query, const QString& nomeCampo, QVariant& valore,
                               const QVariant& predefinito) {
    // Assigned first, so every early return below leaves the default in place.
    valore = predefinito;
    try {
        if (!query) return;
        const int i = query->IndiceCampo(nomeCampo);
        if (i < 0) return;
        // The cast is needed because Query() is not const; reading a value does not move the
        // current row.
        const QVariant v = const_cast<TQueryFirebird*>(query)->Query().value(i);
        if (v.isValid() && !v.isNull()) valore = v;
    } catch (...) {
        valore = predefinito;
        SegnalaEccezioneRighe(QStringLiteral("TFirebird.GetValoreCampo"),
                              {QStringLiteral("Nome campo: ") + nomeCampo});
    }
}

void TFirebird::GetValoreCampo(const TQueryFirebird* query, const QString& nomeCampo, QString& valore,
                               const QString& predefinito) {
    QVariant v;
    // The explicit QVariant selects the other overload, which handles a missing query, a missing
    // field and null.
    GetValoreCampo(query, nomeCampo, v, QVariant(predefinito));
    valore = VariantToStrDef(v, predefinito);
}

void TFirebird::GetValoreCampoData(const TQueryFirebird* query, const QString& nomeCampo, QString& valore,
                                   const QString& predefinito) {
    try {
        QVariant v;
        GetValoreCampo(query, nomeCampo, v, QVariant(predefinito));
        // A date-time column holds a real date whatever its time of day.
        if (v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid()) v = v.toDateTime().date();
        QString testo = VariantToStrDef(v, QString());
        if (!testo.isEmpty()) {
            testo = FormattaDataDigitata(testo);
            // A text that fails the date check becomes an empty string, not the default.
            testo = IsDataValida(testo) ? ConvDataToAAAAMMGG(testo) : QString();
        }
        valore = testo;
    } catch (...) {
        valore = predefinito;
        SegnalaEccezioneRighe(QStringLiteral("TFirebird.GetValoreCampoData"),
                              {QStringLiteral("Nome campo: ") + nomeCampo});
    }
}
