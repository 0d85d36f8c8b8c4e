#pragma once
// The company data sheet as data: the corporate facts of one company of the
// central registry that the returns do not hold, and their ".soc" file (INI
// text, Windows-1252, CR LF) in PrgConf.Dirs.Extra, which the other programs
// of the family read too.

#include <QString>
#include <QStringList>

#include <vector>

// The people of one grid: RowCount counts the header row, as the file does,
// so the grid holds RowCount - 1 codes.
struct TGrigliaPersone {
    int RowCount = 1;
    QStringList Codici; // RowCount - 1 entries
    void Dimensiona(int rowCount);
};

struct TDatiSocieta {
    QString DataUpdate;
    QString CF;
    QString SedeRea;
    QString NumeroRea;
    QString RegImprese;
    QString RegImpreseNumero;
    int TipoSocieta = 0; // 0 S.p.A., 1 S.r.l., 2 S.a.s., 3 S.n.c.
    bool Unipersonale = false;
    QString Governance = QStringLiteral("01/01/1900");
    // The shares grid from row 1: "Numero", "Nominale", "Totale" of each row.
    std::vector<QStringList> Azioni;
    int TipoAmministrazione = 1; // 0 Amministratore unico, 1 C.d.A., 2 Liquidatore
    QString ScadenzaAmministrazione = QStringLiteral("01/01/1900");
    TGrigliaPersone Presidente;
    TGrigliaPersone Delegati;
    TGrigliaPersone Consiglieri;
    TGrigliaPersone PresidenteCS;
    QString ScadenzaCS = QStringLiteral("01/01/1900");
    TGrigliaPersone SindaciEffettivi;
    TGrigliaPersone SindaciSupplenti;
    TGrigliaPersone ControlloContabile;
    int TipoControllo = -1; // 0 Collegio sindacale, 1 Società di revisione, 2 Revisore contabile
    QString ScadenzaControllo;

    // Rows of the shares grid, header included: 10 for an S.p.A., 2 otherwise.
    int RigheAzioni() const { return TipoSocieta == 0 ? 10 : 2; }
};

// The key of a grid cell in the file: "C" + column + "*R" + row + "*".
QString ChiaveCella(int colonna, int riga);

// The part of a file name that a company name gives: the name without any
// ".", made a plain file name (NomeFileDaTesto: every character that a file
// name cannot hold on Windows or Linux made "_", blanks trimmed, at most 150
// bytes). Empty when nothing is left.
QString RadiceFileSocieta(const QString& denominazione);

// The sheet's file of a company in PrgConf.Dirs.Extra: the name's stem +
// ".soc", as the family's programs name it; when that file belongs to
// another company (its code differs), the stem + "_" + the code + ".soc",
// then the same + "_2", "_3", ... A sheet is taken only when it holds the
// company's code (or, for the first form, no code at all): another company's
// name may read as this one's stem and code, and its sheet is never opened
// nor written over. Empty when the name gives no stem, or no name is free.
QString NomeFileSocieta(const QString& denominazione, const QString& codice);

// Reads a ".soc" file; a missing file gives the defaults. trovato tells
// whether the file was there.
TDatiSocieta LeggiFileSocieta(const QString& nomeFile, bool* trovato = nullptr);
// Writes the whole file anew (the date of the save in "DATA UPDATE");
// false after a report under "SalvaFileSocieta" when it cannot be written.
bool ScriviFileSocieta(TDatiSocieta& dati, const QString& nomeFile);
