#include "vat/telematico/MakeIVA.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBSql.h"
#include "filing/LibTracciatoRecordB.h"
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

void TMakeIVA::PreparaLettura() {
    QStringList tabelle;
    for (const int id : {ID_RES_ANAGRAFICA, ID_RES_ANAGRAFICA_ALTRO, ID_RES_FRONTESPIZIO, ID_RES_INTERCALARE,
                         ID_RES_VD, ID_RES_VX, ID_RES_PROSPETTO}) {
        const QString t = GetNomeTabellaRes(id, 0);
        if (!t.isEmpty()) tabelle << t;
    }
    QSet<QString> trovate;
    // Record A, written next, takes the intermediary's row from the same exchange.
    if (!DescriviTabelle(tabelle, &trovate, true)) return;
    // The catalogue just read answers what LeggiScheda would ask it.
    const QString altra = GetNomeTabellaRes(ID_RES_ANAGRAFICA_ALTRO, 0);
    if (m_altriDati < 0) m_altriDati = !altra.isEmpty() && trovate.contains(altra) ? 1 : 0;
    // The signatory's card (ScriviFirmatario), by the code each front page
    // names: in an office most companies have a signatory of their own.
    const QString fronte = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
    if (!trovate.contains(fronte)) return;
    for (const int id : {ID_RES_ANAGRAFICA, ID_RES_ANAGRAFICA_ALTRO}) {
        const QString t = GetNomeTabellaRes(id, 0);
        if (!t.isEmpty() && trovate.contains(t))
            ChiaviNominate(t, fronte, QLatin1String(TracciatoB::CodiceFirmatario.Nome));
    }
}

bool TMakeIVA::LeggiScheda(const QString& codice, TAUdati& dati, QVariantList* letta) {
    if (codice.isEmpty()) return false;
    try {
        const QString tabella = TabellaRes(ID_RES_ANAGRAFICA);
        QVariantList scheda;
        if (!RigaDellaChiave(tabella, codice, scheda)) return false;
        if (letta) *letta = scheda;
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
    m_rigaSchedaCodice.clear();
    m_rigaFrontespizioChiave.clear();
    if (!LeggiScheda(cf, m_scheda, &m_rigaScheda)) {
        // A read the user gave up on a silent server found nothing missing.
        Motivo = UniDB && UniDB->RinunciaPerSilenzio()
                     ? QStringLiteral("il server non risponde: la dichiarazione non è stata letta")
                     : QStringLiteral("manca la scheda in Anagrafica Unica");
        return false;
    }
    m_schedaCodice = cf;
    m_rigaSchedaCodice = cf;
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
    m_rigaFrontespizio = m_frontespizio;
    m_rigaFrontespizioChiave = m_frontespizioChiave;
    return true;
}

bool TMakeIVA::ColonnaSchedaLetta(const QString& codice, const QString& colonna, QString& valore) const {
    valore.clear();
    if (codice.isEmpty() || codice != m_rigaSchedaCodice) return false;
    const int i = PosizioneColonna(TabellaRes(ID_RES_ANAGRAFICA), colonna);
    if (i < 0 || i >= m_rigaScheda.size()) return false;
    valore = TestoDataSet(m_rigaScheda.at(i));
    return true;
}

bool TMakeIVA::ColonnaFrontespizioLetta(const QString& chiave, const QString& colonna,
                                        QString& valore) const {
    valore.clear();
    if (chiave.isEmpty() || chiave != m_rigaFrontespizioChiave) return false;
    const int i = PosizioneColonna(TabellaRes(ID_RES_FRONTESPIZIO), colonna);
    if (i < 0 || i >= m_rigaFrontespizio.size()) return false;
    valore = m_rigaFrontespizio.at(i).toString();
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
    ScrivoCampoB(TracciatoB::CodiceFiscale, cf);
    ScrivoCampoB(TracciatoB::Modulo, QStringLiteral("1"));
    ScrivoCampoB(TracciatoB::SpazioUtente, QStringLiteral("1"));
    ScrivoCampoB(TracciatoB::Versione, VersioneTelematico());
    ScrivoCampoB(TracciatoB::Produttore, PrgConf.Copyright.CodFiscProduttore);
    ScrivoCampoB(TracciatoB::Forzatura, Forzatura);
    ScrivoCampoB(TracciatoB::Casella540, QString());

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

QString TMakeIVA::ColonnaFrontespizio(const QVariantList& ds, const char* colonna) const {
    const int i = PosizioneColonna(TabellaRes(ID_RES_FRONTESPIZIO), QLatin1String(colonna));
    return i < 0 ? QString() : ValoreN(ds, i + 1);
}

void TMakeIVA::ScriviFrontespizio(const QVariantList& ds) {
    // The signatory's look-up below replaces the card: read the taxpayer's
    // fields while they are there.
    const TAUdati a = AUdati;
    if (!a.Nome.trimmed().isEmpty()) {
        ScrivoCampoB(TracciatoB::Cognome, a.Cognome_denominazione);
        ScrivoCampoB(TracciatoB::Nome, a.Nome);
        ScrivoCampoB(TracciatoB::ComuneNascita, a.Luogonascita);
        ScrivoCampoB(TracciatoB::ProvinciaNascita, a.Prov_nascita);
        ScrivoCampoB(TracciatoB::DataNascita, a.Datanascita);
        ScrivoCampoB(TracciatoB::Sesso, a.Sesso);
        ScrivoCampoB(TracciatoB::NaturaGiuridica, QStringLiteral("0"));
    } else {
        ScrivoCampoB(TracciatoB::Denominazione, a.Cognome_denominazione);
        ScrivoCampoB(TracciatoB::DataNascita, QStringLiteral("0"));
        ScrivoCampoB(TracciatoB::NaturaGiuridica, a.Cod_natura_giuridica);
    }
    ScrivoCampoB(TracciatoB::PartitaIva, a.Part_iva);
    ScrivoCampoB(TracciatoB::Email, a.Email);
    ScrivoCampoB(TracciatoB::Telefono, TrasformoTel(a.Telefono));
    ScrivoCampoB(TracciatoB::Fax, TrasformoTel(a.Fax));
    ScrivoCampoB(TracciatoB::StatoEstero, QString());
    // The front page's own columns, read by name.
    for (const TCampoRecordB& c : TracciatoB::Frontespizio)
        ScrivoCampoB(c, ColonnaFrontespizio(ds, c.Nome));
}

void TMakeIVA::ScriviFirmatario(const QVariantList& ds) {
    // Code, role, date of the role and the declaring company are the front
    // page's own (written with it) whether or not the signatory has a
    // registry card. The card, where there is one, adds name and birth data.
    const QString codice = ColonnaFrontespizio(ds, TracciatoB::CodiceFirmatario.Nome).toUpper();
    const QString carica = ColonnaFrontespizio(ds, TracciatoB::CaricaFirmatario.Nome);
    TAUdati firmatario;
    if (LeggiScheda(codice, firmatario)) {
        // The card stays loaded as the registry look-up leaves it.
        AUdati = firmatario;
        ScrivoCampoB(TracciatoB::CognomeFirmatario, AUdati.Cognome_denominazione);
        ScrivoCampoB(TracciatoB::NomeFirmatario, AUdati.Nome);
        ScrivoCampoB(TracciatoB::SessoFirmatario, AUdati.Sesso);
        ScrivoCampoB(TracciatoB::DataNascitaFirmatario, AUdati.Datanascita);
        ScrivoCampoB(TracciatoB::ComuneNascitaFirmatario, AUdati.Luogonascita);
        ScrivoCampoB(TracciatoB::ProvinciaNascitaFirmatario, AUdati.Prov_nascita);
    } else {
        ScrivoCampoB(TracciatoB::DataNascitaFirmatario, QString());
    }
    ScrivoCampoB(TracciatoB::StatoEsteroFirmatario, QString());
    ScrivoCampoB(TracciatoB::NumeroAlboCaf, QString());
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
    // The head of record B.
    ScrivoCampoB(TracciatoB::CodiceFiscale, PrgConf.CurrDich.CodFiscReale);
    ScrivoCampoB(TracciatoB::Modulo, N_Quadro);
    ScrivoCampoB(TracciatoB::SpazioUtente, QStringLiteral("???"));
    ScrivoCampoB(TracciatoB::Versione, VersioneTelematico());
    ScrivoCampoB(TracciatoB::Produttore, PrgConf.Copyright.CodFiscProduttore);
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
