// Answers the modal dialogs a window shows while a test's action runs: each
// answer waits for the first modal dialog of its type, then acts on it.
// Answers are armed before the action that shows their dialog.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <functional>

template <typename T>
void whenModal(std::function<void(T *)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start();
}
