// The program's own start (as Program::exec runs it), ending when the login
// window is first painted.

#include "ExitOnFirstPaint.h"

#include "app/ui/start/Program.h"
#include "app/ui/start/SessionStart.h"
#include "app/ui/start/TalvenorApplication.h"

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Program::Options options = Program::parse(arguments);
    TalvenorApplication app(argc, argv);
    Program::setUpApplication(app);
    SessionStart::connectErrorHandling(app);
    ExitOnFirstPaint exit("TFAcesso");
    app.installEventFilter(&exit);
    Program::setLoginLauncher([&options](TFMenu &menu, const StartArguments &) {
        return SessionStart::showLogin(menu, options.arguments, Program::takeInstallationCheck());
    });
    return Program::run(app, options);
}
