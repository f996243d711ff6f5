// The dashboards page of the object designer without widgets: the
// dashboard row (DASHBOARD) with its panels (DASHBOARD_OBJETOS), each with
// the six statement slots SQL_01 .. SQL_06 its row of charts runs. The
// dashboard row is stamped and numbered like every other object.
#pragma once

#include "designer/ObjectDefinitions.h"

class DashboardDefinitions : public ObjectDefinitions
{
public:
    explicit DashboardDefinitions(DesignerWrites &writes);

    Dataset &panels() const { return *mPanels; }

    static QString deleteQuestionText();

private:
    Dataset *mPanels = nullptr;
};
