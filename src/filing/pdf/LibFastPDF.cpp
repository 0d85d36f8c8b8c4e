#include "filing/pdf/LibFastPDF.h"

#include "filing/pdf/LibPDF.h"
#include "filing/pdf/PdfContenuto.h"
#include "filing/pdf/PdfDiretto.h"

#include "database/LibDB.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBSistema.h"
#include "database/LibDBSql.h"
#include "framework/Cp1252.h"
#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibIniFile.h"
#include "framework/LibMessaggi.h"
#include "framework/LibNomeFile.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"
#include "framework/LibUtils.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace {

// Courier Bold, in 1/1000 em.
constexpr double AscentCourier = 0.629;
constexpr double DescentCourier = 0.157;
// The height of capitals and figures, which are what a box holds. Courier's
// own is 0.562; the monospaced faces a viewer puts in its place draw them
// taller (DejaVu Sans Mono 0.729), so the middle value keeps them centred
// in the box whichever face is shown.
constexpr double MaiuscoleCourier = 0.64;

// The pages are the program's own drawings: a page printed without a footer
// of its own says what it is rather than claim conformity.
const QString PiedePredefinito =
    QStringLiteral("Prospetto di controllo - non sostituisce il modello ufficiale");

// A model parsed from the bytes it was read from. The bytes live as long as
// the parse: the parser reads a stream from them when its page is copied
// into a document, which may be after the file has been read again.
struct TModelloLetto {
    QByteArray Dati;
    QPDF Pdf;
    // Its pages can be drawn from this one parse any number of times in one
    // document: every annotation is a field of its own (no parent, no kids,
    // nothing pointing at another annotation), so each use gets its own
    // copies of them while the page's drawing and fonts are copied once per
    // document and shared by its uses.
    bool Riusabile = false;
    // A reusable model in PDF syntax, written straight into documents;
    // none when it cannot be.
    std::shared_ptr<const TModelloDiretto> Diretto;
    // Each page's drawing area, with nothing drawn yet.
    std::vector<TContenutoPagina> Vuote;
};

// A file read once per run and again only when it changed on disk: a print
// run opens the same few model pages hundreds of times.
struct TFileInCache {
    qint64 Dimensione = -1;
    QDateTime Modifica;
    QByteArray Dati;
    std::shared_ptr<const TPosizioniPdf> Posizioni;
    // The model parsed, once per use within one document: a page copied
    // twice from one parse would be one page object, its fields shared. The
    // next document uses the same parses again, already read.
    std::vector<std::shared_ptr<TModelloLetto>> Letti;
    // The document it was last looked at for on disk.
    quint64 Documento = 0;
};

// A page kept for the document: its model, what was drawn on it and the
// suffix of its fields.
struct TPaginaTenuta {
    std::shared_ptr<TModelloLetto> Modello;
    std::vector<TContenutoPagina> Contenuti;
    std::string Suffisso;
    int Numero = 0;
};

struct TStatoFast {
    bool Motore = false;
    // The document in the making: the kept pages, copied from their models
    // with the values drawn on them when it is complete, and written.
    std::vector<TPaginaTenuta> Tenute;
    // The parses the document's pages were copied from, kept until it is
    // written (the copies read their streams from them).
    std::vector<std::shared_ptr<TModelloLetto>> Usati;
    QString Versione;
    std::shared_ptr<TModelloLetto> Pagina; // the open model page, none when skipped
    QString SuffissoCampi;                 // of the open page's fields
    // The filing protocol of the document's return, once read.
    bool ProtocolloLetto = false;
    QString ProtocolloChiave;
    QString Protocollo;
    std::vector<TContenutoPagina> Contenuti;
    std::shared_ptr<const TPosizioniPdf> Posizioni;
    QString NomeFileIni;
    QString NomeOutput;
    bool DocuWare = false;
    // The print list of a run, as its file holds it: one line for each
    // document, in one buffer that grows by doubling. A line of its own for
    // each document would be a small block kept for the whole run among the
    // memory every document takes and gives back, and each later document
    // would be built in a more broken heap.
    std::optional<QByteArray> ListaStampa;
    std::map<QString, TFileInCache> Cache;
    // The entries by the name they were asked for, and the document being
    // made, counted from the start of the program.
    QHash<QString, TFileInCache*> PerNome;
    quint64 Documento = 0;
    TProgressForm* Progress = nullptr;
};

// Never destroyed: at the program's exit the PDF library's own objects may
// be gone before it, and a parse still held would be torn down after them.
TStatoFast& Stato() {
    static TStatoFast& s = *new TStatoFast;
    return s;
}

// The parses are kept for a print run, which prints the same models for
// every return; outside one they go with the document they served.
void RilasciaModelliLetti() {
    for (auto& [nome, c] : Stato().Cache)
        c.Letti.clear();
}

// Drops the document in the making and what it was copied from (in that
// order: the copies read from their models until they go).
void NuovoDocumento() {
    TStatoFast& s = Stato();
    s.Tenute.clear();
    s.Pagina.reset();
    s.Contenuti.clear();
    s.Posizioni.reset();
    s.Usati.clear();
    s.ProtocolloLetto = false;
}

QString CartellaTemp() {
    QString c = PrgConf.Dirs.Temp;
    if (!c.isEmpty() && !c.endsWith(u'/')) c += u'/';
    return c;
}

// The entry of the cache for the file, refreshed when the file changed; null
// when it cannot be read. Read as bytes: a PDF is binary.
// A file is looked at on disk once per document: its pages use the same
// few models again and again, and a model changed on disk is read again at
// the next document.
TFileInCache* FileInCache(const QString& nomeFile) {
    TStatoFast& s = Stato();
    TFileInCache*& visto = s.PerNome[nomeFile];
    if (visto && visto->Documento == s.Documento) return visto;
    const QFileInfo info(nomeFile);
    if (!info.exists()) return nullptr;
    TFileInCache& c = s.Cache[info.absoluteFilePath()];
    if (c.Dimensione != info.size() || c.Modifica != info.lastModified()) {
        QFile f(nomeFile);
        if (!f.open(QIODevice::ReadOnly)) return nullptr;
        c.Dati = f.readAll();
        c.Dimensione = info.size();
        c.Modifica = info.lastModified();
        c.Posizioni.reset();
        c.Letti.clear();
    }
    c.Documento = s.Documento;
    visto = &c;
    return &c;
}

// The file from the cache, written from the file tables first when it is
// missing.
TFileInCache* FileOTabella(const QString& percorso, const QString& nome, const QString& cartella) {
    if (TFileInCache* c = FileInCache(percorso)) return c;
    FileTabellaToFile(nome, cartella);
    return FileInCache(percorso);
}

// An annotation that can be copied on its own for each use of its page.
bool AnnotazioneSemplice(QPDFObjectHandle a) {
    if (!a.isIndirect() || !a.isDictionary()) return false;
    for (const char* k : {"/Parent", "/Kids", "/Popup", "/IRT"})
        if (a.hasKey(k)) return false;
    return true;
}

// The model made ready for a print run once, at its parse: what its pages
// inherit written on each page, its uncompressed streams compressed (a
// document is written without compressing again what it copies: the same
// drawing would otherwise be compressed for every document of the run), and
// whether its pages can be drawn again from the same parse.
void PreparaModello(TModelloLetto& l) {
    QPDFPageDocumentHelper(l.Pdf).pushInheritedAttributesToPage();
    for (QPDFObjectHandle o : l.Pdf.getAllObjects()) {
        if (!o.isStream() || o.getDict().hasKey("/Filter")) continue;
        const std::shared_ptr<Buffer> grezzi = o.getRawStreamData();
        Pl_Buffer compressi("modello");
        Pl_Flate flate("modello", &compressi, Pl_Flate::a_deflate);
        flate.write(grezzi->getBuffer(), grezzi->getSize());
        flate.finish();
        o.replaceStreamData(compressi.getBufferSharedPointer(), QPDFObjectHandle::newName("/FlateDecode"),
                            QPDFObjectHandle::newNull());
    }
    bool riusabile = true;
    for (QPDFPageObjectHelper& p : QPDFPageDocumentHelper(l.Pdf).getAllPages()) {
        l.Vuote.push_back(ContenutoPerPagina(p));
        QPDFObjectHandle annot = p.getObjectHandle().getKey("/Annots");
        if (annot.isNull()) continue;
        if (!annot.isArray())
            riusabile = false;
        else
            for (QPDFObjectHandle a : annot.aitems())
                riusabile = riusabile && AnnotazioneSemplice(a);
    }
    l.Riusabile = riusabile;
    if (riusabile) l.Diretto = PreparaModelloDiretto(l.Pdf);
}

// A parse of the model that the document being made has not used yet; null
// when the bytes are not a PDF with pages.
std::shared_ptr<TModelloLetto> ModelloLibero(TFileInCache& c, const QString& nome) {
    const TStatoFast& s = Stato();
    for (const std::shared_ptr<TModelloLetto>& l : c.Letti)
        if (l->Riusabile || (l != s.Pagina && std::find(s.Usati.begin(), s.Usati.end(), l) == s.Usati.end()))
            return l;
    auto l = std::make_shared<TModelloLetto>();
    l->Dati = c.Dati;
    try {
        l->Pdf.setSuppressWarnings(true);
        l->Pdf.processMemoryFile(QFile::encodeName(nome).constData(), l->Dati.constData(),
                                 static_cast<size_t>(l->Dati.size()));
        if (QPDFPageDocumentHelper(l->Pdf).getAllPages().empty()) return nullptr;
        PreparaModello(*l);
    } catch (const std::exception&) {
        return nullptr;
    }
    c.Letti.push_back(l);
    return l;
}

// The field at the top of the annotation's tree; the annotation itself
// when it has no parent. A loop of parents ends where it closes.
QPDFObjectHandle CampoRadice(QPDFObjectHandle campo) {
    std::set<QPDFObjGen> visti;
    while (campo.getKey("/Parent").isDictionary() && visti.insert(campo.getObjGen()).second)
        campo = campo.getKey("/Parent");
    return campo;
}

// An object of the model for the document: an indirect one through the
// library's copy (each object once per document), a direct one rebuilt
// around the copies of what it refers to.
QPDFObjectHandle CopiaDalModello(QPDF& documento, QPDFObjectHandle o, int livello = 0) {
    if (o.isIndirect()) return documento.copyForeignObject(o);
    if (livello > 32) return QPDFObjectHandle::newNull();
    if (o.isDictionary()) {
        QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
        for (const std::string& k : o.getKeys())
            d.replaceKey(k, CopiaDalModello(documento, o.getKey(k), livello + 1));
        return d;
    }
    if (o.isArray()) {
        QPDFObjectHandle a = QPDFObjectHandle::newArray();
        for (QPDFObjectHandle x : o.aitems())
            a.appendItem(CopiaDalModello(documento, x, livello + 1));
        return a;
    }
    // A number or a name of the model is still the model's: the document
    // takes a copy of its own.
    return o.shallowCopy();
}

QPDFObjectHandle AcroFormDi(QPDF& pdf) {
    QPDFObjectHandle radice = pdf.getRoot();
    QPDFObjectHandle af = radice.getKey("/AcroForm");
    if (!af.isDictionary()) {
        af = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        radice.replaceKey("/AcroForm", af);
    }
    if (!af.getKey("/Fields").isArray()) af.replaceKey("/Fields", QPDFObjectHandle::newArray());
    return af;
}

// The form of the model into the document: the fonts of its default
// resources (a name the document already gives another font is renamed,
// and the appearances that use it follow), its default appearance and the
// fields of the copied pages, each named with the suffix of its page so that
// two pages of one model keep their fields apart.
void AggiungiCampi(QPDF& documento, QPDF& modello, const std::vector<QPDFObjectHandle>& annotazioni,
                   const std::string& suffisso) {
    QPDFObjectHandle afModello = modello.getRoot().getKey("/AcroForm");
    if (!afModello.isDictionary()) return;
    std::vector<QPDFObjectHandle> campi;
    std::set<QPDFObjGen> visti;
    for (QPDFObjectHandle a : annotazioni) {
        if (!a.isDictionary()) continue;
        QPDFObjectHandle radice = CampoRadice(a);
        if (!a.getKey("/Subtype").isNameAndEquals("/Widget") && !radice.hasKey("/FT")) continue;
        if (visti.insert(radice.getObjGen()).second) campi.push_back(radice);
    }
    if (campi.empty()) return;
    QPDFObjectHandle af = AcroFormDi(documento);

    std::map<std::string, std::string> rinominati;
    QPDFObjectHandle fontModello = afModello.getKey("/DR").getKey("/Font");
    if (fontModello.isDictionary()) {
        QPDFObjectHandle dr = af.getKey("/DR");
        if (!dr.isDictionary()) {
            dr = QPDFObjectHandle::newDictionary();
            af.replaceKey("/DR", dr);
        }
        QPDFObjectHandle font = dr.getKey("/Font");
        if (!font.isDictionary()) {
            font = QPDFObjectHandle::newDictionary();
            dr.replaceKey("/Font", font);
        }
        for (const std::string& nome : fontModello.getKeys()) {
            QPDFObjectHandle f = CopiaDalModello(documento, fontModello.getKey(nome));
            QPDFObjectHandle presente = font.getKey(nome);
            if (presente.isNull()) {
                font.replaceKey(nome, f);
                continue;
            }
            // The same face under the same name needs nothing.
            const auto uguale = [](QPDFObjectHandle a, QPDFObjectHandle b) {
                if (a.isDictionary() && b.isDictionary())
                    for (const char* k : {"/BaseFont", "/Subtype", "/Encoding"})
                        if (a.getKey(k).unparse() != b.getKey(k).unparse()) return false;
                return a.isDictionary() && b.isDictionary() && !a.hasKey("/FontDescriptor") &&
                       !b.hasKey("/FontDescriptor");
            };
            if ((f.isIndirect() && presente.getObjGen() == f.getObjGen()) || uguale(presente, f)) continue;
            std::string nuovo;
            for (int n = 1; nuovo.empty() || font.hasKey(nuovo); ++n)
                nuovo = nome + "_" + std::to_string(n);
            font.replaceKey(nuovo, f);
            rinominati[nome] = nuovo;
        }
    }
    if (!af.hasKey("/DA") && afModello.getKey("/DA").isString())
        af.replaceKey("/DA", QPDFObjectHandle::newString(afModello.getKey("/DA").getStringValue()));
    if (afModello.getKey("/NeedAppearances").isBool() && afModello.getKey("/NeedAppearances").getBoolValue())
        af.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));

    QPDFObjectHandle elenco = af.getKey("/Fields");
    const std::function<void(QPDFObjectHandle, int)> adattaDA = [&](QPDFObjectHandle c, int livello) {
        if (rinominati.empty() || livello > 32) return;
        if (c.getKey("/DA").isString())
            c.replaceKey("/DA", QPDFObjectHandle::newString(
                                    RinominaFontDA(c.getKey("/DA").getStringValue(), rinominati)));
        QPDFObjectHandle figli = c.getKey("/Kids");
        if (figli.isArray())
            for (QPDFObjectHandle f : figli.aitems())
                if (f.isDictionary()) adattaDA(f, livello + 1);
    };
    for (QPDFObjectHandle& c : campi) {
        QPDFObjectHandle t = c.getKey("/T");
        const std::string vecchio = t.isString() ? t.getUTF8Value() : std::string();
        c.replaceKey("/T", QPDFObjectHandle::newUnicodeString(vecchio + "__" + suffisso));
        adattaDA(c, 0);
        elenco.appendItem(c);
    }
}

// A new page of the document from a page of a reusable model: its drawing,
// resources and fonts are the document's one copy of them (the library
// copies an object of a model once per document), its annotations new ones
// of its own, pointing at it.
QPDFPageObjectHelper NuovaPaginaDalModello(QPDF& documento, QPDFObjectHandle sorgente) {
    QPDFObjectHandle pagina = documento.makeIndirectObject(QPDFObjectHandle::newDictionary());
    for (const std::string& k : sorgente.getKeys())
        if (k != "/Parent" && k != "/Annots")
            pagina.replaceKey(k, CopiaDalModello(documento, sorgente.getKey(k)));
    QPDFObjectHandle annot = sorgente.getKey("/Annots");
    if (annot.isArray()) {
        QPDFObjectHandle nuove = QPDFObjectHandle::newArray();
        for (QPDFObjectHandle a : annot.aitems()) {
            QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
            for (const std::string& k : a.getKeys())
                d.replaceKey(k, k == "/P" ? pagina : CopiaDalModello(documento, a.getKey(k)));
            nuove.appendItem(documento.makeIndirectObject(d));
        }
        pagina.replaceKey("/Annots", nuove);
    }
    return QPDFPageObjectHelper(pagina);
}

// The pages of the model, with what was drawn on each, at the end of the
// document. Nothing is left of them when one fails.
void CopiaPagine(QPDF& documento, TModelloLetto& modello, std::vector<TContenutoPagina>& contenuti,
                 const std::string& suffisso, std::array<QPDFObjectHandle, 3>& font) {
    QPDFPageDocumentHelper pagine(documento);
    const size_t prima = pagine.getAllPages().size();
    try {
        std::vector<QPDFObjectHandle> annotazioni;
        const std::vector<QPDFPageObjectHelper> sorgenti = QPDFPageDocumentHelper(modello.Pdf).getAllPages();
        for (size_t i = 0; i < sorgenti.size(); ++i) {
            if (modello.Riusabile)
                pagine.addPage(NuovaPaginaDalModello(documento, sorgenti[i].getObjectHandle()), false);
            else
                pagine.addPage(sorgenti[i], false);
            QPDFPageObjectHelper copia = pagine.getAllPages().back();
            if (i < contenuti.size()) contenuti[i].AggiungiAPagina(documento, copia, &font);
            QPDFObjectHandle annot = copia.getObjectHandle().getKey("/Annots");
            if (annot.isArray())
                for (const QPDFObjectHandle& a : annot.aitems())
                    annotazioni.push_back(a);
        }
        AggiungiCampi(documento, modello.Pdf, annotazioni, suffisso);
    } catch (...) {
        std::vector<QPDFPageObjectHelper> tutte = pagine.getAllPages();
        for (size_t i = tutte.size(); i > prima; --i)
            pagine.removePage(tutte[i - 1]);
        throw;
    }
}

// The kept pages copied into a new document, written in memory. The copies
// are made together once the document is complete: a document's objects
// are made by the tens of thousands, and made page by page, between the
// reading and drawing of the next pages, they were strewn among what those
// leave behind for the rest of the run (the print list, the names of the
// work files, the statements kept prepared). A run of thousands of returns
// then made each document in a more scattered heap and grew slower with
// every return. A page that cannot be copied is left out, with its reason.
struct TDocumentoFatto {
    bool Copiato = false; // at least one page
    bool Scritto = false; // Dati holds the document
    QByteArray Dati;
    std::string Errore; // of the writing
    std::vector<std::pair<int, std::string>> NonCopiate;
};

// The document straight from the models' prepared forms, when every page
// has one.
bool FaiDocumentoDiretto(const std::vector<TPaginaTenuta>& pagine, TDocumentoFatto& d) {
    static const TContenutoPagina nessuno(0, 0);
    std::vector<TPaginaDiretta> dirette;
    for (const TPaginaTenuta& p : pagine) {
        if (!p.Modello->Diretto) return false;
        const size_t n = PagineModelloDiretto(*p.Modello->Diretto);
        for (size_t i = 0; i < n; ++i)
            dirette.push_back({p.Modello->Diretto.get(), i,
                               i < p.Contenuti.size() ? &p.Contenuti[i] : &nessuno, p.Suffisso});
    }
    try {
        d.Dati = ScriviDocumentoDiretto(dirette);
    } catch (const std::exception&) {
        return false;
    }
    d.Copiato = true;
    d.Scritto = true;
    return true;
}

TDocumentoFatto FaiDocumento(std::vector<TPaginaTenuta>& pagine) {
    TDocumentoFatto d;
    if (pagine.empty()) return d;
    if (FaiDocumentoDiretto(pagine, d)) return d;
    QPDF documento;
    documento.emptyPDF();
    std::array<QPDFObjectHandle, 3> font; // the drawing's fonts, shared by its pages
    for (TPaginaTenuta& p : pagine) {
        try {
            CopiaPagine(documento, *p.Modello, p.Contenuti, p.Suffisso, font);
            d.Copiato = true;
        } catch (const std::exception& e) {
            d.NonCopiate.emplace_back(p.Numero, e.what());
        }
    }
    if (!d.Copiato) return d;
    try {
        // Made in memory and written in one go: the library's own file
        // output writes a document in small pieces.
        QPDFWriter w(documento);
        // The streams as they stand: the models' own were compressed once
        // when read, the values drawn on them are a few lines.
        w.setCompressStreams(false);
        w.setDecodeLevel(qpdf_dl_none);
        w.setOutputMemory();
        w.write();
        const std::shared_ptr<Buffer> dati = w.getBufferSharedPointer();
        d.Dati = QByteArray(reinterpret_cast<const char*>(dati->getBuffer()),
                            static_cast<qsizetype>(dati->getSize()));
        d.Scritto = true;
    } catch (const std::exception& e) {
        d.Errore = e.what();
    }
    return d;
}

// The progress window: the document (title), the elapsed time
// (description) and the step (footer).
void CreaSplashCreaPdf() {
    TStatoFast& s = Stato();
    FreeProgressForm(s.Progress);
    s.Progress = CreateProgressForm(QStringLiteral("Elaborazione dei file"));
    SetTitoloProgressForm(s.Progress, QString());
    SetDescrProgressForm(s.Progress, QString(), 0);
    SetFooterProgressForm(s.Progress, QString(), 0);
}

void Avanzamento(const QString& riga2, const QString& riga3) {
    TProgressForm* f = Stato().Progress;
    if (!f) return;
    SetDescrProgressForm(f, riga2, f->Stato.Posizione);
    if (!riga3.isNull()) SetFooterProgressForm(f, riga3, -1);
}

QString Trascorso() {
    return QStringLiteral(" Elaborato in: ") + GetTempoTrascorso() + QStringLiteral(" secondi");
}

// The filing protocol ("key99") of the return's front page; empty without
// one, without a session or without the table.
QString ProtocolloEntratel(const QString& chiave) {
    if (!EsisteUniDB() || chiave.isEmpty()) return QString();
    // Every page of a document shows the same return's protocol: read once.
    TStatoFast& s = Stato();
    if (s.Motore && s.ProtocolloLetto && s.ProtocolloChiave == chiave) return s.Protocollo;
    const QString tabella = GetNomeTabellaRes(3, 0);
    if (tabella.isEmpty()) return QString();
    QString protocollo;
    TUniQuery* q = nullptr;
    try {
        q = EseguiQuery(QStringLiteral("select key99 ") + SQLFrom(tabella) +
                            SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, chiave)),
                        false, QString(), true);
        if (q && !q->Eof()) protocollo = q->FieldByName(QStringLiteral("key99"))->AsString().trimmed();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("StampaDataProtocolloPdf"), QStringLiteral("Chiave: ") + chiave);
    }
    ChiudiQuery(q);
    if (s.Motore) {
        s.ProtocolloLetto = true;
        s.ProtocolloChiave = chiave;
        s.Protocollo = protocollo;
    }
    return protocollo;
}

void ScriviCopia(const QString& sorgente, const QString& destinazione) {
    QString errore;
    if (!CopiaFileIntera(sorgente, destinazione, &errore))
        throw EInOutError(QStringLiteral("Copia non riuscita: ") + sorgente + QStringLiteral(" -> ") +
                          destinazione + CRLF + errore);
    SafeSetFileAttributes(destinazione, faNormal);
}

void ArchiviaDocuWare(const QString& documento, const QString& intestazione) {
    QString cartella = PrgConf.Dirs.Documentale.Documentale;
    if (cartella.isEmpty()) return;
    if (!cartella.endsWith(u'/')) cartella += u'/';
    const QString nome = QFileInfo(documento).fileName();
    const bool cera = QFile::exists(cartella + nome);
    ScriviCopia(documento, cartella + nome);
    if (cera) return;
    const QString indice = cartella + QStringLiteral("DocuWare.txt");
    QByteArray testo = FileToAnsiString(indice);
    if (testo.isEmpty()) testo = "Anno|CodiceFiscale|Cognome|Nome|Modello|NomefilePDF\r\n";
    testo +=
        Cp1252::StringToAnsi(QStringLiteral("2025|") + intestazione + PrgConf.AppInfo.Titolo + u'|' + nome) +
        "\r\n";
    if (!AnsiStringToFile(indice, testo)) throw EInOutError(QStringLiteral("Indice non scritto: ") + indice);
}

} // namespace

bool DrawTextPDF(std::vector<TContenutoPagina>& pagine, const TPosizioniPdf& posizioni,
                 const QString& nomeFileIni, const QString& nomeCampo, const QString& valore,
                 int allineamento, int dimensione, bool fit, int opzioneVerticale) {
    try {
        const QString chiave = nomeCampo.trimmed().toLower();
        for (size_t i = 0; i < posizioni.size() && i < pagine.size(); ++i) {
            const auto trovato = posizioni[i].constFind(chiave);
            if (trovato == posizioni[i].constEnd()) continue;
            TBoxPdf b = *trovato;
            if (allineamento == 0)
                b.X += 2;
            else if (allineamento == 2)
                b.X -= 2;
            if (b.Altezza < 0) {
                b.Altezza = -b.Altezza;
                b.Y -= b.Altezza;
            }
            if (b.Larghezza < 0) {
                b.Larghezza = -b.Larghezza;
                b.X -= b.Larghezza;
            }
            double s = dimensione;
            b.Altezza = std::max(b.Altezza, AltezzaTestoPdf(s));
            double larghezza = LarghezzaTestoPdf(TFontPdf::CourierBold, s, valore);
            const int verticale = opzioneVerticale;
            if (fit && larghezza > b.Larghezza && larghezza > 0) {
                s = s * b.Larghezza / larghezza;
                larghezza = b.Larghezza;
            }
            double x = b.X;
            if (allineamento == 1)
                x += (b.Larghezza - larghezza) / 2;
            else if (allineamento == 2)
                x += b.Larghezza - larghezza;
            double base = b.Y + AscentCourier * s;
            if (verticale == 1)
                base = std::clamp(b.Y + b.Altezza / 2 + MaiuscoleCourier * s / 2, b.Y + AscentCourier * s,
                                  b.Y + b.Altezza - DescentCourier * s);
            else if (verticale == 2)
                base = b.Y + b.Altezza - DescentCourier * s;
            pagine[i].Testo(TFontPdf::CourierBold, s, x, base, valore);
            if (PrgConf.CommandLine.ShowBoxPDF) pagine[i].Rettangolo(b.X, b.Y, b.Larghezza, b.Altezza);
        }
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("DrawTextPDF"), {QStringLiteral("NomeFileIni: ") + nomeFileIni,
                                                              QStringLiteral("NomeCampo: ") + nomeCampo,
                                                              QStringLiteral("Valore: ") + valore});
        return false;
    }
}

void InitPdfTotale() {
    Stato().ListaStampa.emplace();
}

QString DonePdfTotale(bool mostra) {
    TStatoFast& s = Stato();
    if (!s.ListaStampa) return QString();
    const QByteArray testo = std::move(*s.ListaStampa);
    s.ListaStampa.reset();
    RilasciaModelliLetti();
    const QString nome =
        CartellaTemp() + GetTimeStamp(QDateTime::currentDateTime(), true) + QStringLiteral(".txt");
    try {
        if (!AnsiStringToFile(nome, testo)) return QString();
        if (mostra && !testo.isEmpty() && OpenPrnPDFHook) OpenPrnPDFHook(nome);
        return nome;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("DonePdfTotale"), QStringLiteral("Nome file: ") + nome);
        return QString();
    }
}

void FastInizializzaPdf(const QString& a, const QString& b, const QString& c, bool inDocumenti, bool docuWare,
                        QString& nomeOutput) {
    try {
        AvviaCronometro();
        // The name says whole whose file it is and what it holds: a cut
        // description ("Modello IVA 20") would leave the reader guessing.
        // The taxpayer's code comes from the archive, which a file may have
        // filled: the name it gives stays in its folder whatever it holds.
        QString nome = b + u'-' + a;
        if (!c.isEmpty()) nome = (nome + u'-' + QString(c).remove(u'/')).trimmed();
        nome = NomeFileDaTesto(nome);
        if (nome.isEmpty()) throw Exception(QStringLiteral("Nome del documento PDF non valido: ") + b);
        nome += QStringLiteral(".PDF");
        QString cartella = inDocumenti ? PrgConf.Dirs.Documenti : CartellaTemp();
        if (!cartella.isEmpty() && !cartella.endsWith(u'/')) cartella += u'/';
        TStatoFast& s = Stato();
        s.DocuWare =
            docuWare && ValueRegExists(HKEY_LOCAL_MACHINE, QStringLiteral("\\SOFTWARE\\DOCUNET\\DocuWare"));
        CreaSplashCreaPdf();
        SetTitoloProgressForm(s.Progress, QStringLiteral("Generazione: ") + nome);
        Avanzamento(Trascorso(), QStringLiteral("Creazione del PDF - fast"));
        nomeOutput = cartella + nome;
        s.NomeOutput = nomeOutput;
        ++s.Documento;
        s.Motore = false;
        NuovoDocumento();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("FastInizializzaPdf"), {});
    }
}

void fastInitpagepdf(const QString& nomeModello, const QString& piede, int pagina, bool verificata) {
    TStatoFast& s = Stato();
    s.Posizioni.reset();
    s.Pagina.reset();
    s.Contenuti.clear();
    try {
        if (!s.Motore) {
            s.Motore = true;
            NuovoDocumento();
            s.Versione = QString::fromStdString(QPDF::QPDFVersion());
        }
        const QString cartella = CartellaTemp();
        const QString modello = cartella + nomeModello;
        const QString nomeIni = QFileInfo(nomeModello).completeBaseName() + QStringLiteral(".ini");
        s.NomeFileIni = cartella + nomeIni;
        std::shared_ptr<TModelloLetto> letto;
        if (TFileInCache* c = FileOTabella(modello, nomeModello, cartella))
            letto = ModelloLibero(*c, modello);
        if (!letto) {
            ViewMessaggio({QStringLiteral("Errore nella lettura del PDF:") + modello}, QString(), tmErrore);
            return;
        }

        const QString dicitura = piede.isEmpty() ? PiedePredefinito : piede;

        if (TFileInCache* c = FileOTabella(s.NomeFileIni, nomeIni, cartella)) {
            if (!c->Posizioni)
                c->Posizioni =
                    std::make_shared<const TPosizioniPdf>(LeggiPosizioniPdf(Cp1252::AnsiToString(c->Dati)));
            s.Posizioni = c->Posizioni;
        }

        s.Contenuti = letto->Vuote;
        StampaDicituraPdf(s.Contenuti, dicitura);
        StampaDataProtocolloPdf(s.Contenuti);
        if (!verificata && PrgConf.GestioneVerificata) StampaFiligranaNonVerificata(s.Contenuti);
        if (s.Progress)
            SetCaptionProgressForm(s.Progress, QStringLiteral("PDF lib. ver. ") + s.Versione +
                                                   QStringLiteral(" (9.1.22)"));
        Avanzamento(Trascorso(), QStringLiteral("Creazione della singola pagina PDF"));
        s.SuffissoCampi = QString::number(pagina);
        s.Pagina = std::move(letto);
    } catch (...) {
        s.Pagina.reset();
        s.Contenuti.clear();
        s.Posizioni.reset();
        SegnalaEccezione(QStringLiteral("fastInitpagepdf"), QStringLiteral("Modello: ") + nomeModello);
    }
}

void FastScrivodatopdf(const QString& nomeCampo, const QString& valore, bool spaziato, int allineamento,
                       int dimensione, bool fit, int opzioneVerticale) {
    try {
        if (valore.isEmpty()) return;
        TStatoFast& s = Stato();
        // A page that did not open has been reported already.
        if (!s.Pagina || !s.Posizioni) return;
        QString testo = valore;
        if (spaziato) {
            testo.clear();
            for (QChar c : valore) {
                testo += c;
                testo += u' ';
            }
            dimensione = 12;
        }
        if (!DrawTextPDF(s.Contenuti, *s.Posizioni, s.NomeFileIni, nomeCampo, testo, allineamento, dimensione,
                         fit, opzioneVerticale))
            ViewMessaggio({QStringLiteral("Errore nella scrittura del campo del PDF: ") + nomeCampo +
                           QStringLiteral(" Dato: ") + valore},
                          QString(), tmErrore);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("FastScrivodatopdf"), QStringLiteral("NomeCampo: ") + nomeCampo);
    }
}

void FastDonePagePdf(const QString& /*nomeOutput*/, int pagina, bool scartata) {
    TStatoFast& s = Stato();
    try {
        if (s.Pagina) {
            // A dropped page is not copied at all: nothing of it reaches the
            // document or the disk.
            if (!scartata) {
                // This document does not use the parse for another page.
                s.Usati.push_back(s.Pagina);
                s.Tenute.push_back({s.Pagina, std::move(s.Contenuti), s.SuffissoCampi.toStdString(), pagina});
            }
            Avanzamento(Trascorso(), QStringLiteral("Salvataggio della pagina: ") + QString::number(pagina));
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("FastDonePagePdf"),
                         QStringLiteral("Pagina: ") + QString::number(pagina));
    }
    s.Pagina.reset();
    s.Contenuti.clear();
    s.Posizioni.reset();
}

void FastGeneraMostraPdf(const QString& nomeOutput, const QString& intestazione) {
    TStatoFast& s = Stato();
    try {
        const QFileInfo info(nomeOutput);
        if (nomeOutput.isEmpty() || (info.exists() && info.size() == 0)) {
            FreeProgressForm(s.Progress);
            return;
        }
        // A document that could not be written leaves the earlier one of the
        // same name as it was; that one is not shown as if it were new.
        bool nonScritto = false;
        if (s.Motore) {
            bool prodotto = false;
            const TDocumentoFatto d = FaiDocumento(s.Tenute);
            // A document whose pages were all dropped has nothing to print:
            // the copy an earlier print left goes.
            if (!d.Copiato) QFile::remove(nomeOutput);
            for (const auto& [pagina, motivo] : d.NonCopiate)
                ViewMessaggio({QStringLiteral("Errore nel salvataggio del PDF-base"),
                               QStringLiteral("Pagina: ") + QString::number(pagina),
                               QString::fromLocal8Bit(motivo.c_str())},
                              QString(), tmErrore);
            if (d.Copiato) {
                QString errore = QString::fromLocal8Bit(d.Errore.c_str());
                bool scritto = false;
                try {
                    if (d.Scritto) {
                        TFileIntero f(nomeOutput);
                        scritto = f.Apri() && f.File().write(d.Dati) == d.Dati.size() && f.Consolida();
                        if (!scritto) errore = f.Errore().isEmpty() ? f.File().errorString() : f.Errore();
                    }
                } catch (const std::exception& e) {
                    errore = QString::fromLocal8Bit(e.what());
                }
                prodotto = scritto;
                if (!prodotto) {
                    ViewMessaggio({QStringLiteral("Errore nel salvataggio del PDF: ") + nomeOutput, errore},
                                  QString(), tmErrore);
                }
            }
            nonScritto = d.Copiato && !prodotto;
            s.Motore = false;
            NuovoDocumento();
            Avanzamento(Trascorso(), QStringLiteral("Salvataggio del PDF finale su disco"));
            if (prodotto && s.ListaStampa)
                s.ListaStampa->append(Cp1252::StringToAnsi(intestazione + s.NomeOutput)).append("\r\n");
            if (prodotto && s.DocuWare) ArchiviaDocuWare(nomeOutput, intestazione);
            Avanzamento(QFileInfo(nomeOutput).fileName() + Trascorso(), QString());
        }
        FreeProgressForm(s.Progress);
        if (!s.ListaStampa) {
            RilasciaModelliLetti();
            if (nonScritto) {
                // Told above.
            } else if (QFile::exists(nomeOutput)) {
                MostraDocumento(nomeOutput);
            } else {
                ViewMessaggio({QStringLiteral("File non trovato : ") + nomeOutput});
            }
        }
    } catch (...) {
        FreeProgressForm(s.Progress);
        SegnalaEccezione(QStringLiteral("FastGeneraMostraPdf"), QStringLiteral("Nome file: ") + nomeOutput);
    }
}

void StampaFiligranaNonVerificata(std::vector<TContenutoPagina>& pagine) {
    for (TContenutoPagina& p : pagine) {
        const double hr = std::round(p.Altezza());
        p.ModoTesto(1);
        p.Colore(1, 0, 0);
        p.Testo(TFontPdf::CourierBold, 45, 40, hr - 175, QStringLiteral("Dichiarazione non verificata"), 45);
        p.ModoTesto(0);
        p.Testo(
            TFontPdf::CourierBold, 8, 5, 20,
            QStringLiteral("NOTA: Per eliminare la dicitura \"Dichiarazione non verificata\" barrare il flag "
                           "\"dichiarazione verificata\""));
        p.Colore(0, 0, 0);
    }
}

void StampaDicituraPdf(std::vector<TContenutoPagina>& pagine, const QString& testo) {
    // The footer is the caller's, producer included: a rebranded installation
    // names its producer in the settings, which the caller reads.
    const QString dicitura = testo;
    if (dicitura.trimmed().isEmpty()) return;
    for (TContenutoPagina& p : pagine)
        p.Testo(TFontPdf::Helvetica, 6, 13, 450, dicitura, 90);
}

void StampaDataProtocolloPdf(std::vector<TContenutoPagina>& pagine) {
    QString testo;
    if (PrgConf.Impostazioni.Globale.StampaDataSuPdf)
        testo = QStringLiteral("data/ora di stampa: ") +
                QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    if (PrgConf.ProtocolloEntratel.StampaProtocollo) {
        const QString protocollo = ProtocolloEntratel(PrgConf.CurrDich.CodFiscReale);
        testo = protocollo.isEmpty() ? QString() : QStringLiteral("Protocollo Entratel: ") + protocollo;
    }
    if (testo.isEmpty()) return;
    for (TContenutoPagina& p : pagine)
        p.Testo(TFontPdf::Helvetica, 6, 13, 830, testo);
}
