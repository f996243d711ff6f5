// The CRM window ("Customer Relationship Management", MDI child "FCRM"):
// the user's pending actions, leads and opportunities with their details,
// the accounts with their searches and special filters, the messages filed
// under an account, and the "Tarefas e Consultas" tabs of CRM_PARAMS.
//
// A thin window over CrmService. Records are created and changed in the
// engine's form windows, opened through the window factory with the CRM's
// hand-over; the CRM listens to each one's recordSaved and re-reads the
// list the saved form belongs to, back on the row that was current.
//
// Promises:
// - A form already open is only shown, with the message that says so;
//   nothing else changes.
// - A failing list or task tab shows its message and leaves the rest of
//   the window working: one faulty tab never keeps the CRM from opening.
#pragma once

#include "common/db/Cursor.h"
#include "common/dictionary/AnalysisDef.h"
#include "common/results/ResultStore.h"
#include "modules/CrmOpenings.h"
#include "modules/CrmService.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

class CrmGrid;
class QComboBox;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class SessionState;
class TFAcoes_CRM;
class WindowShell;

class TFCRM : public QWidget
{
    Q_OBJECT

public:
    TFCRM(SessionState &session, WindowShell &shell, QWidget *parent = nullptr);
    ~TFCRM() override;

    // One "Tarefas e Consultas" tab, kept as built.
    struct TaskTab
    {
        CrmTabDef def;
        QWidget *page = nullptr;
        QWidget *panel = nullptr; // with "Novo" and "Alterar"; null without ACIONAMENTO
        CrmGrid *grid = nullptr; // null without SQL
        QLabel *error = nullptr; // the statement's failure, shown in the tab
        // As read: a tab of thousands of rows converts only the cells shown.
        ResultStore rows;
        SqlParams params; // ENTIDADE and ACAO, as last bound
        bool usesEntidade = false;
        bool usesAcao = false;
        int reads = 0; // statements run, for the refresh rules
    };

    QTabWidget *PageControl = nullptr;
    QWidget *TabAcoes = nullptr;
    QWidget *TabLeads = nullptr;
    QWidget *TabContas = nullptr;
    QWidget *TabOportunidades = nullptr;
    QWidget *TabEmail = nullptr;
    QWidget *TabTarefas = nullptr;
    QTabWidget *PageTarefas = nullptr;

    CrmGrid *GridAcoes = nullptr;
    CrmGrid *GridLeads = nullptr;
    CrmGrid *GridLeadsAtividades = nullptr;
    CrmGrid *GridLeadsCompromissos = nullptr;
    CrmGrid *GridLeadsQualificacoes = nullptr;
    CrmGrid *GridEntidades = nullptr;
    CrmGrid *GridOportunidades = nullptr;
    CrmGrid *GridOportunidadesAtividades = nullptr;
    CrmGrid *GridOportunidadesCompromissos = nullptr;
    CrmGrid *GridEmail = nullptr;

    // Ações
    QLineEdit *EditAcaoNome = nullptr;
    QLineEdit *EditAcaoCidade = nullptr;
    // Leads
    QLineEdit *EditLeadNome = nullptr;
    QLineEdit *EditLeadEmpresa = nullptr;
    // Contas: "Nome" is Edit1, the box a saved account's name is put into.
    QLineEdit *Edit1 = nullptr;
    QLineEdit *EditCidade = nullptr;
    QLineEdit *EditFone = nullptr;
    QLineEdit *EditCpfCnpj = nullptr;
    QLineEdit *EditEntidade = nullptr;
    QComboBox *ComboFiltro = nullptr;
    QLineEdit *EditChave = nullptr;
    QLineEdit *EditNumero = nullptr;
    QMenu *PopupFuncoes = nullptr;

    // The button captioned `caption` on `page`; null when there is none.
    QPushButton *button(QWidget *page, const QString &caption) const;

    // The current rows' keys; 0 when a list is empty.
    qint64 currentAcao() const;
    qint64 currentLead() const;
    qint64 currentEntidade() const;
    qint64 currentOportunidade() const;
    const RowSet &acoes() const { return mAcoes; }
    const RowSet &entidades() const { return mEntidades; }
    const RowSet &leads() const { return mLeads; }
    const RowSet &oportunidades() const { return mOportunidades; }
    const QList<TaskTab> &taskTabs() const { return mTabs; }

    // The buttons' and boxes' actions; each throws UserError.
    void ApplyEntitySearch();
    void searchAccounts();
    void applySpecialFilter();
    void searchActions(bool byCity);
    void searchLeads(bool byCompany);
    void refreshActions();
    void refreshLeads();
    void refreshOpportunities();
    void openButton(CrmButton button);
    void AlterarCadastroClick();
    void ConfirmarAcaoClick();
    void showTasksForAccount();
    void showTasksForAction();
    void refreshTaskTabs();
    void NovoClick(int tab);
    void AlterarClick(int tab);
    void openTaskRow(int tab);
    void FuncoesEntry(int tab);
    void NumeroEnter();
    // "Importar E-Mails": the messages chosen from a mailbox filed under
    // the current account (and action), each in its own transaction.
    void importMails();
    void openMail(int row);

    // The action dialog, made on first use.
    TFAcoes_CRM &actionDialog();

Q_SIGNALS:
    void listsRead();

private Q_SLOTS:
    void onFormSaved(const QString &formCode, const QString &key, const QString &masterText);

protected:
    void changeEvent(QEvent *event) override;

private:
    void endPage(QWidget *page, QVBoxLayout *v, QHBoxLayout *row, const QString &caption, bool funcoes);
    void buildActionsPage();
    void buildLeadsPage();
    void buildAccountsPage();
    void buildOpportunitiesPage();
    void buildMailPage();
    void buildTaskTabs();
    void readAccounts(qint64 keep);
    void readActions(qint64 keep);
    void readLeads(qint64 keep);
    void readLeadDetails();
    void readOpportunities(qint64 keep);
    void readOpportunityDetails();
    void readMails();
    void readTaskTab(TaskTab &tab);
    // Opens `request` unless its window is open; connects its recordSaved.
    // Returns the form window, or null when it was only shown.
    QObject *openForm(const OpenRequest &request, bool press, bool edit, TaskTab *caller = nullptr);
    void handOverContext(OpenRequest &request) const;

    SessionState &mSession;
    WindowShell &mShell;
    CrmService mService;
    RowSet mAcoes;
    RowSet mLeads;
    RowSet mEntidades;
    RowSet mOportunidades;
    RowSet mEmails;
    CrmCondition mAccountsClause;
    CrmCondition mAccountsSearch;
    CrmCondition mActionsSearch;
    CrmCondition mLeadsSearch;
    QList<CrmSpecialFilter> mFilters;
    QList<TaskTab> mTabs;
    TFAcoes_CRM *mActionDialog = nullptr;
    // The form windows opened here, with the task tab that opened each
    // (-1: none), whose list a save re-reads.
    QHash<QObject *, int> mCallers;
    bool mBuilt = false;
};
