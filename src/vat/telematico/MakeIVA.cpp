#include "vat/telematico/MakeIVA.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBSql.h"
#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "vat/frontespizio/Frontespizio.h"

#include <QFile>

#include <algorithm>

TMakeIVA* MakeIVA = nullptr;

namespace {

constexpr int ID_RES_ANAGRAFICA = 0;
constexpr int ID_RES_ANAGRAFICA_ALTRO = 500;
constexpr int ID_RES_FRONTESPIZIO = 3;
constexpr int ID_RES_VD = 7;
constexpr int ID_RES_PROSPETTO = 10;
constexpr int ID_RES_INTERCALARE = 90;
constexpr int ID_RES_VX = 91;
constexpr int ELEMENTI_PROSPETTO = 3;

// How a front-page value goes into record B.
enum class TTipoB { Testo, Numero, Casella, Data };

// One front-page column read by position (from 1) and the record-B columns
// it fills.
struct TCampoB {
    int Colonna;
    int Inizio;
    int Lunghezza;
    TTipoB Tipo;
};

// The front-page columns of the taxpayer's own data, in writing order.
constexpr TCampoB CampiFrontespizio[] = {
    {16, 91, 1, TTipoB::Casella},  {17, 93, 1, TTipoB::Numero},  {5, 209, 1, TTipoB::Casella},
    {6, 210, 1, TTipoB::Casella},  {15, 439, 8, TTipoB::Numero}, {30, 447, 1, TTipoB::Casella},
    {29, 448, 1, TTipoB::Casella}, {33, 450, 1, TTipoB::Numero}, {34, 451, 16, TTipoB::Testo},
    {35, 467, 1, TTipoB::Casella}, {36, 468, 1, TTipoB::Numero}, {37, 469, 16, TTipoB::Testo},
    {38, 485, 1, TTipoB::Casella}, {39, 486, 1, TTipoB::Numero}, {40, 487, 16, TTipoB::Testo},
    {41, 503, 1, TTipoB::Casella}, {42, 504, 1, TTipoB::Numero}, {43, 505, 16, TTipoB::Testo},
    {44, 521, 1, TTipoB::Casella}, {45, 522, 1, TTipoB::Numero}, {46, 523, 16, TTipoB::Testo},
    {47, 539, 1, TTipoB::Casella},
};

// The procedures, the commitment and the visto, after the signatory.
constexpr TCampoB CampiImpegno[] = {
    {12, 1661, 8, TTipoB::Data},    {14, 1669, 1, TTipoB::Casella}, {13, 1670, 8, TTipoB::Data},
    {10, 1678, 1, TTipoB::Casella}, {26, 1719, 1, TTipoB::Casella}, {21, 1720, 1, TTipoB::Casella},
    {18, 1724, 16, TTipoB::Testo},  {20, 1745, 1, TTipoB::Numero},  {19, 1746, 8, TTipoB::Data},
    {31, 1754, 1, TTipoB::Casella}, {23, 1755, 16, TTipoB::Testo},  {24, 1771, 11, TTipoB::Numero},
    {25, 1782, 16, TTipoB::Testo},  {32, 1798, 1, TTipoB::Casella}, {27, 1799, 1, TTipoB::Casella},
    {22, 1800, 1, TTipoB::Casella},
};

// A column's value, as a dataset holds it, as text: dates "dd/mm/yyyy",
// whole numbers without decimals, texts without surrounding blanks.
QString TestoCampo(const QVariant& v) {
    if (v.isNull()) return QString();
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (d == static_cast<double>(static_cast<qint64>(d))) return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'f', 2);
    }
    case QMetaType::QDate:
        return DataToStr(v.toDate());
    case QMetaType::QDateTime:
        return DataToStr(v.toDateTime().date());
    default:
        return v.toString().trimmed();
    }
}

// The text a dataset's field gives for the value (its AsString).
QString TestoDataSet(const QVariant& v) {
    if (v.isNull()) return QString();
    if (v.metaType().id() == QMetaType::QDate) return DataToStr(v.toDate());
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    return v.toString();
}

// The n-th column (from 1) of a row.
QString ValoreN(const QVariantList& riga, int n) {
    return n >= 1 && n <= riga.size() ? TestoCampo(riga.at(n - 1)) : QString();
}

QString TabellaRes(int idRes) {
    const QString t = GetNomeTabellaRes(idRes, 0);
    if (t.isEmpty()) throw Exception(QStringLiteral("Tabella %1 non definita").arg(idRes));
    return t;
}

// The rows of a select on one key (its only "?"), through a statement the
// connection keeps prepared for the whole supply. Throws EErroreDB.
QList<QVariantList> RigheDellaChiave(const QString& sql, const QString& chiave) {
    QList<QVariantList> righe;
    UniDB->EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
        righe.clear();
        UniDB->LeggiRighePreparate(sql, {chiave}, [&](const QVariantList& r) {
            righe << r;
            return true;
        });
    });
    return righe;
}

} // namespace

bool TMakeIVA::LeggiScheda(const QString& codice, TAUdati& dati) {
    if (codice.isEmpty()) return false;
    try {
        const QString tabella = TabellaRes(ID_RES_ANAGRAFICA);
        QVariantList scheda;
        if (!RigaDellaChiave(tabella, codice, scheda)) return false;
        // Table 500 may be missing from an installation: asked once a run.
        const QString altra = GetNomeTabellaRes(ID_RES_ANAGRAFICA_ALTRO, 0);
        if (m_altriDati < 0) m_altriDati = !altra.isEmpty() && EsisteTabella(altra, false) ? 1 : 0;
        QVariantList altri;
        const bool conAltri = m_altriDati == 1 && RigaDellaChiave(altra, codice, altri);
        const auto campi = [this](const QString& t, const QVariantList& riga) {
            return [this, t, &riga](const char* nome) {
                const int i = PosizioneColonna(t, QLatin1String(nome));
                return i < 0 || i >= riga.size() ? QString() : TestoDataSet(riga.at(i));
            };
        };
        CaricaAnagraficaUnica(campi(tabella, scheda), conAltri ? campi(altra, altri) : TCampoAnagrafica(),
                              dati);
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EsisteScheda"), QStringLiteral("Codice fiscale: ") + codice);
        return false;
    }
}

// ---------------------------------------------------------------------------
// Record B

bool TMakeIVA::DichiarazioneScrivibile(QString& Motivo) {
    Motivo.clear();
    m_codiciNonValidi.clear();
    const QString cf = PrgConf.CurrDich.CodFiscReale;
    // The card read here is the one record B is written from.
    m_schedaCodice.clear();
    if (!LeggiScheda(cf, m_scheda)) {
        Motivo = QStringLiteral("manca la scheda in Anagrafica Unica");
        return false;
    }
    m_schedaCodice = cf;
    // So is the front page.
    m_frontespizioChiave.clear();
    bool frontespizio = false;
    try {
        const QString tabella = TabellaRes(ID_RES_FRONTESPIZIO);
        frontespizio = RigaDellaChiave(tabella, PrgConf.CurrDich.CodFiscEsteso, m_frontespizio);
        // A table that could not even be described has been reported.
        if (!frontespizio && PosizioneColonna(tabella, QStringLiteral("key1")) < 0)
            throw Exception(QStringLiteral("Tabella non leggibile: ") + tabella);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("DichiarazioneScrivibile"),
                         QStringLiteral("Codice fiscale: ") + PrgConf.CurrDich.CodFiscEsteso);
        Motivo = QStringLiteral("il frontespizio non si può leggere");
        return false;
    }
    if (!frontespizio) {
        Motivo = QStringLiteral("manca il frontespizio");
        return false;
    }
    m_frontespizioChiave = PrgConf.CurrDich.CodFiscEsteso;
    return true;
}

void TMakeIVA::CodiceNonValido(const QString& cosa, const QString& dove, const QString& valore,
                               const QStringList& /*motivi*/) {
    m_codiciNonValidi << cosa + QStringLiteral(" (") + dove + QStringLiteral("): ") + valore;
}

void TMakeIVA::ControllaCodiciRecordB() {
    // The front page as DichiarazioneScrivibile read it: none, nothing of it
    // reaches record B.
    const bool frontespizio =
        !m_frontespizioChiave.isEmpty() && m_frontespizioChiave == PrgConf.CurrDich.CodFiscEsteso;
    ControllaCodiceFiscaleFile(QStringLiteral("codice fiscale del contribuente"),
                               PrgConf.CurrDich.CodFiscReale);
    if (m_schedaCodice == PrgConf.CurrDich.CodFiscReale)
        ControllaPartitaIvaFile(QStringLiteral("partita IVA del contribuente"), m_scheda.Part_iva);
    ControllaCodiceFiscaleFile(QStringLiteral("codice fiscale del produttore del software"),
                               PrgConf.Copyright.CodFiscProduttore);
    if (!frontespizio) return;
    // The front-page columns of the codes, in the order record B carries them.
    static const struct {
        int Colonna;
        const char* Campo;
        bool PartitaIva;
    } codici[] = {
        {34, "codice fiscale del primo componente dell'organo di controllo", false},
        {37, "codice fiscale del secondo componente dell'organo di controllo", false},
        {40, "codice fiscale del terzo componente dell'organo di controllo", false},
        {43, "codice fiscale del quarto componente dell'organo di controllo", false},
        {46, "codice fiscale del quinto componente dell'organo di controllo", false},
        {7, "codice fiscale del sottoscrittore", false},
        {9, "codice fiscale della società dichiarante", false},
        {18, "codice fiscale dell'intermediario", false},
        {23, "codice fiscale del responsabile del CAF", false},
        {24, "partita IVA del CAF", true},
        {25, "codice fiscale del professionista", false},
    };
    for (const auto& c : codici) {
        const QString campo = QString::fromUtf8(c.Campo);
        const QString valore = ValoreN(m_frontespizio, c.Colonna).toUpper();
        if (c.PartitaIva)
            ControllaPartitaIvaFile(campo, valore);
        else
            ControllaCodiceFiscaleFile(campo, valore);
    }
}

void TMakeIVA::ScrivoRecordB() {
    TCreaTelematico::ScrivoRecordB();
    const QString cf = PrgConf.CurrDich.CodFiscReale;
    if (!cf.isEmpty() && m_schedaCodice == cf) {
        AUdati = m_scheda;
        m_schedaCodice.clear();
    } else if (!GetAnagraficaUnica(cf)) {
        PulisciBuffer();
        return;
    }
    ScrivoBufferA(2, 16, cf);
    ScrivoBufferN(18, 8, QStringLiteral("1"));
    ScrivoBufferN(26, 3, QStringLiteral("1"));
    ScrivoBufferA(54, 20, VersioneTelematico());
    ScrivoBufferA(74, 16, PrgConf.Copyright.CodFiscProduttore);
    ScrivoBufferC(90, Forzatura);
    ScrivoBufferA(540, 1, QStringLiteral("0"));

    // A front page that cannot be read would leave the return without its
    // record B: no file rather than a file with a return cut short.
    QVariantList frontespizio;
    bool trovato = false;
    try {
        if (!m_frontespizioChiave.isEmpty() && m_frontespizioChiave == PrgConf.CurrDich.CodFiscEsteso) {
            frontespizio = m_frontespizio;
            trovato = true;
        } else {
            trovato = RigaDellaChiave(TabellaRes(ID_RES_FRONTESPIZIO), PrgConf.CurrDich.CodFiscEsteso,
                                      frontespizio);
        }
        m_frontespizioChiave.clear();
    } catch (const EErroreDB&) {
        Fallisci({QStringLiteral("Lettura del frontespizio non riuscita: ") + PrgConf.CurrDich.CodFiscEsteso,
                  QStringLiteral("Il file telematico non è stato creato.")});
    }
    if (trovato) {
        ScriviFrontespizio(frontespizio);
        ScriviFirmatario(frontespizio);
    }
    ScrivoRecordHd();
}

void TMakeIVA::ScriviFrontespizio(const QVariantList& ds) {
    // The signatory's look-up below replaces the card: read the taxpayer's
    // fields while they are there.
    const TAUdati a = AUdati;
    const bool persona = !a.Nome.trimmed().isEmpty();
    const auto scrivi = [this, ds](const TCampoB& c) {
        const QString v = ValoreN(ds, c.Colonna);
        switch (c.Tipo) {
        case TTipoB::Testo:
            ScrivoBufferA(c.Inizio, c.Lunghezza, v.toUpper());
            break;
        case TTipoB::Numero:
            ScrivoBufferN(c.Inizio, c.Lunghezza, v);
            break;
        case TTipoB::Casella:
            ScrivoBufferC(c.Inizio, v);
            break;
        case TTipoB::Data:
            ScrivoBufferN(c.Inizio, c.Lunghezza, TrasformoData(v));
            break;
        }
    };
    scrivi(CampiFrontespizio[0]);
    scrivi(CampiFrontespizio[1]);
    if (persona) {
        ScrivoBufferA(94, 24, a.Cognome_denominazione.toUpper());
        ScrivoBufferA(118, 20, a.Nome.toUpper());
    } else {
        ScrivoBufferA(138, 60, a.Cognome_denominazione.toUpper());
    }
    ScrivoBufferN(198, 11, a.Part_iva);
    scrivi(CampiFrontespizio[2]);
    scrivi(CampiFrontespizio[3]);
    ScrivoBufferA(211, 100, a.Email.toUpper());
    ScrivoBufferA(311, 12, TrasformoTel(a.Telefono));
    ScrivoBufferA(323, 12, TrasformoTel(a.Fax));
    if (persona) {
        ScrivoBufferA(335, 40, a.Luogonascita.toUpper());
        ScrivoBufferA(375, 2, a.Prov_nascita.toUpper());
        ScrivoBufferN(377, 8, TrasformoData(a.Datanascita));
        ScrivoBufferA(385, 1, a.Sesso.toUpper());
        ScrivoBufferN(386, 2, QStringLiteral("0"));
    } else {
        ScrivoBufferN(377, 8, QStringLiteral("0"));
        ScrivoBufferN(386, 2, a.Cod_natura_giuridica);
    }
    ScrivoBufferN(412, 3, QString());
    for (size_t i = 4; i < std::size(CampiFrontespizio); ++i)
        scrivi(CampiFrontespizio[i]);
    const int sit = PosizioneColonna(TabellaRes(ID_RES_FRONTESPIZIO), QStringLiteral("sitpartico"));
    ScrivoBufferN(1210, 2, sit < 0 ? QString() : ValoreN(ds, sit + 1));

    for (const TCampoB& c : CampiImpegno)
        scrivi(c);
}

void TMakeIVA::ScriviFirmatario(const QVariantList& ds) {
    // Code, role, date of the role and the declaring company are the front
    // page's own: they go in whether or not the signatory has a registry
    // card. The card, where there is one, adds name and birth data.
    const QString codice = ValoreN(ds, 7).toUpper();
    const QString carica = ValoreN(ds, 8);
    ScrivoBufferA(1431, 16, codice);
    ScrivoBufferN(1447, 2, carica);
    ScrivoBufferN(1449, 8, TrasformoData(ValoreN(ds, 11)));
    ScrivoBufferN(1457, 11, ValoreN(ds, 9));
    TAUdati firmatario;
    if (LeggiScheda(codice, firmatario)) {
        // The card stays loaded as the registry look-up leaves it.
        AUdati = firmatario;
        ScrivoBufferA(1468, 24, AUdati.Cognome_denominazione.toUpper());
        ScrivoBufferA(1492, 20, AUdati.Nome.toUpper());
        ScrivoBufferA(1512, 1, AUdati.Sesso.toUpper());
        ScrivoBufferN(1513, 8, TrasformoData(AUdati.Datanascita));
        ScrivoBufferA(1521, 40, AUdati.Luogonascita.toUpper());
        ScrivoBufferA(1561, 2, AUdati.Prov_nascita.toUpper());
    } else {
        ScrivoBufferN(1513, 8, QString());
    }
    ScrivoBufferN(1563, 3, QString());
    ScrivoBufferN(1740, 5, QString());
    const QString mancanza = MancanzaSottoscrittore(PrgConf.CurrDich.CodFiscReale, codice, carica);
    if (!mancanza.isEmpty()) Avvisi << PrgConf.CurrDich.CodFiscEsteso + QStringLiteral(": ") + mancanza;
}

// ---------------------------------------------------------------------------
// Record Z and the detail head

void TMakeIVA::ScrivoRecordZ() {
    TCreaTelematico::ScrivoRecordZ();
    ScrivoBufferN(16, 9, QString::number(TotRecordRis[0]));
    ScrivoBufferN(25, 9, QString::number(TotRecordRis[2]));
}

void TMakeIVA::ScrivoGenerico_Posizionale(const QString& N_Quadro) {
    ScrivoBufferA(1, 1, Tipo_Record);
    ScrivoBufferA(2, 16, PrgConf.CurrDich.CodFiscReale);
    ScrivoBufferN(18, 8, N_Quadro);
    ScrivoBufferN(26, 3, QStringLiteral("???"));
    ScrivoBufferA(54, 20, VersioneTelematico());
    ScrivoBufferA(74, 16, PrgConf.Copyright.CodFiscProduttore);
}

// ---------------------------------------------------------------------------
// Detail items

void TMakeIVA::LeggiColonneModuli() {
    m_vhStampa.clear();
    m_vk.clear();
    // The rows the modules' items are made from, read once for both.
    std::vector<QVariantList> righe;
    try {
        righe =
            ColonneModuli(TabellaRes(ID_RES_INTERCALARE),
                          {QStringLiteral("key2"), QStringLiteral("vh_stampa"), QStringLiteral("vk001001"),
                           QStringLiteral("l26"), QStringLiteral("vl009001")});
    } catch (const EErroreDB&) {
        Fallisci({QStringLiteral("Lettura dei moduli non riuscita: ") + PrgConf.CurrDich.CodFiscEsteso,
                  QStringLiteral("Il file telematico non è stato creato.")});
    }
    // Both are text columns: a value counts once its blanks are trimmed.
    for (const QVariantList& r : std::as_const(righe)) {
        const int key2 = r.value(0).toInt();
        if (!r.value(1).toString().trimmed().isEmpty()) m_vhStampa.insert(key2);
        const QString piva = r.value(2).toString().trimmed();
        if (!piva.isEmpty()) m_vk.insert(key2, piva);
        // Last year's credit offset in F24 (VL9) beyond the credit itself
        // (VL8) would file a negative credit left: the return is left out,
        // named with the field, and the others of the supply go on. A print
        // shows the return as it stands.
        const double vl8 = r.value(3).toDouble();
        const double vl9 = r.value(4).toDouble();
        if (Target == TELEMATICO && vl9 > vl8)
            m_codiciNonValidi << QStringLiteral("VL9 (modulo %1): credito compensato in F24 %2 superiore al "
                                                "credito dell'anno precedente di VL8 %3")
                                     .arg(key2)
                                     .arg(vl9, 0, 'f', 0)
                                     .arg(vl8, 0, 'f', 0);
    }
}

bool TMakeIVA::EsisteVHStampa(int Elemento) const {
    return m_vhStampa.contains(Elemento);
}

void TMakeIVA::AggiungiVK(const QString& Modulo, int Elemento) {
    const QString piva = m_vk.value(Elemento);
    if (piva.isEmpty()) return;
    QList<QVariantList> righe;
    try {
        righe = RigheDellaChiave(QStringLiteral("select part_iva, cogn_rag_s from ") +
                                     TabellaRes(ID_RES_ANAGRAFICA) + QStringLiteral(" where part_iva = ?"),
                                 piva);
    } catch (const EErroreDB&) {
        // A registry that cannot be read would leave the controlling company
        // out of the return without a word: no file rather than a file that
        // lacks part of a return.
        Fallisci({QStringLiteral("Lettura dell'anagrafica della controllante non riuscita: ") + piva,
                  QStringLiteral("Il file telematico non è stato creato.")});
    }
    // The partita IVA is the one the return holds, checked as every code the
    // file carries (format PI); the registry card, when there is one, gives
    // the name.
    if (!righe.isEmpty())
        ScrividettaglioSTR(Modulo, QStringLiteral("VK001003"), TestoCampo(righe.front().value(1)));
    Riga.clear();
    Scrividettaglio(Modulo, QStringLiteral("VK001001"), piva, QStringLiteral("PI"), false);
}

void TMakeIVA::ScriviDettaglioModulo(const QString& Modulo, int Elemento) {
    Crea_Dettaglio(EsisteVHStampa(Elemento) ? QStringLiteral("iva-2025-record-d")
                                            : QStringLiteral("iva-2025-record-d-no-vh"),
                   TabellaRes(ID_RES_INTERCALARE), Modulo, Elemento);
    // Quadro VB is no longer in the model: its stored operators never reach
    // the file.
    AggiungiVK(Modulo, Elemento);
}

void TMakeIVA::ScriviDettaglioDichiarazione(const std::vector<int>& Moduli) {
    RaccogliDettaglioDichiarazione(Moduli);
    ScriviDettaglioRaccolto();
}

void TMakeIVA::RaccogliDettaglioDichiarazione(const std::vector<int>& Moduli) {
    // One work file for the whole return, each table read once: the items
    // are sorted by module and code before they are packed, so every module
    // fills its own records whatever order they were gathered in.
    PuliscoFileTemporaneo();
    LeggiColonneModuli();
    if (!m_codiciNonValidi.isEmpty()) return;
    for (size_t i = 0; i < Moduli.size(); ++i)
        ScriviDettaglioModulo(QString::number(i + 1), Moduli[i]);
    if (!Moduli.empty()) {
        Crea_Dettaglio(QStringLiteral("iva-2025-record-d-VD"), TabellaRes(ID_RES_VD), QStringLiteral("1"), 0);
        if (!E_Unico)
            Crea_Dettaglio(QStringLiteral("iva-2025-VX"), TabellaRes(ID_RES_VX), QStringLiteral("1"), 0);
    }
    // The elements of the group prospectus travel as modules 1 to 3.
    const QString prospetto = TabellaRes(ID_RES_PROSPETTO);
    for (int e = 1; e <= ELEMENTI_PROSPETTO; ++e)
        Crea_Dettaglio(QStringLiteral("iva-2025-record-d-VS"), prospetto, QString::number(e), e);
    OrdinaFileTemporaneo();
}

void TMakeIVA::ScriviDettaglioRaccolto() {
    Tipo_Record = QStringLiteral("D");
    ScrivoGenerico();
}

void TMakeIVA::OrdinaFileTemporaneo() {
    const QList<QByteArray> righe = RigheLavoro().split('\n');
    struct TVoce {
        int Modulo;
        QByteArray Codice;
        QByteArray Riga;
    };
    std::vector<TVoce> voci;
    voci.reserve(static_cast<size_t>(righe.size()));
    for (QByteArray r : righe) {
        if (r.endsWith('\r')) r.chop(1);
        if (r.isEmpty()) continue;
        const qsizetype p = r.indexOf('|');
        voci.push_back({p < 0 ? 0 : r.left(p).toInt(), p < 0 ? QByteArray() : r.mid(p + 1, 8), r});
    }
    std::stable_sort(voci.begin(), voci.end(), [](const TVoce& a, const TVoce& b) {
        return a.Modulo != b.Modulo ? a.Modulo < b.Modulo : a.Codice < b.Codice;
    });
    QByteArray testo;
    for (const TVoce& v : voci)
        testo += v.Riga + "\r\n";
    RiscriviLavoro(testo);
}
