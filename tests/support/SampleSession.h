// A logged-in session over the sample business, for the form engine's
// tests: the data and dictionary connections of a test installation, the
// sample tables and forms, two clients and an order for each.
#pragma once

#include "TestInstallation.h"

#include "common/session/SessionState.h"

#include <memory>

struct SampleSession
{
    explicit SampleSession(std::unique_ptr<TestInstallation> installation);

    std::unique_ptr<TestInstallation> inst;
    SessionState session;
};
