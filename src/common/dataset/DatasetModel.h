// A table model over a Dataset, for the grids of the form windows.
//
// Columns are bound to fields by name (all fields by default); rows are the
// rows the dataset has read, and the views ask for more through
// canFetchMore/fetchMore as they scroll. Edits go through the dataset: the
// row becomes current (posting the one before, as a move does), the dataset
// enters Edit, and the field is assigned with its validation. A refused
// value returns false from setData() and is announced by editRefused() with
// the message, so the grid can keep its editor open and show it; a silent
// abort returns false and announces nothing.
#pragma once

#include "common/dataset/Dataset.h"

#include <QAbstractTableModel>

class DatasetModel final : public QAbstractTableModel, private DatasetObserver
{
    Q_OBJECT

public:
    explicit DatasetModel(Dataset &dataset, const QStringList &fieldNames = {}, QObject *parent = nullptr);
    ~DatasetModel() override;

    Dataset &dataset() const { return mDataset; }
    Field &fieldOfColumn(int column) const;
    int columnOfField(const QString &name) const;
    // Locks a column against edits even when its field is writable.
    void setColumnReadOnly(int column, bool readOnly);
    // The column's title instead of its field's label; empty restores it.
    void setColumnTitle(int column, const QString &title);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Qt's views only fetch at the bottom; a grid scrolled to its top row
    // calls these when the dataset was opened at its end.
    bool canFetchEarlier() const { return !mResetting && mDataset.isActive() && !mDataset.reachesStart(); }
    void fetchEarlier()
    {
        if (canFetchEarlier())
            mDataset.fetchEarlier();
    }

Q_SIGNALS:
    void editRefused(const QModelIndex &index, const QString &message);
    void currentRowChanged(int row);
    void stateChanged(DatasetState state);

private:
    void rowsAboutToBeInserted(int first, int last) override;
    void rowsInserted() override;
    void rowsAboutToBeRemoved(int first, int last) override;
    void rowsRemoved() override;
    void aboutToReset() override;
    void reset() override;
    void rowChanged(int row) override;
    void currentMovedTo(int row) override;
    void stateChangedTo(DatasetState state) override;

    Dataset &mDataset;
    QList<int> mColumns; // column -> field index
    QList<bool> mReadOnlyColumns;
    QStringList mTitles;
    bool mResetting = false;
};
