#include "vat/stampa/StampaModelloIva.h"

#include "vat/iva26/Iva26.h"
#include "vat/iva74bis/Iva74bis.h"
#include "vat/iva74bis/RigaModello.h"
#include "vat/telematico/MakeIVA.h"
#include "vat/telematico/TelematicoIva.h"

#include "database/LibDB.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBSistema.h"
#include "database/LibDBSql.h"
#include "database/LibStatoCompilazione.h"
#include "database/LibTraceLog.h"
#include "filing/pdf/LibFastPDF.h"
#include "filing/pdf/LibPdfDaTelematico.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "widgets/LibBatchForm.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

constexpr int ID_RES_INTERCALARE = 90;
const QString PAGINA_COPERTINA = QStringLiteral("IVA-2025-copertina");

// The pages this run has found shipped (map and template), by name: a page
// the program does not ship is left out with one log line per run instead
// of an error for every return.
QHash<QString, bool> PagineDisponibili;

// The lines of the pages the current print leaves out on purpose, shown
// once at its end.
TElencoRighe PagineEscluse;
// The modules printed without their activity code, told at the end too.
TElencoRighe ModuliSenzaAttivita;

constexpr int ID_RES_IVA74BIS = 14;
constexpr int ID_RES_IVA26_FRONTESPIZIO = 18;

// The current taxpayer's rows of a companion model's table; 0 where the
// archive has no such table. Asked for every return of a print run: a
// count through a prepared statement, the table known from the session's
// cached catalogue, not a read of the rows.
int RigheDelModello(int idRes) {
    const QString tabella = GetNomeTabellaRes(idRes, 0);
    if (tabella.isEmpty() || !UniDB || !UniDB->Connesso()) return 0;
    int n = 0;
    try {
        // Within a print run the writer remembers what the first return
        // found; a call outside one asks the catalogue.
        bool esiste = false;
        const auto nota =
            MakeIVA ? MakeIVA->TabelleCompagne.constFind(idRes) : QHash<int, bool>::const_iterator();
        if (MakeIVA && nota != MakeIVA->TabelleCompagne.cend()) {
            esiste = *nota;
        } else {
            esiste = UniDB->InfoTabella(tabella) != nullptr;
            if (MakeIVA) MakeIVA->TabelleCompagne.insert(idRes, esiste);
        }
        if (!esiste) return 0;
        // Within a print run the writer counts the rows, from the block of
        // the run's returns when the return is among them.
        if (MakeIVA) return MakeIVA->ContaRigheChiave(tabella, PrgConf.CurrDich.CodFiscEsteso);
        UniDB->LeggiRighePreparate(QStringLiteral("select count(*) from ") + tabella +
                                       QStringLiteral(" where key1 = ?"),
                                   {PrgConf.CurrDich.CodFiscEsteso}, [&n](const QVariantList& r) {
                                       n = r.isEmpty() ? 0 : r.front().toInt();
                                       return false;
                                   });
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("RigheDelModello"),
                              {QStringLiteral("Nome tabella: ") + tabella});
        return 0;
    }
    return n;
}

bool PaginaDisponibile(const QString& nome) {
    const auto trovata = PagineDisponibili.constFind(nome);
    if (trovata != PagineDisponibili.constEnd()) return *trovata;
    bool c = true;
    for (const QString& file : {nome + QStringLiteral(".DPD"), nome + QStringLiteral(".PDF")})
        if (!QFileInfo::exists(PrgConf.Dirs.Temp + file) && !(EsisteUniDB() && EsisteFileTabella(file)))
            c = false;
    // Said once per print run: a page that goes missing in silence looks
    // like a quadro without data.
    if (!c)
        ViewMessaggio({QStringLiteral("La pagina di stampa \"") + nome +
                       QStringLiteral("\" non è disponibile: i quadri che contiene non sono stampati.")},
                      QString(), tmAttenzione);
    PagineDisponibili.insert(nome, c);
    return c;
}

// quadricomp and v1000002 of every module of the current return, by key2.
QHash<int, TQuadriModulo> QuadriDellaDichiarazione() {
    QHash<int, TQuadriModulo> quadri;
    const QString tabella = GetNomeTabellaRes(ID_RES_INTERCALARE, 0);
    if (tabella.isEmpty()) return quadri;
    TQueryGuardia q(EseguiQuery(
        SQLSelect({QStringLiteral("key2"), QStringLiteral("quadricomp"), QStringLiteral("v1000002"),
                   QStringLiteral("va002001")}) +
            SQLFrom(tabella) +
            SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, PrgConf.CurrDich.CodFiscEsteso)),
        false, QString(), true));
    if (!q) return quadri;
    for (q->First(); !q->Eof(); q->Next())
        quadri.insert(q->Fields(0)->AsInteger(), {q->Fields(1)->AsString(), q->Fields(2)->AsString(),
                                                  q->Fields(3)->AsString().trimmed()});
    return quadri;
}

// The same from the rows the writer has just made the return's items from:
// no read of its own.
QHash<int, TQuadriModulo> QuadriDelloScrittore(TMakeIVA& w) {
    const QString tabella = GetNomeTabellaRes(ID_RES_INTERCALARE, 0);
    if (tabella.isEmpty()) return {};
    try {
        QHash<int, TQuadriModulo> quadri;
        for (const QVariantList& r :
             w.ColonneModuli(tabella, {QStringLiteral("key2"), QStringLiteral("quadricomp"),
                                       QStringLiteral("v1000002"), QStringLiteral("va002001")}))
            quadri.insert(r.value(0).toInt(),
                          {r.value(1).toString(), r.value(2).toString(), r.value(3).toString().trimmed()});
        return quadri;
    } catch (const EErroreDB&) {
        // Read on its own, which reports what fails.
        return QuadriDellaDichiarazione();
    }
}

// The heading of the print list and the verified state of the current
// return, from its card and front page as the writer read them for it; read
// on their own when the writer has not.
QString IntestazioneDichiarazione(const TMakeIVA* w, const QString& cf) {
    QString cognome;
    QString nome;
    const bool persona = cf.size() == 16;
    if (w && w->ColonnaSchedaLetta(cf, QStringLiteral("cogn_rag_s"), cognome) &&
        (!persona || w->ColonnaSchedaLetta(cf, QStringLiteral("nome"), nome)))
        return cf + u'|' + cognome + u'|' + nome + u'|';
    return GetIntestazionePdfTotale(cf);
}

bool DichiarazioneVerificata(const TMakeIVA* w, const QString& chiave) {
    QString valore;
    if (w && GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0) == GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0) &&
        w->ColonnaFrontespizioLetta(chiave, QStringLiteral("key20"), valore))
        return valore == QStringLiteral("X");
    return IsDichiarazioneVerificata(chiave);
}

// The verified returns of a print run whose definitive-print date is still
// to be written, with that date; null outside a run through the window.
struct TTargheInAttesa {
    QStringList Chiavi;
    QString Data;
};
TTargheInAttesa* TargheInAttesa = nullptr;

// Writes the dates waiting, all under one table lock and in one transaction.
void ScriviTarghe(TMakeIVA* w, TTargheInAttesa& t) {
    if (t.Chiavi.isEmpty()) return;
    const QStringList chiavi = std::exchange(t.Chiavi, {});
    const quint64 prima = TUniDB::GenerazioneDati();
    MemorizzaTarghe(chiavi, false, t.Data);
    if (w && TUniDB::GenerazioneDati() != prima)
        for (const QString& k : chiavi)
            w->RigheRiscritte(k, prima);
}

bool Elenca(const QString& elenco, std::initializer_list<const char*> quadri) {
    for (const char* q : quadri)
        if (elenco.contains(QLatin1String(q))) return true;
    return false;
}

// The quadri whose items the return's work file holds, by module number of
// the file.
QHash<int, QSet<QString>> QuadriNeiDati(const QString& chiave) {
    QHash<int, QSet<QString>> quadri;
    QFile f(FileDiComodo(chiave, QStringLiteral("D")));
    if (!f.open(QIODevice::ReadOnly)) return quadri;
    while (!f.atEnd()) {
        const QByteArray riga = f.readLine();
        const qsizetype i = riga.indexOf('|');
        if (i < 0 || riga.size() < i + 3) continue;
        quadri[riga.left(i).trimmed().toInt()].insert(QString::fromLatin1(riga.mid(i + 1, 2)).toUpper());
    }
    return quadri;
}

bool QuadroDelProspetto(const QString& codice) {
    for (const char* g : {"VS", "VV", "VW", "VY", "VZ"})
        if (codice == QLatin1String(g)) return true;
    return false;
}

// The module's lists with the group prospectus' quadri its data hold added:
// the prospectus lives in a table of its own, and the module's boxes that
// name its quadri are easily left empty while the filed return carries it,
// so its data decide. The other quadri keep the module's own list.
TQuadriModulo ConIlProspetto(TQuadriModulo q, const QSet<QString>& dati) {
    QStringList ordinati(dati.begin(), dati.end());
    ordinati.sort();
    for (const QString& codice : std::as_const(ordinati))
        if (QuadroDelProspetto(codice) && !q.Prospetto.contains(codice)) q.Prospetto += u' ' + codice;
    return q;
}

// A module without its activity code lists no quadro, while the filing file
// carries every quadro it has data for: printed as filed, the quadri its data
// hold join its list, and the missing code is what the print tells.
bool SenzaAttivita(const TQuadriModulo& q) {
    return q.CodiceAttivita.isEmpty() && q.Quadri.trimmed().isEmpty();
}

TQuadriModulo SenzaAttivitaComeNelFile(TQuadriModulo q, const QSet<QString>& dati) {
    if (!SenzaAttivita(q)) return q;
    QStringList ordinati(dati.begin(), dati.end());
    ordinati.sort();
    for (const QString& codice : std::as_const(ordinati))
        if (!QuadroDelProspetto(codice) && !q.Quadri.contains(codice)) q.Quadri += u' ' + codice;
    return q;
}

// The page that prints a quadro of the modules; empty for one no page holds.
QString PaginaDelQuadro(const QString& codice) {
    static const QHash<QString, QString> pagine{
        {QStringLiteral("VA"), QStringLiteral("IVA-2025-va")},
        {QStringLiteral("VC"), QStringLiteral("IVA-2025-vc-vd")},
        {QStringLiteral("VD"), QStringLiteral("IVA-2025-vc-vd")},
        {QStringLiteral("VE"), QStringLiteral("IVA-2025-ve")},
        {QStringLiteral("VF"), QStringLiteral("IVA-2025-vf")},
        {QStringLiteral("VH"), QStringLiteral("IVA-2025-vh-vk")},
        {QStringLiteral("VM"), QStringLiteral("IVA-2025-vh-vk")},
        {QStringLiteral("VK"), QStringLiteral("IVA-2025-vh-vk")},
        {QStringLiteral("VJ"), QStringLiteral("IVA-2025-vj")},
        {QStringLiteral("VL"), QStringLiteral("IVA-2025-vl")},
        {QStringLiteral("VP"), QStringLiteral("IVA-2025-vp")},
        {QStringLiteral("VN"), QStringLiteral("IVA-2025-vn-vq")},
        {QStringLiteral("VQ"), QStringLiteral("IVA-2025-vn-vq")},
        {QStringLiteral("VT"), QStringLiteral("IVA-2025-vt")},
        {QStringLiteral("VX"), QStringLiteral("IVA-2025-vx")},
        {QStringLiteral("VO"), QStringLiteral("IVA-2025-vo")},
        {QStringLiteral("VG"), QStringLiteral("IVA-2025-vg")},
    };
    return pagine.value(codice);
}

// The stored files a print run may read: every page's map, template and
// positions, and the writer's layouts of the detail records. Read together at
// the run's start (TFileTabellaInsieme), some half a megabyte, where each
// page asked for its own several times.
QStringList FileDellaStampa() {
    QStringList pagine{PAGINA_COPERTINA, QStringLiteral("IVA-2025-vs"),
                       QStringLiteral("IVA-2025-vv-vw-vy-vz")};
    for (const char* quadro : {"VA", "VC", "VE", "VF", "VH", "VJ", "VL", "VP", "VN", "VT", "VX", "VO", "VG"})
        pagine << PaginaDelQuadro(QLatin1String(quadro));
    QStringList file;
    for (const QString& p : std::as_const(pagine))
        file << p + QStringLiteral(".DPD") << p + QStringLiteral(".PDF") << p + QStringLiteral(".ini");
    for (const char* tracciato : {"iva-2025-record-d", "iva-2025-record-d-no-vh", "iva-2025-record-d-VD",
                                  "iva-2025-record-d-VS", "iva-2025-VX"})
        file << QLatin1String(tracciato) + QStringLiteral(".DEF");
    return file;
}

// The module numbers of the file are the modules in key2 order (the writer
// numbers them so): the quadri lists of the n-th stored module.
TQuadriModulo QuadriModulo(const QHash<int, TQuadriModulo>& quadri, int modulo) {
    QList<int> chiavi = quadri.keys();
    std::sort(chiavi.begin(), chiavi.end());
    return modulo >= 1 && modulo <= chiavi.size() ? quadri.value(chiavi.at(modulo - 1)) : TQuadriModulo();
}

} // namespace

bool QuadroCompilatoNelModulo(const QString& quadro, int modulo) {
    return QuadriModulo(QuadriDellaDichiarazione(), modulo).Quadri.contains(quadro);
}

bool QuadroCompilatoNelModulo2(const QString& quadro, int modulo) {
    return QuadriModulo(QuadriDellaDichiarazione(), modulo).Prospetto.contains(quadro);
}

QStringList PagineModulo(int modulo, const TQuadriModulo& q, const TQuadriModulo& q1) {
    // Quadri VB and CS are no longer in the model: their pages are never
    // asked for.
    QStringList p{QStringLiteral("IVA-2025-va")};
    if (Elenca(q.Quadri, {"VC", "VD"})) p << QStringLiteral("IVA-2025-vc-vd");
    if (Elenca(q.Quadri, {"VE"})) p << QStringLiteral("IVA-2025-ve");
    if (Elenca(q.Quadri, {"VF"})) p << QStringLiteral("IVA-2025-vf");
    if (Elenca(q.Quadri, {"VH", "VM", "VK"})) p << QStringLiteral("IVA-2025-vh-vk");
    if (modulo != 1 || Elenca(q1.Quadri, {"VJ"})) p << QStringLiteral("IVA-2025-vj");
    p << QStringLiteral("IVA-2025-vl");
    if (modulo != 1 || Elenca(q1.Quadri, {"VP"})) p << QStringLiteral("IVA-2025-vp");
    if (Elenca(q.Quadri, {"VN", "VQ"})) p << QStringLiteral("IVA-2025-vn-vq");
    if (Elenca(q.Quadri, {"VT"})) p << QStringLiteral("IVA-2025-vt");
    if (Elenca(q.Quadri, {"VX"})) p << QStringLiteral("IVA-2025-vx");
    if (Elenca(q.Quadri, {"VO"})) p << QStringLiteral("IVA-2025-vo");
    if (Elenca(q1.Quadri, {"VG"})) p << QStringLiteral("IVA-2025-vg");
    if (Elenca(q1.Prospetto, {"VS"}) || Elenca(q.Prospetto, {"VS"})) p << QStringLiteral("IVA-2025-vs");
    if (Elenca(q.Prospetto, {"VV", "VW", "VY", "VZ"})) p << QStringLiteral("IVA-2025-vv-vw-vy-vz");
    return p;
}

void StampaModelloIva() {
    InitPdfTotale();
    bool fatto = false;
    try {
        fatto = StampaModelloIvaBatch(GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0));
    } catch (...) {
        SegnalaEccezione(QStringLiteral("StampaModelloIva"));
    }
    DonePdfTotale(fatto);
}

QStringList PagineLasciateFuori() {
    return PagineEscluse.Righe();
}

QStringList ModuliSenzaCodiceAttivita() {
    return ModuliSenzaAttivita.Righe();
}

bool StampaModelloIvaBatch(const QString& nomeTabella) {
    PagineDisponibili.clear();
    PagineEscluse.clear();
    ModuliSenzaAttivita.clear();
    // The run's work files go with it, however it ends: left behind, they
    // would be walked and deleted one by one by the next run.
    struct TFineLavoro {
        ~TFineLavoro() { EliminaTuttiFilediComodo(); }
    } fineLavoro;
    auto w = std::make_unique<TMakeIVA>(QStringLiteral("IVAPRM"), QString(), true, STAMPA);
    w->E_Unico = false;
    MakeIVA = w.get();
    bool esito = false;
    try {
        // As the supply does: the tables described together, and the cards of
        // the signatories the front pages name read with each block's rows,
        // not one exchange per return.
        w->PreparaLettura();
        const TFileTabellaInsieme file(FileDellaStampa());
        w->ScrivoRecordA(PrgConf.AppInfo.SiglaTel, LIGHT);
        TBloccoChiavi blocco;
        TTargheInAttesa targhe;
        // Whatever way the run ends, no date printed is left unwritten.
        struct TFineTarghe {
            TMakeIVA* W;
            TTargheInAttesa& T;
            ~TFineTarghe() {
                TargheInAttesa = nullptr;
                try {
                    ScriviTarghe(W, T);
                } catch (...) {
                    SegnalaEccezione(QStringLiteral("StampaModelloIvaBatch"));
                }
            }
        } fineTarghe{w.get(), targhe};
        TargheInAttesa = &targhe;
        const auto perRiga = [&blocco, &targhe, scrittore = w.get()](TParamsEventBatchForm& p) -> int32_t {
            try {
                BloccoDellaChiave(*scrittore, blocco, p.Key);
            } catch (...) {
                // The block is a saving, not a need: each return on its own.
                blocco.Spento = true;
                scrittore->ChiaviFornitura({});
            }
            const int32_t r = StampaModelloIvaCallback(p.Key, p.Checked, p.DocuWare);
            // A return taken alone has its date written at once; a block's
            // dates with its last return, before the window lets the keys go.
            if (blocco.Spento || !blocco.Chiavi.contains(p.Key) || p.Key == blocco.Ultima) try {
                    ScriviTarghe(scrittore, targhe);
                } catch (...) {
                    SegnalaEccezione(QStringLiteral("StampaModelloIvaCallback"));
                }
            return r;
        };
        esito = ViewBatchFormParams(perRiga, {}, true, {}, nomeTabella, QStringLiteral("key1"), false,
                                    QStringLiteral("Selezione"), QStringLiteral("&Archivia"),
                                    PrgConf.AppInfo.ResRicevute > 0, true, true);
        TargheInAttesa = nullptr;
        ScriviTarghe(w.get(), targhe);
        w->Dealloca(true);
    } catch (...) {
        TargheInAttesa = nullptr;
        MakeIVA = nullptr;
        throw;
    }
    const QStringList scartate = w->Scartate;
    MakeIVA = nullptr;
    w.reset();
    MostraDichiarazioniScartate(scartate);
    if (!ModuliSenzaAttivita.isEmpty())
        ViewMessaggio(QStringList{QStringLiteral("Moduli senza codice attività (rigo VA2), stampati con i "
                                                 "quadri che il file telematico contiene:")} +
                          ModuliSenzaAttivita.Righe() +
                          QStringList{QStringLiteral("Indicare il codice attività nel rigo VA2 del modulo.")},
                      PrgConf.AppInfo.Titolo, tmAttenzione);
    if (!PagineEscluse.isEmpty())
        ViewMessaggio(QStringList{QStringLiteral("Pagine non stampate di proposito:")} +
                          PagineEscluse.Righe(),
                      PrgConf.AppInfo.Titolo, tmAttenzione);
    return esito;
}

int32_t StampaModelloIvaCallback(const QString& Key, bool Checked, bool DocuWare) {
    try {
        TMakeIVA* w = MakeIVA;
        const qsizetype scartatePrima = w ? w->Scartate.size() : 0;
        GeneraTelematicoIVA(Key, false, false);
        // A return the writer left out has no data to print.
        if (!w || w->Scartate.size() > scartatePrima || w->Fallito()) return 0;

        const QString chiave = PrgConf.CurrDich.CodFiscEsteso;
        QString output;
        // One file per return: two returns of one taxpayer have two keys.
        FastInizializzaPdf(PrgConf.AppInfo.Sigla, chiave, QStringLiteral("Modello IVA 2025"), Checked,
                           DocuWare, output);
        ContatorePaginePdf = 0;
        const QString piede = PiedeModelloIva();
        // Read once for the return, not once for each of its pages.
        const bool verificata = DichiarazioneVerificata(w, chiave);
        const auto pagina = [&](const QString& nome, int modulo) {
            if (PaginaDisponibile(nome))
                GeneraPaginaPdfDaTelematico(chiave, nome, nome, output, piede, modulo, verificata);
        };
        {
            // The return's work files read once for all its pages; the
            // companion models below write files of their own.
            const TLettureFileDiComodo letture;
            pagina(PAGINA_COPERTINA, 1);
            const QHash<int, TQuadriModulo> quadri = QuadriDelloScrittore(*w);
            const QHash<int, QSet<QString>> dati = QuadriNeiDati(chiave);
            const TQuadriModulo q1 = SenzaAttivitaComeNelFile(
                ConIlProspetto(QuadriModulo(quadri, 1), dati.value(1)), dati.value(1));
            const int moduli = MaxModello(chiave, QStringLiteral("D"));
            for (int r = 1; r <= moduli; ++r) {
                const TQuadriModulo q = SenzaAttivitaComeNelFile(
                    ConIlProspetto(QuadriModulo(quadri, r), dati.value(r)), dati.value(r));
                if (SenzaAttivita(QuadriModulo(quadri, r)) && !dati.value(r).isEmpty())
                    ModuliSenzaAttivita << chiave + QStringLiteral(", modulo %1: codice attività (VA2) non "
                                                                   "indicato")
                                                        .arg(r);
                const QString modulo = chiave + QStringLiteral(", modulo %1: quadro ").arg(r);
                // Abolished quadri still listed by a module of an earlier
                // year: their data never reach the file, nor the print.
                for (const char* abolito : {"VB", "CS"})
                    if (Elenca(q.Quadri, {abolito}))
                        PagineEscluse << modulo + QLatin1String(abolito) +
                                             QStringLiteral(" non stampato, non è più nel modello IVA 2025");
                const QStringList pagine = PagineModulo(r, q, q1);
                // A quadro whose items the file carries on a page the module
                // does not ask for (it does not list the quadro as compiled):
                // left out, as the module says, and told, so that the print
                // is not taken for the whole return.
                QStringList nonStampati;
                for (const QString& codice : dati.value(r))
                    if (!QuadroDelProspetto(codice) && !pagine.contains(PaginaDelQuadro(codice)))
                        nonStampati << codice;
                nonStampati.sort();
                for (const QString& codice : std::as_const(nonStampati))
                    PagineEscluse << modulo + codice +
                                         QStringLiteral(" non stampato, ha dati ma non è tra i quadri "
                                                        "compilati del modulo");
                for (const QString& nome : pagine)
                    pagina(nome, r);
            }
        }

        // Counted from the block before the return's own row is written
        // below, after which its rows are read on their own.
        const bool con74bis = RigheDelModello(ID_RES_IVA74BIS) > 0;
        const bool con26 = RigheDelModello(ID_RES_IVA26_FRONTESPIZIO) > 0;
        {
            // The date of a definitive print goes into the return's own front
            // page, which the writer has done with; its verified state is the
            // one just printed, which the window's key lock keeps as read.
            // Within a run, written with the other returns of its block.
            const QString data = DataToStr(QDate::currentDate());
            if (TargheInAttesa && verificata && PrgConf.Definitiva.Valore) {
                if (TargheInAttesa->Data != data) ScriviTarghe(w, *TargheInAttesa);
                TargheInAttesa->Data = data;
                TargheInAttesa->Chiavi << chiave;
            } else {
                const quint64 prima = TUniDB::GenerazioneDati();
                MemorizzaTarga(chiave, false, data, verificata);
                if (TUniDB::GenerazioneDati() != prima) w->RigheRiscritte(chiave, prima);
            }
        }
        FastGeneraMostraPdf(output, IntestazioneDichiarazione(w, PrgConf.CurrDich.CodFiscReale));
        // The companion models of the taxpayer go with its return, each in a
        // document of its own in the same print list.
        if (con74bis) StampaIva74bis();
        if (con26) StampaModelloIva26();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("StampaModelloIvaCallback"),
                         QStringLiteral("Codice fiscale: ") + PrgConf.CurrDich.CodFiscEsteso);
    }
    return 0;
}
