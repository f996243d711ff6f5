// Taking a 3x4 photo with the camera.
//
// Without a camera the capture buttons are hidden. The captured photo is
// kept in Image1 and, after "Armazenar Foto", in storedPhoto() for the
// caller; closing the window by any means switches the camera off.
#pragma once

#include "app/ui/webcam/WebCamButtons.h"

#include <QDialog>
#include <QImage>

class QCamera;
class QImageCapture;
class QLabel;
class QMediaCaptureSession;
class QPushButton;
class QVideoWidget;
class TFmWebMargem;

class TFmWebCam : public QDialog
{
    Q_OBJECT

public:
    explicit TFmWebCam(QWidget *parent = nullptr);
    ~TFmWebCam() override;

    QVideoWidget *Preview = nullptr;
    QLabel *Image1 = nullptr;
    QPushButton *btnAtivar = nullptr;
    QPushButton *btnCapturar = nullptr;
    QPushButton *btnDesativar = nullptr;
    QPushButton *btnSair = nullptr;
    QPushButton *btnArmazenar = nullptr;

    static bool cameraAvailable();
    static QString captureFailedMessage();
    // The 3x4 photo cut out of a captured frame; null when the frame is too small.
    static QImage cropPhoto(const QImage &frame);

    WebCamButtons::State state() const { return mState; }
    const QImage &photo() const { return mPhoto; }
    const QImage &storedPhoto() const { return mStoredPhoto; }
    bool hasCamera() const { return mHasCamera; }

    void activateCamera();
    void capture();
    void deactivateCamera();
    // Shows a captured frame as the photo (the camera's answer).
    void takeFrame(const QImage &frame);
    void storePhoto();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setState(WebCamButtons::State state);
    void placeOverlay();
    void switchOff();

    bool mHasCamera = false;
    WebCamButtons::State mState = WebCamButtons::State::Off;
    QImage mPhoto;
    QImage mStoredPhoto;
    QCamera *mCamera = nullptr;
    QImageCapture *mImageCapture = nullptr;
    QMediaCaptureSession *mSession = nullptr;
    TFmWebMargem *mOverlay = nullptr;
};
