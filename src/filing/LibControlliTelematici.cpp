/*
 * Turns the published lists into records, decides which supplies are out of date, and fetches and
 * installs their jars. The management file gives two links, whose lists are saved locally and
 * parsed once by Indicizza into records looked up by lower-case code. ControlloDaAggiornare weighs
 * a record, its index entry and the stored row; AggiornaControllo downloads to side files, checks
 * them all, renames them and only then writes the row. Both move the cursor of the table they are
 * given with Locate and read the row they land on, so callers must not count on its position
 * afterwards.
 */
#include "filing/LibControlliTelematici.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBDataSet.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibIniFile.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUtils.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QVarLengthArray>

#include <memory>

namespace {

const QString GLOBALE = QStringLiteral("Globale");

// Reduces a time such as "10:30:00" to "103000", so that texts with different separators can be
// compared.
QString SoloCifre(const QString& s) {
    QString r;
    for (const QChar c : s)
        if (c.isDigit()) r += c;
    return r;
}

// The pieces of a line: quotes and brackets removed, split at ",", each piece
// at its first ":" into a key and a value, both trimmed; pieces without ":"
// are ignored. A key met twice keeps its first value.
class TCoppieRiga {
public:
    // The line is cleaned completely before it is split, because the pairs are views into m_pulita
    // and would dangle if it changed later. Cutting at the first ":" leaves later colons in the
    // value: OraPubblicazione:10:30 gives the key OraPubblicazione and the value 10:30.
    explicit TCoppieRiga(const QString& riga) {
        m_pulita.reserve(riga.size());
        for (const QChar c : riga)
            if (c != u'"' && c != u'[' && c != u']' && c != u'{' && c != u'}') m_pulita += c;
        for (const QStringView pezzo : QStringView(m_pulita).split(u',')) {
            const qsizetype dueP = pezzo.indexOf(u':');
            if (dueP >= 0) m_coppie.append({pezzo.left(dueP).trimmed(), pezzo.mid(dueP + 1).trimmed()});
        }
    }
    // Keys compared without regard to case.
    bool Contiene(QLatin1StringView chiave) const { return Trova(chiave) != nullptr; }
    QString Valore(QLatin1StringView chiave) const {
        const auto* c = Trova(chiave);
        return c ? c->second.toString() : QString();
    }

private:
    const std::pair<QStringView, QStringView>* Trova(QLatin1StringView chiave) const {
        for (const auto& c : m_coppie)
            if (c.first.compare(chiave, Qt::CaseInsensitive) == 0) return &c;
        return nullptr;
    }
    QString m_pulita; // the views point into it
    // Up to 16 pairs are held without a heap allocation; a longer line still works and moves to
    // the heap.
    QVarLengthArray<std::pair<QStringView, QStringView>, 16> m_coppie;
};

// The second element of a list of links is a bare address, read as the key
// of its scheme. An "http" one is kept too, so that the download can refuse it
// with its reason instead of losing it silently.
QString SecondoLink(const TCoppieRiga& m) {
    // The split at the first ":" made the scheme a key and the rest of the address its value, so
    // joining them with ":" restores the address. With both schemes present "https" wins, being
    // tried first.
    for (const QLatin1StringView schema : {QLatin1StringView("https"), QLatin1StringView("http")})
        if (m.Contiene(schema)) return QString(schema) + u':' + m.Valore(schema);
    return QString();
}

// Callers append the file name directly, so the configured folder must end with a separator.
QString Cartella() {
    return PrgConf.Dirs.ControlliTelematici;
}

// A name refused by PercorsoModuloControllo gives false, the same answer as a file that is not
// there.
bool EsisteJar(const QString& nome) {
    const QString percorso = PercorsoModuloControllo(nome);
    return !percorso.isEmpty() && QFileInfo::exists(percorso);
}

// Undoes the join with ";" by which AggiornaControllo fills nomejar. Blank pieces are dropped:
// "a.jar; b.jar;" gives two names and an empty field gives none.
QStringList NomiJar(const QString& nomejar) {
    QStringList r;
    for (const QString& n : nomejar.split(u';'))
        if (!n.trimmed().isEmpty()) r << n.trimmed();
    return r;
}

// A missing column reads as empty text, which sorts before any other text, so in
// ControlloDaAggiornare it counts as older than whatever the index gives.
QString ValoreRiga(TDataSet* t, const char* campo) {
    TField* f = t->FindField(QString::fromLatin1(campo));
    return f ? f->AsString().trimmed() : QString();
}

// Reads a little-endian number: the bytes 01 02 00 00 give 513. Each byte passes through uint8_t
// because char may be signed, and a byte from 0x80 up would otherwise fill the higher bits with
// ones. The caller must ensure that i + 3 is within the array.
uint32_t Leggi32(const QByteArray& b, qsizetype i) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[i])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[i + 1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[i + 2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[i + 3])) << 24);
}

uint16_t Leggi16(const QByteArray& b, qsizetype i) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8));
}

} // namespace

// A refused name gives an empty text and not the bare folder, so callers can test isEmpty() before
// they look for or delete anything.
QString PercorsoModuloControllo(const QString& nome) {
    return IsNomeFileSemplice(nome) ? Cartella() + nome : QString();
}

bool ListaControlliValida(const QStringList& righe) {
    if (righe.isEmpty()) return false;
    for (const QString& r : righe) {
        const QString t = r.trimmed();
        // Blanks around a record are tolerated, but one blank line in the middle rejects the whole
        // list. Those at the very end have already been dropped by ScaricaListaControlli.
        if (t.isEmpty() || !t.startsWith(u'{') || !t.endsWith(u'}')) return false;
    }
    return true;
}

QString DataIndiceAAAAMMGG(const QString& data) {
    QString d = data.trimmed();
    if (d.contains(u'/')) {
        // "d/m/yyyy" that reads as a date is first written in full ("dd/mm/yyyy").
        const QStringList p = d.split(u'/');
        bool okG = false, okM = false, okA = false;
        const int g = p.value(0).toInt(&okG), m = p.value(1).toInt(&okM), a = p.value(2).toInt(&okA);
        // The padding matters because the parts are cut by position below: "5/1/2025" becomes
        // "05/01/2025", then "05012025", and ends as "20250105". Unpadded it would leave six
        // digits.
        if (p.size() == 3 && okG && okM && okA && p.value(2).size() == 4 && QDate(a, m, g).isValid())
            d = QStringLiteral("%1/%2/%3")
                    .arg(g, 2, 10, QLatin1Char('0'))
                    .arg(m, 2, 10, QLatin1Char('0'))
                    .arg(a);
    }
    const QString c = SoloCifre(d);
    // Anything but eight digits is returned as it is, not reordered. An empty date stays empty,
    // and LeggiRecordIndice then refuses the line if it is the publication date.
    if (c.length() != 8) return c;
    return c.mid(4, 4) + c.mid(2, 2) + c.left(2);
}

bool LeggiRecordControllo(const QString& riga, TRecordControllo& r) {
    // Reset first because Indicizza passes the same variable for line after line: a key absent
    // here must not keep the previous line's value. The fields are filled even when the result is
    // false.
    r = TRecordControllo();
    const TCoppieRiga m(riga);
    r.CodiceFornitura = m.Valore(QLatin1StringView("codicefornitura"));
    r.Descrizione = m.Valore(QLatin1StringView("descrizione"));
    r.Link1 = m.Valore(QLatin1StringView("link"));
    r.Link2 = SecondoLink(m);
    r.MainControllo = m.Valore(QLatin1StringView("maincontrollo"));
    r.MainDiagnostico = m.Valore(QLatin1StringView("maindiagnostico"));
    r.NomeFileJar1 = NomeFileDaIndirizzo(r.Link1);
    r.NomeFileJar2 = NomeFileDaIndirizzo(r.Link2);
    r.Sha256_1 = m.Valore(QLatin1StringView("sha256"));
    r.Sha256_2 = m.Valore(QLatin1StringView("sha256_2"));
    return !r.CodiceFornitura.isEmpty() && !r.Descrizione.isEmpty() && !r.Link1.isEmpty();
}

bool LeggiRecordIndice(const QString& riga, TRecordIndice& r) {
    r = TRecordIndice();
    const TCoppieRiga m(riga);
    r.CodiceFornitura = m.Valore(QLatin1StringView("codicefornitura"));
    // Date and time become plain digits so that, joined, they can be compared with the row's
    // datapubblica: "20250115" and "103000" give "20250115103000".
    r.DataPubblicazione = DataIndiceAAAAMMGG(m.Valore(QLatin1StringView("datapubblicazione")));
    r.OraPubblicazione = SoloCifre(m.Valore(QLatin1StringView("orapubblicazione")));
    r.Link1 = m.Valore(QLatin1StringView("link"));
    r.Link2 = SecondoLink(m);
    r.Versione = m.Valore(QLatin1StringView("versione"));
    r.DataVersione = DataIndiceAAAAMMGG(m.Valore(QLatin1StringView("dataversione")));
    r.NomeFileJar1 = NomeFileDaIndirizzo(r.Link1);
    r.NomeFileJar2 = NomeFileDaIndirizzo(r.Link2);
    r.Sha256_1 = m.Valore(QLatin1StringView("sha256"));
    r.Sha256_2 = m.Valore(QLatin1StringView("sha256_2"));
    return !r.CodiceFornitura.isEmpty() && !r.DataPubblicazione.isEmpty() && !r.OraPubblicazione.isEmpty() &&
           !r.Link1.isEmpty();
}

bool CercaRecordIndice(const QString& codice, const QStringList& righeIndice, TRecordIndice& record) {
    // Lines are parsed into a local record, so one that is valid but belongs to another supply
    // never reaches the caller. Each call parses the list again from its start; for many codes
    // CercaIndice answers from a hash instead.
    TRecordIndice r;
    for (const QString& riga : righeIndice)
        if (LeggiRecordIndice(riga, r) && r.CodiceFornitura.compare(codice, Qt::CaseInsensitive) == 0) {
            record = r;
            return true;
        }
    record = TRecordIndice();
    return false;
}

bool CheckValidFileJar(const QString& nomeFile) {
    QFile f(nomeFile);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const qint64 dimensione = f.size();
    // Local header (30 bytes) and end record (22 bytes) at the least.
    if (dimensione < 52) return false;
    if (f.read(4) != QByteArray("PK\x03\x04", 4)) return false;
    // The end record lies in the last 22 + 65535 (comment) bytes.
    const qint64 coda = std::min<qint64>(dimensione, 22 + 65535);
    f.seek(dimensione - coda);
    const QByteArray b = f.read(coda);
    if (b.size() != coda) return false;
    // Searched backwards, since the end record comes last, followed at most by its comment.
    // Starting 22 bytes before the end keeps every read of the record's fields inside the buffer.
    for (qsizetype i = b.size() - 22; i >= 0; --i) {
        if (b[i] != 'P' || b[i + 1] != 'K' || b[i + 2] != '\x05' || b[i + 3] != '\x06') continue;
        // Within the end record, offset 10 holds the number of entries, 12 the size of the central
        // directory, 16 its start in the file and 20 the length of the comment.
        const uint16_t voci = Leggi16(b, i + 10);
        const uint32_t dimCentrale = Leggi32(b, i + 12);
        const uint32_t inizioCentrale = Leggi32(b, i + 16);
        const qint64 posEnd = dimensione - coda + i;
        const uint16_t commento = Leggi16(b, i + 20);
        // The four signature bytes can also occur by chance, so a match counts only if its comment
        // ends exactly at the end of the file. In a 1000-byte archive without comment the record
        // is at 978: 978 + 22 + 0 = 1000.
        if (posEnd + 22 + commento != dimensione) continue;
        // The sum is made in 64 bits, as two 32-bit values could wrap round to a small number and
        // pass the test.
        if (voci == 0 || static_cast<qint64>(inizioCentrale) + dimCentrale > posEnd) return false;
        f.seek(inizioCentrale);
        return f.read(4) == QByteArray("PK\x01\x02", 4);
    }
    return false;
}

// The tests run from cheap to costly: the row, then the local files, and the server only with
// checkSize. The first reason found ends the search. Locate leaves the cursor on the supply's row,
// from which each ValoreRiga below reads.
bool ControlloDaAggiornare(const TRecordControllo& c, const TRecordIndice& ind, TDataSet* t, bool checkSize) {
    // 1. A supply without its row always needs the download.
    if (!t || !t->Active() || !t->Locate({QStringLiteral("key1")}, {c.CodiceFornitura}, loCaseInsensitive))
        return true;
    // 2. A newer publication, version date or version of the index (compared as texts).
    if (ind.CodiceFornitura.compare(c.CodiceFornitura, Qt::CaseInsensitive) == 0) {
        // Text order is order in time here because the year comes first and the widths are fixed:
        // "20250115103000" is greater than "20250114180000". Equal texts are not newer.
        if (ind.DataPubblicazione + ind.OraPubblicazione > ValoreRiga(t, "datapubblica")) return true;
        if (ind.DataVersione > ValoreRiga(t, "dataversione")) return true;
        if (ind.Versione > ValoreRiga(t, "versione")) return true;
    }
    // 3. and 4. A jar of the list or of the row missing from the folder.
    for (const QString& n : {c.NomeFileJar1, c.NomeFileJar2})
        if (!n.isEmpty() && !EsisteJar(n)) return true;
    for (const QString& n : NomiJar(ValoreRiga(t, "nomejar")))
        if (!EsisteJar(n)) return true;
    if (!checkSize) return false;
    // 5. A size announced by the server that differs from the local file's.
    const auto diversa = [](const QString& link, const QString& nome) {
        if (link.isEmpty()) return false;
        const int64_t remota = GetDimensioneFileRemoto(link);
        const QString percorso = PercorsoModuloControllo(nome);
        // A remote size of 0 is taken as unknown and never counts as a difference; otherwise a
        // server that gives no size would make the supply look out of date every time.
        return remota != 0 && !percorso.isEmpty() && remota != GetDimensioneFile(percorso);
    };
    if (diversa(c.Link1, c.NomeFileJar1) || diversa(c.Link2, c.NomeFileJar2)) return true;
    // The index may name other jars than the list. They are compared only when present in the
    // folder, so an absent one does not by itself make the supply due at this step.
    for (const QString& link : {ind.Link1, ind.Link2}) {
        const QString nome = NomeFileDaIndirizzo(link);
        if (!link.isEmpty() && EsisteJar(nome) && diversa(link, nome)) return true;
    }
    return false;
}

QString IndirizzoFileGestioneControlli() {
    const QUrl server(CompletaIndirizzo(PrgConf.UpgradeInfo.UrlFileIni));
    if (PrgConf.UpgradeInfo.UrlFileIni.isEmpty() || !server.isValid() || server.host().isEmpty())
        return QString();
    // Only scheme, host and port are carried over; the path and query of the configured address
    // are left behind. Without an explicit port QUrl gives -1, and setting -1 again leaves the
    // port out of the text.
    QUrl u;
    u.setScheme(server.scheme());
    u.setHost(server.host());
    u.setPort(server.port());
    u.setPath(QStringLiteral("/uptxt/") + NOME_FILE_GESTIONE_CONTROLLI);
    return u.toString();
}

QString NomeFileListaLocale(const QString& url) {
    QString nome = NomeFileDaIndirizzo(url);
    if (nome.isEmpty()) return QString();
    const int punto = nome.lastIndexOf(u'.');
    // "Elenco.json" becomes "Elenco.txt". A dot in first place is not taken as the start of an
    // extension, so ".json" becomes ".json.txt" and not a bare ".txt".
    if (punto > 0) nome.truncate(punto);
    return Cartella() + nome + QStringLiteral(".txt");
}

TOrigineAmmessa TListeControlli::Origine() const {
    TOrigineAmmessa o;
    for (const QString& l : {LinkControlli, LinkIndice}) {
        const QString h = QUrl(l).host();
        // The two lists usually share a host, which is then entered once, whatever its case.
        if (!h.isEmpty() && !o.Host.contains(h, Qt::CaseInsensitive)) o.Host << h;
    }
    // The list of hosts is never returned empty: when neither link has a host it holds "-", which
    // no real host is called.
    if (o.Host.isEmpty()) o.Host << QStringLiteral("-");
    return o;
}

bool TListeControlli::IsEscluso(const QString& codice) const {
    // The stored codes were trimmed when the management file was read, so only the argument needs
    // it here.
    return DaEscludere.contains(codice.trimmed(), Qt::CaseInsensitive);
}

// Has to run again whenever Controlli or Indice change, and may, since it empties its results
// first. m_controlli holds positions in ControlliValidi, not copies, so that list must not be
// reordered or shortened afterwards.
void TListeControlli::Indicizza() {
    ControlliValidi.clear();
    m_controlli.clear();
    m_indice.clear();
    TRecordControllo c;
    for (const QString& riga : Controlli)
        if (LeggiRecordControllo(riga, c)) {
            ControlliValidi.append(c);
            const QString chiave = c.CodiceFornitura.toLower();
            // Only the first record of a code is entered for the lookup; a later duplicate stays
            // in ControlliValidi and is still met by whoever walks that list.
            if (!m_controlli.contains(chiave)) m_controlli.insert(chiave, ControlliValidi.size() - 1);
        }
    TRecordIndice r;
    for (const QString& riga : Indice)
        if (LeggiRecordIndice(riga, r) && !m_indice.contains(r.CodiceFornitura.toLower()))
            m_indice.insert(r.CodiceFornitura.toLower(), r);
}

// When the code is not found, record keeps what it held before: the result must be tested first.
bool TListeControlli::CercaControllo(const QString& codice, TRecordControllo& record) const {
    const auto i = m_controlli.constFind(codice.toLower());
    if (i == m_controlli.constEnd()) return false;
    record = ControlliValidi.at(*i);
    return true;
}

TRecordIndice TListeControlli::CercaIndice(const QString& codice) const {
    // The empty record has an empty code, and by comparing codes ControlloDaAggiornare and
    // AggiornaControllo notice that the index says nothing about the supply.
    return m_indice.value(codice.toLower());
}

bool LeggiFileGestioneControlli(TListeControlli& liste, int timeoutMs, QString* mancante) {
    const QString testo = HTTPReadString(IndirizzoFileGestioneControlli(), timeoutMs);
    TMemIniFile ini;
    // The read has no test of its own: an empty text, or a page that is something else, lacks the
    // links and ends at the checks below.
    ini.SetTesto(testo);
    liste.LinkControlli = ini.ReadString(GLOBALE, QStringLiteral("LinkControlli"), QString()).trimmed();
    liste.LinkIndice = ini.ReadString(GLOBALE, QStringLiteral("LinkIndice"), QString()).trimmed();
    liste.DaEscludere = ini.ReadSection(QStringLiteral("ControlliDaEscludere"));
    for (QString& c : liste.DaEscludere)
        c = c.trimmed();
    if (liste.LinkControlli.isEmpty()) {
        if (mancante) *mancante = QStringLiteral("LinkControlli");
        return false;
    }
    if (liste.LinkIndice.isEmpty()) {
        if (mancante) *mancante = QStringLiteral("LinkIndice");
        return false;
    }
    liste.NomeFileControlli = NomeFileListaLocale(liste.LinkControlli);
    liste.NomeFileIndice = NomeFileListaLocale(liste.LinkIndice);
    // A link from which no file name can be taken fails here as well, but mancante is then left
    // untouched, so a caller cannot rely on it after every false.
    return !liste.NomeFileControlli.isEmpty() && !liste.NomeFileIndice.isEmpty();
}

bool ScaricaListaControlli(const QString& url, const QString& nomeFile, const TOrigineAmmessa& origine,
                           QStringList& righe) {
    righe.clear();
    SafeForceDirectories(Cartella());
    // The old copy goes before the download, so that after a failure an earlier list cannot be
    // taken for the current one. The lines were cleared for the same reason.
    QFile::remove(nomeFile);
    if (!GetInetFileURL(url, nomeFile, nullptr, {RIGA_SITO_CONTROLLI}, &origine)) return false;
    QFile f(nomeFile);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QString testo = QString::fromUtf8(f.readAll());
    // "\r\n" must be the first alternative: tried after "\r", a Windows line end would count as
    // two and leave an empty line, which ListaControlliValida refuses.
    righe = testo.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // The line end of the last line makes no empty record.
    while (!righe.isEmpty() && righe.last().isEmpty())
        righe.removeLast();
    return true;
}

TEsitoAggiornaControllo AggiornaControllo(const TRecordControllo& c, const TRecordIndice& ind, TDataSet* t,
                                          const TOrigineAmmessa& origine, const TProgressCallBack& callback,
                                          QStringList& jar, QString* link) {
    jar.clear();
    // Links and digests come together from one source, the index or the list, and are never mixed,
    // because a digest vouches only for the file published beside it. If the index gives one link
    // and the list two, one jar is fetched.
    const bool conIndice = ind.CodiceFornitura.compare(c.CodiceFornitura, Qt::CaseInsensitive) == 0;
    struct TJar {
        QString Link, Nome, Sha, Nuovo;
    };
    std::vector<TJar> jars;
    const QString l1 = conIndice ? ind.Link1 : c.Link1;
    const QString l2 = conIndice ? ind.Link2 : c.Link2;
    const QString s1 = conIndice ? ind.Sha256_1 : c.Sha256_1;
    const QString s2 = conIndice ? ind.Sha256_2 : c.Sha256_2;
    if (!l1.isEmpty()) jars.push_back({l1, NomeFileDaIndirizzo(l1), s1, {}});
    if (!l2.isEmpty()) jars.push_back({l2, NomeFileDaIndirizzo(l2), s2, {}});
    // Deletes the side files still pending. Jars already renamed are spared, because their Nuovo
    // has been cleared.
    const auto scarta = [&jars] {
        for (const TJar& j : jars)
            if (!j.Nuovo.isEmpty()) QFile::remove(j.Nuovo);
    };
    // Every jar must come with its digest before any is fetched.
    for (const TJar& j : jars)
        if (!IsImprontaSha256(j.Sha)) {
            if (link) *link = j.Link;
            ViewMessaggio({QStringLiteral("Impossibile aggiornare il modulo di controllo:"), j.Link,
                           QStringLiteral("Errore: l'elenco pubblicato non indica l'impronta SHA-256 del "
                                          "file, che non può quindi essere verificato"),
                           RIGA_SITO_CONTROLLI},
                          QString(), tmErrore);
            return acJarNonValido;
        }
    SafeForceDirectories(Cartella());
    for (TJar& j : jars) {
        if (link) *link = j.Link;
        if (j.Nome.isEmpty()) {
            ViewMessaggio({QStringLiteral("Impossibile effettuare il download del file:"), j.Link,
                           QStringLiteral("Errore: nome del file non valido"), RIGA_SITO_CONTROLLI},
                          QString(), tmErrore);
            scarta();
            return acJarNonValido;
        }
        // The download goes to a side name such as "a.jar.nuovo", so the a.jar in use stays
        // untouched while this jar or the next can still fail.
        j.Nuovo = Cartella() + j.Nome + QStringLiteral(".nuovo");
        bool interrotto = false;
        const TProgressCallBack cb = [&](const QString&, int32_t pos, int32_t max) {
            // The callback is shown the final name, not the side one. Its -1 is remembered because
            // GetInetFileURL returns the same false for a stop and for a failure, and the caller
            // needs acInterrotto told apart from acDownloadFallito.
            const int r = callback ? callback(Cartella() + j.Nome, pos, max) : 0;
            if (r == -1) interrotto = true;
            return r;
        };
        if (!GetInetFileURL(j.Link, j.Nuovo, cb, {RIGA_SITO_CONTROLLI}, &origine)) {
            scarta();
            return interrotto ? acInterrotto : acDownloadFallito;
        }
        // Here no message is shown, unlike for a wrong digest: the caller learns of it from
        // acJarNonValido, with the address in link.
        if (!CheckValidFileJar(j.Nuovo)) {
            scarta();
            return acJarNonValido;
        }
        if (!VerificaHashFile(j.Nuovo, j.Sha)) {
            ViewMessaggio({QStringLiteral("Impossibile aggiornare il modulo di controllo:"), j.Link,
                           QStringLiteral("Errore: il file scaricato non corrisponde all'impronta SHA-256 "
                                          "pubblicata"),
                           RIGA_SITO_CONTROLLI},
                          QString(), tmErrore);
            scarta();
            return acJarNonValido;
        }
    }
    // Every jar is whole and sound: now, and only now, they replace the old ones.
    for (TJar& j : jars) {
        // Each takes its name in one step: the old jar stays until the new one is in place.
        if (!RinominaSuFinale(j.Nuovo, Cartella() + j.Nome)) {
            scarta();
            return acJarNonValido;
        }
        // The side file no longer exists under this name, so scarta must not act on it if a later
        // jar fails.
        j.Nuovo.clear();
        jar << j.Nome;
    }
    const QString nomejar = jar.join(u';');
    try {
        // The search ignores case, so a code published with different capitals rewrites its row
        // instead of adding a second one.
        const bool esiste = t->Locate({QStringLiteral("key1")}, {c.CodiceFornitura}, loCaseInsensitive);
        if (esiste) {
            // Jars of the old row that the new one no longer names.
            for (const QString& vecchio : NomiJar(ValoreRiga(t, "nomejar"))) {
                const QString percorso = PercorsoModuloControllo(vecchio);
                // Compared without regard to case: where the file system ignores it, as on
                // Windows, "A.jar" and "a.jar" are one file, and deleting the old name would
                // remove the jar just installed.
                if (!jar.contains(vecchio, Qt::CaseInsensitive) && !percorso.isEmpty())
                    QFile::remove(percorso);
            }
            t->Edit();
        } else {
            t->Append();
        }
        // Values and field names are paired by position, so the two lists must change together.
        // Without an index entry the last three fields are written empty, and any valid entry that
        // appears later compares as newer and makes the supply due again.
        const QVariantList valori{c.CodiceFornitura,
                                  c.Descrizione,
                                  nomejar,
                                  c.MainControllo,
                                  c.MainDiagnostico,
                                  conIndice ? ind.DataPubblicazione + ind.OraPubblicazione : QString(),
                                  conIndice ? ind.Versione : QString(),
                                  conIndice ? ind.DataVersione : QString()};
        if (!SetValoreCampo(t,
                            {QStringLiteral("key1"), QStringLiteral("descrizione"), QStringLiteral("nomejar"),
                             QStringLiteral("classecontrollo"), QStringLiteral("classevisualizza"),
                             QStringLiteral("datapubblica"), QStringLiteral("versione"),
                             QStringLiteral("dataversione")},
                            valori)) {
            // Leaves the edit or append begun above, so the table is not handed back with a
            // half-filled row pending.
            t->Cancel();
            return acScritturaFallita;
        }
        t->Post();
    } catch (...) {
        // An exception may come before Edit or Append, with nothing to cancel, or from a later
        // step with the row still open; the state tells the two apart.
        if (t->State() != dsBrowse) t->Cancel();
        SegnalaEccezione(QStringLiteral("AggiornaControllo"));
        return acScritturaFallita;
    }
    return acCompletato;
}
