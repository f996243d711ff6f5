/*
 * A modal viewer of one record's log rows: Edit1 holds the row count, and Button1Click turns it,
 * LogForm and LogKey into a LogQueryBuilder query on the session's data database, loaded into a
 * LogRowsModel shown by a read-only grid. An event filter on the grid answers the Delete key with
 * a refusal, and both closing and destroying the dialog clear the model.
 */
#include "app/ui/diagnostics/TFLog_View.h"

#include "app/diagnostics/LogQueryBuilder.h"
#include "app/diagnostics/LogRowsModel.h"
#include "dialogs/ErrorReporter.h"
#include "common/session/SessionState.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

TFLog_View::TFLog_View(SessionState &session, QWidget *parent) : QDialog(parent), mSession(session)
{
    setObjectName(QStringLiteral("FLOG_VIEW"));
    setWindowTitle(QStringLiteral("Log"));
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Ultimas"), this));
    Edit1 = new QLineEdit(QString::number(LogQueryBuilder::kDefaultRows), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaximumWidth(80);
    bar->addWidget(Edit1);
    bar->addWidget(new QLabel(QStringLiteral("Linhas"), this));
    Button1 = new QPushButton(QStringLiteral("Consultar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    bar->addWidget(Button1);
    bar->addStretch(1);
    layout->addLayout(bar);

    // The model's columns are fixed to the record-history columns when the dialog is built; each
    // query only refills the rows.
    mModel = new LogRowsModel(LogQueryBuilder::recordHistoryColumns(), this);
    Grid = new QTableView(this);
    Grid->setModel(mModel);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    layout->addWidget(Grid, 1);
    connect(Button1, &QPushButton::clicked, this, &TFLog_View::Button1Click);
    Grid->installEventFilter(this);

    // The session's child size is used only when both sides are above zero; the dialog is then
    // centred on the primary screen's available area.
    if (session.childWidth > 0 && session.childHeight > 0)
        resize(session.childWidth, session.childHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

TFLog_View::~TFLog_View()
{
    mModel->clear();
}

QString TFLog_View::deleteRefusedMessage()
{
    return QStringLiteral("Não é Permitido Excluir Registro de LOG...");
}

void TFLog_View::Button1Click()
{
    // A blank count is reset to kDefaultRows before reading; any other text goes to
    // LogQueryBuilder::rowCount, and its refusal is reported by guarded after the model has
    // already been cleared.
    if (Edit1->text().trimmed().isEmpty())
        Edit1->setText(QString::number(LogQueryBuilder::kDefaultRows));
    mModel->clear();
    ErrorReporter::guarded([&] {
        const int rows = LogQueryBuilder::rowCount(Edit1->text());
        mModel->setQuery(*mSession.dados,
                         LogQueryBuilder::recordHistory(mSession.dados->dialect(), LogForm, LogKey, rows));
    });
}

// The grid's delete key (alone or with Ctrl) answers that a log row is
// never deleted.
bool TFLog_View::eventFilter(QObject *watched, QEvent *event)
{
    // Only Delete key presses on the grid are swallowed; every other event goes on to QDialog's
    // filter.
    if (watched == Grid && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        ErrorReporter::report(UserError(deleteRefusedMessage()));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFLog_View::done(int result)
{
    // Closing closes the dataset.
    mModel->clear();
    // done runs for accept, reject and close alike, so the model is cleared on every way the
    // dialog ends.
    QDialog::done(result);
}
