/*
 * Copies rows into the program's tables from older ones. Two of the functions read an old database
 * table: one pairs columns by position through a map file, the other by name. Both build a list of
 * target columns and a parallel list of sources, where equal indexes belong together, turn them
 * into one parameterised insert and run it for each row inside a single transaction, while a small
 * window shows progress. The third function loads a DBF file into a table that is still empty and
 * leaves the writing to AggiornaTabella.
 */
#include "database/LibTrasco.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBCampiInterni.h"
#include "database/LibDBF.h"
#include "database/LibDBRecord.h"
#include "database/LibDBSistema.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBTransazioni.h"
#include "framework/Cp1252.h"
#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibSplashForm.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <QRegularExpression>
#include <QSqlQuery>

#include <memory>

namespace {

// UniDB can be null, so the pointer is tested before the connection is asked for its state.
bool Connesso() {
    return UniDB && UniDB->Connesso();
}

// Fetches at most one row instead of counting, so the check stays cheap on a large table.
bool HaRighe(const QString& tabella) {
    TRigaLetta riga;
    return LeggiPrimaRiga(UniDB->Dialetto().LimitaRighe(QStringLiteral("select 1 from ") + tabella, 1), {},
                          riga);
}

// The small window of a transfer: the new and the old table's names and a
// bar that moves every 50 rows.
class TSplashTrasco {
public:
    TSplashTrasco(const QString& tabellaNew, const QString& tabellaOld)
        : m_form(CreateProgressForm(PrgConf.AppInfo.Titolo)) {
        SetTitoloProgressForm(m_form, tabellaNew.toLower());
        SetDescrProgressForm(m_form, tabellaOld.toLower(), 0);
    }
    // Freed here so that the window also closes on an early return or an exception in the middle
    // of a transfer.
    ~TSplashTrasco() { FreeProgressForm(m_form); }
    // A copy would free the same form a second time.
    TSplashTrasco(const TSplashTrasco&) = delete;
    TSplashTrasco& operator=(const TSplashTrasco&) = delete;
    void Avanza(int riga, int totale, const QString& tabellaOld) {
        // The zero test guards the division. The product is taken in 64 bits because riga * 100
        // overflows an int beyond about 21 million rows. Row 150 of 400 shows 37; a table of fewer
        // than 50 rows leaves the bar at 0.
        if (riga % 50 == 0 && totale > 0)
            SetDescrProgressForm(m_form, tabellaOld.toLower(), int(qint64(riga) * 100 / totale));
    }

private:
    TProgressForm* m_form;
};

// Columns a and b of table t give "insert into t (a,b) values (?,?)". The values bound later must
// follow the order of colonne, one for each placeholder.
QString Inserimento(const QString& tabella, const QStringList& colonne) {
    QStringList segnaposto;
    for (qsizetype i = 0; i < colonne.size(); ++i)
        segnaposto << QStringLiteral("?");
    return QStringLiteral("insert into ") + tabella + QStringLiteral(" (") + colonne.join(u',') +
           QStringLiteral(") values (") + segnaposto.join(u',') + QStringLiteral(")");
}

// The value of an old field for a new column: dates as dates, every other
// value as its text, converted by the new column's kind.
QVariant ValoreTrasferito(const TField* f, TTipoCampo tipoNuovo) {
    const QVariant v = f->Value();
    if (tipoNuovo == tcDate) return ValorePerColonna(tcDate, v);
    // A QDate bound for a column that is not a date takes the field's own text, since QVariant
    // would give the ISO form. Other null values become an empty text before the conversion.
    const QString testo = v.metaType().id() == QMetaType::QDate ? f->AsString() : v.toString();
    return ValorePerColonna(tipoNuovo, testo);
}

} // namespace

// Turns lines of the form old>new into pairs of field positions, in file order and with duplicates
// kept. "3>5" gives (3,5), "3>" gives (3,3) and "4>0" gives (4,0), which TrascoFiles skips. Throws
// EErroreDB at the first line it cannot read, so a caller gets the whole map or none of it.
std::vector<std::pair<int, int>> LeggiMappaTrasferimento(const QStringList& righe) {
    std::vector<std::pair<int, int>> mappa;
    for (qsizetype i = 0; i < righe.size(); ++i) {
        const QString riga = righe[i].trimmed();
        // Blank lines are skipped but still counted, so the number in an error message matches the
        // line in the file.
        if (riga.isEmpty()) continue;
        const qsizetype freccia = riga.indexOf(u'>');
        if (freccia < 0)
            throw EErroreDB(
                QStringLiteral("Riga %1 del file di trasferimento senza \">\": %2").arg(i + 1).arg(riga));
        bool okVecchio = false;
        // Starts true because an empty right side is valid and runs no conversion that would set
        // it.
        bool okNuovo = true;
        const int vecchio = riga.left(freccia).trimmed().toInt(&okVecchio);
        const QString dopo = riga.mid(freccia + 1).trimmed();
        const int nuovo = dopo.isEmpty() ? vecchio : dopo.toInt(&okNuovo);
        // Zero passes, as it marks a field to leave out. A line such as ">5" is refused, because
        // an empty left side does not convert to a number.
        if (!okVecchio || !okNuovo || vecchio < 0 || nuovo < 0)
            throw EErroreDB(
                QStringLiteral("Riga %1 del file di trasferimento non valida: %2").arg(i + 1).arg(riga));
        mappa.emplace_back(vecchio, nuovo);
    }
    return mappa;
}

// Answers true only after the commit. The checks on the map, the columns and the old table all
// come before the transaction opens, so a refusal there leaves the new table untouched.
bool TrascoFiles(const QString& tabellaOld, const QString& tabellaNew, const QString& nomeFileTrasferimento,
                 bool mantieniRighe, bool aggiornaStato) {
    if (!Connesso() || tabellaOld.trimmed().isEmpty() || !UniDB->EsisteTabella(tabellaOld, false))
        return false;
    // Declared outside the try so that the report in the catch can name the pair being resolved
    // when the failure came.
    int campoNew = 0;
    int campoOld = 0;
    TUniTable* old = nullptr;
    try {
        if (!mantieniRighe && HaRighe(tabellaNew)) return false;
        if (nomeFileTrasferimento.trimmed().isEmpty())
            throw EErroreDB(QStringLiteral("File trasferimento non assegnato"));
        QByteArray testo;
        if (!FileTabellaToBytes(nomeFileTrasferimento, testo)) {
            ViewMessaggio({QStringLiteral("File trasferimento non trovato: ") + nomeFileTrasferimento},
                          QString(), tmErrore);
            return false;
        }
        // The pattern tries "\r\n" first; otherwise each Windows line end would split twice and
        // the line numbers in the errors would be wrong.
        const auto mappa = LeggiMappaTrasferimento(
            Cp1252::AnsiToString(testo).split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))));
        TSplashTrasco finestra(tabellaNew, tabellaOld);
        old = ApriTabella(tabellaOld, QString(), true, false, true, true);
        if (!old || old->RecordCount() == 0) {
            UnlockTabella(old);
            return false;
        }
        const std::shared_ptr<const TInfoTabella> info = UniDB->InfoTabella(tabellaNew);
        if (!info) throw EErroreDB(QStringLiteral("Tabella non trovata: ") + tabellaNew);
        // The columns written, in the order of the map, then the state ones.
        QStringList colonne;
        // Runs parallel to colonne. A null field marks a state column added later, whose value is
        // set by index in the row loop.
        std::vector<std::pair<const TField*, TTipoCampo>> sorgenti;
        for (const auto& [o, n] : mappa) {
            if (o == 0 || n == 0) continue;
            campoOld = o;
            campoNew = n;
            // Positions in the map start at 1, so a position equal to the count is still valid.
            // This must precede the two accesses with o - 1 and n - 1.
            if (o > old->FieldCount() || n > int(info->Colonne.size()))
                throw EErroreDB(QStringLiteral("Numero di campo oltre la fine della tabella"));
            const TCampoDef& c = info->Colonne[size_t(n - 1)];
            const qsizetype gia = colonne.indexOf(c.Nome);
            // An insert cannot name a column twice, so the last pair wins and keeps the first
            // one's place: after "2>5" and "7>5", column 5 receives field 7.
            if (gia >= 0) {
                sorgenti[size_t(gia)] = {old->Fields(o - 1), c.Tipo};
                continue;
            }
            colonne << c.Nome;
            sorgenti.emplace_back(old->Fields(o - 1), c.Tipo);
        }
        // The map is resolved; zeros keep a later failure from being blamed on its last pair.
        campoOld = campoNew = 0;
        const TField* statoOld = aggiornaStato ? old->FindField(QStringLiteral("newstatus")) : nullptr;
        const TField* dataOld = aggiornaStato ? old->FindField(QStringLiteral("ultmoddate")) : nullptr;
        const TField* utenteOld = aggiornaStato ? old->FindField(QStringLiteral("username")) : nullptr;
        // Gives the index of a state column in colonne, appending it when the map did not name it,
        // or -1 when the new table lacks it. Case is ignored, so a mapped "NewStatus" is reused
        // instead of being inserted twice.
        auto colonnaStato = [&](const QString& nome) -> qsizetype {
            if (!info->Contiene(nome)) return -1;
            qsizetype i = colonne.indexOf(nome, 0);
            for (qsizetype k = 0; k < colonne.size(); ++k)
                if (colonne[k].compare(nome, Qt::CaseInsensitive) == 0) i = k;
            if (i < 0) {
                colonne << nome;
                sorgenti.emplace_back(nullptr, info->Tipo(nome));
                i = colonne.size() - 1;
            }
            return i;
        };
        // These calls can extend colonne, so they must run before the insert text is built. An
        // index stays -1 when aggiornaStato is off or the old table lacks the field.
        const qsizetype iStato = statoOld ? colonnaStato(QStringLiteral("newstatus")) : -1;
        const qsizetype iData = dataOld ? colonnaStato(QStringLiteral("ultmoddate")) : -1;
        const qsizetype iUtente = utenteOld ? colonnaStato(QStringLiteral("username")) : -1;
        if (colonne.isEmpty()) throw EErroreDB(QStringLiteral("Nessun campo da trasferire"));
        const QString sql = Inserimento(tabellaNew, colonne);

        // The delete and all the inserts share this transaction, which is committed only after the
        // last row.
        TTransazione transazione;
        if (!transazione.Aperta()) throw EErroreDB(QStringLiteral("Transazione non disponibile"));
        // HaRighe found the table empty earlier, so this can only remove rows that arrived since
        // then.
        if (!mantieniRighe)
            UniDB->EseguiConRitentativi(QStringLiteral("TUniSQL"), QStringLiteral("Execute"), [&] {
                UniDB->EseguiDiretto(QStringLiteral("delete from ") + tabellaNew);
            });
        const int totale = old->RecordCount();
        QVariantList valori;
        old->First();
        for (int i = 1; i <= totale; ++i, old->Next()) {
            finestra.Avanza(i, totale, tabellaOld);
            valori.clear();
            // The empty QVariant holds the place of a state column, so that an index in valori
            // remains the index of its column.
            for (const auto& [f, tipo] : sorgenti)
                valori << (f ? ValoreTrasferito(f, tipo) : QVariant());
            if (iStato >= 0) {
                const QString stato = statoOld->AsString();
                // Marks the row with an R unless the state already holds a capital one: "A"
                // becomes "RA", an empty state becomes "R" and "RM" stays. This replaces any value
                // the map supplied.
                valori[iStato] = stato.contains(u'R') ? stato : QStringLiteral("R") + stato;
            }
            if (iData >= 0)
                valori[iData] = ValoreTrasferito(dataOld, info->Tipo(QStringLiteral("ultmoddate")));
            if (iUtente >= 0)
                valori[iUtente] = utenteOld->AsString() + QStringLiteral(" ZPH-") + PrgConf.AppInfo.Sigla;
            // The values are built outside the lambda, so a retry sends the same row again. A row
            // that still fails throws and ends the whole transfer, unlike in
            // Trascofileaggiungendouncampo.
            UniDB->EseguiConRitentativi(QStringLiteral("TUniTable"), QStringLiteral("Apply"),
                                        [&] { UniDB->EseguiPreparata(sql, valori); });
        }
        UnlockTabella(old);
        return transazione.Consolida();
    } catch (...) {
        UnlockTabella(old);
        SegnalaEccezioneRighe(QStringLiteral("TrascoFiles"),
                              {QStringLiteral("NewFld: %1").arg(campoNew),
                               QStringLiteral("OldFld: %1").arg(campoOld), QString(),
                               QStringLiteral("File Transfer: ") + nomeFileTrasferimento});
        return false;
    }
}

// Fills an empty table from an older one by matching column names. Fields known only to the old
// table are dropped; columns known only to the new one are left out of the insert, so the database
// gives them their default or NULL. Nothing is returned: failures are reported, and a target that
// already has rows is left alone without a message.
void Trascofileaggiungendouncampo(const QString& tabellaOld, const QString& tabellaNew) {
    if (!Connesso() || !UniDB->EsisteTabella(tabellaOld, false)) return;
    // Kept outside the try so that the final report can name the last row read.
    QString key1;
    QString key2;
    TUniTable* old = nullptr;
    try {
        if (HaRighe(tabellaNew)) return;
        TSplashTrasco finestra(tabellaNew, tabellaOld);
        old = ApriTabella(tabellaOld, QString(), true, false, true, true);
        if (!old || old->RecordCount() == 0) {
            UnlockTabella(old);
            return;
        }
        const std::shared_ptr<const TInfoTabella> info = UniDB->InfoTabella(tabellaNew);
        if (!info) throw EErroreDB(QStringLiteral("Tabella non trovata: ") + tabellaNew);
        QStringList colonne;
        std::vector<std::pair<const TField*, TTipoCampo>> sorgenti;
        for (const TCampoDef& c : info->Colonne)
            if (const TField* f = old->FindField(c.Nome)) {
                colonne << c.Nome;
                sorgenti.emplace_back(f, c.Tipo);
            }
        if (colonne.isEmpty()) throw EErroreDB(QStringLiteral("Nessun campo in comune"));
        const QString sql = Inserimento(tabellaNew, colonne);
        // Serves the error reports alone; a table without this field is still transferred.
        const TField* campoKey2 = old->FindField(QStringLiteral("key2"));
        TTransazione transazione;
        if (!transazione.Aperta()) throw EErroreDB(QStringLiteral("Transazione non disponibile"));
        const int totale = old->RecordCount();
        QVariantList valori;
        old->First();
        for (int i = 1; i <= totale; ++i, old->Next()) {
            finestra.Avanza(i, totale, tabellaOld);
            key1 = old->Fields(0)->AsString();
            key2 = campoKey2 ? campoKey2->AsString() : QString();
            // The inner try confines a failure to its row: it is reported with its keys, the loop
            // moves on, and the commit stores the rows that were accepted.
            try {
                valori.clear();
                for (const auto& [f, tipo] : sorgenti)
                    valori << ValorePerColonna(tipo, f->Value());
                // A refused row is undone alone and the others go on.
                UniDB->EseguiConRitentativi(QStringLiteral("TUniTable"), QStringLiteral("Apply"),
                                            [&] { UniDB->EseguiPreparata(sql, valori, {}, true); });
            } catch (...) {
                SegnalaEccezioneRighe(QStringLiteral("Trascofileaggiungendouncampo"),
                                      {QStringLiteral("Questo record non verrà importato"),
                                       QStringLiteral("Nome tabella old: ") + tabellaOld,
                                       QStringLiteral("Nome tabella new: ") + tabellaNew,
                                       QStringLiteral("Nome campo key1: ") + key1,
                                       QStringLiteral("Nome campo elemento: ") + key2});
            }
        }
        UnlockTabella(old);
        // A failed commit is thrown so that it reaches the same report as the other errors.
        if (!transazione.Consolida()) throw EErroreDB(QStringLiteral("Trasferimento non consolidato"));
    } catch (...) {
        UnlockTabella(old);
        SegnalaEccezioneRighe(QStringLiteral("Trascofileaggiungendouncampo"),
                              {QStringLiteral("Nome tabella old: ") + tabellaOld,
                               QStringLiteral("Nome tabella new: ") + tabellaNew,
                               QStringLiteral("Nome campo key1: ") + key1,
                               QStringLiteral("Nome campo key2: ") + key2});
    }
}

// False covers both a failed load and having nothing to do: no connection, no table, no old file,
// or a table that already has rows. True means the load succeeded or the old file held no rows.
bool AggiornaAnagraficaUnica() {
    if (!Connesso()) return false;
    const QString tabella = GetNomeTabellaRes(0, 0);
    if (tabella.isEmpty() || PrgConf.OldDirs.Dati.isEmpty() || !UniDB->EsisteTabella(tabella, false))
        return false;
    // Without the old registry's file there is nothing to carry over: the
    // rows of the table are not even counted.
    const QString file = QDir(PrgConf.OldDirs.Dati).filePath(QStringLiteral("au-2008.dbf"));
    if (!QFileInfo::exists(file) || GetNumeroRecord(tabella) > 0) return false;
    SetProgressSplashForm(QStringLiteral("Verifica aggiornamento tabella anagrafica unica in corso... "), 0,
                          100);
    TUniTable* righe = ApriTabellaDBF(file);
    if (!righe) return false;
    bool ok = true;
    if (righe->RecordCount() > 0) {
        // The file's last change as fourteen digits, from year to seconds, passed to
        // AggiornaTabella with the rows.
        const QString data = QFileInfo(file).lastModified().toString(QStringLiteral("yyyyMMddhhmmss"));
        ok = AggiornaTabella(
            tabella, righe, data, [](const QString& testo, int32_t posizione, int32_t massimo) {
                // Without a known maximum the text shows just the number reached, otherwise a form
                // such as "20 di 80".
                SetDescrSplashForm(testo + (massimo > 0
                                                ? QStringLiteral(" %1 di %2").arg(posizione).arg(massimo)
                                                : QStringLiteral(" %1 elementi ").arg(posizione)));
                return int32_t(0);
            });
        SetProgressSplashForm(QStringLiteral("Aggiornameto anagrafica unica completata"), 100, 100);
    }
    // Reached with rows or without, so the in-memory table is given back in both cases.
    ChiudiTabellaVirtuale(righe);
    return ok;
}
