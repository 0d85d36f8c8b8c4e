#pragma once
// The services every program of the family uses on the central registry of
// taxpayers ("Anagrafica centrale": table 0 with the names and addresses,
// table 500 with the fiscal extras of the same key): the registry record
// AUdati, the look-ups that the registry masks and the front page call from
// their field handlers, the rebuild and the carry-over of the compile states
// of the quadri and the print stamp of a verified return. The one shared wait
// window of long operations lives below, in LibAttesaCondivisa, and is
// offered here too because every caller of the registry has always found it
// here.
//
// No windows of their own: messages go through the framework's message
// routines, and what the layers above own (the fields of the current mask, the
// browse grid, the compile-state rebuild of one quadro, the verified mark of a
// return) is reached through the hooks of ServiziAnagrafica, which those
// layers register at start-up. A hook left unset gives the neutral answer.

#include "framework/LibGlobals.h"
#include "taxpayers/LibAttesaCondivisa.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <vector>

class TDataSet;

// ---------------------------------------------------------------------------
// Registry record

// One taxpayer as the filing writers, the official-form print and the company
// data sheet read it: 88 texts and two rates, in this order. An absent value
// is the empty text.
struct TAUdati {
    QString Codice_Fiscale;
    QString Part_iva;
    QString Cognome_denominazione;
    QString Nome; // empty for a company
    QString Datanascita;
    QString Luogonascita;
    QString Prov_nascita;
    QString Sesso;
    QString Telefono;
    QString Fax;
    QString Cellulare;
    QString Email;
    // A person's residence.
    QString Cod_comune_residenza;
    QString Cap_residenza;
    QString Comune_residenza;
    QString Prov_residenza;
    QString Ind_residenza;
    // Municipal surcharge (table 500); the rates are never loaded.
    QString Cod_com0101_saldo;
    double _per_add0101_saldo = 0;
    QString Cod_com0101_acconto;
    double _per_add0101_acconto = 0;
    QString Tipo_indirizzo_residenza;
    QString Parte_indirizz_residenza;
    QString N_civico_residenza;
    QString Frazione_residenza;
    // A person's place of activity (the residence where empty).
    QString Cod_comune_luogo_attivita;
    QString Cap_luogo_attivita;
    QString Comune_luogo_attivita;
    QString Prov_luogo_attivita;
    QString Ind_luogo_attivita;
    QString Tipo_indirizzo_luogo_attivita;
    QString Parte_indirizz_luogo_attivita;
    QString N_civico_luogo_attivita;
    QString Frazione_luogo_attivita;
    // A company's legal seat.
    QString Cod_comune_sede_Legale;
    QString Cap_sede_Legale;
    QString Comune_sede_Legale;
    QString Prov_sede_Legale;
    QString Ind_sede_Legale;
    QString Tipo_sede_Legale;
    QString Parte_sede_Legale;
    QString N_civico_sede_Legale;
    QString Frazione_sede_Legale;
    // A company's tax domicile (the legal seat where empty).
    QString Cod_comune_domicilio_fiscale;
    QString Cap_domicilio_fiscale;
    QString Comune_domicilio_fiscale;
    QString Prov_domicilio_fiscale;
    QString Ind_domicilio_fiscale;
    QString Tipo_domicilio_fiscale;
    QString Parte_domicilio_fiscale;
    QString N_civico_domicilio_fiscale;
    QString Frazione_domicilio_fiscale;
    // Table 500.
    QString Cod_regione;
    QString Cod_attivita;
    QString Cod_quadro;
    QString Studi;
    QString Parametri;
    QString Inapplicabilita;
    QString Cod_natura_giuridica;
    QString Liquidazione_Iva;
    QString C_separata;
    QString Cf_rappresentante_legale;
    // Foreign data.
    QString Cf_estero;
    QString Cod_st_estero;
    QString St_estero;
    QString Contea;
    QString Res_estera;
    QString Ind_estera;
    // First address whatever the kind of taxpayer (residence or legal seat).
    QString Cod_comune_gruppo_1;
    QString Cap_gruppo_1;
    QString Comune_gruppo_1;
    QString Prov_gruppo_1;
    QString Ind_gruppo_1;
    QString Tipo_gruppo_1;
    QString Parte_ind_gruppo_1;
    QString N_civico_gruppo_1;
    QString Frazione_gruppo_1;
    // Second address (place of activity or tax domicile).
    QString Cod_comune_gruppo_2;
    QString Cap_gruppo_2;
    QString Comune_gruppo_2;
    QString Prov_gruppo_2;
    QString Ind_gruppo_2;
    QString Tipo_gruppo_2;
    QString Parte_ind_gruppo_2;
    QString N_civico_gruppo_2;
    QString Frazione_gruppo_2;
    // Table 500.
    QString MatricolaInps;
    QString SedeInps;
    QString CodCom_Fusione;
    QString CodCom_Fusione_Ac;
};

// The card of the last code loaded. A snapshot: nothing refreshes it when the
// tables change, so every reader loads the code it needs first.
extern TAUdati AUdati;

// Clears AUdati and loads the code's rows of tables 0 and 500 into it; true
// when the row of table 0 was found. An empty code answers false. A key made
// of a code, "_" and a number (a further return of the same taxpayer) reads
// the card of the code before the "_": the registry keeps one card per
// taxpayer. A missing card is told to the user (unless the batch export runs
// or the setting DisabilitaSchedaAC silences it); the fields of table 500 are
// loaded all the same. Failures are reported under "GetAnagraficaUnica".
bool GetAnagraficaUnica(const QString& codiceFiscale);
// Of the card stored under exactly this code, only the activity code, the
// VAT settlement and the separate accounts (the rest of dati left empty), in
// one read of the registry row with its other data. False, silently, when
// the registry has no row under the code or it could not be read this way:
// the caller then reads the card with GetAnagraficaUnica.
bool LeggiDatiIvaScheda(const QString& codiceFiscale, TAUdati& dati);
// The same read carried by a statement of the caller's: the columns to add to
// its select list (their values appended to valori, bound in that order), or
// none when the card cannot be read this way. DatiIvaSchedaDaColonne takes
// them back from a row of that statement, from position da, as
// LeggiDatiIvaScheda would have given them.
QStringList ColonneDatiIvaScheda(const QString& codiceFiscale, QVariantList& valori);
bool DatiIvaSchedaDaColonne(const QVariantList& riga, qsizetype da, TAUdati& dati);

// A column's text in a row of the registry, as a dataset's AsString gives it
// ("" for a column the table lacks).
using TCampoAnagrafica = std::function<QString(const char* colonna)>;
// Fills dati as GetAnagraficaUnica does, from rows of tables 0 and 500 the
// caller has read (altriDati empty: no row in table 500), for a run that
// reads many cards through statements of its own.
void CaricaAnagraficaUnica(const TCampoAnagrafica& scheda, const TCampoAnagrafica& altriDati, TAUdati& dati);

// Writes valore into key97 (chiave97) or key98 of the taxpayer's front-page
// row (table 3), under the table lock, only for a definitive print
// (PrgConf.Definitiva.Valore) of a verified return; otherwise nothing.
void MemorizzaTarga(const QString& codiceFiscale, bool chiave97, const QString& valore);
// The same for a caller that has just read the return's verified state
// (a print run, under the key lock of the return): not read again.
void MemorizzaTarga(const QString& codiceFiscale, bool chiave97, const QString& valore, bool verificata);
// The same for several verified returns of a definitive print at once: one
// table lock, and the rows written in one transaction; when it is not stored,
// each row on its own, so that one row's failure keeps no other out.
void MemorizzaTarghe(const QStringList& codiciFiscali, bool chiave97, const QString& valore);

// ---------------------------------------------------------------------------
// What the layers above provide

struct TServiziAnagrafica {
    // The fields of the current mask by field id (IdMask).
    std::function<QString(int idMask)> GetMaskObjAsString;
    std::function<void(int idMask, const QString& valore)> SetMaskObjAsString;
    // The browse grid over an open dataset: the columns (empty: all) with
    // their captions, the window's caption; true when the user chose a row,
    // the dataset then standing on it.
    std::function<bool(TDataSet* dataSet, const TArrayOfString& campi, const TArrayOfString& captions,
                       const QString& titolo)>
        ViewDBGridForm;
    // Rebuilds the compile state of one quadro of a return (default: the
    // database layer's UpdateStatusSQ).
    std::function<void(int idRes, const QString& codiceFiscale)> UpdateStatusSQ;
    // The return carries the verified mark (default: IsDichiarazioneVerificata).
    std::function<bool(const QString& key1)> IsDichiarazioneVerificata;
};
extern TServiziAnagrafica ServiziAnagrafica;

// ---------------------------------------------------------------------------
// Look-ups for the field handlers of the masks

// The second column of the first row whose key1 equals codice; empty when
// there is none or the table cannot be read.
void GetDescrizioneTabella(const QString& nomeTabella, const QString& codice, QString& descrizione);
// The whole table in the browse grid; on a choice codice and descrizione take
// its first two columns (both emptied first).
bool SelezionaCodiceAteco(const QString& nomeTabella, QString& codice, QString& descrizione);
// Checks the postcode of field idCap against the comuni and corrects the
// comune and province fields, asking before it replaces a typed comune.
void ControllaCap(int idCap, int idComune, int idProvincia, bool comuneMultiCap);
// Birth date, sex, birthplace and its province from a codice fiscale (field
// idCodFisc, or the current return's code when idCodFisc <= 0). A field id of
// 0 or less means "no such field". Nothing is written when the code does not
// check out (its message has been shown).
void CompilaDatiNascitaDaCodFisc(int idCodFisc, int idCognome, int idNome, int idDataNascita, int idSesso,
                                 int idComune, int idProvincia);
// The same from a code the caller knows (a card whose key is not in its
// selection box, such as the current taxpayer's card).
void CompilaDatiNascitaDaCodice(const QString& codice, int idCognome, int idNome, int idDataNascita,
                                int idSesso, int idComune, int idProvincia);
// A company's code of 11 digits is its partita IVA: written into field
// idPartitaIva when that is empty and the number checks out; nothing for a
// person's code.
void CompilaPartitaIvaDaCodice(const QString& codice, int idPartitaIva);
// The table viewer of a field's list button: the chosen row's column
// numeroCampo (from 1), or the column nomeCampo, goes into field idMask, and
// the next column to the right into field idMask2 when that is 1 or more.
void VediTabella(const QString& nomeTabella, const QString& titolo, int idMask, int numeroCampo, int idMask2);
void VediTabella(const QString& nomeTabella, const QString& titolo, int idMask, const QString& nomeCampo,
                 int idMask2);
// Reads the columns nomiCampi of the row whose nomeCampoChiave equals valore
// and writes the i-th into field idMask[i]; true when the row was read. A
// null, empty or zero valore reads nothing.
bool CompilaCampiDaTabella(const QString& nomeTabella, const QString& nomeCampoChiave, const QVariant& valore,
                           const QStringList& nomiCampi, const std::vector<int>& idMask, bool mostraErrore);
// The one check of an activity code typed in any field that takes one (the
// registry's "Altri dati", VA2): the code, dots allowed, must be in the shipped
// ATECO tables (2007 with its 2022 update, or 2025). Accepted, it comes back
// without dots with its description; an empty code, or one with no table to
// check against, is accepted as it is. Refused, Messaggio says why.
struct TControlloAteco {
    bool Accettato = true;
    QString Codice;
    QString Descrizione;
    QStringList Messaggio;
};
TControlloAteco ControllaCodiceAteco(const QString& codice);
// The description of an activity code in those tables; empty when neither has it.
QString DescrizioneCodiceAteco(const QString& codice);
// A field holding 0 takes one more than the greatest key3 of the front page.
void AssegnaProgressivoMaxKey3(int idMask);

// ---------------------------------------------------------------------------
// Compile states

// Rebuilds the state of quadro idRes (3 to 99) for every taxpayer of the
// front page.
void RicostuisciStatusCompletoByIdFile(int idRes);
// Rebuilds the states of the quadri 3 to 99 of every taxpayer.
void RicostuisciStatusCompleto();
// After last year's front page (idRes 3) was carried over: every quadro with
// data becomes "O" (carried over), one that was only carried over becomes "V"
// (empty), and the ids of idResVuoti (4 to 99) become "V".
void ConvertiStatoSQAnnoPrecedente(int idRes, const std::vector<int>& idResVuoti);
// The conversion of one state text (what ConvertiStatoSQAnnoPrecedente writes).
QString ConvertiStatoSQ(const QString& statoSQ, const std::vector<int>& idResVuoti);

// ---------------------------------------------------------------------------
// The general tables, in this order; the two municipal-surcharge tables are
// entries 9 and 10 (counted from 1).
extern const std::array<QString, 25> TabelleGenerali;
