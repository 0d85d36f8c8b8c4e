#pragma once
// The field catalogue the definition files are written from: one UTF-8
// ".tsv" file per definition file (README.md beside this unit), read into a
// TCatalogo and checked line by line. Each fault becomes a line
// "file:line: reason"; the generator (GeneratoreDefinizioni.h) writes the
// files only when there is none.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace CatalogoDefinizioni {

// Keys of "globale" a catalogue may set, in the order they are written.
inline const QStringList kChiaviGlobale = {QStringLiteral("FileDBF"),
                                           QStringLiteral("FileMSK"),
                                           QStringLiteral("Titolo"),
                                           QStringLiteral("Index"),
                                           QStringLiteral("ViewListaNomeCampi"),
                                           QStringLiteral("ViewListaSortOrder"),
                                           QStringLiteral("ViewListaGroupField"),
                                           QStringLiteral("ViewListaDetail"),
                                           QStringLiteral("ModelloAutonomo")};

// Pages a mask layout may have.
constexpr int kMaxPagineMaschera = 60;

// A filing field code: quadro (two letters), line and column (three digits each).
bool IsCodiceMappa(const QString& codice);
// The quadro of a filing code: its first two letters.
QString QuadroDelCodice(const QString& codice);

struct TCampo {
    int Riga = 0;
    QString Colonna;
    QChar Tipo;
    int Lung = 0;
    QString TipoInput;
    QString IdMask;
    QString Descrizione;
    int Pagina = 0;
    QString Etichetta;
    int RigaMaschera = 0; // 0: a line of its own
    QString CodiceTelematico;
    QString Formato; // of the field-map line; empty: "AN"
    QString Quadro;  // "Quadro" of "Altro": the quadro whose list the column is in
    std::vector<std::pair<QString, QString>> Altro;
};

// One quadro of the main window's tree file.
struct TVoceAlbero {
    QString Gruppo;
    QString Nome;
    QString Descrizione;
    int Codice = 0;
    int IdRes = 0;
};

// A page of the mask layout:
// "@Pagina<TAB>n<TAB>title[<TAB>FilePDF<TAB>PaginaPDF<TAB>FilePDFModello<TAB>PaginaPDFModello]".
struct TPaginaCatalogo {
    int Numero = 0;
    QStringList Chiavi; // "key=value" lines of the page section
};

// One position of a page catalogue.
struct TVocePosizione {
    int Riga = 0;
    QString Nome;
    QString Etichetta;
    int Inizio = 0;    // first column in the work file; 0: an item by its code
    int Lunghezza = 0; // characters of the value
    int TipoCampo = 1; // print kind of the page map
};

struct TCatalogo {
    QString NomeCatalogo; // the .tsv file
    QString File;         // the file it describes
    bool IsInf = false;
    bool IsAlbero = false; // the tree file of the quadri
    bool IsPagina = false; // a page catalogue (".DPD" or ".ini")
    QString Modello;       // template of a page map, when not of the map's name
    std::vector<TVocePosizione> Posizioni;
    // Field maps (".DEF") written from the filing codes; a map may leave out
    // the codes of some quadri ("@DEF<TAB>name<TAB>-VH").
    struct TMappa {
        QString Nome;
        QStringList Senza;
    };
    std::vector<TMappa> Mappe;
    // Form pages: page map (".DPD"), position file (".ini") and template
    // (".pdf"). A page may take only the items of some quadri
    // ("@PaginaStampa<TAB>name<TAB>VH VM VK"); several catalogues may add
    // their items to the same page, in the order of their file names.
    struct TPaginaStampa {
        QString Nome;
        QStringList Quadri; // empty: every item of the catalogue
    };
    std::vector<TPaginaStampa> PagineStampa;
    QStringList QuadriAboliti;                // quadri no longer in the model: kept, never filed
    QString TipoRecord = QStringLiteral("D"); // work file the page map reads
    std::vector<TVoceAlbero> Albero;
    std::vector<std::pair<QString, QString>> Globale;
    std::vector<TCampo> Campi;
    std::vector<TPaginaCatalogo> Pagine;
    int RigaPagine = 0;                        // first "@Pagina" line, for the messages
    std::vector<std::pair<int, QString>> Voci; // ".INF": id -> ".res"
    std::vector<int> RigheVoci;
};

// Reads one catalogue file into cat; its faults are appended to errori.
// False when the file could not be read or held a fault.
bool LeggiCatalogo(const QString& percorso, TCatalogo& cat, QStringList& errori);

} // namespace CatalogoDefinizioni
