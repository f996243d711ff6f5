// Any bytes as a stored report layout: the reader refuses them with a
// message naming the report, or accepts them, and what it accepts is read
// back equal after writing.
#include "common/Errors.h"
#include "runners/report/ReportTemplate.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray blob(reinterpret_cast<const char *>(data), qsizetype(size));
    ReportTemplate t;
    try {
        t = ReportTemplate::read(blob, QStringLiteral("FUZZ"));
    } catch (const UserError &e) {
        if (!e.message().contains(QLatin1String("\"FUZZ\"")))
            std::abort();
        return 0;
    }
    if (!(ReportTemplate::read(t.write(), QStringLiteral("FUZZ")) == t))
        std::abort();
    return 0;
}
