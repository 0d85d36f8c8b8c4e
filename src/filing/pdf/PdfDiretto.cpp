/*
 * Writes PDF documents straight as bytes from models prepared with qpdf. PreparaModelloDiretto
 * walks a document with TSerializzatore and keeps its pages, objects and form fonts as text with
 * gaps for object numbers, or returns null when it cannot. ScriviDocumentoDiretto then drives
 * TScrittoreDocumento: heading first, the pages in order, shared objects and table last.
 * Underneath, TDocumento fills the gaps with the new file's numbers and records where each object
 * starts. Writing only reads the models, so one can serve several pages and documents, but it must
 * outlive the call.
 */
#include "filing/pdf/PdfDiretto.h"

#include "filing/pdf/PdfContenuto.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

namespace {

// PDF syntax with the references to the model's own objects left open: at
// each offset goes the number the document gives that object.
struct TTesto {
    std::string Testo;
    // The offsets ascend because text is only ever appended, and TDocumento::Scrivi relies on
    // that. Text " /Font " with the pair (7, 3) comes out as " /Font 12 0 R" when object 3 has
    // number 12.
    std::vector<std::pair<size_t, int>> Rif; // offset, object of the model
};

// /T and /DA are kept twice, as original syntax and as decoded strings: the first is written back
// when nothing changes, the second is the base for a new name or renamed fonts.
struct TAnnotazioneModello {
    TTesto Resto;       // every key but /P and, for a field, /T and /DA
    bool Campo = false; // a field: named after its page and listed in the form
    bool HaP = false;
    bool HaT = false;
    TTesto TOriginale;
    std::string T; // the field's name, UTF-8
    bool HaDA = false;
    TTesto DAOriginale;
    // A /DA that is not a string cannot be rewritten and goes out in its original form.
    bool DAStringa = false;
    std::string DA;
};

struct TPaginaModello {
    TTesto Chiavi;    // every key but /Type /Parent /Annots /Contents /Resources
    TTesto Contenuti; // the page's own drawing, in order
    bool HaRisorse = false;
    TTesto Risorse; // the resources but /Font
    bool HaFont = false;
    TTesto Font;
    // Tells the writer which names the model already uses, so that it does not put the same key
    // twice into one /Font dictionary.
    std::set<std::string> NomiFont;
    bool HaAnnotazioni = false;
    std::vector<TAnnotazioneModello> Annotazioni;
};

struct TFontModulo {
    std::string Nome;
    int Indice = -1; // the model's object, when not written in place
    TTesto Valore;
    // A plain standard font, told equal to another by these keys alone.
    bool Semplice = false;
    // The three keys in PDF syntax, one per line; compared only between fonts marked Semplice.
    std::string Firma;
};

} // namespace

// Filled once by PreparaModelloDiretto and handed out as const. The writer keeps pointers to it
// and to its fonts, so it must neither move nor change while a document is being written.
struct TModelloDiretto {
    std::string Versione;
    // The position in this vector is the object index stored in TTesto::Rif and in
    // TFontModulo::Indice.
    std::vector<TTesto> Oggetti; // what follows "n 0 obj"
    std::vector<TPaginaModello> Pagine;
    bool Modulo = false; // has a form dictionary
    bool DAStringa = false;
    std::string DA;
    bool NeedAppearances = false;
    std::vector<TFontModulo> FontModulo;
};

namespace {

// Ends the preparation from any depth of the walk; PreparaModelloDiretto catches it and answers
// nullptr.
struct TNonDiretto : std::runtime_error {
    TNonDiretto() : std::runtime_error("modello non scrivibile direttamente") {}
};

// Going through the library escapes the characters a name cannot hold as they are: a space becomes
// #20.
std::string Nome(const std::string& nome) {
    return QPDFObjectHandle::newName(nome).unparse();
}

// Puts the model's objects in PDF syntax, each indirect object once.
class TSerializzatore {
public:
    explicit TSerializzatore(TModelloDiretto& m) : m_m(m) {}

    // Returns the object's index in the model, serialising it on the first request. Oggetto and
    // Valore call each other, so one request brings in whatever the object refers to.
    int Oggetto(QPDFObjectHandle o) {
        const QPDFObjGen og = o.getObjGen();
        const auto trovato = m_indici.find(og);
        if (trovato != m_indici.end()) return trovato->second;
        if (o.isDictionary()) {
            // A page or the page tree belongs to the model's document: a
            // page that points at one cannot be printed on its own.
            QPDFObjectHandle tipo = o.getKey("/Type");
            if (tipo.isNameAndEquals("/Page") || tipo.isNameAndEquals("/Pages")) throw TNonDiretto();
        }
        const int i = static_cast<int>(m_m.Oggetti.size());
        // Registered before the contents are walked: objects that refer to each other in a circle
        // find the index here, and the recursion ends.
        m_indici.emplace(og, i);
        m_m.Oggetti.emplace_back();
        TTesto t;
        if (o.isStream()) {
            QPDFObjectHandle d = o.getDict();
            t.Testo += "<<";
            for (const std::string& k : d.getKeys()) {
                // The length is written anew below from the actual bytes; the original may be a
                // reference to another object.
                if (k == "/Length") continue;
                Chiave(k, d.getKey(k), t);
            }
            // The raw bytes, still encoded, which fit the /Filter keys copied above.
            const std::shared_ptr<Buffer> grezzi = o.getRawStreamData();
            t.Testo += " /Length " + std::to_string(grezzi->getSize()) + " >>\nstream\n";
            t.Testo.append(reinterpret_cast<const char*>(grezzi->getBuffer()), grezzi->getSize());
            t.Testo += "\nendstream";
        } else {
            // The object is itself indirect: without true, Valore would come back to Oggetto and
            // write a mere reference of the object to itself.
            Valore(o, t, true);
        }
        // Built apart and stored last, by index: the recursion adds to Oggetti, which may move its
        // elements and would invalidate a reference held meanwhile.
        m_m.Oggetti[static_cast<size_t>(i)] = std::move(t);
        return i;
    }

    void Valore(QPDFObjectHandle o, TTesto& t, bool inLinea = false, int livello = 0) {
        // Limits the nesting of direct values; passing through an indirect object starts again
        // from 0.
        if (livello > 64) throw TNonDiretto();
        if (!inLinea && o.isIndirect()) {
            // An indirect reference that resolves to null needs no object of its own.
            if (o.isNull()) {
                t.Testo += "null";
                return;
            }
            const int i = Oggetto(o);
            // Only the gap's position is noted; the text goes on as if nothing stood there.
            t.Rif.emplace_back(t.Testo.size(), i);
            return;
        }
        // PDF allows streams only as indirect objects, so one met in place cannot be written.
        if (o.isStream()) throw TNonDiretto();
        if (o.isDictionary()) {
            t.Testo += "<<";
            for (const std::string& k : o.getKeys())
                Chiave(k, o.getKey(k), t, livello + 1);
            t.Testo += " >>";
        } else if (o.isArray()) {
            t.Testo += "[";
            for (QPDFObjectHandle x : o.aitems()) {
                t.Testo += ' ';
                Valore(x, t, false, livello + 1);
            }
            t.Testo += " ]";
        } else {
            t.Testo += o.unparse();
        }
    }

    void Chiave(const std::string& k, QPDFObjectHandle v, TTesto& t, int livello = 0) {
        t.Testo += ' ' + Nome(k) + ' ';
        Valore(v, t, false, livello);
    }

private:
    TModelloDiretto& m_m;
    std::map<QPDFObjGen, int> m_indici;
};

void AggiungiNumero(std::string& s, size_t n) {
    // Room enough for the 20 digits of the largest 64-bit number.
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, n);
    s.append(b, r.ptr);
}

// A document in the making: its bytes, where each object starts, and the
// models' objects it refers to, each numbered once and written once.
class TDocumento {
public:
    std::string Dati;

    // Hands out a number before the object exists, so that others can refer to it. Each number
    // must later pass through Apri, which records the position; until then it is 0.
    int Nuovo() {
        m_posizioni.push_back(0);
        return static_cast<int>(m_posizioni.size() - 1);
    }
    // The position is taken before the heading is written, as the table must point at the object's
    // number.
    void Apri(int n) {
        m_posizioni[static_cast<size_t>(n)] = Dati.size();
        AggiungiNumero(Dati, static_cast<size_t>(n));
        Dati += " 0 obj\n";
    }
    void Chiudi() { Dati += "\nendobj\n"; }
    void Rif(int n) {
        AggiungiNumero(Dati, static_cast<size_t>(n));
        Dati += " 0 R";
    }
    // Gives the model's object its number in this document, queueing it for Svuota the first time.
    // The same model used on many pages thus has its shared objects written once.
    int Numero(const TModelloDiretto* m, int i) {
        std::vector<int>& numeri = m_numeri[m];
        // One slot per object of the model, created at the first use of that model; 0 means no
        // number yet.
        if (numeri.empty()) numeri.assign(m->Oggetti.size(), 0);
        int& n = numeri[static_cast<size_t>(i)];
        if (n == 0) {
            n = Nuovo();
            m_daScrivere.emplace_back(m, i);
        }
        return n;
    }
    // Copies the text piece by piece and puts a reference in each gap. It may queue further
    // objects but writes none of them, so it can be used while an object is open.
    void Scrivi(const TModelloDiretto* m, const TTesto& t) {
        size_t da = 0;
        for (const auto& [posizione, i] : t.Rif) {
            Dati.append(t.Testo, da, posizione - da);
            Rif(Numero(m, i));
            da = posizione;
        }
        Dati.append(t.Testo, da, std::string::npos);
    }
    // The models' objects referred to so far and not yet written.
    void Svuota() {
        // Writing an object may queue others, so the loop runs until none is left. It opens
        // objects itself and must therefore be called only when none is open.
        while (!m_daScrivere.empty()) {
            // Copied before the pop, since the entry disappears and Scrivi may add new ones in its
            // place.
            const auto [m, i] = m_daScrivere.back();
            m_daScrivere.pop_back();
            Apri(m_numeri[m][static_cast<size_t>(i)]);
            Scrivi(m, m->Oggetti[static_cast<size_t>(i)]);
            Chiudi();
        }
    }
    // /Length counts the data alone; the line break before "endstream" is not part of it.
    void Flusso(int n, std::string_view dati) {
        Apri(n);
        Dati += "<< /Length ";
        AggiungiNumero(Dati, dati.size());
        Dati += " >>\nstream\n";
        Dati += dati;
        Dati += "\nendstream";
        Chiudi();
    }
    // The cross-reference table and the trailer.
    void Concludi(int radice) {
        // The offset announced after startxref, taken before the table is written.
        const size_t xref = Dati.size();
        const size_t n = m_posizioni.size();
        Dati += "xref\n0 ";
        AggiungiNumero(Dati, n);
        // Entry 0 is the head of the list of free objects, which the format requires.
        Dati += "\n0000000000 65535 f \n";
        char riga[24];
        for (size_t i = 1; i < n; ++i) {
            // Each entry takes exactly 20 bytes, space and line feed included, because readers
            // reach entry i by multiplication. Offset 15 gives "0000000015 00000 n ".
            std::snprintf(riga, sizeof riga, "%010zu 00000 n \n", m_posizioni[i]);
            Dati.append(riga, 20);
        }
        // The file's identifier, as the library gives every document: here
        // from where its objects lie and when it was made, which tells two
        // documents apart without reading them whole.
        QCryptographicHash id(QCryptographicHash::Md5);
        id.addData(QByteArrayView(Dati.data() + xref, static_cast<qsizetype>(Dati.size() - xref)));
        const qint64 adesso = QDateTime::currentMSecsSinceEpoch();
        id.addData(QByteArrayView(reinterpret_cast<const char*>(&adesso), sizeof adesso));
        const QByteArray esadecimale = id.result().toHex();
        Dati += "trailer\n<< /Size ";
        AggiungiNumero(Dati, n);
        Dati += " /Root ";
        Rif(radice);
        Dati += " /ID [<";
        Dati += esadecimale.toStdString();
        Dati += "><";
        // The same value twice: the second part differs only in a file updated after its creation.
        Dati += esadecimale.toStdString();
        Dati += ">] >>\nstartxref\n";
        AggiungiNumero(Dati, xref);
        Dati += "\n%%EOF\n";
    }

private:
    // Starts with the place of entry 0, so the first number given is 1 and 0 can mean "none"
    // elsewhere.
    std::vector<size_t> m_posizioni{0};
    std::map<const TModelloDiretto*, std::vector<int>> m_numeri;
    std::vector<std::pair<const TModelloDiretto*, int>> m_daScrivere;
};

// A field's name: plain ASCII written as it is, anything else as the PDF
// library writes a text string.
std::string StringaTesto(const std::string& s) {
    bool semplice = true;
    // Bytes of accented UTF-8 characters fail the range whether char is signed or not, so such
    // names take the library's route.
    for (char c : s)
        semplice = semplice && c >= 0x20 && c < 0x7f && c != '(' && c != ')' && c != '\\';
    if (semplice) return '(' + s + ')';
    return QPDFObjectHandle::newUnicodeString(s).unparse();
}

// Compares major and minor as numbers: 1.10 is above 1.7, which a comparison of the texts would
// reverse. Text that cannot be read counts as 0.0.
bool VersionePiuAlta(const std::string& a, const std::string& b) {
    const auto parti = [](const std::string& v) {
        int maggiore = 0, minore = 0;
        std::sscanf(v.c_str(), "%d.%d", &maggiore, &minore);
        return std::pair{maggiore, minore};
    };
    return parti(a) > parti(b);
}

} // namespace

// Replaces whole words only and keeps the separators: with /Helv mapped to /Helv_1, "/Helv 12 Tf 0
// g" becomes "/Helv_1 12 Tf 0 g". The map's keys carry the leading slash.
std::string RinominaFontDA(const std::string& da, const std::map<std::string, std::string>& nomi) {
    std::string r;
    size_t i = 0;
    while (i < da.size()) {
        // The minimum turns "not found" into the end of the text, so the last word needs no
        // separator after it.
        const size_t fine = std::min(da.find_first_of(" \t\r\n", i), da.size());
        const std::string parola = da.substr(i, fine - i);
        const auto n = nomi.find(parola);
        r += n == nomi.end() ? parola : n->second;
        if (fine < da.size()) r += da[fine];
        i = fine + 1;
    }
    return r;
}

// Returns nullptr for a document without pages, for one that the direct form cannot hold and for
// errors thrown by qpdf, so the caller must check the result.
std::shared_ptr<const TModelloDiretto> PreparaModelloDiretto(QPDF& pdf) {
    try {
        auto m = std::make_shared<TModelloDiretto>();
        TSerializzatore s(*m);
        m->Versione = pdf.getPDFVersion();
        for (QPDFPageObjectHelper& helper : QPDFPageDocumentHelper(pdf).getAllPages()) {
            QPDFObjectHandle p = helper.getObjectHandle();
            TPaginaModello pm;
            // The keys left out are rebuilt by the writer. /Parent must be among them: it leads to
            // the page tree, on which Oggetto throws.
            for (const std::string& k : p.getKeys())
                if (k != "/Type" && k != "/Parent" && k != "/Annots" && k != "/Contents" && k != "/Resources")
                    s.Chiave(k, p.getKey(k), pm.Chiavi);
            QPDFObjectHandle contenuti = p.getKey("/Contents");
            // An array and a single stream both end up as a plain list without brackets, because
            // Pagina adds the brackets and may put streams of its own before and after.
            if (contenuti.isArray()) {
                for (QPDFObjectHandle c : contenuti.aitems()) {
                    pm.Contenuti.Testo += ' ';
                    s.Valore(c, pm.Contenuti);
                }
            } else if (!contenuti.isNull()) {
                pm.Contenuti.Testo += ' ';
                s.Valore(contenuti, pm.Contenuti);
            }
            QPDFObjectHandle risorse = p.getKey("/Resources");
            if (risorse.isDictionary()) {
                pm.HaRisorse = true;
                // /Font is kept apart so that the writer can add its own fonts inside the same
                // dictionary.
                for (const std::string& k : risorse.getKeys())
                    if (k != "/Font") s.Chiave(k, risorse.getKey(k), pm.Risorse);
                QPDFObjectHandle font = risorse.getKey("/Font");
                if (font.isDictionary()) {
                    pm.HaFont = true;
                    for (const std::string& k : font.getKeys()) {
                        pm.NomiFont.insert(k);
                        s.Chiave(k, font.getKey(k), pm.Font);
                    }
                }
            }
            QPDFObjectHandle annotazioni = p.getKey("/Annots");
            if (annotazioni.isArray()) {
                pm.HaAnnotazioni = true;
                for (QPDFObjectHandle a : annotazioni.aitems()) {
                    if (!a.isDictionary()) throw TNonDiretto();
                    TAnnotazioneModello am;
                    am.Campo = a.getKey("/Subtype").isNameAndEquals("/Widget") || a.hasKey("/FT");
                    for (const std::string& k : a.getKeys()) {
                        QPDFObjectHandle v = a.getKey(k);
                        // Only the presence of /P is kept: it points at the model's page, and the
                        // writer puts the number of the new page there.
                        if (k == "/P") {
                            am.HaP = true;
                        } else if (am.Campo && k == "/T") {
                            am.HaT = true;
                            s.Chiave(k, v, am.TOriginale);
                            // The name is text and is decoded to UTF-8, whereas /DA below holds
                            // drawing operators and is taken byte by byte.
                            if (v.isString()) am.T = v.getUTF8Value();
                        } else if (am.Campo && k == "/DA") {
                            am.HaDA = true;
                            s.Chiave(k, v, am.DAOriginale);
                            am.DAStringa = v.isString();
                            if (am.DAStringa) am.DA = v.getStringValue();
                        } else {
                            // A key that leads to a page, such as a link's /Dest naming a page
                            // object, makes the serialiser throw, and the whole model is refused.
                            s.Chiave(k, v, am.Resto);
                        }
                    }
                    pm.Annotazioni.push_back(std::move(am));
                }
            } else if (!annotazioni.isNull()) {
                throw TNonDiretto();
            }
            m->Pagine.push_back(std::move(pm));
        }
        if (m->Pagine.empty()) return nullptr;

        // Of the form only the default appearance, the /NeedAppearances flag and the fonts are
        // taken; the list of fields is rebuilt from the annotations of the pages written.
        QPDFObjectHandle modulo = pdf.getRoot().getKey("/AcroForm");
        if (modulo.isDictionary()) {
            m->Modulo = true;
            if (modulo.getKey("/DA").isString()) {
                m->DAStringa = true;
                m->DA = modulo.getKey("/DA").getStringValue();
            }
            QPDFObjectHandle na = modulo.getKey("/NeedAppearances");
            m->NeedAppearances = na.isBool() && na.getBoolValue();
            QPDFObjectHandle dr = modulo.getKey("/DR");
            QPDFObjectHandle font = dr.isDictionary() ? dr.getKey("/Font") : QPDFObjectHandle::newNull();
            if (font.isDictionary()) {
                for (const std::string& k : font.getKeys()) {
                    QPDFObjectHandle v = font.getKey(k);
                    TFontModulo f;
                    f.Nome = k;
                    // An indirect font goes through the shared list, so a font that pages use as
                    // well has one index and is written once.
                    if (v.isIndirect() && !v.isNull())
                        f.Indice = s.Oggetto(v);
                    else
                        s.Valore(v, f.Valore);
                    // A font with a descriptor may carry its own glyphs, so equal names would not
                    // prove two of them equal.
                    if (v.isDictionary() && !v.hasKey("/FontDescriptor")) {
                        f.Semplice = true;
                        for (const char* c : {"/BaseFont", "/Subtype", "/Encoding"}) {
                            QPDFObjectHandle x = v.getKey(c);
                            // In PDF syntax a reference is only a number of its own document; two
                            // models could show the same number for different objects.
                            if (x.isIndirect()) f.Semplice = false;
                            f.Firma += x.unparse();
                            f.Firma += '\n';
                        }
                    }
                    m->FontModulo.push_back(std::move(f));
                }
            }
        }
        return m;
    } catch (const std::exception&) {
        return nullptr;
    }
}

size_t PagineModelloDiretto(const TModelloDiretto& modello) {
    return modello.Pagine.size();
}

namespace {

// The document made of the pages of the models, written object by object.
class TScrittoreDocumento {
public:
    explicit TScrittoreDocumento(size_t misura) {
        // A quarter more than the expected size plus 4096 bytes: 100000 expected reserves 129096.
        m_d.Dati.reserve(misura + misura / 4 + 4096);
        // Catalogue and page tree take their numbers first, since each page names the tree as its
        // parent, but are written only in Concludi.
        m_catalogo = m_d.Nuovo();
        m_albero = m_d.Nuovo();
    }
    void Intestazione(const std::vector<TPaginaDiretta>& pagine);
    void Pagina(const TPaginaDiretta& p);
    // The objects every page may point to: the fonts, the form, the page
    // tree and the catalogue; then the table of the objects.
    std::string& Concludi();

private:
    // The form: its fields in page order, the fonts of its models' default
    // resources (a name another font already has is renamed, and the
    // default appearances of that model's fields follow).
    struct TFontDocumento {
        std::string Nome;
        const TModelloDiretto* Modello;
        const TFontModulo* Font;
    };
    void UnisciModulo(const TModelloDiretto* m);
    void Risorse(const TModelloDiretto* m, const TPaginaModello& pm, const TContenutoPagina& c);
    void Annotazioni(const TPaginaDiretta& p, int pagina, bool conCampi);
    void FontModulo();
    TDocumento m_d;
    int m_catalogo = 0;
    int m_albero = 0;
    // Numbers of the fonts for the values, by TFontPdf; 0 until a page uses the font.
    std::array<int, 3> m_font{0, 0, 0};
    std::vector<int> m_figli;
    // Stays 0 until a page brings fields from a model that has a form; the document then gets a
    // form too.
    int m_modulo = 0;
    std::vector<int> m_campi;
    std::vector<TFontDocumento> m_fontModulo;
    // Old font name to new, per model. An entry, even an empty one, also marks the model as
    // already merged.
    std::map<const TModelloDiretto*, std::map<std::string, std::string>> m_rinominati;
    const TModelloDiretto* m_conDA = nullptr;
    bool m_needAppearances = false;
    // The numbers of the current page's annotations, in the same order as the model's; refilled
    // for each page.
    std::vector<int> m_annotazioni;
    std::string m_operatori;
    const TContenutoPagina m_nessuno{0, 0}; // a page of the model alone
};

void TScrittoreDocumento::Intestazione(const std::vector<TPaginaDiretta>& pagine) {
    // The lowest version announced; the highest one among the models used replaces it.
    std::string versione = "1.3";
    for (const TPaginaDiretta& p : pagine)
        if (VersionePiuAlta(p.Modello->Versione, versione)) versione = p.Modello->Versione;
    // The comment line with four bytes above 127 is the customary sign that the file is binary, so
    // that transfer tools do not treat it as text.
    m_d.Dati += "%PDF-" + versione + "\n%\xbf\xf7\xa2\xfe\n";
    m_figli.reserve(pagine.size());
}

// Adds the model's form fonts to the document's, once per model. It must run before the page's
// annotations are written, because they look up the new names.
void TScrittoreDocumento::UnisciModulo(const TModelloDiretto* m) {
    if (m_rinominati.count(m)) return;
    std::map<std::string, std::string>& nomi = m_rinominati[m];
    for (const TFontModulo& f : m->FontModulo) {
        const auto presente = std::find_if(m_fontModulo.begin(), m_fontModulo.end(),
                                           [&](const TFontDocumento& x) { return x.Nome == f.Nome; });
        if (presente == m_fontModulo.end()) {
            m_fontModulo.push_back({f.Nome, m, &f});
            continue;
        }
        // Two fonts of one name are the same if they are one object of one model, or plain fonts
        // with equal signatures; the entry already there then serves both.
        const bool stesso = (f.Indice >= 0 && presente->Modello == m && presente->Font->Indice == f.Indice) ||
                            (f.Semplice && presente->Font->Semplice && f.Firma == presente->Font->Firma);
        if (stesso) continue;
        std::string nuovo;
        // Tries suffixes until a name is free: with /Helv and /Helv_1 taken, the result is
        // /Helv_2.
        for (int n = 1;
             nuovo.empty() || std::any_of(m_fontModulo.begin(), m_fontModulo.end(),
                                          [&](const TFontDocumento& x) { return x.Nome == nuovo; });
             ++n)
            nuovo = f.Nome + "_" + std::to_string(n);
        m_fontModulo.push_back({nuovo, m, &f});
        // Only renamed fonts are entered, so an empty map means that the model's default
        // appearances can stay as they are.
        nomi[f.Nome] = nuovo;
    }
    if (!m_conDA && m->DAStringa) m_conDA = m;
    m_needAppearances = m_needAppearances || m->NeedAppearances;
}

void TScrittoreDocumento::Risorse(const TModelloDiretto* m, const TPaginaModello& pm,
                                  const TContenutoPagina& c) {
    m_d.Dati += " /Resources <<";
    m_d.Scrivi(m, pm.Risorse);
    if (pm.HaFont || !c.Vuoto()) {
        m_d.Dati += " /Font <<";
        m_d.Scrivi(m, pm.Font);
        for (TFontPdf f : {TFontPdf::Helvetica, TFontPdf::Courier, TFontPdf::CourierBold}) {
            const char* nome = NomeRisorsaFontPdf(f);
            // If the model's page already has a font under this name, it stays: a second equal key
            // would make the dictionary ambiguous.
            if (!c.UsaFont(f) || pm.NomiFont.count(nome)) continue;
            int& n = m_font[static_cast<size_t>(f)];
            // Only the number is taken here, as the page's object is still open; Concludi writes
            // the font itself.
            if (!n) n = m_d.Nuovo();
            m_d.Dati += ' ';
            m_d.Dati += nome;
            m_d.Dati += ' ';
            m_d.Rif(n);
        }
        m_d.Dati += " >>";
    }
    m_d.Dati += " >>";
}

// Writes one page with its streams and annotations. The numbers are all taken first, since the
// page's object refers to what follows it, and each object is closed before the next is opened.
void TScrittoreDocumento::Pagina(const TPaginaDiretta& p) {
    const TModelloDiretto* m = p.Modello;
    // A page index outside the model throws std::out_of_range.
    const TPaginaModello& pm = m->Pagine.at(p.Pagina);
    const TContenutoPagina& c = p.Contenuto ? *p.Contenuto : m_nessuno;
    const int pagina = m_d.Nuovo();
    m_figli.push_back(pagina);
    const bool valori = !c.Vuoto();
    const int prima = valori ? m_d.Nuovo() : 0;
    const int dopo = valori ? m_d.Nuovo() : 0;
    m_annotazioni.clear();
    bool conCampi = false;
    for (const TAnnotazioneModello& a : pm.Annotazioni) {
        m_annotazioni.push_back(m_d.Nuovo());
        conCampi = conCampi || a.Campo;
    }
    // Where the model has no form, its fields are written as plain annotations under their
    // original name and are not listed.
    conCampi = conCampi && m->Modulo;
    if (conCampi) {
        if (!m_modulo) m_modulo = m_d.Nuovo();
        UnisciModulo(m);
    }

    m_d.Apri(pagina);
    m_d.Dati += "<< /Type /Page";
    m_d.Scrivi(m, pm.Chiavi);
    m_d.Dati += " /Parent ";
    m_d.Rif(m_albero);
    if (pm.HaRisorse || valori) Risorse(m, pm, c);
    // The page's drawing between a save and a restore, so that a state it
    // leaves behind cannot move the values.
    m_d.Dati += " /Contents [";
    if (valori) {
        m_d.Dati += ' ';
        m_d.Rif(prima);
    }
    // Only references: when a model's page is printed many times, its drawing is in the file once
    // and each page adds just its own values.
    m_d.Scrivi(m, pm.Contenuti);
    if (valori) {
        m_d.Dati += ' ';
        m_d.Rif(dopo);
    }
    m_d.Dati += " ]";
    if (pm.HaAnnotazioni) {
        m_d.Dati += " /Annots [";
        for (int a : m_annotazioni) {
            m_d.Dati += ' ';
            m_d.Rif(a);
        }
        m_d.Dati += " ]";
    }
    m_d.Dati += " >>";
    m_d.Chiudi();
    if (valori) {
        m_d.Flusso(prima, "q\n");
        // The line break in front separates "Q" from the last token of the model's drawing, and
        // the values' operators follow it.
        m_operatori.assign("\nQ\n");
        m_operatori.append(c.Operatori().constData(), static_cast<size_t>(c.Operatori().size()));
        m_d.Flusso(dopo, m_operatori);
    }
    Annotazioni(p, pagina, conCampi);
    // With no object open, the model's objects this page has referred to for the first time can be
    // written.
    m_d.Svuota();
}

void TScrittoreDocumento::Annotazioni(const TPaginaDiretta& p, int pagina, bool conCampi) {
    const TModelloDiretto* m = p.Modello;
    const TPaginaModello& pm = m->Pagine.at(p.Pagina);
    // The entry exists by now: Pagina has called UnisciModulo for this model whenever conCampi is
    // true.
    const std::map<std::string, std::string>* nomi = conCampi ? &m_rinominati[m] : nullptr;
    for (size_t i = 0; i < pm.Annotazioni.size(); ++i) {
        const TAnnotazioneModello& a = pm.Annotazioni[i];
        m_d.Apri(m_annotazioni[i]);
        m_d.Dati += "<<";
        if (a.HaP) {
            m_d.Dati += " /P ";
            m_d.Rif(pagina);
        }
        if (a.Campo && conCampi) {
            // Fields of equal name count as one field with one value, so each takes the page's
            // suffix: "Nome" with suffix "2" becomes "Nome__2". Keeping the names apart depends on
            // the caller giving different suffixes.
            m_d.Dati += " /T " + StringaTesto(a.T + "__" + p.Suffisso);
            if (a.HaDA) {
                // Rewritten only when a font of this model has changed name; otherwise the
                // original syntax goes out.
                if (a.DAStringa && !nomi->empty())
                    m_d.Dati += " /DA " + QPDFObjectHandle::newString(RinominaFontDA(a.DA, *nomi)).unparse();
                else
                    m_d.Scrivi(m, a.DAOriginale);
            }
            m_campi.push_back(m_annotazioni[i]);
        } else {
            if (a.HaT) m_d.Scrivi(m, a.TOriginale);
            if (a.HaDA) m_d.Scrivi(m, a.DAOriginale);
        }
        m_d.Scrivi(m, a.Resto);
        m_d.Dati += " >>";
        m_d.Chiudi();
    }
}

// Writes the form's object. It comes after the last page, when the list of fields and the merged
// fonts are complete.
void TScrittoreDocumento::FontModulo() {
    m_d.Apri(m_modulo);
    m_d.Dati += "<< /Fields [";
    for (int c : m_campi) {
        m_d.Dati += ' ';
        m_d.Rif(c);
    }
    m_d.Dati += " ]";
    if (!m_fontModulo.empty()) {
        m_d.Dati += " /DR << /Font <<";
        for (const TFontDocumento& f : m_fontModulo) {
            m_d.Dati += ' ' + Nome(f.Nome) + ' ';
            if (f.Font->Indice >= 0)
                m_d.Rif(m_d.Numero(f.Modello, f.Font->Indice));
            else
                m_d.Scrivi(f.Modello, f.Font->Valore);
        }
        m_d.Dati += " >> >>";
    }
    if (m_conDA) m_d.Dati += " /DA " + QPDFObjectHandle::newString(m_conDA->DA).unparse();
    // One model asking for it is enough, as the flag holds for the whole form.
    if (m_needAppearances) m_d.Dati += " /NeedAppearances true";
    m_d.Dati += " >>";
    m_d.Chiudi();
}

// Ends the document and returns the writer's own buffer, valid only as long as the writer lives.
// To be called once, after the last page.
std::string& TScrittoreDocumento::Concludi() {
    for (TFontPdf f : {TFontPdf::Helvetica, TFontPdf::Courier, TFontPdf::CourierBold}) {
        const int n = m_font[static_cast<size_t>(f)];
        if (!n) continue;
        m_d.Apri(n);
        m_d.Dati += "<< /Type /Font /Subtype /Type1 /BaseFont ";
        m_d.Dati += NomeBaseFontPdf(f);
        m_d.Dati += " /Encoding /WinAnsiEncoding >>";
        m_d.Chiudi();
    }
    if (m_modulo) FontModulo();
    m_d.Apri(m_albero);
    m_d.Dati += "<< /Type /Pages /Kids [";
    for (int f : m_figli) {
        m_d.Dati += ' ';
        m_d.Rif(f);
    }
    m_d.Dati += " ] /Count ";
    // The tree has a single level, so the number of its children is also the total of the pages.
    AggiungiNumero(m_d.Dati, m_figli.size());
    m_d.Dati += " >>";
    m_d.Chiudi();
    m_d.Apri(m_catalogo);
    m_d.Dati += "<< /Type /Catalog /Pages ";
    m_d.Rif(m_albero);
    if (m_modulo) {
        m_d.Dati += " /AcroForm ";
        m_d.Rif(m_modulo);
    }
    m_d.Dati += " >>";
    m_d.Chiudi();
    // The last objects must be out before the table, which lists the position of each one.
    m_d.Svuota();
    m_d.Concludi(m_catalogo);
    return m_d.Dati;
}

} // namespace

QByteArray ScriviDocumentoDiretto(const std::vector<TPaginaDiretta>& pagine) {
    // Only a hint for the first reservation: a poor guess costs memory or a reallocation and does
    // not change the bytes written.
    static size_t s_misura = 0; // of the last document: most are alike
    TScrittoreDocumento d(s_misura);
    // Must precede the pages, since the heading opens the file and its version depends on the
    // models of all of them.
    d.Intestazione(pagine);
    for (const TPaginaDiretta& p : pagine)
        d.Pagina(p);
    const std::string& dati = d.Concludi();
    s_misura = dati.size();
    // Copies the bytes, because the buffer goes away with the writer at the end of this function.
    return QByteArray(dati.data(), static_cast<qsizetype>(dati.size()));
}
