/*
 * Decides whether the session's user may open a granted object. tableFor maps a runner class to
 * its grant table and code column. mayOpen answers yes for the MENU right, and otherwise counts
 * the user's rows for the trimmed code on the given connection. require turns a no into a
 * UserError carrying deniedMessage. The session overload puts the request's own exemptions in
 * front, so an opener holding an OpenRequest needs only that one call.
 */
#include "common/session/ObjectGrants.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/session/CurrentUser.h"
#include "common/session/OpenRequest.h"
#include "common/session/SessionState.h"

const QString &ObjectGrants::deniedMessage()
{
    static const QString text = QStringLiteral("Acesso Negado...");
    return text;
}

std::optional<ObjectGrants::GrantTable> ObjectGrants::tableFor(const QString &className)
{
    // Class names are compared exactly, case included. A class such as "TFExecute_cons" or
    // "TFFuncoes" finds no entry, so it is never checked here.
    static const QList<std::pair<QString, GrantTable>> tables = {
        {QStringLiteral("TFExecute"), {QStringLiteral("USUARIOS_FORMULARIOS"), QStringLiteral("FORMULARIO")}},
        {QStringLiteral("TFExecute_Cons"), {QStringLiteral("USUARIOS_CONSULTAS"), QStringLiteral("CONSULTA")}},
        {QStringLiteral("TFExecute_Relat"), {QStringLiteral("USUARIOS_RELATORIOS"), QStringLiteral("RELATORIO")}},
        {QStringLiteral("TFExecute_Cube"), {QStringLiteral("USUARIOS_CUBOS"), QStringLiteral("CUBO")}},
        {QStringLiteral("TFExecute_Painel"), {QStringLiteral("USUARIOS_PAINEIS"), QStringLiteral("PAINEL")}},
    };
    for (const auto &[name, grants] : tables) {
        if (name == className)
            return grants;
    }
    return std::nullopt;
}

bool ObjectGrants::mayOpen(Connection &data, const CurrentUser &user, const GrantTable &grants, const QString &code)
{
    if (user.hasRight(QStringLiteral("MENU")))
        return true;
    // The table and column are the program's own names, never the caller's.
    return data
               .selectValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE USUARIO = :USUARIO AND %2 = :CODIGO")
                                .arg(grants.table, grants.codeColumn),
                            {{QStringLiteral("USUARIO"), user.userId()}, {QStringLiteral("CODIGO"), code.trimmed()}})
               .toLongLong()
           > 0;
}

void ObjectGrants::require(Connection &data, const CurrentUser &user, const GrantTable &grants, const QString &code)
{
    if (!mayOpen(data, user, grants, code))
        throw UserError(deniedMessage());
}

void ObjectGrants::require(SessionState &session, const OpenRequest &request)
{
    // The order matters. The exemptions and the MENU right all return before the data connection
    // is looked at. So a session without that connection still opens ungranted classes, and a MENU
    // user still opens everything.
    if (!request.grantRequired)
        return;
    const std::optional<GrantTable> grants = tableFor(request.className);
    if (!grants)
        return;
    if (session.user.hasRight(QStringLiteral("MENU")))
        return;
    // Without the data connection no grant can be read, so none is given.
    if (!session.dados)
        throw UserError(deniedMessage());
    require(*session.dados, session.user, *grants, request.currentObjectCode);
}
