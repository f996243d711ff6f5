/*
 * Keeps an in-memory window of a table's rows, read in blocks through mReader, and lets one row at
 * a time be edited or inserted in a buffer (mEdit, with mEditOld holding the values it started
 * from) that post writes through mWriter. mState moves between Inactive, Browse, Edit, Insert and,
 * only while calculated fields are computed, CalcFields; mCurrent indexes rows(), or is -1.
 * Changes to rows, current row and state are announced to observers, and moves let linked detail
 * datasets re-read through masterChanged. Anything that moves or re-reads first calls
 * checkBrowseMode.
 */
#include "common/dataset/Dataset.h"

#include "common/db/Connection.h"
#include "common/Errors.h"
#include "common/dataset/Lookup.h"
#include "common/db/SqlName.h"

namespace {

// Restores a value when the scope ends, whatever way it ends.
template <typename T>
class Restore
{
public:
    // Saves the current value before overwriting it, so the destructor puts it back even when an
    // exception leaves the scope.
    Restore(T &ref, T value) : mRef(ref), mOld(ref) { mRef = std::move(value); }
    ~Restore() { mRef = std::move(mOld); }
    Restore(const Restore &) = delete;
    Restore &operator=(const Restore &) = delete;

private:
    T &mRef;
    T mOld;
};

// Upper-cases the name before SqlName::require checks it as a qualified name in the connection's
// dialect, so "clientes" is kept as "CLIENTES".
QString checkedTable(const Connection &connection, QString table)
{
    table = std::move(table).toUpper();
    SqlName::require(table, connection.dialect(), SqlName::Form::Qualified,
                     QStringLiteral("Nome de Tabela Inválido: \"%1\"..."));
    return table;
}

} // namespace

// An empty name becomes "TB" plus the checked table: table "clientes" gives the name "TBCLIENTES".
Dataset::Dataset(Connection &connection, QString table, QString name)
    : mConnection(connection), mTable(checkedTable(connection, std::move(table))),
      mName(name.isEmpty() ? QStringLiteral("TB") + mTable : std::move(name)), mFields(this, mName),
      mReader(connection, mTable, mFields), mWriter(connection, mTable, mFields),
      mSwitches(std::make_shared<RuleSwitches>())
{
    // The reader takes its WHERE text and parameters from readCondition, and the rows it passes to
    // the hook get their calculated fields from computeCalcFields.
    mReader.setCondition([this](QString *where, SqlParams *params) { return readCondition(where, params); });
    mReader.setRowHook([this](Row &row) { computeCalcFields(row); });
}

Dataset::~Dataset() = default;

// --- definition -------------------------------------------------------------

void Dataset::requireInactive() const
{
    // Shared by addField and setKeyFields: the field set may change only while the dataset is
    // closed.
    if (isActive())
        throw UserError(QStringLiteral("%1: Campos Só Podem Ser Criados com a Tabela Fechada...").arg(mName));
}

Field &Dataset::addField(FieldDefinition def)
{
    requireInactive();
    return mFields.add(std::move(def));
}

void Dataset::setKeyFields(const QStringList &names)
{
    requireInactive();
    mFields.setKey(names);
}

Field *Dataset::keyField() const
{
    // The first of the key fields, or null when no key was set; open and openAt refuse a dataset
    // for which this is null, and setGeneratedKey writes only this field.
    const QList<Field *> key = mFields.keyFields();
    return key.isEmpty() ? nullptr : key.first();
}

void Dataset::addObserver(DatasetObserver *observer)
{
    // Adding an observer twice is ignored, so each hears a notification once.
    if (!mObservers.contains(observer))
        mObservers << observer;
}

void Dataset::removeObserver(DatasetObserver *observer)
{
    mObservers.removeAll(observer);
}

void Dataset::resumeViews()
{
    // Pauses nest: with two pauses, the first resume only lowers the count to one and the second
    // replays; a resume with no pause does nothing.
    if (mViewPauses == 0 || --mViewPauses > 0)
        return;
    // What the views last heard may be any number of rows and moves ago:
    // they read everything again, as after a refresh.
    forEachObserver([](DatasetObserver *o) { o->aboutToReset(); });
    forEachObserver([](DatasetObserver *o) { o->reset(); });
    const int row = mCurrent;
    const DatasetState state = mState;
    forEachObserver([row](DatasetObserver *o) { o->currentMovedTo(row); });
    forEachObserver([state](DatasetObserver *o) { o->stateChangedTo(state); });
}

// --- record access ----------------------------------------------------------

QVariant Dataset::activeValue(const Field &f) const
{
    // Picks the row to read: the row whose calculated fields are being computed, else the edit
    // buffer, else the current held row; with none of them, a null value.
    const Row *row = mCalcRow;
    if (!row && isEditing())
        row = &mEdit;
    if (!row && mCurrent >= 0 && mCurrent < rows().size())
        row = &rows().at(mCurrent);
    if (!row)
        return {};
    // Calculated values live in the row's calc list by the field's slot; stored ones are read
    // through mReader.cell.
    if (f.isCalculated())
        return row->calc.value(mFields.slot(f));
    return mReader.cell(*row, mFields.slot(f));
}

QVariant Dataset::activeOldValue(const Field &f) const
{
    // A calculated field has no old value of its own: its old value is its current one.
    if (f.isCalculated())
        return activeValue(f);
    // While editing, the values the edit started from; for an insert, the new row's empty values
    // taken in startNewRecord.
    if (isEditing())
        return mEditOld.values.value(mFields.slot(f));
    if (mCurrent >= 0 && mCurrent < rows().size())
        return mReader.cell(rows().at(mCurrent), mFields.slot(f));
    return {};
}

void Dataset::setActiveValue(const Field &f, QVariant value)
{
    // Writes into the row under calculation when there is one, otherwise into the edit buffer,
    // whatever the state; assign and setGeneratedKey check the state first.
    Row *row = mCalcRow ? mCalcRow : &mEdit;
    const int at = mFields.slot(f);
    if (f.isCalculated()) {
        row->calc[at] = std::move(value);
        return;
    }
    row->values[at] = std::move(value);
    // Clears the slot's bit in the row's raw mask once it holds a value set here; only slots 0 to
    // 63 have a bit.
    if (at < 64)
        row->raw &= ~(quint64(1) << at);
}

QVariant Dataset::valueAt(int row, int fieldIndex) const
{
    // Out-of-range rows or fields give a null value rather than failing, so a view may ask for any
    // cell.
    if (row < 0 || row >= rows().size() || fieldIndex < 0 || fieldIndex >= fieldCount())
        return {};
    // The current row reads from the edit buffer while editing, so views show what is being typed.
    const Row &r = (isEditing() && row == mCurrent) ? mEdit : rows().at(row);
    if (field(fieldIndex).isCalculated())
        return r.calc.value(mFields.slot(fieldIndex));
    return mReader.cell(r, mFields.slot(fieldIndex));
}

QString Dataset::textAt(int row, int fieldIndex, bool display) const
{
    if (row < 0 || row >= rows().size() || fieldIndex < 0 || fieldIndex >= fieldCount())
        return {};
    const Field &f = field(fieldIndex);
    // Calculated and edited values are formatted from the value itself; a held date-time cell is
    // formatted from its stored parts when the reader has them, other cells from the reader's
    // cell.
    if (f.isCalculated() || (isEditing() && row == mCurrent))
        return f.textOf(valueAt(row, fieldIndex), display);
    const Row &r = rows().at(row);
    const int slot = mFields.slot(fieldIndex);
    StoredDateTime::Parts stored;
    if (f.kind() == FieldKind::DateTime && mReader.storedDateTime(r, slot, &stored))
        return f.textOf(stored);
    return f.textOf(mReader.cell(r, slot), display);
}

void Dataset::assign(Field &f, const QVariant &value)
{
    requireActive();
    // Inside computeCalcFields a calculated field is set on the row being calculated, with no edit
    // state, validator or notification.
    if (f.isCalculated() && mState == DatasetState::CalcFields) {
        setActiveValue(f, f.normalized(value));
        return;
    }
    if (!isEditing())
        throw UserError(QStringLiteral("%1: O Registro Não Está em Modo de Edição ou Inclusão...").arg(mName));
    if (f.isReadOnly())
        throw UserError(QStringLiteral("O Campo \"%1\" Não Pode Ser Modificado...").arg(f.label()));
    // A validator runs only for a stored field that has one, and only while rules are switched on.
    const bool validates = f.mValidator && mSwitches->rules && !f.isCalculated();
    // Kept only where a refusal puts it back.
    const QVariant old = validates ? f.value() : QVariant();
    // Refused before it is kept: nothing the column cannot hold is written.
    setActiveValue(f, f.fitted(f.normalized(value)));
    // The field is marked as validating until the validator returns or throws; a throw puts the
    // old value back, tells the views the row changed back and propagates.
    if (validates) {
        try {
            Restore<bool> validating(f.mValidating, true);
            f.mValidator(f);
        } catch (...) {
            setActiveValue(f, old);
            forEachObserver([this](DatasetObserver *o) { o->rowChanged(mCurrent); });
            throw;
        }
    }
    // Only an accepted value marks the record modified, recomputes its calculated fields and
    // notifies the views.
    mModified = true;
    computeCalcFields(mEdit);
    forEachObserver([this](DatasetObserver *o) { o->rowChanged(mCurrent); });
    // Details linked through this field, compared case-insensitively, re-read at once;
    // masterChanged skips those whose link value did not change.
    for (Dataset *d : mLink.details()) {
        if (d->mLink.masterField().compare(f.name(), Qt::CaseInsensitive) == 0)
            d->masterChanged(false);
    }
}

void Dataset::computeCalcFields(Row &row)
{
    // Nothing to compute when there are neither calculated fields nor a handler.
    if (mFields.calcCount() == 0 && !mEvents.onCalcFields)
        return;
    // The calc list is resized to one value per calculated field, or cleared in place, so every
    // calculated value starts null; with rules off they stay null.
    if (row.calc.size() != mFields.calcCount()) {
        row.calc = QVariantList(mFields.calcCount());
    } else {
        for (QVariant &v : row.calc)
            v = QVariant();
    }
    if (!mSwitches->rules)
        return;
    // While computing, activeValue and assign target this row and the state is CalcFields; both
    // are restored on return or throw.
    Restore<Row *> calcRow(mCalcRow, &row);
    Restore<DatasetState> state(mState, DatasetState::CalcFields);
    // Lookup fields get the lookup's description of their key field's value, read from this row
    // through mCalcRow; a key field name not found leaves the value null.
    if (mSwitches->lookups) {
        for (const auto &f : mFields.fields()) {
            const FieldDefinition &def = f->definition();
            if (!def.lookup || def.lookupKeyField.isEmpty())
                continue;
            const Field *keyFieldOfLookup = findField(def.lookupKeyField);
            if (keyFieldOfLookup)
                row.calc[mFields.slot(*f)] = def.lookup->description(keyFieldOfLookup->value());
        }
    }
    // The handler runs last, so it can read the lookup values already filled in.
    if (mEvents.onCalcFields)
        mEvents.onCalcFields(*this);
}

// --- reading ----------------------------------------------------------------

void Dataset::requireActive() const
{
    if (!isActive())
        throw UserError(QStringLiteral("%1: Operação Não Permitida com a Tabela Fechada...").arg(mName));
}

bool Dataset::readCondition(QString *where, SqlParams *params) const
{
    // False means no row can match: the main filter or any layer matches nothing, or the link is
    // empty.
    if (mFilter.matchesNothing() || mLink.isEmpty())
        return false;
    for (const Filter &layer : mFilterLayers) {
        if (layer.matchesNothing())
            return false;
    }
    QStringList parts;
    // One counter numbers the parameters of the filter and of every layer, so their placeholders
    // do not collide.
    int counter = 1;
    const QString filter = mFilter.sql(*params, &counter);
    if (!filter.isEmpty())
        parts << filter;
    // Each layer is bracketed before the AND join: a filter, one layer and a link give "filter AND
    // (layer) AND link"; an empty text adds nothing.
    for (const Filter &layer : mFilterLayers) {
        const QString text = layer.sql(*params, &counter);
        if (!text.isEmpty())
            parts << QLatin1Char('(') + text + QLatin1Char(')');
    }
    const QString link = mLink.condition(*params);
    if (!link.isEmpty())
        parts << link;
    *where = parts.join(QStringLiteral(" AND "));
    return true;
}

void Dataset::resetRows(QList<Row> read, int current)
{
    forEachObserver([](DatasetObserver *o) { o->aboutToReset(); });
    // Appended posts are counted against the rows held, so a new set of rows starts that count
    // again.
    mPostedAtEnd = 0;
    rows() = std::move(read);
    // The wanted index is clamped into the new rows: asking for 5 with 3 rows gives 2, and no rows
    // give -1.
    mCurrent = rows().isEmpty() ? -1 : qBound(0, current, static_cast<int>(rows().size()) - 1);
    mBof = mCurrent <= 0;
    mEof = rows().isEmpty();
    forEachObserver([](DatasetObserver *o) { o->reset(); });
    // Forced, so views and details hear of the current row even when its index is unchanged.
    setCurrent(mCurrent, true);
}

// Reads the first block from the start: open, new filter, new master row.
void Dataset::masterChanged(bool force)
{
    if (!isActive())
        return;
    // Unless forced, nothing happens while the master's value equals the one applied, so moves
    // that keep the same master value read nothing.
    const QVariant link = mLink.masterValue();
    if (!force && Field::sameValue(link, mLink.applied()))
        return;
    // An edit is posted or cancelled before the rows change, and rows with writes not yet in the
    // table are kept under the old master value.
    checkBrowseMode();
    holdRowsOfMasterRow();
    mLink.apply(link);
    // Returning to a master value whose rows were kept shows those rows again instead of reading
    // the table.
    if (std::optional<QList<Row>> held = takeHeldRows(link)) {
        resetRows(mReader.restoreWhole(std::move(*held)), 0);
        return;
    }
    resetRows(mReader.readFirst(mBlockSize), 0);
}

void Dataset::holdRowsOfMasterRow()
{
    // Only a detail dataset keeps rows per master value.
    if (!mLink.hasMaster())
        return;
    if (mWriter.hasUndoneWrites() && !(mReader.reachesStart() && mReader.reachesEnd())) {
        // Not every row is in memory to be kept: the window's writes are
        // made now, and from here it holds the write lock to its end.
        mConnection.lockForWrite();
    }
    // With no pending writes there is nothing to keep, and rows kept earlier are dropped too.
    if (!mWriter.hasUndoneWrites()) {
        mHeldRows.clear();
        return;
    }
    // The window is stored under the applied master value, replacing rows kept earlier for that
    // same value.
    const QVariant &shown = mLink.applied();
    for (HeldRows &held : mHeldRows) {
        if (Field::sameValue(held.link, shown)) {
            held.rows = rows();
            return;
        }
    }
    mHeldRows.append({shown, rows()});
}

std::optional<QList<Dataset::Row>> Dataset::takeHeldRows(const QVariant &link)
{
    // Removes what it returns, so kept rows are restored only once.
    for (qsizetype i = 0; i < mHeldRows.size(); ++i) {
        if (Field::sameValue(mHeldRows.at(i).link, link))
            return mHeldRows.takeAt(i).rows;
    }
    return std::nullopt;
}

void Dataset::open()
{
    if (isActive())
        return;
    // A key field is required before the reader's columns are checked.
    if (!keyField())
        throw UserError(QStringLiteral("%1: Tabela sem Campo Chave...").arg(mName));
    mReader.checkColumns(mName);
    // Browse comes before reading because masterChanged does nothing on an inactive dataset; a
    // failed read closes again, so a failed open leaves the dataset inactive.
    setState(DatasetState::Browse);
    try {
        masterChanged(true);
    } catch (...) {
        close();
        throw;
    }
}

bool Dataset::openAt(const QVariantList &key)
{
    // Already open, it only looks for the key.
    if (isActive())
        return locateKey(key);
    if (!keyField())
        throw UserError(QStringLiteral("%1: Tabela sem Campo Chave...").arg(mName));
    const KeyValues wanted = mFields.normalizedKey(key);
    mReader.checkColumns(mName);
    setState(DatasetState::Browse);
    try {
        // The master value is applied here because this read does not go through masterChanged; a
        // key not found opens from the start and returns false.
        mLink.apply(mLink.masterValue());
        if (reopenAtKey(wanted))
            return true;
        masterChanged(true);
        return false;
    } catch (...) {
        close();
        throw;
    }
}

void Dataset::close()
{
    if (!isActive())
        return;
    // Observers hear of the reset before the rows are cleared, and of the Inactive state after it.
    forEachObserver([](DatasetObserver *o) { o->aboutToReset(); });
    mReader.clear();
    mCurrent = -1;
    mInsertedRow = -1;
    mModified = false;
    mLink.apply(QVariant());
    mState = DatasetState::Inactive;
    forEachObserver([](DatasetObserver *o) { o->reset(); });
    forEachObserver([](DatasetObserver *o) { o->stateChangedTo(DatasetState::Inactive); });
    notifyDetails();
}

void Dataset::setState(DatasetState s)
{
    // No notification when the state is unchanged.
    if (mState == s)
        return;
    mState = s;
    forEachObserver([s](DatasetObserver *o) { o->stateChangedTo(s); });
}

void Dataset::setCurrent(int row, bool force)
{
    // Unless forced, moving to the current row does nothing; each real move fires afterScroll and
    // lets the details re-read.
    if (row == mCurrent && !force)
        return;
    mCurrent = row;
    forEachObserver([row](DatasetObserver *o) { o->currentMovedTo(row); });
    fire(mEvents.afterScroll);
    notifyDetails();
}

void Dataset::notifyDetails()
{
    const QList<Dataset *> details = mLink.details();
    for (Dataset *d : details)
        d->masterChanged(false);
}

void Dataset::fire(const DatasetEvents::Hook &hook)
{
    if (hook)
        hook(*this);
}

int Dataset::fetchMore(int count)
{
    if (!isActive() || mReader.reachesEnd())
        return 0;
    QList<Row> block = mReader.readAfter(count);
    if (block.isEmpty())
        return 0;
    // New rows go after the last held one, so the current row keeps its index.
    const int first = static_cast<int>(rows().size());
    const int read = static_cast<int>(block.size());
    forEachObserver([first, read](DatasetObserver *o) { o->rowsAboutToBeInserted(first, first + read - 1); });
    rows().append(std::move(block));
    forEachObserver([](DatasetObserver *o) { o->rowsInserted(); });
    return read;
}

int Dataset::fetchEarlier(int count)
{
    if (!isActive())
        return 0;
    QList<Row> block = mReader.readBefore(count);
    if (block.isEmpty())
        return 0;
    const int read = static_cast<int>(block.size());
    forEachObserver([read](DatasetObserver *o) { o->rowsAboutToBeInserted(0, read - 1); });
    block.append(std::move(rows()));
    rows() = std::move(block);
    // Prepended rows shift the current row and any inserted row down by the count read: current 0
    // with 50 rows read becomes 50.
    mCurrent += read;
    if (mInsertedRow >= 0)
        mInsertedRow += read;
    forEachObserver([](DatasetObserver *o) { o->rowsInserted(); });
    return read;
}

void Dataset::first()
{
    requireActive();
    checkBrowseMode();
    // With the first row held, a move suffices; otherwise the first block is read again and
    // replaces the window.
    if (mReader.reachesStart())
        setCurrent(rows().isEmpty() ? -1 : 0);
    else
        resetRows(mReader.readFirst(mBlockSize), 0);
    // Bof always; Eof only on an empty result.
    mBof = true;
    mEof = rows().isEmpty();
}

void Dataset::last()
{
    requireActive();
    checkBrowseMode();
    // The last block read ends at the table's last row, so the current row becomes its last one.
    if (!mReader.reachesEnd()) {
        QList<Row> read = mReader.readLast(mBlockSize);
        const int n = static_cast<int>(read.size());
        resetRows(std::move(read), n - 1);
    } else {
        setCurrent(static_cast<int>(rows().size()) - 1);
    }
    mEof = true;
    mBof = rows().isEmpty();
}

void Dataset::next()
{
    requireActive();
    checkBrowseMode();
    if (mCurrent + 1 >= rows().size()) {
        // At the end of the window one more block is read; none left sets Eof and leaves the
        // current row where it is.
        if (fetchMore() == 0) {
            mEof = true;
            return;
        }
        // Rows far behind may be released here, which lowers mCurrent before the step below.
        letGoPassedRows(true);
    }
    setCurrent(mCurrent + 1);
    mBof = false;
    mEof = false;
}

void Dataset::prior()
{
    requireActive();
    checkBrowseMode();
    if (mCurrent <= 0) {
        // At the top of the window earlier rows are read; none left sets Bof.
        if (fetchEarlier() == 0) {
            mBof = true;
            return;
        }
        letGoPassedRows(false);
    }
    setCurrent(mCurrent - 1);
    mBof = false;
    mEof = false;
}

void Dataset::letGoPassedRows(bool forward)
{
    // The rows are read again by key only where the table holds what they
    // show.
    if (mState != DatasetState::Browse || mCurrent < 0 || mWriter.keepsWrittenRows())
        return;
    // behind counts the rows passed: those before the current row going forward, those after it
    // going back.
    const int size = rowCount();
    const int behind = forward ? mCurrent : size - 1 - mCurrent;
    // With K for kRowsKeptBehind, rows go only once 2K have been passed, and then enough to leave
    // K: going forward with the current row at 2K + 10, up to K + 10 rows go and the current row
    // becomes K.
    if (behind < 2 * kRowsKeptBehind)
        return;
    const int wanted = behind - kRowsKeptBehind;
    if (forward) {
        // The reader may release fewer rows than wanted, or none.
        const int count = mReader.releasableFront(wanted, mCurrent);
        if (count == 0)
            return;
        forEachObserver([count](DatasetObserver *o) { o->rowsAboutToBeRemoved(0, count - 1); });
        mReader.releaseFront(count);
        mCurrent -= count;
    } else {
        // Going back, rows are dropped from the end, so the current index does not change.
        const int count = mReader.releasableBack(wanted, size - 1 - mCurrent);
        if (count == 0)
            return;
        forEachObserver([size, count](DatasetObserver *o) { o->rowsAboutToBeRemoved(size - count, size - 1); });
        mReader.releaseBack(count);
    }
    forEachObserver([](DatasetObserver *o) { o->rowsRemoved(); });
}

qint64 Dataset::heldRowCount() const
{
    // Counts the window and every set of rows kept per master value.
    qint64 held = rows().size();
    for (const HeldRows &h : mHeldRows)
        held += h.rows.size();
    return held;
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
    // A target outside the held rows is ignored.
    if (row < 0 || row >= rows().size())
        return;
    setCurrent(row);
    // Bof only on the first row when the window starts at the table's start; Eof is never set
    // here.
    mBof = row == 0 && mReader.reachesStart();
    mEof = false;
}

// Reads the rows from `key` on when that row exists; false, leaving the
// rows as they were, when it does not.
bool Dataset::reopenAtKey(const KeyValues &key)
{
    std::optional<QList<Row>> read = mReader.readFromKey(key, mBlockSize);
    if (!read)
        return false;
    resetRows(std::move(*read), 0);
    return true;
}

bool Dataset::locate(const QString &fieldName, const QVariant &value)
{
    requireActive();
    checkBrowseMode();
    Field &f = fieldByName(fieldName);
    if (f.isCalculated())
        throw UserError(QStringLiteral("%1: Campo Calculado Não Pode Ser Localizado...").arg(mName));
    // The search value is normalized as the field stores values, so it compares with what was
    // read.
    const QVariant wanted = f.normalized(value);
    // Rows read from the start are the first ones in key order, so a match
    // among them is the answer without asking the server.
    if (mReader.reachesStart()) {
        const int slot = mFields.slot(f);
        for (int i = 0; i < rows().size(); ++i) {
            if (Field::sameValue(mReader.cell(rows().at(i), slot), wanted)) {
                setCurrent(i);
                return true;
            }
        }
        // With every row held, a miss here is final.
        if (mReader.reachesEnd())
            return false;
    }
    // Otherwise the server finds the first key with that value; a row already held is moved to,
    // any other is read from as a new window.
    const std::optional<KeyValues> key = mReader.firstKeyWhere(f.name(), wanted);
    if (!key)
        return false;
    const int i = mReader.rowOfKey(*key);
    if (i >= 0)
        setCurrent(i);
    else
        resetRows(mReader.readFrom(*key, mBlockSize), 0);
    return true;
}

bool Dataset::locateKey(const QVariantList &key)
{
    requireActive();
    const KeyValues wanted = mFields.normalizedKey(key);
    checkBrowseMode();
    // A held row is moved to without reading.
    const int i = mReader.rowOfKey(wanted);
    if (i >= 0) {
        setCurrent(i);
        return true;
    }
    // Held rows from the first to the last hold every key there is.
    if (mReader.reachesStart() && mReader.reachesEnd())
        return false;
    return reopenAtKey(wanted);
}

void Dataset::refresh()
{
    requireActive();
    checkBrowseMode();
    // The table does not hold them yet: read, they would vanish from view.
    if (mWriter.hasUndoneWrites())
        return;
    // Rows kept per master value are dropped along with the window.
    mHeldRows.clear();
    // The current row is found again by its key among the rows read; if it is gone, the old index
    // is kept and clamped by resetRows.
    const KeyValues key = mCurrent >= 0 ? mFields.keyOf(rows().at(mCurrent)) : KeyValues();
    int current = mCurrent;
    // As many rows as were read, from where the read rows began.
    const int rowsWanted = qMax(mBlockSize, static_cast<int>(rows().size()));
    mLink.apply(mLink.masterValue());
    QList<Row> read = mReader.reread(rowsWanted);
    if (!key.isEmpty()) {
        for (int i = 0; i < read.size(); ++i) {
            if (FieldSet::sameKey(mFields.keyOf(read.at(i)), key)) {
                current = i;
                break;
            }
        }
    }
    resetRows(std::move(read), current);
}

void Dataset::refreshRecord()
{
    requireActive();
    checkBrowseMode();
    if (mCurrent < 0 || mWriter.hasUndoneWrites())
        return;
    // The current row is read again by key; a row gone from the table is removed from view and the
    // next row, or the new last one, becomes current.
    const std::optional<Row> row = mReader.readRecord(mFields.keyOf(rows().at(mCurrent)));
    const int current = mCurrent;
    if (!row) {
        forEachObserver([current](DatasetObserver *o) { o->rowsAboutToBeRemoved(current, current); });
        rows().removeAt(current);
        forEachObserver([](DatasetObserver *o) { o->rowsRemoved(); });
        setCurrent(rows().isEmpty() ? -1 : qMin(current, static_cast<int>(rows().size()) - 1), true);
        return;
    }
    rows()[current] = *row;
    forEachObserver([current](DatasetObserver *o) { o->rowChanged(current); });
}

void Dataset::setFilter(const Filter &filter)
{
    // A filter equal to the one in use changes nothing; on an inactive dataset it is only stored
    // for open.
    if (filter == mFilter && isActive())
        return;
    if (isActive())
        checkBrowseMode();
    mFilter = filter;
    // Rows written under the new filter and not in the table yet stay as
    // they are shown.
    if (isActive() && !mWriter.hasUndoneWrites())
        masterChanged(true);
}

void Dataset::setFilterLayer(const QString &layer, const Filter &filter)
{
    const auto it = mFilterLayers.constFind(layer);
    // A layer not set counts as an empty filter, and an empty filter removes the layer, so
    // clearing an absent layer on an open dataset does nothing.
    if ((it == mFilterLayers.constEnd() ? Filter() : *it) == filter && isActive())
        return;
    if (isActive())
        checkBrowseMode();
    if (filter.isEmpty())
        mFilterLayers.remove(layer);
    else
        mFilterLayers.insert(layer, filter);
    if (isActive() && !mWriter.hasUndoneWrites())
        masterChanged(true);
}

void Dataset::setMaster(Dataset *master, const QString &masterField, const QString &detailField)
{
    // An open dataset re-reads at once under the new master; a closed one reads when opened.
    mLink.set(*this, master, masterField, detailField);
    if (isActive())
        masterChanged(true);
}

// --- changing ---------------------------------------------------------------

void Dataset::checkBrowseMode()
{
    // A modified edit is posted, and a failed post throws before the caller's move goes on; an
    // unmodified one is cancelled.
    if (!isEditing())
        return;
    if (mModified)
        post();
    else
        cancel();
}

void Dataset::startNewRecord(bool appendAtEnd)
{
    // Starts from the field set's empty row; the defaults below fill it.
    Row row = mFields.emptyRow();
    // Shares the empty row's values until a default fills one: a new
    // record has no old values.
    mEditOld = row;
    QVariant now;
    for (const auto &f : mFields.fields()) {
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
            // A date field keeps only the date part of the server's timestamp, chosen by a mask
            // with no ':'.
            QVariant value = f->normalized(now);
            // A date field (its mask has no time) takes the day alone.
            if (!def.editMask.isEmpty() && !def.editMask.contains(QLatin1Char(':')) && !value.isNull())
                value = f->normalized(QVariant(value.toDateTime().date()));
            row.values[mFields.slot(*f)] = value;
        } else if (!def.defaultValue.isNull()) {
            row.values[mFields.slot(*f)] = f->normalized(def.defaultValue);
        }
    }
    // A detail's new row takes the applied master value in its link field, unless that field is
    // calculated or absent.
    if (mLink.hasMaster() && !mLink.applied().isNull()) {
        if (const Field *link = findField(mLink.detailField()); link && !link->isCalculated())
            row.values[mFields.slot(*link)] = link->normalized(mLink.applied());
    }
    // An insert goes at the current row, pushing it down; an append, or any new row with no
    // current row, goes after the last row held.
    const int position = (appendAtEnd || mCurrent < 0) ? static_cast<int>(rows().size()) : mCurrent;
    mEdit = row;
    mModified = false;
    forEachObserver([position](DatasetObserver *o) { o->rowsAboutToBeInserted(position, position); });
    rows().insert(position, row);
    // Remembered so a cancel removes this row; fetchEarlier shifts it with the rest.
    mInsertedRow = position;
    forEachObserver([](DatasetObserver *o) { o->rowsInserted(); });
    mCurrent = position;
    // Insert is set once the row exists; the move is announced without setCurrent, so afterScroll
    // does not fire.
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
    // beforeInsert runs after any pending edit is settled and before the rows change.
    fire(mEvents.beforeInsert);
    // An append reads the last block first when the window stops short of the table's end, so the
    // new row follows the real last row.
    if (appendAtEnd && !mReader.reachesEnd()) {
        QList<Row> read = mReader.readLast(mBlockSize);
        const int n = static_cast<int>(read.size());
        resetRows(std::move(read), n - 1);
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
    // Editing an empty table inserts instead.
    if (rows().isEmpty()) {
        insert();
        return;
    }
    fire(mEvents.beforeEdit);
    // convertRow runs on the held row itself before both copies are taken, so the held row and the
    // edit buffer hold the same values.
    mReader.convertRow(rows()[mCurrent]);
    mEdit = rows().at(mCurrent);
    mEditOld = mEdit;
    mModified = false;
    setState(DatasetState::Edit);
    // A refusal in afterEdit drops the edit and returns to Browse.
    try {
        fire(mEvents.afterEdit);
    } catch (...) {
        discardEdits();
        throw;
    }
}

void Dataset::checkRequired()
{
    // Fails on the first required stored field that is null, in field order, naming its label.
    for (const auto &f : mFields.fields()) {
        if (!f->isCalculated() && f->isRequired() && f->value().isNull())
            throw UserError(QStringLiteral("Campo \"%1\" Preenchimento Obrigatório...").arg(f->label()));
    }
}

void Dataset::post()
{
    requireActive();
    if (!isEditing())
        return;
    // A throw from beforePost fires no postFailed; a failed check or write fires postFailed, and
    // either way the record stays in edit.
    fire(mEvents.beforePost);
    try {
        checkRequired();
        if (mState == DatasetState::Insert)
            mWriter.insert(mEdit);
        else
            mWriter.update(mEdit, mEditOld);
    } catch (...) {
        fire(mEvents.postFailed);
        throw;
    }
    if (mReader.remembersWritten())
        mReader.rememberWritten(mFields.keyOf(mEdit));
    // Counts appends made one after another at the end of the window; any other post starts the
    // count over at 0.
    const bool appended = mState == DatasetState::Insert && mCurrent == rowCount() - 1;
    mPostedAtEnd = appended ? mPostedAtEnd + 1 : 0;
    // Only a written row reaches the held rows; mInsertedRow is forgotten so a later cancel
    // removes nothing.
    rows()[mCurrent] = mEdit;
    mInsertedRow = -1;
    mModified = false;
    setState(DatasetState::Browse);
    const int row = mCurrent;
    forEachObserver([row](DatasetObserver *o) { o->rowChanged(row); });
    fire(mEvents.afterPost);
    notifyDetails();
    // Row after row appended: those posted long ago are in the table. Only
    // rows it appended itself, so that a view that read every row to sort
    // them keeps them all.
    if (mPostedAtEnd >= 2 * kRowsKeptBehind) {
        // The count is capped at the rows left after passed rows are let go.
        letGoPassedRows(true);
        mPostedAtEnd = qMin(mPostedAtEnd, rowCount());
    }
}

void Dataset::discardEdits()
{
    // Unmodified before the views hear of it: a grid that moves its cursor
    // off the row being removed asks the dataset to leave the row, which
    // would post what is being discarded if it still looked typed in.
    mModified = false;
    // Only a new row is removed; an edit of a held row leaves it as it was, since the buffer never
    // reached it.
    if (mState == DatasetState::Insert && mInsertedRow >= 0) {
        // Forgotten before the views hear of it: the grid's move cancels
        // again, and that nested cancel must find nothing left to remove.
        const int row = std::exchange(mInsertedRow, -1);
        forEachObserver([row](DatasetObserver *o) { o->rowsAboutToBeRemoved(row, row); });
        rows().removeAt(row);
        forEachObserver([](DatasetObserver *o) { o->rowsRemoved(); });
        mCurrent = rows().isEmpty() ? -1 : qMin(row, static_cast<int>(rows().size()) - 1);
    }
    // Views are told to redraw the current row and to move to it, and details re-read.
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

void Dataset::setGeneratedKey(const QVariant &value)
{
    requireActive();
    // Only during an insert, and only into the first key field of the edit buffer.
    Field *key = keyField();
    if (mState != DatasetState::Insert || !key)
        throw UserError(QStringLiteral("%1: O Registro Não Está em Modo de Inclusão...").arg(mName));
    setActiveValue(*key, key->normalized(value));
    // Marked modified so leaving the row posts it, even with nothing typed.
    mModified = true;
    forEachObserver([this](DatasetObserver *o) { o->rowChanged(mCurrent); });
}

void Dataset::remove()
{
    requireActive();
    // Removing a row being inserted is the same as cancelling it.
    if (mState == DatasetState::Insert) {
        cancel();
        return;
    }
    if (mReadOnly)
        throw UserError(QStringLiteral("%1: Não é Possível Modificar uma Tabela Somente Leitura...").arg(mName));
    if (rows().isEmpty())
        throw UserError(QStringLiteral("%1: Operação Não Permitida em uma Tabela Vazia...").arg(mName));
    fire(mEvents.beforeDelete);
    try {
        // The delete checks every column against what was read.
        if (!isEditing())
            mReader.convertRow(rows()[mCurrent]);
        // While editing, the values the edit started from, not those typed, identify the row to
        // delete.
        mWriter.remove(isEditing() ? mEditOld : rows().at(mCurrent));
    } catch (...) {
        fire(mEvents.deleteFailed);
        throw;
    }
    const int row = mCurrent;
    forEachObserver([row](DatasetObserver *o) { o->rowsAboutToBeRemoved(row, row); });
    rows().removeAt(row);
    forEachObserver([](DatasetObserver *o) { o->rowsRemoved(); });
    mModified = false;
    setState(DatasetState::Browse);
    // The row below takes the removed row's place; removing the last row moves up one.
    mCurrent = rows().isEmpty() ? -1 : qMin(row, static_cast<int>(rows().size()) - 1);
    // A window emptied by the delete reads the next block, when there is one, and starts at its
    // first row.
    if (rows().isEmpty() && !mReader.reachesEnd() && fetchMore(mBlockSize) > 0)
        mCurrent = 0;
    fire(mEvents.afterDelete);
    // Forced, so views and details hear of the current row even when its index is the same.
    setCurrent(mCurrent, true);
}
