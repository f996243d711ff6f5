// A grid column whose editor offers a list of names (and still takes any
// text), read when the editor opens so it follows the row it is on.
#pragma once

#include <QComboBox>
#include <QStyledItemDelegate>

#include <functional>

class PickListDelegate final : public QStyledItemDelegate
{
public:
    PickListDelegate(QObject *parent, std::function<QStringList()> items)
        : QStyledItemDelegate(parent), mItems(std::move(items))
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(mItems());
        return combo;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QComboBox *>(editor)->setEditText(index.data(Qt::EditRole).toString());
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
    }

private:
    std::function<QStringList()> mItems;
};
