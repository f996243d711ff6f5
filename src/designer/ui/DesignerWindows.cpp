#include "designer/ui/DesignerWindows.h"

#include "common/Errors.h"
#include "common/session/SessionState.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "designer/ui/TFFuncoes.h"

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

} // namespace

void registerDesignerWindows(WindowFactory &factory)
{
    for (const MenuKind kind : MenuKindInfo::all()) {
        factory.add(MenuKindInfo::of(kind).windowClass,
                    [kind](const OpenRequest &, WindowShell &shell) { return createMenuTree(kind, shell); });
    }
}
