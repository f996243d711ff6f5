/*
 * Draws a 3-pixel red rectangle just inside its own edges. Mouse events pass through it to the
 * widgets underneath.
 */
#include "dialogs/TFmWebMargem.h"

#include <QPainter>

TFmWebMargem::TFmWebMargem(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fmWebMargem"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void TFmWebMargem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(QColor(220, 30, 30), 3));
    // Insetting by 1 on the top and left and by 2 on the bottom and right keeps the whole 3-pixel
    // line inside the widget's edges.
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}
