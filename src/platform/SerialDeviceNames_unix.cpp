#include "platform/SerialDeviceNames.h"

namespace {
struct TableRange {
    int firstPort;
    int count;
    const char* prefix;
};

constexpr TableRange kTable[] = {
    {1, 32, "/dev/ttyS"},
    {33, 32, "/dev/ttyUSB"},
    {65, 32, "/dev/ttyACM"},
};
} // namespace

QString SerialDeviceForPortNumber(int n)
{
    for (const auto& r : kTable) {
        if (n >= r.firstPort && n < r.firstPort + r.count)
            return QString::fromLatin1(r.prefix) + QString::number(n - r.firstPort);
    }
    return {};
}
