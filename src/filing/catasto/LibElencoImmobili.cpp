/*
 * Turns the XML reply of a cadastral search into a list of buildings or of land, and runs the paid
 * search that fetches such a reply. One column table drives both lists: it sizes the fields and
 * tells where in the XML each value is read, so rows and fields agree by position. The search
 * checks code, settings, connection, client version and credit, and asks for consent before it
 * sends the paid request. The reply then comes back through a file in the temporary folder, is
 * stored under the taxpayer's key and is counted from the stored copy.
 */
#include "filing/catasto/LibElencoImmobili.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibImpostazioni.h"
#include "database/LibTraceLog.h"
#include "filing/LibDownload.h"
#include "filing/catasto/LibXML.h"
#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibStringUtils.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <array>

// Read at each use: LeggiConfigRintraccio copies the service time-out and the certificates from
// here, while the credit list download takes its own time-out directly. A change therefore acts
// from the next search on.
TOpzioniRintraccio OpzioniRintraccio;

namespace {

// Tells Valore which node a column starts from: none, the municipality, the unit or the subject.
// sgSoggettoData starts from the subject too, but marks a value of which only the first 10
// characters, the date, are wanted.
enum TSorgente : uint8_t { sgNessuna, sgComune, sgUnita, sgSoggetto, sgSoggettoData };

// Elemento and Attributo together choose the reading: both set means an attribute of a child, only
// Elemento the child's text, only Attributo an attribute of the node itself. Both null occurs only
// with sgNessuna, which Valore answers before it looks at them. Nome is decoded as UTF-8 and may
// hold accented letters; the other two are decoded as Latin-1 and must stay plain ASCII.
struct TDefColonna {
    const char* Nome;
    int Larghezza;
    // A column with both flags set appears in both lists. Of the 44 definitions, six are for land
    // only and three for buildings only, hence 44 - 6 = 38 building columns and 44 - 3 = 41 land
    // columns.
    bool Fabbricati;
    bool Terreni;
    TSorgente Sorgente;
    const char* Elemento;  // child element (nullptr: the node itself)
    const char* Attributo; // attribute (nullptr: the element's text)
};

// Every column of both lists in list order; the rendita columns differ.
constexpr std::array<TDefColonna, 44> DefColonne{{
    {"Elemento_corrispondente", 6, true, true, sgNessuna, nullptr, nullptr},
    {"Codice_comune", 5, true, true, sgComune, nullptr, "codcom"},
    {"Codice_conserv", 5, true, true, sgComune, nullptr, "codcons"},
    {"Codice_conserv_dh", 5, true, true, sgComune, nullptr, "codcons-dh"},
    {"Prov_conserv", 5, true, true, sgComune, nullptr, "pr-cons"},
    {"Desc_comune", 40, true, true, sgComune, "DescCom", nullptr},
    {"Sigla_prov", 2, true, true, sgComune, "SiglaProv", nullptr},
    {"Desc_prov", 20, true, true, sgComune, "DescProv", nullptr},
    {"Titolarit\u00e0", 60, true, true, sgUnita, "Titolarita", nullptr},
    {"Ubicazione", 50, true, true, sgUnita, "Ubicazione", nullptr},
    {"Ubicazione_sezione", 20, true, true, sgUnita, "Ubicazione", "sezione"},
    {"Foglio", 10, true, true, sgUnita, "Foglio", nullptr},
    {"Foglio_sez_urbana", 5, true, true, sgUnita, "Foglio", "sez-urbana"},
    {"Mappale", 5, true, true, sgUnita, "Mappale", nullptr},
    {"Sub", 2, true, true, sgUnita, "Sub", nullptr},
    {"Partita", 5, true, true, sgUnita, "Partita", nullptr},
    {"Categoria", 15, true, true, sgUnita, "Categoria", nullptr},
    {"Categoria_codice", 3, true, true, sgUnita, "Categoria", "codice"},
    {"Categoria_descr", 20, true, true, sgUnita, "Categoria", "descrizione"},
    {"Categoria_zone", 10, true, true, sgUnita, "Categoria", "zona"},
    {"Classe", 2, true, true, sgUnita, "Classe", nullptr},
    {"Consistenza", 10, true, true, sgUnita, "Consistenza", nullptr},
    {"Consistenza_ha", 10, true, true, sgUnita, "Consistenza", "ha"},
    {"Consistenza_ca", 10, true, true, sgUnita, "Consistenza", "ca"},
    {"Consistenza_are", 10, true, true, sgUnita, "Consistenza", "are"},
    {"Consistenza_um", 10, true, true, sgUnita, "Consistenza", "um"},
    {"Consistenza_valore", 10, true, true, sgUnita, "Consistenza", "valore"},
    {"Rendita_catastale", 15, true, false, sgUnita, "RenditaCatastale", nullptr},
    {"Rendita_catastale_divisa", 5, true, false, sgUnita, "RenditaCatastale", "divisa"},
    {"Rendita_catastale_nota1", 20, true, false, sgUnita, "RenditaCatastale", "nota1"},
    {"Rendita_agraria", 15, false, true, sgUnita, "RenditaAgraria", nullptr},
    {"Rendita_agraria_divisa", 5, false, true, sgUnita, "RenditaAgraria", "divisa"},
    {"Rendita_agraria_nota1", 20, false, true, sgUnita, "RenditaAgraria", "nota1"},
    {"Rendita_dominicale", 15, false, true, sgUnita, "RenditaDominicale", nullptr},
    {"Rendita_dominicale_divisa", 5, false, true, sgUnita, "RenditaDominicale", "divisa"},
    {"Rendita_dominicale_nota1", 20, false, true, sgUnita, "RenditaDominicale", "nota1"},
    {"Codice_fiscale", 16, true, true, sgSoggetto, "CF", nullptr},
    {"Denominazione", 60, true, true, sgSoggetto, "denominazione", nullptr},
    {"Sede", 30, true, true, sgSoggetto, "sede", nullptr},
    {"Cognome", 40, true, true, sgSoggetto, "Cognome", nullptr},
    {"Nome", 20, true, true, sgSoggetto, "Nome", nullptr},
    {"Luogo_nascita", 40, true, true, sgSoggetto, "LuogoNascita", nullptr},
    {"Dati_aggiornati_al", 12, true, true, sgSoggettoData, nullptr, "dati-aggiornati-al"},
    {"PF_PG", 1, true, true, sgSoggetto, nullptr, "PFPG"},
}};

// Keeps the table's order, which is also the order of the values in a row and of the fields in the
// in-memory table. The pointers lead into the constant table, so they stay valid for the whole
// run. A kind other than tiTerreni gets the building columns.
std::vector<const TDefColonna*> DefinizioniDi(int tipo) {
    std::vector<const TDefColonna*> l;
    for (const auto& c : DefColonne)
        if (tipo == tiTerreni ? c.Terreni : c.Fabbricati) l.push_back(&c);
    return l;
}

// For "Categoria_codice" the node is the unit, and the attribute "codice" of its child "Categoria"
// is cut to 3 characters. For "Codice_comune" no child is named, so "codcom" is read from the
// municipality itself.
QString Valore(const TDefColonna& c, const TElementoXml& soggetto, const TElementoXml& comune,
               const TElementoXml& unita) {
    const TElementoXml* nodo = nullptr;
    switch (c.Sorgente) {
    case sgNessuna:
        // The column has no source in the reply, but the empty value still takes its place in the
        // row, so that the columns after it keep their positions.
        return QString();
    case sgComune:
        nodo = &comune;
        break;
    case sgUnita:
        nodo = &unita;
        break;
    case sgSoggetto:
    case sgSoggettoData:
        nodo = &soggetto;
        break;
    }
    QString v;
    const QString elemento = c.Elemento ? QString::fromLatin1(c.Elemento) : QString();
    if (c.Attributo) {
        const QString attributo = QString::fromLatin1(c.Attributo);
        v = elemento.isEmpty() ? XMLGetNodeAttributeValue(*nodo, attributo)
                               : XMLGetNodeAttributeValue2(*nodo, elemento, attributo);
    } else {
        v = XMLGetNodeValue(*nodo, elemento);
    }
    // The column is 12 wide, so the width alone would turn "2024-03-15T10:20:30" into
    // "2024-03-15T1"; this cut leaves "2024-03-15".
    if (c.Sorgente == sgSoggettoData) v = v.left(10);
    // Cutting to the column width keeps each value within the text field that
    // CreaTabellaElencoImmobili makes for it.
    return v.left(c.Larghezza);
}

// The checked parts of a reply: the root, its information and its subjects.
struct TRispostaAnalizzata {
    // Must live as long as Soggetti, whose elements refer to nodes of this tree.
    std::unique_ptr<TAlberoXml> Documento;
    TInfoElencoImmobili Info;
    std::vector<TElementoXml> Soggetti;
};

// Fails at the first part that is missing: a root with children, the transaction, the account, the
// paging, the product, at least one subject. An empty text inside a part that exists is no
// failure. Info may be half filled after a false, so it is to be read only after a true.
bool AnalizzaRisposta(const QString& xml, TRispostaAnalizzata& r) {
    r.Documento = XMLLeggiAlbero(xml);
    const TElementoXml radice = XMLRadice(r.Documento.get());
    if (radice.isNull() || radice.Nodo->PrimoFiglio < 0) return false;
    const TElementoXml transazione = XMLSelectNode(radice, QStringLiteral("WSRBS/TRANSAZIONE"));
    if (transazione.isNull()) return false;
    // Keeps date and time to the second, with a space for the "T": "2024-03-15T10:20:30.500"
    // becomes "2024-03-15 10:20:30".
    r.Info.Transazione.Data =
        XMLGetNodeAttributeValue(transazione, QStringLiteral("data")).left(19).replace(u'T', u' ');
    r.Info.TickedId = XMLGetNodeValue(transazione, QStringLiteral("TICKETID"));
    const TElementoXml account = XMLSelectNode(transazione, QStringLiteral("RECACCOUNT"));
    if (account.isNull()) return false;
    r.Info.RecAccount.Codice = XMLGetNodeValue(account, QStringLiteral("CODICE"));
    r.Info.RecAccount.Qta =
        XMLGetNodeAttributeValue2(account, QStringLiteral("CODICE"), QStringLiteral("qta"));
    const TElementoXml pagine = XMLSelectNode(transazione, QStringLiteral("RISPOSTA/Paginazione"));
    if (pagine.isNull()) return false;
    r.Info.Paginazione.NroPag = XMLGetNodeValue(pagine, QStringLiteral("NroPag"));
    r.Info.Paginazione.PagCorrente = XMLGetNodeValue(pagine, QStringLiteral("PagCorrente"));
    r.Info.Paginazione.NroRigheTot = XMLGetNodeValue(pagine, QStringLiteral("NroRigheTot"));
    const TElementoXml prodotto = XMLSelectNode(transazione, QStringLiteral("RISPOSTA/Prodotto"));
    if (prodotto.isNull()) return false;
    r.Info.Prodotto.Cd = XMLGetNodeAttributeValue(prodotto, QStringLiteral("cd"));
    r.Info.Prodotto.Fmt = XMLGetNodeAttributeValue(prodotto, QStringLiteral("fmt"));
    r.Soggetti = XMLSelectNodes(prodotto, QStringLiteral("Soggetti/*"));
    return !r.Soggetti.empty();
}

// Walks every unit of every municipality of every subject, in document order.
template <class F> void PerOgniUnita(const TRispostaAnalizzata& r, F&& f) {
    // The first path starts from a subject, the second from a municipality. A subject without
    // municipalities, or a municipality without units, just adds no call of f, while a property
    // listed under two subjects is passed twice, once with each.
    const QString comuni = QStringLiteral("elenco-comuni/*");
    const QString immobili = QStringLiteral("elenco-immobili/*");
    for (const TElementoXml& soggetto : r.Soggetti)
        for (const TElementoXml& comune : XMLSelectNodes(soggetto, comuni))
            for (const TElementoXml& unita : XMLSelectNodes(comune, immobili))
                f(soggetto, comune, unita);
}

// The building categories of "tbgen_tabb" by lower-case code, when the table exists.
QHash<QString, QString> CategorieFabbricati() {
    // An empty map is a valid answer: AnalizzaElencoImmobili then leaves the descriptions as they
    // came in the reply.
    QHash<QString, QString> categorie;
    if (!EsisteTabella(QStringLiteral("tbgen_tabb"), false)) return categorie;
    // The codes are trimmed and lower-cased exactly as the lookup does it; a change to one side
    // must be made to the other. When two rows reduce to the same code, the later one wins.
    for (const QVariantList& riga : SelezionaRighe(QStringLiteral("select key1, descr from tbgen_tabb")))
        if (riga.size() == 2)
            categorie.insert(riga.at(0).toString().trimmed().toLower(), riga.at(1).toString());
    return categorie;
}

// The default is an empty text, so callers need only isEmpty to recognise a setting that was never
// made; trimming makes a value of blanks count as not set too.
QString Impostazione(const QString& nome) {
    return LeggiImpostazione(siGlobale, nome, QString()).toString().trimmed();
}

} // namespace

// Each list is built once, at the first call, and the reference returned stays valid for the whole
// run. Names and widths come from DefinizioniDi, as the row values do, so position i is the same
// column in both.
const std::vector<TColonnaElencoImmobili>& ColonneElencoImmobili(int tipo) {
    static const auto crea = [](int t) {
        std::vector<TColonnaElencoImmobili> l;
        for (const TDefColonna* c : DefinizioniDi(t))
            l.push_back({QString::fromUtf8(c->Nome), c->Larghezza});
        return l;
    };
    static const std::vector<TColonnaElencoImmobili> fabbricati = crea(tiFabbricati);
    static const std::vector<TColonnaElencoImmobili> terreni = crea(tiTerreni);
    return tipo == tiTerreni ? terreni : fabbricati;
}

// Values go into the fields by position: a row must belong to the same kind and hold no more
// values than the list has columns. Every field is text, areas and incomes included, so the values
// appear as the reply wrote them.
TUniTable* CreaTabellaElencoImmobili(int tipo, const std::vector<QStringList>& righe) {
    TListaCampiDef campi;
    for (const auto& c : ColonneElencoImmobili(tipo))
        AggiungiCampoListaCampi(campi, c.Nome, tcText, c.Larghezza);
    TUniTable* t = CreaTabellaVirtuale(campi);
    if (!t) return nullptr;
    for (const QStringList& riga : righe) {
        t->Append();
        for (int i = 0; i < riga.size(); ++i)
            t->Fields(i)->SetAsString(riga.at(i));
        t->Post();
    }
    // Appending leaves the table on its last row; whoever reads it next expects to start from the
    // first.
    t->First();
    return t;
}

// The list owns its table. Copying is deleted in the class because two objects would otherwise
// close the same one.
TElencoImmobili::~TElencoImmobili() {
    if (ListaImmobili) ChiudiTabellaVirtuale(ListaImmobili);
}

// Besides the settings it takes the time-out and certificates from OpzioniRintraccio, and the
// software number and temporary folder from PrgConf. Nothing is checked here:
// AggiornaElencoImmobili is what refuses an empty customer code or address.
TConfigRintraccio LeggiConfigRintraccio() {
    TConfigRintraccio c;
    c.CodiceCliente = Impostazione(IMP_RINTRACCIO_CODICE_CLIENTE);
    c.Servizio.Indirizzo = Impostazione(IMP_RINTRACCIO_INDIRIZZO);
    c.Servizio.Namespace = Impostazione(IMP_RINTRACCIO_NAMESPACE);
    c.Servizio.ChiaveRicerca = Impostazione(IMP_RINTRACCIO_CHIAVE_RICERCA);
    c.Servizio.ChiaveConteggio = Impostazione(IMP_RINTRACCIO_CHIAVE_CONTEGGIO);
    c.Servizio.Software = QString::number(PrgConf.AppInfo.IdApplicazioneCaf);
    c.Servizio.TimeoutMs = OpzioniRintraccio.TimeoutMs;
    c.Servizio.CertificatiAttendibili = OpzioniRintraccio.CertificatiAttendibili;
    c.Servizio.CartellaTemp = PrgConf.Dirs.Temp;
    c.UrlListaCrediti = Impostazione(IMP_RINTRACCIO_LISTA_CREDITI);
    c.NumeroVerde = Impostazione(IMP_RINTRACCIO_NUMERO_VERDE);
    return c;
}

// True means that the reply was well formed, not that it held units of this kind: callers must
// look at Righe as well. On false the list has no rows and already carries the new Tipo, while
// Info keeps its former content.
bool AnalizzaElencoImmobili(const QString& xml, int tipo, TElencoImmobili& elenco,
                            const QHash<QString, QString>& categorie) {
    elenco.Righe.clear();
    elenco.Tipo = tipo;
    TRispostaAnalizzata r;
    if (!AnalizzaRisposta(xml, r)) return false;
    elenco.Info = r.Info;
    const auto colonne = DefinizioniDi(tipo);
    const QString tipoVoluto = tipo == tiTerreni ? QStringLiteral("T") : QStringLiteral("F");
    // Positions of code and description within a row. DefColonne flags both columns for buildings,
    // so neither stays -1 where they are used; taking that flag from one of them would make the
    // access below invalid.
    int colonnaCodice = -1;
    int colonnaDescr = -1;
    for (int i = 0; i < int(colonne.size()); ++i) {
        if (qstrcmp(colonne[size_t(i)]->Nome, "Categoria_codice") == 0) colonnaCodice = i;
        if (qstrcmp(colonne[size_t(i)]->Nome, "Categoria_descr") == 0) colonnaDescr = i;
    }
    PerOgniUnita(r, [&](const TElementoXml& soggetto, const TElementoXml& comune, const TElementoXml& unita) {
        // compare gives 0 on a match, so any other result skips the unit. A unit whose kind is
        // neither "T" nor "F" enters neither list.
        if (XMLGetNodeAttributeValue(unita, QStringLiteral("tipo-catasto"))
                .compare(tipoVoluto, Qt::CaseInsensitive))
            return;
        QStringList riga;
        riga.reserve(int(colonne.size()));
        for (const TDefColonna* c : colonne)
            riga << Valore(*c, soggetto, comune, unita);
        // The program's own table goes before the description in the reply: code "A02" is looked
        // up as "a02", and the text found is cut to the 20 characters of its column. Without an
        // entry the reply's own text stays.
        if (tipo == tiFabbricati && !categorie.isEmpty()) {
            const QString descr = categorie.value(riga.at(colonnaCodice).trimmed().toLower());
            if (!descr.isEmpty()) riga[colonnaDescr] = descr.left(colonne[size_t(colonnaDescr)]->Larghezza);
        }
        elenco.Righe.push_back(std::move(riga));
    });
    return true;
}

// Makes the same walk as the lists but builds no rows. Two "T" units and one without a kind give 2
// and 1; a refused reply gives 0 and 0.
bool ContaElencoImmobili(const QString& xml, int& terreni, int& fabbricati) {
    terreni = 0;
    fabbricati = 0;
    TRispostaAnalizzata r;
    if (!AnalizzaRisposta(xml, r)) return false;
    PerOgniUnita(r, [&](const TElementoXml&, const TElementoXml&, const TElementoXml& unita) {
        if (XMLGetNodeAttributeValue(unita, QStringLiteral("tipo-catasto"))
                .compare(u"T", Qt::CaseInsensitive) == 0)
            ++terreni;
        else
            ++fabbricati;
    });
    return true;
}

// Each step that yields nothing ends in null, an empty list included, so a result that is not null
// has a table with at least one row. If an exception comes midway, the object's destructor closes
// the table it may already have.
std::unique_ptr<TElencoImmobili> GetElencoImmobili(const QString& codFisc, int tipo) {
    try {
        if (!EsisteElencoImmobili(codFisc)) return nullptr;
        const QString xml = GetFileXMLElencoImmobili(codFisc);
        if (xml.isEmpty()) return nullptr;
        auto elenco = std::make_unique<TElencoImmobili>();
        const QHash<QString, QString> categorie =
            tipo == tiFabbricati ? CategorieFabbricati() : QHash<QString, QString>();
        if (!AnalizzaElencoImmobili(xml, tipo, *elenco, categorie) || elenco->Righe.empty()) return nullptr;
        elenco->ListaImmobili = CreaTabellaElencoImmobili(tipo, elenco->Righe);
        if (!elenco->ListaImmobili) return nullptr;
        return elenco;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetElencoImmobili"), QStringLiteral("Codice fiscale: ") + codFisc);
        return nullptr;
    }
}

// The counters are cleared here too, because the return for a code without a stored reply never
// reaches ContaElencoImmobili.
bool GetCountElencoImmobili(const QString& codFisc, int& terreni, int& fabbricati) {
    terreni = 0;
    fabbricati = 0;
    try {
        if (!EsisteElencoImmobili(codFisc)) return false;
        return ContaElencoImmobili(GetFileXMLElencoImmobili(codFisc), terreni, fabbricati);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetCountElencoImmobili"),
                         QStringLiteral("Codice fiscale: ") + codFisc);
        return false;
    }
}

bool SalvaElencoImmobili(const QString& codFisc, const QString& xml, const QString& timeStamp) {
    // A reply just paid for is the newest there is, whatever the clock says.
    return AggiornaTabellaElencoImmobili(codFisc, xml, timeStamp, true);
}

// The result and trovato answer different questions. False means the list could not be read, and
// the search stops; true with trovato false means it was read but does not name the customer,
// which leads to the activation notice.
bool GetConteggioCodiceCliente(const TConfigRintraccio& config, const QString& codCliente, int& numero,
                               bool& trovato) {
    numero = 0;
    trovato = false;
    try {
        if (config.UrlListaCrediti.isEmpty()) return false;
        const auto documento =
            XMLLoadData(HTTPReadString(config.UrlListaCrediti, OpzioniRintraccio.TimeoutListaCreditiMs));
        if (!documento || documento->documentElement().isNull()) return false;
        for (QDomElement voce = documento->documentElement().firstChildElement(); !voce.isNull();
             voce = voce.nextSiblingElement()) {
            // Case is ignored, and the first entry that matches ends the search, even when its
            // number is unreadable.
            if (XMLGetNodeValue(voce, QStringLiteral("piva")).compare(codCliente, Qt::CaseInsensitive) != 0)
                continue;
            bool ok = false;
            numero = XMLGetNodeValue(voce, QStringLiteral("numero")).trimmed().toInt(&ok);
            // The customer exists but the figure is no number. VerificaCreditoRintraccio treats -1
            // like 0 and reports that no credit is available.
            if (!ok) numero = -1;
            trovato = true;
            break;
        }
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetConteggioCodiceCliente"));
        return false;
    }
}

// For callers with no configuration at hand. AggiornaElencoImmobili passes the one it has already
// read, so that all steps of a search use the same values.
bool GetConteggioCodiceCliente(const QString& codCliente, int& numero, bool& trovato) {
    return GetConteggioCodiceCliente(LeggiConfigRintraccio(), codCliente, numero, trovato);
}

// Ends in one of four ways: customer not listed, nothing bought, credit used up, or the question.
// With 50 bought and 47 used the credit is 3 and the user is asked; with 50 used it is 0, and the
// text is only shown.
bool VerificaCreditoRintraccio(int usati, int acquistati, bool trovato, const QString& numeroVerde) {
    const QString tempi = QStringLiteral("Tempi di evasione: immediata");
    QStringList righe{
        QStringLiteral("Servizio di rintraccio immobili"), QString(),
        QStringLiteral("Propone i dati catastali relativi agli immobili"),
        QStringLiteral("presenti su tutto il territorio nazionale e l'importazione degli stessi."),
        QString()};
    // Adds the closing line that all the notices share, so it must be called after the lines of
    // the case at hand and before the text is shown.
    const auto fine = [&righe] { righe << QStringLiteral("Il servizio è attivo dal Lunedì al Sabato."); };
    // Must come before the test on the amount: a customer not found has 0 bought as well and would
    // be told that the credit is missing instead of how to activate the service.
    if (!trovato) {
        righe << QStringLiteral("Per attivare il servizio di rintraccio immobili,")
              << QStringLiteral("non esiti a contattarci al numero verde ") + numeroVerde << QString()
              << tempi;
        fine();
        ViewMessaggio(righe);
        return false;
    }
    if (acquistati <= 0) {
        righe << QStringLiteral("Credito non disponibile") << QString() << tempi << QString();
        fine();
        ViewMessaggio(righe);
        return false;
    }
    const int credito = acquistati - usati;
    righe << QStringLiteral("Credito disponibile per rintraccio immobili: ") + QString::number(credito)
          << QString() << tempi << QString();
    fine();
    if (credito <= 0) {
        ViewMessaggio(righe);
        return false;
    }
    // Only an explicit "Procedi" starts a paid request: closing the question
    // is no consent.
    return ViewQueryMessaggioRigheCaption(righe, QString(), tmConferma, {tbOk, tbAnnulla}, tbOk,
                                          {QStringLiteral("Procedi"), QStringLiteral("Annulla")}) == mrOk;
}

bool VerificaCreditoRintraccio(int usati, int acquistati, bool trovato) {
    return VerificaCreditoRintraccio(usati, acquistati, trovato, Impostazione(IMP_RINTRACCIO_NUMERO_VERDE));
}

// The length is tested before the full check: 16 characters for a person's code, 11 for a numeric
// one. An empty result means that the caller must stop, with the user already told.
QString CodiceFiscaleRintraccio(const QString& key1) {
    const QString codice = GetCodFiscDaKey1(key1.trimmed()).trimmed().toUpper();
    // The check lets an empty code or one starting with "#" pass: neither is a person.
    if (codice.isEmpty() || codice.startsWith(u'#') || (codice.size() != 16 && codice.size() != 11)) {
        ViewMessaggio({QStringLiteral("Codice fiscale non valido: ") + key1.trimmed()}, QString(),
                      tmAttenzione);
        return QString();
    }
    return ControllaCodiceFiscale(codice, QString(), QString(), false) ? codice : QString();
}

// Checks that need no network come first, and the paid call comes last, after consent. A false can
// therefore mean a refusal, a cancelled question or a failure; the stored reply is replaced only
// once a new one has been read back whole from its file.
bool AggiornaElencoImmobili(const QString& codFisc) {
    // The wait window closes on every road.
    struct TGuardiaAttesa {
        TWaitForm* Form = nullptr;
        ~TGuardiaAttesa() {
            if (Form) FreeWaitForm(Form);
        }
    } guardia;
    try {
        // Two forms of the code run through this method: chiave, as given by the caller, is the
        // key under which the reply is stored and counted, while codice, without the part from "_"
        // on, is what the service receives. Swapping them would store the reply where the caller
        // does not look for it.
        QString chiave = codFisc.trimmed();
        if (chiave.isEmpty()) {
            QString valore;
            if (ViewInputMessaggio(QStringLiteral("Inserire codice fiscale"), QString(), valore, itEdit, {},
                                   tmPersonalizzato, {tbOk, tbAnnulla}, tbOk) != mrOk)
                return false;
            chiave = valore.trimmed().toUpper();
            if (chiave.isEmpty()) return false;
        }
        // What is sent to a paid service is the real codice fiscale, checked.
        const QString codice = CodiceFiscaleRintraccio(chiave);
        if (codice.isEmpty()) return false;
        const TConfigRintraccio config = LeggiConfigRintraccio();
        if (config.CodiceCliente.isEmpty()) {
            ViewMessaggio(
                {QStringLiteral("Codice cliente del servizio di rintraccio immobili non impostato."),
                 QStringLiteral("Indicarlo nelle impostazioni prima di effettuare la richiesta.")},
                QString(), tmAttenzione);
            return false;
        }
        if (config.Servizio.Indirizzo.isEmpty()) {
            ViewMessaggio({QStringLiteral("Indirizzo del servizio di rintraccio immobili non impostato.")},
                          QString(), tmAttenzione);
            return false;
        }
        guardia.Form = CreateWaitForm(QStringLiteral("Rintraccio immobili"));
        TWaitForm* attesa = guardia.Form;
        SetStepWaitForm(attesa, 1, QStringLiteral("Rintraccio immobili per: ") + codice);
        SetStepWaitForm(attesa, 2, QStringLiteral("Verifica connessione"));
        // Both the count and the search write their replies into this folder, so it has to exist
        // before the first of them.
        QDir().mkpath(config.Servizio.CartellaTemp);
        const QString nomeFile =
            QDir(config.Servizio.CartellaTemp)
                .filePath(QStringLiteral("ri_") + NomeFileSicuro(codice) + QStringLiteral(".xml"));
        TWebServiceElencoImmobili servizio(config.Servizio, attesa);
        if (!servizio.CheckConnection()) return false;
        SetStepWaitForm(attesa, 3, QStringLiteral("Verifica versione"));
        if (!servizio.CheckVersion(VERSIONE_CLIENT_RINTRACCIO)) return false;
        SetStepWaitForm(attesa, 4, QStringLiteral("Verifica disponibilità in corso..."));
        int usati = 0;
        int acquistati = 0;
        bool trovato = false;
        // The order matters, as each call runs only if the one before succeeded: used searches
        // from the service, bought ones from the credit list, then the notice that needs both.
        if (!servizio.ConteggioRintraccioImmobiliOstrane(config.CodiceCliente, usati) ||
            !GetConteggioCodiceCliente(config, config.CodiceCliente, acquistati, trovato) ||
            !VerificaCreditoRintraccio(usati, acquistati, trovato, config.NumeroVerde))
            return false;
        SetStepWaitForm(attesa, 4,
                        QStringLiteral("Rintraccio immobili in corso... (tempo massimo di attesa 2 minuti)"));
        // On true the file holds the inner document with the properties, not the envelope around
        // it; the file is the only way the reply gets back here.
        if (!servizio.RintraccioImmobiliOstrane(config.CodiceCliente, codice, nomeFile)) return false;
        SetStepWaitForm(attesa, 7, QString());
        const QString timeStamp = GetTimeStamp(QDateTime::currentDateTime(), false);
        QFile file(nomeFile);
        const QString xml = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        // A file that cannot be opened gives an empty text as well, so an existing stored reply is
        // never overwritten with nothing.
        if (xml.isEmpty()) return false;
        SetStepWaitForm(attesa, 5, QStringLiteral("Aggiornamento tabella elenco immobili"));
        if (!SalvaElencoImmobili(chiave, xml, timeStamp)) return false;
        int terreni = 0;
        int fabbricati = 0;
        // Counts what was stored rather than the text in hand, so a true also proves that the new
        // reply can be found and parsed again.
        const bool risultato = GetCountElencoImmobili(chiave, terreni, fabbricati);
        // Closed before the result is shown, so that the wait window does not stay up behind a
        // message that waits for the user.
        FreeWaitForm(guardia.Form);
        ViewMessaggio({QStringLiteral("Unità immobiliari trovate:"),
                       QStringLiteral("Terreni ") + QString::number(terreni),
                       QStringLiteral("Fabbricati ") + QString::number(fabbricati)});
        return risultato;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AggiornaElencoImmobili"));
        return false;
    }
}
