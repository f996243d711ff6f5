/*
 * Holds the group bar's menu as two constant tables, each built on first use: the group captions
 * and the entries each group opens. Each entry's group field holds a Group enum value that indexes
 * the caption list, so the two tables must stay in step. entriesOf filters the entry table by that
 * index and keeps table order. Both tables are function-local statics, so the references returned
 * stay valid for the program's whole run.
 */
#include "app/shell/GroupBarTable.h"

const QStringList &GroupBarTable::groups()
{
    // The order must match the Group enum, because entries store the enum value as an index into
    // this list. Inserting a caption anywhere but the end shifts every later group onto the wrong
    // name.
    static const QStringList names = {
        QStringLiteral("ERP"),         QStringLiteral("CRM"),    QStringLiteral("Projetos"),
        QStringLiteral("Workflow"),    QStringLiteral("BI"),     QStringLiteral("Aplicativos"),
        QStringLiteral("Ferramentas"), QStringLiteral("Janelas"), QStringLiteral("Favoritos"),
    };
    return names;
}

const QList<GroupBarEntry> &GroupBarTable::entries()
{
    using S = GroupBarEntry::Special;
    // Entries are listed in the order their group shows them. A null right column means no right
    // is checked, as for Projetos and the Painéis entry. Three tools share the BANCO_DADOS right.
    // The USUARIOS entry names no window class or window name: its Users special alone decides
    // what opens.
    static const QList<GroupBarEntry> table = {
        {Erp, QStringLiteral("ERP"), QStringLiteral("TFFuncoes"), QStringLiteral("FFUNCOES"), true, S::SetsChildHeight,
         QStringLiteral("forms"), QStringLiteral("Formulários")},
        {Erp, QStringLiteral("CONSULTAS"), QStringLiteral("TFFuncoes_Cons"), QStringLiteral("FFUNCOES_CONS"), true,
         S::None, QStringLiteral("queries"), QStringLiteral("Consultas")},
        {Erp, QStringLiteral("RELATORIOS"), QStringLiteral("TFFuncoes_Relat"), QStringLiteral("FFUNCOES_RELAT"), true,
         S::None, QStringLiteral("reports"), QStringLiteral("Relatórios")},
        {Crm, QStringLiteral("CRM"), QStringLiteral("TFCRM"), QStringLiteral("FCRM"), false, S::None,
         QStringLiteral("crm"), QStringLiteral("CRM")},
        {Projetos, QString(), QStringLiteral("TFProjetos"), QStringLiteral("FPROJETOS"), false, S::OpensUserRow,
         QStringLiteral("projects"), QStringLiteral("Projetos")},
        {Workflow, QStringLiteral("WORKFLOW"), QStringLiteral("TFWorkflw"), QStringLiteral("FWORKFLW"), false,
         S::None, QStringLiteral("workflow"), QStringLiteral("Workflow")},
        {Bi, QStringLiteral("CUBOS"), QStringLiteral("TFFuncoes_Cubos"), QStringLiteral("FFUNCOES_CUBOS"), true,
         S::None, QStringLiteral("cubes"), QStringLiteral("Cubos")},
        {Bi, QString(), QStringLiteral("TFFuncoes_Paineis"), QStringLiteral("FFUNCOES_PAINEIS"), true, S::None,
         QStringLiteral("dashboards"), QStringLiteral("Painéis")},
        {Ferramentas, QStringLiteral("BANCO_DADOS"), QStringLiteral("TFTabelas"), QStringLiteral("FTABELAS"), false,
         S::RightWithoutOpening, QStringLiteral("tables"), QStringLiteral("Dicionário de Dados")},
        {Ferramentas, QStringLiteral("FERRAMENTAS"), QStringLiteral("TFFormularios"), QStringLiteral("FFORMULARIOS"),
         false, S::None, QStringLiteral("designer"), QStringLiteral("Desenvolvimento de Interface")},
        {Ferramentas, QStringLiteral("USUARIOS"), QString(), QString(), false, S::Users, QStringLiteral("users"),
         QStringLiteral("Usuários")},
        {Ferramentas, QStringLiteral("BANCO_DADOS"), QStringLiteral("TFVerLog"), QStringLiteral("FVERLOG"), false,
         S::None, QStringLiteral("log"), QStringLiteral("Log do Sistema")},
        {Ferramentas, QStringLiteral("BANCO_DADOS"), QStringLiteral("TFLocks"), QStringLiteral("FLOCKS"), false,
         S::None, QStringLiteral("locks"), QStringLiteral("Monitor de Bloqueios")},
    };
    return table;
}

// Returns a copy. For example, entriesOf(Bi) yields the CUBOS entry and then the Painéis entry.
// Aplicativos, Janelas and Favoritos have no rows in the table, so they yield an empty list.
QList<GroupBarEntry> GroupBarTable::entriesOf(int group)
{
    QList<GroupBarEntry> found;
    for (const GroupBarEntry &e : entries()) {
        if (e.group == group)
            found << e;
    }
    return found;
}

QString GroupBarTable::autoLoginUsersMessage()
{
    // Tells the user that the login name and password are managed by the operating system, and to
    // ask the server's administrator for help changing the password.
    return QStringLiteral(
        "O TALVENOR esta rodando de forma integrada com o AD do Sistema Operacional, portanto, Usuário e Senha são "
        "Administradas pelo Sistema Operacional. Entre em Contato com o Administrador do servidor e solicite apoio "
        "para alterar sua senha...");
}
