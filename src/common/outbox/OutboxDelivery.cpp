#include "common/outbox/OutboxDelivery.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/db/ServerClock.h"

#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <chrono>

namespace {

constexpr int kFirstPauseSeconds = 60;
constexpr int kLongestPauseSeconds = 3600;
// Rows read per pass: a long queue goes in several passes.
constexpr int kRowsPerPass = 200;
// Rows named in one statement: read by their identifiers, or marked sent.
constexpr qsizetype kIdentifiersPerRead = 50;
// Rows of an ordered destination claimed in one statement.
constexpr qsizetype kRowsClaimedTogether = 20;

qint64 wholeOf(const QVariant &value)
{
    return Decimal::fromVariant(value).value_or(Decimal()).toInt64();
}

OutboxRow rowOf(const RowSet &rows, qsizetype i)
{
    OutboxRow row;
    row.id = wholeOf(rows.value(i, QStringLiteral("ENVIO")));
    row.kind = rows.value(i, QStringLiteral("TIPO")).toString();
    row.destination = rows.value(i, QStringLiteral("DESTINO")).toString();
    row.origin.form = wholeOf(rows.value(i, QStringLiteral("FORMULARIO_ORIGEM")));
    row.origin.table = wholeOf(rows.value(i, QStringLiteral("TAB_MASTER_ORIGEM")));
    row.origin.key = rows.value(i, QStringLiteral("REG_MASTER_ORIGEM")).toString();
    row.identifier = rows.value(i, QStringLiteral("IDENTIFICADOR")).toString();
    row.content = rows.value(i, QStringLiteral("CONTEUDO")).toString().toUtf8();
    row.attempts = int(wholeOf(rows.value(i, QStringLiteral("TENTATIVAS"))));
    return row;
}

SqlParams originParams(const OutboxRow &row)
{
    return {{QStringLiteral("TIPO"), row.kind},
            {QStringLiteral("DESTINO"), row.destination},
            {QStringLiteral("FORMULARIO"), row.origin.form},
            {QStringLiteral("TABELA"), row.origin.table},
            {QStringLiteral("CHAVE"), row.origin.key},
            {QStringLiteral("ENVIO"), row.id},
            {QStringLiteral("PENDENTE"), Outbox::kPending}};
}

// Rows of the same kind, destination and origin as the row bound.
const QString kSamePlace = QStringLiteral(
    "O.TIPO = :TIPO AND O.DESTINO = :DESTINO AND O.FORMULARIO_ORIGEM = :FORMULARIO AND O.TAB_MASTER_ORIGEM = :TABELA "
    "AND O.REG_MASTER_ORIGEM = :CHAVE");
// A newer row of the same place, whatever became of it: one pending will be
// sent, one sent already replaced what the peer holds, one closed or
// superseded was itself newer than this. Either way this row is stale, and
// sending it (even after the newer one went) would bring back an old set.
const QString kNewerExists =
    QStringLiteral("EXISTS (SELECT 1 FROM FILA_ENVIOS O WHERE ") + kSamePlace + QStringLiteral(" AND O.ENVIO > :ENVIO)");
const QString kLeaseFree = QStringLiteral("(RESERVADO_ATE IS NULL OR RESERVADO_ATE < :AGORA)");

} // namespace

OutboxDelivery::OutboxDelivery(QString owner) : mOwner(std::move(owner)) {}

void OutboxDelivery::registerSender(const QString &kind, std::shared_ptr<OutboxSender> sender)
{
    mSenders.insert(kind, std::move(sender));
}

int OutboxDelivery::retryPauseSeconds(int attempts)
{
    qint64 pause = kFirstPauseSeconds;
    for (int i = 1; i < attempts && pause < kLongestPauseSeconds; ++i)
        pause *= 2;
    return int(std::min<qint64>(pause, kLongestPauseSeconds));
}

QList<OutboxDelivery::Attempt> OutboxDelivery::pass(Connection &data, const QStringList &only)
{
    QList<Attempt> attempts;
    if (mSenders.isEmpty())
        return attempts;
    for (const auto &sender : std::as_const(mSenders))
        sender->passBegins();
    const auto ended = qScopeGuard([this] {
        for (const auto &sender : std::as_const(mSenders))
            sender->passEnded();
    });
    ServerClock clock;
    const QDateTime now = clock.now(data);
    QList<OutboxRow> due;
    const QString columns = QStringLiteral("SELECT ENVIO, TIPO, DESTINO, FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, "
                                           "REG_MASTER_ORIGEM, IDENTIFICADOR, CONTEUDO, TENTATIVAS FROM FILA_ENVIOS ");
    if (only.isEmpty()) {
        const RowSet rows = data.select(columns +
                                            QStringLiteral("WHERE SITUACAO = :PENDENTE AND (PROXIMA_TENTATIVA IS NULL OR "
                                                           "PROXIMA_TENTATIVA <= :AGORA) ORDER BY ENVIO") +
                                            data.dialect().limit(kRowsPerPass),
                                        {{QStringLiteral("PENDENTE"), Outbox::kPending}, {QStringLiteral("AGORA"), now}});
        for (qsizetype i = 0; i < rows.rowCount(); ++i)
            due << rowOf(rows, i);
    } else {
        // Read together, a few at a time rather than one by one: a save
        // hands over a row per file or command, and each read is a round
        // trip. They keep the order they were asked for in.
        QHash<QString, OutboxRow> found;
        for (qsizetype first = 0; first < only.size(); first += kIdentifiersPerRead) {
            const qsizetype count = std::min<qsizetype>(kIdentifiersPerRead, only.size() - first);
            SqlParams params;
            params.reserve(count + 1);
            QStringList names;
            for (qsizetype i = 0; i < count; ++i) {
                const QString name = QStringLiteral("I%1").arg(i + 1);
                names << QLatin1Char(':') + name;
                params.addNormal(name, only.at(first + i));
            }
            params.addNormal(QStringLiteral("PENDENTE"), Outbox::kPending);
            const RowSet rows = data.select(columns + QStringLiteral("WHERE IDENTIFICADOR IN (") +
                                                names.join(QStringLiteral(", ")) +
                                                QStringLiteral(") AND SITUACAO = :PENDENTE"),
                                            params);
            for (qsizetype i = 0; i < rows.rowCount(); ++i) {
                OutboxRow row = rowOf(rows, i);
                found.insert(row.identifier, std::move(row));
            }
        }
        for (const QString &identifier : only) {
            if (const auto it = found.constFind(identifier); it != found.constEnd())
                due << *it;
        }
    }
    if (!only.isEmpty())
        due = withOlderInOrder(data, due);
    // Rows of an ordered destination claimed with an earlier row of theirs,
    // and when: each is sent in its turn, or given back.
    QHash<qint64, std::chrono::steady_clock::time_point> ahead;
    QList<qint64> sentLater;
    for (qsizetype i = 0; i < due.size(); ++i) {
        const OutboxRow &row = due.at(i);
        if (stopping && stopping())
            break;
        const auto sender = mSenders.value(row.kind);
        if (!sender)
            continue;
        bool claimed = false;
        if (const auto held = ahead.constFind(row.id); held != ahead.constEnd()) {
            // Long held while those before it were sent: its claim is taken
            // again, so that it never lapses while the row is out.
            claimed = std::chrono::steady_clock::now() - *held < std::chrono::seconds(mLeaseSeconds / 3);
            ahead.erase(held);
            if (!claimed)
                giveBack(data, row);
        }
        if (!claimed)
            claimed = sender->newestOnly() ? claim(data, row, *sender, now) : claimTogether(data, due, i, *sender, now, &ahead);
        if (!claimed) {
            if (sender->newestOnly() && supersede(data, row, now))
                attempts << Attempt{row.identifier, row.kind, row.destination,
                                    OutboxResult::closed(QStringLiteral("Substituído por um Envio Mais Novo")),
                                    row.attempts + 1};
            continue;
        }
        // Neither ordered nor replacing one another, a kind's rows take their
        // marks together at the end of the pass: the claim holds them till
        // then, and a mark lost with the program costs only a second send.
        const bool plain = !sender->inOrder() && !sender->newestOnly();
        attempts << attempt(data, row, *sender, now, plain ? &sentLater : nullptr);
        // A row that did not go holds back the rest of its ordered
        // destination.
        if (sender->inOrder() && attempts.back().result.outcome != OutboxResult::Outcome::Delivered && !ahead.isEmpty()) {
            for (qsizetype j = i + 1; j < due.size(); ++j) {
                const OutboxRow &later = due.at(j);
                if (later.kind == row.kind && later.destination == row.destination && ahead.remove(later.id))
                    giveBack(data, later);
            }
        }
    }
    // The pass stopped before them.
    for (const OutboxRow &row : std::as_const(due)) {
        if (ahead.remove(row.id))
            giveBack(data, row);
    }
    markSent(data, sentLater);
    return attempts;
}

void OutboxDelivery::markSent(Connection &data, const QList<qint64> &ids)
{
    for (qsizetype first = 0; first < ids.size(); first += kIdentifiersPerRead) {
        const qsizetype count = std::min<qsizetype>(kIdentifiersPerRead, ids.size() - first);
        SqlParams params;
        params.reserve(count + 2);
        params.addNormal(QStringLiteral("SITUACAO"), Outbox::kSent);
        params.addNormal(QStringLiteral("DONO"), mOwner);
        QStringList names;
        for (qsizetype i = 0; i < count; ++i) {
            const QString name = QStringLiteral("E%1").arg(i + 1);
            names << QLatin1Char(':') + name;
            params.addNormal(name, ids.at(first + i));
        }
        mark(data,
             QStringLiteral("UPDATE FILA_ENVIOS SET SITUACAO = :SITUACAO, RESERVADO_ATE = NULL WHERE RESERVADO_POR = :DONO "
                            "AND ENVIO IN (") +
                 names.join(QStringLiteral(", ")) + QStringLiteral(")"),
             params);
    }
}

bool OutboxDelivery::claimTogether(Connection &data, const QList<OutboxRow> &due, qsizetype from, OutboxSender &sender,
                                   const QDateTime &now, QHash<qint64, std::chrono::steady_clock::time_point> *ahead)
{
    // The next rows of the same kind in this pass (of the same destination,
    // for an ordered one) are claimed with this one: each row would
    // otherwise cost a claim of its own besides its send and its mark.
    const OutboxRow &row = due.at(from);
    QList<qint64> run{row.id};
    for (qsizetype j = from + 1; j < due.size() && run.size() < kRowsClaimedTogether; ++j) {
        const OutboxRow &later = due.at(j);
        if (later.kind == row.kind && (!sender.inOrder() || later.destination == row.destination)
            && !ahead->contains(later.id))
            run << later.id;
    }
    if (run.size() == 1)
        return claim(data, row, sender, now);
    SqlParams params;
    QStringList names;
    for (qsizetype i = 0; i < run.size(); ++i) {
        const QString name = QStringLiteral("E%1").arg(i + 1);
        names << QLatin1Char(':') + name;
        params.addNormal(name, run.at(i));
    }
    const QString list = names.join(QStringLiteral(", "));
    params.set(QStringLiteral("DONO"), mOwner);
    params.set(QStringLiteral("ATE"), now.addSecs(mLeaseSeconds));
    params.set(QStringLiteral("AGORA"), now);
    params.set(QStringLiteral("PENDENTE"), Outbox::kPending);
    if (sender.inOrder()) {
        params.set(QStringLiteral("TIPO"), row.kind);
        params.set(QStringLiteral("DESTINO"), row.destination);
        params.set(QStringLiteral("ULTIMO"), run.back());
    }
    // All of them or none: every row pending and free, and for an ordered
    // destination no other row of it pending before the last of them (one
    // held elsewhere, or one waiting out its pause, keeps its place).
    const QString inOrder =
        sender.inOrder()
            ? QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM FILA_ENVIOS O WHERE O.TIPO = :TIPO AND O.DESTINO = :DESTINO "
                             "AND O.SITUACAO = :PENDENTE AND O.ENVIO < :ULTIMO AND O.ENVIO NOT IN (") +
                  list + QStringLiteral("))")
            : QString();
    try {
        Transaction t(data);
        const qint64 changed = data.execute(
            QStringLiteral("UPDATE FILA_ENVIOS SET RESERVADO_POR = :DONO, RESERVADO_ATE = :ATE, TENTATIVAS = TENTATIVAS + 1 "
                           "WHERE ENVIO IN (") +
                list + QStringLiteral(") AND SITUACAO = :PENDENTE AND ") + kLeaseFree + inOrder,
            params);
        if (changed == run.size()) {
            t.commit();
            const auto at = std::chrono::steady_clock::now();
            for (qsizetype i = 1; i < run.size(); ++i)
                ahead->insert(run.at(i), at);
            return true;
        }
    } catch (const DatabaseError &e) {
        // Busy elsewhere: the rows wait for the next pass.
        if (e.kind() == DbErrorKind::Busy)
            return false;
        throw;
    }
    return claim(data, row, sender, now);
}

void OutboxDelivery::giveBack(Connection &data, const OutboxRow &row)
{
    // As it was before this pass claimed it: free, its attempts uncounted.
    SqlParams params = originParams(row);
    params.set(QStringLiteral("DONO"), mOwner);
    mark(data,
         QStringLiteral("UPDATE FILA_ENVIOS SET RESERVADO_ATE = NULL, TENTATIVAS = TENTATIVAS - 1 "
                        "WHERE ENVIO = :ENVIO AND RESERVADO_POR = :DONO AND SITUACAO = :PENDENTE"),
         params);
}

QList<OutboxRow> OutboxDelivery::withOlderInOrder(Connection &data, const QList<OutboxRow> &rows)
{
    // The rows a commit asks for go after the older pending rows of their
    // ordered destinations, which are tried first whatever their pause.
    // One read per destination, up to the newest row asked for there: a
    // save's commands usually share one robot, and each read is a round
    // trip.
    struct Older
    {
        qint64 newest = 0;
        QList<OutboxRow> rows;
        qsizetype next = 0;
    };
    QHash<QPair<QString, QString>, Older> olderOf;
    for (const OutboxRow &row : rows) {
        const auto sender = mSenders.value(row.kind);
        if (sender && sender->inOrder()) {
            Older &o = olderOf[qMakePair(row.kind, row.destination)];
            o.newest = std::max(o.newest, row.id);
        }
    }
    for (auto it = olderOf.begin(); it != olderOf.end(); ++it) {
        const RowSet older = data.select(
            QStringLiteral("SELECT ENVIO, TIPO, DESTINO, FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM, "
                           "IDENTIFICADOR, CONTEUDO, TENTATIVAS FROM FILA_ENVIOS WHERE TIPO = :TIPO AND "
                           "DESTINO = :DESTINO AND SITUACAO = :PENDENTE AND ENVIO < :ENVIO ORDER BY ENVIO"),
            {{QStringLiteral("TIPO"), it.key().first},
             {QStringLiteral("DESTINO"), it.key().second},
             {QStringLiteral("PENDENTE"), Outbox::kPending},
             {QStringLiteral("ENVIO"), it->newest}});
        for (qsizetype i = 0; i < older.rowCount(); ++i)
            it->rows << rowOf(older, i);
    }
    QList<OutboxRow> list;
    QSet<qint64> seen;
    for (const OutboxRow &row : rows) {
        if (const auto it = olderOf.find(qMakePair(row.kind, row.destination)); it != olderOf.end()) {
            // Those older than this row, in their order, as a read up to
            // this row alone would have given them.
            for (; it->next < it->rows.size() && it->rows.at(it->next).id < row.id; ++it->next) {
                const OutboxRow &o = it->rows.at(it->next);
                if (!seen.contains(o.id)) {
                    seen.insert(o.id);
                    list << o;
                }
            }
        }
        if (!seen.contains(row.id)) {
            seen.insert(row.id);
            list << row;
        }
    }
    return list;
}

bool OutboxDelivery::claim(Connection &data, const OutboxRow &row, OutboxSender &sender, const QDateTime &now)
{
    SqlParams params = originParams(row);
    params.set(QStringLiteral("DONO"), mOwner);
    params.set(QStringLiteral("ATE"), now.addSecs(mLeaseSeconds));
    params.set(QStringLiteral("AGORA"), now);
    // A newer set is not sent while an older one of the same place is out:
    // the older would land after it. An older set is not taken once a newer
    // one exists (it is superseded instead): checked in the claim itself, so
    // that no newer row can be sent between the check and the send.
    QString olderOut =
        sender.newestOnly()
            ? QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM FILA_ENVIOS O WHERE ") + kSamePlace +
                  QStringLiteral(" AND O.SITUACAO = :PENDENTE AND O.ENVIO < :ENVIO AND O.RESERVADO_ATE >= :AGORA) "
                                 "AND NOT ") +
                  kNewerExists
            : QString();
    // An ordered destination takes nothing past an older row still pending.
    if (sender.inOrder())
        olderOut += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM FILA_ENVIOS O WHERE O.TIPO = :TIPO AND "
                                   "O.DESTINO = :DESTINO AND O.SITUACAO = :PENDENTE AND O.ENVIO < :ENVIO)");
    qint64 changed = 0;
    try {
        changed = data.execute(QStringLiteral("UPDATE FILA_ENVIOS SET RESERVADO_POR = :DONO, RESERVADO_ATE = :ATE, "
                                              "TENTATIVAS = TENTATIVAS + 1 WHERE ENVIO = :ENVIO AND SITUACAO = :PENDENTE AND ") +
                                   kLeaseFree +
                                   olderOut,
                               params);
    } catch (const DatabaseError &e) {
        // Busy elsewhere: the row waits for the next pass.
        if (e.kind() == DbErrorKind::Busy)
            return false;
        throw;
    }
    return changed == 1;
}

bool OutboxDelivery::supersede(Connection &data, const OutboxRow &row, const QDateTime &now)
{
    SqlParams params = originParams(row);
    params.set(QStringLiteral("AGORA"), now);
    params.set(QStringLiteral("SITUACAO"), Outbox::kSuperseded);
    try {
        // Counted as the attempt that found it stale.
        return data.execute(QStringLiteral("UPDATE FILA_ENVIOS SET SITUACAO = :SITUACAO, TENTATIVAS = TENTATIVAS + 1 "
                                           "WHERE ENVIO = :ENVIO AND SITUACAO = :PENDENTE AND ") +
                                kLeaseFree + QStringLiteral(" AND ") + kNewerExists,
                            params) == 1;
    } catch (const DatabaseError &e) {
        // Busy elsewhere: the next pass closes it.
        if (e.kind() == DbErrorKind::Busy)
            return false;
        throw;
    }
}

void OutboxDelivery::mark(Connection &data, const QString &sql, const SqlParams &params)
{
    for (;;) {
        try {
            data.execute(sql, params);
            return;
        } catch (const DatabaseError &e) {
            if (e.kind() != DbErrorKind::Busy && e.kind() != DbErrorKind::ConnectionFailed)
                throw;
            // The claim lapses if the program goes meanwhile: the row is
            // then sent again, which changes nothing at its peer.
            if (stopping && stopping())
                return;
            QThread::msleep(200);
        }
    }
}

OutboxDelivery::Attempt OutboxDelivery::attempt(Connection &data, const OutboxRow &claimed, OutboxSender &sender,
                                                const QDateTime &now, QList<qint64> *sentLater)
{
    OutboxRow row = claimed;
    row.attempts += 1;
    Attempt result{row.identifier, row.kind, row.destination, {}, row.attempts};
    SqlParams params = originParams(row);
    params.set(QStringLiteral("DONO"), mOwner);

    try {
        result.result = sender.send(row, data);
    } catch (const UserError &e) {
        result.result = OutboxResult::retry(e.message());
    } catch (const std::exception &e) {
        result.result = OutboxResult::retry(QString::fromLocal8Bit(e.what()));
    }

    switch (result.result.outcome) {
    case OutboxResult::Outcome::Delivered:
        if (sentLater) {
            sentLater->append(row.id);
        } else {
            params.set(QStringLiteral("SITUACAO"), Outbox::kSent);
            mark(data,
                 QStringLiteral("UPDATE FILA_ENVIOS SET SITUACAO = :SITUACAO, RESERVADO_ATE = NULL "
                                "WHERE ENVIO = :ENVIO AND RESERVADO_POR = :DONO"),
                 params);
        }
        if (row.attempts > 1 && message)
            message(QStringLiteral("Envio %1 para %2 Efetuado na Tentativa %3").arg(row.kind, row.destination).arg(row.attempts));
        break;
    case OutboxResult::Outcome::Retry:
        params.set(QStringLiteral("ERRO"), result.result.reason);
        params.set(QStringLiteral("PROXIMA"), now.addSecs(retryPauseSeconds(row.attempts)));
        mark(data,
             QStringLiteral("UPDATE FILA_ENVIOS SET ULTIMO_ERRO = :ERRO, PROXIMA_TENTATIVA = :PROXIMA, "
                            "RESERVADO_ATE = NULL WHERE ENVIO = :ENVIO AND RESERVADO_POR = :DONO"),
             params);
        if (row.attempts == 1 && message)
            message(QStringLiteral("Envio %1 para %2 Não Efetuado, Será Repetido: %3")
                        .arg(row.kind, row.destination, result.result.reason));
        break;
    case OutboxResult::Outcome::Closed:
        params.set(QStringLiteral("ERRO"), result.result.reason);
        params.set(QStringLiteral("SITUACAO"), Outbox::kClosed);
        mark(data,
             QStringLiteral("UPDATE FILA_ENVIOS SET SITUACAO = :SITUACAO, ULTIMO_ERRO = :ERRO, RESERVADO_ATE = NULL "
                            "WHERE ENVIO = :ENVIO AND RESERVADO_POR = :DONO"),
             params);
        if (message)
            message(QStringLiteral("Envio %1 para %2 Encerrado sem Envio: %3")
                        .arg(row.kind, row.destination, result.result.reason));
        break;
    }
    return result;
}
