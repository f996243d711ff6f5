// The workflow inbox: the user's pending events (approved several at a
// time or rejected one at a time), the last decided ones ("Últimas
// Operações") and the notes of the current event ("Informações"). A double
// click opens the event's origin through the window factory.
//
// An MDI child named "FWORKFLW" on a connection of its own, cloned from the
// session's data connection, so that an approval's transaction is the
// inbox's alone; it writes an execution row of kind "F" while it lives. The
// decisions are WorkflowApproval's.
#pragma once

#include <QWidget>

#include <memory>

class Connection;
class Dataset;
class DataGrid;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class SessionState;
class UserPrompts;
class WindowShell;
class WorkflowApproval;

class TFWorkflw : public QWidget
{
    Q_OBJECT

public:
    static const QString kInsertRefused;    // "Inclusão Não Permitida..."
    static const QString kApproveQuestion;  // "Confirma a Aprovação" / "do WORKFLOW"
    static const QString kRejectQuestion;   // "Confirma a Reprovação" / "do WORKFLOW"

    TFWorkflw(SessionState &session, WindowShell &shell, QWidget *parent = nullptr);
    ~TFWorkflw() override;

    DataGrid *DBGrid1 = nullptr;  // the inbox
    DataGrid *DBGrid2 = nullptr;  // "Últimas Operações"
    QTabWidget *PageControl = nullptr;
    QPlainTextEdit *Observacoes = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *btnIncluir = nullptr;
    QPushButton *btnAprovar = nullptr;
    QPushButton *btnReprovar = nullptr;
    QPushButton *btnLog = nullptr;
    QPushButton *btnFechar = nullptr;

    Dataset &inbox() const { return *mInbox; }
    Dataset &history() const { return *mHistory; }
    const QString &executionKey() const { return mExecutionKey; }

    // The buttons' and the grids' actions; each throws UserError.
    void insert();
    void approve();
    void reject();
    void refresh();
    void openOrigin(Dataset &list);

protected:
    bool event(QEvent *event) override;

private:
    void showNotes();
    WorkflowApproval service();

    SessionState &mSession;
    WindowShell &mShell;
    std::unique_ptr<Connection> mConnection;
    std::unique_ptr<UserPrompts> mPrompts;
    std::unique_ptr<class DictionarySqlLog> mLog;
    QString mExecutionKey;
    std::unique_ptr<Dataset> mInbox;
    std::unique_ptr<Dataset> mHistory;
};
