/*
 * Builds temporary tables of the session and fills them, and copies rows between tables and
 * datasets. Tables are made by CreaTabella under a "#" name. Rows then arrive by an insert from a
 * select when both sides are tables, through LoadFromDataSet when the source is a dataset, or
 * field by field in CopiaDataSet. The "virtual" tables are such temporary tables under generated
 * names: they are handed out open and dropped by ChiudiTabellaVirtuale. Everything runs on the one
 * session UniDB, so public routines test the connection first. Failures come back as false,
 * nullptr or -1, except in InserisciRighe, which throws.
 */
#include "database/LibDBTemporanee.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBCampiInterni.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibResUtils.h"

#include <QSqlQuery>

namespace {

// Tests the pointer before the connection, so code past this guard can dereference UniDB.
bool Connesso() {
    return UniDB && UniDB->Connesso();
}

// True also when there was nothing to drop, so callers can chain the creation after it with &&.
bool EliminaSeEsiste(const QString& nomeTabella) {
    if (!UniDB->EsisteTabella(nomeTabella, false)) return true;
    return UniDB->EseguiSQL(QStringLiteral("drop table ") + nomeTabella, QStringLiteral("EliminaTabella"),
                            true);
}

// Tells the user about the refusal itself, with the name refused; callers only return their own
// failure value.
bool NomeTemporaneoValido(const QString& nome, const QString& messaggio) {
    if (TUniDB::IsTabellaTemporanea(nome)) return true;
    ViewMessaggio({messaggio, nome}, QString(), tmErrore);
    return false;
}

// Only ever goes up: the name of a dropped table is not handed out again during the run.
int ContatoreVirtuali = 0;

// A fresh temporary name for an in-memory table.
QString NuovoNomeVirtuale() {
    // The increment comes first, so the first name is "#iva_virtuale_1". The leading "#" is what
    // makes CreaTabella produce a temporary table.
    return QStringLiteral("#iva_virtuale_%1").arg(++ContatoreVirtuali);
}

TUniTable* ApriVirtuale(const QString& nome) {
    return UniDB->ApriTabella(nome, QString(), true, false, false, false);
}

// Rows per statement of a bulk load: as many as the engine's best count of
// values a statement allows, at most 500.
int RighePerIstruzione(int colonne) {
    // With a limit of 2000 values, 7 columns give 285 rows, while 3 columns give 666, cut to 500.
    // The inner max avoids a division by zero, and the lower bound of 1 still lets through a row
    // with more columns than the limit.
    return std::clamp(UniDB->Dialetto().ValoriPerIstruzione() / std::max(colonne, 1), 1, 500);
}

// Loads of at least this many rows into an empty table build its indexes
// after the rows.
constexpr int RIGHE_INDICI_DOPO = 1000;

// Two columns and three rows give "insert into t (a,b) values (?,?),(?,?),(?,?)". Values must
// therefore be bound row after row, each row in the order of colonne.
QString IstruzioneInserimento(const QString& tabella, const QStringList& colonne, int righe) {
    QStringList segnaposto;
    for (qsizetype i = 0; i < colonne.size(); ++i)
        segnaposto << QStringLiteral("?");
    const QString riga = QStringLiteral("(") + segnaposto.join(u',') + QStringLiteral(")");
    QStringList valori;
    for (int i = 0; i < righe; ++i)
        valori << riga;
    return TDialettoDB::PreparaTesto(QStringLiteral("insert into ") + tabella + QStringLiteral(" (") +
                                     colonne.join(u',') + QStringLiteral(") values ") + valori.join(u','));
}

// A savepoint statement on the connection itself: the session's own
// statements run under a savepoint of theirs, whose release would take this
// one with it.
void Savepoint(const QString& sql) {
    QSqlQuery q(UniDB->Connessione());
    if (!q.exec(sql)) ErroreQuery(q);
}

// Runs one prepared multi-row insert; on an engine whose failed statement
// spoils the transaction it runs under a savepoint, so that a lock wait can
// be retried.
void EseguiLotto(QSqlQuery& q, const QVariantList& valori) {
    // Read once outside the lambda, so that every attempt takes the same course.
    const bool savepoint = UniDB->Dialetto().SavepointPerIstruzione();
    // The lambda may run more than once for the same group, so each attempt sets its savepoint and
    // binds all its values again. valori must hold exactly one value per placeholder of the
    // prepared statement.
    UniDB->EseguiConRitentativi(QStringLiteral("TUniLoader"), QStringLiteral("Execute"), [&] {
        // Checked at every attempt, not once per load: a group written after its transaction was
        // lost would be stored without the groups before it.
        UniDB->RifiutaSeTransazionePersa();
        if (savepoint) Savepoint(QStringLiteral("savepoint iva_carico"));
        for (qsizetype i = 0; i < valori.size(); ++i)
            q.bindValue(int(i), valori[i]);
        if (!q.exec()) {
            if (savepoint) {
                try {
                    // Takes the transaction back to the point before the failed insert, so the
                    // next attempt starts from a usable state with the earlier groups still in it.
                    Savepoint(QStringLiteral("rollback to savepoint iva_carico"));
                } catch (const EErroreDB&) {
                    // When even the return to the savepoint fails, the transaction is marked as
                    // compromised. The exception stops here, so the error reported below is the
                    // insert's and not this one.
                    UniDB->TransazioneCompromessa = true;
                }
            }
            // The savepoint statements use a query of their own, so q still carries the error of
            // the insert.
            ErroreQuery(q);
        }
        // Released after each group, so that a long load does not pile up savepoints.
        if (savepoint) Savepoint(QStringLiteral("release savepoint iva_carico"));
    });
}

// Writes the source value into the destination field as the field's kind
// takes it; a value the kind cannot hold (a text that is no date or number)
// throws instead of being stored as it is.
void AssegnaValore(TField* d, const TField* s) {
    const QVariant v = s->Value();
    const QMetaType::Type tipo = d->DataType();
    // Empty values are settled before any conversion: a text field receives an empty string, any
    // other kind a null. An empty text meant for a number is thus stored as null and does not
    // throw.
    if (IsValoreVuoto(v)) {
        d->SetValue(tipo == QMetaType::QString ? QVariant(QString()) : QVariant());
    } else if (tipo == QMetaType::QDate || tipo == QMetaType::QDateTime) {
        // Only a pure date is handed over as it is. Other values, date-times included, go through
        // their text, so the destination field does the parsing and can refuse it.
        if (v.metaType().id() == QMetaType::QDate)
            d->SetValue(v);
        else
            d->SetAsString(s->AsString());
    } else if (tipo == QMetaType::Double) {
        bool ok = false;
        // Texts are trimmed and read with the point as decimal separator: " 12.5 " gives 12.5,
        // while "12,5" leaves ok false and throws below.
        const double n =
            v.metaType().id() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' non è un valore numerico valido").arg(v.toString()));
        d->SetValue(n);
    } else {
        d->SetValue(v);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Temporary tables

bool CreaTabellaTemp(const QString& nomeTabellaTemp, const TListaCampiDef& listaCampi) {
    if (!Connesso()) return false;
    // The name is checked before anything is dropped; otherwise a name without the temporary form
    // could drop a permanent table.
    if (!NomeTemporaneoValido(nomeTabellaTemp, QStringLiteral("Nome tabella temporanea non valido")))
        return false;
    try {
        // An earlier table of that name is replaced, not extended. CreaTabella refuses an existing
        // table, so the drop must come first, and a failed drop stops the creation.
        return EliminaSeEsiste(nomeTabellaTemp) && CreaTabella(nomeTabellaTemp, listaCampi);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CreaTabellaTemp"),
                              {QStringLiteral("Nome tabella temporanea: ") + nomeTabellaTemp});
        return false;
    }
}

// mode counts only when rows are copied: batCopy replaces an existing table, batAppend adds to it.
// With soloStruttura the table is always made anew and left empty.
bool CreaTabellaTemp(TDataSet* dataSet, const QString& nomeTabellaTemp, TBatchMode mode, bool soloStruttura) {
    if (!Connesso() || !dataSet) return false;
    if (!NomeTemporaneoValido(nomeTabellaTemp,
                              QStringLiteral("Nome tabella temporanea non valido (Es.: # + Nome tabella)")))
        return false;
    if (soloStruttura) {
        const TListaCampiDef lista = GetListaCampiTabella(dataSet);
        // A dataset that yields no columns fails here, before an existing table of that name is
        // dropped.
        return !lista.empty() && CreaTabellaTemp(nomeTabellaTemp, lista);
    }
    return CopiaTabella(dataSet, nomeTabellaTemp, mode);
}

bool CreaTabellaTemp(const QString& nomeTabellaSource, const QString& nomeTabellaTemp, bool soloStruttura) {
    if (!Connesso()) return false;
    if (!NomeTemporaneoValido(nomeTabellaTemp,
                              QStringLiteral("Nome tabella temporanea non valido (Es.: # + Nome tabella)")))
        return false;
    // The source's columns are read before the drop inside CreaTabellaTemp, so a source that
    // cannot be read leaves an earlier temporary table alone.
    const TListaCampiDef lista = GetListaCampiTabella(nomeTabellaSource);
    if (lista.empty() || !CreaTabellaTemp(nomeTabellaTemp, lista)) return false;
    // The table exists by now, so CopiaTabella only inserts. If that fails the answer is false,
    // but the newly made table stays.
    return soloStruttura || CopiaTabella(nomeTabellaSource, nomeTabellaTemp);
}

// Returns the number of rows in the new table, or -1 on failure. It tries three ways in turn:
// table, count and the caller's reads in one message; then a create from the select; then the rows
// read here and loaded back. Only the first fills lette, in the order of letture, so a caller that
// finds it empty must make its reads itself.
int CreaTabellaTempDaSelezione(const QString& nomeTabellaTemp, const QString& sorgente,
                               const QStringList& colonne, const QString& condizione,
                               const QVariantList& valori, const QList<QPair<QString, QVariantList>>& letture,
                               std::vector<QList<QVariantList>>* lette) {
    // Cleared ahead of every exit, so that answers from an earlier call cannot be taken for this
    // one's.
    if (lette) lette->clear();
    if (!Connesso() || colonne.isEmpty()) return -1;
    if (!NomeTemporaneoValido(nomeTabellaTemp,
                              QStringLiteral("Nome tabella temporanea non valido (Es.: # + Nome tabella)")))
        return -1;
    const QString select = QStringLiteral("select ") + colonne.join(QStringLiteral(", ")) +
                           QStringLiteral(" from ") + sorgente + u' ' + condizione;
    // Only where the engine gives a table made from a select the very kinds
    // of the source's columns, and a temporary table is the session's alone
    // (followed outside a transaction): there the table is what CreaTabellaTemp
    // would make from the rows read, without their journey.
    TListaCampiDef lista;
    if (UniDB->DefinizioniInUnMessaggio() && UniDB->Dialetto().TemporaneeSoloDellaSessione() &&
        !UniDB->InTransazione()) {
        try {
            const std::shared_ptr<const TInfoTabella> info = UniDB->InfoTabella(sorgente);
            for (const QString& c : colonne) {
                // Columns are matched trimmed and in lower case, so " Nome " finds "nome". An
                // expression such as "count(*)" has no position; it empties the whole list and
                // sends the call to the last way, since one column of unknown kind is enough to
                // rule out the direct creation.
                const int i = info ? info->Posizioni.value(c.trimmed().toLower(), -1) : -1;
                if (i < 0 || !TDialettoDB::IsNomeColonnaValido(c.trimmed())) {
                    lista.clear();
                    break;
                }
                lista.push_back(info->Colonne[size_t(i)]);
            }
        } catch (const EErroreDB&) {
            // Read with the rows below, its error told there.
            lista.clear();
        }
    }
    if (!lista.empty()) {
        int segnaposti = 0;
        // The placeholders are counted while they are numbered. The direct way goes on only if
        // their count equals the values given: a condition with two "?" needs exactly two values.
        // Otherwise the select runs as an ordinary query below.
        const QString numerato =
            TDialettoDB::SegnapostiNumerati(UniDB->Dialetto().CreaTabellaTemporanea() + u' ' +
                                                nomeTabellaTemp + QStringLiteral(" as ") + select,
                                            segnaposti);
        if (!numerato.isEmpty() && segnaposti == valori.size()) {
            // The values written by the driver's own rule: a statement that
            // makes a table takes none bound.
            const QString crea =
                TDialettoDB::ConValoriLetterali(numerato, valori, *UniDB->Connessione().driver());
            if (!letture.isEmpty() && lette) {
                // The table dropped and made again, its rows counted and the
                // caller's reads, in one message; the table is made with the
                // reads or not at all, and then made the way below.
                QStringList definizioni;
                // The drop travels with the creation, since a create under a name still in use
                // would fail.
                if (UniDB->EsisteTabella(nomeTabellaTemp, false))
                    definizioni << QStringLiteral("drop table ") + nomeTabellaTemp;
                definizioni << crea;
                QList<QPair<QString, QVariantList>> insieme = letture;
                // Appended last so that its answer comes back last: two reads of the caller give
                // three answers, and the last is taken off before the others go to lette.
                insieme.append({QStringLiteral("select count(*) from ") + nomeTabellaTemp, {}});
                bool definite = false;
                try {
                    std::vector<QList<QVariantList>> risposte =
                        UniDB->SelezionaInsieme(insieme, definizioni, &definite);
                    // Made only with every read answered.
                    if (definite) {
                        // The table was made by a statement of this routine and not by
                        // CreaTabella, so the session is told its columns here.
                        UniDB->NotaColonneTemporanea(nomeTabellaTemp, lista);
                        // Has to be a copy: the pop_back on the next line destroys the element it
                        // comes from.
                        const QList<QVariantList> conta = risposte.back();
                        risposte.pop_back();
                        *lette = std::move(risposte);
                        return conta.isEmpty() ? 0 : conta.front().value(0).toInt();
                    }
                } catch (const EErroreDB&) {
                    // The reads tell their own failure when the caller makes them.
                }
            }
            // Reached when no reads were asked for or when the single message did not succeed.
            // Existence is tested afresh here, whatever that message did.
            if (!EliminaSeEsiste(nomeTabellaTemp)) return -1;
            int righe = 0;
            // The row count comes from the statement itself, so no separate count is needed.
            if (!UniDB->EseguiSQL(crea, righe, QStringLiteral("CreaTabellaTemp"), true)) return -1;
            UniDB->NotaColonneTemporanea(nomeTabellaTemp, lista);
            return righe;
        }
    }
    // The general way: any source and any column expression works, but the rows travel to the
    // program and back.
    TUniQuery* q = UniDB->EseguiQuery(select, valori, false, QString(), true);
    if (!q) return -1;
    // Taken while the query is still open, because it is the function's answer after ChiudiQuery.
    const int n = q->RecordCount();
    const bool fatto = CreaTabellaTemp(q, nomeTabellaTemp, batCopy, false);
    ChiudiQuery(q);
    return fatto ? n : -1;
}

// ---------------------------------------------------------------------------
// In-memory tables

TUniTable* CreaTabellaVirtuale(const TListaCampiDef& listaCampi) {
    // The table lives in the session under a generated name that only the returned object carries.
    // The caller gives it back through ChiudiTabellaVirtuale, which drops it.
    if (!Connesso()) return nullptr;
    const QString nome = NuovoNomeVirtuale();
    try {
        if (!CreaTabella(nome, listaCampi)) return nullptr;
        return ApriVirtuale(nome);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CreaTabellaVirtuale"));
        return nullptr;
    }
}

TUniTable* CreaTabellaVirtuale(TDataSet* dataSet, bool soloStruttura) {
    if (!Connesso() || !dataSet) return nullptr;
    const QString nome = NuovoNomeVirtuale();
    try {
        if (!CreaTabella(nome, dataSet)) return nullptr;
        // A table whose filling failed is dropped at once, since no caller will ever learn its
        // name.
        if (!soloStruttura && !LoadFromDataSet(nome, dataSet)) {
            EliminaSeEsiste(nome);
            return nullptr;
        }
        // Opened only after the load, so the rows are already in the table when it is read.
        return ApriVirtuale(nome);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CreaTabellaVirtuale"),
                              {QStringLiteral("Nome tabella: ") + UniDB->GetNomeTabellaFromDataSet(dataSet)});
        return nullptr;
    }
}

TUniTable* CreaTabellaVirtuale(const QString& nomeTabellaSource, bool soloStruttura) {
    if (!Connesso() || !UniDB->EsisteTabella(nomeTabellaSource, false)) return nullptr;
    const QString nome = NuovoNomeVirtuale();
    try {
        const TListaCampiDef lista = GetListaCampiTabella(nomeTabellaSource);
        if (lista.empty() || !CreaTabella(nome, lista)) return nullptr;
        // The new table already exists, so CopiaTabella skips its own creation and only inserts,
        // matching columns by name.
        if (!soloStruttura && !CopiaTabella(nomeTabellaSource, nome)) {
            EliminaSeEsiste(nome);
            return nullptr;
        }
        return ApriVirtuale(nome);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CreaTabellaVirtuale"),
                              {QStringLiteral("Nome tabella esistente: ") + nomeTabellaSource});
        return nullptr;
    }
}

// The structure alone comes from the loaded definition and needs no existing table. With rows,
// both columns and data come from the table as it stands in the database.
TUniTable* CreaTabellaVirtuale(int idRes, bool soloStruttura) {
    if (!Connesso()) return nullptr;
    if (soloStruttura) {
        const TListaCampiDef lista = GetListaCampiTabella(idRes);
        return lista.empty() ? nullptr : CreaTabellaVirtuale(lista);
    }
    const QString tabella = GetNomeTabellaRes(idRes, 0);
    return tabella.isEmpty() ? nullptr : CreaTabellaVirtuale(tabella, false);
}

void ChiudiTabellaVirtuale(TUniTable*& tabella) {
    if (!tabella) return;
    // Copied before UnlockTabella, because the table object is not to be used after that call and
    // the name is still needed for the drop. The drop comes last, once the table has been let go.
    const QString nome = tabella->TableName;
    UnlockTabella(tabella);
    if (Connesso()) EliminaSeEsiste(nome);
}

// ---------------------------------------------------------------------------
// Copies

bool CopiaDataSet(TDataSet* dataSetSrc, TDataSet* dataSetDest, const TProgressCallBack& progressCallBack) {
    // An empty text with 0 of 0 tells the progress display that the copy has ended. Every exit
    // calls it, the early refusal included, so a display is not left open.
    auto fine = [&] {
        if (progressCallBack) progressCallBack(QString(), 0, 0);
    };
    if (!Connesso() || !dataSetSrc || !dataSetDest) {
        fine();
        return false;
    }
    const QString src = UniDB->GetNomeTabellaFromDataSet(dataSetSrc);
    const QString dst = UniDB->GetNomeTabellaFromDataSet(dataSetDest);
    int scartati = 0;
    QString primoScarto;
    try {
        // Destination field of each source field, looked up once.
        std::vector<TField*> destinazioni;
        // Source fields without a counterpart leave a null entry, which keeps this list aligned
        // with the source's field numbers; the copy loop skips them.
        for (int c = 0; c < dataSetSrc->FieldCount(); ++c)
            destinazioni.push_back(dataSetDest->FindField(dataSetSrc->Fields(c)->FieldName()));
        dataSetSrc->First();
        const int n = dataSetSrc->RecordCount();
        // A full pass from the first row, driven by the count: Next runs after each posted row,
        // and the source cursor is not put back afterwards.
        for (int i = 1; i <= n; ++i, dataSetSrc->Next()) {
            // Progress is told every 50 rows: a copy of 120 rows reports 50 and 100, and one of
            // fewer than 50 rows gives only the closing call.
            if (i % 50 == 0 && progressCallBack)
                progressCallBack(
                    QStringLiteral("Copia dati in corso...: da ") + src + QStringLiteral(" a ") + dst, i, n);
            dataSetDest->Append();
            for (int c = 0; c < dataSetSrc->FieldCount(); ++c) {
                TField* d = destinazioni[size_t(c)];
                if (!d) continue;
                const TField* s = dataSetSrc->Fields(c);
                // A value that cannot be converted does not stop the copy. The row is still posted
                // without it, the loss is counted and the first one is kept for the message at the
                // end.
                try {
                    AssegnaValore(d, s);
                } catch (const std::exception& e) {
                    if (scartati++ == 0)
                        primoScarto = QStringLiteral("Riga %1, campo %2: %3")
                                          .arg(i)
                                          .arg(s->FieldName(), QString::fromUtf8(e.what()));
                }
            }
            try {
                dataSetDest->Post();
            } catch (...) {
                // Abandons the pending row so that the destination does not stay in the middle of
                // an append. The copy ends here, and no transaction is opened by this routine, so
                // rows posted earlier are not taken back by it.
                dataSetDest->Cancel();
                SegnalaEccezioneRighe(
                    QStringLiteral("CopiaDataSet"),
                    {QStringLiteral("Nome tabella src: ") + UniDB->GetSQLFromDataSet(dataSetSrc),
                     QStringLiteral("Nome tabella dst: ") + UniDB->GetSQLFromDataSet(dataSetDest)});
                fine();
                return false;
            }
        }
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CopiaDataSet"),
                              {QStringLiteral("DataSet source: ") + UniDB->GetSQLFromDataSet(dataSetSrc),
                               QStringLiteral("DataSet dest: ") + UniDB->GetSQLFromDataSet(dataSetDest)});
        fine();
        return false;
    }
    fine();
    // False here does not mean that nothing was copied: all rows are in the destination, some with
    // values missing.
    if (scartati > 0) {
        ViewMessaggio({QStringLiteral("Funzione: CopiaDataSet"),
                       QStringLiteral("Valori non copiati: %1").arg(scartati), primoScarto,
                       QStringLiteral("Nome tabella src: ") + src,
                       QStringLiteral("Nome tabella dst: ") + dst},
                      QString(), tmErrore);
        return false;
    }
    return true;
}

bool ImportaTabella(const QString& nomeTabellaDest, TDataSet* dataSetSrc,
                    const TProgressCallBack& progressCallBack) {
    if (!Connesso() || !dataSetSrc) return false;
    // Declared outside the try so that the catch can close it too.
    TUniQuery* dest = nullptr;
    try {
        // The destination is opened as a dataset and rows are posted through it, so they add to
        // what the table holds; nothing is emptied first.
        dest = UniDB->EseguiQuery(QStringLiteral("select * from ") + nomeTabellaDest, false, QString(), true);
        if (!dest) return false;
        const bool ok = CopiaDataSet(dataSetSrc, dest, progressCallBack);
        ChiudiQuery(dest);
        return ok;
    } catch (...) {
        ChiudiQuery(dest);
        SegnalaEccezioneRighe(QStringLiteral("ImportaTabella"),
                              {QStringLiteral("Nome tabella dest: ") + nomeTabellaDest});
        return false;
    }
}

bool ImportaTabella(const QString& nomeTabellaDest, const QString& nomeTabellaSrc,
                    const TProgressCallBack& progressCallBack) {
    if (!Connesso()) return false;
    // This overload owns the source query and closes it whatever the result; the destination query
    // belongs to the overload it calls.
    TUniQuery* src =
        UniDB->EseguiQuery(QStringLiteral("select * from ") + nomeTabellaSrc, false, QString(), true);
    if (!src) return false;
    const bool ok = ImportaTabella(nomeTabellaDest, src, progressCallBack);
    ChiudiQuery(src);
    return ok;
}

bool CopiaTabella(const QString& nomeTabellaSource, const QString& nomeTabellaDest) {
    if (!Connesso()) return false;
    // A missing destination is made with the source's columns. An existing one keeps its rows, and
    // the copy adds to them.
    if (!UniDB->EsisteTabella(nomeTabellaDest, false) && !CreaTabella(nomeTabellaDest, nomeTabellaSource))
        return false;
    // By name, not by position: the two tables may list their columns in
    // different orders.
    const TListaCampiDef sorgente = GetListaCampiTabella(nomeTabellaSource);
    QStringList colonne;
    // Only shared columns are named. A destination (a, b, c) and a source (c, a) give "insert into
    // dest (a, c) select a, c from source", and b takes the column's default.
    for (const TCampoDef& c : GetListaCampiTabella(nomeTabellaDest))
        if (EsisteCampo(sorgente, {c.Nome})) colonne << c.Nome;
    if (colonne.isEmpty()) return false;
    const QString lista = colonne.join(QStringLiteral(", "));
    // One statement inside the engine: the rows do not pass through the program.
    return UniDB->EseguiSQL(QStringLiteral("insert into ") + nomeTabellaDest + QStringLiteral(" (") + lista +
                                QStringLiteral(") select ") + lista + QStringLiteral(" from ") +
                                nomeTabellaSource,
                            QStringLiteral("CopiaTabella"), true);
}

bool CopiaTabella(TDataSet* dataSetSrc, const QString& nomeTabellaDest, TBatchMode mode) {
    if (!Connesso() || !dataSetSrc) return false;
    // Other modes are refused before any table is touched.
    if (mode != batAppend && mode != batCopy) {
        ViewMessaggio(
            {QStringLiteral("CopiaTabella"), QStringLiteral("Parametro <> da (batCopy, batAppend)")},
            QString(), tmInformazione);
        return false;
    }
    try {
        // batCopy drops the table, so the next line finds it missing and makes it with the
        // dataset's columns. batAppend reaches that creation only when there was no table yet.
        if (mode == batCopy && !EliminaSeEsiste(nomeTabellaDest)) return false;
        if (!UniDB->EsisteTabella(nomeTabellaDest, false) && !CreaTabella(nomeTabellaDest, dataSetSrc))
            return false;
        return LoadFromDataSet(nomeTabellaDest, dataSetSrc);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CopiaTabella"),
                              {QStringLiteral("Nome tabella dst: ") + nomeTabellaDest,
                               QStringLiteral("DataSet: ") + UniDB->GetSQLFromDataSet(dataSetSrc)});
        return false;
    }
}

// Appends the dataset's rows, matching columns by name and ignoring dataset fields the table
// lacks. Fewer than 1000 rows first try a single statement by columns; otherwise, or when that is
// declined, multi-row inserts run in one transaction. The dataset is read from its first row and
// its cursor is not restored.
bool LoadFromDataSet(const QString& nomeTabellaDest, TDataSet* dataSet) {
    if (!Connesso() || !dataSet) return false;
    try {
        // Destination columns that the dataset has, with their kinds.
        QStringList colonne;
        std::vector<int> campi;
        std::vector<TTipoCampo> tipi;
        const std::shared_ptr<const TInfoTabella> info = UniDB->InfoTabella(nomeTabellaDest);
        for (const TCampoDef& c : info ? info->Colonne : TListaCampiDef{}) {
            const TField* f = dataSet->FindField(c.Nome);
            if (!f) continue;
            colonne << c.Nome;
            // colonne, campi and tipi grow together: entry c of each describes the same
            // destination column, and campi holds its position in the dataset.
            campi.push_back(f->Index());
            tipi.push_back(c.Tipo);
        }
        // Also reached when the table's information cannot be had, since the column list is then
        // empty.
        if (colonne.isEmpty()) throw EErroreDB(QStringLiteral("Nessun campo in comune con la tabella"));
        const int n = dataSet->RecordCount();
        // No rows counts as success, but only after the column check, so an empty dataset that
        // does not match the table is still reported.
        if (n == 0) return true;
        if (n < RIGHE_INDICI_DOPO &&
            !UniDB->Dialetto().InserimentoPerColonne(nomeTabellaDest, colonne, tipi).isEmpty()) {
            // Every row by one statement taking the values a column at a
            // time: whole or not at all by itself, one exchange with a server
            // where a transaction of its own would cost four more.
            std::vector<QVariantList> perColonna(tipi.size());
            for (QVariantList& v : perColonna)
                v.reserve(n);
            dataSet->First();
            // Turns rows into columns: perColonna[c] collects the values of destination column c,
            // row r at position r.
            for (int r = 0; r < n; ++r, dataSet->Next())
                for (size_t c = 0; c < campi.size(); ++c)
                    perColonna[c] << ValorePerColonna(tipi[c], dataSet->Fields(campi[c])->Value());
            // When this way is declined the load goes on with the groups below, which start again
            // from the first row.
            if (UniDB->InserisciPerColonne(nomeTabellaDest, colonne, tipi, perColonna)) return true;
        }
        const int perIstruzione = RighePerIstruzione(int(colonne.size()));
        // Covers the dropping of the indexes, all the groups and the remaking of the indexes; only
        // Consolida at the end confirms them.
        TTransazione transazione;
        if (!transazione.Aperta()) return false;
        // Many rows into an empty table: its indexes are made again after the
        // rows, one sort instead of an insertion per row.
        QList<QPair<QString, QString>> indici;
        if (n >= RIGHE_INDICI_DOPO) {
            TRigaLetta riga;
            // No row found means an empty table. With rows already present the indexes stay, since
            // remaking them would sort the old rows as well.
            if (!LeggiPrimaRiga(
                    UniDB->Dialetto().LimitaRighe(QStringLiteral("select 1 from ") + nomeTabellaDest, 1), {},
                    riga)) {
                TEsecutoreUniDB ex;
                // Each pair holds the index name and the statement that makes it again, so the
                // list must be read before the first drop.
                indici = UniDB->Dialetto().IndiciTabella(ex, nomeTabellaDest);
                for (const auto& indice : indici)
                    UniDB->EseguiDiretto(QStringLiteral("drop index ") + indice.first);
            }
        }
        QSqlQuery lotto(UniDB->Connessione());
        // Sized for the first group: with 500 rows per statement, 1200 rows prepare 500 and 300
        // rows prepare 300.
        if (!lotto.prepare(IstruzioneInserimento(nomeTabellaDest, colonne, std::min(perIstruzione, n))))
            ErroreQuery(lotto);
        QVariantList valori;
        valori.reserve(qsizetype(colonne.size()) * perIstruzione);
        int nelLotto = 0;
        dataSet->First();
        for (int r = 0; r < n; ++r, dataSet->Next()) {
            for (size_t c = 0; c < campi.size(); ++c)
                valori << ValorePerColonna(tipi[c], dataSet->Fields(campi[c])->Value());
            // A group goes out when it is full or when the last row has been read: 1200 rows at
            // 500 each give 500, 500 and 200.
            if (++nelLotto == perIstruzione || r == n - 1) {
                // The second test spares a new preparation when the whole load is one short group:
                // 300 rows already match the statement prepared above, while the last 200 of 1200
                // do not.
                if (nelLotto != perIstruzione && nelLotto != std::min(perIstruzione, n)) {
                    // The last, shorter group has a statement of its own.
                    lotto = QSqlQuery(UniDB->Connessione());
                    if (!lotto.prepare(IstruzioneInserimento(nomeTabellaDest, colonne, nelLotto)))
                        ErroreQuery(lotto);
                }
                EseguiLotto(lotto, valori);
                valori.clear();
                nelLotto = 0;
            }
        }
        // Ends the insert statement before the index statements run on the same connection.
        lotto.finish();
        // Still inside the transaction: if an index cannot be made again, the exception skips
        // Consolida and the load is not confirmed.
        for (const auto& indice : indici)
            UniDB->EseguiDiretto(indice.second);
        return transazione.Consolida();
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("LoadFromDataSet"),
            {QStringLiteral("Nome tabella src: ") + UniDB->GetNomeTabellaFromDataSet(dataSet),
             QStringLiteral("Nome tabella dest: ") + nomeTabellaDest,
             QStringLiteral("SQL: ") + UniDB->GetSQLFromDataSet(dataSet)});
        return false;
    }
}

// Writes rows held in memory, value c of each row going to column c of colonne. A row shorter than
// the list supplies an invalid value for each missing column. Unlike the other copies it reports
// by throwing, so a caller with a transaction of its own learns that it must not confirm it.
void InserisciRighe(const QString& nomeTabella, const TListaCampiDef& colonne,
                    const QList<QVariantList>& righe) {
    if (!Connesso()) throw EErroreDB(QStringLiteral("Sessione non connessa"));
    // Leaves before a transaction is opened for nothing.
    if (righe.isEmpty()) return;
    QStringList nomi;
    std::vector<TTipoCampo> tipi;
    for (const TCampoDef& c : colonne) {
        nomi << c.Nome;
        tipi.push_back(c.Tipo);
    }
    if (nomi.isEmpty())
        throw EErroreDB(QStringLiteral("Nessuna colonna per l'inserimento in ") + nomeTabella);
    const qsizetype n = righe.size();
    TTransazione transazione;
    if (!transazione.Aperta()) throw EErroreDB(QStringLiteral("Transazione non disponibile"));
    // A column a parameter: a statement's text grows with the rows, not its
    // parameters; groups of this many rows keep each message a few MiB at most.
    constexpr qsizetype RIGHE_PER_COLONNE = 20000;
    // Rows already written, shared by both loops: the second one carries on from the point the
    // first has reached.
    qsizetype fatte = 0;
    bool perColonne = true;
    while (perColonne && fatte < n) {
        // 45000 rows go out as 20000, 20000 and 5000.
        const qsizetype fine = std::min(n, fatte + RIGHE_PER_COLONNE);
        std::vector<QVariantList> valori(tipi.size());
        for (QVariantList& v : valori)
            v.reserve(fine - fatte);
        for (qsizetype r = fatte; r < fine; ++r) {
            const QVariantList& riga = righe.at(r);
            for (size_t c = 0; c < tipi.size(); ++c)
                valori[c] << ValorePerColonna(tipi[c], riga.value(qsizetype(c)));
        }
        // The second way is tried only when the first declines. If both decline, fatte does not
        // move and the same group is sent again by the loop below, so this relies on a declined
        // call having written no row.
        perColonne = UniDB->CopiaPerColonne(nomeTabella, nomi, tipi, valori) ||
                     UniDB->InserisciPerColonne(nomeTabella, nomi, tipi, valori);
        if (perColonne) fatte = fine;
    }
    if (fatte < n) {
        const int perIstruzione = RighePerIstruzione(int(nomi.size()));
        QSqlQuery lotto(UniDB->Connessione());
        int preparate = 0;
        QVariantList valori;
        while (fatte < n) {
            const int nelLotto = int(std::min<qsizetype>(perIstruzione, n - fatte));
            // The statement is prepared again only when the group size changes: 1200 rows at 500
            // each need one for 500, used twice, and one for 200. Starting at 0 forces the first
            // preparation.
            if (nelLotto != preparate) {
                lotto = QSqlQuery(UniDB->Connessione());
                if (!lotto.prepare(IstruzioneInserimento(nomeTabella, nomi, nelLotto))) ErroreQuery(lotto);
                preparate = nelLotto;
            }
            valori.clear();
            for (qsizetype r = fatte; r < fatte + nelLotto; ++r) {
                const QVariantList& riga = righe.at(r);
                for (size_t c = 0; c < tipi.size(); ++c)
                    valori << ValorePerColonna(tipi[c], riga.value(qsizetype(c)));
            }
            // Sent before fatte advances, so a failure throws with the count still at the last
            // complete group.
            EseguiLotto(lotto, valori);
            fatte += nelLotto;
        }
        lotto.finish();
    }
    // An unconfirmed transaction must not pass for success, and with no return value an exception
    // is the way to say so.
    if (!transazione.Consolida())
        throw EErroreDB(QStringLiteral("Conferma della transazione non riuscita: ") + nomeTabella);
}
