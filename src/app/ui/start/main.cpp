#include "app/ui/start/Program.h"
#include "app/ui/start/SessionStart.h"
#include "app/ui/start/TalvenorApplication.h"
#include "common/Errors.h"

#include <QTextStream>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    try {
        const Program::Options options = Program::parse(arguments);
        if (Program::runsWithoutWindows(options)) {
            QCoreApplication app(argc, argv);
            return Program::runWithoutWindows(options);
        }
        TalvenorApplication app(argc, argv);
        Program::setUpApplication(app);
        SessionStart::connectErrorHandling(app);
        Program::setLoginLauncher([&options](TFMenu &menu, const StartArguments &) {
            return SessionStart::showLogin(menu, options.arguments);
        });
        return Program::run(app, options);
    } catch (const UserError &e) {
        QTextStream(stderr) << e.message() << Qt::endl;
        return 1;
    }
}
