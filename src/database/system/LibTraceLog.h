#pragma once
// The trace log (the data table of definition 495: persistent short texts by
// key) and the small routines on taxpayers, identifiers and instruction files
// that the rest of the system shares.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

// The definition of the trace table; the start-up pass makes it before every
// other table.
constexpr int ID_RES_TRACE = 495;

bool ScriviTraceLog(const QString& identificativo, const QString& testo);
QString LeggiTraceLog(const QString& identificativo);
bool EsisteTraceLog(const QString& identificativo);

// The taxpayer's code of a key1: the part before the first "_" (a further
// return of the same taxpayer is keyed "code_n"); the whole key without one.
QString GetCodFiscDaKey1(const QString& key1);

// Deletes the taxpayer's selector row under the taxpayer's key lock; false
// when the lock was refused, the selector has no table or nothing was deleted.
bool CancellaDichiarante(const QString& codiceFiscale);
bool EsisteDichiaranteInRes(const QString& codiceFiscale, int idRes);
// The same, telling a row that is missing from a read that failed (reported):
// a taxpayer that could not be read is never taken for one that does not exist.
enum class TEsitoRicerca { Trovato, Mancante, NonLetto };
TEsitoRicerca CercaDichiaranteInRes(const QString& codiceFiscale, int idRes);
// Writes the named fields of the registry row (definition 0) of the taxpayer;
// false when the row is missing or a field could not be written.
bool GetValoriCampiAnagrafica(const QString& codiceFiscale, const QStringList& nomeCampi,
                              const QVariantList& valori);
// True for the registry (0) and for every id from 100 up.
bool IsIdResFuoriQuadri(int idRes);

// "TE" / "FB" followed by seven random digits from 0 to 8.
QString GeneraIdTerreno();
QString GeneraIdFabbricato();

QString GetFileIstruzioniPdf(uint8_t indice);
QString GetFileModelloPdf(uint8_t indice);

void NessunaAzione();
void ProceduraVuota(const QStringList& valori);
