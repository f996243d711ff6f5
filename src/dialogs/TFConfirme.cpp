/*
 * A borderless yes/no dialog used through one shared instance. ask sets the question, resizes the
 * dialog to fit it, centres it on the first usable asking window and clamps it to that screen. It
 * then runs the dialog modally and returns Yes, No or Cancel from exec.
 */
#include "dialogs/TFConfirme.h"

#include "dialogs/DialogButtons.h"
#include "dialogs/SharedDialogs.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TFConfirme::TFConfirme(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FConfirme"));
    setWindowTitle(QStringLiteral("Confirmação..."));
    QVBoxLayout *layout = DialogButtons::framedBox(this);
    layout->setContentsMargins(24, 20, 24, 16);
    Label1 = new QLabel(QStringLiteral("Confirme a exclusão"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont f = Label1->font();
    f.setBold(true);
    Label1->setFont(f);
    layout->addWidget(Label1, 1);
    btnSim = new QPushButton(QStringLiteral("Sim"), this);
    btnSim->setObjectName(QStringLiteral("btnSim"));
    btnNao = new QPushButton(QStringLiteral("Não"), this);
    btnNao->setObjectName(QStringLiteral("btnNao"));
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnSim);
    row->addWidget(btnNao);
    row->addStretch();
    layout->addLayout(row);
    // The code passed to done becomes the return value of exec.
    connect(btnSim, &QPushButton::clicked, this, [this] { done(QMessageBox::Yes); });
    connect(btnNao, &QPushButton::clicked, this, [this] { done(QMessageBox::No); });
    setMinimumSize(420, 140);
}

void TFConfirme::reject()
{
    // Esc and the window close both go through reject, so both answer Cancel.
    done(QMessageBox::Cancel);
}

QRect TFConfirme::askingWindowRect(QWidget *widget)
{
    // Walks up from widget, and the first visible MDI child wins. It is mapped to global
    // coordinates because its geometry is relative to the area. Hidden children are passed over,
    // and the first top-level window ends the walk.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<QMdiSubWindow *>(w) && w->isVisible())
            return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (w->isWindow())
            return w->isVisible() ? w->geometry() : QRect();
    }
    return {};
}

int TFConfirme::ask(const QString &question, QWidget *over)
{
    TFConfirme &dialog = SharedDialogs::get<TFConfirme>();
    dialog.Label1->setText(question);
    // Resized to the new text before centring, so the centre is computed from the real size.
    dialog.adjustSize();
    QRect target;
    for (QWidget *candidate : {over, QApplication::focusWidget(), QApplication::activeWindow(), SharedDialogs::owner()}) {
        // The dialog itself (a question asked while it is up) is no window to centre on.
        if (candidate && candidate->window() != &dialog && !(target = askingWindowRect(candidate)).isEmpty())
            break;
    }
    if (!target.isEmpty()) {
        QRect placed(QPoint(), dialog.size());
        placed.moveCenter(target.center());
        // Inside the screen of the window, whatever part of it shows.
        if (const QScreen *screen = QGuiApplication::screenAt(target.center())) {
            const QRect work = screen->availableGeometry();
            // The upper bound keeps the right edge on the screen, and qMax pins a dialog wider
            // than the screen to its left edge. Example: a screen spanning 0..1919 and a width of
            // 420 allow lefts 0..1500.
            placed.moveLeft(qBound(work.left(), placed.left(), qMax(work.left(), work.right() - placed.width() + 1)));
            placed.moveTop(qBound(work.top(), placed.top(), qMax(work.top(), work.bottom() - placed.height() + 1)));
        }
        dialog.move(placed.topLeft());
    }
    // With no target, the dialog is not moved.
    return dialog.exec();
}
