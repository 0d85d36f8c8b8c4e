/*
 * Finds which taxpayer codes the registered filing files carry and compares the files by code.
 * FileRegistratiConContenuto takes the rows from the register table, locates each file with
 * PercorsoFileRegistrato and fills its codes through CodiciDichiarazioniNelFile.
 * SostituzioniDelFile and FileConDichiarazione work only on the list passed in, without going back
 * to database or disk, so a list must be built again to show later changes. Its order matters:
 * rows come sorted by key2, and a higher position counts as a later file.
 */
#include "taxpayers/LibContenutoRegistro.h"

#include "database/LibDB.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr int ID_RES_REGISTRO = 496;
constexpr qint64 LUNGHEZZA_RECORD = 1900;
// The taxpayer's code in record B: from its second byte, 16 long (the
// filing engine's layout of record B).
constexpr int POSIZIONE_CODICE = 1;
constexpr int LUNGHEZZA_CODICE = 16;

// Codes read from files and the code searched for both pass through here, so the exact comparisons
// below can match.
QString Normalizzato(const QString& codice) {
    return codice.trimmed().toUpper();
}

} // namespace

QStringList CodiciDichiarazioniNelFile(const QString& percorso) {
    QFile f(percorso);
    // The size must be a whole number of records: 3800 bytes are two, 3801 are refused. Zero would
    // pass the remainder test, hence its own check.
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0 || f.size() % LUNGHEZZA_RECORD != 0) return {};
    QStringList codici;
    while (!f.atEnd()) {
        const QByteArray record = f.read(LUNGHEZZA_RECORD);
        // A short read drops the codes gathered so far, since a partial list would look complete
        // to the callers.
        if (record.size() != LUNGHEZZA_RECORD) return {};
        if (!record.startsWith('B')) continue;
        const QString codice =
            Normalizzato(QString::fromLatin1(record.mid(POSIZIONE_CODICE, LUNGHEZZA_CODICE)));
        if (!codice.isEmpty() && !codici.contains(codice)) codici << codice;
    }
    return codici;
}

QString PercorsoFileRegistrato(const QString& nomeFile) {
    // The register's name is a bare file name; anything else is not looked for.
    const QString nome = NomeFileRegistro(nomeFile);
    if (nome.isEmpty() || nome != nomeFile || nome == u"." || nome == u"..") return QString();
    for (const QString& cartella : {PrgConf.Dirs.TelematiciTemp, PrgConf.Dirs.Telematici}) {
        if (cartella.isEmpty()) continue;
        // Folder and name are joined as they stand, so the configured folders must end with a
        // separator.
        const QString percorso = cartella + nome;
        if (QFileInfo(percorso).isFile()) return percorso;
    }
    return QString();
}

std::vector<TFileRegistrato> FileRegistratiConContenuto() {
    std::vector<TFileRegistrato> files;
    const QString tabella = GetNomeTabellaRes(ID_RES_REGISTRO, 0);
    if (tabella.isEmpty() || !EsisteUniDB()) return files;
    try {
        UniDB->LeggiRighePreparate(QStringLiteral("select key2, nomefile, dtinvio, protocollo from ") +
                                       tabella + QStringLiteral(" where key1 = ? order by key2"),
                                   {PrgConf.AppInfo.Sigla}, [&](const QVariantList& r) {
                                       TFileRegistrato f;
                                       f.Progressivo = r.value(0).toInt();
                                       f.NomeFile = r.value(1).toString().trimmed();
                                       f.DataInvio = r.value(2).toString().trimmed();
                                       // A protocol alone is enough, so Inviato can be true with
                                       // DataInvio empty; FileConDichiarazione then writes
                                       // "(inviato)" without a date.
                                       f.Inviato = !f.DataInvio.isEmpty() ||
                                                   !r.value(3).toString().trimmed().isEmpty();
                                       files.push_back(std::move(f));
                                       return true;
                                   });
    } catch (...) {
        SegnalaEccezione(QStringLiteral("FileRegistratiConContenuto"));
        return {};
    }
    // A file not found keeps its place in the list but has no codes, so the searches by code pass
    // over it.
    for (TFileRegistrato& f : files) {
        const QString percorso = PercorsoFileRegistrato(f.NomeFile);
        f.Trovato = !percorso.isEmpty();
        if (f.Trovato) f.Codici = CodiciDichiarazioniNelFile(percorso);
    }
    return files;
}

QStringList SostituzioniDelFile(const std::vector<TFileRegistrato>& files, size_t indice) {
    QStringList sostituzioni;
    if (indice >= files.size() || files[indice].Inviato) return sostituzioni;
    // With files A {X, Y}, B {X} and C {X, Y}, index 0 gives "B (X)", "C (X)", "C (Y)". Later
    // files count whether sent or not.
    for (const QString& codice : files[indice].Codici)
        for (size_t j = indice + 1; j < files.size(); ++j)
            if (files[j].Codici.contains(codice))
                sostituzioni << files[j].NomeFile + QStringLiteral(" (") + codice + u')';
    // Repeats arise when several later rows carry the same file name and code.
    sostituzioni.removeDuplicates();
    return sostituzioni;
}

QStringList FileConDichiarazione(const std::vector<TFileRegistrato>& files, const QString& codice,
                                 const QString& escluso, bool soloNonInviati) {
    QStringList trovati;
    const QString cercato = Normalizzato(codice);
    if (cercato.isEmpty()) return trovati;
    const QString fuori = NomeFileRegistro(escluso);
    for (const TFileRegistrato& f : files) {
        if (!f.Codici.contains(cercato) ||
            (!fuori.isEmpty() && f.NomeFile.compare(fuori, Qt::CaseInsensitive) == 0))
            continue;
        if (soloNonInviati && f.Inviato) continue;
        trovati << f.NomeFile + (f.Inviato ? (f.DataInvio.isEmpty()
                                                  ? QStringLiteral(" (inviato)")
                                                  : QStringLiteral(" (inviato il ") + f.DataInvio + u')')
                                           : QStringLiteral(" (non ancora inviato)"));
    }
    return trovati;
}
