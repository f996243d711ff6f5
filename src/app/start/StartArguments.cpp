/*
 * Turns the raw argument list into StartArguments: the first argument, compared in upper case,
 * picks at most one mode, and the next one or two arguments fill that mode's fields.
 */
#include "app/start/StartArguments.h"

StartArguments StartArguments::parse(const QStringList &arguments)
{
    StartArguments a;
    a.all = arguments;
    // value() gives an empty string for a missing argument, so an empty list sets no mode and
    // absent later arguments stay empty.
    const QString first = arguments.value(0).toUpper();
    if (first == QLatin1String("WEB")) {
        a.web = true;
        a.webServer = arguments.value(1);
        a.webId = arguments.value(2);
    } else if (first == QLatin1String("AUTO")) {
        a.automatic = true;
        a.autoServer = arguments.value(1);
        a.autoDatabase = arguments.value(2);
    } else if (first == QLatin1String("EMPRESA_FIXA")) {
        a.fixedCompany = true;
        a.company = arguments.value(1);
    }
    return a;
}
