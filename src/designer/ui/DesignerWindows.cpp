#include "designer/ui/DesignerWindows.h"

#include "common/Errors.h"
#include "common/schema/DictionaryReports.h"
#include "common/session/SessionState.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "designer/ui/TFFuncoes.h"
#include "designer/ui/TFTabelas.h"

namespace {

QObject *createMenuTree(MenuKind kind, WindowShell &shell)
{
    SessionState &session = shell.session();
    if (!session.dados)
        throw UserError(QStringLiteral("Não Há Conexão com o Banco de Dados..."));
    const QString dictionary = session.dados->schemaOf(session.dictionaryDatabase);
    auto tree = std::make_unique<MenuTree>(*session.dados, dictionary, kind, session.user.userId(),
                                           session.user.hasRight(QStringLiteral("MENU")));
    TFFuncoes::Hooks hooks;
    const MenuKindInfo &info = MenuKindInfo::of(kind);
    hooks.openItem = [&shell, &info](const MenuItem &item) {
        shell.open(OpenRequest::forObject(info.runnerClass, info.runnerPrefix, item.execucao.trimmed(),
                                          OpenRequest::Mode::Tab));
    };
    hooks.favouriteAdded = [&shell](int, const QString &, const QString &) { shell.favouritesChanged(); };
    hooks.openDesigner = [&shell](const MenuItem &item) {
        if (!shell.session().user.hasRight(QStringLiteral("FERRAMENTAS")))
            throw UserError(QStringLiteral("Acesso Restrito..."));
        OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFFormularios"), QStringLiteral("FFORMULARIOS"),
                                                     OpenRequest::Mode::Tab);
        request.currentObjectCode = item.execucao.trimmed();
        shell.open(request);
    };
    return new TFFuncoes(std::move(tree), std::move(hooks));
}

// The right is checked here, whoever opens the window: the group bar, the
// object designer, a form window's developer tools or a package download.
QObject *createTableDesigner(WindowShell &shell)
{
    SessionState &session = shell.session();
    if (!session.user.hasRight(QStringLiteral("BANCO_DADOS")))
        throw UserError(QStringLiteral("Acesso Restrito..."));
    if (!session.dados || !session.dicionario)
        throw UserError(QStringLiteral("Não Há Conexão com o Banco de Dados..."));
    QString login = session.options.login();
    if (login.isEmpty())
        login = session.user.text(QStringLiteral("LOGIN"));
    TFTabelas::Hooks hooks;
    hooks.openTool = [&shell](const QString &className, const QString &, const QString &table) {
        OpenRequest request = OpenRequest::forWindow(className);
        request.currentObjectCode = table;
        shell.open(request);
    };
    hooks.printFields = [&shell](const QString &table) {
        OpenRequest request = OpenRequest::forObject(QStringLiteral("TFExecute_Relat"), QStringLiteral("RELAT_"),
                                                     QString::fromLatin1(DictionaryReports::kFieldList));
        // Named, so the report binds it: an unnamed slot binds nothing.
        request.setParamName(1, QStringLiteral("TABELA"));
        request.setParamValue(1, table);
        // The program's own report, under the right that opened the designer.
        request.grantRequired = false;
        // The list open for another table gives way: the button prints the
        // table shown now, not the one printed before.
        shell.FreeChildByName(request.windowName);
        shell.open(request);
    };
    hooks.childSize = [&session] { return QSize(session.childWidth, session.childHeight); };
    auto *window = new TFTabelas(std::make_unique<TableDesigner>(*session.dicionario, login), *session.dados,
                                 std::move(hooks));
    shell.addWindowEntry(window, QStringLiteral("Dicionário de Dados"));
    return window;
}

} // namespace

void registerDesignerWindows(WindowFactory &factory)
{
    for (const MenuKind kind : MenuKindInfo::all()) {
        factory.add(MenuKindInfo::of(kind).windowClass,
                    [kind](const OpenRequest &, WindowShell &shell) { return createMenuTree(kind, shell); });
    }
    factory.add(QStringLiteral("TFTabelas"), [](const OpenRequest &, WindowShell &shell) { return createTableDesigner(shell); });
}
