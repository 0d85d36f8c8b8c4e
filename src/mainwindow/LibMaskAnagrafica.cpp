#include "mainwindow/LibMaskAnagrafica.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBSql.h"
#include "database/LibDBTabelle.h"
#include "database/LibTraceLog.h"
#include "database/LibTrasco.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "mainwindow/LibMainFormServizi.h"
#include "mainwindow/LibViewAnagrafica.h"
#include "masks/LibMaskEditButton.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskObj.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibComuni.h"
#include "taxpayers/LibCreaCodFisc.h"
#include "taxpayers/LibTabelleGenerali.h"
#include "widgets/LibDBGridForm.h"
#include "widgets/LibElenchi.h"

#include <QDate>
#include <QLabel>
#include <QPointer>

#include <optional>

namespace {

const QString kVersioneAnagrafica = QStringLiteral("13.11.5");
const QString kVersioneAltro = QStringLiteral("13.11.4");
const QString kTabellaPaesi = QStringLiteral("tbgen_paesi");
const QString kAtecoVecchi = QStringLiteral("tbgen_2007_atecofin");
const QString kAtecoNuovi = QStringLiteral("tbgen_ateco2025");
const QString kAddizionaliAcconto = QStringLiteral("tbgen_2014_addizionali2014");
const QString kAddizionaliSaldo = QStringLiteral("tbgen_2014_addizionali2013");
// The framework's list image, and the Windows key codes of the buttons.
// The value of the field the user entered last, as it was on entering: what
// a refused value goes back to, and what an emptied field held.
QString ValoreEntrato;

constexpr int kImmagineElenco = 75;
constexpr int kTastoF4 = 115;
constexpr int kTastoF5 = 116;
constexpr int kTastoF8 = 119;

// The labels the callbacks put on the mask that is open; the mask owns them,
// so a closed mask leaves them null.
QPointer<QLabel> LabelZonaPostale1;
QPointer<QLabel> LabelZonaPostale2;
QPointer<QLabel> LabelNominativo;
QPointer<QLabel> LabelAteco;

// What ProponiDatiNuovaAnagrafica left for the next new card.
TInfoCodiceFiscale DatiNuovaAnagrafica;

QString Campo(int idMask) {
    return GetMaskObjAsString(idMask, 0).trimmed();
}

void Scrivi(int idMask, const QString& valore) {
    SetMaskObjAsString(idMask, valore, 0);
}

void ScriviLabel(QLabel* label, const QString& testo) {
    if (!label) return;
    label->setText(testo);
    label->adjustSize();
    // Shown at once, not at the next paint of the page.
    label->repaint();
}

// A person has a name; a company has none.
bool IsPersona() {
    return !Campo(ID_AU_NOME).isEmpty();
}

// The key of the card being edited: the selection box of the masks that move
// among keys (0, 500), the current taxpayer's code for 99 and 98.
QString CodiceScheda() {
    if (!CurrMaskForm) return QString();
    if (CurrMaskForm->TipoQuadro() == tqFuoriSQ) return Campo(ID_MASK_SELEZIONE).toUpper();
    return GetCodFiscDaKey1(CurrMaskForm->CurrKey1).trimmed().toUpper();
}

// The comuni row of a cadastral code: the period valid today first, else any.
bool LeggiComune(const QString& codice, const TArrayOfString& colonne, QVariantList& valori) {
    if (codice.isEmpty() || !EsisteUniDB()) return false;
    const QString select =
        SQLSelect(colonne) + SQLFrom(NomeTabellaComuni) + QStringLiteral(" where key1 = ?");
    QList<QVariantList> righe =
        SelezionaRighe(select + QStringLiteral(" and (datafineval is null or datafineval >= ?)"),
                       {codice, QDate::currentDate()});
    if (righe.isEmpty())
        righe = SelezionaRighe(select + QStringLiteral(" order by datafineval desc"), {codice});
    if (righe.isEmpty()) return false;
    valori = righe.front();
    return size_t(valori.size()) == colonne.size();
}

void ListaTipiIndirizzo(int idMask) {
    ClearItemsComboBoxMaskObj(idMask, 0);
    for (const char* t : {"VIA",     "VIALE",    "CORSO",      "VICOLO", "PIAZZA", "PIAZZALE", "LARGO",
                          "STRADA",  "TRAVERSA", "CIRCONVAL.", "SALITA", "RAMPA",  "GALLERIA", "CLIVO",
                          "RIVIERA", "RIO",      "LUNGOMARE",  "MOLO",   "PONTE",  "CALATA",   "PASSAGGIO"})
        AddItemComboBoxMaskObj(idMask, QString::fromLatin1(t), QString(), 0);
}

// The postal-zone label of an address, its municipality and province from
// the code (the period valid today), and the postcode filled from the
// municipality when the user left it empty: a postcode typed stays.
void UscitaCodiceComune(int idCodCom, QLabel* label, int idCapPersona, int idCapSocieta,
                        const QString& codicePrima) {
    const QString codice = Campo(idCodCom).toUpper();
    const int idCap = IsPersona() ? idCapPersona : idCapSocieta;
    if (codice.isEmpty()) {
        // The municipality and province the code filled in go with it; a
        // field left empty as it was keeps what was typed by hand.
        if (codicePrima.isEmpty()) return;
        ScriviLabel(label, QString());
        Scrivi(idCap + 1, QString());
        Scrivi(idCap + 2, QString());
        return;
    }
    ScriviLabel(label, Get_Zona_Postale(codice) ? TestoComuneMultiCap : QString());
    QVariantList valori;
    if (!LeggiComune(codice, {QStringLiteral("comune"), QStringLiteral("prov"), QStringLiteral("cap")},
                     valori))
        return;
    Scrivi(idCap + 1, valori[0].toString().trimmed());
    Scrivi(idCap + 2, valori[1].toString().trimmed());
    const QString cap = valori[2].toString().trimmed();
    if (Campo(idCap).isEmpty() && !cap.isEmpty()) Scrivi(idCap, cap);
}

// An address is composed from its kind of street, street and house number
// once all three are there.
bool IndirizzoComposto(int idIndirizzo) {
    const bool primo = idIndirizzo == 115 || idIndirizzo == 125;
    return !Campo(primo ? 217 : 221).isEmpty() && !Campo(primo ? 218 : 222).isEmpty() &&
           !Campo(primo ? 219 : 223).isEmpty();
}

// Birth data, residence and place of activity belong to a person, legal seat
// and tax domicile to a company: the other kind's fields take no value. An
// address composed from its parts is written by the composition only, which
// would replace whatever were typed there.
bool CampoNonModificabile(int idMask, bool persona) {
    const bool diPersona = (idMask >= 104 && idMask <= 107) || (idMask >= 112 && idMask <= 115) ||
                           (idMask >= 118 && idMask <= 121);
    const bool diSocieta = idMask >= 122 && idMask <= 129;
    if ((diPersona && !persona) || (diSocieta && persona)) return true;
    if (idMask == 115 || idMask == 121 || idMask == 125 || idMask == 129) return IndirizzoComposto(idMask);
    return false;
}

// The fields that take no value look read-only before the user reaches them,
// not only once entered: a white field is one the user expects to type in.
void AggiornaCampiModificabili() {
    if (!CurrMaskForm || CurrMaskForm->QuadroSolaConsultazione()) return;
    const bool persona = IsPersona();
    for (int id = 104; id <= 129; ++id) {
        if ((id > 107 && id < 112) || id == 116 || id == 117) continue;
        if (TMaskObj* campo = GetMaskObj(id, 0)) campo->SetReadOnly(CampoNonModificabile(id, persona));
    }
}

// A field entered: its list made, or 1 when it takes no value.
int32_t RegolaIngresso(int32_t idMask, bool persona) {
    ValoreEntrato = Campo(idMask);
    switch (idMask) {
    case ID_AU_PARTITA_IVA:
        ControllaCodiceFiscale(CodiceScheda(), QString(), QString(), false);
        return 0;
    case 104:
    case 105:
    case 106:
    case 107:
    case 112:
    case 113:
    case 114:
    case 115:
    case 118:
    case 119:
    case 120:
    case 121:
    case 122:
    case 123:
    case 124:
    case 125:
    case 126:
    case 127:
    case 128:
    case 129:
        return CampoNonModificabile(idMask, persona) ? 1 : 0;
    case 132:
        ClearItemsComboBoxMaskObj(132, 0);
        AddItemComboBoxMaskObj(132, QStringLiteral("RE"),
                               QStringLiteral("Lavoro autonomo (arti e professioni)"), 0);
        AddItemComboBoxMaskObj(132, QStringLiteral("RF"), QStringLiteral("Impresa in contabilità ordinaria"),
                               0);
        AddItemComboBoxMaskObj(132, QStringLiteral("RG"),
                               QStringLiteral("Impresa in contabilità semplificata"), 0);
        AddItemComboBoxMaskObj(
            132, QStringLiteral("LM"),
            QStringLiteral("reddito dei soggetti con regime dell'imprenditoria giovanile e "
                           "lavoratori in mobilità"),
            0);
        return 0;
    case 133:
    case 136:
        return 1;
    case 139:
        ClearItemsComboBoxMaskObj(139, 0);
        AddItemComboBoxMaskObj(139, QStringLiteral("M"), QStringLiteral("Mensile"), 0);
        AddItemComboBoxMaskObj(139, QStringLiteral("T"), QStringLiteral("Trimestrale per opzione"), 0);
        AddItemComboBoxMaskObj(139, QStringLiteral("A"), QStringLiteral("Trimestrale art. 73 c.1 e 74 c.4"),
                               0);
        AddItemComboBoxMaskObj(139, QStringLiteral("R"),
                               QStringLiteral("Regime agevolato art.13,14 legge 23/12/2000 n.388"), 0);
        return 0;
    case 140:
        DisplayInfoMask(true, TestoContabilitaSeparate);
        return 0;
    case ID_AU_DESCR_STATO_ESTERO:
        if (Campo(ID_AU_STATO_ESTERO).isEmpty()) Scrivi(ID_AU_DESCR_STATO_ESTERO, QString());
        return 1;
    case 153:
    case 154:
    case 155:
        if (!Campo(ID_AU_STATO_ESTERO).isEmpty()) return 0;
        Scrivi(idMask, QString());
        return 1;
    case 217:
    case 221:
        ListaTipiIndirizzo(idMask);
        return 0;
    case ID_AU_ALIQUOTA_SALDO:
    case ID_AU_ALIQUOTA_ACCONTO:
        DisplayInfoMask(
            true, QStringList{QStringLiteral("Per modificare la percentuale andare nell'apposito menù:"),
                              QStringLiteral("<Archivi> "), QStringLiteral("<Tabelle generali> "),
                              QStringLiteral("<Addizionali> ")});
        return 1;
    default:
        return 0;
    }
}

// A field left: what it fills in or checks.
void RegolaUscita(int32_t idMask, bool persona) {
    switch (idMask) {
    case ID_AU_PARTITA_IVA:
        ControllaPartitaIva(Campo(ID_AU_PARTITA_IVA), false);
        break;
    case ID_AU_COGNOME:
        CompilaPartitaIvaDaCodice(CodiceScheda(), ID_AU_PARTITA_IVA);
        break;
    case ID_AU_NOME: {
        const QString codice = CodiceScheda();
        // The birth data come from a code that checked out: one that did
        // not has already been told, and would only be told again.
        if (!ControllaCodiceFiscale(codice, Campo(ID_AU_COGNOME), Campo(ID_AU_NOME), false)) break;
        if (codice.size() != 16 || codice.startsWith(u'#')) break;
        // The card's own key: the current taxpayer's card has none in its selection box.
        CompilaDatiNascitaDaCodice(codice, ID_AU_COGNOME, ID_AU_NOME, ID_AU_DATA_NASCITA, ID_AU_SESSO,
                                   ID_AU_COMUNE_NASCITA, ID_AU_PROV_NASCITA);
        break;
    }
    case ID_AU_DATA_NASCITA:
    case ID_AU_SESSO: {
        const QString codice = CodiceScheda();
        if (codice.isEmpty() || codice.startsWith(u'#') || !persona) break;
        // Only its messages: the typed data stay as they are.
        QString data = Campo(ID_AU_DATA_NASCITA);
        QString sesso = Campo(ID_AU_SESSO);
        QString catastale;
        EstraiDatiCodiceFiscale(codice, Campo(ID_AU_COGNOME), Campo(ID_AU_NOME), data, sesso, catastale);
        break;
    }
    case ID_AU_CODCOM_1:
        UscitaCodiceComune(ID_AU_CODCOM_1, LabelZonaPostale1, 112, 122, ValoreEntrato);
        break;
    case ID_AU_CODCOM_2:
        UscitaCodiceComune(ID_AU_CODCOM_2, LabelZonaPostale2, 118, 126, ValoreEntrato);
        break;
    case ID_AU_ATECO: {
        const TControlloAteco esito = ControllaCodiceAteco(Campo(ID_AU_ATECO));
        if (esito.Accettato) {
            if (esito.Codice != Campo(ID_AU_ATECO)) Scrivi(ID_AU_ATECO, esito.Codice);
            ScriviLabel(LabelAteco, esito.Descrizione);
            break;
        }
        ViewMessaggio(esito.Messaggio, PrgConf.AppInfo.Titolo, tmErrore);
        // The code typed is refused: the one there before stays.
        Scrivi(ID_AU_ATECO, ValoreEntrato);
        ScriviLabel(LabelAteco, DescrizioneCodiceAteco(ValoreEntrato));
        SetFocusMaskObj(ID_AU_ATECO, 0);
        break;
    }
    case 112:
    case 118:
    case 122:
    case 126: {
        // The postcode, its municipality and province follow one another;
        // 112 and 122 belong to the first address, 118 and 126 to the second.
        const int codCom = idMask == 112 || idMask == 122 ? ID_AU_CODCOM_1 : ID_AU_CODCOM_2;
        ControllaCap(idMask, idMask + 1, idMask + 2, Get_Zona_Postale(Campo(codCom)));
        break;
    }
    case ID_AU_STATO_ESTERO: {
        const QString stato = Campo(ID_AU_STATO_ESTERO);
        if (stato.isEmpty()) break;
        QVariantList valori(1);
        // A code missing from the table is told by the reading itself.
        if (GetValoreCampi(kTabellaPaesi, QStringLiteral("key1"), stato, {QStringLiteral("descr")}, valori,
                           true) &&
            !valori.isEmpty())
            Scrivi(ID_AU_DESCR_STATO_ESTERO, valori.front().toString().trimmed());
        break;
    }
    case ID_AU_COMUNE_SALDO:
    case ID_AU_COMUNE_ACCONTO:
    case ID_AU_COMUNE_FUSIONE:
        AggiornaAliquoteAddizionali();
        break;
    default:
        break;
    }
}

// The button beside a field: the list to choose its value from.
void RegolaPulsante(int32_t idMask, int32_t lParam, bool persona) {
    switch (idMask) {
    case 112:
    case 118:
    case 122:
    case 126:
        // The list writes its choice into the field: not into one that
        // does not apply to this kind of taxpayer.
        if (CampoNonModificabile(idMask, persona)) break;
        VediTabella(NomeTabellaComuni, QStringLiteral("Elenco"), idMask, QStringLiteral("cap"), 0);
        break;
    case ID_AU_ATECO: {
        QString codice;
        QString descrizione;
        if (SelezionaCodiceAteco(lParam == 0 ? kAtecoVecchi : kAtecoNuovi, codice, descrizione)) {
            Scrivi(ID_AU_ATECO, codice);
            ScriviLabel(LabelAteco, descrizione);
        }
        break;
    }
    case ID_AU_STATO_ESTERO:
        VediTabella(kTabellaPaesi, QStringLiteral("Elenco"), ID_AU_STATO_ESTERO, 1, ID_AU_DESCR_STATO_ESTERO);
        break;
    default:
        break;
    }
}

// The rules both callbacks share. Answers the message's result.
int32_t RegoleCampo(uint32_t msg, int32_t idMask, int32_t lParam) {
    const bool persona = IsPersona();
    if (msg == MSG_ON_ENTER) return RegolaIngresso(idMask, persona);
    if (msg == MSG_ON_EXIT) RegolaUscita(idMask, persona);
    if (msg == MSG_ON_CLICK_EDIT_BUTTON) RegolaPulsante(idMask, lParam, persona);
    return 0;
}

// Message 92 of the card of table 0: the addresses from their parts, and the
// fields of the other kind of taxpayer emptied.
void ComponiIndirizzi() {
    const bool persona = IsPersona();
    const auto componi = [persona](int tipo, int via, int civico, int idPersona, int idSocieta) {
        const QString t = Campo(tipo);
        const QString v = Campo(via);
        const QString c = Campo(civico);
        if (t.isEmpty() || v.isEmpty() || c.isEmpty()) return;
        Scrivi(idPersona, QString());
        Scrivi(idSocieta, QString());
        Scrivi(persona ? idPersona : idSocieta, t + u' ' + v + u' ' + c);
    };
    componi(217, 218, 219, 115, 125);
    componi(221, 222, 223, 121, 129);
    if (persona) {
        ClearMaskObjs(122, 129, 0);
    } else {
        ClearMaskObjs(104, 107, 0);
        ClearMaskObjs(112, 115, 0);
    }
}

void AggiornaLabelZonePostali() {
    ScriviLabel(LabelZonaPostale1, Get_Zona_Postale(Campo(ID_AU_CODCOM_1)) ? TestoComuneMultiCap : QString());
    ScriviLabel(LabelZonaPostale2, Get_Zona_Postale(Campo(ID_AU_CODCOM_2)) ? TestoComuneMultiCap : QString());
}

// Message 72 of "Altri dati": the municipalities of the surcharge against the
// region. Only a municipality whose region is known is compared; the save goes
// on in every case.
void ControllaRegione() {
    const QString regione = Campo(ID_AU_REGIONE);
    QVariantList valori;
    const QString saldo = Campo(ID_AU_COMUNE_SALDO).toUpper();
    if (!saldo.isEmpty() && LeggiComune(saldo, {QStringLiteral("cocre")}, valori)) {
        const QString cocre = valori.front().toString().trimmed();
        if (!cocre.isEmpty() && cocre.compare(regione, Qt::CaseInsensitive) != 0 &&
            ViewQueryMessaggioRighe({QStringLiteral("Il comune al 01/01/2024 non fa parte della regione "
                                                    "selezionata\n\rAggiorno il codice regione ?")},
                                    QString(), tmConferma, {tbSi, tbNo}, tbSi) == mrYes)
            Scrivi(ID_AU_REGIONE, cocre);
    }
    const QString acconto = Campo(ID_AU_COMUNE_ACCONTO).toUpper();
    const QString regioneOra = Campo(ID_AU_REGIONE);
    if (!acconto.isEmpty() && !regioneOra.isEmpty() &&
        LeggiComune(acconto, {QStringLiteral("cocre")}, valori)) {
        const QString cocre = valori.front().toString().trimmed();
        if (!cocre.isEmpty() && cocre.compare(regioneOra, Qt::CaseInsensitive) != 0)
            ViewMessaggio({QStringLiteral("Il comune al 01/01/2025 non fa parte della regione selezionata")},
                          QString(), tmInformazione);
    }
}

// Message 96 of "Altri dati": the keys of table 500 with the names of their
// registry cards (empty names for a key without a card).
int32_t ElencoAltriDati() {
    const QString anagrafica = GetNomeTabellaRes(0, 0);
    const QString altro = GetNomeTabellaRes(500, 0);
    if (anagrafica.isEmpty() || altro.isEmpty()) return 1;
    QStringList colonne{QStringLiteral("B.key1 as key1"), QStringLiteral("A.cogn_rag_s as cogn_rag_s"),
                        QStringLiteral("A.nome as nome")};
    // Every other column of table 500 once: the key is already the first.
    for (int i = 1;; ++i) {
        const QString nome = GetResInfoData(500, i).Section;
        if (nome.isEmpty()) break;
        if (nome.compare(QStringLiteral("key1"), Qt::CaseInsensitive) != 0)
            colonne << QStringLiteral("B.") + nome;
    }
    const QString sql = QStringLiteral("select ") + colonne.join(QStringLiteral(", ")) +
                        QStringLiteral(" from ") + altro + QStringLiteral(" B left join ") + anagrafica +
                        QStringLiteral(" A on A.key1 = B.key1 order by B.key1");
    QVariant scelto;
    if (ViewDBGridFormBySQL(
            sql, {}, {QStringLiteral("Codice fiscale"), QStringLiteral("Cognome"), QStringLiteral(" Nome")},
            QStringLiteral("Elenco"), QStringLiteral("key1"), Campo(ID_MASK_SELEZIONE), 500,
            QStringLiteral("key1"), scelto, QString(), QString(), false) &&
        !scelto.isNull())
        PrgConf.CustomKey.Value = scelto.toString().trimmed();
    return 1;
}

// Message 92 of "Altri dati": the name of the registry card of the key, read
// quietly (a key without a card is no news at every recalculation).
void AggiornaNominativo() {
    QString testo;
    const QString codice = GetCodFiscDaKey1(CodiceScheda());
    const QString anagrafica = GetNomeTabellaRes(0, 0);
    QVariantList valori(2);
    if (!codice.isEmpty() && !anagrafica.isEmpty() &&
        GetValoreCampi(anagrafica, QStringLiteral("key1"), codice,
                       {QStringLiteral("cogn_rag_s"), QStringLiteral("nome")}, valori, false) &&
        valori.size() == 2)
        testo = (valori[0].toString().trimmed() + u' ' + valori[1].toString().trimmed()).trimmed();
    ScriviLabel(LabelNominativo, testo);
}

// A new card on the code of the data left for it starts with them; the
// card counts as changed, so that closing it asks before they are dropped.
void CompilaNuovaAnagrafica() {
    const TInfoCodiceFiscale dati = DatiNuovaAnagrafica;
    if (dati.CodiceFiscale.isEmpty() || !CurrMaskForm || CurrMaskForm->EditMode() != emInserimento ||
        CodiceScheda().compare(dati.CodiceFiscale.trimmed(), Qt::CaseInsensitive) != 0)
        return;
    DatiNuovaAnagrafica = TInfoCodiceFiscale();
    Scrivi(ID_AU_COGNOME, dati.Cognome);
    Scrivi(ID_AU_NOME, dati.Nome);
    Scrivi(ID_AU_SESSO, dati.Sesso);
    Scrivi(ID_AU_DATA_NASCITA, dati.DataDiNascita);
    Scrivi(ID_AU_COMUNE_NASCITA, dati.ComuneDiNascita);
    Scrivi(ID_AU_PROV_NASCITA, dati.Provincia);
    CurrMaskForm->SetQuadroModificato(true);
}

bool Apri(int idRes, const QString& versione,
          int32_t (*callback)(uint32_t, int32_t, int32_t, THandleEventParams&), const QString& selezione) {
    return CreateMaskForm(idRes, {}, versione, THandleEventCallBack(callback), {}, 0, 0, true, false,
                          selezione, false, 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Openers

bool ApriAnagraficaUnica() {
    return Apri(0, kVersioneAnagrafica, &HandleEventAnagraficaUnica, QString());
}

bool ApriAnagraficaUnicaDichiarante() {
    return Apri(ID_RES_SCHEDA_ANAGRAFICA, kVersioneAnagrafica, &HandleEventAnagraficaUnica, QString());
}

bool ModificaAnagraficaUnica() {
    return Apri(0, kVersioneAnagrafica, &HandleEventAnagraficaUnica, PrgConf.Temp.CFModificaAU);
}

bool ApriAnagraficaAltroDichiarante() {
    return Apri(ID_RES_ALTRI_DATI_ANAGRAFICA, kVersioneAltro, &HandleEventAnagraficaAltro, QString());
}

bool ApriAnagraficaUnicaAltro() {
    return Apri(500, kVersioneAltro, &HandleEventAnagraficaAltro, QString());
}

void ProponiDatiNuovaAnagrafica(const TInfoCodiceFiscale& info) {
    DatiNuovaAnagrafica = info;
}

// ---------------------------------------------------------------------------
// Callbacks

int32_t HandleEventAnagraficaUnica(uint32_t Msg, int32_t WParam, int32_t LParam, THandleEventParams&) {
    switch (Msg) {
    case MSG_INIT_MASK_FORM: {
        const QColor verde(0, 128, 0);
        const QString asterischi = QStringLiteral("**************");
        LabelZonaPostale1 = AddLabelSezioneRiga(2, 690, 1, asterischi, 9, alSinistra, -1, verde);
        LabelZonaPostale2 = AddLabelSezioneRiga(2, 690, 2, asterischi, 9, alSinistra, -1, verde);
        if (LabelZonaPostale1) LabelZonaPostale1->setObjectName(QStringLiteral("LabelZonaPostale1"));
        if (LabelZonaPostale2) LabelZonaPostale2->setObjectName(QStringLiteral("LabelZonaPostale2"));
        for (int id : {118, 112, 122, 126, ID_AU_STATO_ESTERO})
            AddEditButtonMaskObj(id, kTastoF8, kImmagineElenco, QStringLiteral("Elenco"), 1);
        AggiornaCampiModificabili();
        return 0;
    }
    case MSG_AFTER_INIT_MASK_FORM:
        CompilaNuovaAnagrafica();
        if (CurrMaskForm && CurrMaskForm->EditMode() == emInserimento)
            CompilaPartitaIvaDaCodice(CodiceScheda(), ID_AU_PARTITA_IVA);
        // A new card that came with a name is a person's from the start.
        AggiornaCampiModificabili();
        return 0;
    case MSG_ON_ENTER:
    case MSG_ON_EXIT:
    case MSG_ON_CLICK_EDIT_BUTTON:
        return RegoleCampo(Msg, WParam, LParam);
    case MSG_ON_KEY_DOWN:
        return 0;
    case MSG_ON_EXIT_EDIT_EXTERNAL:
        ControllaCodiceFiscale(Campo(ID_MASK_SELEZIONE), QString(), QString(), false);
        return 0;
    case MSG_ON_SAVE_DB:
        // A card whose code does not match its names is not stored.
        return ControllaCodiceFiscale(CodiceScheda(), Campo(ID_AU_COGNOME), Campo(ID_AU_NOME), false) ? 0 : 2;
    case MSG_DORIPRESA:
        AggiornaLabelZonePostali();
        AggiornaCampiModificabili();
        return 0;
    case MSG_CALCOLO:
        ComponiIndirizzi();
        AggiornaCampiModificabili();
        return 0;
    default:
        return 0;
    }
}

int32_t HandleEventAnagraficaAltro(uint32_t Msg, int32_t WParam, int32_t LParam, THandleEventParams&) {
    switch (Msg) {
    case MSG_INIT_MASK_FORM: {
        const QColor blu(0, 0, 255);
        LabelNominativo = AddLabelSezioneRiga(1, 275, 3, QString(), 8, alSinistra, -1, blu);
        if (LabelNominativo) LabelNominativo->setObjectName(QStringLiteral("LabelNominativo"));
        AddEditButtonMaskObj(ID_AU_ATECO, kTastoF4, kImmagineElenco,
                             QStringLiteral("\"Vecchi\" codici ATECO"), 1);
        AddEditButtonMaskObj(ID_AU_ATECO, kTastoF5, kImmagineElenco, QStringLiteral("\"Nuovi\" codici ATECO"),
                             1);
        LabelAteco = AddLabelSezione(2, 180, 45, QString(), 9, alSinistra, -1, blu);
        if (LabelAteco) LabelAteco->setObjectName(QStringLiteral("LabelAteco"));
        SetVisibleMaskObjs(ID_AU_ALIQUOTA_SALDO, ID_AU_ALIQUOTA_SALDO, false, 1);
        SetVisibleMaskObjs(ID_AU_ALIQUOTA_ACCONTO, ID_AU_ALIQUOTA_ACCONTO, false, 1);
        SetStatoSezioni({4}, true, true, true);
        return 0;
    }
    case MSG_ON_ENTER:
    case MSG_ON_EXIT:
    case MSG_ON_CLICK_EDIT_BUTTON:
        return RegoleCampo(Msg, WParam, LParam);
    case MSG_ON_KEY_DOWN:
    case MSG_SETUP_CAMPI:
        return 0;
    case MSG_ON_SAVE_DB:
        ControllaRegione();
        return 0;
    case MSG_DORIPRESA: {
        AggiornaAliquoteAddizionali();
        ScriviLabel(LabelAteco, DescrizioneCodiceAteco(Campo(ID_AU_ATECO)));
        return 0;
    }
    case MSG_CALCOLO:
        AggiornaNominativo();
        return 0;
    case 96: // the list of the selection box
        return ElencoAltriDati();
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Look-ups

bool Get_Zona_Postale(const QString& codiceCatastale) {
    const QString codice = codiceCatastale.trimmed().toUpper();
    if (codice.isEmpty() || !EsisteUniDB()) return false;
    try {
        if (!EsisteCampo(NomeTabellaComuni, {QStringLiteral("zonepostal")})) return false;
        return !SelezionaRighe(QStringLiteral("select comune from ") + NomeTabellaComuni +
                                   QStringLiteral(" where key1 = ? and zonepostal = ?"),
                               {codice, QStringLiteral("X")})
                    .isEmpty();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("Get_Zona_Postale"), codice);
        return false;
    }
}

double GetAliquotaAddizionale(const QString& codiceCatastale, bool saldo) {
    const QString codice = codiceCatastale.trimmed().toUpper();
    if (codice.isEmpty() || !EsisteUniDB()) return 0;
    if (!TabellaGeneraleDisponibile(kAddizionaliAcconto)) return 0;
    // The rate is the fourth column of the first row.
    const auto quarta = [](const QList<QVariantList>& righe) -> std::optional<double> {
        if (righe.isEmpty() || righe.front().size() < 4) return std::nullopt;
        const QVariant& v = righe.front().at(3);
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? d : v.toString().replace(u',', u'.').toDouble();
    };
    try {
        if (!saldo) {
            // The rate published before 21/12/2024 is the one the advance uses.
            const auto r = quarta(SelezionaRighe(QStringLiteral("select * from ") + kAddizionaliAcconto +
                                                     QStringLiteral(" where key1 = ? and DATA_PUBBL < ?"),
                                                 {codice, QDate(2024, 12, 21)}));
            if (r) return *r;
        }
        if (!EsisteTabella(kAddizionaliSaldo, false)) return 0;
        return quarta(SelezionaRighe(QStringLiteral("select * from ") + kAddizionaliSaldo +
                                         QStringLiteral(" where key1 = ?"),
                                     {codice}))
            .value_or(0);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetAliquotaAddizionale"), codice);
        return 0;
    }
}

void AggiornaAliquoteAddizionali() {
    const QString saldo = Campo(ID_AU_COMUNE_SALDO);
    const QString acconto = Campo(ID_AU_COMUNE_ACCONTO);
    if (!saldo.isEmpty()) {
        SetMaskObjAsFloat(ID_AU_ALIQUOTA_SALDO, GetAliquotaAddizionale(saldo, true), 0);
        if (acconto.isEmpty())
            SetMaskObjAsFloat(ID_AU_ALIQUOTA_ACCONTO, GetAliquotaAddizionale(saldo, false), 0);
    }
    if (!acconto.isEmpty())
        SetMaskObjAsFloat(ID_AU_ALIQUOTA_ACCONTO, GetAliquotaAddizionale(acconto, false), 0);
}

void TrascoAnagraficaAltro(int idRes) {
    MostraAttesa(QString());
    try {
        if (idRes == ID_RES_ALTRI_DATI_ANAGRAFICA || idRes == 500)
            Trascofileaggiungendouncampo(QStringLiteral("au_2024_altro"), GetNomeTabellaRes(idRes, 0));
    } catch (...) {
        SegnalaEccezione(QStringLiteral("TrascoAnagraficaAltro"));
    }
    ChiudiAttesa();
}

// ---------------------------------------------------------------------------
// Registration

void RegistraMaskAnagrafica() {
    ServiziAnagrafica.GetMaskObjAsString = [](int idMask) { return GetMaskObjAsString(idMask, 0); };
    ServiziAnagrafica.SetMaskObjAsString = [](int idMask, const QString& valore) {
        SetMaskObjAsString(idMask, valore, 0);
    };
    ApriAnagraficaUnicaHook = [] { ApriAnagraficaUnica(); };
    ApriNuovaAnagraficaConCodiceHook = [](const QString& codice) {
        Apri(0, kVersioneAnagrafica, &HandleEventAnagraficaUnica, codice);
    };
    ViewAUFormByCFHook = &ViewAUFormByCF;
    AgganciMainForm.ApriMaskForm = [](int idRes, const QString& codice, bool) {
        const bool altro = idRes == ID_RES_ALTRI_DATI_ANAGRAFICA || idRes == 500;
        if (codice.isEmpty() && !altro) {
            // A new card: no code, table 0.
            ApriAnagraficaUnica();
            return;
        }
        // The cards 99 and 98 show the current taxpayer: the code asked for is
        // current while they are open.
        const TPrgConfCurrDich vecchio = PrgConf.CurrDich;
        if (!codice.isEmpty()) {
            PrgConf.CurrDich.CodFiscReale = GetCodFiscDaKey1(codice);
            PrgConf.CurrDich.CodFiscEsteso = PrgConf.CurrDich.CodFiscReale;
        }
        if (altro)
            ApriAnagraficaAltroDichiarante();
        else
            ApriAnagraficaUnicaDichiarante();
        PrgConf.CurrDich = vecchio;
    };
}
