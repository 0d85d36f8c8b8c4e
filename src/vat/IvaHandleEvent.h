#pragma once
// The VAT program plugged into the framework: HandleEventIva answers the few
// numbered messages the program cares about (its identity, the taxpayer
// selector, its ribbon, the start-up import, its commands, the opening of
// its quadri, the carry-over into new tables, the front page's signatory
// when a return is marked verified) and leaves every other one
// alone. It always answers 0 and keeps no state of its own.

#include "framework/LibGlobals.h"

#include <QString>

// Where the update server keeps the program's update settings.
inline const QString PERCORSO_AGGIORNAMENTI_IVA = QStringLiteral("uptxt/set-iva-25-zr.txt");

int32_t HandleEventIva(uint32_t Msg, int32_t WParam, int32_t LParam, THandleEventParams& Params);

// The identity written on message 1 and the taxpayer selector on message 10.
void ImpostaIdentitaIva();
void ImpostaSelettoreIva();

// Hands the handler to the framework's run; returns when the run is over.
// prima, when given, sees every message before the program does (the
// entry point's own start-up chores).
void AvviaProgramma(const THandleEventCallBack& prima = {});
