// Work for outside peers (store stock, the central copy, robot commands,
// fiscal files) that must happen exactly when the work that produced it
// commits: written as a row of FILA_ENVIOS inside the caller's transaction,
// sent after the commit by the OutboxDrainer.
//
// Promises:
// - write() refuses outside an open transaction, so a row exists exactly
//   when the work that produced it committed; a rolled-back save leaves no
//   row and sends nothing.
// - Each row gets a unique IDENTIFICADOR made here; the caller keeps it to
//   ask the drainer for that row's first attempt after its commit.
// - Rows are never dropped: a row ends sent, superseded (a newer row of the
//   same kind, destination and origin replaced it) or closed with a reason.
#pragma once

#include "common/db/Connection.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The record a row comes from: form NUMID, master table NUMID, master key.
struct OutboxOrigin
{
    qint64 form = 0;
    qint64 table = 0;
    QString key;

    bool operator==(const OutboxOrigin &other) const
    {
        return form == other.form && table == other.table && key == other.key;
    }
};

struct OutboxEntry
{
    // The kind, which names the sender: "ESTOQUE_LOJA", ...
    QString kind;
    QString destination;
    OutboxOrigin origin;
    // JSON text the kind's sender reads.
    QByteArray content;
    // A row written already claimed (RESERVADO_POR, RESERVADO_ATE): the
    // writer finishes it itself unless the hold lapses first.
    QString heldBy = {};
    QDateTime heldUntil = {};
};

// One row as the drainer hands it to a sender.
struct OutboxRow
{
    qint64 id = 0;
    QString kind;
    QString destination;
    OutboxOrigin origin;
    QString identifier;
    QByteArray content;
    int attempts = 0;
};

class Outbox
{
public:
    // SITUACAO of a row.
    static const QString kPending;
    static const QString kSent;
    static const QString kSuperseded;
    static const QString kClosed;

    // Writes `entry` through `connection` inside its open transaction and
    // returns the row's IDENTIFICADOR. Throws UserError outside one.
    static QString write(Connection &connection, const OutboxEntry &entry);

    // The destinations that hold, or are due, rows of `kind` for `origin`
    // (sent or pending rows): for kinds whose rows replace what the
    // destination holds of the origin, which must empty those that the
    // origin no longer goes to.
    static QStringList sentDestinations(Connection &connection, const QString &kind, const OutboxOrigin &origin);

    // The row with IDENTIFICADOR `identifier` (tests and the window that
    // reports a row's state); an empty map when there is none.
    static RowSet rowByIdentifier(Connection &connection, const QString &identifier);

    // Every row of `origin`, all columns, in the order written.
    static RowSet rowsOf(Connection &connection, const OutboxOrigin &origin);
};
