// The records of one form window, built from its dictionary definition:
// per view a dataset "TB" + table with its fields, data source, lookups and
// rule lists, the master/detail links between them and the window-wide
// registries the other steps of the window read. No widgets.
//
// Promises:
// - The master is the first view. Its key is the key field of its table
//   (the CAMPOS row with the smallest ORDEM): a form whose master view lists
//   another field first is refused, since updates and deletes would key on
//   that column; a master view that lists no field gets the key field, so
//   it never keys on an origin column.
// - Each detail is keyed on its table's key field and follows the master's
//   key (or, in a sub-detail grid, the previous grid's first field) through
//   a field of that name, which a new detail row takes from its master.
// - Every name taken from the dictionary and joined into a statement (tables,
//   columns of lookups and read-data copies) must be a plain identifier; any
//   other is refused while the form is built. Values are always bound.
// - Lookups and every dataset run on the window's own connection, so they
//   see the rows the window has written and not committed. A description is
//   read once per key in a row: the lookup keeps the last one.
// - Lists grow with the form; nothing is capped or cut.
// - A view field of a type that makes no dataset field (long text, float,
//   row version, an unknown code) refuses the form, naming the field and
//   its type; nothing listed is dropped in silence.
// - Names of tables and fields match without regard to case.
// - A lookup's description column is chosen from the lookup table's columns
//   as the server holds them (names, types, sizes), not from the
//   dictionary's description of that table.
//
// Building reads the dictionary (a few statements per table) and probes each
// lookup table's columns once; nothing is opened until open().
#pragma once

#include "common/dataset/Dataset.h"
#include "common/dictionary/FormDef.h"
#include "engine/form/AccountSettings.h"
#include "engine/form/FormRecords.h"

#include <QHash>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct FormModelOptions
{
    // The window's own data connection and the session's dictionary.
    Connection *data = nullptr;
    Connection *dictionary = nullptr;
    AccountSettings accounts;
    // A record shown for reading only: every dataset refuses changes.
    bool readOnly = false;
    // The window's RulesActive and LookupAndLogActive, shared by its datasets.
    std::shared_ptr<RuleSwitches> switches;
    // The validation every view field runs when a value is assigned.
    Field::Validator onValidate;
};

// Links a dataset with the controls that show it.
struct DataSource
{
    QString name; // "DS" + table
    Dataset *dataset = nullptr;
    // Typing in a bound control starts an edit.
    bool autoEdit = false;
};

// The table hooks a dataset's events run, from the view table's TABELAS row.
struct TableHooks
{
    QString postSql;   // SQL_GRAVACAO
    QString insertSql; // SQL_INCLUSAO
    QString editSql;   // SQL_ALTERACAO
    QString deleteSql; // SQL_EXCLUSAO
};

struct FormView
{
    ViewDef def;
    std::unique_ptr<Dataset> dataset;
    DataSource source;
    TableHooks hooks;
    qint64 tableNumId = 0;
    // The view's alias in JoinSelect: 0 for the master.
    int alias = 0;
};

class FormModel
{
public:
    // Throws UserError when the definition cannot make a window: no view, a
    // master keyed on the wrong field, a name that is not an identifier, a
    // lookup table without a description column, a default that is not a
    // literal.
    FormModel(const FormDef &form, FormModelOptions options);
    ~FormModel();
    FormModel(const FormModel &) = delete;
    FormModel &operator=(const FormModel &) = delete;

    const QString &formCode() const { return mFormCode; }
    // The validation every view field runs, for fields added later.
    const Field::Validator &fieldValidator() const { return mOptions.onValidate; }

    // --- datasets: 0 is the master ---
    const std::vector<std::unique_ptr<FormView>> &views() const { return mViews; }
    int dataSetCount() const { return static_cast<int>(mViews.size()); }
    Dataset &dataSet(int index) const { return *mViews.at(static_cast<size_t>(index))->dataset; }
    Dataset &masterDataSet() const { return dataSet(0); }
    DataSource &masterSource() const { return mViews.front()->source; }
    bool masterIsGrid() const;
    // The master key: the name of the master's first field, and its value
    // in the master's current record.
    QString masterKey() const;
    QVariant masterKeyValue() const;
    // The dataset of the most recent grid view; null when no view is a grid.
    Dataset *lastGridDataSet() const { return mLastGrid ? mLastGrid->dataset.get() : nullptr; }
    const DataSource *lastGridSource() const { return mLastGrid ? &mLastGrid->source : nullptr; }
    // The companion dataset over the guide table of the first view that has
    // one; null when none has.
    Dataset *guideQuery() const { return mGuide.get(); }

    // --- lookups ---
    const QList<TLookup> &lookups() const { return mLookups; }
    int lookupCount() const { return static_cast<int>(mLookups.size()); }
    // The lookup whose key a number or "A" field holds; null for any other.
    const TLookup *lookupOfField(const Field &field) const;
    // "LOOKUP_" + each lookup table once, then "SYNC_" + the master table.
    const QStringList &lookupNames() const { return mLookupNames; }
    // Forgets every lookup's kept description (the window was activated).
    void refreshLookups();

    // --- rule lists ---
    const QList<TCalculos> &calculations() const { return mCalculations; }
    const QList<TValidacao> &validations() const { return mValidations; }
    const QList<TRotinas> &routines() const { return mRoutines; }
    const QList<TLer_Dados> &readData() const { return mReadData; }
    const QList<AutoFormField> &autoFormFields() const { return mAutoFormFields; }
    const QList<TFinal> &tableRoutines() const { return mTableRoutines; }

    // --- the master table's own SQL ---
    qint64 masterTableNumId() const { return mMasterTableNumId; }
    const QString &masterRestrictSql() const { return mMasterRestrictSql; }
    const QString &masterFinalValidationSql() const { return mMasterFinalValidationSql; }
    const QString &masterFinalSaveSql() const { return mMasterFinalSaveSql; }

    // --- for the developer tools ---
    // The master joined with its details and lookup tables.
    const QString &joinSelect() const { return mJoinSelect; }
    // "TABELA = 'X'" for every view table, joined by " OR ".
    QString tableFilterList() const;

    // Opens the master, the details and the guide. A grid master shows every
    // row; a record-view master opens empty when its key is a number, and on
    // the greatest key when it is a text. Details show the rows of the
    // master's current record.
    void open();
    // Gives every detail that has a field named like the master key the
    // master's filter.
    void syncDetailFilters();
    // The details that syncDetailFilters() would give a new filter show
    // nothing until it does, so that a new key reaching their link does not
    // read rows that the new filter reads again. Returns their filters, for
    // restoreDetailFilters() when the new filter never comes.
    using HeldFilters = std::vector<std::pair<Dataset *, Filter>>;
    HeldFilters holdDetailFilters();
    static void restoreDetailFilters(const HeldFilters &held);

private:
    struct Build;
    // A "TB"+table dataset on the window's connection with the window's switches.
    std::unique_ptr<Dataset> newDataset(const QString &table) const;
    void buildView(Build &build, const ViewDef &view, int number);
    void addLookup(Build &build, FormView &view, const FieldDef &field);
    void addRules(Build &build, const FormView &view, const ViewFieldDef &viewField);
    void buildGuide(Build &build, const QString &guideTable);
    void readMasterTable(Build &build);
    void openMaster();

    QString mFormCode;
    FormModelOptions mOptions;
    std::vector<std::unique_ptr<FormView>> mViews;
    FormView *mLastGrid = nullptr;
    std::unique_ptr<Dataset> mGuide;
    QList<TLookup> mLookups;
    // Field -> its lookup's index, for the fields that carry the link.
    QHash<const Field *, int> mLookupOfField;
    QStringList mLookupNames;
    QList<TCalculos> mCalculations;
    QList<TValidacao> mValidations;
    QList<TRotinas> mRoutines;
    QList<TLer_Dados> mReadData;
    QList<AutoFormField> mAutoFormFields;
    QList<TFinal> mTableRoutines;
    qint64 mMasterTableNumId = 0;
    QString mMasterRestrictSql;
    QString mMasterFinalValidationSql;
    QString mMasterFinalSaveSql;
    QString mJoinSelect;
};
