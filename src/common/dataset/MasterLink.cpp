/*
 * Keeps both sides of a master/detail tie consistent. set() moves the detail from its old master's
 * list to the new one's, and the destructor unhooks whichever side is destroyed first.
 */
#include "common/dataset/MasterLink.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/SqlName.h"

MasterLink::~MasterLink()
{
    if (mMaster)
        mMaster->masterLink().mDetails.removeAll(mDetail);
    // Leaves no detail pointing at this destroyed master.
    for (Dataset *d : std::as_const(mDetails))
        d->masterLink().mMaster = nullptr;
}

void MasterLink::set(Dataset &detail, Dataset *master, const QString &masterField, const QString &detailField)
{
    if (!SqlName::isPortable(detailField) || !SqlName::isPortable(masterField))
        throw UserError(QStringLiteral("%1: Ligação Mestre/Detalhe Inválida...").arg(detail.name()));
    // Leaving the old master's list first keeps a repeated set() with the same master from listing
    // the detail twice.
    if (mMaster)
        mMaster->masterLink().mDetails.removeAll(&detail);
    mDetail = &detail;
    mMaster = master;
    mMasterField = masterField.toUpper();
    mDetailField = detailField.toUpper();
    if (mMaster)
        mMaster->masterLink().mDetails << &detail;
}

QVariant MasterLink::masterValue() const
{
    if (!mMaster || !mMaster->isActive())
        return {};
    // An empty master that is inserting a row still has a current row to read.
    if (mMaster->isEmpty() && !mMaster->isEditing())
        return {};
    const Field *f = mMaster->findField(mMasterField);
    return f ? f->value() : QVariant();
}

QString MasterLink::condition(SqlParams &params) const
{
    if (!mMaster)
        return {};
    // Binds the value the rows were read for, not the master's current value.
    params.set(QStringLiteral("LINK"), mApplied);
    return mDetailField + QStringLiteral(" = :LINK");
}
