// "Foto do Produto": a product's picture, stretched over the window. A
// shared dialog, made on first use and kept.
#pragma once

#include <QDialog>
#include <QImage>

class QLabel;

class TFFotos : public QDialog
{
    Q_OBJECT

public:
    explicit TFFotos(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    const QImage &image() const { return mImage; }

    QLabel *Image1 = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintImage();
    QImage mImage;
};
