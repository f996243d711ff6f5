// The toolbar the definition map's small windows share: confirm (Ctrl+G,
// with its hint), "Sair", "Maximizar" and "Minimizar", acting on the
// window's MDI frame when it has one.
#pragma once

#include <functional>

class QBoxLayout;
class QToolButton;
class QWidget;

struct MapEditorBar
{
    QToolButton *confirm = nullptr;
    QToolButton *exit = nullptr;
    QToolButton *maximise = nullptr;
    QToolButton *minimise = nullptr;

    // The buttons of `window`, added to `layout`; `confirmAction` and
    // `maximiseAction` run on their buttons, the others close and minimise.
    static MapEditorBar add(QWidget *window, QBoxLayout *layout, std::function<void()> confirmAction,
                            std::function<void()> maximiseAction);
    // The MDI frame of `window`, or the window itself.
    static QWidget *frameOf(QWidget *window);
};
