#pragma once
// One field of a data-entry mask: its definition, its value as the control
// shows it, its ranges, states and option list, and the checks made when the
// user enters and leaves it. The value model holds no widget: a mask can be
// recalculated without a window on the same objects that the window shows.
// A Qt control (masks/LibMaskControlli.h) binds to a field as its view.

#include "framework/LibResUtils.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TMaskObj;

// The view of a field: the model tells it when the value or a state changed.
class TMaskObjVista {
public:
    virtual ~TMaskObjVista() = default;
    virtual void AggiornaDaCampo() = 0;
    // Puts the focus back into the field's control (a failed exit check).
    virtual void RiprendiFuoco() = 0;
    // Opens the field's popup (F8 in a popup field).
    virtual void ApriPopup() = 0;
    // Clicks the edit button whose shortcut is the key; false when none has it.
    virtual bool CliccaEditButton(int tasto) = 0;
    // The field is being freed: the view must forget it.
    virtual void CampoLiberato() = 0;
};

// What a field needs from the mask window that owns it; the window
// implements it. A field without host (recalculation) just skips these.
class TMaskObjHost {
public:
    virtual ~TMaskObjHost() = default;
    // Paints the layout label of the field green (evidenziata) or back to its colour.
    virtual void EvidenziaEtichetta(TMaskObj& campo, bool evidenziata) = 0;
    // Refreshes the description beside a lookup field (types 100 to 122).
    virtual void AggiornaDescrizione(TMaskObj& campo) = 0;
    // Opens and closes the incremental lookup of the field. A field being
    // freed does not call the host (which may be going away itself): the
    // host closes the lookups of the fields it frees.
    virtual void CreateLookup(TMaskObj& campo) = 0;
    virtual void DestroyLookup(TMaskObj& campo) = 0;
    // A key typed in a field whose keys are not filtered: the incremental search.
    virtual void LookupKeyPress(TMaskObj& campo, QChar carattere) = 0;
};

// Admitted values of a field, checked when it is left.
class TTabellaDiControllo {
public:
    virtual ~TTabellaDiControllo() = default;
    // True when the value is in the control column (case ignored).
    virtual bool Contiene(const QString& valore) const = 0;
};

// Answer of the check dialog.
enum class TRispostaControllo { Continua, Correggi };

// How the exit of a field ended.
enum class TEsitoUscita {
    Completata, // every stage passed (or was let through with "Continua")
    Correggi,   // the focus goes back into the field; OnExit was not raised
    Errore,     // an exception was reported under "OnExit"
};

using TMaskObjEvento = std::function<void(TMaskObj& campo)>;
using TMaskObjEventoTasto = std::function<void(TMaskObj& campo, int& tasto, Qt::KeyboardModifiers shift)>;
using TMaskObjEventoCarattere = std::function<void(TMaskObj& campo, QChar& carattere)>;

// The lines of a failed check, shown as a warning. With
// PrgConf.Impostazioni.DisabilitaControlloLimiti the user chooses between
// "Continua" and "Correggi"; otherwise the answer is always "Correggi".
TRispostaControllo ViewMessaggioControllo(const QStringList& righe);

// The colours of the fields.
namespace ColoriMaskObj {
inline const QColor Sfondo(255, 255, 255);
inline const QColor SfondoFuoco(225, 255, 196);
inline const QColor SfondoSolaLettura(214, 222, 223);
inline const QColor SfondoSolaLetturaFuoco(192, 192, 192);
inline const QColor TestoNegativo(255, 0, 0);
inline const QColor BordoObbligatorio(255, 128, 128);
inline const QColor EtichettaFuoco(0, 128, 0);
} // namespace ColoriMaskObj

// The widest amount a mask field takes: the characters of an amount in the
// filing file, its minus sign included. No setting lets a wider one through,
// since neither the database nor the filing file could hold it.
constexpr int MAX_CIFRE_IMPORTO = 16;

class TMaskObj {
public:
    // A field with the default ranges and the definition's input type.
    explicit TMaskObj(const TResInfoData& resInfoData);
    ~TMaskObj();
    TMaskObj(const TMaskObj&) = delete;
    TMaskObj& operator=(const TMaskObj&) = delete;

    static std::unique_ptr<TMaskObj> CreaMaskObj(const TResInfoData& resInfoData);

    // Makes the field's control state for its input type and sets the
    // defaults; nothing for type 0. Throws Exception "Tipo input non
    // trovato:" + code for a type outside the table (the mask is not built).
    void CreateControl(TMaskObjHost* host = nullptr);
    void AssignDefaultValues();
    bool HaControllo() const { return m_haControllo; }
    // Binds or unbinds the view (a Qt control); the field does not own it.
    void SetVista(TMaskObjVista* vista) { m_vista = vista; }
    TMaskObjVista* Vista() const { return m_vista; }
    TMaskObjHost* Host() const { return m_host; }

    // Values, formatted and parsed by input type.
    QString AsString() const;
    // Whether AsString() is not empty.
    bool Compilato() const;
    void SetAsString(const QString& valore);
    int32_t AsInteger() const;
    void SetAsInteger(int32_t valore);
    double AsFloat() const;
    void SetAsFloat(double valore);
    // An amount from 2^53 on, which a double no longer holds to the unit:
    // its whole euros exactly as the field's text writes them. False for
    // any other field or a narrower amount (AsFloat holds it exactly).
    bool AsImportoEsatto(qint64& euro) const;
    // Whole euros written exactly, however wide; other types as SetAsFloat.
    void SetAsImportoIntero(qint64 euro);

    // The control's text as shown (a check box: "X" or empty), and the
    // text typed by the user, filtered as a change of the control (HandleOnChange).
    QString TestoControllo() const { return Testo(); }
    bool Spuntato() const { return m_spuntato; }
    void ImpostaTestoDigitato(const QString& testo);
    void ImpostaSpuntaDaUtente(bool spuntato);
    // The maximum length of the control's text; -1 when the text is never cut.
    int MaxLength() const;

    // Ranges.
    void SetIntRange(int32_t minimo, int32_t massimo);
    void SetFloatRange(double minimo, double massimo);
    void SetStringRange(const QString& minimo, const QString& massimo);
    void GetIntRange(int32_t& minimo, int32_t& massimo) const;
    void GetFloatRange(double& minimo, double& massimo) const;
    void GetStringRange(QString& minimo, QString& massimo) const;

    // States (false when there is no control).
    bool ReadOnly() const;
    void SetReadOnly(bool valore);
    bool Enabled() const;
    void SetEnabled(bool valore);
    bool Visible() const;
    void SetVisible(bool valore);
    bool Obbligatorio() const;
    void SetObbligatorio(bool valore);
    bool Calcolatrice() const { return FCalcolatrice; }
    // The text colour: invalid stands for the system window-text colour.
    QColor ColoreTesto() const { return m_coloreTesto; }
    void SetFontColor(const QColor& colore);
    // The background of the control for its read-only state and focus.
    QColor ColoreSfondo(bool fuoco) const;
    // The border: light red when mandatory; invalid for the selection box's colour.
    QColor ColoreBordo() const;
    // A border colour set over the state's own (the information window
    // outlines the field it lists); invalid for none.
    QColor ColoreBordoImposto() const { return m_coloreBordoImposto; }
    void SetColoreBordoImposto(const QColor& colore);

    // Buttons only (type 66); other types read "", -1 and 0.
    QString Caption() const;
    void SetCaption(const QString& valore);
    QString Hint() const { return m_hint; }
    void SetHint(const QString& valore);
    int ImageIndex() const;
    void SetImageIndex(int valore);
    int ImageSize() const;
    void SetImageSize(int valore);

    const TResInfoData& ResInfoData() const { return FResInfoData; }
    void SetResInfoData(const TResInfoData& valore) { FResInfoData = valore; }
    const QString& NomeCampo() const { return FResInfoData.NomeCampo; }
    // The field as the user knows it: its description, else its column.
    QString NomeVisibile() const;
    // An amount wider than MAX_CIFRE_IMPORTO characters (sign included) once
    // rounded to whole euros: the lines that refuse it, naming the field;
    // empty for any other field or value.
    QStringList ImportoTroppoGrande() const;
    int IdMask() const { return FResInfoData.IdMask; }

    // Option lists (types 13, 14, 15, 23; other types ignore them). Indexes from 1.
    bool IsListaOpzioni() const;
    void AddItemComboBox(const QString& valore, const QString& descrizione);
    void ClearItemsComboBox();
    int GetCountComboBox() const;
    bool EsisteValoreInComboBox(const QString& valore) const;
    QString GetValoreComboBox(int indice, const QString& def) const;
    QString GetDescrizioneComboBox(int indice, const QString& def) const;
    void SetValoreComboBox(int indice, const QString& valore);
    void SetDescrizioneComboBox(int indice, const QString& descrizione);
    int IndexValoreComboBox(const QString& valore) const;
    void SetColumnComboBox(const QString& testoColonna1, const QString& testoColonna2);
    QString ComboBoxColonna[2] = {QStringLiteral("Codice"), QStringLiteral("Descrizione")};

    // The admitted values checked on exit; null for none. The field keeps it.
    void SetTabellaDiControllo(std::unique_ptr<TTabellaDiControllo> tabella);
    const TTabellaDiControllo* TabellaDiControllo() const { return FTabellaDiControllo.get(); }

    // Entering and leaving, keys and changes. The events are raised after
    // the field's own handling.
    void HandleOnEnter();
    TEsitoUscita HandleOnExit();
    // Returns true when the key was consumed.
    bool HandleOnKeyDown(int tasto, Qt::KeyboardModifiers shift);
    // The character that enters the control; a null QChar when rejected or consumed.
    QChar HandleOnKeyPress(QChar carattere);
    void HandleOnChange();
    void HandleOnClick();
    bool InOnEnter() const { return FInOnEnter; }
    bool InOnExit() const { return FInOnExit; }

    TMaskObjEvento OnEnter, OnExit, OnClick, OnCloseUp, OnChange;
    TMaskObjEventoTasto OnKeyDown;
    // A click on one of the field's edit buttons (index from 0).
    std::function<void(TMaskObj& campo, int indice)> OnEditButtonClick;
    TMaskObjEventoCarattere OnKeyPress;

    int TipoInput = 0;
    int Sezione = 0;
    int MaxWidth = 0;
    bool DisabilitaDopoIlPrimo = false;
    QString HelpText, HelpCaption;
    // A field linked to the central registry: its text is a registry code;
    // the registry columns NomeCampiAU go to and come from the fields
    // IdMaskDestAU (one id per column).
    bool LinkAnagrUnica = false;
    QStringList NomeCampiAU;
    std::vector<int> IdMaskDestAU;

    // The input-type families.
    static bool IsTipoInputValido(int tipo);
    static bool IsImporto(int tipo);   // 2 to 6, 16, 24 to 26
    static bool IsIntero(int tipo);    // 9, 10
    static bool IsData(int tipo);      // 7, 11, 50
    static bool IsLookup(int tipo);    // 100 to 122
    static bool IsPopup(int tipo);     // 7, 11, 13 to 15, 23, 50
    static bool IsSoloCifre(int tipo); // 8, 19, 20, 101

private:
    void Scrivi(const QString& testo);
    // Amounts and integers written as numbers keep the number and make their
    // text only when someone reads it: a recalculation writes and reads
    // thousands of numbers that no control shows.
    void ScriviNumero(double numero);
    void ScriviImporto(double numero);
    const QString& Testo() const;
    // The text was changed in place (typing, entering): the number kept beside it is stale.
    void TestoModificato();
    void ImpostaColoreDaValore(double valore);
    QString LeggiTesto() const;
    void NotificaVista();
    TEsitoUscita EseguiUscita();
    bool Controlla(const QStringList& righe);

    TResInfoData FResInfoData;
    mutable QString m_testo;
    mutable bool m_testoDaFare = false;
    bool m_numeroValido = false;
    double m_numero = 0;
    QString m_hint;
    QString m_caption;
    QColor m_coloreTesto;
    QColor m_coloreBordoImposto;
    QStringList ComboBoxValore, ComboBoxDescrizione;
    std::unique_ptr<TTabellaDiControllo> FTabellaDiControllo;
    TMaskObjVista* m_vista = nullptr;
    TMaskObjHost* m_host = nullptr;
    double FMinFloatValue = -9999999999.0;
    double FMaxFloatValue = 9999999999.0;
    int32_t FMinIntValue = -99999;
    int32_t FMaxIntValue = 99999;
    int m_imageIndex = -1;
    int m_imageSize = 0;
    bool m_haControllo = false;
    bool m_spuntato = false;
    bool m_readOnly = false;
    bool m_enabled = true;
    bool m_visible = true;
    bool FObbligatorio = false;
    bool FCalcolatrice = false;
    bool FInOnEnter = false;
    bool FInOnExit = false;
    bool FInOnKeyDown = false;
    bool FInOnKeyPress = false;
    bool FInOnChange = false;
    bool FInOnClick = false;
};
