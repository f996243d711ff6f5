// "Log": the last changes of one record of one form (LOG_DADOS), newest
// first, as many as "Ultimas ... Linhas" says. Read-only: nothing here edits
// or deletes a log row.
//
// The opener sets LogForm and LogKey (properties, so that a window that
// cannot include this header sets them through the object), calls
// Button1Click() and shows the dialog modally. Opened through the window
// factory, the request's currentObjectCode and recordKey (or recordKeyToEdit)
// are taken as LogForm and LogKey and the rows are read at once.
#pragma once

#include <QDialog>

class LogRowsModel;
class QLineEdit;
class QPushButton;
class QTableView;
class SessionState;

class TFLog_View : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString LogForm MEMBER LogForm)
    Q_PROPERTY(QString LogKey MEMBER LogKey)

public:
    explicit TFLog_View(SessionState &session, QWidget *parent = nullptr);
    ~TFLog_View() override;

    QString LogForm;
    QString LogKey;

    QLineEdit *Edit1 = nullptr; // the row count
    QPushButton *Button1 = nullptr;
    QTableView *Grid = nullptr;
    LogRowsModel *model() const { return mModel; }
    static QString deleteRefusedMessage();

public Q_SLOTS:
    // "Consultar". A row count that is not a whole number above zero is
    // refused with a message and nothing is read.
    void Button1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    SessionState &mSession;
    LogRowsModel *mModel = nullptr;
};
