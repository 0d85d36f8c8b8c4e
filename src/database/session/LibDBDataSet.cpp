/*
 * Runs selects into an in-memory row set, moves a cursor over it, and turns edits into insert,
 * update and delete statements. Open fills three parallel stores: m_campi for columns, m_righe for
 * values and m_idRighe for row identities, the last two sharing one index. A TField keeps no value
 * and goes back to its dataset, which answers from the current row or, while editing or inserting,
 * from m_buffer. Edit, Append or Insert must come before setting a field; Post then writes the
 * changed columns and takes the stored row back from the engine. Commands and scripts use the same
 * session and retry path.
 */
#include "database/LibDBDataSet.h"

#include "database/LibDBConverti.h"
#include "database/LibDBDialetto.h"
#include "framework/LibStringUtils.h"

#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
// Alias given to the identity column that TestoEsecuzione puts first in the select. Open skips
// that column by position, so it never becomes a TField.
const QString COLONNA_ID_RIGA = QStringLiteral("iva_id_riga");

// Compares a stored value (a) with a search key (b) for Locate. The order matters with
// loPartialKey, where the stored text must begin with the key: "Rossi" matches the key "Ros", not
// the reverse.
bool ValoriUguali(const QVariant& a, const QVariant& b, TLocateOptions opzioni) {
    // Null matches only null. Without this, a null key would become empty text, and with
    // loPartialKey every text starts with that.
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    // Numbers are compared by value only when neither side is text, so an integer 5 finds a stored
    // 5.0. If one side is text, both are compared as text and the key "05" does not find 5.
    const bool numeri = a.canConvert<double>() && b.canConvert<double>() &&
                        a.metaType().id() != QMetaType::QString && b.metaType().id() != QMetaType::QString;
    if (numeri) return a.toDouble() == b.toDouble();
    // Dates become ISO text, so a date column can be searched with a QDate or with text such as
    // "2024-03-05". With loPartialKey, "2024-03" finds the first row dated in that month.
    const QString sa =
        a.metaType().id() == QMetaType::QDate ? a.toDate().toString(Qt::ISODate) : a.toString();
    const QString sb =
        b.metaType().id() == QMetaType::QDate ? b.toDate().toString(Qt::ISODate) : b.toString();
    const Qt::CaseSensitivity cs = (opzioni & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (opzioni & loPartialKey) return sa.startsWith(sb, cs);
    return sa.compare(sb, cs) == 0;
}
} // namespace

// ---------------------------------------------------------------------------
// TField

QVariant TField::Value() const {
    // The value is looked up at each call, so a TField pointer kept across Next or Locate gives
    // the value of the new current row.
    return m_ds->ValoreCampo(m_indice);
}
void TField::SetValue(const QVariant& valore) {
    m_ds->ImpostaValoreCampo(m_indice, valore);
}
bool TField::IsNull() const {
    return Value().isNull();
}

QString TField::AsString() const {
    const QVariant v = Value();
    if (v.isNull()) return QString();
    if (v.metaType().id() == QMetaType::QDate) return DataToStr(v.toDate());
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    return v.toString();
}

void TField::SetAsString(const QString& valore) {
    // Date columns are parsed here, so that bad text throws before anything reaches the buffer.
    // ISO is tried first, then StrToData. Other columns take the text as it is, and it is the row
    // returned after Post that brings the column's own type.
    if (m_tipo == QMetaType::QDate || m_tipo == QMetaType::QDateTime) {
        if (valore.trimmed().isEmpty()) return SetValue(QVariant());
        QDate d = QDate::fromString(valore.trimmed(), Qt::ISODate);
        if (!d.isValid() && !StrToData(valore, &d))
            throw EConvertError(QStringLiteral("'%1' non è una data valida").arg(valore));
        return SetValue(d);
    }
    SetValue(valore);
}

int TField::AsInteger() const {
    return Value().toInt();
}
double TField::AsFloat() const {
    return Value().toDouble();
}

QDate TField::AsDate() const {
    const QVariant v = Value();
    // A text value is read as ISO only; text in another form gives an invalid QDate, not an
    // exception.
    if (v.metaType().id() == QMetaType::QString) return QDate::fromString(v.toString(), Qt::ISODate);
    return v.toDate();
}

QDateTime TField::AsDateTime() const {
    return Value().toDateTime();
}
QByteArray TField::AsBytes() const {
    return Value().toByteArray();
}

// ---------------------------------------------------------------------------
// TDataSet

TDataSet::~TDataSet() = default;

// Everything is built in local variables and moved into the members only after the last row is
// read. If the select throws, the dataset stays inactive with no half-filled rows. Opening an
// active dataset does nothing, so a refresh needs Close first.
void TDataSet::Open() {
    if (Active()) return;
    TSessioneDataSet* db = Sessione();
    QSqlQuery q = db->EseguiDiretto(TestoEsecuzione(), ValoriParametri());
    const QSqlRecord rec = db->Dialetto().RecordRisultato(q);
    // Offset between result columns and fields. With the row identity in column 0, field 0 reads
    // column 1; without it the two indexes are the same.
    const int primo = ConIdRiga() ? 1 : 0;
    std::vector<std::unique_ptr<TField>> campi;
    for (int i = primo; i < rec.count(); ++i) {
        // The dialect settles the column type, starting from the one the driver reports.
        // ConvertiComeDataSet then brings each value to that type.
        const auto tipo = db->Dialetto().TipoColonnaRisultato(
            q, i, static_cast<QMetaType::Type>(rec.field(i).metaType().id()));
        campi.push_back(std::unique_ptr<TField>(new TField(this, i - primo, rec.fieldName(i), tipo)));
    }
    std::vector<QVector<QVariant>> righe;
    std::vector<QVariant> id;
    while (q.next()) {
        QVector<QVariant> riga(static_cast<qsizetype>(campi.size()));
        for (size_t i = 0; i < campi.size(); ++i)
            riga[static_cast<qsizetype>(i)] =
                ConvertiComeDataSet(q.value(static_cast<int>(i) + primo), campi[i]->DataType());
        righe.push_back(std::move(riga));
        // One entry is added for every row, even when there is no identity, so that m_idRighe
        // keeps the same length and indexes as m_righe.
        id.push_back(primo ? q.value(0) : QVariant());
    }
    m_campi = std::move(campi);
    m_righe = std::move(righe);
    m_idRighe = std::move(id);
    m_stato = dsBrowse;
    First();
}

// Destroys the TField objects, so pointers obtained from Fields or FieldByName must not be used
// afterwards. An edit in progress is dropped, not posted.
void TDataSet::Close() {
    m_stato = dsInactive;
    m_righe.clear();
    m_idRighe.clear();
    m_campi.clear();
    m_buffer.clear();
    m_pos = 0;
    m_eof = m_bof = true;
}

void TDataSet::ControllaAttivo() const {
    if (!Active()) throw EErroreDB(QStringLiteral("Dataset non aperto"));
}

void TDataSet::SetRecNo(int recNo) {
    ControllaAttivo();
    if (m_righe.empty()) return;
    // RecNo counts from 1 and m_pos from 0, and out-of-range numbers go to the nearest row: with 5
    // rows, 9 gives m_pos 4 and 0 gives m_pos 0.
    m_pos = std::clamp(recNo, 1, RecordCount()) - 1;
    m_eof = m_bof = false;
}

void TDataSet::First() {
    m_pos = 0;
    m_bof = true;
    m_eof = m_righe.empty();
}

void TDataSet::Last() {
    m_pos = m_righe.empty() ? 0 : RecordCount() - 1;
    // Eof is set although the cursor is on a valid row, so a loop that runs until Eof does nothing
    // after Last.
    m_eof = true;
    m_bof = m_righe.empty();
}

// A pending edit is written before moving, so Next can throw, and in that case the cursor stays
// where it is. Eof is raised only by a step past the last row: with 3 rows, the Next called at
// m_pos 2 leaves the position alone and sets it. A loop until Eof therefore sees the last row too.
void TDataSet::Next() {
    if (m_stato == dsEdit || m_stato == dsInsert) Post();
    if (m_pos + 1 < RecordCount()) {
        ++m_pos;
        m_bof = false;
    } else {
        m_eof = true;
    }
}

void TDataSet::Prior() {
    if (m_stato == dsEdit || m_stato == dsInsert) Post();
    if (m_pos > 0) {
        --m_pos;
        m_eof = false;
    } else {
        m_bof = true;
    }
}

void TDataSet::MoveBy(int n) {
    for (; n > 0; --n)
        Next();
    for (; n < 0; ++n)
        Prior();
}

TField* TDataSet::Fields(int indice) const {
    if (indice < 0 || indice >= FieldCount()) return nullptr;
    return m_campi[static_cast<size_t>(indice)].get();
}

TField* TDataSet::FindField(const QString& nome) const {
    for (const auto& c : m_campi)
        if (c->FieldName().compare(nome, Qt::CaseInsensitive) == 0) return c.get();
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& nome) const {
    TField* f = FindField(nome);
    if (!f) throw EErroreDB(QStringLiteral("Campo non trovato: ") + nome);
    return f;
}

QStringList TDataSet::NomiCampi() const {
    QStringList l;
    for (const auto& c : m_campi)
        l << c->FieldName();
    return l;
}

// Always searches from the first row, not from the cursor. Unknown column names throw before the
// pending edit is posted; the edit is posted even if no row is then found.
bool TDataSet::Locate(const QStringList& campi, const QVariantList& valori, TLocateOptions opzioni) {
    ControllaAttivo();
    if (campi.size() != valori.size() || campi.isEmpty()) return false;
    std::vector<int> indici;
    for (const QString& c : campi)
        indici.push_back(FieldByName(c)->Index());
    if (m_stato == dsEdit || m_stato == dsInsert) Post();
    for (int r = 0; r < RecordCount(); ++r) {
        bool uguale = true;
        for (size_t k = 0; k < indici.size() && uguale; ++k)
            uguale = ValoriUguali(m_righe[static_cast<size_t>(r)][indici[k]],
                                  valori[static_cast<qsizetype>(k)], opzioni);
        if (uguale) {
            m_pos = r;
            m_eof = m_bof = false;
            return true;
        }
    }
    return false;
}

QVariant TDataSet::ValoreCampo(int indice) const {
    // While inserting, the new row exists only in the buffer, so this test must come before the
    // one for an empty dataset.
    if (m_stato == dsEdit || m_stato == dsInsert) return m_buffer.value(indice);
    if (!Active() || m_righe.empty()) return QVariant();
    return m_righe[static_cast<size_t>(m_pos)].value(indice);
}

void TDataSet::ImpostaValoreCampo(int indice, const QVariant& valore) {
    if (m_stato != dsEdit && m_stato != dsInsert)
        throw EErroreDB(QStringLiteral("Dataset non in modifica o inserimento"));
    QVariant v = valore;
    const QMetaType::Type tipo = m_campi[static_cast<size_t>(indice)]->DataType();
    // An empty text in a date column is an empty date.
    if ((tipo == QMetaType::QDate || tipo == QMetaType::QDateTime) &&
        v.metaType().id() == QMetaType::QString && v.toString().isEmpty())
        v = QVariant();
    // Only the buffer changes, and the flag marks the column for the statement that Post builds. A
    // column set to the value it already had is still written.
    m_buffer[indice] = v;
    m_modificato[indice] = true;
}

bool TDataSet::CanModify() const {
    // Worked out again at each call from the current text or table name, while the identities were
    // read by Open. The text must therefore stay the same while the dataset is open.
    return Active() && !TabellaAggiornamento().isEmpty();
}

void TDataSet::ControllaModificabile() const {
    ControllaAttivo();
    if (!CanModify()) throw EErroreDB(QStringLiteral("Dataset di sola lettura: ") + TestoSQL());
}

void TDataSet::Edit() {
    ControllaModificabile();
    if (m_stato == dsEdit || m_stato == dsInsert) return;
    // With no row to edit, Edit starts an insert, and Post will then add a row.
    if (m_righe.empty()) return Append();
    m_buffer = m_righe[static_cast<size_t>(m_pos)];
    m_modificato = QVector<bool>(m_buffer.size(), false);
    m_stato = dsEdit;
}

void TDataSet::Append() {
    ControllaModificabile();
    if (m_stato == dsEdit || m_stato == dsInsert) Post();
    m_buffer = QVector<QVariant>(FieldCount());
    // Each field starts as a null of its column's type, so DataType and the value's type agree
    // before anything is set.
    for (int i = 0; i < FieldCount(); ++i)
        m_buffer[i] = QVariant(QMetaType(m_campi[static_cast<size_t>(i)]->DataType()));
    m_modificato = QVector<bool>(FieldCount(), false);
    m_posInserimento = RecordCount();
    m_stato = dsInsert;
}

void TDataSet::Insert() {
    const int pos = m_righe.empty() ? 0 : m_pos;
    Append();
    // Set after Append, which puts the insert position at the end of the rows.
    m_posInserimento = pos;
}

// The rows are never touched during an edit, so dropping the buffer is enough to undo it.
void TDataSet::Cancel() {
    if (m_stato == dsEdit || m_stato == dsInsert) m_stato = dsBrowse;
    m_buffer.clear();
    m_modificato.clear();
}

void TDataSet::Post() {
    if (m_stato == dsEdit) {
        // An edit that set no field sends no statement. An insert without fields is still written,
        // with the table's default values.
        if (!m_modificato.contains(true)) {
            Cancel();
            return;
        }
        ScriviRiga(false);
    } else if (m_stato == dsInsert) {
        ScriviRiga(true);
    }
}

// Relies on the order built in ScriviRiga: identity in column 0, then the dataset's columns. A
// name that is not found gives -1 and keeps the buffer's value, hence the test for col > 0.
void TDataSet::LeggiRigaRitornata(QSqlQuery& q, QVector<QVariant>& riga, QVariant& id) const {
    id = q.value(0);
    // The record is read once: a wide row would otherwise cost its width
    // squared in name look-ups.
    const QSqlRecord rec = Sessione()->Dialetto().RecordRisultato(q);
    for (int i = 0; i < FieldCount(); ++i) {
        const int col = rec.indexOf(m_campi[static_cast<size_t>(i)]->FieldName());
        riga[i] = col > 0 ? ConvertiComeDataSet(q.value(col), m_campi[static_cast<size_t>(i)]->DataType())
                          : m_buffer[i];
    }
}

// Memory changes only after the engine has confirmed exactly one row. If the write throws, the
// state, buffer and flags are still those of the edit, so the caller can correct a field and Post
// again, or Cancel.
void TDataSet::ScriviRiga(bool inserimento) {
    TSessioneDataSet* db = Sessione();
    const TDialettoDB& d = db->Dialetto();
    const QString tabella = TDialettoDB::PreparaTesto(TabellaAggiornamento());
    QStringList nomi;
    QVariantList valori;
    for (int i = 0; i < FieldCount(); ++i) {
        // Untouched columns stay out of the statement: an insert leaves them to the table's
        // defaults, and an update does not overwrite what others may have changed there. The
        // returning clause brings their current values back.
        if (!m_modificato[i]) continue;
        nomi << m_campi[static_cast<size_t>(i)]->FieldName();
        valori << m_buffer[i];
    }
    // The row comes back as the dataset's own columns, named: a fixed shape,
    // so that the statement can be kept and run again.
    QStringList colonne;
    for (const auto& c : m_campi)
        colonne << c->FieldName();
    const QString ritorno = QStringLiteral(" returning ") + d.EspressioneIdRiga() +
                            (colonne.isEmpty() ? QString() : QStringLiteral(", ") + colonne.join(u','));
    QString sql;
    if (inserimento) {
        if (nomi.isEmpty()) {
            sql = QStringLiteral("insert into ") + tabella + QStringLiteral(" default values") + ritorno;
        } else {
            QStringList segnaposto;
            for (qsizetype i = 0; i < nomi.size(); ++i)
                segnaposto << QStringLiteral("?");
            sql = QStringLiteral("insert into ") + tabella + QStringLiteral(" (") + nomi.join(u',') +
                  QStringLiteral(") values (") + segnaposto.join(u',') + QStringLiteral(")") + ritorno;
        }
    } else {
        QStringList assegnazioni;
        for (const QString& n : nomi)
            assegnazioni << n + QStringLiteral(" = ?");
        sql = QStringLiteral("update ") + tabella + QStringLiteral(" set ") + assegnazioni.join(u',') +
              QStringLiteral(" where ") + d.CondizioneIdRiga() + ritorno;
        // The identity goes last because the where clause follows the set list. Changing two
        // columns binds the two new values, then the identity.
        valori << m_idRighe[static_cast<size_t>(m_pos)];
    }
    QVector<QVariant> riga = m_buffer;
    QVariant id;
    db->EseguiConRitentativi(ClassName(), QStringLiteral("Apply"), [&] {
        // Counted afresh in each attempt, otherwise rows from a failed try would add to those of
        // the next and a good write would look like two.
        int righe = 0;
        db->EseguiPreparata(sql, valori, [&](QSqlQuery& q) {
            while (q.next()) {
                if (++righe == 1) LeggiRigaRitornata(q, riga, id);
            }
        });
        if (righe != 1)
            throw EErroreDB(QStringLiteral("Il record non è stato scritto: righe interessate %1 invece di 1 "
                                           "(modificato o eliminato da un altro utente?)")
                                .arg(righe));
    });
    if (inserimento) {
        // Rows and identities are inserted at the same index, which keeps them paired, and the new
        // row becomes the current one.
        const auto pos = static_cast<size_t>(std::clamp(m_posInserimento, 0, RecordCount()));
        m_righe.insert(m_righe.begin() + static_cast<std::ptrdiff_t>(pos), riga);
        m_idRighe.insert(m_idRighe.begin() + static_cast<std::ptrdiff_t>(pos), id);
        m_pos = static_cast<int>(pos);
    } else {
        m_righe[static_cast<size_t>(m_pos)] = riga;
        // The returned identity replaces the old one, so the next update or delete of this row
        // looks for the one the engine has just given.
        m_idRighe[static_cast<size_t>(m_pos)] = id;
    }
    m_eof = m_bof = false;
    m_stato = dsBrowse;
    m_buffer.clear();
    m_modificato.clear();
}

void TDataSet::Delete() {
    ControllaModificabile();
    // A row being inserted is not in the table yet, so deleting it only drops the buffer.
    if (m_stato == dsInsert) return Cancel();
    Cancel();
    if (m_righe.empty()) throw EErroreDB(QStringLiteral("Nessun record da eliminare"));
    TSessioneDataSet* db = Sessione();
    const QString sql = QStringLiteral("delete from ") + TDialettoDB::PreparaTesto(TabellaAggiornamento()) +
                        QStringLiteral(" where ") + db->Dialetto().CondizioneIdRiga();
    const QVariant id = m_idRighe[static_cast<size_t>(m_pos)];
    db->EseguiConRitentativi(ClassName(), QStringLiteral("Apply"), [&] {
        int righe = 0;
        db->EseguiPreparata(sql, {id}, [&](QSqlQuery& q) { righe = q.numRowsAffected(); });
        if (righe != 1)
            throw EErroreDB(
                QStringLiteral("Il record non è stato eliminato: righe interessate %1 invece di 1 "
                               "(modificato o eliminato da un altro utente?)")
                    .arg(righe));
    });
    m_righe.erase(m_righe.begin() + m_pos);
    m_idRighe.erase(m_idRighe.begin() + m_pos);
    // The following row slides into the freed place and becomes current. Deleting the last of 5
    // rows leaves m_pos at 4 with 4 rows, so it steps back to 3.
    if (m_pos >= RecordCount()) m_pos = std::max(0, RecordCount() - 1);
    m_eof = m_righe.empty();
    m_bof = m_righe.empty();
}

// ---------------------------------------------------------------------------
// TUniQuery, TUniTable

QString TUniQuery::TabellaAggiornamento() const {
    // Only a plain select of named columns (or *) from one table can carry the
    // row identity without changing what it returns.
    static const QRegularExpression semplice(
        QStringLiteral(R"(^\s*select\s+(\*|[A-Za-z_][A-Za-z0-9_]*(\s*,\s*[A-Za-z_][A-Za-z0-9_]*)*)\s+from\s+)"
                       R"(([#A-Za-z_][A-Za-z0-9_]*)(\s+(where|order)\b.*)?\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Group 1 is the column list and group 3 the table: "select a, b from t where a = 1" gives "a,
    // b" and "t". A join, a table alias or an expression such as a+1 does not match, and the
    // dataset is read-only.
    const auto m = semplice.match(SQL);
    if (!m.hasMatch()) return QString();
    const QString colonne = m.captured(1).toLower();
    if (colonne.split(u',').contains(QStringLiteral("distinct")) ||
        colonne.startsWith(QStringLiteral("distinct")))
        return QString();
    return m.captured(3);
}

QString TUniQuery::TestoEsecuzione() const {
    if (!ConIdRiga()) return SQL;
    static const QRegularExpression inizio(QStringLiteral(R"(^\s*select\s+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Works on a copy, so SQL stays as the caller wrote it. Only the leading select is replaced:
    // "select a from t" becomes a select of the identity as iva_id_riga, then a, from t.
    QString s = SQL;
    return s.replace(inizio, QStringLiteral("select ") + Sessione()->Dialetto().EspressioneIdRiga() +
                                 QStringLiteral(" as ") + COLONNA_ID_RIGA + QStringLiteral(", "));
}

QString TUniTable::TestoSQL() const {
    return QStringLiteral("select * from ") + TableName;
}

QString TUniTable::TestoEsecuzione() const {
    return QStringLiteral("select ") + Sessione()->Dialetto().EspressioneIdRiga() + QStringLiteral(" as ") +
           COLONNA_ID_RIGA + QStringLiteral(", * from ") + TableName;
}

// ---------------------------------------------------------------------------
// Commands

void TUniSQL::EseguiOperazione() {
    QSqlQuery q = Sessione()->EseguiDiretto(SQL);
    RowsAffected = q.numRowsAffected();
}

QStringList TUniScript::DividiIstruzioni(const QString& script) {
    QStringList l;
    QString corrente;
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            // Looks for the closing quote, stepping over doubled ones: in 'a''b' the pair in the
            // middle is skipped as two characters and the literal ends at the sixth. With no
            // closing quote, the rest of the script goes into the current statement.
            while (j < n && !(script[j] == c && !(j + 1 < n && script[j + 1] == c)))
                j += (script[j] == c) ? 2 : 1;
            corrente += script.mid(i, j - i + 1);
            i = j;
            continue;
        }
        if (c == u';') {
            if (!corrente.trimmed().isEmpty()) l << corrente.trimmed();
            corrente.clear();
            continue;
        }
        corrente += c;
    }
    if (!corrente.trimmed().isEmpty()) l << corrente.trimmed();
    return l;
}

void TUniScript::EseguiOperazione() {
    // A retried attempt goes on from the statement that failed: the ones
    // before it have already run and must not run twice.
    if (m_prossima == 0) RowsAffected = 0;
    const QStringList istruzioni = DividiIstruzioni(Script);
    // The member is the loop counter, so it survives an exception. If the second of three
    // statements meets a lock, m_prossima stays 1 and the next attempt starts there, with the
    // first statement's rows still in the sum. Script must not change between attempts.
    for (; m_prossima < istruzioni.size(); ++m_prossima) {
        QSqlQuery q = Sessione()->EseguiDiretto(istruzioni[m_prossima]);
        // Qt gives -1 when the number of rows is not known; counting it as 0 keeps it from
        // lowering the sum.
        RowsAffected += std::max(0, q.numRowsAffected());
    }
    m_prossima = 0;
}

void ReExecuteDataSetOnError(TComponenteDB* componente) {
    if (!componente) return;
    // The session decides whether to repeat, and each attempt calls EseguiOperazione again. An
    // implementation must therefore bear being run anew after a failure, as Open does by starting
    // over and TUniScript by resuming.
    componente->Sessione()->EseguiConRitentativi(componente->ClassName(), componente->TipoOperazione(),
                                                 [componente] { componente->EseguiOperazione(); });
}
