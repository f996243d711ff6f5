#include "common/log/SecretStatementScope.h"

namespace {

// A counter, not a flag, so nested scopes stay secret until the outermost one ends.
thread_local int gDepth = 0;

} // namespace

SecretStatementScope::SecretStatementScope()
{
    ++gDepth;
}

SecretStatementScope::~SecretStatementScope()
{
    --gDepth;
}

bool SecretStatementScope::isActive()
{
    return gDepth > 0;
}
