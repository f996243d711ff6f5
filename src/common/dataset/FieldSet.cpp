/*
 * Keeps a dataset's fields in definition order and maps each one to its place in a row. add()
 * validates a definition, indexes it under a case-folded name, and gives a data field the next
 * position in DatasetRow::values or a calculated field the next position in calc. The first data
 * field becomes the key until setKey() names one. After that, later additions leave the key alone.
 * keyOf() and normalizedKey() work in key order and use the slot table to find each key value in a
 * row.
 */
#include "common/dataset/FieldSet.h"

#include "common/Errors.h"
#include "common/dataset/Filter.h"
#include "common/db/SqlName.h"

#include <algorithm>

namespace {

// The key a field is found by: its name case-folded, as
// QString::compare(Qt::CaseInsensitive) compares names. A plain ASCII name
// (every data field's) folds to its lower case without the Unicode tables,
// which cost more than the lookup itself.
QString fieldSetFolded(const QString &name)
{
    // Folds ASCII letters in place, so "Nome" gives "nome". At the first non-ASCII unit the
    // partial copy is dropped and the whole name goes through toCaseFolded(), so equal names
    // always produce the same key.
    QString folded(name.size(), Qt::Uninitialized);
    QChar *out = folded.data();
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (c >= 0x80)
            return name.toCaseFolded();
        out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c);
    }
    return folded;
}

} // namespace

FieldSet::FieldSet(Dataset *dataset, QString owner) : mDataset(dataset), mOwner(std::move(owner)) {}

Field &FieldSet::add(FieldDefinition def)
{
    // Calculated fields never reach SQL, so only data field names must be portable identifiers.
    if (def.kind != FieldKind::Calculated && !SqlName::isPortable(def.name))
        throw UserError(QStringLiteral("Nome de Campo Inválido: \"%1\"...").arg(def.name));
    QString key = fieldSetFolded(def.name);
    // Uniqueness is checked on the folded key, so "NOME" and "nome" collide.
    if (mByName.contains(key))
        throw UserError(QStringLiteral("%1: Campo '%2' Duplicado...").arg(mOwner, def.name));
    // Taken before the push, so it is the new field's own index.
    const int index = count();
    const bool calculated = def.kind == FieldKind::Calculated;
    mFields.push_back(std::make_unique<Field>(mDataset, std::move(def), index));
    mByName.insert(std::move(key), index);
    if (calculated) {
        mSlot << mCalcCount++;
    } else {
        // Read before mDataFields grows, so it is the new data field's position. For example, data
        // A, calculated B and data C get slots 0, 0 and 1.
        mSlot << dataCount();
        mDataFields << index;
        mDataColumns << mFields.back()->name();
        // Only the first data field becomes the default key. Once setKey() has run, mKeySet keeps
        // later additions out of it.
        if (!mKeySet && mKey.isEmpty()) {
            mKey << index;
            mKeyColumns << mFields.back()->name();
        }
    }
    return *mFields.back();
}

void FieldSet::setKey(const QStringList &names)
{
    // Built aside and assigned only after every name passes, so a throw leaves the previous key
    // untouched.
    QList<int> key;
    QStringList columns;
    for (const QString &name : names) {
        const Field &f = byName(name);
        if (f.isCalculated())
            throw UserError(QStringLiteral("%1: Campo Calculado Não Pode Ser Chave...").arg(mOwner));
        if (key.contains(f.index()))
            throw UserError(QStringLiteral("%1: Campo '%2' Duplicado...").arg(mOwner, f.name()));
        key << f.index();
        columns << f.name();
    }
    mKey = key;
    mKeyColumns = columns;
    mKeySet = true;
}

Field *FieldSet::find(const QString &name) const
{
    // A few fields are compared faster than a name is folded; among many a
    // scan grew with the width of the table (and adding a wide table's
    // fields, with its square).
    if (mFields.size() > 8) {
        // Folds with the same function add() used, so the lookup key matches the stored one.
        const auto it = mByName.constFind(fieldSetFolded(name));
        return it == mByName.cend() ? nullptr : mFields.at(static_cast<size_t>(*it)).get();
    }
    for (const auto &f : mFields) {
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

Field &FieldSet::byName(const QString &name) const
{
    Field *f = find(name);
    if (!f)
        throw UserError(QStringLiteral("%1: Campo '%2' Não Encontrado...").arg(mOwner, name));
    return *f;
}

QList<Field *> FieldSet::keyFields() const
{
    QList<Field *> fields;
    for (int index : mKey)
        fields << mFields.at(static_cast<size_t>(index)).get();
    return fields;
}

KeyValues FieldSet::keyOf(const DatasetRow &row) const
{
    KeyValues key;
    key.reserve(mKey.size());
    // Key fields are always data fields, because setKey rejects calculated ones, so their slot
    // indexes row.values.
    for (int index : mKey)
        key << row.values.at(mSlot.at(index));
    return key;
}

bool FieldSet::sameKey(const KeyValues &a, const KeyValues &b)
{
    // The four-iterator std::equal makes keys of different lengths unequal; values are compared
    // pairwise with Field::sameValue.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), Field::sameValue);
}

KeyValues FieldSet::normalizedKey(const QVariantList &values) const
{
    if (values.size() != mKey.size())
        throw UserError(QStringLiteral("%1: Chave com %2 Valores, Esperados %3...")
                            .arg(mOwner)
                            .arg(values.size())
                            .arg(mKey.size()));
    KeyValues key;
    key.reserve(mKey.size());
    // Value i is normalized by key field i, so callers must pass the values in key order.
    for (int i = 0; i < mKey.size(); ++i)
        key << at(mKey.at(i)).normalized(values.at(i));
    return key;
}
