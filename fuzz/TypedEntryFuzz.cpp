// libFuzzer target: every text an operator can type into a value box. The number parser and the
// rules that turn a typed value into a code must give a code inside its table for any text.
#include "editor/DynamicsEntry.h"
#include "editor/FilterEntryRules.h"
#include "editor/NumericEntryParser.h"
#include "model/ValueCodes.h"

#include <QString>
#include <cmath>
#include <cstdlib>

namespace {
void inRange(int code, int low, int high)
{
    if (code < low || code > high)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const double v = NumericEntryParser(text);
    if (std::isnan(v))
        std::abort();
    (void)AttackCodeFromMs(v);
    (void)LimiterAttackCodeFromUs(v);
    (void)ReleaseCodeFromMs(v);
    (void)RatioCodeFromEntry(v);
    (void)LimiterThresholdCodeFromText(text);
    (void)LimiterThresholdCodeFromDb(v);
    (void)CompressorThresholdCodeFromText(text);
    (void)CompressorThresholdCodeFromDb(v);
    inRange(LevelCodeFromDb(v, 480, 720), 480, 720);
    inRange(LevelCodeFromDb(text.toDouble(), 0, 660), 0, 660);
    inRange(FilterEntryRules::peqFrequencyIndex(v), 0, 359);
    inRange(FilterEntryRules::crossoverFrequencyIndex(v), 0, 393);
    (void)FilterEntryRules::qEntry(v);
    return 0;
}
