/*
 * Evaluates an arithmetic expression directly from its text, in one pass from left to right and
 * without building a tree. Espressione handles sums and calls Termine for products, which calls
 * Fattore for numbers, brackets and functions; brackets and arguments lead back to Espressione.
 * They share the scanning position and the error flag: once an error is set, the loops end and the
 * partial value travels back to Esegui. Sizes are checked before an operation is carried out, not
 * after.
 */
#include "masks/LibEspressioni.h"

#include <QStringList>

#include <cmath>
#include <optional>
#include <vector>

namespace {

// Sums compare values with kLimite, the other operations compare logarithms with
// kEsponenteMassimo, so the two must change together. kLimiteMantissa is a tenth of kLimite
// because Numero tests it before it multiplies by ten.
constexpr double kLimite = 1e37;
constexpr double kLimiteMantissa = 1e36;
constexpr int kEsponenteMassimo = 37;

// Below 10^-37 a result counts as 0; above 10^37 it is an overflow.
enum class TScala { Normale, Zero, Overflow };

// Takes the logarithm rather than the value, so that a size can be judged before it is computed:
// 1e20 * 1e20 gives 40 and is an Overflow. Exactly 37 and -37 are still Normale.
TScala Scala(double log10Valore) {
    if (log10Valore < -kEsponenteMassimo) return TScala::Zero;
    if (log10Valore > kEsponenteMassimo) return TScala::Overflow;
    return TScala::Normale;
}

bool IsCifra(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool IsLettera(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// One object reads one text once: the position only moves forward and an error is never cleared.
// Errors are not thrown, so a method that has read an operand must test m_errore before it uses
// the value.
class TValutatore {
public:
    explicit TValutatore(const QString& testo) : m_testo(testo) {}

    TRisultatoEspressione Esegui() {
        TRisultatoEspressione r;
        r.Valore = Espressione();
        if (!m_errore) {
            SaltaSpazi();
            // The outermost Espressione stops without an error at the first character it cannot
            // continue with, so a stray ")" or other left-over text is noticed here. "2+3 4" gives
            // 5 with the error at position 5.
            if (m_pos <= m_testo.size()) Errore(TErroreEspressione::CaratteriInEccesso);
        }
        r.Errore = m_errore ? m_codice : TErroreEspressione::Nessuno;
        r.Posizione = m_errore ? int(m_posErrore) : 0;
        return r;
    }

private:
    // The character at the scanning position (1-based); null at the end.
    QChar Ch() const { return m_pos <= m_testo.size() ? m_testo.at(m_pos - 1) : QChar(); }
    bool Fine() const { return m_pos > m_testo.size(); }
    void SaltaSpazi() {
        while (!Fine() && Ch() == u' ')
            ++m_pos;
    }
    // Only the first error counts; the reading stops there.
    void Errore(TErroreEspressione codice) {
        if (m_errore) return;
        m_errore = true;
        m_codice = codice;
        m_posErrore = m_pos;
    }
    // Lets a failing operation record its error and return in one statement. The 0 takes the place
    // of the running value, while the places that call Errore directly keep it: "1/0" gives 0,
    // "(2+3" gives 5.
    double Fallita(TErroreEspressione codice) {
        Errore(codice);
        return 0;
    }

    // 0 below 10^-37 and an overflow (0) above 10^37; nothing within.
    std::optional<double> FuoriScala(double log10Valore) {
        switch (Scala(log10Valore)) {
        case TScala::Zero:
            return 0.0;
        case TScala::Overflow:
            return Fallita(TErroreEspressione::Overflow);
        case TScala::Normale:
            break;
        }
        return std::nullopt;
    }

    double Somma(double a, double b) {
        // The limit is moved to the other side so that the sum is not formed when it is too large:
        // with 9e36 and 2e36, 9e36 > 1e37 - 2e36 holds and the result is an Overflow. Operands of
        // opposite sign cannot exceed the larger of the two in size, so they need no test.
        if ((a > 0 && b > 0 && a > kLimite - b) || (a < 0 && b < 0 && a < -b - kLimite))
            return Fallita(TErroreEspressione::Overflow);
        return a + b;
    }
    double Differenza(double a, double b) {
        if ((a < 0 && b > 0 && a < b - kLimite) || (a > 0 && b < 0 && a > b + kLimite))
            return Fallita(TErroreEspressione::Overflow);
        return a - b;
    }
    double Prodotto(double a, double b) {
        if (a == 0 || b == 0) return 0;
        // The condition asks whether the optional holds a result, not whether that result is
        // nonzero: a 0 for a product too small to count is returned as well.
        if (const auto r = FuoriScala(std::log10(std::fabs(a)) + std::log10(std::fabs(b)))) return *r;
        return a * b;
    }
    double Quoziente(double a, double b) {
        // Tested before the dividend, so that 0/0 is a division by zero and not 0. The divisor has
        // been read by now, so "1/0" reports position 4.
        if (b == 0) return Fallita(TErroreEspressione::DivisionePerZero);
        if (a == 0) return 0;
        if (const auto r = FuoriScala(std::log10(std::fabs(a)) - std::log10(std::fabs(b)))) return *r;
        return a / b;
    }

    // expression: [sign] term { ("+" | "-") term }
    double Espressione() {
        // The outermost expression counts as 1, so 199 nested brackets are read and 200 are
        // refused. Both ways out take their own level off again.
        if (++m_profondita > PROFONDITA_MASSIMA_ESPRESSIONE) {
            --m_profondita;
            return Fallita(TErroreEspressione::TroppoAnnidata);
        }
        SaltaSpazi();
        // A sign before an operand is accepted only here, at the start of an expression, and
        // applies to the whole first term: "-2*3" is -(2*3). "2*-3" is a wrong character; "2*(-3)"
        // is accepted.
        bool negativo = false;
        if (Ch() == u'+' || Ch() == u'-') {
            negativo = Ch() == u'-';
            ++m_pos;
        }
        double valore = Termine();
        if (negativo) valore = -valore;
        // Each term is applied to the running value at once, so operators of the same rank group
        // from the left: 10-4-3 gives 3.
        while (!m_errore) {
            SaltaSpazi();
            const QChar op = Ch();
            if (op != u'+' && op != u'-') break;
            ++m_pos;
            const double b = Termine();
            if (m_errore) break; // an operand not read completely is not applied
            valore = op == u'+' ? Somma(valore, b) : Differenza(valore, b);
        }
        --m_profondita;
        return valore;
    }

    // term: factor { ("*" | "/") factor }
    double Termine() {
        double valore = Fattore();
        while (!m_errore) {
            SaltaSpazi();
            const QChar op = Ch();
            if (op != u'*' && op != u'/') break;
            ++m_pos;
            const double b = Fattore();
            if (m_errore) break;
            valore = op == u'*' ? Prodotto(valore, b) : Quoziente(valore, b);
        }
        return valore;
    }

    // factor: "(" expression ")" | unsigned number | function
    double Fattore() {
        SaltaSpazi();
        if (Fine()) return Fallita(TErroreEspressione::FineInattesa);
        const QChar c = Ch();
        if (c == u'(') {
            ++m_pos;
            const double valore = Espressione();
            if (m_errore) return valore;
            if (Fine()) {
                Errore(TErroreEspressione::FineInattesa);
                return valore;
            }
            if (Ch() != u')') {
                Errore(TErroreEspressione::ParentesiNonChiusa);
                return valore;
            }
            ++m_pos;
            return valore;
        }
        if (IsCifra(c)) return Numero();
        if (IsLettera(c)) return Funzione();
        return Fallita(TErroreEspressione::CarattereNonValido);
    }

    // A digit must follow: at the end of the text that is an incomplete
    // expression, before any other character the error given.
    bool RichiediCifra(TErroreEspressione altrimenti) {
        if (IsCifra(Ch())) return true;
        Errore(Fine() ? TErroreEspressione::FineInattesa : altrimenti);
        return false;
    }

    // digits [ "." digits ] [ ("e" | "E") [sign] digits ]
    double Numero() {
        double mantissa = 0;
        while (IsCifra(Ch())) {
            // Tested before the multiplication: a mantissa of at most 1e36 can take one more digit
            // without going much past 1e37.
            if (mantissa > kLimiteMantissa) {
                Errore(TErroreEspressione::NumeroTroppoGrande);
                return mantissa;
            }
            mantissa = mantissa * 10 + (Ch().unicode() - u'0');
            ++m_pos;
        }
        // The decimal sign is the point. A comma ends the number, since it separates arguments:
        // "1,5" leaves ",5" over.
        if (Ch() == u'.') {
            ++m_pos;
            if (!RichiediCifra(TErroreEspressione::PuntoSenzaCifre)) return mantissa;
            double peso = 0.1;
            while (IsCifra(Ch())) {
                mantissa += (Ch().unicode() - u'0') * peso;
                peso /= 10;
                ++m_pos;
            }
        }
        if (Ch() != u'e' && Ch() != u'E') return mantissa;
        ++m_pos;
        bool esponenteNegativo = false;
        if (Ch() == u'+' || Ch() == u'-') {
            esponenteNegativo = Ch() == u'-';
            ++m_pos;
        }
        if (!RichiediCifra(TErroreEspressione::EsponenteNonNumerico)) return mantissa;
        int esponente = 0;
        while (IsCifra(Ch())) {
            // Capped so that a long run of digits cannot overflow the integer.
            if (esponente <= kEsponenteMassimo) esponente = esponente * 10 + (Ch().unicode() - u'0');
            ++m_pos;
        }
        // Applies to negative exponents too: "1e-40" is an error, not a 0.
        if (esponente > kEsponenteMassimo) {
            Errore(TErroreEspressione::EsponenteTroppoGrande);
            return mantissa;
        }
        if (mantissa == 0) return 0;
        const double scala = std::pow(10.0, esponente);
        // The mantissa counts as well: 50e37 has an allowed exponent, but its logarithm is about
        // 38.7 and it is refused; 0.001e-36 comes to -39 and is read as 0.
        switch (Scala(std::log10(mantissa) + (esponenteNegativo ? -esponente : esponente))) {
        case TScala::Zero:
            return 0;
        case TScala::Overflow:
            Errore(TErroreEspressione::NumeroTroppoGrande);
            return mantissa;
        case TScala::Normale:
            break;
        }
        return esponenteNegativo ? mantissa * (1 / scala) : mantissa * scala;
    }

    // NAME [ "(" expression { "," expression } ")" ]
    double Funzione() {
        QString nome;
        // Names are raised to upper case, so "sqrt" works too. Digits are not part of them: "LN2"
        // is LN without its argument.
        while (IsLettera(Ch())) {
            nome += Ch().toUpper();
            ++m_pos;
        }
        SaltaSpazi();
        std::vector<double> argomenti;
        if (Ch() == u'(') {
            ++m_pos;
            SaltaSpazi();
            if (Ch() == u')') {
                ++m_pos; // "()" is an empty list of arguments
            } else {
                for (;;) {
                    const double a = Espressione();
                    if (m_errore) return 0;
                    argomenti.push_back(a);
                    SaltaSpazi();
                    if (Fine()) return Fallita(TErroreEspressione::FineInattesa);
                    if (Ch() == u',') {
                        ++m_pos;
                        continue;
                    }
                    if (Ch() == u')') {
                        ++m_pos;
                        break;
                    }
                    return Fallita(TErroreEspressione::ArgomentiMalFormati);
                }
            }
        }
        // The name is looked up after its arguments have been read, so FOO(1/0) reports the
        // division, while FOO(1) reports the unknown function.
        return Applica(nome, argomenti);
    }

    double Applica(const QString& nome, const std::vector<double>& argomenti) {
        if (nome == u"PI") {
            if (!argomenti.empty()) return Fallita(TErroreEspressione::ArgomentiInEccesso);
            return 4 * std::atan(1.0);
        }
        // A name added here needs its own branch below, because what matches none of them is
        // calculated as SQRT.
        static const QStringList kUnArgomento = {
            QStringLiteral("ABS"), QStringLiteral("ARCTAN"), QStringLiteral("COS"), QStringLiteral("EXP"),
            QStringLiteral("LN"),  QStringLiteral("SIN"),    QStringLiteral("SQR"), QStringLiteral("SQRT")};
        if (!kUnArgomento.contains(nome)) return Fallita(TErroreEspressione::FunzioneSconosciuta);
        if (argomenti.empty()) return Fallita(TErroreEspressione::ArgomentoMancante);
        if (argomenti.size() > 1) return Fallita(TErroreEspressione::ArgomentiInEccesso);
        const double x = argomenti.front();
        if (nome == u"ABS") return std::fabs(x);
        if (nome == u"ARCTAN") return std::atan(x);
        if (nome == u"COS") return std::cos(x);
        if (nome == u"SIN") return std::sin(x);
        if (nome == u"EXP") {
            // The decimal logarithm of e^x is x / ln 10: EXP(100) comes to about 43.4 and is an
            // Overflow, EXP(-100) is 0.
            if (const auto r = FuoriScala(x / std::log(10.0))) return *r;
            return std::exp(x);
        }
        if (nome == u"LN") {
            if (x <= 0) return Fallita(TErroreEspressione::ArgomentoFuoriDominio);
            return std::log(x);
        }
        // SQR is the square and SQRT the root: SQR(3) is 9, SQRT(9) is 3.
        if (nome == u"SQR") {
            if (x == 0) return 0;
            if (const auto r = FuoriScala(2 * std::log10(std::fabs(x)))) return *r;
            return x * x;
        }
        // SQRT
        if (x < 0) return Fallita(TErroreEspressione::ArgomentoFuoriDominio);
        return std::sqrt(x);
    }

    const QString m_testo;
    // 1-based, so that it can be reported as it is while 0 stays free for no error; size + 1 means
    // the end.
    qsizetype m_pos = 1;
    bool m_errore = false;
    TErroreEspressione m_codice = TErroreEspressione::Nessuno;
    qsizetype m_posErrore = 0;
    int m_profondita = 0;
};

} // namespace

TRisultatoEspressione ValutaEspressione(const QString& espressione) {
    return TValutatore(espressione).Esegui();
}

void ValutaEspressione(const QString& espressione, double& valore, uint8_t& posizioneErrore) {
    const TRisultatoEspressione r = ValutaEspressione(espressione);
    // Written on an error too, so the caller has to look at posizioneErrore before using it.
    valore = r.Valore;
    posizioneErrore = uint8_t(r.Posizione > 255 ? 255 : r.Posizione);
}

QString DescrizioneErroreEspressione(const TRisultatoEspressione& risultato) {
    QString testo;
    switch (risultato.Errore) {
    case TErroreEspressione::Nessuno:
        return QString();
    case TErroreEspressione::FineInattesa:
        testo = QStringLiteral("Espressione incompleta");
        break;
    case TErroreEspressione::PuntoSenzaCifre:
        testo = QStringLiteral("Dopo il punto decimale manca una cifra");
        break;
    case TErroreEspressione::EsponenteNonNumerico:
        testo = QStringLiteral("L'esponente deve essere un numero");
        break;
    case TErroreEspressione::NumeroTroppoGrande:
        testo = QStringLiteral("Numero troppo grande");
        break;
    case TErroreEspressione::EsponenteTroppoGrande:
        testo = QStringLiteral("Esponente troppo grande (massimo 37)");
        break;
    case TErroreEspressione::CarattereNonValido:
        testo = QStringLiteral("Carattere non valido");
        break;
    case TErroreEspressione::ParentesiNonChiusa:
        testo = QStringLiteral("Manca la parentesi chiusa \")\"");
        break;
    case TErroreEspressione::ArgomentiMalFormati:
        testo = QStringLiteral("Gli argomenti della funzione vanno separati da \",\" e chiusi da \")\"");
        break;
    case TErroreEspressione::FunzioneSconosciuta:
        testo = QStringLiteral("Funzione sconosciuta");
        break;
    case TErroreEspressione::ArgomentoMancante:
        testo = QStringLiteral("Manca l'argomento della funzione");
        break;
    case TErroreEspressione::ArgomentiInEccesso:
        testo = QStringLiteral("Troppi argomenti per la funzione");
        break;
    case TErroreEspressione::ArgomentoFuoriDominio:
        testo = QStringLiteral("Argomento non ammesso per la funzione");
        break;
    case TErroreEspressione::DivisionePerZero:
        testo = QStringLiteral("Divisione per zero");
        break;
    case TErroreEspressione::Overflow:
        testo = QStringLiteral("Risultato troppo grande (oltre 10^37)");
        break;
    case TErroreEspressione::CaratteriInEccesso:
        testo = QStringLiteral("Caratteri in eccesso dopo l'espressione");
        break;
    case TErroreEspressione::TroppoAnnidata:
        testo = QStringLiteral("Troppe parentesi annidate");
        break;
    }
    return testo + QStringLiteral(" alla posizione ") + QString::number(risultato.Posizione);
}
