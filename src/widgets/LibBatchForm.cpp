#include "widgets/LibBatchForm.h"

#include "database/LibDB.h"
#include "database/LibDBSql.h"
#include "database/LibLockUtils.h"
#include "database/LibTraceLog.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "framework/LibUtils.h"
#include "widgets/LibDBGridForm.h"
#include "widgets/LibDBGridModel.h"
#include "widgets/LibGridExportForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

const QEvent::Type EventoAvvioForm = static_cast<QEvent::Type>(QEvent::User + 106);

enum TComandoBatch {
    cbSelezionaTutti = 1,
    cbDeselezionaTutti,
    cbListaDa,
    cbListaA,
    cbReimposta,
    cbExcel,
    cbElabora
};

// The lock manager's key locks: a refused key waits in the lock wait window,
// from which the user may give up (the key is then skipped). An unattended
// run has nobody to give up: there a held key is tried once and skipped, or
// the whole run would wait for it in a window no one sees.
class TLockChiaviGestore : public TLockChiaviBatch {
public:
    bool Blocca(const QString& chiave, const QString& info) override {
        return StartLock(chiave, ltKey, info, true);
    }
    void Rilascia(const QString& chiave) override { EndLock(chiave, ltKey); }
    std::vector<bool> BloccaBlocco(const QStringList& chiavi, const QString& info) override {
        return StartLockChiavi(chiavi, info);
    }
    void RilasciaBlocco(const QStringList& chiavi) override { EndLockChiavi(chiavi); }
    std::vector<bool> CambiaBlocco(const QStringList& rilasciare, const QStringList& prendere,
                                   const QString& info) override {
        return CambiaChiavi(rilasciare, prendere, info);
    }
};

// The keys are locked a block at a time, with one exchange of the lock table
// for the whole block to take and one to release: on a server a network
// away, a lock taken and released for each return would cost more than the
// return's own work. A block holds keys not yet reached, which another
// workstation then waits for: it is sized so as to last a few seconds at the
// pace the run has kept so far. What bounds another workstation's wait is
// that time, not the count: a quick command (the supply, the recalculation)
// takes a few hundred returns a block, and pays a network's exchanges a few
// times a run rather than every fifty returns.
constexpr int PRIMO_BLOCCO = 10;
constexpr qint64 DURATA_BLOCCO_MS = 3000;
// While a run goes, the list's current row and the progress bar follow it
// at most this often: drawing the list again for every return took a
// quarter of a quick command's time, and the eye sees no more than this.
// The row's code in the status line follows every return.
constexpr qint64 INTERVALLO_DISEGNO_MS = 40;

TLockChiaviBatch* g_lockChiavi = nullptr;
QStringList g_chiaviTenute;
qint64 g_passoPrevistoMs = 0;
std::function<void()> g_completamento;

// What the command left to do for the keys held: done before they are
// released, whatever it raises reported, so that the keys are released.
void CompletaChiaviTenute() {
    if (!g_completamento) return;
    try {
        g_completamento();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("BtnElaboraClick"), {});
    }
}

} // namespace

void ImpostaCompletamentoBatch(std::function<void()> completa) {
    g_completamento = std::move(completa);
}

int BloccoMassimoBatch = 200;

void ImpostaPassoPrevistoBatch(qint64 msPerRiga) {
    g_passoPrevistoMs = std::max<qint64>(0, msPerRiga);
}

void ImpostaLockChiaviBatch(TLockChiaviBatch* lock) {
    g_lockChiavi = lock;
}

std::vector<bool> TLockChiaviBatch::BloccaBlocco(const QStringList& chiavi, const QString&) {
    return std::vector<bool>(size_t(chiavi.size()), false);
}

void TLockChiaviBatch::RilasciaBlocco(const QStringList& chiavi) {
    for (const QString& c : chiavi)
        Rilascia(c);
}

std::vector<bool> TLockChiaviBatch::CambiaBlocco(const QStringList& rilasciare, const QStringList& prendere,
                                                 const QString& info) {
    RilasciaBlocco(rilasciare);
    return BloccaBlocco(prendere, info);
}

QStringList ChiaviTenuteDalBatch() {
    return g_chiaviTenute;
}

TLockChiaviBatch* GetLockChiaviBatch() {
    static TLockChiaviGestore gestore;
    return g_lockChiavi ? g_lockChiavi : &gestore;
}

TBatchForm::TBatchForm(QWidget* parent) : TRibbonForm(parent) {
    setObjectName(QStringLiteral("BatchForm"));
    setMinimumSize(580, 400);
    resize(1260, 600);
    QVBoxLayout* v = Colonna();
    TRibbonTab* tab = Ribbon->AddRibbonTab(QStringLiteral("Elaborazione"));

    GruppoSelezione = Ribbon->AddRibbonGroup(tab, QStringLiteral("Selezione"));
    BtnSelezionaTutti = AggiungiComando(GruppoSelezione, QStringLiteral("Seleziona tutti"), cbSelezionaTutti,
                                        QStringLiteral("BtnSelezionaTutti"), [this] { SelDeselTutti(true); });
    BtnDeselezionaTutti =
        AggiungiComando(GruppoSelezione, QStringLiteral("Deseleziona tutti"), cbDeselezionaTutti,
                        QStringLiteral("BtnDeselezionaTutti"), [this] { SelDeselTutti(false); });

    GruppoLimiti = Ribbon->AddRibbonGroup(tab, QStringLiteral("Imposta limiti"));
    GruppoLimiti->Righe()->addWidget(new QLabel(QStringLiteral("Da:"), GruppoLimiti));
    EditStart = new QLineEdit(GruppoLimiti);
    EditStart->setObjectName(QStringLiteral("EditStart"));
    EditStart->setFixedWidth(180);
    GruppoLimiti->Righe()->addWidget(EditStart);
    BtnListaDa = AggiungiComando(
        GruppoLimiti, QStringLiteral("..."), cbListaDa, QStringLiteral("BtnListaDa"), [this] { ListaDa(); },
        false, QStringLiteral("Anagrafica"));
    GruppoLimiti->Righe()->addWidget(new QLabel(QStringLiteral("F8 - Lista"), GruppoLimiti));
    GruppoLimiti->Righe()->addWidget(new QLabel(QStringLiteral("A:"), GruppoLimiti));
    EditEnd = new QLineEdit(GruppoLimiti);
    EditEnd->setObjectName(QStringLiteral("EditEnd"));
    EditEnd->setFixedWidth(180);
    GruppoLimiti->Righe()->addWidget(EditEnd);
    BtnListaA = AggiungiComando(
        GruppoLimiti, QStringLiteral("..."), cbListaA, QStringLiteral("BtnListaA"), [this] { ListaA(); },
        false, QStringLiteral("Anagrafica"));
    BtnReimposta = AggiungiComando(GruppoLimiti, QStringLiteral("Reimposta limiti"), cbReimposta,
                                   QStringLiteral("BtnReimposta"), [this] {
                                       try {
                                           AssegnaMinMax();
                                       } catch (...) {
                                           SegnalaEccezione(QStringLiteral("AssegnaMinMax"));
                                       }
                                   });
    // The two bounds one above the other, each with its list button; "Reimposta limiti" beside them.
    {
        QHBoxLayout* righe = GruppoLimiti->Righe();
        QWidget* limiti = new QWidget(GruppoLimiti);
        auto* griglia = new QGridLayout(limiti);
        griglia->setContentsMargins(0, 0, 0, 0);
        griglia->setVerticalSpacing(2);
        QWidget* riga0[] = {righe->itemAt(0)->widget(), EditStart, BtnListaDa->Bottone,
                            righe->itemAt(3)->widget()};
        QWidget* riga1[] = {righe->itemAt(4)->widget(), EditEnd, BtnListaA->Bottone};
        for (int c = 0; c < 4; ++c) {
            righe->removeWidget(riga0[c]);
            griglia->addWidget(riga0[c], 0, c);
        }
        for (int c = 0; c < 3; ++c) {
            righe->removeWidget(riga1[c]);
            griglia->addWidget(riga1[c], 1, c);
        }
        limiti->setMinimumSize(limiti->sizeHint());
        righe->insertWidget(0, limiti);
    }

    GruppoEsporta = Ribbon->AddRibbonGroup(tab, QStringLiteral("Esporta"));
    BtnExcel = AggiungiComando(
        GruppoEsporta, QStringLiteral("Foglio di calcolo"), cbExcel, QStringLiteral("BtnExcel"),
        [this] { EsportaGriglia(); }, true);

    GruppoAzioni = Ribbon->AddRibbonGroup(tab, QStringLiteral("Azioni"));
    BtnElabora = AggiungiComando(
        GruppoAzioni, QStringLiteral("Elabora"), cbElabora, QStringLiteral("BtnElabora"),
        [this] { Elabora(); }, true);

    GruppoOpzioni = Ribbon->AddRibbonGroup(tab, QStringLiteral("Opzioni"));
    CheckMain = new QCheckBox(QStringLiteral("Testo da assegnare"), GruppoOpzioni);
    CheckMain->setObjectName(QStringLiteral("CheckMain"));
    CheckDocuWare = new QCheckBox(QStringLiteral("Archiviazione documentale"), GruppoOpzioni);
    CheckDocuWare->setObjectName(QStringLiteral("CheckDocuWare"));
    CheckEntratel = new QCheckBox(QStringLiteral("Stampa protocollo Entratel"), GruppoOpzioni);
    CheckEntratel->setObjectName(QStringLiteral("CheckEntratel"));
    CheckDefinitiva = new QCheckBox(QStringLiteral("Definitiva"), GruppoOpzioni);
    CheckDefinitiva->setObjectName(QStringLiteral("CheckDefinitiva"));
    CheckDefinitiva->setChecked(true);
    // Two by two, as a ribbon stacks small controls: four in a row leave no room for their captions.
    auto* opzioni = new QWidget(GruppoOpzioni);
    auto* griglia = new QGridLayout(opzioni);
    griglia->setContentsMargins(0, 0, 0, 0);
    griglia->setVerticalSpacing(2);
    int n = 0;
    for (QCheckBox* c : {CheckMain, CheckDocuWare, CheckEntratel, CheckDefinitiva}) {
        c->setParent(opzioni);
        griglia->addWidget(c, n % 2, n / 2);
        ++n;
    }
    GruppoOpzioni->Righe()->addWidget(opzioni);
    connect(CheckEntratel, &QCheckBox::toggled, this, [this] { AggiornaPrgConf(); });
    connect(CheckDefinitiva, &QCheckBox::toggled, this, [this] { AggiornaPrgConf(); });

    Griglia = new QTableView(this);
    Griglia->setObjectName(QStringLiteral("Griglia"));
    Griglia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Griglia->setSelectionBehavior(QAbstractItemView::SelectRows);
    Griglia->setSelectionMode(QAbstractItemView::SingleSelection);
    Griglia->horizontalHeader()->setSectionsMovable(false);
    v->addWidget(Griglia, 1);

    auto* stato = new QHBoxLayout;
    LabelStato = new QLabel(this);
    LabelStato->setObjectName(QStringLiteral("LabelStato"));
    LabelStato->setFixedWidth(500);
    stato->addWidget(LabelStato);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setVisible(false);
    stato->addWidget(Progress, 1);
    v->addLayout(stato);

    for (QLineEdit* e : {EditStart, EditEnd}) {
        e->installEventFilter(this);
        connect(e, &QLineEdit::textEdited, this, [this, e](const QString& testo) {
            // Bounds are keys: typed upper case.
            if (testo != testo.toUpper()) {
                const int pos = e->cursorPosition();
                e->setText(testo.toUpper());
                e->setCursorPosition(pos);
            }
            (e == EditStart ? EditStartModified : EditEndModified) = true;
        });
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            if ((e == EditStart && EditStartModified) || (e == EditEnd && EditEndModified))
                CreateBatchQuery(true);
        });
    }
}

TBatchForm::~TBatchForm() {
    Griglia->setModel(nullptr);
    delete Modello;
    ChiudiQuery(TV);
}

void TBatchForm::AggiornaPrgConf() {
    PrgConf.ProtocolloEntratel.StampaProtocollo = CheckEntratel->isChecked();
    PrgConf.Definitiva.Valore = CheckDefinitiva->isChecked();
}

QString TBatchForm::NomeTabellaLista() const {
    return NomeTabella.isEmpty() ? GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0) : NomeTabella;
}

QString TBatchForm::Limite(const QString& valore) const {
    // Bounds are typed by the user: a number is written only when it is one,
    // and a text always goes through the builder that escapes quotes.
    if (TipoCampoInteger) {
        bool ok = false;
        const qlonglong n = valore.trimmed().toLongLong(&ok);
        return ok ? QString::number(n) : QStringLiteral("null");
    }
    return SQLTesto(valore);
}

QString TBatchForm::CondizioneLimiti(const QString& da, const QString& a) const {
    return QStringLiteral("where (") + NomeCampo + QStringLiteral(">=") + Limite(da) +
           QStringLiteral(") and (") + NomeCampo + QStringLiteral("<=") + Limite(a) + QStringLiteral(")");
}

QString TBatchForm::SelectRegistro() const {
    QString sql = QStringLiteral("select key1,") + NomeCampo;
    if (!PrgConf.CurrDich.NomeCampoCognome.isEmpty()) sql += u',' + PrgConf.CurrDich.NomeCampoCognome;
    if (!PrgConf.CurrDich.NomeCampoNome.isEmpty()) sql += u',' + PrgConf.CurrDich.NomeCampoNome;
    return sql + QStringLiteral(" from ") + NomeTabellaLista() + u' ';
}

void TBatchForm::AssegnaMinMax() {
    const QString tabella = NomeTabellaLista();
    // A temporary table of this session on a server (a selection just made):
    // its rows come with their bounds, one exchange instead of two. Every row
    // whose key has a value lies between the smallest and the largest key,
    // and such a table is read in the order it holds its rows either way.
    if (!NomeTabella.isEmpty() && TUniDB::IsTabellaTempLocale(NomeTabella) && EsisteUniDB() &&
        UniDB->DefinizioniInUnMessaggio() && !UniDB->InTransazione() &&
        TDialettoDB::IsNomeColonnaValido(NomeCampo)) {
        const bool letta = CreateBatchQuery(false, true);
        EditStartModified = false;
        EditEndModified = false;
        if (!letta)
            GeneraEccezione(QStringLiteral("Impossibile leggere i limiti della tabella: ") + tabella,
                            QStringLiteral("AssegnaMinMax"));
        return;
    }
    TUniQuery* q = EseguiQuery(QStringLiteral("select min(") + NomeCampo + QStringLiteral("), max(") +
                                   NomeCampo + QStringLiteral(") from ") + tabella,
                               false, QString(), true);
    if (!q)
        GeneraEccezione(QStringLiteral("Impossibile leggere i limiti della tabella: ") + tabella,
                        QStringLiteral("AssegnaMinMax"));
    q->First();
    EditStart->setText(q->IsEmpty() ? QString() : q->Fields(0)->AsString());
    EditEnd->setText(q->IsEmpty() ? QString() : q->Fields(1)->AsString());
    ChiudiQuery(q);
    CreateBatchQuery(false);
    EditStartModified = false;
    EditEndModified = false;
}

bool TBatchForm::CreateBatchQuery(bool selezionaTutti, bool conLimiti) {
    TUniQuery* q = nullptr;
    // The two bounds, last of the row, are no column of the list.
    const int limiti = conLimiti ? 2 : 0;
    try {
        const QString da = EditStart->text();
        const QString a = EditEnd->text();
        const QString sql =
            conLimiti ? QStringLiteral("select *, min(") + NomeCampo +
                            QStringLiteral(") over () as iva_limite_da, max(") + NomeCampo +
                            QStringLiteral(") over () as iva_limite_a from ") + NomeTabella +
                            QStringLiteral(" where ") + NomeCampo + QStringLiteral(" is not null")
            : NomeTabella.isEmpty()
                ? SelectRegistro() + CondizioneLimiti(da, a)
                : QStringLiteral("select * from ") + NomeTabella + u' ' + CondizioneLimiti(da, a);
        Griglia->setModel(nullptr);
        delete Modello;
        Modello = nullptr;
        ChiudiQuery(TV);
        ParamsEventBatchForm.DataSet = nullptr;
        q = EseguiQuery(sql, false, QString(), true);
        if (!q) return false;
        TV = q;
        q = nullptr;
        if (conLimiti) {
            const int n = TV->FieldCount();
            TV->First();
            EditStart->setText(TV->IsEmpty() || n < 2 ? QString() : TV->Fields(n - 2)->AsString());
            EditEnd->setText(TV->IsEmpty() || n < 2 ? QString() : TV->Fields(n - 1)->AsString());
        }
        QVector<int> campi;
        for (int i = 0; i < TV->FieldCount() - limiti && (!NomeTabella.isEmpty() ? i < 8 : true); ++i)
            campi << i;
        Modello = new TModelloDataSet(TV, campi, this);
        Modello->SetColonnaSpunta(QStringLiteral("Selezione"));
        CostruisciColonne();
        Griglia->setModel(Modello);
        MostraAvvisoGrigliaVuota(Griglia);
        CostruisciColonne();
        if (Modello->rowCount() > 0) Griglia->setCurrentIndex(Modello->index(0, 1));
        if (selezionaTutti) SelDeselTutti(true);
        return true;
    } catch (...) {
        ChiudiQuery(q);
        SegnalaEccezione(QStringLiteral("CreateBatchQuery"));
        return false;
    }
}

int TBatchForm::IdResColonne() const {
    if (NomeTabella.isEmpty()) return PrgConf.SelDich.IdRes;
    // The captions a user reads are those of the table's definition; a
    // temporary selection ("#...") holds columns of the selector's table.
    const int idRes = GetIdResDaNomeTabella(NomeTabella);
    return idRes < 0 && NomeTabella.startsWith(u'#') ? PrgConf.SelDich.IdRes : idRes;
}

void TBatchForm::CostruisciColonne() {
    if (!Modello) return;
    QHeaderView* h = Griglia->horizontalHeader();
    const QString cognome = PrgConf.CurrDich.NomeCampoCognome;
    const QString nome = PrgConf.CurrDich.NomeCampoNome;
    const int idRes = IdResColonne();
    // Titles may be drawn in bold: measured so, they fit either way.
    QFont grassetto = h->font();
    grassetto.setBold(true);
    const QFontMetrics titoli(grassetto);
    for (int c = Modello->PrimaColonnaDati(); c < Modello->columnCount(); ++c) {
        const int pos = c - Modello->PrimaColonnaDati();
        const QString campo = Modello->NomeCampo(c);
        QString caption;
        int larghezza = 0;
        if (!NomeTabella.isEmpty()) {
            caption = NomeColonna[size_t(pos)];
            if (caption.isEmpty())
                caption =
                    idRes >= 0 ? ReadStringRes(idRes, campo, QStringLiteral("Descrizione"), campo) : campo;
            larghezza = titoli.horizontalAdvance(caption) + 50;
            if (campo.compare(QStringLiteral("key1"), Qt::CaseInsensitive) == 0) larghezza = 180;
            if (campo.compare(QStringLiteral("key3"), Qt::CaseInsensitive) == 0) larghezza = 50;
            if (!cognome.isEmpty() && campo.compare(cognome, Qt::CaseInsensitive) == 0)
                larghezza = nome.isEmpty() ? 350 : 200;
            if (!nome.isEmpty() && campo.toUpper() == nome.toUpper()) larghezza = 200;
        } else {
            static const int larghezze[4] = {150, 100, 80, 150};
            larghezza = larghezze[std::min(pos, 3)];
            if (pos > 0 && !NomeColonna[size_t(pos)].isEmpty())
                caption = NomeColonna[size_t(pos)];
            else
                caption = ReadStringRes(PrgConf.SelDich.IdRes, campo, QStringLiteral("Descrizione"), campo);
        }
        caption = NormalizzaCaption(caption);
        Modello->SetCaption(c, caption);
        if (Griglia->model() == Modello) {
            h->setSectionResizeMode(c, QHeaderView::Interactive);
            // Never narrower than its caption: a cut title is no title.
            Griglia->setColumnWidth(c, std::max(larghezza, titoli.horizontalAdvance(caption) + 24));
        }
    }
    if (Griglia->model() == Modello) {
        h->setSectionResizeMode(0, QHeaderView::Fixed);
        Griglia->setColumnWidth(0, 100);
        h->setStretchLastSection(true);
    }
}

void TBatchForm::SelDeselTutti(bool valore) {
    if (!Modello || !Modello->ConSpunta()) return;
    try {
        const QModelIndex corrente = Griglia->currentIndex();
        Modello->SetTutte(valore);
        if (corrente.isValid()) Griglia->setCurrentIndex(corrente);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("SelDeselTutti"));
    }
}

int TBatchForm::CallBatchEvent(const QString& key) {
    int risultato = -1;
    try {
        if (BatchEvent) {
            risultato = BatchEvent(key, CheckMain->isChecked(), CheckDocuWare->isChecked());
        } else if (BatchEventParams) {
            ParamsEventBatchForm.Key = key;
            ParamsEventBatchForm.Checked = CheckMain->isChecked();
            ParamsEventBatchForm.DocuWare = CheckDocuWare->isChecked();
            risultato = BatchEventParams(ParamsEventBatchForm);
        }
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CallBatchEvent"), {QStringLiteral("Key: ") + key});
        risultato = -1;
    }
    return risultato;
}

// The block of keys held now: its keys, the rows whose key it holds, the
// last row it covers, and the time the command took over its rows: only
// that, as a wait for a key held elsewhere or for the user says nothing of
// the pace and would shrink the next block to one key.
class TBatchForm::TBloccoChiavi {
public:
    explicit TBloccoChiavi(TLockChiaviBatch* lock)
        : m_lock(lock), m_massimo(std::max(1, BloccoMassimoBatch)),
          // A command that knows its pace sizes the first block by it: a run
          // that fits in one block then takes its keys once and never swaps them.
          m_dimensione(g_passoPrevistoMs > 0
                           ? int(std::clamp<qint64>(DURATA_BLOCCO_MS / g_passoPrevistoMs, 1, m_massimo))
                           : std::min(PRIMO_BLOCCO, m_massimo)) {}
    TLockChiaviBatch* Lock() const { return m_lock; }
    // Whether the row lies past the block taken last.
    bool Oltre(int riga) const { return riga > m_fine; }
    bool Tiene(int riga) const { return m_righe.contains(riga); }
    // The keys held for the rows from riga on, in order.
    QStringList ChiaviDa(int riga) const {
        QStringList chiavi;
        for (int j = riga; j <= m_fine; ++j)
            if (m_righe.contains(j)) chiavi << m_chiavi.value(j);
        return chiavi;
    }
    void Elaborata(qint64 ms) {
        ++m_elaborati;
        m_msElaborati += ms;
    }
    // The ticked rows from riga on, up to the block's size: their keys are
    // taken, and those of the block done given up in the same exchange with
    // the lock table.
    void Prendi(TModelloDataSet& modello, TUniQuery& tv, int riga, int righe, const QString& info);
    // The run is done with the block held: what the command left to do for
    // its keys is done while they are still held, and its pace sizes the
    // next one. Its keys go when released or swapped for the next block's.
    void Chiudi();
    void Rilascia() {
        Chiudi();
        if (m_blocco.isEmpty()) return;
        const QStringList chiavi = std::exchange(m_blocco, QStringList());
        m_lock->RilasciaBlocco(chiavi);
    }

private:
    TLockChiaviBatch* m_lock;
    const int m_massimo;
    int m_dimensione;
    QStringList m_blocco;
    QSet<int> m_righe;
    QHash<int, QString> m_chiavi;
    int m_fine = -1;
    int m_elaborati = 0;
    qint64 m_msElaborati = 0;
};

void TBatchForm::TBloccoChiavi::Chiudi() {
    if (!m_blocco.isEmpty()) CompletaChiaviTenute();
    if (m_elaborati > 0) {
        const qint64 perRiga = std::max<qint64>(1, m_msElaborati / m_elaborati);
        m_dimensione = int(std::clamp<qint64>(DURATA_BLOCCO_MS / perRiga, 1, m_massimo));
    }
    m_elaborati = 0;
    m_msElaborati = 0;
    m_righe.clear();
    m_chiavi.clear();
}

void TBatchForm::TBloccoChiavi::Prendi(TModelloDataSet& modello, TUniQuery& tv, int riga, int righe,
                                       const QString& info) {
    Chiudi();
    TField* campoChiave = tv.Fields(0);
    QList<int> righeAvanti;
    QStringList chiavi;
    for (int j = riga; j < righe && righeAvanti.size() < m_dimensione; ++j) {
        if (!modello.Spuntata(j)) continue;
        modello.CaricaFinoA(j);
        tv.SetRecNo(j + 1);
        righeAvanti << j;
        chiavi << campoChiave->AsString();
        m_fine = j;
    }
    const QStringList uscenti = std::exchange(m_blocco, QStringList());
    const std::vector<bool> prese =
        uscenti.isEmpty() ? m_lock->BloccaBlocco(chiavi, info) : m_lock->CambiaBlocco(uscenti, chiavi, info);
    for (qsizetype k = 0; k < chiavi.size(); ++k)
        if (size_t(k) < prese.size() && prese[size_t(k)]) {
            m_blocco << chiavi[k];
            m_righe.insert(righeAvanti[k]);
            m_chiavi.insert(righeAvanti[k], chiavi[k]);
        }
}

void TBatchForm::Elabora() {
    if (m_inCorso) {
        const int r =
            ViewQueryMessaggio(QStringLiteral("Riprendere l'esecuzione?"), QString(), tmConferma,
                               {tbOk, tbAnnulla}, tbOk, {QStringLiteral("Riprendi"), QStringLiteral("Fine")});
        if (r == mrCancel) InterrompiElabora = true;
        return;
    }
    if (!TV || TV->FieldCount() == 0 || !Modello) return;

    Elaborati = 0;
    ChiaviRifiutate.clear();
    // A stop asked of an earlier run is no stop for this one.
    InterrompiElabora = false;
    m_rinunciaServer = false;
    m_inCorso = true;
    const TPrgConfCurrDich salvata = PrgConf.CurrDich;
    MostraInizioElabora();
    TBloccoChiavi blocco(GetLockChiaviBatch());
    int ultimaRiga = -1;
    const int stato = ElaboraRighe(blocco, ultimaRiga);
    // The list is left on the last row the run came to, as it was followed.
    if (ultimaRiga >= 0 && Modello && ultimaRiga < Modello->rowCount())
        Griglia->setCurrentIndex(Modello->index(ultimaRiga, Modello->PrimaColonnaDati()));
    // On every way out: the end, "Fine", a callback's stop, an error.
    try {
        blocco.Rilascia();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("BtnElaboraClick"), {});
    }
    PrgConf.CurrDich = salvata;
    MostraFineElabora();
    m_inCorso = false;

    if (m_rinunciaServer) {
        ViewMessaggio(
            {QStringLiteral("Il server non risponde: l'elaborazione è stata interrotta dopo %1 "
                            "identificativi elaborati.")
                 .arg(Elaborati),
             QStringLiteral("L'identificativo in corso e i successivi non sono stati elaborati: riavviare "
                            "l'elaborazione quando il server risponde di nuovo.")},
            QString(), tmAttenzione);
        done(QDialog::Rejected);
        return;
    }
    if (!ChiaviRifiutate.isEmpty()) {
        QStringList righe{QStringLiteral("Identificativi non elaborati perché in uso da un altro utente: ") +
                          QString::number(ChiaviRifiutate.size())};
        righe << ChiaviRifiutate;
        ViewMessaggio(righe, QString(), tmAttenzione);
    }
    if (Elaborati == 0) {
        ViewMessaggio({QStringLiteral("Nessun identificativo elaborato")}, QString(), tmInformazione);
        if (InterrompiElabora) done(QDialog::Rejected);
        return;
    }
    done(stato);
}

void TBatchForm::MostraInizioElabora() {
    BtnElabora->Bottone->setText(QStringLiteral("Interrompi"));
    Progress->setValue(0);
    LabelStato->clear();
    Progress->setVisible(true);
    repaint();
    SetCursoreAttesa();
    Griglia->setFocus();
    QCoreApplication::processEvents();
}

void TBatchForm::MostraFineElabora() {
    Progress->setValue(0);
    LabelStato->clear();
    Progress->setVisible(false);
    BtnElabora->Bottone->setText(QStringLiteral("Elabora"));
    QCoreApplication::processEvents();
    RipristinaCursore();
}

int TBatchForm::ElaboraRighe(TBloccoChiavi& blocco, int& ultimaRiga) {
    try {
        const int righe = Modello->RigheTotali();
        Progress->setMaximum(std::max(righe, 1));
        ParamsEventBatchForm.DataSet = TV;
        QElapsedTimer disegno;
        for (int i = 0; i < righe; ++i) {
            if (InterrompiElabora) return QDialog::Rejected;
            if (!Modello->Spuntata(i)) continue;
            if (EnableLock && blocco.Oltre(i)) blocco.Prendi(*Modello, *TV, i, righe, windowTitle());
            Modello->CaricaFinoA(i);
            ultimaRiga = i;
            const bool ridisegna = !disegno.isValid() || disegno.elapsed() >= INTERVALLO_DISEGNO_MS;
            if (ridisegna) {
                Griglia->setCurrentIndex(Modello->index(i, Modello->PrimaColonnaDati()));
                Progress->setValue(i + 1);
                disegno.start();
            }
            const int esito = ElaboraRiga(i, blocco);
            // Given up on a silent server, this key is not done and every
            // later one would end unasked the same way: the run stops here
            // and says so once.
            if (UniDB && UniDB->RinunciaPerSilenzio()) {
                m_rinunciaServer = true;
                return QDialog::Rejected;
            }
            if (esito < 0) return QDialog::Rejected;
            if (esito > 0) ++Elaborati;
        }
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("BtnElaboraClick"), {});
        return QDialog::Rejected;
    }
    return QDialog::Accepted;
}

int TBatchForm::ElaboraRiga(int riga, TBloccoChiavi& blocco) {
    TV->SetRecNo(riga + 1);
    const QString key = TV->Fields(0)->AsString();
    PrgConf.CurrDich.CodFiscReale = key;
    PrgConf.CurrDich.CodFiscEsteso = key;
    if (Key1IsCodFisc) PrgConf.CurrDich.CodFiscReale = GetCodFiscDaKey1(key);
    if (NomeTabella.isEmpty()) {
        if (TField* cognome = TV->FindField(QStringLiteral("cognome")))
            PrgConf.CurrDich.Cognome = cognome->AsString();
        if (TField* nome = TV->FindField(QStringLiteral("nome"))) PrgConf.CurrDich.Nome = nome->AsString();
    }
    LabelStato->setText(QStringLiteral("Codice: ") + key);
    QCoreApplication::processEvents();
    // "Fine" answered while the messages were pumped: not one key more.
    if (InterrompiElabora) return -1;
    int risultato = 0;
    if (EnableLock && blocco.Tiene(riga)) {
        g_chiaviTenute = blocco.ChiaviDa(riga);
        QElapsedTimer tempo;
        tempo.start();
        risultato = CallBatchEvent(key);
        g_chiaviTenute.clear();
        blocco.Elaborata(tempo.elapsed());
    } else if (EnableLock) {
        // A key another workstation holds is skipped and reported
        // afterwards; it does not count as processed.
        if (!blocco.Lock()->Blocca(key, windowTitle())) {
            ChiaviRifiutate << key;
            return 0;
        }
        risultato = CallBatchEvent(key);
        CompletaChiaviTenute();
        blocco.Lock()->Rilascia(key);
    } else {
        risultato = CallBatchEvent(key);
        CompletaChiaviTenute();
    }
    return risultato == -1 ? -1 : 1;
}

void TBatchForm::reject() {
    // Closing while a run pumps messages would leave the run without its window.
    if (m_inCorso) return;
    QDialog::reject();
}

void TBatchForm::EsportaGriglia() {
    if (!Modello) return;
    bool espandi = true;
    bool tutto = true;
    if (!ViewGridExportForm(espandi, tutto)) return;
    Modello->CaricaTutto();
    if (tutto) {
        EsprtaInXLS(*Modello, QString(), true);
        return;
    }
    if (Modello->NumeroSpuntate() == 0) {
        ViewMessaggio({QStringLiteral("Nessun elemento selezionato")}, QString(), tmInformazione);
        return;
    }
    TFiltroGriglia spuntate(Modello);
    spuntate.SetFiltroSpuntate(true);
    EsprtaInXLS(spuntate, QString(), false);
}

QString TBatchForm::ScegliDaGriglia(const QString& where, const QString& titolo, const QString& cerca) {
    QString sql;
    if (!NomeTabella.isEmpty())
        sql = QStringLiteral("select * from ") + NomeTabella + u' ' + where;
    else
        sql = SelectRegistro() + where;
    const int idRes = IdResColonne();
    TUniQuery* q = EseguiQuery(sql, false, QString(), true);
    QString valore;
    try {
        if (q && q->FieldCount() > 0 &&
            ViewDBGridForm(q, {}, {}, titolo, q->Fields(0)->FieldName(), cerca, idRes, QString(), QString(),
                           true))
            valore = q->Fields(0)->AsString();
    } catch (...) {
        ChiudiQuery(q);
        throw;
    }
    ChiudiQuery(q);
    return valore;
}

void TBatchForm::ListaDa() {
    try {
        QString da = EditStart->text();
        QString a = EditEnd->text();
        if (da > a) {
            a = da;
            EditEnd->setText(a);
        }
        const QString where = a.isEmpty() ? QString() : CondizioneLimiti(da, a);
        const QString valore = ScegliDaGriglia(where, QStringLiteral("Selezione:"), da);
        if (valore.isEmpty()) return;
        EditStart->setText(valore);
        if (valore > EditEnd->text()) EditEnd->setText(valore);
        CreateBatchQuery(true);
        EditStartModified = false;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EditStartButtonClick"));
    }
}

void TBatchForm::ListaA() {
    try {
        QString da = EditStart->text();
        const QString a = EditEnd->text();
        if (a < da) {
            da = a;
            EditStart->setText(da);
        }
        const QString where =
            QStringLiteral("where (") + NomeCampo + QStringLiteral(">=") + Limite(da) + u')';
        const QString valore = ScegliDaGriglia(where, QStringLiteral("Selezione"), a);
        if (valore.isEmpty()) return;
        EditEnd->setText(valore);
        if (valore < EditStart->text()) EditStart->setText(valore);
        CreateBatchQuery(true);
        EditEndModified = false;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EditEndButtonClick"));
    }
}

void TBatchForm::Sposta(QWidget* destinazione) {
    QTimer::singleShot(0, destinazione, [destinazione] { destinazione->setFocus(); });
}

bool TBatchForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == EditStart || watched == EditEnd)) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        const bool inizio = watched == EditStart;
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Down) {
            if (inizio && EditStartModified) CreateBatchQuery(true);
            if (!inizio && EditEndModified) CreateBatchQuery(true);
            Sposta(inizio ? static_cast<QWidget*>(EditEnd) : Griglia);
            return true;
        }
        if (k == Qt::Key_Up) {
            Sposta(inizio ? static_cast<QWidget*>(Griglia) : EditStart);
            return true;
        }
        if (k == Qt::Key_F8) {
            inizio ? ListaDa() : ListaA();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TBatchForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const QRegularExpression re(TipoCampoInteger ? QStringLiteral("[0-9]+") : QStringLiteral("[a-zA-Z0-9]+"));
    EditStart->setValidator(new QRegularExpressionValidator(re, EditStart));
    EditEnd->setValidator(new QRegularExpressionValidator(re, EditEnd));
    EditStart->clear();
    EditEnd->clear();
    AggiornaPrgConf();
    QCoreApplication::postEvent(this, new QEvent(EventoAvvioForm));
}

void TBatchForm::customEvent(QEvent* event) {
    if (event->type() != EventoAvvioForm) return QDialog::customEvent(event);
    QCoreApplication::processEvents();
    try {
        AssegnaMinMax();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AssegnaMinMax"));
    }
    if (!PrgConf.CommandLine.ExpoQuilvo) return;
    // Unattended run: every row, no user, then the window closes by itself.
    QCoreApplication::processEvents();
    SelDeselTutti(true);
    QCoreApplication::processEvents();
    for (TRibbonGroup* g : {GruppoSelezione, GruppoLimiti, GruppoEsporta, GruppoAzioni, GruppoOpzioni})
        g->setEnabled(false);
    QCoreApplication::processEvents();
    Elabora();
    QCoreApplication::processEvents();
    if (isVisible()) QCoreApplication::postEvent(this, new QCloseEvent);
}

bool CreaBatchForm(const TBatchEventCallBack& batchEvent, const TBatchEventParamsCallBack& batchEventParams,
                   const TArrayOfPointer& data, bool key1IsCodFisc, const TArrayOfString& nomeColonna,
                   const QString& nomeTabella, const QString& nomeCampo, bool tipoCampoInteger,
                   const QString& caption, const QString& testoCheckBoxMain, bool visualizzaEntratel,
                   bool visualizzaDefinitiva, bool enableLock) {
    if (!batchEvent && !batchEventParams) {
        ViewMessaggio(
            {QStringLiteral("BatchEventCallBack = nil"), QStringLiteral("BatchEventParamsCallBack = nil")},
            QString(), tmErrore);
        return false;
    }
    auto form = std::make_unique<TBatchForm>(QApplication::activeWindow());
    form->ParamsEventBatchForm.Data = data;
    form->setWindowTitle(caption);
    form->CheckMain->setText(testoCheckBoxMain);
    form->CheckMain->setVisible(!testoCheckBoxMain.isEmpty());
    const bool archivia = testoCheckBoxMain.contains(QStringLiteral("rch"));
    form->CheckMain->setChecked(archivia);
    form->CheckDocuWare->setVisible(!testoCheckBoxMain.isEmpty() && archivia);
    form->CheckDefinitiva->setVisible(visualizzaDefinitiva);
    form->CheckEntratel->setVisible(visualizzaEntratel);
    form->BatchEvent = batchEvent;
    form->BatchEventParams = batchEvent ? TBatchEventParamsCallBack() : batchEventParams;
    form->NomeTabella = nomeTabella;
    form->NomeCampo = nomeCampo;
    form->EnableLock = enableLock;
    form->Key1IsCodFisc = key1IsCodFisc;
    form->TipoCampoInteger = tipoCampoInteger;
    for (size_t i = 0; i < nomeColonna.size() && i < form->NomeColonna.size(); ++i)
        form->NomeColonna[i] = nomeColonna[i];
    const bool opzioni = !testoCheckBoxMain.isEmpty() || visualizzaDefinitiva || visualizzaEntratel;
    form->GruppoOpzioni->setVisible(opzioni);
    return form->exec() == QDialog::Accepted;
}

bool ViewBatchForm(const TBatchEventCallBack& batchEvent, bool key1IsCodFisc,
                   const TArrayOfString& nomeColonna, const QString& nomeTabella, const QString& nomeCampo,
                   bool tipoCampoInteger, const QString& caption, const QString& testoCheckBoxMain,
                   bool visualizzaEntratel, bool visualizzaDefinitiva, bool enableLock) {
    return CreaBatchForm(batchEvent, TBatchEventParamsCallBack(), {}, key1IsCodFisc, nomeColonna, nomeTabella,
                         nomeCampo, tipoCampoInteger, caption, testoCheckBoxMain, visualizzaEntratel,
                         visualizzaDefinitiva, enableLock);
}

bool ViewBatchFormParams(const TBatchEventParamsCallBack& batchEventParams, const TArrayOfPointer& data,
                         bool key1IsCodFisc, const TArrayOfString& nomeColonna, const QString& nomeTabella,
                         const QString& nomeCampo, bool tipoCampoInteger, const QString& caption,
                         const QString& testoCheckBoxMain, bool visualizzaEntratel, bool visualizzaDefinitiva,
                         bool enableLock) {
    return CreaBatchForm(TBatchEventCallBack(), batchEventParams, data, key1IsCodFisc, nomeColonna,
                         nomeTabella, nomeCampo, tipoCampoInteger, caption, testoCheckBoxMain,
                         visualizzaEntratel, visualizzaDefinitiva, enableLock);
}
