// Reads a SELECT text into a SelectModel for the SQL assistant's builder.
//
// Promises:
// - Every name and expression the model gets is cut from the text itself,
//   so letter case, quoting, comments inside an expression and ":NAME"
//   parameters survive.
// - A text the model cannot hold gives nothing, never a partial model: more
//   than one statement, anything but a plain SELECT (WITH, UNION and the
//   other set operations, INTO, TOP, LIMIT, OFFSET, FETCH, FOR, window
//   functions), sub-queries or functions in FROM, FULL, CROSS and NATURAL
//   joins, USING, join conditions other than equalities of two sources'
//   columns joined by AND, table hints, and text that does not scan (an
//   open quote, unbalanced parentheses). Sub-queries inside expressions
//   are kept as part of their expression.
// - Pure: it touches no database and takes time linear in the text.
#pragma once

#include "designer/SelectModel.h"

#include <optional>

namespace SelectSqlReader {

std::optional<SelectModel> read(const QString &text);
// A clause's list as the builder's fields take it: the texts between the
// top-level commas (GROUP BY), or the ORDER BY items with their direction.
// Nothing when the text does not scan or an item is empty; an empty text
// is an empty list.
std::optional<QStringList> listItems(const QString &text);
std::optional<QList<SelectOrder>> orderItems(const QString &text);

} // namespace SelectSqlReader
