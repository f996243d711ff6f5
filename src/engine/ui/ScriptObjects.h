// The objects a form script reaches a window through: controls (over the
// property facade), the form itself, datasets, data sources and fields, a
// list box's Items, menus and their entries, and the TMenuItem class.
// Made by FormScriptBinding; internal to the form window.
//
// Every object holds a token of its binding and refuses with a message once
// the binding is gone; a control object also refuses once its widget is
// freed. Events a script attaches run after the engine's own handlers of
// the same event.
#pragma once

#include "engine/script/ScriptObject.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class Dataset;
class QWidget;
struct DataSource;

namespace ScriptObjects {

// Runs a handler invoked by a user's action (a click, a key, the focus),
// reporting its failure instead of throwing into the event loop.
using Guard = std::function<void(const std::function<void()> &)>;

// The objects of one script context, one per control, dataset, data source
// and field, so that a handler attached through any path stays attached and
// a Sender is the object the script knows. Objects hold it weakly: when the
// binding drops it, every object refuses and every handler goes quiet.
class Registry : public std::enable_shared_from_this<Registry>
{
public:
    explicit Registry(Guard guard) : mGuard(std::move(guard)) {}

    std::shared_ptr<ScriptObject> control(QWidget *widget);
    // The window: a control that also closes.
    std::shared_ptr<ScriptObject> form(QWidget *window);
    std::shared_ptr<ScriptObject> dataset(Dataset *dataset);
    std::shared_ptr<ScriptObject> field(Dataset *dataset, const QString &fieldName);
    std::shared_ptr<ScriptObject> dataSource(DataSource *source, Dataset *dataset);
    // "TMenuItem", whose Create makes an entry owned by `window`.
    std::shared_ptr<ScriptObject> menuItemClass(QWidget *window);
    const Guard &guard() const { return mGuard; }

private:
    Guard mGuard;
    QHash<const void *, std::shared_ptr<ScriptObject>> mObjects;
    QHash<QString, std::shared_ptr<ScriptObject>> mFields;
};

using Alive = std::weak_ptr<Registry>;

} // namespace ScriptObjects
