// Any bytes: the reader either refuses them with a message or accepts them,
// and what it accepts is written back unchanged.
#include "engine/properties/ComponentStream.h"
#include "engine/properties/VisualProperties.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray blob(reinterpret_cast<const char *>(data), qsizetype(size));
    const ComponentStream::Result r = ComponentStream::read(blob);
    if (!r.component) {
        if (r.error.isEmpty())
            std::abort();
        return 0;
    }
    if (ComponentStream::write(*r.component) != blob)
        std::abort();
    for (const VisualProperties::Entry &e : VisualProperties::applicable(*r.component)) {
        e.value.toDouble();
        e.value.toText();
    }
    return 0;
}
