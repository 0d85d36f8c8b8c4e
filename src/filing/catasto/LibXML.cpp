/*
 * Loads XML replies and picks elements, text and attributes out of them by a path of names. It
 * works on two representations: Qt's DOM, built by XMLLoadDocument and XMLLoadData, and a flat
 * tree of indexed nodes built by XMLLeggiAlbero. All three loaders refuse oversized or too deeply
 * nested input by returning nullptr. The selection helpers exist once for each representation, and
 * the value and attribute helpers start from what they select. Elements of the flat tree are bare
 * pointers into it, so the tree must outlive them.
 */
#include "filing/catasto/LibXML.h"

#include "framework/LibEccezioni.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

std::unique_ptr<QDomDocument> Analizza(const QString& testo) {
    // The depth check comes before setContent because the limit is there to keep an overly nested
    // document from being built at all.
    if (testo.size() > XML_DIMENSIONE_MASSIMA || !ProfonditaXmlEntro(testo.toUtf8())) return nullptr;
    auto documento = std::make_unique<QDomDocument>();
    if (!documento->setContent(testo, false)) return nullptr;
    return documento;
}

// Walks depth first, consuming one path step per level: passo is the index of the step to match
// among the children of nodo, and once it equals the number of steps nodo itself is a result. The
// recursion is therefore as deep as the path, not as the document, and results come in document
// order. With soloPrimo the search unwinds as soon as one element is found.
void Seleziona(const QDomNode& nodo, const QStringList& passi, int passo, QList<QDomElement>& risultato,
               bool soloPrimo) {
    if (soloPrimo && !risultato.isEmpty()) return;
    if (passo == passi.size()) {
        risultato << nodo.toElement();
        return;
    }
    const QString& nome = passi.at(passo);
    for (QDomNode figlio = nodo.firstChild(); !figlio.isNull(); figlio = figlio.nextSibling()) {
        if (!figlio.isElement()) continue;
        if (nome == QLatin1String("*") || figlio.nodeName() == nome)
            Seleziona(figlio, passi, passo + 1, risultato, soloPrimo);
        if (soloPrimo && !risultato.isEmpty()) return;
    }
}

QList<QDomElement> Selezione(const QDomNode& nodo, const QString& path, bool soloPrimo) {
    QList<QDomElement> risultato;
    if (nodo.isNull()) return risultato;
    // Empty parts are dropped, so "/a//b" selects the same as "a/b". A path with no names selects
    // nothing, not the node itself. When the node is a QDomDocument the first name must be that of
    // the root element, since the root is its child.
    const QStringList passi = path.split(u'/', Qt::SkipEmptyParts);
    if (passi.isEmpty()) return risultato;
    Seleziona(nodo, passi, 0, risultato, soloPrimo);
    return risultato;
}

} // namespace

// Streams through the tokens and counts the open elements, building no tree. With a limit of 256
// the 256th level passes and the 257th returns false. A parse error ends the loop too and gives
// true.
bool ProfonditaXmlEntro(const QByteArray& dati, int massimo) {
    QXmlStreamReader x(dati);
    int profondita = 0;
    while (!x.atEnd()) {
        const QXmlStreamReader::TokenType t = x.readNext();
        if (t == QXmlStreamReader::StartElement && ++profondita > massimo) return false;
        if (t == QXmlStreamReader::EndElement) --profondita;
    }
    return true;
}

std::unique_ptr<QDomDocument> XMLLoadDocument(const QString& nomeFile) {
    try {
        QFile f(nomeFile);
        // The size is tested before readAll, so an oversized file never reaches memory. This
        // refusal and the ones below return nullptr without a report; only an exception is
        // reported.
        if (!f.open(QIODevice::ReadOnly) || f.size() > XML_DIMENSIONE_MASSIMA) return nullptr;
        auto documento = std::make_unique<QDomDocument>();
        // The bytes as they are: the declaration names their encoding.
        const QByteArray dati = f.readAll();
        if (!ProfonditaXmlEntro(dati) || !documento->setContent(dati, false)) return nullptr;
        return documento;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("XMLLoadDocument"), QStringLiteral("Nome file: ") + nomeFile);
        return nullptr;
    }
}

std::unique_ptr<QDomDocument> XMLLoadData(const QString& testo) {
    try {
        return Analizza(testo);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("XMLLoadData"));
        return nullptr;
    }
}

QDomElement XMLSelectNode(const QDomNode& nodo, const QString& path) {
    const QList<QDomElement> l = Selezione(nodo, path, true);
    return l.isEmpty() ? QDomElement() : l.first();
}

QList<QDomElement> XMLSelectNodes(const QDomNode& nodo, const QString& path) {
    return Selezione(nodo, path, false);
}

QString XMLGetNodeValue(const QDomNode& nodo, const QString& path, const QString& predefinito) {
    const QDomElement e = XMLSelectNode(nodo, path);
    // The default is for an element that exists but has no usable text; a path that selects
    // nothing gives an empty string whatever the default.
    if (e.isNull()) return QString();
    const QDomNode primo = e.firstChild();
    if (primo.isNull()) return predefinito;
    // A leading CDATA section is the whole value and what follows it is ignored: CDATA "x" then
    // text "y" gives "x". In the opposite order the loop below joins them as "yx".
    if (primo.isCDATASection()) return primo.toCDATASection().data();
    // Text content only: the text nodes joined (a comment or an element inside
    // makes it no plain value).
    QString testo;
    for (QDomNode n = primo; !n.isNull(); n = n.nextSibling()) {
        if (n.isText()) // CDATA sections are text nodes too
            testo += n.toCharacterData().data();
        else
            return predefinito;
    }
    return testo;
}

QString XMLGetNodeAttributeValue(const QDomNode& nodo, const QString& attributo, const QString& predefinito) {
    Q_UNUSED(predefinito);
    const QDomElement e = nodo.toElement();
    if (e.isNull() || !e.hasAttribute(attributo)) return QString();
    return e.attribute(attributo);
}

QString XMLGetNodeAttributeValue2(const QDomNode& nodo, const QString& path, const QString& attributo,
                                  const QString& predefinito) {
    return XMLGetNodeAttributeValue(XMLSelectNode(nodo, path), attributo, predefinito);
}

// Only element children count: a root holding just text gives false, as does a null document.
bool XMLRadiceConFigli(const QDomDocument* documento) {
    return documento && !documento->documentElement().isNull() &&
           !documento->documentElement().firstChildElement().isNull();
}

namespace {

// The flat tree's counterpart of Seleziona: children are reached through PrimoFiglio and then
// along Fratello, until the index is -1. The results point into albero.Nodi.
void SelezionaNodi(const TElementoXml& nodo, const QList<QStringView>& passi, int passo,
                   std::vector<TElementoXml>& risultato, bool soloPrimo) {
    if (passo == passi.size()) {
        risultato.push_back(nodo);
        return;
    }
    const TAlberoXml& albero = *nodo.Albero;
    const QStringView nome = passi.at(passo);
    const bool tutti = nome == u"*";
    for (int32_t f = nodo.Nodo->PrimoFiglio; f >= 0; f = albero.Nodi[size_t(f)].Fratello) {
        const TNodoXml* figlio = &albero.Nodi[size_t(f)];
        if (tutti || albero.Nomi.at(qsizetype(figlio->Nome)) == nome)
            SelezionaNodi({&albero, figlio}, passi, passo + 1, risultato, soloPrimo);
        if (soloPrimo && !risultato.empty()) return;
    }
}

std::vector<TElementoXml> SelezioneNodi(const TElementoXml& nodo, const QString& path, bool soloPrimo) {
    std::vector<TElementoXml> risultato;
    if (nodo.isNull()) return risultato;
    // The steps are views into path, which stays alive for the whole call. The tree has no
    // document node, so from XMLRadice the first name is that of a child of the root, not of the
    // root.
    const QList<QStringView> passi = QStringView(path).split(u'/', Qt::SkipEmptyParts);
    if (passi.isEmpty()) return risultato;
    SelezionaNodi(nodo, passi, 0, risultato, soloPrimo);
    return risultato;
}

// The index of the name in the tree's list, added when new. A reply uses a
// few dozen names; the last one found answers most lookups.
class TNomiXml {
public:
    explicit TNomiXml(QStringList& nomi) : m_nomi(nomi) {}
    // Names are only appended, so an index already stored in a node or an attribute stays valid.
    uint32_t Indice(QStringView nome) {
        // The size test also covers the first call, when the list is empty and m_ultimo is 0.
        if (m_ultimo < m_nomi.size() && m_nomi.at(m_ultimo) == nome) return uint32_t(m_ultimo);
        for (qsizetype i = 0; i < m_nomi.size(); ++i)
            if (m_nomi.at(i) == nome) {
                m_ultimo = i;
                return uint32_t(i);
            }
        m_nomi << nome.toString();
        m_ultimo = m_nomi.size() - 1;
        return uint32_t(m_ultimo);
    }

private:
    QStringList& m_nomi;
    qsizetype m_ultimo = 0;
};

} // namespace

// Builds the tree in one pass. The stack aperti holds the indexes of the open elements and
// ultimoFiglio, always of the same height, the last child seen of each. For a root with two empty
// children the nodes are 0, 1 and 2: the root's PrimoFiglio becomes 1 and node 1's Fratello
// becomes 2.
std::unique_ptr<TAlberoXml> XMLLeggiAlbero(const QString& testo) {
    try {
        if (testo.size() > XML_DIMENSIONE_MASSIMA) return nullptr;
        auto albero = std::make_unique<TAlberoXml>();
        TAlberoXml& a = *albero;
        // The document's text bounds what the buffers can need.
        a.Testi.reserve(testo.size() / 2);
        TNomiXml nomi(a.Nomi);
        std::vector<int32_t> aperti, ultimoFiglio;
        // Fed in pieces: handed a whole reply of megabytes at once, the
        // stream reader's time grows faster than the reply.
        QXmlStreamReader x;
        // As UTF-8 without its declaration: the text is Unicode already,
        // whatever encoding the declaration names.
        QStringView corpo(testo);
        if (corpo.startsWith(u"<?xml")) {
            const qsizetype fineDichiarazione = corpo.indexOf(u"?>");
            if (fineDichiarazione > 0) corpo = corpo.mid(fineDichiarazione + 2);
        }
        const QByteArray dati = corpo.toUtf8();
        qsizetype letti = 0;
        // Appends to the shared buffer while keeping each value in one contiguous range. If a
        // holds "x", then a child holding "y", then "z", the buffer is "xy" when "z" arrives: the
        // range of a ends at 1, not 2, so "x" is copied to 2 and "z" follows at 3. The range
        // becomes start 2, length 2; the first "x" stays in the buffer unreferenced.
        const auto appendi = [&a](QStringView t, uint32_t& inizio, uint32_t& lunghezza) {
            if (lunghezza == 0) {
                inizio = uint32_t(a.Testi.size());
            } else if (inizio + lunghezza != uint32_t(a.Testi.size())) {
                // Text resumed after a child: move the node's text to the end.
                const QString prima = a.Testi.mid(inizio, lunghezza);
                inizio = uint32_t(a.Testi.size());
                a.Testi += prima;
            }
            a.Testi += t;
            lunghezza += uint32_t(t.size());
        };
        for (bool fine = false; !fine;) {
            switch (x.readNext()) {
            case QXmlStreamReader::Invalid: {
                // Running out of input is the one error the reader recovers from, and it is also
                // how the first piece gets requested. Any other error, or no bytes left to give,
                // means the document is refused. A text of 150000 bytes goes in as 65536, 65536
                // and 18928.
                if (x.error() != QXmlStreamReader::PrematureEndOfDocumentError || letti >= dati.size())
                    return nullptr;
                constexpr qsizetype kPezzo = 64 * 1024;
                const qsizetype n = std::min(kPezzo, dati.size() - letti);
                x.addData(dati.mid(letti, n));
                letti += n;
                break;
            }
            case QXmlStreamReader::EndDocument:
                fine = true;
                break;
            case QXmlStreamReader::StartElement: {
                // Nodes exist but none is open: this would be a second root.
                if (aperti.empty() && !a.Nodi.empty()) return nullptr;
                // Same limit as ProfonditaXmlEntro, applied while reading, so no separate pass is
                // needed.
                if (int(aperti.size()) >= XML_PROFONDITA_MASSIMA) return nullptr;
                const auto indice = int32_t(a.Nodi.size());
                TNodoXml n;
                // Element names are stored without their namespace prefix, attribute names below
                // with it.
                n.Nome = nomi.Indice(x.name());
                const QXmlStreamAttributes attributi = x.attributes();
                n.PrimoAttributo = uint32_t(a.Attributi.size());
                n.Attributi = uint32_t(attributi.size());
                // The attributes of one element are stored consecutively, which is why the node
                // needs only the first index and the count.
                for (const QXmlStreamAttribute& at : attributi) {
                    TAlberoXml::TAttributo v{nomi.Indice(at.qualifiedName()), 0, 0};
                    appendi(at.value(), v.Valore, v.Lunghezza);
                    a.Attributi.push_back(v);
                }
                a.Nodi.push_back(n);
                if (!aperti.empty()) {
                    // Taken only after the push_back above, which may move the array and would
                    // leave an earlier reference dangling.
                    TNodoXml& padre = a.Nodi[size_t(aperti.back())];
                    if (ultimoFiglio.back() < 0)
                        padre.PrimoFiglio = indice;
                    else
                        a.Nodi[size_t(ultimoFiglio.back())].Fratello = indice;
                    ultimoFiglio.back() = indice;
                    padre.HaFigli = true;
                    padre.NonSoloTesto = true;
                }
                aperti.push_back(indice);
                ultimoFiglio.push_back(-1);
                break;
            }
            case QXmlStreamReader::EndElement:
                if (!aperti.empty()) {
                    aperti.pop_back();
                    ultimoFiglio.pop_back();
                }
                break;
            // Text outside the root is dropped. Blank text does not set HaFigli, so an element
            // holding only spaces reads as empty and gets the default value, while a CDATA section
            // of blanks is kept.
            case QXmlStreamReader::Characters: {
                if (aperti.empty()) break;
                // Text of blanks only between elements is layout, not content.
                if (x.isWhitespace() && !x.isCDATA()) break;
                TNodoXml& n = a.Nodi[size_t(aperti.back())];
                // Must run before HaFigli is set, since that flag tells whether this section is
                // the first child. Its text is stored on its own as well as in Testo, so that the
                // value can stop at the section's end.
                if (!n.HaFigli && x.isCDATA()) {
                    n.PrimoFiglioCDATA = true;
                    appendi(x.text(), n.PrimoCDATA, n.LunghezzaPrimoCDATA);
                }
                n.HaFigli = true;
                appendi(x.text(), n.Testo, n.LunghezzaTesto);
                break;
            }
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
            case QXmlStreamReader::EntityReference:
                // These carry no text but count as children, so an element with a comment beside
                // its text yields the default, as in the DOM version.
                if (!aperti.empty()) {
                    TNodoXml& n = a.Nodi[size_t(aperti.back())];
                    n.HaFigli = true;
                    n.NonSoloTesto = true;
                }
                break;
            default:
                break;
            }
        }
        if (x.hasError() || a.Nodi.empty()) return nullptr;
        return albero;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("XMLLeggiAlbero"));
        return nullptr;
    }
}

TElementoXml XMLRadice(const TAlberoXml* albero) {
    return albero && albero->Radice() ? TElementoXml{albero, albero->Radice()} : TElementoXml{};
}

TElementoXml XMLSelectNode(const TElementoXml& nodo, const QString& path) {
    const std::vector<TElementoXml> l = SelezioneNodi(nodo, path, true);
    return l.empty() ? TElementoXml{} : l.front();
}

std::vector<TElementoXml> XMLSelectNodes(const TElementoXml& nodo, const QString& path) {
    return SelezioneNodi(nodo, path, false);
}

QString XMLGetNodeValue(const TElementoXml& nodo, const QString& path, const QString& predefinito) {
    const TElementoXml e = XMLSelectNode(nodo, path);
    if (e.isNull()) return QString();
    const TNodoXml& n = *e.Nodo;
    if (!n.HaFigli) return predefinito;
    // Tested before NonSoloTesto: a leading CDATA section gives the value even when an element
    // follows it.
    if (n.PrimoFiglioCDATA) return e.Albero->Testo(n.PrimoCDATA, n.LunghezzaPrimoCDATA).toString();
    return n.NonSoloTesto ? predefinito : e.Albero->Testo(n.Testo, n.LunghezzaTesto).toString();
}

QString XMLGetNodeAttributeValue(const TElementoXml& nodo, const QString& attributo) {
    if (nodo.isNull()) return QString();
    const TAlberoXml& a = *nodo.Albero;
    // Scans only this element's slice of the shared attribute array. The result is a copy, so it
    // stays usable after the tree is gone.
    for (uint32_t i = 0; i < nodo.Nodo->Attributi; ++i) {
        const TAlberoXml::TAttributo& v = a.Attributi[nodo.Nodo->PrimoAttributo + i];
        if (a.Nomi.at(qsizetype(v.Nome)) == attributo) return a.Testo(v.Valore, v.Lunghezza).toString();
    }
    return QString();
}

QString XMLGetNodeAttributeValue2(const TElementoXml& nodo, const QString& path, const QString& attributo) {
    return XMLGetNodeAttributeValue(XMLSelectNode(nodo, path), attributo);
}
