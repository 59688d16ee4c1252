// libFuzzer entry: any bytes given as a table file must load or be refused
// with DataSetError, never crash or leak.
#include "table_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        readTableBytes(bytes, QStringLiteral("fuzz.qmb"), TableFileLimits{});
    } catch (const DataSetError &) {
    }
    return 0;
}
