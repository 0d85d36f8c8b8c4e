/*
 * Turns the rows saved for the current return into the IVA 26 communication, as a filing file or
 * as PDF pages. Both commands look for the front page, write record A and then share
 * GeneraTelematicoIVA: record B comes first, the rows of the three lists are gathered in memory by
 * module, and one last pass writes them out as records C. The print draws its pages from the
 * records so generated. Keys come from the global PrgConf.CurrDich, while registry data pass
 * through the global AUdati, which a new look-up overwrites, so its values must be used or copied
 * before the next one.
 */
#include "vat/iva26/Iva26.h"

#include "database/LibDB.h"
#include "database/LibDBSistema.h"
#include "filing/CreaTelematicoFornitura.h"
#include "filing/pdf/LibFastPDF.h"
#include "filing/pdf/LibPdfDaTelematico.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "mainwindow/LibMenus.h"
#include "masks/LibMaskInterfaccia.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibRegistroTelematici.h"
#include "vat/iva74bis/RigaModello.h"
#include "vat/stampa/PiedeModelloIva.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <memory>

namespace {

// Resource number of the registry table, which CercaPartitaIvaAU queries by name; the numbers
// after it select the model's own tables for the row readers and row counts.
constexpr int ID_RES_REGISTRO = 0;
constexpr int ID_RES_CA = 15;
constexpr int ID_RES_CA1 = 16;
constexpr int ID_RES_CB = 17;
constexpr int ID_RES_FRONTESPIZIO = 18;

Q_LOGGING_CATEGORY(logIva26, "iva.iva26")

// The verified-return setting switched off for the print (no watermark) and
// put back as it was on every way out, a failed print included.
class TSenzaVerificata {
public:
    // The member initializer runs before the body, so the old value is saved before the setting is
    // cleared.
    TSenzaVerificata() : m_prima(PrgConf.GestioneVerificata) { PrgConf.GestioneVerificata = false; }
    ~TSenzaVerificata() { PrgConf.GestioneVerificata = m_prima; }
    // A copy would put the setting back twice, the second time perhaps over a later change.
    TSenzaVerificata(const TSenzaVerificata&) = delete;
    TSenzaVerificata& operator=(const TSenzaVerificata&) = delete;

private:
    bool m_prima;
};

// The item code is the section followed by row and item, three digits each: CA, row 2, item 5
// gives CA002005.
QString Codice(const QString& sezione, int riga, int item) {
    return sezione + TCreaTelematico::AddZeri(riga, 3) + TCreaTelematico::AddZeri(item, 3);
}

// A page's map and template, on disk or in the file table.
bool PaginaPresente(const QString& mappa, const QString& modello) {
    // Both files are needed; the first one not found logs a warning and ends the check with false.
    for (const QString& nome : {mappa + QStringLiteral(".DPD"), modello + QStringLiteral(".PDF")}) {
        // The copy in the Temp directory is enough. The file table is asked just when that copy is
        // absent, and after EsisteUniDB has confirmed that there is a database to ask.
        if (QFileInfo::exists(PrgConf.Dirs.Temp + nome)) continue;
        if (EsisteUniDB() && EsisteFileTabella(nome)) continue;
        qCWarning(logIva26).noquote()
            << "Modello IVA 26: il file" << nome << "non è tra i file del programma; pagina non stampata.";
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Registry look-up

QString CercaPartitaIvaAU(const QString& codice, bool naturaGiuridica) {
    // The length is tested on the code as given, blanks included, so callers trim it beforehand.
    if (codice.size() != 11) return QString();
    // A company whose card is filed under its partita IVA often leaves the
    // column empty: its code is then its partita IVA, as the card reads it.
    // A card that carries the code in the column comes first.
    QString chiave;
    QString perCodice;
    {
        // The code is bound to both placeholders, so rows matching by column and rows matching by
        // key arrive together, in no set order, and the loop has to rank them. The enclosing block
        // ends the life of q before the registry is read again below.
        TQueryGuardia q(EseguiQuery(QStringLiteral("select key1, part_iva from ") +
                                        GetNomeTabellaRes(ID_RES_REGISTRO, 0) +
                                        QStringLiteral(" where part_iva = ? or key1 = ?"),
                                    {codice, codice}, false, QString(), true));
        if (!q) return QString();
        // A match in the column ends the loop; a match by key does not, because a row carrying the
        // code in the column may still follow.
        for (q->First(); !q->Eof() && chiave.isEmpty(); q->Next()) {
            const QString key1 = q->Fields(0)->AsString().trimmed();
            const QString partitaIva = q->Fields(1)->AsString().trimmed();
            // A card whose key is the code but whose column holds a different partita IVA fits
            // neither branch and is passed over.
            if (partitaIva == codice)
                chiave = key1;
            else if (key1 == codice && partitaIva.isEmpty())
                perCodice = key1;
        }
    }
    if (chiave.isEmpty()) chiave = perCodice;
    // The look-up loads the taxpayer found into AUdati, replacing whoever was there. A caller that
    // still needs the previous taxpayer must have copied the data first.
    if (chiave.isEmpty() || !GetAnagraficaUnica(chiave)) return QString();
    return naturaGiuridica ? AUdati.Cod_natura_giuridica : AUdati.Cognome_denominazione;
}

// The two lists fill the same modules side by side, so the longer one decides: 2 rows of table 15
// and 9 of table 16 need max(2, 3) = 3 modules.
int ModuliCA(int righe15, int righe16) {
    return std::max(righe15, ArrotondaPerEccesso(righe16, RIGHE_MODULO_IVA26_A1));
}

// Rounds up, so a half-filled module counts whole: 5 rows take 3 modules.
int ModuliCB(int righe17) {
    return ArrotondaPerEccesso(righe17, RIGHE_MODULO_IVA26_B);
}

// ---------------------------------------------------------------------------
// Records

void TMakeIVA_26::ScrivoRecordB() {
    TCreaTelematico::ScrivoRecordB();
    TRigaModello f;
    // Three outcomes are possible. A table that can't be opened drops the record, a row found
    // fills it, and a missing row lets it go out with just what the base class has put there.
    const TEsitoLettura esito = LeggiRigaModello(ID_RES_FRONTESPIZIO, PrgConf.CurrDich.CodFiscEsteso, f);
    if (esito == TEsitoLettura::NonAperta) {
        // Empties the buffer the base class has begun to fill, so that its content does not end up
        // in the next record written.
        PulisciBuffer();
        return;
    }
    if (esito == TEsitoLettura::Trovata) {
        // The two codes checked here are the ones written further down, column 3 at position 467
        // and column 10 at position 251.
        ControllaCodiceFiscaleFile(QStringLiteral("codice fiscale dell'intermediario"), f.Colonna(3));
        ControllaCodiceFiscaleFile(QStringLiteral("codice fiscale della società dichiarante"), f.Colonna(10));
        ScriviTestaModello(*this, f.Colonna(1), QStringLiteral("1"), QStringLiteral("001"));
        ScrivoBufferA(90, 1, f.Colonna(11).trimmed() == u"X" ? QStringLiteral("1") : QStringLiteral("0"));
        // Exactly one of positions 91 and 92 becomes 1: column 2 equal to A marks the first, and
        // whatever else it holds, blank included, marks the second.
        const bool esercizio = f.Colonna(2).trimmed() == u"A";
        ScrivoBufferA(91, 1, esercizio ? QStringLiteral("1") : QStringLiteral("0"));
        ScrivoBufferA(92, 1, esercizio ? QStringLiteral("0") : QStringLiteral("1"));
        ScrivoBufferN(93, 4, QStringLiteral("2025"));
        // The registry is read by CodFiscReale, while the model's tables go by CodFiscEsteso; the
        // two keys are not interchangeable here.
        if (GetAnagraficaUnica(PrgConf.CurrDich.CodFiscReale)) {
            // A copy and not a reference, because the representative's look-up below overwrites
            // AUdati.
            const TAUdati c = AUdati;
            // The first number is the position and the second the width. The fields adjoin, 97 +
            // 11 = 108 and 108 + 60 = 168, so widening one would run into the next.
            ScrivoBufferA(97, 11, c.Part_iva);
            ScrivoBufferA(108, 60, c.Cognome_denominazione);
            ScrivoBufferN(168, 2, c.Cod_natura_giuridica);
            ScrivoBufferA(170, 40, c.St_estero);
            ScrivoBufferN(210, 3, c.Cod_st_estero);
            ScrivoBufferA(213, 20, c.Cf_estero);
            const QString rappresentante = c.Cf_rappresentante_legale.trimmed();
            // Past this test AUdati holds the representative and no longer the taxpayer. Without a
            // representative, or with one the registry does not have, the positions of this block
            // are not written.
            if (!rappresentante.isEmpty() && GetAnagraficaUnica(rappresentante)) {
                ScrivoBufferA(233, 16, AUdati.Codice_Fiscale);
                ScrivoBufferA(262, 24, AUdati.Cognome_denominazione);
                ScrivoBufferA(286, 20, AUdati.Nome);
                ScrivoBufferA(306, 1, AUdati.Sesso);
                ScrivoBufferN(307, 8, TrasformoData(AUdati.Datanascita));
                ScrivoBufferA(315, 40, AUdati.Luogonascita);
                ScrivoBufferA(355, 2, AUdati.Prov_nascita);
                ScrivoBufferN(357, 3, AUdati.Cod_st_estero);
                ScrivoBufferA(360, 40, AUdati.Contea);
                ScrivoBufferA(400, 25, AUdati.Res_estera);
                ScrivoBufferA(425, 25, AUdati.Ind_estera);
                ScrivoBufferA(450, 12, AUdati.Telefono);
            }
        }
        ScrivoBufferC(466, f.Colonna(7));
        ScrivoBufferA(467, 16, f.Colonna(3));
        ScrivoBufferN(483, 1, f.Colonna(6));
        ScrivoBufferN(484, 5, f.Colonna(4));
        ScrivoBufferN(489, 8, TrasformoData(f.Colonna(5)));
        ScrivoBufferC(497, f.Colonna(8));
        // Positions 249 to 261 lie in the middle of the representative's data, between the code
        // ending at 248 and the name starting at 262. They come from the front page, so they are
        // written outside that block and go out even when there is no representative.
        ScrivoBufferN(249, 2, f.Colonna(9));
        ScrivoBufferN(251, 11, f.Colonna(10));
        const QString chiave = PrgConf.CurrDich.CodFiscEsteso;
        // The modules the CA items really occupy: each holds one row of
        // table 15 and four of table 16.
        ScrivoBufferN(462, 2,
                      QString::number(ModuliCA(std::max(0, ContaRigheModello(ID_RES_CA, chiave)),
                                               std::max(0, ContaRigheModello(ID_RES_CA1, chiave)))));
        // A negative row count is taken as zero. These module totals must rest on the same
        // capacities NuovaRiga is given, or record B would announce a different number of modules
        // than the items occupy.
        ScrivoBufferN(464, 2, QString::number(ModuliCB(std::max(0, ContaRigheModello(ID_RES_CB, chiave)))));
    }
    ScrivoRecordHd();
}

// The base class goes first because positions 2 to 15 are then overwritten with an empty value,
// before the counts are added.
void TMakeIVA_26::ScrivoRecordZ() {
    TCreaTelematico::ScrivoRecordZ();
    ScrivoBufferN(2, 14, QString());
    ScriviContiRecordZ(*this);
}

// The record type is read from Tipo_Record, which must therefore be set beforehand, as
// ScriviRecordC does ahead of ScrivoGenerico.
void TMakeIVA_26::ScrivoGenerico_Posizionale(const QString& N_Quadro) {
    ScrivoBufferA(1, 1, Tipo_Record);
    ScriviTestaModello(*this, PrgConf.CurrDich.CodFiscEsteso, N_Quadro, QStringLiteral("???"));
}

// ---------------------------------------------------------------------------
// List items

void TMakeIVA_26::AzzeraContatoriIva26() {
    // The row starts at 0 because NuovaRiga advances before the row is used. Items already
    // gathered stay in m_item, so that one list can follow another.
    m_modulo = 1;
    m_riga = 0;
}

// Must run once per table row, before its items, since Item files them under the current module.
// With capacity 4 the fifth row becomes row 1 of module 2; with capacity 1 a new module starts at
// each row after the first.
void TMakeIVA_26::NuovaRiga(int capacita) {
    ++m_riga;
    if (m_riga > capacita) {
        m_riga = 1;
        ++m_modulo;
    }
}

void TMakeIVA_26::Item(const QString& sezione, int riga, int item, const QString& valore,
                       const QString& formato) {
    // Items wait here, in order of arrival within their module. Written at once, the second list
    // would go back to module 1 after the first had reached its last.
    m_item[m_modulo].push_back({Codice(sezione, riga, item), valore, formato});
}

// Unlike Item, which stores empty values too, this adds nothing when the trimmed code is not 11
// characters or begins with nine zeros.
void TMakeIVA_26::ItemPartitaIva(const QString& sezione, int riga, int item, const QString& valore) {
    const QString v = valore.trimmed();
    if (v.size() == 11 && !v.startsWith(QStringLiteral("000000000")))
        Item(sezione, riga, item, v, QStringLiteral("PI"));
}

void TMakeIVA_26::ScriviDettaglioIva26A(const TRigaModello& r) {
    // With a capacity of one, m_riga is 1 for each row of this list, which leaves the following CA
    // rows of the module to table 16.
    NuovaRiga(RIGHE_MODULO_IVA26_A);
    const QString s = QStringLiteral("CA");
    Item(s, m_riga, 1, r.Colonna(3), QStringLiteral("DT"));
    ItemPartitaIva(s, m_riga, 2, r.Colonna(4));
    // The table holds the partita IVA and not the name, which is looked up in the registry at
    // generation time and is empty when nobody there has the code.
    Item(s, m_riga, 3, CercaPartitaIvaAU(r.Colonna(4).trimmed(), false), QString());
    Item(s, m_riga, 4, r.Colonna(5), QStringLiteral("PC"));
    Item(s, m_riga, 5, r.Colonna(6), QStringLiteral("N1"));
    Item(s, m_riga, 6, r.Colonna(7), QStringLiteral("N1"));
}

void TMakeIVA_26::ScriviDettaglioIva26A1(const TRigaModello& r) {
    NuovaRiga(RIGHE_MODULO_IVA26_A1);
    const QString s = QStringLiteral("CA");
    // Row 1 of section CA belongs to table 15, so the four rows of table 16 become rows 2 to 5.
    // The sixth row of the table falls in module 2 with m_riga 2 and is coded as row 3.
    const int riga = m_riga + 1;
    Item(s, riga, 1, r.Colonna(3), QStringLiteral("DT"));
    ItemPartitaIva(s, riga, 2, r.Colonna(4));
    Item(s, riga, 3, CercaPartitaIvaAU(r.Colonna(4).trimmed(), false), QString());
    Item(s, riga, 4, CercaPartitaIvaAU(r.Colonna(4).trimmed(), true), QStringLiteral("N2"));
    ItemPartitaIva(s, riga, 5, r.Colonna(5));
    Item(s, riga, 6, CercaPartitaIvaAU(r.Colonna(5).trimmed(), false), QString());
    Item(s, riga, 7, r.Colonna(6), QStringLiteral("PC"));
    Item(s, riga, 8, r.Colonna(7), QStringLiteral("N1"));
    Item(s, riga, 9, r.Colonna(8), QStringLiteral("CB"));
}

void TMakeIVA_26::ScriviDettaglioIva26B(const TRigaModello& r) {
    // CB rows need no shift, since their own prefix keeps the codes apart from CA. They share the
    // module numbers, so CB module 1 is written together with CA module 1.
    NuovaRiga(RIGHE_MODULO_IVA26_B);
    const QString s = QStringLiteral("CB");
    Item(s, m_riga, 1, r.Colonna(3), QStringLiteral("DT"));
    ItemPartitaIva(s, m_riga, 2, r.Colonna(4));
    Item(s, m_riga, 3, CercaPartitaIvaAU(r.Colonna(4).trimmed(), false), QString());
    Item(s, m_riga, 4, CercaPartitaIvaAU(r.Colonna(4).trimmed(), true), QStringLiteral("N2"));
    ItemPartitaIva(s, m_riga, 5, r.Colonna(5));
    Item(s, m_riga, 6, CercaPartitaIvaAU(r.Colonna(5).trimmed(), false), QString());
    Item(s, m_riga, 7, r.Colonna(6), QStringLiteral("PC"));
    Item(s, m_riga, 8, r.Colonna(7), QStringLiteral("CB"));
    Item(s, m_riga, 9, r.Colonna(8), QStringLiteral("CB"));
    Item(s, m_riga, 10, r.Colonna(9), QStringLiteral("N1"));
}

void TMakeIVA_26::ElaboraTabellaIva26(int idRes, TScrittoreRiga scriviRiga) {
    std::vector<TRigaModello> righe;
    // Restarting at module 1 for each table is what places the three lists side by side in the
    // same modules.
    AzzeraContatoriIva26();
    if (!LeggiRigheModello(idRes, PrgConf.CurrDich.CodFiscEsteso, righe)) return;
    for (const TRigaModello& r : righe)
        (this->*scriviRiga)(r);
}

void TMakeIVA_26::ScriviRecordC() {
    // Module by module, so that each module's items travel together in code
    // order whatever list they came from.
    for (const auto& [modulo, item] : m_item) {
        const QString testo = AddZeri(modulo, 3);
        for (const TItem& i : item) {
            if (i.Formato.isEmpty())
                ScrividettaglioSTR(testo, i.Codice, i.Valore);
            else
                Scrividettaglio(testo, i.Codice, i.Valore, i.Formato, false);
        }
    }
    // The items have been handed over; left here, they would be written again if the same writer
    // ran a second time.
    m_item.clear();
    Tipo_Record = QStringLiteral("C");
    ScrivoGenerico();
}

// ---------------------------------------------------------------------------
// Runs

int32_t GeneraTelematicoIVA(TMakeIVA_26& writer, const QString& Key, bool Checked, bool /*DocuWare*/) {
    try {
        writer.Forzatura = Checked ? QStringLiteral("X") : QString();
        EliminaFilediComodo(Key);
        TAttesaModello attesa;
        writer.PuliscoFileTemporaneo();
        writer.ScrivoRecordB();
        // The three lists must be gathered before ScriviRecordC, which writes and empties the
        // store. Their order also decides the order of the items inside a module.
        writer.ElaboraTabellaIva26(ID_RES_CA, &TMakeIVA_26::ScriviDettaglioIva26A);
        writer.ElaboraTabellaIva26(ID_RES_CA1, &TMakeIVA_26::ScriviDettaglioIva26A1);
        writer.ElaboraTabellaIva26(ID_RES_CB, &TMakeIVA_26::ScriviDettaglioIva26B);
        writer.ScriviRecordC();
    } catch (const EAbort&) {
        throw;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GeneraTelematicoIVA"));
    }
    return 0;
}

int32_t StampaIva26(TMakeIVA_26& writer, const QString& Key, bool Checked, bool DocuWare) {
    GeneraTelematicoIVA(writer, Key, Checked, DocuWare);
    const QString chiave = PrgConf.CurrDich.CodFiscEsteso;
    const bool frontespizio = PaginaPresente(PAGINA_IVA26_FRONTESPIZIO, PAGINA_IVA26_FRONTESPIZIO);
    const bool liste = PaginaPresente(MAPPA_IVA26_CA, MODELLO_IVA26_CA);
    // One set of pages is enough to go on, and the other is then left out; the message appears
    // when both are unavailable.
    if (!frontespizio && !liste) {
        ViewMessaggio({QStringLiteral("Le pagine di stampa del Modello IVA 26 non sono disponibili.")},
                      QString(), tmAttenzione);
        return 0;
    }
    QString uscita;
    // Named as the annual return's print: two returns of one taxpayer have
    // two keys, and so two files.
    FastInizializzaPdf(PrgConf.AppInfo.Sigla, chiave, QStringLiteral("Modello IVA 26"), true, false, uscita);
    // The page counter is a global, so it is set back to zero before the first page of this print.
    ContatorePaginePdf = 0;
    const QString piede = PiedeModelloIva();
    if (frontespizio)
        GeneraPaginaPdfDaTelematico(chiave, PAGINA_IVA26_FRONTESPIZIO, PAGINA_IVA26_FRONTESPIZIO, uscita,
                                    piede, 1);
    if (liste) {
        // The number of pages is taken from the records C just generated and not from the tables,
        // so the generation above has to come first.
        const int moduli = MaxModello(chiave, QStringLiteral("C"));
        for (int r = 1; r <= moduli; ++r)
            GeneraPaginaPdfDaTelematico(chiave, MAPPA_IVA26_CA, MODELLO_IVA26_CA, uscita, piede, r);
    }
    FastGeneraMostraPdf(uscita, GetIntestazionePdfTotale(PrgConf.CurrDich.CodFiscReale));
    return 0;
}

void createlematicoiva_26() {
    try {
        TRigaModello f;
        // A table that can't be opened ends here too, with the same message as a missing front
        // page.
        if (LeggiRigaModello(ID_RES_FRONTESPIZIO, PrgConf.CurrDich.CodFiscEsteso, f) !=
            TEsitoLettura::Trovata) {
            ViewMessaggio({MSG_FRONTESPIZIO_IVA26_MANCANTE, MSG_FRONTESPIZIO_IVA26_DOVE},
                          PrgConf.AppInfo.Titolo, tmAttenzione);
            return;
        }
        if (!IntermediarioAttivoPronto()) return;
        QString nomeFile;
        const QString risultato = CreaNomeFileTelematico(true, QStringLiteral("IVA-26"), false, nomeFile);
        // With no file name there is nothing to write to, so the command ends before a writer
        // exists.
        if (risultato.isEmpty()) return;
        auto writer = std::make_unique<TMakeIVA_26>(risultato, QString(), true, TELEMATICO);
        writer->E_Unico = false;
        if (!writer->ScrivoRecordA(FORNITURA_IVA26, LIGHT)) return;
        // An EAbort from here goes straight to the handler below, skipping both the closing and
        // the registration.
        GeneraTelematicoIVA(*writer, PrgConf.CurrDich.CodFiscReale, false, false);
        const bool completo = writer->Dealloca(true);
        // The writer is destroyed before the registration, which works on the finished file and
        // takes place just when Dealloca has returned true.
        writer.reset();
        // Registered like the VAT file, so that the register follows it
        // through the check and the hand-over.
        if (completo) RegistraEControllaFornitura(risultato, FORNITURA_IVA26);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("createlematicoiva_26"));
    }
}

void StampaModelloIva26() {
    // Declared ahead of the try block, so the setting stays off while the handler runs too and
    // comes back when the function is left.
    const TSenzaVerificata senzaVerificata;
    try {
        // Without its front page the model has nothing to print.
        TRigaModello f;
        if (LeggiRigaModello(ID_RES_FRONTESPIZIO, PrgConf.CurrDich.CodFiscEsteso, f) !=
            TEsitoLettura::Trovata) {
            ViewMessaggio({MSG_FRONTESPIZIO_IVA26_MANCANTE, MSG_FRONTESPIZIO_IVA26_DOVE},
                          PrgConf.AppInfo.Titolo, tmAttenzione);
            return;
        }
        // The print uses the same writer in STAMPA mode with a fixed name, so the user is not
        // asked for a file.
        auto writer = std::make_unique<TMakeIVA_26>(QStringLiteral("IVA-26"), QString(), true, STAMPA);
        writer->ScrivoRecordA(PrgConf.AppInfo.SiglaTel, LIGHT);
        StampaIva26(*writer, PrgConf.CurrDich.CodFiscReale, false, false);
        writer->Dealloca(true);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("StampaModelloIva26"));
    }
}

int32_t HandleEventIva26(uint32_t msg, int32_t wParam, int32_t, THandleEventParams&) {
    if (msg == MSG_INIT_MASK_FORM) {
        AddBarButtonMaskForm(nullptr, QStringLiteral("Modello IVA/26"), COMANDO_STAMPA_IVA26);
        AddBarButtonMaskForm(nullptr, QStringLiteral("Telematico IVA/26"), COMANDO_TELEMATICO_IVA26);
        SetComandoStampaMaskForm(COMANDO_STAMPA_IVA26);
    } else if (msg == MSG_ON_MENU && (wParam == COMANDO_STAMPA_IVA26 || wParam == COMANDO_TELEMATICO_IVA26)) {
        // Both commands read the saved tables and not the screen, so the mask is saved first; if
        // that does not succeed, neither runs.
        if (!SalvaQuadroPrimaDelComando()) return 0;
        if (wParam == COMANDO_STAMPA_IVA26)
            StampaModelloIva26();
        else
            createlematicoiva_26();
    }
    return 0;
}
