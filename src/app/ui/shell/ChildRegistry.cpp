/*
 * Looks up the MDI area's sub-windows by a case-insensitive name. matching upper-cases both sides
 * and collects the hits in creation order. The show, find and free operations all build on that
 * list.
 */
#include "app/ui/shell/ChildRegistry.h"

#include <QMdiArea>
#include <QMdiSubWindow>

QString ChildRegistry::nameOf(const QMdiSubWindow *child)
{
    const QWidget *inner = child->widget();
    // Example: a sub-window holding a widget named "Form_12" answers "FORM_12"; one with no widget
    // answers its own object name upper-cased.
    return (inner ? inner->objectName() : child->objectName()).toUpper();
}

QList<QMdiSubWindow *> ChildRegistry::matching(const QString &name) const
{
    const QString wanted = name.toUpper();
    QList<QMdiSubWindow *> found;
    const QList<QMdiSubWindow *> children = mArea->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow *child : children) {
        if (nameOf(child) == wanted)
            found << child;
    }
    return found;
}

bool ChildRegistry::ShowChildByName(const QString &name) const
{
    const QList<QMdiSubWindow *> found = matching(name);
    for (QMdiSubWindow *child : found) {
        if (child->isMinimized())
            child->showNormal();
        else
            child->show();
        // Each match is activated in turn, so the last one in creation order ends up active.
        mArea->setActiveSubWindow(child);
    }
    return !found.isEmpty();
}

QWidget *ChildRegistry::FindChildByName(const QString &name) const
{
    const QList<QMdiSubWindow *> found = matching(name);
    if (found.isEmpty())
        return nullptr;
    // The newest match wins; its inner widget is returned when it has one, otherwise the
    // sub-window itself.
    QMdiSubWindow *last = found.last();
    return last->widget() ? last->widget() : last;
}

void ChildRegistry::FreeChildByName(const QString &name) const
{
    // Read the list again after each destruction: a closing window may take
    // others with it, and a stale pointer must never be touched.
    for (;;) {
        const QList<QMdiSubWindow *> found = matching(name);
        if (found.isEmpty())
            return;
        delete found.first();
    }
}
