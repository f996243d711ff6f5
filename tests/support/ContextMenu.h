// A right click as the mouse gives it, and an entry of the popup menu it
// opens chosen from the keyboard.
//
// The click goes through the widget's window, so that Qt turns it into the
// context menu event a real click makes (a mouse event sent straight to
// the widget makes none). Menus shown with exec() and with popup() both
// serve: the answer waits for the first visible popup menu.
#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace ContextMenu {

// Right-clicks `widget` at `at` (its own coordinates) and chooses the
// entry whose text is `entry` (an empty one closes the menu unchosen).
// Returns the texts the menu offered, separators left out and a disabled
// entry marked " (off)"; empty when no menu opened.
inline QStringList rightClickAndChoose(QWidget *widget, QPoint at, const QString &entry)
{
    QStringList offered;
    bool answered = false;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        timer.stop();
        answered = true;
        QAction *chosen = nullptr;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            offered << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
            if (a->text() == entry && a->isEnabled())
                chosen = a;
        }
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
    timer.start();
    QWidget *top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, widget->mapTo(top, at));
    static_cast<void>(QTest::qWaitFor([&] { return answered; }, 2000));
    return offered;
}

} // namespace ContextMenu
