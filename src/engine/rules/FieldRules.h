// FieldValidate: the one validation every field of a form window runs when
// a value is about to be stored in it (typed, copied by a rule, set by a
// script or an import), with the window's rule lists.
//
// Promises:
// - The rules run in a fixed order: the workflow lock of a lookup key, the
//   product search, the federal tax id, the read-data copies, the
//   validations, the calculations, the routines, the bank-slip line and the
//   EAN. A rule that refuses throws; the dataset then puts the old value
//   back, so a refused value is never kept.
// - Nothing runs while the window's RulesActive is off.
// - Calculations chain (a calculated field runs its own rules), but one
//   change of the user's assigns each field at most once: a field whose
//   calculations were applied in the chain is never assigned by a
//   calculation again until the outermost validation returns. X -> Y -> X
//   changes Y once and stops. Chains deeper than kMaxDepth stop quietly.
//   A result equal to the field's value to two decimals is not assigned
//   (but 0 is, to a NULL field). Calculations never report errors.
// - A rule that copies into the field being validated does not run that
//   field's rules again from inside themselves.
// - Every value reaches SQL bound; names joined into the statements (lookup
//   tables and keys) come from the form's checked definition.
// - A routine that opens a form ("EXEC_FORM") does so only when the user may
//   insert in that form (USUARIOS_FORMULARIOS.INCLUSAO = 'S').
// - A rule marked for the central server whose user gives up retrying has
//   the host cancel the master's pending change; a validation then refuses
//   with DictionarySql::kTryLater, a routine has the window closed.
#pragma once

#include "engine/form/DictionarySql.h"
#include "engine/rules/FieldRuleHost.h"

#include <QDate>
#include <QList>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class Connection;
class Dataset;
class Field;
class FieldRuleHost;
class FormModel;
struct RuleSwitches;

class FieldRules
{
public:
    static constexpr int kMaxDepth = 32;

    static const QString kAwaitingApproval;
    static const QString kRejected;
    static const QString kRoutineFailed; // + the field's name
    static const QString kSlipNotFound;
    static const QString kInvalidTaxId;
    static const QString kTaxIdRefused;
    static const QString kAccessDenied;

    struct Options
    {
        // The session's data connection, where the grants live.
        Connection *grants = nullptr;
        qint64 userId = 0;
        qint64 crmAction = 0;
        qint64 crmEntity = 0;
        // The window's switches; null: always on.
        std::shared_ptr<const RuleSwitches> switches;
        // Today for the bank-slip line; the machine's date when empty.
        std::function<QDate()> today;
    };

    // `host` may be null: questions are then answered No, messages are
    // dropped and no window opens.
    FieldRules(FormModel &model, DictionarySql::Context sql, Options options, FieldRuleHost *host = nullptr);
    ~FieldRules();
    FieldRules(const FieldRules &) = delete;
    FieldRules &operator=(const FieldRules &) = delete;

    void setHost(FieldRuleHost *host) { mHost = host; }
    DictionarySql &sql() { return mSql; }

    // FieldValidate.
    void validate(Field &field);

    // ValidateFederalTaxId: an invalid number is kept only when the user
    // answers Yes to kInvalidTaxId; otherwise kTaxIdRefused is raised.
    static void validateFederalTaxId(const QString &text, FieldRuleHost *host);

private:
    static DictionarySql::Context withRetryQuestion(DictionarySql::Context sql, FieldRules *rules);
    void workflowLock(Field &field);
    void productSearch(Field &field);
    void readData(Field &field);
    void validations(Field &field);
    void calculations(Field &field);
    void routines(Field &field);
    void bankSlip(Field &field);
    void ean(Field &field);
    // The package the user chose for `barcode` when it is sold in two or
    // more; nothing otherwise.
    std::optional<PackagingChoice> packagingChoice(const QVariant &barcode);
    static void copyPackaging(Dataset &ds, const PackagingChoice &package);
    void openForm(const QString &formCode);
    bool workflowTableExists();
    DictionarySql::Result run(const DictionarySql::Request &request);
    void inform(const QString &text);
    void giveUpOnCentralServer(bool closeWindow);

    FormModel &mModel;
    DictionarySql mSql;
    Options mOptions;
    FieldRuleHost *mHost;
    // The fields being validated, outermost first.
    QList<const Field *> mStack;
    // Fields whose calculations were applied since the outermost validation began.
    QSet<const Field *> mCalculated;
    std::optional<bool> mHasWorkflow;
};
