/*
 * Builds the four-button bar shared by the definition map's small windows and lays it out as one
 * row appended to the caller's layout. Confirm and maximise run the actions the caller passes in.
 * Exit goes through DesignerChild::close, and minimise acts on the widget that frameOf picks.
 */
#include "designer/ui/MapEditorBar.h"

#include "designer/ui/DesignerChild.h"

#include <QBoxLayout>
#include <QMdiSubWindow>
#include <QToolButton>

QWidget *MapEditorBar::frameOf(QWidget *window)
{
    // When the window sits in a QMdiSubWindow, the subwindow is returned; minimising only the
    // inner widget would leave the MDI frame on screen.
    return qobject_cast<QMdiSubWindow *>(window->parentWidget()) ? window->parentWidget() : window;
}

MapEditorBar MapEditorBar::add(QWidget *window, QBoxLayout *layout, std::function<void()> confirmAction,
                               std::function<void()> maximiseAction)
{
    MapEditorBar bar;
    bar.confirm = DesignerChild::button(window, QStringLiteral("BtnConfirmar"), QStringLiteral("Confirmar"),
                                        std::move(confirmAction));
    bar.confirm->setToolTip(
        QStringLiteral("Confirmação da inclusão ou alteração em andamento - Utilize também o atalho CONTROL-G"));
    bar.confirm->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    bar.exit = DesignerChild::button(window, QStringLiteral("BtnSair"), QStringLiteral("Sair"),
                                     [window] { DesignerChild::close(window); });
    bar.maximise = DesignerChild::button(window, QStringLiteral("BtnMaximizar"), QStringLiteral("Maximizar"),
                                         std::move(maximiseAction));
    bar.minimise = DesignerChild::button(window, QStringLiteral("BtnMinimizar"), QStringLiteral("Minimizar"),
                                         [window] { frameOf(window)->showMinimized(); });
    // The buttons are added in the order confirm, exit, maximise, minimise, and the trailing
    // stretch keeps them packed at the start of the row.
    auto *row = new QHBoxLayout;
    for (QToolButton *b : {bar.confirm, bar.exit, bar.maximise, bar.minimise})
        row->addWidget(b);
    row->addStretch();
    layout->addLayout(row);
    return bar;
}
