// A logged-in session over the sample business, for the form engine's
// tests: the data and dictionary connections of a test installation, the
// sample tables and forms, two clients and an order for each.
#pragma once

#include "TestInstallation.h"

#include "common/session/SessionState.h"

#include <functional>
#include <memory>

struct SampleSession
{
    // What a test program adds to the sample: its own tables and forms.
    using Extension = std::function<void(Connection &dictionary, Connection &data)>;

    explicit SampleSession(std::unique_ptr<TestInstallation> installation);
    // The sample with `extend` made on it once per test program and backend,
    // kept as the prepared installation `name` and copied for every session
    // after the first.
    SampleSession(std::unique_ptr<TestInstallation> installation, const QString &name, const Extension &extend);

    std::unique_ptr<TestInstallation> inst;
    SessionState session;
};
