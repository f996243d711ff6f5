// Finds the MDI children of the main window by name.
//
// Every runner and module window names itself ("FORM_" + code, "FCRM",
// ...); names are compared upper-cased, so an object is open at most once
// whatever the caller's letter case. A child's name is its widget's object
// name (or the sub-window's own when it holds no widget). Children are
// walked in creation order.
#pragma once

#include <QList>
#include <QString>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

class ChildRegistry
{
public:
    explicit ChildRegistry(QMdiArea *area) : mArea(area) {}

    static QString nameOf(const QMdiSubWindow *child);

    // Shows every matching child; true when at least one matched.
    bool ShowChildByName(const QString &name) const;
    // The last matching child in creation order, or none.
    QWidget *FindChildByName(const QString &name) const;
    // Destroys every matching child; each is visited exactly once.
    void FreeChildByName(const QString &name) const;

    QList<QMdiSubWindow *> matching(const QString &name) const;

private:
    QMdiArea *mArea;
};
