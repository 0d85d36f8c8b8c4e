/*
 * Supplies the steps a backup or restore runs around the engine's own work. When a backup is made,
 * CreaFileDiLavoro creates the empty work file, the engine fills it, and Pubblica hashes it and
 * gives it its final name. When one is restored, ControllaImpronta compares the hash,
 * ControllaDatabaseProgramma judges the tables and versions read from the backup, and
 * IstruzioniTabelle and IstruzioniIndici turn that structure into SQL text, which the caller
 * executes. Nothing is kept between calls, so the order rests with the caller.
 */
#include "database/LibDBBackupComune.h"

#include "database/LibDBDialetto.h"
#include "database/LibDBSistema.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTipi.h"
#include "database/LibVersioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibPrgConf.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace BackupComune {

// An empty callback is accepted and the work simply goes on. A stop travels as an exception so
// that the callers' catch blocks can end a running client program and remove a partial file.
void Avanza(const TProgressCallBack& cb, const QString& testo, int posizione, int massimo) {
    if (cb && cb(testo, posizione, massimo) == -1) throw EAbort(QStringLiteral("Operazione interrotta"));
}

QString FileSha(const QString& file) {
    return file + QStringLiteral(".sha256");
}

QByteArray Sha256(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Impossibile leggere il file: ") + file + CRLF + f.errorString());
    QCryptographicHash impronta(QCryptographicHash::Sha256);
    // One buffer of 1,048,576 bytes serves every read, so memory use does not grow with the size
    // of the backup.
    QByteArray blocco(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(blocco.data(), blocco.size());
        if (n < 0)
            throw EInOutError(QStringLiteral("Impossibile leggere il file: ") + file + CRLF +
                              f.errorString());
        if (n == 0) break;
        // Only the n bytes just read are hashed: after a short read the rest of the buffer still
        // holds bytes of the block before.
        impronta.addData(QByteArrayView(blocco.constData(), n));
    }
    return impronta.result().toHex();
}

void ControllaImpronta(const QString& file) {
    if (!QFileInfo::exists(file)) throw EInOutError(QStringLiteral("File di backup non trovato: ") + file);
    QFile f(FileSha(file));
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Impossibile leggere il file: ") + f.fileName());
    // The first word of the first line is the hash; the file name after it is not compared. An
    // empty hash file gives an empty word, which matches no hash, so the backup is refused.
    const QByteArray attesa = f.readLine().trimmed().split(' ').value(0).toLower();
    if (attesa != Sha256(file))
        throw EInOutError(QStringLiteral("Il file di backup è danneggiato o incompleto: ") + file);
}

void ControllaDatabaseProgramma(const QHash<QString, TListaCampiDef>& tabelle,
                                const QList<TVersioneBackup>& versioni, const QString& file) {
    const QString estraneo = QStringLiteral("Il file ") + file +
                             QStringLiteral(" non è un backup di un database di questo programma:") + CRLF;
    for (const TTabellaSistemaDati& t : TabelleSistemaDatabaseDati()) {
        // The keys of tabelle are lower case, so the program's name is lowered before the lookup.
        const auto trovata = tabelle.constFind(t.Nome.toLower());
        if (trovata == tabelle.constEnd()) {
            if (!t.Obbligatoria) continue;
            throw EErroreDB(estraneo + QStringLiteral("manca la tabella di sistema ") + t.Nome +
                            QStringLiteral("."));
        }
        if (!ListaCampiUguali(*trovata, t.Colonne))
            throw EErroreDB(estraneo + QStringLiteral("la tabella di sistema ") + t.Nome +
                            QStringLiteral(" non ha le colonne previste."));
    }
    const TPrgConfAppInfo& a = PrgConf.AppInfo;
    if (a.Build.isEmpty()) return;
    // Rows of another Sigla or Anno are passed over. A result of 0 from ConfrontaBuild, given this
    // program's build first, is what counts here as a newer backup.
    for (const TVersioneBackup& v : versioni)
        if (v.Sigla.compare(a.Sigla, Qt::CaseInsensitive) == 0 &&
            v.Anno.compare(AnnoVersioneApplicazione(), Qt::CaseInsensitive) == 0 &&
            ConfrontaBuild(a.Build, v.Build) == 0)
            throw EErroreDB(QStringLiteral("Il backup ") + file +
                            QStringLiteral(" è stato creato da una versione più recente del programma (") +
                            v.Build + QStringLiteral("): aggiornare il programma prima del ripristino."));
}

bool NomeProprio(const QString& nome) {
    // One leading character plus up to 62 more makes 63, PostgreSQL's usual limit for an
    // identifier. Capitals, spaces, dots and quotes do not match, which matters because the
    // statements below write names without quoting them.
    static const QRegularExpression re(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    return re.match(nome).hasMatch();
}

bool IndiciSulleProprieColonne(const TStrutturaBackup& s) {
    for (const TIndiceBackup& i : s.Indici) {
        if (!s.Campi.contains(i.Tabella) || i.Colonne.isEmpty()) return false;
        for (const QString& c : i.Colonne)
            if (!EsisteCampo(s.Campi.value(i.Tabella), {c})) return false;
    }
    return true;
}

QStringList IstruzioniTabelle(const TDialettoDB& dialetto, const QString& prefisso,
                              const TStrutturaBackup& s) {
    QStringList creazioni;
    for (auto t = s.Campi.constBegin(); t != s.Campi.constEnd(); ++t) {
        TListaCampiDef propri;
        for (const TCampoDef& c : *t)
            if (c.Tipo != tcUnknown) propri.push_back(c);
        const QStringList definizioniNote = dialetto.DefinizioniColonne(propri);
        const QStringList tipi = s.Tipi.value(t.key());
        QStringList definizioni;
        // n counts only the known columns, while i counts them all. With columns known, tcUnknown,
        // known, definizioniNote has two entries: i=0 takes entry 0, i=1 takes tipi[1], i=2 takes
        // entry 1. Tipi must therefore hold one entry for every column, known ones included.
        qsizetype n = 0;
        for (size_t i = 0; i < t->size(); ++i)
            definizioni << ((*t)[i].Tipo != tcUnknown
                                ? definizioniNote.value(n++)
                                : ((*t)[i].Nome + u' ' + tipi.value(qsizetype(i))).trimmed());
        creazioni << QStringLiteral("create table ") + prefisso + t.key() + QStringLiteral(" (") +
                         definizioni.join(QStringLiteral(", ")) + u')';
    }
    return creazioni;
}

QStringList IstruzioniIndici(const QString& prefisso, const TStrutturaBackup& s) {
    QStringList creazioni;
    // A unique index ix on columns a and b of t, with method btree and prefix "s.", becomes
    // "create unique index ix on s.t using btree (a, b)". The prefix goes before the table only.
    for (const TIndiceBackup& i : s.Indici)
        creazioni << QStringLiteral("create ") + (i.Unico ? QStringLiteral("unique ") : QString()) +
                         QStringLiteral("index ") + i.Nome + QStringLiteral(" on ") + prefisso + i.Tabella +
                         (i.Metodo.isEmpty() ? QString() : QStringLiteral(" using ") + i.Metodo) +
                         QStringLiteral(" (") + i.Colonne.join(QStringLiteral(", ")) + u')';
    return creazioni;
}

int CreaFileDiLavoro(const QString& nome) {
#ifdef Q_OS_UNIX
    const QByteArray locale = QFile::encodeName(nome);
    int fd = -1;
    int errore = 0;
    // Whatever appears at the name between the removal and the creation is
    // removed again; unlink never follows a link.
    for (int tentativo = 0; fd < 0 && tentativo < 3; ++tentativo) {
        ::unlink(locale.constData());
        // O_EXCL makes the call fail with EEXIST if the name is taken, even by a link. O_CLOEXEC
        // keeps child programs from inheriting the descriptor; one that must write to it receives
        // a duplicate as its standard output.
        fd = ::open(locale.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        errore = errno;
        // Only EEXIST is worth another attempt, since removing the name may cure it; other errors
        // end the loop at once.
        if (fd < 0 && errore != EEXIST) break;
    }
    if (fd >= 0) return fd;
    throw EFCreateError(
        QStringLiteral("Impossibile creare il file di lavoro ") + nome +
        (errore == EEXIST
             ? QStringLiteral(
                   ": un altro programma continua a creare un file o un collegamento con lo stesso "
                   "nome. Nessun file è stato scritto attraverso di esso.")
             : QStringLiteral(".")) +
        CRLF + QStringLiteral("Dettaglio del sistema: ") + QString::fromLocal8Bit(std::strerror(errore)));
#else
    QFile::remove(nome);
    QFile f(nome);
    if (!f.open(QIODevice::NewOnly | QIODevice::ReadWrite))
        throw EFCreateError(QStringLiteral("Impossibile creare il file di lavoro ") + nome + u'.' + CRLF +
                            QStringLiteral("Dettaglio del sistema: ") + f.errorString());
    // Here -1 does not mean failure, which throws: the file exists but is closed again on return,
    // so there is no descriptor to hand over.
    return -1;
#endif
}

void Pubblica(const QString& parziale, const QString& file) {
    // A backup holds every return of the office: its owner's only.
    const QFileDevice::Permissions soloProprietario = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile::setPermissions(parziale, soloProprietario);
    const QByteArray impronta = Sha256(parziale);
    // Created afresh, never through a file or link already at its name.
    TFileIntero sha(FileSha(file), 0600);
    // The line carries the final name, not the partial one, with two spaces between as sha256sum
    // expects.
    const QByteArray riga = impronta + "  " + QFileInfo(file).fileName().toUtf8() + "\n";
    if (!sha.Apri() || sha.File().write(riga) != riga.size())
        throw EFCreateError(QStringLiteral("Impossibile creare il file: ") + FileSha(file) + CRLF +
                            sha.Errore());
    QString errore;
    // The backup takes its name before the hash file is completed, so a failed rename throws
    // without reaching Consolida.
    if (!RinominaSuFinale(parziale, file, &errore)) throw EInOutError(errore);
    if (!sha.Consolida()) throw EInOutError(sha.Errore());
}

} // namespace BackupComune
