/*
 * Builds a view of one table's field definitions. The store's table header fills two line edits,
 * and each of the store's field rows becomes a grid row whose cells follow kFieldListColumns in
 * order. Check columns turn the stored value into a check box; the rest show it as text. The bar's
 * confirm button is taken over to append a blank row. Its restore action returns the window to
 * normal state and places it again.
 */
#include "designer/ui/TFEditor_Campos.h"

#include "designer/ui/DesignerChild.h"
#include "designer/ui/MapEditorBar.h"
#include "designer/ui/PickListDelegate.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Title, the CAMPOS column copied into it, and whether it is a check column.
struct FieldListColumn
{
    const char *title;
    const char *column;
    bool check;
};

// This order fixes the grid's column order. The pick-list delegate set on column 2 depends on
// "Tipo" staying third.
const FieldListColumn kFieldListColumns[] = {
    {"Campo", "CAMPO", false},           {"Título", "TITULO", false},
    {"Tipo", "TIPO", false},             {"Tamanho", "TAMANHO", false},
    {"Casas Decimais", "DECIMAL", false}, {"Largura", "LARGURA", false},
    {"Linhas", "LINHAS", false},         {"Editável", "EDITAVEL", true},
    {"Requerido", "REQUERIDO", true},    {"Visível", "VISIVEL", true},
    {"Formatação", "FORMATACAO", false}, {"Valor Mínimo", "MINIMO", false},
    {"Valor Máximo", "MAXIMO", false},   {"Valor Padrão", "PADRAO", false}};

// A check cell is ticked only when the trimmed value is exactly "S". For example, " S " is
// checked, while "s", "N" or an invalid value leave it unchecked.
QTableWidgetItem *fieldListItem(bool check, const QVariant &value)
{
    auto *item = new QTableWidgetItem;
    if (check) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(value.toString().trimmed() == QLatin1String("S") ? Qt::Checked : Qt::Unchecked);
    } else {
        item->setText(value.toString());
    }
    return item;
}

} // namespace

TFEditor_Campos::TFEditor_Campos(MapRuleStore store, const QString &table, std::function<QSize()> childSize,
                                 QWidget *parent)
    : QWidget(parent), mChildSize(std::move(childSize))
{
    setObjectName(QStringLiteral("FEditor_Campos"));
    setWindowTitle(QStringLiteral("Editor de Campos"));
    setAttribute(Qt::WA_DeleteOnClose);
    const auto [description, guide] = store.tableHeader(table);
    const RowSet rows = store.fieldRows(table);

    auto *layout = new QVBoxLayout(this);
    // The appended row's cells are built from an empty value, so its check columns start unchecked
    // and its text columns start blank.
    const MapEditorBar bar = MapEditorBar::add(this, layout, [this] {
        Grid->insertRow(Grid->rowCount());
        for (int c = 0; c < Grid->columnCount(); ++c)
            Grid->setItem(Grid->rowCount() - 1, c, fieldListItem(kFieldListColumns[c].check, QString()));
    }, [this] {
        // Restore takes the frame out of the maximised or minimised state. It then places the
        // window at the size childSize returns, or an empty QSize when no function was given.
        MapEditorBar::frameOf(this)->showNormal();
        DesignerChild::place(this, mChildSize ? mChildSize() : QSize());
    });
    // The confirm place holds the inclusion: this window confirms nothing.
    BtnIncluir = bar.confirm;
    BtnIncluir->setObjectName(QStringLiteral("BtnIncluir"));
    BtnIncluir->setText(QStringLiteral("Inclusão de um novo campo..."));
    BtnIncluir->setToolTip(BtnIncluir->text());
    // Any shortcut the bar gave the confirm button is cleared, so a row is added only by clicking.
    BtnIncluir->setShortcut(QKeySequence());
    BtnSair = bar.exit;
    BtnMaximizar = bar.maximise;
    BtnMinimizar = bar.minimise;

    auto *header = new QFormLayout;
    EdtDescricao = new QLineEdit(description, this);
    EdtDescricao->setObjectName(QStringLiteral("EdtDescricao"));
    EdtTabelaGuia = new QLineEdit(guide, this);
    EdtTabelaGuia->setObjectName(QStringLiteral("EdtTabelaGuia"));
    header->addRow(QStringLiteral("Descrição"), EdtDescricao);
    header->addRow(QStringLiteral("Tabela Guia"), EdtTabelaGuia);
    layout->addLayout(header);

    const int columns = int(std::size(kFieldListColumns));
    Grid = new QTableWidget(int(rows.rowCount()), columns, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->verticalHeader()->hide();
    for (int c = 0; c < columns; ++c) {
        Grid->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromUtf8(kFieldListColumns[c].title)));
        // A column the dictionary does not hold is left empty.
        const int source = rows.columnIndex(QString::fromLatin1(kFieldListColumns[c].column));
        for (int r = 0; r < rows.rowCount(); ++r)
            Grid->setItem(r, c, fieldListItem(kFieldListColumns[c].check, source >= 0 ? rows.value(r, source) : QVariant()));
    }
    // The Tipo column is edited through a pick list of fixed one-letter codes instead of free
    // text.
    Grid->setItemDelegateForColumn(2, new PickListDelegate(Grid, [] {
        return QStringList{QStringLiteral("+"), QStringLiteral("N"), QStringLiteral("A"), QStringLiteral("D"),
                           QStringLiteral("H"), QStringLiteral("M"), QStringLiteral("L")};
    }));
    layout->addWidget(Grid, 1);
    DesignerChild::place(this, mChildSize ? mChildSize() : QSize());
}
