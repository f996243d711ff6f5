#include "common/dataset/Dataset.h"

#include "common/db/Connection.h"
#include "common/Errors.h"
#include "common/dataset/Lookup.h"
#include "common/db/SqlInsert.h"
#include "common/db/SqlName.h"

namespace {

const QString kSavepoint = QStringLiteral("DATASET_POST");

QString keyText(const QVariant &key)
{
    return key.metaType() == QMetaType::fromType<Decimal>() ? key.value<Decimal>().toString() : key.toString();
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

// Restores a value when the scope ends, whatever way it ends.
template <typename T>
class Restore
{
public:
    Restore(T &ref, T value) : mRef(ref), mOld(ref) { mRef = std::move(value); }
    ~Restore() { mRef = std::move(mOld); }
    Restore(const Restore &) = delete;
    Restore &operator=(const Restore &) = delete;

private:
    T &mRef;
    T mOld;
};

} // namespace

Dataset::Dataset(Connection &connection, QString table, QString name)
    : mConnection(connection), mTable(std::move(table).toUpper()), mName(std::move(name)),
      mSwitches(std::make_shared<RuleSwitches>())
{
    SqlName::require(mTable, mConnection.dialect(), SqlName::Form::Qualified,
                     QStringLiteral("Nome de Tabela Inválido: \"%1\"..."));
    if (mName.isEmpty())
        mName = QStringLiteral("TB") + mTable;
}

Dataset::~Dataset()
{
    if (mMaster)
        mMaster->mDetails.removeAll(this);
    for (Dataset *d : std::as_const(mDetails))
        d->mMaster = nullptr;
}

// --- definition -------------------------------------------------------------

Field &Dataset::addField(FieldDefinition def)
{
    if (isActive())
        throw UserError(QStringLiteral("%1: Campos Só Podem Ser Criados com a Tabela Fechada...").arg(mName));
    if (def.kind != FieldKind::Calculated && !SqlName::isValid(def.name, mConnection.dialect()))
        throw UserError(QStringLiteral("Nome de Campo Inválido: \"%1\"...").arg(def.name));
    if (findField(def.name))
        throw UserError(QStringLiteral("%1: Campo '%2' Duplicado...").arg(mName, def.name));
    const int index = fieldCount();
    const bool calculated = def.kind == FieldKind::Calculated;
    const bool identity = def.kind == FieldKind::Identity;
    mFields.push_back(std::make_unique<Field>(this, std::move(def), index));
    mDataIndex << (calculated ? mCalcCount++ : mDataCount++);
    if (!calculated && mKeyField < 0)
        mKeyField = index;
    if (identity && mIdentityField < 0)
        mIdentityField = index;
    return *mFields.back();
}

void Dataset::setKeyField(const QString &name)
{
    Field &f = fieldByName(name);
    if (f.isCalculated())
        throw UserError(QStringLiteral("%1: Campo Calculado Não Pode Ser Chave...").arg(mName));
    mKeyField = f.index();
}

Field *Dataset::keyField() const
{
    return mKeyField >= 0 ? mFields.at(static_cast<size_t>(mKeyField)).get() : nullptr;
}

Field *Dataset::findField(const QString &name) const
{
    for (const auto &f : mFields) {
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

Field &Dataset::fieldByName(const QString &name) const
{
    Field *f = findField(name);
    if (!f)
        throw UserError(QStringLiteral("%1: Campo '%2' Não Encontrado...").arg(mName, name));
    return *f;
}

void Dataset::addObserver(DatasetObserver *observer)
{
    if (!mObservers.contains(observer))
        mObservers << observer;
}

void Dataset::removeObserver(DatasetObserver *observer)
{
    mObservers.removeAll(observer);
}

// --- record access ----------------------------------------------------------

QVariant Dataset::activeValue(const Field &f) const
{
    const Row *row = mCalcRow;
    if (!row && isEditing())
        row = &mEdit;
    if (!row && mCurrent >= 0 && mCurrent < mRows.size())
        row = &mRows.at(mCurrent);
    if (!row)
        return {};
    const QVariantList &list = f.isCalculated() ? row->calc : row->values;
    return list.value(mDataIndex.at(f.index()));
}

QVariant Dataset::activeOldValue(const Field &f) const
{
    if (f.isCalculated())
        return activeValue(f);
    if (isEditing())
        return mEditOld.values.value(mDataIndex.at(f.index()));
    if (mCurrent >= 0 && mCurrent < mRows.size())
        return mRows.at(mCurrent).values.value(mDataIndex.at(f.index()));
    return {};
}

void Dataset::setActiveValue(const Field &f, const QVariant &value)
{
    Row *row = mCalcRow ? mCalcRow : &mEdit;
    QVariantList &list = f.isCalculated() ? row->calc : row->values;
    list[mDataIndex.at(f.index())] = value;
}

QVariant Dataset::valueAt(int row, int fieldIndex) const
{
    if (row < 0 || row >= mRows.size() || fieldIndex < 0 || fieldIndex >= fieldCount())
        return {};
    const Row &r = (isEditing() && row == mCurrent) ? mEdit : mRows.at(row);
    const Field &f = field(fieldIndex);
    return (f.isCalculated() ? r.calc : r.values).value(mDataIndex.at(fieldIndex));
}

void Dataset::assign(Field &f, const QVariant &value)
{
    requireActive();
    if (f.isCalculated() && mState == DatasetState::CalcFields) {
        setActiveValue(f, f.normalized(value));
        return;
    }
    if (!isEditing())
        throw UserError(QStringLiteral("%1: O Registro Não Está em Modo de Edição ou Inclusão...").arg(mName));
    if (f.isReadOnly())
        throw UserError(QStringLiteral("O Campo \"%1\" Não Pode Ser Modificado...").arg(f.label()));
    const QVariant newValue = f.normalized(value);
    const QVariant old = f.value();
    setActiveValue(f, newValue);
    if (f.mValidator && mSwitches->rules && !f.isCalculated()) {
        try {
            Restore<bool> validating(f.mValidating, true);
            f.mValidator(f);
        } catch (...) {
            setActiveValue(f, old);
            forEachObserver([this](DatasetObserver *o) { o->rowChanged(mCurrent); });
            throw;
        }
    }
    mModified = true;
    computeCalcFields(mEdit);
    forEachObserver([this](DatasetObserver *o) { o->rowChanged(mCurrent); });
    for (Dataset *d : std::as_const(mDetails)) {
        if (d->mMasterField.compare(f.name(), Qt::CaseInsensitive) == 0)
            d->masterChanged(false);
    }
}

void Dataset::computeCalcFields(Row &row)
{
    if (mCalcCount == 0 && !mEvents.onCalcFields)
        return;
    if (row.calc.size() != mCalcCount) {
        row.calc = QVariantList(mCalcCount);
    } else {
        for (QVariant &v : row.calc)
            v = QVariant();
    }
    if (!mSwitches->rules)
        return;
    Restore<Row *> calcRow(mCalcRow, &row);
    Restore<DatasetState> state(mState, DatasetState::CalcFields);
    if (mSwitches->lookups) {
        for (const auto &f : mFields) {
            const FieldDefinition &def = f->definition();
            if (!def.lookup || def.lookupKeyField.isEmpty())
                continue;
            const Field *keyFieldOfLookup = findField(def.lookupKeyField);
            if (keyFieldOfLookup)
                row.calc[mDataIndex.at(f->index())] = def.lookup->description(keyFieldOfLookup->value());
        }
    }
    if (mEvents.onCalcFields)
        mEvents.onCalcFields(*this);
}

// --- reading ----------------------------------------------------------------

void Dataset::requireActive() const
{
    if (!isActive())
        throw UserError(QStringLiteral("%1: Operação Não Permitida com a Tabela Fechada...").arg(mName));
}

void Dataset::checkColumns()
{
    std::unique_ptr<Cursor> probe = mConnection.query(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(mTable));
    ++mStatements;
    const QStringList columns = probe->columnNames();
    for (const auto &f : mFields) {
        if (!f->isCalculated() && !columns.contains(f->name()))
            throw UserError(QStringLiteral("%1: Campo '%2' Não Encontrado...").arg(mName, f->name()));
    }
}

QString Dataset::baseCondition(SqlParams &params, int *counter) const
{
    QStringList parts;
    const QString filter = mFilter.sql(params, counter);
    if (!filter.isEmpty())
        parts << filter;
    if (mMaster) {
        parts << mDetailField + QStringLiteral(" = :LINK");
        params.set(QStringLiteral("LINK"), mAppliedLink);
    }
    return parts.join(QStringLiteral(" AND "));
}

bool Dataset::linkIsEmpty() const
{
    return mMaster && mAppliedLink.isNull();
}

QVariant Dataset::masterLinkValue() const
{
    if (!mMaster || !mMaster->isActive())
        return {};
    if (mMaster->isEmpty() && !mMaster->isEditing())
        return {};
    const Field *f = mMaster->findField(mMasterField);
    return f ? f->value() : QVariant();
}

QString Dataset::selectSql(const QString &where, const QString &order, int limit) const
{
    QStringList columns;
    for (const auto &f : mFields) {
        if (!f->isCalculated())
            columns << f->name();
    }
    QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + mTable;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += order;
    if (limit > 0)
        sql += mConnection.dialect().limit(limit);
    return sql;
}

QList<Dataset::Row> Dataset::readRows(const QString &sql, const SqlParams &params)
{
    QList<Row> rows;
    std::unique_ptr<Cursor> cursor = mConnection.query(sql, params);
    ++mStatements;
    QList<int> dataFields;
    for (const auto &f : mFields) {
        if (!f->isCalculated())
            dataFields << f->index();
    }
    while (cursor->next()) {
        Row row;
        row.values.reserve(mDataCount);
        for (int i = 0; i < mDataCount; ++i)
            row.values << field(dataFields.at(i)).normalized(cursor->value(i));
        rows << row;
    }
    return rows;
}

QList<Dataset::Row> Dataset::readBlock(const QVariant *bound, ReadFrom from, int rows)
{
    if (mFilter.matchesNothing() || linkIsEmpty() || !keyField())
        return {};
    SqlParams params;
    int counter = 1;
    QString where = baseCondition(params, &counter);
    const QString key = keyField()->name();
    const bool backward = from == ReadFrom::Before;
    if (bound) {
        static const QString comparison[] = {QStringLiteral(" > :BOUND"), QStringLiteral(" < :BOUND"),
                                             QStringLiteral(" >= :BOUND")};
        where += (where.isEmpty() ? QString() : QStringLiteral(" AND ")) + key
                 + comparison[static_cast<int>(from)];
        params.set(QStringLiteral("BOUND"), *bound);
    }
    QList<Row> read = readRows(selectSql(where, mConnection.dialect().orderBy(key, backward), rows), params);
    if (backward)
        std::reverse(read.begin(), read.end());
    const int keyIndex = mDataIndex.at(mKeyField);
    // The bounds move over every row the server gave, kept or not.
    if (!read.isEmpty()) {
        if (!bound || from != ReadFrom::After)
            mLowKey = read.first().values.at(keyIndex);
        if (!bound || !backward)
            mHighKey = read.last().values.at(keyIndex);
    }
    if (read.size() < rows) {
        if (backward)
            mAtStart = true;
        else
            mAtEnd = true;
    }
    QList<Row> kept;
    kept.reserve(read.size());
    for (Row &row : read) {
        if (!mLocalKeys.isEmpty() && mLocalKeys.remove(keyText(row.values.at(keyIndex))))
            continue;
        computeCalcFields(row);
        kept << std::move(row);
    }
    return kept;
}

void Dataset::resetRows(QList<Row> rows, bool atStart, bool atEnd, int current)
{
    forEachObserver([](DatasetObserver *o) { o->aboutToReset(); });
    mRows = std::move(rows);
    mAtStart = atStart;
    mAtEnd = atEnd;
    mCurrent = mRows.isEmpty() ? -1 : qBound(0, current, static_cast<int>(mRows.size()) - 1);
    mBof = mCurrent <= 0;
    mEof = mRows.isEmpty();
    forEachObserver([](DatasetObserver *o) { o->reset(); });
    setCurrent(mCurrent, true);
}

// Reads the first block from the start: open, new filter, new master row.
void Dataset::masterChanged(bool force)
{
    if (!isActive())
        return;
    const QVariant link = masterLinkValue();
    if (!force && sameValue(link, mAppliedLink))
        return;
    checkBrowseMode();
    mAppliedLink = link;
    mLocalKeys.clear();
    mAtStart = true;
    mAtEnd = false;
    mLowKey = mHighKey = QVariant();
    QList<Row> rows = readBlock(nullptr, ReadFrom::After, mBlockSize);
    if (mFilter.matchesNothing() || linkIsEmpty())
        mAtEnd = true;
    resetRows(std::move(rows), true, mAtEnd, 0);
}

void Dataset::open()
{
    if (isActive())
        return;
    if (!keyField())
        throw UserError(QStringLiteral("%1: Tabela sem Campo Chave...").arg(mName));
    checkColumns();
    setState(DatasetState::Browse);
    try {
        masterChanged(true);
    } catch (...) {
        close();
        throw;
    }
}

void Dataset::close()
{
    if (!isActive())
        return;
    forEachObserver([](DatasetObserver *o) { o->aboutToReset(); });
    mRows.clear();
    mCurrent = -1;
    mInsertedRow = -1;
    mModified = false;
    mLocalKeys.clear();
    mAppliedLink = QVariant();
    mState = DatasetState::Inactive;
    forEachObserver([](DatasetObserver *o) { o->reset(); });
    forEachObserver([](DatasetObserver *o) { o->stateChangedTo(DatasetState::Inactive); });
    notifyDetails();
}

void Dataset::setState(DatasetState s)
{
    if (mState == s)
        return;
    mState = s;
    forEachObserver([s](DatasetObserver *o) { o->stateChangedTo(s); });
}

void Dataset::setCurrent(int row, bool force)
{
    if (row == mCurrent && !force)
        return;
    mCurrent = row;
    forEachObserver([row](DatasetObserver *o) { o->currentMovedTo(row); });
    fire(mEvents.afterScroll);
    notifyDetails();
}

void Dataset::notifyDetails()
{
    const QList<Dataset *> details = mDetails;
    for (Dataset *d : details)
        d->masterChanged(false);
}

void Dataset::fire(const DatasetEvents::Hook &hook)
{
    if (hook)
        hook(*this);
}

int Dataset::fetchMore(int rows)
{
    if (!isActive() || mAtEnd)
        return 0;
    if (rows <= 0)
        rows = mBlockSize;
    QList<Row> block = readBlock(mHighKey.isNull() ? nullptr : &mHighKey, ReadFrom::After, rows);
    if (block.isEmpty())
        return 0;
    const int first = static_cast<int>(mRows.size());
    const int count = static_cast<int>(block.size());
    forEachObserver([first, count](DatasetObserver *o) { o->rowsAboutToBeInserted(first, first + count - 1); });
    mRows.append(std::move(block));
    forEachObserver([](DatasetObserver *o) { o->rowsInserted(); });
    return count;
}

int Dataset::fetchEarlier(int rows)
{
    if (!isActive() || mAtStart || mLowKey.isNull())
        return 0;
    if (rows <= 0)
        rows = mBlockSize;
    QList<Row> block = readBlock(&mLowKey, ReadFrom::Before, rows);
    if (block.isEmpty())
        return 0;
    const int count = static_cast<int>(block.size());
    forEachObserver([count](DatasetObserver *o) { o->rowsAboutToBeInserted(0, count - 1); });
    block.append(std::move(mRows));
    mRows = std::move(block);
    mCurrent += count;
    if (mInsertedRow >= 0)
        mInsertedRow += count;
    forEachObserver([](DatasetObserver *o) { o->rowsInserted(); });
    return count;
}

void Dataset::first()
{
    requireActive();
    checkBrowseMode();
    if (mAtStart) {
        setCurrent(mRows.isEmpty() ? -1 : 0);
    } else {
        mLocalKeys.clear();
        mAtEnd = false;
        QList<Row> rows = readBlock(nullptr, ReadFrom::After, mBlockSize);
        resetRows(std::move(rows), true, mAtEnd, 0);
    }
    mBof = true;
    mEof = mRows.isEmpty();
}

void Dataset::last()
{
    requireActive();
    checkBrowseMode();
    if (!mAtEnd) {
        // The tail is read backwards; the rows in between are read only if
        // someone scrolls back to them.
        mLocalKeys.clear();
        mAtStart = false;
        QList<Row> rows = readBlock(nullptr, ReadFrom::Before, mBlockSize);
        const int n = static_cast<int>(rows.size());
        resetRows(std::move(rows), mAtStart, true, n - 1);
    } else {
        setCurrent(static_cast<int>(mRows.size()) - 1);
    }
    mEof = true;
    mBof = mRows.isEmpty();
}

void Dataset::next()
{
    requireActive();
    checkBrowseMode();
    if (mCurrent + 1 >= mRows.size() && fetchMore(mBlockSize) == 0) {
        mEof = true;
        return;
    }
    setCurrent(mCurrent + 1);
    mBof = false;
    mEof = false;
}

void Dataset::prior()
{
    requireActive();
    checkBrowseMode();
    if (mCurrent <= 0 && fetchEarlier(mBlockSize) == 0) {
        mBof = true;
        return;
    }
    setCurrent(mCurrent - 1);
    mBof = false;
    mEof = false;
}

void Dataset::moveTo(int row)
{
    requireActive();
    const int before = rowCount();
    const int from = mCurrent;
    checkBrowseMode();
    // A cancelled insert above the target takes its row away.
    if (rowCount() < before && row > from)
        --row;
    if (row < 0 || row >= mRows.size())
        return;
    setCurrent(row);
    mBof = row == 0 && mAtStart;
    mEof = false;
}

int Dataset::findKeyInRows(const QVariant &key) const
{
    const int keyIndex = mDataIndex.at(mKeyField);
    for (int i = 0; i < mRows.size(); ++i) {
        if (sameValue(mRows.at(i).values.at(keyIndex), key))
            return i;
    }
    return -1;
}

void Dataset::reopenAroundKey(const QVariant &key)
{
    mLocalKeys.clear();
    mAtEnd = false;
    QList<Row> rows = readBlock(&key, ReadFrom::AtOrAfter, mBlockSize);
    resetRows(std::move(rows), false, mAtEnd, 0);
}

bool Dataset::locate(const QString &fieldName, const QVariant &value)
{
    requireActive();
    checkBrowseMode();
    Field &f = fieldByName(fieldName);
    if (f.isCalculated())
        throw UserError(QStringLiteral("%1: Campo Calculado Não Pode Ser Localizado...").arg(mName));
    const QVariant wanted = f.normalized(value);
    // Rows read from the start are the first ones in key order, so a match
    // among them is the answer without asking the server.
    if (mAtStart) {
        const int index = mDataIndex.at(f.index());
        for (int i = 0; i < mRows.size(); ++i) {
            if (sameValue(mRows.at(i).values.at(index), wanted)) {
                setCurrent(i);
                return true;
            }
        }
        if (mAtEnd)
            return false;
    }
    if (mFilter.matchesNothing() || linkIsEmpty())
        return false;
    SqlParams params;
    int counter = 1;
    QString where = baseCondition(params, &counter);
    where += (where.isEmpty() ? QString() : QStringLiteral(" AND "))
             + (wanted.isNull() ? f.name() + QStringLiteral(" IS NULL") : f.name() + QStringLiteral(" = :WANTED"));
    params.set(QStringLiteral("WANTED"), wanted);
    const QString keyName = keyField()->name();
    const QVariant key = mConnection.selectValue(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(keyName, mTable, where)
                                                     + mConnection.dialect().orderBy(keyName, false)
                                                     + mConnection.dialect().limit(1),
                                                 params);
    ++mStatements;
    if (key.isNull())
        return false;
    const QVariant normalizedKey = keyField()->normalized(key);
    const int i = findKeyInRows(normalizedKey);
    if (i >= 0)
        setCurrent(i);
    else
        reopenAroundKey(normalizedKey);
    return true;
}

void Dataset::refresh()
{
    requireActive();
    checkBrowseMode();
    const int keyIndex = mDataIndex.at(mKeyField);
    const QVariant key = mCurrent >= 0 ? mRows.at(mCurrent).values.at(keyIndex) : QVariant();
    int current = mCurrent;
    // As many rows as were read, from where the read rows began.
    const int rowsWanted = qMax(mBlockSize, static_cast<int>(mRows.size()));
    const bool fromStart = mAtStart || mLowKey.isNull();
    const QVariant low = mLowKey;
    mAppliedLink = masterLinkValue();
    mLocalKeys.clear();
    mAtEnd = false;
    QList<Row> rows = fromStart ? readBlock(nullptr, ReadFrom::After, rowsWanted)
                                : readBlock(&low, ReadFrom::AtOrAfter, rowsWanted);
    if (mFilter.matchesNothing() || linkIsEmpty())
        mAtEnd = true;
    for (int i = 0; i < rows.size(); ++i) {
        if (!key.isNull() && sameValue(rows.at(i).values.at(keyIndex), key)) {
            current = i;
            break;
        }
    }
    resetRows(std::move(rows), fromStart, mAtEnd, current);
}

void Dataset::refreshRecord()
{
    requireActive();
    checkBrowseMode();
    if (mCurrent < 0)
        return;
    const QString keyName = keyField()->name();
    SqlParams params{{QStringLiteral("KEY"), mRows.at(mCurrent).values.at(mDataIndex.at(mKeyField))}};
    QList<Row> rows = readRows(selectSql(keyName + QStringLiteral(" = :KEY"), QString(), 0), params);
    if (rows.isEmpty()) {
        const int row = mCurrent;
        forEachObserver([row](DatasetObserver *o) { o->rowsAboutToBeRemoved(row, row); });
        mRows.removeAt(row);
        forEachObserver([](DatasetObserver *o) { o->rowsRemoved(); });
        setCurrent(mRows.isEmpty() ? -1 : qMin(row, static_cast<int>(mRows.size()) - 1), true);
        return;
    }
    computeCalcFields(rows.first());
    mRows[mCurrent] = rows.first();
    const int row = mCurrent;
    forEachObserver([row](DatasetObserver *o) { o->rowChanged(row); });
}

void Dataset::setFilter(const Filter &filter)
{
    if (filter == mFilter && isActive())
        return;
    if (isActive())
        checkBrowseMode();
    mFilter = filter;
    if (isActive())
        masterChanged(true);
}

void Dataset::setMaster(Dataset *master, const QString &masterField, const QString &detailField)
{
    if (!SqlName::isValid(detailField, mConnection.dialect()) || !SqlName::isValid(masterField, mConnection.dialect()))
        throw UserError(QStringLiteral("%1: Ligação Mestre/Detalhe Inválida...").arg(mName));
    if (mMaster)
        mMaster->mDetails.removeAll(this);
    mMaster = master;
    mMasterField = masterField.toUpper();
    mDetailField = detailField.toUpper();
    if (mMaster)
        mMaster->mDetails << this;
    if (isActive())
        masterChanged(true);
}

// --- changing ---------------------------------------------------------------

void Dataset::checkBrowseMode()
{
    if (!isEditing())
        return;
    if (mModified)
        post();
    else
        cancel();
}

void Dataset::startNewRecord(bool appendAtEnd)
{
    Row row;
    row.values = QVariantList(mDataCount);
    row.calc = QVariantList(mCalcCount);
    QVariant now;
    for (const auto &f : mFields) {
        if (f->isCalculated())
            continue;
        const FieldDefinition &def = f->definition();
        if (def.defaultNow) {
            // One reading of the server's clock for the whole record, so its
            // date fields agree with each other.
            if (now.isNull()) {
                now = mConnection.selectValue(QStringLiteral("SELECT ") + mConnection.dialect().currentTimestamp());
                ++mStatements;
            }
            row.values[mDataIndex.at(f->index())] = f->normalized(now);
        } else if (!def.defaultValue.isNull()) {
            row.values[mDataIndex.at(f->index())] = f->normalized(def.defaultValue);
        }
    }
    if (mMaster && !mAppliedLink.isNull()) {
        if (const Field *link = findField(mDetailField); link && !link->isCalculated())
            row.values[mDataIndex.at(link->index())] = link->normalized(mAppliedLink);
    }
    const int position = (appendAtEnd || mCurrent < 0) ? static_cast<int>(mRows.size()) : mCurrent;
    mEdit = row;
    mEditOld = Row{QVariantList(mDataCount), QVariantList(mCalcCount)};
    mModified = false;
    forEachObserver([position](DatasetObserver *o) { o->rowsAboutToBeInserted(position, position); });
    mRows.insert(position, row);
    mInsertedRow = position;
    forEachObserver([](DatasetObserver *o) { o->rowsInserted(); });
    mCurrent = position;
    setState(DatasetState::Insert);
    computeCalcFields(mEdit);
    mBof = mEof = false;
    forEachObserver([position](DatasetObserver *o) { o->currentMovedTo(position); });
    notifyDetails();
}

void Dataset::insert()
{
    openNewRecord(false);
}

void Dataset::append()
{
    openNewRecord(true);
}

void Dataset::openNewRecord(bool appendAtEnd)
{
    requireActive();
    if (mReadOnly)
        throw UserError(QStringLiteral("%1: Não é Possível Modificar uma Tabela Somente Leitura...").arg(mName));
    checkBrowseMode();
    fire(mEvents.beforeInsert);
    if (appendAtEnd && !mAtEnd) {
        mLocalKeys.clear();
        mAtStart = false;
        QList<Row> rows = readBlock(nullptr, ReadFrom::Before, mBlockSize);
        const int n = static_cast<int>(rows.size());
        resetRows(std::move(rows), mAtStart, true, n - 1);
    }
    startNewRecord(appendAtEnd);
    try {
        fire(mEvents.afterInsert);
    } catch (...) {
        // A new record refused after it was made (authorization declined)
        // leaves the dataset as it was before the insert.
        if (mState == DatasetState::Insert)
            discardEdits();
        throw;
    }
}

void Dataset::edit()
{
    requireActive();
    if (isEditing())
        return;
    if (mReadOnly)
        throw UserError(QStringLiteral("%1: Não é Possível Modificar uma Tabela Somente Leitura...").arg(mName));
    if (mRows.isEmpty()) {
        insert();
        return;
    }
    fire(mEvents.beforeEdit);
    mEdit = mRows.at(mCurrent);
    mEditOld = mEdit;
    mModified = false;
    setState(DatasetState::Edit);
    try {
        fire(mEvents.afterEdit);
    } catch (...) {
        discardEdits();
        throw;
    }
}

void Dataset::checkRequired()
{
    for (const auto &f : mFields) {
        if (!f->isCalculated() && f->isRequired() && f->value().isNull())
            throw UserError(QStringLiteral("Campo \"%1\" Preenchimento Obrigatório...").arg(f->label()));
    }
}

void Dataset::post()
{
    requireActive();
    if (!isEditing())
        return;
    fire(mEvents.beforePost);
    checkRequired();
    if (mState == DatasetState::Insert)
        writeInsert();
    else
        writeUpdate();
    rememberLocalKey(mEdit.values.at(mDataIndex.at(mKeyField)));
    mRows[mCurrent] = mEdit;
    mInsertedRow = -1;
    mModified = false;
    setState(DatasetState::Browse);
    const int row = mCurrent;
    forEachObserver([row](DatasetObserver *o) { o->rowChanged(row); });
    fire(mEvents.afterPost);
    notifyDetails();
}

void Dataset::rememberLocalKey(const QVariant &key)
{
    // A posted row stays where it was written; a later fetch could bring it
    // again only from beyond the rows the server has given so far. Past the
    // last row read every key is remembered (the server's collation orders
    // text keys); before the first only keys that are plainly smaller.
    if (key.isNull())
        return;
    bool beforeLow = false;
    if (!mAtStart && !mLowKey.isNull()) {
        const std::optional<Decimal> a = Decimal::parsePlain(keyText(key));
        const std::optional<Decimal> b = Decimal::parsePlain(keyText(mLowKey));
        beforeLow = (a && b) ? *a < *b : true;
    }
    if (!mAtEnd || beforeLow)
        mLocalKeys.insert(keyText(key));
}

void Dataset::discardEdits()
{
    if (mState == DatasetState::Insert && mInsertedRow >= 0) {
        const int row = mInsertedRow;
        forEachObserver([row](DatasetObserver *o) { o->rowsAboutToBeRemoved(row, row); });
        mRows.removeAt(row);
        mInsertedRow = -1;
        forEachObserver([](DatasetObserver *o) { o->rowsRemoved(); });
        mCurrent = mRows.isEmpty() ? -1 : qMin(row, static_cast<int>(mRows.size()) - 1);
    }
    mModified = false;
    setState(DatasetState::Browse);
    const int current = mCurrent;
    forEachObserver([current](DatasetObserver *o) {
        o->rowChanged(current);
        o->currentMovedTo(current);
    });
    notifyDetails();
}

void Dataset::cancel()
{
    requireActive();
    if (!isEditing())
        return;
    fire(mEvents.beforeCancel);
    discardEdits();
    fire(mEvents.afterCancel);
}

void Dataset::remove()
{
    requireActive();
    if (mState == DatasetState::Insert) {
        cancel();
        return;
    }
    if (mReadOnly)
        throw UserError(QStringLiteral("%1: Não é Possível Modificar uma Tabela Somente Leitura...").arg(mName));
    if (mRows.isEmpty())
        throw UserError(QStringLiteral("%1: Operação Não Permitida em uma Tabela Vazia...").arg(mName));
    fire(mEvents.beforeDelete);
    writeDelete();
    const int row = mCurrent;
    forEachObserver([row](DatasetObserver *o) { o->rowsAboutToBeRemoved(row, row); });
    mRows.removeAt(row);
    forEachObserver([](DatasetObserver *o) { o->rowsRemoved(); });
    mModified = false;
    setState(DatasetState::Browse);
    mCurrent = mRows.isEmpty() ? -1 : qMin(row, static_cast<int>(mRows.size()) - 1);
    if (mRows.isEmpty() && !mAtEnd && fetchMore(mBlockSize) > 0)
        mCurrent = 0;
    fire(mEvents.afterDelete);
    setCurrent(mCurrent, true);
}

// --- writing ----------------------------------------------------------------

qint64 Dataset::guardedWrite(const QString &sql, const SqlParams &params, QVariantList *returned,
                             const QStringList &returning)
{
    const bool guard = mConnection.inTransaction() && mConnection.dialect().failedStatementAbortsTransaction();
    if (guard)
        mConnection.savepoint(kSavepoint);
    qint64 changed = 0;
    try {
        ++mStatements;
        if (returning.isEmpty()) {
            changed = mConnection.execute(sql, params);
        } else {
            std::unique_ptr<Cursor> cursor =
                mConnection.query(sql + mConnection.dialect().returning(returning.join(QStringLiteral(", "))), params);
            if (cursor->next()) {
                changed = 1;
                for (int i = 0; i < returning.size(); ++i)
                    *returned << cursor->value(i);
            }
        }
    } catch (...) {
        if (guard) {
            try {
                mConnection.rollbackToSavepoint(kSavepoint);
                mConnection.releaseSavepoint(kSavepoint);
            } catch (...) {
                // The write's own error is the one to report.
            }
        }
        throw;
    }
    if (guard)
        mConnection.releaseSavepoint(kSavepoint);
    return changed;
}

void Dataset::writeInsert()
{
    QStringList columns, returning;
    SqlParams params;
    for (const auto &f : mFields) {
        if (f->isCalculated())
            continue;
        const QVariant v = mEdit.values.at(mDataIndex.at(f->index()));
        if (f->kind() == FieldKind::Identity && v.isNull()) {
            returning << f->name();
            continue;
        }
        // Columns left NULL are not named, so the table's defaults apply.
        if (v.isNull())
            continue;
        columns << f->name();
        params.set(f->name(), v);
    }
    QVariantList returned;
    guardedWrite(SqlInsert::named(mTable, columns), params, &returned, returning);
    for (int i = 0; i < returning.size() && i < returned.size(); ++i) {
        const Field &f = fieldByName(returning.at(i));
        mEdit.values[mDataIndex.at(f.index())] = f.normalized(returned.at(i));
        columns << f.name();
        params.set(f.name(), mEdit.values.at(mDataIndex.at(f.index())));
    }
    // Replayed with the generated values, so that a repost keeps them.
    if (mJournaling)
        journal(SqlInsert::named(mTable, columns), params, false);
}

void Dataset::journal(const QString &sql, const SqlParams &params, bool mustTouchRow)
{
    if (mJournaling)
        mJournal.append({sql, params, mustTouchRow});
}

void Dataset::runKeyedWrite(const QString &sql, const SqlParams &params)
{
    if (guardedWrite(sql, params, nullptr, {}) == 0)
        throw UserError(QStringLiteral("Registro Não Encontrado ou Alterado por Outro Usuário..."));
    journal(sql, params, true);
}

void Dataset::startPostJournal()
{
    mJournaling = true;
    mJournal.clear();
}

void Dataset::stopPostJournal()
{
    mJournaling = false;
    mJournal.clear();
}

void Dataset::journalRolledBack()
{
    mUndone.append(mJournal);
    mJournal.clear();
}

void Dataset::repostUndone()
{
    while (!mUndone.isEmpty()) {
        const Write w = mUndone.first();
        if (guardedWrite(w.sql, w.params, nullptr, {}) == 0 && w.mustTouchRow)
            throw UserError(QStringLiteral("Registro Não Encontrado ou Alterado por Outro Usuário..."));
        mUndone.removeFirst();
        journal(w.sql, w.params, w.mustTouchRow);
    }
}

void Dataset::writeUpdate()
{
    QStringList sets;
    SqlParams params;
    for (const auto &f : mFields) {
        if (f->isCalculated())
            continue;
        const int i = mDataIndex.at(f->index());
        if (sameValue(mEdit.values.at(i), mEditOld.values.at(i)))
            continue;
        sets << f->name() + QStringLiteral(" = :") + f->name();
        params.set(f->name(), mEdit.values.at(i));
    }
    if (sets.isEmpty())
        return;
    const Field &key = *keyField();
    params.set(QStringLiteral("OLD_KEY"), mEditOld.values.at(mDataIndex.at(key.index())));
    runKeyedWrite(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :OLD_KEY")
                      .arg(mTable, sets.join(QStringLiteral(", ")), key.name()),
                  params);
}

void Dataset::writeDelete()
{
    const Field &key = *keyField();
    const QVariant old = isEditing() ? mEditOld.values.at(mDataIndex.at(key.index()))
                                     : mRows.at(mCurrent).values.at(mDataIndex.at(key.index()));
    runKeyedWrite(QStringLiteral("DELETE FROM %1 WHERE %2 = :OLD_KEY").arg(mTable, key.name()),
                  {{QStringLiteral("OLD_KEY"), old}});
}
