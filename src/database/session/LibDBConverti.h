#pragma once
// A value as a dataset holds it: null typed as its column, dates and
// decimals converted from what the engine handed. Shared by the dataset and
// by the readers that bypass it for speed, so both give the same text.

#include <QMetaType>
#include <QVariant>

inline QVariant ConvertiComeDataSet(const QVariant& v, QMetaType::Type tipo) {
    if (v.isNull()) return QVariant(QMetaType(tipo));
    if (v.metaType().id() == tipo) return v;
    // A whole amount the engine hands back as an integer: no trip through
    // the general conversion. From 2^53 on it stays the integer it is, which
    // a double would no longer hold to the unit.
    if (tipo == QMetaType::Double && v.metaType().id() == QMetaType::LongLong) {
        const qlonglong n = *static_cast<const qlonglong*>(v.constData());
        if (n < 9007199254740992LL && n > -9007199254740992LL) return QVariant(static_cast<double>(n));
        return v;
    }
    if (tipo == QMetaType::QDate || tipo == QMetaType::QDateTime || tipo == QMetaType::Double) {
        QVariant c = v;
        if (c.convert(QMetaType(tipo))) return c;
    }
    return v;
}
