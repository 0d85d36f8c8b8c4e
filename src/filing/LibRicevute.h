#pragma once
// The agency's receipts (".rel" files) and what they bring back: the outcome
// and dates of each sent file into the filing register (table 496), the
// protocol of every accepted return into the front page's key99 (table 3),
// or, for the F24 supplies, into the payment's row of table 85. A file
// imported cleanly is remembered in the receipts cache (table
// PrgConf.AppInfo.ResRicevute) and never imported again.
//
// A receipt is a run of fixed-length records: 2002 bytes for the supplies
// "F24A0", "IRI12" and "NSP00", 2502 bytes for every other (this program's
// "IVA25"). The first record is the header of the sent file, every later one
// the detail of one return or payment.
//
// Every file is checked whole before anything is written: a file cut short,
// one whose length is not a whole number of records and one whose fields hold
// characters no receipt carries (quotes, control characters) are reported and
// skipped, and the run goes on. A file's writes are one transaction: either
// all of them are made and the file enters the cache, or none and it does not.

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QProgressBar;

constexpr int LUNGHEZZA_RICEVUTA = 2502;
constexpr int LUNGHEZZA_RICEVUTA_BREVE = 2002;
// The header readers look only at the start of a file.
constexpr int LUNGHEZZA_TESTATA_RICEVUTA = 1900;
// The year whose receipts this program imports (the year before is taken too).
constexpr int ANNO_RICEVUTE = 2025;

inline const QString STATO_FILE_ACCOLTO = QStringLiteral("FILE ACCOLTO");
inline const QString STATO_FILE_RESPINTO = QStringLiteral("FILE RESPINTO");

// The record length for a running program's supply code.
int LunghezzaRecordRicevuta(const QString& siglaTel);
// "F24A0" for "I24A0", empty for any other code.
QString ConvertiSiglaF24(const QString& sigla);

// Header readers: the field of the first LUNGHEZZA_TESTATA_RICEVUTA bytes of
// the file (1-based position); nothing when the file is shorter than 2002
// bytes or cannot be read.
QString LeggiCampoTestataRicevuta(const QString& percorso, int posizione, int lunghezza);
// Date and time "dd/mm/yyyy-hh:mm" from 39-46 and 47-50; outcome "ACCOLTO"
// for "P", "RESPINTO" for "Z", the raw character otherwise.
void LeggiEsitoRicevuta(const QString& percorso, QString& dataOra, QString& esito);
QString LeggiCodiceFornituraRicevuta(const QString& percorso);
// 47-50 for the 2002-byte families and "I24A0"/"BIG00", 39-42 otherwise.
QString LeggiAnnoRicevuta(const QString& percorso);

// The field of a record (1-based position), each byte one character.
QString CampoRecordRicevuta(const QByteArray& record, int posizione, int lunghezza);

// "gg/mm/aaaa" of a year-month-day field; empty when it is not a date.
QString DataRicevuta(const QString& aaaammgg);
// An amount of the F24 receipts ("1.234,56", blanks allowed) in whole cents;
// false when it is not one. An empty text is 0.
bool ImportoInCentesimi(const QString& testo, qint64& centesimi);

// A field a receipt can carry: printable characters of the agency's
// alphabet. Quotes, backslashes and control characters never appear in a
// genuine receipt; a file holding them is damaged or forged and is not
// imported.
bool CampoRicevutaPulito(const QString& s);
// A tax code as the agency writes it: 11 to 16 capital letters and digits.
bool CodiceFiscaleRicevutaValido(const QString& cf);

// One detail of a receipt as every reader of receipts takes it: the tax code
// (39-54, blanks removed), the protocol text "<protocol 1-17> - <progressive>
// <prefix> DEL: <dataOra>" with the 6-character progressive read at
// posizioneProgressivo, and for an F24 receipt the payment date (669-678,
// "dd/mm/yyyy"; empty when the detail has none) and amount (748-766). False
// with the reason (naming the record numero) when a field is not valid.
struct TDettaglioLetto {
    QString CodiceFiscale;
    QString Protocollo; // the text for key99
    QString DataPagamento;
    qint64 Centesimi = 0;
};
bool LeggiDettaglioRicevuta(const QByteArray& record, qsizetype numero, int posizioneProgressivo,
                            const QString& prefisso, const QString& dataOra, bool f24, TDettaglioLetto& d,
                            QString& motivo);

// The counters of one run, zeroed when it starts.
struct TContatoriRicevute {
    int Ricevute = 0;        // "N. ricevute"
    int Trovate = 0;         // "N. anagrafiche trovate"
    int Perse = 0;           // "N. anagrafiche perse"
    int MancatiAddebiti = 0; // "N. mancati addebiti"
    // The files reported and skipped: "<path>: <reason>".
    QStringList Scartati;
};
extern TContatoriRicevute ContatoriRicevute;
void AzzeraContatoriRicevute();

// What the window shows while a run goes (the file being read, the tax code
// being written); unset, nothing is shown.
extern std::function<void(const QString&)> MostraFileRicevuta;
extern std::function<void(const QString&)> MostraCodiceFiscaleRicevuta;

// The per-file step of a folder scan: takes the file when it is a receipt of
// this program's supply for this year or the year before, not yet in the
// cache, and imports it.
void FiltraFileRicevuta(const QString& cartella, const QString& nomeFile);
// Reads one receipt and writes its news; true when the file was whole and
// every write was made (the file may then enter the cache). A file that is
// not whole is added to ContatoriRicevute.Scartati.
bool LeggiFileRicevuta(const QString& percorso);
// Scans the folder and its subfolders with FiltraFileRicevuta.
void ImportaCartellaRicevute(const QString& cartella);

// The register row of the file (its extension replaced by ".tel", case
// ignored): dates, protocol and outcome. An empty protocol leaves the
// register's protocol as it is. Throws on a database failure.
void ScriviRegistroRicevute(const QString& nomeFile, const QString& protocollo, const QString& dataInvio,
                            const QString& dataRicevuta, const QString& esito);
// The front page's key99 of the tax code; counts a row found or lost.
void scrivofrontespizioprotocolloentratel(const QString& codiceFiscale, const QString& protocollo);
// The F24 row of the tax code, payment date ("dd/mm/yyyy") and amount (whole
// cents, compared as such); counts a row found or lost.
void scrivof24protocolloentratel(const QString& codiceFiscale, const QString& protocollo,
                                 const QString& dataPagamento, qint64 centesimi, const QString& nomeFile);

// The receipts cache. A row names the file and carries its content's
// fingerprint, so that two receipts of the same name in different folders
// are both imported and a copy of an imported one is not.
bool EsisteNomeFileInCache(const QString& percorso);
bool ScriviCacheNomeFile(const QString& percorso);

// The six lines of the summary (plus the skipped files, when any).
QStringList RiepilogoRicevute();

// The folders the run scans: the desktop program's receipts folder of a user
// chosen by the user, or the transmission program's archive of the year.
QString CartellaRicevuteCorrivoSuite();

// The window "Elabora ricevute entratel": once shown it asks where to take
// the receipts from, scans that folder showing the file and the tax code
// being worked on, and closes. Built without avvia, it waits for
// ImportaRicevute to be called.
class TFormGetProtocolloEntratel : public QDialog {
public:
    explicit TFormGetProtocolloEntratel(bool avviaAllaVisualizzazione = true, QWidget* parent = nullptr);
    void ImportaRicevute();

    QProgressBar* Animate1;
    QLabel* Labelnomericevuta;
    QLabel* Labelcf;
    // True once a source was chosen (the run took place, perhaps on nothing).
    bool Eseguito = false;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_avvia;
    bool m_avviato = false;
};

// Command "Acquisisci ricevute": the window that runs the import, then the
// summary.
void ElaboraRicevuteEntratel();
