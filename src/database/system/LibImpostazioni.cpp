#include "database/LibImpostazioni.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBRifiutiServer.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "database/LibLockArchivio.h"
#include "framework/LibConfigurazione.h"
#include "framework/LibDirectory.h"
#include "framework/LibEccezioni.h"
#include "framework/LibIniFile.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPermessi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibSplashForm.h"
#include "framework/LibStringUtils.h"
#include "framework/LibUtils.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

std::function<bool(TDBParams& params)> LoginSQLServer;

namespace {

// A session whose password the server refused offers the log-in window
// through this: only the login chosen there is taken (the session keeps its
// server and database), and it is saved as the start saves the window's
// choice, so that the next start uses it too.
bool AccessoDaFinestra(TDBParams& params) {
    if (!LoginSQLServer) return false;
    TDBParams scelti = params;
    if (!LoginSQLServer(scelti)) return false;
    const auto login = [&scelti](TDBParams& p) {
        p.LoginModificato = scelti.LoginModificato;
        p.Authentication = scelti.Authentication;
        p.Username = scelti.Username;
        p.Password = scelti.Password;
        p.SalvaPassword = scelti.SalvaPassword;
    };
    login(params);
    TDBParams salvati = PrgConf.DBParams;
    login(salvati);
    if (SalvaParametriDatabase(salvati)) PrgConf.DBParams = salvati;
    return true;
}

const bool accessoRegistrato = [] {
    FinestraAccesso() = [](TDBParams& p) { return LoginSQLServer && AccessoDaFinestra(p); };
    return true;
}();

const QString SEZ_GLOBALE = QStringLiteral("Globale");
const QString SEZ_DATABASE = QStringLiteral("Database");
const QString SEZ_CONFIGURAZIONE = QStringLiteral("Configurazione");
const int ANNO = 2025;
const QString AU_SERVER = QStringLiteral("auServer");
const QString AU_WINDOWS = QStringLiteral("auWindows");
const QString DOCUMENTI_RECENTI = QStringLiteral("DocumentiRecenti");

const char* const NomiChiaveScopo[] = {"globale", "utente", "applicazione", "applicazione_utente"};

bool Connesso() {
    return UniDB && UniDB->Connesso();
}

// The key columns of a scope with their values (besides key1, key2 and identificativo).
void ChiaviScopo(TScopoImpostazione scopo, QStringList& colonne, QVariantList& valori) {
    colonne = {QStringLiteral("key1"), QStringLiteral("key2")};
    valori = {QString::fromLatin1(NomiChiaveScopo[scopo]), ANNO};
    if (scopo == siApplicazione || scopo == siApplicazioneUtente) {
        colonne << QStringLiteral("applicazione");
        valori << PrgConf.AppInfo.Sigla;
    }
    if (scopo == siUtente || scopo == siApplicazioneUtente) {
        colonne << QStringLiteral("utente");
        valori << PrgConf.AppInfo.UserName;
    }
}

QString ChiaveCache(TScopoImpostazione scopo, const QString& nome) {
    return QString::number(int(scopo)) + u'|' + nome.toLower();
}

// The rows of this program and user as last read or written, by scope and name.
QHash<QString, QString> g_valori;

QString ValoreTesto(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

QVariant Converti(const QString& testo, const QVariant& predefinito) {
    switch (predefinito.typeId()) {
    case QMetaType::Bool: {
        const QString t = testo.trimmed().toLower();
        if (t == QStringLiteral("true") || t == QStringLiteral("1") || t == QStringLiteral("-1")) return true;
        if (t == QStringLiteral("false") || t == QStringLiteral("0")) return false;
        return predefinito;
    }
    case QMetaType::Int: {
        bool ok = false;
        const int n = testo.trimmed().toInt(&ok);
        return ok ? QVariant(n) : predefinito;
    }
    default:
        return testo;
    }
}

void CaricaCache() {
    g_valori.clear();
    const auto righe =
        SelezionaRighe(QStringLiteral("select key1, applicazione, utente, identificativo, valore from ") +
                           TBL_IMPOSTAZIONI + QStringLiteral(" where key2 = ?"),
                       {ANNO});
    for (const auto& r : righe) {
        const QString k = r.value(0).toString().toLower();
        const bool app = r.value(1).toString().compare(PrgConf.AppInfo.Sigla, Qt::CaseInsensitive) == 0;
        const bool utente = r.value(2).toString().compare(PrgConf.AppInfo.UserName, Qt::CaseInsensitive) == 0;
        for (int s = siGlobale; s <= siApplicazioneUtente; ++s) {
            if (k != QLatin1String(NomiChiaveScopo[s])) continue;
            if ((s == siApplicazione || s == siApplicazioneUtente) && !app) continue;
            if ((s == siUtente || s == siApplicazioneUtente) && !utente) continue;
            g_valori.insert(ChiaveCache(TScopoImpostazione(s), r.value(3).toString()), r.value(4).toString());
        }
    }
}

QVariant Leggi(TScopoImpostazione scopo, const QString& nome, const QVariant& predefinito) {
    const auto it = g_valori.constFind(ChiaveCache(scopo, nome));
    return it == g_valori.constEnd() ? predefinito : Converti(it.value(), predefinito);
}

// The condition that picks the row of one setting; colonne and valori receive
// its key columns (identificativo last) and their values, in order.
QString CondizioneImpostazione(TScopoImpostazione scopo, const QString& nome, QStringList& colonne,
                               QVariantList& valori) {
    ChiaviScopo(scopo, colonne, valori);
    colonne << QStringLiteral("identificativo");
    valori << nome;
    QStringList condizioni;
    for (const QString& c : colonne)
        condizioni << c + QStringLiteral(" = ?");
    return condizioni.join(QStringLiteral(" and "));
}

// Whether the row of the setting holds that text as last read or written.
bool GiaScritto(const QString& chiave, const QString& testo) {
    const auto it = g_valori.constFind(chiave);
    return it != g_valori.constEnd() && it.value() == testo;
}

// Writes the row of the setting (update, or insert when missing) unless it
// already holds the value as last read, so a value another workstation
// changed meanwhile is not put back from a stale copy.
void Scrivi(TScopoImpostazione scopo, const QString& nome, const QVariant& valore) {
    const QString testo = ValoreTesto(valore);
    const QString chiave = ChiaveCache(scopo, nome);
    if (GiaScritto(chiave, testo)) return;
    QStringList colonne;
    QVariantList valori;
    const QString condizione = CondizioneImpostazione(scopo, nome, colonne, valori);
    QVariantList parametri{testo};
    parametri << valori;
    const int n = EseguiIstruzione(QStringLiteral("update ") + TBL_IMPOSTAZIONI +
                                       QStringLiteral(" set valore = ? where ") + condizione,
                                   parametri);
    if (n == 0) {
        colonne << QStringLiteral("valore");
        valori << testo;
        QStringList segnaposto;
        for (qsizetype i = 0; i < colonne.size(); ++i)
            segnaposto << QStringLiteral("?");
        if (EseguiIstruzione(QStringLiteral("insert into ") + TBL_IMPOSTAZIONI + QStringLiteral(" (") +
                                 colonne.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                                 segnaposto.join(QStringLiteral(", ")) + QStringLiteral(")"),
                             valori) != 1)
            throw EErroreDB(QStringLiteral("Impostazione non salvata: ") + nome);
    }
    g_valori.insert(chiave, testo);
}

// A row as a save's condition for a setting of the scope picks it: key1,
// the scope's own key columns and the name, compared as the server compares
// them (without case; a null, bound or stored, equals nothing).
QString ChiaveRiga(TScopoImpostazione scopo, const QString& key1, const QString& applicazione,
                   const QString& utente, const QString& identificativo) {
    QString k = QString::number(int(scopo)) + u'\x1f' + key1;
    if (scopo == siApplicazione || scopo == siApplicazioneUtente) k += u'\x1f' + applicazione;
    if (scopo == siUtente || scopo == siApplicazioneUtente) k += u'\x1f' + utente;
    return k + u'\x1f' + identificativo;
}

// A key value as ChiaveRiga compares it: a value read from the table, and
// one the save binds (a null text goes as null).
QString LettoPerChiave(const QVariant& v, int posizione) {
    return v.isNull() ? QStringLiteral("\x01") + QString::number(posizione) : v.toString().toLower();
}
QString LegatoPerChiave(const QString& s, int posizione) {
    return s.isNull() ? QStringLiteral("\x02") + QString::number(posizione) : s.toLower();
}

// The statement that writes the setting in a save: an update of the rows
// that pick it among those stored (memorizzate, from the save's own read,
// which then holds the row), else an insert of its row.
QPair<QString, QVariantList> IstruzioneScrittura(TScopoImpostazione scopo, const QString& nome,
                                                 const QString& testo, QSet<QString>& memorizzate) {
    QStringList colonne;
    QVariantList valori;
    const QString condizione = CondizioneImpostazione(scopo, nome, colonne, valori);
    const QString riga = ChiaveRiga(scopo, LegatoPerChiave(QString::fromLatin1(NomiChiaveScopo[scopo]), 0),
                                    LegatoPerChiave(PrgConf.AppInfo.Sigla, 1),
                                    LegatoPerChiave(PrgConf.AppInfo.UserName, 2), LegatoPerChiave(nome, 3));
    if (memorizzate.contains(riga)) {
        QVariantList parametri{testo};
        parametri << valori;
        return {QStringLiteral("update ") + TBL_IMPOSTAZIONI + QStringLiteral(" set valore = ? where ") +
                    condizione,
                parametri};
    }
    memorizzate.insert(riga);
    colonne << QStringLiteral("valore");
    valori << testo;
    QStringList segnaposto;
    for (qsizetype i = 0; i < colonne.size(); ++i)
        segnaposto << QStringLiteral("?");
    return {QStringLiteral("insert into ") + TBL_IMPOSTAZIONI + QStringLiteral(" (") +
                colonne.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                segnaposto.join(QStringLiteral(", ")) + QStringLiteral(")"),
            valori};
}

QString ConDelimitatoreFinale(const QString& s) {
    if (s.isEmpty() || s.endsWith(u'/') || s.endsWith(u'\\')) return s;
    return s + u'/';
}

// The name of a setting kept for this computer apart from the others that
// work under the same system account.
QString SuQuestaPostazione(const QString& nome) {
    const QString computer = PrgConf.AppInfo.NomeComputer;
    return computer.isEmpty() ? nome : nome + u'@' + computer.left(60);
}

// One visit of every stored setting: in loading, each value is read into
// PrgConf; in saving, each is written from it.
template <typename F> void VisitaImpostazioni(F&& f) {
    TPrgConfImpostazioni& i = PrgConf.Impostazioni;
    TPrgConfImpostazioniGlobale& g = i.Globale;
    f(siGlobale, QStringLiteral("CheckUpgradeOnStart"), g.CheckUpgradeOnStart, true);
    f(siGlobale, QStringLiteral("DisabilitaSegnalazioneAC"), g.DisabilitaSchedaAC, false);
    f(siGlobale, QStringLiteral("ControlloTelematico"), g.ControlloTelematico, true);
    f(siGlobale, QStringLiteral("DataSuPdf"), g.StampaDataSuPdf, true);
    f(siGlobale, QStringLiteral("GiorniBackup"), g.GiorniBackup, 15);
    f(siGlobale, QStringLiteral("BackupDiTuttiIDatabase"), g.BackupDiTuttiIDatabase, true);
    f(siGlobale, QStringLiteral("BackupUscita"), g.BackupUscita, false);
    for (int n = 1; n <= 4; ++n) {
        const QString s = QString::number(n);
        f(siGlobale, QStringLiteral("PathBackup") + s, g.PathBackupSupp[size_t(n)], QString());
        f(siGlobale, QStringLiteral("AbilitaGiorniBackup") + s, g.AbilitaGiorniBackupSupp[size_t(n)], false);
        f(siGlobale, QStringLiteral("GiorniBackup") + s, g.GiorniBackupSupp[size_t(n)], 15);
    }
    TPrgConfImpostazioniUtente& u = i.Utente;
    f(siUtente, QStringLiteral("PrintScreen"), u.PrintScreen, true);
    f(siUtente, QStringLiteral("BoldInput"), u.BoldInput, false);
    f(siUtente, QStringLiteral("VisualizzaNews"), u.VisualizzaNews, true);
    f(siUtente, QStringLiteral("EMail"), u.TestoEMail, QString());
    f(siUtente, QStringLiteral("RicordaPathBackupSupplementare"), u.RicordaPathBackupSupplementare, true);
    f(siUtente, QStringLiteral("Skin"), u.CurrentSkin, 0);
    f(siUtente, QStringLiteral("PathImpExpDich"), PrgConf.Dirs.ImpExpDich, QString(PrgConf.Dirs.ImpExpDich));
    TPrgConfImpostazioniF24& f24 = i.Applicazione.F24;
    f(siApplicazione, QStringLiteral("F24_DisabilitaINPS"), f24.DisabilitaINPS, false);
    f(siApplicazione, QStringLiteral("F24_AbilitaLog"), f24.AbilitaLog, false);
    f(siApplicazione, QStringLiteral("F24_ConsideraGiorni"), f24.ConsideraGiorni, true);
    f(siApplicazione, QStringLiteral("F24_GiorniDaConsiderare"), f24.GiorniDaConsiderare, 365);
    f(siApplicazione, QStringLiteral("F24_DataDaConsiderare"), f24.DataDaConsiderare, QString());
    f(siApplicazione, QStringLiteral("F24_GenerazioneAutomatizzataMassiva"),
      f24.GenerazioneAutomatizzataMassiva, true);
    f(siApplicazione, QStringLiteral("F24_GenerazioneAutomatizzataSQ"), f24.GenerazioneAutomatizzataSQ,
      false);
    f(siApplicazione, QStringLiteral("F24_DisabilitaAutoCompensazione"), f24.DisabilitaAutoCompensazione,
      false);
    TPrgConfImpostazioniApplicazioneUtente& au = i.ApplicazioneUtente;
    f(siApplicazioneUtente, QStringLiteral("ChiediConfermaExitMaskForm"), au.ChiediConfermaExitMaskForm,
      false);
    f(siApplicazioneUtente, QStringLiteral("UltimoCF"), au.UltimoCF, QString());
    f(siApplicazioneUtente, QStringLiteral("UltimoGruppo"), au.UltimoGruppo, QString());
    // Offices often give every workstation the same system account: the
    // name shown to the others and the reminder belong to this user on this
    // computer only. A name stored before under the account alone stays what
    // a workstation without its own shows, until it saves its own.
    f(siApplicazioneUtente, SuQuestaPostazione(QStringLiteral("AccountUsername")), au.NomeAccount,
      Leggi(siApplicazioneUtente, QStringLiteral("AccountUsername"), QString()).toString());
    f(siApplicazioneUtente, SuQuestaPostazione(QStringLiteral("RicordaInfoBackup")), au.RicordaInfoBackup,
      true);
}

struct TLettore {
    void operator()(TScopoImpostazione s, const QString& nome, bool& campo, bool def) const {
        campo = Leggi(s, nome, def).toBool();
    }
    void operator()(TScopoImpostazione s, const QString& nome, int32_t& campo, int def) const {
        campo = Leggi(s, nome, def).toInt();
    }
    void operator()(TScopoImpostazione s, const QString& nome, QString& campo, const QString& def) const {
        campo = Leggi(s, nome, def).toString();
    }
};

// One visit of every row a save writes: each value goes to scrivi, each
// place of the recent documents past the list's end to elimina.
template <typename S, typename E> void VisitaSalvataggio(S&& scrivi, E&& elimina) {
    VisitaImpostazioni([&scrivi](TScopoImpostazione s, const QString& nome, const auto& campo, const auto&) {
        scrivi(s, nome, QVariant(campo));
    });
    const TArrayOfString& recenti = PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti;
    const int n = std::min<int>(int(recenti.size()), MAX_DOCUMENTI_RECENTI);
    for (int k = 1; k <= MAX_DOCUMENTI_RECENTI; ++k) {
        const QString nome = DOCUMENTI_RECENTI + QString::number(k);
        if (k <= n)
            scrivi(siApplicazioneUtente, nome, QVariant(recenti[size_t(k - 1)]));
        else
            elimina(siApplicazioneUtente, nome);
    }
    const QString& tel = PrgConf.Dirs.Telematici;
    scrivi(siApplicazioneUtente, QStringLiteral("PathTelematici"),
           QVariant(tel.compare(GetPathTelematiciPredefinito(), Qt::CaseInsensitive) == 0 ? QString() : tel));
    const QString& doc = PrgConf.Dirs.Documenti;
    scrivi(siApplicazioneUtente, QStringLiteral("PathDocumenti"),
           QVariant(doc.compare(GetPathDocumentiPredefinito(), Qt::CaseInsensitive) == 0 ? QString() : doc));
}

// Whether a save would write or remove any row.
bool DaSalvare() {
    bool cambiato = false;
    VisitaSalvataggio(
        [&cambiato](TScopoImpostazione s, const QString& nome, const QVariant& valore) {
            if (!cambiato) cambiato = !GiaScritto(ChiaveCache(s, nome), ValoreTesto(valore));
        },
        [&cambiato](TScopoImpostazione s, const QString& nome) {
            if (!cambiato) cambiato = g_valori.contains(ChiaveCache(s, nome));
        });
    return cambiato;
}

// The all-users settings file under the semaphore, held for the life of the
// object: the caller checks Preso() first. The file is loaded when it exists;
// a read or write failure raises EInOutError.
class TFileSuDisco {
public:
    TFileSuDisco(const QString& descrizione, const QString& file) : Ini(file), m_semaforo(descrizione) {
        QString errore;
        if (m_semaforo.Preso() && QFileInfo::exists(file) && !Ini.CaricaFile(&errore))
            throw EInOutError(errore);
    }
    bool Preso() const { return m_semaforo.Preso(); }
    void Salva() {
        QString errore;
        if (!Ini.UpdateFile(&errore)) throw EInOutError(errore);
        // The settings may hold the database password: readable by their
        // owner only, in a folder only the owner lists.
        QFile::setPermissions(Ini.FileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::setPermissions(QFileInfo(Ini.FileName()).absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    TMemIniFile Ini;

private:
    TSemaforo m_semaforo;
};

bool IsPostgres(const TDBParams& p) {
    return p.Motore.trimmed().compare(QStringLiteral("POSTGRESQL"), Qt::CaseInsensitive) == 0;
}

QString NomeServer(const TDBParams& p) {
    return IsPostgres(p) ? p.Server : p.Cartella;
}

} // namespace

QVariant LeggiImpostazione(TScopoImpostazione scopo, const QString& nome, const QVariant& predefinito) {
    return Leggi(scopo, nome, predefinito);
}

bool ScriviImpostazione(TScopoImpostazione scopo, const QString& nome, const QVariant& valore) {
    if (!Connesso()) return false;
    try {
        Scrivi(scopo, nome, valore);
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ScriviImpostazione"),
                              {QStringLiteral("Identificativo: ") + nome});
        return false;
    }
}

bool CaricaImpostazioni() {
    if (!Connesso() || !EsisteTabella(TBL_IMPOSTAZIONI, false)) return false;
    if (!CaricaImpostazioniAnnoPrecedente()) return false;
    try {
        CaricaCache();
        VisitaImpostazioni(TLettore{});
        TPrgConfImpostazioni& i = PrgConf.Impostazioni;
        if (i.Globale.GiorniBackup < 7) i.Globale.GiorniBackup = 7;
        PrgConf.Dirs.ImpExpDich = ConDelimitatoreFinale(PrgConf.Dirs.ImpExpDich);
        TPrgConfImpostazioniF24& f24 = i.Applicazione.F24;
        if (f24.DataDaConsiderare.isEmpty())
            f24.DataDaConsiderare = DataToStr(QDate::currentDate().addDays(f24.GiorniDaConsiderare));
        TArrayOfString& recenti = i.ApplicazioneUtente.DocumentiRecenti;
        recenti.clear();
        for (int n = 1; n <= MAX_DOCUMENTI_RECENTI; ++n) {
            const QString v =
                Leggi(siApplicazioneUtente, DOCUMENTI_RECENTI + QString::number(n), QString()).toString();
            if (v.isEmpty() || v.split(u'*').value(0).isEmpty()) continue;
            recenti.push_back(v);
        }
        const QString telematici =
            Leggi(siApplicazioneUtente, QStringLiteral("PathTelematici"), QString()).toString();
        if (!telematici.isEmpty()) ImpostaPathTelematici(telematici);
        const QString documenti =
            Leggi(siApplicazioneUtente, QStringLiteral("PathDocumenti"), QString()).toString();
        if (!documenti.isEmpty()) ImpostaPathDocumenti(documenti);
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CaricaImpostazioni"));
        return false;
    }
}

bool SalvaImpostazioni() {
    if (!Connesso()) return false;
    // Every row already holds its value (the usual case: the program saves at
    // its start, at the skin's setting and twice at its end): no lock, no
    // transaction and no question to the server for nothing to write.
    if (!DaSalvare()) return true;
    if (!EsisteTabella(TBL_IMPOSTAZIONI, false)) return false;
    if (!LockNomeTabella(TBL_IMPOSTAZIONI, QStringLiteral("Salvataggio impostazioni in corso..."), true))
        return false;
    bool ok = false;
    const QHash<QString, QString> prima = g_valori;
    try {
        // The rows stored now, read under the lock in the message that opens
        // the transaction: each value then goes by one update or one insert,
        // all of them together, instead of an update and an insert a value
        // asked one at a time.
        const QString lettura = QStringLiteral("select key1, applicazione, utente, identificativo from ") +
                                TBL_IMPOSTAZIONI + QStringLiteral(" where key2 = ?");
        QVariant righe{QVariantList()};
        TTransazione transazione(InizioTransazione(lettura, {ANNO}, righe));
        if (transazione.Aperta()) {
            QList<QVariantList> presenti;
            if (righe.isValid())
                for (const QVariant& r : righe.toList())
                    presenti << r.toList();
            else
                presenti = SelezionaRighe(lettura, {ANNO});
            QSet<QString> memorizzate;
            for (const QVariantList& r : std::as_const(presenti))
                for (int scopo = siGlobale; scopo <= siApplicazioneUtente; ++scopo)
                    memorizzate.insert(ChiaveRiga(TScopoImpostazione(scopo), LettoPerChiave(r.value(0), 0),
                                                  LettoPerChiave(r.value(1), 1),
                                                  LettoPerChiave(r.value(2), 2),
                                                  LettoPerChiave(r.value(3), 3)));
            QList<QPair<QString, QVariantList>> istruzioni;
            QHash<QString, QString> scritti;
            QSet<QString> eliminati;
            VisitaSalvataggio(
                [&](TScopoImpostazione s, const QString& nome, const QVariant& valore) {
                    const QString testo = ValoreTesto(valore);
                    const QString chiave = ChiaveCache(s, nome);
                    if (GiaScritto(chiave, testo)) return;
                    istruzioni << IstruzioneScrittura(s, nome, testo, memorizzate);
                    scritti.insert(chiave, testo);
                },
                [&](TScopoImpostazione s, const QString& nome) {
                    const QString chiave = ChiaveCache(s, nome);
                    if (!g_valori.contains(chiave)) return;
                    QStringList colonne;
                    QVariantList valori;
                    istruzioni.append({QStringLiteral("delete from ") + TBL_IMPOSTAZIONI +
                                           QStringLiteral(" where ") +
                                           CondizioneImpostazione(s, nome, colonne, valori),
                                       valori});
                    eliminati.insert(chiave);
                });
            if (!istruzioni.isEmpty()) UniDB->EseguiInSequenza(istruzioni);
            ok = transazione.Consolida();
            if (ok) {
                for (auto it = scritti.cbegin(); it != scritti.cend(); ++it)
                    g_valori.insert(it.key(), it.value());
                for (const QString& chiave : std::as_const(eliminati))
                    g_valori.remove(chiave);
            }
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("SalvaImpostazioni"));
        ok = false;
    }
    // What was rolled back is not stored: the next save writes it again.
    if (!ok) g_valori = prima;
    UnlockNomeTabella(TBL_IMPOSTAZIONI);
    return ok;
}

bool CaricaImpostazioniAnnoPrecedente() {
    if (!Connesso()) return false;
    try {
        if (!EsisteTabellaDaLeggere(TBL_IMPOSTAZIONI_ANNO_PRECEDENTE)) return true;
        if (SelezionaRighe(QStringLiteral("select 1 from ") + TBL_IMPOSTAZIONI_ANNO_PRECEDENTE).isEmpty())
            return true;
        if (!SelezionaRighe(QStringLiteral("select 1 from ") + TBL_IMPOSTAZIONI).isEmpty()) return true;
        const QString colonne =
            QStringLiteral("key1, key2, applicazione, utente, identificativo, valore, info, reserved");
        TTransazione transazione;
        if (!transazione.Aperta()) return false;
        EseguiIstruzione(QStringLiteral("insert into ") + TBL_IMPOSTAZIONI + QStringLiteral(" (") + colonne +
                         QStringLiteral(") select ") + colonne + QStringLiteral(" from ") +
                         TBL_IMPOSTAZIONI_ANNO_PRECEDENTE);
        EseguiIstruzione(QStringLiteral("update ") + TBL_IMPOSTAZIONI + QStringLiteral(" set key2 = ?"),
                         {ANNO});
        // The reminders show again in the new year.
        EseguiIstruzione(QStringLiteral("update ") + TBL_IMPOSTAZIONI +
                             QStringLiteral(" set valore = ? where lower(identificativo) in (?, ?)"),
                         {QStringLiteral("True"), QStringLiteral("ricordapathbackupsupplementare"),
                          QStringLiteral("ricordainfobackup")});
        return transazione.Consolida();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CaricaImpostazioniAnnoPrecedente"));
        return false;
    }
}

bool CaricaImpostazioniDaDisco() {
    if (!CaricaImpostazioniDaDiscoAnnoPrecedente()) return false;
    const QString file = PrgConf.Impostazioni.NomeFileSuDisco;
    try {
        TFileSuDisco disco(QStringLiteral("Lettura file: ") + file, file);
        if (!disco.Preso()) return false;
        TMemIniFile& ini = disco.Ini;
        TPrgConfImpostazioniSuDisco& d = PrgConf.Impostazioni.SuDisco;
        d.EseguiBackup = ini.ReadBool(SEZ_GLOBALE, QStringLiteral("EseguiBackup"), true);
        d.PathDesktopTelematico =
            ini.ReadString(SEZ_GLOBALE, QStringLiteral("PathDesktopTelematico"), QString());
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CaricaImpostazioniDaDisco"),
                              {QStringLiteral("Nome file: ") + file});
        return false;
    }
}

bool SalvaImpostazioniSuDisco() {
    const QString file = PrgConf.Impostazioni.NomeFileSuDisco;
    try {
        TFileSuDisco disco(QStringLiteral("Scrittura file: ") + file, file);
        if (!disco.Preso()) return false;
        TMemIniFile& ini = disco.Ini;
        const TPrgConfImpostazioniSuDisco& d = PrgConf.Impostazioni.SuDisco;
        const bool backup = ini.ReadBool(SEZ_GLOBALE, QStringLiteral("EseguiBackup"), !d.EseguiBackup);
        const QString desktop =
            ini.ReadString(SEZ_GLOBALE, QStringLiteral("PathDesktopTelematico"), QString());
        // An unchanged file is not rewritten: every workstation saves at start-up.
        if (QFileInfo::exists(file) && backup == d.EseguiBackup && desktop == d.PathDesktopTelematico &&
            ini.ValueExists(SEZ_GLOBALE, QStringLiteral("PathDesktopTelematico")))
            return true;
        ini.WriteBool(SEZ_GLOBALE, QStringLiteral("EseguiBackup"), d.EseguiBackup);
        ini.WriteString(SEZ_GLOBALE, QStringLiteral("PathDesktopTelematico"), d.PathDesktopTelematico);
        disco.Salva();
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("SalvaImpostazioniSuDisco"),
                              {QStringLiteral("Nome file: ") + file});
        return false;
    }
}

bool CaricaImpostazioniDaDiscoAnnoPrecedente() {
    const QString file = PrgConf.Impostazioni.NomeFileSuDisco;
    const QString vecchio = PrgConf.Impostazioni.NomeFileSuDiscoAnnoPrecedente;
    if (QFileInfo::exists(file) || vecchio.isEmpty() || !QFileInfo::exists(vecchio)) return true;
    try {
        bool backup = true;
        QString desktop;
        QStringList database;
        {
            TSemaforo semaforo(QStringLiteral("Lettura file: ") + vecchio);
            if (!semaforo.Preso()) return false;
            TMemIniFile ini(vecchio);
            QString errore;
            if (!ini.CaricaFile(&errore)) throw EInOutError(errore);
            backup = ini.ReadBool(SEZ_CONFIGURAZIONE, QStringLiteral("EseguiBackup"), true);
            desktop = ini.ReadString(SEZ_CONFIGURAZIONE, QStringLiteral("PathDesktopTelematico"), QString());
            database = ini.ReadSectionValues(SEZ_DATABASE);
        }
        TSemaforo semaforo(QStringLiteral("Lettura file: ") + file);
        if (!semaforo.Preso()) return false;
        TMemIniFile ini(file);
        ini.WriteBool(SEZ_GLOBALE, QStringLiteral("EseguiBackup"), backup);
        ini.WriteString(SEZ_GLOBALE, QStringLiteral("PathDesktopTelematico"), desktop);
        for (const QString& riga : database) {
            const qsizetype uguale = riga.indexOf(u'=');
            if (uguale > 0) ini.WriteString(SEZ_DATABASE, riga.left(uguale), riga.mid(uguale + 1));
        }
        QString errore;
        if (!ini.UpdateFile(&errore)) throw EInOutError(errore);
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("CaricaImpostazioniDaDiscoAnnoPrecedente"),
            {QStringLiteral("Nome file: ") + file, QStringLiteral("Nome file anno precedente: ") + vecchio});
        return false;
    }
}

namespace {
void LeggiParametriDatabase(const TMemIniFile& ini, TDBParams& params) {
    params.Server = ini.ReadString(SEZ_DATABASE, QStringLiteral("Server"), QString());
    params.LoginModificato = ini.ReadBool(SEZ_DATABASE, QStringLiteral("LoginModificato"), false);
    params.Authentication = ini.ReadString(SEZ_DATABASE, QStringLiteral("Authentication"), QString());
    params.Username = ini.ReadString(SEZ_DATABASE, QStringLiteral("Username"), QString());
    const QString password = ini.ReadString(SEZ_DATABASE, QStringLiteral("Password"), QString());
    params.SalvaPassword = ini.ReadBool(SEZ_DATABASE, QStringLiteral("SalvaPassword"), false);
    params.Motore =
        ini.ReadString(SEZ_DATABASE, QStringLiteral("Motore"), QStringLiteral("SQLITE")).trimmed().toUpper();
    params.Porta = ini.ReadInteger(SEZ_DATABASE, QStringLiteral("Porta"), 0);
    params.Istanza = ini.ReadString(SEZ_DATABASE, QStringLiteral("Istanza"), params.Istanza);
    params.Cartella = ini.ReadString(SEZ_DATABASE, QStringLiteral("Cartella"), PrgConf.Dirs.DatiPredefinita);
    if (params.Istanza.isEmpty()) params.Istanza = ISTANZA_PREDEFINITA;
    params.Database = NOME_DATABASE_DATI;
    params.Password.clear();
    if (params.LoginModificato) {
        if (params.Authentication.compare(AU_SERVER, Qt::CaseInsensitive) != 0)
            params.Authentication = AU_WINDOWS;
        if (params.SalvaPassword && !password.isEmpty()) {
            try {
                params.Password = DecodificaStringa(HexToString(password));
            } catch (const EConvertError&) {
                // Written by hand or damaged: the program writes it in
                // hexadecimal. None of it goes in the message, which the
                // error log keeps.
                throw EInOutError(
                    QStringLiteral("La password salvata nel file delle impostazioni (sezione ") +
                    SEZ_DATABASE +
                    QStringLiteral(
                        ", voce Password) non è leggibile: il programma la scrive in cifre "
                        "esadecimali. Toglierla dal file, oppure inserirla di nuovo nella finestra "
                        "di accesso al database."));
            }
        }
    } else {
        // No login chosen yet: the workstation's own operating-system
        // account. There is no built-in administrator login.
        params.Authentication = AU_WINDOWS;
        params.SalvaPassword = false;
    }
    // The operating-system account: the client library takes the user
    // from the system and no password is sent.
    if (params.Authentication == AU_WINDOWS) {
        params.Username.clear();
        params.Password.clear();
    }
}
} // namespace

bool CaricaParametriDatabase(TDBParams& params) {
    const QString file = PrgConf.Impostazioni.NomeFileSuDisco;
    try {
        TFileSuDisco disco(QStringLiteral("Lettura file: ") + file, file);
        if (!disco.Preso()) return false;
        LeggiParametriDatabase(disco.Ini, params);
        // The data database's folder is its owner's only, as the database is.
        if (!IsPostgres(params)) CreaCartellaPrivata(params.Cartella);
        return true;
    } catch (...) {
        // The report names the file only: the password stays out of every log.
        SegnalaEccezioneRighe(QStringLiteral("CaricaParametriDatabase"),
                              {QStringLiteral("Nome file: ") + file});
        return false;
    }
}

bool SalvaParametriDatabase(const TDBParams& params) {
    const QString file = PrgConf.Impostazioni.NomeFileSuDisco;
    try {
        TFileSuDisco disco(QStringLiteral("Scrittura file: ") + file, file);
        if (!disco.Preso()) return false;
        TMemIniFile& ini = disco.Ini;
        ini.EraseSection(SEZ_DATABASE);
        const bool postgres = IsPostgres(params);
        ini.WriteString(SEZ_DATABASE, QStringLiteral("Motore"),
                        postgres ? QStringLiteral("POSTGRESQL") : QStringLiteral("SQLITE"));
        if (postgres) {
            ini.WriteString(SEZ_DATABASE, QStringLiteral("Server"), params.Server);
            if (params.Porta > 0) ini.WriteInteger(SEZ_DATABASE, QStringLiteral("Porta"), params.Porta);
            ini.WriteString(SEZ_DATABASE, QStringLiteral("Istanza"), params.Istanza);
        } else if (params.Cartella != PrgConf.Dirs.DatiPredefinita) {
            ini.WriteString(SEZ_DATABASE, QStringLiteral("Cartella"), params.Cartella);
        }
        ini.WriteBool(SEZ_DATABASE, QStringLiteral("LoginModificato"), params.LoginModificato);
        if (params.LoginModificato) {
            ini.WriteString(SEZ_DATABASE, QStringLiteral("Authentication"), params.Authentication);
            if (params.Authentication.compare(AU_WINDOWS, Qt::CaseInsensitive) != 0) {
                ini.WriteString(SEZ_DATABASE, QStringLiteral("Username"), params.Username);
                ini.WriteBool(SEZ_DATABASE, QStringLiteral("SalvaPassword"), params.SalvaPassword);
                if (params.SalvaPassword)
                    ini.WriteString(SEZ_DATABASE, QStringLiteral("Password"),
                                    StringToHex(CodificaStringa(params.Password)));
            }
        }
        disco.Salva();
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("SalvaParametriDatabase"),
                              {QStringLiteral("Nome file: ") + file});
        return false;
    }
}

QString CercaIstanzaSQLServer() {
    SetProgressSplashForm(QStringLiteral("Attendere: ricerca server disponibili in corso..."), 0, 100);
    return QString();
}

void PreapriConnessioniDiAvvio() {
    // A guess that costs nothing when wrong: the file is read without its
    // semaphore and without a word to the user (its writers replace it
    // whole), and the start reads it again the ordinary way. Connections
    // opened for other settings are closed unused there.
    try {
        const QString file = PrgConf.Impostazioni.NomeFileSuDisco;
        if (file.isEmpty() || !QFileInfo::exists(file)) return;
        TMemIniFile ini(file);
        if (!ini.CaricaFile(nullptr)) return;
        TDBParams p = PrgConf.DBParams;
        LeggiParametriDatabase(ini, p);
        // A login with a password waits for the start: where the server
        // counts refused logins, a wrong one must cost one per try.
        if (!IsPostgres(p) || p.Server.isEmpty() || !p.Password.isEmpty()) return;
        PreapriConnessioneLocks(p);
        PreapriConnessioneDati(p);
    } catch (...) {
    }
}

namespace {

// What the start tells of a connection that failed: the cause as the server
// gave it, then what to do. The settings file is the place to look for a
// wrong server, database or login; a server whose connections are all taken
// has nothing wrong there, and waits for one to be freed.
QStringList RigheConnessioneFallita(const QString& server, const QStringList& motivo) {
    QStringList righe{TitoloConnessioneFallita(server, motivo), QString()};
    if (RifiutoDaTesto(motivo.join(u'\n')) == TRifiutoServer::Connessioni) {
        righe << motivo.value(0)
              << QStringLiteral("Altrimenti riprovare più tardi: \"Riprova\" tenta di nuovo la connessione.")
              << QString() << motivo.mid(1);
        return righe;
    }
    righe << motivo;
    righe << QString()
          << QStringLiteral("Verificare i parametri di connessione (sezione \"Database\") nel file:")
          << PrgConf.Impostazioni.NomeFileSuDisco;
    return righe;
}

} // namespace

bool CheckConnessioneAlServer() {
    try {
        TDBParams& p = PrgConf.DBParams;
        bool trovatoConRicerca = false;
        if (IsPostgres(p) && p.Server.isEmpty()) {
            const QString trovato = CercaIstanzaSQLServer();
            if (!trovato.isEmpty()) {
                p.Server = trovato;
                trovatoConRicerca = true;
            }
        }
        const QString server = NomeServer(p);
        const auto verificata = [&] {
            SetProgressSplashForm(QStringLiteral("Connessione al server: ") + NomeServer(p) +
                                      QStringLiteral(" verificata"),
                                  100, 100);
            SetFooterSplashForm(QStringLiteral("Connesso al database: ") + p.Database);
        };
        if (!server.isEmpty()) {
            for (;;) {
                SetProgressSplashForm(QStringLiteral("Attendere: tentativo di connessione al server ") +
                                          server + QStringLiteral(" in corso..."),
                                      0, 100);
                QStringList motivo;
                // The lock store's connection opens beside this one. A login
                // with a password waits for this one to be let in: where the
                // server counts refused logins, a wrong password is to cost
                // one per try of the user.
                const bool conPassword = !p.Password.isEmpty();
                if (IsPostgres(p) && !conPassword) PreapriConnessioneLocks(p);
                if (VerificaConnessioneSQLServer(p, &motivo, true)) {
                    if (IsPostgres(p) && conPassword) PreapriConnessioneLocks(p);
                    verificata();
                    if (trovatoConRicerca) SalvaParametriDatabase(p);
                    return true;
                }
                ScartaConnessioneLocksPreaperta();
                SetProgressSplashForm(
                    QStringLiteral("Connessione al server ") + server + QStringLiteral(" fallita"), 0, 100);
                SetFooterSplashForm(QString());
                // The cause is shown first, as the server gave it: a stopped
                // server, a missing database and a refused login need different
                // people to act, and most need no other server. Enter stops the
                // start; Riprova tries again once mended; the server's choice
                // is offered where the program has its window.
                const QStringList righe = RigheConnessioneFallita(server, motivo);
                const int risposta =
                    LoginSQLServer ? ViewQueryMessaggioRigheCaption(
                                         righe, QString(), tmErrore, {tbSi, tbNo, tbAnnulla}, tbAnnulla,
                                         {QStringLiteral("Riprova"), QStringLiteral("Selezione del server"),
                                          QStringLiteral("Annulla")})
                                   : ViewQueryMessaggioRigheCaption(
                                         righe, QString(), tmErrore, {tbSi, tbNo}, tbNo,
                                         {QStringLiteral("Riprova"), QStringLiteral("Annulla")});
                if (LoginSQLServer && risposta == mrNo) break;
                if (risposta != mrYes) return false;
            }
        }
        if (!LoginSQLServer) {
            ViewMessaggio(
                {QStringLiteral("Nessun server indicato per il database PostgreSQL."),
                 QStringLiteral(
                     "Indicarlo nei parametri di connessione (sezione \"Database\", chiave \"Server\") "
                     "del file:"),
                 PrgConf.Impostazioni.NomeFileSuDisco},
                QString(), tmErrore);
            return false;
        }
        if (!LoginSQLServer(p)) return false;
        SalvaParametriDatabase(p);
        verificata();
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CheckConnessioneAlServer"));
        return false;
    }
}
