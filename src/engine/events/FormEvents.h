// The events every dataset of a form window runs: rows change only inside
// an open operation, deletions are confirmed, restricted users need a
// second user's authorization on details, new and edited rows are stamped
// with their context, the table's hooks run, totals follow their detail
// rows and every change is logged field by field.
//
// Promises:
// - Inserting, editing or deleting while no operation is pending does
//   nothing and says nothing (SilentAbort); so do a "No" to a question and
//   a cancelled authorization.
// - A table's hook runs once per event, bound on the dataset that raised
//   it (master fields first), however many views of the window show that
//   table. The insert hook runs when the new row holds only its defaults,
//   stamps and link, before it is in the database.
// - A detail post refuses a required field left empty before anything is
//   written, naming the field and asking the window to select its column.
// - Totals are recomputed from the rows the database holds after every
//   detail post and delete, in exact decimals.
// - Change-log rows wait in the window's ChangeLog until the window writes
//   them inside its transaction (see ChangeLog.h).
// - The master's before-post handler is not set here: the record
//   operations own it, and call LogFieldChanges from it.
// - A hook that the server refuses throws its error; the dataset operation
//   that raised the event unwinds as Dataset promises.
#pragma once

#include "common/db/ServerClock.h"
#include "engine/events/ChangeLog.h"
#include "engine/events/FormTotals.h"

#include <QHash>
#include <QVariantList>

#include <array>
#include <functional>

class Dataset;
class DictionarySql;
class Field;
class FormModel;
class FormSession;
class SessionState;
class UserPrompts;
struct FormView;

class FormEvents
{
public:
    // The window's posts are gathered for its save, not in the table yet
    // (see RecordOperations).
    bool holdsGatheredPosts() const;
    static const QString kConfirmDelete;
    static const QString kAskAuthorization;
    static const QString kNotPermitted;
    static const QString kRefreshMarker;
    static const QString kMessageMarker;
    static const QString kIntegrityStep;
    // The field is one the events stamp (the CRM hand-over, the time and
    // user, the company, the record's origin): a copy of a record leaves it
    // to them.
    static bool isStampField(const QString &name);

    // Reads the window's totals and integration checks from the dictionary.
    FormEvents(FormSession &form, SessionState &session);
    FormEvents(const FormEvents &) = delete;
    FormEvents &operator=(const FormEvents &) = delete;

    // Sets the handlers on every dataset of the form's model.
    void attach();

    // Called with a detail dataset and its first required field left empty:
    // the window selects that field's column in every grid on the dataset.
    void setColumnSelector(std::function<void(Dataset &, const Field &)> selector)
    {
        mSelectColumn = std::move(selector);
    }

    // --- the handlers ---
    void DataSetBeforeInsert(Dataset &dataset);
    void DataSetAfterInsert(Dataset &dataset);
    void DataSetBeforeEdit(Dataset &dataset);
    void DataSetAfterEdit(Dataset &dataset);
    void DataSetBeforePost(Dataset &dataset);
    void DataSetAfterPost(Dataset &dataset);
    void DataSetBeforeDelete(Dataset &dataset);
    void DataSetAfterDelete(Dataset &dataset);

    // Recomputes the totals fed by the dataset's table.
    void RecalcTotals(Dataset &dataset);
    // Stages the change-log rows of the dataset's current record: a post
    // (operation empty) or a delete ("D"). They become pending when the
    // dataset's write succeeds.
    void LogFieldChanges(Dataset &dataset, const QString &operation, const QString &formCode, const QString &table);
    ChangeLog &changeLog() { return mChangeLog; }

    // A detail row appended and not touched since (only defaults, the
    // master link and the stamps): the save drops it instead of posting it.
    bool isUntouchedAppend(const Dataset &dataset) const;
    // Cancels every detail's untouched appended row; returns how many.
    int dropUntouchedAppends();

    const QList<TotalsEntry> &totals() const { return mTotals; }
    // The user the last authorization named; 0 before any.
    qint64 authUser() const { return mAuthUser; }

private:
    FormModel &model() const;
    UserPrompts &prompts() const;
    bool isMaster(const Dataset &dataset) const;
    const FormView *viewOf(const Dataset &dataset) const;
    void runTableHook(Dataset &dataset, const QString &text, bool opensResult);
    void checkDetailRights(Dataset &dataset);
    bool isRestricted(qint64 user, const QString &table) const;
    void checkIntegrity();
    void stamp(Dataset &dataset, bool inserting);
    static constexpr std::size_t kStampFieldCount = 15;
    struct StampFields
    {
        std::size_t fieldCount = 0;
        std::array<Field *, kStampFieldCount> fields{};
    };
    const StampFields &stampFields(const Dataset &dataset);
    QVariant loggedUser(Dataset &dataset);
    QVariant serverTime();
    QVariantList snapshot(const Dataset &dataset) const;

    FormSession &mForm;
    SessionState &mSession;
    QList<TotalsEntry> mTotals;
    // SQL_INTEGRIDADE of the integrations of the master's table, in order.
    QStringList mIntegritySql;
    ChangeLog mChangeLog;
    ServerClock mServerClock;
    qint64 mAuthUser = 0;
    // What each dataset's appended row held when its insert ended.
    QHash<const Dataset *, QVariantList> mFreshRows;
    // Each dataset's stamp fields, found once (a row is stamped at every
    // insert, edit and post).
    QHash<const Dataset *, StampFields> mStampFields;
    // The CRM values handed over by the opener that the first row having
    // the field takes.
    qint64 mCrmLead = 0;
    qint64 mCrmOpportunity = 0;
    QString mCrmGreeting;
    QString mCrmPhone;
    std::function<void(Dataset &, const Field &)> mSelectColumn;
};
