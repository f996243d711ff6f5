#include "designer/DdlDialect.h"

#include "common/db/SqlDialect.h"

#include <QCryptographicHash>

namespace {

QString numeric(int size, int scale)
{
    return QStringLiteral("NUMERIC(%1,%2)").arg(size).arg(scale);
}

// The types every backend spells alike.
QString commonType(FieldType type, int size, int scale)
{
    switch (type) {
    case FieldType::Alpha:
    case FieldType::Logical:
        return QStringLiteral("VARCHAR(%1)").arg(size);
    case FieldType::Number:
    case FieldType::AutoNumber:
        return numeric(size, scale);
    case FieldType::Float:
        return QStringLiteral("FLOAT");
    case FieldType::Text:
    case FieldType::Memo:
        return QStringLiteral("TEXT");
    default:
        return {};
    }
}

class SqliteDdl final : public DdlDialect
{
public:
    Backend backend() const override { return Backend::Sqlite; }

    QString typeClause(FieldType type, int size, int scale, bool identity, bool identityKey) const override
    {
        if (identity)
            return identityKey ? QStringLiteral("INTEGER") : QStringLiteral("NUMERIC(%1)").arg(size);
        switch (type) {
        case FieldType::Date:
        case FieldType::DateTime:
            return QStringLiteral("DATETIME");
        case FieldType::RowVersion:
            return QStringLiteral("INTEGER DEFAULT 1");
        default:
            return commonType(type, size, scale);
        }
    }

    QString primaryKeySuffix(bool identityKey) const override
    {
        return identityKey ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT") : QStringLiteral(" PRIMARY KEY");
    }

    QString identityDefault(const QString &, const QString &) const override { return {}; }

    QString nowDefault() const override
    {
        return SqlDialect::forBackend(Backend::Sqlite).defaultNow().mid(QStringLiteral("DEFAULT ").size());
    }

    QStringList beforeColumn(const QString &, const QString &, FieldType, bool, bool) const override { return {}; }

    // SQLite numbers only its INTEGER PRIMARY KEY and keeps no row versions,
    // so other numbered and versioned columns are kept by triggers.
    QStringList afterColumn(const QString &table, const QString &column, FieldType type, bool identity,
                            bool identityKey) const override
    {
        if (identity && !identityKey)
            return {QStringLiteral("CREATE TRIGGER IF NOT EXISTS TG_%1_%2_NUMERO AFTER INSERT ON %1 FOR EACH ROW "
                                   "WHEN NEW.%2 IS NULL BEGIN UPDATE %1 SET %2 = (SELECT COALESCE(MAX(%2), 0) + 1 FROM %1) "
                                   "WHERE rowid = NEW.rowid; END")
                        .arg(table, column)};
        if (type == FieldType::RowVersion)
            return {QStringLiteral("CREATE TRIGGER IF NOT EXISTS TG_%1_%2_VERSAO AFTER UPDATE ON %1 FOR EACH ROW "
                                   "WHEN NEW.%2 IS OLD.%2 BEGIN UPDATE %1 SET %2 = COALESCE(OLD.%2, 0) + 1 "
                                   "WHERE rowid = NEW.rowid; END")
                        .arg(table, column)};
        return {};
    }

    bool canAddColumn(const ColumnNeeds &n) const override
    {
        if (n.primaryKey || n.expressionDefault)
            return false;
        if (n.notNull && !n.hasDefault)
            return false;
        return !(n.references && n.hasDefault);
    }

    bool canAddConstraint() const override { return false; }
};

class PostgresDdl final : public DdlDialect
{
public:
    Backend backend() const override { return Backend::Postgres; }

    QString objectName(const QString &name) const override
    {
        if (name.toUtf8().size() <= 63)
            return name;
        const QByteArray digest = QCryptographicHash::hash(name.toUpper().toUtf8(), QCryptographicHash::Sha1).toHex();
        return name.left(54) + QLatin1Char('_') + QString::fromLatin1(digest.left(8)).toUpper();
    }

    // An identity must be a whole-number type on PostgreSQL, and a BIGINT
    // key cannot be referenced by the NUMERIC lookup fields of other tables,
    // so a numbered column stays NUMERIC and takes its numbers from a sequence.
    QString typeClause(FieldType type, int size, int scale, bool identity, bool) const override
    {
        if (identity)
            return QStringLiteral("NUMERIC(%1)").arg(size);
        switch (type) {
        case FieldType::Date:
        case FieldType::DateTime:
            return QStringLiteral("TIMESTAMP(3)");
        case FieldType::RowVersion:
            return QStringLiteral("BIGINT DEFAULT 1");
        default:
            return commonType(type, size, scale);
        }
    }

    QString primaryKeySuffix(bool) const override { return QStringLiteral(" PRIMARY KEY"); }

    QString identityDefault(const QString &table, const QString &column) const override
    {
        return QStringLiteral("nextval('%1')").arg(sequence(table, column));
    }

    QString nowDefault() const override
    {
        return SqlDialect::forBackend(Backend::Postgres).defaultNow().mid(QStringLiteral("DEFAULT ").size());
    }

    QStringList beforeColumn(const QString &table, const QString &column, FieldType, bool identity,
                             bool) const override
    {
        if (!identity)
            return {};
        return {QStringLiteral("CREATE SEQUENCE IF NOT EXISTS ") + sequence(table, column)};
    }

    QStringList afterColumn(const QString &table, const QString &column, FieldType type, bool identity,
                            bool) const override
    {
        if (identity)
            return {QStringLiteral("ALTER SEQUENCE %1 OWNED BY %2.%3").arg(sequence(table, column), table, column)};
        if (type == FieldType::RowVersion) {
            const QString function = objectName(QStringLiteral("FN_%1_%2_VERSAO").arg(table, column));
            return {QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$ BEGIN NEW.%2 := COALESCE(OLD.%2, 0) + 1; RETURN NEW; END $$")
                        .arg(function, column),
                    QStringLiteral("CREATE OR REPLACE TRIGGER %1 BEFORE UPDATE ON %2 FOR EACH ROW EXECUTE FUNCTION %3()")
                        .arg(objectName(QStringLiteral("TG_%1_%2_VERSAO").arg(table, column)), table, function)};
        }
        return {};
    }

    bool canAddColumn(const ColumnNeeds &) const override { return true; }
    bool canAddConstraint() const override { return true; }

private:
    QString sequence(const QString &table, const QString &column) const
    {
        return objectName(QStringLiteral("SQ_%1_%2").arg(table, column));
    }
};

} // namespace

const DdlDialect &DdlDialect::forBackend(Backend backend)
{
    static const SqliteDdl sqlite;
    static const PostgresDdl postgres;
    return backend == Backend::Sqlite ? static_cast<const DdlDialect &>(sqlite) : postgres;
}
