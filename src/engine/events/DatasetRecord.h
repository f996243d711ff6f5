// A dataset's record as dictionary SQL binds it: the fields of the row the
// dataset points at (the one being edited while it inserts or edits).
#pragma once

#include "common/dataset/Dataset.h"
#include "engine/form/DictionarySql.h"

class DatasetRecord final : public RecordValues
{
public:
    explicit DatasetRecord(const Dataset &dataset) : mDataset(dataset) {}

    bool hasField(const QString &name) const override { return mDataset.findField(name) != nullptr; }
    QVariant fieldValue(const QString &name) const override
    {
        const Field *field = mDataset.findField(name);
        return field && mDataset.isActive() ? field->value() : QVariant();
    }

private:
    const Dataset &mDataset;
};
