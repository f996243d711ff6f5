// Must not build: the engine's logic library does not see Qt Widgets.
#include "engine/form/FormModel.h"

#include <QWidget>

int main()
{
    return 0;
}
