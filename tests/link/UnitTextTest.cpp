// Which texts can go to a unit as they are: one byte per character, printable ASCII.
#include "link/UnitText.h"

#include <gtest/gtest.h>

// The table brackets the accepted range: space and tilde pass, while DEL (0x7F), tab, é, the euro
// sign and a character beyond the BMP are refused; an empty text is sendable.
TEST(UnitText, OnlyPrintableAsciiIsSendable)
{
    struct Case {
        QString text;
        bool sendable;
        // The index counts UTF-16 units and is -1 when nothing is refused; the four UTF-8 bytes
        // after "x" become a surrogate pair, so the refusal falls on index 1.
        int firstRefused;
    };
    const Case cases[] = {
        {QString(), true, -1},
        {QStringLiteral("    PROFESSIONAL     "), true, -1},
        {QStringLiteral(" !\"#09@AZ[`az{|}~"), true, -1},
        {QStringLiteral("ab") + QChar(0x7F), false, 2},
        {QStringLiteral("a\tb"), false, 1},
        {QString(QChar(0xE9)), false, 0},
        {QStringLiteral("10 ") + QChar(0x20AC), false, 3},
        {QStringLiteral("x") + QString::fromUtf8("\xF0\x9F\x8E\xB5"), false, 1}, // outside the BMP
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnitText::isSendable(c.text), c.sendable) << c.text.toStdString();
        EXPECT_EQ(UnitText::firstRefused(c.text), c.firstRefused) << c.text.toStdString();
    }
}

TEST(UnitText, TheRefusalNamesTheFieldAndTheCharacter)
{
    // The message has to carry the field name and the refused character.
    const QString text = UnitText::refusal(QStringLiteral("Banner line 1"), QStringLiteral("Caf") + QChar(0xE9));
    EXPECT_TRUE(text.contains(QStringLiteral("Banner line 1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QChar(0xE9))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ASCII"))) << text.toStdString();
}
