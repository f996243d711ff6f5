// Activation of a window that lives in the main window's MDI area.
//
// Qt sends WindowActivate to every widget of the main window when the main
// window comes back to the front (after a message box or another program),
// and sends nothing when the user switches from one child to another. A
// child's "on activation" work (refreshing lookups, placing itself, taking
// the focus) must run only for the child the user brought forward: done for
// every child, the last one to take the focus jumps in front of the user's
// window. The main window therefore sends the event to the child it
// activates, and a child ignores the event while it is not the active one.
#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

namespace ChildActivation {

// True when an activation event reaching `window` is its own: it is not an
// MDI child, or it is the area's active child.
inline bool isOwn(const QWidget *window)
{
    const auto *frame = qobject_cast<const QMdiSubWindow *>(window->parentWidget());
    if (!frame)
        return true;
    const QMdiArea *area = frame->mdiArea();
    return !area || area->activeSubWindow() == frame;
}

} // namespace ChildActivation
