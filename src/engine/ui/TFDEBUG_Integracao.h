// The integration engine's debug window: one integration's SQL in a
// read-only memo filling the window, and below it the rows that SQL gave
// (or the server's message). Made on first need and kept for the program's
// run; shown modally, and the engine goes on when it is closed.
#pragma once

#include "engine/integration/IntegrationEngine.h"

#include <QDialog>

class QPlainTextEdit;
class QTableWidget;

class TFDEBUG_Integracao : public QDialog
{
    Q_OBJECT

public:
    // The one instance, made on first need.
    static TFDEBUG_Integracao &instance();

    QPlainTextEdit *Memo1 = nullptr;
    QTableWidget *DBGrid1 = nullptr;

    void showRows(const QString &sql, const RowSet &rows, const QString &error);

    // The engine's presenter: the window, shown modally for each SQL.
    class Presenter final : public IntegrationDebugPresenter
    {
    public:
        void show(const QString &sql, const RowSet &rows, const QString &error) override;
    };

private:
    TFDEBUG_Integracao();
};

// The wait window while the integration batch runs.
class IntegrationWaitWindow final : public IntegrationWaitPresenter
{
public:
    explicit IntegrationWaitWindow(QWidget *parent) : mParent(parent) {}
    ~IntegrationWaitWindow() override;
    void show(const QString &text) override;
    void close() override;

private:
    QWidget *mParent;
    class TFAguarde *mWindow = nullptr;
};
