// A form window's script context: its FormScript with the window, its
// controls, datasets, data sources and fields registered by their generated
// names, the window's services (EditButton, EditFocus, CreateField), and
// what stays alive after the main block (handlers the script attached,
// procedures the window calls by name, such as "AfterLocate").
//
// Promises:
// - One binding per window, owned by it. Names resolve against this
//   window's objects only; once the binding is gone every object it handed
//   out refuses with a message and every handler it attached does nothing.
// - A script of two lines or fewer is neither compiled nor run, and its
//   edit index stays empty.
// - run() throws ScriptError ("line:column: message") when the script does
//   not compile or fails while its main block runs; the window is then not
//   made.
// - Errors of handlers run by the user's actions go to the error window;
//   errors of handlers run inside a dataset operation (BeforePost, a field's
//   OnValidate) abort that operation as the engine's own rules would.
// - The edit index is filled after the main block has run, so EditFocus
//   from the main block finds nothing, and from a handler it focuses every
//   edit whose table and field match exactly (case included).
#pragma once

#include "engine/form/RecordCommands.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class FormScript;
class ScriptObject;
namespace ScriptObjects {
class Registry;
}
class ScriptValue;
class TFExecute;
class QWidget;

class FormScriptBinding
{
public:
    // `commands` are the window's record commands, pressed by EditButton;
    // the window keeps them alive as long as itself.
    FormScriptBinding(TFExecute &window, const RecordCommands &commands);
    ~FormScriptBinding();
    FormScriptBinding(const FormScriptBinding &) = delete;
    FormScriptBinding &operator=(const FormScriptBinding &) = delete;

    // Registers the window's objects and services, compiles and runs the
    // script's main block, then indexes the edits.
    void run(const QString &text);
    // The script's text lines as the window counts them: a line break at
    // the very end starts no further line.
    static QStringList linesOf(const QString &text);
    bool isRunning() const { return mScript != nullptr; }
    // Calls a procedure without arguments when the script declares one;
    // false (nothing run) otherwise. Throws ScriptError when it fails.
    bool callIfDeclared(const QString &procedure);

    // The edit index: "TABLE.FIELD" per generated edit.
    QStringList editIndex() const;

    // The object a script sees for this widget (its Sender in events).
    std::shared_ptr<ScriptObject> objectFor(QWidget *widget);

private:
    void registerObjects();
    ScriptValue runCommand(const QString &name, QList<ScriptValue> &args);
    void editButton();
    void editFocus(const QString &table, const QString &field);
    void createField(const QString &table, const QString &field, int type, int size, const QString &defaultExpression);
    void indexEditControls();

    TFExecute &mWindow;
    const RecordCommands &mCommands;
    // Every object the script reaches; the objects hold it weakly, so they
    // refuse once it is gone.
    std::shared_ptr<ScriptObjects::Registry> mRegistry;
    std::unique_ptr<FormScript> mScript;
    QList<std::pair<QString, QPointer<QWidget>>> mEditIndex;
};
