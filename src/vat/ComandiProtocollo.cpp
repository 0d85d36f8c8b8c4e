/*
 * Turns the telematic receipts found in an archive folder into database updates, and drives the
 * download that precedes the scan. A file passes from the folder scan to a filter on outcome,
 * supply code and year, then to a parser that fills a structure in memory, and only a receipt
 * parsed whole reaches the writer. The supply code in PrgConf.AppInfo.SiglaTel ties the steps
 * together: it fixes the record length, the header layout and which table receives the protocols.
 * The writer takes its table locks first, makes its updates in one transaction and gives the locks
 * back at the end. A file that fails does not stop the scan of the others.
 */
#include "vat/ComandiProtocollo.h"

#include "database/LibDB.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBTransazioni.h"
#include "filing/CreaTelematicoFornitura.h"
#include "filing/LibCorrivoSuite.h"
#include "filing/LibDesktopTelematico.h"
#include "filing/LibRicevute.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibUtils.h"
#include "taxpayers/LibRegistroTelematici.h"
#include "widgets/LibDBGridForm.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTime>

#include <vector>

namespace {

// Resource numbers, not table names: GetNomeTabellaRes turns them into the name of the real table
// at run time.
constexpr int ID_RES_FRONTESPIZIO = 3;
constexpr int ID_RES_F24 = 85;
constexpr int ID_RES_REGISTRO = 496;
const QString SIGLA_F24 = QStringLiteral("I24A0");
const QString INFO_LOCK_REGISTRO = QStringLiteral("Aggiornamento registro telematici");
const QString INFO_LOCK_F24 = QStringLiteral("Protocollo telematico F24");

// Throws on an undefined table, so that no statement is built around an empty name. Call it where
// an exception is caught, as inside the try of ScriviRicevuta.
QString Tabella(int idRes) {
    const QString t = GetNomeTabellaRes(idRes, 0);
    if (t.isEmpty()) GeneraEccezione(QStringLiteral("Tabella %1 non definita").arg(idRes), QString());
    return t;
}

// What one receipt file yields, gathered in full before the database is touched. After a failed
// parse it may be half filled and must be dropped, as AcquisisciRicevuta does.
struct TRicevutaPrelievo {
    // Set by the layouts that carry the name of the sent file. It decides both whether that name
    // is checked and whether the register is locked and written.
    bool Registro = false;
    QString NomeFile;
    QString Protocollo;
    QString DataInvio;
    QString DataRicevuta;
    // When false, Dettagli stays empty and the register gets the rejected state with no protocol.
    bool Accolta = false;
    std::vector<TDettaglioLetto> Dettagli;
};

// Reads a receipt by the layout of the running program's supply code; false
// with the reason when the file is not whole.
bool AnalizzaRicevuta(const QByteArray& dati, TRicevutaPrelievo& r, QString& motivo) {
    const QString sigla = PrgConf.AppInfo.SiglaTel;
    const int lunghezza = LunghezzaRecordPrelievo(sigla);
    // The first test is needed for an empty file, whose size 0 would pass the remainder test. With
    // records of N bytes, a file of N bytes is a header alone and is valid; one of N + 1 is
    // refused.
    if (dati.size() < lunghezza || dati.size() % lunghezza != 0) {
        motivo = QStringLiteral("lunghezza non valida (%1 byte, record di %2 byte)")
                     .arg(dati.size())
                     .arg(lunghezza);
        return false;
    }
    const QByteArray testata = dati.left(lunghezza);
    auto campoT = [&](int pos, int len) { return CampoRecordRicevuta(testata, pos, len); };
    r.Protocollo = campoT(1, 17);
    // at() counts from zero, so this is the 18th byte, the same place where the detail records
    // below carry their own flag.
    r.Accolta = testata.at(17) == 'P';
    QString data;
    QString ora;
    // Each branch reads fixed positions, so a supply code needs both its branch here and the right
    // length in LunghezzaRecordPrelievo. This layout takes a single date from the header, hence
    // the same value for sending and receipt.
    if (sigla == QStringLiteral("IRI12")) {
        data = campoT(47, 8);
        ora = campoT(55, 4);
        r.NomeFile = campoT(69, 47).trimmed();
        r.DataInvio = DataRicevuta(data);
        r.DataRicevuta = r.DataInvio;
        r.Registro = true;
    } else if (sigla == SIGLA_F24 || sigla == QStringLiteral("BIG00")) {
        // No file name is read here, so Registro stays false: the receipt updates its details but
        // leaves no row in the register.
        data = campoT(47, 8);
        r.DataInvio = DataRicevuta(data);
    } else if (sigla == QStringLiteral("NSP00")) {
        data = campoT(47, 8);
        r.DataInvio = DataRicevuta(data);
        r.NomeFile = campoT(69, 20).trimmed();
        // Taken as text of 10 characters, without the conversion by DataRicevuta that the
        // 8-character dates go through.
        r.DataRicevuta = campoT(490, 10).trimmed();
        ora = campoT(510, 5).trimmed();
        r.Registro = true;
    } else {
        data = campoT(39, 8);
        ora = campoT(47, 4);
        r.DataInvio = DataRicevuta(data);
        r.DataRicevuta = DataRicevuta(campoT(53, 8));
        r.NomeFile = campoT(524, 50).trimmed();
        r.Registro = true;
    }
    // These values end up in the database, so they are checked here, before any detail is read and
    // while refusing the file costs nothing.
    if (!CampoRicevutaPulito(r.Protocollo) || !CampoRicevutaPulito(r.DataRicevuta) ||
        !CampoRicevutaPulito(ora)) {
        motivo = QStringLiteral("la testata contiene caratteri non ammessi");
        return false;
    }
    if (r.DataInvio.isEmpty()) {
        motivo = QStringLiteral("la data della testata non è valida");
        return false;
    }
    // Only receipts meant for the register need a name. One containing a slash is refused, because
    // a plain file name is expected and not a path.
    if (r.Registro &&
        (r.NomeFile.isEmpty() || !CampoRicevutaPulito(r.NomeFile) || r.NomeFile.contains(u'/'))) {
        motivo = QStringLiteral("il nome del file inviato non è valido");
        return false;
    }
    // A rejected receipt is still a valid one: it ends here without details, and the caller can
    // record the rejection.
    if (!r.Accolta) return true;

    // The time is "hhmm" in the 4-character layouts, already "hh:mm" in the other.
    const QString oraTesto = ora.size() == 4 && !ora.contains(u':') ? ora.left(2) + u':' + ora.mid(2) : ora;
    // The time part comes from the step above: "0930" becomes "09:30", while "09:30" is left as it
    // is.
    const QString dataOra = r.DataInvio + u'-' + oraTesto;
    const bool conPrefisso = sigla == SIGLA_F24 || sigla == QStringLiteral("IRI12");
    const bool f24 = sigla == SIGLA_F24;
    const qsizetype record = dati.size() / lunghezza;
    // Record 0 is the header, so details start from 1. A receipt of three records gives at most
    // two details.
    for (qsizetype i = 1; i < record; ++i) {
        const QByteArray rec = dati.mid(i * lunghezza, lunghezza);
        const bool scartata = rec.at(17) == 'Q';
        QString prefisso;
        // With a prefix, discarded details are kept and marked by their own word; in the other
        // supplies they are skipped and the row in the database keeps what it had.
        if (conPrefisso)
            prefisso = scartata ? QStringLiteral("RESPINTA") : QStringLiteral("PROTOCOLLO ");
        else if (scartata)
            continue;
        TDettaglioLetto d;
        // One bad detail refuses the whole file, so a receipt is never written in part. The record
        // number passed is counted from 1 with the header included: the first detail is 2.
        if (!LeggiDettaglioRicevuta(rec, i + 1, 33, prefisso, dataOra, f24, d, motivo)) return false;
        // An F24 detail without a payment date has nothing to mark.
        if (f24 && d.DataPagamento.isEmpty()) continue;
        r.Dettagli.push_back(std::move(d));
    }
    return true;
}

// Updates every row with this tax code. No match is not an error, and when a receipt names the
// same code twice the later detail wins.
void ScriviFrontespizio(const QString& codiceFiscale, const QString& protocollo) {
    UniDB->EseguiPreparata(QStringLiteral("update ") + Tabella(ID_RES_FRONTESPIZIO) +
                               QStringLiteral(" set key99 = ? where key1 = ?"),
                           {protocollo, codiceFiscale});
}

// The payment is found by tax code, date and amount; the amount is compared
// in whole cents, since a decimal column read as a binary fraction never
// equals the receipt's amount reliably.
void ScriviF24(const QString& tabella, const TDettaglioLetto& d) {
    // For example a saldofinal of 123.45 is rounded to 12345 and compared with Centesimi. The date
    // is bound as a QDate, not as the receipt's text. A payment that is not found changes nothing
    // and raises no error.
    UniDB->EseguiPreparata(QStringLiteral("update ") + tabella +
                               QStringLiteral(" set key99 = ? where key1 = ? and mese = ?"
                                              " and cast(round(saldofinal * 100) as bigint) = ?"),
                           {d.Protocollo, d.CodiceFiscale,
                            QDate::fromString(d.DataPagamento, QStringLiteral("dd/MM/yyyy")), d.Centesimi});
}

// Writes one checked receipt in one transaction, under the locks of the
// register and (for the F24 supply) of the payments table.
bool ScriviRicevuta(const QString& percorso, const TRicevutaPrelievo& r) {
    const bool f24 = PrgConf.AppInfo.SiglaTel == SIGLA_F24;
    std::vector<std::pair<QString, QString>> lock;
    // The register always comes before the payments table. Keep this order in other code that
    // takes both, or two stations could each hold the lock the other wants.
    if (r.Registro) lock.emplace_back(GetNomeTabellaRes(ID_RES_REGISTRO, 0), INFO_LOCK_REGISTRO);
    if (f24 && !r.Dettagli.empty()) lock.emplace_back(GetNomeTabellaRes(ID_RES_F24, 0), INFO_LOCK_F24);
    std::vector<QString> presi;
    bool riuscito = true;
    for (const auto& [tabella, info] : lock) {
        // An undefined table cannot be locked and is passed over here; for the payments table,
        // Tabella() then throws inside the try, where the error is reported.
        if (tabella.isEmpty()) continue;
        // On a refused lock nothing is written, but the locks already in presi are still released
        // at the end.
        if (!LockNomeTabella(tabella, info, false)) {
            riuscito = false;
            break;
        }
        presi.push_back(tabella);
    }
    // These two describe the step in progress and are renewed before each update, so that the
    // handler names the row that failed and not just the file.
    QString routine = QStringLiteral("ScriviRegistroRicevute");
    QStringList dettaglio{QStringLiteral("file: ") + percorso};
    if (riuscito) {
        // Turned to false until the commit has succeeded, so an exception at any point leaves the
        // right answer.
        riuscito = false;
        try {
            TTransazione tr;
            if (!tr.Aperta()) GeneraEccezione(QStringLiteral("Transazione non avviata"), QString());
            if (r.Registro)
                ScriviRegistroRicevute(r.NomeFile, r.Accolta ? r.Protocollo : QString(), r.DataInvio,
                                       r.DataRicevuta, r.Accolta ? STATO_FILE_ACCOLTO : STATO_FILE_RESPINTO);
            const QString tabellaF24 = f24 ? Tabella(ID_RES_F24) : QString();
            for (const TDettaglioLetto& d : r.Dettagli) {
                if (f24) {
                    routine = QStringLiteral("scrivof24protocolloentratel");
                    dettaglio = QStringList{
                        QStringLiteral("cf: ") + d.CodiceFiscale, QStringLiteral("data: ") + d.DataPagamento,
                        QStringLiteral("tot: ") + QString::number(double(d.Centesimi) / 100.0, 'f', 2),
                        QStringLiteral("file: ") + percorso};
                    ScriviF24(tabellaF24, d);
                } else {
                    routine = QStringLiteral("scrivofrontespizioprotocolloentratel");
                    dettaglio = QStringList{QStringLiteral("cf: ") + d.CodiceFiscale,
                                            QStringLiteral("file: ") + percorso};
                    ScriviFrontespizio(d.CodiceFiscale, d.Protocollo);
                }
            }
            if (!tr.Consolida()) GeneraEccezione(QStringLiteral("Transazione non consolidata"), QString());
            riuscito = true;
        } catch (...) {
            SegnalaEccezioneRighe(routine, dettaglio);
        }
    }
    // The transaction object has already gone out of scope here, so the tables are not freed while
    // it is still open.
    for (const QString& t : presi)
        UnlockNomeTabella(t);
    return riuscito;
}

// A file not imported is reported with its reason, and the scan goes on.
void SegnalaRicevutaScartata(const QString& percorso, const QString& motivo) {
    // Throws and catches on the spot, so that the reason goes through the same reporting as other
    // errors and nothing escapes to the scan.
    try {
        GeneraEccezioneRighe({QStringLiteral("Ricevuta non importata: ") + percorso, motivo},
                             QStringLiteral("AcquisisciRicevuta"));
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AcquisisciRicevuta"));
    }
}

} // namespace

// Codes outside the list get the long record. The length must cover the positions read by
// AnalizzaRicevuta: the last branch there reads 50 characters from 524, while the short layouts
// stop before that.
int LunghezzaRecordPrelievo(const QString& siglaTel) {
    static const QStringList brevi{SIGLA_F24, QStringLiteral("NSP00"), QStringLiteral("BIG00"),
                                   QStringLiteral("IRI12")};
    return brevi.contains(siglaTel) ? LUNGHEZZA_RICEVUTA_BREVE : LUNGHEZZA_RICEVUTA;
}

// False means that nothing was imported: unreadable file, failed check, refused lock or failed
// write.
bool AcquisisciRicevuta(const QString& percorso) {
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly)) {
        SegnalaRicevutaScartata(percorso, QStringLiteral("file non leggibile: ") + f.errorString());
        return false;
    }
    const QByteArray dati = f.readAll();
    TRicevutaPrelievo r;
    QString motivo;
    if (!AnalizzaRicevuta(dati, r, motivo)) {
        SegnalaRicevutaScartata(percorso, motivo);
        return false;
    }
    return ScriviRicevuta(percorso, r);
}

// The extension is searched anywhere in the name, whatever its case, so "A.REL" and "a.rel.1" both
// pass. The result of the import is ignored on purpose of the scan: the next file is tried anyway.
void ElaboraFileRicevuta(const QString& cartella, const QString& nomeFile) {
    if (!nomeFile.toLower().contains(QStringLiteral(".rel"))) return;
    const QString percorso = CartellaConDelimitatore(cartella) + nomeFile;
    QString dataOra;
    QString esito;
    LeggiEsitoRicevuta(percorso, dataOra, esito);
    // Whatever is not accepted is skipped without a message, so rejected receipts do not reach the
    // register by this path.
    if (esito != QStringLiteral("ACCOLTO")) return;
    const QString sigla = LeggiCodiceFornituraRicevuta(percorso);
    const QString anno = LeggiAnnoRicevuta(percorso);
    const bool propria = sigla == PrgConf.AppInfo.SiglaTel && anno == QString::number(ANNO_RICEVUTE);
    // F24 receipts are also taken for the year before ANNO_RICEVUTE: if that were 2025, those of
    // 2024 would pass too.
    const bool f24Precedente = sigla == SIGLA_F24 && anno == QString::number(ANNO_RICEVUTE - 1);
    if (propria || f24Precedente) AcquisisciRicevuta(percorso);
}

void ScansionaArchivioRicevute(const QString& cartella) {
    ScansionaDirectory(CartellaConDelimitatore(cartella) + QStringLiteral("*.*"), true,
                       [](const QString& dir, const TSearchRec& sr, void*, void*) {
                           if (sr.Attr & faDirectory) return;
                           ElaboraFileRicevuta(dir, sr.Name);
                           // Keeps the window alive during a long scan; it also means that other
                           // user commands can run between one file and the next.
                           QCoreApplication::processEvents();
                       });
}

// With modo 1 the list is sorted by surname or company name, with other values by tax code.
void ElencoAnagraficheInserite(int modo) {
    try {
        const QString tabella = GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0);
        const QString cognome = PrgConf.CurrDich.NomeCampoCognome;
        if (tabella.isEmpty() || cognome.isEmpty()) return;
        QString campi = QStringLiteral("key1, ") + cognome;
        TArrayOfString captions{QStringLiteral("Cod.Fiscale"), QStringLiteral("Cognome/Denominazione")};
        // Column and caption are added together, since the captions follow the order of the
        // selected columns.
        if (!PrgConf.CurrDich.NomeCampoNome.isEmpty()) {
            campi += QStringLiteral(", ") + PrgConf.CurrDich.NomeCampoNome;
            captions.push_back(QStringLiteral("Nome"));
        }
        const QString sql = QStringLiteral("select ") + campi + QStringLiteral(" from ") + tabella +
                            QStringLiteral(" order by ") + (modo == 1 ? cognome : QStringLiteral("key1"));
        // An empty list shows nothing, not even the grid's "empty table" message.
        bool righe = false;
        UniDB->LeggiRighePreparate(QStringLiteral("select key1 from ") + tabella, {},
                                   [&](const QVariantList&) {
                                       // One row is enough to know that the list is not empty.
                                       righe = true;
                                       return false;
                                   });
        if (!righe) return;
        QVariant risultato;
        ViewDBGridFormBySQL(sql, {}, captions, QStringLiteral("Anagrafiche inserite"), QString(), QString(),
                            -1, QStringLiteral("key1"), risultato, QString(), QString(), true);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ElencoAnagraficheInserite"));
    }
}

void ConnettiCorrivoSuite() {
    QString utente;
    QString password;
    LoadParametriDatabase(utente, password);
    bool salva = false;
    if (!ViewLoginForm(QStringLiteral("Nome utente"), QStringLiteral("Password"), utente, password, salva,
                       true))
        return;
    if (!CreaInterfacciaCorrivoSuite()) return;
    // Credentials are stored only after a successful login, so a mistyped password does not
    // replace a good one.
    if (InizializzaCorrivoSuite(utente, password)) StoreParametriDatabase(utente, password);
}

void PrelevaRicevute() {
    if (!IntermediarioAttivoPronto()) return;
    // Where the transmission program cannot be reached (this system answers
    // "not supported"), the archive is still read for what it holds.
    if (CreaInterfacciaCorrivoSuite()) {
        QString utente;
        QString password;
        LoadParametriDatabase(utente, password);
        if (!utente.isEmpty() && !password.isEmpty()) {
            InizializzaCorrivoSuite(utente, password);
        } else {
            // Half a pair is of no use: if either value is missing, both are cleared and the form
            // starts empty.
            utente.clear();
            password.clear();
            bool salva = false;
            if (ViewLoginForm(QStringLiteral("Nome utente"), QStringLiteral("Password"), utente, password,
                              salva, false)) {
                // A failed login with typed credentials ends the whole command, including the
                // reading of the archive.
                if (!InizializzaCorrivoSuite(utente, password)) return;
                StoreParametriDatabase(utente, password);
            }
        }
        SincronizzaForniture();
        QString descrizione;
        GetDescrizioneFornitura(PrgConf.AppInfo.Sigla, descrizione);
        QString lista;
        QString dal;
        QString al;
        GetStringaTelematici(lista);
        datainvioMinore(dal);
        datainvioMaggiore(al);
        ScaricaRicevuteCorrivoSuite(IntermediarioAttivoCF, descrizione, lista, dal, al);
    }
    // Read after the download, so that receipts it adds to the archive are imported in the same
    // run.
    const QString archivio = CartellaRicevuteCorrivoSuite();
    if (!archivio.isEmpty()) ScansionaArchivioRicevute(archivio);
}
