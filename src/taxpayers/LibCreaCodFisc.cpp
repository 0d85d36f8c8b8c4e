#include "taxpayers/LibCreaCodFisc.h"

#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"
#include "framework/LibMessaggi.h"
#include "framework/LibStringUtils.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

const QString kAttenzione = QStringLiteral("Attenzione");

// Month letters, January to December.
constexpr QStringView kMesi = u"ABCDEHLMPRST";
// Letters that stand for the digits 0 to 9 in an omocodic code.
constexpr QStringView kOmocodia = u"LMNPQRSTUV";
// The decree's table for odd positions, indexed by letter ordinal; the digits
// 0 to 9 take the values of the letters A to J.
constexpr int kValoriDispari[26] = {1,  0,  5, 7, 9, 13, 15, 17, 19, 21, 2,  4,  18,
                                    20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};
// Two-digit birth years up to the tax year's are this century's: a code of
// year 20 belongs to a child born in 2020, not to a person born in 1920.
int UltimoAnnoSecoloCorrente() {
    return AnnoDichiarazione.right(2).toInt();
}

bool IsLetteraCF(QChar c) {
    return c >= u'A' && c <= u'Z';
}
bool IsCifraCF(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool IsVocale(QChar c) {
    return QStringView(u"AEIOU").contains(c);
}

// The letter "A" to "Z" a character of a surname or name stands for: a
// lower-case letter is raised, an accented one taken as its plain letter
// ("Ù" is "U"); a null QChar for anything else.
QChar LetteraNome(QChar c) {
    if (IsLetteraCF(c)) return c;
    if (c >= u'a' && c <= u'z') return QChar(c.unicode() - u'a' + u'A');
    if (c.unicode() < 0x80 || c.decompositionTag() != QChar::Canonical) return QChar();
    // A canonical decomposition is the plain letter followed by its marks.
    const QString d = QString(c).normalized(QString::NormalizationForm_D);
    for (qsizetype i = 1; i < d.size(); ++i)
        if (!d.at(i).isMark()) return QChar();
    return d.isEmpty() ? QChar() : LetteraNome(d.at(0));
}

// What may stand between the letters of a surname or name without counting:
// blanks, apostrophes (typed or typographic), hyphens and dots.
bool IsSeparatoreNome(QChar c) {
    return c.isSpace() || c == u'\'' || c == u'\u2019' || c == u'\u2018' || c == u'`' || c == u'.' ||
           c.category() == QChar::Punctuation_Dash;
}

// A surname or name that gives a code: at least one letter, and nothing but
// letters and separators (a digit or a sign is a typing error, not a name).
bool IsNomeValido(const QString& s) {
    bool lettera = false;
    for (QChar c : s) {
        if (!LetteraNome(c).isNull())
            lettera = true;
        else if (!IsSeparatoreNome(c) && !c.isMark()) // an accent typed apart from its letter
            return false;
    }
    return lettera;
}

bool IsSoloCifreCF(QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!IsCifraCF(c)) return false;
    return true;
}

// Positions (from 0) that hold digits, or the omocodia letters standing for them.
bool IsPosizioneCifra(qsizetype i) {
    return i == 6 || i == 7 || i == 9 || i == 10 || (i >= 12 && i <= 14);
}

// Only "a" to "z" are raised: a full Unicode upper case could change the
// length of the code ("ß" becomes "SS") and move every position after it.
QString MaiuscoloCodice(const QString& s) {
    QString r = s;
    for (QChar& c : r)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - u'a' + u'A');
    return r;
}

QString CodiceTreLettere(const QString& testo, bool nome) {
    QString consonanti;
    QString vocali;
    for (QChar c : LettereCodiceFiscale(testo))
        (IsVocale(c) ? vocali : consonanti) += c;
    if (consonanti.isEmpty() && vocali.isEmpty()) return QString();
    if (nome && consonanti.size() >= 4) return QString(consonanti[0]) + consonanti[2] + consonanti[3];
    return (consonanti + vocali + QStringLiteral("XXX")).left(3);
}

// What the first 15 characters of an upper-case 16-character code say.
struct TAnalisiCodice {
    QChar CarattereErrato; // not null: a character that no digit position may hold
    bool Omocodico = false;
    QChar Controllo; // the check letter; null when a letter position holds something else
};

TAnalisiCodice AnalizzaCodice(const QString& c) {
    TAnalisiCodice a;
    bool letteraErrata = false;
    for (qsizetype i = 0; i < 15; ++i) {
        const QChar ch = c.at(i);
        if (IsPosizioneCifra(i)) {
            if (kOmocodia.contains(ch))
                a.Omocodico = true;
            else if (!IsCifraCF(ch)) {
                a.CarattereErrato = ch;
                return a;
            }
        } else if (!IsLetteraCF(ch)) {
            // A digit where a letter belongs would still have a value in the
            // tables; it must not make a well-formed code out of a wrong one.
            letteraErrata = true;
        }
    }
    if (!letteraErrata) a.Controllo = CarattereControlloCodiceFiscale(c.left(15));
    return a;
}

// The code with every omocodia letter at a digit position turned into its digit.
QString DecodificaOmocodia(const QString& c) {
    QString d = c;
    for (qsizetype i = 0; i < d.size() && i < 15; ++i) {
        if (!IsPosizioneCifra(i)) continue;
        const qsizetype cifra = kOmocodia.indexOf(d.at(i));
        if (cifra >= 0) d[i] = QChar(u'0' + static_cast<char16_t>(cifra));
    }
    return d;
}

bool IsGiornoValido(int giorno) {
    return (giorno >= 1 && giorno <= 31) || (giorno >= 41 && giorno <= 71);
}

// The four-digit birth year of a code's two (see UltimoAnnoSecoloCorrente).
int AnnoCompleto(int anno) {
    return anno + (anno <= UltimoAnnoSecoloCorrente() ? 2000 : 1900);
}

// The birth date of a decoded code (digits at every digit position) exists:
// no 31 April, no 30 February, 29 February only in a leap year. Month and day
// must already have been found in range.
bool IsDataCodiceReale(const QString& decodificato) {
    const int mese = static_cast<int>(kMesi.indexOf(decodificato.at(8))) + 1;
    int giorno = decodificato.mid(9, 2).toInt();
    if (giorno > 40) giorno -= 40;
    return QDate(AnnoCompleto(decodificato.mid(6, 2).toInt()), mese, giorno).isValid();
}

TEsitoControlloCF Errore(const QStringList& righe, const QString& caption = kAttenzione) {
    return TEsitoControlloCF{false, righe, caption};
}

bool Mostra(const TEsitoControlloCF& esito) {
    if (!esito.Valido && !esito.Righe.isEmpty()) ViewMessaggio(esito.Righe, esito.Caption, tmErrore);
    return esito.Valido;
}

// "dd/mm/yyyy" with two-digit day and month, four-digit year, and a real date.
bool IsDataNascitaValida(const QString& d) {
    if (d.size() != 10 || d.at(2) != u'/' || d.at(5) != u'/') return false;
    const QStringView v(d);
    if (!IsSoloCifreCF(v.mid(0, 2)) || !IsSoloCifreCF(v.mid(3, 2)) || !IsSoloCifreCF(v.mid(6, 4)))
        return false;
    return QDate(v.mid(6, 4).toInt(), v.mid(3, 2).toInt(), v.mid(0, 2).toInt()).isValid();
}

// A letter and three digits. Anything longer, or a sign or blank among the
// digits, can never give a right code: a longer one would push the check
// character out of place, and a sign would leave a code without one.
bool IsCodiceCatastaleValido(const QString& c) {
    return c.size() == 4 && IsLetteraCF(c.at(0)) && IsSoloCifreCF(QStringView(c).mid(1));
}

// ---------------------------------------------------------------------------
// Decimal text of amounts. std::to_chars and std::from_chars never depend on
// the process locale, which Qt sets from the environment (an Italian locale
// would make printf write, and strtod expect, a decimal comma).

std::string TestoBreve(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

bool LeggiDecimale(const std::string& s, double& v) {
    double letto = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), letto);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    v = letto;
    return true;
}

// Adds one to a text of decimal digits.
void IncrementaCifre(std::string& cifre) {
    for (auto i = cifre.size(); i-- > 0;) {
        if (cifre[i] != '9') {
            ++cifre[i];
            return;
        }
        cifre[i] = '0';
    }
    cifre.insert(cifre.begin(), '1');
}

} // namespace

// ---------------------------------------------------------------------------

QString LettereCodiceFiscale(const QString& testo) {
    QString r;
    r.reserve(testo.size());
    for (QChar c : testo) {
        const QChar l = LetteraNome(c);
        if (!l.isNull()) r += l;
    }
    return r;
}

QString CodiceCognome(const QString& cognome) {
    return CodiceTreLettere(cognome, false);
}

QString CodiceNome(const QString& nome) {
    return CodiceTreLettere(nome, true);
}

QChar CarattereControlloCodiceFiscale(const QString& primi15) {
    if (primi15.size() != 15) return QChar();
    int somma = 0;
    for (qsizetype i = 0; i < 15; ++i) {
        const QChar c = primi15.at(i);
        int indice = 0;
        if (IsLetteraCF(c))
            indice = c.unicode() - u'A';
        else if (IsCifraCF(c))
            indice = c.unicode() - u'0';
        else
            return QChar();
        // Positions are counted from 1: index 0 is the first, odd, position.
        somma += (i % 2 == 0) ? kValoriDispari[indice] : indice;
    }
    return QChar(u'A' + static_cast<char16_t>(somma % 26));
}

void CreaCodiceFiscale(const QString& cognome, const QString& nome, const QString& sesso,
                       const QString& dataNascita, const QString& codiceCatastale, bool parziale,
                       QString& codiceFiscale) {
    codiceFiscale.clear();
    try {
        const QString cog = cognome.trimmed();
        const QString nom = nome.trimmed();
        const QString sex = sesso.trimmed().toUpper();
        const QString data = dataNascita.trimmed();
        const QString cat = codiceCatastale.trimmed().toUpper();

        if (IsNomeValido(cog))
            codiceFiscale += CodiceCognome(cog);
        else if (!parziale)
            return;

        if (IsNomeValido(nom))
            codiceFiscale += CodiceNome(nom);
        else if (!parziale) {
            codiceFiscale.clear();
            return;
        }

        const bool sessoValido = !sex.isEmpty() && (sex.at(0) == u'F' || sex.at(0) == u'M');
        if (!sessoValido && !parziale) {
            codiceFiscale.clear();
            return;
        }

        if (IsDataNascitaValida(data)) {
            codiceFiscale += data.mid(8, 2);
            codiceFiscale += kMesi.at(data.mid(3, 2).toInt() - 1);
            // Without a sex the day cannot be written: taking it for a woman's
            // would make a complete, valid-looking code out of missing data.
            if (sessoValido && sex.at(0) == u'M')
                codiceFiscale += data.left(2);
            else if (sessoValido)
                codiceFiscale += QString::number(data.left(2).toInt() + 40);
        } else if (!parziale) {
            codiceFiscale.clear();
            return;
        }

        if (IsCodiceCatastaleValido(cat))
            codiceFiscale += cat;
        else if (!parziale) {
            codiceFiscale.clear();
            return;
        }

        if (codiceFiscale.size() == 15) {
            const QChar controllo = CarattereControlloCodiceFiscale(codiceFiscale);
            if (!controllo.isNull())
                codiceFiscale += controllo;
            else if (!parziale)
                codiceFiscale.clear();
        } else if (!parziale) {
            codiceFiscale.clear();
        }
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CreaCodiceFiscale"),
                              {QStringLiteral("Cognome: ") + cognome, QStringLiteral("Nome: ") + nome,
                               QStringLiteral("Sesso: ") + sesso, QStringLiteral("Data: ") + dataNascita,
                               QStringLiteral("Codice comune: ") + codiceCatastale});
    }
}

TEsitoControlloCF VerificaPartitaIva(const QString& partitaIva) {
    if (partitaIva.isEmpty()) return {};
    // A longer text is no partita IVA even when it begins with one.
    if (partitaIva.size() != 11)
        return Errore({QStringLiteral("Errore lunghezza (Partita Iva = 11 caratteri)")}, {});
    const QStringView p(partitaIva);
    // A letter would count as 0 in the sum and could pass as a right number.
    if (!IsSoloCifreCF(p)) return Errore({QStringLiteral("Partita IVA: errata")});
    int x = 0;
    int y = 0;
    for (qsizetype i = 0; i < 10; ++i) {
        const int cifra = p.at(i).unicode() - u'0';
        if (i % 2 == 0) {
            x += cifra;
        } else {
            const int doppio = cifra * 2;
            y += doppio > 9 ? doppio - 9 : doppio;
        }
    }
    const int controllo = (10 - (x + y) % 10) % 10;
    if (p.at(10).unicode() - u'0' != controllo) return Errore({QStringLiteral("Partita IVA: errata")});
    // The check digit of zeros is a zero: "00000000000" and its kin pass the
    // sum, but no number is ever registered as 0000000 or at office 000.
    if (p.left(7) == u"0000000" || p.mid(7, 3) == u"000")
        return Errore({QStringLiteral("Partita IVA: errata")});
    return {};
}

TEsitoControlloCF VerificaCodiceFiscale(const QString& codice, const QString& cognome, const QString& nome) {
    try {
        if (codice.isEmpty() || codice.startsWith(u'#')) return {};
        if (codice.size() == 11) return VerificaPartitaIva(codice);
        if (codice.size() != 16)
            return Errore({QStringLiteral("Controllo codice fiscale: lunghezza errata")});

        const QString c = MaiuscoloCodice(codice);
        const TAnalisiCodice a = AnalizzaCodice(c);
        if (!a.CarattereErrato.isNull())
            return Errore({QStringLiteral("Codice fiscale errato: Omocodice non valido."),
                           QStringLiteral("Carattere: ") + a.CarattereErrato});
        if (!kMesi.contains(c.at(8)))
            return Errore({QStringLiteral("Codice fiscale errato: Mese non valido.")});
        const QString d = DecodificaOmocodia(c);
        if (!IsGiornoValido(d.mid(9, 2).toInt()) || !IsDataCodiceReale(d))
            return Errore({QStringLiteral("Codice fiscale errato: Giorno non valido.")});
        if (a.Controllo.isNull() || c.at(15) != a.Controllo)
            return Errore({a.Omocodico ? QStringLiteral("Codice fiscale errato: Verificare Omocodice.")
                                       : QStringLiteral("Codice fiscale errato.")});
        if (!cognome.isEmpty() && CodiceCognome(cognome) != c.left(3))
            return Errore({QStringLiteral("Controllo codice fiscale: cognome errato")});
        if (!nome.isEmpty() && CodiceNome(nome) != c.mid(3, 3))
            return Errore({QStringLiteral("Controllo codice fiscale: nome errato")});
        return {};
    } catch (...) {
        return Errore({QStringLiteral("Codice fiscale errato")});
    }
}

namespace {

bool SoloLettereECifre(QStringView s) {
    for (const QChar c : s)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))) return false;
    return true;
}

QString MotivoDaEsito(const TEsitoControlloCF& e, const QString& predefinito) {
    if (e.Valido) return QString();
    const QString righe = e.Righe.join(u' ').simplified();
    return righe.isEmpty() ? predefinito : righe;
}

} // namespace

QString MotivoCodiceFiscaleDaFile(const QString& codice, bool obbligatorio) {
    if (codice.isEmpty()) return obbligatorio ? QStringLiteral("codice fiscale mancante") : QString();
    if (codice.startsWith(u'#')) {
        const QStringView resto = QStringView(codice).mid(1);
        if (resto.isEmpty() || resto.size() > 15 || !SoloLettereECifre(resto))
            return QStringLiteral("codice fiscale non valido");
        return QString();
    }
    if (!SoloLettereECifre(codice)) return QStringLiteral("codice fiscale non valido: caratteri non ammessi");
    return MotivoDaEsito(VerificaCodiceFiscale(codice, QString(), QString()),
                         QStringLiteral("codice fiscale non valido"));
}

QString MotivoPartitaIvaDaFile(const QString& partitaIva) {
    return MotivoDaEsito(VerificaPartitaIva(partitaIva), QStringLiteral("partita IVA non valida"));
}

QString MotivoChiaveDaFile(const QString& key1) {
    const qsizetype trattino = key1.indexOf(u'_');
    const QString codice = trattino < 0 ? key1 : key1.left(trattino);
    const QString motivo = MotivoCodiceFiscaleDaFile(codice, true);
    if (!motivo.isEmpty() || trattino < 0) return motivo;
    const QStringView suffisso = QStringView(key1).mid(trattino + 1);
    if (suffisso.isEmpty() || !SoloLettereECifre(suffisso))
        return QStringLiteral("codice fiscale non valido: caratteri non ammessi");
    return QString();
}

namespace {

// The columns that hold a subject's code, each in the one table of the
// program that has it: true for a partita IVA only, false for a codice
// fiscale (16 characters, or 11 digits for a company).
const QHash<QString, bool>& ColonneCodice() {
    static const QHash<QString, bool> colonne = [] {
        QHash<QString, bool> c;
        for (const char* n : {"cfrapprleg", "cfsocdich", "key4", "cfrespcaf", "cfcaf", "cfprofess", "revcf1",
                              "revcf2", "revcf3", "revcf4", "revcf5", "codicefisc", "cfinterm", "va007001"})
            c.insert(QLatin1String(n), false);
        for (const char* n :
             {"part_iva", "partiva", "partivactr", "va001001", "vm001001", "vm002001", "vm003001", "vk001001",
              "vg001002", "vg002002", "vg003002", "vg004002", "vg005002", "vg006002", "vg007002"})
            c.insert(QLatin1String(n), true);
        for (int i = 1; i <= 12; ++i)
            c.insert(QStringLiteral("vs%1_pi").arg(i, 2, 10, QChar(u'0')), true);
        return c;
    }();
    return colonne;
}

} // namespace

bool IsColonnaCodiceDaFile(const QString& colonna) {
    const QString nome = colonna.toLower();
    return nome == u"key1" || ColonneCodice().contains(nome);
}

QString MotivoColonnaDaFile(const QString& colonna, const QString& valore) {
    const QString nome = colonna.toLower();
    if (nome == u"key1") return MotivoChiaveDaFile(valore);
    const auto it = ColonneCodice().constFind(nome);
    if (it == ColonneCodice().cend()) return QString();
    // Blanks that pad a code are no part of it; anything else is.
    qsizetype inizio = 0;
    qsizetype fine = valore.size();
    while (inizio < fine && valore.at(inizio) == u' ')
        ++inizio;
    while (fine > inizio && valore.at(fine - 1) == u' ')
        --fine;
    const QString codice = valore.mid(inizio, fine - inizio);
    return *it ? MotivoPartitaIvaDaFile(codice) : MotivoCodiceFiscaleDaFile(codice, false);
}

QString CodiceDaMostrare(const QString& codice) {
    QString r;
    for (const QChar c : QStringView(codice).left(32))
        r += c.isPrint() ? c : QChar(u'?');
    return r;
}

TEsitoControlloCF VerificaDatiCodiceFiscale(const QString& codice, const QString& cognome,
                                            const QString& nome, QString& dataNascita, QString& sesso,
                                            QString& codiceCatastale) {
    try {
        if (codice.size() == 11) return VerificaPartitaIva(codice);
        // A longer text is not a code whose first 16 characters count: the
        // plain check refuses it too, and its birth data would be read from
        // something that is no code.
        if (codice.size() != 16) {
            if (codice.isEmpty()) return TEsitoControlloCF{false, {}, {}};
            return Errore({QStringLiteral("Errore lunghezza (Codice fiscale / Partita Iva)")}, {});
        }

        const QString c = MaiuscoloCodice(codice);
        const TAnalisiCodice a = AnalizzaCodice(c);
        if (!a.CarattereErrato.isNull())
            return Errore({QStringLiteral("Codice fiscale errato: Omocodice non valido."),
                           QStringLiteral("Carattere: ") + a.CarattereErrato});
        if (a.Controllo.isNull() || c.at(15) != a.Controllo) {
            QStringList righe{
                QStringLiteral("Controllo codice fiscale: caratteri inseriti (AAA AAA NN A NN A NNN A)")};
            if (a.Omocodico) righe << QStringLiteral("Trovato omocodice");
            return Errore(righe);
        }
        const QString d = DecodificaOmocodia(c);

        // An empty date is filled into the pattern; a given one is compared
        // digit by digit, whatever separators it was typed with.
        const bool compila = dataNascita.isEmpty();
        QString data = compila ? QStringLiteral("00/00/19  ") : dataNascita;
        QString cifre;
        for (QChar ch : data)
            if (IsCifraCF(ch)) cifre += ch;
        // A date typed with a two-digit year or one-digit day and month
        // ("05/03/85", "5/3/85") is compared as the date fields read it, not
        // refused as a wrong year; one that cannot be read as a date at all
        // is refused as such, with the form expected.
        if (!compila && cifre.size() != 8) {
            const QString completa = FormattaDataDigitata(data);
            if (completa.size() != 10)
                return Errore({QStringLiteral("Controllo codice fiscale: data di nascita non leggibile: ") +
                                   dataNascita.trimmed(),
                               QStringLiteral("Scrivere la data come gg/mm/aaaa (es. 05/03/1985).")});
            cifre.clear();
            for (QChar ch : completa)
                if (IsCifraCF(ch)) cifre += ch;
        }

        const QString anno = d.mid(6, 2);
        const QString annoConfronto = cifre.size() == 8 ? cifre.mid(6, 2) : QString();
        if (annoConfronto != anno) {
            if (!compila) return Errore({QStringLiteral("Controllo codice fiscale: anno nascita errato")});
            data.replace(6, 4, QString::number(AnnoCompleto(anno.toInt())));
        }

        int giorno = d.mid(9, 2).toInt();
        QString sex;
        if (giorno >= 1 && giorno <= 31) {
            sex = QStringLiteral("M");
        } else if (giorno >= 41 && giorno <= 71) {
            sex = QStringLiteral("F");
            giorno -= 40;
        } else {
            return Errore({QStringLiteral("Codice fiscale errato: Giorno non valido.")});
        }
        const QString giornoTesto = QStringLiteral("%1").arg(giorno, 2, 10, QLatin1Char('0'));
        if (giornoTesto != cifre.mid(0, 2)) {
            if (!compila) return Errore({QStringLiteral("Controllo codice fiscale: giorno nascita errato")});
            data.replace(0, 2, giornoTesto);
        }

        const qsizetype mese = kMesi.indexOf(d.at(8));
        if (mese < 0) return Errore({QStringLiteral("Codice fiscale errato: Mese non valido.")});
        if (!IsDataCodiceReale(d))
            return Errore({QStringLiteral("Codice fiscale errato: Giorno non valido.")});
        const QString meseTesto = QStringLiteral("%1").arg(mese + 1, 2, 10, QLatin1Char('0'));
        if (meseTesto != cifre.mid(2, 2)) {
            if (!compila) return Errore({QStringLiteral("Controllo codice fiscale: mese nascita errato")});
            data.replace(3, 2, meseTesto);
        }

        if (!cognome.isEmpty() && CodiceCognome(cognome) != c.left(3))
            return Errore({QStringLiteral("Controllo codice fiscale: cognome errato")});
        if (!nome.isEmpty() && CodiceNome(nome) != c.mid(3, 3))
            return Errore({QStringLiteral("Controllo codice fiscale: nome errato")});

        dataNascita = data;
        sesso = sex;
        codiceCatastale = d.mid(11, 4);
        return {};
    } catch (...) {
        return Errore({QStringLiteral("Verificare il formato del Codice Fiscale")});
    }
}

bool ControllaCodiceFiscale(const QString& codice, const QString& cognome, const QString& nome,
                            bool silenzioso) {
    const TEsitoControlloCF esito = VerificaCodiceFiscale(codice, cognome, nome);
    return silenzioso ? esito.Valido : Mostra(esito);
}

bool ControllaPartitaIva(const QString& partitaIva, bool silenzioso) {
    const TEsitoControlloCF esito = VerificaPartitaIva(partitaIva);
    return silenzioso ? esito.Valido : Mostra(esito);
}

bool EstraiDatiCodiceFiscale(const QString& codice, const QString& cognome, const QString& nome,
                             QString& dataNascita, QString& sesso, QString& codiceCatastale) {
    return Mostra(VerificaDatiCodiceFiscale(codice, cognome, nome, dataNascita, sesso, codiceCatastale));
}

// ---------------------------------------------------------------------------

double TroncaCifreDecimali(int decimali, double valore) {
    if (!std::isfinite(valore)) return valore;
    if (decimali < 0) decimali = 0;
    std::string testo = TestoBreve(valore);
    if (testo.find('e') != std::string::npos) return valore;
    const auto virgola = testo.find('.');
    if (virgola == std::string::npos) return valore;
    testo.resize(std::min(testo.size(), virgola + 1 + static_cast<std::size_t>(decimali)));
    if (testo.back() == '.') testo.pop_back();
    double letto = valore;
    return LeggiDecimale(testo, letto) ? letto : valore;
}

namespace {

// Whole units, half away from zero, decided on the value's own decimal text
// (15 significant digits, as the masks write a number): a pass through the
// cents first would carry 2.495 to 2.50 and then to 3, where the return's
// rule gives 2.
double ArrotondaAUnita(double valore) {
    const bool negativo = valore < 0;
    const double assoluto = std::fabs(valore);
    // From here on a double has no halves left to decide.
    if (assoluto >= 1e15) return valore;
    const int cifreIntere = assoluto < 1 ? 1 : static_cast<int>(std::floor(std::log10(assoluto))) + 1;
    char buf[64];
    const auto scritto = std::to_chars(buf, buf + sizeof buf, assoluto, std::chars_format::fixed,
                                       std::max(0, 15 - cifreIntere));
    if (scritto.ec != std::errc()) return valore;
    const std::string fisso(buf, scritto.ptr);
    const auto punto = fisso.find('.');
    std::string intera = fisso.substr(0, punto);
    if (punto != std::string::npos && punto + 1 < fisso.size() && fisso[punto + 1] >= '5')
        IncrementaCifre(intera);
    double risultato = 0;
    if (!LeggiDecimale(intera, risultato)) return valore;
    if (risultato == 0) return 0.0;
    return negativo ? -risultato : risultato;
}

} // namespace

double Arrotonda(uint8_t modo, double valore) {
    if (!std::isfinite(valore)) return valore;
    if (modo == 0) return ArrotondaAUnita(valore);
    const bool negativo = valore < 0;
    const double assoluto = TroncaCifreDecimali(3, std::fabs(valore));

    // The value as whole cents in decimal digits, with the third decimal aside:
    // no step goes back through binary fractions until the very end.
    char buf[400];
    const auto scritto = std::to_chars(buf, buf + sizeof buf, assoluto, std::chars_format::fixed, 3);
    if (scritto.ec != std::errc()) return valore;
    const std::string fisso(buf, scritto.ptr); // "123.456"
    const char terzoDecimale = fisso.back();
    std::string centesimi = fisso.substr(0, fisso.size() - 4) + fisso.substr(fisso.size() - 3, 2);
    if (terzoDecimale >= '5') IncrementaCifre(centesimi);

    const std::string testo =
        centesimi.substr(0, centesimi.size() - 2) + '.' + centesimi.substr(centesimi.size() - 2);

    double risultato = 0;
    if (!LeggiDecimale(testo, risultato)) return valore;
    if (risultato == 0) return 0.0;
    return negativo ? -risultato : risultato;
}

void FormattaDueDecimali(const QString& testo, QString& risultato) {
    risultato = FormattaDueDecimali(testo);
}

QString FormattaDueDecimali(const QString& testo) {
    const qsizetype virgola = testo.indexOf(u',');
    if (virgola < 0) return testo + QStringLiteral(",00");
    if (testo.size() - virgola - 1 == 1) return testo + u'0';
    return testo;
}
