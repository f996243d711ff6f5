/*
 * A widget that picks the lookup table for one field of a table kept in a MapRuleStore. The left
 * side is a grid of the table's fields, as name and title, with a filter edit above it. The right
 * side is a list of candidate tables, with a search edit above it. Opening preselects the field
 * named by `field` and shows that field's current lookup. Typing jumps through the grid, and Enter
 * in the table edit fills the list through the store. confirm writes the pair back with setLookup,
 * hands the field to the callback and closes; its errors are reported through
 * ErrorReporter::guarded.
 */
#include "designer/ui/TFLookup.h"

#include "common/Errors.h"
#include "designer/MapRuleStore.h"
#include "designer/ui/DesignerChild.h"
#include "designer/ui/MapEditorBar.h"
#include "dialogs/ErrorReporter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

TFLookup::TFLookup(MapRuleStore store, QString table, const QString &field, std::function<void(const QString &)> confirmed,
                   QWidget *parent)
    : QWidget(parent), mStore(store), mTable(std::move(table)), mConfirmed(std::move(confirmed))
{
    setObjectName(QStringLiteral("FLookup"));
    setWindowTitle(QStringLiteral("Lookup"));
    // Qt deletes the widget once it closes, so the close at the end of confirm also ends mStore
    // and mConfirmed.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    // The maximise action maximises the frame that holds this widget, not the widget itself.
    const MapEditorBar bar = MapEditorBar::add(this, layout, [this] { confirm(); },
                                               [this] { MapEditorBar::frameOf(this)->showMaximized(); });
    BtnConfirmar = bar.confirm;
    BtnSair = bar.exit;
    BtnMaximizar = bar.maximise;
    BtnMinimizar = bar.minimise;

    auto *grid = new QGridLayout;
    EdtCampo = new QLineEdit(this);
    EdtCampo->setObjectName(QStringLiteral("EdtCampo"));
    Fields = new QTableWidget(0, 2, this);
    Fields->setObjectName(QStringLiteral("Fields"));
    Fields->setHorizontalHeaderLabels({QStringLiteral("Campo"), QStringLiteral("Título")});
    Fields->setSelectionBehavior(QAbstractItemView::SelectRows);
    Fields->setSelectionMode(QAbstractItemView::SingleSelection);
    Fields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Fields->verticalHeader()->hide();
    EdtTabela = new QLineEdit(this);
    EdtTabela->setObjectName(QStringLiteral("EdtTabela"));
    Tables = new QListWidget(this);
    Tables->setObjectName(QStringLiteral("Tables"));
    grid->addWidget(EdtCampo, 0, 0);
    grid->addWidget(Fields, 1, 0);
    grid->addWidget(EdtTabela, 0, 1);
    grid->addWidget(Tables, 1, 1);
    layout->addLayout(grid, 1);

    const auto fields = mStore.fieldsOf(mTable);
    Fields->setRowCount(int(fields.size()));
    // current stays -1 when no field matches; then no row is selected and the table list stays
    // empty.
    int current = -1;
    for (int r = 0; r < fields.size(); ++r) {
        Fields->setItem(r, 0, new QTableWidgetItem(fields.at(r).first));
        Fields->setItem(r, 1, new QTableWidgetItem(fields.at(r).second));
        // The match ignores case, so a `field` of "codigo" selects a row named "CODIGO"; the last
        // matching row wins.
        if (fields.at(r).first.compare(field, Qt::CaseInsensitive) == 0)
            current = r;
    }
    if (current >= 0) {
        Fields->setCurrentCell(current, 0);
        const QString lookup = mStore.lookupOf(mTable, fields.at(current).first);
        EdtTabela->setText(lookup);
        // An empty lookup leaves the list empty, so confirm refuses until a search fills it.
        listTables(lookup.isEmpty() ? QStringList() : QStringList{lookup});
    }

    connect(EdtCampo, &QLineEdit::textEdited, this, [this](const QString &text) {
        for (int r = 0; r < Fields->rowCount(); ++r) {
            // The first row in grid order wins: with rows "ID", "CODIGO", "CONTA", typing "co"
            // selects CODIGO. An emptied edit matches row 0.
            if (Fields->item(r, 0)->text().startsWith(text, Qt::CaseInsensitive)) {
                Fields->setCurrentCell(r, 0);
                return;
            }
        }
    });
    connect(EdtTabela, &QLineEdit::returnPressed, this,
            [this] { ErrorReporter::guarded([this] { listTables(mStore.tablesContaining(EdtTabela->text())); }); });
}

void TFLookup::listTables(const QStringList &names)
{
    Tables->clear();
    Tables->addItems(names);
    // The first name becomes current, so confirm has a table without an extra click.
    if (!names.isEmpty())
        Tables->setCurrentRow(0);
}

void TFLookup::confirm()
{
    ErrorReporter::guarded([this] {
        const int row = Fields->currentRow();
        // The UserError is reported by guarded, and the widget stays open for another try.
        if (row < 0 || !Tables->currentItem())
            throw UserError(QStringLiteral("Selecione o campo e a tabela do lookup."));
        const QString field = Fields->item(row, 0)->text();
        mStore.setLookup(mTable, field, Tables->currentItem()->text());
        // The callback is optional; it runs before the close, while the widget still exists.
        if (mConfirmed)
            mConfirmed(field);
        DesignerChild::close(this);
    });
}
