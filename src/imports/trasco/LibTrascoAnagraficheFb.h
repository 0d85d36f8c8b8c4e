#pragma once
// The carry-over of the company registries kept by the outside accounting
// product: its common archive lists the companies, each company has a
// Firebird archive of its own. "Carica archivi" fills the company list;
// "Avvia esportazione" reads the registry tables of the ticked companies into
// the registry transfer table #OMN_ANA, writes its spreadsheet for the user
// to review and lists in a PDF report the rows that cannot be carried.
//
// The work runs on the user-interface thread; it talks to the porting window
// through TVistaGestionale (status panels, label, list, folder choice) and to
// the user through the framework's messages.

#include "imports/trasco/LibFirebird.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TUniTable;

// One row of the company list.
struct TAziendaGestionale {
    bool Selezione = false;
    QString Codice;
    QString Azienda;
    QString Modulo;
    QString Archivio; // file name of the company archive in the data folder
    QString Elaborate;
};

// What the porting window shows while the carry-over runs. Every member has
// a harmless default, so a window implements only what it shows.
class TVistaGestionale {
public:
    virtual ~TVistaGestionale() = default;
    // Status panels 0 to 3 of the window.
    virtual void MostraStato(int pannello, const QString& testo);
    // The label above the company list.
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
    virtual void PompaMessaggi();
};

class TTrascoGestionale {
public:
    // The window's own flags: the busy rule and the "Interrompi" command.
    TTrascoGestionale(TVistaGestionale& vista, bool& interrompi, bool& operazioneInCorso);

    QString NomeServer;   // "Nome server:"; empty opens the files with the embedded engine
    QString PercorsoDati; // "Percorso dati:"
    std::vector<TAziendaGestionale> Aziende;
    // The lines of the rejected rows of the last export.
    QStringList Report;
    // The report file of the last export that had rejected rows.
    QString FileReport;

    // Writes the spreadsheet of #OMN_ANA once the table is filled; false when
    // it failed or was interrupted. The porting window hands it over.
    std::function<bool()> EsportaExcel;

    // "Carica archivi": the company list from the common archive
    // "DatiComuni.gdb", or, when that cannot be read, from the ".gdb" files of
    // a folder chosen by the user.
    void CaricaArchiviGestionale();
    // "Avvia esportazione".
    void AvviaEsportazione();
    // The two registry readers of one company archive already connected;
    // conteggio grows by the rows read. Public for the window's tests.
    void ElaboraAzienda(TUniTable* tabella, int riga);
    void ElaboraAziendaAnagraficaSocieta(TUniTable* tabella, int riga, int& conteggio);
    void ElaboraAziendaAnagrafica(TUniTable* tabella, int riga, int& conteggio);

    // A company archive name read from the data is used only when it is a
    // bare file name: no folder, no drive, no parent step.
    static bool IsNomeArchivioValido(const QString& nome);
    // The codice fiscale is carried only when it has exactly 16 or 11
    // characters, each a digit or a Latin letter.
    static bool IsCodiceFiscaleAccettabile(const QString& codiceFiscale);

private:
    bool Occupato();
    QString FileArchivio(const QString& nome) const;

    TVistaGestionale& m_vista;
    bool& m_interrompi;
    bool& m_operazioneInCorso;
    TFirebird m_fb;
};
