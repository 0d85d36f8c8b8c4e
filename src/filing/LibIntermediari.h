#pragma once
// The intermediaries' mask (table 201): the people and firms who transmit
// filing files, their addresses with postal-code checks, and the supplier
// type that decides which returns they may send.

#include "framework/LibGlobals.h"

#include <QString>

#include <utility>
#include <vector>

constexpr int ID_RES_TABELLA_INTERMEDIARI = 201;
constexpr int ID_MASK_TIPO_FORNITORE = 115;
// The person's name and birth data in the archive's mask.
constexpr int ID_MASK_INTERMEDIARIO_COGNOME = 101;
constexpr int ID_MASK_INTERMEDIARIO_NOME = 102;
constexpr int ID_MASK_INTERMEDIARIO_SESSO = 103;
constexpr int ID_MASK_INTERMEDIARIO_DATA_NASCITA = 104;
constexpr int ID_MASK_INTERMEDIARIO_COMUNE_NASCITA = 105;
constexpr int ID_MASK_INTERMEDIARIO_PROV_NASCITA = 106;

// The supplier types offered, (code, description), in order.
const std::vector<std::pair<QString, QString>>& TipiFornitore();

// The mask's event callback.
int32_t HandleEventIntermediari(uint32_t Msg, int32_t WParam, int32_t LParam, THandleEventParams& Params);

// Opens the mask of table 201 modally.
void ApriArchivioIntermediari();
