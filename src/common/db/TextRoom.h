// How much room a bound value's text takes at most, for the bindings that
// write every value of a statement into one buffer sized beforehand, so
// that nothing bound in place moves while the rest is written.
#pragma once

#include "common/db/StoredDateTime.h"

#include <QStringEncoder>
#include <QVariant>

#include <cstddef>

// The UTF-8 of a text, the stored form of a date or date-time; 0 for values
// bound some other way.
inline std::size_t textRoom(const QVariant &v, const QStringEncoder &utf8)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return static_cast<std::size_t>(utf8.requiredSpace(static_cast<const QString *>(v.constData())->size()));
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return StoredDateTime::FormattedSize;
    default:
        return 0;
    }
}
