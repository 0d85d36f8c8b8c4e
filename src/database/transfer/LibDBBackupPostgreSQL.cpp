#include "database/LibDBBackupPostgreSQL.h"

#include "database/LibDB.h"
#include "database/LibDBAccessoDiretto.h"
#include "database/LibDBBackupComune.h"
#include "database/LibDBLibpq.h"
#include "database/LibDBLimiteRisposta.h"
#include "database/LibDBPostgreSQL.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <functional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

using namespace BackupComune;

int TempoMassimoProcessoBackupMs = 2 * 60 * 60 * 1000;
std::function<void()> PrimaDellaConfermaRipristino;
std::function<void()> PrimaDellaConnessioneRipristino;

namespace {

// A client program of the server: the newest installed, as pg_dump must not
// be older than the server.
QString ProgrammaPostgres(const QString& nome) {
    QStringList cartelle;
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versioni = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numerico;
    numerico.setNumericMode(true);
    std::sort(versioni.begin(), versioni.end(),
              [&](const QString& a, const QString& b) { return numerico.compare(a, b) > 0; });
    for (const QString& v : versioni)
        cartelle << lib.filePath(v + QStringLiteral("/bin"));
    QString trovato = QStandardPaths::findExecutable(nome, cartelle);
    if (trovato.isEmpty()) trovato = QStandardPaths::findExecutable(nome);
    if (trovato.isEmpty()) throw EErroreDB(QStringLiteral("Programma non trovato: ") + nome);
    return trovato;
}

QStringList ArgomentiConnessione() {
    const TDBParams& p = UniDB->Parametri();
    QStringList a;
    if (!p.Server.isEmpty()) a << QStringLiteral("--host=") + p.Server;
    if (p.Porta > 0) a << QStringLiteral("--port=") + QString::number(p.Porta);
    if (!p.Username.isEmpty()) a << QStringLiteral("--username=") + p.Username;
    a << QStringLiteral("--no-password");
    return a;
}

// Runs a client program with an argument list (no shell), the password in
// its environment, the progress called while it runs, and a time-out. The
// program dies with this process. Its standard output, when asked. What the
// program says when it fails is the server's text: spiega, when given, turns
// it into the words the user reads. uscitaSu, when given, is an open file the
// program's standard output goes to instead.
QByteArray EseguiProgramma(const QString& nome, const QStringList& argomenti, const TProgressCallBack& cb,
                           const QString& testo,
                           const std::function<QString(const QString& errori)>& spiega = {},
                           int uscitaSu = -1) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!UniDB->Parametri().Password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), UniDB->Parametri().Password);
    env.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("IVA_backup"));
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("60"));
    p.setProcessEnvironment(env);
#ifdef Q_OS_UNIX
    p.setChildProcessModifier([uscitaSu] {
#ifdef Q_OS_LINUX
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        if (uscitaSu >= 0 && ::dup2(uscitaSu, STDOUT_FILENO) < 0) ::_exit(127);
    });
#endif
    // Every stage is announced before it starts: a stop asked there costs nothing,
    // and a stage quicker than one tick is not beyond the user's reach.
    Avanza(cb, testo, 0, -1);
    p.start(ProgrammaPostgres(nome), argomenti);
    if (!p.waitForStarted(30000))
        throw EErroreDB(QStringLiteral("Impossibile avviare ") + nome + CRLF + p.errorString());
    QElapsedTimer t;
    t.start();
    QByteArray uscita;
    QByteArray errori;
    try {
        int passo = 0;
        // The progress window runs the event loop, where the program's end may
        // be taken in; a finished program makes waitForFinished answer false
        // at once, so the loop asks the state as well. Both channels are
        // drained, so that a talkative program never blocks on a full pipe.
        while (p.state() != QProcess::NotRunning && !p.waitForFinished(100)) {
            uscita += p.readAllStandardOutput();
            errori += p.readAllStandardError();
            if (t.elapsed() > TempoMassimoProcessoBackupMs)
                throw EErroreDB(nome + QStringLiteral(": tempo massimo superato"));
            Avanza(cb, testo, ++passo, -1);
        }
    } catch (...) {
        p.kill();
        p.waitForFinished(10000);
        throw;
    }
    uscita += p.readAllStandardOutput();
    errori += p.readAllStandardError();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (spiega) throw EErroreDB(spiega(QString::fromUtf8(errori)));
        throw EErroreDB(nome + QStringLiteral(" non riuscito (codice %1)").arg(p.exitCode()) + CRLF +
                        QString::fromUtf8(errori).trimmed());
    }
    return uscita;
}

QString Danneggiato(const QString& nome) {
    return QStringLiteral("Il file di backup ") + nome +
           QStringLiteral(" è danneggiato o incompleto, oppure non è un backup di un database: non può "
                          "essere letto.");
}

// The kinds of object a data database's archive holds inside its schema,
// longest first (a kind may begin with another): the program makes tables
// and their indexes, nothing else.
const QList<QByteArray>& TipiAmmessi() {
    static const QList<QByteArray> tipi{"TABLE DATA", "INDEX", "TABLE"};
    return tipi;
}

// The tables an archive holds, from its list of contents, and how many
// indexes (indici, when given). Anything but the schema's tables, their data
// and indexes (another schema, a function, a trigger, rights) is not of this
// program, so such an archive is refused whole. Throws when the archive
// cannot be read or is not the archive of the schema. nome: the file as the
// messages name it.
QStringList TabelleArchivio(const QString& file, const QString& nome, const QString& schema,
                            const TProgressCallBack& cb, int* indici = nullptr) {
    const QByteArray lista = EseguiProgramma(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file},
                                             cb, QStringLiteral("Verifica backup in corso..."),
                                             [&](const QString&) { return Danneggiato(nome); });
    const QByteArray proprio = schema.toUtf8();
    bool schemaTrovato = false;
    if (indici) *indici = 0;
    QStringList tabelle;
    QStringList estranei;
    for (const QByteArray& grezza : lista.split('\n')) {
        const QByteArray riga = grezza.trimmed();
        if (riga.isEmpty() || riga.startsWith(';')) continue;
        // "<id>; <oid> <oid> <KIND> <schema> <name> <owner>", the name of as
        // many words as it takes.
        QList<QByteArray> parti = riga.split(' ');
        parti.removeAll(QByteArray());
        const QByteArray voce = parti.mid(3).join(' ');
        if (parti.size() == 7 && parti[3] == "SCHEMA" && parti[4] == "-" && parti[5] == proprio) {
            schemaTrovato = true;
            continue;
        }
        bool ammessa = false;
        for (const QByteArray& tipo : TipiAmmessi()) {
            const QByteArray prefisso = tipo + ' ' + proprio + ' ';
            if (!voce.startsWith(prefisso)) continue;
            const QList<QByteArray> resto = voce.mid(prefisso.size()).split(' ');
            // At least the name and the owner.
            ammessa = resto.size() >= 2;
            if (ammessa && tipo == "INDEX" && indici) ++*indici;
            if (ammessa && tipo == "TABLE")
                tabelle << QString::fromUtf8(resto.mid(0, resto.size() - 1).join(' '));
            break;
        }
        if (!ammessa) estranei << QString::fromUtf8(voce);
    }
    // A damaged archive may still give a list, of nothing or of garbage.
    if (!schemaTrovato)
        throw EErroreDB(QStringLiteral("Il file di backup ") + nome +
                        QStringLiteral(" non è un backup del database ") + schema +
                        QStringLiteral(", oppure è danneggiato o incompleto."));
    if (!estranei.isEmpty()) {
        QStringList elenco = estranei.mid(0, 5);
        if (estranei.size() > 5) elenco << QStringLiteral("...");
        throw EErroreDB(QStringLiteral("Il file ") + nome +
                        QStringLiteral(" contiene oggetti estranei al database ") + schema +
                        QStringLiteral(": non è un backup di questo programma e non viene ripristinato.") +
                        CRLF + QStringLiteral("Oggetti estranei: ") + elenco.join(QStringLiteral("; ")));
    }
    return tabelle;
}

// A name as pg_dump writes it: in double quotes when it needs them.
QString NomeSql(QString nome) {
    nome = nome.trimmed();
    if (nome.size() >= 2 && nome.startsWith(u'"') && nome.endsWith(u'"'))
        nome = nome.mid(1, nome.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return nome;
}

// The types a column of a data database may have, as pg_dump writes them,
// for the columns whose kind the program does not know (tables of the
// office's own): the restore writes them as they are.
bool TipoAmmesso(const QString& tipo) {
    static const QRegularExpression re(QStringLiteral(
        R"(^(integer|bigint|smallint|boolean|bytea|text|real|double precision|date|)"
        R"(timestamp(\(\d\))? with(out)? time zone|time(\(\d\))? without time zone|)"
        R"(numeric(\(\d{1,4}(,\d{1,4})?\))?|character varying(\(\d{1,5}\))?|character\(\d{1,5}\)|)"
        R"((public\.)?citext)$)"));
    return re.match(tipo).hasMatch();
}

// The columns of the archive's tables, read from the statements that make
// them (as pg_dump writes them: one column a line), and its indexes; nothing
// is restored. An archive with a name, a type or an index the program does
// not make is refused.
TStrutturaBackup StrutturaArchivio(const QString& file, const QString& nome, const QString& schema,
                                   const QStringList& tabelle, int indici, const TProgressCallBack& cb) {
    const QByteArray ddl = EseguiProgramma(
        QStringLiteral("pg_restore"),
        {QStringLiteral("--schema-only"), QStringLiteral("--schema=") + schema, QStringLiteral("--file=-"),
         file},
        cb, QStringLiteral("Verifica backup in corso..."), [&](const QString&) { return Danneggiato(nome); });
    const QString estraneo = QStringLiteral("Il file ") + nome +
                             QStringLiteral(" non è un backup di un database di questo programma: ");
    static const QStringList fineTipo{QStringLiteral(" COLLATE "),   QStringLiteral(" DEFAULT "),
                                      QStringLiteral(" NOT NULL"),   QStringLiteral(" CONSTRAINT "),
                                      QStringLiteral(" GENERATED "), QStringLiteral(" NULL")};
    const QRegularExpression indice(QStringLiteral(R"(^CREATE (UNIQUE )?INDEX (\S+) ON (?:ONLY )?)") +
                                    QRegularExpression::escape(schema) +
                                    QStringLiteral(R"(\.(\S+) USING (btree|hash) \(([a-z0-9_, ]+)\);$)"));
    const QString inizio = QStringLiteral("CREATE TABLE ") + schema + u'.';
    TStrutturaBackup s;
    TListaCampiDef* corrente = nullptr;
    QStringList* tipi = nullptr;
    QString tabella;
    for (const QByteArray& grezza : ddl.split('\n')) {
        const QString riga = QString::fromUtf8(grezza).trimmed();
        if (!corrente) {
            if (const auto m = indice.match(riga); m.hasMatch()) {
                TIndiceBackup i{m.captured(2), m.captured(3), m.captured(4),
                                m.captured(5).split(QStringLiteral(", ")), !m.captured(1).isEmpty()};
                bool buono = NomeProprio(i.Nome) && NomeProprio(i.Tabella);
                for (const QString& c : std::as_const(i.Colonne))
                    buono = buono && NomeProprio(c);
                if (!buono)
                    throw EErroreDB(estraneo + QStringLiteral("l'indice ") + i.Nome +
                                    QStringLiteral(" non è previsto."));
                s.Indici << i;
                continue;
            }
            if (!riga.startsWith(inizio) || !riga.endsWith(u'(')) continue;
            tabella = NomeSql(riga.mid(inizio.size(), riga.size() - inizio.size() - 1));
            if (!NomeProprio(tabella) || s.Campi.contains(tabella))
                throw EErroreDB(estraneo + QStringLiteral("la tabella ") + tabella +
                                QStringLiteral(" non è prevista."));
            corrente = &s.Campi[tabella];
            tipi = &s.Tipi[tabella];
            continue;
        }
        if (riga == QStringLiteral(");")) {
            corrente = nullptr;
            continue;
        }
        // Constraints are not the program's: left out, never run.
        if (riga.startsWith(QStringLiteral("CONSTRAINT "))) continue;
        QString def = riga.endsWith(u',') ? riga.chopped(1) : riga;
        const QString colonna = def.section(u' ', 0, 0);
        def = def.section(u' ', 1).trimmed();
        for (const QString& f : fineTipo) {
            const qsizetype i = def.indexOf(f);
            if (i >= 0) def.truncate(i);
        }
        def = def.trimmed();
        const TCampoDef campo = TDialettoPostgreSQL::CampoDaCatalogo(colonna, def);
        if (!NomeProprio(colonna) || (campo.Tipo == tcUnknown && !TipoAmmesso(def)))
            throw EErroreDB(estraneo + QStringLiteral("la colonna ") + colonna +
                            QStringLiteral(" della tabella ") + tabella + QStringLiteral(" non è prevista."));
        corrente->push_back(campo);
        *tipi << def;
    }
    // Every table of the contents has its columns, every index its table and
    // columns, and no entry of the contents is left unread.
    bool completo = !corrente && s.Campi.size() == tabelle.size() && s.Indici.size() == indici &&
                    IndiciSulleProprieColonne(s);
    for (const QString& t : tabelle)
        completo = completo && s.Campi.contains(t) && !s.Campi.value(t).empty();
    if (!completo) throw EErroreDB(Danneggiato(nome));
    return s;
}

// The rows of the version table a backup holds, read from the archive's copy
// data without restoring anything.
QList<TVersioneBackup> VersioniArchivio(const QString& file, const QString& nome, const QString& schema,
                                        const TProgressCallBack& cb) {
    const QByteArray dati = EseguiProgramma(
        QStringLiteral("pg_restore"),
        {QStringLiteral("--data-only"), QStringLiteral("--schema=") + schema,
         QStringLiteral("--table=tbl_app_version"), QStringLiteral("--file=-"), file},
        cb, QStringLiteral("Verifica backup in corso..."), [&](const QString&) { return Danneggiato(nome); });
    QList<TVersioneBackup> righe;
    qsizetype colKey = -1, colAnno = -1, colBuild = -1;
    bool inCopia = false;
    for (const QByteArray& riga : dati.split('\n')) {
        if (!inCopia) {
            // "COPY <schema>.tbl_app_version (key1, anno, build, ...) FROM stdin;"
            if (!riga.startsWith("COPY ")) continue;
            const qsizetype a = riga.indexOf('('), b = riga.indexOf(')');
            if (a < 0 || b < a) continue;
            QList<QByteArray> colonne = riga.mid(a + 1, b - a - 1).split(',');
            for (QByteArray& c : colonne)
                c = c.trimmed().replace('"', "");
            colKey = colonne.indexOf("key1");
            colAnno = colonne.indexOf("anno");
            colBuild = colonne.indexOf("build");
            inCopia = true;
            continue;
        }
        if (riga == "\\.") break;
        const QList<QByteArray> campi = riga.split('\t');
        if (colKey >= 0 && colAnno >= 0 && colBuild >= 0 &&
            campi.size() > qMax(colKey, qMax(colAnno, colBuild)))
            righe.append({QString::fromUtf8(campi[colKey]), QString::fromUtf8(campi[colAnno]),
                          QString::fromUtf8(campi[colBuild])});
    }
    return righe;
}

// The working folders that restores of earlier releases made in the
// system's temporary folder and left when killed half-way: they hold the
// whole database in clear. The restore writes no such folder any more.
void PulisciCartelleRipristino() {
    QDir temp = QDir::temp();
    for (const QString& nome :
         temp.entryList({QStringLiteral("iva_ripristino_*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numero = false;
        const qint64 pid = nome.section(u'_', 2, 2).toLongLong(&numero);
#ifdef Q_OS_UNIX
        // Only this user's own folders, never through a link.
        const QFileInfo cartella(temp.filePath(nome));
        if (cartella.isSymLink() || cartella.ownerId() != ::getuid()) continue;
        if (numero && pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)) continue;
#else
        if (numero && pid == QCoreApplication::applicationPid()) continue;
#endif
        QDir(temp.filePath(nome)).removeRecursively();
    }
}

// The restore's own connection to the server, with the session's login: one
// transaction from the first statement to the commit, whose statements are
// all the program's; the archive gives rows only, carried by COPY as data.
// Closed without its commit (a failure, a stop, the end of this process),
// the server undoes all of it.
class TConnessioneRipristino {
public:
    TConnessioneRipristino(const TProgressCallBack& cb, QString testo)
        : m_pq(Libpq::Funzioni()), m_cb(cb), m_testo(std::move(testo)) {
        const TDBParams& p = UniDB->Parametri();
        std::vector<std::pair<const char*, QByteArray>> valori{
            {"dbname", p.Istanza.toUtf8()},
            {"application_name", QByteArrayLiteral("IVA_backup")},
            // A network that stops acknowledging ends the connection as the
            // session's does; the server's notices are not the user's business.
            {"keepalives", QByteArrayLiteral("1")},
            {"keepalives_idle", QByteArrayLiteral("10")},
            {"keepalives_interval", QByteArrayLiteral("5")},
            {"keepalives_count", QByteArrayLiteral("3")},
            {"options", QByteArrayLiteral("-c client_min_messages=warning")}};
        if (m_pq.PQlibVersion() >= 120000)
            valori.emplace_back("tcp_user_timeout", QByteArrayLiteral("15000"));
        if (!p.Server.isEmpty()) valori.emplace_back("host", p.Server.toUtf8());
        if (p.Porta > 0) valori.emplace_back("port", QByteArray::number(p.Porta));
        if (!p.Username.isEmpty()) valori.emplace_back("user", p.Username.toUtf8());
        if (!p.Password.isEmpty()) valori.emplace_back("password", p.Password.toUtf8());
        std::vector<const char*> chiavi, puntatori;
        for (const auto& [chiave, valore] : valori) {
            chiavi.push_back(chiave);
            puntatori.push_back(valore.constData());
        }
        chiavi.push_back(nullptr);
        puntatori.push_back(nullptr);
        m_tempo.start();
        // A server that takes the connection and then says nothing (its
        // processes or its machine stalled) is told to the user as by every
        // statement, once the startup exchange has waited as long as a
        // silent server's look: "Riprova" waits on, "Annulla" gives the
        // restore up before anything was sent.
        const qint64 soglia = std::chrono::milliseconds(AttesaServer::SOGLIA_SERVER_MUTO).count();
        QElapsedTimer attesa;
        attesa.start();
        bool rinuncia = false;
        m_conn = Libpq::ApriAPassi(chiavi.data(), puntatori.data(), [&] {
            Avanza();
            if (attesa.elapsed() < soglia) return true;
            const int secondi =
                std::max<int>(AttesaServer::SecondiServerMuto(), int(attesa.elapsed() / 1000));
            rinuncia = !AttendereServer(false, secondi);
            attesa.restart();
            return !rinuncia;
        });
        if (rinuncia)
            throw EErroreDB(QStringLiteral("Il server non risponde: si è rinunciato al ripristino."));
        if (!m_conn || m_pq.PQstatus(m_conn) != CONNECTION_OK) {
            const QString errore = ErroreServer();
            if (m_conn) m_pq.PQfinish(m_conn);
            m_conn = nullptr;
            throw EErroreDB(QStringLiteral("Impossibile collegarsi al server per il ripristino.") + CRLF +
                            errore);
        }
        Libpq::AvvisiNelLog(m_conn);
    }
    ~TConnessioneRipristino() {
        if (m_conn) m_pq.PQfinish(m_conn);
    }
    TConnessioneRipristino(const TConnessioneRipristino&) = delete;
    TConnessioneRipristino& operator=(const TConnessioneRipristino&) = delete;

    // Runs the program's statements (one or more) and waits for them; the
    // window stays alive meanwhile when avanza. Throws with the server's
    // words, but for a lock not obtained in time when codice is given: it
    // then takes the SQLSTATE.
    void Esegui(const QString& sql, bool avanza = true, QString* codice = nullptr) {
        if (!m_pq.PQsendQuery(m_conn, sql.toUtf8().constData())) throw EErroreDB(ErroreServer());
        Attendi(avanza);
        QString errore;
        while (PGresult* r = m_pq.PQgetResult(m_conn)) {
            const ExecStatusType stato = m_pq.PQresultStatus(r);
            if (stato != PGRES_COMMAND_OK && stato != PGRES_TUPLES_OK && errore.isEmpty()) {
                errore = ErroreServer();
                if (codice) *codice = QString::fromLatin1(m_pq.PQresultErrorField(r, PG_DIAG_SQLSTATE));
            }
            m_pq.PQclear(r);
        }
        // 55P03: a lock not obtained in time, which the caller asked to be told.
        if (!errore.isEmpty() && !(codice && *codice == QStringLiteral("55P03"))) throw EErroreDB(errore);
    }
    // The rows of one table: between IniziaCopia and FineCopia, the lines of
    // text go to the server as COPY data, never as statements.
    void IniziaCopia(const QString& sql) {
        if (!m_pq.PQsendQuery(m_conn, sql.toUtf8().constData())) throw EErroreDB(ErroreServer());
        Attendi(true);
        PGresult* r = m_pq.PQgetResult(m_conn);
        const bool pronta = r && m_pq.PQresultStatus(r) == PGRES_COPY_IN;
        if (r) m_pq.PQclear(r);
        if (!pronta) {
            while (PGresult* altro = m_pq.PQgetResult(m_conn))
                m_pq.PQclear(altro);
            throw EErroreDB(ErroreServer());
        }
    }
    void Copia(const QByteArray& righe) {
        if (!righe.isEmpty() && m_pq.PQputCopyData(m_conn, righe.constData(), int(righe.size())) != 1)
            throw EErroreDB(ErroreServer());
    }
    void FineCopia() {
        if (m_pq.PQputCopyEnd(m_conn, nullptr) != 1) throw EErroreDB(ErroreServer());
        Attendi(true);
        QString errore;
        while (PGresult* r = m_pq.PQgetResult(m_conn)) {
            if (m_pq.PQresultStatus(r) != PGRES_COMMAND_OK && errore.isEmpty()) errore = ErroreServer();
            m_pq.PQclear(r);
        }
        if (!errore.isEmpty()) throw EErroreDB(errore);
    }
    // True when the server answered the commit; false when the connection
    // ended after the commit left and before its answer: the outcome is then
    // unknown. A connection found ended before the commit could leave throws:
    // the server undoes the whole transaction without it.
    bool Commit() {
        // What came meanwhile, the end of the server's session included, is
        // read before the commit is sent: the server's last words come first,
        // the end of the connection at the next read.
        bool viva = true;
        for (int lettura = 0; viva && lettura < 3; ++lettura)
            viva = m_pq.PQconsumeInput(m_conn) == 1 && m_pq.PQstatus(m_conn) == CONNECTION_OK;
        if (!viva || !m_pq.PQsendQuery(m_conn, "commit"))
            throw EErroreDB(QStringLiteral("La connessione con il server si è interrotta prima che il "
                                           "ripristino venisse confermato: il server lo ha annullato.") +
                            CRLF + ErroreServer());
        try {
            Attendi(false, true);
        } catch (const EErroreDB&) {
            return false;
        }
        bool confermato = false;
        while (PGresult* r = m_pq.PQgetResult(m_conn)) {
            confermato = m_pq.PQresultStatus(r) == PGRES_COMMAND_OK;
            m_pq.PQclear(r);
        }
        if (!confermato && m_pq.PQstatus(m_conn) == CONNECTION_OK)
            throw EErroreDB(QStringLiteral("Il server non ha confermato il ripristino.") + CRLF +
                            ErroreServer());
        return confermato;
    }
    void Avanza() {
        if (m_tempo.elapsed() > TempoMassimoProcessoBackupMs)
            throw EErroreDB(QStringLiteral("Ripristino: tempo massimo superato"));
        BackupComune::Avanza(m_cb, m_testo, ++m_passo, -1);
    }

private:
    QString ErroreServer() const {
        return QStringLiteral("Dettaglio del server: ") +
               QString::fromUtf8(m_conn ? m_pq.PQerrorMessage(m_conn) : "").trimmed();
    }
    // Until the server has answered, in steps of a tenth of a second. A
    // server that stopped answering (the lease's looks at it unanswered, and
    // this wait as long) is told to the user as by every statement: "Riprova"
    // waits on, "Annulla" ends the wait as a lost connection would. The
    // watch of a silent server is not given this connection: cut by it, the
    // restore could not wait on. conferma: the commit has left.
    void Attendi(bool avanza, bool conferma = false) {
        const int presa = m_pq.PQsocket(m_conn);
        const qint64 soglia = std::chrono::milliseconds(AttesaServer::SOGLIA_SERVER_MUTO).count();
        QElapsedTimer attesa;
        attesa.start();
        for (;;) {
            if (!m_pq.PQconsumeInput(m_conn)) throw EErroreDB(ErroreServer());
            if (!m_pq.PQisBusy(m_conn)) return;
            if (AttesaServer::ServerMuto() && attesa.elapsed() >= soglia) {
                if (!AttendereServer(conferma, AttesaServer::SecondiServerMuto())) {
                    InterrompiSocket(presa);
                    throw EErroreDB(QStringLiteral("Il server non risponde: si è rinunciato al ripristino."));
                }
                attesa.restart();
            }
            pollfd p{presa, POLLIN, 0};
            ::poll(&p, 1, 100);
            if (avanza) Avanza();
        }
    }
    // Whether the user waits on for a server that stopped answering.
    static bool AttendereServer(bool conferma, int secondi) {
        const QStringList righe{
            QStringLiteral("Il server non risponde da %1 secondi.").arg(secondi), QString(),
            conferma
                ? QStringLiteral("La rete o il server sono fermi mentre il ripristino viene confermato.")
                : QStringLiteral("La rete o il server sono fermi: il ripristino non è ancora confermato e "
                                 "il database è ancora com'era."),
            conferma
                ? QStringLiteral("Riprova: attende la risposta del server. Annulla: non attende; non sarà "
                                 "possibile sapere se il database è stato sostituito con il backup.")
                : QStringLiteral("Riprova: attende la risposta del server. Annulla: rinuncia al "
                                 "ripristino; il database resta com'era.")};
        return ViewQueryMessaggioRigheCaption(righe, QString(), tmAttenzione, {tbSi, tbNo}, tbSi,
                                              {QStringLiteral("Riprova"), QStringLiteral("Annulla")}) ==
               mrYes;
    }

    const Libpq::TFunzioni& m_pq;
    TProgressCallBack m_cb;
    QString m_testo;
    PGconn* m_conn = nullptr;
    QElapsedTimer m_tempo;
    int m_passo = 0;
};

// The rows of the archive's tables, from pg_restore's text (read as it
// comes, never whole in memory), into the tables the restore has made: for
// each table its data block, whose columns must be the table's, one after
// the other, through the program's own COPY statement with the program's
// column list. Nothing else of the text is read: what is outside a data
// block is never sent. nome: the file as the messages name it.
void CaricaRighe(TConnessioneRipristino& db, const QString& file, const QString& nome, const QString& schema,
                 const QHash<QString, TListaCampiDef>& tabelle) {
    const QString rifiuto =
        QStringLiteral("Il file ") + nome +
        QStringLiteral(" non è un backup di un database di questo programma: i dati della "
                       "tabella %1 non hanno le colonne previste.");
    const QRegularExpression intestazione(QStringLiteral("^COPY ") + QRegularExpression::escape(schema) +
                                          QStringLiteral(R"(\.(\S+) \(([a-z0-9_, ]*)\) FROM stdin;$)"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    p.setProcessEnvironment(env);
#ifdef Q_OS_LINUX
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    p.start(ProgrammaPostgres(QStringLiteral("pg_restore")),
            {QStringLiteral("--data-only"), QStringLiteral("--schema=") + schema, QStringLiteral("--file=-"),
             file});
    if (!p.waitForStarted(30000))
        throw EErroreDB(QStringLiteral("Impossibile avviare pg_restore") + CRLF + p.errorString());
    QSet<QString> caricate;
    QString inCopia; // the table whose rows come now
    QByteArray resto, blocco;
    const auto leggi = [&](bool fine) {
        resto += p.readAllStandardOutput();
        p.readAllStandardError();
        qsizetype inizio = 0;
        for (;;) {
            const qsizetype a_capo = resto.indexOf('\n', inizio);
            if (a_capo < 0) break;
            const QByteArrayView riga(resto.constData() + inizio, a_capo - inizio);
            if (!inCopia.isEmpty()) {
                if (riga == "\\.") {
                    db.Copia(blocco);
                    blocco.clear();
                    db.FineCopia();
                    inCopia.clear();
                } else {
                    blocco.append(riga).append('\n');
                    if (blocco.size() >= (1 << 18)) {
                        db.Copia(blocco);
                        blocco.clear();
                    }
                }
            } else if (riga.startsWith("COPY ")) {
                const auto m = intestazione.match(QString::fromUtf8(riga));
                const QString tabella = m.captured(1);
                QStringList attese;
                for (const TCampoDef& c : tabelle.value(tabella))
                    attese << c.Nome;
                if (!m.hasMatch() || !tabelle.contains(tabella) || caricate.contains(tabella) ||
                    m.captured(2).split(QStringLiteral(", ")) != attese)
                    throw EErroreDB(rifiuto.arg(m.hasMatch() ? tabella : QStringLiteral("?")));
                caricate.insert(tabella);
                db.IniziaCopia(QStringLiteral("copy ") + schema + u'.' + tabella + QStringLiteral(" (") +
                               attese.join(QStringLiteral(", ")) + QStringLiteral(") from stdin"));
                inCopia = tabella;
            }
            inizio = a_capo + 1;
        }
        resto.remove(0, inizio);
        if (fine && (!inCopia.isEmpty() || !resto.isEmpty())) throw EErroreDB(Danneggiato(nome));
    };
    try {
        while (p.state() != QProcess::NotRunning && !p.waitForFinished(100)) {
            leggi(false);
            db.Avanza();
        }
        leggi(true);
    } catch (...) {
        p.kill();
        p.waitForFinished(10000);
        throw;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) throw EErroreDB(Danneggiato(nome));
}
} // namespace

void BackupPostgres(const QString& nomeDatabase, const QString& file, bool verifica,
                    const TProgressCallBack& cb) {
    const QString schema = SchemaDatabase(nomeDatabase);
    if (!UniDB->EsisteDatabase(nomeDatabase))
        throw EErroreDB(QStringLiteral("Database non trovato: ") + nomeDatabase);
    const QString parziale = file + QStringLiteral(".parziale");
    // The archive holds every return of the office: created here, its
    // owner's only from its first byte, never through a file or a link that
    // appeared at its name meanwhile; pg_dump writes to it as its output.
    int fd = CreaFileDiLavoro(parziale);
    try {
        // Without comments: the schema's holds the start-up's mark, and an
        // archive of this program holds the schema's tables and nothing else.
        QStringList a{QStringLiteral("--format=custom"), QStringLiteral("--schema=") + schema,
                      QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                      QStringLiteral("--no-comments")};
        a << ArgomentiConnessione() << QStringLiteral("--dbname=") + UniDB->Parametri().Istanza;
        EseguiProgramma(QStringLiteral("pg_dump"), a, cb,
                        QStringLiteral("Backup database: ") + nomeDatabase + QStringLiteral(" in corso..."),
                        {}, fd);
        const bool scritto = ::fsync(fd) == 0;
        ::close(fd);
        fd = -1;
        if (!scritto)
            throw EInOutError(QStringLiteral("Impossibile scrivere il file: ") + parziale + CRLF +
                              QString::fromLocal8Bit(std::strerror(errno)));
        if (verifica) TabelleArchivio(parziale, file, schema, cb);
        Pubblica(parziale, file);
    } catch (...) {
        if (fd >= 0) ::close(fd);
        QFile::remove(parziale);
        throw;
    }
}

void RestorePostgres(const QString& nomeDatabase, const QString& file, const TProgressCallBack& cb) {
    const QString schema = SchemaDatabase(nomeDatabase);
    PulisciCartelleRipristino();
    Avanza(cb, QStringLiteral("Verifica file di backup in corso..."), 0, 0);
    ControllaImpronta(file);
    int indici = 0;
    const QStringList tabelle = TabelleArchivio(file, file, schema, cb, &indici);
    const TStrutturaBackup struttura = StrutturaArchivio(file, file, schema, tabelle, indici, cb);
    ControllaDatabaseProgramma(struttura.Campi,
                               struttura.Campi.contains(TBL_APP_VERSION)
                                   ? VersioniArchivio(file, file, schema, cb)
                                   : QList<TVersioneBackup>(),
                               file);
    // The tables as the program makes them: its types and defaults for the
    // kinds it knows, the archive's type, among a fixed few, for the others.
    // These are the session's own statements, waited on by the window: a
    // server that stops answering here is asked about as for any other, and
    // giving up ends the restore before anything of it was sent.
    {
        TListaCampiDef noti;
        for (auto t = struttura.Campi.constBegin(); t != struttura.Campi.constEnd(); ++t)
            for (const TCampoDef& c : *t)
                if (c.Tipo != tcUnknown) noti.push_back(c);
        try {
            UniDB->EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&noti] {
                TEsecutoreUniDB ex;
                UniDB->Dialetto().PreparaColonne(ex, noti);
            });
        } catch (const EErroreDB& e) {
            if (!e.Comunicata) throw;
            throw EErroreDB(
                QStringLiteral("Collegamento con il server interrotto: si è rinunciato al ripristino."));
        }
    }
    const QStringList creazioni = IstruzioniTabelle(UniDB->Dialetto(), schema + u'.', struttura);
    const QStringList creazioniIndici = IstruzioniIndici(schema + u'.', struttura);

    // The current schema steps aside under another name (no table of it is
    // locked: the other workstations keep writing in it until the commit),
    // the new one is made and filled, then the old one is dropped, all in one
    // transaction.
    const QString vecchio = schema + QStringLiteral("_iva_precedente");
    if (PrimaDellaConnessioneRipristino) PrimaDellaConnessioneRipristino();
    TConnessioneRipristino db(cb, QStringLiteral("Ripristino del database: ") + nomeDatabase +
                                      QStringLiteral(" in corso..."));
    db.Esegui(
        QStringLiteral("begin; set local lock_timeout = 0; set local statement_timeout = 0; "
                       "drop schema if exists %2 cascade; "
                       "do $iva$ begin if exists (select 1 from pg_catalog.pg_namespace where nspname = "
                       "'%1') then execute 'alter schema %1 rename to %2'; end if; end $iva$; "
                       "create schema %1")
            .arg(schema, vecchio));
    if (!creazioni.isEmpty()) db.Esegui(creazioni.join(QStringLiteral("; ")));
    CaricaRighe(db, file, file, schema, struttura.Campi);
    if (!creazioniIndici.isEmpty()) db.Esegui(creazioniIndici.join(QStringLiteral("; ")));
    // The old tables are dropped when no other workstation uses them: the
    // wait is given up at each step, locks released, so that the window (and
    // what it calls) never waits on this transaction.
    Avanza(cb, QStringLiteral("Sostituzione database: ") + nomeDatabase + QStringLiteral(" in corso..."), 0,
           -1);
    for (;;) {
        QString codice;
        db.Esegui(
            QStringLiteral("savepoint iva_vecchio; set local lock_timeout = 500; drop schema if exists ") +
                vecchio + QStringLiteral(" cascade"),
            false, &codice);
        if (codice.isEmpty()) break;
        db.Esegui(QStringLiteral("rollback to savepoint iva_vecchio"), false);
        db.Avanza();
    }
    if (PrimaDellaConfermaRipristino) PrimaDellaConfermaRipristino();
    if (!db.Commit())
        throw ERipristinoIncerto(
            QStringLiteral(
                "La connessione con il server si è interrotta mentre il ripristino del database ") +
            nomeDatabase +
            QStringLiteral(" veniva confermato: non è possibile sapere se il database è stato sostituito "
                           "con il backup ") +
            file + QStringLiteral(" oppure è rimasto com'era.") + CRLF +
            QStringLiteral("Rientrare nel programma e controllare i dati del database prima di ripetere il "
                           "ripristino."));
}
