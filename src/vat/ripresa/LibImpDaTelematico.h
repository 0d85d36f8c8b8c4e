#pragma once
// The porting of last year's return from spreadsheets: a folder holds one
// workbook per table of last year's program (the file named after the
// table, row 1 naming the columns, one row per table row). The workbooks are
// loaded into last year's tables, the VAT program carries them into this
// year's tables as its yearly carry-over does (messages 179, 180, 181), and
// last year's tables get their former content back, so that only this year
// keeps the result. Everything runs in one transaction under the full lock:
// a failure at any step leaves every table as it was and no backup table
// behind.
//
// Workbooks whose name matches no table of last year are left in the folder
// untouched and listed to the user; ".xls" and ".xlsx" are both read.

#include "framework/LibAttesa.h"

#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;

// What one run did, for the caller that wants more than the outcome.
struct TRisultatoPortingXls {
    bool Consolidato = false;
    QStringList FileImportati;     // file names, in the order read
    QStringList FileNonUtilizzati; // files that name no table of last year
    QStringList Rifiutati;         // one line per code left out, with its reason
};

// One run: made by ImportazioneDaTelematico, which calls the steps in the
// order below inside its transaction. Each step reports its own failures.
class TImportaDaTelematico {
public:
    // cartella ends with a path delimiter; shows the wait window.
    explicit TImportaDaTelematico(const QString& cartella);
    ~TImportaDaTelematico();
    TImportaDaTelematico(const TImportaDaTelematico&) = delete;
    TImportaDaTelematico& operator=(const TImportaDaTelematico&) = delete;

    QString PathXLS; // the folder followed by "*.xls"
    QStringList ListaTabelleAnnoPrecedente;
    QStringList ListaTabelleAnnoCorrente;
    TWaitForm* WaitForm = nullptr;
    QStringList FileImportati;
    QStringList FileNonUtilizzati;
    // A taxpayer whose rows carry a code that fails the masks' check (its
    // own or a subject's) is left out whole: one line each, with the file,
    // the row, the field, the value and the reason.
    QStringList Rifiutati;

    bool BackupTabelleAnnoPrecedente();
    bool BackupTabellaAnnoPrecedente(const QString& nomeFileRes);
    bool LeggiFileXls();
    bool ImportaDatiXLS(const QString& nomeFileXLS, const QString& nomeTabella, const QString& waitMsg);
    void RicompattaElementiTabelleAnnoPrecedente();
    bool BackupTabelleAnnoCorrente();
    bool Importa();
    bool RestoreTabelleAnnoCorrente();
    bool RestoreTabelleAnnoPrecedente();

private:
    QString m_cartella;
    QSet<QString> m_rifiutati; // the codes left out, lower case
    bool TabellaAnnoPrecedente(const QString& nome) const;
};

// The names of last year: this year's ".INF" (PrgConf.NomeFileRes) and
// ".res" names with "2025" replaced by "2024"; the backup tables.
QString NomeAnnoPrecedente(const QString& nomeAnnoCorrente);
QString NomeBackupAnnoPrecedente(const QString& tabella); // "_2024_" + tabella
QString NomeBackupAnnoCorrente(const QString& tabella);   // "_2025_" + tabella

// The run on a folder; an empty one asks the companion program for it (and
// without it returns false silently). True only when the porting was
// committed, after "Operazione di porting completata". A refused full lock,
// a missing folder and any failing step return false with nothing changed.
bool ImportazioneDaTelematico(const QString& path, TRisultatoPortingXls* risultato = nullptr);

// "Porting da XLS" of the table maintenance window: asks for the folder
// ("Selezione percorso file XLS") and, when one is chosen, runs the porting.
void PortingDaXls(QWidget* parent);
