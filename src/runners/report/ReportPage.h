// A laid-out report: pages of primitives that every painter and exporter
// reads, so the preview, the printer, PDF, RTF and the spreadsheet show the
// same thing. Coordinates are millimetres from the paper's top-left corner.
#pragma once

#include "runners/report/ReportTemplate.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QVariant>

struct ReportPrimitive
{
    enum class Kind { Text, Line, Rectangle, Image };

    Kind kind = Kind::Text;
    QRectF box;
    QString text;
    ReportFont font;
    ReportAlign align = ReportAlign::Left;
    bool wrap = false;          // memo text: already broken into lines by '\n'
    double penWidth = 0.2;
    bool filled = false;
    QByteArray image;
    // A number keeps its value for the spreadsheet, which writes it as a
    // number rather than as the shown text.
    QVariant number;
    // The band instance on its page that made it: the spreadsheet's row.
    int bandLine = 0;
    // Which band kind made it, for tests and exporters that skip page furniture.
    ReportBandKind band = ReportBandKind::Detail;

    friend bool operator==(const ReportPrimitive &, const ReportPrimitive &) = default;
};

struct ReportPage
{
    QList<ReportPrimitive> items;
};

struct ReportDocument
{
    ReportPageSetup page;
    QList<ReportPage> pages;
};
