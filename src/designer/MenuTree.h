// The menu trees of the business objects (forms, queries, reports, cubes,
// dashboards) and the favourites a user keeps, without widgets.
//
// Promises:
// - An ordinary user gets the items he holds a grant for and every group
//   above them, however deep, and nothing else; a user with the MENU right
//   gets the whole tree. Loops in stored parent links never hang a load:
//   the recursive read stops at rows already taken, and arrange() shows an
//   item whose parents loop at the top level.
// - Editing is for the MENU right only: anything else is refused with
//   "Acesso Restrito...". A move that would put an item under itself or
//   under one of its own items is refused and leaves the tree as it was.
// - A new item's REGISTRO is the highest + 1, read in the transaction that
//   inserts it, so two items added one after the other never collide.
// - The user's values (the user, a code, a text) are bound; the only names
//   joined into statements are the tree's own tables.
// - A favourite is added at most once per user, kind and object.
#pragma once

#include "common/db/Connection.h"

#include <QList>
#include <QString>

#include <optional>

enum class MenuKind { Forms, Queries, Reports, Cubes, Dashboards };

// What one tree is: its tables, the runner its items open and the texts
// that differ between the five windows.
struct MenuKindInfo
{
    MenuKind kind;
    QString windowClass;   // "TFFuncoes", ...
    QString windowName;    // "FFUNCOES", ...
    QString caption;       // "Funções", ...
    QString table;         // "MENU", ...
    QString grantTable;    // "USUARIOS_FORMULARIOS", ...
    QString grantColumn;   // "FORMULARIO", ...
    int menuType;          // TIPO the designer writes: 1, 2, 3, 5, 6
    QString runnerClass;   // "TFExecute", ...
    QString runnerPrefix;  // "FORM_", ...
    // The FAVORITOS.TIPO of this kind's favourites; 0 when it has none.
    int favouriteType;
    QString favouriteCaption;
    QString refreshCaption;
    QString designerFilterColumn;
    // Items of a level sorted by DESCRICAO (the form tree); the others keep
    // the order the rows are read in.
    bool sortsByDescription;
    // The runner clears parameter slot 1 before it opens (every runner but
    // the form window).
    bool clearsFirstParameter;
    // "Editar Ordem do Item" stores ORDENACAO (the form tree only).
    bool editsOrder;
    // The cube tree neither reads nor writes ORDENACAO as the editor.
    bool writesOrdering;

    static const MenuKindInfo &of(MenuKind kind);
    static const QList<MenuKind> &all();
};

struct MenuItem
{
    qint64 registro = 0;
    std::optional<qint64> parent;
    QString descricao;
    QString execucao;
    int tipo = 0;
    QString ordenacao;

    bool isGroup() const { return execucao.trimmed().isEmpty(); }
};

// An item placed in the tree: its depth below the top level.
struct MenuNode
{
    MenuItem item;
    int depth = 0;
};

class MenuTree
{
public:
    // `data` is the session's data connection, which reaches the dictionary
    // database's tables as `dictionarySchema`.MENU...; `editor` is the MENU
    // right of `user`.
    MenuTree(Connection &data, QString dictionarySchema, MenuKind kind, qint64 user, bool editor);

    const MenuKindInfo &info() const { return mInfo; }
    bool isEditor() const { return mEditor; }

    // The rows the user sees, in the order the window reads them.
    QList<MenuItem> load() const;
    // Rows in tree order (parents before their items, each level sorted as
    // the kind says). Items whose parent is missing or loops stand at the
    // top level.
    static QList<MenuNode> arrange(const QList<MenuItem> &items, bool sortByDescription);

    // Editing (MENU right). Each returns the REGISTRO of the row written.
    qint64 addGroup(const QString &descricao);
    qint64 addSubGroup(qint64 parent, const QString &descricao);
    qint64 addItem(std::optional<qint64> parent, const QString &descricao, const QString &execucao);
    void setDescription(qint64 registro, const QString &descricao);
    void setOrdering(qint64 registro, const QString &ordenacao);
    // Drag and drop: the item goes under `newParent` (none: the top level).
    void move(qint64 registro, std::optional<qint64> newParent);
    void remove(qint64 registro);

    // The object designer's entry for an object (its right, FERRAMENTAS,
    // stands for the editor's): forms and queries get a new top-level entry
    // every time, ORDENACAO its REGISTRO as text; reports, cubes and
    // dashboards renew the DESCRICAO of the entry with the same EXECUCAO and
    // TIPO, or get one. Returns the REGISTRO written.
    qint64 registerObject(const QString &descricao, const QString &execucao);

    // Adds the item to the user's favourites unless it is there already;
    // true when a row was added. Kinds without favourites add nothing.
    bool addFavourite(const MenuItem &item) const;

    static QString cycleMessage();

private:
    QString menuTable() const;
    void requireEditor() const;
    qint64 writeObjectEntry(const QString &descricao, const QString &execucao);
    qint64 insert(std::optional<qint64> parent, const QString &descricao, const QString &execucao);

    Connection &mData;
    QString mSchema;
    const MenuKindInfo &mInfo;
    qint64 mUser;
    bool mEditor;
};
