/*
 * Brings the tables of the connected database in line with their resource definitions, creating
 * what is missing and rebuilding what differs, and looks after constraints, indexes and imported
 * contents. The start-up pass reads the catalogue once into g_catalogo, makes the missing tables
 * together where it can, then goes through the ids one by one: VerificaColonne compares,
 * RistrutturaTabella rebuilds. A number derived from definitions and table statements is stored in
 * the database after a full pass, so that an unchanged structure lets the next start skip the
 * checks. Rewrites of existing tables run in a transaction, and those that replace only the
 * contents also make a backup copy first. The catalogue, the registered migrations and the last
 * answer about the stored number are static state without locking of their own.
 */
#include "database/LibDBStruttura.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBRecord.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBTransazioni.h"
#include "database/LibLockUtils.h"
#include "database/LibTraceLog.h"
#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibResUtils.h"
#include "framework/LibSplashForm.h"
#include "framework/LibStringUtils.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// The catalogue as read once by the pass (lower-case table name -> columns);
// without it each check reads its own table.
std::optional<QHash<QString, TListaCampiDef>> g_catalogo;

// The pointer is tested before the call, so the public functions can use this as their first guard
// even when no database object exists.
bool Connesso() {
    return UniDB && UniDB->Connesso();
}

// The columns of a table as the catalogue reports them; empty when it does not exist.
TListaCampiDef ColonneTabella(const QString& nome) {
    // A name the catalogue lacks gives an empty list, the same answer as for a table that does not
    // exist. A table created during the pass therefore looks missing until the catalogue is
    // refreshed.
    if (g_catalogo) return g_catalogo->value(nome.toLower());
    TEsecutoreUniDB ex;
    return UniDB->Dialetto().ColonneTabella(ex, nome);
}

// After a creation or a rebuild the pass's reading must follow the table.
void AggiornaCatalogo(const QString& nome) {
    // With no catalogue held there is nothing to keep in step: the next ColonneTabella reads the
    // database itself.
    if (!g_catalogo) return;
    TEsecutoreUniDB ex;
    g_catalogo->insert(nome.toLower(), UniDB->Dialetto().ColonneTabella(ex, nome));
}

// The list is built at the first call, so a registration made during the static initialisation of
// another unit already finds it usable. Its order is the order in which the migrations run.
std::vector<TMigrazioneDati>& MigrazioniRegistrate() {
    static std::vector<TMigrazioneDati> migrazioni;
    return migrazioni;
}

// The statements of the migrations of the table whose earlier columns lack
// their marker, run in the caller's transaction (an error raises).
void MigraDatiRistrutturati(int idRes, const QString& nome, const TListaCampiDef& colonneVecchie) {
    for (const TMigrazioneDati& m : MigrazioniRegistrate()) {
        if (m.IdRes != idRes) continue;
        const auto haColonna = [&colonneVecchie](const QString& colonna) {
            return std::any_of(colonneVecchie.begin(), colonneVecchie.end(), [&colonna](const TCampoDef& c) {
                return c.Nome.compare(colonna, Qt::CaseInsensitive) == 0;
            });
        };
        // Two ways to tell that the old rows already have the new meaning. With no abolished
        // column named, the marker must be present; otherwise the abolished column must be gone.
        // For example, with ColonnaAbolita "X" a table that still has "x" is migrated, whatever
        // Marcatore says, because names are compared without regard to case.
        const bool nuova = m.ColonnaAbolita.isEmpty() ? haColonna(m.Marcatore) : !haColonna(m.ColonnaAbolita);
        if (nuova) continue;
        // Each statement carries a %1 where the table name goes; the statements run in the order
        // given, and later ones may rely on earlier ones.
        for (const QString& istruzione : m.Istruzioni)
            EseguiIstruzione(istruzione.arg(nome));
    }
}

// Ties the life of g_catalogo to a scope, so that early returns and exceptions drop it too. UniDB
// must be connected before one is built, and two must not overlap: the end of the inner one would
// empty the catalogue under the outer.
struct TCatalogoDelPasso {
    TCatalogoDelPasso() {
        TEsecutoreUniDB ex;
        g_catalogo = UniDB->Dialetto().ColonneTutteTabelle(ex);
    }
    ~TCatalogoDelPasso() { g_catalogo.reset(); }
};

// Sends a table event with empty parameters. Without a handler installed the answer is 0, so
// callers need not test for one.
int32_t Evento(uint32_t msg, int idRes) {
    THandleEventParams params{};
    return HandleEventGlobale ? HandleEventGlobale(msg, idRes, 0, params) : 0;
}

// Shaped as a progress callback, so that CreaTabellaDiPartenza can hand it to a rebuild. With
// massimo at 0 there is no total to measure against and only the text is shown.
int32_t ProgressoSplash(const QString& descrizione, int32_t posizione, int32_t massimo) {
    QString testo = descrizione;
    if (massimo > 0)
        testo += QStringLiteral(" ") + QString::number(CalcolaPercentuale(massimo, posizione)) +
                 QStringLiteral("%");
    SetDescrSplashForm(testo);
    return 0;
}

// An empty callback is skipped, which is why callers can pass {} when they want no progress.
void Progresso(const TProgressCallBack& p, const QString& testo, int posizione, int massimo) {
    if (p) p(testo, posizione, massimo);
}

// Progress of a rewrite in the splash footer: text, blank, percentage, "%".
int32_t ProgressoFooterSplash(const QString& descrizione, int32_t posizione, int32_t massimo) {
    // An empty description clears the footer instead of showing a bare percentage.
    SetFooterSplashForm(descrizione.isEmpty() ? QString()
                                              : descrizione + QStringLiteral(" ") +
                                                    QString::number(CalcolaPercentuale(massimo, posizione)) +
                                                    QStringLiteral("%"));
    return 0;
}

// Year to milliseconds: the suffix of the backup copies.
QString Stamp() {
    return GetTimeStamp(QDateTime::currentDateTime(), true);
}

// The table holds as many rows as its backup copy.
bool UgualeAllaCopia(const QString& nome, const QString& copia) {
    // Only the number of rows is compared, not their contents. A missing table gives false before
    // any count is asked of it.
    return EsisteTabella(nome, false) && GetNumeroRecord(nome) == GetNumeroRecord(copia);
}

// Last resort when a rolled-back replacement did not give the old table back:
// the table is made again from its copy, in one transaction.
bool RipristinaDaCopia(const QString& nome, const QString& copia) {
    // The copy must be there before the table is dropped, since it is the only source left. The
    // steps stop at the first one that fails, and then Consolida is not reached. The copy itself
    // is not removed here.
    if (!EsisteTabella(copia, false)) return false;
    TTransazione transazione;
    return transazione.Aperta() && EliminaTabella(nome) && CopiaTabella(copia, nome) && CreaIndice(nome) &&
           transazione.Consolida();
}

// The rows read before are written back over the table's own, in one
// transaction; a copy is made first and kept when anything fails.
bool RiscriviRighe(const QString& nome, TUniQuery* righe) {
    const QString copia = nome + QStringLiteral("_bck_") + Stamp();
    if (!CopiaTabella(nome, copia)) return false;
    // The copy is what a failed rewrite falls back on, so its row count is checked before the
    // table is emptied. On a difference the table has not been touched yet.
    if (GetNumeroRecord(nome) != GetNumeroRecord(copia)) {
        ViewMessaggio({QStringLiteral("Funzione: RistrutturaVincoliTabella"),
                       QStringLiteral("Copia tabella non andata a buon fine"),
                       QStringLiteral("Numero records differenti"), QStringLiteral("Nome tabella: ") + nome});
        return false;
    }
    bool riscritta = false;
    {
        // The inner block ends the transaction before anything is reported or compared.
        // UgualeAllaCopia below must count the rows as the rollback left them, not those of a
        // rewrite still open.
        TTransazione transazione;
        riscritta = transazione.Aperta() && SvuotaTabella(nome, 0) &&
                    ImportaTabella(nome, righe, &ProgressoFooterSplash) && transazione.Consolida();
    }
    SetFooterSplashForm(QString());
    if (riscritta) {
        // The copy goes only after Consolida has succeeded; until then it is the second source of
        // the rows.
        EliminaTabella(copia);
        return true;
    }
    ViewMessaggio({QStringLiteral("Impossibile ristrutturare vincoli tabella: ") + nome});
    // The rollback gave the rows back; the copy is only for when it did not.
    if (!UgualeAllaCopia(nome, copia) && !RipristinaDaCopia(nome, copia))
        ViewMessaggio({QStringLiteral("Funzione: RistrutturaVincoliTabella"),
                       QStringLiteral("Impossibile recuperare la tabella: ") + nome,
                       QStringLiteral("Contattare il servizio assistenza")});
    return false;
}

// The new content in place of the old, in one transaction: a table no
// definition names is made again from the dataset, any other is emptied and
// filled.
bool SostituisciContenuto(const QString& nome, TDataSet* dataSet, const TProgressCallBack& progressCallBack) {
    TTransazione transazione;
    if (!transazione.Aperta()) return false;
    // -1 means that no definition gives the table its columns, so they are taken from the dataset:
    // drop, copy, then index. A defined table is emptied instead, which keeps its own layout. Each
    // early return leaves without Consolida, and the caller then checks whether the old content is
    // back.
    if (GetIdResDaNomeTabella(nome) == -1) {
        if (!EliminaTabella(nome) || !CopiaTabella(dataSet, nome, batCopy) || !CreaIndice(nome)) return false;
    } else if (!SvuotaTabella(nome, 0) || !ImportaTabella(nome, dataSet, progressCallBack)) {
        return false;
    }
    return transazione.Consolida();
}

// Does the column match the definition letter?
bool TipoCompatibile(QChar lettera, const TCampoDef& colonna, int lenCampo) {
    const TTipoCampo atteso = ParadoxToTipoCampo(lettera);
    // A letter with no known type cannot prove a difference, so any column is accepted for it.
    if (atteso == tcUnknown) return true;
    if (colonna.Tipo != atteso) return false;
    // Length counts for text only: a text field defined with LenCampo 30 does not match a column
    // of Size 20, while a column of another type passes whatever its Size.
    return atteso != tcText || colonna.Size == lenCampo;
}

} // namespace

namespace {
// VerificaStruttura on the columns of the table as already read.
int VerificaColonne(int idRes, const QString& nome, const TListaCampiDef& colonne) {
    // Answers 0 when the columns match the definition, 1 when they differ, and -1 when no
    // judgement is possible: no columns, no definition, or an exception. CreaTabellaDiPartenza
    // rebuilds on 1 and gives up on -1, so a failed check must never come out as 1.
    try {
        if (colonne.empty()) {
            ViewMessaggio({QStringLiteral("Funzione: VerificaStruttura"),
                           QStringLiteral("Tabella non trovata: ") + nome,
                           QStringLiteral("IdRes: ") + QString::number(idRes)});
            return -1;
        }
        const TResInfo* res = GetResInfo(idRes, 0);
        if (!res) return -1;
        // Section 0 does not describe a column; the columns start at section 1. A table with 5
        // columns thus needs 6 sections, and a different count settles the matter before any name
        // is looked up.
        if (res->SectionCount() != int(colonne.size()) + 1) return 1;
        // Column names in lower case with their place from 0, so that the lookup ignores the case
        // used by the engine or the definition.
        QHash<QString, int> posizioni;
        for (int i = 0; i < int(colonne.size()); ++i)
            posizioni.insert(colonne[size_t(i)].Nome.toLower(), i);
        const TMemIniFile& ini = res->MemIniFile();
        for (int s = 1; s < res->SectionCount(); ++s) {
            const QString sezione = res->GetSection(s);
            const auto it = posizioni.constFind(sezione.toLower());
            if (it == posizioni.constEnd()) return 1;
            // Posizione counts from 1 and the map from 0: a field with Posizione 3 must be found
            // at index 2. A missing Posizione reads as -1, which matches no place, so it counts as
            // a difference.
            if (ini.ReadInteger(sezione, QStringLiteral("Posizione"), -1) != it.value() + 1) return 1;
            const QString lettera = ini.ReadString(sezione, QStringLiteral("TipoCampo"), QString());
            // An empty TipoCampo has no first character to take, so a null QChar stands in for it.
            if (!TipoCompatibile(lettera.isEmpty() ? QChar() : lettera.at(0), colonne[size_t(it.value())],
                                 ini.ReadInteger(sezione, QStringLiteral("LenCampo"), -1)))
                return 1;
        }
        return 0;
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("VerificaStruttura"),
            {QStringLiteral("IdRes: ") + QString::number(idRes), QStringLiteral("Nome tabella: ") + nome});
        return -1;
    }
}
} // namespace

// Checks one table by its definition id, with the same answers as VerificaColonne: 0 equal, 1
// different, -1 not verifiable, which includes no connection and an id without a table name.
int VerificaStruttura(int idRes) {
    if (!Connesso()) return -1;
    const QString nome = GetNomeTabellaRes(idRes, 0);
    if (nome.isEmpty()) return -1;
    TListaCampiDef colonne;
    // Reading the columns can raise before VerificaColonne and its own handler are entered, hence
    // a separate one here with the same report and answer.
    try {
        colonne = ColonneTabella(nome);
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("VerificaStruttura"),
            {QStringLiteral("IdRes: ") + QString::number(idRes), QStringLiteral("Nome tabella: ") + nome});
        return -1;
    }
    return VerificaColonne(idRes, nome, colonne);
}

// Registering the same migration twice has no effect: all four fields must be equal for it to
// count as the same. Without this its statements would run twice over the same rows. Two
// migrations that differ only in their statements are both kept.
void RegistraMigrazioneDati(const TMigrazioneDati& migrazione) {
    for (const TMigrazioneDati& m : MigrazioniRegistrate())
        if (m.IdRes == migrazione.IdRes && m.Marcatore == migrazione.Marcatore &&
            m.ColonnaAbolita == migrazione.ColonnaAbolita && m.Istruzioni == migrazione.Istruzioni)
            return;
    MigrazioniRegistrate().push_back(migrazione);
}

// Removes by the same four fields that RegistraMigrazioneDati compares, so the value registered is
// the one to pass. One that is not in the list leaves it unchanged.
void TogliMigrazioneDati(const TMigrazioneDati& migrazione) {
    auto& elenco = MigrazioniRegistrate();
    std::erase_if(elenco, [&](const TMigrazioneDati& m) {
        return m.IdRes == migrazione.IdRes && m.Marcatore == migrazione.Marcatore &&
               m.ColonnaAbolita == migrazione.ColonnaAbolita && m.Istruzioni == migrazione.Istruzioni;
    });
}

// Rebuilds a table by its definition and keeps its rows: they are read, the table is dropped and
// created anew, then the rows are imported, migrated and indexed, all in one transaction. The
// three flags and the query pointer record how far it got, so that the common ending undoes
// exactly what was done.
bool RistrutturaTabella(int idRes, bool eventi, const TProgressCallBack& progressCallBack) {
    if (!Connesso()) return false;
    const QString nome = GetNomeTabellaRes(idRes, 0);
    if (nome.isEmpty()) return false;
    if (eventi) Evento(MSG_BEFORE_RESTRUCTURE_FILE_DBF, idRes);
    if (!InizioTransazione()) return false;
    bool risultato = false;
    bool lock = false;
    bool locksSpenti = false;
    TUniQuery* righe = nullptr;
    try {
        Progresso(progressCallBack,
                  QStringLiteral("Ristrutturazione tabella ") + nome + QStringLiteral(" in corso..."), 0, 0);
        lock = LockNomeTabella(nome, QStringLiteral("Ristrutturazione tabella"), false);
        if (lock) {
            // Locks are switched off only once this table's own lock is held, and locksSpenti
            // makes sure they are switched on again only if this call switched them off.
            AbilitaLocks(false);
            locksSpenti = true;
            // Taken before the table is dropped: the migrations are chosen by the columns the rows
            // came from, which afterwards can no longer be asked of the database.
            const TListaCampiDef colonneVecchie = ColonneTabella(nome);
            // The rows have to be in the query before EliminaTabella below, because from there on
            // it is what feeds the new table.
            righe = EseguiQuery(QStringLiteral("select * from ") + nome, false, QString(), true);
            if (righe) {
                Progresso(progressCallBack, QStringLiteral("Backup tabella ") + nome, 0, 0);
                TOpzioniCreaTabella opzioni;
                opzioni.GeneraMessaggio = false;
                // The index is left for the end: CreaIndice runs once the rows are imported and
                // the migrations have changed them.
                opzioni.GeneraIndice = false;
                bool fatto = EliminaTabella(nome) && CreaTabella(idRes, opzioni) &&
                             ImportaTabella(nome, righe, progressCallBack);
                if (fatto) {
                    // Rows of an earlier layout get their new meaning in the
                    // same transaction: never a rebuilt table without it.
                    MigraDatiRistrutturati(idRes, nome, colonneVecchie);
                    fatto = CreaIndice(nome);
                }
                if (fatto) {
                    Progresso(progressCallBack,
                              QStringLiteral("Ristrutturazione tabella ") + nome +
                                  QStringLiteral(" completata"),
                              100, 100);
                    // The event goes out before ConsolidaTransazione, so its handler works inside
                    // the transaction. An exception from it ends in the handler below and the
                    // rebuild is not committed.
                    if (eventi) Evento(MSG_AFTER_RESTRUCTURE_FILE_DBF, idRes);
                    risultato = ConsolidaTransazione();
                }
            }
        }
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("RistrutturaTabella"),
            {QStringLiteral("IdRes: ") + QString::number(idRes), QStringLiteral("Nome tabella: ") + nome});
        // An exception from any step cancels the result, and the cleanup below then runs as it
        // does after a success.
        risultato = false;
    }
    // One ending for every outcome, undoing the steps in reverse: the query, the lock switch, the
    // table lock, and last the transaction opened before them all.
    ChiudiQuery(righe);
    if (locksSpenti) AbilitaLocks(true);
    if (lock) UnlockNomeTabella(nome);
    FineTransazione();
    Progresso(progressCallBack, QString(), 0, 0);
    try {
        // Read after the transaction has ended, so the catalogue holds the table as it really
        // stands, rebuilt or not. Should the reading fail, the answer is false even after a
        // committed rebuild, because the pass could no longer rely on its catalogue.
        AggiornaCatalogo(nome);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("RistrutturaTabella"),
                              {QStringLiteral("Nome tabella: ") + nome});
        return false;
    }
    return risultato;
}

namespace {

// The missing tables of the pass made together, before the pass goes through
// them: every one with its index, or none. On a server that is a few
// messages instead of some ten exchanges a table. The ids made; none when
// anything failed, and the pass then makes each table on its own and tells
// what is wrong.
QSet<int> CreaMancantiInsieme(const std::vector<int>& ordine) {
    QSet<int> fatte;
    // The catalogue is what tells which tables are missing, so without it nothing is made here and
    // each table takes the single path.
    if (!g_catalogo) return fatte;
    std::vector<int> ids;
    QSet<QString> nomi;
    QStringList istruzioni;
    TListaCampiDef colonne;
    for (const int id : ordine) {
        if (!EsisteIdRes(id)) continue;
        const QString nome = GetNomeTabellaRes(id, 0);
        // The set of names covers two ids that share one table: only the first is created here.
        // The second stays out of the result, so CreaTabellaDiPartenza later finds the table in
        // the catalogue and compares it with that id's definition.
        if (nome.isEmpty() || g_catalogo->contains(nome.toLower()) || nomi.contains(nome.toLower())) continue;
        TListaCampiDef lista;
        const QStringList tabella = IstruzioniCreaTabella(id, lista);
        // A definition that yields no statements is left out, and the pass deals with that id on
        // its own.
        if (tabella.isEmpty()) continue;
        nomi.insert(nome.toLower());
        ids.push_back(id);
        istruzioni << tabella;
        // The columns of all the new tables are gathered because IstruzioniPreparaColonne is asked
        // once for the whole lot, and its statements go ahead of those that create the tables.
        colonne.insert(colonne.end(), lista.begin(), lista.end());
    }
    if (ids.empty()) return fatte;
    try {
        // Where the statements cannot travel together the transaction keeps
        // them whole.
        std::optional<TTransazione> transazione;
        // The transaction is opened only where the engine cannot take the definitions as one
        // message; otherwise the optional stays empty and there is nothing to commit below.
        if (!UniDB->DefinizioniInUnMessaggio()) {
            transazione.emplace();
            if (!transazione->Aperta()) return fatte;
        }
        TEsecutoreUniDB ex;
        UniDB->EseguiDefinizioni(UniDB->Dialetto().IstruzioniPreparaColonne(ex, colonne) + istruzioni);
        if (transazione && !transazione->Consolida()) return fatte;
        // Read again as a whole after the commit, so that the later checks of the pass find the
        // new tables instead of taking them for missing.
        g_catalogo = UniDB->Dialetto().ColonneTutteTabelle(ex);
    } catch (...) {
        return fatte;
    }
    // The ids are entered only here, after every step has succeeded; each earlier exit returns an
    // empty set and so sends all tables down the single path.
    for (const int id : ids)
        fatte.insert(id);
    return fatte;
}

// CreaTabellaDiPartenza for a table CreaMancantiInsieme has made: what the
// pass tells of a table it creates, in the same order.
bool TabellaCreataInsieme(int idRes, bool generaMessaggio, const TProgressCallBack& progressCallBack,
                          int max) {
    // The table already exists when these events go out, unlike in CreaTabella called by itself.
    // As in the creating branch of CreaTabellaDiPartenza, no MSG_AFTER_CHECK_FILE_DBF follows.
    const QString nome = GetNomeTabellaRes(idRes, 0);
    try {
        if (generaMessaggio) Evento(MSG_BEFORE_CHECK_FILE_DBF, idRes);
        // Ids start at 0 and the progress at 1, so id 0 is shown as step 1 of max.
        Progresso(progressCallBack, QStringLiteral("Creazione tabella: ") + nome, idRes + 1, max);
        if (!generaMessaggio || !HandleEventGlobale) return true;
        TListaCampiDef lista;
        TParamsCreaTabella params;
        params.ListaCampi = &lista;
        HandleEventGlobale(MSG_BEFORE_CREATE_FILE_DBF, idRes, 0, params);
        // The handler of the first event gets an empty list; the fields are filled in only for the
        // second one. The pointer is set again because the handler receives params and may have
        // changed it.
        lista = GetListaCampiTabella(idRes);
        params.ListaCampi = &lista;
        HandleEventGlobale(MSG_AFTER_CREATE_FILE_DBF, idRes, 0, params);
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("CreaTabellaDiPartenza"),
            {QStringLiteral("Nome tabella: ") + nome, QStringLiteral("IdRes: ") + QString::number(idRes)});
        return false;
    }
}

} // namespace

bool CreaTabellaDiPartenza(int idRes, bool generaMessaggio, const TProgressCallBack& progressCallBack,
                           int max) {
    // An id without a definition counts as done, so that a gap among the ids does not stop the
    // whole pass. An id that exists but has no table name is a failure.
    if (!EsisteIdRes(idRes)) return true;
    const QString nome = GetNomeTabellaRes(idRes, 0);
    if (nome.isEmpty()) return false;
    try {
        if (generaMessaggio) Evento(MSG_BEFORE_CHECK_FILE_DBF, idRes);
        // Read once: whether the table is there, and what it holds.
        const TListaCampiDef colonne = ColonneTabella(nome);
        // No columns means no table: it is created with its index and there is nothing to compare,
        // so this branch returns without the event that closes a check.
        if (colonne.empty()) {
            Progresso(progressCallBack, QStringLiteral("Creazione tabella: ") + nome, idRes + 1, max);
            TOpzioniCreaTabella opzioni;
            opzioni.GeneraMessaggio = generaMessaggio;
            opzioni.GeneraIndice = true;
            const bool ok = CreaTabella(idRes, opzioni);
            // Without this the table would still be missing from the catalogue for the rest of the
            // pass.
            if (ok) AggiornaCatalogo(nome);
            return ok;
        }
        Progresso(progressCallBack, QStringLiteral("Verifica tabella: ") + nome, idRes + 1, max);
        const int verifica = VerificaColonne(idRes, nome, colonne);
        if (verifica == -1) return false;
        // The rebuild reports to the splash, not to the caller's callback. It also refreshes the
        // catalogue itself, so nothing has to be done for that here.
        if (verifica == 1 && !RistrutturaTabella(idRes, generaMessaggio, &ProgressoSplash)) return false;
        if (generaMessaggio) Evento(MSG_AFTER_CHECK_FILE_DBF, idRes);
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("CreaTabellaDiPartenza"),
            {QStringLiteral("Nome tabella: ") + nome, QStringLiteral("IdRes: ") + QString::number(idRes)});
        return false;
    }
}

// Runs the full pass over all the definitions and stops at the first table that fails. Tables
// already created or rebuilt stay as they are, and the next pass finds them in order.
bool CreaTabelleDiPartenza(bool generaMessaggio, const TProgressCallBack& progressCallBack) {
    if (!Connesso()) return false;
    int corrente = -1;
    try {
        SetProgressSplashForm(QStringLiteral("Analisi tabelle in corso..."), 0, 100);
        // Built inside the try, so a catalogue that cannot be read is reported like any other
        // failure. It lasts until the function returns.
        TCatalogoDelPasso catalogo;
        const int count = ResInfoList ? ResInfoList->Count() : 0;
        // The trace table goes first and the rest follow by id. If ID_RES_TRACE were 2 with 4
        // definitions, the order would be 2, 0, 1, 3.
        std::vector<int> ordine{ID_RES_TRACE};
        for (int id = 0; id < count; ++id)
            if (id != ID_RES_TRACE) ordine.push_back(id);
        const QSet<int> fatte = CreaMancantiInsieme(ordine);
        for (const int id : ordine) {
            // Kept for the report of an exception; -1 means that it did not come from a particular
            // table.
            corrente = id;
            const bool ok = fatte.contains(id)
                                ? TabellaCreataInsieme(id, generaMessaggio, progressCallBack, count)
                                : CreaTabellaDiPartenza(id, generaMessaggio, progressCallBack, count);
            if (!ok) return false;
        }
        corrente = -1;
        if (!AggiornaIndiciFileTabelle()) return false;
        SetDescrSplashForm(QString());
        SetProgressSplashForm(QStringLiteral("Analisi tabelle completata"), 100, 100);
        Progresso(progressCallBack, QStringLiteral("Analisi tabelle completata"), 0, 0);
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CreaTabelleDiPartenza"),
                              {QStringLiteral("IdRes: ") + QString::number(corrente)});
        return false;
    }
}

namespace {

// What the pass reads of the definitions (every table's name and its
// columns' names, places, kinds and lengths) with the statement that made
// each of those tables as the engine keeps it now, reduced to a non-zero
// number; 0 when the engine keeps no such statements.
qint32 FirmaStruttura(const QHash<QString, QString>& testi) {
    // Zero is kept for "no number to compare": StrutturaSegnata then never finds a match and
    // CreaTabelleDiPartenzaSeCambiate writes nothing.
    if (testi.isEmpty()) return 0;
    // One digest of all of it: feeding the digest piece by piece costs more
    // than the pieces.
    QString tutto;
    tutto.reserve(1 << 16);
    // The closing null character keeps the pieces apart; without it "AB" followed by "C" would
    // give the same text as "A" followed by "BC".
    auto aggiungi = [&tutto](const QString& testo) {
        tutto += testo;
        tutto += u'\0';
    };
    // 2: the file tables' index holds their dates too; a database marked by
    // an earlier pass goes through the pass once more to get it.
    aggiungi(QStringLiteral("struttura 2"));
    const int count = ResInfoList ? ResInfoList->Count() : 0;
    for (int id = 0; id < count; ++id) {
        const TResInfo* res = ResInfoList->Get(id);
        if (!res) continue;
        const QString nome = GetNomeTabellaRes(id, 0);
        aggiungi(QString::number(id) + u' ' + nome);
        // A defined table for which the engine has no statement adds a fixed marker in its place,
        // so the number changes when the table appears or goes away.
        const auto testo = testi.constFind(nome.toLower());
        aggiungi(testo == testi.constEnd() ? QStringLiteral("\x01assente") : *testo);
        const TMemIniFile& ini = res->MemIniFile();
        // The values are taken as text with an empty default, so a setting that is missing is
        // covered as well. Whatever VerificaColonne reads from a definition has to go in here;
        // otherwise a change to it would not bring on a new pass.
        for (int s = 1; s < res->SectionCount(); ++s) {
            const QString sezione = res->GetSection(s);
            aggiungi(sezione);
            aggiungi(ini.ReadString(sezione, QStringLiteral("Posizione"), QString()));
            aggiungi(ini.ReadString(sezione, QStringLiteral("TipoCampo"), QString()));
            aggiungi(ini.ReadString(sezione, QStringLiteral("LenCampo"), QString()));
        }
    }
    // The digest runs over the UTF-16 units, two bytes each, hence the size doubled.
    const QByteArray d = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(tutto.utf16()), tutto.size() * 2),
        QCryptographicHash::Md5);
    // The first four of the digest's sixteen bytes become the number, in the byte order of the
    // machine. A result of 0 is turned into 1, since 0 has its own meaning.
    qint32 firma = 0;
    std::memcpy(&firma, d.constData(), sizeof firma);
    return firma == 0 ? 1 : firma;
}

// Reads the statements afresh; used after a full pass, which may have changed them.
qint32 FirmaStruttura(TEsecutoreSQL& ex) {
    return FirmaStruttura(UniDB->Dialetto().TestiTabelle(ex));
}

// Whether the database keeps the mark of its tables as they are now. While
// the start keeps the catalogue, the answer read for the trace table serves
// the pass of the other tables too, as long as no statement of the program
// changed anything in between.
struct TStrutturaLetta {
    // The catalogue turn the answer belongs to; 0 stands for no kept catalogue and is never
    // reused.
    quint64 Turno = 0;
    // The data generation at the time of the answer; a different one now makes the answer stale.
    quint64 Generazione = 0;
    bool Segnata = false;
};

bool StrutturaSegnata(TEsecutoreSQL& ex) {
    static TStrutturaLetta letta;
    const quint64 turno = UniDB->TurnoCatalogo();
    // Both values must be unchanged. Outside a kept catalogue the turn is 0 and the database is
    // asked each time.
    if (turno != 0 && letta.Turno == turno && letta.Generazione == TUniDB::GenerazioneDati())
        return letta.Segnata;
    qint32 contrassegno = 0;
    const qint32 firma = FirmaStruttura(UniDB->Dialetto().TestiTabelleEContrassegno(ex, contrassegno));
    // A number of 0 must not match: an engine that keeps no statements gives 0, and a mark that
    // was never set is 0 here as well, so plain equality would pass an unchecked database as
    // marked.
    letta = {turno, TUniDB::GenerazioneDati(), firma != 0 && contrassegno == firma};
    return letta.Segnata;
}

} // namespace

// The start's entry to the pass: nothing is checked when the stored number matches, otherwise the
// full pass runs and its result is recorded. A failure to read or write the number costs only
// another full check, not the success of the call.
bool CreaTabelleDiPartenzaSeCambiate() {
    if (!Connesso()) return false;
    TEsecutoreUniDB ex;
    const TDialettoDB& dialetto = UniDB->Dialetto();
    try {
        if (StrutturaSegnata(ex)) {
            SetProgressSplashForm(QStringLiteral("Analisi tabelle completata"), 100, 100);
            return true;
        }
    } catch (...) {
        // The full pass below reports what is wrong with the database.
    }
    if (!CreaTabelleDiPartenza(true, {})) return false;
    try {
        // Computed again after the pass, because tables created or rebuilt by it have new
        // statements; the number from before would not match at the next start.
        const qint32 firma = FirmaStruttura(ex);
        if (firma != 0) dialetto.ScriviContrassegnoDatabase(ex, firma);
    } catch (...) {
        // Without the record the next start checks everything again.
    }
    return true;
}

// Prepares the trace table and the list of properties ahead of the general pass. The trace table
// has three ways: already covered by the mark, missing and created at once, or checked alone.
bool CreaTabelleSpeciali() {
    SetDescrSplashForm(QStringLiteral("Verifica tabella: Log trace"));
    try {
        // Missing (a first start), the table is made with its index in one
        // message, as the pass makes the others; found, it is checked alone.
        bool fatta = false;
        // An id without a definition leaves the name empty, which skips both quick ways;
        // CreaTabellaDiPartenza then accepts it as having nothing to do.
        const QString nome = EsisteIdRes(ID_RES_TRACE) ? GetNomeTabellaRes(ID_RES_TRACE, 0) : QString();
        // At the start, a database that keeps the mark of its tables as
        // they are now holds this one as the last full pass left it: the
        // pass of the others (CreaTabelleDiPartenzaSeCambiate) takes the
        // same answer and checks nothing either.
        bool segnata = false;
        // The existence is asked separately because the number also covers tables noted as absent,
        // so a match alone does not prove that this one is there.
        if (Connesso() && !nome.isEmpty() && UniDB->TurnoCatalogo() != 0 &&
            UniDB->EsisteTabella(nome, false)) {
            try {
                TEsecutoreUniDB ex;
                segnata = StrutturaSegnata(ex);
            } catch (...) {
                // Checked alone below, which reports what is wrong.
            }
        }
        if (segnata) {
            fatta = true;
        } else if (Connesso() && !nome.isEmpty() && !UniDB->EsisteTabella(nome, false)) {
            // CreaMancantiInsieme works only with a catalogue, so one is read for this block and
            // dropped at its end.
            TCatalogoDelPasso catalogo;
            fatta = CreaMancantiInsieme({ID_RES_TRACE}).contains(ID_RES_TRACE);
            if (fatta && !TabellaCreataInsieme(ID_RES_TRACE, true, {}, 0)) return false;
        }
        // Reached for a table that exists but is not covered by the mark, and also when the joint
        // creation made nothing; the single path then tries again and reports the cause.
        if (!fatta && !CreaTabellaDiPartenza(ID_RES_TRACE, true, {}, 0)) return false;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CreaTabelleSpeciali"),
                              {QStringLiteral("IdRes: ") + QString::number(ID_RES_TRACE)});
        return false;
    }
    SetDescrSplashForm(QStringLiteral("Verifica tabella: Elenco immobili"));
    if (!CreaTabellaElencoImmobili()) return false;
    SetDescrSplashForm(QString());
    return true;
}

// The order counts: the same fields in another sequence are not equal. Names ignore case, while
// type and size must be identical.
bool ListaCampiUguali(const TListaCampiDef& a, const TListaCampiDef& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Nome.compare(b[i].Nome, Qt::CaseInsensitive) != 0 || a[i].Tipo != b[i].Tipo ||
            a[i].Size != b[i].Size)
            return false;
    return true;
}

// A null pointer means failure and an empty list a database without tables, so callers test the
// pointer first. An empty nomeDatabase stands for the current database; any other name than the
// current one is refused with a message.
std::unique_ptr<QStringList> GetListaTabelle(const QString& nomeDatabase, bool sorted) {
    if (!Connesso()) return nullptr;
    if (!nomeDatabase.isEmpty() && nomeDatabase.compare(GetNomeDatabase(), Qt::CaseInsensitive) != 0) {
        ViewMessaggio({QStringLiteral("Funzione: GetListaTabelle"),
                       QStringLiteral("Database non corrente: ") + nomeDatabase},
                      QString(), tmErrore);
        return nullptr;
    }
    auto lista = std::make_unique<QStringList>(UniDB->GetListaTabelle());
    if (sorted) lista->sort(Qt::CaseInsensitive);
    return lista;
}

// Writes a table's rows back over themselves after its constraints have changed. Unlike
// RistrutturaTabella it does not drop the table and opens no transaction of its own: RiscriviRighe
// does that, after making the copy.
bool RistrutturaVincoliTabella(const QString& nomeTabella) {
    if (!Connesso()) return false;
    bool risultato = false;
    bool lock = false;
    bool locksSpenti = false;
    TUniQuery* righe = nullptr;
    try {
        lock = LockNomeTabella(nomeTabella, QStringLiteral("Ristrutturazione vincoli tabella"), false);
        if (lock) {
            AbilitaLocks(false);
            locksSpenti = true;
            // All rows are read before RiscriviRighe empties the table, because they are what it
            // writes back.
            righe = EseguiQuery(QStringLiteral("select * from ") + nomeTabella, false, QString(), true);
            if (righe) risultato = RiscriviRighe(nomeTabella, righe);
        }
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("RistrutturaVincoliTabella"),
                              {QStringLiteral("Nome tabella: ") + nomeTabella});
        risultato = false;
    }
    // Runs after an exception too, in reverse order; the flags keep it from releasing a lock that
    // was not obtained.
    ChiudiQuery(righe);
    if (locksSpenti) AbilitaLocks(true);
    if (lock) UnlockNomeTabella(nomeTabella);
    return risultato;
}

void VerificaVincoliTabelle() {
    QString corrente;
    TWaitForm* attesa = nullptr;
    try {
        const auto lista = GetListaTabelle(QString(), false);
        // Leaves before the wait form is created, so this return has nothing to free.
        if (!lista || lista->isEmpty()) return;
        // The wait form is made only when no splash is up; stato then writes to whichever of the
        // two is showing.
        if (!IsSplashFormAttiva()) attesa = CreateWaitForm(QStringLiteral("VerificaVincoliTabelle"));
        const auto stato = [&](const QString& testo) {
            if (attesa)
                SetStepWaitForm(attesa, 2, testo);
            else
                SetDescrSplashForm(testo);
        };
        const int n = int(lista->size());
        QStringList rifatte;
        for (int i = 0; i < n; ++i) {
            corrente = lista->at(i);
            const QString conteggio = QStringLiteral("Analisi vincoli tabella in corso.. ") +
                                      QString::number(i + 1) + QStringLiteral(" di ") + QString::number(n);
            // The display is refreshed at every fiftieth table only: with 120 tables, at 50 and at
            // 100. A table that needs work is shown regardless.
            if ((i + 1) % 50 == 0) stato(conteggio);
            if (VincoliTabellaConformi(corrente)) continue;
            rifatte << corrente;
            stato(conteggio + QStringLiteral(" ") + QStringLiteral("(Ristrutturazione tabella: ") + corrente +
                  QStringLiteral(")"));
            // The rows are rewritten only once the constraints have been created. A failure does
            // not stop the loop, and the next table is taken.
            if (CreaVincoliTabella(corrente)) RistrutturaVincoliTabella(corrente);
            stato(conteggio);
            SetFooterSplashForm(QString());
        }
        if (!rifatte.isEmpty())
            MostraDettaglio(QStringList{QStringLiteral("Lista tabelle ristrutturate")} + rifatte,
                            QStringLiteral("Attenzione"));
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("VerificaVincoliTabelle"),
                              {QStringLiteral("Nome tabella: ") + corrente});
    }
    // Outside the try, so that the form and the splash text are cleared after an exception as
    // well.
    FreeWaitForm(attesa);
    SetDescrSplashForm(QString());
}

// Creates missing indexes in two rounds: first for the tables listed in TBL_FILE_RES, from their
// resource file, then for any table still without one. The order matters, since the second round
// skips what the first has indexed.
bool VerificaIndici() {
    if (!Connesso()) return false;
    const QString database = GetNomeDatabase();
    TWaitForm* attesa = CreateWaitForm(QStringLiteral("Verifica indici database ") + database +
                                       QStringLiteral(" in corso..."));
    bool risultato = false;
    try {
        if (EsisteTabella(TBL_FILE_RES, false)) {
            const auto righe = SelezionaRighe(QStringLiteral("select key1 from ") + TBL_FILE_RES +
                                              QStringLiteral(" order by key1"));
            SetStepWaitForm(attesa, 2,
                            QStringLiteral("Creazione indici database ") + database +
                                QStringLiteral(" in corso..."));
            for (qsizetype i = 0; i < righe.size(); ++i) {
                const QString fileRes = righe[i].value(0).toString();
                SetStepWaitForm(attesa, 3, QStringLiteral("Nome file res: ") + fileRes);
                SetStepWaitForm(attesa, 4, QStringLiteral("%1 di %2").arg(i + 1).arg(righe.size()));
                const QString tabella = GetNomeTabellaDaFileRes(fileRes);
                // Three conditions before creating: the resource file names a table, the table
                // exists, and it has no index yet.
                if (!tabella.isEmpty() && EsisteTabella(tabella, false) && !EsisteIndice(tabella))
                    CreaIndiceDaFileRes(fileRes);
            }
        }
        const auto lista = GetListaTabelle(QString(), false);
        if (lista) {
            const int n = int(lista->size());
            for (int i = 0; i < n; ++i) {
                SetStepWaitForm(attesa, 3, QStringLiteral("Tabella: ") + lista->at(i));
                SetStepWaitForm(attesa, 4, QStringLiteral("%1 di %2").arg(i + 1).arg(n));
                if (!EsisteIndice(lista->at(i))) CreaIndice(lista->at(i));
            }
            // True means that the list of tables could be read and gone through; the outcome of
            // each single creation does not enter into it.
            risultato = true;
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("VerificaIndici"));
        risultato = false;
    }
    FreeWaitForm(attesa);
    return risultato;
}

// Unlike VerificaIndici it rebuilds the index of every table, existing or not, and the first
// failure ends the loop and becomes the result. A database without tables gives true.
bool RebuildIndici() {
    if (!Connesso()) return false;
    const QString database = GetNomeDatabase();
    TWaitForm* attesa = CreateWaitForm(QStringLiteral("Rebuild indici database ") + database +
                                       QStringLiteral(" in corso..."));
    bool risultato = false;
    try {
        const auto lista = GetListaTabelle(QString(), false);
        if (lista) {
            risultato = true;
            const int n = int(lista->size());
            for (int i = 0; i < n && risultato; ++i) {
                // At tables 0, 10, 20 and so on the form is redrawn and pending events are served,
                // so the window stays alive during a long run. Other handlers of the program can
                // therefore run in the middle of this loop.
                if (i % 10 == 0) {
                    if (attesa) attesa->Aggiorna();
                    QCoreApplication::processEvents();
                }
                SetStepWaitForm(attesa, 2, QStringLiteral("Tabella: ") + lista->at(i));
                SetStepWaitForm(attesa, 3, QStringLiteral("%1 di %2").arg(i + 1).arg(n));
                risultato = RebuildIndice(lista->at(i));
            }
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("RebuildIndici"));
        risultato = false;
    }
    FreeWaitForm(attesa);
    return risultato;
}

// Replaces a table's content with the dataset when data is newer than the value recorded at the
// last import. True also means that there was nothing to do.
bool AggiornaTabella(const QString& nomeTabella, TDataSet* dataSet, const QString& data,
                     const TProgressCallBack& progressCallBack) {
    if (!dataSet || !Connesso()) return false;
    const QString chiave = QStringLiteral("ImportaDati_") + nomeTabella;
    bool risultato = false;
    try {
        const bool esiste = EsisteTabella(nomeTabella, false);
        // The comparison is between texts, so data must be written in a form whose alphabetical
        // order is its order in time: "10" sorts before "9". An equal value counts as already
        // imported. A missing table skips the test and is always made.
        if (esiste && !(LeggiTraceLog(chiave) < data)) return true;
        if (esiste) {
            const QString copia = QStringLiteral("imp_") + Stamp();
            if (!EliminaTabella(copia)) return false;
            Progresso(progressCallBack,
                      QStringLiteral("Backup tabella imp: ") + nomeTabella + QStringLiteral(" in ") + copia +
                          QStringLiteral(" corso..."),
                      0, 0);
            if (!CopiaTabella(nomeTabella, copia)) return false;
            // Checked before the old content is touched, because the copy is what
            // RipristinaDaCopia would rebuild the table from.
            if (GetNumeroRecord(nomeTabella) != GetNumeroRecord(copia)) {
                ViewMessaggio({QStringLiteral("Funzione: AggiornaTabella"),
                               QStringLiteral("Copia tabella non andata a buon fine"),
                               QStringLiteral("Numero records differenti")});
                return false;
            }
            Progresso(progressCallBack,
                      QStringLiteral("Aggiornamento tabella: ") + nomeTabella +
                          QStringLiteral(" in corso..."),
                      0, 0);
            risultato = SostituisciContenuto(nomeTabella, dataSet, progressCallBack);
            if (risultato) {
                // Dropped only after SostituisciContenuto has committed. After a failure the copy
                // stays in the database, even when the table is whole again.
                EliminaTabella(copia);
            } else {
                // The new content is not in: the old one stays (the rollback
                // gave it back, else the copy does) and the date is not
                // recorded, so the same content is offered again.
                Progresso(progressCallBack,
                          QStringLiteral("Recupero tabella ") + nomeTabella + QStringLiteral(" in corso..."),
                          0, 0);
                if (!UgualeAllaCopia(nomeTabella, copia)) RipristinaDaCopia(nomeTabella, copia);
            }
        } else {
            Progresso(progressCallBack,
                      QStringLiteral("Aggiornamento tabella: ") + nomeTabella +
                          QStringLiteral(" in corso..."),
                      0, 0);
            // A new table has no old content to protect, so no copy is made. The transaction ends
            // with this branch, before the value is recorded below.
            TTransazione transazione;
            risultato = transazione.Aperta() && CopiaTabella(dataSet, nomeTabella, batCopy) &&
                        CreaIndice(nomeTabella) && transazione.Consolida();
        }
        Progresso(progressCallBack, QString(), 0, 0);
        // Recorded only once the content is committed. The other way round, a failed import would
        // be taken for done and not offered again.
        if (risultato) ScriviTraceLog(chiave, data);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("AggiornaTabella"),
                              {QStringLiteral("Nome tabella: ") + nomeTabella});
        risultato = false;
    }
    return risultato;
}
