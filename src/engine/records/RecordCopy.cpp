/*
 * Copies the source record into the record being inserted. `copy` first checks the key and the
 * insert mode, reads the source master row by its key through a bound filter, and writes each
 * copiable master field that is not in a unique index. When the master is still editing with a
 * blank key, the header is committed through RecordOperations before any detail is touched. Each
 * active detail that has the master-key column is then emptied and refilled from the source's
 * detail rows. A refused field value becomes a warning and a refused row becomes an error, so the
 * copy goes on.
 */
#include "engine/records/RecordCopy.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "engine/events/FormEvents.h"
#include "engine/form/FormSession.h"
#include "engine/records/RecordLocator.h"
#include "engine/records/RecordOperations.h"

const QString RecordCopy::kSelectSource = QStringLiteral("Primeiramente Selecione o Registro que Deseja Copiar...");
const QString RecordCopy::kNoSource = QStringLiteral("Selecione o Registro que Deseja Copiar...");
const QString RecordCopy::kInsertFirst = QStringLiteral("Acione a Inclusão de um Novo Registro...");
const QString RecordCopy::kSourceGone = QStringLiteral("O Registro de Origem da Cópia Não Existe Mais...");
const QString RecordCopy::kDone = QStringLiteral("Copia Concluída...");

namespace {

// The table part of "DATABASE.TABLE".
QString bareTable(const QString &table)
{
    // lastIndexOf gives -1 when there is no dot, so mid(0) keeps the whole name: "DB.CLIENTES"
    // gives "CLIENTES", and "CLIENTES" stays "CLIENTES".
    return table.mid(table.lastIndexOf(QLatin1Char('.')) + 1);
}

bool copiable(const Field &field)
{
    // Read-only, calculated and event-stamped fields are left to the new record's own life.
    return !field.isReadOnly() && !field.isCalculated() && !FormEvents::isStampField(field.name());
}

RowSet sourceRows(Dataset &target, const Filter &filter)
{
    // The filter writes its WHERE text and puts its values into params, so the source's key enters
    // the statement bound rather than as text.
    SqlParams params;
    int counter = 0;
    const QString where = filter.sql(params, &counter);
    return target.connection().select(QStringLiteral("SELECT * FROM ") + target.table() + QStringLiteral(" WHERE ") +
                                          where,
                                      params);
}

int columnOf(const RowSet &rows, const QString &name)
{
    // The match is case-insensitive. -1 means the result has no such column, and callers skip that
    // field.
    const QStringList &columns = rows.columns();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void copyField(Field &field, const QVariant &value, RecordCopy::Messages &messages)
{
    // A value the field refuses with UserError becomes the warning "NAME: message" and the copy
    // goes on. Any other exception leaves the copy.
    try {
        field.setValue(value);
    } catch (const UserError &e) {
        messages.warnings << field.name() + QStringLiteral(": ") + e.message();
    }
}

} // namespace

QString RecordCopy::sourceKey() const
{
    const Dataset &master = mRecords.form().model().masterDataSet();
    const Field *key = master.keyField();
    // No key field, an inactive or empty master, and a blank key all give empty text, and each
    // ends in kSelectSource.
    const QString text = key && master.isActive() && !master.isEmpty() ? key->asString().trimmed() : QString();
    if (text.isEmpty())
        throw UserError(kSelectSource);
    return text;
}

void RecordCopy::checkCanCopy(const QString &sourceKey) const
{
    if (sourceKey.trimmed().isEmpty())
        throw UserError(kNoSource);
    // 'I' is the insert mode; any other mode refuses before anything changes.
    if (mRecords.form().mode() != QLatin1Char('I'))
        throw UserError(kInsertFirst);
}

RecordCopy::Messages RecordCopy::copy(const QString &sourceKey)
{
    checkCanCopy(sourceKey);
    Messages messages;
    FormSession &form = mRecords.form();
    FormModel &model = form.model();
    Dataset &master = model.masterDataSet();
    Field *key = master.keyField();
    // Without a key field nothing is copied and the messages come back empty, without kDone.
    if (!key)
        return messages;
    const Filter sourceFilter = RecordLocator::keyFilter(*key, sourceKey);
    const RowSet source = sourceRows(master, sourceFilter);
    // The source was deleted after it was chosen: one error, and the target is left untouched.
    if (source.isEmpty()) {
        messages.errors << kSourceGone;
        return messages;
    }
    // Browse is moved to edit so the fields accept values; insert and edit are kept as they are.
    if (master.state() == DatasetState::Browse)
        master.edit();

    // The unique columns are compared with the upper-cased field name, so a field that is part of
    // any unique index of the bare table is never copied.
    const QStringList unique = master.connection().uniqueIndexColumns(master.connection().params().database,
                                                                bareTable(master.table()));
    // Index 0 is skipped, so field 0 is never copied.
    for (int i = 1; i < master.fieldCount(); ++i) {
        Field &field = master.field(i);
        const int column = columnOf(source, field.name());
        if (column < 0 || !copiable(field) || unique.contains(field.name().toUpper()))
            continue;
        copyField(field, source.value(0, column), messages);
    }

    // A header commit that fails returns its error before the details are emptied, and kDone is
    // not added.
    if (master.isEditing() && (key->isNull() || key->asString().trimmed().isEmpty())) {
        try {
            mRecords.commitMasterHeader(&master);
        } catch (const UserError &e) {
            messages.errors << e.message();
            return messages;
        }
    }

    const QString keyName = model.masterKey();
    // Dataset 0 is skipped, and so is any detail without the master-key column, which therefore
    // keeps its rows.
    for (int d = 1; d < model.dataSetCount(); ++d) {
        Dataset &detail = model.dataSet(d);
        if (!detail.isActive() || !detail.findField(keyName))
            continue;
        // The grids show the replaced rows once, when the detail is done.
        const Dataset::ViewPause paused(detail);
        // The user asked for the copy: the rows it replaces are deleted
        // without a question each, as the record's delete does.
        const QChar mode = form.mode();
        // The operation is 'X' only while the rows are deleted; the previous mode is restored on
        // both paths before an exception goes on.
        form.setOperation(QLatin1Char('X'), true);
        try {
            // Rows are removed from the first one until the detail is empty, so it ends with the
            // source's rows only.
            detail.checkBrowseMode();
            detail.first();
            while (!detail.isEmpty())
                detail.remove();
        } catch (...) {
            form.setOperation(mode, true);
            throw;
        }
        form.setOperation(mode, true);

        // The source's detail rows are the ones whose master-key column holds the source master's
        // value.
        const RowSet rows = sourceRows(detail, Filter::equals(keyName, source.value(0, columnOf(source, keyName))));
        // The field and column pairs are worked out once per detail. The master-key column is left
        // out, so the source's key is never written into the new rows.
        QList<std::pair<Field *, int>> copied;
        for (const auto &f : detail.fields()) {
            const int column = columnOf(rows, f->name());
            if (column >= 0 && copiable(*f) && f->name().compare(keyName, Qt::CaseInsensitive) != 0)
                copied.append({f.get(), column});
        }
        for (int r = 0; r < rows.rowCount(); ++r) {
            detail.append();
            for (const auto &[f, column] : std::as_const(copied)) {
                try {
                    f->setValue(rows.value(r, column));
                } catch (const UserError &e) {
                    messages.warnings << f->name() + QStringLiteral(": ") + e.message();
                }
            }
            try {
                // A row that cannot be posted is cancelled and named among the errors; the
                // following rows are still appended.
                detail.post();
            } catch (const UserError &e) {
                detail.cancel();
                messages.errors << e.message();
            }
        }
    }
    // kDone is added even when errors were collected along the way.
    messages.warnings << kDone;
    return messages;
}
