/*
 * Exports the database rows of the chosen codes as XML, one file per table, and shows the window
 * where the codes are ticked. EsportaDichiaranti puts the codes in a temporary table, walks the
 * tables that hold them while gathering further codes named in their rows, and leaves the two
 * registry tables for last, when that wider list is complete. The window passes a progress
 * function that also handles pending events, so clicks arrive during an export and m_inEsecuzione
 * has to guard against a second start or a close. The folder is shared through
 * PrgConf.Dirs.ImpExpDich.
 */
#include "admin/LibExportDich.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBSistema.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBXML.h"
#include "database/LibImpostazioni.h"
#include "database/LibTraceLog.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFinestreInAttesa.h"
#include "framework/LibInsiemeIntero.h"
#include "framework/LibMessaggi.h"
#include "framework/LibNomeFile.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"
#include "framework/LibUtils.h"
#include "widgets/LibMsgMemoForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString TABELLA_CODICI = QStringLiteral("#exp_codici");
const QString TABELLA_CODICI_AU = QStringLiteral("#exp_codici_au");
// Both conditions spell out the temporary table names, so they must change together with the two
// constants above. They work only while the matching table exists.
const QString CONDIZIONE_CODICI = QStringLiteral("key1 in (select key1 from #exp_codici)");
const QString CONDIZIONE_CODICI_AU = QStringLiteral("key1 in (select key1 from #exp_codici_au)");

// A temporary table of codes (one text column key1) filled in one transaction.
void CreaTabellaCodici(const QString& nome, const QStringList& codici) {
    if (!CreaTabellaTemp(nome, {{QStringLiteral("key1"), tcText, 40}}))
        throw EErroreDB(QStringLiteral("Impossibile creare la tabella temporanea: ") + nome);
    TTransazione t;
    if (!t.Aperta()) throw EErroreDB(QStringLiteral("Transazione non disponibile"));
    // Duplicates are dropped without regard to case: of "Abc1" and "ABC1" only the first is
    // inserted. Callers can therefore pass lists with repeats, as GetCodFiscAU produces them.
    QSet<QString> visti;
    const QString sql = QStringLiteral("insert into ") + nome + QStringLiteral(" (key1) values (?)");
    for (const QString& c : codici)
        if (!visti.contains(c.toLower())) {
            visti.insert(c.toLower());
            EseguiIstruzione(sql, {c});
        }
    if (!t.Consolida()) throw EErroreDB(QStringLiteral("Conferma della transazione non riuscita"));
}

// Tests for the connection and for each table, so it can run at any stage of an export, for
// instance after a failure that came before the second table was created.
void EliminaTabelleCodici() {
    for (const QString& t : {TABELLA_CODICI, TABELLA_CODICI_AU})
        if (UniDB && UniDB->EsisteTabella(t, false)) UniDB->EliminaTabella(t);
}

// An empty progress function counts as "go on", so callers without a window need not supply one.
// False means that the user wants to stop.
bool Avanza(const TAvanzamento& avanza, const QString& testo, int posizione, int massimo) {
    return !avanza || avanza(testo, posizione, massimo);
}

// The codes the rows of the table name in text columns of 11 to 20
// characters (representatives, intermediaries), appended to codici; whether
// the table has rows of the exported codes goes to conRighe.
bool GetCodFiscAU(const QString& nomeTabella, const TListaCampiDef& campi, QStringList& codici,
                  bool& conRighe) {
    try {
        QStringList candidati;
        for (const TCampoDef& c : campi) {
            const QString n = c.Nome.toLower();
            if (n == QStringLiteral("key1") || n == QStringLiteral("newstatus")) continue;
            // The declared width selects the columns, both ends included: a text column of 16 is
            // read, one of 10 or 40 is not.
            if (c.Tipo == tcText && c.Size >= 11 && c.Size <= 20) candidati << c.Nome;
        }
        // With no column to gather codes from, all that is left to learn is whether the table has
        // matching rows, and one row is enough for that.
        if (candidati.isEmpty()) {
            conRighe = !SelezionaRighe(
                            UniDB->Dialetto().LimitaRighe(QStringLiteral("select 1 from ") + nomeTabella +
                                                              QStringLiteral(" where ") + CONDIZIONE_CODICI,
                                                          1))
                            .isEmpty();
            return true;
        }
        const auto righe =
            SelezionaRighe(QStringLiteral("select ") + candidati.join(u',') + QStringLiteral(" from ") +
                           nomeTabella + QStringLiteral(" where ") + CONDIZIONE_CODICI);
        conRighe = !righe.isEmpty();
        for (const QVariantList& r : righe)
            for (const QVariant& v : r) {
                const QString s = v.toString();
                // A wide enough column can still hold an empty or short value, so the length is
                // tested again on the value: 16 characters are kept, 8 are dropped. Repeated codes
                // stay in the list until CreaTabellaCodici skips them.
                if (s.size() >= 11 && s.size() <= 20) codici << s;
            }
        return true;
    } catch (...) {
        // The error is reported here, with the table name, and the caller only gets false. Codes
        // already appended stay in the list.
        SegnalaEccezioneRighe(QStringLiteral("GetCodFiscAU"),
                              {QStringLiteral("Nome tabella: ") + nomeTabella});
        return false;
    }
}

// The condition must be one of the two above, with its temporary table already filled. The file
// name comes from PercorsoFileEsportazione, so that the set is recognised by its prefix when it is
// read back.
bool EsportaTabella(const QString& nomeTabella, const QString& condizione, const QString& cartella) {
    return TabellaToXML(nomeTabella, condizione, {}, PercorsoFileEsportazione(cartella, nomeTabella), true);
}

// The registry files: the rows of every collected code, when there are any.
bool EsportaAnagrafica(const QString& nomeTabella, const QString& cartella, const QString& funzione) {
    try {
        // A registry table that is not configured or not in the database counts as success with
        // nothing to write, so it does not fail the whole export.
        if (nomeTabella.isEmpty() || !UniDB->EsisteTabella(nomeTabella, false)) return true;
        // Looks for a single row first, so that a table without matching rows leaves no file
        // behind.
        const bool conRighe = !SelezionaRighe(UniDB->Dialetto().LimitaRighe(
                                                  QStringLiteral("select 1 from ") + nomeTabella +
                                                      QStringLiteral(" where ") + CONDIZIONE_CODICI_AU,
                                                  1))
                                   .isEmpty();
        return !conRighe || EsportaTabella(nomeTabella, CONDIZIONE_CODICI_AU, cartella);
    } catch (...) {
        SegnalaEccezione(funzione);
        return false;
    }
}

} // namespace

// "dati" becomes "dati/", while "dati/" and "dati\" stay as they are. An empty path stays empty:
// with a slash added it would point to the root.
QString ConDelimitatore(const QString& cartella) {
    if (cartella.isEmpty() || cartella.endsWith(u'/') || cartella.endsWith(u'\\')) return cartella;
    return cartella + u'/';
}

bool ControllaCartellaDich() {
    const QString cartella = PrgConf.Dirs.ImpExpDich;
    if (cartella.isEmpty()) {
        ViewMessaggioTesto(QStringLiteral("Percorso non assegnato"), QString(), tmInformazione);
        return false;
    }
    if (!QFileInfo(ConDelimitatore(cartella)).isDir()) {
        ViewMessaggioTesto(QStringLiteral("Percorso non trovato"), QString(), tmInformazione);
        return false;
    }
    // The setting is rewritten only after the folder has been found, and from then on ends with a
    // separator.
    PrgConf.Dirs.ImpExpDich = ConDelimitatore(cartella);
    return true;
}

bool ScegliCartellaDich(const QString& titolo) {
    const QString scelta = GetSelDirectory(PrgConf.Dirs.ImpExpDich, titolo);
    // An empty choice means that the dialog was cancelled: no message, and the folder set before
    // remains.
    if (scelta.isEmpty()) return false;
    if (!QFileInfo(scelta).isDir()) {
        ViewMessaggio({QStringLiteral("Percorso non trovato"), scelta}, QString(), tmErrore);
        return false;
    }
    PrgConf.Dirs.ImpExpDich = ConDelimitatore(scelta);
    return true;
}

QPushButton* BottoneDich(const QString& testo, const QString& nome, QWidget* parent) {
    auto* b = new QPushButton(testo, parent);
    b->setObjectName(nome);
    return b;
}

// The elements may have been created with another parent: adding them to a layout installed on the
// group makes the group their parent, and so their owner.
QGroupBox* GruppoDich(const QString& titolo, const std::vector<QWidget*>& elementi, QWidget* parent) {
    auto* g = new QGroupBox(titolo, parent);
    auto* l = new QHBoxLayout(g);
    for (QWidget* w : elementi)
        l->addWidget(w);
    return g;
}

int ContaSpuntati(const QTreeWidget* lista) {
    int n = 0;
    for (int i = 0; i < lista->topLevelItemCount(); ++i)
        if (lista->topLevelItem(i)->checkState(0) == Qt::Checked) ++n;
    return n;
}

// Signals are blocked because itemChanged would otherwise recount the whole list for each row:
// ticking 500 rows would mean up to 500 counts of 500 rows. The caller has to refresh the count
// itself afterwards.
void SpuntaTutti(QTreeWidget* lista, bool seleziona) {
    lista->blockSignals(true);
    for (int i = 0; i < lista->topLevelItemCount(); ++i)
        lista->topLevelItem(i)->setCheckState(0, seleziona ? Qt::Checked : Qt::Unchecked);
    lista->blockSignals(false);
}

// True means stop. The question is put the other way round, so "Fine" is the No button, and only
// that answer ends the work.
bool ChiediSeInterrompere() {
    return ViewQueryMessaggio(QStringLiteral("Riprendere l'esecuzione?"), QString(), tmAttenzione,
                              {tbSi, tbNo}, tbSi,
                              {QStringLiteral("Riprendi"), QStringLiteral("Fine")}) == mrNo;
}

QString PercorsoFileEsportazione(const QString& cartella, const QString& nomeTabella) {
    return PercorsoDaTesto(cartella, PrefissoFileEsportazione() + nomeTabella + QStringLiteral(".xml"));
}

QString PrefissoFileEsportazione() {
    return QStringLiteral("2025") + PrgConf.AppInfo.Sigla + u'@';
}

void CancellaFileEsportazione(const QString& cartella) {
    const QDir dir(cartella);
    const QString prefisso = PrefissoFileEsportazione();
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.xml")}, QDir::Files))
        if (f.absoluteFilePath().contains(prefisso, Qt::CaseInsensitive)) QFile::remove(f.absoluteFilePath());
}

// Looks for the set by the same prefix and suffix that EsportaDichiaranti writes with. The result
// is never null: a set that cannot be opened throws with its own error text. The caller owns the
// object.
std::unique_ptr<TLetturaInsiemeIntero> RecuperaEsportazione(const QString& cartella) {
    auto lettura = std::make_unique<TLetturaInsiemeIntero>(
        ConDelimitatore(cartella), PrefissoFileEsportazione(), QStringLiteral(".xml"));
    if (!lettura->Apri()) throw EInOutError(lettura->Errore());
    return lettura;
}

bool IsTabellaDaEsportare(const QString& nomeTabella, const QString& nomeTabellaAU,
                          const QString& nomeTabellaAUAltro) {
    // The two registry tables are left out here because EsportaDichiaranti writes them at the end,
    // for a wider list of codes than the other tables get.
    if (nomeTabella.compare(nomeTabellaAU, Qt::CaseInsensitive) == 0 ||
        nomeTabella.compare(nomeTabellaAUAltro, Qt::CaseInsensitive) == 0 || IsTabellaDiSistema(nomeTabella))
        return false;
    // This test has to come before the loop: a name holding both 2025 and an earlier year is still
    // exported. Otherwise a year from 2002 to 2024 excludes the table, so "X2023" is left out,
    // while "X" and "X2001" are exported.
    if (nomeTabella.contains(QStringLiteral("2025"))) return true;
    for (int anno = 2024; anno >= 2002; --anno)
        if (nomeTabella.contains(QString::number(anno))) return false;
    return true;
}

// The export conditions compare key1 with a text column, so a key1 of another type counts as
// missing and the table is passed over.
bool EsisteCampoKey1(const TListaCampiDef& lista) {
    for (const TCampoDef& c : lista)
        if (c.Nome.compare(QStringLiteral("key1"), Qt::CaseInsensitive) == 0 && c.Tipo == tcText) return true;
    return false;
}

// Splits the rows in two: codes found in the registry go to elenco, the others to rifiutati as
// lines ready to be shown. Both lists are emptied first, so nothing from an earlier call remains.
bool LeggiDichiarantiDaEsportare(std::vector<TDichiaranteElenco>& elenco, QStringList& rifiutati,
                                 const TAvanzamento& avanza) {
    elenco.clear();
    rifiutati.clear();
    try {
        const QString t = GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0);
        const QString registro = GetNomeTabellaRes(0, 0);
        const QString c = PrgConf.CurrDich.NomeCampoCognome;
        const QString n = PrgConf.CurrDich.NomeCampoNome;
        if (t.isEmpty() || registro.isEmpty()) return false;
        // Column names come from the configuration: only plain names reach SQL.
        if (!TDialettoDB::IsNomeValido(c) || (!n.isEmpty() && !TDialettoDB::IsNomeValido(n)))
            throw EErroreDB(QStringLiteral("Nome colonna non valido: ") + c + u' ' + n);
        // The first name column is optional. Without it the query returns two columns instead of
        // three, which is why the third value is read below only when n is set.
        const auto righe =
            SelezionaRighe(QStringLiteral("select key1,") + c + (n.isEmpty() ? QString() : u',' + n) +
                           QStringLiteral(" from ") + t + QStringLiteral(" order by ") + c);
        // The registry keys are read once into a set, instead of one query per row, and kept in
        // lower case so that the comparison ignores case.
        QSet<QString> inRegistro;
        for (const QVariantList& r : SelezionaRighe(QStringLiteral("select key1 from ") + registro))
            inRegistro.insert(r.value(0).toString().toLower());
        const int massimo = int(righe.size()) - 1;
        int i = 0;
        for (const QVariantList& r : righe) {
            ++i;
            // Reports every fiftieth row, so 120 rows give two calls, at 50 and at 100. The answer
            // is not looked at: this reading cannot be stopped.
            if (i % 50 == 0)
                Avanza(avanza, QStringLiteral("Codice fiscale: ") + r.value(0).toString(), i, massimo);
            TDichiaranteElenco d{r.value(0).toString(), r.value(1).toString(),
                                 n.isEmpty() ? QString() : r.value(2).toString()};
            if (inRegistro.contains(d.Key1.toLower()))
                elenco.push_back(d);
            else
                rifiutati << d.Key1.leftJustified(18, u' ') + QStringLiteral(" (") + d.Cognome +
                                 (n.isEmpty() ? QString() : u' ' + d.Nome) + u')';
        }
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("LoadDichiaranti"));
        return false;
    }
}

// Returns eoInterrotta when the progress function asks to stop and eoFallita on errors, which are
// caught here and not passed on. Only eoCompletata replaces the files of the previous export.
TEsitoOperazione EsportaDichiaranti(const QStringList& codici, const QString& cartellaScelta,
                                    const TAvanzamento& avanza) {
    const QString cartella = ConDelimitatore(cartellaScelta);
    TEsitoOperazione esito = eoCompletata;
    try {
        const QString au = GetNomeTabellaRes(0, 0);
        const QString auAltro = GetNomeTabellaRes(500, 0);
        std::unique_ptr<QStringList> tabelle = GetListaTabelle(QString(), true);
        if (!tabelle) return eoFallita;
        if (codici.isEmpty()) return eoFallita;
        // The new set is written beside the old one and takes its place only
        // when whole: whoever reads the folder finds the one or the other.
        TInsiemeIntero insieme(cartella, PrefissoFileEsportazione(), QStringLiteral(".xml"));
        if (!insieme.Apri()) throw EInOutError(insieme.Errore());
        // Every file of this run goes to the work folder. The chosen folder gets them only through
        // Consolida at the end.
        const QString lavoro = insieme.CartellaLavoro();
        // Has to be filled before the loop, since both GetCodFiscAU and the export of each table
        // select through it.
        CreaTabellaCodici(TABELLA_CODICI, codici);
        // Starts with the chosen codes and grows with each table read. If two codes are chosen and
        // their rows name three others, the registry tables are exported for five codes.
        QStringList tutti = codici;
        const int massimo = int(tabelle->size());
        int i = 0;
        for (const QString& t : *tabelle) {
            ++i;
            // Asked before each table, including those skipped below, so the count runs through
            // the whole list. A stop takes effect between two tables, never in the middle of one.
            if (!Avanza(avanza, QStringLiteral("Nome tabella:: ") + t, i, massimo)) {
                esito = eoInterrotta;
                break;
            }
            if (TUniDB::IsTabellaTemporanea(t) || !IsTabellaDaEsportare(t, au, auAltro)) continue;
            const TListaCampiDef campi = GetListaCampiTabella(t);
            if (!EsisteCampoKey1(campi)) continue;
            bool conRighe = false;
            // One call gathers the codes and finds out whether the table has rows for the export,
            // so it must come before the test of conRighe. A table without such rows gets no file.
            if (!GetCodFiscAU(t, campi, tutti, conRighe)) {
                EliminaTabelleCodici();
                return eoFallita;
            }
            if (conRighe && !EsportaTabella(t, CONDIZIONE_CODICI, lavoro)) {
                EliminaTabelleCodici();
                return eoFallita;
            }
        }
        // The registry step needs the codes of all the tables, so it runs only when the loop has
        // reached its end. The second registry table is skipped if the first one fails.
        if (esito == eoCompletata) {
            CreaTabellaCodici(TABELLA_CODICI_AU, tutti);
            Avanza(avanza, QStringLiteral("Nome tabella:: ") + au, massimo, massimo);
            if (!EsportaAnagrafica(au, lavoro, QStringLiteral("GoEsportaAU"))) esito = eoFallita;
            Avanza(avanza, QStringLiteral("Nome tabella:: ") + auAltro, massimo, massimo);
            if (esito == eoCompletata &&
                !EsportaAnagrafica(auAltro, lavoro, QStringLiteral("GoEsportaAUAltro")))
                esito = eoFallita;
        }
        // From here on the files no longer depend on the temporary tables. Dropping them on every
        // way out lets the next export create them again under the same names.
        EliminaTabelleCodici();
        // A stopped or failed export leaves the earlier one as it was.
        if (esito == eoCompletata && !insieme.Consolida()) throw EInOutError(insieme.Errore());
        return esito;
    } catch (...) {
        EliminaTabelleCodici();
        SegnalaEccezioneRighe(QStringLiteral("Esporta"),
                              {QStringLiteral("Directory destinazione: ") + cartella});
        return eoFallita;
    }
}

// The prefix joined with the current time is the first argument, so each operation can be told
// from the others; the second joins the application code, the user and the computer with
// underscores.
void ScriviTraceOperazioneDich(const QString& prefisso) {
    const TPrgConfAppInfo& a = PrgConf.AppInfo;
    ScriviTraceLog(prefisso + GetTimeStamp(QDateTime::currentDateTime(), false),
                   a.Sigla + u'_' + a.UserName + u'_' + a.NomeComputer);
}

// ---------------------------------------------------------------------------
// What the two windows share

TFinestraDichiaranti::TFinestraDichiaranti(QWidget* parent, const QString& nome, const QString& titolo,
                                           int altezzaMinima, int larghezza, int altezza)
    : QDialog(parent) {
    setObjectName(nome);
    setWindowTitle(titolo);
    setMinimumHeight(altezzaMinima);
    resize(larghezza, altezza);
    // The base creates only these two buttons. A derived constructor must create m_percorso and
    // m_azione, then call CreaElenco and finally Componi, which connects all four and places the
    // list and its labels.
    m_tutti = BottoneDich(QStringLiteral("Seleziona tutti"), QStringLiteral("ButtonSelezionaTutti"), this);
    m_nessuno =
        BottoneDich(QStringLiteral("Deseleziona tutti"), QStringLiteral("ButtonDeselezionaTutti"), this);
}

void TFinestraDichiaranti::SelezionaTutti(bool seleziona) {
    if (m_lista->topLevelItemCount() == 0) return;
    SpuntaTutti(m_lista, seleziona);
    // SpuntaTutti keeps the list's signals blocked, so the count and the action button have to be
    // refreshed explicitly.
    AggiornaSelezionati();
}

void TFinestraDichiaranti::CreaElenco(const QString& intestazione, const QStringList& colonne,
                                      const QString& nomeAccessibile) {
    m_intestazione = new QLabel(intestazione, this);
    m_intestazione->setObjectName(QStringLiteral("LabelHeader"));
    m_labelPercorso = new QLabel(this);
    m_labelPercorso->setObjectName(QStringLiteral("LabelPercorso"));
    // Writes into the label just created, so it cannot be moved further up.
    MostraPercorso();

    m_lista = new QTreeWidget(this);
    m_lista->setObjectName(QStringLiteral("ListaDichiaranti"));
    m_lista->setRootIsDecorated(false);
    m_lista->setHeaderLabels(colonne);
    m_lista->setAccessibleName(nomeAccessibile);
    // Every column as wide as its header and its longest text: codes and
    // names whole, and a short last column beside its own header.
    m_lista->header()->setStretchLastSection(false);
    m_lista->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    m_totale = new QLabel(QStringLiteral("Totale:"), this);
    m_totale->setObjectName(QStringLiteral("LabelTotale"));
    m_selezionati = new QLabel(QStringLiteral("Selezionati:"), this);
    m_selezionati->setObjectName(QStringLiteral("LabelSelezionati"));
}

// Each pair in stato is a widget and its stretch factor in the bottom row, between the counts and
// the progress bar. The list above is the one item with a vertical stretch, so it takes the extra
// height when the window grows.
void TFinestraDichiaranti::Componi(QHBoxLayout* barra, const std::vector<std::pair<QWidget*, int>>& stato) {
    m_progresso = new QProgressBar(this);
    m_progresso->setObjectName(QStringLiteral("ProgressBar"));
    m_progresso->hide();
    auto* righe = new QHBoxLayout;
    righe->addWidget(m_totale);
    righe->addWidget(m_selezionati);
    for (const auto& [widget, spazio] : stato)
        righe->addWidget(widget, spazio);
    righe->addWidget(m_progresso);

    auto* l = new QVBoxLayout(this);
    l->addLayout(barra);
    l->addWidget(m_intestazione);
    l->addWidget(m_labelPercorso);
    l->addWidget(m_lista, 1);
    l->addLayout(righe);

    connect(m_tutti, &QPushButton::clicked, this, [this] { SelezionaTutti(true); });
    connect(m_nessuno, &QPushButton::clicked, this, [this] { SelezionaTutti(false); });
    connect(m_percorso, &QPushButton::clicked, this, [this] { SelezionaPercorso(); });
    connect(m_azione, &QPushButton::clicked, this, [this] { PremiAzione(); });
    // itemChanged fires for a change in any column, but the check box is in column 0; changes to
    // the texts need no recount.
    connect(m_lista, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int c) {
        if (c == 0) AggiornaSelezionati();
    });
}

// The label does not follow the setting by itself, so this must be called after each change of
// folder.
void TFinestraDichiaranti::MostraPercorso() {
    m_labelPercorso->setText(QStringLiteral("Percorso: ") + PrgConf.Dirs.ImpExpDich);
}

void TFinestraDichiaranti::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    MostraPercorso();
    // A window can be shown more than once, and a second load would clear the ticks. The flag is
    // set before the load is deferred, so another show event in between cannot queue a second one.
    if (!m_caricato) {
        m_caricato = true;
        // Filled once the window is on screen.
        FinestreInAttesa::Rinvia(this, [this] { LoadDichiaranti(); });
    }
}

void TFinestraDichiaranti::closeEvent(QCloseEvent* e) {
    // During an export the code that started it is still on the stack and goes on using the
    // widgets once the pending events are handled, so the window must stay open.
    if (m_inEsecuzione) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TFinestraDichiaranti::reject() {
    // Escape reaches reject without passing through closeEvent, so the same guard is needed here.
    if (!m_inEsecuzione) QDialog::reject();
}

void TFinestraDichiaranti::AggiornaSelezionati() {
    const int n = ContaSpuntati(m_lista);
    // While an export runs this button is the one that stops it, and the list can still be
    // unticked. Without the test, clearing the last tick would disable the only way to stop.
    if (!m_inEsecuzione) m_azione->setEnabled(n > 0);
    m_selezionati->setText(QStringLiteral("Selezionati: ") + QString::number(n));
}

// ---------------------------------------------------------------------------
// The window

// No width of our own below the layout's: the buttons keep their captions.
TEsportaDichForm::TEsportaDichForm(QWidget* parent)
    : TFinestraDichiaranti(parent, QStringLiteral("EsportaDichForm"),
                           QStringLiteral("Esportazione dichiaranti"), 400, 640, 520) {
    m_percorso =
        BottoneDich(QStringLiteral("Seleziona percorso"), QStringLiteral("ButtonSelezionaPercorso"), this);
    m_azione = BottoneDich(QStringLiteral("Esporta"), QStringLiteral("ButtonEsporta"), this);
    // Stays disabled until AggiornaSelezionati counts at least one tick.
    m_azione->setEnabled(false);
    auto* barra = new QHBoxLayout;
    barra->addWidget(GruppoDich(QStringLiteral("Selezione"), {m_tutti, m_nessuno}, this));
    barra->addWidget(GruppoDich(QStringLiteral("Impostazioni"), {m_percorso}, this));
    barra->addWidget(GruppoDich(QStringLiteral("Azioni"), {m_azione}, this));
    barra->addStretch();

    CreaElenco(QStringLiteral("Elenco anagrafiche"),
               {QStringLiteral("Esporta"), QStringLiteral("Codice fiscale"),
                QStringLiteral("Cognome/Denominazione"), QStringLiteral("Nome")},
               QStringLiteral("Lista dichiaranti"));
    m_stato = new QLabel(this);
    m_stato->setObjectName(QStringLiteral("LabelStato"));
    m_stato->hide();
    Componi(barra, {{m_stato, 1}});
}

void TEsportaDichForm::LoadDichiaranti() {
    m_progresso->setValue(0);
    m_stato->clear();
    m_stato->show();
    m_progresso->show();
    SetCursoreAttesa();
    // Without this, every check state and text set below would trigger itemChanged. The signals
    // must be restored before the window is used, or later ticks would not be counted.
    m_lista->blockSignals(true);
    m_lista->clear();
    std::vector<TDichiaranteElenco> elenco;
    QStringList rifiutati;
    const bool ok = LeggiDichiarantiDaEsportare(elenco, rifiutati, [this](const QString& t, int p, int m) {
        m_stato->setText(t);
        m_progresso->setMaximum(std::max(m, 0));
        m_progresso->setValue(p);
        QCoreApplication::processEvents();
        return true;
    });
    for (const TDichiaranteElenco& d : elenco) {
        auto* item = new QTreeWidgetItem(m_lista);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The flag alone shows no check box: Qt draws one only for an item that has a check state.
        item->setCheckState(0, Qt::Unchecked);
        item->setText(1, d.Key1);
        item->setText(2, d.Cognome);
        item->setText(3, d.Nome);
    }
    m_lista->blockSignals(false);
    if (ok) m_totale->setText(QStringLiteral("Totale: ") + QString::number(m_lista->topLevelItemCount()));
    RipristinaCursore();
    m_stato->hide();
    m_progresso->hide();
    AggiornaSelezionati();
    QCoreApplication::processEvents();
    if (!rifiutati.isEmpty()) {
        // The lines are prepended in reverse, so the message reads heading, blank line, refused
        // codes.
        rifiutati.prepend(QString());
        rifiutati.prepend(QStringLiteral(
            "I seguenti codici fiscali non saranno elaborati in quanto non presenti in ANAGRAFICA UNICA"));
        ViewMsgMemoForm(rifiutati, QStringLiteral("Attenzione"));
    }
}

void TEsportaDichForm::SelezionaPercorso() {
    if (ScegliCartellaDich(QStringLiteral("Selezione percorso di Esportazione dichiarante")))
        MostraPercorso();
}

void TEsportaDichForm::PremiEsporta() {
    // Comes first because it also completes the stored path with its separator, and Esporta reads
    // the path from the setting.
    if (!ControllaCartellaDich()) return;
    Esporta();
    SalvaImpostazioni();
    ScriviTraceOperazioneDich(QStringLiteral("EsportaDich_"));
}

void TEsportaDichForm::Esporta() {
    // Reached when the button is pressed during an export, through the events handled by the
    // progress function. This inner call only asks and sets the flag; the outer one, waiting
    // further down the stack, sees it at its next progress step.
    if (m_inEsecuzione) {
        if (ChiediSeInterrompere()) m_interrompi = true;
        return;
    }
    QStringList codici;
    for (int i = 0; i < m_lista->topLevelItemCount(); ++i)
        if (m_lista->topLevelItem(i)->checkState(0) == Qt::Checked)
            codici << m_lista->topLevelItem(i)->text(1);
    if (codici.isEmpty()) {
        ViewMessaggioTesto(QStringLiteral("Nessun dichiarante selezionato"), QString(), tmInformazione);
        return;
    }
    SetCursoreAttesa();
    m_lista->setFocus();
    // Must be set before the first processEvents below: otherwise a click or a close handled there
    // would start a second export or shut the window under this one.
    m_inEsecuzione = true;
    m_interrompi = false;
    m_azione->setText(QStringLiteral("Interrompi"));
    // m_azione is left enabled on purpose of the new caption: it now serves to interrupt.
    for (QPushButton* b : {m_tutti, m_nessuno, m_percorso})
        b->setEnabled(false);
    m_stato->clear();
    m_progresso->setValue(0);
    m_stato->show();
    m_progresso->show();
    QCoreApplication::processEvents();
    const TEsitoOperazione esito =
        EsportaDichiaranti(codici, PrgConf.Dirs.ImpExpDich, [this](const QString& t, int p, int m) {
            m_stato->setText(t);
            m_progresso->setMaximum(m);
            m_progresso->setValue(p);
            QCoreApplication::processEvents();
            // False makes EsportaDichiaranti leave its loop at the next table. The events have
            // just been handled, so a stop confirmed in this very step already counts.
            return !m_interrompi;
        });
    m_stato->hide();
    m_progresso->hide();
    RipristinaCursore();
    for (QPushButton* b : {m_tutti, m_nessuno, m_percorso})
        b->setEnabled(true);
    m_azione->setText(QStringLiteral("Esporta"));
    // Has to be cleared before AggiornaSelezionati, which sets the state of the action button only
    // when no export is running.
    m_inEsecuzione = false;
    const bool interrotta = m_interrompi || esito == eoInterrotta;
    m_interrompi = false;
    AggiornaSelezionati();
    if (esito == eoFallita) return;
    ViewMessaggioTesto(interrotta ? QStringLiteral("Operazione interrotta")
                                  : QStringLiteral("Operazione completata"),
                       QString(), tmInformazione);
}

// The window is modal and lives in this call. True says that it was opened and closed without an
// exception, not that an export was made or succeeded.
bool OpenEsportaDichForm() {
    try {
        TEsportaDichForm form(QApplication::activeWindow());
        form.exec();
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("Esportazione"), {});
        return false;
    }
}
