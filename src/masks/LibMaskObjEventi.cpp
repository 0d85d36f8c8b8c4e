// Entering, typing into, changing and leaving a field.

#include "masks/LibMaskObj.h"

#include "masks/LibMaskValori.h"

#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibStringUtils.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

using namespace MaskValori;

namespace {
constexpr char16_t TastoBackspace = 8;
constexpr char16_t TastoInvio = 13;
constexpr char16_t TastoEsc = 27;

// Why a date written in full (dd/mm/yyyy) is no date: the lines that say so;
// empty for a text of another form, which is a wrong format instead.
QStringList DataInesistente(const QString& data) {
    static const QRegularExpression completa(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{4})$"));
    const QRegularExpressionMatch m = completa.match(data);
    if (!m.hasMatch()) return {};
    const int mese = m.captured(2).toInt();
    const int anno = m.captured(3).toInt();
    QStringList righe{QStringLiteral("La data %1 non esiste.").arg(data)};
    if (anno < 1)
        righe << QStringLiteral("L'anno 0000 non esiste.");
    else if (mese < 1 || mese > 12)
        righe << QStringLiteral("Il mese va da 01 a 12.");
    else
        righe << QStringLiteral("Il mese %1/%2 ha %3 giorni.")
                     .arg(m.captured(2), m.captured(3))
                     .arg(QDate(anno, mese, 1).daysInMonth());
    return righe;
}

// Sets a flag for the life of a handler, even when it throws.
class TFlagAttivo {
public:
    explicit TFlagAttivo(bool& flag) : m_flag(flag) { m_flag = true; }
    ~TFlagAttivo() { m_flag = false; }
    TFlagAttivo(const TFlagAttivo&) = delete;
    TFlagAttivo& operator=(const TFlagAttivo&) = delete;

private:
    bool& m_flag;
};
// The check's lines with the box's name after the first one.
QStringList ConCampo(const TMaskObj& campo, QStringList righe) {
    QString nome = campo.ResInfoData().Descrizione.trimmed();
    if (nome.isEmpty()) nome = campo.HelpCaption.trimmed();
    if (nome.isEmpty()) nome = campo.ResInfoData().Caption.trimmed();
    if (!nome.isEmpty()) righe.insert(1, QStringLiteral("Campo: ") + nome);
    return righe;
}

// A limit written as the box writes its amounts (whole euros in a box of
// whole euros); a zero, which the box shows empty, as a number.
QString TestoLimite(const TMaskObj& campo, double limite) {
    const bool corta = campo.ResInfoData().ShortView == 1;
    const QString testo = FormattaImporto(campo.TipoInput, limite, corta);
    if (!testo.isEmpty()) return testo;
    return FormattaImporto(campo.TipoInput, 1, corta).contains(u',') ? QStringLiteral("0,00")
                                                                     : QStringLiteral("0");
}

} // namespace

TRispostaControllo ViewMessaggioControllo(const QStringList& righe) {
    if (PrgConf.Impostazioni.DisabilitaControlloLimiti) {
        const int risposta =
            ViewQueryMessaggioRigheCaption(righe, QString(), tmAttenzione, {tbSi, tbNo}, tbNo,
                                           {QStringLiteral("Continua"), QStringLiteral("Correggi")});
        // Closing the dialog without an answer keeps the user in the field.
        return risposta == mrYes ? TRispostaControllo::Continua : TRispostaControllo::Correggi;
    }
    ViewMessaggio(righe, QString(), tmAttenzione);
    return TRispostaControllo::Correggi;
}

void TMaskObj::HandleOnEnter() {
    TFlagAttivo attivo(FInOnEnter);
    m_coloreTesto = QColor();
    if (m_host) m_host->CreateLookup(*this);
    // Numbers are edited plain: no thousands separators, no forced decimals.
    if (IsImporto(TipoInput))
        m_testo = SeZeroVuoto(TestoDecimale(AsFloat()));
    else if (IsIntero(TipoInput))
        m_testo = SeZeroVuoto(TestoDecimale(AsInteger()));
    TestoModificato();
    NotificaVista();
    if (m_host) m_host->EvidenziaEtichetta(*this, true);
    if (OnEnter) OnEnter(*this);
}

bool TMaskObj::Controlla(const QStringList& righe) {
    // "Continua" lets the focus go where the user sent it: the control that
    // was active when the check started.
    if (ViewMessaggioControllo(righe) == TRispostaControllo::Continua) return true;
    if (m_vista) m_vista->RiprendiFuoco();
    return false;
}

QString TMaskObj::NomeVisibile() const {
    const QString descrizione = FResInfoData.Descrizione.trimmed();
    return descrizione.isEmpty() ? FResInfoData.NomeCampo : descrizione;
}

QStringList TMaskObj::ImportoTroppoGrande() const {
    if (!IsImporto(TipoInput) || TipoInput == TIPO_INPUT_DECIMAL_0_100) return {};
    const double valore = AsFloat();
    if (!std::isfinite(valore)) return {};
    // A minus sign takes one of the characters.
    const double limite = valore < 0 ? 1e15 : 1e16;
    static_assert(MAX_CIFRE_IMPORTO == 16, "limite is ten to the MAX_CIFRE_IMPORTO");
    // Near the limit the double is too coarse to judge (9.999.999.999.999.999
    // reads as 10^16): the text's own digits decide.
    qint64 euro = 0;
    if (std::fabs(valore) >= LIMITE_INTERI_ESATTI && AsImportoEsatto(euro)) {
        if (euro < 0 ? euro > -1000000000000000LL : euro < 10000000000000000LL) return {};
    } else if (std::fabs(ArrotondaUnita(valore)) < limite) {
        return {};
    }
    return {QStringLiteral("Importo troppo grande nel campo \"%1\": %2").arg(NomeVisibile(), LeggiTesto()),
            QStringLiteral("Un importo ha al massimo %1 cifre in euro (%2 se negativo).")
                .arg(MAX_CIFRE_IMPORTO)
                .arg(MAX_CIFRE_IMPORTO - 1)};
}

TEsitoUscita TMaskObj::HandleOnExit() {
    TFlagAttivo attivo(FInOnExit);
    try {
        return EseguiUscita();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("OnExit"));
        return TEsitoUscita::Errore;
    }
}

TEsitoUscita TMaskObj::EseguiUscita() {
    if (m_host) m_host->DestroyLookup(*this);
    const int tipo = TipoInput;

    // The typed code is looked up when the field is left; an unknown code
    // is told to the user and stays as typed.
    if (IsLookup(tipo) && m_host) m_host->AggiornaDescrizione(*this);

    // 0. A text that is no number (pasted, or written by a program) is
    // refused with its reason, never emptied in silence.
    if ((IsImporto(tipo) || IsIntero(tipo)) && !m_numeroValido) {
        const QString testo = AsString();
        static const QRegularExpression intero(QStringLiteral("^[+-]?\\d+$"));
        double numero = 0;
        const bool numerico = IsIntero(tipo) ? intero.match(testo).hasMatch() : StrToNumero(testo, &numero);
        if (!testo.isEmpty() && !numerico &&
            !Controlla(
                {QStringLiteral("Valore non numerico: \"") + LeggiTesto() + u'"',
                 QStringLiteral("Il campo accetta solo cifre, il segno meno e la virgola dei decimali.")}))
            return TEsitoUscita::Correggi;
    }

    // An amount wider than the database and the filing file hold is refused
    // here, whatever the limits setting allows: left in the field, it would
    // reach the questions of the save and be refused only by the database.
    // The typed text stays for the user to correct.
    if (const QStringList troppo = ImportoTroppoGrande(); !troppo.isEmpty()) {
        ViewMessaggio(troppo, QString(), tmErrore);
        if (m_vista) m_vista->RiprendiFuoco();
        return TEsitoUscita::Correggi;
    }

    // 1. Formatting.
    if (IsImporto(tipo)) {
        const double numero = AsFloat();
        qint64 euro = 0;
        if (std::fabs(numero) >= LIMITE_INTERI_ESATTI && AsImportoEsatto(euro))
            SetAsImportoIntero(euro);
        else
            SetAsFloat(numero);
    } else if (IsIntero(tipo)) {
        SetAsInteger(AsInteger());
    } else if (IsData(tipo)) {
        const QString data = FormattaDataDigitata(m_testo);
        if (data.isEmpty()) {
            Scrivi(QString());
        } else if (IsDataValida(data)) {
            SetAsString(data);
        } else if (const QStringList inesistente = DataInesistente(data); !inesistente.isEmpty()) {
            if (!Controlla(inesistente)) return TEsitoUscita::Correggi;
        } else {
            const QString oggi = DataToStr(QDate::currentDate());
            if (!Controlla({QStringLiteral("Formato data non valido"), QStringLiteral("Es.: "),
                            oggi + QStringLiteral(" - ") + QString(oggi).remove(u'/')}))
                return TEsitoUscita::Correggi;
        }
    } else if (tipo == TIPO_INPUT_MESI) {
        SetAsString(AsString());
    } else if (tipo == TIPO_INPUT_CODICI_ANAGRAFICA_UNICA || tipo == TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA ||
               tipo == TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA) {
        // The code is kept whatever the check says: the check only tells.
        ControllaCodiceFiscale(AsString(), QString(), QString(), false);
        SetAsString(AsString());
    } else if (IsLookup(tipo)) {
        SetAsString(AsString());
    }

    // 2. Limits: the message names the box and shows the limits as the box
    // shows its amounts (whole euros in a box of whole euros).
    if (IsImporto(tipo)) {
        const double v = AsFloat();
        if (v != 0 && (v < FMinFloatValue || v > FMaxFloatValue) &&
            !Controlla(ConCampo(*this, {QStringLiteral("Valore fuori dai limiti."),
                                        QStringLiteral("Min: ") + TestoLimite(*this, FMinFloatValue),
                                        QStringLiteral("Max: ") + TestoLimite(*this, FMaxFloatValue)})))
            return TEsitoUscita::Correggi;
    } else if (IsData(tipo)) {
        const QString data = AsString();
        if (IsDataValida(data)) {
            const double giorno = NumeroDaData(data);
            if ((giorno < FMinFloatValue || giorno > FMaxFloatValue) &&
                !Controlla({QStringLiteral("Data fuori dai limiti."),
                            QStringLiteral("Min: ") + TestoDataDaNumero(FMinFloatValue),
                            QStringLiteral("Max: ") + TestoDataDaNumero(FMaxFloatValue)}))
                return TEsitoUscita::Correggi;
        }
    } else if (IsIntero(tipo)) {
        const int32_t v = AsInteger();
        if (v != 0 && (v < FMinIntValue || v > FMaxIntValue) &&
            !Controlla(ConCampo(*this, {QStringLiteral("Valore fuori dai limiti."),
                                        QStringLiteral("Min: ") + QString::number(FMinIntValue),
                                        QStringLiteral("Max: ") + QString::number(FMaxIntValue)})))
            return TEsitoUscita::Correggi;
    } else if (IsListaOpzioni()) {
        const QString valore = AsString().trimmed();
        if (!valore.isEmpty() && !ComboBoxValore.isEmpty() && !ComboBoxValore.contains(valore) &&
            !Controlla(ConCampo(
                *this, {QStringLiteral("Valore non presente nella lista."),
                        QStringLiteral("Valori ammessi: ") + ComboBoxValore.join(QStringLiteral(", "))})))
            return TEsitoUscita::Correggi;
    } else if (tipo == TIPO_INPUT_GG_MM) {
        const QString valore = AsString();
        if (!valore.isEmpty() && !IsDataValida(FormattaDataDigitata(valore + AnnoDichiarazione)) &&
            !Controlla({QStringLiteral("Formato data non valido"), QStringLiteral("Esempio: 1805")}))
            return TEsitoUscita::Correggi;
    } else if (tipo == TIPO_INPUT_MM_AAAA) {
        const QString valore = AsString();
        if (!valore.isEmpty() && !IsDataValida(FormattaDataDigitata(QStringLiteral("01") + valore)) &&
            !Controlla({QStringLiteral("Formato data non valido"), QStringLiteral("Es.: 102010")}))
            return TEsitoUscita::Correggi;
    }

    // 3. Control table.
    if (FTabellaDiControllo) {
        const QString valore = AsString().trimmed();
        if (!valore.isEmpty() && !FTabellaDiControllo->Contiene(valore) &&
            !Controlla({QStringLiteral("Valore non presente in tabella")}))
            return TEsitoUscita::Correggi;
    }

    // 4. Finish.
    if (IsImporto(tipo) || IsIntero(tipo)) {
        if (AsFloat() < 0) m_coloreTesto = ColoriMaskObj::TestoNegativo;
        NotificaVista();
    }
    if (OnExit) OnExit(*this);
    if (m_host) m_host->EvidenziaEtichetta(*this, false);
    return TEsitoUscita::Completata;
}

bool TMaskObj::HandleOnKeyDown(int tasto, Qt::KeyboardModifiers shift) {
    TFlagAttivo attivo(FInOnKeyDown);
    if (m_vista && m_vista->CliccaEditButton(tasto)) return true;
    if (IsPopup(TipoInput) && tasto == Qt::Key_F8) {
        if (m_vista) m_vista->ApriPopup();
        return true;
    }
    if (OnKeyDown) {
        int t = tasto;
        OnKeyDown(*this, t, shift);
        return t == 0;
    }
    return false;
}

QChar TMaskObj::HandleOnKeyPress(QChar carattere) {
    TFlagAttivo attivo(FInOnKeyPress);
    const char16_t c = carattere.unicode();
    if (c == TastoEsc) return QChar();
    const bool controllo = c == TastoBackspace || c == TastoInvio;
    QChar risultato = carattere;
    if (IsData(TipoInput)) {
        if (!controllo && c != u'/' && !IsCifra(carattere)) risultato = QChar();
    } else if (IsSoloCifre(TipoInput)) {
        if (!controllo && !IsCifra(carattere)) risultato = QChar();
    } else if (IsImporto(TipoInput) || IsIntero(TipoInput)) {
        // A number takes digits, its sign, the thousands point and, where it
        // has decimals, the comma: a letter would only be lost at the exit.
        const bool senzaDecimali = TipoInput == TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC ||
                                   TipoInput == TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC ||
                                   IsIntero(TipoInput);
        const bool ammesso = IsCifra(carattere) || c == u'-' || c == u'+' ||
                             (c == u'.' && IsImporto(TipoInput)) || (c == u',' && !senzaDecimali) ||
                             (c == u'%' && TipoInput == TIPO_INPUT_DECIMAL_0_100);
        if (!controllo && !ammesso) risultato = QChar();
    } else if (m_host) {
        m_host->LookupKeyPress(*this, carattere);
    }
    // Every editor writes letters in upper case.
    if (!risultato.isNull() && c >= u'a' && c <= u'z') risultato = risultato.toUpper();
    if (OnKeyPress) OnKeyPress(*this, risultato);
    return risultato;
}

void TMaskObj::ImpostaTestoDigitato(const QString& testo) {
    if (TipoInput == TIPO_INPUT_NONE || TipoInput == TIPO_INPUT_CHECKBOX || TipoInput == TIPO_INPUT_BUTTON)
        return;
    m_testo = testo.toUpper();
    TestoModificato();
    const int massimo = MaxLength();
    if (massimo >= 0) m_testo.truncate(massimo);
    HandleOnChange();
    if (m_testo != testo) NotificaVista();
}

void TMaskObj::ImpostaSpuntaDaUtente(bool spuntato) {
    if (TipoInput != TIPO_INPUT_CHECKBOX) return;
    m_spuntato = spuntato;
    m_testo = spuntato ? QStringLiteral("X") : QString();
    TestoModificato();
    HandleOnChange();
}

void TMaskObj::HandleOnChange() {
    TFlagAttivo attivo(FInOnChange);
    const int tipo = TipoInput;
    Testo();
    bool filtrato = true;
    if (IsData(tipo)) {
        if (!m_testo.isEmpty()) m_testo = TieniCaratteriData(m_testo);
    } else if (IsSoloCifre(tipo)) {
        if (!m_testo.isEmpty() && !::IsSoloCifre(m_testo)) m_testo.clear();
    } else if (tipo == TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC ||
               tipo == TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC) {
        if (!m_testo.isEmpty()) {
            // A pasted amount with decimals is read as the amount it is and
            // rounded to units; only dropping its separators would make
            // 1.234,56 a hundred times larger.
            if (m_testo.contains(u','))
                m_testo = SeZeroVuoto(
                    TestoDecimale(ArrotondaUnita(NumeroDaTesto(TieniCaratteriImporto(m_testo, true)))));
            else
                m_testo = TieniCaratteriIntero(m_testo);
        }
    } else {
        filtrato = false;
    }
    if (filtrato) TestoModificato();
    if (filtrato && m_testo.isEmpty()) return;
    if (OnChange) OnChange(*this);
}

void TMaskObj::HandleOnClick() {
    TFlagAttivo attivo(FInOnClick);
    if (OnClick) OnClick(*this);
}
