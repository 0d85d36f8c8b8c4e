#include "database/LibDBSistema.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibLockUtils.h"
#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibNomeFile.h"
#include "framework/LibPrgConf.h"
#include "framework/LibSplashForm.h"
#include "framework/LibStringUtils.h"
#include "framework/LibUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Built at first use, not at start-up: the table names are defined in another
// file, whose static initialisation may come after this one's.
const QStringList& TabelleFile() {
    static const QStringList tabelle{TBL_FILE_INF, TBL_FILE_RES, TBL_FILE_MSK, TBL_FILE_GEN};
    return tabelle;
}

// The extensions the drop folder stores, in the order they are loaded, with their tables.
const std::vector<std::pair<QString, QString>>& CarichiDropFolder() {
    static const std::vector<std::pair<QString, QString>> carichi{
        {QStringLiteral("inf"), TBL_FILE_INF}, {QStringLiteral("res"), TBL_FILE_RES},
        {QStringLiteral("msk"), TBL_FILE_MSK}, {QStringLiteral("pdf"), TBL_FILE_GEN},
        {QStringLiteral("ini"), TBL_FILE_GEN}, {QStringLiteral("dpd"), TBL_FILE_GEN},
        {QStringLiteral("def"), TBL_FILE_GEN}, {QStringLiteral("trc"), TBL_FILE_GEN},
        {QStringLiteral("mdf"), TBL_FILE_GEN}, {QStringLiteral("doc"), TBL_FILE_GEN},
        {QStringLiteral("xsd"), TBL_FILE_GEN}, {QStringLiteral("xls"), TBL_FILE_GEN},
        {QStringLiteral("hfc"), TBL_FILE_GEN}};
    return carichi;
}

bool IsEstensioneDropFolder(const QString& estensione) {
    for (const auto& c : CarichiDropFolder())
        if (c.first.compare(estensione, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool Connesso() {
    return UniDB && UniDB->Connesso();
}

// The splash description names the table while it is created and is cleared
// whatever happens.
struct TDescrizioneCreazione {
    explicit TDescrizioneCreazione(const QString& nome) {
        SetDescrSplashForm(QStringLiteral("Creazione tabella: ") + nome + QStringLiteral(" in corso.."));
    }
    ~TDescrizioneCreazione() { SetDescrSplashForm(QString()); }
};

// The common road of the five creation routines.
bool CreaTabellaSistema(const QString& nomeFunzione, const QString& nome, const TListaCampiDef& colonne) {
    if (!Connesso()) return false;
    try {
        if (EsisteTabella(nome, false)) return true;
        TDescrizioneCreazione descrizione(nome);
        return CreaTabellaConIndice(nome, colonne);
    } catch (...) {
        SegnalaEccezioneRighe(nomeFunzione, {QStringLiteral("Nome tabella: ") + nome});
        return false;
    }
}

// Where a file is stored: its table and its key.
QString Chiave(const QString& nomeFile) {
    return QFileInfo(nomeFile).fileName().toLower();
}

QString UltModStored(const QString& tabella, const QString& chiave) {
    const auto righe = SelezionaRighe(
        QStringLiteral("select ultmod from ") + tabella + QStringLiteral(" where key1 = ?"), {chiave});
    return righe.isEmpty() ? QString() : righe.first().value(0).toString();
}

// The stored files as the start reads them, while the session keeps its
// catalogue (TUniDB::TieniCatalogo): the start asks for some sixty of them,
// each a round trip to a server, and one read brings the definitions (".inf",
// ".res", some 200 KB), the names and stamps of the others. Dropped when the start
// ends, another starts or this program stores a file.
class TCopiaFileTabelle {
public:
    // Whether the copy answers; esiste and contenuto are then the answer
    // (contenuto left null for a file whose bytes the copy does not hold).
    bool Cerca(const QString& tabella, const QString& chiave, bool& esiste, QByteArray* contenuto) {
        const quint64 turno = UniDB ? UniDB->TurnoCatalogo() : 0;
        if (turno == 0) {
            Dimentica();
            return false;
        }
        if (m_turno != turno) Leggi(turno);
        const QString k = tabella.toLower() + u'/' + chiave;
        esiste = m_nomi.contains(k);
        if (!contenuto) return true;
        const auto it = m_contenuti.constFind(k);
        if (esiste && it == m_contenuti.cend()) return false;
        if (esiste) *contenuto = *it;
        return true;
    }
    // The stamps of a table's files (the oldest of a name stored twice), when
    // the copy answers.
    bool Date(const QString& tabella, QHash<QString, QString>& date) {
        const quint64 turno = UniDB ? UniDB->TurnoCatalogo() : 0;
        if (turno == 0) {
            Dimentica();
            return false;
        }
        if (m_turno != turno) Leggi(turno);
        date = m_date.value(tabella.toLower());
        return true;
    }
    void Dimentica() {
        m_turno = 0;
        m_nomi.clear();
        m_contenuti.clear();
        m_date.clear();
    }

    // The reads given and the copy's own in one message, when the copy is
    // still to be read for this start; nothing otherwise (the caller reads
    // them itself).
    std::optional<std::vector<QList<QVariantList>>>
    LeggiInsieme(QList<QPair<QString, QVariantList>> letture) {
        const quint64 turno = UniDB ? UniDB->TurnoCatalogo() : 0;
        if (turno == 0 || m_turno == turno) return std::nullopt;
        QVariantList valori;
        const QString sql = Lettura(valori);
        if (sql.isEmpty()) return std::nullopt;
        letture.append({sql, valori});
        std::vector<QList<QVariantList>> lette = UniDB->SelezionaInsieme(letture);
        if (lette.size() != size_t(letture.size())) return std::nullopt;
        Dimentica();
        Prendi(lette.back());
        m_turno = turno;
        lette.pop_back();
        return lette;
    }

private:
    // The union that reads the copy, its values in valori; empty when there
    // is no table of files.
    static QString Lettura(QVariantList& valori) {
        static const QStringList conContenuto{TBL_FILE_INF, TBL_FILE_RES};
        // The main window's mask is read as soon as the window opens: its
        // bytes come with the others rather than in an exchange of their own.
        const QString maschera = PrgConf.NomeFileSQ.isEmpty() ? QString() : Chiave(PrgConf.NomeFileSQ);
        const QString tabellaMaschera = maschera.isEmpty() ? QString() : GetNomeFileTabella(maschera);
        QStringList parti;
        valori.clear();
        for (const QString& t : TabelleFile()) {
            if (!UniDB->EsisteTabella(t, false)) continue;
            QString contenuto = QStringLiteral("null");
            if (conContenuto.contains(t, Qt::CaseInsensitive)) {
                contenuto = QStringLiteral("testofile");
            } else if (t.compare(tabellaMaschera, Qt::CaseInsensitive) == 0) {
                contenuto = QStringLiteral("case when key1 = ? then testofile end");
                valori << maschera;
            }
            parti << QStringLiteral("select '%1', key1, ultmod, %2 from %1").arg(t.toLower(), contenuto);
        }
        // Contents first: a union takes the type of its first column.
        std::stable_sort(parti.begin(), parti.end(), [](const QString& a, const QString& b) {
            return a.endsWith(QStringLiteral("null from ") + a.section(u' ', -1)) <
                   b.endsWith(QStringLiteral("null from ") + b.section(u' ', -1));
        });
        return parti.join(QStringLiteral(" union all "));
    }

    void Prendi(const QList<QVariantList>& righe) {
        for (const QVariantList& r : righe) {
            const QString tabella = r.value(0).toString();
            const QString chiave = r.value(1).toString().toLower();
            const QString ultMod = r.value(2).toString();
            QHash<QString, QString>& date = m_date[tabella];
            const auto d = date.find(chiave);
            if (d == date.end())
                date.insert(chiave, ultMod);
            else if (ultMod < *d)
                *d = ultMod;
            const QString k = tabella + u'/' + chiave;
            if (m_nomi.contains(k)) continue;
            m_nomi.insert(k);
            if (!r.value(3).isNull()) m_contenuti.insert(k, r.value(3).toByteArray());
        }
    }

    void Leggi(quint64 turno) {
        Dimentica();
        QVariantList valori;
        const QString sql = Lettura(valori);
        if (!sql.isEmpty()) Prendi(SelezionaRighe(sql, valori));
        m_turno = turno;
    }

    quint64 m_turno = 0;
    QSet<QString> m_nomi;
    QHash<QString, QByteArray> m_contenuti;
    QHash<QString, QHash<QString, QString>> m_date;
};

TCopiaFileTabelle& CopiaFileTabelle() {
    static TCopiaFileTabelle copia;
    return copia;
}

} // namespace

std::vector<QList<QVariantList>>
SelezionaConLaCopiaDeiFile(const QList<QPair<QString, QVariantList>>& letture) {
    if (auto lette = CopiaFileTabelle().LeggiInsieme(letture)) return std::move(*lette);
    std::vector<QList<QVariantList>> lette;
    for (const auto& [sql, valori] : letture)
        lette.push_back(SelezionaRighe(sql, valori));
    return lette;
}

namespace {

enum TEsitoFile { efScritto, efGiaPresente, efRifiutato, efErrore };

// giaBloccata: the caller holds the table's lock for a whole run of files.
TEsitoFile ScriviFileTabella(const QString& tabella, const QString& nomeFile, const QByteArray& contenuto,
                             const QString& ultMod, bool giaBloccata = false) {
    const QString chiave = Chiave(nomeFile);
    if (chiave.size() > LUNGHEZZA_NOME_FILE_TABELLA) {
        ViewMessaggio({QStringLiteral("Funzione: AggiornaFileTabella"),
                       QStringLiteral("Lunghezza nome file ") + chiave + QStringLiteral(" > di ") +
                           QString::number(LUNGHEZZA_NOME_FILE_TABELLA)});
        return efRifiutato;
    }
    if (!Connesso()) return efErrore;
    QString stored;
    bool lock = false;
    try {
        if (!giaBloccata) {
            lock = LockNomeTabella(tabella,
                                   QStringLiteral("aggiornamento file tabella: ") + tabella +
                                       QStringLiteral(" - ") + chiave,
                                   false);
            if (!lock) return efErrore;
        }
        const auto righe = SelezionaRighe(
            QStringLiteral("select ultmod from ") + tabella + QStringLiteral(" where key1 = ?"), {chiave});
        TEsitoFile esito = efGiaPresente;
        if (righe.isEmpty()) {
            if (EseguiIstruzione(QStringLiteral("insert into ") + tabella +
                                     QStringLiteral(" (key1, testofile, ultmod) values (?, ?, ?)"),
                                 {chiave, contenuto, ultMod}) != 1)
                throw EErroreDB(QStringLiteral("File non memorizzato"));
            esito = efScritto;
        } else {
            stored = righe.first().value(0).toString();
            if (ultMod > stored) {
                // Every row of the key is replaced, so no older twin can be read later.
                if (EseguiIstruzione(QStringLiteral("update ") + tabella +
                                         QStringLiteral(" set testofile = ?, ultmod = ? where key1 = ?"),
                                     {contenuto, ultMod, chiave}) < 1)
                    throw EErroreDB(QStringLiteral("File non memorizzato"));
                esito = efScritto;
            }
        }
        if (esito == efScritto) {
            CopiaFileTabelle().Dimentica();
            TFileTabellaInsieme::Dimentica();
        }
        if (lock) UnlockNomeTabella(tabella);
        return esito;
    } catch (...) {
        if (lock) UnlockNomeTabella(tabella);
        SegnalaEccezioneRighe(QStringLiteral("AggiornaFileTabella"),
                              {QStringLiteral("Nome tabella: ") + tabella,
                               QStringLiteral("Nome file: ") + chiave,
                               QStringLiteral("Ultima modifica file: ") + ultMod,
                               QStringLiteral("Ultima modifca tabella: ") + stored});
        return efErrore;
    }
}

// The files of the folder of a mask "folder/*.ext". The drop folder's listing
// is case-sensitive on Linux while the masks are not: the extension is
// compared here instead.
QStringList FileDellaMaschera(const QString& maschera) {
    const QFileInfo infoMaschera(maschera);
    const QString estensione = infoMaschera.suffix();
    QStringList file;
    for (const QString& f : GetListaFile(infoMaschera.path() + QStringLiteral("/*")))
        if (QFileInfo(f).suffix().compare(estensione, Qt::CaseInsensitive) == 0) file << f;
    return file;
}

void EliminaFileDropFolder(const QString& nomeFile) {
    SafeSetFileAttributes(nomeFile, faArchive);
    SafeDeleteFile(nomeFile);
}

bool LeggiBytes(const QString& nomeFile, QByteArray& contenuto) {
    contenuto.clear();
    if (!Connesso()) return false;
    const QString chiave = Chiave(nomeFile);
    bool esiste = false;
    if (TFileTabellaInsieme::Cerca(GetNomeFileTabella(chiave), chiave, esiste, &contenuto)) return esiste;
    if (CopiaFileTabelle().Cerca(GetNomeFileTabella(chiave), chiave, esiste, &contenuto)) return esiste;
    const auto righe = SelezionaRighe(QStringLiteral("select testofile from ") + GetNomeFileTabella(chiave) +
                                          QStringLiteral(" where key1 = ?"),
                                      {chiave});
    if (righe.isEmpty()) return false;
    contenuto = righe.first().value(0).toByteArray();
    return true;
}

} // namespace

QString GetNomeFileTabella(const QString& nomeFile) {
    return NomeFileTabellaDefinizioni(nomeFile);
}

bool IsTabellaDiSistema(const QString& nomeTabella) {
    return TabelleFile().contains(nomeTabella, Qt::CaseInsensitive);
}

bool CreaFileTabella(const QString& nomeTabella) {
    if (!Connesso()) return false;
    const QString nome = nomeTabella.toLower();
    try {
        if (EsisteTabella(nome, false)) return true;
        TDescrizioneCreazione descrizione(nome);
        // The content column is binary, which no definition kind describes:
        // the statement is written here with the dialect's own column types.
        TDialettoDB& d = UniDB->Dialetto();
        const TListaCampiDef& colonne = ColonneTabellaSistema(TBL_FILE_INF);
        const QStringList def = d.DefinizioniColonne({colonne[0], colonne[2]});
        return CreaTabellaConIndice(nome, colonne,
                                    QStringLiteral("create table ") + nome + QStringLiteral(" (") + def[0] +
                                        QStringLiteral(", testofile ") + d.TipoBlob() + QStringLiteral(", ") +
                                        def[1] + QStringLiteral(")"));
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CreaFileTabella"), {QStringLiteral("Nome tabella: ") + nome});
        return false;
    }
}

bool AggiornaIndiciFileTabelle() {
    if (!Connesso()) return false;
    QString corrente;
    try {
        // key1 first, then ultmod, as each engine writes the statement back.
        static const QRegularExpression conDate(
            QStringLiteral("\\(\\s*\"?key1\"?(\\s+asc)?\\s*,\\s*\"?ultmod\"?"),
            QRegularExpression::CaseInsensitiveOption);
        TEsecutoreUniDB ex;
        for (const QString& t : TabelleFile()) {
            corrente = t;
            // A table of that name made with other columns has nothing to put in the index.
            if (!UniDB->EsisteTabella(t, false) ||
                !EsisteCampo(GetListaCampiTabella(t), {QStringLiteral("key1"), QStringLiteral("ultmod")}))
                continue;
            const auto indici = UniDB->Dialetto().IndiciTabella(ex, t);
            const bool fatto = std::any_of(indici.begin(), indici.end(), [](const auto& indice) {
                return conDate.match(indice.second).hasMatch();
            });
            if (!fatto && !CreaIndice(t)) return false;
        }
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("AggiornaIndiciFileTabelle"),
                              {QStringLiteral("Nome tabella: ") + corrente});
        return false;
    }
}

const std::vector<TTabellaSistemaDati>& TabelleSistemaDatabaseDati() {
    // The content column of the file tables is binary, which no definition
    // kind describes: it reads back from either engine's catalogue as
    // tcUnknown.
    static const TListaCampiDef file{{QStringLiteral("key1"), tcText, LUNGHEZZA_NOME_FILE_TABELLA},
                                     {QStringLiteral("testofile"), tcUnknown, 0},
                                     {QStringLiteral("ultmod"), tcText, 18}};
    static const std::vector<TTabellaSistemaDati> tabelle{
        {TBL_APP_VERSION,
         {{QStringLiteral("key1"), tcText, 20},
          {QStringLiteral("anno"), tcText, 10},
          {QStringLiteral("build"), tcText, 30},
          {QStringLiteral("firstrun"), tcDate, 0},
          {QStringLiteral("username"), tcText, 30},
          {QStringLiteral("computer"), tcText, 30},
          {QStringLiteral("reserved"), tcText, 50}},
         true},
        {TBL_IMPOSTAZIONI,
         {{QStringLiteral("key1"), tcText, 20},
          {QStringLiteral("key2"), tcInteger, 0},
          {QStringLiteral("applicazione"), tcText, 20},
          {QStringLiteral("utente"), tcText, 30},
          {QStringLiteral("identificativo"), tcText, 80},
          {QStringLiteral("valore"), tcMemo, 0},
          {QStringLiteral("info"), tcText, 50},
          {QStringLiteral("reserved"), tcText, 50}},
         true},
        {TBL_FILE_INF, file, true},
        {TBL_FILE_RES, file, true},
        {TBL_FILE_MSK, file, true},
        {TBL_FILE_GEN, file, true},
        {TBL_ELENCOIMM,
         {{QStringLiteral("key1"), tcText, 20},
          {QStringLiteral("filexml"), tcMemo, 0},
          {QStringLiteral("ultmod"), tcText, 18}},
         false},
        {TBL_INFO_PC,
         {{QStringLiteral("key1"), tcText, 30},
          {QStringLiteral("key2"), tcText, 18},
          {QStringLiteral("versione"), tcText, 1},
          {QStringLiteral("info"), tcText, 200},
          {QStringLiteral("reserved"), tcText, 50},
          {QStringLiteral("ultmod"), tcText, 18}},
         false},
    };
    return tabelle;
}

const TListaCampiDef& ColonneTabellaSistema(const QString& nomeTabella) {
    for (const TTabellaSistemaDati& t : TabelleSistemaDatabaseDati())
        if (t.Nome.compare(nomeTabella, Qt::CaseInsensitive) == 0) return t.Colonne;
    static const TListaCampiDef nessuna;
    return nessuna;
}

bool CreaTabellaElencoImmobili() {
    return CreaTabellaSistema(QStringLiteral("CreaTabellaElencoImmobili"), TBL_ELENCOIMM,
                              ColonneTabellaSistema(TBL_ELENCOIMM));
}

bool CreaTabellaVersioneApplicazione() {
    return CreaTabellaSistema(QStringLiteral("CreaTabellaVersioneApplicazione"), TBL_APP_VERSION,
                              ColonneTabellaSistema(TBL_APP_VERSION));
}

bool CreaTabellaImpostazioni() {
    return CreaTabellaSistema(QStringLiteral("CreaTabellaImpostazioni"), TBL_IMPOSTAZIONI,
                              ColonneTabellaSistema(TBL_IMPOSTAZIONI));
}

bool CreaTabellaInfoPC() {
    return CreaTabellaSistema(QStringLiteral("CreaTabellaInfoPC"), TBL_INFO_PC,
                              ColonneTabellaSistema(TBL_INFO_PC));
}

namespace {
bool AggiornaFileTabellaDaMaschere(const QString& nomeTabella, const QStringList& maschere, bool giaBloccato);
} // namespace

bool AggiornaTabelleDiSistema() {
    for (const QString& t : TabelleFile())
        if (!CreaFileTabella(t)) return false;
    const QString cartella = PrgConf.Dirs.ImportaDati;
    // The extensions of one table go together: one lock and one transaction
    // a table, not one for each kind of file it stores.
    std::vector<std::pair<QString, QStringList>> perTabella;
    for (const auto& [estensione, tabella] : CarichiDropFolder()) {
        if (perTabella.empty() || perTabella.back().first != tabella) perTabella.push_back({tabella, {}});
        perTabella.back().second << cartella + QStringLiteral("*.") + estensione;
    }
    // The lock shared with the other workstations is taken once for the
    // pass, and not at all for an empty drop folder, as at nearly every start.
    bool vuota = true;
    try {
        for (const auto& [tabella, maschere] : perTabella)
            for (const QString& m : maschere)
                vuota = vuota && FileDellaMaschera(m).isEmpty();
    } catch (...) {
        vuota = false;
    }
    if (!vuota &&
        !AcquisisciLock(LOCK_AGGIORNA_FILE_TABELLA, QStringLiteral("Aggiornamento file tabella"), true))
        return false;
    bool ok = true;
    for (const auto& [tabella, maschere] : perTabella)
        if (!(ok = AggiornaFileTabellaDaMaschere(tabella, maschere, !vuota))) break;
    if (!vuota) RilasciaLock(LOCK_AGGIORNA_FILE_TABELLA);
    if (!ok) return false;
    EliminoFileNonDiSistema(cartella + QStringLiteral("*.txt"));
    return true;
}

bool AggiornaFileTabella(const QString& nomeTabella, const QString& maschera) {
    return AggiornaFileTabellaDaMaschere(nomeTabella, QStringList{maschera});
}

bool AggiornaFileTabellaDaMaschere(const QString& nomeTabella, const QStringList& maschere) {
    return AggiornaFileTabellaDaMaschere(nomeTabella, maschere, false);
}

namespace {
// giaBloccato: the caller holds LOCK_AGGIORNA_FILE_TABELLA for a whole pass.
bool AggiornaFileTabellaDaMaschere(const QString& nomeTabella, const QStringList& maschere,
                                   bool giaBloccato) {
    const QString maschera = maschere.join(QStringLiteral(", "));
    const auto fileDelleMaschere = [&maschere] {
        QStringList file;
        for (const QString& m : maschere)
            file << FileDellaMaschera(m);
        return file;
    };
    SetProgressSplashForm(QStringLiteral("Verifica tabella di sistema ") + nomeTabella +
                              QStringLiteral(" da aggiornare in corso... "),
                          0, 100);
    SetDescrSplashForm(QString());
    // An empty drop folder, as at nearly every start, needs no lock shared
    // with the other workstations; the folder is read again under the lock.
    try {
        if (fileDelleMaschere().isEmpty()) {
            SetFooterSplashForm(QString());
            return true;
        }
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("AggiornaFileTabella"),
                              {QStringLiteral("Nome tabella: ") + nomeTabella,
                               QStringLiteral("Path: ") + maschera, QStringLiteral("Nome file: ")});
        return false;
    }
    if (!giaBloccato &&
        !AcquisisciLock(LOCK_AGGIORNA_FILE_TABELLA, QStringLiteral("Aggiornamento file tabella"), true))
        return false;
    QString corrente;
    bool ok = true;
    // The table is held once for the whole folder: a first start stores a
    // hundred files, and a lock taken and given back for each cost as many
    // round trips to a server as the files themselves.
    if (!LockNomeTabella(nomeTabella, QStringLiteral("aggiornamento file tabella: ") + nomeTabella, false)) {
        if (!giaBloccato) RilasciaLock(LOCK_AGGIORNA_FILE_TABELLA);
        return false;
    }
    try {
        const QStringList file = fileDelleMaschere();
        const int n = int(file.size());
        // The stored dates read once; the files newer than them written
        // together in one transaction, a few messages to a server instead
        // of three exchanges a file. A file leaves the drop folder only once
        // the transaction that holds it is committed.
        QHash<QString, QString> date;
        for (const QVariantList& r :
             SelezionaRighe(QStringLiteral("select key1, ultmod from ") + nomeTabella)) {
            const QString chiave = r.value(0).toString();
            const QString ultMod = r.value(1).toString();
            // Of a key stored twice the older date counts, as the lookup by key
            // finds either row.
            const auto d = date.find(chiave);
            if (d == date.end())
                date.insert(chiave, ultMod);
            else if (ultMod < *d)
                *d = ultMod;
        }
        QStringList daEliminare;
        QList<QPair<QString, QVariantList>> istruzioni;
        qint64 byte = 0;
        const QString inserisci = QStringLiteral("insert into ") + nomeTabella +
                                  QStringLiteral(" (key1, testofile, ultmod) values (?, ?, ?)");
        const QString aggiorna = QStringLiteral("update ") + nomeTabella +
                                 QStringLiteral(" set testofile = ?, ultmod = ? where key1 = ?");
        std::optional<TTransazione> transazione;
        const auto invia = [&] {
            if (istruzioni.isEmpty()) return;
            if (!transazione) {
                transazione.emplace();
                if (!transazione->Aperta()) throw EErroreDB(QStringLiteral("File non memorizzato"));
            }
            UniDB->EseguiInSequenza(istruzioni);
            istruzioni.clear();
            byte = 0;
        };
        for (int i = 0; i < n; ++i) {
            corrente = file[i];
            if (!QFileInfo::exists(corrente)) continue;
            const QString nome = Chiave(corrente);
            SetDescrSplashForm(QStringLiteral("Aggiornamento tabella: ") + nomeTabella +
                               QStringLiteral(" File: [") + nome + QStringLiteral("] ") +
                               QString::number(i + 1) + QStringLiteral(" di ") + QString::number(n));
            if (nome.size() > LUNGHEZZA_NOME_FILE_TABELLA) {
                ViewMessaggio({QStringLiteral("Funzione: AggiornaFileTabella"),
                               QStringLiteral("Lunghezza nome file ") + nome + QStringLiteral(" > di ") +
                                   QString::number(LUNGHEZZA_NOME_FILE_TABELLA)});
                continue;
            }
            const QString stamp = GetTimeStamp(GetDataFile(corrente), false);
            const auto stored = date.constFind(nome);
            if (stored == date.constEnd() || stamp > *stored) {
                QFile f(corrente);
                if (!f.open(QIODevice::ReadOnly))
                    throw EInOutError(QStringLiteral("Impossibile leggere il file: ") + corrente);
                const QByteArray contenuto = f.readAll();
                // Every row of the key is replaced, so no older twin can be read later.
                if (stored == date.constEnd())
                    istruzioni.append({inserisci, {nome, contenuto, stamp}});
                else
                    istruzioni.append({aggiorna, {contenuto, stamp, nome}});
                date.insert(nome, stamp);
                byte += contenuto.size();
                // A message of a few megabytes at most.
                if (byte > 4 * 1024 * 1024) invia();
            }
            daEliminare << corrente;
        }
        // Files that fit in one message go with the transaction's start and
        // commit in it, as at a first start; more are sent a few megabytes
        // at a time in the transaction opened for them.
        const bool inUnMessaggio = !transazione && !istruzioni.isEmpty();
        if (inUnMessaggio) {
            EseguiInUnaTransazione(istruzioni);
            istruzioni.clear();
        }
        invia();
        if (transazione && !transazione->Consolida()) throw EErroreDB(QStringLiteral("File non memorizzato"));
        if (transazione || inUnMessaggio) {
            CopiaFileTabelle().Dimentica();
            TFileTabellaInsieme::Dimentica();
        }
        for (const QString& f : std::as_const(daEliminare))
            EliminaFileDropFolder(f);
        if (n > 0)
            SetProgressSplashForm(QStringLiteral("Aggiornamento tabella di sistema ") + nomeTabella +
                                      QStringLiteral(" completata"),
                                  100, 100);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("AggiornaFileTabella"),
                              {QStringLiteral("Nome tabella: ") + nomeTabella,
                               QStringLiteral("Path: ") + maschera,
                               QStringLiteral("Nome file: ") + corrente});
        ok = false;
    }
    UnlockNomeTabella(nomeTabella);
    if (!giaBloccato) RilasciaLock(LOCK_AGGIORNA_FILE_TABELLA);
    SetDescrSplashForm(QString());
    SetFooterSplashForm(QString());
    return ok;
}
} // namespace

bool AggiornaFileTabella(const QString& nomeTabella, const QString& nomeFile, const QByteArray& contenuto,
                         const QString& ultMod) {
    const TEsitoFile esito = ScriviFileTabella(nomeTabella, nomeFile, contenuto, ultMod);
    return esito == efScritto || esito == efGiaPresente;
}

void EliminoFileNonDiSistema(const QString& maschera) {
    try {
        for (const QString& f : FileDellaMaschera(maschera))
            EliminaFileDropFolder(f);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EliminoFileNonDiSistema"));
    }
}

bool EsisteFileTabella(const QString& nomeFile) {
    if (!Connesso()) return false;
    try {
        const QString chiave = Chiave(nomeFile);
        bool esiste = false;
        if (TFileTabellaInsieme::Cerca(GetNomeFileTabella(chiave), chiave, esiste, nullptr)) return esiste;
        if (CopiaFileTabelle().Cerca(GetNomeFileTabella(chiave), chiave, esiste, nullptr)) return esiste;
        return !SelezionaRighe(QStringLiteral("select 1 from ") + GetNomeFileTabella(chiave) +
                                   QStringLiteral(" where key1 = ?"),
                               {chiave})
                    .isEmpty();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("EsisteFileTabella"),
                              {QStringLiteral("Nome file: ") + nomeFile});
        return false;
    }
}

bool FileTabellaToBytes(const QString& nomeFile, QByteArray& contenuto) {
    try {
        return LeggiBytes(nomeFile, contenuto);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("FileTabellaToBytes"),
                              {QStringLiteral("Nome file: ") + nomeFile});
        return false;
    }
}

QString FileTabellaToString(const QString& nomeFile) {
    try {
        QByteArray b;
        if (LeggiBytes(nomeFile, b)) return Cp1252::AnsiToString(b);
        if (Connesso())
            ViewMessaggio({QStringLiteral("Record non trovato"),
                           QStringLiteral("Nome tabella: ") + GetNomeFileTabella(nomeFile),
                           QStringLiteral("Valore campo chiave: ") + Chiave(nomeFile)},
                          QString(), tmErrore);
        return QString();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("FileTabellaToString"),
                              {QStringLiteral("Nome file: ") + nomeFile});
        return QString();
    }
}

bool FileTabellaToFile(const QString& nomeFile, const QString& destinazione) {
    QString path;
    try {
        QByteArray b;
        if (!LeggiBytes(nomeFile, b)) {
            ViewMessaggio({QStringLiteral("Funzione: FileTabellaToFile"),
                           QStringLiteral("File ") + nomeFile + QStringLiteral(" non trovato"),
                           QStringLiteral("Path: ") + destinazione});
            return false;
        }
        // The stored file's name joins a folder only as the one name routine
        // leaves it.
        const QString nome = QFileInfo(nomeFile).fileName();
        if (destinazione.isEmpty() || destinazione.endsWith(u'/') || destinazione.endsWith(u'\\')) {
            if (nome.isEmpty() || NomeFileDaTesto(nome) != nome)
                throw Exception(QStringLiteral("Nome di file non valido: ") + nomeFile.left(80));
            path = (destinazione.isEmpty() ? PrgConf.Dirs.Temp : destinazione) + nome;
        } else {
            path = destinazione;
        }
        if (!AnsiStringToFile(path, b))
            throw EInOutError(QStringLiteral("Impossibile scrivere il file: ") + path);
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("FileTabellaToFile"),
            {QStringLiteral("Nome file tabella: ") + nomeFile, QStringLiteral("Path dest: ") + path});
        return false;
    }
}

std::unique_ptr<TMemIniFile> FileTabellaToMemIni(const QString& nomeFile) {
    try {
        auto ini = std::make_unique<TMemIniFile>();
        QByteArray b;
        if (LeggiBytes(nomeFile, b)) ini->SetBytes(b);
        return ini;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("FileTabellaToMemIni"),
                              {QStringLiteral("Nome file tabella: ") + nomeFile});
        return nullptr;
    }
}

bool AggiornaTabellaElencoImmobili(const QString& chiave, const QString& xml, const QString& ultMod,
                                   bool sostituisci) {
    if (!Connesso()) return false;
    bool lock = false;
    bool ok = false;
    try {
        lock = LockNomeTabella(TBL_ELENCOIMM, QStringLiteral("Aggiornamento elenco immobili"), true);
        if (lock) {
            if (sostituisci || ultMod > UltModStored(TBL_ELENCOIMM, chiave)) {
                const int righe = EseguiIstruzione(
                    QStringLiteral("update tbl_elencoimm set filexml = ?, ultmod = ? where key1 = ?"),
                    {xml, ultMod, chiave});
                ok = righe > 0 || EseguiIstruzione(QStringLiteral("insert into tbl_elencoimm (key1, filexml, "
                                                                  "ultmod) values (?, ?, ?)"),
                                                   {chiave, xml, ultMod}) == 1;
            } else {
                ok = true; // the table already holds this list or a newer one
            }
        }
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("AggiornaTabellaElencoImmobili"),
                              {QStringLiteral("Chiave: ") + chiave});
        ok = false;
    }
    if (lock) UnlockNomeTabella(TBL_ELENCOIMM);
    return ok;
}

QString GetFileXMLElencoImmobili(const QString& chiave) {
    if (!Connesso()) return QString();
    try {
        const auto righe =
            SelezionaRighe(QStringLiteral("select filexml from tbl_elencoimm where key1 = ?"), {chiave});
        return righe.isEmpty() ? QString() : righe.first().value(0).toString();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("GetFileXMLElencoImmobili"),
                              {QStringLiteral("Chiave: ") + chiave});
        return QString();
    }
}

bool EsisteElencoImmobili(const QString& chiave) {
    if (!Connesso()) return false;
    try {
        return !SelezionaRighe(QStringLiteral("select 1 from tbl_elencoimm where key1 = ?"), {chiave})
                    .isEmpty();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("EsisteElencoImmobili"), {QStringLiteral("Chiave: ") + chiave});
        return false;
    }
}

namespace {
// The dates the file tables hold, read once per table for a whole pass
// instead of one query per file: lower-case key -> date; a table that does
// not exist holds nothing. Of two rows with the same key the older date
// counts, so such a file is offered again rather than taken as stored.
class TDateFileTabelle {
public:
    // The file tables hold this file with a date at least as recent.
    bool GiaMemorizzato(const QFileInfo& fi) {
        const QString tabella = GetNomeFileTabella(fi.fileName());
        if (tabella.isEmpty()) return false;
        const QHash<QString, QString>& date = Date(tabella);
        const auto it = date.constFind(Chiave(fi.fileName()));
        return it != date.constEnd() && GetTimeStamp(fi.lastModified(), false) <= *it;
    }

private:
    const QHash<QString, QString>& Date(const QString& tabella) {
        auto it = m_tabelle.find(tabella);
        if (it != m_tabelle.end()) return *it;
        QHash<QString, QString> date;
        if (CopiaFileTabelle().Date(tabella, date)) return *m_tabelle.insert(tabella, std::move(date));
        // In the order of key1 SQLite reads the pairs from the table's index,
        // which holds both, instead of walking each row past its stored file.
        if (UniDB && UniDB->EsisteTabella(tabella, false))
            for (const QVariantList& r : SelezionaRighe(QStringLiteral("select key1, ultmod from ") +
                                                        tabella + QStringLiteral(" order by key1"))) {
                const QString chiave = r.value(0).toString().toLower();
                const QString ultMod = r.value(1).toString();
                auto d = date.find(chiave);
                if (d == date.end())
                    date.insert(chiave, ultMod);
                else if (ultMod < *d)
                    *d = ultMod;
            }
        return *m_tabelle.insert(tabella, std::move(date));
    }

    QHash<QString, QHash<QString, QString>> m_tabelle;
};
} // namespace

bool ConsegnaFileInstallazione(const QString& cartella) {
    QString corrente;
    try {
        const QString destinazione = PrgConf.Dirs.ImportaDati;
        if (cartella.isEmpty() || destinazione.isEmpty()) return true;
        CreaDirectorySeNonEsiste(destinazione);
        TDateFileTabelle memorizzati;
        const QDir origine(cartella);
        for (const QFileInfo& fi : origine.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
            corrente = fi.absoluteFilePath();
            const QString dest = destinazione + fi.fileName();
            if (!IsEstensioneDropFolder(fi.suffix()) || QFileInfo::exists(dest)) continue;
            // A file the table already holds, as new or newer, would only be
            // copied here to be compared and deleted again at every start.
            if (memorizzati.GiaMemorizzato(fi)) continue;
            if (!QFile::copy(corrente, dest))
                throw EInOutError(QStringLiteral("Impossibile copiare il file in: ") + dest);
            QFile copia(dest);
            if (!copia.open(QIODevice::ReadWrite) ||
                !copia.setFileTime(fi.lastModified(), QFileDevice::FileModificationTime))
                throw EInOutError(QStringLiteral("Impossibile impostare la data del file: ") + dest);
        }
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("ConsegnaFileInstallazione"),
            {QStringLiteral("Cartella: ") + cartella, QStringLiteral("Nome file: ") + corrente});
        return false;
    }
}

bool TSorgenteFileTabelle::EsisteFile(const QString& nomeFile) const {
    return EsisteFileTabella(nomeFile);
}

bool TSorgenteFileTabelle::LeggiFile(const QString& nomeFile, QByteArray& contenuto) const {
    return FileTabellaToBytes(nomeFile, contenuto);
}
