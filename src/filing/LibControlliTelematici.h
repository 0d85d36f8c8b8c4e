#pragma once
// The agency's control modules: its list of controls and its index (one line
// a supply), the management file on the update server that gives their
// addresses, the decision that a supply's module must be downloaded again,
// and the download of a supply's jars with the rewrite of its row of table
// 493. The check at start-up and the window that drives these steps sit
// above, in LibAvvioControlliTelematici and LibAggCtrlTelemForm.
//
// A supply's new jars replace the old ones only once every one of them has
// arrived whole, is a sound zip archive and matches the digest the list gives
// for it ("Sha256", "Sha256_2"): a jar without a digest is not even fetched,
// for nothing would prove what it is. Until then the old jars and the old row stay, so a failed
// update never leaves the user without a working checker. Jars come only over
// https from the host of the agency's lists, under a plain file name.

#include "filing/LibDownload.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TDataSet;

inline const QString LOCK_AGG_CTRL_TELEM = QStringLiteral("Lock_Agg_Ctrl_Telem");
inline const QString NOME_FILE_GESTIONE_CONTROLLI = QStringLiteral("GestioneControlliTelematici.txt");
inline const QString RIGA_SITO_CONTROLLI =
    QStringLiteral("Sito: Controlli telematici - Agenzia delle Entrate");
constexpr int ID_RES_CONTROLLI_TELEMATICI = 493;

struct TRecordControllo {
    QString CodiceFornitura;
    QString Descrizione;
    QString Link1;
    QString Link2;
    QString MainControllo;
    QString MainDiagnostico;
    QString NomeFileJar1;
    QString NomeFileJar2;
    QString Sha256_1; // "Sha256", when the list gives it
    QString Sha256_2; // "Sha256_2"
};

struct TRecordIndice {
    QString CodiceFornitura;
    QString DataPubblicazione; // yyyymmdd
    QString OraPubblicazione;  // hhmmss
    QString Link1;
    QString Link2;
    QString Versione;
    QString DataVersione; // yyyymmdd
    QString NomeFileJar1;
    QString NomeFileJar2;
    QString Sha256_1;
    QString Sha256_2;
};

// True when every line begins with "{" and ends with "}" (an empty line, or
// an empty list, makes it invalid).
bool ListaControlliValida(const QStringList& righe);
// A module's file in the control programs' folder by the name a list or the
// stored row gives (IsNomeFileSemplice); empty for any other name, which is
// then neither looked for, nor written, nor removed.
QString PercorsoModuloControllo(const QString& nome);
// The record of a line: quotes and brackets removed, split at ",", each piece
// at its first ":" into a key (any case) and a value, both trimmed; a bare
// "https:" address (the second of a list of links) is the key "https". True
// when it is valid (code, description and first link).
bool LeggiRecordControllo(const QString& riga, TRecordControllo& record);
// The record of an index line; true when valid (code, date, time and first link).
bool LeggiRecordIndice(const QString& riga, TRecordIndice& record);
// The first valid index line of the code (any case); false and an empty record when none.
bool CercaRecordIndice(const QString& codice, const QStringList& righeIndice, TRecordIndice& record);
// A date of the index as yyyymmdd ("15/01/2025", "5/1/2025" and "15012025" give "20250115"...).
QString DataIndiceAAAAMMGG(const QString& data);

// A sound zip archive: local header at the start, end-of-central-directory
// record within the file, central directory inside the file and beginning
// with its signature, at least one entry. Missing, empty, one-byte, truncated
// and non-zip files (an error page saved instead) are refused.
bool CheckValidFileJar(const QString& nomeFile);

// True when the supply's module must be downloaded again (see the rules in
// the source). tabella is table 493 (or a query on it), positioned anywhere.
bool ControlloDaAggiornare(const TRecordControllo& controllo, const TRecordIndice& indice, TDataSet* tabella,
                           bool checkSize);

// The management file's address: "uptxt/GestioneControlliTelematici.txt" on
// the update server (the scheme, host and port of PrgConf.UpgradeInfo.UrlFileIni).
QString IndirizzoFileGestioneControlli();
// The local name of a list: the control-module folder + the address's last
// segment with the extension ".txt".
QString NomeFileListaLocale(const QString& url);

// The management file read and the two lists downloaded.
struct TListeControlli {
    QString LinkControlli;
    QString LinkIndice;
    QStringList DaEscludere;
    QString NomeFileControlli;
    QString NomeFileIndice;
    QStringList Controlli;
    QStringList Indice;
    bool IndiceValido = false;
    // The valid records of the list of controls, in list order (Indicizza).
    QList<TRecordControllo> ControlliValidi;
    // The hosts from which the jars are accepted: those of the two lists.
    TOrigineAmmessa Origine() const;
    bool IsEscluso(const QString& codice) const;
    // Reads the two lists once into records looked up by code.
    void Indicizza();
    // The first valid record of the code (any case); false when none.
    bool CercaControllo(const QString& codice, TRecordControllo& record) const;
    // The first valid index record of the code; an empty record when none.
    TRecordIndice CercaIndice(const QString& codice) const;

private:
    QHash<QString, qsizetype> m_controlli;
    QHash<QString, TRecordIndice> m_indice;
};

// Reads the management file (time-out in ms, 0: the default); false when it
// could not be read or lacks a link (mancante receives which one).
bool LeggiFileGestioneControlli(TListeControlli& liste, int timeoutMs, QString* mancante = nullptr);
// Downloads one list to its local file (replacing it) and reads its lines;
// false when the download failed (the user was told) or the file is unreadable.
bool ScaricaListaControlli(const QString& url, const QString& nomeFile, const TOrigineAmmessa& origine,
                           QStringList& righe);

enum TEsitoAggiornaControllo : uint8_t {
    acCompletato,
    acDownloadFallito, // a download failed (the user was told): the caller may go on
    acJarNonValido,    // a jar has no digest, or arrived but is no sound zip or does not match it
    acInterrotto,      // stopped through the callback
    acScritturaFallita // the jars are in place but the row could not be written
};

// Downloads the supply's jars (the index's links when the index has the
// supply, else the list's), checks them, swaps them in, deletes jars of the
// old row no longer named, and writes the row of table 493 (tabella, open for
// writing). The old jars and row stay on every failure. jar receives the
// names of the new jars; link the address downloaded last (the failed one).
TEsitoAggiornaControllo AggiornaControllo(const TRecordControllo& controllo, const TRecordIndice& indice,
                                          TDataSet* tabella, const TOrigineAmmessa& origine,
                                          const TProgressCallBack& callback, QStringList& jar,
                                          QString* link = nullptr);
