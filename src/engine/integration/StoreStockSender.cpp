#include "engine/integration/StoreStockSender.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/log/ExecutionLog.h"
#include "engine/integration/IntegrationEngine.h"

#include <QUrl>

namespace {

// A number-looking key bound as a number, so that it meets the store's
// numeric origin columns on every backend.
QVariant keyValue(const QString &key)
{
    bool ok = false;
    const qint64 n = key.toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(key);
}

QString reasonOf(const std::exception &e)
{
    if (const auto *user = dynamic_cast<const UserError *>(&e))
        return user->message();
    return QString::fromLocal8Bit(e.what());
}

const QString kDeleteStep = QStringLiteral("Integração (3) Estoque Loja");
const QString kInsertStep = QStringLiteral("Integração (5) Estoque Loja");
// The text the insert of the movements is logged with, as it always was.
const QString kInsertLogText = QStringLiteral("INSERT INTO ESTOQUE_MOVIMETOS");
const QString kDeleteSql = QStringLiteral("DELETE FROM ESTOQUE_MOVIMENTOS WHERE FORMULARIO_ORIGEM = :F AND "
                                          "TAB_MASTER_ORIGEM = :T AND REG_MASTER_ORIGEM = :R");

// The insert of one movement, its values in the order of the columns.
QString storeInsertSql(const SqlDialect &dialect)
{
    QStringList marks;
    for (int i = 1; i <= 7; ++i)
        marks << dialect.placeholder(i);
    return QStringLiteral("INSERT INTO ESTOQUE_MOVIMENTOS (PRODUTO, ENTRADA, SAIDA, FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, "
                          "REG_MASTER_ORIGEM, DATA) VALUES (") +
           marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

ConnectionParams StoreStockSender::storeParams(const QString &address, const QString &user, const QString &password,
                                               const QString &database, int timeoutSeconds)
{
    QString text = address.trimmed();
    const bool named = text.contains(QLatin1String("://")) || text.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) ||
                       text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1String("~/"));
    if (!named) {
        // A plain host, as the stores have always been named.
        QUrl url;
        url.setScheme(QStringLiteral("pg"));
        const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
        bool portOk = false;
        const int port = colon > 0 ? text.mid(colon + 1).toInt(&portOk) : 0;
        url.setHost(portOk ? text.left(colon) : text);
        if (portOk)
            url.setPort(port);
        url.setPath(QLatin1Char('/') + database.trimmed());
        if (!url.isValid() || url.host().isEmpty() || database.trimmed().isEmpty())
            throw UserError(QStringLiteral("Endereço da Loja Inválido: \"%1\"...").arg(address));
        text = url.toString();
    }
    ConnectionParams p;
    p.server = ServerAddress::parse(text);
    if (p.server.backend() == Backend::Postgres && !p.server.options().contains(QLatin1String("connect_timeout"))) {
        QUrl url(text);
        QString query = url.query();
        query += (query.isEmpty() ? QString() : QStringLiteral("&")) +
                 QStringLiteral("connect_timeout=%1").arg(timeoutSeconds);
        url.setQuery(query);
        p.server = ServerAddress::parse(url.toString());
    }
    p.database = database.trimmed().toUpper();
    p.user = user;
    p.password = password;
    p.applicationName = QStringLiteral("KOLMARI-LOJA");
    p.busyTimeoutMs = timeoutSeconds * 1000;
    return p;
}

QStringList StoreStockSender::storeRow(const QString &destination, Connection &data)
{
    const auto now = std::chrono::steady_clock::now();
    const auto known = mStores.constFind(destination);
    if (known != mStores.constEnd() && now - known->read < std::chrono::seconds(1))
        return known->values;
    const RowSet store = data.select(QStringLiteral("SELECT IP_SERVIDOR_LOJA, USUARIO_BANCO, SENHA_BANCO, BANCO_LOJA "
                                                    "FROM LOJAS WHERE LOJA = :LOJA"),
                                     {{QStringLiteral("LOJA"), keyValue(destination)}});
    // A store without a row is not kept: its rows close unsent, which a
    // row added a moment later must still prevent.
    if (store.isEmpty()) {
        mStores.remove(destination);
        return {};
    }
    const QStringList values{store.value(0, 0).toString(), store.value(0, 1).toString(), store.value(0, 2).toString(),
                             store.value(0, 3).toString()};
    mStores.insert(destination, {values, now});
    return values;
}

OutboxResult StoreStockSender::send(const OutboxRow &row, Connection &data)
{
    const std::optional<IntegrationEngine::StoreStock> stock = IntegrationEngine::storeStockOf(row.content);
    if (!stock)
        return OutboxResult::closed(QStringLiteral("Conteúdo do Envio Ilegível"));
    const QStringList opening = storeRow(row.destination, data);
    // A store the installation does not know gets nothing, as ever; the row
    // is closed rather than kept for a store that will not come.
    if (opening.isEmpty())
        return OutboxResult::closed(QStringLiteral("Loja %1 Não Cadastrada em LOJAS").arg(row.destination));

    const SqlParams origin{{QStringLiteral("F"), row.origin.form},
                           {QStringLiteral("T"), row.origin.table},
                           {QStringLiteral("R"), keyValue(row.origin.key)}};
    // The statement log's row of the step under way; 0 when none is open.
    qint64 logged = 0;
    auto begin = [&](Connection &c, const QString &text, const QString &step, const SqlParams &params) {
        if (!mLog)
            return;
        SqlLogEntry entry;
        entry.key = stock->executionKey.isEmpty() ? QStringLiteral("0") : stock->executionKey;
        entry.kind = QStringLiteral("F");
        entry.sql = text;
        entry.place = step;
        entry.functionName = QStringLiteral("WORKFLOW");
        entry.spid = c.serverProcessId();
        entry.params = params;
        logged = mLog->BeginSqlLog(entry);
    };
    auto end = [&](const QString &message) {
        if (mLog && logged)
            mLog->EndSqlLog(logged, message);
        logged = 0;
    };

    std::shared_ptr<Kept> kept = mKept.value(row.destination);
    if (kept && kept->opening != opening)
        kept.reset();
    for (;;) {
        const bool reused = kept != nullptr;
        try {
            if (!kept) {
                const ConnectionParams params =
                    storeParams(opening.at(0), opening.at(1), opening.at(2), opening.at(3), mTimeout);
                kept = std::make_shared<Kept>(Kept{opening, Connection::open(params)});
                mKept.insert(row.destination, kept);
            }
            Connection &c = *kept->connection;
            Transaction t(c);
            begin(c, kDeleteSql, kDeleteStep, origin);
            c.execute(kDeleteSql, origin);
            end(kDeleteStep);
            if (!stock->movements.isEmpty()) {
                begin(c, kInsertLogText, kInsertStep, {});
                // Sent together: a server answers the set in one round trip.
                const QString insert = storeInsertSql(c.dialect());
                QList<Connection::PositionalStatement> inserts;
                inserts.reserve(stock->movements.size());
                for (const IntegrationEngine::Movement &m : stock->movements)
                    inserts.append({insert, {m.product, m.in, m.out, m.form, m.table, m.record, m.date}});
                c.executePositionalBatch(inserts);
            }
            t.commit();
            end(ExecutionLog::successMessage());
            return OutboxResult::delivered();
        } catch (const std::exception &e) {
            end(reasonOf(e));
            // The session may have died while kept (the store restarted):
            // once more on a new one; a new one that fails says why.
            mKept.remove(row.destination);
            kept.reset();
            if (!reused) {
                // Its next attempt reads the store's row again: a failure
                // is often what makes someone correct it.
                mStores.remove(row.destination);
                return OutboxResult::retry(reasonOf(e));
            }
        }
    }
}
