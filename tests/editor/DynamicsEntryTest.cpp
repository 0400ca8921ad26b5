// What typed values become on the Comp/Limit page, without widgets.
#include "editor/DynamicsEntry.h"
#include "model/MatrixTables.h"
#include "model/MatrixTexts.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// One row of a table-driven case: the number typed, the code it must become, and the text that
// code must display, so each row checks the conversion and its display together.
struct TableCase {
    double typed;
    int code;
    const char* shown;
};

// gtest finds this overload by argument-dependent lookup, since it sits in the same namespace as
// TableCase. It uses it to name a failing row as, for example, 5 -> 78 instead of dumping the
// struct's bytes.
void PrintTo(const TableCase& c, std::ostream* os)
{
    *os << c.typed << " -> " << c.code;
}

class CompressorAttack : public ::testing::TestWithParam<TableCase> {};
TEST_P(CompressorAttack, FirstEntryReachingTheTypedValue)
{
    const TableCase& c = GetParam();
    const int code = AttackCodeFromMs(c.typed);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(AttackText(code).toStdString(), c.shown);
}
// Anything above the last entry clamps to code 127, so 150 shows 100.00ms; zero or a negative time
// falls to code 0, the shortest attack at 0.10ms.
INSTANTIATE_TEST_SUITE_P(Cases, CompressorAttack,
                         ::testing::Values(TableCase{5, 78, "5.05ms"}, TableCase{2.3, 66, "2.35ms"},
                                           TableCase{150, 127, "100.00ms"}, TableCase{100, 127, "100.00ms"},
                                           TableCase{1, 60, "1.00ms"}, TableCase{0, 0, "0.10ms"},
                                           TableCase{-3, 0, "0.10ms"},
                                           // 0.29 * 100 is 28.999... in binary: still a search for 29.
                                           TableCase{0.29, 13, "0.30ms"}, TableCase{0.57, 32, "0.58ms"},
                                           TableCase{0.28, 12, "0.28ms"}, TableCase{1.001, 60, "1.00ms"},
                                           TableCase{1.01, 61, "1.23ms"}));

class LimiterAttack : public ::testing::TestWithParam<TableCase> {};
// This table is searched in index order for the first entry that reaches the typed microseconds,
// so an earlier, slightly larger entry wins over an exact one further on: 45 lands on code 38 at
// 45.3us, and 60 only on code 76.
TEST_P(LimiterAttack, FirstIndexInTableOrderOverTheFallingTable)
{
    const TableCase& c = GetParam();
    const int code = LimiterAttackCodeFromUs(c.typed);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(LimiterAttackText(code).toStdString(), c.shown);
}
// Below the first entry, 10 gives code 0 at 20.0us; above the last, 5000 clamps to 127 at
// 3000.0us.
INSTANTIATE_TEST_SUITE_P(Cases, LimiterAttack,
                         ::testing::Values(TableCase{45, 38, "45.3us"}, TableCase{45.3, 38, "45.3us"},
                                           TableCase{60, 76, "60.0us"}, TableCase{59.3, 59, "59.3us"},
                                           TableCase{40, 30, "40.0us"}, TableCase{20, 0, "20.0us"},
                                           TableCase{10, 0, "20.0us"}, TableCase{3000, 127, "3000.0us"},
                                           TableCase{5000, 127, "3000.0us"}, TableCase{100, 100, "100.0us"},
                                           TableCase{88.9, 100, "100.0us"}));

class Release : public ::testing::TestWithParam<TableCase> {};
// The fraction is dropped before the search: 160.9 looks for 160 and stays on code 63. Meanwhile
// 150 rises to that same 160ms entry, and 11 rises to code 1 at 12ms.
TEST_P(Release, FirstEntryReachingTheWholeMilliseconds)
{
    const TableCase& c = GetParam();
    const int code = ReleaseCodeFromMs(c.typed);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(ReleaseText(code).toStdString(), c.shown);
}
INSTANTIATE_TEST_SUITE_P(Cases, Release,
                         ::testing::Values(TableCase{150, 63, "160ms"}, TableCase{160, 63, "160ms"},
                                           TableCase{160.9, 63, "160ms"}, TableCase{100, 60, "100ms"},
                                           TableCase{11, 1, "12ms"}, TableCase{5000, 127, "5000ms"},
                                           TableCase{9000, 127, "5000ms"}, TableCase{1, 0, "10ms"}));

// A search for the first entry reaching a value can only give a code back if no earlier entry
// already reaches it, so this loop also fails if either table repeats or falls.
TEST(DynamicsEntry, EveryTableValueTypedBackGivesItsOwnCode)
{
    // What an attack or release box shows, typed again, selects the same entry. (Not so for the
    // limiter: most of its codes 60..99 lie below a higher entry of the first part.)
    for (int code = 0; code < kDynamicsTableSize; ++code) {
        // AttackCodeFromMs takes milliseconds while the table holds hundredths of a millisecond,
        // hence the division.
        EXPECT_EQ(AttackCodeFromMs(AttackTable[std::size_t(code)] / 100.0), code) << code;
        EXPECT_EQ(ReleaseCodeFromMs(ReleaseTable[std::size_t(code)]), code) << code;
    }
    EXPECT_EQ(LimiterAttackCodeFromUs(41.2), 32); // 41.3us, not code 61 at 41.2us
}

// The typed number loses its fraction and then one: 64.9 gives 63 and 2.5 gives 1. The result is
// held to 0..127, so 0, -5 and 300 land on the ends.
TEST(DynamicsEntry, RatioIsTheWholeNumberLessOneWithinTheBoxRange)
{
    const std::pair<double, int> cases[] = {{1, 0}, {64, 63}, {64.9, 63}, {128, 127},
                                            {0, 0}, {-5, 0},  {300, 127}, {2.5, 1}};
    for (auto [typed, code] : cases)
        EXPECT_EQ(RatioCodeFromEntry(typed), code) << typed;
}

// Like TableCase, but the entry is raw text, so unit suffixes, junk and empty input reach the
// parser too.
struct TextCase {
    const char* typed;
    int code;
    const char* shown;
};

class LimiterThreshold : public ::testing::TestWithParam<TextCase> {};
// The rows fit code = 2 * (dB + 53) + 1, taken down to a whole code and held to 0..127, with code
// 0 shown as -Inf. So -20 gives 67, -20.3 gives 66.4 and so 66 at -20.5dB, and -53.4 gives 0.2 and
// so -Inf. Text that does not parse ends at code 0, while 1k reads as 1000 and clamps to 127.
TEST_P(LimiterThreshold, HalfDecibelStepsFromMinus53)
{
    const TextCase& c = GetParam();
    const int code = LimiterThresholdCodeFromText(QString::fromUtf8(c.typed));
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(LimiterThresholdText(code).toStdString(), c.shown);
}
INSTANTIATE_TEST_SUITE_P(Cases, LimiterThreshold,
                         ::testing::Values(TextCase{"-20", 67, "-20.0dB"}, TextCase{"-20.3", 66, "-20.5dB"},
                                           TextCase{"-53.4", 0, "-Inf"}, TextCase{"11", 127, "10.0dB"},
                                           TextCase{"nonsense", 0, "-Inf"}, TextCase{"", 0, "-Inf"},
                                           TextCase{"-20dB", 67, "-20.0dB"}, TextCase{"10", 127, "10.0dB"},
                                           TextCase{"10.4", 127, "10.0dB"}, TextCase{"-53", 1, "-53.0dB"},
                                           TextCase{"-53.5", 0, "-Inf"}, TextCase{"-90", 0, "-Inf"},
                                           TextCase{"0", 107, "0.0dB"}, TextCase{"1k", 127, "10.0dB"}));

class CompressorThreshold : public ::testing::TestWithParam<TextCase> {};
// Each value moves up to the next step the table has: -23 shows -21dB at code 2, and 5.5 shows 6dB
// at code 23. At the bottom, -24.4 still reaches the -24dB step at code 1, while -24.5 and lower
// give code 0, shown as -Inf; values above 12 clamp to code 29.
TEST_P(CompressorThreshold, UpToTheNextTableStep)
{
    const TextCase& c = GetParam();
    const int code = CompressorThresholdCodeFromText(QString::fromUtf8(c.typed));
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(CompressorThresholdText(code).toStdString(), c.shown);
}
INSTANTIATE_TEST_SUITE_P(Cases, CompressorThreshold,
                         ::testing::Values(TextCase{"-23", 2, "-21dB"}, TextCase{"-25", 0, "-Inf"},
                                           TextCase{"13", 29, "12dB"}, TextCase{"12", 29, "12dB"},
                                           TextCase{"-24.5", 0, "-Inf"}, TextCase{"-24.4", 1, "-24dB"},
                                           TextCase{"6", 23, "6dB"}, TextCase{"5.5", 23, "6dB"},
                                           TextCase{"-0.5dB", 17, "0dB"}, TextCase{"junk", 0, "-Inf"}));

// Converting NaN or an infinity straight to int is undefined behaviour in C++, so each function
// must settle these first. NaN goes to code 0, positive infinity and huge values go to the top
// code, and negative ones go to 0.
TEST(DynamicsEntry, ValuesThatAreNotNumbersGiveValidCodes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(AttackCodeFromMs(nan), 0);
    EXPECT_EQ(AttackCodeFromMs(inf), 127);
    EXPECT_EQ(AttackCodeFromMs(-inf), 0);
    EXPECT_EQ(LimiterAttackCodeFromUs(1e300), 127);
    EXPECT_EQ(ReleaseCodeFromMs(-1e300), 0);
    EXPECT_EQ(RatioCodeFromEntry(nan), 0);
    EXPECT_EQ(RatioCodeFromEntry(inf), 127);
    EXPECT_EQ(LimiterThresholdCodeFromDb(nan), 0);
    EXPECT_EQ(LimiterThresholdCodeFromDb(inf), 127);
    EXPECT_EQ(CompressorThresholdCodeFromDb(nan), 0);
    EXPECT_EQ(CompressorThresholdCodeFromDb(-inf), 0);
}

// Only 0x80 reads as dark, so a byte such as 0xFF from an image shows lit. DynamicsSwitchByte for
// that lit state is then 0x00, not the byte that was read.
TEST(DynamicsEntry, SwitchLitStoresZeroAndOnlyExactly0x80ShowsDark)
{
    EXPECT_EQ(DynamicsSwitchByte(true), 0x00);
    EXPECT_EQ(DynamicsSwitchByte(false), 0x80);
    EXPECT_FALSE(IsDynamicsSwitchLit(0x80));
    for (int b : {0x00, 0x01, 0x7F, 0x81, 0xFF})
        EXPECT_TRUE(IsDynamicsSwitchLit(std::uint8_t(b))) << b;
}

} // namespace
