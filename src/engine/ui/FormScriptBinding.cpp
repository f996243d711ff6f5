/*
 * Runs a form window's script and serves it while the window lives. run() splits the text into
 * lines, builds a registry of script-side objects, registers the window, its named widgets,
 * datasets, data sources and fields, and adds the host procedures in kServices. It then compiles
 * and runs the main block and indexes the generated edits. Calls from the script to those
 * procedures come back through runCommand, and its message dialogs go through showMessage. The
 * registry and the script are created together and reset together, so a failed run leaves nothing
 * the window could call.
 */
#include "engine/ui/FormScriptBinding.h"

#include "dialogs/ErrorReporter.h"
#include "common/dictionary/TableDef.h"
#include "engine/form/ViewFieldFactory.h"
#include "engine/script/FormScript.h"
#include "engine/script/ScriptConstants.h"
#include "engine/script/ScriptError.h"
#include "engine/ui/RuntimeDesigner.h"
#include "engine/ui/ScriptObjects.h"
#include "engine/ui/TFExecute.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QMessageBox>

namespace {

// The services the window offers its script, as the headers are registered.
const char *const kServices[] = {
    "procedure EditButton",
    "procedure EditFocus(TableName : String; FieldName : String)",
    ("procedure CreateField(Const TableName: String; Const FieldName: String; Const FieldType: TFieldType; "
     "Size: Integer; Const DefaultExpression: String)"),
};

// A script of two lines or fewer is an empty skeleton and is not run.
constexpr int kMinimumLines = 3;

// Shows a script message and turns the button pressed back into the script's result code. A
// negative dialogType takes the plain path: an information box whose only answer is mrOk.
int showMessage(const ScriptMessage &message)
{
    using namespace ScriptConstants;
    if (message.dialogType < 0) {
        QMessageBox::information(nullptr, QStringLiteral("TALVENOR"), message.text);
        return mrOk;
    }
    // Each entry pairs a script button constant with the Qt button that shows it and the result
    // code it returns. The same table serves both directions, building the button set and reading
    // the answer.
    static const QList<std::pair<int, std::pair<QMessageBox::StandardButton, int>>> buttons = {
        {mbYes, {QMessageBox::Yes, mrYes}},          {mbNo, {QMessageBox::No, mrNo}},
        {mbOK, {QMessageBox::Ok, mrOk}},             {mbCancel, {QMessageBox::Cancel, mrCancel}},
        {mbAbort, {QMessageBox::Abort, mrAbort}},    {mbRetry, {QMessageBox::Retry, mrRetry}},
        {mbIgnore, {QMessageBox::Ignore, mrIgnore}}, {mbAll, {QMessageBox::YesToAll, mrAll}},
        {mbNoToAll, {QMessageBox::NoToAll, mrNoToAll}}, {mbYesToAll, {QMessageBox::YesToAll, mrYesToAll}},
    };
    QMessageBox::StandardButtons shown;
    for (const auto &[script, qt] : buttons) {
        if (message.buttons.contains(script))
            shown |= qt.first;
    }
    // A message that asks for no known button still gets OK, so the box can always be closed.
    if (!shown)
        shown = QMessageBox::Ok;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Any dialog type not named here is shown with no icon.
    switch (message.dialogType) {
    case mtWarning: icon = QMessageBox::Warning; break;
    case mtError: icon = QMessageBox::Critical; break;
    case mtInformation: icon = QMessageBox::Information; break;
    case mtConfirmation: icon = QMessageBox::Question; break;
    default: break;
    }
    QMessageBox box(icon, QStringLiteral("TALVENOR"), message.text, shown);
    // exec() returns the pressed standard button. A button missing from the table yields mrNone.
    const auto pressed = QMessageBox::StandardButton(box.exec());
    for (const auto &[script, qt] : buttons) {
        if (qt.first == pressed)
            return qt.second;
    }
    return mrNone;
}

} // namespace

FormScriptBinding::FormScriptBinding(TFExecute &window, const RecordCommands &commands)
    : mWindow(window), mCommands(commands)
{
}

FormScriptBinding::~FormScriptBinding()
{
    // The script goes first: nothing it runs may reach a registry that is
    // already half gone.
    mScript.reset();
    mRegistry.reset();
}

QStringList FormScriptBinding::linesOf(const QString &text)
{
    // Empty text gives no lines at all, which is less than kMinimumLines, so run() returns early.
    if (text.isEmpty())
        return {};
    // For example, "a\r\nb\n" splits into "a\r", "b" and "". The empty last piece is dropped and
    // the "\r" is chopped, which leaves two lines. Text that is only "\n" leaves one empty line.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

void FormScriptBinding::run(const QString &text)
{
    const QStringList lines = linesOf(text);
    // An early return leaves mScript null, so isRunning() stays false and callIfDeclared() reports
    // false. mEditIndex is left as it was.
    if (lines.size() < kMinimumLines)
        return;
    // The registry must exist before registerObjects(), which fills the script from it. The
    // callback routes the actions it is given through ErrorReporter::guarded.
    mRegistry = std::make_shared<ScriptObjects::Registry>([](const std::function<void()> &action) {
        ErrorReporter::guarded(action);
    });
    auto script = std::make_unique<FormScript>();
    script->setLines(lines);
    mScript = std::move(script);
    registerObjects();
    // The service headers are declared before compile(), so script code calling EditButton,
    // EditFocus or CreateField compiles against them.
    for (const char *header : kServices)
        mScript->addHostProcedure(QString::fromLatin1(header));
    mScript->setHostCallback([this](const QString &name, QList<ScriptValue> &args) { return runCommand(name, args); });
    mScript->setMessageHook([this](const ScriptMessage &message) {
        // A modal dialog holds the run-time designer, as the window's own do.
        const RuntimeDesignerHold hold(mWindow.dxfDesigner1);
        return showMessage(message);
    });
    try {
        mScript->compile();
        mScript->run();
    } catch (...) {
        mScript.reset();
        mRegistry.reset();
        throw;
    }
    // The index is built only after the main block has finished. An EditFocus call made from the
    // main block therefore finds no entries.
    indexEditControls();
}

bool FormScriptBinding::callIfDeclared(const QString &procedure)
{
    if (!mScript || !mScript->hasProcedure(procedure))
        return false;
    mScript->call(procedure);
    return true;
}

QStringList FormScriptBinding::editIndex() const
{
    QStringList out;
    for (const auto &entry : mEditIndex)
        out << entry.first;
    return out;
}

std::shared_ptr<ScriptObject> FormScriptBinding::objectFor(QWidget *widget)
{
    if (!mRegistry)
        return nullptr;
    // The window itself maps to the registry's form object. Every other widget maps to a control
    // object. Before a run there is no registry and the answer is null.
    return widget == &mWindow ? mRegistry->form(widget) : mRegistry->control(widget);
}

void FormScriptBinding::registerObjects()
{
    // The window is registered under its own objectName, and TMenuItem is registered as a class
    // object bound to this window.
    mScript->addObject(mWindow.objectName(), mRegistry->form(&mWindow));
    mScript->addObject(QStringLiteral("TMenuItem"), mRegistry->menuItemClass(&mWindow));
    const QList<QWidget *> widgets = mWindow.findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        const QString name = w->objectName();
        // Unnamed widgets are skipped, and so are Qt's internal children, whose names start with
        // "qt_", because the script cannot refer to them.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        mScript->addObject(name, mRegistry->control(w));
    }
    // For each view, the dataset is registered by its name, the data source only when it has a
    // name, and each field only when its definition carries a componentName.
    for (const auto &view : mWindow.session().model().views()) {
        Dataset *ds = view->dataset.get();
        mScript->addObject(ds->name(), mRegistry->dataset(ds));
        if (!view->source.name.isEmpty())
            mScript->addObject(view->source.name, mRegistry->dataSource(&view->source, ds));
        for (const auto &f : ds->fields()) {
            const QString component = f->definition().componentName;
            if (!component.isEmpty())
                mScript->addObject(component, mRegistry->field(ds, f->name()));
        }
    }
}

ScriptValue FormScriptBinding::runCommand(const QString &name, QList<ScriptValue> &args)
{
    // Names arrive in upper case. args.value(i) yields a default ScriptValue for a missing
    // argument, so a short argument list does not fail. An unknown name does nothing. Every call
    // returns an empty value.
    if (name == QLatin1String("EDITBUTTON"))
        editButton();
    else if (name == QLatin1String("EDITFOCUS"))
        editFocus(args.value(0).toString(), args.value(1).toString());
    else if (name == QLatin1String("CREATEFIELD"))
        createField(args.value(0).toString(), args.value(1).toString(), int(args.value(2).toInt()),
                    int(args.value(3).toInt()), args.value(4).toString());
    return {};
}

void FormScriptBinding::editButton()
{
    if (mCommands.edit) {
        mCommands.edit();
        return;
    }
    // Without a command table the toolbar's own button is pressed, as a
    // click would (a disabled button does nothing).
    if (auto *button = mWindow.findChild<QAbstractButton *>(QStringLiteral("SpeedButton8")))
        button->click();
}

void FormScriptBinding::editFocus(const QString &table, const QString &field)
{
    // The match is exact and case-sensitive against "TABLE.FIELD" entries. Every matching edit is
    // focused in turn, so the last match in index order keeps the focus. An edit already destroyed
    // reads as null through QPointer and is skipped.
    const QString wanted = table + QLatin1Char('.') + field;
    for (const auto &[text, edit] : std::as_const(mEditIndex)) {
        if (text == wanted && edit)
            edit->setFocus(Qt::OtherFocusReason);
    }
}

void FormScriptBinding::createField(const QString &table, const QString &field, int type, int size,
                                    const QString &defaultExpression)
{
    // Only the float and string types are handled. A call with any other type does nothing.
    if (type != ScriptConstants::ftFloat && type != ScriptConstants::ftString)
        return;
    // Described as the dictionary would describe such a column, so that it
    // gets the same kind, size and default reading as the view's own.
    FieldDef def;
    def.tabela = table;
    def.campo = field;
    def.titulo = field;
    if (type == ScriptConstants::ftFloat) {
        // Floats always get kind "N", size 15 and 6 decimals, and the script's size is ignored.
        // Strings get kind "A" with a size of at least 1, so a size of 0 or -5 becomes 1.
        def.tipo = QStringLiteral("N");
        def.tamanho = 15;
        def.decimal = 6;
    } else {
        def.tipo = QStringLiteral("A");
        def.tamanho = qMax(1, size);
    }
    def.padrao = defaultExpression;
    std::optional<FieldDefinition> definition = ViewFieldFactory::definitionFor(def, table, QString());
    if (!definition)
        return;
    // The new field has no component name, so registerObjects would not give it a script name.
    definition->componentName.clear();
    FormModel &model = mWindow.session().model();
    for (const auto &view : model.views()) {
        Dataset &ds = *view->dataset;
        // The table is matched case-insensitively. A view that already has the field is left
        // alone, so calling this twice does not add the field twice.
        if (view->def.tabela.compare(table, Qt::CaseInsensitive) != 0 || ds.findField(field))
            continue;
        const bool wasActive = ds.isActive();
        // The field is added while the dataset is closed. The dataset is reopened only if it was
        // open before, and the model's validator is attached to the new field when the model has
        // one.
        ds.close();
        Field &added = ds.addField(*definition);
        if (model.fieldValidator())
            added.setOnValidate(model.fieldValidator());
        if (wasActive)
            ds.open();
    }
}

void FormScriptBinding::indexEditControls()
{
    // ListBox1 is rebuilt from scratch together with the index. Each list item stores the control
    // name under Qt::UserRole, next to the "TABLE.FIELD" text it shows.
    mEditIndex.clear();
    mWindow.ListBox1->clear();
    for (const PlannedView &view : mWindow.plan().views) {
        for (const PlannedControl &c : view.controls) {
            if (c.kind != PlannedControlKind::Edit)
                continue;
            // A planned edit whose widget the window cannot find is left out of both the index and
            // the list.
            QWidget *edit = mWindow.control(c.name);
            if (!edit)
                continue;
            const QString text = view.table + QLatin1Char('.') + c.field;
            mEditIndex.append({text, edit});
            auto *item = new QListWidgetItem(text, mWindow.ListBox1);
            item->setData(Qt::UserRole, c.name);
        }
    }
}
