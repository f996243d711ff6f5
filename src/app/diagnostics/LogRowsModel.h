// The rows of one log statement as a read-only table model: the grid of a
// log page and of the record log.
//
// Promises:
// - setQuery() runs the statement at once (its error reaches the caller and
//   leaves the model empty) and reads rows a block at a time as the view
//   asks for more, never the whole result up front.
// - The model offers no way to change, insert or remove a row: a log is
//   never edited or deleted from its viewer.
// - Date-times show as "dd/MM/yyyy HH:mm:ss"; every other value as its text.
//
// The connection must outlive the model's rows, or clear() be called first.
#pragma once

#include "app/diagnostics/LogQueryBuilder.h"

#include <QAbstractTableModel>
#include <QVariant>

#include <memory>

class Connection;
class Cursor;

class LogRowsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int kBlockRows = 256;

    explicit LogRowsModel(QList<LogColumn> columns, QObject *parent = nullptr);
    ~LogRowsModel() override;

    void setQuery(Connection &connection, const LogQuery &query);
    void clear();

    // Any column of the statement's row, shown or not; NULL when absent.
    QVariant rowValue(int row, const QString &column) const;
    static QString displayText(const QVariant &value);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    QList<LogColumn> mColumns;
    std::unique_ptr<Cursor> mCursor;
    QStringList mNames;
    QList<int> mShown;
    QList<QVariantList> mRows;
};
