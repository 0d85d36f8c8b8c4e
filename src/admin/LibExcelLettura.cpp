/*
 * Fills a TCartellaXls from an .xlsx or .xls file. For .xlsx, the zip reader lists the container's
 * entries, the small XML parts are read whole to learn the sheets and shared texts, and each sheet
 * part is then inflated piece by piece straight into an XML reader that writes cells as they
 * close. For .xls, libfreexl is asked for the cells one by one. Both paths store cells through
 * TFoglioXls::Scrivi and share the limits of TContaCelle, one counter per workbook. Errors are
 * thrown, and the workbook may then hold the sheets and cells read so far.
 */
#include "admin/LibExcelLettura.h"
#include "admin/LibExcelCartella.h"
#include "admin/LibExcelCelle.h"
#include "admin/LibExcelFreeXL.h"

#include "framework/LibEccezioni.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace CelleXls;

// Reading .xlsx: the zip container is read here over zlib (the zip code of the
// workbook writer must not meet a second copy in one program).

namespace {

// Keeps the whole compressed file in memory and inflates entries on request. Apri must run first:
// until then the entry table is empty, Esiste answers false and the read methods deliver nothing.
// Names are lowered both when stored and when looked up, so their case does not matter; if two
// entries share a name, the later one wins.
class TZipLettura {
public:
    explicit TZipLettura(QByteArray dati) : m_dati(std::move(dati)) {}

    // The names and places of every entry; throws on a damaged container.
    void Apri() {
        const qsizetype n = m_dati.size();
        if (n < 22) Errore();
        qsizetype fineDir = -1;
        // The end record is 22 bytes plus a comment of up to 65535, so its position is unknown and
        // the signature is searched backwards from the last place it could start.
        for (qsizetype p = n - 22; p >= 0 && p >= n - 22 - 65535; --p)
            if (U32(p) == 0x06054b50u) {
                fineDir = p;
                break;
            }
        if (fineDir < 0) Errore();
        const uint32_t voci = U16(fineDir + 10);
        qsizetype p = U32(fineDir + 16);
        for (uint32_t i = 0; i < voci; ++i) {
            // Each directory record has a fixed part of 46 bytes followed by name, extra field and
            // note; checking the signature at each step catches a wrong offset or length before
            // the fields are used.
            if (p + 46 > n || U32(p) != 0x02014b50u) Errore();
            TVoce v;
            v.metodo = U16(p + 10);
            v.compressa = U32(p + 20);
            v.estesa = U32(p + 24);
            const uint32_t lNome = U16(p + 28), lExtra = U16(p + 30), lNota = U16(p + 32);
            v.locale = U32(p + 42);
            if (p + 46 + lNome > n) Errore();
            const QString nome = QString::fromUtf8(m_dati.constData() + p + 46, lNome);
            m_voci.insert(nome.toLower(), v);
            p += 46 + lNome + lExtra + lNota;
        }
    }

    bool Esiste(const QString& nome) const { return m_voci.contains(nome.toLower()); }

    // A part read whole: the shared strings and the workbook's small parts.
    // A few hundred kilobytes of a forged file can inflate to gigabytes, so
    // the part's declared size is bounded before anything is inflated.
    QByteArray Leggi(const QString& nome) const {
        // The tighter limit for parts held in memory comes first; LeggiAPezzi then applies its
        // own. A missing entry passes both and yields an empty array.
        Limita(nome, kMassimoParteIntera);
        QByteArray tutto;
        LeggiAPezzi(nome, [&tutto](const char* dati, qsizetype n) { tutto.append(dati, n); });
        return tutto;
    }

    // The entry's bytes handed over in pieces as they are inflated, so that a
    // large sheet is never held whole in memory.
    void LeggiAPezzi(const QString& nome, const std::function<void(const char*, qsizetype)>& pezzo) const {
        const auto it = m_voci.constFind(nome.toLower());
        // A missing entry is not an error here: pezzo is simply not called. Callers that need to
        // know ask Esiste first.
        if (it == m_voci.constEnd()) return;
        Limita(nome, kMassimoParte);
        const TVoce& v = *it;
        const qsizetype p = v.locale;
        if (p + 30 > m_dati.size() || U32(p) != 0x04034b50u) Errore();
        // The name and extra lengths are taken from the local header, since they may differ from
        // the directory's. The sizes come from the directory, because the local header may leave
        // them at zero.
        const qsizetype inizio = p + 30 + U16(p + 26) + U16(p + 28);
        if (inizio + qsizetype(v.compressa) > m_dati.size()) Errore();
        // Method 0 is stored data: it needs no inflating, goes out as a single piece, and must
        // have equal sizes.
        if (v.metodo == 0) {
            if (v.compressa != v.estesa) Errore();
            pezzo(m_dati.constData() + inizio, v.compressa);
            return;
        }
        if (v.metodo != 8) Errore();
        z_stream z{};
        // Negative window bits select raw deflate: zip entries carry no zlib header or checksum
        // trailer.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) Errore();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_dati.constData() + inizio));
        z.avail_in = v.compressa;
        int rc = Z_OK;
        qsizetype totale = 0;
        std::vector<char> buffer(256 * 1024);
        try {
            // The entire input is offered at once and the output drained 256 KB at a time. Z_OK
            // means there may be more; Z_STREAM_END or an error ends the loop. The pointer given
            // to pezzo is valid only during the call, since the next round overwrites the buffer.
            while (rc == Z_OK) {
                z.next_out = reinterpret_cast<Bytef*>(buffer.data());
                z.avail_out = static_cast<uInt>(buffer.size());
                rc = inflate(&z, Z_NO_FLUSH);
                const auto n = static_cast<qsizetype>(buffer.size() - z.avail_out);
                totale += n;
                // More than the directory promised: a forged or damaged entry.
                if (totale > qsizetype(v.estesa)) break;
                if (n > 0) pezzo(buffer.data(), n);
                if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break; // input ended early
            }
        } catch (...) {
            // pezzo runs the XML parser, which can throw; without this the zlib state would leak.
            inflateEnd(&z);
            throw;
        }
        inflateEnd(&z);
        // Covers each early exit above: too much output, input that ran out, and zlib errors.
        // Pieces may already have been delivered by then, so a consumer must not treat its data as
        // complete until LeggiAPezzi returns.
        if (rc != Z_STREAM_END || totale != qsizetype(v.estesa)) Errore();
    }

private:
    struct TVoce {
        uint32_t metodo = 0, compressa = 0, estesa = 0, locale = 0;
    };
    static constexpr qsizetype kMassimoParteIntera = 64LL * 1024 * 1024;
    static constexpr qsizetype kMassimoParte = 1024LL * 1024 * 1024;

    // Compares the size declared in the directory. That is enough to bound the real output,
    // because the inflate loop stops as soon as it produces more than was declared. A size equal
    // to the limit is accepted.
    void Limita(const QString& nome, qsizetype massimo) const {
        const auto it = m_voci.constFind(nome.toLower());
        if (it == m_voci.constEnd() || qsizetype(it->estesa) <= massimo) return;
        GeneraEccezione(QStringLiteral("La parte \"%1\" della cartella di lavoro è troppo grande (%2 MB, al "
                                       "massimo %3 MB): il file non viene letto.")
                            .arg(nome)
                            .arg(qsizetype(it->estesa) / (1024 * 1024))
                            .arg(massimo / (1024 * 1024)),
                        QString());
    }
    QByteArray m_dati;
    QHash<QString, TVoce> m_voci;

    [[noreturn]] static void Errore() {
        GeneraEccezione(
            QStringLiteral(
                "Il file non è una cartella di lavoro .xlsx leggibile (archivio danneggiato o troncato)"),
            QString());
    }
    // Builds the number byte by byte, low byte first, so neither alignment nor the host's byte
    // order matters. The range check makes a truncated file end in Errore rather than a read past
    // the buffer.
    uint32_t U16(qsizetype p) const {
        if (p < 0 || p + 2 > m_dati.size()) Errore();
        const auto* b = reinterpret_cast<const uchar*>(m_dati.constData() + p);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8;
    }
    uint32_t U32(qsizetype p) const {
        if (p < 0 || p + 4 > m_dati.size()) Errore();
        const auto* b = reinterpret_cast<const uchar*>(m_dati.constData() + p);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
};

// Must follow each reading loop: atEnd() is also true after a parse error, so without this check a
// broken part would pass for a short one.
void ErroreXml(const QXmlStreamReader& x, const QString& parte) {
    if (x.hasError())
        GeneraEccezione(QStringLiteral("Parte \"%1\" non leggibile: %2").arg(parte, x.errorString()),
                        QString());
}

// Cells refer to shared texts by position, so each "si" element must add exactly one entry, even
// an empty one. The runs of a formatted text are joined: "Ro" and "ma" become "Roma".
QStringList LeggiStringheCondivise(const QByteArray& xml) {
    QStringList stringhe;
    QXmlStreamReader x(xml);
    QString corrente;
    bool dentroSi = false;
    int fonetica = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == u"si") {
                dentroSi = true;
                corrente.clear();
            } else if (x.name() == u"rPh") {
                // Phonetic hints hold "t" elements of their own; counting the open ones keeps
                // their text out of the cell's text.
                ++fonetica;
            } else if (x.name() == u"t" && dentroSi && fonetica == 0) {
                corrente += x.readElementText();
            }
        } else if (x.isEndElement()) {
            if (x.name() == u"si") {
                stringhe << corrente;
                dentroSi = false;
            } else if (x.name() == u"rPh") {
                --fonetica;
            }
        }
    }
    ErroreXml(x, QStringLiteral("sharedStrings"));
    return stringhe;
}

// The sheet's XML is fed in pieces; the reader stops at the end of each piece
// (PrematureEndOfDocumentError) and goes on when the next one arrives. Text is
// gathered from character tokens, since an element's text may span two pieces.
class TLettoreFoglio {
public:
    // The three references are kept, not copied, so they must outlive the reader. In particular
    // the sheet must not move while its part is being read.
    TLettoreFoglio(const QStringList& condivise, TFoglioXls& foglio, TContaCelle& conta)
        : m_condivise(condivise), m_foglio(foglio), m_conta(conta) {}

    void Aggiungi(const char* dati, qsizetype n) {
        // The bytes are copied because the caller reuses its buffer for the next piece.
        m_x.addData(QByteArray(dati, n));
        Elabora();
    }
    // Call once after the last piece. Elabora takes a premature end as a sign to wait for more
    // data, so a sheet cut short can be recognized only here.
    void Fine() {
        if (m_x.hasError() || !m_fineDocumento)
            GeneraEccezione(QStringLiteral("Parte \"foglio\" non leggibile: ") +
                                (m_x.hasError() ? m_x.errorString() : QStringLiteral("documento incompleto")),
                            QString());
    }

private:
    const QStringList& m_condivise;
    TFoglioXls& m_foglio;
    TContaCelle& m_conta;
    QXmlStreamReader m_x;
    // The cell's "t" attribute: a number when absent or unknown.
    enum TTipoCella { tcNumero, tcCondiviso, tcInline, tcTesto, tcBooleano };
    int m_riga = 0, m_colonna = 0;
    TTipoCella m_tipo = tcNumero;
    // Emptied with truncate, not clear: they keep their buffers from cell to cell.
    QString m_valore, m_formula, m_inline;
    bool m_haValore = false, m_inV = false, m_inF = false, m_inT = false, m_fineDocumento = false;

    void Elabora() {
        while (!m_x.atEnd()) {
            const QXmlStreamReader::TokenType t = m_x.readNext();
            if (t == QXmlStreamReader::Invalid) {
                // Leaves the cell state in the members, so a cell split between two pieces resumes
                // where it stopped.
                if (m_x.error() == QXmlStreamReader::PrematureEndOfDocumentError) return;
                GeneraEccezione(QStringLiteral("Parte \"foglio\" non leggibile: ") + m_x.errorString(),
                                QString());
            }
            if (t == QXmlStreamReader::StartElement) {
                Inizio();
            } else if (t == QXmlStreamReader::Characters) {
                if (m_inV)
                    m_valore += m_x.text();
                else if (m_inF)
                    m_formula += m_x.text();
                else if (m_inT)
                    m_inline += m_x.text();
            } else if (t == QXmlStreamReader::EndElement) {
                const auto nome = m_x.name();
                if (nome == u"v")
                    m_inV = false;
                else if (nome == u"f")
                    m_inF = false;
                else if (nome == u"t")
                    m_inT = false;
                else if (nome == u"c")
                    FineCella();
            } else if (t == QXmlStreamReader::EndDocument) {
                m_fineDocumento = true;
            }
        }
    }

    void Inizio() {
        const auto nome = m_x.name();
        if (nome == u"c") {
            const QXmlStreamAttributes a = m_x.attributes();
            int r = 0, c = 0;
            // The cell reference is optional. After B3, a cell without one takes column 3, that is
            // C3. When present, it also overrides the row number taken from the "row" element.
            if (RiferimentoCella(a.value(QStringLiteral("r")), &r, &c)) {
                m_riga = r;
                m_colonna = c;
            } else {
                ++m_colonna;
            }
            const QStringView tipo = a.value(QLatin1StringView("t"));
            // "str" is a formula's text result and "e" an error such as "#N/A"; both are kept as
            // plain text.
            m_tipo = tipo == u"s"                     ? tcCondiviso
                     : tipo == u"inlineStr"           ? tcInline
                     : tipo == u"str" || tipo == u"e" ? tcTesto
                     : tipo == u"b"                   ? tcBooleano
                                                      : tcNumero;
            // Reset for each cell, or a cell without a value or formula would inherit the previous
            // one's.
            m_valore.truncate(0);
            m_formula.truncate(0);
            m_inline.truncate(0);
            m_haValore = false;
        } else if (nome == u"v") {
            m_inV = true;
            m_haValore = true;
        } else if (nome == u"f") {
            m_inF = true;
        } else if (nome == u"t") {
            m_inT = true;
            m_haValore = true;
        } else if (nome == u"row") {
            bool ok = false;
            const int r = m_x.attributes().value(QStringLiteral("r")).toInt(&ok);
            // A row without a number follows the previous one. The column restarts at 0 because an
            // unnumbered cell adds 1 before it is stored.
            m_riga = ok ? r : m_riga + 1;
            m_colonna = 0;
        }
    }

    void FineCella() {
        const int riga = m_riga, colonna = m_colonna;
        // RiferimentoCella has already checked named cells, but positions reached by counting, or
        // a row number read from "row", have not been checked.
        if (riga < 1 || riga > kMaxRighe || colonna < 1 || colonna > kMaxColonne)
            GeneraEccezione(QStringLiteral("Cella fuori dai limiti del foglio"), QString());
        if (!m_formula.isEmpty()) {
            // The formula counts as an entry of its own, so a cell with both formula and value
            // adds two to the counter. It is kept even when the file holds no computed value.
            m_conta.Aggiungi(m_formula.size());
            m_foglio.formule.insert(TFoglioXls::Chiave(riga, colonna), m_formula);
        }
        if (!m_haValore) return;
        if (m_tipo == tcCondiviso) {
            bool ok = false;
            const int i = m_valore.toInt(&ok);
            // The index starts at 0 and comes from the file, so it is checked before at(), which
            // requires a valid position.
            if (!ok || i < 0 || i >= m_condivise.size())
                GeneraEccezione(QStringLiteral("Riferimento a testo condiviso non valido"), QString());
            Scrivi(riga, colonna, ckTesto, m_condivise.at(i));
        } else if (m_tipo == tcInline) {
            Scrivi(riga, colonna, ckTesto, m_inline);
        } else if (m_tipo == tcTesto) {
            Scrivi(riga, colonna, ckTesto, m_valore);
        } else if (m_tipo == tcBooleano) {
            Scrivi(riga, colonna, ckBooleano,
                   m_valore.trimmed() == u"1" ? QStringLiteral("true") : QStringLiteral("false"));
        } else {
            bool ok = false;
            const double v = m_valore.trimmed().toDouble(&ok);
            // The file writes numbers with a dot; TestoNumero turns "2.5" into "2,5" and "1E3"
            // into "1000". What does not parse is kept unchanged as text.
            Scrivi(riga, colonna, ok ? ckNumero : ckTesto, ok ? TestoNumero(v) : m_valore);
        }
    }
    void Scrivi(int riga, int colonna, char tipo, const QString& testo) {
        // Counted before storing, so the cell that breaks a limit is not written. A shared text
        // counts in full for each cell that uses it, because each cell stores its own copy.
        m_conta.Aggiungi(testo.size());
        m_foglio.Scrivi(riga, colonna, tipo, testo);
    }
};

// A leading slash means a path from the container's root; otherwise it is relative to "xl/":
// "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
QString PercorsoParte(const QString& target) {
    if (target.startsWith(u'/')) return target.mid(1);
    return QStringLiteral("xl/") + target;
}

} // namespace

// Expects a workbook without sheets: it appends the ones it reads, and the active index counts
// from the first. Relationships and shared strings are loaded first because the sheet list and the
// cells refer to them.
void CaricaXlsx(const QByteArray& dati, TCartellaXls& cartella) {
    TZipLettura zip(dati);
    zip.Apri();
    if (!zip.Esiste(QStringLiteral("xl/workbook.xml")))
        GeneraEccezione(
            QStringLiteral("Il file non contiene una cartella di lavoro (xl/workbook.xml mancante)"),
            QString());
    QHash<QString, QString> relazioni;
    {
        // This part is required: if it is missing, Leggi returns nothing, the parser reports a
        // premature end and ErroreXml throws.
        QXmlStreamReader x(zip.Leggi(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Relationship")
                relazioni.insert(x.attributes().value(QStringLiteral("Id")).toString(),
                                 x.attributes().value(QStringLiteral("Target")).toString());
        ErroreXml(x, QStringLiteral("workbook.xml.rels"));
    }
    const QStringList condivise =
        zip.Esiste(QStringLiteral("xl/sharedStrings.xml"))
            ? LeggiStringheCondivise(zip.Leggi(QStringLiteral("xl/sharedStrings.xml")))
            : QStringList();
    QXmlStreamReader x(zip.Leggi(QStringLiteral("xl/workbook.xml")));
    int attivo = 0;
    std::vector<std::pair<QString, QString>> fogli; // name, part
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement) continue;
        if (x.name() == u"workbookView") {
            attivo = x.attributes().value(QStringLiteral("activeTab")).toInt();
        } else if (x.name() == u"sheet") {
            QString id;
            for (const QXmlStreamAttribute& a : x.attributes())
                if (a.name() == u"id") id = a.value().toString();
            fogli.emplace_back(x.attributes().value(QStringLiteral("name")).toString(),
                               PercorsoParte(relazioni.value(id)));
        }
    }
    ErroreXml(x, QStringLiteral("workbook.xml"));
    if (fogli.empty()) GeneraEccezione(QStringLiteral("La cartella di lavoro non ha fogli"), QString());
    // Shared by the sheets, so the limits apply to the workbook as a whole and not to each sheet.
    TContaCelle conta;
    for (const auto& [nome, parte] : fogli) {
        // An empty name is replaced by a generated one such as "Sheet1". Adding a sheet can move
        // the earlier ones, which is why a new reader takes back() on each round.
        cartella.AggiungiFoglio(nome);
        // A chart sheet or a missing part leaves its sheet empty.
        if (zip.Esiste(parte)) {
            TLettoreFoglio lettore(condivise, cartella.fogli.back(), conta);
            zip.LeggiAPezzi(parte,
                            [&lettore](const char* pezzo, qsizetype n) { lettore.Aggiungi(pezzo, n); });
            lettore.Fine();
        }
    }
    // activeTab counts from 0 and attivo from 1: with three sheets, 1 gives 2 and 9 is cut to 3.
    // The clamp keeps Attivo() within the vector.
    cartella.attivo = std::clamp(attivo + 1, 1, static_cast<int>(cartella.fogli.size()));
}

void CaricaXls(const QString& nomeFile, TCartellaXls& cartella) {
    const FreeXL::TFunzioni& fx = FreeXL::Funzioni();
    const void* h = nullptr;
    const QByteArray percorso = QFile::encodeName(nomeFile);
    const int rc = fx.freexl_open(percorso.constData(), &h);
    // Created after the open, because it copies the handle, and before the result is checked, so
    // that the exceptions below also close the file.
    struct TChiudi {
        const FreeXL::TFunzioni& fx;
        const void* h;
        ~TChiudi() {
            if (h) fx.freexl_close(h);
        }
    } chiudi{fx, h};
    // The number shown is the library's result when the open fails, and a mark of the failed step
    // afterwards, such as -3 when a sheet cannot be selected.
    auto errore = [](int codice) {
        GeneraEccezione(QStringLiteral("Il file .xls non è leggibile (codice %1)").arg(codice), QString());
    };
    if (rc != FREEXL_OK) errore(rc);
    unsigned int nFogli = 0;
    if (fx.freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &nFogli) != FREEXL_OK || nFogli == 0) errore(-1);
    TContaCelle conta;
    for (unsigned short s = 0; s < nFogli; ++s) {
        const char* nome = nullptr;
        if (fx.freexl_get_worksheet_name(h, s, &nome) != FREEXL_OK) errore(-2);
        cartella.AggiungiFoglio(QString::fromUtf8(nome ? nome : ""));
        TFoglioXls& foglio = cartella.fogli.back();
        // The library's size and cell calls work on the selected sheet, so this must come before
        // them.
        if (fx.freexl_select_active_worksheet(h, s) != FREEXL_OK) errore(-3);
        unsigned int righe = 0;
        unsigned short colonne = 0;
        if (fx.freexl_worksheet_dimensions(h, &righe, &colonne) != FREEXL_OK) errore(-4);
        if (righe > unsigned(kMaxRighe)) errore(-5);
        for (unsigned int r = 0; r < righe; ++r)
            for (unsigned short c = 0; c < colonne; ++c) {
                FreeXL_CellValue v;
                // One unreadable cell is skipped and left empty, while a failure at sheet level
                // refuses the file.
                if (fx.freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) continue;
                // The library counts rows and columns from 0, the workbook from 1.
                const int riga = int(r) + 1, col = int(c) + 1;
                const auto scrivi = [&](char tipo, const QString& testo) {
                    conta.Aggiungi(testo.size());
                    foglio.Scrivi(riga, col, tipo, testo);
                };
                switch (v.type) {
                case FREEXL_CELL_INT:
                    scrivi(ckNumero, QString::number(v.value.int_value));
                    break;
                case FREEXL_CELL_DOUBLE:
                    scrivi(ckNumero, TestoNumero(v.value.double_value));
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                // The library delivers dates and times already formatted as text, so they are
                // stored as text, not as serial numbers.
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    scrivi(ckTesto, QString::fromUtf8(v.value.text_value));
                    break;
                // Empty cells are neither stored nor counted, so a large but sparse sheet does not
                // use up the cell limit.
                default:
                    break;
                }
            }
    }
}
