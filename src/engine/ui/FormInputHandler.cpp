/*
 * Installs itself as the event filter of a form window's planned edits and grids and turns their
 * key presses into the characters 13, 10, 27 and 9, which are routed to grid or edit handlers.
 * Each handler runs through guarded, so a failure is reported to the user instead of escaping the
 * event loop. Grid keys are sorted by the grid's dataset: promotion review grids come first, then
 * bar-code grids, then ordinary and sales grids. Lookup buttons fill a field from the record
 * finder, a file dialog or a postal code dialog, all reached through replaceable function members
 * set in the constructor. The constructor makes the window's rule host the session's field rule
 * host, and the destructor clears it.
 */
#include "engine/ui/FormInputHandler.h"

#include "dialogs/CurrencyEdit.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TFFamilias_Produtos_Encartes.h"
#include "dialogs/TFFamilias_Produtos_Progressivo.h"
#include "common/dataset/DatasetModel.h"
#include "common/session/SessionState.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "engine/rules/DadosError.h"
#include "engine/rules/FieldRules.h"
#include "engine/events/DatasetRecord.h"
#include "engine/events/FormEvents.h"
#include "engine/rules/PromotionReview.h"
#include "engine/rules/SalePrices.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/RuntimeDesigner.h"
#include "engine/ui/TFGrade_Avancada.h"
#include "engine/ui/TFCEP.h"
#include "engine/ui/TFConsulta.h"
#include "engine/ui/TFExecute.h"
#include "engine/ui/TFSubDetail.h"
#include "engine/ui/WindowRuleHost.h"

#include <QAbstractItemDelegate>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

namespace {

// Return and Enter give 13, or 10 with Ctrl held, Esc gives 27 and Tab gives 9. Any other key
// gives the first character of its text, or a null QChar when it types nothing (arrows, function
// keys), which eventFilter passes on untouched.
QChar keyChar(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(event->modifiers() & Qt::ControlModifier ? 10 : 13);
    case Qt::Key_Escape:
        return QChar(27);
    case Qt::Key_Tab:
        return QChar(9);
    default:
        return event->text().isEmpty() ? QChar() : event->text().at(0);
    }
}

// Trims and uppercases so that table and field names compare without regard to case or padding,
// e.g. " produto " matches "PRODUTO".
QString upper(const QString &s)
{
    return s.trimmed().toUpper();
}

// Runs a handler as the window runs its actions: a database error reaches
// the user as the window translates it, and is logged.
void guarded(const std::function<void()> &action)
{
    // The translation runs inside the reporter, so the reporter receives the error already
    // translated.
    ErrorReporter::guarded([&] { DadosError::translating(action); });
}

// The dialogs name their first row after what is reviewed.
void showAs(QWidget &dialog, const QString &label)
{
    // Only labels whose text is exactly one of these three are renamed. Any other label is left as
    // it is.
    static const QStringList kLabels = {QStringLiteral("Família"), QStringLiteral("Família de Produto"),
                                        QStringLiteral("Código de Produto")};
    for (QLabel *l : dialog.findChildren<QLabel *>()) {
        if (kLabels.contains(l->text()))
            l->setText(label);
    }
}

// The bar-code collection grid takes no rows but its readings.
bool isReadOnlyGrid(const TFExecute &window, const DataGrid *grid)
{
    // A grid matches only when a view is flagged barcodeGrid, names a grid, and that name resolves
    // to this same grid pointer.
    for (const PlannedView &view : window.plan().views) {
        if (view.barcodeGrid && !view.gridName.isEmpty() && window.grid(view.gridName) == grid)
            return true;
    }
    return false;
}

// Where typing starts in a new row: the column the cursor is in when it
// can be typed in, else the first one that can.
int typingColumn(const DataGrid *grid)
{
    const QAbstractItemModel *model = grid->model();
    // Editability is judged on the current row, or on row 0 when the grid has no current index.
    const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
    const auto editable = [&](int column) {
        return !grid->isColumnHidden(column) && (model->flags(model->index(row, column)) & Qt::ItemIsEditable);
    };
    // Without a current index the grid's selected column is used. When that column is hidden, out
    // of range or read-only, the first visible editable column wins, and 0 when there is none.
    // Example: the cursor sits in hidden column 2 and column 0 is read-only, so column 1 is
    // returned.
    const int current = grid->currentIndex().isValid() ? grid->currentIndex().column() : grid->selectedColumn();
    if (current >= 0 && current < model->columnCount() && editable(current))
        return current;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (editable(c))
            return c;
    }
    return 0;
}

} // namespace

// Parented to the window, so Qt deletes the handler along with it.
FormInputHandler::FormInputHandler(TFExecute &window, SessionState &session)
    : QObject(&window), mWindow(window), mSession(session), mHost(std::make_unique<WindowRuleHost>(&window, &session))
{
    // The default finder picks a single record (false) and is parented to the window.
    pickRecord = [this](const QString &table, const LookupCondition &condition) {
        return TFConsulta::pick(mSession, table, condition, false, &mWindow);
    };
    // A cancel gives nullopt, so an empty answer is still an answer and stays distinct from a
    // cancel.
    askValue = [this](const QString &title, const QString &label, const QString &value) -> std::optional<QString> {
        bool ok = false;
        const QString answer = QInputDialog::getText(&mWindow, title, label, QLineEdit::Normal, value, &ok);
        return ok ? std::optional<QString>(answer) : std::nullopt;
    };
    // Returns an empty string on cancel, which LookupButtonClick treats as nothing chosen.
    chooseFile = [this](const QString &current) { return QFileDialog::getOpenFileName(&mWindow, {}, current); };

    // Each Edit or LookupEdit control that was actually created is bound to its view's table and
    // field and filtered. Planned controls with no widget are skipped.
    for (const PlannedView &view : mWindow.plan().views) {
        for (const PlannedControl &c : view.controls) {
            if (c.kind == PlannedControlKind::Edit || c.kind == PlannedControlKind::LookupEdit) {
                if (QWidget *edit = mWindow.control(c.name)) {
                    mEdits.insert(edit, {view.table, c.field});
                    edit->installEventFilter(this);
                }
            }
        }
        // Views without a grid stop here, after their edits have been bound.
        DataGrid *grid = mWindow.grid(view.gridName);
        if (!grid)
            continue;
        grid->installEventFilter(this);
        // The ellipsis of a cell opens the lookup for that cell through GridLookupButtonClick.
        connect(grid, &DataGrid::ellipsisClicked, this, [this, grid](const QModelIndex &index) {
            guarded([&] { GridLookupButtonClick(grid, index); });
        });
        // Enter in a cell being typed commits it and reaches the grid as a key.
        connect(grid->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
                [this, grid](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                    // Only the SubmitModelCache hint (Enter in the cell editor) is forwarded.
                    // Other hints, such as moving to the next item, do not act as Enter.
                    if (hint == QAbstractItemDelegate::SubmitModelCache)
                        guarded([&] { GridKeyPress(grid, QChar(13)); });
                });
    }
    connect(&mWindow, &TFExecute::lookupButtonClicked, this,
            [this](const QString &name) { guarded([&] { LookupButtonClick(name); }); });
    // Registers the host with the session. The destructor clears it again so the session never
    // points at a host destroyed with this handler.
    mWindow.session().setFieldRuleHost(mHost.get());
}

FormInputHandler::~FormInputHandler()
{
    mWindow.session().setFieldRuleHost(nullptr);
}

void FormInputHandler::setShell(WindowShell *shell)
{
    mHost->setShell(shell);
}

bool FormInputHandler::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+X is the window's auto-fill, not an editor's cut.
    if (event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent *>(event)->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_X))
        return true;
    // Only key presses go on from here. Every other event follows the base filter.
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *press = static_cast<QKeyEvent *>(event);
    // The grid's own keys for rows, which reach it as keys, not characters.
    if (auto *grid = qobject_cast<DataGrid *>(watched); grid && !isReadOnlyGrid(mWindow, grid)) {
        // The keypad modifier is dropped so that Insert and Delete on the numeric keypad act like
        // the main keys. Bar-code grids never get these row keys.
        const Qt::KeyboardModifiers modifiers = press->modifiers() & ~Qt::KeypadModifier;
        if (press->key() == Qt::Key_Insert && modifiers == Qt::NoModifier) {
            guarded([&] { GridInsertRow(grid); });
            return true;
        }
        if (press->key() == Qt::Key_Delete && modifiers == Qt::ControlModifier) {
            guarded([&] { GridDeleteRow(grid); });
            return true;
        }
    }
    // A key that yields no character is returned unused, so the widget handles it normally.
    const QChar key = keyChar(press);
    if (key.isNull())
        return false;
    bool used = false;
    // Bound edits and grids decide through their handlers. Any other watched object leaves used
    // false, and the key reaches the widget.
    guarded([&] {
        if (auto *grid = qobject_cast<DataGrid *>(watched))
            used = GridKeyPress(grid, key);
        else if (auto *edit = qobject_cast<QLineEdit *>(watched))
            used = EditKeyPress(edit, key);
    });
    return used;
}

// Linear search that compares resolved grid pointers. Returns nullptr when the grid belongs to no
// view.
const PlannedView *FormInputHandler::viewOfGrid(const DataGrid *grid) const
{
    for (const PlannedView &view : mWindow.plan().views) {
        if (!view.gridName.isEmpty() && mWindow.grid(view.gridName) == grid)
            return &view;
    }
    return nullptr;
}

// Returns the first dataset whose table matches after trimming and uppercasing, or nullptr when
// none does.
Dataset *FormInputHandler::datasetOfTable(const QString &table) const
{
    const FormModel &model = mWindow.session().model();
    for (int i = 0; i < model.dataSetCount(); ++i) {
        if (upper(model.dataSet(i).table()) == upper(table))
            return &model.dataSet(i);
    }
    return nullptr;
}

// --- grids ------------------------------------------------------------------

bool FormInputHandler::GridKeyPress(DataGrid *grid, QChar key)
{
    // The order matters. Any grid whose dataset has REG_MASTER_ORIGEM_DRILL is a promotion review
    // grid and takes only Enter on a non-empty dataset, before the bar-code and ordinary checks
    // run.
    Dataset *ds = grid ? grid->dataset() : nullptr;
    if (!ds || !ds->isActive())
        return false;
    if (ds->findField(QStringLiteral("REG_MASTER_ORIGEM_DRILL"))) {
        if (key != QChar(13) || ds->isEmpty())
            return false;
        reviewPromotion(*ds);
        return true;
    }
    const PlannedView *view = viewOfGrid(grid);
    if (view && view->barcodeGrid)
        return barcodeKey(grid, *ds, key);

    // Cleared before the ordinary keys, so it ends up true only when rowAppended runs for this
    // key.
    GridRowAppended = false;
    // Esc leaves a new row nobody typed in as Up does: it goes.
    if (key == QChar(27)) {
        // Esc cancels only an insert that the session's events call an untouched append. An insert
        // with typing, or an edit of an existing row, passes Esc on to the grid.
        if (ds->state() != DatasetState::Insert || !mWindow.session().events().isUntouchedAppend(*ds))
            return false;
        ds->cancel();
        return true;
    }
    // With the option on, Tab counts as Enter in grids.
    const bool enterAsTab = mSession.options.swapTabAndEnter();
    // Ctrl+Enter opens the advanced grid when the window has no sub-detail forms. Otherwise it
    // opens the sub-details, but only while an operation is pending. The key is consumed in every
    // case.
    if (key == QChar(10)) {
        if (mWindow.SubDetailForms.isEmpty())
            TFGrade_Avancada::showFor(mWindow, mSession, *grid, mHost->shell());
        else if (mWindow.session().operationPending())
            openSubDetails(grid, *ds);
        return true;
    }
    if (key != QChar(13) && !(enterAsTab && key == QChar(9)))
        return false;
    // Enter while the dataset is editing appends a new row and puts the cursor in column 0. When
    // the dataset is not editing, the sales grid rules decide.
    if (ds->isEditing()) {
        ds->append();
        rowAppended(grid, *ds, 0);
        return true;
    }
    return salesGridEnter(grid, *ds);
}

void FormInputHandler::rowAppended(DataGrid *grid, Dataset &ds, int column)
{
    // The cursor moves only when the model has rows, mapping the dataset's current row to a grid
    // index in the given column.
    if (grid->model() && grid->model()->rowCount() > 0)
        grid->setCurrentIndex(grid->indexOfDatasetRow(ds.currentRow(), column));
    // The handler's own flag answers for this key only. The pipeline's flag stays set until the
    // save reads it.
    GridRowAppended = true;
    // The save reads it; a later key does not make the row less blank.
    mWindow.savePipeline().gridRowAppended = true;
}

// finishEditing commits a pending cell edit before the append. typingColumn runs before append
// because it reads the current index of the old row.
void FormInputHandler::GridInsertRow(DataGrid *grid)
{
    Dataset *ds = grid ? grid->dataset() : nullptr;
    if (!ds || !ds->isActive())
        return;
    GridRowAppended = false;
    grid->finishEditing();
    const int column = typingColumn(grid);
    ds->append();
    rowAppended(grid, *ds, column);
}

// No isActive check is made here. The removal goes through the window's record operations.
void FormInputHandler::GridDeleteRow(DataGrid *grid)
{
    Dataset *ds = grid ? grid->dataset() : nullptr;
    if (!ds)
        return;
    GridRowAppended = false;
    mWindow.records().removeDetailRow(*ds);
}

bool FormInputHandler::barcodeKey(DataGrid *grid, Dataset &ds, QChar key)
{
    // The first column holds the code and the last holds the count. A one-column grid uses the
    // same field for both.
    const QList<GridColumn> &columns = grid->columns();
    if (columns.isEmpty())
        return false;
    const QString code = columns.first().field;
    const QString count = columns.last().field;
    // The buffer decides per key. Commit stores the collected code as a reading, AskCount asks a
    // new count for the current row when there is one, and None only collects. The key is always
    // consumed, so the grid never types it.
    switch (mBarcode.key(key)) {
    case BarcodeBuffer::Action::Commit:
        BarcodeBuffer::addReading(ds, code, count, mBarcode.takeCode());
        break;
    case BarcodeBuffer::Action::AskCount:
        if (!ds.isEmpty())
            editAsked(ds, count, QStringLiteral("Informe o Valor"), QStringLiteral("Informe o Valor Desejado"));
        break;
    case BarcodeBuffer::Action::None:
        break;
    }
    return true;
}

void FormInputHandler::editAsked(Dataset &ds, const QString &field, const QString &title, const QString &label)
{
    // A cancel leaves the dataset untouched. edit is entered only when not already editing, so an
    // open insert is not restarted.
    Field &f = ds.fieldByName(field);
    const std::optional<QString> answer = askValue(title, label, f.editText());
    if (!answer)
        return;
    if (!ds.isEditing())
        ds.edit();
    // A value the field cannot take is refused and the row stays in edit.
    f.setAsString(*answer);
    ds.post();
}

bool FormInputHandler::authorized()
{
    const AuthorizationResult result = mHost->authorize(mWindow.session().formCode());
    // Requires a successful authorization whose level is not 1.
    return result.authorized() && result.level != 1;
}

bool FormInputHandler::salesGridEnter(DataGrid *grid, Dataset &ds)
{
    const QList<GridColumn> &columns = grid->columns();
    // A sales grid is recognised by BUSCA_PRODUTO as its first column. An empty dataset lets Enter
    // go on.
    if (columns.isEmpty() || upper(columns.first().field) != QLatin1String("BUSCA_PRODUTO") || ds.isEmpty())
        return false;
    const int selected = grid->currentIndex().isValid() ? grid->currentIndex().column() : -1;
    // The current cell's field name, uppercased. With no current cell, or one out of range, it is
    // empty and nothing below matches.
    const QString column = selected >= 0 && selected < columns.size() ? upper(columns[selected].field) : QString();
    // A cancelled quantity still consumes Enter. After the new quantity is set, TOTAL_DESCONTO is
    // recomputed from the product's sale prices, but only when that field exists and the maximum
    // or the default discount is positive.
    if (column == QLatin1String("QUANTIDADE")) {
        Field &quantity = ds.fieldByName(column);
        const std::optional<QString> answer =
            askValue(QStringLiteral("Informa a Quantidade"), QStringLiteral("Quantidade"), quantity.editText());
        if (!answer)
            return true;
        ds.edit();
        quantity.setAsString(*answer);
        const SalePrices prices = SalePrices::read(ds.connection(), ds.fieldByName(QStringLiteral("PRODUTO")).value());
        if (Field *discount = ds.findField(QStringLiteral("TOTAL_DESCONTO"));
            discount && (prices.maximum.signum() > 0 || prices.defaultDiscount.signum() > 0))
            discount->setValue(QVariant::fromValue(prices.totalDiscount(quantity.asDecimal())));
        ds.post();
        return true;
    }
    if (column == QLatin1String("VALOR_UNITARIO") || column == QLatin1String("TOTAL_DESCONTO")) {
        // An unauthorized user's Enter is consumed without asking anything.
        if (!authorized())
            return true;
        if (column == QLatin1String("VALOR_UNITARIO"))
            editAsked(ds, column, QStringLiteral("Informa o Valor Unitário"), QStringLiteral("Valor Unitário"));
        else
            editAsked(ds, column, QStringLiteral("Informa o Desconto"), QStringLiteral("Valor Total de Desconto"));
        return true;
    }
    return false;
}

void FormInputHandler::reviewPromotion(Dataset &ds)
{
    // The review is built from the current row's drill origin and product.
    const PromotionReview review(mWindow.session().connection(), ds.fieldByName(QStringLiteral("REG_MASTER_ORIGEM_DRILL")).value(),
                                 ds.fieldByName(QStringLiteral("PRODUTO")).value());
    const QString type = ds.fieldByName(QStringLiteral("TIPO_PROMOCAO")).asString().trimmed();
    // TIPO_PROMOCAO "2" opens the flyer dialog and "4" the progressive one. Any other type does
    // nothing.
    if (type == QLatin1String("2")) {
        PromotionReview::Flyer flyer = review.flyer();
        auto &dialog = SharedDialogs::get<TFFamilias_Produtos_Encartes>();
        dialog.setWindowTitle(flyer.caption);
        showAs(dialog, flyer.label);
        dialog.Edit1->setText(flyer.code);
        dialog.Edit2->setText(flyer.description);
        dialog.CurrencyEdit1->setValue(flyer.maximum);
        dialog.CurrencyEdit1->setReadOnly(flyer.maximumReadOnly);
        // A grey background marks the maximum as read-only, and white marks it as editable.
        QPalette palette = dialog.CurrencyEdit1->palette();
        palette.setColor(QPalette::Base, flyer.maximumReadOnly ? QColor(0xE8, 0xE8, 0xE8) : QColor(Qt::white));
        dialog.CurrencyEdit1->setPalette(palette);
        dialog.CurrencyEdit2->setValue(flyer.price);
        dialog.CurrencyEdit3->setValue(flyer.discount);
        dialog.DateEdit1->setDate(flyer.validFrom);
        dialog.DateEdit2->setDate(flyer.validTo);
        // The dialog is shared and kept between uses, so the flag is reset first. Otherwise a
        // stale true from an earlier review would count as a confirmation.
        dialog.FlyerConfirmed = false;
        dialog.exec();
        if (!dialog.FlyerConfirmed)
            return;
        // The dialog's prices and dates replace the flyer's before it is confirmed. The row then
        // gets the new price and discount, is marked CONFERIDO "S", and is posted.
        const FlyerPrices prices = dialog.prices();
        flyer.maximum = prices.de;
        flyer.price = prices.por;
        flyer.discount = prices.percent;
        flyer.validFrom = dialog.DateEdit1->date();
        flyer.validTo = dialog.DateEdit2->date();
        review.confirmFlyer(flyer);
        if (!ds.isEditing())
            ds.edit();
        ds.fieldByName(QStringLiteral("PROMO_PRECO_FINAL_NOVO")).setValue(QVariant::fromValue(flyer.price));
        ds.fieldByName(QStringLiteral("PROMO_DESCONTO_PADRAO_NOVO")).setValue(QVariant::fromValue(flyer.discount));
        ds.fieldByName(QStringLiteral("CONFERIDO")).setValue(QStringLiteral("S"));
        ds.post();
        return;
    }
    if (type != QLatin1String("4"))
        return;
    // Taken from the dictionary when the session has one, and otherwise the fixed origin given
    // here.
    const PromotionReview::Origin origin = mSession.dicionario ? PromotionReview::Origin::fromDictionary(*mSession.dicionario)
                                                               : PromotionReview::Origin{540271, 553819};
    const std::optional<PromotionReview::Progressive> progressive = review.progressive(origin);
    // With no progressive data, no dialog is shown.
    if (!progressive)
        return;
    auto &dialog = SharedDialogs::get<TFFamilias_Produtos_Progressivo>();
    dialog.setWindowTitle(progressive->caption);
    showAs(dialog, progressive->label);
    dialog.Edit1->setText(progressive->code);
    dialog.Edit2->setText(progressive->description);
    dialog.Edit3->setText(progressive->tableDescription);
    dialog.DateEdit1->setDate(progressive->validFrom);
    dialog.DateEdit2->setDate(progressive->validTo);
    // The kept dialog's rows are cleared before refilling, so no rows remain from an earlier
    // product.
    dialog.clearRows();
    for (const auto &[quantity, discount] : progressive->quantities)
        dialog.appendRow(quantity, discount);
    // Reset for the same reason as FlyerConfirmed: the dialog is shared.
    dialog.DiscountConfirmed = false;
    dialog.exec();
    if (!dialog.DiscountConfirmed)
        return;
    // The edited quantity and discount pairs are handed to the review. The grid row itself is not
    // changed here.
    QList<std::pair<Decimal, Decimal>> rows;
    for (const TFFamilias_Produtos_Progressivo::DiscountRow &row : dialog.rows())
        rows.append({row.quantidade, row.desconto});
    review.confirmProgressive(rows, origin);
}

void FormInputHandler::openSubDetails(DataGrid *grid, Dataset &ds)
{
    // The first field serves as the key that filters the sub-detail rows.
    if (ds.isEmpty() || ds.fieldCount() == 0)
        return;
    const Field &first = ds.field(0);
    // A fresh row has no key yet: nothing to show under it.
    if (first.isNull())
        return;
    // Each live sub-detail window tied to this grid by ParentGridName and holding a dataset is
    // refiltered and shown modally, one after another. Destroyed windows show up as null QPointers
    // and are skipped.
    for (const QPointer<TFSubDetail> &window : std::as_const(mWindow.SubDetailForms)) {
        if (!window || window->ParentGridName != grid->objectName() || !window->DBGrid1 || !window->DBGrid1->dataset())
            continue;
        Dataset &detail = *window->DBGrid1->dataset();
        // Closed before the filter changes and reopened afterwards, so the new filter takes
        // effect.
        detail.close();
        detail.setFilter(Filter::equals(first.name(), first.value()));
        detail.open();
        window->exec();
    }
}

// --- edits ------------------------------------------------------------------

bool FormInputHandler::EditKeyPress(QLineEdit *edit, QChar key)
{
    // Only edits bound in the constructor are handled.
    const auto binding = mEdits.constFind(edit);
    if (binding == mEdits.constEnd())
        return false;
    const bool enterOrTab = key == QChar(13) || key == QChar(9);
    // For DESCONTO_NO_TOTAL, Enter or Tab asks for the discount after an authorization check, and
    // an unauthorized user's key is consumed. The value is set without a post, and false lets the
    // key still reach the edit.
    if (upper(binding->field) == QLatin1String("DESCONTO_NO_TOTAL") && enterOrTab) {
        if (!authorized())
            return true;
        Dataset *ds = datasetOfTable(binding->table);
        if (!ds || !ds->isActive())
            return false;
        Field &f = ds->fieldByName(binding->field);
        const std::optional<QString> answer =
            askValue(QStringLiteral("Informe o Desconto"), QStringLiteral("Valor do Desconto"), f.editText());
        if (answer) {
            if (!ds->isEditing())
                ds->edit();
            f.setAsString(*answer);
        }
        return false;
    }
    // Every other bound field reacts only to Enter.
    if (key != QChar(13))
        return false;
    // In swap mode Enter only moves focus and is consumed, so automatic child forms are not
    // opened.
    if (mSession.options.swapTabAndEnter()) {
        // Enter moves on as Tab does.
        if (QWidget *next = edit->nextInFocusChain())
            next->setFocus(Qt::TabFocusReason);
        return true;
    }
    // The child forms open first. Returning false still lets the edit receive the Enter.
    openAutoForms(*binding);
    return false;
}

void FormInputHandler::openAutoForms(const EditBinding &binding)
{
    FormSession &session = mWindow.session();
    // Every auto form registered for this table and field opens in turn, and each one must close
    // before the next opens.
    for (const AutoFormField &entry : session.model().autoFormFields()) {
        if (upper(entry.tabela) != upper(binding.table) || upper(entry.campo) != upper(binding.field))
            continue;
        const QString form = entry.formulario.trimmed();
        // The user must have a row in USUARIOS_FORMULARIOS for the form, otherwise the throw stops
        // the remaining forms as well. The check is skipped when the session has no dados.
        if (mSession.dados &&
            mSession.dados
                ->selectValue(QStringLiteral("SELECT FORMULARIO FROM USUARIOS_FORMULARIOS WHERE FORMULARIO = "
                                             ":FORMULARIO AND USUARIO = :USUARIO"),
                              {{QStringLiteral("FORMULARIO"), form}, {QStringLiteral("USUARIO"), mSession.user.userId()}})
                .isNull())
            throw UserError(FieldRules::kAccessDenied);
        // Without a shell no window can open, so the error names the missing TFExecute.
        WindowShell *shell = mHost->shell();
        if (!shell)
            throw UserError(WindowFactory::missingMessage(QStringLiteral("TFExecute")));
        // A detached form window linked to the master key and its value, sharing this window's
        // connection instead of cloning it.
        OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFExecute"), {}, OpenRequest::Mode::Detached);
        request.currentObjectCode = form;
        request.linkFieldName = session.model().masterKey();
        request.linkFieldValue = session.model().masterKeyValue().toLongLong();
        request.cloneConnection = false;
        request.sharedConnection = &session.connection();
        // When the shell hands back something other than a widget, that form is skipped.
        auto *child = qobject_cast<QWidget *>(shell->open(request));
        if (!child)
            continue;
        // Made a dialog of this window, placed 70 pixels below its top, deleted on close and
        // application-modal. The local loop quits on destroyed, so it returns only once the child
        // has closed.
        child->setParent(&mWindow, Qt::Dialog);
        child->move(mWindow.x(), mWindow.y() + 70);
        child->setAttribute(Qt::WA_DeleteOnClose);
        child->setWindowModality(Qt::ApplicationModal);
        QEventLoop loop;
        connect(child, &QObject::destroyed, &loop, &QEventLoop::quit);
        child->show();
        loop.exec();
    }
}

// --- lookup buttons ---------------------------------------------------------

void FormInputHandler::LookupButtonClick(const QString &buttonName)
{
    // The tooltip gives the kind of lookup and What's This gives "TABLE.FIELD", e.g.
    // "CLIENTES.CEP" splits into CLIENTES and CEP. Without a dot, indexOf gives -1, so both parts
    // are the whole keyword.
    QWidget *button = mWindow.control(buttonName);
    if (!button)
        return;
    const QString hint = button->toolTip();
    const QString keyword = button->whatsThis();
    const qsizetype dot = keyword.indexOf(QLatin1Char('.'));
    const QString table = keyword.left(dot);
    const QString fieldName = keyword.mid(dot + 1);
    Dataset *ds = datasetOfTable(table);
    if (!ds || !ds->isActive())
        return;
    Field &field = ds->fieldByName(fieldName);

    QString answer;
    // The file dialog starts from the field's current value.
    if (hint == QLatin1String("SYSTEM-FILE")) {
        answer = chooseFile(field.asString());
    } else if (hint == QLatin1String("CEP")) {
        // The newer search hands back the row's key, the older the code itself.
        const bool byRecord = keyword.contains(QLatin1String("REGISTRO_CEP"));
        // Kept from first use, as every shared dialog.
        PostalCodeSearch &dialog = byRecord ? static_cast<PostalCodeSearch &>(SharedDialogs::get<TFCEP_Novo>())
                                            : static_cast<PostalCodeSearch &>(SharedDialogs::get<TFCEP>());
        // The connection is set each time because the dialog is kept from first use.
        dialog.setConnection(mSession.dados.get());
        {
            // The hold lasts only while the dialog runs and is released as soon as it closes.
            const RuntimeDesignerHold hold(RuntimeDesigner::of(&mWindow));
            dialog.exec();
        }
        // The two dialogs report their result under different property names.
        answer = dialog.property(byRecord ? "CepRecordResult" : "CepResult").toString();
    } else {
        // Every other button uses the field's lookup, and there is none when the field has no
        // lookup. Its special SQL is bound to the master record to form the finder's condition.
        const TLookup *lookup = mWindow.session().model().lookupOfField(field);
        if (!lookup)
            return;
        const DatasetRecord master(mWindow.session().model().masterDataSet());
        answer = pickRecord(lookup->lookupTable, LookupCondition::fromSpecialSql(lookup->specialSql, master));
    }
    // An empty answer means cancel: the field is untouched and the dataset is not put into edit.
    if (answer.isEmpty())
        return;
    if (!ds->isEditing())
        ds->edit();
    field.setAsString(answer);
}

void FormInputHandler::GridLookupButtonClick(DataGrid *grid, const QModelIndex &index)
{
    Dataset *ds = grid ? grid->dataset() : nullptr;
    // Stays empty when there is no grid, so the range check below rejects the click.
    const QList<GridColumn> &columns = grid ? grid->columns() : QList<GridColumn>();
    // The ellipsis in column n fills the field of column n-1, so column 0 never qualifies.
    // Example: a click in column 3 runs the lookup of column 2's field.
    if (!ds || !ds->isActive() || index.column() < 1 || index.column() >= columns.size())
        return;
    Field *key = ds->findField(columns[index.column() - 1].field);
    const TLookup *lookup = key ? mWindow.session().model().lookupOfField(*key) : nullptr;
    if (!lookup)
        return;
    const DatasetRecord master(mWindow.session().model().masterDataSet());
    const QString answer = pickRecord(lookup->lookupTable, LookupCondition::fromSpecialSql(lookup->specialSql, master));
    if (answer.isEmpty())
        return;
    // The key is assigned but not posted, and the row stays in edit.
    if (!ds->isEditing())
        ds->edit();
    key->setAsString(answer);
}
