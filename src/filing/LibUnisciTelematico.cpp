/*
 * Joins two filing files into a new one and prints a filing file as readable text.
 * UnisciTelematici builds a TUnisciTEL, has UnisciDisk copy the records and returns what Dealloca
 * answers. The name checks run before the base class creates its files, because a name shared with
 * an input would cost that input its contents. UnisciDisk needs the first file read to its end
 * before the second, since the taxpayer codes it gathers decide which later records are kept. The
 * listing works apart from the join: TStampaTEL fills the framework's line collection row by row,
 * unloads it to a file and then frees it.
 */
#include "filing/LibUnisciTelematico.h"

#include "framework/LibCollection.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"

#include <QFileInfo>
#include <QSet>

namespace {

// The columns of a record that hold the taxpayer's code.
QString CodiceRecord(const TTelemBuffer& r) {
    // Offset 1 for 16 characters is columns 2-17. Trimming lets a shorter code, such as one of 11
    // digits padded with blanks, compare equal whatever its padding.
    return QString::fromLatin1(r.data() + 1, 16).trimmed();
}

// The same file, whether or not it exists yet: a name that differs only by
// "./" or a symbolic link still names the input.
QString Percorso(const QString& nome) {
    const QFileInfo i(nome);
    // Qt returns an empty canonical path for a file that does not exist, which is normal for a
    // result still to be written; the absolute path then stands in.
    const QString canonico = i.canonicalFilePath();
    return canonico.isEmpty() ? i.absoluteFilePath() : canonico;
}

// Both the check and the constructor take the record file's name from here, so the file compared
// with the inputs is the one the base receives.
QString NomeRecordFile(const QString& nomeFileTemp) {
    return nomeFileTemp.isEmpty() ? PrgConf.Dirs.Temp + QStringLiteral("FIL.TEL") : nomeFileTemp;
}

// A short read counts as failure, so a truncated record ends the copying loops instead of being
// written with leftovers of the previous one.
bool LeggiRecord(QFile& f, TTelemBuffer& r) {
    return f.read(r.data(), LUNGHEZZA_RECORD_TELEMATICO) == LUNGHEZZA_RECORD_TELEMATICO;
}

// Lets the check run inside the base initialiser: it hands back its own first argument, or throws
// before the base constructor is entered.
const QString& ControllaUnione(const QString& NomeRisultato, const QString& NomeFileTemp,
                               const QString& NomeFile1, const QString& NomeFile2) {
    if (!TUnisciTEL::VerificaFile(NomeRisultato, NomeFileTemp, NomeFile1, NomeFile2)) throw EAbort(QString());
    return NomeRisultato;
}

} // namespace

bool TUnisciTEL::VerificaFile(const QString& NomeRisultato, const QString& NomeFileTemp,
                              const QString& NomeFile1, const QString& NomeFile2) {
    for (const QString& f : {NomeFile1, NomeFile2})
        if (!QFileInfo(f).isFile()) {
            ViewMessaggio({QStringLiteral("Manca il file: ") + QFileInfo(f).fileName()}, QString(), tmErrore);
            return false;
        }
    // Both inputs are known to exist by now, so their paths normally come out canonical, with
    // links resolved.
    const QString p1 = Percorso(NomeFile1);
    const QString p2 = Percorso(NomeFile2);
    const std::pair<QString, QString> scritti[] = {
        {NomeRisultato, QStringLiteral("Il file finale coincide con un file d'origine: ")},
        {NomeRecordFile(NomeFileTemp), QStringLiteral("Il file di lavoro coincide con un file d'origine: ")}};
    // The result and the record file are each compared with both inputs; the first clash is
    // reported and ends the check.
    for (const auto& [nome, testo] : scritti) {
        const QString p = Percorso(nome);
        if (p == p1 || p == p2) {
            ViewMessaggio({testo + QFileInfo(nome).fileName(),
                           QStringLiteral("Scegliere un altro nome: l'unione non è stata eseguita.")},
                          QString(), tmErrore);
            return false;
        }
    }
    return true;
}

TUnisciTEL::TUnisciTEL(const QString& NomeRisultato, const QString& NomeFileTemp, const QString& NomeFile1,
                       const QString& NomeFile2)
    : TCreaTelematico(ControllaUnione(NomeRisultato, NomeFileTemp, NomeFile1, NomeFile2),
                      NomeRecordFile(NomeFileTemp), true, TELEMATICO) {
    TempNomeFile = NomeRisultato;
    ToFile1.setFileName(NomeFile1);
    ToFile2.setFileName(NomeFile2);
    // A failure here comes after the base part is built, so unwinding runs the base destructor but
    // not that of TUnisciTEL.
    if (!ToFile1.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Impossibile aprire il file: ") + NomeFile1);
    if (!ToFile2.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Impossibile aprire il file: ") + NomeFile2);
}

void TUnisciTEL::UnisciDisk(bool ConsideroStudi) {
    // The taxpayers of the first file, gathered while its records are copied:
    // one look-up per record of the second file instead of a scan of the first.
    QSet<QString> codici;
    TTelemBuffer r{};
    ToFile1.seek(0);
    // Whole records only: 5700 bytes give 3 records of 1900, and so do 5800, whose last 100 bytes
    // are not read.
    const qint64 n1 = ToFile1.size() / LUNGHEZZA_RECORD_TELEMATICO;
    for (qint64 i = 0; i < n1 && LeggiRecord(ToFile1, r); ++i) {
        codici.insert(CodiceRecord(r));
        // BufRec must hold the record before ScrivoRecordHd is called; the same pair of steps
        // serves the second file.
        BufRec = r;
        ScrivoRecordHd();
    }
    ToFile2.seek(0);
    const qint64 n2 = ToFile2.size() / LUNGHEZZA_RECORD_TELEMATICO;
    for (qint64 i = 0; i < n2 && LeggiRecord(ToFile2, r); ++i) {
        char tipo = r[0];
        // Relabelling the local copy of the type as A makes the next test drop the record. The
        // record itself is untouched, so when ConsideroStudi is true a Q record is written as Q.
        if (!ConsideroStudi && (tipo == 'Q' || tipo == 'R' || tipo == 'S' || tipo == 'T')) tipo = 'A';
        if (tipo == 'A' || tipo == 'Z' || tipo == 'B') continue;
        if (!codici.contains(CodiceRecord(r))) continue;
        BufRec = r;
        ScrivoRecordHd();
    }
    ToFile1.close();
    ToFile2.close();
}

void TUnisciTEL::ScrivoRecordZ() {
    // The base goes first, so that the columns written below replace whatever it put there.
    TCreaTelematico::ScrivoRecordZ();
    // Counters in the order of the engine: B C D ... P E Q R.
    const auto conta = [this](char tipo) {
        static const QString tipi = QStringLiteral("BCDFGHIKPEQRTUMVXLJ");
        // The position of the letter in tipi is the index of its counter: B is 0, C is 1, P is 8,
        // Q is 10. A letter missing from tipi would give -1 and an index far outside the array, so
        // pass only listed ones.
        return TotRecordRis[static_cast<size_t>(tipi.indexOf(QChar::fromLatin1(tipo)))];
    };
    // The fields follow one another without gaps: 2-15 here, then nine columns each from 16, 25,
    // 34, 43 and 52, ending at 60.
    ScrivoBufferN(2, 14, QString());
    ScrivoBufferN(16, 9, QString::number(conta('B')));
    // A file holds detail records of one kind, C or D by its model: columns
    // 25-33 count whichever it holds, as the writer of that model does.
    ScrivoBufferN(25, 9, QString::number(conta('C') + conta('D')));
    ScrivoBufferN(34, 9, QString::number(conta('P')));
    ScrivoBufferN(43, 9, QString::number(conta('Q')));
    ScrivoBufferN(52, 9, QString::number(conta('R')));
}

bool UnisciTelematici(const QString& NomeRisultato, const QString& NomeFileTemp, const QString& NomeFile1,
                      const QString& NomeFile2) {
    try {
        TUnisciTEL unione(NomeRisultato, NomeFileTemp, NomeFile1, NomeFile2);
        unione.UnisciDisk(false);
        return unione.Dealloca(false);
    } catch (...) {
        // By the time the handler runs, unione has been destroyed by unwinding. The refusal raised
        // by ControllaUnione also lands here, after its message was shown.
        SegnalaEccezioneRighe(QStringLiteral("UnisciTelematici"),
                              {QStringLiteral("File finale: ") + NomeRisultato,
                               QStringLiteral("File d'origine: ") + NomeFile1,
                               QStringLiteral("File d'origine: ") + NomeFile2});
        return false;
    }
}

// ---------------------------------------------------------------------------
// Listing

namespace {

// The collection is wider than the text put in it. The longest record lines take 106 characters, 6
// of margin and 100 of data, and so fit in the 110 kept by Aggiungi.
constexpr int LARGHEZZA_LISTATO = 120;
constexpr int RIGA_LISTATO = 110;
// Record types printed as plain columns under a ruler; the others are cut into a head, 18 equal
// blocks and a tail.
const QString TIPI_POSIZIONALI = QStringLiteral("ABZSUTXV");

class TListato {
public:
    void Aggiungi(QString riga) {
        // The record end would break the listing's line.
        const qsizetype cr = riga.indexOf(u'\r');
        if (cr >= 0) {
            // Blanks replace the characters one for one, so the columns after them keep their
            // place under the ruler.
            riga[cr] = u' ';
            if (cr + 1 < riga.size() && riga.at(cr + 1) == u'\n') riga[cr + 1] = u' ';
        }
        ++m_righe;
        ScriviInCollection(m_righe, 1, RIGA_LISTATO, riga.left(RIGA_LISTATO));
    }
    int Righe() const { return m_righe; }

private:
    int m_righe = 0;
};

} // namespace

QString TStampaTEL::NomeListato() {
    return PrgConf.Dirs.Temp + QStringLiteral("tel2pdf");
}

TStampaTEL::TStampaTEL(const QString& NomeRisultato) {
    QFile f(NomeRisultato);
    if (!QFileInfo(NomeRisultato).isFile()) {
        ViewMessaggio({QStringLiteral("File da elaborare non trovato")}, QString(), tmInformazione);
        return;
    }
    // Tells the last line whether there is a collection to free, since a failed open reaches it
    // before one is set up.
    bool collezione = false;
    try {
        if (!f.open(QIODevice::ReadOnly)) throw EInOutError(QStringLiteral("Impossibile aprire il file"));
        // An empty file passes this test and yields a listing with just the two heading lines.
        if (f.size() % LUNGHEZZA_RECORD_TELEMATICO != 0) {
            ViewMessaggio({QStringLiteral("Lunghezza Record non Conforme nel file!!")}, QString(),
                          tmInformazione);
            return;
        }
        const qint64 n = f.size() / LUNGHEZZA_RECORD_TELEMATICO;
        InizializzaCollection(LARGHEZZA_LISTATO);
        collezione = true;
        TListato l;
        l.Aggiungi(QStringLiteral("Stampa del file: ") + NomeRisultato);
        l.Aggiungi(QStringLiteral("Numero record rilevati: ") + QString::number(n));
        // The six leading characters match the five-digit column number and the bar of the data
        // lines, so the ruler stands exactly over the data.
        const QString righello = QStringLiteral("*****|----+----1----+----2----+----3----+----4----+----5") +
                                 QStringLiteral("----+----6----+----7----+----8----+----9----+----0");
        TTelemBuffer r{};
        for (qint64 i = 0; i < n && LeggiRecord(f, r); ++i) {
            const QString rec = QString::fromLatin1(r.data(), LUNGHEZZA_RECORD_TELEMATICO);
            l.Aggiungi(QStringLiteral("Record di tipo = ") + rec.at(0));
            if (TIPI_POSIZIONALI.contains(rec.at(0))) {
                l.Aggiungi(righello);
                // Nineteen lines, starting at columns 1, 101 and so on up to 1801.
                for (int da = 1; da <= LUNGHEZZA_RECORD_TELEMATICO; da += 100)
                    l.Aggiungi(QString::number(da).rightJustified(5) + u'|' + rec.mid(da - 1, 100));
            } else {
                // The cuts cover the whole record: 89 + 18 x 96 = 1817, and the last 83 make 1900.
                l.Aggiungi(QStringLiteral("     |") + rec.left(89));
                for (int k = 0; k < 18; ++k)
                    l.Aggiungi(QStringLiteral("     |") + rec.mid(89 + 96 * k, 96));
                l.Aggiungi(QStringLiteral("     |") + rec.mid(1817, 83));
            }
        }
        if (l.Righe() > 0) {
            // The old listing goes only now, so after a refusal an earlier one may still be on
            // disk: rely on Scritto(), not on the file being there.
            QFile::remove(NomeListato());
            m_scritto = ScaricaCollection(l.Righe(), NomeListato());
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("stampatelematico"), QStringLiteral("Nome file: ") + NomeRisultato);
    }
    // Outside the try block, so the collection is freed after a failure as well.
    if (collezione) LiberaCollection();
}
