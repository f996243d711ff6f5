// The record finder's logic (PickRecord, without its window): which columns
// a table's list offers and shows, the list itself a block at a time, the
// filter bar's condition, the column choice stored for every user and, when
// several rows are picked, the selection table the caller's SQL reads.
//
// Promises:
// - Candidates are every field of the table and of each table its fields
//   look up, in ORDEM order; the key comes first. A lookup table is joined
//   once, on the first field that refers to it, and its fields are offered
//   once per referring field. Fields named like "SENHA" are never offered,
//   listed or copied. The list of candidates and the check list stay in
//   step: nothing is capped.
// - The condition is built from parts, every value bound: the caller's
//   condition (kept as given, with its bound values), the filter bar's terms
//   and the user's row restriction. Typing a filter adds to the caller's
//   condition and never lifts it.
// - A table of more than kSmallTable rows lists nothing until there is a
//   condition; a smaller one lists everything. The rows are counted once
//   per call, not at every filter, and never past kSmallTable + 1.
// - The list is read a page at a time by key (newest key first), never by
//   OFFSET: a page continues from a row already read, so a page deep in the
//   list costs what the first does. The key is followed by a tie-breaker
//   that is unique (the table's primary key, else the row's identity), so
//   a key that repeats or is NULL (NULLs last) never skips or repeats a
//   row, forwards or backwards. The page size is written into the
//   statement, so a server plans each page for its own values.
// - A user whose rows are restricted (REGISTRO_USUARIO 'S') sees only rows
//   of his own USUARIO whenever the list reaches USUARIOS (the table itself
//   or a joined lookup), whatever columns are chosen, in the list and in
//   "Selecionar Todos" alike; "Selecionar Todos" also keeps the caller's
//   condition (but not the filter bar's).
// - The selection table is a temporary table of the data connection: a
//   drop or a clear of it never reaches a real table.
// - Names joined into the statements are dictionary names that pass the SQL
//   name guard; any other refuses the call.
#pragma once

#include "common/db/Cursor.h"
#include "common/db/KeysetCondition.h"
#include "engine/rules/LookupCondition.h"

#include <QMap>

class Connection;

struct FinderColumn
{
    QString table;
    QString field;
    QString title;
    QString format;
    int size = 0;
    int width = 0;
    QChar type;

    // "TABLE.FIELD": the list's column name.
    QString name() const { return table + QLatin1Char('.') + field; }
    // A cell of this column as the list and the selection show it: the
    // numbers of a floating column ("N", "+") through its display format
    // (without one, their own decimals), dates as dd/MM/yyyy (with the time
    // for "H"), NULL as nothing, anything else as its text.
    QString cellText(const QVariant &value) const;
};

class RecordFinder
{
public:
    static constexpr int kSmallTable = 500;

    struct Options
    {
        Connection *data = nullptr;       // the list, the count and the selection
        Connection *dictionary = nullptr; // candidates and the stored choice
        qint64 userId = 0;
        // USUARIOS.REGISTRO_USUARIO = 'S': the user sees his own rows only.
        bool restrictedUser = false;
    };

    explicit RecordFinder(Options options);

    // PickRecord's opening: reads the candidates and the stored choice and,
    // in multi-select mode, makes the selection table empty.
    void start(const QString &table, const LookupCondition &condition = {}, bool multiSelect = false);

    const QString &table() const { return mTable; }
    bool isMultiSelect() const { return mMulti; }
    const QList<FinderColumn> &candidates() const { return mCandidates; }
    // "[" + the table's description + "] " + the title, one per candidate.
    QStringList checkListLines() const;
    bool isTicked(int candidate) const { return mTicked.value(candidate); }
    void setTicked(int candidate, bool ticked);
    const QString &joinClause() const { return mJoins; }
    // A stored choice exists (the page "Consulta" opens, and the list).
    bool hasStoredChoice() const { return mHasChoice; }

    // The ticked columns, each table and field once.
    QList<FinderColumn> listColumns() const;
    // The filter bar: per list column, the text typed. A term with a control
    // character or too long is refused (TypedText), naming its column, and
    // the filter in force stays.
    void setFilter(const QMap<int, QString> &terms);

    struct Query
    {
        QString sql;
        SqlParams params;
    };
    // The list, at most `count` rows in its order: those after the list row
    // `after` (the first page when null), or those before `before` (the last
    // page when null). A row of the list holds the list columns and then
    // the order's own columns, which a page continued from it needs: hand
    // rows back as they were read.
    RowSet rowsAfter(const QVariantList *after, int count);
    RowSet rowsBefore(const QVariantList *before, int count);
    RowSet firstRows(int count) { return rowsAfter(nullptr, count); }
    Query listQuery(const QVariantList *bound, bool backward, int count);
    // More than kSmallTable rows in the table; counted once per call.
    bool isLargeTable();

    // --- several rows picked ---
    QString selectionTable() const;
    // Adds a list row (its values in list order) unless its key is there.
    void addToSelection(const QVariantList &row);
    void selectAll();
    void clearSelection();
    // The selection a page at a time, in the order rows came in: after
    // the selection row `after` (its last column is its place), the first
    // page when null.
    RowSet selection(const QVariantList *after = nullptr, int count = 0);

    // "Salvar": the ticked columns become the choice of every user.
    void saveChoice();

    // The first column of the picked row; empty when nothing was picked.
    QString selectedKey;

private:
    void readFields(const QString &table, QList<FinderColumn> &out, QString *description, QStringList *lookups) const;
    QString fromClause() const;
    QString columnList(bool forSelection) const;
    // The caller's condition and the user's restriction (and the filter's terms).
    Query condition(bool withFilter) const;
    bool reachesUsers() const;
    void addRestriction(Query &where) const;
    void createSelection();
    // The list's order: its first column, then the tie-breaker.
    const KeysetCondition::Order &listOrder();

    Options mOptions;
    QString mTable;
    LookupCondition mCondition;
    bool mMulti = false;
    QList<FinderColumn> mCandidates;
    QStringList mDescriptions; // per candidate: its table's description
    QList<bool> mTicked;
    QString mJoins;
    QStringList mJoinedTables;
    bool mHasChoice = false;
    QMap<int, QString> mFilter;
    std::optional<bool> mLarge;
    std::optional<KeysetCondition::Order> mOrder;
};
