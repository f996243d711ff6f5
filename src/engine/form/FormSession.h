// The life of one form window without its widgets: the connection it works
// on, its execution row, its definition and records, the functions and
// auxiliary queries it offers, the mode it opens in and how it closes.
//
// Promises:
// - open() either returns a complete session or throws, and a failure at any
//   step leaves nothing behind: the execution row it opened is stamped with
//   its end, the transaction it began is rolled back and the connection it
//   cloned is closed.
// - A window opened on its parent's connection (cloneConnection false)
//   writes no execution row and never begins, commits or rolls back a
//   transaction: the parent owns them.
// - The three end modes: a record to open (recordKeyToOpen > 0) shows that
//   record read-only with no functions; a link value (linkFieldValue > 0)
//   starts an operation on the caller's key (insert when no row has it,
//   else edit, Mode 'I' either way) inside its own transaction unless the
//   user's auto-commit is on; otherwise the window browses, positioned on
//   the master's last record without reading the whole table.
// - close() refuses while an operation is pending; otherwise it rolls back
//   what the window left open and stamps its execution row's end, and a
//   failure there is logged, never raised at a window that is going away.
// - The central server is reached through a session of the window's own,
//   cloned from the session's on first use; one dropped after a failure is
//   opened anew at the next use, never tried again as it was.
// - FORM_SPLITTER is written back only when the window has a splitter, the
//   user's automatic layout is off and the height changed.
#pragma once

#include "common/db/Cursor.h"
#include "common/session/OpenRequest.h"
#include "common/dictionary/FormDef.h"
#include "engine/form/FormModel.h"

#include <QKeyCombination>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

class Connection;
class DictionarySql;
class DictionarySqlLog;
class FormEvents;
class FieldRuleHost;
class FieldRules;
class SessionState;
class UserPrompts;

enum class FormEndMode { View, Browse, Link };

// A function or an auxiliary query as the window offers it.
struct FormCommand
{
    enum class Kind { Function, Auxiliary };
    Kind kind = Kind::Function;
    // 1-based, as the hint shows it.
    int number = 0;
    QString caption;
    // Ctrl+F<n> for functions, Shift+F<n> for auxiliary queries; beyond 12
    // the keys F13..F20, which exist on few keyboards.
    QKeyCombination shortcut;
    // The code the old shortcut tables stored (Ctrl+F1 = 16496, Shift+F1 =
    // 8304), kept for stored properties and scripts that compare it.
    int shortcutCode = 0;
};

class FormSession
{
public:
    static constexpr int kMaxCommands = 20;
    static const QString &pendingMessage();

    static FormEndMode endModeFor(qint64 recordKeyToOpen, qint64 linkFieldValue);
    // "KEY = 123": how the window writes a key filter.
    static QString keyFilterText(const QString &keyField, qint64 key);
    // The bar of function and auxiliary buttons: left 2, top 2, height 20,
    // each button its caption's width + 25 wide, the next one 26 pixels
    // beyond the previous caption.
    static QList<QRect> commandButtons(const QList<int> &captionWidths);

    // Builds the session of the form `request.currentObjectCode`, with the
    // request's record, link, CRM and connection members. Throws UserError
    // (or DatabaseError) and leaves nothing behind when the form cannot be
    // opened.
    // `prompts` (not owned, may be set later with setPrompts) answers the
    // questions of the dataset events; without one every question is
    // answered No and no authorization is given.
    static std::unique_ptr<FormSession> open(SessionState &session, const OpenRequest &opening,
                                             UserPrompts *prompts = nullptr);
    ~FormSession();
    FormSession(const FormSession &) = delete;
    FormSession &operator=(const FormSession &) = delete;

    // --- what construction sets (the window's members of these names) ---
    const QString &formCode() const { return mFormCode; }
    const QString &windowTitle() const { return mWindowTitle; }
    // "FORM_" + the form's code, upper-cased as the registry compares.
    QString windowName() const { return QStringLiteral("FORM_") + mFormCode.toUpper(); }
    qint64 formNumId() const { return mFormNumId; }
    // Empty on a parent's connection.
    const QString &executionKey() const { return mExecutionKey; }
    QChar mode() const { return mMode; }
    bool operationPending() const { return mOperationPending; }
    bool closeAfterOperation() const { return mCloseAfterOperation; }
    bool masterIsGrid() const { return mModel->masterIsGrid(); }
    RuleSwitches &switches() { return *mSwitches; }
    bool detailRightsActive = true;
    // The statement trace (DebugActive): every dictionary runner of the
    // window reads it at each statement.
    bool debugActive = false;
    QString calledExternally = QStringLiteral("N");
    qint64 formCrmAction() const { return mCrmAction; }
    qint64 formCrmEntity() const { return mCrmEntity; }
    const QStringList &printForms() const { return mPrintForms; }
    const QStringList &printTitles() const { return mPrintTitles; }
    QChar printOnSave() const { return mPrintOnSave; }
    const QString &directPrintSql() const { return mDef.impressaoDireta; }
    const QString &printerName() const { return mDef.impressora; }
    const QString &ediOptions() const { return mDef.opcoesEdi; }
    // By item number, 1 to 20.
    QString functionSql(int n) const;
    QString auxQuery(int n) const;
    QString auxParams(int n) const;
    QString auxType(int n) const;
    const QStringList &lookupNames() const { return mModel->lookupNames(); }

    FormEndMode endMode() const { return mEndMode; }
    const QString &linkFieldName() const { return mLinkFieldName; }
    qint64 linkFieldValue() const { return mOpening.linkFieldValue; }
    // The record the window was asked to position on (RecordKeyToEdit); 0: none.
    qint64 recordKeyToEdit() const { return mOpening.recordKeyToEdit; }
    qint64 serverProcessId() const { return mSpid; }
    // The form script (FORMULARIOS.PASCAL).
    const QString &script() const { return mDef.pascal; }
    // The help page's header lines; the layout adds the fields' lines.
    const QStringList &helpHeader() const { return mHelpHeader; }
    // The user's grant row for this form (USUARIOS_FORMULARIOS); empty when
    // there is none.
    const RowSet &userGrants() const { return mUserGrants; }
    // The user's grant `column` of this form is 'S'.
    bool hasFormRight(const QString &column) const;

    const FormDef &definition() const { return mDef; }
    FormModel &model() { return *mModel; }
    const FormModel &model() const { return *mModel; }
    Connection &connection() const { return *mConnection; }
    bool ownsConnection() const { return mOwnedConnection != nullptr; }
    // The window's own session with the central server (its Dados_Remoto),
    // opened from the session's on first use; nullptr when no central
    // server is configured or it cannot be reached now.
    Connection *centralConnection();
    // Lets go of that session (one that failed may be dead): the next
    // centralConnection() opens a new one.
    void dropCentralConnection() { mCentralConnection.reset(); }
    const QList<FormCommand> &functions() const { return mFunctions; }
    const QList<FormCommand> &auxiliaries() const { return mAuxiliaries; }
    // The request the window was opened with (its CRM hand-over values).
    const OpenRequest &opening() const { return mOpening; }
    // The window's dictionary SQL, on its connection, logging into the
    // session's statement log under the window's execution key.
    DictionarySql &sql() { return *mSql; }
    // The events of every dataset of the model: hooks, stamps, totals and
    // the change log, which the save writes inside its transaction.
    FormEvents &events() { return *mEvents; }
    UserPrompts *prompts() const { return mPrompts; }
    void setPrompts(UserPrompts *prompts) { mPrompts = prompts; }
    // FieldValidate of every field of the window; asks its user through
    // the host the window sets (none: questions are answered No).
    FieldRules &fieldRules() { return *mFieldRules; }
    void setFieldRuleHost(FieldRuleHost *host);

    // --- operations ---
    void setOperation(QChar mode, bool pending)
    {
        mMode = mode;
        mOperationPending = pending;
    }
    // Shows the master record `key` alone, the details filtered with it (a
    // query's drill-down into a window already open).
    void filterToRecord(qint64 key) { filterOnKey(key); }
    // The window was activated: descriptions are read again and browsing
    // details refreshed.
    void activate();
    // Refuses with pendingMessage() while an operation is pending.
    void checkCanClose() const;
    // Ends the session: `splitterHeight` is the master area's height when the
    // window has a splitter, else a negative number. Call once.
    void close(int splitterHeight);

private:
    FormSession(SessionState &session, const OpenRequest &opening);
    void build();
    void connect();
    void readDefinition();
    void buildCommands();
    void buildFieldRules();
    void applyEndMode();
    void filterOnKey(qint64 key);
    void release() noexcept;

    SessionState &mSession;
    OpenRequest mOpening;
    std::unique_ptr<Connection> mOwnedConnection;
    Connection *mConnection = nullptr;
    std::unique_ptr<Connection> mCentralConnection;
    qint64 mSpid = 0;
    QString mFormCode;
    QString mWindowTitle;
    qint64 mFormNumId = 0;
    QString mExecutionKey;
    QChar mMode = QLatin1Char('N');
    bool mOperationPending = false;
    bool mCloseAfterOperation = false;
    std::shared_ptr<RuleSwitches> mSwitches;
    qint64 mCrmAction = 0;
    qint64 mCrmEntity = 0;
    QStringList mPrintForms;
    QStringList mPrintTitles;
    QChar mPrintOnSave = QLatin1Char('N');
    QList<FormCommand> mFunctions;
    QList<FormCommand> mAuxiliaries;
    QStringList mHelpHeader;
    RowSet mUserGrants;
    FormDef mDef;
    std::unique_ptr<FormModel> mModel;
    std::unique_ptr<DictionarySqlLog> mSqlLog;
    std::unique_ptr<DictionarySql> mSql;
    std::unique_ptr<FormEvents> mEvents;
    UserPrompts *mPrompts = nullptr;
    std::unique_ptr<FieldRules> mFieldRules;
    FormEndMode mEndMode = FormEndMode::Browse;
    QString mLinkFieldName;
    bool mClosed = false;
};
