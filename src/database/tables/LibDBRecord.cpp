/*
 * Counts, deletes, copies and renumbers table rows for callers that name tables and columns as
 * text. Counts and aggregates build a select, read one value and close the query, while the
 * deletes bind their values and meet in one helper that runs the statement and reports a failure.
 * The copies work on datasets the caller has already opened and match fields by name. Renumbering
 * reads the keys alone first and opens a transaction only when they are out of sequence.
 */
#include "database/LibDBRecord.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBCampiInterni.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBTransazioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibResUtils.h"

#include <QSqlQuery>

#include <cmath>

namespace {

const QString ACapo = QStringLiteral("\r\n");

// The pointer is tested first, so a session object that does not exist counts as not connected.
bool Connesso() {
    return UniDB && UniDB->Connesso();
}

// Puts one value on each line for the messages; a null value gives an empty line, so values still
// pair up with the column names.
QString Unisci(const QVariantList& valori) {
    QStringList l;
    for (const QVariant& v : valori)
        l << v.toString();
    return l.join(ACapo);
}

// Judges by the type held, not by the content: an int 12 is a number, the string "12" is not, nor
// is a bool or a date. The deletes use the answer to choose between binding a value as it is and
// binding its text.
bool IsNumero(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Builds, for example, "select max(key2) from T where key1 = 'A'". The default comes back when
// there is no query or no row, and the reading options carry it for a blank value.
QVariant Aggregato(const QString& funzione, const QString& nomeTabella, const QString& nomeCampo,
                   const QString& where, const QVariant& def) {
    QString sql = QStringLiteral("select ") + funzione + QStringLiteral("(") + nomeCampo +
                  QStringLiteral(") from ") + nomeTabella + QStringLiteral(" ");
    if (!where.isEmpty()) sql += QStringLiteral("where ") + where;
    TUniQuery* q = EseguiQuery(sql, false, QString(), true);
    if (!q) return def;
    QVariant r = def;
    if (!q->IsEmpty()) r = GetValoreCampo(q, 1, 1, TOpzioniLettura{def, true, TV_VARIANT});
    ChiudiQuery(q);
    return r;
}

// True means that the statement ran, not that a row went: the count EseguiConValori returns is
// dropped, so a delete matching nothing also succeeds.
bool EseguiCancellazione(const QString& nomeTabella, const QString& sql, const QVariantList& parametri,
                         const QStringList& righe) {
    try {
        EseguiConValori(QStringLiteral("TUniSQL"), sql, parametri);
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("DeleteRecords"),
                              QStringList{QStringLiteral("Nome tabella: ") + nomeTabella} + righe +
                                  QStringList{QStringLiteral("SQL: ") + sql});
        return false;
    }
}

} // namespace

int GetNumeroRecord(const QString& nomeTabella) {
    if (!Connesso()) return 0;
    const QString sql = QStringLiteral("select count(*) cnt from ") + nomeTabella;
    // Declared outside the try so that the catch can close a query whose reading failed.
    TUniQuery* q = nullptr;
    try {
        q = EseguiQuery(sql, false, QString(), true);
        int n = 0;
        if (q && !q->IsEmpty())
            n = GetValoreCampo(q, QStringLiteral("cnt"), TOpzioniLettura{0, true, TV_INTEGER}).toInt();
        ChiudiQuery(q);
        return n;
    } catch (...) {
        ChiudiQuery(q);
        SegnalaEccezioneRighe(
            QStringLiteral("GetNumeroRecord"),
            {QStringLiteral("Nome tabella: ") + nomeTabella, QStringLiteral("SQL: ") + sql});
        return 0;
    }
}

// SQL's count of a column skips the rows where it is null, so the answer can be lower than
// GetNumeroRecord gives; "*" as nomeCampo counts every row.
QVariant SQLGetCount(const QString& nomeTabella, const QString& nomeCampo, const QString& where,
                     const QVariant& def) {
    if (!Connesso()) return def;
    return Aggregato(QStringLiteral("count"), nomeTabella, nomeCampo, where, def);
}

QVariant SQLGetMax(const QString& nomeTabella, const QString& nomeCampo, const QString& where,
                   const QVariant& def) {
    if (!Connesso()) return def;
    return Aggregato(QStringLiteral("max"), nomeTabella, nomeCampo, where, def);
}

bool DeleteRecords(const QString& nomeTabella, const QString& nomeCampo, const QVariant& valore) {
    if (!Connesso() || IsValoreVuoto(valore)) return false;
    // A number keeps its type and anything else is bound as text: a QDate of 31 January 2024 goes
    // as "2024-01-31".
    return EseguiCancellazione(
        nomeTabella,
        QStringLiteral("delete from ") + nomeTabella + QStringLiteral(" where ") + nomeCampo +
            QStringLiteral(" = ?"),
        {IsNumero(valore) ? valore : QVariant(valore.toString())},
        {QStringLiteral("Nome campo: ") + nomeCampo, QStringLiteral("Valore campo: ") + valore.toString()});
}

// An idRes that gives no table name ends in false without a message.
bool DeleteRecords(int idRes, const QString& nomeCampo, const QVariant& valore) {
    if (!Connesso()) return false;
    const QString tabella = GetNomeTabellaRes(idRes, 1);
    return !tabella.isEmpty() && DeleteRecords(tabella, nomeCampo, valore);
}

bool DeleteRecords(const QString& nomeTabella, const QStringList& nomeCampi, const QVariantList& valori,
                   const QString& operatore) {
    if (!Connesso()) return false;
    const QStringList dettagli{QStringLiteral("Nome tabella: ") + nomeTabella,
                               QStringLiteral("Nome campo: ") + nomeCampi.join(ACapo),
                               QStringLiteral("Valore campo: ") + Unisci(valori),
                               QStringLiteral("Operatore: ") + operatore};
    // Each failed check adds to this one-line list, so a size above 1 marks a refusal below. The
    // checks exclude one another, and only the first to fail is reported.
    QStringList testa{QStringLiteral("Funzione: DeleteRecords")};
    if (nomeCampi.isEmpty()) {
        testa << QStringLiteral("Nome campo non assegnato");
    } else if (nomeCampi.size() != valori.size()) {
        testa << QStringLiteral("Numero nome campi <>  valore campi: DeleteRecords");
    } else if (operatore.compare(QStringLiteral("or"), Qt::CaseInsensitive) != 0 &&
               operatore.compare(QStringLiteral("and"), Qt::CaseInsensitive) != 0) {
        testa << QStringLiteral("Operatore non valido") << QStringLiteral("Valori ammessi: \"or\", \"and\"");
    }
    if (testa.size() > 1) {
        ViewMessaggio(testa + dettagli, QString(), tmErrore);
        return false;
    }
    // Columns a and b with values 5 and null and operator "or" give "where ( a = ?) or ( b is
    // null)" with 5 as the only parameter. The operator is joined in as text, which is why it was
    // limited to two words above.
    QString sql = QStringLiteral("delete from ") + nomeTabella + QStringLiteral(" where");
    QVariantList parametri;
    for (qsizetype i = 0; i < nomeCampi.size(); ++i) {
        if (i > 0) sql += QStringLiteral(" ") + operatore;
        // In SQL "= null" matches no row, so a null gets its own test and adds no parameter; an
        // empty string that is not null is still bound.
        if (valori[i].isNull()) {
            sql += QStringLiteral(" ( ") + nomeCampi[i] + QStringLiteral(" is null) ");
        } else {
            sql += QStringLiteral(" ( ") + nomeCampi[i] + QStringLiteral(" = ?) ");
            parametri << (IsNumero(valori[i]) ? valori[i] : QVariant(valori[i].toString()));
        }
    }
    // mid(1) drops the table name, which EseguiCancellazione puts in the report itself.
    return EseguiCancellazione(nomeTabella, sql, parametri, dettagli.mid(1));
}

// Walks the fields of dest, so those without a namesake in source keep their value. A write
// answered with false only changes the result; the remaining fields are still tried.
bool CopiaValoriRecord(TDataSet* source, TDataSet* dest, bool showError) {
    if (!source || !dest) return false;
    bool ok = true;
    for (int i = 0; i < dest->FieldCount(); ++i) {
        const TField* d = dest->Fields(i);
        const TField* s = source->FindField(d->FieldName());
        if (!s) continue;
        // Dates travel as the field's text, other kinds as the raw value. CopiaRecords does the
        // same, so a change here concerns it too.
        const QVariant v = s->DataType() == QMetaType::QDate ? QVariant(s->AsString()) : s->Value();
        if (!SetValoreCampo(dest, {d->FieldName()}, {v}, showError)) ok = false;
    }
    return ok;
}

// The mode decides once the key has been looked up: smInserisci leaves an existing row alone,
// smModifica ignores a missing one, and any other mode edits or appends as needed. A row left out
// by the mode answers true, so true does not prove that something was written.
bool CopiaRecord(TDataSet* source, const QStringList& campiChiave, const QVariantList& valoriChiave,
                 TDataSet* dest, TModoSetValore modo) {
    const QString src = UniDB ? UniDB->GetNomeTabellaFromDataSet(source) : QString();
    const QString dst = UniDB ? UniDB->GetNomeTabellaFromDataSet(dest) : QString();
    auto messaggio = [&](const QString& seconda) {
        ViewMessaggio({QStringLiteral("Funzione: CopiaRecord"), seconda,
                       QStringLiteral("DataSet source: ") + src,
                       QStringLiteral("Nome campo chiave: ") + campiChiave.join(ACapo),
                       QStringLiteral("Valore campo chiave: ") + Unisci(valoriChiave),
                       QStringLiteral("DataSet dest: ") + dst},
                      QString(), tmInformazione);
    };
    // One blank name among several refuses the whole key, and a count differing from that of the
    // values gives the same message.
    bool nomeVuoto = campiChiave.isEmpty();
    for (const QString& c : campiChiave)
        nomeVuoto = nomeVuoto || c.trimmed().isEmpty();
    if (nomeVuoto || campiChiave.size() != valoriChiave.size()) {
        messaggio(QStringLiteral("Nome campo chiave non assegnato"));
        return false;
    }
    for (const QVariant& v : valoriChiave)
        if (IsValoreVuoto(v)) {
            messaggio(QStringLiteral("Valore campo chiave non assegnato"));
            return false;
        }
    if (!source || !dest) return false;
    try {
        dest->First();
        if (dest->Locate(campiChiave, valoriChiave, loCaseInsensitive)) {
            if (modo == smInserisci) return true;
            dest->Edit();
        } else {
            if (modo == smModifica) return true;
            dest->Append();
        }
        // Copies the row source stands on. The result is not used, so a field answered with false
        // does not prevent the save.
        CopiaValoriRecord(source, dest, false);
        dest->Post();
        return true;
    } catch (...) {
        // The failure may have come before Edit or Append, so Cancel is called only when a change
        // is pending.
        if (dest->State() == dsEdit || dest->State() == dsInsert) dest->Cancel();
        SegnalaEccezioneRighe(QStringLiteral("CopiaRecord"),
                              {QStringLiteral("DataSet source: ") + src,
                               QStringLiteral("Nome campo chiave: ") + campiChiave.join(ACapo),
                               QStringLiteral("Valore campo chiave: ") + Unisci(valoriChiave),
                               QStringLiteral("DataSet dest: ") + dst});
        return false;
    }
}

// The callback runs before the key1 comparison: it sees rows of other keys too, and an answer of 0
// copies the row only if its key1 matches. No transaction is opened here, so rows already posted
// are not undone by this routine when a later one fails.
bool CopiaRecords(const QString& valoreChiaveSource, TUniQuery* source, const QString& valoreChiaveDest,
                  TUniTable* dest, const TCopiaRecordsCallBack& callBack) {
    if (!Connesso() || !source || !dest) return false;
    const int recSource = source->RecNo();
    const int recDest = dest->RecNo();
    bool ok = true;
    try {
        const TField* key1Src = source->FindField(QStringLiteral("key1"));
        TField* key1Dest = dest->FindField(QStringLiteral("key1"));
        source->First();
        const int n = source->RecordCount();
        // Next stands in the loop header so that every continue below still moves source on.
        for (int i = 0; i < n; ++i, source->Next()) {
            if (callBack) {
                const int r = callBack(valoreChiaveSource, source, valoreChiaveDest, dest);
                if (r == -1) break;
                if (r == 1) continue;
            }
            if (!key1Src || key1Src->AsString().compare(valoreChiaveSource, Qt::CaseInsensitive) != 0)
                continue;
            dest->Append();
            for (int c = 0; c < dest->FieldCount(); ++c) {
                TField* d = dest->Fields(c);
                const TField* s = source->FindField(d->FieldName());
                if (!s) continue;
                try {
                    SetValoreCampo(dest, {d->FieldName()},
                                   {s->DataType() == QMetaType::QDate ? QVariant(s->AsString()) : s->Value()},
                                   false);
                } catch (...) {
                    // A field that refuses its value keeps its previous one.
                }
            }
            if (!key1Dest) {
                dest->Cancel();
                continue;
            }
            // Must follow the field loop, which has just copied the source's own key1 into the new
            // row; set earlier, the new key would be overwritten.
            key1Dest->SetValue(valoreChiaveDest);
            try {
                dest->Post();
            } catch (...) {
                // Drops the refused row before the outer catch reports the error and ends the
                // copy.
                dest->Cancel();
                throw;
            }
        }
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("CopiaRecords"),
            {QStringLiteral("Valore campo chiave source = ") + valoreChiaveSource,
             QStringLiteral("Valore campo chiave dest = ") + valoreChiaveDest,
             QStringLiteral("Nome tabella source: ") + UniDB->GetNomeTabellaFromDataSet(source),
             QStringLiteral("Nome tabella dest: ") + dest->TableName});
        ok = false;
    }
    // Both datasets go back to their starting rows after success and failure alike; an error here
    // is swallowed and leaves the answer as it was.
    try {
        if (recSource > 0) source->SetRecNo(recSource);
        if (recDest > 0) dest->SetRecNo(recDest);
    } catch (...) {
    }
    return ok;
}

bool RicompattaElementi(const QString& nomeTabella, const QString& codiceFiscale, const QString& campoOrdine,
                        const QString& tipoOrdine) {
    if (!Connesso()) return false;
    const QString campo = campoOrdine.isEmpty() ? QStringLiteral("key2") : campoOrdine;
    const QString tipo = tipoOrdine.isEmpty() ? QStringLiteral("asc") : tipoOrdine.toLower();
    // The order goes into the statement as text: only a column name and a
    // direction are accepted.
    if (!TDialettoDB::IsNomeValido(campo) ||
        (tipo != QStringLiteral("asc") && tipo != QStringLiteral("desc"))) {
        ViewMessaggio(
            {QStringLiteral("Funzione: RicompattaElementi"), QStringLiteral("Ordinamento non valido"),
             QStringLiteral("Campo ordine: ") + campoOrdine, QStringLiteral("Tipo ordine: ") + tipoOrdine},
            QString(), tmErrore);
        return false;
    }
    const QString ordine = QStringLiteral(" order by ") + campo + QStringLiteral(" ") + tipo;
    QString sql =
        QStringLiteral("select key2 from ") + nomeTabella + QStringLiteral(" where key1 = ?") + ordine;
    TUniQuery* q = nullptr;
    try {
        // The check reads key2 only, so that compact elements cost one small query.
        bool daRinumerare = false;
        bool nonNumerico = false;
        UniDB->EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
            QSqlQuery c = UniDB->EseguiDiretto(sql, {codiceFiscale});
            // The retry may run this lambda again, so flags left by an interrupted attempt are
            // cleared first.
            daRinumerare = nonNumerico = false;
            for (int n = 1; c.next(); ++n) {
                // A blank key2 counts as 0, which equals no position since these start at 1, so it
                // asks for renumbering.
                QString t = c.value(0).toString().trimmed();
                if (t.isEmpty()) t = QStringLiteral("0");
                bool ok = false;
                const double d = t.toDouble(&ok);
                // A key2 that is not a whole number anywhere leaves every
                // row alone, wherever it stands in the order.
                if (!ok || d != std::floor(d) || int(d) == -123456) {
                    nonNumerico = true;
                    return;
                }
                // Keys 1, 2, 4 differ at n = 3, while 1, 2, 3 never do. The scan goes on after a
                // difference because a later key that is not a number must still stop everything.
                if (int(d) != n) daRinumerare = true;
            }
        });
        if (nonNumerico || !daRinumerare) return true;

        TTransazione transazione;
        if (!transazione.Aperta()) return false;
        sql = QStringLiteral("select * from ") + nomeTabella + QStringLiteral(" where key1 = ") +
              TDialettoDB::Letterale(codiceFiscale) + ordine;
        q = UniDB->EseguiQuery(sql, true,
                               QStringLiteral("Ricompatta-elementi fisico (Codice fiscale = ") +
                                   codiceFiscale + QStringLiteral(" )"),
                               true);
        if (!q) return false;
        TField* key2 = q->FieldByName(QStringLiteral("key2"));
        int n = 1;
        for (q->First(); !q->Eof(); q->Next(), ++n) {
            // Rows already in place are not written: with 1, 2, 4, 7 only the last two are saved,
            // as 3 and 4.
            if (key2->AsFloat() == n) continue;
            q->Edit();
            key2->SetValue(key2->DataType() == QMetaType::QString ? QVariant(QString::number(n))
                                                                  : QVariant(double(n)));
            q->Post();
        }
        ChiudiQuery(q);
        return transazione.Consolida();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("RicompattaElementi"),
                              {QStringLiteral("Nome tabella: ") + nomeTabella,
                               QStringLiteral("Codice fiscale: ") + codiceFiscale,
                               QStringLiteral("SQL: ") + sql});
        // The transaction object lives inside the try and is already destroyed here; q outlives
        // it, so its pending edit is cancelled before it is closed.
        if (q && (q->State() == dsEdit || q->State() == dsInsert)) q->Cancel();
        ChiudiQuery(q);
        return false;
    }
}
