/*
 * Writes a colour-by-size grid into datasets through their own edit, append and post calls.
 * confirm takes the grid's lines with multipliers and edits the target row that holds each
 * product, or appends one. In the family-copy mode it also copies the family row's plain fields
 * into that row, and in both family modes it then stores the sum of all target quantities on the
 * family row. showTargetQuantities fills the grid from the target's current quantities.
 * writeComposition appends one row per line, without multipliers.
 */
#include "engine/grids/SizeColorGridWriter.h"

#include "common/dataset/Dataset.h"
#include "engine/events/FormEvents.h"

namespace {

const QString kGridProduct = QStringLiteral("PRODUTO");
const QString kGridQuantity = QStringLiteral("QUANTIDADE");

void gridSetIfPresent(Dataset &dataset, const QString &name, const QVariant &value)
{
    if (Field *field = dataset.findField(name))
        field->setValue(value);
}

bool gridIsKey(const Dataset &dataset, const QString &name)
{
    // Key names are compared case-insensitively.
    for (const Field *key : dataset.keyFields())
        if (key->name().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The family row's fields a line may take: plain values only. A key would
// collide, an identity or stamp belongs to the engine, a read-only field
// is not the user's to set.
void gridCopyFamily(const Dataset &family, Dataset &target)
{
    // PRODUTO, QUANTIDADE and calculated source fields are never copied, since the line sets its
    // own product and quantity.
    for (const auto &source : family.fields()) {
        const QString &name = source->name();
        if (name.compare(kGridProduct, Qt::CaseInsensitive) == 0
            || name.compare(kGridQuantity, Qt::CaseInsensitive) == 0 || source->isCalculated())
            continue;
        Field *field = target.findField(name);
        // A field is skipped when the target lacks it, or when it is read-only, calculated, a key
        // of either dataset or a stamp field.
        if (!field || field->isReadOnly() || field->isCalculated() || gridIsKey(target, name)
            || gridIsKey(family, name) || FormEvents::isStampField(name))
            continue;
        field->setValue(source->value());
    }
}

// Runs `write` on a row put in edit or insert, posts it; a failure cancels
// that row and goes on.
template <typename Write>
void gridPostRow(Dataset &dataset, Write write)
{
    try {
        write();
        dataset.post();
    } catch (...) {
        // Only a row still in edit or insert state is cancelled. The error is rethrown, so the
        // caller's loop stops at that row.
        if (dataset.isEditing())
            dataset.cancel();
        throw;
    }
}

Decimal gridSumOfLines(Dataset &target)
{
    const Field *quantity = target.findField(kGridQuantity);
    if (!quantity)
        return {};
    // The loop body is empty because the condition does the fetching, which loads every remaining
    // row so the sum covers lines not yet loaded.
    while (!target.reachesEnd() && target.fetchMore() > 0) {
    }
    Decimal sum;
    for (int row = 0; row < target.rowCount(); ++row)
        sum += Decimal::fromVariant(target.valueAt(row, quantity->index())).value_or(Decimal());
    return sum;
}

void gridWriteFamilyTotal(Dataset &family, const Decimal &total)
{
    Field *quantity = family.findField(kGridQuantity);
    if (!quantity)
        return;
    if (!family.isEditing())
        family.edit();
    // QUANTIDADE may be read-only on the family. The flag is lifted for this one write and
    // restored on both the success and failure paths.
    const bool wasReadOnly = quantity->definition().readOnly;
    quantity->setReadOnly(false);
    try {
        gridPostRow(family, [&] { quantity->setValue(QVariant::fromValue(total)); });
    } catch (...) {
        quantity->setReadOnly(wasReadOnly);
        throw;
    }
    quantity->setReadOnly(wasReadOnly);
    // The family row is reloaded after the post so its shown values match what was stored.
    family.refreshRecord();
}

}  // namespace

namespace SizeColorGridWriter {

void showTargetQuantities(SizeColorGrid &grid, Dataset &target)
{
    const Field *quantity = target.findField(kGridQuantity);
    // Without both QUANTIDADE and PRODUTO on the target, the grid is left as it is.
    if (!quantity || !target.findField(kGridProduct))
        return;
    for (int row = 0; row < grid.rowCount(); ++row) {
        for (int column = 0; column < grid.columnCount(); ++column) {
            const QVariant item = grid.product(row, column);
            // locate moves the target's current row to the product, so the quantity read next
            // belongs to that row. Cells with no matching row keep their text.
            if (item.isNull() || !target.locate(kGridProduct, item))
                continue;
            const std::optional<Decimal> value = Decimal::fromVariant(quantity->value());
            // A null quantity blanks the cell.
            grid.setText(row, column, value ? value->toBrazilian(-1, false) : QString());
        }
    }
}

int confirm(const SizeColorGrid &grid, Mode mode, Dataset &target, Dataset *family)
{
    // lines() throws before any write when a cell is not a valid number.
    const QList<SizeColorLine> lines = grid.lines(true);
    const bool locates = target.findField(kGridProduct) != nullptr;
    for (const SizeColorLine &line : lines) {
        // An existing row for the product is edited rather than duplicated. When the target has no
        // PRODUTO field, every line is appended.
        if (locates && target.locate(kGridProduct, line.product))
            target.edit();
        else
            target.append();
        gridPostRow(target, [&] {
            gridSetIfPresent(target, kGridProduct, line.product);
            gridSetIfPresent(target, kGridQuantity, QVariant::fromValue(line.quantity));
            if (mode == Mode::FamilyCopy && family)
                gridCopyFamily(*family, target);
        });
    }
    // Both family modes, given a family dataset, rewrite its QUANTIDADE as the sum of every target
    // row, not just the lines written now.
    if (mode != Mode::Lines && family)
        gridWriteFamilyTotal(*family, gridSumOfLines(target));
    return static_cast<int>(lines.size());
}

int writeComposition(const SizeColorGrid &grid, const QVariant &component, const QVariant &step, Dataset &target)
{
    // Without multipliers the quantities are the cells as typed, and every line is appended, never
    // located.
    const QList<SizeColorLine> lines = grid.lines(false);
    for (const SizeColorLine &line : lines) {
        target.append();
        gridPostRow(target, [&] {
            gridSetIfPresent(target, kGridProduct, line.product);
            gridSetIfPresent(target, QStringLiteral("COMPONENTE"), component);
            gridSetIfPresent(target, QStringLiteral("ETAPA_PRODUCAO"), step);
            gridSetIfPresent(target, kGridQuantity, QVariant::fromValue(line.quantity));
        });
    }
    return static_cast<int>(lines.size());
}

}  // namespace SizeColorGridWriter
