/*
 * Reads a bank movement's statement and system lines into a BankReconciliation, and writes back
 * only the rows an action reports as changed. read runs one query per side over the same column
 * list, and readReconciliationLines maps the columns by position. apply keeps a copy of the
 * reconciliation from before the action, runs the action on the caller's value, and hands both
 * copies to write inside a savepoint. write updates each changed row by key, but only where the
 * row still holds what the earlier copy read. If any write throws, the caller's value is set back
 * to that copy and the error goes on.
 */
#include "modules/BankReconciliationStore.h"

#include "common/db/Connection.h"
#include "common/Errors.h"

namespace {

// Columns are taken by position: 0 is the line's key, 1 to 8 are the columns shared by both sides,
// and 9 and 10 are read only when `statementSide` is set, so the system query selects just nine
// columns.
QList<BankReconciliation::Line> readReconciliationLines(Connection &connection, const QString &sql,
                                                        const QVariant &movement, bool statementSide)
{
    std::unique_ptr<Cursor> cursor = connection.query(sql, {{QStringLiteral("MOVIMENTO"), movement}});
    QList<BankReconciliation::Line> lines;
    while (cursor->next()) {
        BankReconciliation::Line line;
        line.key = cursor->value(0);
        line.originForm = cursor->value(1).toLongLong();
        line.originRecord = cursor->value(2);
        line.date = cursor->value(3).toDate();
        line.history = cursor->value(4).toString();
        line.document = cursor->value(5).toString();
        // A null or unreadable amount becomes a default Decimal instead of failing the read.
        line.debit = Decimal::fromVariant(cursor->value(6)).value_or(Decimal());
        line.credit = Decimal::fromVariant(cursor->value(7)).value_or(Decimal());
        // Any other stored text, null included, reads as an unselected line.
        line.selected = cursor->value(8).toString() == QLatin1String("S");
        if (statementSide) {
            line.annulment = cursor->value(9).toString();
            line.annulmentKey = cursor->value(10);
        }
        lines.append(line);
    }
    return lines;
}

QVariant reconciliationTextOrNull(const QString &text)
{
    // An empty string is written and compared as SQL NULL, so an open annulment ("") is stored as
    // NULL, not as an empty text.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The conditions that the row still holds what this window read of the
// columns it writes, their values added to `params`: a second user's
// change in between leaves the update without a row.
QString reconciliationUnchanged(const BankReconciliation::Line &read, bool statementSide, SqlParams &params)
{
    QString where = QStringLiteral(" AND SELECAO = :ERA_SELECAO");
    params.set(QStringLiteral("ERA_SELECAO"), read.selected ? QStringLiteral("S") : QStringLiteral("N"));
    const auto column = [&](const QString &name, const QVariant &value) {
        // A null needs IS NULL, because "= :param" bound to null is never true and would match no
        // row. For an open statement line this appends " AND ANULACAO IS NULL" and binds nothing
        // for that column.
        if (value.isNull()) {
            where += QStringLiteral(" AND %1 IS NULL").arg(name);
        } else {
            where += QStringLiteral(" AND %1 = :ERA_%1").arg(name);
            params.set(QStringLiteral("ERA_") + name, value);
        }
    };
    // The statement side guards its annulment columns and the system side guards its document,
    // matching the columns each UPDATE in write sets besides SELECAO.
    if (statementSide) {
        column(QStringLiteral("ANULACAO"), reconciliationTextOrNull(read.annulment));
        column(QStringLiteral("CHAVE_ANULACAO"), read.annulmentKey);
    } else {
        // A date's stored text differs between the ways a row was written;
        // the document changes together with it.
        column(QStringLiteral("DOCUMENTO"), reconciliationTextOrNull(read.document));
    }
    return where;
}

} // namespace

const QString BankReconciliationStore::kChangedByAnotherUser = QStringLiteral(
    "Este Lançamento Foi Alterado por Outro Usuário Depois de Lido; Feche e Abra a Conciliação Novamente...");

BankReconciliation BankReconciliationStore::read(const QVariant &movement, qint64 depositForm)
{
    const QString columns = QStringLiteral(
        "FORMULARIO_ORIGEM, ORIGEM_REGISTRO, DATA, HISTORICO, DOCUMENTO, DEBITO, CREDITO, SELECAO");
    auto statement = readReconciliationLines(
        mConnection,
        QStringLiteral("SELECT MOVIMENTO_BANCARIO_BANCO, %1, ANULACAO, CHAVE_ANULACAO "
                       "FROM MOVIMENTOS_BANCARIOS_BANCO WHERE MOVIMENTO_BANCARIO = :MOVIMENTO "
                       "ORDER BY MOVIMENTO_BANCARIO_BANCO")
            .arg(columns),
        movement, true);
    auto system = readReconciliationLines(
        mConnection,
        QStringLiteral("SELECT MOVIMENTO_BANCARIO_SISTEMA, %1 "
                       "FROM MOVIMENTOS_BANCARIOS_SISTEMA WHERE MOVIMENTO_BANCARIO = :MOVIMENTO "
                       "ORDER BY MOVIMENTO_BANCARIO_SISTEMA")
            .arg(columns),
        movement, false);
    return BankReconciliation(std::move(statement), std::move(system), depositForm);
}

BankReconciliation::Outcome BankReconciliationStore::apply(BankReconciliation &reconciliation,
                                                           const Action &action)
{
    // The copy serves twice: write reads the values it compares against from it, and the catch
    // below restores it.
    const BankReconciliation before = reconciliation;
    BankReconciliation::Outcome outcome = action(reconciliation);
    if (outcome.isRefused())
        return outcome;
    // An action that changed nothing opens no savepoint and touches no row.
    if (outcome.statementChanged.isEmpty() && outcome.systemChanged.isEmpty() && !outcome.deposit)
        return outcome;
    try {
        Savepoint step(mConnection);
        write(before, reconciliation, outcome);
        step.commit();
    } catch (...) {
        // The lines are set back before rethrowing, so the screen shows what the database still
        // holds.
        reconciliation = before;
        throw;
    }
    return outcome;
}

void BankReconciliationStore::write(const BankReconciliation &before, const BankReconciliation &reconciliation,
                                    const BankReconciliation::Outcome &outcome)
{
    // Each row is a position in the lists; the same position in `before` supplies the values the
    // row must still hold.
    for (int row : outcome.statementChanged) {
        const BankReconciliation::Line &line = reconciliation.statementLines().at(row);
        const BankReconciliation::Line &read = before.statementLines().at(row);
        SqlParams params{{QStringLiteral("SELECAO"), line.selected ? QStringLiteral("S") : QStringLiteral("N")},
                         {QStringLiteral("ANULACAO"), reconciliationTextOrNull(line.annulment)},
                         {QStringLiteral("CHAVE"), line.annulmentKey},
                         {QStringLiteral("LINHA"), line.key}};
        const QString unchanged = reconciliationUnchanged(read, true, params);
        const qint64 written = mConnection.execute(
            QStringLiteral("UPDATE MOVIMENTOS_BANCARIOS_BANCO SET SELECAO = :SELECAO, "
                           "ANULACAO = :ANULACAO, CHAVE_ANULACAO = :CHAVE "
                           "WHERE MOVIMENTO_BANCARIO_BANCO = :LINHA")
                + unchanged,
            params);
        // No row written means the row's guarded columns or its key no longer match what was read;
        // throwing here unwinds into apply, which undoes the savepoint and the lines.
        if (written == 0)
            throw UserError(kChangedByAnotherUser);
    }
    for (int row : outcome.systemChanged) {
        const BankReconciliation::Line &line = reconciliation.systemLines().at(row);
        const BankReconciliation::Line &read = before.systemLines().at(row);
        SqlParams params{{QStringLiteral("SELECAO"), line.selected ? QStringLiteral("S") : QStringLiteral("N")},
                         {QStringLiteral("DATA"), line.date.isValid() ? QVariant(line.date) : QVariant()},
                         {QStringLiteral("DOCUMENTO"), reconciliationTextOrNull(line.document)},
                         {QStringLiteral("LINHA"), line.key}};
        const QString unchanged = reconciliationUnchanged(read, false, params);
        const qint64 written = mConnection.execute(
            QStringLiteral("UPDATE MOVIMENTOS_BANCARIOS_SISTEMA SET SELECAO = :SELECAO, "
                           "DATA = :DATA, DOCUMENTO = :DOCUMENTO "
                           "WHERE MOVIMENTO_BANCARIO_SISTEMA = :LINHA")
                + unchanged,
            params);
        if (written == 0)
            throw UserError(kChangedByAnotherUser);
    }
    // The deposit's own row is updated by DEPOSITO_LOJA inside the same savepoint as the lines, so
    // it is undone with them when a line's write throws.
    if (outcome.deposit) {
        const BankReconciliation::DepositCorrection &deposit = *outcome.deposit;
        mConnection.execute(QStringLiteral("UPDATE DEPOSITOS_BANCARIOS_LOJAS_DINH SET DATA_COMPENSACAO = :DATA, "
                                           "NUMERO_DOCUMENTO = :DOCUMENTO WHERE DEPOSITO_LOJA = :DEPOSITO_LOJA"),
                            {{QStringLiteral("DATA"), deposit.clearingDate.isValid() ? QVariant(deposit.clearingDate)
                                                                                     : QVariant()},
                             {QStringLiteral("DOCUMENTO"), deposit.documentNumber},
                             {QStringLiteral("DEPOSITO_LOJA"), deposit.deposit}});
    }
}
