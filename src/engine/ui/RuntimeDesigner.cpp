/*
 * An event filter placed on each listed control, and on a scroll area's viewport, which turns
 * mouse presses, moves and releases into moving or sizing the control while the designer is
 * active. mOwners maps every watched object to its control, and mDragged, mPressed, mStart and
 * mResizing carry one drag from press to release. When inactive it only reports focus and label
 * clicks and lets every event through.
 */
#include "engine/ui/RuntimeDesigner.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

RuntimeDesigner::RuntimeDesigner(QObject *parent) : QObject(parent) {}

void RuntimeDesigner::addControl(QWidget *control)
{
    // A null or already-listed control is ignored, so a control is never filtered twice.
    if (!control || mOwners.contains(control))
        return;
    mControls << control;
    mOwners.insert(control, control);
    control->installEventFilter(this);
    // Scroll areas (memos, grids) take the mouse on their viewport.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(control)) {
        mOwners.insert(area->viewport(), control);
        area->viewport()->installEventFilter(this);
    }
    // Drops every owner entry keyed by or pointing to the destroyed control; mControls holds
    // QPointers, which become null and are skipped by controlNames().
    connect(control, &QObject::destroyed, this, [this](QObject *gone) {
        for (auto it = mOwners.begin(); it != mOwners.end();) {
            if (it.key() == gone || it.value() == gone)
                it = mOwners.erase(it);
            else
                ++it;
        }
    });
}

QStringList RuntimeDesigner::controlNames() const
{
    QStringList names;
    for (const QPointer<QWidget> &c : mControls) {
        if (c)
            names << c->objectName();
    }
    return names;
}

void RuntimeDesigner::hold()
{
    ++mHolds;
    // Ends a drag under way so that the release after the dialog does not move the control.
    mDragged.clear();
}

RuntimeDesigner *RuntimeDesigner::of(const QWidget *window)
{
    // Looks only at the window's direct children and returns the first designer found.
    return window ? window->findChild<RuntimeDesigner *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void RuntimeDesigner::setActive(bool active)
{
    mActive = active;
    if (!active)
        mDragged.clear();
}

QWidget *RuntimeDesigner::controlOf(QObject *watched) const
{
    return mOwners.value(watched);
}

bool RuntimeDesigner::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *control = controlOf(watched);
    if (!control)
        return false;
    // Checked before the active test, so controlLeft is sent in design mode too.
    if (event->type() == QEvent::FocusOut && watched == control)
        Q_EMIT controlLeft(control);
    if (!isActive()) {
        if ((event->type() == QEvent::FocusIn && watched == control)
            || (event->type() == QEvent::MouseButtonRelease && qobject_cast<QLabel *>(control)))
            Q_EMIT controlEntered(control);
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Other buttons are swallowed so that they do not reach the control either.
        if (mouse->button() != Qt::LeftButton)
            return true;
        mDragged = control;
        mPressed = mouse->globalPosition().toPoint();
        mStart = control->geometry();
        const QPoint local = control->mapFromGlobal(mPressed);
        // A press within kGrip of the bottom-right corner sizes: on a 100x30 control, local (95,
        // 25) meets x ≥ 94 and y ≥ 24 and sizes, while (50, 25) moves.
        mResizing = local.x() >= control->width() - kGrip && local.y() >= control->height() - kGrip;
        Q_EMIT controlSelected(control);
        return true;
    }
    case QEvent::MouseMove: {
        if (!mDragged || mDragged != control)
            return true;
        // Measured in global coordinates, so moving the control does not shift the offset that
        // follows.
        const QPoint delta = static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - mPressed;
        if (mResizing)
            control->resize(qMax(kMinimumSize, mStart.width() + delta.x()), qMax(kMinimumSize, mStart.height() + delta.y()));
        else
            control->move(mStart.topLeft() + delta);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (mDragged == control) {
            mDragged.clear();
            // A click without movement only selects; controlChanged is sent only when the geometry
            // differs.
            if (control->geometry() != mStart)
                Q_EMIT controlChanged(control);
        }
        return true;
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Double-clicks and keys are swallowed in design mode, so the control cannot be used while
        // it is being designed.
        return true;
    default:
        return false;
    }
}
