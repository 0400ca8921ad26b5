// Writes the Comp/Limit page, plain and with the hidden hold row revealed, into T16_SCREENSHOT_DIR.
#include "support/EditorWindowFixture.h"

#include <QDir>

TEST_F(EditorWindowFixture, CompLimitPage)
{
    const QString dir = qEnvironmentVariable("T16_SCREENSHOT_DIR");
    if (dir.isEmpty())
        FAIL() << "T16_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    session->store.params.dynamics[3].bytes = {0x80, 0x00, 78, 63, 14, 3, 1, 38, 70, 67, 4, 66, 100, 7};
    open(11, 5, 2);
    QTest::qWait(150);
    EXPECT_TRUE(editor->grab().save(dir + QStringLiteral("/comp-limit-page.png")));
    editor->revealHoldRow();
    QTest::qWait(150);
    EXPECT_TRUE(editor->grab().save(dir + QStringLiteral("/comp-limit-page-hold.png")));
}
