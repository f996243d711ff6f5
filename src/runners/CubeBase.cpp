/*
 * Builds and reshapes a cube's base cells. Loading asks member for each dimension's key to get a
 * dense id, then cell with the tuple of ids for the row's accumulators, one per measure, which
 * take each value through add; finish then ranks and captions the members once every cell is in.
 * Cells live in three parallel flat lists (member tuples, accumulators, row counts) indexed by
 * cell number, with an open-addressing table from tuple to number. withoutDimension rebuilds the
 * same structure minus one dimension by merging cells, and CubeGrouping gives the date periods and
 * captions.
 */
#include "runners/CubeBase.h"

#include "runners/CubeIndex.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <numeric>

// Mantissa 82500 at scale 4 becomes 825 at scale 2, which is 8.25; a zero drops to scale 0. The
// value is returned untouched when no zero was stripped.
Decimal canonical(Decimal value)
{
    Decimal::Int128 mantissa = value.mantissa();
    int scale = value.scale();
    while (scale > 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        --scale;
    }
    return scale == value.scale() ? value : Decimal::fromMantissa(mantissa, scale);
}

// The first value seeds min and max, so an accumulator with count 0 holds no meaningful minimum or
// maximum.
void CubeAccumulator::add(const Decimal &raw)
{
    const Decimal value = canonical(raw);
    if (count == 0) {
        min = value;
        max = value;
    } else {
        if (value < min)
            min = value;
        if (value > max)
            max = value;
    }
    sum += value;
    ++count;
}

QDate CubeGrouping::periodStart(DatePeriod period, QDate date)
{
    switch (period) {
    case DatePeriod::Day:
        return date;
    case DatePeriod::Week:
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Sunday goes back 6 days to its
        // Monday.
        return date.addDays(1 - date.dayOfWeek());
    case DatePeriod::Month:
        return QDate(date.year(), date.month(), 1);
    case DatePeriod::Quarter:
        // Month 5 gives (4 / 3) * 3 + 1 = 4, so the quarter starts on the first of April.
        return QDate(date.year(), (date.month() - 1) / 3 * 3 + 1, 1);
    case DatePeriod::Year:
        return QDate(date.year(), 1, 1);
    }
    return date;
}

std::optional<QDate> CubeGrouping::dateOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime().date();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString text = value.toString();
        // The first ten characters must be an ISO date and an eleventh, if any, a space or T, so a
        // date with a time is accepted and a date followed by other text is not.
        const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
        if (d.isValid() && (text.size() == 10 || text.at(10) == u' ' || text.at(10) == u'T'))
            return d;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QString CubeGrouping::label(int tipo, const QVariant &member)
{
    if (!member.isValid() || member.isNull())
        return {};
    // The member is already a period's first day, so only the caption's form changes; a quarter
    // starting in month 7 reads "3º Trimestre/" and its year.
    if (isDate(tipo)) {
        const QDate d = member.toDate();
        switch (period(tipo)) {
        case DatePeriod::Day:
        case DatePeriod::Week:
            return d.toString(QStringLiteral("dd/MM/yyyy"));
        case DatePeriod::Month:
            return d.toString(QStringLiteral("MM/yyyy"));
        case DatePeriod::Quarter:
            return QStringLiteral("%1º Trimestre/%2").arg((d.month() - 1) / 3 + 1).arg(d.year());
        case DatePeriod::Year:
            return QString::number(d.year());
        }
    }
    if (member.metaType() == QMetaType::fromType<Decimal>())
        return member.value<Decimal>().toBrazilian(-1, false);
    if (member.typeId() == QMetaType::Double)
        return Decimal::fromVariant(member).value_or(Decimal()).toBrazilian(-1, false);
    if (member.typeId() == QMetaType::QDate)
        return member.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    if (member.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = member.toDateTime();
        // A date-time at exactly midnight is captioned as its date alone.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd/MM/yyyy"))
                                        : dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    return member.toString();
}

// One index per dimension, so member can reach the index of any d.
CubeBase::CubeBase(QList<CubeDimensionData> dimensions, QStringList measureFields)
    : mDimensions(std::move(dimensions)), mMeasureFields(std::move(measureFields))
{
    mMemberIndex.resize(mDimensions.size());
}

namespace {

// The order of members of one kind: 0 NULL, 1 numbers, 2 dates, 3 text.
int kindOf(const QVariant &v)
{
    // Int, LongLong, ULongLong, Double and Decimal all share kind 1, so numbers rank by value
    // whatever their type.
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return 1;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
    case QMetaType::ULongLong:
        return 1;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return 2;
    default:
        return 3;
    }
}

Decimal cubeDecimal(const QVariant &v)
{
    return Decimal::fromVariant(v).value_or(Decimal());
}

// Kinds come first (NULL, numbers, dates, text), then the order within the kind; text compares by
// QString's code-unit order, so case counts.
bool memberLess(const QVariant &a, const QVariant &b)
{
    const int ka = kindOf(a);
    const int kb = kindOf(b);
    if (ka != kb)
        return ka < kb;
    switch (ka) {
    case 1:
        return cubeDecimal(a) < cubeDecimal(b);
    case 2:
        return a.toDateTime() < b.toDateTime();
    case 3:
        return a.toString() < b.toString();
    default:
        return false;
    }
}

} // namespace

// The leading letter keeps kinds apart in one hash: the number 1 gives "N1" and the text "1" gives
// "S1"; 1.50 and 2.0 lose their trailing zeros and dot, giving "N1.5" and "N2".
QString CubeBase::memberKey(const QVariant &key)
{
    switch (kindOf(key)) {
    case 0:
        return {};
    case 1: {
        // 1.50 and 1.5 are one member.
        QString text = cubeDecimal(key).toString();
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
        return QStringLiteral("N") + text;
    }
    case 2:
        // A QDate and a QDateTime get different letters, so a day and a moment in it are two
        // members.
        return key.typeId() == QMetaType::QDate ? QStringLiteral("D") + key.toDate().toString(Qt::ISODate)
                                                : QStringLiteral("T") + key.toDateTime().toString(Qt::ISODateWithMs);
    default:
        return QStringLiteral("S") + key.toString();
    }
}

namespace {

// Ids are positions in members, handed out from 0 in the order keys are first seen.
template <typename Map, typename Key>
int cubeFindOrAdd(Map &map, const Key &k, QList<QVariant> &members, const QVariant &member)
{
    const auto it = map.constFind(k);
    if (it != map.constEnd())
        return it.value();
    const int id = static_cast<int>(members.size());
    members.append(member);
    map.insert(k, id);
    return id;
}

} // namespace

int CubeBase::member(int d, const QVariant &key)
{
    // NULL has one reserved slot; days are keyed by Julian day and texts by themselves, while
    // numbers and date-times go through memberKey.
    MemberIndex &index = mMemberIndex[d];
    QList<QVariant> &members = mDimensions[d].members;
    // The kinds memberKey tells apart keep apart here: a text and a
    // number, a day and a moment of it.
    switch (kindOf(key)) {
    case 0:
        if (index.null < 0) {
            index.null = static_cast<int>(members.size());
            members.append(QVariant());
        }
        return index.null;
    case 2:
        // A date-time leaves the switch and is keyed by memberKey.
        if (key.typeId() == QMetaType::QDate)
            return cubeFindOrAdd(index.days, key.toDate().toJulianDay(), members, key);
        break;
    case 3:
        return cubeFindOrAdd(index.texts, key.toString(), members, key);
    default:
        break;
    }
    return cubeFindOrAdd(index.others, memberKey(key), members, key);
}

// Linear probing; the loop ends only because cell keeps the table at most half full, and the mask
// works only because the size is a power of two (16, doubled each time).
int CubeBase::findCell(const int *ids, quint64 hash) const
{
    // Returns the slot holding the tuple, or the free slot where it goes.
    const quint64 mask = quint64(mCellTable.size() - 1);
    const size_t bytes = size_t(dimensionCount()) * sizeof(int);
    for (quint64 at = hash & mask;; at = (at + 1) & mask) {
        const int cell = mCellTable[at];
        if (cell < 0 || std::memcmp(members(cell), ids, bytes) == 0)
            return int(at);
    }
}

void CubeBase::growCells()
{
    // Every cell is reinserted into a table twice as large; cell numbers do not change, only their
    // slots.
    mCellTable = QList<int>(std::max<qsizetype>(16, mCellTable.size() * 2), -1);
    for (int c = 0; c < cellCount(); ++c)
        mCellTable[findCell(members(c), CubeIndex::ofTuple(members(c), dimensionCount()))] = c;
}

CubeAccumulator *CubeBase::cell(const QList<int> &memberIds, qint64 rows)
{
    // With 8 cells in 16 slots, a ninth gives (8 + 1) * 2 = 18 > 16 and the table grows to 32, so
    // a free slot is always there.
    if ((mRows.size() + 1) * 2 > mCellTable.size())
        growCells();
    // memberIds must hold dimensionCount ids, since findCell compares that many ints.
    const int at = findCell(memberIds.constData(), CubeIndex::ofTuple(memberIds.constData(), dimensionCount()));
    int index = mCellTable[at];
    if (index < 0) {
        index = static_cast<int>(mRows.size());
        mCellTable[at] = index;
        mMembers.append(memberIds);
        // A new cell gets one default accumulator per measure, each with count 0.
        mAcc.resize(mAcc.size() + measureCount());
        mRows.append(0);
    }
    mRows[index] += rows;
    // The pointer is into mAcc, which may move when a later call adds a cell, so it is used before
    // the next call.
    return mAcc.data() + qsizetype(index) * measureCount();
}

void CubeBase::finish()
{
    // rank[id] is the member's display position; stable_sort keeps first-seen order among members
    // memberLess cannot tell apart.
    for (CubeDimensionData &dim : mDimensions) {
        QList<int> order(dim.members.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return memberLess(dim.members[a], dim.members[b]); });
        dim.rank = QList<int>(dim.members.size());
        for (int r = 0; r < order.size(); ++r)
            dim.rank[order[r]] = r;
        // Cleared first so finish may run again without doubling the captions.
        dim.labels.clear();
        for (const QVariant &m : std::as_const(dim.members))
            dim.labels << CubeGrouping::label(dim.tipo, m);
    }
}

CubeBase CubeBase::withoutDimension(int d) const
{
    QList<CubeDimensionData> dims = mDimensions;
    dims.removeAt(d);
    CubeBase out(dims, mMeasureFields);
    // Member ids stay as they were: added again in their order, for later
    // adds to find them.
    for (int k = 0; k < out.dimensionCount(); ++k) {
        out.mDimensions[k].members.clear();
        for (const QVariant &member : std::as_const(dims[k].members))
            out.member(k, member);
    }
    // Cells whose tuples match once d is dropped fall into one cell, their row counts added and
    // accumulators merged: cells (A, x) and (A, y) without dimension 1 become one cell (A). The
    // members keep their ids, so ranks and labels copied with the dimensions still apply.
    QList<int> ids;
    for (int c = 0; c < cellCount(); ++c) {
        ids.clear();
        for (int k = 0; k < dimensionCount(); ++k) {
            if (k != d)
                ids << members(c)[k];
        }
        CubeAccumulator *acc = out.cell(ids, rows(c));
        for (int m = 0; m < measureCount(); ++m)
            acc[m].merge(accumulators(c)[m]);
    }
    return out;
}
