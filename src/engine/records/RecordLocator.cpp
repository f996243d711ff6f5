/*
 * Filters a form's master dataset down to the one record whose key the user typed, then makes the
 * detail datasets follow that filter. keyFilter turns the typed text into an equality filter on
 * the key field. locate sets that filter on the master and, for a PRODUTOS form that finds
 * nothing, retries with the product found for the typed code. It then runs the caller's hook and
 * passes the final filter to each detail that has a field named like the master's key. If any step
 * throws, the master and the details are switched to an empty filter before the error is raised
 * again.
 */
#include "engine/records/RecordLocator.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "common/db/ProductEan.h"
#include "engine/form/FormSession.h"

const QString RecordLocator::kNotANumber = QStringLiteral("O Registro Informado Não é um Número Válido...");

Filter RecordLocator::keyFilter(const Field &key, const QString &typed)
{
    const QString text = typed.trimmed();
    if (!key.isNumeric())
        return Filter::equals(key.name(), text);
    bool ok = false;
    // toLongLong also fails on blank text, so an empty box on a numeric key is refused as well.
    // For example, "12" binds 12, while "12a" or "" throws kNotANumber.
    const qint64 number = text.toLongLong(&ok);
    if (!ok)
        throw UserError(kNotANumber);
    return Filter::equals(key.name(), number);
}

namespace {

void followMaster(FormModel &model, const Filter &filter)
{
    const QString keyField = model.masterKey();
    // Index 0 is skipped because the callers set the master's filter themselves. Only datasets
    // that carry the master's key field by name are touched.
    for (int i = 1; i < model.dataSetCount(); ++i) {
        Dataset &detail = model.dataSet(i);
        if (!detail.findField(keyField))
            continue;
        // An unchanged filter reads nothing by itself.
        if (detail.filter() == filter && detail.isActive())
            detail.refresh();
        else
            detail.setFilter(filter);
    }
}

} // namespace

void RecordLocator::applyToMaster(FormSession &form, const Filter &filter)
{
    FormModel &model = form.model();
    Dataset &master = model.masterDataSet();
    if (master.filter() == filter && master.isActive())
        master.refresh();
    else
        master.setFilter(filter);
    followMaster(model, filter);
}

void RecordLocator::locate(FormSession &form, const QString &typed, const std::function<void()> &afterLocate)
{
    FormModel &model = form.model();
    Dataset &master = model.masterDataSet();
    try {
        const Field *key = master.keyField();
        if (!key)
            return;
        Filter filter = keyFilter(*key, typed);
        master.setFilter(filter);
        // A PRODUTOS window whose typed key matched nothing gets a second lookup through
        // ProductEan. A non-null result becomes the new filter, so the details follow the
        // product's key rather than the typed code.
        if (master.isEmpty() && form.formCode().compare(QLatin1String("PRODUTOS"), Qt::CaseInsensitive) == 0) {
            const QVariant product = ProductEan::product(master.connection(), typed);
            if (!product.isNull()) {
                filter = Filter::equals(key->name(), product);
                master.setFilter(filter);
            }
        }
        if (afterLocate)
            afterLocate();
        followMaster(model, filter);
    } catch (...) {
        try {
            master.setFilter(Filter::nothing());
            followMaster(model, Filter::nothing());
        } catch (const std::exception &) {
            // The failure that brought us here is the one to tell.
        }
        throw;
    }
}
