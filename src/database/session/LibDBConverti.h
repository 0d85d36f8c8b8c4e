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
    // the general conversion.
    if (tipo == QMetaType::Double && v.metaType().id() == QMetaType::LongLong)
        return QVariant(static_cast<double>(*static_cast<const qlonglong*>(v.constData())));
    if (tipo == QMetaType::QDate || tipo == QMetaType::QDateTime || tipo == QMetaType::Double) {
        QVariant c = v;
        if (c.convert(QMetaType(tipo))) return c;
    }
    return v;
}
