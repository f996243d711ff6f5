#include "runners/report/PageNumbering.h"

int PageNumbering::shownNumber(int page) const
{
    if (start == 0)
        return page;
    if (restart == 0)
        return page + start - 1;
    // The cycle is R - 1 pages long; a cycle of no page (R = 1) would divide
    // by zero, and a negative one would count backwards: both show S.
    const int cycle = restart - 1;
    if (cycle <= 0)
        return start;
    return start + (page - 1) % cycle;
}

int PageNumbering::shownTotal(int total) const
{
    return restart != 0 ? restart : total;
}
