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
    std::vector<std::pair<size_t, int>> Rif; // offset, object of the model
};

struct TAnnotazioneModello {
    TTesto Resto;       // every key but /P and, for a field, /T and /DA
    bool Campo = false; // a field: named after its page and listed in the form
    bool HaP = false;
    bool HaT = false;
    TTesto TOriginale;
    std::string T; // the field's name, UTF-8
    bool HaDA = false;
    TTesto DAOriginale;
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
    std::string Firma;
};

} // namespace

struct TModelloDiretto {
    std::string Versione;
    std::vector<TTesto> Oggetti; // what follows "n 0 obj"
    std::vector<TPaginaModello> Pagine;
    bool Modulo = false; // has a form dictionary
    bool DAStringa = false;
    std::string DA;
    bool NeedAppearances = false;
    std::vector<TFontModulo> FontModulo;
};

namespace {

struct TNonDiretto : std::runtime_error {
    TNonDiretto() : std::runtime_error("modello non scrivibile direttamente") {}
};

std::string Nome(const std::string& nome) {
    return QPDFObjectHandle::newName(nome).unparse();
}

// Puts the model's objects in PDF syntax, each indirect object once.
class TSerializzatore {
public:
    explicit TSerializzatore(TModelloDiretto& m) : m_m(m) {}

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
        m_indici.emplace(og, i);
        m_m.Oggetti.emplace_back();
        TTesto t;
        if (o.isStream()) {
            QPDFObjectHandle d = o.getDict();
            t.Testo += "<<";
            for (const std::string& k : d.getKeys()) {
                if (k == "/Length") continue;
                Chiave(k, d.getKey(k), t);
            }
            const std::shared_ptr<Buffer> grezzi = o.getRawStreamData();
            t.Testo += " /Length " + std::to_string(grezzi->getSize()) + " >>\nstream\n";
            t.Testo.append(reinterpret_cast<const char*>(grezzi->getBuffer()), grezzi->getSize());
            t.Testo += "\nendstream";
        } else {
            Valore(o, t, true);
        }
        m_m.Oggetti[static_cast<size_t>(i)] = std::move(t);
        return i;
    }

    void Valore(QPDFObjectHandle o, TTesto& t, bool inLinea = false, int livello = 0) {
        if (livello > 64) throw TNonDiretto();
        if (!inLinea && o.isIndirect()) {
            if (o.isNull()) {
                t.Testo += "null";
                return;
            }
            const int i = Oggetto(o);
            t.Rif.emplace_back(t.Testo.size(), i);
            return;
        }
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
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, n);
    s.append(b, r.ptr);
}

// A document in the making: its bytes, where each object starts, and the
// models' objects it refers to, each numbered once and written once.
class TDocumento {
public:
    std::string Dati;

    int Nuovo() {
        m_posizioni.push_back(0);
        return static_cast<int>(m_posizioni.size() - 1);
    }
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
    int Numero(const TModelloDiretto* m, int i) {
        std::vector<int>& numeri = m_numeri[m];
        if (numeri.empty()) numeri.assign(m->Oggetti.size(), 0);
        int& n = numeri[static_cast<size_t>(i)];
        if (n == 0) {
            n = Nuovo();
            m_daScrivere.emplace_back(m, i);
        }
        return n;
    }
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
        while (!m_daScrivere.empty()) {
            const auto [m, i] = m_daScrivere.back();
            m_daScrivere.pop_back();
            Apri(m_numeri[m][static_cast<size_t>(i)]);
            Scrivi(m, m->Oggetti[static_cast<size_t>(i)]);
            Chiudi();
        }
    }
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
        const size_t xref = Dati.size();
        const size_t n = m_posizioni.size();
        Dati += "xref\n0 ";
        AggiungiNumero(Dati, n);
        Dati += "\n0000000000 65535 f \n";
        char riga[24];
        for (size_t i = 1; i < n; ++i) {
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
        Dati += esadecimale.toStdString();
        Dati += ">] >>\nstartxref\n";
        AggiungiNumero(Dati, xref);
        Dati += "\n%%EOF\n";
    }

private:
    std::vector<size_t> m_posizioni{0};
    std::map<const TModelloDiretto*, std::vector<int>> m_numeri;
    std::vector<std::pair<const TModelloDiretto*, int>> m_daScrivere;
};

// A field's name: plain ASCII written as it is, anything else as the PDF
// library writes a text string.
std::string StringaTesto(const std::string& s) {
    bool semplice = true;
    for (char c : s)
        semplice = semplice && c >= 0x20 && c < 0x7f && c != '(' && c != ')' && c != '\\';
    if (semplice) return '(' + s + ')';
    return QPDFObjectHandle::newUnicodeString(s).unparse();
}

bool VersionePiuAlta(const std::string& a, const std::string& b) {
    const auto parti = [](const std::string& v) {
        int maggiore = 0, minore = 0;
        std::sscanf(v.c_str(), "%d.%d", &maggiore, &minore);
        return std::pair{maggiore, minore};
    };
    return parti(a) > parti(b);
}

} // namespace

std::string RinominaFontDA(const std::string& da, const std::map<std::string, std::string>& nomi) {
    std::string r;
    size_t i = 0;
    while (i < da.size()) {
        const size_t fine = std::min(da.find_first_of(" \t\r\n", i), da.size());
        const std::string parola = da.substr(i, fine - i);
        const auto n = nomi.find(parola);
        r += n == nomi.end() ? parola : n->second;
        if (fine < da.size()) r += da[fine];
        i = fine + 1;
    }
    return r;
}

std::shared_ptr<const TModelloDiretto> PreparaModelloDiretto(QPDF& pdf) {
    try {
        auto m = std::make_shared<TModelloDiretto>();
        TSerializzatore s(*m);
        m->Versione = pdf.getPDFVersion();
        for (QPDFPageObjectHelper& helper : QPDFPageDocumentHelper(pdf).getAllPages()) {
            QPDFObjectHandle p = helper.getObjectHandle();
            TPaginaModello pm;
            for (const std::string& k : p.getKeys())
                if (k != "/Type" && k != "/Parent" && k != "/Annots" && k != "/Contents" && k != "/Resources")
                    s.Chiave(k, p.getKey(k), pm.Chiavi);
            QPDFObjectHandle contenuti = p.getKey("/Contents");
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
                        if (k == "/P") {
                            am.HaP = true;
                        } else if (am.Campo && k == "/T") {
                            am.HaT = true;
                            s.Chiave(k, v, am.TOriginale);
                            if (v.isString()) am.T = v.getUTF8Value();
                        } else if (am.Campo && k == "/DA") {
                            am.HaDA = true;
                            s.Chiave(k, v, am.DAOriginale);
                            am.DAStringa = v.isString();
                            if (am.DAStringa) am.DA = v.getStringValue();
                        } else {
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
                    if (v.isIndirect() && !v.isNull())
                        f.Indice = s.Oggetto(v);
                    else
                        s.Valore(v, f.Valore);
                    if (v.isDictionary() && !v.hasKey("/FontDescriptor")) {
                        f.Semplice = true;
                        for (const char* c : {"/BaseFont", "/Subtype", "/Encoding"}) {
                            QPDFObjectHandle x = v.getKey(c);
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

QByteArray ScriviDocumentoDiretto(const std::vector<TPaginaDiretta>& pagine) {
    static size_t s_misura = 0; // of the last document: most are alike
    TDocumento d;
    d.Dati.reserve(s_misura + s_misura / 4 + 4096);
    const int catalogo = d.Nuovo();
    const int albero = d.Nuovo();
    std::string versione = "1.3";
    for (const TPaginaDiretta& p : pagine)
        if (VersionePiuAlta(p.Modello->Versione, versione)) versione = p.Modello->Versione;
    d.Dati += "%PDF-" + versione + "\n%\xbf\xf7\xa2\xfe\n";

    std::array<int, 3> font{0, 0, 0};
    std::vector<int> figli;
    figli.reserve(pagine.size());
    // The form: its fields in page order, the fonts of its models' default
    // resources (a name another font already has is renamed, and the
    // default appearances of that model's fields follow).
    int modulo = 0;
    std::vector<int> campi;
    struct TFontDocumento {
        std::string Nome;
        const TModelloDiretto* Modello;
        const TFontModulo* Font;
    };
    std::vector<TFontDocumento> fontModulo;
    std::map<const TModelloDiretto*, std::map<std::string, std::string>> rinominati;
    const TModelloDiretto* conDA = nullptr;
    bool needAppearances = false;
    const auto unisciModulo = [&](const TModelloDiretto* m) {
        if (rinominati.count(m)) return;
        std::map<std::string, std::string>& nomi = rinominati[m];
        for (const TFontModulo& f : m->FontModulo) {
            const auto presente = std::find_if(fontModulo.begin(), fontModulo.end(),
                                               [&](const TFontDocumento& x) { return x.Nome == f.Nome; });
            if (presente == fontModulo.end()) {
                fontModulo.push_back({f.Nome, m, &f});
                continue;
            }
            const bool stesso =
                (f.Indice >= 0 && presente->Modello == m && presente->Font->Indice == f.Indice) ||
                (f.Semplice && presente->Font->Semplice && f.Firma == presente->Font->Firma);
            if (stesso) continue;
            std::string nuovo;
            for (int n = 1;
                 nuovo.empty() || std::any_of(fontModulo.begin(), fontModulo.end(),
                                              [&](const TFontDocumento& x) { return x.Nome == nuovo; });
                 ++n)
                nuovo = f.Nome + "_" + std::to_string(n);
            fontModulo.push_back({nuovo, m, &f});
            nomi[f.Nome] = nuovo;
        }
        if (!conDA && m->DAStringa) conDA = m;
        needAppearances = needAppearances || m->NeedAppearances;
    };

    const TContenutoPagina nessuno(0, 0);
    std::vector<int> annotazioni;
    std::string operatori;
    for (const TPaginaDiretta& p : pagine) {
        const TModelloDiretto* m = p.Modello;
        const TPaginaModello& pm = m->Pagine.at(p.Pagina);
        const TContenutoPagina& c = p.Contenuto ? *p.Contenuto : nessuno;
        const int pagina = d.Nuovo();
        figli.push_back(pagina);
        const bool valori = !c.Vuoto();
        const int prima = valori ? d.Nuovo() : 0;
        const int dopo = valori ? d.Nuovo() : 0;
        annotazioni.clear();
        bool conCampi = false;
        for (const TAnnotazioneModello& a : pm.Annotazioni) {
            annotazioni.push_back(d.Nuovo());
            conCampi = conCampi || a.Campo;
        }
        conCampi = conCampi && m->Modulo;
        const std::map<std::string, std::string>* nomi = nullptr;
        if (conCampi) {
            if (!modulo) modulo = d.Nuovo();
            unisciModulo(m);
            nomi = &rinominati[m];
        }

        d.Apri(pagina);
        d.Dati += "<< /Type /Page";
        d.Scrivi(m, pm.Chiavi);
        d.Dati += " /Parent ";
        d.Rif(albero);
        if (pm.HaRisorse || valori) {
            d.Dati += " /Resources <<";
            d.Scrivi(m, pm.Risorse);
            if (pm.HaFont || valori) {
                d.Dati += " /Font <<";
                d.Scrivi(m, pm.Font);
                for (TFontPdf f : {TFontPdf::Helvetica, TFontPdf::Courier, TFontPdf::CourierBold}) {
                    const char* nome = NomeRisorsaFontPdf(f);
                    if (!c.UsaFont(f) || pm.NomiFont.count(nome)) continue;
                    int& n = font[static_cast<size_t>(f)];
                    if (!n) n = d.Nuovo();
                    d.Dati += ' ';
                    d.Dati += nome;
                    d.Dati += ' ';
                    d.Rif(n);
                }
                d.Dati += " >>";
            }
            d.Dati += " >>";
        }
        // The page's drawing between a save and a restore, so that a state it
        // leaves behind cannot move the values.
        d.Dati += " /Contents [";
        if (valori) {
            d.Dati += ' ';
            d.Rif(prima);
        }
        d.Scrivi(m, pm.Contenuti);
        if (valori) {
            d.Dati += ' ';
            d.Rif(dopo);
        }
        d.Dati += " ]";
        if (pm.HaAnnotazioni) {
            d.Dati += " /Annots [";
            for (int a : annotazioni) {
                d.Dati += ' ';
                d.Rif(a);
            }
            d.Dati += " ]";
        }
        d.Dati += " >>";
        d.Chiudi();
        if (valori) {
            d.Flusso(prima, "q\n");
            operatori.assign("\nQ\n");
            operatori.append(c.Operatori().constData(), static_cast<size_t>(c.Operatori().size()));
            d.Flusso(dopo, operatori);
        }
        for (size_t i = 0; i < pm.Annotazioni.size(); ++i) {
            const TAnnotazioneModello& a = pm.Annotazioni[i];
            d.Apri(annotazioni[i]);
            d.Dati += "<<";
            if (a.HaP) {
                d.Dati += " /P ";
                d.Rif(pagina);
            }
            if (a.Campo && conCampi) {
                d.Dati += " /T " + StringaTesto(a.T + "__" + p.Suffisso);
                if (a.HaDA) {
                    if (a.DAStringa && !nomi->empty())
                        d.Dati +=
                            " /DA " + QPDFObjectHandle::newString(RinominaFontDA(a.DA, *nomi)).unparse();
                    else
                        d.Scrivi(m, a.DAOriginale);
                }
                campi.push_back(annotazioni[i]);
            } else {
                if (a.HaT) d.Scrivi(m, a.TOriginale);
                if (a.HaDA) d.Scrivi(m, a.DAOriginale);
            }
            d.Scrivi(m, a.Resto);
            d.Dati += " >>";
            d.Chiudi();
        }
        d.Svuota();
    }

    for (TFontPdf f : {TFontPdf::Helvetica, TFontPdf::Courier, TFontPdf::CourierBold}) {
        const int n = font[static_cast<size_t>(f)];
        if (!n) continue;
        d.Apri(n);
        d.Dati += "<< /Type /Font /Subtype /Type1 /BaseFont ";
        d.Dati += NomeBaseFontPdf(f);
        d.Dati += " /Encoding /WinAnsiEncoding >>";
        d.Chiudi();
    }
    if (modulo) {
        d.Apri(modulo);
        d.Dati += "<< /Fields [";
        for (int c : campi) {
            d.Dati += ' ';
            d.Rif(c);
        }
        d.Dati += " ]";
        if (!fontModulo.empty()) {
            d.Dati += " /DR << /Font <<";
            for (const TFontDocumento& f : fontModulo) {
                d.Dati += ' ' + Nome(f.Nome) + ' ';
                if (f.Font->Indice >= 0)
                    d.Rif(d.Numero(f.Modello, f.Font->Indice));
                else
                    d.Scrivi(f.Modello, f.Font->Valore);
            }
            d.Dati += " >> >>";
        }
        if (conDA) d.Dati += " /DA " + QPDFObjectHandle::newString(conDA->DA).unparse();
        if (needAppearances) d.Dati += " /NeedAppearances true";
        d.Dati += " >>";
        d.Chiudi();
    }
    d.Apri(albero);
    d.Dati += "<< /Type /Pages /Kids [";
    for (int f : figli) {
        d.Dati += ' ';
        d.Rif(f);
    }
    d.Dati += " ] /Count ";
    AggiungiNumero(d.Dati, figli.size());
    d.Dati += " >>";
    d.Chiudi();
    d.Apri(catalogo);
    d.Dati += "<< /Type /Catalog /Pages ";
    d.Rif(albero);
    if (modulo) {
        d.Dati += " /AcroForm ";
        d.Rif(modulo);
    }
    d.Dati += " >>";
    d.Chiudi();
    d.Svuota();
    d.Concludi(catalogo);
    s_misura = d.Dati.size();
    return QByteArray(d.Dati.data(), static_cast<qsizetype>(d.Dati.size()));
}
