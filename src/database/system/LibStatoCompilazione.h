#pragma once
// The compilation status of a return, kept in the taxpayer's front-page row
// (definition 3): "statosq" holds one letter per quadro (character n for table
// id n: "V" empty, "C" compiled, "R" to review, "O" carried over) and
// "relazsq" the pending recalculations ("R" to recalculate, "V" nothing).
//
// Several workstations may save different quadri of one taxpayer at once, so
// the strings are never written back from a copy read earlier: each change is
// applied to the string the row holds at that moment (the row is written only
// when it still holds the string the change was computed from, and the change
// is computed again otherwise), and no letter written by another workstation
// is lost.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

constexpr int LUNGHEZZA_STATO_QUADRI = 100;

// Who a row's last-change stamp names: the name the user has the others
// shown, or the system account when none is set; as long as the column takes.
QString UtenteUltimaModifica();
constexpr int ID_RES_FRONTESPIZIO = 3;

// 100 "V" when the taxpayer has no row or the value is empty; empty for an
// empty code or when the front page has no table. With an outside ".INF"
// named, that installation's front page is read.
QString ReadStatusSQ(const QString& codiceFiscale, const QString& nomeFileInf = QString());
// 100 "V" when empty or holding anything but "R" and "V".
QString ReadRelazioniQuadri(const QString& codiceFiscale);
// The mask passes the quadri that depend on it (positive) and itself
// (negative). True when written or for an empty code; false when the taxpayer
// has no front-page row or the row could not be written.
bool AggiornaRelazioniQuadri(const QString& codiceFiscale, const std::vector<int>& idRes);
bool EsistonoQuadriDaRicalcolare(const QString& codiceFiscale);
// "R", "C" or "V" from the rows of the quadro's table.
QString GetStatusCompilazione(int idRes, const QString& codiceFiscale);
// Recomputes the letter of one quadro (0: every quadro 3 to 99) and writes
// it; false for an id without definition and when nothing could be written.
bool UpdateStatusSQ(int idRes, const QString& codiceFiscale);
// UpdateStatusSQ for each (quadro, taxpayer) in the order given, as an
// import asks after writing the rows of many taxpayers: for a number of
// taxpayers at a time their quadri's letters are counted by one select,
// their front-page rows read by another and written by one statement (a row
// changed by another workstation meanwhile is read again on its own). True
// when every one succeeded.
bool UpdateStatusSQInsieme(const std::vector<std::pair<int, QString>>& stati);
// AggiornaRelazioniQuadri(codiceFiscale, relazioni) and then, for a quadro
// 1 to 99, UpdateStatusSQ(idRes, codiceFiscale), as a save does them: one
// read of the front-page row (and one write when it changes) for both. True
// when both succeeded. lettera is the quadro's (V, C or R) when the caller
// knows every stored row of it in the open transaction; null has it counted.
bool AggiornaRelazioniEStatoSQ(int idRes, const QString& codiceFiscale, const std::vector<int>& relazioni,
                               QChar lettera = QChar());
// A run that has already read a taxpayer's two strings (statosq and relazsq
// of the front-page row, as the engine gave them) in its own open
// transaction lends them, while the object lives, to the next change of that
// row: its first attempt is computed from them instead of reading the row
// again. The guard stays the write's own condition: a row that no longer
// holds them is not written, but read again and the change computed anew.
// Only one change uses them; nested loans hide the outer one meanwhile.
class TStatoLettoPrestato {
public:
    TStatoLettoPrestato(const QString& codiceFiscale, const QVariant& stato, const QVariant& relazioni);
    ~TStatoLettoPrestato();
    TStatoLettoPrestato(const TStatoLettoPrestato&) = delete;
    TStatoLettoPrestato& operator=(const TStatoLettoPrestato&) = delete;

    QString CodiceFiscale;
    QVariant Stato, Relazioni;
    bool Usato = false;

private:
    TStatoLettoPrestato* m_precedente;
};

// While one lives, a change of the states does not have the main window
// redraw its quadri: a batch that rewrites return after return (none of
// them, as a rule, the one the window shows) tells the window once when it
// ends, instead of costing it a read of the states of every return.
class TStatoSenzaNotifica {
public:
    TStatoSenzaNotifica();
    ~TStatoSenzaNotifica();
    TStatoSenzaNotifica(const TStatoSenzaNotifica&) = delete;
    TStatoSenzaNotifica& operator=(const TStatoSenzaNotifica&) = delete;
};

// Clears the to-review mark of every quadro of the taxpayer.
void RimuoviFlagDaRivedere(const QString& codiceFiscale);

bool IsDichiarazioneVerificata(const QString& codiceFiscale);
bool GetInfoDichiarazioneVerificata(const QString& codiceFiscale, bool& verificata, QString& data,
                                    QString& utente);
// False when the selector has no table, the taxpayer has no row or the row
// was not written.
bool SetDichiarazioneVerificata(const QString& codiceFiscale, bool verificata, bool dataEUtente);

// The verification the main window's box asks for: refused when a quadro is
// to be recalculated; when quadri are marked to be reviewed, rivedere (given
// the compilation state; none: accepted) decides; then the flag is written
// with date and user, as SetDichiarazioneVerificata(codiceFiscale, true,
// true) writes it. On a server a network away the usual case, nothing to
// recalculate nor to review, is one exchange: the flag is written by a
// statement that holds both checks.
enum TEsitoVerifica { evVerificata, evDaRicalcolare, evNonConfermata, evNonRiuscita };
TEsitoVerifica VerificaDichiarazione(const QString& codiceFiscale,
                                     const std::function<bool(const QString& stato)>& rivedere = {});
// The same for many returns, each outcome in the order given: a block of
// returns with nothing to recalculate nor to review is marked by one
// statement (on a server, one exchange for the block); the others take the
// steps one by one, with the reviewer asked in the order of the returns.
std::vector<TEsitoVerifica>
VerificaDichiarazioni(const QStringList& codiciFiscali,
                      const std::function<bool(const QString& stato)>& rivedere = {});

// The local lookup copy of the taxpayer registry (PrgConf.LookupAU.NomeTabella):
// named at once, made from the registry as it is then when a field first
// searches it (PreparaTabellaLookupAnagraficaUnica): most runs never do.
void AggiornaTabellaLookupAnagraficaUnica();
// Makes the copy when it is due; false, with the reason reported and the
// name cleared, when it could not be made.
bool PreparaTabellaLookupAnagraficaUnica();

// Registered by the main window: redraws the states of the quadri after they
// were rewritten, and refreshes its taxpayer lookup list.
extern std::function<void()> AggiornaStatoQuadriMainForm;
extern std::function<void()> AggiornaLookupDichiarantiMainForm;
