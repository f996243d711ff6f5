/*
 * Copies one saved record from the local database to the central server, and tracks that copy
 * through an outbox row so it can be finished later if its central commit goes unconfirmed.
 * replicate() opens a central transaction and writes a held outbox row in the local transaction.
 * It then runs copy(), which deletes the record's central rows, inserts them again from the local
 * tables, calls the central procedure and writes a receipt, and the transaction is left open in
 * mCentral. After the local save the caller calls committed(), or rolledBack() on failure.
 * CentralReplicationSender repeats copy() for rows whose receipt shows no arrival.
 */
#include "engine/records/CentralReplicator.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/ServerClock.h"
#include "common/db/ServerProcedure.h"
#include "common/db/SqlName.h"
#include "common/db/StatementRunner.h"
#include "common/outbox/Outbox.h"
#include "common/session/SessionState.h"
#include "engine/form/FormSession.h"
#include "engine/records/RecordOperations.h"

#include <QJsonArray>
#include <QJsonDocument>

const QString CentralReplicator::kReplicationKind = QStringLiteral("SERVIDOR_CENTRAL");
const QString CentralReplicator::kConnecting = QStringLiteral("Conectando ao Servidor");
const QString CentralReplicator::kUpdating = QStringLiteral("Atualizando Servidor Central");
const QString CentralReplicator::kBeginFailed = QStringLiteral(
    "Erro na Transferência de Dados para o Servidor Central por Falha da Internet. Tente Novamente, se o Problema "
    "Persistir Entre em Contato com o TI:");
const QString CentralReplicator::kNotConfirmed = QStringLiteral(
    "O Registro Foi Gravado, mas o Servidor Central Não Confirmou a Atualização. O Envio Será Repetido "
    "Automaticamente.");
// The central procedure copy() runs once all rows are in, with the master table and key as its
// arguments.
const QString CentralReplicator::kProcedure = QStringLiteral("USP_KOLMARI_TABELA_EXEC_TRANSACOES");

namespace {

// How long the saving session holds its row before the drainer may take it.
constexpr int kHoldSeconds = 300;
// Values bound in one insert of several rows: far below the servers' limits,
// so that a long detail goes in a few statements, each a round trip.
constexpr int kValuesPerInsert = 2000;
// %1 takes the rejected name; used with SqlName::require on every table and column name that
// copy() and send() splice into SQL text.
const QString kBadReplicationName = QStringLiteral("Nome Inválido na Replicação: \"%1\"...");

// Upper-cased so local and central column names compare equal whatever case each backend reports.
QStringList upperColumns(const RowSet &rows)
{
    QStringList list;
    for (const QString &c : rows.columns())
        list << c.toUpper();
    return list;
}

// The columns of each of `tables` on the central server, each list in its
// table's order, read in one statement: a round trip to the central server
// costs far more than the server's work, and each table's list is read
// anew for every copy, so a column added or dropped there since the last
// copy is seen by the next one. A marker column ends each table's list.
QList<QStringList> centralColumns(Connection &central, const QStringList &tables)
{
    // Upper case like the names upperColumns returns, and numbered per table so the markers stay
    // distinct from one another.
    const QString marker = QStringLiteral("QMZ_FIM_COLUNAS_%1");
    QStringList selected, joined;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        selected << QStringLiteral("T%1.*, 0 AS ").arg(i) + marker.arg(i);
        joined << tables.at(i) + QStringLiteral(" T%1").arg(i);
    }
    // WHERE 1=2 returns no rows, so only the result's column list comes back. Example: tables
    // A(ID, X) and B(ID, Y) give ID, X, QMZ_FIM_COLUNAS_0, ID, Y, QMZ_FIM_COLUNAS_1.
    const QStringList names = upperColumns(central.select(QStringLiteral("SELECT ") + selected.join(QStringLiteral(", "))
                                                          + QStringLiteral(" FROM ")
                                                          + joined.join(QStringLiteral(" CROSS JOIN "))
                                                          + QStringLiteral(" WHERE 1=2")));
    QList<QStringList> columns(tables.size());
    qsizetype table = 0;
    // Names before table i's marker belong to table i, and its marker moves on to the next table.
    // In the example above this gives [[ID, X], [ID, Y]].
    for (const QString &name : names) {
        if (table < tables.size() && name == marker.arg(table))
            ++table;
        else if (table < tables.size())
            columns[table] << name;
    }
    return columns;
}

// Inserts every row of `local` into `table` using only the columns both sides have, in the central
// order, leaving out `skipped`. The caller passes `skipped` upper-cased. With no shared column, or
// with no rows, no statement is run.
void insertRows(Connection &central, const QString &table, const QStringList &centralOrder, const RowSet &local,
                const QString &skipped, bool keepKey)
{
    const QStringList localColumns = upperColumns(local);
    QStringList columns;
    for (const QString &c : centralOrder) {
        if (localColumns.contains(c) && c != skipped)
            columns << c;
    }
    if (columns.isEmpty())
        return;
    // from[c] is the local column position of columns[c], so each row's values are read by
    // position rather than by looking up a name.
    QList<int> from;
    for (const QString &c : columns)
        from << int(localColumns.indexOf(c));
    // The master keeps its key even where the central key is an identity
    // column that always generates.
    const QString overriding = keepKey && central.backend() == Backend::Postgres
                                   ? QStringLiteral(" OVERRIDING SYSTEM VALUE")
                                   : QString();
    // %3 is empty except for the master on Postgres.
    const QString head = QStringLiteral("INSERT INTO %1 (%2)%3 VALUES ")
                             .arg(table, columns.join(QStringLiteral(", ")), overriding);
    // Rows go several to a statement: a round trip to the central server
    // (over the internet, often) costs far more than the server's work on
    // a row. Values stay bound, named in the order they are set.
    const qsizetype perInsert = std::max<qsizetype>(1, kValuesPerInsert / columns.size());
    for (qsizetype first = 0; first < local.rowCount(); first += perInsert) {
        // The last chunk takes only the rows left.
        const qsizetype count = std::min(perInsert, local.rowCount() - first);
        QString text = head;
        SqlParams params;
        params.reserve(count * columns.size());
        // Counts across the whole statement, so V1, V2, … are unique within it. It restarts at
        // zero for each statement.
        int number = 0;
        for (qsizetype i = first; i < first + count; ++i) {
            text += i == first ? QStringLiteral("(") : QStringLiteral(", (");
            for (qsizetype c = 0; c < from.size(); ++c) {
                const QString name = QStringLiteral("V%1").arg(++number);
                text += (c == 0 ? QStringLiteral(":") : QStringLiteral(", :")) + name;
                params.addNormal(name, local.value(i, from.at(c)));
            }
            text += QLatin1Char(')');
        }
        central.execute(text, params);
    }
}

} // namespace

// The outbox entry's content. fromJson reads back the same keys.
QByteArray ReplicatedRecord::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("tabela"), masterTable);
    o.insert(QStringLiteral("campo"), keyField);
    o.insert(QStringLiteral("chave"), key);
    QJsonArray list;
    for (const Detail &d : details)
        list.append(QJsonObject{{QStringLiteral("tabela"), d.table}, {QStringLiteral("chave"), d.ownKey}});
    o.insert(QStringLiteral("detalhes"), list);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Absent keys come back as empty strings, and unreadable JSON gives an empty record. send() closes
// such a row as invalid instead of retrying it.
ReplicatedRecord ReplicatedRecord::fromJson(const QByteArray &json)
{
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    ReplicatedRecord r;
    r.masterTable = o.value(QStringLiteral("tabela")).toString();
    r.keyField = o.value(QStringLiteral("campo")).toString();
    r.key = o.value(QStringLiteral("chave")).toString();
    for (const QJsonValue &v : o.value(QStringLiteral("detalhes")).toArray()) {
        const QJsonObject d = v.toObject();
        r.details.append({d.value(QStringLiteral("tabela")).toString(), d.value(QStringLiteral("chave")).toString()});
    }
    return r;
}

CentralReplicator::CentralReplicator(RecordOperations &operations) : mOps(operations) {}

// A replicator destroyed with its central transaction still open rolls that transaction back.
CentralReplicator::~CentralReplicator()
{
    rolledBack();
}

// Taken from the form's model: the master dataset's table, its key field and current key. It also
// takes each dataset from index 1 on that has a table and at least one field, with that dataset's
// first field as its own key.
ReplicatedRecord CentralReplicator::record() const
{
    FormModel &model = mOps.form().model();
    const Dataset &master = model.masterDataSet();
    ReplicatedRecord r;
    r.masterTable = master.table();
    r.keyField = master.keyField()->name();
    r.key = master.keyField()->asString();
    for (int i = 1; i < model.dataSetCount(); ++i) {
        const Dataset &detail = model.dataSet(i);
        if (detail.table().isEmpty() || detail.fieldCount() == 0)
            continue;
        r.details.append({detail.table(), detail.field(0).name()});
    }
    return r;
}

// Everything runs inside the caller's open central transaction, so a throw at any step leaves the
// caller to roll back, with nothing of this copy committed.
void CentralReplicator::copy(Connection &local, Connection &central, Connection &dictionary,
                             const ReplicatedRecord &record, const QString &identifier,
                             const std::function<void(const QString &)> &progress)
{
    const SqlDialect &dialect = central.dialect();
    // Names are spliced into statement text, so each one is checked against the central dialect
    // first. Values are always bound.
    SqlName::require(record.masterTable, dialect, SqlName::Form::Qualified, kBadReplicationName);
    SqlName::require(record.keyField, dialect, SqlName::Form::Plain, kBadReplicationName);
    for (const ReplicatedRecord::Detail &d : record.details) {
        SqlName::require(d.table, dialect, SqlName::Form::Qualified, kBadReplicationName);
        SqlName::require(d.ownKey, dialect, SqlName::Form::Plain, kBadReplicationName);
    }
    const SqlParams key{{QStringLiteral("CHAVE"), record.key}};
    // Details are filtered by the master's key field name too, so each detail table is read and
    // deleted by a column named like the master key.
    const QString byKey = QStringLiteral(" WHERE ") + record.keyField + QStringLiteral(" = :CHAVE");

    // Details first, the master last.
    for (qsizetype i = record.details.size() - 1; i >= 0; --i)
        central.execute(QStringLiteral("DELETE FROM ") + record.details.at(i).table + byKey, key);
    // The master goes after its details.
    central.execute(QStringLiteral("DELETE FROM ") + record.masterTable + byKey, key);

    QStringList tables{record.masterTable};
    for (const ReplicatedRecord::Detail &d : record.details)
        tables << d.table;
    // Read once for all tables, after the deletes. Index 0 is the master's list, because `tables`
    // starts with it.
    const QList<QStringList> centralOrder = centralColumns(central, tables);

    if (progress)
        progress(QStringLiteral("Transferindo ") + record.masterTable);
    const RowSet master = local.select(QStringLiteral("SELECT * FROM ") + record.masterTable + byKey, key);
    // keepKey true: the master keeps its local key on the central server.
    insertRows(central, record.masterTable, centralOrder.at(0), master, QString(), true);

    for (qsizetype i = 0; i < record.details.size(); ++i) {
        const ReplicatedRecord::Detail &d = record.details.at(i);
        if (progress)
            progress(QStringLiteral("Transferindo ") + d.table);
        // Ordered by their own key so the rows reach the central server in local key order. The
        // own key itself is skipped below and left to the central server.
        const RowSet rows = local.select(QStringLiteral("SELECT * FROM ") + d.table + byKey
                                             + QStringLiteral(" ORDER BY ") + d.ownKey,
                                         key);
        // i + 1 because centralOrder[0] belongs to the master.
        insertRows(central, d.table, centralOrder.at(i + 1), rows, d.ownKey.toUpper(), false);
    }

    StatementRunner runner(central);
    ServerProcedure::call(runner, dictionary, kProcedure, {record.masterTable, record.key});
    // The receipt is written in the same central transaction as the copy, so it exists exactly
    // when the copy committed. received() relies on this.
    central.execute(QStringLiteral("INSERT INTO REPLICACOES_RECEBIDAS (IDENTIFICADOR, TABELA, CHAVE) "
                                   "VALUES (:IDENTIFICADOR, :TABELA, :CHAVE)"),
                    {{QStringLiteral("IDENTIFICADOR"), identifier},
                     {QStringLiteral("TABELA"), record.masterTable},
                     {QStringLiteral("CHAVE"), record.key}});
}

// True when a receipt row with this identifier exists on `central`.
bool CentralReplicator::received(Connection &central, const QString &identifier)
{
    return !central
                .select(QStringLiteral("SELECT 1 FROM REPLICACOES_RECEBIDAS WHERE IDENTIFICADOR = :I"),
                        {{QStringLiteral("I"), identifier}})
                .isEmpty();
}

void CentralReplicator::forgetReceipt(Connection &central, const QString &identifier)
{
    central.execute(QStringLiteral("DELETE FROM REPLICACOES_RECEBIDAS WHERE IDENTIFICADOR = :I"),
                    {{QStringLiteral("I"), identifier}});
}

// Order of steps: obtain a central connection, begin the central transaction, write the held
// outbox row locally, copy. The central transaction stays open for committed() or rolledBack().
void CentralReplicator::replicate()
{
    UserPrompts &prompts = mOps.prompts();
    FormSession &form = mOps.form();
    // A transaction an earlier attempt left open goes first.
    rolledBack();

    prompts.showProgress(QString());
    // centralConnection may be unset or return null. Either way the user is asked to retry until a
    // connection comes back or the user declines, which throws kCentralTryLater.
    Connection *central = mOps.centralConnection ? mOps.centralConnection() : nullptr;
    while (!central) {
        prompts.showProgress(kConnecting);
        if (!prompts.confirm(RecordOperations::kCentralRetryQuestion)) {
            prompts.closeProgress();
            throw UserError(RecordOperations::kCentralTryLater);
        }
        central = mOps.centralConnection ? mOps.centralConnection() : nullptr;
    }
    try {
        // A begin failure drops the central connection and adds the connection's message to
        // kBeginFailed.
        central->begin();
    } catch (const UserError &e) {
        // The next attempt opens a new session.
        form.dropCentralConnection();
        throw UserError(kBeginFailed + e.message());
    }
    // Set only once begin succeeded, so rolledBack() only acts on a transaction begun here.
    mCentral = central;
    prompts.showProgress(kUpdating);
    try {
        const ReplicatedRecord r = record();
        Connection &local = form.connection();
        // Held by this session while the save finishes: the drainer waits.
        OutboxEntry entry{kReplicationKind, QString(), {form.formNumId(), form.model().masterTableNumId(), r.key},
                          r.toJson()};
        entry.heldBy = mOps.session().dataApplicationName();
        // The hold is measured on the local server's clock: a local time of 10:00:00 holds the row
        // until 10:05:00.
        entry.heldUntil = mClock.now(local).addSecs(kHoldSeconds);
        // The outbox row's identifier is also the receipt's identifier on the central server.
        const QString identifier = Outbox::write(local, entry);
        copy(local, *central, *mOps.session().dicionario, r, identifier,
             [&prompts](const QString &text) { prompts.showProgress(text); });
        // Set only after the copy succeeded; committed() takes it to mark the row and forget the
        // receipt.
        mIdentifier = identifier;
    } catch (...) {
        rolledBack();
        prompts.closeProgress();
        throw;
    }
}

void CentralReplicator::rolledBack()
{
    // Taking mCentral and clearing mIdentifier first makes a second call, or a later committed(),
    // do nothing.
    Connection *central = std::exchange(mCentral, nullptr);
    mIdentifier.clear();
    if (!central)
        return;
    try {
        if (central->inTransaction())
            central->rollback();
    } catch (const UserError &) {
        // A session gone takes its transaction with it.
        mOps.form().dropCentralConnection();
    }
}

// Runs the optional hook, then the central commit. A failed commit takes the recovery path below
// and throws kNotConfirmed; a successful one marks the row sent.
void CentralReplicator::committed()
{
    Connection *central = std::exchange(mCentral, nullptr);
    const QString identifier = std::exchange(mIdentifier, QString());
    if (!central)
        return;
    Connection &data = *mOps.session().dados;
    try {
        if (beforeCentralCommit)
            beforeCentralCommit();
        central->commit();
    } catch (const UserError &) {
        // Rollback and release errors are swallowed here, so the caller sees kNotConfirmed and not
        // a secondary failure.
        try {
            if (central->inTransaction())
                central->rollback();
        } catch (const UserError &) {
        }
        mOps.form().dropCentralConnection();
        // Released at once: the drainer learns from the receipt whether the
        // copy arrived.
        try {
            // Clearing RESERVADO_ATE ends this session's hold on the row, so the drainer may take
            // it before the hold would have run out.
            data.execute(QStringLiteral("UPDATE FILA_ENVIOS SET RESERVADO_ATE = NULL WHERE IDENTIFICADOR = :I"),
                         {{QStringLiteral("I"), identifier}});
        } catch (const UserError &) {
        }
        // outbox may be null; when present, its committed() is called before kNotConfirmed is
        // thrown.
        if (mOps.session().outbox)
            mOps.session().outbox->committed();
        throw UserError(kNotConfirmed);
    }
    // The copy is there: its row and receipt are done with. Either left
    // behind costs only a later look at the receipt.
    try {
        // Marks the row Outbox::kSent and releases it, then deletes the receipt. A failure in
        // either is swallowed because the record is already on the central server.
        data.execute(QStringLiteral("UPDATE FILA_ENVIOS SET SITUACAO = :S, RESERVADO_ATE = NULL WHERE IDENTIFICADOR = :I"),
                     {{QStringLiteral("S"), Outbox::kSent}, {QStringLiteral("I"), identifier}});
        forgetReceipt(*central, identifier);
    } catch (const UserError &) {
    }
}

// Order: parse the row, open connections if needed, check the receipt, check that the record still
// exists locally, then copy and commit. UserError ends in retry(); a row that cannot be parsed, or
// whose record was deleted, ends in closed().
OutboxResult CentralReplicationSender::send(const OutboxRow &row, Connection &data)
{
    const ReplicatedRecord record = ReplicatedRecord::fromJson(row.content);
    if (record.masterTable.isEmpty() || record.keyField.isEmpty())
        return OutboxResult::closed(QStringLiteral("Registro de Replicação Inválido"));
    try {
        // Connections are opened on the first row and kept for later rows. A failure resets
        // mCentral, so the next row opens a new one; mDictionary is kept once opened.
        if (!mCentral)
            mCentral = mOpenCentral();
        if (!mDictionary)
            mDictionary = mOpenDictionary();
    } catch (const UserError &e) {
        mCentral.reset();
        return OutboxResult::retry(e.message());
    }
    try {
        // Committed before its answer was lost: nothing runs again.
        if (CentralReplicator::received(*mCentral, row.identifier)) {
            // Found when an earlier commit went through without the answer arriving; the receipt
            // is deleted and the row is reported delivered.
            CentralReplicator::forgetReceipt(*mCentral, row.identifier);
            return OutboxResult::delivered();
        }
        // Checked against the local dialect because these names go into the local existence query
        // below. copy() checks them again against the central dialect.
        SqlName::require(record.masterTable, data.dialect(), SqlName::Form::Qualified, kBadReplicationName);
        SqlName::require(record.keyField, data.dialect(), SqlName::Form::Plain, kBadReplicationName);
        // Deletes never replicate: a record gone here is left alone there.
        if (data.select(QStringLiteral("SELECT 1 FROM ") + record.masterTable + QStringLiteral(" WHERE ")
                            + record.keyField + QStringLiteral(" = :CHAVE"),
                        {{QStringLiteral("CHAVE"), record.key}})
                .isEmpty())
            return OutboxResult::closed(QStringLiteral("Registro %1 %2 Excluído Localmente, Não Replicado")
                                            .arg(record.masterTable, record.key));
        // A transaction of the sender's own, with no progress callback.
        mCentral->begin();
        try {
            CentralReplicator::copy(data, *mCentral, *mDictionary, record, row.identifier);
            mCentral->commit();
        } catch (...) {
            try {
                if (mCentral->inTransaction())
                    mCentral->rollback();
            } catch (const UserError &) {
            }
            throw;
        }
        // If this delete fails, the row is retried, and the next attempt finds the receipt and
        // reports delivered without copying again.
        CentralReplicator::forgetReceipt(*mCentral, row.identifier);
        return OutboxResult::delivered();
    } catch (const UserError &e) {
        // The next attempt starts on a new session.
        mCentral.reset();
        return OutboxResult::retry(e.message());
    }
}
