/*
 * Shows a form's detail grid in its own modal window over the same dataset, with navigation,
 * printing, spreadsheet export and one value written into a whole column. showFor takes the shared
 * instance, binds it with start, runs it and always unbinds it with release, so start must come
 * before any other use and the dataset pointer is null outside an opening. The navigator's
 * actions, print, export and the column update all read mDataset and mColumns, which start fills
 * from the visible grid columns. table() fetches every pending row and is the single source for
 * both printing and export. Errors from the actions go through ErrorReporter, and navigator errors
 * are also translated by DadosError.
 */
#include "engine/ui/TFGrade_Avancada.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/install/UserFiles.h"
#include "common/results/QueryExport.h"
#include "common/session/SessionState.h"
#include "common/session/WindowShell.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TablePrint.h"
#include "engine/form/FormModel.h"
#include "engine/form/FormSession.h"
#include "engine/grids/ColumnUpdate.h"
#include "engine/rules/DadosError.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/FormInputHandler.h"
#include "engine/ui/TFExecute.h"

#include <QDesktopServices>
#include <QDir>
#include <QInputDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QPrinter>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

TFGrade_Avancada::TFGrade_Avancada(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FGrade_Avancada"));
    setWindowTitle(QStringLiteral("Grade Avançada..."));
    resize(900, 560);
    auto *layout = new QVBoxLayout(this);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    Navigator = new QToolBar(this);
    Navigator->setObjectName(QStringLiteral("Navigator"));
    layout->addWidget(ToolBar);
    layout->addWidget(Navigator);
    cxGrid1 = new DataGrid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    layout->addWidget(cxGrid1, 1);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // The list stays hidden until the column update is asked for; the event filter gives it Enter
    // to choose and Escape to close.
    ListBox1->hide();
    ListBox1->installEventFilter(this);
    layout->addWidget(ListBox1);

    Fechar = ToolBar->addAction(QStringLiteral("Fechar"));
    Fechar->setObjectName(QStringLiteral("Fechar"));
    connect(Fechar, &QAction::triggered, this, &QDialog::reject);
    Impressao = ToolBar->addAction(QStringLiteral("Impressão"));
    Impressao->setObjectName(QStringLiteral("Impressao"));
    Impressao->setToolTip(QStringLiteral("Impressão"));
    connect(Impressao, &QAction::triggered, this, [this] { ErrorReporter::guarded([this] { print(); }); });
    Exportacao = ToolBar->addAction(QStringLiteral("Excel"));
    Exportacao->setObjectName(QStringLiteral("Exportacao"));
    Exportacao->setToolTip(QStringLiteral("Exportação dos dados para MS-Excel"));
    connect(Exportacao, &QAction::triggered, this, [this] { ErrorReporter::guarded([this] { exportClicked(); }); });
    AtualizaColuna = ToolBar->addAction(QStringLiteral("Coluna"));
    AtualizaColuna->setObjectName(QStringLiteral("AtualizaColuna"));
    // The hint the column update has always carried.
    AtualizaColuna->setToolTip(QStringLiteral("Impressão"));
    // Lists the captions of mColumns, so list row i is column i, which is the index that
    // updateColumn receives.
    connect(AtualizaColuna, &QAction::triggered, this, [this] {
        ListBox1->clear();
        for (const GridColumn &column : std::as_const(mColumns))
            ListBox1->addItem(column.title);
        ListBox1->show();
        ListBox1->setFocus();
        if (ListBox1->count() > 0)
            ListBox1->setCurrentRow(0);
    });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { chooseColumn(); });

    // Each entry gives a navigator button its object name, glyph, hint and action; a true
    // `changes` makes start disable the button when the window only views a record.
    const struct
    {
        const char *name;
        const char *glyph;
        const char *hint;
        bool changes;
        std::function<void(TFGrade_Avancada &)> action;
    } buttons[] = {
        {"First", "|◀", "Primeiro", false, [](TFGrade_Avancada &w) { w.mDataset->first(); }},
        {"Prior", "◀", "Anterior", false, [](TFGrade_Avancada &w) { w.mDataset->prior(); }},
        {"Next", "▶", "Próximo", false, [](TFGrade_Avancada &w) { w.mDataset->next(); }},
        {"Last", "▶|", "Último", false, [](TFGrade_Avancada &w) { w.mDataset->last(); }},
        {"Insert", "+", "Incluir", true, [](TFGrade_Avancada &w) { w.mWindow->input()->GridInsertRow(w.mFormGrid); }},
        {"Delete", "−", "Excluir", true, [](TFGrade_Avancada &w) { w.mWindow->input()->GridDeleteRow(w.mFormGrid); }},
        {"Edit", "▲", "Alterar", true, [](TFGrade_Avancada &w) { w.mDataset->edit(); }},
        {"Post", "✓", "Gravar", true, [](TFGrade_Avancada &w) { w.mDataset->post(); }},
        {"Cancel", "✗", "Cancelar", true, [](TFGrade_Avancada &w) { w.mDataset->cancel(); }},
        {"Refresh", "↻", "Atualizar", false, [](TFGrade_Avancada &w) { w.mDataset->refresh(); }},
        {"Bookmark", "☆", "Marcar", false, [](TFGrade_Avancada &w) { w.mBookmark = w.mDataset->currentRow(); }},
        {"GotoBookmark", "★", "Ir para a marca", false,
         [](TFGrade_Avancada &w) {
             // Rows deleted since the mark was set can leave it past the end; with 10 rows a mark
             // of 10 is ignored, and an unset mark (-1) is ignored as well.
             if (w.mBookmark >= 0 && w.mBookmark < w.mDataset->rowCount())
                 w.mDataset->moveTo(w.mBookmark);
         }},
    };
    for (const auto &b : buttons) {
        QAction *action = Navigator->addAction(QString::fromUtf8(b.glyph));
        action->setObjectName(QString::fromLatin1(b.name));
        action->setToolTip(QString::fromUtf8(b.hint));
        action->setProperty("changes", b.changes);
        // The action is copied into the slot, so it outlives the local table; navigate skips it
        // when no dataset is bound.
        connect(action, &QAction::triggered, this, [this, run = b.action] { navigate([this, run] { run(*this); }); });
    }
}

void TFGrade_Avancada::showFor(TFExecute &window, SessionState &session, DataGrid &grid, WindowShell *shell)
{
    // The same instance serves every opening, so everything bound by start must be undone by
    // release.
    TFGrade_Avancada &dialog = SharedDialogs::get<TFGrade_Avancada>();
    dialog.start(window, session, grid, shell);
    // Release runs in its destructor, so the dialog is unbound even when exec() exits by an
    // exception.
    struct Release
    {
        TFGrade_Avancada &dialog;
        ~Release() { dialog.release(); }
    } release{dialog};
    dialog.exec();
}

void TFGrade_Avancada::start(TFExecute &window, SessionState &session, DataGrid &grid, WindowShell *shell)
{
    mWindow = &window;
    mSession = &session;
    mShell = shell;
    mFormGrid = &grid;
    mDataset = grid.dataset();
    mBookmark = -1;
    const Dataset &master = window.session().model().masterDataSet();
    // The title ends with the master's first field; a master with no fields gives "Title - ".
    const QString key = master.fieldCount() > 0 ? master.field(0).asString() : QString();
    setWindowTitle(window.windowTitle() + QStringLiteral(" - ") + key);
    const bool viewOnly = window.session().endMode() == FormEndMode::View;
    mColumns.clear();
    // Each column is a copy, so forcing readOnly in view mode leaves the form grid's own columns
    // unchanged; hidden columns are neither shown, printed, exported nor listed for update.
    for (GridColumn column : grid.columns()) {
        if (!column.visible)
            continue;
        column.readOnly = column.readOnly || viewOnly;
        mColumns << column;
    }
    for (QAction *action : Navigator->actions())
        action->setEnabled(!(viewOnly && action->property("changes").toBool()));
    AtualizaColuna->setEnabled(!viewOnly);
    ListBox1->hide();
    cxGrid1->setDataset(mDataset, mColumns);
}

void TFGrade_Avancada::release()
{
    // Detaches the grid before the dataset pointer is dropped, so it holds no reference to a
    // dataset the form may close.
    cxGrid1->setDataset(nullptr);
    mColumns.clear();
    ListBox1->clear();
    mDataset = nullptr;
    mFormGrid = nullptr;
    mWindow = nullptr;
}

void TFGrade_Avancada::navigate(const std::function<void()> &action)
{
    if (!mDataset)
        return;
    // Errors are translated by DadosError first, then reported, so a failing post or delete leaves
    // the window open.
    ErrorReporter::guarded([&] { DadosError::translating(action); });
}

ExportTable TFGrade_Avancada::table() const
{
    ExportTable result;
    if (!mDataset)
        return result;
    QList<int> fields;
    // Columns whose field the dataset lacks are skipped, and captions, formats and indexes are
    // appended together so they stay aligned: columns A (field x), B (no field), C (field z) give
    // captions A, C and rows of x, z values.
    for (const GridColumn &column : mColumns) {
        const Field *field = mDataset->findField(column.field);
        if (!field)
            continue;
        fields << field->index();
        result.captions << column.title;
        result.formats << field->definition().displayFormat;
    }
    // Fetches until the dataset reaches its end or a fetch brings no rows, so the table holds
    // every row and not just the ones loaded so far.
    while (!mDataset->reachesEnd() && mDataset->fetchMore() > 0) {
    }
    for (int row = 0; row < mDataset->rowCount(); ++row) {
        QVariantList values;
        for (int index : std::as_const(fields))
            values << mDataset->valueAt(row, index);
        result.rows << values;
    }
    return result;
}

void TFGrade_Avancada::printTo(QPrinter &printer) const
{
    printer.setDocName(windowTitle());
    TablePrint::print(printer, windowTitle(), windowTitle(), table(), font().family(),
                      QStringLiteral("Não Foi Possível Imprimir a Grade..."));
}

void TFGrade_Avancada::print()
{
    // In web mode the PDF is written to a path the shell supplies, instead of opening a local
    // print preview.
    if (mShell && mShell->isWebMode()) {
        // The browser gets the pages as a PDF.
        mShell->deliverToBrowser(QStringLiteral("pdf"), [this](const QString &path) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            printTo(printer);
        }, {});
        return;
    }
    TablePrint::preview(this, [this](QPrinter &printer) { printTo(printer); });
}

QString TFGrade_Avancada::exportSpreadsheet()
{
    // The file goes to the user's folder under the install root and login, and is overwritten on
    // each export.
    const QString folder = UserFiles::folder(mSession->installRoot, mSession->options.login());
    const QString path = QDir(folder).filePath(QStringLiteral("consulta.xlsx"));
    QueryExport::writeXlsx(path, table());
    return path;
}

void TFGrade_Avancada::exportClicked()
{
    if (mShell && mShell->isWebMode()) {
        mShell->deliverToBrowser(QStringLiteral("xlsx"),
                                 [this](const QString &path) { QueryExport::writeXlsx(path, table()); },
                                 QStringLiteral("consulta.xlsx"));
        return;
    }
    const QString path = exportSpreadsheet();
    // A caller-set openFile takes precedence over the desktop's default program.
    if (openFile)
        openFile(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TFGrade_Avancada::updateColumn(int index, const QString &answer)
{
    // Does nothing without a dataset, for a list index outside mColumns, or for an empty answer.
    if (!mDataset || index < 0 || index >= mColumns.size() || answer.isEmpty())
        return;
    // Every row is fetched first, so the update reaches rows not yet loaded as well.
    while (!mDataset->reachesEnd() && mDataset->fetchMore() > 0) {
    }
    QList<int> rows;
    for (int row = 0; row < mDataset->rowCount(); ++row)
        rows << row;
    ColumnUpdate::apply(*mDataset, rows, mColumns.at(index).field, answer);
}

void TFGrade_Avancada::chooseColumn()
{
    // Read before hiding; no selection gives -1 and the prompt is not shown.
    const int index = ListBox1->currentRow();
    ListBox1->hide();
    if (index < 0)
        return;
    QInputDialog prompt(this);
    prompt.setObjectName(QStringLiteral("Parametro"));
    prompt.setWindowTitle(QStringLiteral("Parâmetro"));
    prompt.setLabelText(QStringLiteral("Atualização Linear da Coluna Selecionada"));
    // Cancelling the prompt writes nothing; an accepted empty text is also dropped by
    // updateColumn.
    if (prompt.exec() != QDialog::Accepted)
        return;
    const QString answer = prompt.textValue();
    ErrorReporter::guarded([&] { updateColumn(index, answer); });
}

bool TFGrade_Avancada::eventFilter(QObject *watched, QEvent *event)
{
    // Enter and Escape are consumed here so the dialog's own default button and reject do not act
    // on them.
    if (watched == ListBox1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            chooseColumn();
            return true;
        }
        if (key == Qt::Key_Escape) {
            ListBox1->hide();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
