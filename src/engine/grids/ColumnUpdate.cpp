/*
 * Writes one value into the named field of each listed row in turn, counting the rows posted.
 */
#include "engine/grids/ColumnUpdate.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"

namespace ColumnUpdate {

int apply(Dataset &dataset, const QList<int> &rows, const QString &fieldName, const QString &answer)
{
    if (answer.isEmpty())
        return 0;
    Field &field = dataset.fieldByName(fieldName);
    int written = 0;
    for (int row : rows) {
        try {
            dataset.moveTo(row);
            dataset.edit();
            field.setAsString(answer);
            dataset.post();
        } catch (const SilentAbort &) {
            if (dataset.isEditing())
                dataset.cancel();
            throw;
        } catch (const std::exception &) {
            if (dataset.isEditing())
                dataset.cancel();
            throw UserError(QStringLiteral("Não Foi Possível Fazer a Alteração Desejada..."));
        }
        ++written;
    }
    return written;
}

}  // namespace ColumnUpdate
