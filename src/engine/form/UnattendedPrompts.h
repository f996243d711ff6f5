// The answers of a caller with nobody at the screen (the EDI agent, a
// batch): every question is answered Yes, messages go nowhere, and no
// second user is there to authorize, so an operation that needs one stops.
#pragma once

#include "engine/form/UserPrompts.h"

class UnattendedPrompts final : public UserPrompts
{
public:
    bool confirm(const QString &) override { return true; }
    Answer ask(const QString &) override { return Answer::Yes; }
    AuthorizationResult authorize(const QString &) override { return {}; }
    void inform(const QString &) override {}
};
