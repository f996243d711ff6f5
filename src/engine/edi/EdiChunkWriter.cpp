#include "engine/edi/EdiChunkWriter.h"

#include "common/Errors.h"
#include "engine/edi/EdiFileReader.h"

namespace {

bool ediChunkMayBeReplayed(const DatabaseError &e)
{
    return e.kind() != DbErrorKind::ConnectionFailed && e.kind() != DbErrorKind::Busy;
}

} // namespace

EdiChunkWriter::EdiChunkWriter(Connection &data, const EdiImportLayout &layout, QStringList &errors, int chunkSize)
    : mData(data), mLayout(layout), mErrors(errors), mChunkSize(std::max(chunkSize, 1))
{
}

const QString &EdiChunkWriter::insertText(const QString &table, const QStringList &columns)
{
    // Lines of one record type come in runs: the last row's text serves
    // without building its key again.
    if (mLastText && table == mLastTable && columns == mLastColumns)
        return *mLastText;
    mLastTable = table;
    mLastColumns = columns;
    const QString shape = table + QLatin1Char('(') + columns.join(QLatin1Char(',')) + QLatin1Char(')');
    auto text = mInsertTexts.constFind(shape);
    if (text == mInsertTexts.constEnd()) {
        QStringList marks;
        for (qsizetype i = 1; i <= columns.size(); ++i)
            marks.append(mData.dialect().placeholder(int(i)));
        const QString sql = columns.isEmpty()
                                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        text = mInsertTexts.insert(shape, sql);
    }
    mLastText = &*text;
    return *text;
}

void EdiChunkWriter::add(const EdiImportRecordType &type, const QString &table, const QStringList &columns,
                         QVariantList values)
{
    mPending.append({insertText(table, columns), std::move(values)});
    mPendingTypes.append(&type);
    if (mPending.size() >= mChunkSize)
        flush();
}

void EdiChunkWriter::flush()
{
    if (mPending.isEmpty())
        return;
    bool written = false;
    try {
        Savepoint chunk(mData);
        mData.executePositionalBatch(mPending);
        chunk.commit();
        written = true;
    } catch (const DatabaseError &e) {
        if (!ediChunkMayBeReplayed(e))
            throw;
    }
    if (written) {
        mStored += int(mPending.size());
    } else {
        for (qsizetype i = 0; i < mPending.size(); ++i) {
            try {
                Savepoint one(mData);
                mData.queryPositional(mPending[i].sql, mPending[i].values);
                one.commit();
                ++mStored;
            } catch (const DatabaseError &e) {
                if (!ediChunkMayBeReplayed(e))
                    throw;
                mErrors.append(EdiFileReader::storeError(mLayout, *mPendingTypes[i]));
            }
        }
    }
    mPending.clear();
    mPendingTypes.clear();
}
