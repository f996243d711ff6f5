/*
 * Builds the family's progressive-discount dialog. Its grid rows live only in a
 * QStandardItemModel, as text cells in Brazilian number format. The navigator actions insert,
 * edit, post, cancel and delete one row at a time. mEditingRow, mInserted and mSnapshot track that
 * row, and clearRows, deleteRow, postRow and cancelRow reset the first two to -1 and false. The
 * actions that read or change cells call commitEditor first, so text still in an open cell editor
 * reaches the model. Posting parses only the edited row through rowAt, while confirming parses
 * every row through rows().
 */
#include "dialogs/TFFamilias_Produtos_Progressivo.h"

#include "dialogs/DialogButtons.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/FlyerPrices.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// These values are also the model's column indices: Quantidade is 0 and Desconto is 1, in the same
// order as the two header labels set on Table.
enum Column { Quantidade, Desconto };

} // namespace

TFFamilias_Produtos_Progressivo::TFFamilias_Produtos_Progressivo(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FFamilias_Produtos_Progressivo"));
    setWindowTitle(QStringLiteral("Atualização de Desconto Progressivo por Família"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    DialogButtons::addFamilyRow(this, form, &Edit1, &Edit2);
    Edit3 = DialogButtons::readOnlyEdit(QStringLiteral("Edit3"), this);
    form->addRow(QStringLiteral("Observação"), Edit3);
    DialogButtons::addValidityRow(this, form, &DateEdit1, &DateEdit2);
    layout->addLayout(form);

    DBNavigator1 = new QToolBar(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    QStyle *s = style();
    actInsert = DBNavigator1->addAction(s->standardIcon(QStyle::SP_FileDialogNewFolder), QStringLiteral("Incluir"),
                                        this, &TFFamilias_Produtos_Progressivo::insertRow);
    actDelete = DBNavigator1->addAction(s->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Excluir"), this,
                                        &TFFamilias_Produtos_Progressivo::deleteRow);
    actEdit = DBNavigator1->addAction(s->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Alterar"),
                                      this, &TFFamilias_Produtos_Progressivo::editRow);
    // Post is the only action wrapped in ErrorReporter::guarded, because postRow throws UserError
    // when the edited row does not parse or its discount is out of range.
    actPost = DBNavigator1->addAction(s->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Gravar"), this,
                                      [this] { ErrorReporter::guarded([this] { postRow(); }); });
    actCancel = DBNavigator1->addAction(s->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancelar"),
                                        this, &TFFamilias_Produtos_Progressivo::cancelRow);
    layout->addWidget(DBNavigator1);

    Table = new QStandardItemModel(0, 2, this);
    Table->setHorizontalHeaderLabels({QStringLiteral("Quantidade"), QStringLiteral("%-Desconto")});
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(Table);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // AnyKeyPressed lets typing on a cell start editing it directly, without going through
    // editRow. No snapshot is taken for such edits, and mEditingRow is not set.
    DBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    layout->addWidget(DBGrid1, 1);

    DialogButtons::addConfirmCancel(this, layout, &btnConfirmar, &btnCancelar);
    connect(btnConfirmar, &QPushButton::clicked, this, [this] {
        ErrorReporter::guarded([this] {
            // The order matters: first the open editor's text goes into the model, then a row
            // under edit is posted, and then rows() parses every row. Its result is dropped. Any
            // throw skips DiscountConfirmed and accept(), so the dialog stays open.
            commitEditor();
            if (mEditingRow >= 0)
                postRow();
            rows();
            DiscountConfirmed = true;
            accept();
        });
    });
    connect(btnCancelar, &QPushButton::clicked, this, [this] {
        DiscountConfirmed = false;
        reject();
    });
    resize(480, 420);
}

void TFFamilias_Produtos_Progressivo::showEvent(QShowEvent *event)
{
    // Reset on every show, so a dialog reused after an earlier confirmation starts unconfirmed.
    // Escape or closing the window leaves it false.
    DiscountConfirmed = false;
    QDialog::showEvent(event);
    DBGrid1->setFocus();
}

void TFFamilias_Produtos_Progressivo::clearRows()
{
    // Removes every row and forgets any edit in progress, since mEditingRow would otherwise point
    // at a row that no longer exists.
    Table->removeRows(0, Table->rowCount());
    mEditingRow = -1;
    mInserted = false;
}

void TFFamilias_Produtos_Progressivo::appendRow(const Decimal &quantidade, const Decimal &desconto)
{
    // The discount is formatted with 2 as the argument to toBrazilian and the quantity without
    // one. rowAt reads both back with parseBrazilian.
    Table->appendRow({new QStandardItem(quantidade.toBrazilian()), new QStandardItem(desconto.toBrazilian(2))});
}

TFFamilias_Produtos_Progressivo::DiscountRow TFFamilias_Produtos_Progressivo::rowAt(int row) const
{
    DiscountRow r;
    for (int column : {Quantidade, Desconto}) {
        const QString text = Table->index(row, column).data().toString().trimmed();
        const std::optional<Decimal> v = text.isEmpty() ? Decimal() : Decimal::parseBrazilian(text);
        if (!v)
            throw UserError(QStringLiteral("Valor inválido na linha %1: %2...").arg(row + 1).arg(text));
        (column == Quantidade ? r.quantidade : r.desconto) = *v;
    }
    // The discount is checked only after both cells have parsed, so a cell that is not a number is
    // reported before a range problem.
    FlyerPrices::checkPercent(r.desconto);
    return r;
}

QList<TFFamilias_Produtos_Progressivo::DiscountRow> TFFamilias_Produtos_Progressivo::rows() const
{
    QList<DiscountRow> all;
    for (int row = 0; row < Table->rowCount(); ++row)
        all << rowAt(row);
    return all;
}

void TFFamilias_Produtos_Progressivo::commitEditor()
{
    // An open cell editor hands its text to the model when it loses focus.
    if (QWidget *focus = QApplication::focusWidget(); focus && DBGrid1->isAncestorOf(focus))
        DBGrid1->setFocus();
}

void TFFamilias_Produtos_Progressivo::insertRow()
{
    // Committed before appending, so text being typed into another row lands in that row, not in
    // the new one.
    commitEditor();
    Table->appendRow({new QStandardItem(), new QStandardItem()});
    // An inserted row is always the last one. Its snapshot is cleared because cancelRow removes an
    // inserted row instead of restoring it.
    mEditingRow = Table->rowCount() - 1;
    mInserted = true;
    mSnapshot.clear();
    const QModelIndex index = Table->index(mEditingRow, Quantidade);
    DBGrid1->setCurrentIndex(index);
    DBGrid1->edit(index);
}

void TFFamilias_Produtos_Progressivo::deleteRow()
{
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid())
        return;
    // The edit state is cleared even when a different row was being edited, because removing a row
    // shifts the indices of the rows after it.
    Table->removeRow(current.row());
    mEditingRow = -1;
    mInserted = false;
}

void TFFamilias_Produtos_Progressivo::editRow()
{
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid())
        return;
    mEditingRow = current.row();
    mInserted = false;
    // Both cells' texts are kept as shown, not as parsed values, so cancelRow can write back
    // exactly what was there.
    mSnapshot = {Table->index(mEditingRow, Quantidade).data().toString(),
                 Table->index(mEditingRow, Desconto).data().toString()};
    DBGrid1->edit(current);
}

void TFFamilias_Produtos_Progressivo::postRow()
{
    commitEditor();
    // An index past the end, e.g. after rows were cleared, or no edit in progress, leaves nothing
    // to post.
    if (mEditingRow < 0 || mEditingRow >= Table->rowCount())
        return;
    // The parsed row is dropped: the call only makes an invalid row throw. The throw keeps
    // mEditingRow set, so the user can correct the row and post again.
    rowAt(mEditingRow);
    mEditingRow = -1;
    mInserted = false;
}

void TFFamilias_Produtos_Progressivo::cancelRow()
{
    commitEditor();
    if (mEditingRow >= 0 && mEditingRow < Table->rowCount()) {
        // An inserted row has no earlier content, so cancelling removes it. An edited row gets its
        // two snapshot texts back.
        if (mInserted) {
            Table->removeRow(mEditingRow);
        } else {
            Table->setData(Table->index(mEditingRow, Quantidade), mSnapshot.value(0));
            Table->setData(Table->index(mEditingRow, Desconto), mSnapshot.value(1));
        }
    }
    mEditingRow = -1;
    mInserted = false;
}
