// A dataset's active record as the rules bind it: its fields by name, with
// the values being typed (a field under validation already holds its new
// value).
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
        return f && mDataset.isActive() && (mDataset.isEditing() || !mDataset.isEmpty()) ? f->value() : QVariant();
    }

private:
    const Dataset &mDataset;
};
