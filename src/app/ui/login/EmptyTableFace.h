// What an empty one-column table with its header caption looks like,
// painted by the style alone: the login shows it in its environment table's
// place until the table itself is needed, because the first item view of
// the process costs more to make and paint (its code paged in, its model
// connected) than the rest of the login window.
//
// Promises: its size hints and its pixels are those of an empty
// QTableWidget of one stretched column with `caption` over it, no row
// header and no focus; it takes no focus and no input of its own.
#pragma once

#include <QFrame>

class EmptyTableFace : public QFrame
{
    Q_OBJECT

public:
    explicit EmptyTableFace(QString caption, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString mCaption;
};
