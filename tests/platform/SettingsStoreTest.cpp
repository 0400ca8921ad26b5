// The settings store over ini files in a folder of the test's own: integers and texts, and the
// machine-wide file beneath the user's.
#include "platform/SettingsStore.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Points Qt's user-scope and system-scope ini paths into the fixture's temporary folder, so the
// store under test reads and writes only these files.
struct SettingsFiles {
    QTemporaryDir dir;
    SettingsFiles()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QStringLiteral("user")));
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir.filePath(QStringLiteral("system")));
    }
    // Writes one value as QSettings would, under the name TOLVAN16 in the given scope; sync puts
    // it in the file before the store reads it.
    static void put(QSettings::Scope scope, const QString& key, const QVariant& value)
    {
        QSettings s(QSettings::IniFormat, scope, QStringLiteral("TOLVAN16"));
        s.setValue(key, value);
        s.sync();
    }
};

TEST(SettingsStore, IntegersAndTextsAreReadFromTheUserFileAndElseTheMachineWideOne)
{
    SettingsFiles files;
    files.put(QSettings::UserScope, QStringLiteral("PATH/RS232"), QStringLiteral("7"));
    files.put(QSettings::UserScope, QStringLiteral("PATH/SPACED"), QStringLiteral(" 12 "));
    files.put(QSettings::UserScope, QStringLiteral("PATH/WORD"), QStringLiteral("12a"));
    // BOTH is set in both files, and the user's 1 must win over the machine-wide 2.
    files.put(QSettings::UserScope, QStringLiteral("PATH/BOTH"), 1);
    files.put(QSettings::SystemScope, QStringLiteral("PATH/BOTH"), 2);
    files.put(QSettings::SystemScope, QStringLiteral("PATH/MACHINE"), 5);

    const SettingsStore store;
    struct Case {
        const char* key;
        std::optional<int> number;
        std::optional<QString> text;
    };
    // " 12 " reads as the number 12, but its text keeps the spaces. "12a" gives a text but no
    // number, and a missing key gives neither.
    const Case cases[] = {
        {"RS232", 7, QStringLiteral("7")},
        {"SPACED", 12, QStringLiteral(" 12 ")},
        {"WORD", std::nullopt, QStringLiteral("12a")},
        {"BOTH", 1, QStringLiteral("1")},
        {"MACHINE", 5, QStringLiteral("5")},
        {"MISSING", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each key is read both as an integer and as a text from the same "PATH" group, so the two
        // readers must agree on where a value is found.
        EXPECT_EQ(store.readInt(QStringLiteral("PATH"), QString::fromLatin1(c.key)), c.number) << c.key;
        EXPECT_EQ(store.readString(QStringLiteral("PATH"), QString::fromLatin1(c.key)), c.text) << c.key;
    }
}

TEST(SettingsStore, WhatIsWrittenIsReadBack)
{
    SettingsFiles files;
    SettingsStore store;
    ASSERT_TRUE(store.writeInt(QStringLiteral("FORM_COUNT"), QStringLiteral("MODEL"), 9));
    ASSERT_TRUE(store.writeString(QStringLiteral("PORTMAP"), QStringLiteral("COM3"), QStringLiteral("/dev/ttyUSB0")));
    EXPECT_EQ(store.readInt(QStringLiteral("FORM_COUNT"), QStringLiteral("MODEL")), 9);
    EXPECT_EQ(store.readString(QStringLiteral("FORM_COUNT"), QStringLiteral("MODEL")), QStringLiteral("9"));
    EXPECT_EQ(store.readString(QStringLiteral("PORTMAP"), QStringLiteral("COM3")), QStringLiteral("/dev/ttyUSB0"));
    // A text that is not a whole number gives no integer, even though it was written through the
    // same store.
    EXPECT_EQ(store.readInt(QStringLiteral("PORTMAP"), QStringLiteral("COM3")), std::nullopt);
}

} // namespace
