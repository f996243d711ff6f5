/*
 * Keeps chart rows in one list. insert() clamps its position, rowOfKey() scans for the first
 * matching key, and span() folds every valid start and end into the earliest and latest day.
 */
#include "modules/GanttModel.h"

int GanttModel::insert(int at, GanttRow row)
{
    // With 5 rows, at = -3 inserts at 0 and at = 9 appends at 5; the clamped place is returned.
    const int place = qBound(0, at, size());
    mRows.insert(place, std::move(row));
    return place;
}

int GanttModel::rowOfKey(qint64 key) const
{
    for (int i = 0; i < size(); ++i) {
        // Linear scan, first match wins; with key 0 it finds the first row that has no record.
        if (mRows[i].key == key)
            return i;
    }
    return -1;
}

std::optional<std::pair<QDate, QDate>> GanttModel::span() const
{
    std::optional<std::pair<QDate, QDate>> out;
    for (const GanttRow &r : mRows) {
        for (const QDateTime *d : {&r.start, &r.end}) {
            if (!d->isValid())
                continue;
            // Once per date: a project's chart spans thousands of rows.
            const QDate day = d->date();
            // The first valid date seeds both ends, so an invalid date never becomes an edge of
            // the span.
            if (!out)
                out = std::pair{day, day};
            out->first = qMin(out->first, day);
            out->second = qMax(out->second, day);
        }
    }
    return out;
}
