// The mask's state, its callback road, its start and the field handlers.

#include "masks/LibMaschera.h"

#include "database/LibStatoCompilazione.h"
#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibUtils.h"
#include "masks/LibMaskInfoCampo.h"

#include <QRegularExpression>

namespace {

const QString kSi = QStringLiteral("Si");
const QString kNo = QStringLiteral("No");

QString SiNo(bool v) {
    return v ? kSi : kNo;
}

// Records the message being handled around the program's callback, so that
// an exception report names it; the outer message is restored afterwards.
class TUltimoEventoGuardia {
public:
    // The old value is saved before the body overwrites it. Guards nest when a callback sends
    // another message, and each puts back what it found.
    TUltimoEventoGuardia(uint32_t msg, int32_t w, int32_t l) : m_precedente(UltimoEvento) {
        UltimoEvento = TUltimoEvento{msg, w, l, true};
    }
    ~TUltimoEventoGuardia() { UltimoEvento = m_precedente; }
    TUltimoEventoGuardia(const TUltimoEventoGuardia&) = delete;
    TUltimoEventoGuardia& operator=(const TUltimoEventoGuardia&) = delete;

private:
    TUltimoEvento m_precedente;
};

// The input types whose allowed values can be listed: MaskObjEnter shows the values in the
// information list and TreeListInfoDblClick lets one be picked from it.
bool IsTipoLista(int tipo) {
    return tipo == TIPO_INPUT_M_F || tipo == TIPO_INPUT_S_N || tipo == TIPO_INPUT_MESI ||
           tipo == TIPO_INPUT_COMBOBOX;
}

} // namespace

// Turns a Qt key into the Windows virtual-key code that MSG_ON_KEY_DOWN carries. Function keys are
// shifted as a block, F1 to 112 and F5 to 116; digits and letters have the same codes on both
// sides. A key not listed gives 0.
int TastoVirtuale(int tastoQt) {
    if (tastoQt >= Qt::Key_F1 && tastoQt <= Qt::Key_F24) return 112 + (tastoQt - Qt::Key_F1);
    if ((tastoQt >= Qt::Key_0 && tastoQt <= Qt::Key_9) || (tastoQt >= Qt::Key_A && tastoQt <= Qt::Key_Z))
        return tastoQt;
    switch (tastoQt) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own, while Windows knows one code for both.
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

// The way back is not exact: 13 becomes Key_Return even if the keypad's Enter was pressed, 9
// becomes Key_Tab, and Shift, Ctrl and Alt (16 to 18) give 0 like any unknown code.
int TastoQtDaVirtuale(int tastoVirtuale) {
    if (tastoVirtuale >= 112 && tastoVirtuale <= 135) return Qt::Key_F1 + (tastoVirtuale - 112);
    if ((tastoVirtuale >= '0' && tastoVirtuale <= '9') || (tastoVirtuale >= 'A' && tastoVirtuale <= 'Z'))
        return tastoVirtuale;
    static const std::pair<int, int> kTasti[] = {
        {8, Qt::Key_Backspace}, {9, Qt::Key_Tab},     {13, Qt::Key_Return},   {27, Qt::Key_Escape},
        {32, Qt::Key_Space},    {33, Qt::Key_PageUp}, {34, Qt::Key_PageDown}, {35, Qt::Key_End},
        {36, Qt::Key_Home},     {37, Qt::Key_Left},   {38, Qt::Key_Up},       {39, Qt::Key_Right},
        {40, Qt::Key_Down},     {45, Qt::Key_Insert}, {46, Qt::Key_Delete}};
    for (const auto& [vk, qt] : kTasti)
        if (vk == tastoVirtuale) return qt;
    return 0;
}

// Does not own the mask; the destructor of the mask it points to clears it, so it does not outlive
// its object.
TMaschera* CurrMaskForm = nullptr;
// Optional, so it must be tested before it is called. MaskObjEditButtonClick passes false for
// mostraModifica when the code is the CurrKey1 of its own mask.
std::function<void(const QString& codice, bool mostraModifica)> ViewAUFormByCFHook;

TMaschera::TMaschera() {
    // Everything starts visible and enabled except Esci, which ImpostaBottoni shows for a quadro
    // open for reading only; -1 stands for no image.
    m_visibili.fill(true);
    m_visibili[bmfEsci] = false;
    m_abilitati.fill(true);
    m_immagini.fill(-1);
}

TMaschera::~TMaschera() {
    // A code shown stays locked exactly while its mask exists.
    RilasciaCodice();
    if (CurrMaskForm == this) CurrMaskForm = nullptr;
}

void TMaschera::LeggiDefinizione(int idRes, std::vector<TResInfoData>& colonne, QString& testoMsk,
                                 QString& nomeMsk, QString& testoHfc) {
    TResInfo* res = GetResInfo(idRes, 2);
    colonne.clear();
    for (int i = 1; i < res->SectionCount(); ++i)
        colonne.push_back(GetResInfoData(idRes, i));
    testoMsk.clear();
    testoHfc.clear();
    nomeMsk = res->GetFileMSK();
    // The two texts were cleared above, so a missing source or file gives an empty text and not
    // that of an earlier call.
    auto sorgente = GetSorgenteFileDefinizioni();
    if (!sorgente) return;
    QByteArray bytes;
    if (!nomeMsk.isEmpty() && sorgente->LeggiFile(nomeMsk, bytes)) testoMsk = Cp1252::AnsiToString(bytes);
    // The .hfc file has the resource file's name with its last extension replaced: ABC.RES leads
    // to ABC.hfc. A dot in first place is not taken for an extension.
    QString nomeHfc = res->NomeFileRes();
    const qsizetype punto = nomeHfc.lastIndexOf(u'.');
    if (punto > 0) nomeHfc.truncate(punto);
    if (sorgente->LeggiFile(nomeHfc + QStringLiteral(".hfc"), bytes)) testoHfc = Cp1252::AnsiToString(bytes);
}

void TMaschera::CostruisciModello(int idRes) {
    std::vector<TResInfoData> colonne;
    QString testoMsk, nomeMsk, testoHfc;
    LeggiDefinizione(idRes, colonne, testoMsk, nomeMsk, testoHfc);
    CostruisciModello(colonne, testoMsk, nomeMsk);
    Caption = ReadStringRes(idRes, QStringLiteral("globale"), QStringLiteral("Titolo"), QString());
}

void TMaschera::CostruisciModello(const std::vector<TResInfoData>& colonne, const QString& testoMsk,
                                  const QString& nomeMsk) {
    // Built aside and handed over at the end, so that an exception on the way leaves the present
    // model in place.
    auto modello = std::make_unique<TModelloMaschera>();
    TMaskLayout layout;
    SetMaskMemIniFile(layout, testoMsk);
    CostruisciModelloMaschera(*modello, colonne, layout, nomeMsk);
    ApplicaSezioniVisualizzazione(*modello, layout);
    // The fields that the window would place get their control state; the
    // others behave as fields without input, as they do in the window.
    for (const TPaginaMaschera& p : modello->Pagine)
        for (const TPosizioneCampo& c : p.Campi)
            c.Campo->CreateControl();
    // TIPO_INPUT_NONE is what SetQuadroSolaConsultazione, MaskObjExit and MaskObjEditButtonClick
    // test to leave a field alone.
    for (const auto& campo : modello->Campi)
        if (!campo->HaControllo()) campo->TipoInput = TIPO_INPUT_NONE;
    // This lets go of the model built before, so pointers to its fields must not be kept across
    // the call.
    m_modelloProprio = std::move(modello);
    m_modello = m_modelloProprio.get();
}

TMaskObjList& TMaschera::MaskObjList() const {
    // An empty list shared by the masks without a model, so that callers can loop without a test;
    // nothing may be added to it.
    static TMaskObjList vuota;
    return m_modello ? m_modello->Campi : vuota;
}

// ---------------------------------------------------------------------------
// Callback road

std::optional<int32_t> TMaschera::RisultatoDiArresto(uint32_t Msg) {
    // Used when the program's callback has thrown: the answer that makes the sender stop, since
    // the callback could not give its own. For the other messages DoHandleEvent answers 0.
    switch (Msg) {
    case MSG_ON_SAVE_DB:
    case MSG_ON_SAVE_DB_RICALCOLO:
    case MSG_ON_QUADRO_VUOTO:
    case MSG_ON_AFTER_SAVE_DB:
        return 2; // no save; a row already written is rolled back
    case MSG_ON_DELETE_DB:
        return 3;
    case MSG_BEFORE_DUPLICA_ELEMENTO:
        return 4;
    case MSG_ON_EXIT_EDIT_EXTERNAL:
        return 1; // the box keeps the focus, nothing is loaded
    case MSG_IF_ESEGUI_RICALCOLO:
        return 1; // the calculation is skipped
    default:
        return std::nullopt;
    }
}

int32_t TMaschera::DoHandleEvent(uint32_t Msg, int32_t WParam, int32_t LParam, THandleEventParams& Params) {
    // During a recalculation the program is asked first whether to calculate at all. The question
    // is a different message, so it does not come back into this test; if its handler throws,
    // RisultatoDiArresto answers 1 and the calculation is skipped as well.
    if (Msg == MSG_CALCOLO && FRicalcolo && InviaEvento(MSG_IF_ESEGUI_RICALCOLO, WParam, LParam) == 1)
        return 0;
    if (!HandleEvent) return 0;
    // The report of a failure names the message: it is restored only after.
    TUltimoEventoGuardia ultimo(Msg, WParam, LParam);
    try {
        return HandleEvent(Msg, WParam, LParam, Params);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("DoHandleEvent (TMaskForm)"),
                              GetStatusInfo(Msg, WParam, LParam));
        return RisultatoDiArresto(Msg).value_or(0);
    }
}

int32_t TMaschera::InviaEvento(uint32_t Msg, int32_t WParam, int32_t LParam) {
    THandleEventParams params;
    return DoHandleEvent(Msg, WParam, LParam, params);
}

// Called while an exception is being reported, so it must not throw in its turn: a failure is
// reported apart and the lines gathered so far are returned.
QStringList TMaschera::GetStatusInfo(uint32_t Msg, int32_t WParam, int32_t LParam) const {
    QStringList righe;
    try {
        righe << QStringLiteral("Quadro: ") + Caption
              << QStringLiteral("Messaggio: ") + GetNomeMsg(int32_t(Msg))
              << QStringLiteral("WParam: ") + QString::number(WParam)
              << QStringLiteral("LParam: ") + QString::number(LParam);
        // Can be null, since messages such as MSG_INIT_MASK_FORM are sent without waiting for a
        // field to be entered.
        if (CurrMaskObj) {
            const TResInfoData& d = CurrMaskObj->ResInfoData();
            righe << QString() << QStringLiteral("Nome campo: ") + d.NomeCampo
                  << QStringLiteral("Tipo input: ") + GetNomeTipoInput(CurrMaskObj->TipoInput)
                  << QStringLiteral("IdMask: ") + QString::number(d.IdMask)
                  << QStringLiteral("Tipo campo: ") + QString(d.TipoCampo);
        }
        righe << QString() << QStringLiteral("IdRes: ") + QString::number(CurrIdRes)
              << QStringLiteral("Quadro da rivere: ") + SiNo(FQuadroDaRivedere)
              << QStringLiteral("Quadro modificato: ") + SiNo(FQuadroModificato)
              << QStringLiteral("Calcolo manuale: ") + SiNo(FCalcoloManuale)
              << QStringLiteral("Ricalcolo: ") + SiNo(FRicalcolo)
              << QStringLiteral("Quadro di sola consultazione: ") + SiNo(FQuadroSolaConsultazione)
              << QStringLiteral("Key1: ") + CurrKey1 << QStringLiteral("Key2: ") + QString::number(CurrKey2)
              << QStringLiteral("Nome tabella: ") + CurrNomeTabella
              << QStringLiteral("Versione quadro: ") + VersioneQuadro
              << (FEditMode == emModifica ? QStringLiteral("Edit mode: Modifica")
                                          : QStringLiteral("Edit mode: Inserimento"));
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("DoHandleEvent.GetStatusInfo"),
                              {QStringLiteral("Messaggio: ") + QString::number(Msg),
                               QStringLiteral("WParam: ") + QString::number(WParam),
                               QStringLiteral("LParam: ") + QString::number(LParam)});
    }
    return righe;
}

// ---------------------------------------------------------------------------
// Flags, panels, information list, buttons

void TMaschera::SetQuadroDaRivedere(bool v) {
    FQuadroDaRivedere = v;
    CheckBoxCambiati();
}

void TMaschera::SetQuadroModificato(bool v) {
    FQuadroModificato = v;
    if (v)
        SetPannelloStato(PANNELLO_MODIFICATO, QStringLiteral("Modificato"), 94);
    else
        SetPannelloStato(PANNELLO_MODIFICATO, QString(), -1);
}

void TMaschera::SetEditMode(TEditMode m) {
    FEditMode = m;
    if (m == emModifica) {
        SetPannelloStato(PANNELLO_EDIT_MODE, QStringLiteral("Variazione"), 95);
    } else {
        SetPannelloStato(PANNELLO_EDIT_MODE, QStringLiteral("Inserimento"), 96);
        SetPannelloStato(PANNELLO_ULTIMA_MODIFICA, QString(), -1);
    }
}

void TMaschera::SetCalcoloManuale(bool v) {
    FCalcoloManuale = v;
    CheckBoxCambiati();
}

void TMaschera::SetQuadroSolaConsultazione(bool v) {
    FQuadroSolaConsultazione = v;
    // Acts on the fields with input and sets both states, so passing false also unlocks fields
    // that had been locked one by one.
    for (const auto& campo : MaskObjList()) {
        if (campo->TipoInput == TIPO_INPUT_NONE) continue;
        campo->SetReadOnly(v);
        campo->SetEnabled(!v);
    }
    if (v) {
        DisabilitaControlliAbilitato = false;
        DaRivedereAbilitato = false;
    } else {
        DaRivedereAbilitato = true;
    }
    CheckBoxCambiati();
}

void TMaschera::ApplicaSolaConsultazione() {
    SetQuadroSolaConsultazione(FQuadroSolaConsultazione);
}

QString TMaschera::TestoPannello(int pannello) const {
    return pannello >= 0 && pannello < NUMERO_PANNELLI_MASK_FORM ? m_pannelli[size_t(pannello)] : QString();
}

int TMaschera::ImmaginePannello(int pannello) const {
    return pannello >= 0 && pannello < NUMERO_PANNELLI_MASK_FORM ? m_immagini[size_t(pannello)] : -1;
}

void TMaschera::SetPannelloStato(int pannello, const QString& testo, int immagine) {
    // An unknown panel is ignored here, while the two readers above answer it with an empty text
    // and -1. Text and image are both stored before the notification, which can then read them.
    if (pannello < 0 || pannello >= NUMERO_PANNELLI_MASK_FORM) return;
    m_pannelli[size_t(pannello)] = testo;
    m_immagini[size_t(pannello)] = immagine;
    PannelloCambiato(pannello);
}

void TMaschera::PulisciInfo() {
    m_righeInfo.clear();
    // The focused row is an index into the list, so it falls with it; it is kept at -1 or at an
    // existing row.
    m_rigaInfoFocus = -1;
    InfoCambiata();
}

void TMaschera::AggiungiInfo(const QString& testo) {
    m_righeInfo << testo;
    InfoCambiata();
}

void TMaschera::SetRigaInfoFocus(int riga) {
    m_rigaInfoFocus = riga >= 0 && riga < m_righeInfo.size() ? riga : -1;
    InfoCambiata();
}

void TMaschera::SetCaptionInfo(const QString& caption) {
    m_captionInfo = caption;
    InfoCambiata();
}

bool TMaschera::BottoneVisibile(int b) const {
    return b >= 0 && b < NUMERO_BOTTONI_MASK_FORM && m_visibili[size_t(b)];
}

bool TMaschera::BottoneAbilitato(int b) const {
    return b >= 0 && b < NUMERO_BOTTONI_MASK_FORM && m_abilitati[size_t(b)];
}

void TMaschera::SetBottoneVisibile(int b, bool v) {
    if (b < 0 || b >= NUMERO_BOTTONI_MASK_FORM) return;
    m_visibili[size_t(b)] = v;
    BottoniCambiati();
}

void TMaschera::SetBottoneAbilitato(int b, bool v) {
    if (b < 0 || b >= NUMERO_BOTTONI_MASK_FORM) return;
    m_abilitati[size_t(b)] = v;
    BottoniCambiati();
}

QStringList RigheInfoCampo(const TMaschera& maschera) {
    const TMaskObj* campo = maschera.CurrMaskObj;
    if (!campo) return {};
    return RigheDefinizioneCampo(*campo, maschera.CurrIdRes, maschera.CurrNomeTabella);
}

void VisualizzaInfoCampo(TMaschera& maschera) {
    // Cleared first, so that without a current field the list ends up empty rather than showing
    // the one before. With a field, its name also goes to the clipboard.
    maschera.PulisciInfo();
    const TMaskObj* campo = maschera.CurrMaskObj;
    if (!campo) return;
    CopiaNegliAppunti(campo->NomeCampo());
    for (const QString& riga : RigheInfoCampo(maschera))
        maschera.AggiungiInfo(riga);
}

void TMaschera::CreaRelazioniDipendenze(const std::vector<int>& rd, int idRes) {
    RelazioniDipendenze = rd;
    // The mask's own id closes the list with its sign turned: {12, 15} with idRes 20 gives {12,
    // 15, -20}.
    RelazioniDipendenze.push_back(-idRes);
}

// ---------------------------------------------------------------------------
// Start

void TMaschera::CollegaCampi() {
    for (const auto& p : MaskObjList()) {
        TMaskObj* campo = p.get();
        campo->OnEnter = [this](TMaskObj& c) { MaskObjEnter(c); };
        campo->OnExit = [this](TMaskObj& c) { MaskObjExit(c); };
        campo->OnClick = [this](TMaskObj& c) { MaskObjClick(c); };
        campo->OnCloseUp = [this](TMaskObj& c) { MaskObjCloseUp(c); };
        campo->OnChange = [this](TMaskObj& c) { MaskObjChange(c); };
        campo->OnKeyDown = [this](TMaskObj& c, int& tasto, Qt::KeyboardModifiers shift) {
            MaskObjKeyDown(c, tasto, shift);
        };
        campo->OnKeyPress = [](TMaskObj&, QChar&) {};
        // One field of these types is enough for the button. ImpostaBottoni reads the flag, so the
        // fields must be connected before it runs.
        if (campo->TipoInput == TIPO_INPUT_CODICI_ANAGRAFICA_UNICA ||
            campo->TipoInput == TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA)
            ShowButtonCreaCodFisc = true;
    }
}

void TMaschera::Start(const QString& valoreSelezione, bool quadroDiSolaConsultazione) {
    // The destructor marks the start as done on every way out, the early return of a recalculation
    // and an exception included; primo below is read before that.
    struct TFine {
        TMaschera& m;
        ~TFine() { m.StartInizializzata = true; }
    } fine{*this};
    const bool primo = !StartInizializzata;
    if (primo) CollegaCampi();

    bool sola = quadroDiSolaConsultazione;
    // A model filed on its own road (IVA 26) is no part of the verified
    // annual return: its quadri stay editable.
    const bool autonomo =
        ReadBoolRes(CurrIdRes, QStringLiteral("globale"), QStringLiteral("ModelloAutonomo"), false);
    // The verified flag is asked only when nothing else has settled the matter. A recalculation
    // locks the quadro too but shows no message.
    if (!sola && FTipoQuadro != tqFuoriSQ && !autonomo && DichiarazioneVerificata(CurrKey1)) {
        sola = true;
        if (!FRicalcolo)
            ViewMessaggio({QStringLiteral("Quadro di sola consultazione"), QString(),
                           QStringLiteral("Per riattivare il quadro agire sul flag di Verificata")},
                          QString(), tmInformazione);
    }
    // Before ImpostaBottoni, which chooses the buttons by this flag. The program's
    // MSG_INIT_MASK_FORM comes after both, so what it sets is not overwritten by these two calls.
    SetQuadroSolaConsultazione(sola);
    ImpostaBottoni();
    if (primo) InviaEvento(MSG_INIT_MASK_FORM, 0, 0);

    if (FRicalcolo) {
        // Saved only if the load returns true. The selection, the panels and
        // MSG_AFTER_INIT_MASK_FORM are left out for a recalculation.
        if (CaricaQuadro(true)) SalvaQuadro();
        return;
    }
    ImpostaColonnaSinistra(valoreSelezione);
    if (sola) {
        CaricaQuadro(false);
        AspettoSolaConsultazione();
    } else {
        CaricaQuadro(true);
    }
    if (CurrKey2 > 0) SetTestoSelezione(QString::number(CurrKey2));
    FineStart();
    if (primo) InviaEvento(MSG_AFTER_INIT_MASK_FORM, 0, 0);
    // Loading and the program's handlers have run since the first locking and can have changed
    // single fields, so it is applied again.
    if (sola) SetQuadroSolaConsultazione(true);
}

bool TMaschera::DichiarazioneVerificata(const QString& codice) {
    // A recalculation starts every element of one taxpayer in turn: the
    // flag is read once for them all.
    if (FRicalcolo && m_verificataLetta && m_codiceVerificata == codice) return m_verificata;
    // Outside a recalculation the flag is read again at each start, so a change made in the
    // meantime is seen; the reading still fills the store for a later one.
    m_verificata = IsDichiarazioneVerificata(codice);
    m_codiceVerificata = codice;
    m_verificataLetta = true;
    return m_verificata;
}

void TMaschera::DichiarazioneVerificataNota(const QString& codice, bool verificata) {
    // For a caller that already knows the flag: a recalculation of the same codice then finds it
    // stored and does not read it. In any other case DichiarazioneVerificata reads it afresh.
    m_verificata = verificata;
    m_codiceVerificata = codice;
    m_verificataLetta = true;
}

void TMaschera::ImpostaColonnaSinistra(const QString& valoreSelezione) {
    if (FTipoQuadro != tqFuoriSQ) return;
    if (!GetResInfo(CurrIdRes, 0)) return;
    if (TestoSelezione().isEmpty()) {
        // The type of the first column decides the form of the key: one beginning with A is taken
        // as text in capitals, any other as a whole number, so "007" becomes 7 and "abc" becomes
        // 0.
        const QString tipo = ReadStringRes(CurrIdRes, GetResInfoData(CurrIdRes, 1).Section,
                                           QStringLiteral("TipoCampo"), QStringLiteral("X"));
        if (tipo.startsWith(u'A', Qt::CaseInsensitive)) {
            SetTestoSelezione(valoreSelezione.toUpper());
        } else {
            bool ok = false;
            const int n = valoreSelezione.trimmed().toInt(&ok);
            SetTestoSelezione(QString::number(ok ? n : 0));
        }
    }
    // Above 99 the key comes from the selection alone; up to 99 an empty selection falls back on
    // the CurrKey1 already there and shows it.
    if (CurrIdRes > 99) CurrKey1.clear();
    if (!TestoSelezione().isEmpty())
        CurrKey1 = TestoSelezione();
    else
        SetTestoSelezione(CurrKey1);
    CurrKey2 = 0;
}

void TMaschera::AspettoSolaConsultazione() {
    // Start can run more than once on a mask; the test keeps the suffix from being added twice.
    if (!Caption.endsWith(QStringLiteral(" (Quadro di sola consultazione)")))
        Caption += QStringLiteral(" (Quadro di sola consultazione)");
    SetPannelloStato(PANNELLO_CAMPO, QStringLiteral("Quadro di sola consultazione"), -1);
}

void TMaschera::ImpostaBottoni() {
    if (FRicalcolo) return;
    const auto nascondi = [this](std::initializer_list<int> bottoni) {
        for (int b : bottoni)
            m_visibili[size_t(b)] = false;
    };
    // Set before the group for reading only, which hides it again.
    m_visibili[bmfCreaCodFisc] = ShowButtonCreaCodFisc;
    if (FQuadroSolaConsultazione) {
        nascondi(
            {bmfNuovo, bmfSalva, bmfSalvaEdEsci, bmfCancella, bmfDuplica, bmfCalcolatrice, bmfCreaCodFisc});
        if (FTipoQuadro == tqSingolo) nascondi({bmfElenco, bmfPrecedente, bmfSuccessivo});
        BarAvanzateVisibile = false;
    }
    if (FTipoQuadro == tqSingolo) {
        nascondi({bmfNuovo, bmfElenco, bmfPrecedente, bmfSuccessivo, bmfDuplica});
        if (CurrIdRes == 99) nascondi({bmfCancella});
        if (CurrIdRes == 98 || CurrIdRes == 99) DaRivedereVisibile = false;
    } else if (FTipoQuadro == tqFuoriSQ) {
        nascondi({bmfPrecedente, bmfSuccessivo, bmfDuplica});
        DaRivedereVisibile = false;
    }
    // Without "Salva ed esci" a quadro for reading only still has its way out.
    m_visibili[bmfEsci] = FQuadroSolaConsultazione;
    if (NomeFileIstruzioni.isEmpty()) nascondi({bmfIstruzioni});
    // Hidden first and then shown for the two property resources, so the two steps have to stay in
    // this order.
    nascondi({bmfElencoVariazioni});
    // MaskObjEnter enables it when a registry code field is entered.
    m_abilitati[bmfCreaCodFisc] = false;
    if (FTipoQuadro == tqElementi && (CurrIdRes == PrgConf.ElencoVariazioniImmobili.IdResTerreni ||
                                      CurrIdRes == PrgConf.ElencoVariazioniImmobili.IdResFabbricati))
        m_visibili[bmfElencoVariazioni] = true;
    // A program that leaves the property-search ids at 0 never shows that bar.
    BarRintraccioVisibile = !FQuadroSolaConsultazione && CurrIdRes > 0 &&
                            (CurrIdRes == PrgConf.RintraccioImmobili.IdResTerreni ||
                             CurrIdRes == PrgConf.RintraccioImmobili.IdResFabbricati);
    BottoniCambiati();
    CheckBoxCambiati();
}

// ---------------------------------------------------------------------------
// Field handlers

void TMaschera::MostraStatoCampo(const TMaskObj& campo) {
    QString testo;
    int immagine = -1;
    if (campo.Obbligatorio()) {
        testo = QStringLiteral("Campo Obbligatorio");
        immagine = 95;
    }
    // Both can hold: the texts are joined with a dash and the read-only image 93 takes the place
    // of 95.
    if (campo.ReadOnly()) {
        if (!testo.isEmpty()) testo += QStringLiteral(" - ");
        testo += QStringLiteral("Campo di sola lettura");
        immagine = 93;
    }
    SetPannelloStato(PANNELLO_CAMPO, testo, immagine);
}

void TMaschera::MostraOpzioniCampo(const TMaskObj& campo) {
    SetCaptionInfo(QStringLiteral("Doppio click per selezionare"));
    // Filled directly, for one notification at the end. The list must hold the options and nothing
    // else, since TreeListInfoDblClick takes row 0 for option 1.
    m_righeInfo.clear();
    m_rigaInfoFocus = -1;
    const QString corrente = campo.AsString().trimmed();
    for (int i = 1; i <= campo.GetCountComboBox(); ++i) {
        const QString valore = campo.GetValoreComboBox(i, QString());
        m_righeInfo << valore + QStringLiteral(" - ") + campo.GetDescrizioneComboBox(i, QString());
        // The first match wins; case and outer spaces do not count. An empty field marks no row.
        if (!corrente.isEmpty() && m_rigaInfoFocus < 0 &&
            valore.trimmed().compare(corrente, Qt::CaseInsensitive) == 0)
            m_rigaInfoFocus = i - 1;
    }
    InfoCambiata();
}

void TMaschera::MaskObjEnter(TMaskObj& campo) {
    CurrMaskObj = &campo;
    if (campo.IdMask() == 0) return;
    if (ShowButtonCreaCodFisc)
        SetBottoneAbilitato(bmfCreaCodFisc, campo.TipoInput == TIPO_INPUT_CODICI_ANAGRAFICA_UNICA ||
                                                campo.TipoInput == TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA);
    if (!FFlagCtrlF2) {
        PulisciInfo();
        if (!campo.ResInfoData().TextInfo.isEmpty()) AggiungiInfo(campo.ResInfoData().TextInfo);
    } else {
        VisualizzaInfoCampo(*this);
    }
    // Unlocked before the program is asked, because its answer at an earlier visit may have locked
    // the field and need not hold any more.
    if (!FQuadroSolaConsultazione) campo.SetReadOnly(false);
    if (FCalcoloManuale) return;
    // An answer of 1 locks the field. The message comes first in the condition, so it is sent in a
    // quadro for reading only too.
    if (InviaEvento(MSG_ON_ENTER, campo.IdMask(), 0) == 1 && !FQuadroSolaConsultazione)
        campo.SetReadOnly(true);
    MostraStatoCampo(campo);
    SetCaptionInfo(QStringLiteral("Info"));
    // Last, because the list of options replaces the help text put in above.
    if (!FFlagCtrlF2 && IsTipoLista(campo.TipoInput)) MostraOpzioniCampo(campo);
}

void TMaschera::MaskObjExit(TMaskObj& campo) {
    PrevMaskObj = &campo;
    if (campo.TipoInput == TIPO_INPUT_NONE) return;
    // The registry link is handled before the two messages, so that the program's handlers and the
    // calculation run after it and not before.
    if (campo.TipoInput == TIPO_INPUT_STRINGA && campo.LinkAnagrUnica) HandleIdMaskToAnagrUnica(campo, false);
    if (FCalcoloManuale) return;
    if (campo.IdMask() != 0) InviaEvento(MSG_ON_EXIT, campo.IdMask(), 0);
    InviaEvento(MSG_CALCOLO, campo.IdMask(), 0);
}

void TMaschera::MaskObjChange(TMaskObj&) {
    // Only the first change sets the flag, so the panel is not written again at each key.
    if (!FQuadroModificato) SetQuadroModificato(true);
}

void TMaschera::MaskObjKeyDown(TMaskObj& campo, int& tasto, Qt::KeyboardModifiers) {
    if (campo.IdMask() != 0) InviaEvento(MSG_ON_KEY_DOWN, campo.IdMask(), TastoVirtuale(tasto));
}

void TMaschera::MaskObjClick(TMaskObj& campo) {
    if (campo.IdMask() != 0) InviaEvento(MSG_ON_CLICK, campo.IdMask(), 0);
}

void TMaschera::MaskObjCloseUp(TMaskObj& campo) {
    if (campo.IdMask() != 0) InviaEvento(MSG_ON_CLOSEUP, campo.IdMask(), 0);
}

void TMaschera::MaskObjEditButtonClick(TMaskObj& campo, int indice) {
    if (campo.TipoInput == TIPO_INPUT_NONE) return;
    // The registry code types open their card from their own buttons; a text
    // field linked to the registry has its list (0) and its card or forced
    // fill (1) among the buttons added here.
    const bool codiceAnagrafica = campo.TipoInput == TIPO_INPUT_CODICI_ANAGRAFICA_UNICA ||
                                  campo.TipoInput == TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA ||
                                  campo.TipoInput == TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA;
    if (!codiceAnagrafica && campo.LinkAnagrUnica) {
        if (indice == 0) {
            HandleIdMaskTabellaAnagrUnica(campo);
        } else if (indice == 1) {
            // With no destination fields there is nothing to fill, so the button opens the card of
            // the code in the field; otherwise it fills them.
            if (campo.NomeCampiAU.isEmpty() && campo.IdMaskDestAU.empty()) {
                const QString codice = campo.AsString().trimmed();
                if (!codice.isEmpty() && ViewAUFormByCFHook)
                    ViewAUFormByCFHook(codice, codice.compare(CurrKey1, Qt::CaseInsensitive) != 0);
            } else {
                HandleIdMaskToAnagrUnica(campo, true);
            }
        }
    }
    // Sent after the built-in action, so the program's handler runs on its outcome, and for the
    // other buttons as well.
    if (campo.IdMask() != 0) InviaEvento(MSG_ON_CLICK_EDIT_BUTTON, campo.IdMask(), indice);
}

TEditButtonMaskObj* TMaschera::AggiungiEditButton(TMaskObj& campo, const TEditButtonMaskObj& bottone) {
    auto& lista = m_editButtons[&campo];
    // Each button has its own allocation, so the pointer returned stays valid when later buttons
    // make the list grow.
    lista.push_back(std::make_unique<TEditButtonMaskObj>(bottone));
    TEditButtonMaskObj& b = *lista.back();
    // Whatever index the caller gave is replaced by the place in the list, 0 for the first button
    // added.
    b.Indice = int(lista.size()) - 1;
    CreaEditButton(campo, b);
    return &b;
}

int TMaschera::NumeroEditButtons(const TMaskObj& campo) const {
    auto it = m_editButtons.find(&campo);
    return it == m_editButtons.end() ? 0 : int(it->second.size());
}

TEditButtonMaskObj* TMaschera::EditButton(const TMaskObj& campo, int indice) const {
    auto it = m_editButtons.find(&campo);
    if (it == m_editButtons.end() || indice < 0 || indice >= int(it->second.size())) return nullptr;
    return it->second[size_t(indice)].get();
}

void TMaschera::TreeListInfoEnter() {
    // Remembers which field was left for the list, so that TreeListInfoExit can give the focus
    // back to it; 0 stands for none.
    TagInfo = CurrMaskObj ? CurrMaskObj->IdMask() : 0;
}

void TMaschera::TreeListInfoExit() {
    if (TMaskObj* campo = TagInfo != 0 ? MaskObjList().PerIdMask(TagInfo) : nullptr)
        if (campo->TipoInput != TIPO_INPUT_NONE && CanFocusControllo(*campo)) FocusControllo(*campo);
    TagInfo = 0;
}

void TMaschera::TreeListInfoDblClick() {
    try {
        TMaskObj* campo = CurrMaskObj;
        // With FFlagCtrlF2 the rows are the definition of the field and not values to pick.
        if (FFlagCtrlF2 || m_rigaInfoFocus < 0 || !campo) return;
        if (!campo->Visible() || !campo->Enabled() || campo->ReadOnly() || !IsTipoLista(campo->TipoInput))
            return;
        // Rows count from 0 and options from 1: row 2 picks option 3.
        if (m_rigaInfoFocus < campo->GetCountComboBox())
            campo->SetAsString(campo->GetValoreComboBox(m_rigaInfoFocus + 1, QString()));
        if (CanFocusControllo(*campo)) FocusControllo(*campo);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("TreeListInfo:SelezionaValore"));
    }
}
