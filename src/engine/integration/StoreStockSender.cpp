#include "engine/integration/StoreStockSender.h"

#include "common/Decimal.h"
#include "common/Errors.h"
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

OutboxResult StoreStockSender::send(const OutboxRow &row, Connection &data)
{
    const std::optional<QList<IntegrationEngine::Movement>> movements = IntegrationEngine::movementsOf(row.content);
    if (!movements)
        return OutboxResult::closed(QStringLiteral("Conteúdo do Envio Ilegível"));
    const RowSet store = data.select(QStringLiteral("SELECT IP_SERVIDOR_LOJA, USUARIO_BANCO, SENHA_BANCO, BANCO_LOJA "
                                                    "FROM LOJAS WHERE LOJA = :LOJA"),
                                     {{QStringLiteral("LOJA"), keyValue(row.destination)}});
    // A store the installation does not know gets nothing, as ever; the row
    // is closed rather than kept for a store that will not come.
    if (store.isEmpty())
        return OutboxResult::closed(QStringLiteral("Loja %1 Não Cadastrada em LOJAS").arg(row.destination));

    const QStringList opening{store.value(0, 0).toString(), store.value(0, 1).toString(), store.value(0, 2).toString(),
                              store.value(0, 3).toString()};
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
            c.execute(QStringLiteral("DELETE FROM ESTOQUE_MOVIMENTOS WHERE FORMULARIO_ORIGEM = :F AND TAB_MASTER_ORIGEM = :T "
                                     "AND REG_MASTER_ORIGEM = :R"),
                      {{QStringLiteral("F"), row.origin.form},
                       {QStringLiteral("T"), row.origin.table},
                       {QStringLiteral("R"), keyValue(row.origin.key)}});
            for (const IntegrationEngine::Movement &m : *movements) {
                c.execute(QStringLiteral("INSERT INTO ESTOQUE_MOVIMENTOS (PRODUTO, ENTRADA, SAIDA, FORMULARIO_ORIGEM, "
                                         "TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM, DATA) VALUES (:PRODUTO, :ENTRADA, :SAIDA, "
                                         ":FORMULARIO_ORIGEM, :TAB_MASTER_ORIGEM, :REG_MASTER_ORIGEM, :DATA)"),
                          {{QStringLiteral("PRODUTO"), m.product},
                           {QStringLiteral("ENTRADA"), m.in},
                           {QStringLiteral("SAIDA"), m.out},
                           {QStringLiteral("FORMULARIO_ORIGEM"), m.form},
                           {QStringLiteral("TAB_MASTER_ORIGEM"), m.table},
                           {QStringLiteral("REG_MASTER_ORIGEM"), m.record},
                           {QStringLiteral("DATA"), m.date}});
            }
            t.commit();
            return OutboxResult::delivered();
        } catch (const std::exception &e) {
            // The session may have died while kept (the store restarted):
            // once more on a new one; a new one that fails says why.
            mKept.remove(row.destination);
            kept.reset();
            if (!reused)
                return OutboxResult::retry(reasonOf(e));
        }
    }
}
