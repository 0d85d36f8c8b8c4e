#include "filing/catasto/LibXML.h"

#include "framework/LibEccezioni.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

std::unique_ptr<QDomDocument> Analizza(const QString& testo) {
    if (testo.size() > XML_DIMENSIONE_MASSIMA || !ProfonditaXmlEntro(testo.toUtf8())) return nullptr;
    auto documento = std::make_unique<QDomDocument>();
    if (!documento->setContent(testo, false)) return nullptr;
    return documento;
}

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
    const QStringList passi = path.split(u'/', Qt::SkipEmptyParts);
    if (passi.isEmpty()) return risultato;
    Seleziona(nodo, passi, 0, risultato, soloPrimo);
    return risultato;
}

} // namespace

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
    if (e.isNull()) return QString();
    const QDomNode primo = e.firstChild();
    if (primo.isNull()) return predefinito;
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

bool XMLRadiceConFigli(const QDomDocument* documento) {
    return documento && !documento->documentElement().isNull() &&
           !documento->documentElement().firstChildElement().isNull();
}
