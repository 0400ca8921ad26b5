/*
 * Implements the dialogs' value rules as static functions over fixed index bounds, so widgets only
 * pass values in and apply the ranges or indices returned. A typed frequency goes through one
 * clamp and then a linear search of the frequency scale. A slider position maps to a stored index
 * through plain bounds, and the output copy's target is chosen by one comparison.
 */
#include "editor/FilterEntryRules.h"

#include "model/MatrixTables.h"

#include <algorithm>

namespace {
// A value below 10 Hz jumps up to 19.7 Hz rather than to 10. A value between 10 and 19.7 passes
// through unchanged.
double clampTyped(double hz)
{
    if (hz < FilterEntryRules::kTypedFloorHz)
        return FilterEntryRules::kTypedLowHz;
    if (hz > FilterEntryRules::kTypedHighHz)
        return FilterEntryRules::kTypedHighHz;
    return hz;
}
} // namespace

FilterEntryRules::PeqFrequencyLayout FilterEntryRules::peqFrequencyLayout(int type)
{
    switch (type) {
    case 1: // HISHELF
        return {{kShelfCornerIndex, kPeqFrequencyMax}, QStringLiteral("1KHz"), QStringLiteral("20.2KHz")};
    case 2: // LOSHELF
        return {{0, kShelfCornerIndex}, QStringLiteral("19.7Hz"), QStringLiteral("1KHz")};
    default: return {{0, kPeqFrequencyMax}, QStringLiteral("19.7Hz"), QStringLiteral("20.2KHz")};
    }
}

int FilterEntryRules::peqFrequencyIndex(double hz)
{
    hz = clampTyped(hz);
    // Searches indices 0..358. When none reaches the value, 359 is returned without being
    // compared.
    for (int i = 0; i < kPeqFrequencyMax; ++i)
        if (PeqFrequencyAt(i) >= hz)
            return i;
    return kPeqFrequencyMax;
}

int FilterEntryRules::crossoverFrequencyIndex(double hz)
{
    hz = clampTyped(hz);
    for (int i = 0; i < kCrossoverTypedMax; ++i)
        if (FrequencyScale[std::size_t(i)] >= hz)
            return i;
    return kCrossoverTypedMax;
}

FilterEntryRules::QEntry FilterEntryRules::qEntry(double value)
{
    // Example: 0.3 is below the label at index 4 and gives {4, false}. A value between two labels
    // gets the lower label's index, because the loop keeps overwriting index while labels stay at
    // or below it.
    if (value < QLabelValues[kQMin])
        return {kQMin, false};
    if (value > QLabelValues[kQMax])
        return {kQMax, false};
    int index = kQMin;
    for (int i = kQMin; i <= kQMax; ++i)
        if (QLabelValues[std::size_t(i)] <= value)
            index = i;
    return {index, true};
}

FilterEntryRules::Range FilterEntryRules::highPassRange(int lowPassIndex)
{
    return {0, std::clamp(lowPassIndex, 0, kHighPassMax)};
}

FilterEntryRules::Range FilterEntryRules::lowPassRange(int highPassIndex)
{
    return {std::clamp(highPassIndex, kLowPassMin, kLowPassStartMax), kLowPassMax};
}

int FilterEntryRules::storedHighPass(int position)
{
    return position > kHighPassMax ? kHighPassStoredMax : std::max(position, 0);
}

int FilterEntryRules::storedLowPass(int position)
{
    return position < kLowPassMin ? kLowPassMin : std::min(position, kLowPassMax);
}

int FilterEntryRules::outputCopyTarget(int source, int target, int maximum)
{
    if (source != target)
        return target;
    // Example with maximum 16: source = target = 3 gives 4. Source = target = 15 gives 1, since 15
    // is not greater than 15.
    return maximum - 1 > source ? target + 1 : 1;
}
