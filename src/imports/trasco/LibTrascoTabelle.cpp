/*
 * Defines the fixed-width record of the register table and the names of the transfer tables and
 * their files. One list of fields feeds the row width, the column positions and both ways of
 * creating the table, so they cannot drift apart. The name lists say which tables belong to which
 * transfer, and FileTrasco turns a table name into a path in the porting folder. ConSeparatore is
 * the path helper that the porting procedures use too.
 */
#include "imports/trasco/LibTrascoTabelle.h"

#include "database/tables/LibDBTabelle.h"
#include "database/tables/LibDBTemporanee.h"
#include "framework/LibPrgConf.h"

namespace {

// Used for the table's creation and in the list of names alike, so that the two always agree.
const QString kOmnAna = QStringLiteral("#OMN_ANA");

} // namespace

// Built once, at the first call, and shared from then on: callers may keep the reference but
// cannot change it. The numbers are widths in characters, and the position of a field follows from
// those before it, so inserting, removing or widening one would shift all that come after. The
// SL_, DF_ and IC_ groups repeat the same address and telephone fields with equal widths, except
// that IC_ ends with IC_Chiedere where the other two have a Telex.
const std::vector<TCampoDef>& CampiOmnAna() {
    // The layout the sibling suite's porting program reads: order and widths
    // are its record, so they never change here.
    static const std::vector<TCampoDef> campi = {
        {QStringLiteral("Filler1"), tcText, 3},
        {QStringLiteral("CodiceFiscale"), tcText, 16},
        {QStringLiteral("Subcodice"), tcText, 1},
        {QStringLiteral("CodiceDitta"), tcText, 12},
        {QStringLiteral("PartitaIva"), tcText, 11},
        {QStringLiteral("TipoSoggetto"), tcText, 1},
        {QStringLiteral("Statistico1"), tcText, 3},
        {QStringLiteral("Statistico2"), tcText, 3},
        {QStringLiteral("Statistico3"), tcText, 3},
        {QStringLiteral("PosizioneArchivio"), tcText, 10},
        {QStringLiteral("RagioneSociale"), tcText, 60},
        {QStringLiteral("DenominaSociale"), tcText, 60},
        {QStringLiteral("StatoEstero"), tcText, 25},
        {QStringLiteral("CodiceStato"), tcText, 3},
        {QStringLiteral("IdentificativoEstero"), tcText, 20},
        {QStringLiteral("Email"), tcText, 50},
        {QStringLiteral("Cognome"), tcText, 20},
        {QStringLiteral("Nome"), tcText, 20},
        {QStringLiteral("Sesso"), tcText, 1},
        {QStringLiteral("DataNascita"), tcText, 8},
        {QStringLiteral("CodComNascita"), tcText, 4},
        {QStringLiteral("ComuneNascita"), tcText, 28},
        {QStringLiteral("ProvNascita"), tcText, 2},
        {QStringLiteral("DataVarResidenza"), tcText, 8},
        {QStringLiteral("Cittadinanza"), tcText, 3},
        {QStringLiteral("CodComResidenza"), tcText, 4},
        {QStringLiteral("ComuneResidenza"), tcText, 28},
        {QStringLiteral("CapResidenza"), tcText, 5},
        {QStringLiteral("ProvResidenza"), tcText, 2},
        {QStringLiteral("IndirizzoResidenza"), tcText, 30},
        {QStringLiteral("PrefTelefono1"), tcText, 4},
        {QStringLiteral("Telefono1"), tcText, 11},
        {QStringLiteral("PrefTelefono2"), tcText, 4},
        {QStringLiteral("Telefono2"), tcText, 11},
        {QStringLiteral("PrefFax"), tcText, 4},
        {QStringLiteral("Fax"), tcText, 11},
        {QStringLiteral("Telex"), tcText, 22},
        {QStringLiteral("CategoriaIVS"), tcText, 1},
        {QStringLiteral("PosizioneSSN"), tcText, 20},
        {QStringLiteral("CodiceAziendaINPS"), tcText, 13},
        {QStringLiteral("Qualifica"), tcText, 2},
        {QStringLiteral("StatoCivile"), tcText, 1},
        {QStringLiteral("CodiceFiscaleConiuge"), tcText, 16},
        {QStringLiteral("CognomeNomeConiuge"), tcText, 30},
        {QStringLiteral("DataLimCap"), tcText, 8},
        {QStringLiteral("StatoMinore"), tcText, 1},
        {QStringLiteral("CodiceSedeINPS"), tcText, 4},
        {QStringLiteral("DescriSedeINPS"), tcText, 40},
        {QStringLiteral("SL_CodCom"), tcText, 4},
        {QStringLiteral("SL_Comune"), tcText, 28},
        {QStringLiteral("SL_Provincia"), tcText, 2},
        {QStringLiteral("SL_Indirizzo"), tcText, 30},
        {QStringLiteral("SL_Cap"), tcText, 5},
        {QStringLiteral("SL_PrefTelefono1"), tcText, 4},
        {QStringLiteral("SL_Telefono1"), tcText, 11},
        {QStringLiteral("SL_PrefTelefono2"), tcText, 4},
        {QStringLiteral("SL_Telefono2"), tcText, 11},
        {QStringLiteral("SL_PrefFax"), tcText, 4},
        {QStringLiteral("SL_Fax"), tcText, 11},
        {QStringLiteral("SL_Telex"), tcText, 22},
        {QStringLiteral("DF_CodCom"), tcText, 4},
        {QStringLiteral("DF_Comune"), tcText, 28},
        {QStringLiteral("DF_Provincia"), tcText, 2},
        {QStringLiteral("DF_Indirizzo"), tcText, 30},
        {QStringLiteral("DF_Cap"), tcText, 5},
        {QStringLiteral("DF_PrefTelefono1"), tcText, 4},
        {QStringLiteral("DF_Telefono1"), tcText, 11},
        {QStringLiteral("DF_PrefTelefono2"), tcText, 4},
        {QStringLiteral("DF_Telefono2"), tcText, 11},
        {QStringLiteral("DF_PrefFax"), tcText, 4},
        {QStringLiteral("DF_Fax"), tcText, 11},
        {QStringLiteral("DF_Telex"), tcText, 22},
        {QStringLiteral("IC_CodCom"), tcText, 4},
        {QStringLiteral("IC_Comune"), tcText, 28},
        {QStringLiteral("IC_Provincia"), tcText, 2},
        {QStringLiteral("IC_Indirizzo"), tcText, 30},
        {QStringLiteral("IC_Cap"), tcText, 5},
        {QStringLiteral("IC_PrefTelefono1"), tcText, 4},
        {QStringLiteral("IC_Telefono1"), tcText, 11},
        {QStringLiteral("IC_PrefTelefono2"), tcText, 4},
        {QStringLiteral("IC_Telefono2"), tcText, 11},
        {QStringLiteral("IC_PrefFax"), tcText, 4},
        {QStringLiteral("IC_Fax"), tcText, 11},
        {QStringLiteral("IC_Chiedere"), tcText, 30},
        {QStringLiteral("Note1"), tcText, 76},
        {QStringLiteral("Note2"), tcText, 76},
        {QStringLiteral("Note3"), tcText, 76},
        {QStringLiteral("Note4"), tcText, 76},
        {QStringLiteral("TipoDitta"), tcText, 1},
        {QStringLiteral("CodiceRegione"), tcText, 2},
        {QStringLiteral("DataVarDatiAnagra"), tcText, 8},
        {QStringLiteral("CessataAttivita"), tcText, 1},
        {QStringLiteral("CodiceISO"), tcText, 2},
        {QStringLiteral("PI_Estero"), tcText, 12},
    };
    return campi;
}

// The sum of all field widths, worked out once. It equals the last start position plus the last
// width, less one, because positions count from 1.
int LarghezzaRigaOmnAna() {
    static const int larghezza = [] {
        int totale = 0;
        for (const TCampoDef& campo : CampiOmnAna())
            totale += campo.Size;
        return totale;
    }();
    return larghezza;
}

// Start column of each field, in the order of CampiOmnAna and so with the same index. Columns
// count from 1, not 0: Filler1 (3 wide) starts at 1, CodiceFiscale (16) at 4, Subcodice (1) at 20,
// CodiceDitta (12) at 21 and PartitaIva at 33. Code that cuts a QString by these numbers must take
// one away first.
const std::vector<int>& PosizioniOmnAna() {
    static const std::vector<int> posizioni = [] {
        std::vector<int> da;
        // The room is reserved in advance because the number of fields is known; the result does
        // not depend on it.
        da.reserve(CampiOmnAna().size());
        int posizione = 1;
        for (const TCampoDef& campo : CampiOmnAna()) {
            // Stored before the width is added, so each entry is where its own field begins and
            // not where it ends.
            da.push_back(posizione);
            posizione += campo.Size;
        }
        return da;
    }();
    return posizioni;
}

// Every transfer table: the register group, the credit group and the four that stand only here. A
// table added to one of the two groups enters this list by itself.
QStringList TabelleTrasco() {
    return TabelleTrascoAnagrafica() + TabelleTrascoF24() +
           QStringList{QStringLiteral("#TER"), QStringLiteral("#POSTER"), QStringLiteral("#FAB"),
                       QStringLiteral("#POSFAB")};
}

// Returned by value and built at each call, so a caller may change its copy freely.
QStringList TabelleTrascoAnagrafica() {
    return {kOmnAna,
            QStringLiteral("#OMN_DATI"),
            QStringLiteral("#OMN_SEDE"),
            QStringLiteral("#OMN_ATTI"),
            QStringLiteral("#OMN_SOCI"),
            QStringLiteral("#OMN_PART"),
            QStringLiteral("#OMN_DASO")};
}

QStringList TabelleTrascoF24() {
    return {QStringLiteral("#VER_ANA"), QStringLiteral("#VER_CRE")};
}

// Drops the first character whatever it is, so the name must come with its leading "#"; without it
// a letter would be lost. Underscores become hyphens: "#OMN_ANA" gives "omn-ana" in the porting
// folder, with no extension. The folder is joined as it stands and must end with a separator.
QString FileTrasco(const QString& nomeTabella) {
    QString nome = nomeTabella.mid(1);
    nome.replace(QLatin1Char('_'), QLatin1Char('-'));
    // Only the name is lower-cased: the folder is kept as configured, because on
    // a case-sensitive file system a lower-cased folder is another folder.
    return PrgConf.Dirs.Porting + nome.toLower();
}

// Same name with the extension added, so "#OMN_ANA" gives "omn-ana.xls" beside the plain file.
QString FileTrascoXls(const QString& nomeTabella) {
    return FileTrasco(nomeTabella) + QStringLiteral(".xls");
}

// Either kind of slash at the end is accepted, so a path is never given a second one: "D:" with
// '/' becomes "D:/", while "D:\" stays as it is. An empty path stays empty, since a lone separator
// would point to the root folder.
QString ConSeparatore(const QString& percorso, QChar separatore) {
    if (percorso.isEmpty() || percorso.endsWith(u'/') || percorso.endsWith(u'\\')) return percorso;
    return percorso + separatore;
}

// Takes its fields from the same list as CreaOmnAnaTemp, so rows of the two tables match field by
// field.
TUniTable* CreaOmnAnaVirtuale() {
    return CreaTabellaVirtuale(CreaListaCampi(CampiOmnAna()));
}

bool CreaOmnAnaTemp() {
    return CreaTabellaTemp(kOmnAna, CreaListaCampi(CampiOmnAna()));
}
