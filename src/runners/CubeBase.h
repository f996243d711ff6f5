// The base cells of a cube: its result aggregated to the finest grain, one
// cell per combination of dimension members, with every measure's
// accumulators. The pivot rolls every arrangement up from here.
//
// Promises:
// - Accumulators are exact (Decimal, at their smallest scale): the sum and
//   count of the non-NULL values, their minimum and maximum, and the
//   cell's row count. A cell
//   whose values were all NULL has a count of 0 and shows empty, not zero.
// - Members are kept once per dimension and ordered for display: NULL
//   first, then numbers by value, dates by date, text as written.
// - Date dimensions (TIPO_DIMENSAO 2 to 6) hold the first day of each
//   period as a QDate, whether the server or this class did the grouping;
//   weeks start on Monday.
#pragma once

#include "common/Decimal.h"
#include "common/db/SqlDialect.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>

#include <optional>

// `value` at the smallest scale that keeps it (8.2500 is 8.25), so that a
// sum the server made and one made here read alike.
Decimal canonical(Decimal value);

struct CubeAccumulator
{
    Decimal sum;
    Decimal min;
    Decimal max;
    qint64 count = 0;

    void add(const Decimal &value);
    // Inline, and without Decimal's scaling when both sides share a scale:
    // a roll-up merges some hundred thousand of these.
    void merge(const CubeAccumulator &other)
    {
        if (other.count == 0)
            return;
        if (count == 0) {
            *this = other;
            return;
        }
        if (sum.scale() == other.sum.scale()) {
            Decimal::Int128 total = 0;
            if (!__builtin_add_overflow(sum.mantissa(), other.sum.mantissa(), &total))
                sum = Decimal::fromMantissa(total, sum.scale());
            else
                sum += other.sum;
        } else {
            sum += other.sum;
        }
        count += other.count;
        if (less(other.min, min))
            min = other.min;
        if (less(max, other.max))
            max = other.max;
    }

private:
    static bool less(const Decimal &a, const Decimal &b)
    {
        return a.scale() == b.scale() ? a.mantissa() < b.mantissa() : a < b;
    }
};

// How a dimension groups its column (TIPO_DIMENSAO; any other code is 1).
struct CubeGrouping
{
    static int normalized(int tipoDimensao) { return tipoDimensao >= 2 && tipoDimensao <= 6 ? tipoDimensao : 1; }
    static bool isDate(int tipo) { return normalized(tipo) != 1; }
    static DatePeriod period(int tipo) { return static_cast<DatePeriod>(normalized(tipo) - 2); }
    // The first day of the period holding `date`.
    static QDate periodStart(DatePeriod period, QDate date);
    // A cell's value as a date: a date, a date-time or ISO text; nothing
    // for anything else.
    static std::optional<QDate> dateOf(const QVariant &value);
    // How a member is captioned.
    static QString label(int tipo, const QVariant &member);
};

struct CubeDimensionData
{
    QString campo;
    QString titulo;
    int tipo = 1;
    // Members by id, with their captions and display rank.
    QList<QVariant> members;
    QStringList labels;
    QList<int> rank;
};

class CubeBase
{
public:
    CubeBase() = default;
    CubeBase(QList<CubeDimensionData> dimensions, QStringList measureFields);

    const QList<CubeDimensionData> &dimensions() const { return mDimensions; }
    // The CAMPO of the measures that accumulate, in accumulator order.
    const QStringList &measureFields() const { return mMeasureFields; }
    int dimensionCount() const { return static_cast<int>(mDimensions.size()); }
    int measureCount() const { return static_cast<int>(mMeasureFields.size()); }
    int cellCount() const { return static_cast<int>(mRows.size()); }
    const int *members(int cell) const { return mMembers.constData() + qsizetype(cell) * dimensionCount(); }
    const CubeAccumulator *accumulators(int cell) const { return mAcc.constData() + qsizetype(cell) * measureCount(); }
    qint64 rows(int cell) const { return mRows[cell]; }

    // Building: the id of `key` among dimension `d`'s members (already
    // grouped), and the cell of `memberIds`, made when new, whose row count
    // grows by `rows`.
    int member(int d, const QVariant &key);
    CubeAccumulator *cell(const QList<int> &memberIds, qint64 rows);
    // Captions and ranks of the members; call once the cells are in.
    void finish();
    // The same cells without dimension `d`, merged.
    CubeBase withoutDimension(int d) const;

    static QString memberKey(const QVariant &key);

private:
    QList<CubeDimensionData> mDimensions;
    QStringList mMeasureFields;
    QList<int> mMembers;
    QList<CubeAccumulator> mAcc;
    QList<qint64> mRows;
    // Cells by their member tuple: open addressing over mMembers, -1 free.
    QList<int> mCellTable;
    int findCell(const int *ids, quint64 hash) const;
    void growCells();
    // A dimension's members by value: texts and days under their own
    // keys, which cost no allocation per row; the rest by memberKey.
    struct MemberIndex
    {
        int null = -1;
        QHash<QString, int> texts;
        QHash<qint64, int> days;
        QHash<QString, int> others;
    };
    QList<MemberIndex> mMemberIndex;
};
