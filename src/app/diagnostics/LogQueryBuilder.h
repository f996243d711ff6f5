// The statements of the log viewers: one page per log table, each read over
// a period with optional filters, and the change history of one record.
//
// Promises:
// - Every value (the period's bounds, the filters, the row count) is bound;
//   only the fixed table and column names below are joined into the text.
// - The period's bounds are bound as date-times, so a range compares the
//   same way on both backends, and both bounds are inclusive.
// - Rows come newest first (the page's period column descending, then the
//   table's key descending, so rows of one instant keep an order).
// - A filter left blank adds no condition; a filter on a whole-number
//   column that is not a whole number is refused before anything runs.
// - The statement page adds TEMPO, the whole seconds from INICIO to FIM
//   (NULL while FIM is NULL).
#pragma once

#include "common/db/SqlParams.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class SqlDialect;

enum class LogPage { Dados, Dicionario, Execucoes, Funcoes, Mensagens, Sql };

// A grid column: its title and the column of the row it shows.
struct LogColumn
{
    QString title;
    QString column;
};

struct LogFilter
{
    QString label;
    // The condition on the page's row, with %1 for the bound value's name.
    QString condition;
    // The column holds whole numbers: the typed text must be one.
    bool whole = false;
};

struct LogPageDef
{
    LogPage page;
    // The side bar's entry and the page's title.
    QString entry;
    QString title;
    QString database;
    QString table;
    QString periodColumn;
    QString keyColumn;
    QList<LogFilter> filters;
    QList<LogColumn> columns;
};

struct LogQuery
{
    QString sql;
    SqlParams params;
};

class LogQueryBuilder
{
public:
    static constexpr int kDefaultRows = 1000;

    // In the side bar's order.
    static const QList<LogPageDef> &pages();
    static const LogPageDef &page(LogPage page);

    // The period a page starts with: the last 24 hours up to `now`.
    static std::pair<QDateTime, QDateTime> defaultPeriod(const QDateTime &now);

    // `filters` holds one text per filter of the page, in its order; missing
    // ones count as blank. Throws UserError for a whole-number filter that
    // is not one.
    static LogQuery build(const SqlDialect &dialect, LogPage page, const QDateTime &from, const QDateTime &to,
                          const QStringList &filters = {});

    // The row count of the record log as typed: blank is kDefaultRows;
    // anything but a whole number above zero throws UserError.
    static int rowCount(const QString &typed);
    static QString rowCountMessage();
    // The last `rows` changes of the record `key` of the form `form`.
    static LogQuery recordHistory(const SqlDialect &dialect, const QString &form, const QString &key, int rows);
    static const QList<LogColumn> &recordHistoryColumns();

    LogQueryBuilder() = delete;
};
