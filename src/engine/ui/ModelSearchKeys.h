// The keys of the grid windows' model search, the same in the order grid
// and the purchase grid: entering the editor clears it, Enter or Tab in it
// searches, Esc in it closes the window, Enter on the model list builds the
// grid. What they run reports its own failure.
#pragma once

#include <functional>

class QDialog;
class QEvent;
class QLineEdit;
class QObject;
class QTableWidget;

namespace ModelSearchKeys {

// True when `event` was one of those keys and has been handled.
bool handle(QDialog &window, QObject *watched, QEvent *event, QLineEdit *editor, QTableWidget *list,
            const std::function<void()> &search, const std::function<void()> &build);
// On close: the editor cleared and the model list emptied.
void close(QLineEdit *editor, QTableWidget *list);

}  // namespace ModelSearchKeys
