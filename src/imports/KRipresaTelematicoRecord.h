#pragma once
// What the filing files of the family's programs are made of: fixed records
// of 1900 bytes whose code/value slots are read here, and the ".def" field
// maps that carry each code back to its column. Nothing here touches the
// database.

#include "filing/LibTracciatoRecordB.h"
#include "framework/LibGlobals.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

inline const QString INFO_LOCK_RIPRESA_TELEMATICO = QStringLiteral("Lock ripresa da telematico");
inline const QString MSG_LUNGHEZZA_RECORD_ERRATA = QStringLiteral("Lunghezza record errata");
inline const QString MAPPA_RECORD_D_IVA = QStringLiteral("iva-2025-record-d.def");
// Where the start-up run moves the exchange files it could not import, inside
// the exchange folder, with a log of why ("ripresa.log").
inline const QString CARTELLA_TELEMATICI_NON_IMPORTATI = QStringLiteral("Non importati");
inline const QString LOG_TELEMATICI_NON_IMPORTATI = QStringLiteral("ripresa.log");
// A file claimed by a workstation for its import carries this ending (after
// the workstation and the process), so that no other one takes it too.
inline const QString SUFFISSO_TELEMATICO_IN_CORSO = QStringLiteral(".in-corso");

// ---------------------------------------------------------------------------
// The record reader

// The records of a filing file; false when its size is not a multiple of
// 1900 (record then empty).
bool DividiRecordTelematici(const QByteArray& dati, std::vector<QByteArray>& record);
// The text at a position (from 1) and length of the record: empty when every
// character is "0"; otherwise trimmed of blanks and control characters.
QString LeggiCampoPosizionale(const QByteArray& record, int inizio, int lunghezza);
// A field of record B in the form its front-page column takes: a box that
// holds "1" is "X", a date is "dd/mm/yyyy", anything else as
// LeggiCampoPosizionale reads it.
QString LeggiCampoRecordB(const QByteArray& record, const TCampoRecordB& campo);
// Eight digits (day, month, year) as "dd/mm/yyyy"; empty for an empty text,
// for "00000000" and for a text shorter than eight characters.
QString FormattaData(const QString& testo);
// The codice fiscale of a B, C or D record (2-17), every blank removed.
QString CodiceFiscaleRecord(const QByteArray& record);
// The module a detail record names (18-25); 0 when the columns hold no
// whole number.
int ModuloRecord(const QByteArray& record);

// One code/value slot of a C or D record, the value as it stands (16
// characters, a continuation beginning with "+").
struct TVoceTelematico {
    QString Codice;
    QString Valore;
};
// The non-empty slots of a record, in slot order.
void AggiungiVociRecord(const QByteArray& record, std::vector<TVoceTelematico>& voci);
// The value of every code: its slots joined in order, each continuation
// without its leading "+", the whole trimmed.
QHash<QString, QString> ValoriVoci(const std::vector<TVoceTelematico>& voci);
// The value of one code among the record's slots (as ValoriVoci).
QString CercaCodiceNelRecord(const QByteArray& record, const QString& codice);
// One line "code|value" per non-empty slot of every C record.
QStringList ElencoCampiRecordC(const std::vector<QByteArray>& record);
// The text after the first "|" of the last line holding the code.
QString CercaCodiceInElenco(const QStringList& elenco, const QString& codice);

// ---------------------------------------------------------------------------
// The field maps

// One usable line of a ".def" map: the field code, the column's ordinal (the
// first column being 1) and the format code the writer used.
struct TRigaDef {
    int Riga = 0;
    QString Codice;
    int Colonna = 0;
    QString Formato;
};
struct TMappaDef {
    std::vector<TRigaDef> Righe;
    // One message per line left out because its field number is no whole
    // number: "Errore nella riga con id: " code " nfile: " map " riga: " n.
    QStringList Errori;
};
// Reads a map (Windows-1252 text); lines shorter than 8 characters are skipped.
TMappaDef LeggiMappaDef(const QByteArray& testo, const QString& nomeMappa);
// The value of the file in the form its column takes, by the format code the
// writer used: a box ("CB") holds "X", amounts have a decimal point, dates
// are "dd/mm/yyyy", texts are as read.
QString ValoreDaFormato(const QString& valore, const QString& formato);

// The registry data gathered from a front page.
struct TDatiAnagraficiRipresa {
    QString Cognome;
    QString Nome;
    QString Sesso;
    QString DataNascita;
    QString ComuneNascita;
    QString ProvinciaNascita;
    QString PartitaIva;
    QString CodiceFiscaleEstero;
    QString ResidenzaEstera;
    QString IndirizzoEstero;
    QString CodiceStatoEstero;
    QString NaturaGiuridica;
    QString CodiceAttivita;
    QString Rappresentante;
    QString CodiceRegione;
};
