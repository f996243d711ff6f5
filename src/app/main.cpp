/*
 * Starts the program. Arguments are parsed before any application object exists, because the
 * parsed options decide whether a console-only QCoreApplication or a full QApplication is built. A
 * UserError thrown anywhere is printed to stderr and the process exits with 1.
 */
#include "app/Program.h"
#include "common/Errors.h"

#include <QApplication>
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
        QApplication app(argc, argv);
        Program::setUpApplication(app);
        return Program::run(app, options);
    } catch (const UserError &e) {
        QTextStream(stderr) << e.message() << Qt::endl;
        return 1;
    }
}
