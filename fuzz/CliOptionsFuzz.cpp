// libFuzzer target: tolvan16ctl's command line. Any arguments (split at NUL bytes) are parsed, and
// every typed value is either taken inside its range or refused with a message.
#include "cli/CliOptions.h"

#include <QStringList>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QStringList args;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            args << QString::fromUtf8(reinterpret_cast<const char*>(data + start), qsizetype(i - start));
            start = i + 1;
        }
    }
    CliOptions options({QStringLiteral("port"), QStringLiteral("address"), QStringLiteral("model"),
                        QStringLiteral("program"), QStringLiteral("name"), QStringLiteral("level"),
                        QStringLiteral("password"), QStringLiteral("range")},
                       {QStringLiteral("force"), QStringLiteral("json")});
    if (!options.parse(args))
        return 0;
    // An option not given leaves the default as it was; one given is taken only inside its range.
    int address = 1;
    if (options.address(address) && (address < 1 || address > 255))
        std::abort();
    int program = 1;
    if (options.integer(QStringLiteral("program"), 1, 16, program) && (program < 1 || program > 16))
        std::abort();
    DeviceModel model;
    if (options.deviceModel(model) && (model.code < 3 || model.code > 11))
        std::abort();
    (void)options.expectPositional(1, QStringLiteral("usage"));
    if (const auto code = CliOptions::modelCodeFromText(args.value(0)))
        if (*code < 3 || *code > 11)
            std::abort();
    return 0;
}
