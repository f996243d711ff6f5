/*
 * Filters a dataset on one code column and finds a row by a typed prefix: typed builds the text
 * from keystrokes, locate searches with it.
 */
#include "designer/ObjectFinder.h"

#include "common/dataset/Dataset.h"
#include "common/log/LikePattern.h"

void ObjectFinder::search(Dataset &ds, const QString &column, const QString &text)
{
    ds.checkBrowseMode();
    // An empty text filters on an empty code, listing nothing rather than everything.
    if (text.isEmpty())
        ds.setFilter(Filter::equals(column, QStringLiteral("")));
    else
        ds.setFilter(Filter().where(column, Filter::Op::LikeAnyCase, LikePattern::pattern(text)));
}

void ObjectFinder::showCode(Dataset &ds, const QString &column, const QString &code)
{
    ds.checkBrowseMode();
    ds.setFilter(Filter::equals(column, code));
}

void ObjectFinder::showAll(Dataset &ds)
{
    ds.checkBrowseMode();
    ds.setFilter(Filter());
    ds.refresh();
}

void ObjectFinder::showNone(Dataset &ds, const QString &column)
{
    ds.setFilter(Filter::equals(column, QStringLiteral("")));
}

const QString &ObjectFinder::typed(int keyCode, const QString &text)
{
    // Keys 31 and below, or an empty text, restart the prefix; typing "a" then "b" gives "ab".
    if (keyCode > 31 && !text.isEmpty())
        mText += text;
    else
        mText.clear();
    return mText;
}

bool ObjectFinder::locate(Dataset &ds, const QString &column) const
{
    if (mText.isEmpty() || !ds.isActive() || ds.isEditing())
        return false;
    // Rewinds to the first row, then scans, fetching more at the end; the stored value is matched
    // against the uppercased text, so "ab" finds "ABC" but not "abc".
    while (ds.fetchEarlier() > 0) {
    }
    const QString wanted = mText.toUpper();
    const int index = ds.fieldByName(column).index();
    for (int row = 0;; ++row) {
        if (row >= ds.rowCount() && ds.fetchMore() == 0)
            return false;
        if (ds.valueAt(row, index).toString().startsWith(wanted)) {
            ds.moveTo(row);
            return true;
        }
    }
}
