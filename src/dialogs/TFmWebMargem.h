// The frame of the 3x4 photo, laid over the camera's preview.
#pragma once

#include <QWidget>

class TFmWebMargem : public QWidget
{
    Q_OBJECT

public:
    explicit TFmWebMargem(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
