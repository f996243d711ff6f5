/*
 * Shared event-filter handling for the model-search windows: a window's eventFilter passes its
 * editor and list events to handle(), which runs the given search or build inside
 * ErrorReporter::guarded, and close() resets both widgets.
 */
#include "engine/ui/ModelSearchKeys.h"

#include "dialogs/ErrorReporter.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>

namespace ModelSearchKeys {

bool handle(QDialog &window, QObject *watched, QEvent *event, QLineEdit *editor, QTableWidget *list,
            const std::function<void()> &search, const std::function<void()> &build)
{
    if (watched == editor && event->type() == QEvent::FocusIn) {
        editor->clear();
        // Returns false so the editor still takes the focus in the usual way after being cleared.
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (watched == editor && (enter || key == Qt::Key_Tab)) {
        ErrorReporter::guarded(search);
        // Consumed, so Enter or Tab neither moves the focus nor reaches the dialog's default
        // button.
        return true;
    }
    if (watched == editor && key == Qt::Key_Escape) {
        window.reject();
        return true;
    }
    if (watched == list && enter) {
        ErrorReporter::guarded(build);
        return true;
    }
    return false;
}

void close(QLineEdit *editor, QTableWidget *list)
{
    editor->clear();
    // Blocks the list's signals so that emptying it does not notify its handlers.
    const QSignalBlocker blocker(list);
    list->setRowCount(0);
}

}  // namespace ModelSearchKeys
