#include "database/LibDBBackupComune.h"

#include "database/LibDBSistema.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBTipi.h"
#include "database/LibVersioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibPrgConf.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace BackupComune {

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
    QByteArray blocco(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(blocco.data(), blocco.size());
        if (n < 0)
            throw EInOutError(QStringLiteral("Impossibile leggere il file: ") + file + CRLF +
                              f.errorString());
        if (n == 0) break;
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
    const QByteArray attesa = f.readLine().trimmed().split(' ').value(0).toLower();
    if (attesa != Sha256(file))
        throw EInOutError(QStringLiteral("Il file di backup è danneggiato o incompleto: ") + file);
}

void ControllaDatabaseProgramma(const QHash<QString, TListaCampiDef>& tabelle,
                                const QList<TVersioneBackup>& versioni, const QString& file) {
    const QString estraneo = QStringLiteral("Il file ") + file +
                             QStringLiteral(" non è un backup di un database di questo programma:") + CRLF;
    for (const TTabellaSistemaDati& t : TabelleSistemaDatabaseDati()) {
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
    for (const TVersioneBackup& v : versioni)
        if (v.Sigla.compare(a.Sigla, Qt::CaseInsensitive) == 0 &&
            v.Anno.compare(AnnoVersioneApplicazione(), Qt::CaseInsensitive) == 0 &&
            ConfrontaBuild(a.Build, v.Build) == 0)
            throw EErroreDB(QStringLiteral("Il backup ") + file +
                            QStringLiteral(" è stato creato da una versione più recente del programma (") +
                            v.Build + QStringLiteral("): aggiornare il programma prima del ripristino."));
}

void Pubblica(const QString& parziale, const QString& file) {
    // A backup holds every return of the office: its owner's only.
    const QFileDevice::Permissions soloProprietario = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile::setPermissions(parziale, soloProprietario);
    const QByteArray impronta = Sha256(parziale);
    // Created afresh, never through a file or link already at its name.
    TFileIntero sha(FileSha(file), 0600);
    const QByteArray riga = impronta + "  " + QFileInfo(file).fileName().toUtf8() + "\n";
    if (!sha.Apri() || sha.File().write(riga) != riga.size())
        throw EFCreateError(QStringLiteral("Impossibile creare il file: ") + FileSha(file) + CRLF +
                            sha.Errore());
    QString errore;
    if (!RinominaSuFinale(parziale, file, &errore)) throw EInOutError(errore);
    if (!sha.Consolida()) throw EInOutError(sha.Errore());
}

} // namespace BackupComune
