/*
 * Imports tax returns from a folder of XML table files into the database, and runs the window that
 * lists and ticks them. TImportazioneDich reads the whole folder into memory, grouped by table and
 * code, and then writes one taxpayer at a time, each in a transaction of its own and under a key
 * lock. CaricaTabelleXml must succeed before anything is imported, and ImportaAnagraficheNuove
 * runs last, since it passes over the codes that were refused or renamed. The window drives these
 * steps in the user's thread; its progress callbacks process events, which is how a press on the
 * stop button gets through.
 */
#include "admin/LibImportDich.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBXML.h"
#include "database/LibImpostazioni.h"
#include "database/LibLockUtils.h"
#include "database/LibNumerazioneVL.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibResUtils.h"
#include "framework/LibUtils.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

const QString TABELLA_ELENCO = QStringLiteral("#imp_elenco_dichiaranti");

// A missing callback counts as "go on". Several callers ignore the result on purpose: the work
// then runs to its end and the stop is seen by the next loop that tests it.
bool Avanza(const TAvanzamento& avanza, const QString& testo, int posizione, int massimo) {
    return !avanza || avanza(testo, posizione, massimo);
}

bool Uguali(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Also called from an error path, where the table may never have been made, hence the check for it
// first.
void Elimina(const QString& tabella) {
    if (UniDB && UniDB->EsisteTabella(tabella, false)) UniDB->EliminaTabella(tabella);
}

// Codes are compared as the engines compare text columns: case ignored.
QString ChiaveCodice(const QString& codice) {
    return codice.toCaseFolded();
}

// The limit of one row lets the engine stop at the first match. The table name is joined into the
// text, so it must be a checked or configured name; the code travels as a parameter.
bool HaRighe(const QString& tabella, const QString& codice) {
    return !SelezionaRighe(UniDB->Dialetto().LimitaRighe(QStringLiteral("select 1 from ") + tabella +
                                                             QStringLiteral(" where key1 = ?"),
                                                         1),
                           {codice})
                .isEmpty();
}

const QString INFO_LOCK = QStringLiteral("Importazione in corso");
constexpr int BLOCCO_MASSIMO = 50;
// The time a group of keys should stay held, in milliseconds. RilasciaChiavi divides it by the
// measured time for one taxpayer to size the next group, within BLOCCO_MASSIMO.
constexpr qint64 DURATA_BLOCCO_MS = 3000;

// The form of a code used for lock names: without outer blanks and in capitals, so two spellings
// of a code meet on the same lock. The row lookups use ChiaveCodice instead, which keeps the
// blanks.
QString NomeChiave(const QString& codice) {
    return codice.trimmed().toUpper();
}

// The key lock of a taxpayer for the length of its import, unless the keys
// held together hold it already (they release it with the others).
class TChiaveImportazione {
public:
    // With no lock manager the key counts as taken, so the import goes on without locks. Otherwise
    // a key not yet held is asked for here, and Presa tells whether it was granted.
    TChiaveImportazione(const QString& codice, bool tenuta) : m_codice(NomeChiave(codice)) {
        m_propria = !tenuta;
        m_presa = tenuta || !Locks || StartLock(m_codice, ltKey, INFO_LOCK, true);
    }
    ~TChiaveImportazione() {
        // Releases only a lock this object took itself; one held by the group stays until
        // RilasciaChiavi.
        if (m_propria && m_presa && Locks) EndLock(m_codice, ltKey);
    }
    // A copy would release the same lock twice.
    TChiaveImportazione(const TChiaveImportazione&) = delete;
    TChiaveImportazione& operator=(const TChiaveImportazione&) = delete;
    bool Presa() const { return m_presa; }

private:
    QString m_codice;
    bool m_propria;
    bool m_presa;
};

} // namespace

bool LeggiDichiarantiCartella(const QString& cartella, std::vector<TDichiaranteImportabile>& elenco) {
    elenco.clear();
    try {
        // An export cut off while it took the folder's place is completed first.
        RecuperaEsportazione(cartella);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("LoadDichiaranti"));
        return false;
    }
    const QString file = ConDelimitatore(cartella) + PrefissoFileEsportazione() +
                         GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0) + QStringLiteral(".xml");
    if (!QFileInfo::exists(file)) {
        ViewMessaggioTesto(QStringLiteral("File non trovato: ") + file, QString(), tmInformazione);
        return false;
    }
    try {
        // The column names come from the configuration and are joined into the SQL text, so they
        // are checked first. The first name column may be missing; the surname column may not.
        const QString c = PrgConf.CurrDich.NomeCampoCognome;
        const QString n = PrgConf.CurrDich.NomeCampoNome;
        if (!TDialettoDB::IsNomeValido(c) || (!n.isEmpty() && !TDialettoDB::IsNomeValido(n)))
            throw EErroreDB(QStringLiteral("Nome colonna non valido: ") + c + u' ' + n);
        Elimina(TABELLA_ELENCO);
        if (!XMLToTabella(file, TABELLA_ELENCO)) return false;
        const auto righe =
            SelezionaRighe(QStringLiteral("select key1,") + c + (n.isEmpty() ? QString() : u',' + n) +
                           QStringLiteral(" from ") + TABELLA_ELENCO);
        // The rows are in memory now, so the work table can go before the registry is read.
        Elimina(TABELLA_ELENCO);
        // The codes of the registry are read once into a set, in lower case, instead of running a
        // query for each row of the list. Without a registry table the set stays empty and the
        // whole list shows as not present.
        QSet<QString> registro;
        const QString au = GetNomeTabellaRes(0, 0);
        if (!au.isEmpty() && UniDB->EsisteTabella(au, false))
            for (const QVariantList& r : SelezionaRighe(QStringLiteral("select key1 from ") + au))
                registro.insert(r.value(0).toString().toLower());
        for (const QVariantList& r : righe) {
            TDichiaranteImportabile d;
            d.Key1 = r.value(0).toString();
            d.Cognome = r.value(1).toString();
            if (!n.isEmpty()) d.Nome = r.value(2).toString();
            d.GiaPresente = registro.contains(d.Key1.toLower());
            elenco.push_back(d);
        }
        return true;
    } catch (...) {
        Elimina(TABELLA_ELENCO);
        SegnalaEccezione(QStringLiteral("LoadDichiaranti"));
        return false;
    }
}

// ---------------------------------------------------------------------------

TImportazioneDich::TImportazioneDich(const QString& cartella)
    : m_cartella(ConDelimitatore(cartella)), m_au(GetNomeTabellaRes(0, 0)),
      m_auAltro(GetNomeTabellaRes(500, 0)) {
}

TImportazioneDich::~TImportazioneDich() {
    // An exception must not leave a destructor, above all while another one is unwinding the
    // stack, so a failure to release is reported here.
    try {
        RilasciaChiavi();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("RilasciaChiavi"));
    }
    EliminaTabelleImportazione();
}

// Takes the locks of the next taxpayers in one request. The earlier group is released first, which
// also works out the size of the new one. Blank, invalid and repeated codes are left out and do
// not count towards that size.
void TImportazioneDich::TieniChiavi(const QStringList& destinazioni) {
    RilasciaChiavi();
    QStringList chiavi;
    for (const QString& d : destinazioni) {
        if (chiavi.size() >= m_dimensioneBlocco) break;
        const QString c = NomeChiave(d);
        // A code that is no code is refused by the import itself, with its report.
        if (c.isEmpty() || !MotivoChiaveDaFile(d).isEmpty() || chiavi.contains(c)) continue;
        chiavi << c;
    }
    if (!Locks || chiavi.isEmpty()) return;
    const std::vector<bool> prese = StartLockChiavi(chiavi, INFO_LOCK);
    // Only the keys granted are remembered. For one that was not, TieneChiave stays false and
    // ImportaDichiarante asks for its lock alone, failing with its own message if the code is
    // still in use.
    for (qsizetype k = 0; k < chiavi.size(); ++k)
        if (size_t(k) < prese.size() && prese[size_t(k)]) m_chiaviTenute << chiavi[k];
    m_importatiBlocco = 0;
    m_msBlocco = 0;
}

bool TImportazioneDich::TieneChiave(const QString& destinazione) const {
    return m_chiaviTenute.contains(NomeChiave(destinazione));
}

void TImportazioneDich::RilasciaChiavi() {
    if (m_importatiBlocco > 0) {
        // Ten taxpayers in 2000 ms are 200 ms each, so the next group has 3000 / 200 = 15 keys.
        // Very fast imports count as 1 ms and stop at 50; at 4000 ms each the division gives 0,
        // which is raised to 1.
        const qint64 perDichiarante = std::max<qint64>(1, m_msBlocco / m_importatiBlocco);
        m_dimensioneBlocco = int(std::clamp<qint64>(DURATA_BLOCCO_MS / perDichiarante, 1, BLOCCO_MASSIMO));
    }
    m_importatiBlocco = 0;
    m_msBlocco = 0;
    if (m_chiaviTenute.isEmpty()) return;
    // The list is emptied before the release runs, so a release that throws is not tried again by
    // the destructor.
    const QStringList chiavi = std::exchange(m_chiaviTenute, QStringList());
    if (Locks) EndLockChiavi(chiavi);
}

// Empties what was read from the folder, which lives in memory: no database table is touched. The
// refusals go too, so Rifiuti has to be read while the object still holds them.
void TImportazioneDich::EliminaTabelleImportazione() {
    DimenticaCatalogo();
    m_file.clear();
    m_tabelle.clear();
    m_motivi.clear();
    m_rifiuti.clear();
}

// Looks for code columns with values that cannot be accepted and refuses the whole taxpayer at the
// first one. One line is kept per code: a code already refused by an earlier table is passed over,
// and the search stops at its first bad row.
void TImportazioneDich::ControllaCodici(const QString& tabella, const TFileCartella& f) {
    if (f.Key1 < 0) return;
    std::vector<size_t> colonne;
    for (size_t c = 0; c < f.Colonne.size(); ++c)
        if (IsColonnaCodiceDaFile(f.Colonne[c].Nome)) colonne.push_back(c);
    for (const QString& codice : f.Codici) {
        const QString chiave = ChiaveCodice(codice);
        const auto righe = f.Righe.constFind(chiave);
        if (m_motivi.contains(chiave) || righe == f.Righe.cend()) continue;
        for (const QVariantList& r : *righe) {
            QString riga;
            for (const size_t c : colonne) {
                if (!riga.isEmpty()) break;
                const QString valore = r.value(int(c)).toString();
                const QString motivo = MotivoColonnaDaFile(f.Colonne[c].Nome, valore);
                if (!motivo.isEmpty())
                    riga = QStringLiteral("Codice fiscale \"") + CodiceDaMostrare(codice) +
                           QStringLiteral("\", tabella ") + tabella + QStringLiteral(", campo ") +
                           CodiceDaMostrare(f.Colonne[c].Nome) + QStringLiteral(", valore \"") +
                           CodiceDaMostrare(valore) + QStringLiteral("\": ") + motivo;
            }
            if (riga.isEmpty()) continue;
            m_motivi.insert(chiave, riga);
            m_rifiuti << riga;
            break;
        }
    }
}

QString TImportazioneDich::MotivoRifiuto(const QString& codice) const {
    return m_motivi.value(ChiaveCodice(codice));
}

bool TImportazioneDich::CaricaTabelleXml(const TAvanzamento& avanza) {
    EliminaTabelleImportazione();
    const QString prefisso = QStringLiteral("2025") + PrgConf.AppInfo.Sigla;
    QString file, tabella;
    try {
        // The answers of the callback are not used while loading, as half a folder would be of no
        // use. A stop asked meanwhile stays in the caller's flag.
        Avanza(avanza, QStringLiteral("Caricamento file xml in corso..."), 0, 0);
        // An export cut off while it took the folder's place is completed
        // first; the export stays as it is while it is read.
        const std::unique_ptr<TLetturaInsiemeIntero> lettura = RecuperaEsportazione(m_cartella);
        const QFileInfoList files =
            QDir(m_cartella)
                .entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        // The files of the program are read side by side, each on a thread
        // of its own, and taken in folder order: reading them is most of an
        // import's work, and every taxpayer needs every file.
        struct TLettura {
            QFileInfo Info;
            QString Tabella;
            TFileCartella Letto;
            std::exception_ptr Errore;
        };
        std::vector<TLettura> letture;
        for (const QFileInfo& f : files) {
            // completeBaseName drops only the last suffix, so a dot inside the table name
            // survives. The name is cut at the first "@": what stands before it must equal the
            // prefix, case ignored, and the rest is the table.
            const QString nome = f.completeBaseName();
            const qsizetype chiocciola = nome.indexOf(u'@');
            if (chiocciola < 0 || !Uguali(nome.left(chiocciola), prefisso)) continue;
            letture.push_back({f, nome.mid(chiocciola + 1), {}, {}});
        }
        // Found once before the threads start; they only read it.
        const QString moduli = TabellaNumerazioneVL();
        const auto leggi = [&moduli](TLettura& l) {
            // The name becomes a table name: a file of another name is not read.
            if (!TDialettoDB::IsNomeValido(l.Tabella)) return;
            try {
                TFileCartella& letto = l.Letto;
                std::vector<QVariantList> righe;
                // The lines are renumbered while the rows are still one list: below, each row is
                // moved into the group of its code.
                letto.Colonne = LeggiRigheXML(l.Info.absoluteFilePath(), righe);
                // A folder written before the VL lines were renumbered comes
                // into the lines that hold its amounts now.
                if (Uguali(l.Tabella, moduli) && NumerazioneVLPrecedente(letto.Colonne))
                    SpostaRigheNumerazioneVL(letto.Colonne, righe);
                for (size_t c = 0; c < letto.Colonne.size(); ++c)
                    if (Uguali(letto.Colonne[c].Nome, QStringLiteral("key1"))) letto.Key1 = int(c);
                // A file without key1 keeps its columns but none of its rows. It still counts
                // among the tables, and Inserimento raises an error when a taxpayer's import
                // reaches it.
                if (letto.Key1 >= 0) {
                    for (QVariantList& r : righe) {
                        const QString codice = r[letto.Key1].toString();
                        auto& perCodice = letto.Righe[ChiaveCodice(codice)];
                        // Codici keeps the first spelling of each code in file order, while Righe
                        // groups the rows whatever their case.
                        if (perCodice.empty()) letto.Codici << codice;
                        perCodice.push_back(std::move(r));
                    }
                }
            } catch (...) {
                // An exception that left a thread would end the program. It is kept with its file
                // and raised again after the join, where it can be reported with the file's name.
                l.Errore = std::current_exception();
            }
        };
        // Each thread draws the next index from this counter, so no file is read twice and a
        // thread that finishes early takes another. The vector no longer changes size and each
        // thread writes only to the element it drew, so no lock is needed.
        std::atomic<size_t> prossima{0};
        std::vector<std::thread> fili;
        // Thirty files on four cores use 4 threads, three files on sixteen cores use 3, and an
        // empty folder starts none.
        const size_t quanti =
            std::min<size_t>(letture.size(), size_t(std::clamp(QThread::idealThreadCount(), 1, 8)));
        for (size_t t = 0; t < quanti; ++t)
            fili.emplace_back([&] {
                for (size_t i = prossima++; i < letture.size(); i = prossima++)
                    leggi(letture[i]);
            });
        // All the threads must have ended before the results are used and before the variables
        // they refer to go out of scope.
        for (std::thread& t : fili)
            t.join();
        // Back on one thread: the members are filled here in folder order, so the refusals and the
        // table order do not depend on which thread ended first. The first bad file fails the
        // whole load.
        for (TLettura& l : letture) {
            file = l.Info.fileName();
            tabella = l.Tabella;
            if (!TDialettoDB::IsNomeValido(tabella))
                throw EErroreDB(QStringLiteral("Nome tabella non valido nel nome del file"));
            Avanza(avanza, QStringLiteral("File: ") + file, 0, 0);
            if (l.Errore) std::rethrow_exception(l.Errore);
            ControllaCodici(tabella, l.Letto);
            m_file.insert(tabella.toLower(), std::move(l.Letto));
            m_tabelle << tabella;
        }
        Avanza(avanza, QString(), 0, 0);
        return true;
    } catch (...) {
        // Nothing of a folder read in part is kept, so no taxpayer can be imported with some
        // tables missing.
        EliminaTabelleImportazione();
        SegnalaEccezioneRighe(
            QStringLiteral("CaricaTabelleXml"),
            {QStringLiteral("Nome file xml: ") + file, QStringLiteral("Nome tabella: ") + tabella});
        return false;
    }
}

bool TImportazioneDich::InAnagrafica(const QString& codice) const {
    try {
        return !m_au.isEmpty() && UniDB->EsisteTabella(m_au, false) && HaRighe(m_au, codice);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("InAnagrafica"));
        return false;
    }
}

// Answers from a cache keyed by the lower-case name, since the same tables are asked about for
// each taxpayer. A table created through Inserimento is entered there as well.
bool TImportazioneDich::EsisteTabella(const QString& tabella) {
    const QString chiave = tabella.toLower();
    auto it = m_esistenti.constFind(chiave);
    if (it != m_esistenti.constEnd()) return *it;
    const bool esiste = UniDB->EsisteTabella(tabella, false);
    m_esistenti.insert(chiave, esiste);
    return esiste;
}

// Called after a failed write: tables noted as existing may have been created in a transaction
// that was not confirmed, and the insert texts built on them would be out of date too.
void TImportazioneDich::DimenticaCatalogo() {
    m_esistenti.clear();
    m_inserimenti.clear();
}

const TImportazioneDich::TFileCartella& TImportazioneDich::File(const QString& tabella) const {
    const auto it = m_file.constFind(tabella.toLower());
    if (it == m_file.cend()) throw EErroreDB(QStringLiteral("File non caricato per la tabella: ") + tabella);
    return *it;
}

bool TImportazioneDich::HaRigheFile(const QString& tabella, const QString& codice) const {
    const TFileCartella& f = File(tabella);
    return f.Righe.contains(ChiaveCodice(codice));
}

// Gives the insert texts for a table, built at first use and then kept. A missing table is created
// from the file's columns, even when the current taxpayer has no rows in it. The reference points
// into m_inserimenti, so it should not be kept across a call for another table.
const TImportazioneDich::TInserimento& TImportazioneDich::Inserimento(const QString& tabella) {
    const QString chiave = tabella.toLower();
    const TFileCartella& f = File(tabella);
    if (!EsisteTabella(tabella)) {
        CreaTabellaXML(tabella, f.Colonne);
        m_esistenti.insert(chiave, true);
        m_inserimenti.remove(chiave);
    }
    auto it = m_inserimenti.constFind(chiave);
    if (it == m_inserimenti.constEnd()) {
        // The columns of the file the destination also has; key1 among them
        // or the table cannot take the rows.
        const auto info = UniDB->InfoTabella(tabella);
        if (!info) throw EErroreDB(QStringLiteral("Tabella non trovata: ") + tabella);
        TInserimento ins;
        QStringList nomi;
        // A column the destination lacks is dropped without an error; one the file lacks is not
        // named in the insert and takes the database's default. Colonne keeps the positions in the
        // order of the names, which the values must follow.
        for (size_t c = 0; c < f.Colonne.size(); ++c)
            if (info->Contiene(f.Colonne[c].Nome)) {
                nomi << f.Colonne[c].Nome;
                ins.Colonne.push_back(int(c));
            }
        if (f.Key1 < 0 || !nomi.contains(QStringLiteral("key1"), Qt::CaseInsensitive))
            throw EErroreDB(QStringLiteral("La tabella non ha la colonna key1: ") + tabella);
        const QString segnaposti = QStringList(nomi.size(), QStringLiteral("?")).join(u',');
        const QString inserisci =
            QStringLiteral("insert into ") + tabella + QStringLiteral(" (") + nomi.join(u',') + u')';
        // For a table T with columns key1 and b, Sql is "insert into T (key1,b) values " and Riga
        // is "(?,?)", repeated once per row. SeAssente selects the same two placeholders where T
        // has no row for the code, so it takes one value more.
        ins.Sql = inserisci + QStringLiteral(" values ");
        ins.Riga = u'(' + segnaposti + u')';
        ins.SeAssente = inserisci + QStringLiteral(" select ") + segnaposti +
                        QStringLiteral(" where not exists (select 1 from ") + tabella +
                        QStringLiteral(" where key1 = ?)");
        it = m_inserimenti.insert(chiave, ins);
    }
    return *it;
}

// Builds the statements that store the source's rows under the destination code, without running
// them. Inserimento comes first, so a missing table is created even when the list returned is
// empty.
QList<QPair<QString, QVariantList>> TImportazioneDich::IstruzioniCopia(const QString& sorgente,
                                                                       const QString& tabella,
                                                                       const QString& destinazione,
                                                                       bool seAssente) {
    const TInserimento& ins = Inserimento(tabella);
    const TFileCartella& f = File(tabella);
    QList<QPair<QString, QVariantList>> istruzioni;
    const auto it = f.Righe.constFind(ChiaveCodice(sorgente));
    if (it == f.Righe.cend()) return istruzioni;
    const auto valoriRiga = [&](const QVariantList& riga, QVariantList& valori) {
        // The value of key1 is replaced in each row, which is all a rename takes here: the other
        // columns keep what the file says.
        for (int c : ins.Colonne)
            valori << (c == f.Key1 ? QVariant(destinazione) : riga[c]);
    };
    const qsizetype colonne = qsizetype(ins.Colonne.size());
    if (seAssente) {
        // One row, stored only when the table holds none for the code when
        // the statement runs: no read of its own.
        QVariantList valori;
        valori.reserve(colonne + 1);
        valoriRiga(it->front(), valori);
        // The last placeholder of SeAssente is the code in its "not exists" condition.
        valori << destinazione;
        istruzioni.append({ins.SeAssente, valori});
        return istruzioni;
    }
    // The rows of the code in statements of many rows each: the engine
    // parses and runs one statement instead of one a row.
    const size_t perIstruzione = size_t(
        std::clamp(UniDB->Dialetto().ValoriPerIstruzione() / std::max(int(colonne), 1), 1, MASSIMO_RIGHE));
    for (size_t inizio = 0; inizio < it->size(); inizio += perIstruzione) {
        const size_t n = std::min(perIstruzione, it->size() - inizio);
        QVariantList valori;
        valori.reserve(colonne * qsizetype(n));
        for (size_t r = inizio; r < inizio + n; ++r)
            valoriRiga((*it)[r], valori);
        istruzioni.append({ins.Sql + QStringList(qsizetype(n), ins.Riga).join(u','), valori});
    }
    return istruzioni;
}

void TImportazioneDich::Accoda(const QString& sql, const QVariantList& valori) {
    m_lotto.append({sql, valori});
}

void TImportazioneDich::EseguiLotto() {
    if (m_lotto.isEmpty()) return;
    QList<QPair<QString, QVariantList>> lotto;
    // The queue is emptied before the statements run, so a batch that fails is not sent again by
    // the next call.
    lotto.swap(m_lotto);
    UniDB->EseguiInSequenza(lotto);
}

// True when the statements can be built without creating a table or reading a registry first. A
// registry row that is kept if present needs no read when the file has one row for the code; with
// more, the insert of SeAssente would store just the first, so the answer is false.
bool TImportazioneDich::SoloInUnaTransazione(const QString& sorgente, bool eliminaQuadri) {
    for (const QString& nome : m_tabelle) {
        const bool registro = Uguali(nome, m_au);
        const bool conservato = (registro && !eliminaQuadri) || Uguali(nome, m_auAltro);
        if (conservato && !HaRigheFile(nome, sorgente)) continue;
        if (!EsisteTabella(nome)) return false;
        if (conservato && File(nome).Righe.value(ChiaveCodice(sorgente)).size() > 1) return false;
    }
    return true;
}

// Replaces the destination's rows in one table. The delete is queued even when the file has no
// rows for the taxpayer, so the table ends up as the folder has it. It is left out for a table
// still to be created or already emptied by the caller.
void TImportazioneDich::ImportaDati(const QString& sorgente, const QString& tabella,
                                    const QString& destinazione) {
    if (EsisteTabella(tabella) && !m_svuotate.contains(tabella.toLower()))
        Accoda(QStringLiteral("delete from ") + tabella + QStringLiteral(" where key1 = ?"), {destinazione});
    m_lotto.append(IstruzioniCopia(sorgente, tabella, destinazione));
}

bool TImportazioneDich::ImportaDichiarante(const QString& sorgente, const QString& destinazione,
                                           bool eliminaQuadri, const TAvanzamento& avanza) {
    QString tabella;
    QElapsedTimer tempo;
    tempo.start();
    try {
        if (m_au.isEmpty() || m_auAltro.isEmpty())
            throw EErroreDB(QStringLiteral("Tabelle dell'anagrafica unica non definite"));
        // A code the folder refused is never imported; nor is one that is no code.
        if (const QString motivo = MotivoRifiuto(sorgente); !motivo.isEmpty()) throw EErroreDB(motivo);
        if (const QString motivo = MotivoChiaveDaFile(destinazione); !motivo.isEmpty())
            throw EErroreDB(QStringLiteral("Codice fiscale \"") + CodiceDaMostrare(destinazione) +
                            QStringLiteral("\": ") + motivo);
        // Asked before the lock object is made, because it decides who releases the key and, at
        // the end, whether the time counts for the size of the next group.
        const bool tenuta = TieneChiave(destinazione);
        const TChiaveImportazione chiave(destinazione, tenuta);
        if (!chiave.Presa()) throw EErroreDB(QStringLiteral("Codice fiscale in uso: ") + destinazione);
        // Usually nothing needs running before the taxpayer's statements are
        // all known: they go as one transaction, on a server in one message.
        // A table to make, or a registry whose rows depend on a read, opens
        // the transaction first.
        const bool unaTransazione = SoloInUnaTransazione(sorgente, eliminaQuadri);
        // Declared after the lock, so it is destroyed first: the transaction is closed by the time
        // another workstation can take the code.
        std::optional<TTransazione> t;
        if (!unaTransazione) {
            t.emplace();
            if (!t->Aperta()) throw EErroreDB(QStringLiteral("Transazione non disponibile"));
        }
        m_lotto.clear();
        m_svuotate.clear();
        if (eliminaQuadri) {
            // Empties the tables with ids 0 to 99 for the code, also those the folder has no file
            // for; otherwise old forms would remain beside the new ones. The names go into
            // m_svuotate so that ImportaDati does not delete a second time.
            for (int id = 0; id <= 99; ++id) {
                tabella = GetNomeTabellaRes(id, 0);
                // The registry row goes only with its replacement (below).
                if (tabella.isEmpty() || Uguali(tabella, m_au) || !EsisteTabella(tabella)) continue;
                Avanza(avanza, QStringLiteral("Cancella records dalla tabella: ") + tabella, 0, 0);
                Accoda(QStringLiteral("delete from ") + tabella + QStringLiteral(" where key1 = ?"),
                       {destinazione});
                m_svuotate.insert(tabella.toLower());
            }
        }
        for (const QString& nome : m_tabelle) {
            tabella = nome;
            if (Uguali(nome, m_au) || Uguali(nome, m_auAltro)) continue;
            // A stop asked here does not cut the taxpayer short: the answer is not used, and the
            // window tests its flag before the next one.
            Avanza(avanza, QStringLiteral("Tabella: ") + nome, 0, 0);
            ImportaDati(sorgente, nome, destinazione);
        }
        // The registry rows of the taxpayer, under the code it is imported as,
        // join the batch. Whether the registry already holds the code is read
        // before the batch runs: the batch leaves those tables alone, unless
        // it empties one for the code, and then it runs first.
        for (const QString& nome : m_tabelle) {
            tabella = nome;
            const bool registro = Uguali(nome, m_au);
            if (!registro && !Uguali(nome, m_auAltro)) continue;
            if (!HaRigheFile(nome, sorgente)) continue;
            // With the forms emptied first, the registry row is replaced. The test above has shown
            // that the file has a new one, so a taxpayer never loses its row without getting
            // another.
            if (registro && eliminaQuadri) {
                ImportaDati(sorgente, nome, destinazione);
                continue;
            }
            if (unaTransazione) {
                // The condition is part of the statement, so it sees the deletes queued before it
                // in the same batch.
                m_lotto.append(IstruzioniCopia(sorgente, nome, destinazione, true));
                continue;
            }
            // The read below must not find rows whose delete is still waiting in the queue.
            if (m_svuotate.contains(nome.toLower())) EseguiLotto();
            if (!EsisteTabella(nome) || !HaRighe(nome, destinazione))
                m_lotto.append(IstruzioniCopia(sorgente, nome, destinazione));
        }
        if (unaTransazione) {
            QList<QPair<QString, QVariantList>> lotto;
            lotto.swap(m_lotto);
            EseguiInUnaTransazione(lotto);
            tabella.clear();
        } else {
            EseguiLotto();
            // A commit concerns no single table, so a failure there is reported without a table
            // name.
            tabella.clear();
            if (!t->Consolida()) throw EErroreDB(QStringLiteral("Conferma della transazione non riuscita"));
        }
        // Remembers the old code of a renamed taxpayer, so that ImportaAnagraficheNuove does not
        // add it to the registry after all.
        if (!Uguali(sorgente, destinazione)) m_rinominati.insert(sorgente.toLower());
        // Only taxpayers of a group held together are timed, as these figures serve to size the
        // next group.
        if (tenuta) {
            ++m_importatiBlocco;
            m_msBlocco += tempo.elapsed();
        }
        return true;
    } catch (...) {
        // The local transaction and the taxpayer's own lock are already gone here, unwound before
        // the handler runs. What remains is the state in members: queued statements, emptied
        // tables and the catalogue cache.
        m_lotto.clear();
        m_svuotate.clear();
        DimenticaCatalogo();
        // No key of the taxpayers ahead stays held while the report waits for the user.
        try {
            RilasciaChiavi();
        } catch (...) {
            SegnalaEccezione(QStringLiteral("RilasciaChiavi"));
        }
        SegnalaEccezioneRighe(
            QStringLiteral("ImportaDati"),
            {QStringLiteral("Key1 src: ") + sorgente, QStringLiteral("Nome tabella src: ") + tabella,
             QStringLiteral("Key dest: ") + destinazione, QStringLiteral("Nome tabella dest: ") + tabella});
        return false;
    }
}

// Adds the registry rows of codes that the folder names but the database does not know yet.
// Existing rows are not changed, and both registry tables share one transaction, so an error
// leaves neither half filled.
bool TImportazioneDich::ImportaAnagraficheNuove(const TAvanzamento& avanza) {
    QString tabella;
    try {
        TTransazione t;
        if (!t.Aperta()) throw EErroreDB(QStringLiteral("Transazione non disponibile"));
        m_lotto.clear();
        for (const QString& nome : {m_au, m_auAltro}) {
            tabella = nome;
            if (nome.isEmpty() || !m_tabelle.contains(nome, Qt::CaseInsensitive)) continue;
            // The codes present are read once per table, not once per code. A table that does not
            // exist leaves the set empty and is created by the first code copied into it.
            QSet<QString> presenti;
            if (EsisteTabella(nome))
                for (const QVariantList& r : SelezionaRighe(QStringLiteral("select key1 from ") + nome))
                    presenti.insert(r.value(0).toString().toLower());
            const QStringList codici = File(nome).Codici;
            const int massimo = int(codici.size());
            int i = 0;
            for (const QString& codice : codici) {
                ++i;
                // A stop ends the loop but is not an error: the rows queued so far are still
                // written and confirmed below.
                if (!Avanza(avanza, QStringLiteral("C.F.: ") + codice, i, massimo)) break;
                const QString chiave = codice.toLower();
                if (codice.isEmpty() || presenti.contains(chiave) || m_rinominati.contains(chiave) ||
                    m_motivi.contains(ChiaveCodice(codice)))
                    continue;
                m_lotto.append(IstruzioniCopia(codice, nome, codice));
                // Sends the statements in portions, so the queue does not grow with the size of
                // the registry; they remain within the one transaction.
                if (m_lotto.size() >= LOTTO_ANAGRAFICHE) EseguiLotto();
                presenti.insert(chiave);
            }
            EseguiLotto();
        }
        tabella.clear();
        if (!t.Consolida()) throw EErroreDB(QStringLiteral("Conferma della transazione non riuscita"));
        return true;
    } catch (...) {
        m_lotto.clear();
        DimenticaCatalogo();
        SegnalaEccezioneRighe(QStringLiteral("ImportaAnagraficheNuove"),
                              {QStringLiteral("Nome tabella: ") + tabella});
        return false;
    }
}

// ---------------------------------------------------------------------------
// The window

// No width of our own below the layout's: the buttons and boxes of the bar
// keep their whole captions.
TImportDichForm::TImportDichForm(QWidget* parent)
    : TFinestraDichiaranti(parent, QStringLiteral("ImportDichForm"),
                           QStringLiteral("Importazioni dichiaranti"), 450, 700, 540) {
    m_modificaCF = new QCheckBox(QStringLiteral("Modifica codice fiscale"), this);
    m_modificaCF->setObjectName(QStringLiteral("CheckModificaCodiceFiscale"));
    m_eliminaQuadri = new QCheckBox(QStringLiteral("Elimina quadri prima dell'importazione"), this);
    m_eliminaQuadri->setObjectName(QStringLiteral("CheckEliminaQuadri"));
    m_eliminaQuadri->setChecked(true);
    m_percorso =
        BottoneDich(QStringLiteral("Seleziona percorso"), QStringLiteral("ButtonSelezionaPercorso"), this);
    m_azione = BottoneDich(QStringLiteral("Importa"), QStringLiteral("ButtonImporta"), this);
    // The list is still empty here, so there is nothing to import.
    m_azione->setEnabled(false);
    m_excel = BottoneDich(QStringLiteral("Foglio di calcolo"), QStringLiteral("ButtonExcel"), this);
    auto* barra = new QHBoxLayout;
    barra->addWidget(GruppoDich(QStringLiteral("Selezione"), {m_tutti, m_nessuno}, this));
    barra->addWidget(
        GruppoDich(QStringLiteral("Archivi"), {m_modificaCF, m_eliminaQuadri, m_percorso}, this));
    barra->addWidget(GruppoDich(QStringLiteral("Azioni"), {m_azione}, this));
    barra->addWidget(GruppoDich(QStringLiteral("Esporta elenco"), {m_excel}, this));
    barra->addStretch();

    // The order of the columns matters elsewhere: LoadDichiaranti fills them by number, and
    // ImportaSpuntati reads the tick from column 0 and the code from column 1.
    CreaElenco(QStringLiteral("Elenco dichiaranti"),
               {QStringLiteral("Seleziona"), QStringLiteral("Codice fiscale"),
                QStringLiteral("Cognome / Denominazione"), QStringLiteral("Nome"),
                QStringLiteral("Già presente")},
               QStringLiteral("Elenco anagrafiche"));
    m_cf = new QLabel(this);
    m_cf->setObjectName(QStringLiteral("LabelCF"));
    m_tabella = new QLabel(this);
    m_tabella->setObjectName(QStringLiteral("LabelTabella"));
    m_cf->hide();
    m_tabella->hide();
    Componi(barra, {{m_cf, 1}, {m_tabella, 1}});
    connect(m_excel, &QPushButton::clicked, this,
            [this] { EsprtaInXLS(*m_lista->model(), QStringLiteral("esporta.xls")); });
}

void TImportDichForm::LoadDichiaranti() {
    QCoreApplication::processEvents();
    if (PrgConf.Dirs.ImpExpDich.isEmpty()) return;
    SetCursoreAttesa();
    // Setting the tick of each row would emit a change signal each time. The list's own signals
    // are held back during the fill, and the count is brought up to date once at the end.
    m_lista->blockSignals(true);
    m_lista->clear();
    std::vector<TDichiaranteImportabile> elenco;
    // The result is not needed: a failed read leaves the list empty, and the total then shows 0.
    LeggiDichiarantiCartella(PrgConf.Dirs.ImpExpDich, elenco);
    for (const TDichiaranteImportabile& d : elenco) {
        auto* item = new QTreeWidgetItem(m_lista);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setText(1, d.Key1);
        item->setText(2, d.Cognome);
        item->setText(3, d.Nome);
        item->setText(4, d.GiaPresente ? QStringLiteral("Si") : QStringLiteral("No"));
        item->setTextAlignment(4, Qt::AlignCenter);
    }
    m_lista->blockSignals(false);
    m_totale->setText(QStringLiteral("Totale: ") + QString::number(m_lista->topLevelItemCount()));
    RipristinaCursore();
    AggiornaSelezionati();
}

void TImportDichForm::SelezionaPercorso() {
    if (!ScegliCartellaDich(QStringLiteral("Selezione percorso di importazione dichiarante"))) return;
    MostraPercorso();
    // LoadDichiaranti processes events before it clears the list, so without this the names of the
    // old folder could be seen under the new path.
    m_lista->clear();
    LoadDichiaranti();
}

void TImportDichForm::PremiImporta() {
    if (!ControllaCartellaDich()) return;
    ImportaDichiaranti();
    SalvaImpostazioni();
    ScriviTraceOperazioneDich(QStringLiteral("ImportaDich_"));
}

// The action button is left out because during a run it is the one that stops it. The two options
// are frozen, since they are read again for each taxpayer and must not change halfway.
void TImportDichForm::Abilita(bool abilita) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_tutti, m_nessuno, m_percorso, m_modificaCF, m_eliminaQuadri})
        w->setEnabled(abilita);
}

void TImportDichForm::ImportaDichiaranti() {
    // The button can be pressed during a run because the progress callbacks process events, so
    // this method is entered a second time from within itself. That inner call may only set the
    // flag; the outer one sees it at its next test.
    if (m_inEsecuzione) {
        if (ChiediSeInterrompere()) m_interrompi = true;
        return;
    }
    if (GetNomeTabellaRes(0, 0).isEmpty() || GetNomeTabellaRes(500, 0).isEmpty()) return;
    SetCursoreAttesa();
    m_lista->setFocus();
    m_inEsecuzione = true;
    m_interrompi = false;
    m_azione->setText(QStringLiteral("Interrompi"));
    Abilita(false);
    m_progresso->setValue(0);
    m_cf->clear();
    m_tabella->clear();
    m_cf->show();
    m_tabella->show();
    m_progresso->show();
    QCoreApplication::processEvents();

    // Makes a callback that writes to the given label. The bar moves only for a positive maximum,
    // so steps that report 0 change the text alone. Processing events here lets the stop button
    // act before the flag is returned.
    auto pannello = [this](QLabel* l) {
        return [this, l](const QString& t, int p, int m) {
            l->setText(t);
            if (m > 0) {
                m_progresso->setMaximum(m);
                m_progresso->setValue(p);
            }
            QCoreApplication::processEvents();
            return !m_interrompi;
        };
    };
    QStringList rifiuti;
    TResoconto resoconto;
    {
        TImportazioneDich imp(PrgConf.Dirs.ImpExpDich);
        if (!imp.CaricaTabelleXml(pannello(m_tabella))) {
            // Nothing was imported: the folder could not be read whole.
            m_interrompi = true;
        } else {
            m_progresso->setValue(0);
            m_cf->setText(QStringLiteral("Codice fiscale: "));
            m_tabella->setText(QStringLiteral("Codice fiscale: "));
            if (!ImportaSpuntati(imp, resoconto)) m_interrompi = true;
            // The last group may still be held. It is released before the registries are filled,
            // so other workstations do not wait for these codes during that longer step.
            imp.RilasciaChiavi();
            if (!m_interrompi) {
                m_cf->setText(QStringLiteral("Importazione tabella : ") + GetNomeTabellaRes(0, 0));
                if (!imp.ImportaAnagraficheNuove(pannello(m_tabella))) m_interrompi = true;
            }
        }
        // Copied while imp exists, as its destructor empties the list; the message comes after the
        // object and its locks are gone.
        rifiuti = imp.Rifiuti();
    }
    RipristinaCursore();
    m_cf->hide();
    m_tabella->hide();
    m_progresso->hide();
    Abilita(true);
    m_azione->setText(QStringLiteral("Importa"));
    m_inEsecuzione = false;
    // The flag is reset for the next run before the outcome is shown, so its value is kept here.
    const bool interrotta = m_interrompi;
    m_interrompi = false;
    AggiornaSelezionati();
    repaint();
    MostraEsito(rifiuti, resoconto, interrotta);
}

// Gives the code to import under: the source itself unless renaming is ticked. False means that
// the user gave up on this taxpayer, not on the run.
bool TImportDichForm::CodiceDestinazione(const QString& sorgente, QString& destinazione) {
    destinazione = sorgente;
    if (!m_modificaCF->isChecked()) return true;
    for (;;) {
        // The field starts from the last code typed, so one that fails the check can be corrected;
        // after an empty answer it goes back to the source code.
        QString valore = destinazione;
        const int r = ViewInputMessaggio(QStringLiteral("Nuovo codice fiscale"),
                                         QStringLiteral("Rinomina codice fiscale"), valore, itEdit, {},
                                         tmPersonalizzato, {tbOk, tbAnnulla}, tbOk);
        if (r != mrOk) {
            ViewMessaggioTesto(QStringLiteral("Attenzione questo dichiarante non verrà elaborato"), QString(),
                               tmInformazione);
            return false;
        }
        destinazione = valore.trimmed().toUpper();
        if (destinazione.isEmpty()) {
            ViewMessaggioTesto(QStringLiteral("Attenzione codice fiscale non assegnato"), QString(),
                               tmInformazione);
            destinazione = sorgente;
            continue;
        }
        if (ControllaCodiceFiscale(destinazione, QString(), QString(), false)) return true;
    }
}

// Goes through the ticked rows in list order. False ends the run, on a stop, a refusal to go on or
// a failed import; the taxpayers imported before it stay, as each had its own transaction.
bool TImportDichForm::ImportaSpuntati(TImportazioneDich& imp, TResoconto& resoconto) {
    const auto pannello = [this](const QString& t, int p, int m) {
        m_tabella->setText(t);
        if (m > 0) {
            m_progresso->setMaximum(m);
            m_progresso->setValue(p);
        }
        QCoreApplication::processEvents();
        return !m_interrompi;
    };
    const int n = m_lista->topLevelItemCount();
    // The bar counts rows from 0, so ten rows run from 0 to 9. ImportaDichiarante reports a
    // maximum of 0, which leaves this scale alone.
    m_progresso->setMaximum(std::max(n - 1, 0));
    bool sostituisciTutti = false;
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem* item = m_lista->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked) {
            m_progresso->setValue(i);
            continue;
        }
        if (m_interrompi) return false;
        m_lista->setCurrentItem(item);
        m_lista->scrollToItem(item);
        const QString s = item->text(1);
        // A taxpayer the folder's codes refuse is passed over; the user is
        // told why at the end.
        if (!imp.MotivoRifiuto(s).isEmpty()) {
            m_progresso->setValue(i);
            continue;
        }
        QString d;
        if (!CodiceDestinazione(s, d)) {
            resoconto.Lasciati << s;
            continue;
        }
        m_cf->setText(QStringLiteral("Codice fiscale: ") + d);
        // A key held together was read absent from the archive before it
        // was taken (below), unless every one is to be replaced.
        const bool presente = (sostituisciTutti || !imp.TieneChiave(d)) && imp.InArchivio(d);
        if (presente && !sostituisciTutti) {
            const int r = ChiediSostituzione(imp, s, d);
            // Abort ends the run, "all" replaces this one and the rest without asking again, and
            // yes replaces this one. Other answers leave the taxpayer as it is and list it in the
            // outcome.
            if (r == mrAbort) return false;
            if (r == mrAll) sostituisciTutti = true;
            if (r != mrYes && r != mrAll) {
                resoconto.Lasciati << d;
                continue;
            }
        }
        // The keys of the ticked taxpayers ahead are taken together, up to
        // the first whose question the user must answer first (no key of
        // ours waits on an answer); not when each code may be renamed, as
        // the new code is known only when asked.
        if (!m_modificaCF->isChecked() && !imp.TieneChiave(d)) {
            // With A and B new and C already in the archive, the keys of A and B are taken at A
            // and the search stops at C, which is asked about when its turn comes. Once all are to
            // be replaced, only the group size ends the search.
            QStringList avanti{d};
            for (int j = i + 1; j < n && avanti.size() < imp.DimensioneBlocco(); ++j) {
                const QTreeWidgetItem* prossimo = m_lista->topLevelItem(j);
                if (prossimo->checkState(0) != Qt::Checked) continue;
                const QString codice = prossimo->text(1);
                if (!imp.MotivoRifiuto(codice).isEmpty()) continue;
                if (!sostituisciTutti && imp.InArchivio(codice)) break;
                avanti << codice;
            }
            imp.TieniChiavi(avanti);
        }
        m_tabella->clear();
        // A failure has already been reported inside, so the run just ends here.
        if (!imp.ImportaDichiarante(s, d, m_eliminaQuadri->isChecked(), pannello)) return false;
        (presente ? resoconto.Sostituiti : resoconto.Importati) << d;
        m_progresso->setValue(i);
        QCoreApplication::processEvents();
    }
    return !m_interrompi;
}

// True means that the window was opened and closed normally; it says nothing about the outcome of
// an import. The form is modal and lives on the stack, so it is gone when this returns.
bool CreateImportDichForm() {
    try {
        TImportDichForm form(QApplication::activeWindow());
        form.setWindowTitle(QStringLiteral("Importazione"));
        form.exec();
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("Importazione"), {});
        return false;
    }
}
