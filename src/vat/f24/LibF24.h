#pragma once
// Look-ups and marks on the archive of the family's F24 payment program,
// whose tables are named by the F24 program's definition file. Every routine
// catches its own failures and reports them under its own name; none raises
// to its caller, except the two that hand a statement to a caller running
// it with its own writes (Istruzione...), whose failure is that caller's.

#include <QPair>
#include <QString>
#include <QVariant>

// The F24 program's definition file, which names its tables.
inline const QString FILE_INF_F24 = QStringLiteral("F24-v12.INF");

// Table ids of that file.
constexpr int ID_F24_FRONTESPIZIO = 3;
constexpr int ID_F24_CREDITI = 75;
constexpr int ID_F24_UTILIZZI = 82;
constexpr int ID_F24_DELEGHE = 85;
constexpr int ID_F24_DEBITI = 86;
constexpr int ID_F24_TRIBUTI = 204;
// The instalment plans of the VAT balance that quadro VX offers.
constexpr int ID_F24_RATE_IVA = 205;

// The SQL name of an F24 table; empty when the definitions do not name it or
// the table does not exist (nothing is shown).
QString NomeTabellaF24(int idRes);
// The same, throwing the routine's failure "NTable = "" in <routine>" when
// the name cannot be resolved (for callers that report under their own name).
QString NomeTabellaF24Obbligatoria(int idRes, const QString& nomeFunzione);

// Makes sure table 3 of the F24 archive holds the taxpayer's front record,
// with the registry's surname and name when the registry knows the code.
// False (reported) when it could not.
bool Esiste_FRD(const QString& chiave);
// The one statement by which Esiste_FRD adds the front record when it is
// missing, for a caller that runs it with its own writes; false when the
// registry table is named but not there (Esiste_FRD goes the long way).
// Throws when table 3 has no name.
bool IstruzioneFrontespizioF24(const QString& chiave, QString& sql, QVariantList& valori);

// True when a form of the taxpayer (default: the current return's key) with
// that identifier is closed: historic, or of a month before the current one.
// False for an empty identifier and on failure (reported).
bool Check_F24byID_Bloccato(const QString& identificativo, const QString& chiave = QString());

// The payment parameters of a tribute code (table 204); false, with empty
// texts and 0, when the code is not there or on failure (reported).
bool Get_CT_versamenti(const QString& tributo, QString& sezione, QString& formatRat, double& minimo);

// Deletes the uses of one credit that are not historic (table 82), then
// renumbers key2 of the taxpayer's uses 1..n. The key defaults to the
// current return's. False on failure (reported).
bool RimuovoUtilizzoCrediti_byID(const QString& identificativo, const QString& chiave = QString());

// Leaves the trace mark "<key>.SFF" asking the F24 program to recalculate the
// taxpayer's instalments; written once, whatever the number of calls.
void RicalcoloRateF24(const QString& chiave);
// The one statement by which RicalcoloRateF24 leaves the mark when it is
// missing; an empty text when the trace table has no name.
QPair<QString, QVariantList> IstruzioneNotaRicalcoloRate(const QString& chiave);

// "Non è stato inserito il campo FLAG RATEAZIONE!!", error, title "ver. 13.4.9".
void AvvisoFlagRateazione();

// The instalment plans of the named table (usointerno empty) in the browse
// grid "Seleziona rate"; the chosen plan's code, description and number of
// instalments go into the fields of the open mask with those ids (0: none).
// True when a plan was chosen.
bool SelezionaRateF24(const QString& nomeTabella, int idCodice, int idDescrizione, int idNumeroRate);

// The amount of a tribute of a year already settled through F24 forms (paid
// or with a receipt) and used outside them; shows the detail when above 0.
double RiepilogoTributoF24(const QString& chiave, const QString& tributo, int anno);

// The general number format of the messages: no thousands separator, a
// comma before the decimals, as many decimals as needed.
QString FormatoNumeroF24(double valore);
