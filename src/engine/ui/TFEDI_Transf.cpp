/*
 * Drives the EDI transfer dialog that the EDI services call step by step. begin() resets and shows
 * it. setPhase, setDetail and setProgress update labels and bars, then process pending events so
 * the window repaints and "Cancelar" is heard between steps. runBlocking moves long work onto a
 * thread while a local event loop runs, and pause waits in short slices that end early on cancel.
 * mCancelled is the state that the button and the work share, and mFinished switches the button
 * from cancelling to closing after finish().
 */
#include "engine/ui/TFEDI_Transf.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

TFEDI_Transf::TFEDI_Transf(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FEDI_Transf"));
    setWindowTitle(QStringLiteral("Transferência de EDI"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint);
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    // Pointers to the three members let one loop create, name (ProgressBar1 to ProgressBar3) and
    // lay out the bars.
    QProgressBar **bars[] = {&ProgressBar1, &ProgressBar2, &ProgressBar3};
    for (int i = 0; i < 3; ++i) {
        *bars[i] = new QProgressBar(this);
        (*bars[i])->setObjectName(QStringLiteral("ProgressBar%1").arg(i + 1));
        layout->addWidget(*bars[i]);
    }
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    layout->addWidget(Memo1);
    Button1 = new QPushButton(QStringLiteral("Cancelar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
    connect(Button1, &QPushButton::clicked, this, &TFEDI_Transf::Button1Click);
    resize(520, 360);
}

void TFEDI_Transf::Button1Click()
{
    // The one button cancels while a transfer runs and closes the window once finish() has set
    // mFinished.
    if (mFinished)
        close();
    else
        mCancelled.store(true);
}

void TFEDI_Transf::begin()
{
    Memo1->clear();
    Label1->clear();
    Label2->clear();
    Button1->setText(QStringLiteral("Cancelar"));
    // A reused window must start each transfer unfinished and uncancelled, or a cancel from the
    // last run would stop the new one at once.
    mFinished = false;
    mCancelled.store(false);
    // The window is centred only when it is not already showing, so a window left open between
    // transfers keeps its place.
    if (!isVisible()) {
        if (const QScreen *screen = (parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()))
            move(screen->availableGeometry().center() - rect().center());
        show();
    }
    raise();
    // Lets the window paint before the caller's first step starts.
    QApplication::processEvents();
}

void TFEDI_Transf::setPhase(const QString &text)
{
    Label1->setText(text);
    QApplication::processEvents();
}

void TFEDI_Transf::setDetail(const QString &text)
{
    Label2->setText(text);
    QApplication::processEvents();
}

void TFEDI_Transf::log(const QString &line)
{
    // No event processing here; the line shows at the next call that processes events.
    Memo1->appendPlainText(line);
}

void TFEDI_Transf::setProgress(int bar, int value, int maximum)
{
    // Any bar number other than 1 or 2 goes to the third bar; for example, bar 0 updates
    // ProgressBar3.
    QProgressBar *target = bar == 1 ? ProgressBar1 : bar == 2 ? ProgressBar2 : ProgressBar3;
    // A count not known yet shows a busy bar.
    if (maximum < 0) {
        // A range of 0 to 0 shows an indeterminate busy bar.
        target->setRange(0, 0);
    } else {
        // A maximum of 0 becomes 1, so the bar is never turned into a busy bar by a count of zero.
        // For example, value 5 with maximum 3 gives range 0–3 at 3, and maximum 0 with value 0
        // gives range 0–1 at 0.
        target->setRange(0, std::max(maximum, 1));
        target->setValue(std::clamp(value, 0, std::max(maximum, 1)));
    }
    QApplication::processEvents();
}

void TFEDI_Transf::runBlocking(const std::function<void()> &work)
{
    // An exception cannot leave the worker thread, so it is caught there and rethrown on this
    // thread after the join.
    std::exception_ptr failure;
    QEventLoop loop;
    // The lambda captures `work` and `failure` by reference, which holds because this function
    // does not return before wait() ends the thread.
    QThread *worker = QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // When the work has already ended, the loop is skipped. Otherwise the loop keeps the window
    // responsive until the thread's finished signal quits it.
    if (!worker->isFinished())
        loop.exec();
    // The thread must be fully stopped before its QThread object is deleted.
    worker->wait();
    delete worker;
    if (failure)
        std::rethrow_exception(failure);
}

void TFEDI_Transf::pause(int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    do {
        QEventLoop loop;
        // Each slice lasts at most 50 ms, so a cancel is seen within about that time. For example,
        // ms = 120 waits 50, 50 and 20; an overshoot clamps the last slice to 0.
        QTimer::singleShot(int(std::clamp<qint64>(ms - elapsed.elapsed(), 0, 50)), &loop, &QEventLoop::quit);
        loop.exec();
    } while (elapsed.elapsed() < ms && !mCancelled.load());
}

void TFEDI_Transf::finish(const QString &phase, const QString &detail)
{
    Label1->setText(phase);
    Label2->setText(detail);
    // All three bars are drawn full to show that the transfer has ended.
    for (QProgressBar *bar : {ProgressBar1, ProgressBar2, ProgressBar3})
        bar->setValue(bar->maximum());
    Memo1->appendPlainText(QString());
    Memo1->appendPlainText(QStringLiteral("Clique em OK para Finalizar"));
    Button1->setText(QStringLiteral("OK"));
    mFinished = true;
    // An unattended window hides and returns at once, so the agent never waits on a click.
    if (mUnattended) {
        hide();
        return;
    }
    QEventLoop loop;
    // "OK" calls close(), which for a dialog ends in reject() and emits finished, and that quits
    // this loop; closing from the title bar does the same.
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    if (isVisible())
        loop.exec();
}
