// Where the EDI readers put the rows they read: the form window's datasets,
// or the return tables of a received file.
#pragma once

#include <QString>
#include <QVariant>

struct EdiImportField;
struct EdiImportRecordType;

class EdiRowSink
{
public:
    virtual ~EdiRowSink() = default;

    // A new row for one line of `type`, with the values an append gives
    // (defaults included). Throws UserError when the type has no target.
    virtual void beginRow(const EdiImportRecordType &type) = 0;
    // The fields asked about and assigned are fields of the row's own
    // record type (a sink may find their columns by their place in it).
    virtual bool hasField(const EdiImportField &field) const = 0;
    // Whether the field of the row being read already holds a value: a
    // floating-point field not 0, any other field whose text is not empty.
    virtual bool holdsValue(const EdiImportField &field) const = 0;
    // Assigns a Decimal, a QDate or a text; throws UserError when the field
    // cannot take it.
    virtual void assign(const EdiImportField &field, const QVariant &value) = 0;
    // The row is complete; a sink may store it now or gather it. Throws
    // UserError when it cannot be stored.
    virtual void endRow() = 0;
    // The row cannot be stored: it is dropped before the next line.
    virtual void cancelRow() = 0;
};
