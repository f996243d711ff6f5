// One change of a dictionary row as the audit records it: what the
// designers' datasets hand to DictionaryAudit before they post or delete.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

struct FieldChange
{
    QString field;
    // NULL (invalid) for a row being inserted.
    QVariant oldValue;
    QVariant newValue;
    // A password or key: its values are never written to the log.
    bool secret = false;
};

struct DictionaryChange
{
    enum class Operation { Insert, Edit, Delete };

    // The dictionary table and the object the row belongs to (the designer's
    // key, e.g. the form code).
    QString table;
    QString objectKey;
    Operation operation = Operation::Edit;
    // Every field of the row, in the dataset's field order.
    QList<FieldChange> fields;
};
