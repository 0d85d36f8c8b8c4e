#pragma once
// The mask layout (".MSK") read into plain data, and the field model of a
// mask built from a table's columns and its layout, without any widget: the
// pages, their text lines split into runs, and where each field's control
// goes (page, line, run, character). The mask window measures and draws on
// top of this; the batch recalculation and the layout checks need only this.
//
// The layout is not INI text: unkeyed lines carry the printed-form text, and
// a section name may be used twice.

#include "framework/LibResUtils.h"
#include "masks/LibMaskObjList.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

constexpr int MAX_PAGINE_MASCHERA = 60;
constexpr int MAX_RUN_RIGA = 10;

struct TSezioneLayout {
    QString Nome;
    // "name=value" for keyed lines (both sides trimmed); other lines as written.
    QStringList Righe;
};

class TMaskLayout {
public:
    // Reads the text by the layout's rules (CR LF, LF or CR line ends).
    void Carica(const QString& testo);
    const std::vector<TSezioneLayout>& Sezioni() const { return m_sezioni; }
    // The first section of that name (case ignored); null when none.
    const TSezioneLayout* Sezione(const QString& nome) const;
    QString ReadString(const QString& sezione, const QString& chiave, const QString& def) const;
    int ReadInteger(const QString& sezione, const QString& chiave, int def) const;
    // "Pagina 1", "Pagina 2" ... up to the first missing one, at most 60.
    int NumeroPagine() const;

private:
    std::vector<TSezioneLayout> m_sezioni;
    // Lower-case name -> index of its first section: a mask of a thousand
    // fields has as many display sections, each looked up by name.
    QHash<QString, size_t> m_indice;
};

// Fills the layout from the text; a failure is reported under
// "SetMaskMemIniFile" and leaves what was read so far.
void SetMaskMemIniFile(TMaskLayout& layout, const QString& testo);

enum class TTipoRun { Semplice, Tilde, Dollaro };

struct TRunMaschera {
    TTipoRun Tipo = TTipoRun::Semplice;
    QString Testo;
    bool operator==(const TRunMaschera& o) const { return Tipo == o.Tipo && Testo == o.Testo; }
};

// A stored text line as the page shows it: "<>" empty, the blank and "_"
// paddings applied.
QString PreparaRigaTesto(const QString& riga);
// True for a line made only of "_": drawn as a rule.
bool IsRigaRegola(const QString& riga);
// Splits a prepared line into its runs; an empty line is one empty run. Runs
// past the tenth are dropped: the layout's limit, and nothing on a printed
// form line needs more.
std::vector<TRunMaschera> DividiRiga(const QString& riga);

// Display of a page in the mask window.
struct TInfoSezione {
    QString NomeFilePDF; // as written (relative to the base folder); the built pages prefix it
    int PaginaPDF = 1;
    QString NomeFilePDFModello;
    int PaginaPDFModello = 1;
};

// One control placed at a marker of a run.
struct TPosizioneCampo {
    TMaskObj* Campo = nullptr;
    int Riga = 0;              // index of the line in the page
    int Run = 0;               // index of the run in the line
    int Colonna = 0;           // index of the marker in the run's text
    QString TestoFinoAlMarker; // working copy up to and including the marker (a blank by now)
    QString Spazio;            // the blanks from the marker on
    bool TestoDopo = false;    // some non-blank text follows on the run
};

struct TRigaPagina {
    bool Regola = false;
    std::vector<TRunMaschera> Run; // display texts (":" markers blanked)
};

struct TPaginaMaschera {
    int Numero = 0;
    QString Titolo;
    TInfoSezione Info;
    std::vector<TRigaPagina> Righe;
    std::vector<TPosizioneCampo> Campi;
    // The ":" markers met when every column field was placed: (line, run).
    std::vector<std::pair<int, int>> MarkerSenzaCampo;
};

struct TModelloMaschera {
    std::vector<TPaginaMaschera> Pagine;
    TMaskObjList Campi; // columns in order, then the layout's extra fields
};

// A field that a marker can place: with an input type and an IdMask, and not
// one of the two key columns (key1, key2).
bool IsCampoCollocabile(const TMaskObj& campo);

// Builds the model: the columns (from the table definition, "globale"
// excluded) then the layout's "#" fields, the pages and the placements.
// Throws Exception with the layout's lines for a page without "###"
// ("Campo ### non trovato"), a repeated IdMask ("IdMask duplicato!!!") and a
// marker without its section ("Sezione non trovata nel file Msk!!!.");
// nomeFileMsk only names the layout in the first.
void CostruisciModelloMaschera(TModelloMaschera& modello, const std::vector<TResInfoData>& colonne,
                               const TMaskLayout& layout, const QString& nomeFileMsk);

// Applies the display section ("I" + IdMask) to every field with an input
// type: the five values always come from it, defaults when missing.
void ApplicaSezioniVisualizzazione(TModelloMaschera& modello, const TMaskLayout& layout);
