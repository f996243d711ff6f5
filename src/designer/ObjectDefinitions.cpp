/*
 * Holds one object row of a designer page's master table with its detail datasets, all made on the
 * dictionary connection through DesignerWrites. The constructor starts the master showing no rows
 * and gives DesignerWrites a check on its code. addDetail ties each detail to the master by the
 * code column and makes a detail post store a new master first. save settles the first detail's
 * open row, brings the other lists to browse, then hands the master to saveObject. deleteObject
 * removes details, hidden details and the master by code in one transaction.
 */
#include "designer/ObjectDefinitions.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "designer/DesignerWrites.h"
#include "designer/ObjectFinder.h"

namespace {

// Null or only whitespace both count as blank, so a required column holding "  " is treated by
// settle like an empty one.
bool isBlankField(const Field &f)
{
    return f.isNull() || f.asString().trimmed().isEmpty();
}

} // namespace

ObjectDefinitions::ObjectDefinitions(DesignerWrites &writes, DesignerPage page, const QString &columns, Wording wording)
    : mWrites(writes), mPage(page), mCodeColumn(DesignerPages::codeColumn(page)), mWording(std::move(wording))
{
    mDeleteQuestion = mWording.deleteQuestion;
    // The audit columns are appended to the page's columns; the key is the code column alone.
    mObjects = DesignerWrites::dataset(writes.dictionary(), DesignerPages::masterTable(page),
                                       columns + DesignerWrites::auditColumns(), {mCodeColumn});
    // Until a search, showCode or showAll, the filter asks for an empty code, so the list opens
    // with no objects.
    ObjectFinder::showNone(*mObjects, mCodeColumn);
    // Moving to another object clears the changed mark DesignerWrites keeps for the master before
    // the optional callback runs.
    mObjects->events().afterScroll = [this](Dataset &objects) {
        mWrites.setChanged(objects, false);
        if (objectChanged)
            objectChanged();
    };
    // The taken message quotes the code trimmed: code " Q1 " with theKind "A Consulta" gives "A
    // Consulta Q1 Já Existe: Informe Outro Código...".
    mWrites.attach(*mObjects, nullptr, [this](Dataset &row) {
        refuseBadCode(mWrites, row, mCodeColumn,
                      QStringLiteral("Informe o Código %1 Antes de Gravar...").arg(mWording.ofTheKind),
                      QStringLiteral("%1 %2 Já Existe: Informe Outro Código...")
                          .arg(mWording.theKind, row.fieldByName(mCodeColumn).asString().trimmed()));
    });
}

ObjectDefinitions::~ObjectDefinitions() = default;

void ObjectDefinitions::refuseBadCode(DesignerWrites &writes, Dataset &row, const QString &column,
                                      const QString &blankMessage, const QString &takenMessage)
{
    const Field &code = row.fieldByName(column);
    const QString text = code.asString().trimmed();
    if (text.isEmpty())
        throw UserError(blankMessage);
    // An edited row whose code still equals its old value skips the count; otherwise the row would
    // count itself and every save of a stored object would be refused. A row being inserted is
    // refused on any count above 0.
    if (row.state() == DatasetState::Edit && Field::sameValue(code.value(), code.oldValue()))
        return;
    // Only the table and column names are joined in; the trimmed code is bound as :C.
    const QVariant taken = writes.dictionary().selectValue(
        QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = :C").arg(row.table(), column), {{QStringLiteral("C"), text}});
    if (taken.toLongLong() > 0)
        throw UserError(takenMessage);
}

void ObjectDefinitions::settle(Dataset &ds, const QString &required, const QString &message)
{
    if (!ds.isEditing())
        return;
    // The required column is checked before isModified, so a filled row is posted even when
    // nothing else changed.
    if (!isBlankField(ds.fieldByName(required))) {
        ds.post();
        return;
    }
    // An appended row nobody typed in is dropped instead of refused; only typed content without
    // the required column throws, leaving the row in edit.
    if (!ds.isModified()) {
        ds.cancel();
        return;
    }
    throw UserError(message);
}

Dataset &ObjectDefinitions::addDetail(const QString &table, const QString &columns, const QString &ownNumber)
{
    // A detail's key is the code column plus its own number column.
    auto ds = DesignerWrites::dataset(mWrites.dictionary(), table, columns, {mCodeColumn, ownNumber});
    ds->setMaster(mObjects.get(), mCodeColumn, mCodeColumn);
    // A detail of an object not stored yet stores the object first, in the
    // detail's transaction: the detail never stands without its object.
    mWrites.attach(*ds, mObjects.get(), {}, [this](Dataset &) {
        if (mObjects->state() == DatasetState::Insert)
            mObjects->post();
    });
    // The vector owns the dataset through a unique_ptr, so the returned reference survives later
    // pushes that reallocate the vector.
    mDetails.push_back(std::move(ds));
    return *mDetails.back();
}

void ObjectDefinitions::addHiddenDetail(const QString &table, const QString &columns, const QString &ownNumber)
{
    // Hidden details are never opened here; deleteObject is their only use.
    mHidden.push_back(DesignerWrites::dataset(mWrites.dictionary(), table, columns, {mCodeColumn, ownNumber}));
}

void ObjectDefinitions::setFirstDetail(Dataset &ds, const QString &required, const QString &message,
                                       bool appendOnDescription)
{
    mFirst = &ds;
    mFirstRequired = required;
    mFirstMessage = message;
    mAppendOnDescription = appendOnDescription;
}

void ObjectDefinitions::setPackage(const QString &key, const QStringList &tables)
{
    mPackageKey = key;
    mPackageTables = tables;
}

QList<Dataset *> ObjectDefinitions::details() const
{
    QList<Dataset *> out;
    for (const auto &d : mDetails)
        out << d.get();
    return out;
}

void ObjectDefinitions::open()
{
    mObjects->open();
    for (Dataset *ds : details())
        ds->open();
}

void ObjectDefinitions::search(const QString &text)
{
    ObjectFinder::search(*mObjects, mCodeColumn, text);
}

void ObjectDefinitions::showCode(const QString &code)
{
    ObjectFinder::showCode(*mObjects, mCodeColumn, code);
}

void ObjectDefinitions::showAll()
{
    ObjectFinder::showAll(*mObjects);
    for (Dataset *ds : details())
        ds->refresh();
}

QString ObjectDefinitions::currentCode() const
{
    // An active list that is empty and not appending reports an empty code, which deleteObject
    // takes as nothing to remove.
    if (!mObjects->isActive() || (mObjects->isEmpty() && !mObjects->isEditing()))
        return {};
    return mObjects->fieldByName(mCodeColumn).asString().trimmed();
}

QString ObjectDefinitions::currentDescription() const
{
    if (!mObjects->isActive() || (mObjects->isEmpty() && !mObjects->isEditing()))
        return {};
    return mObjects->fieldByName(QStringLiteral("DESCRICAO")).asString();
}

void ObjectDefinitions::newObject()
{
    // Details are brought to browse before the master, and the master before the new row is
    // appended.
    for (Dataset *ds : details())
        ds->checkBrowseMode();
    mObjects->checkBrowseMode();
    mObjects->append();
}

void ObjectDefinitions::descriptionLeft()
{
    // Appends only once per new object: a first list that already holds a row or is in edit is
    // left alone.
    if (mFirst && mAppendOnDescription && mObjects->state() == DatasetState::Insert
        && mFirst->state() == DatasetState::Browse && mFirst->isEmpty())
        mFirst->append();
}

void ObjectDefinitions::save()
{
    // The first list is settled first, so a refusal throws before any other list or the master is
    // touched.
    if (mFirst)
        settle(*mFirst, mFirstRequired, mFirstMessage);
    for (Dataset *ds : details()) {
        if (ds != mFirst)
            ds->checkBrowseMode();
    }
    mWrites.saveObject(*mObjects);
}

void ObjectDefinitions::deleteObject()
{
    // The code is taken before the cancels below change the current row.
    const QString code = currentCode();
    for (Dataset *ds : details())
        ds->cancel();
    // A row never stored, or one with no code, is only cancelled; nothing is deleted.
    if (mObjects->state() == DatasetState::Insert || code.isEmpty()) {
        mObjects->cancel();
        return;
    }
    mObjects->cancel();
    Connection &c = mWrites.dictionary();
    const SqlParams params{{QStringLiteral("C"), code}};
    const QString where = mCodeColumn + QStringLiteral(" = :C");
    {
        // Shown details, then hidden ones, then the master; commit is reached only when every
        // deleteLogged returned.
        Transaction together(c);
        for (Dataset *ds : details())
            mWrites.deleteLogged(*ds, where, params);
        for (const auto &ds : mHidden)
            mWrites.deleteLogged(*ds, where, params);
        mWrites.deleteLogged(*mObjects, where, params);
        together.commit();
    }
    // The changed mark is cleared and the list reread so the removed object leaves it.
    mWrites.setChanged(*mObjects, false);
    mObjects->refresh();
}

bool ObjectDefinitions::hasUnsavedWork() const
{
    if (!mObjects->isActive())
        return false;
    // A new master counts as unsaved even with nothing typed; edited rows count only when
    // modified.
    if (mObjects->state() == DatasetState::Insert)
        return true;
    if (mObjects->isEditing() && mObjects->isModified())
        return true;
    for (Dataset *ds : details()) {
        if (ds->isEditing() && ds->isModified())
            return true;
    }
    return false;
}

void ObjectDefinitions::discardPending()
{
    for (Dataset *ds : details())
        ds->cancel();
    mObjects->cancel();
    mWrites.setChanged(*mObjects, false);
}
