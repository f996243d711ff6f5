// The EDI transfer window ("Transferência de EDI"): the phase, a detail,
// three progress bars, the log and the button that cancels a transfer and
// then closes the window. One per form window, made on first use and kept.
//
// Promises: blocking work handed to runBlocking() runs on a worker thread
// while this window's event loop keeps it live, so "Cancelar" is seen
// during a transfer; the flag it sets is atomic and the work asks it. The
// cancel flag is cleared at each begin(). finish() waits for "OK" unless
// the window is unattended, which never waits on the user.
#pragma once

#include "engine/edi/EdiTransferView.h"

#include <QDialog>

#include <atomic>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TFEDI_Transf : public QDialog, public EdiTransferView
{
    Q_OBJECT

public:
    explicit TFEDI_Transf(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QProgressBar *ProgressBar2 = nullptr;
    QProgressBar *ProgressBar3 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *Button1 = nullptr;
    bool TransferCancelled() const { return mCancelled.load(); }

    // No wait at the end and loops limited to `attempts` (the agent).
    void setUnattended(bool on, int attempts)
    {
        mUnattended = on;
        mAttempts = attempts;
    }

    void begin() override;
    void setPhase(const QString &text) override;
    void setDetail(const QString &text) override;
    void log(const QString &line) override;
    void setProgress(int bar, int value, int maximum) override;
    bool isCancelled() const override { return mCancelled.load(); }
    void runBlocking(const std::function<void()> &work) override;
    void pause(int ms) override;
    int attemptLimit() const override { return mUnattended ? mAttempts : 0; }
    void finish(const QString &phase, const QString &detail) override;

private:
    void Button1Click();

    std::atomic<bool> mCancelled{false};
    bool mFinished = false;
    bool mUnattended = false;
    int mAttempts = 0;
};
