// Ctrl+X pressed on a form window's control as a user presses it, with the
// modal dialog it opens driven while it is up: `inDialog` runs once the
// shared dialog `Dialog` shows, which is then closed (rejected) unless
// `inDialog` closed it. Without `inDialog` the keys are only pressed (a
// Ctrl+X expected to open nothing).
#pragma once

#include "dialogs/SharedDialogs.h"

#include <QTest>
#include <QTimer>

#include <functional>

template <typename Dialog>
void pressCtrlX(QWidget *focus, const std::function<void(Dialog &)> &inDialog = {})
{
    // The window comes back to the front after the previous dialog.
    focus->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(focus->window()));
    bool ran = false;
    // Owned here: it never fires into a later call.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!SharedDialogs::exists<Dialog>() || !SharedDialogs::get<Dialog>().isVisible())
            return;
        ran = true;
        Dialog &dialog = SharedDialogs::get<Dialog>();
        inDialog(dialog);
        if (dialog.isVisible())
            dialog.reject();
    });
    if (inDialog)
        timer.start(0);
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_X, Qt::ControlModifier);
    QTRY_VERIFY(ran || !inDialog);
}
