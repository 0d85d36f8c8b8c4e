/*
 * Builds a filing file of fixed-length records. One record at a time is composed in BufRec by
 * column, and ScrivoRecordHd appends it to the record file ToF, noting its taxpayer, type, module
 * and byte offset as a sort key. Dealloca then sorts the keys, copies the records in that order
 * into the result file, adds the tail record and gives the file its final name. The order of calls
 * is constructor, ScrivoRecordA, the other records, Dealloca. With a target other than TELEMATICO
 * nothing is sorted: a record B goes to a work file and the other records are dropped. Errors met
 * while writing pass through Fallisci, which discards the result and aborts the run.
 */
#include "filing/CreaTelematico.h"

#include "filing/LibTracciatoRecordB.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBLetturaAnticipata.h"
#include "database/LibDBSql.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBTransazioni.h"
#include "filing/pdf/LibPdfDaTelematico.h"
#include "framework/LibApplicazione.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QFileInfo>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// Resource table number of the intermediaries, used both to choose the active one and to read its
// row for record A.
constexpr int ID_RES_INTERMEDIARI = 201;
// The last column a field may use: 1898-1900 are the record end.
constexpr int ULTIMA_COLONNA_CAMPI = LUNGHEZZA_RECORD_TELEMATICO - 3;
// Record types in the order of TotRecordRis.
// Sort keys written to the table together: each write is a round trip to
// a server and a statement to plan.
constexpr size_t CHIAVI_PER_TRANSAZIONE = 5000;
// Sort keys written by one statement (five values each, within the 999
// values a SQLite statement takes).
constexpr size_t CHIAVI_PER_ISTRUZIONE = 100;
// The order of the filing file's records: by taxpayer, record type, module.
const QString ORDINE_SORT_TELEMATICO = QStringLiteral("codicefisc,tiporecord,nmodello,progressi,posizione");
// Records gathered before one write to the disk.
constexpr qsizetype BYTE_PER_SCRITTURA = 256 * LUNGHEZZA_RECORD_TELEMATICO;
// The position of a letter here is its index in TotRecordRis: 'B' counts in slot 0, 'C' in slot 1,
// 'J' in slot 18. Adding or moving a letter changes what each total means to its readers. A and Z
// are absent because they have no sort key and are not counted.
const QString TIPI_CONTATI = QStringLiteral("BCDFGHIKPEQRTUMVXLJ");

// The only writer with target TELEMATICO: the sort table belongs to the session.
bool WriterTelematicoAperto = false;

QString Testo(TDataSet* ds, const QString& campo) {
    return GetValoreCampo(ds, campo, TOpzioniLettura{QString(), false, TV_STRING}).toString();
}

} // namespace

// Chooses the intermediary whose data go into record A and keeps it in the four shared
// IntermediarioAttivo values. An empty key takes the first row in key1 order. False means no row
// was found or the query gave nothing; the user is told only when avvisa is on.
bool ImpostaIntermediarioAttivo(const QString& chiave, bool avvisa) {
    // Emptied before the query, so after a false return no value of the previous intermediary is
    // left, and ScrivoRecordA, finding the code empty, tries the choice again.
    IntermediarioAttivoCF.clear();
    IntermediarioAttivoCognome.clear();
    IntermediarioAttivoNome.clear();
    IntermediarioAttivoTipo.clear();
    QString sql = SQLSelect({}) + SQLFrom(GetNomeTabellaRes(ID_RES_INTERMEDIARI, 0));
    if (!chiave.isEmpty()) sql += SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, chiave));
    TQueryGuardia q(EseguiQuery(sql + SQLOrderBy({QStringLiteral("key1")}, true), false, QString(), true));
    if (!q.Get() || q.Get()->IsEmpty()) {
        if (avvisa) ViewMessaggio({QStringLiteral("Nessun Intermediario trovato!!!")}, QString(), tmErrore);
        return false;
    }
    q.Get()->First();
    IntermediarioAttivoCF = Testo(q.Get(), QStringLiteral("key1"));
    IntermediarioAttivoCognome = Testo(q.Get(), QStringLiteral("cognome"));
    IntermediarioAttivoNome = Testo(q.Get(), QStringLiteral("nome"));
    IntermediarioAttivoTipo = Testo(q.Get(), QStringLiteral("tipo_utent"));
    // A run without a main window still sets the intermediary; only the title is skipped.
    if (TInterfacciaMainForm* main = GetMainForm(); main && main->Finestra())
        main->Finestra()->setWindowTitle(PrgConf.AppInfo.Titolo +
                                         QStringLiteral("  - intermediario attivo: ") +
                                         IntermediarioAttivoCognome + u' ' + IntermediarioAttivoNome +
                                         QStringLiteral(" - Tipo:") + IntermediarioAttivoTipo);
    return true;
}

// ---------------------------------------------------------------------------

TCreaTelematico::TCreaTelematico(const QString& NomeRisultato, const QString& NomeFile,
                                 bool CancelloRisultato, TargetTelematico ATarget)
    : Target(ATarget) {
    // Two writers would mix their keys in the one sort table, so the second is refused before it
    // opens or truncates a file.
    if (Target == TELEMATICO && WriterTelematicoAperto)
        throw Exception(QStringLiteral("Un altro file telematico è in corso di creazione."));
    const QString nomeRecord = NomeFile.isEmpty() ? PrgConf.Dirs.Temp + QStringLiteral("FIL.TEL") : NomeFile;
    // The sort table is not made here but at the first AssicuraSort, so a writer that stops before
    // then makes no table.
    m_sortDaCreare = Target == TELEMATICO;

    // Unbuffered by the file: the writer gathers the records itself and
    // checks every write it makes (ScriviRecord).
    ToF.setFileName(nomeRecord);
    const QIODevice::OpenMode modo = QIODevice::ReadWrite | QIODevice::Unbuffered;
    if (!ToF.open(CancelloRisultato ? modo | QIODevice::Truncate : modo))
        throw EInOutError(QStringLiteral("Impossibile creare il file: ") + nomeRecord);
    // Without Truncate the earlier content stays and new records go after it. A sequential device
    // cannot be sought and is written from where it stands.
    if (!ToF.isSequential()) ToF.seek(ToF.size());
    // Offset at which the next record will begin, counted from here on in memory. It includes
    // records gathered but not yet on the disk, so it can be ahead of the real file size.
    m_fineToF = ToF.pos();

    if (Target == TELEMATICO) {
        TempNomeFile = NomeRisultato;
        m_risultato = std::make_unique<TFileIntero>(NomeRisultato);
        if (!m_risultato->Apri())
            throw EInOutError(QStringLiteral("Impossibile creare il file: ") + NomeRisultato + CRLF +
                              m_risultato->Errore());
        // Set once the result file is open: a constructor that throws runs no destructor, so a
        // flag raised before the checks above would stay up and refuse the writers that follow.
        // m_sortAperto records that this object holds the flag and is the one to lower it.
        WriterTelematicoAperto = true;
        m_sortAperto = true;
    }
    StringaElaborazione.clear();
    PulisciBuffer();
    InizioScritturaFileDiComodo();
}

// Also the way out of an abandoned run: a result that Dealloca did not complete is discarded here,
// and the next writer is let in.
TCreaTelematico::~TCreaTelematico() {
    FineScritturaFileDiComodo();
    ChiudiRigheContribuente();
    if (Target == TELEMATICO && !m_completo) EliminaRisultato();
    if (m_sortAperto) WriterTelematicoAperto = false;
}

// Column names, order and kinds of the sort table. RegistraChiavi, RegistraChiaviELeggiOrdinate
// and ColonneDelleChiavi repeat the same five in the same order, so a change here must be made
// there too.
TListaCampiDef TCreaTelematico::CampiSort() {
    TListaCampiDef campi;
    AggiungiCampoListaCampi(campi, QStringLiteral("codicefisc"), tcText, 16);
    AggiungiCampoListaCampi(campi, QStringLiteral("tiporecord"), tcText, 3);
    AggiungiCampoListaCampi(campi, QStringLiteral("nmodello"), tcInteger, 0);
    AggiungiCampoListaCampi(campi, QStringLiteral("progressi"), tcInteger, 0);
    // A byte offset kept in a floating column. Dealloca reads it back through a double, which
    // holds whole numbers exactly up to 2^53, far beyond the size of a record file.
    AggiungiCampoListaCampi(campi, QStringLiteral("posizione"), tcFloat, 0);
    return campi;
}

void TCreaTelematico::CreaFilediSort(const QString& NomeTabella) {
    if (!CreaTabellaTemp(NomeTabella, CampiSort()))
        throw Exception(QStringLiteral("Impossibile creare la tabella di ordinamento ") + NomeTabella);
}

// May be called any number of times: the table is created on the first call and the flag lowered
// only after success. With other targets the flag is never raised and nothing happens.
void TCreaTelematico::AssicuraSort() {
    if (!m_sortDaCreare) return;
    CreaFilediSort(TABELLA_SORT_TELEMATICO);
    m_sortDaCreare = false;
}

// ---------------------------------------------------------------------------
// Buffer

void TCreaTelematico::PulisciBuffer() {
    // Spaces everywhere, then the three fixed closing columns. Columns count from 1 and the array
    // from 0, so column 1898 is index 1897. Fields a record does not write therefore reach the
    // file as spaces.
    BufRec.fill(' ');
    BufRec[LUNGHEZZA_RECORD_TELEMATICO - 3] = 'A';
    BufRec[LUNGHEZZA_RECORD_TELEMATICO - 2] = '\r';
    BufRec[LUNGHEZZA_RECORD_TELEMATICO - 1] = '\n';
    // The buffer and the replacements noted for it live and die together. This is why
    // ScrivoRecordHd assigns them to a taxpayer before it cleans the buffer.
    AbbandonaSostituzioniRecord();
}

// Gives text of printable ASCII bytes only. An accented letter becomes two bytes, so the result
// can be longer than the input: "CITTÀ" has 5 characters and gives the 6 bytes "CITTA'". A
// character that does not split into an ASCII letter and a mark, such as the euro sign, becomes
// one space. The two output lists are optional and receive the characters replaced.
QByteArray TCreaTelematico::TestoTelematico(const QString& testo, QSet<QChar>* sostituiti,
                                            QList<QPair<QChar, QByteArray>>* coppie) {
    QByteArray b;
    b.reserve(testo.size());
    for (const QChar c : testo) {
        if (c.unicode() >= 0x20 && c.unicode() <= 0x7E) {
            b.append(static_cast<char>(c.unicode()));
            continue;
        }
        // An accented letter keeps its letter and marks the accent with an
        // apostrophe, as the agency's files write "PERCHE'".
        const QString base = QString(c).normalized(QString::NormalizationForm_D);
        // Canonical decomposition puts the base letter first and its marks after it, so "è" comes
        // as "e" plus a combining accent, and a size above 1 tells that there was a mark.
        const QChar lettera = base.isEmpty() ? QChar() : base.at(0);
        QByteArray con;
        if (base.size() > 1 && lettera.unicode() < 0x80 && lettera.isLetter()) {
            con.append(static_cast<char>(lettera.unicode()));
            con.append('\'');
        } else {
            con.append(' ');
        }
        b.append(con);
        if (sostituiti) sostituiti->insert(c);
        if (coppie) coppie->append({c, con});
    }
    return b;
}

// All the field writers end here. Start counts from 1 and Lung is the width: Start 23 with Lung 16
// fills indexes 22 to 37. An empty text leaves the columns as they were, a short one leaves the
// rest of its field untouched, and a long one is cut at Lung.
void TCreaTelematico::ScrivoBufferA(int Start, int Lung, const QString& Dettaglio) {
    if (Dettaglio.isEmpty() || Lung <= 0) return;
    // Printable ASCII, as nearly every field is, goes into the record as it
    // stands: nothing to replace, nothing to make.
    if (std::all_of(Dettaglio.cbegin(), Dettaglio.cend(),
                    [](QChar c) { return c.unicode() >= 0x20 && c.unicode() <= 0x7E; })) {
        const qsizetype n = std::min<qsizetype>(Dettaglio.size(), Lung);
        for (qsizetype i = 0; i < n; ++i) {
            const qsizetype colonna = Start + i;
            if (colonna < 1) continue;
            // A field that runs past column 1897 loses its tail, so the record end set by
            // PulisciBuffer cannot be overwritten.
            if (colonna > ULTIMA_COLONNA_CAMPI) break;
            BufRec[static_cast<size_t>(colonna - 1)] = static_cast<char>(Dettaglio[i].unicode());
        }
        return;
    }
    QList<QPair<QChar, QByteArray>> coppie;
    // The cut comes after the replacement, because the apostrophe takes a column of its own:
    // "CITTÀ" in a field of 5 columns is written as "CITTA".
    const QByteArray b = TestoTelematico(Dettaglio, &m_sostituiti, &coppie).left(Lung);
    // The name under which the user will find the replacement: the record B field when
    // ScrivoCampoB is writing, else the current m_campo, else the columns, such as "colonne
    // 23-38".
    const QString campo = m_campoB ? QStringLiteral("Frontespizio, ") + QString::fromLatin1(m_campoB)
                          : m_campo.isEmpty()
                              ? QStringLiteral("colonne %1-%2").arg(Start).arg(Start + Lung - 1)
                              : m_campo;
    for (const auto& [carattere, con] : std::as_const(coppie))
        AnnotaSostituzione(campo, carattere, QString::fromLatin1(con), false);
    for (qsizetype i = 0; i < b.size(); ++i) {
        const qsizetype colonna = Start + i;
        if (colonna < 1) continue;
        if (colonna > ULTIMA_COLONNA_CAMPI) break;
        BufRec[static_cast<size_t>(colonna - 1)] = b.at(i);
    }
}

// Right-aligned with zeros on the left: "75" in 5 columns gives "00075". An empty value gives all
// zeros, so a numeric field is not left blank. A width of 256 or more ends the whole run through
// Fallisci.
void TCreaTelematico::ScrivoBufferN(int Start, int Lung, const QString& Dettaglio) {
    if (Lung >= 256)
        Fallisci({QStringLiteral("Errore nella scrivo Buffer Numero lunghezza > 255 caratteri")});
    const QString v = Dettaglio.isEmpty() ? QStringLiteral("0") : Dettaglio;
    ScrivoBufferA(Start, Lung, v.left(Lung).rightJustified(Lung, u'0'));
}

// Like ScrivoBufferN but padded with spaces: "75" in 5 columns gives three spaces and "75", and an
// empty value gives four spaces and "0".
void TCreaTelematico::ScrivoBufferNN(int Start, int Lung, const QString& Dettaglio) {
    if (Lung >= 256)
        Fallisci({QStringLiteral("Errore nella scrivo Buffer Numero lunghezza > 255 caratteri")});
    const QString v = Dettaglio.isEmpty() ? QStringLiteral("0") : Dettaglio;
    ScrivoBufferA(Start, Lung, v.left(Lung).rightJustified(Lung, u' '));
}

// A tick box of one column: any text at all counts as ticked, whatever it says, and an empty one
// gives "0". TrasformoBarrata instead looks for an "X".
void TCreaTelematico::ScrivoBufferC(int Start, const QString& Dettaglio) {
    ScrivoBufferA(Start, 1, Dettaglio.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
}

void TCreaTelematico::ScrivoCampoB(const TCampoRecordB& Campo, const QString& Valore) {
    // A character replaced is told by the field's name, made only then.
    struct TNomeCampoB {
        const char*& Nome;
        const char* Prima;
        // Puts back the earlier name also when a write below throws through Fallisci, so a later
        // replacement is not reported under this field.
        ~TNomeCampoB() { Nome = Prima; }
    } nome{m_campoB, m_campoB};
    m_campoB = Campo.Nome;
    switch (Campo.Formato) {
    case TFormatoCampoB::Testo:
        ScrivoBufferA(Campo.Inizio, Campo.Lunghezza, Valore);
        break;
    case TFormatoCampoB::Maiuscolo:
        // Made upper case before the accents are replaced, so "è" goes through "È" and is written
        // as "E'".
        ScrivoBufferA(Campo.Inizio, Campo.Lunghezza, Valore.toUpper());
        break;
    case TFormatoCampoB::Numero:
        ScrivoBufferN(Campo.Inizio, Campo.Lunghezza, Valore);
        break;
    case TFormatoCampoB::Casella:
        ScrivoBufferC(Campo.Inizio, Valore);
        break;
    case TFormatoCampoB::Data:
        // The slashes go first: "31/12/2008" is written as "31122008". An empty date becomes zeros
        // over the whole field.
        ScrivoBufferN(Campo.Inizio, Campo.Lunghezza, TrasformoData(Valore));
        break;
    }
}

// Da is the first column, counted from 1, and A is a length, not the last column: LeggoAlfa(2, 16)
// reads columns 2 to 17. The range is clipped to the record, and one wholly outside it gives an
// empty string. Spaces are kept.
QString TCreaTelematico::LeggoAlfa(int Da, int A) const {
    const int da = std::max(Da, 1);
    const int a = std::min(Da + A, LUNGHEZZA_RECORD_TELEMATICO + 1);
    return a <= da ? QString() : QString::fromLatin1(BufRec.data() + (da - 1), a - da);
}

// A blank field is 0. A text that is not a whole number, or one too big for an int, is reported to
// the user and also read as 0, and the run goes on.
int TCreaTelematico::LeggoNum(int Da, int A) const {
    const QString s = LeggoAlfa(Da, A).trimmed();
    if (s.isEmpty()) return 0;
    bool ok = false;
    const int n = s.toInt(&ok);
    if (!ok) {
        ViewMessaggio({QStringLiteral("Errore di decodifica telematico!!: (") + s + QStringLiteral(")")},
                      QString(), tmErrore);
        return 0;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Emission

void TCreaTelematico::ScriviRecord(QFile& file, const QString& messaggio) {
    // The record file and the result each have their own gathering buffer, told apart by the
    // address of the file passed in. A QFile other than ToF is taken as the result.
    QByteArray& attesa = &file == &ToF ? m_attesaToF : m_attesaRis;
    // Room for one record more than the write threshold. Svuota runs as soon as 256 records
    // (486,400 bytes) are reached, so the buffer need not grow again.
    if (attesa.capacity() < BYTE_PER_SCRITTURA)
        attesa.reserve(BYTE_PER_SCRITTURA + LUNGHEZZA_RECORD_TELEMATICO);
    attesa.append(BufRec.data(), LUNGHEZZA_RECORD_TELEMATICO);
    // Advanced when the record is gathered, not when it is written: the next sort key needs the
    // offset the record will have once the buffer is flushed.
    if (&file == &ToF) m_fineToF += LUNGHEZZA_RECORD_TELEMATICO;
    // Record A goes out at once: a file that cannot take it stops the run
    // before any return is read.
    if (attesa.size() >= BYTE_PER_SCRITTURA || BufRec[0] == 'A') Svuota(file, messaggio);
}

// Writes what has been gathered for one file. A failed write returns -1 and a partial one fewer
// bytes than asked; both differ from the expected size and end the run. Anything that reads ToF
// back must call this first.
void TCreaTelematico::Svuota(QFile& file, const QString& messaggio) {
    QByteArray& attesa = &file == &ToF ? m_attesaToF : m_attesaRis;
    if (attesa.isEmpty()) return;
    const qint64 scritti = file.write(attesa);
    // Taken before the buffer is emptied, since the comparison below still needs it.
    const qint64 attesi = attesa.size();
    // Emptied keeping its memory: the next records fill it again.
    attesa.resize(0);
    if (scritti == attesi) return;
    // The result is written under a temporary name, so the user is told the final one.
    const QString scritto = &file == &ToF ? file.fileName() : m_risultato->NomeFinale();
    // A full disk is told as such, with the file it could not take.
    if (DiscoPienoPer(scritto))
        Fallisci({ErroreScrittura(scritto, ENOSPC), QStringLiteral("Il file telematico non è stato creato."),
                  QStringLiteral("Nome file: ") + TempNomeFile});
    Fallisci({messaggio, QStringLiteral("Nome file: ") + TempNomeFile});
}

// Sends the composed record on its way and leaves a clean buffer for the next. The type is read
// from column 1, so that column must be set before the call. Records A and Z carry no taxpayer and
// module and get no sort key.
void TCreaTelematico::ScrivoRecordHd() {
    const char tipo = BufRec[0];
    const bool conChiave = tipo != 'A' && tipo != 'Z';
    if (Target == TELEMATICO) {
        // After a failure the user has already had the message, so a caller that goes on composing
        // records is stopped with an empty EAbort.
        if (m_fallito) throw EAbort(QString());
        // The record's replacements, when there are any, go under its taxpayer.
        if (!m_inAttesa.isEmpty())
            AttribuisciSostituzioni(conChiave ? QStringLiteral("Contribuente ") + LeggoAlfa(2, 16).trimmed()
                                    : tipo == 'A' ? QStringLiteral("Fornitore (record A) ") +
                                                        LeggoAlfa(23, 16).trimmed()
                                                  : QStringLiteral("Record di coda"));
        if (conChiave) {
            // Taxpayer code from columns 2-17 and module from columns 18-25, read back from the
            // buffer, so the key matches what the record really holds. The code keeps its padding
            // spaces.
            const QString codice = LeggoAlfa(2, 16);
            const int modulo = LeggoNum(18, 8);
            // Columns 26-28 carry the module in three digits: a bigger number
            // would reach the agency as another module.
            if (modulo > MAX_MODULI_TELEMATICO)
                Fallisci({QStringLiteral("Numero di moduli superiore a %1 per il codice fiscale %2.")
                              .arg(MAX_MODULI_TELEMATICO)
                              .arg(codice.trimmed()),
                          QStringLiteral("Il file telematico non è stato creato.")});
            // The offset must be taken before ScriviRecord moves m_fineToF on. In a new file
            // record A occupies bytes 0 to 1899, so the first record after it has position 1900.
            m_chiavi.push_back({codice, QString(QChar::fromLatin1(tipo)), modulo, m_fineToF});
            if (m_chiavi.size() >= CHIAVI_PER_TRANSAZIONE) RegistraChiavi();
        }
        ScriviRecord(ToF, QStringLiteral("Errore di scrittura nel file finale!!"));
    } else if (tipo == 'B') {
        // The positional work file of the official-form print.
        QFile b(FileDiComodo(PrgConf.CurrDich.CodFiscEsteso, QStringLiteral("B")));
        // Opened with Truncate at each record B, so the work file holds the last one written for
        // this taxpayer.
        const bool aperto = b.open(QIODevice::WriteOnly | QIODevice::Truncate);
        if (aperto) FileDiComodoCreato(PrgConf.CurrDich.CodFiscEsteso, QStringLiteral("B"));
        if (!aperto || b.write(BufRec.data(), LUNGHEZZA_RECORD_TELEMATICO) != LUNGHEZZA_RECORD_TELEMATICO)
            throw EInOutError(QStringLiteral("Errore di scrittura del file: ") + b.fileName());
    }
    PulisciBuffer();
}

// Moves the gathered keys into the sort table, either in one statement with a parameter per column
// or, where that is not taken, in groups. It runs whenever 5000 keys have gathered, and from
// Dealloca for the rest when writing and sorted reading cannot be joined. A database error ends
// the run.
void TCreaTelematico::RegistraChiavi() {
    if (m_chiavi.empty()) return;
    AssicuraSort();
    // The sort table is the writer's own: writing it leaves the rows read
    // ahead as they are.
    const quint64 generazione = TUniDB::GenerazioneDati();
    // Noted before the write. If the blocks matched the data then, they are marked as matching
    // again afterwards; if something else had already changed the data, they must stay out of
    // date.
    const bool blocchiAttuali = m_generazioneBlocchi == generazione;
    const QString testa = QStringLiteral("insert into ") + TABELLA_SORT_TELEMATICO +
                          QStringLiteral(" (codicefisc, tiporecord, nmodello, progressi, posizione) values ");
    // Every key in one statement, a column of them to a parameter, where the
    // engine takes it: the keys are not written out as literals.
    const std::vector<QVariantList> colonne = ColonneDelleChiavi();
    // Stays false when the engine does not take the columnar insert, and then the loop below
    // writes the keys. The two ways exclude each other, otherwise each key would be in the table
    // twice.
    bool perColonne = false;
    try {
        UniDB->EseguiConRitentativi(QStringLiteral("TUniSQL"), QStringLiteral("Execute"), [&] {
            perColonne = UniDB->InserisciPerColonne(
                TABELLA_SORT_TELEMATICO,
                {QStringLiteral("codicefisc"), QStringLiteral("tiporecord"), QStringLiteral("nmodello"),
                 QStringLiteral("progressi"), QStringLiteral("posizione")},
                {tcText, tcText, tcInteger, tcInteger, tcFloat}, colonne);
        });
    } catch (...) {
        SegnalaEccezione(QStringLiteral("RegistraChiavi"), QStringLiteral("SQL: ") + testa);
        Fallisci({QStringLiteral("Errore nella tabella di ordinamento del file telematico."),
                  QStringLiteral("Nome file: ") + TempNomeFile});
    }
    // Otherwise many keys to a statement: one round trip to the server for
    // each group, the statement of a full group prepared once for the run,
    // in one transaction (a commit per statement would cost more than the
    // statement). The single statement above needs none of its own.
    std::optional<TTransazione> t;
    // Opened only for the grouped insert; it stays empty after the columnar one, which is why the
    // commit below first tests it.
    if (!perColonne) t.emplace();
    for (size_t da = 0; !perColonne && da < m_chiavi.size(); da += CHIAVI_PER_ISTRUZIONE) {
        // The last group may be smaller: 5000 keys make 50 statements of 500 values, while 250
        // keys make two of 100 and one of 50, whose text differs.
        const size_t a = std::min(m_chiavi.size(), da + CHIAVI_PER_ISTRUZIONE);
        QString sql = testa;
        QVariantList valori;
        valori.reserve(static_cast<qsizetype>((a - da) * 5));
        for (size_t i = da; i < a; ++i) {
            sql += i == da ? QStringLiteral("(?, ?, ?, ?, ?)") : QStringLiteral(", (?, ?, ?, ?, ?)");
            // One value from each column for row i, in the order of the column list in the
            // statement.
            for (const QVariantList& c : colonne)
                valori << c.at(static_cast<qsizetype>(i));
        }
        try {
            UniDB->EseguiConRitentativi(QStringLiteral("TUniSQL"), QStringLiteral("Execute"),
                                        [&] { UniDB->EseguiPreparata(sql, valori); });
        } catch (...) {
            SegnalaEccezione(QStringLiteral("RegistraChiavi"), QStringLiteral("SQL: ") + testa);
            Fallisci({QStringLiteral("Errore nella tabella di ordinamento del file telematico."),
                      QStringLiteral("Nome file: ") + TempNomeFile});
        }
    }
    if (t && !t->Consolida())
        Fallisci({QStringLiteral("Errore nella tabella di ordinamento del file telematico."),
                  QStringLiteral("Nome file: ") + TempNomeFile});
    // Forgotten only now that the insert has succeeded, so that the next call starts a new group
    // and writes no key again.
    m_chiavi.clear();
    if (blocchiAttuali) m_generazioneBlocchi = TUniDB::GenerazioneDati();
    // Tells the reader ahead that the change between these two generations came from this writer,
    // so it does not count as a change to the rows it has read.
    if (m_anticipata) m_anticipata->CambiamentiPropri(generazione, TUniDB::GenerazioneDati());
}

// Turns the keys from rows into five columns of equal length, where the same index in each list
// belongs to the same record. The order is that of CampiSort.
std::vector<QVariantList> TCreaTelematico::ColonneDelleChiavi() const {
    std::vector<QVariantList> colonne(5);
    for (QVariantList& c : colonne)
        c.reserve(static_cast<qsizetype>(m_chiavi.size()));
    // Texts and whole numbers, which the columns take as they are.
    for (const TChiaveSort& c : m_chiavi) {
        colonne[0] << c.Codice;
        colonne[1] << c.Tipo;
        colonne[2] << c.Modulo;
        // The same value for every key, so this column does not affect the order: records of one
        // taxpayer, type and module are sorted by position, that is, as they were written.
        colonne[3] << 1;
        colonne[4] << static_cast<qlonglong>(c.Posizione);
    }
    return colonne;
}

// Writes the last keys and reads the whole sorted order in one statement. False means the joined
// form does not apply; the keys are then still in m_chiavi and the caller must write and read them
// separately. True means the rows have been handed to riga, which can stop early by returning
// false. A database error does not return but ends the run.
bool TCreaTelematico::RegistraChiaviELeggiOrdinate(const std::function<bool(const QVariantList&)>& riga) {
    if (m_chiavi.empty()) return false;
    AssicuraSort();
    const QStringList nomi{QStringLiteral("codicefisc"), QStringLiteral("tiporecord"),
                           QStringLiteral("nmodello"), QStringLiteral("progressi"),
                           QStringLiteral("posizione")};
    const std::vector<TTipoCampo> tipi{tcText, tcText, tcInteger, tcInteger, tcFloat};
    // The dialect answers with an empty text when it has no insert by columns.
    const QString inserimento = UniDB->Dialetto().InserimentoPerColonne(TABELLA_SORT_TELEMATICO, nomi, tipi);
    if (inserimento.isEmpty()) return false;
    QVariantList parametri;
    const std::vector<QVariantList> colonne = ColonneDelleChiavi();
    for (size_t c = 0; c < tipi.size(); ++c) {
        QVariant p = UniDB->Dialetto().ColonnaComeParametro(colonne[c], tipi[c]);
        if (!p.isValid()) return false;
        parametri << std::move(p);
    }
    // The keys still here go into the sort table by the statement that reads
    // back, sorted, those already there with them: one exchange with a
    // server instead of two. The rows it writes come back with the table's
    // own kinds, sorted as the table's are; the statement is whole or not
    // at all.
    const QString elenco = nomi.join(QStringLiteral(", "));
    // In an engine that runs an insert inside "with" as PostgreSQL does, the select sees the table
    // as it was before the insert. The new rows therefore come from "returning" and are joined by
    // "union all"; without it the last keys would be missing from the file.
    const QString sql = QStringLiteral("with iva_chiavi as (") + inserimento + QStringLiteral(" returning ") +
                        elenco + QStringLiteral(") select tiporecord, nmodello, posizione from (select ") +
                        elenco + QStringLiteral(" from ") + TABELLA_SORT_TELEMATICO +
                        QStringLiteral(" union all select ") + elenco +
                        QStringLiteral(" from iva_chiavi) iva_tutte order by ") + ORDINE_SORT_TELEMATICO;
    // Handed once read whole: a statement retried after a lock held elsewhere
    // starts again from nothing. The reads asked to go with it share its
    // message.
    std::vector<QVariantList> lette;
    std::vector<std::vector<QVariantList>> altre(m_conOrdine.size());
    try {
        UniDB->EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
            // The lambda can run more than once, so each attempt empties what an earlier one had
            // collected; otherwise records would appear twice in the order.
            lette.clear();
            std::vector<TUniDB::TLetturaPreparata> letture;
            letture.push_back({sql, parametri, [&](const QVariantList& r) {
                                   lette.push_back(r);
                                   return true;
                               }});
            for (size_t i = 0; i < m_conOrdine.size(); ++i) {
                altre[i].clear();
                letture.push_back(
                    {m_conOrdine[i].Sql, m_conOrdine[i].Valori, [&altre, i](const QVariantList& r) {
                         altre[i].push_back(r);
                         return true;
                     }});
            }
            if (letture.size() == 1)
                UniDB->LeggiRighePreparate(sql, parametri, letture.front().Riga);
            else
                UniDB->LeggiRighePreparateInsieme(letture);
        });
    } catch (...) {
        SegnalaEccezione(QStringLiteral("RegistraChiavi"), QStringLiteral("SQL: ") + sql.left(200));
        Fallisci({QStringLiteral("Errore nella tabella di ordinamento del file telematico."),
                  QStringLiteral("Nome file: ") + TempNomeFile});
    }
    m_chiavi.clear();
    // Taken out of the member before the callbacks run, so a callback that asks for another read
    // does not alter the list being walked.
    const std::vector<TLetturaConOrdine> conOrdine = std::exchange(m_conOrdine, {});
    for (size_t i = 0; i < conOrdine.size(); ++i)
        if (conOrdine[i].Righe) conOrdine[i].Righe(altre[i]);
    // Handed over after the accompanying reads, whose results are thus in place when the first
    // ordered row arrives.
    for (const QVariantList& r : lette)
        if (!riga(r)) break;
    return true;
}

// Only begins a record B: whatever was in the buffer is dropped, the fields are then written by
// the caller, and ScrivoRecordHd sends the record out.
void TCreaTelematico::ScrivoRecordB() {
    ++m_giro;
    PulisciBuffer();
    BufRec[0] = 'B';
}

// Sets the type and nothing else, so the buffer must be cleaned before. The record goes out
// through RegistroRecordZ.
void TCreaTelematico::ScrivoRecordZ() {
    BufRec[0] = 'Z';
}

void TCreaTelematico::ScrivoGenerico_Posizionale(const QString& /*N_Quadro*/) {
}

// A head record made without an intermediary: the supplier is the current taxpayer. When
// GetAnagraficaUnica does not find the code, columns 21 to 38 stay blank.
void TCreaTelematico::ScrivoRecordA_Fittizio(const QString& IdDich) {
    PulisciBuffer();
    ScrivoBufferA(1, 1, QStringLiteral("A"));
    ScrivoBufferA(16, 5, IdDich);
    if (GetAnagraficaUnica(PrgConf.CurrDich.CodFiscReale)) {
        ScrivoBufferN(21, 2, QStringLiteral("01"));
        ScrivoBufferA(23, 16, PrgConf.CurrDich.CodFiscReale);
    }
    ScrivoBufferN(522, 8, QString());
    ScrivoRecordHd();
}

QString TCreaTelematico::SelezioneIntermediario(const QString& codice) {
    return SQLSelect({}) + SQLFrom(GetNomeTabellaRes(ID_RES_INTERMEDIARI, 0)) +
           SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, codice));
}

// Composes the head record from the active intermediary's row and sends it out. With other targets
// there is nothing to do and the answer is true. False means the row could not be queried; a query
// that opens but has no rows still gives a record, with its fields empty.
bool TCreaTelematico::ScrivoRecordA(const QString& IdDich, TipoRecordA Tipo) {
    if (Target != TELEMATICO) return true;
    // Created before any return is read, so a table that cannot be made stops the run at the
    // start.
    AssicuraSort();
    if (IntermediarioAttivoCF.isEmpty()) ImpostaIntermediarioAttivo(QString());
    PulisciBuffer();
    ScrivoBufferA(1, 1, QStringLiteral("A"));
    ScrivoBufferA(16, 5, IdDich);

    // Read with the column descriptions of the run, when it has just
    // described them for this intermediary; otherwise read here.
    const std::optional<TIntermediarioLetto> letto = std::exchange(m_intermediarioLetto, std::nullopt);
    TQueryGuardia q(nullptr);
    TDataSet* ds = nullptr;
    // The row read ahead serves only if it belongs to the intermediary now active; the choice may
    // have changed since.
    if (!letto || letto->Codice != IntermediarioAttivoCF) {
        q.Reset(EseguiQuery(SelezioneIntermediario(IntermediarioAttivoCF), false, QString(), true));
        if (!q.Get()) {
            // The type and the identifier are already in the buffer and must not be carried into
            // the next record.
            PulisciBuffer();
            return false;
        }
        ds = q.Get();
        ds->First();
    }
    // One way to read a field from either source: a null ds means that the row read ahead is in
    // use. It can be taken without a test because ds stays null only when letto has passed the
    // check above.
    auto v = [ds, &letto](const char* campo) {
        if (!ds) return letto->Valori.value(QString::fromLatin1(campo));
        return ds->IsEmpty() ? QString() : Testo(ds, QString::fromLatin1(campo));
    };

    const QString tipo = v("tipo_utent");
    // Type "99" is written as "10"; the others go as they are, filled to two digits.
    ScrivoBufferN(21, 2, tipo == QStringLiteral("99") ? QStringLiteral("10") : tipo);
    ScrivoBufferA(23, 16, v("key1"));
    ScrivoBufferN(522, 8, QString());
    ScrivoBufferA(530, 100, v("spazio_ute"));

    if (Tipo == FULL) {
        // A first name marks a person, whose data go in columns 39 to 215. Without one the row is
        // taken as a body with a single name, 60 columns wide, and its addresses go in columns 216
        // to 439.
        if (!v("nome").isEmpty()) {
            ScrivoBufferA(39, 24, v("cognome"));
            ScrivoBufferA(63, 20, v("nome"));
            ScrivoBufferA(83, 1, v("sesso"));
            ScrivoBufferN(84, 8, TrasformoData(v("datadinasc")));
            ScrivoBufferA(92, 40, v("comunenasc"));
            ScrivoBufferA(132, 2, v("provincian"));
            ScrivoBufferA(134, 40, v("comune"));
            ScrivoBufferA(174, 2, v("prov"));
            ScrivoBufferA(176, 35, v("indirizzo"));
            ScrivoBufferN(211, 5, v("cap"));
            // The numeric fields of the half not used still need zeros; left alone they would be
            // spaces.
            ScrivoBufferN(353, 5, QString());
            ScrivoBufferN(435, 5, QString());
        } else {
            ScrivoBufferN(84, 8, QString());
            ScrivoBufferN(211, 5, QString());
            ScrivoBufferA(216, 60, v("cognome"));
            ScrivoBufferA(276, 40, v("comunel"));
            ScrivoBufferA(316, 2, v("provl"));
            ScrivoBufferA(318, 35, v("indirizzol"));
            ScrivoBufferN(353, 5, v("capl"));
            ScrivoBufferA(358, 40, v("comune"));
            ScrivoBufferA(398, 2, v("prov"));
            ScrivoBufferA(400, 35, v("indirizzo"));
            ScrivoBufferN(435, 5, v("cap"));
        }
        ScrivoBufferA(440, 40, v("comunecaf"));
        ScrivoBufferA(480, 2, v("provcaf"));
        ScrivoBufferA(482, 35, v("indirizzoc"));
        ScrivoBufferN(517, 5, v("capcaf"));
    } else if (Tipo == L730) {
        // In this layout the address starts at column 39, where the full one has the surname, so
        // the two blocks must not both run.
        ScrivoBufferA(39, 40, v("comunecaf"));
        ScrivoBufferA(79, 2, v("provcaf"));
        ScrivoBufferA(81, 35, v("indirizzoc"));
        ScrivoBufferN(116, 5, v("capcaf"));
    }
    ScrivoRecordHd();
    return true;
}

// ---------------------------------------------------------------------------
// Closing

void TCreaTelematico::Fallisci(const QStringList& righe) {
    // Does not return: callers rely on the throw and have no code after it for the failed case.
    // The flag is raised first, so that ScrivoRecordHd and Dealloca refuse to go on even if a
    // caller catches the EAbort. The exception is empty because the message has already been
    // shown.
    m_fallito = true;
    ViewMessaggio(righe, QStringLiteral("Errore"), tmErrore);
    EliminaRisultato();
    throw EAbort(QString());
}

// One failure can come here several times, from Fallisci, from the catch in Dealloca and from the
// destructor.
void TCreaTelematico::EliminaRisultato() {
    // The file never had its name: its temporary goes, and an older file of
    // that name stays as it was.
    if (Target == TELEMATICO && m_risultato) m_risultato->Abbandona();
}

void TCreaTelematico::ChiudiRigheContribuente() {
    // The descriptions stay for the whole supply; the rows are read again.
    for (TRigheTabella& r : m_righe) {
        // The flag and the rows go together: rows emptied but still marked as read would pass for
        // a taxpayer with no data.
        r.Lette = false;
        r.Righe.clear();
        r.PerKey2.clear();
    }
}

// Notes a replacement for the record in progress, once per character and field: two "è" in the
// same field make one line. The taxpayer is left empty, since it is known only when the record is
// sent.
void TCreaTelematico::AnnotaSostituzione(const QString& campo, QChar carattere, const QString& con,
                                         bool lavoro) {
    for (const TSostituzione& s : std::as_const(m_inAttesa))
        if (s.Carattere == carattere && s.Campo == campo) return;
    m_inAttesa.append({QString(), campo, carattere, con, lavoro});
}

// Moves the waiting notes into the final list under the given taxpayer. One already there is
// skipped, so a field repeated over many modules of the same taxpayer is told once.
void TCreaTelematico::AttribuisciSostituzioni(const QString& contribuente) {
    for (TSostituzione& s : m_inAttesa) {
        s.Contribuente = contribuente;
        const bool nota =
            std::any_of(m_sostituzioni.cbegin(), m_sostituzioni.cend(), [&s](const TSostituzione& n) {
                return n.Carattere == s.Carattere && n.Campo == s.Campo && n.Contribuente == s.Contribuente;
            });
        if (!nota) m_sostituzioni.append(s);
    }
    m_inAttesa.clear();
}

void TCreaTelematico::AbbandonaSostituzioniRecord() {
    // A record left unwritten takes its fields' replacements with it; the
    // work file's lines wait for the records they go into.
    m_inAttesa.removeIf([](const TSostituzione& s) { return !s.Lavoro; });
}

QStringList TCreaTelematico::RigheSostituzioni() const {
    QStringList righe;
    for (const TSostituzione& s : m_sostituzioni) {
        // A space would be invisible in the message, so it is told in words.
        const QString con = s.Con.trimmed().isEmpty() ? QStringLiteral("uno spazio") : s.Con;
        righe << s.Contribuente + QStringLiteral(", ") + s.Campo + QStringLiteral(": ") +
                     QString(s.Carattere) + QStringLiteral(" \u2192 ") + con;
    }
    return righe;
}

void TCreaTelematico::AvvisaSostituzioni() {
    if (m_sostituiti.isEmpty()) return;
    // Each replacement where it stands, so that the user can mend the text
    // at its source; a long list is cut short.
    constexpr qsizetype MASSIMO = 30;
    // With 42 replacements the message shows the first 30 lines and then says that there are 12
    // more.
    const QStringList tutte = RigheSostituzioni();
    QStringList righe{
        QStringLiteral("Alcuni caratteri non ammessi nel file telematico sono stati sostituiti:")};
    righe << tutte.mid(0, MASSIMO);
    if (tutte.size() > MASSIMO)
        righe << QStringLiteral("... e altre %1 sostituzioni.").arg(tutte.size() - MASSIMO);
    righe << QString() << QStringLiteral("Nome file: ") + TempNomeFile;
    ViewMessaggio(righe, QString(), tmAttenzione);
}

// Writes straight to the result: ScrivoRecordHd would add the tail to the record file, which has
// already been read back by then.
void TCreaTelematico::RegistroRecordZ() {
    ScriviRecord(ToRis(), QStringLiteral("Errore di scrittura record di coda!!"));
    PulisciBuffer();
}

// Finishes the supply and reports the outcome as a return value: an exception raised while the
// result is assembled is caught and becomes false. For TELEMATICO true means that the file has its
// final name; for other targets it means that no failure was recorded. SettoElementi also writes
// the module number in columns 26-28 of each sorted record.
bool TCreaTelematico::Dealloca(bool SettoElementi) {
    ChiudiRigheContribuente();
    // The returns are all read: the reading connection goes.
    m_anticipata.reset();
    if (Target != TELEMATICO) {
        ToF.close();
        return !m_fallito;
    }
    if (m_fallito) {
        ToF.close();
        EliminaRisultato();
        return false;
    }
    try {
        TotRecordRis.fill(0);
        // The last records may still be in memory, while the keys already point at them; they must
        // be in the file before it is mapped or read.
        Svuota(ToF, QStringLiteral("Errore di scrittura nel file finale!!"));
        // The records are read back in the sort's order from a map of the
        // file when it can be mapped: a seek and a read for each would cost
        // more than the record itself.
        const uchar* mappa = m_fineToF > 0 && ToF.size() >= m_fineToF ? ToF.map(0, m_fineToF) : nullptr;
        const auto leggi = [&](qint64 posizione) {
            if (!mappa)
                return ToF.seek(posizione) &&
                       ToF.read(BufRec.data(), LUNGHEZZA_RECORD_TELEMATICO) == LUNGHEZZA_RECORD_TELEMATICO;
            // The last valid start is one record before the end: with three records, 5700 bytes,
            // it is 3800. Without this test the copy could read beyond the map.
            if (posizione < 0 || posizione > m_fineToF - LUNGHEZZA_RECORD_TELEMATICO) return false;
            // A copy of bytes, not a loop over them: the record file is the
            // whole supply.
            std::memcpy(BufRec.data(), mappa + posizione, LUNGHEZZA_RECORD_TELEMATICO);
            return true;
        };
        // Record A has no key and would not come out of the sort, so it is taken by hand from
        // offset 0, where it must have been the first record written.
        if (!leggi(0) || BufRec[0] != 'A')
            Fallisci({QStringLiteral("Manca il record di testa (A): il file telematico non è stato creato."),
                      QStringLiteral("Nome file: ") + TempNomeFile});
        ScriviRecord(ToRis(), QStringLiteral("Errore di scrittura nel file finale!!"));

        // The sort's keys in order, read whole before any record is written:
        // a read retried after a lost lock starts again from nothing.
        struct TOrdinato {
            QString Tipo;
            qint64 Modulo = 0;
            qint64 Posizione = 0;
        };
        std::vector<TOrdinato> ordine;
        const auto prendi = [&](const QVariantList& r) {
            // The fields follow the order of both selects: type, module, position. The numbers
            // pass through a double because the position column is a floating one.
            ordine.push_back({r.value(0).toString(), static_cast<qint64>(r.value(1).toDouble()),
                              static_cast<qint64>(r.value(2).toDouble())});
            return true;
        };
        // Needed even when no record had a key: the plain select below would fail on a table that
        // does not exist.
        AssicuraSort();
        if (!RegistraChiaviELeggiOrdinate(prendi)) {
            RegistraChiavi();
            try {
                UniDB->EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
                    // A retried read would otherwise add its rows to those of the attempt before,
                    // and the records would be copied twice.
                    ordine.clear();
                    UniDB->LeggiRighePreparate(
                        QStringLiteral("select tiporecord, nmodello, posizione from ") +
                            TABELLA_SORT_TELEMATICO + QStringLiteral(" order by ") + ORDINE_SORT_TELEMATICO,
                        {}, prendi);
                });
            } catch (const EErroreDB&) {
                SegnalaEccezione(QStringLiteral("Dealloca"),
                                 QStringLiteral("Tabella: ") + TABELLA_SORT_TELEMATICO);
                Fallisci({QStringLiteral(
                              "Ordinamento dei record non riuscito: il file telematico non è stato creato."),
                          QStringLiteral("Nome file: ") + TempNomeFile});
            }
        }
        for (const TOrdinato& o : ordine) {
            // A type not among the counted letters gives -1: its record is still copied, only the
            // totals leave it out.
            const qsizetype indice = o.Tipo.size() == 1 ? TIPI_CONTATI.indexOf(o.Tipo.at(0)) : -1;
            if (indice >= 0) ++TotRecordRis[static_cast<size_t>(indice)];
            if (!leggi(o.Posizione))
                Fallisci({QStringLiteral("Errore di lettura del file dei record: ") + ToF.fileName(),
                          QStringLiteral("Nome file: ") + TempNomeFile});
            // Module 7 becomes "007". The limit tested in ScrivoRecordHd keeps the number within
            // three digits.
            if (SettoElementi) ScrivoBufferN(26, 3, QString::number(o.Modulo));
            ScriviRecord(ToRis(), QStringLiteral("Errore di scrittura nel file finale!!"));
        }
        ToF.close();
        // The records still gathered go out before the tail is composed, so a failure here is told
        // apart from one on the tail record.
        Svuota(ToRis(), QStringLiteral("Errore di scrittura nel file finale!!"));

        PulisciBuffer();
        ScrivoRecordZ();
        RegistroRecordZ();
        Svuota(ToRis(), QStringLiteral("Errore di scrittura record di coda!!"));
        // The result takes its final name only here, after the tail record is written, so a
        // half-made file is not seen under that name.
        if (!m_risultato->Consolida()) {
            const QString errore = m_risultato->Errore();
            if (DiscoPienoPer(m_risultato->NomeFinale()))
                Fallisci({errore, QStringLiteral("Il file telematico non è stato creato."),
                          QStringLiteral("Nome file: ") + TempNomeFile});
            Fallisci({QStringLiteral("Errore di scrittura nel file finale!!"), errore,
                      QStringLiteral("Nome file: ") + TempNomeFile});
        }
        // From here on the destructor leaves the result alone.
        m_completo = true;
        AvvisaSostituzioni();
        return true;
    } catch (...) {
        // Failures told by Fallisci arrive here too, as EAbort. The flag is also needed for other
        // exceptions, which have not passed through it.
        m_fallito = true;
        ToF.close();
        EliminaRisultato();
        SegnalaEccezione(QStringLiteral("donetelematico"));
        return false;
    }
}

// ---------------------------------------------------------------------------
// Conversions

QString TCreaTelematico::TrasformoData(const QString& Valore) {
    QString s = Valore;
    return s.remove(u'/');
}

QString TCreaTelematico::TrasformoTel(const QString& Valore) {
    QString s = Valore;
    // Only dashes, slashes and dots go; spaces are trimmed at the ends but stay inside the number.
    // "055-12.34" gives "0551234".
    s.remove(u'-').remove(u'/').remove(u'.');
    return s.trimmed();
}

// Month and year from a date of exactly 10 characters, taken by position: "31/12/2008" gives
// "122008". Any other length, an empty date included, gives an empty text.
QString TCreaTelematico::DammiMMAAAA(const QString& Valore) {
    if (Valore.size() != 10) return QString();
    return Valore.mid(3, 2) + Valore.mid(6, 4);
}

// A year of two digits is completed with "19": "03" and "98" give "031998". Any other length is
// joined as it is.
QString TCreaTelematico::TrasformoMMAAAA(const QString& Valore1, const QString& Valore2) {
    return Valore1 + (Valore2.size() == 2 ? QStringLiteral("19") + Valore2 : Valore2);
}

// Only a capital "X" alone counts as ticked; any other text, or none, gives "0".
QString TCreaTelematico::TrasformoBarrata(const QString& Valore) {
    return Valore == QStringLiteral("X") ? QStringLiteral("1") : QStringLiteral("0");
}

// Fills but does not cut: 7 in 3 characters gives "007", while 1234 in 3 stays "1234" and is
// longer than asked.
QString TCreaTelematico::AddZeri(int Valore, int QuantiCaratteri) {
    return QString::number(Valore).rightJustified(QuantiCaratteri, u'0');
}
