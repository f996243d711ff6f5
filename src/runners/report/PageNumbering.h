// The page-number texts of one report run: the start number S and the
// restart page R of the run's page settings, applied to page n of T.
//
// Promises: the numbers belong to the run that set them (a value, never a
// process-wide setting), and every S, R, n and T gives an answer: a restart
// page of 1 shows S on every page with 1 as the total.
#pragma once

#include <QString>

struct PageNumbering
{
    // The run's two boxes as typed: blank is 0; anything but a whole number
    // throws UserError naming the box, before any SQL runs.
    static PageNumbering fromTexts(const QString &start, const QString &restart);

    int start = 0;    // S; 0 numbers from 1
    int restart = 0;  // R; 0 never restarts

    // The number shown on page n (1-based) of a report of `total` pages.
    int shownNumber(int page) const;
    // The total that page-of-total texts show.
    int shownTotal(int total) const;
};
