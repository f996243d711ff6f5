// A SELECT statement as the SQL assistant's builder draws it: its sources
// with their joins, its output columns and its clauses.
//
// Promises:
// - Every name and expression is kept as the developer wrote it (letter
//   case, quotes, ":NAME" parameters); the model never rewrites a text.
// - Joins are inner, left or right joins on equalities of two sources'
//   columns; a source listed after a comma has no conditions. The first
//   source is never joined.
// - WHERE and HAVING are expression texts; the model does not look inside.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct SelectJoinCondition
{
    // Each side is a source's qualifier (its alias, else its name) and one
    // of its columns.
    QString leftQualifier;
    QString leftColumn;
    QString rightQualifier;
    QString rightColumn;

    bool operator==(const SelectJoinCondition &) const = default;
};

struct SelectSource
{
    enum class Join { None, Comma, Inner, Left, Right };

    QString table;
    QString alias;
    Join join = Join::None;
    QList<SelectJoinCondition> conditions;

    // What the statement's other clauses call this source.
    QString qualifier() const { return alias.isEmpty() ? table : alias; }

    bool operator==(const SelectSource &) const = default;
};

struct SelectColumn
{
    QString expression;
    // SUM, COUNT, AVG, MIN or MAX as written; empty for none. The column is
    // aggregate(expression).
    QString aggregate;
    QString alias;

    bool operator==(const SelectColumn &) const = default;
};

struct SelectOrder
{
    QString expression;
    bool descending = false;

    bool operator==(const SelectOrder &) const = default;
};

struct SelectModel
{
    bool distinct = false;
    QList<SelectSource> sources;
    QList<SelectColumn> columns;
    QString where;
    QStringList groupBy;
    QString having;
    QList<SelectOrder> orderBy;

    bool isEmpty() const { return sources.isEmpty() && columns.isEmpty(); }
    // The source `qualifier` names, compared without regard to case; -1
    // when none does.
    int sourceIndex(const QString &qualifier) const;
    // A qualifier no source uses yet for another instance of `table`: the
    // table's own name first.
    QString freeQualifier(const QString &table) const;
    // Whether `qualifier`.`column` is an output column of its own (not
    // aggregated).
    bool hasColumn(const QString &qualifier, const QString &column) const;
    // Adds or removes the plain output column `qualifier`.`column`.
    void setColumn(const QString &qualifier, const QString &column, bool on);
    // Adds the equality of two sources' columns to the later source's join,
    // which becomes an inner join when it was not joined yet. False when
    // both columns are of one source or a source is not in the model.
    bool join(const QString &qualifierA, const QString &columnA, const QString &qualifierB, const QString &columnB);
    // Removes a source, the conditions that name it and its output columns.
    void removeSource(int index);

    bool operator==(const SelectModel &) const = default;
};
