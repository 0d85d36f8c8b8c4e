#pragma once
// Where the agency's control modules meet the user: the check at start-up,
// which asks to open the update window when a supply must be downloaded
// again, and the opening of that window under the named lock. Above both the
// logic of LibControlliTelematici and its window TAggCtrlTelemForm.

// The start-up check: quiet about every failure; asks to open the window when
// something must be updated.
void CheckAggiornamentoControlliTelematici();
// Opens the update window under the named lock "Lock_Agg_Ctrl_Telem" and with
// table 493 open under its table lock; the lock is released on every path.
// False when the lock or the table could not be had.
bool OpenAggiornamentoControlliTelematiciForm();

// Registers the start-up check with the framework.
void RegistraControlliTelematici();
