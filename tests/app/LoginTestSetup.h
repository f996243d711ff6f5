// What a test of the login windows sets up once: the remembered login
// options in the test's own settings, and every message the login windows
// show kept in a list instead (questions answered No).
#pragma once

#include "app/ui/login/LoginMessages.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QStringList>

namespace LoginTestSetup {

inline void start(QStringList &shown)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("talvenor-testes"));
    QCoreApplication::setApplicationName(QStringLiteral("talvenor-testes"));
    QStringList *list = &shown;
    LoginMessages::error = [list](QWidget *, const QString &t) { *list << t; };
    LoginMessages::warning = LoginMessages::error;
    LoginMessages::information = LoginMessages::error;
    LoginMessages::question = [list](QWidget *, const QString &t) {
        *list << t;
        return false;
    };
}

} // namespace LoginTestSetup
