// The object designer's CRM page without widgets: the tabs of the CRM's
// "Tarefas e Consultas" (CRM_PARAMS), the columns of the current tab
// (CRM_CAMPOS) and the one row of the CRM's special forms (CRM), on the
// dictionary connection.
//
// Promises:
// - The tab list is always complete; the column list follows the current
//   tab, and a new column row takes the tab's ORDEM. ORDEM and ORDEM_CAMPO
//   are typed by the developer, never numbered.
// - Tabs and columns are stamped and logged through DesignerWrites; the
//   CRM row is neither (as every copy of that table), and saving it makes
//   it when the installation has none, so there is only ever one.
// - Deleting a tab removes the tab row alone: its columns stay under its
//   ORDEM and show again under a later tab of that ORDEM.
#pragma once

#include <QString>

#include <memory>

class Dataset;
class DesignerWrites;

// The CRM row's form codes.
struct CrmSpecialForms
{
    QString pessoaFisica;
    QString pessoaJuridica;
    QString pedido;
    QString sac;
    QString cobranca;
};

class CrmTabDefinitions
{
public:
    explicit CrmTabDefinitions(DesignerWrites &writes);
    ~CrmTabDefinitions();
    CrmTabDefinitions(const CrmTabDefinitions &) = delete;
    CrmTabDefinitions &operator=(const CrmTabDefinitions &) = delete;

    void open();
    Dataset &tabs() const { return *mTabs; }
    Dataset &columns() const { return *mColumns; }
    // The current tab's ORDEM, as text; empty when there is none.
    QString currentCode() const;
    // Only the tab `code` (its ORDEM) made current; the list stays whole.
    void showCode(const QString &code);

    void newTab();
    // Posts the column row and the tab row when they are being edited or
    // inserted.
    void save();
    // The current tab row, without asking; its columns stay.
    void deleteTab();
    bool hasUnsavedWork() const;
    void discardPending();

    CrmSpecialForms specialForms() const;
    void saveSpecialForms(const CrmSpecialForms &forms);

private:
    DesignerWrites &mWrites;
    std::unique_ptr<Dataset> mTabs;
    std::unique_ptr<Dataset> mColumns;
};
