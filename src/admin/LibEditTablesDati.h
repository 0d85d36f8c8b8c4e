#pragma once
// The table export and import commands of the table maintenance window
// (admin/LibEditTablesForm.h): one table's structure or rows to files and
// back, new tables from XML files and stored definitions, and legacy dBASE
// files. They reach the window only through TElencoTabelle, so that the
// window uses them and this unit does not need the window.

#include <QString>
#include <QStringList>

class QTreeWidgetItem;

// The list of tables the commands work on, as the window shows it.
class TElencoTabelle {
public:
    virtual ~TElencoTabelle() = default;
    // The table of the focused row; empty when none.
    virtual QString TabellaCorrente() const = 0;
    // The focused row; null when none.
    virtual QTreeWidgetItem* NodoCorrente() const = 0;
    // The list, built again from the catalogue with the filters.
    virtual void BuildModificaTabelle() = 0;
    // The dates and the count of one row, read again.
    virtual void AggiornaNodoTabella(QTreeWidgetItem* nodo) = 0;
    // A panel of the status bar (0, 1, 2).
    virtual void Stato(int pannello, const QString& testo) = 0;
    // The status bar painted at once, inside a long loop.
    virtual void RidisegnaStato() = 0;

    // The focused table, or the message "Nessuna tabella selezionata" (or
    // the one given).
    bool TabellaScelta(QString& tabella, const QString& messaggio = QString()) const;
    // "Operazione completata", an empty line, then the lines.
    static void Completata(const QStringList& righe);
};

// The commands, as the window's ribbon runs them.
void EsportaStrutturaExcel(TElencoTabelle& elenco, bool conDati);
void EsportaStrutturaXML(TElencoTabelle& elenco);
void EsportaXML(TElencoTabelle& elenco);
void ImportaXML(TElencoTabelle& elenco);
void CreaTabellaDaXML(TElencoTabelle& elenco);
void CreaTabellaDaFileRes();
void VisualizzaDBF();
void ImportaDBF(TElencoTabelle& elenco);

// A table's file in the folder of an export: the table's name (whatever a
// restored database named it) and the ending, through NomeFileDaTesto.
// Raises an Exception ("Nome di file non valido") when the name gives none.
QString PercorsoFileTabella(const QString& cartella, const QString& tabella, const QString& estensione);

// The SQL type text of a column kind, as the structure exports write it.
QString TipoCampoSQL(int tipoCampo, int size);
// The structure of a table to a workbook (heading of names and types, with
// the rows when conDati), only the columns named in campi, at most 254 columns.
void EsportaStrutturaTabella(const QString& nomeTabella, const QString& nomeFile, bool conDati,
                             const QStringList& campi);
