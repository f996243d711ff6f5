// Must not link: reaching the widget headers by their full path compiles,
// but nothing the engine's logic library links provides Qt Widgets.
#include "engine/form/FormModel.h"

#include <QtWidgets/QWidget>

int main()
{
    QWidget window;
    return window.isVisible() ? 1 : 0;
}
