/*
 * Carries tables to and from XML rowset files: a schema that lists the columns, then one z:row
 * element for each record. On the way out, the column list comes from the catalogue or from a
 * dataset's values, and TScrittoreXML writes schema and rows as a stream. On the way in,
 * TLettoreXML checks and converts each row, and CaricaFile reads the file twice, first to verify
 * it and then to fill a new table through TInseritore in one transaction. The position of a column
 * ties schema, attributes, values and insert parameters together. The entry points that export or
 * load a table turn exceptions into a report and false or nullptr; LeggiRigheXML,
 * ColonneXMLTabella and CreaTabellaXML let them through.
 */
#include "database/LibDBXML.h"

#include "database/LibDB.h"
#include "database/LibDBCampiInterni.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBTransazioni.h"
#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibMessaggi.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <optional>

namespace {

// The reader recognises elements by these addresses and not by their prefixes, so a file with
// other prefixes is still understood. Changing one makes the files already written unreadable.
const QString NS_S = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00C04FD91A2B");
const QString NS_DT = QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
const QString NS_RS = QStringLiteral("urn:schemas-microsoft-com:rowset");
const QString NS_Z = QStringLiteral("#RowsetSchema");
// Our own attribute on a row: the columns whose values are in base 64.
const QString NS_IVA = QStringLiteral("urn:iva-2025:tabella-xml");
// The length that marks a text without limit. The writer puts it on memo and binary columns, and
// the reader compares it as text to tell a memo from a text column.
const QString MEMO_MAX = QStringLiteral("2147483647");

bool Connesso() {
    return UniDB && UniDB->Connesso();
}

// The file holds a column kind the program does not know.
struct ETipoNonTrovato {
    // The texts are kept as the file has them, for the message to the user. The struct has no base
    // class, so a handler must name it; a catch of the standard exceptions would miss it.
    QString Campo, DataType, Precision, Size;
};

// Characters XML 1.0 can carry.
bool TestoXMLValido(const QString& s) {
    // Walks the UTF-16 units. Below 0x20 only tab, line feed and carriage return pass, and a
    // surrogate must come in a pair: D83D DE00 is accepted and skipped as one character, while
    // D83D alone makes the text invalid. TestoValore then encodes such a text.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c == 0x9 || c == 0xA || c == 0xD) continue;
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) return false;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= s.size() || !QChar::isLowSurrogate(s[i + 1].unicode())) return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

// An attribute name for a column: its own when it is a valid XML name.
QString NomeAttributo(const QString& nome, int numero) {
    // numero counts from 1: a column "Importo €" in third place becomes the attribute "c3". The
    // writer then keeps the real name beside it in rs:name.
    static const QRegularExpression valido(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]*$"));
    return valido.match(nome).hasMatch() ? nome : QStringLiteral("c%1").arg(numero);
}

// The kind an XML file gives a column whose catalogue kind is unknown, by the
// kind of its values.
TColonnaXML ColonnaPerValori(const QString& nome, QMetaType::Type tipo) {
    TColonnaXML c;
    c.Nome = nome;
    switch (tipo) {
    case QMetaType::QByteArray:
        // Only the flag is set. Writer and reader look at Binario before Tipo, so the kind does
        // not matter for these columns.
        c.Binario = true;
        break;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        c.Tipo = tcDate;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        // The type of a value says nothing about the precision of its column, so whole numbers,
        // doubles and booleans alike take the extended kind.
        c.Tipo = tcExtended;
        break;
    default:
        // The length of the text is not known here, and a text column would need one; a memo has
        // no limit.
        c.Tipo = tcMemo;
        break;
    }
    return c;
}

TColonneXML ColonneDataSet(TDataSet* ds) {
    // The catalogue's kinds of the dataset's table; a select of expressions
    // has the kinds of its values (binary values have no kind there).
    const QString tabella = UniDB->GetNomeTabellaFromDataSet(ds);
    // Whether any field holds bytes decides below if the kinds may be asked of the dataset itself.
    // When there is no table and a binary field is present, lista stays empty and the columns go
    // by their values.
    bool binari = false;
    for (int i = 0; i < ds->FieldCount(); ++i)
        binari = binari || ds->Fields(i)->DataType() == QMetaType::QByteArray;
    TListaCampiDef lista;
    if (!tabella.isEmpty() && UniDB->EsisteTabella(tabella, false))
        lista = GetListaCampiTabella(tabella);
    else if (!binari)
        lista = GetListaCampiTabella(ds);
    TColonneXML colonne;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        const TField* f = ds->Fields(i);
        const TTipoCampo tipo = GetTipoCampo(lista, f->FieldName());
        // Bytes go by their values even when the catalogue gives the column a kind, since the file
        // needs them marked as binary.
        if (tipo == tcUnknown || f->DataType() == QMetaType::QByteArray) {
            colonne.push_back(ColonnaPerValori(f->FieldName(), f->DataType()));
            continue;
        }
        TColonnaXML c;
        c.Nome = f->FieldName();
        c.Tipo = tipo;
        // The size comes from the definition with the same name, whatever its case, because the
        // order of lista need not be that of the fields.
        for (const TCampoDef& d : lista)
            if (d.Nome.compare(c.Nome, Qt::CaseInsensitive) == 0) c.Size = d.Size;
        colonne.push_back(c);
    }
    return colonne;
}

// A number as the file writes it: fixed decimals of its kind, "." as separator.
QString TestoNumero(const QVariant& v, int decimali) {
    static const QRegularExpression canonico(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    // A number that arrives as plain decimal text is written as it stands. Passing it through a
    // double would keep only some 15 to 17 digits and spoil "12345678901234567.123456".
    if (v.metaType().id() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (canonico.match(t).hasMatch()) return t;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A value that is no number stops the export with its text in the message, instead of becoming
    // a 0 in the file.
    if (!ok) throw EConvertError(QStringLiteral("'%1' non è un valore numerico valido").arg(v.toString()));
    // Pads or rounds to the decimals of the kind: 12.5 with 5 decimals gives "12.50000".
    // QString::number uses the point whatever the locale, and a negative decimali counts as 0.
    return QString::number(d, 'f', std::max(decimali, 0));
}

QString TestoData(const QVariant& v) {
    QDate d;
    if (v.metaType().id() == QMetaType::QDate)
        d = v.toDate();
    else if (v.metaType().id() == QMetaType::QDateTime)
        d = v.toDateTime().date();
    else
        d = QDate::fromString(v.toString().trimmed().left(10), Qt::ISODate);
    if (!d.isValid()) throw EConvertError(QStringLiteral("'%1' non è una data valida").arg(v.toString()));
    return d.toString(Qt::ISODate);
}

// The attribute text of a value; nullopt for NULL. base64 is set when the
// text had to be encoded.
std::optional<QString> TestoValore(const TColonnaXML& c, const QVariant& v, bool& base64) {
    base64 = false;
    // NULL gives no text, and so no attribute in the row. An empty string or an empty byte array
    // gives an empty attribute instead, and the two stay distinct when the file is read back.
    if (v.isNull() || !v.isValid()) return std::nullopt;
    if (c.Binario) return QString::fromLatin1(v.toByteArray().toHex());
    switch (c.Tipo) {
    case tcDate:
        // A date column may hold blank text; it counts as NULL, since TestoData would refuse it.
        if (v.metaType().id() == QMetaType::QString && v.toString().trimmed().isEmpty()) return std::nullopt;
        return TestoData(v);
    case tcFloat:
    case tcInteger:
    case tcPercent:
    case tcExtended:
        return TestoNumero(v, DecimaliTipoCampo[c.Tipo]);
    default: {
        const QString t = v.toString();
        if (TestoXMLValido(t)) return t;
        // The text holds characters XML cannot carry, so its UTF-8 bytes are encoded: "A" followed
        // by the character 0x01 becomes "QQE=". The flag lets Riga note the column, without which
        // the reader would take the code for the text itself.
        base64 = true;
        return QString::fromLatin1(t.toUtf8().toBase64());
    }
    }
}

// Writes one file: the schema at the open, a row at each call, the file made
// visible at Chiudi (a failure leaves no file behind).
class TScrittoreXML {
public:
    // Opens the file and writes everything up to the start of the rows. After it the object is
    // ready for Riga, and the elements xml and rs:data stay open until Chiudi.
    TScrittoreXML(const QString& nomeFile, TColonneXML colonne)
        : m_file(nomeFile), m_colonne(std::move(colonne)) {
        if (!m_file.Apri())
            throw EFCreateError(QStringLiteral("Impossibile creare il file: ") + nomeFile + CRLF +
                                m_file.Errore());
        m_w.setDevice(&m_file.File());
        // The line breaks and indents this adds are only white space between elements, which the
        // reader passes over.
        m_w.setAutoFormatting(true);
        m_w.setAutoFormattingIndent(1);
        m_w.writeStartDocument();
        // Declared before any element is open, the namespaces go on the next one, the root, and
        // hold for the whole document.
        m_w.writeNamespace(NS_S, QStringLiteral("s"));
        m_w.writeNamespace(NS_DT, QStringLiteral("dt"));
        m_w.writeNamespace(NS_RS, QStringLiteral("rs"));
        m_w.writeNamespace(NS_Z, QStringLiteral("z"));
        m_w.writeNamespace(NS_IVA, QStringLiteral("iva"));
        m_w.writeStartElement(QStringLiteral("xml"));
        m_w.writeStartElement(NS_S, QStringLiteral("Schema"));
        m_w.writeAttribute(QStringLiteral("id"), QStringLiteral("RowsetSchema"));
        m_w.writeStartElement(NS_S, QStringLiteral("ElementType"));
        m_w.writeAttribute(QStringLiteral("name"), QStringLiteral("row"));
        m_w.writeAttribute(QStringLiteral("content"), QStringLiteral("eltOnly"));
        m_w.writeAttribute(NS_RS, QStringLiteral("updatable"), QStringLiteral("true"));
        for (size_t i = 0; i < m_colonne.size(); ++i) {
            const TColonnaXML& c = m_colonne[i];
            // The attribute names are fixed once here, in column order; Riga takes them by the
            // same index.
            m_attributi << NomeAttributo(c.Nome, int(i) + 1);
            m_w.writeStartElement(NS_S, QStringLiteral("AttributeType"));
            m_w.writeAttribute(QStringLiteral("name"), m_attributi.last());
            // The real name is written only when the attribute had to be renamed. The reader falls
            // back to the attribute name when rs:name is missing.
            if (m_attributi.last() != c.Nome) m_w.writeAttribute(NS_RS, QStringLiteral("name"), c.Nome);
            m_w.writeAttribute(NS_RS, QStringLiteral("number"), QString::number(i + 1));
            m_w.writeAttribute(NS_RS, QStringLiteral("nullable"), QStringLiteral("true"));
            m_w.writeAttribute(NS_RS, QStringLiteral("writeunknown"), QStringLiteral("true"));
            // An empty element takes the attributes written right after it, so ScriviTipo must
            // follow at once. It needs no end of its own: the writeEndElement after it closes the
            // AttributeType.
            m_w.writeEmptyElement(NS_S, QStringLiteral("datatype"));
            ScriviTipo(c);
            m_w.writeEndElement();
        }
        // The reader stops looking for columns at this element, so it must come after the last
        // AttributeType.
        m_w.writeEmptyElement(NS_S, QStringLiteral("extends"));
        m_w.writeAttribute(QStringLiteral("type"), QStringLiteral("rs:rowbase"));
        m_w.writeEndElement(); // ElementType
        m_w.writeEndElement(); // Schema
        // Left open on purpose: the rows are its children, and Chiudi ends it.
        m_w.writeStartElement(NS_RS, QStringLiteral("data"));
    }

    // One row; valore(i) is the value of column i.
    void Riga(const std::function<QVariant(int)>& valore) {
        m_w.writeEmptyElement(NS_Z, QStringLiteral("row"));
        QStringList codificati;
        for (size_t i = 0; i < m_colonne.size(); ++i) {
            bool base64 = false;
            const std::optional<QString> t = TestoValore(m_colonne[i], valore(int(i)), base64);
            // A NULL column is left out of the row altogether; the reader starts each row from
            // nulls and finds it again that way.
            if (!t) continue;
            m_w.writeAttribute(m_attributi[qsizetype(i)], *t);
            if (base64) codificati << m_attributi[qsizetype(i)];
        }
        // A blank can separate the names because NomeAttributo produces none that contains one.
        // The list is written last, when the encoded columns are known.
        if (!codificati.isEmpty())
            m_w.writeAttribute(NS_IVA, QStringLiteral("base64"), codificati.join(u' '));
    }

    void Chiudi() {
        m_w.writeEndElement(); // data
        m_w.writeEndElement(); // xml
        m_w.writeEndDocument();
        // A write error in the stream is tested first, so that Consolida is not even tried on an
        // incomplete file. Until this call succeeds, nothing has replaced the file at the final
        // name.
        if (m_w.hasError() || !m_file.Consolida())
            throw EInOutError(QStringLiteral("Scrittura non riuscita: ") + m_file.NomeFinale() + CRLF +
                              (m_file.Errore().isEmpty() ? m_file.File().errorString() : m_file.Errore()));
    }

private:
    void ScriviTipo(const TColonnaXML& c) {
        // Writes the attributes shared by the number kinds. The reader tells them apart by dbtype,
        // and for "numeric" by precision and scale as well.
        auto numero = [&](const QString& dbtype, int precisione, int scala) {
            m_w.writeAttribute(NS_DT, QStringLiteral("type"), QStringLiteral("number"));
            m_w.writeAttribute(NS_RS, QStringLiteral("dbtype"), dbtype);
            m_w.writeAttribute(NS_DT, QStringLiteral("maxLength"), QStringLiteral("19"));
            m_w.writeAttribute(NS_RS, QStringLiteral("precision"), QString::number(precisione));
            m_w.writeAttribute(NS_RS, QStringLiteral("scale"), QString::number(scala));
        };
        // Must come before the switch, because the Tipo of a binary column says nothing about it.
        if (c.Binario) {
            m_w.writeAttribute(NS_DT, QStringLiteral("type"), QStringLiteral("bin.hex"));
            m_w.writeAttribute(NS_DT, QStringLiteral("maxLength"), MEMO_MAX);
            m_w.writeAttribute(NS_RS, QStringLiteral("long"), QStringLiteral("true"));
            return;
        }
        switch (c.Tipo) {
        case tcText:
            m_w.writeAttribute(NS_DT, QStringLiteral("type"), QStringLiteral("string"));
            m_w.writeAttribute(NS_DT, QStringLiteral("maxLength"), QString::number(c.Size));
            break;
        case tcMemo:
        // A column of unknown kind is written as a memo, the one text form that needs no length.
        case tcUnknown:
            m_w.writeAttribute(NS_DT, QStringLiteral("type"), QStringLiteral("string"));
            m_w.writeAttribute(NS_DT, QStringLiteral("maxLength"), MEMO_MAX);
            m_w.writeAttribute(NS_RS, QStringLiteral("long"), QStringLiteral("true"));
            break;
        case tcFloat:
            // The reader hands this pair to TipoCampoDecimale to find the kind again. The pairs
            // 15/5, 6/3 and 20/6 must therefore stay in step with what that function recognises.
            numero(QStringLiteral("numeric"), 15, 5);
            break;
        case tcPercent:
            numero(QStringLiteral("numeric"), 6, 3);
            break;
        case tcExtended:
            numero(QStringLiteral("numeric"), 20, 6);
            break;
        case tcInteger:
            // The reader goes by the word "currency" alone for whole numbers and does not look at
            // the precision.
            numero(QStringLiteral("currency"), 6, 0);
            break;
        case tcDate:
            m_w.writeAttribute(NS_DT, QStringLiteral("type"), QStringLiteral("date"));
            break;
        }
    }

    // Declared before the stream writer, so that it is destroyed after it and the writer's device
    // outlives the writer.
    TFileIntero m_file;
    QXmlStreamWriter m_w;
    TColonneXML m_colonne;
    QStringList m_attributi;
};

// Reads one file as a stream: the schema at the open, then a row at a time.
// Every fault throws EInOutError (with the line of the file) or
// ETipoNonTrovato.
class TLettoreXML {
public:
    // Reads as far as the end of the column list, so Colonne is complete as soon as the object
    // exists. A file that cannot be opened or has a bad schema throws from here.
    explicit TLettoreXML(const QString& nomeFile) : m_file(nomeFile) {
        if (!m_file.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Impossibile aprire il file: ") + nomeFile + CRLF +
                              m_file.errorString());
        m_r.setDevice(&m_file);
        LeggiSchema();
    }

    const TColonneXML& Colonne() const { return m_colonne; }

    // The next row's values (bound as the column's kind takes them); false at
    // the end of a well-formed file.
    bool Prossima(QVariantList& valori) {
        // Goes through the tokens until a row has been read. The ends of ElementType and Schema,
        // left over by LeggiSchema, pass here without effect.
        while (!m_r.atEnd()) {
            const auto t = m_r.readNext();
            if (t == QXmlStreamReader::StartElement) {
                // A row counts only between the start and the end of rs:data; anywhere else it
                // falls through to the error below.
                if (m_r.namespaceUri() == NS_Z && m_r.name() == QStringLiteral("row") && m_inData) {
                    LeggiRiga(valori);
                    return true;
                }
                // Only the first rs:data is accepted. A second one finds m_dataVisto set and is
                // refused as an unexpected element.
                if (m_r.namespaceUri() == NS_RS && m_r.name() == QStringLiteral("data") && !m_dataVisto) {
                    m_inData = m_dataVisto = true;
                    continue;
                }
                Errore(QStringLiteral("elemento inatteso \"%1\"").arg(m_r.qualifiedName().toString()));
            } else if (t == QXmlStreamReader::EndElement) {
                if (m_r.namespaceUri() == NS_RS && m_r.name() == QStringLiteral("data")) m_inData = false;
            } else if (t == QXmlStreamReader::Characters && !m_r.isWhitespace()) {
                Errore(QStringLiteral("testo inatteso"));
            }
        }
        // atEnd is also true after a parsing error, a file cut short included. Without this check
        // a truncated file would look like one with fewer rows.
        if (m_r.hasError()) Errore(m_r.errorString());
        // Well-formed XML with a schema but no rs:data is a fault. An rs:data without rows is a
        // valid empty table.
        if (!m_dataVisto) Errore(QStringLiteral("dati mancanti"));
        return false;
    }

private:
    [[noreturn]] void Errore(const QString& motivo) const {
        throw EInOutError(QStringLiteral("File XML non valido (riga %1, colonna %2): %3")
                              .arg(m_r.lineNumber())
                              .arg(m_r.columnNumber())
                              .arg(motivo));
    }

    void LeggiSchema() {
        bool schema = false;
        while (!m_r.atEnd()) {
            const auto t = m_r.readNext();
            // Only the starts of elements matter for the schema; ends, white space and comments
            // are passed over.
            if (t != QXmlStreamReader::StartElement) continue;
            if (m_r.namespaceUri() == NS_S && m_r.name() == QStringLiteral("Schema")) {
                schema = true;
                continue;
            }
            // Before the schema nothing but the root "xml" may open, so a different kind of XML
            // file is refused at its first element.
            if (!schema) {
                if (m_r.name() == QStringLiteral("xml")) continue;
                Errore(QStringLiteral("schema mancante"));
            }
            if (m_r.namespaceUri() == NS_S && m_r.name() == QStringLiteral("ElementType")) continue;
            if (m_r.namespaceUri() == NS_S && m_r.name() == QStringLiteral("AttributeType")) {
                LeggiColonna();
                continue;
            }
            // The only good way out of the loop. A schema without s:extends runs on to the next
            // element, rs:data, and is refused there as unexpected.
            if (m_r.namespaceUri() == NS_S && m_r.name() == QStringLiteral("extends")) {
                m_r.skipCurrentElement();
                // The end of ElementType and Schema follow.
                break;
            }
            Errore(QStringLiteral("elemento inatteso \"%1\"").arg(m_r.qualifiedName().toString()));
        }
        if (m_r.hasError()) Errore(m_r.errorString());
        // A table needs at least one column; this also catches a file that ended before its schema
        // began.
        if (m_colonne.empty()) Errore(QStringLiteral("nessuna colonna nello schema"));
    }

    void LeggiColonna() {
        // Copied before going on, since the next read replaces the reader's current attributes.
        const QXmlStreamAttributes a = m_r.attributes();
        const QString attributo = a.value(QStringLiteral("name")).toString();
        QString nome = a.value(NS_RS, QStringLiteral("name")).toString();
        // rs:name is there only when the column's name could not serve as an attribute.
        if (nome.isEmpty()) nome = attributo;
        if (attributo.isEmpty()) Errore(QStringLiteral("colonna senza nome"));
        // The name reaches the DDL of the table the file creates.
        if (!TDialettoDB::IsNomeColonnaValido(nome))
            Errore(QStringLiteral("nome di colonna non valido \"%1\"").arg(nome));
        // The rows refer to columns by attribute name, so two equal ones would make a value
        // ambiguous.
        if (m_indice.contains(attributo)) Errore(QStringLiteral("colonna ripetuta \"%1\"").arg(attributo));
        QXmlStreamAttributes d;
        bool tipoVisto = false;
        // readNextStartElement answers false at the end of this AttributeType, so the loop sees
        // only its direct children. One s:datatype is allowed; a second one or any other element
        // is an error.
        while (m_r.readNextStartElement()) {
            if (m_r.namespaceUri() == NS_S && m_r.name() == QStringLiteral("datatype") && !tipoVisto) {
                d = m_r.attributes();
                tipoVisto = true;
                // Moves past the end of s:datatype. Otherwise the next call would stop at that end
                // and take the column for finished.
                m_r.skipCurrentElement();
            } else {
                Errore(QStringLiteral("elemento inatteso \"%1\"").arg(m_r.qualifiedName().toString()));
            }
        }
        if (m_r.hasError()) Errore(m_r.errorString());
        if (!tipoVisto) d = a; // the data type may sit on the column itself
        const QString tipo = d.value(NS_DT, QStringLiteral("type")).toString();
        const QString dbtype = d.value(NS_RS, QStringLiteral("dbtype")).toString();
        const QString precisione = d.value(NS_RS, QStringLiteral("precision")).toString();
        const QString scala = d.value(NS_RS, QStringLiteral("scale")).toString();
        const QString lunghezza = d.value(NS_DT, QStringLiteral("maxLength")).toString();
        const bool lungo = d.value(NS_RS, QStringLiteral("long")).toString() == QStringLiteral("true");
        TColonnaXML c;
        c.Nome = nome;
        if (tipo == QStringLiteral("string")) {
            bool ok = false;
            const int n = lunghezza.toInt(&ok);
            // Either sign of an unlimited text is enough: the rs:long mark or the largest length.
            // Otherwise a length above 0 makes a text column of that size, and a missing or zero
            // length sets no kind.
            if (lungo || lunghezza == MEMO_MAX) {
                c.Tipo = tcMemo;
            } else if (ok && n > 0) {
                c.Tipo = tcText;
                c.Size = n;
            }
        } else if (tipo == QStringLiteral("number")) {
            // A number needs a known dbtype. A missing precision or scale reaches
            // TipoCampoDecimale as 0, because toInt answers 0 for an empty text.
            if (dbtype == QStringLiteral("currency"))
                c.Tipo = tcInteger;
            else if (dbtype == QStringLiteral("numeric"))
                c.Tipo = TDialettoDB::TipoCampoDecimale(precisione.toInt(), scala.toInt());
        } else if (tipo == QStringLiteral("date") || tipo == QStringLiteral("dateTime")) {
            // A column with a time is accepted too, but Valore keeps only the date.
            c.Tipo = tcDate;
        } else if (tipo == QStringLiteral("bin.hex")) {
            c.Binario = true;
        }
        // A kind the branches above did not recognise stops the reading here, before any row, with
        // the details as the file gives them: "number" with dbtype "float" is shown as
        // "number/float".
        if (c.Tipo == tcUnknown && !c.Binario)
            throw ETipoNonTrovato{nome, dbtype.isEmpty() ? tipo : tipo + QStringLiteral("/") + dbtype,
                                  precisione, lunghezza};
        // The size before push_back is the position the column is about to take, so the index must
        // be filled first.
        m_indice.insert(attributo, int(m_colonne.size()));
        m_colonne.push_back(c);
    }

    void LeggiRiga(QVariantList& valori) {
        valori.clear();
        // The row starts with a null in each column, so that an attribute left out by the writer
        // stays NULL and the list has one value per column in schema order.
        for (const TColonnaXML& c : m_colonne)
            valori << Nullo(c);
        const QXmlStreamAttributes a = m_r.attributes();
        QStringList codificati;
        // A first pass looks only for the list of encoded columns. XML gives attributes no order,
        // so it may come after the values it concerns.
        for (const QXmlStreamAttribute& x : a)
            if (x.namespaceUri() == NS_IVA && x.name() == QStringLiteral("base64"))
                codificati = x.value().toString().split(u' ', Qt::SkipEmptyParts);
        for (const QXmlStreamAttribute& x : a) {
            if (x.namespaceUri() == NS_IVA) continue;
            // Column attributes have no prefix. One from another namespace is refused, as its
            // local name could be taken for a column.
            if (!x.namespaceUri().isEmpty())
                Errore(QStringLiteral("attributo inatteso \"%1\"").arg(x.qualifiedName().toString()));
            const QString nome = x.name().toString();
            const auto i = m_indice.constFind(nome);
            // A value with no column in the schema is an error, not something to drop silently.
            if (i == m_indice.cend()) Errore(QStringLiteral("colonna sconosciuta \"%1\"").arg(nome));
            valori[*i] = Valore(m_colonne[size_t(*i)], x.value().toString(), codificati.contains(nome));
        }
        // Reads up to the end of the row element and passes over anything inside it, so that the
        // next call starts after this row.
        m_r.skipCurrentElement();
        if (m_r.hasError()) Errore(m_r.errorString());
    }

    // The null carries a type, so that the database driver knows what it is binding. Numbers use a
    // null double although their values travel as text.
    static QVariant Nullo(const TColonnaXML& c) {
        if (c.Binario) return QVariant(QMetaType(QMetaType::QByteArray));
        if (c.Tipo == tcDate) return QVariant(QMetaType(QMetaType::QDate));
        if (c.Tipo == tcText || c.Tipo == tcMemo) return QVariant(QMetaType(QMetaType::QString));
        return QVariant(QMetaType(QMetaType::Double));
    }

    QVariant Valore(const TColonnaXML& c, const QString& t, bool base64) const {
        // One of each per thread: the files of a folder may be read side by side.
        static thread_local const QRegularExpression numero(
            QStringLiteral("^[+-]?[0-9]+(\\.[0-9]*)?([eE][+-]?[0-9]+)?$"));
        static thread_local const QRegularExpression esadecimale(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
        if (c.Binario) {
            // fromHex skips characters that are not hexadecimal without a word, so the text is
            // checked first: whole pairs only, "0A1F" but not "0A1". An empty text passes and
            // gives empty bytes, which is not NULL.
            if (!esadecimale.match(t).hasMatch())
                Errore(QStringLiteral("valore binario non valido nella colonna \"%1\"").arg(c.Nome));
            return QByteArray::fromHex(t.toLatin1());
        }
        switch (c.Tipo) {
        case tcDate: {
            // "2024-03-15" and "2024-03-15T00:00:00" both give the date alone. With more than ten
            // characters the eleventh must be "T", so "2024-03-15 00:00" is refused.
            const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
            if (!d.isValid() || (t.size() > 10 && t[10] != u'T'))
                Errore(QStringLiteral("data non valida \"%1\" nella colonna \"%2\"").arg(t, c.Nome));
            return d;
        }
        case tcFloat:
        case tcInteger:
        case tcPercent:
        case tcExtended:
            // Accepts "12.50", "+3" and "1e5", but not "1,5" or ".5".
            if (!numero.match(t).hasMatch())
                Errore(QStringLiteral("numero non valido \"%1\" nella colonna \"%2\"").arg(t, c.Nome));
            // The number goes on as text, so that no digits are lost in a double before the
            // database reads it.
            return t;
        default: {
            QString s = t;
            if (base64) {
                // The strict option makes a stray character a failure; by default the decoder
                // would skip it and return altered text.
                const auto r =
                    QByteArray::fromBase64Encoding(t.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (!r)
                    Errore(QStringLiteral("testo codificato non valido nella colonna \"%1\"").arg(c.Nome));
                s = QString::fromUtf8(*r);
            }
            // Measured after decoding, since the encoded form is longer than the text itself. The
            // length is in UTF-16 units, so a character outside the basic plane counts as two.
            if (c.Tipo == tcText && s.size() > c.Size)
                Errore(QStringLiteral("testo più lungo di %1 caratteri nella colonna \"%2\"")
                           .arg(c.Size)
                           .arg(c.Nome));
            return s;
        }
        }
    }

    QFile m_file;
    QXmlStreamReader m_r;
    TColonneXML m_colonne;
    // From the attribute name to the position in m_colonne, which is also the position of the
    // value in a row.
    QHash<QString, int> m_indice;
    // True only between the start and the end of rs:data, while m_dataVisto stays true from its
    // start on.
    bool m_inData = false;
    bool m_dataVisto = false;
};

// Calls the callback; -1 stops the work.
void Avanza(const TProgressCallBack& cb, const QString& testo, int posizione, int massimo) {
    // Only the answer -1 stops; the exception then unwinds the running export or load before its
    // final confirmation. A massimo of -1 is passed where the total is not known yet.
    if (cb && cb(testo, posizione, massimo) == -1) throw EAbort(QStringLiteral("Operazione interrotta"));
}

QString IstruzioneInserimento(const QString& tabella, const QStringList& colonne, int righe) {
    // For table t with columns a and b and two rows the text is "insert into t (a,b) values
    // (?,?),(?,?)".
    const QString riga = QStringLiteral("(") + QStringList(colonne.size(), QStringLiteral("?")).join(u',') +
                         QStringLiteral(")");
    return QStringLiteral("insert into ") + tabella + QStringLiteral(" (") + colonne.join(u',') +
           QStringLiteral(") values ") + QStringList(righe, riga).join(u',');
}

// Inserts rows many at a time through one prepared statement.
class TInseritore {
public:
    // The rows per statement follow from how many values the engine takes in one statement: with a
    // limit of 999 and 12 columns, 999 / 12 gives 83 rows. The result is kept between 1 and 500,
    // so a table wider than the limit still tries one row at a time.
    TInseritore(const QString& tabella, const QStringList& colonne)
        : m_tabella(TDialettoDB::PreparaTesto(tabella)), m_colonne(colonne),
          m_perIstruzione(std::clamp(
              UniDB->Dialetto().ValoriPerIstruzione() / std::max(int(colonne.size()), 1), 1, 500)) {}
    void Aggiungi(const QVariantList& riga) {
        // Appends the single values, not the list as one element: m_valori is one flat sequence,
        // row after row, in the order of the placeholders.
        m_valori << riga;
        if (++m_righe == m_perIstruzione) Svuota();
    }
    void Svuota() {
        // Lets the caller end with Svuota even when the last full batch has just gone out. That
        // last call is required, because rows still waiting are not written on destruction.
        if (m_righe == 0) return;
        UniDB->RifiutaSeTransazionePersa();
        // The statement depends on the number of rows, so it is prepared again only when that
        // changes. With 500 rows per statement, 1200 rows prepare twice: once for the two full
        // batches and once for the last 200.
        if (!m_lotto || m_righe != m_righeLotto) {
            m_lotto = std::make_unique<QSqlQuery>(UniDB->Connessione());
            if (!m_lotto->prepare(IstruzioneInserimento(m_tabella, m_colonne, m_righe)))
                ErroreQuery(*m_lotto);
            m_righeLotto = m_righe;
        }
        // Parameter i is value i of the flat list: with 3 columns, the second row starts at
        // parameter 3.
        for (qsizetype i = 0; i < m_valori.size(); ++i)
            m_lotto->bindValue(int(i), m_valori[i]);
        if (!m_lotto->exec()) ErroreQuery(*m_lotto);
        m_valori.clear();
        m_righe = 0;
    }

private:
    QString m_tabella;
    QStringList m_colonne;
    int m_perIstruzione;
    std::unique_ptr<QSqlQuery> m_lotto;
    int m_righeLotto = 0;
    QVariantList m_valori;
    int m_righe = 0;
};

// Whether the file may be read: it exists (else the message) and is not held
// by another program (else the wait, which the user may give up).
bool FilePronto(const QString& nomeFunzione, const QString& file) {
    const QStringList mancante{QStringLiteral("Nome funzione: ") + nomeFunzione,
                               QStringLiteral("File XML non trovato: ") + file};
    if (!QFileInfo::exists(file)) {
        ViewMessaggio(mancante, QString(), tmInformazione);
        return false;
    }
    // A true answer means the user gave up waiting, so the file is not to be read.
    if (AttendiFileInUso(file)) return false;
    // Looked for again because the file may have been moved or deleted during the wait.
    if (!QFileInfo::exists(file)) {
        ViewMessaggio(mancante, QString(), tmInformazione);
        return false;
    }
    return true;
}

void MostraTipoNonTrovato(const QString& nomeFunzione, const QString& file, const ETipoNonTrovato& e) {
    ViewMessaggio({QStringLiteral("Nome funzione: ") + nomeFunzione, QStringLiteral("Nome tabella: ") + file,
                   QStringLiteral("Tipo non trovato:"), QStringLiteral("Nome campo: ") + e.Campo,
                   QStringLiteral("DataType: ") + e.DataType, QStringLiteral("Precision: ") + e.Precision,
                   QStringLiteral("Size: ") + e.Size},
                  QString(), tmInformazione);
}

// Loads the file into a new table: the whole file checked first, then the
// table made and filled in one transaction.
void CaricaFile(const QString& file, const QString& tabella, const TProgressCallBack& cb) {
    Avanza(cb, QStringLiteral("Lettura file: ") + file + QStringLiteral(" in corso.."), 0, 0);
    int righe = 0;
    TColonneXML colonne;
    {
        // The first pass converts each value and throws the result away; it finds faults and
        // counts the rows. The block then closes the file before it is opened again.
        TLettoreXML verifica(file);
        colonne = verifica.Colonne();
        QVariantList valori;
        while (verifica.Prossima(valori))
            if (++righe % 1000 == 0)
                Avanza(cb, QStringLiteral("Lettura file: ") + file + QStringLiteral(" in corso.."), righe,
                       -1);
    }
    // Opened only after the whole file has proved readable, so a damaged one does not touch the
    // database and no transaction stays open during the check.
    TTransazione transazione;
    if (!transazione.Aperta()) throw EErroreDB(QStringLiteral("Transazione non disponibile"));
    CreaTabellaXML(tabella, colonne);
    QStringList nomi;
    for (const TColonnaXML& c : colonne)
        nomi << c.Nome;
    // The names are in schema order, the same order in which the reader delivers the values.
    TInseritore inseritore(tabella, nomi);
    // The file is read a second time instead of keeping its rows in memory, so the size of a table
    // is not limited by it. The same checks run again, and a file changed in between still fails
    // inside the transaction.
    TLettoreXML lettore(file);
    QVariantList valori;
    int i = 0;
    while (lettore.Prossima(valori)) {
        inseritore.Aggiungi(valori);
        // Here the total is known from the first pass, so the callback gets a true proportion.
        if (++i % 50 == 0) Avanza(cb, QStringLiteral("Caricamento dati in corso: ") + tabella, i, righe);
    }
    // Sends the last incomplete batch; it must come before the confirmation, or those rows would
    // be missing from the table.
    inseritore.Svuota();
    if (!transazione.Consolida()) throw EErroreDB(QStringLiteral("Conferma della transazione non riuscita"));
}

int ContatoreXML = 0;

} // namespace

// ---------------------------------------------------------------------------

TColonneXML LeggiRigheXML(const QString& nomeFileXML, std::vector<QVariantList>& righe) {
    // Old content is dropped at the start, and the partial rows are dropped on failure, so the
    // caller gets either the whole file or nothing.
    righe.clear();
    try {
        TLettoreXML lettore(nomeFileXML);
        QVariantList valori;
        while (lettore.Prossima(valori))
            righe.push_back(valori);
        return lettore.Colonne();
    } catch (const ETipoNonTrovato& e) {
        righe.clear();
        // ETipoNonTrovato is known only inside this source, so it becomes an exception that
        // callers can name.
        throw EInOutError(QStringLiteral("Tipo non trovato nel file ") + nomeFileXML +
                          QStringLiteral(": colonna ") + e.Campo + QStringLiteral(", tipo ") + e.DataType);
    } catch (...) {
        righe.clear();
        throw;
    }
}

TColonneXML ColonneXMLTabella(const QString& nomeTabella) {
    const TListaCampiDef lista = GetListaCampiTabella(nomeTabella);
    TColonneXML colonne;
    // An empty result means that the catalogue gave no columns; the export by table name takes it
    // as a missing table.
    if (lista.empty()) return colonne;
    bool sconosciute = false;
    for (const TCampoDef& d : lista)
        sconosciute = sconosciute || d.Tipo == tcUnknown;
    QSqlRecord record;
    if (sconosciute) {
        QSqlQuery q(UniDB->Connessione());
        // The condition is false for each row, so the query brings back only the types of the
        // columns. It runs only when at least one kind is unknown to the catalogue.
        if (!q.exec(TDialettoDB::PreparaTesto(QStringLiteral("select * from ") + nomeTabella +
                                              QStringLiteral(" where 1 = 0"))))
            ErroreQuery(q);
        record = q.record();
    }
    for (const TCampoDef& d : lista) {
        if (d.Tipo == tcUnknown) {
            const QSqlField f = record.field(d.Nome);
            colonne.push_back(ColonnaPerValori(d.Nome, QMetaType::Type(f.metaType().id())));
        } else {
            colonne.push_back({d.Nome, d.Tipo, d.Size, false});
        }
    }
    return colonne;
}

void CreaTabellaXML(const QString& nomeTabella, const TColonneXML& colonne) {
    TListaCampiDef lista;
    bool binari = false;
    for (const TColonnaXML& c : colonne) {
        binari = binari || c.Binario;
        // lista keeps only the columns that have a kind of the definitions, in their order; the
        // binary ones are put back in place further down.
        if (!c.Binario) lista.push_back({c.Nome, c.Tipo, c.Size});
    }
    if (!binari) {
        if (!CreaTabella(nomeTabella, lista))
            throw EErroreDB(QStringLiteral("Impossibile creare la tabella: ") + nomeTabella);
        return;
    }
    // A binary column has no kind of the definitions: the statement is made
    // here with the dialect's types, as for the stored-file tables.
    TDialettoDB& d = UniDB->Dialetto();
    TEsecutoreUniDB ex;
    d.PreparaColonne(ex, lista);
    const QStringList definizioni = d.DefinizioniColonne(lista);
    QStringList parti;
    // k runs over definizioni, which has no entry for binary columns. For A, B (binary) and C the
    // list holds A and C: A takes entry 0, B is built here and leaves k at 1, and C takes entry 1.
    // The table keeps the order of the file.
    qsizetype k = 0;
    for (const TColonnaXML& c : colonne)
        parti << (c.Binario ? c.Nome + QStringLiteral(" ") + d.TipoBlob() : definizioni[k++]);
    const bool temporanea = TUniDB::IsTabellaTemporanea(nomeTabella);
    UniDB->EseguiDiretto((temporanea ? d.CreaTabellaTemporanea() : QStringLiteral("create table")) +
                         QStringLiteral(" ") + nomeTabella + QStringLiteral(" (") +
                         parti.join(QStringLiteral(", ")) + QStringLiteral(")"));
    // An ordinary table gets its index here, since this way does not pass through CreaTabella.
    // Temporary tables go without.
    if (!temporanea && !CreaIndice(nomeTabella))
        throw EErroreDB(QStringLiteral("Impossibile creare l'indice della tabella: ") + nomeTabella);
}

bool TabellaToXML(TDataSet* dataSet, const QString& nomeFileXML, bool eliminaSeEsiste) {
    if (!Connesso() || !dataSet) return false;
    try {
        if (QFileInfo::exists(nomeFileXML)) {
            if (!eliminaSeEsiste) return false;
            QFile::remove(nomeFileXML);
        }
        if (!dataSet->Active() || dataSet->FieldCount() == 0) return false;
        const TColonneXML colonne = ColonneDataSet(dataSet);
        TScrittoreXML w(nomeFileXML, colonne);
        // The export moves the dataset's own cursor, so the current row is remembered and put back
        // before the file is closed; a failure at Chiudi then finds it already restored. Record
        // numbers start from 1, and 0 or less means there is no row to return to.
        const int corrente = dataSet->RecNo();
        for (int r = 1; r <= dataSet->RecordCount(); ++r) {
            dataSet->SetRecNo(r);
            w.Riga([&](int c) { return dataSet->Fields(c)->Value(); });
        }
        if (corrente > 0) dataSet->SetRecNo(corrente);
        w.Chiudi();
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("TabellaToXML"),
                              {QStringLiteral("Nome file XML: ") + nomeFileXML,
                               QStringLiteral("Nome tabella: ") + UniDB->GetNomeTabellaFromDataSet(dataSet)});
        return false;
    }
}

bool TabellaToXML(const QString& nomeTabella, const QString& nomeFileXML, bool eliminaSeEsiste,
                  const TProgressCallBack& progressCallBack) {
    return TabellaToXML(nomeTabella, QString(), {}, nomeFileXML, eliminaSeEsiste, progressCallBack);
}

bool TabellaToXML(const QString& nomeTabella, const QString& condizione, const QVariantList& parametri,
                  const QString& nomeFileXML, bool eliminaSeEsiste,
                  const TProgressCallBack& progressCallBack) {
    if (!Connesso()) return false;
    // Tells the callback that the work is over, with an empty text and zeros. It runs on success
    // and on failure, and the answer is ignored because there is nothing left to stop.
    auto fine = [&] {
        if (progressCallBack) progressCallBack(QString(), 0, 0);
    };
    try {
        // The existing file is only refused here, not deleted: it stays in place until the new one
        // is complete.
        if (QFileInfo::exists(nomeFileXML) && !eliminaSeEsiste) return false;
        const TColonneXML colonne = ColonneXMLTabella(nomeTabella);
        if (colonne.empty()) throw EErroreDB(QStringLiteral("Tabella non trovata: ") + nomeTabella);
        QStringList nomi;
        for (const TColonnaXML& c : colonne)
            nomi << c.Nome;
        // Read as a stream: the rows pass from the server to the file one at a time.
        QSqlQuery q(UniDB->Connessione());
        // Must be set before the query runs. It tells the driver that rows are not read again, so
        // the result need not be held whole in memory.
        q.setForwardOnly(true);
        QSqlDatabase connessione = UniDB->Connessione();
        UniDB->Dialetto().RinfrescaSchema(connessione);
        // The columns are named one by one, in the order of colonne, so that q.value(c) is the
        // value of the column the writer has at position c.
        QString sql = QStringLiteral("select ") + nomi.join(u',') + QStringLiteral(" from ") + nomeTabella;
        // condizione becomes part of the statement as it stands; the values for its placeholders
        // come from parametri, in the same order.
        if (!condizione.isEmpty()) sql += QStringLiteral(" where ") + condizione;
        if (!q.prepare(TDialettoDB::PreparaTesto(sql))) ErroreQuery(q);
        for (const QVariant& v : parametri)
            q.addBindValue(v);
        if (!q.exec()) ErroreQuery(q);
        // The file replaces an existing one only once it is whole.
        TScrittoreXML w(nomeFileXML, colonne);
        int i = 0;
        while (q.next()) {
            w.Riga([&](int c) { return q.value(c); });
            if (++i % 1000 == 0)
                Avanza(progressCallBack, QStringLiteral("Scrittura tabella: ") + nomeTabella, i, -1);
        }
        // next answers false both at the end and on an error. Without this check, a read broken
        // off halfway would be confirmed as a complete file.
        if (q.lastError().isValid()) ErroreQuery(q);
        q.finish();
        w.Chiudi();
        fine();
        return true;
    } catch (...) {
        fine();
        SegnalaEccezioneRighe(QStringLiteral("TabellaToXML"),
                              {QStringLiteral("Nome tabella: ") + nomeTabella,
                               QStringLiteral("Nome file XML: ") + nomeFileXML});
        return false;
    }
}

bool XMLToTabella(const QString& nomeFileXML, const QString& nomeTabella,
                  const TProgressCallBack& progressCallBack) {
    const QString funzione = QStringLiteral("XMLToTabella");
    if (!Connesso()) return false;
    // A missing file is reported before the table is looked at, so the user reads the cause that
    // matters first.
    if (!QFileInfo::exists(nomeFileXML)) return FilePronto(funzione, nomeFileXML);
    // An existing table is left as it is and reported; the load only fills a table it has made
    // itself.
    if (UniDB->EsisteTabella(nomeTabella, false)) {
        ViewMessaggio({QStringLiteral("Nome funzione: ") + funzione,
                       QStringLiteral("Impossibile creare la tabella: ") + nomeTabella,
                       QStringLiteral("Tabella già presente"),
                       QStringLiteral("Nome file XML: ") + nomeFileXML},
                      QString(), tmInformazione);
        return false;
    }
    // The wait for a file in use comes after the table check, so that nobody waits for a load that
    // would be refused anyway.
    if (!FilePronto(funzione, nomeFileXML)) return false;
    auto fine = [&] {
        if (progressCallBack) progressCallBack(QString(), 0, 0);
    };
    try {
        CaricaFile(nomeFileXML, nomeTabella, progressCallBack);
        fine();
        return true;
    } catch (const ETipoNonTrovato& e) {
        // The progress is ended before the message appears. This handler must stand before the
        // general one, which would report the unknown kind without the column's details.
        fine();
        MostraTipoNonTrovato(funzione, nomeFileXML, e);
        return false;
    } catch (...) {
        fine();
        SegnalaEccezioneRighe(funzione, {QStringLiteral("Nome file XML: ") + nomeFileXML,
                                         QStringLiteral("Nome tabella: ") + nomeTabella});
        return false;
    }
}

TUniTable* XMLToTabellaVirtuale(const QString& nomeFileXML, const TProgressCallBack& progressCallBack) {
    const QString funzione = QStringLiteral("XMLToTabellaVirtuale");
    if (!Connesso() || !FilePronto(funzione, nomeFileXML)) return nullptr;
    // The growing number gives each call its own table, so several loaded files can be open at the
    // same time.
    const QString nome = QStringLiteral("#iva_xml_%1").arg(++ContatoreXML);
    auto fine = [&] {
        if (progressCallBack) progressCallBack(QString(), 0, 0);
    };
    try {
        // Removes a table left under the same name, since the load needs a free one.
        if (UniDB->EsisteTabella(nome, false)) UniDB->EseguiDiretto(QStringLiteral("drop table ") + nome);
        CaricaFile(nomeFileXML, nome, progressCallBack);
        fine();
        // Opened only after CaricaFile has confirmed its transaction, so the dataset starts on the
        // complete rows.
        return UniDB->ApriTabella(nome, QString(), true, false, false, false);
    } catch (const ETipoNonTrovato& e) {
        fine();
        MostraTipoNonTrovato(funzione, nomeFileXML, e);
        return nullptr;
    } catch (...) {
        fine();
        SegnalaEccezioneRighe(funzione, {QStringLiteral("Nome file XML: ") + nomeFileXML});
        return nullptr;
    }
}
