// A user logged in on the demonstration shop with the program's own main
// window and registrations: the demo content installed, the user's row
// read, the window shown. The caller inserts the user's row and grants
// before logging him in.
#pragma once

#include "SourceTree.h"
#include "TestInstallation.h"

#include "app/start/DemoContent.h"
#include "app/ui/shell/TFMenu.h"
#include "app/ui/shell/WindowCatalogue.h"

#include <QFile>

namespace DemoMenuSession {

inline bool installDemo(TestInstallation &inst)
{
    QFile file(sourceTreePath(QStringLiteral("data/demo/demo.json")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    auto dictionary = inst.openDictionary();
    return DemoContent::install(*dictionary, inst.data(), file.readAll());
}

inline void logIn(TFMenu &menu, TestInstallation &inst, const QString &login)
{
    registerProgramWindows(menu.factory());
    SessionState &session = menu.session();
    session.settings = inst.settings();
    session.serverName = inst.server().text();
    session.dataDatabase = inst.environment().dataDatabase;
    session.dictionaryDatabase = inst.environment().dictionaryDatabase;
    session.dados = inst.openData(login);
    session.dicionario = inst.openDictionary();
    session.options.setEdit(1, login);
    session.configureExecutionLog();
    menu.openUserRow();
    menu.resize(1200, 800);
    menu.show();
}

} // namespace DemoMenuSession
