#include "filing/pdf/LibPdfDaTelematico.h"

#include "filing/pdf/LibFastPDF.h"

#include "database/LibDB.h"
#include "database/LibDBSistema.h"
#include "database/LibStatoCompilazione.h"
#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"
#include "framework/LibIniFile.h"
#include "framework/LibNomeFile.h"
#include "framework/LibPrgConf.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>
#include <vector>

int ContatorePaginePdf = 0;

namespace {

constexpr int LunghezzaRecord = 1900;

QString CartellaTemp() {
    QString c = PrgConf.Dirs.Temp;
    if (!c.isEmpty() && !c.endsWith(u'/')) c += u'/';
    return c;
}

QString SenzaZeriIniziali(const QString& s) {
    int i = 0;
    while (i < s.size() && s[i] == u'0')
        ++i;
    return s.mid(i);
}

QString SenzaBlanchiIniziali(const QString& s) {
    int i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    return s.mid(i);
}

QString SenzaBlanchiFinali(const QString& s) {
    int n = static_cast<int>(s.size());
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return s.left(n);
}

// "DDMMYYYY" as day, month and year joined by the separator.
QString Data(const QString& v, QChar separatore) {
    return v.left(2) + separatore + v.mid(2, 2) + separatore + v.mid(4, 4);
}

// What was read of a work file while one page, or one return, is filled: a
// page asks for hundreds of items, each of which would read the file again.
// The files do not change meanwhile; outside every read is fresh.
struct TFileLetto {
    QString Record;                 // positional file: the first record
    QHash<QString, QString> Valori; // item file: module + "|" + code -> value
};
QHash<QString, TFileLetto> FileLetti;
int LettureTenute = 0; // the scopes open

// The entry of the file, null when it does not exist; nuovo tells whether it
// has to be filled.
TFileLetto* FileLetto(const QString& nome, bool& nuovo) {
    if (LettureTenute == 0) FileLetti.remove(nome);
    nuovo = !FileLetti.contains(nome);
    if (nuovo && !QFileInfo::exists(nome)) return nullptr;
    return &FileLetti[nome];
}

// The first record of the positional work file; empty when shorter.
QString Record(const QString& chiave, const QString& tipo) {
    const QString nome = FileDiComodo(chiave, tipo);
    bool nuovo = false;
    TFileLetto* c = FileLetto(nome, nuovo);
    if (!c) return QString();
    if (nuovo) {
        QFile f(nome);
        if (!f.open(QIODevice::ReadOnly)) {
            FileLetti.remove(nome);
            return QString();
        }
        const QByteArray b = f.read(LunghezzaRecord);
        c->Record = b.size() < LunghezzaRecord ? QString() : Cp1252::AnsiToString(b);
    }
    return c->Record;
}

// The items of the item work file by module number and code, continuations
// joined without their "+"; null when the file does not exist.
const QHash<QString, QString>* ValoriItem(const QString& chiave, const QString& tipo) {
    const QString nome = FileDiComodo(chiave, tipo);
    bool nuovo = false;
    TFileLetto* c = FileLetto(nome, nuovo);
    if (!c) return nullptr;
    if (nuovo) {
        QFile f(nome);
        if (!f.open(QIODevice::ReadOnly)) {
            FileLetti.remove(nome);
            return nullptr;
        }
        for (QString riga : Cp1252::AnsiToString(f.readAll()).split(u'\n')) {
            while (riga.endsWith(u'\r'))
                riga.chop(1);
            const qsizetype i = riga.indexOf(u'|');
            if (i < 0) continue;
            QString parte = riga.mid(i + 9);
            if (parte.endsWith(u'|')) parte.chop(1);
            if (parte.startsWith(u'+')) parte.remove(0, 1);
            // Writers give the module as "1" or as "001": the look-up is by its number.
            bool numero = false;
            const int modulo = riga.left(i).toInt(&numero);
            const QString chiaveModulo = numero ? QString::number(modulo) : riga.left(i);
            c->Valori[chiaveModulo + u'|' + riga.mid(i + 1, 8)] += parte;
        }
    }
    return &c->Valori;
}

// A page map read and checked, kept while its file stays as it was.
struct TMappaLetta {
    qint64 Dimensione = -1;
    QDateTime Modifica;
    std::vector<TFilpdf> Voci;
};
QHash<QString, TMappaLetta> MappeLette;

// The stored files already written into the temporary folder by this run of
// the program: a page map and its template are written once, not for every
// page of every return.
QSet<QString> FileScritti;

// Columns from inizio (from 1) of the record, trimmed.
QString Colonne(const QString& record, int inizio, int fine) {
    return record.mid(inizio - 1, fine - inizio + 1).trimmed();
}

void Scrivi(const QString& campo, const QString& valore, bool spaziato, int allineamento, int dimensione,
            bool fit) {
    FastScrivodatopdf(campo, valore, spaziato, allineamento, dimensione, fit, 1);
}

TFilpdf LeggiVoce(const TMemIniFile& ini, const QString& sezione) {
    TFilpdf f;
    f.Nome = sezione;
    f.TipoRecord = ini.ReadInteger(sezione, QStringLiteral("Tipo Record"), 0);
    f.PosTipo = ini.ReadString(sezione, QStringLiteral("Pos Tipo"), QString());
    f.PosStart = ini.ReadInteger(sezione, QStringLiteral("Pos Start"), 0);
    f.PosLen = ini.ReadInteger(sezione, QStringLiteral("Pos Len"), 0);
    f.TipoCampo = ini.ReadInteger(sezione, QStringLiteral("Tipo Campo"), 0);
    f.NomeCampoPdf = ini.ReadString(sezione, QStringLiteral("Nome Campo PDF"), QString());
    f.Spazi = ini.ReadInteger(sezione, QStringLiteral("Spazi"), 0);
    f.Filtro = ini.ReadString(sezione, QStringLiteral("Filtro"), QString());
    f.NonTestareSeCompilato = ini.ReadString(sezione, QStringLiteral("Test"), QString());
    f.Confronto.Tipo = ini.ReadInteger(sezione, QStringLiteral("Tipo"), 0);
    for (int n = 1; n <= 20; ++n) {
        f.Confronto.Valore[n] = ini.ReadString(sezione, QStringLiteral("Val %1").arg(n), QString());
        f.Confronto.NomeCampoPdf[n] =
            ini.ReadString(sezione, QStringLiteral("Nome Campo PDF %1").arg(n), QString());
    }
    return f;
}

// The items of the page map in file order; raises when it cannot be read
// or has no section.
const std::vector<TFilpdf>& VociMappa(const QString& percorso) {
    const QFileInfo info(percorso);
    TMappaLetta& m = MappeLette[percorso];
    if (m.Dimensione == info.size() && m.Modifica == info.lastModified()) return m.Voci;
    m = TMappaLetta();
    TMemIniFile ini(percorso);
    QString errore;
    if (!ini.CaricaFile(&errore)) {
        MappeLette.remove(percorso);
        throw EInOutError(errore);
    }
    const QStringList sezioni = ini.ReadSections();
    if (sezioni.isEmpty()) {
        MappeLette.remove(percorso);
        throw Exception(QStringLiteral("Sezioni non trovate... ") + percorso);
    }
    for (const QString& sezione : sezioni)
        m.Voci.push_back(LeggiVoce(ini, sezione));
    m.Dimensione = info.size();
    m.Modifica = info.lastModified();
    return m.Voci;
}

// The work files of the temporary folder (names with a one-letter
// extension) as a writers' run knows them: the folder is listed at the
// first clearing of the run, then the writers add each work file they
// create and the clearing takes away what it removes. A return's clearing
// thus costs no look at the disk, and a file left by an earlier run is
// still found. Outside a run the folder is listed at every clearing.
//
// The names live as long as the run and are made among the memory each
// return's documents take and give back: each in a small block of its own,
// they would break that memory up more with every return, and every later
// return would be slower to build. Their characters go into large blocks
// instead, and the set holds views on them (never handed out).
class TNomiDiComodo {
public:
    TNomiDiComodo() = default;
    TNomiDiComodo(const TNomiDiComodo&) = delete;
    TNomiDiComodo& operator=(const TNomiDiComodo&) = delete;

    bool contains(const QString& nome) const { return m_nomi.contains(nome); }
    bool isEmpty() const { return m_nomi.isEmpty(); }
    void insert(const QString& nome) {
        if (!m_nomi.contains(nome)) m_nomi.insert(Copia(nome));
    }
    void remove(const QString& nome) { m_nomi.remove(nome); }
    void clear() {
        m_nomi.clear();
        m_blocchi.clear();
        m_usati = 0;
    }

private:
    static constexpr qsizetype BLOCCO = 32768; // characters

    QString Copia(const QString& nome) {
        const qsizetype n = nome.size();
        if (m_blocchi.empty() || m_usati + n > m_dimensione) {
            m_dimensione = std::max(BLOCCO, n);
            m_blocchi.push_back(std::make_unique<QChar[]>(size_t(m_dimensione)));
            m_usati = 0;
        }
        QChar* p = m_blocchi.back().get() + m_usati;
        std::copy(nome.cbegin(), nome.cend(), p);
        m_usati += n;
        return QString::fromRawData(p, n);
    }

    QSet<QString> m_nomi;
    std::vector<std::unique_ptr<QChar[]>> m_blocchi;
    qsizetype m_dimensione = 0;
    qsizetype m_usati = 0;
};

struct TFileDiComodoNoti {
    int Scrittori = 0;
    bool Letti = false;
    QString Cartella;
    TNomiDiComodo Nomi;
};
TFileDiComodoNoti FileDiComodoNoti;

bool NomeDiComodo(const QString& nome) {
    if (nome.size() < 3 || nome[nome.size() - 2] != u'.') return false;
    const char16_t c = nome.back().unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

void LeggiFileDiComodo(const QString& cartella) {
    TFileDiComodoNoti& noti = FileDiComodoNoti;
    noti.Nomi.clear();
    // Any kind of entry: one that is not a plain file and cannot be removed
    // has to be reported, not passed over.
    QDirIterator voci(cartella.isEmpty() ? QStringLiteral(".") : cartella,
                      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (voci.hasNext()) {
        voci.next();
        const QString nome = voci.fileName();
        if (NomeDiComodo(nome)) noti.Nomi.insert(nome);
    }
    noti.Cartella = cartella;
    noti.Letti = noti.Scrittori > 0;
}

} // namespace

QString NomeFileDiComodo(const QString& chiave, const QString& tipo) {
    // The key is a taxpayer's code, which an imported file may have filled:
    // whatever it holds, the work file stays in the temporary folder.
    const QString nome = NomeFileDaTesto(chiave);
    return (nome.isEmpty() ? QStringLiteral("_") : nome) + u'.' + tipo;
}

QString FileDiComodo(const QString& chiave, const QString& tipo) {
    return CartellaTemp() + NomeFileDiComodo(chiave, tipo);
}

void InizioScritturaFileDiComodo() {
    ++FileDiComodoNoti.Scrittori;
}

void FineScritturaFileDiComodo() {
    TFileDiComodoNoti& noti = FileDiComodoNoti;
    if (noti.Scrittori > 0) --noti.Scrittori;
    if (noti.Scrittori > 0) return;
    noti.Letti = false;
    noti.Nomi.clear();
}

void FileDiComodoCreato(const QString& chiave, const QString& tipo) {
    TFileDiComodoNoti& noti = FileDiComodoNoti;
    if (noti.Letti && noti.Cartella == CartellaTemp()) noti.Nomi.insert(NomeFileDiComodo(chiave, tipo));
}

TLettureFileDiComodo::TLettureFileDiComodo() {
    if (LettureTenute++ == 0) FileLetti.clear();
}

TLettureFileDiComodo::~TLettureFileDiComodo() {
    if (--LettureTenute == 0) FileLetti.clear();
}

bool StampaValoreDpd(const TFilpdf& f, const QString& valore) {
    const bool spaziato = f.Spazi > 0;
    switch (f.TipoCampo) {
    case 0: {
        QString v = SenzaZeriIniziali(valore).trimmed();
        if (v.startsWith(u',')) v.prepend(u'0');
        if (v.isEmpty()) return false;
        Scrivi(f.NomeCampoPdf, v, spaziato, 2, 10, true);
        return true;
    }
    case 1:
    case 6: {
        if (SenzaZeriIniziali(valore).isEmpty()) return false;
        QString v = valore;
        const qsizetype i = v.indexOf(u'<');
        if (i >= 0) v[i] = u' ';
        Scrivi(f.NomeCampoPdf, v, spaziato, v.size() > 2 ? 0 : 1, f.TipoCampo == 1 ? 10 : 8, false);
        return true;
    }
    case 2: {
        if (SenzaZeriIniziali(valore).isEmpty()) return false;
        Scrivi(f.NomeCampoPdf, valore.size() == 8 ? Data(valore, u' ') : valore, false, 1, 12, false);
        return true;
    }
    case 3: {
        bool scritto = false;
        for (int n = 1; n <= 20; ++n) {
            // An empty text would be found in every value.
            if (f.Confronto.Valore[n].isEmpty() || !valore.contains(f.Confronto.Valore[n])) continue;
            Scrivi(f.Confronto.NomeCampoPdf[n], f.Confronto.Tipo == 0 ? QStringLiteral("X") : valore, false,
                   2, 10, false);
            scritto = true;
        }
        return scritto;
    }
    case 4: {
        const QString v = valore.trimmed();
        if (v != u"1" && v != u"2" && v != u"3") return false;
        Scrivi(f.NomeCampoPdf, QStringLiteral("X"), false, 2, 10, false);
        return true;
    }
    case 5:
    case 7: {
        const QString v = SenzaBlanchiIniziali(valore);
        if (v == u"00000000" || v.size() != 8) return false;
        if (f.TipoCampo == 5)
            Scrivi(f.NomeCampoPdf, Data(v, u' '), false, 1, 12, false);
        else
            Scrivi(f.NomeCampoPdf, Data(v, u'/'), false, 1, 10, false);
        return true;
    }
    case 8: {
        // An amount in whole euros, as the form prints it: "20.000".
        QString v = SenzaBlanchiIniziali(valore).trimmed();
        const bool negativo = v.startsWith(u'-');
        if (negativo) v.remove(0, 1);
        v = SenzaZeriIniziali(v);
        if (v.isEmpty()) return false;
        bool cifre = true;
        for (const QChar c : v)
            cifre = cifre && c.isDigit();
        if (cifre)
            for (qsizetype i = v.size() - 3; i > 0; i -= 3)
                v.insert(i, u'.');
        Scrivi(f.NomeCampoPdf, negativo ? u'-' + v : v, spaziato, 2, 10, true);
        return true;
    }
    default:
        // Kinds outside 0 to 8 print nothing.
        return false;
    }
}

void GeneraPaginaPdfDaTelematico(const QString& chiave, const QString& nomeMappa, const QString& nomeModello,
                                 const QString& nomeOutput, const QString& piede, int modulo) {
    GeneraPaginaPdfDaTelematico(chiave, nomeMappa, nomeModello, nomeOutput, piede, modulo,
                                IsDichiarazioneVerificata(chiave));
}

void GeneraPaginaPdfDaTelematico(const QString& chiave, const QString& nomeMappa, const QString& nomeModello,
                                 const QString& nomeOutput, const QString& piede, int modulo,
                                 bool verificata) {
    bool iniziata = false;
    const TLettureFileDiComodo letture;
    try {
        const QString cartella = CartellaTemp();
        const QString mappa = nomeMappa + QStringLiteral(".DPD");
        const QString modello = nomeModello + QStringLiteral(".PDF");
        for (const QString& nome : {mappa, modello}) {
            const QString destinazione = cartella + nome;
            if (FileScritti.contains(destinazione) && QFileInfo::exists(destinazione)) continue;
            if (EsisteUniDB() && EsisteFileTabella(nome) && FileTabellaToFile(nome, cartella))
                FileScritti.insert(destinazione);
            if (!QFileInfo::exists(destinazione))
                throw Exception(QStringLiteral("File non trovato... ") + destinazione);
        }

        const std::vector<TFilpdf>& voci = VociMappa(cartella + mappa);

        ++ContatorePaginePdf;
        iniziata = true;
        fastInitpagepdf(modello, piede, ContatorePaginePdf, verificata);
        bool contenuto = false;
        for (const TFilpdf& f : voci) {
            QString valore;
            switch (f.TipoRecord) {
            case 0:
                LeggiID(chiave, f.PosTipo, f.Nome, modulo, valore);
                break;
            case 1:
                LeggiPosizionale(chiave, f.PosTipo, f.PosStart, f.PosLen, valore);
                break;
            case 2:
                FiltroCostruzione(chiave, f.Nome, modulo, valore);
                break;
            default:
                break; // other sources print nothing
            }
            if (valore.isEmpty()) continue;
            if (f.NonTestareSeCompilato.isEmpty()) contenuto = true;
            if (!f.Filtro.isEmpty()) FiltroOutput(f.Filtro, QString(valore), valore);
            StampaValoreDpd(f, valore);
        }
        FastDonePagePdf(nomeOutput, ContatorePaginePdf, !contenuto);
        if (!contenuto) --ContatorePaginePdf;
    } catch (...) {
        if (iniziata) {
            FastDonePagePdf(nomeOutput, ContatorePaginePdf, true);
            --ContatorePaginePdf;
        }
        SegnalaEccezione(QStringLiteral("Generazione PDF da telematico"));
    }
}

void EliminaFilediComodo(const QString& chiave) {
    TFileDiComodoNoti& noti = FileDiComodoNoti;
    const QString cartella = CartellaTemp();
    if (!noti.Letti || noti.Cartella != cartella) LeggiFileDiComodo(cartella);
    // A filing run writes no work file: nothing to name, return after return.
    if (noti.Nomi.isEmpty()) return;
    for (char c = 'a'; c <= 'z'; ++c) {
        // The writers name the files with the record type in upper case: on
        // a file system that tells cases apart both must go, or the next run
        // appends to the last one's items. A missing file reads as an empty
        // one everywhere, so nothing is created in their place.
        for (const QChar lettera : {QChar(QLatin1Char(c)), QChar(QLatin1Char(c)).toUpper()}) {
            const QString nome = NomeFileDiComodo(chiave, lettera);
            if (!noti.Nomi.contains(nome)) continue;
            const QString percorso = cartella + nome;
            // One already gone by other means is as good as removed.
            if (!QFile::remove(percorso) && QFileInfo::exists(percorso)) {
                try {
                    throw EFCreateError(QStringLiteral("Impossibile cancellare il file: ") + percorso);
                } catch (...) {
                    SegnalaEccezione(QStringLiteral("EliminaFilediComodo"),
                                     QStringLiteral("Nome file: ") + percorso);
                    return;
                }
            }
            noti.Nomi.remove(nome);
        }
    }
}

void EliminaTuttiFilediComodo() {
    const QString cartella = CartellaTemp();
    QDirIterator voci(cartella.isEmpty() ? QStringLiteral(".") : cartella,
                      QDir::Files | QDir::Hidden | QDir::System);
    while (voci.hasNext()) {
        voci.next();
        const QString nome = voci.fileName();
        // One that cannot go is cleared by the next run that writes its key.
        if (NomeDiComodo(nome)) QFile::remove(cartella + nome);
    }
    TFileDiComodoNoti& noti = FileDiComodoNoti;
    noti.Nomi.clear();
    noti.Letti = false;
}

int MaxModello(const QString& chiave, const QString& tipoRecord) {
    try {
        QFile f(FileDiComodo(chiave, tipoRecord));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        int massimo = 0;
        while (!f.atEnd()) {
            const QString riga = Cp1252::AnsiToString(f.readLine());
            const qsizetype i = riga.indexOf(u'|');
            if (i < 0) continue;
            massimo = std::max(massimo, riga.left(i).trimmed().toInt());
        }
        return massimo;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("MaxModello"));
        return 0;
    }
}

void LeggiID(const QString& chiave, const QString& tipoRecord, const QString& codice, int modulo,
             QString& valore) {
    valore.clear();
    try {
        const QHash<QString, QString>* valori = ValoriItem(chiave, tipoRecord);
        if (valori) valore = valori->value(QString::number(modulo) + u'|' + codice);
    } catch (...) {
        valore.clear();
        SegnalaEccezione(QStringLiteral("LeggiID"), QStringLiteral("Codice: ") + codice);
    }
}

void LeggiPosizionale(const QString& chiave, const QString& tipoRecord, int inizio, int lunghezza,
                      QString& valore) {
    valore.clear();
    try {
        if (inizio < 1 || lunghezza < 1 || inizio > LunghezzaRecord) return;
        const QString record = Record(chiave, tipoRecord);
        if (record.isEmpty()) return;
        valore =
            SenzaBlanchiFinali(record.mid(inizio - 1, std::min(lunghezza, LunghezzaRecord - inizio + 1)));
    } catch (...) {
        valore.clear();
        SegnalaEccezione(QStringLiteral("LeggiPosizionale"));
    }
}

void FiltroCostruzione(const QString& chiave, const QString& nome, int modulo, QString& valore) {
    valore.clear();
    try {
        const QString n = nome.toUpper();
        const auto numerato = [&](const QString& base) {
            if (n == base) return true;
            return n.size() == base.size() + 1 && n.startsWith(base) && n.back() >= u'2' && n.back() <= u'9';
        };
        if (numerato(QStringLiteral("CF"))) {
            valore = chiave;
        } else if (numerato(QStringLiteral("NMOD"))) {
            valore = QStringLiteral("%1").arg(modulo, 2, 10, QLatin1Char('0'));
        } else if (n == u"COGNOMEIVA") {
            const QString b = Record(chiave, QStringLiteral("B"));
            // Without the record there is no name, not a lone blank.
            if (b.isEmpty()) return;
            // Where the writers put them in record B: surname 94-117, first
            // name 118-137, a company's name 138-197.
            const QString nomeProprio = Colonne(b, 118, 137);
            valore = nomeProprio.isEmpty() ? Colonne(b, 138, 197) + u' '
                                           : Colonne(b, 94, 117) + u' ' + nomeProprio;
        } else if (n == u"BENI_SOCI_CODICE_STATO_ESTERO_DICHIARANTE_PF") {
            const QString b = Record(chiave, QStringLiteral("B"));
            if (!Colonne(b, 118, 141).isEmpty()) valore = Colonne(b, 315, 317);
        } else if (n == u"BENI_SOCI_CODICE_STATO_ESTERO_DICHIARANTE_PNF") {
            const QString b = Record(chiave, QStringLiteral("B"));
            if (!Colonne(b, 213, 272).isEmpty()) valore = Colonne(b, 315, 317);
        }
    } catch (...) {
        valore.clear();
        SegnalaEccezione(QStringLiteral("FiltroCostruzione"), QStringLiteral("Nome: ") + nome);
    }
}

void FiltroOutput(const QString& /*filtro*/, const QString& valore, QString& risultato) {
    risultato = valore;
}
