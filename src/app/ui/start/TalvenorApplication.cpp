/*
 * Puts the global error handler inside Qt's event dispatch. notify() catches whatever a handler,
 * slot or timer throws and passes it to the ErrorHandler. The constructor gives that handler a
 * message-box presenter and a key finder; connectErrorHandling later swaps the presenter for the
 * error window.
 */
#include "app/ui/start/TalvenorApplication.h"

#include "common/log/ExecutionKeyProperty.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>

TalvenorApplication::TalvenorApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    mErrorHandler.setPresenter(&TalvenorApplication::showInMessageBox);
    mErrorHandler.setKeyFinder(&TalvenorApplication::activeExecutionKey);
}

TalvenorApplication *TalvenorApplication::instance()
{
    return qobject_cast<TalvenorApplication *>(QCoreApplication::instance());
}

bool TalvenorApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        mErrorHandler.handleCurrentException();
        return false;
    }
}

QString TalvenorApplication::activeExecutionKey()
{
    if (QWidget *active = QApplication::activeWindow()) {
        // A top-level window's own key wins, so a dialog that sets the property reports itself,
        // not the child behind it.
        if (active->property(ExecutionKeyProperty::kName).isValid())
            return ExecutionKeyProperty::of(active);
    }
    // The current child stays current while a dialog of it is in front;
    // activeSubWindow() would be empty then.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        const QList<QMdiArea *> areas = top->findChildren<QMdiArea *>();
        for (QMdiArea *area : areas) {
            if (QMdiSubWindow *child = area->currentSubWindow())
                return ExecutionKeyProperty::of(child->widget());
        }
    }
    // Used when no window carries a key and no MDI area has a current child.
    return QStringLiteral("0");
}

void TalvenorApplication::showInMessageBox(const QString &message)
{
    // Parented on the active window so the box stays in front of it. With no active window it
    // opens on its own.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Mensagem de Erro"), message, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}
