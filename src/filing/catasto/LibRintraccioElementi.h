#pragma once
// The units of a property list into the land and building elements of a
// taxpayer: which existing element each unit matches, the update of the
// element shown in the mask from one chosen unit, and the creation or update
// of many elements from the chosen units.

#include "filing/catasto/LibElencoImmobili.h"

#include <QSet>
#include <QString>

class TUniTable;

// The share written in a title ("Proprieta' per 1/2" -> "50"), with the
// program's decimal comma; empty when the title holds no fraction.
QString GetPercentualePossesso(const QString& titolarita);

// The match list: a copy of the list whose "Elemento_corrispondente" holds the
// number of the taxpayer's element with the same municipality, section,
// sheet, parcel and partita (land) or sub (buildings), or "Nuovo" when none.
// Case and trailing blanks are ignored. The caller frees it with
// ChiudiTabellaVirtuale; nullptr when the table id names no table.
TUniTable* CreaElencoImmobiliConElementoCorrispondente(const QString& codFisc, const TElencoImmobili& elenco,
                                                       int idRes, int tipo);

// Writes one field of the current mask; nothing when it has no such field.
void ImpostaCampoMaschera(const QString& nomeCampo, const QString& valore);

// A new identifier, the prefix and seven random digits, that is not among
// those given; it is added to them.
QString GeneraIdImmobileUnico(const QString& prefisso, QSet<QString>& esistenti);

bool AggiornaTerrenoDaRintraccioImmobili(const QString& codFisc, int key2, int idRes);
bool AggiornaFabbricatoDaRintraccioImmobili(const QString& codFisc, int key2, int idRes);
bool AggiungiTerreniDaElencoImmobili(const QString& codFisc, int key2, int idRes,
                                     bool& elementoCorrenteAggiornato);
bool AggiungiFabbricatiDaElencoImmobili(const QString& codFisc, int key2, int idRes,
                                        bool& elementoCorrenteAggiornato);

// Fills the property-search commands of the land and building masks
// (ServiziRintraccioImmobili); the masks show them only for the table ids a
// program names in its settings.
void RegistraRintraccioImmobili();
