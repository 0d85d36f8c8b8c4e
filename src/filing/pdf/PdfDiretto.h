#pragma once
// A return's document written straight as PDF bytes. Its pages differ from
// their models only in the values drawn on them, so everything a model page
// brings (page keys, drawing, fonts, widgets) is put in PDF syntax once, when
// the model is read for a print run; a document is then those bytes with its
// own object numbers, the few operators of its values, the widgets' names of
// its pages and its cross-reference table. No object of the PDF library is
// made per document: a print run of thousands of returns made and wrote tens
// of thousands of them for each.
//
// A model this writer cannot reproduce exactly (a page that points at
// another page, a form whose fields share parents, an unreadable object) has
// no prepared form, and a document that uses it is made through the PDF
// library as before.

#include <QByteArray>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QPDF;
class TContenutoPagina;
struct TModelloDiretto;

// The model in PDF syntax; null when a page of it cannot be written this way.
// The model must already be prepared for printing (inherited attributes on
// its pages, streams compressed).
std::shared_ptr<const TModelloDiretto> PreparaModelloDiretto(QPDF& modello);

// One page of a document: page `pagina` (from 0) of the model, the values
// drawn on it and the suffix its fields' names take ("__" + suffix).
struct TPaginaDiretta {
    const TModelloDiretto* Modello = nullptr;
    size_t Pagina = 0;
    const TContenutoPagina* Contenuto = nullptr;
    std::string Suffisso;
};

// The pages of a model, in order.
size_t PagineModelloDiretto(const TModelloDiretto& modello);

// The whole document of the pages, as the bytes of its file.
QByteArray ScriviDocumentoDiretto(const std::vector<TPaginaDiretta>& pagine);

// The font names of a default appearance replaced as the table says.
std::string RinominaFontDA(const std::string& da, const std::map<std::string, std::string>& nomi);
