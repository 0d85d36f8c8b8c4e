/*
 * Loads a taxpayer's registry card into TAUdati, checks and fills mask fields from look-up tables,
 * writes key97 or key98 of the front page and rebuilds compile states. Cards are read through a
 * column reader, so the same loaders serve an open data set or rows the caller already holds.
 * Whether the card has a first name decides if its address columns are read as a person's or a
 * company's. Mask fields, grids and state routines are reached through the hooks of
 * ServiziAnagrafica, and a step whose hook is unset does nothing.
 */
#include "taxpayers/LibAnagraficaUnica.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBRecord.h"
#include "database/LibDBSql.h"
#include "database/LibDBTransazioni.h"
#include "database/LibStatoCompilazione.h"
#include "database/LibTraceLog.h"
#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "taxpayers/LibComuni.h"
#include "taxpayers/LibCreaCodFisc.h"
#include "taxpayers/LibTabelleGenerali.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlQuery>

#include <array>

// Shared by the whole program. GetAnagraficaUnica is the routine here that fills it; the other
// loaders write to the object the caller passes.
TAUdati AUdati;
// The compile state lives in the database layer below: its routines are the
// defaults, which tests may replace.
TServiziAnagrafica ServiziAnagrafica = [] {
    // Only these two hooks are assigned here. The mask and grid hooks are left for others to set,
    // which is why the helpers below test each hook before calling it.
    TServiziAnagrafica s;
    s.UpdateStatusSQ = [](int idRes, const QString& codiceFiscale) { UpdateStatusSQ(idRes, codiceFiscale); };
    s.IsDichiarazioneVerificata = [](const QString& key1) { return IsDichiarazioneVerificata(key1); };
    return s;
}();

// The size is part of the type: a longer list would not compile, while a shorter one would leave
// empty table names at the end, so change the number together with the entries.
const std::array<QString, 25> TabelleGenerali = {
    QStringLiteral("tbgen_cfdati15"),
    QStringLiteral("tbgen_regioni"),
    QStringLiteral("tbgen_eintiloc"),
    QStringLiteral("tbgen_paesi"),
    QStringLiteral("tbgen_2007_atecofin"),
    QStringLiteral("tbgen_coiva"),
    QStringLiteral("tbgen_f24_codici_tributo"),
    QStringLiteral("tbgen_cauinps"),
    QStringLiteral("tbgen_2014_addizionali2013"),
    QStringLiteral("tbgen_2014_addizionali2014"),
    QStringLiteral("tbgen_giuridica_2005"),
    QStringLiteral("tbgen_iciconc"),
    QStringLiteral("tbgen_inail"),
    QStringLiteral("tbgen_inpdai"),
    QStringLiteral("tbgen_inps"),
    QStringLiteral("tbgen_tabb"),
    QStringLiteral("tbgen_tabcatas"),
    QStringLiteral("tbgen_2007_uff_locali"),
    QStringLiteral("tbgen_2020_irap"),
    QStringLiteral("tbgen_entiprev"),
    QStringLiteral("tbgen_tribf23"),
    QStringLiteral("tbgen_entif23"),
    QStringLiteral("tbgen_inttrimestrali"),
    QStringLiteral("tbgen_2009_prov2reg"),
    QStringLiteral("tbgen_2005_cct"),
};

namespace {

// DescrizioneCodiceAteco searches the 2007 table before the 2025 one, so a code present in both
// gets its 2007 description.
const QString TABELLA_ATECO_2007 = QStringLiteral("tbgen_2007_atecofin");
const QString TABELLA_ATECO_2025 = QStringLiteral("tbgen_ateco2025");

// Resource numbers that GetNomeTabellaRes turns into table names: the card itself and the table of
// its other data, both keyed by key1.
constexpr int ID_RES_AU = 0;
constexpr int ID_RES_AU_ALTRO = 500;

const QString TABELLA_COMUNI = QStringLiteral("tbgen_cfdati15");

// The column's text in the current row; empty for a column the table lacks,
// so that a definition without one of the optional columns still loads.
QString Campo(const TCampoAnagrafica& riga, const char* nome) {
    return riga(nome);
}

TCampoAnagrafica CampiDataSet(TDataSet* ds) {
    // The reader keeps the pointer, not the values: it must not outlive ds, and it reads whichever
    // row is current at the moment of the call.
    return [ds](const char* nome) {
        const TField* f = ds->FindField(QString::fromLatin1(nome));
        return f ? f->AsString() : QString();
    };
}

void SeVuoto(QString& campo, const QString& alternativa) {
    // Only fills a gap; a value already present is kept.
    if (campo.isEmpty()) campo = alternativa;
}

QString SelectChiave(const QString& tabella, const QString& chiave) {
    // The empty column list selects every column. The card loader needs them by name, and the
    // look-ups that read Fields(1) rely on the table's own column order.
    return SQLSelect({}) + SQLFrom(tabella) +
           SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, chiave));
}

void CaricaDatiBase(const TCampoAnagrafica& q, TAUdati& a) {
    const QString chiave = Campo(q, "key1");
    // A key that starts with "#" is not a tax code, so the card shows none, while the row is still
    // found under that key.
    a.Codice_Fiscale = chiave.startsWith(u'#') ? QString() : chiave;
    a.Part_iva = Campo(q, "part_iva");
    // An 11-character key doubles as the VAT number when the column is empty: key "01234567890"
    // fills Part_iva, a 16-character personal code does not.
    if (a.Part_iva.isEmpty() && chiave.size() == 11) a.Part_iva = chiave;
    a.Cognome_denominazione = Campo(q, "cogn_rag_s");
    a.Nome = Campo(q, "nome");
    a.Datanascita = Campo(q, "datanascit");
    a.Luogonascita = Campo(q, "luogonasci");
    a.Prov_nascita = Campo(q, "prov_nasci");
    a.Sesso = Campo(q, "sesso");
    a.Telefono = Campo(q, "telefono");
    a.Fax = Campo(q, "fax");
    a.Cellulare = Campo(q, "cellulare");
    a.Email = Campo(q, "email");
}

// The nine fields of one address of TAUdati, always in this order: comune
// code, CAP, comune, province, street, street kind, street name, number,
// hamlet. The same position in two addresses is the same piece.
using TIndirizzoAU = std::array<QString TAUdati::*, 9>;
using TColonneIndirizzo = std::array<const char*, 9>;

// Pointers to members let one loop load, complete or copy any address. All the pieces are QString,
// so two swapped entries would still compile and silently put, say, the province into the street
// field.
const TIndirizzoAU Residenza{
    &TAUdati::Cod_comune_residenza,     &TAUdati::Cap_residenza,      &TAUdati::Comune_residenza,
    &TAUdati::Prov_residenza,           &TAUdati::Ind_residenza,      &TAUdati::Tipo_indirizzo_residenza,
    &TAUdati::Parte_indirizz_residenza, &TAUdati::N_civico_residenza, &TAUdati::Frazione_residenza,
};
const TIndirizzoAU LuogoAttivita{
    &TAUdati::Cod_comune_luogo_attivita,
    &TAUdati::Cap_luogo_attivita,
    &TAUdati::Comune_luogo_attivita,
    &TAUdati::Prov_luogo_attivita,
    &TAUdati::Ind_luogo_attivita,
    &TAUdati::Tipo_indirizzo_luogo_attivita,
    &TAUdati::Parte_indirizz_luogo_attivita,
    &TAUdati::N_civico_luogo_attivita,
    &TAUdati::Frazione_luogo_attivita,
};
const TIndirizzoAU SedeLegale{
    &TAUdati::Cod_comune_sede_Legale, &TAUdati::Cap_sede_Legale,      &TAUdati::Comune_sede_Legale,
    &TAUdati::Prov_sede_Legale,       &TAUdati::Ind_sede_Legale,      &TAUdati::Tipo_sede_Legale,
    &TAUdati::Parte_sede_Legale,      &TAUdati::N_civico_sede_Legale, &TAUdati::Frazione_sede_Legale,
};
const TIndirizzoAU DomicilioFiscale{
    &TAUdati::Cod_comune_domicilio_fiscale, &TAUdati::Cap_domicilio_fiscale,
    &TAUdati::Comune_domicilio_fiscale,     &TAUdati::Prov_domicilio_fiscale,
    &TAUdati::Ind_domicilio_fiscale,        &TAUdati::Tipo_domicilio_fiscale,
    &TAUdati::Parte_domicilio_fiscale,      &TAUdati::N_civico_domicilio_fiscale,
    &TAUdati::Frazione_domicilio_fiscale,
};
const TIndirizzoAU Gruppo1{
    &TAUdati::Cod_comune_gruppo_1, &TAUdati::Cap_gruppo_1,      &TAUdati::Comune_gruppo_1,
    &TAUdati::Prov_gruppo_1,       &TAUdati::Ind_gruppo_1,      &TAUdati::Tipo_gruppo_1,
    &TAUdati::Parte_ind_gruppo_1,  &TAUdati::N_civico_gruppo_1, &TAUdati::Frazione_gruppo_1,
};
const TIndirizzoAU Gruppo2{
    &TAUdati::Cod_comune_gruppo_2, &TAUdati::Cap_gruppo_2,      &TAUdati::Comune_gruppo_2,
    &TAUdati::Prov_gruppo_2,       &TAUdati::Ind_gruppo_2,      &TAUdati::Tipo_gruppo_2,
    &TAUdati::Parte_ind_gruppo_2,  &TAUdati::N_civico_gruppo_2, &TAUdati::Frazione_gruppo_2,
};

void CaricaIndirizzo(const TCampoAnagrafica& q, TAUdati& a, const TIndirizzoAU& indirizzo,
                     const TColonneIndirizzo& colonne) {
    // Column i goes into field i, so colonne must follow the order of the address. A column the
    // table lacks empties its field, even if it held a value before.
    for (size_t i = 0; i < indirizzo.size(); ++i)
        a.*indirizzo[i] = Campo(q, colonne[i]);
}

// Each empty field of indirizzo takes the same field of alternativa.
void CompletaIndirizzo(TAUdati& a, const TIndirizzoAU& indirizzo, const TIndirizzoAU& alternativa) {
    // Works piece by piece, not on the address as a whole: a second address with only its street
    // filled keeps that street and takes CAP, comune and the rest from the first one.
    for (size_t i = 0; i < indirizzo.size(); ++i)
        SeVuoto(a.*indirizzo[i], a.*alternativa[i]);
}

void CopiaIndirizzo(TAUdati& a, const TIndirizzoAU& destinazione, const TIndirizzoAU& origine) {
    // Unlike CompletaIndirizzo this overwrites, so empty pieces of the origin also empty the
    // destination.
    for (size_t i = 0; i < destinazione.size(); ++i)
        a.*destinazione[i] = a.*origine[i];
}

void CaricaPersona(const TCampoAnagrafica& q, TAUdati& a) {
    CaricaIndirizzo(q, a, Residenza,
                    {"codcom", "cap_r", "comune_r", "prov_r", "ind_r", "tipo_r", "indirizz_r", "n_civico_r",
                     "frazione_r"});
    // The columns codcom_df, tipo_la, indiriz_la, n_civic_la and frazion_la also hold a company's
    // tax domicile, see CaricaSocieta. Which meaning they have depends on the kind of card.
    CaricaIndirizzo(q, a, LuogoAttivita,
                    {"codcom_df", "cap_la", "comune_la", "prov_la", "ind_la", "tipo_la", "indiriz_la",
                     "n_civic_la", "frazion_la"});
    // Must follow both loads: earlier, the residence would still be empty and the load of the
    // second address would overwrite what was completed.
    CompletaIndirizzo(a, LuogoAttivita, Residenza);
}

void CaricaSocieta(const TCampoAnagrafica& q, TAUdati& a) {
    // A company's office shares codcom, tipo_r, indirizz_r, n_civico_r and frazione_r with a
    // person's residence, but has columns of its own for CAP, comune, province and street.
    CaricaIndirizzo(q, a, SedeLegale,
                    {"codcom", "cap_sl", "comune_sl", "prov_sl", "ind_sl", "tipo_r", "indirizz_r",
                     "n_civico_r", "frazione_r"});
    CaricaIndirizzo(q, a, DomicilioFiscale,
                    {"codcom_df", "cap_df", "comune_df", "prov_df", "ind_df", "tipo_la", "indiriz_la",
                     "n_civic_la", "frazion_la"});
    // A company whose tax domicile columns are all empty ends up with its registered office in
    // both addresses.
    CompletaIndirizzo(a, DomicilioFiscale, SedeLegale);
}

void CaricaEstero(const TCampoAnagrafica& q, TAUdati& a) {
    a.Cf_estero = Campo(q, "cf_estero");
    a.Cod_st_estero = Campo(q, "cod_estero");
    a.St_estero = Campo(q, "st_estero");
    a.Contea = Campo(q, "contea");
    a.Res_estera = Campo(q, "res_estera");
    a.Ind_estera = Campo(q, "ind_estera");
}

// The two address groups: a person's residence and place of business, a
// company's registered office and tax domicile.
void CopiaGruppi(TAUdati& a) {
    // The same test as in CaricaScheda, and it has to stay the same: with a different one the
    // groups would be copied from the pair of addresses that was not loaded for this card.
    const bool persona = !a.Nome.isEmpty();
    CopiaIndirizzo(a, Gruppo1, persona ? Residenza : SedeLegale);
    CopiaIndirizzo(a, Gruppo2, persona ? LuogoAttivita : DomicilioFiscale);
}

void CaricaScheda(const TCampoAnagrafica& q, TAUdati& a) {
    // Comes first because it loads Nome, on which the choice below and the one in CopiaGruppi
    // rest.
    CaricaDatiBase(q, a);
    // The first name tells the two kinds apart: a card with nome "ANNA" is a person, one with only
    // cogn_rag_s "ALFA SRL" is a company.
    if (!a.Nome.isEmpty())
        CaricaPersona(q, a);
    else
        CaricaSocieta(q, a);
    CaricaEstero(q, a);
    // After the addresses have been loaded and completed, so that the groups also receive the
    // pieces taken over from the first address.
    CopiaGruppi(a);
    a.Cf_rappresentante_legale = Campo(q, "cfrapprleg");
}

void CaricaAltriDati(const TCampoAnagrafica& q, TAUdati& a) {
    a.Cod_com0101_saldo = Campo(q, "codcom3112");
    // The two rates are not read from the table; they are set to 0 here, whatever the object held
    // before.
    a._per_add0101_saldo = 0;
    a.Cod_com0101_acconto = Campo(q, "com0101ac");
    a._per_add0101_acconto = 0;
    // Without a comune of its own the advance payment takes the one of the balance: "H501" in
    // codcom3112 and nothing in com0101ac gives "H501" in both fields. It has to run after both
    // are read.
    SeVuoto(a.Cod_com0101_acconto, a.Cod_com0101_saldo);
    a.Cod_regione = Campo(q, "cod_region");
    a.Cod_attivita = Campo(q, "cod_att_");
    a.Cod_quadro = Campo(q, "cod_quadro");
    a.Studi = Campo(q, "studi");
    a.Parametri = Campo(q, "parametri");
    a.Inapplicabilita = Campo(q, "inapplicab");
    a.Cod_natura_giuridica = Campo(q, "cod_nat_gi");
    a.Liquidazione_Iva = Campo(q, "liquidaz");
    a.C_separata = Campo(q, "c_separata");
    a.MatricolaInps = Campo(q, "matr_inps");
    a.SedeInps = Campo(q, "sede_inps");
    a.CodCom_Fusione = Campo(q, "codcomfus2017");
    a.CodCom_Fusione_Ac = Campo(q, "codcomfusac");
}

// A value read from a table as a mask field shows it: dates "dd/mm/yyyy".
QString TestoValore(const QVariant& v) {
    // Only a QDate is reformatted: 5 March 2024 becomes "05/03/2024". Other types, date-times
    // included, take the text QVariant gives them.
    if (v.metaType().id() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    return v.toString();
}

QString LeggiCampoMaschera(int idMask) {
    // A number of 0 or less means the mask has no such field. It reads as empty, so callers can
    // pass 0 for what they do not have.
    if (idMask <= 0 || !ServiziAnagrafica.GetMaskObjAsString) return QString();
    return ServiziAnagrafica.GetMaskObjAsString(idMask);
}

void ScriviCampoMaschera(int idMask, const QString& valore) {
    // The same convention as for reading: a missing field or an unset hook makes the write a
    // silent no-op, so callers need not test each number.
    if (idMask <= 0 || !ServiziAnagrafica.SetMaskObjAsString) return;
    ServiziAnagrafica.SetMaskObjAsString(idMask, valore);
}

bool MostraGriglia(TDataSet* ds, const TArrayOfString& campi, const TArrayOfString& captions,
                   const QString& titolo) {
    // With no data set or no grid hook the answer is false, which callers treat like a grid closed
    // without a choice.
    if (!ds || !ServiziAnagrafica.ViewDBGridForm) return false;
    return ServiziAnagrafica.ViewDBGridForm(ds, campi, captions, titolo);
}

void RicostruisciStato(int idRes, const QString& codice) {
    if (ServiziAnagrafica.UpdateStatusSQ) ServiziAnagrafica.UpdateStatusSQ(idRes, codice);
}

} // namespace

// ---------------------------------------------------------------------------
// Registry record

bool GetAnagraficaUnica(const QString& codiceFiscale) {
    // Cleared before any check, so the previous taxpayer's data does not stay behind when one of
    // the early returns is taken.
    AUdati = TAUdati();
    if (codiceFiscale.isEmpty()) return false;
    bool trovata = false;
    try {
        const QString tabella = GetNomeTabellaRes(ID_RES_AU, 0);
        if (tabella.isEmpty()) return false;
        // The key that is really searched; it may change below, and the other data is then read
        // under the changed one.
        QString chiave = codiceFiscale;
        {
            TQueryGuardia q(EseguiQuery(SelectChiave(tabella, chiave), false, QString(), true));
            if (!q) return false;
            const QString reale = GetCodFiscDaKey1(codiceFiscale);
            // The exact key is tried first, so a card stored under it wins. The second search is
            // made only when that finds nothing and the key contains a different tax code; a key
            // with "#" has none to fall back on.
            if (q->IsEmpty() && !codiceFiscale.startsWith(u'#') && !reale.isEmpty() &&
                reale != codiceFiscale) {
                // A further return of the taxpayer: the card is the taxpayer's.
                chiave = reale;
                q.Reset(EseguiQuery(SelectChiave(tabella, chiave), false, QString(), true));
                if (!q) return false;
            }
            TUniQuery* riga = q.Get();
            if (!riga->IsEmpty()) {
                // Set before the fields are loaded: an error during the loading is reported below,
                // yet the function still returns true.
                trovata = true;
                riga->First();
                CaricaScheda(CampiDataSet(riga), AUdati);
            } else if (!PrgConf.CommandLine.ExpoQuilvo && !PrgConf.Impostazioni.Globale.DisabilitaSchedaAC) {
                // Shown only when the program does not run with ExpoQuilvo and the warning has not
                // been switched off in the settings. The result is false with or without the
                // message.
                ViewMessaggio(
                    {QStringLiteral("E' stata richiesta la scheda anagrafica relativa al"),
                     QStringLiteral("codice fiscale: ") + codiceFiscale + QStringLiteral(" la scheda non è "),
                     QStringLiteral("presente in Anagrafica centrale"), QString(),
                     QStringLiteral("Per disabilitare questa segnalazione andare nel"),
                     QStringLiteral("menu \"configurazione\" scheda: Anagrafica centrale")},
                    QString(), tmAttenzione);
            }
        }
        // The session keeps the columns of a table it has seen: the table is
        // looked up in the catalogue only the first time.
        const QString altro = GetNomeTabellaRes(ID_RES_AU_ALTRO, 0);
        // Runs even when no card was found, so AUdati can receive the other data while the result
        // is false. A database without this table is normal and simply leaves those fields empty.
        if (!altro.isEmpty() && UniDB && UniDB->Connesso() && UniDB->InfoTabella(altro)) {
            TQueryGuardia q(EseguiQuery(SelectChiave(altro, chiave), false, QString(), true));
            // A failed query here costs only the other data; the outcome of the card search still
            // stands.
            if (!q) return trovata;
            if (!q->IsEmpty()) {
                q->First();
                CaricaAltriDati(CampiDataSet(q.Get()), AUdati);
            }
        }
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("GetAnagraficaUnica"),
                              {QStringLiteral("Codice fiscale: ") + codiceFiscale});
    }
    return trovata;
}

namespace {

// The registry and its other data, when both hold the columns read.
bool TabelleDatiIvaScheda(QString& tabella, QString& altro) {
    if (!UniDB || !UniDB->Connesso()) return false;
    tabella = GetNomeTabellaRes(ID_RES_AU, 0);
    altro = GetNomeTabellaRes(ID_RES_AU_ALTRO, 0);
    // InfoTabella doubles as the test that the registry exists, since the queries built from these
    // names would fail without it.
    if (tabella.isEmpty() || altro.isEmpty() || !UniDB->InfoTabella(tabella)) return false;
    const auto info = UniDB->InfoTabella(altro);
    // A table lacking one of these columns would make those queries fail, so the answer is false
    // and the callers do not run them.
    return info && info->Contiene(QStringLiteral("cod_att_")) && info->Contiene(QStringLiteral("liquidaz")) &&
           info->Contiene(QStringLiteral("c_separata"));
}

} // namespace

bool LeggiDatiIvaScheda(const QString& codiceFiscale, TAUdati& dati) {
    // Reset first, so on every false return the caller finds empty fields and not those of an
    // earlier taxpayer.
    dati = TAUdati();
    if (codiceFiscale.isEmpty()) return false;
    try {
        QString tabella, altro;
        if (!TabelleDatiIvaScheda(tabella, altro)) return false;
        bool trovata = false;
        // The left join keeps a card that has no other data: its columns come back null and become
        // empty texts. So true means that the card exists, not that the three fields hold
        // something.
        UniDB->LeggiRighePreparate(QStringLiteral("select b.cod_att_, b.liquidaz, b.c_separata from ") +
                                       tabella + QStringLiteral(" a left join ") + altro +
                                       QStringLiteral(" b on b.key1 = a.key1 where a.key1 = ?"),
                                   {codiceFiscale}, [&](const QVariantList& r) {
                                       trovata = true;
                                       dati.Cod_attivita = r.value(0).toString();
                                       dati.Liquidazione_Iva = r.value(1).toString();
                                       dati.C_separata = r.value(2).toString();
                                       return false;
                                   });
        return trovata;
    } catch (...) {
        // Drops what a row read in part may have left. The error is not shown to the user: to the
        // caller it looks like a card that was not found.
        dati = TAUdati();
        return false;
    }
}

QStringList ColonneDatiIvaScheda(const QString& codiceFiscale, QVariantList& valori) {
    QString tabella, altro;
    try {
        // On an empty list valori is untouched, so the caller can run its query without these
        // columns and without adjusting its parameters.
        if (codiceFiscale.isEmpty() || !TabelleDatiIvaScheda(tabella, altro)) return {};
    } catch (...) {
        return {};
    }
    // Subqueries, so that the caller's rows are neither multiplied nor lost;
    // the left join's row of the other data is the one under the same key.
    QStringList colonne{QStringLiteral("(select count(*) from ") + tabella +
                        QStringLiteral(" where key1 = ?)")};
    // Values are appended, one for each "?" in the order of the columns, so the code goes in four
    // times. In the caller's statement these columns must come after the placeholders whose values
    // are already in valori.
    valori << codiceFiscale;
    for (const char* c : {"cod_att_", "liquidaz", "c_separata"}) {
        colonne << QStringLiteral("(select ") + QLatin1String(c) + QStringLiteral(" from ") + altro +
                       QStringLiteral(" where key1 = ? limit 1)");
        valori << codiceFiscale;
    }
    // The order is count, cod_att_, liquidaz, c_separata. DatiIvaSchedaDaColonne reads by position
    // and has to change together with it.
    return colonne;
}

bool DatiIvaSchedaDaColonne(const QVariantList& riga, qsizetype da, TAUdati& dati) {
    dati = TAUdati();
    // da is the position of the count in the caller's row: with da 5 the row needs at least 9
    // values, positions 5 to 8. A count of 0 means there is no card, which gives false with empty
    // fields, as LeggiDatiIvaScheda does.
    if (da < 0 || riga.size() < da + 4 || riga.at(da).toLongLong() <= 0) return false;
    dati.Cod_attivita = riga.at(da + 1).toString();
    dati.Liquidazione_Iva = riga.at(da + 2).toString();
    dati.C_separata = riga.at(da + 3).toString();
    return true;
}

void CaricaAnagraficaUnica(const TCampoAnagrafica& scheda, const TCampoAnagrafica& altriDati, TAUdati& dati) {
    dati = TAUdati();
    CaricaScheda(scheda, dati);
    // altriDati may be unset when the caller has no other data, while scheda is called in any
    // case. Nothing is caught or shown here: errors reach the caller.
    if (altriDati) CaricaAltriDati(altriDati, dati);
}

void MemorizzaTarga(const QString& codiceFiscale, bool chiave97, const QString& valore) {
    if (codiceFiscale.isEmpty() || !PrgConf.Definitiva.Valore) return;
    // Without the hook nobody can say whether the return is verified, and it counts as not
    // verified.
    if (!ServiziAnagrafica.IsDichiarazioneVerificata) return;
    // The four-argument overload does the writing; this one only finds out the verified state, for
    // callers that do not know it yet.
    MemorizzaTarga(codiceFiscale, chiave97, valore,
                   ServiziAnagrafica.IsDichiarazioneVerificata(codiceFiscale));
}

void MemorizzaTarga(const QString& codiceFiscale, bool chiave97, const QString& valore, bool verificata) {
    // The conditions are tested again because this overload is also called directly, by
    // MemorizzaTarghe among others.
    if (codiceFiscale.isEmpty() || !PrgConf.Definitiva.Valore || !verificata) return;
    const QString tabella = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
    if (tabella.isEmpty()) return;
    // The table lock keeps two workstations from rewriting the row at once;
    // only the one row is written, so the table is not read into memory.
    if (!LockNomeTabella(tabella,
                         QStringLiteral("Aggiornamento informazioni ") + codiceFiscale + QStringLiteral(" )"),
                         false))
        return;
    // Errors are caught here so that the unlock below still runs after a failed write; otherwise
    // the table would stay locked.
    try {
        UpdateValoreCampo(tabella, QStringLiteral("key1"), codiceFiscale,
                          {chiave97 ? QStringLiteral("key97") : QStringLiteral("key98")}, {valore});
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("MemorizzaTarga"),
                              {QStringLiteral("CodFisc: ") + codiceFiscale});
    }
    UnlockNomeTabella(tabella);
}

void MemorizzaTarghe(const QStringList& codiciFiscali, bool chiave97, const QString& valore) {
    QStringList codici;
    // Drops empty and repeated codes and keeps the order: "A", "", "B", "A" gives "A", "B". Each
    // row is thus written once.
    for (const QString& cf : codiciFiscali)
        if (!cf.isEmpty() && !codici.contains(cf)) codici << cf;
    // Unlike MemorizzaTarga, this routine does not look up the verified state: the codes passed
    // must already be those of verified returns.
    if (codici.isEmpty() || !PrgConf.Definitiva.Valore) return;
    if (codici.size() == 1) {
        // One code needs no batch; this call takes and releases the lock by itself, so it has to
        // happen before the lock below.
        MemorizzaTarga(codici.first(), chiave97, valore, true);
        return;
    }
    const QString tabella = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
    if (tabella.isEmpty()) return;
    // One lock covers the whole batch; its description names only the first code of the list.
    if (!LockNomeTabella(
            tabella, QStringLiteral("Aggiornamento informazioni ") + codici.first() + QStringLiteral(" )"),
            false))
        return;
    const QString campo = chiave97 ? QStringLiteral("key97") : QStringLiteral("key98");
    bool scritte = false;
    try {
        const auto info = UniDB->InfoTabella(tabella);
        // These statements do not go through UpdateValoreCampo, so the text is converted here,
        // once for all rows, to the type of the column; without a table description the type is
        // tcUnknown.
        const QVariant v = ValorePerColonna(info ? info->Tipo(campo) : tcUnknown, valore);
        const QString sql = QStringLiteral("update ") + tabella + QStringLiteral(" set ") + campo +
                            QStringLiteral(" = ? where key1 = ?");
        QList<QPair<QString, QVariantList>> istruzioni;
        for (const QString& cf : std::as_const(codici))
            istruzioni.append({sql, {v, cf}});
        // Three codes make three updates in a single transaction. scritte turns true only after it
        // has returned, so any failure leads to the single writes below.
        EseguiInUnaTransazione(istruzioni);
        scritte = true;
    } catch (...) {
        // Told by the writes one by one below, each about its own row.
    }
    // After a failed batch each row is tried by itself, so that one row that cannot be written
    // does not hold back the others. The lock is still held.
    if (!scritte)
        for (const QString& cf : std::as_const(codici))
            UpdateValoreCampo(tabella, QStringLiteral("key1"), cf, {campo}, {valore});
    UnlockNomeTabella(tabella);
}

// ---------------------------------------------------------------------------
// Look-ups

void GetDescrizioneTabella(const QString& nomeTabella, const QString& codice, QString& descrizione) {
    // Cleared first: an empty description is the only sign that nothing was found. It does not
    // tell an unknown code from an unavailable table, so ControllaCodiceAteco tests the tables
    // separately.
    descrizione.clear();
    if (nomeTabella.isEmpty() || codice.trimmed().isEmpty() || !TabellaGeneraleDisponibile(nomeTabella))
        return;
    try {
        TQueryGuardia q(EseguiQuery(SelectChiave(nomeTabella, codice), false, QString(), true));
        if (!q || q->IsEmpty() || q->FieldCount() < 2) return;
        q->First();
        // The description is taken by position, as the second column, because its name is not
        // fixed across the tables.
        descrizione = q->Fields(1)->AsString();
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("GetDescrizioneTabella"),
            {QStringLiteral("Nome tabella: ") + nomeTabella, QStringLiteral("Codice: ") + codice});
    }
}

bool SelezionaCodiceAteco(const QString& nomeTabella, QString& codice, QString& descrizione) {
    codice.clear();
    descrizione.clear();
    if (nomeTabella.isEmpty()) return false;
    QString titolo;
    // The titles set the two classifications apart for the user; any other table is shown with an
    // empty title.
    if (nomeTabella.compare(QStringLiteral("tbgen_2007_atecofin"), Qt::CaseInsensitive) == 0)
        titolo = QStringLiteral("\"Vecchi\" codici ATECO");
    else if (nomeTabella.compare(QStringLiteral("tbgen_ateco2025"), Qt::CaseInsensitive) == 0)
        titolo = QStringLiteral("\"Nuovi\" codici ATECO");
    if (!TabellaGeneraleDisponibile(nomeTabella, true)) return false;
    try {
        TQueryGuardia q(EseguiQuery(SQLSelect({}) + SQLFrom(nomeTabella), false, QString(), true));
        if (!q) return false;
        // The grid works on this same query and leaves it on the chosen row, which is what Fields
        // reads below: column 0 is the code, column 1 the description.
        if (!MostraGriglia(q.Get(), {}, {}, titolo) || q->IsEmpty() || q->FieldCount() < 2) return false;
        codice = q->Fields(0)->AsString();
        descrizione = q->Fields(1)->AsString();
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("SelezionaCodiceAteco"),
                              {QStringLiteral("Nome tabella: ") + nomeTabella});
        return false;
    }
}

namespace {

// Whether the municipalities table holds postcodes to check against: those of
// the named municipality, or any at all when none is named. The open data the
// table is built from has none, so a postcode can only be refused where the
// user has imported them.
bool CapImportati(const QString& comune, const QString& provincia) {
    QString sql =
        QStringLiteral("select count(*) from ") + TABELLA_COMUNI + QStringLiteral(" where cap <> ''");
    QVariantList valori;
    if (!comune.isEmpty()) {
        // Both sides are put in upper case, so "Roma" on the mask finds "ROMA" in the table.
        sql += QStringLiteral(" and upper(comune) = ?");
        valori << comune.toUpper();
        if (!provincia.isEmpty()) {
            // The province only narrows down a named comune. Given alone it is ignored, and any
            // postcode in the table counts.
            sql += QStringLiteral(" and upper(prov) = ?");
            valori << provincia.toUpper();
        }
    }
    qlonglong righe = 0;
    // The names go in as bound values, so an apostrophe in one, as in "L'AQUILA", does not break
    // the statement.
    UniDB->EseguiPreparata(sql, valori, [&](QSqlQuery& q) {
        if (q.next()) righe = q.value(0).toLongLong();
    });
    return righe > 0;
}

} // namespace

void ControllaCap(int idCap, int idComune, int idProvincia, bool comuneMultiCap) {
    const QString cap = LeggiCampoMaschera(idCap).trimmed();
    // An empty postcode is not an error here: nothing is looked up, shown or changed.
    if (cap.isEmpty()) return;
    const QString comune = LeggiCampoMaschera(idComune).trimmed();
    const QString provincia = LeggiCampoMaschera(idProvincia).trimmed();
    try {
        TQueryGuardia q(EseguiQuery(SQLSelect({QStringLiteral("comune"), QStringLiteral("prov")}) +
                                        SQLFrom(TABELLA_COMUNI) +
                                        SQLWhere(SQLCondizioneTesto(QStringLiteral("cap"), opUguale, cap)),
                                    false, QString(), true));
        if (!q) return;
        bool candidati = false;
        QString comuneCandidato;
        QString provinciaCandidata;
        // Three outcomes: a postcode with one comune proposes it, a shared one uses the comune
        // already typed or lets the user choose, and one with no match goes on to the format
        // check.
        if (q->RecordCount() == 1) {
            q->First();
            comuneCandidato = q->Fields(0)->AsString();
            provinciaCandidata = q->Fields(1)->AsString();
            candidati = true;
        } else if (q->RecordCount() > 1) {
            if (!comune.isEmpty()) {
                // The postcode is shared and the user already named the comune.
                comuneCandidato = comune;
                provinciaCandidata = provincia;
                candidati = true;
            } else if (MostraGriglia(q.Get(), {QStringLiteral("comune"), QStringLiteral("prov")},
                                     {QStringLiteral("comune"), QStringLiteral("provincia")},
                                     QStringLiteral("Comuni con lo stesso CAP"))) {
                // The user has just picked this row and the comune field was empty, so both fields
                // are written without asking for confirmation.
                ScriviCampoMaschera(idComune, q->Fields(0)->AsString());
                ScriviCampoMaschera(idProvincia, q->Fields(1)->AsString());
                return;
            }
        }
        if (candidati) {
            // Asked only when a comune is present and differs in more than case: "roma" against
            // "ROMA" is rewritten without a question. With a shared postcode the candidate is the
            // typed name itself, so the question does not come up.
            if (!comune.isEmpty() && comune.compare(comuneCandidato, Qt::CaseInsensitive) != 0) {
                const int r = ViewQueryMessaggioRighe(
                    {QStringLiteral("Esiste una differenza tra i comuni..."),
                     QStringLiteral("Selezionato: ") + comuneCandidato, QStringLiteral("Indicato: ") + comune,
                     QString(), QStringLiteral("Lo vuoi sostituire?")},
                    QString(), tmConferma, {tbSi, tbNo}, tbSi);
                // Any answer but yes leaves comune and province as the user typed them.
                if (r != mrYes) return;
            }
            ScriviCampoMaschera(idComune, comuneCandidato);
            ScriviCampoMaschera(idProvincia, provinciaCandidata);
        } else if (!comuneMultiCap) {
            // Two separate complaints: "1234" or "0012A" is refused for its form, while five
            // digits are called wrong only if CapImportati finds postcodes to compare with.
            // Without imported postcodes nothing is said. comuneMultiCap skips both.
            static const QRegularExpression cinqueCifre(QStringLiteral("^\\d{5}$"));
            if (!cinqueCifre.match(cap).hasMatch())
                ViewMessaggio(
                    {QStringLiteral("CAP errato: il codice di avviamento postale è di cinque cifre")},
                    QString(), tmInformazione);
            else if (CapImportati(comune, provincia))
                ViewMessaggio({QStringLiteral("CAP errato e/o inesistente")}, QString(), tmInformazione);
        }
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ControllaCap"), {QStringLiteral("CAP: ") + cap});
    }
}

void CompilaDatiNascitaDaCodFisc(int idCodFisc, int idCognome, int idNome, int idDataNascita, int idSesso,
                                 int idComune, int idProvincia) {
    // A mask without a field for the tax code passes 0 as idCodFisc, and the code of the current
    // return is used instead.
    CompilaDatiNascitaDaCodice(idCodFisc > 0 ? LeggiCampoMaschera(idCodFisc).trimmed().toUpper()
                                             : PrgConf.CurrDich.CodFiscReale,
                               idCognome, idNome, idDataNascita, idSesso, idComune, idProvincia);
}

QString DescrizioneCodiceAteco(const QString& codice) {
    QString cifre = codice.trimmed();
    // Turns the dotted form into plain digits: "62.01.00" becomes "620100".
    cifre.remove(u'.');
    if (cifre.isEmpty()) return QString();
    QString descrizione;
    // The code as typed is tried in both tables before the digits alone. For "62.01.00" that makes
    // four searches at most, two with the dots and two with "620100"; the first description found
    // stops the rest.
    for (const QString& c : {codice.trimmed(), cifre})
        for (const QString& tabella : {TABELLA_ATECO_2007, TABELLA_ATECO_2025})
            if (descrizione.isEmpty()) GetDescrizioneTabella(tabella, c, descrizione);
    return descrizione.trimmed();
}

TControlloAteco ControllaCodiceAteco(const QString& codice) {
    TControlloAteco esito;
    esito.Codice = codice.trimmed();
    // An empty code is not refused: Accettato keeps its initial value and there is no message.
    if (esito.Codice.isEmpty()) return esito;
    esito.Descrizione = DescrizioneCodiceAteco(esito.Codice);
    if (!esito.Descrizione.isEmpty()) {
        // A known code is handed back without dots, so "62.01.00" is returned as "620100". A code
        // that is not found keeps its typed form, which the message quotes.
        esito.Codice.remove(u'.');
        return esito;
    }
    // Without the tables there is nothing to check against.
    if (!TabellaGeneraleDisponibile(TABELLA_ATECO_2007) && !TabellaGeneraleDisponibile(TABELLA_ATECO_2025))
        return esito;
    // Reached only when at least one table is available and neither spelling of the code was found
    // in them.
    esito.Accettato = false;
    esito.Messaggio = {
        QStringLiteral("Il codice attività \"%1\" non esiste nelle tabelle ATECO (ATECO 2007, "
                       "aggiornamento 2022, e ATECO 2025).")
            .arg(esito.Codice),
        QStringLiteral("Il codice è di sei cifre, senza punti (per esempio 620100). Si può scegliere "
                       "dall'elenco con i bottoni \"Vecchi\" codici ATECO (F4) e \"Nuovi\" codici "
                       "ATECO (F5) accanto al campo.")};
    return esito;
}

void CompilaPartitaIvaDaCodice(const QString& codice, int idPartitaIva) {
    const QString numero = codice.trimmed();
    // Only a code of eleven characters can be a VAT number, and only an empty field is filled: a
    // number already on the mask is not replaced.
    if (numero.size() != 11 || !LeggiCampoMaschera(idPartitaIva).trimmed().isEmpty()) return;
    for (const QChar c : numero)
        if (!c.isDigit()) return;
    // Eleven digits are not enough: the number is copied only if ControllaPartitaIva accepts it,
    // otherwise the field stays empty.
    if (ControllaPartitaIva(numero, true)) ScriviCampoMaschera(idPartitaIva, numero);
}

void CompilaDatiNascitaDaCodice(const QString& codiceDato, int idCognome, int idNome, int idDataNascita,
                                int idSesso, int idComune, int idProvincia) {
    const QString codice = codiceDato.trimmed().toUpper();
    // Surname and name come from the mask and serve the extraction together with the code. They
    // are not written back.
    const QString cognome = LeggiCampoMaschera(idCognome);
    const QString nome = LeggiCampoMaschera(idNome);
    QString data = LeggiCampoMaschera(idDataNascita).trimmed();
    QString sesso = LeggiCampoMaschera(idSesso).trimmed();
    QString catastale;
    // A code that cannot be read ends here, before the first write, so the fields of the mask stay
    // as they are.
    if (!EstraiDatiCodiceFiscale(codice, cognome, nome, data, sesso, catastale)) return;
    ScriviCampoMaschera(idDataNascita, data);
    ScriviCampoMaschera(idSesso, sesso);
    // Date and sex are already written at this point; without a place code comune and province
    // keep their content.
    if (catastale.isEmpty()) return;
    // The birth place as it was on the birth date: a municipality renamed or
    // moved to another province since then keeps its old name and province.
    if (const TComune* c = TTabellaComuni::Spedita().PerCodice(
            catastale, QDate::fromString(data, QStringLiteral("dd/MM/yyyy")))) {
        ScriviCampoMaschera(idComune, c->Denominazione);
        ScriviCampoMaschera(idProvincia, c->Provincia);
        return;
    }
    // Fallback for a code the dated list does not know: the general table, searched by code alone,
    // with no regard to the birth date. If that fails too, the place fields are left alone.
    QVariantList valori(2);
    if (GetValoreCampi(TABELLA_COMUNI, QStringLiteral("key1"), catastale,
                       {QStringLiteral("comune"), QStringLiteral("prov")}, valori, false) &&
        valori.size() == 2) {
        ScriviCampoMaschera(idComune, valori[0].toString());
        ScriviCampoMaschera(idProvincia, valori[1].toString());
    }
}

namespace {

// The browse of VediTabella: the chosen row's column (index from 0) into
// idMask and the next one into idMask2. Nothing for a column the table lacks.
void VediTabellaColonna(const QString& nomeTabella, const QString& titolo, int idMask,
                        const std::function<int(TDataSet*)>& colonna, int idMask2) {
    if (nomeTabella.isEmpty()) return;
    TQueryGuardia q(EseguiQuery(SQLSelect({}) + SQLFrom(nomeTabella), false, QString(), true));
    if (!q || !MostraGriglia(q.Get(), {}, {}, titolo) || q->IsEmpty()) return;
    // The column is worked out only now because a name can be turned into an index only on the
    // open data set.
    const int i = colonna(q.Get());
    if (i < 0 || i >= q->FieldCount()) return;
    ScriviCampoMaschera(idMask, q->Fields(i)->AsString());
    // When the chosen column is the last one there is no next: with four columns and index 3 the
    // second field is left unchanged.
    if (idMask2 >= 1 && i + 1 < q->FieldCount()) ScriviCampoMaschera(idMask2, q->Fields(i + 1)->AsString());
}

} // namespace

void VediTabella(const QString& nomeTabella, const QString& titolo, int idMask, int numeroCampo,
                 int idMask2) {
    try {
        // numeroCampo counts from 1: column 1 becomes index 0. A 0 becomes -1, and the range check
        // then writes nothing.
        VediTabellaColonna(
            nomeTabella, titolo, idMask, [numeroCampo](TDataSet*) { return numeroCampo - 1; }, idMask2);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("VediTabella"),
                              {QStringLiteral("Nome tabella: ") + nomeTabella,
                               QStringLiteral("IdMask: ") + QString::number(idMask),
                               QStringLiteral("Numero campo: ") + QString::number(numeroCampo),
                               QStringLiteral("IdMask2: ") + QString::number(idMask2)});
    }
}

void VediTabella(const QString& nomeTabella, const QString& titolo, int idMask, const QString& nomeCampo,
                 int idMask2) {
    try {
        VediTabellaColonna(
            nomeTabella, titolo, idMask,
            [&nomeCampo](TDataSet* ds) {
                const TField* f = ds->FindField(nomeCampo);
                // An unknown name becomes -1, which lets the user browse the table but writes
                // nothing to the mask.
                return f ? f->Index() : -1;
            },
            idMask2);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("VediTabella"),
                              {QStringLiteral("Nome tabella: ") + nomeTabella,
                               QStringLiteral("IdMask: ") + QString::number(idMask),
                               QStringLiteral("Nome campo: ") + nomeCampo,
                               QStringLiteral("IdMask2: ") + QString::number(idMask2)});
    }
}

bool CompilaCampiDaTabella(const QString& nomeTabella, const QString& nomeCampoChiave, const QVariant& valore,
                           const QStringList& nomiCampi, const std::vector<int>& idMask, bool mostraErrore) {
    if (valore.isNull() || !valore.isValid()) return false;
    // An empty text or a numeric 0 stands for a key not filled in, and no search is made. The text
    // "0" is searched, since the numeric test applies only to values that are not text.
    if (valore.metaType().id() == QMetaType::QString) {
        if (valore.toString().isEmpty()) return false;
    } else {
        bool numero = false;
        const double d = valore.toDouble(&numero);
        if (numero && d == 0) return false;
    }
    QVariantList valori(nomiCampi.size());
    if (!GetValoreCampi(nomeTabella, nomeCampoChiave, valore, nomiCampi, valori, mostraErrore)) return false;
    // Columns and mask numbers are paired by position up to the shorter list: three columns with
    // two numbers write two fields.
    const size_t n = std::min({static_cast<size_t>(valori.size()), idMask.size()});
    for (size_t i = 0; i < n; ++i)
        ScriviCampoMaschera(idMask[i], TestoValore(valori[static_cast<qsizetype>(i)]));
    return true;
}

void AssegnaProgressivoMaxKey3(int idMask) {
    // A number already assigned is kept. Text that is not a number reads as 0 and is replaced,
    // like an empty field.
    if (LeggiCampoMaschera(idMask).trimmed().toInt() != 0) return;
    const QString tabella = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
    if (tabella.isEmpty()) return;
    const int massimo = SQLGetMax(tabella, QStringLiteral("key3"), QString(), 0).toInt();
    // One more than the highest key3: 41 gives 42, and a table with no rows gives 1.
    ScriviCampoMaschera(idMask, QString::number(massimo + 1));
}

// ---------------------------------------------------------------------------
// Compile states

void RicostuisciStatusCompletoByIdFile(int idRes) {
    // The range of resources that have a compile state, the same that RicostuisciStatusCompleto
    // walks through; other numbers are ignored.
    if (idRes < 3 || idRes > 99) return;
    const QString tabella = GetNomeTabellaRes(idRes, 0);
    MostraAttesa(QStringLiteral("Ricostruzione stato di compilazione: ") + tabella);
    try {
        const QString frontespizio = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
        // The tests run from cheap to costly. A resource whose table is missing or has no rows is
        // skipped as a whole, and its states stay as they are.
        if (!tabella.isEmpty() && !frontespizio.isEmpty() && EsisteTabella(tabella, false) &&
            GetNumeroRecord(tabella) > 0) {
            TQueryGuardia q(EseguiQuery(SQLSelect({QStringLiteral("key1")}) + SQLFrom(frontespizio), false,
                                        QString(), true));
            if (q) {
                const int totale = q->RecordCount();
                int n = 0;
                for (q->First(); !q->Eof(); q->Next()) {
                    ++n;
                    const QString codice = q->Fields(0)->AsString();
                    // The wait window is refreshed at records 50, 100, 150 and so on, to spare a
                    // redraw for each row.
                    if (n % 50 == 0)
                        AggiornaAttesa(QStringLiteral("Codice fiscale: ") + codice +
                                       QStringLiteral("    - Record: %1 di %2").arg(n).arg(totale));
                    if (codice.isEmpty()) continue;
                    RicostruisciStato(idRes, codice);
                    // State 99 is rebuilt along with that of the front page, for each taxpayer,
                    // though the caller asked for one resource only.
                    if (idRes == ID_RES_FRONTESPIZIO) RicostruisciStato(99, codice);
                }
            }
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("RicostuisciStatusCompletoByIdFile"));
    }
    // Placed after the catch, so that the wait window is also closed when the rebuild ended with
    // an error.
    ChiudiAttesa();
}

void RicostuisciStatusCompleto() {
    TWaitForm* attesa = CreateWaitForm(QStringLiteral("Ricostruzione stati di compilazione"));
    try {
        const QString frontespizio = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
        if (!frontespizio.isEmpty()) {
            // Rows without a key are left out by the query itself, so the loop needs no test for
            // empty codes and the total shown counts only usable rows.
            TQueryGuardia q(EseguiQuery(SQLSelect({QStringLiteral("key1")}) + SQLFrom(frontespizio) +
                                            SQLWhere(QStringLiteral("key1 is not null and key1 <> \"\"")),
                                        false, QString(), true));
            if (q) {
                const int totale = q->RecordCount();
                int n = 0;
                // Both loops test ApplicazioneTerminata, so closing the program stops the work
                // between two resources and not only between two taxpayers. States rebuilt until
                // then stay rebuilt.
                for (q->First(); !q->Eof() && !ApplicazioneTerminata; q->Next()) {
                    ++n;
                    const QString codice = q->Fields(0)->AsString();
                    SetStepWaitForm(attesa, 2, QStringLiteral("Record: %1 di %2").arg(n).arg(totale));
                    SetStepWaitForm(attesa, 3, codice);
                    // Numbers 3 to 99 make up to 97 rebuilds for each taxpayer; those without a
                    // table name are skipped.
                    for (int i = 3; i <= 99 && !ApplicazioneTerminata; ++i) {
                        SetStepWaitForm(attesa, 4, QStringLiteral("Quadro: %1 di 99").arg(i));
                        const QString tabella = GetNomeTabellaRes(i, 0);
                        if (tabella.isEmpty()) continue;
                        SetStepWaitForm(attesa, 5, QStringLiteral("Tabella: ") + tabella);
                        RicostruisciStato(i, codice);
                    }
                }
            }
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("RicostuisciStatusCompleto"));
    }
    FreeWaitForm(attesa);
}

QString ConvertiStatoSQ(const QString& statoSQ, const std::vector<int>& idResVuoti) {
    QString s = statoSQ;
    // "O" becomes "V", "V" stays, and any other character becomes "O": "OV-" gives "VVO". A second
    // pass would give "VVV", so a state must be converted only once.
    for (QChar& c : s) {
        if (c == u'O')
            c = u'V';
        else if (c != u'V')
            c = u'O';
    }
    // Resource n sits at position n - 1. With 4 in the list "OV--" first becomes "VVOO" and then
    // "VVOV". Numbers outside 4 to 99, or beyond the end of the text, are ignored, so the length
    // does not change.
    for (const int id : idResVuoti)
        if (id >= 4 && id <= 99 && id <= s.size()) s[id - 1] = u'V';
    return s;
}

void ConvertiStatoSQAnnoPrecedente(int idRes, const std::vector<int>& idResVuoti) {
    // The states are held in the statosq column of the front page, so a call for another resource
    // has nothing to convert.
    if (idRes != ID_RES_FRONTESPIZIO) return;
    const QString tabella = GetNomeTabellaRes(idRes, 0);
    if (tabella.isEmpty()) return;
    TUniTable* t = ApriTabella(tabella, QString(), true, false, true, true);
    if (!t) return;
    try {
        // All rows or none: a conversion stopped half-way could not be run
        // again, as it would turn the converted states once more.
        TTransazione tr;
        // Without a transaction the exception leads to the catch below before the first row is
        // changed.
        if (!tr.Aperta()) GeneraEccezione(QStringLiteral("Transazione non avviata"), QString());
        for (t->First(); !t->Eof(); t->Next()) {
            TField* f = t->FieldByName(QStringLiteral("statosq"));
            const QString nuovo = ConvertiStatoSQ(f->AsString(), idResVuoti);
            // A state made only of "V" comes back equal, and its row is not written.
            if (nuovo == f->AsString()) continue;
            t->Edit();
            f->SetAsString(nuovo);
            t->Post();
        }
        // A commit that fails is raised as an error too, so the user is told that the conversion
        // did not take place.
        if (!tr.Consolida()) GeneraEccezione(QStringLiteral("Transazione non consolidata"), QString());
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ConvertiStatoSQAnnoPrecedente"),
                              {QStringLiteral("Nome tabella: ") + tabella});
    }
    // Comes after the try block: the table is released on success and after a reported error
    // alike, and tr has already gone out of scope.
    UnlockTabella(t);
}
