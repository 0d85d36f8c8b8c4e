/*
 * Builds XML replies as plain strings, from the inside out. A unit description becomes one
 * Immobile element, a list of them is wrapped in a complete inner document, and that document is
 * then embedded as text in the reply of a search. The count reply stands alone. Nothing is parsed
 * or checked here, so a test can just as well produce odd or incomplete replies.
 */
#pragma once
// Replies of the property service written by the tests: the inner property
// reply with its subjects, municipalities and units, and the outer replies
// of the search and of the count.

#include <QString>
#include <QStringList>

#include <vector>

// The defaults describe a complete unit, so a test sets only what it is about. Tipo comes first
// and can be given alone in braces; the order of the fields matters to such initialisers.
struct TUnitaProva {
    QString Tipo; // "tipo-catasto"; "-" leaves the attribute out
    QString Foglio = QStringLiteral("12");
    QString Mappale = QStringLiteral("345");
    QString Sub = QStringLiteral("1");
    QString Partita = QStringLiteral("99");
    QString Titolarita = QStringLiteral("Proprieta' per 1/2");
    QString Rendita = QStringLiteral("1234.56");
    QString Categoria = QStringLiteral("A02");
    QString Sezione;
};

// Only Titolarita is escaped, since its default holds an apostrophe. The other values go in as
// they are and must already be valid XML text.
inline QString UnitaXml(const TUnitaProva& u) {
    // An empty Tipo still writes the attribute, with an empty value; only "-" removes it.
    const QString tipo =
        u.Tipo == QLatin1String("-") ? QString() : QStringLiteral(" tipo-catasto=\"%1\"").arg(u.Tipo);
    // One Rendita fills all three income elements. The nine values are replaced in a single pass,
    // so a percent sign inside a value is not taken for a placeholder.
    return QStringLiteral(
               "<Immobile%1><Titolarita>%2</Titolarita><Ubicazione sezione=\"%3\">VIA ROMA 1</Ubicazione>"
               "<Foglio sez-urbana=\"U\">%4</Foglio><Mappale>%5</Mappale><Sub>%6</Sub>"
               "<Partita>%7</Partita><Categoria codice=\"%8\" descrizione=\"Abitazione civile\" "
               "zona=\"1\">%8</Categoria><Classe>2</Classe><Consistenza ha=\"1\" ca=\"2\" are=\"3\" "
               "um=\"vani\" valore=\"5\">5 vani</Consistenza>"
               "<RenditaCatastale divisa=\"EUR\" nota1=\"n\">%9</RenditaCatastale>"
               "<RenditaAgraria divisa=\"EUR\">%9</RenditaAgraria>"
               "<RenditaDominicale divisa=\"EUR\">%9</RenditaDominicale></Immobile>")
        .arg(tipo, u.Titolarita.toHtmlEscaped(), u.Sezione, u.Foglio, u.Mappale, u.Sub, u.Partita,
             u.Categoria, u.Rendita);
}

// The inner reply with one subject and one municipality holding the units.
inline QString RispostaImmobili(const std::vector<TUnitaProva>& unita,
                                const QString& esito = QStringLiteral("0")) {
    QString immobili;
    for (const auto& u : unita)
        immobili += UnitaXml(u);
    // The row total is the number of units, so an empty vector gives 0 and an empty
    // elenco-immobili. The units are inserted last because these arg() calls are chained: a later
    // call would also replace markers found inside their text.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Risposta><WSRBS>"
               "<TRANSAZIONE data=\"2024-03-05T10:11:12.345+01:00\"><TICKETID>T-77</TICKETID>"
               "<ESITO codice=\"%1\">Esito della richiesta</ESITO>"
               "<RECACCOUNT><CODICE qta=\"3\">CLI01</CODICE></RECACCOUNT>"
               "<RISPOSTA><Paginazione><NroPag>1</NroPag><PagCorrente>1</PagCorrente><NroRigheTot>%2</"
               "NroRigheTot>"
               "</Paginazione><Prodotto cd=\"RI\" fmt=\"XML\"><Soggetti>"
               "<Soggetto PFPG=\"F\" dati-aggiornati-al=\"2024-03-01T00:00:00\"><CF>RSSMRA80A01H501U</CF>"
               "<Cognome>ROSSI</Cognome><Nome>MARIO</Nome><LuogoNascita>ROMA</LuogoNascita>"
               "<elenco-comuni><Comune codcom=\"H501\" codcons=\"RM1\" codcons-dh=\"X\" pr-cons=\"RM\">"
               "<DescCom>ROMA</DescCom><SiglaProv>RM</SiglaProv><DescProv>ROMA</DescProv>"
               "<elenco-immobili>%3</elenco-immobili></Comune></elenco-comuni></Soggetto>"
               "</Soggetti></Prodotto></RISPOSTA></TRANSAZIONE></WSRBS></Risposta>")
        .arg(esito)
        .arg(unita.size())
        .arg(immobili);
}

// The outer reply of the search: the inner one as CDATA (or as escaped text).
inline QString RispostaRicerca(const QString& codice, const QString& messaggio, const QString& interno,
                               bool cdata = true) {
    // A null interno leaves out Dati altogether, while an empty but non-null one gives an empty
    // XmlRibes. In CDATA form the inner text must not contain "]]>", which would end the section
    // early.
    const QString dati = interno.isNull()
                             ? QString()
                             : QStringLiteral("<Dati><XmlRibes>%1</XmlRibes></Dati>")
                                   .arg(cdata ? QStringLiteral("<![CDATA[") + interno + QStringLiteral("]]>")
                                              : interno.toHtmlEscaped());
    return QStringLiteral("<Risposta><Result><Code>%1</Code><Message>%2</Message></Result>%3</Risposta>")
        .arg(codice, messaggio, dati);
}

// The count is passed as text, so a test can also send an empty or non-numeric one. The code is
// repeated in the message: "5" gives "msg 5".
inline QString RispostaConteggio(const QString& codice, const QString& conteggio) {
    return QStringLiteral("<Risposta><Result><Code>%1</Code><Message>msg %1</Message></Result>"
                          "<Dati><Conteggio>%2</Conteggio></Dati></Risposta>")
        .arg(codice, conteggio);
}
