// Ends the process the moment a window whose class starts with a given name
// is first painted, without tearing anything down: the start-up benchmark
// times a child from its launch to here.
#pragma once

#include <QByteArray>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

class ExitOnFirstPaint : public QObject
{
public:
    explicit ExitOnFirstPaint(QByteArray windowClass) : mWindowClass(std::move(windowClass)) {}

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !mSeen) {
            auto *widget = qobject_cast<QWidget *>(object);
            if (widget && QByteArray(widget->window()->metaObject()->className()).startsWith(mWindowClass)) {
                mSeen = true;
                // After the paint event has been handled.
                QTimer::singleShot(0, [] { std::_Exit(0); });
            }
        }
        return false;
    }

private:
    QByteArray mWindowClass;
    bool mSeen = false;
};
