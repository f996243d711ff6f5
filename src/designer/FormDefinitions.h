// The forms page of the object designer without widgets: one form
// definition at a time (FORMULARIOS) with its views (VISOES), the views'
// fields (CAMPOS_VISOES), functions (FUNCOES), auxiliary queries
// (AUXILIARES) and workflow steps (WORKFLOW), all on the dictionary
// connection and written through DesignerWrites.
//
// Promises:
// - Form details never re-post the form; save() stamps and logs the form
//   row only when it or one of its details changed since it was last
//   saved, and an unchanged save writes nothing.
// - A view posted while its form is new posts the form first, in the same
//   transaction: no view is ever stored for a form that is not.
// - save() cancels only an appended row nobody typed in; a view with
//   content but no TABELA, or a field row with content but no CAMPO, is
//   refused with a message and stays in edit.
// - deleteForm() removes the form with its views, view fields, functions,
//   auxiliary queries, workflow steps and stored control properties
//   (OBJETOS), each row logged with "D", in one transaction.
// - fillViewFields() gives the master view (the lowest ORDEM) every field
//   of its table, any other view the fields whose CAMPOS.ORDEM is above 20,
//   numbered 10, 20, ... in one transaction; a view that has fields, or a
//   table without fields, is left as it is.
// - AUXILIARES.TIPO and WORKFLOW.TIPO_LIMITE are checked on every set, and
//   a workflow step's TIPO_LIMITE and TIPO before it is posted; a refused
//   value leaves the old one and the row in edit.
// - Search texts and codes are bound, never joined into a statement.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class Dataset;
class DesignerWrites;

class FormDefinitions
{
public:
    explicit FormDefinitions(DesignerWrites &writes);
    ~FormDefinitions();
    FormDefinitions(const FormDefinitions &) = delete;
    FormDefinitions &operator=(const FormDefinitions &) = delete;

    // Opens every dataset; the form list starts empty.
    void open();

    Dataset &forms() const { return *mForms; }
    Dataset &views() const { return *mViews; }
    Dataset &viewFields() const { return *mViewFields; }
    Dataset &functions() const { return *mFunctions; }
    Dataset &auxiliaries() const { return *mAuxiliaries; }
    Dataset &workflow() const { return *mWorkflow; }
    QList<Dataset *> details() const;

    // The filter edit: FORMULARIO LIKE the typed pattern; empty lists none.
    void search(const QString &text);
    // Only the form of `code`.
    void showCode(const QString &code);
    QString currentCode() const;
    QString currentDescription() const;

    // A new form row (the window focuses "Formulário").
    void newForm();
    // Leaving "Descrição": a new form whose view list is browsing and empty
    // gets its first view.
    void descriptionLeft();
    void save();
    // The current form and everything of it (the window confirms first).
    void deleteForm();
    // A new form never saved, or a row in edit with something typed.
    bool hasUnsavedWork() const;
    // Cancels every pending row (the developer chose to lose them).
    void discardPending();

    // The current view's fields from the table dictionary (posting the
    // view first when it is being edited and has a table).
    void fillViewFields();
    // Deletes the current view's fields one by one, each logged.
    void clearViewFields();
    // The TABELA of the current view, and of every view of the form.
    QString currentViewTable() const;
    QStringList viewTables() const;

    // The CAMPO of every field of `table`, by ORDEM.
    QStringList fieldNamesOf(const QString &table) const;
    // TABELA, DESCRICAO of every table, by TABELA.
    QList<QStringList> tableChoices() const;
    // TIPO -> DESCRICAO of the view kinds, by DESCRICAO.
    QList<std::pair<int, QString>> viewKinds() const;

    // Messages, as the user reads them.
    static QString auxiliaryTypeMessage();
    static QString limitTypeMessage();
    static QString limitTypeBeforePostMessage();
    static QString workflowTypeMessage();

private:
    DesignerWrites &mWrites;
    std::unique_ptr<Dataset> mForms, mViews, mViewFields, mFunctions, mAuxiliaries, mWorkflow, mObjects;
};
