// A holder that lets a row of buttons be narrower than the row: what does
// not fit is cut off at the right and offered in the menu of a "»" button
// that shows only then, as Qt's toolbars offer their hidden actions.
//
// Promises:
// - The row keeps its buttons as its own children with their own
//   visibility: a button hidden by the window or by its stored properties
//   is neither shown nor offered.
// - Every shown button of the row is reachable at any width: on the row,
//   or in the menu, whose entry clicks the button itself (its handler, its
//   enabled state and its caption).
// - The holder shows and hides with the row.
#pragma once

#include <QWidget>

class QMenu;
class QToolButton;

class OverflowBar : public QWidget
{
    Q_OBJECT

public:
    // Takes `row` as its child; place the holder where the row would go.
    explicit OverflowBar(QWidget *row, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The "»" button; shown only while some button does not fit.
    QToolButton *overflowButton() const { return mMore; }
    // The row's buttons cut off at the present width, in row order.
    QList<QWidget *> cutOffButtons() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void arrange();
    void fillMenu();

    QWidget *mRow;
    QToolButton *mMore;
    QMenu *mMenu;
};
