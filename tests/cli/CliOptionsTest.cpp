/*
 * Tests CliOptions. It covers value options given as --name=value or --name value, flags, and
 * positionals in any order, with "--" ending the options. It checks the exact error texts for
 * unknown, valueless and wrongly valued options, and the 1..255 range of --address, which leaves
 * the output untouched on refusal. It also covers the model given by name or code, and the text
 * for a code.
 */
#include "cli/CliOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(CliOptions, ValuesFlagsAndPositionalsInAnyOrder)
{
    // The first list holds options that take a value; the second holds flags.
    CliOptions options({"model", "port", "address"}, {"shadow"});
    // After "--", "--b" is taken as a positional rather than an option.
    ASSERT_TRUE(options.parse({"--port=/dev/pts/3", "a.T16", "--shadow", "--address", "12", "--", "--b"}));
    EXPECT_EQ(options.positional(), QStringList({"a.T16", "--b"}));
    EXPECT_EQ(options.port().name, "/dev/pts/3");
    // The port records which option it came from as well as its name.
    EXPECT_EQ(options.port().from, "--port");
    EXPECT_TRUE(options.isSet("shadow"));
    EXPECT_FALSE(options.isSet("model"));
    int address = 0;
    EXPECT_TRUE(options.address(address));
    EXPECT_EQ(address, 12);
    DeviceModel model;
    EXPECT_TRUE(options.deviceModel(model));
    // An absent --model still gives a model, with code 11.
    EXPECT_EQ(model.code, 11) << "16x16 when --model is absent";
}

TEST(CliOptions, RefusesWhatTheCommandDoesNotTake)
{
    struct Case {
        QStringList args;
        const char* message;
    };
    const Case cases[] = {
        {{"--output", "3"}, "unknown option --output"},
        {{"--model"}, "option --model needs a value"},
        {{"--shadow=1"}, "option --shadow takes no value"},
    };
    for (const Case& c : cases) {
        CliOptions options({"model"}, {"shadow"});
        EXPECT_FALSE(options.parse(c.args)) << c.message;
        EXPECT_EQ(options.error(), QString::fromLatin1(c.message));
    }
}

TEST(CliOptions, AddressMustBeAUnitNumber)
{
    // These are refused: out of range at both ends, not a number, a fraction, and empty. parse()
    // itself accepts each of them; only address() refuses.
    for (const char* bad : {"0", "256", "x", "1.5", ""}) {
        CliOptions options({"address"});
        ASSERT_TRUE(options.parse({"--address", bad}));
        int address = 7;
        EXPECT_FALSE(options.address(address)) << bad;
        // On refusal the caller's value is left as it was.
        EXPECT_EQ(address, 7);
        EXPECT_TRUE(options.error().startsWith("--address must be a whole number from 1 to 255")) << bad;
    }
}

TEST(CliOptions, ModelByNameOrCode)
{
    struct Case {
        const char* text;
        int code; // 0: refused
    };
    // Case is ignored ("8X8"), '*' works like 'x', and plain codes 3..11 are taken while 2 and 12
    // are refused.
    const Case cases[] = {{"4x4", 3},  {"4x8", 4},   {"4x16", 5},   {"8x4", 6},    {"8X8", 7}, {"8*16", 8},
                          {"16x4", 9}, {"16x8", 10}, {"16x16", 11}, {"3", 3},      {"11", 11}, {"2", 0},
                          {"12", 0},   {"5x5", 0},   {"4x", 0},     {"16x16x", 0}, {"", 0}};
    for (const Case& c : cases) {
        const auto code = CliOptions::modelCodeFromText(QString::fromLatin1(c.text));
        if (c.code) {
            EXPECT_EQ(code, c.code) << c.text;
        } else {
            EXPECT_FALSE(code.has_value()) << c.text;
        }
    }
    // The model text is written with '*', and a code outside the range gives an empty text.
    EXPECT_EQ(CliOptions::modelText(9), "16*4");
    EXPECT_EQ(CliOptions::modelText(12), "");
}

} // namespace
