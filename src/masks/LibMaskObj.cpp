/*
 * Keeps the value of one mask field and converts it between text, integer, double and whole euros
 * by input type, without a widget. The setters normalise the value and end in Scrivi, which stores
 * text, or in ScriviNumero, which stores a number whose text Testo makes on the first reading. The
 * readers use the number while it is valid and otherwise parse the text, so what changes the text
 * must also drop the number. Both writers end by telling the bound view, if there is one.
 * CreateControl comes before the state setters: read-only, enabled, visible and mandatory are
 * ignored while the field has no control.
 */
#include "masks/LibMaskObj.h"

#include "masks/LibMaskValori.h"

#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"
#include "framework/LibStringUtils.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <QDate>

#include <cmath>

using namespace MaskValori;

// TipoInput is a copy taken here: replacing the definition later with SetResInfoData does not
// change the type by which the value is handled.
TMaskObj::TMaskObj(const TResInfoData& resInfoData)
    : TipoInput(resInfoData.TipoInput), FResInfoData(resInfoData) {
}

TMaskObj::~TMaskObj() {
    if (m_vista) m_vista->CampoLiberato();
}

// Neither checks the type nor makes the control state: both happen in CreateControl, which the
// caller still has to call.
std::unique_ptr<TMaskObj> TMaskObj::CreaMaskObj(const TResInfoData& resInfoData) {
    return std::make_unique<TMaskObj>(resInfoData);
}

// The table has gaps: 17, 18, 21, 22 and 27, for example, are refused, and CreateControl throws
// for them.
bool TMaskObj::IsTipoInputValido(int tipo) {
    return (tipo >= 0 && tipo <= 16) || tipo == 19 || tipo == 20 || (tipo >= 23 && tipo <= 26) ||
           tipo == 50 || tipo == 60 || tipo == 65 || tipo == 66 || (tipo >= 100 && tipo <= 122);
}
// Type 16 belongs to the family for reading, ranges and length. The amount branches of the setters
// list 2 to 6 and 24 to 26 themselves, so a type 16 value does not pass through them.
bool TMaskObj::IsImporto(int tipo) {
    return (tipo >= 2 && tipo <= 6) || tipo == 16 || (tipo >= 24 && tipo <= 26);
}
bool TMaskObj::IsIntero(int tipo) {
    return tipo == 9 || tipo == 10;
}
bool TMaskObj::IsData(int tipo) {
    return tipo == 7 || tipo == 11 || tipo == 50;
}
bool TMaskObj::IsLookup(int tipo) {
    return tipo >= 100 && tipo <= 122;
}
bool TMaskObj::IsPopup(int tipo) {
    return IsData(tipo) || (tipo >= 13 && tipo <= 15) || tipo == TIPO_INPUT_COMBOBOX;
}
bool TMaskObj::IsSoloCifre(int tipo) {
    return tipo == 8 || tipo == 19 || tipo == 20 || tipo == TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA;
}

void TMaskObj::CreateControl(TMaskObjHost* host) {
    // Checked before a member is changed: a refused type leaves the field without host and
    // control.
    if (!IsTipoInputValido(TipoInput))
        throw Exception(QStringLiteral("Tipo input non trovato:") + QString::number(TipoInput));
    m_host = host;
    if (TipoInput == TIPO_INPUT_NONE) return;
    // Must precede AssignDefaultValues: SetReadOnly and SetEnabled return at once without a
    // control, and the flags of the definition would be lost.
    m_haControllo = true;
    FCalcolatrice = IsImporto(TipoInput) || IsIntero(TipoInput);
    if (FResInfoData.NomeCampo.compare(QLatin1String("key2"), Qt::CaseInsensitive) == 0)
        FCalcolatrice = false;
    AssignDefaultValues();
}

// Empties the value, sets the widest ranges and then narrows them by type, and takes the flags
// again from the definition. Calling it on a field in use therefore loses its value and its own
// ranges; the mandatory flag, the visibility and the control table stay as they are.
void TMaskObj::AssignDefaultValues() {
    if (TipoInput == TIPO_INPUT_NONE) return;
    SetAsString(QString());
    FMinFloatValue = -9999999999.0;
    FMaxFloatValue = 9999999999.0;
    FMinIntValue = -99999;
    FMaxIntValue = 99999;
    SetReadOnly(FResInfoData.SolaLettura);
    DisabilitaDopoIlPrimo = FResInfoData.DisabilitaDopoIlPrimo;
    // A button is read-only by being disabled: enabling it afterwards would
    // undo the definition's read-only flag.
    SetEnabled(!FResInfoData.Disabilitato && !(TipoInput == TIPO_INPUT_BUTTON && FResInfoData.SolaLettura));
    if (TipoInput == TIPO_INPUT_BUTTON) {
        m_caption = FResInfoData.Caption;
        m_imageIndex = FResInfoData.ImageIndex;
        m_imageSize = FResInfoData.ImageSize;
    }
    m_hint = FResInfoData.Hint;
    // The range of every date, parsed once: a load sets it on each date field.
    static const double inizio = NumeroDaData(QStringLiteral("01/01/1900"));
    static const double fine = NumeroDaData(QStringLiteral("31/12/2099"));
    switch (TipoInput) {
    case TIPO_INPUT_DOUBLE_0_MAX_NO_ARR:
    case TIPO_INPUT_DOUBLE_0_MAX_ARR:
    case TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC:
        // Moves the lower bound alone; the upper one stays at the 9999999999 set above.
        FMinFloatValue = 0;
        break;
    case TIPO_INPUT_DECIMAL_0_100:
        SetFloatRange(0, 100);
        break;
    case TIPO_INPUT_DATA:
    case TIPO_INPUT_DATA_AAAA_MM_GG:
        SetFloatRange(inizio, fine);
        break;
    case TIPO_INPUT_INT_0_MAX:
        FMinIntValue = 0;
        break;
    case TIPO_INPUT_DATA_DAY:
        SetFloatRange(inizio, fine);
        // This type does not stay empty after the defaults: it starts on today's date.
        SetAsString(DataToStr(QDate::currentDate()));
        break;
    case TIPO_INPUT_M_F:
        // Cleared first so that a second call rebuilds the list instead of doubling its rows.
        ClearItemsComboBox();
        AddItemComboBox(QStringLiteral("M"), QStringLiteral("Maschile"));
        AddItemComboBox(QStringLiteral("F"), QStringLiteral("Femminile"));
        break;
    case TIPO_INPUT_S_N:
        ClearItemsComboBox();
        AddItemComboBox(QStringLiteral("S"), QStringLiteral("Si"));
        AddItemComboBox(QStringLiteral("N"), QStringLiteral("No"));
        break;
    case TIPO_INPUT_MESI:
        SetIntRange(1, 12);
        ClearItemsComboBox();
        // The values have two digits, so March is "03"; the descriptions stay empty.
        for (int mese = 1; mese <= 12; ++mese)
            AddItemComboBox(QStringLiteral("%1").arg(mese, 2, 10, QLatin1Char('0')), QString());
        break;
    case TIPO_INPUT_COMBOBOX:
        ClearItemsComboBox();
        break;
    default:
        break;
    }
    // Ranges, hint, caption and image were assigned directly, without a notice of their own, so
    // the view is told once at the end.
    NotificaVista();
}

void TMaskObj::NotificaVista() {
    if (m_vista) m_vista->AggiornaDaCampo();
}

// ---------------------------------------------------------------------------
// Values

int TMaskObj::MaxLength() const {
    const int len = FResInfoData.LenCampo;
    if (TipoInput == TIPO_INPUT_NONE || TipoInput == TIPO_INPUT_CHECKBOX || TipoInput == TIPO_INPUT_BUTTON)
        return -1;
    // Amounts and integers always show their whole formatted value: the text
    // is made from a number, and cutting it would show another amount.
    if (IsImporto(TipoInput) || IsIntero(TipoInput)) return -1;
    // Fixed, whatever length the definition gives.
    if (TipoInput == TIPO_INPUT_DATA_AAAA_MM_GG) return 10;
    // A date always needs its ten characters "dd/mm/yyyy".
    if (IsData(TipoInput)) return std::max(len, 10);
    if (TipoInput == TIPO_INPUT_M_F || TipoInput == TIPO_INPUT_S_N) return 1;
    if (TipoInput == TIPO_INPUT_MESI) return 2;
    // A memo without a length is a free text.
    if (TipoInput == TIPO_INPUT_MEMO && len <= 0) return -1;
    // Here 0 is a real limit, unlike -1: with a defined length of zero or less Scrivi keeps no
    // text at all.
    return std::max(len, 0);
}

// The way in for values stored as text. It trims and cuts, but does not check the content: the
// setters have already normalised it for the type.
void TMaskObj::Scrivi(const QString& testo) {
    if (TipoInput == TIPO_INPUT_NONE || TipoInput == TIPO_INPUT_BUTTON) return;
    // Comes before the text is stored: if a number were still waiting for its text, the next call
    // of Testo would overwrite what is written here.
    TestoModificato();
    const QString t = testo.trimmed();
    if (TipoInput == TIPO_INPUT_CHECKBOX) {
        // Only a capital X ticks the box, spaces around it ignored; "x" or "1" clears it.
        m_spuntato = t == QLatin1String("X");
        m_testo = m_spuntato ? QStringLiteral("X") : QString();
    } else {
        // With a length of 5, "ABCDEFG" is kept as "ABCDE"; -1 skips the cut.
        const int massimo = MaxLength();
        m_testo = massimo >= 0 ? t.left(massimo) : t;
    }
    // After the text is stored, because the host receives the field itself and must find the new
    // code in it.
    if (IsLookup(TipoInput) && m_host) m_host->AggiornaDescrizione(*this);
    NotificaVista();
}

namespace {
// The amount that the text of an amount field shows for the number, when it
// can be told without making the text: the rounded types only, and within
// the digits that the text writes exactly. NaN otherwise.
double ImportoMostrato(int tipo, double numero) {
    // Stays -1 for the types outside the two groups below; the result is then NaN and
    // ScriviImporto makes the text straight away.
    int modo = -1;
    if (tipo == TIPO_INPUT_DOUBLE_0_MAX_NO_ARR || tipo == TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR)
        modo = 1;
    else if (tipo == TIPO_INPUT_DOUBLE_0_MAX_ARR || tipo == TIPO_INPUT_DOUBLE_MIN_MAX_ARR ||
             tipo == TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC || tipo == TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC)
        modo = 0;
    if (modo < 0 || !std::isfinite(numero) || std::fabs(numero) >= 1e12) return std::nan("");
    // A whole number is its own rounding.
    const double arrotondato = std::trunc(numero) == numero ? numero : Arrotonda(uint8_t(modo), numero);
    // Tested again on the result, since rounding may lift a number just below the limit up to it:
    // 999999999999.7 passes the first test, 1000000000000 must not pass this one.
    if (!std::isfinite(arrotondato) || std::fabs(arrotondato) >= 1e12) return std::nan("");
    // Turns a negative zero into a plain one, so that no minus sign is left on it.
    return arrotondato == 0 ? 0.0 : arrotondato;
}
} // namespace

// Drops a number still waiting for its text without making that text. Code that edits the present
// text in place must therefore read it through Testo first.
void TMaskObj::TestoModificato() {
    m_testoDaFare = false;
    m_numeroValido = false;
}

// The number must be one that the text writes exactly, because Compilato then answers from the
// number alone. No cut or description is needed here: the types that arrive have no maximum length
// and are not lookups.
void TMaskObj::ScriviNumero(double numero) {
    m_numero = numero == 0 ? 0.0 : numero;
    m_numeroValido = true;
    m_testoDaFare = true;
    m_testo.clear();
    NotificaVista();
}

const QString& TMaskObj::Testo() const {
    // Runs once for each number written, at the first reading. The number stays valid afterwards,
    // so AsFloat and AsInteger go on using it instead of parsing the text.
    if (m_testoDaFare) {
        m_testoDaFare = false;
        m_testo = IsIntero(TipoInput) ? SeZeroVuoto(TestoDecimale(m_numero))
                                      : FormattaImporto(TipoInput, m_numero, FResInfoData.ShortView == 1);
    }
    return m_testo;
}

void TMaskObj::ScriviImporto(double numero) {
    // NaN means that the shown amount is not known without formatting. The text is then written at
    // once and later readings parse it; otherwise the rounded amount is kept as a number. Either
    // way the field reads back what it shows, not the unrounded input.
    const double mostrato = ImportoMostrato(TipoInput, numero);
    if (std::isnan(mostrato))
        Scrivi(FormattaImporto(TipoInput, numero, FResInfoData.ShortView == 1));
    else
        ScriviNumero(mostrato);
}

// Zero and positive values go back to the system colour, which also removes a colour given by
// SetFontColor. The view is not told here, so the callers set the colour before they write the
// value.
void TMaskObj::ImpostaColoreDaValore(double valore) {
    m_coloreTesto = valore < 0 ? ColoriMaskObj::TestoNegativo : QColor();
}

void TMaskObj::SetAsString(const QString& valore) {
    const int tipo = TipoInput;
    if (tipo == TIPO_INPUT_NONE || tipo == TIPO_INPUT_BUTTON) return;
    if ((tipo >= 2 && tipo <= 6) || tipo == 24 || tipo == 25 || tipo == 26) {
        const QString testo = TieniCaratteriImporto(valore);
        const double numero = NumeroDaTesto(testo);
        ImpostaColoreDaValore(numero);
        // Past 2^53 the double would drop the units the text writes.
        qint64 euro = 0;
        // For example 9007199254740993 is 2^53 + 1, which a double turns into 9007199254740992.
        // From the limit on, the units are taken from the text itself; when that conversion fails,
        // the double is used after all.
        if (std::fabs(numero) >= LIMITE_INTERI_ESATTI && ImportoInteroDaTesto(testo, euro))
            Scrivi(FormattaImportoIntero(tipo, euro, FResInfoData.ShortView == 1));
        else
            ScriviImporto(numero);
        return;
    }
    if (IsData(tipo)) {
        const QString data = FormattaDataDigitata(valore);
        // A text that does not make a valid date empties the field; the previous date is not kept.
        Scrivi(IsDataValida(data) ? data : QString());
        return;
    }
    if (IsIntero(tipo)) {
        const int32_t numero = InteroDaTesto(TieniCaratteriIntero(valore));
        ImpostaColoreDaValore(numero);
        ScriviNumero(numero);
        return;
    }
    if (tipo == TIPO_INPUT_CHECKBOX) {
        Scrivi(valore);
        return;
    }
    if (tipo == TIPO_INPUT_MESI) {
        Scrivi(TestoMese(InteroDaTesto(TieniCifre(valore))));
        return;
    }
    if (tipo == TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA) {
        Scrivi(TieniCifre(valore));
        return;
    }
    // The remaining types are only trimmed and cut. The value of an option list is not compared
    // with its options here.
    Scrivi(valore);
}

void TMaskObj::SetAsInteger(int32_t valore) {
    const int tipo = TipoInput;
    if (tipo == TIPO_INPUT_NONE || tipo == TIPO_INPUT_BUTTON) return;
    if ((tipo >= 2 && tipo <= 6) || tipo == 24 || tipo == 25 || tipo == 26) {
        ImpostaColoreDaValore(valore);
        ScriviImporto(valore);
    } else if (IsData(tipo)) {
        // An integer is not taken as a day number: whatever the value, the date is emptied.
        // SetAsFloat is the one that accepts a date as a number.
        Scrivi(QString());
    } else if (IsIntero(tipo)) {
        ImpostaColoreDaValore(valore);
        ScriviNumero(valore);
    } else if (tipo == TIPO_INPUT_CHECKBOX) {
        // A negative number ticks the box too; zero alone clears it.
        Scrivi(valore != 0 ? QStringLiteral("X") : QString());
    } else if (tipo == TIPO_INPUT_MESI) {
        Scrivi(TestoMese(valore));
    } else {
        Scrivi(TestoDecimale(valore));
    }
}

void TMaskObj::SetAsImportoIntero(qint64 euro) {
    const int tipo = TipoInput;
    if ((tipo >= 2 && tipo <= 6) || tipo == 24 || tipo == 25 || tipo == 26) {
        ImpostaColoreDaValore(double(euro));
        // Between the two limits a double holds each whole euro exactly, so the ordinary path
        // loses nothing. Beyond them the text is made directly from the 64-bit integer.
        if (double(euro) >= LIMITE_INTERI_ESATTI || double(euro) <= -LIMITE_INTERI_ESATTI)
            Scrivi(FormattaImportoIntero(tipo, euro, FResInfoData.ShortView == 1));
        else
            ScriviImporto(double(euro));
        return;
    }
    SetAsFloat(double(euro));
}

bool TMaskObj::AsImportoEsatto(qint64& euro) const {
    const int tipo = TipoInput;
    // An amount kept as a number is below 1e12, since ImportoMostrato lets no wider one through,
    // so it can never be in the range asked for here.
    if (m_numeroValido || !IsImporto(tipo)) return false;
    // Written as a negation so that a NaN is refused as well.
    if (!(std::fabs(AsFloat()) >= LIMITE_INTERI_ESATTI)) return false;
    return ImportoInteroDaTesto(AsString(), euro);
}

void TMaskObj::SetAsFloat(double valore) {
    const int tipo = TipoInput;
    if (tipo == TIPO_INPUT_NONE || tipo == TIPO_INPUT_BUTTON) return;
    // The rounded value is used in the branches below, so it also decides the tick of a check box.
    const double x = ArrotondaSeiDecimali(valore);
    if ((tipo >= 2 && tipo <= 6) || tipo == 24 || tipo == 25 || tipo == 26) {
        // A calculation that writes back, through a double, the wide amount
        // the field holds: the exact units stay (the double cannot tell
        // them apart, and recomputing an unchanged line must not move it).
        if (std::fabs(x) >= LIMITE_INTERI_ESATTI) {
            qint64 euro = 0;
            // With 9007199254740993 in the field, AsFloat gives 9007199254740992. When that comes
            // back, the exact euros converted to double equal it, and the text with its final 3
            // stays. A double that differs is written normally.
            if (AsImportoEsatto(euro) && double(euro) == x) return;
        }
        ImpostaColoreDaValore(x);
        ScriviImporto(x);
    } else if (IsData(tipo)) {
        Scrivi(TestoDataDaNumero(x));
    } else if (IsIntero(tipo)) {
        // The fraction is cut towards zero: 7.9 gives 7 and -7.9 gives -7. This differs from
        // AsInteger, which rounds an amount.
        const int32_t numero = InteroDaReale(std::trunc(x));
        ImpostaColoreDaValore(x);
        ScriviNumero(numero);
    } else if (tipo == TIPO_INPUT_CHECKBOX) {
        Scrivi(x != 0 ? QStringLiteral("X") : QString());
    } else if (tipo == TIPO_INPUT_MESI) {
        Scrivi(TestoMese(InteroDaReale(std::trunc(x))));
    } else {
        Scrivi(TestoDecimale(x));
    }
}

QString TMaskObj::LeggiTesto() const {
    if (TipoInput == TIPO_INPUT_CHECKBOX) return m_spuntato ? QStringLiteral("X") : QString();
    if (TipoInput == TIPO_INPUT_BUTTON) return QString();
    return Testo().trimmed();
}

QString TMaskObj::AsString() const {
    const int tipo = TipoInput;
    if (tipo == TIPO_INPUT_NONE) return QString();
    const QString testo = LeggiTesto();
    // Takes out the thousands separators and leaves the decimal comma: "1.234,56" is returned as
    // "1234,56".
    if (IsImporto(tipo)) return QString(testo).remove(u'.');
    if (tipo == TIPO_INPUT_DECIMAL_0_100) return QString(testo).remove(u'%');
    if (IsData(tipo)) {
        // The control may hold a date still being typed. The caller gets a complete valid date or
        // an empty string, never the unfinished text.
        const QString data = FormattaDataDigitata(testo);
        return IsDataValida(data) ? data : QString();
    }
    if (tipo == TIPO_INPUT_MESI) {
        const int32_t mese = InteroDaTesto(testo);
        // A month that reads as zero counts as empty; 3 comes back as "03".
        return mese == 0 ? QString() : RiempiASinistra(TestoDecimale(mese), MaxLength(), u'0');
    }
    return testo;
}

bool TMaskObj::Compilato() const {
    if (TipoInput == TIPO_INPUT_NONE) return false;
    // A number whose text is not made yet is one the text writes exactly
    // (a whole number, or a rounded amount): its text is empty for zero only.
    // The calculations ask this of every field of each quadro they empty.
    if (m_testoDaFare && m_numeroValido) return m_numero != 0;
    return !AsString().isEmpty();
}

int32_t TMaskObj::AsInteger() const {
    const int tipo = TipoInput;
    if (tipo == TIPO_INPUT_NONE) return 0;
    // Answers without making or parsing the text. An integer field returns its number, an amount
    // is rounded first: 12.5 reads 13.
    if (m_numeroValido)
        return IsIntero(tipo) ? InteroDaReale(m_numero) : InteroDaReale(ArrotondaUnita(m_numero));
    // An amount read as a whole number is rounded half-up, never cut.
    if (IsImporto(tipo) || tipo == TIPO_INPUT_DECIMAL_0_100)
        return InteroDaReale(ArrotondaUnita(NumeroDaTesto(AsString())));
    if (tipo == TIPO_INPUT_CHECKBOX) return m_spuntato ? 1 : 0;
    return InteroDaTesto(LeggiTesto());
}

double TMaskObj::AsFloat() const {
    const int tipo = TipoInput;
    if (tipo == TIPO_INPUT_NONE) return 0;
    if (m_numeroValido) return m_numero;
    if (IsImporto(tipo) || tipo == TIPO_INPUT_DECIMAL_0_100) return NumeroDaTesto(AsString());
    // Dates use the same day numbers as their ranges, so the result can be compared directly with
    // the bounds from GetFloatRange.
    if (IsData(tipo)) return NumeroDaData(AsString());
    if (tipo == TIPO_INPUT_CHECKBOX) return m_spuntato ? 1 : 0;
    return NumeroDaTesto(LeggiTesto());
}

// ---------------------------------------------------------------------------
// Ranges

void TMaskObj::SetIntRange(int32_t minimo, int32_t massimo) {
    // Records the limits only. The value held is not checked against them, and the setters do not
    // look at them either.
    FMinIntValue = minimo;
    FMaxIntValue = massimo;
}

void TMaskObj::SetFloatRange(double minimo, double massimo) {
    FMinFloatValue = minimo;
    FMaxFloatValue = massimo;
}

void TMaskObj::SetStringRange(const QString& minimo, const QString& massimo) {
    if (IsImporto(TipoInput)) {
        double v = 0;
        // Each bound is taken on its own: a text that is not a number leaves that bound as it was
        // and does not stop the other.
        if (StrToNumero(minimo, &v)) FMinFloatValue = v;
        if (StrToNumero(massimo, &v)) FMaxFloatValue = v;
    } else if (IsData(TipoInput)) {
        // For dates both bounds must be valid, otherwise the whole previous range stays.
        if (IsDataValida(minimo) && IsDataValida(massimo)) {
            FMinFloatValue = NumeroDaData(minimo);
            FMaxFloatValue = NumeroDaData(massimo);
        }
    } else if (IsIntero(TipoInput)) {
        // Set again by each conversion, so an empty or unreadable bound keeps its old limit while
        // the other is still taken.
        bool ok = false;
        const int32_t a = minimo.trimmed().toInt(&ok);
        if (ok) FMinIntValue = a;
        const int32_t b = massimo.trimmed().toInt(&ok);
        if (ok) FMaxIntValue = b;
    }
}

void TMaskObj::GetIntRange(int32_t& minimo, int32_t& massimo) const {
    minimo = FMinIntValue;
    massimo = FMaxIntValue;
}

void TMaskObj::GetFloatRange(double& minimo, double& massimo) const {
    minimo = FMinFloatValue;
    massimo = FMaxFloatValue;
}

void TMaskObj::GetStringRange(QString& minimo, QString& massimo) const {
    // Emptied first because types other than integers and amounts get no text. This includes
    // dates, whose limits are read with GetFloatRange.
    minimo.clear();
    massimo.clear();
    if (IsIntero(TipoInput)) {
        minimo = TestoDecimale(FMinIntValue);
        massimo = TestoDecimale(FMaxIntValue);
    } else if (IsImporto(TipoInput)) {
        minimo = TestoDecimale(FMinFloatValue);
        massimo = TestoDecimale(FMaxFloatValue);
    }
}

// ---------------------------------------------------------------------------
// States

bool TMaskObj::ReadOnly() const {
    if (!m_haControllo) return false;
    // A button has a single state: read-only is the opposite of enabled, so SetEnabled changes
    // this answer too and m_readOnly plays no part.
    if (TipoInput == TIPO_INPUT_BUTTON) return !m_enabled;
    return m_readOnly;
}

void TMaskObj::SetReadOnly(bool valore) {
    if (!m_haControllo || TipoInput == TIPO_INPUT_NONE) return;
    if (TipoInput == TIPO_INPUT_BUTTON)
        m_enabled = !valore;
    else
        m_readOnly = valore;
    NotificaVista();
}

bool TMaskObj::Enabled() const {
    // Needs both tests, since m_enabled starts true before a control exists.
    return m_haControllo && m_enabled;
}

void TMaskObj::SetEnabled(bool valore) {
    if (!m_haControllo) return;
    m_enabled = valore;
    NotificaVista();
}

bool TMaskObj::Visible() const {
    return m_haControllo && m_visible;
}

void TMaskObj::SetVisible(bool valore) {
    if (!m_haControllo) return;
    m_visible = valore;
    NotificaVista();
}

bool TMaskObj::Obbligatorio() const {
    return m_haControllo && FObbligatorio;
}

void TMaskObj::SetObbligatorio(bool valore) {
    // An unchanged value returns early and spares the view a refresh.
    if (!m_haControllo || TipoInput == TIPO_INPUT_NONE || valore == FObbligatorio) return;
    FObbligatorio = valore;
    NotificaVista();
}

void TMaskObj::SetFontColor(const QColor& colore) {
    if (TipoInput == TIPO_INPUT_NONE || TipoInput == TIPO_INPUT_CHECKBOX || TipoInput == TIPO_INPUT_BUTTON)
        return;
    // Lasts until the next amount or integer is written, which sets the colour again from its
    // sign.
    m_coloreTesto = colore;
    NotificaVista();
}

QColor TMaskObj::ColoreSfondo(bool fuoco) const {
    // A disabled button counts as read-only and gets these backgrounds as well.
    if (ReadOnly()) return fuoco ? ColoriMaskObj::SfondoSolaLetturaFuoco : ColoriMaskObj::SfondoSolaLettura;
    return fuoco ? ColoriMaskObj::SfondoFuoco : ColoriMaskObj::Sfondo;
}

QColor TMaskObj::ColoreBordo() const {
    // The imposed colour hides the mandatory one without replacing it: setting it back to an
    // invalid colour brings the border of the field's state back.
    if (m_coloreBordoImposto.isValid()) return m_coloreBordoImposto;
    return Obbligatorio() ? ColoriMaskObj::BordoObbligatorio : QColor();
}

void TMaskObj::SetColoreBordoImposto(const QColor& colore) {
    if (colore == m_coloreBordoImposto) return;
    m_coloreBordoImposto = colore;
    NotificaVista();
}

QString TMaskObj::Caption() const {
    return TipoInput == TIPO_INPUT_BUTTON ? m_caption : QString();
}
int TMaskObj::ImageIndex() const {
    return TipoInput == TIPO_INPUT_BUTTON ? m_imageIndex : -1;
}
int TMaskObj::ImageSize() const {
    return TipoInput == TIPO_INPUT_BUTTON ? m_imageSize : 0;
}

void TMaskObj::SetCaption(const QString& valore) {
    if (TipoInput != TIPO_INPUT_BUTTON) return;
    m_caption = valore;
    NotificaVista();
}

void TMaskObj::SetHint(const QString& valore) {
    // Unlike caption and image, the hint is kept for any input type.
    m_hint = valore;
    NotificaVista();
}

void TMaskObj::SetImageIndex(int valore) {
    if (TipoInput != TIPO_INPUT_BUTTON) return;
    m_imageIndex = valore;
    NotificaVista();
}

void TMaskObj::SetImageSize(int valore) {
    if (TipoInput != TIPO_INPUT_BUTTON) return;
    m_imageSize = valore;
    NotificaVista();
}

// ---------------------------------------------------------------------------
// Option lists

bool TMaskObj::IsListaOpzioni() const {
    return TipoInput == TIPO_INPUT_M_F || TipoInput == TIPO_INPUT_S_N || TipoInput == TIPO_INPUT_MESI ||
           TipoInput == TIPO_INPUT_COMBOBOX;
}

void TMaskObj::AddItemComboBox(const QString& valore, const QString& descrizione) {
    if (!IsListaOpzioni()) return;
    // Value and description share a position in two parallel lists, so they must be added and
    // cleared together. Duplicates are accepted. Neither the field's value nor the view is
    // touched.
    ComboBoxValore.append(valore);
    ComboBoxDescrizione.append(descrizione);
}

void TMaskObj::ClearItemsComboBox() {
    if (!IsListaOpzioni()) return;
    ComboBoxValore.clear();
    ComboBoxDescrizione.clear();
}

int TMaskObj::GetCountComboBox() const {
    return IsListaOpzioni() ? int(ComboBoxValore.size()) : 0;
}

bool TMaskObj::EsisteValoreInComboBox(const QString& valore) const {
    // Positions start at 1, so 0 can stand for a value that is not found.
    return IndexValoreComboBox(valore) > 0;
}

QString TMaskObj::GetValoreComboBox(int indice, const QString& def) const {
    // Position 1 reads element 0. Position 0 falls back to def, so the result of a failed
    // IndexValoreComboBox can be passed in directly.
    if (!IsListaOpzioni() || indice < 1 || indice > ComboBoxValore.size()) return def;
    return ComboBoxValore.at(indice - 1);
}

QString TMaskObj::GetDescrizioneComboBox(int indice, const QString& def) const {
    if (!IsListaOpzioni() || indice < 1 || indice > ComboBoxDescrizione.size()) return def;
    return ComboBoxDescrizione.at(indice - 1);
}

void TMaskObj::SetValoreComboBox(int indice, const QString& valore) {
    // Replaces an existing row only: a position outside the list is ignored and adds nothing. A
    // field already holding the old value keeps it.
    if (!IsListaOpzioni() || indice < 1 || indice > ComboBoxValore.size()) return;
    ComboBoxValore[indice - 1] = valore;
}

void TMaskObj::SetDescrizioneComboBox(int indice, const QString& descrizione) {
    if (!IsListaOpzioni() || indice < 1 || indice > ComboBoxDescrizione.size()) return;
    ComboBoxDescrizione[indice - 1] = descrizione;
}

int TMaskObj::IndexValoreComboBox(const QString& valore) const {
    if (!IsListaOpzioni()) return 0;
    // Letter case is ignored and the first match wins: among "A", "B", "b" the search for "b"
    // returns 2.
    for (qsizetype i = 0; i < ComboBoxValore.size(); ++i)
        if (ComboBoxValore.at(i).compare(valore, Qt::CaseInsensitive) == 0) return int(i) + 1;
    return 0;
}

void TMaskObj::SetColumnComboBox(const QString& testoColonna1, const QString& testoColonna2) {
    if (!IsListaOpzioni()) return;
    ComboBoxColonna[0] = testoColonna1;
    ComboBoxColonna[1] = testoColonna2;
}

void TMaskObj::SetTabellaDiControllo(std::unique_ptr<TTabellaDiControllo> tabella) {
    // The previous table is freed here, so a pointer obtained earlier from TabellaDiControllo must
    // not be used afterwards.
    FTabellaDiControllo = std::move(tabella);
}
