// SQL a developer tries against the data database from the table designer:
// a named SQL text, free SQL with or without a result, an integration's
// SQL. Widget-free: the window answers the parameter prompts.
//
// Promises:
// - Parameters are the statement's ":NAME"s as the shared scanner finds
//   them (literals, comments and "::" casts are not parameters), asked in
//   order of first appearance, each once; the session variables are bound
//   by the runner and never asked. Every value is bound, never pasted.
// - The value typed for a name is offered again the next time that name
//   is asked, for the life of this object.
// - A cancelled prompt either skips the rest quietly (nothing runs) or
//   stops with "Operação Cancelada...", as the caller chooses.
// - A text of several statements runs one statement at a time and gives
//   the last result; the server's refusal reaches the caller as its error.
#pragma once

#include "common/db/Connection.h"
#include "common/db/StatementRunner.h"

#include <QHash>

#include <functional>
#include <optional>

class SqlTrial
{
public:
    enum class OnCancel { SkipQuietly, Stop };
    // Asks for one parameter, showing its name and the value last typed;
    // nothing when the user cancels.
    using Prompt = std::function<std::optional<QString>(const QString &name, const QString &current)>;

    SqlTrial(Connection &data, const QString &login);

    // The data connection the trials run on.
    Connection &data() const { return mData; }

    // The values of `text`'s parameters, or nothing when a prompt was
    // cancelled and `onCancel` skips quietly.
    std::optional<SqlParams> askParameters(const QString &text, OnCancel onCancel, const Prompt &prompt);
    // Asks, then runs; nothing when skipped.
    std::optional<RowSet> run(const QString &text, OnCancel onCancel, const Prompt &prompt);

    QString lastValue(const QString &name) const { return mLastValues.value(name.toUpper()); }

    // The lines the result copy adds to a memo: an empty line, then each
    // row's first column without its last two characters.
    static QStringList resultLines(const RowSet &rows);
    // The data database's own tables, by name.
    QStringList userTables();

    static QString cancelledMessage();

private:
    Connection &mData;
    StatementRunner mRunner;
    QHash<QString, QString> mLastValues;
};
