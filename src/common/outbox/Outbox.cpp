/*
 * Writes and reads rows of FILA_ENVIOS, the table whose SITUACAO column holds one of the four
 * status strings defined here. write() inserts a pending row with zero attempts and a fresh UUID,
 * optionally already held by RESERVADO_POR until RESERVADO_ATE, and only inside the caller's open
 * transaction. sentDestinations() lists the destinations that still hold or await rows of a kind
 * and origin. The two readers return whole rows, by identifier or by origin, for reporting and
 * tests.
 */
#include "common/outbox/Outbox.h"

#include "common/Errors.h"

#include <QUuid>

// Queries match rows against these exact strings, so changing one would leave rows already stored
// in the old spelling unmatched.
const QString Outbox::kPending = QStringLiteral("PENDENTE");
const QString Outbox::kSent = QStringLiteral("ENVIADO");
const QString Outbox::kSuperseded = QStringLiteral("SUBSTITUIDO");
const QString Outbox::kClosed = QStringLiteral("FECHADO");

QString Outbox::write(Connection &connection, const OutboxEntry &entry)
{
    // Outside a transaction the row would stand whatever became of the work
    // it belongs to.
    if (!connection.inTransaction())
        throw UserError(QStringLiteral("A Fila de Envios Só Recebe Registros Dentro de uma Transação..."));
    // Made here rather than by the database, so the caller has it before the commit and can later
    // pass it to the drainer.
    const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The content is stored as text decoded from UTF-8; the delivery code encodes it back to bytes
    // when it reads the row.
    SqlParams params{{QStringLiteral("TIPO"), entry.kind},
                     {QStringLiteral("DESTINO"), entry.destination},
                     {QStringLiteral("FORMULARIO"), entry.origin.form},
                     {QStringLiteral("TABELA"), entry.origin.table},
                     {QStringLiteral("CHAVE"), entry.origin.key},
                     {QStringLiteral("IDENTIFICADOR"), identifier},
                     {QStringLiteral("CONTEUDO"), QString::fromUtf8(entry.content)},
                     {QStringLiteral("SITUACAO"), kPending}};
    // With no holder, the reservation columns stay unset, so the row counts as free for the first
    // pass that reads it.
    if (entry.heldBy.isEmpty()) {
        connection.execute(
            QStringLiteral("INSERT INTO FILA_ENVIOS (TIPO, DESTINO, FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, "
                           "REG_MASTER_ORIGEM, IDENTIFICADOR, CONTEUDO, TENTATIVAS, SITUACAO) "
                           "VALUES (:TIPO, :DESTINO, :FORMULARIO, :TABELA, :CHAVE, :IDENTIFICADOR, :CONTEUDO, 0, :SITUACAO)"),
            params);
        return identifier;
    }
    // A held row carries its owner and expiry, so passes that see RESERVADO_ATE still in the
    // future leave it alone.
    params.set(QStringLiteral("DONO"), entry.heldBy);
    params.set(QStringLiteral("ATE"), entry.heldUntil);
    connection.execute(
        QStringLiteral("INSERT INTO FILA_ENVIOS (TIPO, DESTINO, FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM, "
                       "IDENTIFICADOR, CONTEUDO, TENTATIVAS, SITUACAO, RESERVADO_POR, RESERVADO_ATE) "
                       "VALUES (:TIPO, :DESTINO, :FORMULARIO, :TABELA, :CHAVE, :IDENTIFICADOR, :CONTEUDO, 0, :SITUACAO, "
                       ":DONO, :ATE)"),
        params);
    return identifier;
}

// Closed and superseded rows are left out; DISTINCT folds the many rows of one destination into a
// single entry, and the list is sorted by destination.
QStringList Outbox::sentDestinations(Connection &connection, const QString &kind, const OutboxOrigin &origin)
{
    // Every destination that ever had a row of the origin: one whose last
    // row emptied it gets another empty one, which changes nothing there.
    const RowSet rows = connection.select(
        QStringLiteral("SELECT DISTINCT DESTINO FROM FILA_ENVIOS WHERE TIPO = :TIPO AND FORMULARIO_ORIGEM = :FORMULARIO "
                       "AND TAB_MASTER_ORIGEM = :TABELA AND REG_MASTER_ORIGEM = :CHAVE AND SITUACAO IN (:ENVIADO, :PENDENTE) "
                       "ORDER BY DESTINO"),
        {{QStringLiteral("TIPO"), kind},
         {QStringLiteral("FORMULARIO"), origin.form},
         {QStringLiteral("TABELA"), origin.table},
         {QStringLiteral("CHAVE"), origin.key},
         {QStringLiteral("ENVIADO"), kSent},
         {QStringLiteral("PENDENTE"), kPending}});
    QStringList list;
    // Column 0 is DESTINO, the only column selected; no matching rows gives an empty list.
    for (qsizetype i = 0; i < rows.rowCount(); ++i)
        list << rows.value(i, 0).toString();
    return list;
}

RowSet Outbox::rowByIdentifier(Connection &connection, const QString &identifier)
{
    return connection.select(QStringLiteral("SELECT * FROM FILA_ENVIOS WHERE IDENTIFICADOR = :I"),
                             {{QStringLiteral("I"), identifier}});
}

RowSet Outbox::rowsOf(Connection &connection, const OutboxOrigin &origin)
{
    // Rows of every kind and state are returned; ENVIO grows with each insert, which is also how
    // the delivery code decides that one row is newer than another.
    return connection.select(QStringLiteral("SELECT * FROM FILA_ENVIOS WHERE FORMULARIO_ORIGEM = :FORMULARIO AND "
                                            "TAB_MASTER_ORIGEM = :TABELA AND REG_MASTER_ORIGEM = :CHAVE ORDER BY ENVIO"),
                             {{QStringLiteral("FORMULARIO"), origin.form},
                              {QStringLiteral("TABELA"), origin.table},
                              {QStringLiteral("CHAVE"), origin.key}});
}
