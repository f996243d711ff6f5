/*
 * Shows the integration engine's SQL and its result in one window that is kept once made. Each
 * call from the presenter fills the memo with the SQL and the grid with the rows or the server's
 * message, then blocks in exec() until the user closes the window. IntegrationWaitWindow makes a
 * TFAguarde on its first show and reuses it while it exists. It deletes that window on close() or
 * on its own destruction.
 */
#include "engine/ui/TFDEBUG_Integracao.h"

#include "dialogs/TFAguarde.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

TFDEBUG_Integracao &TFDEBUG_Integracao::instance()
{
    // QPointer goes null when the window is destroyed, so a deleted window is made again on the
    // next call instead of being handed back as a dangling reference.
    static QPointer<TFDEBUG_Integracao> window;
    if (!window)
        window = new TFDEBUG_Integracao();
    return *window;
}

// Made with no parent, so the end of a form window never takes it down with it.
TFDEBUG_Integracao::TFDEBUG_Integracao()
{
    setObjectName(QStringLiteral("FDEBUG_Integracao"));
    setWindowTitle(QStringLiteral("DEBUG de Integração"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *split = new QSplitter(Qt::Vertical, this);
    Memo1 = new QPlainTextEdit(split);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DBGrid1 = new QTableWidget(split);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Extra height is shared three parts to the SQL memo and two parts to the result grid.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split);
    resize(760, 520);
}

void TFDEBUG_Integracao::showRows(const QString &sql, const RowSet &rows, const QString &error)
{
    Memo1->setPlainText(sql);
    // clear() drops items and header labels but keeps the row and column counts, so both branches
    // below set the counts again.
    DBGrid1->clear();
    if (!error.isEmpty()) {
        // The server's message stands where the rows would.
        DBGrid1->setColumnCount(1);
        DBGrid1->setRowCount(1);
        DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Mensagem")});
        DBGrid1->setItem(0, 0, new QTableWidgetItem(error));
        DBGrid1->horizontalHeader()->setStretchLastSection(true);
        return;
    }
    DBGrid1->setColumnCount(int(rows.columns().size()));
    DBGrid1->setRowCount(int(rows.rowCount()));
    DBGrid1->setHorizontalHeaderLabels(rows.columns());
    // Each cell shows its value's string form, row by row in the RowSet's column order.
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        for (int c = 0; c < rows.columns().size(); ++c)
            DBGrid1->setItem(int(r), c, new QTableWidgetItem(rows.value(r, c).toString()));
    }
}

void TFDEBUG_Integracao::Presenter::show(const QString &sql, const RowSet &rows, const QString &error)
{
    TFDEBUG_Integracao &window = instance();
    window.showRows(sql, rows, error);
    // exec() returns only when the user closes the window, so the engine call that asked for this
    // SQL waits here until then.
    window.exec();
}

IntegrationWaitWindow::~IntegrationWaitWindow()
{
    // A wait window still up when the presenter goes is freed with it.
    close();
}

void IntegrationWaitWindow::show(const QString &text)
{
    if (!mWindow)
        mWindow = new TFAguarde(mParent);
    mWindow->show();
    // The text is set after show(), so a newly made window and a reused one are both updated the
    // same way.
    mWindow->setProgress(text);
}

void IntegrationWaitWindow::close()
{
    // Deleting a null pointer does nothing, so close() may be called twice; resetting the pointer
    // lets the next show() make a new window.
    delete mWindow;
    mWindow = nullptr;
}
