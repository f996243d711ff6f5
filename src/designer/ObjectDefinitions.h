// What the object designer's pages of queries, reports, cubes and
// dashboards share without widgets: one object row of the page's master
// table with its detail lists, all on the dictionary connection and written
// through DesignerWrites. Each kind is a small class over this one
// (QueryDefinitions, ReportDefinitions, CubeDefinitions,
// DashboardDefinitions) that names its columns and adds what only it does.
//
// Promises:
// - An object row is refused before anything is written when its code is
//   blank or names another object of the kind (a Portuguese sentence, never
//   the server's constraint text); the row stays in edit.
// - A detail row posted while its object is new posts the object first, in
//   the same transaction: no detail is ever stored without its object.
// - save() settles the open row of the first detail list (posted when its
//   required column is filled, cancelled when it is an appended row nobody
//   typed in, refused with a message when it has content but no such
//   column), posts the other lists' open rows, then stamps and logs the
//   object row only when it or one of its details changed since it was
//   last saved; an unchanged save writes nothing.
// - deleteObject() removes the object with every row of every detail table
//   of its kind (those listed and those no page shows), each row logged with
//   "D", in one transaction: rows left behind came back under any later
//   object of the same code.
// - Search texts and codes are bound, never joined into a statement.
#pragma once

#include "designer/DesignerPage.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class Dataset;
class DesignerWrites;

class ObjectDefinitions
{
public:
    virtual ~ObjectDefinitions();
    ObjectDefinitions(const ObjectDefinitions &) = delete;
    ObjectDefinitions &operator=(const ObjectDefinitions &) = delete;

    DesignerPage page() const { return mPage; }
    DesignerWrites &writes() const { return mWrites; }
    // Opens every dataset; the object list starts empty.
    void open();

    Dataset &objects() const { return *mObjects; }
    // The detail lists the page shows, in the order they were added.
    QList<Dataset *> details() const;

    // The filter edit: the code LIKE the typed pattern; empty lists none.
    void search(const QString &text);
    // Only the object of `code`.
    void showCode(const QString &code);
    // Every object of the kind, the detail lists read again.
    void showAll();
    QString currentCode() const;
    QString currentDescription() const;

    // A new object row (the page focuses the code).
    void newObject();
    // Leaving "Descrição": a new object whose first detail list is browsing
    // and empty gets its first row, where the kind asks for it.
    void descriptionLeft();
    virtual void save();
    // The current object and every detail row of it (the page confirms).
    void deleteObject();
    // A new object never saved, or a row in edit with something typed.
    virtual bool hasUnsavedWork() const;
    // Cancels every pending row (the developer chose to lose them).
    virtual void discardPending();

    // What the page asks before a delete.
    const QString &deleteQuestion() const { return mDeleteQuestion; }
    // What "Pacotes de Objetos" hands to the packages for the current
    // object: its key column and its tables in order; empty for a kind the
    // packages do not take.
    const QString &packageKey() const { return mPackageKey; }
    const QStringList &packageTables() const { return mPackageTables; }

    // The rule of the object rows of every designer: `column` not blank and
    // not another row's code of the table. Throws the messages given.
    static void refuseBadCode(DesignerWrites &writes, Dataset &row, const QString &column, const QString &blankMessage,
                              const QString &takenMessage);
    // A pending row at save: posted when `required` is filled; an appended
    // row nobody typed in is cancelled; content without `required` is
    // refused with `message` and the row stays in edit.
    static void settle(Dataset &ds, const QString &required, const QString &message);

protected:
    // The wording of the kind's messages: "da Consulta" / "A Consulta".
    struct Wording
    {
        QString ofTheKind;
        QString theKind;
        QString deleteQuestion;
    };

    // The object rows of `page`'s master table with these columns (the
    // stamp and audit columns are added).
    ObjectDefinitions(DesignerWrites &writes, DesignerPage page, const QString &columns, Wording wording);

    // A detail list of the object, numbered and logged by DesignerWrites;
    // `key` is the code column and the detail's own number.
    Dataset &addDetail(const QString &table, const QString &columns, const QString &ownNumber);
    // A detail table no page shows, deleted with the object.
    void addHiddenDetail(const QString &table, const QString &columns, const QString &ownNumber);
    // The list settled at save by `required`, which "Descrição" left on a
    // new object appends a first row to when `appendOnDescription`.
    void setFirstDetail(Dataset &ds, const QString &required, const QString &message, bool appendOnDescription);
    void setPackage(const QString &key, const QStringList &tables);
    // Runs when the current object changes (the report page's preview).
    std::function<void()> objectChanged;

    DesignerWrites &mWrites;
    const DesignerPage mPage;
    const QString mCodeColumn;

private:
    std::unique_ptr<Dataset> mObjects;
    std::vector<std::unique_ptr<Dataset>> mDetails;
    std::vector<std::unique_ptr<Dataset>> mHidden;
    Wording mWording;
    QString mDeleteQuestion;
    Dataset *mFirst = nullptr;
    QString mFirstRequired;
    QString mFirstMessage;
    bool mAppendOnDescription = false;
    QString mPackageKey;
    QStringList mPackageTables;
};
