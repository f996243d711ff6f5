#pragma once

#include <QString>
#include <QtGlobal>

// Files of the source tree a test reads (the demonstration shop, the mail
// server script). The path comes from the test's environment, not from the
// compiler's command line, so that every clone compiles the same objects and
// shares the compiler cache.
inline QString sourceTreePath(const QString &relative)
{
    return qEnvironmentVariable("TALVENOR_SOURCE_DIR") + QLatin1Char('/') + relative;
}
