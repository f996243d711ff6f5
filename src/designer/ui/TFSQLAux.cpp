/*
 * An SQL SELECT assistant in a modal dialog. mModel (a SelectModel) is the single state the whole
 * dialog works from. Table drops, column toggles, joins, grid edits and clause edits each change
 * mModel and then call builderChanged. builderChanged writes the SQL into Memo1 and redraws every
 * view through showModel. Text typed straight into Memo1 is read back on focus loss by readMemo.
 * Text the reader cannot parse clears mDrawable and disables the builder, while the text stays as
 * typed. mFilling stops handlers from reacting to showModel's own widget updates. mLastText stops
 * the same text from being parsed twice.
 */
#include "designer/ui/TFSQLAux.h"

#include "designer/SelectPreview.h"
#include "designer/SelectSqlReader.h"
#include "designer/SelectSqlWriter.h"
#include "designer/TableCatalogue.h"
#include "designer/ui/CodeEditor.h"
#include "designer/ui/SelectDiagram.h"
#include "designer/ui/TFSQLView.h"
#include "dialogs/ErrorReporter.h"
#include "engine/ui/QsciHeaders.h"
#include "engine/ui/SqlEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The tables and views, each with its columns; a table is dragged by its
// name onto the diagram.
class SqlAuxObjectTree final : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Only the first dragged item counts, and a column item drags its parent table, so the diagram
    // always receives a table name.
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        if (items.isEmpty())
            return nullptr;
        QTreeWidgetItem *item = items.first();
        if (item->parent())
            item = item->parent();
        auto *data = new QMimeData;
        data->setData(SelectDiagram::tableMimeType(), item->text(0).toUtf8());
        data->setText(item->text(0));
        return data;
    }
    // The only format offered is the diagram's table MIME type, the same one mimeData fills.
    QStringList mimeTypes() const override { return {SelectDiagram::tableMimeType()}; }
};

// The slot is shared by the whole process. Being a QPointer, it turns null when the kept dialog is
// destroyed, so kept() then returns null.
QPointer<TFSQLAux> &sqlAuxKeptSlot()
{
    static QPointer<TFSQLAux> slot;
    return slot;
}

const QStringList &sqlAuxAggregates()
{
    // The empty first entry is the "no aggregate" choice.
    static const QStringList names = {QString(), QStringLiteral("SUM"), QStringLiteral("COUNT"), QStringLiteral("AVG"),
                                      QStringLiteral("MIN"), QStringLiteral("MAX")};
    return names;
}

// For example, orders ("nome", ascending) and ("data", descending) give "nome, data DESC".
QString sqlAuxOrderText(const QList<SelectOrder> &orders)
{
    QStringList items;
    for (const SelectOrder &o : orders)
        items << (o.descending ? o.expression + QStringLiteral(" DESC") : o.expression);
    return items.join(QStringLiteral(", "));
}

} // namespace

TFSQLAux *TFSQLAux::kept()
{
    return sqlAuxKeptSlot().data();
}

void TFSQLAux::keep(TFSQLAux *assistant)
{
    sqlAuxKeptSlot() = assistant;
}

TFSQLAux::TFSQLAux(Connection &data, const SessionVariables &variables, QWidget *parent)
    : QDialog(parent), mData(data), mVariables(variables)
{
    setObjectName(QStringLiteral("FSQLAux"));
    setWindowTitle(QStringLiteral("Assistente de Instruções SQL"));
    setModal(true);
    // A dialog of the main window's, not a window of its own in the
    // taskbar; a plain QDialog with a parent already is one.
    resize(1000, 700);
    // build must run first, because loadCatalogue fills ObjectTree and DiagramScene, which build
    // creates.
    build();
    loadCatalogue();
}

TFSQLAux::~TFSQLAux() = default;

void TFSQLAux::build()
{
    auto *layout = new QVBoxLayout(this);
    auto *vertical = new QSplitter(Qt::Vertical, this);
    layout->addWidget(vertical, 1);

    auto *top = new QSplitter(Qt::Horizontal, vertical);
    ObjectTree = new SqlAuxObjectTree(top);
    ObjectTree->setObjectName(QStringLiteral("ObjectTree"));
    ObjectTree->setHeaderLabel(QStringLiteral("Tabelas e Visões"));
    ObjectTree->setDragEnabled(true);
    ObjectTree->setDragDropMode(QAbstractItemView::DragOnly);
    // Only top-level table items add a source; a double-clicked column is ignored.
    connect(ObjectTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (item && !item->parent())
            addTable(item->text(0), DiagramScene->nextPlace());
    });
    DiagramScene = new SelectDiagram(this);
    Diagram = new QGraphicsView(DiagramScene, top);
    Diagram->setObjectName(QStringLiteral("Diagram"));
    Diagram->setAcceptDrops(true);
    Diagram->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Diagram->setSceneRect(0, 0, 2000, 1200);
    top->addWidget(ObjectTree);
    top->addWidget(Diagram);
    top->setStretchFactor(1, 3);

    auto *middle = new QWidget(vertical);
    auto *middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    ColumnsGrid = new QTableWidget(0, 3, middle);
    ColumnsGrid->setObjectName(QStringLiteral("ColumnsGrid"));
    ColumnsGrid->setHorizontalHeaderLabels({QStringLiteral("Coluna ou Expressão"), QStringLiteral("Agregação"),
                                            QStringLiteral("Apelido")});
    ColumnsGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    ColumnsGrid->verticalHeader()->setDefaultSectionSize(22);
    // cellChanged also fires while the grid is being filled, so columnEdited checks mFilling.
    connect(ColumnsGrid, &QTableWidget::cellChanged, this, &TFSQLAux::columnEdited);
    middleLayout->addWidget(ColumnsGrid, 3);
    auto *clauses = new QFormLayout;
    CheckDistinct = new QCheckBox(QStringLiteral("Somente linhas distintas (DISTINCT)"), middle);
    CheckDistinct->setObjectName(QStringLiteral("CheckDistinct"));
    connect(CheckDistinct, &QCheckBox::toggled, this, [this](bool on) {
        // Without the mFilling check, showModel's setChecked would feed the model back into
        // itself.
        if (mFilling || !mDrawable)
            return;
        mModel.distinct = on;
        builderChanged();
    });
    clauses->addRow(CheckDistinct);
    auto clause = [&](const char *name, const QString &label) {
        auto *edit = new QLineEdit(middle);
        edit->setObjectName(QLatin1String(name));
        // editingFinished fires on Enter or on focus loss.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { clauseEdited(edit); });
        clauses->addRow(label, edit);
        return edit;
    };
    EdtWhere = clause("EdtWhere", QStringLiteral("Filtro (WHERE):"));
    EdtGroupBy = clause("EdtGroupBy", QStringLiteral("Agrupamento (GROUP BY):"));
    EdtHaving = clause("EdtHaving", QStringLiteral("Filtro dos Grupos (HAVING):"));
    EdtOrderBy = clause("EdtOrderBy", QStringLiteral("Ordenação (ORDER BY):"));
    middleLayout->addLayout(clauses, 2);

    auto *bottom = new QWidget(vertical);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    LblBuilder = new QLabel(bottom);
    LblBuilder->setObjectName(QStringLiteral("LblBuilder"));
    LblBuilder->setStyleSheet(QStringLiteral("color: #a00000"));
    LblBuilder->hide();
    bottomLayout->addWidget(LblBuilder);
    Memo1 = makeCodeEditor(CodeLanguage::Sql, bottom);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Focus lands on the inner scintilla widget, so the filter must watch that widget for focus
    // loss.
    Memo1->scintilla()->installEventFilter(this);
    bottomLayout->addWidget(Memo1);
    vertical->setStretchFactor(0, 3);
    vertical->setStretchFactor(2, 2);
    vertical->setSizes({330, 150, 200});

    auto *buttons = new QHBoxLayout;
    auto button = [&](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    BtnLimpar = button("BtnLimpar", QStringLiteral("Limpar"));
    BtnVisualizar = button("BtnVisualizar", QStringLiteral("Visualizar"));
    buttons->addStretch(1);
    BtnFechar = button("BtnFechar", QStringLiteral("Fechar"));
    layout->addLayout(buttons);
    connect(BtnLimpar, &QPushButton::clicked, this, &TFSQLAux::clearAll);
    connect(BtnVisualizar, &QPushButton::clicked, this, &TFSQLAux::preview);
    connect(BtnFechar, &QPushButton::clicked, this, &QDialog::accept);

    connect(DiagramScene, &SelectDiagram::tableDropped, this,
            [this](const QString &table, QPointF at) { addTable(table, at); });
    connect(DiagramScene, &SelectDiagram::columnToggled, this, [this](const QString &q, const QString &c) {
        if (!mDrawable)
            return;
        mModel.setColumn(q, c, !mModel.hasColumn(q, c));
        builderChanged();
    });
    connect(DiagramScene, &SelectDiagram::columnsJoined, this,
            [this](const QString &qa, const QString &ca, const QString &qb, const QString &cb) {
                // join reports whether it changed the model, and only a change rewrites the SQL.
                if (mDrawable && mModel.join(qa, ca, qb, cb))
                    builderChanged();
            });
    connect(DiagramScene, &SelectDiagram::joinKindChosen, this, [this](int source, SelectSource::Join kind) {
        // Source 0 is the first table and carries no join, so only indices from 1 to the last
        // source are accepted.
        if (!mDrawable || source <= 0 || source >= mModel.sources.size())
            return;
        mModel.sources[source].join = kind;
        builderChanged();
    });
    connect(DiagramScene, &SelectDiagram::joinRemoved, this, [this](int source, int condition) {
        if (!mDrawable || source <= 0 || source >= mModel.sources.size())
            return;
        SelectSource &s = mModel.sources[source];
        if (condition >= 0 && condition < s.conditions.size())
            s.conditions.removeAt(condition);
        // A join left without conditions falls back to a plain comma.
        if (s.conditions.isEmpty())
            s.join = SelectSource::Join::Comma;
        builderChanged();
    });
    connect(DiagramScene, &SelectDiagram::sourceRemoved, this, [this](int source) {
        if (!mDrawable)
            return;
        mModel.removeSource(source);
        builderChanged();
    });
    // This first fill gives the empty model its single blank row for typing a column.
    fillColumnsGrid();
}

void TFSQLAux::loadCatalogue()
{
    QHash<QString, QStringList> columns;
    // A failure while reading the catalogue is reported, and whatever was gathered so far still
    // reaches the diagram.
    ErrorReporter::guarded([&] {
        const QList<CatalogueObject> objects = TableCatalogue(mData).objects();
        for (const CatalogueObject &o : objects) {
            auto *item = new QTreeWidgetItem(ObjectTree, {o.name});
            for (const QString &c : o.columns)
                new QTreeWidgetItem(item, {c});
            columns.insert(o.name, o.columns);
        }
    });
    DiagramScene->setCatalogue(std::move(columns));
}

bool TFSQLAux::eventFilter(QObject *watched, QEvent *event)
{
    // Typed SQL is parsed only when the editor loses focus, not on each keystroke.
    if (event->type() == QEvent::FocusOut && Memo1 && watched == Memo1->scintilla())
        readMemo();
    return QDialog::eventFilter(watched, event);
}

void TFSQLAux::clearAll()
{
    mModel = SelectModel();
    Memo1->setPlainText(QString());
    mLastText.clear();
    setDrawable(true);
    showModel();
}

void TFSQLAux::load(const QString &statement)
{
    // clearAll empties mLastText, so readMemo parses the new statement instead of skipping it as
    // unchanged.
    clearAll();
    Memo1->setPlainText(statement);
    readMemo();
}

void TFSQLAux::readMemo()
{
    const QString text = Memo1->toPlainText();
    // builderChanged stores its own output here, so a focus loss after a builder edit does not
    // parse that text back.
    if (text == mLastText)
        return;
    mLastText = text;
    // Blank or whitespace-only text resets to an empty model that can still be drawn.
    if (text.trimmed().isEmpty()) {
        mModel = SelectModel();
        setDrawable(true);
        showModel();
        return;
    }
    const std::optional<SelectModel> read = SelectSqlReader::read(text);
    if (!read) {
        // The last readable model is kept but frozen; the editor keeps the text as it was typed.
        setDrawable(false);
        return;
    }
    mModel = *read;
    setDrawable(true);
    showModel();
}

void TFSQLAux::setDrawable(bool drawable)
{
    mDrawable = drawable;
    for (QWidget *w : {static_cast<QWidget *>(Diagram), static_cast<QWidget *>(ColumnsGrid),
                       static_cast<QWidget *>(CheckDistinct), static_cast<QWidget *>(EdtWhere),
                       static_cast<QWidget *>(EdtGroupBy), static_cast<QWidget *>(EdtHaving),
                       static_cast<QWidget *>(EdtOrderBy)})
        w->setEnabled(drawable);
    // With dragging off, a double-click on the tree still reaches addTable, which returns at once
    // while not drawable.
    ObjectTree->setDragEnabled(drawable);
    LblBuilder->setText(drawable ? QString()
                                 : QStringLiteral("O assistente não consegue desenhar esta instrução: ela fica no "
                                                  "editor como foi escrita."));
    LblBuilder->setVisible(!drawable);
}

void TFSQLAux::addTable(const QString &table, QPointF at)
{
    if (!mDrawable || table.isEmpty())
        return;
    SelectSource source;
    source.table = table;
    // The alias is set only when the qualifier differs from the table name.
    const QString qualifier = mModel.freeQualifier(table);
    if (qualifier != table)
        source.alias = qualifier;
    // The first source starts with no join; later ones start as a comma until the user draws a
    // join.
    source.join = mModel.sources.isEmpty() ? SelectSource::Join::None : SelectSource::Join::Comma;
    DiagramScene->placeSource(qualifier, at);
    mModel.sources.append(source);
    builderChanged();
}

void TFSQLAux::builderChanged()
{
    // The SQL uses the editor's own line ending, and mLastText matches Memo1, so readMemo skips
    // this text.
    const QString text = SelectSqlWriter::write(mModel, Memo1->lineEnd());
    Memo1->setPlainText(text);
    mLastText = text;
    showModel();
}

void TFSQLAux::showModel()
{
    // mFilling stays set for the whole redraw, so every handler that checks it ignores these
    // programmatic updates.
    mFilling = true;
    DiagramScene->draw(mModel);
    fillColumnsGrid();
    CheckDistinct->setChecked(mModel.distinct);
    EdtWhere->setText(mModel.where);
    EdtGroupBy->setText(mModel.groupBy.join(QStringLiteral(", ")));
    EdtHaving->setText(mModel.having);
    EdtOrderBy->setText(sqlAuxOrderText(mModel.orderBy));
    mFilling = false;
}

void TFSQLAux::fillColumnsGrid()
{
    // The previous flag is restored, not cleared, because showModel calls here with mFilling
    // already set.
    const bool filling = mFilling;
    mFilling = true;
    // One row more than the columns: typing there adds a column.
    ColumnsGrid->setRowCount(0);
    // Clearing first discards the old items and combo boxes. For example, 2 columns give 3 rows,
    // and the third row is blank with its combo disabled.
    ColumnsGrid->setRowCount(int(mModel.columns.size()) + 1);
    for (int r = 0; r < ColumnsGrid->rowCount(); ++r) {
        const SelectColumn column = r < mModel.columns.size() ? mModel.columns.at(r) : SelectColumn();
        ColumnsGrid->setItem(r, 0, new QTableWidgetItem(column.expression));
        ColumnsGrid->setItem(r, 2, new QTableWidgetItem(column.alias));
        auto *aggregate = new QComboBox(ColumnsGrid);
        aggregate->addItems(sqlAuxAggregates());
        // An aggregate read from SQL that is not in the list is appended, so setCurrentText can
        // show it.
        if (!column.aggregate.isEmpty() && aggregate->findText(column.aggregate) < 0)
            aggregate->addItem(column.aggregate);
        aggregate->setCurrentText(column.aggregate);
        aggregate->setEnabled(r < mModel.columns.size());
        connect(aggregate, &QComboBox::currentTextChanged, this,
                [this, r](const QString &text) { aggregateChosen(r, text); });
        ColumnsGrid->setCellWidget(r, 1, aggregate);
    }
    mFilling = filling;
}

void TFSQLAux::columnEdited(int row, int column)
{
    // Column 1 holds the combo box, whose changes go to aggregateChosen instead.
    if (mFilling || !mDrawable || column == 1)
        return;
    const QString text = ColumnsGrid->item(row, column) ? ColumnsGrid->item(row, column)->text().trimmed() : QString();
    if (row >= mModel.columns.size()) {
        // The extra row takes only a non-empty expression; an alias typed there alone is ignored.
        if (column != 0 || text.isEmpty())
            return;
        mModel.columns.append(SelectColumn{text, {}, {}});
    } else if (column == 0 && text.isEmpty()) {
        // Emptying an expression removes that column from the model.
        mModel.columns.removeAt(row);
    } else if (column == 0) {
        mModel.columns[row].expression = text;
    } else {
        mModel.columns[row].alias = text;
    }
    // The grid is rebuilt after the edit that called here has ended.
    QMetaObject::invokeMethod(this, [this] { builderChanged(); }, Qt::QueuedConnection);
}

void TFSQLAux::aggregateChosen(int row, const QString &aggregate)
{
    // The blank row's combo is disabled, but its row index is still refused here.
    if (mFilling || !mDrawable || row >= mModel.columns.size())
        return;
    mModel.columns[row].aggregate = aggregate;
    // The call is queued because the rebuild deletes the combo box that is emitting this signal.
    QMetaObject::invokeMethod(this, [this] { builderChanged(); }, Qt::QueuedConnection);
}

void TFSQLAux::clauseEdited(QLineEdit *edit)
{
    if (mFilling || !mDrawable)
        return;
    const QString text = edit->text().trimmed();
    // The edit is applied to a copy, so the comparison below can detect a rejected or unchanged
    // input.
    SelectModel changed = mModel;
    // A condition that does not scan (an open quote) would leave Memo1
    // with a text the builder cannot read back.
    const bool scans = SelectSqlReader::listItems(text).has_value();
    // WHERE and HAVING are stored as plain text once they scan; GROUP BY and ORDER BY are stored
    // only if they split into items.
    if (edit == EdtWhere && scans) {
        changed.where = text;
    } else if (edit == EdtHaving && scans) {
        changed.having = text;
    } else if (edit == EdtGroupBy) {
        const std::optional<QStringList> items = SelectSqlReader::listItems(text);
        if (items)
            changed.groupBy = *items;
    } else if (edit == EdtOrderBy) {
        const std::optional<QList<SelectOrder>> items = SelectSqlReader::orderItems(text);
        if (items)
            changed.orderBy = *items;
    }
    // Rejected or unchanged input redraws from the model, which puts the last accepted text back
    // into the edit.
    if (changed == mModel) {
        showModel();
        return;
    }
    mModel = changed;
    builderChanged();
}

void TFSQLAux::preview()
{
    // The editor text is read first, so the builder matches the statement being previewed.
    readMemo();
    ErrorReporter::guarded([this] {
        // A single SelectPreview is made on first use and reused for later previews.
        if (!mPreview)
            mPreview = std::make_unique<SelectPreview>(mData, mVariables);
        mPreview->open(Memo1->toPlainText());
        // The guard closes the preview when the block ends, whether exec returns normally or
        // showRows throws.
        const auto closed = qScopeGuard([this] { mPreview->close(); });
        if (!FSQLView)
            FSQLView = new TFSQLView(this);
        FSQLView->showRows(*mPreview);
        FSQLView->exec();
        // The view is kept for the next preview but emptied once it is closed.
        FSQLView->clear();
    });
}
