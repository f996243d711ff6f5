// The special filters of a grid ("Filtros Especiais"): conditions on the
// dataset's columns in groups, each group's conditions joined by "E" or
// "OU", the groups joined the same way, kept as the dataset's filter layer
// kLayer so that clearing them leaves the dataset's own filter and its
// master link as they were.
//
// Promises:
// - Values typed are read by the column's kind (numbers the Brazilian way,
//   dates as dd/MM/yyyy, where "igual a" means the whole day) and only ever
//   become bound values.
// - A column the dataset lacks, a column that is not in its table (a
//   lookup's description) or a value that does not fit its column is
//   refused with a UserError naming it; nothing is applied then.
#pragma once

#include "common/dataset/Filter.h"

#include <QList>
#include <QString>
#include <QStringList>

class Dataset;

class SpecialFilter
{
public:
    static inline const QString kLayer = QStringLiteral("ESPECIAL");

    enum class Join { And, Or };
    enum class Operator { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Contains, IsEmpty, IsNotEmpty };

    struct Condition
    {
        QString field;
        Operator op = Operator::Equal;
        QString value;
    };
    struct Group
    {
        Join join = Join::And;
        QList<Condition> conditions;
    };

    Join join = Join::And;
    QList<Group> groups;

    bool isEmpty() const;
    void clear()
    {
        join = Join::And;
        groups.clear();
    }
    // The condition over `dataset`'s columns (see the promises).
    Filter filterFor(const Dataset &dataset) const;

    // The operators as the dialog lists them, in Operator's order.
    static QStringList operatorCaptions();
    static QString joinCaption(Join join) { return join == Join::And ? QStringLiteral("E") : QStringLiteral("OU"); }
};
