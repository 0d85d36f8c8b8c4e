/*
 * Imports the receipts for transmitted files and marks the matching records with their protocol.
 * The window asks for a source and scans its folder; FiltraFileRicevuta drops files of another
 * supply, year or outcome and those already imported. AnalizzaRicevuta then turns the bytes into a
 * TRicevuta without touching the database, and ScriviRicevuta writes that in one transaction.
 * Results gather in the global ContatoriRicevute, which must be cleared before a run and is read
 * by RiepilogoRicevute after it. Field positions count from 1, and the program's code decides
 * between a short and a long record.
 */
#include "filing/LibRicevute.h"

#include "database/LibDB.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBTransazioni.h"
#include "filing/LibCorrivoSuite.h"
#include "filing/LibDesktopTelematico.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFinestreInAttesa.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibResUtils.h"
#include "framework/LibUtils.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>

#include <vector>

TContatoriRicevute ContatoriRicevute;
// Hooks for showing progress. They are empty unless the window is importing, so each call tests
// them first.
std::function<void(const QString&)> MostraFileRicevuta;
std::function<void(const QString&)> MostraCodiceFiscaleRicevuta;

namespace {

constexpr int ID_RES_REGISTRO = 496;
constexpr int ID_RES_FRONTESPIZIO = 3;
constexpr int ID_RES_F24 = 85;
const QString INFO_LOCK_REGISTRO = QStringLiteral("Aggiornamento registro telematici");

// Names the programs whose receipts use the short record; the answer fixes both the record length
// and the header layout.
bool FamigliaBreve(const QString& sigla) {
    return sigla == QStringLiteral("F24A0") || sigla == QStringLiteral("IRI12") ||
           sigla == QStringLiteral("NSP00");
}

QByteArray LeggiTestata(const QString& percorso) {
    QFile f(percorso);
    // A file that is missing, too short or cannot be opened gives an empty array, and every field
    // read from that is an empty string. The callers need no error path of their own.
    if (f.size() < LUNGHEZZA_RICEVUTA_BREVE || !f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.read(LUNGHEZZA_TESTATA_RICEVUTA);
}

// Expects four digits: 0935 becomes 09:35.
QString Ora(const QString& hhmm) {
    return hhmm.left(2) + u':' + hhmm.mid(2, 2);
}

// One detail as it will be written.
struct TDettaglioRicevuta {
    TDettaglioLetto Letto;
    bool Addebitato = false; // F24 receipts only
};

// What one receipt file says, read and checked whole before any write.
struct TRicevuta {
    QString Sigla;
    char Esito = ' ';
    bool Registro = false; // whether the header has a register row
    QString NomeFile;      // the sent file, extension ".tel"
    QString Protocollo;
    QString DataInvio;
    QString DataRicevuta;
    bool F24 = false;
    std::vector<TDettaglioRicevuta> Dettagli;
};

// Reads the receipt's bytes; false with the reason when it is not whole.
bool AnalizzaRicevuta(const QByteArray& dati, TRicevuta& r, QString& motivo) {
    // The length comes from the running program and not from the file, so a receipt of the other
    // family normally fails the size tests below.
    const int lunghezza = LunghezzaRecordRicevuta(PrgConf.AppInfo.SiglaTel);
    const bool breve = lunghezza == LUNGHEZZA_RICEVUTA_BREVE;
    // Also stops an empty file, which the next test would let through because 0 is a multiple of
    // any length.
    if (dati.size() < lunghezza) {
        motivo = QStringLiteral("file troncato (%1 byte, un record ne richiede %2)")
                     .arg(dati.size())
                     .arg(lunghezza);
        return false;
    }
    if (dati.size() % lunghezza != 0) {
        motivo =
            QStringLiteral("lunghezza non valida (%1 byte non sono un numero intero di record di %2 byte)")
                .arg(dati.size())
                .arg(lunghezza);
        return false;
    }
    // Counts the header as well: a file of three record lengths holds the header and two details.
    const qsizetype record = dati.size() / lunghezza;
    const QByteArray testata = dati.left(lunghezza);
    auto campoT = [&](int pos, int len) { return CampoRecordRicevuta(testata, pos, len); };
    r.Sigla = campoT(28, 5);
    // Index 17 counted from 0 is position 18, the character right after the protocol in positions
    // 1 to 17.
    r.Esito = testata.at(17);
    r.Protocollo = campoT(1, 17);
    QString data;
    QString ora;
    QString nome;
    const QString siglaProgramma = PrgConf.AppInfo.SiglaTel;
    // The long header gives separate dates for sending and receipt; the short one has a single
    // date, used for both.
    if (!breve) {
        data = campoT(39, 8);
        ora = campoT(47, 4);
        r.DataInvio = DataRicevuta(data);
        r.DataRicevuta = DataRicevuta(campoT(53, 8));
        nome = campoT(524, 50).trimmed();
        r.Registro = true;
    } else {
        data = campoT(47, 8);
        r.DataInvio = DataRicevuta(data);
        r.DataRicevuta = r.DataInvio;
        // For this program neither a time nor a file name is taken from the header, so the
        // register is left alone and the checks on both are passed over.
        if (siglaProgramma == QStringLiteral("F24A0")) {
            r.Registro = false;
        } else {
            ora = campoT(55, 4);
            nome = campoT(69, 47).trimmed();
            r.Registro = true;
        }
    }
    if (!CampoRicevutaPulito(r.Protocollo) || !CampoRicevutaPulito(r.Sigla)) {
        motivo = QStringLiteral("la testata contiene caratteri non ammessi");
        return false;
    }
    // DataRicevuta returns an empty text for an impossible day, so 20250230 ends here and the file
    // is refused.
    if (r.DataInvio.isEmpty()) {
        motivo = QStringLiteral("la data della testata non è valida");
        return false;
    }
    // An empty time is allowed, since one of the layouts has none; 2460 is refused.
    if (!ora.isEmpty() && !QTime::fromString(ora, QStringLiteral("HHmm")).isValid()) {
        motivo = QStringLiteral("l'ora della testata non è valida");
        return false;
    }
    if (r.Registro) {
        // The name has to be a bare file name, because it is compared with the names kept in the
        // register. A backslash is already excluded by CampoRicevutaPulito.
        if (nome.isEmpty() || !CampoRicevutaPulito(nome) || nome.contains(u'/')) {
            motivo = QStringLiteral("il nome del file inviato non è valido");
            return false;
        }
        // Only the last extension is replaced: a.b.xyz becomes a.b.tel. A dot in first place is
        // not taken as an extension, so the name never becomes empty before ".tel".
        const qsizetype punto = nome.lastIndexOf(u'.');
        r.NomeFile = (punto > 0 ? nome.left(punto) : nome) + QStringLiteral(".tel");
    }
    // A rejected file has no returns to mark: only its outcome is recorded.
    if (r.Esito != 'P') return true;

    // Decided by the code inside the receipt, I24A0, which differs from the program's own F24A0.
    r.F24 = r.Sigla == QStringLiteral("I24A0");
    // Gives for example 03/02/2025-09:35. Without a time the dash stays at the end.
    const QString dataOra = DataRicevuta(data) + u'-' + (ora.isEmpty() ? QString() : Ora(ora));
    // Starts at 1 because record 0 is the header.
    for (qsizetype i = 1; i < record; ++i) {
        const QByteArray rec = dati.mid(i * lunghezza, lunghezza);
        auto campo = [&](int pos, int len) { return CampoRecordRicevuta(rec, pos, len); };
        const char esito = rec.at(17);
        QString prefisso;
        if (!breve) {
            // With long records a detail marked Q is left out. With short ones it is kept, and its
            // protocol text says RESPINTA instead.
            if (esito == 'Q') continue;
        } else {
            prefisso = esito == 'Q' ? QStringLiteral("RESPINTA") : QStringLiteral("PROTOCOLLO ");
        }
        TDettaglioRicevuta d;
        // One bad detail refuses the whole file, which costs nothing because no write has happened
        // yet. The number passed is i + 1, so the message counts the header as record 1.
        if (!LeggiDettaglioRicevuta(rec, i + 1, 553, prefisso, dataOra, r.F24, d.Letto, motivo)) return false;
        if (r.F24) {
            // A detail without a payment date has nothing to match against, so it is neither
            // written nor counted.
            if (d.Letto.DataPagamento.isEmpty()) continue;
            d.Addebitato = campo(909, 10) == QStringLiteral("ADDEBITATO");
        }
        r.Dettagli.push_back(std::move(d));
    }
    return true;
}

// Throws when the table has no name, so that no statement is built around an empty one; inside
// ScriviRicevuta this abandons the whole receipt.
QString Tabella(int idRes) {
    const QString t = GetNomeTabellaRes(idRes, 0);
    if (t.isEmpty()) GeneraEccezione(QStringLiteral("Tabella %1 non definita").arg(idRes), QString());
    return t;
}

// Returns how many rows the statement touched. Callers read 0 as "no such record", while a
// database error travels on as an exception.
int Esegui(const QString& sql, const QVariantList& valori) {
    int righe = 0;
    UniDB->EseguiPreparata(sql, valori, [&](QSqlQuery& q) { righe = q.numRowsAffected(); });
    return righe;
}

// With an empty protocol the protocol column is left out of the statement, so a rejected file does
// not erase one already stored. Finding no row for the name is not treated as an error.
void ScriviRegistro(const QString& nomeFile, const QString& protocollo, const QString& dataInvio,
                    const QString& dataRicevuta, const QString& esito) {
    const QString tabella = Tabella(ID_RES_REGISTRO);
    // Text columns compare without regard to case on both engines.
    if (protocollo.isEmpty())
        Esegui(QStringLiteral("update ") + tabella +
                   QStringLiteral(" set dtinvio = ?, dtricevuta = ?, stato = ? where nomefile = ?"),
               {dataInvio, dataRicevuta, esito.toUpper(), nomeFile});
    else
        Esegui(QStringLiteral("update ") + tabella +
                   QStringLiteral(
                       " set dtinvio = ?, dtricevuta = ?, protocollo = ?, stato = ? where nomefile = ?"),
               {dataInvio, dataRicevuta, protocollo, esito.toUpper(), nomeFile});
}

// True when at least one record has this tax code; the caller turns the answer into found or lost.
bool ScriviFrontespizio(const QString& codiceFiscale, const QString& protocollo) {
    return Esegui(QStringLiteral("update ") + Tabella(ID_RES_FRONTESPIZIO) +
                      QStringLiteral(" set key99 = ? where key1 = ?"),
                  {protocollo, codiceFiscale}) > 0;
}

// A payment is recognised by tax code, date and amount together. The date must arrive as
// dd/MM/yyyy, the form LeggiDettaglioRicevuta has already checked, and an amount of 1234,56 as
// 123456.
bool ScriviF24(const QString& codiceFiscale, const QString& protocollo, const QString& dataPagamento,
               qint64 centesimi) {
    // The amount is compared in whole cents: a decimal column read back as a
    // binary fraction never equals the receipt's amount reliably.
    return Esegui(QStringLiteral("update ") + Tabella(ID_RES_F24) +
                      QStringLiteral(" set key99 = ? where key1 = ? and mese = ?"
                                     " and cast(round(saldofinal * 100) as bigint) = ?"),
                  {protocollo, codiceFiscale, QDate::fromString(dataPagamento, QStringLiteral("dd/MM/yyyy")),
                   centesimi}) > 0;
}

// Identifies the content whatever the file is called; equal bytes give the same 40 hexadecimal
// characters.
QString Impronta(const QByteArray& dati) {
    return QString::fromLatin1(QCryptographicHash::hash(dati, QCryptographicHash::Sha1).toHex());
}

// Empty for a program that keeps no cache (its id is 0, which is another table's).
QString TabellaCache() {
    return PrgConf.AppInfo.ResRicevute > 0 ? GetNomeTabellaRes(PrgConf.AppInfo.ResRicevute, 0) : QString();
}

// A row of the file's name; with an impronta, only one of that content.
// Rows written before the fingerprint was kept match by name alone.
bool RigaCache(const QString& nome, const QString* impronta) {
    const QString tabella = TabellaCache();
    // Without a cache table nothing counts as already imported, so each run processes the files
    // again.
    if (tabella.isEmpty()) return false;
    bool trovato = false;
    QString sql = QStringLiteral("select key1 from ") + tabella + QStringLiteral(" where key1 = ?");
    QVariantList valori{nome};
    if (impronta) {
        sql += QStringLiteral(" and (impronta = ? or impronta is null)");
        valori << *impronta;
    }
    UniDB->LeggiRighePreparate(sql, valori, [&](const QVariantList&) {
        trovato = true;
        return false;
    });
    return trovato;
}

bool InCache(const QString& nome, const QString& impronta) {
    return RigaCache(nome, &impronta);
}

bool NomeInCache(const QString& nome) {
    return RigaCache(nome, nullptr);
}

void ScriviCache(const QString& nome, const QString& impronta) {
    const QString tabella = TabellaCache();
    if (tabella.isEmpty()) return;
    // The second column is a readable note of when the file was processed; the searches use the
    // name and the fingerprint.
    Esegui(QStringLiteral("insert into ") + tabella +
               QStringLiteral(" (key1, key2, impronta) values (?, ?, ?)"),
           {nome,
            QStringLiteral("Elaborato il: ") +
                QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
            impronta});
}

// Collects the refusals so the run can go on to the next file; RiepilogoRicevute lists them at the
// end.
void Scarta(const QString& percorso, const QString& motivo) {
    ContatoriRicevute.Scartati << percorso + QStringLiteral(": ") + motivo;
}

// Writes one checked receipt in one transaction, the cache row with it.
// True when everything was written; the counters move only then.
bool ScriviRicevuta(const QString& percorso, const TRicevuta& r, const QString& impronta, bool cache) {
    // Empty when the receipt has no register row or the table is not defined; the lock, the
    // register update and the release are then all skipped.
    const QString tabellaRegistro = r.Registro ? GetNomeTabellaRes(ID_RES_REGISTRO, 0) : QString();
    // The register is written under its table lock, as every writer of it does.
    if (!tabellaRegistro.isEmpty() && !LockNomeTabella(tabellaRegistro, INFO_LOCK_REGISTRO, false)) {
        Scarta(percorso, QStringLiteral("registro telematici bloccato"));
        return false;
    }
    // Counted locally because the global counters must not include records of a transaction that
    // fails later.
    int trovate = 0;
    int perse = 0;
    int mancati = 0;
    // These two follow the step in progress, so the catch can report which write failed and for
    // which taxpayer. Set them before each new kind of write.
    QString routine = QStringLiteral("scrivo nel registro ricevute");
    QStringList dettaglio{QStringLiteral("file: ") + percorso};
    bool riuscito = false;
    try {
        // Lives inside the try block, so it has ended before the register is unlocked, on success
        // as well as on error.
        TTransazione tr;
        if (!tr.Aperta()) GeneraEccezione(QStringLiteral("Transazione non avviata"), QString());
        // A rejected receipt passes no protocol, which leaves the stored one untouched and records
        // the outcome and the dates.
        if (!tabellaRegistro.isEmpty())
            ScriviRegistro(r.NomeFile, r.Esito == 'P' ? r.Protocollo : QString(), r.DataInvio, r.DataRicevuta,
                           r.Esito == 'P' ? STATO_FILE_ACCOLTO : STATO_FILE_RESPINTO);
        for (const TDettaglioRicevuta& dr : r.Dettagli) {
            const TDettaglioLetto& d = dr.Letto;
            if (MostraCodiceFiscaleRicevuta) MostraCodiceFiscaleRicevuta(d.CodiceFiscale);
            if (!r.F24) {
                routine = QStringLiteral("scrivofrontespizioprotocolloentratel");
                dettaglio = QStringList{QStringLiteral("cf: ") + d.CodiceFiscale,
                                        QStringLiteral("file: ") + percorso};
                (ScriviFrontespizio(d.CodiceFiscale, d.Protocollo) ? trovate : perse)++;
            } else if (!dr.Addebitato) {
                // The payment was not debited, so its record gets no protocol and is just counted.
                ++mancati;
            } else {
                routine = QStringLiteral("scrivof24protocolloentratel");
                dettaglio = QStringList{
                    QStringLiteral("cf: ") + d.CodiceFiscale, QStringLiteral("data: ") + d.DataPagamento,
                    QStringLiteral("tot: ") + QString::number(d.Centesimi / 100.0, 'f', 2),
                    QStringLiteral("file: ") + percorso};
                (ScriviF24(d.CodiceFiscale, d.Protocollo, d.DataPagamento, d.Centesimi) ? trovate : perse)++;
            }
        }
        // The cache row belongs to the same transaction: a file whose data were not written is not
        // marked as processed either, and the next run tries it again.
        if (cache) {
            routine = QStringLiteral("ScriviCacheNomeFile");
            dettaglio = QStringList{QStringLiteral("file: ") + percorso};
            ScriviCache(QFileInfo(percorso).fileName(), impronta);
        }
        if (!tr.Consolida()) GeneraEccezione(QStringLiteral("Transazione non consolidata"), QString());
        // Set after the commit, so a failure of the commit itself also counts as not written.
        riuscito = true;
    } catch (...) {
        SegnalaEccezioneRighe(routine, dettaglio);
    }
    if (!tabellaRegistro.isEmpty()) UnlockNomeTabella(tabellaRegistro);
    if (!riuscito) {
        Scarta(percorso, QStringLiteral("scrittura non riuscita, nessun dato del file è stato registrato"));
        return false;
    }
    ContatoriRicevute.Trovate += trovate;
    ContatoriRicevute.Perse += perse;
    ContatoriRicevute.MancatiAddebiti += mancati;
    return true;
}

bool LeggiDati(const QString& percorso, QByteArray& dati) {
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly)) {
        Scarta(percorso, QStringLiteral("file non leggibile: ") + f.errorString());
        return false;
    }
    dati = f.readAll();
    // readAll returns what it managed to read and does not signal a failure, so the error state
    // must be asked for; otherwise a partial file would go on to the parser.
    if (f.error() != QFileDevice::NoError) {
        Scarta(percorso, QStringLiteral("file non leggibile: ") + f.errorString());
        return false;
    }
    return true;
}

bool ImportaDati(const QString& percorso, const QByteArray& dati, bool cache) {
    TRicevuta r;
    QString motivo;
    if (!AnalizzaRicevuta(dati, r, motivo)) {
        Scarta(percorso, motivo);
        return false;
    }
    // The fingerprint is needed only for the cache row, so it is not computed when the cache is
    // left out.
    return ScriviRicevuta(percorso, r, cache ? Impronta(dati) : QString(), cache);
}

} // namespace

// Accepts printable ASCII except quotes, backslash and backtick. An empty text passes, so callers
// that need a value test for that themselves.
bool CampoRicevutaPulito(const QString& s) {
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0x7E || u == u'\'' || u == u'"' || u == u'\\' || u == u'`') return false;
    }
    return true;
}

// Checks length and characters only, not the control character. Lower case is refused, since the
// text is not converted first.
bool CodiceFiscaleRicevutaValido(const QString& cf) {
    static const QRegularExpression re(QStringLiteral("^[A-Z0-9]{11,16}$"));
    return re.match(cf).hasMatch();
}

bool LeggiDettaglioRicevuta(const QByteArray& record, qsizetype numero, int posizioneProgressivo,
                            const QString& prefisso, const QString& dataOra, bool f24, TDettaglioLetto& d,
                            QString& motivo) {
    auto campo = [&](int pos, int len) { return CampoRecordRicevuta(record, pos, len); };
    const QString nRecord = QStringLiteral("record %1: ").arg(numero);
    // Starts from a fresh detail, so nothing of an earlier record remains. After a false result
    // the detail may be half filled and only the reason is meaningful.
    d = TDettaglioLetto();
    // A code of 11 digits padded with blanks to the 16 of the field comes out as 11 characters and
    // passes the check.
    d.CodiceFiscale = campo(39, 16).remove(u' ');
    if (!CodiceFiscaleRicevutaValido(d.CodiceFiscale)) {
        motivo = nRecord + QStringLiteral("il codice fiscale non è valido");
        return false;
    }
    const QString protocollo = campo(1, 17);
    const QString progressivo = campo(posizioneProgressivo, 6);
    if (!CampoRicevutaPulito(protocollo) || !CampoRicevutaPulito(progressivo)) {
        motivo = nRecord + QStringLiteral("il protocollo contiene caratteri non ammessi");
        return false;
    }
    // With progressive 000001 and prefix RESPINTA the text after the protocol reads " - 000001
    // RESPINTA DEL: 03/02/2025-09:35". An empty prefix leaves two blanks in its place.
    d.Protocollo = protocollo + QStringLiteral(" - ") + progressivo + u' ' + prefisso +
                   QStringLiteral(" DEL: ") + dataOra;
    if (!f24) return true;
    // Dates written as 16-06-2025 become 16/06/2025, the form that the check below and the search
    // for the payment expect.
    d.DataPagamento = campo(669, 10).trimmed().replace(u'-', u'/');
    // A missing date is a valid result, not an error; AnalizzaRicevuta recognises the empty text
    // and passes over the record.
    if (d.DataPagamento.isEmpty()) return true;
    if (!QDate::fromString(d.DataPagamento, QStringLiteral("dd/MM/yyyy")).isValid()) {
        motivo = nRecord + QStringLiteral("la data del pagamento non è valida");
        return false;
    }
    if (!ImportoInCentesimi(campo(748, 19), d.Centesimi)) {
        motivo = nRecord + QStringLiteral("l'importo non è valido");
        return false;
    }
    return true;
}

int LunghezzaRecordRicevuta(const QString& siglaTel) {
    return FamigliaBreve(siglaTel) ? LUNGHEZZA_RICEVUTA_BREVE : LUNGHEZZA_RICEVUTA;
}

// A code other than I24A0 gives an empty text, not the code unchanged.
QString ConvertiSiglaF24(const QString& sigla) {
    return sigla == QStringLiteral("I24A0") ? QStringLiteral("F24A0") : QString();
}

QString CampoRecordRicevuta(const QByteArray& record, int posizione, int lunghezza) {
    // Positions start at 1. One beyond the record gives an empty text, and a field that runs over
    // the end is cut short; Latin-1 keeps one character for each byte, so positions and characters
    // agree.
    if (posizione < 1 || posizione > record.size()) return QString();
    return QString::fromLatin1(record.mid(posizione - 1, lunghezza));
}

QString LeggiCampoTestataRicevuta(const QString& percorso, int posizione, int lunghezza) {
    return CampoRecordRicevuta(LeggiTestata(percorso), posizione, lunghezza);
}

void LeggiEsitoRicevuta(const QString& percorso, QString& dataOra, QString& esito) {
    dataOra.clear();
    esito.clear();
    const QByteArray t = LeggiTestata(percorso);
    if (t.isEmpty()) return;
    const QString d = CampoRecordRicevuta(t, 39, 8);
    // Rearranges yyyymmdd: 20250203 with 0935 becomes 03/02/2025-09:35. The pieces are not checked
    // here; AnalizzaRicevuta checks the date and time it uses by itself.
    dataOra = d.mid(6, 2) + u'/' + d.mid(4, 2) + u'/' + d.left(4) + u'-' + Ora(CampoRecordRicevuta(t, 47, 4));
    const QString e = CampoRecordRicevuta(t, 18, 1);
    // An outcome other than P or Z is returned as found, and FiltraFileRicevuta then ignores the
    // file.
    esito = e == QStringLiteral("P")   ? QStringLiteral("ACCOLTO")
            : e == QStringLiteral("Z") ? QStringLiteral("RESPINTO")
                                       : e;
}

QString LeggiCodiceFornituraRicevuta(const QString& percorso) {
    return LeggiCampoTestataRicevuta(percorso, 28, 5);
}

QString LeggiAnnoRicevuta(const QString& percorso) {
    static const QStringList anno47{QStringLiteral("I24A0"), QStringLiteral("F24A0"), QStringLiteral("NSP00"),
                                    QStringLiteral("BIG00"), QStringLiteral("IRI12")};
    // The year is the first four digits of the header's date, which stands at 47 for the listed
    // programs and at 39 for the others.
    return LeggiCampoTestataRicevuta(percorso, anno47.contains(PrgConf.AppInfo.SiglaTel) ? 47 : 39, 4);
}

// Turns 20250203 into 03/02/2025 and an impossible date into an empty text, which callers use as
// the sign of a bad field.
QString DataRicevuta(const QString& aaaammgg) {
    const QDate d = QDate::fromString(aaaammgg, QStringLiteral("yyyyMMdd"));
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

bool ImportoInCentesimi(const QString& testo, qint64& centesimi) {
    QString s = testo;
    // Blanks and thousands points go first: "1.234,5" becomes "1234,5", the decimals are padded to
    // 50 and the result is 123450.
    s.remove(u' ');
    s.remove(u'.');
    // A blank field is an amount of zero and not an error.
    if (s.isEmpty()) {
        centesimi = 0;
        return true;
    }
    // At most 15 whole digits, so multiplying by 100 stays well within 64 bits. A text that does
    // not match leaves the caller's variable unchanged.
    static const QRegularExpression re(QStringLiteral("^(-?)(\\d{1,15})(?:,(\\d{1,2}))?$"));
    const auto m = re.match(s);
    if (!m.hasMatch()) return false;
    QString dec = m.captured(3);
    while (dec.size() < 2)
        dec += u'0';
    centesimi = m.captured(2).toLongLong() * 100 + dec.toLongLong();
    // The sign is applied last because -0,07 has a whole part of 0, which could not carry it; the
    // result is -7.
    if (!m.captured(1).isEmpty()) centesimi = -centesimi;
    return true;
}

void AzzeraContatoriRicevute() {
    ContatoriRicevute = TContatoriRicevute();
}

void FiltraFileRicevuta(const QString& cartella, const QString& nomeFile) {
    // The text may stand anywhere in the name and in any case, so A.REL.bak goes on to the header
    // checks too.
    if (!nomeFile.toLower().contains(QStringLiteral(".rel"))) return;
    const QString percorso = CartellaConDelimitatore(cartella) + nomeFile;
    // Receipts for the F24A0 program carry the code I24A0, so the comparison below needs the
    // converted code.
    const QString attesa = PrgConf.AppInfo.SiglaTel == QStringLiteral("F24A0") ? QStringLiteral("I24A0")
                                                                               : PrgConf.AppInfo.SiglaTel;
    if (MostraFileRicevuta) MostraFileRicevuta(percorso);
    const QFileInfo info(percorso);
    if (info.size() < LUNGHEZZA_RICEVUTA_BREVE) {
        // No receipt of any supply is shorter than one record.
        Scarta(percorso, QStringLiteral("file troncato (%1 byte)").arg(info.size()));
        return;
    }
    QString dataOra;
    QString esito;
    LeggiEsitoRicevuta(percorso, dataOra, esito);
    // Files that fail this test or the two below are not listed among the refused: a receipts
    // folder can also hold those of other programs and years.
    if (esito != QStringLiteral("ACCOLTO") && esito != QStringLiteral("RESPINTO")) return;
    if (LeggiCodiceFornituraRicevuta(percorso) != attesa) return;
    const QString anno = LeggiAnnoRicevuta(percorso);
    // Accepts the configured year and the one before it.
    if (anno != QString::number(ANNO_RICEVUTE) && anno != QString::number(ANNO_RICEVUTE - 1)) return;

    const QString nome = info.fileName();
    // A name never imported needs no reading to be known as new; the
    // fingerprint tells apart files that share a name.
    const bool nomeNoto = NomeInCache(nome);
    QByteArray dati;
    if (!LeggiDati(percorso, dati)) return;
    // The same name with the same content is skipped; the same name with new content is imported
    // again.
    if (nomeNoto && InCache(nome, Impronta(dati))) return;
    // Counts receipts written completely; a refused one is already in the list of discards.
    if (ImportaDati(percorso, dati, true)) ++ContatoriRicevute.Ricevute;
}

// Imports one chosen file without the filters on name, code and year and without the cache, so it
// can be repeated. The receipt counter does not move; a refusal is found in the list of discards.
bool LeggiFileRicevuta(const QString& percorso) {
    QByteArray dati;
    if (!LeggiDati(percorso, dati)) return false;
    return ImportaDati(percorso, dati, false);
}

void ImportaCartellaRicevute(const QString& cartella) {
    ScansionaDirectory(CartellaConDelimitatore(cartella) + QStringLiteral("*.*"), true,
                       [](const QString& dir, const TSearchRec& sr, void*, void*) {
                           if (sr.Attr & faDirectory) return;
                           FiltraFileRicevuta(dir, sr.Name);
                           // The scan runs on the window's own thread, so pending events are
                           // handled between files to keep it painted.
                           QCoreApplication::processEvents();
                       });
}

void ScriviRegistroRicevute(const QString& nomeFile, const QString& protocollo, const QString& dataInvio,
                            const QString& dataRicevuta, const QString& esito) {
    // Brings the name to the same ".tel" form that AnalizzaRicevuta builds, so both ways find the
    // same register row.
    QString nome = nomeFile.trimmed();
    const qsizetype punto = nome.lastIndexOf(u'.');
    nome = (punto > 0 ? nome.left(punto) : nome) + QStringLiteral(".tel");
    ScriviRegistro(nome, protocollo, dataInvio, dataRicevuta, esito);
}

// Writes one protocol and moves one of the two counters. On a database error the user is told,
// neither counter moves and the exception goes no further.
void scrivofrontespizioprotocolloentratel(const QString& codiceFiscale, const QString& protocollo) {
    try {
        (ScriviFrontespizio(codiceFiscale, protocollo) ? ContatoriRicevute.Trovate
                                                       : ContatoriRicevute.Perse)++;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("scrivofrontespizioprotocolloentratel"), codiceFiscale);
    }
}

void scrivof24protocolloentratel(const QString& codiceFiscale, const QString& protocollo,
                                 const QString& dataPagamento, qint64 centesimi, const QString& nomeFile) {
    try {
        (ScriviF24(codiceFiscale, protocollo, dataPagamento, centesimi) ? ContatoriRicevute.Trovate
                                                                        : ContatoriRicevute.Perse)++;
    } catch (...) {
        // The amount is divided by 100 only to be read in the message; the search used whole
        // cents.
        SegnalaEccezioneRighe(QStringLiteral("scrivof24protocolloentratel"),
                              {QStringLiteral("cf: ") + codiceFiscale,
                               QStringLiteral("data: ") + dataPagamento,
                               QStringLiteral("tot: ") + QString::number(centesimi / 100.0, 'f', 2),
                               QStringLiteral("file: ") + nomeFile});
    }
}

// A database error is reported and answered with false, so the caller sees the file as not yet
// imported.
bool EsisteNomeFileInCache(const QString& percorso) {
    QFile f(percorso);
    const QByteArray dati = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    try {
        return InCache(QFileInfo(percorso).fileName(), Impronta(dati));
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EsisteNomeFileInCache"), percorso);
        return false;
    }
}

// Also true for a program without a cache table, where there is nothing to write; false means that
// the write threw.
bool ScriviCacheNomeFile(const QString& percorso) {
    QFile f(percorso);
    const QByteArray dati = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    try {
        ScriviCache(QFileInfo(percorso).fileName(), Impronta(dati));
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ScriviCacheNomeFile"), percorso);
        return false;
    }
}

QStringList RiepilogoRicevute() {
    const TContatoriRicevute& c = ContatoriRicevute;
    QStringList righe{QStringLiteral("Elaborazione terminata"), QString(),
                      QStringLiteral("N. ricevute: ") + QString::number(c.Ricevute), QString(),
                      QStringLiteral("N. anagrafiche trovate: ") + QString::number(c.Trovate)};
    // The F24 program shows payments not debited in place of records not found, so the two counts
    // never appear together.
    if (PrgConf.AppInfo.SiglaTel == QStringLiteral("F24A0"))
        righe << QStringLiteral("N. mancati addebiti: ") + QString::number(c.MancatiAddebiti);
    else
        righe << QStringLiteral("N. anagrafiche perse: ") + QString::number(c.Perse);
    if (!c.Scartati.isEmpty()) {
        righe << QString() << QStringLiteral("File non importati: ") + QString::number(c.Scartati.size());
        righe << c.Scartati;
    }
    return righe;
}

QString CartellaRicevuteCorrivoSuite() {
    const QString installazione = GetPathCorrivoSuite();
    if (installazione.isEmpty()) return QString();
    // The folder is appended directly, so the installation path must end with a separator. An
    // empty path returns earlier, which keeps a relative folder from being scanned.
    return installazione + QStringLiteral("archivi/tesarc-1/") + QString::number(ANNO_RICEVUTE) + u'/';
}

// ---------------------------------------------------------------------------
// The window

TFormGetProtocolloEntratel::TFormGetProtocolloEntratel(bool avviaAllaVisualizzazione, QWidget* parent)
    : QDialog(parent), m_avvia(avviaAllaVisualizzazione) {
    setObjectName(QStringLiteral("FormGetProtocolloEntratel"));
    setWindowTitle(QStringLiteral("Elabora ricevute entratel"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto* g = new QGridLayout(this);
    Animate1 = new QProgressBar(this);
    Animate1->setObjectName(QStringLiteral("Animate1"));
    Animate1->setTextVisible(false);
    // A range of 0 to 1 shows the bar at rest; ImportaRicevute sets 0 to 0 during the scan, which
    // Qt draws as a busy bar.
    Animate1->setRange(0, 1);
    g->addWidget(Animate1, 0, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Nome file ricevuta: "), this), 1, 0);
    Labelnomericevuta = new QLabel(this);
    Labelnomericevuta->setObjectName(QStringLiteral("Labelnomericevuta"));
    g->addWidget(Labelnomericevuta, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Codice fiscale"), this), 2, 0);
    Labelcf = new QLabel(this);
    Labelcf->setObjectName(QStringLiteral("Labelcf"));
    g->addWidget(Labelcf, 2, 1);
    g->setColumnStretch(1, 1);
    setMinimumWidth(760);
}

void TFormGetProtocolloEntratel::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentraFinestra(this);
    // The run starts once the window is on screen.
    if (m_avvia && !m_avviato) {
        m_avviato = true;
        FinestreInAttesa::Rinvia(this, [this] { ImportaRicevute(); });
    }
}

void TFormGetProtocolloEntratel::ImportaRicevute() {
    // Cleared before the question, so the counts of an earlier run cannot enter this summary.
    AzzeraContatoriRicevute();
    Labelnomericevuta->clear();
    Labelcf->clear();
    // Both hooks capture this window and are reset at the end of the method; left in place they
    // would point to a destroyed window at the next import.
    MostraFileRicevuta = [this](const QString& s) {
        Labelnomericevuta->setText(s);
        QCoreApplication::processEvents();
    };
    MostraCodiceFiscaleRicevuta = [this](const QString& s) { Labelcf->setText(s); };
    // The two captions rename the Yes and No buttons in order, so mrYes means the first source and
    // mrNo the second.
    const int scelta = ViewQueryMessaggio(
        QStringLiteral("Vuoi importare le ricevute da DeskTop Telematico o da Corrivo Suite?"), QString(),
        tmConferma, {tbSi, tbNo, tbAnnulla}, tbSi,
        {QStringLiteral("DeskTop Telematico"), QStringLiteral("Corrivo Suite")});
    if (scelta == mrYes || scelta == mrNo) {
        QString cartella;
        if (scelta == mrYes) {
            QString utente;
            QString percorso;
            if (GetPathDaDesktopTelematico(utente, percorso)) cartella = percorso + CARTELLA_RICEVUTE;
        } else {
            cartella = CartellaRicevuteCorrivoSuite();
        }
        if (!cartella.isEmpty()) {
            Animate1->setRange(0, 0);
            QCoreApplication::processEvents();
            ImportaCartellaRicevute(cartella);
            Animate1->setRange(0, 1);
        }
        // Set even when no folder was found: the summary then appears with zero counts. After a
        // cancel it stays false and no summary is shown.
        Eseguito = true;
    }
    MostraFileRicevuta = nullptr;
    MostraCodiceFiscaleRicevuta = nullptr;
    // Closing is deferred until this call has returned, and it happens after a cancel too, since
    // the window has nothing left to do.
    if (m_avvia) FinestreInAttesa::Rinvia(this, [this] { accept(); });
}

void ElaboraRicevuteEntratel() {
    bool eseguito = false;
    {
        // The inner block destroys the window, which stays on top of the others, before the
        // summary opens; the result is copied out first.
        TFormGetProtocolloEntratel form(true);
        form.exec();
        eseguito = form.Eseguito;
    }
    if (eseguito) ViewMessaggio(RiepilogoRicevute(), PrgConf.AppInfo.Titolo, tmInformazione);
}
