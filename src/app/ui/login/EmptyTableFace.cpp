/*
 * Paints a framed panel in the base colour with one full-width header section carrying the caption
 * across its top, drawn by the current style. Nothing is stored but the caption.
 */
#include "app/ui/login/EmptyTableFace.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

#include <utility>

EmptyTableFace::EmptyTableFace(QString caption, QWidget *parent) : QFrame(parent), mCaption(std::move(caption))
{
    // A scroll area's frame over the base colour its empty viewport shows.
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::NoFocus);
}

// The sizes Qt's item views ask for when nothing adjusts them to their
// contents.
QSize EmptyTableFace::sizeHint() const
{
    return {256, 192};
}

QSize EmptyTableFace::minimumSizeHint() const
{
    return {70, 70};
}

void EmptyTableFace::paintEvent(QPaintEvent *event)
{
    // The frame is drawn first so the header lies inside it, not under the border.
    QFrame::paintEvent(event);
    QStyleOptionHeader section;
    section.initFrom(this);
    section.state |= QStyle::State_Raised | QStyle::State_Horizontal;
    section.orientation = Qt::Horizontal;
    section.position = QStyleOptionHeader::OnlyOneSection;
    section.section = 0;
    section.text = mCaption;
    section.textAlignment = Qt::AlignCenter;
    section.iconAlignment = Qt::AlignVCenter;
    const QRect inside = contentsRect();
    // The header height is the one the style asks for a section with this text, so it matches a
    // real QHeaderView in the same style.
    const int height = style()->sizeFromContents(QStyle::CT_HeaderSection, &section, QSize(), this).height();
    // The section spans the whole inner width at the top, as a single stretched column would.
    section.rect = QRect(inside.topLeft(), QSize(inside.width(), height));
    QPainter painter(this);
    // CE_Header draws both the section background and its label from the same option.
    style()->drawControl(QStyle::CE_Header, &section, &painter, this);
}
