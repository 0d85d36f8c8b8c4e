#include "database/LibDBSQLite.h"

#include "framework/LibPermessi.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>

namespace {

QString TestoValore(sqlite3_value* v) {
    const void* p = sqlite3_value_text16(v);
    const int byte = sqlite3_value_bytes16(v);
    if (!p) return QString();
    return QString(static_cast<const QChar*>(p), byte / 2);
}

void RisultatoTesto(sqlite3_context* ctx, const QString& s) {
    sqlite3_result_text16(ctx, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
}

int RangoVeloceIvaCi(char16_t c) {
    if (c >= u'0' && c <= u'9') return 5 + (c - u'0');
    if (c >= u'a' && c <= u'z') return 15 + (c - u'a');
    if (c >= u'A' && c <= u'Z') return 15 + (c - u'A');
    switch (c) {
    case u' ':
        return 1;
    case u'_':
        return 2;
    case u'-':
        return 3;
    case u'.':
        return 4;
    default:
        return 0;
    }
}

// Case-insensitive order: Italian collation of the case-folded texts. Texts
// equal after folding compare equal; the order is total, as indexes need.
// Keys (codici fiscali, "CF_2" keys, codes, file names) are mostly letters,
// digits, blanks and "_", "-", ".", whose collation order is known: blank,
// underscore, hyphen, full stop, digits, then letters regardless of case.
// Two such texts are compared by that order directly, which gives what the
// collator would and costs a fraction of it (a start then never opens the
// collator: the file tables are looked up by file name); every other pair
// goes to the collator. The data files are UTF-8, so SQLite calls
// the UTF-8 form and converts nothing for the quick road.
template <typename C> bool ConfrontoVeloce(const C* c1, int l1, const C* c2, int l2, int& risultato) {
    for (int i = 0; i < l1; ++i)
        if (RangoVeloceIvaCi(char16_t(c1[i])) == 0) return false;
    for (int i = 0; i < l2; ++i)
        if (RangoVeloceIvaCi(char16_t(c2[i])) == 0) return false;
    for (int i = 0; i < l1 && i < l2; ++i) {
        const int r = RangoVeloceIvaCi(char16_t(c1[i])) - RangoVeloceIvaCi(char16_t(c2[i]));
        if (r != 0) {
            risultato = r < 0 ? -1 : 1;
            return true;
        }
    }
    risultato = l1 == l2 ? 0 : (l1 < l2 ? -1 : 1);
    return true;
}

// The Italian collator of a connection, made at the first comparison that
// needs it: opening it loads the locale's collation tables, and most
// comparisons (plain ASCII) never get that far. A connection compares from
// one thread at a time.
class TCollatoreDifferito {
public:
    QCollator& Collatore() {
        if (!m_collatore) {
            m_collatore = std::make_unique<QCollator>(QLocale(QLocale::Italian, QLocale::Italy));
            m_collatore->setCaseSensitivity(Qt::CaseInsensitive);
        }
        return *m_collatore;
    }

private:
    std::unique_ptr<QCollator> m_collatore;
};

int ConfrontaCollatore(void* ctx, const QString& testo1, const QString& testo2) {
    QCollator& collator = static_cast<TCollatoreDifferito*>(ctx)->Collatore();
    const QString a = testo1.toCaseFolded();
    const QString b = testo2.toCaseFolded();
    if (a == b) return 0;
    const int r = collator.compare(a, b);
    if (r != 0) return r;
    return a < b ? -1 : 1;
}

int ConfrontaIvaCi(void* ctx, int n1, const void* s1, int n2, const void* s2) {
    const auto* c1 = static_cast<const char16_t*>(s1);
    const auto* c2 = static_cast<const char16_t*>(s2);
    int r = 0;
    if (ConfrontoVeloce(c1, n1 / 2, c2, n2 / 2, r)) return r;
    return ConfrontaCollatore(ctx, QString(reinterpret_cast<const QChar*>(c1), n1 / 2),
                              QString(reinterpret_cast<const QChar*>(c2), n2 / 2));
}

int ConfrontaIvaCiUtf8(void* ctx, int n1, const void* s1, int n2, const void* s2) {
    // Bytes of multi-byte sequences are 0x80 and above: never on the quick road.
    const auto* c1 = static_cast<const unsigned char*>(s1);
    const auto* c2 = static_cast<const unsigned char*>(s2);
    int r = 0;
    if (ConfrontoVeloce(c1, n1, c2, n2, r)) return r;
    return ConfrontaCollatore(ctx, QString::fromUtf8(static_cast<const char*>(s1), n1),
                              QString::fromUtf8(static_cast<const char*>(s2), n2));
}

void DistruggiCollator(void* ctx) {
    delete static_cast<TCollatoreDifferito*>(ctx);
}

// LIKE with "%" and "_" over case-folded texts, with an optional escape character.
bool Corrisponde(const QString& p, const QString& s, QChar esc, bool conEscape) {
    qsizetype pi = 0, si = 0, stellaP = -1, stellaS = -1;
    while (si < s.size()) {
        if (pi < p.size()) {
            const QChar pc = p[pi];
            if (conEscape && pc == esc && pi + 1 < p.size()) {
                if (p[pi + 1] == s[si]) {
                    pi += 2;
                    ++si;
                    continue;
                }
            } else if (pc == u'%') {
                stellaP = pi++;
                stellaS = si;
                continue;
            } else if (pc == u'_' || pc == s[si]) {
                ++pi;
                ++si;
                continue;
            }
        }
        if (stellaP >= 0) {
            pi = stellaP + 1;
            si = ++stellaS;
            continue;
        }
        return false;
    }
    while (pi < p.size() && p[pi] == u'%')
        ++pi;
    return pi == p.size();
}

// like(pattern, value[, escape]): SQLite calls it for "value LIKE pattern".
void FunzioneLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QChar esc;
    bool conEscape = false;
    if (argc == 3) {
        const QString e = TestoValore(argv[2]);
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        esc = e[0].toCaseFolded();
        conEscape = true;
    }
    const QString pattern = TestoValore(argv[0]).toCaseFolded();
    const QString valore = TestoValore(argv[1]).toCaseFolded();
    sqlite3_result_int(ctx, Corrisponde(pattern, valore, esc, conEscape) ? 1 : 0);
}

void FunzioneLower(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    RisultatoTesto(ctx, TestoValore(argv[0]).toLower());
}

void FunzioneUpper(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    RisultatoTesto(ctx, TestoValore(argv[0]).toUpper());
}

// chr(n): the character of code n, as PostgreSQL has it; the text builders
// write a double quote inside a value as chr(34).
void FunzioneChr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const int codice = sqlite3_value_int(argv[0]);
    if (codice <= 0 || codice > 0x10FFFF) {
        sqlite3_result_error(ctx, "chr: codice non valido", -1);
        return;
    }
    const char32_t c = static_cast<char32_t>(codice);
    RisultatoTesto(ctx, QString::fromUcs4(&c, 1));
}

sqlite3* Handle(QSqlDatabase& db) {
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(v.data());
}

void Controlla(int rc, sqlite3* h, const char* cosa) {
    if (rc != SQLITE_OK)
        throw EErroreDB(
            QStringLiteral("%1: %2").arg(QString::fromLatin1(cosa), QString::fromUtf8(sqlite3_errmsg(h))));
}

// The rows of one select read straight from the engine: the driver of Qt
// describes every column of the result again at every run, which for a row
// of a thousand columns costs more than reading it. Values come back as the
// driver gives them: integers as qlonglong, reals as double, text as
// QString, blobs as QByteArray, null as a null QVariant.
class TLettoreRigheSQLite : public TLettoreRighe {
public:
    TLettoreRigheSQLite(sqlite3* h, const QString& sql) : m_h(h) {
        const int rc =
            sqlite3_prepare16_v2(h, sql.utf16(), static_cast<int>(sql.size() * 2), &m_stmt, nullptr);
        if (rc != SQLITE_OK) {
            const QString errore = QString::fromUtf8(sqlite3_errmsg(h));
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            throw EErroreDB(errore + QStringLiteral("\r\nSQL: ") + sql, Tipo(rc), QString::number(rc));
        }
    }
    ~TLettoreRigheSQLite() override { sqlite3_finalize(m_stmt); }
    TLettoreRigheSQLite(const TLettoreRigheSQLite&) = delete;
    TLettoreRigheSQLite& operator=(const TLettoreRigheSQLite&) = delete;

    void Leggi(const QVariantList& valori, const std::function<bool(const QVariantList&)>& riga) override {
        // The statement is reset on every way out, so that it never keeps
        // the database's read lock.
        struct TReset {
            sqlite3_stmt* s;
            ~TReset() {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
            }
        } reset{m_stmt};
        for (qsizetype i = 0; i < valori.size(); ++i)
            Lega(int(i) + 1, valori[i]);
        const int colonne = sqlite3_column_count(m_stmt);
        for (;;) {
            const int rc = sqlite3_step(m_stmt);
            if (rc == SQLITE_DONE) return;
            if (rc != SQLITE_ROW) {
                const int esteso = sqlite3_extended_errcode(m_h);
                throw EErroreDB(QString::fromUtf8(sqlite3_errmsg(m_h)), Tipo(esteso),
                                QString::number(esteso));
            }
            // A row of a wide table is mostly nulls: the row is made whole of
            // nulls at once and only the filled cells are set, in place. A
            // new list each row, as the reader keeps the rows it is handed.
            QVariantList r(colonne);
            QVariant* cella = r.data();
            for (int c = 0; c < colonne; ++c)
                if (sqlite3_column_type(m_stmt, c) != SQLITE_NULL) cella[c] = Valore(c);
            if (!riga(r)) return;
        }
    }

private:
    static TTipoErroreDB Tipo(int codice) {
        return (codice & 0xFF) == SQLITE_BUSY || (codice & 0xFF) == SQLITE_LOCKED ? edLockTimeout
                                                                                  : edGenerico;
    }
    void Lega(int i, const QVariant& v) {
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(m_stmt, i);
        } else {
            switch (v.metaType().id()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::Short:
                rc = sqlite3_bind_int64(m_stmt, i, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(m_stmt, i, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc =
                    sqlite3_bind_blob(m_stmt, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDate:
                rc = BindTesto(i, v.toDate().toString(Qt::ISODate));
                break;
            default:
                rc = BindTesto(i, v.toString());
                break;
            }
        }
        if (rc != SQLITE_OK)
            throw EErroreDB(QString::fromUtf8(sqlite3_errmsg(m_h)), Tipo(rc), QString::number(rc));
    }
    int BindTesto(int i, const QString& t) {
        return sqlite3_bind_text16(m_stmt, i, t.utf16(), static_cast<int>(t.size() * 2), SQLITE_TRANSIENT);
    }
    QVariant Valore(int c) const {
        switch (sqlite3_column_type(m_stmt, c)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(m_stmt, c)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_stmt, c));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, c)),
                                       sqlite3_column_bytes(m_stmt, c)));
        case SQLITE_NULL:
            return QVariant();
        default: {
            // As the engine stores it (UTF-8): asking for UTF-16 would have
            // the engine convert it into a buffer of its own first.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
            return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, c)));
        }
        }
    }

    sqlite3* m_h;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace

std::unique_ptr<TLettoreRighe> TDialettoSQLite::CreaLettoreRighe(QSqlDatabase& db, const QString& sql) const {
    sqlite3* h = Handle(db);
    if (!h) return nullptr;
    return std::make_unique<TLettoreRigheSQLite>(h, sql);
}

void TDialettoSQLite::ConfiguraConnessione(QSqlDatabase& db, const TDBParams& params) {
    m_cartella = params.Cartella;
    if (m_cartella.trimmed().isEmpty())
        throw EErroreDB(QStringLiteral("Cartella dei database non assegnata"));
    if (!QFileInfo(m_cartella).isDir())
        throw EErroreDB(QStringLiteral("Cartella dei database non trovata: ") + m_cartella);
    // Without a data database the connection works on a private in-memory one.
    db.setDatabaseName(QStringLiteral(":memory:"));
}

QString TDialettoSQLite::DescrizioneConnessione(const TDBParams& params, const QString& nomeDatabase) const {
    const QString file = IsNomeValido(nomeDatabase)
                             ? QDir(params.Cartella).filePath(nomeDatabase.toLower() + QStringLiteral(".db"))
                             : params.Cartella;
    return QStringLiteral("SQLite, file ") + QDir::toNativeSeparators(QDir::cleanPath(file));
}

void TDialettoSQLite::PreparaSessione(QSqlDatabase& db, TEsecutoreSQL& ex) const {
    sqlite3* h = Handle(db);
    if (!h) throw EErroreDB(QStringLiteral("Connessione SQLite non disponibile"));
    auto* collator = new TCollatoreDifferito;
    Controlla(
        sqlite3_create_collation_v2(h, "IVA_CI", SQLITE_UTF16, collator, ConfrontaIvaCi, DistruggiCollator),
        h, "IVA_CI");
    // The same collator, owned by the form above.
    Controlla(sqlite3_create_collation_v2(h, "IVA_CI", SQLITE_UTF8, collator, ConfrontaIvaCiUtf8, nullptr), h,
              "IVA_CI");
    const int flag = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
    Controlla(
        sqlite3_create_function_v2(h, "like", 2, flag, nullptr, FunzioneLike, nullptr, nullptr, nullptr), h,
        "like");
    Controlla(
        sqlite3_create_function_v2(h, "like", 3, flag, nullptr, FunzioneLike, nullptr, nullptr, nullptr), h,
        "like");
    Controlla(
        sqlite3_create_function_v2(h, "lower", 1, flag, nullptr, FunzioneLower, nullptr, nullptr, nullptr), h,
        "lower");
    Controlla(
        sqlite3_create_function_v2(h, "upper", 1, flag, nullptr, FunzioneUpper, nullptr, nullptr, nullptr), h,
        "upper");
    Controlla(sqlite3_create_function_v2(h, "chr", 1, flag, nullptr, FunzioneChr, nullptr, nullptr, nullptr),
              h, "chr");
    ex.Seleziona(QStringLiteral("pragma busy_timeout = %1").arg(ATTESA_LOCK_MOTORE_MS));
    if (db.databaseName() != QStringLiteral(":memory:"))
        ex.Seleziona(QStringLiteral("pragma journal_mode = wal"));
}

void TDialettoSQLite::PreparaServer(TEsecutoreSQL&) const {
}

std::optional<bool> TDialettoSQLite::Turno(TEsecutoreSQL&, const QSqlDatabase&, const QString&, TTurno modo) {
    if (m_turno < 0) {
        m_turno = ::open(QFile::encodeName(m_cartella).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder that cannot be opened so (a share that refuses it)
        // keeps the starts as they were, without turns.
        if (m_turno < 0) return std::nullopt;
    }
    // From shared to alone the system may give up the shared hold before it
    // tries: a refusal leaves none, as the session expects.
    const int esito = ::flock(m_turno, (modo == TTurno::Esclusivo ? LOCK_EX : LOCK_SH) | LOCK_NB);
    if (esito == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    ChiudiTurni();
    return std::nullopt;
}

void TDialettoSQLite::LasciaTurno(TEsecutoreSQL&, const QSqlDatabase&, const QString&, bool, bool) {
    ChiudiTurni();
}

void TDialettoSQLite::ChiudiTurni() {
    if (m_turno >= 0) ::close(m_turno);
    m_turno = -1;
}

TDialettoSQLite::~TDialettoSQLite() {
    ChiudiTurni();
}

QString TDialettoSQLite::NomeFile(const QString& nome) const {
    if (!IsNomeValido(nome)) throw EErroreDB(QStringLiteral("Nome database non valido: ") + nome);
    return QDir(m_cartella).filePath(nome.toLower() + QStringLiteral(".db"));
}

bool TDialettoSQLite::EsisteDatabase(TEsecutoreSQL&, const QString& nome) const {
    return QFileInfo::exists(NomeFile(nome));
}

void TDialettoSQLite::CreaDatabase(TEsecutoreSQL&, const QString& nome) const {
    const QString file = NomeFile(nome);
    // The engine creates a new file readable by others and gives its journal
    // and shared-memory files the database file's own permissions: the file
    // is made empty and closed to others first, and the engine takes it as a
    // new database.
    const bool esisteva = QFileInfo::exists(file);
    if (!CreaFilePrivato(file)) throw EErroreDB(QStringLiteral("Impossibile creare il database: ") + file);
    // A connection of its own creates the file and switches it to WAL once.
    const QString nomeConn = QStringLiteral("iva_crea_%1").arg(reinterpret_cast<quintptr>(this));
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nomeConn);
        c.setDatabaseName(file);
        bool ok = c.open();
        QString errore = c.lastError().text();
        if (ok) {
            QSqlQuery q(c);
            ok = q.exec(QStringLiteral("pragma journal_mode = wal"));
            if (!ok) errore = q.lastError().text();
        }
        c.close();
        if (!ok) {
            c = QSqlDatabase();
            QSqlDatabase::removeDatabase(nomeConn);
            // The empty file would pass for a database at the next start.
            if (!esisteva) QFile::remove(file);
            throw EErroreDB(QStringLiteral("Impossibile creare il database: ") + file +
                            QStringLiteral(" - ") + errore);
        }
    }
    QSqlDatabase::removeDatabase(nomeConn);
}

void TDialettoSQLite::EliminaDatabase(QSqlDatabase& db, TEsecutoreSQL&, const QString& nome) const {
    const QString file = NomeFile(nome);
    if (QFileInfo(db.databaseName()) == QFileInfo(file))
        throw EErroreDB(QStringLiteral("Database in uso: ") + nome);
    if (!QFileInfo::exists(file)) throw EErroreDB(QStringLiteral("Database non trovato: ") + nome);
    for (const QString& f : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
        if (QFileInfo::exists(f) && !QFile::remove(f))
            throw EErroreDB(QStringLiteral("Impossibile eliminare il file: ") + f);
}

void TDialettoSQLite::ApriDatabase(QSqlDatabase& db, TEsecutoreSQL& ex, const QString& nome) const {
    const QString file = NomeFile(nome);
    if (!QFileInfo::exists(file)) throw EErroreDB(QStringLiteral("Database non trovato: ") + nome);
    // A database made by an earlier release may still be readable by others.
    for (const QString& f : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
        StringiPermessi(f);
    db.close();
    db.setDatabaseName(file);
    if (!db.open()) throw EErroreDB(db.lastError().text());
    PreparaSessione(db, ex);
}

void TDialettoSQLite::ChiudiDatabase(QSqlDatabase& db, TEsecutoreSQL& ex) const {
    db.close();
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open()) throw EErroreDB(db.lastError().text());
    PreparaSessione(db, ex);
}

bool TDialettoSQLite::EsisteTabella(TEsecutoreSQL& ex, const QString& nome) const {
    const QString n = nome.startsWith(u'#') ? nome.toLower() : nome;
    return !ex.Seleziona(QStringLiteral(
                             "select 1 from sqlite_master where type = 'table' and name = ? collate nocase "
                             "union all "
                             "select 1 from sqlite_temp_master where type = 'table' and name = ? "
                             "collate nocase"),
                         {n, n})
                .isEmpty();
}

QStringList TDialettoSQLite::ListaTabelle(TEsecutoreSQL& ex) const {
    QStringList l;
    const auto righe = ex.Seleziona(QStringLiteral("select name from sqlite_master where type = 'table' and "
                                                   "name not like 'sqlite!_%' escape '!' order by name"));
    for (const auto& r : righe)
        l << r.value(0).toString();
    return l;
}

// A statement prepared while the connection still has the schema of before
// another program's change is prepared again by SQLite when it runs, and may
// then return more columns than the driver made room for at the prepare. A
// trivial read first makes SQLite notice the change and reload the schema.
void TDialettoSQLite::RinfrescaSchema(QSqlDatabase& db) const {
    QSqlQuery q(db);
    q.exec(QStringLiteral("select 1 from sqlite_master limit 0"));
}

void TDialettoSQLite::LiberaMemoria(QSqlDatabase& db) const {
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA shrink_memory"));
}

QString TDialettoSQLite::TipoColonna(TTipoCampo tipo, int size) const {
    switch (tipo) {
    case tcText:
        return QStringLiteral("varchar(%1) collate IVA_CI").arg(size);
    case tcFloat:
        return QStringLiteral("decimal(15,5)");
    case tcInteger:
        return QStringLiteral("decimal(6,0)");
    case tcPercent:
        return QStringLiteral("decimal(6,3)");
    case tcDate:
        return QStringLiteral("date");
    case tcMemo:
        return QStringLiteral("text collate IVA_CI");
    case tcExtended:
        return QStringLiteral("decimal(20,6)");
    case tcUnknown:
        break;
    }
    return QString();
}

QString TDialettoSQLite::LimitaRighe(const QString& select, int n) const {
    return select.trimmed() + QStringLiteral(" limit %1").arg(n);
}

TTipoErroreDB TDialettoSQLite::ClassificaErrore(const QSqlError& errore, const QSqlDatabase&) const {
    bool ok = false;
    const int codice = errore.nativeErrorCode().toInt(&ok);
    if (ok && ((codice & 0xFF) == SQLITE_BUSY || (codice & 0xFF) == SQLITE_LOCKED)) return edLockTimeout;
    return edGenerico;
}

QString TDialettoSQLite::TestoErrore(const QSqlError& errore) const {
    const QString testo = TDialettoDB::TestoErrore(errore);
    bool ok = false;
    const int codice = errore.nativeErrorCode().toInt(&ok);
    if (ok && (codice & 0xFF) == SQLITE_FULL)
        return QStringLiteral("Spazio esaurito sul disco dei dati: le modifiche non sono state salvate. "
                              "Liberare spazio sul disco e ripetere il salvataggio.") +
               CRLF + QStringLiteral("Dettaglio: ") + testo;
    return testo;
}

int TDialettoSQLite::SPID(TEsecutoreSQL&) const {
    return static_cast<int>(QCoreApplication::applicationPid());
}

QString TDialettoSQLite::VersioneClient() const {
    return QString::fromLatin1(sqlite3_libversion());
}

QString TDialettoSQLite::VersioneServer(TEsecutoreSQL& ex) const {
    const auto righe = ex.Seleziona(QStringLiteral("select sqlite_version()"));
    return righe.isEmpty() ? QString() : righe.first().value(0).toString();
}

QMetaType::Type TDialettoSQLite::TipoColonnaRisultato(const QSqlQuery& q, int colonna,
                                                      QMetaType::Type tipoQt) const {
    const QVariant v = q.result() ? q.result()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3_stmt*") != 0) return tipoQt;
    sqlite3_stmt* stmt = *static_cast<sqlite3_stmt* const*>(v.data());
    if (!stmt) return tipoQt;
    const char* dichiarato = sqlite3_column_decltype(stmt, colonna);
    if (!dichiarato) return tipoQt;
    const QString t = QString::fromLatin1(dichiarato).toLower();
    if (t == QStringLiteral("date")) return QMetaType::QDate;
    if (t == QStringLiteral("datetime") || t == QStringLiteral("timestamp")) return QMetaType::QDateTime;
    if (t.startsWith(QStringLiteral("decimal")) || t.startsWith(QStringLiteral("numeric")))
        return QMetaType::Double;
    return tipoQt;
}

QStringList TDialettoSQLite::DefinizioniColonne(const TListaCampiDef& lista) const {
    QStringList l = TDialettoDB::DefinizioniColonne(lista);
    // SQLite keeps any length in a varchar; the check refuses what the
    // column's length does not allow, as the other engine does.
    for (size_t i = 0; i < lista.size(); ++i)
        if (lista[i].Tipo == tcText)
            l[qsizetype(i)] +=
                QStringLiteral(" check (length(%1) <= %2)").arg(lista[i].Nome).arg(lista[i].Size);
    return l;
}

// The declared type is a word, then optionally one or two numbers in
// brackets. Read by hand: the catalogue of a whole database is read at every
// start.
TCampoDef TDialettoSQLite::CampoDaCatalogo(const QString& nome, const QString& tipo) {
    TCampoDef c;
    c.Nome = nome;
    const QString t = tipo.toLower();
    const qsizetype n = t.size();
    qsizetype i = 0;
    auto spazi = [&] {
        while (i < n && t.at(i).isSpace())
            ++i;
    };
    auto numero = [&] {
        const qsizetype inizio = i;
        while (i < n && t.at(i) >= u'0' && t.at(i) <= u'9')
            ++i;
        return QStringView(t).sliced(inizio, i - inizio);
    };
    spazi();
    const qsizetype inizioBase = i;
    while (i < n && (t.at(i).isLetterOrNumber() || t.at(i) == u'_'))
        ++i;
    const QStringView base = QStringView(t).sliced(inizioBase, i - inizioBase);
    QStringView lunghezza, decimali;
    spazi();
    if (i < n && t.at(i) == u'(') {
        ++i;
        spazi();
        lunghezza = numero();
        spazi();
        if (!lunghezza.isEmpty() && i < n && t.at(i) == u',') {
            ++i;
            spazi();
            decimali = numero();
            spazi();
            if (decimali.isEmpty()) lunghezza = {};
        }
        // Without its closing bracket the part in brackets does not count.
        if (i >= n || t.at(i) != u')') lunghezza = decimali = {};
    }
    if (base == u"varchar" && !lunghezza.isEmpty()) {
        c.Tipo = tcText;
        c.Size = lunghezza.toInt();
    } else if (base == u"text") {
        c.Tipo = tcMemo;
    } else if (base == u"date") {
        c.Tipo = tcDate;
    } else if ((base == u"decimal" || base == u"numeric") && !decimali.isEmpty()) {
        c.Tipo = TDialettoDB::TipoCampoDecimale(lunghezza.toInt(), decimali.toInt());
    }
    return c;
}

TListaCampiDef TDialettoSQLite::ColonneTabella(TEsecutoreSQL& ex, const QString& nome) const {
    const QString n = nome.contains(u'#') ? nome.toLower() : nome;
    TListaCampiDef lista;
    for (const auto& r : ex.Seleziona(QStringLiteral("select name, type from pragma_table_info(?)"), {n}))
        lista.push_back(CampoDaCatalogo(r.value(0).toString(), r.value(1).toString()));
    return lista;
}

QHash<QString, TListaCampiDef> TDialettoSQLite::ColonneTutteTabelle(TEsecutoreSQL& ex) const {
    QHash<QString, TListaCampiDef> tabelle;
    const auto righe = ex.Seleziona(QStringLiteral(
        "select m.name, p.name, p.type from sqlite_master m join pragma_table_info(m.name) p "
        "where m.type = 'table' and m.name not like 'sqlite!_%' escape '!' order by m.name, p.cid"));
    for (const auto& r : righe)
        tabelle[r.value(0).toString().toLower()].push_back(
            CampoDaCatalogo(r.value(1).toString(), r.value(2).toString()));
    return tabelle;
}

QHash<QString, QString> TDialettoSQLite::TestiTabelle(TEsecutoreSQL& ex) const {
    QHash<QString, QString> testi;
    for (const auto& r :
         ex.Seleziona(QStringLiteral("select name, sql from sqlite_master where type = 'table'")))
        testi.insert(r.value(0).toString().toLower(), r.value(1).toString());
    return testi;
}

qint32 TDialettoSQLite::ContrassegnoDatabase(TEsecutoreSQL& ex) const {
    const auto righe = ex.Seleziona(QStringLiteral("pragma user_version"));
    return righe.isEmpty() ? 0 : righe.first().value(0).toInt();
}

void TDialettoSQLite::ScriviContrassegnoDatabase(TEsecutoreSQL& ex, qint32 valore) const {
    // A pragma takes no bound value; the number is written by the program.
    ex.Esegui(QStringLiteral("pragma user_version = ") + QString::number(valore));
}

QList<QPair<QString, QString>> TDialettoSQLite::IndiciTabella(TEsecutoreSQL& ex,
                                                              const QString& nomeTabella) const {
    // Indexes of constraints have no statement of their own and stay.
    const QString n = nomeTabella.contains(u'#') ? nomeTabella.toLower() : nomeTabella;
    QList<QPair<QString, QString>> indici;
    for (const QVariantList& r :
         ex.Seleziona(QStringLiteral("select name, sql from sqlite_master where type = 'index' and "
                                     "tbl_name = ? collate nocase and sql is not null union all "
                                     "select name, sql from sqlite_temp_master where type = 'index' and "
                                     "tbl_name = ? collate nocase and sql is not null"),
                      {n, n}))
        indici.append({IdentificatoreTemporaneo(r.value(0).toString()), r.value(1).toString()});
    return indici;
}

bool TDialettoSQLite::EsisteIndice(TEsecutoreSQL& ex, const QString& nomeTabella) const {
    const QString n = nomeTabella.contains(u'#') ? nomeTabella.toLower() : nomeTabella;
    return !ex.Seleziona(QStringLiteral("select 1 from pragma_index_list(?)"), {n}).isEmpty();
}
