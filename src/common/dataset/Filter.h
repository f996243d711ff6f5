// A dataset's row condition: a conjunction of column comparisons and of
// groups of alternatives (anyOf), whose values are always bound as
// parameters, never written into the statement.
//
// The engine reads a filter back as text ("CHAVE = 12", "NOME = 'X'",
// "1=2") to show it and to compare it with "1=2"; text() gives that form,
// but only the structured terms ever reach the server. Column names must be
// names every backend accepts (SqlName::isPortable): the filter is built
// before its connection is known; anything else is refused with a UserError
// when the filter is built; a column may be qualified by its table
// ("TABELA.CAMPO"). An empty filter matches every row; a
// "nothing" filter ("1=2", "1=0") matches none without asking the server.
#pragma once

#include "common/db/SqlParams.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class Filter
{
public:
    // LikeAnyCase compares upper-cased on both sides, so it ignores letter
    // case on every backend; In takes a QVariantList (an empty list matches
    // no row).
    // Contains takes the typed text itself: its wildcards are escaped, so
    // "50%" finds the text "50%", ignoring letter case.
    enum class Op {
        Equal,
        NotEqual,
        Less,
        LessOrEqual,
        Greater,
        GreaterOrEqual,
        Like,
        IsNull,
        IsNotNull,
        LikeAnyCase,
        In,
        Contains
    };

    Filter() = default;
    // Matches no row; `text` is how the engine wrote it ("1=2" or "1=0").
    static Filter nothing(const QString &text = QStringLiteral("1=2"));
    static Filter equals(const QString &column, const QVariant &value);

    // Adds a term, joined with AND.
    Filter &where(const QString &column, Op op, const QVariant &value = {});
    Filter &andAlso(const Filter &other);
    // Adds one term that holds when any of `alternatives` holds (each a
    // conjunction of its own). Empty alternatives make the whole term
    // match every row; alternatives that all match nothing make the filter
    // match nothing.
    Filter &anyOf(const QList<Filter> &alternatives);

    bool isEmpty() const { return !mNothing && mTerms.isEmpty(); }
    bool matchesNothing() const { return mNothing; }
    QString text() const;

    // The condition as SQL with ":<prefix><n>" placeholders, n counted from
    // *counter; the values go into `params`. "1=0" for a nothing filter and
    // an empty text for an empty one.
    QString sql(SqlParams &params, int *counter, const QString &prefix = QStringLiteral("F")) const;

    // Equal when they read the same: that is how the engine compares filters.
    friend bool operator==(const Filter &a, const Filter &b) { return a.text() == b.text(); }

private:
    struct Term
    {
        QString column;
        Op op;
        QVariant value;
        // Set for an anyOf term, which has no column of its own.
        std::shared_ptr<const QList<Filter>> alternatives;
    };
    QList<Term> mTerms;
    bool mNothing = false;
    QString mNothingText;
};
