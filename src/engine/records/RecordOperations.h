// The record operations of a form window on its master record: insert,
// edit, delete, cancel and the four navigation moves, with the guard of
// dependent tables, the commit of a new header before its details and the
// master's before-post rule. Other modules press these in code, so they are
// plain methods; the window's toolbar calls the same ones.
//
// Promises:
// - Every operation makes its checks in a fixed order and refuses, with the
//   system's message, before it changes the window's state (an edit whose
//   checks fail after it set Mode 'A' leaves "edit refused": not pending,
//   Mode 'A'). A silent stop (authorization declined, restriction question
//   not answered Yes) throws SilentAbort.
// - An insert or edit on a window with its own connection, auto-commit off,
//   runs inside the window's transaction until save, cancel or close; that
//   transaction begins at the operation's first write (Connection::
//   beginAtFirstWrite), so on SQLite a window whose user is still typing
//   keeps no other window from saving. There the window's posts before the
//   save (a header posted for its first item, detail rows posted as the
//   user moves, their deletes) are gathered by its datasets, identity
//   numbers reserved from the table at once, and the save makes them in
//   order inside its one short write transaction; a failed save undoes
//   them all and keeps them gathered for the next, a cancel drops them.
//   The totals and every rule read them in a short transaction undone at
//   once (DictionarySql::Context::ownRowsWaiting); a table
//   hook, or any other write, first makes them and the window then holds
//   the lock to its end. On PostgreSQL, where a transaction locks only
//   the rows it writes, posts are written as they come. Two windows never
//   overwrite each other's change: the save refuses a row someone changed
//   since it was read (DatasetWriter). On a
//   window sharing its parent's connection inside the parent's transaction
//   it runs inside a savepoint of its own, so cancel undoes exactly it.
//   With auto-commit on there is no operation transaction: what the window
//   posts before the save stays, as the user chose.
// - Delete asks first and only then removes the record's integrations and
//   the record, in one transaction (or savepoint) of its own that is
//   committed before it returns; a failure anywhere rolls all of it back,
//   leaves no operation pending and is raised, the commit's included.
// - Cancel rolls back what the operation wrote and raises when the rollback
//   fails: a cancel that did not cancel is never shown as done.
// - Every value enters SQL bound; only dictionary names that pass SqlName
//   are joined into a statement. Filters are built with bound values.
#pragma once

#include "common/dataset/Filter.h"
#include "engine/form/DictionarySql.h"
#include "engine/form/UserPrompts.h"

#include <functional>
#include <memory>
#include <optional>

class Connection;
class Dataset;
class IntegrationDebugPresenter;
class IntegrationWaitPresenter;
class DictionarySqlLog;
class FormSession;
class SessionState;

enum class NavigationDirection { First, Prior, Next, Last };

// What the window does for the operations; any may be left empty.
struct RecordWindowActions
{
    // Empties the typed-text buffer of the grid key handler.
    std::function<void()> clearTypedText;
    std::function<void()> focusFirstEditable;
    // Focuses the editor of the master's field `name`.
    std::function<void(const QString &name)> focusField;
    // Closes the window (after a cancel of a single-operation window).
    std::function<void()> closeWindow;
    // True while a dialog shows: the run-time control designer is held.
    std::function<void(bool held)> holdDesigner;
};

// The rows navigation keeps to; an invalid value adds no restriction.
struct NavigationRestrictions
{
    QVariant user;
    QVariant company;
    QVariant action;
};

class RecordOperations
{
public:
    static const QString kAccessDenied;
    static const QString kOperationPending;
    static const QString kNavigationPending;
    static const QString kInvalidOperation;
    static const QString kAuthorizerRestricted;
    static const QString kUsedByAnotherStep;
    static const QString kAuthorizationQuestion;
    static const QString kDeleteQuestion;
    static const QString kCancelQuestion;
    static const QString kCentralRetryQuestion;
    static const QString kCentralTryLater;
    static constexpr int kIntegrationPositions = 61;

    RecordOperations(SessionState &session, FormSession &form, UserPrompts &prompts);
    ~RecordOperations();
    RecordOperations(const RecordOperations &) = delete;
    RecordOperations &operator=(const RecordOperations &) = delete;

    RecordWindowActions &window() { return mWindow; }
    FormSession &form() const { return mForm; }
    SessionState &session() const { return mSession; }
    UserPrompts &prompts() const { return mPrompts; }
    // The dictionary SQL of this window, logged under its execution row.
    DictionarySql &sql() { return *mSql; }

    // The field audit of the master, called last by the master's before-post
    // rule: by default the window's change log (LogFieldChanges).
    std::function<void(Dataset &master)> logFieldChanges;
    // The central server's data connection, connected on demand; nullptr
    // when it cannot be reached. By default the window's own Dados_Remoto.
    std::function<Connection *()> centralConnection;

    // --- window state ---
    bool headerCommitted() const { return mHeaderCommitted; }
    const QString &savedKey() const { return mSavedKey; }
    void setSavedKey(const QString &key) { mSavedKey = key; }

    // --- the toolbar's operations ---
    void insert();
    void edit();
    void remove();
    void cancel();
    // The cancel of a window whose user already agreed to lose the
    // operation (its close asked): no question of its own.
    void cancelConfirmed();
    void navigate(NavigationDirection direction);
    // The user gave up on the central server in a field rule: the master's
    // pending change is cancelled; with `closeWindow` the open operation is
    // discarded too, without a question, and the window closes.
    void giveUpOnCentralServer(bool closeWindow);
    // Called when an operation failed for want of the server: when the
    // window's connection confirms its transaction went with the server, the
    // operation ends here too (nothing of it is left to save or cancel) and
    // true is returned. The master keeps what was typed in it unless that
    // stood on a header the lost transaction had posted; the next insert
    // goes on with a record so kept, and the next insert or edit first
    // makes sure the server answers again, on the window's connection and
    // the session's data and dictionary connections.
    bool resetLostOperation();
    void first() { navigate(NavigationDirection::First); }
    void prior() { navigate(NavigationDirection::Prior); }
    void next() { navigate(NavigationDirection::Next); }
    void last() { navigate(NavigationDirection::Last); }

    // Raises kUsedByAnotherStep when a dependent table uses the master key.
    void checkDependents();
    // Posts a pending header (the master of a record view, or nullptr when
    // the container holds none) before its details; see the class head.
    void commitMasterHeader(Dataset *header);
    // The master's before-post rule. installMasterRules() makes it the
    // master's beforePost, ahead of any hook already there, and has the
    // first detail row added to a new header post the header first.
    void masterBeforePost(Dataset &master);
    void installMasterRules();
    // Deletes the current row of a detail (a grid's CTRL-DELETE, its
    // navigator's delete): nothing on a detail without rows; a row being
    // inserted is only dropped, since nothing of it is stored; a stored row
    // goes through the detail's delete events (refused silently outside an
    // operation, the question, the detail rights, the table's hook, the
    // change log, the totals).
    void removeDetailRow(Dataset &detail);

    // --- the operation's transaction, for the save ---
    // Commits the operation's transaction (or releases its savepoint);
    // raises when the commit fails.
    void commitOperation();
    // Whether the operation has a transaction or savepoint of its own.
    bool hasOperationScope() const;
    // The datasets that write, in the order their writes depend on each
    // other: the guide, the master, its details.
    QList<Dataset *> writers() const;
    // The master table's integration rows (ORDEM, ORIGEM, INTEGRACAO, SQL,
    // SQL_INTEGRIDADE), read from the dictionary once per window.
    RowSet integrations() const;
    // The same rows read afresh for `table` (the integration engine's own
    // reading).
    static RowSet readIntegrations(Connection &dictionary, const QString &table);
    // Posts the master record's integrations on the window's connection
    // (the save's integrations step); the presenters may be null.
    void runIntegrations(IntegrationDebugPresenter *debug, IntegrationWaitPresenter *wait);
    // The outbox rows the operation wrote: kept until its commit, then
    // handed on (the save's committed service, or outboxCommitted after a
    // delete). A rolled-back attempt's rows are gone with it.
    QStringList &outboxRows() { return mOutboxRows; }
    std::function<void(const QStringList &rows)> outboxCommitted;

    // --- pure pieces ---
    // 61 'N', 'S' at every integration type; a type outside 1..61 refuses.
    static QString integrationFlags(const QList<int> &types);
    struct NavigationQuery
    {
        QString sql;
        SqlParams params;
    };
    // The key query of a move; an empty current key counts as "0". The
    // names must already be plain identifiers.
    static NavigationQuery navigationQuery(NavigationDirection direction, const QString &table,
                                           const QString &keyField, bool textKey, const QVariant &currentKey,
                                           const NavigationRestrictions &restrictions);
    // The master filter a found key (CHAVE) gives; `current` is kept when
    // the move leaves it unchanged (last on a number key that found none).
    static Filter navigationFilter(NavigationDirection direction, const QString &keyField, bool textKey,
                                   const QVariant &chave, const Filter &current);

private:
    void requireRight(const QString &column) const;
    void requireNoPending() const;
    void clearTypedText();
    Dataset &master() const;
    QString masterTable() const;
    bool masterHasRecord() const;
    qint64 restrictionCount(const QVariant &user) const;
    // Form A or B; throws SilentAbort for a silent stop.
    void authorize(bool formA);
    AuthorizationResult askAuthorization();
    void integrityCheck(const QString &step);
    // Returns false when the user gave up on the central server.
    bool restrictiveSql(const QString &step, bool allowCentral);
    // A statement answered on `connection`; one that finds its session gone
    // is tried once more on the new one.
    static void requireAnswer(Connection &connection);
    void beginOperationScope();
    void gatherWrites(bool on);
    void rollbackOperationScope();
    // Cancel's work once it is asked and allowed: every dataset cancels, the
    // operation's transaction is rolled back, the datasets read again.
    void discardOperation();
    NavigationRestrictions restrictionsFor(const Dataset &master) const;
    void reserveCentralKey(Dataset &header);
    void filterMasterOnSavedKey(Dataset &header);
    void upsertGuide(Dataset &master);
    void forgetUndoneWrites();

    SessionState &mSession;
    FormSession &mForm;
    UserPrompts &mPrompts;
    RecordWindowActions mWindow;
    std::unique_ptr<DictionarySqlLog> mLog;
    std::unique_ptr<DictionarySql> mSql;
    bool mHeaderCommitted = false;
    QString mSavedKey;
    // The savepoint of an operation on a parent's connection; empty: none.
    QString mOperationSavepoint;
    // An operation was lost with the server, which has not answered since.
    bool mServerLost = false;
    mutable std::optional<RowSet> mIntegrations;
    QStringList mOutboxRows;
};
