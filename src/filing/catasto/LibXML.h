#pragma once
// XML helpers of the property search and of its web-service client. A path is
// a list of element names separated by "/" ("*" stands for any element),
// taken from the given node's children; the first match is the first in
// document order. Replies come from outside: texts above a fixed size are
// refused, and no external entity is ever read.

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The largest reply the helpers load (bytes of the file or characters of the text).
inline constexpr qsizetype XML_DIMENSIONE_MASSIMA = 32 * 1024 * 1024;
// Deeper nesting than any reply of the services has: a document nested deeper
// is refused before it is built, since building and walking it costs stack.
inline constexpr int XML_PROFONDITA_MASSIMA = 256;
// False when the document nests elements deeper than massimo; a malformed
// document is left to the parser, which reports it.
bool ProfonditaXmlEntro(const QByteArray& dati, int massimo = XML_PROFONDITA_MASSIMA);

// The document of the file or of the text; nullptr (reported under the
// routine's name) when it cannot be read or is not well formed.
std::unique_ptr<QDomDocument> XMLLoadDocument(const QString& nomeFile);
std::unique_ptr<QDomDocument> XMLLoadData(const QString& testo);

// The first element the path selects from the node; a null element when none
// (also when the node is null).
QDomElement XMLSelectNode(const QDomNode& nodo, const QString& path);
// Every element the path selects, in document order (empty for a null node).
QList<QDomElement> XMLSelectNodes(const QDomNode& nodo, const QString& path);
// The text of the element the path selects when its content is text, or the
// text of its first CDATA section; the default when it has none; empty when
// no element is selected.
QString XMLGetNodeValue(const QDomNode& nodo, const QString& path, const QString& predefinito = QString());
// The node's attribute; empty when the node lacks it.
QString XMLGetNodeAttributeValue(const QDomNode& nodo, const QString& attributo,
                                 const QString& predefinito = QString());
// The attribute of the element the path selects.
QString XMLGetNodeAttributeValue2(const QDomNode& nodo, const QString& path, const QString& attributo,
                                  const QString& predefinito = QString());
// The root element has at least one child element.
bool XMLRadiceConFigli(const QDomDocument* documento);

// A document read in one pass into plain nodes, for replies that hold tens of
// thousands of units: building a full DOM of them cost time out of proportion
// to their size, most of it in the allocator. Here every text of the document
// lives in one buffer and the nodes in one array, linked by index.
struct TNodoXml {
    uint32_t Nome = 0; // index into TAlberoXml::Nomi
    uint32_t PrimoAttributo = 0, Attributi = 0;
    int32_t PrimoFiglio = -1, Fratello = -1; // element children, by index
    // The content as a value: the text children joined (CDATA included); the
    // first CDATA section's text; whether the node has any child, whether the
    // first child is a CDATA section, and whether any child is neither text
    // nor CDATA (an element, a comment, an instruction).
    uint32_t Testo = 0, LunghezzaTesto = 0;
    uint32_t PrimoCDATA = 0, LunghezzaPrimoCDATA = 0;
    bool HaFigli = false;
    bool PrimoFiglioCDATA = false;
    bool NonSoloTesto = false;
};

struct TAlberoXml {
    struct TAttributo {
        uint32_t Nome, Valore, Lunghezza;
    };
    QStringList Nomi;           // element and attribute names, each once
    QString Testi;              // every text and attribute value
    std::vector<TNodoXml> Nodi; // Nodi[0] is the root element
    std::vector<TAttributo> Attributi;

    const TNodoXml* Radice() const { return Nodi.empty() ? nullptr : &Nodi.front(); }
    QStringView Testo(uint32_t inizio, uint32_t lunghezza) const {
        return QStringView(Testi).mid(inizio, lunghezza);
    }
};

// A node of a tree, as the helpers below take and give it.
struct TElementoXml {
    const TAlberoXml* Albero = nullptr;
    const TNodoXml* Nodo = nullptr;
    bool isNull() const { return !Nodo; }
};

// The tree of the text; nullptr when it is too large, too deep or not well formed.
std::unique_ptr<TAlberoXml> XMLLeggiAlbero(const QString& testo);
TElementoXml XMLRadice(const TAlberoXml* albero);
// The same rules as the helpers of QDomNode above.
TElementoXml XMLSelectNode(const TElementoXml& nodo, const QString& path);
std::vector<TElementoXml> XMLSelectNodes(const TElementoXml& nodo, const QString& path);
QString XMLGetNodeValue(const TElementoXml& nodo, const QString& path,
                        const QString& predefinito = QString());
QString XMLGetNodeAttributeValue(const TElementoXml& nodo, const QString& attributo);
QString XMLGetNodeAttributeValue2(const TElementoXml& nodo, const QString& path, const QString& attributo);
