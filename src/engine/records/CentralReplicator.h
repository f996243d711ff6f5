// The copy of a saved record on the central server: the central rows of the
// record are deleted and written again from the local tables (the master
// with its own key, the details with keys the central server makes), the
// central procedure USP_KOLMARI_TABELA_EXEC_TRANSACOES processes it, and a
// receipt in REPLICACOES_RECEBIDAS says that this copy arrived.
//
// Promises:
// - The central commit follows the local commit. replicate() (the save's
//   central step) does the whole copy in a central transaction it leaves
//   open, and writes in the window's transaction an outbox row of kind
//   "SERVIDOR_CENTRAL" with the receipt's identifier, held by this session
//   for a few minutes. rolledBack() rolls the central transaction back (the
//   central server is unchanged); committed(), after the local commit,
//   commits it and closes the row. A central commit that fails, or whose
//   answer is lost, leaves the row to the drainer (CentralReplicationSender):
//   the receipt tells whether the copy arrived, and the copy is made again
//   from the committed local rows when it did not.
// - Details are read from the local tables by the column named like the
//   master key, the column the central delete uses; a detail without rows
//   leaves none on the central server. Columns the central table lacks are
//   not sent; central columns the local table lacks get no value.
// - Names come from the dictionary and pass SqlName; every value is bound.
//   The statements stay out of the SQL log.
// - Not two-phase commit: a prepared transaction would wait on a person.
#pragma once

#include "common/db/ServerClock.h"
#include "common/outbox/OutboxSender.h"

#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class RecordOperations;

// What is copied: the master row of `key` and the rows of each detail table
// whose column `keyField` holds it.
struct ReplicatedRecord
{
    QString masterTable;
    QString keyField;
    QString key;
    struct Detail
    {
        QString table;
        // The detail's own key, made anew on the central server.
        QString ownKey;
    };
    QList<Detail> details;

    QByteArray toJson() const;
    static ReplicatedRecord fromJson(const QByteArray &json);
};

class CentralReplicator
{
public:
    static const QString kReplicationKind;
    static const QString kConnecting;
    static const QString kUpdating;
    static const QString kBeginFailed;
    static const QString kNotConfirmed;
    static const QString kProcedure;

    explicit CentralReplicator(RecordOperations &operations);
    ~CentralReplicator();
    CentralReplicator(const CentralReplicator &) = delete;
    CentralReplicator &operator=(const CentralReplicator &) = delete;

    // The save's central step; throws with the central server unchanged.
    void replicate();
    // The attempt or the local commit failed. Never raises.
    void rolledBack();
    // After the local commit; throws kNotConfirmed when the central commit
    // did not answer (the record is saved; the copy follows later).
    void committed();
    // Called right before the central commit (tests end the central
    // session there).
    std::function<void()> beforeCentralCommit;

    // The whole replace inside `central`'s open transaction, from the rows
    // `local` sees; `dictionary` holds the procedure's stored text when the
    // central server has no such function. `progress` gets the wait texts.
    static void copy(Connection &local, Connection &central, Connection &dictionary, const ReplicatedRecord &record,
                     const QString &identifier, const std::function<void(const QString &)> &progress = {});
    // Whether the copy with this identifier was committed on `central`.
    static bool received(Connection &central, const QString &identifier);
    static void forgetReceipt(Connection &central, const QString &identifier);

private:
    ReplicatedRecord record() const;

    RecordOperations &mOps;
    Connection *mCentral = nullptr;
    QString mIdentifier;
    // The hold's time, on the local server's clock.
    ServerClock mClock;
};

// Finishes the central copies whose commit did not answer: on the drainer's
// thread, with central and dictionary connections of its own.
class CentralReplicationSender final : public OutboxSender
{
public:
    using Opener = std::function<std::unique_ptr<Connection>()>;
    CentralReplicationSender(Opener central, Opener dictionary)
        : mOpenCentral(std::move(central)), mOpenDictionary(std::move(dictionary))
    {
    }
    OutboxResult send(const OutboxRow &row, Connection &data) override;
    // A newer copy of a record replaces an older one still pending.
    bool newestOnly() const override { return true; }

private:
    Opener mOpenCentral;
    Opener mOpenDictionary;
    std::unique_ptr<Connection> mCentral;
    std::unique_ptr<Connection> mDictionary;
};
