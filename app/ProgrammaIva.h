#pragma once
// The VAT return program as its entry point runs it, in a function that a
// test can call too: the program's services registered with the framework,
// then the framework's run (start-up, main loop, shutdown). A
// QApplication must exist; the call returns when the run is over, and may be
// made again in the same process (a second start on the same data).

// The registrations and the run. Unattended runs (IVA_ESCI_DOPO_AVVIO or
// IVA_SENZA_DIALOGHI set) answer every message on standard error; a user
// interface port installed before the call is kept otherwise.
void EseguiProgrammaIva();
