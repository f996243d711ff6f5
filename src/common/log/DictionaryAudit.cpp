#include "common/log/DictionaryAudit.h"

#include "common/Decimal.h"
#include "common/db/NamedDatabases.h"
#include "common/log/SqlRedaction.h"

#include <QLocale>

namespace {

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
        if (!deleting && !DictionaryAudit::hasChanged(f.oldValue, f.newValue))
            continue;
        const bool secret = f.secret || SqlRedaction::namesPassword(f.field);
        const QVariant masked = SqlRedaction::maskedText();
        AuditRow row{f.field, secret ? masked : DictionaryAudit::valueText(f.oldValue), {}};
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
        return {};
    case QMetaType::Double:
    case QMetaType::Float:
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
        if (value.canConvert<QString>())
            return value.toString();
        return {};
    }
}

bool DictionaryAudit::hasChanged(const QVariant &oldValue, const QVariant &newValue)
{
    const bool oldEmpty = isEmptyValue(oldValue);
    const bool newEmpty = isEmptyValue(newValue);
    if (oldEmpty || newEmpty)
        return oldEmpty != newEmpty;
    if (oldValue == newValue)
        return false;
    const QVariant oldText = valueText(oldValue);
    const QVariant newText = valueText(newValue);
    if (!oldText.isValid() || !newText.isValid())
        return true;
    return oldText.toString() != newText.toString();
}

int DictionaryAudit::LogDictionaryChanges(Connection &connection, const QString &login,
                                          const DictionaryChange &change)
{
    const QList<AuditRow> rows = auditRows(change);
    if (rows.isEmpty())
        return 0;
    try {
        Savepoint together(connection);
        const QString sql =
            QStringLiteral("INSERT INTO %1.LOG_DICIONARIO (DATA, USUARIO, BANCO_DE_DADOS, TABELA, OBJETO, CAMPO, "
                           "ANTERIOR, ATUAL) VALUES (:DATA, :USUARIO, :BANCO, :TABELA, :OBJETO, :CAMPO, :ANTERIOR, "
                           ":ATUAL)")
                .arg(connection.schemaOf(NamedDatabases::kLogDictionary));
        SqlParams params{
            {QStringLiteral("DATA"),
             connection.selectValue(QStringLiteral("SELECT ") + connection.dialect().currentTimestamp())},
            {QStringLiteral("USUARIO"), login.left(50)},
            {QStringLiteral("BANCO"), connection.params().database.left(50)},
            {QStringLiteral("TABELA"), change.table.left(50)},
            {QStringLiteral("OBJETO"), change.objectKey.left(255)}};
        for (const AuditRow &row : rows) {
            params.set(QStringLiteral("CAMPO"), row.field.left(50));
            params.set(QStringLiteral("ANTERIOR"), row.before);
            params.set(QStringLiteral("ATUAL"), row.after);
            connection.execute(sql, params);
        }
        together.commit();
        return static_cast<int>(rows.size());
    } catch (const UserError &) {
        return 0;
    }
}
