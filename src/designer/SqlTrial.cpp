/*
 * Runs trial SQL through a StatementRunner on the data connection after asking the caller's prompt
 * for each parameter. Values typed are remembered by name for later prompts.
 */
#include "designer/SqlTrial.h"

#include "common/Errors.h"
#include "common/db/SqlText.h"
#include "designer/DdlDialect.h"

SqlTrial::SqlTrial(Connection &data, const QString &login) : mData(data), mRunner(data)
{
    SessionVariables variables;
    variables.login = login;
    mRunner.setSessionVariables(variables);
}

QString SqlTrial::cancelledMessage()
{
    return QStringLiteral("Operação Cancelada...");
}

std::optional<SqlParams> SqlTrial::askParameters(const QString &text, OnCancel onCancel, const Prompt &prompt)
{
    SqlParams params;
    for (const QString &name : SqlText::parameterNames(text)) {
        // Names starting with '@' are never asked.
        if (name.startsWith(QLatin1Char('@')))
            continue;
        const std::optional<QString> value = prompt(name, mLastValues.value(name));
        if (!value) {
            if (onCancel == OnCancel::Stop)
                throw UserError(cancelledMessage());
            return std::nullopt;
        }
        // Each value is remembered as soon as it is typed, so values given before a later cancel
        // are still offered next time.
        mLastValues.insert(name, *value);
        params.set(name, *value);
    }
    return params;
}

std::optional<RowSet> SqlTrial::run(const QString &text, OnCancel onCancel, const Prompt &prompt)
{
    const std::optional<SqlParams> params = askParameters(text, onCancel, prompt);
    if (!params)
        return std::nullopt;
    return mRunner.run(text, *params);
}

QStringList SqlTrial::resultLines(const RowSet &rows)
{
    QStringList lines{QString()};
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        const QString text = rows.value(r, 0).toString();
        // The clamp keeps left() from receiving a negative count. A one- or two-character row
        // gives an empty line, and ABCDE gives ABC.
        lines << text.left(qMax<qsizetype>(0, text.size() - 2));
    }
    return lines;
}

QStringList SqlTrial::userTables()
{
    QStringList out;
    const RowSet rows = mData.select(DdlDialect::forBackend(mData.backend()).userTablesQuery());
    for (qsizetype r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, 0).toString();
    return out;
}
