// Whether the session's user may open a form, query, report, cube or
// dashboard: the one check behind every way of opening one (a menu tree, a
// favourite, a drill-down, a rule that opens a form, the auto-form), made by
// WindowShell::open, so no opener can forget it or disagree with another.
//
// Promises:
// - The MENU right opens every object; otherwise the user needs a row of
//   the object's grant table (USUARIOS_FORMULARIOS, USUARIOS_CONSULTAS,
//   USUARIOS_RELATORIOS, USUARIOS_CUBOS, USUARIOS_PAINEIS) naming him and
//   the code. The row is read on the session's data connection at every
//   opening, so a grant removed a moment ago already refuses.
// - A refusal raises "Acesso Negado..." before anything is created.
// - Windows that open no granted object (modules, designers, dialogs) are
//   not its business: their openers check the module rights.
#pragma once

#include <QString>

#include <optional>

class Connection;
class CurrentUser;
class SessionState;
struct OpenRequest;

class ObjectGrants
{
public:
    struct GrantTable
    {
        QString table;
        QString codeColumn;
    };

    static const QString &deniedMessage(); // "Acesso Negado..."

    // The grant table of the objects a runner class opens ("TFExecute":
    // USUARIOS_FORMULARIOS.FORMULARIO, ...); nothing for any other class.
    static std::optional<GrantTable> tableFor(const QString &className);

    static bool mayOpen(Connection &data, const CurrentUser &user, const GrantTable &grants, const QString &code);
    // Raises deniedMessage() unless the user may open `code` from `grants`.
    static void require(Connection &data, const CurrentUser &user, const GrantTable &grants, const QString &code);
    // The check of one opening: nothing for a request that opens no granted
    // object or whose opener said its own right stands for the grant.
    static void require(SessionState &session, const OpenRequest &request);
};
