#include "database/LibDBBackupPostgreSQL.h"

#include "database/LibDB.h"
#include "database/LibDBAccessoDiretto.h"
#include "database/LibDBBackupComune.h"
#include "database/LibDBPostgreSQL.h"
#include "database/LibDBSistema.h"
#include "framework/LibEccezioni.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <functional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#endif

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

using namespace BackupComune;

int TempoMassimoProcessoBackupMs = 2 * 60 * 60 * 1000;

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
// it into the words the user reads.
QByteArray EseguiProgramma(const QString& nome, const QStringList& argomenti, const TProgressCallBack& cb,
                           const QString& testo,
                           const std::function<QString(const QString& errori)>& spiega = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!UniDB->Parametri().Password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), UniDB->Parametri().Password);
    env.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("IVA_backup"));
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("60"));
    p.setProcessEnvironment(env);
#ifdef Q_OS_LINUX
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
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
// longest first (a kind may begin with another).
const QList<QByteArray>& TipiAmmessi() {
    static const QList<QByteArray> tipi{"SEQUENCE OWNED BY", "FK CONSTRAINT", "SEQUENCE SET",
                                        "TABLE DATA",        "CONSTRAINT",    "SEQUENCE",
                                        "DEFAULT",           "INDEX",         "TABLE"};
    return tipi;
}

// The tables an archive holds, from its list of contents. The archive is
// replayed with the office's role: anything outside the data database's
// schema (another schema, a function, an extension, rights) would be made on
// the server, so such an archive is refused whole. Throws when the archive
// cannot be read or is not the archive of the schema. nome: the file as the
// messages name it.
QStringList TabelleArchivio(const QString& file, const QString& nome, const QString& schema,
                            const TProgressCallBack& cb) {
    const QByteArray lista = EseguiProgramma(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file},
                                             cb, QStringLiteral("Verifica backup in corso..."),
                                             [&](const QString&) { return Danneggiato(nome); });
    const QByteArray proprio = schema.toUtf8();
    bool schemaTrovato = false;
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

// The columns of the archive's tables, read from the statements that make
// them (as pg_dump writes them: one column a line), keyed by lower-case
// table name; nothing is restored.
QHash<QString, TListaCampiDef> ColonneArchivio(const QString& file, const QString& nome,
                                               const QString& schema, const TProgressCallBack& cb) {
    const QByteArray ddl = EseguiProgramma(
        QStringLiteral("pg_restore"),
        {QStringLiteral("--schema-only"), QStringLiteral("--schema=") + schema, QStringLiteral("--file=-"),
         file},
        cb, QStringLiteral("Verifica backup in corso..."), [&](const QString&) { return Danneggiato(nome); });
    static const QStringList fineTipo{QStringLiteral(" COLLATE "),   QStringLiteral(" DEFAULT "),
                                      QStringLiteral(" NOT NULL"),   QStringLiteral(" CONSTRAINT "),
                                      QStringLiteral(" GENERATED "), QStringLiteral(" NULL")};
    const QString inizio = QStringLiteral("CREATE TABLE ") + schema + u'.';
    QHash<QString, TListaCampiDef> tabelle;
    TListaCampiDef* corrente = nullptr;
    for (const QByteArray& grezza : ddl.split('\n')) {
        const QString riga = QString::fromUtf8(grezza).trimmed();
        if (!corrente) {
            if (!riga.startsWith(inizio) || !riga.endsWith(u'(')) continue;
            const QString tabella = NomeSql(riga.mid(inizio.size(), riga.size() - inizio.size() - 1));
            corrente = &tabelle[tabella.toLower()];
            continue;
        }
        if (riga.startsWith(u')')) {
            corrente = nullptr;
            continue;
        }
        if (riga.startsWith(QStringLiteral("CONSTRAINT "))) continue;
        QString def = riga.endsWith(u',') ? riga.chopped(1) : riga;
        QString colonna;
        if (def.startsWith(u'"')) {
            const qsizetype fine = def.indexOf(u'"', 1);
            colonna = NomeSql(def.left(fine + 1));
            def = def.mid(fine + 1).trimmed();
        } else {
            colonna = def.section(u' ', 0, 0);
            def = def.section(u' ', 1).trimmed();
        }
        for (const QString& f : fineTipo) {
            const qsizetype i = def.indexOf(f);
            if (i >= 0) def.truncate(i);
        }
        corrente->push_back(TDialettoPostgreSQL::CampoDaCatalogo(colonna, def.trimmed()));
    }
    return tabelle;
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

// What the server holds outside the namespaces of the list (SQL text
// literals) and outside the toast and temporary ones, in one text: the
// restore compares it before and after, so that an archive whose contents
// say one thing and make another leaves nothing behind.
QString OggettiEsterni(const QString& propri) {
    const QString fuori =
        QStringLiteral(" not in (select oid from pg_catalog.pg_namespace where nspname in (%1) or "
                       "nspname = 'pg_toast' or nspname like 'pg\\_temp\\_%' or nspname like "
                       "'pg\\_toast\\_temp\\_%')")
            .arg(propri);
    const auto conta = [&](const QString& catalogo, const QString& colonna) {
        return QStringLiteral("(select count(*) from pg_catalog.") + catalogo +
               (colonna.isEmpty() ? QString() : QStringLiteral(" where ") + colonna + fuori) +
               QStringLiteral(")::text");
    };
    return QStringList{conta(QStringLiteral("pg_namespace"), QStringLiteral("oid")),
                       conta(QStringLiteral("pg_class"), QStringLiteral("relnamespace")),
                       conta(QStringLiteral("pg_proc"), QStringLiteral("pronamespace")),
                       conta(QStringLiteral("pg_type"), QStringLiteral("typnamespace")),
                       conta(QStringLiteral("pg_collation"), QStringLiteral("collnamespace")),
                       conta(QStringLiteral("pg_operator"), QStringLiteral("oprnamespace")),
                       conta(QStringLiteral("pg_extension"), QString()),
                       conta(QStringLiteral("pg_event_trigger"), QString()),
                       conta(QStringLiteral("pg_default_acl"), QString())}
        .join(QStringLiteral(" || '|' || "));
}

// The restore's working folders of this computer's user whose process is
// gone (killed half-way): they hold the whole database in clear.
void PulisciCartelleRipristino() {
    QDir temp = QDir::temp();
    for (const QString& nome :
         temp.entryList({QStringLiteral("iva_ripristino_*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numero = false;
        const qint64 pid = nome.section(u'_', 2, 2).toLongLong(&numero);
#ifdef Q_OS_UNIX
        if (numero && pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)) continue;
#else
        if (numero && pid == QCoreApplication::applicationPid()) continue;
#endif
        QDir(temp.filePath(nome)).removeRecursively();
    }
}

void Scrivi(const QString& file, const QString& testo) {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(testo.toUtf8()) < 0)
        throw EFCreateError(QStringLiteral("Impossibile creare il file: ") + file);
}

} // namespace

void BackupPostgres(const QString& nomeDatabase, const QString& file, bool verifica,
                    const TProgressCallBack& cb) {
    const QString schema = SchemaDatabase(nomeDatabase);
    if (!UniDB->EsisteDatabase(nomeDatabase))
        throw EErroreDB(QStringLiteral("Database non trovato: ") + nomeDatabase);
    const QString parziale = file + QStringLiteral(".parziale");
    QFile::remove(parziale);
    try {
        // Without comments: the schema's holds the start-up's mark, and an
        // archive of this program holds the schema's tables and nothing else.
        QStringList a{QStringLiteral("--format=custom"), QStringLiteral("--schema=") + schema,
                      QStringLiteral("--no-owner"),      QStringLiteral("--no-privileges"),
                      QStringLiteral("--no-comments"),   QStringLiteral("--file=") + parziale};
        a << ArgomentiConnessione() << QStringLiteral("--dbname=") + UniDB->Parametri().Istanza;
        EseguiProgramma(QStringLiteral("pg_dump"), a, cb,
                        QStringLiteral("Backup database: ") + nomeDatabase + QStringLiteral(" in corso..."));
        if (verifica) TabelleArchivio(parziale, file, schema, cb);
        Pubblica(parziale, file);
    } catch (...) {
        QFile::remove(parziale);
        throw;
    }
}

void RestorePostgres(const QString& nomeDatabase, const QString& file, const TProgressCallBack& cb) {
    const QString schema = SchemaDatabase(nomeDatabase);
    PulisciCartelleRipristino();
    Avanza(cb, QStringLiteral("Verifica file di backup in corso..."), 0, 0);
    ControllaImpronta(file);
    const QStringList tabelle = TabelleArchivio(file, file, schema, cb);
    const QHash<QString, TListaCampiDef> colonne = ColonneArchivio(file, file, schema, cb);
    ControllaDatabaseProgramma(colonne,
                               colonne.contains(TBL_APP_VERSION) ? VersioniArchivio(file, file, schema, cb)
                                                                 : QList<TVersioneBackup>(),
                               file);
    // The process's number in the name: the folder of a restore that was
    // killed is told from one that runs.
    const QString cartella =
        QDir::temp().filePath(QStringLiteral("iva_ripristino_%1_").arg(QCoreApplication::applicationPid()) +
                              QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkpath(cartella))
        throw EFCreateError(QStringLiteral("Impossibile creare la cartella: ") + cartella);
    QFile::setPermissions(cartella, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    try {
        const QString script = QDir(cartella).filePath(QStringLiteral("ripristino.sql"));
        EseguiProgramma(QStringLiteral("pg_restore"),
                        {QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                         QStringLiteral("--file=") + script, file},
                        cb,
                        QStringLiteral("Restore database: ") + nomeDatabase + QStringLiteral(" in corso..."),
                        [&](const QString&) { return Danneggiato(file); });
        // Before: the current schema steps aside under another name (nothing
        // is dropped), and what the server holds outside it is counted.
        // After: the new schema is verified, nothing else has appeared, then
        // the old one is dropped. psql runs the three in one transaction: any
        // failure, or the end of this process, leaves the current database as
        // it was.
        const QString vecchio = schema + QStringLiteral("_iva_precedente");
        Scrivi(QDir(cartella).filePath(QStringLiteral("prima.sql")),
               QStringLiteral("set lock_timeout = 0;\n"
                              "drop schema if exists %2 cascade;\n"
                              "create temporary table iva_esterni on commit drop as select %3 as n;\n"
                              "do $iva$ begin\n"
                              "  if exists (select 1 from pg_namespace where nspname = '%1') then\n"
                              "    execute 'alter schema %1 rename to %2';\n"
                              "  end if;\n"
                              "end $iva$;\n")
                   .arg(schema, vecchio, OggettiEsterni(TDialettoDB::Letterale(schema))));
        QStringList elenco;
        for (const QString& t : tabelle)
            elenco << TDialettoDB::Letterale(t);
        Scrivi(QDir(cartella).filePath(QStringLiteral("dopo.sql")),
               QStringLiteral(
                   "do $iva$ begin\n"
                   "  if (select n from pg_temp.iva_esterni) <> %5 then\n"
                   "    raise exception 'IVA_OGGETTI_ESTRANEI';\n"
                   "  end if;\n"
                   "  if not exists (select 1 from pg_catalog.pg_namespace where nspname = '%1') then\n"
                   "    raise exception 'schema %1 non ripristinato';\n"
                   "  end if;\n"
                   "  if (select count(*) from pg_catalog.pg_tables where schemaname = '%1' and "
                   "tablename in (%3)) <> %4 then\n"
                   "    raise exception 'tabelle del database %1 non ripristinate';\n"
                   "  end if;\n"
                   "end $iva$;\n"
                   "drop schema if exists %2 cascade;\n")
                   .arg(schema, vecchio, elenco.isEmpty() ? QStringLiteral("''") : elenco.join(u','))
                   .arg(tabelle.size())
                   .arg(OggettiEsterni(TDialettoDB::Letterale(schema) + u',' +
                                       TDialettoDB::Letterale(vecchio))));
        QStringList a{QStringLiteral("--no-psqlrc"), QStringLiteral("--quiet"),
                      QStringLiteral("--set=ON_ERROR_STOP=1"), QStringLiteral("--single-transaction")};
        a << ArgomentiConnessione() << QStringLiteral("--dbname=") + UniDB->Parametri().Istanza
          << QStringLiteral("--file=") + QDir(cartella).filePath(QStringLiteral("prima.sql"))
          << QStringLiteral("--file=") + script
          << QStringLiteral("--file=") + QDir(cartella).filePath(QStringLiteral("dopo.sql"));
        EseguiProgramma(QStringLiteral("psql"), a, cb,
                        QStringLiteral("Sostituzione database: ") + nomeDatabase +
                            QStringLiteral(" in corso..."),
                        [&](const QString& errori) {
                            if (errori.contains(QStringLiteral("IVA_OGGETTI_ESTRANEI")))
                                return QStringLiteral("Il ripristino del file ") + file +
                                       QStringLiteral(" è stato annullato: avrebbe creato sul server "
                                                      "oggetti estranei al database ") +
                                       nomeDatabase +
                                       QStringLiteral(" (il file non è un backup di questo programma, "
                                                      "oppure altri utenti stanno modificando il server).");
                            return QStringLiteral("Il server non ha potuto ripristinare il file ") + file +
                                   QStringLiteral(".") + CRLF + QStringLiteral("Dettaglio del server: ") +
                                   errori.trimmed();
                        });
        QDir(cartella).removeRecursively();
    } catch (...) {
        QDir(cartella).removeRecursively();
        throw;
    }
}
