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

#include <memory>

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
