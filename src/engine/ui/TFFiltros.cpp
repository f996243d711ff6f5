/*
 * Edits a grouped filter for one dataset and hands it back as a SpecialFilter. Each table row is
 * one condition, made of a group number, a field, an operator and a value, and two combos choose
 * how conditions join inside a group and how groups join with each other. bind loads the dataset's
 * fields and empties the rows, addRow and addCondition add rows, and filter reads the widgets
 * back, collecting conditions by group number. A row's field list is copied from the bound fields
 * when the row is made, so bind must come before the rows are added.
 */
#include "engine/ui/TFFiltros.h"

#include "common/dataset/Dataset.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The cell order of every Conditions row; each cellWidget lookup and cast below indexes by these
// values, so a change here must match the widget types set in addRow.
enum FiltrosColumn { kGroupColumn, kFieldColumn, kOperatorColumn, kValueColumn };

// Index 0 is And and index 1 is Or; setJoins, clearFilter and filter all depend on this order.
QComboBox *joinBox(QWidget *parent, const QString &name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItem(SpecialFilter::joinCaption(SpecialFilter::Join::And));
    box->addItem(SpecialFilter::joinCaption(SpecialFilter::Join::Or));
    return box;
}

} // namespace

TFFiltros::TFFiltros(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FFiltros"));
    setWindowTitle(QStringLiteral("Filtros Especiais"));
    resize(640, 320);
    auto *layout = new QVBoxLayout(this);

    auto *joins = new QHBoxLayout;
    joins->addWidget(new QLabel(QStringLiteral("Condições de cada grupo unidas por"), this));
    GroupJoin = joinBox(this, QStringLiteral("GroupJoin"));
    joins->addWidget(GroupJoin);
    joins->addSpacing(16);
    joins->addWidget(new QLabel(QStringLiteral("Grupos unidos por"), this));
    BetweenJoin = joinBox(this, QStringLiteral("BetweenJoin"));
    joins->addWidget(BetweenJoin);
    joins->addStretch();
    layout->addLayout(joins);

    // The four columns follow FiltrosColumn; every cell holds a widget, not an item.
    Conditions = new QTableWidget(0, 4, this);
    Conditions->setObjectName(QStringLiteral("Conditions"));
    Conditions->setHorizontalHeaderLabels(
        {QStringLiteral("Grupo"), QStringLiteral("Campo"), QStringLiteral("Operador"), QStringLiteral("Valor")});
    Conditions->horizontalHeader()->setStretchLastSection(true);
    Conditions->verticalHeader()->setVisible(false);
    Conditions->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(Conditions);

    auto *rowButtons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("Adicionar Condição"), this);
    add->setObjectName(QStringLiteral("AddCondition"));
    connect(add, &QPushButton::clicked, this, &TFFiltros::addRow);
    auto *remove = new QPushButton(QStringLiteral("Remover Condição"), this);
    remove->setObjectName(QStringLiteral("RemoveCondition"));
    // Removes only the current row, and does nothing when no row is current.
    connect(remove, &QPushButton::clicked, this, [this] {
        if (Conditions->currentRow() >= 0)
            Conditions->removeRow(Conditions->currentRow());
    });
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    rowButtons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("Cancelar"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *confirm = new QPushButton(QStringLiteral("Confirmar"), this);
    confirm->setObjectName(QStringLiteral("Confirmar"));
    confirm->setDefault(true);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    rowButtons->addWidget(cancel);
    rowButtons->addWidget(confirm);
    layout->addLayout(rowButtons);
}

void TFFiltros::bind(const Dataset *dataset)
{
    // Both lists are cleared and filled together, so index i of each refers to the same field; a
    // null dataset leaves them empty.
    mFields.clear();
    mLabels.clear();
    if (dataset) {
        for (const auto &field : dataset->fields()) {
            // Calculated fields are not offered as filter fields.
            if (field->isCalculated())
                continue;
            mFields << field->name();
            mLabels << field->label();
        }
    }
    // Rebinding drops every condition row and resets both joins to And.
    clearFilter();
}

void TFFiltros::clearFilter()
{
    Conditions->setRowCount(0);
    GroupJoin->setCurrentIndex(0);
    BetweenJoin->setCurrentIndex(0);
}

void TFFiltros::addRow()
{
    const int row = Conditions->rowCount();
    Conditions->insertRow(row);
    auto *group = new QSpinBox(Conditions);
    // Group numbers run from 1 to 99. A new row takes the previous row's group, so adding a row
    // after two rows in group 2 starts it at 2, while the first row starts at 1.
    group->setRange(1, 99);
    group->setValue(row > 0 ? static_cast<QSpinBox *>(Conditions->cellWidget(row - 1, kGroupColumn))->value() : 1);
    Conditions->setCellWidget(row, kGroupColumn, group);
    auto *field = new QComboBox(Conditions);
    for (int i = 0; i < mFields.size(); ++i)
        field->addItem(mLabels[i], mFields[i]);
    Conditions->setCellWidget(row, kFieldColumn, field);
    auto *op = new QComboBox(Conditions);
    // The operator's index is its Operator value, as addCondition and filter cast it both ways.
    op->addItems(SpecialFilter::operatorCaptions());
    Conditions->setCellWidget(row, kOperatorColumn, op);
    Conditions->setCellWidget(row, kValueColumn, new QLineEdit(Conditions));
    Conditions->setCurrentCell(row, kFieldColumn);
}

void TFFiltros::addCondition(int group, const QString &field, SpecialFilter::Operator op, const QString &value)
{
    addRow();
    const int row = Conditions->rowCount() - 1;
    static_cast<QSpinBox *>(Conditions->cellWidget(row, kGroupColumn))->setValue(group);
    auto *fieldBox = static_cast<QComboBox *>(Conditions->cellWidget(row, kFieldColumn));
    // Qt::MatchFixedString compares without case, so "codigo" finds a field stored as "CODIGO".
    const int index = fieldBox->findData(field, Qt::UserRole, Qt::MatchFixedString);
    if (index >= 0) {
        fieldBox->setCurrentIndex(index);
    } else {
        // A column the dataset lacks stays as typed: applying it names it.
        fieldBox->addItem(field, field);
        fieldBox->setCurrentIndex(fieldBox->count() - 1);
    }
    // The enum value is used directly as the combo index, following the caption order in
    // operatorCaptions.
    static_cast<QComboBox *>(Conditions->cellWidget(row, kOperatorColumn))->setCurrentIndex(static_cast<int>(op));
    static_cast<QLineEdit *>(Conditions->cellWidget(row, kValueColumn))->setText(value);
}

void TFFiltros::setJoins(SpecialFilter::Join withinGroups, SpecialFilter::Join betweenGroups)
{
    GroupJoin->setCurrentIndex(withinGroups == SpecialFilter::Join::And ? 0 : 1);
    BetweenJoin->setCurrentIndex(betweenGroups == SpecialFilter::Join::And ? 0 : 1);
}

SpecialFilter TFFiltros::filter() const
{
    SpecialFilter result;
    result.join = BetweenJoin->currentIndex() == 0 ? SpecialFilter::Join::And : SpecialFilter::Join::Or;
    const SpecialFilter::Join within =
        GroupJoin->currentIndex() == 0 ? SpecialFilter::Join::And : SpecialFilter::Join::Or;
    // QMap keeps the groups sorted by number, so rows in groups 3 and 1 come out as [group 1,
    // group 3]; the numbers themselves are not carried into the result.
    QMap<int, SpecialFilter::Group> groups;
    for (int row = 0; row < Conditions->rowCount(); ++row) {
        SpecialFilter::Condition c;
        c.field = static_cast<QComboBox *>(Conditions->cellWidget(row, kFieldColumn))->currentData().toString();
        c.op = static_cast<SpecialFilter::Operator>(
            static_cast<QComboBox *>(Conditions->cellWidget(row, kOperatorColumn))->currentIndex());
        c.value = static_cast<QLineEdit *>(Conditions->cellWidget(row, kValueColumn))->text();
        // A row whose field combo is empty, for example when no dataset was bound, adds nothing
        // and creates no group.
        if (c.field.isEmpty())
            continue;
        SpecialFilter::Group &g = groups[static_cast<QSpinBox *>(Conditions->cellWidget(row, kGroupColumn))->value()];
        // Every group gets the same inner join, taken from GroupJoin.
        g.join = within;
        g.conditions << c;
    }
    result.groups = groups.values();
    return result;
}
