/*
 * Turns a DictionaryChange into audit rows and inserts them into LOG_DICIONARIO. auditRows picks
 * the fields to log, using hasChanged and valueText to compare and format the values and masking
 * the secret ones. writeRows inserts the rows in batches that share one server time. The two
 * LogDictionaryChanges overloads wrap writeRows either in a savepoint or with the caller's
 * restart, and each returns the number of rows written, or 0 when a UserError is caught.
 */
#include "common/log/DictionaryAudit.h"

#include "common/Decimal.h"
#include "common/db/NamedDatabases.h"
#include "common/log/SqlRedaction.h"

#include <QLocale>

namespace {

// NULL, invalid, an empty string and an empty byte array count as empty; zero or false does not.
bool isEmptyValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    if (value.typeId() == QMetaType::QString)
        return value.toString().isEmpty();
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray().isEmpty();
    return false;
}

// One log row: the field name and its before and after values, already formatted or masked.
struct AuditRow
{
    QString field;
    QVariant before;
    QVariant after;
};

QList<AuditRow> auditRows(const DictionaryChange &change)
{
    const bool deleting = change.operation == DictionaryChange::Operation::Delete;
    QList<AuditRow> rows;
    for (const FieldChange &f : change.fields) {
        // A delete logs every field; an insert or edit skips the unchanged ones.
        if (!deleting && !DictionaryAudit::hasChanged(f.oldValue, f.newValue))
            continue;
        // Masking applies to both the before and the after value.
        const bool secret = f.secret || SqlRedaction::namesPassword(f.field);
        const QVariant masked = SqlRedaction::maskedText();
        AuditRow row{f.field, secret ? masked : DictionaryAudit::valueText(f.oldValue), {}};
        // On delete the after value is deletedText, even for a secret field.
        if (deleting)
            row.after = DictionaryAudit::deletedText();
        else
            row.after = secret ? masked : DictionaryAudit::valueText(f.newValue);
        rows.append(row);
    }
    return rows;
}

} // namespace

const QString &DictionaryAudit::deletedText()
{
    static const QString text = QStringLiteral("EXCLUSÃO");
    return text;
}

QVariant DictionaryAudit::valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    // Decimal is a custom meta type, so it is checked before the switch on built-in type ids.
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toBrazilian(-1, false);
    static const QLocale brazil = [] {
        QLocale l(QLocale::Portuguese, QLocale::Brazil);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    switch (value.typeId()) {
    case QMetaType::QString:
        return value;
    case QMetaType::QByteArray:
        // Binary values give an invalid QVariant, which hasChanged treats as a change.
        return {};
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary noise: 0.1 prints as "0,1", and 1234.5 as
        // "1234,5" with no group separator.
        return brazil.toString(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("S") : QStringLiteral("N");
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
        // A date without a time of day is shown as the date alone.
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("dd/MM/yyyy"));
        return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    default:
        // Other types use Qt's own conversion, e.g. an int 7 gives "7".
        if (value.canConvert<QString>())
            return value.toString();
        return {};
    }
}

bool DictionaryAudit::hasChanged(const QVariant &oldValue, const QVariant &newValue)
{
    // Emptiness decides first, so NULL against "" is no change, while NULL against 0 is.
    const bool oldEmpty = isEmptyValue(oldValue);
    const bool newEmpty = isEmptyValue(newValue);
    if (oldEmpty || newEmpty)
        return oldEmpty != newEmpty;
    // Equal variants are unchanged without any formatting.
    if (oldValue == newValue)
        return false;
    // Otherwise the logged texts decide, so two values that print the same count as unchanged.
    const QVariant oldText = valueText(oldValue);
    const QVariant newText = valueText(newValue);
    // A value with no text form on either side counts as changed.
    if (!oldText.isValid() || !newText.isValid())
        return true;
    return oldText.toString() != newText.toString();
}

namespace {

// Rows per statement: far below either server's limit on parameters.
constexpr qsizetype kRowsPerStatement = 100;

// Every row of the change in one statement that reads the server's time
// once for all of them: one round trip per change. A change too long for
// one statement reads the time first and binds it into each.
void writeRows(Connection &connection, const QString &login, const DictionaryChange &change,
               const QList<AuditRow> &rows)
{
    // The server's own timestamp expression, evaluated once in a one-row CTE.
    QString time = QStringLiteral("WITH N AS (SELECT %1 AS DATA) ").arg(connection.dialect().currentTimestamp());
    // Values are cut to the log's column widths (50, or 255 for the object) rather than failing
    // the insert.
    SqlParams params{{QStringLiteral("USUARIO"), login.left(50)},
                     {QStringLiteral("BANCO"), connection.params().database.left(50)},
                     {QStringLiteral("TABELA"), change.table.left(50)},
                     {QStringLiteral("OBJETO"), change.objectKey.left(255)}};
    // E.g. 250 rows give statements of 100, 100 and 50; binding one time read beforehand gives all
    // three the same DATA.
    if (rows.size() > kRowsPerStatement) {
        params.set(QStringLiteral("DATA"),
                   connection.selectValue(QStringLiteral("SELECT ") + connection.dialect().currentTimestamp()));
        time = QStringLiteral("WITH N AS (SELECT :DATA AS DATA) ");
    }
    // The log table is qualified by the schema the connection maps to the log dictionary database.
    const QString log = connection.schemaOf(NamedDatabases::kLogDictionary);
    for (qsizetype first = 0; first < rows.size(); first += kRowsPerStatement) {
        const qsizetype count = std::min(kRowsPerStatement, rows.size() - first);
        // Each batch copies the shared parameters and numbers its own from 0, so :C0..:C99 repeat
        // in every statement.
        SqlParams bound = params;
        QStringList values;
        for (qsizetype i = 0; i < count; ++i) {
            const AuditRow &row = rows.at(first + i);
            // The fourth VALUES column is the row's index in its batch, used only by ORDER BY.
            values << QStringLiteral("(:C%1, :A%1, :T%1, %1)").arg(i);
            bound.set(QStringLiteral("C%1").arg(i), row.field.left(50));
            bound.set(QStringLiteral("A%1").arg(i), row.before);
            bound.set(QStringLiteral("T%1").arg(i), row.after);
        }
        // The time is a one-row CTE, read once whatever the plan does with
        // the rows; the rows keep the order of the fields.
        connection.execute(time
                               + QStringLiteral("INSERT INTO %1.LOG_DICIONARIO (DATA, USUARIO, BANCO_DE_DADOS, TABELA, "
                                                "OBJETO, CAMPO, ANTERIOR, ATUAL) SELECT N.DATA, :USUARIO, :BANCO, "
                                                ":TABELA, :OBJETO, V.COLUMN1, V.COLUMN2, V.COLUMN3 FROM N, (VALUES %2) V "
                                                "ORDER BY V.COLUMN4")
                                     .arg(log, values.join(QStringLiteral(", "))),
                           bound);
    }
}

} // namespace

int DictionaryAudit::LogDictionaryChanges(Connection &connection, const QString &login,
                                          const DictionaryChange &change)
{
    const QList<AuditRow> rows = auditRows(change);
    // No changed field: no statement and no savepoint.
    if (rows.isEmpty())
        return 0;
    try {
        // commit is reached only after every batch has succeeded.
        Savepoint together(connection);
        writeRows(connection, login, change, rows);
        together.commit();
        return static_cast<int>(rows.size());
    } catch (const UserError &) {
        return 0;
    }
}

int DictionaryAudit::LogDictionaryChanges(Connection &connection, const QString &login, const DictionaryChange &change,
                                          const std::function<void()> &restart)
{
    const QList<AuditRow> rows = auditRows(change);
    if (rows.isEmpty())
        return 0;
    try {
        // Without a savepoint, earlier batches may already sit in the transaction when a later one
        // fails; restart discards them as well.
        writeRows(connection, login, change, rows);
        return static_cast<int>(rows.size());
    } catch (const UserError &) {
        // restart runs before returning, so the caller carries on in a fresh transaction.
        restart();
        return 0;
    }
}
