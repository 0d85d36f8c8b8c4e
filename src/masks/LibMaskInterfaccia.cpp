/*
 * Free functions that turn an IdMask into a field of the mask in CurrMaskForm and hand the work to
 * that field, or to the mask itself for sections, buttons and the information list. The lookup
 * goes through CercaCampo, which also receives the report flag; when it finds nothing the function
 * stops there. Where the selection box is supported its id is tested before the lookup, because
 * its text belongs to the mask and not to a field. Nothing is stored here, so each call depends on
 * which mask is current at that moment.
 */
#include "masks/LibMaskInterfaccia.h"

#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "masks/LibMaskValori.h"

#include <QLabel>
#include <QLocale>

namespace {

constexpr int kAltezzaRiga = 10;
constexpr int kMargineSuperiore = 6;
// The registry link's buttons: their keys (Windows codes) and images.
constexpr int kTastoF5 = 116;
constexpr int kTastoF8 = 119;
constexpr int kImmagineTabellaAnagrafica = 84;
constexpr int kImmagineSchedaAnagrafica = 38;
constexpr int kImmagineRipresaAnagrafica = 143;

QString UnisciId(const std::vector<int>& ids) {
    QStringList l;
    for (int id : ids)
        l << QString::number(id);
    return l.join(CRLF);
}

} // namespace

// The selection box id gets no special treatment here, so the range, combo box and edit button
// functions built on this lookup work on fields only.
TMaskObj* GetMaskObj(int idMask, uint8_t report) {
    return CurrMaskForm ? CurrMaskForm->CercaCampo(idMask, report) : nullptr;
}

// PerIdMask gives the field but not its place, so the list is walked comparing addresses. The
// index is zero-based, and a missing id is not reported from here.
int IndexOfMaskObj(int idMask) {
    if (!CurrMaskForm) return -1;
    const TMaskObjList& campi = CurrMaskForm->MaskObjList();
    const TMaskObj* campo = campi.PerIdMask(idMask);
    if (!campo) return -1;
    for (int i = 0; i < campi.Count(); ++i)
        if (&campi[i] == campo) return i;
    return -1;
}

int GetIdMaskByNomeCampo(const QString& nomeCampo) {
    if (!CurrMaskForm) return -1;
    const TMaskObj* campo = CurrMaskForm->MaskObjList().PerNomeCampo(nomeCampo);
    return campo ? campo->IdMask() : -1;
}

int32_t GetMaskObjAsInteger(int idMask, uint8_t report) {
    if (!CurrMaskForm) return 0;
    // The selection code is read from the typed text: " 12 " gives 12, while "12a" or a number too
    // large for an int gives 0. While the mask is in Ricalcolo a 0, typed or left by a failed
    // conversion, is replaced by CurrKey2.
    if (idMask == ID_MASK_SELEZIONE) {
        bool ok = false;
        int32_t n = CurrMaskForm->TestoSelezione().trimmed().toInt(&ok);
        if (!ok) n = 0;
        if (n == 0 && CurrMaskForm->Ricalcolo()) n = CurrMaskForm->CurrKey2;
        return n;
    }
    const TMaskObj* campo = CurrMaskForm->CercaCampo(idMask, report);
    return campo ? campo->AsInteger() : 0;
}

double GetMaskObjAsFloat(int idMask, uint8_t report) {
    if (!CurrMaskForm) return 0;
    const TMaskObj* campo = CurrMaskForm->CercaCampo(idMask, report);
    return campo ? campo->AsFloat() : 0;
}

QString GetMaskObjAsString(int idMask, uint8_t report) {
    if (!CurrMaskForm) return QString();
    // Returned as typed: no trimming and no fallback to CurrKey2, unlike GetMaskObjAsInteger.
    if (idMask == ID_MASK_SELEZIONE) return CurrMaskForm->TestoSelezione();
    const TMaskObj* campo = CurrMaskForm->CercaCampo(idMask, report);
    return campo ? campo->AsString() : QString();
}

bool IsMaskObjCompilato(int idMask, uint8_t report) {
    if (!CurrMaskForm) return false;
    if (idMask == ID_MASK_SELEZIONE) return !CurrMaskForm->TestoSelezione().isEmpty();
    const TMaskObj* campo = CurrMaskForm->CercaCampo(idMask, report);
    return campo && campo->Compilato();
}

void SetMaskObjAsInteger(int idMask, int32_t valore, uint8_t report) {
    if (!CurrMaskForm) return;
    if (idMask == ID_MASK_SELEZIONE) {
        CurrMaskForm->SetTestoSelezione(QString::number(valore));
        return;
    }
    if (TMaskObj* campo = CurrMaskForm->CercaCampo(idMask, report)) campo->SetAsInteger(valore);
}

void SetMaskObjAsFloat(int idMask, double valore, uint8_t report) {
    if (!CurrMaskForm) return;
    if (idMask == ID_MASK_SELEZIONE) {
        CurrMaskForm->SetTestoSelezione(MaskValori::TestoDecimale(valore));
        return;
    }
    if (TMaskObj* campo = CurrMaskForm->CercaCampo(idMask, report)) campo->SetAsFloat(valore);
}

void SetMaskObjAsString(int idMask, const QString& valore, uint8_t report) {
    if (!CurrMaskForm) return;
    if (idMask == ID_MASK_SELEZIONE) {
        CurrMaskForm->SetTestoSelezione(valore);
        return;
    }
    if (TMaskObj* campo = CurrMaskForm->CercaCampo(idMask, report)) campo->SetAsString(valore);
}

// Both ends are included, and a range written backwards does nothing. Every id between them is
// looked up, so with report 1 a gap in the numbering is told as a missing field; pass another
// value for ranges with gaps.
void ClearMaskObjs(int da, int a, uint8_t report) {
    if (!CurrMaskForm || a < da) return;
    for (int id = da; id <= a; ++id)
        if (TMaskObj* campo = CurrMaskForm->CercaCampo(id, report)) campo->SetAsString(QString());
}

void SetMaskObjIntRange(int idMask, int32_t minimo, int32_t massimo, uint8_t report) {
    if (TMaskObj* campo = GetMaskObj(idMask, report)) campo->SetIntRange(minimo, massimo);
}

void SetMaskObjFloatRange(int idMask, double minimo, double massimo, uint8_t report) {
    if (TMaskObj* campo = GetMaskObj(idMask, report)) campo->SetFloatRange(minimo, massimo);
}

void SetMaskObjStringRange(int idMask, const QString& minimo, const QString& massimo, uint8_t report) {
    if (TMaskObj* campo = GetMaskObj(idMask, report)) campo->SetStringRange(minimo, massimo);
}

void AddItemComboBoxMaskObj(int idMask, const QString& valore, const QString& descrizione, uint8_t report) {
    if (TMaskObj* campo = GetMaskObj(idMask, report)) campo->AddItemComboBox(valore, descrizione);
}

void ClearItemsComboBoxMaskObj(int idMask, uint8_t report) {
    if (TMaskObj* campo = GetMaskObj(idMask, report)) campo->ClearItemsComboBox();
}

TEditButtonMaskObj* AddEditButtonMaskObj(int idMask, int tasto, int imageIndex, const QString& hint,
                                         uint8_t report, const QString& helpKeyword, const QString& caption,
                                         bool flat) {
    TMaskObj* campo = GetMaskObj(idMask, report);
    if (!campo) return nullptr;
    TEditButtonMaskObj b;
    b.Tasto = tasto;
    b.ImageIndex = imageIndex;
    b.Hint = hint;
    b.HelpKeyword = helpKeyword;
    b.Caption = caption;
    b.Flat = flat;
    // CurrMaskForm needs no test of its own: GetMaskObj answers nullptr without a mask, and that
    // case has already returned. b is only a local description of the button; the caller gets the
    // pointer that the mask returns.
    return CurrMaskForm->AggiungiEditButton(*campo, b);
}

void SetVisibleMaskObjs(int da, int a, bool visibile, uint8_t report) {
    if (!CurrMaskForm || a < da) return;
    for (int id = da; id <= a; ++id)
        if (TMaskObj* campo = CurrMaskForm->CercaCampo(id, report)) campo->SetVisible(visibile);
}

void SetObbligatorioMaskObjs(const std::vector<int>& idMasks, bool obbligatorio, uint8_t report) {
    if (!CurrMaskForm) return;
    for (int id : idMasks)
        if (TMaskObj* campo = CurrMaskForm->CercaCampo(id, report)) campo->SetObbligatorio(obbligatorio);
}

void SetFocusMaskObj(int idMask, uint8_t report) {
    if (!CurrMaskForm) return;
    if (idMask == ID_MASK_SELEZIONE) {
        CurrMaskForm->SetFocusEditSelezione();
        return;
    }
    TMaskObj* campo = CurrMaskForm->CercaCampo(idMask, report);
    if (!campo || campo->TipoInput == TIPO_INPUT_NONE) return;
    // The control may refuse the focus because its section is closed. A hidden section ends the
    // attempt; a collapsed one is expanded, which also turns its title on, and the control is
    // asked again. A section without a group passes both tests but is skipped by SetStatoSezioni,
    // so the second CanFocusControllo decides.
    if (!CurrMaskForm->CanFocusControllo(*campo)) {
        if (!IsSezioniVisibili({campo->Sezione})) return;
        if (IsSezioniCollassate({campo->Sezione})) SetStatoSezioni({campo->Sezione}, false, true, true);
        if (!CurrMaskForm->CanFocusControllo(*campo)) return;
    }
    CurrMaskForm->FocusControllo(*campo);
}

// Asks about the present state and opens nothing, so it can answer false for a field in a
// collapsed section that SetFocusMaskObj would still reach. The selection box gives false.
bool CanFocusMaskObj(int idMask, uint8_t report) {
    if (!CurrMaskForm || idMask == ID_MASK_SELEZIONE) return false;
    TMaskObj* campo = CurrMaskForm->CercaCampo(idMask, report);
    return campo && campo->TipoInput != TIPO_INPUT_NONE && CurrMaskForm->CanFocusControllo(*campo);
}

void DisplayInfoMask(bool svuota, const QString& testo) {
    if (!CurrMaskForm) return;
    try {
        // Emptying comes first so that the new text is what remains. With svuota set and an empty
        // text the call just clears the list; with neither it does nothing.
        if (svuota) CurrMaskForm->PulisciInfo();
        if (!testo.isEmpty()) CurrMaskForm->AggiungiInfo(testo);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("DisplayInfoMask"));
    }
}

void DisplayInfoMask(bool svuota, const QStringList& righe) {
    DisplayInfoMask(svuota, righe.join(CRLF));
}

void FocusDisplayInfoMask(const QString& codice) {
    if (!CurrMaskForm || codice.isEmpty()) return;
    try {
        const QStringList& righe = CurrMaskForm->RigheInfo();
        for (int i = 0; i < righe.size(); ++i) {
            // A line's code is what stands before its first '-', without outer spaces: "ab1 -
            // Totale" answers to "AB1", while "A-1 - Totale" answers to "A". The first match gets
            // the focus. codice itself is not trimmed, so it must come without outer spaces.
            const qsizetype trattino = righe.at(i).indexOf(u'-');
            if (trattino < 0) continue;
            if (righe.at(i).left(trattino).trimmed().compare(codice, Qt::CaseInsensitive) == 0) {
                CurrMaskForm->SetRigaInfoFocus(i);
                return;
            }
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("FocusDisplayInfoMask"));
    }
}

QLabel* AddLabelSezione(int sezione, int left, int top, const QString& caption, int fontSize,
                        TAllineamentoLabel allineamento, int width, const QColor& fontColor) {
    if (!CurrMaskForm) return nullptr;
    QLabel* l = CurrMaskForm->CreaLabelSezione(sezione, left, top - 42);
    if (!l) return nullptr;
    QFont f = l->font();
    f.setPointSize(fontSize);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, fontColor);
    l->setPalette(pal);
    l->setAutoFillBackground(false);
    l->setText(caption);
    const Qt::Alignment a = allineamento == alSinistra ? Qt::AlignLeft
                            : allineamento == alDestra ? Qt::AlignRight
                                                       : Qt::AlignHCenter;
    l->setAlignment(a | Qt::AlignVCenter);
    // Font and text are set before this, since adjustSize measures them. Labels with another
    // alignment keep the size they were created with. A width other than -1 then replaces the
    // width alone and keeps the height.
    if (allineamento == alSinistra) l->adjustSize();
    if (width != -1) l->resize(width, l->height());
    // A Qt widget created inside a parent that is already on screen stays hidden until it is
    // shown.
    l->show();
    return l;
}

QLabel* AddLabelSezioneRiga(int sezione, int left, int riga, const QString& caption, int fontSize,
                            TAllineamentoLabel allineamento, int width, const QColor& fontColor) {
    // Rows count from 1 and are 18 apart: row 1 gives a top of 6, row 4 gives 3 * 18 + 6 = 60,
    // from which AddLabelSezione takes off 42 to place the label at 18.
    return AddLabelSezione(sezione, left, (riga - 1) * (kAltezzaRiga + 8) + kMargineSuperiore, caption,
                           fontSize, allineamento, width, fontColor);
}

void SetStatoSezioni(const std::vector<int>& sezioni, bool collassata, bool visibile, bool mostraTitolo) {
    if (!CurrMaskForm) return;
    for (int s : sezioni) {
        if (!CurrMaskForm->HaGruppoSezione(s)) continue;
        // Each setter is called only when the state differs, so asking for the present state
        // changes nothing. Sections with no group on this mask have already been passed over.
        if (CurrMaskForm->SezioneCollassata(s) != collassata)
            CurrMaskForm->SetSezioneCollassata(s, collassata);
        if (CurrMaskForm->SezioneVisibile(s) != visibile) CurrMaskForm->SetSezioneVisibile(s, visibile);
        if (CurrMaskForm->TitoloSezioneVisibile(s) != mostraTitolo)
            CurrMaskForm->SetTitoloSezioneVisibile(s, mostraTitolo);
    }
}

// True unless a listed section has a group that is hidden: sections without a group, an empty list
// and a missing mask all give true.
bool IsSezioniVisibili(const std::vector<int>& sezioni) {
    if (!CurrMaskForm) return true;
    for (int s : sezioni)
        if (CurrMaskForm->HaGruppoSezione(s) && !CurrMaskForm->SezioneVisibile(s)) return false;
    return true;
}

// Sections without a group and an empty list count as collapsed here, but a missing mask gives
// false. A single expanded section in the list is enough for false.
bool IsSezioniCollassate(const std::vector<int>& sezioni) {
    if (!CurrMaskForm) return false;
    for (int s : sezioni)
        if (CurrMaskForm->HaGruppoSezione(s) && !CurrMaskForm->SezioneCollassata(s)) return false;
    return true;
}

bool GetRicalcoloMaskForm() {
    return CurrMaskForm && CurrMaskForm->Ricalcolo();
}

void SetEnabledBottoniMaskForm(const std::vector<TBottoneMaskForm>& bottoni, bool abilitato) {
    if (!CurrMaskForm) return;
    for (TBottoneMaskForm b : bottoni)
        CurrMaskForm->SetBottoneAbilitato(b, abilitato);
}

void SetVisibleBottoniMaskForm(const std::vector<TBottoneMaskForm>& bottoni, bool visibile) {
    if (!CurrMaskForm) return;
    for (TBottoneMaskForm b : bottoni)
        CurrMaskForm->SetBottoneVisibile(b, visibile);
}

void SetComandoStampaMaskForm(int comando) {
    if (CurrMaskForm) CurrMaskForm->ComandoStampa = comando;
}

bool IsEnabledBottoneMaskForm(TBottoneMaskForm bottone) {
    return CurrMaskForm && CurrMaskForm->BottoneAbilitato(bottone);
}

bool IsVisibleBottoneMaskForm(TBottoneMaskForm bottone) {
    return CurrMaskForm && CurrMaskForm->BottoneVisibile(bottone);
}

void AssignIdMaskExtToAnagrUnica(const QStringList& nomeCampi, const std::vector<int>& idMaskDest) {
    if (!CurrMaskForm) return;
    QString errore;
    // The two lists are pairs by position, so both must be filled and equally long: three names
    // with two ids end in a message, and the lists already on the mask stay as they were. Empty
    // lists are refused too, so this function cannot clear them.
    if (nomeCampi.isEmpty())
        errore = QStringLiteral("Nome campi anagrafica unica non assegnato");
    else if (idMaskDest.empty())
        errore = QStringLiteral("IdMaskDest non assegnato");
    else if (nomeCampi.size() != qsizetype(idMaskDest.size()))
        errore = QStringLiteral("Numero NomeCampiAnagrUnica <> IdMaskDest");
    if (!errore.isEmpty()) {
        ViewMessaggio({QStringLiteral("Funzione: AssignIdMaskExtToAnagrUnica"), errore,
                       QStringLiteral("Nome campi: ") + nomeCampi.join(CRLF),
                       QStringLiteral("Id mask dest: ") + UnisciId(idMaskDest)},
                      QString(), tmInformazione);
        return;
    }
    CurrMaskForm->NomeCampiAUExt = nomeCampi;
    CurrMaskForm->IdMaskDestAUExt = idMaskDest;
}

void AssignIdMaskToAnagrUnica(int idMask, const QStringList& nomeCampi, const std::vector<int>& idMaskDest) {
    if (idMask == ID_MASK_SELEZIONE) {
        AssignIdMaskExtToAnagrUnica(nomeCampi, idMaskDest);
        return;
    }
    if (!CurrMaskForm) return;
    TMaskObj* campo = GetMaskObj(idMask, 1);
    if (!campo || campo->TipoInput == TIPO_INPUT_NONE) return;
    QString errore;
    // Two empty lists pass these tests, unlike in AssignIdMaskExtToAnagrUnica: the field is then
    // linked with no columns to copy. If just one list is empty, or the lengths differ, the call
    // is refused before the field is touched.
    if (campo->TipoInput != TIPO_INPUT_STRINGA && campo->TipoInput != TIPO_INPUT_STRINGA_NUMERICA)
        errore = QStringLiteral("Tipo di input valido: [TIPO_INPUT_STRINGA, TIPO_INPUT_STRING_NUMERICA]");
    else if (nomeCampi.isEmpty() && !idMaskDest.empty())
        errore = QStringLiteral("NomeCampiAnagrUnica non assegnato");
    else if (idMaskDest.empty() && !nomeCampi.isEmpty())
        errore = QStringLiteral("IdMaskDest non assegnato");
    else if (nomeCampi.size() != qsizetype(idMaskDest.size()))
        errore = QStringLiteral("Numero NomeCampiAnagrUnica <> IdMaskDest");
    if (!errore.isEmpty()) {
        ViewMessaggio({QStringLiteral("Funzione: AssignIdMaskToAnagrUnica"), errore,
                       QStringLiteral("Nome campo: ") + campo->NomeCampo(),
                       QStringLiteral("Nome campi anagrafica unica: ") + nomeCampi.join(CRLF),
                       QStringLiteral("Id mask dest: ") + UnisciId(idMaskDest)},
                      QString(), tmInformazione);
        return;
    }
    campo->NomeCampiAU = nomeCampi;
    campo->IdMaskDestAU = idMaskDest;
    AddEditButtonMaskObj(idMask, kTastoF8, kImmagineTabellaAnagrafica, QStringLiteral("Tabella anagrafica"),
                         1, QString(), QString(), true);
    if (nomeCampi.isEmpty())
        AddEditButtonMaskObj(idMask, kTastoF5, kImmagineSchedaAnagrafica,
                             QStringLiteral("Visualizza/Gestione informazioni anagrafica"), 1, QString(),
                             QString(), true);
    else
        AddEditButtonMaskObj(idMask, kTastoF5, kImmagineRipresaAnagrafica,
                             QStringLiteral("Forza ripresa da anagrafica"), 1, QString(), QString(), true);
    campo->LinkAnagrUnica = true;
}
