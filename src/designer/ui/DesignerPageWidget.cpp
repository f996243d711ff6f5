/*
 * Defines the page base's destructor out of line; everything else it declares is inline or pure
 * virtual.
 */
#include "designer/ui/DesignerPageWidget.h"

DesignerPageWidget::~DesignerPageWidget() = default;
