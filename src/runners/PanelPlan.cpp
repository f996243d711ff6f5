/*
 * Turns a dashboard's panels into rows of SQL cells with a shared width. plan keeps each panel's
 * ORDEM, takes each non-blank statement with its 1-based slot number, and asks cellWidth for the
 * width of that many cells.
 */
#include "runners/PanelPlan.h"

int PanelPlan::cellWidth(int screenWidth, int cells)
{
    if (cells <= 0)
        return 0;
    const int room = screenWidth - cells * 2 - 188;
    // Example: width 1000 and 3 cells leave 806; 806 / 3 is 268 remainder 2, and 2 x 2 > 3 rounds
    // up to 269.
    int quotient = room / cells;
    int remainder = room % cells;
    // C++ division truncates toward zero, so a negative room is moved to floor division with a
    // remainder in 0..cells-1 before the rounding test.
    if (remainder < 0) {
        quotient -= 1;
        remainder += cells;
    }
    // Halves go to the even neighbour.
    if (2 * remainder > cells || (2 * remainder == cells && quotient % 2 != 0))
        ++quotient;
    return quotient;
}

QList<PanelRow> PanelPlan::plan(const DashboardDef &dashboard, int screenWidth)
{
    QList<PanelRow> out;
    for (const DashboardPanelDef &panel : dashboard.panels) {
        PanelRow row;
        row.ordem = panel.ordem;
        for (int k = 0; k < int(panel.sql.size()); ++k) {
            if (!panel.sql[k].trimmed().isEmpty())
                row.cells.append({k + 1, panel.sql[k]});
        }
        row.cellWidth = cellWidth(screenWidth, int(row.cells.size()));
        out.append(row);
    }
    return out;
}
