#pragma once
// An official-form page filled from the filing data. A filing writer run for
// printing leaves the return's records in work files in the temporary
// folder (named after the key, the record type as extension); a ".DPD" page
// map says, item by item, where each value comes from and how it is printed;
// GeneraPaginaPdfDaTelematico writes the values onto the page's model
// through the fast engine. A page on which no counted value was printed is
// dropped, so that a return's document holds only the pages with data.

#include <QString>

#include <array>

// A choice item: the n-th text looked for in the value and the position name
// that answers it (1 to 20; index 0 unused).
struct TConfronto {
    int Tipo = 0;
    std::array<QString, 21> Valore;
    std::array<QString, 21> NomeCampoPdf;
};

// One item of a page map.
struct TFilpdf {
    QString Nome;
    int TipoRecord = 0; // 0 item work file by code, 1 positional work file, 2 construction
    int TipoCampo = 0;  // print kind 0 to 8 (8: amount in whole euros)
    QString PosTipo;
    int PosStart = 0;
    int PosLen = 0;
    QString NomeCampoPdf;
    QString Filtro;
    TConfronto Confronto;
    int Spazi = 0;
    QString NonTestareSeCompilato;
};

// While one lives, each work file is read once and kept as read: a page
// asks for hundreds of items, and the pages of one return are filled from
// the same files. Every page keeps its reads so; a print keeps them for a
// whole return, and must let it go before the files are written again.
// Scopes nest: the reads go with the outermost.
class TLettureFileDiComodo {
public:
    TLettureFileDiComodo();
    ~TLettureFileDiComodo();
    TLettureFileDiComodo(const TLettureFileDiComodo&) = delete;
    TLettureFileDiComodo& operator=(const TLettureFileDiComodo&) = delete;
};

// The page counter of the document being printed: the print runs set it to
// 0 before each return; each page started takes the next number and a
// dropped page gives its number back.
extern int ContatorePaginePdf;

// Fills one page (see above). Failures are reported under "Generazione PDF
// da telematico" and end the page; the run goes on.
void GeneraPaginaPdfDaTelematico(const QString& chiave, const QString& nomeMappa, const QString& nomeModello,
                                 const QString& nomeOutput, const QString& piede, int modulo);
// The same for a return whose verified state the caller has read once for
// all its pages.
void GeneraPaginaPdfDaTelematico(const QString& chiave, const QString& nomeMappa, const QString& nomeModello,
                                 const QString& nomeOutput, const QString& piede, int modulo,
                                 bool verificata);

// Prints one value by the item's kind; true when something was written.
bool StampaValoreDpd(const TFilpdf& f, const QString& valore);

// Deletes the work files of the key with the extensions "a" to "z", in
// either letter case; stops at the first that cannot be deleted (reported).
void EliminaFilediComodo(const QString& chiave);
// Deletes every work file in the temporary folder, which is this running
// copy's alone: a print run calls it when it ends, so that what it leaves
// behind is not for the next run (a supply among them) to walk through.
void EliminaTuttiFilediComodo();
// The work file of the key and record type in the temporary folder: the key
// made a plain file name (NomeFileDaTesto), a dot and the type.
QString NomeFileDiComodo(const QString& chiave, const QString& tipo);
QString FileDiComodo(const QString& chiave, const QString& tipo);
// A filing writer lives from the first call to the second: while one lives,
// the temporary folder is listed once for EliminaFilediComodo and the
// writers tell each work file they create through FileDiComodoCreato.
void InizioScritturaFileDiComodo();
void FineScritturaFileDiComodo();
void FileDiComodoCreato(const QString& chiave, const QString& tipo);
// The highest module number in the item work file of that type; 0 when
// there is none.
int MaxModello(const QString& chiave, const QString& tipoRecord);
// The value sources; each empties valore first and leaves it empty on failure.
void LeggiID(const QString& chiave, const QString& tipoRecord, const QString& codice, int modulo,
             QString& valore);
void LeggiPosizionale(const QString& chiave, const QString& tipoRecord, int inizio, int lunghezza,
                      QString& valore);
void FiltroCostruzione(const QString& chiave, const QString& nome, int modulo, QString& valore);
// The output filter: the value unchanged.
void FiltroOutput(const QString& filtro, const QString& valore, QString& risultato);
