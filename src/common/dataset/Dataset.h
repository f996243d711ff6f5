// The records of one table on one connection, with the states, operations
// and events a form window is built on. The facade the engine and the grids
// use: reading lives in DatasetReader, writing in DatasetWriter, the
// master/detail tie in MasterLink and the fields in FieldSet.
//
// Promises:
// - Only the defined fields exist, in definition order; a data field whose
//   column the table lacks makes open() fail with a clear message.
// - The key is one column or several (a composite key). Rows are read
//   lazily in key order, a block at a time ("WHERE key > :last ORDER BY key
//   LIMIT n"); first(), last(), locate(), locateKey(), openAt(), refresh()
//   and refreshRecord() read a handful of rows, never the whole table.
// - States are Inactive, Browse, Insert and Edit. Each operation fires its
//   events in a fixed order (see the operations below); any hook may throw
//   SilentAbort or a UserError, which unwinds the operation and leaves the
//   state and the record as they were before it.
// - Assigning a field outside Insert/Edit is refused; moving to another row
//   while inserting or editing posts the record first when it was changed
//   (and cancels it when it was not).
// - post() writes straight to the table on the dataset's connection, inside
//   whatever transaction that connection has open: INSERT of the non-NULL
//   columns with the identity read back by RETURNING, UPDATE of the changed
//   columns and DELETE, both keyed on every key column's old value. Each
//   write is a guarded statement of the connection: a failure undoes that
//   write alone, the transaction stays usable and the record stays in
//   Insert/Edit, unposted. A write that finds no row (deleted or re-keyed by
//   someone else) fails with a message; an UPDATE whose columns, or a DELETE
//   whose row, someone else changed since it was read writes nothing and
//   fails with DatasetWriter::kChangedByAnother (see there).
// - Memory stays flat however far one reads in one direction: a next() or
//   prior() that reads a block, and a post() of one more appended row, let
//   go of the rows more than kRowsKeptBehind behind the current row (read
//   again by key when someone goes back to them, as after last()), unless
//   a write the table may not hold yet shows in them (gathered for the
//   save, or in a save's journal that a rollback may undo). fetchMore()
//   and fetchEarlier() alone let nothing go: a caller that reads every row
//   into memory (a sort, the rows held exported) keeps them.
// - Filters are predicates with bound values; the master link adds
//   "detail = :master value" and an empty master (no row, NULL key) gives an
//   empty detail without asking the server.
//
// A Dataset is used from one thread and must not outlive its connection.
#pragma once

#include "common/dataset/DatasetReader.h"
#include "common/dataset/DatasetWriter.h"
#include "common/dataset/FieldSet.h"
#include "common/dataset/Filter.h"
#include "common/dataset/MasterLink.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Connection;

enum class DatasetState { Inactive, Browse, Insert, Edit, CalcFields };

// Window-wide switches that the rule hooks obey: while `rules` is off no
// field validation and no calculated-fields hook runs (imports); lookup
// descriptions need both `rules` and `lookups`.
struct RuleSwitches
{
    bool rules = true;
    bool lookups = true;
};

// Hooks of a dataset, called with the dataset. Any may throw.
struct DatasetEvents
{
    using Hook = std::function<void(Dataset &)>;
    Hook beforeInsert, afterInsert;
    Hook beforeEdit, afterEdit;
    Hook beforePost, afterPost;
    Hook beforeCancel, afterCancel;
    Hook beforeDelete, afterDelete;
    // The write failed after beforePost / beforeDelete had run (a required
    // field left empty, the server refused it): whatever those hooks began
    // ends here. The error then goes on to the caller.
    Hook postFailed, deleteFailed;
    Hook onCalcFields;
    // After the current row changed (scroll, open, refresh); details follow
    // their master without it.
    Hook afterScroll;
};

// Told of every change a view of the dataset must follow.
class DatasetObserver
{
public:
    virtual ~DatasetObserver() = default;
    virtual void rowsAboutToBeInserted(int first, int last) = 0;
    virtual void rowsInserted() = 0;
    virtual void rowsAboutToBeRemoved(int first, int last) = 0;
    virtual void rowsRemoved() = 0;
    virtual void aboutToReset() = 0;
    virtual void reset() = 0;
    virtual void rowChanged(int row) = 0;
    virtual void currentMovedTo(int row) = 0;
    virtual void stateChangedTo(DatasetState state) = 0;
};

class Dataset
{
public:
    // `table` is read and written; it may be DATABASE.TABLE. The key is the
    // first data field unless setKeyFields() names others.
    Dataset(Connection &connection, QString table, QString name = {});
    ~Dataset();
    Dataset(const Dataset &) = delete;
    Dataset &operator=(const Dataset &) = delete;

    Connection &connection() const { return mConnection; }
    const QString &name() const { return mName; }
    const QString &table() const { return mTable; }

    // --- definition (only while inactive) ---
    Field &addField(FieldDefinition def);
    void setKeyField(const QString &name) { setKeyFields({name}); }
    // The key columns in the order the table is read by (a composite key
    // such as TABELA, CAMPO).
    void setKeyFields(const QStringList &names);
    // The first key field; nullptr without fields.
    Field *keyField() const;
    QList<Field *> keyFields() const { return mFields.keyFields(); }
    void setReadOnly(bool readOnly) { mReadOnly = readOnly; }
    bool isReadOnly() const { return mReadOnly; }
    // Rows read by the first block (25 by default). While reading goes on in
    // one direction (a grid scrolling, a loop calling next()) each block is
    // larger than the one before, up to DatasetReader::maxBlockSize() rows
    // per statement.
    void setBlockSize(int rows)
    {
        mBlockSize = qMax(1, rows);
        mReader.setBlockSize(mBlockSize);
    }
    int blockSize() const { return mBlockSize; }
    DatasetEvents &events() { return mEvents; }
    void setRuleSwitches(std::shared_ptr<const RuleSwitches> switches) { mSwitches = std::move(switches); }
    const RuleSwitches &ruleSwitches() const { return *mSwitches; }

    // --- fields ---
    const std::vector<std::unique_ptr<Field>> &fields() const { return mFields.fields(); }
    int fieldCount() const { return mFields.count(); }
    Field &field(int index) const { return mFields.at(index); }
    // Case-insensitive; defined fields only. fieldByName throws when absent.
    Field *findField(const QString &name) const { return mFields.find(name); }
    Field &fieldByName(const QString &name) const { return mFields.byName(name); }

    // --- state ---
    DatasetState state() const { return mState; }
    bool isActive() const { return mState != DatasetState::Inactive; }
    bool isEditing() const { return mState == DatasetState::Insert || mState == DatasetState::Edit; }
    // Some field was assigned since Insert/Edit began.
    bool isModified() const { return mModified; }

    // --- reading ---
    void open();
    // Opens on the row with `key` (one value per key field, in key order):
    // the rows from it on are read, those before it when someone scrolls
    // back. Without such a row it opens as open() does and returns false.
    // On an open dataset it is locateKey().
    bool openAt(const QVariantList &key);
    void close();
    // Re-reads keeping the current row where it still exists.
    void refresh();
    // Re-reads the current row alone.
    void refreshRecord();

    void first();
    void last();
    void next();
    void prior();
    // Moves to a row already read (0 .. rowCount()-1).
    void moveTo(int row);
    // Moves to the first row, in key order, whose field equals value.
    bool locate(const QString &fieldName, const QVariant &value);
    // Moves to the row with `key` (one value per key field, in key order);
    // false, without moving, when there is none.
    bool locateKey(const QVariantList &key);
    // Rows a read in one direction keeps behind the current one; it lets go
    // of the rest once twice as many lie behind.
    static constexpr int kRowsKeptBehind = 2000;
    bool isEmpty() const { return rows().isEmpty(); }
    bool atBof() const { return mBof; }
    bool atEof() const { return mEof; }

    // Rows read so far; they are a contiguous run of the result in key
    // order, which starts at the first row when reachesStart() and ends at
    // the last row when reachesEnd().
    int rowCount() const { return static_cast<int>(rows().size()); }
    int currentRow() const { return mCurrent; }
    bool reachesStart() const { return mReader.reachesStart(); }
    bool reachesEnd() const { return mReader.reachesEnd(); }
    // Reads up to `rows` more rows after the last one read; returns how many.
    // With no count, the next block of a growing run (see setBlockSize).
    int fetchMore(int rows = 0);
    // Reads up to `rows` rows before the first one read (after last() or
    // locate() the rows above are read only when someone scrolls to them).
    int fetchEarlier(int rows = 0);
    // A field's value in any row read, without moving (the row being edited
    // shows its pending values).
    QVariant valueAt(int row, int fieldIndex) const;
    // Its text (Field::textOf); a date-time not read yet is shown from its
    // stored text, without building a local date-time.
    QString textAt(int row, int fieldIndex, bool display) const;

    // --- filters and links ---
    void setFilter(const Filter &filter);
    const Filter &filter() const { return mFilter; }
    QString filterText() const { return mFilter.text(); }
    // A named part of the condition kept beside the filter (the grid's
    // filter bar, the special filters): setFilter() leaves it alone, and
    // an empty one removes the part. Read again at once when active.
    void setFilterLayer(const QString &layer, const Filter &filter);
    Filter filterLayer(const QString &layer) const { return mFilterLayers.value(layer); }
    // This dataset follows `master`: it shows the rows whose `detailField`
    // equals the master's `masterField` in the master's current row.
    void setMaster(Dataset *master, const QString &masterField, const QString &detailField);
    Dataset *master() const { return mLink.master(); }

    // --- changing ---
    void insert();
    void append();
    void edit();
    void post();
    void cancel();
    void remove();
    // Gives the record being inserted a key handed out elsewhere (the
    // central server's generator, a guide table's new row), even when the
    // table generates its keys: the insert then names it. Insert state only.
    void setGeneratedKey(const QVariant &value);
    // Post when modified, cancel otherwise; nothing in Browse.
    void checkBrowseMode();

    // --- writes undone by the caller's rollback ---
    // While the journal is on, every write this dataset makes is kept (an
    // insert with the key the table gave it). When the caller rolls its
    // transaction back to the savepoint it took with startPostJournal(), it
    // calls journalRolledBack(): the rows keep showing what was typed, and
    // repostUndone() writes them again, in the same order and with the same
    // keys, so details keep pointing at their master. On success the caller
    // ends the journal with stopPostJournal(). Meanwhile a failed write is
    // left to that rollback: it is not undone alone.
    void startPostJournal() { mWriter.startJournal(); }
    void stopPostJournal() { mWriter.stopJournal(); }
    void journalRolledBack() { mWriter.journalRolledBack(); }
    bool hasUndoneWrites() const { return mWriter.hasUndoneWrites(); }
    void repostUndone() { mWriter.repostUndone(); }
    // The caller rolled back past the savepoint too (a cancel): the undone
    // writes are not to be made again.
    void forgetUndoneWrites() { mWriter.forgetUndone(); }
    // While on, and while the connection's transaction awaits its first
    // write (Connection::beginAtFirstWrite), posts and deletes are not
    // written but gathered with the undone writes, which repostUndone()
    // makes in order (see DatasetWriter); the rows show them meanwhile,
    // and refresh(), refreshRecord() and setFilter() keep them rather than
    // read the table without them (a new header keeps its row as it takes
    // its key's filter). Off, the operation's own rows are forgotten.
    void gatherWrites(bool on) { mWriter.gatherWrites(on); }
    // The transaction has just taken its lock: the gathered writes are made
    // in it now.
    void makeGatheredWrites() { mWriter.makeGathered(); }
    // Its first write was undone: what was made since is gathered again.
    void gatherMadeWrites() { mWriter.restoreJournaled(); }

    void addObserver(DatasetObserver *observer);
    void removeObserver(DatasetObserver *observer);

    // --- views paused during bulk work ---
    // While paused, the views (the observers) hear nothing of what the
    // dataset does: an import of thousands of rows would otherwise have
    // every grid insert, select and lay out each row as it comes. Nothing
    // else changes: the hooks, the field rules, the details following
    // their master and every write run as they always do. Pauses are
    // counted; the last resume tells each view once to read the dataset
    // again (a reset), then its current row and state, so a grid shows
    // the rows and the row the work left current. Pause through ViewPause,
    // which resumes however its scope ends.
    void pauseViews() { ++mViewPauses; }
    void resumeViews();
    bool viewsPaused() const { return mViewPauses > 0; }

    class ViewPause
    {
    public:
        explicit ViewPause(Dataset &dataset) : ViewPause(QList<Dataset *>{&dataset}) {}
        explicit ViewPause(QList<Dataset *> datasets) : mDatasets(std::move(datasets))
        {
            for (Dataset *d : std::as_const(mDatasets))
                d->pauseViews();
        }
        ~ViewPause()
        {
            for (auto it = mDatasets.crbegin(); it != mDatasets.crend(); ++it)
                (*it)->resumeViews();
        }
        ViewPause(const ViewPause &) = delete;
        ViewPause &operator=(const ViewPause &) = delete;

    private:
        QList<Dataset *> mDatasets;
    };

    // Number of statements this dataset sent, for tests of laziness.
    qint64 statementCount() const
    {
        return mStatements + mReader.statementCount() + mWriter.statementCount();
    }
    // Rows held in memory: those read and shown, and a detail's rows kept
    // for other master rows; for tests of the memory bound.
    qint64 heldRowCount() const;
    // Number of cells converted from what the server sent, for tests of
    // laziness: a cell is converted when someone first reads it.
    qint64 convertedCells() const { return mReader.convertedCells(); }

private:
    friend class Field;
    friend class MasterLink;
    using Row = DatasetRow;

    QList<Row> &rows() { return mReader.rows(); }
    const QList<Row> &rows() const { return mReader.rows(); }
    MasterLink &masterLink() { return mLink; }

    // Record access for fields.
    QVariant activeValue(const Field &f) const;
    QVariant activeOldValue(const Field &f) const;
    void assign(Field &f, const QVariant &value);
    void setActiveValue(const Field &f, QVariant value);

    bool readCondition(QString *where, SqlParams *params) const;
    void computeCalcFields(Row &row);
    void resetRows(QList<Row> rows, int current);
    // Lets go of the rows far behind the current one, in the direction of
    // the read (forward: those before it).
    void letGoPassedRows(bool forward);
    bool reopenAtKey(const KeyValues &key);
    void setCurrent(int row, bool force = false);
    void setState(DatasetState s);
    void openNewRecord(bool appendAtEnd);
    void discardEdits();
    void startNewRecord(bool appendAtEnd);
    void notifyDetails();
    void masterChanged(bool force);
    void fire(const DatasetEvents::Hook &hook);
    void requireActive() const;
    void requireInactive() const;
    void checkRequired();

    template <typename F>
    void forEachObserver(F f)
    {
        if (mViewPauses > 0)
            return;
        const QList<DatasetObserver *> list = mObservers;
        for (DatasetObserver *o : list)
            f(o);
    }

    Connection &mConnection;
    QString mTable;
    QString mName;
    FieldSet mFields;
    DatasetReader mReader;
    DatasetWriter mWriter;
    MasterLink mLink;
    bool mReadOnly = false;
    int mBlockSize = 25;
    DatasetEvents mEvents;
    std::shared_ptr<const RuleSwitches> mSwitches;

    DatasetState mState = DatasetState::Inactive;
    int mCurrent = -1;
    bool mBof = true;
    bool mEof = true;

    // Insert/Edit buffer.
    Row mEdit;
    Row mEditOld;
    bool mModified = false;
    int mInsertedRow = -1;
    // Rows at the end that this dataset appended and posted one after
    // another: they are in the table and may be let go.
    int mPostedAtEnd = 0;
    // The row whose calculated fields are being computed.
    Row *mCalcRow = nullptr;

    Filter mFilter;
    QMap<QString, Filter> mFilterLayers;
    // A detail's rows as shown under an earlier master row while its writes
    // wait for the save (gatherWrites): the table does not hold them, so
    // they are shown again from here when that master row comes back.
    struct HeldRows
    {
        QVariant link;
        QList<Row> rows;
    };
    QList<HeldRows> mHeldRows;
    void holdRowsOfMasterRow();
    std::optional<QList<Row>> takeHeldRows(const QVariant &link);
    QList<DatasetObserver *> mObservers;
    int mViewPauses = 0;
    qint64 mStatements = 0;
};
