// The start-up run over the accounting product's exchange folder: each file
// is claimed by renaming it (one rename succeeds, whatever the number of
// workstations starting together), imported, and deleted only once it is
// stored; a file that could not be imported is moved aside with a log line.

#include "imports/KRipresaTelematico.h"

#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUtils.h"
#include "taxpayers/LibAttesaCondivisa.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A claim older than this belongs to a workstation that stopped halfway
// (the import of one file takes well under a second): it is taken again.
constexpr qint64 SECONDI_RIVENDICAZIONE_ABBANDONATA = 600;

// A rename that either happens whole or not at all: no copy in its place.
bool Rinomina(const QString& da, const QString& a) {
    return std::rename(QFile::encodeName(da).constData(), QFile::encodeName(a).constData()) == 0;
}

QString SoloAlfanumerico(const QString& s) {
    QString r;
    for (const QChar c : s)
        r += (c.isLetterOrNumber() && c.unicode() < 128) ? c : QChar(u'_');
    return r;
}

// ".<computer>-<process>.in-corso": who holds the claim.
QString MarcaRivendicazione() {
    return u'.' + SoloAlfanumerico(PrgConf.AppInfo.NomeComputer) + u'-' +
           QString::number(QCoreApplication::applicationPid()) + SUFFISSO_TELEMATICO_IN_CORSO;
}

// The file's name before it was claimed.
QString NomeOriginale(const QString& nome) {
    if (!nome.endsWith(SUFFISSO_TELEMATICO_IN_CORSO)) return nome;
    const QString senza = nome.left(nome.size() - SUFFISSO_TELEMATICO_IN_CORSO.size());
    const qsizetype punto = senza.lastIndexOf(u'.');
    return punto < 0 ? senza : senza.left(punto);
}

// Why nothing of a file was stored, as its import tells it.
QString MotivoNonImportato(const TEsitoRipresa& esito) {
    if (!esito.Motivo.isEmpty()) return esito.Motivo;
    if (!esito.Verificate.isEmpty())
        return QStringLiteral("dichiarazioni verificate, lasciate come erano: ") +
               esito.Verificate.join(QStringLiteral(", "));
    if (!esito.Doppie.isEmpty())
        return QStringLiteral("contribuenti presenti più volte nel file: ") +
               esito.Doppie.join(QStringLiteral(", "));
    return QStringLiteral("il file non contiene dati importabili");
}

QString MessaggioEccezioneCorrente() {
    try {
        throw;
    } catch (const Exception& e) {
        return e.Messaggio();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("errore non identificato");
    }
}

class TRipresaCartella {
public:
    explicit TRipresaCartella(const QDir& cartella) : m_cartella(cartella) {}

    // The files to import: the program's own, and claims left behind.
    QStringList Elenco() const {
        const QString sigla = PrgConf.AppInfo.Sigla;
        // Links, FIFOs and devices too, so that they are refused and moved
        // aside with their reason rather than passed over at every start.
        QStringList nomi =
            m_cartella.entryList({QStringLiteral("*.") + sigla}, QDir::Files | QDir::System, QDir::Name);
        const QDateTime limite = QDateTime::currentDateTime().addSecs(-SECONDI_RIVENDICAZIONE_ABBANDONATA);
        const QFileInfoList rivendicati = m_cartella.entryInfoList(
            {QStringLiteral("*.") + sigla + QStringLiteral(".*") + SUFFISSO_TELEMATICO_IN_CORSO}, QDir::Files,
            QDir::Name);
        for (const QFileInfo& fi : rivendicati)
            if (fi.lastModified() < limite) nomi << fi.fileName();
        return nomi;
    }

    void Importa(const QString& nome) {
        const QString originale = NomeOriginale(nome);
        const QString percorso = Rivendica(nome, originale);
        // Another workstation took it first.
        if (percorso.isEmpty()) return;
        try {
            QCoreApplication::processEvents();
            // Each return of the file is checked against the archive: a
            // verified one is left out, whatever the file is called.
            TEsitoRipresa esito;
            if (!RipresaDaVelmarino(percorso, PrgConf.AppInfo.Sigla, QString(), &esito)) {
                // The returns refused are why nothing of it was stored.
                Avvisi += esito.Righe(originale);
                Scarta(percorso, originale, MotivoNonImportato(esito));
                return;
            }
            for (const QString& v : std::as_const(esito.Verificate))
                Registra(originale, QStringLiteral("dichiarazione di ") + v +
                                        QStringLiteral(" non importata, perché verificata; le altre del file "
                                                       "sono state importate"));
            if (!QFile::remove(percorso)) Rinomina(percorso, m_cartella.filePath(originale));
            Importati << originale;
            (esito.Avvisi() ? Avvisi : Resoconto) += esito.Righe(originale);
        } catch (...) {
            // The reason names the file as the user put it there, not the
            // name it was claimed under.
            QString motivo = MessaggioEccezioneCorrente();
            motivo.replace(percorso, QDir::toNativeSeparators(m_cartella.filePath(originale)))
                .replace(QFileInfo(percorso).fileName(), originale);
            SegnalaEccezione(QStringLiteral("ImportazioneFromContabilita -> ") +
                             m_cartella.filePath(originale));
            Scarta(percorso, originale, motivo);
        }
    }

    QStringList Scartati;
    QStringList Importati;
    // What the files stored whole gave, and the files of which something
    // was refused or left out, each file's lines together.
    QStringList Resoconto;
    QStringList Avvisi;

private:
    // The claimed path; empty when the file is no longer there to claim.
    QString Rivendica(const QString& nome, const QString& originale) const {
        const QString destinazione = m_cartella.filePath(originale + MarcaRivendicazione());
        if (!Rinomina(m_cartella.filePath(nome), destinazione)) return QString();
        // The claim's age counts from now, not from when the file was written;
        // the time is set on the entry itself, never through a link nor by
        // opening a FIFO or a device.
        const QByteArray nome8 = QFile::encodeName(destinazione);
        const struct timespec adesso[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        ::utimensat(AT_FDCWD, nome8.constData(), adesso, AT_SYMLINK_NOFOLLOW);
        return destinazione;
    }

    void Scarta(const QString& percorso, const QString& originale, const QString& motivo) {
        const QString riga = originale + QStringLiteral(": ") + motivo.simplified();
        if (!m_cartella.mkpath(CARTELLA_TELEMATICI_NON_IMPORTATI)) {
            Scartati << riga + QStringLiteral(" (il file non è stato spostato)");
            return;
        }
        const QDir parte(m_cartella.filePath(CARTELLA_TELEMATICI_NON_IMPORTATI));
        const QFileInfo fi(originale);
        QString destinazione = parte.filePath(originale);
        for (int n = 1; QFileInfo::exists(destinazione); ++n)
            destinazione =
                parte.filePath(fi.completeBaseName() + QStringLiteral("-%1.").arg(n) + fi.suffix());
        const bool spostato = Rinomina(percorso, destinazione);
        Scartati << (spostato ? riga : riga + QStringLiteral(" (il file non è stato spostato)"));
        const QString messo = QFileInfo(destinazione).fileName();
        Registra(spostato && messo != originale
                     ? originale + QStringLiteral(" (spostato come ") + messo + u')'
                     : originale,
                 motivo);
    }

    // A line of the log of the folder of the files not imported.
    void Registra(const QString& nomeFile, const QString& motivo) const {
        if (!m_cartella.mkpath(CARTELLA_TELEMATICI_NON_IMPORTATI)) return;
        const QDir parte(m_cartella.filePath(CARTELLA_TELEMATICI_NON_IMPORTATI));
        QFile log(parte.filePath(LOG_TELEMATICI_NON_IMPORTATI));
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write(Cp1252::StringToAnsi(
                QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + u' ' +
                nomeFile + QStringLiteral(": ") + motivo.simplified() + QStringLiteral("\r\n")));
    }

    QDir m_cartella;
};

} // namespace

void ImportazioneFromContabilitaGenerica(QStringList* importati) {
    const QString cartella = GetDirVelmarino();
    if (cartella.isEmpty()) return;
    const QDir dir(cartella);
    if (!dir.exists()) return;
    TRipresaCartella ripresa(dir);
    const QStringList nomi = ripresa.Elenco();
    if (nomi.isEmpty()) return;
    MostraAttesa(QStringLiteral("...Ripresa da Contabilità in corso..."));
    for (const QString& nome : nomi)
        ripresa.Importa(nome);
    ChiudiAttesa();
    if (importati) *importati = ripresa.Importati;
    if (!ripresa.Resoconto.isEmpty())
        ViewMessaggio(QStringList{QStringLiteral("File telematici importati dalla cartella ") +
                                  QDir::toNativeSeparators(dir.path()) + u':'} +
                          ripresa.Resoconto,
                      QString(), tmInformazione);
    if (ripresa.Scartati.isEmpty() && ripresa.Avvisi.isEmpty()) return;
    QStringList righe = ripresa.Avvisi;
    if (!ripresa.Scartati.isEmpty()) {
        if (!righe.isEmpty()) righe << QString();
        righe << QStringLiteral("I file indicati non sono stati importati: sono stati spostati nella "
                                "cartella ") +
                     QDir::toNativeSeparators(dir.filePath(CARTELLA_TELEMATICI_NON_IMPORTATI))
              << QString();
        righe += ripresa.Scartati;
    }
    ViewMessaggio(righe, QString(), tmAttenzione);
}
