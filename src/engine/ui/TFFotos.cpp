/*
 * Shows one picture stretched to fill the window. setImage keeps the original image and every
 * resize scales that original again to the label's new size, so repeated resizes never scale an
 * already scaled copy.
 */
#include "engine/ui/TFFotos.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

TFFotos::TFFotos(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FFotos"));
    setWindowTitle(QStringLiteral("Foto do Produto"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Without an explicit minimum, the label's size hint would grow to the last pixmap and keep
    // the window from shrinking.
    Image1->setMinimumSize(1, 1);
    Image1->setAlignment(Qt::AlignCenter);
    layout->addWidget(Image1);
    resize(480, 480);
}

void TFFotos::setImage(const QImage &image)
{
    mImage = image;
    paintImage();
}

void TFFotos::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    paintImage();
}

void TFFotos::paintImage()
{
    if (mImage.isNull()) {
        Image1->clear();
        return;
    }
    Image1->setPixmap(QPixmap::fromImage(
        mImage.scaled(Image1->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}
