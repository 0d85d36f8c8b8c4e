#include "vat/IvaControllo.h"

#include "database/LibDB.h"
#include "database/LibStatoCompilazione.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibUtils.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibCreaCodFisc.h"
#include "vat/IvaServizi.h"
#include "widgets/LibDBGridForm.h"
#include "widgets/LibMsgMemoForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

void vedigrigliacontrollo(int idRes, const QStringList& colonne, const QStringList& intestazioni) {
    try {
        const QString frontespizio = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
        const QString tabella = GetNomeTabellaRes(idRes, 0);
        if (frontespizio.isEmpty() || tabella.isEmpty()) {
            QuadroNonDisponibile(frontespizio.isEmpty() ? ID_RES_FRONTESPIZIO : idRes,
                                 QStringLiteral("Tabella di controllo"));
            return;
        }
        const QString cognome = PrgConf.CurrDich.NomeCampoCognome;
        const QString nome = PrgConf.CurrDich.NomeCampoNome;
        QStringList lista{QStringLiteral("B.key1"), QStringLiteral("A.") + cognome};
        TArrayOfString campi{QStringLiteral("key1"), cognome};
        TArrayOfString captions(intestazioni.begin(), intestazioni.end());
        if (!nome.isEmpty()) {
            lista << QStringLiteral("A.") + nome;
            campi.push_back(nome);
        } else if (captions.size() == size_t(colonne.size()) + 3) {
            // A program without a name column: its heading has no column to head.
            captions.erase(captions.begin() + 2);
        }
        for (const QString& c : colonne) {
            lista << QStringLiteral("B.") + c;
            campi.push_back(c);
        }
        const QString sql = QStringLiteral("select ") + lista.join(QStringLiteral(", ")) +
                            QStringLiteral(" FROM ") + frontespizio + QStringLiteral(" A ,") + tabella +
                            QStringLiteral(" B") + QStringLiteral(" WHERE A.KEY1 = B.KEY1 ") +
                            QStringLiteral(" ORDER BY A.") + cognome;
        TQueryGuardia query(EseguiQuery(sql, false, QString(), true));
        if (!query) return;
        ViewDBGridForm(query.Get(), campi, captions, QStringLiteral("Tabella di controllo"), QString(),
                       QString(), -1, QString(), QString(), true);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("vedigrigliacontrollo"));
    }
}

bool EsisteFrontespizio(const QString& codice) {
    const QString tabella = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
    if (tabella.isEmpty() || !UniDB || codice.isEmpty()) return false;
    try {
        bool trovato = false;
        UniDB->EseguiPreparata(QStringLiteral("select key1 from ") + tabella +
                                   QStringLiteral(" where key1 = ?"),
                               {codice}, [&trovato](QSqlQuery& q) { trovato = q.next(); });
        return trovato;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EsisteFrontespizio"));
        return false;
    }
}

namespace {

// The name of an exchange file is the taxpayer's code, and it is what the
// import keys the return on: only a well-formed codice fiscale (16
// characters) or partita IVA (11 digits) is taken.
bool IsCodiceDaNomeFileValido(const QString& codice) {
    if (codice.length() != 11 && codice.length() != 16) return false;
    for (const QChar c : codice)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return false;
    return VerificaCodiceFiscale(codice, QString(), QString()).Valido;
}

// The file of the same name with another extension, whatever its letter case.
QString FileCompagno(const QDir& cartella, const QString& base, const QString& estensione) {
    const QStringList trovati = cartella.entryList({base + u'.' + estensione}, QDir::Files);
    return trovati.isEmpty() ? QString() : cartella.filePath(trovati.first());
}

// Moves the file into the folder of files not imported, under a name not
// taken there yet; false when it could not be moved (it then stays).
bool SpostaDaParte(const QDir& cartella, const QString& percorso) {
    if (percorso.isEmpty() || !QFileInfo::exists(percorso)) return true;
    if (!cartella.mkpath(CARTELLA_NON_IMPORTATI)) return false;
    const QDir parte(cartella.filePath(CARTELLA_NON_IMPORTATI));
    const QFileInfo fi(percorso);
    QString destinazione = parte.filePath(fi.fileName());
    for (int n = 1; QFileInfo::exists(destinazione); ++n)
        destinazione = parte.filePath(fi.completeBaseName() + QStringLiteral("-%1.").arg(n) + fi.suffix());
    return QFile::rename(percorso, destinazione);
}

class TRipresaContabilita {
public:
    explicit TRipresaContabilita(const QDir& cartella) : m_cartella(cartella) {}

    // One return's files; false when the run must end (a failure raised).
    bool Importa(const QString& nomeFile) {
        const QString percorso = m_cartella.filePath(nomeFile);
        const QString base = QFileInfo(nomeFile).completeBaseName();
        const QString codice = base.toUpper();
        // Checked before the name is used for anything else, even to look for
        // the registry files that go with it.
        if (!IsCodiceDaNomeFileValido(codice)) {
            Scarta({percorso}, QStringLiteral("il nome non è un codice fiscale o una partita IVA validi"));
            return true;
        }
        const QString aun = FileCompagno(m_cartella, base, QStringLiteral("aun"));
        const QString au2 = FileCompagno(m_cartella, base, QStringLiteral("au2"));
        try {
            const bool verificata = IsDichiarazioneVerificata(codice);
            QCoreApplication::processEvents();
            // A verified return is not touched: its exchange files are stale.
            if (!verificata && !ServiziIva.RipresaDaAscii(percorso, 2)) {
                Scarta({percorso, aun, au2},
                       QStringLiteral("importazione dei dati della dichiarazione non riuscita"));
                return true;
            }
            QFile::remove(percorso);
            ImportaAnagrafica(aun, 0, verificata);
            ImportaAnagrafica(au2, 500, verificata);
            return true;
        } catch (...) {
            SegnalaEccezione(QStringLiteral("ImportazioneFromContabilita -> ") + percorso);
            Scarta({percorso, aun, au2}, QStringLiteral("errore durante l'importazione"));
            return false;
        }
    }

    QStringList Scartati;

private:
    void ImportaAnagrafica(const QString& percorso, int tipo, bool verificata) {
        if (percorso.isEmpty()) return;
        if (!verificata) {
            // Without the registry import the file stays for a version that has it.
            if (!ServiziIva.RipresaDaAsciiPerAU) return;
            if (!ServiziIva.RipresaDaAsciiPerAU(percorso, tipo)) {
                Scarta({percorso}, QStringLiteral("importazione dei dati anagrafici non riuscita"));
                return;
            }
        }
        QFile::remove(percorso);
    }

    void Scarta(const QStringList& percorsi, const QString& motivo) {
        for (const QString& p : percorsi) {
            if (p.isEmpty()) continue;
            const QString nome = QFileInfo(p).fileName();
            if (SpostaDaParte(m_cartella, p))
                Scartati << nome + QStringLiteral(": ") + motivo;
            else
                Scartati << nome + QStringLiteral(": ") + motivo +
                                QStringLiteral(" (il file non è stato spostato)");
        }
    }

    QDir m_cartella;
};

} // namespace

void ImportazioneFromContabilita() {
    const QString cartella = GetDirPendrago();
    if (cartella.isEmpty()) return;
    const QDir dir(cartella);
    // Without the interchange import nothing could read the files: they stay
    // where they are for a version that can.
    if (!dir.exists() || !ServiziIva.RipresaDaAscii) return;
    const QStringList nomi = dir.entryList({QStringLiteral("*.") + PrgConf.AppInfo.Sigla}, QDir::Files,
                                           QDir::Name | QDir::IgnoreCase);
    if (nomi.isEmpty()) return;
    TRipresaContabilita ripresa(dir);
    MostraAttesa(QStringLiteral("...Ripresa da Contabilità in corso..."));
    for (const QString& nome : nomi)
        if (!ripresa.Importa(nome)) break;
    ChiudiAttesa();
    if (ripresa.Scartati.isEmpty()) return;
    QStringList righe{
        QStringLiteral("I file indicati non sono stati importati: sono stati spostati nella cartella ") +
            QDir::toNativeSeparators(dir.filePath(CARTELLA_NON_IMPORTATI)),
        QString()};
    righe += ripresa.Scartati;
    ViewMsgMemoForm(righe, QStringLiteral("Attenzione"));
}
