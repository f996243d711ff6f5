// The rows of a Gantt chart: a description, a start and an end held as
// dates (never as text), and the key of the record a row stands for.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct GanttRow
{
    QString description;
    QDateTime start;
    QDateTime end;
    // The record's key; 0 for none.
    qint64 key = 0;
};
// Its parts move by their bytes, so a chart of thousands of rows grows by
// moving memory rather than row by row.
Q_DECLARE_TYPEINFO(GanttRow, Q_RELOCATABLE_TYPE);

class GanttModel
{
public:
    const QList<GanttRow> &rows() const { return mRows; }
    int size() const { return int(mRows.size()); }
    const GanttRow &at(int row) const { return mRows.at(row); }

    void clear() { mRows.clear(); }
    void setRows(QList<GanttRow> rows) { mRows = std::move(rows); }
    void append(GanttRow row) { mRows.append(std::move(row)); }
    // `at` is clamped to the rows; returns where the row went.
    int insert(int at, GanttRow row);
    void replace(int at, GanttRow row) { mRows[at] = std::move(row); }
    // The row whose key is `key`; -1 when there is none.
    int rowOfKey(qint64 key) const;
    // The first and the last day any row touches; none without dates.
    std::optional<std::pair<QDate, QDate>> span() const;

private:
    QList<GanttRow> mRows;
};
