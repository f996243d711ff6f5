/*
 * Lets a user inspect and maintain what a record posted into its integration targets. integrations
 * lists the master's integration types with their target tables, titles gives a target's column
 * titles, and postedRows reads the rows carrying the origin's three origin columns, or the outbox
 * rows for FILA_ENVIOS. updateRow, deleteRow and insertRow require the INTEGRACAO_MANUTENCAO
 * right, refuse the outbox table, run in their own transaction on the data connection and log each
 * column change through writeLog. Target names and key fields are validated once and cached in
 * mChecked and mKeyFields.
 */
#include "engine/integration/IntegrationViewer.h"

#include "common/Errors.h"
#include "common/db/NamedDatabases.h"
#include "common/db/SqlName.h"
#include "common/dictionary/TableDictionary.h"
#include "common/outbox/Outbox.h"
#include "common/session/SessionState.h"
#include "engine/events/ChangeLog.h"
#include "engine/form/ViewFieldFactory.h"

#include <QSet>

const QString IntegrationViewer::kRestricted = QStringLiteral("Acesso Restrito...");
const QString IntegrationViewer::kOutboxKept =
    QStringLiteral("A Fila de Envios É Mantida pelo Sistema e Não Pode Ser Alterada Aqui...");

namespace {

const QString kBadTarget = QStringLiteral("Tabela de Integração Inválida: \"%1\"...");
const QString kOutboxTable = QStringLiteral("FILA_ENVIOS");

QVariant storedKey(const QString &key)
{
    // A key that parses as a whole number is bound as qint64, otherwise as text: "42" binds 42,
    // "A42" binds "A42".
    bool ok = false;
    const qint64 n = key.toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(key);
}

QString textOf(const QVariant &value)
{
    // Null becomes an empty string, so a null and an empty value compare equal in writeLog.
    return value.isNull() ? QString() : value.toString();
}

} // namespace

IntegrationViewer::IntegrationViewer(SessionState &session, Origin origin) : mSession(session), mOrigin(std::move(origin)) {}

RowSet IntegrationViewer::integrations()
{
    return mSession.dicionario->select(QStringLiteral("SELECT INTEGRACOES.ORDEM , \n"
                                                      "       INTEGRACOES.INTEGRACAO,\n"
                                                      "       TIPOS_INTEGRACOES.DESCRICAO,\n"
                                                      "       TIPOS_INTEGRACOES.TABELA\n"
                                                      "  FROM INTEGRACOES , TIPOS_INTEGRACOES\n"
                                                      " WHERE INTEGRACOES.INTEGRACAO = TIPOS_INTEGRACOES.TIPO And\n"
                                                      "       INTEGRACOES.TABELA = :TABELA\n"
                                                      "ORDER BY INTEGRACOES.ORDEM"),
                                       {{QStringLiteral("TABELA"), mOrigin.table}});
}

QList<QPair<QString, QString>> IntegrationViewer::titles(const QString &target)
{
    QList<QPair<QString, QString>> list;
    // A blank target gives no titles and runs no query.
    if (target.trimmed().isEmpty())
        return list;
    const RowSet rows = mSession.dicionario->select(QStringLiteral("SELECT CAMPO , TITULO\n  FROM CAMPOS\n WHERE TABELA = :TABELA\n ORDER BY ORDEM"),
                                                    {{QStringLiteral("TABELA"), target.trimmed()}});
    for (qsizetype i = 0; i < rows.rowCount(); ++i)
        list.append({rows.value(i, 0).toString().trimmed(), rows.value(i, 1).toString()});
    return list;
}

QString IntegrationViewer::checkedTarget(const QString &target)
{
    // The cache is keyed by the raw target text, so each spelling is trimmed, uppercased and
    // checked only once.
    const auto known = mChecked.constFind(target);
    if (known != mChecked.constEnd())
        return *known;
    const QString name = target.trimmed().toUpper();
    // A table name cannot be bound as a parameter, so it must be a plain SQL name on the data
    // dialect and a table of the dictionary before it enters SQL text.
    SqlName::require(name, mSession.dados->dialect(), SqlName::Form::Plain, kBadTarget);
    if (!TableDictionary(*mSession.dicionario).hasTable(name))
        throw UserError(kBadTarget.arg(name));
    mChecked.insert(target, name);
    return name;
}

RowSet IntegrationViewer::postedRows(const QString &target)
{
    if (target.trimmed().isEmpty())
        return {};
    const QString table = checkedTarget(target);
    // The outbox is read through Outbox by origin rather than by the three origin columns.
    if (table == kOutboxTable)
        return Outbox::rowsOf(*mSession.dados, {mOrigin.formNumId, mOrigin.tableNumId, mOrigin.key});
    // The table name was checked by checkedTarget; the origin values are bound, the key through
    // storedKey.
    return mSession.dados->select(QStringLiteral("SELECT * FROM %1 WHERE FORMULARIO_ORIGEM = :F AND TAB_MASTER_ORIGEM = :T "
                                                 "AND REG_MASTER_ORIGEM = :R")
                                      .arg(table),
                                  {{QStringLiteral("F"), mOrigin.formNumId},
                                   {QStringLiteral("T"), mOrigin.tableNumId},
                                   {QStringLiteral("R"), storedKey(mOrigin.key)}});
}

QString IntegrationViewer::keyField(const QString &target)
{
    const auto known = mKeyFields.constFind(target);
    if (known != mKeyFields.constEnd())
        return *known;
    const QString table = checkedTarget(target);
    const std::optional<FieldDef> key = TableDictionary(*mSession.dicionario).keyField(table);
    // A target with no key field in the dictionary cannot be edited or deleted and raises
    // kBadTarget.
    if (!key)
        throw UserError(kBadTarget.arg(table));
    const QString name = key->campo.trimmed().toUpper();
    SqlName::require(name, mSession.dados->dialect(), SqlName::Form::Plain, kBadTarget);
    mKeyFields.insert(target, name);
    return name;
}

void IntegrationViewer::requireRight() const
{
    if (!mSession.user.hasRight(QStringLiteral("INTEGRACAO_MANUTENCAO")))
        throw UserError(kRestricted);
}

void IntegrationViewer::requireChangeable(const QString &table)
{
    // The outbox is refused even to a user who holds the right.
    if (table == kOutboxTable)
        throw UserError(kOutboxKept);
}

void IntegrationViewer::writeLog(Connection &c, const QString &target, const QString &key, const QVariantMap &before,
                                 const QVariantMap &after, const QString &operation)
{
    // Password fields, as ViewFieldFactory judges them, have their values logged as kMasked.
    QSet<QString> masked;
    for (const FieldDef &f : TableDictionary(*mSession.dicionario).fields(target)) {
        if (ViewFieldFactory::isPassword(f))
            masked << f.campo.trimmed().toUpper();
    }
    // One timestamp read from the database dates every log row of this change.
    const QVariant now = c.selectValue(QStringLiteral("SELECT ") + c.dialect().currentTimestamp());
    QList<ChangeLog::Row> rows;
    QStringList names = before.keys() + after.keys();
    names.removeDuplicates();
    for (const QString &name : names) {
        const QString old = textOf(before.value(name));
        // A delete logs every column as kDeleted, an update (empty operation) skips unchanged
        // columns, and an insert logs every column with an empty old value.
        const QString now2 = operation == QLatin1String("D") ? ChangeLog::kDeleted : textOf(after.value(name));
        if (operation.isEmpty() && old == now2)
            continue;
        ChangeLog::Row row;
        row.data = now;
        row.usuario = mSession.user.text(QStringLiteral("LOGIN"));
        row.bancoDeDados = mSession.dataDatabase;
        row.formulario = QStringLiteral("FIntegracoes");
        row.tabela = target;
        row.campo = name;
        row.chave = key;
        row.anterior = masked.contains(name) ? ChangeLog::kMasked : old;
        // After a delete the kDeleted marker stays even for password columns.
        row.atual = masked.contains(name) && operation != QLatin1String("D") ? ChangeLog::kMasked : now2;
        rows << row;
    }
    ChangeLog log;
    log.append(rows);
    log.write(c);
}

void IntegrationViewer::updateRow(const QString &target, const QVariant &key, const QVariantMap &values)
{
    requireRight();
    const QString table = checkedTarget(target);
    requireChangeable(table);
    const QString keyName = keyField(table);
    Connection &c = *mSession.dados;
    Transaction t(c);
    const RowSet old = c.select(QStringLiteral("SELECT * FROM %1 WHERE %2 = :K").arg(table, keyName), {{QStringLiteral("K"), key}});
    if (old.isEmpty())
        throw UserError(QStringLiteral("Registro Não Encontrado..."));
    QVariantMap before;
    QStringList sets;
    SqlParams params{{QStringLiteral("K"), key}};
    int n = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString column = it.key().toUpper();
        // Keys of values that are not columns of the old row are skipped, so they never reach the
        // SQL text.
        if (old.columnIndex(column) < 0)
            continue;
        SqlName::require(column, c.dialect(), SqlName::Form::Plain, kBadTarget);
        before.insert(column, old.value(0, column));
        // Values bind as :V0, :V1 in key order: {PRODUTO, VALOR} gives "PRODUTO = :V0, VALOR =
        // :V1".
        sets << QStringLiteral("%1 = :V%2").arg(column).arg(n);
        params.set(QStringLiteral("V%1").arg(n++), it.value());
    }
    // With nothing to set it returns before any write, and the transaction is never committed.
    if (sets.isEmpty())
        return;
    c.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :K").arg(table, sets.join(QStringLiteral(", ")), keyName), params);
    writeLog(c, table, key.toString(), before, values, QString());
    t.commit();
}

void IntegrationViewer::deleteRow(const QString &target, const QVariant &key)
{
    requireRight();
    const QString table = checkedTarget(target);
    requireChangeable(table);
    const QString keyName = keyField(table);
    Connection &c = *mSession.dados;
    Transaction t(c);
    const RowSet old = c.select(QStringLiteral("SELECT * FROM %1 WHERE %2 = :K").arg(table, keyName), {{QStringLiteral("K"), key}});
    QVariantMap before;
    // Every column of the row being deleted is kept so that writeLog can record its old value.
    for (const QString &column : old.columns())
        before.insert(column, old.value(0, column));
    c.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = :K").arg(table, keyName), {{QStringLiteral("K"), key}});
    writeLog(c, table, key.toString(), before, {}, QStringLiteral("D"));
    t.commit();
}

void IntegrationViewer::insertRow(const QString &target, const QVariantMap &values)
{
    requireRight();
    const QString table = checkedTarget(target);
    requireChangeable(table);
    Connection &c = *mSession.dados;
    QVariantMap all = values;
    // The origin columns overwrite any given in values, so the new row is always tied to this
    // viewer's record.
    all.insert(QStringLiteral("FORMULARIO_ORIGEM"), mOrigin.formNumId);
    all.insert(QStringLiteral("TAB_MASTER_ORIGEM"), mOrigin.tableNumId);
    all.insert(QStringLiteral("REG_MASTER_ORIGEM"), storedKey(mOrigin.key));
    QStringList columns;
    QStringList marks;
    SqlParams params;
    int n = 0;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const QString column = it.key().toUpper();
        SqlName::require(column, c.dialect(), SqlName::Form::Plain, kBadTarget);
        columns << column;
        marks << QStringLiteral(":V%1").arg(n);
        params.set(QStringLiteral("V%1").arg(n++), it.value());
    }
    // The new row's key names it in the change log, as an edit's does.
    QString keyName;
    if (const std::optional<FieldDef> keyDef = TableDictionary(*mSession.dicionario).keyField(table)) {
        keyName = keyDef->campo.trimmed().toUpper();
        SqlName::require(keyName, c.dialect(), SqlName::Form::Plain, kBadTarget);
    }
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // The transaction opens only after every name has been checked, so a bad name throws before it
    // begins.
    Transaction t(c);
    QString key;
    if (keyName.isEmpty()) {
        c.execute(insert, params);
    } else {
        // With a key field, insertReturning gives back the new key so the log names the row;
        // without one the log's key stays empty.
        const QVariant written = c.insertReturning(table, insert, params, {keyName}).firstValue();
        key = written.isNull() ? QString() : textOf(written);
    }
    // The logged values include the three origin columns added above.
    writeLog(c, table, key, {}, all, QStringLiteral("I"));
    t.commit();
}
