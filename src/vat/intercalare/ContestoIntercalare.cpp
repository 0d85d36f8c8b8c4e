// The mask of the intercalare modules (table 90): its callback with the
// start-up, the defaults of a new module, the carry-in that computes the
// module context, the save warning, and the recalculation of every module of
// the chosen returns (command 311) on the mask without a window.

#include "vat/intercalare/CampiIntercalare.h"
#include "vat/intercalare/Intercalare.h"

#include "database/LibDB.h"
#include "database/LibDBTransazioneDifferita.h"
#include "database/LibDBTransazioni.h"
#include "database/LibStatoCompilazione.h"
#include "database/LibTraceLog.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"
#include "masks/LibMaschera.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskRicalcolo.h"
#include "masks/LibMaskRiga.h"
#include "masks/LibMaskValori.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibTabelleGenerali.h"
#include "widgets/LibBatchForm.h"

#include <QLabel>

#include <optional>
#include <vector>

using namespace CampiIntercalare;

TContestoIntercalare ContestoIntercalare;

namespace {

constexpr int ID_RES_MODULI = 90;
constexpr int ID_RES_QUADRO_VX = 91;
constexpr int CAMPO_CODICE_ATTIVITA = 202;
// The box "Descrizione" beside VA2, of 60 characters.
constexpr int CAMPO_DESCRIZIONE_ATTIVITA = 203;
constexpr int LUNGHEZZA_DESCRIZIONE_ATTIVITA = 60;
constexpr int TASTO_F4 = 115;
constexpr int TASTO_F5 = 116;
// "$FF0000" in the platform's byte order: blue.
constexpr int32_t COLORE_ETICHETTE = 0xFF0000;

// The labels belong to the window of the mask: the context forgets a label
// as soon as its window frees it, so that nothing reaches a freed label.
QLabel* CreaEtichetta(int sezione, int left, int top, QLabel* TContestoIntercalare::*membro) {
    QLabel* l =
        AddLabelSezione(sezione, left, top, QString(), 9, alSinistra, -1, ColoreToQColor(COLORE_ETICHETTE));
    ContestoIntercalare.*membro = l;
    if (l)
        QObject::connect(l, &QObject::destroyed, [membro, l] {
            if (ContestoIntercalare.*membro == l) ContestoIntercalare.*membro = nullptr;
        });
    return l;
}

void InitIntercalare() {
    SetVisibleMaskObjs(2102, 2102, false, 0);
    const QString ateco = QStringLiteral(" codici ATECO");
    AddEditButtonMaskObj(CAMPO_CODICE_ATTIVITA, TASTO_F4, -1, QStringLiteral("\"Vecchi\"") + ateco, 0,
                         QString(), QStringLiteral("\"Vecchi\"") + ateco);
    AddEditButtonMaskObj(CAMPO_CODICE_ATTIVITA, TASTO_F5, -1, QStringLiteral("\"Nuovi\"") + ateco, 0,
                         QString(), QStringLiteral("\"Nuovi\"") + ateco);
    const std::pair<int, const char*> bottoni[] = {
        {5127, "Calcolo interessi per trimestrali"},
        {5111, "Ripresa utilizzo credito"},
        {1360, "Riporto crediti da VH1 a VH17 + VX2"},
        {1361, "Riporto debiti da VH1 a VH17 + VX1"},
    };
    for (const auto& [campo, testo] : bottoni)
        AddEditButtonMaskObj(campo, TASTO_F5, -1, QString::fromUtf8(testo), 0, QString(),
                             QString::fromUtf8(testo));
    CreaEtichetta(1, 300, 43, &TContestoIntercalare::LabelContabilitaSeparata);
}

// The defaults of a new module: quadri VA, VE, VF and VL ticked, VB not.
void SetupCampiIntercalare() {
    Barra(2101);
    Svuota(2102);
    Barra(2103);
    Barra(2104);
    Barra(2116);
}

// What the carry-in reads of the taxpayer's modules, in one pass over them.
struct TModuliContribuente {
    bool AltriConAttivita = false;
    double VE23 = 0, VE25 = 0;
    QString MeseVK1;
    double DebitiL8 = 0, CreditiL8 = 0;
};

// The columns of a module the carry-in reads, in the order of kColonneModuli.
// newstatus last: the carry-in does not use it, the letter of the quadro does.
enum TColonnaModulo { cmKey2, cmPartitaIvaVA1, cmVE23, cmVE25, cmMeseVK1, cmDebitoL8, cmCreditoL8, cmStato };
const char* const kColonneModuli[] = {"key2",     "va001001", "ve023001",  "ve025001",
                                      "vk001002", "l8debito", "l8credito", "newstatus"};

// What one read of the modules of a return in a batch also carries on each
// of its rows, beside the modules' columns: the positions in the row of the
// return's "verified" flag (key20 of its front page), of the front page's two
// status strings and of the taxpayer's card, -1 for what is not carried.
struct TLetturaRitorno {
    int Verificata = -1;
    int Stato = -1;
    int Scheda = -1;
    QString CodiceScheda;
};

// One query for all the modules of the return, keyed by CodFiscEsteso as
// every other reading of the table is: the counts and the sums then speak of
// the same return. With ritorno, each row also carries what that names, as
// far as the tables hold it: a batch then needs no statement of its own for
// them. False (reported) when the table could not be read.
// The statement of that read, with its values; empty when there is no table.
QString SqlRigheModuli(const QString& chiave, QVariantList& valori, TLetturaRitorno* ritorno) {
    valori.clear();
    const QString tabella = GetNomeTabellaRes(ID_RES_MODULI, 0);
    if (tabella.isEmpty()) return QString();
    QStringList colonne;
    for (const char* c : kColonneModuli)
        colonne << QLatin1String(c);
    if (ritorno) {
        const auto sottoselezione = [&](const QString& tabellaRiga, const QString& colonna) {
            colonne << QStringLiteral("(select ") + colonna + QStringLiteral(" from ") + tabellaRiga +
                           QStringLiteral(" where key1 = ?)");
            valori << chiave;
            return int(colonne.size()) - 1;
        };
        const QString frontespizio = GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0);
        const auto info = frontespizio.isEmpty() ? nullptr : UniDB->InfoTabella(frontespizio);
        if (info && info->Contiene(QStringLiteral("key20")))
            ritorno->Verificata = sottoselezione(frontespizio, QStringLiteral("key20"));
        const QString tabellaStato = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
        const auto infoStato = tabellaStato.isEmpty() ? nullptr : UniDB->InfoTabella(tabellaStato);
        if (infoStato && infoStato->Contiene(QStringLiteral("statosq")) &&
            infoStato->Contiene(QStringLiteral("relazsq"))) {
            ritorno->Stato = sottoselezione(tabellaStato, QStringLiteral("statosq"));
            sottoselezione(tabellaStato, QStringLiteral("relazsq"));
        }
        const QStringList scheda = ColonneDatiIvaScheda(ritorno->CodiceScheda, valori);
        if (!scheda.isEmpty()) {
            ritorno->Scheda = int(colonne.size());
            colonne << scheda;
        }
    }
    valori << chiave;
    return QStringLiteral("select ") + colonne.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
           tabella + QStringLiteral(" where key1 = ?");
}

bool LeggiRigheModuli(const QString& chiave, std::vector<QVariantList>& righe,
                      TLetturaRitorno* ritorno = nullptr) {
    righe.clear();
    QVariantList valori;
    const QString sql = SqlRigheModuli(chiave, valori, ritorno);
    if (sql.isEmpty()) return false;
    try {
        UniDB->LeggiRighePreparate(sql, valori, [&](const QVariantList& r) {
            righe.push_back(r);
            return true;
        });
    } catch (...) {
        righe.clear();
        SegnalaEccezioneRighe(QStringLiteral("RipresaIntercalare"),
                              {QStringLiteral("SQL: ") + sql, QStringLiteral("Key1: ") + chiave});
        return false;
    }
    return true;
}

void RiassumiModuli(const std::vector<QVariantList>& righe, int modulo, TModuliContribuente& m) {
    for (const QVariantList& r : righe) {
        const int key2 = r.value(cmKey2).toInt();
        if (key2 != modulo && !r.value(cmPartitaIvaVA1).toString().trimmed().isEmpty())
            m.AltriConAttivita = true;
        if (key2 == 1) m.MeseVK1 = r.value(cmMeseVK1).toString().trimmed();
        // Each module's line in whole euros, as the form adds them: a
        // module stored with cents by an earlier version counts rounded.
        if (key2 > 1) {
            m.VE23 += MaskValori::ArrotondaUnita(r.value(cmVE23).toDouble());
            m.VE25 += MaskValori::ArrotondaUnita(r.value(cmVE25).toDouble());
            m.DebitiL8 += MaskValori::ArrotondaUnita(r.value(cmDebitoL8).toDouble());
            m.CreditiL8 += MaskValori::ArrotondaUnita(r.value(cmCreditoL8).toDouble());
        }
    }
}

// While a batch recalculates one return inside its transaction, the modules'
// columns are read once: nothing but the batch writes them meanwhile, and
// each module saved puts the values it wrote in place of those read, so that
// the next module's carry-in sees what the table now holds.
bool g_moduliDelRitorno = false;
QString g_chiaveModuli;
std::vector<QVariantList> g_righeModuli;

bool LeggiModuli(const QString& chiave, int modulo, TModuliContribuente& m) {
    if (g_moduliDelRitorno && chiave == g_chiaveModuli) {
        RiassumiModuli(g_righeModuli, modulo, m);
        return true;
    }
    std::vector<QVariantList> righe;
    if (!LeggiRigheModuli(chiave, righe)) return false;
    RiassumiModuli(righe, modulo, m);
    return true;
}

// After the save of a module of the batch: its row as written.
void RicordaModuloSalvato() {
    if (!g_moduliDelRitorno || !CurrMaskForm) return;
    const TMaschera& m = *CurrMaskForm;
    if (m.CurrKey1 != g_chiaveModuli) return;
    for (QVariantList& r : g_righeModuli) {
        if (r.value(cmKey2).toInt() != m.CurrKey2) continue;
        for (int c = cmPartitaIvaVA1; c < int(std::size(kColonneModuli)); ++c)
            m.ValoreSalvato(QLatin1String(kColonneModuli[c]), r[c]);
        return;
    }
}

// The letter of the quadro as the return's rows now stand: V without
// modules, R when one is to be reviewed, C otherwise.
QChar LetteraModuli(const QString& chiave) {
    if (!g_moduliDelRitorno || chiave != g_chiaveModuli) return QChar();
    if (g_righeModuli.empty()) return u'V';
    for (const QVariantList& r : g_righeModuli)
        if (r.value(cmStato).toString().contains(u'R')) return u'R';
    return u'C';
}

// While a batch recalculates one return, the cards its modules ask for are
// read once: nothing writes a card meanwhile, and each read is a query of
// its own. Outside a batch every carry-in reads the card afresh, since the
// user may have changed it between two openings of the mask.
struct TSchedaLetta {
    QString Codice;
    bool Trovata = false;
    TAUdati Dati;
};
bool g_schedeDelRitorno = false;
std::vector<TSchedaLetta> g_schede;

// The modules read once for one return, forgotten when its modules are done.
// The same read brings the return's front page status, lent to the write of
// the quadro's letter after the last module, and the taxpayer's card (under
// codiceScheda), kept with the cards of the return when it is there.
class TModuliDelRitorno {
public:
    // False when the modules could not be read: the carry-ins read them.
    // The mask learns whether the return is verified from the same read.
    // lette: the rows of the read as they came with the transaction's
    // start (SqlRigheModuli with ritorno), when they did.
    bool Leggi(const QString& chiave, TLetturaRitorno& ritorno, TMaschera& maschera,
               std::vector<QVariantList>* lette = nullptr) {
        if (lette) {
            g_righeModuli = std::move(*lette);
            m_attivo = true;
        } else {
            m_attivo = LeggiRigheModuli(chiave, g_righeModuli, &ritorno);
        }
        g_moduliDelRitorno = m_attivo;
        g_chiaveModuli = chiave;
        if (!m_attivo || g_righeModuli.empty()) return m_attivo;
        const QVariantList& riga = g_righeModuli.front();
        if (ritorno.Verificata >= 0)
            maschera.DichiarazioneVerificataNota(chiave, riga.value(ritorno.Verificata).toString() ==
                                                             QStringLiteral("X"));
        if (ritorno.Stato >= 0)
            m_stato.emplace(chiave, riga.value(ritorno.Stato), riga.value(ritorno.Stato + 1));
        TSchedaLetta scheda{ritorno.CodiceScheda, true, TAUdati()};
        if (ritorno.Scheda >= 0 && g_schedeDelRitorno &&
            DatiIvaSchedaDaColonne(riga, ritorno.Scheda, scheda.Dati))
            g_schede.push_back(std::move(scheda));
        return m_attivo;
    }
    // The highest module number, as the recalculation counts its modules.
    int Massimo() const {
        int n = 0;
        for (const QVariantList& r : g_righeModuli)
            n = std::max(n, r.value(cmKey2).toInt());
        return n;
    }
    ~TModuliDelRitorno() {
        g_moduliDelRitorno = false;
        g_chiaveModuli.clear();
        g_righeModuli.clear();
    }
    TModuliDelRitorno() = default;
    TModuliDelRitorno(const TModuliDelRitorno&) = delete;
    TModuliDelRitorno& operator=(const TModuliDelRitorno&) = delete;

private:
    bool m_attivo = false;
    std::optional<TStatoLettoPrestato> m_stato;
};

bool LeggiScheda(const QString& codice) {
    if (g_schedeDelRitorno) {
        for (const TSchedaLetta& s : g_schede)
            if (s.Codice == codice) {
                AUdati = s.Dati;
                return s.Trovata;
            }
    }
    // In a batch only what the carry-in uses is read, in one statement, when
    // the card is stored under the code.
    bool trovata = g_schedeDelRitorno && LeggiDatiIvaScheda(codice, AUdati);
    if (!trovata) trovata = GetAnagraficaUnica(codice);
    if (g_schedeDelRitorno) g_schede.push_back({codice, trovata, AUdati});
    return trovata;
}

// The cards read for one return are forgotten when its modules are done.
class TSchedeDelRitorno {
public:
    TSchedeDelRitorno() {
        g_schede.clear();
        g_schedeDelRitorno = true;
    }
    ~TSchedeDelRitorno() {
        g_schedeDelRitorno = false;
        g_schede.clear();
    }
    TSchedeDelRitorno(const TSchedeDelRitorno&) = delete;
    TSchedeDelRitorno& operator=(const TSchedeDelRitorno&) = delete;
};

void ImpostaDaScheda(TContestoIntercalare& c) {
    const QString liquidazione = AUdati.Liquidazione_Iva.trimmed().toUpper();
    c.Liquidazione = liquidazione;
    c.LiqMensileOAnnuale = liquidazione == QLatin1String("M") || liquidazione == QLatin1String("A");
    c.LiqAnnuale = liquidazione == QLatin1String("A");
    c.LiqTipoR = liquidazione == QLatin1String("R");
    c.ContabilitaSeparata = AUdati.C_separata.trimmed();
}

void RipresaIntercalare() {
    TContestoIntercalare& c = ContestoIntercalare;
    const QString esteso = PrgConf.CurrDich.CodFiscEsteso;
    const QString reale = PrgConf.CurrDich.CodFiscReale;
    const int modulo = GetMaskObjAsInteger(ID_MASK_SELEZIONE, 0);

    // Nothing of the module loaded before survives, also when a read fails
    // half-way: the calculations then see a neutral context, never another
    // return's.
    QLabel* const ateco = c.LabelDescrizioneAteco;
    QLabel* const separata = c.LabelContabilitaSeparata;
    c = TContestoIntercalare();
    c.LabelDescrizioneAteco = ateco;
    c.LabelContabilitaSeparata = separata;

    TModuliContribuente moduli;
    if (!LeggiModuli(esteso, modulo, moduli)) return;
    c.AltriModuliConAttivita = moduli.AltriConAttivita;

    const bool schedaEstesa = LeggiScheda(esteso);
    if (schedaEstesa) {
        const QString codice = GetMaskObjAsString(CAMPO_CODICE_ATTIVITA, 0);
        if (codice.isEmpty() || codice.startsWith(u'?'))
            SetMaskObjAsString(CAMPO_CODICE_ATTIVITA, AUdati.Cod_attivita, 0);
    }
    MostraDescrizioneAteco();

    c.TotaleVE23AltriModuli = moduli.VE23;
    c.TotaleVE25AltriModuli = moduli.VE25;
    c.MeseVKModulo1 = moduli.MeseVK1;

    // The card of the taxpayer's own code: the one already loaded when the
    // return's key is that code.
    const bool schedaReale = reale == esteso ? schedaEstesa : LeggiScheda(reale);
    if (schedaReale) ImpostaDaScheda(c);

    // The other modules' balances count only with separate accounts.
    if (c.ContabilitaSeparata == QLatin1String("X")) {
        c.DebitiL8AltriModuli = moduli.DebitiL8;
        c.CreditiL8AltriModuli = moduli.CreditiL8;
    }
}

void ControlloSalvataggioIntercalare() {
    if (Barrato(2101) && !Compilato(CAMPO_CODICE_ATTIVITA))
        ViewMessaggio({QStringLiteral("Il codice attività non è stato compilato")}, PrgConf.AppInfo.Titolo,
                      tmAttenzione);
}

} // namespace

int32_t HandleEventIntercalare(uint32_t msg, int32_t wParam, int32_t lParam, THandleEventParams&) {
    switch (msg) {
    case MSG_INIT_MASK_FORM:
        InitIntercalare();
        return 0;
    case MSG_ON_ENTER:
    case MSG_ON_EXIT:
    case MSG_ON_KEY_DOWN:
    case MSG_ON_CLICK_EDIT_BUTTON:
    case MSG_ON_CLICK:
        return EventiCampiIntercalare(wParam, lParam, int(msg - MSG_ON_ENTER));
    case MSG_ON_SAVE_DB:
        ControlloSalvataggioIntercalare();
        return 0;
    case MSG_SETUP_CAMPI:
        SetupCampiIntercalare();
        return 0;
    case MSG_DORIPRESA:
        RipresaIntercalare();
        return 0;
    case MSG_ON_AFTER_SAVE_DB_RICALCOLO:
        RicordaModuloSalvato();
        return 0;
    case MSG_CALCOLO:
        CalcoloIntercalare();
        return 0;
    default:
        return 0;
    }
}

namespace {

// The mask of the batch recalculation, built once for every return of the
// run while a session is open: building the 790 fields and the layout costs
// far more than recalculating one return's modules.
TSessioneRicalcoloIntercalare* g_sessione = nullptr;

// On a server a network away, the returns of a run are read a block at a
// time: the keys the batch window holds together from the one being
// recalculated on, read when that one's turn comes, by two statements for
// the whole block, in one exchange. Nobody else can change them until their turn has come,
// so a return is never recalculated from rows older than a read of its own
// would give. The block stands for the tables as long as nothing but the
// returns recalculated from it, each of which writes its own rows only, has
// written since; and only while the window still holds the keys it held
// when the block was read.
constexpr int CHIAVI_PER_LETTURA = 50;

struct TBloccoRicalcolo {
    // The keys the window held when the block was read, from the first read on.
    QStringList Tenute;
    // The rows SqlRigheModuli gives for each key, and where in them the
    // return's own values are (the same for every key).
    QHash<QString, std::vector<QVariantList>> Moduli;
    TLetturaRitorno Ritorno;
    // Every module of each key, as the mask's own read of them gives them
    // (SelectElementi, of the table's columns as Info describes them).
    QHash<QString, std::vector<QVariantList>> Elementi;
    std::shared_ptr<const TInfoTabella> Info;
    QString SelectElementi;
    quint64 Generazione = 0;
    // A block read failed: each return on its own for the rest of the run.
    bool Spento = false;
};
std::optional<TBloccoRicalcolo> g_blocco;

// Whether the run's window completes its blocks (ImpostaCompletamentoBatch):
// only then may a return's writes wait for the end of its block.
bool g_sospensioni = false;

// The blocks are worth their reads where each statement is an exchange with
// a server, and where one message carries a transaction whole.
bool BlocchiUtili() {
    return UniDB && UniDB->Connesso() && UniDB->Dialetto().SavepointNelloStessoMessaggio();
}

// Reads the keys held from the current one on (at most CHIAVI_PER_LETTURA);
// false, with nothing kept, when they could not be read so.
bool LeggiBlocco(TBloccoRicalcolo& b, const QStringList& tenute, TMaschera& maschera) {
    b.Moduli.clear();
    b.Elementi.clear();
    b.Tenute = tenute;
    // The mask reads a return's modules by every column of the table, named
    // one by one in the table's order, of the rows of the key.
    const auto info = UniDB->InfoTabella(maschera.CurrNomeTabella);
    if (!info) return false;
    QStringList colonne;
    int colonnaKey1 = -1;
    for (const TCampoDef& c : info->Colonne) {
        if (c.Nome.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0)
            colonnaKey1 = int(colonne.size());
        colonne << NomeColonnaSql(c.Nome);
    }
    if (colonnaKey1 < 0) return false;
    const QString select = QStringLiteral("select ") + colonne.join(QStringLiteral(", ")) +
                           QStringLiteral(" from ") + maschera.CurrNomeTabella;
    QStringList chiavi = tenute.mid(0, CHIAVI_PER_LETTURA);
    // Every block by the same two statements, kept prepared: the last key
    // stands again in the places a short block leaves.
    const qsizetype lette = chiavi.size();
    while (chiavi.size() < CHIAVI_PER_LETTURA)
        chiavi << chiavi.back();
    QStringList parti;
    QVariantList valoriModuli;
    for (int i = 0; i < CHIAVI_PER_LETTURA; ++i) {
        QVariantList valori;
        TLetturaRitorno ritorno;
        ritorno.CodiceScheda = GetCodFiscDaKey1(chiavi[i]);
        const QString sql = SqlRigheModuli(chiavi[i], valori, &ritorno);
        if (sql.isEmpty() || !sql.startsWith(QStringLiteral("select "))) return false;
        if (i == 0) b.Ritorno = ritorno;
        parti << QStringLiteral("select %1, ").arg(i) + sql.mid(7);
        valoriModuli << valori;
    }
    QVariantList valoriElementi;
    QString inElementi;
    for (const QString& c : std::as_const(chiavi)) {
        inElementi += inElementi.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
        valoriElementi << c;
    }
    const QString sqlElementi = select + QStringLiteral(" where key1 in (") + inElementi + u')';
    bool estranea = false;
    UniDB->EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
        b.Moduli.clear();
        b.Elementi.clear();
        estranea = false;
        // Both in one exchange where the engine takes them together.
        std::vector<TUniDB::TLetturaPreparata> letture;
        letture.push_back(
            {parti.join(QStringLiteral(" union all ")), valoriModuli, [&](const QVariantList& r) {
                 const int posto = r.value(0).toInt();
                 if (posto < lette) b.Moduli[chiavi[posto]].push_back(r.mid(1));
                 return true;
             }});
        letture.push_back({sqlElementi, valoriElementi, [&](const QVariantList& r) {
                               // A row the engine matched to a key otherwise
                               // than by its very text cannot be told whose it is.
                               const QString k = r.value(colonnaKey1).toString();
                               estranea = estranea || !chiavi.contains(k);
                               if (estranea) return false;
                               b.Elementi[k].push_back(r);
                               return true;
                           }});
        UniDB->LeggiRighePreparateInsieme(letture);
    });
    if (estranea) return false;
    // Whatever the block has no rows for has none stored.
    for (qsizetype i = 0; i < lette; ++i) {
        b.Moduli[chiavi[i]];
        b.Elementi[chiavi[i]];
    }
    b.Info = info;
    b.SelectElementi = select + QStringLiteral(" where key1 = ?");
    b.Generazione = TUniDB::GenerazioneDati();
    return true;
}

// The block that holds the key's rows, read now when needed; nullptr when
// the key is to be read on its own.
TBloccoRicalcolo* BloccoDellaChiave(const QString& key, TMaschera& maschera) {
    if (!BlocchiUtili()) return nullptr;
    if (!g_blocco) g_blocco.emplace();
    TBloccoRicalcolo& b = *g_blocco;
    if (b.Spento) return nullptr;
    const QStringList tenute = ChiaviTenuteDalBatch();
    // Taken alone, or not taken by the window.
    if (tenute.isEmpty() || tenute.first() != key) return nullptr;
    // Still the keys held when the block was read, nothing else written
    // since, and the mask's columns the same.
    const bool valido =
        b.Moduli.contains(key) && b.Elementi.contains(key) && b.Tenute.size() >= tenute.size() &&
        b.Tenute.mid(b.Tenute.size() - tenute.size()) == tenute &&
        b.Generazione == TUniDB::GenerazioneDati() && b.Info == UniDB->InfoTabella(maschera.CurrNomeTabella);
    if (valido) return &b;
    try {
        if (LeggiBlocco(b, tenute, maschera)) return &b;
    } catch (const EErroreDB&) {
        // The return's own read tells the failure, or reads what this could not.
    }
    b = TBloccoRicalcolo();
    b.Spento = true;
    return nullptr;
}

// The return of key recalculated from the block's rows, in a transaction
// whose start waits: when nothing else needs the server meanwhile, its
// writes travel with the start and the commit in one message. False when the
// server refused that message (a row changed by another workstation since
// the block was read, a statement that failed): nothing of the return is
// stored, and the caller recalculates it the ordinary way, which reads the
// rows anew and reports as always.
bool RicalcolaDalBlocco(const QString& key, TBloccoRicalcolo& b, TMaschera& maschera) {
    TLetturaRitorno ritorno = b.Ritorno;
    ritorno.CodiceScheda = PrgConf.CurrDich.CodFiscReale;
    std::vector<QVariantList> righe = b.Moduli.take(key);
    std::vector<QVariantList> elementi = b.Elementi.take(key);
    const quint64 avvii = AvviiTransazioniDifferite();
    QString rifiuto;
    bool consolidata = false;
    {
        TTransazione transazione(InizioTransazioneDifferita());
        if (transazione.Aperta()) {
            TModuliDelRitorno moduli;
            const int massimo = moduli.Leggi(key, ritorno, maschera, &righe) ? moduli.Massimo() : -1;
            // The mask's read of the return's modules, at its first module.
            PrestaRighe(UniDB, b.SelectElementi, {key}, std::move(elementi));
            RicalcolaElementiMaschera(maschera, key, {}, QString(), false, nullptr, massimo);
            // A key the window holds until its block is done: the return's
            // writes wait there, to go with the block's others in one
            // exchange before the keys are released.
            if (!UniDB->TransazioneCompromessa)
                consolidata = (g_sospensioni && SospendiTransazioneDifferita(key)) ||
                              ConsolidaTransazioneDifferita(rifiuto);
        }
    }
    // A loan not taken does not outlive the key's lock.
    PrestaRighe(nullptr, QString(), {}, {});
    // Only this return's rows were written: the rest of the block still
    // stands for the tables. After anything else (a failure, a connection
    // lost, a statement that had to go on its own) it is read again.
    b.Generazione = consolidata && AvviiTransazioniDifferite() == avvii ? TUniDB::GenerazioneDati() : 0;
    return rifiuto.isEmpty();
}

} // namespace

TSessioneRicalcoloIntercalare::TSessioneRicalcoloIntercalare() {
    if (!g_sessione) {
        g_sessione = this;
        g_blocco.reset();
    }
}

TSessioneRicalcoloIntercalare::~TSessioneRicalcoloIntercalare() {
    if (g_sessione != this) return;
    g_sessione = nullptr;
    g_blocco.reset();
    const bool usata = m_maschera != nullptr;
    m_maschera.reset();
    // The main window redraws the states of the quadri once, as after a
    // recalculation through the mask engine.
    if (usata && ServiziMaskForm.MaskFormChiusa) ServiziMaskForm.MaskFormChiusa(ID_RES_MODULI, true);
}

TMaschera* TSessioneRicalcoloIntercalare::Maschera() {
    if (m_maschera || m_fallita) return m_maschera.get();
    // Tried once: a mask that cannot be built leaves the returns to the
    // mask engine, which reports for each of them.
    m_fallita = true;
    auto m = std::make_unique<TMaschera>();
    m->SetTipoQuadro(tqElementi);
    m->HandleEvent = HandleEventIntercalare;
    m->LetteraElementiNota = LetteraModuli;
    m->CurrNomeTabella = GetNomeTabellaRes(ID_RES_MODULI, 0);
    m->CreaRelazioniDipendenze({ID_RES_QUADRO_VX, -ID_RES_MODULI}, ID_RES_MODULI);
    m->CurrIdRes = ID_RES_MODULI;
    m->SetRicalcolo(true);
    m->SetCompattaElementi(false);
    if (m->CurrNomeTabella.isEmpty()) return nullptr;
    try {
        m->CostruisciModello(ID_RES_MODULI);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("RicalcoloIntercalare"),
                              {QStringLiteral("IdRes: ") + QString::number(ID_RES_MODULI)});
        return nullptr;
    }
    m_maschera = std::move(m);
    m_fallita = false;
    return m_maschera.get();
}

namespace {

// The return of key recalculated on the session's mask: from the block when
// the window holds it in one (unless soloDaiDati), else, or when the server
// refused what the block gave, from the tables in a transaction of its own.
void RicalcolaRitorno(const QString& key, TMaschera* maschera, bool soloDaiDati) {
    // The return's key reads the modules; the card is the taxpayer's own code.
    PrgConf.CurrDich.CodFiscReale = GetCodFiscDaKey1(key);
    PrgConf.CurrDich.CodFiscEsteso = key;
    if (maschera) {
        TMascheraCorrente corrente(maschera);
        TSchedeDelRitorno schede;
        // The main window is redrawn once, when the session ends.
        TStatoSenzaNotifica senzaNotifica;
        // A failure ends this return only (its modules' transaction is
        // undone); the run goes on with the next one.
        try {
            TBloccoRicalcolo* blocco = soloDaiDati ? nullptr : BloccoDellaChiave(key, *maschera);
            if (blocco && RicalcolaDalBlocco(key, *blocco, *maschera)) {
                PrgConf.CurrDich.CodFiscReale.clear();
                PrgConf.CurrDich.CodFiscEsteso.clear();
                return;
            }
            // Done again from the tables, the card too.
            g_schede.clear();
            // The modules are read in the transaction that writes them; on a
            // server, in the very message that opens it.
            TLetturaRitorno ritorno;
            ritorno.CodiceScheda = PrgConf.CurrDich.CodFiscReale;
            QVariantList valori;
            const QString sql = SqlRigheModuli(key, valori, &ritorno);
            QVariant lette = QVariantList();
            TTransazione transazione(sql.isEmpty() ? InizioTransazione()
                                                   : InizioTransazione(sql, valori, lette));
            std::vector<QVariantList> righe;
            for (const QVariant& r : lette.toList())
                righe.push_back(r.toList());
            if (transazione.Aperta()) {
                TModuliDelRitorno moduli;
                const int massimo = moduli.Leggi(key, ritorno, *maschera, lette.isValid() ? &righe : nullptr)
                                        ? moduli.Massimo()
                                        : -1;
                RicalcolaElementiMaschera(*maschera, key, {}, QString(), false, nullptr, massimo);
                // What the recalculation consolidated is committed; when a
                // part of it failed (already reported) the return is undone.
                if (!UniDB->TransazioneCompromessa) transazione.Consolida();
            }
        } catch (...) {
            SegnalaEccezioneRighe(
                QStringLiteral("RicalcoloIntercalare"),
                {QStringLiteral("IdRes: ") + QString::number(ID_RES_MODULI), QStringLiteral("Key1: ") + key});
        }
    } else {
        CreateMaskForm(ID_RES_MODULI, {}, QString(), HandleEventIntercalare,
                       {ID_RES_QUADRO_VX, -ID_RES_MODULI}, 0, 0, false, true, QString(), false, 0);
    }
    PrgConf.CurrDich.CodFiscReale.clear();
    PrgConf.CurrDich.CodFiscEsteso.clear();
}

// At the end of a block, its keys still held: the returns whose writes
// waited go to the server together, each stored whole or not at all. A
// return the server refused (a row changed by another workstation since the
// block was read, a statement that failed) stored nothing, and is
// recalculated from the tables as the callback would, reporting as always;
// one without an answer was reported as any commit without one.
void CompletaBlocco() {
    if (!CiSonoTransazioniSospese()) return;
    const TPrgConfCurrDich salvata = PrgConf.CurrDich;
    const std::vector<TEsitoSospesa> esiti = InviaTransazioniSospese();
    TMaschera* maschera = g_sessione ? g_sessione->Maschera() : nullptr;
    for (const TEsitoSospesa& e : esiti) {
        if (e.Esito != TEsitoSospesa::TEsito::Rifiutata) continue;
        RicalcolaRitorno(e.Chiave, maschera, true);
    }
    PrgConf.CurrDich = salvata;
}

} // namespace

int32_t RicalcoloIntercalareCallback(const QString& key, bool, bool) {
    RicalcolaRitorno(key, g_sessione ? g_sessione->Maschera() : nullptr, false);
    return 0;
}

void RicalcoloIntercalare() {
    TSessioneRicalcoloIntercalare sessione;
    // The window completes each block before releasing its keys.
    g_sospensioni = true;
    ImpostaCompletamentoBatch(CompletaBlocco);
    struct TFine {
        ~TFine() {
            ImpostaCompletamentoBatch(nullptr);
            g_sospensioni = false;
            // Nothing waits beyond the run.
            CompletaBlocco();
        }
    } fine;
    ViewBatchForm(RicalcoloIntercalareCallback, true, {}, GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0),
                  QStringLiteral("key1"), false, QStringLiteral("Selezione"), QString(), false, true, true);
}

namespace {

// The description of a code in the shipped ATECO tables, as the registry's
// "Altri dati" reads it.
QString DescrizioneAteco(const QString& codice) {
    return DescrizioneCodiceAteco(codice);
}

// The description goes into its own box on the line of VA2, of 60
// characters (a label of the caller's, when one is given, shows it too).
void ImpostaDescrizioneAteco(const QString& descrizione) {
    SetMaskObjAsString(CAMPO_DESCRIZIONE_ATTIVITA, descrizione.left(LUNGHEZZA_DESCRIZIONE_ATTIVITA), 0);
    if (QLabel* l = ContestoIntercalare.LabelDescrizioneAteco) {
        l->setText(descrizione);
        l->adjustSize();
    }
}

} // namespace

void MostraDescrizioneAteco() {
    // Only a window shows the description: without one it is not looked up.
    if (!dynamic_cast<QWidget*>(CurrMaskForm) && !ContestoIntercalare.LabelDescrizioneAteco) return;
    ImpostaDescrizioneAteco(DescrizioneAteco(GetMaskObjAsString(CAMPO_CODICE_ATTIVITA, 0)));
}

bool UscitaCodiceAteco(const QString& codicePrima) {
    const TControlloAteco esito = ControllaCodiceAteco(GetMaskObjAsString(CAMPO_CODICE_ATTIVITA, 0));
    if (esito.Accettato) {
        if (esito.Codice != GetMaskObjAsString(CAMPO_CODICE_ATTIVITA, 0).trimmed())
            SetMaskObjAsString(CAMPO_CODICE_ATTIVITA, esito.Codice, 0);
        ImpostaDescrizioneAteco(esito.Descrizione);
        return true;
    }
    ViewMessaggio(esito.Messaggio, PrgConf.AppInfo.Titolo, tmErrore);
    // The code typed is refused: the one there before stays.
    SetMaskObjAsString(CAMPO_CODICE_ATTIVITA, codicePrima, 0);
    ImpostaDescrizioneAteco(DescrizioneAteco(codicePrima));
    SetFocusMaskObj(CAMPO_CODICE_ATTIVITA, 0);
    return false;
}
