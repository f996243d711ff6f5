/*
 * A holder that lays its row of buttons out at full width and covers the right end with a "»"
 * button when the holder is narrower. arrange() runs on every resize and every layout request from
 * the row; the menu is filled again from cutOffButtons() each time it is about to open, so it
 * matches the current width and button states.
 */
#include "engine/ui/OverflowBar.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLayout>
#include <QMenu>
#include <QToolButton>

OverflowBar::OverflowBar(QWidget *row, QWidget *parent) : QWidget(parent), mRow(row)
{
    // The names come from the row's: a row "tools" gives "toolsHolder", "toolsOverflow" and
    // "toolsMore".
    setObjectName(row->objectName() + QStringLiteral("Holder"));
    mRow->setParent(this);
    // Watches the row for show, hide and layout requests; see eventFilter().
    mRow->installEventFilter(this);
    mMenu = new QMenu(this);
    mMenu->setObjectName(row->objectName() + QStringLiteral("Overflow"));
    mMore = new QToolButton(this);
    mMore->setObjectName(row->objectName() + QStringLiteral("More"));
    mMore->setText(QStringLiteral("»"));
    mMore->setToolTip(QStringLiteral("Mais botões"));
    mMore->setAutoRaise(true);
    mMore->setPopupMode(QToolButton::InstantPopup);
    mMore->setMenu(mMenu);
    mMore->hide();
    connect(mMenu, &QMenu::aboutToShow, this, &OverflowBar::fillMenu);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setVisible(!row->isHidden());
}

QSize OverflowBar::sizeHint() const
{
    return mRow->sizeHint();
}

QSize OverflowBar::minimumSizeHint() const
{
    // The holder can shrink to the width of the "»" button alone, at the row's height.
    return QSize(mMore->sizeHint().width(), mRow->sizeHint().height());
}

QList<QWidget *> OverflowBar::cutOffButtons() const
{
    QList<QWidget *> out;
    if (!mMore->isVisibleTo(this))
        return out;
    const int visibleRight = mMore->x();
    const QLayout *layout = mRow->layout();
    for (int i = 0; layout && i < layout->count(); ++i) {
        QWidget *w = layout->itemAt(i)->widget();
        // A button counts as cut off once its right edge reaches the "»" button: with "»" at x
        // 200, a button spanning 180 to 215 is offered even though it is only partly covered.
        if (w && !w->isHidden() && qobject_cast<QAbstractButton *>(w) && w->geometry().right() >= visibleRight)
            out << w;
    }
    return out;
}

void OverflowBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

bool OverflowBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mRow) {
        switch (event->type()) {
        case QEvent::ShowToParent:
            setVisible(true);
            break;
        case QEvent::HideToParent:
            setVisible(false);
            break;
        case QEvent::LayoutRequest:
            // Lets the parent layout ask for the new sizeHint before the row is laid out again.
            updateGeometry();
            arrange();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OverflowBar::arrange()
{
    const int needed = mRow->sizeHint().width();
    // The row never gets less than its hint width, so its buttons are not squeezed; anything past
    // the holder's width is clipped. Example: a row needing 300 in a 220-wide holder gets cut =
    // true, and "»" is placed at 220 minus its own width.
    mRow->setGeometry(0, 0, qMax(needed, width()), height());
    const bool cut = needed > width();
    if (cut) {
        const QSize more = mMore->sizeHint();
        mMore->setGeometry(width() - more.width(), 0, more.width(), height());
        // Raised so that it paints over the row's buttons it covers.
        mMore->raise();
    }
    mMore->setVisible(cut);
}

void OverflowBar::fillMenu()
{
    mMenu->clear();
    for (QWidget *w : cutOffButtons()) {
        auto *button = static_cast<QAbstractButton *>(w);
        QAction *entry = mMenu->addAction(button->text());
        entry->setObjectName(button->objectName());
        entry->setToolTip(button->toolTip());
        entry->setEnabled(button->isEnabled());
        connect(entry, &QAction::triggered, button, &QAbstractButton::click);
    }
}
