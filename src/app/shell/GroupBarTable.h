// The program's menu as data: the groups of the group bar and what each
// entry opens, with the right that guards it.
#pragma once

#include <QList>
#include <QString>

struct GroupBarEntry
{
    enum class Special {
        None,
        // Before anything else the module window height becomes the main
        // window's height - 95, even when the right is refused.
        SetsChildHeight,
        // The user row is opened (when closed) although no right is read.
        OpensUserRow,
        // The right is read from the user row as it is, without opening it.
        RightWithoutOpening,
        // The users entry: AD message, users form or password change.
        Users,
    };

    int group = 0;          // index into groups()
    QString rightColumn;    // empty: no right needed
    QString className;      // the window class the factory creates
    QString windowName;     // the child's upper-cased name
    bool tab = false;       // a tab on the MDI tab strip
    Special special = Special::None;
    QString picture;        // the key of its picture
    QString hint;
};

class GroupBarTable
{
public:
    enum Group { Erp, Crm, Projetos, Workflow, Bi, Aplicativos, Ferramentas, Janelas, Favoritos };

    static const QStringList &groups();
    static const QList<GroupBarEntry> &entries();
    static QList<GroupBarEntry> entriesOf(int group);

    static QString autoLoginUsersMessage();
};
