/*
 * Builds the photo-capture dialog in code and runs the camera through three states, Off, On and
 * Captured, each mapped by WebCamButtons::forState to its enabled buttons. The first activation
 * creates the camera, image capture and capture session, and later activations reuse them. A
 * capture request is answered later through takeFrame, which crops the 3x4 region into Image1.
 * Storing copies the photo for the caller and accepts. done, close and destruction all go through
 * switchOff, which stops the camera and hides the overlay.
 */
#include "app/ui/webcam/TFmWebCam.h"

#include "dialogs/ErrorReporter.h"
#include "dialogs/TFmWebMargem.h"

#include <QCamera>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoWidget>

// mHasCamera is read once, at construction, so a camera plugged in afterwards is not seen by this
// dialog.
TFmWebCam::TFmWebCam(QWidget *parent) : QDialog(parent), mHasCamera(cameraAvailable())
{
    setObjectName(QStringLiteral("fmWebCam"));
    setWindowTitle(QStringLiteral("Captura de Foto"));
    auto *layout = new QHBoxLayout(this);
    Preview = new QVideoWidget(this);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setMinimumSize(320, 240);
    layout->addWidget(Preview, 1);
    auto *side = new QVBoxLayout;
    auto *caption = new QLabel(QStringLiteral("Imagem em Tamanho 3x4"), this);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Sized to photoRect (121x145) so the cropped photo fills the label one to one.
    Image1->setFixedSize(WebCamButtons::photoRect().size());
    Image1->setFrameShape(QFrame::Box);
    side->addWidget(caption);
    side->addWidget(Image1);
    auto button = [this, side](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        side->addWidget(b);
        return b;
    };
    btnAtivar = button(QStringLiteral("btnAtivar"), QStringLiteral("Ativar Camera"));
    btnCapturar = button(QStringLiteral("btnCapturar"), QStringLiteral("Capturar"));
    btnDesativar = button(QStringLiteral("btnDesativar"), QStringLiteral("Desativar Camera"));
    btnArmazenar = button(QStringLiteral("btnArmazenar"), QStringLiteral("Armazenar Foto"));
    side->addStretch();
    btnSair = button(QStringLiteral("btnSair"), QStringLiteral("Sair"));
    layout->addLayout(side);
    connect(btnAtivar, &QPushButton::clicked, this, &TFmWebCam::activateCamera);
    connect(btnCapturar, &QPushButton::clicked, this, &TFmWebCam::capture);
    connect(btnDesativar, &QPushButton::clicked, this, &TFmWebCam::deactivateCamera);
    connect(btnArmazenar, &QPushButton::clicked, this, &TFmWebCam::storePhoto);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
    // Without a camera, activate and capture stay hidden; setState still sets whether they are
    // enabled.
    btnAtivar->setVisible(mHasCamera);
    btnCapturar->setVisible(mHasCamera);
    // Mouse tracking delivers MouseMove with no button held, so eventFilter can place the overlay
    // again on every move.
    setMouseTracking(true);
    Preview->setMouseTracking(true);
    installEventFilter(this);
    Preview->installEventFilter(this);
    setState(WebCamButtons::State::Off);
}

TFmWebCam::~TFmWebCam()
{
    switchOff();
}

bool TFmWebCam::cameraAvailable()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

QString TFmWebCam::captureFailedMessage()
{
    return QStringLiteral("Houve um problema desconhecido ao gravar a foto, verifique se a WebCan está ligada e "
                          "tente novamente!");
}

QImage TFmWebCam::cropPhoto(const QImage &frame)
{
    const QRect r = WebCamButtons::photoRect();
    if (frame.isNull() || !frame.rect().contains(r))
        return {};
    return frame.copy(r);
}

void TFmWebCam::setState(WebCamButtons::State state)
{
    mState = state;
    const WebCamButtons b = WebCamButtons::forState(state);
    btnAtivar->setEnabled(b.ativar);
    btnCapturar->setEnabled(b.capturar);
    btnDesativar->setEnabled(b.desativar);
    btnSair->setEnabled(b.sair);
    btnArmazenar->setEnabled(b.armazenar);
}

void TFmWebCam::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog shown again by a later exec starts with the Off buttons, whatever state it ended in
    // before.
    setState(WebCamButtons::State::Off);
}

void TFmWebCam::activateCamera()
{
    if (!mHasCamera)
        return;
    if (!mSession) {
        // Built only on the first activation and parented to the dialog, so they live as long as
        // it does and keep the default video input found at that moment.
        mCamera = new QCamera(QMediaDevices::defaultVideoInput(), this);
        mImageCapture = new QImageCapture(this);
        mSession = new QMediaCaptureSession(this);
        mSession->setCamera(mCamera);
        mSession->setImageCapture(mImageCapture);
        mSession->setVideoOutput(Preview);
        connect(mImageCapture, &QImageCapture::imageCaptured, this,
                [this](int, const QImage &frame) { takeFrame(frame); });
        // Errors of the capture itself reach the user with the same message a failed request
        // shows.
        connect(mImageCapture, &QImageCapture::errorOccurred, this, [] {
            ErrorReporter::report(UserError(captureFailedMessage()));
        });
    }
    if (!mOverlay)
        mOverlay = new TFmWebMargem(this);
    mCamera->start();
    // The overlay is placed after the camera starts, then shown above the preview.
    placeOverlay();
    mOverlay->show();
    setState(WebCamButtons::State::On);
}

void TFmWebCam::capture()
{
    // Fails at once before any activation, when the capture is not ready, or when capture()
    // answers a negative id. Otherwise the image arrives later through imageCaptured and
    // takeFrame.
    if (!mImageCapture || !mImageCapture->isReadyForCapture() || mImageCapture->capture() < 0)
        ErrorReporter::report(UserError(captureFailedMessage()));
}

void TFmWebCam::takeFrame(const QImage &frame)
{
    const QImage photo = cropPhoto(frame);
    // A frame that does not contain photoRect, such as one narrower than 221 pixels, is refused;
    // the previous photo and state stay.
    if (photo.isNull()) {
        ErrorReporter::report(UserError(captureFailedMessage()));
        return;
    }
    mPhoto = photo;
    Image1->setPixmap(QPixmap::fromImage(mPhoto));
    // Captured enables Armazenar; capturing again replaces mPhoto.
    setState(WebCamButtons::State::Captured);
}

void TFmWebCam::storePhoto()
{
    // The photo is handed to the caller instead of being thrown away.
    mStoredPhoto = mPhoto;
    // accept() goes through done(), which switches the camera off.
    accept();
}

void TFmWebCam::switchOff()
{
    // Both are null until the first activation, so before it this does nothing, even from the
    // destructor.
    if (mCamera)
        mCamera->stop();
    if (mOverlay)
        mOverlay->hide();
}

void TFmWebCam::deactivateCamera()
{
    switchOff();
    setState(WebCamButtons::State::Off);
}

void TFmWebCam::placeOverlay()
{
    if (!mOverlay)
        return;
    // overlayFrame is relative to the dialog's corner. raise() keeps the overlay above the video
    // widget, which could otherwise cover it.
    mOverlay->setGeometry(WebCamButtons::overlayFrame());
    mOverlay->raise();
}

bool TFmWebCam::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress)
        placeOverlay();
    // The event is never consumed; placing the overlay is only a side effect.
    return QDialog::eventFilter(watched, event);
}

void TFmWebCam::closeEvent(QCloseEvent *event)
{
    switchOff();
    QDialog::closeEvent(event);
}

void TFmWebCam::done(int result)
{
    // accept, reject and Sair all end here, so every exit leaves the camera stopped and the
    // buttons at Off.
    switchOff();
    setState(WebCamButtons::State::Off);
    QDialog::done(result);
}
