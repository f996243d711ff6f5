// The run-time designer of a form window: while active, the mouse moves a
// listed control (drag) or sizes it (drag from its bottom-right corner)
// instead of reaching it, and a press selects it for the inspector.
//
// Promises:
// - Only controls added to its list are ever moved or sized; while it is
//   inactive, or held by a modal dialog, every event reaches the controls
//   as usual.
// - A control never shrinks below kMinimumSize.
#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>

class QWidget;

class RuntimeDesigner : public QObject
{
    Q_OBJECT

public:
    static constexpr int kGrip = 6;
    static constexpr int kMinimumSize = 4;

    explicit RuntimeDesigner(QObject *parent = nullptr);

    // Adds a control the designer may move and size.
    void addControl(QWidget *control);
    QStringList controlNames() const;

    void setActive(bool active);
    // Active and not held.
    bool isActive() const { return mActive && mHolds == 0; }
    // A modal dialog of the window holds the designer inactive until it
    // releases it; holds nest. A drag under way when the hold starts ends
    // there: the release after the dialog must not move the control.
    void hold();
    void release() { mHolds = qMax(0, mHolds - 1); }
    // The designer of a form window, when it has one.
    static RuntimeDesigner *of(const QWidget *window);

Q_SIGNALS:
    // Design mode: a control was pressed.
    void controlSelected(QWidget *control);
    // Outside design mode: a control got the focus, or a label was clicked.
    void controlEntered(QWidget *control);
    // A control lost the focus (in design mode too, so that what its entry
    // changed is undone).
    void controlLeft(QWidget *control);
    // A move or a resize ended.
    void controlChanged(QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The listed control an event on `watched` belongs to (a scroll area's
    // viewport belongs to its control).
    QWidget *controlOf(QObject *watched) const;

    QList<QPointer<QWidget>> mControls;
    QHash<QObject *, QWidget *> mOwners;
    bool mActive = false;
    int mHolds = 0;
    QPointer<QWidget> mDragged;
    QPoint mPressed;
    QRect mStart;
    bool mResizing = false;
};

// Holds a window's designer for as long as it lives: the scope of one
// modal dialog the engine shows.
class RuntimeDesignerHold
{
public:
    explicit RuntimeDesignerHold(RuntimeDesigner *designer) : mDesigner(designer)
    {
        if (mDesigner)
            mDesigner->hold();
    }
    ~RuntimeDesignerHold()
    {
        if (mDesigner)
            mDesigner->release();
    }
    RuntimeDesignerHold(const RuntimeDesignerHold &) = delete;
    RuntimeDesignerHold &operator=(const RuntimeDesignerHold &) = delete;

private:
    QPointer<RuntimeDesigner> mDesigner;
};
