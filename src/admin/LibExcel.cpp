#include "admin/LibExcel.h"
#include "admin/LibExcelCartella.h"
#include "admin/LibExcelCelle.h"

#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibStringUtils.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <freexl.h>
#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace CelleXls;

namespace {

QString NomeOp(const char* nome) {
    return QString::fromLatin1(nome) + QStringLiteral(" (XLS)");
}

} // namespace

// ---------------------------------------------------------------------------
// Reading .xlsx: the zip container is read here over zlib (the zip code of the
// workbook writer must not meet a second copy in one program).

namespace {

class TZipLettura {
public:
    explicit TZipLettura(QByteArray dati) : m_dati(std::move(dati)) {}

    // The names and places of every entry; throws on a damaged container.
    void Apri() {
        const qsizetype n = m_dati.size();
        if (n < 22) Errore();
        qsizetype fineDir = -1;
        for (qsizetype p = n - 22; p >= 0 && p >= n - 22 - 65535; --p)
            if (U32(p) == 0x06054b50u) {
                fineDir = p;
                break;
            }
        if (fineDir < 0) Errore();
        const uint32_t voci = U16(fineDir + 10);
        qsizetype p = U32(fineDir + 16);
        for (uint32_t i = 0; i < voci; ++i) {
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
        Limita(nome, kMassimoParteIntera);
        QByteArray tutto;
        LeggiAPezzi(nome, [&tutto](const char* dati, qsizetype n) { tutto.append(dati, n); });
        return tutto;
    }

    // The entry's bytes handed over in pieces as they are inflated, so that a
    // large sheet is never held whole in memory.
    void LeggiAPezzi(const QString& nome, const std::function<void(const char*, qsizetype)>& pezzo) const {
        const auto it = m_voci.constFind(nome.toLower());
        if (it == m_voci.constEnd()) return;
        Limita(nome, kMassimoParte);
        const TVoce& v = *it;
        const qsizetype p = v.locale;
        if (p + 30 > m_dati.size() || U32(p) != 0x04034b50u) Errore();
        const qsizetype inizio = p + 30 + U16(p + 26) + U16(p + 28);
        if (inizio + qsizetype(v.compressa) > m_dati.size()) Errore();
        if (v.metodo == 0) {
            if (v.compressa != v.estesa) Errore();
            pezzo(m_dati.constData() + inizio, v.compressa);
            return;
        }
        if (v.metodo != 8) Errore();
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) Errore();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_dati.constData() + inizio));
        z.avail_in = v.compressa;
        int rc = Z_OK;
        qsizetype totale = 0;
        std::vector<char> buffer(256 * 1024);
        try {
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
            inflateEnd(&z);
            throw;
        }
        inflateEnd(&z);
        if (rc != Z_STREAM_END || totale != qsizetype(v.estesa)) Errore();
    }

private:
    struct TVoce {
        uint32_t metodo = 0, compressa = 0, estesa = 0, locale = 0;
    };
    static constexpr qsizetype kMassimoParteIntera = 64LL * 1024 * 1024;
    static constexpr qsizetype kMassimoParte = 1024LL * 1024 * 1024;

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

void ErroreXml(const QXmlStreamReader& x, const QString& parte) {
    if (x.hasError())
        GeneraEccezione(QStringLiteral("Parte \"%1\" non leggibile: %2").arg(parte, x.errorString()),
                        QString());
}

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
    TLettoreFoglio(const QStringList& condivise, TFoglioXls& foglio)
        : m_condivise(condivise), m_foglio(foglio) {}

    void Aggiungi(const char* dati, qsizetype n) {
        m_x.addData(QByteArray(dati, n));
        Elabora();
    }
    void Fine() {
        if (m_x.hasError() || !m_fineDocumento)
            GeneraEccezione(QStringLiteral("Parte \"foglio\" non leggibile: ") +
                                (m_x.hasError() ? m_x.errorString() : QStringLiteral("documento incompleto")),
                            QString());
    }

private:
    const QStringList& m_condivise;
    TFoglioXls& m_foglio;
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
            if (RiferimentoCella(a.value(QStringLiteral("r")), &r, &c)) {
                m_riga = r;
                m_colonna = c;
            } else {
                ++m_colonna;
            }
            const QStringView tipo = a.value(QLatin1StringView("t"));
            m_tipo = tipo == u"s"                     ? tcCondiviso
                     : tipo == u"inlineStr"           ? tcInline
                     : tipo == u"str" || tipo == u"e" ? tcTesto
                     : tipo == u"b"                   ? tcBooleano
                                                      : tcNumero;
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
            m_riga = ok ? r : m_riga + 1;
            m_colonna = 0;
        }
    }

    void FineCella() {
        const int riga = m_riga, colonna = m_colonna;
        if (riga < 1 || riga > kMaxRighe || colonna < 1 || colonna > kMaxColonne)
            GeneraEccezione(QStringLiteral("Cella fuori dai limiti del foglio"), QString());
        if (!m_formula.isEmpty()) m_foglio.formule.insert(TFoglioXls::Chiave(riga, colonna), m_formula);
        if (!m_haValore) return;
        if (m_tipo == tcCondiviso) {
            bool ok = false;
            const int i = m_valore.toInt(&ok);
            if (!ok || i < 0 || i >= m_condivise.size())
                GeneraEccezione(QStringLiteral("Riferimento a testo condiviso non valido"), QString());
            m_foglio.Scrivi(riga, colonna, ckTesto, m_condivise.at(i));
        } else if (m_tipo == tcInline) {
            m_foglio.Scrivi(riga, colonna, ckTesto, m_inline);
        } else if (m_tipo == tcTesto) {
            m_foglio.Scrivi(riga, colonna, ckTesto, m_valore);
        } else if (m_tipo == tcBooleano) {
            m_foglio.Scrivi(riga, colonna, ckBooleano,
                            m_valore.trimmed() == u"1" ? QStringLiteral("true") : QStringLiteral("false"));
        } else {
            bool ok = false;
            const double v = m_valore.trimmed().toDouble(&ok);
            m_foglio.Scrivi(riga, colonna, ok ? ckNumero : ckTesto, ok ? TestoNumero(v) : m_valore);
        }
    }
};

QString PercorsoParte(const QString& target) {
    if (target.startsWith(u'/')) return target.mid(1);
    return QStringLiteral("xl/") + target;
}

void CaricaXlsx(const QByteArray& dati, TCartellaXls& cartella) {
    TZipLettura zip(dati);
    zip.Apri();
    if (!zip.Esiste(QStringLiteral("xl/workbook.xml")))
        GeneraEccezione(
            QStringLiteral("Il file non contiene una cartella di lavoro (xl/workbook.xml mancante)"),
            QString());
    QHash<QString, QString> relazioni;
    {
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
    for (const auto& [nome, parte] : fogli) {
        cartella.AggiungiFoglio(nome);
        // A chart sheet or a missing part leaves its sheet empty.
        if (zip.Esiste(parte)) {
            TLettoreFoglio lettore(condivise, cartella.fogli.back());
            zip.LeggiAPezzi(parte,
                            [&lettore](const char* pezzo, qsizetype n) { lettore.Aggiungi(pezzo, n); });
            lettore.Fine();
        }
    }
    cartella.attivo = std::clamp(attivo + 1, 1, static_cast<int>(cartella.fogli.size()));
}

void CaricaXls(const QString& nomeFile, TCartellaXls& cartella) {
    const void* h = nullptr;
    const QByteArray percorso = QFile::encodeName(nomeFile);
    const int rc = freexl_open(percorso.constData(), &h);
    struct TChiudi {
        const void* h;
        ~TChiudi() {
            if (h) freexl_close(h);
        }
    } chiudi{h};
    auto errore = [](int codice) {
        GeneraEccezione(QStringLiteral("Il file .xls non è leggibile (codice %1)").arg(codice), QString());
    };
    if (rc != FREEXL_OK) errore(rc);
    unsigned int nFogli = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &nFogli) != FREEXL_OK || nFogli == 0) errore(-1);
    for (unsigned short s = 0; s < nFogli; ++s) {
        const char* nome = nullptr;
        if (freexl_get_worksheet_name(h, s, &nome) != FREEXL_OK) errore(-2);
        cartella.AggiungiFoglio(QString::fromUtf8(nome ? nome : ""));
        TFoglioXls& foglio = cartella.fogli.back();
        if (freexl_select_active_worksheet(h, s) != FREEXL_OK) errore(-3);
        unsigned int righe = 0;
        unsigned short colonne = 0;
        if (freexl_worksheet_dimensions(h, &righe, &colonne) != FREEXL_OK) errore(-4);
        if (righe > unsigned(kMaxRighe)) errore(-5);
        for (unsigned int r = 0; r < righe; ++r)
            for (unsigned short c = 0; c < colonne; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) continue;
                const int riga = int(r) + 1, col = int(c) + 1;
                switch (v.type) {
                case FREEXL_CELL_INT:
                    foglio.Scrivi(riga, col, ckNumero, QString::number(v.value.int_value));
                    break;
                case FREEXL_CELL_DOUBLE:
                    foglio.Scrivi(riga, col, ckNumero, TestoNumero(v.value.double_value));
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    foglio.Scrivi(riga, col, ckTesto, QString::fromUtf8(v.value.text_value));
                    break;
                default:
                    break;
                }
            }
    }
}

} // namespace

// ---------------------------------------------------------------------------

bool CellToRowCol(const QString& cell, int& row, int& col) {
    row = 0;
    col = 0;
    const QString nome = cell.toUpper();
    auto rifiuta = [&nome]() {
        ViewMessaggio({QStringLiteral("Funzione: CellToRowCol"), QStringLiteral("Parametro non valido"),
                       QStringLiteral("Cell: ") + nome},
                      QString(), tmInformazione);
        return false;
    };
    if (nome.size() < 2) return rifiuta();
    if (!IsLettera(nome.at(0))) return rifiuta();
    const int c = nome.at(0).unicode() - 64;
    if (c < 1) return rifiuta();
    bool ok = false;
    int r = nome.mid(1).toInt(&ok);
    if (!ok) r = 0;
    if (r < 1) return rifiuta();
    row = r;
    col = c;
    return true;
}

QString NomeFileXlsx(const QString& nomeFile) {
    if (nomeFile.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)) return nomeFile + u'x';
    return nomeFile;
}

TFileXLS::TFileXLS(const QString& nomeFile) : FXlsFile(std::make_unique<TCartellaXls>()) {
    QString daLeggere = nomeFile;
    // What the program saved under an ".xls" name lives in the ".xlsx" beside it.
    if (!QFileInfo::exists(daLeggere) && QFileInfo::exists(NomeFileXlsx(nomeFile)))
        daLeggere = NomeFileXlsx(nomeFile);
    if (!daLeggere.isEmpty() && QFileInfo(daLeggere).isFile()) {
        try {
            QFile f(daLeggere);
            if (!f.open(QIODevice::ReadOnly))
                GeneraEccezione(QStringLiteral("Impossibile aprire il file: ") + f.errorString(), QString());
            const QByteArray inizio = f.peek(8);
            TCartellaXls letta;
            if (inizio.startsWith("PK\x03\x04")) {
                CaricaXlsx(f.readAll(), letta);
            } else if (inizio.startsWith("\xD0\xCF\x11\xE0")) {
                f.close();
                CaricaXls(daLeggere, letta);
            } else {
                GeneraEccezione(QStringLiteral("Il file non è un foglio di calcolo .xls o .xlsx"), QString());
            }
            *FXlsFile = std::move(letta);
        } catch (...) {
            try {
                throw;
            } catch (const Exception& e) {
                m_erroreCaricamento = e.Messaggio();
            } catch (const std::exception& e) {
                m_erroreCaricamento = QString::fromLocal8Bit(e.what());
            } catch (...) {
                m_erroreCaricamento = QStringLiteral("errore sconosciuto");
            }
            SegnalaEccezioneRighe(NomeOp("Create"), {QStringLiteral("Nome file: ") + daLeggere});
            *FXlsFile = TCartellaXls();
        }
    }
    if (FXlsFile->fogli.empty()) FXlsFile->AggiungiFoglio();
}

TFileXLS::~TFileXLS() = default;

bool TFileXLS::Save(const QString& nomeFile) {
    if (!FXlsFile) return false;
    const QString destinazione = NomeFileXlsx(nomeFile);
    lxw_workbook* wb = nullptr;
    try {
        if (destinazione.isEmpty()) GeneraEccezione(QStringLiteral("Nome file vuoto"), QString());
        // Written beside the destination and moved over it at the end, so that
        // a failed save leaves the old file as it was.
        const QFileInfo info(destinazione);
        const QString temporaneo =
            info.absolutePath() + QStringLiteral("/.~") + info.fileName() + QStringLiteral(".tmp");
        QFile::remove(temporaneo);
        lxw_workbook_options opzioni{};
        opzioni.constant_memory = LXW_TRUE; // rows go to disk as they are written
        const QByteArray percorso = QFile::encodeName(temporaneo);
        wb = workbook_new_opt(percorso.constData(), &opzioni);
        if (!wb) GeneraEccezione(QStringLiteral("Impossibile creare la cartella di lavoro"), QString());
        auto verifica = [](lxw_error rc) {
            if (rc != LXW_NO_ERROR) GeneraEccezione(QString::fromUtf8(lxw_strerror(rc)), QString());
        };
        for (size_t s = 0; s < FXlsFile->fogli.size(); ++s) {
            const TFoglioXls& foglio = FXlsFile->fogli[s];
            const QByteArray nome = foglio.nome.toUtf8();
            lxw_worksheet* ws = workbook_add_worksheet(wb, nome.constData());
            if (!ws) GeneraEccezione(QStringLiteral("Nome di foglio non valido: ") + foglio.nome, QString());
            if (static_cast<int>(s) + 1 == FXlsFile->attivo) worksheet_activate(ws);
            for (size_t r = 0; r < foglio.righe.size(); ++r) {
                const TRigaXls& riga = foglio.righe[r];
                for (int c = 1; c <= riga.Colonne(); ++c) {
                    const auto rr = static_cast<lxw_row_t>(r);
                    const auto cc = static_cast<lxw_col_t>(c - 1);
                    const QString formula = foglio.formule.value(TFoglioXls::Chiave(int(r) + 1, c));
                    const QByteArray cella = riga.Cella(c).toByteArray();
                    if (!formula.isEmpty()) {
                        const QByteArray f = (formula.startsWith(u'=') ? formula : u'=' + formula).toUtf8();
                        verifica(worksheet_write_formula(ws, rr, cc, f.constData(), nullptr));
                        continue;
                    }
                    if (cella.isEmpty()) continue;
                    const QByteArray testo = cella.mid(1);
                    if (cella.at(0) == ckNumero) {
                        double v = 0;
                        if (LeggiNumero(QString::fromUtf8(testo), &v)) {
                            verifica(worksheet_write_number(ws, rr, cc, v, nullptr));
                            continue;
                        }
                    } else if (cella.at(0) == ckBooleano) {
                        verifica(worksheet_write_boolean(ws, rr, cc, testo == "true", nullptr));
                        continue;
                    }
                    const QByteArray pulito = TestoPerXml(QString::fromUtf8(testo)).toUtf8();
                    verifica(worksheet_write_string(ws, rr, cc, pulito.constData(), nullptr));
                }
            }
        }
        const lxw_error rc = workbook_close(wb);
        wb = nullptr;
        if (rc != LXW_NO_ERROR) {
            QFile::remove(temporaneo);
            GeneraEccezione(QString::fromUtf8(lxw_strerror(rc)), QString());
        }
        if (QFileInfo::exists(destinazione) && !QFile::remove(destinazione)) {
            QFile::remove(temporaneo);
            GeneraEccezione(QStringLiteral("Impossibile sostituire il file esistente"), QString());
        }
        if (!QFile::rename(temporaneo, destinazione)) {
            QFile::remove(temporaneo);
            GeneraEccezione(QStringLiteral("Impossibile scrivere il file"), QString());
        }
        return true;
    } catch (...) {
        if (wb) {
            // Closing writes the file; it is removed again below.
            workbook_close(wb);
            const QFileInfo info(destinazione);
            QFile::remove(info.absolutePath() + QStringLiteral("/.~") + info.fileName() +
                          QStringLiteral(".tmp"));
        }
        SegnalaEccezioneRighe(NomeOp("Save"), {QStringLiteral("Nome file: ") + nomeFile});
        return false;
    }
}

void TFileXLS::WriteText(int row, int col, const QString& value) {
    if (!FXlsFile) return;
    try {
        VerificaCella(row, col);
        TFoglioXls& foglio = FXlsFile->Attivo();
        foglio.Scrivi(row, col, ckTesto, value);
        foglio.formule.remove(TFoglioXls::Chiave(row, col));
    } catch (...) {
        SegnalaEccezioneRighe(NomeOp("WriteText"),
                              {QStringLiteral("Row: %1").arg(row), QStringLiteral("Col: %1").arg(col)});
    }
}

void TFileXLS::WriteText(const QString& cell, const QString& value) {
    int row = 0, col = 0;
    if (!FXlsFile || !CellToRowCol(cell, row, col)) return;
    try {
        VerificaCella(row, col);
        TFoglioXls& foglio = FXlsFile->Attivo();
        foglio.Scrivi(row, col, ckTesto, value);
        foglio.formule.remove(TFoglioXls::Chiave(row, col));
    } catch (...) {
        SegnalaEccezioneRighe(NomeOp("WriteText"), {QStringLiteral("Cell: ") + cell});
    }
}

QString TFileXLS::ReadTextInterno(int row, int col) const {
    VerificaCella(row, col);
    const QByteArrayView cella = FXlsFile->Attivo().Leggi(row, col);
    if (cella.isEmpty()) return {};
    return QString::fromUtf8(cella.constData() + 1, cella.size() - 1).trimmed();
}

QString TFileXLS::ReadText(int row, int col) {
    if (!FXlsFile) return {};
    try {
        return ReadTextInterno(row, col);
    } catch (...) {
        SegnalaEccezioneRighe(NomeOp("ReadText"),
                              {QStringLiteral("Row: %1").arg(row), QStringLiteral("Col: %1").arg(col)});
        return {};
    }
}

QString TFileXLS::ReadText(const QString& cell) {
    int row = 0, col = 0;
    if (!FXlsFile || !CellToRowCol(cell, row, col)) return {};
    try {
        return ReadTextInterno(row, col);
    } catch (...) {
        SegnalaEccezioneRighe(NomeOp("ReadText"), {QStringLiteral("Cell: ") + cell});
        return {};
    }
}

int TFileXLS::ReadInteger(int row, int col, int def) {
    if (!FXlsFile) return def;
    try {
        return TestoAIntero(ReadTextInterno(row, col), def);
    } catch (...) {
        SegnalaEccezioneRighe(NomeOp("ReadInteger"),
                              {QStringLiteral("Row: %1").arg(row), QStringLiteral("Col: %1").arg(col)});
        return def;
    }
}

int TFileXLS::ReadInteger(const QString& cell, int def) {
    int row = 0, col = 0;
    if (!FXlsFile || !CellToRowCol(cell, row, col)) return def;
    try {
        return TestoAIntero(ReadTextInterno(row, col), def);
    } catch (...) {
        SegnalaEccezioneRighe(NomeOp("ReadInteger"), {QStringLiteral("Cell: ") + cell});
        return def;
    }
}

double TFileXLS::ReadFloat(int row, int col, double def) {
    if (!FXlsFile) return def;
    try {
        return TestoADouble(ReadTextInterno(row, col), def);
    } catch (...) {
        SegnalaEccezioneRighe(NomeOp("ReadFloat"),
                              {QStringLiteral("Row: %1").arg(row), QStringLiteral("Col: %1").arg(col)});
        return def;
    }
}

double TFileXLS::ReadFloat(const QString& cell, double def) {
    int row = 0, col = 0;
    if (!FXlsFile || !CellToRowCol(cell, row, col)) return def;
    try {
        return TestoADouble(ReadTextInterno(row, col), def);
    } catch (...) {
        SegnalaEccezioneRighe(NomeOp("ReadFloat"), {QStringLiteral("Cell: ") + cell});
        return def;
    }
}

QString TFileXLS::ReadDate(int row, int col, const QString& def) {
    if (!FXlsFile) return def;
    try {
        const QString testo = ReadTextInterno(row, col);
        return testo.isEmpty() ? def : TestoAData(testo);
    } catch (...) {
        SegnalaEccezioneRighe(NomeOp("ReadDate"),
                              {QStringLiteral("Row: %1").arg(row), QStringLiteral("Col: %1").arg(col)});
        return def;
    }
}

QString TFileXLS::ReadDate(const QString& cell, const QString& def) {
    int row = 0, col = 0;
    if (!FXlsFile || !CellToRowCol(cell, row, col)) return def;
    try {
        const QString testo = ReadTextInterno(row, col);
        return testo.isEmpty() ? def : TestoAData(testo);
    } catch (...) {
        SegnalaEccezioneRighe(NomeOp("ReadDate"), {QStringLiteral("Cell: ") + cell});
        return def;
    }
}

QString TFileXLS::ReadFormula(int row, int col) {
    if (!FXlsFile) return {};
    try {
        VerificaCella(row, col);
        const QString f = FXlsFile->Attivo().formule.value(TFoglioXls::Chiave(row, col));
        return f.isEmpty() || f.startsWith(u'=') ? f : u'=' + f;
    } catch (...) {
        SegnalaEccezioneRighe(NomeOp("ReadFormula"),
                              {QStringLiteral("Row: %1").arg(row), QStringLiteral("Col: %1").arg(col)});
        return {};
    }
}

QString TFileXLS::GetSheetName(int sheetIndex) {
    if (!FXlsFile) return {};
    try {
        if (sheetIndex < 1 || sheetIndex > static_cast<int>(FXlsFile->fogli.size()))
            GeneraEccezione(QStringLiteral("Foglio inesistente"), QString());
        return FXlsFile->fogli[static_cast<size_t>(sheetIndex - 1)].nome;
    } catch (...) {
        SegnalaEccezioneRighe(NomeOp("GetSheetName"), {QStringLiteral("Sheet: %1").arg(sheetIndex)});
        return {};
    }
}

int TFileXLS::GetActiveSheet() const {
    return FXlsFile ? FXlsFile->attivo : 0;
}

void TFileXLS::SetActiveSheet(int valore) {
    if (!FXlsFile) return;
    try {
        if (valore < 1 || valore > static_cast<int>(FXlsFile->fogli.size()))
            GeneraEccezione(QStringLiteral("Foglio inesistente"), QString());
        FXlsFile->attivo = valore;
    } catch (...) {
        SegnalaEccezioneRighe(NomeOp("SetActiveSheet"), {QStringLiteral("Valore: %1").arg(valore)});
    }
}

QString TFileXLS::GetActiveSheetName() const {
    return FXlsFile ? FXlsFile->Attivo().nome : QString();
}

void TFileXLS::SetActiveSheetName(const QString& nome) {
    if (!FXlsFile) return;
    try {
        for (size_t i = 0; i < FXlsFile->fogli.size(); ++i)
            if (FXlsFile->fogli[i].nome.compare(nome, Qt::CaseInsensitive) == 0) {
                FXlsFile->attivo = static_cast<int>(i) + 1;
                return;
            }
        GeneraEccezione(QStringLiteral("Foglio inesistente"), QString());
    } catch (...) {
        SegnalaEccezioneRighe(NomeOp("SetActiveSheetName"), {QStringLiteral("Nome: ") + nome});
    }
}

bool TFileXLS::SheetExists(const QString& nome) {
    if (!FXlsFile) return false;
    return std::any_of(FXlsFile->fogli.begin(), FXlsFile->fogli.end(),
                       [&](const TFoglioXls& f) { return f.nome.compare(nome, Qt::CaseInsensitive) == 0; });
}

bool TFileXLS::AddSheet() {
    if (!FXlsFile) return false;
    try {
        FXlsFile->AggiungiFoglio();
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(NomeOp("AddSheet"), {});
        return false;
    }
}

int TFileXLS::GetSheetCount() const {
    return FXlsFile ? static_cast<int>(FXlsFile->fogli.size()) : 0;
}
int TFileXLS::GetRowCount() const {
    return FXlsFile ? FXlsFile->Attivo().RowCount() : 0;
}
int TFileXLS::GetColCount() const {
    return FXlsFile ? FXlsFile->Attivo().ColCount() : 0;
}
