/*
 * Hosts one RunnerSession in a window whose first tab holds the parameter editors, and gives the
 * session prompts for confirming, typing a value and picking a record. BuildParameterPage lays out
 * editors from ParameterPage::plan and keeps them keyed by upper-cased name; editor(),
 * editorText() and bindEditors() read them back to fill SQL parameters. Lookup buttons and the EAN
 * shortcut write their results into those editors. SQL runs go through the session with the
 * window's confirm prompt, and both closing and destroying the window close the session.
 */
#include "runners/ui/RunnerWindow.h"

#include "dialogs/ErrorReporter.h"
#include "dialogs/TFConfirme.h"
#include "common/log/ExecutionKeyProperty.h"
#include "common/session/SessionState.h"
#include "common/session/WindowShell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

RunnerWindow::RunnerWindow(std::unique_ptr<RunnerSession> session, const OpenRequest &request, WindowShell *shell,
                           QWidget *parent)
    : QWidget(parent), mRequest(request), mSession(std::move(session)), mShell(shell)
{
    const SessionState &s = mSession->session();
    // The session's child size is used only when positive, otherwise 800×600, placed at (1,1).
    setGeometry(1, 1, s.childWidth > 0 ? s.childWidth : 800, s.childHeight > 0 ? s.childHeight : 600);
    setObjectName(mSession->windowName());
    ExecutionKeyProperty::set(this, mSession->executionKey());
    setWindowTitle(mSession->title());
    // Without a shell the window gets no shell entry, record picking returns an empty record and
    // browser delivery is refused.
    if (mShell)
        mShell->addWindowEntry(this, mSession->title());

    // Only a Yes answer confirms; any other button counts as no.
    mPrompts.confirm = [this](const QString &question) { return TFConfirme::ask(question, this) == QMessageBox::Yes; };
    mPrompts.input = [this](const QString &title, const QString &prompt, const QString &value) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, value, &ok);
        // A cancel yields nullopt, so callers can tell it apart from an accepted empty text.
        if (!ok)
            return std::nullopt;
        return text;
    };
    mPrompts.pickRecord = [this](const QString &lookup, bool multiple) { return pickThroughFactory(lookup, multiple); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    TabParametros = new QWidget(PageControl);
    TabParametros->setObjectName(QStringLiteral("TabParametros"));
    auto *tabLayout = new QVBoxLayout(TabParametros);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    // The page has no row limit: it scrolls when the rows do not fit.
    ParamScroll = new QScrollArea(TabParametros);
    ParamScroll->setObjectName(QStringLiteral("ParamScroll"));
    ParamScroll->setFrameShape(QFrame::NoFrame);
    tabLayout->addWidget(ParamScroll);
    PageControl->addTab(TabParametros, QStringLiteral("Parâmetros"));
    layout->addWidget(PageControl);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *ean = PopupMenu1->addAction(QStringLiteral("Localizar EAN"));
    ean->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    // The shortcut works anywhere inside this window, and adding the action to the window lets it
    // fire without the menu open.
    ean->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(ean);
    connect(ean, &QAction::triggered, this, [this] { ErrorReporter::guarded([this] { FindEanProduct(); }); });

    // In an unattended start the page is never built, so editor() returns null for every name and
    // editorText() gives nullopt.
    if (!isUnattended())
        BuildParameterPage();
}

RunnerWindow::~RunnerWindow()
{
    // closeEvent also closes the session, so a window closed by the user closes it twice.
    mSession->close();
}

bool RunnerWindow::isUnattended() const
{
    // Unattended needs both the session's policy and a non-empty first parameter value in the open
    // request.
    return mSession->policy().unattendedStart && !mRequest.paramValue(1).isEmpty();
}

QLineEdit *RunnerWindow::editor(const QString &parametro) const
{
    // Keys are upper-cased on insert and on lookup, so parameter names match regardless of case.
    return mEditors.value(parametro.toUpper());
}

QToolButton *RunnerWindow::lookupButton(const QString &parametro) const
{
    return mButtons.value(parametro.toUpper());
}

std::optional<QString> RunnerWindow::editorText(const QString &parametro) const
{
    const QLineEdit *e = editor(parametro);
    // nullopt marks a missing editor, which differs from an editor holding empty text.
    if (!e)
        return std::nullopt;
    return e->text();
}

void RunnerWindow::BuildParameterPage()
{
    // The flag keeps a second call from building another page and duplicating the editors.
    if (mPageBuilt)
        return;
    mPageBuilt = true;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("ParamPage"));
    const QFontMetrics metrics(page->font());
    QList<int> widths;
    // Title widths are measured with the page's font and passed to plan in the same order as the
    // parameters.
    for (const AnalysisParam &row : mSession->parameters())
        widths << metrics.horizontalAdvance(row.titulo);
    mPlan = ParameterPage::plan(mSession->parameters(), widths, mSession->fixedCompany());
    int right = 0;
    int bottom = 0;
    for (const PlannedParameter &p : std::as_const(mPlan)) {
        auto *label = new QLabel(p.labelText, page);
        label->setGeometry(p.label.left(), p.label.top(), p.label.width(), metrics.height());
        auto *edit = new QLineEdit(page);
        edit->setObjectName(p.name);
        edit->setGeometry(p.editor);
        edit->setText(p.text);
        edit->setReadOnly(p.readOnly);
        if (p.date)
            edit->setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
        // The filter gives each editor the focus highlight of EditorEnter and EditorExit.
        edit->installEventFilter(this);
        mEditors.insert(p.name.toUpper(), edit);
        right = std::max(right, p.editor.right());
        bottom = std::max(bottom, p.editor.bottom());
        if (p.hasButton) {
            auto *button = new QToolButton(page);
            button->setText(QStringLiteral("..."));
            button->setGeometry(p.button);
            // The tooltip carries the hint that ParamLookupButtonClick parses, so it is the
            // button's only link to its lookup and target editor.
            button->setToolTip(p.hint);
            // The button takes no focus, so clicking it leaves focus on the editor.
            button->setFocusPolicy(Qt::NoFocus);
            connect(button, &QToolButton::clicked, this,
                    [this, button] { ErrorReporter::guarded([this, button] { ParamLookupButtonClick(button); }); });
            mButtons.insert(p.name.toUpper(), button);
            right = std::max(right, p.button.right());
        }
    }
    // The page is sized to the furthest editor or button plus a 20 px margin, which gives the
    // scroll area its scroll range.
    page->resize(right + 20, bottom + 20);
    ParamScroll->setWidget(page);
}

void RunnerWindow::ParamLookupButtonClick(QToolButton *button)
{
    const std::optional<LookupHint> hint = ParameterPage::parseHint(button->toolTip());
    if (!hint)
        return;
    // The session checks the lookup table before the picker opens.
    mSession->checkLookupTable(hint->lookup, hint->editorName);
    const PickedRecord picked = mPrompts.pickRecord(hint->lookup, hint->multiple);
    QLineEdit *target = editor(hint->editorName);
    if (!target)
        return;
    // A multiple selection writes ParameterPage::selectText() into the editor instead of the
    // picked key.
    if (hint->multiple)
        target->setText(ParameterPage::selectText());
    else
        target->setText(picked.selectedKey);
}

PickedRecord RunnerWindow::pickThroughFactory(const QString &lookup, bool multiple)
{
    // The record finder is another subsystem's window: asked for by name.
    // It shows itself modally and answers in its "SelectedKey" property.
    OpenRequest r = OpenRequest::forWindow(QStringLiteral("TFConsulta"), {}, OpenRequest::Mode::Detached);
    // The lookup name travels as the current object code and the multiple flag as "S" or "N" in
    // the first parameter.
    r.currentObjectCode = lookup;
    r.setParamName(1, QStringLiteral("SELECAO_MULTIPLA"));
    r.setParamValue(1, multiple ? QStringLiteral("S") : QStringLiteral("N"));
    if (!mShell)
        return {};
    // The unique_ptr owns the finder, which is deleted when the function returns, after its key
    // has been read.
    std::unique_ptr<QObject> finder(mShell->open(r));
    if (!finder)
        return {};
    return {finder->property("SelectedKey").toString()};
}

void RunnerWindow::FindEanProduct()
{
    const std::optional<QString> ean = mPrompts.input(QStringLiteral("Localizar EAN"), QStringLiteral("Informe o EAN"), {});
    if (!ean)
        return;
    // Asked before the search: the dialog may have moved the focus.
    auto *focused = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    const QString product = mSession->findEanProduct(*ean);
    // Only one of this window's own editable parameter editors is filled; QMap::key returns an
    // empty key for an editor not in the map.
    if (focused && mEditors.key(focused).size() > 0 && !focused->isReadOnly())
        focused->setText(product);
}

SqlParams RunnerWindow::bindEditors(const QString &sql) const
{
    // Parameter names are taken from the SQL text, matched to the session's parameters, and valued
    // from the editors by name, with the fixed company also supplied.
    return ParameterBinding::fromEditors(ParameterBinding::sqlParameters(sql), mSession->parameters(),
                                         [this](const QString &name) { return editorText(name); },
                                         mSession->fixedCompany());
}

bool RunnerWindow::isWebMode() const
{
    return mShell && mShell->isWebMode();
}

bool RunnerWindow::deliverToBrowser(const QString &extension, const std::function<void(const QString &path)> &write)
{
    // Outside web mode it returns false without calling write.
    if (!isWebMode())
        return false;
    // The shell asks the name; a cancel sends nothing.
    mShell->deliverToBrowser(extension.toLower(), write, {});
    // Returns true once the request is handed to the shell, even if the user later cancels.
    return true;
}

RunnerSession::Result RunnerWindow::runSql(const QString &sql, const SqlParams &params)
{
    // Each run is given the window's confirm prompt for any question the session asks.
    return mSession->run(sql, params, mPrompts.confirm);
}

bool RunnerWindow::runSqlReading(const QString &sql, const SqlParams &params, const RunnerSession::ReadCursor &read)
{
    return mSession->runReading(sql, params, mPrompts.confirm, read);
}

void RunnerWindow::EditorEnter(QLineEdit *editor)
{
    QPalette p = editor->palette();
    // The focused editor takes the ToolTipBase colour as its background; EditorExit restores the
    // application's Base, not the editor's earlier colour.
    p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
    editor->setPalette(p);
}

void RunnerWindow::EditorExit(QLineEdit *editor)
{
    QPalette p = editor->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
    editor->setPalette(p);
}

bool RunnerWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
        if (event->type() == QEvent::FocusIn)
            EditorEnter(edit);
        else if (event->type() == QEvent::FocusOut)
            EditorExit(edit);
    }
    // The filter never consumes an event, so the editors still handle their own focus changes.
    return QWidget::eventFilter(watched, event);
}

void RunnerWindow::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu1->popup(event->globalPos());
}

void RunnerWindow::closeEvent(QCloseEvent *event)
{
    // The close is always accepted, after the session is closed.
    mSession->close();
    event->accept();
}
