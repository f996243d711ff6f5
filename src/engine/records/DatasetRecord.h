// A dataset's current record as the dictionary SQL binds it: a parameter
// that names one of its fields takes that field's value (the row being
// edited shows its pending values).
#pragma once

#include "common/dataset/Dataset.h"
#include "engine/DictionarySql.h"

class DatasetRecord final : public RecordValues
{
public:
    explicit DatasetRecord(const Dataset &dataset) : mDataset(dataset) {}
    bool hasField(const QString &name) const override { return mDataset.findField(name) != nullptr; }
    QVariant fieldValue(const QString &name) const override
    {
        const Field *f = mDataset.findField(name);
        return f ? f->value() : QVariant();
    }

private:
    const Dataset &mDataset;
};
