// Must not build: the logic libraries of the engine and the modules do not
// see Qt Widgets.
#include "engine/form/FormModel.h"
#include "modules/DocumentStore.h"

#include <QWidget>

int main()
{
    return 0;
}
