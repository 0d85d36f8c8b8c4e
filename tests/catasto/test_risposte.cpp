// The reply parser and the XML helpers of the property search, without a
// database: the lists of each kind, the required parts, CDATA, widths, the
// share of a title, and a seeded fuzz run over mutated replies.

#include "filing/catasto/LibElencoImmobili.h"
#include "filing/catasto/LibPrepagato.h"
#include "filing/catasto/LibRintraccioElementi.h"
#include "filing/catasto/LibXML.h"

#include "catasto/RisposteProva.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QXmlStreamReader>

namespace {

// Finds a column by name so that the tests do not depend on positions. An unknown name marks the
// test as failed and returns 0, which lets it run on with a usable index instead of reading out of
// range.
int Colonna(int tipo, const QString& nome) {
    const auto& c = ColonneElencoImmobili(tipo);
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i].Nome == nome) return int(i);
    ADD_FAILURE() << "colonna assente: " << nome.toStdString();
    return 0;
}

// The sheet number serves as a label: tests give each unit a different one and recognise it by
// that in the resulting rows.
TUnitaProva Unita(const QString& tipo, const QString& foglio) {
    TUnitaProva u;
    u.Tipo = tipo;
    u.Foglio = foglio;
    return u;
}

} // namespace

TEST(XMLRintraccio, ValoriTestoCDATAEAttributi) {
    const auto d = XMLLoadData(QStringLiteral("<r><a><b x=\"1\">testo</b><c><![CDATA[<dentro> & fuori]]></c>"
                                              "<d/><e><f>1</f></e><b x=\"2\">secondo</b></a></r>"));
    ASSERT_TRUE(d);
    const QDomElement r = d->documentElement();
    EXPECT_EQ(XMLGetNodeValue(r, "a/b"), "testo");
    EXPECT_EQ(XMLGetNodeValue(r, "a/c"), "<dentro> & fuori");
    // The default stands in for a value missing from an element that exists. When the path finds
    // no element at all the result is empty and the default is ignored, so callers cannot count on
    // it there.
    EXPECT_EQ(XMLGetNodeValue(r, "a/d", "pred"), "pred") << "an element without content gives the default";
    EXPECT_EQ(XMLGetNodeValue(r, "a/e", "pred"), "pred") << "an element with elements is no value";
    EXPECT_EQ(XMLGetNodeValue(r, "a/zz", "pred"), "") << "no element: empty";
    EXPECT_EQ(XMLGetNodeAttributeValue2(r, "a/b", "x"), "1") << "the first in document order";
    EXPECT_EQ(XMLGetNodeAttributeValue2(r, "a/b", "y"), "");
    // Five direct children of a: b, c, d, e and the second b. The f inside e is one level deeper
    // and is not counted.
    EXPECT_EQ(XMLSelectNodes(r, "a/*").size(), 5);
    EXPECT_TRUE(XMLSelectNode(QDomNode(), "a").isNull());
    // Mismatched tags and empty input both give a null document, so callers must test the result
    // before using it.
    EXPECT_FALSE(XMLLoadData(QStringLiteral("<r><a></r>")));
    EXPECT_FALSE(XMLLoadData(QString()));
    // Text is a child node in the DOM, but this function wants child elements, so a root holding
    // only text is refused.
    EXPECT_FALSE(XMLRadiceConFigli(XMLLoadData(QStringLiteral("<r>solo testo</r>")).get()));
}

TEST(XMLRintraccio, UnaRispostaAnnidataOltreIlLimiteVieneRifiutataSubito) {
    // Builds nested elements: 2 levels give <a><a></a></a>, so the number passed is exactly the
    // depth of the document.
    const auto annidata = [](int livelli) {
        return QString(QStringLiteral("<a>")).repeated(livelli) +
               QString(QStringLiteral("</a>")).repeated(livelli);
    };
    // The limit is inclusive: a document of exactly the maximum depth loads, and one more level is
    // refused.
    EXPECT_TRUE(XMLLoadData(annidata(XML_PROFONDITA_MASSIMA)));
    EXPECT_FALSE(XMLLoadData(annidata(XML_PROFONDITA_MASSIMA + 1)));
    // 700 KB of nesting: refused at once, without building it.
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(XMLLoadData(annidata(100000)));
    // The depth check also works on its own over UTF-8 bytes. The time limit below covers this
    // call as well as the load above.
    EXPECT_FALSE(ProfonditaXmlEntro(annidata(100000).toUtf8()));
    EXPECT_LT(t.elapsed(), 5000);
}

TEST(XMLRintraccio, NessunaEntitaEsterna) {
    // A reply that names a file of this machine gets nothing of it.
    const auto d = XMLLoadData(QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM "
                                              "\"file:///etc/passwd\">]><r><a>&x;</a></r>"));
    // Refusing the document and loading it without the entity are both accepted. What must not
    // appear is the file's content, recognised by the word "root".
    if (d) {
        EXPECT_FALSE(XMLGetNodeValue(d->documentElement(), "a").contains("root"));
    }
}

TEST(ElencoImmobili, OgniTipoNellaSuaLista) {
    // "F" and "f" are buildings, "T" land, a unit with another kind or none in no list.
    const QString xml = RispostaImmobili({Unita("F", "1"), Unita("T", "2"), Unita("f", "3"), Unita("-", "4"),
                                          Unita("X", "5"), Unita("t", "6")});
    TElencoImmobili fabbricati;
    ASSERT_TRUE(AnalizzaElencoImmobili(xml, tiFabbricati, fabbricati));
    TElencoImmobili terreni;
    ASSERT_TRUE(AnalizzaElencoImmobili(xml, tiTerreni, terreni));
    const auto fogli = [](const TElencoImmobili& e) {
        QStringList l;
        // The list carries its own kind, which selects the column set: the sheet need not stand at
        // the same index for buildings and land.
        for (const auto& r : e.Righe)
            l << r.at(Colonna(e.Tipo, "Foglio"));
        return l;
    };
    EXPECT_EQ(fogli(fabbricati), QStringList({"1", "3"}));
    EXPECT_EQ(fogli(terreni), QStringList({"2", "6"}));
    int t = 0;
    int f = 0;
    // The count does not follow the same rule as the lists. It takes T and t as land and the other
    // four units as buildings, so it gives 4 where the building list has only 2 rows.
    ASSERT_TRUE(ContaElencoImmobili(xml, t, f));
    EXPECT_EQ(t, 2);
    EXPECT_EQ(f, 4) << "no kind and an unknown kind count as buildings";
    // The details of the transaction, account, paging and product are filled by the same call that
    // builds the rows.
    EXPECT_EQ(fabbricati.Info.Transazione.Data, "2024-03-05 10:11:12");
    EXPECT_EQ(fabbricati.Info.TickedId, "T-77");
    EXPECT_EQ(fabbricati.Info.RecAccount.Codice, "CLI01");
    EXPECT_EQ(fabbricati.Info.RecAccount.Qta, "3");
    EXPECT_EQ(fabbricati.Info.Paginazione.NroRigheTot, "6");
    EXPECT_EQ(fabbricati.Info.Prodotto.Cd, "RI");
}

TEST(ElencoImmobili, ColonneValoriELarghezze) {
    // Every row has as many fields as its kind has columns, so a column added or removed changes
    // these numbers and the width the fuzz test checks.
    EXPECT_EQ(ColonneElencoImmobili(tiFabbricati).size(), 38u);
    EXPECT_EQ(ColonneElencoImmobili(tiTerreni).size(), 41u);
    TUnitaProva u;
    u.Tipo = "F";
    // Seventy characters, ten more than the column takes, to show that a long value is cut and
    // does not make the parse fail.
    u.Titolarita = QString(70, u'P');
    u.Categoria = "A02";
    TElencoImmobili e;
    // The category table is keyed in lower case while the unit says A02, so the lookup has to
    // ignore case to find the description.
    ASSERT_TRUE(AnalizzaElencoImmobili(RispostaImmobili({u}), tiFabbricati, e,
                                       {{"a02", "Abitazione di tipo civile"}}));
    // Fatal, because front() on an empty list is undefined behaviour.
    ASSERT_EQ(e.Righe.size(), 1u);
    const QStringList& r = e.Righe.front();
    const auto v = [&](const char* c) { return r.at(Colonna(tiFabbricati, c)); };
    EXPECT_EQ(v("Titolarit\u00e0"), QString(60, u'P')) << "cut to the column's width";
    EXPECT_EQ(v("Codice_comune"), "H501");
    EXPECT_EQ(v("Desc_comune"), "ROMA");
    EXPECT_EQ(v("Foglio_sez_urbana"), "U");
    EXPECT_EQ(v("Categoria_codice"), "A02");
    EXPECT_EQ(v("Categoria_descr"), "Abitazione di tipo c") << "the table's description, cut to 20";
    EXPECT_EQ(v("Rendita_catastale"), "1234.56");
    EXPECT_EQ(v("Rendita_catastale_divisa"), "EUR");
    EXPECT_EQ(v("Codice_fiscale"), "RSSMRA80A01H501U");
    EXPECT_EQ(v("Dati_aggiornati_al"), "2024-03-01");
    EXPECT_EQ(v("PF_PG"), "F");
    EXPECT_EQ(v("Elemento_corrispondente"), "");
    // Without the table's row the reply's own description stays.
    TElencoImmobili senza;
    // The table has only b01, so A02 is not found. The reply's description has 17 characters and
    // fits the column's 20 uncut.
    ASSERT_TRUE(AnalizzaElencoImmobili(RispostaImmobili({u}), tiFabbricati, senza, {{"b01", ""}}));
    EXPECT_EQ(senza.Righe.front().at(Colonna(tiFabbricati, "Categoria_descr")), "Abitazione civile");
}

TEST(ElencoImmobili, PartiObbligatorieMancanti) {
    const QString buona = RispostaImmobili({Unita("T", "1")});
    const struct {
        const char* Togli;
        const char* Metti;
    } casi[] = {
        {"<TRANSAZIONE ", "<ALTRO "}, {"</TRANSAZIONE>", "</ALTRO>"}, {"<RECACCOUNT>", "<RECX>"},
        {"</RECACCOUNT>", "</RECX>"}, {"<Paginazione>", "<Pag>"},     {"</Paginazione>", "</Pag>"},
        {"<Prodotto ", "<Prod "},     {"</Prodotto>", "</Prod>"},
    };
    for (const auto& c : casi) {
        QString xml = buona;
        xml.replace(QString::fromLatin1(c.Togli), QString::fromLatin1(c.Metti));
        TElencoImmobili e;
        EXPECT_FALSE(AnalizzaElencoImmobili(xml, tiTerreni, e)) << c.Togli;
        int t = 0;
        int f = 0;
        // The count and the list must agree on which replies are unusable, so each case is put to
        // both.
        EXPECT_FALSE(ContaElencoImmobili(xml, t, f)) << c.Togli;
    }
    // No subject: no list and a false count.
    QString vuota = buona;
    // 10 is the length of <Soggetti>, so the removal starts just after the tag and leaves an empty
    // pair. The XML stays well formed, and the refusal comes from the missing subject alone.
    const qsizetype a = vuota.indexOf("<Soggetti>") + 10;
    vuota.remove(a, vuota.indexOf("</Soggetti>") - a);
    TElencoImmobili e;
    EXPECT_FALSE(AnalizzaElencoImmobili(vuota, tiTerreni, e));
    // A reply with subjects but no units of the kind: parsed, empty.
    TElencoImmobili f;
    // An empty list is a success when the subject is there; only a reply without any subject is an
    // error.
    EXPECT_TRUE(AnalizzaElencoImmobili(buona, tiFabbricati, f));
    EXPECT_TRUE(f.Righe.empty());
}

TEST(PercentualePossesso, DalTitolo) {
    // The share is read from the fraction after "per" and returned as a percentage with a decimal
    // comma. A fraction above one, such as 3/2, gives 0 and not 150. A title without a fraction,
    // or with a zero above or below the line, gives an empty string, which callers must tell apart
    // from 0.
    const struct {
        const char* Titolo;
        const char* Quota;
    } casi[] = {
        {"Proprieta' per 1/2", "50"},
        {"Proprieta' per 1/3", "33,3333333333333"},
        {"Proprieta' per 3/2", "0"},
        {"Proprieta' per 1000/1000", "100"},
        {"Proprieta'", ""},
        {"Proprieta' 12", ""},
        {"Proprieta' per 0/2", ""},
        {"Proprieta' per 1/0", ""},
        {"", ""},
    };
    for (const auto& c : casi)
        EXPECT_EQ(GetPercentualePossesso(QString::fromLatin1(c.Titolo)), QString::fromLatin1(c.Quota))
            << c.Titolo;
}

TEST(BustaPrepagato, CodiciErroreEScrittura) {
    EXPECT_EQ(GetMsgCodiceErrore("4600"),
              "conto prepagato con credito non sufficiente per effettuare la richiesta");
    EXPECT_EQ(GetMsgCodiceErrore("12005"), "Codice fiscale errato");
    // A code without an explanation comes back unchanged, even when empty or not a number, so a
    // message can still show what the service sent.
    EXPECT_EQ(GetMsgCodiceErrore("9999"), "9999");
    EXPECT_EQ(GetMsgCodiceErrore(""), "");
    EXPECT_EQ(GetMsgCodiceErrore("abc"), "abc");
    // Values are escaped by the writer: a code cannot break the request.
    const QString xml = XmlRichiestaRintraccio("AB</CodiceFiscale><X>&");
    const auto richiesta = XMLLoadData(xml);
    ASSERT_TRUE(richiesta) << xml.toStdString();
    EXPECT_EQ(XMLGetNodeValue(richiesta->documentElement(), "CodiceFiscale"), "AB</CodiceFiscale><X>&");
    // Had the code broken out of its element, the X in it would appear as an extra child of the
    // root. Three children and an unchanged value show that it stayed text.
    EXPECT_EQ(XMLSelectNodes(richiesta->documentElement(), "*").size(), 3);
    EXPECT_EQ(xml.count("\r\n"), 5);
    const QByteArray env = SoapEnvelope("urn:ns", "op", {{"xml", "<a>&</a>"}});
    const auto d = XMLLoadData(QString::fromUtf8(env));
    ASSERT_TRUE(d);
    // Three steps down from the root: body, operation, parameter. Reading the text undoes the
    // escaping, so the value must return exactly as it was given.
    EXPECT_EQ(d->documentElement().firstChildElement().firstChildElement().firstChildElement().text(),
              "<a>&</a>");
    // Replacement is one for one: the six characters of the leading path become six underscores,
    // and the blank and the colon one each.
    EXPECT_EQ(NomeFileSicuro("../..\\a b:c"), "______a_b_c");
    EXPECT_EQ(NomeFileSicuro("RSSMRA80A01H501U"), "RSSMRA80A01H501U");
    // The five parts are joined without separators in this order, so here the digest is that of
    // "kt3304CF".
    EXPECT_EQ(TWebServiceElencoImmobili::GetAuthentication("k", "t", "3304", "C", "F"),
              QString::fromLatin1(QCryptographicHash::hash("kt3304CF", QCryptographicHash::Md5).toHex()));
}

TEST(ElencoImmobili, FuzzNonCadeMai) {
    // Mutated replies: flipped, cut, doubled and spliced pieces. Whatever
    // the input, the parser answers without crashing and a list it returns
    // has rows of the list's width.
    const QString base = RispostaImmobili({Unita("F", "1"), Unita("T", "2"), Unita("-", "3")});
    // A fixed seed gives the same numbers at every run, so a failing round can be repeated.
    QRandomGenerator g(20261213);
    // Pieces that matter to an XML parser: delimiters, CDATA marks, entities and the reply's own
    // tags. The lone surrogate is a character with no valid UTF-8 form.
    const QStringList pezzi{"<",
                            ">",
                            "</",
                            "<![CDATA[",
                            "]]>",
                            "&",
                            "&amp;",
                            "\"",
                            "<Soggetti>",
                            "</Soggetti>",
                            "<elenco-immobili>",
                            "tipo-catasto=\"T\"",
                            "\u00e8",
                            QString(QChar(0xD800)),
                            "\0"};
    for (int n = 0; n < 4000; ++n) {
        QString xml = base;
        const int mutazioni = 1 + int(g.bounded(6));
        for (int m = 0; m < mutazioni; ++m) {
            // The position may equal the length, meaning the end of the text. The added 1 also
            // keeps the bound above zero when an earlier cut has left nothing.
            const int pos = int(g.bounded(quint32(xml.size() + 1)));
            switch (g.bounded(5)) {
            case 0:
                // Replacing needs an existing character, so a position at the very end is passed
                // over. The new one is printable ASCII, from 0x20 to 0x7e.
                if (pos < xml.size()) xml[pos] = QChar(char16_t(g.bounded(0x20, 0x7f)));
                break;
            case 1:
                xml.truncate(pos);
                break;
            case 2:
                xml.insert(pos, pezzi.at(int(g.bounded(quint32(pezzi.size())))));
                break;
            case 3:
                xml.remove(pos, int(g.bounded(40)));
                break;
            default:
                xml.insert(pos, xml.mid(int(g.bounded(quint32(xml.size() + 1))), int(g.bounded(200))));
            }
        }
        for (int tipo : {tiFabbricati, tiTerreni}) {
            TElencoImmobili e;
            // Refusing a damaged reply is a right answer; only a list that was accepted must have
            // complete rows.
            if (!AnalizzaElencoImmobili(xml, tipo, e)) continue;
            for (const auto& r : e.Righe) {
                ASSERT_EQ(r.size(), qsizetype(ColonneElencoImmobili(tipo).size()));
            }
        }
        int t = 0;
        int f = 0;
        // The result is ignored on purpose: the counters must not be negative whether the reply
        // was accepted or not.
        ContaElencoImmobili(xml, t, f);
        ASSERT_GE(t, 0);
        ASSERT_GE(f, 0);
        GetPercentualePossesso(xml.left(60));
    }
}

TEST(ElencoImmobili, UnaRispostaLungaCostaQuantoLeggerla) {
    // One subject and one municipality holding 40,000 units. The floor is the
    // plainest reading of the same reply: every token of it, once, with the
    // stream reader fed in pieces. Building the list may cost a few times
    // that, never a multiple that grows with the reply.
    std::vector<TUnitaProva> unita(40000, Unita("F", "7"));
    // The last unit differs from the rest, so finding 8 in the last row proves that the list
    // reaches the end of the reply and keeps its order.
    unita.back().Foglio = QStringLiteral("8");
    const QString xml = RispostaImmobili(unita);
    const auto pavimento = [&xml] {
        QElapsedTimer t;
        t.start();
        const QByteArray dati = xml.toUtf8();
        QXmlStreamReader x;
        qsizetype letti = 0, elementi = 0;
        for (;;) {
            const auto token = x.readNext();
            if (token == QXmlStreamReader::StartElement) ++elementi;
            if (token == QXmlStreamReader::EndDocument) break;
            // The reader reports Invalid when it runs out of input, and goes on once more is
            // added. When all pieces have been given, Invalid ends the loop, so a faulty text
            // cannot keep it running forever.
            if (token == QXmlStreamReader::Invalid) {
                if (letti >= dati.size()) break;
                x.addData(dati.mid(letti, 64 * 1024));
                letti += 64 * 1024;
            }
        }
        // More than ten elements for each unit: a reading that stopped early would give a floor
        // too low and make the comparison below meaningless.
        EXPECT_GT(elementi, 40000 * 10);
        return t.nsecsElapsed();
    };
    // The faster of two runs is kept, so that a single disturbed reading does not raise the floor
    // and loosen the limit.
    const qint64 base = std::min(pavimento(), pavimento());
    TElencoImmobili e;
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(AnalizzaElencoImmobili(xml, tiFabbricati, e));
    const qint64 lista = t.nsecsElapsed();
    ASSERT_EQ(e.Righe.size(), 40000u);
    EXPECT_EQ(e.Righe.front().at(Colonna(tiFabbricati, "Foglio")), QStringLiteral("7"));
    EXPECT_EQ(e.Righe.back().at(Colonna(tiFabbricati, "Foglio")), QStringLiteral("8"));
    RecordProperty("rapporto", std::to_string(double(lista) / double(base)));
    // The limit is relative, so it holds on slow and fast machines alike: with a floor of 50 ms
    // the list must take less than 600 ms. The divisions turn nanoseconds into milliseconds for
    // the message.
    EXPECT_LT(lista, 12 * base) << "lettura: " << base / 1000000 << " ms, elenco: " << lista / 1000000
                                << " ms";
}
