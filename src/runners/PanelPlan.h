// The page of a dashboard as a plan: one row per DASHBOARD_OBJETOS row in
// ORDEM, each with a cell per filled slot (SQL_01 .. SQL_06, blanks
// skipped, so a filled slot after a blank one is still shown) and the
// width its cells share.
#pragma once

#include "common/dictionary/AnalysisDef.h"

struct PanelCell
{
    // The slot, 1 to 6, and its statement.
    int slot = 0;
    QString sql;
};

struct PanelRow
{
    int ordem = 0;
    int cellWidth = 0;
    QList<PanelCell> cells;
};

class PanelPlan
{
public:
    // (screen width - n x 2 - 188) / n, halves rounded to the even
    // neighbour; 0 without cells.
    static int cellWidth(int screenWidth, int cells);
    static QList<PanelRow> plan(const DashboardDef &dashboard, int screenWidth);
};
