#pragma once
// The carry-over of the company registries kept by the outside accounting
// product: its common archive lists the companies, each company has a
// Firebird archive of its own. "Carica archivi" fills the company list;
// "Avvia esportazione" reads the registry tables of the ticked companies into
// the registry transfer table #OMN_ANA, writes its spreadsheet for the user
// to review and lists in a PDF report the rows that cannot be carried.
//
// "Avvia importazione" turns the reviewed spreadsheet back into the transfer
// file and hands it to the outside porting program.
//
// The work runs on the user-interface thread; it talks to the porting window
// through its porting context (status panels, label, the "Interrompi" and
// busy flags) and TVistaGestionale (company list, folder choice), and to the
// user through the framework's messages.

#include "imports/trasco/LibFirebird.h"
#include "imports/trasco/LibTrascoPorting.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// One row of the company list.
struct TAziendaGestionale {
    bool Selezione = false;
    QString Codice;
    QString Azienda;
    QString Modulo;
    QString Archivio; // file name of the company archive in the data folder
    QString Elaborate;
};

// The gathering table of one export: the rows of #OMN_ANA kept in memory in
// its column order until the export writes them into the session's table.
// A value is written as read, less the blanks that pad a fixed-length column
// of the archive, and cut to its column's width as the transfer file would.
class TRaccoltaOmnAna {
public:
    TRaccoltaOmnAna();
    void NuovaRiga();
    // Into the last row; an unknown column raises.
    void Scrivi(const char* colonna, const QString& valore);
    int Righe() const { return static_cast<int>(m_righe.size()); }
    const QStringList& Riga(int r) const { return m_righe[static_cast<size_t>(r)]; }
    // Every row into the table (made with the columns of #OMN_ANA) by one
    // prepared insert in one transaction; raises on failure.
    void ScriviInTabella(const QString& nomeTabella) const;

private:
    std::vector<QStringList> m_righe;
    QHash<QString, int> m_indici;
    QList<int> m_larghezze;
    QHash<const char*, int> m_cache;
};

// The company list of the porting window and what goes with it. Every
// member has a harmless default, so a window implements only what it shows.
class TVistaGestionale {
public:
    virtual ~TVistaGestionale() = default;
    // The label above the company list, which tells the step running.
    virtual void MostraEtichetta(const QString& testo);
    // The data folder changed (written back into "Percorso dati:").
    virtual void PercorsoDatiCambiato(const QString& percorso);
    // The whole list was reloaded / one row changed / a row is focused.
    virtual void ListaCaricata(const std::vector<TAziendaGestionale>& aziende);
    virtual void RigaAggiornata(int riga, const TAziendaGestionale& azienda);
    virtual void FocalizzaRiga(int riga);
    // The user's ticks are read back into the list before an export.
    virtual void LeggiSelezione(std::vector<TAziendaGestionale>& aziende);
    // The "Selezione" bar and the list's cell selection.
    virtual void AbilitaSelezione(bool abilita);
    // A folder chosen by the user with a trailing delimiter; empty when cancelled.
    virtual QString ScegliCartella(const QString& titolo, const QString& iniziale);
    virtual void ApriFile(const QString& nomeFile);
};

class TTrascoGestionale {
public:
    // The window's porting context: its status panels, label and flags.
    TTrascoGestionale(TVistaGestionale& vista, TContestoPorting& contesto);

    QString NomeServer;   // "Nome server:"; empty opens the files with the embedded engine
    QString PercorsoDati; // "Percorso dati:"
    std::vector<TAziendaGestionale> Aziende;
    // The lines of the rejected rows of the last export.
    QStringList Report;
    // The report file of the last export that had rejected rows.
    QString FileReport;

    // "Carica archivi": the company list from the common archive
    // "DatiComuni.gdb", or, when that cannot be read, from the ".gdb" files of
    // a folder chosen by the user.
    void CaricaArchiviGestionale();
    // "Avvia esportazione": the spreadsheet omn-ana.xls in the porting folder.
    void AvviaEsportazione();
    // "Avvia importazione": the reviewed spreadsheet to the transfer file,
    // handed to the outside porting program on the sibling suite's drive.
    void AvviaImportazione();
    // The two registry readers of one company archive already connected;
    // conteggio grows by the rows read. Public for the window's tests.
    void ElaboraAzienda(TRaccoltaOmnAna& tabella, int riga);
    void ElaboraAziendaAnagraficaSocieta(TRaccoltaOmnAna& tabella, int riga, int& conteggio);
    void ElaboraAziendaAnagrafica(TRaccoltaOmnAna& tabella, int riga, int& conteggio);

    // A company archive name read from the data is used only when it is a
    // bare file name: no folder, no drive, no parent step.
    static bool IsNomeArchivioValido(const QString& nome);
    // The codice fiscale is carried only when it has exactly 16 or 11
    // characters, each a digit or a Latin letter.
    static bool IsCodiceFiscaleAccettabile(const QString& codiceFiscale);

private:
    QString FileArchivio(const QString& nome) const;
    void LeggiTabella(bool societa, TRaccoltaOmnAna& tabella, int riga, int& conteggio,
                      const QString& nomeRoutine);

    TVistaGestionale& m_vista;
    TContestoPorting& m_c;
    TFirebird m_fb;
};
