/*
 * Reads and writes fields by name, either on an open dataset or directly on a table row found by
 * its key. Reads pass through Converti, which turns dates into text and an empty value into the
 * caller's default. Writes pass through ValorePerColonna for tables and AssegnaCampo for datasets,
 * and both leave rounding and limits of numbers to NumeroPerColonna. In the SQL built here names
 * are part of the text and values are bound by position, so the order of the lists matters
 * throughout. Most public forms catch their errors, report them and answer with the default or
 * false; the table form of SetValoreCampo also works under the table's lock.
 */
#include "database/LibDBCampi.h"

#include "database/LibDB.h"
#include "database/LibDBCampiInterni.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBTabelle.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibStringUtils.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

namespace {

const QString ACapo = QStringLiteral("\r\n");

// The public reads and writes ask this first. The shared helpers further down (LeggiPrimaRiga,
// ColonneTabella, EseguiConValori) use UniDB without a test and count on their callers for it.
bool Connesso() {
    return UniDB && UniDB->Connesso();
}

// A date goes through DataToStr because QVariant's own text for it is the ISO form, which is not
// the form used for the dates that reads return.
QString TestoValore(const QVariant& v) {
    if (v.metaType().id() == QMetaType::QDate) return DataToStr(v.toDate());
    return v.toString();
}

QString Unisci(const QVariantList& valori) {
    QStringList l;
    for (const QVariant& v : valori)
        l << TestoValore(v);
    return l.join(ACapo);
}

QString NomeTabellaDataSet(TDataSet* ds) {
    return UniDB ? UniDB->GetNomeTabellaFromDataSet(ds) : QString();
}

// The answer of a read from a raw value of a column of that type.
QVariant Converti(const QVariant& grezzo, QMetaType::Type tipo, const TOpzioniLettura& opzioni) {
    // The order matters: dates become text first, then emptiness is judged, and only a value that
    // is left is converted to the type asked for.
    QVariant v = grezzo;
    if (tipo == QMetaType::QDate && !v.isNull()) {
        // The column's type and the value's type can differ: a date column may deliver its value
        // as text, which is then read in ISO form.
        QDate d = v.metaType().id() == QMetaType::QString ? QDate::fromString(v.toString(), Qt::ISODate)
                                                          : v.toDate();
        v = DataToStr(d);
    }
    // The default goes back exactly as the caller gave it, without conversion to TipoValore. A
    // caller that asks for TV_INTEGER has to supply a default that is itself a whole number.
    if (IsValoreVuoto(v)) return opzioni.Default;
    bool ok = true;
    switch (opzioni.TipoValore) {
    case TV_INTEGER: {
        const double d = v.toString().trimmed().toDouble(&ok);
        if (!ok) throw EConvertError(QStringLiteral("'%1' non è un valore intero valido").arg(v.toString()));
        return QVariant(int(std::llround(d)));
    }
    case TV_DOUBLE: {
        // Only text needs parsing here; a value that is already a number is taken directly,
        // without a detour through its text.
        const double d =
            v.metaType().id() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' non è un valore numerico valido").arg(v.toString()));
        return QVariant(d);
    }
    case TV_STRING:
        return QVariant(v.toString());
    default:
        // The value keeps the type it was read with, except that a date is already text at this
        // point.
        return v;
    }
}

// The key condition "(k1 = ?) and (k2 = ?)".
QString CondizioneChiavi(const QStringList& campiChiave) {
    // Two names give "(key1 = ?) and (key2 = ?)". An empty list would leave "where" with nothing
    // after it, so the callers refuse it beforehand.
    QStringList l;
    for (const QString& c : campiChiave)
        l << QStringLiteral("(") + c + QStringLiteral(" = ?)");
    return l.join(QStringLiteral(" and "));
}

// Dates stay dates and everything else is bound as text, so the number 7 goes out as "7". The
// order is that of the names in CondizioneChiavi.
QVariantList ParametriChiave(const QVariantList& valori) {
    QVariantList p;
    for (const QVariant& v : valori)
        p << (v.metaType().id() == QMetaType::QDate ? v : QVariant(TestoValore(v)));
    return p;
}

// One blank part is enough, because the rest of the key would not point to a single row. An empty
// list answers false, so the number of keys has to be checked separately.
bool ChiaviVuote(const QVariantList& valori) {
    for (const QVariant& v : valori)
        if (IsValoreVuoto(v)) return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Helpers shared with the other units of the layer

bool LeggiPrimaRiga(const QString& sql, const QVariantList& parametri, TRigaLetta& riga) {
    // Needs an open connection. When no row is found, Nomi and Tipi are still filled from the
    // result's columns while Valori stays empty, so values may be taken by index only after true.
    bool trovata = false;
    UniDB->EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
        UniDB->EseguiPreparata(sql, parametri, [&](QSqlQuery& q) {
            const QSqlRecord rec = UniDB->Dialetto().RecordRisultato(q);
            // The three lists are emptied inside the step because EseguiConRitentativi may run it
            // again; otherwise a second try would add its columns after those of the first and the
            // indexes would no longer match.
            riga.Nomi.clear();
            riga.Tipi.clear();
            riga.Valori.clear();
            for (int i = 0; i < rec.count(); ++i) {
                riga.Nomi << rec.fieldName(i);
                // The type seen by the driver is only the starting point; the dialect has the last
                // word on what the column holds, and Converti relies on that to recognise dates.
                riga.Tipi << UniDB->Dialetto().TipoColonnaRisultato(
                    q, i, static_cast<QMetaType::Type>(rec.field(i).metaType().id()));
            }
            trovata = q.next();
            if (trovata)
                for (int i = 0; i < rec.count(); ++i)
                    riga.Valori << q.value(i);
        });
    });
    return trovata;
}

// Letter case is ignored, so a name is found however the database spells it in the result. The
// answer also indexes Tipi and Valori, which run in step with Nomi; -1 means no such column.
int TRigaLetta::Indice(const QString& nome) const {
    for (qsizetype i = 0; i < Nomi.size(); ++i)
        if (Nomi[i].compare(nome, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// The result can be null. ValoriPerColonne then passes the values on unchanged, while the table
// form of SetValoreCampo treats every field as missing. The loop returns at the first name it
// lacks, so the catalogue is read again once at the most, however many names are absent.
std::shared_ptr<const TInfoTabella> ColonneTabella(const QString& nomeTabella, const QStringList& nomi) {
    std::shared_ptr<const TInfoTabella> info = UniDB->InfoTabella(nomeTabella);
    // A name the kept list lacks may be a column another program has just
    // added: the catalogue is read again once before it counts as missing.
    for (const QString& n : nomi)
        if (!info || !info->Contiene(n)) return UniDB->InfoTabella(nomeTabella, true);
    return info;
}

// Gives the rows touched by the last run of the statement, not a sum over the attempts, since each
// run overwrites the count. SetValoreCampo takes a count above 0 as proof that the row exists.
int EseguiConValori(const QString& classe, const QString& sql, const QVariantList& parametri) {
    int righe = 0;
    UniDB->EseguiConRitentativi(classe, QStringLiteral("Execute"), [&] {
        UniDB->EseguiPreparata(sql, parametri, [&](QSqlQuery& q) { righe = q.numRowsAffected(); });
    });
    return righe;
}

// ---------------------------------------------------------------------------

bool IsValoreVuoto(const QVariant& valore) {
    if (valore.isNull()) return true;
    // Decided on the stored type: a number or a flag always has a text, and
    // making it for every value read costs more than the read itself. Only
    // the rare other types are turned into text.
    switch (valore.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString*>(valore.constData())->isEmpty();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray*>(valore.constData())->isEmpty();
    case QMetaType::QDate:
        // A date object that holds no valid day counts as empty, even though the variant itself is
        // not null.
        return !static_cast<const QDate*>(valore.constData())->isValid();
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        // Zero and false are values, not blanks: a stored 0 is read as 0 and does not give way to
        // the caller's default.
        return false;
    default:
        return TestoValore(valore).isEmpty();
    }
}

namespace {
// Exact powers of ten, up to the widest column's whole digits: rounding and
// range checks run for every value written, so no power is computed.
constexpr double Potenze10[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
} // namespace

double ArrotondaDecimali(double valore, int decimali) {
    // A negative number of decimals means no rounding. Infinity and NaN have no digits to work on
    // and go back as they came.
    if (decimali < 0 || !std::isfinite(valore)) return valore;
    // Most values already have no more decimals than asked: when the value
    // is exactly the nearest double to a whole number of units, its shortest
    // text has at most that many decimals and the text rounding below would
    // give it back unchanged, so the text is never made.
    if (decimali <= 15) {
        // 12.5 to two decimals gives 1250, a whole number that divided by 100 is 12.5 again, so it
        // returns at once. The bound is 2^52: from there on every double is whole and the test
        // would say nothing. Staying at 15 decimals keeps the index inside the table.
        const double unita = valore * Potenze10[decimali];
        if (std::fabs(unita) < 4503599627370496.0 && unita == std::nearbyint(unita) &&
            unita / Potenze10[decimali] == valore)
            return valore;
    }
    // The format 'f' writes no exponent, so the text is just a sign, digits and at most one point,
    // which the positions below depend on.
    const QString testo = QString::number(valore, 'f', QLocale::FloatingPointShortest);
    const qsizetype punto = testo.indexOf(u'.');
    if (punto < 0 || testo.size() - punto - 1 <= decimali) return valore;
    const bool negativo = testo.startsWith(u'-');
    // The digits kept, without sign and point: 9.999 to two decimals gives "999". The sign is put
    // back at the end, so negative values round by their size: -0.999 becomes -1.
    QString cifre = testo.mid(negativo ? 1 : 0, punto - (negativo ? 1 : 0)) + testo.mid(punto + 1, decimali);
    // The first dropped digit settles the matter; the ones after it cannot change a rounding where
    // a half goes up.
    const bool suPiu = testo.at(punto + 1 + decimali) >= u'5';
    if (suPiu) {
        // The carry runs from the right: a 9 becomes 0 and passes it on, any other digit takes it
        // and stops. "999" turns into "000", no digit has taken the carry, and a leading 1 makes
        // "1000".
        qsizetype i = cifre.size() - 1;
        for (; i >= 0; --i) {
            if (cifre[i] == u'9') {
                cifre[i] = u'0';
            } else {
                cifre[i] = QChar(cifre[i].unicode() + 1);
                break;
            }
        }
        if (i < 0) cifre.prepend(u'1');
    }
    // Counted after the carry, so a digit gained in front belongs to the whole part: "1000" with
    // two decimals is cut into "10" and "00", which is 10.00.
    const qsizetype interi = cifre.size() - decimali;
    const QString risultato = (negativo ? QStringLiteral("-") : QString()) + cifre.left(interi) +
                              QStringLiteral(".") + cifre.mid(interi);
    return risultato.toDouble();
}

namespace {
// From 2^53 on a double no longer holds every whole number.
constexpr double LIMITE_INTERI_DOUBLE = 9007199254740992.0;

// The whole number a text writes ("9999999999999999", "-9007199254740993,00"):
// false when it has a fraction or does not fit 64 bits.
bool InteroDaTesto(QString t, qlonglong& n) {
    // The comma is looked for only when there is no point. In "1.234,00" the comma then stands
    // among the supposed decimals and the text is refused. The parameter is a copy, so cutting it
    // does not touch the caller's text.
    qsizetype separatore = t.indexOf(u'.');
    if (separatore < 0) separatore = t.indexOf(u',');
    if (separatore >= 0) {
        for (qsizetype i = separatore + 1; i < t.size(); ++i)
            if (t[i] != u'0') return false;
        t.truncate(separatore);
    }
    bool ok = false;
    // Fails on more than 64 bits and on forms with an exponent, such as "1e17"; NumeroPerColonna
    // then goes on with the double.
    n = t.toLongLong(&ok);
    return ok;
}

QVariant InteroPerColonna(qlonglong n, int cifreIntere) {
    // The limit is 10 to the power of cifreIntere and is itself excluded on both sides: three
    // digits admit -999 to 999. Callers pass at most 18 digits, as 10^18 still fits 64 bits and
    // 10^19 does not.
    qlonglong limite = 1;
    for (int i = 0; i < cifreIntere; ++i)
        limite *= 10;
    if (n > -limite && n < limite) return QVariant(n);
    throw EConvertError(
        QStringLiteral("Il valore %1 supera il massimo ammesso (%2 cifre intere)").arg(n).arg(cifreIntere));
}

QVariant NumeroPerColonna(const QVariant& valore, int decimali, int cifreIntere) {
    // An empty value is written to a numeric column as 0, not as null.
    if (IsValoreVuoto(valore)) return QVariant(0.0);
    bool ok = false;
    double d = 0;
    const int tipo = valore.metaType().id();
    if (tipo == QMetaType::QString) {
        QString t = valore.toString().trimmed();
        d = t.toDouble(&ok);
        // The point is tried first, then the comma as decimal sign: "12,5" becomes 12.5. Text with
        // both signs fails, as "1.234,50" turns into "1.234.50", and ends in the exception below.
        if (!ok) d = t.replace(u',', u'.').toDouble(&ok);
        // A whole amount past 2^53 goes to the column as the integer it
        // is: its double would lose the units.
        qlonglong n = 0;
        // The sixteen digits "9999999999999999" as a double would be 10000000000000000, one unit
        // too many; as an integer they pass unchanged through a column of 16 whole digits. Below
        // 2^53 the double is exact for whole numbers and the ordinary path is enough.
        if (ok && std::fabs(d) >= LIMITE_INTERI_DOUBLE && cifreIntere <= 18 && InteroDaTesto(t, n))
            return InteroPerColonna(n, cifreIntere);
    } else {
        // 64-bit integers have the same limit as text: past 2^53 either way they skip the double.
        // Smaller ones go on below like the other numbers.
        if ((tipo == QMetaType::LongLong || tipo == QMetaType::ULongLong) && cifreIntere <= 18) {
            const qlonglong n = valore.toLongLong(&ok);
            if (ok && (n >= qlonglong(LIMITE_INTERI_DOUBLE) || n <= -qlonglong(LIMITE_INTERI_DOUBLE)))
                return InteroPerColonna(n, cifreIntere);
        }
        d = valore.toDouble(&ok);
    }
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' non è un valore numerico valido").arg(valore.toString()));
    // Rounding comes before the range check because it can add a digit. 999.996 with two decimals
    // and three whole digits becomes 1000, which is no longer below 10^3 and is refused.
    d = ArrotondaDecimali(d, decimali);
    // cifreIntere indexes the table of powers, whose last entry is 10^16, so a column kind with
    // more whole digits needs a longer table. Infinity and NaN fail the first test and are refused
    // as well.
    if (std::isfinite(d) && std::fabs(d) < Potenze10[cifreIntere]) return QVariant(d);
    throw EConvertError(QStringLiteral("Il valore %1 supera il massimo ammesso (%2 cifre intere)")
                            .arg(QString::number(d, 'f', QLocale::FloatingPointShortest))
                            .arg(cifreIntere));
}
} // namespace

QVariant ValorePerColonna(TTipoCampo tipo, const QVariant& valore) {
    switch (tipo) {
    case tcDate: {
        // An empty date becomes a null that still carries the date type, so the column is cleared
        // instead of receiving an empty text.
        if (IsValoreVuoto(valore)) return QVariant(QMetaType(QMetaType::QDate));
        if (valore.metaType().id() == QMetaType::QDate) return valore;
        // The time of day is dropped, since the column holds a day alone.
        if (valore.metaType().id() == QMetaType::QDateTime) return valore.toDateTime().date();
        const QString t = valore.toString().trimmed();
        // ISO text is tried first and StrToData second; the exception comes only when both refuse.
        // The written value is always a date, never the text it was given as.
        QDate d = QDate::fromString(t, Qt::ISODate);
        if (!d.isValid() && !StrToData(t, &d))
            throw EConvertError(QStringLiteral("'%1' non è una data valida").arg(t));
        return d;
    }
    case tcFloat:
    case tcInteger:
    case tcPercent:
    case tcExtended:
        // The kind of column indexes both tables, so a new numeric kind needs its entry in each:
        // the decimals to round to and the whole digits to allow.
        return NumeroPerColonna(valore, DecimaliTipoCampo[tipo], CifreInterneTipoCampo[tipo]);
    case tcText:
    case tcMemo:
        // Whatever arrives is written as text, and a date takes the form given by DataToStr, the
        // same that reads return.
        return QVariant(TestoValore(valore));
    case tcUnknown:
        break;
    }
    return valore;
}

// ---------------------------------------------------------------------------
// Reads from datasets

QVariant ValoreLetto(const QVariant& grezzo, QMetaType::Type tipo, const TOpzioniLettura& opzioni) {
    // Opens the conversion of the reads to callers that already hold a raw value. Nothing is
    // caught here: a text that is no number throws to the caller, unlike in the forms below.
    return Converti(grezzo, tipo, opzioni);
}

QVariant GetValoreCampo(TDataSet* dataSet, const QString& nomeCampo, const TOpzioniLettura& opzioni) {
    if (!Connesso() || !dataSet) return opzioni.Default;
    try {
        const TField* f = dataSet->FindField(nomeCampo);
        if (!f) {
            // ShowError governs only the message about a missing field. An exception is reported
            // in any case, and both end in the default.
            if (opzioni.ShowError)
                ViewMessaggio({QStringLiteral("Nome campo non trovato"),
                               QStringLiteral("Nome campo: ") + nomeCampo,
                               QStringLiteral("Nome tabella: ") + NomeTabellaDataSet(dataSet)},
                              QString(), tmInformazione);
            return opzioni.Default;
        }
        return Converti(f->Value(), f->DataType(), opzioni);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("GetValoreCampo"),
                              {QStringLiteral("Nome campo: ") + nomeCampo,
                               QStringLiteral("Nome tabella: ") + NomeTabellaDataSet(dataSet)});
        return opzioni.Default;
    }
}

namespace {
// Records count from 1, and 0 or less means the current one. The comparison spares a move when the
// dataset already stands there.
void VaiARecord(TDataSet* ds, int numeroRecord) {
    if (numeroRecord > 0 && numeroRecord != ds->RecNo()) ds->SetRecNo(numeroRecord);
}
} // namespace

QVariant GetValoreCampo(TDataSet* dataSet, int numeroRecord, const QString& nomeCampo,
                        const TOpzioniLettura& opzioni) {
    if (!Connesso() || !dataSet) return opzioni.Default;
    try {
        // Only the move needs a try here, since the form called at the end catches its own errors.
        // The dataset is not taken back: it stays on the record it was moved to.
        VaiARecord(dataSet, numeroRecord);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("GetValoreCampo"),
                              {QStringLiteral("Numero record: %1").arg(numeroRecord),
                               QStringLiteral("Nome campo: ") + nomeCampo,
                               QStringLiteral("Nome tabella: ") + NomeTabellaDataSet(dataSet)});
        return opzioni.Default;
    }
    return GetValoreCampo(dataSet, nomeCampo, opzioni);
}

QVariant GetValoreCampo(TDataSet* dataSet, int numeroRecord, int numeroCampo,
                        const TOpzioniLettura& opzioni) {
    if (!Connesso() || !dataSet) return opzioni.Default;
    try {
        VaiARecord(dataSet, numeroRecord);
        // Callers count fields from 1, the dataset from 0: field 1 is Fields(0).
        const TField* f = dataSet->Fields(numeroCampo - 1);
        if (!f) {
            if (opzioni.ShowError)
                ViewMessaggio({QStringLiteral("Numero campo non trovato"),
                               QStringLiteral("Numero campo: %1").arg(numeroCampo),
                               QStringLiteral("Nome tabella: ") + NomeTabellaDataSet(dataSet)},
                              QString(), tmInformazione);
            return opzioni.Default;
        }
        return Converti(f->Value(), f->DataType(), opzioni);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("GetValoreCampo"),
                              {QStringLiteral("Numero records: %1").arg(numeroRecord),
                               QStringLiteral("Numero campo: %1").arg(numeroCampo),
                               QStringLiteral("Nome tabella: ") + NomeTabellaDataSet(dataSet)});
        return opzioni.Default;
    }
}

QVariant GetValoreCampo(TDataSet* dataSet, const QString& campiChiave, const QVariantList& valoriChiave,
                        const QString& nomeCampo, const TOpzioniLettura& opzioni) {
    if (!Connesso() || !dataSet) return opzioni.Default;
    try {
        // The key names come in one text separated by ";", so "key1;key2" needs two values in the
        // same order. A row that is not found gives the default without a message, even with
        // ShowError, and a successful search leaves the dataset on the row it found.
        if (!dataSet->Locate(campiChiave.split(u';'), valoriChiave, loCaseInsensitive))
            return opzioni.Default;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("GetValoreCampo"),
                              {QStringLiteral("Nome campo: ") + nomeCampo,
                               QStringLiteral("Nome tabella: ") + NomeTabellaDataSet(dataSet)});
        return opzioni.Default;
    }
    return GetValoreCampo(dataSet, nomeCampo, opzioni);
}

// ---------------------------------------------------------------------------
// Reads from tables

namespace {

QVariant LeggiCampoPerChiavi(const QString& tabella, const QStringList& campiChiave,
                             const QVariantList& valoriChiave, const QString& nomeCampo,
                             const TOpzioniLettura& opzioni) {
    // Built outside the try so that the report can show it. At most one row is asked for and no
    // order is given, so when the key fits several rows the database decides which one answers.
    const QString sql =
        UniDB->Dialetto().LimitaRighe(QStringLiteral("select ") + nomeCampo + QStringLiteral(" from ") +
                                          tabella + QStringLiteral(" where ") + CondizioneChiavi(campiChiave),
                                      1);
    try {
        TRigaLetta riga;
        if (!LeggiPrimaRiga(sql, ParametriChiave(valoriChiave), riga)) {
            if (opzioni.ShowError)
                ViewMessaggio({QStringLiteral("Funzione: SQLGetValoreCampo"),
                               QStringLiteral("Record non trovato"), QStringLiteral("Tabella: ") + tabella,
                               QStringLiteral("Nome campo: ") + nomeCampo,
                               QStringLiteral("Nome campo chiave: ") + campiChiave.join(ACapo),
                               QStringLiteral("Valore campo chiave: ") + Unisci(valoriChiave)},
                              QString(), tmAttenzione);
            return opzioni.Default;
        }
        // The select names one column, hence position 0. The conversion stands inside the try, so
        // a value that does not fit the requested type is reported with the statement and answered
        // with the default.
        return Converti(riga.Valori.value(0), riga.Tipi.value(0), opzioni);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("SQLGetValoreCampo"),
                              {QStringLiteral("Tabella: ") + tabella,
                               QStringLiteral("Nome campo: ") + nomeCampo,
                               QStringLiteral("Nome Campo chiave: ") + campiChiave.join(ACapo),
                               QStringLiteral("Valore campo chiave: ") + Unisci(valoriChiave),
                               QStringLiteral("SQL Text: ") + sql});
        return opzioni.Default;
    }
}

// The order of the lines counts: SQLGetValoreCampo inserts the field name at position 3, right
// after the table and before the key.
QStringList RigheChiaveNonAssegnata(const QString& funzione, const QString& secondaRiga,
                                    const QString& tabella, const QStringList& campiChiave,
                                    const QVariantList& valoriChiave) {
    return {QStringLiteral("Funzione: ") + funzione, secondaRiga, QStringLiteral("Nome tabella: ") + tabella,
            QStringLiteral("Nome campo chiave: ") + campiChiave.join(ACapo),
            QStringLiteral("Valore campo chiave: ") + Unisci(valoriChiave)};
}

// The error shown when the field names and the value slots differ in number.
void MostraCampiDiversiDaValori(const QString& funzione, const QString& tabella, const QString& valoreChiave,
                                const QStringList& nomeCampi, const QVariantList& valori) {
    ViewMessaggio({QStringLiteral("Funzione: ") + funzione, QStringLiteral("Size campi <> valori"),
                   QStringLiteral("Nome tabella: ") + tabella,
                   QStringLiteral("Valore campo chiave: ") + valoreChiave,
                   QStringLiteral("Nome campi: ") + nomeCampi.join(ACapo),
                   QStringLiteral("Valore campi: ") + Unisci(valori)},
                  QString(), tmErrore);
}

// Reads the fields of the first row of the keys into valori.
bool LeggiCampiPerChiavi(const QString& funzione, const QString& tabella, const QStringList& campiChiave,
                         const QVariantList& valoriChiave, const QStringList& nomeCampi, QVariantList& valori,
                         bool showError) {
    // Cleared before the read, so a row that is missing does not leave the caller with old values.
    // The number of slots stays the same and has to match nomeCampi, which both callers check
    // first.
    for (QVariant& v : valori)
        v = QVariant();
    // All columns are read instead of the named ones, so a name that does not exist costs only its
    // own slot; named in the select, it would make the whole statement fail.
    const QString sql =
        UniDB->Dialetto().LimitaRighe(QStringLiteral("select * from ") + tabella + QStringLiteral(" where ") +
                                          CondizioneChiavi(campiChiave),
                                      1);
    try {
        TRigaLetta riga;
        if (!LeggiPrimaRiga(sql, ParametriChiave(valoriChiave), riga)) {
            if (showError)
                ViewMessaggio({QStringLiteral("Funzione: ") + funzione,
                               QStringLiteral("Dato inesistente in tabella: ") + tabella,
                               QStringLiteral("Nome tabella: ") + tabella,
                               QStringLiteral("Valore campo chiave: ") + Unisci(valoriChiave),
                               QStringLiteral("Nome campi: ") + nomeCampi.join(ACapo),
                               QStringLiteral("SQL: ") + sql},
                              QString(), tmAttenzione);
            return false;
        }
        // An empty column comes back as an empty text, not as a null variant. Dates arrive as text
        // and the other values keep their type.
        TOpzioniLettura opz{QString(), showError, TV_VARIANT};
        for (qsizetype i = 0; i < nomeCampi.size(); ++i) {
            const int c = riga.Indice(nomeCampi[i]);
            if (c < 0) {
                if (showError)
                    ViewMessaggio({QStringLiteral("Nome campo non trovato"),
                                   QStringLiteral("Nome campo: ") + nomeCampi[i],
                                   QStringLiteral("Nome tabella: ") + tabella},
                                  QString(), tmInformazione);
                // A missing column does not spoil the read: its slot gets an empty text, the other
                // fields are still filled and the answer is true.
                valori[i] = QString();
                continue;
            }
            valori[i] = Converti(riga.Valori[c], riga.Tipi[c], opz);
        }
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(funzione, {QStringLiteral("Nome tabella: ") + tabella,
                                         QStringLiteral("Valore campo chiave: ") + Unisci(valoriChiave),
                                         QStringLiteral("Nome campi: ") + nomeCampi.join(ACapo),
                                         QStringLiteral("Valore campi: ") + Unisci(valori),
                                         QStringLiteral("SQL: ") + sql});
        // An error halfway, for example at the third of five fields, would leave two filled slots.
        // They are emptied together, after the report has shown them.
        for (QVariant& v : valori)
            v = QVariant();
        return false;
    }
}

} // namespace

QVariant SQLGetValoreCampo(const QString& nomeTabella, const QString& campoChiave,
                           const QVariant& valoreCampoChiave, const QString& nomeCampo,
                           const TOpzioniLettura& opzioni) {
    // A blank key is no error for a read: the default comes back with no query and no message,
    // even with ShowError.
    if (!Connesso() || IsValoreVuoto(valoreCampoChiave)) return opzioni.Default;
    return LeggiCampoPerChiavi(nomeTabella, {campoChiave}, {valoreCampoChiave}, nomeCampo, opzioni);
}

QVariant SQLGetValoreCampo(const QString& nomeTabella, const QStringList& campiChiave,
                           const QVariantList& valoriChiave, const QString& nomeCampo,
                           const TOpzioniLettura& opzioni) {
    if (!Connesso()) return opzioni.Default;
    // Lists of keys that are empty or do not pair up are a mistake in the call, so the message
    // appears whatever ShowError says. Blank key values are sorted out afterwards and stay silent.
    if (campiChiave.isEmpty() || campiChiave.size() != valoriChiave.size()) {
        QStringList righe =
            RigheChiaveNonAssegnata(QStringLiteral("SQLGetValoreCampo"),
                                    campiChiave.isEmpty() ? QStringLiteral("Nome campo chiave non assegnato")
                                                          : QStringLiteral("Size nome campi <> Valori"),
                                    nomeTabella, campiChiave, valoriChiave);
        righe.insert(3, QStringLiteral("Nome campo: ") + nomeCampo);
        ViewMessaggio(righe, QString(), tmErrore);
        return opzioni.Default;
    }
    if (ChiaviVuote(valoriChiave)) return opzioni.Default;
    return LeggiCampoPerChiavi(nomeTabella, campiChiave, valoriChiave, nomeCampo, opzioni);
}

bool GetValoreCampi(const QString& nomeTabella, const QString& campoChiave, const QVariant& valoreCampoChiave,
                    const QStringList& nomeCampi, QVariantList& valori, bool showError) {
    if (!Connesso() || IsValoreVuoto(valoreCampoChiave)) return false;
    // valori is input as well as output: the caller has to give it one slot for each field name.
    // On the refusals here and above it keeps its contents, as the clearing takes place in
    // LeggiCampiPerChiavi.
    if (nomeCampi.size() != valori.size()) {
        MostraCampiDiversiDaValori(QStringLiteral("GetValoreCampi"), nomeTabella,
                                   TestoValore(valoreCampoChiave), nomeCampi, valori);
        return false;
    }
    return LeggiCampiPerChiavi(QStringLiteral("GetValoreCampi"), nomeTabella, {campoChiave},
                               {valoreCampoChiave}, nomeCampi, valori, showError);
}

bool SQLGetValoreCampi(const QString& nomeTabella, const QStringList& campiChiave,
                       const QVariantList& valoriChiave, const QStringList& nomeCampi, QVariantList& valori,
                       bool showError) {
    if (!Connesso()) return false;
    const QString funzione = QStringLiteral("SQLGetValoreCampi");
    if (campiChiave.isEmpty() || campiChiave.size() != valoriChiave.size()) {
        QStringList righe = RigheChiaveNonAssegnata(
            funzione,
            campiChiave.isEmpty() ? QStringLiteral("Nome campo chiave non assegnato")
                                  : QStringLiteral("Size nome campo chiave <> Valore campo chiave"),
            nomeTabella, campiChiave, valoriChiave);
        righe << QStringLiteral("Nome campi: ") + nomeCampi.join(ACapo);
        ViewMessaggio(righe, QString(), tmErrore);
        return false;
    }
    if (nomeCampi.size() != valori.size()) {
        MostraCampiDiversiDaValori(funzione, nomeTabella, Unisci(valoriChiave), nomeCampi, valori);
        return false;
    }
    // Comes after the checks on the lists, so a wrong call is shown even when its key happens to
    // be blank. A blank key itself answers false without a message and leaves valori untouched.
    if (ChiaviVuote(valoriChiave)) return false;
    return LeggiCampiPerChiavi(funzione, nomeTabella, campiChiave, valoriChiave, nomeCampi, valori,
                               showError);
}

// ---------------------------------------------------------------------------
// Writes to tables

namespace {

// The values converted for their columns; unknown columns keep the value.
QVariantList ValoriPerColonne(const TInfoTabella* info, const QStringList& nomi, const QVariantList& valori) {
    // Names and values pair by index, so valori needs at least as many entries as nomi. Without
    // column information each value counts as tcUnknown and passes through unchanged. A value that
    // its column cannot take throws before any statement is sent.
    QVariantList l;
    l.reserve(nomi.size());
    for (qsizetype i = 0; i < nomi.size(); ++i)
        l << ValorePerColonna(info ? info->Tipo(nomi[i]) : tcUnknown, valori[i]);
    return l;
}

// An empty list is refused because it would produce an update with nothing to set or an insert
// without columns. The caller supplies the wording for a mismatch and the lines that describe its
// own key.
bool ControllaCampi(const QString& funzione, const QString& dimensioni, const QStringList& righeExtra,
                    const QStringList& nomeCampi, const QVariantList& valori) {
    QString seconda;
    if (nomeCampi.isEmpty())
        seconda = QStringLiteral("NomeCampo non assegnato");
    else if (nomeCampi.size() != valori.size())
        seconda = dimensioni;
    else
        return true;
    QStringList righe{QStringLiteral("Funzione: ") + funzione, seconda};
    righe << righeExtra << QStringLiteral("Nome campo: ") + nomeCampi.join(ACapo)
          << QStringLiteral("Valore campo: ") + Unisci(valori);
    ViewMessaggio(righe, QString(), tmErrore);
    return false;
}

} // namespace

bool UpdateValoreCampo(const QString& nomeTabella, const QString& campoChiave,
                       const QVariant& valoreCampoChiave, const QStringList& nomeCampi,
                       const QVariantList& valori) {
    if (!Connesso()) return false;
    const QStringList extra{QStringLiteral("Nome tabella: ") + nomeTabella,
                            QStringLiteral("Nome campo chiave: ") + campoChiave,
                            QStringLiteral("Valore campo chiave: ") + TestoValore(valoreCampoChiave)};
    if (!ControllaCampi(QStringLiteral("UpdateValoreCampo"), QStringLiteral("Size NomeCampi <> Valori"),
                        extra, nomeCampi, valori))
        return false;
    // Reads let a blank key pass in silence; a write is refused with a message, so that a change
    // that was not made does not go unnoticed.
    if (IsValoreVuoto(valoreCampoChiave)) {
        ViewMessaggio(QStringList{QStringLiteral("Funzione: UpdateValoreCampo"),
                                  QStringLiteral("Valore campo chiave non assegnato")} +
                          extra,
                      QString(), tmErrore);
        return false;
    }
    QString sql;
    try {
        QStringList assegnazioni;
        for (const QString& n : nomeCampi)
            assegnazioni << n + QStringLiteral(" = ?");
        sql = QStringLiteral("update ") + nomeTabella + QStringLiteral(" set ") +
              assegnazioni.join(QStringLiteral(", ")) + QStringLiteral(" where ") + campoChiave +
              QStringLiteral(" = ?");
        QVariantList parametri =
            ValoriPerColonne(ColonneTabella(nomeTabella, nomeCampi).get(), nomeCampi, valori);
        // The key goes last, since its placeholder stands in the "where" after all those of the
        // "set" list. It is bound as text, without conversion to the type of its column.
        parametri << TestoValore(valoreCampoChiave);
        EseguiConValori(QStringLiteral("TUniSQL"), sql, parametri);
        // True says that the statement ran. The count of rows is not looked at, so a key that
        // matches no row also ends here.
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("UpdateValoreCampo"),
                              extra + QStringList{QStringLiteral("Nome campo: ") + nomeCampi.join(ACapo),
                                                  QStringLiteral("Valore campo: ") + Unisci(valori),
                                                  QStringLiteral("SQL: ") + sql});
        return false;
    }
}

bool InsertValoreCampo(const QString& nomeTabella, const QStringList& nomeCampi, const QVariantList& valori) {
    if (!Connesso()) return false;
    const QStringList extra{QStringLiteral("Nome tabella: ") + nomeTabella};
    if (!ControllaCampi(QStringLiteral("InsertValoreCampo"), QStringLiteral("Size NomeCampi <> Valori"),
                        extra, nomeCampi, valori))
        return false;
    QString sql;
    try {
        // One placeholder for each field, in the order of the names: two fields give "(a, b)
        // values(?, ?)". The key gets no treatment of its own, so its columns have to be among
        // nomeCampi.
        QStringList segnaposto;
        for (qsizetype i = 0; i < nomeCampi.size(); ++i)
            segnaposto << QStringLiteral("?");
        sql = QStringLiteral("insert into ") + nomeTabella + QStringLiteral(" (") +
              nomeCampi.join(QStringLiteral(", ")) + QStringLiteral(") values(") +
              segnaposto.join(QStringLiteral(", ")) + QStringLiteral(")");
        EseguiConValori(QStringLiteral("TUniSQL"), sql,
                        ValoriPerColonne(ColonneTabella(nomeTabella, nomeCampi).get(), nomeCampi, valori));
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("InsertValoreCampo"),
                              extra + QStringList{QStringLiteral("Nome campo: ") + nomeCampi.join(ACapo),
                                                  QStringLiteral("Valore campo: ") + Unisci(valori),
                                                  QStringLiteral("SQL: ") + sql});
        return false;
    }
}

// ---------------------------------------------------------------------------
// Writes to datasets

namespace {
void AssegnaCampo(TField* f, const QVariant& valore) {
    const QMetaType::Type t = f->DataType();
    if (t == QMetaType::QDate || t == QMetaType::QDateTime) {
        // A date is handed over as it is; other values go as text, which the field itself has to
        // read.
        if (valore.metaType().id() == QMetaType::QDate)
            f->SetValue(valore);
        else
            f->SetAsString(TestoValore(valore));
    } else if (t == QMetaType::Double) {
        // The field does not say which numeric kind its column is: the
        // decimals of the finest kind and the whole digits of the widest.
        f->SetValue(NumeroPerColonna(valore, DecimaliTipoCampo[tcExtended], CifreInterneTipoCampo[tcFloat]));
    } else {
        f->SetValue(valore);
    }
}
// The two field lists of a write do not pair up: nothing is written.
void MostraNumeroCampiDiverso(const QString& tabella, const QStringList& nomeCampi,
                              const QVariantList& valori) {
    ViewMessaggio({QStringLiteral("Funzione: SetValoreCampo"),
                   QStringLiteral("Numero campi differente da numero valori"),
                   QStringLiteral("Dataset: ") + tabella,
                   QStringLiteral("Nome campo: ") + nomeCampi.join(ACapo),
                   QStringLiteral("Valore campo: ") + Unisci(valori)},
                  QString(), tmInformazione);
}
} // namespace

bool SetValoreCampo(TDataSet* dataSet, const QStringList& nomeCampi, const QVariantList& valori,
                    bool showError) {
    // Fills the fields of the current record and neither opens nor posts it: Edit or Append
    // before, and Post after, are up to the caller, as in the keyed form below.
    if (!Connesso() || !dataSet) return false;
    const QString tabella = NomeTabellaDataSet(dataSet);
    if (nomeCampi.size() != valori.size()) {
        MostraNumeroCampiDiverso(tabella, nomeCampi, valori);
        return false;
    }
    try {
        for (qsizetype i = 0; i < nomeCampi.size(); ++i) {
            // The first unknown name ends the loop, but fields already assigned keep their new
            // values in the record until it is posted or cancelled.
            TField* f = dataSet->FindField(nomeCampi[i]);
            if (!f) {
                if (showError)
                    ViewMessaggio({QStringLiteral("Funzione: SetValoreCampo"),
                                   QStringLiteral("Nome campo non trovato"),
                                   QStringLiteral("Dataset: ") + tabella,
                                   QStringLiteral("Nome campo: ") + nomeCampi.join(ACapo)},
                                  QString(), tmInformazione);
                return false;
            }
            AssegnaCampo(f, valori[i]);
        }
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("SetValoreCampo"),
                              {QStringLiteral("Dataset: ") + tabella,
                               QStringLiteral("Nome campo: ") + nomeCampi.join(ACapo),
                               QStringLiteral("Valore campo: ") + Unisci(valori)});
        return false;
    }
}

namespace {
// The key checks of the locate-or-append forms: a key name or a key value
// that is blank refuses the call.
bool ControllaChiavi(const QString& tabella, const QStringList& campiChiave, const QVariantList& valoriChiave,
                     const QStringList& nomeCampi, const QVariantList& valori) {
    QString seconda;
    bool nomeVuoto = campiChiave.isEmpty();
    // A key name made of spaces counts as missing. Values are judged by IsValoreVuoto, which does
    // not trim, so a value of spaces passes as a key.
    for (const QString& c : campiChiave)
        nomeVuoto = nomeVuoto || c.trimmed().isEmpty();
    if (nomeVuoto)
        seconda = QStringLiteral("Nome campo chiave non assegnato");
    else if (campiChiave.size() != valoriChiave.size())
        seconda = QStringLiteral("Size nome campo chiave <> Valore campo chiave");
    else if (ChiaviVuote(valoriChiave))
        seconda = QStringLiteral("Valore campo chiave non assegnato");
    else
        return true;
    ViewMessaggio({QStringLiteral("Funzione: SetValoreCampo"), QStringLiteral("Nome tabella: ") + tabella,
                   seconda, QStringLiteral("Nome campo chiave: ") + campiChiave.join(ACapo),
                   QStringLiteral("Valore campo chiave: ") + Unisci(valoriChiave),
                   QStringLiteral("Nome campo: ") + nomeCampi.join(ACapo),
                   QStringLiteral("Valore campo: ") + Unisci(valori)},
                  QString(), tmInformazione);
    return false;
}
} // namespace

bool SetValoreCampo(TDataSet* dataSet, const QStringList& campiChiave, const QVariantList& valoriChiave,
                    const QStringList& nomeCampi, const QVariantList& valori, TModoSetValore modo,
                    bool showError) {
    if (!Connesso() || !dataSet) return false;
    const QString tabella = NomeTabellaDataSet(dataSet);
    if (!ControllaChiavi(tabella, campiChiave, valoriChiave, nomeCampi, valori)) return false;
    try {
        dataSet->First();
        if (dataSet->Locate(campiChiave, ParametriChiave(valoriChiave), loCaseInsensitive)) {
            // A row that is there and may only be inserted, or one that is missing and may only be
            // changed, is not an error: nothing is written and the answer is true. The remaining
            // mode does whichever of the two is needed.
            if (modo == smInserisci) return true;
            dataSet->Edit();
        } else {
            if (modo == smModifica) return true;
            dataSet->Append();
            // The appended record receives its key first and the fields afterwards, so a column
            // named in both lists ends with the value from valori.
            SetValoreCampo(dataSet, campiChiave, ParametriChiave(valoriChiave), showError);
        }
        SetValoreCampo(dataSet, nomeCampi, valori, showError);
        dataSet->Post();
        return true;
    } catch (...) {
        // Leaves the dataset out of edit mode with the unfinished record thrown away. The state is
        // tested because the error may come from the search, before Edit or Append was called.
        if (dataSet->State() == dsEdit || dataSet->State() == dsInsert) dataSet->Cancel();
        SegnalaEccezioneRighe(QStringLiteral("SetValoreCampo"),
                              {QStringLiteral("DataSet: ") + tabella,
                               QStringLiteral("Nome campo chiave: ") + campiChiave.join(ACapo),
                               QStringLiteral("Valore campo chiave: ") + Unisci(valoriChiave),
                               QStringLiteral("Nome campo: ") + nomeCampi.join(ACapo),
                               QStringLiteral("Valore campo: ") + Unisci(valori)});
        return false;
    }
}

bool SetValoreCampo(const QString& nomeTabella, const QStringList& campiChiave,
                    const QVariantList& valoriChiave, const QStringList& nomeCampi,
                    const QVariantList& valori, TModoSetValore modo, bool showError) {
    if (!Connesso()) return false;
    if (!ControllaChiavi(nomeTabella, campiChiave, valoriChiave, nomeCampi, valori)) return false;
    if (nomeCampi.size() != valori.size()) {
        MostraNumeroCampiDiverso(nomeTabella, nomeCampi, valori);
        return false;
    }
    // Temporary tables are written without a lock. For the others the lock spans the whole pair of
    // statements, and a refused lock ends the call before anything is read or written.
    const bool lock = !TUniDB::IsTabellaTemporanea(nomeTabella);
    if (lock && !LockNomeTabella(nomeTabella, QString(), false)) return false;
    QString sql;
    bool ok = false;
    try {
        // Inside the try on purpose: an exception from the catalogue then still reaches the
        // release of the lock at the end.
        const std::shared_ptr<const TInfoTabella> info = ColonneTabella(nomeTabella, nomeCampi);
        // All the names are checked before the first statement, so an unknown one leaves the row
        // entirely unchanged.
        for (const QString& n : nomeCampi)
            if (!info || !info->Contiene(n)) {
                if (showError)
                    ViewMessaggio({QStringLiteral("Funzione: SetValoreCampo"),
                                   QStringLiteral("Nome campo non trovato"),
                                   QStringLiteral("Dataset: ") + nomeTabella,
                                   QStringLiteral("Nome campo: ") + nomeCampi.join(ACapo)},
                                  QString(), tmInformazione);
                // This return does not reach the common release at the end, so it has to give back
                // the lock itself.
                if (lock) UnlockNomeTabella(nomeTabella);
                return false;
            }
        const QString condizione = CondizioneChiavi(campiChiave);
        // The key first becomes text and is then brought to the type of its column, so the
        // comparison uses the column's own type: 7 for a numeric column goes "7" and then 7.0.
        const QVariantList chiavi = ValoriPerColonne(info.get(), campiChiave, ParametriChiave(valoriChiave));
        // The located row is changed by the update itself: one statement when
        // the row is there (the usual save), a second one only to add it. The
        // table lock keeps another workstation from adding it in between.
        bool esiste = false;
        // In this mode an existing row has to stay as it is, so its presence is found with a
        // select and not by trying the update.
        if (modo == smInserisci) {
            sql = UniDB->Dialetto().LimitaRighe(
                QStringLiteral("select 1 from ") + nomeTabella + QStringLiteral(" where ") + condizione, 1);
            TRigaLetta riga;
            esiste = LeggiPrimaRiga(sql, chiavi, riga);
        } else {
            QStringList assegnazioni;
            for (const QString& n : nomeCampi)
                assegnazioni << n + QStringLiteral(" = ?");
            sql = QStringLiteral("update ") + nomeTabella + QStringLiteral(" set ") +
                  assegnazioni.join(QStringLiteral(", ")) + QStringLiteral(" where ") + condizione;
            // The new values come before the keys, as "set" stands before "where" in the text.
            // More than 0 rows touched means that the row was there and is already saved.
            esiste = EseguiConValori(QStringLiteral("TUniQuery"), sql,
                                     ValoriPerColonne(info.get(), nomeCampi, valori) + chiavi) > 0;
        }
        // With smModifica a missing row is left missing, and the call still answers true.
        if (!esiste && modo != smModifica) {
            QStringList nomi;
            QVariantList parametri;
            for (qsizetype i = 0; i < campiChiave.size(); ++i)
                if (!nomeCampi.contains(campiChiave[i], Qt::CaseInsensitive)) {
                    nomi << campiChiave[i];
                    parametri << chiavi[i];
                }
            nomi << nomeCampi;
            parametri << ValoriPerColonne(info.get(), nomeCampi, valori);
            QStringList segnaposto;
            for (qsizetype i = 0; i < nomi.size(); ++i)
                segnaposto << QStringLiteral("?");
            sql = QStringLiteral("insert into ") + nomeTabella + QStringLiteral(" (") +
                  nomi.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                  segnaposto.join(QStringLiteral(", ")) + QStringLiteral(")");
            EseguiConValori(QStringLiteral("TUniQuery"), sql, parametri);
        }
        // Set after the last statement, so an exception at an earlier step leaves the answer
        // false.
        ok = true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("SetValoreCampo"),
                              {QStringLiteral("Nome tabella: ") + nomeTabella,
                               QStringLiteral("Nome campo chiave: ") + campiChiave.join(ACapo),
                               QStringLiteral("Valore campo chiave: ") + Unisci(valoriChiave),
                               QStringLiteral("Nome campo: ") + nomeCampi.join(ACapo),
                               QStringLiteral("Valore Campo: ") + Unisci(valori),
                               QStringLiteral("SQL: ") + sql});
    }
    // Reached after success and after a reported error alike, so the table does not stay locked in
    // either case.
    if (lock) UnlockNomeTabella(nomeTabella);
    return ok;
}
