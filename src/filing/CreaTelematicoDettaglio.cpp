// Detail records: items of table rows through field maps, one line each in
// the work file, then packed 75 to a record, one module per record.

#include "filing/CreaTelematico.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBConverti.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBDialetto.h"
#include "database/LibDBSistema.h"
#include "database/LibDBSql.h"
#include "filing/pdf/LibPdfDaTelematico.h"
#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibStringUtils.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

namespace {

// "VS001001" as the form names it: rigo VS1, colonna 1, after the module
// when there is one (the same line may stand in several modules).
QString DescriviItem(const QString& modulo, const QString& id) {
    static const QRegularExpression codice(QStringLiteral("^([A-Z]{2})(\\d{3})(\\d{3})$"));
    const QRegularExpressionMatch m = codice.match(id);
    const QString dove =
        modulo.trimmed().isEmpty() ? QString() : QStringLiteral("modulo %1, ").arg(modulo.trimmed().toInt());
    if (!m.hasMatch()) return dove + QStringLiteral("campo ") + id;
    return dove + QStringLiteral("rigo %1%2, colonna %3 - %4")
                      .arg(m.captured(1))
                      .arg(m.captured(2).toInt())
                      .arg(m.captured(3).toInt())
                      .arg(id);
}

[[nodiscard]] QStringList RigheCodiceErrato(const QString& cosa, const QString& dove, const QString& valore,
                                            const QStringList& motivi) {
    QStringList righe{cosa + QStringLiteral(" (") + dove + QStringLiteral(") nella dichiarazione di ") +
                      PrgConf.CurrDich.CodFiscReale.trimmed() + QStringLiteral(": ") + valore};
    righe << motivi;
    righe << QStringLiteral(
        "Il file telematico non è stato creato: correggere il dato e generarlo di nuovo.");
    return righe;
}

} // namespace

namespace {

constexpr int LUNGHEZZA_VALORE = 16;
constexpr int LUNGHEZZA_CODICE = 8;
constexpr int SLOT_PER_RECORD = 75;
constexpr int ULTIMA_COLONNA_TESTA = 89;
constexpr int LUNGHEZZA_SLOT = LUNGHEZZA_CODICE + LUNGHEZZA_VALORE;

// The text of a column as the maps expect it: numbers with a decimal point
// and no exponent, dates as "dd/mm/yyyy", blank for null.
QString ValoreColonna(const QVariant& grezzo, QMetaType::Type tipo) {
    // Most columns of a wide table are empty.
    if (grezzo.isNull()) return QString();
    // An amount column read back as a whole number (the engine keeps 100.0
    // as 100, and either engine gives an amount past 2^53 as its exact
    // integer): its digits straight from the integer, whatever its width.
    if ((tipo == QMetaType::Double || tipo == QMetaType::Float) && grezzo.typeId() == QMetaType::LongLong)
        return QString::number(*static_cast<const qlonglong*>(grezzo.constData()));
    QVariant v = ConvertiComeDataSet(grezzo, tipo);
    if (tipo == QMetaType::QDate && !v.isNull())
        v = DataToStr(v.metaType().id() == QMetaType::QString ? QDate::fromString(v.toString(), Qt::ISODate)
                                                              : v.toDate());
    if (IsValoreVuoto(v)) return QString();
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        // Most amounts are whole: their digits alone, as the shortest text
        // below would give them, without its costlier conversion.
        if (std::abs(d) < 1e15 && d == std::trunc(d)) return QString::number(static_cast<qint64>(d));
        // The shortest text that reads back as the stored number: six fixed
        // decimals would show the binary tail of a large amount
        // (8884551090.549999) and push it into a continuation item.
        QString s = QString::number(d, 'f', QLocale::FloatingPointShortest);
        if (s.contains(u'.')) {
            while (s.endsWith(u'0'))
                s.chop(1);
            if (s.endsWith(u'.')) s.chop(1);
        }
        return s == QStringLiteral("-0") ? QStringLiteral("0") : s;
    }
    return v.toString();
}

// The format codes of the maps and the writers. Told apart once per item by
// their letters, not by a walk through a list of texts.
enum class TFormato {
    Altro,
    O,
    FZ,
    NU,
    NP,
    PI,
    VP,
    VN,
    NV,
    QU,
    Q,
    Dollaro,
    PC,
    D,
    DT,
    D4,
    D6,
    CB,
    P,
    L,
    C,
    UG,
    N2,
    N3,
    N5,
    N6,
    N10,
    N11,
    N1,
    N4,
    N,
    DA,
    CF
};

TFormato Formato(QStringView f) {
    // Codes are one to three ASCII characters: anything else is none of
    // them. Told apart by their letters, as each item of every return asks.
    if (f.isEmpty() || f.size() > 3) return TFormato::Altro;
    char c[3] = {};
    for (qsizetype i = 0; i < f.size(); ++i) {
        if (f[i].unicode() >= 0x80) return TFormato::Altro;
        c[i] = static_cast<char>(f[i].unicode());
    }
    const auto due = [&c](char a, char b) { return c[0] == a && c[1] == b; };
    switch (f.size()) {
    case 1:
        switch (c[0]) {
        case 'O':
            return TFormato::O;
        case 'Q':
            return TFormato::Q;
        case '$':
            return TFormato::Dollaro;
        case 'D':
            return TFormato::D;
        case 'P':
            return TFormato::P;
        case 'L':
            return TFormato::L;
        case 'C':
            return TFormato::C;
        case 'N':
            return TFormato::N;
        default:
            return TFormato::Altro;
        }
    case 2:
        if (due('F', 'Z')) return TFormato::FZ;
        if (due('N', 'U')) return TFormato::NU;
        if (due('N', 'P')) return TFormato::NP;
        if (due('P', 'I')) return TFormato::PI;
        if (due('V', 'P')) return TFormato::VP;
        if (due('V', 'N')) return TFormato::VN;
        if (due('N', 'V')) return TFormato::NV;
        if (due('Q', 'U')) return TFormato::QU;
        if (due('P', 'C')) return TFormato::PC;
        if (due('D', 'T')) return TFormato::DT;
        if (due('D', '4')) return TFormato::D4;
        if (due('D', '6')) return TFormato::D6;
        if (due('C', 'B')) return TFormato::CB;
        if (due('U', 'G')) return TFormato::UG;
        if (due('N', '2')) return TFormato::N2;
        if (due('N', '3')) return TFormato::N3;
        if (due('N', '5')) return TFormato::N5;
        if (due('N', '6')) return TFormato::N6;
        if (due('N', '1')) return TFormato::N1;
        if (due('N', '4')) return TFormato::N4;
        if (due('D', 'A')) return TFormato::DA;
        if (due('C', 'F')) return TFormato::CF;
        return TFormato::Altro;
    default:
        if (due('N', '1') && c[2] == '0') return TFormato::N10;
        if (due('N', '1') && c[2] == '1') return TFormato::N11;
        return TFormato::Altro;
    }
}

// The formats of numbers: right-aligned in one item, never continued.
bool FormatoNumerico(TFormato f) {
    switch (f) {
    case TFormato::O:
    case TFormato::FZ:
    case TFormato::NU:
    case TFormato::NP:
    case TFormato::VP:
    case TFormato::VN:
    case TFormato::NV:
    case TFormato::QU:
    case TFormato::Dollaro:
    case TFormato::PC:
    case TFormato::N2:
    case TFormato::N3:
    case TFormato::N5:
    case TFormato::N6:
    case TFormato::N10:
    case TFormato::N11:
    case TFormato::N1:
    case TFormato::N4:
    case TFormato::N:
    case TFormato::DA:
        return true;
    default:
        return false;
    }
}

// The size and modification time (in nanoseconds) of a file; false when it
// cannot be looked at. One call to the system, where the file's
// information would make three and read the local time zone.
bool StatoFile(const QString& percorso, qint64& dimensione, qint64& modifica) {
    struct stat st {};
    if (::stat(QFile::encodeName(percorso).constData(), &st) != 0) return false;
    dimensione = static_cast<qint64>(st.st_size);
    modifica = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool IsZeroDaNonScrivere(const QString& v) {
    return v.isEmpty() || v == QStringLiteral("0") || v == QStringLiteral("0,000");
}

// Whether the column's text would be one that no item is written for (empty,
// "0", "0,000"), decided on the stored value without making the text: most
// columns of a wide table are empty or zero. False when it cannot be told
// so cheaply; the text is then made and looked at.
bool ValoreNonScritto(const QVariant& grezzo, QMetaType::Type tipo) {
    // The engine's null, as most cells are, is told without a call.
    if (!grezzo.isValid() || grezzo.isNull()) return true;
    if (grezzo.typeId() != tipo) return false;
    switch (tipo) {
    case QMetaType::Double:
        return *static_cast<const double*>(grezzo.constData()) == 0.0;
    case QMetaType::Int:
        return *static_cast<const int*>(grezzo.constData()) == 0;
    case QMetaType::LongLong:
        return *static_cast<const qlonglong*>(grezzo.constData()) == 0;
    case QMetaType::QString:
        return IsZeroDaNonScrivere(*static_cast<const QString*>(grezzo.constData()));
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Conversions of the format codes

QString TCreaTelematico::ArrotondaEuro(const QString& Valore) {
    QString s = Valore.trimmed();
    s.replace(u',', u'.');
    if (!s.contains(u'.')) return Valore;
    // Decided on the decimal text itself, never through a binary double: the
    // first decimal alone says whether the euro goes up, however wide the
    // amount. The text is a sign, digits, the point and digits.
    const auto cifre = [&](qsizetype da, qsizetype a) {
        for (qsizetype i = da; i < a; ++i)
            if (s.at(i) < u'0' || s.at(i) > u'9') return false;
        return true;
    };
    const qsizetype segno = !s.isEmpty() && (s.at(0) == u'-' || s.at(0) == u'+') ? 1 : 0;
    const qsizetype punto = s.indexOf(u'.');
    if (!cifre(segno, punto) || !cifre(punto + 1, s.size())) return Valore.section(u',', 0, 0);
    QString intera = s.mid(segno, punto - segno);
    const QStringView decimali = QStringView(s).sliced(punto + 1);
    if (!decimali.isEmpty() && decimali.at(0) >= u'5') {
        qsizetype i = intera.size();
        while (i > 0 && intera.at(i - 1) == u'9')
            intera[--i] = u'0';
        if (i == 0)
            intera.prepend(u'1');
        else
            intera[i - 1] = QChar(intera.at(i - 1).unicode() + 1);
    }
    while (intera.size() > 1 && intera.startsWith(u'0'))
        intera.remove(0, 1);
    if (intera.isEmpty() || intera == QStringLiteral("0")) return QStringLiteral("0");
    return segno == 1 && s.at(0) == u'-' ? u'-' + intera : intera;
}

QString TCreaTelematico::CheckDec(const QString& AStr) {
    if (!AStr.contains(u'.')) return AStr;
    QString s = AStr;
    while (s.endsWith(u'0'))
        s.chop(1);
    s.replace(s.indexOf(u'.'), 1, u',');
    if (s.endsWith(u',')) s.chop(1);
    return s;
}

QString TCreaTelematico::CheckQuota(const QString& AStr) {
    if (AStr.contains(u',')) return AStr;
    if (AStr.contains(u'.')) {
        // Two decimals rounded half away from zero: cutting the text would
        // drop a cent that the return owes.
        bool ok = false;
        const double d = AStr.trimmed().toDouble(&ok);
        if (!ok) return AStr;
        return QString::number(Arrotonda(1, d), 'f', 2).replace(u'.', u',');
    }
    return AStr + QStringLiteral(",00");
}

void TCreaTelematico::Telefono(const QString& NumeroUnico, QString& Prefisso, QString& Numero) {
    Prefisso.clear();
    Numero.clear();
    QString cifre;
    bool separato = false;
    for (const QChar c : NumeroUnico) {
        if (c.isDigit()) {
            cifre += c;
        } else if (!separato) {
            separato = true;
            Prefisso = cifre;
            cifre.clear();
        }
    }
    Numero = cifre;
}

QString TCreaTelematico::TrattaNumeroTelefono(const QString& Dettaglio, const QString& Cosa) {
    QString prefisso;
    QString numero;
    Telefono(Dettaglio, prefisso, numero);
    if (Cosa == QStringLiteral("P")) return prefisso;
    if (Cosa == QStringLiteral("L")) return numero;
    return QString();
}

bool TCreaTelematico::FormatoConosciuto(const QString& Formato) {
    static const QStringList conosciuti{"O",  "FZ", "NU",  "NP",  "VP", "VN", "NV", "QU", "Q",  "$",  "PC",
                                        "D",  "DT", "D4",  "D6",  "CB", "P",  "L",  "C",  "UG", "N2", "N3",
                                        "N5", "N6", "N10", "N11", "N1", "N4", "N",  "DA", "AN", "PI", "CF"};
    return conosciuti.contains(Formato.trimmed());
}

QString TCreaTelematico::TrattaLinea() {
    const qsizetype p = Riga.indexOf(u'|');
    QString token;
    if (p < 0) {
        token = Riga;
        Riga.clear();
    } else {
        token = Riga.left(p);
        Riga.remove(0, p + 1);
    }
    return token;
}

QString TCreaTelematico::CampoDelModello(const QString& modulo, QByteArrayView codice) {
    return DescriviItem(modulo, QString::fromLatin1(codice).trimmed());
}

QString TCreaTelematico::VersioneTelematico() const {
    // Columns 54-73 are the sender's own space to tell its returns apart: the
    // agency reads nothing there. The system account that ran the program
    // tells nothing of the return and is not the agency's to know, so the
    // space stays blank.
    return QString();
}

bool TCreaTelematico::ElaboroQuadro(const QString& ID) const {
    return StringaElaborazione.isEmpty() || StringaElaborazione.contains(ID);
}

// ---------------------------------------------------------------------------
// Items

void TCreaTelematico::PuliscoFileTemporaneo() {
    // A new taxpayer: its rows are read again, its maps looked at again.
    ChiudiRigheContribuente();
    ++m_giro;
    m_lavoro.clear();
    // A filing file packs the items from the writer's own copy: only a
    // print, whose pages read them back, needs the work files on disk.
    if (Target == TELEMATICO) return;
    const QString nome = PrgConf.Dirs.Temp + QStringLiteral("CICUS.FIL");
    // The file stays open from one taxpayer to the next and is emptied in
    // place: closing a file just emptied makes the file system write it out
    // at once, and emptying it again then frees disk blocks, at every return.
    if (F.isOpen() && F.isWritable() && F.fileName() == nome && F.resize(0) && F.seek(0)) return;
    if (F.isOpen()) F.close();
    F.setFileName(nome);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Impossibile creare il file: ") + F.fileName());
}

void TCreaTelematico::RiscriviLavoro(const QByteArray& righe) {
    m_lavoro = righe;
    if (Target == TELEMATICO) return;
    if (!F.isOpen() || !F.isWritable()) {
        if (F.isOpen()) F.close();
        if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EInOutError(QStringLiteral("Impossibile scrivere il file: ") + F.fileName());
    } else if (!F.resize(0) || !F.seek(0)) {
        throw EInOutError(QStringLiteral("Impossibile scrivere il file: ") + F.fileName());
    }
    if (F.write(righe) != righe.size() || !F.flush())
        throw EInOutError(QStringLiteral("Impossibile scrivere il file: ") + F.fileName());
}

void TCreaTelematico::ScriviRigaLavoro(std::initializer_list<QStringView> parti) {
    qsizetype lunghezza = 0;
    bool ascii = true;
    for (const QStringView p : parti) {
        lunghezza += p.size();
        ascii = ascii && std::all_of(p.cbegin(), p.cend(), [](QChar c) { return c.unicode() < 0x80; });
    }
    const qsizetype inizio = m_lavoro.size();
    const qsizetype fine = inizio + lunghezza + 2;
    if (m_lavoro.capacity() < fine) m_lavoro.reserve(std::max<qsizetype>(fine, 2 * m_lavoro.capacity()));
    // ASCII, as nearly every line is, is the same text in the work file's
    // code page: copied as it stands, piece by piece, without a conversion
    // or the line ever being made as text.
    if (ascii) {
        m_lavoro.resize(fine);
        char* d = m_lavoro.data() + inizio;
        for (const QStringView p : parti)
            for (const QChar c : p)
                *d++ = static_cast<char>(c.unicode());
        d[0] = '\r';
        d[1] = '\n';
    } else {
        QString riga;
        riga.reserve(lunghezza);
        for (const QStringView p : parti)
            riga += p;
        int persi = 0;
        m_lavoro += Cp1252::StringToAnsi(riga, &persi) + QByteArray("\r\n");
        // A character the work file cannot hold is replaced there already:
        // it is reported with the others.
        if (persi > 0) {
            const QString campo =
                parti.size() > 2 ? CampoDelModello(parti.begin()[0].toString(), parti.begin()[2].toLatin1())
                                 : QStringLiteral("dettaglio");
            for (const QChar c : riga)
                if (Cp1252::CarattereToByte(c.unicode()) < 0) {
                    m_sostituiti.insert(c);
                    AnnotaSostituzione(campo, c, QStringLiteral("?"), true);
                }
        }
    }
    if (Target == TELEMATICO) return;
    const qsizetype n = m_lavoro.size() - inizio;
    if (!F.isOpen() || F.write(m_lavoro.constData() + inizio, n) != n) {
        m_lavoro.truncate(inizio);
        Fallisci({QStringLiteral("Errore di scrittura nel file: ") + F.fileName(),
                  QStringLiteral("Il file telematico non è stato creato.")});
    }
}

void TCreaTelematico::Scrividettaglio(const QString& Modulo, const QString& Id, const QString& Dettaglio,
                                      const QString& Tipo, bool ACapo) {
    if (ACapo) {
        ScriviRigaLavoro({Modulo, u"|", Id, u"+", Dettaglio, u"|"});
        return;
    }
    const QStringView codice = QStringView(Tipo).trimmed();
    const TFormato dato = Formato(codice);
    TFormato formato = dato;
    QString valore = Dettaglio;
    if (formato == TFormato::O) {
        formato = TFormato::NU;
        if (valore == u"0") valore = QStringLiteral("0000");
    } else if (formato == TFormato::FZ) {
        formato = TFormato::NU;
    } else if (IsZeroDaNonScrivere(valore)) {
        return;
    }

    bool destra = true;
    switch (formato) {
    case TFormato::PI:
        ControllaPartitaIvaFile(DescriviItem(Modulo, Id), valore);
        destra = false;
        break;
    case TFormato::CF:
        ControllaCodiceFiscaleFile(DescriviItem(Modulo, Id), valore);
        destra = false;
        break;
    case TFormato::NU:
    case TFormato::NP:
        valore = ArrotondaEuro(valore);
        // An amount that rounds to nothing is not written, as a zero is not.
        if (valore == u"0" && dato != TFormato::O && dato != TFormato::FZ) return;
        if (formato == TFormato::NP && valore.startsWith(u'-'))
            Fallisci({QStringLiteral("Il campo %1 non ammette un importo negativo: %2.").arg(Id, valore),
                      QStringLiteral("Il file telematico non è stato creato.")});
        break;
    case TFormato::VP:
    case TFormato::VN:
    case TFormato::NV:
    case TFormato::QU:
        valore = CheckQuota(valore);
        break;
    case TFormato::Q:
        valore = CheckQuota(valore);
        destra = false;
        break;
    case TFormato::Dollaro:
    case TFormato::PC:
        valore = CheckDec(valore);
        break;
    case TFormato::D:
    case TFormato::DT:
        valore.remove(u'/');
        break;
    case TFormato::D4:
        valore = valore.remove(u'/').left(4);
        break;
    case TFormato::D6:
        valore = valore.remove(u'/').mid(2, 6);
        break;
    case TFormato::CB:
        valore = QStringLiteral("1");
        break;
    case TFormato::P:
    case TFormato::L:
        valore = TrattaNumeroTelefono(valore, codice.toString());
        destra = false;
        break;
    case TFormato::C:
        valore = TrattaLinea();
        destra = TrattaLinea().trimmed() != QStringLiteral("SX");
        break;
    case TFormato::UG:
        if (TrattaLinea() != valore) return;
        valore = TrattaLinea();
        destra = TrattaLinea().trimmed() != QStringLiteral("SX");
        break;
    case TFormato::N2:
    case TFormato::N3:
    case TFormato::N5:
    case TFormato::N6:
    case TFormato::N10:
    case TFormato::N11:
        valore = valore.rightJustified(codice.mid(1).toInt(), u'0');
        break;
    case TFormato::N1:
        if (valore.size() > 1) valore = valore.right(1);
        break;
    case TFormato::N4:
    case TFormato::N:
    case TFormato::DA:
        // unchanged, right-aligned
        break;
    default:
        destra = false;
        break;
    }
    // A number never continues in a further item: one too wide for its
    // item would be read as another amount.
    if (FormatoNumerico(formato) && valore.size() > LUNGHEZZA_SLOT - Id.size())
        Fallisci({QStringLiteral("Il valore %1 del campo %2 supera i %3 caratteri del campo.")
                      .arg(valore, Id)
                      .arg(LUNGHEZZA_SLOT - Id.size()),
                  QStringLiteral("Il file telematico non è stato creato.")});
    if (destra) valore = valore.rightJustified(LUNGHEZZA_SLOT - Id.size(), u' ');
    ScriviRigaLavoro({Modulo, u"|", Id, valore, u"|"});
}

void TCreaTelematico::ControllaPartitaIvaFile(const QString& dove, const QString& valore) {
    const QString v = valore.trimmed();
    if (Target != TELEMATICO || v.isEmpty()) return;
    const TEsitoControlloCF esito = VerificaPartitaIva(v);
    if (!esito.Valido) CodiceNonValido(QStringLiteral("Partita IVA non valida"), dove, v, esito.Righe);
}

void TCreaTelematico::ControllaCodiceFiscaleFile(const QString& dove, const QString& valore) {
    const QString v = valore.trimmed();
    if (Target != TELEMATICO || v.isEmpty()) return;
    const TEsitoControlloCF esito = v.size() == 11 ? VerificaPartitaIva(v) : VerificaCodiceFiscale(v, {}, {});
    if (!esito.Valido) CodiceNonValido(QStringLiteral("Codice fiscale non valido"), dove, v, esito.Righe);
}

void TCreaTelematico::CodiceNonValido(const QString& cosa, const QString& dove, const QString& valore,
                                      const QStringList& motivi) {
    Fallisci(RigheCodiceErrato(cosa, dove, valore, motivi));
}

void TCreaTelematico::ScriviInParti(const QString& Modulo, const QString& Id, const QString& Valore,
                                    const QString& Tipo) {
    // A number is formatted whole from its exact text: only text continues.
    if (Valore.size() <= LUNGHEZZA_VALORE || FormatoNumerico(Formato(QStringView(Tipo).trimmed()))) {
        Scrividettaglio(Modulo, Id, Valore, Tipo, false);
        return;
    }
    Scrividettaglio(Modulo, Id, Valore.left(LUNGHEZZA_VALORE), Tipo, false);
    for (qsizetype p = LUNGHEZZA_VALORE; p < Valore.size(); p += LUNGHEZZA_VALORE - 1)
        Scrividettaglio(Modulo, Id, Valore.mid(p, LUNGHEZZA_VALORE - 1), Tipo, true);
}

void TCreaTelematico::ScrividettaglioSTR(const QString& Modulo, const QString& Id, const QString& Dettaglio) {
    ScriviInParti(Modulo, Id, Dettaglio, QString());
}

// ---------------------------------------------------------------------------
// Field maps

const std::vector<TCreaTelematico::TRigaMappa>& TCreaTelematico::LeggiMappa(const QString& percorso,
                                                                            bool saltaCorte) {
    const QString chiave = percorso + (saltaCorte ? QStringLiteral("|corte") : QString());
    const auto letta = m_mappe.find(chiave);
    // The file is looked at once a return: a map changed between two returns
    // is read again.
    if (letta != m_mappe.end() && letta->Giro == m_giro) return letta->Righe;
    qint64 dimensione = -1;
    qint64 modifica = 0;
    const bool esiste = StatoFile(percorso, dimensione, modifica);
    if (letta != m_mappe.end() && esiste && letta->Modificata == modifica &&
        letta->Dimensione == dimensione) {
        letta->Giro = m_giro;
        return letta->Righe;
    }
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly))
        Fallisci({QStringLiteral("File di configurazione Telematico non trovato: ") + percorso});
    const QStringList righe = Cp1252::AnsiToString(f.readAll()).split(u'\n');
    const QString nome = QFileInfo(percorso).fileName();
    std::vector<TRigaMappa> mappa;
    int numero = 0;
    for (QString testo : righe) {
        ++numero;
        if (testo.endsWith(u'\r')) testo.chop(1);
        if (testo.trimmed().isEmpty()) continue;
        if (saltaCorte && testo.size() < LUNGHEZZA_CODICE) continue;
        const QString dove = QStringLiteral("File: %1, riga %2").arg(percorso).arg(numero);
        Riga = testo;
        TRigaMappa r;
        r.Numero = numero;
        r.Codice = TrattaLinea();
        const bool conColonna = !Riga.isEmpty();
        const QString colonna = TrattaLinea().trimmed();
        const bool conFormato = !Riga.isEmpty() || !testo.endsWith(u'|');
        r.Formato = TrattaLinea().trimmed();
        r.ScriveZero = r.Formato == QStringLiteral("O") || r.Formato == QStringLiteral("FZ");
        r.Resto = Riga;
        if (r.Codice.size() != LUNGHEZZA_CODICE || !conColonna || !conFormato || r.Formato.isEmpty())
            Fallisci({QStringLiteral(
                          "Riga della mappa incompleta: servono codice di 8 caratteri, colonna e formato."),
                      dove, QStringLiteral("Il file telematico non è stato creato.")});
        bool ok = false;
        r.Colonna = colonna.toInt(&ok);
        if (!ok)
            Fallisci({QStringLiteral("Errore nella riga con id: ") + r.Codice + QStringLiteral(" nfile: ") +
                          nome + QStringLiteral(" riga: ") + QString::number(numero),
                      dove, QStringLiteral("Il file telematico non è stato creato.")});
        if (!FormatoConosciuto(r.Formato))
            Fallisci({QStringLiteral("Codice di formato sconosciuto \"%1\" per il campo %2.")
                          .arg(r.Formato, r.Codice),
                      dove, QStringLiteral("Il file telematico non è stato creato.")});
        const int richiesti = r.Formato == QStringLiteral("C")    ? 2
                              : r.Formato == QStringLiteral("UG") ? 3
                                                                  : 0;
        if (r.Resto.split(u'|').size() < richiesti || (richiesti > 0 && r.Resto.isEmpty()))
            Fallisci({QStringLiteral(
                          "Riga della mappa incompleta: il formato \"%1\" vuole %2 valori dopo il formato.")
                          .arg(r.Formato)
                          .arg(richiesti),
                      dove, QStringLiteral("Il file telematico non è stato creato.")});
        mappa.push_back(r);
    }
    Riga.clear();
    return m_mappe.insert(chiave, TMappaLetta{modifica, dimensione, std::move(mappa), m_giro})->Righe;
}

void TCreaTelematico::ControllaColonne(const std::vector<TRigaMappa>& mappa, const QString& percorso,
                                       int colonne, const QString& tabella) {
    for (const TRigaMappa& r : mappa)
        if (r.Colonna < 1 || r.Colonna > colonne)
            Fallisci({QStringLiteral("La colonna %1 del campo %2 non esiste nella tabella %3 (%4 colonne).")
                          .arg(r.Colonna)
                          .arg(r.Codice, tabella)
                          .arg(colonne),
                      QStringLiteral("File: %1, riga %2").arg(percorso).arg(r.Numero),
                      QStringLiteral("Il file telematico non è stato creato.")});
}

const std::vector<int>& TCreaTelematico::ColonneMappa(const std::vector<TRigaMappa>& mappa) {
    m_colonneMappa.clear();
    for (const TRigaMappa& r : mappa)
        m_colonneMappa.push_back(r.Colonna - 1);
    return m_colonneMappa;
}

void TCreaTelematico::Crea_Dettaglio(const QString& NomeDelDrive, const QString& NomeFilediLavoro,
                                     const QString& Num_MODELLO, int Elemento) {
    const QString percorso = PrgConf.Dirs.Temp + NomeDelDrive + QStringLiteral(".DEF");
    const auto vista = m_mappe.find(percorso + QStringLiteral("|corte"));
    if (vista == m_mappe.end() || vista->Giro != m_giro) {
        qint64 dimensione = -1;
        qint64 modifica = 0;
        if (!StatoFile(percorso, dimensione, modifica))
            // The full path as destination: the file table keeps names in
            // lower case, and the map must land under the name it is looked
            // for by.
            FileTabellaToFile(NomeDelDrive + QStringLiteral(".DEF"), percorso);
        else if (vista != m_mappe.end() && vista->Modificata == modifica && vista->Dimensione == dimensione)
            // The file as it was read: this return's look at it is this one.
            vista->Giro = m_giro;
    }
    try {
        const std::vector<TRigaMappa>& mappa = LeggiMappa(percorso, true);
        const TRigheTabella& righe = RigheContribuente(NomeFilediLavoro, Elemento != 0, &ColonneMappa(mappa));
        if (righe.Tipi.empty()) return;
        ControllaColonne(mappa, percorso, static_cast<int>(righe.Tipi.size()), NomeFilediLavoro);
        if (righe.Righe.empty()) return;
        int indice = 0;
        if (Elemento != 0) {
            if (righe.ColonnaKey2 < 0)
                throw Exception(QStringLiteral("Campo key2 non trovato nella tabella ") + NomeFilediLavoro);
            const auto trovata = righe.PerKey2.constFind(Elemento);
            if (trovata == righe.PerKey2.cend()) return;
            indice = *trovata;
        }
        const QVariantList& riga = righe.Righe[static_cast<size_t>(indice)];
        for (const TRigaMappa& r : mappa) {
            const auto c = static_cast<size_t>(r.Colonna - 1);
            const QVariant& grezzo = riga.at(PostoNellaRiga(righe, r.Colonna - 1));
            if (!r.ScriveZero && (!grezzo.isValid() || ValoreNonScritto(grezzo, righe.Tipi[c]))) continue;
            // The line's rest is parsed only for an item written: most
            // lines of a map find an empty cell.
            Riga = r.Resto;
            ScriviInParti(Num_MODELLO, r.Codice, ValoreColonna(grezzo, righe.Tipi[c]), r.Formato);
        }
        if (!mappa.empty()) Riga = mappa.back().Resto;
    } catch (const EAbort&) {
        throw;
    } catch (...) {
        m_fallito = true;
        SegnalaEccezione(QStringLiteral("createlematicodafile"), QStringLiteral("File: ") + percorso);
        Fallisci({QStringLiteral("Il file telematico non è stato creato.")});
    }
}

void TCreaTelematico::Crea_Dett_Elem(const QString& NomeDelDrive, const QString& NomeFilediLavoro,
                                     int Max_MODELLO, int Riga_Start, int /*Elem_start*/) {
    if (!QFileInfo::exists(NomeDelDrive))
        Fallisci({QStringLiteral("File di configurazione Telematico non trovato: ") + NomeDelDrive});
    const std::vector<TRigaMappa>& mappa = LeggiMappa(NomeDelDrive, false);
    const TRigheTabella& righe = RigheContribuente(NomeFilediLavoro, false, &ColonneMappa(mappa));
    if (righe.Tipi.empty()) return;
    ControllaColonne(mappa, NomeDelDrive, static_cast<int>(righe.Tipi.size()), NomeFilediLavoro);
    if (Max_MODELLO < 1)
        Fallisci({QStringLiteral("Numero di righe per modulo non valido: %1").arg(Max_MODELLO),
                  QStringLiteral("File: ") + NomeDelDrive});
    int modulo = 1;
    int rigaNelModulo = 0;
    for (const QVariantList& riga : righe.Righe) {
        if (rigaNelModulo == Max_MODELLO) {
            ++modulo;
            rigaNelModulo = 0;
        }
        const QString testoModulo = AddZeri(modulo, 3);
        ++rigaNelModulo;
        const QString linea = AddZeri(Riga_Start - 1 + rigaNelModulo, 3);
        for (const TRigaMappa& r : mappa) {
            const auto c = static_cast<size_t>(r.Colonna - 1);
            const QVariant& grezzo = riga.at(PostoNellaRiga(righe, r.Colonna - 1));
            if (!r.ScriveZero && ValoreNonScritto(grezzo, righe.Tipi[c])) continue;
            Riga = r.Resto;
            const QString codice = r.Codice.left(2) + linea + r.Codice.mid(5);
            ScriviInParti(testoModulo, codice, ValoreColonna(grezzo, righe.Tipi[c]), r.Formato);
        }
        if (!mappa.empty()) Riga = mappa.back().Resto;
    }
}

// ---------------------------------------------------------------------------
// Packing

void TCreaTelematico::EmettiModulo(const QString& modulo) {
    ScrivoGenerico_Posizionale(modulo);
    ScrivoRecordHd();
}

void TCreaTelematico::ScrivoGenerico() {
    if (Target != TELEMATICO) {
        // A print reads the items back from the return's work file; the
        // work file itself is left complete for whoever reads it.
        if (F.fileName().isEmpty() || (F.isOpen() && F.isWritable() && !F.flush()))
            throw EInOutError(QStringLiteral("Impossibile leggere il file: ") + F.fileName());
        const QString chiave = PrgConf.CurrDich.CodFiscEsteso;
        QFile copia(FileDiComodo(chiave, Tipo_Record));
        const bool aperta = copia.open(QIODevice::WriteOnly | QIODevice::Append);
        if (aperta) FileDiComodoCreato(chiave, Tipo_Record);
        if (!aperta || copia.write(m_lavoro) != m_lavoro.size())
            throw EInOutError(QStringLiteral("Impossibile scrivere il file: ") + copia.fileName());
        PulisciBuffer();
        return;
    }
    try {
        PulisciBuffer();
        int i = 1;
        // The module of the record being filled, as the lines give it and
        // as text.
        QByteArrayView corrente;
        const char* const testo = m_lavoro.constData();
        const qsizetype fineTesto = m_lavoro.size();
        for (qsizetype inizio = 0; inizio < fineTesto;) {
            const qsizetype accapo = m_lavoro.indexOf('\n', inizio);
            const qsizetype dopo = accapo < 0 ? fineTesto : accapo + 1;
            qsizetype fine = dopo;
            while (fine > inizio && (testo[fine - 1] == '\n' || testo[fine - 1] == '\r'))
                --fine;
            const QByteArrayView linea(testo + inizio, fine - inizio);
            inizio = dopo;
            if (linea.isEmpty()) continue;
            Riga.clear();
            // "module|item|": the module up to the first bar, the item up to
            // the next one or the line's end.
            const qsizetype barra = linea.indexOf('|');
            const QByteArrayView modulo = barra < 0 ? linea : linea.first(barra);
            QByteArrayView item = barra < 0 ? QByteArrayView() : linea.sliced(barra + 1);
            if (const qsizetype seconda = item.indexOf('|'); seconda >= 0) item = item.first(seconda);
            if (corrente.isEmpty()) {
                corrente = modulo;
                Num_Quadro = Cp1252::AnsiToString(modulo.data(), modulo.size());
            }
            if (corrente != modulo) {
                EmettiModulo(Num_Quadro);
                i = 1;
                corrente = modulo;
                Num_Quadro = Cp1252::AnsiToString(modulo.data(), modulo.size());
            }
            ScriviItem(ULTIMA_COLONNA_TESTA + LUNGHEZZA_SLOT * (i - 1) + 1, item);
            ++i;
            if (i > SLOT_PER_RECORD) {
                EmettiModulo(Num_Quadro);
                i = 1;
            }
        }
        if (i > 1) EmettiModulo(Num_Quadro);
    } catch (...) {
        PulisciBuffer();
        throw;
    }
    PulisciBuffer();
}

void TCreaTelematico::ScriviItem(int Start, QByteArrayView item) {
    // Printable ASCII, as nearly every item is, goes into the record as it
    // stands; any other byte takes the way of every field, which replaces it.
    const bool semplice =
        std::all_of(item.begin(), item.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (!semplice) {
        const TCampoInScrittura campo(
            *this, CampoDelModello(Num_Quadro, item.first(std::min<qsizetype>(item.size(), 8))));
        ScrivoBufferA(Start, LUNGHEZZA_SLOT, Cp1252::AnsiToString(item.data(), item.size()));
        return;
    }
    static_assert(ULTIMA_COLONNA_TESTA + LUNGHEZZA_SLOT * SLOT_PER_RECORD <= LUNGHEZZA_RECORD_TELEMATICO - 3,
                  "the items end before the record end");
    std::copy_n(item.data(), std::min<qsizetype>(item.size(), LUNGHEZZA_SLOT), BufRec.begin() + (Start - 1));
}
