// The windows auto-fill opens by keyword, registered by the libraries that
// own them, so that the dispatcher depends on none of them.
//
// Promises:
// - The ten built-in keywords are fixed here with the window each opens; a
//   built-in keyword nobody has registered a handler for is refused with
//   the window factory's message naming that window, never taken for a
//   query code.
// - Any other keyword is not built in: it is the code of a dictionary query.
// - A handler added again for the same keyword replaces the first one.
#pragma once

#include "engine/form/GridColumn.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class Dataset;
class FormSession;
class QObject;
class SessionState;
class UserPrompts;
class WindowShell;

// What a keyword's window receives.
struct AutoFillContext
{
    SessionState *session = nullptr;
    FormSession *form = nullptr;
    // The focused grid's dataset and columns; null when the call came from
    // a field editor.
    Dataset *grid = nullptr;
    QList<GridColumn> columns;
    // The form's master (MasterDataSet); the form's other datasets and its
    // connection are reached through `form`.
    Dataset *master = nullptr;
    UserPrompts *prompts = nullptr;
    // Where other subsystems' windows are asked for (the documents).
    WindowShell *shell = nullptr;
    // The form window, parent of the modal dialogs.
    QObject *window = nullptr;
};

class AutoFillRegistry
{
public:
    using Handler = std::function<void(AutoFillContext &context)>;

    // The registry every window library fills at start (beside its window
    // factory registrations).
    static AutoFillRegistry &standard();

    // The window a built-in keyword opens ("TFConsPro", ...); empty for a
    // query code.
    static QString builtInWindow(const QString &keyword);

    void add(const QString &keyword, Handler handler);
    // nullptr when nobody registered `keyword`.
    const Handler *find(const QString &keyword) const;

private:
    QHash<QString, Handler> mHandlers;
};
