#include "database/LibDBBackupPostgreSQL.h"

#include "database/LibDB.h"
#include "database/LibDBAccessoDiretto.h"
#include "database/LibDBBackupComune.h"
#include "framework/LibEccezioni.h"

#include <QCollator>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QUuid>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <csignal>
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
// program dies with this process. Its standard output, when asked.
QByteArray EseguiProgramma(const QString& nome, const QStringList& argomenti, const TProgressCallBack& cb,
                           const QString& testo) {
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
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw EErroreDB(nome + QStringLiteral(" non riuscito (codice %1)").arg(p.exitCode()) + CRLF +
                        QString::fromUtf8(errori).trimmed());
    return uscita;
}

// The tables an archive holds; throws when the archive cannot be read or is
// not the archive of the schema.
QStringList TabelleArchivio(const QString& file, const QString& schema, const TProgressCallBack& cb) {
    const QByteArray lista = EseguiProgramma(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file},
                                             cb, QStringLiteral("Verifica backup in corso..."));
    bool schemaTrovato = false;
    QStringList tabelle;
    for (const QByteArray& riga : lista.split('\n')) {
        if (riga.startsWith(';')) continue;
        const QList<QByteArray> parti = riga.simplified().split(' ');
        // "<id>; <oid> <oid> <KIND> <schema> <name> <owner>"
        const qsizetype k = parti.indexOf("SCHEMA");
        if (k >= 0 && parti.value(k + 1) == "-" && parti.value(k + 2) == schema.toUtf8())
            schemaTrovato = true;
        if (parti.size() >= 6 && parti.value(3) == "TABLE" && parti.value(4) == schema.toUtf8())
            tabelle << QString::fromUtf8(parti.value(5));
    }
    if (!schemaTrovato)
        throw EErroreDB(QStringLiteral("Il file non è un backup del database ") + schema +
                        QStringLiteral(": ") + file);
    return tabelle;
}

// The (key1, build) rows of the version table a backup holds, read from the
// archive's copy data without restoring anything.
QList<QPair<QString, QString>> VersioniArchivio(const QString& file, const QString& schema,
                                                const TProgressCallBack& cb) {
    const QByteArray dati =
        EseguiProgramma(QStringLiteral("pg_restore"),
                        {QStringLiteral("--data-only"), QStringLiteral("--schema=") + schema,
                         QStringLiteral("--table=tbl_app_version"), QStringLiteral("--file=-"), file},
                        cb, QStringLiteral("Verifica backup in corso..."));
    QList<QPair<QString, QString>> righe;
    qsizetype colKey = -1, colBuild = -1;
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
            colBuild = colonne.indexOf("build");
            inCopia = true;
            continue;
        }
        if (riga == "\\.") break;
        const QList<QByteArray> campi = riga.split('\t');
        if (colKey >= 0 && colBuild >= 0 && campi.size() > qMax(colKey, colBuild))
            righe.append({QString::fromUtf8(campi[colKey]), QString::fromUtf8(campi[colBuild])});
    }
    return righe;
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
        QStringList a{QStringLiteral("--format=custom"), QStringLiteral("--schema=") + schema,
                      QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                      QStringLiteral("--file=") + parziale};
        a << ArgomentiConnessione() << QStringLiteral("--dbname=") + UniDB->Parametri().Istanza;
        EseguiProgramma(QStringLiteral("pg_dump"), a, cb,
                        QStringLiteral("Backup database: ") + nomeDatabase + QStringLiteral(" in corso..."));
        if (verifica) TabelleArchivio(parziale, schema, cb);
        Pubblica(parziale, file);
    } catch (...) {
        QFile::remove(parziale);
        throw;
    }
}

void RestorePostgres(const QString& nomeDatabase, const QString& file, const TProgressCallBack& cb) {
    const QString schema = SchemaDatabase(nomeDatabase);
    Avanza(cb, QStringLiteral("Verifica file di backup in corso..."), 0, 0);
    ControllaImpronta(file);
    const QStringList tabelle = TabelleArchivio(file, schema, cb);
    const bool tabellaVersioni = tabelle.contains(QStringLiteral("tbl_app_version"), Qt::CaseInsensitive);
    ControllaDatabaseProgramma(
        tabellaVersioni,
        tabellaVersioni ? VersioniArchivio(file, schema, cb) : QList<QPair<QString, QString>>(), file);
    const QString cartella = QDir::temp().filePath(QStringLiteral("iva_ripristino_") +
                                                   QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkpath(cartella))
        throw EFCreateError(QStringLiteral("Impossibile creare la cartella: ") + cartella);
    try {
        const QString script = QDir(cartella).filePath(QStringLiteral("ripristino.sql"));
        EseguiProgramma(QStringLiteral("pg_restore"),
                        {QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                         QStringLiteral("--file=") + script, file},
                        cb,
                        QStringLiteral("Restore database: ") + nomeDatabase + QStringLiteral(" in corso..."));
        // Before: the current schema steps aside under another name (nothing
        // is dropped). After: the new schema is verified, then the old one
        // dropped. psql runs the three in one transaction: any failure, or
        // the end of this process, leaves the current database as it was.
        const QString vecchio = schema + QStringLiteral("_iva_precedente");
        Scrivi(QDir(cartella).filePath(QStringLiteral("prima.sql")),
               QStringLiteral("set lock_timeout = 0;\n"
                              "drop schema if exists %2 cascade;\n"
                              "do $iva$ begin\n"
                              "  if exists (select 1 from pg_namespace where nspname = '%1') then\n"
                              "    execute 'alter schema %1 rename to %2';\n"
                              "  end if;\n"
                              "end $iva$;\n")
                   .arg(schema, vecchio));
        QStringList elenco;
        for (const QString& t : tabelle)
            elenco << TDialettoDB::Letterale(t);
        Scrivi(QDir(cartella).filePath(QStringLiteral("dopo.sql")),
               QStringLiteral("do $iva$ begin\n"
                              "  if not exists (select 1 from pg_namespace where nspname = '%1') then\n"
                              "    raise exception 'schema %1 non ripristinato';\n"
                              "  end if;\n"
                              "  if (select count(*) from pg_tables where schemaname = '%1' and tablename in "
                              "(%3)) <> %4 then\n"
                              "    raise exception 'tabelle del database %1 non ripristinate';\n"
                              "  end if;\n"
                              "end $iva$;\n"
                              "drop schema if exists %2 cascade;\n")
                   .arg(schema, vecchio, elenco.isEmpty() ? QStringLiteral("''") : elenco.join(u','))
                   .arg(tabelle.size()));
        QStringList a{QStringLiteral("--no-psqlrc"), QStringLiteral("--quiet"),
                      QStringLiteral("--set=ON_ERROR_STOP=1"), QStringLiteral("--single-transaction")};
        a << ArgomentiConnessione() << QStringLiteral("--dbname=") + UniDB->Parametri().Istanza
          << QStringLiteral("--file=") + QDir(cartella).filePath(QStringLiteral("prima.sql"))
          << QStringLiteral("--file=") + script
          << QStringLiteral("--file=") + QDir(cartella).filePath(QStringLiteral("dopo.sql"));
        EseguiProgramma(QStringLiteral("psql"), a, cb,
                        QStringLiteral("Sostituzione database: ") + nomeDatabase +
                            QStringLiteral(" in corso..."));
        QDir(cartella).removeRecursively();
    } catch (...) {
        QDir(cartella).removeRecursively();
        throw;
    }
}
