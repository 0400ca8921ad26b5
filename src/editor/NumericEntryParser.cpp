/*
 * Parses a number typed into an entry box. ASCII letters are stripped, and any K or k among them
 * multiplies the result by 1000. What remains must be optional spaces, an optional sign, a run of
 * digits and points, and optional spaces. Any other shape, or an out-of-range number, returns
 * kNumericEntryFailure.
 */
#include "editor/NumericEntryParser.h"

#include <charconv>
#include <string>

namespace {

bool isAsciiLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

double NumericEntryParser(const QString& text)
{
    bool thousands = false;
    std::string rest;
    rest.reserve(std::size_t(text.size()));
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        // Example: "1.5kHz" drops k, H and z, leaves "1.5" and gives 1500. "20 Hz" leaves "20 ",
        // which the trailing-space skip accepts.
        if (isAsciiLetter(c)) {
            thousands = thousands || c == u'K' || c == u'k';
            continue;
        }
        // Anything outside ASCII cannot be part of a number; keep a marker so that it fails.
        rest.push_back(c < 0x80 ? char(c) : '\x7f');
    }

    std::size_t i = 0;
    const std::size_t n = rest.size();
    while (i < n && rest[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (rest[i] == '+' || rest[i] == '-')) {
        negative = rest[i] == '-';
        ++i;
    }
    const std::size_t numberStart = i;
    int digits = 0;
    int points = 0;
    // Digits and points are counted, not ordered, so ".5" and "5." reach from_chars. A lone "."
    // passes the test below with no digits, skips conversion and yields 0.
    while (i < n && ((rest[i] >= '0' && rest[i] <= '9') || rest[i] == '.')) {
        if (rest[i] == '.')
            ++points;
        else
            ++digits;
        ++i;
    }
    const std::size_t numberEnd = i;
    while (i < n && rest[i] == ' ')
        ++i;
    // Any character left after the trailing spaces fails the entry, such as a second sign, an
    // inner space or the non-ASCII marker.
    if (i != n || points > 1 || (digits == 0 && points == 0))
        return kNumericEntryFailure;

    double value = 0;
    if (digits > 0) {
        // from_chars reads the C locale's form whatever the process locale is.
        const auto result =
            std::from_chars(rest.data() + numberStart, rest.data() + numberEnd, value, std::chars_format::fixed);
        if (result.ec == std::errc::result_out_of_range)
            return kNumericEntryFailure;
        if (result.ec != std::errc() || result.ptr != rest.data() + numberEnd)
            return kNumericEntryFailure;
    }
    if (negative)
        value = -value;
    if (thousands)
        value *= 1000;
    return value;
}
