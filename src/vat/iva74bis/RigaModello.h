#pragma once
// The rows of the companion models' tables as text: the values of one row by
// column name (lower case) and by position (from 1), read once.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

class TCreaTelematico;

// Index of the detail records "C" in the writers' TotRecordRis.
constexpr size_t INDICE_RECORD_C = 1;

struct TRigaModello {
    QStringList Nomi;   // lower case
    QStringList Valori; // dates "dd/mm/yyyy", numbers without trailing zeros

    // Empty when the column is not there.
    QString Campo(const QString& nome) const;
    QString Colonna(int posizione) const;
};

enum class TEsitoLettura { NonAperta, Nessuna, Trovata };

// The first row of table idRes whose key1 is the key, the value bound.
TEsitoLettura LeggiRigaModello(int idRes, const QString& key1, TRigaModello& riga);
// All rows of the key in ascending key2 order; false when the query could
// not be opened.
bool LeggiRigheModello(int idRes, const QString& key1, std::vector<TRigaModello>& righe);
// The number of rows of the key; -1 when the query could not be opened.
int ContaRigheModello(int idRes, const QString& key1);

// The wait window of a generation ("elaborazione dati: " and the program's
// title), closed on every path.
class TAttesaModello {
public:
    TAttesaModello();
    ~TAttesaModello();
    TAttesaModello(const TAttesaModello&) = delete;
    TAttesaModello& operator=(const TAttesaModello&) = delete;
};

// A command given from a companion model's mask works on what the user sees:
// the quadro, changed and not yet saved, is saved first. False when that
// save was refused (the user has been told why).
bool SalvaQuadroPrimaDelComando();
// Whether the current return has a row of table idRes; when it has none the
// user is told that the model (its name) is to be filled in and saved first.
bool ModelloCompilato(int idRes, const QString& modello);

// The head both models write in record B and in each detail record: the
// codice fiscale, the module, the progressive (or "???"), the operator and
// the software producer.
void ScriviTestaModello(TCreaTelematico& w, const QString& codice, const QString& modulo,
                        const QString& progressivo);
// Record Z's counts: records B in 16-24, records C in 25-33.
void ScriviContiRecordZ(TCreaTelematico& w);
